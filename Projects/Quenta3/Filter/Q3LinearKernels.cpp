#include "Filter/Q3LinearKernels.h"

#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_PolyphaseAlikeDown.h"
#include "DSP/HB_PolyphaseAlikeUp.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <immintrin.h>
#include <limits>
#include <numbers>
#include <type_traits>

namespace MatrixFilterDSP
{

namespace
{

constexpr double kPiD = std::numbers::pi;

int32_t checkedResponse(int32_t code) noexcept
{
    return code >= 0 && code < Quenta3_MatrixFilter::kNumResponses ? code
                                                                   : Quenta3_MatrixFilter::kResponseNone;
}

void copyCoefficients(DSP_SVF::Coefficients& to, const DSP_SVF::Coefficients& from) noexcept
{
    to.g = from.g;
    to.a1 = from.a1;
    to.a2 = from.a2;
    to.a3 = from.a3;
    to.k = from.k;
    to.m0 = from.m0;
    to.m1 = from.m1;
    to.m2 = from.m2;
}

using Lanes = SectionLaneVector;
using LaneMask = int32_t __attribute__((vector_size(16)));

static constexpr LaneMask kOnlyA = {-1, -1, 0, 0};
static constexpr LaneMask kOnlyB = {0, 0, -1, -1};

// The lanes in `lanes` from `other`.
void take(CoefficientLanes& c, const CoefficientLanes& other, LaneMask lanes) noexcept
{
    c.a1 = lanes ? other.a1 : c.a1;
    c.a2 = lanes ? other.a2 : c.a2;
    c.a3 = lanes ? other.a3 : c.a3;
    c.m0 = lanes ? other.m0 : c.m0;
    c.m1 = lanes ? other.m1 : c.m1;
    c.m2 = lanes ? other.m2 : c.m2;
}

struct SectionLanes
{
    Lanes ic1, ic2;
    CoefficientLanes c;

    void loadStates(const TwoSectionFilter& f) noexcept
    {
        const DSP_SVF::Coefficients* s[4] = {&f.sectionA[0], &f.sectionA[1], &f.sectionB[0], &f.sectionB[1]};
        ic1 = Lanes{s[0]->ic1eq, s[1]->ic1eq, s[2]->ic1eq, s[3]->ic1eq};
        ic2 = Lanes{s[0]->ic2eq, s[1]->ic2eq, s[2]->ic2eq, s[3]->ic2eq};
    }
    void storeStates(TwoSectionFilter& f) const noexcept
    {
        DSP_SVF::Coefficients* s[4] = {&f.sectionA[0], &f.sectionA[1], &f.sectionB[0], &f.sectionB[1]};
        for (int32_t i = 0; i < 4; ++i)
        {
            s[i]->ic1eq = ic1[i];
            s[i]->ic2eq = ic2[i];
        }
    }
    // sectionTick on every lane; lanes outside `active` keep their states.
    template <bool Masked> Lanes tick(Lanes in, LaneMask active = LaneMask{}) noexcept
    {
        const Lanes dif = in - ic2;
        const Lanes band = c.a1 * ic1 + c.a2 * dif;
        const Lanes low = ic2 + c.a2 * ic1 + c.a3 * dif;
        const Lanes next1 = 2.f * band - ic1;
        const Lanes next2 = 2.f * low - ic2;
        ic1 = Masked ? (active ? next1 : ic1) : next1;
        ic2 = Masked ? (active ? next2 : ic2) : next2;
        return c.m0 * in + c.m1 * band + c.m2 * low;
    }
};

// Where a stretch reads and writes: the call's channel buffers, or its stereo frames in place (the
// output of a sample goes to a frame already read). `in` puts sample i on A's lanes and `fromA` (A's
// earlier output) on B's; `put` writes B's lanes of y as sample i.
struct ChannelBuffers
{
    const float* inL;
    const float* inR;
    float* outL;
    float* outR;

    float left(int32_t i) const noexcept { return inL[i]; }
    float right(int32_t i) const noexcept { return inR[i]; }
    void write(int32_t i, float l, float r) const noexcept
    {
        outL[i] = l;
        outR[i] = r;
    }
    Lanes in(int32_t i, Lanes fromA) const noexcept
    {
        return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i)), fromA);
    }
    void put(int32_t i, Lanes y) const noexcept { write(i, y[2], y[3]); }
};

struct FramesInPlace
{
    float* frames;

    float left(int32_t i) const noexcept { return frames[2 * i]; }
    float right(int32_t i) const noexcept { return frames[2 * i + 1]; }
    void write(int32_t i, float l, float r) const noexcept
    {
        frames[2 * i] = l;
        frames[2 * i + 1] = r;
    }
    Lanes in(int32_t i, Lanes fromA) const noexcept
    {
        const __m128 frame = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(frames + 2 * i)));
        return _mm_movelh_ps(frame, fromA);
    }
    void put(int32_t i, Lanes y) const noexcept
    {
        _mm_storeh_pi(reinterpret_cast<__m64*>(frames + 2 * i), y);
    }
};

// Steps i .. end with steady coefficients and every lane active; the next step. With a lag of 2
// the loop runs pairs of steps, so each step reads the output of the step two before from its own
// variable and leaves its output there, and no step moves the history along.
template <int32_t Lag, class Io>
__attribute__((always_inline)) inline int32_t runSteady(SectionLanes& l, Lanes (&behind)[Lag], const Io& io,
                                                        int32_t i, int32_t end) noexcept
{
    static_assert(Lag == 1 || Lag == 2);
    const auto step = [&](int32_t at, Lanes fromA) __attribute__((always_inline))
    {
        const Lanes y = l.tick<false>(io.in(at, fromA));
        io.put(at - Lag, y);
        return y;
    };
    Lanes older = behind[0];
    Lanes newer = behind[Lag - 1];
    if constexpr (Lag == 2)
    {
        for (; i + 2 <= end; i += 2)
        {
            older = step(i, older);
            newer = step(i + 1, newer);
        }
        if (i < end)
        {
            const Lanes y = step(i++, older);
            older = newer;
            newer = y;
        }
    }
    else
        for (; i < end; ++i)
            older = newer = step(i, older);
    behind[0] = older;
    behind[Lag - 1] = newer;
    return i;
}

