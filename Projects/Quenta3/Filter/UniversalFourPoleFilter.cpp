/*
 * Solves a four-stage zero-delay filter for each sample by Newton iteration on the stage outputs
 * E. A topology struct supplies the residuals and Jacobian, an update after each step and the
 * commit that advances the states S; the solver around it is shared. solve() runs one record with
 * its two channels in lanes 0 and 1, while the lane versions run four voices at once, between
 * gatherLanes() and scatterLanes(). The setters write the coefficients that the topologies read,
 * and setSampleRate() has to come before the note and high-pass setters because they use its
 * limits and rates.
 */
#include "Filter/UniversalFourPoleFilter.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Filter/Q3FilterFrame.h"
#include "Filter/Q3MatrixFilterDSP.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <immintrin.h>
#include <limits>
#include <numbers>
#include <xmmintrin.h>

using Vec = UniversalFourPoleFilter::Vec;

namespace
{

// A comparison gives all ones (-1) in a lane where it holds and 0 elsewhere, so masks combine with
// & and | and can select bits directly.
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
// _mm_max_ps and _mm_min_ps return the second operand when either one is NaN, so argument order
// matters: vmax(NaN, b) is b, but vmax(a, NaN) is NaN. Swapping arguments changes how the callers
// treat a broken sample.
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
    // NaN and infinity both fail the comparison, which masks their lanes to 0.
    return _mm_and_ps((__m128)(vabs(v) <= splatMax()), v);
}
Vec maxAbs(const Vec v[4]) noexcept
{
    return vmax(vmax(vabs(v[0]), vabs(v[1])), vmax(vabs(v[2]), vabs(v[3])));
}

// How a topology saturates two quantities in one call. A record of one voice holds its channels
// in lanes 0-1, so two quantities share a vector; four centred records hold a voice per lane, so
// each quantity takes a vector of its own. Every lane sees the same operations either way.
struct ChannelPairs
{
    using Packed = Vec;
    // pack() drops lanes 2-3 of both inputs, and low() and high() copy a pair into both halves.
    // Lanes 2-3 of an unpacked value therefore only mirror lanes 0-1, and solve() judges lanes 0-1
    // alone.
    static Packed pack(Vec a, Vec b) noexcept { return ::pack(a, b); }
    static Packed sat(Packed v) noexcept { return UniversalFourPoleFilter::sat(v); }
    static Packed sat7(Packed v) noexcept { return UniversalFourPoleFilter::sat7(v); }
    static Packed exp(Packed v) noexcept { return UniversalFourPoleFilter::expanseExp(v); }
    static Vec low(Packed v) noexcept { return lowHalf(v); }
    static Vec high(Packed v) noexcept { return highHalf(v); }
};
struct VoiceLanes
{
    struct Packed
    {
        Vec a, b;
    };
    static Packed pack(Vec a, Vec b) noexcept { return {a, b}; }
    static Packed sat(Packed v) noexcept
    {
        return {UniversalFourPoleFilter::sat(v.a), UniversalFourPoleFilter::sat(v.b)};
    }
    static Packed sat7(Packed v) noexcept
    {
        return {UniversalFourPoleFilter::sat7(v.a), UniversalFourPoleFilter::sat7(v.b)};
    }
    static Packed exp(Packed v) noexcept
    {
        return {UniversalFourPoleFilter::expanseExp(v.a), UniversalFourPoleFilter::expanseExp(v.b)};
    }
    static Vec low(Packed v) noexcept { return v.a; }
    static Vec high(Packed v) noexcept { return v.b; }
};

// Enables AVX2 for the marked function only, whatever the build's baseline. A processor without
// AVX2 cannot run such a function, so the way in goes through wideLanes().
#define Q3_FOUR_POLE_AVX2 __attribute__((target("avx2")))
// VoiceLanes on 256-bit registers where the processor has AVX2: the two quantities' saturators in
// one operation, lane for lane the same arithmetic.
struct WideVoiceLanes
{
    using Packed = VoiceLanes::Packed;
    static Packed pack(Vec a, Vec b) noexcept { return {a, b}; }
    Q3_FOUR_POLE_AVX2 static Packed sat(Packed v) noexcept
    {
        const __m256 limit = _mm256_set1_ps(UniversalFourPoleFilter::kSatLimit);
        typedef float Wide __attribute__((vector_size(32)));
        Wide x = _mm256_min_ps(limit, _mm256_max_ps(-limit, _mm256_set_m128(v.b, v.a)));
        const Wide x2 = x * x;
        // p approximates sinh(x), and p / sqrt(1 + p^2) turns sinh into tanh. For x = 1, p is
        // 1.17475 and y is 0.7615, where tanh(1) is 0.7616. slope() relies on this tanh shape.
        const Wide p = x + 0.16489087f * x * x2 + 0.0098546799f * x * x2 * x2;
        const Wide y = p / Wide(_mm256_sqrt_ps(1.f + p * p));
        return {_mm256_castps256_ps128(y), _mm256_extractf128_ps(y, 1)};
    }
    Q3_FOUR_POLE_AVX2 static Packed sat7(Packed v) noexcept
    {
        const __m256 limit = _mm256_set1_ps(UniversalFourPoleFilter::kSatLimit);
        typedef float Wide __attribute__((vector_size(32)));
        Wide x = _mm256_min_ps(limit, _mm256_max_ps(-limit, _mm256_set_m128(v.b, v.a)));
        const Wide x2 = x * x;
        // The same construction with one more term. The coefficients must equal those of
        // UniversalFourPoleFilter::sat7, or a voice would sound different depending on the
        // processor.
        const Wide p = 0.99997288f * x + 0.166796193f * x * x2 + 0.00820550136f * x * x2 * x2 +
                       0.000234439343f * x * x2 * x2 * x2;
        const Wide y = p / Wide(_mm256_sqrt_ps(1.f + p * p));
        return {_mm256_castps256_ps128(y), _mm256_extractf128_ps(y, 1)};
    }
    static Packed exp(Packed v) noexcept { return VoiceLanes::exp(v); }
    static Vec low(Packed v) noexcept { return v.a; }
    static Vec high(Packed v) noexcept { return v.b; }
};

