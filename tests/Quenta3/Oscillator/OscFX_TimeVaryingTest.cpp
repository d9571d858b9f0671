/*
 * Runs effects that carry something from one update to the next, such as a snapshot, a decaying
 * level or a phase angle, and checks both the output and what is left behind. An FXRig stands for
 * one voice with its slot and state, and one effect object may serve several rigs, so what an
 * effect remembers has to live in the state's work area. Processing is in place: the buffer passed
 * in comes back as the output, so tests load fresh input before an update whose result they
 * compare with the original.
 */
#include "Oscillator/OscFXTestRig.h"

#include "Oscillator/Q3O_PhaseGenerator.h"
#include "Oscillator/Q3_OscFXTimeVarying.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oscfxtest;

namespace
{

// One update of fx on data, as the builder runs it.
void update(Q3_OscFX& fx, FXRig& rig, std::vector<float>& data, float amount, float limit = 100.f)
{
    fx.process(data.data(), rig.slot, *rig.state, nullptr, amount, limit);
    // Written after process, so while an effect runs the state still names the effect of the
    // previous update. That is how a continued run differs from a switch in mid-note.
    rig.state->lastEffect = &fx;
}

// Takes the wave by value, so the caller's reference wave keeps its level.
std::vector<float> scaled(std::vector<float> w, float g)
{
    for (float& x : w)
        x *= g;
    return w;
}

} // namespace

TEST(OscFXTimeVarying, DecayTableSpansOneMillisecondToFifteenSeconds)
{
    EXPECT_EQ(Q3_OscFXDecay::lookup(0.f, 2000.f), 0.f);
    EXPECT_EQ(Q3_OscFXDecay::lookup(1.f, 2000.f), 1.f);
    // A NaN guide value must give 0 like the bottom of the range, since a NaN factor would stay in
    // any level multiplied by it.
    EXPECT_EQ(Q3_OscFXDecay::lookup(std::nanf(""), 2000.f), 0.f);
    for (float rate : {200.f, 800.f, 2000.f, 2400.f, 1000.f})
    {
        // At 0.5 the time is 2^7 = 128 ms. At 2000 updates a second that is 256 updates, so the
        // factor is exp(-6.931472 / 256), about 0.9733, and 256 of them multiply to about 1/1024.
        const double expected = std::exp(-6.931472 / (std::exp2(0.14 * 50) * 0.001 * rate));
        EXPECT_NEAR(Q3_OscFXDecay::lookup(0.5f, rate), expected, 1e-6) << rate;
    }
}

TEST(OscFXTimeVarying, PosterizeCapturesAtRestartThenFollowsOrHolds)
{
    Q3_OscFX_Posterize posterize;
    const struct
    {
        float amount;
        int32_t trigger;
        float secondGain; // the second update's output relative to the first wave
    } cases[] = {
        {0.f, 0, 0.5f}, // follows the live wave at once
        {1.f, 0, 1.f},  // freezes
        {0.f, 3, 1.f},  // with a trigger source: glides to the snapshot, which is the first wave
    };
    for (const auto& c : cases)
    {
        // A new rig for each case, while posterize itself is shared: nothing from the case before
        // may show through.
        FXRig rig;
        rig.slot.trigger = c.trigger;
        posterize.reset(rig.slot, *rig.state);
        const auto first = testWave();
        auto w = first;
        update(posterize, rig, w, c.amount);
        EXPECT_EQ(w, first) << "unchanged at the first update after a restart";
        // The first update fills two consecutive wave-sized areas of work with the incoming wave,
        // which gives later updates something to hold or glide from.
        EXPECT_EQ(std::vector<float>(rig.state->work, rig.state->work + kWave), first);
        EXPECT_EQ(std::vector<float>(rig.state->work + kWave, rig.state->work + 2 * kWave), first);
        // The second input is half the first, so a gain of 0.5 means the live wave came through
        // and a gain of 1 means the captured one did.
        w = scaled(first, 0.5f);
        update(posterize, rig, w, c.amount);
        for (int i = 0; i < kWave; i += 64)
            ASSERT_FLOAT_EQ(w[i], first[i] * c.secondGain) << c.amount << " " << c.trigger << " " << i;
    }
}

TEST(OscFXTimeVarying, SpectralDecayFallsToTheFloor)
{
    Q3_OscFX_SpectralDecay decay;
    FXRig rig;
    rig.setSpectralGuide(0.f); // decay at once
    decay.reset(rig.slot, *rig.state);
    auto s = testSpectrum();
    update(decay, rig, s, 0.f);
    const auto in = testSpectrum();
    // Entries 0 and kHalf, the first of each half of the spectrum, are cleared even on the update
    // that passes harmonics 1 to kHalf - 1 unchanged.
    EXPECT_EQ(s[0], 0.f);
    EXPECT_EQ(s[kHalf], 0.f);
    for (int k = 1; k < kHalf; ++k)
        ASSERT_EQ(s[k], in[k]) << k;
    s = testSpectrum();
    update(decay, rig, s, 0.f);
    EXPECT_EQ(s[5], in[5]) << "v = 0: the floor is 1";

    // The first update after a reset leaves the harmonics at full level, so two are needed to see
    // the decay. With the guide at 0 the second drops straight to the floor: 1 for amount 0, 0.001
    // for amount 1.
    decay.reset(rig.slot, *rig.state);
    s = testSpectrum();
    update(decay, rig, s, 1.f);
    s = testSpectrum();
    update(decay, rig, s, 1.f);
    EXPECT_NEAR(s[5] / in[5], 1e-3f, 1e-6) << "v = 1: -60 dB";
}

