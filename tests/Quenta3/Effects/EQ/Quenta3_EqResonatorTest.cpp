/*
 * Checks the six-band equaliser and its resonator mode: parameter texts, band levels, stereo
 * handling, and the description object that follows the mode. Audio tests place a band at a known
 * frequency, render a sine and compare the RMS level of the second half with the input's, which
 * leaves the filters time to settle. Frequencies are set in semitones above 55 Hz, so a target in
 * hertz becomes 12 * log2(hz / 55). Mode changes take two steps here, storing the value and then
 * calling parameterChanged, because the rig's set does not notify the module.
 */
#include "Effects/EQ/Quenta3_EqResonator.h"

#include "Effects/EffectTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Quenta3_EqResonator;
using effecttest::Stereo;

namespace
{

using EqRig = effecttest::EffectRig<Quenta3_EqResonatorImpl>;

// Each band owns a run of kBandFields consecutive parameters from kBand1 on. Bands count from 0
// here but from 1 in the names, so band 5 is the one labelled B6.
int eqIndex(int band, BandField field)
{
    return kBand1 + kBandFields * band + field;
}

// The channels share one phase and differ only in amplitude; a negative value inverts that side.
Stereo eqSine(size_t n, float hz, float left = 0.5f, float right = 0.5f)
{
    Stereo s = effecttest::silence(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float x = std::sin(6.2831853f * hz * float(i) / 48000.f);
        s.left[i] = left * x;
        s.right[i] = right * x;
    }
    return s;
}

// RMS over from .. to. The range must not be empty or run past the end of x, because the divisor
// is the range as asked for.
double eqLevel(const std::vector<float>& x, size_t from, size_t to)
{
    return std::sqrt(effecttest::energy(x, from, to) / double(to - from));
}

TEST(EqResonator, TableAndTexts)
{
    EqRig rig;
    EXPECT_EQ(rig.module->getNumParameters(), 61);
    EXPECT_STREQ(rig.module->getParamInfo(eqIndex(5, kShift))->shortName, "B6FrqSh");
    EXPECT_STREQ(rig.module->getParamInfo(eqIndex(2, kResonatorType))->longName,
                 "Band 3 Filter Type Resonator");
    EXPECT_EQ(rig.module->getParamInfo(eqIndex(0, kFilterType))->defaultValue, 2.f);
    const std::string zero =
        rig.module->getValueString(eqIndex(0, kFrequency), HB_ParamValue::fromFloat(0.f)).value;
    EXPECT_NE(zero.find("55"), std::string::npos) << zero; // 55 Hz
    // 90 semitones above 55 Hz is 55 * 2^7.5, about 9956 Hz, so the text must have switched to
    // kHz.
    const std::string high =
        rig.module->getValueString(eqIndex(0, kFrequency), HB_ParamValue::fromFloat(90.f)).value;
    EXPECT_NE(high.find("kHz"), std::string::npos) << high;
    // The stored band index counts from 0 while its text counts from 1.
    EXPECT_STREQ(rig.module->getValueString(kBandSelected, HB_ParamValue::fromInt(2)).value, "3");
    // bandHz takes the band's frequency value plus 57: an input of 57 gives 55 Hz, and 12 more
    // doubles it.
    EXPECT_NEAR(bandHz(0.f + 57.f, 150.f), 55.f, 0.1f);
    EXPECT_NEAR(bandHz(12.f + 57.f, 150.f) / bandHz(57.f, 150.f), 2.f, 0.01f);
}

TEST(EqResonator, DefaultSpectralPanIsTheIdentity)
{
    EqRig rig;
    for (float hz : {60.f, 1000.f, 9000.f})
    {
        const Stereo in = eqSine(4800, hz, 0.5f, -0.3f);
        const Stereo out = rig.render(in);
        // A 1 kHz cycle is 48 samples, so a stride of 97 moves the probe one sample further along
        // the cycle each time instead of hitting the same phase.
        for (size_t i = 0; i < 4800; i += 97)
        {
            ASSERT_NEAR(out.left[i], in.left[i], 1e-4f) << hz << " " << i;
            ASSERT_NEAR(out.right[i], in.right[i], 1e-4f) << hz << " " << i;
        }
    }
}

TEST(EqResonator, PeakBandReadsItsGain)
{
    EqRig rig;
    rig.set(eqIndex(3, kFrequency), 12.f * std::log2(1000.f / 55.f)); // 1 kHz
    rig.set(eqIndex(3, kGain), 12.f);
    const Stereo out = rig.render(eqSine(24000, 1000.f));
    // The divisor is the RMS of the input sine, so the result is the band's gain in decibels.
    const double db = 20.0 * std::log10(eqLevel(out.left, 12000, 24000) / (0.5 / std::sqrt(2.0)));
    EXPECT_NEAR(db, 12.0, 0.5);
    const Stereo far = rig.render(eqSine(24000, 100.f));
    EXPECT_NEAR(20.0 * std::log10(eqLevel(far.left, 12000, 24000) / (0.5 / std::sqrt(2.0))), 0.0, 1.0);
}

TEST(EqResonator, WidthZeroSumsTheSeparatedPart)
{
    EqRig rig;
    rig.set(eqIndex(3, kWidth), 0.f);
    rig.set(eqIndex(3, kFrequency), 12.f * std::log2(1000.f / 55.f));
    // at the bell's centre the notch passes nothing: all of it is the separated part
    const Stereo out = rig.render(eqSine(24000, 1000.f, 0.4f, 0.f));
    // Only the left channel has input, 0.4. Its sum with the silent right, times 0.70725, is
    // 0.2829 on both sides, an RMS of about 0.2.
    EXPECT_NEAR(eqLevel(out.left, 12000, 24000), 0.70725 * 0.4 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(eqLevel(out.right, 12000, 24000), 0.70725 * 0.4 / std::sqrt(2.0), 0.01);
}

TEST(EqResonator, StereoShiftMovesTheFiltersAnOctave)
{
    EqRig rig;
    rig.set(kMode, kResonator);
    // With the other bands off, whatever is heard comes from band 3 alone.
    for (int b = 0; b < kBands; ++b)
        rig.set(eqIndex(b, kResonatorType), b == 3 ? kResBandpass : kResOff);
    rig.set(eqIndex(3, kFrequency), 12.f * std::log2(1000.f / 55.f));
    // 12 semitones move the two sides in opposite directions, which puts their filters two octaves
    // apart.
    rig.set(eqIndex(3, kShift), 12.f);
    rig.set(eqIndex(3, kQ), 100.f);
    // the left filter sits at 2 kHz, the right one at 500 Hz
    const Stereo up = rig.render(eqSine(24000, 2000.f));
    const Stereo down = rig.render(eqSine(24000, 500.f));
    EXPECT_GT(eqLevel(up.left, 12000, 24000), 3.0 * eqLevel(up.right, 12000, 24000));
    EXPECT_GT(eqLevel(down.right, 12000, 24000), 3.0 * eqLevel(down.left, 12000, 24000));
}

TEST(EqResonator, ResonatorWithEveryBandOffIsSilent)
{
    EqRig rig;
    rig.set(kMode, kResonator);
    for (int b = 0; b < kBands; ++b)
        rig.set(eqIndex(b, kResonatorType), kResOff);
    const Stereo out = rig.render(eqSine(2048, 440.f));
    // The comparison is exact and starts at sample 0, so in this mode no dry signal may leak
    // through, not even during a fade.
    EXPECT_EQ(effecttest::peak(out.left, 0, 2048), 0.f);
}

TEST(EqResonator, ModeChangesToggleTheFlagAndTheDescription)
{
    EqRig rig;
    // The reference is kept across both mode changes, so the module must update this one object in
    // place. Its address is compared again at the end.
    const EqDescription& d = rig.module->description();
    ASSERT_TRUE(d.built);
    EXPECT_EQ(d.bandCount, 6);
    EXPECT_STREQ(d.moduleKey, "FX1");
    EXPECT_STREQ(d.bandType[0]->shortName, "B1FType");
    EXPECT_EQ(d.bandShape(kBell), 4);
    int32_t index = kMode;
    float one = 1.f, zero = 0.f, second = 0.f;
    rig.set(kMode, 1.f);
    rig.module->parameterChanged(&index, &one, &second);
    EXPECT_STREQ(d.bandType[0]->shortName, "B1BP");
    // The shape numbers depend on the mode: kBell is looked up in the equaliser mode above,
    // kResBandpass only after the switch.
    EXPECT_EQ(d.bandShape(kResBandpass), 2);
    ASSERT_FALSE(rig.engine.sets.empty());
    EXPECT_EQ(rig.engine.sets.back().second, 1.f);
    rig.set(kEqChanged, 1.f); // as the parameter manager stores it
    rig.set(kMode, 0.f);
    rig.module->parameterChanged(&index, &zero, &second);
    EXPECT_EQ(rig.engine.sets.back().second, 0.f);
    EXPECT_EQ(*static_cast<const EqDescription* const*>(rig.module->getParameterPointer(kEqDesc)), &d);
}

TEST(EqResonator, BadModeAndNanAudio)
{
    LogCapture log;
    EqRig rig;
    int32_t index = kMode;
    float bad = 7.f, second = 0.f;
    rig.module->parameterChanged(&index, &bad, &second);
    EXPECT_TRUE(log.contains("Quenta3_EqResonator: unhandled mode 7"));
    // Stores the unknown mode as well, so that the next render runs with it and must give silence.
    rig.set(kMode, 7.f);
    const Stereo silent = rig.render(eqSine(256, 440.f));
    EXPECT_EQ(effecttest::peak(silent.left, 0, 256), 0.f);
    rig.set(kMode, 0.f);
    Stereo nan = eqSine(256, 440.f);
    nan.left[3] = NAN;
    // This output is ignored; the NaN only has to be gone from the voice by the next render, with
    // no reset in between.
    rig.render(nan);
    EXPECT_TRUE(effecttest::allFinite(rig.render(eqSine(1024, 440.f))));
}

} // namespace
