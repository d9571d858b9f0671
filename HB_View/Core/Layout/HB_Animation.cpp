/*
 * Moves and resizes controls step by step as time passes. An Anim bundles a target with its apply,
 * easing and completion functions; the manager takes the bundle over, applies progress 0 and keeps
 * it in the running list. Each tick turns the elapsed time into eased progress, and an animation
 * that reaches its end moves to the finished list, whose callbacks the following tick runs. One
 * lock guards both lists, and the pending count must be refreshed after every change to them,
 * since the idle check reads nothing else.
 */
#include "Core/Layout/HB_Animation.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace HB::Animation
{

namespace
{

// Factors on the elapsed time, indexed by setSpeed's choice. With the default duration of 200 ms,
// factor 2 ends an animation after 100 ms and factor 1000 at the first whole millisecond.
constexpr float kSpeeds[] = {1000.f, 2.f, 1.f}; // "None", "Fast", "Smooth"
constexpr int32_t kBoundsChangedMessage = 76;

float lerp(float from, float to, float p)
{
    return (to - from) * p + from;
}

vecT<float> lerp(vecT<float> from, vecT<float> to, float p)
{
    return {lerp(from.x, to.x, p), lerp(from.y, to.y, p)};
}

// Null when the control has no parent or the parent is not a view control.
HB_ViewControl* parentOf(HB_ViewControl* target)
{
    return dynamic_cast<HB_ViewControl*>(target->getParent());
}

// The member pointer picks width or height, so one function serves both directions. The bounds are
// written directly, and the message tells the parent of the change; without a parent the size
// stays as it is.
ApplyFunction createSize(float from, float to, float HB_Rect::*extent)
{
    return [from, to, extent](HB_ViewControl* target, float p) {
        HB_ViewControl* parent = parentOf(target);
        if (!parent) return;
        target->getBoundsPointer()->*extent = lerp(from, to, p);
        parent->receiveMessage(target, kBoundsChangedMessage, 0, nullptr);
    };
}

// The point of a move at p: whole pixels on the way, the end itself at 1. A control moves its
// children by each step's difference, so fractional steps left them off their places by float
// rounding that depended on how many frames ran (a caption at y.5 drawn a pixel higher or lower).
vecT<float> translationPoint(vecT<float> from, vecT<float> to, float p)
{
    // Interpolating with p = 1 computes (to - from) + from, which can miss the end by a rounding
    // error, so the end is returned as given.
    if (p >= 1.f) return to;
    const vecT<float> point = lerp(from, to, p);
    return {std::round(point.x), std::round(point.y)};
}

} // namespace

Anim::Anim(HB_ViewControl* target, ApplyFunction apply, EasingFunction easing, CompletionCallback onComplete)
    : state(std::make_unique<AnimState>())
{
    state->target = target;
    state->apply = std::move(apply);
    state->easing = std::move(easing);
    state->onComplete = std::move(onComplete);
}

// Takes the state out of anim, which is left empty even when the animation is refused. Earlier
// animations of the same control keep running; within a tick the later one is applied last and
// wins where both set the same thing.
void Manager::addAt(Anim&& anim, Clock::time_point now)
{
    std::unique_ptr<AnimState> state = std::move(anim.state);
    if (!state || !state->target || !state->apply || !state->easing)
    {
        HB_STD::debugPrintText("animation refused: no target, apply or easing function");
        return;
    }
    std::lock_guard<std::mutex> hold(mLock);
    // Puts the control at its start at once instead of at the next tick.
    state->apply(state->target, 0.f);
    state->startTime = now;
    mRunning.push_back(std::move(state));
    notePending();
}

// Completes what earlier calls finished, then advances the running animations. In this order an
// animation that ends now has its end state on the control for one tick before its callback runs.
void Manager::tickAt(Clock::time_point now)
{
    // A throwing callback must not leave the timer; its animation is dropped.
    auto guarded = [](auto&& call) {
        try
        {
            call();
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintText(std::string("animation callback failed: ") + e.what());
        }
    };
    // Completion callbacks run outside the lock: one that deletes a control reaches forget.
    std::vector<std::unique_ptr<AnimState>> finished;
    {
        std::lock_guard<std::mutex> hold(mLock);
        finished.swap(mFinished);
        notePending();
    }
    for (auto& state : finished)
        if (state->onComplete) guarded([&] { state->onComplete(state->target, this); });
    // Destroys the completed states, with everything their functions captured, before the lock is
    // taken again.
    finished.clear();
    std::lock_guard<std::mutex> hold(mLock);
    for (size_t i = 0; i < mRunning.size();)
    {
        AnimState& s = *mRunning[i];
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.startTime).count();
        // After 50 ms at speed 2 with a duration of 200 ms, p is 0.5. The clamp holds a time
        // before the start at 0 and a late tick at 1.
        const float p = std::clamp(static_cast<float>(elapsedMs) * mSpeed / s.durationMs, 0.f, 1.f);
        // Cleared only when both easing and apply have returned, so an exception from either
        // leaves it set.
        bool failed = true;
        guarded([&] {
            s.apply(s.target, s.easing(p));
            failed = false;
        });
        if (p >= 1.f || failed)
        {
            // A failed animation is erased without entering the finished list, so its completion
            // callback does not run. Erasing shifts the next entry to index i, which is why i
            // advances only in the other branch.
            if (!failed) mFinished.push_back(std::move(mRunning[i]));
            mRunning.erase(mRunning.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
    notePending();
}

// Shows the end positions without ending anything: the animations stay in the list, and the next
// tick applies their real progress again.
void Manager::applyEndStates()
{
    std::lock_guard<std::mutex> hold(mLock);
    for (auto& state : mRunning) state->apply(state->target, 1.f);
}

void Manager::applyEndStatesOf(HB_ViewControl* control)
{
    std::lock_guard<std::mutex> hold(mLock);
    for (auto& state : mRunning)
        if (state->target == control) state->apply(state->target, 1.f);
}

// Applies 1 directly, without the easing function, so the control lands exactly on its end.
void Manager::finishAnimationsOf(HB_ViewControl* control)
{
    std::lock_guard<std::mutex> hold(mLock);
    for (size_t i = 0; i < mRunning.size();)
    {
        if (mRunning[i]->target != control)
        {
            ++i;
            continue;
        }
        mRunning[i]->apply(control, 1.f);
        mFinished.push_back(std::move(mRunning[i]));
        mRunning.erase(mRunning.begin() + static_cast<std::ptrdiff_t>(i));
    }
    notePending();
}

// An animation that has reached its end and only waits for its callback no longer counts.
bool Manager::isAnimating(HB_ViewControl* control)
{
    std::lock_guard<std::mutex> hold(mLock);
    return std::any_of(mRunning.begin(), mRunning.end(), [control](const auto& s) { return s->target == control; });
}

void Manager::forget(HB_ViewControl* control)
{
    std::lock_guard<std::mutex> hold(mLock);
    auto drop = [control](std::vector<std::unique_ptr<AnimState>>& list) {
        std::erase_if(list, [control](const auto& s) { return s->target == control; });
    };
    drop(mRunning);
    drop(mFinished);
    notePending();
}

// Also affects animations under way, because each tick multiplies the whole elapsed time by the
// current speed: going from 1 to 2 at 60 of 200 ms makes p jump from 0.3 to 0.6.
void Manager::setSpeed(int choice)
{
    if (choice >= 0 && choice < static_cast<int>(std::size(kSpeeds))) mSpeed = kSpeeds[choice];
}

// Starts fast and slows towards the end: 0.5 gives 1 - 0.125 = 0.875, while 0 and 1 map to
// themselves.
float easeOutCubic(float x)
{
    const float r = 1.f - x;
    return 1.f - r * r * r;
}

namespace AnimFunc
{

ApplyFunction createTranslateTo(vecT<float> from, vecT<float> to)
{
    return [from, to](HB_ViewControl* target, float p) {
        const vecT<float> point = translationPoint(from, to, p);
        target->moveTo(&point, false);
    };
}

// Reads the parent's position at every step, so the path follows a parent that moves meanwhile. A
// point of 10, 5 under a parent at 100, 50 becomes 110, 55.
ApplyFunction createTranslateToRelative(vecT<float> from, vecT<float> to)
{
    return [from, to](HB_ViewControl* target, float p) {
        HB_ViewControl* parent = parentOf(target);
        if (!parent) return;
        vecT<float> point = translationPoint(from, to, p);
        point.x += parent->getBounds().x;
        point.y += parent->getBounds().y;
        target->moveTo(&point, false);
    };
}

ApplyFunction createSizeHorizontal(float from, float to)
{
    return createSize(from, to, &HB_Rect::w);
}

ApplyFunction createSizeVertical(float from, float to)
{
    return createSize(from, to, &HB_Rect::h);
}

} // namespace AnimFunc

} // namespace HB::Animation
