/*
 * Forwards each drag step to the view manager: session start and source end go to it directly, the
 * rest to its drop targets, while feedback goes out as a broadcast from the root control.
 */
#include "ViewMan/X11/HB_X11_DropRouter.h"

#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Input/HB_ViewManDrops.h"

void HB_X11_DropRouter::beginDragSession(HB_DragDrop::SessionCore& core)
{
    mViewMan.dragEntered(core);
}

void HB_X11_DropRouter::dragSourceEnded(vecT<float> point)
{
    mViewMan.dragSourceEnded(point);
}

int32_t HB_X11_DropRouter::dragUpdated()
{
    return mViewMan.getDrops().dragUpdated();
}

bool HB_X11_DropRouter::performDrop()
{
    return mViewMan.getDrops().performDrop();
}

void HB_X11_DropRouter::dragExited()
{
    mViewMan.getDrops().dragExited();
}

void HB_X11_DropRouter::showDragFeedback()
{
    HB_ViewControl* root = mViewMan.getRootControl();
    HB_DragDrop::Session* session = mViewMan.getDrops().getDragSession();
    if (!root || !session) return;
    // Sent as the HB_StringProvider base, so receivers must read the pointer as that type.
    root->broadcastMessage(0, HB_DragDrop::kMessageDragFeedback, 0, static_cast<HB_StringProvider*>(session));
}
