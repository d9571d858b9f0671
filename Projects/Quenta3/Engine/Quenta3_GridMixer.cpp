#include "Engine/Quenta3_GridMixer.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ParameterProcessor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

namespace
{

constexpr int32_t kMixerBlockSamples = 64;
constexpr int32_t kTickSamples = 16; // every span is a whole number of these
constexpr float kGateOpenLevel = 0.0001f;
constexpr uint32_t kAllLanes = (1u << Quenta3_GridMixer::kNumVoiceLanes) - 1; // every stereo lane of a voice

const HB_parameter* mixerParameters()
{
    static const HB_parameter table[Quenta3_GridMixer::kNumParams] = {
        HB_parameter("L1Out", "Lane 1 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("L2Out", "Lane 2 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("L3Out", "Lane 3 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("L4Out", "Lane 4 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("Send1", "Send 1", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
        HB_parameter("Send2", "Send 2", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
        HB_parameter("Send3", "Send 3", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
    };
    return table;
}

constexpr HB_Name32 kLaneOutputNames[4] = {"Main", "Bus 1", "Bus 2", "Bus 3"};

// 0 Main, 1..3 Bus 1..3; any other value (3 and beyond, or negative) is Bus 3.
int32_t busOf(int32_t laneOut) noexcept
{
    return laneOut >= 0 && laneOut <= 2 ? laneOut : 3;
}

bool isGateOpen(const globalData& u, int32_t gate) noexcept
{
    if (static_cast<uint32_t>(gate) > 127u) return true; // unresolved: always open
    return u.modValues[gate] > kGateOpenLevel;
}

// The trigger row's values a call of ticks [start, start + count) reads, four a tick, as lane masks:
// a row is then read whole, with no loop over the ticks per voice.
class TriggerWindow
{
  public:
    TriggerWindow(int32_t start, int32_t count) noexcept
    {
        for (int32_t tick = 0; tick < 4; ++tick)
            mTick[tick] = _mm_castsi128_ps(_mm_set1_epi32(tick >= start && tick < start + count ? -1 : 0));
    }
    // A value of 1 or more (NaN is not) inside the window; the row holds 16 values.
    [[gnu::always_inline]] bool hits(const float* row) const noexcept
    {
        const __m128 one = _mm_set1_ps(1.f);
        const auto tick = [&](int32_t k)
        { return _mm_and_ps(_mm_cmpge_ps(_mm_loadu_ps(row + 4 * k), one), mTick[k]); };
        return _mm_movemask_ps(_mm_or_ps(_mm_or_ps(tick(0), tick(1)), _mm_or_ps(tick(2), tick(3)))) != 0;
    }

  private:
    __m128 mTick[4];
};

[[gnu::always_inline]] inline bool hasTrigger(const globalData& u, int32_t trigger,
                                              const TriggerWindow& window) noexcept
{
    if (trigger < 0 || !u.modSignals || trigger >= u.modSignalCount) return false;
    return window.hits(u.modSignals[trigger]);
}

// Notes a change of the module's sends, which every voice's captured set takes.
void noteSendChanges(Quenta3_GridMixer::State& st, const Quenta3_GridMixer::Params& module) noexcept
{
    for (int32_t k = 0; k < Quenta3_GridMixer::kNumSends; ++k)
        if (!(module.send[k] == st.lastSends[k])) // a NaN always differs
        {
            st.lastSends[k] = module.send[k];
            st.sendsChanged = 1;
        }
}

// Bits 0 .. count-1.
uint32_t lowSlots(int32_t count) noexcept
{
    return count >= 32 ? ~0u : (1u << count) - 1u;
}

// The trigger row is there to read, and holds no value of 1 or more in any tick: while the voice's
// own outputs stand, no call's window finds one.
bool triggerRowRests(const globalData& u, int32_t trigger, const TriggerWindow& whole) noexcept
{
    return trigger >= 0 && u.modSignals && trigger < u.modSignalCount && !whole.hits(u.modSignals[trigger]);
}

// The slots (bit i) whose call would only add a silent voice's +0: found silent at rest before,
// still clear, gate closed, no trigger in the call's ticks (with no chain and no change of sends,
// which the caller rules out). One tight pass over the clear voices ahead of the mixing loop, but
// for those passed over in the circuit's sub-block before with a trigger row at rest throughout
// and kept since without a render (kept): their gate values and rows are the ones read then.
// st.restWhole and st.restSubBlock then name the slots passed over that stay so while kept.
uint32_t restingSlots(Quenta3_GridMixer::State& st, globalData* const* outputs, uint32_t clear, uint32_t kept,
                      uint64_t subBlock, const TriggerWindow& window) noexcept
{
    const int32_t gate = st.gateSource;
    const int32_t trigger = st.triggerSource;
    const uint32_t standing =
        subBlock != 0 && st.restSubBlock + 1 == subBlock ? st.restWhole & kept & clear : 0u;
    const TriggerWindow whole(0, 4);
    uint32_t resting = standing;
    uint32_t restWhole = standing;
    for (uint32_t bits = clear & ~standing; bits != 0; bits &= bits - 1)
    {
        const int32_t i = std::countr_zero(bits);
        const globalData* u = outputs[i];
        if (!st.slots[i].silentAtRest || !u || !u->busScratch || isGateOpen(*u, gate)) continue;
        if (hasTrigger(*u, trigger, window)) continue;
        resting |= 1u << i;
        if (triggerRowRests(*u, trigger, whole)) restWhole |= 1u << i;
    }
    st.restWhole = restWhole;
    st.restSubBlock = subBlock;
    return resting;
}

// One side of a send: the bus's own sum plus Main at the send level. A bus no lane goes to adds
// the literal +0 a cleared sum would hold, so the lane keeps its bits without the clear.
void addSendSide(float* __restrict out, const float* __restrict bus, const float* __restrict main, float send,
                 int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        if (bus)
            for (int32_t j = t; j < t + kTickSamples; ++j)
                out[j] += bus[j] + main[j] * send;
        else
            for (int32_t j = t; j < t + kTickSamples; ++j)
                out[j] += 0.f + main[j] * send;
}

// Both sides of a ramped send: one step per sample.
void addRampedSend(Quenta3_GainRamp& ramp, const float* const bus[2], const float* const main[2], int32_t n,
                   float* outL, float* outR) noexcept
{
    for (int32_t j = 0; j < n; ++j)
    {
        const float send = ramp.advance();
        outL[j] += (bus[0] ? bus[0][j] : 0.f) + main[0][j] * send;
        outR[j] += (bus[1] ? bus[1][j] : 0.f) + main[1][j] * send;
    }
}

// The voice's stereo lanes that hold +0 throughout, as bits (lane c: bit c), of those the voice
// circuit does not know already (known: the channels it knows to hold +0 only). A lane of +0 adds
// nothing to a sum but a "+ 0", which turns a -0 into +0; +0 is the only float whose bits are all 0.
[[gnu::always_inline]] inline uint32_t positiveZeroLanes(const float* in, int32_t n, uint64_t known) noexcept
{
    static_assert(Quenta3_GridMixer::kNumVoiceLanes == 4);
    // lane c's bit where both its channels, 2c and 2c + 1, are known: the pairs' bits gathered down
    uint32_t zero = static_cast<uint32_t>(known & (known >> 1)) & 0x55u;
    zero = (zero | (zero >> 1)) & 0x33u;
    zero = (zero | (zero >> 2)) & 0x0Fu;
    for (uint32_t unknown = ~zero & 0x0Fu; unknown != 0; unknown &= unknown - 1)
    {
        const int32_t c = std::countr_zero(unknown);
        // a whole block's left and right lie side by side: one read each, so a sounding voice's
        // lanes are read once
        const float* l = in + 2 * c * kMixerBlockSamples;
        // a sounding lane shows in its first four samples: it is not read on
        if (n >= 4 && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l)),
                                                        _mm_setzero_si128())) != 0xFFFF)
            continue;
        const bool clear = n == kMixerBlockSamples
                               ? holdsPlusZero(l, 2 * n)
                               : holdsPlusZero(l, n) && holdsPlusZero(l + kMixerBlockSamples, n);
        if (clear) zero |= 1u << c;
    }
    return zero;
}

// The voices' records, rows and channels were last written on the lanes' cores. Each voice's
// reads wait for the line before (record, then its channels), so voice by voice the misses would
// follow one another on the audio thread: their lines are asked for at once, the records' first
// (askForRecords), then the rows and channels they point to (askForChannels). Hints only: what is
// read, and in what order, stays as it is. Inline: GCC takes a function of prefetches alone for one
// without effects and drops its calls.
[[gnu::always_inline]] inline void askFor(const void* p) noexcept
{
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
}

[[gnu::always_inline]] inline void askForRecords(globalData* const* outputs, uint32_t slots,
                                                 int32_t gate) noexcept
{
    for (uint32_t bits = slots; bits != 0; bits &= bits - 1)
        if (const globalData* u = outputs[std::countr_zero(bits)])
        {
            askFor(&u->busScratch);
            askFor(&u->modSignals);
            askFor(&u->modSignalCount);
            if (static_cast<uint32_t>(gate) <= 127u) askFor(&u->modValues[gate]);
        }
}

// known: each slot's channels known to hold +0 (none: nullptr); first, n: the call's samples.
[[gnu::always_inline]] inline void askForChannels(globalData* const* outputs, uint32_t slots,
                                                  const uint64_t* known, int32_t trigger, int32_t first,
                                                  int32_t n) noexcept
{
    for (uint32_t bits = slots; bits != 0; bits &= bits - 1)
    {
        const int32_t i = std::countr_zero(bits);
        const globalData* u = outputs[i];
        if (!u || !u->busScratch) continue;
        if (trigger >= 0 && u->modSignals && trigger < u->modSignalCount) askFor(u->modSignals[trigger]);
        const uint64_t zero = known ? known[i] : 0;
        for (int32_t c = 0; c < 2 * Quenta3_GridMixer::kNumVoiceLanes; ++c)
            if (((zero >> c) & 1u) == 0)
                for (int32_t j = 0; j < n; j += 16) // a line holds 16 samples
                    askFor(u->busScratch + c * kMixerBlockSamples + first + j);
    }
}

// the tests' check of the lanes the voice circuit knows to hold +0 (off: no lane is read for it)
std::atomic<bool> gCheckKnownPlusZero{false};
std::atomic<uint64_t> gKnownPlusZeroLanes{0};
std::atomic<uint64_t> gKnownPlusZeroMisses{0};

void checkKnownLanes(const float* in, int32_t n, uint64_t known) noexcept
{
    const uint32_t read = positiveZeroLanes(in, n, 0);
    for (int32_t c = 0; c < Quenta3_GridMixer::kNumVoiceLanes; ++c)
        if (((known >> (2 * c)) & 3u) == 3u)
        {
            gKnownPlusZeroLanes.fetch_add(1, std::memory_order_relaxed);
            if (((read >> c) & 1u) == 0) gKnownPlusZeroMisses.fetch_add(1, std::memory_order_relaxed);
        }
}

// x[j] + 0 for a span of whole ticks: -0 becomes +0, everything else stays.
void addPositiveZeroPlain(float* x, int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        for (int32_t j = t; j < t + kTickSamples; ++j)
            x[j] += 0.f;
}

// The same eight samples a step, on the VEX road: each sample's one "+ 0".
[[gnu::target("avx")]] void addPositiveZeroAvx(float* x, int32_t n) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    for (int32_t j = 0; j < n; j += 8)
        _mm256_storeu_ps(x + j, _mm256_add_ps(_mm256_loadu_ps(x + j), zero));
}

void addPositiveZero(float* x, int32_t n) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
        addPositiveZeroAvx(x, n);
    else
        addPositiveZeroPlain(x, n);
}

