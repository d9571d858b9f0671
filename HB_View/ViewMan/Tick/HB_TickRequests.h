#pragma once
/* What other code leaves for the next GUI tick of one editor window: preset steps (one per tick),
   a skin switch (the last request wins), the view interface's modulation-usage refresh (flags
   accumulate, the last target wins), the timer clients, the countdown after which the GUI scale
   is applied once more, the controls that take requests from other threads and those that watch
   the engine's routing stamp, the words sleeping timers watch. The tick
   (HB_ViewManTick.cpp) serves them in its fixed order. GUI thread only, but for
   noteThreadRequest. */

#include "Core/Objects/HB_NotedMembers.h"
#include "ViewMan/Tick/HB_TimerWatches.h"

#include <cstdint>
#include <vector>

class HB_TimerClient;
class HB_View_Interface;

class HB_TickRequests
{
  public:
    static constexpr int kScaleReapplyTicks = 5;

    // A control that queues requests from other threads (a pane's layer memory set by the host) and
    // takes them on the editor's thread, whether or not its timer runs.
    class ThreadRequestTaker
    {
      public:
        virtual void takeThreadRequests() = 0;

      protected:
        ~ThreadRequestTaker() = default;
    };
    void addThreadRequestTaker(ThreadRequestTaker* taker) { mThreadRequestTakers.add(taker); }
    void removeThreadRequestTaker(ThreadRequestTaker* taker) { mThreadRequestTakers.remove(taker); }
    // Any thread, never waits: a taker queued a request, after it queued it.
    void noteThreadRequest() noexcept { mThreadRequestTakers.note(); }
    // Every taker takes its requests when one was noted since the last call; an idle tick touches none.
    void serveThreadRequests();

    // A control that shows what the engine's routing holds (an assigner): told when the routing
    // stamp moved, it checks, so while the stamp stands still it need not run.
    class RoutingWatcher
    {
      public:
        virtual void routingMoved() = 0;

      protected:
        ~RoutingWatcher() = default;
    };
    void addRoutingWatcher(RoutingWatcher* watcher);
    void removeRoutingWatcher(RoutingWatcher* watcher);
    // Reads the stamp once, when a watcher is listed, and tells every watcher when it moved.
    void serveRoutingWatchers(HB_View_Interface* viewInterface);

    // Registered once; a client answering false from onTimer leaves after the pass.
    void addTimerClient(HB_TimerClient* client);
    // Outside a pass at once, during one after it.
    void removeTimerClient(HB_TimerClient* client);
    // Every client's onTimer, in the order they came.
    void runTimerClients();

    // Positive: that many "next preset" steps, negative "previous"; one step per tick.
    void requestPresetSteps(int32_t steps) { mPendingPresetSteps += steps; }
    // Replaces what is pending (the auto-step of the preset buttons).
    void setPresetSteps(int32_t steps) { mPendingPresetSteps = steps; }
    int32_t getPendingPresetSteps() const { return mPendingPresetSteps; }
    // The direction of the next step (+1 or -1), taken off what is pending; 0 when none is.
    int32_t takePresetStep();

    // Asks the next tick to switch to the script at position; the last request wins.
    void selectSkin(int32_t position) { mSelectedSkin = position; }
    // The script position the next tick switches to; -1 when none.
    int32_t getSelectedSkin() const { return mSelectedSkin; }
    // The requested position, then none; -1 when none was requested.
    int32_t takeSelectedSkin();

    void requestModulationHighlight(int32_t target);
    void scheduleModulatorActivity(int32_t flag, int32_t target);
    bool isModulationHighlightPending() const { return mModHighlightPending; }
    // The pending refresh goes to the view interface; nothing without one.
    void serveModulatorActivity(HB_View_Interface* viewInterface);

    HB_TimerWatches& timerWatches() { return mTimerWatches; }

    // True on the tick at which the countdown reaches zero.
    bool countDownScaleReapply() { return mScaleReapplyCountdown > 0 && --mScaleReapplyCountdown == 0; }

  private:
    std::vector<HB_TimerClient*> mTimerClients;        // borrowed
    std::vector<HB_TimerClient*> mTimerClientRemovals; // queued during a pass
    bool mTimerClientPass = false;
    int32_t mPendingPresetSteps = 0;
    int32_t mSelectedSkin = -1;
    bool mModHighlightPending = false;
    int32_t mModHighlightTarget = -1;
    int32_t mModActivityFlags = 0; // the flags of the requests since the last refresh
    int32_t mScaleReapplyCountdown = kScaleReapplyTicks;
    HB_NotedMembers<ThreadRequestTaker> mThreadRequestTakers;
    std::vector<RoutingWatcher*> mRoutingWatchers; // borrowed: each leaves before it goes
    uint64_t mRoutingStamp = 0;                    // as last read; 0: not read yet
    HB_TimerWatches mTimerWatches;
};
