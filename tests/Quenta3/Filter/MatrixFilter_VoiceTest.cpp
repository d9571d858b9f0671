// The voice's block: oversampling factors, resets, the trigger mute, the side chain, type-change
// smoothing, silence for types without kernels, and bad input.
#include "ReadableParamName.h"
#include "Filter/MatrixFilterTestRig.h"

#include "AllocationCounter.h"
#include "Filter/Q3ExpanseKernels.h"
#include "Filter/Q3MatrixFilterDSP.h"
#include "Filter/Q3VanillaKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace matrixfiltertest;

namespace
{

// Handed to a rig as its trigger source and used as the index of the modRow that raises a trigger,
// so both must stay the same number.
constexpr int32_t kVoiceTriggerSource = 3;

void fillBlockInput(FilterRig& rig, float value)
{
    for (int i = 0; i < 64; ++i)
        rig.engine.channel(0)[i] = rig.engine.channel(1)[i] = value;
}

// The phase is counted from sample blockIndex * 64, so consecutive blocks join without a jump. The
// rate is read from the engine, so a test that changes it has to do so before filling.
void fillBlockSine(FilterRig& rig, int blockIndex, float hz)
{
    for (int i = 0; i < 64; ++i)
    {
        const double t = double(blockIndex * 64 + i) / rig.engine.globals.sampleRate;
        rig.engine.channel(0)[i] = rig.engine.channel(1)[i] =
            0.5f * float(std::sin(6.283185307179586 * hz * t));
    }
}

} // namespace

TEST(MatrixFilterVoice, OversamplingFactorByFamilyAndRate)
{
    struct Case
    {
        float rate;
        int32_t twoSection, fourPole, vanilla, yellow, allpass;
    };
    // For the first three families 64000 is the last rate at the higher factor and 64001 the first
    // at the lower. The yellow column fits the largest power of two up to 16 that keeps rate *
    // factor within 768000: 48000 * 16 just reaches it, 64000 needs 8, and 1000000 stays at 1. The
    // allpass column is 2 throughout.
    const Case cases[] = {{22050.f, 2, 4, 2, 16, 2}, {44100.f, 2, 4, 2, 16, 2}, {48000.f, 2, 4, 2, 16, 2},
                          {64000.f, 2, 4, 2, 8, 2},  {64001.f, 1, 2, 1, 8, 2},  {88200.f, 1, 2, 1, 8, 2},
                          {96000.f, 1, 2, 1, 8, 2},  {176400.f, 1, 2, 1, 4, 2}, {192000.f, 1, 2, 1, 4, 2},
                          {384000.f, 1, 2, 1, 2, 2}, {1000000.f, 1, 2, 1, 1, 2}};
    for (const Case& c : cases)
    {
        using MatrixFilterDSP::oversamplingFactor;
        // Type numbers outside the list, here -1, 105 and 400, get the same factor as types 0 to
        // 47.
        for (int32_t type : {0, 23, 47, -1, 105, 400})
            EXPECT_EQ(oversamplingFactor(type, c.rate), c.twoSection) << type << " " << c.rate;
        for (int32_t type : {48, 53, 60, 74})
            EXPECT_EQ(oversamplingFactor(type, c.rate), c.fourPole) << type << " " << c.rate;
        for (int32_t type : {75, 83})
            EXPECT_EQ(oversamplingFactor(type, c.rate), c.vanilla) << type << " " << c.rate;
        for (int32_t type : {84, 86})
            EXPECT_EQ(oversamplingFactor(type, c.rate), c.yellow) << type << " " << c.rate;
        for (int32_t type : {87, 104})
            EXPECT_EQ(oversamplingFactor(type, c.rate), c.allpass) << type << " " << c.rate;
    }
}

TEST(MatrixFilterVoice, RunsAtTheFamilysOversampledRate)
{
    FilterRig rig(44100.f);
    rig.setMode(48);
    rig.render(sineSignal(64, 0.1f, 440.f, 44100.f));
    EXPECT_EQ(rig.voice()->getFactor(), 4);
    EXPECT_EQ(rig.voice()->getRunRate(), 176400.f);
    // The ladder has to be prepared for 176400 Hz and not for the host's 44100: 0.35 of the run
    // rate lies above note 170, so the fixed limit holds, while 0.35 of 44100 would give a much
    // lower note.
    EXPECT_EQ(rig.voice()->getLadderLP().maxNote[0], 170.f);
    rig.setMode(3);
    rig.setRate(48000.f);
    rig.render(sineSignal(64, 0.1f, 440.f, 48000.f));
    EXPECT_EQ(rig.voice()->getRunRate(), 96000.f);
    rig.setRate(44100.f);
    rig.render(sineSignal(64, 0.1f, 440.f, 44100.f));
    EXPECT_EQ(rig.voice()->getRunRate(), 88200.f);
}

