/*
 * Sources of resonator modes are tested one layer at a time: the plain table, the blender between
 * two tables, the modifiers that wrap another provider, and the morpher that pairs modes by ratio.
 * A provider can be read one mode at a time through getMode or as a block through getModes, and
 * the tests compare both where the two forms agree or differ. Position changes enter at the
 * outermost provider and travel inwards. The morpher needs prepare or adoptPreparation before a
 * position is set, and light views can share one prepared morpher.
 */
#include "Effects/Modal/Quenta3_ModeProviders.h"
#include "Effects/Modal/Quenta3_MultiModeMorpher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace resonator;

namespace
{

// Modes after the list keep the defaults of a fresh table, and the normalisation gain is computed
// once the list is in place. The list may not be longer than the table.
ModalTable tableOf(const std::vector<Mode>& modes)
{
    ModalTable t;
    for (size_t i = 0; i < modes.size(); ++i)
        t.modes[i] = modes[i];
    t.computeNormalisationGain();
    return t;
}

// Receives one block read. The 512 slots leave room for requests above the table's 256 modes, and
// the arrays are aligned for four-float vectors. They start uninitialised, so a test may read only
// the slots its request covered.
struct Fetched
{
    int32_t count = 0;
    alignas(16) float ratio[512];
    alignas(16) float gain[512];
    alignas(16) float decay[512];
};

Fetched fetch(iModalModeProvider& p, int32_t n)
{
    Fetched f;
    p.getModes(n, f.count, f.ratio, f.gain, f.decay);
    return f;
}

} // namespace

// A request for 300 reports 256 real modes but also writes slots 256 to 299, with ratio 1, -120 dB
// and decay 1. A caller that works through the whole requested length therefore meets silent,
// finite modes.
TEST(ModeTable, AskedForMoreThanItHoldsFillsAllAndPads)
{
    ModalTable table;
    const Fetched f = fetch(table, 300);
    EXPECT_EQ(f.count, 256);
    EXPECT_EQ(f.gain[0], 0.f);
    for (int32_t i = 256; i < 300; ++i)
    {
        EXPECT_EQ(f.ratio[i], 1.f);
        EXPECT_EQ(f.gain[i], -120.f);
        EXPECT_EQ(f.decay[i], 1.f);
    }
    EXPECT_EQ(fetch(table, 0).count, 0);
}

TEST(ModeTable, DefaultNormalisationGainAndExtraGainAddUp)
{
    ModalTable table;
    EXPECT_NEAR(table.normalisationGain, -13.98, 0.02);
    table.extraGain = -3.f;
    EXPECT_NEAR(table.getGain(), -16.98, 0.02);
    // A NaN gain in one mode must not spread into the sum behind the normalisation gain.
    table.modes[0].gain = std::nanf("");
    table.computeNormalisationGain();
    EXPECT_TRUE(std::isfinite(table.normalisationGain));
}

TEST(ModeConversions, DecibelsRoundTripWithinTheApproximation)
{
    for (float db : {-100.f, -40.f, -6.f, 0.f, 12.f})
    {
        EXPECT_NEAR(toDecibels(lin3(db)), db, 0.1f) << db;
        EXPECT_NEAR(toDecibels(lin4(db)), db, 0.1f) << db;
        // The factor 0.165625 lies a little below log2(10) / 20 = 0.166096. At -100 dB an exact
        // logarithm would read about -99.7, so the round trip within 0.1 dB holds only if
        // toDecibels uses the matching scale.
        EXPECT_NEAR(lin4(db), std::exp2(0.165625f * db), 1e-4f * std::exp2(0.165625f * db)) << db;
    }
    // Below the floor the result is exactly 0, not a tiny number. In the other direction zero and
    // NaN both come back as -160 dB.
    EXPECT_EQ(lin3(-121.f), 0.f);
    EXPECT_EQ(toDecibels(0.f), -160.f);
    EXPECT_EQ(toDecibels(std::nanf("")), -160.f);
}

