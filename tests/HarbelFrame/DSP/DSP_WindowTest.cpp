/*
 * Checks the window functions at their edges, centre and mirror points, then the conversions
 * between packed spectra, magnitudes and polar form. The spectrum tests run known signals through
 * the real FFT or fill the packed array by hand. In that array of kN floats the first half holds
 * real parts and the second half imaginary parts, except that position kH carries the Nyquist term
 * beside the DC value at 0. A pure tone with a whole number of cycles falls into one bin, which
 * gives exact answers to compare with.
 */
#include "DSP/HB_FFT_Veclib.h"
#include "DSP/HB_math.h"
#include "TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{

constexpr double kWindowPi = 3.14159265358979323846;

TEST(DspWindow, SelfCheckPassesWithoutALogLine)
{
    LogCapture log;
    EXPECT_TRUE(HB_math::checkWindows());
    EXPECT_EQ(log.text(), "");
}

TEST(DspWindow, EdgesCentreAndSymmetry)
{
    struct Case
    {
        const char* name;
        double (*window)(double);
        double atZero;
    };
    // Windows take a position from 0 to 1. The edge value is what the cosine terms leave when they
    // all line up, for example 0.54 - 0.46 = 0.08 for Hamming.
    const Case cases[] = {
        {"hann", HB_math::window_hann, 0.0},
        {"hamming", HB_math::window_hamming, 0.08},
        {"blackman", HB_math::window_blackman, 0.0},
        {"nuttall", HB_math::window_nuttall, 0.0},
        {"blackmann_nuttall", HB_math::window_blackmann_nuttall, 0.0003628},
        {"blackmann_harris", HB_math::window_blackmann_harris, 0.00006},
        {"flatTop", HB_math::window_flatTop, 0.0},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.window(0.0), c.atZero, 1e-12) << c.name;
        EXPECT_NEAR(c.window(1.0), c.atZero, 1e-12) << c.name;
        EXPECT_NEAR(c.window(0.5), 1.0, 1e-12) << c.name;
        // The points are off the centre and the edges, so a window shifted by a sample or built on
        // the wrong period fails here, as 0.1 must equal 0.9.
        for (double x : {0.1, 0.25, 0.37})
            EXPECT_NEAR(c.window(x), c.window(1.0 - x), 1e-12) << c.name << " at " << x;
    }
}

class DspSpectrum : public ::testing::Test
{
  protected:
    static constexpr int kLog2n = 6;
    static constexpr int kN = 1 << kLog2n;
    static constexpr int kH = kN / 2;

    // The packed spectrum of one block of kN samples.
    std::vector<float> spectrumOf(double (*signal)(int n))
    {
        // Both work areas are aligned to 16 bytes for the FFT call; the result is copied into a
        // vector because they end with the function.
        alignas(16) float samples[kN];
        for (int n = 0; n < kN; ++n)
            samples[n] = static_cast<float>(signal(n));
        alignas(16) float out[kN];
        fft.FFT(kLog2n, samples, out);
        return std::vector<float>(out, out + kN);
    }

    HB_FFT fft;
};

TEST_F(DspSpectrum, MagnitudesOfAToneAndOfDc)
{
    // The lambdas capture nothing, which lets them convert to the plain function pointer that
    // spectrumOf takes; kN is a static constant and needs no capture.
    std::vector<float> s = spectrumOf([](int n) { return std::cos(2.0 * kWindowPi * 3 * n / kN); });
    const std::vector<float> before = s;
    spectrumToMagnitudes(s.data(), kN);
    for (int k = 0; k < kH; ++k)
        EXPECT_NEAR(s[k], k == 3 ? 1.0f : 0.0f, 1e-6) << "bin " << k;
    // The Nyquist slot is cleared, while the imaginary parts above it must stay bit for bit as
    // they were.
    EXPECT_EQ(s[kH], 0.0f);
    for (int k = kH + 1; k < kN; ++k)
        EXPECT_EQ(s[k], before[k]) << "upper half, position " << k;

    s = spectrumOf([](int n) { return 0.5 * std::sin(2.0 * kWindowPi * 5 * n / kN + 0.7) - 1.0; });
    spectrumToMagnitudes(s.data(), kN);
    // DC comes out at twice its level, so an offset of -1 reads as 2 and loses its sign. The tone
    // reads as its amplitude 0.5 whatever its phase.
    EXPECT_NEAR(s[0], 2.0f, 1e-6);
    EXPECT_NEAR(s[5], 0.5f, 1e-6);
}

