#include "Filter/UniversalFourPoleFilter.h"

#include "Core/Log/HB_STD_Log.h"
#include "Filter/Q3FilterFrame.h"
#include "Filter/Q3MatrixFilterDSP.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <xmmintrin.h>

using Vec = UniversalFourPoleFilter::Vec;

namespace
{

typedef int32_t Mask __attribute__((vector_size(16)));

constexpr float kLog440 = 6.0867748f; // ln 440
constexpr float kLn2 = 0.69314718f;
constexpr float kFourPolePi = std::numbers::pi_v<float>;

Vec splatMax() noexcept
{
    return UniversalFourPoleFilter::splat(std::numeric_limits<float>::max());
}
Vec vabs(Vec v) noexcept
{
    return _mm_andnot_ps(_mm_set1_ps(-0.f), v);
}
Vec vmax(Vec a, Vec b) noexcept
{
    return _mm_max_ps(a, b);
}
Vec vmin(Vec a, Vec b) noexcept
{
    return _mm_min_ps(a, b);
}
// Lanes 0-1 of a, then lanes 0-1 of b.
Vec pack(Vec a, Vec b) noexcept
{
    return __builtin_shufflevector(a, b, 0, 1, 4, 5);
}
Vec lowHalf(Vec v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 1, 0, 1);
}
Vec highHalf(Vec v) noexcept
{
    return __builtin_shufflevector(v, v, 2, 3, 2, 3);
}
// True when the comparison holds in lane 0 or lane 1 (the two channels).
bool anyChannel(Mask comparison) noexcept
{
    return (_mm_movemask_ps((__m128)comparison) & 3) != 0;
}
bool bothChannels(Mask comparison) noexcept
{
    return (_mm_movemask_ps((__m128)comparison) & 3) == 3;
}
Vec finiteOrZero(Vec v) noexcept
{
    return _mm_and_ps((__m128)(vabs(v) <= splatMax()), v);
}
Vec maxAbs(const Vec v[4]) noexcept
{
    return vmax(vmax(vabs(v[0]), vabs(v[1])), vmax(vabs(v[2]), vabs(v[3])));
}

// One Newton evaluation: residuals, the Jacobian's diagonal d, its cycle entries e (e[0] the
// corner dr1/dE4, e[k] the sub-diagonal dr(k+1)/dEk) and what the commit needs.
struct Newton
{
    Vec r[4];
    Vec d[4];
    Vec e[4];
    Vec W; // feedback high-pass output (low-pass topology)
    Vec q; // first stage's linear input (band-pass and high-pass topologies)
};

// The slope of a stage saturator at a point where it reads s.
Vec slope(Vec s, Vec vs) noexcept
{
    const Vec t = s - vs;
    return 1.f - t * t;
}

struct LadderLowPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        const Vec s1 = UniversalFourPoleFilter::sat(pack(f.T * n.W + f.X, f.V + E[3]));
        const Vec F = lowHalf(s1);
        const Vec sp4 = highHalf(s1);
        const Vec u = f.V - x + f.Z * f.K * (F - f.Y);
        const Vec s2 = UniversalFourPoleFilter::sat(pack(u, f.V + E[0]));
        const Vec s3 = UniversalFourPoleFilter::sat(pack(f.V - E[0], f.V + E[1]));
        const Vec s4 = UniversalFourPoleFilter::sat(pack(f.V - E[1], f.V + E[2]));
        const Vec sm3 = UniversalFourPoleFilter::sat(f.V - E[2]);
        const Vec su = lowHalf(s2), sp1 = highHalf(s2);
        const Vec sm1 = lowHalf(s3), sp2 = highHalf(s3);
        const Vec sm2 = lowHalf(s4), sp3 = highHalf(s4);
        n.r[0] = f.S[0] - E[0] + f.G * (su - sp1);
        n.r[1] = f.S[1] - E[1] + f.G * (sm1 - sp2);
        n.r[2] = f.S[2] - E[2] + f.G * (sm2 - sp3);
        n.r[3] = f.S[3] - E[3] + f.G * (sm3 - sp4);
        n.d[0] = -1.f - f.G * slope(sp1, f.Vs);
        n.d[1] = -1.f - f.G * slope(sp2, f.Vs);
        n.d[2] = -1.f - f.G * slope(sp3, f.Vs);
        n.d[3] = -1.f - f.G * slope(sp4, f.Vs);
        n.e[1] = -f.G * slope(sm1, f.Vs);
        n.e[2] = -f.G * slope(sm2, f.Vs);
        n.e[3] = -f.G * slope(sm3, f.Vs);
        n.e[0] = f.G * slope(su, f.Vs) * f.Z * f.K * f.T * (1.f - F * F) * f.hpNorm;
    }
    static void afterStep(const UniversalFourPoleFilter& f, Newton& n) noexcept
    {
        n.W = (f.hpState + f.E[3]) * f.hpNorm;
    }
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        for (int k = 0; k < 4; ++k)
            f.S[k] = f.S[k] + 1.5f * (f.E[k] - f.S[k]);
        f.hpState = f.hpState + 1.5f * ((n.W - f.E[3]) - f.hpState);
    }
};

