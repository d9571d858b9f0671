// PlateNetwork's run: spans up to the nearest ring end or tap pass, each run stage by stage or
// sample by sample (see Quenta3_Reverb2Plate.h); the tank and the taps are in Quenta3_Reverb2Plate.cpp.

#include "Effects/Reverb/Quenta3_Reverb2Plate.h"

#include "Core/Log/HB_SystemInfo.h"
#include "DSP/DSP_SVFChain.h"
#include "Effects/Reverb/Quenta3_Reverb2PlateTaps.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

namespace Quenta3_Reverb2
{

void PlateNetwork::run(const float* x, const float* decay, int32_t n, float* out) noexcept
{
    runBlock(x, decay, n, out, nullptr);
}

void PlateNetwork::run(const float* x, const float* decay, int32_t n, float* out, const Ahead& ahead) noexcept
{
    runBlock(x, decay, n, out, &ahead);
    for (int32_t side = 0; side < 2; ++side)
    {
        mModulated[side].value = ahead.distances[side];
        mDampState[side] = ahead.state[side];
    }
}

void PlateNetwork::runBlock(const float* x, const float* decay, int32_t n, float* out,
                            const Ahead* ahead) noexcept
{
    const bool tapsRead = ahead && ahead->tapsRead;
    for (int32_t done = 0; done < n;)
    {
        const int32_t toTaps = tapsRead ? n : mTapSpan - mPending;
        RunLines lines;
        const int32_t span = runLines(lines);
        const int32_t m = std::min({n - done, toTaps > 0 ? toTaps : n, span});
        runSpan(lines, x + done, decay + done, m, out + 2 * done, ahead, done);
        done += m;
    }
}

int32_t PlateNetwork::runLines(RunLines& lines) noexcept
{
    int32_t m = INT32_MAX;
#pragma GCC unroll 12
    for (int32_t i = 0; i < kNumTankLines; ++i)
    {
        HB_SampleDelay& line = mLines[i];
        const int32_t w = line.writeIndex(), r = line.readIndex(line.getLength());
        // the modulated lines' reads are their own (see modulatedRun), their length unused
        m = std::min(m, line.span(i < kIn1 ? w : std::max(w, r)));
        lines[i] = {line.data() + w, line.data() + r};
    }
    return m;
}

namespace
{

using RunLine = PlateNetwork::RunLine;

__attribute__((always_inline)) inline float allpassRun(const RunLine& line, int32_t j, float x, float c,
                                                       uint32_t& writtenBits) noexcept
{
    const float v = line.r[j];
    const float w = x - c * v;
    line.w[j] = w;
    writtenBits |= std::bit_cast<uint32_t>(w);
    return v + c * w;
}

// the four ring samples from first on, across the ring's end
__attribute__((always_inline)) inline __m128 wrappedPoints(const float* ring, int32_t mask,
                                                           int32_t first) noexcept
{
    return _mm_setr_ps(ring[first], ring[(first + 1) & mask], ring[(first + 2) & mask],
                       ring[(first + 3) & mask]);
}

// The four ring samples the modulated allpass interpolates, at (distance - 1 .. distance + 2)
// before position: {read(i + 1), read(i), read(i - 1), read(i - 2)} of the line
__attribute__((always_inline)) inline __m128 hermitePoints(const float* ring, int32_t mask,
                                                           int32_t at) noexcept
{
    const int32_t first = (at - 1) & mask;
    return first <= mask - 3 ? _mm_loadu_ps(ring + first) : wrappedPoints(ring, mask, first);
}

// Two samples' floats, one a lane.
__attribute__((always_inline)) inline __m128 pair(float left, float right) noexcept
{
    return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right));
}