TEST(MatrixFilterVoice, PerTypeConstantsFollowTheDispatchTable)
{
    struct Case
    {
        int32_t mode;
        float gainFactor, driveOffset, resScale, kickScale;
        bool keepOnReset = false;
    };
    const Case cases[] = {
        {3, 1, 0, 1, 0},          {48, 1, -0.5f, 1.5f, 1}, {49, 1, -0.5f, 1.5f, 1}, {50, 2, -0.5f, -1, 0},
        {51, 1.5f, -0.5f, -1, 0}, {52, 1, -0.5f, 1, 0},    {53, 1, -0.5f, 1, 0},    {54, 1, 0, 1, 1},
        {55, 1, 0, 1, 1},         {56, 4, 0, -0.8f, 0},    {57, 2, 0, -0.8f, 0},    {58, 1, 0, 1, 1},
        {59, 1, 0, 1, 1},         {60, 1, 0, 1, 1, true},  {61, 1, 0, -1, 0},       {62, 1, 0, 1, 1, true},
        {63, 1, -2, 1, 0.5f},     {66, 1, -2, 1, 0.5f},    {74, 1, -2, 1, 0.5f},    {75, 1, 0, 1, 0},
        {80, 1, 0, 1, 0},         {81, 1, 0, 1, 0},        {86, 1, 0, 1, 0},        {87, 1, 0, 1, 0},
        {104, 1, 0, 1, 0}};
    for (const Case& c : cases)
    {
        FilterRig rig;
        rig.setMode(c.mode);
        rig.render(sineSignal(64, 0.1f, 440.f, 48000.f));
        const auto& k = rig.voice()->getConstants();
        EXPECT_EQ(k.gainFactor, c.gainFactor) << c.mode;
        EXPECT_EQ(k.driveOffset, c.driveOffset) << c.mode;
        EXPECT_EQ(k.resScale, c.resScale) << c.mode;
        EXPECT_EQ(k.kickScale, c.kickScale) << c.mode;
        EXPECT_EQ(rig.voice()->getKeepOnReset(), c.keepOnReset) << c.mode;
    }
}

// The mix types' output weights are those of the type in every block, as "Mode" steps from type to
// type in the middle of a note (without the reset a new type through the module brings).
TEST(MatrixFilterVoice, MixWeightsFollowTheTypeFromBlockToBlock)
{
    // 65 appears twice for a block without a change, and 3 and 200 have no weights, so they show
    // that the five values return to 0 instead of lingering from the type before.
    const int32_t modes[] = {63, 64, 65, 65, 67, 74, 3, 77, 80, 66, 200, 63, 78, 63};
    FilterRig rig;
    for (const int32_t mode : modes)
    {
        // Written straight into the record, since setMode would bring the reset this test avoids.
        rig.params().Mode = mode;
        rig.render(sineSignal(64, 0.1f, 440.f, 48000.f));
        float want[5] = {};
        // A type known to neither function must have five zeros.
        if (!MatrixFilterDSP::expanseMixWeights(mode, want) && !MatrixFilterDSP::vanillaTapWeights(mode, want))
            std::fill(std::begin(want), std::end(want), 0.f);
        const float(&weights)[5] = rig.voice()->getMixWeights();
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(weights[i], want[i]) << "type " << mode << ", weight " << i;
    }
}

// The parameter is the type number, so the mute is checked once per listed type.
class MatrixFilterTrigger : public ::testing::TestWithParam<int32_t>
{
};

