#include "DSP/HB_Polyphase.h"
#include "DSP/HB_PolyphaseAlikeDown.h"
#include "DSP/HB_PolyphaseAlikeUp.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <utility>

namespace
{

// Half-band allpass coefficients; even indexes feed the even branch, odd indexes the odd one.
constexpr float kSetA[12] = {0.016774667f, 0.06501319f, 0.13902149f, 0.2309413f,  0.3325011f, 0.43649423f,
                             0.5376611f,   0.632961f,   0.7214184f,  0.80378085f, 0.8821858f, 0.95996875f};
constexpr float kSetB[12] = {0.036681503f, 0.13654763f, 0.27463177f, 0.42313862f, 0.561099f,   0.67754006f,
                             0.76974183f,  0.83988965f, 0.8922608f,  0.931542f,   0.96209455f, 0.9878164f};
constexpr float kSetS[4] = {0.12073212f, 0.39036217f, 0.66320205f, 0.8907868f};

constexpr int kLongSections = 6;  // sets A and B
constexpr int kShortSections = 2; // set S

// Section k as lane vectors: c(2k) on the even lanes 0 and 1, c(2k+1) on the odd lanes 2 and 3;
// wide repeats each vector in both halves of an AVX2 register, so that a multiply takes it straight
// from memory instead of broadcasting it first.
template <int Sections> struct LaneCoefficients
{
    alignas(16) float c[Sections][4];
    alignas(32) float wide[Sections][8];
};

template <int Sections> constexpr LaneCoefficients<Sections> spread(const float (&set)[2 * Sections])
{
    LaneCoefficients<Sections> lanes{};
    for (int k = 0; k < Sections; ++k)
    {
        lanes.c[k][0] = lanes.c[k][1] = set[2 * k];
        lanes.c[k][2] = lanes.c[k][3] = set[2 * k + 1];
        for (int lane = 0; lane < 8; ++lane)
            lanes.wide[k][lane] = lanes.c[k][lane % 4];
    }
    return lanes;
}

constexpr LaneCoefficients<kLongSections> kLanesA = spread<kLongSections>(kSetA);
constexpr LaneCoefficients<kLongSections> kLanesB = spread<kLongSections>(kSetB);
constexpr LaneCoefficients<kShortSections> kLanesS = spread<kShortSections>(kSetS);

// Set S for HB_PolyphaseAlikeUp: section k's even coefficient on the four objects' lanes of the low
// half, its odd one on those of the high half.
struct AlikeUpCoefficients
{
    alignas(32) float c[kShortSections][8];
};
constexpr AlikeUpCoefficients alikeUpSpread()
{
    AlikeUpCoefficients lanes{};
    for (int k = 0; k < kShortSections; ++k)
        for (int lane = 0; lane < 8; ++lane)
            lanes.c[k][lane] = kSetS[2 * k + lane / 4];
    return lanes;
}
constexpr AlikeUpCoefficients kAlikeUpLanes = alikeUpSpread();

// One 2x stage with its history held in registers while a block runs through it. A step feeds
// each section's new output to the next section and keeps it as its own previous output; the
// first section keeps the step's input. These values move by one place per step among Sections + 1
// registers, so the steps run in rounds of Sections + 1, each step naming the registers of its
// place in the round: no register is copied to hand the history on.
template <int Sections> class Stage
{
  public:
    Stage(float (*h)[4], const LaneCoefficients<Sections>& lanes) noexcept : mC(lanes.c), mHistory(h)
    {
        for (int j = 0; j < kSlots; ++j)
            mSlot[j] = _mm_loadu_ps(h[j]);
    }

    // Steps 0 .. n-1: x = io.in(i), y the last section's output, io.out(i, y, kept) with kept the
    // odd branch of the previous step (lanes 2 and 3 of its output, moved to lanes 0 and 1). The
    // histories are stored when the run ends.
    template <class Io> void run(int n, const Io& io) noexcept
    {
        int i = 0;
        while (!round<0>(i, n, io))
        {
        }
    }

  private:
    // The register of a role after r steps of a round.
    static constexpr int slot(int role, int r) { return ((role - r) % kSlots + kSlots) % kSlots; }

    // Steps R .. kSlots - 1 of a round; true when the run ended (and the histories are stored).
    template <int R, class Io> __attribute__((always_inline)) bool round(int& i, int n, const Io& io) noexcept
    {
        if constexpr (R == kSlots)
            return false;
        else
        {
            if (i == n)
            {
                storeAt<R>();
                return true;
            }
            stepAt<R>(i, io);
            ++i;
            return round<R + 1>(i, n, io);
        }
    }

  public:
    static constexpr int kSlots = Sections + 1; // role 0: the first section's previous input;
                                                // role k + 1: section k's previous output

    // Step i as step R of a round: one run's step, for runs that interleave several stages.
    template <int R, class Io> __attribute__((always_inline)) void stepAt(int i, const Io& io) noexcept
    {
        // the coefficients stay operands in memory: held in registers, they would push the
        // history out to the stack
        asm("" : "+r"(mC));
        const __m128i last = _mm_castps_si128(mSlot[slot(Sections, R)]);
        const __m128 kept = _mm_castsi128_ps(_mm_shuffle_epi32(last, _MM_SHUFFLE(3, 2, 3, 2)));
        io.out(i, step<R>(io.in(i), std::make_integer_sequence<int, Sections>{}), kept);
    }
    // The histories stored after a run that ended before step R of a round.
    template <int R> __attribute__((always_inline)) void storeAt() noexcept
    {
        store<R>(std::make_integer_sequence<int, kSlots>{});
    }

  private:
    // y = c (x - y1) + x1 per section; section k+1's previous input is section k's previous output.
    template <int R, int... K>
    __attribute__((always_inline)) __m128 step(__m128 x, std::integer_sequence<int, K...>) noexcept
    {
        __m128 input = x;
        ((input = section<R, K>(input)), ...);
        mSlot[slot(Sections, R)] = x;
        return input;
    }
    template <int R, int K> __attribute__((always_inline)) __m128 section(__m128 input) noexcept
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_load_ps(mC[K]), _mm_sub_ps(input, mSlot[slot(K + 1, R)])),
                                    mSlot[slot(K, R)]);
        mSlot[slot(K, R)] = y; // section K's new output, in the register its previous input leaves
        return y;
    }
    template <int R, int... J>
    __attribute__((always_inline)) void store(std::integer_sequence<int, J...>) noexcept
    {
        (_mm_storeu_ps(mHistory[J], mSlot[slot(J, R)]), ...);
    }

    const float (*mC)[4];
    __m128 mSlot[kSlots];
    float (*mHistory)[4];
};

