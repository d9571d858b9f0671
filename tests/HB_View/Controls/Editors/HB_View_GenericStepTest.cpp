/*
 * Exercises the step graph control through its ports, the mouse, the menu, the keys and stored
 * pictures. Most tests fill in a Binding, build a StepRig from it, act on the control, then
 * compare its steps with what the bridge received; the Binding has to be complete before the rig
 * is built. Engine values arrive either directly through setParameterValue or, for the meter,
 * through the bridge and a timer tick. The draw modes and the random generator are shared by all
 * controls, so tests that change a mode reset the shared state at their end.
 */
#include "Controls/Editors/HB_View_GenericStep.h"

#include "Curves/UnoSpline_Text.h"
#include "StepGraphTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using steptest::Binding;
using steptest::StepRig;
using Step = HB_View_GenericStep;

namespace
{

// Copies the bytes because reading an integer through a float pointer is undefined in C++.
float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The range is not checked, so from + count must stay within the control's 128 steps.
std::vector<float> stepsOf(const Step& s, int from, int count)
{
    return std::vector<float>(s.getSteps() + from, s.getSteps() + from + count);
}

// A failed size check returns from this helper only, which keeps the loop inside both vectors; the
// calling test goes on.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-5f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

} // namespace

// --- the control ---

TEST(StepGraph, FreshControlsTakeTheSharedGeneratorInStepOrder)
{
    // Must come before the rig: the control takes its steps from the shared generator when it is
    // made, and earlier controls would have moved the generator on.
    Step::resetSharedState();
    ViewTestRig rig("CONTROL type='GenericStep' name='Steps' parent='root' bounds='0 0 132 68'\n", 140, 80);
    auto* step = rig.controlAs<Step>("Steps");
    ASSERT_NE(step, nullptr);
    // A += 0x3336A4C3; B = A + (B xor 0x8C52F); the low 23 bits of B are the mantissa of 1 + r
    EXPECT_FLOAT_EQ(step->getStep(0), 2.f * (fromBits(0x3FBF69F2u) - 1.f) - 1.f);
    EXPECT_FLOAT_EQ(step->getStep(1), 2.f * (fromBits(0x3FA4F663u) - 1.f) - 1.f);
    EXPECT_EQ(step->getNumSteps(), 16);
}

TEST(StepGraph, EngineValuesAreClampedAndBlocksBoundByTheStore)
{
    StepRig r;
    r.setSteps({1.5f, -3.f, 0.25f});
    expectNear(stepsOf(*r.step, 0, 3), {1.f, -1.f, 0.25f});

    // a declared size past the 512-byte store copies no more than the store holds
    Binding big;
    // 4096 bytes are 1024 floats, and the block below is that long so that the source covers its
    // declared size. The store holds 128.
    big.stepBytes = 4096;
    StepRig large(big);
    std::vector<float> block(1024, 0.5f);
    large.step->setParameterValue(Step::kPortSteps, block.data());
    EXPECT_FLOAT_EQ(large.step->getStep(127), 0.5f);
}

TEST(StepGraph, StepCountTableOnlyForAMaximumOf17)
{
    struct Case
    {
        float maximum, value;
        bool table;
        int32_t steps;
    };
    // With a maximum of 17 the value is an index into a table: 11 means 16 steps, 17 means 128,
    // and 40 is held at 17. With another maximum the value is the count itself, 1 at the least.
    for (const Case& c : {Case{17, 11, true, 16}, Case{17, 17, true, 128}, Case{17, 40, true, 128}, Case{16, 11, false, 11},
                          Case{32, 11, false, 11}, Case{128, 0, false, 1}})
    {
        Binding b;
        b.stepCountMaximum = c.maximum;
        b.stepCount = c.value;
        StepRig r(b);
        EXPECT_EQ(r.step->isNumStepsFromTable(), c.table) << c.maximum;
        EXPECT_EQ(r.step->getNumSteps(), c.steps) << c.maximum << " " << c.value;
    }
}

TEST(StepGraph, MeterAboveItsMaximumMarksTheStepAtTheMinimum)
{
    StepRig r;
    // The meter is read from the bridge on a tick. The fraction is dropped, so 5.7 marks step 5.
    r.bridge.values[static_cast<size_t>(r.meterIndex)] = 5.7f;
    r.rig->tick();
    EXPECT_EQ(r.step->getCurrentStep(), 5);
    r.bridge.values[static_cast<size_t>(r.meterIndex)] = 300.f;
    r.rig->tick();
    EXPECT_EQ(r.step->getCurrentStep(), 0);
}

