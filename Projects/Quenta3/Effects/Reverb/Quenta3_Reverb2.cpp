#include "Effects/Reverb/Quenta3_Reverb2.h"

#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

using namespace Quenta3_EffectFrame;
using namespace Quenta3_Reverb2;
using Voice = Quenta3_Reverb2Impl::Quenta3_Reverb2Voice;

namespace Quenta3_Reverb2
{

float internalRatio(float hostRate, float previous) noexcept
{
    if (std::isnan(hostRate)) return previous;
    if (hostRate > 150000.f) return 0.25f;
    if (hostRate > 80000.f) return 0.5f;
    return 1.f;
}

void toneCorners(float tone, float& highPassHz, float& lowPassHz) noexcept
{
    const float t = std::clamp(finiteOr(tone, 0.f), -100.f, 100.f);
    const float n1 = std::max(10.f, 1.25f * t + 10.f);
    const float n2 = std::min(155.f, 1.05f * t + 150.f);
    highPassHz = 110.f * fastExp2Nearest((n1 - 69.f) / 12.f);
    lowPassHz = 110.f * fastExp2Nearest((n2 - 69.f) / 12.f);
}

} // namespace Quenta3_Reverb2

namespace
{

void configureTone(DSP_SVF_ZeroDelay::CoefficientBlock& block, int32_t shape, float hz, float rate) noexcept
{
    block.shape = shape;
    block.resonance = 0.f;
    block.gain = 0.f;
    block.cutoff = std::min(0.99f, 2.f * hz / rate);
    DSP_SVF_ZeroDelay::setShape(block);
    DSP_SVF_ZeroDelay::computeStepCoefficients(block);
}

// out[i] = ramp.advance() for i < n; a steady ramp's value (every step gives value + step: a zero
// step moves a value once at most, -0 to +0) fills the block
void advanceRamp(Ramp& ramp, float* out, int32_t n) noexcept
{
    if (ramp.step == 0.f)
    {
        const float value = ramp.value + ramp.step;
        // four to a store: std::fill's loop here stores one float at a time
        const __m128 values = _mm_set1_ps(value);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(out + i, values);
        std::fill(out + i, out + n, value);
        if (n > 0) ramp.value = value;
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        out[i] = ramp.advance();
}

// x[i] = (left + right) * 0.5 of frame i, four frames at a time
void monoOfFrames(const float* frames, float* x, int32_t n) noexcept
{
    const __m128 half = _mm_set1_ps(0.5f);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps(frames + 2 * i), b = _mm_loadu_ps(frames + 2 * i + 4);
        const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(x + i, _mm_mul_ps(_mm_add_ps(left, right), half));
    }
    for (; i < n; ++i)
        x[i] = (frames[2 * i] + frames[2 * i + 1]) * 0.5f;
}

// v, its lanes that are not finite as +0 (what finiteOr(x, 0) gives)
__m128 finiteLanesOrZero(__m128 v) noexcept
{
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const __m128i notFinite = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent);
    return _mm_andnot_ps(_mm_castsi128_ps(notFinite), v);
}

// finiteLanesOrZero of eight samples with the VEX encoding: a sample's exponent bits alone, read as
// a float, are +infinity exactly when it is not finite.
__attribute__((target("avx"))) __m256 finiteLanesOrZeroVex(__m256 v) noexcept
{
    const __m256 exponent = _mm256_castsi256_ps(_mm256_set1_epi32(0x7f800000));
    return _mm256_andnot_ps(_mm256_cmp_ps(_mm256_and_ps(v, exponent), exponent, _CMP_EQ_OQ), v);
}

