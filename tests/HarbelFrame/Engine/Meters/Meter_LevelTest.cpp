#include "ReadableParamName.h"
#include "Engine/Meters/HB_LevelMeter.h"
#include "Core/Log/HB_SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr int32_t kMeterBlock = 64;
const float kSilentVUStep = std::sqrt(HB_LevelMeter::kSilentMeanSquare);

// Sixteen channel buffers and the pointer table the render hands over.
struct Channels
{
    Channels() : data(16, std::vector<float>(4096, 0.f))
    {
        for (int c = 0; c < 16; ++c)
            pointers[c] = data[c].data();
    }
    void fill(int c, float value) { std::fill(data[c].begin(), data[c].end(), value); }

    using Pointers = std::array<const float*, 16>;
    std::vector<std::vector<float>> data;
    Pointers pointers{};
};

void meterOutputs(HB_LevelMeter& meter, const Channels& channels, int32_t count,
                  int32_t samples = kMeterBlock, double period = 1.0 / 48000.0)
{
    meter.update(HB_LevelMeter::kOutputs, channels.pointers.data(), count, samples, period, true);
}

bool allFinite(const HB_LevelMeter& meter)
{
    for (int c = 0; c < 16; ++c)
        if (!std::isfinite(meter.inputVU(c)) || !std::isfinite(meter.inputPeak(c)) ||
            !std::isfinite(meter.outputVU(c)) || !std::isfinite(meter.outputPeak(c)))
            return false;
    return std::isfinite(meter.inputVUdB()) && std::isfinite(meter.inputPeakdB()) &&
           std::isfinite(meter.outputVUdB()) && std::isfinite(meter.outputPeakdB()) &&
           std::isfinite(meter.outputPeakLinear()) && std::isfinite(meter.heldOutputPeak()) &&
           std::isfinite(meter.peakHoldTime());
}

TEST(MeterLevel, FullScaleGivesPeakOneAndZeroDecibelsOnBothSides)
{
    Channels channels;
    channels.fill(0, 1.f);
    channels.fill(1, -1.f);
    HB_LevelMeter meter;
    meter.update(HB_LevelMeter::kInputs, channels.pointers.data(), 2, kMeterBlock, 1.0 / 48000.0, true);
    meterOutputs(meter, channels, 2);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ(meter.inputPeak(c), 1.f);
        EXPECT_FLOAT_EQ(meter.outputPeak(c), 1.f);
        // mean square 1 x 0.03 on a fresh VU of 0
        EXPECT_FLOAT_EQ(meter.outputVU(c), std::sqrt(0.03f));
    }
    EXPECT_NEAR(meter.inputPeakdB(), 0.f, 1e-5f);
    EXPECT_NEAR(meter.outputPeakdB(), 0.f, 1e-5f);
    EXPECT_FLOAT_EQ(meter.outputPeakLinear(), 1.f);
    EXPECT_FLOAT_EQ(meter.heldOutputPeak(), 1.f);
}

TEST(MeterLevel, SilenceDecaysPeakPerCallAndPerFourSamplesAndVUTowardsItsFloor)
{
    Channels channels;
    channels.fill(0, 1.f);
    HB_LevelMeter meter;
    meterOutputs(meter, channels, 1);
    channels.fill(0, 0.f);
    meterOutputs(meter, channels, 1);
    float expected = 1.f * 0.999f;
    for (int step = 0; step < kMeterBlock / 4; ++step)
        expected *= 0.997f;
    EXPECT_FLOAT_EQ(meter.outputPeak(0), expected);

    for (int call = 0; call < 500; ++call)
        meterOutputs(meter, channels, 1);
    EXPECT_NEAR(meter.outputVU(0), kSilentVUStep / 0.07f, 1e-6f);
    EXPECT_LT(meter.outputPeak(0), 1e-6f);
}

// The peak after one silent call of kMeterBlock samples, as the meter works it out.
float silentPeakStep(float peak)
{
    float lane = peak * 0.999f;
    for (int step = 0; step < kMeterBlock / 4; ++step)
        lane = std::max(lane * 0.997f, 0.f);
    return (lane + lane + lane + lane) * 0.25f;
}