__attribute__((always_inline)) inline void store(float* left, float* right, __m128 v) noexcept
{
    _mm_store_ss(left, v);
    _mm_store_ss(right, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

} // namespace

// The tank's two halves share their arithmetic (left in lane 0, right in lane 1, each lane the
// scalar step's operations in its order); the input allpasses run one sample at a time.
void PlateNetwork::runSamples(const RunLines& lines, const float* x, const float* decay, int32_t m,
                              const Ahead* ahead, int32_t at) noexcept
{
    const float* const ringL = mLines[kModL].data();
    const float* const ringR = mLines[kModR].data();
    const int32_t maskL = mLines[kModL].getMask(), maskR = mLines[kModR].getMask();
    // where read(0) sits, plus the ring's size: a distance below it keeps the index positive
    int32_t positionL = mLines[kModL].readIndex(0) + maskL + 1;
    int32_t positionR = mLines[kModR].readIndex(0) + maskR + 1;
    const float a = mA;
    const float outer = 0.625f * a, inner = 0.707f * a;
    const __m128 innerV = _mm_set1_ps(inner), modulated = _mm_set1_ps(0.6f * a), half = _mm_set1_ps(0.5f);
    const __m128 damp = _mm_set1_ps(mDamp), undamped = _mm_set1_ps(1.f - mDamp), zero = _mm_setzero_ps();
    __m128 distances = pair(mModulated[0].value, mModulated[1].value);
    const __m128 steps = pair(mModulated[0].step, mModulated[1].step);
    __m128 dampState = pair(mDampState[0], mDampState[1]);
    __m128 pairBits = zero;
    uint32_t bits = 0;
    for (int32_t j = 0; j < m; ++j)
    {
        float in = allpassRun(lines[kIn1], j, x[j], outer, bits);
        in = allpassRun(lines[kIn2], j, in, outer, bits);
        in = allpassRun(lines[kIn3], j, in, inner, bits);
        in = allpassRun(lines[kIn4], j, in, inner, bits);
        const __m128 decayV = _mm_set1_ps(decay[j]);
        const __m128 feedback = _mm_mul_ps(decayV, pair(lines[kDelay2R].r[j], lines[kDelay2L].r[j]));
        // the modulated allpasses
        __m128 t;
        if (ahead)
            t = pair(ahead->t[0][at + j], ahead->t[1][at + j]);
        else
        {
            distances = _mm_add_ps(distances, steps);
            t = _mm_max_ps(distances, zero); // max(0, d): 0 for a NaN
        }
        const __m128i whole = _mm_cvttps_epi32(t);
        const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(whole));
        const __m128 pointsL = hermitePoints(ringL, maskL, positionL++ - _mm_cvtsi128_si32(whole));
        const __m128 pointsR =
            hermitePoints(ringR, maskR, positionR++ - _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)));
        const __m128 low = _mm_unpacklo_ps(pointsL, pointsR), high = _mm_unpackhi_ps(pointsL, pointsR);
        const __m128 y2 = low, y1 = _mm_movehl_ps(low, low), y0 = high, ym1 = _mm_movehl_ps(high, high);
        const __m128 c1 = _mm_mul_ps(_mm_sub_ps(y1, ym1), half);
        const __m128 e0 = _mm_sub_ps(y0, y1);
        const __m128 w0 = _mm_add_ps(c1, e0);
        const __m128 aa = _mm_add_ps(_mm_add_ps(w0, e0), _mm_mul_ps(_mm_sub_ps(y2, y0), half));
        const __m128 b = _mm_add_ps(w0, aa);
        const __m128 v =
            _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(aa, f), b), f), c1), f), y0);
        const __m128 w = _mm_add_ps(_mm_add_ps(_mm_set1_ps(in), feedback), _mm_mul_ps(modulated, v));
        store(lines[kModL].w + j, lines[kModR].w + j, w);
        const __m128 outs = _mm_sub_ps(v, _mm_mul_ps(modulated, w));
        // delay, damping, second allpass, second delay
        __m128 damped;
        if (ahead)
            damped = pair(ahead->damped[0][at + j], ahead->damped[1][at + j]);
        else
        {
            const __m128 delayed = pair(lines[kDelay1L].r[j], lines[kDelay1R].r[j]);
            dampState = _mm_add_ps(_mm_mul_ps(damp, dampState), _mm_mul_ps(undamped, delayed));
            damped = _mm_mul_ps(decayV, dampState);
        }
        store(lines[kDelay1L].w + j, lines[kDelay1R].w + j, outs);
        const __m128 read2 = pair(lines[kAllpass2L].r[j], lines[kAllpass2R].r[j]);
        const __m128 w2 = _mm_sub_ps(damped, _mm_mul_ps(innerV, read2));
        store(lines[kAllpass2L].w + j, lines[kAllpass2R].w + j, w2);
        const __m128 y = _mm_add_ps(read2, _mm_mul_ps(innerV, w2));
        store(lines[kDelay2L].w + j, lines[kDelay2R].w + j, y);
        pairBits = _mm_or_ps(pairBits, _mm_or_ps(_mm_or_ps(w, outs), _mm_or_ps(w2, y)));
    }
    alignas(16) float lanes[3][4];
    _mm_store_ps(lanes[0], distances);
    _mm_store_ps(lanes[1], dampState);
    _mm_store_ps(lanes[2], pairBits);
    for (int32_t side = 0; side < 2; ++side)
    {
        if (!ahead)
        {
            mModulated[side].value = lanes[0][side];
            mDampState[side] = lanes[1][side];
        }
        bits |= std::bit_cast<uint32_t>(lanes[2][side]);
    }
    mWrittenBits |= bits;
}

