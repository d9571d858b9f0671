// Frequency responses measured from rendered samples: sines through the whole module (voice,
// resamplers, kernel) at 48 kHz.
#include "Filter/MatrixFilterTestRig.h"

#include <gtest/gtest.h>

using namespace matrixfiltertest;

namespace
{

constexpr double kCutoffHz = 1000.0;

// The filter at 1 kHz with the given type and resonance.
FilterRig& tunedRig(FilterRig& rig, int32_t mode, float resonance)
{
    rig.setMode(mode);
    rig.params().Cut = cutoffFor(kCutoffHz);
    rig.params().Res = resonance;
    return rig;
}

double responseDb(int32_t mode, float resonance, double hz)
{
    FilterRig rig;
    return toDb(tunedRig(rig, mode, resonance).gainAt(hz));
}

} // namespace

// Two sections at Q 0.5 (each a double real pole at the cutoff, -6 dB there): -12 dB at the
// cutoff, then (1 + w^2)^-2: -28 dB one octave and -49 dB two octaves away.
TEST(MatrixFilterResponse, LinearLowPass24FallsFourPolesAboveTheCutoff)
{
    EXPECT_NEAR(responseDb(3, 0.f, 1000.0), -12.04, 1.0);
    EXPECT_NEAR(responseDb(3, 0.f, 2000.0), -27.96, 2.0);
    EXPECT_NEAR(responseDb(3, 0.f, 4000.0), -49.21, 2.0);
    const double octaveSlope = responseDb(3, 0.f, 4000.0) - responseDb(3, 0.f, 8000.0);
    EXPECT_NEAR(octaveSlope, 24.0, 2.0);
    EXPECT_NEAR(responseDb(3, 0.f, 100.0), 0.0, 0.5);
}

TEST(MatrixFilterResponse, LinearHighPass24MirrorsTheLowPass)
{
    EXPECT_NEAR(responseDb(11, 0.f, 1000.0), -12.04, 1.0);
    EXPECT_NEAR(responseDb(11, 0.f, 500.0), -27.96, 2.0);
    EXPECT_NEAR(responseDb(11, 0.f, 250.0), -49.21, 2.0);
    EXPECT_NEAR(responseDb(11, 0.f, 10000.0), 0.0, 0.5);
}

TEST(MatrixFilterResponse, SingleSectionsHaveTheirTextbookValueAtTheCutoff)
{
    struct Case
    {
        int32_t mode;
        double atCutoffDb;
    };
    const Case cases[] = {{0, -3.01}, {1, -6.02}, {8, -3.01}, {9, -6.02}, {5, -6.02}};
    for (const Case& c : cases)
        EXPECT_NEAR(responseDb(c.mode, 0.f, kCutoffHz), c.atCutoffDb, 1.0) << c.mode;
    // the 6 dB slope of "Linear LP 6 dB" far above the cutoff
    EXPECT_NEAR(responseDb(0, 0.f, 4000.0) - responseDb(0, 0.f, 8000.0), 6.0, 1.0);
}

TEST(MatrixFilterResponse, ResonanceRaisesAPeakNearTheCutoff)
{
    double flat = responseDb(3, 0.f, 1000.0);
    double peak = -100.0;
    double peakHz = 0.0;
    for (double hz = 800.0; hz <= 1250.0; hz *= 1.02)
    {
        const double db = responseDb(3, 100.f, hz);
        if (db > peak)
        {
            peak = db;
            peakHz = hz;
        }
    }
    EXPECT_GT(peak, flat + 30.0);
    EXPECT_NEAR(peakHz, 1000.0, 60.0);
    // the high-pass rings at the same place
    EXPECT_GT(responseDb(11, 100.f, 1000.0), 20.0);
}