// Process-wide switch, read again on each lane tick. Relaxed order is enough because no other data
// is published through it.
std::atomic<bool> gWideLanesAllowed{true};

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
    // The derivative of tanh follows from its value as 1 - t^2, which saves a second saturator
    // call. With vs = 0, s = 0.5 gives 0.75.
    const Vec t = s - vs;
    return 1.f - t * t;
}

template <class L> struct LadderLowPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        // u needs F, so the feedback has to be saturated in this first pack; the fourth stage's
        // output term depends on E[3] alone and can share it.
        const typename L::Packed s1 = L::sat(L::pack(f.T * n.W + f.X, f.V + E[3]));
        const Vec F = L::low(s1);
        const Vec sp4 = L::high(s1);
        // Each stage inverts. The input enters with a minus and the feedback with a plus, so the
        // feedback opposes the input, and after four inversions the output has the input's sign
        // again.
        const Vec u = f.V - x + f.Z * f.K * (F - f.Y);
        const typename L::Packed s2 = L::sat(L::pack(u, f.V + E[0]));
        const typename L::Packed s3 = L::sat(L::pack(f.V - E[0], f.V + E[1]));
        const typename L::Packed s4 = L::sat(L::pack(f.V - E[1], f.V + E[2]));
        const Vec sm3 = UniversalFourPoleFilter::sat(f.V - E[2]);
        const Vec su = L::low(s2), sp1 = L::high(s2);
        const Vec sm1 = L::low(s3), sp2 = L::high(s3);
        const Vec sm2 = L::low(s4), sp3 = L::high(s4);
        // The stage equation is E = S + G (sat(input side) - sat(output side)); r is what is left
        // over, 0 at the solution.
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
        // Chain rule from E[3] back to the first residual: hpNorm for W, T (1 - F^2) for the
        // feedback saturator, then Z K and the slope at u. There is no minus because the feedback
        // adds to u.
        n.e[0] = f.G * slope(su, f.Vs) * f.Z * f.K * f.T * (1.f - F * F) * f.hpNorm;
    }
    static void afterStep(const UniversalFourPoleFilter& f, Newton& n) noexcept
    {
        // The step has just moved E[3]. commit() needs the W that belongs to the new value, or the
        // high-pass state would lag one step behind the stages.
        n.W = (f.hpState + f.E[3]) * f.hpNorm;
    }
    static void commit(UniversalFourPoleFilter& f, const Newton& n) noexcept
    {
        // A factor of 1 would be backward Euler (the new state is E) and 2 the trapezoidal rule
        // (2E - S); 1.5 lies halfway. S = 0.2 and E = 0.4 give 0.5.
        for (int k = 0; k < 4; ++k)
            f.S[k] = f.S[k] + 1.5f * (f.E[k] - f.S[k]);
        f.hpState = f.hpState + 1.5f * ((n.W - f.E[3]) - f.hpState);
    }
};
using LadderLowPass = LadderLowPassOn<ChannelPairs>;

// High-pass, inverting low-pass, high-pass, inverting low-pass stages.
template <class L> struct LadderBandPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const typename L::Packed s1 = L::sat(L::pack(f.T * E[3], f.V + E[0]));
        const Vec F = L::low(s1), sp1 = L::high(s1);
        // The feedback comes straight from E[3], without the one-pole high-pass. q enters the
        // first stage outside its saturator, so commit() has to subtract it again.
        n.q = x - f.Z * f.K * F;
        const typename L::Packed s2 = L::sat(L::pack(f.V + E[1], f.V + E[2]));
        const typename L::Packed s3 = L::sat(L::pack(f.V + E[3], f.V - E[0]));
        const Vec sm3 = UniversalFourPoleFilter::sat(f.V - E[2]);
        const Vec sp2 = L::low(s2), sp3 = L::high(s2);
        const Vec sp4 = L::low(s3), sm1 = L::high(s3);
        // A high-pass stage is its input plus an integrator that pulls the output back: E = q + S
        // + G (Vs - sat(V + E)). With Vs = sat(V) the bias cancels and silence is a solution.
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
        // In the high-pass stages the integrator holds output minus input, so the state follows
        // that difference; the low-pass stages follow E itself.
        f.S[0] = f.S[0] + 1.5f * ((f.E[0] - n.q) - f.S[0]);
        f.S[1] = f.S[1] + 1.5f * (f.E[1] - f.S[1]);
        f.S[2] = f.S[2] + 1.5f * ((f.E[2] - f.E[1]) - f.S[2]);
        f.S[3] = f.S[3] + 1.5f * (f.E[3] - f.S[3]);
    }
};
using LadderBandPass = LadderBandPassOn<ChannelPairs>;

