#include "Voice/Quenta3_ModExpressionHelper.h"

#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Modulation/Quenta3_ModulatorSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <iterator>
#include <xmmintrin.h>

namespace
{

constexpr char kCoreModule[] = "VAzad";
constexpr const char* kControlNames[Quenta3_ModExpressionHelper::kNumControls] = {"CtrlA", "CtrlB", "CtrlC",
                                                                                  "CtrlD"};
constexpr const char* kBipolarNames[Quenta3_ModExpressionHelper::kNumControls] = {"bCA", "bCB", "bCC", "bCD"};
constexpr int32_t kValuesPerTick = 4;
constexpr int32_t kValuesPerBlock = 16;
constexpr int32_t kDefaultBendRange = 48; // semitones a type-28 value is scaled against
constexpr float kKeyFollowPerSemitone = 1.f / 60.f;

struct Registration
{
    const char* source;
    int32_t type;
    int32_t holdAfterRelease;
    double scale;
};

// Persisted order: the product's expression table; never reorder.
constexpr Registration kRegistrations[] = {
    {"KeyFollow", kMidiEventNoteTuning, 1, kKeyFollowPerSemitone},
    {"CtrlA", kMidiEventNoteBrightness, 0, 1.0},
    {"CtrlB", kMidiEventNoteBrightness, 0, 1.0},
    {"CtrlC", kMidiEventNoteBrightness, 0, 1.0},
    {"CtrlD", kMidiEventNoteBrightness, 0, 1.0},
    {"CtrlA", kMidiEventNoteCtrlA, 0, 1.0},
    {"CtrlB", kMidiEventNoteExpression, 0, 1.0},
    {"CtrlC", kMidiEventNoteCtrlC, 0, 1.0},
    {"CtrlD", kMidiEventNoteCtrlD, 0, 1.0},
    {"ModWhl", kMidiEventNoteModWheel, 0, 1.0},
    {"PitchW", kMidiEventNotePitchWheel, 0, 1.0},
    {"KeyFollow", kMidiEventMpePitchBend, 1, 1.0},
    {"CtrlA", kMidiEventMpeControl, 1, 1.0},
    {"CtrlB", kMidiEventMpeControl, 1, 1.0},
    {"CtrlC", kMidiEventMpeControl, 1, 1.0},
    {"CtrlD", kMidiEventMpeControl, 1, 1.0},
    {"Pressure", kMidiEventMpePressure, 1, 1.0},
};
static_assert(std::size(kRegistrations) == 17);

bool startsNote(int32_t state) noexcept
{
    return state == 1 || state == 3 || state == 4;
}

// Beyond the range a control keeps rising at a fifth of the rate.
float softLimit(float out, float low) noexcept
{
    if (out > 1.f) return 1.f + (out - 1.f) * 0.2f;
    if (out < low) return low + (out - low) * 0.2f;
    return out;
}

// softLimit of four values at once, each with softLimit's arithmetic.
__m128 softLimitFour(__m128 out, __m128 floor) noexcept
{
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 fifth = _mm_set1_ps(0.2f);
    const __m128 above = _mm_add_ps(one, _mm_mul_ps(_mm_sub_ps(out, one), fifth));
    const __m128 below = _mm_add_ps(floor, _mm_mul_ps(_mm_sub_ps(out, floor), fifth));
    const __m128 isAbove = _mm_cmpgt_ps(out, one);
    const __m128 isBelow = _mm_andnot_ps(isAbove, _mm_cmplt_ps(out, floor));
    const __m128 kept = _mm_andnot_ps(_mm_or_ps(isAbove, isBelow), out);
    return _mm_or_ps(kept, _mm_or_ps(_mm_and_ps(isAbove, above), _mm_and_ps(isBelow, below)));
}

// True when softLimit leaves each of n values (a multiple of 4) as it is, bit for bit: none lies
// above 1 or below low (a NaN is neither, and softLimit gives it back).
bool isWithinLimits(const float* values, int32_t n, float low) noexcept
{
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 floor = _mm_set1_ps(low);
    __m128 beyond = _mm_setzero_ps();
    for (int32_t j = 0; j < n; j += 4)
    {
        const __m128 out = _mm_loadu_ps(values + j);
        beyond = _mm_or_ps(beyond, _mm_or_ps(_mm_cmpgt_ps(out, one), _mm_cmplt_ps(out, floor)));
    }
    return _mm_movemask_ps(beyond) == 0;
}

// softLimit over n values, n a multiple of 4; a row it would leave as it is is not written
// (false).
bool softLimitValues(float* values, int32_t n, float low) noexcept
{
    if (isWithinLimits(values, n, low)) return false;
    const __m128 floor = _mm_set1_ps(low);
    for (int32_t j = 0; j < n; j += 4)
        _mm_storeu_ps(values + j, softLimitFour(_mm_loadu_ps(values + j), floor));
    return true;
}

// The bits in which n values (4, 8, 12 or 16) differ from n others, or-ed four by four, unrolled:
// the kept call's test takes it for each row of every voice.
__m128i bitsApart(const float* a, const float* b, int32_t n) noexcept
{
    const auto apart = [&](int32_t j)
    { return _mm_xor_si128(_mm_castps_si128(_mm_loadu_ps(a + j)), _mm_castps_si128(_mm_loadu_ps(b + j))); };
    __m128i differ = apart(0);
    switch (n)
    {
    case 16:
        differ = _mm_or_si128(differ, apart(12));
        [[fallthrough]];
    case 12:
        differ = _mm_or_si128(differ, apart(8));
        [[fallthrough]];
    case 8:
        differ = _mm_or_si128(differ, apart(4));
        break;
    default:
        break;
    }
    return differ;
}

// Whether each row's 16 values hold the bits of its kept copy, eight values to a 256-bit register
// and one test at the end: bitsApart's answer for a whole sub-block of every row (the VEX road).
[[gnu::target("avx"), gnu::always_inline]] inline bool
wholeRowsStandVex(const float* const (&rows)[Quenta3_ModExpressionHelper::kNumControls],
                  const float (*kept)[16]) noexcept
{
    __m256 differ = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int32_t k = 0; k < Quenta3_ModExpressionHelper::kNumControls; ++k)
        differ = _mm256_or_ps(
            differ, _mm256_or_ps(_mm256_xor_ps(_mm256_loadu_ps(rows[k]), _mm256_loadu_ps(kept[k])),
                                 _mm256_xor_ps(_mm256_loadu_ps(rows[k] + 8), _mm256_loadu_ps(kept[k] + 8))));
    return _mm256_testz_si256(_mm256_castps_si256(differ), _mm256_castps_si256(differ)) != 0;
}