// Samples muted .. to through the lanes, section B Lag samples behind section A: at step i A takes
// sample i and B takes A's output of sample i - Lag. With a lag of 2 A's output is ready a whole
// step before B reads it, so a step takes only the sections' own latency; the lag costs one more
// step to fill and drain, which a single short stretch does not win back. At a coefficient switch
// A's lanes change at once and B's Lag steps later, when B reaches the switch's sample; between
// switches the steps run without looking for them.
template <int32_t Lag, class Io>
void runLanes(SectionLanes& lanes, const Io io, const CoefficientSwitch* switches, int32_t switchCount,
              int32_t next, int32_t muted, int32_t to) noexcept
{
    // locals, so the compiler keeps them in registers across the output stores
    SectionLanes l = lanes;
    Lanes behind[Lag] = {};  // A's outputs of the last Lag steps, oldest first
    CoefficientLanes forB{}; // what B takes at step bAt
    int32_t bAt = -1;
    const auto nextEvent = [&]
    { return std::min(bAt >= 0 ? bAt : to + Lag, next < switchCount ? switches[next].at : to + Lag); };
    int32_t event = nextEvent(); // the next step at which A or B switches
    const auto followSwitches = [&](int32_t i) __attribute__((always_inline))
    {
        if (i != event) return;
        if (i == bAt)
        {
            take(l.c, forB, kOnlyB);
            bAt = -1;
        }
        if (next < switchCount && switches[next].at == i)
        {
            forB = switches[next++].lanes;
            take(l.c, forB, kOnlyA);
            bAt = i + Lag;
        }
        event = nextEvent();
    };
    const auto edgeStep = [&](int32_t i) __attribute__((always_inline))
    {
        followSwitches(i);
        const bool a = i < to, b = i - Lag >= muted;
        const Lanes in = {a ? io.left(i) : 0.f, a ? io.right(i) : 0.f, behind[0][0], behind[0][1]};
        const Lanes y = l.tick<true>(in, (a ? kOnlyA : LaneMask{}) | (b ? kOnlyB : LaneMask{}));
        if (b) io.write(i - Lag, y[2], y[3]);
        for (int32_t k = 0; k + 1 < Lag; ++k)
            behind[k] = behind[k + 1];
        behind[Lag - 1] = y;
    };
    const int32_t fullFrom = std::min(muted + Lag, to);
    int32_t i = muted;
    for (; i < fullFrom; ++i)
        edgeStep(i);
    while (i < to)
    {
        followSwitches(i);
        i = runSteady<Lag>(l, behind, io, i, event > i ? std::min(event, to) : to);
    }
    for (; i < to + Lag; ++i)
        edgeStep(i);
    lanes = l;
}

template <class Io>
void runStretchLanes(TwoSectionFilter& f, const Io io, const CoefficientSwitch* switches, int32_t switchCount,
                     int32_t from, int32_t muted, int32_t to) noexcept
{
    static constexpr int32_t kLongStretch = 16; // samples from which the longer lag pays
    for (int32_t i = from; i < muted; ++i)
        io.write(i, 0.f, 0.f);
    if (muted == to || switchCount <= 0) return;
    int32_t next = 1; // switches at or before the first sample only set the starting coefficients
    while (next < switchCount && switches[next].at <= muted)
        ++next;
    SectionLanes l;
    l.loadStates(f);
    l.c = switches[next - 1].lanes;
    if (to - muted >= kLongStretch)
        runLanes<2>(l, io, switches, switchCount, next, muted, to);
    else
        runLanes<1>(l, io, switches, switchCount, next, muted, to);
    l.storeStates(f);
}

// Whether row[0 .. groups) holds the bits of row[0] in every group (groups a multiple of 4).
bool holdsFirst(const float* row, int32_t groups) noexcept
{
    const __m128i first = _mm_set1_epi32(std::bit_cast<int32_t>(row[0]));
    __m128i same = _mm_set1_epi32(-1);
    for (int32_t g = 0; g < groups; g += 4)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g));
        same = _mm_and_si128(same, _mm_cmpeq_epi32(x, first));
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Whether every value of row[0 .. groups) is finite (groups a multiple of 4).
bool allFinite(const float* row, int32_t groups) noexcept
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int32_t g = 0; g < groups; g += 4)
        finite = _mm_and_ps(finite, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(row + g), magnitude), infinity));
    return _mm_movemask_ps(finite) == 0xF;
}

} // namespace

void runLinearStretch(TwoSectionFilter& f, const KernelCall& call, const CoefficientSwitch* switches,
                      int32_t switchCount, int32_t from, int32_t to) noexcept
{
    const int32_t muted = std::min(std::max(call.mutedSamples(), from), to);
    if (call.outL)
        runStretchLanes(f, ChannelBuffers{call.inL, call.inR, call.outL, call.outR}, switches, switchCount,
                        from, muted, to);
    else
        runStretchLanes(f, FramesInPlace{call.frames}, switches, switchCount, from, muted, to);
}

namespace
{

// One section of four voices: its coefficients and states, one voice per lane.
struct VoiceLanesSection
{
    Lanes a1, a2, a3, m0, m1, m2, ic1, ic2;

    Lanes tick(Lanes in) noexcept
    {
        const Lanes dif = in - ic2;
        const Lanes band = a1 * ic1 + a2 * dif;
        const Lanes low = ic2 + a2 * ic1 + a3 * dif;
        ic1 = 2.f * band - ic1;
        ic2 = 2.f * low - ic2;
        return m0 * in + m1 * band + m2 * low;
    }
};

DSP_SVF::Coefficients& sectionOf(TwoSectionFilter& f, int32_t k) noexcept
{
    return k < 2 ? f.sectionA[k] : f.sectionB[k - 2];
}

void transposeFour(Lanes (&r)[4]) noexcept
{
    __m128 r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    r[0] = r0;
    r[1] = r1;
    r[2] = r2;
    r[3] = r3;
}

// Frames i .. i + 3 of four voices as four vectors per channel, one per sample, one voice per lane.
void loadFourFrames(float* const (&frames)[4], int32_t i, Lanes (&left)[4], Lanes (&right)[4]) noexcept
{
    for (int32_t v = 0; v < 4; ++v)
    {
        const __m128 a = _mm_loadu_ps(frames[v] + 2 * i), b = _mm_loadu_ps(frames[v] + 2 * i + 4);
        left[v] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        right[v] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    transposeFour(left);
    transposeFour(right);
}

void storeFourFrames(float* const (&frames)[4], int32_t i, Lanes (&left)[4], Lanes (&right)[4]) noexcept
{
    transposeFour(left);
    transposeFour(right);
    for (int32_t v = 0; v < 4; ++v)
    {
        _mm_storeu_ps(frames[v] + 2 * i, _mm_unpacklo_ps(left[v], right[v]));
        _mm_storeu_ps(frames[v] + 2 * i + 4, _mm_unpackhi_ps(left[v], right[v]));
    }
}

Lanes acrossVoices(const SteadyLinearVoice (&voices)[4], auto field) noexcept
{
    return Lanes{field(voices[0]), field(voices[1]), field(voices[2]), field(voices[3])};
}

// A voice's two integrator states of section k, side by side, as one 64-bit value.
static_assert(offsetof(DSP_SVF::Coefficients, ic2eq) ==
              offsetof(DSP_SVF::Coefficients, ic1eq) + sizeof(float));
__m64* statesOf(const SteadyLinearVoice& voice, int32_t k) noexcept
{
    return reinterpret_cast<__m64*>(&sectionOf(*voice.filter, k).ic1eq);
}

// The four sections of four voices (A left, A right, B left, B right), one voice per lane: each
// coefficient's lanes of the four voices, transposed; each voice's states in one read.
void loadSections(const SteadyLinearVoice (&voices)[4], VoiceLanesSection (&s)[4]) noexcept
{
    const auto transposed = [&](SectionLaneVector CoefficientLanes::*from, Lanes VoiceLanesSection::*to)
    {
        Lanes r[4] = {voices[0].coefficients.*from, voices[1].coefficients.*from, voices[2].coefficients.*from,
                      voices[3].coefficients.*from};
        transposeFour(r);
        for (int32_t k = 0; k < 4; ++k)
            s[k].*to = r[k];
    };
    transposed(&CoefficientLanes::a1, &VoiceLanesSection::a1);
    transposed(&CoefficientLanes::a2, &VoiceLanesSection::a2);
    transposed(&CoefficientLanes::a3, &VoiceLanesSection::a3);
    transposed(&CoefficientLanes::m0, &VoiceLanesSection::m0);
    transposed(&CoefficientLanes::m1, &VoiceLanesSection::m1);
    transposed(&CoefficientLanes::m2, &VoiceLanesSection::m2);
    for (int32_t k = 0; k < 4; ++k)
    {
        const __m128 voices01 =
            _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), statesOf(voices[0], k)), statesOf(voices[1], k));
        const __m128 voices23 =
            _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), statesOf(voices[2], k)), statesOf(voices[3], k));
        s[k].ic1 = _mm_shuffle_ps(voices01, voices23, _MM_SHUFFLE(2, 0, 2, 0));
        s[k].ic2 = _mm_shuffle_ps(voices01, voices23, _MM_SHUFFLE(3, 1, 3, 1));
    }
}