// Four high-pass stages, each fed linearly by the one before.
template <class L> struct LadderHighPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const typename L::Packed s1 = L::sat(L::pack(f.T * E[3], f.V + E[0]));
        const Vec F = L::low(s1), sp1 = L::high(s1);
        n.q = x - f.Z * f.K * F;
        const typename L::Packed s2 = L::sat(L::pack(f.V + E[1], f.V + E[2]));
        const Vec sp4 = UniversalFourPoleFilter::sat(f.V + E[3]);
        const Vec sp[4] = {sp1, L::low(s2), L::high(s2), sp4};
        n.r[0] = f.S[0] - E[0] + n.q + f.G * (f.Vs - sp[0]);
        for (int k = 1; k < 4; ++k)
            n.r[k] = f.S[k] - E[k] + E[k - 1] + f.G * (f.Vs - sp[k]);
        for (int k = 0; k < 4; ++k)
            n.d[k] = -1.f - f.G * slope(sp[k], f.Vs);
        for (int k = 1; k < 4; ++k)
            n.e[k] = UniversalFourPoleFilter::splat(1.f);
        // The feedback is subtracted in q, outside the stage saturator, hence the minus and no
        // factor G.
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
using LadderHighPass = LadderHighPassOn<ChannelPairs>;

} // namespace

float UniversalFourPoleFilter::sat(float x) noexcept
{
    return sat(splat(x))[0];
}

// Derives everything that depends on the rate and clears the stages, the estimates and hpState. D,
// h and level are kept. The feedback high-pass is set again last, since its coefficient needs the
// new rate.
void UniversalFourPoleFilter::setSampleRate(float newRate) noexcept
{
    rate = splat(newRate);
    refRate = splat(kRefRate);
    // This is 12 log2(kRefRate / newRate) semitones. Added to a note, it scales the frequency so
    // that dividing by refRate gives the ratio wanted at newRate. Twice the reference rate gives
    // -12.
    noteOffset = splat(12.f * (std::log(440.f * kRefRate / newRate) - kLog440) / kLn2);
    // 0.35 of the rate as a note (440 Hz is 69), plus 24, at most 170. A rate of 44100 gives 15435
    // Hz, note 130.6 and so 154.6; from about 107 kHz the cap of 170 applies.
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
    // Divides by rate, which must be set. 0 Hz gives gHp = 0 and hpNorm = 1, so with hpState at 0
    // the feedback passes unchanged.
    fHp = splat(hz);
    gHp = splat(std::tan(kFourPolePi * hz / rate[0]));
    hpNorm = 1.f / (1.f + gHp);
}

// Among the topologies only the Ladder ones read these values, and X and Y only its low-pass. vs
// should be sat(v) and y should be sat(x): then the saturators' rest values cancel and zero input
// with zero states solves the equations. Other pairs leave a constant offset in the residuals.
void UniversalFourPoleFilter::setBias(float v, float vs, float x, float y) noexcept
{
    V = splat(v);
    Vs = splat(vs);
    X = splat(x);
    Y = splat(y);
}

// Keeps the coefficients and also D, h and level. The first guess after a reset is therefore the
// last change D and not 0, so D must stay finite.
void UniversalFourPoleFilter::reset() noexcept
{
    for (int k = 0; k < 4; ++k)
        S[k] = E[k] = Vec{};
    hpState = Vec{};
    setFeedbackHighPass(fHp[0]);
}

// Runs on the record that owns the failure, while from supplies the numbers. In solve() both are
// the same record with lanes 0 and 1; in solveLanes() from is the gathered record, and left and
// right both name the failed voice's lane. Each printed row holds four stages, or four inputs,
// newest first, for Recents.
[[gnu::noinline, gnu::cold]] void
UniversalFourPoleFilter::reportConvergenceFailure(const UniversalFourPoleFilter& from, int32_t left,
                                                  int32_t right) noexcept
{
    if (reportCounter == 0)
    {
        HB_STD::debugPrint("UniversalFourPoleFilter: failed to converge after 50 iterations");
        const char* const side[2] = {"L", "R"};
        const int32_t lanes[2] = {left, right};
        const auto print = [&](const char* name, const Vec(&v)[4])
        {
            for (int c = 0; c < 2; ++c)
                HB_STD::debugPrint("%s %s: %f %f %f %f", name, side[c], double(v[0][lanes[c]]),
                                   double(v[1][lanes[c]]), double(v[2][lanes[c]]), double(v[3][lanes[c]]));
        };
        print("Recents", from.h);
        print("States", from.S);
        print("Estimates", from.E);
    }
    // Counts from 0 to kReportInterval - 1 and wraps, so one failure in kReportInterval is
    // printed.
    reportCounter = reportCounter <= kReportInterval - 2 ? reportCounter + 1 : 0;
}

