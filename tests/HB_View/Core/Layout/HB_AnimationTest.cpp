/*
 * Runs control animations against a clock the tests set themselves, so positions can be checked at
 * exact milliseconds without waiting. An animation joins a control, a function that applies
 * progress, an easing curve and a completion callback; it is added with a start time, and each
 * tick moves the control to where it should be by then. Completion comes on a later tick than the
 * end position. The remaining tests cover what ends an animation early: a jump to its end,
 * forgetting or deleting its control, or a function that throws.
 */
#include "Core/Layout/HB_Animation.h"

#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <stdexcept>

using viewcoretest::TestControl;
namespace Anim = HB::Animation;

namespace
{

struct AnimationRig
{
    Anim::Clock::time_point at(int ms) const { return t0 + std::chrono::milliseconds(ms); }
    // Adds a move from (0, 0) to (100, 40) that starts at t0 and lasts 200 ms at normal speed. The
    // counter is optional and must outlive the ticks, since the callback keeps its address.
    void addTranslate(int* completions = nullptr)
    {
        manager.addAt(Anim::Anim(&control, Anim::AnimFunc::createTranslateTo({0.f, 0.f}, {100.f, 40.f}),
                                 Anim::easeOutCubic,
                                 [completions](HB_ViewControl*, Anim::Manager*) {
                                     if (completions) ++*completions;
                                 }),
                      t0);
    }

