#include "DSP/HB_WaveBlend.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>

namespace HB_WaveBlend
{
namespace
{

enum class Tables
{
    kSingle,    // A only
    kSameSize,  // A and B at the same index
    kOwnScales, // B at its own scale
};

constexpr bool isPowerOfTwoSize(int32_t size) noexcept
{
    return size > 0 && (size & (size - 1)) == 0;
}

// Table A's size: kSize where it is known when compiled, else the state's.
template <int32_t kSize> int32_t sizeOfA(const State& s) noexcept
{
    if constexpr (kSize > 0)
        return kSize;
    else
        return s.sizeA;
}

// floor for four lanes; at or beyond 2^23 every float is whole (and cvttps would overflow).
__m128 floor4(__m128 p) noexcept
{
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(p));
    const __m128 belowZero = _mm_and_ps(_mm_cmpgt_ps(truncated, p), _mm_set1_ps(1.0f));
    const __m128 floored = _mm_sub_ps(truncated, belowZero);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), p);
    const __m128 whole = _mm_cmpge_ps(magnitude, _mm_set1_ps(8388608.0f));
    return _mm_or_ps(_mm_and_ps(whole, p), _mm_andnot_ps(whole, floored));
}

// The phases a table read may see: any float, or only values in [0, 2^23) (and -0), where the
// floor is the truncation.
enum class Range
{
    kAny,
    kNonNegative,
};

// Linear interpolation of table at position p (in table samples), four lanes.
template <Range R = Range::kAny>
[[gnu::always_inline]] inline __m128 readTable(const float* table, __m128 p, __m128i mask) noexcept
{
    const __m128i truncated = _mm_cvttps_epi32(p);
    const __m128 whole = R == Range::kNonNegative ? _mm_cvtepi32_ps(truncated) : floor4(p);
    const __m128 fraction = _mm_sub_ps(p, whole);
    // a truncation out of int range gives 0x80000000, which the mask turns into a valid index
    const __m128i index = _mm_and_si128(truncated, mask);
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
    const auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
    const auto pair = [table](uint64_t i) { return reinterpret_cast<const __m64*>(table + i); };
    const __m128 lanes01 =
        _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(static_cast<uint32_t>(low))), pair(low >> 32));
    const __m128 lanes23 =
        _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(static_cast<uint32_t>(high))), pair(high >> 32));
    const __m128 here = _mm_shuffle_ps(lanes01, lanes23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 next = _mm_shuffle_ps(lanes01, lanes23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(here, _mm_mul_ps(_mm_sub_ps(next, here), fraction));
}

// Lane 0 of readTable: the same arithmetic, one table read.
__m128 readFirstLane(const float* table, __m128 p, __m128i mask) noexcept
{
    const int32_t index = _mm_cvtsi128_si32(_mm_and_si128(_mm_cvttps_epi32(p), mask));
    const __m128 fraction = _mm_sub_ps(p, floor4(p));
    const __m128 here = _mm_load_ss(table + index);
    const __m128 next = _mm_load_ss(table + index + 1);
    return _mm_add_ss(here, _mm_mul_ss(_mm_sub_ss(next, here), fraction));
}

// frame += (sum of v * g1 over the lanes, sum of v * g2 over the lanes)
void addToFrame(float* frame, __m128 v, __m128 g1, __m128 g2) noexcept
{
    const __m128 c1 = _mm_mul_ps(v, g1);
    const __m128 c2 = _mm_mul_ps(v, g2);
    const __m128 pairs = _mm_add_ps(_mm_unpacklo_ps(c1, c2), _mm_unpackhi_ps(c1, c2));
    const __m128 sums = _mm_add_ps(pairs, _mm_movehl_ps(pairs, pairs));
    __m128 old = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(frame));
    _mm_storel_pi(reinterpret_cast<__m64*>(frame), _mm_add_ps(old, sums));
}

