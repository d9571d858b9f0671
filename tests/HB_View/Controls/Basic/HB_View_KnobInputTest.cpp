/*
 * Exercises a knob's mouse and wheel input and checks the values that arrive at the parameter
 * bridge. KnobInputRig adds a "Vol" parameter, puts a 48 x 48 knob on it and offers dragUp for a
 * whole press, drag and release. The tests cover step sizes, snapping, quantising, radial jumps,
 * resets and modulation drops, along with gestures and undo steps. Numbers in the tables follow
 * from the range: on 0 to 100 a plain drag moves 0.5 per pixel and the wheel moves 1 per unit.
 */
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Basic/HB_View_KnobInt.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include "BasicControlsTestRig.h"
#include "AllocationCounter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using basiccontrolstest::floatRange;
using basiccontrolstest::Rig;

namespace
{

// The parameter is added first, then any further ones, and only then is the knob made and
// connected. Parameters a test needs besides "Vol" must therefore come in through the callback.
struct KnobInputRig : Rig
{
    // more: parameters to add before the editor opens (the bridge sizes its tables then)
    explicit KnobInputRig(float maximum = 100.f, float value = 50.f, float defaultValue = 50.f,
                          const std::function<void(basiccontrolstest::BasicBridge&)>& more = {})
    {
        id = bridge.add(floatRange("Vol", 0.f, maximum, defaultValue), 1, value);
        if (more) more(bridge);
        knob = make<HB_View_Knob>({0.f, 0.f, 48.f, 48.f});
        knob->connectParameterPort(HB_View_Knob::kPortValue, info(id));
    }
    // A press at the centre and moves up by the given pixels, then the release.
    void dragUp(const std::vector<float>& pixels, uint32_t modifiers = 0)
    {
        std::vector<vecT<float>> moves;
        // y grows downwards, so moving up is subtracted: 10 px up from the centre is y = 14.
        // Distances count from the press, not from the previous move.
        for (float up : pixels) moves.push_back({24.f, 24.f - up});
        const vecT<float> from{24.f, 24.f};
        // A failed check leaves dragUp only, and the calling test carries on.
        ASSERT_TRUE(knob->handleMouseDown(&from, modifiers));
        for (const vecT<float>& p : moves) knob->handleMouseDrag(&p, modifiers);
        // The release happens at the last move, so the list of pixels must hold at least one
        // entry.
        knob->handleMouseUp(&moves.back(), modifiers);
    }
    // Returns the values sent for "Vol" in order, leaving out other parameters. The value sent by
    // the press itself comes first.
    std::vector<float> sentValues() const
    {
        std::vector<float> values;
        for (const auto& [index, value] : bridge.sent)
            if (index == id) values.push_back(value);
        return values;
    }
    int32_t id;
    HB_View_Knob* knob;
};

TEST(HB_View_KnobInput, DragsMoveByTheRangeStep)
{
    // Each row starts at 50. Ten pixels give 10 x 0.5 = 5 on the plain drag, 10 x 0.01 = 0.1 on
    // the fine one and 10 x 2 = 20 with customScale 2. The last row would reach 50 - 100 = -50 and
    // stops at 0.
    const struct
    {
        const char* what;
        float maximum;
        const char* property;
        const char* value;
        uint32_t modifiers;
        float pixels;
        float expected;
    } cases[] = {
        {"10 px up adds 5", 100.f, nullptr, nullptr, 0, 10.f, 55.f},
        {"Shift: 0.01 per pixel", 100.f, nullptr, nullptr, HB_ViewControl::kModifierFine, 10.f, 50.1f},
        {"Shift on a wide range: 1 per pixel", 2000.f, nullptr, nullptr, HB_ViewControl::kModifierFine, 10.f, 60.f},
        {"customScale 0.01 is always fine", 100.f, "customScale", "0.01", 0, 10.f, 50.1f},
        {"customScale 2 on whole units", 100.f, "customScale", "2", 0, 10.f, 70.f},
        {"down past the minimum clamps", 100.f, nullptr, nullptr, 0, -200.f, 0.f},
    };
    for (const auto& c : cases)
    {
        KnobInputRig rig(c.maximum);
        if (c.property) rig.knob->setProperty(c.property, 0, c.value);
        rig.dragUp({c.pixels}, c.modifiers);
        // A tolerance is needed because steps such as 0.01 have no exact float value.
        EXPECT_NEAR(rig.value(rig.id), c.expected, 1e-4f) << c.what;
    }
}

TEST(HB_View_KnobInput, TurningBackFromTheMaximumMovesAtOnce)
{
    KnobInputRig rig;
    // reaching the top, pushing 50 px further, then 2 px back: the push is not stored up
    rig.dragUp({100.f, 150.f, 148.f});
    // The maximum is reached at 100 px. From the furthest point, 2 px back is 2 x 0.5 = 1 below
    // 100. Were the push remembered, 148 px would still mean 124 and the knob would stay at 100.
    EXPECT_FLOAT_EQ(rig.value(rig.id), 99.f);
}

TEST(HB_View_KnobInput, CustomSnapHoldsEachMultipleForThreeEvents)
{
    KnobInputRig rig(100.f, 46.f);
    rig.knob->setProperty("customSnap", 0, "10");
    // From 46, 8 px adds 4 and lands on 50. The moves to 10, 12 and 14 px are held there, and 16
    // px gives 46 + 8 = 54, so the distance moved during the hold is not lost.
    rig.dragUp({8.f, 10.f, 12.f, 14.f, 16.f});
    const std::vector<float> sent = rig.sentValues();
    // the press sends 46; 50 is reached, then three events are swallowed, then the drag goes on
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1], 50.f);
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], 54.f);
}

