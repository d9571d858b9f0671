/*
 * Drives the rotary switch through mouse, wheel, menu, properties and host values, and checks the
 * whole step it ends on. The tests build a fresh Rig, let it make the switch and, where a
 * parameter matters, add one to the rig's bridge and connect it by the info the rig gives for its
 * id. Input then goes straight to the control, and results are read from the switch, from the
 * bridge's values and sent list, or from the native menu. An unconnected switch has its own range
 * of 0 to 100, which the drag tests use as a plain scale.
 */
#include "Controls/Basic/HB_View_KnobInt.h"

#include "BasicControlsTestRig.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

using basiccontrolstest::intRange;
using basiccontrolstest::Rig;

namespace
{

// An integer parameter whose allowed values are the listed indexes.
HB_parameter mappedRange(const char* name, float maximum, std::initializer_list<int> allowed)
{
    // The range runs from 0 to maximum, but only values whose bit is set count as allowed. The
    // mask is cleared first so that nothing intRange left there admits further values.
    HB_parameter p = intRange(name, 0.f, maximum);
    p.extraFlags |= kParamExtraMappedValues;
    for (uint32_t& word : p.allowedMask) word = 0;
    // Value i sits in bit i % 32 of word i / 32, so {0, 3, 7} sets bits 0, 3 and 7 of word 0, and
    // a value of 35 would set bit 3 of word 1.
    for (int i : allowed) p.allowedMask[i / 32] |= 1u << (i % 32);
    return p;
}

// Turns the wheel by dy at a fixed point, the middle of a 28 by 28 switch. The event goes directly
// to the control, so no hit test of the view manager takes part.
void wheel(HB_View_KnobInt* control, int dy, uint32_t modifiers = 0)
{
    const vecT<float> over{14.f, 14.f};
    control->mouseWheel(0, dy, modifiers, &over, 0);
}

TEST(HB_View_KnobInt, AnUnconnectedSwitchRunsFromZeroToAHundred)
{
    Rig rig;
    auto* sw = rig.make<HB_View_KnobInt>({0.f, 0.f, 28.f, 28.f});
    EXPECT_TRUE(std::regex_match(sw->getName(), std::regex("Rotary Switch [0-9]+")));
    const vecT<float> p{14.f, 14.f};
    // A double click puts the unconnected switch on 50, the middle of its range, which gives the
    // following steps a known start.
    sw->doubleClick(&p, 0);
    EXPECT_EQ(sw->getCurrentStep(), 50);
    wheel(sw, 1);
    EXPECT_EQ(sw->getCurrentStep(), 51);
    wheel(sw, 0);
    EXPECT_EQ(sw->getCurrentStep(), 50) << "a delta of 0 steps down";
    // The pointer moves from y 14 to y -26, which is 40 px upwards and so one step from 50 to 51.
    // The drag may leave the control's bounds.
    Rig::drag(sw, p, {{14.f, -26.f}});
    EXPECT_EQ(sw->getCurrentStep(), 51) << "40 px per step";
}

TEST(HB_View_KnobInt, WrongParameterKindsAreRefused)
{
    Rig rig;
    // The same float parameter is tried on both ports: the value port needs whole steps and
    // refuses it, while the modulation target takes it.
    const int32_t id = rig.bridge.add(basiccontrolstest::floatRange("F", 0.f, 7.f), 1, 3.f);
    auto* sw = rig.make<HB_View_KnobInt>();
    EXPECT_FALSE(sw->connectParameterPort(HB_View_KnobInt::kPortValue, rig.info(id)));
    EXPECT_EQ(sw->getMaximumStep(), 100) << "the range stays";
    EXPECT_TRUE(sw->connectParameterPort(HB_View_KnobInt::kPortModTarget, rig.info(id)));
}

TEST(HB_View_KnobInt, DragStepsFollowStepSize)
{
    const struct
    {
        const char* what;
        const char* constSteps;
        float pixels; // upwards
        int expected;
    } cases[] = {
        {"constant: 40 px up is one step", "1", 40.f, 51},
        {"constant: 40 px down is one step", "1", -40.f, 49},
        {"constant: under half a step is none", "1", 19.f, 50},
        {"whole range over 40 px", "0", 20.f, 100},
        {"whole range over 40 px, down", "0", -4.f, 40},
    };
    // With constSteps at 1, stepSize is the number of pixels per step, so 19 px is 0.475 of a step
    // and rounds to none. With constSteps at 0 the same 40 px span the whole range: 20 px up adds
    // 50 to reach 100, and 4 px down takes 10 off to reach 40.
    for (const auto& c : cases)
    {
        Rig rig;
        auto* sw = rig.make<HB_View_KnobInt>();
        sw->setProperty("constSteps", 0, c.constSteps);
        sw->setProperty("stepSize", 0, "40");
        const vecT<float> p{14.f, 100.f};
        // Sets every case to step 50, so the expected numbers are 50 plus or minus the dragged
        // steps.
        sw->doubleClick(&p, 0);
        Rig::drag(sw, p, {{14.f, 100.f - c.pixels}});
        EXPECT_EQ(sw->getCurrentStep(), c.expected) << c.what;
    }
}

TEST(HB_View_KnobInt, ValueMenusOnlyForUpToFortyValues)
{
    const struct
    {
        float maximum;
        bool entries;
    } cases[] = {{40.f, false}, {39.f, true}};
    // The limit counts values, not the maximum: 0 to 40 holds 41 values and gets no list, 0 to 39
    // holds 40 and gets one. The entry looked up is "3", which lies in both ranges.
    for (const auto& c : cases)
    {
        Rig rig;
        const int32_t id = rig.bridge.add(intRange("N", 0.f, c.maximum), 1, 3.f);
        auto* sw = rig.make<HB_View_KnobInt>();
        sw->connectParameterPort(HB_View_KnobInt::kPortValue, rig.info(id));
        const vecT<float> p{14.f, 14.f};
        EXPECT_FALSE(sw->mouseDown(&p, HB_ViewControl::kModifierContext));
        EXPECT_EQ(nativemenurig::findEntry(*rig.viewMan, "3") != 0, c.entries) << "maximum " << c.maximum;
    }
}

TEST(HB_View_KnobInt, HiddenTextsAreSkippedAndChoicesSend)
{
    Rig rig;
    const int32_t id = rig.bridge.addNamedList("Wave", {"Sine", "#hidden", "Saw", "Square"}, 0.f);
    auto* sw = rig.make<HB_View_KnobInt>();
    sw->connectParameterPort(HB_View_KnobInt::kPortValue, rig.info(id));
    const vecT<float> p{14.f, 14.f};
    sw->mouseDown(&p, HB_ViewControl::kModifierContext);
    std::vector<std::string> items = nativemenurig::itemsOf(*rig.viewMan, nullptr);
    // Keeps only the value entries, as other entries may follow them. A list shorter than three
    // would be padded with empty strings and fail the comparison.
    items.resize(3);
    EXPECT_EQ(items, (std::vector<std::string>{"Sine", "Saw", "Square"}));
    // Empties the record so that it holds only what the choice itself sends.
    rig.bridge.sent.clear();
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "Sine"));
    EXPECT_TRUE(rig.bridge.sent.empty()) << "the current value sends nothing";
    sw->mouseDown(&p, HB_ViewControl::kModifierContext);
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "Square"));
    // "Square" is the third row but the fourth name. The value has to be its index in the
    // parameter's list, 3, so the skipped "#hidden" must not shift the rows that follow it.
    EXPECT_EQ(rig.value(id), 3.f);
}