TEST(StepGraph, HoverShowsTheStepValueFromOne)
{
    StepRig r;
    r.setSteps({-1.f, 0.5f, 0.f});
    r.rig->hover(r.at(0, 0.f));
    // Fetched once and read again after the second hover, because the control updates the same
    // record.
    const HB_InfoDisplayRecord* record = r.rig->viewMan().getInfoDisplayRecord(0);
    EXPECT_STREQ(record->getTitle(), "Step Value");
    // Steps are counted from 1 in the text and values are shown in percent, so step 0 at -1 reads
    // "#1=-100.00".
    EXPECT_STREQ(record->getValueText(), "#1=-100.00");
    EXPECT_STREQ(record->getOwner(), "Mapper 1"); // the module's long name
    EXPECT_EQ(record->getState(), 1);
    r.rig->hover(r.at(1, 0.f));
    EXPECT_STREQ(record->getValueText(), "#2=50.00");
    EXPECT_EQ(r.step->getHoverStep(), 1);
    r.rig->hover(vecT<float>{185.f, 125.f});
    EXPECT_EQ(r.step->getHoverStep(), -1);
}

TEST(StepGraph, BadPortValuesStayInsideTheModel)
{
    StepRig r;
    const float zero = 0.f, many = 1000.f;
    r.step->setParameterValue(Step::kPortGridLines, &zero);
    EXPECT_EQ(r.step->getGridLines(), 1);
    r.step->setParameterValue(Step::kPortNumSteps, &zero);
    EXPECT_EQ(r.step->getNumSteps(), 1);
    r.step->setParameterValue(Step::kPortNumSteps, &many);
    EXPECT_EQ(r.step->getNumSteps(), 128);
    // A null block must leave the control usable for the paint that follows.
    r.step->setParameterValue(Step::kPortSteps, nullptr);
    r.rig->paintAll(); // one step, one grid line: nothing divides by zero
}

// --- mouse ---

TEST(StepGraphMouse, FreehandInterpolatesAcrossSkippedSteps)
{
    StepRig r({}, 110, -0.5f); // off the value dots, so the press draws
    r.rig->press(r.at(2, 0.f));
    r.rig->moveTo(r.at(6, 1.f));
    r.rig->release(r.at(6, 1.f));
    // Only steps 2 and 6 were under the pointer. The three between lie on the line from 0 to 1, a
    // quarter apart.
    expectNear(stepsOf(*r.step, 2, 5), {0.f, 0.25f, 0.5f, 0.75f, 1.f});
    // The bridge must hold the interpolated steps too, not just the control.
    EXPECT_FLOAT_EQ(r.bridge.block[4], 0.5f);
    // one undo step per gesture, and it comes from the press alone
    Binding only;
    // Leaves out the optional ports so that the undo count below covers just the steps and the
    // step count.
    only.withMeter = false;
    only.withGridPorts = false;
    StepRig single(only, 110, -0.5f);
    const auto before = single.rig->undoSteps().size();
    single.rig->dragFromTo(single.at(0, 0.f), single.at(5, 0.5f));
    EXPECT_EQ(single.rig->undoSteps().size(), before + 2); // the steps and the step count, once each
}

TEST(StepGraphMouse, GridSnap)
{
    struct Case
    {
        float snap, value, stored;
    };
    // A snap of 2 moves 0.3 to the grid line at 0.25. A snap of 1 acts only close to a line: 0.42
    // is 0.08 from 0.5 and goes there, while 0.38 is 0.12 away and stays. A snap of 0 leaves the
    // value alone.
    for (const Case& c : {Case{2, 0.3f, 0.25f}, Case{1, 0.42f, 0.5f}, Case{1, 0.38f, 0.38f}, Case{0, 0.3f, 0.3f}})
    {
        Binding b;
        b.gridSnap = c.snap;
        StepRig r(b);
        r.rig->clickAt(r.at(3, c.value));
        EXPECT_NEAR(r.step->getStep(3), c.stored, 1e-4f) << c.snap << " " << c.value;
    }
}