// With AVX2 (asked at run time): the same stage of two objects in one register, the first in the
// low half and the second in the high half; each half does what Stage does for its object, the
// same operations in the same order (no fused multiply-add), so the results are bit for bit.
// Every function of this road carries the target itself: clang does not carry a target pragma
// into templates.
#define HB_POLYPHASE_AVX2 __attribute__((target("avx2")))
#define HB_POLYPHASE_AVX2_INLINE __attribute__((target("avx2"), always_inline))
template <int Sections> class PairStage
{
  public:
    static constexpr int kSlots = Sections + 1;

    HB_POLYPHASE_AVX2 PairStage(float (*low)[4], float (*high)[4],
                                const LaneCoefficients<Sections>& lanes) noexcept
        : mC(lanes.wide), mLow(low), mHigh(high)
    {
        for (int j = 0; j < kSlots; ++j)
            mSlot[j] = _mm256_loadu2_m128(high[j], low[j]);
    }

    // Two pairs' runs, step by step in turn: two independent chains. The short stages take whole
    // rounds first, without asking at every step whether the run ends, and the last, partial round
    // asks; the long ones ask at every step (in whole rounds, the compiler runs out of registers for
    // their many buffer addresses and keeps them on the stack).
    template <class Io>
    HB_POLYPHASE_AVX2 static void runTwo(PairStage& a, PairStage& b, int n, const Io (&io)[4]) noexcept
    {
        int i = 0;
        if constexpr (Sections <= kShortSections)
            for (; i + kSlots <= n; i += kSlots)
                wholeRound(a, b, i, io, std::make_integer_sequence<int, kSlots>{});
        while (!round<0>(a, b, i, n, io))
        {
        }
    }

    // One pair's run, step by step: one chain, for a pair whose two halves each carry two objects'
    // single channels (the ways down of alike channels).
    template <class Io> HB_POLYPHASE_AVX2 static void runOne(PairStage& a, int n, const Io (&io)[2]) noexcept
    {
        int i = 0;
        while (!roundOne<0>(a, i, n, io))
        {
        }
    }

  private:
    static constexpr int slot(int role, int r) { return ((role - r) % kSlots + kSlots) % kSlots; }

    template <int R, class Io>
    HB_POLYPHASE_AVX2_INLINE static bool roundOne(PairStage& a, int& i, int n, const Io (&io)[2]) noexcept
    {
        if constexpr (R == kSlots)
            return false;
        else
        {
            if (i == n)
            {
                a.template storeAt<R>();
                return true;
            }
            a.template stepAt<R>(i, io[0], io[1]);
            ++i;
            return roundOne<R + 1>(a, i, n, io);
        }
    }

    template <class Io, int... R>
    HB_POLYPHASE_AVX2_INLINE static void wholeRound(PairStage& a, PairStage& b, int i, const Io (&io)[4],
                                                    std::integer_sequence<int, R...>) noexcept
    {
        ((a.template stepAt<R>(i + R, io[0], io[1]), b.template stepAt<R>(i + R, io[2], io[3])), ...);
    }

    template <int R, class Io>
    HB_POLYPHASE_AVX2_INLINE static bool round(PairStage& a, PairStage& b, int& i, int n,
                                               const Io (&io)[4]) noexcept
    {
        if constexpr (R == kSlots)
            return false;
        else
        {
            if (i == n)
            {
                a.template storeAt<R>();
                b.template storeAt<R>();
                return true;
            }
            a.template stepAt<R>(i, io[0], io[1]);
            b.template stepAt<R>(i, io[2], io[3]);
            ++i;
            return round<R + 1>(a, b, i, n, io);
        }
    }

    template <int R> HB_POLYPHASE_AVX2_INLINE void storeAt() noexcept
    {
        for (int j = 0; j < kSlots; ++j)
            _mm256_storeu2_m128(mHigh[j], mLow[j], mSlot[slot(j, R)]);
    }

    template <int R, class Io>
    HB_POLYPHASE_AVX2_INLINE void stepAt(int i, const Io& low, const Io& high) noexcept
    {
        asm("" : "+r"(mC));
        const __m256 kept = _mm256_permute_ps(mSlot[slot(Sections, R)], _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(low.in(i)), high.in(i), 1);
        const __m256 y = step<R>(x, std::make_integer_sequence<int, Sections>{});
        if constexpr (requires { low.outPair(i, y, kept, high); })
            low.outPair(i, y, kept, high);
        else
        {
            low.out(i, _mm256_castps256_ps128(y), _mm256_castps256_ps128(kept));
            high.out(i, _mm256_extractf128_ps(y, 1), _mm256_extractf128_ps(kept, 1));
        }
    }

    template <int R, int... K>
    HB_POLYPHASE_AVX2_INLINE __m256 step(__m256 x, std::integer_sequence<int, K...>) noexcept
    {
        __m256 input = x;
        ((input = section<R, K>(input)), ...);
        mSlot[slot(Sections, R)] = x;
        return input;
    }
    template <int R, int K> HB_POLYPHASE_AVX2_INLINE __m256 section(__m256 input) noexcept
    {
        const __m256 y =
            _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(mC[K]), _mm256_sub_ps(input, mSlot[slot(K + 1, R)])),
                          mSlot[slot(K, R)]);
        mSlot[slot(K, R)] = y;
        return y;
    }

    const float (*mC)[8];
    __m256 mSlot[kSlots];
    float (*mLow)[4];
    float (*mHigh)[4];
};

template <int Sections, class Io>
[[gnu::noinline]] HB_POLYPHASE_AVX2 void runPairsAvx2(float (*const (&h)[4])[4],
                                                      const LaneCoefficients<Sections>& lanes, int n,
                                                      const Io (&io)[4]) noexcept
{
    PairStage<Sections> first(h[0], h[1], lanes), second(h[2], h[3], lanes);
    // copies no store can reach, so the steps keep the buffers' addresses in registers instead of
    // reading them again after every store of samples
    const Io own[4] = {io[0], io[1], io[2], io[3]};
    PairStage<Sections>::runTwo(first, second, n, own);
}