// A reset block with a trigger at group 5: the first 20 samples are silent, the filter starts
// from cleared state there.
TEST_P(MatrixFilterTrigger, MutesTheBlockUpToTheLastTrigger)
{
    FilterRig rig(48000.f, kVoiceTriggerSource);
    rig.setMode(GetParam());
    rig.params().Cut = cutoffFor(2000.0);
    fillBlockInput(rig, 0.5f);
    // A group is four samples, so group 5 starts at sample 20; group 2 would end the mute at
    // sample 8.
    rig.modRow(kVoiceTriggerSource)[2] = 1.f;
    rig.modRow(kVoiceTriggerSource)[5] = 1.f; // the later one counts
    rig.call(0, 4);
    EXPECT_EQ(rig.voice()->getTriggerGroup(), 5);
    const float* out = rig.engine.channel(2);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(out[i], 0.f) << i;
    double after = 0.0;
    for (int i = 20; i < 64; ++i)
        after = std::max(after, std::fabs(double(out[i])));
    EXPECT_GT(after, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Families, MatrixFilterTrigger, ::testing::Values(3, 11, 15, 27, 39, 48, 50, 52), ReadableParamName());

TEST(MatrixFilterVoice, TriggerCountsOnlyInABlockThatResets)
{
    FilterRig rig(48000.f, kVoiceTriggerSource);
    rig.setMode(3);
    fillBlockInput(rig, 0.5f);
    // The first call resets the new voice, so the next block in sequence is one that continues.
    rig.call(0, 4);
    rig.nextBlock();
    rig.modRow(kVoiceTriggerSource)[5] = 1.f;
    rig.call(0, 4);
    // 1000 means no trigger was taken; a block has only groups 0 to 15.
    EXPECT_EQ(rig.voice()->getTriggerGroup(), 1000) << "a continuing block ignores the trigger";
    // the same tick again is a break in the sequence: the voice resets and scans
    rig.call(0, 4);
    EXPECT_EQ(rig.voice()->getTriggerGroup(), 5);
    // an event (a new note) resets too
    rig.nextBlock();
    rig.voice()->event(1, 0.f, 0.f);
    rig.call(0, 4);
    EXPECT_EQ(rig.voice()->getTriggerGroup(), 5);
}

TEST(MatrixFilterVoice, TypeChangeContinuesFromThePreviousOutput)
{
    FilterRig rig;
    rig.setMode(48);
    rig.params().Cut = cutoffFor(800.0);
    int block = 0;
    for (; block < 40; ++block)
    {
        fillBlockSine(rig, block, 220.f);
        rig.call(0, 4);
        rig.nextBlock();
    }
    // The last sample of the 40th block, still in the buffer; the new type's output has to start
    // from here.
    const float last = rig.engine.channel(2)[63];
    rig.setMode(9); // high-pass: a very different output
    fillBlockSine(rig, block, 220.f);
    rig.call(0, 4);
    const float* out = rig.engine.channel(2);
    EXPECT_NEAR(out[0], last, 0.02f);
    // an unsmoothed render of the new type from the same point
    FilterRig plain;
    plain.setMode(9);
    plain.params().Cut = cutoffFor(800.0);
    // Puts the plain rig at the same tick, so the two differ only in their past.
    plain.engine.globals.totalTicks = rig.engine.globals.totalTicks;
    fillBlockSine(plain, block, 220.f);
    plain.call(0, 4);
    const float* raw = plain.engine.channel(2);
    // The voice adds the gap between its last output and the new type's first raw sample,
    // shrinking by 0.99 per sample from the first on: 0.99 of it is left at sample 0, 0.895 at
    // sample 10 and 0.526 at sample 63.
    const float step = last - raw[0];
    // Without a clear step the checks below would pass even with no smoothing at all.
    ASSERT_GT(std::fabs(step), 0.01f);
    for (int i : {0, 10, 63})
        EXPECT_NEAR(out[i] - raw[i], step * std::pow(0.99f, float(i + 1)), 1e-4f) << i;
}

// A field of the record changed alone in the middle of a note is heard from the next block on, from
// the record's first bytes to its last (the voice reads its record again only when its bits move).
TEST(MatrixFilterVoice, AFieldChangedAloneIsHeardInTheNextBlock)
{
    using Quenta3_MatrixFilter::Parameter;
    struct FieldCase
    {
        const char* name;
        void (*change)(Parameter& p);
    };
    // Each change must alter the sound by itself with the settings below. The modulo keeps s2FT
    // and s1FT within 0 to 11 after the step up from their defaults.
    const FieldCase cases[] = {
        {"Cut", [](Parameter& p) { p.Cut += 7.f; }},
        {"Res", [](Parameter& p) { p.Res += 30.f; }},
        {"KeyScl", [](Parameter& p) { p.KeyScl += 50.f; }},
        {"s2FT", [](Parameter& p) { p.s2FT = (p.s2FT + 1) % 12; }},
        {"s1FT", [](Parameter& p) { p.s1FT = (p.s1FT + 1) % 12; }},
    };
    for (const FieldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FilterRig held, changed;
        for (FilterRig* rig : {&held, &changed})
        {
            rig->setMode(2);
            rig->params().Cut = cutoffFor(800.0);
            rig->params().Res = 40.f;
            // KeyScl can only be heard when the key source delivers a pitch, so row 1 holds 0.5
            // for all 16 groups of a block.
            std::fill(rig->modRow(1), rig->modRow(1) + 16, 0.5f); // a pitch for key follow
            rig->params().KeySrc = 1;
        }
        for (int block = 0; block < 8; ++block)
        {
            // Blocks 0 to 5 prove the two rigs identical to the bit; from block 6 on, a difference
            // can come from the changed field alone.
            if (block == 6) c.change(changed.params());
            for (FilterRig* rig : {&held, &changed})
            {
                fillBlockSine(*rig, block, 220.f);
                rig->call(0, 4);
                rig->nextBlock();
            }
            const bool same =
                std::memcmp(held.engine.channel(2), changed.engine.channel(2), 64 * sizeof(float)) == 0;
            EXPECT_EQ(same, block < 6) << "block " << block;
        }
    }
}

TEST(MatrixFilterVoice, TypesWithoutKernelsOutputSilenceNotStaleBuffers)
{
    for (int32_t mode : {105, -1, 1000})
    {
        FilterRig rig;
        rig.setMode(3);
        rig.render(sineSignal(640, 0.5f, 300.f, 48000.f)); // fills every working buffer
        const float last = rig.engine.channel(2)[63];
        rig.setMode(mode);
        const Stereo out = rig.render(sineSignal(2048, 0.5f, 300.f, 48000.f));
        // only the decaying step of the type change, then nothing
        EXPECT_NEAR(out.left[0], 0.99f * last, 1e-6f) << mode;
        EXPECT_NEAR(out.left[99], last * std::pow(0.99f, 100.f), 1e-5f) << mode;
        // Exactly 0 is asked for: 0.99 to the power of 1024 is still about 3.4e-5, so the voice
        // must drop the step at some point and not merely multiply it on.
        EXPECT_EQ(peakOf(out.left, 1024), 0.0) << mode;
        EXPECT_EQ(peakOf(out.right, 1024), 0.0) << mode;
    }
}

TEST(MatrixFilterVoice, ModeOutsideTheListWithoutAResetFadesToSilence)
{
    FilterRig rig;
    rig.setMode(3);
    rig.render(sineSignal(640, 0.5f, 300.f, 48000.f));
    rig.params().Mode = 500; // written straight into the record
    const Stereo out = rig.render(sineSignal(2048, 0.5f, 300.f, 48000.f));
    EXPECT_TRUE(allFinite(out));
    EXPECT_LT(peakOf(out.left, 1024), 1e-6);
}

TEST(MatrixFilterVoice, SideChainModulatesTheCutoffOnlyWhenRoutedAndInRange)
{
    const Stereo in = sineSignal(2048, 0.5f, 500.f, 48000.f);
    auto renderWith = [&](float fmAmount, int32_t sideChain)
    {
        FilterRig rig;
        rig.setMode(3);
        rig.params().Cut = cutoffFor(1000.0);
        rig.params().filtFM = fmAmount;
        if (sideChain != Q3MatrixFilterImpl::kNoSideChain) rig.module->setSideChainBuffer(sideChain);
        // Filled once, ahead of all blocks, with a constant 0.9 in the pair 6 and 7.
        for (int i = 0; i < 64; ++i)
            rig.engine.channel(6)[i] = rig.engine.channel(7)[i] = 0.9f;
        return rig.render(in);
    };
    const Stereo plain = renderWith(0.f, Q3MatrixFilterImpl::kNoSideChain);
    // 15 would pair with a channel 16 that lies outside the channels, so it has to count as out of
    // range, as 16 and -7 do. The modulation must then do nothing, even with filtFM at 24.
    for (int32_t unusable : {Q3MatrixFilterImpl::kNoSideChain, 15, 16, -7})
    {
        const Stereo fm = renderWith(24.f, unusable);
        for (size_t i = 0; i < plain.left.size(); ++i)
            ASSERT_NEAR(fm.left[i], plain.left[i], 1e-6f) << unusable << " " << i;
    }
    const Stereo routed = renderWith(24.f, 6);
    // The raised cutoff lets more of the 500 Hz sine through; the level is measured from sample
    // 1024, to leave out the start.
    EXPECT_GT(amplitudeAt(routed.left, 500.0, 48000.0, 1024),
              1.2 * amplitudeAt(plain.left, 500.0, 48000.0, 1024));
}

TEST(MatrixFilterVoice, NonFiniteParametersAndAudioStayFiniteAndRecover)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t mode : {0, 3, 7, 11, 15, 27, 39, 48, 49, 50, 51, 52, 53})
    {
        FilterRig rig;
        rig.setMode(mode);
        rig.params().Cut = nan;
        rig.params().Res = nan;
        rig.params().Drv = inf;
        rig.params().FM1 = -inf;
        rig.params().KeyScl = nan;
        rig.params().filtFM = nan;
        Stereo in = sineSignal(1024, 0.5f, 300.f, 48000.f);
        in.left[10] = nan;
        in.right[20] = inf;
        in.left[30] = -1e30f;
        EXPECT_TRUE(allFinite(rig.render(in))) << mode;
        // All six fields set to non-finite values are made finite before the reset, so the voice
        // restarts with usable settings; a peak above 1e-3 then shows that it sounds again.
        rig.params().Cut = cutoffFor(1000.0);
        rig.params().Res = 20.f;
        rig.params().Drv = 10.f;
        rig.params().FM1 = 0.f;
        rig.params().KeyScl = 0.f;
        rig.params().filtFM = 0.f;
        rig.voice()->reset();
        const Stereo after = rig.render(sineSignal(4096, 0.5f, 300.f, 48000.f));
        EXPECT_TRUE(allFinite(after)) << mode;
        EXPECT_GT(peakOf(after.left, 2048), 1e-3) << mode;
    }
}