// takeInput's steps eight frames at a time with the VEX encoding, where the processor has AVX.
// Returns the frames taken.
__attribute__((target("avx"))) int32_t takeEightsVex(const float* inL, const float* inR, float* dryL,
                                                     float* dryR, float* frames, int32_t n) noexcept
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 left = finiteLanesOrZeroVex(_mm256_loadu_ps(inL + i));
        const __m256 right = finiteLanesOrZeroVex(_mm256_loadu_ps(inR + i));
        _mm256_storeu_ps(dryL + i, left);
        _mm256_storeu_ps(dryR + i, right);
        // frames 0, 1, 4, 5 and 2, 3, 6, 7: each half of the register holds two frames in order
        const __m256 low = _mm256_unpacklo_ps(left, right), high = _mm256_unpackhi_ps(left, right);
        _mm256_storeu_ps(frames + 2 * i, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(frames + 2 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    return i;
}

// monoOfPair's steps eight samples at a time with the VEX encoding. Returns the samples taken.
__attribute__((target("avx"))) int32_t monoOfPairVex(const float* left, const float* right, float* x,
                                                     int32_t n) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(
            x + i, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(left + i), _mm256_loadu_ps(right + i)), half));
    return i;
}

// x[i] = (left[i] + right[i]) * 0.5: monoOfFrames of the frames takeInput interleaves from left
// and right, without taking them apart again
void monoOfPair(const float* left, const float* right, float* x, int32_t n) noexcept
{
    int32_t i = HB_SystemInfo::takesVexRoad() ? monoOfPairVex(left, right, x, n) : 0;
    const __m128 half = _mm_set1_ps(0.5f);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(x + i, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i)), half));
    for (; i < n; ++i)
        x[i] = (left[i] + right[i]) * 0.5f;
}

// mixTo's steady steps eight frames at a time with the VEX encoding: the products and sums of the
// four-frame steps. Returns the frames mixed.
__attribute__((target("avx"))) int32_t mixEightsVex(const float* frames, const float* dryL, const float* dryR,
                                                    float wet, float dry, float* outL, float* outR,
                                                    int32_t n) noexcept
{
    const __m256 wetGain = _mm256_set1_ps(wet), dryGain = _mm256_set1_ps(dry);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 a = _mm256_loadu_ps(frames + 2 * i), b = _mm256_loadu_ps(frames + 2 * i + 8);
        // frames 0, 1, 4, 5 and 2, 3, 6, 7, so that each half's shuffle takes four frames in order
        const __m256 low = _mm256_permute2f128_ps(a, b, 0x20), high = _mm256_permute2f128_ps(a, b, 0x31);
        const __m256 wetL = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 wetR = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        _mm256_storeu_ps(outL + i, _mm256_add_ps(_mm256_mul_ps(wetL, wetGain),
                                                 _mm256_mul_ps(_mm256_loadu_ps(dryL + i), dryGain)));
        _mm256_storeu_ps(outR + i, _mm256_add_ps(_mm256_mul_ps(wetR, wetGain),
                                                 _mm256_mul_ps(_mm256_loadu_ps(dryR + i), dryGain)));
    }
    return i;
}

} // namespace

Voice::Quenta3_Reverb2Voice(Quenta3_Reverb2Impl* module) noexcept : mModule(module)
{
    mResampler.reset();
    std::memset(mBuffer, 0, sizeof(mBuffer));
    std::memset(mDecimated, 0, sizeof(mDecimated));
    std::memset(mDry, 0, sizeof(mDry));
    double angle = 0.0;
    for (float& s : mSine)
    {
        s = static_cast<float>(std::sin(angle));
        angle += 0.0030679617;
    }
}

void Voice::attach(globalData*)
{
    const HB_AudioObject::SharedMemoryRecord* before = mModule->getSharedMemoryRecord();
    const void* previous = before ? before->data : nullptr;
    auto* pool = static_cast<float*>(mModule->allocateSharedMemory(kSharedBytes));
    // a pool this call allocated holds zeros nothing has written: the first block need not clear it
    mPlate.place(pool, pool ? PlateNetwork::kPoolSamples : 0, pool && pool != previous);
    mReinit = true;
}

