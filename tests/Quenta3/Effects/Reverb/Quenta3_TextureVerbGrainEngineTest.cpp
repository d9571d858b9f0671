/*
 * Drives a grain engine directly, without the module or a voice around it. A rig owns the
 * recording, the window table and the engine, and the tests set the engine's fields by hand, queue
 * triggers or choose a self-starting mode, then advance it sample by sample. Starts, retirements
 * and output levels can therefore be checked against exact sample counts. The recording holds one
 * constant level, so a change in the output comes from the window, the pan or the number of
 * grains, not from where a grain reads.
 */
#include "Effects/Reverb/Quenta3_TextureVerbGrainEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Quenta3_TextureVerb;

namespace
{

// An engine over a recording of a ramp, advanced by the texture voice's rules for one sample.
struct GrainRig
{
    // The engine receives the addresses of the buffer and the window table, so it is declared
    // after both members: they exist before it is built and outlive it.
    explicit GrainRig(int32_t length = 1 << 18)
        : samples(size_t(length), 0.f), engine(length, &buffer, &windows)
    {
        buffer.samples = samples.data();
        buffer.length = buffer.capacity = length;
        for (int32_t i = 0; i < length; ++i)
            samples[size_t(i)] = 0.25f;
        // Writing starts in the middle, at 131072 for the default length, so that starts a few
        // samples behind it need no wrap.
        buffer.writeIndex = length / 2;
        std::copy(baseWindow(), baseWindow() + kWindowSize, windows.window);
        engine.setBufferLength(length);
        engine.rate = 48000.f;
        engine.grainLength = 4800;
        engine.position = 100.f; // the voice's 100 - Position with Position 0
    }
    void step(int32_t samplesToRun, float* left = nullptr, float* right = nullptr)
    {
        for (int32_t i = 0; i < samplesToRun; ++i)
        {
            float l = 0.f, r = 0.f;
            // The write comes before the engine runs, so a grain started in this step measures its
            // distance from an index that already counts the new sample.
            buffer.write(0.25f);
            engine.process(l, r);
            if (left) left[i] = l;
            if (right) right[i] = r;
        }
    }
    void trigger(int32_t count)
    {
        engine.mode = GrainEngine::kTriggered;
        // Triggers add up instead of replacing one another, so a test can queue more than the
        // engine can start at once.
        engine.pendingTriggers += count;
    }