[[gnu::noinline, gnu::cold]] void UniversalFourPoleFilter::reportSmallDeterminant() noexcept
{
    // as rare as the convergence report: a held near-singular state would log every sample
    if (determinantReportCounter == 0) HB_STD::debugPrint("super small determinant");
    determinantReportCounter =
        determinantReportCounter <= kReportInterval - 2 ? determinantReportCounter + 1 : 0;
}

namespace
{

// J delta = -r along the cycle 1 -> 2 -> 3 -> 4 -> 1, one reciprocal of det
[[gnu::always_inline]] inline void newtonStep(const Newton& n, Vec det, Vec step[4]) noexcept
{
    // The rows read d[0] s0 + e[0] s3 = -r[0] and d[k] sk + e[k] s(k-1) = -r[k]. Cramer's rule
    // gives the steps; the four expressions are one formula with its indices rotated, so a change
    // to one belongs in all.
    const Vec* d = n.d;
    const Vec* e = n.e;
    const Vec* r = n.r;
    const Vec inv = 1.f / det;
    step[0] = -inv * (r[0] * d[1] * d[2] * d[3] - r[3] * e[0] * d[1] * d[2] + r[2] * e[0] * e[3] * d[1] -
                      r[1] * e[0] * e[3] * e[2]);
    step[1] = -inv * (r[1] * d[2] * d[3] * d[0] - r[0] * e[1] * d[2] * d[3] + r[3] * e[1] * e[0] * d[2] -
                      r[2] * e[1] * e[0] * e[3]);
    step[2] = -inv * (r[2] * d[3] * d[0] * d[1] - r[1] * e[2] * d[3] * d[0] + r[0] * e[2] * e[1] * d[3] -
                      r[3] * e[2] * e[1] * e[0]);
    step[3] = -inv * (r[3] * d[0] * d[1] * d[2] - r[2] * e[3] * d[0] * d[1] + r[1] * e[3] * e[2] * d[0] -
                      r[0] * e[3] * e[2] * e[1]);
}

[[gnu::always_inline]] inline Vec determinant(const Newton& n) noexcept
{
    const Vec* d = n.d;
    const Vec* e = n.e;
    // Only two products survive in such a matrix, the diagonal and the full cycle. A cycle of four
    // is an odd permutation, hence the minus.
    return d[0] * d[1] * d[2] * d[3] - e[0] * e[1] * e[2] * e[3];
}

// A failed solve's solution held inside the range of the states.
void clampToStates(const Vec S[4], Vec E[4]) noexcept
{
    // The bounds span all four states of a lane, not each stage's own. States 0.1, -0.3, 0.2 and 0
    // turn an estimate of 5 into 0.2 and a NaN into -0.3.
    const Vec lo = vmin(vmin(S[0], S[1]), vmin(S[2], S[3]));
    const Vec hi = vmax(vmax(S[0], S[1]), vmax(S[2], S[3]));
    for (int k = 0; k < 4; ++k)
        E[k] = vmin(vmax(E[k], lo), hi); // NaN takes the lower bound
}

// a's lanes where the mask is set, b's elsewhere: the same bits.
Vec select(Mask m, Vec a, Vec b) noexcept
{
    return _mm_or_ps(_mm_and_ps((__m128)m, a), _mm_andnot_ps((__m128)m, b));
}
int laneBits(Mask m) noexcept
{
    return _mm_movemask_ps((__m128)m);
}

} // namespace

struct UniversalFourPoleFilter::SolveStart
{
    Vec tolerance;
    Vec detMin;
    Vec accepted[4];
};

[[gnu::always_inline]] inline UniversalFourPoleFilter::SolveStart
UniversalFourPoleFilter::beginSolve(Vec x) noexcept
{
    // Shifts from the oldest entry, or one input would overwrite the whole history.
    h[3] = h[2];
    h[2] = h[1];
    h[1] = h[0];
    h[0] = x;
    const Vec peak = maxAbs(S);
    // level follows the largest state by a tenth of the gap per sample and has a floor of 0.1, so
    // the tolerance scales with the signal but does not vanish in silence. Level 0.1 gives 2e-6;
    // level 1 gives 2e-5 and a detMin of 2e-8.
    level = vmax(level + 0.1f * (peak - level), splat(0.1f)); // NaN gives 0.1
    SolveStart start;
    start.tolerance = 1.99999995e-05f * level;
    start.detMin = 0.001f * start.tolerance;
    for (int k = 0; k < 4; ++k)
    {
        // The first guess extrapolates linearly: if E went from 0.2 to 0.5, D is 0.3 and the guess
        // 0.8. accepted keeps the 0.5, so the next D measures the whole change and not just the
        // Newton correction.
        start.accepted[k] = E[k];
        E[k] = E[k] + D[k];
    }
    return start;
}

// Closes a solve however it ended, including one that ran out of steps or met a small determinant.
// It returns the fourth stage; the other stage outputs stay readable in E.
template <class Topology, class NewtonT>
[[gnu::always_inline]] inline Vec UniversalFourPoleFilter::finishSolve(const SolveStart& start,
                                                                       const NewtonT& n) noexcept
{
    // a non-finite change would poison every later first guess, across resets too
    for (int k = 0; k < 4; ++k)
        D[k] = finiteOrZero(E[k] - start.accepted[k]);
    Topology::commit(*this, n);
    return E[3];
}

