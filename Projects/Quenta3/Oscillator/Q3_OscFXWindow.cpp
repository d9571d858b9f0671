/*
 * Applies the guide to the cycle as a gain (Window) or as a second wave (Dual Wave), or magnifies
 * or shrinks the cycle around a chosen point (Zoom). The first two render the guide into
 * state.work at each call before they use it, so nothing carries over between calls.
 */
#include "Oscillator/Q3_OscFXWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Window, Dual Wave, Zoom

void Q3_OscFX_Window::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot,
                              float v, float) const noexcept
{
    float* G = state.work;
    renderGuide(slot, G, guidePlot, 1, slot.morph * 0.01f);
    const float x = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    for (int i = 0; i < kWave; ++i)
    {
        const float g = G[i] * x + (1.0f - x);
        // Polarity 1 scales around 0, the other setting around -1: with g = 0.5, a sample of 0.5
        // becomes 0.25 or -0.25.
        w[i] = slot.polarity == 1 ? w[i] * g : g * (w[i] + 1.0f) - 1.0f;
    }
}

void Q3_OscFX_DualWave::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot,
                                float v, float) const noexcept
{
    float* G = state.work;
    renderGuide(slot, G, guidePlot, 0, slot.morph * 0.01f);
    const float x = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    // These two exits also keep the divisions by x and 1 - x below away from zero.
    if (x > 0.99999f) return;
    if (x < 0.00001f)
    {
        std::memcpy(w, G, sizeof(float) * kWave);
        return;
    }
    const float s = x * 2047.0f;
    for (int i = 0; i < kWave; ++i)
    {
        const bool wave = static_cast<float>(i) < s;
        const float* src = wave ? w : G;
        // The whole wave is squeezed into the first x of the cycle and the whole guide into the
        // rest: at x = 0.5, sample 512 reads wave position 1024. No copy is needed, since i / x is
        // never behind i.
        const float r = wave ? static_cast<float>(i) / x : (static_cast<float>(i) - s) / (1.0f - x);
        const int k = std::min(static_cast<int>(r), kWave - 1);
        const float f = r - static_cast<float>(k);
        w[i] = (1.0f - f) * src[k] + f * src[std::min(k + 1, kWave - 1)];
    }
}

void Q3_OscFX_Zoom::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState&, float*, float v,
                            float) const noexcept
{
    alignas(16) float W[kWave];
    std::memcpy(W, w, sizeof(W));
    const double center = static_cast<double>(slot.center) * 0.01;
    if (slot.zoomType == 0)
    {
        // Shows a section of c samples at full width: v = 1 and center = 50 give 512 samples from
        // 768 on.
        const double c = kWave / (3.0 * v + 1.0);
        const double start = center * (kWave - c);
        for (int i = 0; i < kWave; ++i)
            w[i] = readTable(W, start + i * (c / kWave));
        return;
    }
    // Shrinks the cycle up to elevenfold around center, which stays in place; outside it the first
    // or last sample is held.
    const double start = -center * 2047.0 * 10.0 * v;
    const double step = 1.0 + 10.0 * v;
    for (int i = 0; i < kWave; ++i)
    {
        const double p = start + step * i;
        // Catches NaN and huge positions, whose conversion to an integer would be undefined.
        if (!(std::fabs(p) < 1e9))
        {
            w[i] = W[0];
            continue;
        }
        const auto k = static_cast<int64_t>(p); // toward zero
        if (k < 0)
            w[i] = W[0];
        else if (k > 2047)
            w[i] = W[2047];
        else
            w[i] = W[k] + (W[(k + 1) & (kWave - 1)] - W[k]) * static_cast<float>(p - static_cast<double>(k));
    }
}
