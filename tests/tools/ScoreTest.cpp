// The score: note, parameter and ramp texts from the command line, and how events land in blocks.
#include "q3host/Play/Score.h"

#include <gtest/gtest.h>

namespace
{

using q3host::ParamSpec;
using q3host::Score;
using q3host::ScoreEvent;

// A note text is key, start, length and velocity split by colons, with notes split by a space or a
// comma. What is left out takes a default: start 0, length 1 s, velocity 0.8.
TEST(Score, NoteTextsAndTheirRefusals)
{
    Score score;
    std::string error;
    ASSERT_TRUE(Score::parseNotes("60 64:0.5, 67:1:2:0.25", score, error)) << error;
    // Three notes make six events, an on and an off each, kept in the order of the text and not
    // sorted by time: index 1 is the off of key 60 at 1 s, although key 64 starts at 0.5 s.
    ASSERT_EQ(score.events().size(), 6u);
    const ScoreEvent& on = score.events()[4];
    EXPECT_EQ(on.key, 67);
    EXPECT_DOUBLE_EQ(on.seconds, 1.0);
    EXPECT_DOUBLE_EQ(on.velocity, 0.25);
    EXPECT_DOUBLE_EQ(score.events()[5].seconds, 3.0);
    EXPECT_DOUBLE_EQ(score.events()[1].seconds, 1.0); // default length 1 s
    EXPECT_DOUBLE_EQ(score.events()[0].velocity, 0.8);
    EXPECT_DOUBLE_EQ(score.endSeconds(), 3.0);

    for (const char* bad :
         {"", "128", "-1", "60.5", "60:-1", "60:0:0", "60:0:1:1.5", "60:0:1:0.5:9", "x", "60::1", "60:nan"})
    {
        Score none;
        EXPECT_FALSE(Score::parseNotes(bad, none, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Score, ParameterAndRampTexts)
{
    ParamSpec spec;
    std::string error;
    ASSERT_TRUE(Score::parseParam("Filter 1/Cutoff=0.25@1.5", spec, error)) << error;
    EXPECT_EQ(spec.name, "Filter 1/Cutoff");
    EXPECT_DOUBLE_EQ(spec.from, 0.25);
    EXPECT_DOUBLE_EQ(spec.start, 1.5);
    // The spec still holds the 1.5 s start of the text before, so this shows that a text without a
    // time sets the start back to zero.
    ASSERT_TRUE(Score::parseParam("Mix=-2", spec, error)) << error;
    EXPECT_DOUBLE_EQ(spec.start, 0.0);
    ASSERT_TRUE(Score::parseRamp("3=0:1@0.5:1", spec, error)) << error;
    EXPECT_DOUBLE_EQ(spec.to, 1.0);
    EXPECT_DOUBLE_EQ(spec.end, 1.0);
    for (const char* bad : {"=1", "Mix", "Mix=", "Mix=1@", "Mix=1@-1", "Mix=inf"})
        EXPECT_FALSE(Score::parseParam(bad, spec, error)) << bad;
    // A ramp needs two values and two times, and its end must come after its start: 1 to 1 and 2
    // to 1 are both refused.
    for (const char* bad : {"Mix=0:1", "Mix=0:1@1:1", "Mix=0:1@2:1", "Mix=0@0:1", "Mix=0:1@0"})
        EXPECT_FALSE(Score::parseRamp(bad, spec, error)) << bad;
}

TEST(Score, EventsLandInTheirBlocksInTimeOrder)
{
    Score score;
    std::string error;
    ASSERT_TRUE(Score::parseNotes("60:0.01:0.02", score, error));
    ParamSpec ramp{"x", 0.0, 1.0, 0.0, 0.01};
    // At 1000 Hz one frame is 1 ms. The step would go from 8 to 12 ms, past the ramp's end, so the
    // last value falls on 10 ms instead.
    score.addParam(7, ramp, 1000.0, 4); // a value each 4 ms from 0 to 10 ms
    const auto blocks = score.blocks(1000.0, 4, 0.002);
    // The note-off at 10 + 20 = 30 ms is the last event, and the tail adds 2 ms.
    ASSERT_EQ(blocks.size(), 8u); // 32 ms in blocks of 4
    EXPECT_EQ(blocks.back().frames, 4u);
    uint32_t notes = 0, params = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        uint32_t last = 0;
        for (uint32_t i = 0; i < blocks[b].events.size(); ++i)
        {
            const clap_event_header* e = blocks[b].events.at(i);
            EXPECT_LT(e->time, blocks[b].frames);
            EXPECT_GE(e->time, last);
            last = e->time;
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* p = reinterpret_cast<const clap_event_param_value*>(e);
                EXPECT_EQ(p->param_id, 7u);
                // Event times count from the start of their block: frame 10 is block 2, offset 2,
                // and there the ramp has reached 1.0.
                EXPECT_NEAR(p->value, (b * 4 + e->time) / 10.0, 1e-9);
                ++params;
            }
            else
            {
                const auto* n = reinterpret_cast<const clap_event_note*>(e);
                EXPECT_EQ(b * 4 + e->time, n->header.type == CLAP_EVENT_NOTE_ON ? 10u : 30u);
                ++notes;
            }
        }
    }
    EXPECT_EQ(notes, 2u);
    EXPECT_EQ(params, 4u); // 0, 4, 8, 10 ms
}

// The editor host plays the score with no tail: the note-offs and chokes at its very end still
// reach the plug-in, or those notes would sound for ever.
TEST(Score, TheLastEventsGoOutWithoutATail)
{
    for (const char* notes : {"48:0:2 55:0:2", "48:0:2:0.8:choke"})
    {
        Score score;
        std::string error;
        ASSERT_TRUE(Score::parseNotes(notes, score, error)) << error;
        uint32_t ends = 0;
        // Two seconds are 96000 frames, exactly 375 blocks of 256, so the ends fall on the first
        // frame after the last full block.
        for (const auto& block : score.blocks(48000.0, 256, 0.0))
            for (uint32_t i = 0; i < block.events.size(); ++i)
                ends += block.events.at(i)->type != CLAP_EVENT_NOTE_ON;
        EXPECT_EQ(ends * 2, score.events().size()) << notes;
    }
}

} // namespace