void Voice::reset() noexcept
{
    mReinit = true;
    // a start-over plays as a new voice: a module left off the grid by the sound before kept its
    // LFOs where they stopped, so the next sound's tail would depend on what was played before
    mLfoPhase = 0.f;
    mPlate.restartLfo();
    const float rate = globals && globals->sampleRate > 0.f ? globals->sampleRate : 48000.f;
    mLush.resetAtHostRate(std::isfinite(rate) ? rate : 48000.f);
}

void Voice::reinitialise(float hostRate, int32_t algorithm) noexcept
{
    mHostRate = hostRate;
    mAlgorithm = algorithm;
    mResampler.reset();
    mRatio = internalRatio(hostRate, mRatio);
    mLush.reinit(hostRate * mRatio);
    mHighPass.reset();
    mLowPass.reset();
}

void Voice::setTone(float toneValue, float rate) noexcept
{
    // the coefficients are a function of the two alone: computed again only when either changes
    const uint32_t key[2] = {std::bit_cast<uint32_t>(toneValue), std::bit_cast<uint32_t>(rate)};
    if (key[0] == mToneKey[0] && key[1] == mToneKey[1]) return;
    mToneKey[0] = key[0];
    mToneKey[1] = key[1];
    float high, low;
    toneCorners(toneValue, high, low);
    configureTone(mHighBlock, DSP_SVF_ZeroDelay::kShapeHighPass, high, rate);
    configureTone(mLowBlock, DSP_SVF_ZeroDelay::kShapeLowPass, low, rate);
}

void Voice::runNetwork(int32_t algorithm, const Data& p, int32_t n) noexcept
{
    const float rate = mHostRate * mRatio;
    if (algorithm == kClassic)
    {
        mPlate.update({p.size, p.diffusion, p.damping, p.preDelay, p.depth, rate, n, mReinit});
        // a tank at rest skips its work while +0 comes in: its output would be +0 (see rest). The
        // plate reads neither the LFO nor the depth ramp, whose block ends on their targets.
        // The tank's input and decay of every sample first (nothing of the tank feeds them), stage
        // by stage (pre-delay, high-pass, low-pass: each keeps its own state), then the tank's
        // samples in one run.
        alignas(16) float x[kBlockSamples];
        float decay[kBlockSamples];
        advanceRamp(mDecay, decay, n);
        // unresampled, the frames are the dry pair takeInput interleaved
        if (mRatio == 1.f)
            monoOfPair(mDry[0], mDry[1], x, n);
        else
            monoOfFrames(mBuffer, x, n);
        mPlate.preDelay(x, n);
        // a tail that died: the tone filters, which only +0 reaches, cycle at the smallest floats too
        if (mPlate.hasDied() && holdsPlusZero(x, n))
        {
            mHighPass.reset();
            mLowPass.reset();
            mPlate.clearTank();
        }
        // a tank that runs every sample takes its distances and damping from beside the filters
        if (mPlate.canWorkAhead(n))
        {
            PlateNetwork::Ahead ahead;
            mPlate.toneAndAhead(mHighPass, mLowPass, x, decay, n, ahead, mBuffer);
            mPlate.run(x, decay, n, mBuffer, ahead);
            mPlate.finishBlock(n);
            mTankRested = false;
            return;
        }
        DSP_SVF_ZeroDelay::runChain(mHighPass, mLowPass, x, n);
        const bool atRest = mPlate.isAtRest();
        int32_t rested = 0;
        for (; atRest && rested < n && std::bit_cast<uint32_t>(x[rested]) == 0; ++rested)
        {
            mPlate.rest();
            mBuffer[2 * rested] = mBuffer[2 * rested + 1] = 0.f;
        }
        mPlate.run(x + rested, decay + rested, n - rested, mBuffer + 2 * rested);
        mPlate.finishBlock(n);
        mTankRested = atRest && rested == n;
        return;
    }
    mLush.update({p.size, p.damping, p.diffusion, p.preDelay, rate, mReinit});
    // a tail that died: silence clears the network and the tone filters, and the reverb gives +0
    if (mLush.hasDied() && Quenta3_TailResidue::silent(mBuffer, mBuffer + n, n))
    {
        mHighPass.reset();
        mLowPass.reset();
        mLush.clearMemory();
    }
    for (int32_t i = 0; i < n; ++i)
    {
        const LushNetwork::Smoothed m{mDecay.advance(), mLfo.advance(), mDepth.advance()};
        const float t = tone(mLush.preDelay((mBuffer[2 * i] + mBuffer[2 * i + 1]) * 0.5f));
        mLush.tank(t, m, mBuffer[2 * i], mBuffer[2 * i + 1]);
    }
    mLush.finishBlock(n);
    mTankRested = mLush.isAtRest();
}

