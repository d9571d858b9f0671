// The modal resonator's voice: two banks of resonant band-passes, four modes to a group.
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"

#include "Core/System/HB_STD_Memory.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Oscillator/Q3O_PhaseGenerator.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace Quenta3_EffectFrame;
using namespace Quenta3_HB_ModalResonator;
using Voice = Quenta3_HB_ModalResonatorImpl::Quenta3_HB_ModalResonatorVoice;

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;
// One threshold serves both gates: an input whose |left| + |right| exceeds it wakes the groups,
// and a group whose own |left| + |right| peak stays below it can be switched off.
constexpr float kSilence = 1e-4f;
constexpr float kHighPassReference = 88200.f;

// The value of source at the block's last 4-sample step; 0 without a usable source.
float modalModValue(const globalData* g, int32_t source, int32_t start, int32_t count) noexcept
{
    // Source 0 counts as no source. With start 2 and count 4 the index is 6 * kValuesPerTick - 1,
    // the last value the block covers.
    if (!g || !g->modSignals || source <= 0 || source >= g->modSignalCount || count <= 0) return 0.f;
    return finiteOr(g->modSignals[source][kValuesPerTick * (start + count) - 1], 0.f);
}

// 2^y with the cubic fraction polynomial, y kept inside the float range.
float decayPower(float y) noexcept
{
    // y = -1.5 splits into n = -2 and phi = 0.5; the polynomial gives about 1.4141 and ldexp
    // scales it by 2^-2 to about 0.3535. At phi = 1 the polynomial reaches 2, so the curve has no
    // step between whole numbers.
    const float n = std::floor(y);
    const float phi = y - n;
    return std::ldexp(((0.07944024f * phi + 0.22449434f) * phi + 0.69606566f) * phi + 1.f,
                      static_cast<int>(std::clamp(n, -200.f, 200.f)));
}

// tan(pi 440 2^((100 x - 69) / 12) / 88200), rational in x = note / 100, for notes up to ~130.
double highPassCoefficient(double x) noexcept
{
    // The denominator has a root at x = 1.526, so the fit only holds for notes below it;
    // setHighPass limits the note before it adds the rate offset.
    const double num =
        (x * x + 0.8280682254 * x + 0.2399075636) * (x * x + 0.2226353671 * x + 0.671130368) * 0.04281190807;
    const double den = (x - 1.52631795) * (x - 6.812407585) * (x * x - 2.694492594 * x + 2.276450852);
    return num / den;
}

// The values whose change rebuilds the mode set (pitch alone does not).
bool sameValues(const Data& a, const Data& b) noexcept
{
    // Values left out here, such as decay, volume and detune, are read afresh in each block, so
    // changing them needs no new mode set.
    return a.blend == b.blend && a.blendType == b.blendType && a.fundamentalShift == b.fundamentalShift &&
           a.harmonise == b.harmonise && a.purify == b.purify && a.subCut == b.subCut &&
           a.absorb == b.absorb && a.keyToDecay == b.keyToDecay && a.normalize == b.normalize &&
           a.disperse == b.disperse && a.position == b.position && a.density == b.density;
}

// One step of a trapezoidal state-variable filter in four independent lanes. b is the band-pass
// and l the low-pass output, and each state becomes twice its output minus its old value. The gain
// at the centre frequency is 1 / k, with k contained in a1, so a small k gives a long, loud ring.
inline __m128 bandPassTick(__m128 x, __m128& ic1, __m128& ic2, __m128 a1, __m128 a2, __m128 a3) noexcept
{
    const __m128 two = _mm_set1_ps(2.f);
    const __m128 t = _mm_sub_ps(x, ic2);
    const __m128 b = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, t));
    const __m128 l = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, t));
    ic1 = _mm_sub_ps(_mm_mul_ps(two, b), ic1);
    ic2 = _mm_sub_ps(_mm_mul_ps(two, l), ic2);
    return b;
}

} // namespace

// The same recursion as bandPassTick for one channel, with its states in double. The high-pass is
// what remains of x after 2 b and l; the factor 2 is the damping that setHighPass puts into a1,
// and the two must agree.
float Voice::HighPass::tick(float x) noexcept
{
    const double t = x - ic2;
    const double b = a1 * ic1 + a2 * t;
    const double l = ic2 + a2 * ic1 + a3 * t;
    ic1 = 2.0 * b - ic1;
    ic2 = 2.0 * l - ic2;
    return static_cast<float>(x - 2.0 * b - l);
}