void storeStates(const SteadyLinearVoice (&voices)[4], const VoiceLanesSection (&s)[4]) noexcept
{
    for (int32_t k = 0; k < 4; ++k)
    {
        const __m128 voices01 = _mm_unpacklo_ps(s[k].ic1, s[k].ic2);
        const __m128 voices23 = _mm_unpackhi_ps(s[k].ic1, s[k].ic2);
        _mm_storel_pi(statesOf(voices[0], k), voices01);
        _mm_storeh_pi(statesOf(voices[1], k), voices01);
        _mm_storel_pi(statesOf(voices[2], k), voices23);
        _mm_storeh_pi(statesOf(voices[3], k), voices23);
    }
}

// With AVX2 (asked at run time): two sections of the four voices in one register, the left
// channel's in the low half and the right's in the high half, so a sample takes two ticks where
// the 128-bit road takes four. Each lane does the same operations in the same order (no fused
// multiply-add), so every bit is that of the 128-bit road. Every function of this road carries
// the target itself: clang does not honour a target pragma.
#define Q3_LINEAR_AVX2 __attribute__((target("avx2")))
#define Q3_LINEAR_AVX2_INLINE __attribute__((target("avx2"), always_inline))
#define Q3_LINEAR_FMA_INLINE __attribute__((target("avx2,fma"), always_inline))
using WideLanes = float __attribute__((vector_size(32)));

struct VoiceLanesSectionPair
{
    WideLanes a1, a2, a3, m0, m1, m2, ic1, ic2;

    Q3_LINEAR_AVX2 VoiceLanesSectionPair(const VoiceLanesSection& low, const VoiceLanesSection& high) noexcept
        : a1(join(low.a1, high.a1)), a2(join(low.a2, high.a2)), a3(join(low.a3, high.a3)),
          m0(join(low.m0, high.m0)), m1(join(low.m1, high.m1)), m2(join(low.m2, high.m2)),
          ic1(join(low.ic1, high.ic1)), ic2(join(low.ic2, high.ic2))
    {
    }
    Q3_LINEAR_AVX2 static WideLanes join(Lanes low, Lanes high) noexcept { return _mm256_set_m128(high, low); }
    Q3_LINEAR_AVX2 void split(VoiceLanesSection& low, VoiceLanesSection& high) const noexcept
    {
        low.ic1 = _mm256_castps256_ps128(ic1);
        low.ic2 = _mm256_castps256_ps128(ic2);
        high.ic1 = _mm256_extractf128_ps(ic1, 1);
        high.ic2 = _mm256_extractf128_ps(ic2, 1);
    }

    Q3_LINEAR_AVX2_INLINE WideLanes tick(WideLanes in) noexcept
    {
        const WideLanes dif = in - ic2;
        const WideLanes band = a1 * ic1 + a2 * dif;
        const WideLanes low = ic2 + a2 * ic1 + a3 * dif;
        ic1 = 2.f * band - ic1;
        ic2 = 2.f * low - ic2;
        return m0 * in + m1 * band + m2 * low;
    }
    // tick with each state's doubling and subtraction fused: the FMA road's, below
    Q3_LINEAR_FMA_INLINE WideLanes fusedTick(WideLanes in) noexcept
    {
        const WideLanes dif = in - ic2;
        const WideLanes band = a1 * ic1 + a2 * dif;
        const WideLanes low = ic2 + a2 * ic1 + a3 * dif;
        const __m256 two = _mm256_set1_ps(2.f);
        ic1 = _mm256_fmsub_ps(two, band, ic1);
        ic2 = _mm256_fmsub_ps(two, low, ic2);
        return m0 * in + m1 * band + m2 * low;
    }
};