// The 1.5 Hz LFO's table step per block of internal samples at rate
float Voice::lfoIncrement(float rate, int32_t internal) noexcept
{
    const float blockRate = rate / float(internal);
    return 2048.f * std::min(0.5f, 1.5f / blockRate);
}

void Voice::setBlockTargets(const Data& p, float rate, int32_t internal) noexcept
{
    const int32_t smooth = mReinit ? 0 : internal;
    mDecay.setTarget(std::clamp(finiteOr(p.decay, 50.f), 0.f, 100.f) / 100.f, smooth);
    mLfo.setTarget(readTableLfo(mSine, mLfoPhase, lfoIncrement(rate, internal)), smooth);
    mDepth.setTarget(std::clamp(finiteOr(p.depth, 0.f), 0.f, 100.f) * 0.01f, smooth);
}

void Voice::finishBlockRamps() noexcept
{
    for (Ramp* r : {&mDecay, &mLfo, &mDepth})
        r->finish();
}

void Voice::takeInput(const StereoBlock& io) noexcept
{
    const int32_t n = io.n;
    int32_t i =
        HB_SystemInfo::takesVexRoad() ? takeEightsVex(io.inL, io.inR, mDry[0], mDry[1], mBuffer, n) : 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 left = finiteLanesOrZero(_mm_loadu_ps(io.inL + i));
        const __m128 right = finiteLanesOrZero(_mm_loadu_ps(io.inR + i));
        _mm_storeu_ps(mDry[0] + i, left);
        _mm_storeu_ps(mDry[1] + i, right);
        _mm_store_ps(mBuffer + 2 * i, _mm_unpacklo_ps(left, right));
        _mm_store_ps(mBuffer + 2 * i + 4, _mm_unpackhi_ps(left, right));
    }
    for (; i < n; ++i)
    {
        mBuffer[2 * i] = mDry[0][i] = finiteOr(io.inL[i], 0.f);
        mBuffer[2 * i + 1] = mDry[1][i] = finiteOr(io.inR[i], 0.f);
    }
}

void Voice::mixTo(const StereoBlock& io, const Data& p) noexcept
{
    const int32_t n = io.n;
    mDryWet.setTarget(std::clamp(finiteOr(p.dryWet, 30.f), 0.f, 100.f) / 100.f, n);
    int32_t i = 0;
    if (mDryWet.step == 0.f)
    {
        // a steady mix: every advance gives value + step (a zero step moves a value once at most,
        // -0 to +0), so the gains hold for the block, four samples to a register
        const float m = mDryWet.value + mDryWet.step;
        const float wet = m < 0.5f ? 2.f * m : 1.f, dry = m < 0.5f ? 1.f : 2.f - 2.f * m;
        if (HB_SystemInfo::takesVexRoad())
            i = mixEightsVex(mBuffer, mDry[0], mDry[1], wet, dry, io.outL, io.outR, n);
        const __m128 wetGain = _mm_set1_ps(wet);
        const __m128 dryGain = _mm_set1_ps(dry);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm_load_ps(mBuffer + 2 * i), b = _mm_load_ps(mBuffer + 2 * i + 4);
            const __m128 wetL = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 wetR = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_storeu_ps(io.outL + i, _mm_add_ps(_mm_mul_ps(wetL, wetGain),
                                                  _mm_mul_ps(_mm_loadu_ps(mDry[0] + i), dryGain)));
            _mm_storeu_ps(io.outR + i, _mm_add_ps(_mm_mul_ps(wetR, wetGain),
                                                  _mm_mul_ps(_mm_loadu_ps(mDry[1] + i), dryGain)));
        }
    }
    for (; i < n; ++i)
    {
        const float m = mDryWet.advance();
        const float wetGain = m < 0.5f ? 2.f * m : 1.f;
        const float dryGain = m < 0.5f ? 1.f : 2.f - 2.f * m;
        io.outL[i] = mBuffer[2 * i] * wetGain + mDry[0][i] * dryGain;
        io.outR[i] = mBuffer[2 * i + 1] * wetGain + mDry[1][i] * dryGain;
    }
    mDryWet.finish();
}

