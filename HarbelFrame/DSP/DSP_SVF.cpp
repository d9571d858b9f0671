#include "DSP/DSP_SVF.h"

#include <xmmintrin.h>

#include "Core/HB_STD_Log.h"
#include "Core/HB_SystemInfo.h"
#include "DSP/HB_FastPow2.h"

#include <cmath>
#include <numbers>

float fastAmp(float x) noexcept
{
    if (!(x >= -120.0f)) return 0.0f;
    // above 126 the exponent field would overflow into infinity or the sign
    const float y = std::fmin(0.16562499f * x, 126.0f);
    return fastPow2InRange(y);
}

DSP_SVF::Computed DSP_SVF::computeCoefficients(Coefficients& record, int response, const float& g,
                                               const float& Q, const float& A) noexcept
{
    float gUsed = g;
    float k = 1.0f / Q;
    float m0 = record.m0, m1 = record.m1, m2 = record.m2;
    switch (response)
    {
    case kLowPass:
        m0 = 0.0f, m1 = 0.0f, m2 = A;
        break;
    case kBandPass:
        m0 = 0.0f, m1 = A, m2 = 0.0f;
        break;
    case kHighPass:
        m0 = A, m1 = -k * A, m2 = -A;
        break;
    case kNotch:
        m0 = A, m1 = -k * A, m2 = 0.0f;
        break;
    case kPeak:
        m0 = A, m1 = -k * A, m2 = -2.0f * A;
        break;
    case kLowShelf:
        gUsed = g / std::sqrt(A);
        m0 = 1.0f, m1 = k * (A - 1.0f), m2 = A * A - 1.0f;
        break;
    case kHighShelf:
        gUsed = g * std::sqrt(A);
        m0 = A * A, m1 = k * (1.0f - A) * A, m2 = 1.0f - A * A;
        break;
    case kBell:
        k = 1.0f / (Q * A);
        m0 = 1.0f, m1 = k * (A * A - 1.0f), m2 = 0.0f;
        break;
    case kGain:
        m0 = A, m1 = 0.0f, m2 = 0.0f;
        break;
    case kBandPlusLow:
        m0 = 0.0f, m1 = A, m2 = A;
        break;
    case kHighPlusBand:
        m0 = A, m1 = A * (1.0f - k), m2 = -A;
        break;
    case kAllPass:
        m0 = A, m1 = -2.0f * k * A, m2 = 0.0f;
        break;
    default:
        k = record.k;
        break; // unknown response: keep damping and mix
    }
    record.g = gUsed;
    record.k = k;
    record.m0 = m0, record.m1 = m1, record.m2 = m2;
    const float c = 1.0f + gUsed * (gUsed + k);
    record.a1 = 1.0f / c;
    record.a2 = gUsed / c;
    record.a3 = gUsed * gUsed / c;
    return {gUsed, c};
}

void DSP_SVF_ZeroDelay::reset() noexcept
{
    mBand = 0.0f;
    mLow = 0.0f;
    mPrevInput = 0.0f;
}