template <Tables T>
bool isUsable(const State& s, const float* tableA, const float* tableB, int n, const float* frames) noexcept
{
    const bool readsB = T != Tables::kSingle;
    if (!isPowerOfTwoSize(s.sizeA) || (readsB && !isPowerOfTwoSize(s.sizeB)))
    {
        HB_STD::debugPrint("HB_WaveBlend: table size is not a power of two (%d, %d)", int(s.sizeA),
                           int(s.sizeB));
        return false;
    }
    if (T == Tables::kSameSize && s.sizeA != s.sizeB)
    {
        HB_STD::debugPrint("HB_WaveBlend::twoTables: table sizes differ (%d, %d)", int(s.sizeA),
                           int(s.sizeB));
        return false;
    }
    const bool lanesPresent =
        s.phase && s.increment && s.gain1Old && s.gain1New && s.gain2Old && s.gain2New && s.lastA && s.lastB;
    if (!lanesPresent || !tableA || (readsB && !tableB) || (n > 0 && !frames))
    {
        HB_STD::debugPrint("HB_WaveBlend: missing table, frames or lane array");
        return false;
    }
    return true;
}

// One group of four lanes of which only lane 0 has gain (one unison voice).
bool soundsInFirstLaneOnly(const State& s, int laneCount) noexcept
{
    if (laneCount > 4) return false;
    const __m128 zero = _mm_setzero_ps();
    const auto sounds = [zero](const float* gains) { return _mm_cmpneq_ps(_mm_loadu_ps(gains), zero); };
    const __m128 any = _mm_or_ps(_mm_or_ps(sounds(s.gain1Old), sounds(s.gain1New)),
                                 _mm_or_ps(sounds(s.gain2Old), sounds(s.gain2New)));
    return (_mm_movemask_ps(any) & 0xE) == 0; // a NaN gain sounds
}

// Lane 0's gain ramp for renderFirstLane: one add per sample. A step of zero leaves, after the
// first add, a value that every further add keeps, so a steady gain is added once.
struct FirstLaneGain
{
    __m128 gain, step;
    bool steady() const noexcept { return _mm_cvtss_f32(step) == 0.0f; }
};

// x += step four times; lane k of the result is lane 0 of x after add k + 1.
__m128 advance4(__m128& x, __m128 step) noexcept
{
    const __m128 a = _mm_add_ps(x, step);
    const __m128 b = _mm_add_ps(a, step);
    const __m128 c = _mm_add_ps(b, step);
    x = _mm_add_ps(c, step);
    return _mm_movelh_ps(_mm_unpacklo_ps(a, b), _mm_unpacklo_ps(c, x));
}

// x += step four times; lane k of the result is lane 0 of x after add k.
__m128 before4(__m128& x, __m128 step) noexcept
{
    const __m128 a = x;
    const __m128 b = _mm_add_ps(a, step);
    const __m128 c = _mm_add_ps(b, step);
    const __m128 d = _mm_add_ps(c, step);
    x = _mm_add_ps(d, step);
    return _mm_movelh_ps(_mm_unpacklo_ps(a, b), _mm_unpacklo_ps(c, d));
}

// Where renderFirstLane puts lane 0's products c1 and c2 (channels 1 and 2) of four samples from
// sample j on, or of sample j alone in lane 0.
struct FrameSink
{
    float* frames;

    void add4(int j, __m128 c1, __m128 c2) const noexcept
    {
        float* frame = frames + 2 * j;
        _mm_storeu_ps(frame, _mm_add_ps(_mm_loadu_ps(frame), _mm_unpacklo_ps(c1, c2)));
        _mm_storeu_ps(frame + 4, _mm_add_ps(_mm_loadu_ps(frame + 4), _mm_unpackhi_ps(c1, c2)));
    }
    [[gnu::target("avx")]] void add8(int j, __m256 c1, __m256 c2) const noexcept
    {
        add4(j, _mm256_castps256_ps128(c1), _mm256_castps256_ps128(c2));
        add4(j + 4, _mm256_extractf128_ps(c1, 1), _mm256_extractf128_ps(c2, 1));
    }
    void add1(int j, __m128 c1, __m128 c2) const noexcept
    {
        float* frame = frames + 2 * j;
        const __m128 old = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(frame));
        _mm_storel_pi(reinterpret_cast<__m64*>(frame), _mm_add_ps(old, _mm_unpacklo_ps(c1, c2)));
    }
};

// The frame a product lands in starts at 0: 0 + c, which is not c for c = -0.
struct ChannelSink
{
    Channels ch;