// A 4 x 4 transpose in each half of four registers.
Q3_LINEAR_AVX2_INLINE inline void transposeHalves(__m256 (&r)[4]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    r[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    r[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    r[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Four frames (L, R, L, R, ...) of each voice from frame i, as four registers, one a sample: the
// voices' left samples in the low half and their right samples in the high half; and back.
Q3_LINEAR_AVX2_INLINE inline void loadFourSamples(float* const (&frames)[4], int32_t i,
                                                  __m256 (&samples)[4]) noexcept
{
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
#pragma GCC unroll 4
    for (int32_t v = 0; v < 4; ++v)
        samples[v] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(frames[v] + 2 * i), split);
    transposeHalves(samples);
}

Q3_LINEAR_AVX2_INLINE inline void storeFourSamples(float* const (&frames)[4], int32_t i,
                                                   __m256 (&samples)[4]) noexcept
{
    const __m256i join = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    transposeHalves(samples);
#pragma GCC unroll 4
    for (int32_t v = 0; v < 4; ++v)
        _mm256_storeu_ps(frames[v] + 2 * i, _mm256_permutevar8x32_ps(samples[v], join));
}

// Frames i .. n of the four voices through both pairs of sections.
Q3_LINEAR_AVX2_INLINE inline void runSteadyFrom(VoiceLanesSectionPair& a, VoiceLanesSectionPair& b,
                                                const SteadyLinearVoice (&voices)[4],
                                                float* const (&frames)[4], int32_t i, int32_t n) noexcept
{
    for (; i + 4 <= n; i += 4)
    {
        __m256 samples[4];
        loadFourSamples(frames, i, samples);
#pragma GCC unroll 4
        for (__m256& x : samples)
            x = b.tick(a.tick(x));
        storeFourSamples(frames, i, samples);
    }
    for (; i < n; ++i)
    {
        const Lanes left = acrossVoices(voices, [i](const SteadyLinearVoice& v) { return v.frames[2 * i]; });
        const Lanes right = acrossVoices(voices, [i](const SteadyLinearVoice& v) { return v.frames[2 * i + 1]; });
        const __m256 y = b.tick(a.tick(VoiceLanesSectionPair::join(left, right)));
        const Lanes yLeft = _mm256_castps256_ps128(y), yRight = _mm256_extractf128_ps(y, 1);
        for (int32_t v = 0; v < 4; ++v)
        {
            frames[v][2 * i] = yLeft[v];
            frames[v][2 * i + 1] = yRight[v];
        }
    }
}

[[gnu::noinline]] Q3_LINEAR_AVX2 void runSteadyLinearFourVoicesAvx2(const SteadyLinearVoice (&voices)[4],
                                                                    int32_t n,
                                                                    VoiceLanesSection (&s)[4]) noexcept
{
    VoiceLanesSectionPair a(s[0], s[1]), b(s[2], s[3]);
    // the frames in registers: the stores could alias the voices' records otherwise
    float* const frames[4] = {voices[0].frames, voices[1].frames, voices[2].frames, voices[3].frames};
    runSteadyFrom(a, b, voices, frames, 0, n);
    a.split(s[0], s[1]);
    b.split(s[2], s[3]);
}

// x as section A's input in the low half, under the low half of y (section A's latest output) as
// section B's in the high half.
Q3_LINEAR_AVX2_INLINE inline __m256 feedLagged(__m128 x, __m256 y) noexcept
{
    return _mm256_permute2f128_ps(_mm256_castps128_ps256(x), y, 0x20);
}

// The left samples of frames i .. i + 3 of each voice, one voice a lane: samples i and i + 2 in the
// halves of even, i + 1 and i + 3 in those of odd (feedLagged and feedLaggedHigh take the halves
// as they lie, so no shuffle crosses halves on the way in).
Q3_LINEAR_AVX2_INLINE inline void loadFourLeft(float* const (&frames)[4], int32_t i, __m256& even,
                                               __m256& odd) noexcept
{
    const __m256 v0 = _mm256_loadu_ps(frames[0] + 2 * i), v1 = _mm256_loadu_ps(frames[1] + 2 * i);
    const __m256 v2 = _mm256_loadu_ps(frames[2] + 2 * i), v3 = _mm256_loadu_ps(frames[3] + 2 * i);
    // voice 0's samples i, i + 1 and voice 1's, then the same of i + 2, i + 3 in the high half
    const __m256 first = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 second = _mm256_shuffle_ps(v2, v3, _MM_SHUFFLE(2, 0, 2, 0));
    even = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    odd = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
}

// x's high half as section A's input in the low half, under the low half of y as section B's.
Q3_LINEAR_AVX2_INLINE inline __m256 feedLaggedHigh(__m256 x, __m256 y) noexcept
{
    return _mm256_permute2f128_ps(x, y, 0x21);
}

// The high halves of four ticks' outputs (one sample each, one voice a lane) into both channels
// of frames i .. i + 3.
Q3_LINEAR_AVX2_INLINE inline void storeFourBoth(float* const (&frames)[4], int32_t i, __m256 y0, __m256 y1,
                                                __m256 y2, __m256 y3) noexcept
{
    const __m256 evens = _mm256_permute2f128_ps(y0, y2, 0x31); // samples i | i + 2
    const __m256 odds = _mm256_permute2f128_ps(y1, y3, 0x31);  // samples i + 1 | i + 3
    const __m256 low = _mm256_unpacklo_ps(evens, odds);        // voices 0, 1: i, i + 1 | i + 2, i + 3
    const __m256 high = _mm256_unpackhi_ps(evens, odds);       // voices 2, 3
    _mm256_storeu_ps(frames[0] + 2 * i, _mm256_permute_ps(low, _MM_SHUFFLE(1, 1, 0, 0)));
    _mm256_storeu_ps(frames[1] + 2 * i, _mm256_permute_ps(low, _MM_SHUFFLE(3, 3, 2, 2)));
    _mm256_storeu_ps(frames[2] + 2 * i, _mm256_permute_ps(high, _MM_SHUFFLE(1, 1, 0, 0)));
    _mm256_storeu_ps(frames[3] + 2 * i, _mm256_permute_ps(high, _MM_SHUFFLE(3, 3, 2, 2)));
}

Q3_LINEAR_AVX2_INLINE inline void storeOneBoth(float* const (&frames)[4], int32_t i, __m128 y) noexcept
{
    for (int32_t v = 0; v < 4; ++v)
        frames[v][2 * i] = frames[v][2 * i + 1] = y[v];
}

// A tick of one half of the alike road's pair alone: the other half's lanes keep their states
// (Keep: the blend mask of the kept lanes).
template <int Keep>
Q3_LINEAR_AVX2_INLINE inline WideLanes alikeHalfTick(VoiceLanesSectionPair& ab, WideLanes in) noexcept
{
    const WideLanes ic1 = ab.ic1, ic2 = ab.ic2;
    const WideLanes y = ab.tick(in);
    ab.ic1 = _mm256_blend_ps(ab.ic1, ic1, Keep);
    ab.ic2 = _mm256_blend_ps(ab.ic2, ic2, Keep);
    return y;
}

// The four voices' frames 0 .. n (n > 0) when both channels of every voice are alike (frames,
// states and coefficients hold the same bits left and right, so each right lane of the stereo
// road repeats its left lane): one channel, section A of the four voices in the low half and
// section B in the high half of one pair of sections, B two samples behind A (A's output of a
// sample is ready a whole tick before B takes it, so the two halves' chains do not wait on each
// other), so that a sample takes one tick where two channels take two. Each lane does what its
// left lane does on the stereo road, in the same order; both channels of a frame take B's output,
// and the right states the left ones. (The fused steps of the AVX-512 road, with FMA alone on this
// pair's eight vectors, measured slower here: the checks cost more than the operation they save.)
// Section A's inputs of four frames i .. i + 3 of the four voices, one voice a lane, as two
// registers: at<K>(y) puts frame i + K in the low half, under the low half of y (section B's input).
// From the frames in memory: frames i and i + 2 in the halves of even, i + 1 and i + 3 in those of
// odd, as loadFourLeft leaves them.
struct FramesFour
{
    __m256 even, odd;

    template <int K> Q3_LINEAR_AVX2_INLINE __m256 at(__m256 y) const noexcept
    {
        return _mm256_permute2f128_ps(K % 2 == 0 ? even : odd, y, K < 2 ? 0x20 : 0x21);
    }
};

// As the way up makes them: frames i and i + 1 in the halves of first, i + 2 and i + 3 in those of
// second (HB_PolyphaseAlikeUp's steps of base-rate samples i / 2 and i / 2 + 1).
struct UpFour
{
    __m256 first, second;

    template <int K> Q3_LINEAR_AVX2_INLINE __m256 at(__m256 y) const noexcept
    {
        return _mm256_permute2f128_ps(K < 2 ? first : second, y, K % 2 == 0 ? 0x20 : 0x21);
    }
};

struct NothingBetween
{
    Q3_LINEAR_AVX2_INLINE void operator()(int) const noexcept {}
};

// The four ticks of frames i .. i + 3; y takes their outputs in order. between(k) runs after tick
// 2k: the caller's work that waits on no tick of these, spread among them.
template <class Four, class Between>
Q3_LINEAR_AVX2_INLINE inline void alikeFourTicks(VoiceLanesSectionPair& ab, WideLanes (&behind)[2],
                                                 const Four& in, WideLanes (&y)[4],
                                                 Between&& between) noexcept
{
    y[0] = ab.tick(in.template at<0>(behind[0]));
    between(0);
    y[1] = ab.tick(in.template at<1>(behind[1]));
    y[2] = ab.tick(in.template at<2>(y[0]));
    between(1);
    y[3] = ab.tick(in.template at<3>(y[1]));
    behind[0] = y[2];
    behind[1] = y[3];
}

template <class Four>
Q3_LINEAR_AVX2_INLINE inline void alikeFourTicks(VoiceLanesSectionPair& ab, WideLanes (&behind)[2],
                                                 const Four& in, WideLanes (&y)[4]) noexcept
{
    alikeFourTicks(ab, behind, in, y, NothingBetween{});
}

Q3_LINEAR_AVX2_INLINE inline FramesFour framesFour(float* const (&frames)[4], int32_t i) noexcept
{
    FramesFour four;
    loadFourLeft(frames, i, four.even, four.odd);
    return four;
}

Q3_LINEAR_AVX2_INLINE inline void alikeFourSamples(VoiceLanesSectionPair& ab, WideLanes (&behind)[2],
                                                   float* const (&frames)[4], int32_t i) noexcept
{
    WideLanes y[4];
    alikeFourTicks(ab, behind, framesFour(frames, i), y);
    storeFourBoth(frames, i - 2, y[0], y[1], y[2], y[3]);
}

[[gnu::noinline]] Q3_LINEAR_AVX2 void runAlikeFourVoicesAvx2(const SteadyLinearVoice (&voices)[4], int32_t n,
                                                             VoiceLanesSection (&s)[4]) noexcept
{
    VoiceLanesSectionPair ab(s[0], s[2]);
    float* const frames[4] = {voices[0].frames, voices[1].frames, voices[2].frames, voices[3].frames};
    const auto lefts = [&frames](int32_t i) __attribute__((always_inline))
    {
        return Lanes{frames[0][2 * i], frames[1][2 * i], frames[2][2 * i], frames[3][2 * i]};
    };
    WideLanes behind[2] = {}; // A's outputs of the last two frames, the older first
    // frames 0 and 1 (or only 0) through A alone
    behind[0] = alikeHalfTick<0xF0>(ab, feedLagged(lefts(0), WideLanes{}));
    if (n > 1) behind[1] = alikeHalfTick<0xF0>(ab, feedLagged(lefts(1), WideLanes{}));
    int32_t i = 2; // A takes frame i, B frame i - 2
    for (; i + 4 <= n; i += 4)
        alikeFourSamples(ab, behind, frames, i);
    for (; i < n; ++i)
    {
        const WideLanes y = ab.tick(feedLagged(lefts(i), behind[0]));
        storeOneBoth(frames, i - 2, _mm256_extractf128_ps(y, 1));
        behind[0] = behind[1];
        behind[1] = y;
    }
    // the last two frames (or the only one) through B alone
    for (int32_t k = n > 1 ? 0 : 1; k < 2; ++k)
    {
        const WideLanes y = alikeHalfTick<0x0F>(ab, feedLagged(Lanes{}, n > 1 ? behind[k] : behind[0]));
        storeOneBoth(frames, n - 2 + k, _mm256_extractf128_ps(y, 1));
    }
    ab.split(s[0], s[2]);
    for (int32_t k = 0; k < 4; k += 2)
    {
        s[k + 1].ic1 = s[k].ic1;
        s[k + 1].ic2 = s[k].ic2;
    }
}

// Two frames' section B outputs (one voice a lane), the older first, as the way down's step takes
// them: voices 0 and 1's two samples in the low half, voices 2 and 3's in the high half.
Q3_LINEAR_AVX2_INLINE inline __m256 downPair(__m128 older, __m128 newer) noexcept
{
    return _mm256_set_m128(_mm_movehl_ps(newer, older), _mm_movelh_ps(older, newer));
}

// Where the road with the way down takes its frames: four at a time (four(i), i even), or two at a
// time (two(i): at<K>(y) puts frame i + K in the low half, under y's low half), in order from frame 0.
struct AlikeFrames
{
    float* frames[4];

    struct Two
    {
        Lanes first, second;

        template <int K> Q3_LINEAR_AVX2_INLINE __m256 at(__m256 y) const noexcept
        {
            return feedLagged(K == 0 ? first : second, y);
        }
    };

    Q3_LINEAR_AVX2_INLINE FramesFour four(int32_t i) const noexcept { return framesFour(frames, i); }
    Q3_LINEAR_AVX2_INLINE Two two(int32_t i) const noexcept { return Two{left(i), left(i + 1)}; }
    Q3_LINEAR_AVX2_INLINE Lanes left(int32_t i) const noexcept
    {
        return Lanes{frames[0][2 * i], frames[1][2 * i], frames[2][2 * i], frames[3][2 * i]};
    }
    void finish() const noexcept {}
};

// From the way up, a base-rate sample's two frames a step; `next`, the next step's samples. The stage
// by value: in the loop's own copy its histories stay in registers.
struct AlikeUpFrames
{
    HB_PolyphaseAlikeUp up;
    const float* next;

    struct Two
    {
        __m256 frames;

        template <int K> Q3_LINEAR_AVX2_INLINE __m256 at(__m256 y) const noexcept
        {
            return _mm256_permute2f128_ps(frames, y, K == 0 ? 0x20 : 0x21);
        }
    };

    Q3_LINEAR_AVX2_INLINE UpFour four(int32_t) noexcept
    {
        UpFour four;
        up.stepTwo(next, four.first, four.second);
        next += 8;
        return four;
    }
    Q3_LINEAR_AVX2_INLINE Two two(int32_t) noexcept
    {
        const Two two{up.step(next)};
        next += 4;
        return two;
    }
    Q3_LINEAR_AVX2_INLINE void finish() noexcept { up.finish(); }
};

// Frames i .. i + 3 through the pair as alikeFourSamples takes them, section B's outputs of frames
// i - 2 .. i + 1 as the way down's inputs of base-rate samples (i - 2) / 2 and i / 2; between as
// alikeFourTicks takes it.
template <class Four, class Between>
Q3_LINEAR_AVX2_INLINE inline void alikeFourDownInputs(VoiceLanesSectionPair& ab, WideLanes (&behind)[2],
                                                      const Four& in, __m256 (&down)[2],
                                                      Between&& between) noexcept
{
    WideLanes y[4];
    alikeFourTicks(ab, behind, in, y, between);
    const __m256d evens = _mm256_castps_pd(_mm256_permute2f128_ps(y[0], y[2], 0x31)); // frames i - 2 | i
    const __m256d odds = _mm256_castps_pd(_mm256_permute2f128_ps(y[1], y[3], 0x31));  // i - 1 | i + 1
    const __m256 low = _mm256_castpd_ps(_mm256_unpacklo_pd(evens, odds));             // voices 0, 1
    const __m256 high = _mm256_castpd_ps(_mm256_unpackhi_pd(evens, odds));            // voices 2, 3
    down[0] = _mm256_permute2f128_ps(low, high, 0x20);
    down[1] = _mm256_permute2f128_ps(low, high, 0x31);
}

// A step of the way down whose back half (HB_PolyphaseAlikeDown::back) is still to run, and the
// base-rate samples of the step before it, which wait for it to make their pair.
struct DownHalfDone
{
    __m256 fromFront, x, samples;
    bool waiting;
};

// The waiting step's back half at place R, and its samples stored after the step's before it.
template <int R>
Q3_LINEAR_AVX2_INLINE inline void finishWaiting(HB_PolyphaseAlikeDown& down, DownHalfDone& half) noexcept
{
    if (half.waiting) down.storeTwo(half.samples, down.back<R>(half.fromFront, half.x));
}

// The waiting step, the way down's two steps of the frames before the last four at place R of its
// round, the alike road's last two frames from frame i = n - 2 and section B's last four, then the
// way down's last two steps and its histories.
template <int R, class Source>
Q3_LINEAR_AVX2_INLINE inline void alikeDownTail(VoiceLanesSectionPair& ab, WideLanes (&behind)[2],
                                                Source& source, HB_PolyphaseAlikeDown& down, int32_t i,
                                                const __m256 (&pending)[2], DownHalfDone& half) noexcept
{
    constexpr int kSlots = HB_PolyphaseAlikeDown::kSlots;
    finishWaiting<(R + kSlots - 1) % kSlots>(down, half);
    down.stepTwo<R>(pending[0], pending[1]);
    const auto last = source.two(i);
    Lanes out[4];
    WideLanes y = ab.tick(last.template at<0>(behind[0]));
    out[0] = _mm256_extractf128_ps(y, 1);
    behind[0] = behind[1];
    behind[1] = y;
    y = ab.tick(last.template at<1>(behind[0]));
    out[1] = _mm256_extractf128_ps(y, 1);
    behind[0] = behind[1];
    behind[1] = y;
    for (int32_t k = 0; k < 2; ++k)
        out[2 + k] = _mm256_extractf128_ps(alikeHalfTick<0x0F>(ab, feedLagged(Lanes{}, behind[k])), 1);
    down.stepTwo<(R + 2) % kSlots>(downPair(out[0], out[1]), downPair(out[2], out[3]));
    down.finish<(R + 4) % kSlots>();
}

// The way down's steps at places R and R + 1 from in, the next two base-rate samples, as
// alikeFourTicks's work between its ticks, each step in halves two ticks apart: after the first tick
// the waiting step's back half and the first step's front, after the third the first step's back
// and the second's front; the second's back waits for the next round. So no half waits on the
// other half of its step, and a half's chain of sections is half a step's: with whole steps in those
// places the sixteen-voice bench of this road took 5 % longer and the four-voice bench's held Linear
// voices 4 %; halves before the first and the last tick, or a split after two or four of the six
// sections, gained about half of that.
template <int R> struct DownStepsBetween
{
    HB_PolyphaseAlikeDown& down;
    DownHalfDone& half;
    const __m256 (&in)[2];
    __m256 fromFront;

    Q3_LINEAR_AVX2_INLINE void operator()(int k) noexcept
    {
        constexpr int kSlots = HB_PolyphaseAlikeDown::kSlots;
        if (k == 0)
        {
            finishWaiting<(R + kSlots - 1) % kSlots>(down, half);
            fromFront = down.front<R>(in[0]);
        }
        else
        {
            half.samples = down.back<R>(fromFront, in[0]);
            half.fromFront = down.front<(R + 1) % kSlots>(in[1]);
            half.x = in[1];
            half.waiting = true;
        }
    }
};

// Frames i .. i + 3 through the pair, and the way down's steps of the four frames before them
// (pending, made a round earlier: the steps then wait on no tick of this round, and the units the
// ticks' chain leaves idle take them) at places 2P and 2P + 1 of its round, after the round's first
// and third ticks (after all four, a block of the four-voice bench took about 5 % longer); seven
// such rounds make two of the way down's. Then the tail.
template <int P, class Source>
Q3_LINEAR_AVX2_INLINE inline bool alikeDownRound(VoiceLanesSectionPair& ab, WideLanes (&behind)[2],
                                                 Source& source, HB_PolyphaseAlikeDown& down, int32_t& i,
                                                 int32_t n, __m256 (&pending)[2], DownHalfDone& half) noexcept
{
    constexpr int kSlots = HB_PolyphaseAlikeDown::kSlots;
    if constexpr (P == kSlots)
        return false;
    else
    {
        if (i + 4 > n)
        {
            alikeDownTail<2 * P % kSlots>(ab, behind, source, down, i, pending, half);
            return true;
        }
        __m256 fresh[2];
        alikeFourDownInputs(ab, behind, source.four(i), fresh,
                            DownStepsBetween<2 * P % kSlots>{down, half, pending, {}});
        pending[0] = fresh[0];
        pending[1] = fresh[1];
        i += 4;
        return alikeDownRound<P + 1>(ab, behind, source, down, i, n, pending, half);
    }
}

// runAlikeFourVoicesAvx2 for n a multiple of 4 from 8 on, its frames going down (factor 2) in the
// same loop instead of back into the frames: each tick's chain of five waits on its own results,
// and the way down's sections fill the units it leaves idle (as two loops, 1.76 us a block of the
// four-voice bench; so, 1.52). Every operation of both, and its order, as apart. The frames come
// from memory or, with the way up in the loop as well, as the way up's sections make them.
template <class Source>
[[gnu::noinline]] Q3_LINEAR_AVX2 void runAlikeFourVoicesDownAvx2(int32_t n, VoiceLanesSection (&s)[4],
                                                                 const Source& source,
                                                                 HB_PolyphaseAlikeDown& down) noexcept
{
    VoiceLanesSectionPair ab(s[0], s[2]);
    Source own = source; // a copy no store can reach: its pointers stay in registers
    // likewise: the output pointers and histories are not read again after each output store
    HB_PolyphaseAlikeDown ownDown = down;
    WideLanes behind[2]; // A's outputs of the last two frames, the older first
    const auto first = own.two(0);
    behind[0] = alikeHalfTick<0xF0>(ab, first.template at<0>(WideLanes{}));
    behind[1] = alikeHalfTick<0xF0>(ab, first.template at<1>(WideLanes{}));
    __m256 pending[2];
    alikeFourDownInputs(ab, behind, own.four(2), pending, NothingBetween{});
    int32_t i = 6; // A takes frame i, B frame i - 2
    DownHalfDone half{{}, {}, {}, false};
    while (!alikeDownRound<0>(ab, behind, own, ownDown, i, n, pending, half))
    {
    }
    own.finish();
    ab.split(s[0], s[2]);
    for (int32_t k = 0; k < 4; k += 2)
    {
        s[k + 1].ic1 = s[k].ic1;
        s[k + 1].ic2 = s[k].ic2;
    }
}

// With AVX-512 and FMA (asked at run time): a tick's two doublings and subtractions, 2 band - ic1
// and 2 low - ic2, as one fused operation each, one operation less on the states' chain of five;
// the road still runs on 256-bit registers, but has 32 of them, so the states stay in registers
// (on 16, the coefficients, states and samples spill, and the fused steps gain nothing).
// Doubling is exact, so the fused operation rounds as the two do unless the doubled value
// overflows. It cannot while every coefficient a1, a2, a3 lies within +-1 and every m0, m1, m2
// within +-4 (as every response at unity gain has them), and the states and the input lie within
// +-2^24: per sample a section's states grow at most sevenfold plus twice its input, so over
// sixteen samples no band or low value of either section reaches 2^122. The road checks the
// coefficients once a call, and the states and the next sixteen frames before each sixteen
// samples; the first check that fails leaves the rest of the call to the unfused ticks.
constexpr int32_t kFusedStretch = 16;
constexpr float kFusedInputBound = 16777216.f; // 2^24

// x's bits without the sign, moved up one place: as unsigned numbers they order as |x| does, with
// infinity above every finite value and NaN above infinity.
Q3_LINEAR_AVX2_INLINE inline __m256i magnitudeOf(__m256 x) noexcept
{
    return _mm256_slli_epi32(_mm256_castps_si256(x), 1);
}

// Whether every lane of magnitudes (as magnitudeOf makes them) is at most bound's.
Q3_LINEAR_AVX2_INLINE inline bool noneAbove(__m256i magnitudes, float bound) noexcept
{
    const __m256i limit = magnitudeOf(_mm256_set1_ps(bound));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(magnitudes, limit), limit)) == -1;
}

Q3_LINEAR_AVX2_INLINE inline __m256i mostOf(__m256 x, __m256 y, __m256 z) noexcept
{
    return _mm256_max_epu32(_mm256_max_epu32(magnitudeOf(x), magnitudeOf(y)), magnitudeOf(z));
}

Q3_LINEAR_AVX2_INLINE inline bool coefficientsWithinBound(const VoiceLanesSectionPair& p) noexcept
{
    return noneAbove(mostOf(p.a1, p.a2, p.a3), 1.f) && noneAbove(mostOf(p.m0, p.m1, p.m2), 4.f);
}

// Whether both pairs' states and each voice's frames i .. i + 15 lie within kFusedInputBound.
Q3_LINEAR_AVX2_INLINE inline bool stretchWithinBound(const VoiceLanesSectionPair& a,
                                                     const VoiceLanesSectionPair& b,
                                                     float* const (&frames)[4], int32_t i) noexcept
{
    __m256i most = _mm256_max_epu32(_mm256_max_epu32(magnitudeOf(a.ic1), magnitudeOf(a.ic2)),
                                    _mm256_max_epu32(magnitudeOf(b.ic1), magnitudeOf(b.ic2)));
#pragma GCC unroll 4
    for (int32_t v = 0; v < 4; ++v)
#pragma GCC unroll 4
        for (int32_t k = 0; k < 2 * kFusedStretch; k += 8)
            most = _mm256_max_epu32(most, magnitudeOf(_mm256_loadu_ps(frames[v] + 2 * i + k)));
    return noneAbove(most, kFusedInputBound);
}

[[gnu::noinline]] __attribute__((target("avx2,fma,avx512f,avx512vl"))) void
runSteadyLinearFourVoicesFused(const SteadyLinearVoice (&voices)[4], int32_t n,
                               VoiceLanesSection (&s)[4]) noexcept
{
    VoiceLanesSectionPair a(s[0], s[1]), b(s[2], s[3]);
    float* const frames[4] = {voices[0].frames, voices[1].frames, voices[2].frames, voices[3].frames};
    int32_t i = 0;
    if (coefficientsWithinBound(a) && coefficientsWithinBound(b))
        for (; i + kFusedStretch <= n && stretchWithinBound(a, b, frames, i); i += kFusedStretch)
#pragma GCC unroll 4
            for (int32_t k = 0; k < kFusedStretch; k += 4)
            {
                __m256 samples[4];
                loadFourSamples(frames, i + k, samples);
#pragma GCC unroll 4
                for (__m256& x : samples)
                    x = b.fusedTick(a.fusedTick(x));
                storeFourSamples(frames, i + k, samples);
            }
    runSteadyFrom(a, b, voices, frames, i, n);
    a.split(s[0], s[1]);
    b.split(s[2], s[3]);
}
#undef Q3_LINEAR_FMA_INLINE
#undef Q3_LINEAR_AVX2_INLINE
#undef Q3_LINEAR_AVX2

std::atomic<bool> gWideAllowed{true};
std::atomic<bool> gFusedAllowed{true};
std::atomic<bool> gAlikeAllowed{true};

bool sameBits(Lanes a, Lanes b) noexcept
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xFFFF;
}

