#include "Engine/Quenta3_GridAmp.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{

constexpr int32_t kAmpBlockSamples = 64;
constexpr int32_t kAmpSteps = 16; // control steps per sub-block, 4 samples each
constexpr float kSilentCharge = 1e-4f;
constexpr float kSilentMute = 1e-6f;
constexpr float kGateEnvelopeFloor = 0.001f;

constexpr HB_Name32 kGridAmpPanModeNames[2] = {"Pan", "Bal"};
constexpr HB_Name32 kMuteNames[2] = {"Off", "On"};
constexpr HB_Name32 kDischargeNames[3] = {"Instant", "Fast", "Smooth"};

struct GridAmpRowTemplate
{
    const char* shortName;
    const char* longName;
    uint32_t type;
    float minimum, maximum, defaultValue;
    uint32_t flags;
    const char* linkedName;
};

constexpr GridAmpRowTemplate kGridAmpRows[Quenta3_GridAmp::kRowsPerColumn] = {
    {"Vol%", "Volume %", k_float, 0.f, 100.f, 50.f, 0x0F, nullptr},
    {"Vol%Mod", "Vol % Mod Depth", k_float, -100.f, 100.f, 0.f, 0x0F, "Vol%"},
    {"Vol%Src", "Vol % Mod Source", k_int, 0.f, 0.f, 0.f, 0x14, "Vol%Mod"},
    {"Pan%", "Pan %", k_float, -100.f, 100.f, 0.f, 0x0F, nullptr},
    {"Pan%Mod", "Pan % Mod Depth", k_float, -100.f, 100.f, 0.f, 0x0F, "Pan%"},
    {"Pan%Src", "Pan % Mod Source", k_int, 0.f, 0.f, 0.f, 0x14, "Pan%Mod"},
    {"Pan%Md", "Pan % Mode", k_int, 0.f, 1.f, 0.f, 0x04, nullptr},
    {"Mute%", "Mute %", k_int, 0.f, 1.f, 0.f, 0x04, nullptr},
    {"Amp%Src", "Amp % Source", k_int, 0.f, 0.f, 0.f, 0x500014, nullptr},
};

// Every "%" becomes the column digit.
void columnText(char* out, size_t size, const char* pattern, int32_t column)
{
    size_t o = 0;
    for (const char* p = pattern; *p && o + 1 < size; ++p)
        out[o++] = *p == '%' ? static_cast<char>('1' + column) : *p;
    out[o] = 0;
}

// Built once per process; row i < 36 is template row i % 9 for column i / 9.
const std::vector<HB_parameter>& gridAmpParameters()
{
    static const std::vector<HB_parameter> table = []
    {
        std::vector<HB_parameter> t;
        t.reserve(Quenta3_GridAmp::kNumParams);
        for (int32_t c = 0; c < Quenta3_GridAmp::kNumColumns; ++c)
            for (const GridAmpRowTemplate& row : kGridAmpRows)
            {
                char shortName[16];
                char longName[40];
                columnText(shortName, sizeof shortName, row.shortName, c);
                columnText(longName, sizeof longName, row.longName, c);
                HB_parameter p = HB_parameter(shortName, longName, row.type, kUnitGeneric, row.minimum,
                                              row.maximum, row.defaultValue)
                                     .withFlags(row.flags);
                if (row.linkedName)
                {
                    char linked[16];
                    columnText(linked, sizeof linked, row.linkedName, c);
                    p = p.withLinkedName(linked);
                }
                t.push_back(p);
            }
        t.push_back(HB_parameter("Dischrg", "Discharging Behaviour", k_int, kUnitGeneric, 0.f, 2.f, 1.f)
                        .withFlags(0x84));
        return t;
    }();
    return table;
}

// Source selector value -> its row of control values, or none.
const float* sourceRow(const globalData& g, int32_t source) noexcept
{
    return g.modSignals && source > 0 && source < g.modSignalCount ? g.modSignals[source] : nullptr;
}

// "Amp%Src" indexes the VCA sources (globalData's selectable-source list), not the sources.
int32_t vcaSource(const globalData& g, int32_t selector) noexcept
{
    return g.flaggedSources && selector >= 0 && selector < g.flaggedSourceCount ? g.flaggedSources[selector]
                                                                                : 0;
}

// The row a source that does not exist reads: zeros.
const float* zeroRow() noexcept
{
    static constexpr float kZeros[kAmpSteps] = {};
    return kZeros;
}

// A source's row, or a row of zeros for a source that does not exist.
const float* rowOrZeros(const globalData& g, int32_t source) noexcept
{
    const float* row = sourceRow(g, source);
    return row ? row : zeroRow();
}

struct LaneGains
{
    __m128 dl, lr, rl, dr;
};

// The gains of one control step's four samples (direct L, L->R, R->L, direct R, one per lane of
// start and end), each moving linearly from its start value to its end value: one vector lane per
// sample, each sample's arithmetic as in start + (end - start) * t with t = k / 4.
[[gnu::always_inline]] inline LaneGains stepGains(__m128 start, __m128 end) noexcept
{
    const __m128 t = _mm_setr_ps(0.f, 0.25f, 0.5f, 0.75f);
    const __m128 span = _mm_sub_ps(end, start);
    const auto ramp = [&](auto lane)
    {
        constexpr int i = decltype(lane)::value;
        return _mm_add_ps(_mm_shuffle_ps(start, start, _MM_SHUFFLE(i, i, i, i)),
                          _mm_mul_ps(_mm_shuffle_ps(span, span, _MM_SHUFFLE(i, i, i, i)), t));
    };
    return {ramp(std::integral_constant<int, 0>{}), ramp(std::integral_constant<int, 1>{}),
            ramp(std::integral_constant<int, 2>{}), ramp(std::integral_constant<int, 3>{})};
}

// Four samples in place: dl * inL + rl * inR (no fused steps).
[[gnu::always_inline]] inline void applyLaneGains(const LaneGains& gains, float* left, float* right) noexcept
{
    const __m128 inL = _mm_loadu_ps(left);
    const __m128 inR = _mm_loadu_ps(right);
    _mm_storeu_ps(left, _mm_add_ps(_mm_mul_ps(gains.dl, inL), _mm_mul_ps(gains.rl, inR)));
    _mm_storeu_ps(right, _mm_add_ps(_mm_mul_ps(gains.lr, inL), _mm_mul_ps(gains.dr, inR)));
}

// The four samples of one control step in place.
[[gnu::always_inline]] inline void applyStep(__m128 start, __m128 end, float* left, float* right) noexcept
{
    applyLaneGains(stepGains(start, end), left, right);
}

// The gains of the voice in `lane` of gain-kind vectors over a step, worked out once where steps
// repeat them.
[[gnu::always_inline]] inline LaneGains laneGains(const __m128 (&start)[4], const __m128 (&span)[4],
                                                  int32_t lane) noexcept
{
    const __m128 t = _mm_setr_ps(0.f, 0.25f, 0.5f, 0.75f);
    const auto pick = [lane](__m128 x)
    {
        switch (lane)
        {
        case 0:
            return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 0));
        case 1:
            return _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1));
        case 2:
            return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 2, 2));
        default:
            return _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3));
        }
    };
    return {_mm_add_ps(pick(start[0]), _mm_mul_ps(pick(span[0]), t)),
            _mm_add_ps(pick(start[1]), _mm_mul_ps(pick(span[1]), t)),
            _mm_add_ps(pick(start[2]), _mm_mul_ps(pick(span[2]), t)),
            _mm_add_ps(pick(start[3]), _mm_mul_ps(pick(span[3]), t))};
}

// applyStep for the voice in `lane` of gain-kind vectors (start[j] and span[j] = end - start of
// direct L, L->R, R->L, direct R over four voices): the same arithmetic per sample.
[[gnu::always_inline]] inline void applyLaneStep(const __m128 (&start)[4], const __m128 (&span)[4],
                                                 int32_t lane, float* left, float* right) noexcept
{
    applyLaneGains(laneGains(start, span, lane), left, right);
}

// the standing roads of the one-voice column and of a held voice's rows, off only for the tests
// that compare them with the step-by-step road
std::atomic<bool> gStandingStepsAllowed{true};

// Whether row[from .. to) holds the bits of row[from] throughout; four values to a compare.
bool holdsValue(const float* row, int32_t from, int32_t to) noexcept
{
    const __m128i first = _mm_set1_epi32(std::bit_cast<int32_t>(row[from]));
    int32_t i = from;
    for (; i + 4 <= to; i += 4)
        if (_mm_movemask_epi8(
                _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), first)) != 0xFFFF)
            return false;
    for (; i < to; ++i)
        if (std::bit_cast<int32_t>(row[i]) != std::bit_cast<int32_t>(row[from])) return false;
    return true;
}

// What both lanes hold over samples [from, to), whole control steps of 4.
struct LaneZeros
{
    bool silent;   // only zeros, of either sign: no bit but the sign bits set
    bool plusZero; // only +0: no bit set
};

// Four control steps are looked at together (a sounding lane shows in the first of them), then what
// is left step by step.
LaneZeros lanesZeros(const float* left, const float* right, int32_t from, int32_t to) noexcept
{
    const auto bitsAt = [&](int32_t i)
    {
        return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i)));
    };
    const auto zero = [](__m128i bits)
    { return _mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) == 0xFFFF; };
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    __m128i signs = _mm_setzero_si128();
    int32_t i = from;
    for (; i + 16 <= to; i += 16)
    {
        const __m128i bits =
            _mm_or_si128(_mm_or_si128(bitsAt(i), bitsAt(i + 4)), _mm_or_si128(bitsAt(i + 8), bitsAt(i + 12)));
        if (!zero(_mm_and_si128(bits, magnitude))) return {false, false};
        signs = _mm_or_si128(signs, bits);
    }
    for (; i < to; i += 4)
    {
        const __m128i bits = bitsAt(i);
        if (!zero(_mm_and_si128(bits, magnitude))) return {false, false};
        signs = _mm_or_si128(signs, bits);
    }
    return {true, zero(signs)};
}