    void add4(int j, __m128 c1, __m128 c2) const noexcept
    {
        const __m128 zero = _mm_setzero_ps();
        _mm_storeu_ps(ch.out1 + j, _mm_add_ps(_mm_loadu_ps(ch.in1 + j), _mm_add_ps(zero, c1)));
        _mm_storeu_ps(ch.out2 + j, _mm_add_ps(_mm_loadu_ps(ch.in2 + j), _mm_add_ps(zero, c2)));
    }
    [[gnu::target("avx")]] void add8(int j, __m256 c1, __m256 c2) const noexcept
    {
        const __m256 zero = _mm256_setzero_ps();
        _mm256_storeu_ps(ch.out1 + j, _mm256_add_ps(_mm256_loadu_ps(ch.in1 + j), _mm256_add_ps(zero, c1)));
        _mm256_storeu_ps(ch.out2 + j, _mm256_add_ps(_mm256_loadu_ps(ch.in2 + j), _mm256_add_ps(zero, c2)));
    }
    void add1(int j, __m128 c1, __m128 c2) const noexcept
    {
        const __m128 zero = _mm_setzero_ps();
        _mm_store_ss(ch.out1 + j, _mm_add_ss(_mm_load_ss(ch.in1 + j), _mm_add_ss(zero, c1)));
        _mm_store_ss(ch.out2 + j, _mm_add_ss(_mm_load_ss(ch.in2 + j), _mm_add_ss(zero, c2)));
    }
};

// Two four-lane vectors as the low and high halves of one.
[[gnu::target("avx")]] __m256 wideOf(__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// readTable's arithmetic for eight positions in [0, 2^23) (the non-negative range): the
// truncations, fractions and interpolations on 256-bit registers, the reads one pair at a time.
[[gnu::target("avx")]] __m256 readEightNonNegative(const float* table, __m256 p, __m256 mask) noexcept
{
    const __m256i truncated = _mm256_cvttps_epi32(p);
    const __m256 fraction = _mm256_sub_ps(p, _mm256_cvtepi32_ps(truncated));
    // the indices as eight 32-bit values, each taken out of the register in one step, rather than
    // four 64-bit pairs split in two steps each
    alignas(32) uint32_t index[8];
    _mm256_store_ps(reinterpret_cast<float*>(index), _mm256_and_ps(_mm256_castsi256_ps(truncated), mask));
    const auto pair = [table](uint32_t i) { return reinterpret_cast<const __m64*>(table + i); };
    const auto two = [&pair, &index](int k)
    { return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index[k])), pair(index[k + 1])); };
    const __m128 lanes01 = two(0), lanes23 = two(2), lanes45 = two(4), lanes67 = two(6);
    const __m256 even = wideOf(lanes01, lanes45), odd = wideOf(lanes23, lanes67);
    const __m256 here = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 next = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(here, _mm256_mul_ps(_mm256_sub_ps(next, here), fraction));
}

// Lane 0's phases at four samples from the turn's first in the low half, the group's four phases at
// that first sample in the high half: one add of step (lane 0's increment in every low lane, the
// group's increments in the high half) moves each phase on by a sample, the very add of its own
// chain, so no phase has to be taken out of the group's register to be read.
[[gnu::target("avx")]] __m256 phaseWindow(__m128 p, __m128 increment) noexcept
{
    __m128 ahead = p;
    return wideOf(before4(ahead, increment), p);
}

// Four samples on: the low half then holds the next four samples' phases of lane 0.
[[gnu::target("avx")]] void stepWindow4(__m256& window, __m256 step) noexcept
{
    for (int k = 0; k < 4; ++k)
        window = _mm256_add_ps(window, step);
}

// Lane 0's phase and gain ramps through eight samples, by the adds of two four-sample turns.
struct EightSteps
{
    __m128& p;
    __m128 increment;
    __m128& g1;
    __m128& g2;
    __m128 step1, step2;
};

// The phase window of the turns and its step.
struct TurnWindow
{
    __m256& phases;
    __m256 step;
};