bool Voice::toneStateIs(const unsigned char (&bytes)[2][sizeof(DSP_SVF_ZeroDelay)]) const noexcept
{
    // the filters' bytes as they stand, their vtable pointers (the same before and after) included
    return std::memcmp(bytes[0], static_cast<const void*>(&mHighPass), sizeof(DSP_SVF_ZeroDelay)) == 0 &&
           std::memcmp(bytes[1], static_cast<const void*>(&mLowPass), sizeof(DSP_SVF_ZeroDelay)) == 0;
}

bool Voice::mayRest(const Data& p, int32_t n) const noexcept
{
    const bool tankAtRest = mAlgorithm == kClassic ? mPlate.isAtRest() : mLush.isAtRest();
    return mQuiet && mMayRest && !mReinit && n == mQuietSamples && tankAtRest &&
           std::memcmp(&p, &mQuietData, sizeof(Data)) == 0;
}

// What a full block does to a voice at rest, without its samples: +0 goes into the pre-delay and
// comes out of it, the tone filters give +0 and keep their state, the tank rests, the mix of +0
// wet and +0 dry is +0. The tone coefficients and the plate's lengths stay as the same
// parameters set them.
void Voice::rest(const StereoBlock& io, float rate) noexcept
{
    const int32_t n = io.n;
    restState(rate, n);
    std::memset(io.outL, 0, sizeof(float) * size_t(n));
    std::memset(io.outR, 0, sizeof(float) * size_t(n));
}

void Voice::restState(float rate, int32_t n) noexcept
{
    // the values the rest compared equal: steps owed and taken later keep their bits whatever has
    // been written to the data block since
    const Data& p = mQuietData;
    setBlockTargets(p, rate, n);
    if (mAlgorithm == kClassic)
        mPlate.restBlock({p.size, p.diffusion, p.damping, p.preDelay, p.depth, rate, n, false});
    finishBlockRamps();
    mDryWet.setTarget(std::clamp(finiteOr(p.dryWet, 30.f), 0.f, 100.f) / 100.f, n);
    mDryWet.finish();
    mPreDelayZeros = std::min(mPreDelayZeros, INT32_MAX - n) + n;
}

bool Voice::restsThrough(const Data& p, float sr, int32_t n) const noexcept
{
    // processBlock's road to rest: the same algorithm and rate (no reinitialisation), then mayRest
    const int32_t algorithm = p.algorithm == kClassic ? kClassic : kLush;
    return algorithm == mAlgorithm && sr == mHostRate && mayRest(p, n);
}

void Voice::restBlocks(float sr, int32_t n, int32_t blocks) noexcept
{
    const Data& p = mQuietData;
    // each rest ends its ramps on the block's targets: of the blocks before the last only the
    // LFOs' phases and the pre-delay's position carry on
    const float rate = sr * mRatio;
    if (blocks > 1)
    {
        const float increment = lfoIncrement(rate, n);
        for (int32_t b = 1; b < blocks; ++b)
            readTableLfo(mSine, mLfoPhase, increment);
        if (mAlgorithm == kClassic)
            mPlate.restBlocksBefore({p.size, p.diffusion, p.damping, p.preDelay, p.depth, rate, n, false},
                                    blocks);
        const int32_t before = n * (blocks - 1);
        mPreDelayZeros = std::min(mPreDelayZeros, INT32_MAX - before) + before;
    }
    restState(rate, n);
    mRested = true;
}