// Whether the right channel's section holds the left one's bits, coefficients and states.
bool sectionsAlike(const VoiceLanesSection& left, const VoiceLanesSection& right) noexcept
{
    return sameBits(left.a1, right.a1) && sameBits(left.a2, right.a2) && sameBits(left.a3, right.a3) &&
           sameBits(left.m0, right.m0) && sameBits(left.m1, right.m1) && sameBits(left.m2, right.m2) &&
           sameBits(left.ic1, right.ic1) && sameBits(left.ic2, right.ic2);
}

bool channelsAlike(const SteadyLinearVoice (&voices)[4], const VoiceLanesSection (&s)[4], int32_t n) noexcept
{
    if (n <= 0 || !gAlikeAllowed.load(std::memory_order_relaxed) || !sectionsAlike(s[0], s[1]) ||
        !sectionsAlike(s[2], s[3]))
        return false;
    return voices[0].framesAlike && voices[1].framesAlike && voices[2].framesAlike && voices[3].framesAlike;
}

} // namespace

void allowWideRegisters(bool allowed) noexcept
{
    gWideAllowed.store(allowed, std::memory_order_relaxed);
}

void allowFusedSteps(bool allowed) noexcept
{
    gFusedAllowed.store(allowed, std::memory_order_relaxed);
}