// Eight samples of renderFirstLane from sample j on (the block's first plays lastA): two
// four-sample turns' very operations, with the reads' arithmetic, products and sums on 256-bit
// registers. Steady gains come as the broadcast steady1 and steady2; kAlike: they hold the same
// bits, so one product serves both channels.
template <bool kSteady, bool kAlike, typename Sink>
[[gnu::target("avx")]] void eightFirstLane(const float* table, __m128i indexMask, TurnWindow w, EightSteps r,
                                           __m128 steady1, __m128 steady2, int j, bool first, __m128 lastA,
                                           const Sink& out) noexcept
{
    const __m256 mask = wideOf(_mm_castsi128_ps(indexMask), _mm_castsi128_ps(indexMask));
    const __m256 early = w.phases;
    stepWindow4(w.phases, w.step);
    const __m256 positions = _mm256_insertf128_ps(early, _mm256_castps256_ps128(w.phases), 1);
    stepWindow4(w.phases, w.step);
    __m256 played = readEightNonNegative(table, positions, mask);
    if (first) played = _mm256_blend_ps(played, _mm256_castps128_ps256(lastA), 1);
    __m256 gain1, gain2;
    if constexpr (kSteady)
    {
        gain1 = wideOf(steady1, steady1);
        gain2 = wideOf(steady2, steady2);
    }
    else
    {
        const __m128 g1Low = advance4(r.g1, r.step1);
        gain1 = wideOf(g1Low, advance4(r.g1, r.step1));
        const __m128 g2Low = advance4(r.g2, r.step2);
        gain2 = wideOf(g2Low, advance4(r.g2, r.step2));
    }
    const __m256 c1 = _mm256_mul_ps(played, gain1);
    out.add8(j, c1, kAlike ? c1 : _mm256_mul_ps(played, gain2));
}

// The block's eight-sample turns for n >= 8, the first playing lastA: the samples they played. The
// group's phases and lane 0's gains move on past them.
template <bool kSteady, bool kAlike, typename Sink>
[[gnu::target("avx")]] int eightSampleTurns(const float* table, __m128i indexMask, EightSteps r,
                                            __m128 steady1, __m128 steady2, int n, __m128 lastA,
                                            const Sink& out) noexcept
{
    __m256 phases = phaseWindow(r.p, r.increment);
    const TurnWindow w{phases, wideOf(_mm_shuffle_ps(r.increment, r.increment, 0), r.increment)};
    eightFirstLane<kSteady, kAlike>(table, indexMask, w, r, steady1, steady2, 0, true, lastA, out);
    int j = 8;
    for (; j + 8 <= n; j += 8)
        eightFirstLane<kSteady, kAlike>(table, indexMask, w, r, steady1, steady2, j, false, lastA, out);
    r.p = _mm256_extractf128_ps(phases, 1);
    return j;
}