void Voice::noteRest(bool silent, const Data& p, int32_t n, bool toneStill) noexcept
{
    const bool plain = mRatio == 1.f;
    // the block read only +0 from the pre-delay: its last length + 1 writes before it were +0 (the
    // Lush network's pre-delay is part of what its rest holds at +0)
    const bool delayedSilence =
        mAlgorithm == kLush || mPreDelayZeros > mPlate.lineLength(PlateNetwork::kNumTankLines);
    mQuiet = plain && silent && !mReinit && mTankRested && toneStill && delayedSilence;
    mPreDelayZeros = plain && silent ? std::min(mPreDelayZeros, INT32_MAX - n) + n : 0;
    mQuietData = p;
    mQuietSamples = n;
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    float sr = globals->sampleRate;
    if (!(sr > 0.f) || !std::isfinite(sr)) sr = mHostRate; // keep the last usable rate
    if (!(sr > 0.f)) return;
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t algorithm = p.algorithm == kClassic ? kClassic : kLush;
    const int32_t n = io.n;

    if (algorithm != mAlgorithm || sr != mHostRate) mReinit = true;
    if (mReinit) reinitialise(sr, algorithm);
    const float rate = sr * mRatio;

    const bool silent = holdsPlusZero(io.inL, n) && holdsPlusZero(io.inR, n);
    mRested = silent && mayRest(p, n);
    if (mRested)
    {
        rest(io, rate);
        return;
    }

    takeInput(io);
    const int32_t factor = static_cast<int32_t>(1.f / mRatio + 0.5f);
    const int32_t internal = n / factor;
    if (factor > 1)
    {
        mResampler.downsample_DeInterleave(mDecimated[0], mDecimated[1], mBuffer, internal, factor);
        mResampler.upsample_Interleave(mBuffer, mDecimated[0], mDecimated[1], internal, 1);
    }

    setBlockTargets(p, rate, internal);
    setTone(p.tone, rate);
    if (mReinit)
    {
        mHighPass.reset();
        mLowPass.reset();
    }

    unsigned char toneBefore[2][sizeof(DSP_SVF_ZeroDelay)];
    std::memcpy(toneBefore[0], static_cast<const void*>(&mHighPass), sizeof(DSP_SVF_ZeroDelay));
    std::memcpy(toneBefore[1], static_cast<const void*>(&mLowPass), sizeof(DSP_SVF_ZeroDelay));
    runNetwork(algorithm, p, internal);
    noteRest(silent, p, n, toneStateIs(toneBefore));
    finishBlockRamps();

    if (factor > 1)
    {
        float* left = mDecimated[0];
        float* right = mDecimated[1];
        const float* src = mBuffer;
        HB_Polyphase::deInterleave(internal, src, left, right);
        mResampler.upsample_Interleave(mBuffer, mDecimated[0], mDecimated[1], internal, factor);
    }
    mixTo(io, p);
    mReinit = false;
}

// ---------------------------------------------------------------------------------------------
// The module

namespace
{

// The host rate processBlock runs at: the last usable one where the globals' is not
float blockRate(const globalData& g, float last) noexcept
{
    const float sr = g.sampleRate;
    return sr > 0.f && std::isfinite(sr) ? sr : last;
}

} // namespace

// The record's voice once it has started, else none.
Quenta3_Reverb2Impl::VoiceType* Quenta3_Reverb2Impl::startedVoice(const circuitModule& record) noexcept
{
    auto* header = static_cast<VoiceHeader*>(record.voiceData);
    if (!header || getNumVoices() == 0) return nullptr;
    auto* voice = static_cast<VoiceType*>(
        std::atomic_ref<HB_SimpleAudioObject::Voice*>(header->voice).load(std::memory_order_acquire));
    return voice && voice->started ? voice : nullptr;
}