void allowAlikeChannels(bool allowed) noexcept
{
    gAlikeAllowed.store(allowed, std::memory_order_relaxed);
}

namespace
{

// The alike road with the way down, from source, where the voices take it; false does nothing.
template <class Source>
bool runAlikeDown(const SteadyLinearVoice (&voices)[4], int32_t n, const Source& source,
                  HB_PolyphaseAlikeDown& down) noexcept
{
    if (n < 8 || n % 4 != 0 || !HB_SystemInfo::hasAvx2() || !gWideAllowed.load(std::memory_order_relaxed))
        return false;
    VoiceLanesSection s[4]; // A left, A right, B left, B right
    loadSections(voices, s);
    if (!channelsAlike(voices, s, n)) return false;
    runAlikeFourVoicesDownAvx2(n, s, source, down);
    storeStates(voices, s);
    return true;
}

} // namespace

bool runSteadyLinearFourVoicesDown(const SteadyLinearVoice (&voices)[4], int32_t n,
                                   HB_PolyphaseAlikeDown& down) noexcept
{
    const AlikeFrames frames{{voices[0].frames, voices[1].frames, voices[2].frames, voices[3].frames}};
    return runAlikeDown(voices, n, frames, down);
}

bool runSteadyLinearFourVoicesUpDown(const SteadyLinearVoice (&voices)[4], int32_t n, HB_PolyphaseAlikeUp& up,
                                     HB_PolyphaseAlikeDown& down) noexcept
{
    return runAlikeDown(voices, n, AlikeUpFrames{up, up.samples()}, down);
}