TEST(StepGraphMouse, LineToolsDrawFromThePress)
{
    struct Case
    {
        int32_t mode;
        std::vector<float> values;
    };
    // From -1 to 1 over five steps. The level tool gives all of them the pointer's current value;
    // the half sine is -cos of 0 to 180 degrees, so step 1 is -0.7071.
    for (const Case& c : {Case{Step::kDrawLine, {-1.f, -0.5f, 0.f, 0.5f, 1.f}}, Case{Step::kDrawLevel, {1.f, 1.f, 1.f, 1.f, 1.f}},
                          Case{Step::kDrawHalfsine, {-1.f, -0.7071f, 0.f, 0.7071f, 1.f}}})
    {
        StepRig r;
        Step::drawMode = c.mode;
        r.rig->press(r.at(0, -1.f));
        r.rig->moveTo(r.at(4, 1.f));
        expectNear(stepsOf(*r.step, 0, 5), c.values, 1e-3f);
        // Going back to step 2 must give steps 3 and 4 their values from before the press, so a
        // line tool redraws from that state on each move.
        r.rig->moveTo(r.at(2, 1.f));
        r.rig->release(r.at(2, 1.f));
        EXPECT_FLOAT_EQ(r.step->getStep(3), 0.f) << c.mode;
        EXPECT_FLOAT_EQ(r.step->getStep(4), 0.f) << c.mode;
    }
    // The draw mode is static and would otherwise carry over into later tests.
    Step::resetSharedState();
}

TEST(StepGraphMouse, DotDragMovesRelativeToTheHeight)
{
    // A modifier value of 1 makes the drag a hundred times finer: the same 50 px give 0.005 and
    // not 0.5.
    for (const auto& [modifiers, expected] : {std::pair{0u, 0.5f}, std::pair{1u, 0.005f}})
    {
        StepRig r({}, 160);
        ASSERT_EQ(r.step->getStepMode(), 2);
        // The press is on the value dot of step 3, which is at 0, so it takes hold of the dot and
        // draws nothing.
        r.rig->press(r.at(3, 0.f), modifiers);
        r.rig->moveTo(r.at(3, 0.f) + vecT<float>{0.f, -50.f});
        r.rig->release(r.at(3, 0.f) + vecT<float>{0.f, -50.f});
        EXPECT_NEAR(r.step->getStep(3), expected, 1e-5f) << modifiers;
        EXPECT_FLOAT_EQ(r.step->getStep(2), 0.f);
    }
}