// The meter's arithmetic one sample at a time: the magnitude, NaN as 0 and capped; four peak lanes,
// lane k taking samples 4 i + k; the squares summed in the samples' order. Samples beyond the
// last whole group of four are left out.
void meterByHand(float& peak, float& vu, const float* x, int32_t samples)
{
    const auto level = [](float v)
    {
        const float m = std::fabs(v);
        return m <= HB_LevelMeter::kMaxLevel ? m : (m > HB_LevelMeter::kMaxLevel ? HB_LevelMeter::kMaxLevel : 0.f);
    };
    float lanes[4];
    std::fill(lanes, lanes + 4, peak * 0.999f);
    float sum = 0.f;
    for (int32_t i = 0; i + 4 <= samples; i += 4)
        for (int32_t k = 0; k < 4; ++k)
        {
            const float l = level(x[i + k]);
            lanes[k] = std::max(l, lanes[k] * 0.997f);
            sum += l * l;
        }
    peak = (lanes[0] + lanes[1] + lanes[2] + lanes[3]) * 0.25f;
    float meanSquare = samples > 0 ? sum * 0.03f / static_cast<float>(samples) : 0.f;
    if (meanSquare == 0.f) meanSquare = HB_LevelMeter::kSilentMeanSquare;
    vu = vu * 0.93f + std::sqrt(meanSquare);
}

// Peak and VU are the arithmetic one sample at a time, bit for bit, over calls of several lengths
// on noise with the odd NaN, infinity, huge value and stretch of silence; three channels, so that
// both the channels metered two to a pass and the one left alone are checked; with the VEX
// encoding (where the processor has AVX) and without.
class MeterLevelPass : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

