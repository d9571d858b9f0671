#include "ViewMan/Tick/HB_TickRequests.h"

#include "Core/System/HB_TimerClient.h"
#include "Core/Interface/HB_View_Interface.h"

#include <algorithm>
#include <utility>

void HB_TickRequests::addTimerClient(HB_TimerClient* client)
{
    if (client != nullptr &&
        std::find(mTimerClients.begin(), mTimerClients.end(), client) == mTimerClients.end())
        mTimerClients.push_back(client);
}

void HB_TickRequests::removeTimerClient(HB_TimerClient* client)
{
    const auto found = std::find(mTimerClients.begin(), mTimerClients.end(), client);
    if (found == mTimerClients.end()) return;
    if (mTimerClientPass)
        mTimerClientRemovals.push_back(client);
    else
        mTimerClients.erase(found);
}

void HB_TickRequests::runTimerClients()
{
    if (mTimerClients.empty()) return; // and no removals: only a pass leaves any
    mTimerClientPass = true;
    for (size_t i = 0; i < mTimerClients.size(); ++i)
        if (!mTimerClients[i]->onTimer()) mTimerClientRemovals.push_back(mTimerClients[i]);
    mTimerClientPass = false;
    std::vector<HB_TimerClient*> removals;
    removals.swap(mTimerClientRemovals);
    for (HB_TimerClient* client : removals)
        removeTimerClient(client);
}

// a request taken may show or build controls, and so add or remove takers
void HB_TickRequests::serveThreadRequests()
{
    mThreadRequestTakers.serve([](ThreadRequestTaker& taker) { taker.takeThreadRequests(); });
}

void HB_TickRequests::addRoutingWatcher(RoutingWatcher* watcher)
{
    if (watcher &&
        std::find(mRoutingWatchers.begin(), mRoutingWatchers.end(), watcher) == mRoutingWatchers.end())
        mRoutingWatchers.push_back(watcher);
}

void HB_TickRequests::removeRoutingWatcher(RoutingWatcher* watcher)
{
    std::erase(mRoutingWatchers, watcher);
}

void HB_TickRequests::serveRoutingWatchers(HB_View_Interface* viewInterface)
{
    if (mRoutingWatchers.empty() || !viewInterface) return;
    const uint64_t stamp = viewInterface->getRoutingStamp();
    if (stamp == mRoutingStamp) return;
    mRoutingStamp = stamp;
    for (RoutingWatcher* watcher : std::vector<RoutingWatcher*>(mRoutingWatchers))
        if (std::find(mRoutingWatchers.begin(), mRoutingWatchers.end(), watcher) != mRoutingWatchers.end())
            watcher->routingMoved();
}

int32_t HB_TickRequests::takePresetStep()
{
    if (mPendingPresetSteps == 0) return 0;
    const int32_t direction = mPendingPresetSteps > 0 ? 1 : -1;
    mPendingPresetSteps -= direction;
    return direction;
}

int32_t HB_TickRequests::takeSelectedSkin()
{
    return std::exchange(mSelectedSkin, -1);
}

void HB_TickRequests::requestModulationHighlight(int32_t target)
{
    mModHighlightPending = true;
    mModHighlightTarget = target;
}

void HB_TickRequests::scheduleModulatorActivity(int32_t flag, int32_t target)
{
    requestModulationHighlight(target);
    mModActivityFlags |= flag;
}

void HB_TickRequests::serveModulatorActivity(HB_View_Interface* viewInterface)
{
    if (!mModHighlightPending || viewInterface == nullptr) return;
    viewInterface->updateModulationHighlight(mModActivityFlags != 0, mModHighlightTarget);
    mModHighlightPending = false;
    mModActivityFlags = 0;
    mModHighlightTarget = -1;
}
