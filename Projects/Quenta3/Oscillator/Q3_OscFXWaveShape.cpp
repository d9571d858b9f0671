/*
 * Reshapes one cycle of 2048 samples in place. Most effects compute a read position per output
 * sample and fetch it with readTable, from the cycle itself or from the shared sine table; Wrap
 * and two of the Rephase modes map each sample's value instead. Where an output sample may need
 * input that has already been overwritten, the effect first copies the cycle, to the stack or, in
 * DX, to state.work. DX and Scrambler share the numbered transfer curves and the limiter that must
 * run ahead of the exponential ones.
 */
#include "Oscillator/Q3_OscFXWaveShape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

constexpr int kWave = Q3_OscFX::kWave;
constexpr float kPi = std::numbers::pi_v<float>;

// sqrt(2) sin(2 pi i / 2048).
// Built while the library loads: voices only read it.
const std::array<float, kWave> kSineTable = []
{
    std::array<float, kWave> t{};
    for (int i = 0; i < kWave; ++i)
        t[static_cast<size_t>(i)] = static_cast<float>(std::sqrt(2.0) * std::sin(2.0 * std::numbers::pi * i / kWave));
    return t;
}();

const std::array<float, kWave>& sineTable() noexcept
{
    return kSineTable;
}

// Bounds the input of the exponential transfers, since e^2 is only about 7.4 but larger samples
// grow very fast. It changes the wave itself, not just the value fed to the curve.
void limitTo2(float* w) noexcept
{
    for (int i = 0; i < kWave; ++i)
        w[i] = std::clamp(w[i], -2.0f, 2.0f);
}

// Curves 0 to 5 all give 0 for 0, so a silent modulator causes no shift. For m = -0.5, types 1 to
// 5 give 0.5, 0.25, -0.25, -0.39 and 0.65.
float transfer(int32_t type, float m) noexcept
{
    switch (type)
    {
    case 1:
        return std::fabs(m);
    case 2:
        return m * m;
    case 3:
        return std::fabs(m) * m;
    case 4:
        return std::exp(m) - 1.0f;
    case 5:
        return std::exp(-m) - 1.0f;
    default:
        return m;
    }
}

// The Scrambler's transfer: the exponentials without the -1.
float feedbackTransfer(int32_t type, float s) noexcept
{
    if (type == 4) return std::exp(s);
    if (type == 5) return std::exp(-s);
    return transfer(type, s);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Delta X

void Q3_OscFX_DX::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float*, float v,
                          float) const noexcept
{
    const int32_t xfer = slot.transfer;
    if (xfer == 4 || xfer == 5) limitTo2(w);
    int d = 1;
    int e = 1;
    // deltaIndex 1..4 makes the modulator run 2 to 5 times per cycle, 5..8 does the same for the
    // carrier, and other values leave both at 1.
    if (slot.deltaIndex >= 1 && slot.deltaIndex <= 4) d = slot.deltaIndex + 1;
    if (slot.deltaIndex >= 5 && slot.deltaIndex <= 8) e = slot.deltaIndex - 3;
    const bool sineCarrier = slot.deltaDirection == 0;
    const float* wave = w;
    // Without the copy, the wave is read only at index i, just before w[i] is written. A faster
    // modulator, or the wave as carrier, reads other positions and needs the untouched input.
    if (d > 1 || slot.deltaDirection > 0 || slot.deltaDirection < 0)
    {
        std::memcpy(state.work, w, sizeof(float) * kWave);
        wave = state.work;
    }
    if (xfer < 0 || xfer > 5) return;
    const float* carrier = sineCarrier ? sineTable().data() : wave;
    const float* modulator = sineCarrier ? wave : sineTable().data();
    // At v = 1 a modulator value of 1 shifts the carrier by 20480 samples, ten cycles. At v = 0
    // the plain carrier is left, so with deltaDirection 0 the output is a sine.
    const double x = static_cast<double>(v) * kWave * 10.0;
    // center is a percentage of the cycle. 65536 is 32 whole cycles, so it keeps the phase while
    // lifting negative shifts: -20480 becomes 45056.
    const double f = static_cast<double>(slot.center) * 0.01 * 2047.0 + 65536.0;
    int j = 0;
    double a = 0.0;
    for (int i = 0; i < kWave; ++i)
    {
        const float m = transfer(xfer, modulator[j & (kWave - 1)]);
        w[i] = readTable(carrier, m * x + a + f);
        j += d;
        a += e;
    }
}