// Steps both channels of one record together until both meet the tolerance. Lanes 2 and 3 are
// computed along with them but have no say in when to stop.
template <class Topology> Vec UniversalFourPoleFilter::solve(Vec x) noexcept
{
    const SolveStart start = beginSolve(x);
    iterations = 1;
    Newton n;
    for (;;)
    {
        Topology::evaluate(*this, x, E, n);
        const Vec det = determinant(n);
        // Dividing by a tiny determinant would throw the estimates far off, so the loop ends with
        // E as it stands, without this step and without the clamp.
        if (anyChannel(vabs(det) < start.detMin))
        {
            reportSmallDeterminant();
            break;
        }
        Vec step[4];
        newtonStep(n, det, step);
        for (int k = 0; k < 4; ++k)
            E[k] = E[k] + step[k];
        // A small residual or a small step is enough. r was measured before the step just added,
        // so the accepted E is one step further on than the one tested.
        const Mask converged = (maxAbs(n.r) < start.tolerance) | (maxAbs(step) < start.tolerance);
        Topology::afterStep(*this, n);
        if (bothChannels(converged)) break;
        // iterations counts evaluations: converging in the third leaves 3, while a failed solve
        // leaves kMaxSteps + 1.
        const int32_t taken = iterations;
        iterations = taken + 1;
        if (taken < kMaxSteps) continue;
        reportConvergenceFailure(*this, 0, 1);
        clampToStates(S, E);
        break;
    }
    return finishSolve<Topology>(start, n);
}

// Solves four voices, one per lane, in this gathered record. Masks freeze a finished lane while
// the others go on, so a voice takes the same steps as it would alone in solve(). The voices' own
// records receive only iteration counts and reports here; scatterLanes() has to carry the states
// back.
template <class Topology>
[[gnu::always_inline]] inline Vec
UniversalFourPoleFilter::solveLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    const SolveStart start = beginSolve(x);
    Mask active = Mask{-1, -1, -1, -1}; // lanes still stepping
    Vec W{}, q{};                       // what the commit reads, as each lane last wrote it
    Newton n;
    for (int32_t taken = 1;; ++taken)
    {
        Topology::evaluate(*this, x, E, n);
        // Frozen lanes keep the W and q of their own last round, because evaluate() goes on
        // overwriting every lane of n.
        W = select(active, n.W, W);
        q = select(active, n.q, q);
        const Vec det = determinant(n);
        // As in solve(), a lane with a tiny determinant leaves without a step. newtonStep() still
        // computes one for it, possibly infinite, and select() keeps that out of E.
        const Mask small = (vabs(det) < start.detMin) & active;
        const Mask stepping = active & ~small;
        Vec step[4];
        newtonStep(n, det, step);
        for (int k = 0; k < 4; ++k)
            E[k] = select(stepping, E[k] + step[k], E[k]);
        const Mask converged =
            ((maxAbs(n.r) < start.tolerance) | (maxAbs(step) < start.tolerance)) & stepping;
        Topology::afterStep(*this, n);
        // The mask is stepping because a lane that converged in this round also took the step and
        // needs the W that goes with it. A singular lane keeps the W from evaluate().
        W = select(stepping, n.W, W);
        const int singular = laneBits(small), stopped = singular | laneBits(converged);
        for (int lane = 0; lane < 4; ++lane)
            if (stopped & (1 << lane))
            {
                if (singular & (1 << lane)) records[lane]->reportSmallDeterminant();
                records[lane]->iterations = taken;
            }
        active = stepping & ~converged;
        const int left = laneBits(active);
        if (left == 0) break;
        if (taken < kMaxSteps) continue;
        for (int lane = 0; lane < 4; ++lane)
            if (left & (1 << lane))
            {
                records[lane]->reportConvergenceFailure(*this, lane, lane);
                records[lane]->iterations = taken + 1;
            }
        // Clamps a copy, since only the lanes that ran out of steps may take it; the others keep
        // their solution.
        Vec clamped[4] = {E[0], E[1], E[2], E[3]};
        clampToStates(S, clamped);
        for (int k = 0; k < 4; ++k)
            E[k] = select(active, clamped[k], E[k]);
        break;
    }
    n.W = W;
    n.q = q;
    return finishSolve<Topology>(start, n);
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

// flatten inlines the whole solve into this AVX2 function, so the wide saturators, built for the
// same target, need not be called out of line. Call it only when wideLanes() is true.
template <class Topology>
Q3_FOUR_POLE_AVX2 __attribute__((flatten)) Vec
UniversalFourPoleFilter::solveLanesWide(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    return solveLanes<Topology>(x, records);
}

bool UniversalFourPoleFilter::wideLanes() noexcept
{
    // Both must hold: the first keeps AVX2 instructions off processors without them, the second
    // lets the 128-bit path be forced at run time.
    return HB_SystemInfo::hasAvx2() && gWideLanesAllowed.load(std::memory_order_relaxed);
}

void UniversalFourPoleFilter::allowWideLanes(bool allowed) noexcept
{
    gWideLanesAllowed.store(allowed, std::memory_order_relaxed);
}