// The bits of samples [i, i + 16) of both lanes, OR'ed to one 256-bit register.
[[gnu::target("avx"), gnu::always_inline]] inline __m256 sixteenSamplesBits(const float* left, const float* right,
                                                                           int32_t i) noexcept
{
    return _mm256_or_ps(_mm256_or_ps(_mm256_loadu_ps(left + i), _mm256_loadu_ps(right + i)),
                        _mm256_or_ps(_mm256_loadu_ps(left + i + 8), _mm256_loadu_ps(right + i + 8)));
}

// lanesZeros for the VEX road (where the processor has AVX), the same answer: the bits of both
// lanes gathered by OR eight samples to a 256-bit register without a test between (most columns
// are silent and read to their end anyway), then tested for +0 first, the answer a silent column
// mostly gives. likelySounding (a column that sounded in the call before): the first eight
// samples of each lane are tested first, where a sounding lane shows.
[[gnu::target("avx")]] LaneZeros lanesZerosWide(const float* left, const float* right, int32_t from,
                                                int32_t to, bool likelySounding) noexcept
{
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
    if (likelySounding && to - from >= 8 &&
        !_mm256_testz_si256(
            _mm256_castps_si256(_mm256_or_ps(_mm256_loadu_ps(left + from), _mm256_loadu_ps(right + from))),
            magnitude))
        return {false, false};
    if (from == 0 && to == kAmpBlockSamples) // the whole sub-block, the usual call, in one run
    {
        // a chain per lane, each load taken into its OR: one instruction per eight samples
        __m256 l = _mm256_loadu_ps(left);
        __m256 r = _mm256_loadu_ps(right);
#pragma GCC unroll 7
        for (int32_t k = 8; k < kAmpBlockSamples; k += 8)
        {
            l = _mm256_or_ps(l, _mm256_loadu_ps(left + k));
            r = _mm256_or_ps(r, _mm256_loadu_ps(right + k));
        }
        const __m256i all = _mm256_castps_si256(_mm256_or_ps(l, r));
        if (_mm256_testz_si256(all, all)) return {true, true}; // the usual answer: one test
        return {_mm256_testz_si256(all, magnitude) != 0, false};
    }
    __m256 bits = _mm256_setzero_ps();
    int32_t i = from;
    for (; i + 16 <= to; i += 16)
        bits = _mm256_or_ps(bits, sixteenSamplesBits(left, right, i));
    __m128 four = _mm_or_ps(_mm256_castps256_ps128(bits), _mm256_extractf128_ps(bits, 1));
    for (; i < to; i += 4)
        four = _mm_or_ps(four, _mm_or_ps(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i)));
    const __m128i all = _mm_castps_si128(four);
    if (_mm_testz_si128(all, all)) return {true, true};
    return {_mm_testz_si128(all, _mm_set1_epi32(0x7FFFFFFF)) != 0, false};
}

// the tests' check of the columns a voice's record knows to hold +0 (off: none is read for it)
std::atomic<bool> gCheckKnownColumns{false};
std::atomic<uint64_t> gKnownColumns{0};
std::atomic<uint64_t> gKnownColumnMisses{0};

[[gnu::noinline]] void checkKnownColumn(const float* left) noexcept
{
    gKnownColumns.fetch_add(1, std::memory_order_relaxed);
    if (!lanesZeros(left, left + kAmpBlockSamples, 0, kAmpBlockSamples).plusZero)
        gKnownColumnMisses.fetch_add(1, std::memory_order_relaxed);
}

// Whether the voice's record knows both lanes of a column (channels; left: its first) to hold +0
// over the whole sub-block (known: globalData::plusZeroChannels): then they are not read.
[[gnu::always_inline]] inline bool knownPlusZero(uint64_t known, uint64_t channels,
                                                 const float* left) noexcept
{
    if (channels == 0 || (known & channels) != channels) return false;
    if (gCheckKnownColumns.load(std::memory_order_relaxed)) checkKnownColumn(left);
    return true;
}

// Eight samples of both lanes from i times a step's gains that stand, each gain kind in both
// halves of a 256-bit register: each sample's operations those of applyLaneGains.
[[gnu::target("avx"), gnu::always_inline]] inline void
applyEightWide(__m256 dl, __m256 lr, __m256 rl, __m256 dr, float* left, float* right, int32_t i) noexcept
{
    const __m256 inL = _mm256_loadu_ps(left + i);
    const __m256 inR = _mm256_loadu_ps(right + i);
    _mm256_storeu_ps(left + i, _mm256_add_ps(_mm256_mul_ps(dl, inL), _mm256_mul_ps(rl, inR)));
    _mm256_storeu_ps(right + i, _mm256_add_ps(_mm256_mul_ps(lr, inL), _mm256_mul_ps(dr, inR)));
}

// Samples [from, to) of both lanes times a step's gains that stand, eight samples to a 256-bit
// register on the VEX road: each sample's operations those of applyLaneGains.
[[gnu::target("avx")]] void applyStandingWide(const LaneGains& gains, float* left, float* right, int32_t from,
                                               int32_t to) noexcept
{
    const __m256 dl = _mm256_insertf128_ps(_mm256_castps128_ps256(gains.dl), gains.dl, 1);
    const __m256 lr = _mm256_insertf128_ps(_mm256_castps128_ps256(gains.lr), gains.lr, 1);
    const __m256 rl = _mm256_insertf128_ps(_mm256_castps128_ps256(gains.rl), gains.rl, 1);
    const __m256 dr = _mm256_insertf128_ps(_mm256_castps128_ps256(gains.dr), gains.dr, 1);
    if (from == 0 && to == kAmpBlockSamples) // the whole sub-block, the usual call: unrolled, no count
    {
#pragma GCC unroll 8
        for (int32_t i = 0; i < kAmpBlockSamples; i += 8)
            applyEightWide(dl, lr, rl, dr, left, right, i);
        return;
    }
    int32_t i = from;
    for (; i + 8 <= to; i += 8)
        applyEightWide(dl, lr, rl, dr, left, right, i);
    if (i < to) applyLaneGains(gains, left + i, right + i);
}

// Steps [from, to) of a column's lanes (left, its right a block on) times a step's gains that stand;
// wide: the VEX road's eight samples to a register.
[[gnu::always_inline]] inline void applyStanding(const LaneGains& gains, float* left, int32_t from,
                                                 int32_t to, bool wide) noexcept
{
    if (wide)
        applyStandingWide(gains, left, left + kAmpBlockSamples, 4 * from, 4 * to);
    else
        for (int32_t r = from; r < to; ++r)
            applyLaneGains(gains, left + 4 * r, left + kAmpBlockSamples + 4 * r);
}

// stepGains(end, end), the gains of a step that starts where it ends: end + (end - end) * t is the
// same in each of its samples (+0 times t is +0, and a NaN stays that NaN), so every sample takes
// its first one's.
[[gnu::always_inline]] inline LaneGains standingGains(__m128 end) noexcept
{
    const __m128 g = _mm_add_ps(end, _mm_mul_ps(_mm_sub_ps(end, end), _mm_setzero_ps()));
    return {_mm_shuffle_ps(g, g, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(g, g, _MM_SHUFFLE(1, 1, 1, 1)),
            _mm_shuffle_ps(g, g, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 3, 3, 3))};
}

// The two channels of column c from the output offset, as channel bits.
uint64_t columnChannels(int32_t out, int32_t c) noexcept
{
    const int32_t first = out + 2 * c;
    return first >= 0 && first + 1 < 64 ? uint64_t{3} << first : 0;
}

// Whether row[q] > threshold for any q in [from, to), whole control steps of 4.
bool anyAbove(const float* row, float threshold, int32_t from, int32_t to) noexcept
{
    const __m128 t = _mm_set1_ps(threshold);
    __m128 any = _mm_setzero_ps();
    for (int32_t q = from; q < to; q += 4)
        any = _mm_or_ps(any, _mm_cmpgt_ps(_mm_loadu_ps(row + q), t));
    return _mm_movemask_ps(any) != 0;
}

// Whether any row[q] in [from, to) has its sign bit set (-0 and negative NaN included).
bool anySignBit(const float* row, int32_t from, int32_t to) noexcept
{
    __m128 any = _mm_setzero_ps();
    for (int32_t q = from; q < to; q += 4)
        any = _mm_or_ps(any, _mm_loadu_ps(row + q));
    return _mm_movemask_ps(any) != 0;
}

// What a call's charge reads of the gate and the release row: bit 0, a gate step above 0.5
// (anyAbove); bit 1, a release step with its sign bit (anySignBit); bit 2 (the wide scan alone),
// every gate step holds the first one's bits (holdsAt from the call's first step).
constexpr int32_t kChargeGateAbove = 1, kChargeReleased = 2, kGateHolds = 4;
int32_t chargeSteps(const float* gate, const float* release, int32_t from, int32_t to) noexcept
{
    return (anyAbove(gate, 0.5f, from, to) ? kChargeGateAbove : 0) |
           (anySignBit(release, from, to) ? kChargeReleased : 0);
}

