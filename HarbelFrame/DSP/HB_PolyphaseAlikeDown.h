#pragma once
/* The last stage of HB_Polyphase::downsampleFourAlike at factor 2, as steps the caller drives
   itself: an owner whose own loop makes the oversampled samples (a filter's kernel) hands each pair
   of them over as it makes them, and the stage's chain of sections fills the slots the kernel's
   own chain leaves idle. Each step does what that stage's step does, the same operations in the
   same order (no fused multiply-add), so the outputs and histories are bit for bit those of
   downsampleFourAlike. AVX2 only: the caller asks takes() first.

   The steps come two at a time, in order from base-rate sample 0, and the four objects' two
   base-rate samples go in one store to the next row of a buffer of the caller's (Staged), not in
   eight to the arrays: finish<R>() puts them out, each
   object's run in whole registers, and stores the histories after a run whose last step came
   before place R. The steps run in rounds of kSlots, each naming its place R in the round (the
   histories move by one register a step, none copied). */

#include <immintrin.h>
#include <utility>

class HB_Polyphase;

class HB_PolyphaseAlikeDown
{
  public:
    static constexpr int kSections = 6;
    static constexpr int kSlots = kSections + 1;
    static constexpr int kMaxSamples = 64;

    // Where a run's base-rate samples wait for finish: two steps' samples of the four objects a row.
    struct Staged
    {
        alignas(32) float pairs[kMaxSamples / 2][8];
    };

    // Whether downsampleFourAlike would take its alike road for these objects at factor 2 with
    // buffers in (the processor, the switches, the buffers' alignment, and every history's two
    // channels alike), for n base-rate samples (a multiple of 8 up to kMaxSamples): only then does
    // this stage stand for it. The histories are looked at only where a way down other than this
    // stage's has moved them since they were last found alike (as a reset's zeros are).
    static bool takes(HB_Polyphase* const (&p)[4], float* const (&in)[4], int n) noexcept;

    // The objects' last-stage histories, the arrays the n base-rate samples go to (each object's
    // sample into both its channels) and where they wait until then.
    __attribute__((target("avx2")))
    HB_PolyphaseAlikeDown(HB_Polyphase* const (&p)[4], float* const (&left)[4], float* const (&right)[4],
                          int n, Staged& staged) noexcept;

    // The next two base-rate samples from x0 and x1, at places R and R + 1 of the round. Each x holds
    // objects 0 and 1's two oversampled samples in the low half as (0 even, 1 even, 0 odd, 1 odd),
    // objects 2 and 3's likewise in the high half.
    template <int R>
    __attribute__((target("avx2"), always_inline)) void stepTwo(__m256 x0, __m256 x1) noexcept
    {
        const __m256 first = step<R>(x0);
        storeTwo(first, step<(R + 1) % kSlots>(x1));
    }
    // stepTwo in its parts, so that a caller can put work of its own between the two steps: the step
    // at place R (objects 0 and 1's base-rate samples in lanes 0 and 1, 2 and 3's in lanes 4 and 5),
    // and the next two steps' samples stored.
    template <int R> __attribute__((target("avx2"), always_inline)) __m256 step(__m256 x) noexcept
    {
        return back<R>(front<R>(x), x);
    }
    // The step at place R in two halves: front takes x through the first kFrontSections sections,
    // back takes front's result on through the rest and gives the step's samples. Called in the
    // order back of one step, front of the next, the two wait on nothing of each other (the next
    // front reads of back's slots only x), so a caller that makes each front a call before its back
    // finds every section's inputs ready and no chain longer than half a step's.
    static constexpr int kFrontSections = kSections / 2;
    template <int R> __attribute__((target("avx2"), always_inline)) __m256 front(__m256 x) noexcept
    {
        asm("" : "+r"(mC)); // the coefficients stay memory operands, the histories in registers
        return sections<R, 0>(x, std::make_integer_sequence<int, kFrontSections>{});
    }
    template <int R>
    __attribute__((target("avx2"), always_inline)) __m256 back(__m256 fromFront, __m256 x) noexcept
    {
        asm("" : "+r"(mC));
        const __m256 kept = _mm256_permute_ps(mSlot[slot(kSections, R)], _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 y = sections<R, kFrontSections>(
            fromFront, std::make_integer_sequence<int, kSections - kFrontSections>{});
        mSlot[slot(kSections, R)] = x;
        return _mm256_mul_ps(_mm256_add_ps(y, kept), _mm256_set1_ps(0.5f));
    }
    __attribute__((target("avx2"), always_inline)) void storeTwo(__m256 first, __m256 second) noexcept
    {
        // objects 0, 1 | 2, 3: (first, second) each; a row a call, not an index's, saves the loop
        // the row's address (a shift, a sign extension and an add a round)
        _mm256_store_ps(*mNext++, _mm256_unpacklo_ps(first, second));
    }

    template <int R> __attribute__((target("avx2"), always_inline)) void finish() noexcept
    {
        __m256 ordered[kSlots];
        for (int j = 0; j < kSlots; ++j)
            ordered[j] = mSlot[slot(j, R)];
        storeHistories(Histories{{mHistory[0], mHistory[1], mHistory[2], mHistory[3]}}, ordered);
        putOut(
            Outputs{{mLeft[0], mLeft[1], mLeft[2], mLeft[3]}, {mRight[0], mRight[1], mRight[2], mRight[3]}},
            mStaged, mSamples);
    }

  private:
    static constexpr int slot(int role, int r) { return ((role - r) % kSlots + kSlots) % kSlots; }

    // Sections From + K in order.
    template <int R, int From, int... K>
    __attribute__((target("avx2"), always_inline)) __m256 sections(__m256 x,
                                                                   std::integer_sequence<int, K...>) noexcept
    {
        __m256 input = x;
        ((input = section<R, From + K>(input)), ...);
        return input;
    }
    // y = c (x - y1) + x1; section K+1's previous input is section K's previous output
    template <int R, int K>
    __attribute__((target("avx2"), always_inline)) __m256 section(__m256 input) noexcept
    {
        const __m256 y =
            _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(mC[K]), _mm256_sub_ps(input, mSlot[slot(K + 1, R)])),
                          mSlot[slot(K, R)]);
        mSlot[slot(K, R)] = y;
        return y;
    }
    // The histories' and the arrays' places by value, not through this: a copy of the object in its
    // caller's frame then never escapes, so no store of theirs can reach its pointers and histories.
    struct Histories
    {
        float (*at[4])[4];
    };
    struct Outputs
    {
        float* left[4];
        float* right[4];
    };
    __attribute__((target("avx2"))) static void storeHistories(Histories h,
                                                               const __m256 (&ordered)[kSlots]) noexcept;
    // The n staged samples of each object into both its arrays.
    __attribute__((target("avx2"))) static void putOut(Outputs o, const float (*staged)[8], int n) noexcept;

    const float (*mC)[8];
    __m256 mSlot[kSlots];
    float (*mHistory[4])[4];
    float* mLeft[4];
    float* mRight[4];
    float (*mStaged)[8];
    float (*mNext)[8]; // storeTwo's row
    int mSamples;
};