// ---------------------------------------------------------------------------------------------
// Map-o-Matic

void Q3_OscFX_Rephase::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot,
                               float v, float) const noexcept
{
    float* G = state.work;
    renderGuide(slot, G, guidePlot, 1, slot.morph * 0.01f);
    const float r = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    // Reads the guide between its points. Positions are held to 0..2047, with NaN read as 0, and
    // the last point is returned alone because G[i + 1] would lie past the guide.
    const auto guideAt = [G](float t)
    {
        t = t > 0.0f ? std::min(t, 2047.0f) : 0.0f;
        const int i = static_cast<int>(t);
        return i >= 2047 ? G[2047] : G[i] + (G[i + 1] - G[i]) * (t - static_cast<float>(i));
    };
    switch (slot.mapType)
    {
    // The amount scales the sample before the lookup: a sample of 0.5 at r = 0.5 reads the guide
    // at 1280.
    case 3:
        for (int i = 0; i < kWave; ++i)
            w[i] = 2.0f * guideAt(std::clamp(w[i], -1.0f, 1.0f) * r * 1024.0f + 1024.0f) - 1.0f;
        return;
    // Here the amount blends the plain sample with its mapped value, and the lookup itself runs at
    // full scale: 0.5 reads at 1536.
    case 2:
        for (int i = 0; i < kWave; ++i)
            w[i] = w[i] + (2.0f * guideAt(w[i] * 1024.0f + 1024.0f) - 1.0f - w[i]) * r;
        return;
    default:
        break;
    }
    alignas(16) float W[kWave];
    std::memcpy(W, w, sizeof(W));
    // Type 1 uses the guide as a phase offset of up to about eight cycles either way. Otherwise
    // the guide is the read position: with G[i] = 0.5 at i = 0, r = 1 reads at 1023.5 and r = 0.5
    // halfway there, at 511.75. 4096 adds two whole cycles.
    if (slot.mapType == 1)
        for (int i = 0; i < kWave; ++i)
            w[i] = readTable(W, i + 65536.0 + (2.0 * G[i] - 1.0) * 2047.0 * 8.0 * r);
    else
        for (int i = 0; i < kWave; ++i)
            w[i] = readTable(W, i + 4096.0 + (G[i] * 2047.0 - i) * r);
}

// ---------------------------------------------------------------------------------------------
// Phase Distortion

void Q3_OscFX_PhaseDistortion::process(float* w, const Q3_OscFXSlot&, Q3_OscFXState&, float*, float v,
                                       float) const noexcept
{
    const float* sine = sineTable().data();
    // At v = 0 this is a plain sine starting at its lowest point, 1536 being three quarters of a
    // cycle. At v = 1 the sample alone sets the phase: -1 gives the lowest point and 0 the
    // highest.
    for (int i = 0; i < kWave; ++i)
        w[i] = readTable(sine, i + 1536.0 + v * ((w[i] + 1.0) * 1024.0 - i));
}

// ---------------------------------------------------------------------------------------------
// Scrambler

void Q3_OscFX_Scrambler::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState&, float*, float v,
                                 float) const noexcept
{
    const int32_t xfer = slot.transfer;
    if (xfer == 4 || xfer == 5) limitTo2(w);
    if (xfer < 0 || xfer > 5) return;
    alignas(16) float W[kWave];
    std::memcpy(W, w, sizeof(W));
    // Squaring gives finer control at low amounts: v = 0.5 shifts by 512 samples per unit of
    // feedback, not 1024.
    const double b = static_cast<double>(v) * v * kWave;
    float y1 = 0.0f;
    float y2 = 0.0f;
    // Runs the feedback over the last 48 positions, 2000 to 2047, so that y1 and y2 enter sample 0
    // as if the cycle were already repeating. The other transfers start from zero.
    if (xfer == 0)
        for (int q = 0; q < 48; ++q)
        {
            const float y = readTable(W, (y1 + y2) * b + 2000.0 + q + 65536.0);
            y2 = y1;
            y1 = y;
        }
    for (int i = 0; i < kWave; ++i)
    {
        const float y = readTable(W, feedbackTransfer(xfer, y1 + y2) * b + i + 65536.0);
        w[i] = y;
        y2 = y1;
        y1 = y;
    }
}

// ---------------------------------------------------------------------------------------------
// Symmetry