TEST(HB_View_KnobInt, MappedValuesWalkOnlyTheAllowedOnes)
{
    Rig rig;
    const int32_t id = rig.bridge.add(mappedRange("M", 7.f, {0, 3, 7}), 1, 0.f);
    auto* sw = rig.make<HB_View_KnobInt>();
    sw->connectParameterPort(HB_View_KnobInt::kPortValue, rig.info(id));
    std::vector<int> steps;
    // Each notch moves to the neighbouring allowed value: 0 to 3, 3 to 7, then 7 stays because it
    // is the last, and back down through 3 to 0.
    for (int dy : {1, 1, 1, -1, -1}) wheel(sw, dy), steps.push_back(sw->getCurrentStep());
    EXPECT_EQ(steps, (std::vector<int>{3, 7, 7, 3, 0}));
    steps.clear();
    for (int i = 0; i < 2; ++i) wheel(sw, 1, HB_ViewControl::kModifierFine), steps.push_back(sw->getCurrentStep());
    EXPECT_EQ(steps, (std::vector<int>{1, 2})) << "Shift walks every whole value";
    // Between allowed values the index is interpolated: 5 lies halfway from 3 (index 1) to 7
    // (index 2), so 1 + (5 - 3) / (7 - 3) = 1.5. The way back gives 5 again, and indexes outside 0
    // to 2 are held at the end values 7 and 0.
    EXPECT_FLOAT_EQ(sw->valueToMappedIndex(5.f), 1.5f);
    EXPECT_FLOAT_EQ(sw->mappedIndexToValue(1.5f), 5.f);
    EXPECT_FLOAT_EQ(sw->mappedIndexToValue(9.f), 7.f);
    EXPECT_FLOAT_EQ(sw->mappedIndexToValue(-1.f), 0.f);

    Rig single;
    // With one allowed value the highest index is 0, so a position computed as index over highest
    // index would divide by zero. It has to be 0 instead.
    const int32_t lone = single.bridge.add(mappedRange("One", 7.f, {4}), 1, 4.f);
    auto* one = single.make<HB_View_KnobInt>();
    one->connectParameterPort(HB_View_KnobInt::kPortValue, single.info(lone));
    EXPECT_EQ(one->getPosition(), 0.f) << "one admitted value: no division by zero";
}