// High-pass, inverting low-pass, high-pass, inverting low-pass stages.
struct LadderBandPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec s1 = UniversalFourPoleFilter::sat(pack(f.T * E[3], f.V + E[0]));
        const Vec F = lowHalf(s1), sp1 = highHalf(s1);
        n.q = x - f.Z * f.K * F;
        const Vec s2 = UniversalFourPoleFilter::sat(pack(f.V + E[1], f.V + E[2]));
        const Vec s3 = UniversalFourPoleFilter::sat(pack(f.V + E[3], f.V - E[0]));
        const Vec sm3 = UniversalFourPoleFilter::sat(f.V - E[2]);
        const Vec sp2 = lowHalf(s2), sp3 = highHalf(s2);
        const Vec sp4 = lowHalf(s3), sm1 = highHalf(s3);
        n.r[0] = f.S[0] - E[0] + n.q + f.G * (f.Vs - sp1);
        n.r[1] = f.S[1] - E[1] + f.G * (sm1 - sp2);
        n.r[2] = f.S[2] - E[2] + E[1] + f.G * (f.Vs - sp3);
        n.r[3] = f.S[3] - E[3] + f.G * (sm3 - sp4);
        n.d[0] = -1.f - f.G * slope(sp1, f.Vs);
        n.d[1] = -1.f - f.G * slope(sp2, f.Vs);
        n.d[2] = -1.f - f.G * slope(sp3, f.Vs);
        n.d[3] = -1.f - f.G * slope(sp4, f.Vs);
        n.e[1] = -f.G * slope(sm1, f.Vs);
        n.e[2] = UniversalFourPoleFilter::splat(1.f);
        n.e[3] = -f.G * slope(sm3, f.Vs);
        n.e[0] = -f.Z * f.K * f.T * (1.f - F * F);
    }
    static void afterStep(const UniversalFourPoleFilter&, Newton&) noexcept {}
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        f.S[0] = f.S[0] + 1.5f * ((f.E[0] - n.q) - f.S[0]);
        f.S[1] = f.S[1] + 1.5f * (f.E[1] - f.S[1]);
        f.S[2] = f.S[2] + 1.5f * ((f.E[2] - f.E[1]) - f.S[2]);
        f.S[3] = f.S[3] + 1.5f * (f.E[3] - f.S[3]);
    }
};

// Four high-pass stages, each fed linearly by the one before.
struct LadderHighPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec s1 = UniversalFourPoleFilter::sat(pack(f.T * E[3], f.V + E[0]));
        const Vec F = lowHalf(s1), sp1 = highHalf(s1);
        n.q = x - f.Z * f.K * F;
        const Vec s2 = UniversalFourPoleFilter::sat(pack(f.V + E[1], f.V + E[2]));
        const Vec sp4 = UniversalFourPoleFilter::sat(f.V + E[3]);
        const Vec sp[4] = {sp1, lowHalf(s2), highHalf(s2), sp4};
        n.r[0] = f.S[0] - E[0] + n.q + f.G * (f.Vs - sp[0]);
        for (int k = 1; k < 4; ++k)
            n.r[k] = f.S[k] - E[k] + E[k - 1] + f.G * (f.Vs - sp[k]);
        for (int k = 0; k < 4; ++k)
            n.d[k] = -1.f - f.G * slope(sp[k], f.Vs);
        for (int k = 1; k < 4; ++k)
            n.e[k] = UniversalFourPoleFilter::splat(1.f);
        n.e[0] = -f.Z * f.K * f.T * (1.f - F * F);
    }
    static void afterStep(const UniversalFourPoleFilter&, Newton&) noexcept {}
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        f.S[0] = f.S[0] + 1.5f * ((f.E[0] - n.q) - f.S[0]);
        for (int k = 1; k < 4; ++k)
            f.S[k] = f.S[k] + 1.5f * ((f.E[k] - f.E[k - 1]) - f.S[k]);
    }
};

} // namespace