// With AVX-512 (asked at run time): the same stage of four objects in one 512-bit register, object
// v in the v-th 128-bit quarter; each quarter does what Stage does for its object, the same
// operations in the same order (no fused multiply-add), so the results are bit for bit. One chain
// where PairStage runs two, at half the operations: for the ways down, whose six sections are
// bound by the ports, not by the chain's latency.
#define HB_POLYPHASE_AVX512 __attribute__((target("avx2,avx512f")))
#define HB_POLYPHASE_AVX512_INLINE __attribute__((target("avx2,avx512f"), always_inline))
template <int Sections> class QuadStage
{
  public:
    static constexpr int kSlots = Sections + 1;

    HB_POLYPHASE_AVX512 QuadStage(float (*const (&h)[4])[4], const LaneCoefficients<Sections>& lanes) noexcept
        : mHistories(h)
    {
        for (int k = 0; k < Sections; ++k)
        {
            const __m128 c = _mm_load_ps(lanes.c[k]);
            mC[k] = join(c, c, c, c);
        }
        for (int j = 0; j < kSlots; ++j)
            mSlot[j] = join(_mm_loadu_ps(h[0][j]), _mm_loadu_ps(h[1][j]), _mm_loadu_ps(h[2][j]),
                            _mm_loadu_ps(h[3][j]));
    }

    template <class Io> HB_POLYPHASE_AVX512 void run(int n, const Io (&io)[4]) noexcept
    {
        int i = 0;
        while (!round<0>(i, n, io))
        {
        }
    }

    // (the shuffles of the vector extension: gcc's cast and extract intrinsics of this width warn
    // of their undefined lanes)
    HB_POLYPHASE_AVX512_INLINE static __m512 join(__m128 a, __m128 b, __m128 c, __m128 d) noexcept
    {
        const __m256 low = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
        const __m256 high = __builtin_shufflevector(c, d, 0, 1, 2, 3, 4, 5, 6, 7);
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    template <int Q> HB_POLYPHASE_AVX512_INLINE static __m128 quarter(__m512 v) noexcept
    {
        return __builtin_shufflevector(v, v, 4 * Q, 4 * Q + 1, 4 * Q + 2, 4 * Q + 3);
    }

  private:
    static constexpr int slot(int role, int r) { return ((role - r) % kSlots + kSlots) % kSlots; }

    template <int R, class Io>
    HB_POLYPHASE_AVX512_INLINE bool round(int& i, int n, const Io (&io)[4]) noexcept
    {
        if constexpr (R == kSlots)
            return false;
        else
        {
            if (i == n)
            {
                for (int j = 0; j < kSlots; ++j)
                {
                    const __m512 v = mSlot[slot(j, R)];
                    _mm_storeu_ps(mHistories[0][j], quarter<0>(v));
                    _mm_storeu_ps(mHistories[1][j], quarter<1>(v));
                    _mm_storeu_ps(mHistories[2][j], quarter<2>(v));
                    _mm_storeu_ps(mHistories[3][j], quarter<3>(v));
                }
                return true;
            }
            stepAt<R>(i, io);
            ++i;
            return round<R + 1>(i, n, io);
        }
    }

    template <int R, class Io> HB_POLYPHASE_AVX512_INLINE void stepAt(int i, const Io (&io)[4]) noexcept
    {
        const __m512 last = mSlot[slot(Sections, R)];
        const __m512 kept =
            __builtin_shufflevector(last, last, 2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
        const __m512 x = join(io[0].in(i), io[1].in(i), io[2].in(i), io[3].in(i));
        Io::outQuad(io, i, step<R>(x, std::make_integer_sequence<int, Sections>{}), kept);
    }
    template <int R, int... K>
    HB_POLYPHASE_AVX512_INLINE __m512 step(__m512 x, std::integer_sequence<int, K...>) noexcept
    {
        __m512 input = x;
        ((input = section<R, K>(input)), ...);
        mSlot[slot(Sections, R)] = x;
        return input;
    }
    template <int R, int K> HB_POLYPHASE_AVX512_INLINE __m512 section(__m512 input) noexcept
    {
        const __m512 y = _mm512_add_ps(_mm512_mul_ps(mC[K], _mm512_sub_ps(input, mSlot[slot(K + 1, R)])),
                                       mSlot[slot(K, R)]);
        mSlot[slot(K, R)] = y;
        return y;
    }

    __m512 mC[Sections];
    __m512 mSlot[kSlots];
    float (*const (&mHistories)[4])[4];
};

template <int Sections, class Io>
[[gnu::noinline]] HB_POLYPHASE_AVX512 void runQuadAvx512(float (*const (&h)[4])[4],
                                                         const LaneCoefficients<Sections>& lanes, int n,
                                                         const Io (&io)[4]) noexcept
{
    QuadStage<Sections> stage(h, lanes);
    const Io own[4] = {io[0], io[1], io[2], io[3]};
    stage.run(n, own);
}

// Frames 0 .. the last whole eight of n, eight per step; the 128-bit road does the rest.
[[gnu::noinline]] HB_POLYPHASE_AVX2 int interleaveAvx2(int n, const float* left, const float* right,
                                                       float* out) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 l = _mm256_loadu_ps(left + i), r = _mm256_loadu_ps(right + i);
        const __m256 lo = _mm256_unpacklo_ps(l, r); // frames 0, 1 | 4, 5
        const __m256 hi = _mm256_unpackhi_ps(l, r); // frames 2, 3 | 6, 7
        _mm256_storeu_ps(out + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(out + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return i;
}

// As interleaveAvx2, the other way; each step reads its frames before it writes.
[[gnu::noinline]] HB_POLYPHASE_AVX2 int deInterleaveAvx2(int n, const float* src, float* left,
                                                         float* right) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 a = _mm256_loadu_ps(src + 2 * i), b = _mm256_loadu_ps(src + 2 * i + 8);
        const __m256 lo = _mm256_permute2f128_ps(a, b, 0x20); // frames 0, 1 | 4, 5
        const __m256 hi = _mm256_permute2f128_ps(a, b, 0x31); // frames 2, 3 | 6, 7
        _mm256_storeu_ps(left + i, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(right + i, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return i;
}
#undef HB_POLYPHASE_AVX2_INLINE
#undef HB_POLYPHASE_AVX2

std::atomic<bool> gWideAllowed{true};
std::atomic<bool> gFourPerRegisterAllowed{true};
std::atomic<bool> gAlikeAllowed{true};
const bool gHasAvx512 = HB_SystemInfo::getProcessorLevel() >= HB_SystemInfo::kProcessorLevelAVX512;

bool useAvx2() noexcept
{
    return HB_SystemInfo::hasAvx2() && gWideAllowed.load(std::memory_order_relaxed);
}

// The same stage of four objects: two at a time, step by step in turn, so that two independent
// chains of sections keep the vector unit busy where one waits on its own results, and the two
// histories still fit the registers. Each object's steps, and the operations of each step, are
// those of its own run.
template <int Sections> class FourStages
{
  public:
    FourStages(float (*const (&h)[4])[4], const LaneCoefficients<Sections>& lanes) noexcept
        : mHistories(h), mLanes(lanes)
    {
    }

    template <class Io> void run(int n, const Io (&io)[4]) noexcept
    {
        if constexpr (requires { Io::outQuad(io, 0, __m512{}, __m512{}); })
            if (useAvx2() && gHasAvx512 && gFourPerRegisterAllowed.load(std::memory_order_relaxed))
            {
                runQuadAvx512(mHistories, mLanes, n, io);
                return;
            }
        if (useAvx2())
        {
            runPairsAvx2(mHistories, mLanes, n, io);
            return;
        }
        for (int pair = 0; pair < 4; pair += 2)
        {
            Stage<Sections> first(mHistories[pair], mLanes), second(mHistories[pair + 1], mLanes);
            int i = 0;
            while (!round<0>(first, second, i, n, io[pair], io[pair + 1]))
            {
            }
        }
    }

  private:
    template <int R, class Io>
    __attribute__((always_inline)) static bool round(Stage<Sections>& first, Stage<Sections>& second, int& i,
                                                     int n, const Io& a, const Io& b) noexcept
    {
        if constexpr (R == Stage<Sections>::kSlots)
            return false;
        else
        {
            if (i == n)
            {
                first.template storeAt<R>();
                second.template storeAt<R>();
                return true;
            }
            first.template stepAt<R>(i, a);
            second.template stepAt<R>(i, b);
            ++i;
            return round<R + 1>(first, second, i, n, a, b);
        }
    }

    float (*const (&mHistories)[4])[4];
    const LaneCoefficients<Sections>& mLanes;
};

// Stage 0 of the way up: base-rate arrays to 2n frames.
struct UpFromArrays
{
    float* frames;
    const float* left;
    const float* right;

    __m128 in(int i) const noexcept { return _mm_setr_ps(left[i], right[i], left[i], right[i]); }
    void out(int i, __m128 y, __m128) const noexcept { _mm_store_ps(frames + 4 * i, y); }
};

// Stage 0 of the way up from base-rate frames (L, R): each frame one 64-bit read, doubled to
// (L, R, L, R), the vector UpFromArrays makes of its two arrays.
struct UpFromFrames
{
    float* frames;
    const float* source;

    __m128 in(int i) const noexcept
    {
        return _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(source + 2 * i)));
    }
    void out(int i, __m128 y, __m128) const noexcept { _mm_store_ps(frames + 4 * i, y); }
};

// A later stage of the way up, in place: frame i, spread to (L, R, L, R) beforehand, to 2 frames.
struct UpInPlace
{
    float* buf;

    __m128 in(int i) const noexcept { return _mm_load_ps(buf + 4 * i); }
    void out(int i, __m128 y, __m128) const noexcept { _mm_store_ps(buf + 4 * i, y); }
};

// The ways down's outputs of two objects at once (PairStage, objects low and high) and of four
// (QuadStage): the adds and scaling on one register, each part as out does it for its object.
#define HB_POLYPHASE_AVX2_INLINE __attribute__((target("avx2"), always_inline))
HB_POLYPHASE_AVX2_INLINE inline void storeFramePair(float* low, float* high, __m256 frames) noexcept
{
    _mm_storel_pi(reinterpret_cast<__m64*>(low), _mm256_castps256_ps128(frames));
    _mm_storel_pi(reinterpret_cast<__m64*>(high), _mm256_extractf128_ps(frames, 1));
}

// A stage of the way down before the last: 2m frames become m frames packed at the start of buf.
struct DownInPlace
{
    float* buf;

    __m128 in(int i) const noexcept { return _mm_load_ps(buf + 4 * i); }
    void out(int i, __m128 y, __m128 kept) const noexcept
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(buf + 2 * i), _mm_add_ps(y, kept));
    }
    HB_POLYPHASE_AVX2_INLINE void outPair(int i, __m256 y, __m256 kept,
                                          const DownInPlace& high) const noexcept
    {
        storeFramePair(buf + 2 * i, high.buf + 2 * i, _mm256_add_ps(y, kept));
    }
    HB_POLYPHASE_AVX512_INLINE static void outQuad(const DownInPlace (&io)[4], int i, __m512 y,
                                                   __m512 kept) noexcept
    {
        const __m512 frames = _mm512_add_ps(y, kept);
        storeFramePair(io[0].buf + 2 * i, io[1].buf + 2 * i,
                       __builtin_shufflevector(frames, frames, 0, 1, 2, 3, 4, 5, 6, 7));
        storeFramePair(io[2].buf + 2 * i, io[3].buf + 2 * i,
                       __builtin_shufflevector(frames, frames, 8, 9, 10, 11, 12, 13, 14, 15));
    }
};