// chargeSteps over a whole call's steps on the VEX road, and whether the gate holds: each row in
// two 256-bit registers, the gate's read once for both.
[[gnu::target("avx")]] int32_t chargeStepsWide(const float* gate, const float* release) noexcept
{
    static_assert(kAmpSteps == 16);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 low = _mm256_loadu_ps(gate);
    const __m256 high = _mm256_loadu_ps(gate + 8);
    const __m256 above =
        _mm256_or_ps(_mm256_cmp_ps(low, half, _CMP_GT_OS), _mm256_cmp_ps(high, half, _CMP_GT_OS));
    const __m256 first = _mm256_broadcast_ss(gate);
    const __m256i moved =
        _mm256_castps_si256(_mm256_or_ps(_mm256_xor_ps(low, first), _mm256_xor_ps(high, first)));
    const __m256 signs = _mm256_or_ps(_mm256_loadu_ps(release), _mm256_loadu_ps(release + 8));
    return (_mm256_movemask_ps(above) != 0 ? kChargeGateAbove : 0) |
           (_mm256_movemask_ps(signs) != 0 ? kChargeReleased : 0) |
           (_mm256_testz_si256(moved, moved) ? kGateHolds : 0);
}

// The column's gains rest at their targets: a control step leaves them as they are.
bool isResting(const Quenta3_GridAmp::Column& column, float muteTarget) noexcept
{
    return column.muteGain == muteTarget && column.vol.step == 0.f && column.volMod.step == 0.f &&
           column.pan.step == 0.f && column.panMod.step == 0.f;
}

// A column's pan-law gains, worked out again only when the position's bits or the mode change:
// the position rarely moves, and the law is the costly part of a control step.
const float* panLaw(Quenta3_GridAmp::Column& column, float position, bool balance) noexcept
{
    const uint32_t bits = std::bit_cast<uint32_t>(position);
    const uint8_t mode = balance ? 2 : 1;
    if (column.panLawMode != mode || column.panLawPosition != bits)
    {
        Quenta3_GridAmpMath::gains(position, balance, column.panLawGains);
        column.panLawPosition = bits;
        column.panLawMode = mode;
    }
    return column.panLawGains;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Column arithmetic

float Quenta3_GridAmpMath::muteCoefficient(float sampleRate) noexcept
{
    return 1.f - std::exp2(-1.f / (0.0005f * sampleRate));
}

float Quenta3_GridAmpMath::gateEnvelopeDecay(float sampleRate) noexcept
{
    return std::exp(-6.9077554f / (sampleRate * 320.f / 41000.f));
}

float Quenta3_GridAmpMath::chargeRate(float sampleRate, int32_t discharge) noexcept
{
    static constexpr float kRates[Quenta3_GridAmp::kNumDischarges] = {1.f, 0.02f, 0.001f};
    return 48000.f / sampleRate * kRates[std::clamp(discharge, 0, Quenta3_GridAmp::kNumDischarges - 1)];
}

void Quenta3_GridAmpMath::gains(float position, bool balance, float out[4]) noexcept
{
    float ll = 1.f, lr = 0.f, rl = 0.f, rr = 1.f;
    if (balance)
        panBalanceLR(&position, &ll, &lr, &rl, &rr);
    else
        panStereoLR(&position, &ll, &lr, &rl, &rr);
    out[0] = ll;
    out[1] = lr;
    out[2] = rl;
    out[3] = rr;
}

// ---------------------------------------------------------------------------------------------
// Module

Quenta3_GridAmp::Quenta3_GridAmp(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    mVolumeExpressions.setBaseValue(1.0);
    setModuleProperties(kAOFlagAlwaysEnabled | kAOFlagMidiEvents | kAOFlagSplittable, kNumParams, 8, 0, 0);
}

Quenta3_GridAmp::Params* Quenta3_GridAmp::params()
{
    return static_cast<Params*>(getDataBlock());
}

int32_t Quenta3_GridAmp::getVoiceSlotCount()
{
    const int32_t voices = getVoiceCount();
    return getVoiceData(0) && voices > 0 ? voices * getReplicationCount() : 0;
}

uint64_t Quenta3_GridAmp::getChannelsRead(const circuitModule&, uint64_t firsts)
{
    return spreadChannels(firsts, 2 * kNumColumns); // the columns' pairs, in place from its output offset
}

void Quenta3_GridAmp::setVoiceCircuit(HB_SimpleBufferedVoiceCircuit* circuit)
{
    mVoiceCircuit = circuit;
    if (circuit) circuit->setGroupProcess(this, &Quenta3_GridAmp::render, &Quenta3_GridAmp::renderGroup);
}

void Quenta3_GridAmp::tellDischarge()
{
    const Params* p = params();
    if (!mVoiceCircuit || !p) return;
    mVoiceCircuit->setControlFlag(p->discharge == kDischargeInstant ? 1 : 0);
}

void Quenta3_GridAmp::init()
{
    for (int32_t slot = 0; slot < getVoiceSlotCount(); ++slot)
        if (Voice* v = getVoiceRecord(slot))
        {
            for (Column& column : v->columns)
            {
                column.gainStart[0] = 0.f; // the left output's two gains
                column.gainStart[2] = 0.f;
                column.panLawMode = 0;
            }
            v->plan.valid = 0;
        }
    if (HB_AudioMan* engine = getOwner())
    {
        mSources.release = engine->findModulationSource("Release");
        mSources.gate = engine->findModulationSource("Gate");
        mSources.trigger = engine->findModulationSource("Trigger");
    }
    tellDischarge();
}

void Quenta3_GridAmp::storeRateConstants()
{
    const globalData* g = getOwner() ? getOwner()->getGlobalData() : nullptr;
    const float rate = g ? g->sampleRate : 0.f;
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    mRate.muteCoefficient = Quenta3_GridAmpMath::muteCoefficient(rate);
    mRate.gateEnvelopeDecay = Quenta3_GridAmpMath::gateEnvelopeDecay(rate);
    for (int32_t d = 0; d < kNumDischarges; ++d)
        mRate.chargeRates[d] = Quenta3_GridAmpMath::chargeRate(rate, d);
    mRate.sampleRate = rate;
}

void Quenta3_GridAmp::activate()
{
    storeRateConstants();
    for (int32_t slot = 0; slot < getVoiceSlotCount(); ++slot)
        if (Voice* v = getVoiceRecord(slot))
        {
            v->restart = 1;
            v->volumeExpression = {1.f, 0.f, 1.f};
            v->panExpression = {0.f, 0.f, 0.f};
        }
    mVolumeExpressions.reset();
    mPanExpressions.reset();
    tellDischarge();
}

const HB_parameter* Quenta3_GridAmp::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &gridAmpParameters()[static_cast<size_t>(index)] : nullptr;
}

int32_t Quenta3_GridAmp::getOptionNames(int32_t index, const HB_Name32** names)
{
    const HB_Name32* list = nullptr;
    int32_t count = 0;
    if (index == kParamDischarge)
    {
        list = kDischargeNames;
        count = 3;
    }
    else if (index >= 0 && index < kParamDischarge && index % kRowsPerColumn == kRowPanMd)
    {
        list = kGridAmpPanModeNames;
        count = 2;
    }
    else if (index >= 0 && index < kParamDischarge && index % kRowsPerColumn == kRowMute)
    {
        list = kMuteNames;
        count = 2;
    }
    if (names) *names = list;
    return count;
}

void* Quenta3_GridAmp::getParameterPointer(int32_t index)
{
    Params* p = params();
    if (!p || index < 0 || index >= kNumParams) return nullptr;
    if (index == kParamDischarge) return &p->discharge;
    ColumnParams& c = p->columns[index / kRowsPerColumn];
    switch (index % kRowsPerColumn)
    {
    case kRowVol:
        return &c.vol;
    case kRowVolMod:
        return &c.volMod;
    case kRowVolSrc:
        return &c.volSrc;
    case kRowPan:
        return &c.pan;
    case kRowPanMod:
        return &c.panMod;
    case kRowPanSrc:
        return &c.panSrc;
    case kRowPanMd:
        return &c.panMode;
    case kRowMute:
        return &c.mute;
    default:
        return &c.ampSrc;
    }
}

void Quenta3_GridAmp::parameterChanged(int32_t* index, float*, float*)
{
    if (index && *index == kParamDischarge) tellDischarge();
}

HB_ProcessFunction Quenta3_GridAmp::getProcessFunction(globalData*)
{
    return &Quenta3_GridAmp::render;
}