float UniversalFourPoleFilter::sat(float x) noexcept
{
    return sat(splat(x))[0];
}

void UniversalFourPoleFilter::setSampleRate(float newRate) noexcept
{
    rate = splat(newRate);
    refRate = splat(kRefRate);
    noteOffset = splat(12.f * (std::log(440.f * kRefRate / newRate) - kLog440) / kLn2);
    const float top = std::min(12.f * (std::log(0.35f * newRate) - kLog440) / kLn2 + 69.f + 24.f, 170.f);
    maxNote = splat(top);
    maxFreq = splat(MatrixFilterDSP::noteToFrequency(top));
    maxRatio = maxFreq / rate;
    for (int k = 0; k < 4; ++k)
        S[k] = E[k] = Vec{};
    hpState = Vec{};
    setFeedbackHighPass(fHp[0]);
}

void UniversalFourPoleFilter::setFeedbackHighPass(float hz) noexcept
{
    fHp = splat(hz);
    gHp = splat(std::tan(kFourPolePi * hz / rate[0]));
    hpNorm = 1.f / (1.f + gHp);
}

void UniversalFourPoleFilter::setBias(float v, float vs, float x, float y) noexcept
{
    V = splat(v);
    Vs = splat(vs);
    X = splat(x);
    Y = splat(y);
}

void UniversalFourPoleFilter::reset() noexcept
{
    for (int k = 0; k < 4; ++k)
        S[k] = E[k] = Vec{};
    hpState = Vec{};
    setFeedbackHighPass(fHp[0]);
}

void UniversalFourPoleFilter::reportConvergenceFailure() noexcept
{
    if (reportCounter == 0)
    {
        HB_STD::debugPrint("UniversalFourPoleFilter: failed to converge after 50 iterations");
        const char* const side[2] = {"L", "R"};
        for (int lane = 0; lane < 2; ++lane)
            HB_STD::debugPrint("Recents %s: %f %f %f %f", side[lane], double(h[0][lane]), double(h[1][lane]),
                               double(h[2][lane]), double(h[3][lane]));
        for (int lane = 0; lane < 2; ++lane)
            HB_STD::debugPrint("States %s: %f %f %f %f", side[lane], double(S[0][lane]), double(S[1][lane]),
                               double(S[2][lane]), double(S[3][lane]));
        for (int lane = 0; lane < 2; ++lane)
            HB_STD::debugPrint("Estimates %s: %f %f %f %f", side[lane], double(E[0][lane]),
                               double(E[1][lane]), double(E[2][lane]), double(E[3][lane]));
    }
    reportCounter = reportCounter <= kReportInterval - 2 ? reportCounter + 1 : 0;
}

void UniversalFourPoleFilter::reportSmallDeterminant() noexcept
{
    // as rare as the convergence report: a held near-singular state would log every sample
    if (determinantReportCounter == 0) HB_STD::debugPrint("super small determinant");
    determinantReportCounter =
        determinantReportCounter <= kReportInterval - 2 ? determinantReportCounter + 1 : 0;
}

