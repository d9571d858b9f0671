/*
 * Runs chains of 4 to 12 first-order allpass stages with feedback around them, several lanes at
 * once. Because the output feeds the input within the same sample, tickChain first solves for that
 * output in closed form and then passes the resulting input through the stages to update their
 * states. Call prepare first, then setChainCoefficients, then tickChain: each relies on values the
 * one before left in the chain. runChain wraps these steps for the shared frame loop.
 */
#include "Filter/Q3AllpassKernels.h"

#include <cmath>
#include <numbers>

namespace MatrixFilterDSP
{

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kMaxNote = 150.f;
constexpr float kFeedbackPerZ = 0.18f;
constexpr float kMaxFeedback = 0.9f;

constexpr int64_t choose(int32_t n, int32_t k)
{
    // Zero outside the range lets expansion sum over all i without limits of its own.
    if (k < 0 || k > n) return 0;
    int64_t c = 1;
    for (int32_t i = 1; i <= k; ++i)
        c = c * (n - k + i) / i;
    return c;
}

// The coefficient of g^j in (1 - g)^a (1 + g)^b.
constexpr double expansion(int32_t a, int32_t b, int32_t j)
{
    int64_t sum = 0;
    // Example: (1 - g)(1 + g) has -1 at g^2, and expansion(1, 1, 2) gets it from i = 1 alone, as
    // the other two terms contain a zero choose.
    for (int32_t i = 0; i <= j; ++i)
        sum += (i % 2 ? -1 : 1) * choose(a, i) * choose(b, j - i);
    return double(sum);
}

// P_N = (1-g)^N x - 2 sum_k (1-g)^(N-k) (1+g)^(k-1) s_k and D_N = (1+g)^N + fb (1-g)^N, by power of g.
template <int32_t N> struct ChainPolynomial
{
    double x[N + 1]{};
    double s[N][N + 1]{};
    double plus[N + 1]{};
    double minus[N + 1]{};
};

template <int32_t N> constexpr ChainPolynomial<N> makePolynomial()
{
    ChainPolynomial<N> p{};
    for (int32_t j = 0; j <= N; ++j)
    {
        p.x[j] = expansion(N, 0, j);
        p.plus[j] = expansion(0, N, j);
        p.minus[j] = expansion(N, 0, j);
        for (int32_t k = 1; k <= N; ++k)
            p.s[k - 1][j] = -2.0 * expansion(N - k, k - 1, j);
    }
    return p;
}

// Adapter with the reset, setCutoff and tick calls for runFilterFrame. It holds a reference, so
// states and coefficients stay in the caller's chain between frames.
template <int32_t N> struct ChainCore
{
    using Chain = AllpassChain<N>;
    using Vec = typename Chain::Vec;
    using Scalar = typename Chain::Scalar;
    ChainKind kind;
    Chain& chain;

    void reset() noexcept
    {
        for (Vec& s : chain.s)
            s = Vec{};
    }
    void setCutoff(float left, float right, float z) noexcept
    {
        const float notes[4] = {left, right, left, right};
        setChainCoefficients<N>(kind, chain, notes, z);
    }
    FramePair tick(double left, double right) noexcept
    {
        // The stereo pair uses lanes 0 and 1; further lanes get silence.
        Vec x{};
        x[0] = static_cast<Scalar>(left);
        x[1] = static_cast<Scalar>(right);
        const Vec y = tickChain<N>(kind, chain, x);
        return {double(y[0]), double(y[1])};
    }
};

} // namespace

template <int32_t N> void AllpassChain<N>::prepare(float rate) noexcept
{
    for (int32_t lane = 0; lane < kLanes; ++lane)
        runRate[lane] = rate;
    for (Vec& v : s)
        v = Vec{};
}