// wholeRowsStandVex where each kept row holds one level in all its values: the rows against the
// levels, the copies not read.
[[gnu::target("avx"), gnu::always_inline]] inline bool
wholeRowsAtLevelsVex(const float* const (&rows)[Quenta3_ModExpressionHelper::kNumControls],
                     const float* levels) noexcept
{
    __m256 differ = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int32_t k = 0; k < Quenta3_ModExpressionHelper::kNumControls; ++k)
    {
        const __m256 level = _mm256_broadcast_ss(levels + k);
        differ = _mm256_or_ps(differ, _mm256_or_ps(_mm256_xor_ps(_mm256_loadu_ps(rows[k]), level),
                                                   _mm256_xor_ps(_mm256_loadu_ps(rows[k] + 8), level)));
    }
    return _mm256_testz_si256(_mm256_castps_si256(differ), _mm256_castps_si256(differ)) != 0;
}

// The kept call's whole rows compared on the VEX road, apart from keepsWholeCall's own copy of the
// compares: keepsCall, which may run without VEX, cannot take them inline.
[[gnu::target("avx")]] bool
wholeRowsKeptVex(const float* const (&rows)[Quenta3_ModExpressionHelper::kNumControls], bool levelRows,
                 const float* levels, const float (*kept)[16]) noexcept
{
    return levelRows ? wholeRowsAtLevelsVex(rows, levels) : wholeRowsStandVex(rows, kept);
}

