/*
 * Checks the ring modulator from its parts up to the whole module. Two helpers carry most of the
 * work: one makes a stereo sine, the other measures how strong a single frequency is in the
 * output. The tests first verify the carrier mapping and the phase splitter alone, then render
 * sines through the module and compare the levels at the sum and difference frequencies. The
 * measurements leave out the first half of each render, so that the filters have settled.
 */
#include "Effects/Ring/Quenta3_HB_Ringmod.h"

#include "Effects/EffectTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Quenta3_HB_Ringmod;
using effecttest::Stereo;

namespace
{

using RingRig = effecttest::EffectRig<Quenta3_HB_RingmodImpl>;

Stereo ringSine(size_t n, float hz, float amplitude = 0.5f, double rate = 48000.0)
{
    Stereo s = effecttest::silence(n);
    // The phase is computed from the index in double precision instead of being accumulated, so
    // long signals do not drift away from the frequency measured later.
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = amplitude * float(std::sin(6.283185307 * hz * double(i) / rate));
    return s;
}

// amplitude of the component at hz over from .. to
double ringLevelAt(const std::vector<float>& x, double hz, size_t from, size_t to, double rate = 48000.0)
{
    // Correlates the signal with a cosine and a sine at the wanted frequency, which is one bin of
    // a Fourier transform. Using both makes the result independent of the phase.
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        re += x[i] * std::cos(6.283185307 * hz * i / rate);
        im += x[i] * std::sin(6.283185307 * hz * i / rate);
    }
    // A sine of amplitude 0.5 over N samples sums to 0.5 x N / 2, so the factor 2 / N gives back
    // 0.5. This is exact for whole cycles; otherwise strong neighbours leak in slightly.
    return 2.0 * std::hypot(re, im) / double(to - from);
}

TEST(Ringmod, FrequencyMappingAndTexts)
{
    // The expected values at 12, 41, 100 and 136 match equal-tempered note numbers with 69 at 440
    // Hz, so 41 gives 87.3 Hz. Zero is the exception and must give no shift at all, and negative
    // values mirror the positive ones.
    EXPECT_NEAR(carrierHz(0.f), 0.f, 1e-3f);
    EXPECT_NEAR(carrierHz(12.f), 16.35f, 0.02f);
    EXPECT_NEAR(carrierHz(41.f), 87.3f, 0.1f);
    EXPECT_NEAR(carrierHz(-41.f), -87.3f, 0.1f);
    EXPECT_NEAR(carrierHz(100.f), 2637.f, 3.f); // h = 124 by the mapping
    // The mapping stops at 136, so larger values give the same carrier.
    EXPECT_NEAR(carrierHz(136.f), carrierHz(200.f), 1e-3f);
    EXPECT_NEAR(carrierHz(136.f), 21100.f, 100.f);
    RingRig rig;
    EXPECT_NE(std::string(rig.module->getValueString(kFreq, HB_ParamValue::fromFloat(41.f)).value).find("87"),
              std::string::npos);
    EXPECT_NE(
        std::string(rig.module->getValueString(kSideband, HB_ParamValue::fromFloat(0.f)).value).find("50"),
        std::string::npos);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(kType, &names), 2);
    EXPECT_STREQ(names[0], "Bode Shifter");
}