TEST_P(MeterLevelPass, ValuesAreTheOneSampleArithmeticBitForBit)
{
    constexpr int32_t kChannels = 3;
    HB_LevelMeter meter;
    Channels channels;
    float peak[kChannels] = {}, vu[kChannels] = {};
    uint32_t seed = 99;
    for (int32_t call = 0; call < 60; ++call)
    {
        const int32_t samples = call % 5 == 3 ? 37 : kMeterBlock;
        for (int32_t c = 0; c < kChannels; ++c)
            for (int32_t j = 0; j < samples; ++j)
            {
                seed = seed * 1664525u + 1013904223u;
                const int32_t kind = static_cast<int32_t>(seed >> 24);
                float v = float(int32_t(seed) >> 8) * (call < 20 ? 1e-7f : 1e-9f);
                if (kind == 7) v = std::numeric_limits<float>::quiet_NaN();
                if (kind == 8) v = -std::numeric_limits<float>::infinity();
                if (kind == 9) v = 3e20f;
                if (call % 7 == 6) v = j % 2 ? -0.f : 0.f;
                channels.data[c][j] = v;
            }
        meterOutputs(meter, channels, kChannels, samples);
        for (int32_t c = 0; c < kChannels; ++c)
        {
            meterByHand(peak[c], vu[c], channels.data[c].data(), samples);
            ASSERT_EQ(std::bit_cast<uint32_t>(meter.outputPeak(c)), std::bit_cast<uint32_t>(peak[c]))
                << "call " << call << " channel " << c;
            ASSERT_EQ(std::bit_cast<uint32_t>(meter.outputVU(c)), std::bit_cast<uint32_t>(vu[c]))
                << "call " << call << " channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MeterLevel, MeterLevelPass, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Vex" : "Plain"; });

// Long silence brings a meter to rest (both values where the silent step leaves them); at rest the
// render leaves out the sums. Values must stay those of the silent step, and sound after the rest
// must meter from them; a NaN is silence to the meter and -0 is silence.
TEST(MeterLevel, AtRestSilenceKeepsTheSilentStepsFixedPointAndSoundMetersFromIt)
{
    Channels channels;
    channels.fill(0, 0.5f);
    channels.fill(1, 0.5f);
    HB_LevelMeter meter;
    meterOutputs(meter, channels, 2);
    channels.fill(0, 0.f);
    channels.fill(1, -0.f);
    for (int call = 0; call < 20000; ++call)
        meterOutputs(meter, channels, 2);
    const float restVU = meter.outputVU(0);
    const float restPeak = meter.outputPeak(0);
    EXPECT_EQ(restVU * 0.93f + kSilentVUStep, restVU);
    EXPECT_EQ(silentPeakStep(restPeak), restPeak);
    EXPECT_EQ(meter.outputVU(1), restVU);
    EXPECT_EQ(meter.outputPeak(1), restPeak);
    const float restdB = meter.outputVUdB();
    meterOutputs(meter, channels, 2);
    EXPECT_EQ(meter.outputVU(1), restVU);
    EXPECT_EQ(meter.outputVUdB(), restdB);

    channels.data[1][9] = std::numeric_limits<float>::quiet_NaN();
    channels.fill(0, 1.f);
    meterOutputs(meter, channels, 2);
    EXPECT_FLOAT_EQ(meter.outputPeak(0), 1.f);
    EXPECT_FLOAT_EQ(meter.outputVU(0), restVU * 0.93f + std::sqrt(0.03f));
    EXPECT_EQ(meter.outputVU(1), restVU);
    EXPECT_EQ(meter.outputPeak(1), restPeak);
    channels.fill(0, 0.f);
    meterOutputs(meter, channels, 2);
    EXPECT_EQ(meter.outputPeak(0), silentPeakStep(1.f));
}

// A channel at rest is looked at whole: one sounding sample anywhere in a call, in the runs of
// sixteen and in the groups of four after them, meters from the rest values as the one-sample
// arithmetic does. Each channel sounds at a position of its own.
TEST(MeterLevel, AtRestOneSoundingSampleAnywhereMetersFromTheRest)
{
    struct Case
    {
        int32_t samples;
        int32_t positions[16];
    };
    const Case cases[] = {
        {64, {0, 3, 4, 11, 12, 13, 14, 15, 16, 31, 32, 47, 48, 60, 62, 63}},
        {36, {0, 5, 10, 15, 16, 17, 18, 19, 20, 23, 24, 27, 28, 31, 32, 35}},
    };
    for (const Case& c : cases)
    {
        Channels channels;
        HB_LevelMeter meter;
        for (int call = 0; call < 20000; ++call) // to rest from the first values
            meterOutputs(meter, channels, 16, c.samples);
        float peak[16], vu[16];
        for (int32_t ch = 0; ch < 16; ++ch)
        {
            peak[ch] = meter.outputPeak(ch);
            vu[ch] = meter.outputVU(ch);
            channels.data[static_cast<size_t>(ch)][static_cast<size_t>(c.positions[ch])] = 0.5f;
        }
        meterOutputs(meter, channels, 16, c.samples);
        for (int32_t ch = 0; ch < 16; ++ch)
        {
            meterByHand(peak[ch], vu[ch], channels.data[static_cast<size_t>(ch)].data(), c.samples);
            EXPECT_EQ(std::bit_cast<uint32_t>(meter.outputPeak(ch)), std::bit_cast<uint32_t>(peak[ch]))
                << c.samples << " samples, sounding at " << c.positions[ch];
            EXPECT_EQ(std::bit_cast<uint32_t>(meter.outputVU(ch)), std::bit_cast<uint32_t>(vu[ch]))
                << c.samples << " samples, sounding at " << c.positions[ch];
        }
    }
}

// Fewer than four samples meter nothing: the peak only decays per call and the VU takes the
// silent step. An empty block must not divide by zero.
class MeterShortBlock : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(MeterShortBlock, KeepsDecayedPeakAndAddsSilentStep)
{
    Channels channels;
    channels.fill(0, 0.5f);
    HB_LevelMeter meter;
    meterOutputs(meter, channels, 1);
    const float peak = meter.outputPeak(0);
    const float vu = meter.outputVU(0);
    meterOutputs(meter, channels, 1, GetParam());
    EXPECT_FLOAT_EQ(meter.outputPeak(0), peak * 0.999f);
    EXPECT_FLOAT_EQ(meter.outputVU(0), vu * 0.93f + kSilentVUStep);
    EXPECT_TRUE(allFinite(meter));
}

INSTANTIATE_TEST_SUITE_P(Lengths, MeterShortBlock, ::testing::Values(0, 1, 3, -5), ReadableParamName());

TEST(MeterLevel, UnmeteredAndNullChannelsReadAbsentAndDoNotCount)
{
    Channels channels;
    for (int c = 0; c < 16; ++c)
        channels.fill(c, 0.25f);
    channels.fill(0, 0.5f);
    channels.pointers[0] = nullptr; // the loudest channel is absent
    HB_LevelMeter meter;
    meterOutputs(meter, channels, 2);
    EXPECT_FLOAT_EQ(meter.outputPeak(1), 0.25f);
    EXPECT_FLOAT_EQ(meter.outputPeakLinear(), 0.25f);
    for (int c : {0, 2, 3, 15})
    {
        EXPECT_FLOAT_EQ(meter.outputVU(c), HB_LevelMeter::kAbsentVU) << c;
        EXPECT_FLOAT_EQ(meter.outputPeak(c), HB_LevelMeter::kAbsentPeak) << c;
    }
}

// Each side stores a channel absent once and leaves it while it stays so; every change of the
// examined count, a channel going null, a bypass reset and a plug-in without input buses in between
// must still leave every channel reading exactly what that step alone gives it.
TEST(MeterLevel, EveryStepShowsItsOwnAbsentAndPresentChannels)
{
    enum Kind
    {
        kMeter,    // both sides metered: channels, nullChannel
        kBypass,   // resetForBypass(channels)
        kNoInputs, // outputs metered as kMeter, inputs without input buses
    };
    struct Step
    {
        Kind kind;
        int32_t channels;
        int32_t nullChannel = -1;
    };
    const Step steps[] = {
        {kMeter, 4},  {kMeter, 2},    {kMeter, 6, 1}, {kMeter, 6},    {kBypass, 5},    {kMeter, 1},
        {kBypass, 3}, {kNoInputs, 2}, {kMeter, 1},    {kNoInputs, 3}, {kMeter, 16, 7}, {kMeter, 0},
    };
    Channels channels;
    for (int c = 0; c < 16; ++c)
        channels.fill(c, 0.25f);
    HB_LevelMeter meter;
    int32_t index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        Channels::Pointers pointers = channels.pointers;
        if (step.nullChannel >= 0) pointers[static_cast<size_t>(step.nullChannel)] = nullptr;
        if (step.kind == kBypass)
            meter.resetForBypass(step.channels);
        else
        {
            meter.update(HB_LevelMeter::kInputs, pointers.data(), step.channels, kMeterBlock, 1.0 / 48000.0,
                         step.kind == kMeter);
            meter.update(HB_LevelMeter::kOutputs, pointers.data(), step.channels, kMeterBlock, 1.0 / 48000.0,
                         true);
        }
        for (int32_t c = 0; c < 16; ++c)
        {
            const bool present = c < step.channels && c != step.nullChannel;
            float vu = HB_LevelMeter::kAbsentVU, peak = HB_LevelMeter::kAbsentPeak; // absent
            if (present && step.kind == kBypass) vu = peak = 0.f;
            const bool sounding = present && step.kind != kBypass;
            for (const bool inputs : {true, false})
            {
                const float readVU = inputs ? meter.inputVU(c) : meter.outputVU(c);
                const float readPeak = inputs ? meter.inputPeak(c) : meter.outputPeak(c);
                if (inputs && step.kind == kNoInputs)
                {
                    EXPECT_EQ(readVU, HB_LevelMeter::kNoInputVU) << "input " << c;
                    EXPECT_EQ(readPeak, HB_LevelMeter::kNoInputPeak) << "input " << c;
                }
                else if (sounding) // metered from what the channel read before
                {
                    EXPECT_NE(readVU, HB_LevelMeter::kAbsentVU) << (inputs ? "input " : "output ") << c;
                    EXPECT_GT(readPeak, 0.f) << (inputs ? "input " : "output ") << c;
                }
                else
                {
                    EXPECT_EQ(readVU, vu) << (inputs ? "input " : "output ") << c;
                    EXPECT_EQ(readPeak, peak) << (inputs ? "input " : "output ") << c;
                }
            }
        }
    }
}