// out[j] = (a[j] + 0) + b[j], or a[j] + b[j] without the "+ 0"; out may be a.
void addPair(float* out, const float* a, bool plusZero, const float* __restrict b, int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        if (plusZero)
            for (int32_t j = t; j < t + kTickSamples; ++j)
                out[j] = (a[j] + 0.f) + b[j];
        else
            for (int32_t j = t; j < t + kTickSamples; ++j)
                out[j] = a[j] + b[j];
}

// out[j] += x[j] (+ 0 first when kPlusZero); true when every x[j] is finite. x[j] * 0 is zero
// for a finite x[j] and NaN otherwise, and a NaN stays in the running sum of those products.
template <bool kPlusZero>
bool addAndCheckFinite(float* __restrict out, const float* __restrict x, int32_t n) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    __m128 products = zero;
    for (int32_t j = 0; j + 4 <= n; j += 4)
    {
        __m128 v = _mm_loadu_ps(x + j);
        products = _mm_add_ps(products, _mm_mul_ps(v, zero));
        if constexpr (kPlusZero) v = _mm_add_ps(v, zero);
        _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), v));
    }
    return _mm_movemask_ps(_mm_cmpeq_ps(products, zero)) == 0xF;
}

// The same eight samples a step, on the VEX road (where the processor has AVX): each sample takes
// the same operations, and the products' sum holds a NaN exactly when one of theirs would.
template <bool kPlusZero>
[[gnu::target("avx")]] bool addAndCheckFiniteAvx(float* __restrict out, const float* __restrict x,
                                                 int32_t n) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    __m256 products = zero;
    int32_t j = 0;
    // unrolled: a whole sub-block is eight turns, mostly without the loop's count
