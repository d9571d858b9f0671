/*
 * Reshapes a packed spectrum of 1024 bins in place, one effect per process method, with v as the
 * strength and limit as the highest harmonic that counts. Most effects work out a gain per bin and
 * apply it to both halves of the pair, which keeps the phase; the focus effect also adds bins into
 * each other. The curve filter and the formant first render a guide into the state's work area,
 * while the sparse effect keeps its thresholds there from reset to process, so its reset must run
 * first.
 */
#include "Oscillator/Q3_OscFXSpectral.h"

#include "Oscillator/Q3O_PhaseGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

constexpr int kHalf = Q3_OscFX::kHalf;

// Bin k is the pair re[k] = s[k], im[k] = s[1024 + k].
inline void scaleBin(float* s, int k, float g) noexcept
{
    // For k = 0 the pair is DC and the Nyquist term at s[1024], so a gain on bin 0 reaches both.
    s[k] *= g;
    s[kHalf + k] *= g;
}

void scaleBins(float* s, int from, int to, float g) noexcept
{
    // Bounds outside the spectrum are cut to it, and a range with from above to does nothing, so
    // callers need not check for empty ranges.
    for (int k = std::max(from, 0); k <= std::min(to, kHalf - 1); ++k)
        scaleBin(s, k, g);
}

// The integer part of min(1023, limit); 0 for limits that are not numbers.
int binLimit(float limit) noexcept
{
    return limit > 0.0f ? static_cast<int>(std::min(1023.0f, limit)) : 0;
}

// 265 entries: log2(1 + i / 256).
// Built while the library loads: voices only read it.
const std::array<float, 265> kOctaveTable = []
{
    std::array<float, 265> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<float>(std::log2(1.0 + static_cast<double>(i) / 256.0));
    return t;
}();

const std::array<float, 265>& octaveTable() noexcept
{
    return kOctaveTable;
}

// 102 entries: -100 dB .. 0 dB in 1 dB steps, then 1.
// Built while the library loads: voices only read it.
const std::array<float, 102> kLevelTable = []
{
    std::array<float, 102> t{};
    // Entry 0 is 0.00001, not 0, so the lowest level is very quiet but not silent.
    for (int i = 0; i <= 100; ++i)
        t[static_cast<size_t>(i)] = static_cast<float>(std::pow(10.0, (i - 100) / 20.0));
    t[101] = 1.0f;
    return t;
}();

const std::array<float, 102>& levelTable() noexcept
{
    return kLevelTable;
}

// The table read at a fractional position held inside it.
template <size_t n> float readAt(const std::array<float, n>& t, float p) noexcept
{
    p = std::clamp(p, 0.0f, static_cast<float>(n - 1));
    const auto i = static_cast<size_t>(p);
    // At the last entry there is no right neighbour to blend with.
    if (i + 1 >= n) return t[n - 1];
    return t[i] + (t[i + 1] - t[i]) * (p - static_cast<float>(i));
}

// A 2048-point guide read at a fractional index held inside it.
float guideAt(const float* g, float p) noexcept
{
    // Written as a negated test so that a NaN position also lands on the first point instead of
    // reaching the integer cast.
    if (!(p > 0.0f)) return g[0];
    if (p >= 2047.0f) return g[2047];
    const int i = static_cast<int>(p);
    return g[i] + (g[i + 1] - g[i]) * (p - static_cast<float>(i));
}