void PlateNetwork::runSpan(const RunLines& lines, const float* x, const float* decay, int32_t m, float* out,
                           const Ahead* ahead, int32_t at) noexcept
{
    if (!runStages(lines, x, decay, m, ahead, at)) runSamples(lines, x, decay, m, ahead, at);
#pragma GCC unroll 12
    for (HB_SampleDelay& line : mLines)
        line.wrote(m);
    if (ahead && ahead->tapsRead) return; // the block's outputs are in out already
    if (mPending == 0) mPendingOut = out;
    mPending += m;
    if (mPending == mTapSpan) readTaps();
}

namespace
{

std::atomic<bool> gPlateWideAllowed{true};

// A stage of allpasses over a span whose reads all lie before its writes, four samples at a time:
// the allpass of in[j] is written to the next line, next[j] (both writes' bits kept).
void allpassStage(const RunLine& line, const float* in, float* next, int32_t m, float c, __m128& laneBits,
                  uint32_t& bits) noexcept
{
    const __m128 factor = _mm_set1_ps(c);
    int32_t j = 0;
    for (; j + 4 <= m; j += 4)
    {
        const __m128 v = _mm_loadu_ps(line.r + j);
        const __m128 w = _mm_sub_ps(_mm_loadu_ps(in + j), _mm_mul_ps(factor, v));
        _mm_storeu_ps(line.w + j, w);
        const __m128 out = _mm_add_ps(v, _mm_mul_ps(factor, w));
        _mm_storeu_ps(next + j, out);
        laneBits = _mm_or_ps(laneBits, _mm_or_ps(w, out));
    }
    for (; j < m; ++j)
    {
        next[j] = allpassRun(line, j, in[j], c, bits);
        bits |= std::bit_cast<uint32_t>(next[j]);
    }
}

// The four input allpasses over a span whose reads all lie before its writes, one after the other
// on each four samples: out[j] is in[j] through lines[0..3] (factors c[0..3]); each sample's
// operations are those of the four stages one after the other, so the bits are the same.
void inputStages(const RunLine* lines, const float* in, float* out, int32_t m, const float (&c)[4],
                 __m128& laneBits, uint32_t& bits) noexcept
{
    const __m128 factors[4] = {_mm_set1_ps(c[0]), _mm_set1_ps(c[1]), _mm_set1_ps(c[2]), _mm_set1_ps(c[3])};
    int32_t j = 0;
    for (; j + 4 <= m; j += 4)
    {
        __m128 x = _mm_loadu_ps(in + j);
        for (int32_t k = 0; k < 4; ++k)
        {
            const __m128 v = _mm_loadu_ps(lines[k].r + j);
            const __m128 w = _mm_sub_ps(x, _mm_mul_ps(factors[k], v));
            _mm_storeu_ps(lines[k].w + j, w);
            laneBits = _mm_or_ps(laneBits, w);
            x = _mm_add_ps(v, _mm_mul_ps(factors[k], w));
        }
        _mm_storeu_ps(out + j, x);
    }
    for (; j < m; ++j)
    {
        float x = in[j];
        for (int32_t k = 0; k < 4; ++k)
            x = allpassRun(lines[k], j, x, c[k], bits);
        out[j] = x;
    }
}

// One tank half's modulated allpass over a span whose reads lie before its writes: the Hermite
// read of its ring at the distances t (padded to whole fours), the input in, the feedback of the
// other half's second delay; into the ring at w and, as the allpass's output, into the half's
// Delay1 at delay1 (both writes' bits kept).
struct ModulatedRun
{
    const float* ring;
    int32_t mask;
    int32_t position; // where read(0) sits, plus the ring's size
    const float* t;
    const float* in;
    const float* decay;
    const float* feedback;
    float* w;
    float* delay1;
    float gain; // 0.6 a
};

// The samples j .. m - 1 of the run, four at a time.
void modulatedRun(const ModulatedRun& run, int32_t j, int32_t m, __m128& laneBits, uint32_t& bits) noexcept
{
    const __m128 modulated = _mm_set1_ps(run.gain), half = _mm_set1_ps(0.5f);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3), masks = _mm_set1_epi32(run.mask);
    const __m128i lastFirst = _mm_set1_epi32(run.mask - 3); // the last first point of four in a row
    for (; j < m; j += 4)
    {
        const __m128 tv = _mm_loadu_ps(run.t + j);
        const __m128i whole = _mm_cvttps_epi32(tv);
        const __m128 f = _mm_sub_ps(tv, _mm_cvtepi32_ps(whole));
        // each sample's first point, (position + k - whole - 1) & mask: four loads where none wraps
        alignas(16) int32_t firsts[4];
        const __m128i first = _mm_and_si128(
            _mm_sub_epi32(_mm_add_epi32(_mm_set1_epi32(run.position + j - 1), steps), whole), masks);
        _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
        const bool wraps = _mm_movemask_epi8(_mm_cmpgt_epi32(first, lastFirst)) != 0;
        const float* ring = run.ring;
        __m128 y2 = wraps ? wrappedPoints(ring, run.mask, firsts[0]) : _mm_loadu_ps(ring + firsts[0]);
        __m128 y1 = wraps ? wrappedPoints(ring, run.mask, firsts[1]) : _mm_loadu_ps(ring + firsts[1]);
        __m128 y0 = wraps ? wrappedPoints(ring, run.mask, firsts[2]) : _mm_loadu_ps(ring + firsts[2]);
        __m128 ym1 = wraps ? wrappedPoints(ring, run.mask, firsts[3]) : _mm_loadu_ps(ring + firsts[3]);
        _MM_TRANSPOSE4_PS(y2, y1, y0, ym1);
        const __m128 c1 = _mm_mul_ps(_mm_sub_ps(y1, ym1), half);
        const __m128 e0 = _mm_sub_ps(y0, y1);
        const __m128 w0 = _mm_add_ps(c1, e0);
        const __m128 aa = _mm_add_ps(_mm_add_ps(w0, e0), _mm_mul_ps(_mm_sub_ps(y2, y0), half));
        const __m128 b = _mm_add_ps(w0, aa);
        const __m128 v =
            _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(aa, f), b), f), c1), f), y0);
        if (j + 4 <= m)
        {
            const __m128 fb = _mm_mul_ps(_mm_loadu_ps(run.decay + j), _mm_loadu_ps(run.feedback + j));
            const __m128 w = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(run.in + j), fb), _mm_mul_ps(modulated, v));
            _mm_storeu_ps(run.w + j, w);
            const __m128 out = _mm_sub_ps(v, _mm_mul_ps(modulated, w));
            _mm_storeu_ps(run.delay1 + j, out);
            laneBits = _mm_or_ps(laneBits, _mm_or_ps(w, out));
            continue;
        }
        alignas(16) float vs[4];
        _mm_store_ps(vs, v);
        for (int32_t k = j; k < m; ++k)
        {
            const float w = run.in[k] + run.decay[k] * run.feedback[k] + run.gain * vs[k - j];
            run.w[k] = w;
            bits |= std::bit_cast<uint32_t>(w);
            run.delay1[k] = vs[k - j] - run.gain * w;
            bits |= std::bit_cast<uint32_t>(run.delay1[k]);
        }
    }
}

