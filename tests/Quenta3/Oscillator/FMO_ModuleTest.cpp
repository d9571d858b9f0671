/*
 * Renders the FM oscillator through a single test voice and checks its texts, tuning, spectrum,
 * levels and phase reset. FMORig ties the pitch source to the rig's pitch row, so setKey decides
 * the carrier's frequency. Pitch is judged in cents from the measured fundamental, and timbre from
 * the level of a harmonic relative to that fundamental. Where two signals must match sample for
 * sample the tests compare exactly, which works because the renders start from identical new rigs
 * or come from the two channels of one render.
 */
#include "Oscillator/GridSourceTestRig.h"

#include "Oscillator/Quenta3_FMO.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using gridsourcetest::SourceRig;
using FMO = Quenta3_FMO;

namespace
{

constexpr double kRate = 48000.0;

struct FMORig : SourceRig<FMO>
{
    FMORig() : SourceRig(new FMO(&engine, "FMO1: FMO 1")) { set(FMO::kPSrc, gridsourcetest::kPitchRow); }
};

// The result is positive when x sounds above expectedHz.
double pitchCents(const std::vector<float>& x, double expectedHz)
{
    return tonemeasure::centsBetween(tonemeasure::fundamentalFromCrossings(x, kRate, 2400), expectedHz);
}

// Level of harmonic h relative to the fundamental, in dB.
double harmonicDb(const std::vector<float>& x, double f0, int h)
{
    // The spectrum skips 4800 samples and then takes 2^14 = 16384, which is why the callers render
    // 4800 + 16384 samples.
    const std::vector<double> db = tonemeasure::spectrumDb(x, 4800, 14);
    const double bin = kRate / 16384.0;
    const auto at = [&](double hz)
    {
        // A bin is 48000 / 16384 = 2.93 Hz wide, so 440 Hz falls at 150.19, between bins. Taking
        // the loudest of the seven bins around the centre makes up for that. The centre must be at
        // least 3, or the unsigned subtraction below wraps.
        const auto centre = static_cast<size_t>(std::lround(hz / bin));
        double best = -400.0;
        for (size_t j = centre - 3; j <= centre + 3; ++j)
            best = std::max(best, db[j]);
        return best;
    };
    return at(f0 * h) - at(f0);
}

} // namespace

TEST(FMOText, RatioTexts)
{
    const struct
    {
        float ratio;
        const char* text;
    } cases[] = {
        {0.f, "1 : 1"}, {1.f, "1 : 2.00"}, {-1.f, "2.00 : 1"}, {24.5f, "1 : 25.50"}, {-24.5f, "25.50 : 1"}};
    // A positive ratio r is written as 1 : r + 1 and a negative one as 1 - r : 1, so 24.5 becomes
    // 1 : 25.50. Zero is printed without decimals.
    for (const auto& c : cases)
    {
        char text[32];
        FMO::ratioText(c.ratio, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.ratio;
    }
    FMORig rig;
    EXPECT_STREQ(rig.module->getValueString(FMO::kRatio, HB_ParamValue::fromInt(1)).toString().c_str(),
                 "1 : 2.00");
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(FMO::kQual, &names), 4);
    EXPECT_STREQ(names[3], "Modern");
    EXPECT_EQ(rig.module->getOptionNames(FMO::kFBxVol, &names), 0);
}

TEST(FMOText, DetuneFactors)
{
    // The same setting of 100 means different things per layout: with one voice both sides go up
    // one semitone, a factor of 1.0595, while with two the sides spread two semitones down and up,
    // 0.8909 and 1.1225.
    const auto mono = FMO::getDetuneFactors(1, 100.f);
    EXPECT_NEAR(mono.first, std::exp2(1.0 / 12.0), 1e-7);
    EXPECT_EQ(mono.first, mono.second);
    const auto stereo = FMO::getDetuneFactors(2, 100.f);
    EXPECT_NEAR(stereo.first, std::exp2(-1.0 / 6.0), 1e-7);
    EXPECT_NEAR(stereo.second, std::exp2(1.0 / 6.0), 1e-7);
}

TEST(FMOSound, IndexZeroPlaysASineAtTheKeysPitchInEveryTypeAndQuality)
{
    // With the index at its default the modulation type must make no difference. Qualities 0 and 1
    // are left out, as their quantising would add harmonics; they have their own test below.
    for (int32_t type : {0, 1, 2})
        for (int32_t quality : {2, 3})
        {
            FMORig rig;
            rig.set(FMO::kFMType, static_cast<float>(type));
            rig.set(FMO::kQual, static_cast<float>(quality));
            rig.setKey(69.0);
            const auto out = rig.render(4800 + 16384);
            EXPECT_NEAR(pitchCents(out.left, 440.0), 0.0, 1.0) << type << " " << quality;
            EXPECT_LT(harmonicDb(out.left, 440.0, 2), -60.0) << type << " " << quality;
            EXPECT_LT(harmonicDb(out.left, 440.0, 3), -60.0) << type << " " << quality;
        }
}