TEST(ModeBlender, PositionsAndLevels)
{
    // The rows cover the cases of a blend: modes that sound on both sides, modes silent in B
    // alone, and a last one that is silent on both sides at -125 and -130 dB.
    ModalTable a = tableOf({{1.f, 0.f, 1.f},
                            {2.f, -6.f, 0.5f},
                            {3.f, -12.f, 0.3f},
                            {4.f, -20.f, 0.2f},
                            {5.f, 0.f, 2.f},
                            {6.f, -125.f, 1.f}});
    ModalTable b = tableOf({{1.5f, -130.f, 2.f},
                            {2.5f, -6.f, 1.f},
                            {3.5f, -130.f, 1.f},
                            {4.5f, -20.f, 1.f},
                            {5.f, -130.f, 1.f},
                            {6.f, -130.f, 1.f}});
    MultiModeBlender blender(&a, &b);
    EXPECT_EQ(blender.getNumModes(), 256);
    blender.setPosition(0.f);
    Fetched f = fetch(blender, 8);
    EXPECT_EQ(f.count, 8);
    // The loop stops before mode 5, which is too quiet to keep its own level. The gains get a
    // tolerance because they pass through the approximate decibel conversions.
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(f.ratio[i], a.modes[i].ratio);
        EXPECT_FLOAT_EQ(f.decay[i], a.modes[i].decay);
        EXPECT_NEAR(f.gain[i], a.modes[i].gain, 0.1f);
        EXPECT_NEAR(blender.getMode(i).gain, a.modes[i].gain, 0.1f);
    }
    blender.setPosition(0.5f);
    EXPECT_NEAR(blender.getMode(0).gain, -6.f, 0.1f); // 0 dB in A, silent in B
    f = fetch(blender, 8);
    // Levels blend as amplitudes: half of 1 plus half of 0 is 0.5, or about -6 dB. A blend in
    // decibels would give a far lower value.
    EXPECT_NEAR(f.gain[0], -6.f, 0.1f);
    // Ratios blend linearly, so 2 and 2.5 meet at 2.25.
    EXPECT_FLOAT_EQ(f.ratio[1], 2.25f);
    EXPECT_EQ(blender.getMode(5).gain, -160.f); // both silent
    // The overall gain, unlike the mode levels, is averaged in decibels.
    EXPECT_NEAR(blender.getGain(), 0.5f * (a.getGain() + b.getGain()), 1e-4f);
}

