/*
 * Renders a stretch of ticks of a stereo filter voice, alone or four voices at a time: input
 * channels are cleaned of non-finite samples, upsampled, run through the kernel of the current
 * type, downsampled, and joined smoothly to the output of the type before. Control goes through
 * prepareBlock, the way up, the kernel, the way down and finishBlock, and a Block carries the
 * results from one step to the next. What follows from the record and the sample rate is held in
 * the voice and derived again only when either changes. The four-voice path tries its joint
 * routines from the most to the least specialised and falls back to the single-voice steps; each
 * prepared voice ends in finishBlock either way. A reset is only marked when asked for and carried
 * out in the next prepared block.
 */
#include "Filter/Q3MatrixFilterImpl_FVoice.h"

#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_PolyphaseAlikeDown.h"
#include "DSP/HB_PolyphaseAlikeUp.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <limits>

using namespace MatrixFilterDSP;
using FVoice = Q3MatrixFilterImpl::FVoice;
using Quenta3_MatrixFilter::Parameter;

namespace
{

// Long enough for a whole block of four values a tick, so modulationRow can return it without
// adding the start offset: a kernel that reads 4 * count values stays inside for each count
// prepareBlock lets through.
constexpr float kZeroRow[kBlockTicks * 4] = {}; // modulation of a source that does not exist
// The offset halves in about 69 samples, and an offset of 1 falls to the threshold below after
// about 917.
constexpr float kClickDecay = 0.99f;            // per base-rate sample
constexpr double kClickThreshold = 0.0001;

// Ladder low-pass biases: V, sat(V), X, sat(X); feedback high-passes in Hz.
constexpr float kLadderV = 0.02f, kLadderVs = 0.0199973173f, kLadderX = 0.08f, kLadderY = 0.0798288733f;
constexpr float kLadderLowHighPass = 50.f, kLadderHighHighPass = 150.f;
constexpr float kSlowFeedbackHighPass = 2.f; // Cascade, Impossible C and Expanse low-pass and band-pass

// NaN goes to lo; what fmin(fmax(value, lo), hi) gives for every value but a signalling NaN, in
// two compares instead of two library calls a block.
float clampParam(float value, float lo, float hi) noexcept
{
    const float low = value > lo ? value : lo;
    return low < hi ? low : hi;
}

// The record as the kernels may rely on it: the ranges of the values that set gains.
Parameter sanitised(const Parameter& stored) noexcept
{
    // Works on a copy, so the stored record keeps its values. The other fields pass through as
    // they are: a NaN in filtFM, for instance, stays NaN and counts as modulation on in
    // prepareBlock.
    Parameter p = stored;
    p.Res = clampParam(p.Res, 0.f, 100.f);
    p.Drv = clampParam(p.Drv, 0.f, 100.f);
    p.KeyScl = clampParam(p.KeyScl, 0.f, 100.f);
    return p;
}

// Samples from .. n of a channel (n - from a multiple of 4), non-finite samples as 0.
void readFinite(float* to, const float* from, int32_t i, int32_t n) noexcept
{
    // |x| < infinity is false for infinities and NaN; the mask keeps x's bits or gives +0
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    for (; i < n; i += 4)
    {
        const __m128 x = _mm_loadu_ps(from + i);
        _mm_storeu_ps(to + i, _mm_and_ps(x, _mm_cmplt_ps(_mm_and_ps(x, magnitude), infinity)));
    }
}

// readFinite's masks sixteen samples a turn on 256-bit registers: the same bits. Returns where the
// turns stopped (n less its rest below 16).
__attribute__((target("avx2"))) int32_t readFiniteAvx2(float* to, const float* from, int32_t n) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    int32_t i = 0;
    // With n = 40 the turns start at 0 and 16 and the function returns 32; readFinite then does
    // the last eight samples in two turns of four.
    for (; i + 16 <= n; i += 16)
    {
        const __m256 x = _mm256_loadu_ps(from + i), y = _mm256_loadu_ps(from + i + 8);
        _mm256_storeu_ps(to + i, _mm256_and_ps(x, _mm256_cmp_ps(_mm256_and_ps(x, magnitude), infinity, _CMP_LT_OQ)));
        _mm256_storeu_ps(to + i + 8,
                         _mm256_and_ps(y, _mm256_cmp_ps(_mm256_and_ps(y, magnitude), infinity, _CMP_LT_OQ)));
    }
    return i;
}

// n samples of a channel (n a multiple of 4), non-finite samples as 0; silence without a channel.
void readChannel(float* to, const float* from, int32_t n) noexcept
{
    if (!from)
    {
        std::memset(to, 0, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    // The AVX2 call is an argument, so it has written its samples before readFinite starts at the
    // index it returned. The query has to guard it: a processor without AVX2 would stop at the
    // first 256-bit instruction, so there readFinite starts at 0 and does all of them.
    readFinite(to, from, HB_SystemInfo::hasAvx2() ? readFiniteAvx2(to, from, n) : 0, n);
}

// readFinite's masks of both channels, their samples interleaved into frames (left, right): the
// way up reads a frame in one load. Eight frames a turn on 256-bit registers; returns where the
// turns stopped, and gathers into differ the bits in which the channels' masked samples differ.
__attribute__((target("avx2"))) int32_t readFramesAvx2(float* to, const float* left, const float* right,
                                                       int32_t n, uint32_t& differ) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    __m256 apart = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(left + i), y = _mm256_loadu_ps(right + i);
        const __m256 l = _mm256_and_ps(x, _mm256_cmp_ps(_mm256_and_ps(x, magnitude), infinity, _CMP_LT_OQ));
        const __m256 r = _mm256_and_ps(y, _mm256_cmp_ps(_mm256_and_ps(y, magnitude), infinity, _CMP_LT_OQ));
        apart = _mm256_or_ps(apart, _mm256_xor_ps(l, r));
        const __m256 lo = _mm256_unpacklo_ps(l, r); // frames 0, 1 | 4, 5
        const __m256 hi = _mm256_unpackhi_ps(l, r); // frames 2, 3 | 6, 7
        // The unpacks work within 128-bit halves, so the frames come out as 0 to 3 in the low
        // halves and 4 to 7 in the high ones. 0x20 joins the two low halves and 0x31 the two high
        // halves, which puts the frames back in order.
        _mm256_storeu_ps(to + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(to + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    // The caller learns only whether some bit differed, as 0 or 1. The test is on the masked
    // samples, so two NaNs with different bits count as alike because both were stored as +0.
    differ |= _mm256_testz_si256(_mm256_castps_si256(apart), _mm256_castps_si256(apart)) ? 0u : 1u;
    return i;
}

// Whether two channels' n samples (n a multiple of 4) hold the same bits, every one finite: their
// frames are alike as readFrames reads them, and either channel is their left samples as it stands.
// Eight samples a turn, four at the end; a look without a store.
__attribute__((target("avx2"))) bool sameFiniteAvx2(const float* left, const float* right, int32_t n) noexcept
{
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    // Both registers gather over all turns and are judged once at the end, so the loop has no
    // early exit. Only the left channel's magnitudes are gathered: if nothing is apart, the right
    // channel holds the same bits and needs no look of its own.
    __m256i apart = _mm256_setzero_si256(), most = _mm256_setzero_si256();
    int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 8 <= n; i += 8)
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
        apart = _mm256_or_si256(apart, _mm256_xor_si256(x, y));
        most = _mm256_max_epu32(most, _mm256_and_si256(x, magnitude));
    }
    // As n is a multiple of 4, the rest is exactly four samples. Their registers are widened with
    // zeros, which change neither the OR nor the unsigned maximum in the upper lanes.
    if (i < n)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
        apart = _mm256_or_si256(apart, _mm256_zextsi128_si256(_mm_xor_si128(x, y)));
        most = _mm256_max_epu32(most,
                                _mm256_zextsi128_si256(_mm_and_si128(x, _mm256_castsi256_si128(magnitude))));
    }
    // a finite magnitude lies below infinity's bits, as a signed number too
    const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7f800000), most);
    // Each of the eight lanes must be below infinity, so all 32 mask bits are set, which reads as
    // -1. With n = 0 both registers are still zero and the answer is true.
    return _mm256_testz_si256(apart, apart) && _mm256_movemask_epi8(below) == -1;
}