TEST(FMOSound, IndexAddsSidebandsAtTheRatio)
{
    FMORig rig;
    rig.set(FMO::kFM, 40.f);
    rig.set(FMO::kRatio, 1.f); // modulator at twice the carrier
    rig.setKey(57.0);
    const auto out = rig.render(4800 + 16384);
    EXPECT_GT(harmonicDb(out.left, 220.0, 3), -30.0); // carrier + modulator
    // The carrier is at 220 Hz and the modulator at 440 Hz. Sidebands fall at 220 plus or minus
    // multiples of 440, that is 660, 1100 and, folded back, 220 again. 440 Hz stays empty.
    EXPECT_LT(harmonicDb(out.left, 220.0, 2), -60.0); // odd sidebands only at a ratio of 2
}

TEST(FMOSound, StereoOffPlaysTheLeftCarrierOnBothAtTwiceTheGain)
{
    FMORig rig;
    rig.set(FMO::kVoices, 1.f);
    rig.set(FMO::kDetune, 30.f); // the right lane would differ
    rig.setKey(60.0);
    const auto out = rig.render(9600);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], out.right[i]) << i;
    const float v = 50.f * 0.51f * 0.01f;
    const float law = 1.829f * 0.5f - 0.829f * 0.25f;
    // v is 0.255 and law is 0.70725, so the expected peak is 2 * 0.255 * 0.70725 = 0.361; the
    // leading 2 is the extra gain of the single-voice layout.
    EXPECT_NEAR(gridsourcetest::peak(out.left, 2400), 2.f * v * law, 2e-3);

    FMORig stereo;
    stereo.set(FMO::kVoices, 2.f);
    stereo.setKey(60.0);
    const auto wide = stereo.render(9600);
    EXPECT_LT(gridsourcetest::peak(wide.left, 2400), gridsourcetest::peak(out.left, 2400));
}

TEST(FMOSound, MonoDetuneShiftsTheWholePitch)
{
    FMORig rig;
    rig.set(FMO::kVoices, 1.f);
    rig.set(FMO::kDetune, 100.f);
    rig.setKey(69.0);
    // The factor of 2^(1/12) moves the 440 Hz key to 466.2 Hz.
    EXPECT_NEAR(pitchCents(rig.render(24000).left, 440.0), 100.0, 1.0);
}

TEST(FMOSound, DryPassesTheGridInputAtUnity)
{
    FMORig rig;
    rig.set(FMO::kExtType, 2.f);
    rig.set(FMO::kExt, 100.f);
    rig.set(FMO::kVol, 0.f);
    float in[64];
    for (int i = 0; i < 64; ++i)
        in[i] = 0.3f * std::sin(0.1f * i);
    rig.block(in, in);
    // The input is handed over again because block() refills the channels before processing.
    // Comparing the second block keeps the check independent of how the first one reacts to the
    // new parameters.
    rig.block(in, in);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(rig.engine.channel(0)[i], in[i], 1e-6) << i;
}

TEST(FMOSound, OldConvertersQuantiseAndStayBounded)
{
    for (int32_t quality : {0, 1})
    {
        FMORig rig;
        rig.set(FMO::kQual, static_cast<float>(quality));
        rig.set(FMO::kFM, 60.f);
        rig.set(FMO::kFB, 80.f);
        rig.setKey(72.0);
        const auto out = rig.render(9600);
        for (float x : out.left)
            ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 2.f);
        // The lower bound makes sure that the finite and bounded output is not just silence.
        EXPECT_GT(gridsourcetest::peak(out.left, 2400), 0.05f);
    }
}

TEST(FMOSound, FeedbackTimesVolumeWithoutIndexIsSilentFeedback)
{
    FMORig plain;
    plain.setKey(60.0);
    FMORig fed;
    fed.set(FMO::kFB, 100.f);
    fed.set(FMO::kFBRoute, 2.f);
    fed.set(FMO::kFBxVol, 1.f);
    fed.setKey(60.0);
    const auto a = plain.render(4096);
    const auto b = fed.render(4096);
    // Equality is exact: with no index, feedback at full must not change even the last bit.
    for (size_t i = 0; i < a.left.size(); ++i)
        ASSERT_EQ(a.left[i], b.left[i]) << i;
}

TEST(FMOSound, ExactTriggerAfterAPauseResetsThePhases)
{
    FMORig rig;
    rig.setKey(60.0);
    rig.render(640);
    // Each block advances the count by 4 ticks, so 40 more looks like ten blocks in which the
    // voice was not rendered.
    rig.engine.globals.totalTicks += 40; // the voice did not play for a while
    std::fill_n(rig.row(gridsourcetest::kTriggerRow), 16, 0.f);
    // Entry 5 of the row covers samples 20 to 23, which is why sample 20 is examined below.
    rig.row(gridsourcetest::kTriggerRow)[5] = 0.999f;
    rig.block();
    EXPECT_NE(rig.engine.channel(0)[20], 0.f) << "0.999 is no reset";
    // The pause is repeated so that the two attempts differ in the trigger value alone.
    rig.engine.globals.totalTicks += 40;
    rig.row(gridsourcetest::kTriggerRow)[5] = 1.f;
    rig.block();
    EXPECT_EQ(rig.engine.channel(0)[20], 0.f) << "the reset sample is silent";
    // Two samples after the reset the sine has already left zero, so the silence is a phase
    // restart and not a mute.
    EXPECT_NE(rig.engine.channel(0)[22], 0.f);
}
