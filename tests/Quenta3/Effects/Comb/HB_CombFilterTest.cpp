/*
 * Renders the comb filter through an effect rig and measures its pitch, level, latency and memory
 * use, then runs the unit and the reverb comb on their own. PlayedComb writes the key into a row
 * of the engine's modulation signals, and the module reads its pitch from that row. The sound
 * tests feed a short noise burst with high feedback and examine what rings on afterwards. The
 * noise has a fixed seed, so separate renders can be compared sample by sample.
 */
#include "Effects/Comb/HB_CombFilter.h"

#include "AllocationCounter.h"
#include "Core/System/HB_RealTimeThread.h"
#include "Effects/EffectTestRig.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>

using namespace HB_CombFilter;
using effecttest::Stereo;

namespace
{

using CombRig = effecttest::EffectRig<HB_CombFilterImpl>;

// A row is 16 floats in modSignals, so step i of row r sits at r * 16 + i.
constexpr int32_t kKeyRow = 3;     // the rig's "KeyFollow" row
constexpr int32_t kTriggerRow = 4; // the rig's "Trigger" row

// A rig whose pitch source is a KeyFollow row playing key, with a "Trigger" source known.
struct PlayedComb
{
    // The source names are in place before init(), and the key row holds its value before
    // kKeySource selects it.
    explicit PlayedComb(int key = 60, float rate = 48000.f) : rig(rate, "Comb1: Comb Filter 1")
    {
        rig.engine.sources = {{"KeyFollow", kKeyRow}, {"Trigger", kTriggerRow}};
        rig.module->init();
        setKey(key);
        rig.set(kKeySource, float(kKeyRow));
    }
    // Key 60 is the zero point and 60 keys make 1: key 69 gives 0.15, key 0 gives -1. All 16 steps
    // get the same value, so the pitch is constant within a block.
    void setKey(int key)
    {
        for (int i = 0; i < 16; ++i)
            rig.engine.modSignals[kKeyRow * 16 + i] = float(key - 60) / 60.f;
    }
    CombRig rig;
};

// Both channels carry the same noise, and samples after length stay silent so that a resonator's
// own ringing can be heard alone. A length beyond the buffer is cut to it.
Stereo noiseBurst(size_t samples, size_t length, unsigned seed = 5)
{
    Stereo s = effecttest::silence(samples);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    for (size_t i = 0; i < std::min(samples, length); ++i)
        s.left[i] = s.right[i] = u(rng);
    return s;
}

// The strongest spectral peak in Hz between lo and hi, interpolated between bins.
double peakHz(const std::vector<float>& x, size_t from, int order, double rate, double lo, double hi)
{
    const std::vector<double> db = tonemeasure::spectrumDb(x, from, order);
    // At 48 kHz and order 14 a bin is 2.93 Hz, about 23 cents at 220 Hz. That is too coarse for
    // the 10 cents some tests allow, hence the interpolation.
    const double binHz = rate / double(size_t(1) << order);
    size_t best = size_t(lo / binHz);
    // Ending at size - 1 keeps the bin after the peak in range. The caller's lo has to be at least
    // one bin, as the one before the peak is read too.
    for (size_t j = size_t(lo / binHz); j < std::min(db.size() - 1, size_t(hi / binHz)); ++j)
        if (db[j] > db[best]) best = j;
    const double a = db[best - 1], b = db[best], c = db[best + 1];
    // The top of a parabola through the three levels. With -3, 0 and -1 dB the shift is 0.5 * -2 /
    // -4 = 0.25 bin, towards the louder neighbour.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (double(best) + shift) * binHz;
}

TEST(CombFilter, TableListAndRecord)
{
    CombRig rig;
    EXPECT_EQ(rig.module->countParameters(false), 30);
    const HB_Name32* names = nullptr;
    ASSERT_EQ(rig.module->getOptionNames(kMode, &names), 6);
    const char* expected[] = {"simple", "complex4", "complex8", "dissonant", "blown", "reverb"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(names[i], expected[i]);
    // A parameter that is not a list has no option names.
    EXPECT_EQ(rig.module->getOptionNames(kPartial, &names), 0);
    // 30 parameters of 4 bytes; kResonance, at 29 * 4, takes the last place.
    EXPECT_EQ(rig.module->getDataSize(), 120);
    // Ratio is stored between Tone and Flavour
    EXPECT_EQ(HB_CombFilterImpl::storageOffset(kRatio), 23 * 4);
    EXPECT_EQ(HB_CombFilterImpl::storageOffset(kFlavour), 24 * 4);
    EXPECT_EQ(HB_CombFilterImpl::storageOffset(kResonance), 29 * 4);
    EXPECT_STREQ(rig.module->getParamInfo(kDetune)->shortName, "Detn");
    EXPECT_EQ(rig.module->getParamInfo(kDetune)->unit, kUnitCent);
    EXPECT_EQ(rig.module->getParamInfo(kKeySource)->flags, 0x20014u);
}

TEST(CombFilter, LatencyByModeAndRate)
{
    struct Case
    {
        float rate;
        int mode;
        int latency;
    };
    // The first five modes report 4 samples at 44.1 kHz where tested and 0 at the higher rates.
    // Reverb, mode 5, reports 6 at both of its rates.
    const Case cases[] = {{44100.f, 0, 4}, {44100.f, 3, 4}, {44100.f, 4, 4}, {44100.f, 5, 6},
                          {96000.f, 0, 0}, {96000.f, 2, 0}, {96000.f, 5, 6}, {64000.f, 1, 0}};
    for (const Case& c : cases)
    {
        CombRig rig(c.rate);
        rig.set(kMode, float(c.mode));
        EXPECT_EQ(rig.module->getLatency(), c.latency) << c.rate << " mode " << c.mode;
    }
}

TEST(CombFilter, SoftClipStaysInsideTheOpenRange)
{
    // Up to 0.8 on either side the value passes through unchanged, so exact equality is right.
    for (float x : {-0.8f, -0.5f, 0.f, 0.3f, 0.8f})
        EXPECT_EQ(Q3Comb::softClip(x), x);
    // Above 0.8 the result stays strictly below 1, even for infinity.
    for (float x : {0.81f, 1.f, 2.f, 50.f, 1e30f, INFINITY})
    {
        EXPECT_GT(Q3Comb::softClip(x), 0.8f) << x;
        EXPECT_LT(Q3Comb::softClip(x), 1.f) << x;
        EXPECT_GT(Q3Comb::softClip(-x), -1.f) << x;
    }
    // Not-a-number becomes 0, which keeps it from going round a feedback loop.
    EXPECT_EQ(Q3Comb::softClip(NAN), 0.f);
}

TEST(CombFilter, PartialStructureAndTilt)
{
    // Offsets are in semitones, and exp2(x / 12) makes them frequency ratios. At 8, eight units
    // sit on harmonics 1 to 8, so unit 1 is 12 semitones up. Four units take the odd harmonics
    // instead, and at 0 all units are in unison.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(std::exp2(partialOffset(8.f, k, 8) / 12.f), 1.0 + k, 1e-4) << k;
    const double odd[4] = {1, 3, 5, 7};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(std::exp2(partialOffset(8.f, k, 4) / 12.f), odd[k], 1e-4) << k;
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(partialOffset(0.f, k, 8), 0.f);
    // Full tilt runs in a straight line from 1 at the first unit to 0 at the last, divided by the
    // root of the unit count. The opposite tilt mirrors it: the last of four units gets 1 / 2.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(tiltGain(100.f, k, 8), (1.0 - k / 7.0) / std::sqrt(8.0), 1e-6) << k;
    EXPECT_NEAR(tiltGain(-100.f, 0, 4), 0.0, 1e-7);
    EXPECT_NEAR(tiltGain(-100.f, 3, 4), 0.5, 1e-6);
}

TEST(CombFilter, FeedbackAndDampingMaps)
{
    float y, s;
    const struct
    {
        float fb, level, sign;
    } levels[] = {
        {1.f, 1.f, 1.f}, {-1.f, 1.f, -1.f}, {0.8f, 0.18f, 1.f}, {0.05f, 0.04f, 1.f}, {0.f, 0.f, 1.f}};
    for (const auto& c : levels)
    {
        // Splits a signed feedback into a level y, which is not negative, and a sign s. Zero
        // feedback has the sign +1, so the sign never silences the loop.
        Q3Comb::loopLevel(c.fb, y, s);
        EXPECT_NEAR(y, c.level, 1e-5) << c.fb;
        EXPECT_EQ(s, c.sign) << c.fb;
    }
    EXPECT_FLOAT_EQ(Q3Comb::segmentGain(1.f, 0.01f), 1.f);
    // 0.125 is 0.5 cubed, while a level of 1 above loses nothing.
    EXPECT_NEAR(Q3Comb::segmentGain(0.5f, 1.f), 0.125f, 1e-6);

    const float inv = 1.f / 96000.f;
    EXPECT_EQ(Q3Comb::dampingPole(0.f, 84.f, inv), 0.f);
    // below the curve value 0.3333 the pole is scaled by 3D
    const float d = 0.35f * std::sqrt(0.5f) + 0.65f * std::pow(0.5f, 16.f);
    // Here d is about 0.2475, under the 0.3333 limit, so the pole is multiplied by 3 * d, about
    // 0.74.
    const float f = Q3Comb::pitchHz(84.f);
    // The usual one-pole low-pass formula: b - sqrt(b * b - 1) is the pole that puts the -3 dB
    // point at the given frequency. As a cosine is at most 1, b is at least 1 and the root is
    // real.
    const float b = 2.f - std::cos(6.2831853f * f * 10.f * (1.35f - d) * inv);
    EXPECT_NEAR(Q3Comb::dampingPole(0.5f, 84.f, inv), (b - std::sqrt(b * b - 1.f)) * 3.f * d, 1e-6);
    // a modulated amount below 0 gives no damping instead of the root of a negative number
    for (float bad : {-0.3f, -50.f, NAN})
    {
        EXPECT_EQ(Q3Comb::dampingPole(bad, 84.f, inv), 0.f) << bad;
    }
    // The pitch scale lies 24 above key numbers: 84 is middle C, which is key 60.
    EXPECT_NEAR(Q3Comb::pitchHz(84.f), 261.63f, 0.1f);
}

// The comb of each kind rings at the key's pitch: the strongest peak of the rendered spectrum
// sits on the key's fundamental.
TEST(CombFilter, PlayedCombResonatesAtTheKeysPitch)
{
    const struct
    {
        int mode;
        int key;
        float cents;
        float rate;
    } cases[] = {
        {kSimple, 57, 10.f, 48000.f},    {kSimple, 69, 10.f, 48000.f}, {kComplex4, 60, 10.f, 48000.f},
        {kComplex8, 64, 10.f, 48000.f},  {kBlown, 60, 15.f, 48000.f},  {kReverb, 48, 20.f, 48000.f},
        {kReverb, 57, 20.f, 48000.f},    {kSimple, 62, 10.f, 44100.f}, {kSimple, 62, 10.f, 96000.f},
        {kDissonant, 60, 1e9f, 96000.f}, {kReverb, 52, 20.f, 96000.f}};
    for (const auto& c : cases)
    {
        PlayedComb comb(c.key, c.rate);
        comb.rig.set(kMode, float(c.mode));
        comb.rig.set(kFeedback, 97.f);
        // One second of output, of which the first twentieth is noise.
        const Stereo out = comb.rig.render(noiseBurst(size_t(c.rate), size_t(c.rate / 20)));
        ASSERT_TRUE(effecttest::allFinite(out));
        // Measured over the second half, long after the burst, so only a ringing loop has this
        // energy.
        EXPECT_GT(effecttest::energy(out.left, size_t(c.rate / 2), size_t(c.rate)), 1e-4)
            << "mode " << c.mode;
        if (c.mode == kDissonant) continue; // inharmonic by design: it only has to ring
        const double expected = tonemeasure::keyFrequency(c.key);
        // The window from 0.7 to 1.4 times the pitch leaves out the octaves on both sides, so a
        // loop ringing an octave off cannot pass.
        const double hz = peakHz(out.left, size_t(c.rate / 10), 14, c.rate, expected * 0.7, expected * 1.4);
        EXPECT_NEAR(tonemeasure::centsBetween(hz, expected), 0.0, c.cents)
            << "mode " << c.mode << " key " << c.key << " at " << c.rate;
    }
}

TEST(CombFilter, Complex8PutsItsUnitsOnTheHarmonics)
{
    PlayedComb comb(45);
    comb.rig.set(kMode, float(kComplex8));
    comb.rig.set(kPartial, 8.f);
    comb.rig.set(kFeedback, 97.f);
    const Stereo out = comb.rig.render(noiseBurst(48000, 2400));
    const double f0 = tonemeasure::keyFrequency(45);
    // Each search reaches 0.3 of the fundamental to either side, which keeps the neighbouring
    // harmonics out. The tolerance grows with h and stays at 1 % of the harmonic.
    for (int h : {1, 2, 3, 5, 8})
    {
        const double hz = peakHz(out.left, 4800, 14, 48000.0, f0 * (h - 0.3), f0 * (h + 0.3));
        EXPECT_NEAR(hz / f0, double(h), 0.01 * h) << h;
    }
}

TEST(CombFilter, TriggerOfExactlyOneRestartsAfterTheThirdStep)
{
    // The trigger is compared with exactly 1, so 0.999 must leave the ringing alone.
    for (float value : {1.f, 0.999f})
    {
        PlayedComb comb(60);
        comb.rig.set(kFeedback, 100.f);
        comb.rig.render(noiseBurst(4800, 1000)); // ringing
        comb.rig.voice()->start();               // a new note: the first block looks for the trigger
        // 16 steps cover 64 samples, 4 each, so step 2 begins at sample 8, where the two peak
        // checks divide. The row is found by its name; no parameter selects it here.
        comb.rig.engine.modSignals[kTriggerRow * 16 + 2] = value;
        const Stereo out = comb.rig.render(effecttest::silence(64));
        comb.rig.engine.modSignals[kTriggerRow * 16 + 2] = 0.f;
        EXPECT_GT(effecttest::peak(out.left, 0, 8), 1e-4f) << value; // the old state still sounds
        if (value == 1.f)
            EXPECT_LT(effecttest::peak(out.left, 8, 64), 1e-9f) << "every resonator restarts from silence";
        else
            EXPECT_GT(effecttest::peak(out.left, 8, 64), 1e-4f) << "0.999 triggers nothing";
    }
}

TEST(CombFilter, UnitReadsSilenceRightAfterAReset)
{
    PlayedComb comb(60);
    // Full feedback would keep the old noise sounding, so silence afterwards can come only from
    // the reset.
    comb.rig.set(kFeedback, 100.f);
    comb.rig.render(noiseBurst(4800, 4800));
    comb.rig.voice()->event(1, 0.f, 0.f); // running false: the next render clears every resonator
    const Stereo out = comb.rig.render(effecttest::silence(4800));
    EXPECT_LT(effecttest::peak(out.left, 0, 4800), 1e-9f); // only the loops' dither
    EXPECT_EQ(comb.rig.voice()->unit(0).line(0).getFillCount(), 0) << "cleared without writing the memory";
}

TEST(CombFilter, FeedbackSignInvertsTheLoop)
{
    // +FB rings at f0, -FB inverts once per period: the loop rings an octave lower
    PlayedComb comb(69);
    comb.rig.set(kFeedback, -97.f);
    const Stereo out = comb.rig.render(noiseBurst(48000, 2400));
    // The range also holds 440 Hz, key 69's own pitch, so a loop that ignored the sign would be
    // found there and fail.
    const double hz = peakHz(out.left, 4800, 14, 48000.0, 150.0, 600.0);
    EXPECT_NEAR(hz, 220.0, 4.0);
}

TEST(CombFilter, BlownResonanceStopsAt95)
{
    Stereo outs[2];
    for (int i = 0; i < 2; ++i)
    {
        PlayedComb comb(60);
        comb.rig.set(kMode, float(kBlown));
        comb.rig.set(kFeedback, 80.f);
        comb.rig.set(kResonance, i == 0 ? 95.f : 100.f);
        outs[i] = comb.rig.render(noiseBurst(4800, 400));
    }
    // Exact equality: a new comb and the same noise each time leave Resonance as the sole
    // difference, and 100 must act as 95.
    EXPECT_EQ(outs[0].left, outs[1].left);
}

TEST(CombFilter, BadInputStaysFinite)
{
    struct Case
    {
        const char* what;
        int mode;
        int param;
        float value;
        // 0 marks a case at the normal key 60. 50 and -50 lie far beyond the -1 to 1 that keys 0
        // to 120 give, to push the pitch to its limits.
        float key; // KeyFollow value
    };
    const Case cases[] = {
        {"damping modulated below 0", kSimple, kDampDepth, -100.f, 0.f},
        {"damping modulated below 0, blown", kBlown, kDampDepth, -100.f, 0.f},
        {"highest pitch", kSimple, kTune, 24.f, 50.f},
        {"highest pitch, dissonant", kDissonant, kTune, 24.f, 50.f},
        {"highest pitch, complex8", kComplex8, kPartial, 8.f, 50.f},
        {"highest pitch, reverb", kReverb, kTune, 24.f, 50.f},
        {"lowest pitch", kSimple, kTune, -24.f, -50.f},
        {"lowest pitch, reverb", kReverb, kTune, -24.f, -50.f},
        {"not a number", kSimple, kFeedback, NAN, 0.f},
        {"not a number, reverb", kReverb, kVolume, NAN, 0.f},
        {"mode out of range", 99, kFeedback, 100.f, 0.f},
        {"mode negative", -3, kFeedback, 100.f, 0.f},
    };
    for (const Case& c : cases)
    {
        PlayedComb comb(60);
        comb.rig.set(kMode, float(c.mode));
        comb.rig.set(kFeedback, 99.f);
        comb.rig.set(kDampSource, float(kKeyRow));
        // Set after mode and feedback, so a case that tests feedback replaces the 99.
        comb.rig.set(c.param, c.value);
        for (int i = 0; i < 16; ++i)
            comb.rig.engine.modSignals[kKeyRow * 16 + i] = c.key == 0.f ? 1.f : c.key;
        // Undoes the 1 just written for cases without a key value of their own.
        if (c.key == 0.f) comb.setKey(60);
        comb.rig.set(kDampSource, c.param == kDampDepth ? float(kKeyRow) : 0.f);
        // The pitch reads this row as well, so the damping cases also play at key 120.
        if (c.param == kDampDepth)
            for (int i = 0; i < 16; ++i)
                comb.rig.engine.modSignals[kKeyRow * 16 + i] = 1.f; // damp 0 - 100 % = -1
        const Stereo out = comb.rig.render(noiseBurst(9600, 4800));
        EXPECT_TRUE(effecttest::allFinite(out)) << c.what;
        EXPECT_LT(effecttest::peak(out.left, 0, 9600), 2.f) << c.what; // clipped, then resampled
    }
}

TEST(CombFilter, RenderAllocatesNothingEvenAfterARateChange)
{
    if (!AllocationCounter::available()) GTEST_SKIP();
    for (int mode = 0; mode < kNumModes; ++mode)
    {
        PlayedComb comb(60);
        comb.rig.set(kMode, float(mode));
        // Rendered before counting starts, since setting up may allocate.
        comb.rig.render(noiseBurst(256, 256)); // first blocks set the resonators up
        // The input is written straight into the engine's channels and played with runBlocks,
        // because building noise or output buffers would itself allocate.
        for (int i = 0; i < 64; ++i)
            comb.rig.engine.channel(0)[i] = comb.rig.engine.channel(1)[i] = 0.3f * std::sin(0.1f * float(i));
        HB_RealTime::Scope audio(HB_RealTime::Role::kAudio); // log lines go to the ring
        AllocationCounter::start();
        comb.rig.runBlocks(75);
        comb.rig.setRate(192000.f); // beyond the pool: lines that do not fit shrink, nothing allocates
        comb.rig.runBlocks(16);
        EXPECT_EQ(AllocationCounter::stop(), 0) << mode;
    }
}

TEST(CombFilter, VoicesSeedFromTheirConstructionNumber)
{
    effecttest::SourceEngine engine;
    HB_CombFilterImpl* module = HB_CombFilterImpl::create(&engine, "Comb1: Comb Filter 1");
    // The caller supplies the voices' memory, so they are ended by explicit destructor calls and
    // not by delete, and before the module that built them.
    alignas(16) static unsigned char places[2][sizeof(HB_CombFilterImpl::VellCombFilterVoice)];
    auto* first = static_cast<HB_CombFilterImpl::VellCombFilterVoice*>(module->constructVoice(places[0]));
    auto* second = static_cast<HB_CombFilterImpl::VellCombFilterVoice*>(module->constructVoice(places[1]));
    // The second voice has other values than the first, so two voices of one module do not share a
    // random sequence.
    EXPECT_EQ(first->randomState(), 0x3FF4A272u);
    EXPECT_EQ(first->randomCounter(), 0xB7A507C3u);
    EXPECT_EQ(second->randomState(), 0x2EB094F2u);
    EXPECT_EQ(second->randomCounter(), 1007905475u);
    first->~VellCombFilterVoice();
    second->~VellCombFilterVoice();
    delete module;
}

// The simple kernel's split of each loop: Tone 0..100 puts it at 0.1..0.9 of the period, a
// negative Flavour pushes it away from the middle by at most 0.005.
TEST(CombUnit, SimpleKernelSplitsTheLoopByTone)
{
    const struct
    {
        float tone, flavour, split;
    } cases[] = {{50.f, 0.f, 0.5f}, {0.f, 0.f, 0.1f},         {100.f, 0.f, 0.9f},
                 {75.f, 0.f, 0.7f}, {75.f, -100.f, 0.70297f}, {25.f, -100.f, 0.29703f}};
    // Tone 75 gives 0.1 + 0.8 * 0.75 = 0.7. Flavour -100 moves that to 0.70297, and Tone 25
    // mirrors it at 0.29703.
    for (const auto& c : cases)
    {
        // The unit works in memory it is given; declared first, the vector outlives it.
        std::vector<float> lines(Q3Comb::kUnitSamples);
        Q3Quenta2CombFilter unit;
        unit.setLineMemory(lines.data());
        // Silence is enough, as only the line lengths are examined.
        float in[64] = {}, outL[64], outR[64];
        Q3Comb::Controls controls;
        controls.tone = c.tone;
        controls.flavour = c.flavour;
        controls.pitch = 69.f; // 220 Hz: no damping, so no phase delay either
        unit.processSimple({in, in, outL, outR, 64, 96000.f}, controls);
        const float period = 96000.f / Q3Comb::pitchHz(69.f);
        EXPECT_NEAR(unit.lineLength(0) / period, c.split, 1e-3) << c.tone << " " << c.flavour;
        EXPECT_NEAR((unit.lineLength(0) + unit.lineLength(2)) / period, 1.f, 1e-4);
    }
}

// ---- the reverb comb on its own

TEST(ReverbComb, LoopGainsAndResamplerCounts)
{
    EXPECT_FLOAT_EQ(PellorCombFilter::loopGain(1.f, 220.f), 1.f);
    EXPECT_FLOAT_EQ(PellorCombFilter::loopGain(-1.f, 220.f), -1.f);
    EXPECT_EQ(PellorCombFilter::loopGain(0.f, 220.f), 0.f);
    // FB 55 maps to y = 0.2
    EXPECT_NEAR(PellorCombFilter::loopGain(0.55f, 100.f), std::pow(0.2f, 1.f / 20.f), 1e-5);

    std::vector<float> input(128, 0.25f);
    PellorCombFilter::Resampler r;
    std::vector<float> resampled(PellorCombFilter::Resampler::kOutputCapacity);
    // The resampler writes into a buffer it does not own, which has to be set before process.
    r.setOutput(resampled.data());
    r.clear();
    // The ratio is input samples per output sample: 2 halves 128 to 64, and 0.5 doubles it to 256.
    // Clearing between runs starts each count from the same state.
    EXPECT_EQ(r.process(input.data(), 128, 2.f), 64);
    r.clear();
    EXPECT_EQ(r.process(input.data(), 128, 0.5f), 256);
    r.clear();
    EXPECT_EQ(r.process(input.data(), 128, 1.f), 128);
    EXPECT_EQ(r.output()[5], 0.25f);
}

TEST(ReverbComb, AllpassPhaseDelayOfAPlainDelay)
{
    // coefficient 0 is a delay of d + 1 samples
    EXPECT_NEAR(PellorCombFilter::allpassPhaseDelay(96000.0, 200.0, 0.0, 9.0), 10.0, 1e-6);
    // A fractional delay carries over in the same way: 9.5 + 1 = 10.5.
    EXPECT_NEAR(PellorCombFilter::allpassPhaseDelay(96000.0, 200.0, 0.0, 9.5), 10.5, 1e-3);
}

// The loop's own components add up to about 1.14 periods whatever the distribution, so the
// network always runs somewhat faster than real time; a high pitch needs a higher ratio.
TEST(ReverbComb, HighPitchRaisesTheResamplingRatio)
{
    PellorCombFilter comb;
    // The pool is reserved for a rate before that rate is set.
    comb.reserve(96000.f);
    comb.setSampleRate(96000.f);
    float inL[128] = {}, inR[128] = {}, outL[128], outR[128];
    inL[0] = inR[0] = 0.5f;
    Q3Comb::Controls c;
    c.feedback = 0.9f;
    c.pitch = 60.f; // 65 Hz: a long period
    // The last argument is false for the first block and true for those that follow it.
    comb.process({inL, inR, outL, outR, 128, 96000.f}, c, false);
    const float low = comb.ratio();
    EXPECT_GT(low, 1.f);
    EXPECT_LT(low, 1.3f);
    c.pitch = 130.f; // 3.5 kHz: shorter than the loop's components
    // Eight blocks, 1024 samples, pass at the new pitch before the ratio is read.
    for (int b = 0; b < 8; ++b)
        comb.process({inL, inR, outL, outR, 128, 96000.f}, c, true);
    EXPECT_GT(comb.ratio(), 1.2f * low);
    // A period at this pitch is under 30 samples at 96 kHz, and the long line is down to 4.
    EXPECT_EQ(comb.longLength(0), 4.f);
    for (float x : outL)
        EXPECT_TRUE(std::isfinite(x));
}

TEST(ReverbComb, AGrownPoolTakesTheLinesAlong)
{
    PellorCombFilter comb;
    comb.reserve(96000.f);
    comb.setSampleRate(96000.f);
    // Lines still pointing into the old pool would now read and write freed memory, so they have
    // to move to the new one.
    comb.reserve(192000.f); // a higher rate on the build thread: the old pool is freed
    float in[128] = {0.5f}, outL[128], outR[128];
    Q3Comb::Controls c;
    c.feedback = 0.9f;
    for (int b = 0; b < 4; ++b)
        comb.process({in, in, outL, outR, 128, 96000.f}, c, b > 0); // still at 96 kHz, on the new pool
    for (float x : outL)
        EXPECT_TRUE(std::isfinite(x));
    // The larger pool is ready for 192 kHz although the comb still runs at 96 kHz.
    EXPECT_TRUE(comb.fitsPool(192000.f));
}

} // namespace