// Both channels of such a voice point to this one array, so they always compare as the same finite
// bits and the voice takes the paths for alike channels.
constexpr float kSilence[kBlockSamples] = {}; // the input of a voice without one

// n frames of two channels (n a multiple of 4), non-finite samples as 0. True when every frame's
// two samples hold the same bits.
bool readFrames(float* to, const float* left, const float* right, int32_t n) noexcept
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const auto finite = [&](__m128 x)
    { return _mm_and_ps(x, _mm_cmplt_ps(_mm_and_ps(x, magnitude), infinity)); };
    uint32_t differ = 0;
    __m128 apart = _mm_setzero_ps();
    // The AVX2 part runs once, in the loop's initialiser, and sets differ there; this loop does
    // the rest. With n = 12 it leaves i at 8 and one turn remains. Without AVX2 differ stays 0 and
    // apart alone decides.
    for (int32_t i = HB_SystemInfo::hasAvx2() ? readFramesAvx2(to, left, right, n, differ) : 0; i < n; i += 4)
    {
        const __m128 l = finite(_mm_loadu_ps(left + i)), r = finite(_mm_loadu_ps(right + i));
        apart = _mm_or_ps(apart, _mm_xor_ps(l, r));
        _mm_storeu_ps(to + 2 * i, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(to + 2 * i + 4, _mm_unpackhi_ps(l, r));
    }
    const __m128i zero = _mm_setzero_si128();
    // The compare is on integers because +0 against -0 leaves only the sign bit in apart. As a
    // float that is -0, which equals zero, and the two channels would pass as the same bits.
    return differ == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(apart), zero)) == 0xFFFF;
}

// Whether two records hold the same bits: what memcmp says, in five 16-byte compares (the last two
// overlap) instead of a call a block.
bool sameRecord(const Parameter& a, const Parameter& b) noexcept
{
    // The first four compares cover bytes 0 to 63 and the last one the final 16 bytes, so the size
    // limits keep a gap from opening between them. A record of 76 bytes would have its last
    // compare at 60, overlapping bytes 60 to 63; one above 80 bytes would have bytes that are not
    // looked at.
    static_assert(sizeof(Parameter) > 64 && sizeof(Parameter) <= 80);
    constexpr size_t kLast = sizeof(Parameter) - 16;
    const auto* x = reinterpret_cast<const char*>(&a);
    const auto* y = reinterpret_cast<const char*>(&b);
    const auto apart = [&](size_t at)
    {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + at)));
    };
    const __m128i differ = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(apart(0), apart(16)), _mm_or_si128(apart(32), apart(48))), apart(kLast));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
}

void deInterleave(const float* frames, float* left, float* right, int32_t n) noexcept
{
    HB_Polyphase::deInterleave(n, frames, left, right);
}

// One row for each range of types: first and last type, the form the kernel takes its samples in,
// the kernel, its constants, and whether the row sets keepOnReset. The rows cover 0 to 104 without
// gap or overlap, so the order does not decide a match. The four-voice code recognises families by
// the kernel pointer, so a type given another kernel also leaves its family's joint solver.
const FVoice::TypeRow kTypeRows[] = {
    {0, 11, FVoice::Shape::kFramesPlain, &FVoice::processLinear, {}, false},
    {12, 23, FVoice::Shape::kTwoSection, &FVoice::processExcite, {}, false},
    {24, 35, FVoice::Shape::kTwoSection, &FVoice::processMidDrive, {}, false},
    {36, 47, FVoice::Shape::kTwoSection, &FVoice::processOldDrive, {}, false},
    {48, 48, FVoice::Shape::kInterleaved, &FVoice::processLadderLP24, {1.f, -0.5f, 1.5f, 1.f}, false},
    {49, 49, FVoice::Shape::kInterleaved, &FVoice::processLadderLP12, {1.f, -0.5f, 1.5f, 1.f}, false},
    {50, 50, FVoice::Shape::kInterleaved, &FVoice::processLadderBP12, {2.f, -0.5f, -1.f, 0.f}, false},
    {51, 51, FVoice::Shape::kInterleaved, &FVoice::processLadderBP6, {1.5f, -0.5f, -1.f, 0.f}, false},
    {52, 52, FVoice::Shape::kInterleaved, &FVoice::processLadderHP24, {1.f, -0.5f, 1.f, 0.f}, false},
    {53, 53, FVoice::Shape::kInterleaved, &FVoice::processLadderHP12, {1.f, -0.5f, 1.f, 0.f}, false},
    {54, 54, FVoice::Shape::kInterleaved, &FVoice::processCascadeLP24, {1.f, 0.f, 1.f, 1.f}, false},
    {55, 55, FVoice::Shape::kInterleaved, &FVoice::processCascadeLP12, {1.f, 0.f, 1.f, 1.f}, false},
    {56, 56, FVoice::Shape::kInterleaved, &FVoice::processCascadeBP12, {4.f, 0.f, -0.8f, 0.f}, false},
    {57, 57, FVoice::Shape::kInterleaved, &FVoice::processCascadeBP6, {2.f, 0.f, -0.8f, 0.f}, false},
    {58, 58, FVoice::Shape::kInterleaved, &FVoice::processCascadeHP24, {1.f, 0.f, 1.f, 1.f}, false},
    {59, 59, FVoice::Shape::kInterleaved, &FVoice::processCascadeHP12, {1.f, 0.f, 1.f, 1.f}, false},
    {60, 60, FVoice::Shape::kInterleaved, &FVoice::processImpossibleLP24, {1.f, 0.f, 1.f, 1.f}, true},
    {61, 61, FVoice::Shape::kInterleaved, &FVoice::processImpossibleBP12, {1.f, 0.f, -1.f, 0.f}, false},
    {62, 62, FVoice::Shape::kInterleaved, &FVoice::processImpossibleHP24, {1.f, 0.f, 1.f, 1.f}, true},
    {63, 65, FVoice::Shape::kInterleaved, &FVoice::processExpanse, {1.f, -2.f, 1.f, 0.5f}, false},
    {66, 66, FVoice::Shape::kInterleaved, &FVoice::processExpanseLP24, {1.f, -2.f, 1.f, 0.5f}, false},
    {67, 74, FVoice::Shape::kInterleaved, &FVoice::processExpanse, {1.f, -2.f, 1.f, 0.5f}, false},
    {75, 75, FVoice::Shape::kInterleaved, &FVoice::processVanillaLP12, {}, false},
    {76, 76, FVoice::Shape::kInterleaved, &FVoice::processVanillaLP24, {}, false},
    {77, 80, FVoice::Shape::kInterleaved, &FVoice::processVanillaMix, {}, false},
    {81, 81, FVoice::Shape::kInterleaved, &FVoice::processSVFLP, {}, false},
    {82, 82, FVoice::Shape::kInterleaved, &FVoice::processSVFBP, {}, false},
    {83, 83, FVoice::Shape::kInterleaved, &FVoice::processSVFHP, {}, false},
    {84, 86, FVoice::Shape::kInterleaved, &FVoice::processYellow, {}, false},
    {87, 87, FVoice::Shape::kInterleaved, &FVoice::processAllpass4, {}, false},
    {88, 88, FVoice::Shape::kInterleaved, &FVoice::processAllpass5, {}, false},
    {89, 89, FVoice::Shape::kInterleaved, &FVoice::processAllpass6, {}, false},
    {90, 90, FVoice::Shape::kInterleaved, &FVoice::processAllpass7, {}, false},
    {91, 91, FVoice::Shape::kInterleaved, &FVoice::processAllpass8, {}, false},
    {92, 92, FVoice::Shape::kInterleaved, &FVoice::processAllpass9, {}, false},
    {93, 93, FVoice::Shape::kInterleaved, &FVoice::processAllpass10, {}, false},
    {94, 94, FVoice::Shape::kInterleaved, &FVoice::processAllpass11, {}, false},
    {95, 95, FVoice::Shape::kInterleaved, &FVoice::processAllpass12, {}, false},
    {96, 96, FVoice::Shape::kInterleaved, &FVoice::processPhaser4, {}, false},
    {97, 97, FVoice::Shape::kInterleaved, &FVoice::processPhaser5, {}, false},
    {98, 98, FVoice::Shape::kInterleaved, &FVoice::processPhaser6, {}, false},
    {99, 99, FVoice::Shape::kInterleaved, &FVoice::processPhaser7, {}, false},
    {100, 100, FVoice::Shape::kInterleaved, &FVoice::processPhaser8, {}, false},
    {101, 101, FVoice::Shape::kInterleaved, &FVoice::processPhaser9, {}, false},
    {102, 102, FVoice::Shape::kInterleaved, &FVoice::processPhaser10, {}, false},
    {103, 103, FVoice::Shape::kInterleaved, &FVoice::processPhaser11, {}, false},
    {104, 104, FVoice::Shape::kInterleaved, &FVoice::processPhaser12, {}, false},
};

} // namespace