TEST(ModeModifiers, TheFormulasOfEachModifier)
{
    ModalTable t = tableOf({{1.2f, -30.f, 1.f}, {0.5f, -100.f, 1.f}, {2.6f, -30.f, 1.f}, {4.f, 0.f, 1.f}});
    {
        // At full amount a ratio moves to the nearest whole number: 1.2 to 1 and 2.6 to 3.
        HarmoniseModes m(&t, 1.f);
        EXPECT_FLOAT_EQ(m.getMode(0).ratio, 1.f);
        EXPECT_FLOAT_EQ(m.getMode(1).ratio, 0.5f); // at or below 0.75: untouched
        EXPECT_FLOAT_EQ(m.getMode(2).ratio, 3.f);
    }
    {
        // The gain in decibels is scaled, not shifted: -30 dB becomes a third of itself at +1 and
        // twice itself at -1.
        GainScalePartialModes up(&t, 1.f), down(&t, -1.f);
        EXPECT_FLOAT_EQ(up.getMode(0).gain, -10.f);
        EXPECT_FLOAT_EQ(down.getMode(0).gain, -60.f);
        EXPECT_FLOAT_EQ(up.getMode(1).gain, -100.f); // -100 dB or below: never changed
    }
    {
        // The amount bends the ratio through an exponent, which is 0.5 at -1 and 2 at +1: ratio 4
        // becomes 2 or 16.
        StiffnessModes soft(&t, -1.f), hard(&t, 1.f);
        EXPECT_FLOAT_EQ(soft.getMode(3).ratio, 2.f);
        EXPECT_FLOAT_EQ(hard.getMode(3).ratio, 16.f);
    }
    {
        PositionAttenuationModes zero(&t, 0.f), some(&t, 0.5f);
        EXPECT_FLOAT_EQ(zero.getMode(2).gain, -30.f);
        // Mode 3 starts at 0 dB, so its gain is the attenuation itself with the sign turned.
        EXPECT_NEAR(some.getMode(3).gain, -positionAttenuation(4.f, 0.5f), 1e-5f);
        EXPECT_NEAR(positionAttenuation(4.f, 1.f), 0.f, 1e-4f);      // phi = 0.5: c = -1
        EXPECT_NEAR(positionAttenuation(1.8377f, 1.f), 20.f, 0.05f); // c crosses 0
    }
    {
        // With an amount of 1 the decay is multiplied by the ratio, so ratio 4 turns a decay of 1
        // into 4.
        DecayPartialScaleModes d(&t, 1.f);
        EXPECT_FLOAT_EQ(d.getMode(3).decay, 4.f);
        DecayKeyScaleModes k(&t, 1.f, 76.f);
        EXPECT_FLOAT_EQ(k.getMode(0).decay, 2.f);
        FundamentalShiftModes s(&t, 2.f);
        EXPECT_FLOAT_EQ(s.getMode(3).ratio, 8.f);
    }
    {
        PurifyModes p(&t, -12.f);
        // Ratio 2.6 is 0.4 from the nearest whole number. 8 * 0.4 = 3.2 is capped at 1, so the
        // full -12 dB applies and the mode ends at -42 dB.
        EXPECT_FLOAT_EQ(p.getMode(2).gain, -30.f - 12.f * std::min(8.f * 0.4f, 1.f));
        EXPECT_FLOAT_EQ(p.getMode(1).gain, -100.f); // single form: above 0.75 only
        const Fetched f = fetch(p, 4);
        EXPECT_FLOAT_EQ(f.gain[1], -112.f); // block form: every mode
        SubCutModes s(&t, -6.f);
        // Mode 1 lies at ratio 0.5 and gets the whole cut from the single form. The block form
        // also cuts mode 3 at ratio 4, from 0 to -6 dB.
        EXPECT_FLOAT_EQ(s.getMode(1).gain, -106.f);
        EXPECT_FLOAT_EQ(fetch(s, 4).gain[3], -6.f);
    }
}

TEST(ModeModifiers, ChainsForwardCountPositionAndGain)
{
    ModalTable a, b;
    // The extra 2 dB sets the two tables' gains apart, so the check below fails if the position
    // does not reach the blender through both modifiers.
    a.extraGain = 2.f;
    MultiModeBlender blend(&a, &b);
    HarmoniseModes h(&blend, 0.5f);
    StiffnessModes s(&h, 0.2f);
    s.setPosition(1.f);
    EXPECT_EQ(s.getNumModes(), 256);
    EXPECT_NEAR(s.getGain(), b.getGain(), 1e-5f);
}

// ---- the morpher

namespace
{

// The sounding modes rise evenly in ratio, fall by 1 dB per index and decay as 1 / (1 + i). With
// 1, 1.37, 0 and 12 the last one has ratio 16.07 and gain -11 dB. The remaining modes are silent
// at ratio 1, and count must stay within the table's 256.
ModalTable spread(float first, float step, float gain, int32_t count)
{
    ModalTable t;
    for (int32_t i = 0; i < 256; ++i)
        t.modes[i] = Mode{1.f, -120.f, 1.f};
    for (int32_t i = 0; i < count; ++i)
        t.modes[i] = Mode{first + step * i, gain - i, 1.f / (1.f + i)};
    t.computeNormalisationGain();
    return t;
}

} // namespace