TEST(MeterLevel, NoInputBusesSetsTheInputIdleValues)
{
    Channels channels;
    channels.fill(0, 1.f);
    HB_LevelMeter meter;
    meter.update(HB_LevelMeter::kInputs, channels.pointers.data(), 2, kMeterBlock, 1.0 / 48000.0, false);
    for (int c = 0; c < 16; ++c)
    {
        EXPECT_FLOAT_EQ(meter.inputVU(c), 0.f);
        EXPECT_FLOAT_EQ(meter.inputPeak(c), -1.f);
    }
    EXPECT_FLOAT_EQ(meter.inputVUdB(), -100.f);
    EXPECT_FLOAT_EQ(meter.inputPeakdB(), -100.f);
}

TEST(MeterLevel, UnknownDirectionChangesNothing)
{
    Channels channels;
    channels.fill(0, 1.f);
    HB_LevelMeter meter;
    meter.update(2, channels.pointers.data(), 2, kMeterBlock, 1.0 / 48000.0, true);
    meter.update(-1, channels.pointers.data(), 2, kMeterBlock, 1.0 / 48000.0, true);
    EXPECT_FLOAT_EQ(meter.inputPeak(0), 0.f);
    EXPECT_FLOAT_EQ(meter.outputPeak(0), 0.f);
    EXPECT_FLOAT_EQ(meter.outputPeakdB(), HB_LevelMeter::kFloordB);
}