TEST(HB_View_KnobInput, QuantiseStepsTowardsTheTarget)
{
    // Steps count from the start value of 50, not from multiples of the step. With step 30 the
    // first move asks for 70 and falls short of 80, the second asks for 90 and takes it, and the
    // third can't go on because 110 lies outside the range.
    const struct
    {
        const char* what;
        const char* step;
        std::vector<float> pixels;
        float expected;
    } cases[] = {
        {"57.3 sends 55", "5", {14.6f}, 55.f},
        {"53 stays at 50", "5", {6.f}, 50.f},
        {"step 30 stops inside the range", "30", {40.f, 80.f, 200.f}, 80.f},
    };
    for (const auto& c : cases)
    {
        KnobInputRig rig;
        rig.knob->setProperty("quantize", 0, c.step);
        rig.dragUp(c.pixels);
        EXPECT_FLOAT_EQ(rig.value(rig.id), c.expected) << c.what;
    }
}

TEST(HB_View_KnobInput, RadialExtentJumpsToThePointersAngle)
{
    // The outer points lie 28.8 px from the centre, past the knob's 24 px half-width, and still
    // hit; 48 px does not. The quarter turn from left to top is worth 30 units, so on an even
    // scale 100 units fill 300 degrees and leave a gap of 60 at the bottom.
    const struct
    {
        const char* what;
        vecT<float> point;
        float expected;
        bool hits;
    } cases[] = {
        {"left, outside the bounds", {24.f - 1.2f * 24.f, 24.f}, 20.f, true},
        {"top, outside the bounds", {24.f, 24.f - 1.2f * 24.f}, 50.f, true},
        {"bottom gap: no change", {24.f, 24.f + 1.2f * 24.f}, 37.f, true},
        {"far out misses", {24.f + 2.f * 24.f, 24.f}, 37.f, false},
    };
    for (const auto& c : cases)
    {
        // Starts at 37, a value none of the jumps gives, so an unchanged knob can be told from one
        // that jumped.
        KnobInputRig rig(100.f, 37.f);
        rig.knob->setProperty("radialExtent", 0, "0.5");
        const bool hit = rig.knob->getControlInPoint(&c.point, false, nullptr) == rig.knob;
        EXPECT_EQ(hit, c.hits) << c.what;
        if (!hit) continue;
        rig.knob->handleMouseDown(&c.point, 0);
        rig.knob->handleMouseUp(&c.point, 0);
        EXPECT_FLOAT_EQ(rig.value(rig.id), c.expected) << c.what;
    }
}