    std::vector<float> samples;
    GrainBuffer buffer;
    WindowTable windows;
    GrainEngine engine;
};

TEST(GrainWindow, ShapeMovesThePeak)
{
    WindowTable table;
    buildGrainWindow(table, 0.5f);
    for (int32_t i = 0; i < kWindowSize; ++i)
        ASSERT_NEAR(table.window[i], baseWindow()[i], 1e-3f) << i;
    int32_t peakAt = 0;
    // The strict comparison keeps the first of several equal maxima, so a flat top reports its
    // left edge.
    for (int32_t i = 0; i < kWindowSize; ++i)
        if (table.window[i] > table.window[peakAt]) peakAt = i;
    EXPECT_NEAR(peakAt, 1023, 2);
    buildGrainWindow(table, 0.f);
    peakAt = 0;
    for (int32_t i = 0; i < kWindowSize; ++i)
        if (table.window[i] > table.window[peakAt]) peakAt = i;
    EXPECT_LE(peakAt, kWindowSize / 100 + 1); // the first hundredth
    // A NaN shape must not spread into the table, since the grains would carry it to the output.
    buildGrainWindow(table, std::nanf(""));
    EXPECT_TRUE(std::isfinite(table.window[100]));
}

TEST(GrainEngine, AGrainStartsFiveSamplesBehindTheWritePosition)
{
    GrainRig rig;
    rig.trigger(1);
    const int32_t before = rig.buffer.writeIndex;
    rig.step(1);
    ASSERT_EQ(rig.engine.activeCount(), 1);
    const Grain* g = rig.engine.activeGrain(0);
    // With the default rig the index goes from 131072 to 131073 in the step, and the grain starts
    // at 131068.
    EXPECT_EQ(g->start, before + 1 - 5);
    EXPECT_EQ(g->increment, 1.f);
    EXPECT_EQ(g->pan, 0.5f); // width 0
    EXPECT_EQ(g->length, 4800);
}

TEST(GrainEngine, DirectionDecidesForwardOrBackward)
{
    for (float direction : {100.f, 0.f})
    {
        GrainRig rig;
        rig.engine.direction = direction;
        rig.engine.spacing = 24;
        // One trigger per sample for 20 samples, far less than the 4800 a grain lasts, so none
        // retires before the check.
        for (int32_t i = 0; i < 20; ++i)
        {
            rig.trigger(1);
            rig.step(1);
        }
        // Guards the loop below, which would pass without testing anything if no grain had
        // started.
        ASSERT_GT(rig.engine.activeCount(), 10);
        for (int32_t i = 0; i < rig.engine.activeCount(); ++i)
            EXPECT_EQ(rig.engine.activeGrain(i)->increment, direction > 0.f ? 1.f : -1.f) << direction;
    }
}

TEST(GrainEngine, WithTheFreeListEmptyNoGrainStarts)
{
    GrainRig rig;
    // One grain starts per sample, so 24 steps use up the pool and leave 30 - 24 = 6 triggers
    // waiting.
    rig.trigger(30);
    rig.step(24);
    EXPECT_EQ(rig.engine.activeCount(), GrainEngine::kMaxGrains);
    EXPECT_EQ(rig.engine.freeCount(), 0);
    rig.step(10);
    EXPECT_EQ(rig.engine.activeCount(), GrainEngine::kMaxGrains);
    // The ten further steps must not consume a trigger they cannot serve: the six stay pending
    // until a grain retires.
    EXPECT_EQ(rig.engine.pendingTriggers, 6);
}

TEST(GrainEngine, AGrainWithLessThan96PlayableSamplesNeverStarts)
{
    // A recording of 64 samples can never offer the 96 that a start needs, so the triggers come to
    // nothing and the free list stays full.
    GrainRig rig(64);
    rig.engine.speed = 2.f;
    rig.trigger(5);
    rig.step(5);
    EXPECT_EQ(rig.engine.activeCount(), 0);
    EXPECT_EQ(rig.engine.freeCount(), GrainEngine::kMaxGrains);
}

TEST(GrainEngine, SpacedModeWithOneGrainWaitsForTheLastToRetire)
{
    GrainRig rig;
    rig.engine.mode = GrainEngine::kSpaced;
    // A spacing of one sample would allow a start at almost any time, so only the wait for the
    // running grain limits the rate.
    rig.engine.spacing = 1;
    rig.engine.grainLength = 200;
    int32_t starts = 0;
    for (int32_t i = 0; i < 1000; ++i)
    {
        rig.step(1);
        ASSERT_LE(rig.engine.activeCount(), 1);
        // a grain that has just started has not moved yet
        if (rig.engine.activeCount() == 1 && rig.engine.activeGrain(0)->position == 0.f) ++starts;
    }
    EXPECT_EQ(starts, 5); // one per 200 samples, each as the last retires
}

TEST(GrainEngine, GrainsRenderTheWindowedRecordingPanned)
{
    GrainRig rig;
    rig.engine.width = 100.f;
    rig.trigger(1);
    std::vector<float> left(5000), right(5000);
    rig.step(5000, left.data(), right.data());
    float peak = 0.f;
    // The two sides are summed to cancel the pan: at full width the split is random, but its two
    // parts still add up to the whole level.
    for (int32_t i = 0; i < 5000; ++i)
        peak = std::max(peak, left[size_t(i)] + right[size_t(i)]);
    EXPECT_NEAR(peak, 0.25f, 0.01f);          // the bell's peak times the recorded 0.25, split by the pan
    EXPECT_EQ(left[4900] + right[4900], 0.f); // retired after its 4800 samples
}

TEST(GrainEngine, RandomModeStartsAtItsProbabilityAndTheWordsArePerEngine)
{
    GrainRig a, b;
    for (GrainRig* rig : {&a, &b})
    {
        rig->engine.mode = GrainEngine::kRandom;
        rig->engine.spacing = 8;
        rig->engine.updateStartRate();
    }
    EXPECT_GE(a.engine.startProbability(), 0.0005f);
    EXPECT_LE(a.engine.startProbability(), 0.5f);
    // The engines run one after the other, not interleaved. If they shared a random generator, the
    // second would carry on from where the first stopped and the states compared below would
    // differ.
    a.step(4800);
    b.step(4800);
    EXPECT_GT(a.engine.activeCount(), 0);
    EXPECT_EQ(a.engine.activeCount(), b.engine.activeCount()); // same private sequence
    EXPECT_EQ(a.engine.random.state, b.engine.random.state);
}

TEST(GrainEngine, PlayableLengthsAreCapped)
{
    GrainRig rig;
    // The recording is 262144 samples long, so here it is the cap of two seconds, 2 x 48000, that
    // decides.
    EXPECT_EQ(rig.engine.playableLength(1), 96000); // round(2 rate)
    rig.engine.position = 0.f;                      // G = 1
    EXPECT_GT(rig.engine.playableLength(-1), 0);
    EXPECT_LE(rig.engine.playableLength(-1), 96000);
}

} // namespace