#pragma GCC unroll 8
    for (; j + 8 <= n; j += 8)
    {
        __m256 v = _mm256_loadu_ps(x + j);
        products = _mm256_add_ps(products, _mm256_mul_ps(v, zero));
        if constexpr (kPlusZero) v = _mm256_add_ps(v, zero);
        _mm256_storeu_ps(out + j, _mm256_add_ps(_mm256_loadu_ps(out + j), v));
    }
    __m128 four = _mm_add_ps(_mm256_castps256_ps128(products), _mm256_extractf128_ps(products, 1));
    for (; j + 4 <= n; j += 4)
    {
        __m128 v = _mm_loadu_ps(x + j);
        four = _mm_add_ps(four, _mm_mul_ps(v, _mm_setzero_ps()));
        if constexpr (kPlusZero) v = _mm_add_ps(v, _mm_setzero_ps());
        _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), v));
    }
    return _mm_movemask_ps(_mm_cmpeq_ps(four, _mm_setzero_ps())) == 0xF;
}

[[gnu::always_inline]] inline bool addAndCheckFinite(float* out, const float* x, bool plusZero,
                                                     int32_t n) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
        return plusZero ? addAndCheckFiniteAvx<true>(out, x, n) : addAndCheckFiniteAvx<false>(out, x, n);
    return plusZero ? addAndCheckFinite<true>(out, x, n) : addAndCheckFinite<false>(out, x, n);
}

// Whether every x[j] is finite, as addAndCheckFiniteAvx's products tell it.
[[gnu::target("avx")]] bool isFiniteAvx(const float* x, int32_t n) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    __m256 products = zero;
    for (int32_t j = 0; j < n; j += 8)
        products = _mm256_add_ps(products, _mm256_mul_ps(_mm256_loadu_ps(x + j), zero));
    return _mm256_movemask_ps(_mm256_cmp_ps(products, zero, _CMP_EQ_OQ)) == 0xFF;
}

// Both sides of a whole sub-block, isFiniteAvx on each. Apart, so that the common road through
// addStereoWholeAvx calls nothing but this (as its last step) and keeps no register across a call.
[[gnu::target("avx"), gnu::noinline]] bool bothFiniteAvx(const float* l, const float* r) noexcept
{
    return isFiniteAvx(l, kMixerBlockSamples) && isFiniteAvx(r, kMixerBlockSamples);
}

// addAndCheckFiniteAvx on both sides of a whole sub-block in one unrolled run, with the same
// answer from one addition a register: the samples' own sums. A sum that meets an infinity or a
// NaN stays one, so sums that end finite show every sample finite; the others (a sample that is
// not finite, or finite samples whose sum overflowed) are looked at again as the products.
template <bool kPlusZero>
[[gnu::target("avx")]] bool addStereoWholeAvx(float* __restrict outL, float* __restrict outR,
                                              const float* __restrict l, const float* __restrict r) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    __m256 sumL = zero;
    __m256 sumR = zero;
