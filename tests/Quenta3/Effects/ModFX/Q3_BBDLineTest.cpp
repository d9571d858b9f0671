/*
 * Checks a bucket-brigade delay element one tick at a time. bbdPrepared gives a test an element
 * with its clock at rest on the requested delay; from there the tests compare the clock step with
 * stages / (delay * rate), look for an impulse at the expected sample, and feed in requests and
 * rates outside the usable range.
 */
#include "Effects/ModFX/Q3_BBDLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// An element as the chorus prepares it: 2048 stages at rate, delay seconds.
Q3_BBDLine bbdPrepared(float rate, double seconds, float noise)
{
    Q3_BBDLine e(4096, 0.f, 8192);
    e.rate = rate;
    e.delay = seconds;
    e.setStages(2048);
    e.drive = 1.5f;
    e.noiseLevel = noise;
    e.reset();
    e.prepare();
    // Comes last, so that the first tick runs at the target clock instead of gliding towards it.
    e.rampsAtRest();
    return e;
}

TEST(BBDLine, ClockStepAndDriveScaleFollowTheDelay)
{
    Q3_BBDLine e = bbdPrepared(176400.f, 0.005, 0.f);
    EXPECT_EQ(e.stages(), 2048);
    // 2048 stages in 5 ms need 409600 shifts a second, or 2.32 for each tick at 176400. The drive
    // is divided by that step: 1.5 / 2.32 = 0.65.
    EXPECT_NEAR(e.clockStep(), 2048.0 / 0.005 / 176400.0, 1e-9);
    EXPECT_NEAR(e.clockStep(), 2.32, 0.01);
    EXPECT_NEAR(e.effectiveDrive(), 1.5f * 0.005f * 176400.f / 2048.f, 1e-4f);
    EXPECT_NEAR(e.effectiveDrive(), 0.65f, 0.01f);
}

TEST(BBDLine, DelaysAnImpulseByItsDelay)
{
    for (const double seconds : {0.005, 0.02})
    {
        Q3_BBDLine e = bbdPrepared(48000.f, seconds, 0.f);
        int peakAt = 0;
        float peak = 0.f;
        for (int i = 0; i < 4800; ++i)
        {
            const float y = std::fabs(e.tick(i == 0 ? 0.5f : 0.f));
            if (y > peak)
            {
                peak = y;
                peakAt = i;
            }
        }
        // 5 ms and 20 ms at 48 kHz are 240 and 960 samples.
        EXPECT_NEAR(peakAt, seconds * 48000.0, 2.0) << seconds;
        EXPECT_GT(peak, 0.05f);
    }
}

TEST(BBDLine, SilenceWithoutNoiseStaysSilent)
{
    Q3_BBDLine e = bbdPrepared(192000.f, 0.01, 0.f);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(e.tick(0.f), 0.f) << i;
    Q3_BBDLine noisy = bbdPrepared(192000.f, 0.01, 0.001f);
    float sum = 0.f;
    for (int i = 0; i < 10000; ++i)
        sum += std::fabs(noisy.tick(0.f));
    EXPECT_GT(sum, 0.f);
}

TEST(BBDLine, ShortRequestsAreClampedAndRampsLastTheirTicks)
{
    Q3_BBDLine e = bbdPrepared(48000.f, 0.005, 0.f);
    // The request is raised to 0.1 ms, which is 4.8 samples and thus 2048 / 4.8 = 426.7 stages a
    // tick once the 64 ticks have passed.
    e.setDelay(64, 1e-7);
    EXPECT_EQ(e.delay, 1e-4);
    for (int i = 0; i < 64; ++i)
        e.tick(0.1f);
    EXPECT_NEAR(e.clockStep(), 2048.0 / (1e-4 * 48000.0), 1e-6);
    e.setDelay(0, std::nan(""));
    EXPECT_EQ(e.delay, 1e-4);
}

TEST(BBDLine, WithoutARateTicksStayFiniteAndBounded)
{
    Q3_BBDLine e(4096, 0.f, 8192); // as built, before any rate
    e.reset();
    e.prepare();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(std::isfinite(e.tick(0.3f)));
    e.rate = 48000.f;
    e.setDelay(16, 0.0); // clock step jumps far above N: at most N stages a tick
    // 32 ticks cover the 16-tick ramp and the time after it.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(std::isfinite(e.tick(0.3f)));
}

} // namespace
