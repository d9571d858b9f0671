/*
 * Routes a platform drag either to one archive receiver that covers the editor or, without one, to
 * the receiver control under the pointer. A drag opens a session, dragUpdated stores the chosen
 * receiver's evaluation in it, and performDrop acts on the operation stored there, so an update
 * has to come before the drop.
 */
#include "ViewMan/Input/HB_ViewManDrops.h"

#include "Core/Control/HB_ViewControl.h"
#include "Exchange/HB_ArchiveReceiver.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>

namespace
{

// Gives null for a null control and for one that takes no drops. mTarget is only set to controls
// that passed this cast, so its uses need no check.
HB_DragDrop::Receiver* asReceiver(HB_ViewControl* control)
{
    return dynamic_cast<HB_DragDrop::Receiver*>(control);
}

} // namespace

HB_ViewManDrops::HB_ViewManDrops(HB_ViewMan& viewMan) : mViewMan(viewMan)
{
}

HB_ViewManDrops::~HB_ViewManDrops() = default;

HB_DragDrop::Session& HB_ViewManDrops::openDragSession(HB_DragDrop::SessionCore& core)
{
    // Forgotten here so that the first update of the new session sends dragEntered even to the
    // control that was the target before.
    mTarget = nullptr;
    mSession = std::make_unique<HB_DragDrop::Session>(&core);
    return *mSession;
}

void HB_ViewManDrops::beginDropSession(HB_DragDrop::SessionCore& core)
{
    setUpDropReceiver(openDragSession(core));
}

void HB_ViewManDrops::setUpDropReceiver(HB_DragDrop::Session& session)
{
    std::unique_ptr<HB_ArchiveReceiver> receiver;
    if (HB_ArchiveReceiver::wantsSession(session)) receiver = mViewMan.createArchiveReceiver();
    // Runs with a null receiver too: that retires the previous drag's receiver and lets
    // dragUpdated track controls instead.
    adoptArchiveReceiver(std::move(receiver));
    if (mReceiver) mReceiver->dragEntered(session);
}

HB_ArchiveReceiver* HB_ViewManDrops::adoptArchiveReceiver(std::unique_ptr<HB_ArchiveReceiver> receiver)
{
    // a receiver that goes joins its worker: one still working waits for its own end
    if (mReceiver && mReceiver->isOperationRunning())
        mRunning.push_back(std::move(mReceiver));
    mReceiver = std::move(receiver);
    return mReceiver.get();
}

void HB_ViewManDrops::releaseArchiveReceiver(HB_ArchiveReceiver* receiver)
{
    if (mReceiver.get() == receiver)
    {
        mReceiver.reset();
        return;
    }
    const auto found = std::find_if(mRunning.begin(), mRunning.end(),
                                    [receiver](const auto& running) { return running.get() == receiver; });
    if (found == mRunning.end()) return;
    // Taken out of the list before it is destroyed at the end of the scope, so the list no longer
    // holds it while its destructor runs.
    const std::unique_ptr<HB_ArchiveReceiver> going = std::move(*found);
    mRunning.erase(found);
}

void HB_ViewManDrops::releaseDropReceiver()
{
    mReceiver.reset();
    mRunning.clear();
}

HB_DragDrop::Receiver* HB_ViewManDrops::getDropReceiver() const
{
    return mReceiver.get();
}

int32_t HB_ViewManDrops::dragUpdated()
{
    if (!mSession) return HB_DragDrop::kOperationNone;
    HB_DragDrop::Session& session = *mSession;
    if (mReceiver)
    {
        session.setEvaluation(mReceiver->evaluateDrop(session));
        return session.getOperation();
    }
    // the control under the pointer or its nearest ancestor that takes drops
    HB_ViewControl* root = mViewMan.getRootControl();
    vecT<float> position = session.getPosition();
    HB_ViewControl* target = root ? root->getControlInPoint(&position, false, nullptr) : nullptr;
    // Ends with null when no ancestor takes drops or a parent is not a view control.
    while (target && !asReceiver(target))
        target = dynamic_cast<HB_ViewControl*>(target->getParent());
    if (target != mTarget)
    {
        // The old target hears its exit before the new one hears its entry; an unchanged target
        // hears neither.
        if (mTarget) asReceiver(mTarget)->dragExited(session);
        mTarget = target;
        if (target) asReceiver(target)->dragEntered(session);
    }
    if (mTarget)
        session.setEvaluation(asReceiver(mTarget)->evaluateDrop(session));
    else
        session.resetEvaluation();
    return session.getOperation();
}

bool HB_ViewManDrops::performDrop()
{
    if (!mSession || mSession->getOperation() == HB_DragDrop::kOperationNone) return false;
    if (mReceiver) return mReceiver->handleDrop(*mSession);
    return mTarget && asReceiver(mTarget)->handleDrop(*mSession);
}

void HB_ViewManDrops::dragExited()
{
    if (!mSession) return;
    if (mReceiver) mReceiver->dragExited(*mSession);
    if (mTarget) asReceiver(mTarget)->dragExited(*mSession);
    // The session and the archive receiver stay, so a later update goes on with them.
    mTarget = nullptr;
    mSession->resetEvaluation();
}

bool HB_ViewManDrops::isOperationRunning() const
{
    // Entries of mRunning count without being asked, until they are released.
    return (mReceiver && mReceiver->isOperationRunning()) || !mRunning.empty();
}

void HB_ViewManDrops::forgetControl(const HB_ViewControl* control)
{
    if (mTarget == control) mTarget = nullptr;
}