#pragma GCC unroll 8
    for (int32_t j = 0; j < kMixerBlockSamples; j += 8)
    {
        __m256 a = _mm256_loadu_ps(l + j);
        __m256 b = _mm256_loadu_ps(r + j);
        sumL = _mm256_add_ps(sumL, a);
        sumR = _mm256_add_ps(sumR, b);
        if constexpr (kPlusZero)
        {
            a = _mm256_add_ps(a, zero);
            b = _mm256_add_ps(b, zero);
        }
        _mm256_storeu_ps(outL + j, _mm256_add_ps(_mm256_loadu_ps(outL + j), a));
        _mm256_storeu_ps(outR + j, _mm256_add_ps(_mm256_loadu_ps(outR + j), b));
    }
    const __m256 sum = _mm256_add_ps(sumL, sumR);
    // a finite sum less itself is 0, an infinity or a NaN less itself a NaN
    if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_sub_ps(sum, sum), zero, _CMP_EQ_OQ)) == 0xFF) return true;
    return bothFiniteAvx(l, r);
}

// Both sides of part of a sub-block at once, the road taken once: addAndCheckFinite on each.
template <bool kPlusZero>
[[gnu::target("avx")]] bool addStereoAndCheckFiniteAvx(float* __restrict outL, float* __restrict outR,
                                                       const float* __restrict l, const float* __restrict r,
                                                       int32_t n) noexcept
{
    const bool left = addAndCheckFiniteAvx<kPlusZero>(outL, l, n);
    return addAndCheckFiniteAvx<kPlusZero>(outR, r, n) && left;
}

bool addStereoAndCheckFinite(float* outL, float* outR, const float* l, const float* r, bool plusZero,
                             int32_t n) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
    {
        if (n == kMixerBlockSamples)
            return plusZero ? addStereoWholeAvx<true>(outL, outR, l, r)
                            : addStereoWholeAvx<false>(outL, outR, l, r);
        return plusZero ? addStereoAndCheckFiniteAvx<true>(outL, outR, l, r, n)
                        : addStereoAndCheckFiniteAvx<false>(outL, outR, l, r, n);
    }
    const bool left = addAndCheckFinite(outL, l, plusZero, n);
    return addAndCheckFinite(outR, r, plusZero, n) && left;
}

// The mixer's eight bus lanes over one call. A lane is clean while it holds only the +0 of its
// clear. A "+ 0" for a lane (a silent voice, a send of level 0 with nothing else to add) changes a
// clean lane not at all and is otherwise held back until the lane is next written or the call
// ends: the lane sees the same additions in the same order.
class BusLanes
{
  public:
    BusLanes(float* const* lanes, bool cleared, int32_t n) noexcept : mClean(cleared ? kAll : 0u), mN(n)
    {
        for (int32_t k = 0; k < Quenta3_GridMixer::kNumLanes; ++k)
            mLane[k] = lanes[k];
    }
    // A "+ 0" on each lane of the mask (bit k: lane k).
    void addZeros(uint32_t lanes) noexcept { mPlusZero |= lanes & ~mClean; }
    // A silent voice's "+ 0" on every lane: nothing while all of them are still clear, nor again
    // before a lane is written (every lane that is not clear holds its +0 already).
    void addZeroEverywhere() noexcept
    {
        if (mClean == kAll || mZeroEverywhere) return;
        addZeros(kAll);
        mZeroEverywhere = true;
    }
    // Lane k to add to now.
    float* write(int32_t k) noexcept
    {
        const uint32_t lane = 1u << k;
        if (mPlusZero & lane) addPositiveZero(mLane[k], mN);
        mPlusZero &= ~lane;
        mClean &= ~lane;
        mZeroEverywhere = false;
        return mLane[k];
    }
    void finish() noexcept
    {
        for (uint32_t pending = mPlusZero; pending != 0; pending &= pending - 1)
            addPositiveZero(mLane[std::countr_zero(pending)], mN);
        mPlusZero = 0;
    }

  private:
    static constexpr uint32_t kAll = (1u << Quenta3_GridMixer::kNumLanes) - 1u;
    float* mLane[Quenta3_GridMixer::kNumLanes];
    uint32_t mClean;        // the lanes that hold only their clear's +0
    uint32_t mPlusZero = 0; // the lanes whose "+ 0" waits for their next write or the end
    bool mZeroEverywhere{false}; // addZeroEverywhere ran since the last write
    int32_t mN;
};

// One bus of a voice as its lanes fold in, in lane order: the first lane taken as it is, each
// further one added. A lane of +0 is not read: before any other lane it leaves the sum at +0,
// after one it adds +0, kept as a flag until the sum is read or added to.
class BusSum
{
  public:
    explicit BusSum(float (*store)[kMixerBlockSamples]) noexcept : mStore(store) {}

    void fold(const float* l, const float* r, bool zero, int32_t n) noexcept
    {
        if (zero)
        {
            if (mData[0]) mPlusZero = true;
            mTouched = true;
            return;
        }
        if (!mData[0])
        {
            mData[0] = l;
            mData[1] = r;
            mPlusZero = mTouched; // +0 + x is x + 0
            mTouched = true;
            return;
        }
        addPair(mStore[0], mData[0], mPlusZero, l, n);
        addPair(mStore[1], mData[1], mPlusZero, r, n);
        mData[0] = mStore[0];
        mData[1] = mStore[1];
        mPlusZero = false;
    }
    // Every sample +0 (also when no lane goes to the bus).
    bool isZero() const noexcept { return mData[0] == nullptr; }
    bool plusZero() const noexcept { return mPlusZero; }
    const float* raw(int32_t c) const noexcept { return mData[c]; }
    // Channel c as an array; null while every sample is +0.
    const float* read(int32_t c, int32_t n) noexcept
    {
        if (mPlusZero && mData[0])
        {
            for (int32_t ch = 0; ch < 2; ++ch)
            {
                for (int32_t j = 0; j < n; ++j)
                    mStore[ch][j] = mData[ch][j] + 0.f;
                mData[ch] = mStore[ch];
            }
            mPlusZero = false;
        }
        return mData[c];
    }