// The two halves' modulated distances and damping of a span, in one loop so that the two
// recursions, each a chain of dependent operations from sample to sample, overlap. The halves are
// the low lanes of a register (left in 0, right in 1), each lane the scalar form's operations in
// their order; four samples a step.
// - The distances move by their step a sample, and t holds max(0, distance) (0 for a NaN).
// - The damping's state = damp state + (1 - damp) delayed, and dampedSide[j] = decay[j] state;
//   delayed are Delay1's reads of the span, which must all lie before its writes.
struct RampDampRun
{
    float (&distances)[2];
    __m128 steps;
    float* tL;
    float* tR;
    const float* delayedL;
    const float* delayedR;
    const float* decay;
    float damp;
    float (&state)[2];
    float* dampedL;
    float* dampedR;
};

void rampAndDamp(const RampDampRun& run, int32_t m) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 factor = _mm_set1_ps(run.damp), undamped = _mm_set1_ps(1.f - run.damp);
    __m128 d = pair(run.distances[0], run.distances[1]);
    __m128 s = pair(run.state[0], run.state[1]);
    const auto ramp = [&]
    {
        d = _mm_add_ps(d, run.steps);
        return _mm_max_ps(d, zero);
    };
    const auto dampen = [&](__m128 delayed)
    {
        s = _mm_add_ps(_mm_mul_ps(factor, s), _mm_mul_ps(undamped, delayed));
        return s;
    };
    int32_t j = 0;
    for (; j + 4 <= m; j += 4)
    {
        const __m128 left = _mm_loadu_ps(run.delayedL + j), right = _mm_loadu_ps(run.delayedR + j);
        const __m128 low = _mm_unpacklo_ps(left, right), high = _mm_unpackhi_ps(left, right);
        const __m128 t0 = ramp(), s0 = dampen(low);
        const __m128 t1 = ramp(), s1 = dampen(_mm_movehl_ps(low, low));
        const __m128 t2 = ramp(), s2 = dampen(high);
        const __m128 t3 = ramp(), s3 = dampen(_mm_movehl_ps(high, high));
        const __m128 firstT = _mm_movelh_ps(t0, t1), secondT = _mm_movelh_ps(t2, t3); // {L, R, L, R}
        _mm_storeu_ps(run.tL + j, _mm_shuffle_ps(firstT, secondT, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(run.tR + j, _mm_shuffle_ps(firstT, secondT, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 dv = _mm_loadu_ps(run.decay + j);
        const __m128 first = _mm_mul_ps(_mm_unpacklo_ps(dv, dv), _mm_movelh_ps(s0, s1));
        const __m128 second = _mm_mul_ps(_mm_unpackhi_ps(dv, dv), _mm_movelh_ps(s2, s3));
        _mm_storeu_ps(run.dampedL + j, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(run.dampedR + j, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; j < m; ++j)
    {
        store(run.tL + j, run.tR + j, ramp());
        const __m128 sj = dampen(pair(run.delayedL[j], run.delayedR[j]));
        store(run.dampedL + j, run.dampedR + j, _mm_mul_ps(_mm_set1_ps(run.decay[j]), sj));
    }
    store(&run.distances[0], &run.distances[1], d);
    store(&run.state[0], &run.state[1], s);
}

// With AVX2 (asked at run time): the same stages eight samples to a register, each lane doing the
// four-sample road's operations in its order (no fused multiply-add), so the bits are the same;
// what is left of a span after its whole eights goes the four-sample road.
#define Q3_PLATE_AVX2 __attribute__((target("avx2")))

[[gnu::always_inline]] Q3_PLATE_AVX2 inline void foldWide(__m256 wide, __m128& laneBits) noexcept
{
    laneBits = _mm_or_ps(laneBits, _mm_or_ps(_mm256_castps256_ps128(wide), _mm256_extractf128_ps(wide, 1)));
}

[[gnu::noinline]] Q3_PLATE_AVX2 void allpassStageWide(const RunLine& line, const float* in, float* next,
                                                      int32_t m, float c, __m128& laneBits,
                                                      uint32_t& bits) noexcept
{
    const __m256 factor = _mm256_set1_ps(c);
    __m256 wideBits = _mm256_setzero_ps();
    int32_t j = 0;
    for (; j + 8 <= m; j += 8)
    {
        const __m256 v = _mm256_loadu_ps(line.r + j);
        const __m256 w = _mm256_sub_ps(_mm256_loadu_ps(in + j), _mm256_mul_ps(factor, v));
        _mm256_storeu_ps(line.w + j, w);
        const __m256 out = _mm256_add_ps(v, _mm256_mul_ps(factor, w));
        _mm256_storeu_ps(next + j, out);
        wideBits = _mm256_or_ps(wideBits, _mm256_or_ps(w, out));
    }
    foldWide(wideBits, laneBits);
    _mm256_zeroupper(); // the four-sample road's SSE code pays for dirty upper halves
    allpassStage({line.w + j, line.r + j}, in + j, next + j, m - j, c, laneBits, bits);
}

[[gnu::noinline]] Q3_PLATE_AVX2 void inputStagesWide(const RunLine* lines, const float* in, float* out,
                                                     int32_t m, const float (&c)[4], __m128& laneBits,
                                                     uint32_t& bits) noexcept
{
    const __m256 factors[4] = {_mm256_set1_ps(c[0]), _mm256_set1_ps(c[1]), _mm256_set1_ps(c[2]),
                               _mm256_set1_ps(c[3])};
    // the lines' pointers on a copy whose address nothing else holds: the caller's would be read
    // again after every store (a vector store may alias any memory)
    const RunLine own[4] = {lines[0], lines[1], lines[2], lines[3]};
    __m256 wideBits = _mm256_setzero_ps();
    int32_t j = 0;
    for (; j + 8 <= m; j += 8)
    {
        __m256 x = _mm256_loadu_ps(in + j);
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k)
        {
            const __m256 v = _mm256_loadu_ps(own[k].r + j);
            const __m256 w = _mm256_sub_ps(x, _mm256_mul_ps(factors[k], v));
            _mm256_storeu_ps(own[k].w + j, w);
            wideBits = _mm256_or_ps(wideBits, w);
            x = _mm256_add_ps(v, _mm256_mul_ps(factors[k], w));
        }
        _mm256_storeu_ps(out + j, x);
    }
    foldWide(wideBits, laneBits);
    _mm256_zeroupper();
    const RunLine rest[4] = {{lines[0].w + j, lines[0].r + j},
                             {lines[1].w + j, lines[1].r + j},
                             {lines[2].w + j, lines[2].r + j},
                             {lines[3].w + j, lines[3].r + j}};
    inputStages(rest, in + j, out + j, m - j, c, laneBits, bits);
}

// Samples k and k + 4 share a register, one in each half, so the four-by-four transpose of the
// narrow road runs in both halves at once.
[[gnu::noinline]] Q3_PLATE_AVX2 void modulatedRunWide(const ModulatedRun& given, int32_t m, __m128& laneBits,
                                                      uint32_t& bits) noexcept
{
    const ModulatedRun run = given; // as inputStagesWide's lines: kept in registers
    const __m256 modulated = _mm256_set1_ps(run.gain), half = _mm256_set1_ps(0.5f);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), masks = _mm256_set1_epi32(run.mask);
    const __m256i lastFirst = _mm256_set1_epi32(run.mask - 3);
    __m256 wideBits = _mm256_setzero_ps();
    // position + j - 1 + k in lane k
    __m256i before = _mm256_add_epi32(_mm256_set1_epi32(run.position - 1), steps);
    int32_t j = 0;
    for (; j + 8 <= m; j += 8, before = _mm256_add_epi32(before, _mm256_set1_epi32(8)))
    {
        const __m256 tv = _mm256_loadu_ps(run.t + j);
        const __m256i whole = _mm256_cvttps_epi32(tv);
        const __m256 f = _mm256_sub_ps(tv, _mm256_cvtepi32_ps(whole));
        const __m256i first = _mm256_and_si256(_mm256_sub_epi32(before, whole), masks);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(first, lastFirst)) != 0)
        {
            _mm256_zeroupper();
            modulatedRun(given, j, j + 8, laneBits, bits); // a read across the ring's end
            continue;
        }
        alignas(32) int32_t firsts[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), first);
        // one load an index: left to itself the compiler takes each lane out with two instructions
        asm("" : "+m"(firsts));
        const float* ring = run.ring;
        const __m256 r0 = _mm256_loadu2_m128(ring + firsts[4], ring + firsts[0]);
        const __m256 r1 = _mm256_loadu2_m128(ring + firsts[5], ring + firsts[1]);
        const __m256 r2 = _mm256_loadu2_m128(ring + firsts[6], ring + firsts[2]);
        const __m256 r3 = _mm256_loadu2_m128(ring + firsts[7], ring + firsts[3]);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 y2 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 y1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 y0 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 ym1 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 c1 = _mm256_mul_ps(_mm256_sub_ps(y1, ym1), half);
        const __m256 e0 = _mm256_sub_ps(y0, y1);
        const __m256 w0 = _mm256_add_ps(c1, e0);
        const __m256 aa = _mm256_add_ps(_mm256_add_ps(w0, e0), _mm256_mul_ps(_mm256_sub_ps(y2, y0), half));
        const __m256 b = _mm256_add_ps(w0, aa);
        const __m256 v = _mm256_add_ps(
            _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(aa, f), b), f), c1), f),
            y0);
        const __m256 fb = _mm256_mul_ps(_mm256_loadu_ps(run.decay + j), _mm256_loadu_ps(run.feedback + j));
        const __m256 w =
            _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(run.in + j), fb), _mm256_mul_ps(modulated, v));
        _mm256_storeu_ps(run.w + j, w);
        const __m256 out = _mm256_sub_ps(v, _mm256_mul_ps(modulated, w));
        _mm256_storeu_ps(run.delay1 + j, out);
        wideBits = _mm256_or_ps(wideBits, _mm256_or_ps(w, out));
    }
    foldWide(wideBits, laneBits);
    _mm256_zeroupper();
    if (j < m) modulatedRun(given, j, m, laneBits, bits);
}