TEST(ModeMorpher, IdenticalProfilesPairEveryModeAndMorphToThemselves)
{
    ModalTable a = spread(1.f, 1.37f, 0.f, 12);
    MultiModeMorpher m;
    m.prepare(16, &a, &a);
    EXPECT_EQ(m.pairs().size(), 16u); // the silent ones at ratio 1 pair too
    // The silent modes share ratio 1, so their partners are interchangeable. Only sounding modes
    // have to pair with their own index.
    for (const auto& [i, j] : m.pairs())
        if (a.modes[i].gain > -120.f)
        {
            EXPECT_EQ(i, j);
        }
    for (float x : {0.f, 0.3f, 1.f})
    {
        m.setPosition(x);
        for (int32_t k = 0; k < m.getNumModes(); ++k)
        {
            const Mode out = m.getMode(k);
            bool found = false;
            // The morpher may order its output differently from the table, so each audible mode is
            // searched for among the twelve originals instead of being compared by index.
            for (int32_t i = 0; i < 12; ++i)
                found |= std::fabs(out.ratio - a.modes[i].ratio) < 1e-4f &&
                         std::fabs(out.gain - a.modes[i].gain) < 0.5f;
            if (out.gain > -100.f)
            {
                EXPECT_TRUE(found) << x << " " << out.ratio << " " << out.gain;
            }
        }
    }
}

TEST(ModeMorpher, PositionZeroGivesAAndSilencesUnmatchedB)
{
    ModalTable a = spread(1.f, 1.1f, 0.f, 6);
    ModalTable b = spread(1.55f, 2.3f, -3.f, 6);
    MultiModeMorpher m;
    m.prepare(8, &a, &b);
    m.setPosition(0.f);
    ASSERT_GT(m.getNumModes(), 0);
    for (int32_t k = 0; k < m.getNumModes(); ++k)
    {
        const Mode out = m.getMode(k);
        if (out.gain <= -119.f) continue;
        bool fromA = false;
        for (int32_t i = 0; i < 6; ++i)
            fromA |= std::fabs(out.ratio - a.modes[i].ratio) < 1e-4f &&
                     std::fabs(out.gain - a.modes[i].gain) < 1.f && out.decay == a.modes[i].decay;
        EXPECT_TRUE(fromA) << out.ratio << " " << out.gain;
    }
    // Silent filler modes have ratio 1, just like A's first sounding mode. They are left out here,
    // because a match by ratio could not tell the two apart.
    for (int32_t j : m.unmatchedB())
        for (int32_t k = 0; k < m.getNumModes(); ++k)
            if (m.getMode(k).ratio == b.modes[j].ratio && b.modes[j].ratio != 1.f)
            {
                EXPECT_EQ(m.getMode(k).gain, -120.f);
            }
}

TEST(ModeMorpher, RatiosAboveSixtyNeverSoundAndTheSamePositionMorphsOnce)
{
    ModalTable a = spread(1.f, 1.f, 0.f, 3);
    // The added mode is as loud as the strongest one, so its ratio of 75 is the only reason for it
    // to be missing from the output. The normalisation gain is recomputed because the table
    // changed after spread finished it.
    a.modes[3] = Mode{75.f, 0.f, 1.f};
    a.computeNormalisationGain();
    MultiModeMorpher m;
    m.prepare(8, &a, &a);
    m.setPosition(0.4f);
    m.setPosition(0.4f);
    // prepare does not count as a morph, and repeating a position does no work. The NaN below
    // counts as a change from 0.4 and causes one more morph.
    EXPECT_EQ(m.morphCount(), 1);
    for (int32_t k = 0; k < m.getNumModes(); ++k)
        EXPECT_LE(m.getMode(k).ratio, 60.f);
    m.setPosition(std::nanf(""));
    EXPECT_EQ(m.morphCount(), 2);
}