bool Quenta3_GridAmp::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    if (!event) return false;
    switch (event->type)
    {
    case kMidiEventVoiceReset:
    {
        // the id comes from the voice circuit; anything outside the slots is ignored
        Voice* v = event->id >= 0 && event->id < getVoiceSlotCount() ? getVoiceRecord(event->id) : nullptr;
        if (!v) return false;
        v->restart = 1;
        v->volumeExpression = {1.f, 0.f, 1.f};
        v->panExpression = {0.f, 0.f, 0.f};
        return true;
    }
    case kMidiEventNoteVolume:
    case kMidiEventNotePan:
    {
        if (!std::isfinite(event->value)) return true; // refused, but it was ours
        const globalData* g = getOwner() ? getOwner()->getGlobalData() : nullptr;
        const uint64_t tick = g ? g->totalTicks : 0;
        if (event->type == kMidiEventNoteVolume)
            mVolumeExpressions.update(event->key, event->channel, event->noteId, tick, event->value);
        else
            mPanExpressions.update(event->key, event->channel, event->noteId, tick,
                                   (event->value - 0.5) * 4.0);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Render

struct Quenta3_GridAmp::Block
{
    int32_t first = 0;    // first control step of the call
    int32_t end = 0;      // one past the last
    int32_t rendered = 0; // first step that sounds (after the trigger of a restarted voice)
    int32_t trigger = -1; // the trigger step of a restarted voice, else -1
    float sampleRate = 48000.f;
    // per control step, written for the steps that sound (rendered .. end) and read only there
    float volumeExpression[kAmpSteps];
    float panExpression[kAmpSteps];
    float charge[kAmpSteps];
    float gateEnvelope[kAmpSteps];
    float muteCoefficient = 0.f;
    bool standing = false; // the four rows above hold one value each over the steps that sound
    // false: the standing rows hold their value at the first step that sounds alone, until
    // fillStandingRows writes the rest for a call that works its steps out (a call that replays
    // its plan reads that step only)
    bool rowsWritten = true;
    bool samePlan = false; // the voice's plan was kept, on these parameters, and it does not restart
};

struct Quenta3_GridAmp::ColumnRows
{
    const float* amp;    // the amplitude source, or the gate's envelope
    const float* volSrc; // zeros for no source
    const float* panSrc;
    int32_t ampSource;   // the source "Amp%Src" names
};

struct Quenta3_GridAmp::Lane
{
    circuitModule* record = nullptr;
    globalData* g = nullptr;
    float* channels = nullptr; // its first lane, at its output offset (openVoice checked them all)
    Block b;
    bool silent[kNumColumns] = {}; // the column's lanes hold only zeros over the call's steps
    uint64_t plusZero = 0;         // the channels of silent columns that hold +0 only
    ColumnRows rows[kNumColumns];  // by column, of those that look their rows up (findRows)
};

namespace
{

bool isRenderable(const int32_t* start, const int32_t* count, const circuitModule* record,
                  const globalData* g) noexcept
{
    if (!start || !count || !record || !g || !record->voiceData || !record->dataBlock || !record->module)
        return false;
    return *start >= 0 && *count > 0 && 4 * (*start + *count) <= kAmpSteps;
}

// The four lanes' values of one float per lane.
template <class F> __m128 lanesOf(F&& value) noexcept
{
    return _mm_setr_ps(value(0), value(1), value(2), value(3));
}

// std::clamp(x, lo, hi) per lane: lo when x < lo, else hi when hi < x, else x (NaN and -0 included).
__m128 clampLanes(__m128 x, __m128 lo, __m128 hi) noexcept
{
    return _mm_min_ps(hi, _mm_max_ps(lo, x));
}

// The four ramps lie end to end (vol, volMod, pan, panMod; current, step, target each), and so do
// the targets (pan, panMod, then vol, volMod four words on): one compare of the twelve words tells
// a column at rest on finite targets, which retarget leaves as it is, from one it must move.
static_assert(offsetof(Quenta3_GridAmp::Column, volMod) == offsetof(Quenta3_GridAmp::Column, vol) + 12 &&
              offsetof(Quenta3_GridAmp::Column, pan) == offsetof(Quenta3_GridAmp::Column, vol) + 24 &&
              offsetof(Quenta3_GridAmp::Column, panMod) == offsetof(Quenta3_GridAmp::Column, vol) + 36 &&
              sizeof(Quenta3_GainRamp) == 12 && offsetof(Quenta3_GainRamp, current) == 0 &&
              offsetof(Quenta3_GainRamp, step) == 4 && offsetof(Quenta3_GainRamp, target) == 8);
static_assert(
    offsetof(Quenta3_GridAmp::ColumnParams, panMod) == offsetof(Quenta3_GridAmp::ColumnParams, pan) + 4 &&
    offsetof(Quenta3_GridAmp::ColumnParams, vol) == offsetof(Quenta3_GridAmp::ColumnParams, pan) + 16 &&
    offsetof(Quenta3_GridAmp::ColumnParams, volMod) == offsetof(Quenta3_GridAmp::ColumnParams, pan) + 20);

[[gnu::always_inline]] inline bool restsOn(const Quenta3_GridAmp::Column& column,
                                           const Quenta3_GridAmp::ColumnParams& p) noexcept
{
    const auto pair = [](const float* at)
    { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))); };
    const __m128 targets = _mm_movelh_ps(pair(&p.vol), pair(&p.pan)); // vol, volMod, pan, panMod
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i notFinite = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(targets), exponent), exponent);
    // each ramp at {target, +0, target}: the words it would be left with
    const auto keep = [](int32_t a, int32_t b, int32_t c, int32_t d)
    { return _mm_castsi128_ps(_mm_setr_epi32(a, b, c, d)); };
    const __m128 rest0 =
        _mm_and_ps(_mm_shuffle_ps(targets, targets, _MM_SHUFFLE(1, 0, 0, 0)), keep(-1, 0, -1, -1));
    const __m128 rest1 =
        _mm_and_ps(_mm_shuffle_ps(targets, targets, _MM_SHUFFLE(0, 2, 1, 0)), keep(0, -1, -1, 0));
    const __m128 rest2 =
        _mm_and_ps(_mm_shuffle_ps(targets, targets, _MM_SHUFFLE(3, 0, 3, 2)), keep(-1, -1, 0, -1));
    const auto* words = reinterpret_cast<const __m128i*>(&column.vol);
    const __m128i same =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(words), _mm_castps_si128(rest0)),
                                    _mm_cmpeq_epi32(_mm_loadu_si128(words + 1), _mm_castps_si128(rest1))),
                      _mm_cmpeq_epi32(_mm_loadu_si128(words + 2), _mm_castps_si128(rest2)));
    return _mm_movemask_epi8(same) == 0xFFFF && _mm_movemask_epi8(notFinite) == 0;
}

// Whether two parameter blocks hold the same bytes, sixteen to a compare.
bool sameParams(const Quenta3_GridAmp::Params& a, const Quenta3_GridAmp::Params& b) noexcept
{
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    __m128i same = _mm_set1_epi32(-1);
    size_t i = 0;
#pragma GCC unroll 9
    for (; i + 16 <= sizeof a; i += 16)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i))));
    return _mm_movemask_epi8(same) == 0xFFFF && std::memcmp(x + i, y + i, sizeof a - i) == 0;
}

// sameParams on the VEX road: the differing bits of thirty-two bytes to a register, tested once.
[[gnu::target("avx")]] bool sameParamsWide(const Quenta3_GridAmp::Params& a,
                                           const Quenta3_GridAmp::Params& b) noexcept
{
    static_assert(sizeof a == 4 * 32 + 16 + 4);
    const auto* x = reinterpret_cast<const float*>(&a);
    const auto* y = reinterpret_cast<const float*>(&b);
    __m256 bits = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int32_t k = 0; k < 32; k += 8)
        bits = _mm256_or_ps(bits, _mm256_xor_ps(_mm256_loadu_ps(x + k), _mm256_loadu_ps(y + k)));
    const __m256i wide = _mm256_castps_si256(bits);
    const __m128i tail = _mm_castps_si128(_mm_xor_ps(_mm_loadu_ps(x + 32), _mm_loadu_ps(y + 32)));
    return _mm256_testz_si256(wide, wide) && _mm_testz_si128(tail, tail) &&
           std::bit_cast<uint32_t>(x[36]) == std::bit_cast<uint32_t>(y[36]);
}

// restsOn with the mute gain at its target: a control step leaves every bit of the column as it
// is (a ramp at a target of -0 is not found here, a call's steps leave +0 there).
bool staysAtRest(const Quenta3_GridAmp::Column& column, const Quenta3_GridAmp::ColumnParams& p) noexcept
{
    return restsOn(column, p) &&
           std::bit_cast<uint32_t>(column.muteGain) == std::bit_cast<uint32_t>(p.mute == 0 ? 1.f : 0.f);
}

// Whether a row's sixteen steps hold the bits of value, on the VEX road: two 256-bit registers.
[[gnu::target("avx")]] bool holdsAtWide(const float* row, float value) noexcept
{
    static_assert(kAmpSteps == 16);
    const __m256 v = _mm256_set1_ps(value);
    const __m256i diff = _mm256_castps_si256(
        _mm256_or_ps(_mm256_xor_ps(_mm256_loadu_ps(row), v), _mm256_xor_ps(_mm256_loadu_ps(row + 8), v)));
    return _mm256_testz_si256(diff, diff) != 0;
}

// Whether row[from .. to) holds the bits of value throughout; the row of zeros holds +0. wide:
// the VEX road, a whole call's steps at once.
bool holdsAt(const float* row, float value, int32_t from, int32_t to, bool wide) noexcept
{
    if (row == zeroRow()) return std::bit_cast<uint32_t>(value) == 0u;
    if (wide && from == 0 && to == kAmpSteps) return holdsAtWide(row, value);
    return std::bit_cast<uint32_t>(row[from]) == std::bit_cast<uint32_t>(value) && holdsValue(row, from, to);
}

// Whether the gate row holds its bits over steps [from, to), from the first step that sounds to
// the call's end; scanned: the charge's wide scan of the whole call (found) looked already.
bool gateHolds(const float* gate, int32_t from, int32_t to, bool scanned, int32_t found) noexcept
{
    if (scanned && from == 0) return (found & kGateHolds) != 0;
    return holdsAt(gate, gate[from], from, to, HB_SystemInfo::takesVexRoad());
}

} // namespace