#undef Q3_PLATE_AVX2

} // namespace

void PlateNetwork::allowWideRegisters(bool allowed) noexcept
{
    gPlateWideAllowed.store(allowed, std::memory_order_relaxed);
}

bool PlateNetwork::usesWideRegisters() noexcept
{
    return HB_SystemInfo::hasAvx2() && gPlateWideAllowed.load(std::memory_order_relaxed);
}

// The span's samples stage by stage (each line's stage over all of them) where no line's read in
// the span reaches a sample the span writes: then every read gives what it gave one sample at a
// time, and each stage's samples are independent, four to a register.
bool PlateNetwork::runStages(const RunLines& lines, const float* x, const float* decay, int32_t m,
                             const Ahead* ahead, int32_t at) noexcept
{
    if (m > mStageSpan) return false;
    // the damping runs before Delay1's writes: its reads must lie before them (so they do ahead)
    if (!ahead && std::min(mLines[kDelay1L].getLength(), mLines[kDelay1R].getLength()) < m) return false;
    // the modulated distances, padded past m for the last group of four; each whole part i must
    // keep the reads (i - 2 .. i + 1 back) off the span's writes: m + 1 <= t < size - m - 2
    alignas(16) float ownT[2][kMaxPending + 4], ownDamped[2][kMaxPending];
    const float* t[2] = {ownT[0], ownT[1]};
    const float* damped[2] = {ownDamped[0], ownDamped[1]};
    float distances[2] = {mModulated[0].value, mModulated[1].value};
    float dampState[2] = {mDampState[0], mDampState[1]};
    bool fits = false;
    if (ahead)
    {
        // the whole block's distances within the span's bounds: so are the span's
        fits = true;
        for (int32_t side = 0; side < 2; ++side)
        {
            t[side] = ahead->t[side] + at;
            damped[side] = ahead->damped[side] + at;
            fits = fits && ahead->least[side] >= float(m + 1) &&
                   ahead->greatest[side] < float(mLines[side].getSize() - m - 2);
        }
        if (!fits)
            for (int32_t side = 0; side < 2; ++side)
            {
                std::copy(t[side], t[side] + m, ownT[side]);
                t[side] = ownT[side];
            }
    }
    else
        rampAndDamp({distances, pair(mModulated[0].step, mModulated[1].step), ownT[0], ownT[1],
                     lines[kDelay1L].r, lines[kDelay1R].r, decay, mDamp, dampState, ownDamped[0],
                     ownDamped[1]},
                    m);
    if (!fits)
    {
        __m128 outside = _mm_setzero_ps();
        for (int32_t side = 0; side < 2; ++side)
        {
            std::fill(ownT[side] + m, ownT[side] + m + 4, ownT[side][m - 1]);
            const __m128 low = _mm_set1_ps(float(m + 1)),
                         high = _mm_set1_ps(float(mLines[side].getSize() - m - 2));
            for (int32_t j = 0; j < m; j += 4)
            {
                const __m128 tv = _mm_load_ps(ownT[side] + j);
                outside = _mm_or_ps(outside, _mm_or_ps(_mm_cmpnge_ps(tv, low), _mm_cmpnlt_ps(tv, high)));
            }
        }
        if (_mm_movemask_ps(outside) != 0) return false;
    }
    const bool wide = usesWideRegisters();
    const float a = mA;
    const float outer = 0.625f * a, inner = 0.707f * a;
    __m128 laneBits = _mm_setzero_ps();
    uint32_t bits = 0;
    alignas(16) float in[kMaxPending + 4];
    const float inputFactors[4] = {outer, outer, inner, inner};
    (wide ? inputStagesWide : inputStages)(lines + kIn1, x, in, m, inputFactors, laneBits, bits);
    // each stage writes its output straight into the next line: Delay1 takes the modulated
    // allpasses', Delay2 the second allpasses'
    for (int32_t side = 0; side < 2; ++side)
    {
        const int32_t mask = mLines[side].getMask();
        const ModulatedRun run{mLines[side].data(),
                               mask,
                               mLines[side].readIndex(0) + mask + 1,
                               t[side],
                               in,
                               decay,
                               lines[side == 0 ? kDelay2R : kDelay2L].r,
                               lines[side].w,
                               lines[side == 0 ? kDelay1L : kDelay1R].w,
                               0.6f * a};
        if (wide)
            modulatedRunWide(run, m, laneBits, bits);
        else
            modulatedRun(run, 0, m, laneBits, bits);
    }
    for (int32_t side = 0; side < 2; ++side)
        (wide ? allpassStageWide : allpassStage)(lines[side == 0 ? kAllpass2L : kAllpass2R], damped[side],
                                                 lines[side == 0 ? kDelay2L : kDelay2R].w, m, inner, laneBits,
                                                 bits);
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_castps_si128(laneBits));
    mWrittenBits |= bits | lanes[0] | lanes[1] | lanes[2] | lanes[3];
    if (ahead) return true;
    mModulated[0].value = distances[0];
    mModulated[1].value = distances[1];
    mDampState[0] = dampState[0];
    mDampState[1] = dampState[1];
    return true;
}

