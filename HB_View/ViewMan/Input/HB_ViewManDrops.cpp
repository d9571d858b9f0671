// Drops into the editor: the session of the current drag, the receiver that covers the whole
// editor during it, and the receiver controls under the pointer. The platform view owns the
// session core and calls these as the drag enters, moves, drops or leaves.
//
// On Linux the window keeps delivering the pointer's motion and release to the control that
// started a drag inside the editor, so the receiver under the pointer is tracked beside the mouse
// control rather than in its place, and the dragging flag is left to the mouse-up.

#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_ViewControl.h"
#include "Core/HB_View_Interface.h"
#include "Exchange/HB_ArchiveReceiver.h"

#include <algorithm>

namespace
{

HB_DragDrop::Receiver* asReceiver(HB_ViewControl* control)
{
    return dynamic_cast<HB_DragDrop::Receiver*>(control);
}

} // namespace

HB_DragDrop::Session& HB_ViewMan::openDragSession(HB_DragDrop::SessionCore& core)
{
    mDropTarget = nullptr;
    mDragSession = std::make_unique<HB_DragDrop::Session>(&core);
    return *mDragSession;
}

void HB_ViewMan::beginDropSession(HB_DragDrop::SessionCore& core)
{
    setUpDropReceiver(openDragSession(core));
}

void HB_ViewMan::dragSourceEnded(vecT<float> point)
{
    // the drag took the press over: its control hears no mouse-up, and a hidden pointer comes back
    if (mInput.mouseDragMode != 0)
    {
        applyMouseDragMode(0, mInput.mouseControl);
        mInput.mouseDragMode = 0;
    }
    mInput.dragging = false;
    setMouseControl(nullptr, false);
    handleMouseMoved(point);
    // presets dragged out of a list may have moved or gone: that module's lists read them again
    if (mDragSession && mViewInterface)
    {
        const std::string& source = mDragSession->core().getSourceData();
        if (!source.empty()) mViewInterface->syncModulePresetLists(source);
    }
}

void HB_ViewMan::setUpDropReceiver(HB_DragDrop::Session& session)
{
    std::unique_ptr<HB_ArchiveReceiver> receiver;
    if (HB_ArchiveReceiver::wantsSession(session)) receiver = createArchiveReceiver();
    adoptArchiveReceiver(std::move(receiver));
    if (mDropReceiver) mDropReceiver->dragEntered(session);
}

std::unique_ptr<HB_ArchiveReceiver> HB_ViewMan::createArchiveReceiver()
{
    return std::make_unique<HB_ArchiveReceiver>(this);
}

HB_ArchiveReceiver* HB_ViewMan::adoptArchiveReceiver(std::unique_ptr<HB_ArchiveReceiver> receiver)
{
    // a receiver that goes joins its worker: one still working waits for its own end
    if (mDropReceiver && mDropReceiver->isOperationRunning())
        mRunningReceivers.push_back(std::move(mDropReceiver));
    mDropReceiver = std::move(receiver);
    return mDropReceiver.get();
}

void HB_ViewMan::releaseArchiveReceiver(HB_ArchiveReceiver* receiver)
{
    if (mDropReceiver.get() == receiver)
    {
        mDropReceiver.reset();
        return;
    }
    const auto found = std::find_if(mRunningReceivers.begin(), mRunningReceivers.end(),
                                    [receiver](const auto& running) { return running.get() == receiver; });
    if (found == mRunningReceivers.end()) return;
    const std::unique_ptr<HB_ArchiveReceiver> going = std::move(*found);
    mRunningReceivers.erase(found);
}

void HB_ViewMan::releaseDropReceiver()
{
    mDropReceiver.reset();
    mRunningReceivers.clear();
}

HB_DragDrop::Receiver* HB_ViewMan::getDropReceiver() const
{
    return mDropReceiver.get();
}

int32_t HB_ViewMan::dragUpdated()
{
    if (!mDragSession) return HB_DragDrop::kOperationNone;
    HB_DragDrop::Session& session = *mDragSession;
    if (mDropReceiver)
    {
        session.setEvaluation(mDropReceiver->evaluateDrop(session));
        return session.getOperation();
    }
    // the control under the pointer or its nearest ancestor that takes drops
    HB_ViewControl* target = controlAt(session.getPosition());
    while (target && !asReceiver(target))
        target = dynamic_cast<HB_ViewControl*>(target->getParent());
    if (target != mDropTarget)
    {
        if (mDropTarget) asReceiver(mDropTarget)->dragExited(session);
        mDropTarget = target;
        if (target) asReceiver(target)->dragEntered(session);
    }
    if (mDropTarget)
        session.setEvaluation(asReceiver(mDropTarget)->evaluateDrop(session));
    else
        session.resetEvaluation();
    return session.getOperation();
}

bool HB_ViewMan::performDrop()
{
    if (!mDragSession || mDragSession->getOperation() == HB_DragDrop::kOperationNone) return false;
    if (mDropReceiver) return mDropReceiver->handleDrop(*mDragSession);
    return mDropTarget && asReceiver(mDropTarget)->handleDrop(*mDragSession);
}

void HB_ViewMan::dragExited()
{
    if (!mDragSession) return;
    if (mDropReceiver) mDropReceiver->dragExited(*mDragSession);
    if (mDropTarget) asReceiver(mDropTarget)->dragExited(*mDragSession);
    mDropTarget = nullptr;
    mDragSession->resetEvaluation();
}