  private:
    float (*mStore)[kMixerBlockSamples];
    const float* mData[2] = {nullptr, nullptr};
    bool mPlusZero = false;
    bool mTouched = false;
};

// One field of the slot's three send ramps, a ramp to a lane (lane 3: +0).
[[gnu::always_inline]] inline __m128i sendField(const Quenta3_GridMixer::Slot& slot,
                                                float Quenta3_GainRamp::*field) noexcept
{
    static_assert(Quenta3_GridMixer::kNumSends == 3);
    return _mm_castps_si128(
        _mm_setr_ps(slot.sends[0].*field, slot.sends[1].*field, slot.sends[2].*field, 0.f));
}

// Whether the slot's send ramps stand still at the targets its working set gives (finite, bit for
// bit): retargeting them and a silent call's steps leave them as they are; and whether those
// targets are all 0 too (then each send stands at 0).
struct SendsRest
{
    bool atRest;
    bool atZero; // with atRest only
};

// The three ramps side by side.
SendsRest sendsAtRest(const Quenta3_GridMixer::Slot& slot) noexcept
{
    const __m128 levels = _mm_setr_ps(slot.working.send[0], slot.working.send[1], slot.working.send[2], 0.f);
    const __m128i target = _mm_castps_si128(_mm_mul_ps(levels, _mm_set1_ps(0.01f)));
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i finite =
        _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(target, exponent), exponent), _mm_set1_epi32(-1));
    const __m128i same = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi32(sendField(slot, &Quenta3_GainRamp::step), _mm_setzero_si128()),
                      _mm_cmpeq_epi32(sendField(slot, &Quenta3_GainRamp::current), target)),
        _mm_and_si128(_mm_cmpeq_epi32(sendField(slot, &Quenta3_GainRamp::target), target), finite));
    const bool atRest = _mm_movemask_epi8(same) == 0xFFFF;
    return {atRest,
            atRest && _mm_movemask_ps(_mm_cmpeq_ps(_mm_castsi128_ps(target), _mm_setzero_ps())) == 0xF};
}

// Steps a silent voice's sends as mixing it would; false, with nothing stepped, when a level is not
// a finite number (0 times it is not +0, so the voice must be mixed).
bool stepSilentSends(Quenta3_GridMixer::Slot& slot, int32_t n) noexcept
{
    Quenta3_GainRamp stepped[Quenta3_GridMixer::kNumSends];
    for (int32_t k = 0; k < Quenta3_GridMixer::kNumSends; ++k)
    {
        stepped[k] = slot.sends[k];
        if (stepped[k].step == 0.f && !std::isfinite(stepped[k].current)) return false;
        for (int32_t j = 0; j < n && stepped[k].step != 0.f; ++j)
            if (!std::isfinite(stepped[k].advance())) return false;
    }
    std::memcpy(slot.sends, stepped, sizeof(stepped));
    return true;
}

// the tests' switch of the one-lane road (off: every voice takes the general one)
std::atomic<bool> gOneLaneRoad{true};

// The slot's lanes (bit c: lane c) that go to Main.
uint32_t lanesToMain(const Quenta3_GridMixer::Slot& slot) noexcept
{
    static_assert(Quenta3_GridMixer::kNumVoiceLanes == 4);
    const __m128i outs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot.working.laneOut));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(outs, _mm_setzero_si128()))));
}

// No send of the slot ramps or stands away from 0 (a NaN does): each ramp's current and step are 0.
bool sendsStandAtZero(const Quenta3_GridMixer::Slot& slot) noexcept
{
    const __m128 zero = _mm_setzero_ps(); // a NaN equals nothing
    const __m128 current = _mm_castsi128_ps(sendField(slot, &Quenta3_GainRamp::current));
    const __m128 step = _mm_castsi128_ps(sendField(slot, &Quenta3_GainRamp::step));
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(current, zero), _mm_cmpeq_ps(step, zero))) == 0xF;
}

// The voice's one sounding lane (the others hold +0) when it goes to Main and no send ramps or
// stands away from 0; -1 otherwise. atZero: the sends are known to stand at 0 already.
int32_t loneMainLane(const Quenta3_GridMixer::Slot& slot, uint32_t zeroLanes, bool atZero) noexcept
{
    const uint32_t sounding = ~zeroLanes & kAllLanes;
    // one bit set, by hand: std::has_single_bit is a library call where the processor's bit count
    // is not taken for granted
    const bool one = sounding != 0 && (sounding & (sounding - 1)) == 0;
    if (!one || (lanesToMain(slot) & sounding) == 0 || !(atZero || sendsStandAtZero(slot))) return -1;
    return std::countr_zero(sounding);
}

