/*
 * Advances five oscillator effects by one wave update per process call, rewriting the wave or
 * spectrum in place. The effect objects are const, so what must last until the next call, such as
 * an angle, envelopes or noise gains, lies in the Q3_OscFXState passed in, at offsets in
 * state.work that each effect lays out for itself. Four of them compare state.lastEffect with
 * themselves and set that area up again if another effect had it. Posterize, Spectral Decay and
 * Twinkles take their per-update factors from Q3_OscFXDecay::lookup.
 */
#include "Oscillator/Q3_OscFXTimeVarying.h"

#include "Core/Log/HB_STD_Log.h"
#include "Oscillator/Q3O_PhaseGenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;

// an update rate outside the renderers' is reported once per process, not at every update
std::atomic<bool> gOddRateLogged{false};

// Maps a draw of 0..1 onto a gain of -1.4142..1.4142: 0.5 gives 0, and lower draws give a negative
// gain, which flips the sign of a bin.
float noiseGain(float r) noexcept
{
    return 2.8284f * r - 1.4142f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dissociate

void Q3_OscFX_Dissociate::process(float* s, const Q3_OscFXSlot&, Q3_OscFXState& state, float*, float v,
                                  float) const noexcept
{
    const float rate = state.updateRate;
    if (!(rate >= 200.0f && rate <= 2400.0f) && !gOddRateLogged.exchange(true, std::memory_order_relaxed))
        HB_STD::debugPrint("sharedData->updateRateHz %f", rate);
    // A finite leftover in work[0] is a usable start angle, but a NaN would stay in the angle for
    // good.
    float phi = std::isfinite(state.work[0]) ? state.work[0] : 0.0f;
    // At v = 1 the angle makes 16 turns per second at any rate: with 800 updates per second it
    // moves 0.02 turn per update. A zero, negative or NaN rate leaves it still.
    if (rate > 0.0f) phi += (16.0f / rate) * v * kTwoPi;
    if (!std::isfinite(phi)) phi = 0.0f;
    phi = std::remainder(phi, kTwoPi); // within -pi..pi
    state.work[0] = phi;
    const float c = std::cos(phi);
    const float sn = std::sin(phi);
    // Every bin from 1 up turns by the same angle, which keeps its magnitude.
    for (int k = 1; k < kHalf; ++k)
    {
        const float re = s[k];
        const float im = s[kHalf + k];
        s[k] = re * c + im * sn;
        s[kHalf + k] = im * c - re * sn;
    }
}

// ---------------------------------------------------------------------------------------------
// Posterize

void Q3_OscFX_Posterize::reset(const Q3_OscFXSlot&, Q3_OscFXState& state) const noexcept
{
    state.restartPending = 1;
}

void Q3_OscFX_Posterize::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float*, float v,
                                 float) const noexcept
{
    if (state.lastEffect != this) state.restartPending = 1;
    const float c = Q3_OscFXDecay::lookup(v, state.updateRate);
    float* target = state.work;
    float* held = state.work + kWave;
    if (state.restartPending != 0 || latchTrigger(slot, state)) std::memcpy(target, w, sizeof(float) * kWave);
    // The first update after a restart passes through unchanged and seeds held, so the glide
    // starts from a real wave and not from leftovers.
    if (state.restartPending != 0)
    {
        std::memcpy(held, w, sizeof(float) * kWave);
        state.restartPending = 0;
        return;
    }
    // With slot.trigger set the glide heads for the wave latched in target, otherwise for the
    // current one. c is the share of the distance that remains: at c = 0.5, held goes 0, 0.5, 0.75
    // toward 1.
    const float* toward = slot.trigger != 0 ? target : w;
    for (int i = 0; i < kWave; ++i)
        w[i] = held[i] = toward[i] + (held[i] - toward[i]) * c;
}

// ---------------------------------------------------------------------------------------------
// Spectral Decay

void Q3_OscFX_SpectralDecay::reset(const Q3_OscFXSlot&, Q3_OscFXState& state) const noexcept
{
    std::fill(state.work + kWave, state.work + kWave + kHalf, 1.0f);
    state.restartPending = 1;
}