template <class Topology> Vec UniversalFourPoleFilter::solve(Vec x) noexcept
{
    h[3] = h[2];
    h[2] = h[1];
    h[1] = h[0];
    h[0] = x;
    const Vec peak = maxAbs(S);
    level = vmax(level + 0.1f * (peak - level), splat(0.1f)); // NaN gives 0.1
    const Vec tolerance = 1.99999995e-05f * level;
    const Vec detMin = 0.001f * tolerance;

    const Vec accepted[4] = {E[0], E[1], E[2], E[3]};
    for (int k = 0; k < 4; ++k)
        E[k] = E[k] + D[k];
    iterations = 1;
    Newton n;
    for (;;)
    {
        Topology::evaluate(*this, x, E, n);
        const Vec* d = n.d;
        const Vec* e = n.e;
        const Vec* r = n.r;
        const Vec det = d[0] * d[1] * d[2] * d[3] - e[0] * e[1] * e[2] * e[3];
        if (anyChannel(vabs(det) < detMin))
        {
            reportSmallDeterminant();
            break;
        }
        const Vec inv = 1.f / det;
        // J delta = -r along the cycle 1 -> 2 -> 3 -> 4 -> 1, one reciprocal of det
        Vec step[4];
        step[0] = -inv * (r[0] * d[1] * d[2] * d[3] - r[3] * e[0] * d[1] * d[2] + r[2] * e[0] * e[3] * d[1] -
                          r[1] * e[0] * e[3] * e[2]);
        step[1] = -inv * (r[1] * d[2] * d[3] * d[0] - r[0] * e[1] * d[2] * d[3] + r[3] * e[1] * e[0] * d[2] -
                          r[2] * e[1] * e[0] * e[3]);
        step[2] = -inv * (r[2] * d[3] * d[0] * d[1] - r[1] * e[2] * d[3] * d[0] + r[0] * e[2] * e[1] * d[3] -
                          r[3] * e[2] * e[1] * e[0]);
        step[3] = -inv * (r[3] * d[0] * d[1] * d[2] - r[2] * e[3] * d[0] * d[1] + r[1] * e[3] * e[2] * d[0] -
                          r[0] * e[3] * e[2] * e[1]);
        for (int k = 0; k < 4; ++k)
            E[k] = E[k] + step[k];
        const Mask converged = (maxAbs(r) < tolerance) | (maxAbs(step) < tolerance);
        Topology::afterStep(*this, n);
        if (bothChannels(converged)) break;
        const int32_t taken = iterations;
        iterations = taken + 1;
        if (taken < kMaxSteps) continue;
        reportConvergenceFailure();
        const Vec lo = vmin(vmin(S[0], S[1]), vmin(S[2], S[3]));
        const Vec hi = vmax(vmax(S[0], S[1]), vmax(S[2], S[3]));
        for (int k = 0; k < 4; ++k)
            E[k] = vmin(vmax(E[k], lo), hi); // NaN takes the lower bound
        break;
    }
    // a non-finite change would poison every later first guess, across resets too
    for (int k = 0; k < 4; ++k)
        D[k] = finiteOrZero(E[k] - accepted[k]);
    Topology::commit(*this, n);
    return E[3];
}

Vec UniversalFourPoleFilter::tickLadderLP(Vec x) noexcept
{
    return solve<LadderLowPass>(x);
}

Vec UniversalFourPoleFilter::tickLadderBP(Vec x) noexcept
{
    return solve<LadderBandPass>(x);
}

Vec UniversalFourPoleFilter::tickLadderHP(Vec x) noexcept
{
    return solve<LadderHighPass>(x);
}

void UniversalFourPoleFilter::setLadderHPCutoff(Vec cutoffNote, Vec resonance) noexcept
{
    float g[2];
    for (int lane = 0; lane < 2; ++lane)
    {
        float n = cutoffNote[lane];
        n = n >= 0.f ? std::min(n, maxNote[lane]) : 0.f; // NaN gives 0
        note[lane] = note[lane + 2] = n;
        n += noteOffset[lane];
        const float w =
            (((-1.71788272e-07f * n + 4.78148177e-05f) * n - 0.00483176252f) * n + 1.20424187f) * n +
            10.0818033f;
        const float ratio = MatrixFilterDSP::noteToFrequency(w) / refRate[lane];
        g[lane] = std::tan(kFourPolePi * std::clamp(ratio, 0.f, 0.4f));
    }
    Z = resonance;
    G = pair(g[0], g[1]);
}

void UniversalFourPoleFilter::setClampedNotes(float left, float right, float z) noexcept
{
    note = pair(MatrixFilterDSP::clampSolverNote(left, maxNote[0]),
                MatrixFilterDSP::clampSolverNote(right, maxNote[0]));
    Z = splat(z);
}