// The last stage of the way down, scaled by 1/factor: its frames packed at the start of buf as
// above, to be split into the channel arrays afterwards.
struct DownScaled
{
    float* buf;
    __m128 gain;

    __m128 in(int i) const noexcept { return _mm_load_ps(buf + 4 * i); }
    void out(int i, __m128 y, __m128 kept) const noexcept
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(buf + 2 * i), _mm_mul_ps(_mm_add_ps(y, kept), gain));
    }
    HB_POLYPHASE_AVX2_INLINE void outPair(int i, __m256 y, __m256 kept, const DownScaled& high) const noexcept
    {
        storeFramePair(buf + 2 * i, high.buf + 2 * i,
                       _mm256_mul_ps(_mm256_add_ps(y, kept), _mm256_set_m128(high.gain, gain)));
    }
};

// The last stage of the four-object way down, scaled by 1/factor: each frame straight into the
// channel arrays, as DownScaled's frames split afterwards would be.
struct DownToChannels
{
    float* buf;
    float* left;
    float* right;
    __m128 gain;

    static void storeFrame(float* left, float* right, __m128 frame) noexcept
    {
        _mm_store_ss(left, frame);
        _mm_store_ss(right, _mm_shuffle_ps(frame, frame, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    __m128 in(int i) const noexcept { return _mm_load_ps(buf + 4 * i); }
    void out(int i, __m128 y, __m128 kept) const noexcept
    {
        storeFrame(left + i, right + i, _mm_mul_ps(_mm_add_ps(y, kept), gain));
    }
    HB_POLYPHASE_AVX2_INLINE void outPair(int i, __m256 y, __m256 kept,
                                          const DownToChannels& high) const noexcept
    {
        const __m256 frames = _mm256_mul_ps(_mm256_add_ps(y, kept), _mm256_set_m128(high.gain, gain));
        storeFrame(left + i, right + i, _mm256_castps256_ps128(frames));
        storeFrame(high.left + i, high.right + i, _mm256_extractf128_ps(frames, 1));
    }
    HB_POLYPHASE_AVX512_INLINE static void outQuad(const DownToChannels (&io)[4], int i, __m512 y,
                                                   __m512 kept) noexcept
    {
        using Quad = QuadStage<kLongSections>;
        const __m512 frames =
            _mm512_mul_ps(_mm512_add_ps(y, kept), Quad::join(io[0].gain, io[1].gain, io[2].gain, io[3].gain));
        storeFrame(io[0].left + i, io[0].right + i, Quad::quarter<0>(frames));
        storeFrame(io[1].left + i, io[1].right + i, Quad::quarter<1>(frames));
        storeFrame(io[2].left + i, io[2].right + i, Quad::quarter<2>(frames));
        storeFrame(io[3].left + i, io[3].right + i, Quad::quarter<3>(frames));
    }
};
// The last stage of the way down, scaled by 1/factor, for two objects whose channels are alike:
// the first object's left channel in the lanes of a left channel, the second's in those of a right
// one (their even samples, then their odd ones), and each output into both channels of its object.
struct DownAlikeToChannels
{
    const float* first; // the objects' frames, two samples (L, R, L, R) a step
    const float* second;
    float* firstOut[2]; // left, right
    float* secondOut[2];
    __m128 gain;

    HB_POLYPHASE_AVX2_INLINE __m128 in(int i) const noexcept
    {
        const __m128 evenOdd = _mm_shuffle_ps(_mm_load_ps(first + 4 * i), _mm_load_ps(second + 4 * i),
                                              _MM_SHUFFLE(2, 0, 2, 0)); // first's even, odd; second's
        return _mm_shuffle_ps(evenOdd, evenOdd, _MM_SHUFFLE(3, 1, 2, 0));
    }
    HB_POLYPHASE_AVX2_INLINE void storeBoth(int i, __m128 frame) const noexcept
    {
        _mm_store_ss(firstOut[0] + i, frame);
        _mm_store_ss(firstOut[1] + i, frame);
        const __m128 next = _mm_shuffle_ps(frame, frame, _MM_SHUFFLE(1, 1, 1, 1));
        _mm_store_ss(secondOut[0] + i, next);
        _mm_store_ss(secondOut[1] + i, next);
    }
    HB_POLYPHASE_AVX2_INLINE void outPair(int i, __m256 y, __m256 kept,
                                          const DownAlikeToChannels& high) const noexcept
    {
        const __m256 frames = _mm256_mul_ps(_mm256_add_ps(y, kept), _mm256_set_m128(high.gain, gain));
        storeBoth(i, _mm256_castps256_ps128(frames));
        high.storeBoth(i, _mm256_extractf128_ps(frames, 1));
    }
};

// The bits in which a stage history's lanes of the two channels differ, gathered into differ.
__m128i channelsDiffer(const float (*h)[4], __m128i differ) noexcept
{
#pragma GCC unroll 8
    for (int j = 0; j < 7; ++j)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h[j]));
        differ = _mm_or_si128(differ, _mm_xor_si128(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1))));
    }
    return differ;
}