TEST(MatrixFilterVoice, UnusualHostRatesStayInsideTheBuffers)
{
    for (float rate : {22050.f, 44100.f, 96000.f, 384000.f})
        for (int32_t mode : {0, 3, 20, 44, 48, 52, 84, 90})
        {
            FilterRig rig(rate);
            rig.setMode(mode);
            rig.params().Cut = cutoffFor(rate / 8.0);
            rig.params().Res = 80.f;
            const Stereo out = rig.render(sineSignal(2048, 0.5f, rate / 20.f, rate));
            EXPECT_TRUE(allFinite(out)) << rate << " " << mode;
            // The largest case here is type 84 at 22050 or 44100 Hz: factor 16 gives 1024 samples
            // for a block of 64.
            EXPECT_LE(rig.voice()->getFactor() * 64, MatrixFilterDSP::kMaxOversampled);
        }
}

TEST(MatrixFilterVoice, BadBlocksAndRatesWriteNothingOrSilence)
{
    FilterRig rig;
    rig.setMode(3);
    fillBlockInput(rig, 0.5f);
    // A marker: rejected and empty calls must leave the output untouched, whereas an unusable rate
    // further down must overwrite it with silence.
    rig.engine.channel(2)[0] = 7.f;
    rig.call(3, 4); // beyond the sub-block
    rig.call(-1, 1);
    EXPECT_EQ(rig.engine.channel(2)[0], 7.f);
    rig.call(0, 0); // an empty block
    EXPECT_EQ(rig.engine.channel(2)[0], 7.f);
    rig.record.outputOffset = 15; // its pair lies outside the channels
    rig.call(0, 4);
    rig.record.outputOffset = 2;
    rig.setRate(std::numeric_limits<float>::quiet_NaN());
    rig.call(0, 4);
    EXPECT_EQ(rig.engine.channel(2)[0], 0.f);
    rig.setRate(0.f);
    rig.call(0, 4);
    EXPECT_EQ(rig.engine.channel(3)[63], 0.f);
}