namespace
{

Vec noSlopeBias() noexcept
{
    return Vec{};
}

// Four inverting low-pass stages that saturate their input minus their output; the feedback
// passes the one-pole high-pass and enters inside the first stage's saturator.
struct CascadeLowPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        const Vec s1 = UniversalFourPoleFilter::sat(pack(f.T * n.W, -E[0] - E[1]));
        const Vec F = lowHalf(s1);
        const Vec u = x - f.Z * f.K * F;
        const Vec s2 = UniversalFourPoleFilter::sat(pack(-u - E[0], -E[1] - E[2]));
        const Vec sy[4] = {lowHalf(s2), highHalf(s1), highHalf(s2),
                           UniversalFourPoleFilter::sat(-E[2] - E[3])};
        for (int k = 0; k < 4; ++k)
        {
            n.r[k] = f.S[k] - E[k] + f.G * sy[k];
            n.d[k] = -1.f - f.G * slope(sy[k], noSlopeBias());
        }
        for (int k = 1; k < 4; ++k)
            n.e[k] = -f.G * slope(sy[k], noSlopeBias());
        n.e[0] = f.G * slope(sy[0], noSlopeBias()) * f.Z * f.K * f.T * f.hpNorm * (1.f - F * F);
    }
    static void afterStep(const UniversalFourPoleFilter& f, Newton& n) noexcept
    {
        LadderLowPass::afterStep(f, n);
    }
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept { LadderLowPass::commit(f, n); }
};

// High-pass, inverting low-pass, high-pass, inverting low-pass; input and feedback enter the
// first stage linearly.
struct CascadeBandPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec s1 = UniversalFourPoleFilter::sat(pack(f.T * E[3], -E[0]));
        const Vec F = lowHalf(s1);
        n.q = x - f.Z * f.K * F;
        const Vec s2 = UniversalFourPoleFilter::sat(pack(-E[0] - E[1], -E[2]));
        const Vec sy[4] = {highHalf(s1), lowHalf(s2), highHalf(s2),
                           UniversalFourPoleFilter::sat(-E[2] - E[3])};
        n.r[0] = f.S[0] + n.q - E[0] + f.G * sy[0];
        n.r[1] = f.S[1] - E[1] + f.G * sy[1];
        n.r[2] = f.S[2] + E[1] - E[2] + f.G * sy[2];
        n.r[3] = f.S[3] - E[3] + f.G * sy[3];
        for (int k = 0; k < 4; ++k)
            n.d[k] = -1.f - f.G * slope(sy[k], noSlopeBias());
        n.e[1] = -f.G * slope(sy[1], noSlopeBias());
        n.e[2] = UniversalFourPoleFilter::splat(1.f);
        n.e[3] = -f.G * slope(sy[3], noSlopeBias());
        n.e[0] = -f.Z * f.K * f.T * (1.f - F * F);
    }
    static void afterStep(const UniversalFourPoleFilter&, Newton&) noexcept {}
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        LadderBandPass::commit(f, n);
        f.hpState = Vec{};
    }
};

// Four high-pass stages: each outputs its input minus a saturating one-pole low-pass of it.
struct CascadeHighPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec s1 = UniversalFourPoleFilter::sat(pack(f.T * E[3], -E[0]));
        const Vec F = lowHalf(s1);
        n.q = x - f.Z * f.K * F;
        const Vec s2 = UniversalFourPoleFilter::sat(pack(-E[1], -E[2]));
        const Vec sy[4] = {highHalf(s1), lowHalf(s2), highHalf(s2), UniversalFourPoleFilter::sat(-E[3])};
        n.r[0] = f.S[0] + n.q - E[0] + f.G * sy[0];
        for (int k = 1; k < 4; ++k)
            n.r[k] = f.S[k] + E[k - 1] - E[k] + f.G * sy[k];
        for (int k = 0; k < 4; ++k)
            n.d[k] = -1.f - f.G * slope(sy[k], noSlopeBias());
        for (int k = 1; k < 4; ++k)
            n.e[k] = UniversalFourPoleFilter::splat(1.f);
        n.e[0] = -f.Z * f.K * f.T * (1.f - F * F);
    }
    static void afterStep(const UniversalFourPoleFilter&, Newton&) noexcept {}
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        LadderHighPass::commit(f, n);
        f.hpState = Vec{};
    }
};

// The stage arguments of the Impossible C low-pass and the Expanse topology.
void biasedLowPassArguments(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Vec F, Vec u[4]) noexcept
{
    u[0] = f.A - x - E[0] + f.Z * f.K * F;
    u[1] = f.A - E[0] - E[1];
    u[2] = f.A - E[1] - E[2];
    u[3] = f.A - E[2] - E[3];
}