// A linear search is enough here, as takeType keeps the answer until the record or the rate
// changes. A type below 0 or above 104 gives null, which runKernel turns into silence.
const FVoice::TypeRow* FVoice::findRow(int32_t type) noexcept
{
    for (const TypeRow& row : kTypeRows)
        if (type >= row.first && type <= row.last) return &row;
    return nullptr;
}

FVoice::FVoice() noexcept
{
    resamplerIn.reset();
    resamplerFm.reset();
}

// Only leaves a mark, so several resets before a block count as one. The next prepareBlock clears
// the resamplers, the kernel sees the mark in its call, and finishBlock takes it away. A block
// that prepareBlock turns down leaves the mark standing.
void FVoice::reset() noexcept
{
    resetPending = 1;
}

// An event of whatever kind restarts the voice; its arguments are not looked at.
void FVoice::event(int32_t, float, float) noexcept
{
    resetPending = 1;
}

// ---------------------------------------------------------------------------------------------
// The block

bool FVoice::findChannels(const Parameter& p, int32_t start, Channels& c) const noexcept
{
    const globalData& g = *globals;
    // The buffers lie one after another, kBlockSamples apart, so one pointer to the start tick in
    // channel 0 reaches the same tick in each channel by adding multiples of that size. A pair
    // needs index + 1 as well, hence the limit below: with 8 channels the highest first channel is
    // 6. kNoSideChain is -1 and fails the same test.
    float* const first = g.busScratch + start * kTickSamples;
    // the pair of channels from index on, or none unless both lie inside the buffers
    const auto pair = [&](int32_t index) -> float*
    { return index >= 0 && index < g.numChannels - 1 ? first + index * kBlockSamples : nullptr; };
    // The output pair is the only one the block cannot do without. Missing input or side-chain
    // pairs stay null and are read as silence.
    c.out[0] = pair(record->outputOffset);
    if (!c.out[0]) return false;
    c.out[1] = c.out[0] + kBlockSamples;
    c.in[0] = pair(record->inputOffset);
    c.in[1] = c.in[0] ? c.in[0] + kBlockSamples : nullptr;
    // without a routed side chain (or with one outside the buffers) the cutoff hears silence
    c.side[0] = p.filtFM != 0.f ? pair(static_cast<Q3MatrixFilterImpl*>(owner)->getSideChainChannel()) : nullptr;
    c.side[1] = c.side[0] ? c.side[0] + kBlockSamples : nullptr;
    return true;
}

// Detects whether this block continues the last one. With totalTicks at 800, a stretch of 5 ticks
// from tick 3 sets the expectation to 808, and a different total at the next call counts as a gap.
void FVoice::followBlockSequence(int32_t start, int32_t count, int32_t mode) noexcept
{
    const int64_t tick = static_cast<int64_t>(globals->totalTicks);
    if (tick != expectedTick)
    {
        resetPending = 1;
        // After a gap the last output belongs to sound that has ended. Taking over the type and
        // clearing the offsets keeps smoothTypeChange from bridging from it.
        lastType = mode;
        lastOut[0] = lastOut[1] = 0.f;
        clickOffset[0] = clickOffset[1] = 0.f;
    }
    expectedTick = tick + start + count;
    // A trigger position holds for one block only. restart may set it again, so this has to run
    // before restart.
    triggerGroup = kNoTrigger;
}

// Carries out the marked reset for the resamplers and looks for the trigger inside the stretch. A
// source of 0 or less means none has been found, and then triggerGroup stays at kNoTrigger.
void FVoice::restart(int32_t triggerSource, int32_t start, int32_t count) noexcept
{
    resamplerIn.reset();
    resamplerFm.reset();
    const globalData& g = *globals;
    if (count <= 0 || !g.modSignals || triggerSource <= 0 || triggerSource >= g.modSignalCount) return;
    const float* values = g.modSignals[triggerSource] + 4 * start;
    // Four values a tick, counted from the start of the stretch. The loop does not stop at a hit,
    // so the last trigger wins: 0, 1, 0, 1 gives group 3. Only a value of exactly 1 counts.
    for (int32_t i = 0; i < 4 * count; ++i)
        if (values[i] == 1.f) triggerGroup = i;
}

// Takes the oversampled rate, not the host's. All families are prepared, not just the one in use,
// because takeType comes here only when the running rate changes: a later change of type at the
// same rate relies on its family being ready. A new family therefore needs its lines here.
void FVoice::prepareFamilies(float rate) noexcept
{
    ladderLP.setSampleRate(rate);
    ladderLP.setFeedbackHighPass(kLadderLowHighPass);
    ladderLP.setBias(kLadderV, kLadderVs, kLadderX, kLadderY);
    ladderBP.setSampleRate(rate);
    ladderBP.setFeedbackHighPass(kLadderLowHighPass);
    ladderHP.setSampleRate(rate);
    ladderHP.setFeedbackHighPass(kLadderHighHighPass);
    for (UniversalFourPoleFilter* slow : {&cascadeLP, &cascadeBP, &impossibleLP, &impossibleBP, &expanse})
    {
        slow->setSampleRate(rate);
        slow->setFeedbackHighPass(kSlowFeedbackHighPass);
    }
    // These two high-pass records share the ladder high-pass's 150 Hz in the feedback, where the
    // low-pass and band-pass records above have 2 Hz.
    for (UniversalFourPoleFilter* high : {&cascadeHP, &impossibleHP})
    {
        high->setSampleRate(rate);
        high->setFeedbackHighPass(kLadderHighHighPass);
    }
    vanilla.rate = UniversalFourPoleFilter::splat(rate);
    svf.prepare(rate);
    yellow.prepare(rate);
    allpass4.prepare(rate);
    allpass5.prepare(rate);
    allpass6.prepare(rate);
    allpass7.prepare(rate);
    allpass8.prepare(rate);
    allpass9.prepare(rate);
    allpass10.prepare(rate);
    allpass11.prepare(rate);
    allpass12.prepare(rate);
    phaser4.prepare(rate);
    phaser5.prepare(rate);
    phaser6.prepare(rate);
    phaser7.prepare(rate);
    phaser8.prepare(rate);
    phaser9.prepare(rate);
    phaser10.prepare(rate);
    phaser11.prepare(rate);
    phaser12.prepare(rate);
}

