/*
 * Turns the steps of an X11 drag into calls on the receivers under the pointer. One session lasts
 * per drag; dragUpdated picks the receiver and stores its evaluation, and performDrop relies on
 * both, so an update has to come before a drop.
 */
#include "ViewMan/HB_X11_DropRouter.h"

#include "Core/HB_ViewControl.h"
#include "ViewMan/HB_ViewMan.h"

void HB_X11_DropRouter::beginDragSession(HB_DragDrop::SessionCore& core)
{
    // Replacing the session destroys the previous one, so a pointer taken from session() must not
    // outlive this call.
    mReceiver = nullptr;
    mSession = std::make_unique<HB_DragDrop::Session>(&core);
}

HB_DragDrop::Receiver* HB_X11_DropRouter::receiverAt(vecT<float> point) const
{
    HB_ViewControl* root = mViewMan.getRootControl();
    HB_ViewControl* control = root ? root->getControlInPoint(&point, false, nullptr) : nullptr;
    for (HB_Tree* node = control; node; node = node->getParent())
        if (auto* receiver = dynamic_cast<HB_DragDrop::Receiver*>(node)) return receiver;
    return nullptr;
}

int32_t HB_X11_DropRouter::dragUpdated()
{
    if (!mSession) return 0;
    HB_DragDrop::Receiver* receiver = receiverAt(mSession->getPosition());
    if (receiver != mReceiver)
    {
        if (mReceiver) mReceiver->dragExited(*mSession);
        mReceiver = receiver;
        if (mReceiver) mReceiver->dragEntered(*mSession);
    }
    // Asked again on each update, even over the same receiver, since the answer may depend on the
    // position.
    if (mReceiver) mSession->setEvaluation(mReceiver->evaluateDrop(*mSession));
    else mSession->resetEvaluation();
    return mSession->getOperation();
}

bool HB_X11_DropRouter::performDrop()
{
    if (!mSession || !mReceiver || mSession->getOperation() == 0) return false;
    return mReceiver->handleDrop(*mSession);
}

void HB_X11_DropRouter::dragExited()
{
    if (!mSession) return;
    if (mReceiver) mReceiver->dragExited(*mSession);
    mReceiver = nullptr;
    mSession->resetEvaluation();
}

void HB_X11_DropRouter::showDragFeedback()
{
    HB_ViewControl* root = mViewMan.getRootControl();
    if (!root || !mSession) return;
    // Handlers must read the pointer as an HB_StringProvider, the base class it is cast to here.
    root->broadcastMessage(0, HB_DragDrop::kMessageDragFeedback, 0, static_cast<HB_StringProvider*>(mSession.get()));
}