bool runSteadyLinearFourVoices(const SteadyLinearVoice (&voices)[4], int32_t n) noexcept
{
    VoiceLanesSection s[4]; // A left, A right, B left, B right
    loadSections(voices, s);
    if (HB_SystemInfo::hasAvx2() && gWideAllowed.load(std::memory_order_relaxed))
    {
        const bool alike = channelsAlike(voices, s, n);
        if (alike)
            runAlikeFourVoicesAvx2(voices, n, s);
        else if (HB_SystemInfo::hasAvx512Fma() && gFusedAllowed.load(std::memory_order_relaxed))
            runSteadyLinearFourVoicesFused(voices, n, s);
        else
            runSteadyLinearFourVoicesAvx2(voices, n, s);
        storeStates(voices, s);
        return alike;
    }
    const auto across = [&](auto field) { return acrossVoices(voices, field); };
    float* const frames[4] = {voices[0].frames, voices[1].frames, voices[2].frames, voices[3].frames};
    // a sample's section B needs only its section A: the next sample's A overlaps it
    const auto step = [&s](Lanes left, Lanes right, Lanes & yLeft, Lanes & yRight)
        __attribute__((always_inline))
    {
        const Lanes aLeft = s[0].tick(left);
        const Lanes aRight = s[1].tick(right);
        yLeft = s[2].tick(aLeft);
        yRight = s[3].tick(aRight);
    };
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Lanes left[4], right[4];
        loadFourFrames(frames, i, left, right);
        for (int32_t t = 0; t < 4; ++t)
            step(left[t], right[t], left[t], right[t]);
        storeFourFrames(frames, i, left, right);
    }
    for (; i < n; ++i)
    {
        Lanes yLeft, yRight;
        step(across([i](const SteadyLinearVoice& v) { return v.frames[2 * i]; }),
             across([i](const SteadyLinearVoice& v) { return v.frames[2 * i + 1]; }), yLeft, yRight);
        for (int32_t v = 0; v < 4; ++v)
        {
            frames[v][2 * i] = yLeft[v];
            frames[v][2 * i + 1] = yRight[v];
        }
    }
    storeStates(voices, s);
    return false;
}