struct DecibelCase
{
    float level;
    float decibels;
    float tolerance;
};

class MeterDecibels : public ::testing::TestWithParam<DecibelCase>
{
};

TEST_P(MeterDecibels, ApproximatesTwentyLogTen)
{
    const DecibelCase& c = GetParam();
    EXPECT_NEAR(HB_LevelMeter::toDecibels(c.level), c.decibels, c.tolerance) << c.level;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, MeterDecibels,
    ::testing::Values(DecibelCase{1.f, 0.f, 1e-6f}, DecibelCase{2.f, 6.0377364f, 1e-5f},
                      DecibelCase{0.5f, -6.0377364f, 1e-5f}, DecibelCase{0.1f, -20.f, 0.2f},
                      DecibelCase{0.001f, -60.f, 0.3f}, DecibelCase{1e-9f, -160.f, 0.f},
                      DecibelCase{0.f, -160.f, 0.f}, DecibelCase{-1.f, -160.f, 0.f},
                      DecibelCase{std::numeric_limits<float>::quiet_NaN(), -160.f, 0.f}), ReadableParamName());

TEST(MeterHold, HeldPeakStaysFourSecondsThenFallsPerCall)
{
    Channels channels;
    channels.fill(0, 0.5f);
    HB_LevelMeter meter;
    const double oneSecondPerCall = 1.0 / kMeterBlock;
    meterOutputs(meter, channels, 1, kMeterBlock, oneSecondPerCall);
    EXPECT_FLOAT_EQ(meter.heldOutputPeak(), 0.5f);
    EXPECT_DOUBLE_EQ(meter.peakHoldTime(), 0.0);
    channels.fill(0, 0.f);
    for (int second = 1; second <= 4; ++second)
    {
        meterOutputs(meter, channels, 1, kMeterBlock, oneSecondPerCall);
        EXPECT_FLOAT_EQ(meter.heldOutputPeak(), 0.5f) << second;
    }
    meterOutputs(meter, channels, 1, kMeterBlock, oneSecondPerCall);
    EXPECT_FLOAT_EQ(meter.heldOutputPeak(), 0.5f * 0.9f);
    meterOutputs(meter, channels, 1, kMeterBlock, oneSecondPerCall);
    EXPECT_FLOAT_EQ(meter.heldOutputPeak(), 0.5f * 0.9f * 0.9f);

    channels.fill(0, 0.8f); // a louder peak is held afresh
    meterOutputs(meter, channels, 1, kMeterBlock, oneSecondPerCall);
    EXPECT_FLOAT_EQ(meter.heldOutputPeak(), 0.8f);
    EXPECT_DOUBLE_EQ(meter.peakHoldTime(), 0.0);
}