// Table A alone for a group whose lanes 1 to 3 have no gain: their share of every frame is zero,
// so only lane 0 is read per sample; the other phases run on and their last values are read once.
// Lane 0 keeps the general kernel's arithmetic, and adding the other lanes' zeros leaves its sum
// as it is. Sample j plays the value read at the phase after j steps (sample 0 the last block's).
// The phase and gain ramps are sums carried from sample to sample, one add each per sample; the
// reads, interpolations and frame sums take four samples per vector, each with the very
// operations of the one-sample road. kAlike: steady gains of the same bits in both channels (a
// centred voice), whose products are those of channel 1, worked out once.
template <bool kWide, bool kSteady, bool kAlike, Range R, int32_t kSize, typename Sink>
void renderFirstLane(State& s, const float* tableA, int n, const Sink& out, bool reset, FirstLaneGain r1,
                     FirstLaneGain r2) noexcept
{
    const int32_t size = sizeOfA<kSize>(s);
    const __m128 toTableA = _mm_set1_ps(float(size) / 2048.0f);
    const __m128 toPhase = _mm_set1_ps(2048.0f / float(size));
    const __m128i maskA = _mm_set1_epi32(size - 1);

    __m128 g1 = r1.gain, g2 = r2.gain;
    if constexpr (kSteady)
    {
        g1 = _mm_add_ss(g1, r1.step);
        g2 = _mm_add_ss(g2, r2.step);
    }
    const __m128 steady1 = _mm_shuffle_ps(g1, g1, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 steady2 = _mm_shuffle_ps(g2, g2, _MM_SHUFFLE(0, 0, 0, 0));
    __m128 lastA = reset ? _mm_setzero_ps() : _mm_loadu_ps(s.lastA);
    __m128 p = _mm_mul_ps(_mm_loadu_ps(s.phase), toTableA);
    const __m128 increment = _mm_mul_ps(_mm_loadu_ps(s.increment), toTableA);
    // four samples of lane 0 in the four lanes; the block's first plays the last block's value (the
    // GNU attribute form, which both compilers give the call operator; clang reads [[...]] here as the
    // type's)
    const auto four = [&](int j, bool first) __attribute__((always_inline))
    {
        __m128 played = readTable<R>(tableA, before4(p, increment), maskA);
        if (first) played = _mm_move_ss(played, lastA);
        const __m128 c1 = _mm_mul_ps(played, kSteady ? steady1 : advance4(g1, r1.step));
        out.add4(j, c1, kAlike ? c1 : _mm_mul_ps(played, kSteady ? steady2 : advance4(g2, r2.step)));
    };
    int j = 0;
    if constexpr (kWide && R == Range::kNonNegative)
    {
        // eight samples a turn on the VEX road, the block's first turn ahead of the loop, then at most
        // one turn of four
        const EightSteps steps{p, increment, g1, g2, r1.step, r2.step};
        if (n >= 8)
            j = eightSampleTurns<kSteady, kAlike>(tableA, maskA, steps, steady1, steady2, n, lastA, out);
        if (j + 4 <= n)
        {
            four(j, j == 0);
            j += 4;
        }
    }
    else
    {
        if (n >= 4)
        {
            four(0, true);
            j = 4;
        }
#pragma GCC unroll 2
        for (; j + 4 <= n; j += 4)
            four(j, false);
    }
    if (j > 0 && j < n) lastA = readFirstLane(tableA, p, maskA);
    for (; j < n; ++j)
    {
        p = _mm_add_ps(p, increment);
        if constexpr (!kSteady)
        {
            g1 = _mm_add_ss(g1, r1.step);
            g2 = _mm_add_ss(g2, r2.step);
        }
        const __m128 c1 = _mm_mul_ss(lastA, g1);
        out.add1(j, c1, kAlike ? c1 : _mm_mul_ss(lastA, g2));
        lastA = readFirstLane(tableA, p, maskA);
    }
    if (n > 0) lastA = readTable<R>(tableA, p, maskA);

    _mm_storeu_ps(s.phase, _mm_mul_ps(p, toPhase));
    _mm_storeu_ps(s.lastA, lastA);
    _mm_storeu_ps(s.lastB, _mm_setzero_ps());
}

// Lane 0 of a and b holds the same bits.
bool sameBits(__m128 a, __m128 b) noexcept
{
    return _mm_cvtsi128_si32(_mm_castps_si128(a)) == _mm_cvtsi128_si32(_mm_castps_si128(b));
}

// Every lane's phases stay in [0, 2^22 + 2^21] over n <= 64 steps: from at most 2^22 by no step
// below 0 (rounding keeps a sum of non-negative numbers from falling) or above 2^15.
bool allStayNonNegative(__m128 p, __m128 increment, int n) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 inside =
        _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(p, zero), _mm_cmple_ps(p, _mm_set1_ps(4194304.0f))),
                   _mm_and_ps(_mm_cmpge_ps(increment, zero), _mm_cmple_ps(increment, _mm_set1_ps(32768.0f))));
    return n <= 64 && _mm_movemask_ps(inside) == 0xF; // a NaN is outside
}

template <bool kWide, bool kSteady, bool kAlike, int32_t kSize = 0, typename Sink>
void renderFirstLane(State& s, const float* tableA, int n, const Sink& out, bool reset, FirstLaneGain r1,
                     FirstLaneGain r2) noexcept
{
    const __m128 toTableA = _mm_set1_ps(float(sizeOfA<kSize>(s)) / 2048.0f);
    const __m128 p = _mm_mul_ps(_mm_loadu_ps(s.phase), toTableA);
    const __m128 increment = _mm_mul_ps(_mm_loadu_ps(s.increment), toTableA);
    // the other lanes' phases count too: the block's last reading takes all four
    if (allStayNonNegative(p, increment, n))
        renderFirstLane<kWide, kSteady, kAlike, Range::kNonNegative, kSize>(s, tableA, n, out, reset, r1, r2);
    else
        renderFirstLane<kWide, kSteady, kAlike, Range::kAny, kSize>(s, tableA, n, out, reset, r1, r2);
}