// Whether the call's rows of the voice (its expressions and charge) and the amplitude row amp
// hold from step q (a step that sounds) to the end what they hold at q; the rows openVoice
// filled with one value each hold it without a look.
bool Quenta3_GridAmp::holdsBlockRows(const Block& b, const float* amp, int32_t q) noexcept
{
    if (b.standing) return amp == b.gateEnvelope || holdsValue(amp, q, b.end);
    return holdsValue(b.panExpression, q, b.end) && holdsValue(b.volumeExpression, q, b.end) &&
           holdsValue(b.charge, q, b.end) && holdsValue(amp, q, b.end);
}

Quenta3_GridAmp::ColumnRows Quenta3_GridAmp::columnRows(const ColumnParams& p, const Block& b,
                                                        const globalData& g) const noexcept
{
    const int32_t ampSource = vcaSource(g, p.ampSrc);
    const bool gateFed = ampSource == mSources.gate && mSources.gate > 0;
    return {gateFed ? b.gateEnvelope : rowOrZeros(g, ampSource), rowOrZeros(g, p.volSrc),
            rowOrZeros(g, p.panSrc), ampSource};
}

Quenta3_GridAmp::ColumnRamps Quenta3_GridAmp::advanceColumn(Column& column, float muteTarget) noexcept
{
    ColumnRamps ramps;
    ramps.vol = column.vol.advance();
    ramps.volMod = column.volMod.advance();
    ramps.pan = column.pan.advance();
    ramps.panMod = column.panMod.advance();
    column.muteGain += (muteTarget - column.muteGain) * column.muteCoefficient;
    return ramps;
}

__m128 Quenta3_GridAmp::stepEnd(Column& column, const ColumnRamps& ramps, const ColumnRows& rows,
                                const Block& b, int32_t q, bool balance) noexcept
{
    const float position =
        std::clamp(b.panExpression[q] + rows.panSrc[q] * ramps.panMod * 0.01f + ramps.pan * 0.01f, -1.f, 1.f);
    const float level =
        std::clamp((rows.volSrc[q] * ramps.volMod * 0.01f + ramps.vol * 0.01f) * b.charge[q], 0.f, 1.f);
    const float gain = column.muteGain * level * rows.amp[q] * b.volumeExpression[q];
    const float* unit = panLaw(column, std::isfinite(position) ? position : 0.f, balance);
    return _mm_mul_ps(_mm_loadu_ps(unit), _mm_set1_ps(gain)); // unit[k] * gain
}

void Quenta3_GridAmp::render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    if (!isRenderable(start, count, record, g)) return;
    auto* amp = static_cast<Quenta3_GridAmp*>(record->module);
    // a voice past its trigger takes the group's road where that is VEX-encoded, as a group of one
    if (HB_SystemInfo::takesVexRoad() && canJoin(*record))
    {
        Lane lane;
        lane.record = record;
        lane.g = g;
        if (!amp->openVoice(*start, *count, *record, *g, lane.b)) return;
        lane.channels = g->busScratch + record->outputOffset * kAmpBlockSamples;
        amp->renderLanesVex(&lane, 1);
        return;
    }
    amp->renderVoice(*start, *count, *record, *g);
}

bool Quenta3_GridAmp::canJoin(const circuitModule& record) noexcept
{
    return !static_cast<const Voice*>(record.voiceData)->restart &&
           (record.switches & circuitModule::kVoiceEndedBit) == 0;
}

void Quenta3_GridAmp::renderGroup(HB_VoiceGroupCall* calls, int32_t count) noexcept
{
    if (!calls) return;
    Lane lanes[4];
    int32_t n = 0;
    Quenta3_GridAmp* amp = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        HB_VoiceGroupCall& call = calls[i];
        if (!isRenderable(&call.start, &call.count, call.record, call.g)) continue;
        circuitModule& record = *call.record;
        auto* module = static_cast<Quenta3_GridAmp*>(record.module);
        // a lane shares the first lane's module, parameters and span and has no trigger to wait for
        const bool joins = n < 4 && canJoin(record) &&
                           (n == 0 || (module == amp && record.dataBlock == lanes[0].record->dataBlock &&
                                       4 * call.start == lanes[0].b.first &&
                                       4 * (call.start + call.count) == lanes[0].b.end));
        if (!joins)
        {
            module->renderVoice(call.start, call.count, record, *call.g);
            continue;
        }
        Lane& lane = lanes[n];
        lane.record = &record;
        lane.g = call.g;
        if (!module->openVoice(call.start, call.count, record, *call.g, lane.b)) continue;
        lane.channels = call.g->busScratch + record.outputOffset * kAmpBlockSamples;
        amp = module;
        ++n;
    }
    if (n > 0 && HB_SystemInfo::takesVexRoad())
        amp->renderLanesVex(lanes, n);
    else if (n > 0)
        amp->renderLanes(lanes, n, false);
}

void Quenta3_GridAmp::renderLanesVex(Lane* lanes, int32_t count) noexcept
{
    renderLanes(lanes, count, true);
}

void Quenta3_GridAmp::renderLanes(Lane* lanes, int32_t count, bool wide) noexcept
{
    const Params& p = *static_cast<const Params*>(lanes[0].record->dataBlock);
    int32_t rowsOf[kNumColumns];
    const uint32_t ownRows = findRows(lanes, count, p, rowsOf);
    uint32_t replaying = 0; // the lanes whose plan holds: each step of a column ends on its gainStart
    for (int32_t k = 0; k < count; ++k)
    {
        if (replaysPlan(lanes[k], ownRows, wide))
        {
            replaying |= 1u << k;
            replayLane(lanes[k], wide);
        }
        else
            fillStandingRows(lanes[k].b);
    }
    const uint32_t working = ((1u << count) - 1) & ~replaying; // the lanes whose steps are worked out
    for (int32_t c = 0; c < kNumColumns && working != 0; ++c)
    {
        // a column resting in silence costs one control step alone; the others take the lanes
        Lane* four[4];
        int32_t m = 0;
        for (uint32_t bits = working; bits != 0; bits &= bits - 1)
        {
            Lane& lane = lanes[std::countr_zero(bits)];
            Voice& v = *static_cast<Voice*>(lane.record->voiceData);
            float* left = lane.channels + 2 * c * kAmpBlockSamples;
            const uint64_t channels = columnChannels(lane.record->outputOffset, c);
            const bool sounded = (v.plusZeroChannels & channels) == 0; // in the call before
            const LaneZeros zeros =
                knownPlusZero(lane.g->plusZeroChannels, channels, left) ? LaneZeros{true, true}
                : wide
                    ? lanesZerosWide(left, left + kAmpBlockSamples, 4 * lane.b.first, 4 * lane.b.end, sounded)
                    : lanesZeros(left, left + kAmpBlockSamples, 4 * lane.b.first, 4 * lane.b.end);
            lane.silent[c] = zeros.silent;
            if (zeros.plusZero) lane.plusZero |= channels;
            if (lane.silent[c] && isResting(v.columns[c], p.columns[c].mute == 0 ? 1.f : 0.f))
                restColumn(p.columns[c], lane.b, v.columns[c], lane.rows[rowsOf[c]]);
            else
                four[m++] = &lane;
        }
        if (m == 1)
        {
            Lane& lane = *four[0];
            float* left = lane.channels + 2 * c * kAmpBlockSamples;
            renderColumn(c, p.columns[c], lane.b, *static_cast<Voice*>(lane.record->voiceData), lane.rows[rowsOf[c]],
                         left, left + kAmpBlockSamples, lane.silent[c]);
        }
        else if (m > 1)
            renderColumnFour(c, rowsOf[c], p.columns[c], four, m, wide);
    }
    for (int32_t k = 0; k < count; ++k)
    {
        Lane& lane = lanes[k];
        const Voice& v = *static_cast<const Voice*>(lane.record->voiceData);
        bool sounding = false;
        for (int32_t c = 0; c < kNumColumns && !sounding; ++c)
            sounding = isColumnSounding(p.columns[c], v.columns[c], lane.b, *lane.g, lane.rows[rowsOf[c]].ampSource);
        Voice& kept = *static_cast<Voice*>(lane.record->voiceData);
        if (replaying & (1u << k))
            kept.plan.valid = 1; // the call read what the plan holds and left it so
        else
        {
            const ColumnRows* rows[kNumColumns];
            for (int32_t c = 0; c < kNumColumns; ++c)
                rows[c] = &lane.rows[rowsOf[c]];
            keepPlan(kept, p, lane.b, rows);
        }
        closeVoice(*lane.record, sounding);
        notePlusZero(*lane.record, *lane.g, lane.b, lane.plusZero);
    }
}

