/*
 * Drives a single glide through calls of 16 control frames and measures when its output arrives
 * and where it starts. A helper turns percentages into settings, and another plays one key change
 * and returns the frame count and the first output. The tests read a count of zero as "no glide"
 * and divide larger counts by the frame rate to get seconds.
 */
#include "Pitch/Q3_PitchGlide.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// One control frame per four samples, so 12000 frames make a second.
constexpr double kGlideFrameRate = 48000.0 * 0.25;

Q3_PitchGlide::Settings glideSettings(float amount, float range = 100.f, int mode = Q3_PitchGlide::kRate,
                                      int trigger = Q3_PitchGlide::kAlways)
{
    // The amount goes through the glide's own time curve, while the range turns from percent into
    // a fraction: 50 becomes 0.5.
    return {Q3_PitchGlide::timeForAmount(amount), range / 100.0, mode, trigger, kGlideFrameRate};
}

// A note from `from` to `to`: the key changes at frame 0 of the first call; answers the frames
// until the output reaches the new key (within 0.01) and the output of frame 0.
struct GlideRun
{
    int frames = 0;
    float first = 0.f;
};

GlideRun glideFromTo(Q3_PitchGlide& glide, float from, float to, const Q3_PitchGlide::Settings& s,
                     bool legato = false, float gate = 1.f, float curve = 0.f)
{
    glide.lastKey = from;
    GlideRun run;
    // The cap ends a glide that does not arrive: 100000 calls of 16 frames return a count of
    // 1600000.
    for (int call = 0; call < 100000; ++call)
    {
        glide.beginCall(curve);
        // All 16 frames are scanned before the first step, so the steps run on what the whole
        // call's scan left behind.
        for (int k = 0; k < 16; ++k)
            glide.scanFrame(k, to, 0.f, gate, true, legato, from, s.trigger);
        for (int k = 0; k < 16; ++k)
        {
            const float out = glide.step(k, to, s);
            // Stored ahead of the arrival check, so a jump straight to the new key still reports
            // its first output.
            if (call == 0 && k == 0) run.first = out;
            if (std::fabs(out - to) < 0.01f) return run;
            ++run.frames;
        }
    }
    return run;
}

} // namespace

TEST(PitchGlide, TimesAndShapes)
{
    EXPECT_EQ(Q3_PitchGlide::timeForAmount(0.f), 0.0);
    EXPECT_NEAR(Q3_PitchGlide::timeForAmount(50.f), 1.0, 1e-12);
    EXPECT_NEAR(Q3_PitchGlide::timeForAmount(100.f), 256.0, 1e-9);
    EXPECT_EQ(Q3_PitchGlide::shape(0.0, 0.3), 0.3);
    EXPECT_LT(Q3_PitchGlide::shape(0.5, 0.5), 0.5); // positive curves start slowly
    EXPECT_GT(Q3_PitchGlide::shape(-0.5, 0.5), 0.5);
    EXPECT_NEAR(Q3_PitchGlide::shape(0.7, 1.0), 1.0, 1e-12);
}

TEST(PitchGlide, NoAmountFollowsTheInput)
{
    for (int trigger : {0, 1, 2})
    {
        Q3_PitchGlide glide;
        const GlideRun run = glideFromTo(glide, 60.f, 72.f, glideSettings(0.f, 100.f, 0, trigger));
        EXPECT_EQ(run.frames, 0) << trigger;
    }
}

TEST(PitchGlide, RateModeTakesTheTimePerOctave)
{
    struct Case
    {
        float to;
        // An amount of 50 means one second per octave: 24 semitones take 2 s, 6 take 0.5 s.
        double seconds;
    } cases[] = {{84.f, 2.0}, {66.f, 0.5}};
    for (const Case& c : cases)
    {
        Q3_PitchGlide glide;
        const GlideRun run = glideFromTo(glide, 60.f, c.to, glideSettings(50.f));
        EXPECT_NEAR(run.frames / kGlideFrameRate, c.seconds, 0.01 * c.seconds) << c.to;
    }
    Q3_PitchGlide timed;
    // The same two octaves in time mode take one second, whatever the distance.
    const GlideRun run = glideFromTo(timed, 60.f, 84.f, glideSettings(50.f, 100.f, Q3_PitchGlide::kTime));
    EXPECT_NEAR(run.frames / kGlideFrameRate, 1.0, 0.01);
}

TEST(PitchGlide, RangeMovesTheStart)
{
    Q3_PitchGlide none;
    EXPECT_EQ(glideFromTo(none, 60.f, 72.f, glideSettings(50.f, 0.f)).frames, 0);
    Q3_PitchGlide half;
    // Half the range starts halfway, at 72 - 0.5 * 12 = 66.
    EXPECT_NEAR(glideFromTo(half, 60.f, 72.f, glideSettings(50.f, 50.f)).first, 66.f, 0.01f);
}

TEST(PitchGlide, AutoModesStartTwoOctavesAway)
{
    Q3_PitchGlide up;
    // The start is counted from the new key, 72 - 24 = 48; the old key 70 plays no part.
    EXPECT_NEAR(glideFromTo(up, 70.f, 72.f, glideSettings(50.f, 100.f, Q3_PitchGlide::kAutoUp)).first, 48.f,
                0.01f);
    Q3_PitchGlide down;
    EXPECT_NEAR(glideFromTo(down, 70.f, 72.f, glideSettings(50.f, 100.f, Q3_PitchGlide::kAutoDown)).first,
                96.f, 0.01f);
}

TEST(PitchGlide, LegatoAndRetriggerModes)
{
    struct Case
    {
        int trigger;
        bool legato;
        float gate;
        bool glides;
    } cases[] = {
        {Q3_PitchGlide::kLegato, true, 1.f, true},     {Q3_PitchGlide::kLegato, false, 1.f, false},
        {Q3_PitchGlide::kRetrigger, true, 1.f, false}, {Q3_PitchGlide::kRetrigger, false, 1.f, true},
        {Q3_PitchGlide::kLegato, true, 0.4f, false},   {Q3_PitchGlide::kRetrigger, false, 0.4f, false},
    };
    for (const Case& c : cases)
    {
        Q3_PitchGlide glide;
        // The glide begins as one already finished at 60.
        glide.target = glide.start = 60.f;
        glide.progress = 1.0;
        const GlideRun run =
            glideFromTo(glide, 60.f, 72.f, glideSettings(50.f, 100.f, 0, c.trigger), c.legato, c.gate);
        EXPECT_EQ(run.frames > 0, c.glides) << c.trigger << " " << c.legato << " " << c.gate;
    }
}

TEST(PitchGlide, CurvedGlidesReachTheTarget)
{
    for (float curve : {-100.f, -30.f, 30.f, 100.f})
    {
        Q3_PitchGlide glide;
        const GlideRun run = glideFromTo(glide, 60.f, 72.f, glideSettings(40.f), false, 1.f, curve);
        EXPECT_GT(run.frames, 0) << curve;
        // 40000 frames are about 3.3 s, far below the helper's cap, so a curve that stalls short
        // of the key fails here.
        EXPECT_LT(run.frames, 40000) << curve;
    }
}