// What mixSlot makes of such a voice without the buses' sums: Main takes the lane (with the "+ 0"
// of a silent lane also on Main), and each send bus the +0 of its level while Main is finite, or
// else the lane times that level.
void mixLoneMainLane(const Quenta3_GridMixer::Slot& slot, const float* in, int32_t lane, int32_t n,
                     BusLanes& out) noexcept
{
    const bool plusZero = (lanesToMain(slot) & ~(1u << lane)) != 0;
    const float* const side[2] = {in + 2 * lane * kMixerBlockSamples, in + (2 * lane + 1) * kMixerBlockSamples};
    float* const mainL = out.write(0);
    float* const mainR = out.write(1);
    if (addStereoAndCheckFinite(mainL, mainR, side[0], side[1], plusZero, n))
    {
        out.addZeros(0xFCu);
        return;
    }
    float main[2][kMixerBlockSamples];
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t j = 0; j < n; ++j)
            main[c][j] = plusZero ? side[c][j] + 0.f : side[c][j];
    for (int32_t k = 0; k < Quenta3_GridMixer::kNumSends; ++k)
        for (int32_t c = 0; c < 2; ++c)
            addSendSide(out.write(2 + 2 * k + c), nullptr, main[c], slot.sends[k].current, n);
}

// One voice's four stereo lanes into the buses: summed per bus first (plain loops the compiler
// vectorises), then Main and the sends added; a send without a ramp skips the per-sample step, and
// one of level 0 to a bus no lane goes to adds +0 (Main being finite). sendsAtZero: the sends are
// known to stand at 0 (false: not known).
void mixSlot(Quenta3_GridMixer::Slot& slot, const float* in, uint32_t zeroLanes, int32_t n, BusLanes& out,
             bool sendsAtZero) noexcept
{
    const int32_t lone =
        gOneLaneRoad.load(std::memory_order_relaxed) ? loneMainLane(slot, zeroLanes, sendsAtZero) : -1;
    if (lone >= 0)
    {
        mixLoneMainLane(slot, in, lone, n, out);
        return;
    }
    float store[4][2][kMixerBlockSamples];
    BusSum sums[4] = {BusSum(store[0]), BusSum(store[1]), BusSum(store[2]), BusSum(store[3])};
    for (int32_t lane = 0; lane < Quenta3_GridMixer::kNumVoiceLanes; ++lane)
    {
        const float* l = in + (2 * lane) * kMixerBlockSamples;
        sums[busOf(slot.working.laneOut[lane])].fold(l, l + kMixerBlockSamples, (zeroLanes >> lane) & 1u, n);
    }
    BusSum& main = sums[0];
    bool mainFinite = true;
    if (main.isZero())
        out.addZeros(3u);
    else
        for (int32_t c = 0; c < 2; ++c)
            mainFinite = addAndCheckFinite(out.write(c), main.raw(c), main.plusZero(), n) && mainFinite;
    float zeros[kMixerBlockSamples];
    if (main.isZero()) std::memset(zeros, 0, sizeof(float) * static_cast<size_t>(n));
    for (int32_t k = 0; k < Quenta3_GridMixer::kNumSends; ++k)
    {
        BusSum& bus = sums[k + 1];
        Quenta3_GainRamp& ramp = slot.sends[k];
        const int32_t outL = 2 + 2 * k;
        if (ramp.step == 0.f && ramp.current == 0.f && bus.isZero() && mainFinite)
        {
            out.addZeros(3u << outL);
            continue;
        }
        // a send bus no lane goes to (or only lanes of +0) adds the literal +0 in its place
        const float* const busSide[2] = {bus.read(0, n), bus.read(1, n)};
        const float* const mainSide[2] = {main.isZero() ? zeros : main.read(0, n),
                                          main.isZero() ? zeros : main.read(1, n)};
        if (ramp.step != 0.f)
        {
            addRampedSend(ramp, busSide, mainSide, n, out.write(outL), out.write(outL + 1));
            continue;
        }
        addSendSide(out.write(outL), busSide[0], mainSide[0], ramp.current, n);
        addSendSide(out.write(outL + 1), busSide[1], mainSide[1], ramp.current, n);
    }
}

} // namespace

void Quenta3_GridMixer::checkKnownPlusZero(bool on) noexcept
{
    gKnownPlusZeroLanes.store(0, std::memory_order_relaxed);
    gKnownPlusZeroMisses.store(0, std::memory_order_relaxed);
    gCheckKnownPlusZero.store(on, std::memory_order_relaxed);
}

void Quenta3_GridMixer::takeOneLaneRoad(bool on) noexcept
{
    gOneLaneRoad.store(on, std::memory_order_relaxed);
}

Quenta3_GridMixer::KnownPlusZeroCheck Quenta3_GridMixer::getKnownPlusZeroCheck() noexcept
{
    return {gKnownPlusZeroLanes.load(std::memory_order_relaxed),
            gKnownPlusZeroMisses.load(std::memory_order_relaxed)};
}

Quenta3_GridMixer::Quenta3_GridMixer(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagSplittable, kNumParams, kNumLanes, 0, 0);
}

Quenta3_GridMixer::State* Quenta3_GridMixer::state()
{
    return static_cast<State*>(getVoiceData(0));
}

void Quenta3_GridMixer::init()
{
    State* s = state();
    if (!s) return;
    for (Slot& slot : s->slots)
    {
        slot.armed = 1;
        slot.gateWasOpen = 0;
        slot.silentAtRest = 0;
        slot.sendsRest = 0;
    }
    s->resetFrom = 0;
    std::memset(s->lastSends, 0, sizeof(s->lastSends));
    s->sendsChanged = 0;
    s->noRamp = 1;
    s->lastBlockTicks = 0;
    s->lastBlockStart = -1;
    s->gateSource = -1;
    s->triggerSource = -1;
    s->restWhole = 0;
    s->restSubBlock = 0;
}

void Quenta3_GridMixer::activate()
{
    if (State* s = state()) s->noRamp = 1;
}

void Quenta3_GridMixer::setVoiceStateProvider(HB_BufferedVoiceCircuitStateProvider* provider)
{
    mVoices.store(provider);
}

