#pragma once
/* What a platform view manager (HB_X11_ViewMan on Linux) supplies beside the editor's own logic:
   drags with other applications, pop-up menus, the hidden-pointer drag, the native text editor,
   the system clipboard's change count, the wheel direction and the window's safe size. The
   answers here are those of a window without a platform (tests, off-screen editors): no drag, no
   menu, nothing shown. */

#include "Core/Objects/HB_Rect.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_DragDrop.h"

#include <cstdint>
#include <optional>
#include <string>

class HB_ViewControl;

class HB_PlatformHooks
{
  public:
    virtual ~HB_PlatformHooks() = default;

    // mode 0 shows the pointer again; others hide it for a drag over the control
    virtual void applyMouseDragMode(int, HB_ViewControl*) {}
    // The platform shows the native menu table with the preselected entry (0: none) in view.
    virtual int32_t popUpMenu(int32_t /*selectedIndex*/, int32_t /*place*/) { return 0; }
    virtual void openTextEditor() {}
    virtual void beforeWheel() {}
    virtual bool isWheelDirectionInverted() { return false; }
    // An initiator control drags its items from the point; the drag's session, or null.
    virtual HB_DragDrop::Session* startDrag(HB_Clipboard::Initiator* /*initiator*/, vecT<float> /*point*/)
    {
        return nullptr;
    }
    // A drag entered the editor with its items in the core; the drag's session, or null.
    virtual HB_DragDrop::Session* dragEntered(HB_DragDrop::SessionCore& /*core*/) { return nullptr; }
    virtual void handlePresetNameChanged() {}
    virtual void loadImageFolder(const std::string& /*folderPath*/, int32_t /*kind*/) {}
    // The platform's clipboard change count as this editor last saw it (getClipboardChangeCount):
    // the platform stores it after writing the system clipboard and after reading another
    // application's content.
    virtual void storePasteboardChangeCount() {}
    // The window size the platform keeps clear of its decorations (x width, y height).
    virtual std::optional<vecT<float>> getSafeViewSize() { return std::nullopt; }
};