template <int32_t N>
void setChainCoefficients(ChainKind kind, AllpassChain<N>& chain, const float notes[4], float z) noexcept
{
    using Chain = AllpassChain<N>;
    using Scalar = typename Chain::Scalar;
    static constexpr ChainPolynomial<N> poly = makePolynomial<N>();
    typename Chain::Vec g{}, fb{};
    for (int32_t lane = 0; lane < Chain::kLanes; ++lane)
    {
        const Scalar rate = chain.runRate[lane];
        // max, then min: NaN gives 0
        const Scalar note = std::fmin(std::fmax(Scalar(notes[lane]), Scalar(0)), Scalar(kMaxNote));
        // The cap is reached at z = 5 (0.18 * 5 = 0.9). Staying below 1 keeps the divisor D
        // positive: for the phaser at g = 0 it is 1 - 0.9 = 0.1.
        fb[lane] = std::fmin(std::fmax(Scalar(kFeedbackPerZ) * Scalar(z), Scalar(0)), Scalar(kMaxFeedback));
        Scalar f = noteToFrequency(static_cast<float>(note));
        // Holds the tangent below its pole at half the rate; at 48000 Hz the limit is 14400 Hz.
        f = std::fmin(f, Chain::kDouble ? Scalar(0.3) * rate : Scalar(0.3f) * rate);
        g[lane] = std::tan(Scalar(kPi) * f / rate);
    }
    chain.feedback = kind == ChainKind::kPhaser ? -fb : fb;
    // power[j] holds g^(j+1), so the sums below read power[j - 1] for g^j.
    chain.power[0] = g;
    for (int32_t j = 1; j < N; ++j)
        chain.power[j] = chain.power[j - 1] * g;
    if constexpr (Chain::kStoredInverse)
    {
        typename Chain::Vec d = Scalar(poly.plus[0]) + chain.feedback * Scalar(poly.minus[0]);
        for (int32_t j = 1; j <= N; ++j)
            d += chain.power[j - 1] * (Scalar(poly.plus[j]) + chain.feedback * Scalar(poly.minus[j]));
        chain.inverseD = Scalar(1) / d;
    }
}

template <int32_t N>
typename AllpassChain<N>::Vec tickChain(ChainKind kind, AllpassChain<N>& chain,
                                        typename AllpassChain<N>::Vec x) noexcept
{
    using Chain = AllpassChain<N>;
    using Vec = typename Chain::Vec;
    using Scalar = typename Chain::Scalar;
    static constexpr ChainPolynomial<N> poly = makePolynomial<N>();
    // the output the loop settles to within the sample
    auto factor = [&](int32_t j)
    {
        // Gathers everything in P that multiplies g^j: the input's share plus one term for each
        // stage's state.
        Vec c = Scalar(poly.x[j]) * x;
        for (int32_t k = 0; k < N; ++k)
            c += Scalar(poly.s[k][j]) * chain.s[k];
        return c;
    };
    Vec P = factor(0);
    for (int32_t j = 1; j <= N; ++j)
        P += chain.power[j - 1] * factor(j);
    Vec y;
    if constexpr (Chain::kStoredInverse)
        y = P * chain.inverseD;
    else
    {
        Vec d = Scalar(poly.plus[0]) + chain.feedback * Scalar(poly.minus[0]);
        for (int32_t j = 1; j <= N; ++j)
            d += chain.power[j - 1] * (Scalar(poly.plus[j]) + chain.feedback * Scalar(poly.minus[j]));
        y = P / d;
    }
    // With y known, this is the true input of the first stage, feedback included.
    const Vec u = x - chain.feedback * y;
    const Vec g = chain.power[0];
    const Vec onePlusG = Scalar(1) + g;
    Vec v = u;
    for (int32_t k = 0; k < N; ++k)
    {
        const Vec lp = (g * v + chain.s[k]) / onePlusG;
        // Trapezoidal state update; it needs the old state, so lp must be computed first.
        chain.s[k] = Scalar(2) * lp - chain.s[k];
        v = v - Scalar(2) * lp;
    }
    // The phaser averages the chain's input and output, which makes the notches; the other kind
    // returns the last stage directly.
    return kind == ChainKind::kPhaser ? (u + y) * Scalar(0.5) : v;
}

template <int32_t N>
void runChain(ChainKind kind, AllpassChain<N>& chain, LadderFrame& frame, Ramps& ramps,
              const TypeConstants& constants, const KernelCall& call, bool fm) noexcept
{
    ChainCore<N> core{kind, chain};
    runFilterFrame(core, frame, ramps, constants, false, call, fm);
}

// The template bodies are visible only in this file, so another chain length needs its own line
// below before other files can link to it.
#define Q3_DEFINE_CHAIN(n)                                                                                   \
    template struct AllpassChain<n>;                                                                         \
    template void setChainCoefficients<n>(ChainKind, AllpassChain<n>&, const float*, float) noexcept;        \
    template AllpassChain<n>::Vec tickChain<n>(ChainKind, AllpassChain<n>&, AllpassChain<n>::Vec) noexcept;  \
    template void runChain<n>(ChainKind, AllpassChain<n>&, LadderFrame&, Ramps&, const TypeConstants&,       \
                              const KernelCall&, bool) noexcept;
Q3_DEFINE_CHAIN(4)
Q3_DEFINE_CHAIN(5)
Q3_DEFINE_CHAIN(6)
Q3_DEFINE_CHAIN(7)
Q3_DEFINE_CHAIN(8)
Q3_DEFINE_CHAIN(9)
Q3_DEFINE_CHAIN(10)
Q3_DEFINE_CHAIN(11)
Q3_DEFINE_CHAIN(12)
#undef Q3_DEFINE_CHAIN

} // namespace MatrixFilterDSP