Voice::Quenta3_HB_ModalResonatorVoice(Quenta3_HB_ModalResonatorImpl* module) noexcept : mModule(module)
{
}

// Deferred from construction to the voice's first block: a voice that never runs leaves the
// ~33 KB of mode banks and mode lists as untouched zero pages.
void Voice::writeStartValues() noexcept
{
    // processBlock calls this while mRate is still 0; resetState then stores a positive rate, so
    // later blocks skip it. The memset covers the states, steps and targets, and the fills that
    // follow set the fields that must not start at zero.
    for (auto& bank : mBank)
        for (ModeGroup& g : bank)
        {
            std::memset(&g, 0, sizeof(g));
            std::fill(std::begin(g.frequency), std::end(g.frequency), 1000.f);
            std::fill(std::begin(g.decayFactor), std::end(g.decayFactor), 0.9f);
            std::fill(std::begin(g.inGain), std::end(g.inGain), 1.f);
            std::fill(std::begin(g.outGain), std::end(g.outGain), 1.f);
            std::fill(std::begin(g.k), std::end(g.k), 2.f);
        }
    mRandom[0][0] = mRandom[1][0] = 1.f;
    std::fill(std::begin(mRatio), std::end(mRatio), 1.f);
    std::fill(std::begin(mGain), std::end(mGain), -120.f);
    std::fill(std::begin(mDecay), std::end(mDecay), 1.f);
}

Voice::~Quenta3_HB_ModalResonatorVoice()
{
    freeDelayBuffer();
}

// Also works with no buffer held, so the destructor and setSampleRate call it without a check.
void Voice::freeDelayBuffer() noexcept
{
    // the lines move to the one-sample spare before their memory goes
    mDelay[0].setup(&mSpareSample[0], 1, 1);
    mDelay[1].setup(&mSpareSample[1], 1, 1);
    if (mDelayBuffer) HB_STD::trackedFree(mDelayBuffer, __FILE__, __LINE__);
    mDelayBuffer = nullptr;
}

void Voice::attach(globalData*)
{
    mResetFlag = 1;
}

void Voice::setSampleRate(float rate)
{
    freeDelayBuffer();
    // A power of two that holds at least two seconds, from 32768 up to 2^24 samples. At 48000 Hz
    // two seconds are 96000 samples, so 65536 is too short and the length becomes 131072.
    int32_t length = 32768;
    if (2.f * rate >= 32769.f)
        for (length = 65536; static_cast<float>(length) < 2.f * rate && length < (1 << 24); length *= 2)
        {
        }
    mDelayLength = length;
    mDelayBuffer = static_cast<float*>(
        HB_STD::trackedCalloc(sizeof(float) * 2 * static_cast<size_t>(length), 16, __FILE__, __LINE__));
    // Without memory both lines stay on the one-sample spares that freeDelayBuffer gave them.
    if (!mDelayBuffer) return;
    mDelay[0].setup(mDelayBuffer, 2 * length, length);
    // Both lines share one allocation: the second begins where the first one's reported size ends
    // and gets the rest.
    mDelay[1].setup(mDelayBuffer + mDelay[0].getSize(), 2 * length - mDelay[0].getSize(), length);
    mResetFlag = 1;
}

void Voice::reset() noexcept
{
    // a voice without its engine record is a broken set-up: log it, never stop the host
    if (!globals) HB_STD::debugPrint("Quenta3_HB_ModalResonatorVoice::reset: globals != nullptr - NOT");
    // Only the flag is raised here; the next processBlock that finds its buffers clears the states
    // and lets the gains jump.
    mResetFlag = 1;
}

void Voice::event(int32_t id, float, float) noexcept
{
    if (id == 1) mResetFlag = 1;
}

bool Voice::needsRebuild(const Data& p) const noexcept
{
    // The pending flag matters after a reset: processBlock clears mResetFlag at its end, so a
    // rebuild that found no table set would otherwise be forgotten when the parameters are
    // unchanged.
    return mResetFlag || mRebuildPending || !sameValues(p, mBuiltWith);
}

