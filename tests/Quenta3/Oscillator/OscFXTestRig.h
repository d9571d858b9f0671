#pragma once
// One oscillator effect on its own: a slot record pointing at test guides, a state block, and
// waves and spectra to feed it.

#include "Oscillator/Quenta3_OscFX.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace oscfxtest
{

constexpr int kWave = 2048;
constexpr int kHalf = 1024;

struct FXRig
{
    FXRig()
    {
        std::memset(&slot, 0, sizeof(slot));
        std::memset(state.get(), 0, sizeof(Q3_OscFXState));
        state->updateRate = 2000.f;
        state->sampleRate = 48000.f;
        // guide g is the constant g - 1 (-1, 0, 1) in the wave guides and g * 0.5 in the tables
        for (int g = 0; g < 3; ++g)
        {
            std::fill_n(guides.data() + g * kWave, kWave, static_cast<float>(g - 1));
            std::fill_n(tables.data() + g * kHalf, kHalf, static_cast<float>(g) * 0.5f);
        }
        slot.guideWaves = guides.data();
        slot.guideTables = tables.data();
    }

    // Guide 0, 1 and 2 all equal to values (wave guides) and tables (spectral guides).
    void setGuide(const std::vector<float>& wave)
    {
        for (int g = 0; g < 3; ++g)
            std::copy(wave.begin(), wave.end(), guides.begin() + g * kWave);
    }
    void setSpectralGuide(float value) { std::fill(tables.begin(), tables.end(), value); }

    Q3_OscFXSlot slot{};
    std::unique_ptr<Q3_OscFXState> state = std::make_unique<Q3_OscFXState>();
    std::vector<float> guides = std::vector<float>(3 * kWave);
    std::vector<float> tables = std::vector<float>(3 * kHalf);
};

// A cycle with a few harmonics and no symmetry, peak below 1.
inline std::vector<float> testWave()
{
    std::vector<float> w(kWave);
    for (int i = 0; i < kWave; ++i)
    {
        const double x = 2.0 * M_PI * i / kWave;
        w[i] = static_cast<float>(0.5 * std::sin(x) + 0.25 * std::sin(3 * x + 0.3) + 0.125 * std::cos(7 * x));
    }
    return w;
}

// A spectrum with every bin set: re[k] = 1 / (k + 1), im[k] = 0.5 / (k + 1); DC 0.3, Nyquist 0.2.
inline std::vector<float> testSpectrum()
{
    std::vector<float> s(kWave);
    for (int k = 0; k < kHalf; ++k)
    {
        s[k] = 1.f / static_cast<float>(k + 1);
        s[kHalf + k] = 0.5f / static_cast<float>(k + 1);
    }
    s[0] = 0.3f;
    s[kHalf] = 0.2f;
    return s;
}

inline float binMagnitude(const std::vector<float>& s, int k)
{
    return std::hypot(s[k], s[kHalf + k]);
}

} // namespace oscfxtest