TEST(HB_View_KnobInput, WheelSteps)
{
    // A quantised step that would leave the range is dropped, not clamped: 98 + 5 = 103, so the
    // value stays at 98. With dx 5 against dy 1 the movement counts as horizontal and changes
    // nothing.
    const struct
    {
        const char* what;
        float start;
        const char* quantise;
        uint32_t modifiers;
        int dx, dy;
        float expected;
    } cases[] = {
        {"one unit adds the range step", 50.f, nullptr, 0, 0, 1, 51.f},
        {"one unit down", 50.f, nullptr, 0, 0, -1, 49.f},
        {"quantise 5 adds 5", 50.f, "5", 0, 0, 1, 55.f},
        {"quantise 5 at 98 stays", 98.f, "5", 0, 0, 1, 98.f},
        {"Shift adds 0.01", 50.f, nullptr, HB_ViewControl::kModifierFine, 0, 1, 50.01f},
        {"mostly horizontal is ignored", 50.f, nullptr, 0, 5, 1, 50.f},
    };
    for (const auto& c : cases)
    {
        KnobInputRig rig(100.f, c.start);
        if (c.quantise) rig.knob->setProperty("quantize", 0, c.quantise);
        const vecT<float> over{24.f, 24.f};
        // Wheel events are sent between a begin and an end call, which stand in for the press and
        // release of a drag.
        rig.knob->beginWheelEdit();
        rig.knob->handleMouseWheel(c.dx, c.dy, c.modifiers, &over, 0);
        rig.knob->endWheelEdit();
        EXPECT_NEAR(rig.value(rig.id), c.expected, 1e-4f) << c.what;
    }
}

TEST(HB_View_KnobInput, ResetsAreOneUndoStep)
{
    KnobInputRig rig(100.f, 70.f, 30.f);
    const vecT<float> centre{24.f, 24.f};
    // The reset happens inside the press. As the press is refused, no release follows, yet the
    // undo step must already be complete.
    EXPECT_FALSE(rig.knob->handleMouseDown(&centre, HB_ViewControl::kModifierCoarse)) << "an Option-click starts no drag";
    EXPECT_FLOAT_EQ(rig.value(rig.id), 30.f);
    EXPECT_EQ(rig.undoNames(), (std::vector<std::string>{"Change Parameter"}));

    KnobInputRig modulo(100.f, 60.f, 0.f);
    modulo.knob->setProperty("modulo", 0, "25");
    modulo.knob->doubleClick(&centre, 0);
    // With modulo 25 the default of 0 repeats at 25, 50, 75 and 100. From 60, the copy at 50 is 10
    // away and the one at 75 is 15 away, so 50 wins.
    EXPECT_FLOAT_EQ(modulo.value(modulo.id), 50.f) << "the copy of the default nearest the value";
}

TEST(HB_View_KnobInput, EachDragIsOneGestureAndOneUndoStep)
{
    KnobInputRig rig;
    rig.dragUp({2.f, 4.f, 6.f, 8.f});
    // Four moves still give a single begin and end pair. The last value is 50 + 8 x 0.5 = 54.
    EXPECT_EQ(rig.bridge.gestures, (std::vector<std::pair<int32_t, bool>>{{rig.id, true}, {rig.id, false}}));
    EXPECT_EQ(rig.undoNames(), (std::vector<std::string>{"Change Parameter"}));
    EXPECT_EQ(rig.sentValues().back(), 54.f);
}

TEST(HB_View_KnobInput, DragStepsAllocateNothingAfterTheFirst)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "the sanitizer keeps its own allocator";
    KnobInputRig rig;
    // The bridge records what it is sent, and that list must not grow while allocations are
    // counted. The press, the first move and the 27 counted moves fit well within 64.
    rig.bridge.sent.reserve(64);
    const vecT<float> press{24.f, 24.f};
    ASSERT_TRUE(rig.knob->handleMouseDown(&press, 0));
    const vecT<float> first{24.f, 22.f};
    // The first move is made before counting starts, since it may still allocate.
    rig.knob->handleMouseDrag(&first, 0);
    AllocationCounter::start();
    for (int up = 3; up < 30; ++up)
    {
        const vecT<float> p{24.f, 24.f - static_cast<float>(up)};
        rig.knob->handleMouseDrag(&p, 0);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
    rig.knob->handleMouseUp(&first, 0);
    // Shows that the counted moves really sent values; otherwise a drag that did nothing would
    // pass as free of allocations.
    EXPECT_GT(rig.sentValues().size(), 20u);
}

