/*
 * Runs the spectral effects directly on a known spectrum and compares the output bins with
 * hand-derived values. A spectrum is 2048 floats: the real parts of bins 0 to 1023, then the
 * imaginary parts, except that index 0 holds DC and index 1024 holds Nyquist. Each table entry
 * names an effect, prepares a slot, gives the amount and limit, and supplies a check that receives
 * input and output. The loop at the end of the table resets the effect on a new rig and processes
 * a copy in place. Two further tests cover the level table behind the curve filter and the
 * shuffled values that Sparse prepares in its reset.
 */
#include "Oscillator/OscFXTestRig.h"

#include "Oscillator/Q3_OscFXSpectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace oscfxtest;

namespace
{

// One row of the table. The texts in name appear in failure messages through SCOPED_TRACE.
struct SpectralCase
{
    std::string name;
    Q3_OscFX* (*make)();
    // May be left empty when the zeroed slot is already what the case needs.
    std::function<void(FXRig&)> setup;
    float amount;
    // Handed to process as its last argument and counted in bins, fractions allowed. The cases
    // show gains held constant beyond it.
    float limit;
    // the input, the output
    std::function<void(const std::vector<float>&, const std::vector<float>&)> check;
};

// Exact equality on purpose: a setting that is meant to change nothing must not even round a
// value.
void expectSame(const std::vector<float>& in, const std::vector<float>& out)
{
    for (int i = 0; i < kWave; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

// There is one static instance per effect type, so the returned pointer stays valid and nobody
// frees it. Cases of the same type share that instance; their slot and state are separate because
// they live in each case's rig.
template <typename T> Q3_OscFX* makeSpectralFx()
{
    static T instance;
    return &instance;
}

void setFilter(FXRig& r, int type)
{
    r.slot.filter = type;
}

} // namespace

TEST(OscFXSpectral, IdentitiesAndEdgeCases)
{
    const SpectralCase cases[] = {
        {"lowpass at 1 with limit 1023 is unchanged", makeSpectralFx<Q3_OscFX_Filter>,
         [](FXRig& r) { setFilter(r, 0); }, 1.f, 1023.f, expectSame},
        {"lowpass at 0 keeps DC and bin 1", makeSpectralFx<Q3_OscFX_Filter>, [](FXRig& r) { setFilter(r, 0); }, 0.f,
         1023.f,
         [](const auto& in, const auto& out)
         {
             EXPECT_EQ(out[0], in[0]);
             EXPECT_EQ(out[1], in[1]);
             EXPECT_EQ(out[kHalf + 1], in[kHalf + 1]);
             for (int k = 2; k < kHalf; ++k)
                 ASSERT_EQ(binMagnitude(out, k), 0.f) << k;
             // Index 1024 is the Nyquist value, not an imaginary part of bin 0, so it has to be
             // cleared separately from DC.
             EXPECT_EQ(out[kHalf], 0.f);
         }},
        {"highpass at 0 is unchanged", makeSpectralFx<Q3_OscFX_Filter>, [](FXRig& r) { setFilter(r, 2); }, 0.f, 1023.f,
         expectSame},
        {"highpass at 1 clears the low half", makeSpectralFx<Q3_OscFX_Filter>, [](FXRig& r) { setFilter(r, 2); }, 1.f,
         1023.f,
         [](const auto& in, const auto& out)
         {
             // At k = 0 the magnitude combines DC and Nyquist, so this also requires the Nyquist
             // value to be gone.
             for (int k = 0; k < 512; ++k)
                 ASSERT_EQ(binMagnitude(out, k), 0.f) << k;
             EXPECT_EQ(out[kHalf - 1], in[kHalf - 1]);
         }},
        {"bandpass passes the middle", makeSpectralFx<Q3_OscFX_Filter>, [](FXRig& r) { setFilter(r, 1); }, 0.5f, 1023.f,
         [](const auto& in, const auto& out)
         {
             EXPECT_EQ(binMagnitude(out, 2), 0.f);
             EXPECT_EQ(out[32], in[32]); // c = 32: between the high-pass ramp and the low-pass ramp
             EXPECT_EQ(binMagnitude(out, 200), 0.f);
         }},
        {"filter type out of range does nothing", makeSpectralFx<Q3_OscFX_Filter>, [](FXRig& r) { setFilter(r, 7); },
         0.f, 1023.f, expectSame},
        {"brilliance at 0 is unchanged", makeSpectralFx<Q3_OscFX_ToneWorks>, [](FXRig& r) { r.slot.toneType = 0; }, 0.f,
         500.f, expectSame},
        {"brilliance lifts the middle about 1 + 4a", makeSpectralFx<Q3_OscFX_ToneWorks>,
         [](FXRig& r) { r.slot.toneType = 0; }, 1.f, 400.f,
         [](const auto& in, const auto& out)
         {
             EXPECT_EQ(out[1], in[1]);
             // Bin 199 gets 1 + 197 * 4 / 200 = 4.94, where 200 is half the limit of 400.
             EXPECT_NEAR(out[199] / in[199], 1.f + 197.f * 4.f / 200.f, 1e-4);
             // Past the limit the gain is held, so bin 900 is scaled like bin 399.
             EXPECT_NEAR(out[900] / in[900], out[399] / in[399], 1e-5);
         }},
        {"smoothness below three bins is unchanged", makeSpectralFx<Q3_OscFX_ToneWorks>,
         [](FXRig& r) { r.slot.toneType = 1; }, 1.f, 2.5f, expectSame},
        {"smoothness", makeSpectralFx<Q3_OscFX_ToneWorks>, [](FXRig& r) { r.slot.toneType = 1; }, 1.f, 100.f,
         [](const auto& in, const auto& out)
         {
             // The gain is 1 / (1 + k / 2), so bin 10 gets 1 / 6. Above the limit of 100, k is
             // held at 99, which gives bin 500 a gain of 1 / 50.5.
             EXPECT_NEAR(out[10] / in[10], 1.f / 6.f, 1e-6);
             EXPECT_NEAR(out[500] / in[500], 1.f / (1.f + 99.f / 2.f), 1e-6);
         }},
        {"compression at 1 takes the square root", makeSpectralFx<Q3_OscFX_ToneWorks>,
         [](FXRig& r) { r.slot.toneType = 2; }, 1.f, 100.f,
         [](const auto& in, const auto& out)
         { EXPECT_NEAR(binMagnitude(out, 5), std::sqrt(binMagnitude(in, 5)), 1e-6); }},
        {"expansion at 1 squares", makeSpectralFx<Q3_OscFX_ToneWorks>, [](FXRig& r) { r.slot.toneType = 3; }, 1.f,
         100.f,
         [](const auto& in, const auto& out)
         { EXPECT_NEAR(binMagnitude(out, 5), binMagnitude(in, 5) * binMagnitude(in, 5), 1e-6); }},
        {"focus octaves at 1 keeps powers of two", makeSpectralFx<Q3_OscFX_SpectralFocus>,
         [](FXRig& r) { r.slot.overtone = 2; }, 1.f, 1023.f,
         [](const auto& in, const auto& out)
         {
             // Bins 1 and 2 are neighbouring powers of two with nothing between them to gather, so
             // they stay as they were.
             EXPECT_EQ(out[1], in[1]);
             EXPECT_EQ(out[2], in[2]);
             EXPECT_EQ(binMagnitude(out, 3), 0.f);
             // Bin 3 moves up into bin 4: 0.2 + 0.25 = 0.45.
             EXPECT_NEAR(out[4], in[4] + in[3], 1e-6);
             EXPECT_GT(binMagnitude(out, 512), binMagnitude(in, 512));
             // Above 512 there is no further power of two inside the spectrum, so these bins are
             // cleared.
             for (int k = 513; k < kHalf; ++k)
                 ASSERT_EQ(binMagnitude(out, k), 0.f) << k;
         }},
        {"focus odd moves even into odd", makeSpectralFx<Q3_OscFX_SpectralFocus>, [](FXRig& r) { r.slot.overtone = 0; },
         1.f, 1023.f,
         [](const auto& in, const auto& out)
         {
             // Here the even bin moves down: bin 1 becomes 1/2 + 1/3 = 0.833.
             EXPECT_NEAR(out[1], in[1] + in[2], 1e-6);
             EXPECT_EQ(binMagnitude(out, 2), 0.f);
             // The top bin is odd and has no bin 1024 above it to take in, so it keeps its value.
             EXPECT_EQ(out[1023], in[1023]);
         }},
        {"focus fundamental keeps the phase at amplitude v", makeSpectralFx<Q3_OscFX_SpectralFocus>,
         [](FXRig& r) { r.slot.overtone = 3; }, 0.25f, 1023.f,
         [](const auto& in, const auto& out)
         {
             // The amount becomes the magnitude of bin 1 itself and does not scale the old one,
             // which was 0.559. The ratio of real to imaginary part stays 0.5 / 0.25 = 2, which
             // keeps the phase.
             EXPECT_NEAR(binMagnitude(out, 1), 0.25f, 1e-6);
             EXPECT_NEAR(out[1] / out[kHalf + 1], in[1] / in[kHalf + 1], 1e-5);
         }},
        {"formant at 0 clears only bin 0", makeSpectralFx<Q3_OscFX_Formant>,
         [](FXRig& r) { r.setGuide(std::vector<float>(kWave, -1.f)); }, 0.f, 300.f,
         [](const auto& in, const auto& out)
         {
             // Both DC and Nyquist go to zero even at an amount of 0, while the other bins pass
             // untouched.
             EXPECT_EQ(out[0], 0.f);
             EXPECT_EQ(out[kHalf], 0.f);
             for (int k = 1; k < kHalf; ++k)
                 ASSERT_EQ(out[k], in[k]) << k;
         }},
        {"formant at 1 with a silent guide is 100 dB down", makeSpectralFx<Q3_OscFX_Formant>,
         [](FXRig& r) { r.setGuide(std::vector<float>(kWave, -1.f)); }, 1.f, 300.f,
         [](const auto& in, const auto& out) { EXPECT_NEAR(out[7] / in[7], 1e-5f, 1e-8); }},
        {"curve filter with a full guide is unchanged", makeSpectralFx<Q3_OscFX_GuideFilter>,
         [](FXRig& r) { r.setGuide(std::vector<float>(kWave, 1.f)); }, 0.5f, 300.f, expectSame},
        {"curve filter with guides past the range reads inside its table", makeSpectralFx<Q3_OscFX_GuideFilter>,
         [](FXRig& r) { r.setGuide(std::vector<float>(kWave, 5.f)); }, 0.5f, 300.f, expectSame},
        {"curve filter below the first bin stays inside the spectrum", makeSpectralFx<Q3_OscFX_GuideFilter>,
         [](FXRig& r) { r.setGuide(std::vector<float>(kWave, -1.f)); }, 1.f, 0.01f,
         [](const auto&, const auto& out)
         {
             for (int i = 0; i < kWave; ++i)
                 ASSERT_TRUE(std::isfinite(out[i])) << i;
             // A guide of -1 maps to the lowest level, 1e-5, and the input at bin 5 is 1/6. The
             // limit of 0.01 lies below bin 1, so this also covers a position scale smaller than
             // one bin.
             EXPECT_NEAR(out[5], 1e-5f / 6.f, 1e-9);
         }},
        {"sparse at 1 leaves only harmonics 1 to 7",
         makeSpectralFx<Q3_OscFX_Sparse>,
         {},
         1.f,
         1023.f,
         [](const auto& in, const auto& out)
         {
             // The gain falls in a straight line with the harmonic: (0.2 - 1/75) * 5 = 0.933 for
             // the first, 0.867 for the second and 0.533 for the seventh.
             EXPECT_NEAR(out[1] / in[1], (1.2f - 1.f / 75.f - 1.f) * 5.f, 1e-5);
             EXPECT_NEAR(out[2] / in[2], (1.2f - 2.f / 75.f - 1.f) * 5.f, 1e-5);
             EXPECT_NEAR(out[7] / in[7], (1.2f - 7.f / 75.f - 1.f) * 5.f, 1e-5);
             // The line alone would not reach zero before bin 15. Bins from 8 up follow the
             // shuffled octave blocks instead, and at an amount of 1 none of them is left.
             for (int k = 8; k < kHalf; ++k)
                 ASSERT_EQ(binMagnitude(out, k), 0.f) << k;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FXRig rig;
        // Calling an empty std::function throws, so cases without a setup are skipped here.
        if (c.setup) c.setup(rig);
        Q3_OscFX* fx = c.make();
        // Reset must come before process, since an effect may prepare data in the state that
        // process then reads, as Sparse does with its work array.
        fx->reset(rig.slot, *rig.state);
        const auto in = testSpectrum();
        // process overwrites its buffer, so the untouched input is kept for the check.
        auto out = in;
        fx->process(out.data(), rig.slot, *rig.state, nullptr, c.amount, c.limit);
        c.check(in, out);
    }
}

TEST(OscFXSpectral, LevelIsHeldToItsTable)
{
    EXPECT_FLOAT_EQ(Q3_OscFX_GuideFilter::level(1.f), 1.f);
    EXPECT_NEAR(Q3_OscFX_GuideFilter::level(0.f), 1e-5f, 1e-10);
    // The table spans 100 dB over the range 0 to 1: 0.8 is 0.2 below the top, so 20 dB down, which
    // is a factor of 0.1.
    EXPECT_NEAR(Q3_OscFX_GuideFilter::level(0.8f), 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(Q3_OscFX_GuideFilter::level(50.f), 1.f);
    EXPECT_NEAR(Q3_OscFX_GuideFilter::level(-3.f), 1e-5f, 1e-10);
    // NaN reads the bottom entry, just as values below 0 do, so it can neither index outside the
    // table nor reach the output.
    EXPECT_NEAR(Q3_OscFX_GuideFilter::level(std::nanf("")), 1e-5f, 1e-10);
}

TEST(OscFXSpectral, SparseShufflesEachOctaveBlock)
{
    FXRig rig;
    Q3_OscFX_Sparse sparse;
    sparse.reset(rig.slot, *rig.state);
    // Reset leaves a restart pending in the state.
    EXPECT_EQ(rig.state->restartPending, 1);
    for (int size = 8; size <= 512; size *= 2)
    {
        // The block of a given size starts at that same offset, so the sizes 8 to 512 fill work[8]
        // to work[1023] without gaps or overlap.
        std::vector<float> block(rig.state->work + size, rig.state->work + 2 * size);
        std::sort(block.begin(), block.end());
        for (int j = 0; j < size; ++j)
            ASSERT_FLOAT_EQ(block[j], static_cast<float>(j) / size) << size << " " << j;
    }
}
