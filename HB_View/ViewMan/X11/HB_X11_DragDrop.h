#pragma once
/* HB_X11_DragDrop: the platform view's side of drag and drop on Linux. It owns the editor's
   drag-and-drop session core; drags of other clients reach it as XDND drops on the editor window
   and become sessions whose clipboard the receivers under the pointer judge; drags out of the
   editor offer the initiator's items to other clients, promised files made first into a private
   temporary folder (XDND has no promises). The view manager answers through HB_X11_DragHandler.
   Main thread only. */

#include "Exchange/HB_ClipboardPathHelper.h"
#include "Exchange/HB_DragDrop.h"
#include "Platform/x11/X11Window.h"
#include "Platform/x11/X11Xdnd.h"

#include <memory>
#include <vector>

class HB_X11_Context;

// What the view manager does for the platform view during a drag.
class HB_X11_DragHandler
{
  public:
    virtual ~HB_X11_DragHandler() = default;
    // A new session on the core: the drag entered from outside or started here.
    virtual void beginDragSession(HB_DragDrop::SessionCore& core) = 0;
    // The pointer moved (position and keys are in the core); answers the chosen operation.
    virtual int32_t dragUpdated() = 0;
    virtual bool performDrop() = 0;
    virtual void dragExited() = 0;
    // The editor's own drag ended at a point of the editor: the press that began it is over.
    virtual void dragSourceEnded(vecT<float> point) = 0;
    // Message 62 with the session to the editor's controls: the feedback text changed.
    virtual void showDragFeedback() = 0;
};

class HB_X11_DragDrop : public x11::DropTarget::Listener
{
  public:
    HB_X11_DragDrop(x11::Connection& connection, x11::WindowId editorWindow, HB_X11_DragHandler& handler);
    ~HB_X11_DragDrop() override;

    HB_DragDrop::SessionCore& core() { return mCore; }
    static x11::XdndAction actionForOperation(int32_t operation);
    static uint32_t operationsForAction(x11::XdndAction action);

    // --- drops from other clients ---
    void dropEntered(const std::vector<std::string>& types) override;
    x11::XdndAction dropPosition(int x, int y, uint32_t modifiers, x11::XdndAction proposed,
                                 const std::vector<x11::XdndAction>& offered) override;
    void dropLeft() override;
    bool dropPerformed(x11::XdndAction action) override;

    // --- drags out of the editor: a control offers, the pointer moves far enough, it starts ---
    void offer(HB_Clipboard::Initiator* initiator, vecT<float> point);
    bool isOffered() const { return mCore.getSourceState() == HB_DragDrop::kSourceEditor; }
    // Fills the clipboard from the initiator and offers it; false when there is nothing to drag.
    bool startDrag();
    // The pointer at screen pixels and at a point of the editor: another client under it hears of
    // the drag, otherwise the editor's own receivers judge it.
    void dragMoved(int rootX, int rootY, vecT<float> point, uint32_t modifiers);
    // The button went up before the drag started: the offer ends.
    void cancelOffer();
    // The button went up at a point of the editor: the drop happens where the pointer is.
    void dragReleased(vecT<float> point);
    x11::DragSource& source() { return mSource; }

  private:
    void update();
    void endSession();
    // The initiator's picture of the item, else its label.
    std::unique_ptr<HB_X11_Context> dragImageOf(const HB_Clipboard::Item& item) const;
    // The first item's picture beside the pointer at screen pixels.
    void showDragImage(int rootX, int rootY);

    x11::Connection& mConnection;
    x11::WindowId mEditorWindow;
    HB_X11_DragHandler& mHandler;
    HB_DragDrop::SessionCore mCore;
    x11::DropTarget mTarget;
    x11::DragSource mSource;
    HB_Clipboard::Initiator* mInitiator = nullptr; // the outgoing drag's, checked through mInitiatorAlive
    std::weak_ptr<const void> mInitiatorAlive;
    std::vector<x11::SelectionTarget> mOffered; // own the promised files while the drag runs
    bool mOverOtherClient = false;
    std::unique_ptr<HB_X11_Context> mDragImage; // the picture of the outgoing drag
    std::unique_ptr<x11::Window> mDragImageWindow;
};