// Whether each row's 16 values all hold the bits of its first.
bool rowsAreLevels(const float (*rows)[16]) noexcept
{
    for (int32_t k = 0; k < Quenta3_ModExpressionHelper::kNumControls; ++k)
        if (!Q3Mod::holdsOneValue(rows[k])) return false;
    return true;
}

// values = channelWide + the +0 a resting smoothing gives, n a multiple of 4; channelWide may be
// values itself.
void addRestingSmoothing(float* values, const float* channelWide, int32_t n) noexcept
{
    for (int32_t j = 0; j < n; j += 4)
        _mm_storeu_ps(values + j, _mm_add_ps(_mm_loadu_ps(channelWide + j), _mm_setzero_ps()));
}

// True when a smoothing step on a per-note part of +0 from the state gives y = +0 and leaves the
// state +0.
bool stateRestsAtZero(float state, float coefficient, float inverse) noexcept
{
    const float y = (coefficient * 0.f + state) * inverse;
    return std::bit_cast<uint32_t>(state) == 0 && std::bit_cast<uint32_t>(y) == 0 &&
           std::bit_cast<uint32_t>(2.f * y - state) == 0;
}

// True when the smoothing of n values (a multiple of 4) rests at +0 on a per-note part of +0 in
// every value: each step then gives y = +0 and leaves the state +0, whatever the gate does (a
// rising edge restarts the state at that +0), so a value is only its channel-wide part plus +0.
bool smoothingRestsAtZero(const float* values, const float* channelWide, int32_t n, float state,
                          float coefficient, float inverse) noexcept
{
    if (!stateRestsAtZero(state, coefficient, inverse)) return false;
    __m128i any = _mm_setzero_si128();
    for (int32_t j = 0; j < n; j += 4)
        any = _mm_or_si128(
            any, _mm_castps_si128(_mm_sub_ps(_mm_loadu_ps(values + j), _mm_loadu_ps(channelWide + j))));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF;
}

// A timbre target read in place (its channel-wide values are its own row): whether every value is
// finite, which makes each per-note part x - x a +0 (smoothingRestsAtZero's test of the row), and
// whether a resting smoothing's +0 and the soft limit keep the row as it is (the sum the very bits,
// which a -0 or, with denormals flushed, a denormal is not, and none beyond the limits); one pass,
// four values to a step.
struct InPlaceTarget
{
    bool finite = false;
    bool kept = false;
};

InPlaceTarget scanInPlaceTarget(const float* values, int32_t n, float low) noexcept
{
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 floor = _mm_set1_ps(low);
    __m128i parts = _mm_setzero_si128(), changes = _mm_setzero_si128();
    for (int32_t j = 0; j < n; j += 4)
    {
        const __m128 out = _mm_loadu_ps(values + j);
        parts = _mm_or_si128(parts, _mm_castps_si128(_mm_sub_ps(out, out)));
        const __m128 beyond = _mm_or_ps(_mm_cmpgt_ps(out, one), _mm_cmplt_ps(out, floor));
        const __m128i moved =
            _mm_xor_si128(_mm_castps_si128(_mm_add_ps(out, _mm_setzero_ps())), _mm_castps_si128(out));
        changes = _mm_or_si128(changes, _mm_or_si128(_mm_castps_si128(beyond), moved));
    }
    InPlaceTarget scan;
    scan.finite = _mm_movemask_epi8(_mm_cmpeq_epi32(parts, _mm_setzero_si128())) == 0xFFFF;
    scan.kept = _mm_movemask_epi8(_mm_cmpeq_epi32(changes, _mm_setzero_si128())) == 0xFFFF;
    return scan;
}

} // namespace

Quenta3_ModExpressionHelper::Quenta3_ModExpressionHelper(HB_AudioMan* owner, const char* name)
    : ModExpressionHelper(owner, name)
{
}

void Quenta3_ModExpressionHelper::registerProductExpressions()
{
    for (const Registration& r : kRegistrations)
        addExpression(r.source, r.type, r.holdAfterRelease, r.scale);
}

// ---------------------------------------------------------------------------------------------
// Settings