void Q3_OscFX_Symmetry::process(float* w, const Q3_OscFXSlot&, Q3_OscFXState&, float*, float v,
                                float) const noexcept
{
    // The extra sample repeats the first, so interpolation after sample 2047 leads back to the
    // start of the cycle.
    alignas(16) float W[kWave + 1];
    std::memcpy(W, w, sizeof(float) * kWave);
    W[kWave] = W[0];
    // b is the number of output samples given to the first half of the input. Its range of 1..2047
    // keeps both divisions below away from zero, and v = 0.5 gives 1024, which leaves the wave as
    // it was.
    const double b = static_cast<double>(std::clamp(v, 0.0f, 1.0f)) * 2046.0 + 1.0;
    const double first = 1024.0 / b;
    const double second = 1024.0 / (2048.0 - b);
    double p = 0.0;
    double step = first;
    for (int i = 0; i < kWave; ++i)
    {
        const int k = std::min(static_cast<int>(p), kWave - 1);
        w[i] = W[k] + (W[k + 1] - W[k]) * static_cast<float>(p - k);
        p += step;
        // The overshoot past the middle was made at the first speed, so it is converted to the
        // second. At v = 0.25, p reaches about 1025, half an output sample too far, and becomes
        // about 1024.33.
        if (step == first && p >= 1024.0)
        {
            p = 1024.0 + (p - 1024.0) / first * second;
            step = second;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sync

void Q3_OscFX_Sync::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState&, float*, float v,
                            float) const noexcept
{
    alignas(16) float W[kWave];
    std::memcpy(W, w, sizeof(W));
    // Places the start so that the point at center stays put as v grows: with center = 50 and v =
    // 1, position 1023.5 still reads 1023.5, plus the 16 cycles in 32768.
    const double start = 32768.0 - static_cast<double>(slot.center) * 0.01 * 2047.0 * 16.0 * v;
    const double step = 1.0 + 16.0 * v;
    for (int i = 0; i < kWave; ++i)
        w[i] = readTable(W, start + step * i);
}

// ---------------------------------------------------------------------------------------------
// Wrap & Zap

void Q3_OscFX_Wrap::process(float* w, const Q3_OscFXSlot& slot, Q3_OscFXState&, float*, float v,
                            float) const noexcept
{
    // The wave's own peak is the fold and wrap level, so modes 0 and 1 keep the result within the
    // original peak.
    float r = 0.0f;
    for (int i = 0; i < kWave; ++i)
        r = std::max(r, std::fabs(w[i]));
    const float drive = 1.0f + 20.0f * v;
    switch (slot.wrapType)
    {
    case 0:
        for (int i = 0; i < kWave; ++i)
        {
            float s = w[i] * drive;
            // A pass moves a positive value above r down by 4r, or folds it once: 2.5r becomes
            // -0.5r. The largest drive, 21, needs six passes at most, so the fixed count leaves
            // room.
            for (int n = 0; n < 19; ++n) // a fold at r, then one at -r, without branches
                s = std::max(std::min(s, 2.0f * r - s), -2.0f * r - std::min(s, 2.0f * r - s));
            w[i] = s;
        }
        break;
    case 1:
        for (int i = 0; i < kWave; ++i)
        {
            float s = w[i] * drive;
            // Each pass takes off one span of 2r, so 2.5r becomes 0.5r. A peak driven to 21r needs
            // ten passes.
            for (int n = 0; n < 11; ++n)
            {
                s -= s > r ? 2.0f * r : 0.0f;
                s += s < -r ? 2.0f * r : 0.0f;
            }
            w[i] = s;
        }
        break;
    case 2:
        for (int i = 0; i < kWave; ++i)
            w[i] = std::sin(w[i] * kPi * (0.5f * r + 20.0f * v));
        break;
    case 3:
        for (int i = 0; i < kWave; ++i)
            w[i] = std::clamp(w[i] * 20.0f * v, -1.0f, 1.0f);
        break;
    case 4:
        for (int i = 0; i < kWave; ++i)
        {
            const float s = std::clamp(w[i] * 20.0f * v, -1.0f, 1.0f);
            // Rounds the clipped ramp into a parabola that is flat at the limits: 0.5 becomes
            // 0.75, while 1 stays 1.
            w[i] = s * (2.0f - std::fabs(s));
        }
        break;
    default:
        break;
    }
}