namespace
{

[[gnu::always_inline]] inline __m128 svfLanes(float first, float second) noexcept
{
    return _mm_setr_ps(first, second, 0.f, 0.f);
}

// The two filters' states, first and second in that order.
struct ChainState
{
    float band[2], low[2], previous[2];
};

// The two filters step side by side, the first in lane 0 on sample i and the second in lane 1 on
// the first's output of sample i - 2: each lane does tick's operations in its order.
[[gnu::always_inline]] inline void chainSteps(const DSP_SVF_ZeroDelay::CoefficientBlock& a,
                                              const DSP_SVF_ZeroDelay::CoefficientBlock& b, ChainState& state,
                                              float* x, int32_t n) noexcept
{
    const __m128 inputScale = svfLanes(a.inputScale, b.inputScale), two = _mm_set1_ps(2.f);
    const __m128 g1 = svfLanes(a.G1, b.G1), g2 = svfLanes(a.G2, b.G2), g3 = svfLanes(a.G3, b.G3),
                 g4 = svfLanes(a.G4, b.G4);
    const __m128 inputMix = svfLanes(a.inputMix, b.inputMix), lowMix = svfLanes(a.lowMix, b.lowMix),
                 bandMix = svfLanes(a.bandMix, b.bandMix);
    __m128 band = svfLanes(state.band[0], state.band[1]), low = svfLanes(state.low[0], state.low[1]);
    __m128 previous = svfLanes(state.previous[0], state.previous[1]);
    const auto step = [&](__m128 in) __attribute__((always_inline))
    {
        const __m128 u = _mm_sub_ps(_mm_mul_ps(inputScale, _mm_add_ps(in, previous)), _mm_mul_ps(two, low));
        const __m128 newBand = _mm_add_ps(_mm_add_ps(band, _mm_mul_ps(g1, u)), _mm_mul_ps(g3, band));
        low = _mm_add_ps(_mm_add_ps(low, _mm_mul_ps(g2, u)), _mm_mul_ps(g4, band));
        band = newBand;
        previous = in;
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(inputMix, in), _mm_mul_ps(lowMix, low)),
                          _mm_mul_ps(bandMix, band));
    };
    // The second filter runs kLag samples behind the first: its input, the first's output, is then
    // ready long before it is read, so the two recursions overlap instead of the second waiting on
    // the first at every sample. Each filter's samples and operations are those of its ticks.
    constexpr int32_t kLag = 2;
    __m128 newer = _mm_setzero_ps(), older = _mm_setzero_ps(); // the last two steps' outputs
    // a step in which a lane has no sample of its own: that lane's state stays as it is
    const auto edge = [&](int32_t i) __attribute__((always_inline))
    {
        const bool firstRuns = i < n, secondRuns = i >= kLag;
        const __m128 keptBand = band, keptLow = low, keptPrevious = previous;
        const __m128 out = step(_mm_unpacklo_ps(_mm_set_ss(firstRuns ? x[i] : 0.f), older));
        if (!firstRuns)
        {
            band = _mm_move_ss(band, keptBand);
            low = _mm_move_ss(low, keptLow);
            previous = _mm_move_ss(previous, keptPrevious);
        }
        if (secondRuns)
            _mm_store_ss(x + i - kLag, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
        else
        {
            band = _mm_move_ss(keptBand, band);
            low = _mm_move_ss(keptLow, low);
            previous = _mm_move_ss(keptPrevious, previous);
        }
        older = newer;
        newer = out;
    };
    int32_t i = 0;
    for (; i < kLag; ++i)
        edge(i);
    for (; i < n; ++i)
    {
        const __m128 out = step(_mm_unpacklo_ps(_mm_set_ss(x[i]), older)); // {x[i], first's output of i - 2}
        _mm_store_ss(x + i - kLag, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
        older = newer;
        newer = out;
    }
    for (; i < n + kLag; ++i)
        edge(i);
    alignas(16) float lanes[3][4];
    _mm_store_ps(lanes[0], band);
    _mm_store_ps(lanes[1], low);
    _mm_store_ps(lanes[2], previous);
    state = {{lanes[0][0], lanes[0][1]}, {lanes[1][0], lanes[1][1]}, {lanes[2][0], lanes[2][1]}};
}

void chainPlain(const DSP_SVF_ZeroDelay::CoefficientBlock& a, const DSP_SVF_ZeroDelay::CoefficientBlock& b,
                ChainState& state, float* x, int32_t n) noexcept
{
    chainSteps(a, b, state, x, n);
}

// The same steps with the VEX encoding, where the processor has AVX (asked at run time): the very
// operations (no fused multiply-add), with three-operand forms that spare the register copies of
// the two-operand ones.
__attribute__((target("avx"), flatten)) void chainVex(const DSP_SVF_ZeroDelay::CoefficientBlock& a,
                                                      const DSP_SVF_ZeroDelay::CoefficientBlock& b,
                                                      ChainState& state, float* x, int32_t n) noexcept
{
    chainSteps(a, b, state, x, n);
}

} // namespace

