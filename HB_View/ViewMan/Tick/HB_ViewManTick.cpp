// One GUI tick: the requests other code left for it, served in a fixed order (later steps rely on
// earlier ones: tasks run before painting), then the timer clients, the timer chain and painting.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Layout/HB_Layout.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewManImpl.h"
#include "ViewMan/Skin/HB_SkinImages.h"

#include <chrono>
#include <cstring>
#include <utility>

void HB_ViewMan::timerTick()
{
    if (mClosing) return;
    if (mAbsolutelyNoDrawing)
    {
        HB_STD::debugPrint("absolutelyNoDrawing");
        return;
    }
    if (mInTimer) return; // a tick re-entered from inside a tick does nothing
    if (mViewInterface && !mViewInterface->isReady()) return;
    if (mParameterRefreshRequested)
    {
        mParameterRefreshRequested = false;
        if (mViewInterface) mViewInterface->refreshModuleControls(-1, false); // every parameter to its controls
    }
    if (const int32_t direction = mTickRequests.takePresetStep(); direction != 0) stepPresetList(direction);
    if (mViewInterface) mViewInterface->receiveInterComMessages(); // before the tasks they may queue
    // read before it is taken: an idle tick writes nothing to the line
    if (mImpl->foreignRedrawRequested.load(std::memory_order_relaxed) &&
        mImpl->foreignRedrawRequested.exchange(false, std::memory_order_acquire))
        addDirtyRect(nullptr);
    runDeferredTasks();
    relayComplexParameter();
    mInTimer = true;
    mAnimationManager.tick(); // before the clients and controls that show the new frame
    if (const int32_t skin = mTickRequests.takeSelectedSkin(); skin >= 0) switchSkin(static_cast<size_t>(skin));
    mTickRequests.serveModulatorActivity(mViewInterface);
    serveWheelEditTimeout();
    mTickRequests.serveThreadRequests(); // before the chain is collected: a pane's layer may show controls
    if (mTimerChainUpdateRequested) updateTimerChain();

    mTickRequests.runTimerClients();
    if (mImpl->presetListEditor) mImpl->presetListEditor->servePresetNames(); // a host's preset name

    mTickRequests.serveRoutingWatchers(mViewInterface); // the stamp read once: the assigners told
    // sleepers whose words moved wake, and their timers run in this tick
    HB_TimerWatches& sleepers = mTickRequests.timerWatches();
    sleepers.serve([](HB_ViewControl* control, uint32_t slept) { control->timerWoke(slept); });
    if (mTimerChainUpdateRequested) // those told and those woken join the chain
        updateTimerChain();
    else
        sleepers.relinkChain(mTimerChainHead);
    if (mViewInterface) mViewInterface->beginTimerPass();
    HB_ViewControl::runTimerChain(mTimerChainHead, ++mTimerPass);
    runTimersOfShownControls();
    if (mViewInterface) mViewInterface->endTimerPass();
    notifyLayoutClients(); // they lay out what the painting below shows
    runTimersOfShownControls();
    drawDirtyRegions(nullptr);
    if (mTickRequests.countDownScaleReapply()) setGUIScale(mGUIScale);
    getImages().serveImageLoader();
    if (mViewInterface) mViewInterface->onEditorTimer();
    mInTimer = false;
}

// A control shown during the chain's run or a layout (a pane's timer switched its layer) came onto
// the chain after it ran: its timer runs now, before the painting, so it never shows a value from
// before it was hidden. A few rounds, in case a timer shows yet another.
void HB_ViewMan::runTimersOfShownControls()
{
    for (int round = 0; round < 4; ++round)
    {
        if (mTimerChainUpdateRequested)
            updateTimerChain();
        else if (!mTickRequests.timerWatches().relinkChain(mTimerChainHead)) // none woke
            return;
        HB_ViewControl::runTimerChain(mTimerChainHead, mTimerPass);
    }
}

namespace
{

// What the drawing would arrange first (layout containers arrange themselves when drawn), arranged
// now: a control that a container moves sees its place before it draws.
void arrangeDirtyLayouts(HB_Tree* node, HB_Context* context, const HB_Rect& area)
{
    for (; node; node = node->getNextSibling())
    {
        HB_ViewControl* control = HB_ViewControl::controlOf(node);
        if (!control || !control->isVisible(true)) continue;
        if (auto* container = dynamic_cast<HB_Layout::Base*>(control);
            container && container->isLayoutDirty())
            container->layout(context, &area);
        arrangeDirtyLayouts(node->getFirstChild(), context, area);
    }
}

} // namespace

// A platform's painting calls settleBeforeFirstFrame before the window's first picture: the
// opening's animations, deferred work, timers and layouts run until the page stands as it will, so
// the first picture is the settled page. Until that picture is painted (the painting's second call)
// a control takes its place at once instead of gliding or fading there.
bool HB_ViewMan::isBeforeFirstFrame() const
{
    return mImpl->firstFrameStage == 1;
}

void HB_ViewMan::settleBeforeFirstFrame()
{
    if (mImpl->firstFrameStage == 1) mImpl->firstFrameStage = 2;
    if (mImpl->firstFrameStage != 0 || (mViewInterface && !mViewInterface->isReady())) return;
    mImpl->firstFrameStage = 1;
    const bool wasInTimer = std::exchange(mInTimer, true); // a paint may ask: no tick inside it
    // the rack slides its members in, its scroll view follows them and stacked layouts take a few
    // passes: each round ends what runs, then lets what it started run too
    constexpr int kRounds = 8;
    const auto afterAll = HB::Animation::Clock::now() + std::chrono::hours(1);
    for (int round = 0; round < kRounds; ++round)
    {
        mAnimationManager.tickAt(afterAll); // every running animation reaches its end
        mAnimationManager.tickAt(afterAll); // and its completion runs
        runDeferredTasks();
        HB_ViewControl::runTimerChain(mTimerChainHead, ++mTimerPass);
        runTimersOfShownControls();
        notifyLayoutClients();
        if (HB_Context* context = getContext(); context && mRootControl)
            arrangeDirtyLayouts(mRootControl, context, mRootControl->getBounds());
    }
    mInTimer = wasInTimer;
}

void HB_ViewMan::relayComplexParameter()
{
    if (mComplexRelayId <= 0 || !mViewInterface) return;
    // read before the set: an id marked after it moves the stamp again; the set is read once a tick
    // until it answers empty
    const uint64_t news = mViewInterface->getEditorNewsStamp();
    if (news == mComplexRelayNewsSeen) return;
    // "updCplx" is a complex value: four bytes holding an int32 id, taken out of the engine's set by
    // this read, so a misread id is a lost change
    const void* relayed = mViewInterface->getParameterValue(mComplexRelayId);
    int32_t parameter = 0;
    if (relayed) std::memcpy(&parameter, relayed, sizeof parameter);
    if (parameter == 0) mComplexRelayNewsSeen = news;
    if (parameter <= 0 || parameter >= mViewInterface->getNumParameters()) return;
    if (const void* value = mViewInterface->getParameterValue(parameter))
        mViewInterface->extern_setParameter(parameter, value, false);
}

void HB_ViewMan::serveWheelEditTimeout()
{
    if (!mInput.wheelEditControl) return;
    const std::chrono::duration<double> idle = std::chrono::steady_clock::now() - mInput.lastWheelEdit;
    if (idle.count() > mInput.currentWheelTimeout) endWheelEditNow(); // closes the edit's host gesture
}