TEST(Ringmod, SplitterChainsAreNinetyDegreesApart)
{
    double d[12];
    // The band edges are passed as pi x frequency / rate, here for 100 Hz to 12.8 kHz. The three
    // tones tested below lie inside that band, where the phase difference is meant to hold.
    ASSERT_TRUE(designHilbertCoefficients(d, 12, M_PI * 100.0 / 48000.0, M_PI * 12800.0 / 48000.0));
    EXPECT_TRUE(std::is_sorted(d, d + 12));
    PhaseSplitter splitter;
    splitter.setCoefficients(d);
    for (double hz : {150.0, 1000.0, 8000.0})
    {
        std::vector<float> a, b;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = float(std::sin(6.283185307 * hz * i / 48000.0));
            // The four lanes get the same sample. Lanes 0 and 1 then hold the outputs of the two
            // chains being compared.
            float v[4] = {x, x, x, x};
            splitter.process(v);
            a.push_back(v[0]);
            b.push_back(v[1]);
        }
        double ab = 0.0, aa = 0.0, bb = 0.0;
        // The second half holds whole cycles of each tone, 75 at 150 Hz. The normalised product of
        // two sines is then the cosine of their phase difference, which is 0 at ninety degrees,
        // while the ratio of the energies shows that both chains have the same gain.
        for (int i = 24000; i < 48000; ++i)
            ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
        EXPECT_LT(std::fabs(ab / std::sqrt(aa * bb)), 0.01) << hz; // cos(90 deg +- 0.6 deg)
        EXPECT_NEAR(aa / bb, 1.0, 0.01) << hz;
    }
    EXPECT_FALSE(designHilbertCoefficients(d, 12, 0.0, 0.1)); // no band: refused, no throw
}

TEST(Ringmod, ZeroAmountsPassTheInput)
{
    RingRig rig;
    rig.set(kInternal, 0.f);
    const Stereo in = ringSine(256, 440.f);
    const Stereo out = rig.render(in);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(out.left[i], in.left[i], 1e-6f) << i;
}

TEST(Ringmod, BodeShifterMovesUpOrDown)
{
    for (float sideband : {100.f, -100.f})
    {
        RingRig rig;
        rig.set(kInternal, 100.f);
        rig.set(kSideband, sideband);
        const Stereo out = rig.render(ringSine(24000, 1000.f));
        // The frequency parameter is not set, so this relies on a default of 41. The shift is 2 x
        // 87.3 = 174.6 Hz, which moves the 1000 Hz tone to about 1175 or 825 Hz.
        const double shift = 2.0 * carrierHz(41.f); // doubled in the shifter
        const double up = ringLevelAt(out.left, 1000.0 + shift, 12000, 24000);
        const double down = ringLevelAt(out.left, 1000.0 - shift, 12000, 24000);
        const double wanted = sideband > 0 ? up : down, other = sideband > 0 ? down : up;
        EXPECT_GT(wanted, 0.2) << sideband;
        EXPECT_LT(other, 0.1 * wanted) << sideband;
    }
}

// Every rate a host may pick gets a working splitter (its band ends below the Nyquist frequency
// where 12.8 kHz does not fit): the shifter keeps the other sideband 40 dB down.
TEST(Ringmod, BodeShifterWorksAtEveryHostRate)
{
    for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        LogCapture log;
        RingRig rig(static_cast<float>(rate));
        rig.set(kInternal, 100.f);
        rig.set(kSideband, 100.f);
        // Half a second at whatever rate is running, so the settling time and the measured stretch
        // last equally long in each case.
        const auto n = static_cast<size_t>(rate / 2);
        const Stereo out = rig.render(ringSine(n, 1000.f, 0.5f, rate));
        const double shift = 2.0 * carrierHz(41.f);
        const double up = ringLevelAt(out.left, 1000.0 + shift, n / 2, n, rate);
        const double down = ringLevelAt(out.left, 1000.0 - shift, n / 2, n, rate);
        EXPECT_FALSE(log.contains("phase splitter design failed")) << rate;
        EXPECT_GT(up, 0.2) << rate;
        EXPECT_LT(down, 0.01 * up) << rate;
    }
}