// renderColumn for 2 to 4 voices past their triggers, one voice per lane: every voice's ramps,
// mute gain, position, level and gain with the same operations in the same order; lanes past
// `count` repeat the first voice and store nothing. A silent voice's samples stay as they are;
// beyond that it differs from renderColumn only in working out the pan law of the steps whose
// result it drops, which changes nothing it stores but the law's cache. Each gain kind (direct
// L, L->R, R->L, direct R) is one vector over the voices; a voice's samples take its lane.
void Quenta3_GridAmp::renderColumnFour(int32_t c, int32_t rowsOf, const ColumnParams& p, Lane* const* lanes,
                                       int32_t count, bool wide) noexcept
{
    Column* column[4];
    const Block* b[4];
    float* left[4];
    const float* amp[4];
    const float* volSrc[4];
    const float* panSrc[4];
    bool silent[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        const Lane& lane = *lanes[k < count ? k : 0];
        column[k] = &static_cast<Voice*>(lane.record->voiceData)->columns[c];
        b[k] = &lane.b;
        left[k] = lane.channels + 2 * c * kAmpBlockSamples;
        amp[k] = lane.rows[rowsOf].amp;
        volSrc[k] = lane.rows[rowsOf].volSrc;
        panSrc[k] = lane.rows[rowsOf].panSrc;
        silent[k] = lane.silent[c];
    }
    // a source row that no voice has reads as zeros without gathering it
    const auto none = [](const float* const(&rows)[4])
    { return rows[0] == zeroRow() && rows[1] == zeroRow() && rows[2] == zeroRow() && rows[3] == zeroRow(); };
    const bool noVolSource = none(volSrc);
    const bool noPanSource = none(panSrc);
    const auto ramp = [&](Quenta3_GainRamp Column::*r, float Quenta3_GainRamp::*f)
    { return lanesOf([&](int k) { return (column[k]->*r).*f; }); };
    __m128 vol = ramp(&Column::vol, &Quenta3_GainRamp::current);
    __m128 volMod = ramp(&Column::volMod, &Quenta3_GainRamp::current);
    __m128 pan = ramp(&Column::pan, &Quenta3_GainRamp::current);
    __m128 panMod = ramp(&Column::panMod, &Quenta3_GainRamp::current);
    const __m128 volStep = ramp(&Column::vol, &Quenta3_GainRamp::step);
    const __m128 volModStep = ramp(&Column::volMod, &Quenta3_GainRamp::step);
    const __m128 panStep = ramp(&Column::pan, &Quenta3_GainRamp::step);
    const __m128 panModStep = ramp(&Column::panMod, &Quenta3_GainRamp::step);
    __m128 mute = lanesOf([&](int k) { return column[k]->muteGain; });
    const __m128 muteCoefficient = lanesOf([&](int k) { return column[k]->muteCoefficient; });
    const __m128 muteTarget = _mm_set1_ps(p.mute == 0 ? 1.f : 0.f);
    const __m128 hundredth = _mm_set1_ps(0.01f);
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 minusOne = _mm_set1_ps(-1.f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const bool balance = p.panMode == 1;
    const uint8_t mode = balance ? 2 : 1;
    const int32_t used = (1 << count) - 1;
    int32_t stale = 0; // lanes whose stored law is of the other mode
    alignas(16) float unit[4][4];
    alignas(16) uint32_t lawBits[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        lawBits[k] = column[k]->panLawPosition;
        if (column[k]->panLawMode != mode) stale |= 1 << k;
    }
    // each gain kind over the voices: the voices' four-gain rows turned
    __m128 units[4] = {_mm_loadu_ps(column[0]->panLawGains), _mm_loadu_ps(column[1]->panLawGains),
                       _mm_loadu_ps(column[2]->panLawGains), _mm_loadu_ps(column[3]->panLawGains)};
    _MM_TRANSPOSE4_PS(units[0], units[1], units[2], units[3]);
    for (int32_t j = 0; j < 4; ++j)
        _mm_store_ps(unit[j], units[j]);
    __m128 starts[4] = {_mm_loadu_ps(column[0]->gainStart), _mm_loadu_ps(column[1]->gainStart),
                        _mm_loadu_ps(column[2]->gainStart), _mm_loadu_ps(column[3]->gainStart)};
    _MM_TRANSPOSE4_PS(starts[0], starts[1], starts[2], starts[3]);
    __m128i law = _mm_load_si128(reinterpret_cast<const __m128i*>(lawBits));

    const int32_t first = b[0]->first;
    const int32_t end = b[0]->end;
    for (int32_t q = first; q < end; ++q)
    {
        vol = _mm_add_ps(vol, volStep);
        volMod = _mm_add_ps(volMod, volModStep);
        pan = _mm_add_ps(pan, panStep);
        panMod = _mm_add_ps(panMod, panModStep);
        mute = _mm_add_ps(mute, _mm_mul_ps(_mm_sub_ps(muteTarget, mute), muteCoefficient));
        const __m128 panExpression = lanesOf([&](int k) { return b[k]->panExpression[q]; });
        const __m128 panSource = noPanSource ? zero : lanesOf([&](int k) { return panSrc[k][q]; });
        __m128 position =
            _mm_add_ps(_mm_add_ps(panExpression, _mm_mul_ps(_mm_mul_ps(panSource, panMod), hundredth)),
                       _mm_mul_ps(pan, hundredth));
        position = clampLanes(position, minusOne, one);
        const __m128 volSource = noVolSource ? zero : lanesOf([&](int k) { return volSrc[k][q]; });
        const __m128 charge = lanesOf([&](int k) { return b[k]->charge[q]; });
        const __m128 level =
            clampLanes(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(volSource, volMod), hundredth),
                                             _mm_mul_ps(vol, hundredth)),
                                  charge),
                       zero, one);
        const __m128 a = lanesOf([&](int k) { return amp[k][q]; });
        const __m128 volumeExpression = lanesOf([&](int k) { return b[k]->volumeExpression[q]; });
        const __m128 gain = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(mute, level), a), volumeExpression);
        // a position that is not a finite number counts as +0
        position = _mm_and_ps(position, _mm_cmplt_ps(_mm_and_ps(position, magnitude), infinity));
        const __m128i bits = _mm_castps_si128(position);
        const int32_t moved =
            ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bits, law))) ^ 0xF) | stale) & used;
        if (moved)
        {
            alignas(16) float positions[4];
            _mm_store_ps(positions, position);
            for (int32_t k = 0; k < count; ++k)
                if (moved & (1 << k))
                {
                    const float* law4 = panLaw(*column[k], positions[k], balance);
                    for (int32_t j = 0; j < 4; ++j)
                        unit[j][k] = law4[j];
                    lawBits[k] = column[k]->panLawPosition;
                }
            for (int32_t j = 0; j < 4; ++j)
                units[j] = _mm_load_ps(unit[j]);
            law = _mm_load_si128(reinterpret_cast<const __m128i*>(lawBits));
            stale = 0;
        }
        // each gain kind's end (unit * gain) and span (end - start) over the voices
        // (unrolled: each voice's lane is then a constant, and the vectors stay in registers)
        __m128 ends[4];
        __m128 spans[4];
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j)
        {
            ends[j] = _mm_mul_ps(units[j], gain);
            spans[j] = _mm_sub_ps(ends[j], starts[j]);
        }
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k)
            if (k < count && !silent[k])
                applyLaneStep(starts, spans, k, left[k] + 4 * q, left[k] + kAmpBlockSamples + 4 * q);
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j)
            starts[j] = ends[j];
        // the call's first step done: when every step after it reads what it read and the ramps and
        // the mute gain stand, each of them ends where this one ended, with the same gains
        if (q == first && q + 1 < end)
        {
            const auto stands = [](__m128 x, __m128 next) {
                return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(x), _mm_castps_si128(next))) ==
                       0xFFFF;
            };
            bool repeats =
                stands(vol, _mm_add_ps(vol, volStep)) && stands(volMod, _mm_add_ps(volMod, volModStep)) &&
                stands(pan, _mm_add_ps(pan, panStep)) && stands(panMod, _mm_add_ps(panMod, panModStep)) &&
                stands(mute, _mm_add_ps(mute, _mm_mul_ps(_mm_sub_ps(muteTarget, mute), muteCoefficient)));
            for (int32_t k = 0; k < count && repeats; ++k)
                repeats = holdsBlockRows(*b[k], amp[k], q) && (noPanSource || holdsValue(panSrc[k], q, end)) &&
                          (noVolSource || holdsValue(volSrc[k], q, end));
            if (repeats)
            {
#pragma GCC unroll 4
                for (int32_t j = 0; j < 4; ++j)
                    spans[j] = _mm_sub_ps(ends[j], ends[j]);
                LaneGains gains[4]; // each voice's, its lane a constant
#pragma GCC unroll 4
                for (int32_t k = 0; k < 4; ++k)
                    gains[k] = laneGains(starts, spans, k);
                for (int32_t k = 0; k < count; ++k)
                {
                    if (!silent[k]) applyStanding(gains[k], left[k], q + 1, end, wide);
                }
                break;
            }
        }
    }

    alignas(16) float lanes4[5][4];
    _mm_store_ps(lanes4[0], vol);
    _mm_store_ps(lanes4[1], volMod);
    _mm_store_ps(lanes4[2], pan);
    _mm_store_ps(lanes4[3], panMod);
    _mm_store_ps(lanes4[4], mute);
    _MM_TRANSPOSE4_PS(starts[0], starts[1], starts[2], starts[3]); // back to each voice's four gains
    for (int32_t k = 0; k < count; ++k)
    {
        Column& col = *column[k];
        col.vol.current = lanes4[0][k];
        col.volMod.current = lanes4[1][k];
        col.pan.current = lanes4[2][k];
        col.panMod.current = lanes4[3][k];
        col.muteGain = lanes4[4][k];
        if (end > first) _mm_storeu_ps(col.gainStart, starts[k]);
    }
}