void DSP_SVF_ZeroDelay::runChain(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second, float* x,
                                 int32_t n) noexcept
{
    if (n <= 0) return;
    ChainState state{
        {first.mBand, second.mBand}, {first.mLow, second.mLow}, {first.mPrevInput, second.mPrevInput}};
    if (HB_SystemInfo::takesVexRoad())
        chainVex(*first.mBlock, *second.mBlock, state, x, n);
    else
        chainPlain(*first.mBlock, *second.mBlock, state, x, n);
    first.mBand = state.band[0];
    second.mBand = state.band[1];
    first.mLow = state.low[0];
    second.mLow = state.low[1];
    first.mPrevInput = state.previous[0];
    second.mPrevInput = state.previous[1];
}

void DSP_SVF_ZeroDelay::setShape(CoefficientBlock& block) noexcept
{
    block.bandMix = block.lowMix = block.inputMix = block.highMix = 0.0f;
    block.inputScale = 1.0f;
    block.effectiveCutoff = block.cutoff;
    const double k = 2.0 - 2.0 * double(block.resonance);
    block.k = float(k);
    const float A = fastAmp(block.gain / 2.0f);
    switch (block.shape)
    {
    case kShapeLowPass:
        block.lowMix = 1.0f;
        break;
    case kShapeHighPass:
        block.highMix = 1.0f;
        break;
    case kShapeBandPass:
        block.bandMix = 1.0f;
        break;
    case kShapeNotch:
        block.lowMix = block.highMix = 1.0f;
        break;
    case kShapeLowShelf:
        block.bandMix = block.k;
        block.lowMix = A + 1.0f;
        block.inputMix = 1.0f;
        block.inputScale = A - 1.0f;
        block.effectiveCutoff = block.cutoff / std::sqrt(A);
        break;
    case kShapeHighShelf:
        block.bandMix = -block.k * A;
        block.lowMix = -1.0f - A;
        block.inputMix = A * A;
        block.inputScale = A - 1.0f;
        block.effectiveCutoff = block.cutoff * std::sqrt(A);
        break;
    case kShapeBell:
        block.bandMix = block.inputMix = 1.0f;
        block.k = float(k / double(A));
        block.inputScale = (A * A - 1.0f) * block.k;
        break;
    case kShapeLowMinusHigh:
        block.lowMix = 1.0f;
        block.highMix = -1.0f;
        break;
    case kShapeTilt:
        block.lowMix = fastAmp(-block.gain / 2.0f) - 1.0f;
        block.inputMix = 1.0f;
        block.highMix = A - 1.0f;
        break;
    default:
        HB_STD::debugPrint("Bad filter shape %d", int(block.shape));
        break;
    }
}

void DSP_SVF_ZeroDelay::computeStepCoefficients(CoefficientBlock& block) noexcept
{
    // tan passes pi/2 at the Nyquist frequency and would turn the filter unstable beyond it
    const double cutoff =
        block.effectiveCutoff > 0.0f ? std::fmin(double(block.effectiveCutoff), 0.999) : 0.0;
    const double g = std::tan(std::numbers::pi / 2.0 * cutoff);
    block.g = float(g);
    const float k = block.k;
    const float d = 1.0f + block.g * (block.g + k);
    const float r = 1.0f / d;
    block.G1 = block.g * r;
    block.G2 = block.g * block.G1;
    block.G3 = -2.0f * (block.g + k) * block.G1;
    block.G4 = 2.0f * block.G1;
    // high = input - k band - low; folding it keeps tick at three mixes
    block.inputMix += block.highMix;
    block.lowMix -= block.highMix;
    block.bandMix -= k * block.highMix;
    block.highMix = 0.0f;
}