void Voice::rebuild(const Data& p) noexcept
{
    int32_t token = -1;
    ModalTableHandover* tables = mModule->builtTables(); // built before this voice
    const ModalTableSet* set = tables ? tables->tryAcquire(token) : nullptr;
    if (!set)
    {
        mRebuildPending = true; // keep the modes we have; the next block tries again
        return;
    }
    mRebuildPending = false;
    mBuiltWith = p;
    mChain.build(*set, p, mPitch, mMorph);
    resonator::iModalModeProvider& chain = mChain.top();
    mModeCount = std::min(modeCountOf(p.density), chain.getNumModes());
    mModeCount = std::max(0, mModeCount);
    // Only whole groups are rendered: 30 modes would give 7 groups, and the last two modes would
    // stay unused.
    mGroupCount = mModeCount / 4;
    mNormalisationGain = finiteOr(chain.getGain(), 0.f);
    int32_t count = 0;
    chain.getModes(mModeCount, count, mRatio, mGain, mDecay);
    // The hold ends only after getGain and getModes, because the chain was built on this set and a
    // writer may reuse it once it is released.
    tables->release(token);
    mLargestRatio = 1.f;
    int32_t last = 0;
    for (int32_t i = 0; i < mModeCount; ++i)
    {
        // Kept at 1 or more. The sweep in computeAtomizeDelays divides by this value minus 1 and
        // skips the division when it is exactly 1.
        if (i < kAtomizeModes) mLargestRatio = std::max(mLargestRatio, finiteOr(mRatio[i], 1.f));
        if (mGain[i] >= -100.f) last = i;
    }
    // Groups after the last mode of at least -100 dB are not rendered. If that mode is 5, (5 + 4)
    // / 4 gives 2 groups; with no audible mode one group remains, unless there are no groups at
    // all.
    mActiveGroups = std::min((last + 4) / 4, mGroupCount);
    mAmounts = chainAmountsOf(p);
    mModule->mLastNote.store(mPitch, std::memory_order_relaxed);
}

void Voice::setHighPass(const Data& p) noexcept
{
    const float amount = std::clamp(finiteOr(p.highPass / 100.f, 0.f), 0.f, 1.f);
    // The cutoff follows the played pitch: amount 0 gives note 36, and amount 1 at pitch 60 gives
    // note 96.
    const float note = std::clamp(amount * mPitch + 36.f, 0.f, 130.f);
    for (HighPass& h : mHighPass)
    {
        const double g = highPassCoefficient((note + h.noteOffset) / 100.0);
        h.g = static_cast<float>(g);
        h.a1 = static_cast<float>(1.0 / (1.0 + g * (g + 2.0)));
        h.a2 = h.g * h.a1;
        h.a3 = h.g * h.a2;
    }
}

void Voice::resetState() noexcept
{
    const float rate = globals && globals->sampleRate > 0.f ? globals->sampleRate : 48000.f;
    mRate = rate;
    for (auto& bank : mBank)
        for (ModeGroup& g : bank)
            for (int32_t l = 0; l < 4; ++l)
                g.ic1[l] = g.ic2[l] = g.s1[l] = g.s2[l] = 0.f;
    for (HighPass& h : mHighPass)
    {
        h.ic1 = h.ic2 = 0.0;
        // A frequency takes a larger share of a lower rate, so its note moves up: 12 at 44100 Hz,
        // 0 at 88200 Hz. setHighPass depends on this, so the reset has to come before it.
        h.noteOffset = 12.f * std::log2(kHighPassReference / rate);
    }
    mDelay[0].clear();
    mDelay[1].clear();
    HB_SharedFastRandom& random = gQ3OSharedPhaseGenerator.random;
    // Fresh draws at each reset give scatter a new pattern, with separate values for left and
    // right.
    for (int32_t m = 0; m < kAtomizeModes; ++m)
    {
        mRandom[0][m] = random.next();
        mRandom[1][m] = random.next();
    }
    mModule->mVoiceHasReset.store(true, std::memory_order_relaxed);
}