void Quenta3_ModExpressionHelper::init()
{
    ModExpressionHelper::init();
    HB_AudioMan* engine = getOwner();
    mCore = CoreParams{};
    mHasCore = false;
    mGateSource = -1;
    for (int32_t k = 0; k < kNumControls; ++k)
        mControlSources[k] = findControlSource(k);
    if (!engine) return;
    const int32_t gate = engine->findModulationSource("Gate");
    mGateSource = gate > 0 ? gate : -1;
    for (int32_t k = 0; k < kNumControls; ++k)
        mCore.bipolar[k] = findCore(kBipolarNames[k]);
    mCore.timbreTarget = findCore("MPE_Tgt");
    mHasCore = hasCore();
}

Quenta3_ModExpressionHelper::CoreSetting Quenta3_ModExpressionHelper::findCore(const char* name) const
{
    HB_AudioMan* engine = getOwner();
    const HB_parameter* p = engine ? engine->findParameter(kCoreModule, name) : nullptr;
    if (!p) return {};
    // read in place, without the engine's call, every sub-block: where the index names the
    // manager's own record, whose value that call reads
    HB_ParaMan* parameters = engine->getParaMan();
    const bool own = parameters && parameters->getParameterRecord(p->paramNumber) == p;
    return {p->paramNumber, own ? parameters->getValuePlace(p->paramNumber) : HB_ParamPlace{}};
}

bool Quenta3_ModExpressionHelper::hasCore() const
{
    if (!getOwner() || mCore.timbreTarget.index < 0) return false;
    for (const CoreSetting& setting : mCore.bipolar)
        if (setting.index < 0) return false;
    return true;
}

int32_t Quenta3_ModExpressionHelper::readCore(const CoreSetting& setting) const
{
    HB_AudioMan* engine = getOwner();
    if (!engine || setting.index < 0) return 0;
    const float value =
        setting.place.isEmpty() ? engine->getParameterValue(setting.index, false) : setting.place.read();
    return static_cast<int32_t>(std::floor(value + 0.5f));
}

int32_t Quenta3_ModExpressionHelper::readPreference(const char* key, int32_t absent) const
{
    HB_AudioMan* engine = getOwner();
    int32_t value = absent;
    return engine && engine->getPreference(key, &value) ? value : absent;
}

void Quenta3_ModExpressionHelper::activate()
{
    ModExpressionHelper::activate();
    for (Smoothing& s : mSmoothing)
    {
        s.state = 0.f;
        s.previousGate = 0;
    }
    mSampleRate.store(0.0, std::memory_order_relaxed);
    mSmoothingMode.store(-1, std::memory_order_relaxed);
    mBlockSettings.word.store(0, std::memory_order_relaxed); // the time base starts again
    for (KeptCall& kept : mKept)
        kept.valid = false;
}

uint64_t Quenta3_ModExpressionHelper::getKeptCallsLeftOut() const noexcept
{
    uint64_t leftOut = 0;
    for (const KeptCall& kept : mKept)
        leftOut += kept.leftOut;
    return leftOut;
}

// ---------------------------------------------------------------------------------------------
// Events and gates

bool Quenta3_ModExpressionHelper::storeControl(int32_t type, int32_t control, const HB_MidiEvent& event)
{
    bool taken = false;
    for (auto& e : mExpressions)
        if (e->type == type && std::strcmp(e->sourceName, kControlNames[control]) == 0)
            taken = storeValue(*e, event, event.value) || taken;
    return taken;
}

bool Quenta3_ModExpressionHelper::handleExpressionEvent(const HB_MidiEvent& event)
{
    if (event.type == kMidiEventNoteBrightness)
    {
        // without a usable timbre target the event is swallowed
        const int32_t target = mHasCore ? readCore(mCore.timbreTarget) : 0;
        if (target < 1 || target > kNumControls) return true;
        return storeControl(kMidiEventNoteBrightness, target - 1, event);
    }
    if (event.type == kMidiEventMpeControl)
    {
        const float index = event.field1; // the control, truncated
        if (!(index >= 0.f && index < static_cast<float>(kNumControls))) return false;
        return storeControl(kMidiEventMpeControl, static_cast<int32_t>(index), event);
    }
    double t = event.value;
    if (mHasCore && event.type == kMidiEventNoteTuning)
    {
        const int32_t range = readPreference("MPE Pitch Bend Range", kDefaultBendRange);
        if (range > 0) t = event.value * (static_cast<double>(range) / kDefaultBendRange);
    }
    else if (mHasCore && event.type == kMidiEventNoteExpression && readCore(mCore.bipolar[1]) != 0)
    {
        t = std::clamp((event.value - 0.5) * 2.0, -1.0, 1.0);
    }
    bool taken = false;
    for (auto& e : mExpressions)
        if (e->type == event.type) taken = storeValue(*e, event, t) || taken;
    return taken;
}