TEST_F(DspSpectrum, PolarFormMeasuresPhaseAgainstASine)
{
    struct Case
    {
        const char* name;
        double (*signal)(int n);
        int bin;
        float magnitude;
        float phase;
    };
    // Phase is 0 for a sine, so a cosine, a quarter cycle ahead, reads pi / 2. DC has no phase of
    // its own; its sign is kept as +pi / 2 or -pi / 2.
    const Case cases[] = {
        {"sine", [](int n) { return std::sin(2.0 * kWindowPi * 3 * n / kN); }, 3, 1.0f, 0.0f},
        {"cosine", [](int n) { return std::cos(2.0 * kWindowPi * 3 * n / kN); }, 3, 1.0f,
         float(kWindowPi / 2)},
        {"minus sine", [](int n) { return -std::sin(2.0 * kWindowPi * 7 * n / kN); }, 7, 1.0f,
         float(kWindowPi)},
        {"ones", [](int) { return 1.0; }, 0, 2.0f, float(kWindowPi / 2)},
        {"minus ones", [](int) { return -1.0; }, 0, 2.0f, float(-kWindowPi / 2)},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> s = spectrumOf(c.signal);
        float magnitude[kH];
        float phase[kH];
        spectrumToPolar(magnitude, phase, s.data(), kN);
        EXPECT_NEAR(magnitude[c.bin], c.magnitude, 1e-6) << c.name;
        // remainder brings the difference into -pi to pi, so a minus sine reported at -pi also
        // matches the expected +pi.
        EXPECT_NEAR(std::remainder(phase[c.bin] - c.phase, 2.0 * kWindowPi), 0.0, 1e-5) << c.name;
    }
}

TEST_F(DspSpectrum, SilentBinsHavePhaseZero)
{
    std::vector<float> s(kN, 0.0f);
    s[3] = 0.25f;
    s[kH + 3] = -0.5f;
    float magnitude[kH];
    float phase[kH];
    spectrumToPolar(magnitude, phase, s.data(), kN);
    // Bin 0 is left out because it never reads as phase 0, even when silent.
    for (int k = 1; k < kH; ++k)
        if (k != 3)
        {
            EXPECT_EQ(phase[k], 0.0f) << "bin " << k;
        }
    EXPECT_EQ(phase[0], float(kWindowPi / 2)); // DC of 0 counts as positive
}

// Uses a random array, so both signs and all bins are exercised. The polar form has no place for
// the Nyquist term, which therefore returns as 0 at position kH.
TEST_F(DspSpectrum, PolarRoundTripDropsOnlyTheNyquistTerm)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> s(kN);
    for (float& v : s)
        v = dist(rng);
    float magnitude[kH];
    float phase[kH];
    spectrumToPolar(magnitude, phase, s.data(), kN);
    // 99 lies outside the random range, so any position that isn't written back is noticed.
    std::vector<float> back(kN, 99.0f);
    polarToSpectrum(back.data(), magnitude, phase, kN);
    for (int i = 0; i < kN; ++i)
        EXPECT_NEAR(back[i], i == kH ? 0.0f : s[i], 1e-6) << "position " << i;
}

TEST_F(DspSpectrum, CountsBelowTwoChangeNothing)
{
    // The negative first value would turn positive in a magnitude conversion, and the 7s would be
    // overwritten by a polar one, so work done for a count below 2 is visible.
    float data[2] = {-3.0f, 4.0f};
    float magnitude[1] = {7.0f};
    float phase[1] = {7.0f};
    for (int n : {-4, 0, 1})
    {
        spectrumToMagnitudes(data, n);
        spectrumToPolar(magnitude, phase, data, n);
        polarToSpectrum(data, magnitude, phase, n);
    }
    EXPECT_EQ(data[0], -3.0f);
    EXPECT_EQ(data[1], 4.0f);
    EXPECT_EQ(magnitude[0], 7.0f);
    EXPECT_EQ(phase[0], 7.0f);
}

} // namespace
