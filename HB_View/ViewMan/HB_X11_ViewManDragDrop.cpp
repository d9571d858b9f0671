/*
 * Creates the X11 drag and drop objects on first use and passes offered drags on to them.
 */
#include "ViewMan/HB_X11_ViewMan.h"

#include "ViewMan/HB_X11_DragDrop.h"
#include "ViewMan/HB_X11_DropRouter.h"
#include "ViewMan/HB_X11_EditorWindow.h"

HB_X11_DragDrop* HB_X11_ViewMan::getDragDrop()
{
    if (mDragDrop) return mDragDrop.get();
    // Nothing is stored on failure, so a later call tries again once the window exists.
    if (!mHostView || !mHostView->isConnected() || !mHostView->window() || !mHostView->window()->isValid())
        return nullptr;
    // Made first, because the drag object receives a reference to it and needs it to stay alive.
    mDropRouter = std::make_unique<HB_X11_DropRouter>(*this);
    mDragDrop = std::make_unique<HB_X11_DragDrop>(mHostView->connection(), mHostView->window()->id(), *mDropRouter);
    return mDragDrop.get();
}

void HB_X11_ViewMan::offerDrag(HB_Clipboard::Initiator* initiator, vecT<float> point)
{
    HB_X11_DragDrop* dragDrop = getDragDrop();
    if (!dragDrop) return;
    dragDrop->offer(initiator, point);
    mHostView->offerDragItems();
}