bool PlateNetwork::canWorkAhead(int32_t n) const noexcept
{
    return !isAtRest() && n >= 1 && n <= kMaxAhead &&
           std::min(mLines[kDelay1L].getLength(), mLines[kDelay1R].getLength()) >= n;
}

namespace
{

// The n reads of a line's read at its length from its position on: in the ring where they do not
// cross its end, else copied across it into to.
const float* lineReads(const HB_SampleDelay& line, int32_t n, float* to) noexcept
{
    const int32_t first = line.readIndex(line.getLength());
    if (first + n <= line.getSize()) return line.data() + first;
    const int32_t before = line.getSize() - first;
    std::copy(line.data() + first, line.data() + first + before, to);
    std::copy(line.data(), line.data() + (n - before), to + before);
    return to;
}

// One sample of the distances and damping ahead, beside the tone filters: rampAndDamp's
// operations on the halves in lanes 0 and 1.
struct AheadStep
{
    __m128 distances, steps, state, factor, undamped;
    const float* delayedL; // Delay1's reads of the block
    const float* delayedR;
    const float* decay;
    PlateNetwork::Ahead& ahead;

    [[gnu::always_inline]] void operator()(int32_t i) noexcept
    {
        distances = _mm_add_ps(distances, steps);
        store(&ahead.t[0][i], &ahead.t[1][i], _mm_max_ps(distances, _mm_setzero_ps()));
        state = _mm_add_ps(_mm_mul_ps(factor, state), _mm_mul_ps(undamped, pair(delayedL[i], delayedR[i])));
        store(&ahead.damped[0][i], &ahead.damped[1][i], _mm_mul_ps(_mm_set1_ps(decay[i]), state));
    }
    // after samples 0 .. n - 1 (n >= 1)
    void finish(int32_t n) noexcept
    {
        store(&ahead.distances[0], &ahead.distances[1], distances);
        store(&ahead.state[0], &ahead.state[1], state);
        // padded, the last group of four holds the last sample's t in place of those past n. The
        // distances move by one step a sample, and adding a constant keeps the order of floats
        // (rounding does), as max(0, d) does: the ends of t are its least and greatest.
        for (int32_t side = 0; side < 2; ++side)
        {
            float* t = ahead.t[side];
            std::fill(t + n, t + n + 4, t[n - 1]);
            ahead.least[side] = std::min(t[0], t[n - 1]);
            ahead.greatest[side] = std::max(t[0], t[n - 1]);
        }
    }
};

// AheadStep's samples and, where the taps are read ahead, the block's outputs Group samples at a
// time (what is left after the filters): independent work that fills the filters' waits.
template <int Group> struct AheadWork
{
    AheadStep& step;
    const float* const (&from)[14]; // PlateNetwork::tapsAhead's
    float* frames;
    int32_t whole; // the samples in whole groups whose outputs are summed beside, or 0

    [[gnu::always_inline]] void operator()(int32_t i) noexcept
    {
        step(i);
        if ((i & (Group - 1)) != 0 || i >= whole) return;
        if constexpr (Group == 8)
            PlateTaps::framesEight(from, i, frames);
        else
            PlateTaps::framesFour(from, i, frames);
    }
};

// The filters with work beside on a copy of its step: a copy whose address nothing else holds keeps
// the distances, the damping state and the read pointers in registers across the samples, where
// the caller's, reached by reference, is reloaded and stored again after every float store.
template <int Group>
[[gnu::always_inline]] inline void runToneBeside(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second,
                                                 float* x, int32_t n, AheadWork<Group>& work) noexcept
{
    AheadStep step = work.step;
    AheadWork<Group> local{step, work.from, work.frames, work.whole};
    DSP_SVFChain::runBeside(first, second, x, n, local);
    work.step.distances = step.distances;
    work.step.state = step.state;
}

void toneAndAheadPlain(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second, float* x, int32_t n,
                       AheadWork<4>& work) noexcept
{
    runToneBeside(first, second, x, n, work);
}

// The same with the VEX encoding, where the processor has AVX: the very operations.
__attribute__((target("avx"), flatten)) void toneAndAheadVex(DSP_SVF_ZeroDelay& first,
                                                             DSP_SVF_ZeroDelay& second, float* x, int32_t n,
                                                             AheadWork<8>& work) noexcept
{
    runToneBeside(first, second, x, n, work);
}

} // namespace