TEST(MatrixFilterResponse, BothSectionsBypassedPassTheInputThroughTheResamplers)
{
    FilterRig rig;
    rig.setMode(0);
    rig.params().s1FT = 12;
    rig.params().s2FT = 12;
    const Stereo in = sineSignal(4096, 0.5f, 3000.f, 48000.f);
    const Stereo out = rig.render(in);
    // the same resampler pair, run on its own
    HB_Polyphase polyphase;
    polyphase.reset();
    alignas(16) float frames[2 * 64 * 2];
    std::vector<float> expectL(in.left.size()), expectR(in.left.size());
    for (size_t at = 0; at < in.left.size(); at += 64)
    {
        polyphase.upsample_Interleave(frames, &in.left[at], &in.right[at], 64, 2);
        polyphase.downsample_DeInterleave(&expectL[at], &expectR[at], frames, 64, 2);
    }
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        ASSERT_NEAR(out.left[i], expectL[i], 1e-6f) << i;
        ASSERT_NEAR(out.right[i], expectR[i], 1e-6f) << i;
    }
}

TEST(MatrixFilterResponse, DriveTypesAtZeroDriveSoundLikeTheLinearType)
{
    for (int32_t family : {12, 24, 36})
        for (int32_t position : {3, 7, 11})
        {
            FilterRig linear, driven;
            tunedRig(linear, position, 40.f);
            tunedRig(driven, family + position, 40.f);
            const Stereo in = sineSignal(2048, 0.5f, 700.f, 48000.f);
            const Stereo a = linear.render(in);
            const Stereo b = driven.render(in);
            for (size_t i = 0; i < a.left.size(); ++i)
                ASSERT_NEAR(a.left[i], b.left[i], 1e-5f + 1e-5f * std::fabs(a.left[i]))
                    << family + position << " " << i;
        }
}

TEST(MatrixFilterResponse, DriveAddsHarmonics)
{
    // high-pass types: the shaped band above the split reaches the output
    for (int32_t mode : {23, 35, 47})
    {
        FilterRig rig;
        tunedRig(rig, mode, 0.f);
        rig.params().Cut = cutoffFor(300.0);
        rig.params().Drv = 100.f;
        const Stereo out =
            rig.render(sineSignal(24000, 2.f, 500.f, 48000.f)); // past the hard clip of Mid Drive
        const double fundamental = amplitudeAt(out.left, 500.0, 48000.0, 12000);
        const double third = amplitudeAt(out.left, 1500.0, 48000.0, 12000);
        const double second = amplitudeAt(out.left, 1000.0, 48000.0, 12000);
        EXPECT_GT(fundamental, 0.1) << mode;
        EXPECT_GT(std::max(second, third), 1e-3 * fundamental) << mode;
    }
}

TEST(MatrixFilterResponse, LadderLowPassPassesLowsAndFallsSteeplyAbove)
{
    struct Case
    {
        int32_t mode;
        double octavesUpDb; // attenuation two octaves above, at least
    };
    for (const Case& c : {Case{48, 30.0}, Case{49, 15.0}})
    {
        const double low = responseDb(c.mode, 0.f, 100.0);
        const double high = responseDb(c.mode, 0.f, 4000.0 * 2.0);
        EXPECT_NEAR(low, 0.0, 3.0) << c.mode;
        EXPECT_LT(high, low - c.octavesUpDb) << c.mode;
    }
    // resonance raises a peak near the cutoff
    EXPECT_GT(responseDb(48, 90.f, 1000.0), responseDb(48, 0.f, 1000.0) + 6.0);
}

TEST(MatrixFilterResponse, LadderHighPassAndBandPassShapeTheirBands)
{
    EXPECT_LT(responseDb(52, 0.f, 250.0), responseDb(52, 0.f, 8000.0) - 20.0);
    const double center = responseDb(50, 0.f, 1000.0);
    EXPECT_GT(center, responseDb(50, 0.f, 100.0) + 10.0);
    EXPECT_GT(center, responseDb(50, 0.f, 12000.0) + 10.0);
}
