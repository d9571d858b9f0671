// A session's MIDI steps: the bytes a controller or note step hands the plug-in, on channel 1 or on
// the channel the step names, and the channels refused.
#include "q3host/Gui/GuiSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using q3host::GuiSession;
using q3host::GuiStep;
using q3host::MidiMessage;

TEST(GuiSessionMidi, StepsSendOnTheChannelTheyName)
{
    struct Case
    {
        const char* step;
        uint8_t bytes[3];
    };
    // The low half of the status byte is the channel minus one: channel 2 turns 0xB0 into 0xB1,
    // and 16 gives 0xBF. A note with velocity 0 is expected as a real note-off, 0x82 on channel 3,
    // with release velocity 64 in place of the 0.
    const Case cases[] = {
        {"cc 74 100", {0xB0, 74, 100}},        {"cc 74 100 2", {0xB1, 74, 100}},
        {"cc 20 0 16", {0xBF, 20, 0}},         {"note 60 90", {0x90, 60, 90}},
        {"note 60 90 3", {0x92, 60, 90}},      {"note 60 0 3", {0x82, 60, 64}},
        {"note 127 127 16", {0x9F, 127, 127}},
    };
    for (const Case& c : cases)
    {
        std::vector<GuiStep> steps;
        std::string error;
        ASSERT_TRUE(GuiSession::parse(c.step, steps, error)) << c.step << ": " << error;
        // This has to stop the test on failure, because steps[0] is read next.
        ASSERT_EQ(steps.size(), 1u) << c.step;
        const MidiMessage m = GuiSession::midiMessage(steps[0]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m.bytes[i], c.bytes[i]) << c.step << ", byte " << i;
    }
}

TEST(GuiSessionMidi, AChannelOutsideOneToSixteenNamesItsLine)
{
    struct Case
    {
        const char* steps;
        const char* message;
    };
    // One number after the two values is read as a channel, but a second extra one is reported as
    // a wrong count, with the same message as a missing value. The valid first line of the "wait"
    // and "note" case shows that lines are counted from 1.
    const Case cases[] = {
        {"cc 74 100 0\n", "line 1: \"0\" is not a MIDI channel (1..16)"},
        {"wait 1\nnote 60 90 17\n", "line 2: \"17\" is not a MIDI channel (1..16)"},
        {"cc 74 100 two\n", "line 1: \"two\" is not a MIDI channel (1..16)"},
        {"cc 74 100 2 5\n", "line 1: \"cc\" takes 2 numbers"},
        {"note 60\n", "line 1: \"note\" takes 2 numbers"},
        {"wait 1 2\n", "line 1: \"wait\" takes 1 numbers"},
    };
    for (const Case& c : cases)
    {
        std::vector<GuiStep> steps;
        std::string error;
        EXPECT_FALSE(GuiSession::parse(c.steps, steps, error)) << c.steps;
        // The whole message is compared, so any change of wording in the parser has to be made
        // here too.
        EXPECT_EQ(error, c.message) << c.steps;
    }
}

} // namespace