void TwoSectionFilter::clear() noexcept
{
    for (DSP_SVF::Coefficients* s : {&sectionA[0], &sectionA[1], &sectionB[0], &sectionB[1]})
        s->ic1eq = s->ic2eq = 0.f;
}

CoefficientLanes CoefficientLanes::of(const TwoSectionFilter& f, SectionResponses r) noexcept
{
    const DSP_SVF::Coefficients(&a)[2] = f.sectionA;
    const DSP_SVF::Coefficients(&b)[2] = f.sectionB;
    const Lanes hasA = r.hasA() ? Lanes{1.f, 1.f, 0.f, 0.f} : Lanes{};
    const Lanes hasB = r.hasB() ? Lanes{0.f, 0.f, 1.f, 1.f} : Lanes{};
    const LaneMask present = (hasA + hasB) != 0.f;
    auto pick = [present](Lanes own, float missing) { return present ? own : Lanes{} + missing; };
    return CoefficientLanes{pick(Lanes{a[0].a1, a[1].a1, b[0].a1, b[1].a1}, 1.f),
                            pick(Lanes{a[0].a2, a[1].a2, b[0].a2, b[1].a2}, 0.f),
                            pick(Lanes{a[0].a3, a[1].a3, b[0].a3, b[1].a3}, 0.f),
                            pick(Lanes{a[0].m0, a[1].m0, b[0].m0, b[1].m0}, 1.f),
                            pick(Lanes{a[0].m1, a[1].m1, b[0].m1, b[1].m1}, 0.f),
                            pick(Lanes{a[0].m2, a[1].m2, b[0].m2, b[1].m2}, 0.f)};
}

SectionResponses SectionResponses::of(const Quenta3_MatrixFilter::Parameter& p) noexcept
{
    return SectionResponses{checkedResponse(p.s2FT), checkedResponse(p.s1FT)};
}

float sectionQ(float resonance) noexcept
{
    const float r = resonance * 0.01f;
    return 0.5f * (1.f + 90.f * (r * r));
}

float limitSectionFrequency(float hz, float runRate) noexcept
{
    return hz > 10.f ? std::min(hz, 0.49f * runRate) : 10.f;
}

float prewarp(float hz, float runRate) noexcept
{
    return static_cast<float>(std::tan(kPiD * double(hz) / double(runRate)));
}

void setSectionCoefficients(TwoSectionFilter& f, int32_t channel, SectionResponses r, float g,
                            float quality) noexcept
{
    static constexpr float kUnity = 1.f;
    static constexpr float kSectionBQ = 0.5f;
    if (r.hasA()) DSP_SVF::computeCoefficients(f.sectionA[channel], r.a, g, quality, kUnity);
    if (r.hasB()) DSP_SVF::computeCoefficients(f.sectionB[channel], r.b, g, kSectionBQ, kUnity);
}

void copyCoefficientsToRight(TwoSectionFilter& f, SectionResponses r) noexcept
{
    if (r.hasA()) copyCoefficients(f.sectionA[1], f.sectionA[0]);
    if (r.hasB()) copyCoefficients(f.sectionB[1], f.sectionB[0]);
}

bool laterGroupsRepeat(const Ramps& ramps, const KernelCall& call, float depth1, float depth2) noexcept
{
    const Ramp* moving[4] = {&ramps.cutoff, &ramps.resonance, &ramps.depth1, &ramps.depth2};
    for (const Ramp* ramp : moving)
        if (ramp->increment != 0.f) return false;
    return termsRepeat(call, depth1, depth2);
}

bool termsRepeat(const KernelCall& call, float depth1, float depth2) noexcept
{
    const int32_t groups = call.groups();
    const bool same1 = holdsFirst(call.mod1, groups);
    if (!same1 && !(depth1 == 0.f && allFinite(call.mod1, groups))) return false;
    // both depths often read one row (no source, as a patch leaves them): it is scanned once
    const bool same2 = call.mod2 == call.mod1 ? same1 : holdsFirst(call.mod2, groups);
    return same2 || (depth2 == 0.f && allFinite(call.mod2, groups));
}

void stepSteadyRamps(Ramps& ramps) noexcept
{
    ramps.cutoff.advance();
    ramps.resonance.advance();
    ramps.depth1.advance();
    ramps.depth2.advance();
}

void runLinear(TwoSectionFilter& f, Ramps& ramps, const KernelCall& call, bool fm) noexcept
{
    LinearPath path;
    runTwoSection(f, ramps, path, call, fm);
}

int32_t planLinear(TwoSectionFilter& f, Ramps& ramps, LinearPath& path, const KernelCall& call) noexcept
{
    return runTwoSectionGroups(f, ramps, path, call, false);
}

bool standingLinearVoice(TwoSectionFilter& f, Ramps& ramps, const CoefficientLanesMemo& memo,
                         const KernelCall& call, SteadyLinearVoice& voice) noexcept
{
    if (call.count <= 0 || call.resetPending) return false;
    const Quenta3_MatrixFilter::Parameter& p = *call.params;
    const float quality = sectionQ(p.Res);
    // setUp leaves a ramp whose value equals its target at the target (a NaN equals nothing)
    if (!(ramps.cutoff.value == p.Cut) || !(ramps.resonance.value == quality) ||
        !(ramps.depth1.value == p.FM1) || !(ramps.depth2.value == p.FM2))
        return false;
    // the first group's values, as advance gives them
    const float cutoff = p.Cut + 0.f, q = quality + 0.f, depth1 = p.FM1 + 0.f, depth2 = p.FM2 + 0.f;
    const SectionResponses r = SectionResponses::of(p);
    const float key = keyFollow(call.lastPitch(), p.KeyScl);
    const float note = linearNote(cutoff, key, call.mod1[0], depth1, call.mod2[0], depth2);
    const CoefficientKey wanted{note, q, call.runRate, r.a, r.b};
    if (!(memo.madeFor == wanted) || !termsRepeat(call, depth1, depth2)) return false;
    ramps.cutoff = Ramp{cutoff, 0.f, p.Cut};
    ramps.resonance = Ramp{q, 0.f, quality};
    ramps.depth1 = Ramp{depth1, 0.f, p.FM1};
    ramps.depth2 = Ramp{depth2, 0.f, p.FM2};
    voice.filter = &f;
    voice.coefficients = memo.lanes;
    return true;
}

bool steadyLinearVoice(TwoSectionFilter& f, const LinearPath& path, const KernelCall& call, int32_t to,
                       SteadyLinearVoice& voice) noexcept
{
    if (to <= 0 || path.switchCount != 1 || path.switches[0].at != 0 || call.mutedSamples() > 0) return false;
    voice.filter = &f;
    voice.coefficients = path.switches[0].lanes;
    return true;
}

} // namespace MatrixFilterDSP