void Voice::setUpGroup(ModeGroup& group, int32_t firstMode, float f0, float decayScale, float invN) noexcept
{
    const float nyquist = 0.5f * mRate;
    for (int32_t l = 0; l < 4; ++l)
    {
        const int32_t m = firstMode + l;
        const float wanted = finiteOr(mRatio[m] * f0, 0.f);
        // A mode at or above half the sample rate is muted: at 44100 Hz with f0 = 440, ratio 60
        // asks for 26400 Hz and gets zero input gain and a zero target.
        const bool live = wanted > 0.f && wanted < nyquist;
        // a silent lane still needs finite coefficients: 0 x NaN would not be silent
        const float f = live ? wanted : 0.25f * mRate;
        const float decay = finiteOr(mDecay[m] * decayScale, 1.f);
        // The factor 1.442695 turns a power of e into a power of 2 for decayPower. For f = 440 and
        // decay 1 the exponent is about -0.0025, r about 0.9975 and k about 0.005. A decay of 0
        // gives minus infinity, which the floor of -88 catches.
        const float y = std::max(-6.907755f / (2.f * kPi * f * decay), -88.f) * 1.442695f;
        const float r = decayPower(finiteOr(y, -88.f * 1.442695f));
        const float k = 2.f - 2.f * r;
        const float g = std::tan(kPi * f / mRate);
        group.frequency[l] = f;
        group.decayFactor[l] = r;
        group.k[l] = k;
        group.g[l] = g;
        group.a1[l] = 1.f / (1.f + g * (g + k));
        group.a2[l] = g * group.a1[l];
        group.a3[l] = g * group.a2[l];
        // The drive falls with frequency: about 17.4 at 440 Hz and half of that at 880 Hz.
        group.inGain[l] = live ? (24000.f / kPi) / f : 0.f;
        const float lin = live ? resonator::lin4(mGain[m]) : 0.f;
        group.target[l] = lin;
        // After a reset the gain starts at its target; otherwise it ramps across the block. From
        // 0.2 to 0.6 in 64 samples the step is 0.00625.
        if (mResetFlag)
        {
            group.outGain[l] = lin;
            group.outStep[l] = 0.f;
        }
        else
            group.outStep[l] = (lin - group.outGain[l]) * invN;
        // A second set at the same frequency with k = 2, for the extra band-pass that runs ahead
        // of the resonator when suppressDry is on.
        group.a1f[l] = 1.f / (1.f + g * (g + 2.f));
        group.a2f[l] = g * group.a1f[l];
        group.a3f[l] = g * group.a2f[l];
    }
}

void Voice::computeAtomizeDelays(int32_t group, int32_t type, float atomize) noexcept
{
    const float a = std::clamp(finiteOr(atomize / 100.f, 0.f), -1.f, 1.f);
    // A square that keeps its sign: 50 becomes 0.25 and -50 becomes -0.25. The size sets the delay
    // length, the sign picks the variant.
    const float alpha = a * std::fabs(a);
    const float length = static_cast<float>(mDelayLength);
    const float top = length - 1.f;
    for (int32_t l = 0; l < 4; ++l)
    {
        const int32_t m = 4 * group + l;
        const float r = mRatio[m];
        float dL = 0.f, dR = 0.f;
        if (type == kScatter)
        {
            // Modes at or below ratio 1 stay undelayed. A positive amount uses one random delay
            // for both sides; a negative one draws the right side separately.
            if (r > 1.f) dL = std::clamp(mRandom[0][m] * length * std::fabs(alpha), 0.f, top);
            dR = alpha > 0.f
                     ? dL
                     : (r > 1.f ? std::clamp(mRandom[1][m] * length * std::fabs(alpha), 0.f, top) : 0.f);
        }
        else if (type == kSweep && r > 1.f && mLargestRatio > 1.f)
        {
            // Positive amounts delay high ratios most, negative ones low ratios. With largest
            // ratio 5, r = 2, length 65536 and alpha 0.25 the delay is 1/4 * 65536 * 0.25 = 4096
            // samples; with alpha -0.25 it is 3/4 of 16384, or 12288.
            const float q = alpha > 0.f ? r - 1.f : (mLargestRatio - 1.f) - (r - 1.f);
            dL = dR =
                std::clamp(finiteOr(q / (mLargestRatio - 1.f) * length * std::fabs(alpha), 0.f), 0.f, top);
        }
        mAtomizeDelay[0][m] = dL;
        mAtomizeDelay[1][m] = dR;
    }
}