void Quenta3_GridAmp::renderVoice(int32_t start, int32_t count, circuitModule& record, globalData& g) noexcept
{
    Voice& v = *static_cast<Voice*>(record.voiceData);
    const Params& p = *static_cast<const Params*>(record.dataBlock);
    Block b;
    if (!openVoice(start, count, record, g, b)) return;
    fillStandingRows(b);
    bool sounding = false;
    const int32_t out = record.outputOffset;
    uint64_t plusZero = 0; // the steps before rendered hold the +0 openVoice wrote
    ColumnRows rows[kNumColumns];
    const ColumnRows* rowsOf[kNumColumns];
    for (int32_t c = 0; c < kNumColumns; ++c)
    {
        float* left = g.busScratch + (out + 2 * c) * kAmpBlockSamples;
        float* right = left + kAmpBlockSamples;
        const LaneZeros zeros = knownPlusZero(g.plusZeroChannels, columnChannels(out, c), left)
                                    ? LaneZeros{true, true}
                                    : lanesZeros(left, right, 4 * b.rendered, 4 * b.end);
        if (zeros.plusZero) plusZero |= columnChannels(out, c);
        rows[c] = columnRows(p.columns[c], b, g);
        rowsOf[c] = &rows[c];
        renderColumn(c, p.columns[c], b, v, rows[c], left, right, zeros.silent);
        sounding = sounding || isColumnSounding(p.columns[c], v.columns[c], b, g, rows[c].ampSource);
    }
    keepPlan(v, p, b, rowsOf);
    closeVoice(record, sounding);
    notePlusZero(record, g, b, plusZero);
}

// A silent column's lanes stay as they are, so its channels still hold what they held before it.
void Quenta3_GridAmp::notePlusZero(const circuitModule& record, globalData& g, const Block& b,
                                   uint64_t channels) noexcept
{
    static_cast<Voice*>(record.voiceData)->plusZeroChannels = channels;
    if (mVoiceCircuit)
        mVoiceCircuit->notePlusZeroChannels(record, g, b.first / 4, (b.end - b.first) / 4, channels);
}

void Quenta3_GridAmp::fillStandingRows(Block& b) noexcept
{
    if (b.rowsWritten) return;
    // the four rows in one pass, four steps to a store
    const int32_t first = b.rendered;
    const __m128 volume = _mm_set1_ps(b.volumeExpression[first]);
    const __m128 pan = _mm_set1_ps(b.panExpression[first]);
    const __m128 charged = _mm_set1_ps(b.charge[first]);
    const __m128 enveloped = _mm_set1_ps(b.gateEnvelope[first]);
    int32_t q = first;
    for (; q + 4 <= b.end; q += 4)
    {
        _mm_storeu_ps(b.volumeExpression + q, volume);
        _mm_storeu_ps(b.panExpression + q, pan);
        _mm_storeu_ps(b.charge + q, charged);
        _mm_storeu_ps(b.gateEnvelope + q, enveloped);
    }
    for (; q < b.end; ++q)
    {
        b.volumeExpression[q] = b.volumeExpression[first];
        b.panExpression[q] = b.panExpression[first];
        b.charge[q] = b.charge[first];
        b.gateEnvelope[q] = b.gateEnvelope[first];
    }
    b.rowsWritten = true;
}

bool Quenta3_GridAmp::openVoice(int32_t start, int32_t count, circuitModule& record, globalData& g,
                                Block& b) noexcept
{
    Voice& v = *static_cast<Voice*>(record.voiceData);
    const Params& p = *static_cast<const Params*>(record.dataBlock);
    b.samePlan =
        v.plan.valid && !v.restart &&
        (HB_SystemInfo::takesVexRoad() ? sameParamsWide(v.plan.params, p) : sameParams(v.plan.params, p));
    v.plan.valid = 0;
    int32_t channel = -1;
    int32_t note = -1;
    int32_t held = 0;
    // the voice's note matters only to a table with entries: an empty one gives its base value
    const bool expressed = mVolumeExpressions.getCount() > 0 || mPanExpressions.getCount() > 0;
    if (mVoiceCircuit && expressed) mVoiceCircuit->getChannelAndNote(record.voice, &channel, &note, &held);
    if (record.switches & circuitModule::kVoiceEndedBit)
    {
        for (int32_t c = 0; c < kNumColumns; ++c)
            v.columns[c].muteGain = p.columns[c].mute == 0 ? 1.f : 0.f;
        v.plusZeroChannels = 0;
        return false;
    }
    const int32_t out = record.outputOffset;
    if (!g.busScratch || out < 0 || out + 2 * kNumColumns > g.numChannels)
    {
        v.plusZeroChannels = 0;
        return false;
    }

    b.first = 4 * start;
    b.end = 4 * (start + count);
    const int32_t steps = b.end - b.first;
    b.sampleRate = g.sampleRate > 0.f && std::isfinite(g.sampleRate) ? g.sampleRate : 48000.f;

    const float* gate = rowOrZeros(g, mSources.gate);
    const float* release = sourceRow(g, mSources.release);
    const bool wholeWide = b.first == 0 && b.end == kAmpSteps && HB_SystemInfo::takesVexRoad();
    int32_t found = 0;
    if (release)
    {
        // a gate above 0.5 at any step charges fully, then any release step aims at 0
        found = wholeWide ? chargeStepsWide(gate, release) : chargeSteps(gate, release, b.first, b.end);
        if (found & kChargeGateAbove) v.chargeTarget = v.chargeLevel = 1.f;
        if (found & kChargeReleased) v.chargeTarget = 0.f;
    }
    const float chargeRate = b.sampleRate == mRate.sampleRate
                                 ? mRate.chargeRates[std::clamp(p.discharge, 0, kNumDischarges - 1)]
                                 : Quenta3_GridAmpMath::chargeRate(b.sampleRate, p.discharge);
    const int32_t length = v.restart ? 0 : steps;
    b.muteCoefficient = b.sampleRate == mRate.sampleRate ? mRate.muteCoefficient
                                                         : Quenta3_GridAmpMath::muteCoefficient(b.sampleRate);
    // the rest checked here too, inline: most columns rest, and the call would cost more than the
    // check; a kept plan on the same parameters left every column at rest
    if (!b.samePlan)
        for (int32_t c = 0; c < kNumColumns; ++c)
            if (!restsOn(v.columns[c], p.columns[c])) retargetColumn(v.columns[c], p.columns[c], length);
#pragma GCC unroll 4
    for (int32_t c = 0; c < kNumColumns; ++c)
        v.columns[c].muteCoefficient = b.muteCoefficient;
    if (v.restart)
        for (int32_t c = 0; c < kNumColumns; ++c)
            v.columns[c].muteGain = p.columns[c].mute == 0 ? 1.f : 0.f;
    const uint64_t tick = g.totalTicks;
    // an empty table gives its base value without a look-up
    const auto expression = [&](ExpressionHandler& table)
    {
        return static_cast<float>(table.getCount() > 0 ? table.findValue(note, channel, -1, tick)
                                                       : table.getBaseValue());
    };
    v.volumeExpression.retarget(expression(mVolumeExpressions), length);
    v.panExpression.retarget(expression(mPanExpressions), length);

    // the restarted voice waits for its trigger; the lanes stay silent until then
    b.rendered = b.first;
    if (v.restart)
    {
        const float* trigger = rowOrZeros(g, mSources.trigger);
        for (int32_t q = b.first; q < b.end && b.trigger < 0; ++q)
            if (trigger[q] == 1.f) b.trigger = q;
        b.rendered = b.trigger < 0 ? b.end : b.trigger;
        for (int32_t lane = 0; lane < 2 * kNumColumns; ++lane)
            std::fill_n(g.busScratch + (out + lane) * kAmpBlockSamples + 4 * b.first,
                        4 * (b.rendered - b.first), 0.f);
        v.restart = 0;
        if (b.trigger < 0)
        {
            uint64_t channels = 0;
            for (int32_t c = 0; c < kNumColumns; ++c)
                channels |= columnChannels(out, c);
            notePlusZero(record, g, b, channels);
            return false;
        }
    }

    const float decay = b.sampleRate == mRate.sampleRate
                            ? mRate.gateEnvelopeDecay
                            : Quenta3_GridAmpMath::gateEnvelopeDecay(b.sampleRate);
    float charge = v.chargeLevel;
    float envelope = v.gateEnvelope;
    // a held voice: expressions, charge and the gate's envelope standing where a step leaves them
    const auto stands = [](float x, float next)
    { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(next); };
    if (b.end > b.rendered && gStandingStepsAllowed.load(std::memory_order_relaxed) &&
        stands(v.volumeExpression.current, v.volumeExpression.current + v.volumeExpression.step) &&
        stands(v.panExpression.current, v.panExpression.current + v.panExpression.step) &&
        stands(charge, charge + (v.chargeTarget - charge) * chargeRate) &&
        gateHolds(gate, b.rendered, b.end, release && wholeWide, found) &&
        stands(envelope, std::max(gate[b.rendered], envelope * decay)))
    {
        const int32_t q = b.rendered;
        b.volumeExpression[q] = v.volumeExpression.current;
        b.panExpression[q] = v.panExpression.current;
        b.charge[q] = charge;
        b.gateEnvelope[q] = envelope;
        b.standing = true;
        b.rowsWritten = false;
        return true;
    }
    for (int32_t q = b.rendered; q < b.end; ++q)
    {
        b.volumeExpression[q] = v.volumeExpression.advance();
        b.panExpression[q] = v.panExpression.advance();
        charge += (v.chargeTarget - charge) * chargeRate;
        b.charge[q] = charge;
        envelope = std::max(gate[q], envelope * decay);
        b.gateEnvelope[q] = envelope;
    }
    v.chargeLevel = charge;
    v.gateEnvelope = envelope;
    return true;
}

void Quenta3_GridAmp::retargetColumn(Column& column, const ColumnParams& p, int32_t length) noexcept
{
    if (restsOn(column, p)) return;
    column.vol.retarget(p.vol, length);
    column.volMod.retarget(p.volMod, length);
    column.pan.retarget(p.pan, length);
    column.panMod.retarget(p.panMod, length);
}