// Notes the type first, so takeType does not load the same weights twice. The second table is
// asked only if the first has no weights for the type, and a type that neither knows gets zeros
// instead of the weights of the type before.
void FVoice::loadMixWeights(int32_t type) noexcept
{
    mixWeightsType = type;
    if (!expanseMixWeights(type, mixWeights) && !vanillaTapWeights(type, mixWeights))
        for (float& w : mixWeights)
            w = 0.f;
}

// The four values a tick for a modulation source, from the start tick on: start 3 skips 12 values.
// A source index outside the table, or a missing table, gives zeros, so kernels need no test for
// null.
const float* FVoice::modulationRow(int32_t source, int32_t start) const noexcept
{
    const globalData& g = *globals;
    if (!g.modSignals || source < 0 || source >= g.modSignalCount) return kZeroRow;
    return g.modSignals[source] + 4 * start;
}

// Runs the single-voice kernel with the upsampled samples in the form its row asks for, and leaves
// the result in frames in either case, where the way down expects it.
void FVoice::runKernel(const TypeRow* row, KernelCall& call, float* frames, int32_t samples) noexcept
{
    if (!row)
    {
        std::memset(frames, 0, sizeof(float) * 2 * static_cast<size_t>(samples)); // no kernel yet: silence
        return;
    }
    const Kernel kernel = row->kernel;
    // These kernels read and write the interleaved frames in place. The Linear types do so only
    // without cutoff modulation; with it, and for the two-section types always, the samples are
    // split into the voice's own left and right buffers and joined again afterwards.
    if (row->shape == Shape::kInterleaved || (row->shape == Shape::kFramesPlain && !call.withFm()))
    {
        call.frames = frames;
        (this->*kernel)(call);
        return;
    }
    deInterleave(frames, inL, inR, samples);
    call.inL = inL;
    call.inR = inR;
    call.outL = outL;
    call.outR = outR;
    (this->*kernel)(call);
    HB_Polyphase::interleave(samples, outL, outR, frames);
}

// Bridges the jump at a change of type by adding the difference to the new output and letting it
// decay. It works on the output channels at the base rate, so the way down must be finished
// before.
void FVoice::smoothTypeChange(int32_t mode, float* const out[2], int32_t n, int32_t count) noexcept
{
    if (n <= 0) return; // no sample to continue from or to
    if (mode != lastType)
    {
        // If the old type ended at 0.5 and the new one starts at 0.2, the offset is 0.3 and the
        // first sample comes out as 0.2 + 0.99 * 0.3 = 0.497. The difference is added to what
        // remains of an earlier offset, so a second change during the decay stays joined too.
        for (int32_t c = 0; c < 2; ++c)
            clickOffset[c] += lastOut[c] - out[c][0];
        lastType = mode;
    }
    // Stored before the offset is added below. lastOut is thus the bare filter output; with the
    // offset in it, a change of type during a decay would count that offset twice.
    for (int32_t c = 0; c < 2; ++c)
        lastOut[c] = out[c][n - 1];
    // Asked once a block for both channels together, so a decay that has started runs on to the
    // block's end. An offset of 0.3 needs about 800 samples to fall below the threshold.
    const bool audible = std::fabs(double(clickOffset[0])) > kClickThreshold ||
                         std::fabs(double(clickOffset[1])) > kClickThreshold;
    if (!audible || count <= 0) return;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < 2; ++c)
        {
            clickOffset[c] = kClickDecay * clickOffset[c];
            out[c][i] += clickOffset[c];
        }
}

// Keeps a clamped copy of the record and renews it only when the stored bits change. The compare
// is on bits, so a NaN in the record equals itself and does not cause a renewal every block. The
// returned reference is to the voice's own copy and changes with the next renewal.
const Parameter& FVoice::heldRecord(const Parameter& stored) noexcept
{
    if (!sameRecord(stored, heldStored))
    {
        heldStored = stored;
        held = sanitised(heldStored);
        // NaN equals no rate, so prepareBlock's compare fails and takeType runs for the new record
        // even though the rate is the same.
        heldRate = std::numeric_limits<float>::quiet_NaN();
    }
    return held;
}

// Derives everything that depends on the type and the host rate: the row, the oversampling factor,
// the running rate, the constants and the mix weights. The held record must be up to date before
// the call.
void FVoice::takeType(float rate) noexcept
{
    const int32_t mode = held.Mode;
    heldRate = rate;
    heldRow = findRow(mode);
    factor = oversamplingFactor(mode, rate);
    keepOnReset = heldRow && heldRow->keepOnReset;
    const float running = rate * static_cast<float>(factor);
    // Only the product matters to the families: 48000 at factor 2 and 96000 at factor 1 both run
    // at 96000, so moving between them prepares nothing again.
    if (running != runRate)
    {
        runRate = running;
        // The host's sample period is used where it is positive; otherwise it is worked out from
        // the rate, so the inverse of the running rate never comes from a zero period.
        const float period = globals->samplePeriod > 0.f ? globals->samplePeriod : 1.f / rate;
        runRateInv = period / static_cast<float>(factor);
        prepareFamilies(running);
    }
    constants = heldRow ? heldRow->constants : TypeConstants{};
    if (mode != mixWeightsType) loadMixWeights(mode); // a function of the type alone
}

// Does what a block needs before the input goes up: checks, held values, reset, input, side chain
// and the kernel's call. It answers false, with prepared false, when there is nothing to run; the
// later steps must not be taken for such a block, and the reset mark and the smoothing state wait
// for the next good one.
bool FVoice::prepareBlock(int32_t start, int32_t count, Block& b) noexcept
{
    b.prepared = false;
    if (!record || !globals || !owner || !globals->busScratch) return false;
    // The stretch must lie inside one block, because the voice's buffers and the zero row are
    // sized for kBlockTicks.
    if (start < 0 || count < 0 || start + count > kBlockTicks) return false;
    auto* module = static_cast<Q3MatrixFilterImpl*>(owner);
    const void* block = record->dataBlock ? record->dataBlock : module->getDataBlock();
    if (!block) return false;
    b.p = &heldRecord(*static_cast<const Parameter*>(block));
    const Parameter& p = *b.p;
    if (!findChannels(p, start, b.channels)) return false; // nowhere to write
    const int32_t n = count * kTickSamples;
    const float rate = globals->sampleRate;
    // An unusable rate still leaves defined output: the pair is silenced. Nothing below runs, so
    // no filter is ever prepared with a rate of zero, infinity or NaN.
    if (!std::isfinite(rate) || rate <= 0.f)
    {
        for (float* out : b.channels.out)
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
        return false;
    }

    const int32_t triggerSource = module->findTriggerSource();
    // This order matters: a gap found here marks the reset that the next line carries out in the
    // same block, and the trigger group is cleared before restart may set it.
    followBlockSequence(start, count, p.Mode);
    if (resetPending) restart(triggerSource, start, count);

    // Written as a negated equality so that the NaN left by heldRecord counts as a change.
    if (!(rate == heldRate)) takeType(rate);
    b.row = heldRow;
    const int32_t samples = n * factor;
    b.n = n;
    b.samples = samples;

    // the input's way up is upsampleInput's, after this: nothing below reads the frames or moves
    // the input resampler
    b.alikeIn = readInput(b);
    const bool fm = p.filtFM != 0.f; // NaN counts as not zero
    if (fm && n > 0)
    {
        alignas(16) float base[2][kBlockSamples];
        readChannel(base[0], b.channels.side[0], n);
        readChannel(base[1], b.channels.side[1], n);
        alignas(16) float side[2 * kMaxOversampled];
        resamplerFm.upsample_Interleave(side, base[0], base[1], n, factor);
        deInterleave(side, fmL, fmR, samples);
    }

    // The call points into the voice and the engine's modulation rows, so it holds only for this
    // block. The reset mark is copied in by value; the kernel sees it even though finishBlock
    // clears the member afterwards.
    b.call = KernelCall{.params = b.p,
                        .count = count,
                        .factor = factor,
                        .runRate = runRate,
                        .runRateInv = runRateInv,
                        .mod1 = modulationRow(p.FS1, start),
                        .mod2 = modulationRow(p.FS2, start),
                        .pitch = modulationRow(p.KeySrc, start),
                        .fmL = fm ? fmL : nullptr,
                        .fmR = fm ? fmR : nullptr,
                        .triggerGroup = triggerGroup,
                        .resetPending = resetPending != 0};
    b.prepared = true;
    return true;
}

