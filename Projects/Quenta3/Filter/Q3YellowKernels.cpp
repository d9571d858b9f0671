/*
 * Runs a saturating two-integrator loop over interleaved stereo frames, solving an implicit
 * equation for the node P in every unmuted sample. Each group advances the ramps and derives the
 * damping and cutoff coefficients; each sample then iterates on both channels together until both
 * residuals are small or the evaluations run out. The last evaluation updates the integrators and
 * supplies the output. The core keeps its states between calls, and prepare() must have set the
 * rate-dependent values before the first run.
 */
#include "Filter/Q3YellowKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MatrixFilterDSP
{

namespace
{

using Vec2 = YellowCore::Vec2;

// At the clamp of 1.875 the saturator gives 1.875 (1 + 0.2 - 0.6667) = 1 and its slope is 1 + 1 -
// 2 = 0, so the curve runs flat into the limit without a corner.
constexpr double kC4 = 0.01618172839506173;
constexpr double kC2 = 0.18962962962962962;
constexpr double kYellowTolerance = 9.999999747378752e-06; // 1e-5 in single precision
constexpr double kStateLeak = 0.00001;
constexpr float kYellowNoteLow = -100.f, kYellowNoteHigh = 200.f;

double limit(double x) noexcept
{
    return std::fmin(std::fmax(x, -YellowCore::kLimit), YellowCore::kLimit); // NaN gives the low end
}

float clampYellowNote(float note) noexcept
{
    return std::fmin(std::fmax(note, kYellowNoteLow), kYellowNoteHigh); // NaN gives the low end
}

struct Solution
{
    double v, u;     // the two integrators' inputs
    double q, U, Y;  // the three nodes, clamped
    double F, slope; // residual and its derivative
};

Solution evaluate(double P, double a, double s1, double s2, double G, double c) noexcept
{
    Solution s;
    s.q = limit(P);
    const double pq = yellowSaturate(s.q);
    s.v = G * pq;
    s.U = limit(s1 + s.v);
    const double pU = yellowSaturate(s.U);
    s.u = G * pU;
    s.Y = limit(s2 + s.u);
    const double pY = yellowSaturate(s.Y);
    // F is 0 when P = a - sat(Y) - c sat(U), and the slope below is dF/dP by the chain rule. With
    // q at its limit dq is about 0, so the slope falls to 1 and the Newton step becomes plain
    // substitution.
    s.F = ((-a + pY) + c * pU) + P;
    const double dq = yellowSlope(s.q), dU = yellowSlope(s.U), dY = yellowSlope(s.Y);
    s.slope = c * dU * G * dq + dY * G * dU * G * dq + 1.0;
    return s;
}

} // namespace

void YellowCore::prepare(float rate) noexcept
{
    hpCoef = std::min(1.f, 4.f * (2.f * std::numbers::pi_v<float>) / rate);
    const double pr = std::numbers::pi / double(rate);
    piOverRate = Vec2{pr, pr};
    s1 = s2 = dc = Vec2{};
}

double yellowSaturate(double x) noexcept
{
    x = limit(x);
    const double x2 = x * x;
    return x + x * (kC4 * x2 * x2 - kC2 * x2);
}

double yellowSlope(double x) noexcept
{
    // Expects x already clamped: beyond +-1.875 this polynomial rises again although the saturator
    // is flat there.
    const double x2 = x * x;
    return 1.0 + 5.0 * kC4 * x2 * x2 - 3.0 * kC2 * x2;
}

double yellowCoefficient(const YellowCore& core, int32_t lane, float note) noexcept
{
    const double frequency = noteToFrequency(note);
    // The inner cap is reached at 40 kHz (1.0628 * 40000 = 42512). The outer cap keeps w below the
    // pole of the fit near 1.5708.
    const double w =
        std::min(std::min(1.0628000497817993 * frequency, 42512.00390625) * core.piOverRate[lane], 1.0);
    return -1.33082171 * ((w - 3.300366579) * ((w + 5.794124168) * w)) /
           ((w - 9.840634440737363) * ((w - 1.570836465079575) * (w + 1.6463844798489093)));
}

float yellowDamping(float res) noexcept
{
    // The branches meet at K = 1, res 0.8, with rho 1 and damping 0. res 0 gives damping 2; res 1
    // gives K = 1.25, rho = 11.25 + 16 - 26 = 1.25 and a negative damping of -0.5.
    const float K = 1.25f * res;
    const float rho = K <= 1.f ? 2.9999998f * K + (11.999999f / (K - 3.f) + 3.9999998f)
                               : 8.999996f * K + (35.999985f / (K + 1.f) - 25.999989f);
    return 2.f * (1.f - rho);
}

void runYellow(int32_t variant, YellowCore& core, Ramps& ramps, const KernelCall& call, bool fm) noexcept
{
    const Quenta3_MatrixFilter::Parameter& p = *call.params;
    const float key = keyFollow(call.lastPitch(), p.KeyScl);
    const float res = 0.01f * p.Res;
    if (call.resetPending)
    {
        core.s1 = core.s2 = core.dc = Vec2{};
        // every ramp starts from 0: the gains fade in and the cutoff opens from note 0
        for (Ramp* r :
             {&ramps.cutoff, &ramps.resonance, &ramps.drive, &ramps.outputGain, &ramps.depth1, &ramps.depth2})
            r->value = r->increment = 0.f;
    }
    ramps.cutoff.setUp(p.Cut, call.count);
    ramps.resonance.setUp(res, call.count);
    ramps.drive.setUp(std::exp2(0.03f * p.Drv - 1.f), call.count);
    ramps.outputGain.setUp(1.f, call.count);
    ramps.depth1.setUp(p.FM1, call.count);
    ramps.depth2.setUp(p.FM2, call.count);
    if (call.count <= 0) return;

    const int32_t muted = call.mutedSamples();
    const int32_t length = call.groupLength();
    float* frames = call.frames;
    int32_t i = 0;
    for (int32_t group = 0; group < call.groups(); ++group)
    {
        const float base = (ramps.cutoff.advance() + 24.f) + key;
        const double c = yellowDamping(ramps.resonance.advance());
        const double drive = ramps.drive.advance();
        const double gain = ramps.outputGain.advance();
        const float note =
            (call.mod1[group] * ramps.depth1.advance() + base) + call.mod2[group] * ramps.depth2.advance();
        double G[2];
        // Lane 0 can stand for both channels because prepare() gives both lanes the same pi /
        // rate.
        if (!fm) G[0] = G[1] = yellowCoefficient(core, 0, clampYellowNote(note));
        for (int32_t s = 0; s < length; ++s, ++i)
        {
            if (fm)
            {
                const float* side[2] = {call.fmL, call.fmR};
                for (int lane = 0; lane < 2; ++lane)
                {
                    const double n =
                        std::fmin(std::fmax(double(side[lane][i]) * p.filtFM + note, -100.0), 200.0);
                    G[lane] = yellowCoefficient(core, lane, static_cast<float>(n));
                }
            }
            float* pair = frames + 2 * i;
            // Muted samples skip the solver, so the states hold still while the ramps go on moving
            // with each group.
            if (i < muted)
            {
                pair[0] = pair[1] = 0.f;
                continue;
            }
            const double a[2] = {pair[0] * drive, pair[1] * drive};
            double P[2] = {0.0, 0.0};
            Solution sol[2];
            // P starts from 0 in each sample. The test comes before the step, so sol belongs to
            // the current P; six evaluations allow five steps.
            for (core.evaluations = 1;; ++core.evaluations)
            {
                for (int lane = 0; lane < 2; ++lane)
                    sol[lane] = evaluate(P[lane], a[lane], core.s1[lane], core.s2[lane], G[lane], c);
                const bool done = std::fabs(sol[0].F) <= kYellowTolerance && std::fabs(sol[1].F) <= kYellowTolerance;
                if (done || core.evaluations >= YellowCore::kMaxEvaluations) break;
                for (int lane = 0; lane < 2; ++lane)
                    P[lane] = P[lane] - sol[lane].F / sol[lane].slope;
            }
            for (int lane = 0; lane < 2; ++lane)
            {
                const Solution& z = sol[lane];
                // Trapezoidal update: the node is s1 + v, so the next state is s1 + 2v. limit()
                // turns a NaN into -1.875, which keeps it out of the states.
                core.s1[lane] = limit(core.s1[lane] + 2.0 * z.v + kStateLeak);
                core.s2[lane] = limit(core.s2[lane] + 2.0 * z.u + kStateLeak);
                const double node = variant == 1 ? z.U : variant == 2 ? z.q : z.Y;
                const double o = yellowSaturate(node);
                core.dc[lane] = core.dc[lane] + (o - core.dc[lane]) * core.hpCoef;
                pair[lane] = static_cast<float>((o - core.dc[lane]) * gain);
            }
        }
    }
}

} // namespace MatrixFilterDSP