    // The order matters on destruction: the animation manager goes first, then the control its
    // animations point to, then the view manager the control was built with.
    HB_ViewMan viewMan;
    TestControl control{&viewMan, {0.f, 0.f, 10.f, 10.f}};
    Anim::Manager manager;
    Anim::Clock::time_point t0 = Anim::Clock::now();
};

// Halfway, at 100 ms, the cubic ease-out gives 1 - 0.5^3 = 0.875, so x is 87.5 and y is 35. At 200
// ms the control is in place and no longer counts as animating, but the callback waits for the
// next tick and then runs just once.
TEST(HB_Animation, TranslateEasesOutAndCompletesOneTickAfterItsEnd)
{
    AnimationRig rig;
    int completions = 0;
    rig.addTranslate(&completions);
    rig.manager.tickAt(rig.at(0));
    EXPECT_FLOAT_EQ(rig.control.getBounds().x, 0.f);
    rig.manager.tickAt(rig.at(100));
    EXPECT_EQ(rig.control.getBounds().x, 88.f); // 87.5 on the way, stepped to whole pixels
    EXPECT_EQ(rig.control.getBounds().y, 35.f);
    EXPECT_TRUE(rig.manager.isAnimating(&rig.control));
    rig.manager.tickAt(rig.at(200));
    EXPECT_FLOAT_EQ(rig.control.getBounds().x, 100.f);
    EXPECT_FALSE(rig.manager.isAnimating(&rig.control));
    EXPECT_EQ(completions, 0);
    rig.manager.tickAt(rig.at(216));
    EXPECT_EQ(completions, 1);
    rig.manager.tickAt(rig.at(232));
    EXPECT_EQ(completions, 1);
}

// The editor's tick skips the manager while nothing runs or waits: an animation added, or jumped
// to its end, must still be applied and completed by the plain tick.
TEST(HB_Animation, ThePlainTickSeesEveryAnimationAddedOrFinished)
{
    for (const bool jumpToEnd : {false, true})
    {
        SCOPED_TRACE(jumpToEnd ? "finished early" : "ran past its end");
        AnimationRig rig;
        // An idle tick first, so that the animation added next has to end the manager's idle
        // state.
        rig.manager.tick(); // nothing to do yet
        int completions = 0;
        // started a second ago unless jumped, so the plain tick's clock is past its end either way
        rig.t0 = jumpToEnd ? Anim::Clock::now() + std::chrono::hours(1) : Anim::Clock::now() - std::chrono::seconds(1);
        rig.addTranslate(&completions);
        // The start lies an hour ahead, so only this jump can bring the control to its end
        // position.
        if (jumpToEnd) rig.manager.finishAnimationsOf(&rig.control);
        rig.manager.tick();
        EXPECT_FLOAT_EQ(rig.control.getBounds().x, 100.f);
        EXPECT_FALSE(rig.manager.isAnimating(&rig.control));
        // The first of these ticks runs the callback; the second shows that it is not repeated.
        rig.manager.tick();
        rig.manager.tick();
        EXPECT_EQ(completions, 1);
    }
}

// Choice 0 runs a thousand times faster, which turns 200 ms into 0.2 ms. Unknown choices, such as
// 3 and -1, fall back to normal speed.
TEST(HB_Animation, SpeedChoices)
{
    struct Case
    {
        int choice;
        float speed;
    };
    for (const Case& c : {Case{0, 1000.f}, Case{1, 2.f}, Case{2, 1.f}, Case{3, 1.f}, Case{-1, 1.f}})
    {
        Anim::Manager manager;
        manager.setSpeed(c.choice);
        EXPECT_FLOAT_EQ(manager.getSpeed(), c.speed) << c.choice;
    }
    AnimationRig rig;
    rig.manager.setSpeed(0);
    rig.addTranslate();
    rig.manager.tickAt(rig.at(1));
    EXPECT_FLOAT_EQ(rig.control.getBounds().x, 100.f); // "None" ends at the first tick 1 ms later
}

TEST(HB_Animation, ForgottenControlsAndBrokenFunctionsNeverReachTheTimer)
{
    AnimationRig rig;
    int completions = 0;
    rig.addTranslate(&completions);
    // Forgetting drops the animation where it stands: the end position is not applied and the
    // callback does not run.
    rig.manager.forget(&rig.control);
    rig.manager.tickAt(rig.at(300));
    rig.manager.tickAt(rig.at(400));
    EXPECT_EQ(completions, 0);
    EXPECT_FLOAT_EQ(rig.control.getBounds().x, 0.f);

    // An animation without a function or without an easing curve is not taken on at all, so no
    // tick has to check for them.
    rig.manager.addAt(Anim::Anim(&rig.control, nullptr, Anim::easeOutCubic, nullptr), rig.t0);
    rig.manager.addAt(Anim::Anim(&rig.control, Anim::AnimFunc::createTranslateTo({0.f, 0.f}, {5.f, 5.f}), nullptr,
                                 nullptr),
                      rig.t0);
    EXPECT_FALSE(rig.manager.isAnimating(&rig.control));

    // Throws only once progress is above zero, which it is at 50 ms. The tick must swallow the
    // exception and drop the animation, or it would throw again on every later tick.
    rig.manager.addAt(Anim::Anim(
                          &rig.control, [](HB_ViewControl*, float p) { if (p > 0.f) throw std::runtime_error("x"); },
                          Anim::easeOutCubic, nullptr),
                      rig.t0);
    EXPECT_NO_THROW(rig.manager.tickAt(rig.at(50)));
    EXPECT_FALSE(rig.manager.isAnimating(&rig.control));
}

TEST(HB_Animation, ADeletedControlTakesItsAnimationsWithIt)
{
    HB_ViewMan viewMan;
    // The view manager's own animation manager is used here, because the control's destruction has
    // to find the animations to remove.
    Anim::Manager& manager = viewMan.getAnimationManager();
    auto* control = new TestControl(&viewMan, {0.f, 0.f, 10.f, 10.f});
    int completions = 0;
    const auto t0 = Anim::Clock::now();
    manager.addAt(Anim::Anim(control, Anim::AnimFunc::createTranslateTo({0.f, 0.f}, {10.f, 10.f}),
                             Anim::easeOutCubic, [&completions](HB_ViewControl*, Anim::Manager*) { ++completions; }),
                  t0);
    delete control;
    manager.tickAt(t0 + std::chrono::milliseconds(300));
    manager.tickAt(t0 + std::chrono::milliseconds(316));
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(manager.isAnimating(control));
}

// Without a parent the size stays as it was, yet the animation still runs its course and
// completes. With a parent, the end size can be applied at once.
TEST(HB_Animation, SizeAnimationsNeedAParent)
{
    AnimationRig rig;
    int completions = 0;
    rig.manager.addAt(Anim::Anim(&rig.control, Anim::AnimFunc::createSizeHorizontal(10.f, 50.f), Anim::easeOutCubic,
                                 [&completions](HB_ViewControl*, Anim::Manager*) { ++completions; }),
                      rig.t0);
    rig.manager.tickAt(rig.at(200));
    rig.manager.tickAt(rig.at(216));
    EXPECT_FLOAT_EQ(rig.control.getBounds().w, 10.f);
    EXPECT_EQ(completions, 1);

    auto* child = new TestControl(&rig.viewMan, {0.f, 0.f, 10.f, 10.f});
    rig.control.add(child);
    rig.manager.addAt(Anim::Anim(child, Anim::AnimFunc::createSizeVertical(10.f, 50.f), Anim::easeOutCubic, nullptr),
                      rig.t0);
    rig.manager.applyEndStatesOf(child);
    EXPECT_FLOAT_EQ(child->getBounds().h, 50.f);
    EXPECT_TRUE(rig.manager.isAnimating(child)); // showing the end does not end the animation
    // The child's animation is still live at this point, so it is taken out before the rig goes.
    rig.manager.forget(child);
}

} // namespace