// The last stage of the four objects' way down when their channels are alike: objects 0 and 1 in
// the low half of one register, 2 and 3 in the high half, one channel each, their histories taken
// from the left lanes and given back to both.
[[gnu::noinline]] __attribute__((target("avx2"))) void
downAlikeToArraysFour(float (*const (&h)[4])[4], const LaneCoefficients<kLongSections>& lanes,
                      float* const (&left)[4], float* const (&right)[4], float* const (&buf)[4], int n,
                      float scale) noexcept
{
    constexpr int kSlots = kLongSections + 1;
    alignas(16) float joined[2][kSlots][4];
    for (int pair = 0; pair < 2; ++pair)
        for (int j = 0; j < kSlots; ++j)
        {
            const float* a = h[2 * pair][j];
            const float* b = h[2 * pair + 1][j];
            _mm_store_ps(joined[pair][j], _mm_setr_ps(a[0], b[0], a[2], b[2]));
        }
    const __m128 gain = _mm_set1_ps(scale);
    const DownAlikeToChannels io[2] = {{buf[0], buf[1], {left[0], right[0]}, {left[1], right[1]}, gain},
                                       {buf[2], buf[3], {left[2], right[2]}, {left[3], right[3]}, gain}};
    PairStage<kLongSections> stage(joined[0], joined[1], lanes);
    PairStage<kLongSections>::runOne(stage, n, io);
    for (int pair = 0; pair < 2; ++pair)
        for (int j = 0; j < kSlots; ++j)
        {
            const __m128 x = _mm_load_ps(joined[pair][j]);
            _mm_storeu_ps(h[2 * pair][j], _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0)));
            _mm_storeu_ps(h[2 * pair + 1][j], _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1)));
        }
}
#undef HB_POLYPHASE_AVX512_INLINE
#undef HB_POLYPHASE_AVX512
#undef HB_POLYPHASE_AVX2_INLINE

template <int Sections, class Io>
void upFirst(float (*h)[4], const LaneCoefficients<Sections>& lanes, int n, const Io& io) noexcept
{
    Stage<Sections>(h, lanes).run(n, io);
}

// Each of m frames (L, R) at the start of buf spread to (L, R, L, R); from the end so no frame is
// overwritten unread.
void spreadFrames(float* buf, int m) noexcept
{
    for (int i = m - 1; i >= 0; --i)
    {
        const __m128 frame = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(buf + 2 * i)));
        _mm_store_ps(buf + 4 * i, _mm_movelh_ps(frame, frame));
    }
}

// m frames at the start of buf become 2m frames in place.
template <int Sections>
void upInPlace(float (*h)[4], const LaneCoefficients<Sections>& lanes, float* buf, int m) noexcept
{
    spreadFrames(buf, m);
    Stage<Sections>(h, lanes).run(m, UpInPlace{buf});
}

void downInPlace(float (*h)[4], const LaneCoefficients<kLongSections>& lanes, float* buf, int m) noexcept
{
    Stage<kLongSections>(h, lanes).run(m, DownInPlace{buf});
}

// 2n frames to the base-rate arrays, scaled by 1/factor.
void downToArrays(float (*h)[4], const LaneCoefficients<kLongSections>& lanes, float* left, float* right,
                  float* buf, int n, float scale) noexcept
{
    Stage<kLongSections>(h, lanes).run(n, DownScaled{buf, _mm_set1_ps(scale)});
    const float* frames = buf;
    HB_Polyphase::deInterleave(n, frames, left, right);
}

// The four-object forms of the functions above: object v's histories h[v] and buffers [v].
using FourHistories = float (*[4])[4];

template <int Sections, class Io>
void upFirstFour(const FourHistories& h, const LaneCoefficients<Sections>& lanes, int n,
                 const Io (&io)[4]) noexcept
{
    FourStages<Sections>(h, lanes).run(n, io);
}

template <int Sections>
void upInPlaceFour(const FourHistories& h, const LaneCoefficients<Sections>& lanes, float* const (&buf)[4],
                   int m) noexcept
{
    for (float* b : buf)
        spreadFrames(b, m);
    const UpInPlace io[4] = {{buf[0]}, {buf[1]}, {buf[2]}, {buf[3]}};
    FourStages<Sections>(h, lanes).run(m, io);
}

void downInPlaceFour(const FourHistories& h, const LaneCoefficients<kLongSections>& lanes,
                     float* const (&buf)[4], int m) noexcept
{
    const DownInPlace io[4] = {{buf[0]}, {buf[1]}, {buf[2]}, {buf[3]}};
    FourStages<kLongSections>(h, lanes).run(m, io);
}

void downToArraysFour(const FourHistories& h, const LaneCoefficients<kLongSections>& lanes,
                      float* const (&left)[4], float* const (&right)[4], float* const (&buf)[4], int n,
                      float scale) noexcept
{
    const __m128 gain = _mm_set1_ps(scale);
    const DownToChannels io[4] = {{buf[0], left[0], right[0], gain},
                                  {buf[1], left[1], right[1], gain},
                                  {buf[2], left[2], right[2], gain},
                                  {buf[3], left[3], right[3], gain}};
    FourStages<kLongSections>(h, lanes).run(n, io);
}

// Number of 2x stages for a factor, or -1 when the factor is not implemented.
int stagesOf(int factor) noexcept
{
    switch (factor)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    case 32:
        return 5;
    default:
        return -1;
    }
}

bool isAligned(const float* p) noexcept
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// The framework's assertion line, logged instead of thrown: this runs inside a render.
void logBadAlignment() noexcept
{
    HB_STD::debugPrint("%s", HB_ASSERT_TEXT("bad memory alignment"));
}

} // namespace

void HB_Polyphase::reset() noexcept
{
    std::memset(mUp, 0, sizeof(mUp));
    std::memset(mDown, 0, sizeof(mDown));
    mDownAlike = true;
}

void HB_Polyphase::upsampleBlock(float* out, const float* left, const float* right, int n,
                                 int stages) noexcept
{
    if (n <= 0) return;
    if (stages == 0)
    {
        interleave(n, left, right, out);
        return;
    }
    upsampleStages(out, UpFromArrays{out, left, right}, n, stages);
}

