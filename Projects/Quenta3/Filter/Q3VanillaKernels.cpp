/*
 * Turns notes and feedback amounts into ladder coefficients and computes one stereo sample per
 * tick from four stage states. The core handed to runFilterFrame works by reference on the
 * caller's record, so the stages carry on from one call to the next. A tick reads g, h, G, G2 and
 * k as they stand, so the coefficients must be in the record before it runs.
 */
#include "Filter/Q3VanillaKernels.h"

#include <cmath>
#include <numbers>
#include <xmmintrin.h>

namespace MatrixFilterDSP
{

namespace
{

using Vec = UniversalFourPoleFilter::Vec;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kMaxRatio = 0.45f;
constexpr float kMaxFeedback = 5.f;

// The columns weight x, y1, y2, y3 and y4. A stage passes DC at gain 1, so without feedback a row
// that sums to 0 blocks DC, as all four do: 1 - 4 + 6 - 4 + 1 = 0.
constexpr float kTapWeights[4][5] = {
    {0.f, 1.f, -1.f, 0.f, 0.f}, // "Vanilla BP 6 dB"
    {0.f, 0.f, 1.f, -2.f, 1.f}, // "Vanilla BP 12 dB"
    {1.f, -2.f, 1.f, 0.f, 0.f}, // "Vanilla HP 12 dB"
    {1.f, -4.f, 6.f, -4.f, 1.f} // "Vanilla HP 24 dB"
};
constexpr int32_t kFirstMixType = 77;

// 1 / d as a reciprocal estimate refined by one Newton step.
Vec reciprocal(Vec d) noexcept
{
    // The result is e (2 - d e). Both uses divide by 1 plus a term that is not negative, so d
    // stays at 1 or above.
    const Vec e = _mm_rcp_ps(d);
    return e - (d * e - 1.f) * e;
}

struct VanillaCore
{
    VanillaRecord& r;
    VanillaTap tap;
    const float* w;

    void reset() noexcept
    {
        for (Vec& s : r.s)
            s = Vec{};
    }
    void setCutoff(float left, float right, float k) noexcept
    {
        setVanillaCoefficients(r, Vec{left, right, left, right}, UniversalFourPoleFilter::splat(k));
    }
    FramePair tick(double left, double right) noexcept
    {
        const Vec x{float(left), float(right), 0.f, 0.f};
        const Vec d = 1.f + r.k * (r.G2 * r.G2);
        // the fourth stage from the linear zero-delay solution
        const Vec y4 = (r.G2 * r.G2 * x + r.G * r.G2 * r.h * r.s[0] + r.G2 * r.h * r.s[1] +
                        r.G * r.h * r.s[2] + r.h * r.s[3]) *
                       reciprocal(d);
        // y4 has already read s[3], so this state can advance first. The output keeps the linear
        // solution; y4 is not recomputed from y3.
        r.s[3] = 2.f * y4 - r.s[3];
        const Vec fb = r.k * UniversalFourPoleFilter::sat(y4);
        const Vec y1 = (r.g * (x - fb) + r.s[0]) * r.h;
        r.s[0] = 2.f * y1 - r.s[0];
        const Vec y2 = (r.g * y1 + r.s[1]) * r.h;
        r.s[1] = 2.f * y2 - r.s[1];
        const Vec y3 = (r.g * y2 + r.s[2]) * r.h;
        r.s[2] = 2.f * y3 - r.s[2];
        r.y[0] = y1;
        r.y[1] = y2;
        r.y[2] = y3;
        r.y[3] = y4;
        Vec out;
        switch (tap)
        {
        case VanillaTap::kLP12:
            out = y2;
            break;
        case VanillaTap::kLP24:
            out = y4;
            break;
        default:
            out = w[0] * x + w[1] * y1 + w[2] * y2 + w[3] * y3 + w[4] * y4;
            break;
        }
        return {out[0], out[1]};
    }
};

} // namespace

void setVanillaCoefficients(VanillaRecord& record, Vec note, Vec k) noexcept
{
    Vec g;
    for (int lane = 0; lane < 4; ++lane)
    {
        float ratio = noteToFrequency(note[lane]) / record.rate[lane];
        // tan has a pole at ratio 0.5; the cap holds g at tan(0.45 pi), about 6.31.
        ratio = ratio > 0.f ? std::fmin(ratio, kMaxRatio) : 0.f; // NaN gives 0
        g[lane] = std::tan(kPi * ratio);
    }
    record.g = g;
    record.h = reciprocal(1.f + g);
    record.G = record.h * g;
    record.G2 = record.G * record.G;
    // max, then min: NaN gives 0
    record.k = _mm_min_ps(UniversalFourPoleFilter::splat(kMaxFeedback), _mm_max_ps(k, Vec{}));
}

bool vanillaTapWeights(int32_t type, float weights[5]) noexcept
{
    // Type 78 gives row 1. On false the weights are left untouched.
    const int32_t row = type - kFirstMixType;
    if (row < 0 || row >= 4) return false;
    for (int i = 0; i < 5; ++i)
        weights[i] = kTapWeights[row][i];
    return true;
}

void runVanilla(VanillaTap tap, VanillaRecord& record, LadderFrame& frame, Ramps& ramps,
                const TypeConstants& constants, const float weights[5], const KernelCall& call,
                bool fm) noexcept
{
    VanillaCore core{record, tap, weights};
    runFilterFrame(core, frame, ramps, constants, false, call, fm);
}

} // namespace MatrixFilterDSP
