// One GUI tick: the requests other code left for it, served in a fixed order (later steps rely on
// earlier ones: tasks run before painting), then the timer clients, the timer chain and painting.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_TimerClient.h"
#include "Core/HB_ViewControl.h"
#include "Core/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewManImpl.h"
#include "ViewMan/Skin/HB_SkinImages.h"

#include <algorithm>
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
    if (mPendingPresetSteps != 0)
    {
        const int32_t direction = mPendingPresetSteps > 0 ? 1 : -1;
        mPendingPresetSteps -= direction;
        stepPresetList(direction);
    }
    if (mViewInterface) mViewInterface->receiveInterComMessages(); // before the tasks they may queue
    if (mImpl->foreignRedrawRequested.exchange(false, std::memory_order_acquire)) addDirtyRect(nullptr);
    runDeferredTasks();
    relayComplexParameter();
    mInTimer = true;
    mAnimationManager.tick(); // before the clients and controls that show the new frame
    if (mSelectedSkin >= 0)
    {
        const int32_t skin = std::exchange(mSelectedSkin, -1);
        switchSkin(static_cast<size_t>(skin));
    }
    serveModulatorActivityUpdate();
    serveWheelEditTimeout();
    if (mTimerChainUpdateRequested) updateTimerChain();

    mTimerClientPass = true;
    for (size_t i = 0; i < mTimerClients.size(); ++i)
        if (!mTimerClients[i]->onTimer()) mTimerClientRemovals.push_back(mTimerClients[i]);
    mTimerClientPass = false;
    std::vector<HB_TimerClient*> removals;
    removals.swap(mTimerClientRemovals);
    for (HB_TimerClient* client : removals)
        removeTimerClient(client);

    HB_ViewControl::runTimerChain(mTimerChainHead);
    notifyLayoutClients(); // they lay out what the painting below shows
    drawDirtyRegions(nullptr);
    if (mScaleReapplyCountdown > 0 && --mScaleReapplyCountdown == 0) setGUIScale(mGUIScale);
    getImages().serveImageLoader();
    if (mViewInterface) mViewInterface->onEditorTimer();
    mInTimer = false;
}

void HB_ViewMan::relayComplexParameter()
{
    if (mComplexRelayId <= 0 || !mViewInterface) return;
    // "updCplx" is a complex value: four bytes holding an int32 id, taken out of the engine's set by
    // this read, so a misread id is a lost change
    const void* relayed = mViewInterface->getParameterValue(mComplexRelayId);
    if (!relayed) return;
    int32_t parameter = 0;
    std::memcpy(&parameter, relayed, sizeof parameter);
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

void HB_ViewMan::addTimerClient(HB_TimerClient* client)
{
    if (client != nullptr && std::find(mTimerClients.begin(), mTimerClients.end(), client) == mTimerClients.end())
        mTimerClients.push_back(client);
}

void HB_ViewMan::removeTimerClient(HB_TimerClient* client)
{
    const auto found = std::find(mTimerClients.begin(), mTimerClients.end(), client);
    if (found == mTimerClients.end()) return;
    if (mTimerClientPass)
        mTimerClientRemovals.push_back(client);
    else
        mTimerClients.erase(found);
}