TEST(MatrixFilterVoice, AVoiceStartingInsideABlockContinuesIntoTheNext)
{
    FilterRig rig(48000.f, kVoiceTriggerSource);
    rig.setMode(27);
    fillBlockInput(rig, 0.5f);
    // Sub-blocks 2 and 3 run to the end of the block, so call(0, 4) in the next one follows
    // without a break and no reset takes place.
    rig.call(2, 2);
    rig.nextBlock();
    rig.modRow(kVoiceTriggerSource)[1] = 1.f;
    rig.call(0, 4);
    EXPECT_EQ(rig.voice()->getTriggerGroup(), 1000);
    // After a reset the trigger at group 1 would mute samples 0 to 3.
    EXPECT_NE(rig.engine.channel(2)[0], 0.f);
}

TEST(MatrixFilterVoice, ProcessingAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "allocation counting is off under the sanitizer";
    for (int32_t mode : {3, 20, 32, 44, 48, 50, 52, 60})
    {
        FilterRig rig(48000.f, kVoiceTriggerSource);
        rig.setMode(mode);
        rig.params().filtFM = 12.f;
        rig.module->setSideChainBuffer(6);
        fillBlockInput(rig, 0.3f);
        // Counting starts once the rig is built and set up, and covers the first block with its
        // reset as well as the steady ones; the routed side chain and filtFM bring the modulation
        // path in.
        AllocationCounter::start();
        for (int block = 0; block < 8; ++block)
        {
            rig.call(0, 4);
            rig.nextBlock();
        }
        EXPECT_EQ(AllocationCounter::stop(), 0) << mode;
    }
}