// Four inverting low-pass stages on the biased saturator; the feedback as in the Cascade low-pass.
struct ImpossibleLowPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        const Vec F = UniversalFourPoleFilter::sat(f.T * n.W);
        Vec u[4];
        biasedLowPassArguments(f, x, E, F, u);
        const Vec t12 = UniversalFourPoleFilter::sat7(pack(u[0], u[1]));
        const Vec t34 = UniversalFourPoleFilter::sat7(pack(u[2], u[3]));
        const Vec t[4] = {lowHalf(t12), highHalf(t12), lowHalf(t34), highHalf(t34)};
        Vec a[4];
        for (int k = 0; k < 4; ++k)
        {
            a[k] = slope(t[k], noSlopeBias());
            n.r[k] = f.S[k] - E[k] + t[k] - f.B;
            n.d[k] = -1.f - a[k];
        }
        for (int k = 1; k < 4; ++k)
            n.e[k] = -a[k];
        n.e[0] = a[0] * f.Z * f.K * f.T * (1.f - F * F) * f.hpNorm;
    }
    static void afterStep(const UniversalFourPoleFilter& f, Newton& n) noexcept
    {
        LadderLowPass::afterStep(f, n);
    }
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept { LadderLowPass::commit(f, n); }
};

struct ImpossibleBandPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec F = UniversalFourPoleFilter::sat(f.T * E[3]);
        n.q = x - f.Z * f.K * F;
        const Vec t12 = UniversalFourPoleFilter::sat7(pack(f.A - E[0], f.A - E[0] - E[1]));
        const Vec t34 = UniversalFourPoleFilter::sat7(pack(f.A - E[2], f.A - E[2] - E[3]));
        const Vec t[4] = {lowHalf(t12), highHalf(t12), lowHalf(t34), highHalf(t34)};
        n.r[0] = f.S[0] - E[0] + n.q + t[0] - f.B;
        n.r[1] = f.S[1] - E[1] + t[1] - f.B;
        n.r[2] = f.S[2] - E[2] + E[1] + t[2] - f.B;
        n.r[3] = f.S[3] - E[3] + t[3] - f.B;
        for (int k = 0; k < 4; ++k)
            n.d[k] = -1.f - slope(t[k], noSlopeBias());
        n.e[1] = -slope(t[1], noSlopeBias());
        n.e[2] = UniversalFourPoleFilter::splat(1.f);
        n.e[3] = -slope(t[3], noSlopeBias());
        n.e[0] = -f.Z * f.K * f.T * (1.f - F * F);
    }
    static void afterStep(const UniversalFourPoleFilter&, Newton&) noexcept {}
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        CascadeBandPass::commit(f, n);
    }
};

struct ImpossibleHighPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec F = UniversalFourPoleFilter::sat(f.T * E[3]);
        n.q = x - f.Z * f.K * F;
        const Vec t12 = UniversalFourPoleFilter::sat7(pack(f.A - E[0], f.A - E[1]));
        const Vec t34 = UniversalFourPoleFilter::sat7(pack(f.A - E[2], f.A - E[3]));
        const Vec t[4] = {lowHalf(t12), highHalf(t12), lowHalf(t34), highHalf(t34)};
        n.r[0] = f.S[0] - E[0] + n.q + t[0] - f.B;
        for (int k = 1; k < 4; ++k)
            n.r[k] = f.S[k] - E[k] + E[k - 1] + t[k] - f.B;
        for (int k = 0; k < 4; ++k)
            n.d[k] = -1.f - slope(t[k], noSlopeBias());
        for (int k = 1; k < 4; ++k)
            n.e[k] = UniversalFourPoleFilter::splat(1.f);
        n.e[0] = -f.Z * f.K * f.T * (1.f - F * F);
    }
    static void afterStep(const UniversalFourPoleFilter&, Newton&) noexcept {}
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        CascadeHighPass::commit(f, n);
    }
};

// The Impossible C low-pass with exponential stages; their slope is the exponential itself.
struct ExpanseLowPass
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        const Vec F = UniversalFourPoleFilter::sat(f.T * n.W);
        Vec u[4];
        biasedLowPassArguments(f, x, E, F, u);
        const Vec e12 = UniversalFourPoleFilter::expanseExp(pack(u[0], u[1]));
        const Vec e34 = UniversalFourPoleFilter::expanseExp(pack(u[2], u[3]));
        const Vec e[4] = {lowHalf(e12), highHalf(e12), lowHalf(e34), highHalf(e34)};
        for (int k = 0; k < 4; ++k)
        {
            n.r[k] = f.S[k] - E[k] + e[k] - f.B;
            n.d[k] = -1.f - e[k];
        }
        for (int k = 1; k < 4; ++k)
            n.e[k] = -e[k];
        n.e[0] = e[0] * f.Z * f.K * f.T * (1.f - F * F) * f.hpNorm;
    }
    static void afterStep(const UniversalFourPoleFilter& f, Newton& n) noexcept
    {
        LadderLowPass::afterStep(f, n);
    }
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept { LadderLowPass::commit(f, n); }
};

