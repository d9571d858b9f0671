#pragma once
/* Sample sanitising and pan laws, shared by the engine's render loop and the mixer stages.

   Sanitising replaces every float that is not normal (zero, denormal, infinity, NaN) by +0, so
   no NaN, infinity or denormal leaves the engine or feeds the next block.

   A pan law turns one position p in -1 .. 1 (negative = left) into a 2-by-2 gain matrix:
     left out  = LL * left in + RL * right in
     right out = LR * left in + RR * right in
   Both sides follow panLawGain(x) = 1.829 x - 0.829 x^2; panLawGain(0.5) = 0.70725 (about -3 dB).
   A NaN position gives the matrix of position 0. Callers scale the gains by their volume and ramp
   them over the block. */

#include "Core/Params/HB_Types.h"

#include <bit>
#include <cstdint>
#include <emmintrin.h>

// Keeps normal floats (sign included), writes +0 over the rest; count is in floats.
void sanitizeSamples(float* data, const int* count) noexcept;
// The same over vectorCount groups of four floats; data is 16-byte aligned.
void sanitizeSamplesVec(float* data, int vectorCount) noexcept;

namespace HB_SampleToolsDetail
{
// The bits of the first 4 * fours floats ORed together, sixteen floats a step, four registers side
// by side.
template <bool kAligned>
[[gnu::always_inline]] inline __m128i orOfFours(const float* data, int32_t fours) noexcept
{
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    const auto at = [data](int32_t k)
    {
        const auto* p = reinterpret_cast<const __m128i*>(data + k);
        return kAligned ? _mm_load_si128(p) : _mm_loadu_si128(p);
    };
    const int32_t n = fours * 4;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        a = _mm_or_si128(a, at(i));
        b = _mm_or_si128(b, at(i + 4));
        c = _mm_or_si128(c, at(i + 8));
        d = _mm_or_si128(d, at(i + 12));
    }
    for (; i < n; i += 4)
        a = _mm_or_si128(a, at(i));
    return _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
}

// holdsPlusZero from one kind of read.
template <bool kAligned>
[[gnu::always_inline]] inline bool holdsPlusZeroReading(const float* data, int32_t count) noexcept
{
    const int32_t fours = count > 0 ? count / 4 : 0;
    const __m128i all = orOfFours<kAligned>(data, fours);
    uint32_t rest = 0;
    for (int32_t i = fours * 4; i < count; ++i)
        rest |= std::bit_cast<uint32_t>(data[i]);
    return rest == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_setzero_si128())) == 0xFFFF;
}
} // namespace HB_SampleToolsDetail

// Every one of the count floats is +0 (all bits clear; -0 is not): the silence checks that let a
// module at rest skip its block. From a 16-byte boundary (the engine's buffers) each read joins
// its OR as one instruction. Inlined, so a constant count shapes the loops.
[[gnu::always_inline]] inline bool holdsPlusZero(const float* data, int32_t count) noexcept
{
    if ((reinterpret_cast<uintptr_t>(data) & 15u) == 0)
        return HB_SampleToolsDetail::holdsPlusZeroReading<true>(data, count);
    return HB_SampleToolsDetail::holdsPlusZeroReading<false>(data, count);
}

// Writes +0 over count floats, thirty-two a step: a clear of a few kilobytes as plain stores.
inline void clearToPlusZero(float* data, int32_t count) noexcept
{
    __m128 zero = _mm_setzero_ps();
    asm("" : "+x"(zero)); // hidden from the compiler, so the loop stays stores and is not a memset call
    float* p = data;
    for (float* const end = data + (count > 0 ? count & ~31 : 0); p != end; p += 32)
    {
        _mm_storeu_ps(p, zero);
        _mm_storeu_ps(p + 4, zero);
        _mm_storeu_ps(p + 8, zero);
        _mm_storeu_ps(p + 12, zero);
        _mm_storeu_ps(p + 16, zero);
        _mm_storeu_ps(p + 20, zero);
        _mm_storeu_ps(p + 24, zero);
        _mm_storeu_ps(p + 28, zero);
    }
    for (float* const end = data + count; p < end; ++p)
        *p = 0.f;
}

// clearToPlusZero for the larger clears: with 32-byte stores, half as many, where
// HB_SystemInfo::takesVexRoad() takes the VEX road.
void clearToPlusZeroWide(float* data, int32_t count) noexcept;

// Writes value over count floats, four to a store: a held stretch is most often a whole call.
inline void fillValues(float* to, int32_t count, float value) noexcept
{
    const __m128 four = _mm_set1_ps(value);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(to + i, four);
    for (; i < count; ++i)
        to[i] = value;
}

// "Pan L-R": the left input moves towards the right output for p > 0, the right input towards
// the left output for p < 0.
void panStereoLR(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept;
// "Pan R-L": panStereoLR with the outputs swapped.
void panStereoRL(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept;
// "Bal L-R": attenuates the far side only; |p| of 1 or more silences it.
void panBalanceLR(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept;
// "Bal R-L": panBalanceLR with the outputs swapped.
void panBalanceRL(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept;

// The gain of a side holding share x (0 .. 1) of the signal; the oscillator's unison pan uses it too.
inline float panLawGain(float x) noexcept
{
    return 1.829f * x - 0.829f * x * x;
}

using HB_PanLaw = void (*)(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept;

// Option names of "PnMd"; the index is the stored value, persisted in presets.
inline constexpr int kNumPanModes = 5;
inline constexpr char kPanModeNames[kNumPanModes][32] = {"Bal L-R", "Pan L-R", "Bal R-L", "Pan R-L",
                                                         "Pan Mono"};

// Parameters of a pan stage and of an amplifier stage, in module order (unit generic).
inline constexpr int kNumPanStageParameters = 5;
inline const HB_parameter kPanStageParameters[kNumPanStageParameters] = {
    HB_parameter("Pan", "Pan", k_float, kUnitGeneric, -100, 100, 0).withFlags(15),
    HB_parameter("Mix", "Mix", k_float, kUnitGeneric, 0, 100, 50).withFlags(15),
    HB_parameter("PnMd", "Pan Mode", k_int, kUnitGeneric, 0, 4, 0).withFlags(4),
    HB_parameter("PnMD", "PanMod Depth", k_float, kUnitGeneric, -100, 100, 0).withFlags(15),
    HB_parameter("PnMS", "PanMod Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(20),
};

inline constexpr int kNumAmpStageParameters = 6;
inline const HB_parameter kAmpStageParameters[kNumAmpStageParameters] = {
    HB_parameter("Pan", "Pan", k_float, kUnitGeneric, -100, 100, 0).withFlags(15),
    HB_parameter("Vol", "Volume", k_float, kUnitGeneric, 0, 100, 100).withFlags(15),
    HB_parameter("Gate", "Gate", k_int, kUnitGeneric, 0, 0, 0).withFlags(65808),
    HB_parameter("VCA", "VCA", k_int, kUnitGeneric, 0, 0, 0).withFlags(5242900),
    HB_parameter("ModSrc", "Modulation", k_int, kUnitGeneric, 0, 0, 0).withFlags(20),
    HB_parameter("ModDpt", "Mod Depth", k_float, kUnitGeneric, -100, 100, 0).withFlags(15),
};