// kWide: eight samples a turn on 256-bit registers (the VEX road only).
template <bool kWide, int32_t kSize = 0, typename Sink>
void renderFirstLane(State& s, const float* tableA, int n, const Sink& out, bool reset) noexcept
{
    const __m128 perSample = _mm_set1_ps(n > 0 ? 1.0f / float(n) : 0.0f);
    const __m128 new1 = _mm_load_ss(s.gain1New);
    const __m128 new2 = _mm_load_ss(s.gain2New);
    const __m128 g1 = reset ? new1 : _mm_load_ss(s.gain1Old);
    const __m128 g2 = reset ? new2 : _mm_load_ss(s.gain2Old);
    _mm_store_ss(s.gain1Old, new1);
    _mm_store_ss(s.gain2Old, new2);
    const FirstLaneGain r1{g1, _mm_mul_ss(_mm_sub_ss(new1, g1), perSample)};
    const FirstLaneGain r2{g2, _mm_mul_ss(_mm_sub_ss(new2, g2), perSample)};
    if (!r1.steady() || !r2.steady())
        renderFirstLane<kWide, false, false, kSize>(s, tableA, n, out, reset, r1, r2);
    else if (sameBits(_mm_add_ss(g1, r1.step), _mm_add_ss(g2, r2.step)))
        renderFirstLane<kWide, true, true, kSize>(s, tableA, n, out, reset, r1, r2);
    else
        renderFirstLane<kWide, true, false, kSize>(s, tableA, n, out, reset, r1, r2);
}

// renderFirstLane for a group whose new gains are the very bits of its old ones: a finite gain
// then steps by (g - g) / n = +0, so the ramps hold still without being worked out; a gain that is
// not finite ramps by NaN, as renderFirstLane finds for itself. kSize: table A's size if known when
// compiled (a power of two), else 0.
template <bool kWide, int32_t kSize, typename Sink>
void renderHeldFirstLane(State& s, const float* tableA, int n, const Sink& out) noexcept
{
    if (!std::isfinite(*s.gain1Old) || !std::isfinite(*s.gain2Old))
        return renderFirstLane<kWide, kSize>(s, tableA, n, out, false);
    const __m128 g1 = _mm_load_ss(s.gain1Old);
    const __m128 g2 = _mm_load_ss(s.gain2Old);
    const __m128 still = _mm_setzero_ps();
    const FirstLaneGain r1{g1, still}, r2{g2, still};
    if (sameBits(_mm_add_ss(g1, still), _mm_add_ss(g2, still)))
        renderFirstLane<kWide, true, true, kSize>(s, tableA, n, out, false, r1, r2);
    else
        renderFirstLane<kWide, true, false, kSize>(s, tableA, n, out, false, r1, r2);
}

// A group's gain ramps for the block: its gains before the first sample and the steps added per
// sample.
struct GroupGains
{
    __m128 g1, g2, step1, step2;

    // Steps of either zero in every lane: after its first add a gain is one that further adds keep.
    bool steady() const noexcept
    {
        const __m128 zero = _mm_setzero_ps();
        return _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(step1, zero), _mm_cmpeq_ps(step2, zero))) == 0xF;
    }
};

// Takes the group's new gains for the block and commits them as the old ones.
[[gnu::always_inline]] inline GroupGains takeGains(State& s, int lane, int n, bool reset) noexcept
{
    const __m128 perSample = _mm_set1_ps(n > 0 ? 1.0f / float(n) : 0.0f);
    const __m128 new1 = _mm_loadu_ps(s.gain1New + lane);
    const __m128 new2 = _mm_loadu_ps(s.gain2New + lane);
    const __m128 g1 = reset ? new1 : _mm_loadu_ps(s.gain1Old + lane);
    const __m128 g2 = reset ? new2 : _mm_loadu_ps(s.gain2Old + lane);
    _mm_storeu_ps(s.gain1Old + lane, new1);
    _mm_storeu_ps(s.gain2Old + lane, new2);
    return {g1, g2, _mm_mul_ps(_mm_sub_ps(new1, g1), perSample), _mm_mul_ps(_mm_sub_ps(new2, g2), perSample)};
}

