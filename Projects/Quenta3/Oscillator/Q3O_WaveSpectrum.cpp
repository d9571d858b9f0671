/*
 * Moves a wave to and from its packed spectrum and edits the bins there; the inverse reads
 * whatever the last edit left.
 */
#include "Oscillator/Q3O_WaveSpectrum.h"

#include <algorithm>
#include <cmath>

void Q3O_WaveSpectrum::forward(const float* wave) noexcept
{
    mFFT.FFT(kOrder, wave, mSpectrum);
}

void Q3O_WaveSpectrum::inverse(float* out) const noexcept
{
    mFFT.IFFT(kOrder, mSpectrum, out);
}

void Q3O_WaveSpectrum::bandLimit(const float* wave, bool transformFirst, float* out, bool removeDC,
                                 float increment) noexcept
{
    constexpr int kHalf = kSize / 2;
    if (transformFirst && wave != nullptr) forward(wave);
    // An increment of 1/256 gives 1024 / 8 = 128, so harmonics 128 to 1023 are cleared; the floor
    // of 1 keeps both fills off DC and Nyquist.
    const int limit = std::clamp(static_cast<int>(harmonicLimit(increment)), 1, kHalf);
    std::fill(mSpectrum + limit, mSpectrum + kHalf, 0.0f);
    std::fill(mSpectrum + kHalf + limit, mSpectrum + kSize, 0.0f);
    mSpectrum[kHalf] = 0.0f;
    if (removeDC) mSpectrum[0] = 0.0f;
    if (out != nullptr) inverse(out);
}

float* Q3O_WaveSpectrum::postProcess() noexcept
{
    constexpr int kHalf = kSize / 2;
    for (int k = 0; k < kHalf; ++k)
        mSpectrum[k] = std::sqrt(mSpectrum[k] * mSpectrum[k] + mSpectrum[kHalf + k] * mSpectrum[kHalf + k]);
    return mSpectrum;
}