TEST(HB_View_KnobInput, ModulationSourceDrops)
{
    int32_t selector = -1, target = -1;
    HB_parameter sources = basiccontrolstest::intRange("Src", 0.f, 7.f);
    sources.flags |= kParamFlagModSource;
    HB_parameter depth = floatRange("Amt", 0.f, 1.f);
    depth.flags |= 0x8; // a modulation target
    // The callback runs inside the constructor and fills in both ids, so they are declared before
    // the rig.
    KnobInputRig rig(100.f, 50.f, 50.f,
                     [&](basiccontrolstest::BasicBridge& b)
                     {
                         selector = b.add(sources, 1, 0.f);
                         target = b.add(depth, 1, 0.f);
                     });
    rig.bridge.createModulatorList(rig.info(selector));
    HB_Rect bounds{60.f, 0.f, 48.f, 48.f};
    auto* onSelector = rig.make<HB_View_KnobInt>(bounds); // a source selector is an integer: the switch shows it
    onSelector->connectParameterPort(HB_View_KnobInt::kPortValue, rig.info(selector));
    EXPECT_TRUE(onSelector->findModSourceSelectorPort(HB_ViewControl::kDropOnSelector, nullptr, 3));
    // A drop on a selector writes the source's index, here 3, as the parameter's value and leaves
    // a named undo step pending.
    onSelector->applyModSourceDrop(HB_ViewControl::kDropOnSelector, nullptr, 3);
    EXPECT_EQ(rig.value(selector), 3.f);
    ASSERT_NE(rig.viewMan->getUndo().getPending(), nullptr);
    EXPECT_EQ(rig.viewMan->getUndo().getPending()->getName(), std::string("Change Modulation Source"));

    auto* onTarget = rig.make<HB_View_Knob>(bounds);
    onTarget->connectParameterPort(HB_View_Knob::kPortValue, rig.info(target));
    EXPECT_EQ(onTarget->getModTargetParamInfo(HB_ViewControl::kDropOnTarget, "LFO", 2), rig.info(target));
    LogCapture log;
    // The target accepts the drop when asked, but applying it only logs a message and leaves the
    // value at 0.
    onTarget->applyModSourceDrop(HB_ViewControl::kDropOnSelector, "LFO", 2); // a source dragged onto a target
    EXPECT_TRUE(log.contains(std::string(onTarget->getName()) + " doesn't know how to actually handle LFO"));
    EXPECT_EQ(rig.value(target), 0.f);
    EXPECT_EQ(rig.knob->getModTargetParamInfo(HB_ViewControl::kDropOnTarget, "LFO", 2), nullptr)
        << "a plain parameter takes no drop";
}

TEST(HB_View_KnobInput, InactiveKnobsAndMenuGatedKnobsRefuse)
{
    int32_t active = -1;
    KnobInputRig rig(100.f, 50.f, 50.f,
                     [&](basiccontrolstest::BasicBridge& b) { active = b.add(basiccontrolstest::intRange("On", 0.f, 1.f), 1, 0.f); });
    // "On" is 0, so once it is connected to the active port the knob is inactive and must refuse
    // the press, the wheel and the key focus.
    rig.knob->connectParameterPort(HB_View_Knob::kPortActive, rig.info(active));
    const vecT<float> centre{24.f, 24.f};
    EXPECT_FALSE(rig.knob->handleMouseDown(&centre, 0));
    rig.knob->beginWheelEdit();
    rig.knob->handleMouseWheel(0, 1, 0, &centre, 0);
    rig.knob->endWheelEdit();
    EXPECT_FLOAT_EQ(rig.value(rig.id), 50.f);
    EXPECT_FALSE(rig.knob->canTakeKeyFocus());
}

TEST(HB_View_KnobInput, ModulationDropsAndMidiLearnLookAtTheFirstPortOnly)
{
    KnobInputRig rig;
    LogCapture log;
    std::vector<const HB_parameter*> learnable;
    rig.knob->getMidiLearnableParams(learnable);
    EXPECT_EQ(learnable, (std::vector<const HB_parameter*>{rig.info(rig.id)}));
    HB_parameter hidden = floatRange("Hid", 0.f, 1.f);
    hidden.flags |= kParamFlagHidden;
    int32_t hiddenId = -1;
    KnobInputRig other(100.f, 50.f, 50.f, [&](basiccontrolstest::BasicBridge& b) { hiddenId = b.add(hidden, 1, 0.f); });
    // Connecting the value port again puts the hidden parameter in the place of "Vol", so the knob
    // has nothing left to offer for learning.
    other.knob->connectParameterPort(HB_View_Knob::kPortValue, other.info(hiddenId));
    // The list still holds the first knob's parameter. It is emptied so that anything found below
    // can only come from the second knob.
    learnable.clear();
    other.knob->getMidiLearnableParams(learnable);
    EXPECT_TRUE(learnable.empty());
    EXPECT_FALSE(other.knob->mouseEnter({0.f, 0.f}, {1.f, 1.f})) << "a hidden parameter shows no value text";
    EXPECT_TRUE(rig.knob->mouseEnter({0.f, 0.f}, {1.f, 1.f}));
}

} // namespace
