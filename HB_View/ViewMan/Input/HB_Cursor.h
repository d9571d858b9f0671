#pragma once
/* HB_Cursor: a named mouse cursor of the editor. A system cursor wraps one of the twelve standard
   pointer shapes ("System.Arrow" ... "System.OpenHand"); a skin cursor is made from a graphic with
   a hot spot and an optional explicit size, and is written back to skin scripts as a CURSOR line.

   The platform part lives in Impl: here it only records whether a pointer could be made (a skin
   cursor needs a graphic of some size) and which cursor is current; the window layer shows the
   current one. Controls that name cursors say so through HB_CursorProtocol, which the skin writer
   asks. GUI thread only; the current cursor and the hide count are process-wide. */

#include "Core/Objects/HB_Rect.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class HB_Graphic;
class HB_ViewControl;

class HB_CursorProtocol
{
  public:
    virtual ~HB_CursorProtocol() = default;
    virtual std::vector<std::string> getCursorNames() const = 0;
};

class HB_Cursor
{
  public:
    static constexpr int kNumSystemCursors = 12;

    HB_Cursor(); // empty: no name, no graphic, never shown
    HB_Cursor(const std::string& name, HB_Graphic* graphic, vecT<float> hotspot, vecT<float> size, bool hasSize);
    HB_Cursor(HB_Cursor&& other) noexcept;
    HB_Cursor& operator=(HB_Cursor&& other) noexcept;
    HB_Cursor(const HB_Cursor&) = delete;
    HB_Cursor& operator=(const HB_Cursor&) = delete;
    ~HB_Cursor();

    // Kinds 0..11; any other kind gives "System." without a platform pointer.
    static HB_Cursor createSystemCursor(int kind);
    static const char* arrowCursorName() { return "System.Arrow"; }

    const std::string& getName() const;
    bool isArrow() const { return getName() == arrowCursorName(); }
    bool isSystemCursor() const;
    // 0..11 for a system cursor, -1 for a skin cursor.
    int getSystemKind() const;
    bool hasPlatformCursor() const;
    HB_Graphic* getGraphic() const;
    vecT<float> getHotspot() const;
    vecT<float> getSize(bool* hasSize) const;
    vecT<float> getEffectiveSize() const;

    // Skin cursors only: each rebuilds the platform part with the one value changed.
    void setHotspot(vecT<float> hotspot);
    void setGraphic(HB_Graphic* graphic);
    void setSize(vecT<float> size, bool hasSize);

    void activate() const;
    // Whether the window shows this cursor: activated last and the pointer not hidden (no cursor
    // current shows the arrow).
    bool isCurrent() const;
    static void hide();
    static void unhide();
    static bool isHidden();

    void writeCursorLine(FILE* file) const;
    // Sorted, distinct names that the control, its following siblings and all their descendants use.
    static std::vector<std::string> collectCursorNames(HB_ViewControl* control);

    struct Impl;

  private:
    void rebuild(HB_Graphic* graphic, vecT<float> hotspot, vecT<float> size, bool hasSize);

    std::unique_ptr<Impl> mImpl;
};