// The guide of slot "Morph", mapped to 0..1, in the work area.
const float* renderMappedGuide(const Q3_OscFX& fx, const Q3_OscFXSlot& slot, Q3_OscFXState& state,
                               float* guidePlot) noexcept
{
    // The result lives in state.work and replaces what was there, so it holds only until the next
    // write to that area.
    fx.renderGuide(slot, state.work, guidePlot, 1, slot.morph * 0.01f);
    return state.work;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Filter

void Q3_OscFX_Filter::process(float* s, const Q3_OscFXSlot& slot, Q3_OscFXState&, float*, float v,
                              float limit) const noexcept
{
    const float H = limit > 0.0f ? std::min(1023.0f, limit) : 0.0f;
    const int type = slot.filter;
    if (type < 0 || type > 2) return;
    if (type == 0 || type == 1)
    {
        // The cutoff moves exponentially, from bin 1 at v = 0 to H + 1 at v = 1: H = 1023 and v =
        // 0.5 give c = 32.
        const float c = std::pow(H + 1.0f, v);
        const int m = static_cast<int>(c);
        if (!(H < static_cast<float>(m)))
        {
            const int end = 2 * m + 1 <= H ? 2 * m + 1 : static_cast<int>(H);
            // t falls in a line from 1 at bin c to 0 at bin 2c and its square is the gain. For c =
            // 32, bin 33 gets (31/32)^2 and bins 64 and 65 get 0.
            float t = 1.0f - (static_cast<float>(m) + 1.0f - c) / c;
            for (int k = m + 1; k <= end; ++k)
            {
                scaleBin(s, k, t * t);
                t = std::max(0.0f, t - 1.0f / c);
            }
            if (end <= 1022)
            {
                // Clears what lies above the slope. Nyquist has no place in the bin range, so it
                // is cleared on its own.
                scaleBins(s, end + 1, 1023, 0.0f);
                s[kHalf] = 0.0f;
            }
        }
    }
    // Type 1 runs both halves, the fall above and then this rise below, which leaves a band.
    if (type == 1 || type == 2)
    {
        // Half the other cutoff, so the rise ends about where the fall starts: H = 1023 and v =
        // 0.5 give c = 16, gains climbing from (1/16)^2 at bin 16 to 1 at bin 31, and bins 0 to 15
        // cleared. At v = 0 nothing is removed.
        const float c = std::pow(H + 1.0f, v) * 0.5f;
        const int m = static_cast<int>(c);
        const int end = 2 * m + 1 <= H ? 2 * m + 1 : static_cast<int>(H);
        if (end > m)
        {
            float t = (static_cast<float>(m) + 1.0f - c) / c;
            for (int k = m; k <= end - 1; ++k)
            {
                scaleBin(s, k, t * t);
                t = std::min(1.0f, t + 1.0f / c);
            }
        }
        if (m > 0) scaleBins(s, 0, m - 1, 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Tone Works

namespace
{

void brilliance(float* s, int n, float v) noexcept
{
    const float a = v * v * v;
    const int h = n / 2;
    if (h <= 0) return; // nothing lies above bin 1
    const float u = 4.0f / static_cast<float>(h);
    float last = 1.0f;
    if (n >= 6)
    {
        // The gain rises from 1 at bin 2 to a peak at bin h and falls back to just under 1 at bin
        // n - 1. For n = 100 and v = 1 the peak is 1 + 48 * 0.08 = 4.84.
        for (int k = 2; k <= h - 1; ++k)
            scaleBin(s, k, last = 1.0f + a * static_cast<float>(k - 2) * u);
        for (int k = h; k <= n - 1; ++k)
            scaleBin(s, k, last = 1.0f + a * static_cast<float>(2 * h - 2 - k) * u);
    }
    else
        for (int k = std::max(h, 2); k <= n - 1; ++k)
            scaleBin(s, k, last = 1.0f - a * static_cast<float>(k - h) * u);
    // Bins past the limit take the last gain, so there is no step at bin n.
    scaleBins(s, n, 1023, last);
}

void smoothness(float* s, int n, float v) noexcept
{
    if (n < 3) return;
    // At v = 1, bin 2 is halved and bin 8 drops to a fifth; at v = 0 the gain is 1 throughout.
    const auto g = [v](int k) { return 1.0f / (1.0f + v * v * static_cast<float>(k) * 0.5f); };
    for (int k = 2; k <= n - 1; ++k)
        scaleBin(s, k, g(k));
    scaleBins(s, n, 1023, g(n - 1));
}

template <typename Shape> void dynamics(float* s, float v, Shape shape) noexcept
{
    for (int k = 2; k < kHalf; ++k)
    {
        // The magnitude moves towards shape(r) by v, and dividing by r turns that into a gain that
        // keeps the phase. With the square root, r = 4 and v = 0.5 give (4 - 1) / 4 = 0.75. Empty
        // bins are skipped, as r = 0 would divide by zero.
        const float r = std::sqrt(s[k] * s[k] + s[kHalf + k] * s[kHalf + k]);
        if (r > 0.0f) scaleBin(s, k, (r + (shape(r) - r) * v) / r);
    }
}

} // namespace

void Q3_OscFX_ToneWorks::process(float* s, const Q3_OscFXSlot& slot, Q3_OscFXState&, float*, float v,
                                 float limit) const noexcept
{
    const int n = binLimit(limit);
    switch (slot.toneType)
    {
    case 0:
        brilliance(s, n, v);
        break;
    case 1:
        smoothness(s, n, v);
        break;
    case 2:
        dynamics(s, v, [](float r) { return std::sqrt(r); });
        break;
    case 3:
        dynamics(s, v, [](float r) { return r * r; });
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Curve Filter

float Q3_OscFX_GuideFilter::level(float x) noexcept
{
    // Maps 0..1 linearly to -100..0 dB: 0.5 reads entry 50, a gain of about 0.0032. NaN reads the
    // lowest entry.
    return readAt(levelTable(), 100.0f * (x > 0.0f ? std::min(x, 1.0f) : 0.0f));
}

void Q3_OscFX_GuideFilter::process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state,
                                   float* guidePlot, float amount, float limit) const noexcept
{
    filterSpectrum(data, slot, state, guidePlot, amount, limit);
}

void Q3_OscFX_GuideFilter::filterSpectrum(float* s, const Q3_OscFXSlot& slot, Q3_OscFXState& state,
                                          float* guidePlot, float v, float limit) const noexcept
{
    const float* G = renderMappedGuide(*this, slot, state, guidePlot);
    const double L = limit > 1e-3f ? static_cast<double>(limit) : 1e-3;
    // The guide covers six octaves centred on L^v: L = 1024 and v = 0.5 give bin 32, so lo = 4 and
    // hi = 256. The lower bound on L keeps the logarithm finite.
    const double m = static_cast<double>(v) * std::log2(L) - 3.0;
    const double lo = std::exp2(m);
    const double hi = std::exp2(m + 6.0);
    const int top = static_cast<int>(std::min(hi, 1024.0));
    const int end = std::min(top, 1023);
    const int ceilLo = static_cast<int>(std::ceil(lo));
    // a band ending below bin 1 would start at -1: the band then starts at DC
    const int start = std::max(0, end > ceilLo ? ceilLo : end - 1);

    const auto& octaves = octaveTable();
    int j = 0;
    double octaveStart = 0.0;
    double octaveWidth = 256.0;
    for (int k = start; k <= end; ++k)
    {
        // Distance above lo in steps of lo / 256, so octave j is 256 * 2^j steps wide. With lo =
        // 4, bin 12 is at 512, halfway through octave 1, and x = 1 + log2(1.5), which is log2(12 /
        // 4).
        const double pos = std::max(0.0, (static_cast<double>(k) - lo) * (256.0 / lo));
        // pos grows with k, so the octave found for one bin is the starting point for the next.
        while (pos >= octaveStart + octaveWidth && j < 30)
        {
            octaveStart += octaveWidth;
            octaveWidth *= 2.0;
            ++j;
        }
        const auto i = static_cast<float>((pos - octaveStart) / std::exp2(j));
        const float x = static_cast<float>(j) + readAt(octaves, i);
        scaleBin(s, k, level(guideAt(G, x * 2047.0f / 6.0f)));
    }
    // A band that starts at bin 0 scales s[1024] along with DC, so the Nyquist term is set aside
    // here and given the top gain at the end.
    const float nyquist = s[kHalf];
    const float last = level(G[2047]);
    if (top <= 1022) scaleBins(s, end + 1, 1023, last);
    if (start > 0)
    {
        const float first = level(G[0]);
        for (int k = 0; k < start; ++k)
        {
            s[k] *= first;
            if (k > 0) s[kHalf + k] *= first;
        }
    }
    s[kHalf] = nyquist * last;
}

// ---------------------------------------------------------------------------------------------
// Sparse

void Q3_OscFX_Sparse::reset(const Q3_OscFXSlot&, Q3_OscFXState& state) const noexcept
{
    float* t = state.work;
    // Thresholds of 1 or more stay audible longest. The octave loop below rewrites entries 8 to
    // 15, so only 0 to 7 keep these values.
    for (int j = 0; j < 16; ++j)
        t[j] = 1.2f - static_cast<float>(j) / 75.0f;
    auto& noise = Q3O_PhaseGenerator::shared();
    for (int size = 8; size <= 512; size *= 2)
    {
        // Each octave of bins gets evenly spaced thresholds from 0 up to just under 1, then
        // shuffled, so the octaves thin out at the same rate but in random order.
        for (int j = 0; j < size; ++j)
            t[size + j] = static_cast<float>(j) / static_cast<float>(size);
        for (int j = 0; j < size; ++j)
        {
            const auto k = static_cast<int>(noise.draw() * static_cast<float>(size - 1) + 0.5f);
            std::swap(t[size + j], t[size + k]);
        }
    }
    state.restartPending = 1;
}

void Q3_OscFX_Sparse::process(float* s, const Q3_OscFXSlot&, Q3_OscFXState& state, float*, float v,
                              float) const noexcept
{
    // A bin fades over 0.2 of v: threshold 0.5 gives full gain up to v = 0.3, half at 0.4 and
    // silence from 0.5. Starting at bin 1 leaves DC and Nyquist alone.
    for (int k = 1; k < kHalf; ++k)
        scaleBin(s, k, std::min(1.0f, std::max(0.0f, (state.work[k] - v) * 5.0f)));
}

// ---------------------------------------------------------------------------------------------
// Spectral Focus

namespace
{

// Bin to += v * bin from, then bin from scaled by 1 - v.
void pour(float* s, int from, int to, float v) noexcept
{
    // The additions must read the source bin before it is scaled down.
    s[to] += v * s[from];
    s[kHalf + to] += v * s[kHalf + from];
    scaleBin(s, from, 1.0f - v);
}

void octaves(float* s, float v) noexcept
{
    float sumRe = 0.0f;
    float sumIm = 0.0f;
    int next = 4;
    for (int k = 3; k < kHalf; ++k)
    {
        // Bins between two powers of two are summed into the upper one: 3 into 4, 5 to 7 into 8.
        // Bins 513 to 1023 have no such target inside the spectrum and are only turned down.
        if (k == next)
        {
            s[k] += v * sumRe;
            s[kHalf + k] += v * sumIm;
            sumRe = sumIm = 0.0f;
            next *= 2;
            continue;
        }
        sumRe += s[k];
        sumIm += s[kHalf + k];
        scaleBin(s, k, 1.0f - v);
    }
}

} // namespace

void Q3_OscFX_SpectralFocus::process(float* s, const Q3_OscFXSlot& slot, Q3_OscFXState&, float*, float v,
                                     float) const noexcept
{
    switch (slot.overtone)
    {
    case 0:
        // Pairs 2 into 1, 4 into 3, up to 1022 into 1021. No bin is in two pairs, so nothing is
        // carried further; the next case pours the same pairs the other way.
        for (int i = 0; i <= 510; ++i)
            pour(s, 2 * i + 2, 2 * i + 1, v);
        break;
    case 1:
        for (int i = 0; i <= 510; ++i)
            pour(s, 2 * i + 1, 2 * i + 2, v);
        break;
    case 2:
        octaves(s, v);
        break;
    case 3:
    {
        // Sets the fundamental's magnitude to v and keeps its phase; a silent one has no phase to
        // keep and becomes a pure cosine.
        const float r = std::sqrt(s[1] * s[1] + s[kHalf + 1] * s[kHalf + 1]);
        if (r == 0.0f)
            s[1] = v;
        else
            scaleBin(s, 1, v / r);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Formant

void Q3_OscFX_Formant::process(float* s, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot,
                               float v, float limit) const noexcept
{
    const float* G = renderMappedGuide(*this, slot, state, guidePlot);
    const float M = limit > 0.0f ? std::min(1023.0f, limit) : 0.0f;
    const int n = static_cast<int>(M);
    float f = 1.0f;
    if (n >= 2)
    {
        const float scale = 2048.0f / std::log(2048.0f);
        for (int k = 1; k <= n - 1; ++k)
        {
            // A logarithmic position by the ratio k / M: M = 512 and k = 8 give 2048 * log(32) /
            // log(2048), about 931. The cap holds bins close to the limit near the guide's end.
            const float p = std::min(2046.0f, scale * std::log(2048.0f * static_cast<float>(k) / M));
            // v scales the guide's dip below 1: a guide value of 0.8 at v = 0.5 gives 0.9, which
            // is -10 dB, and v = 0 gives a gain of 1.
            f = Q3_OscFX_GuideFilter::level(1.0f - (1.0f - guideAt(G, p)) * v);
            scaleBin(s, k, f);
        }
    }
    // Bins from n up continue with the last gain, or with 1 when the loop did not run.
    scaleBins(s, n, 1023, f);
    s[0] = 0.0f;
    s[kHalf] = 0.0f;
}