constexpr float kExpLimit = 120.f; // powers of two that stay inside the float range
constexpr float kImpossibleTopHz = 30000.f;

float restValue(float x) noexcept
{
    return UniversalFourPoleFilter::sat9(UniversalFourPoleFilter::splat(x))[0];
}

} // namespace

Vec UniversalFourPoleFilter::sat7(Vec x) noexcept
{
    x = _mm_min_ps(splat(kSatLimit), _mm_max_ps(splat(-kSatLimit), x));
    const Vec x2 = x * x;
    const Vec p = 0.99997288f * x + 0.166796193f * x * x2 + 0.00820550136f * x * x2 * x2 +
                  0.000234439343f * x * x2 * x2 * x2;
    return p / Vec(_mm_sqrt_ps(1.f + p * p));
}

Vec UniversalFourPoleFilter::sat9(Vec x) noexcept
{
    x = _mm_min_ps(splat(kSatLimit), _mm_max_ps(splat(-kSatLimit), x));
    const Vec x2 = x * x;
    const Vec p = x + 0.166663513f * x * x2 + 0.00833792053f * x * x2 * x2 +
                  0.000196157576f * x * x2 * x2 * x2 + 3.17677245e-06f * x * x2 * x2 * x2 * x2;
    return p / Vec(_mm_sqrt_ps(1.f + p * p));
}

Vec UniversalFourPoleFilter::expanseExp(Vec u) noexcept
{
    // max, then min: NaN takes the low end, and k + 127 stays a valid exponent
    const Vec t = _mm_min_ps(_mm_max_ps(1.44269502f * u, splat(-kExpLimit)), splat(kExpLimit));
    const Vec shifted = (t - 0.5f) + 12582912.f;
    const Mask k = (Mask)shifted - (Mask)splat(12582912.f);
    const Vec f = t - __builtin_convertvector(k, Vec);
    const Vec p = ((((((0.000219260706f * f + 0.00124335836f) * f + 0.00967111066f) * f + 0.0554927252f) * f +
                     0.240226105f) *
                        f +
                    0.693147421f) *
                       f +
                   1.f);
    return (Vec)((Mask)p + (k << 23));
}

Vec UniversalFourPoleFilter::tickCascadeLP(Vec x) noexcept
{
    return solve<CascadeLowPass>(x);
}

Vec UniversalFourPoleFilter::tickCascadeBP(Vec x) noexcept
{
    return solve<CascadeBandPass>(x);
}

Vec UniversalFourPoleFilter::tickCascadeHP(Vec x) noexcept
{
    return solve<CascadeHighPass>(x);
}

Vec UniversalFourPoleFilter::tickImpossibleLP(Vec x) noexcept
{
    return solve<ImpossibleLowPass>(x);
}

Vec UniversalFourPoleFilter::tickImpossibleBP(Vec x) noexcept
{
    return solve<ImpossibleBandPass>(x);
}

Vec UniversalFourPoleFilter::tickImpossibleHP(Vec x) noexcept
{
    return solve<ImpossibleHighPass>(x);
}

Vec UniversalFourPoleFilter::tickExpanse(Vec x) noexcept
{
    return solve<ExpanseLowPass>(x);
}

Vec UniversalFourPoleFilter::setImpossibleHPCoefficients(Vec cutoffNote) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const float n = cutoffNote[lane] + noteOffset[lane];
        const float w =
            (((-1.11439256e-07f * n + 3.25300825e-05f) * n - 0.00339181582f) * n + 1.13863957f) * n +
            7.62268686f;
        fc[lane] = std::min(MatrixFilterDSP::noteToFrequency(w), kImpossibleTopHz);
        ratio[lane] = fc[lane] / refRate[lane];
        g[lane] = std::tan(kFourPolePi * ratio[lane]);
        A[lane] = std::atanh(std::sqrt(1.f - g[lane]));
        B[lane] = restValue(A[lane]);
    }
    return g;
}