const float* FVoice::inputChannel(const Block& b, int32_t c) noexcept
{
    return b.channels.in[c] ? b.channels.in[c] : kSilence;
}

// On AVX2, channels with the same finite bits are not interleaved at once: baseRead stays false
// and baseFrames gathers the frames if someone asks for them. Otherwise the frames are read here,
// and readFrames still finds channels that are alike only after masking. The answer is whether
// left and right are alike.
bool FVoice::readInput(Block& b) noexcept
{
    b.baseRead = !HB_SystemInfo::hasAvx2() || !sameFiniteAvx2(inputChannel(b, 0), inputChannel(b, 1), b.n);
    return !b.baseRead || readFrames(b.base, inputChannel(b, 0), inputChannel(b, 1), b.n);
}

// The one way to the base-rate frames after readInput, reading them at most once a block. The
// input channels must hold their samples until this has run.
const float* FVoice::baseFrames(Block& b) noexcept
{
    if (!b.baseRead) readFrames(b.base, inputChannel(b, 0), inputChannel(b, 1), b.n);
    b.baseRead = true;
    return b.base;
}

// Says whether left and right will still be alike after upsampling, which needs alike input and
// alike resampler histories. It must be asked before the resampler moves. Asking twice before that
// gives the same answer, which the four-voice path relies on when its first attempt is turned
// down.
bool FVoice::goesUpAlike(const Block& b) noexcept
{
    // alike input through alike histories leaves them alike: they are asked again only after
    // input that was not, or at another factor
    const bool alike =
        b.alikeIn && ((upAlike && upAlikeFactor == factor) || resamplerIn.upChannelsAlike(factor));
    upAlike = alike;
    upAlikeFactor = factor;
    return alike;
}

// The question about alike channels comes first, since the upsampling changes the histories it
// looks at.
void FVoice::upsampleInput(Block& b) noexcept
{
    b.alike = goesUpAlike(b);
    if (b.n > 0) resamplerIn.upsampleFrames(b.frames, baseFrames(b), b.n, factor);
}

void FVoice::downsampleOutput(Block& b) noexcept
{
    if (b.n > 0)
        resamplerIn.downsample_DeInterleave(b.channels.out[0], b.channels.out[1], b.frames, b.n, factor);
}

// The last step of each prepared block, after the kernel has seen the reset mark and the output
// channels are written.
void FVoice::finishBlock(Block& b) noexcept
{
    resetPending = 0;
    smoothTypeChange(b.p->Mode, b.channels.out, b.n, b.call.count);
}

void FVoice::processBlock(int32_t start, int32_t count) noexcept
{
    Block b;
    if (!prepareBlock(start, count, b)) return;
    upsampleInput(b);
    runKernel(b.row, b.call, b.frames, b.samples);
    downsampleOutput(b);
    finishBlock(b);
}

// The joint resamplers take one length and one factor for all four voices, so those must match;
// the start ticks may differ. Empty blocks are refused as well and go to the single-voice steps,
// which do nothing for them.
bool FVoice::resampleTogether(FVoice* const (&voices)[4], const Block (&blocks)[4]) noexcept
{
    for (int32_t v = 0; v < 4; ++v)
        if (!blocks[v].prepared || blocks[v].n != blocks[0].n || voices[v]->factor != voices[0]->factor)
            return false;
    return blocks[0].n > 0;
}

void FVoice::upsampleFourInputs(FVoice* const (&voices)[4], Block (&blocks)[4]) noexcept
{
    if (!resampleTogether(voices, blocks))
    {
        for (int32_t v = 0; v < 4; ++v)
            if (blocks[v].prepared) voices[v]->upsampleInput(blocks[v]);
        return;
    }
    HB_Polyphase* const resamplers[4] = {&voices[0]->resamplerIn, &voices[1]->resamplerIn,
                                         &voices[2]->resamplerIn, &voices[3]->resamplerIn};
    // All four are asked before the joint call below moves the histories.
    for (int32_t v = 0; v < 4; ++v)
        blocks[v].alike = voices[v]->goesUpAlike(blocks[v]);
    float* const frames[4] = {blocks[0].frames, blocks[1].frames, blocks[2].frames, blocks[3].frames};
    const float* const base[4] = {baseFrames(blocks[0]), baseFrames(blocks[1]), baseFrames(blocks[2]),
                                  baseFrames(blocks[3])};
    HB_Polyphase::upsampleFourFrames(resamplers, frames, base, blocks[0].n, voices[0]->factor);
}

// alike promises that each voice's frames hold the same bits left and right, and allows the
// cheaper joint routine. The single-voice fallback makes no use of it.
void FVoice::downsampleFourOutputs(FVoice* const (&voices)[4], Block (&blocks)[4], bool alike) noexcept
{
    if (!resampleTogether(voices, blocks))
    {
        for (int32_t v = 0; v < 4; ++v)
            if (blocks[v].prepared) voices[v]->downsampleOutput(blocks[v]);
        return;
    }
    HB_Polyphase* const resamplers[4] = {&voices[0]->resamplerIn, &voices[1]->resamplerIn,
                                         &voices[2]->resamplerIn, &voices[3]->resamplerIn};
    float* const frames[4] = {blocks[0].frames, blocks[1].frames, blocks[2].frames, blocks[3].frames};
    float* const left[4] = {blocks[0].channels.out[0], blocks[1].channels.out[0], blocks[2].channels.out[0],
                            blocks[3].channels.out[0]};
    float* const right[4] = {blocks[0].channels.out[1], blocks[1].channels.out[1], blocks[2].channels.out[1],
                             blocks[3].channels.out[1]};
    if (alike)
        HB_Polyphase::downsampleFourAlike(resamplers, left, right, frames, blocks[0].n, voices[0]->factor);
    else
        HB_Polyphase::downsampleFour(resamplers, left, right, frames, blocks[0].n, voices[0]->factor);
}

// Runs four steady Linear voices and their way down in one pass, straight into the output
// channels. After a false answer processFourBlocks runs the same voices in their frames, so the
// tests come before anything is processed.
bool FVoice::runSteadyFourDown(FVoice* const (&voices)[4], Block (&blocks)[4],
                               const SteadyLinearVoice (&steady)[4]) noexcept
{
    if (voices[0]->factor != 2 || !resampleTogether(voices, blocks)) return false;
    HB_Polyphase* const resamplers[4] = {&voices[0]->resamplerIn, &voices[1]->resamplerIn,
                                         &voices[2]->resamplerIn, &voices[3]->resamplerIn};
    float* const frames[4] = {blocks[0].frames, blocks[1].frames, blocks[2].frames, blocks[3].frames};
    if (!HB_PolyphaseAlikeDown::takes(resamplers, frames, blocks[0].n)) return false;
    float* const left[4] = {blocks[0].channels.out[0], blocks[1].channels.out[0], blocks[2].channels.out[0],
                            blocks[3].channels.out[0]};
    float* const right[4] = {blocks[0].channels.out[1], blocks[1].channels.out[1], blocks[2].channels.out[1],
                             blocks[3].channels.out[1]};
    HB_PolyphaseAlikeDown::Staged staged;
    HB_PolyphaseAlikeDown down(resamplers, left, right, blocks[0].n, staged);
    return runSteadyLinearFourVoicesDown(steady, blocks[0].samples, down);
}

