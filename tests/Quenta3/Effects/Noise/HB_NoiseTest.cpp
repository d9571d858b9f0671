/*
 * The noise module is run inside a small engine rig, and its shape envelope is also run on its
 * own. NoiseRig writes gate, trigger, key and velocity into modulation rows, sets parameters and
 * renders silence or a test signal through the module; the tests then measure level, timing, exact
 * equality or stored bytes. Rows keep their values between renders, so the order of gate changes
 * and voice starts is part of each scenario. EnvelopeRun skips the module and steps a single span
 * frame sample by sample.
 */
#include "Effects/Noise/HB_Noise.h"

#include "AllocationCounter.h"
#include "Core/System/HB_RealTimeThread.h"
#include "Effects/EffectTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace HB_Noise;
using effecttest::Stereo;

namespace
{

// Each source has a row to itself, so a test can move one without touching the others. The numbers
// are indexes into the engine's modulation signals, at 16 floats per row.
constexpr int32_t kGateRow = 3;
constexpr int32_t kTriggerRow = 4;
constexpr int32_t kKeyRow = 5;
constexpr int32_t kVelocityRow = 6;

// A noise module with the voice's sources in rows of its own; the gate starts closed.
struct NoiseRig
{
    explicit NoiseRig(float rate = 48000.f) : rig(rate, "Noise1: Noise 1")
    {
        // The sources must be in place before init, which looks them up.
        rig.engine.sources = {
            {"Gate", kGateRow}, {"Trigger", kTriggerRow}, {"KeyFollow", kKeyRow}, {"Velocity", kVelocityRow}};
        rig.module->init(); // the sources and the default zones
        row(kVelocityRow, 100.f / 127.f);
        // The parameter takes the row number itself, stored as a float.
        rig.set(kTrigger, float(kTriggerRow));
    }
    // The whole row gets one value, so the signal is constant over a block and stays so until the
    // next call.
    void row(int32_t r, float value)
    {
        for (int i = 0; i < 16; ++i)
            rig.engine.modSignals[r * 16 + i] = value;
    }
    // Gives direct access to the module's stored record. Tests use it to plant bytes that would
    // not come through the parameter calls.
    Data& data() { return *static_cast<Data*>(rig.module->getDataBlock()); }
    // blocks of silence in, the noise out
    Stereo play(size_t samples) { return rig.render(effecttest::silence(samples)); }
    // The gate stays open after the call, and later renders go on with it until a test closes the
    // row.
    Stereo playGated(size_t samples)
    {
        row(kGateRow, 1.f);
        return play(samples);
    }
    effecttest::EffectRig<HB_NoiseImpl> rig;
};

// Root mean square over the samples from `from` up to but not including `to`; the span must not be
// empty because its length is the divisor.
double rms(const std::vector<float>& x, size_t from, size_t to)
{
    return std::sqrt(effecttest::energy(x, from, to) / double(to - from));
}

TEST(Noise, TableListsAndRecord)
{
    NoiseRig n;
    HB_NoiseImpl* m = n.rig.module;
    EXPECT_EQ(m->countParameters(false), 28);
    // 124 bytes are 31 words of four bytes, so Trigger in word 30 is the last one in the record.
    EXPECT_EQ(m->getDataSize(), 124);
    const HB_Name32* names = nullptr;
    ASSERT_EQ(m->getOptionNames(kType, &names), 9);
    EXPECT_STREQ(names[0], "White ");
    EXPECT_STREQ(names[1], "Pink");
    EXPECT_STREQ(names[8], "Low Bit");
    ASSERT_EQ(m->getOptionNames(kShape, &names), 9);
    EXPECT_STREQ(names[0], "Constant");
    EXPECT_STREQ(names[8], "Single Pulse");
    // storage words: KVsc 7..10, Shape 19, KeySrc 29, Trigger 30
    EXPECT_EQ(HB_NoiseImpl::storageOffset(kKeyVelZones), 7 * 4);
    EXPECT_EQ(HB_NoiseImpl::storageOffset(kShape), 19 * 4);
    EXPECT_EQ(HB_NoiseImpl::storageOffset(kKeySource), 29 * 4);
    EXPECT_EQ(HB_NoiseImpl::storageOffset(kTrigger), 30 * 4);
    EXPECT_EQ(m->getParamInfo(kKeyVelZones)->maxValue, 16.f);
    EXPECT_EQ(m->getLatency(), 0);
    EXPECT_EQ(std::memcmp(n.data().zones, kDefaultZones, 16), 0) << "init writes the default zones";
}

TEST(Noise, RateTexts)
{
    NoiseRig n;
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{0.f, "0.51 Hz"}, {50.f, "5.15 Hz"}, {100.f, "51.9 Hz"}};
    for (const auto& c : cases)
        EXPECT_EQ(n.rig.module->getValueString(kRate, HB_ParamValue::fromFloat(c.value)).toString(), c.text)
            << c.value;
    EXPECT_NEAR(rateHz(0.f), 0.514f, 0.004f); // through the fast power of two
}

