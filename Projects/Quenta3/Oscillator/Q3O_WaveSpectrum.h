#pragma once
/* Q3O_WaveSpectrum: one wave's spectrum while the builder works on it, a short-lived object on
   the builder's stack. The spectrum is the FFT's packed layout of 2048 floats: cosine amplitudes
   of harmonics 0..1023, then their sine amplitudes (entry 0 DC, entry 1024 Nyquist).

   The FFT object only lends its plans; every transform takes its scratch on the caller's stack,
   so voices may share one FFT object. */

#include "DSP/HB_FFT_Veclib.h"

#include <algorithm>

class Q3O_WaveSpectrum
{
  public:
    static constexpr int kOrder = 11;
    static constexpr int kSize = 1 << kOrder;

    explicit Q3O_WaveSpectrum(const HB_FFT& fft) noexcept : mFFT(fft) {}
    virtual ~Q3O_WaveSpectrum() = default;

    virtual void forward(const float* wave) noexcept;
    virtual void inverse(float* out) const noexcept;
    // 1024 / max(1, increment * 2048); callers take the integer part. Every wave update asks:
    // inline.
    static float harmonicLimit(float increment) noexcept
    {
        return 1024.0f / std::max(1.0f, increment * 2048.0f);
    }
    // Clears every harmonic from the limit up, the Nyquist term always and DC when asked; with
    // transformFirst the wave is transformed first; with out, the result is transformed back.
    virtual void bandLimit(const float* wave, bool transformFirst, float* out, bool removeDC,
                           float increment) noexcept;
    // The first half turned into magnitudes in place.
    virtual float* postProcess() noexcept;

    float* data() noexcept { return mSpectrum; }

  private:
    const HB_FFT& mFFT;
    alignas(64) float mSpectrum[kSize]; // written by forward or by the caller before any read
};