// The pass up takes one kind of input for all four voices. If three still have their frames unread
// and one has read them, all four must hand over frames, so the other three gather theirs here.
HB_PolyphaseAlikeUp::Input FVoice::upInputs(Block (&blocks)[4], const float* (&in)[4]) noexcept
{
    bool channels = true; // no voice has read its frames: each takes its left channel as it stands
    for (const Block& b : blocks)
        channels = channels && !b.baseRead;
    for (int32_t v = 0; v < 4; ++v)
        in[v] = channels ? inputChannel(blocks[v], 0) : baseFrames(blocks[v]);
    return channels ? HB_PolyphaseAlikeUp::Input::kChannel : HB_PolyphaseAlikeUp::Input::kFrames;
}

// The most specialised path: way up, Linear filter and way down in one pass for four voices. It is
// tried while the inputs are still at the base rate, and each test stands before the resamplers
// move, because after a false answer processFourBlocks starts the ordinary way up from the same
// state.
bool FVoice::runStandingFourUpDown(FVoice* const (&voices)[4], Block (&blocks)[4]) noexcept
{
    if (voices[0]->factor != 2 || !resampleTogether(voices, blocks) ||
        !HB_PolyphaseAlikeUp::takes(blocks[0].n))
        return false;
    for (int32_t v = 0; v < 4; ++v)
    {
        blocks[v].alike = voices[v]->goesUpAlike(blocks[v]); // as the way up would find it
        if (!blocks[v].alike) return false;
    }
    SteadyLinearVoice steady[4];
    // Each voice must be standing before the pass begins. One that is not ends the attempt, and
    // its plan is made again after the ordinary way up.
    for (int32_t v = 0; v < 4; ++v)
        if (!voices[v]->plansStanding(blocks[v], steady[v])) return false;
    HB_Polyphase* const resamplers[4] = {&voices[0]->resamplerIn, &voices[1]->resamplerIn,
                                         &voices[2]->resamplerIn, &voices[3]->resamplerIn};
    float* const frames[4] = {blocks[0].frames, blocks[1].frames, blocks[2].frames, blocks[3].frames};
    if (!HB_PolyphaseAlikeDown::takes(resamplers, frames, blocks[0].n)) return false;
    float* const left[4] = {blocks[0].channels.out[0], blocks[1].channels.out[0], blocks[2].channels.out[0],
                            blocks[3].channels.out[0]};
    float* const right[4] = {blocks[0].channels.out[1], blocks[1].channels.out[1], blocks[2].channels.out[1],
                             blocks[3].channels.out[1]};
    const float* in[4];
    const HB_PolyphaseAlikeUp::Input input = upInputs(blocks, in);
    HB_PolyphaseAlikeUp::Gathered gathered;
    HB_PolyphaseAlikeUp up(resamplers, in, blocks[0].n, input, gathered);
    HB_PolyphaseAlikeDown::Staged staged;
    HB_PolyphaseAlikeDown down(resamplers, left, right, blocks[0].n, staged);
    return runSteadyLinearFourVoicesUpDown(steady, blocks[0].samples, up, down);
}

// Describes this voice to the joint ladder solver, or answers false if its row has another kernel.
// The description points to the voice's own filter record, ramps and constants and to the block's
// call, so it is good only while both live. The 24 and 12 dB outputs share one record.
bool FVoice::ladderVoice(Block& b, LadderVoice& voice) noexcept
{
    struct LadderKernel
    {
        Kernel kernel;
        LadderType type;
        UniversalFourPoleFilter FVoice::*record;
    };
    static constexpr LadderKernel kLadders[] = {
        {&FVoice::processLadderLP24, LadderType::kLP24, &FVoice::ladderLP},
        {&FVoice::processLadderLP12, LadderType::kLP12, &FVoice::ladderLP},
        {&FVoice::processLadderBP12, LadderType::kBP12, &FVoice::ladderBP},
        {&FVoice::processLadderBP6, LadderType::kBP6, &FVoice::ladderBP},
        {&FVoice::processLadderHP24, LadderType::kHP24, &FVoice::ladderHP},
        {&FVoice::processLadderHP12, LadderType::kHP12, &FVoice::ladderHP},
    };
    if (!b.row) return false;
    for (const LadderKernel& ladder : kLadders)
        if (b.row->kernel == ladder.kernel)
        {
            // runKernel is bypassed on this path, so the frames pointer it would have set is set
            // here.
            b.call.frames = b.frames;
            voice = {ladder.type, &(this->*ladder.record), &ladderFrame, &ramps, &constants, &b.call};
            return true;
        }
    return false;
}

// The same search as ladderVoice, over the Cascade kernels and their three records.
bool FVoice::cascadeVoice(Block& b, CascadeVoice& voice) noexcept
{
    struct CascadeKernel
    {
        Kernel kernel;
        CascadeType type;
        UniversalFourPoleFilter FVoice::*record;
    };
    static constexpr CascadeKernel kCascades[] = {
        {&FVoice::processCascadeLP24, CascadeType::kLP24, &FVoice::cascadeLP},
        {&FVoice::processCascadeLP12, CascadeType::kLP12, &FVoice::cascadeLP},
        {&FVoice::processCascadeBP12, CascadeType::kBP12, &FVoice::cascadeBP},
        {&FVoice::processCascadeBP6, CascadeType::kBP6, &FVoice::cascadeBP},
        {&FVoice::processCascadeHP24, CascadeType::kHP24, &FVoice::cascadeHP},
        {&FVoice::processCascadeHP12, CascadeType::kHP12, &FVoice::cascadeHP},
    };
    if (!b.row) return false;
    for (const CascadeKernel& cascade : kCascades)
        if (b.row->kernel == cascade.kernel)
        {
            b.call.frames = b.frames;
            voice = {cascade.type, &(this->*cascade.record), &ladderFrame, &ramps, &constants, &b.call};
            return true;
        }
    return false;
}

// The same search again for the Impossible kernels. Their description also carries keepOnReset,
// which the table sets for types 60 and 62 but not for 61.
bool FVoice::impossibleVoice(Block& b, ImpossibleVoice& voice) noexcept
{
    struct ImpossibleKernel
    {
        Kernel kernel;
        ImpossibleType type;
        UniversalFourPoleFilter FVoice::*record;
    };
    static constexpr ImpossibleKernel kImpossibles[] = {
        {&FVoice::processImpossibleLP24, ImpossibleType::kLP24, &FVoice::impossibleLP},
        {&FVoice::processImpossibleBP12, ImpossibleType::kBP12, &FVoice::impossibleBP},
        {&FVoice::processImpossibleHP24, ImpossibleType::kHP24, &FVoice::impossibleHP},
    };
    if (!b.row) return false;
    for (const ImpossibleKernel& impossible : kImpossibles)
        if (b.row->kernel == impossible.kernel)
        {
            b.call.frames = b.frames;
            voice = {
                impossible.type, &(this->*impossible.record), &ladderFrame, &ramps, &constants, keepOnReset,
                &b.call};
            return true;
        }
    return false;
}

