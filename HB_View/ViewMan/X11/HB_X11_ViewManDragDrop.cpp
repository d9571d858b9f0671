/*
 * Makes the window's drag-and-drop objects on first use and opens the sessions that run over them.
 * A control's offer goes through startDrag and a platform drag over the window through
 * dragEntered, and both reset the cursor once they have opened a session.
 */
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include "ViewMan/Input/HB_ViewManDrops.h"
#include "ViewMan/X11/HB_X11_DragDrop.h"
#include "ViewMan/X11/HB_X11_DropRouter.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"

HB_X11_DragDrop* HB_X11_ViewMan::getDragDrop()
{
    if (mDragDrop) return mDragDrop.get();
    if (!mHostView || !mHostView->isConnected() || !mHostView->window() || !mHostView->window()->isValid())
        return nullptr;
    // The router comes first because the drag object is built on a reference to it.
    mDropRouter = std::make_unique<HB_X11_DropRouter>(*this);
    mDragDrop = std::make_unique<HB_X11_DragDrop>(mHostView->connection(), mHostView->window()->id(), *mDropRouter);
    return mDragDrop.get();
}

HB_DragDrop::Session* HB_X11_ViewMan::startDrag(HB_Clipboard::Initiator* initiator, vecT<float> point)
{
    HB_X11_DragDrop* dragDrop = getDragDrop();
    if (!dragDrop) return nullptr;
    dragDrop->offer(initiator, point);
    mHostView->offerDragItems();
    HB_DragDrop::Session& session = getDrops().openDragSession(dragDrop->core());
    setCursor(nullptr);
    return &session;
}

HB_DragDrop::Session* HB_X11_ViewMan::dragEntered(HB_DragDrop::SessionCore& core)
{
    // With no session open, even the editor's own drag goes on to get a new one.
    if (core.getSourceState() == HB_DragDrop::kSourceEditor && getDrops().getDragSession())
        return getDrops().getDragSession();
    getDrops().beginDropSession(core);
    setCursor(nullptr);
    return getDrops().getDragSession();
}