TEST(HB_View_KnobInt, AngleValuesTurnTheStripEitherWay)
{
    const struct
    {
        const char* first;
        const char* last;
        float atStart, atEnd;
    } cases[] = {{"0", "100", 0.f, 1.f}, {"100", "0", 1.f, 0.f}, {"20", "80", 0.2f, 0.8f}};
    // The two properties are percentages of the pointer strip for the first and the last value.
    // With 20 and 80, value 0 shows the frame at 0.2 and value 4 the one at 0.8; swapping 0 and
    // 100 runs the strip backwards.
    for (const auto& c : cases)
    {
        Rig rig;
        const int32_t id = rig.bridge.add(intRange("N", 0.f, 4.f), 1, 0.f);
        auto* sw = rig.make<HB_View_KnobInt>();
        sw->connectParameterPort(HB_View_KnobInt::kPortValue, rig.info(id));
        sw->setProperty("angleValue1", 0, c.first);
        sw->setProperty("angleValueN", 0, c.last);
        basiccontrolstest::FrameRecordingGraphic background(rig.viewMan.get()), pointer(rig.viewMan.get());
        sw->setGraphic(&background, HB_View_KnobInt::kGraphicBackground);
        sw->setGraphic(&pointer, HB_View_KnobInt::kGraphicPointer);
        PixelTestContext context(28, 28);
        sw->draw(&context, sw->getBounds());
        // The second draw must pick up the host's value, so calls[0] belongs to value 0 and
        // calls[1] to value 4. Neither drawing nor following the host may send anything back.
        rig.hostSets(id, 4.f);
        sw->draw(&context, sw->getBounds());
        ASSERT_EQ(pointer.calls.size(), 2u);
        EXPECT_FLOAT_EQ(pointer.calls[0].second, c.atStart) << c.first;
        EXPECT_FLOAT_EQ(pointer.calls[1].second, c.atEnd) << c.first;
        EXPECT_EQ(background.calls.at(1).second, 1.f) << "the background shows its last frame";
        EXPECT_TRUE(rig.bridge.sent.empty());
    }
}

TEST(HB_View_KnobInt, SavingWritesTheFourFixedLines)
{
    Rig rig;
    auto* sw = rig.make<HB_View_KnobInt>();
    char buffer[4096] = {};
    // The stream gets one byte less than the zeroed buffer, so the text stays terminated however
    // much is written. It is complete only after fclose has flushed it.
    FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
    sw->outputControl(file);
    std::fclose(file);
    const std::string text = buffer;
    const std::string name = sw->getName();
    for (const char* line : {"name='constSteps' id='0' value='1'", "name='stepSize' id='0' value='40'",
                             "name='angleValue1' id='0' value='0.00'", "name='angleValueN' id='0' value='100.00'"})
        EXPECT_NE(text.find("\nPROPERTY control='" + name + "' " + line), std::string::npos) << line;

    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    const int n = sw->getPropertyDescriptors(d);
    ASSERT_EQ(n, 6);
    EXPECT_STREQ(d[3].name, "stepSize");
    EXPECT_EQ(d[3].defaultValue, 20.f);
    // The descriptor's value points at the switch's own field, so the array fetched once also
    // shows the change made by setProperty below.
    EXPECT_EQ(*static_cast<int32_t*>(d[3].value), 40) << "a fresh switch differs from the descriptor";
    sw->setProperty("stepSize", 0, "junk");
    EXPECT_EQ(*static_cast<int32_t*>(d[3].value), 0) << "an unreadable number reads as 0";
    const vecT<float> p{14.f, 14.f};
    // A step size of 0 must not break the division of pixels by step size, so the drag only has to
    // end on a valid step.
    Rig::drag(sw, p, {{14.f, 0.f}});
    EXPECT_GE(sw->getCurrentStep(), 0) << "a step size of 0 still drags";
}

TEST(HB_View_KnobInt, ChildLabelsShowTheValueTextAndTheSecondPortIsAModTarget)
{
    Rig rig;
    const int32_t id = rig.bridge.addNamedList("Wave", {"Sine", "Saw", "Square"}, 1.f);
    const int32_t target = rig.bridge.add(basiccontrolstest::floatRange("Depth", 0.f, 1.f), 1, 0.f);
    auto* sw = rig.make<HB_View_KnobInt>();
    sw->connectParameterPort(HB_View_KnobInt::kPortValue, rig.info(id));
    HB_Rect bounds{0.f, 28.f, 28.f, 12.f};
    auto* label = new HB_View_Label(rig.viewMan.get(), &bounds);
    sw->addChildControl(label);
    // The label takes over the current value's text as soon as it is added: value 1 is "Saw".
    EXPECT_STREQ(label->getText(), "Saw");
    // As long as the second port is unconnected there is no target to drop on, and the value
    // parameter is not offered in its place.
    EXPECT_EQ(sw->getModTargetParamInfo(HB_ViewControl::kDropOnTarget, nullptr, -1), nullptr);
    sw->connectParameterPort(HB_View_KnobInt::kPortModTarget, rig.info(target));
    EXPECT_EQ(sw->getModTargetParamInfo(HB_ViewControl::kDropOnTarget, nullptr, -1), rig.info(target));
    const float half = 0.5f;
    sw->setParameterValue(HB_View_KnobInt::kPortModTarget, &half);
    EXPECT_EQ(sw->getCurrentStep(), 1) << "the second port leaves the value alone";
}

} // namespace