const HB_parameter* Quenta3_GridMixer::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &mixerParameters()[index] : nullptr;
}

int32_t Quenta3_GridMixer::getOptionNames(int32_t index, const HB_Name32** names)
{
    const bool hasNames = index >= kParamL1Out && index <= kParamL4Out;
    if (names) *names = hasNames ? kLaneOutputNames : nullptr;
    return hasNames ? 4 : 0;
}

void* Quenta3_GridMixer::getParameterPointer(int32_t index)
{
    auto* block = static_cast<int32_t*>(getDataBlock());
    return block && index >= 0 && index < kNumParams ? block + index : nullptr;
}

HB_ProcessFunction Quenta3_GridMixer::getProcessFunction(globalData*)
{
    return &Quenta3_GridMixer::mixVoices;
}

void Quenta3_GridMixer::mixVoices(int32_t* start, int32_t* count, circuitModule* record,
                                  globalData* g) noexcept
{
    if (!start || !count || !record || !g || !record->voiceData || !record->dataBlock) return;
    auto* mixer = static_cast<Quenta3_GridMixer*>(record->module);
    if (!mixer) return;
    const int32_t s = *start;
    const int32_t c = *count;
    if (s < 0 || c < 0 || 16 * (s + c) > kMixerBlockSamples) return;
    Params module;
    std::memcpy(&module, record->dataBlock, sizeof(module));
    mixer->mix(s, c, *static_cast<State*>(record->voiceData), module, *g, record->outputOffset);
}

// Once per init: a source the engine does not know resolves to 0, the empty row.
void Quenta3_GridMixer::resolveSources(State& s) noexcept
{
    HB_AudioMan* engine = getOwner();
    if (!engine) return;
    if (s.gateSource < 0) s.gateSource = engine->findModulationSource("Gate");
    if (s.triggerSource < 0) s.triggerSource = engine->findModulationSource("Trigger");
}

ModulationEntry* Quenta3_GridMixer::chainStart() noexcept
{
    if (!HB_AudioObject::isActive()) return nullptr;
    ModulationEntry* first = getFirstAttachedObject();
    return first && first->targetModule == this ? first : nullptr;
}

ModulationEntry* Quenta3_GridMixer::applyChain(ModulationEntry* chain, int32_t voice, int32_t controlIndex,
                                               globalData* u, Params& working) noexcept
{
    ModulationEntry* last = nullptr;
    ModulationEntry* entry = chain;
    for (int32_t n = 0; entry && n < ModulationEntry::kMaxApplied; ++n, entry = entry->next)
    {
        if (!entry->owner || entry->targetModule != this) break;
        entry->owner->applySlot(entry, voice, controlIndex, u, &working, 0);
        last = entry;
    }
    return last;
}

void Quenta3_GridMixer::restoreChain(ModulationEntry* last) noexcept
{
    int32_t restores = 0;
    for (ModulationEntry* entry = last; entry; entry = entry->previous)
    {
        if (restores == kMaxRestores)
        {
            // a looped chain: stop, and say so once until a chain ends cleanly again (from the
            // audio thread the line goes to the log ring, which the idle timer writes out)
            if (!mLoopBroken.exchange(true, std::memory_order_relaxed))
                HB_STD::debugPrint("Preset change? endless while loop break. (from building Modmatrix chain "
                                   "twice in name render Slice?)");
            return;
        }
        if (entry->owner) entry->owner->restoreParameters(this);
        ++restores;
    }
    mLoopBroken.store(false, std::memory_order_relaxed);
}