// Two kernels share one record here, so no table is needed: the one for type 66 has its own
// output, and the other types form theirs from the mix weights.
bool FVoice::expanseVoice(Block& b, ExpanseVoice& voice) noexcept
{
    if (!b.row || (b.row->kernel != &FVoice::processExpanse && b.row->kernel != &FVoice::processExpanseLP24))
        return false;
    b.call.frames = b.frames;
    const ExpanseOutput output =
        b.row->kernel == &FVoice::processExpanseLP24 ? ExpanseOutput::kLP24 : ExpanseOutput::kMix;
    voice = {output, &expanse, &ladderFrame, &ramps, &constants, mixWeights, &b.call};
    return true;
}

// Tries to solve four voices of one analogue-style family together. kTogether means they ran and
// left and right are alike in the frames; kAlone means they ran but the frames must be treated as
// differing; kOther means nothing has run and each voice still needs its own kernel.
FVoice::FourSolves FVoice::runFourSolves(FVoice* const (&voices)[4], Block (&blocks)[4]) noexcept
{
    for (int32_t v = 0; v < 4; ++v)
    {
        const Block& b = blocks[v];
        if (!b.prepared || !b.alike || b.samples != blocks[0].samples) return FourSolves::kOther;
    }
    LadderVoice ladders[4];
    CascadeVoice cascades[4];
    ImpossibleVoice impossibles[4];
    ExpanseVoice expanses[4];
    // Each voice counts for at most one family. The types within a family may differ, but three
    // ladders and one cascade count 3 and 1 and give kOther.
    int32_t ladderCount = 0, cascadeCount = 0, impossibleCount = 0, expanseCount = 0;
    for (int32_t v = 0; v < 4; ++v)
    {
        if (voices[v]->ladderVoice(blocks[v], ladders[v]))
            ++ladderCount;
        else if (voices[v]->cascadeVoice(blocks[v], cascades[v]))
            ++cascadeCount;
        else if (voices[v]->impossibleVoice(blocks[v], impossibles[v]))
            ++impossibleCount;
        else if (voices[v]->expanseVoice(blocks[v], expanses[v]))
            ++expanseCount;
    }
    const auto ran = [](bool together) { return together ? FourSolves::kTogether : FourSolves::kAlone; };
    if (ladderCount == 4) return ran(runLadderFourVoices(ladders));
    if (cascadeCount == 4) return ran(runCascadeFourVoices(cascades));
    if (impossibleCount == 4) return ran(runImpossibleFourVoices(impossibles));
    if (expanseCount == 4) return ran(runExpanseFourVoices(expanses));
    return FourSolves::kOther;
}

bool FVoice::plainLinear(const Block& b) noexcept
{
    // Types 0 to 11 without cutoff modulation: the only voices the steady and standing paths take.
    return b.row && b.row->kernel == &FVoice::processLinear && !b.call.withFm();
}

// Fills the description of a voice if the Linear filter can stand through the whole block. It is
// asked both before and after the way up, and the frames pointer it sets is the same each time.
bool FVoice::plansStanding(Block& b, SteadyLinearVoice& voice) noexcept
{
    if (!plainLinear(b)) return false;
    b.call.frames = b.frames;
    voice.frames = b.frames;
    voice.framesAlike = b.alike;
    return standingLinearVoice(sections, ramps, linearLanes, b.call, voice);
}

// kOther leaves the voice to its kernel, kSteady hands back a description that has still to be
// run, and kDone means the block was run here and must not be run again.
FVoice::LinearPlan FVoice::planSteadyLinear(Block& b, SteadyLinearVoice& voice) noexcept
{
    if (!plainLinear(b)) return LinearPlan::kOther;
    if (plansStanding(b, voice)) return LinearPlan::kSteady;
    LinearPath path;
    path.memo = &linearLanes;
    // Planning is already the first part of processLinear's work. If the plan does not reach the
    // end of the block steadily, the rest has to be run here from this path; handing the voice to
    // its kernel would do the first part twice. A negative result leaves no stretch to run.
    const int32_t to = planLinear(sections, ramps, path, b.call);
    if (to != b.samples || !steadyLinearVoice(sections, path, b.call, to, voice))
    {
        if (to >= 0) path.runStretch(sections, b.call, to); // the rest of processLinear's call
        return LinearPlan::kDone;
    }
    return LinearPlan::kSteady;
}

// The fallback for four voices that do not go together. Voices planned as kDone match neither
// branch and are skipped, as their frames already hold the output.
void FVoice::runEachKernel(FVoice* const (&voices)[4], Block (&blocks)[4], const LinearPlan (&plans)[4],
                           const SteadyLinearVoice (&steady)[4]) noexcept
{
    for (int32_t v = 0; v < 4; ++v)
    {
        FVoice& voice = *voices[v];
        Block& b = blocks[v];
        if (!b.prepared) continue;
        if (plans[v] == LinearPlan::kSteady)
        {
            // The plan found this voice steady, but not all four were. One switch at sample 0 with
            // the planned coefficients runs the whole block alone.
            const CoefficientSwitch standing{0, steady[v].coefficients};
            runLinearStretch(voice.sections, b.call, &standing, 1, 0, b.samples);
        }
        else if (plans[v] == LinearPlan::kOther)
            voice.runKernel(b.row, b.call, b.frames, b.samples);
    }
}

// Renders four voices with the same steps as processBlock, joining them where their types, lengths
// and states allow. All inputs are prepared and taken up before a voice's filtered output is
// written.
void FVoice::processFourBlocks(FVoice* const (&voices)[4], const int32_t (&start)[4],
                               const int32_t (&count)[4]) noexcept
{
    Block blocks[4];
    bool prepared = true;
    for (int32_t v = 0; v < 4; ++v)
        prepared = voices[v]->prepareBlock(start[v], count[v], blocks[v]) && prepared;
    if (prepared && runStandingFourUpDown(voices, blocks))
    {
        for (int32_t v = 0; v < 4; ++v)
            voices[v]->finishBlock(blocks[v]);
        return;
    }
    upsampleFourInputs(voices, blocks);
    SteadyLinearVoice steady[4]; // each written where its plan is kSteady, and read only then
    LinearPlan plans[4] = {LinearPlan::kOther, LinearPlan::kOther, LinearPlan::kOther, LinearPlan::kOther};
    int32_t steadyCount = 0;
    // Planned only when all four are prepared. A voice whose oversampled length differs from the
    // first one's keeps kOther and is run by its own kernel.
    for (int32_t v = 0; v < 4 && prepared; ++v)
        if (blocks[v].samples == blocks[0].samples)
        {
            plans[v] = voices[v]->planSteadyLinear(blocks[v], steady[v]);
            steadyCount += plans[v] == LinearPlan::kSteady ? 1 : 0;
        }
    bool alike = false; // the four's frames hold the same bits left and right
    bool down = false;  // the four's outputs already at the base rate
    if (steadyCount == 4)
    {
        // If the joint pass with the way down is refused, the four run in their frames, and that
        // call's answer says whether left and right came out alike.
        down = runSteadyFourDown(voices, blocks, steady);
        if (!down) alike = runSteadyLinearFourVoices(steady, blocks[0].samples); // in the frames, in place
    }
    else
    {
        // Linear voices planned as kDone belong to none of the joint families, so their presence
        // always leads to kOther and runEachKernel passes over them.
        const FourSolves solves = runFourSolves(voices, blocks);
        alike = solves == FourSolves::kTogether;
        if (solves == FourSolves::kOther) runEachKernel(voices, blocks, plans, steady);
    }
    if (!down) downsampleFourOutputs(voices, blocks, alike);
    // A voice that was not prepared keeps its reset mark and its last output for a later block.
    for (int32_t v = 0; v < 4; ++v)
        if (blocks[v].prepared) voices[v]->finishBlock(blocks[v]);
}

// ---------------------------------------------------------------------------------------------
// Kernels

void FVoice::processLinear(const KernelCall& call) noexcept
{
    runLinear(sections, ramps, call, call.withFm());
}