// Here this is the gathered record with the voices' states, and records are the voices themselves.
// Gather first, tick as often as needed, then scatter. The other lane ticks follow the same
// pattern.
Vec UniversalFourPoleFilter::tickLadderLPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<LadderLowPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<LadderLowPassOn<VoiceLanes>>(x, records);
}

Vec UniversalFourPoleFilter::tickLadderBPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<LadderBandPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<LadderBandPassOn<VoiceLanes>>(x, records);
}

Vec UniversalFourPoleFilter::tickLadderHPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<LadderHighPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<LadderHighPassOn<VoiceLanes>>(x, records);
}

namespace
{

// Lane k of the field from lane 0 of records[k].
Vec laneZeros(const UniversalFourPoleFilter* const (&records)[4],
              Vec UniversalFourPoleFilter::*field) noexcept
{
    // Reads lane 0 of each record only, so anything that differs in its lanes 1 to 3 is lost. The
    // records should be ones for which centred() holds.
    return Vec{(records[0]->*field)[0], (records[1]->*field)[0], (records[2]->*field)[0],
               (records[3]->*field)[0]};
}
Vec laneZeros(const UniversalFourPoleFilter* const (&records)[4], Vec (UniversalFourPoleFilter::*field)[4],
              int32_t k) noexcept
{
    return Vec{(records[0]->*field)[k][0], (records[1]->*field)[k][0], (records[2]->*field)[k][0],
               (records[3]->*field)[k][0]};
}
bool sameInEveryLane(Vec v) noexcept
{
    // Compares bits rather than values: two NaNs with the same bits count as alike, while 0 and -0
    // do not.
    const Mask bits = (Mask)v;
    return bits[0] == bits[1] && bits[0] == bits[2] && bits[0] == bits[3];
}

} // namespace

// Puts record k's states, first-guess data and coefficients into lane k. The rate, note limits and
// report counters are not copied.
void UniversalFourPoleFilter::gatherLanes(const UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    for (int32_t k = 0; k < 4; ++k)
    {
        S[k] = laneZeros(records, &UniversalFourPoleFilter::S, k);
        E[k] = laneZeros(records, &UniversalFourPoleFilter::E, k);
        D[k] = laneZeros(records, &UniversalFourPoleFilter::D, k);
        h[k] = laneZeros(records, &UniversalFourPoleFilter::h, k);
    }
    for (Vec UniversalFourPoleFilter::*field :
         {&UniversalFourPoleFilter::level, &UniversalFourPoleFilter::hpState,
          &UniversalFourPoleFilter::hpNorm, &UniversalFourPoleFilter::T, &UniversalFourPoleFilter::K,
          &UniversalFourPoleFilter::V, &UniversalFourPoleFilter::Vs, &UniversalFourPoleFilter::X,
          &UniversalFourPoleFilter::Y})
        this->*field = laneZeros(records, field);
    gatherCutoffLanes(records);
}

// Can be called alone to refresh the cutoff coefficients without overwriting states that this
// record has already advanced.
void UniversalFourPoleFilter::gatherCutoffLanes(const UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    G = laneZeros(records, &UniversalFourPoleFilter::G);
    Z = laneZeros(records, &UniversalFourPoleFilter::Z);
    A = laneZeros(records, &UniversalFourPoleFilter::A);
    B = laneZeros(records, &UniversalFourPoleFilter::B);
}

// Writes back what a solve changes: S, E, D, h, level and hpState. The coefficients stay as each
// voice has them. splat() fills every lane, so the records come out centred and can be gathered
// again.
void UniversalFourPoleFilter::scatterLanes(UniversalFourPoleFilter* const (&records)[4]) const noexcept
{
    for (int32_t lane = 0; lane < 4; ++lane)
    {
        UniversalFourPoleFilter& r = *records[lane];
        for (int32_t k = 0; k < 4; ++k)
        {
            r.S[k] = splat(S[k][lane]);
            r.E[k] = splat(E[k][lane]);
            r.D[k] = splat(D[k][lane]);
            r.h[k] = splat(h[k][lane]);
        }
        r.level = splat(level[lane]);
        r.hpState = splat(hpState[lane]);
    }
}

bool UniversalFourPoleFilter::centred() const noexcept
{
    // Covers the same values that scatterLanes() writes; the coefficients are not compared.
    bool alike = sameInEveryLane(level) && sameInEveryLane(hpState);
    for (int32_t k = 0; k < 4; ++k)
        alike = alike && sameInEveryLane(S[k]) && sameInEveryLane(E[k]) && sameInEveryLane(D[k]) &&
                sameInEveryLane(h[k]);
    return alike;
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
        // A fitted quartic maps the shifted note to the note whose frequency sets g. A shifted
        // note of 60 becomes about 73.04.
        const float w =
            (((-1.71788272e-07f * n + 4.78148177e-05f) * n - 0.00483176252f) * n + 1.20424187f) * n +
            10.0818033f;
        const float ratio = MatrixFilterDSP::noteToFrequency(w) / refRate[lane];
        // The limit of 0.4 holds g at tan(0.4 pi), about 3.08, short of the pole at 0.5.
        g[lane] = std::tan(kFourPolePi * std::clamp(ratio, 0.f, 0.4f));
    }
    Z = resonance;
    G = pair(g[0], g[1]);
}

