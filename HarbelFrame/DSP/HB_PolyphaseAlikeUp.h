#pragma once
/* The stage of HB_Polyphase::upsampleFourFrames at factor 2, for four objects whose base-rate frames
   and way-up histories hold the same bits left and right (centred voices: upChannelsAlike), as steps
   the caller drives: an owner whose own loop takes the oversampled samples (a filter's kernel) makes
   each base-rate sample's two of them as it needs them, and they never go through memory. One
   channel of the four objects in one register, the even branch in the low half and the odd one in the
   high half; each lane does what its object's left lanes do in that stage, the same operations in the
   same order (no fused multiply-add), so the samples and the histories are bit for bit those of
   upsampleFourFrames. AVX2 only: the caller asks takes() first.

   The constructor gathers the four objects' left samples, a base-rate sample's four side by side,
   from their frames or from one channel of theirs (both channels hold the same bits), into a buffer
   of the caller's (Gathered), so that the stage itself is a few registers' worth that a loop can
   copy and keep in registers; steps run on them in order from base-rate sample 0, and finish()
   stores the histories after the last. */

#include <immintrin.h>

class HB_Polyphase;

class HB_PolyphaseAlikeUp
{
  public:
    static constexpr int kSections = 2;
    static constexpr int kSlots = kSections + 1;
    static constexpr int kMaxFrames = 64;

    // Whether this stage stands for upsampleFourFrames at factor 2 for n base-rate frames (a multiple
    // of 4 up to kMaxFrames): the processor and the switches (HB_Polyphase::allowWideRegisters,
    // allowAlikeChannels). The caller knows the frames and histories alike.
    static bool takes(int n) noexcept;

    enum class Input
    {
        kFrames,  // each object's base-rate frames (left, right)
        kChannel, // each object's base-rate samples of one channel
    };

    // Where the gathered samples lie: four floats (the four objects' left samples) a base-rate sample.
    struct Gathered
    {
        alignas(16) float samples[kMaxFrames][4];
    };

    // The objects' histories, and each object's n base-rate samples as input says, into gathered.
    __attribute__((target("avx2")))
    HB_PolyphaseAlikeUp(HB_Polyphase* const (&p)[4], const float* const (&in)[4], int n, Input input,
                        Gathered& gathered) noexcept;

    // The gathered samples: the steps read them from where the caller points.
    const float* samples() const noexcept { return mSamples[0]; }

    // The base-rate samples at and after at (from samples(), in order): the four objects' oversampled
    // frames 2i in the low half and 2i + 1 in the high half of each of first and second.
    __attribute__((target("avx2"), always_inline)) void stepTwo(const float* at, __m256& first,
                                                                __m256& second) noexcept
    {
        const float(*c)[8] = mC;
        asm("" : "+r"(c)); // the coefficients stay memory operands
        const __m256 x0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(at));
        const __m256 x1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(at + 4));
        const __m256 a0 = section(c[0], x0, mSlot[1], mSlot[0]);
        first = section(c[1], a0, mSlot[2], mSlot[1]);
        const __m256 a1 = section(c[0], x1, a0, x0);
        second = section(c[1], a1, first, a0);
        mSlot[0] = x1;
        mSlot[1] = a1;
        mSlot[2] = second;
    }
    // As stepTwo, one base-rate sample.
    __attribute__((target("avx2"), always_inline)) __m256 step(const float* at) noexcept
    {
        const float(*c)[8] = mC;
        asm("" : "+r"(c));
        const __m256 x = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(at));
        const __m256 a = section(c[0], x, mSlot[1], mSlot[0]);
        const __m256 y = section(c[1], a, mSlot[2], mSlot[1]);
        mSlot[0] = x;
        mSlot[1] = a;
        mSlot[2] = y;
        return y;
    }

    __attribute__((target("avx2"), always_inline)) void finish() noexcept
    {
        const __m256 slots[kSlots] = {mSlot[0], mSlot[1], mSlot[2]}; // mSlot's place stays unseen
        storeHistories(Histories{{mHistory[0], mHistory[1], mHistory[2], mHistory[3]}}, slots);
    }

  private:
    // y = c (x - y1) + x1 (the section's previous output and input; a section's previous input is
    // the previous section's previous output)
    __attribute__((target("avx2"), always_inline)) static __m256 section(const float* c, __m256 x, __m256 y1,
                                                                         __m256 x1) noexcept
    {
        return _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(c), _mm256_sub_ps(x, y1)), x1);
    }

    __attribute__((target("avx2"))) void gatherFrames(const float* const (&frames)[4], int n) noexcept;
    __attribute__((target("avx2"))) void gatherChannels(const float* const (&channels)[4], int n) noexcept;
    // The histories' places by value, not through this: a copy of the stage in its caller's frame then
    // never escapes, so no store of the caller's can reach its histories.
    struct Histories
    {
        float (*at[4])[4];
    };
    __attribute__((target("avx2"))) static void storeHistories(Histories h,
                                                               const __m256 (&slots)[kSlots]) noexcept;

    const float (*mC)[8];
    __m256 mSlot[kSlots]; // the first section's previous input, then each section's previous output
    float (*mHistory[4])[4];
    float (*mSamples)[4];
};