bool Quenta3_ModExpressionHelper::handleGateChange(const Gate& gate, globalData* g)
{
    const bool result = ModExpressionHelper::handleGateChange(gate, g);
    // the next gate value above 0.5 counts as the new note's rising edge
    if (startsNote(gate.state) && isVoice(gate.voice)) mSmoothing[gate.voice].previousGate = 0;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Per voice

float Quenta3_ModExpressionHelper::cutoffConstant(int32_t mode) noexcept
{
    switch (mode)
    {
    case 1:                // "LIGHT"
        return 314.15927f; // 100 pi
    case 2:                // "SMOOTH"
        return 94.24778f;  // 30 pi
    default:               // "OFF" and before the first block
        return 2199.115f;  // 700 pi
    }
}

// inline, as noteLastGate: every voice's kept call asks it
inline void Quenta3_ModExpressionHelper::updateCoefficients(const globalData& g) noexcept
{
    const double rate = g.sampleRate;
    const int32_t mode = g.midiSmoothing;
    if (!(rate > 0.0)) return; // no rate yet: keep what there is
    if (rate == mSampleRate.load(std::memory_order_relaxed) &&
        mode == mSmoothingMode.load(std::memory_order_relaxed))
        return;
    storeCoefficients(g);
}

void Quenta3_ModExpressionHelper::storeCoefficients(const globalData& g) noexcept
{
    const double rate = g.sampleRate;
    const int32_t mode = g.midiSmoothing;
    const float coefficient = std::tan(cutoffConstant(mode) / g.sampleRate);
    const float inverse = 1.f / (1.f + coefficient);
    const bool rests = stateRestsAtZero(0.f, coefficient, inverse);
    for (Smoothing& s : mSmoothing)
    {
        s.g.store(coefficient, std::memory_order_relaxed);
        s.inverse.store(inverse, std::memory_order_relaxed);
        s.restsAtZero.store(rests, std::memory_order_relaxed);
    }
    mSampleRate.store(rate, std::memory_order_relaxed);
    mSmoothingMode.store(mode, std::memory_order_relaxed);
}

int32_t Quenta3_ModExpressionHelper::findControlSource(int32_t control) const
{
    for (const auto& e : mExpressions)
        if (std::strcmp(e->sourceName, kControlNames[control]) == 0) return e->sourceIndex;
    return 0;
}

int32_t Quenta3_ModExpressionHelper::findTimbreTarget(const int32_t* sources, uint32_t settings)
{
    const int32_t wanted = static_cast<int32_t>(settings >> kWantedTargetShift) - 1;
    if (wanted >= 0 && wanted < kNumControls && sources[wanted] > 0) return wanted;
    for (int32_t k = 0; k < kNumControls; ++k)
        if (sources[k] > 0) return k;
    return -1;
}

// findGateEdges without the edges; inline, as updateCoefficients
inline void Quenta3_ModExpressionHelper::noteLastGate(int32_t voice, const globalData& g, int32_t first,
                                                      int32_t n) noexcept
{
    if (mGateSource <= 0 || mGateSource >= g.modSignalCount || n <= 0) return;
    mSmoothing[voice].previousGate = g.modSignals[mGateSource][first + n - 1] > 0.5f ? 1 : 0;
}

void Quenta3_ModExpressionHelper::findGateEdges(int32_t voice, const globalData& g, int32_t first, int32_t n,
                                                bool* rising) noexcept
{
    if (!rising)
    {
        noteLastGate(voice, g, first, n);
        return;
    }
    if (mGateSource <= 0 || mGateSource >= g.modSignalCount) return;
    const float* gate = g.modSignals[mGateSource] + first;
    bool previous = mSmoothing[voice].previousGate != 0;
    for (int32_t j = 0; j < n; ++j)
    {
        const bool on = gate[j] > 0.5f;
        rising[j] = on && !previous;
        previous = on;
    }
    mSmoothing[voice].previousGate = previous ? 1 : 0;
}

// inline, as updateCoefficients: every voice's call asks it first
inline uint32_t Quenta3_ModExpressionHelper::blockSettings(const globalData& g) noexcept
{
    // The first voice of a sub-block reads the settings for all (a look-up by name and five
    // parameter reads per voice cost more than the smoothing); a voice that finds another
    // sub-block's stamp reads them itself, so no voice uses a stale value.
    const uint64_t stamp = (g.totalTicks + 1) << kSettingBits;
    const uint64_t seen = mBlockSettings.word.load(std::memory_order_relaxed);
    if ((seen >> kSettingBits) << kSettingBits == stamp) return static_cast<uint32_t>(seen - stamp);
    return readBlockSettings(stamp);
}

uint32_t Quenta3_ModExpressionHelper::readBlockSettings(uint64_t stamp) noexcept
{
    uint32_t bits = 0;
    for (int32_t k = 0; k < kNumControls; ++k)
        if (readCore(mCore.bipolar[k]) != 0) bits |= 1u << k;
    if (isTimbreBipolar()) bits |= kTimbreBipolarBit;
    const int32_t wanted = readCore(mCore.timbreTarget);
    if (wanted >= 1 && wanted <= kNumControls) bits |= static_cast<uint32_t>(wanted) << kWantedTargetShift;
    mBlockSettings.word.store(stamp | bits, std::memory_order_relaxed);
    return bits;
}

bool Quenta3_ModExpressionHelper::isTimbreBipolar() noexcept
{
    HB_AudioMan* engine = getOwner();
    const uint32_t changes = engine ? engine->getPreferenceChangeCount() : 0;
    const uint64_t seen = mTimbrePolarity.load(std::memory_order_relaxed);
    if (changes != 0 && seen >> 1 == changes) return (seen & 1) != 0;
    const bool bipolar = readPreference("MPE Timbre Polarity", 0) != 0;
    mTimbrePolarity.store(uint64_t{changes} << 1 | (bipolar ? 1u : 0u), std::memory_order_relaxed);
    return bipolar;
}

bool Quenta3_ModExpressionHelper::keepsCall(const KeptCall& kept, uint32_t settings, const int32_t* sources,
                                            int32_t first, int32_t n, const globalData& g) noexcept
{
    if (!kept.valid || kept.settings != settings || kept.first != first || kept.n != n ||
        std::memcmp(sources, kept.sources, sizeof(kept.sources)) != 0)
        return false;
    // the usual call: the whole sub-block of four rows
    if (n == kValuesPerBlock && sources[0] > 0 && sources[1] > 0 && sources[2] > 0 && sources[3] > 0 &&
        HB_SystemInfo::takesVexRoad())
    {
        const float* const rows[kNumControls] = {g.modSignals[sources[0]], g.modSignals[sources[1]],
                                                 g.modSignals[sources[2]], g.modSignals[sources[3]]};
        return wholeRowsKeptVex(rows, kept.levelRows, kept.levels, kept.rows);
    }
    // every row's bits against the kept ones, four values to a step and one test at the end
    __m128i differ = _mm_setzero_si128();
    for (int32_t k = 0; k < kNumControls; ++k)
    {
        if (sources[k] <= 0) continue;
        differ = _mm_or_si128(differ, bitsApart(g.modSignals[sources[k]] + first, kept.rows[k] + first, n));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
}

// inline, as leaveOutKept: every voice's call of every sub-block with nothing moving takes them
[[gnu::target("avx"), gnu::always_inline]] inline bool
Quenta3_ModExpressionHelper::keepsWholeCall(const KeptCall& kept, uint32_t settings, int32_t start,
                                            int32_t count, const globalData& g) noexcept
{
    return kept.valid && kept.whole && kept.settings == settings && start == 0 &&
           count * kValuesPerTick == kValuesPerBlock && kept.signals == g.modSignals &&
           kept.signalCount == g.modSignalCount &&
           (kept.levelRows ? wholeRowsAtLevelsVex(kept.rowsAt, kept.levels)
                           : wholeRowsStandVex(kept.rowsAt, kept.rows));
}

void Quenta3_ModExpressionHelper::keepCall(KeptCall& kept, uint32_t settings, const int32_t* sources,
                                           int32_t target, int32_t first, int32_t n,
                                           const globalData& g) noexcept
{
    kept.valid = true;
    kept.settings = settings;
    kept.first = first;
    kept.n = n;
    std::copy(sources, sources + kNumControls, kept.sources);
    for (int32_t k = 0; k < kNumControls; ++k)
        if (sources[k] > 0) std::copy_n(g.modSignals[sources[k]] + first, n, kept.rows[k] + first);
    kept.whole =
        n == kValuesPerBlock && std::all_of(sources, sources + kNumControls, [](int32_t s) { return s > 0; });
    kept.signalCount = g.modSignalCount;
    kept.target = target;
    kept.signals = g.modSignals;
    for (int32_t k = 0; k < kNumControls; ++k)
    {
        kept.rowsAt[k] = kept.whole ? g.modSignals[sources[k]] : nullptr;
        kept.levels[k] = kept.rows[k][0];
    }
    kept.levelRows = kept.whole && rowsAreLevels(kept.rows);
}

inline bool Quenta3_ModExpressionHelper::leaveOutKept(KeptCall& kept, int32_t voice, int32_t target,
                                                      int32_t first, int32_t n, const globalData& g) noexcept
{
    updateCoefficients(g);
    const Smoothing& smoothing = mSmoothing[voice];
    // stateRestsAtZero of the state: +0, under coefficients a +0 rests at
    if (target >= 0 && !(std::bit_cast<uint32_t>(smoothing.state) == 0 &&
                         smoothing.restsAtZero.load(std::memory_order_relaxed)))
        return false;
    if (target >= 0) noteLastGate(voice, g, first, n);
    ++kept.leftOut;
    return true;
}

HB_ProcessFunction Quenta3_ModExpressionHelper::getProcessFunction(globalData*)
{
    return &Quenta3_ModExpressionHelper::processVoice;
}

void Quenta3_ModExpressionHelper::processVoice(int32_t* start, int32_t* count, circuitModule* record,
                                               globalData* g) noexcept
{
    if (!record || !record->module) return;
    auto* self = static_cast<Quenta3_ModExpressionHelper*>(record->module);
    if (HB_SystemInfo::takesVexRoad())
        self->processVex(start, count, record, g);
    else
        self->processMoving(start, count, record, g);
}

[[gnu::target("avx"), gnu::always_inline]] inline bool
Quenta3_ModExpressionHelper::leaveOutWholeKept(const int32_t* start, const int32_t* count,
                                               const circuitModule* record, const globalData* g) noexcept
{
    if (!start || !count || !record || !g) return false;
    const int32_t voice = record->voice;
    if (!mHasCore || !isVoice(voice) || !g->modSignals) return false;
    KeptCall& kept = mKept[voice];
    return givesNothingAgain(voice) && keepsWholeCall(kept, blockSettings(*g), *start, *count, *g) &&
           leaveOutKept(kept, voice, kept.target, 0, kValuesPerBlock, *g);
}

[[gnu::target("avx")]] void Quenta3_ModExpressionHelper::processVex(int32_t* start, int32_t* count,
                                                                    circuitModule* record,
                                                                    globalData* g) noexcept
{
    if (leaveOutWholeKept(start, count, record, g)) return;
    processMoving(start, count, record, g);
}

void Quenta3_ModExpressionHelper::process(int32_t* start, int32_t* count, circuitModule* record,
                                          globalData* g) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
        processVex(start, count, record, g);
    else
        processMoving(start, count, record, g);
}

void Quenta3_ModExpressionHelper::processMoving(int32_t* start, int32_t* count, circuitModule* record,
                                                globalData* g) noexcept
{
    if (!start || !count || !record || !g) return;
    const int32_t voice = record->voice;
    if (!mHasCore || !isVoice(voice) || !g->modSignals)
    {
        ModExpressionHelper::process(start, count, record, g);
        return;
    }
    const uint32_t settings = blockSettings(*g);
    KeptCall& kept = mKept[voice];
    int32_t sources[kNumControls];
    for (int32_t k = 0; k < kNumControls; ++k)
    {
        const int32_t s = mControlSources[k];
        sources[k] = s < g->modSignalCount ? s : 0; // a row the buffer lacks counts as absent
    }
    const bool timbreBipolar = (settings & kTimbreBipolarBit) != 0;
    const int32_t target = findTimbreTarget(sources, settings);
    const int32_t first = *start * kValuesPerTick;
    const int32_t n = *count * kValuesPerTick;
    const bool inBlock = *count > 0 && *start >= 0 && first + n <= kValuesPerBlock;

    // the channel-wide values, before the per-note part is added; while the framework's part
    // leaves the voice's rows as they are, the target's row holds them and is read in place
    float copy[kValuesPerBlock];
    const float* channelWide = copy;
    const bool quiet = inBlock && givesNothingAgain(voice);
    Smoothing& smoothing = mSmoothing[voice];
    if (quiet && keepsCall(kept, settings, sources, first, n, *g) &&
        leaveOutKept(kept, voice, target, first, n, *g))
        return;
    if (quiet)
        channelWide = target >= 0 ? g->modSignals[sources[target]] + first : copy;
    else
    {
        if (target >= 0 && inBlock) std::copy_n(g->modSignals[sources[target]] + first, n, copy);
        ModExpressionHelper::process(start, count, record, g);
    }
    updateCoefficients(*g);
    if (!inBlock) return;

    const float coefficient = smoothing.g.load(std::memory_order_relaxed);
    const float inverse = smoothing.inverse.load(std::memory_order_relaxed);
    const float* targetValues = target >= 0 ? g->modSignals[sources[target]] + first : nullptr;
    // read in place, the target's row is scanned once for the smoothing's rest and its limits
    const bool inPlace = target >= 0 && channelWide == targetValues;
    const InPlaceTarget scan =
        inPlace ? scanInPlaceTarget(targetValues, n, (settings >> target) & 1u ? -1.f : 0.f)
                : InPlaceTarget{};
    const bool resting =
        target >= 0 &&
        (inPlace ? scan.finite && stateRestsAtZero(smoothing.state, coefficient, inverse)
                 : smoothingRestsAtZero(targetValues, channelWide, n, smoothing.state, coefficient, inverse));
    bool rising[kValuesPerBlock] = {};
    if (target >= 0) findGateEdges(voice, *g, first, n, resting ? nullptr : rising);
    // whether the call leaves every row as it found it
    bool untouched = quiet;
    for (int32_t k = 0; k < kNumControls; ++k)
    {
        if (sources[k] <= 0) continue;
        float* values = g->modSignals[sources[k]] + first;
        const float low = (settings >> k) & 1u ? -1.f : 0.f;
        if (k != target || resting)
        {
            if (k == target && scan.kept) continue; // resting, and the row stays as it is
            if (k == target)
            {
                addRestingSmoothing(values, channelWide, n);
                untouched = false;
            }
            if (softLimitValues(values, n, low)) untouched = false;
            continue;
        }
        untouched = false; // the smoothing writes the row
        for (int32_t j = 0; j < n; ++j)
        {
            float d = values[j] - channelWide[j];
            if (timbreBipolar) d *= 2.f;
            if (rising[j]) smoothing.state = d;
            const float y = (coefficient * d + smoothing.state) * inverse;
            smoothing.state = 2.f * y - smoothing.state;
            values[j] = softLimit(channelWide[j] + y, low);
        }
    }
    if (untouched)
        keepCall(kept, settings, sources, target, first, n, *g);
    else
        kept.valid = false;
}