// The three drive families, types 12 to 47, share the sections and the drive state of the voice;
// only the family passed on tells them apart.
void FVoice::processExcite(const KernelCall& call) noexcept
{
    runDrive(DriveFamily::kExcite, sections, drive, ramps, call, call.withFm());
}

void FVoice::processMidDrive(const KernelCall& call) noexcept
{
    runDrive(DriveFamily::kMidDrive, sections, drive, ramps, call, call.withFm());
}

void FVoice::processOldDrive(const KernelCall& call) noexcept
{
    runDrive(DriveFamily::kOldDrive, sections, drive, ramps, call, call.withFm());
}

// ladderFrame and ramps are shared with the other four-pole, state-variable and chain families,
// not owned by the record. That works because a voice runs one type at a time, so no family may
// count on finding its own values there after another has run.
void FVoice::runLadderType(LadderType type, UniversalFourPoleFilter& record, const KernelCall& call) noexcept
{
    runLadder(type, record, ladderFrame, ramps, constants, call, call.withFm());
}

void FVoice::processLadderLP24(const KernelCall& call) noexcept
{
    runLadderType(LadderType::kLP24, ladderLP, call);
}

void FVoice::processLadderLP12(const KernelCall& call) noexcept
{
    runLadderType(LadderType::kLP12, ladderLP, call);
}

void FVoice::processLadderBP12(const KernelCall& call) noexcept
{
    runLadderType(LadderType::kBP12, ladderBP, call);
}

void FVoice::processLadderBP6(const KernelCall& call) noexcept
{
    runLadderType(LadderType::kBP6, ladderBP, call);
}

void FVoice::processLadderHP24(const KernelCall& call) noexcept
{
    runLadderType(LadderType::kHP24, ladderHP, call);
}

void FVoice::processLadderHP12(const KernelCall& call) noexcept
{
    runLadderType(LadderType::kHP12, ladderHP, call);
}

void FVoice::runCascadeType(CascadeType type, UniversalFourPoleFilter& record,
                            const KernelCall& call) noexcept
{
    runCascade(type, record, ladderFrame, ramps, constants, call, call.withFm());
}

void FVoice::processCascadeLP24(const KernelCall& call) noexcept
{
    runCascadeType(CascadeType::kLP24, cascadeLP, call);
}

void FVoice::processCascadeLP12(const KernelCall& call) noexcept
{
    runCascadeType(CascadeType::kLP12, cascadeLP, call);
}

void FVoice::processCascadeBP12(const KernelCall& call) noexcept
{
    runCascadeType(CascadeType::kBP12, cascadeBP, call);
}

void FVoice::processCascadeBP6(const KernelCall& call) noexcept
{
    runCascadeType(CascadeType::kBP6, cascadeBP, call);
}

void FVoice::processCascadeHP24(const KernelCall& call) noexcept
{
    runCascadeType(CascadeType::kHP24, cascadeHP, call);
}

void FVoice::processCascadeHP12(const KernelCall& call) noexcept
{
    runCascadeType(CascadeType::kHP12, cascadeHP, call);
}

// Unlike the ladder and cascade calls, this one hands on keepOnReset, held from the row by
// takeType.
void FVoice::runImpossibleType(ImpossibleType type, UniversalFourPoleFilter& record,
                               const KernelCall& call) noexcept
{
    runImpossible(type, record, ladderFrame, ramps, constants, keepOnReset, call, call.withFm());
}

void FVoice::processImpossibleLP24(const KernelCall& call) noexcept
{
    runImpossibleType(ImpossibleType::kLP24, impossibleLP, call);
}

void FVoice::processImpossibleBP12(const KernelCall& call) noexcept
{
    runImpossibleType(ImpossibleType::kBP12, impossibleBP, call);
}

void FVoice::processImpossibleHP24(const KernelCall& call) noexcept
{
    runImpossibleType(ImpossibleType::kHP24, impossibleHP, call);
}

void FVoice::processExpanseLP24(const KernelCall& call) noexcept
{
    runExpanse(ExpanseOutput::kLP24, expanse, ladderFrame, ramps, constants, mixWeights, call, call.withFm());
}

// Serves types 63 to 65 and 67 to 74. They differ only in the mix weights, which takeType must
// have loaded for the current type.
void FVoice::processExpanse(const KernelCall& call) noexcept
{
    runExpanse(ExpanseOutput::kMix, expanse, ladderFrame, ramps, constants, mixWeights, call, call.withFm());
}

void FVoice::processVanillaLP12(const KernelCall& call) noexcept
{
    runVanilla(VanillaTap::kLP12, vanilla, ladderFrame, ramps, constants, mixWeights, call, call.withFm());
}

void FVoice::processVanillaLP24(const KernelCall& call) noexcept
{
    runVanilla(VanillaTap::kLP24, vanilla, ladderFrame, ramps, constants, mixWeights, call, call.withFm());
}

// Types 77 to 80 share this kernel and are told apart by their mix weights, where the two low-pass
// kernels name their tap directly.
void FVoice::processVanillaMix(const KernelCall& call) noexcept
{
    runVanilla(VanillaTap::kMix, vanilla, ladderFrame, ramps, constants, mixWeights, call, call.withFm());
}

void FVoice::processSVFLP(const KernelCall& call) noexcept
{
    runSVF(SVFOutput::kLowPass, svf, ladderFrame, ramps, constants, call, call.withFm());
}

void FVoice::processSVFBP(const KernelCall& call) noexcept
{
    runSVF(SVFOutput::kBandPass, svf, ladderFrame, ramps, constants, call, call.withFm());
}

void FVoice::processSVFHP(const KernelCall& call) noexcept
{
    runSVF(SVFOutput::kHighPass, svf, ladderFrame, ramps, constants, call, call.withFm());
}

// One kernel for types 84 to 86, which gets the position within the family. Mode comes from the
// same held record that chose the row, so no other type arrives here.
void FVoice::processYellow(const KernelCall& call) noexcept
{
    runYellow(call.params->Mode - Quenta3_MatrixFilter::kFirstYellow, yellow, ramps, call, call.withFm());
}

// The number of stages is a template argument taken from the chain that is passed in, so the
// wrappers below name only the kind and the member. Allpass types have type - 83 stages, 87 giving
// 4 and 95 giving 12.
template <int32_t N>
void FVoice::runChainType(ChainKind kind, AllpassChain<N>& chain, const KernelCall& call) noexcept
{
    runChain<N>(kind, chain, ladderFrame, ramps, constants, call, call.withFm());
}

void FVoice::processAllpass4(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass4, call);
}

void FVoice::processAllpass5(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass5, call);
}

void FVoice::processAllpass6(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass6, call);
}

void FVoice::processAllpass7(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass7, call);
}

void FVoice::processAllpass8(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass8, call);
}

void FVoice::processAllpass9(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass9, call);
}

void FVoice::processAllpass10(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass10, call);
}

void FVoice::processAllpass11(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass11, call);
}

void FVoice::processAllpass12(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kAllpass, allpass12, call);
}

// Phaser types have type - 92 stages, 96 giving 4 and 104 giving 12. Their chains are separate
// members from the allpass ones of the same length, so the two kinds do not share chain state.
void FVoice::processPhaser4(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser4, call);
}

void FVoice::processPhaser5(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser5, call);
}

void FVoice::processPhaser6(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser6, call);
}

void FVoice::processPhaser7(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser7, call);
}

void FVoice::processPhaser8(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser8, call);
}

void FVoice::processPhaser9(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser9, call);
}

void FVoice::processPhaser10(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser10, call);
}

void FVoice::processPhaser11(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser11, call);
}

void FVoice::processPhaser12(const KernelCall& call) noexcept
{
    runChainType(ChainKind::kPhaser, phaser12, call);
}
