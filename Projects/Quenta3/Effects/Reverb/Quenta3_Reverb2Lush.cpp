/*
 * Runs a four-lane reverb one sample at a time: a delayed input passes an allpass diffuser, then
 * four tank stages in series whose last output returns, scaled by decay, on the next sample.
 * update turns the settings into lengths and coefficients, which preDelay and tank then use per
 * sample. Alongside the audio, the bits of written values are ORed together; finishBlock collects
 * them once a block to tell whether the network still holds only +0.
 */
#include "Effects/Reverb/Quenta3_Reverb2Lush.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace Quenta3_Reverb2
{

namespace
{

// seconds; filled once, on first use from any thread
const float* diffuserTimes() noexcept
{
    static const float times[AllpassDiffuser::kLines] = {0.002958f, 0.002229f, 0.007896f, 0.005771f};
    return times;
}

// lane masks of the stages' second share in the output sum
constexpr Lane4 kMasks[4] = {
    {{0.f, 1.f, 0.f, 0.f}}, {{1.f, 0.f, 0.f, 0.f}}, {{1.f, 0.f, 0.f, 0.f}}, {{0.f, 1.f, 0.f, 0.f}}};
constexpr float kFirstTap = 0.12f;
constexpr float kOutputGain = 0.462962985f;

Lane4 splat(float x) noexcept
{
    return {{x, x, x, x}};
}

} // namespace

// Two shuffles fold the halves, then the neighbours, so lane 0 ends up with the OR of all four. A
// zero result means every lane was +0, since -0 sets the sign bit.
uint32_t laneBits(__m128 bits) noexcept
{
    const __m128i b = _mm_castps_si128(bits);
    const __m128i pairs = _mm_or_si128(b, _mm_shuffle_epi32(b, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i all = _mm_or_si128(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(all));
}

void AllpassDiffuser::setSampleRate(float rate) noexcept
{
    const float* times = diffuserTimes();
    for (int32_t i = 0; i < kLines; ++i)
    {
        mLengths[i] = times[i] * rate;
        mLines[i].clear();
    }
}

void AllpassDiffuser::clear() noexcept
{
    for (LaneDelay& line : mLines)
        line.clear();
}

uint32_t AllpassDiffuser::takeWrittenBits() noexcept
{
    const uint32_t bits = laneBits(mWritten);
    mWritten = _mm_setzero_ps();
    return bits;
}

Lane4 AllpassDiffuser::process(Lane4 x) noexcept
{
    for (int32_t i = 0; i < kLines; ++i)
    {
        const Lane4 v = mLines[i].readLinear(mLengths[i]);
        const Lane4 w = x - v * mCoefficient;
        // The recursive value w is recorded, not the output, because w is what stays in the line.
        orBits(mWritten, w);
        mLines[i].write(w);
        x = w * mCoefficient + v;
    }
    return x;
}

void LaneLowPass::setCutoff(float hz) noexcept
{
    // The 0.49 limit keeps the tangent's argument below pi / 2, where it would blow up.
    // inverseRate has to be set first, which TankStage::reset does.
    const float g = std::tan(std::numbers::pi_v<float> * std::clamp(hz * inverseRate, 0.f, 0.49f));
    a1 = 1.f / ((g + 2.f) * g + 1.f);
    a2 = a1 * g;
    a3 = a2 * g;
}

// A rate below 1 counts as 1, so the inverse stays finite. The filter's a1 to a3 keep their old
// values until setCutoff runs again.
void TankStage::reset(int32_t rate) noexcept
{
    clear();
    const int32_t safe = std::max(rate, 1);
    filter.rate = float(safe);
    filter.inverseRate = 1.f / float(safe);
}

void TankStage::clear() noexcept
{
    for (LaneDelay& line : mAllpass)
        line.clear();
    mMain.clear();
    filter.ic1 = filter.ic2 = Lane4{};
}

uint32_t TankStage::takeWrittenBits() noexcept
{
    // The filter states are recursive memory outside the lines, so their current values join the
    // bits at the take.
    orBits(mWritten, filter.ic1);
    orBits(mWritten, filter.ic2);
    const uint32_t bits = laneBits(mWritten);
    mWritten = _mm_setzero_ps();
    return bits;
}

TankOutput TankStage::process(const Lane4& in) noexcept
{
    TankOutput o;
    Lane4 x = in;
    for (int32_t j = 0; j < 4; ++j)
    {
        const Lane4 low = mAllpass[j].readLinear(lengthsLow[j]);
        Lane4 v = low;
        // Equal lengths need only one read for all lanes; otherwise lanes 2 and 3 are replaced by
        // a read at their own length.
        if (lengthsHigh[j] != lengthsLow[j])
        {
            const Lane4 high = mAllpass[j].readLinear(lengthsHigh[j]);
            v.v[2] = high.v[2];
            v.v[3] = high.v[3];
        }
        const Lane4 w = x - v * coefficient;
        orBits(mWritten, w);
        mAllpass[j].write(w);
        x = w * coefficient + v;
        o.taps[j] = x;
    }
    orBits(mWritten, o.taps[3]);
    mMain.write(o.taps[3]);
    Lane4 y;
    for (int32_t lane = 0; lane < 4; ++lane)
    {
        // The upper limit, 2^30, keeps both the cast and n + 1 within int32_t. A delay of 100.25
        // gives n = 100 and f = 0.25, so three quarters of read(100) plus one quarter of
        // read(101).
        const float d = std::clamp(mainDelay.v[lane], 0.f, 1073741824.f);
        const int32_t n = static_cast<int32_t>(d);
        const float f = d - float(n);
        const float a = mMain.read(n).v[lane];
        y.v[lane] = a + (mMain.read(n + 1).v[lane] - a) * f;
    }
    o.out = filter.process(y);
    return o;
}

// A non-finite size counts as 80. Up to 90 both lengths follow one curve; above it only a grows.
// At 48 kHz, size 95 gives a = 672 + 780 * 0.5 = 1062 and b about 4453.
void sizeLengths(float size, float rate, float& a, float& b) noexcept
{
    const float s = std::clamp(std::isfinite(size) ? size : 80.f, 1.f, 100.f);
    if (s <= 90.f)
    {
        const float w = s / 100.f;
        const float g = w / ((w - 1.f) * -0.414427161f + w) * 100.f / 90.f;
        a = 0.014f * rate * g + 1.f;
        b = 0.0927708298f * rate * g + 1.f;
        return;
    }
    a = 0.014f * rate + (0.03025f * rate - 0.014f * rate) * (s - 90.f) / 10.f;
    b = 0.0927708298f * rate;
}

void LushNetwork::reinit(float rate) noexcept
{
    mRate = rate;
    mPreDelay.clear();
    mDiffuser.setSampleRate(rate);
    for (TankStage& stage : mStages)
        stage.reset(static_cast<int32_t>(rate));
    mZeroed = laneBits(mFeedback.m()) == 0; // the feedback carries over
}

void LushNetwork::resetAtHostRate(float rate) noexcept
{
    mPreDelay.clear();
    for (TankStage& stage : mStages)
        stage.reset(static_cast<int32_t>(rate));
}

void LushNetwork::update(const Settings& s) noexcept
{
    mRate = s.rate;
    float a, b;
    sizeLengths(s.size, s.rate, a, b);
    mBase[0] = a;
    for (int32_t i = 1; i < 4; ++i)
        mBase[i] = mBase[i - 1] * 1.61f;
    const float diffusion = std::clamp(std::isfinite(s.diffusion) ? s.diffusion : 100.f, 0.f, 100.f);
    // The exponent adapts the coefficient to the rate: full diffusion gives 0.707 at 48 kHz and
    // about 0.841 at 96 kHz.
    const float c = std::pow(0.3f + diffusion * 0.407f / 100.f, 48000.f / s.rate);
    // c depends on both diffusion and rate, so comparing it with the stored coefficient catches a
    // change of either.
    if (s.reinit || s.size != mStoredSize || s.damping != mStoredDamping || c != mStages[0].coefficient)
    {
        const float damping = std::clamp(std::isfinite(s.damping) ? s.damping : 50.f, 0.f, 100.f);
        // Damping 0, 50 and 100 give 10000, 7500 and 5000 Hz.
        const float cutoff = 10000.f - 50.f * damping;
        static constexpr float kFirstStage[4] = {0.00075f, 0.0013f, 0.0021f, 0.0033f};
        for (int32_t k = 0; k < 4; ++k)
        {
            TankStage& stage = mStages[k];
            stage.filter.setCutoff(cutoff);
            stage.coefficient = c;
            if (k == 0)
            {
                for (int32_t j = 0; j < 4; ++j)
                    stage.lengthsLow[j] = stage.lengthsHigh[j] = s.rate * kFirstStage[j];
                stage.mainDelay = splat(8.f);
                continue;
            }
            // p and q become the k-th powers of two slightly different ratios, so the odd lanes'
            // main delays drift further from the even ones with each stage.
            float p = 1.f, q = 1.f;
            for (int32_t i = 0; i < k; ++i)
            {
                p *= 1.61f;
                q *= 1.61119f;
            }
            stage.mainDelay = Lane4{{p * b, q * b, p * b, q * b}};
        }
        mStoredSize = s.size;
        mStoredDamping = s.damping;
    }
    const float pre = std::clamp(std::isfinite(s.preDelay) ? s.preDelay : 0.f, 0.f, 100.f);
    // The parameter's 0 to 100 maps to 10 to 250 ms, so 480 to 12000 samples at 48 kHz.
    mPreDistance = ((pre * 240.f / 100.f + 10.f) / 1000.f) * s.rate;
}

float LushNetwork::preDelay(float in) noexcept
{
    mPreDelayBits |= std::bit_cast<uint32_t>(in);
    mPreDelay.write(in);
    return mPreDelay.readLinear(mPreDistance);
}

void LushNetwork::tank(float t, const Smoothed& m, float& left, float& right) noexcept
{
    // The swing is rate / 6000 samples for depth * lfo = 1, so 8 samples at 48 kHz. Neighbouring
    // allpasses move in opposite directions, and stage 0 keeps the fixed lengths from update.
    const float e = m.depth * m.lfo * mRate * 0.000166666665f;
    for (int32_t s = 1; s < 4; ++s)
    {
        const float lengths[4] = {mBase[0] + e, mBase[1] - e, mBase[2] + e, mBase[3] - e};
        for (int32_t j = 0; j < 4; ++j)
            mStages[s].lengthsLow[j] = mStages[s].lengthsHigh[j] = lengths[j];
    }
    const Lane4 diffused = mDiffuser.process(Lane4{{t, t, 0.f, 0.f}});
    Lane4 x = diffused + mFeedback * m.decay;
    Lane4 sum;
    Lane4 firstTap;
    for (int32_t s = 0; s < 4; ++s)
    {
        const TankOutput o = mStages[s].process(x);
        const Lane4 tapSum = o.tapSum();
        // The mask adds a second share to one side per stage: right, left, left, right. Each side
        // thus gets a total weight of 6 over the four stages.
        sum = sum + tapSum + kMasks[s] * tapSum;
        if (s == 0) firstTap = o.taps[0];
        x = o.out;
    }
    // Stored without the decay, which is applied when the next sample reads it.
    mFeedback = x;
    const Lane4 y = (sum + firstTap * kFirstTap) * kOutputGain;
    left = 0.25f * y.v[0];
    right = 0.25f * y.v[1];
}

} // namespace Quenta3_Reverb2

namespace Quenta3_Reverb2
{

void LushNetwork::finishBlock(int32_t n) noexcept
{
    uint32_t bits = mPreDelayBits | mDiffuser.takeWrittenBits() | laneBits(mFeedback.m());
    for (TankStage& stage : mStages)
        bits |= stage.takeWrittenBits();
    // Once false, this stays false through later silent blocks; only clearMemory, or a reinit with
    // zero feedback, makes it true again.
    mZeroed = mZeroed && bits == 0;
    mResidue.noteBits(bits);
    mResidue.finishBlock(n);
    mPreDelayBits = 0;
}

// Only audio memory is zeroed; lengths, coefficients and the stored settings stay, so processing
// can resume without an update.
void LushNetwork::clearMemory() noexcept
{
    mPreDelay.clear();
    mDiffuser.clear();
    for (TankStage& stage : mStages)
        stage.clear();
    mFeedback = Lane4{};
    mResidue.cleared();
    mZeroed = true;
}

} // namespace Quenta3_Reverb2