// One group of four lanes from lane `lane` on; steady gains are added their step once. Table B at
// its own scale may read far beyond table A's range, so it keeps the floor's exact road.
template <Tables T, Range R, bool kSteady>
void renderGroup(State& s, const float* tableA, const float* tableB, int lane, int n, float* frames,
                 bool reset, GroupGains gains) noexcept
{
    // sizes are powers of two, so these scalings are exact
    const __m128 toTableA = _mm_set1_ps(float(s.sizeA) / 2048.0f);
    const __m128 toPhase = _mm_set1_ps(2048.0f / float(s.sizeA));
    const __m128 toTableB = _mm_set1_ps(float(s.sizeB) / float(s.sizeA));
    const __m128i maskA = _mm_set1_epi32(s.sizeA - 1);
    const __m128i maskB = _mm_set1_epi32(s.sizeB - 1);
    const __m128 blendStep = _mm_set1_ps(s.blendStep);

    __m128 g1 = gains.g1, g2 = gains.g2;
    if constexpr (kSteady)
    {
        g1 = _mm_add_ps(g1, gains.step1);
        g2 = _mm_add_ps(g2, gains.step2);
    }
    __m128 lastA = reset ? _mm_setzero_ps() : _mm_loadu_ps(s.lastA + lane);
    __m128 lastB = reset || T == Tables::kSingle ? _mm_setzero_ps() : _mm_loadu_ps(s.lastB + lane);
    __m128 p = _mm_mul_ps(_mm_loadu_ps(s.phase + lane), toTableA);
    const __m128 increment = _mm_mul_ps(_mm_loadu_ps(s.increment + lane), toTableA);
    __m128 b = _mm_set1_ps(s.blend); // every group of lanes starts from the stored blend

    for (int j = 0; j < n; ++j)
    {
        p = _mm_add_ps(p, increment);
        if constexpr (!kSteady)
        {
            g1 = _mm_add_ps(g1, gains.step1);
            g2 = _mm_add_ps(g2, gains.step2);
        }
        const __m128 v =
            T == Tables::kSingle ? lastA : _mm_add_ps(lastA, _mm_mul_ps(_mm_sub_ps(lastB, lastA), b));
        addToFrame(frames + 2 * j, v, g1, g2);
        lastA = readTable<R>(tableA, p, maskA);
        if constexpr (T == Tables::kSameSize) lastB = readTable<R>(tableB, p, maskB);
        if constexpr (T == Tables::kOwnScales) lastB = readTable(tableB, _mm_mul_ps(p, toTableB), maskB);
        if constexpr (T != Tables::kSingle) b = _mm_add_ps(b, blendStep);
    }

    _mm_storeu_ps(s.phase + lane, _mm_mul_ps(p, toPhase));
    _mm_storeu_ps(s.lastA + lane, lastA);
    _mm_storeu_ps(s.lastB + lane, lastB);
}

template <Tables T, Range R>
void renderGroup(State& s, const float* tableA, const float* tableB, int lane, int n, float* frames,
                 bool reset) noexcept
{
    const GroupGains gains = takeGains(s, lane, n, reset);
    if (gains.steady())
        renderGroup<T, R, true>(s, tableA, tableB, lane, n, frames, reset, gains);
    else
        renderGroup<T, R, false>(s, tableA, tableB, lane, n, frames, reset, gains);
}

template <Tables T, bool kWide>
void render(State& s, const float* tableA, const float* tableB, int laneCount, int n, float* frames,
            bool reset) noexcept
{
    if (laneCount <= 0 || !isUsable<T>(s, tableA, tableB, n, frames)) return;
    if constexpr (T == Tables::kSingle)
        if (soundsInFirstLaneOnly(s, laneCount))
            return renderFirstLane<kWide>(s, tableA, n, FrameSink{frames}, reset);

    const __m128 toTableA = _mm_set1_ps(float(s.sizeA) / 2048.0f);
    for (int lane = 0; lane < laneCount; lane += 4)
    {
        // where no phase can fall below 0, the floor is the truncation
        const __m128 p = _mm_mul_ps(_mm_loadu_ps(s.phase + lane), toTableA);
        const __m128 increment = _mm_mul_ps(_mm_loadu_ps(s.increment + lane), toTableA);
        if (allStayNonNegative(p, increment, n))
            renderGroup<T, Range::kNonNegative>(s, tableA, tableB, lane, n, frames, reset);
        else
            renderGroup<T, Range::kAny>(s, tableA, tableB, lane, n, frames, reset);
    }
}

// The same kernels with the VEX encoding, where the processor has AVX (asked at run time): the
// very operations, with three-operand forms that spare the register copies of the two-operand
// ones. Every call below is compiled into each of them.
#define HB_WAVE_BLEND_VEX __attribute__((target("avx"), flatten))