TEST(Noise, RateConversionOnlyAwayFrom44And48)
{
    const struct
    {
        float rate;
        // The power of two that takes the host rate to the internal one: 96000 / 2 and 192000 / 4
        // give 48000, 22050 * 2 gives 44100, and 8000 * 8 gives 64000.
        int exponent;
    } cases[] = {{44100.f, 0},   {48000.f, 0}, {96000.f, -1}, {88200.f, -1},
                 {192000.f, -2}, {32000.f, 1}, {22050.f, 1},  {8000.f, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(rateFactorExponent(c.rate), c.exponent) << c.rate;
    // every rate sounds and stays finite
    for (float rate : {44100.f, 96000.f, 192000.f, 32000.f, 22050.f})
    {
        NoiseRig n(rate);
        const Stereo out = n.playGated(8192);
        EXPECT_TRUE(effecttest::allFinite(out)) << rate;
        // Only the second half is measured, so the start of the sound does not lower the level.
        EXPECT_GT(rms(out.left, 4096, 8192), 0.02) << rate;
    }
}

TEST(Noise, VolumeZeroPassesTheInputUnchanged)
{
    for (float rate : {48000.f, 96000.f})
        for (int type = 0; type < kNumTypes; ++type)
        {
            NoiseRig n(rate);
            n.rig.set(kType, float(type));
            n.rig.set(kVolume, 0.f);
            // The gate is open, so it is the volume alone that keeps the noise out. At 96 kHz the
            // noise runs through rate conversion, but the input must still come out bit for bit.
            n.row(kGateRow, 1.f);
            const Stereo in = effecttest::burst(2048, 300.f, rate);
            const Stereo out = n.rig.render(in);
            EXPECT_EQ(out.left, in.left) << rate << " type " << type;
            EXPECT_EQ(out.right, in.right) << rate << " type " << type;
        }
}

TEST(Noise, ConstantSoundsFromTheFirstGateEdgeUntilTheVoiceRestarts)
{
    NoiseRig n;
    EXPECT_EQ(effecttest::peak(n.play(1024).left, 0, 1024), 0.f) << "no sound before the gate opens";
    const Stereo opened = n.playGated(4096);
    EXPECT_GT(rms(opened.left, 2048, 4096), 0.05);
    // Constant reacts to the rising edge, not to the level of the gate, so closing it changes
    // nothing.
    n.row(kGateRow, 0.f); // the gate closes: the noise goes on at the same level
    const Stereo held = n.play(4096);
    EXPECT_NEAR(rms(held.left, 0, 4096), rms(opened.left, 2048, 4096), 0.02);
    n.row(kGateRow, 1.f);
    n.play(256);
    // start() ends the running noise. The gate has been high all along, so there is no new edge
    // and the voice stays silent.
    n.rig.voice()->start(); // a new note while the gate is still high opens nothing
    EXPECT_EQ(effecttest::peak(n.play(2048).left, 0, 2048), 0.f);
    n.row(kGateRow, 0.f);
    // A short stretch with the gate low has to be rendered, or the module would not see the next
    // high value as an edge.
    n.play(64);
    EXPECT_GT(rms(n.playGated(4096).left, 2048, 4096), 0.05) << "a new rising edge opens it";
}

TEST(Noise, DefaultZonesHaveUnityGain)
{
    for (float key : {-1.f, -0.5f, 0.f, 0.15f, 0.35f, 1.f})
        for (float velocity : {0.01f, 0.5f, 1.f})
        {
            NoiseRig n;
            n.row(kKeyRow, key);
            n.row(kVelocityRow, velocity);
            n.playGated(64);
            // The gain is read back from the voice after a short render, at keys from one end of
            // the range to the other and at soft, middle and full velocity.
            EXPECT_FLOAT_EQ(n.rig.voice()->noise().zoneGain, 1.f) << key << " " << velocity;
        }
}

TEST(Noise, DamagedZoneRecordsGiveAGainWithinRange)
{
    // Raw words that no editor would store: all zeros, all ones, and mixtures with bytes at the
    // signed limits. Whatever they decode to, the output must be finite and the gain must stay
    // between 0 and 1.
    const uint32_t records[][4] = {{0, 0, 0, 0},
                                   {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                   {0x7F000000u, 0xFFFF8080u, 0x00000000u, 0xDEADBEEFu},
                                   {0x52514500u, 0x01020304u, 0x7F7F7F7Fu, 0x80808080u}};
    for (const auto& record : records)
    {
        NoiseRig n;
        // The record is overwritten after the rig's init, which would otherwise put the default
        // zones back.
        std::memcpy(n.data().zones, record, 16);
        const Stereo out = n.playGated(2048);
        EXPECT_TRUE(effecttest::allFinite(out));
        const float gain = n.rig.voice()->noise().zoneGain;
        EXPECT_GE(gain, 0.f);
        EXPECT_LE(gain, 1.f);
    }
    NoiseRig n;
    std::memset(n.data().zones, 0, 16);
    EXPECT_TRUE(n.rig.module->setComplexParameterDefault(kKeyVelZones));
    EXPECT_EQ(std::memcmp(n.data().zones, kDefaultZones, 16), 0) << "a preset without the record restores it";
}

TEST(Noise, TypeAboveEightRunsWhite)
{
    NoiseRig white, bad;
    bad.rig.set(kType, 99.f);
    const Stereo a = white.playGated(2048), b = bad.playGated(2048);
    // Exact equality also needs two fresh rigs to produce the same random sequence. The level
    // check after it rules out two silent outputs passing as equal.
    EXPECT_EQ(a.left, b.left);
    EXPECT_GT(rms(b.left, 0, 2048), 0.05);
}

TEST(Noise, SinglePulseLastsHalfAUnitOfTime)
{
    NoiseRig n;
    n.rig.set(kShape, float(kSinglePulse));
    n.rig.voice()->start();
    // The gate row stays at 0 here; the rise of the trigger row after start() is what fires the
    // pulse.
    n.row(kTriggerRow, 1.f);
    const Stereo out = n.play(9600);
    // the noise ends where the sample-to-sample steps do; Filter 2's slow tail follows
    size_t last = 0;
    // The largest index with a step above 0.001 marks the end of the noise. A plain level
    // threshold would count the smooth filter tail as well.
    for (size_t i = 1; i < out.size(); ++i)
        if (std::fabs(out.left[i] - out.left[i - 1]) > 1e-3f) last = i;
    // 0.50005 / 0.000107292777 = 4660 internal samples at 48 kHz
    EXPECT_NEAR(double(last), 4660.0, 20.0);
}

TEST(Noise, DigitalFlipsSignEverySampleAtDensityZero)
{
    NoiseRig n;
    n.rig.set(kType, float(kDigital));
    n.rig.set(kFilter2, 0.f);
    n.rig.set(kFilter1, 0.f); // the slowest clock: a tick every 1500 samples
    const Stereo out = n.playGated(4096);
    int flips = 0, samples = 0;
    // Starting late skips the onset. That leaves 3071 samples, of which the clock ticks remove
    // only a few, so more than 3000 must remain for the flip count to mean anything.
    for (size_t i = 1025; i < 4096; ++i)
    {
        if (std::fabs(out.left[i]) < 1e-6f || std::fabs(out.left[i - 1]) < 1e-6f) continue; // clock ticks
        ++samples;
        // At density zero the sign changes at every step, so the flips must equal the number of
        // compared samples, with no tolerance.
        flips += (out.left[i] > 0.f) != (out.left[i - 1] > 0.f);
    }
    EXPECT_GT(samples, 3000);
    EXPECT_EQ(flips, samples);
}

TEST(Noise, CracklesDensityAndVelvetGaps)
{
    {
        NoiseRig none;
        none.rig.set(kType, float(kCrackles));
        none.rig.set(kFilter2, 100.f);
        EXPECT_EQ(effecttest::peak(none.playGated(4096).left, 0, 4096), 0.f) << "F2 100: nothing sounds";
        NoiseRig every;
        every.rig.set(kType, float(kCrackles));
        // The control runs backwards for this type: 0 is the densest setting and 100 gives
        // silence.
        every.rig.set(kFilter2, 0.f);
        EXPECT_GT(rms(every.playGated(4096).left, 1024, 4096), 0.01) << "F2 0: crackles at every sample";
    }
    NoiseRig velvet;
    velvet.rig.set(kType, float(kVelvet));
    velvet.rig.set(kFilter2, 100.f); // about 2 impulses per second per source
    velvet.rig.set(kWidth, 0.f);
    const Stereo out = velvet.playGated(480000);
    int impulses = 0;
    // The threshold follows the measured peak, so the count does not depend on the output level.
    const float floor = 0.2f * effecttest::peak(out.left, 0, out.size());
    // An impulse counts when the signal rises past the threshold, so one that spans several
    // samples counts once. About 40 are expected in 10 seconds, and the bounds of 25 and 60 leave
    // room for chance.
    for (size_t i = 1; i < out.size(); ++i)
        impulses += std::fabs(out.left[i]) > floor && std::fabs(out.left[i - 1]) <= floor;
    EXPECT_GT(impulses, 25); // two sources, about 20 each in 10 s
    EXPECT_LT(impulses, 60);
}

TEST(Noise, GreyRingsOutAfterItsVolumeDrops)
{
    NoiseRig n;
    n.rig.set(kType, float(kGrey));
    n.playGated(4800);
    // The volume drops only after the equaliser has been fed. With volume 0 from the beginning the
    // output equals the input exactly; here the filter still holds energy that has to die away.
    n.rig.set(kVolume, 0.f);
    const Stereo out = n.play(4800);
    EXPECT_GT(effecttest::peak(out.left, 0, 256), 1e-4f) << "the equaliser's decay";
}

TEST(Noise, ShortSpansRenderNothing)
{
    NoiseRig n;
    n.playGated(256);
    float in[64], outL[64], outR[64];
    // Inputs and outputs are filled with one known value, so no uninitialised sample is read and
    // index 20 can be checked for still holding 0.25.
    for (int i = 0; i < 64; ++i)
        in[i] = outL[i] = outR[i] = 0.25f;
    n.rig.voice()->renderSpan(8, 0, 1, in, in, outL, outR);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(std::isfinite(outL[i]));
    EXPECT_EQ(outL[20], 0.25f);
}

TEST(Noise, EveryColourAndShapeStaysFiniteWithoutAllocating)
{
    for (int type = 0; type < kNumTypes; ++type)
        for (int shape = 0; shape < kNumShapes; ++shape)
        {
            NoiseRig n;
            n.rig.set(kType, float(type));
            n.rig.set(kShape, float(shape));
            n.rig.set(kJitter, 60.f);
            n.rig.set(kRate, 90.f);
            n.row(kGateRow, 1.f);
            n.row(kTriggerRow, 1.f);
            // Building the rig and setting parameters come before the audio role and the counter,
            // so their allocations are not counted. The counter stops before the samples are
            // examined, which keeps the assertions out of it too.
            HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
            AllocationCounter::start();
            n.rig.runBlocks(40);
            EXPECT_EQ(AllocationCounter::stop(), 0) << type << " " << shape;
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE(std::isfinite(n.rig.engine.channel(2)[i])) << type << " " << shape;
        }
}

// The shape envelope on its own: one span frame over a long run of internal samples at 48 kHz.
struct EnvelopeRun
{
    // The record is filled by hand, with the zeros of its initialiser in the remaining fields.
    // setUp comes first, and retrigger must be set before begin for the envelope to start a new
    // hit. The arguments point to members of this object, so the record and the buffer outlive the
    // constructor.
    EnvelopeRun(int shape, float rate, float jitter, float duration)
    {
        data.shape = shape;
        data.rate = rate;
        data.jitter = jitter;
        data.duration = duration;
        data.volume = 50.f;
        data.width = 50.f;
        std::memcpy(data.zones, kDefaultZones, 16);
        voice.setUp(0);
        voice.retrigger = true;
        const SpanArgs args{&data, nullptr, 64, 0, 0, out, out, 1.f, 48000.f, 1.f / 48000.f, 60, 100};
        EXPECT_TRUE(frame.begin(voice, args, kWhite, 1.f));
    }
    // Every call to next moves the voice on by one internal sample, so a second call to values
    // would continue where the first stopped.
    std::vector<float> values(size_t n)
    {
        std::vector<float> v(n);
        for (float& x : v)
            x = frame.next(voice);
        return v;
    }
    Data data{};
    VoiceNoise voice;
    SpanFrame frame;
    float out[64]{};
};

// sample indexes where the envelope jumps up (a new hit)
std::vector<size_t> hits(const std::vector<float>& env)
{
    std::vector<size_t> at;
    // The loop starts at index 1, so a hit on the very first sample is not in the list; what the
    // tests use are the gaps between later hits.
    for (size_t i = 1; i < env.size(); ++i)
        if (env[i] > env[i - 1] + 0.5f) at.push_back(i);
    return at;
}

TEST(NoiseEnvelope, MultiHitsFollowTheRateAndTheJitter)
{
    EnvelopeRun slow(kMultiHit, 0.f, 0.f, 50.f);
    // Eight seconds at about 0.514 Hz hold roughly four periods, enough for the three hits
    // required below.
    const std::vector<size_t> grid = hits(slow.values(48000 * 8));
    ASSERT_GE(grid.size(), 3u);
    const double period = 48000.0 / rateHz(0.f); // about 0.51 hits per second
    for (size_t k = 1; k < grid.size(); ++k)
        EXPECT_NEAR(double(grid[k] - grid[k - 1]), period, 0.002 * period) << k; // a float phase

    EnvelopeRun jittered(kMultiHit, 60.f, 100.f, 50.f);
    const std::vector<size_t> moved = hits(jittered.values(48000 * 4));
    const double unit = 48000.0 / rateHz(60.f);
    bool offGrid = false;
    for (size_t k = 1; k < moved.size(); ++k)
    {
        const double gap = double(moved[k] - moved[k - 1]) / unit;
        EXPECT_GT(gap, -0.01) << k;
        // The widest gap is one period plus 0.5 for a late hit and 1.5 for the early wrap before
        // it, 3 in total. The margin of 0.01 allows for rounding to whole samples.
        EXPECT_LT(gap, 3.01) << k; // each wrap moves by up to 1.5 periods early or 0.5 late
        offGrid = offGrid || std::fabs(gap - 1.0) > 0.05;
    }
    // At least one gap must differ from a period by more than 5 percent. This also fails when
    // fewer than two hits are found.
    EXPECT_TRUE(offGrid);
}

TEST(NoiseEnvelope, SingleShapes)
{
    // Dense 0 with Single Hit: a click of a few samples (R = 10 000)
    EnvelopeRun click(kSingleHit, 50.f, 0.f, 0.f);
    const std::vector<float> c = click.values(2000);
    // The envelope starts at full level on its first sample, without an attack.
    EXPECT_EQ(c[0], 1.f);
    EXPECT_LT(c[2], 0.5f);
    EXPECT_LT(c[200], 0.005f);
    // Dense 100: a level that does not decay
    EnvelopeRun steady(kSingleHit, 50.f, 0.f, 100.f);
    const std::vector<float> s = steady.values(48000);
    EXPECT_FLOAT_EQ(s[47999], 1.f);
    // Single Bump rises and falls once
    EnvelopeRun bump(kSingleBump, 50.f, 0.f, 50.f);
    const std::vector<float> b = bump.values(20000);
    const size_t top = size_t(std::max_element(b.begin(), b.end()) - b.begin());
    EXPECT_NEAR(double(top), 0.50005 / 0.000107292777, 30.0); // the top at y = 0.5
    // The top comes after about 4660 samples. The fall takes as long again, so the bump is over
    // near 9320 and the end of the run must be exactly 0.
    EXPECT_EQ(b[19999], 0.f);
}

TEST(Noise, PinkHasNoOffset)
{
    NoiseRig n;
    n.rig.set(kType, float(kPink));
    const Stereo out = n.playGated(96000);
    double sum = 0.0;
    // The first second is left out so that the filters can settle. The mean of the next second
    // must stay below 1 percent of its own level.
    for (size_t i = 48000; i < 96000; ++i)
        sum += out.left[i];
    EXPECT_LT(std::fabs(sum / 48000.0), 0.01 * rms(out.left, 48000, 96000));
}

} // namespace