template <class Io> void HB_Polyphase::upsampleStages(float* out, const Io& first, int n, int stages) noexcept
{
    if (stages <= 3)
    {
        upFirst(mUp[0].v, kLanesS, n, first);
        for (int s = 1; s < stages; ++s)
            upInPlace(mUp[s].v, kLanesS, out, n << s);
    }
    else
    {
        upFirst(mUp[0].v, kLanesA, n, first);
        for (int s = 1; s < stages; ++s)
            upInPlace(mUp[s].v, kLanesA, out, n << s);
    }
}

void HB_Polyphase::downsampleBlock(float* left, float* right, float* in, int n, int stages) noexcept
{
    if (n <= 0) return;
    mDownAlike = false;
    if (stages == 0)
    {
        const float* src = in;
        deInterleave(n, src, left, right);
        return;
    }
    const LaneCoefficients<kLongSections>& lanes = stages <= 3 ? kLanesB : kLanesA;
    for (int s = stages - 1; s > 0; --s)
        downInPlace(mDown[s].v, lanes, in, n << s);
    downToArrays(mDown[0].v, lanes, left, right, in, n, 1.0f / float(1 << stages));
}

void HB_Polyphase::allowWideRegisters(bool allowed) noexcept
{
    gWideAllowed.store(allowed, std::memory_order_relaxed);
}

void HB_Polyphase::allowFourPerRegister(bool allowed) noexcept
{
    gFourPerRegisterAllowed.store(allowed, std::memory_order_relaxed);
}

bool HB_Polyphase::takesFour(int n, int factor, float* const (&buffers)[4]) noexcept
{
    if (n <= 0 || stagesOf(factor) <= 0) return false;
    for (const float* b : buffers)
        if (!isAligned(b)) return false;
    return true;
}

void HB_Polyphase::upsampleFour(HB_Polyphase* const (&p)[4], float* const (&out)[4],
                                const float* const (&left)[4], const float* const (&right)[4], int n,
                                int factor) noexcept
{
    if (!takesFour(n, factor, out))
    {
        for (int v = 0; v < 4; ++v)
            p[v]->upsample_Interleave(out[v], left[v], right[v], n, factor);
        return;
    }
    const UpFromArrays first[4] = {{out[0], left[0], right[0]},
                                   {out[1], left[1], right[1]},
                                   {out[2], left[2], right[2]},
                                   {out[3], left[3], right[3]}};
    upsampleFourStages(p, out, first, n, stagesOf(factor));
}

void HB_Polyphase::upsampleFourFrames(HB_Polyphase* const (&p)[4], float* const (&out)[4],
                                      const float* const (&frames)[4], int n, int factor) noexcept
{
    if (!takesFour(n, factor, out))
    {
        for (int v = 0; v < 4; ++v)
            p[v]->upsampleFrames(out[v], frames[v], n, factor);
        return;
    }
    const UpFromFrames first[4] = {
        {out[0], frames[0]}, {out[1], frames[1]}, {out[2], frames[2]}, {out[3], frames[3]}};
    upsampleFourStages(p, out, first, n, stagesOf(factor));
}

template <class Io>
void HB_Polyphase::upsampleFourStages(HB_Polyphase* const (&p)[4], float* const (&out)[4],
                                      const Io (&first)[4], int n, int stages) noexcept
{
    FourHistories h[kMaxStages];
    for (int s = 0; s < stages; ++s)
        for (int v = 0; v < 4; ++v)
            h[s][v] = p[v]->mUp[s].v;
    if (stages <= 3)
    {
        upFirstFour(h[0], kLanesS, n, first);
        for (int s = 1; s < stages; ++s)
            upInPlaceFour(h[s], kLanesS, out, n << s);
    }
    else
    {
        upFirstFour(h[0], kLanesA, n, first);
        for (int s = 1; s < stages; ++s)
            upInPlaceFour(h[s], kLanesA, out, n << s);
    }
}

void HB_Polyphase::downsampleFour(HB_Polyphase* const (&p)[4], float* const (&left)[4],
                                  float* const (&right)[4], float* const (&in)[4], int n, int factor) noexcept
{
    if (!takesFour(n, factor, in))
    {
        for (int v = 0; v < 4; ++v)
            p[v]->downsample_DeInterleave(left[v], right[v], in[v], n, factor);
        return;
    }
    const int stages = stagesOf(factor);
    downsampleFourStages(p, in, n, stages,
                         [&](const FourHistories& h, const LaneCoefficients<kLongSections>& lanes)
                         { downToArraysFour(h, lanes, left, right, in, n, 1.0f / float(1 << stages)); });
}

template <class Last>
void HB_Polyphase::downsampleFourStages(HB_Polyphase* const (&p)[4], float* const (&in)[4], int n, int stages,
                                        const Last& last) noexcept
{
    const LaneCoefficients<kLongSections>& lanes = stages <= 3 ? kLanesB : kLanesA;
    FourHistories h;
    for (int s = stages - 1; s > 0; --s)
    {
        for (int v = 0; v < 4; ++v)
            h[v] = p[v]->mDown[s].v;
        downInPlaceFour(h, lanes, in, n << s);
    }
    for (int v = 0; v < 4; ++v)
    {
        h[v] = p[v]->mDown[0].v;
        p[v]->mDownAlike = false;
    }
    last(h, lanes);
}

void HB_Polyphase::downsampleFourAlike(HB_Polyphase* const (&p)[4], float* const (&left)[4],
                                       float* const (&right)[4], float* const (&in)[4], int n,
                                       int factor) noexcept
{
    static_assert(kHistoryVectors == 7); // channelsDiffer's
    const int stages = stagesOf(factor);
    bool alike = takesFour(n, factor, in) && useAvx2() && gAlikeAllowed.load(std::memory_order_relaxed);
    if (alike)
    {
        __m128i differ = _mm_setzero_si128();
        for (int s = 0; s < stages; ++s)
            for (const HB_Polyphase* object : p)
                differ = channelsDiffer(object->mDown[s].v, differ);
        alike = _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
    }
    if (!alike)
    {
        downsampleFour(p, left, right, in, n, factor);
        return;
    }
    downsampleFourStages(p, in, n, stages,
                         [&](const FourHistories& h, const LaneCoefficients<kLongSections>& lanes)
                         { downAlikeToArraysFour(h, lanes, left, right, in, n, 1.0f / float(1 << stages)); });
}

bool HB_PolyphaseAlikeDown::takes(HB_Polyphase* const (&p)[4], float* const (&in)[4], int n) noexcept
{
    static_assert(kSections == kLongSections && kSlots == HB_Polyphase::kHistoryVectors);
    if (n <= 0 || n % 8 != 0 || n > kMaxSamples || !HB_Polyphase::takesFour(1, 2, in) || !useAvx2() ||
        !gAlikeAllowed.load(std::memory_order_relaxed))
        return false;
    // histories that this stage left, or that the last look found alike, are looked at no more
    if (p[0]->mDownAlike && p[1]->mDownAlike && p[2]->mDownAlike && p[3]->mDownAlike) return true;
    __m128i differ = _mm_setzero_si128();
    for (const HB_Polyphase* object : p)
        differ = channelsDiffer(object->mDown[0].v, differ);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xFFFF) return false;
    for (HB_Polyphase* object : p)
        object->mDownAlike = true;
    return true;
}