void Q3_OscFX_SpectralDecay::process(float* s, const Q3_OscFXSlot& slot, Q3_OscFXState& state,
                                     float* guidePlot, float v, float) const noexcept
{
    if (state.lastEffect != this) reset(slot, state);
    float* S = state.work;
    renderGuideSpectrum(slot, S, guidePlot, slot.morph * 0.01f);
    // 0.1151 is ln(10) / 20, so the floor lies at -60 dB times v: v = 0.5 gives -30 dB, a gain of
    // about 0.032.
    const float floor = std::exp(v * -60.0f * 0.11512925464970228f);
    float* envelope = state.work + kWave;
    // The envelope is applied before it is lowered, so the first update after a reset plays at
    // full level. Guide entry k - 1 belongs to bin k.
    for (int k = 1; k < kHalf; ++k)
    {
        const float e = envelope[k];
        s[k] *= e;
        s[kHalf + k] *= e;
        envelope[k] = std::max(Q3_OscFXDecay::lookup(S[k - 1], state.updateRate) * e, floor);
    }
    s[0] = 0.0f;
    s[kHalf] = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Spectral Noise

void Q3_OscFX_SpectralNoise::process(float* s, const Q3_OscFXSlot&, Q3_OscFXState& state, float*, float v,
                                     float limit) const noexcept
{
    const float a = std::clamp(v, 0.0f, 1.0f);
    const int n = limit > -1.0f ? static_cast<int>(std::min(limit, 4096.0f)) : -1;
    // Bins 1 to lim - 1 get gliding gains, the rest fresh ones at each update: a limit of 100
    // gives lim = 101. The cap of 500 keeps k within the 499 entries seeded below.
    const int lim = n < 0 ? 1 : std::min(n + 1, 500);
    float* P = state.work + 1;
    float* A = state.work + 513;
    float* B = state.work + 1025;
    auto& noise = Q3O_PhaseGenerator::shared();
    if (state.lastEffect != this)
        for (int k = 0; k <= 498; ++k)
        {
            A[k] = noiseGain(noise.draw());
            B[k] = noiseGain(noise.draw());
            P[k] = P[k] > 0.0f ? std::min(P[k], 1.0f) : 0.0f;
        }
    if (lim >= 2)
    {
        const float step = 0.5f / static_cast<float>(lim);
        for (int k = 0; k <= lim - 2; ++k)
        {
            // Higher bins glide faster. The increment stays below 0.5, so one subtraction is
            // enough to bring P back under 1. A takes over B's value at that moment, so the gain
            // has no jump.
            P[k] += static_cast<float>(k + 1) * step;
            if (P[k] > 1.0f)
            {
                A[k] = B[k];
                B[k] = noiseGain(noise.draw());
                P[k] -= 1.0f;
            }
            const float g = ((B[k] - A[k]) * P[k] + A[k] - 1.0f) * a + 1.0f;
            s[k + 1] *= g;
            s[kHalf + k + 1] *= g;
        }
    }
    for (int k = lim; k < kHalf; ++k)
    {
        const float g = (noiseGain(noise.draw()) - 1.0f) * a + 1.0f;
        s[k] *= g;
        s[kHalf + k] *= g;
    }
}

// ---------------------------------------------------------------------------------------------
// Twinkles

void Q3_OscFX_Twinkles::reset(const Q3_OscFXSlot&, Q3_OscFXState& state) const noexcept
{
    state.restartPending = 1;
}

void Q3_OscFX_Twinkles::process(float* s, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float*, float v,
                                float limit) const noexcept
{
    if (state.lastEffect != this) state.restartPending = 1;
    const float d = Q3_OscFXDecay::lookup(v, state.updateRate);
    float* sparkle = state.work;
    if (state.restartPending != 0)
    {
        std::fill(sparkle, sparkle + kHalf, 0.0f);
        state.restartPending = 0;
    }
    // Called ahead of the limit test, so the trigger is latched even when the limit is too low for
    // a sparkle.
    const bool triggered = latchTrigger(slot, state);
    if (limit > 4.0f && triggered)
    {
        const float K = std::log2(std::min(64.0f, std::max(3.0f, limit)));
        auto& noise = Q3O_PhaseGenerator::shared();
        int idx = static_cast<int>(sparkle[0]);
        // a handful of draws always finds another harmonic (there are at least three to pick)
        for (int tries = 0; tries < 64; ++tries)
        {
            // Spreads the picks evenly over octaves from 2 up to the limit, at most 64: a limit of
            // 8 gives K = 3, and a draw of 0.5 gives 2^2, harmonic 4.
            const float o = std::exp2(noise.draw() * (K - 1.0f) + 1.0f);
            const int next = static_cast<int>(o + 0.49999997f);
            if (next == static_cast<int>(sparkle[0])) continue;
            idx = next;
            break;
        }
        idx = std::clamp(idx, 2, kHalf - 1);
        // Slot 0 remembers the last pick and is no amplitude, which is why idx is held to 2 or
        // more and the loop below starts at 2.
        sparkle[0] = static_cast<float>(idx);
        sparkle[idx] = 1.0f;
    }
    for (int k = 2; k < kHalf; ++k)
    {
        s[k] += sparkle[k];
        sparkle[k] *= d;
    }
}