void UniversalFourPoleFilter::setClampedNotes(float left, float right, float z) noexcept
{
    // maxNote is equal in all lanes, so lane 0 serves both channels. Only note and Z change; G, A
    // and B stay as they are.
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
template <class L> struct CascadeLowPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        // The first stage's argument needs F and cannot be in this pack. The second stage depends
        // on E alone and takes the free place, so sy below puts the results back into stage order.
        const typename L::Packed s1 = L::sat(L::pack(f.T * n.W, -E[0] - E[1]));
        const Vec F = L::low(s1);
        const Vec u = x - f.Z * f.K * F;
        const typename L::Packed s2 = L::sat(L::pack(-u - E[0], -E[1] - E[2]));
        const Vec sy[4] = {L::low(s2), L::high(s1), L::high(s2), UniversalFourPoleFilter::sat(-E[2] - E[3])};
        for (int k = 0; k < 4; ++k)
        {
            // One saturator takes input and output together, where the Ladder stages use two, so a
            // single slope serves both the diagonal and the sub-diagonal entry.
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
using CascadeLowPass = CascadeLowPassOn<ChannelPairs>;

// High-pass, inverting low-pass, high-pass, inverting low-pass; input and feedback enter the
// first stage linearly.
template <class L> struct CascadeBandPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const typename L::Packed s1 = L::sat(L::pack(f.T * E[3], -E[0]));
        const Vec F = L::low(s1);
        n.q = x - f.Z * f.K * F;
        const typename L::Packed s2 = L::sat(L::pack(-E[0] - E[1], -E[2]));
        const Vec sy[4] = {L::high(s1), L::low(s2), L::high(s2), UniversalFourPoleFilter::sat(-E[2] - E[3])};
        n.r[0] = f.S[0] + n.q - E[0] + f.G * sy[0];
        n.r[1] = f.S[1] - E[1] + f.G * sy[1];
        // E[1] enters outside the saturator, which sees only -E[2]. That makes this stage a
        // high-pass and its sub-diagonal entry the constant 1.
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
        // No equation of this topology reads hpState. Clearing it lets a later low-pass solve
        // start its feedback high-pass from 0.
        f.hpState = Vec{};
    }
};
using CascadeBandPass = CascadeBandPassOn<ChannelPairs>;

// Four high-pass stages: each outputs its input minus a saturating one-pole low-pass of it.
template <class L> struct CascadeHighPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const typename L::Packed s1 = L::sat(L::pack(f.T * E[3], -E[0]));
        const Vec F = L::low(s1);
        n.q = x - f.Z * f.K * F;
        const typename L::Packed s2 = L::sat(L::pack(-E[1], -E[2]));
        const Vec sy[4] = {L::high(s1), L::low(s2), L::high(s2), UniversalFourPoleFilter::sat(-E[3])};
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
using CascadeHighPass = CascadeHighPassOn<ChannelPairs>;

// The stage arguments of the Impossible C low-pass and the Expanse topology.
void biasedLowPassArguments(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Vec F, Vec u[4]) noexcept
{
    // The bias A replaces the factor G of the other topologies: it moves the working point, and
    // the saturator's slope there sets how fast a stage follows. Only the first argument holds the
    // input and the feedback F.
    u[0] = f.A - x - E[0] + f.Z * f.K * F;
    u[1] = f.A - E[0] - E[1];
    u[2] = f.A - E[1] - E[2];
    u[3] = f.A - E[2] - E[3];
}