void PlateNetwork::toneAndAhead(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second, float* x,
                                const float* decay, int32_t n, Ahead& ahead, float* out) const noexcept
{
    const float* from[14];
    ahead.tapsRead = tapsAhead(from, n);
    float wrapped[2][kMaxAhead];
    AheadStep step{pair(mModulated[0].value, mModulated[1].value),
                   pair(mModulated[0].step, mModulated[1].step),
                   pair(mDampState[0], mDampState[1]),
                   _mm_set1_ps(mDamp),
                   _mm_set1_ps(1.f - mDamp),
                   lineReads(mLines[kDelay1L], n, wrapped[0]),
                   lineReads(mLines[kDelay1R], n, wrapped[1]),
                   decay,
                   ahead};
    // the VEX road sums eight samples to a register, the plain one four
    const bool vex = HB_SystemInfo::takesVexRoad();
    const int32_t whole = ahead.tapsRead ? n & (vex ? ~7 : ~3) : 0;
    if (vex)
    {
        AheadWork<8> work{step, from, out, whole};
        toneAndAheadVex(first, second, x, n, work);
    }
    else
    {
        AheadWork<4> work{step, from, out, whole};
        toneAndAheadPlain(first, second, x, n, work);
    }
    step.finish(n);
    if (!ahead.tapsRead) return;
    int32_t k = whole;
    for (; k + 4 <= n; k += 4)
        PlateTaps::framesFour(from, k, out);
    for (; k < n; ++k)
        PlateTaps::frameOne(from, k, out);
}

} // namespace Quenta3_Reverb2