// The histories joined as downAlikeToArraysFour joins them: each object's left lanes, objects 0 and
// 1 in the low half and 2 and 3 in the high half.
__attribute__((target("avx2")))
HB_PolyphaseAlikeDown::HB_PolyphaseAlikeDown(HB_Polyphase* const (&p)[4], float* const (&left)[4],
                                             float* const (&right)[4], int n, Staged& staged) noexcept
    : mC(kLanesB.wide), mStaged(staged.pairs), mNext(staged.pairs), mSamples(n)
{
    for (int v = 0; v < 4; ++v)
    {
        mHistory[v] = p[v]->mDown[0].v;
        mLeft[v] = left[v];
        mRight[v] = right[v];
    }
    for (int j = 0; j < kSlots; ++j)
    {
        // objects 0 | 2 and 1 | 3, then lanes 0 and 2 of each: (0, 0, 1, 1) -> (0, 1, 0, 1)
        const __m256 objects02 = _mm256_set_m128(_mm_loadu_ps(mHistory[2][j]), _mm_loadu_ps(mHistory[0][j]));
        const __m256 objects13 = _mm256_set_m128(_mm_loadu_ps(mHistory[3][j]), _mm_loadu_ps(mHistory[1][j]));
        mSlot[j] = _mm256_permute_ps(_mm256_shuffle_ps(objects02, objects13, _MM_SHUFFLE(2, 0, 2, 0)),
                                     _MM_SHUFFLE(3, 1, 2, 0));
    }
}

__attribute__((target("avx2"))) void
HB_PolyphaseAlikeDown::storeHistories(Histories h, const __m256 (&ordered)[kSlots]) noexcept
{
    for (int j = 0; j < kSlots; ++j)
        for (int pair = 0; pair < 2; ++pair)
        {
            const __m128 x =
                pair == 0 ? _mm256_castps256_ps128(ordered[j]) : _mm256_extractf128_ps(ordered[j], 1);
            _mm_storeu_ps(h.at[2 * pair][j], _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0)));
            _mm_storeu_ps(h.at[2 * pair + 1][j], _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1)));
        }
}

// Four rows of staged pairs a turn: as 64-bit pairs, row j holds objects 0 to 3's pair j, and a 4 x 4
// transposition of pairs gives each object's pairs j .. j + 3, eight samples in one register.
__attribute__((target("avx2"))) void HB_PolyphaseAlikeDown::putOut(Outputs o, const float (*staged)[8],
                                                                   int n) noexcept
{
    for (int j = 0; j < n / 2; j += 4)
    {
        const __m256d r0 = _mm256_castps_pd(_mm256_load_ps(staged[j]));
        const __m256d r1 = _mm256_castps_pd(_mm256_load_ps(staged[j + 1]));
        const __m256d r2 = _mm256_castps_pd(_mm256_load_ps(staged[j + 2]));
        const __m256d r3 = _mm256_castps_pd(_mm256_load_ps(staged[j + 3]));
        const __m256d t0 = _mm256_unpacklo_pd(r0, r1); // objects 0 | 2: pairs j, j + 1
        const __m256d t1 = _mm256_unpackhi_pd(r0, r1); // objects 1 | 3
        const __m256d t2 = _mm256_unpacklo_pd(r2, r3); // objects 0 | 2: pairs j + 2, j + 3
        const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
        const __m256 run0 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x20));
        const __m256 run1 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x20));
        const __m256 run2 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x31));
        const __m256 run3 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x31));
        _mm256_storeu_ps(o.left[0] + 2 * j, run0);
        _mm256_storeu_ps(o.right[0] + 2 * j, run0);
        _mm256_storeu_ps(o.left[1] + 2 * j, run1);
        _mm256_storeu_ps(o.right[1] + 2 * j, run1);
        _mm256_storeu_ps(o.left[2] + 2 * j, run2);
        _mm256_storeu_ps(o.right[2] + 2 * j, run2);
        _mm256_storeu_ps(o.left[3] + 2 * j, run3);
        _mm256_storeu_ps(o.right[3] + 2 * j, run3);
    }
}

bool HB_PolyphaseAlikeUp::takes(int n) noexcept
{
    static_assert(kSections == kShortSections && kSlots <= HB_Polyphase::kHistoryVectors);
    return n > 0 && n % 4 == 0 && n <= kMaxFrames && useAvx2() &&
           gAlikeAllowed.load(std::memory_order_relaxed);
}

// The histories' left lanes, object v's even one in lane v of the low half and its odd one in lane v
// of the high half.
__attribute__((target("avx2")))
HB_PolyphaseAlikeUp::HB_PolyphaseAlikeUp(HB_Polyphase* const (&p)[4], const float* const (&in)[4], int n,
                                         Input input, Gathered& gathered) noexcept
    : mC(kAlikeUpLanes.c), mSamples(gathered.samples)
{
    for (int v = 0; v < 4; ++v)
        mHistory[v] = p[v]->mUp[0].v;
    for (int j = 0; j < kSlots; ++j)
    {
        // lanes 0 and 2 of objects 0, 1 and of 2, 3, then the four lanes 0 and the four lanes 2
        const __m128 first = _mm_shuffle_ps(_mm_loadu_ps(mHistory[0][j]), _mm_loadu_ps(mHistory[1][j]),
                                            _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 second = _mm_shuffle_ps(_mm_loadu_ps(mHistory[2][j]), _mm_loadu_ps(mHistory[3][j]),
                                             _MM_SHUFFLE(2, 0, 2, 0));
        mSlot[j] = _mm256_set_m128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)),
                                   _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    if (input == Input::kChannel)
        gatherChannels(in, n);
    else
        gatherFrames(in, n);
}

// Four base-rate frames of the four objects a turn.
__attribute__((target("avx2"))) void HB_PolyphaseAlikeUp::gatherFrames(const float* const (&in)[4],
                                                                       int n) noexcept
{
    const float* const frames[4] = {in[0], in[1], in[2], in[3]}; // as gatherChannels
    float(*const samples)[4] = mSamples;
    for (int i = 0; i < n; i += 4)
    {
        __m256 v[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            v[k] = _mm256_loadu_ps(frames[k] + 2 * i);
        // objects 0 and 1's left samples i, i + 1 (i + 2, i + 3 in the high half), then 2 and 3's
        const __m256 first = _mm256_shuffle_ps(v[0], v[1], _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 second = _mm256_shuffle_ps(v[2], v[3], _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 even = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)); // i | i + 2
        const __m256 odd = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));  // i + 1 | i + 3
        _mm256_storeu_ps(samples[i], _mm256_permute2f128_ps(even, odd, 0x20));
        _mm256_storeu_ps(samples[i + 2], _mm256_permute2f128_ps(even, odd, 0x31));
    }
}

