/*
 * Solves the filter one sample at a time, left and right as the two lanes of each vector. runSVF
 * wraps a core in SVFFrameCore, through which runFilterFrame reaches it: setCutoff turns notes and
 * resonance into coefficients, and tick uses them. clear() restores constants that setCoefficients
 * reads but leaves k, g2, L and gW as they were, so both lanes need new coefficients between a
 * clear and the next tick.
 */
#include "Filter/Q3SVFKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace MatrixFilterDSP
{

namespace
{

constexpr double kTolerance = 9.999999974752427e-07; // 1e-6 in single precision
constexpr double kLog2e = 1.4426950408889634;
constexpr double kNoteScale = 0.009999999776482582; // 0.01 in single precision
constexpr double kLastBelowPole = 1.5;              // x stays clear of the coefficient's pole at 1.526
constexpr double kNoteLow = 0.0, kNoteHigh = 160.0;

// Notes 0 to 160 become -24 to 136; note 69 gives 45.
double clampNote(double note) noexcept
{
    return std::fmin(std::fmax(note, kNoteLow), kNoteHigh) - 24.0; // NaN gives 0 before the offset
}

struct SVFFrameCore
{
    SVFCore& core;
    SVFOutput output;

    void reset() noexcept { core.clear(); }
    void setCutoff(float left, float right, float z) noexcept
    {
        // A z of 4 gives 0.83, the highest resonance setCoefficients allows by itself.
        const double zCap = double(z) * 0.25 * 0.83;
        core.setCoefficients(0, clampNote(left), zCap);
        core.setCoefficients(1, clampNote(right), zCap);
    }
    FramePair tick(double left, double right) noexcept { return core.tick(output, left, right); }
};

} // namespace

double svfExp(double v) noexcept
{
    // max, then min: NaN takes the low end; n then fits the exponent field
    const double t = std::fmin(std::fmax(v * kLog2e, -1022.0), 1023.0);
    const double n = std::floor(t);
    const double u = t - n;
    double m = (((0.003907811208200959 * u + 0.061744417545297456) * u + 0.4225382203209793) * u +
                1.1774730766438561) /
               (((-0.002741053795982728 * u + 0.05172367315707749) * u - 0.39362393314578403) * u +
                1.1774730766438561);
    // The mask below drops m's own exponent, so an m of 2 would come out as 2^n, half the right
    // value.
    m = std::min(m, 1.99999999999);
    // n + 1023 lies in 1 to 2046, so the result is neither zero nor infinite and tick can invert
    // it.
    const uint64_t exponent = static_cast<uint64_t>(static_cast<int64_t>(n) + 1023) << 52;
    return std::bit_cast<double>((std::bit_cast<uint64_t>(m) & ~(uint64_t(0x7FF) << 52)) | exponent);
}

void SVFCore::clear() noexcept
{
    resOffset = Vec2{0.0, 0.0};
    resGain = Vec2{1.34, 1.34};
    expOffset = Vec2{0.0, 0.0};
    sinhOffset = Vec2{0.0, 0.0};
    sinhScale = Vec2{1.0, 1.0};
    expScale = Vec2{1.0, 1.0};
    W = Vec2{0.5, 0.5};
    g = Vec2{0.4, 0.4};
    z1 = z2 = lp = hp = y = Vec2{};
}

void SVFCore::prepare(float rate) noexcept
{
    const double offset =
        69.0 - (12.0 * (std::log(440.0 * rate / 88200.0) - std::log(440.0)) / std::log(2.0) + 69.0);
    noteOffset = Vec2{offset, offset};
    clear();
}

void SVFCore::setCoefficients(int32_t lane, double P, double zCap) noexcept
{
    // At 88200 Hz noteOffset is 0, so P = 45 gives x = 0.45 and g near 0.003918, which is tan(pi
    // 110 / 88200).
    const double x = std::min((noteOffset[lane] + P) * kNoteScale, kLastBelowPole);
    const double x2 = x * x;
    const double gl =
        ((x * 0.8280682254 + x2 + 0.2399075636) * ((x * 0.2226353671 + x2 + 0.671130368) * 0.04281190807)) /
        ((x - 1.52631795) * ((x - 6.812407585) * (x2 - 2.694492594 * x + 2.276450852)));
    // The note's own ceiling is 0.83 up to P = 100, then falls to 0.7475 at P = 133.
    const double r = std::min(std::min(0.83, std::max(1.08 - 0.0025 * P, 0.7475)), zCap);
    // With resGain 1.34, r = 0.83 gives k = -0.2244 and r = 0 gives 2.
    const double kl = 2.0 - 2.0 * (resGain[lane] * r + resOffset[lane]);
    g[lane] = gl;
    k[lane] = kl;
    g2[lane] = gl * gl;
    // The 2 W g here cancels the sinh term's slope at v = 0, leaving small signals only the
    // damping k.
    L[lane] = (((2.0 * W[lane]) * gl - g2[lane]) - (2.0 * gl) * kl) - 1.0;
    gW[lane] = gl * W[lane];
}

FramePair SVFCore::tick(SVFOutput output, double left, double right) noexcept
{
    const Vec2 h{left, right};
    const Vec2 A = (g * h - g * z2) + z1;
    Vec2 v = A / ((2.0 * g) * k + ((2.0 * W) * g + g2) + 1.0);
    steps = 0;
    for (;;)
    {
        Vec2 F, slope;
        for (int lane = 0; lane < 2; ++lane)
        {
            const double e = svfExp(expScale[lane] * v[lane] + expOffset[lane]);
            const double inv = 1.0 / e;
            F[lane] =
                L[lane] * v[lane] - ((e - inv) + sinhOffset[lane]) * (sinhScale[lane] * gW[lane]) + A[lane];
            // This derivative leaves out expScale and sinhScale, so it holds only while both are
            // 1, as clear() sets them.
            slope[lane] = L[lane] - (e + inv) * gW[lane];
        }
        // F was measured before this step, so the accepted v is one step past the tested residual.
        v = v - F / slope;
        ++steps;
        // a NaN fails both comparisons and ends the iteration
        if (!(std::fabs(F[0]) > kTolerance || std::fabs(F[1]) > kTolerance) || steps >= kMaxSteps) break;
    }
    const Vec2 low = g * v + z2;
    // Needs the old z1, so it comes before the state updates.
    const Vec2 high = (v - z1) / g;
    z1 = 2.0 * v - z1;
    z2 = 2.0 * low - z2;
    y = v;
    lp = low;
    hp = high;
    for (int lane = 0; lane < 2; ++lane)
        if (!std::isfinite(y[lane]) || !std::isfinite(lp[lane]) || !std::isfinite(hp[lane]) ||
            !std::isfinite(z1[lane]) || !std::isfinite(z2[lane]))
            z1[lane] = z2[lane] = y[lane] = lp[lane] = hp[lane] = 0.0; // bad input: start over from rest
    const Vec2 out = output == SVFOutput::kLowPass ? lp : output == SVFOutput::kBandPass ? y : hp;
    return {out[0], out[1]};
}

void runSVF(SVFOutput output, SVFCore& core, LadderFrame& frame, Ramps& ramps, const TypeConstants& constants,
            const KernelCall& call, bool fm) noexcept
{
    SVFFrameCore c{core, output};
    runFilterFrame(c, frame, ramps, constants, false, call, fm);
}

} // namespace MatrixFilterDSP