void Quenta3_GridMixer::mix(int32_t s, int32_t c, State& st, const Params& module, globalData& g,
                            int32_t out) noexcept
{
    HB_BufferedVoiceCircuitStateProvider* voices = mVoices.load(std::memory_order_relaxed);
    if (!voices) return;
    const int32_t first = 16 * s;
    const int32_t n = 16 * c;
    if (!g.busScratch || out < 0 || out + kNumLanes > g.numChannels) return;
    float* lanes[kNumLanes];
    for (int32_t k = 0; k < kNumLanes; ++k)
        lanes[k] = g.busScratch + (out + k) * kMixerBlockSamples + first;
    bool cleared = false;
    if (g.totalTicks != st.lastBlockTicks || s != st.lastBlockStart)
    {
        if (n == kMixerBlockSamples) // whole lanes lie end to end: one clear
            clearToPlusZeroWide(lanes[0], kNumLanes * n);
        else
            for (float* lane : lanes)
                std::memset(lane, 0, sizeof(float) * static_cast<size_t>(n));
        st.lastBlockTicks = g.totalTicks;
        st.lastBlockStart = s;
        cleared = true;
    }
    BusLanes busLanes(lanes, cleared, n);
    const int32_t voiceCount = voices->getNumVoices();
    resolveSources(st);
    ModulationEntry* chain = chainStart();
    // without slots of its own the mixer reads only the voices' outputs: channels, gate and trigger
    const bool outputsOnly = !chain && voices->isOwnModulationOutput(st.gateSource) &&
                             voices->isOwnModulationOutput(st.triggerSource);
    const int32_t mixed = voiceCount < kMaxSlots ? voiceCount : kMaxSlots;
    // the common case asks for every voice's record and clear channels at once
    globalData* outputs[kMaxSlots];
    uint32_t clearVoices = outputsOnly && mixed > 0 ? voices->getAllVoiceOutputs(mixed, outputs) : 0u;
    // on one lane the lines are the audio thread's own already
    const bool fromLanes = voices->renderedOnSeveralLanes();
    if (outputsOnly && fromLanes) askForRecords(outputs, mixed > 0 ? lowSlots(mixed) : 0u, st.gateSource);
    if (!outputsOnly)
    {
        for (int32_t i = 0; i < mixed; ++i)
            outputs[i] = voices->getVoiceGlobalData(i);
        for (int32_t i = 0; i < mixed; ++i)
            if (voices->areVoiceChannelsClear(i)) clearVoices |= 1u << i;
    }
    if (mixed > 0 && outputs[0] && outputs[0]->busScratch) noteSendChanges(st, module);
    const TriggerWindow window(s, c);
    const uint32_t mixedSlots = mixed > 0 ? lowSlots(mixed) : 0u;
    uint64_t subBlock = 0;
    const uint32_t kept = outputsOnly && mixed > 0 ? voices->getKeptVoices(mixed, &subBlock) : 0u;
    st.restWhole = chain || st.sendsChanged ? 0u : st.restWhole;
    const uint32_t passedOver = chain || st.sendsChanged ? 0u
                                                         : restingSlots(st, outputs, clearVoices & mixedSlots,
                                                                        kept, subBlock, window);
    // the lanes the voices' last modules left holding +0 are not read again to find that out (asked
    // only when some voice's lanes are read at all: with no note sounding none is; and only up to
    // the last voice mixed)
    uint64_t plusZero[kMaxSlots];
    const uint32_t mixing = mixedSlots & ~passedOver;
    const bool known =
        (mixing & ~clearVoices) != 0 &&
        voices->getPlusZeroChannels(32 - std::countl_zero(mixing), g.totalTicks, s, c, plusZero);
    if (fromLanes)
        askForChannels(outputs, mixing & ~clearVoices, known ? plusZero : nullptr, st.triggerSource, first,
                       n);
    const bool checkKnown = gCheckKnownPlusZero.load(std::memory_order_relaxed);
    // the voices passed over add their +0 in their places among the ones mixed
    uint32_t unaccounted = passedOver; // those after the last one mixed
    for (uint32_t toMix = mixing; toMix != 0; toMix &= toMix - 1)
    {
        const int32_t i = std::countr_zero(toMix);
        const uint32_t bit = toMix & (0u - toMix);
        if ((unaccounted & (bit - 1u)) != 0) busLanes.addZeroEverywhere();
        unaccounted &= ~(bit | (bit - 1u));
        globalData* u = outputs[i];
        if (!u || !u->busScratch) continue;
        Slot& slot = st.slots[i];
        const bool gateOpen = isGateOpen(*u, st.gateSource);
        bool allowed = true;
        bool rising = false;
        if (gateOpen)
        {
            allowed = slot.armed != 0;
            rising = slot.gateWasOpen == 0;
        }
        else
            slot.armed = 1;
        // the trigger row is read only where it decides: a sounding voice's gate stays open unarmed
        const bool capture = allowed && (rising || hasTrigger(*u, st.triggerSource, window));
        if (capture)
        {
            slot.captured = module;
            slot.armed = 0;
        }
        else if (st.sendsChanged)
            std::memcpy(slot.captured.send, module.send, sizeof(module.send));
        slot.working = slot.captured;
        std::memcpy(slot.working.laneOut, module.laneOut, sizeof(module.laneOut));
        ModulationEntry* last = chain ? applyChain(chain, i, 4 * (s + c) - 1, u, slot.working) : nullptr;
        const bool sendsStill = !chain && !capture && !st.sendsChanged && slot.sendsRest != 0;
        const SendsRest rest = sendsStill ? SendsRest{true, slot.sendsRest == 2} : sendsAtRest(slot);
        slot.sendsRest = chain || !rest.atRest ? 0 : rest.atZero ? 2 : 1;
        const bool resting = rest.atRest;
        const int32_t length = st.noRamp ? 0 : n;
        for (int32_t k = 0; k < kNumSends && !resting; ++k)
            slot.sends[k].retarget(slot.working.send[k] * 0.01f, length);

        const float* in = u->busScratch + first;
        const bool clear = (clearVoices >> i) & 1u;
        const uint64_t knownLanes = known ? plusZero[i] : 0;
        if (checkKnown && !clear) checkKnownLanes(in, n, knownLanes);
        const uint32_t zeroLanes = clear ? kAllLanes : positiveZeroLanes(in, n, knownLanes);
        if (zeroLanes == kAllLanes && (resting || stepSilentSends(slot, n)))
            busLanes.addZeroEverywhere(); // a silent voice adds +0 to every bus lane (finite sends)
        else
            mixSlot(slot, in, zeroLanes, n, busLanes, rest.atZero);
        if (last) restoreChain(last);
        slot.gateWasOpen = gateOpen ? 1 : 0;
        slot.silentAtRest = !chain && !gateOpen && resting && zeroLanes == kAllLanes ? 1 : 0;
    }
    if (unaccounted != 0) busLanes.addZeroEverywhere();
    busLanes.finish();
    st.sendsChanged = 0;
    // the slots beyond the voices are mixed no more: as init leaves them (those from resetFrom on are)
    const int32_t unused = voiceCount < 0 ? 0 : std::min(voiceCount, kMaxSlots);
    for (int32_t i = unused; i < std::min(st.resetFrom, kMaxSlots); ++i)
    {
        st.slots[i].gateWasOpen = 0;
        st.slots[i].armed = 1;
        st.slots[i].silentAtRest = 0;
        st.slots[i].sendsRest = 0;
    }
    st.resetFrom = unused;
    st.noRamp = 0;
}