// Eight base-rate samples of the four objects a turn, four at the end: a transposition.
__attribute__((target("avx2"))) void HB_PolyphaseAlikeUp::gatherChannels(const float* const (&in)[4],
                                                                         int n) noexcept
{
    // in registers: the stores could reach the pointers otherwise
    const float* const channels[4] = {in[0], in[1], in[2], in[3]};
    float(*const samples)[4] = mSamples;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256 v[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            v[k] = _mm256_loadu_ps(channels[k] + i);
        const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]); // 0 and 1's samples i, i + 1 | i + 4, i + 5
        const __m256 t1 = _mm256_unpackhi_ps(v[0], v[1]); // i + 2, i + 3 | i + 6, i + 7
        const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]);
        const __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
        const __m256 r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)); // sample i | i + 4
        const __m256 r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)); // i + 1 | i + 5
        const __m256 r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)); // i + 2 | i + 6
        const __m256 r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2)); // i + 3 | i + 7
        _mm256_storeu_ps(samples[i], _mm256_permute2f128_ps(r0, r1, 0x20));
        _mm256_storeu_ps(samples[i + 2], _mm256_permute2f128_ps(r2, r3, 0x20));
        _mm256_storeu_ps(samples[i + 4], _mm256_permute2f128_ps(r0, r1, 0x31));
        _mm256_storeu_ps(samples[i + 6], _mm256_permute2f128_ps(r2, r3, 0x31));
    }
    if (i < n)
    {
        __m128 r0 = _mm_loadu_ps(channels[0] + i), r1 = _mm_loadu_ps(channels[1] + i);
        __m128 r2 = _mm_loadu_ps(channels[2] + i), r3 = _mm_loadu_ps(channels[3] + i);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(samples[i], r0);
        _mm_storeu_ps(samples[i + 1], r1);
        _mm_storeu_ps(samples[i + 2], r2);
        _mm_storeu_ps(samples[i + 3], r3);
    }
}

// Each object's lanes back as the stage keeps them: (even, even, odd, odd).
__attribute__((target("avx2"))) void
HB_PolyphaseAlikeUp::storeHistories(Histories h, const __m256 (&slots)[kSlots]) noexcept
{
    for (int j = 0; j < kSlots; ++j)
    {
        const __m128 low = _mm256_castps256_ps128(slots[j]), high = _mm256_extractf128_ps(slots[j], 1);
        const __m128 first = _mm_unpacklo_ps(low, high); // objects 0 and 1: even, odd, even, odd
        const __m128 second = _mm_unpackhi_ps(low, high);
        _mm_storeu_ps(h.at[0][j], _mm_shuffle_ps(first, first, _MM_SHUFFLE(1, 1, 0, 0)));
        _mm_storeu_ps(h.at[1][j], _mm_shuffle_ps(first, first, _MM_SHUFFLE(3, 3, 2, 2)));
        _mm_storeu_ps(h.at[2][j], _mm_shuffle_ps(second, second, _MM_SHUFFLE(1, 1, 0, 0)));
        _mm_storeu_ps(h.at[3][j], _mm_shuffle_ps(second, second, _MM_SHUFFLE(3, 3, 2, 2)));
    }
}

bool HB_Polyphase::upChannelsAlike(int factor) const noexcept
{
    const int stages = stagesOf(factor);
    if (stages <= 0) return true;
    __m128i differ = channelsDiffer(mUp[0].v, _mm_setzero_si128());
    for (int s = 1; s < stages; ++s)
        differ = channelsDiffer(mUp[s].v, differ);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
}

void HB_Polyphase::allowAlikeChannels(bool allowed) noexcept
{
    gAlikeAllowed.store(allowed, std::memory_order_relaxed);
}

void HB_Polyphase::upsample_Interleave(float* out, const float* left, const float* right, int n,
                                       int factor) noexcept
{
    upsampleWithResetAt(out, left, right, n, factor, -1);
}

void HB_Polyphase::upsampleFrames(float* out, const float* frames, int n, int factor) noexcept
{
    int stages = stagesOf(factor);
    if (stages < 0)
    {
        HB_STD::debugPrint("The given oversampling factor %d has not been implemented for upsampleFrames()",
                           factor);
        stages = 0;
    }
    if (n <= 0) return;
    if (stages == 0)
    {
        std::memcpy(out, frames, sizeof(float) * 2 * static_cast<size_t>(n));
        return;
    }
    if (!isAligned(out))
    {
        logBadAlignment();
        return;
    }
    upsampleStages(out, UpFromFrames{out, frames}, n, stages);
}

void HB_Polyphase::downsample_DeInterleave(float* left, float* right, float* in, int n, int factor) noexcept
{
    downsampleWithResetAt(left, right, in, n, factor, -1);
}

void HB_Polyphase::upsampleWithResetAt(float* out, const float* left, const float* right, int n, int factor,
                                       int resetPos) noexcept
{
    int stages = stagesOf(factor);
    if (stages < 0)
    {
        HB_STD::debugPrint(
            "The given oversampling factor %d has not been implemented for upsample_Interleave()", factor);
        stages = 0;
    }
    if (n <= 0) return;
    if (stages > 0 && !isAligned(out))
    {
        logBadAlignment();
        return;
    }
    if (resetPos < 0 || resetPos >= n)
    {
        upsampleBlock(out, left, right, n, stages);
        return;
    }
    upsampleBlock(out, left, right, resetPos, stages);
    std::memset(mUp, 0, sizeof(mUp));
    upsampleBlock(out + (2 * resetPos << stages), left + resetPos, right + resetPos, n - resetPos, stages);
}

void HB_Polyphase::downsampleWithResetAt(float* left, float* right, float* in, int n, int factor,
                                         int resetPos) noexcept
{
    int stages = stagesOf(factor);
    if (stages < 0)
    {
        HB_STD::debugPrint(
            "The given oversampling factor %d has not been implemented for downsample_DeInterleave()",
            factor);
        stages = 0;
    }
    if (n <= 0) return;
    if (stages > 0 && !isAligned(in))
    {
        logBadAlignment();
        return;
    }
    if (resetPos < 0 || resetPos >= n)
    {
        downsampleBlock(left, right, in, n, stages);
        return;
    }
    downsampleBlock(left, right, in, resetPos, stages);
    std::memset(mDown, 0, sizeof(mDown));
    downsampleBlock(left + resetPos, right + resetPos, in + (2 * resetPos << stages), n - resetPos, stages);
}

void HB_Polyphase::interleave(int n, const float* left, const float* right, float* out) noexcept
{
    int i = useAvx2() ? interleaveAvx2(n, left, right, out) : 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps(left + i), r = _mm_loadu_ps(right + i);
        _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
    }
    for (; i < n; ++i)
    {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void HB_Polyphase::deInterleave(int n, const float*& src, float*& left, float*& right) noexcept
{
    if (n <= 0) return;
    int i = useAvx2() ? deInterleaveAvx2(n, src, left, right) : 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps(src + 2 * i), b = _mm_loadu_ps(src + 2 * i + 4);
        _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        left[i] = src[2 * i];
        right[i] = src[2 * i + 1];
    }
    src += 2 * n;
    left += n;
    right += n;
}
