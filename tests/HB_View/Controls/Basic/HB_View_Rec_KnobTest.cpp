/*
 * Tests HB_View_Rec_Knob both as an ordinary knob and as a recorder that writes its value into a
 * row of step parameters. RecordingRig connects the knob's own parameter, the start of the row and
 * a step counter. A press with the command modifier arms recording, drags change the recorded
 * value, and each timer call writes it to the step after the counter if step or value has changed.
 * The remaining tests cover drag steps, resets, unusable ranges and menu names.
 */
#include "Controls/Basic/HB_View_Rec_Knob.h"

#include "BasicControlsTestRig.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

using basiccontrolstest::floatRange;
using basiccontrolstest::Rig;

namespace
{

// A Rec_Knob over "Lvl", recording into the row "S0".."S15" (every fourth id) by the counter "Pos".
struct RecordingRig : Rig
{
    // The order of the add calls fixes the ids: own parameter 0, padding 1 to 99, row 100 to 163,
    // counter 164. Sixteen steps with a stride of 4 take up exactly the 64 ids of the row.
    RecordingRig()
    {
        own = bridge.add(floatRange("Lvl", 0.f, 100.f, 50.f), 1, 50.f);
        for (int i = 0; i < 99; ++i) bridge.add(floatRange("Pad", -1.f, 1.f), 1, 0.f); // ids up to 99
        rowStart = bridge.add(floatRange("S0", -1.f, 1.f), 1, 0.f);
        for (int i = 0; i < 63; ++i) bridge.add(floatRange("S", -1.f, 1.f), 1, 0.f);
        counter = bridge.add(HB_parameter("Pos", "Pos", k_meter, kUnitGeneric, 0.f, 15.f, 0.f), 1, 2.f);
        knob = make<HB_View_Rec_Knob>({0.f, 0.f, 28.f, 28.f});
        knob->connectParameterPort(HB_View_Rec_Knob::kPortValue, info(own));
        knob->connectParameterPort(HB_View_Rec_Knob::kPortRecParam, info(rowStart));
        knob->connectParameterPort(HB_View_Rec_Knob::kPortRecStep, info(counter));
        knob->setProperty("recParamOffset", 0, "4");
    }
    // Only ids from the start of the row up to, but not including, the counter are kept, so writes
    // to the knob's own parameter do not show up here.
    std::vector<std::pair<int32_t, float>> writesToTheRow() const
    {
        std::vector<std::pair<int32_t, float>> writes;
        for (const auto& sent : bridge.sent)
            if (sent.first >= rowStart && sent.first < counter) writes.push_back(sent);
        return writes;
    }
    int32_t own, rowStart, counter;
    HB_View_Rec_Knob* knob;
};

// The counter stands at 2, so step 3 is written: 100 + 3 x 4 = 112. First comes the starting value
// 0, then 0.5 after the drag. With the counter at 15 the next step wraps to 0, which is id 100.
TEST(HB_View_Rec_Knob, RecordingWritesTheStepTheCounterPointsAt)
{
    RecordingRig rig;
    ASSERT_EQ(rig.rowStart, 100);
    const vecT<float> press{14.f, 14.f};
    ASSERT_TRUE(rig.knob->handleMouseDown(&press, HB_ViewControl::kModifierCommand));
    EXPECT_EQ(rig.knob->getRecordState(), HB_View_Rec_Knob::kRecordArmed);
    rig.knob->timer();
    EXPECT_EQ(rig.knob->getRecordIndex(), 3);
    const vecT<float> up{14.f, 13.f};
    rig.knob->handleMouseDrag(&up, 0); // 0.5 x 1 x 1 px
    rig.knob->timer();
    rig.knob->timer(); // same step, same value: nothing more
    // The counter is changed directly in the bridge's table; the next timer call has to pick it
    // up.
    rig.bridge.values[static_cast<size_t>(rig.counter)] = 15.f;
    rig.knob->timer(); // 16 wraps to the counter's minimum
    rig.knob->handleMouseUp(&up, 0);
    const std::vector<std::pair<int32_t, float>> expected = {{112, 0.f}, {112, 0.5f}, {100, 0.5f}};
    EXPECT_EQ(rig.writesToTheRow(), expected);
    EXPECT_EQ(rig.knob->getRecordState(), HB_View_Rec_Knob::kRecordOff);
    EXPECT_FLOAT_EQ(rig.value(rig.own), 50.f) << "recording leaves the knob's own parameter";
}

// Both positions are 0.5 but come from different ranges: first 50 in 0..100, then the recorded 0
// in -1..1.
TEST(HB_View_Rec_Knob, WhileRecordingTheKnobShowsTheRecordedValue)
{
    RecordingRig rig;
    EXPECT_FLOAT_EQ(rig.knob->getPosition(), 0.5f);
    const vecT<float> press{14.f, 14.f};
    rig.knob->handleMouseDown(&press, HB_ViewControl::kModifierCommand);
    EXPECT_FLOAT_EQ(rig.knob->getPosition(), 0.5f) << "the recorded 0 in -1..1";
}

// Without the flag the steps are whole numbers, such as 2 for a range of 131 and 1 for 20. With it
// they may be fractions: 0.4 for 20, 0.04 for 4.
TEST(HB_View_Rec_Knob, DragStepFollowsTheRange)
{
    const struct
    {
        float maximum;
        uint32_t flags;
        float step;
    } cases[] = {{200.f, 0, 4.f}, {131.f, 0, 2.f}, {20.f, 0, 1.f}, {20.f, kParamFlagOrdinary, 0.4f},
                 {10.f, kParamFlagOrdinary, 0.2f}, {4.f, kParamFlagOrdinary, 0.04f}, {100.f, kParamFlagOrdinary, 1.f}};
    for (const auto& c : cases)
    {
        Rig rig;
        HB_parameter p = floatRange("P", 0.f, c.maximum);
        p.flags |= c.flags;
        const int32_t id = rig.bridge.add(p, 1, 0.f);
        auto* knob = rig.make<HB_View_Rec_Knob>();
        knob->connectParameterPort(HB_View_Rec_Knob::kPortValue, rig.info(id));
        EXPECT_FLOAT_EQ(knob->getDragStep(), c.step) << c.maximum << " flags " << c.flags;
    }
}

// With a range of 100 a pixel is worth 0.5, or 0.01 in fine mode. The coarse modifier returns the
// value to its default of 30 at the press, and the drag that follows must not move it.
TEST(HB_View_Rec_Knob, DragsAndResets)
{
    const struct
    {
        const char* what;
        uint32_t modifiers;
        float pixels;
        float expected;
    } cases[] = {{"10 px up adds 5", 0, 10.f, 55.f},
                 {"Shift adds 0.1", HB_ViewControl::kModifierFine, 10.f, 50.1f},
                 {"Option resets without a drag", HB_ViewControl::kModifierCoarse, 10.f, 30.f}};
    for (const auto& c : cases)
    {
        Rig rig;
        const int32_t id = rig.bridge.add(floatRange("P", 0.f, 100.f, 30.f), 1, 50.f);
        auto* knob = rig.make<HB_View_Rec_Knob>();
        knob->connectParameterPort(HB_View_Rec_Knob::kPortValue, rig.info(id));
        // The vertical coordinate grows downwards, so subtracting the pixels is a drag upwards.
        Rig::drag(knob, {14.f, 14.f}, {{14.f, 14.f - c.pixels}}, c.modifiers);
        EXPECT_FLOAT_EQ(rig.value(id), c.expected) << c.what;
    }
}

TEST(HB_View_Rec_Knob, BadRangesAndMissingRowsAreHarmless)
{
    Rig rig;
    // Minimum and maximum are equal, so working out a position by dividing by the range would
    // divide by zero.
    const int32_t flat = rig.bridge.add(floatRange("Flat", 5.f, 5.f), 1, 5.f);
    auto* knob = rig.make<HB_View_Rec_Knob>();
    knob->connectParameterPort(HB_View_Rec_Knob::kPortValue, rig.info(flat));
    EXPECT_EQ(knob->getPosition(), 0.f) << "a range of 0 stands at the start";
    PixelTestContext context(28, 28);
    knob->draw(&context, knob->getBounds());
    const vecT<float> press{14.f, 14.f};
    // Recording is requested although no row or counter is connected. Press, drag, timer and
    // release must all get through this without sending anything.
    knob->handleMouseDown(&press, HB_ViewControl::kModifierCommand);
    const vecT<float> up{14.f, 0.f};
    EXPECT_FALSE(knob->mouseDrag(&up, 0)) << "no row, nothing recorded";
    knob->timer();
    knob->handleMouseUp(&up, 0);
    EXPECT_TRUE(rig.bridge.sent.empty());
    knob->setProperty("recParamOffset", 0, "7");
    knob->setProperty("recParamOffset", 0, "junk"); // leaves the offset as it was
    char buffer[1024] = {};
    // One byte less than the buffer is offered to the stream, so the final zero survives and the
    // buffer can be read as a string.
    FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
    knob->outputControl(file);
    // Closing flushes the stream; before that the buffer may not hold the text yet.
    std::fclose(file);
    EXPECT_NE(std::string(buffer).find("name='recParamOffset' id='0' value='7'"), std::string::npos);
}

// The list has three names, so valid values are 0 to 2. The value 3 is just past the end, 40 far
// beyond and -1 below the start; each must give an empty label instead of reading outside the
// list.
TEST(HB_View_Rec_Knob, AMenuValueOutsideItsNamesNamesNothing)
{
    Rig rig;
    const int32_t list = rig.bridge.addNamedList("Mode", {"none", "soft", "hard"}, 1.f);
    auto* knob = rig.make<HB_View_Rec_Knob>();
    const float early = 2.f; // before the list is known
    // A value may arrive while no parameter is connected. It must neither fail nor stick: after
    // connecting, the label shows "soft" for the parameter's own value 1.
    knob->setParameterValue(HB_View_Rec_Knob::kPortMenu, &early);
    knob->connectParameterPort(HB_View_Rec_Knob::kPortMenu, rig.info(list));
    HB_Rect bounds{0.f, 28.f, 28.f, 12.f};
    auto* label = new HB_View_Label(rig.viewMan.get(), &bounds);
    knob->addChildControl(label);
    EXPECT_STREQ(label->getText(), "soft");
    // values the engine would clamp, handed to the port as they are
    for (float outside : {3.f, 40.f, -1.f})
    {
        knob->setParameterValue(HB_View_Rec_Knob::kPortMenu, &outside);
        EXPECT_STREQ(label->getText(), "") << outside;
    }
    // Value 0 is valid again, but its name "none" is shown as dots and not as the word.
    rig.hostSets(list, 0.f);
    EXPECT_STREQ(label->getText(), "...") << "the entry \"none\"";
}

} // namespace