// Four inverting low-pass stages on the biased saturator; the feedback as in the Cascade low-pass.
template <class L> struct ImpossibleLowPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        const Vec F = UniversalFourPoleFilter::sat(f.T * n.W);
        Vec u[4];
        biasedLowPassArguments(f, x, E, F, u);
        const typename L::Packed t12 = L::sat7(L::pack(u[0], u[1]));
        const typename L::Packed t34 = L::sat7(L::pack(u[2], u[3]));
        const Vec t[4] = {L::low(t12), L::high(t12), L::low(t34), L::high(t34)};
        Vec a[4];
        for (int k = 0; k < 4; ++k)
        {
            a[k] = slope(t[k], noSlopeBias());
            // With no signal t is the saturated bias; subtracting B, its rest value, lets silence
            // solve the equation.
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
using ImpossibleLowPass = ImpossibleLowPassOn<ChannelPairs>;

template <class L> struct ImpossibleBandPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec F = UniversalFourPoleFilter::sat(f.T * E[3]);
        n.q = x - f.Z * f.K * F;
        // Stages one and three see only their own output and act as high-passes; two and four also
        // see the stage before them and act as low-passes.
        const typename L::Packed t12 = L::sat7(L::pack(f.A - E[0], f.A - E[0] - E[1]));
        const typename L::Packed t34 = L::sat7(L::pack(f.A - E[2], f.A - E[2] - E[3]));
        const Vec t[4] = {L::low(t12), L::high(t12), L::low(t34), L::high(t34)};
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
using ImpossibleBandPass = ImpossibleBandPassOn<ChannelPairs>;

template <class L> struct ImpossibleHighPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        const Vec F = UniversalFourPoleFilter::sat(f.T * E[3]);
        n.q = x - f.Z * f.K * F;
        const typename L::Packed t12 = L::sat7(L::pack(f.A - E[0], f.A - E[1]));
        const typename L::Packed t34 = L::sat7(L::pack(f.A - E[2], f.A - E[3]));
        const Vec t[4] = {L::low(t12), L::high(t12), L::low(t34), L::high(t34)};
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
using ImpossibleHighPass = ImpossibleHighPassOn<ChannelPairs>;

// The Impossible C low-pass with exponential stages; their slope is the exponential itself.
template <class L> struct ExpanseLowPassOn
{
    static void evaluate(const UniversalFourPoleFilter& f, Vec x, const Vec* E, Newton& n) noexcept
    {
        n.W = (f.hpState + E[3]) * f.hpNorm;
        const Vec F = UniversalFourPoleFilter::sat(f.T * n.W);
        Vec u[4];
        biasedLowPassArguments(f, x, E, F, u);
        const typename L::Packed e12 = L::exp(L::pack(u[0], u[1]));
        const typename L::Packed e34 = L::exp(L::pack(u[2], u[3]));
        const Vec e[4] = {L::low(e12), L::high(e12), L::low(e34), L::high(e34)};
        for (int k = 0; k < 4; ++k)
        {
            n.r[k] = f.S[k] - E[k] + e[k] - f.B;
            // The derivative of e^u is e^u, so the stage value doubles as its slope. The rest
            // value that B has to cancel is e^A here.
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
using ExpanseLowPass = ExpanseLowPassOn<ChannelPairs>;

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
    // p follows sinh(x): at x = 1 it is 1.175209 against 1.175201. WideVoiceLanes::sat7 repeats
    // these coefficients and has to change with them.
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
    // 12582912 is 1.5 * 2^23. Adding it leaves no mantissa bits for a fraction, so the sum is
    // rounded to an integer held in its low bits; taking off 0.5 first turns rounding to nearest
    // into rounding down.
    const Vec shifted = (t - 0.5f) + 12582912.f;
    const Mask k = (Mask)shifted - (Mask)splat(12582912.f);
    // For u = 1, t is 1.4427, k is 1, f is 0.4427 and p is 2^f = 1.3591; doubling that gives
    // 2.718.
    const Vec f = t - __builtin_convertvector(k, Vec);
    const Vec p = ((((((0.000219260706f * f + 0.00124335836f) * f + 0.00967111066f) * f + 0.0554927252f) * f +
                     0.240226105f) *
                        f +
                    0.693147421f) *
                       f +
                   1.f);
    // Adding k to the exponent field multiplies p by 2^k. This holds because p lies between 1 and
    // 2 and k within +-120, so the field cannot overflow.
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

Vec UniversalFourPoleFilter::tickCascadeLPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<CascadeLowPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<CascadeLowPassOn<VoiceLanes>>(x, records);
}

Vec UniversalFourPoleFilter::tickCascadeBPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<CascadeBandPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<CascadeBandPassOn<VoiceLanes>>(x, records);
}

Vec UniversalFourPoleFilter::tickCascadeHPLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<CascadeHighPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<CascadeHighPassOn<VoiceLanes>>(x, records);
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

Vec UniversalFourPoleFilter::tickImpossibleLPLanes(Vec x,
                                                   UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<ImpossibleLowPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<ImpossibleLowPassOn<VoiceLanes>>(x, records);
}

Vec UniversalFourPoleFilter::tickImpossibleBPLanes(Vec x,
                                                   UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<ImpossibleBandPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<ImpossibleBandPassOn<VoiceLanes>>(x, records);
}

Vec UniversalFourPoleFilter::tickImpossibleHPLanes(Vec x,
                                                   UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<ImpossibleHighPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<ImpossibleHighPassOn<VoiceLanes>>(x, records);
}

Vec UniversalFourPoleFilter::tickExpanse(Vec x) noexcept
{
    return solve<ExpanseLowPass>(x);
}

Vec UniversalFourPoleFilter::tickExpanseLanes(Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept
{
    if (wideLanes()) return solveLanesWide<ExpanseLowPassOn<WideVoiceLanes>>(x, records);
    return solveLanes<ExpanseLowPassOn<VoiceLanes>>(x, records);
}

// Fills all four lanes and does not limit the note, unlike the Ladder setter; only the frequency
// is capped. noteOffset and refRate must come from setSampleRate() first.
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
        // g must be above 0 and at most 1: beyond 1 the square root below is NaN, and at 0 the
        // atanh is infinite. g reaches 1 at ratio 0.25, so the 30 kHz cap is enough when refRate
        // is at least 120 kHz.
        g[lane] = std::tan(kFourPolePi * ratio[lane]);
        // Places the bias where the saturator's slope is g, since 1 - tanh(A)^2 = g. For g = 0.19,
        // tanh(A) is 0.9 and A is 1.472. B is then the stage's output at rest, about 0.9.
        A[lane] = std::atanh(std::sqrt(1.f - g[lane]));
        B[lane] = restValue(A[lane]);
    }
    return g;
}