void Quenta3_GridAmp::keepPlan(Voice& v, const Params& p, const Block& b,
                               const ColumnRows* const rows[kNumColumns]) noexcept
{
    if (b.trigger >= 0 || b.end <= b.rendered) return;
    for (int32_t c = 0; c < kNumColumns; ++c)
        if (!staysAtRest(v.columns[c], p.columns[c])) return;
    Voice::Plan& plan = v.plan;
    const int32_t q = b.end - 1; // what the last step read
    plan.params = p;
    plan.volumeExpression = b.volumeExpression[q];
    plan.panExpression = b.panExpression[q];
    plan.charge = b.charge[q];
    for (int32_t c = 0; c < kNumColumns; ++c)
    {
        plan.amp[c] = rows[c]->amp[q];
        plan.volSrc[c] = rows[c]->volSrc[q];
        plan.panSrc[c] = rows[c]->panSrc[q];
    }
    plan.valid = 1;
}

// The columns at rest read at every step what the plan's last step read: each step's gains are
// the last step's, on which the column's gainStart stands.
bool Quenta3_GridAmp::replaysPlan(const Lane& lane, uint32_t ownRows, bool wide) noexcept
{
    const Block& b = lane.b;
    const Voice::Plan& plan = static_cast<const Voice*>(lane.record->voiceData)->plan;
    if (!b.samePlan || !b.standing || b.trigger >= 0 ||
        !gStandingStepsAllowed.load(std::memory_order_relaxed))
        return false;
    const int32_t q = b.first;
    const auto same = [](float x, float y)
    { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    if (!same(b.volumeExpression[q], plan.volumeExpression) ||
        !same(b.panExpression[q], plan.panExpression) || !same(b.charge[q], plan.charge))
        return false;
    for (uint32_t columns = ownRows; columns != 0; columns &= columns - 1) // the others read these rows
    {
        const int32_t c = std::countr_zero(columns);
        const ColumnRows& rows = lane.rows[c];
        const bool amp = rows.amp == b.gateEnvelope ? same(b.gateEnvelope[q], plan.amp[c])
                                                    : holdsAt(rows.amp, plan.amp[c], q, b.end, wide);
        if (!amp || !holdsAt(rows.volSrc, plan.volSrc[c], q, b.end, wide) ||
            !holdsAt(rows.panSrc, plan.panSrc[c], q, b.end, wide))
            return false;
    }
    return true;
}

void Quenta3_GridAmp::replayLane(Lane& lane, bool wide) noexcept
{
    const Voice& v = *static_cast<const Voice*>(lane.record->voiceData);
    const Block& b = lane.b;
    const int32_t out = lane.record->outputOffset;
#pragma GCC unroll 4
    for (int32_t c = 0; c < kNumColumns; ++c)
    {
        float* left = lane.channels + 2 * c * kAmpBlockSamples;
        const uint64_t channels = columnChannels(out, c);
        const bool sounded = (v.plusZeroChannels & channels) == 0; // in the call before
        const LaneZeros zeros =
            knownPlusZero(lane.g->plusZeroChannels, channels, left) ? LaneZeros{true, true}
            : wide ? lanesZerosWide(left, left + kAmpBlockSamples, 4 * b.first, 4 * b.end, sounded)
                   : lanesZeros(left, left + kAmpBlockSamples, 4 * b.first, 4 * b.end);
        if (zeros.plusZero) lane.plusZero |= channels;
        // a silent column's lanes stay as they are; a sounding one takes a step that starts where
        // it ends, as the standing road applies it
        if (!zeros.silent)
            applyStanding(standingGains(_mm_loadu_ps(v.columns[c].gainStart)), left, b.first, b.end, wide);
    }
}

void Quenta3_GridAmp::closeVoice(circuitModule& record, bool sounding) noexcept
{
    const Voice& v = *static_cast<const Voice*>(record.voiceData);
    if (v.chargeLevel < kSilentCharge || !sounding) record.switches |= circuitModule::kVoiceEndedBit;
}

void Quenta3_GridAmp::renderColumn(int32_t c, const ColumnParams& p, const Block& b, Voice& v,
                                   const ColumnRows& rows, float* left, float* right, bool silent) noexcept
{
    Column& column = v.columns[c];
    const float muteTarget = p.mute == 0 ? 1.f : 0.f;
    // a silent column (an empty one) stays silent: only the gains the next call starts from
    // count, and while they rest only the last step changes anything
    const bool resting = silent && b.trigger < 0 && isResting(column, muteTarget);
    for (int32_t q = resting ? std::max(b.rendered, b.end - 1) : b.rendered; q < b.end; ++q)
    {
        if (q == b.trigger)
        {
            column.muteGain = muteTarget;
            column.vol.jump();
            column.volMod.jump();
            column.pan.jump();
            column.panMod.jump();
        }
        const ColumnRamps ramps = advanceColumn(column, muteTarget);
        if (silent && q + 1 < b.end) continue;
        const __m128 end = stepEnd(column, ramps, rows, b, q, p.panMode == 1);
        if (q == b.trigger)
        {
            const float a = rows.amp[q];
            const float m = std::fabs(a) < 0.5f ? (2.f * std::fabs(a)) * (2.f * std::fabs(a)) : 1.f;
            _mm_storeu_ps(column.gainStart, _mm_mul_ps(_mm_set1_ps(m), end));
        }
        if (!silent) applyStep(_mm_loadu_ps(column.gainStart), end, left + 4 * q, right + 4 * q);
        _mm_storeu_ps(column.gainStart, end);
        // the first step done: when every step after it reads what it read and the ramps and the
        // mute gain stand, each of them ends where this one ended, with the same gains
        if (!silent && q == b.rendered && q + 1 < b.end && repeatsFrom(column, muteTarget, rows, b, q))
        {
            const LaneGains gains = stepGains(end, end); // a step that starts where it ends
            for (int32_t r = q + 1; r < b.end; ++r)
                applyLaneGains(gains, left + 4 * r, right + 4 * r);
            break;
        }
    }
}

bool Quenta3_GridAmp::repeatsFrom(const Column& column, float muteTarget, const ColumnRows& rows,
                                  const Block& b, int32_t q) noexcept
{
    if (!gStandingStepsAllowed.load(std::memory_order_relaxed)) return false;
    const auto stands = [](float x, float next)
    { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(next); };
    const auto ramp = [&](const Quenta3_GainRamp& r) { return stands(r.current, r.current + r.step); };
    return ramp(column.vol) && ramp(column.volMod) && ramp(column.pan) && ramp(column.panMod) &&
           stands(column.muteGain, column.muteGain + (muteTarget - column.muteGain) * column.muteCoefficient) &&
           holdsBlockRows(b, rows.amp, q) && (rows.panSrc == zeroRow() || holdsValue(rows.panSrc, q, b.end)) &&
           (rows.volSrc == zeroRow() || holdsValue(rows.volSrc, q, b.end));
}

void Quenta3_GridAmp::checkKnownPlusZero(bool on) noexcept
{
    gKnownColumns.store(0, std::memory_order_relaxed);
    gKnownColumnMisses.store(0, std::memory_order_relaxed);
    gCheckKnownColumns.store(on, std::memory_order_relaxed);
}

Quenta3_GridAmp::KnownPlusZeroCheck Quenta3_GridAmp::getKnownPlusZeroCheck() noexcept
{
    return {gKnownColumns.load(std::memory_order_relaxed),
            gKnownColumnMisses.load(std::memory_order_relaxed)};
}

void Quenta3_GridAmp::allowStandingSteps(bool allowed) noexcept
{
    gStandingStepsAllowed.store(allowed, std::memory_order_relaxed);
}

void Quenta3_GridAmp::restColumn(const ColumnParams& p, const Block& b, Column& column,
                                 const ColumnRows& rows) noexcept
{
    const int32_t q = b.end - 1;
    const ColumnRamps ramps = advanceColumn(column, p.mute == 0 ? 1.f : 0.f);
    _mm_storeu_ps(column.gainStart, stepEnd(column, ramps, rows, b, q, p.panMode == 1));
}

uint32_t Quenta3_GridAmp::findRows(Lane* lanes, int32_t count, const Params& p,
                                   int32_t rowsOf[kNumColumns]) const noexcept
{
    uint32_t own = 0;
    for (int32_t c = 0; c < kNumColumns; ++c)
    {
        const ColumnParams& cp = p.columns[c];
        int32_t d = 0;
        while (d < c && !(p.columns[d].ampSrc == cp.ampSrc && p.columns[d].volSrc == cp.volSrc &&
                          p.columns[d].panSrc == cp.panSrc))
            ++d;
        rowsOf[c] = d;
        if (d < c) continue;
        own |= 1u << c;
        for (int32_t k = 0; k < count; ++k)
            lanes[k].rows[c] = columnRows(cp, lanes[k].b, *lanes[k].g);
    }
    return own;
}

bool Quenta3_GridAmp::isColumnSounding(const ColumnParams& p, const Column& column, const Block& b,
                                       const globalData& g, int32_t ampSource) const noexcept
{
    const bool gateFed = ampSource == mSources.gate && mSources.gate > 0;
    bool active = false;
    if (gateFed)
        active =
            b.end > b.rendered && b.gateEnvelope[b.standing ? b.rendered : b.end - 1] > kGateEnvelopeFloor;
    else
        active = g.gateFlags && ampSource > 0 && ampSource < g.modSignalCount && g.gateFlags[ampSource] != 0;
    const bool muted = p.mute != 0 && column.muteGain < kSilentMute;
    return active && !muted;
}