// G groups of both banks over a block, sample by sample: 2 G independent band-pass chains in
// flight hide the latency of each chain's recursion. States stay in registers; the lane sums of
// each sample are added to the interleaved bank sums (left, right).
template <int G, bool kSuppressDry, bool kAtomize>
void Voice::renderGroups(const int32_t* groups, int32_t n) noexcept
{
    const __m128 two = _mm_set1_ps(2.f);
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    ModeGroup* g[2 * G];
    __m128 ic1[2 * G], ic2[2 * G], s1[2 * G], s2[2 * G], out[2 * G], peak[G];
    int32_t source[G];
    for (int j = 0; j < G; ++j)
    {
        for (int side = 0; side < 2; ++side)
        {
            ModeGroup* group = g[2 * j + side] = &mBank[side][groups[j]];
            // The aligned loads and stores need 16-byte alignment for the arrays of ModeGroup and
            // for mDelayed.
            ic1[2 * j + side] = _mm_load_ps(group->ic1);
            ic2[2 * j + side] = _mm_load_ps(group->ic2);
            s1[2 * j + side] = _mm_load_ps(group->s1);
            s2[2 * j + side] = _mm_load_ps(group->s2);
            out[2 * j + side] = _mm_load_ps(group->outGain);
        }
        peak[j] = _mm_set1_ps(mPeak[groups[j]]);
        source[j] = 4 * (groups[j] % 8); // groups past the eighth share the delays of modes 0 to 31
    }
    for (int32_t i = 0; i < n; ++i)
    {
        __m128 bank = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(mBankSum[i]));
        for (int j = 0; j < G; ++j)
        {
            __m128 y[2];
            for (int side = 0; side < 2; ++side)
            {
                const int c = 2 * j + side;
                const ModeGroup& m = *g[c];
                __m128 x =
                    kAtomize ? _mm_load_ps(&mDelayed[side][i][source[j]]) : _mm_set1_ps(mHigh[side][i]);
                x = _mm_mul_ps(_mm_load_ps(m.inGain), x);
                // The step is added before the gain is used, so the block's last sample plays at
                // the target.
                out[c] = _mm_add_ps(out[c], _mm_load_ps(m.outStep));
                // The factor 2 offsets the centre gain of 1/2 that k = 2 gives, so this stage
                // passes the mode's own frequency at unity.
                if constexpr (kSuppressDry)
                    x = bandPassTick(_mm_mul_ps(two, x), s1[c], s2[c], _mm_load_ps(m.a1f), _mm_load_ps(m.a2f),
                                     _mm_load_ps(m.a3f));
                y[side] = _mm_mul_ps(out[c], bandPassTick(x, ic1[c], ic2[c], _mm_load_ps(m.a1),
                                                          _mm_load_ps(m.a2), _mm_load_ps(m.a3)));
            }
            // lane sums: [l0 + l2 + l1 + l3, r0 + r2 + r1 + r3, ...]
            const __m128 s = _mm_add_ps(_mm_unpacklo_ps(y[0], y[1]), _mm_unpackhi_ps(y[0], y[1]));
            const __m128 sums = _mm_add_ps(s, _mm_movehl_ps(s, s));
            bank = _mm_add_ps(bank, sums);
            const __m128 level = _mm_and_ps(sums, signMask);
            // |left| + |right| of this group alone, taken before mOutGain; volume therefore has no
            // influence on the switch-off.
            peak[j] = _mm_max_ss(peak[j], _mm_add_ss(level, _mm_shuffle_ps(level, level, 1)));
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(mBankSum[i]), bank);
    }
    for (int j = 0; j < G; ++j)
    {
        mPeak[groups[j]] = _mm_cvtss_f32(peak[j]);
        for (int side = 0; side < 2; ++side)
        {
            const int c = 2 * j + side;
            _mm_store_ps(g[c]->ic1, ic1[c]);
            _mm_store_ps(g[c]->ic2, ic2[c]);
            _mm_store_ps(g[c]->s1, s1[c]);
            _mm_store_ps(g[c]->s2, s2[c]);
            _mm_store_ps(g[c]->outGain, out[c]);
        }
    }
}