TEST(MeterHold, BypassResetZeroesHandledChannelsAndMarksTheRestAbsent)
{
    Channels channels;
    channels.fill(0, 1.f);
    channels.fill(1, 1.f);
    HB_LevelMeter meter;
    meter.update(HB_LevelMeter::kInputs, channels.pointers.data(), 2, kMeterBlock, 1.0 / 48000.0, true);
    meterOutputs(meter, channels, 2);
    meter.resetForBypass(1);
    EXPECT_FLOAT_EQ(meter.inputVU(0), 0.f);
    EXPECT_FLOAT_EQ(meter.outputPeak(0), 0.f);
    for (int c = 1; c < 16; ++c)
    {
        EXPECT_FLOAT_EQ(meter.inputVU(c), -1.f);
        EXPECT_FLOAT_EQ(meter.outputVU(c), -1.f);
        EXPECT_FLOAT_EQ(meter.inputPeak(c), 0.f);
        EXPECT_FLOAT_EQ(meter.outputPeak(c), 0.f);
    }
}

TEST(MeterBadInput, NaNSamplesCountAsSilenceAndNeverSpread)
{
    Channels channels;
    channels.fill(0, std::numeric_limits<float>::quiet_NaN());
    channels.fill(1, 0.5f);
    channels.data[1][5] = std::numeric_limits<float>::quiet_NaN();
    HB_LevelMeter meter;
    for (int call = 0; call < 3; ++call)
    {
        meter.update(HB_LevelMeter::kInputs, channels.pointers.data(), 2, kMeterBlock, 1.0 / 48000.0, true);
        meterOutputs(meter, channels, 2);
    }
    EXPECT_TRUE(allFinite(meter));
    EXPECT_FLOAT_EQ(meter.outputPeak(0), 0.f);
    EXPECT_FLOAT_EQ(meter.outputPeak(1), 0.5f);
}

TEST(MeterBadInput, InfiniteAndHugeSamplesAreCapped)
{
    Channels channels;
    channels.fill(0, std::numeric_limits<float>::infinity());
    channels.fill(1, -std::numeric_limits<float>::max());
    HB_LevelMeter meter;
    for (int call = 0; call < 100; ++call)
        meterOutputs(meter, channels, 2, 4096);
    EXPECT_TRUE(allFinite(meter));
    EXPECT_FLOAT_EQ(meter.outputPeak(0), HB_LevelMeter::kMaxLevel);
    EXPECT_FLOAT_EQ(meter.outputPeakLinear(), HB_LevelMeter::kMaxLevel);
}

TEST(MeterBadInput, OutOfRangeCountsIndexesAndPeriodsAreHarmless)
{
    Channels channels;
    channels.fill(0, 1.f);
    HB_LevelMeter meter;
    meterOutputs(meter, channels, 40);          // clamped to 16 channels
    EXPECT_FLOAT_EQ(meter.outputPeak(15), 0.f); // channel 15 exists and is silent
    meterOutputs(meter, channels, -3);
    EXPECT_FLOAT_EQ(meter.outputPeak(0), HB_LevelMeter::kAbsentPeak);
    meter.update(HB_LevelMeter::kOutputs, nullptr, 2, kMeterBlock, 1.0 / 48000.0, true);
    const double holdTime = meter.peakHoldTime();
    meterOutputs(meter, channels, 1, kMeterBlock, std::numeric_limits<double>::quiet_NaN());
    meterOutputs(meter, channels, 1, kMeterBlock, -1.0);
    EXPECT_DOUBLE_EQ(meter.peakHoldTime(), holdTime); // no usable period: no time passes
    meter.resetForBypass(99);
    meter.resetForBypass(-1);
    EXPECT_TRUE(allFinite(meter));
    for (int c : {-1, 16, 1000})
    {
        EXPECT_FLOAT_EQ(meter.inputVU(c), HB_LevelMeter::kAbsentVU);
        EXPECT_FLOAT_EQ(meter.outputVU(c), HB_LevelMeter::kAbsentVU);
        EXPECT_FLOAT_EQ(meter.inputPeak(c), HB_LevelMeter::kAbsentPeak);
        EXPECT_FLOAT_EQ(meter.outputPeak(c), HB_LevelMeter::kAbsentPeak);
    }
}

} // namespace
