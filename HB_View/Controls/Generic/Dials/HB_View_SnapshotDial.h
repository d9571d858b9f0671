#pragma once
/* HB_View_SnapshotDial: the control type "SnapshotDial". The engine keeps N parallel copies
   (snapshots) of a set of parameters; the copies of one parameter lie a fixed stride apart. The
   dial lists up to 64 entries, each naming a parameter's copy in snapshot 0 and in snapshot 1
   (which gives the stride); selecting snapshot k re-points every control port bound to a listed
   parameter to its copy in snapshot k (message 69 to all controls). N positions sit on the ring,
   snapshot 0 at the top, clockwise. Independently the dial sends a continuous position 0..N on
   port 0, shows an engine position on the meter port 1 and hears the edited snapshot on port 2.

   HB_View_SnapshotDial.cpp: geometry, selection, input, timer, drawing and script lines.
   HB_View_SnapshotDialMenus.cpp: the context menus, copy, paste and interpolation of whole
   snapshots, and the GUI editor's menu that fills the list. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>

class HB_View_SnapshotDial : public HB_ViewControl
{
  public:
    enum Port : int32_t
    {
        kPortValue,
        kPortMeter,
        kPortEditSnapshot,
        kNumPorts
    };
    enum Colour : int32_t
    {
        kColourBackground,
        kColourBorder,
        kColourValue, // offered to skins, not drawn
        kNumColours
    };
    enum Graphic : int32_t
    {
        kGraphicBackground,
        kGraphicValue, // offered to skins, not drawn
        kGraphicSelectCirc,
        kGraphicDialCirc,
        kGraphicDialHighlite,
        kGraphicDialDownlite,
        kGraphicDialMeter,
        kNumGraphics
    };
    enum class Direction
    {
        CounterClockwise,
        Clockwise
    };
    static constexpr int32_t kMaxEntries = 64;
    static constexpr float kCirclePixels = 336.f; // drag pixels for one full turn
    static constexpr float kCentreShare = 0.54f;  // of half the width: the centre's radius
    static constexpr int32_t kEditMenuCommand = 5;
    static constexpr int32_t kActionAdd = 1, kActionRemove = 2, kActionOffsetBase = 3;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_SnapshotDial(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "SnapshotDial"; }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    const void* getPortParameterValue(int i) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool hasRoundKeyFocusMarker() const override { return true; }
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // --- geometry and selection ---
    bool isOnRing(vecT<float> p) const;
    // The ring snapshot under the point.
    int32_t snapshotAt(vecT<float> p) const;
    void selectSnapshot(int32_t k);

    // --- the snapshot tools (menu actions) ---
    void copySnapshot();
    void pasteSnapshot();
    void interpolateSnapshots(Direction direction);
    void toggleAutoSelect() { mAutoSelect = !mAutoSelect; }

    // --- the list ---
    // False (with a log line) when the list is full.
    bool addEntry(int32_t parameterId);
    void removeEntry(int32_t parameterId);
    void setEntryOffset(int32_t entry, int32_t offsetId);

    int32_t getCurrentSnapshot() const { return mCurrentSnapshot; }
    int32_t getEntryCount() const { return mEntryCount; }
    int32_t getEntryParameter(int32_t i) const { return mSnapshotParams[static_cast<size_t>(i)]; }
    int32_t getEntryOffset(int32_t i) const { return mSnapshotOffsets[static_cast<size_t>(i)]; }
    float getDialPosition() const { return mDialPosition; }
    float getSnapshotCount() const { return mSnapshotCount; }
    bool isAutoSelect() const { return mAutoSelect; }
    bool isScrapBookFilled() const { return mScrapBookFilled; }

  private:
    int32_t wholeCount() const; // N as a whole number of at least 1
    void moveDial(float pixels);
    void selectNearest();
    void setAndSend(int port, float v);
    void recordPortUndo(int port);
    const HB_parameter* entryCopy(int32_t entry, int32_t snapshot, bool& endOfList) const;
    template <class Visit> void walkEntries(int32_t snapshot, Visit visit) const;
    void setEngineValue(const HB_parameter* p, float v);
    bool showContextMenu(vecT<float> p);
    void addParameterSubmenus(int32_t parent);
    void addEntrySubmenus();
    void checkOffsets(int32_t entry) const;
    bool readEntryProperty(const char* name, int32_t id, const char* value);

    // GUI thread only.
    int32_t mCurrentSnapshot = 0;
    int32_t mPendingSnapshot = -1; // heard on port 2, selected at the next tick
    int32_t mInterpolationTarget = 0;
    bool mAutoSelect = true; // drags and the wheel also select the nearest snapshot
    float mSnapshotCount = 8.f;
    float mDialPosition = 0.f; // port 0, 0..N
    float mMeterPosition = 0.f;
    int32_t mEntryCount = 0;
    std::array<int32_t, kMaxEntries> mSnapshotParams;  // copy in snapshot 0; -1 empty
    std::array<int32_t, kMaxEntries> mSnapshotOffsets; // copy in snapshot 1; -1 none
    int32_t mMenuSnapshot = 0;
    std::array<float, kMaxEntries> mScrapBook{};
    bool mScrapBookFilled = false;
    float mDragY = 0.f;
};