template <Tables T>
HB_WAVE_BLEND_VEX void renderVex(State& s, const float* tableA, const float* tableB, int laneCount, int n,
                                 float* frames, bool reset) noexcept
{
    render<T, true>(s, tableA, tableB, laneCount, n, frames, reset);
}

HB_WAVE_BLEND_VEX void firstLaneToChannelsVex(State& s, const float* tableA, int n, const Channels& channels,
                                              bool reset) noexcept
{
    renderFirstLane<true>(s, tableA, n, ChannelSink{channels}, reset);
}

template <int32_t kSize>
HB_WAVE_BLEND_VEX void heldFirstLaneToChannelsVex(State& s, const float* tableA, int n,
                                                  const Channels& channels) noexcept
{
    renderHeldFirstLane<true, kSize>(s, tableA, n, ChannelSink{channels});
}

template <int32_t kSize>
void renderHeldFirstLaneEither(State& s, const float* tableA, int n, const Channels& channels) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
        heldFirstLaneToChannelsVex<kSize>(s, tableA, n, channels);
    else
        renderHeldFirstLane<false, kSize>(s, tableA, n, ChannelSink{channels});
}

#undef HB_WAVE_BLEND_VEX

template <Tables T>
void renderEither(State& s, const float* tableA, const float* tableB, int laneCount, int n, float* frames,
                  bool reset) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
        renderVex<T>(s, tableA, tableB, laneCount, n, frames, reset);
    else
        render<T, false>(s, tableA, tableB, laneCount, n, frames, reset);
}

} // namespace

void singleTable(State& s, const float* tableA, const float* tableB, int laneCount, int n, float* frames,
                 bool reset) noexcept
{
    renderEither<Tables::kSingle>(s, tableA, tableB, laneCount, n, frames, reset);
}

void twoTables(State& s, const float* tableA, const float* tableB, int laneCount, int n, float* frames,
               bool reset) noexcept
{
    renderEither<Tables::kSameSize>(s, tableA, tableB, laneCount, n, frames, reset);
}

void twoTableSizes(State& s, const float* tableA, const float* tableB, int laneCount, int n, float* frames,
                   bool reset) noexcept
{
    renderEither<Tables::kOwnScales>(s, tableA, tableB, laneCount, n, frames, reset);
}

bool singleLaneToChannels(State& s, const float* tableA, int laneCount, int n, const Channels& channels,
                          bool reset) noexcept
{
    const bool present = channels.in1 && channels.in2 && channels.out1 && channels.out2;
    if (laneCount <= 0 || (n > 0 && !present) || !isUsable<Tables::kSingle>(s, tableA, nullptr, 0, nullptr) ||
        !soundsInFirstLaneOnly(s, laneCount))
        return false;
    if (HB_SystemInfo::takesVexRoad())
        firstLaneToChannelsVex(s, tableA, n, channels, reset);
    else
        renderFirstLane<false>(s, tableA, n, ChannelSink{channels}, reset);
    return true;
}

void heldFirstLaneToChannels(State& s, const float* tableA, int n, const Channels& channels) noexcept
{
    if (!isPowerOfTwoSize(s.sizeA))
    {
        HB_STD::debugPrint("HB_WaveBlend: table size is not a power of two (%d)", int(s.sizeA));
        return;
    }
    renderHeldFirstLaneEither<0>(s, tableA, n, channels);
}

template <int32_t kSize>
void heldFirstLaneToChannels(State& s, const float* tableA, int n, const Channels& channels) noexcept
{
    static_assert(isPowerOfTwoSize(kSize));
    renderHeldFirstLaneEither<kSize>(s, tableA, n, channels);
}

template void heldFirstLaneToChannels<2048>(State&, const float*, int, const Channels&) noexcept;

Kernel selectKernel(State& s) noexcept
{
    if ((s.blend == 0.0f || s.blend == 1.0f) && s.blendStep == 0.0f)
    {
        s.kernelId = 1;
        return singleTable;
    }
    if (s.sizeA == s.sizeB)
    {
        s.kernelId = 2;
        return twoTables;
    }
    s.kernelId = 3;
    return twoTableSizes;
}

} // namespace HB_WaveBlend