template <bool kSuppressDry, bool kAtomize> void Voice::renderBanks(int32_t n) noexcept
{
    // Packs the indices of the groups still switched on, then renders them in pairs: five live
    // groups make two pairs and a single. A group that is off keeps its states and gain unchanged.
    int32_t live[kGroups];
    int32_t count = 0;
    for (int32_t k = 0; k < mActiveGroups; ++k)
        if (!mOff[k]) live[count++] = k;
    int32_t k = 0;
    for (; k + 1 < count; k += 2)
        renderGroups<2, kSuppressDry, kAtomize>(live + k, n);
    if (k < count) renderGroups<1, kSuppressDry, kAtomize>(live + k, n);
}

void Voice::renderGroups(int32_t n, bool atomize, bool suppressDry) noexcept
{
    // renderGroups adds to these sums on each call, so they have to start the block at zero.
    std::fill(&mBankSum[0][0], &mBankSum[0][0] + 2 * kBlockSamples, 0.f);
    if (suppressDry)
        atomize ? renderBanks<true, true>(n) : renderBanks<true, false>(n);
    else
        atomize ? renderBanks<false, true>(n) : renderBanks<false, false>(n);
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    // Leaving here keeps mResetFlag set, so a requested reset waits for the next block with data
    // and buffers.
    if (!record || !record->dataBlock || !findStereoBlock(record, globals, start, count, io)) return;
    const Data& p = *static_cast<const Data*>(record->dataBlock);
    const int32_t n = io.n;
    const float invN = 1.f / static_cast<float>(n);
    if (mRate == 0.f) writeStartValues(); // no block has run since construction

    // 1. dry gain
    const float dryTarget = std::clamp(finiteOr(p.dry / 100.f, 0.f), -1.f, 1.f);
    if (mResetFlag)
        mDryGain.jump(dryTarget);
    else
        mDryGain.setTarget(dryTarget, n);
    // 2. a new profile load resets the voice
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const int32_t loaded = mModule->mLoaded[slot].load(std::memory_order_acquire);
        // Any change of the number counts as a load. This has to precede needsRebuild, which reads
        // the flag.
        if (loaded != mLoadedSeen[slot])
        {
            mResetFlag = 1;
            mLoadedSeen[slot] = loaded;
        }
    }
    // 3. pitch
    const float sKey = modalModValue(globals, p.keySource, start, count);
    const float sTune = modalModValue(globals, p.tuneSource, start, count);
    // A key signal of 0 is note 60 and one of 0.5 is note 90, before tuning. A result that is not
    // finite falls back to 60.
    mPitch = finiteOr(sKey * 60.f + 60.f + p.tune + sTune * p.tuneDepth, 60.f);
    // 4, 5. the mode set
    const bool rebuilt = needsRebuild(p);
    if (rebuilt) rebuild(p);
    // reset first: the high-pass reads the note offset of the rate it sets
    if (mResetFlag)
    {
        resetState();
        // A profile load raises the flag only after step 1 has chosen a ramp, so the jump is made
        // here as well.
        mDryGain.jump(dryTarget);
    }
    setHighPass(p);
    // 8. block gains
    const float detune = finiteOr(p.detune / 100.f, 0.f);
    // Decay 0 gives 2^-5 = 1/32, 50 gives 1 and 100 gives 32.
    const float decayScale = std::exp2(10.f * std::clamp(finiteOr(p.decay, 50.f), 0.f, 100.f) / 100.f - 5.f);
    const float volume = std::clamp(finiteOr(p.volume, 0.f), 0.f, 100.f);
    // With a normalisation gain of 0 dB, volume 100 gives 0.5.
    const float target = std::pow(10.f, mNormalisationGain / 20.f) * volume / 200.f;
    if (mResetFlag) mOutGain = target;
    mOutStep = (target - mOutGain) * invN;
    // Detune moves the sides apart: at pitch 69 a detune of 50 plays about 452.9 Hz on the left
    // and 427.5 Hz on the right.
    const float fL = 440.f * std::exp2((mPitch + detune - 69.f) / 12.f);
    const float fR = 440.f * std::exp2((mPitch - detune - 69.f) / 12.f);
    // 9. mode groups
    const int32_t atomizeType = p.atomizeType;
    // coefficients change only with the modes, the played frequencies or the decay scale
    const bool setUp =
        rebuilt || mResetFlag || fL != mSetUpFor[0] || fR != mSetUpFor[1] || decayScale != mSetUpFor[2];
    mSetUpFor[0] = fL;
    mSetUpFor[1] = fR;
    mSetUpFor[2] = decayScale;
    // Without a new set-up the steps are still recomputed from where each gain stands; a step left
    // from a finished ramp would carry the gain past its target.
    for (int32_t k = 0; k < mGroupCount; ++k)
    {
        if (setUp)
        {
            setUpGroup(mBank[0][k], 4 * k, fL, decayScale, invN);
            setUpGroup(mBank[1][k], 4 * k, fR, decayScale, invN);
        }
        else
            for (ModeGroup* group : {&mBank[0][k], &mBank[1][k]})
                for (int32_t l = 0; l < 4; ++l)
                    group->outStep[l] = (group->target[l] - group->outGain[l]) * invN;
        if ((rebuilt || mResetFlag) && k < kAtomizeModes / 4 && atomizeType != kAtomizeOff)
            computeAtomizeDelays(k, atomizeType, p.atomize);
    }
    // 10. input level
    float level = 0.f;
    for (int32_t i = 0; i < n; ++i)
        level = std::max(level, std::fabs(io.inL[i]) + std::fabs(io.inR[i]));
    // 11. gating
    const bool atomize = atomizeType != kAtomizeOff;
    if (!atomize)
    {
        mHold = 0; // a hold left from an atomized stretch would keep silent groups running for good
        if (level > kSilence) std::fill(mOff, mOff + mActiveGroups, false);
    }
    else if (level > kSilence)
    {
        const float amount = std::fabs(std::clamp(finiteOr(p.atomize / 100.f, 0.f), -1.f, 1.f));
        // Delayed input can reach a group long after the input falls silent, so switch-off waits
        // this many blocks: 131072 samples at amount 0.5 and 64 per block give 1025. The delays
        // use the squared amount, which is never larger, so the hold covers the longest of them.
        mHold = static_cast<int32_t>(std::floor(static_cast<float>(mDelayLength) * amount * invN)) + 1;
        std::fill(mOff, mOff + mActiveGroups, false);
    }
    else if (mHold > 0)
        --mHold;
    // Step 13 judges this block alone. A group that is off is not rendered, so its peak stays 0
    // and it remains off until step 11 wakes it.
    std::fill(mPeak, mPeak + kGroups, 0.f);
    // 12. samples: the high-passed input (and its delayed copies), the banks, the mix
    for (int32_t i = 0; i < n; ++i)
    {
        mHigh[0][i] = mHighPass[0].tick(io.inL[i]);
        mHigh[1][i] = mHighPass[1].tick(io.inR[i]);
    }
    if (atomize)
        for (int32_t i = 0; i < n; ++i)
            for (int32_t side = 0; side < 2; ++side)
            {
                mDelay[side].write(mHigh[side][i]);
                for (int32_t m = 0; m < kAtomizeModes; ++m)
                    mDelayed[side][i][m] = mDelay[side].readLinear(mAtomizeDelay[side][m]);
            }
    // Copied before the output is written, so the mix still has the input if the buffers share
    // memory.
    float dryL[kBlockSamples], dryR[kBlockSamples];
    std::copy(io.inL, io.inL + n, dryL);
    std::copy(io.inR, io.inR + n, dryR);
    renderGroups(n, atomize, p.suppressDry != 0);
    for (int32_t i = 0; i < n; ++i)
    {
        mOutGain += mOutStep;
        const float dry = mDryGain.advance();
        io.outL[i] = mBankSum[i][0] * mOutGain + dryL[i] * dry;
        io.outR[i] = mBankSum[i][1] * mOutGain + dryR[i] * dry;
    }
    mDryGain.finish();
    // 13. switch-off of silent groups
    if (mActiveGroups > 0 && mHold == 0)
        for (int32_t k = 0; k < mActiveGroups; ++k)
            if (mPeak[k] < kSilence) mOff[k] = true;
    // 14.
    mResetFlag = 0;
}