TEST(OscFXTimeVarying, SpectralNoiseAtZeroChangesNothingButDraws)
{
    Q3_OscFX_SpectralNoise noise;
    FXRig rig;
    // The generator is shared by the whole process, so its state is compared with a copy taken
    // just before and not with a fixed value.
    const HB_FastRandom before = Q3O_PhaseGenerator::shared().random.load();
    auto s = testSpectrum();
    update(noise, rig, s, 0.f, 300.f);
    EXPECT_EQ(s, testSpectrum());
    EXPECT_NE(Q3O_PhaseGenerator::shared().random.load().state, before.state);
    update(noise, rig, s, 1.f, 300.f);
    // The bound is a hair above the square root of 2, the largest gain allowed for a harmonic. The
    // right side has no fabs, so it relies on testSpectrum being non-negative here.
    for (int k = 1; k < kHalf; ++k)
        ASSERT_LE(std::fabs(s[k]), 1.4143f * testSpectrum()[k]) << k;
}

TEST(OscFXTimeVarying, TwinklesLightOneHarmonicPerTrigger)
{
    Q3_OscFX_Twinkles twinkles;
    const struct
    {
        int32_t trigger;
        float limit;
        int lit;
    } cases[] = {{0, 100.f, 0}, {3, 4.f, 0}, {3, 100.f, 1}};
    for (const auto& c : cases)
    {
        FXRig rig;
        rig.slot.trigger = c.trigger;
        twinkles.reset(rig.slot, *rig.state);
        // Raised after reset, so the pending trigger is there for the update whatever reset does
        // to the flag.
        rig.state->triggerPending = c.trigger != 0;
        std::vector<float> s(kWave, 0.f);
        update(twinkles, rig, s, 0.5f, c.limit);
        int lit = 0;
        for (int k = 0; k < kHalf; ++k)
            if (s[k] != 0.f)
            {
                ++lit;
                EXPECT_EQ(s[k], 1.f);
                // The harmonic is drawn at random, so the test accepts any index from 2 to 64 and
                // counts how many are lit.
                EXPECT_GE(k, 2);
                EXPECT_LE(k, 64);
            }
        EXPECT_EQ(lit, c.lit) << c.trigger << " " << c.limit;
        // a restart clears the amplitudes
        twinkles.reset(rig.slot, *rig.state);
        std::fill(s.begin(), s.end(), 0.f);
        // No new trigger is raised, so silence here also shows that the earlier one is no longer
        // pending.
        update(twinkles, rig, s, 0.5f, c.limit);
        EXPECT_EQ(s, std::vector<float>(kWave, 0.f));
    }
}

TEST(OscFXTimeVarying, EffectsSwitchedInMidNoteStartClean)
{
    // the work area holds another effect's guide; Twinkles must not add it to the spectrum
    Q3_OscFX_Twinkles twinkles;
    FXRig rig;
    std::fill_n(rig.state->work, Q3_OscFXState::kWorkSize, 0.8f);
    // A null lastEffect differs from &twinkles, so the effect has to treat the 0.8 values in work
    // as foreign and drop them, even though reset was not called.
    rig.state->lastEffect = nullptr;
    std::vector<float> s(kWave, 0.f);
    update(twinkles, rig, s, 0.5f);
    EXPECT_EQ(s, std::vector<float>(kWave, 0.f));
}

TEST(OscFXTimeVarying, DissociateTurnsEveryHarmonicAndLogsOddRates)
{
    Q3_OscFX_Dissociate dissociate;
    FXRig rig;
    auto s = testSpectrum();
    update(dissociate, rig, s, 1.f);
    // One update at amount 1 turns by 16/2000 of a cycle, about 0.0503 radians.
    const float phi = 16.f / 2000.f * 2.f * static_cast<float>(M_PI);
    EXPECT_NEAR(rig.state->work[0], phi, 1e-6);
    const auto in = testSpectrum();
    // Entries k and kHalf + k form a pair that is rotated together, so the expected value mixes
    // both with the cosine and sine of the angle.
    EXPECT_NEAR(s[3], in[3] * std::cos(phi) + in[kHalf + 3] * std::sin(phi), 1e-6);
    EXPECT_EQ(s[0], in[0]);
    auto again = testSpectrum();
    update(dissociate, rig, again, 0.f); // the angle stops, it is not reset
    EXPECT_NEAR(again[3], s[3], 1e-6);

    LogCapture log;
    rig.state->updateRate = 100.f;
    update(dissociate, rig, again, 0.5f);
    EXPECT_TRUE(log.contains("sharedData->updateRateHz 100.0"));
    // A rate of 0 would make a step divided by the rate infinite, and its sine and cosine NaN; the
    // output must stay finite all the same.
    rig.state->updateRate = 0.f;
    update(dissociate, rig, again, 0.5f);
    for (float x : again)
        ASSERT_TRUE(std::isfinite(x));
}