// The record's voice when its next block would take nothing waiting (a reset, parameter
// changes, its start), else none; its parameters the rest compares.
Quenta3_Reverb2Impl::VoiceType* Quenta3_Reverb2Impl::settledVoice(const circuitModule& record,
                                                                  const Data*& p) noexcept
{
    VoiceType* voice = startedVoice(record);
    auto* header = static_cast<VoiceHeader*>(record.voiceData);
    if (!voice || std::atomic_ref<int32_t>(header->resetRequested).load(std::memory_order_relaxed) != 0 ||
        std::atomic_ref<uint32_t>(header->pendingWords).load(std::memory_order_relaxed) != 0)
        return nullptr;
    const void* block = record.dataBlock ? record.dataBlock : getDataBlock();
    p = static_cast<const Data*>(block);
    return block ? voice : nullptr;
}

bool Quenta3_Reverb2Impl::canStepSilence(const circuitModule& record, const globalData& g,
                                         int32_t subBlock) noexcept
{
    const Data* p = nullptr;
    const VoiceType* voice = settledVoice(record, p);
    return voice && voice->restsThrough(*p, blockRate(g, voice->hostRate()), subBlock);
}

void Quenta3_Reverb2Impl::stepSilence(circuitModule& record, const globalData& g, int32_t blocks,
                                      int32_t subBlock) noexcept
{
    // steps owed since the voice was found settled: a reset or change waiting now comes after them
    if (VoiceType* voice = startedVoice(record))
        voice->restBlocks(blockRate(g, voice->hostRate()), subBlock, blocks);
}

Quenta3_Reverb2Impl::Quenta3_Reverb2Impl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

const HB_parameter* Quenta3_Reverb2Impl::parameterTable()
{
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("Algo", "Algorithm", k_int, kUnitGeneric, 0, 1, 1).withFlags(0xe0004),
        HB_parameter("Predly", "Pre Delay", k_float, kUnitCustom, 0, 100, 0).withFlags(0xd),
        HB_parameter("Diffusn", "Diffusion", k_float, kUnitGeneric, 0, 100, 100).withFlags(0xf),
        HB_parameter("Decay", "Decay", k_float, kUnitGeneric, 0, 100, 50).withFlags(0xd),
        HB_parameter("Size", "Size", k_float, kUnitGeneric, 1, 100, 80).withFlags(0xd),
        HB_parameter("DryWet", "Dry/Wet Mix", k_float, kUnitMix, 0, 100, 30).withFlags(0xf),
        HB_parameter("Damping", "Damping", k_float, kUnitGeneric, 0, 100, 50).withFlags(0xd),
        HB_parameter("depth", "Modulation Depth", k_float, kUnitGeneric, 0, 100, 30).withFlags(0xf),
        HB_parameter("Tone", "Tone", k_float, kUnitGeneric, -100, 100, 0).withFlags(0xf),
    };
    return table;
}

int32_t Quenta3_Reverb2Impl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {
        offsetof(Data, algorithm), offsetof(Data, preDelay), offsetof(Data, diffusion),
        offsetof(Data, decay),     offsetof(Data, size),     offsetof(Data, dryWet),
        offsetof(Data, damping),   offsetof(Data, depth),    offsetof(Data, tone)};
    return kOffsets[index];
}

int32_t Quenta3_Reverb2Impl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kAlgorithms[2] = {"Lush", "Classic"};
    if (index != kAlgorithm) return 0;
    *names = kAlgorithms;
    return 2;
}

HB_ValueToString::ValueString Quenta3_Reverb2Impl::getValueString(int32_t index, HB_ParamValue value)
{
    if (index != kPreDelay) return HB_ValueToString::ValueString();
    return HB_ValueToString::MillisecondsConverter().convertFloat(value.toFloat() * 0.01f * 240.f + 10.f, 0);
}
