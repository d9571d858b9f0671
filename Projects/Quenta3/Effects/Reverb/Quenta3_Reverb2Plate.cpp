#include "Effects/Reverb/Quenta3_Reverb2Plate.h"

#include "Effects/Reverb/Quenta3_Reverb2PlateTaps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <immintrin.h>
#include <xmmintrin.h>

namespace Quenta3_Reverb2
{

namespace
{

constexpr float kBaseLengths[PlateNetwork::kNumTankLines] = {672.f,  908.f,  142.f,  107.f,  379.f,  277.f,
                                                             4453.f, 4217.f, 1800.f, 2656.f, 3720.f, 3163.f};
constexpr int32_t kPlaceSizes[PlateNetwork::kNumTankLines] = {65536, 65536, 8192,  8192,  8192,  8192,
                                                              65536, 65536, 65536, 65536, 65536, 65536};
constexpr int32_t kPreDelaySize = 262144;

using PlateTaps::kTaps;

float allpass(HB_SampleDelay& line, float x, float c, uint32_t& writtenBits) noexcept
{
    const float v = line.read(line.getLength());
    const float w = x - c * v;
    line.write(w);
    writtenBits |= std::bit_cast<uint32_t>(w);
    return v + c * w;
}

} // namespace

void PlateNetwork::place(float* pool, int32_t available, bool zeroed) noexcept
{
    for (int32_t i = 0; i < kNumTankLines; ++i)
    {
        mLines[i].setup(pool, available, kPlaceSizes[i], zeroed);
        if (pool) pool += mLines[i].getSize();
        available -= mLines[i].getSize();
    }
    mPreDelay.setup(pool, available, kPreDelaySize, zeroed);
    mLengthsScale = kUnset;
    mStageSpan = 0; // until setLengths: sample by sample
}

float PlateNetwork::scaledLength(float base) const noexcept
{
    return std::trunc(base * mScale);
}

int32_t PlateNetwork::lineLength(int32_t line) const noexcept
{
    return line >= 0 && line < kNumTankLines ? mLines[line].getLength() : mPreDelay.getLength();
}

void PlateNetwork::update(const Settings& s) noexcept
{
    const float size = std::clamp(std::isfinite(s.size) ? s.size : 80.f, 1.f, 100.f);
    const float scale = size * 0.01f * 2.f;
    mScale = scale * s.rate / 29761.f;
    const float diffusion = std::clamp(std::isfinite(s.diffusion) ? s.diffusion : 100.f, 0.f, 100.f);
    const uint32_t factorKey[2] = {std::bit_cast<uint32_t>(diffusion), std::bit_cast<uint32_t>(s.rate)};
    if (factorKey[0] != mFactorKey[0] || factorKey[1] != mFactorKey[1])
    {
        mA = std::pow(diffusion / 100.f, 48000.f / s.rate);
        mFactorKey[0] = factorKey[0];
        mFactorKey[1] = factorKey[1];
    }
    if (std::bit_cast<uint32_t>(mScale) != mLengthsScale) setLengths();
    moveModulation(s);
    const float pre = std::clamp(std::isfinite(s.preDelay) ? s.preDelay : 0.f, 0.f, 100.f);
    mPreDelay.set(static_cast<int64_t>(s.rate * pre * 0.001f * 2.f));
    const float damping = std::clamp(std::isfinite(s.damping) ? s.damping : 50.f, 0.f, 100.f);
    mDamp = damping * 0.00999f;
    if (s.reinit)
    {
        mDampState[0] = mDampState[1] = 0.f;
        for (HB_SampleDelay& line : mLines)
            line.clear();
        mPreDelay.clear();
        mWrittenBits = 0;
        mQuietSamples = mFaintSamples = kLongestRing;
    }
}

void PlateNetwork::setLengths() noexcept
{
    // runStages's bound on a span of m samples: each line's read lies m samples back or more
    // (length + 1 >= m) and stays off the span's writes (size - length - 1 >= m)
    mStageSpan = INT32_MAX;
    for (int32_t i = kIn1; i < kNumTankLines; ++i)
    {
        HB_SampleDelay& line = mLines[i];
        line.set(static_cast<int64_t>(scaledLength(kBaseLengths[i])));
        mStageSpan = std::min({mStageSpan, line.getLength() + 1, line.getSize() - line.getLength() - 1});
    }
    // a pass reading m samples reaches each tap's distance + m - 1: within the ring, the oldest
    // sample it reads has not been written over
    mTapSpan = kMaxPending;
    mTapReach = INT32_MAX;
    for (int32_t t = 0; t < 14; ++t)
    {
        mTaps[t] = static_cast<int32_t>(scaledLength(kTaps[t].at));
        const HB_SampleDelay& line = mLines[kTaps[t].line];
        mTapSpan = std::min(mTapSpan, line.getSize() - (mTaps[t] & line.getMask()));
        mTapReach = std::min(mTapReach, mTaps[t] & line.getMask());
    }
    mModulatedBase[0] = scaledLength(672.f);
    mModulatedBase[1] = scaledLength(908.f);
    mLengthsScale = std::bit_cast<uint32_t>(mScale);
}

// A reinit keeps the phase (a change of algorithm or rate glides on); only a start-over of the
// voice (load, activate) sets it back.
void PlateNetwork::restartLfo() noexcept
{
    mPhase = 0.f;
}

void PlateNetwork::movePhase(const Settings& s) noexcept
{
    mPhase += float(s.samples) / s.rate;
    if (mPhase > 1.f) mPhase -= 1.f;
}

void PlateNetwork::moveModulation(const Settings& s) noexcept
{
    movePhase(s);
    const float q = mPhase - std::floor(mPhase);
    const float tri = 2.f * q < 1.f ? 2.f * q : 2.f - 2.f * q;
    const float depth = std::clamp(std::isfinite(s.depth) ? s.depth : 0.f, 0.f, 100.f);
    const float swing = depth / 100.f * 48.f * mScale * tri;
    const int32_t count = s.reinit ? 0 : s.samples;
    mModulated[0].setTarget(mModulatedBase[0] + swing, count);
    mModulated[1].setTarget(mModulatedBase[1] + swing, count);
}

void PlateNetwork::restBlock(const Settings& s) noexcept
{
    moveModulation(s);
    mPreDelay.writeZeros(s.samples);
    finishBlock(s.samples);
}

void PlateNetwork::restBlocksBefore(const Settings& s, int32_t blocks) noexcept
{
    // the distances' ramps end each block on their targets, which only the last block's phase sets
    for (int32_t b = 1; b < blocks; ++b)
        movePhase(s);
    mPreDelay.writeZeros(s.samples * std::max(blocks - 1, 0));
}

void PlateNetwork::finishBlock(int32_t samples) noexcept
{
    readTaps();
    mModulated[0].finish();
    mModulated[1].finish();
    const uint32_t bits =
        mWrittenBits | std::bit_cast<uint32_t>(mDampState[0]) | std::bit_cast<uint32_t>(mDampState[1]);
    const int32_t counted = std::max(samples, 0);
    mQuietSamples = bits != 0 ? 0 : std::min(mQuietSamples + counted, kLongestRing);
    const bool faint = (bits & 0x7fffffffu) < kResidueBound;
    mFaintSamples = faint ? std::min(mFaintSamples + counted, kLongestRing) : 0;
    mWrittenBits = 0;
}

void PlateNetwork::clearTank() noexcept
{
    mDampState[0] = mDampState[1] = 0.f;
    for (int32_t i = 0; i < kNumTankLines; ++i)
        mLines[i].clear();
    mQuietSamples = kLongestRing;
}

// inlined into tank: each side's line and ramp are then known where they are used
__attribute__((always_inline)) inline float PlateNetwork::hermiteAllpass(int32_t side, float x,
                                                                         float feedback, float gain) noexcept
{
    HB_SampleDelay& line = mLines[side == 0 ? kModL : kModR];
    const float t = std::max(0.f, mModulated[side].advance());
    const int32_t i = static_cast<int32_t>(t);
    const float f = t - float(i);
    const float y0 = line.read(i - 1), y1 = line.read(i), ym1 = line.read(i - 2), y2 = line.read(i + 1);
    const float c1 = (y1 - ym1) * 0.5f;
    const float e0 = y0 - y1;
    const float w0 = c1 + e0;
    const float a = w0 + e0 + (y2 - y0) * 0.5f;
    const float b = w0 + a;
    const float v = ((a * f - b) * f + c1) * f + y0;
    const float w = x + feedback + gain * v;
    line.write(w);
    written(w);
    return v - gain * w;
}

// inlined into run and tank: the lines then stay where the loop keeps them
__attribute__((always_inline)) inline void PlateNetwork::step(float x, float decay, float* out) noexcept
{
    // the factors once: the lines' writes could otherwise be stores to them, reloading them each time
    const float a = mA, damp = mDamp;
    const float outer = 0.625f * a, inner = 0.707f * a, modulated = 0.6f * a;
    x = allpass(mLines[kIn1], x, outer, mWrittenBits);
    x = allpass(mLines[kIn2], x, outer, mWrittenBits);
    x = allpass(mLines[kIn3], x, inner, mWrittenBits);
    x = allpass(mLines[kIn4], x, inner, mWrittenBits);
    const float fL = mLines[kDelay2R].read(mLines[kDelay2R].getLength());
    const float fR = mLines[kDelay2L].read(mLines[kDelay2L].getLength());
    const float outs[2] = {hermiteAllpass(0, x, decay * fL, modulated),
                           hermiteAllpass(1, x, decay * fR, modulated)};
#pragma GCC unroll 2
    for (int32_t side = 0; side < 2; ++side)
    {
        HB_SampleDelay& delay1 = mLines[side == 0 ? kDelay1L : kDelay1R];
        const float v = delay1.read(delay1.getLength());
        delay1.write(outs[side]);
        written(outs[side]);
        mDampState[side] = damp * mDampState[side] + (1.f - damp) * v;
        const float w = allpass(mLines[side == 0 ? kAllpass2L : kAllpass2R], decay * mDampState[side], inner,
                                mWrittenBits);
        mLines[side == 0 ? kDelay2L : kDelay2R].write(w);
        written(w);
    }
    if (mPending == 0) mPendingOut = out;
    if (++mPending == mTapSpan) readTaps();
}

void PlateNetwork::tank(float x, float decay, float* out) noexcept
{
    step(x, decay, out);
}

namespace
{

// sums[k] += from[k], or += -from[k]: the bits of a tap's add when it was read per sample, whose
// constant sign made it an add of the sample or of its negation
template <int Sign> void addRun(float* sums, const float* from, int32_t n) noexcept
{
    const __m128 flip = _mm_set1_ps(Sign > 0 ? 0.f : -0.f);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(sums + k, _mm_add_ps(_mm_loadu_ps(sums + k), _mm_xor_ps(_mm_loadu_ps(from + k), flip)));
    for (; k < n; ++k)
        sums[k] += Sign > 0 ? from[k] : -from[k];
}

// The tap's samples of m pending tank samples lie in the ring in order, up to its end and on from
// its start.
template <int Sign> void addTap(float* sums, const HB_SampleDelay& line, int32_t distance, int32_t m) noexcept
{
    const int32_t oldest = distance + m - 1;
    const int32_t index = (line.getWritePosition() + line.getMask() - oldest) & line.getMask();
    const int32_t first = std::min(m, line.getMask() + 1 - index);
    addRun<Sign>(sums, &line.read(oldest), first);
    addRun<Sign>(sums + first, &line.read(oldest - first), m - first);
}

// With AVX2: sumWholeRuns' sums of whole eights of samples, each lane adding a side's seven taps in
// their order as the four-sample loop does; the samples summed.
[[gnu::noinline]] __attribute__((target("avx2"))) int32_t
sumTapsWide(const float* const (&from)[14], float* const (&sums)[2], int32_t m) noexcept
{
    const __m256 flip = _mm256_set1_ps(-0.f);
    int32_t k = 0;
    for (; k + 8 <= m; k += 8)
#pragma GCC unroll 2
        for (int32_t side = 0; side < 2; ++side)
        {
            __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 7
            for (int32_t t = 7 * side; t < 7 * side + 7; ++t)
            {
                const __m256 v = _mm256_loadu_ps(from[t] + k);
                sum = _mm256_add_ps(sum, kTaps[t].sign > 0.f ? v : _mm256_xor_ps(v, flip));
            }
            _mm256_storeu_ps(sums[side] + k, sum);
        }
    return k;
}

} // namespace

bool PlateNetwork::tapRuns(const float* (&from)[14], int32_t m, int32_t written) const noexcept
{
#pragma GCC unroll 14
    for (int32_t t = 0; t < 14; ++t)
    {
        const HB_SampleDelay& line = mLines[kTaps[t].line];
        const int32_t index = line.readIndex(mTaps[t] + written - 1);
        if (index + m > line.getSize()) return false;
        from[t] = line.data() + index;
    }
    return true;
}

bool PlateNetwork::tapsAhead(const float* (&from)[14], int32_t n) const noexcept
{
    // a tap gives for the block's sample k the ring's sample d places before k's write (d its
    // distance modulo the ring's size): for d >= n one written before the block, which none of the
    // block's writes up to k's reaches, so a read before all of them gives it too
    return mPending == 0 && mTapReach >= n && tapRuns(from, n, 0);
}

bool PlateNetwork::sumWholeRuns(float (&sums)[2][kMaxPending], int32_t m) const noexcept
{
    const float* from[14];
    if (!tapRuns(from, m, m)) return false;
    float* const wideSums[2] = {sums[0], sums[1]};
    int32_t k = usesWideRegisters() ? sumTapsWide(from, wideSums, m) : 0;
    for (; k + 4 <= m; k += 4)
        for (int32_t side = 0; side < 2; ++side)
            _mm_store_ps(sums[side] + k, PlateTaps::sumFour(from, side, k));
    for (; k < m; ++k)
        for (int32_t side = 0; side < 2; ++side)
        {
            float sum = 0.f;
            for (int32_t t = 7 * side; t < 7 * side + 7; ++t)
                sum += kTaps[t].sign > 0.f ? from[t][k] : -from[t][k];
            sums[side][k] = sum;
        }
    return true;
}

void PlateNetwork::readTaps() noexcept
{
    const int32_t m = mPending;
    if (m == 0) return;
    alignas(16) float sums[2][kMaxPending]{};
    // per sample the taps add in their order, as they did read one sample at a time
    if (!sumWholeRuns(sums, m))
        for (int32_t t = 0; t < 14; ++t)
        {
            const HB_SampleDelay& line = mLines[kTaps[t].line];
            if (kTaps[t].sign > 0.f)
                addTap<1>(sums[t / 7], line, mTaps[t], m);
            else
                addTap<-1>(sums[t / 7], line, mTaps[t], m);
        }
    const __m128 quarter = _mm_set1_ps(0.25f);
    int32_t k = 0;
    for (; k + 4 <= m; k += 4)
    {
        const __m128 left = _mm_mul_ps(quarter, _mm_load_ps(sums[0] + k));
        const __m128 right = _mm_mul_ps(quarter, _mm_load_ps(sums[1] + k));
        _mm_storeu_ps(mPendingOut + 2 * k, _mm_unpacklo_ps(left, right));
        _mm_storeu_ps(mPendingOut + 2 * k + 4, _mm_unpackhi_ps(left, right));
    }
    for (; k < m; ++k)
    {
        mPendingOut[2 * k] = 0.25f * sums[0][k];
        mPendingOut[2 * k + 1] = 0.25f * sums[1][k];
    }
    mPending = 0;
}

} // namespace Quenta3_Reverb2
