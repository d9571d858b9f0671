#pragma once
/* Short GUI transitions: one manager per editor window moves or resizes controls along straight
   paths over a fixed time with an ease-out curve, advanced on the GUI timer. A finished
   animation's completion callback runs one tick after its last application. GUI thread only;
   apply, easing and completion functions must not call the manager (its lock is not recursive). */

#include "Core/Objects/HB_Rect.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class HB_ViewControl;

namespace HB::Animation
{

class Manager;

using Clock = std::chrono::steady_clock;
using ApplyFunction = std::function<void(HB_ViewControl*, float)>;
using EasingFunction = std::function<float(float)>;
using CompletionCallback = std::function<void(HB_ViewControl*, Manager*)>;

struct AnimState
{
    HB_ViewControl* target = nullptr; // borrowed; the manager forgets it when the control goes
    ApplyFunction apply;
    EasingFunction easing;
    CompletionCallback onComplete;
    Clock::time_point startTime{};
    float durationMs = 200.f;
};

class Anim
{
  public:
    Anim(HB_ViewControl* target, ApplyFunction apply, EasingFunction easing, CompletionCallback onComplete);
    std::unique_ptr<AnimState> state; // empty once handed to the manager
};

class Manager
{
  public:
    // Applies progress 0 and starts the clock; an animation without apply or easing function is
    // refused with a log line, since the timer must never see it throw.
    void add(Anim&& anim) { addAt(std::move(anim), Clock::now()); }
    void addAt(Anim&& anim, Clock::time_point now);
    // An idle editor's tick reads one count: no lock and no clock while nothing runs or waits to
    // complete.
    void tick()
    {
        if (mPending.load(std::memory_order_acquire) != 0) tickAt(Clock::now());
    }
    void tickAt(Clock::time_point now);
    void applyEndStates();
    void applyEndStatesOf(HB_ViewControl* control);
    // Jumps the control's running animations to their end; their completions run on the next tick.
    void finishAnimationsOf(HB_ViewControl* control);
    bool isAnimating(HB_ViewControl* control);
    // Drops every animation of control, running or finished, without its callback: called when the
    // control is destroyed.
    void forget(HB_ViewControl* control);
    // 0 "None", 1 "Fast", 2 "Smooth"; other values change nothing.
    void setSpeed(int choice);
    float getSpeed() const { return mSpeed; }

  private:
    // under mLock, after the lists change
    void notePending() { mPending.store(mRunning.size() + mFinished.size(), std::memory_order_release); }

    std::mutex mLock;
    std::atomic<size_t> mPending{0}; // running and finished animations
    float mSpeed = 1.f;
    std::vector<std::unique_ptr<AnimState>> mRunning;
    std::vector<std::unique_ptr<AnimState>> mFinished;
};

float easeOutCubic(float x);

namespace AnimFunc
{
ApplyFunction createTranslateTo(vecT<float> from, vecT<float> to);
ApplyFunction createTranslateToRelative(vecT<float> from, vecT<float> to);
ApplyFunction createSizeHorizontal(float from, float to);
ApplyFunction createSizeVertical(float from, float to);
} // namespace AnimFunc

} // namespace HB::Animation