TEST(StepGraphMouse, ModifierDrawTransforms)
{
    {
        StepRig r;
        Step::modifierDrawMode = Step::kModScale;
        r.setSteps({0.2f, -0.4f, 0.6f});
        r.rig->press(r.at(1, 0.f), Step::kModifierCommand);
        EXPECT_FLOAT_EQ(r.step->getStep(0), 0.2f); // the press changes nothing
        // Moving from 0 to 0.5 scales by 1.5, so 0.2, -0.4 and 0.6 become 0.3, -0.6 and 0.9.
        r.rig->moveTo(r.at(1, 0.5f));
        r.rig->release(r.at(1, 0.5f));
        expectNear(stepsOf(*r.step, 0, 3), {0.3f, -0.6f, 0.9f});
    }
    {
        Binding b;
        // Eight steps, so that values pushed off the end can be seen coming back at the front.
        b.stepCount = 8;
        StepRig r(b);
        Step::modifierDrawMode = Step::kModShift;
        r.setSteps({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f});
        r.rig->press(r.at(2, 0.f), Step::kModifierCommand);
        // Two steps to the right: the last two values, 0.7 and 0.8, wrap round to steps 0 and 1.
        r.rig->release(r.at(4, 0.f));
        expectNear(stepsOf(*r.step, 0, 8), {0.7f, 0.8f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
        r.rig->press(r.at(0, 0.f), Step::kModifierCommand);
        // Staying on one step while moving up shifts the values instead. They wrap within -1 to 1,
        // a span of 2, so 1.2 becomes -0.8.
        r.rig->release(r.at(0, 0.4f));
        EXPECT_NEAR(r.step->getStep(1), -0.8f, 1e-5f); // 0.8 + 0.4 wraps
        EXPECT_NEAR(r.step->getStep(2), 0.5f, 1e-5f);
    }
    Step::resetSharedState();
}

TEST(StepGraphMouse, OptionPressIgnoresAndShiftSelects)
{
    StepRig r;
    const int sends = r.bridge.blockSends;
    r.rig->dragFromTo(r.at(1, 0.5f), r.at(3, 0.5f), Step::kModifierCoarse);
    // The count of blocks sent shows that the gesture reached the engine with nothing at all.
    EXPECT_EQ(r.bridge.blockSends, sends);
    r.rig->dragFromTo(r.at(5, 0.5f), r.at(8, 0.5f), Step::kModifierFine);
    EXPECT_TRUE(r.step->isSelectionMode());
    // Both ends of the drag belong to the selection, and the values under it stay as they were.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.step->isSelected(i), i >= 5 && i <= 8) << i;
    EXPECT_FLOAT_EQ(r.step->getStep(5), 0.f);
}

TEST(StepGraphMouse, WheelAddsAHundredthUnderThePointer)
{
    StepRig r;
    r.rig->wheel("Steps", 1); // the middle of 16 steps: step 8
    EXPECT_NEAR(r.step->getStep(8), 0.01f, 1e-6f);
    // The fine modifier adds a hundredth of the normal step, 0.0001, to the 0.01 already there.
    r.rig->wheel("Steps", 1, Step::kModifierFine);
    EXPECT_NEAR(r.step->getStep(8), 0.0101f, 1e-6f);
    EXPECT_NEAR(r.bridge.block[8], 0.0101f, 1e-6f);
}

// --- menu ---

TEST(StepGraphMenu, ShapesFillAndRepeat)
{
    Binding b;
    b.stepCount = 3;
    StepRig r(b);
    r.step->applyShape(Step::shapeTable()[0]);
    // The shape is worked out for the three steps in use, -1, 0, 1, and repeated through all 128,
    // so raising the step count later shows the pattern going on.
    for (int i = 0; i < 128; ++i) EXPECT_NEAR(r.step->getStep(i), static_cast<float>(i % 3) - 1.f, 1e-6f) << i;
    // The temporary array lives until the end of the statement, which covers the call.
    r.step->setParameterValue(Step::kPortNumSteps, std::array<float, 1>{4.f}.data());
    r.rig->rightClick("Steps");
    ASSERT_TRUE(r.rig->chooseMenu("Sine", "Shapes"));
    // Four steps sample the sine at quarter turns.
    expectNear(stepsOf(*r.step, 0, 4), {0.f, 1.f, 0.f, -1.f});
    EXPECT_FLOAT_EQ(r.bridge.block[1], 1.f);
}

TEST(StepGraphMenu, SelectionShiftsRotate)
{
    Binding b;
    b.stepCount = 4;
    StepRig r(b);
    r.step->setSelectedForTest(0, true);
    r.step->setSelectionModeForTest(true);
    r.step->shiftSelection(true);
    // The extra parentheses keep the macro from taking the commas inside the braces as separate
    // arguments.
    EXPECT_EQ((std::vector<bool>{r.step->isSelected(0), r.step->isSelected(1), r.step->isSelected(2), r.step->isSelected(3)}),
              (std::vector<bool>{false, true, false, false}));
    r.step->shiftSelection(false);
    EXPECT_TRUE(r.step->isSelected(0));
}

TEST(StepGraphMenu, ValueOperations)
{
    StepRig r;
    r.setSteps({0.1f, -1.f, 1.f});
    // 0.1 goes to the nearest level, 0, while the two ends of the range are levels themselves and
    // stay.
    r.step->quantiseSteps(4.f);
    expectNear(stepsOf(*r.step, 0, 3), {0.f, -1.f, 1.f});

    // Equal steps have no span to stretch, so normalising must leave them at 0.3. It still counts
    // as an edit, with one undo step and one block sent.
    std::vector<float> flat(128, 0.3f);
    r.step->setStepsForTest(flat.data(), 128);
    const auto undo = r.rig->undoSteps().size();
    const int sends = r.bridge.blockSends;
    r.step->normalizeSteps();
    EXPECT_FLOAT_EQ(r.step->getStep(0), 0.3f);
    EXPECT_EQ(r.rig->undoSteps().size(), undo + 1);
    EXPECT_EQ(r.bridge.blockSends, sends + 1);

    // A single step gives no line to straighten, so here neither an undo step nor a block may be
    // added to the counts above.
    const float one = 1.f;
    r.step->setParameterValue(Step::kPortNumSteps, &one);
    r.step->straightenSteps();
    EXPECT_EQ(r.rig->undoSteps().size(), undo + 1);
    EXPECT_EQ(r.bridge.blockSends, sends + 1);
}

TEST(StepGraphMenu, SubdivisionsWithoutAGridPortListTwoToTwelve)
{
    Binding b;
    b.withGridPorts = false;
    StepRig r(b);
    r.rig->rightClick("Steps");
    const std::vector<std::string> items = r.rig->menuItems("Subdivisions");
    std::vector<std::string> expected;
    for (int n = 2; n <= 12; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(items, expected);
}

TEST(StepGraphMenu, SpectralizeUsesAllSteps)
{
    Binding b;
    // A maximum of 17 makes the step count a table index, so the engine is sent 17 for 128 steps
    // and not the 128 itself.
    b.stepCountMaximum = 17;
    b.stepCount = 3;
    StepRig r(b);
    r.setSteps({0.5f, -0.25f, 0.125f});
    // A fixed seed for the C library's generator makes each run of the test the same.
    std::srand(7);
    r.step->spectralize();
    EXPECT_EQ(r.step->getNumSteps(), 128);
    EXPECT_FLOAT_EQ(r.rig->lastSent("Num"), 17.f);
    float peak = 0.f;
    // The largest step in either direction must fill the range exactly, whatever the random part
    // gave.
    for (int i = 0; i < 128; ++i) peak = std::max(peak, std::fabs(r.step->getStep(i)));
    EXPECT_NEAR(peak, 1.f, 1e-5f);
}

// --- keys and clipboard ---

namespace
{

// Replaces the clipboard's contents with a single item of the given type. Clearing first matters
// because tests call this more than once on the same rig.
void putText(StepRig& r, const std::string& text, HB_Clipboard::Type type = HB_Clipboard::kText)
{
    HB_Clipboard::Clipboard& clipboard = r.rig->viewMan().getClipboard();
    clipboard.clear();
    HB_Clipboard::Item item;
    item.addValue(text, type);
    clipboard.addItem(std::move(item));
}

} // namespace

TEST(StepGraphClipboard, CopyWritesPercentLines)
{
    Binding b;
    b.stepCount = 3;
    StepRig r(b);
    r.setSteps({0.5f, -1.f, 0.f});
    r.step->handleKeyDown('c', Step::kModifierCommand);
    // Only the three steps in use are written, one per line in percent with a comma after each,
    // the last included.
    EXPECT_EQ(r.rig->viewMan().getClipboard().getText(HB_Clipboard::kText).value_or(""),
              "50.00000,\n-100.00000,\n0.00000,\n");
}

TEST(StepGraphClipboard, PastedListsSetTheStepCount)
{
    struct Case
    {
        float maximum;
        std::string text;
        int32_t steps;
        float sentCount;
    };
    std::string thirteen;
    for (int i = 1; i <= 13; ++i) thirteen += std::to_string(i) + ",\n";
    // With the table, 13 values do not match an entry, so the next larger count, 16, is used and
    // its index 11 is sent; five values match index 3 exactly. Without the table the count is sent
    // as it is. Commas, line ends or both may separate the numbers.
    for (const Case& c : {Case{128, "50.00000,\n-100.00000,\n0.00000,\n", 3, 3}, Case{17, thirteen, 16, 11},
                          Case{17, "10\n20\n30\n40\n50\n", 5, 3}, Case{128, "1,2,3", 3, 3}})
    {
        Binding b;
        b.stepCountMaximum = c.maximum;
        // Starts from a count that differs from the expected one, so a paste that left it alone
        // would fail.
        b.stepCount = c.maximum == 17 ? 2 : 16;
        StepRig r(b);
        putText(r, c.text);
        r.step->handleKeyDown('v', Step::kModifierCommand);
        EXPECT_EQ(r.step->getNumSteps(), c.steps) << c.text;
        EXPECT_FLOAT_EQ(r.rig->lastSent("Num"), c.sentCount) << c.text;
        if (c.steps == 16)
        {
            // The list had 13 values for 16 steps; the steps left over take the last one, 13
            // percent.
            EXPECT_FLOAT_EQ(r.step->getStep(15), 0.13f);
        }
    }
    Binding b;
    StepRig r(b);
    putText(r, "50.00000,\n-100.00000,\n0.00000,\n");
    r.step->handleKeyDown('v', Step::kModifierCommand);
    expectNear(stepsOf(*r.step, 0, 3), {0.5f, -1.f, 0.f});
}

TEST(StepGraphClipboard, SingleValuesGoToTheHoveredStep)
{
    StepRig r;
    // The hover picks the target: one pasted number goes to the step under the pointer, here 25
    // percent to step 4.
    r.rig->hover(r.at(4, 0.f));
    putText(r, "25");
    r.step->handleKeyDown('v', Step::kModifierCommand);
    EXPECT_FLOAT_EQ(r.step->getStep(4), 0.25f);

    LogCapture log;
    // A text of one character ends up as a value list without values, which is logged.
    putText(r, "5");
    r.step->handleKeyDown('v', Step::kModifierCommand);
    EXPECT_EQ(r.step->getPasteKind(), Step::kPasteValueList);
    EXPECT_TRUE(r.step->getPasteValues().empty());
    EXPECT_TRUE(log.contains("empty ClipBoardContent"));

    // Emptied so that the next message can only come from the paste that follows.
    log.clear();
    putText(r, "hello");
    r.step->handleKeyDown('v', Step::kModifierCommand);
    EXPECT_TRUE(log.contains("pasting unknown Clipboard to Steps")) << log.text();
}

TEST(StepGraphClipboard, CurveSpreadsOverTheSelection)
{
    StepRig r;
    // A straight line from 0 to 1, so a sample's value gives away the position it was taken from.
    // Curve values of 0 to 1 become steps of -1 to 1.
    UnoSpline::Array curve;
    curve.numPoints = 2;
    curve.points[0].XY = {0.f, 0.f};
    curve.points[1].XY = {1.f, 1.f};
    std::string text;
    curve.toText(text, false, 1);
    putText(r, text, HB_Clipboard::kQVM_Script);
    for (int i : {0, 5, 10, 15}) r.step->setSelectedForTest(i, true);
    r.step->setSelectionModeForTest(true);
    r.step->handleKeyDown('v', Step::kModifierCommand);
    ASSERT_EQ(r.step->getPasteKind(), Step::kPasteCurve);
    // The four selected steps share the whole curve. The third, step 10, takes the sample at 11 /
    // 15 and becomes about 0.467, where its own position would give 0.333.
    const int samples[] = {0, 5, 11, 15};
    const int targets[] = {0, 5, 10, 15};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r.step->getStep(targets[k]), 2.f * static_cast<float>(samples[k]) / 15.f - 1.f, 1e-3f) << k;

    // without a selection the samples are clamped into the range and the store
    r.step->setSelectionModeForTest(false);
    // The same text is pasted again, now one sample per step, so step 15 gets the end of the
    // curve.
    r.step->handleKeyDown('v', Step::kModifierCommand);
    EXPECT_NEAR(r.step->getStep(15), 1.f, 1e-3f);
}

// --- pictures ---

TEST(StepGraphPicture, StylesSelectionAndHover)
{
    struct Case
    {
        const char* file;
        float mode;
        bool select;
    };
    // The step mode chooses the style: 0 stairs, 1 polyline, 2 bars.
    for (const Case& c : {Case{"stairs", 0, false}, Case{"polyline", 1, false}, Case{"bars", 2, false},
                          Case{"bars-selection", 2, true}})
    {
        Binding b;
        b.stepCount = 8;
        StepRig r(b);
        r.setSteps({-1.f, -0.5f, 0.f, 0.5f, 1.f, 0.25f, -0.25f, 0.75f});
        r.step->setParameterValue(Step::kPortStepMode, &c.mode);
        // Marks step 2 as the current one. The tick has to come before the picture, since the
        // control reads the meter there.
        r.bridge.values[static_cast<size_t>(r.meterIndex)] = 2.f;
        r.rig->tick();
        if (c.select)
        {
            // Adds a selection of every second step and a hover on step 3, so one picture shows
            // both kinds of highlight.
            r.step->selectEvery(2);
            r.rig->hover(r.at(3, 0.5f));
        }
        r.rig->expectImage(std::string("tests/data/HB_View/Controls/step-graph-") + c.file + ".png");
    }
}