TEST(ModeMorpher, NoModeBelowTheLimitGivesAFlatEnvelope)
{
    ModalTable a;
    // A ratio of 80 puts the whole table above the limit of 60, so preparation has nothing to
    // build an envelope from and morphing yields no modes.
    for (Mode& mode : a.modes)
        mode = Mode{80.f, 0.f, 1.f};
    MultiModeMorpher m;
    m.prepare(256, &a, &a);
    for (float v : m.envelopeA())
        EXPECT_FLOAT_EQ(v, 1e-5f);
    m.setPosition(0.5f);
    EXPECT_EQ(m.getNumModes(), 0);
}

// The views take the pairing from the prepared morpher but keep a position and a result of their
// own. Both are moved before the morpher itself, so their modes cannot be left over from its
// morph.
TEST(ModeMorpher, ViewsMorphAPreparedMorpherIndependently)
{
    ModalTable a = spread(1.f, 1.1f, 0.f, 6), b = spread(1.5f, 2.f, -3.f, 6);
    MultiModeMorpher m;
    m.prepare(8, &a, &b);
    MorphedModes one, two;
    one.bind(&m);
    two.bind(&m);
    one.setPosition(0.25f);
    two.setPosition(0.25f);
    m.setPosition(0.25f);
    ASSERT_EQ(one.getNumModes(), m.getNumModes());
    for (int32_t k = 0; k < m.getNumModes(); ++k)
    {
        EXPECT_EQ(one.getMode(k).ratio, m.getMode(k).ratio);
        EXPECT_EQ(two.getMode(k).gain, m.getMode(k).gain);
    }
}

TEST(ModeMorpher, AdoptedPreparationMorphsAsItsOwnWould)
{
    // The cases are a pair of default tables, two lists of equal length, and lists of 12 and 20
    // modes with a mode count above either length.
    const struct
    {
        ModalTable a, b;
        int32_t modeCount;
    } cases[] = {
        {ModalTable{}, ModalTable{}, 8},
        {spread(1.f, 1.1f, 0.f, 6), spread(1.5f, 2.f, -3.f, 6), 8},
        {spread(1.f, 1.37f, 0.f, 12), spread(2.f, 0.5f, -6.f, 20), 24},
    };
    for (const auto& c : cases)
    {
        MultiModeMorpher prepared, own, adopted;
        prepared.prepare(c.modeCount, &c.a, &c.b);
        // copies of the tables: the adopter keeps its own providers
        const ModalTable a = c.a, b = c.b;
        own.prepare(c.modeCount, &a, &b);
        // The preparation was made from other table objects with equal contents. The adopter gets
        // its own pointers, and the results must match exactly, without a tolerance, because both
        // morphers work from the same numbers.
        adopted.adoptPreparation(prepared, &a, &b);
        EXPECT_EQ(adopted.envelopeA(), own.envelopeA());
        EXPECT_EQ(adopted.pairs(), own.pairs());
        EXPECT_EQ(adopted.unmatchedA(), own.unmatchedA());
        EXPECT_EQ(adopted.unmatchedB(), own.unmatchedB());
        for (float x : {0.f, 0.3f, 0.75f, 1.f})
        {
            own.setPosition(x);
            adopted.setPosition(x);
            ASSERT_EQ(adopted.getNumModes(), own.getNumModes()) << x;
            EXPECT_EQ(adopted.getGain(), own.getGain()) << x;
            for (int32_t k = 0; k < own.getNumModes(); ++k)
            {
                EXPECT_EQ(adopted.getMode(k).ratio, own.getMode(k).ratio) << x << " " << k;
                EXPECT_EQ(adopted.getMode(k).gain, own.getMode(k).gain) << x << " " << k;
                EXPECT_EQ(adopted.getMode(k).decay, own.getMode(k).decay) << x << " " << k;
            }
        }
    }
}