// The module designs the splitter once per rate for all its voices; a voice that meets another
// rate before the module is activated again designs its own. Either way the new rate's splitter works.
TEST(Ringmod, ARateChangeGivesTheVoicesThatRatesSplitter)
{
    for (const bool activated : {true, false})
    {
        RingRig rig;
        rig.set(kInternal, 100.f);
        rig.set(kSideband, 100.f);
        // Rendering at the first rate gives the voice a working splitter, so the change below has
        // something to replace.
        rig.render(ringSine(4800, 1000.f));
        // At 8000 Hz the Nyquist frequency is 4 kHz, so the splitter for 48000 cannot simply be
        // kept: its coefficients would cover the wrong band.
        const double rate = 8000.0;
        rig.setRate(static_cast<float>(rate));
        // Activation has to follow the rate change, since it is what makes the module design for
        // the new rate.
        if (activated) rig.module->activate();
        const auto n = static_cast<size_t>(rate / 2);
        const Stereo out = rig.render(ringSine(n, 1000.f, 0.5f, rate));
        const double shift = 2.0 * carrierHz(41.f);
        const double up = ringLevelAt(out.left, 1000.0 + shift, n / 2, n, rate);
        const double down = ringLevelAt(out.left, 1000.0 - shift, n / 2, n, rate);
        EXPECT_GT(up, 0.2) << activated;
        EXPECT_LT(down, 0.01 * up) << activated;
        // Without activation the module's shared design still belongs to 48000, which shows that
        // the voice made its own and left the shared one alone.
        EXPECT_EQ(rig.module->splitterDesign().rate, activated ? 8000.f : 48000.f);
    }
}

// The diode model is even in the carrier (it multiplies by the carrier's magnitude), so its
// products sit around twice the carrier frequency.
TEST(Ringmod, DiodeRingMakesSidebandsAroundTwiceTheCarrier)
{
    RingRig rig;
    rig.set(kInternal, 100.f);
    rig.set(kType, kDiode);
    rig.set(kFreq, 100.f); // 2616 Hz, not doubled
    const Stereo out = rig.render(ringSine(24000, 500.f, 0.3f));
    const double carrier = carrierHz(100.f);
    // With a carrier of about 2637 Hz, the products are expected near 5774 and 4774 Hz.
    EXPECT_GT(ringLevelAt(out.left, 2.0 * carrier + 500.0, 12000, 24000), 0.01);
    EXPECT_GT(ringLevelAt(out.left, 2.0 * carrier - 500.0, 12000, 24000), 0.01);
    EXPECT_TRUE(effecttest::allFinite(out));
}

TEST(Ringmod, FmModeStepsThePhaseBySideChain)
{
    RingRig rig;
    // A carrier of 0 Hz does not move the phase by itself, so the whole advance comes from the
    // side chain.
    rig.set(kFreq, 0.f);
    rig.set(kExtMode, kFM);
    rig.set(kExternal, 100.f);
    rig.module->setSideChainBuffer(4);
    // Side chain buffer 4 means the pair of channels 4 and 5, so both are filled.
    for (int i = 0; i < 64; ++i)
        rig.engine.channel(4)[i] = rig.engine.channel(5)[i] = 1.f;
    rig.call(0, 4);
    const float phase = rig.voice()->phase(0);
    // 64 x 0.2 is 12.8 cycles, and taking away the floor leaves 0.8 whether or not the voice wraps
    // its phase.
    EXPECT_NEAR(phase - std::floor(phase), 0.8f, 1e-3f); // 64 x 0.2 cycles
}

TEST(Ringmod, SideChainBeyondTheLanesIsSilence)
{
    RingRig rig;
    rig.set(kExternal, 100.f);
    rig.module->setSideChainBuffer(5000);
    const Stereo out = rig.render(ringSine(512, 440.f));
    EXPECT_TRUE(effecttest::allFinite(out));
    // The input is multiplied by a silent carrier, so hardly anything may remain; the first 64
    // samples are left out of the check.
    EXPECT_LT(effecttest::peak(out.left, 64, 512), 1e-3f); // RM with a silent side chain
}

TEST(Ringmod, NanInputDoesNotBreakTheVoice)
{
    RingRig rig;
    Stereo bad = ringSine(128, 440.f);
    bad.left[5] = NAN;
    // This output is dropped on purpose. What matters is the next render: a NaN kept in the state
    // of a recursive filter would feed back into itself and spoil every later sample.
    rig.render(bad);
    EXPECT_TRUE(effecttest::allFinite(rig.render(ringSine(512, 440.f))));
}

} // namespace
