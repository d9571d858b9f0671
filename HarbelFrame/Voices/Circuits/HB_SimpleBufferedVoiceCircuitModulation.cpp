// The voice circuit's modulation buffers around each voice and block.
//
// A voice renders with a private globalData copy (made by the base before beginVoice). Into it
// go the voice's own sources (the handle's lanes under the kinds the circuit produces), the
// controller ramps of the voice's MIDI channel in place of the global controller sources, and
// the values its own modules left last sub-block. After all voices, the engine's record gets its
// controller buffers back and sees the voice-level sources of the last assigned voice.
//
// Units: start s and count c in 16-sample ticks; buffers hold one value per quarter (4 samples),
// so a sub-block covers quarters [4s, 4(s + c)) and its last quarter is 4(s + c) - 1.

#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Midi/HB_MidiEvent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <iterator>
#include <utility>

namespace
{

constexpr int32_t kQuarters = HB_SimpleBufferedVoiceCircuit::kQuarters;
constexpr float kTriggerMark = 1.f;        // the quarter a note triggers in
constexpr float kTriggerStart = 2.f;       // the decay starts above its cap...
constexpr float kTriggerCap = 0.95f;       // ...so the quarters after a trigger hold the cap first
constexpr double kTriggerHalfLife = 0.004; // seconds

// Quarter span of a sub-block, kept inside the 16 quarters of a buffer.
struct QuarterSpan
{
    int32_t from;
    int32_t to;   // exclusive
    int32_t last; // the value a sub-block leaves: quarter to - 1, never below 0
};

[[gnu::always_inline]] inline QuarterSpan spanOf(int32_t s, int32_t c)
{
    const int32_t from = std::clamp(s * 4, 0, kQuarters);
    const int32_t to = std::clamp((s + c) * 4, from, kQuarters);
    return {from, to, std::clamp((s + c) * 4 - 1, 0, kQuarters - 1)};
}

// Indexes 1..46 have an activity bit: 1..23 in the first word, 24..46 in the second. Others
// are announced and have none.
bool isSignalActive(const globalData& g, int32_t index)
{
    if (index > HB_SimpleBufferedVoiceCircuit::kLastActivityIndex)
    {
        HB_STD::debugPrint("Oi, no activity status for ModBuffer %d\n", index);
        return false;
    }
    if (index < 1) return false;
    return index <= 23 ? (g.activeSignal(0) >> (index - 1)) & 1u : (g.activeSignal(1) >> (index - 24)) & 1u;
}

// Bit i set: index i has its activity bit set (indexes 1..46) in the two words.
uint64_t activityMask(uint32_t word0, uint32_t word1)
{
    constexpr uint32_t kWordBits = 0x7FFFFF; // 23 indexes per word
    return (static_cast<uint64_t>(word0 & kWordBits) << 1) | (static_cast<uint64_t>(word1 & kWordBits) << 24);
}

uint64_t activityMask(const globalData& g)
{
    return activityMask(g.activeSignal(0), g.activeSignal(1));
}

// Bits [begin, end) of a mask, for 0 <= begin and end <= 63.
uint64_t bitRange(int32_t begin, int32_t end)
{
    if (begin >= end) return 0;
    return ((uint64_t(1) << end) - 1) & ~((uint64_t(1) << begin) - 1);
}

float* signal(globalData* g, int32_t index)
{
    if (!g || !g->modSignals || index < 0 || index >= g->modSignalCount) return nullptr;
    return g->modSignals[index];
}

int32_t valueCount(const globalData& g)
{
    return std::clamp(g.modSignalCount, 0, HB_SimpleBufferedVoiceCircuit::kMaxValues);
}

// Every quarter in [from, to) of the buffer holds +0 (not -0, not a NaN): no bit is set. Four
// quarters to a register while they last (every voice's sub-block asks it).
bool isPositiveZero(const float* buffer, int32_t from, int32_t to)
{
    __m128i four = _mm_setzero_si128();
    int32_t q = std::max(from, 0);
    const int32_t end = std::min(to, kQuarters);
    for (; q + 4 <= end; q += 4)
        four = _mm_or_si128(four, _mm_castps_si128(_mm_loadu_ps(buffer + q)));
    uint32_t bits = _mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_setzero_si128())) == 0xFFFF ? 0u : 1u;
    for (; q < end; ++q)
        bits |= std::bit_cast<uint32_t>(buffer[q]);
    return bits == 0;
}

// Four quarters a step while they last (sub-blocks span whole ticks): -O2 stores them as one. A
// whole buffer, the common span, takes four stores and no loop.
void fill(float* buffer, int32_t from, int32_t to, float value)
{
    if (!buffer) return;
    if (from == 0 && to == kQuarters)
    {
        static_assert(kQuarters == 16);
        const __m128 four = _mm_set1_ps(value);
        _mm_storeu_ps(buffer, four);
        _mm_storeu_ps(buffer + 4, four);
        _mm_storeu_ps(buffer + 8, four);
        _mm_storeu_ps(buffer + 12, four);
        return;
    }
    int32_t q = from;
    for (; q + 4 <= to; q += 4)
    {
        float* four = buffer + q;
        four[0] = value;
        four[1] = value;
        four[2] = value;
        four[3] = value;
    }
    for (; q < to; ++q)
        buffer[q] = value;
}

// values[i] = rows[i][quarter] for i in [from, end), eight rows a step. Each value is stored
// before the next row is read: as the stores may alias the rows, a value stays one load and one
// store, not four loads packed into a register with three shuffles (every voice block asks it).
[[gnu::always_inline]] inline void takeColumnInline(float* values, const HB_ModSignalRecord* rows,
                                                    int32_t from, int32_t end, int32_t quarter)
{
    int32_t i = from;
    for (; i + 8 <= end; i += 8)
    {
        values[i] = rows[i][quarter];
        values[i + 1] = rows[i + 1][quarter];
        values[i + 2] = rows[i + 2][quarter];
        values[i + 3] = rows[i + 3][quarter];
        values[i + 4] = rows[i + 4][quarter];
        values[i + 5] = rows[i + 5][quarter];
        values[i + 6] = rows[i + 6][quarter];
        values[i + 7] = rows[i + 7][quarter];
    }
    for (; i < end; ++i)
        values[i] = rows[i][quarter];
}

void takeColumn(float* values, const HB_ModSignalRecord* rows, int32_t from, int32_t end, int32_t quarter)
{
    takeColumnInline(values, rows, from, end, quarter);
}

// takeColumn of the rows [0, end) but those of kept (bit i: row i, below 63), whose values stand
// already and are not read: eight rows a step up to the first kept one, then row by row those
// not kept (few: the kept rows are most of a voice's modulators).
void takeColumnBut(float* values, const HB_ModSignalRecord* rows, int32_t end, int32_t quarter, uint64_t kept)
{
    const int32_t firstKept = kept == 0 ? end : std::min(end, std::countr_zero(kept));
    takeColumnInline(values, rows, 0, firstKept, quarter);
    if (firstKept >= end) return;
    for (uint64_t taken = ~kept & bitRange(firstKept, std::min(end, 63)); taken != 0; taken &= taken - 1)
    {
        const int32_t i = std::countr_zero(taken);
        values[i] = rows[i][quarter];
    }
    takeColumnInline(values, rows, 63, end, quarter);
}

// Some quarter in [from, to) is not 0 (a NaN counts: the compare is unordered): the gate is
// open. Four quarters to a compare while they last.
bool isAnyOpen(const float* gate, int32_t from, int32_t to)
{
    __m128 open4 = _mm_setzero_ps();
    int32_t q = from;
    for (; q + 4 <= to; q += 4)
        open4 = _mm_or_ps(open4, _mm_cmpneq_ps(_mm_loadu_ps(gate + q), _mm_setzero_ps()));
    bool open = _mm_movemask_ps(open4) != 0;
    for (; q < to; ++q)
        open |= !(gate[q] == 0.f);
    return open;
}

// One quarter of the trigger's decay towards v.
[[gnu::always_inline]] inline float decayStep(float v, float state, float k)
{
    return (v - state) * k + state;
}

[[gnu::always_inline]] inline float capped(float state)
{
    return state > kTriggerCap ? kTriggerCap : state;
}

// The decay over quarters [from, to) that all hold +0 (so none is a trigger's mark): the steps the
// quarter by quarter loop takes there, without reading them, four to a round (a span of whole
// ticks, as every sub-block's). The state after them.
float decayOverZeros(float* trigger, int32_t from, int32_t to, float state, float k)
{
    for (int32_t q = from; q + 4 <= to; q += 4)
    {
        const float a = decayStep(0.f, state, k);
        const float b = decayStep(0.f, a, k);
        const float c = decayStep(0.f, b, k);
        state = decayStep(0.f, c, k);
        trigger[q] = capped(a);
        trigger[q + 1] = capped(b);
        trigger[q + 2] = capped(c);
        trigger[q + 3] = capped(state);
    }
    return state;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers (inline: only this file calls them, for every voice and sub-block)

inline float* HB_SimpleBufferedVoiceCircuit::kindBuffer(globalData* g, int32_t kind) const noexcept
{
    return signal(g, getKindIndex(kind));
}

inline void HB_SimpleBufferedVoiceCircuit::gateFlag(globalData* g, int32_t value) noexcept
{
    const int32_t index = getKindIndex(kKindGate);
    if (g && g->gateFlags && index >= 0 && index < g->modSignalCount) g->gateFlags[index] = value;
}

// value[i] = buffer i at the last quarter for i in [from, to).
inline void HB_SimpleBufferedVoiceCircuit::takeLastValues(globalData* g, int32_t from, int32_t to,
                                                          int32_t lastQuarter) noexcept
{
    const HB_ModSignalRecord* signals = g->modSignals;
    if (!signals) return;
    takeColumn(g->modValues, signals, std::max(from, 0), std::min(to, valueCount(*g)), lastQuarter);
}

inline int32_t HB_SimpleBufferedVoiceCircuit::heldValuesBegin() const noexcept
{
    return std::max(getFirstModulationOutput() + getNumModulationOutputs(), 0);
}

inline uint64_t HB_SimpleBufferedVoiceCircuit::heldRows(const globalData& g) const noexcept
{
    // the block's mask holds while the voice's rows are the engine's count
    if (g.modSignalCount == heldRowMask.count) return heldRowMask.rows;
    return bitRange(std::min(heldValuesBegin(), 63), std::min(valueCount(g), 63));
}

inline uint64_t HB_SimpleBufferedVoiceCircuit::heldFillRows(const globalData& g, uint32_t word0,
                                                            uint32_t word1) const noexcept
{
    return activityMask(word0, word1) & heldRows(g); // the mask has no bit past the activity bits
}

float HB_SimpleBufferedVoiceCircuit::voiceIndexValue(const HB_VoiceManager::AVoiceHandle& handle)
{
    const int32_t n = getNumAssignedVoices();
    if (n < 2) return 1.f;
    return static_cast<float>(2.0 * static_cast<double>(handle.voiceNumber) / (n - 1) - 1.0);
}

inline void HB_SimpleBufferedVoiceCircuit::fillVoiceIndex(const HB_VoiceHandleEntry& entry, float* buffer,
                                                          int32_t s, int32_t c) noexcept
{
    if (!buffer) return; // most circuits offer no voice index: no value worked out for it
    const QuarterSpan span = spanOf(s, c);
    fill(buffer, span.from, span.to, voiceIndexValue(*entry.handle));
}

void HB_SimpleBufferedVoiceCircuit::fillHeldSources(globalData* g,
                                                    const BufferedVoiceHandle::Values& values) noexcept
{
    fill(kindBuffer(g, kKindKeyFollow), 0, kQuarters, values.keyFollow);
    fill(kindBuffer(g, kKindGate), 0, kQuarters, values.gate);
    fill(kindBuffer(g, kKindVelocity), 0, kQuarters, values.velocity);
    fill(kindBuffer(g, kKindRelease), 0, kQuarters, values.release);
    fill(kindBuffer(g, kKindRandom), 0, kQuarters, values.random);
    fill(kindBuffer(g, kKindAlternate), 0, kQuarters, values.alternate);
    fill(kindBuffer(g, kKindPressure), 0, kQuarters, 0.f);
    fill(kindBuffer(g, kKindTrigger), 0, kQuarters, 0.f);
    gateFlag(g, values.gate > 0.5f ? 1 : 0);
    fill(kindBuffer(g, kKindConstant), 0, kQuarters, 1.f);
}

HB_SimpleBufferedVoiceCircuit::SourcePlan
HB_SimpleBufferedVoiceCircuit::planVoiceSources(const globalData& g) const noexcept
{
    SourcePlan plan;
    const int32_t rows = g.modSignals ? std::max(g.modSignalCount, 0) : 0;
    const auto rowOf = [rows](int32_t index) { return index >= 0 && index < rows ? index : -1; };
    plan.rows = rows;
    plan.first = getFirstModulationOutput();
    plan.laneCount = 0;
    for (int32_t k = 0; k < sourceLaneCount; ++k)
    {
        const SourceLane& source = sourceLanes[static_cast<size_t>(k)];
        if (const int32_t row = rowOf(plan.first + source.output); row >= 0)
            plan.lanes[plan.laneCount++] = {row, source.lane};
    }
    plan.gateRow = rowOf(getKindIndex(kKindGate));
    plan.constantRow = getKindIndex(kKindConstant) > 0 ? rowOf(getKindIndex(kKindConstant)) : -1;
    plan.voiceIndexRow = rowOf(getKindIndex(kKindVoiceIndex));
    plan.triggerRow = rowOf(getKindIndex(kKindTrigger));
    plan.controllerCount = 0;
    for (const HB_ControllerSource& source : controllers)
        if (source.sourceIndex > 0 && source.sourceIndex < rows)
            plan.controllers[plan.controllerCount++] = {source.sourceIndex, &source};
    return plan;
}

void HB_SimpleBufferedVoiceCircuit::markWholeRows(SourcePlan& plan) noexcept
{
    // rows may stand only where each is written once and has a bit of its own
    uint64_t all = 0;
    bool once = true;
    const auto mark = [&](int32_t row)
    {
        const uint64_t bit = row >= 0 && row < 63 ? uint64_t{1} << row : 0;
        once = once && bit != 0 && (all & bit) == 0;
        all |= bit;
        return bit;
    };
    for (int32_t k = 0; k < plan.laneCount; ++k)
    {
        plan.laneRows |= mark(plan.lanes[k].row);
        if (plan.lanes[k].row == plan.triggerRow) plan.triggerLane = k;
    }
    if (plan.constantRow > 0) plan.wholeRows = mark(plan.constantRow);
    for (int32_t k = 0; k < plan.controllerCount; ++k)
        mark(plan.controllers[k].row);
    if (plan.voiceIndexRow >= 0) mark(plan.voiceIndexRow); // written every opening, over the span
    plan.holdable = once;
}

void HB_SimpleBufferedVoiceCircuit::takeSourcePlan(const globalData& g) noexcept
{
    // the plan follows the rows and outputs it holds for, the kinds and the controllers' sources
    // alone; a change of the last two marks it stale
    if (planHolds(g)) return;
    SourcePlan& plan = sourcePlan;
    plan = planVoiceSources(g);
    markWholeRows(plan);
    ++sourcePlanCount;
    for (int32_t channel = 0; channel < HB_ControllerSource::kChannels; ++channel)
    {
        uint64_t rows = plan.laneRows | plan.wholeRows;
        for (int32_t k = 0; k < plan.controllerCount; ++k)
            if (plan.controllers[k].source->channels[channel].hasBuffer() && plan.controllers[k].row < 63)
                rows |= uint64_t{1} << plan.controllers[k].row;
        wholeRowsOf[channel] = rows;
    }
}

bool HB_SimpleBufferedVoiceCircuit::planHolds(const globalData& g) const noexcept
{
    // the block's plan holds while the records' rows and the circuit's outputs are those it was made for
    return plansVoiceSources && g.modSignals && g.modSignalCount == sourcePlan.rows &&
           getFirstModulationOutput() == sourcePlan.first;
}

void HB_SimpleBufferedVoiceCircuit::copyVoiceSources(HB_VoiceHandleEntry& entry, globalData* g, int32_t s,
                                                     int32_t c) noexcept
{
    if (planHolds(*g))
        copySources(sourcePlan, entry, g, s, c);
    else
        copySources(planVoiceSources(*g), entry, g, s, c);
}

uint64_t HB_SimpleBufferedVoiceCircuit::rowsBeginVoiceWrites(const HB_VoiceManager::AVoiceHandle& handle,
                                                             const globalData& g,
                                                             const ManagedGlobalData& voiceData,
                                                             int32_t start, int32_t count) noexcept
{
    HB_VoiceHandleEntry* entry = entryOf(&handle);
    if (!entry) return 0;
    // the plan is the voice record's only where its row count is the engine's
    const bool planned =
        !handle.fadePending && planHolds(g) && g.modSignalCount <= voiceData.getSignalCapacity();
    const QuarterSpan span = spanOf(start, count);
    const bool whole = span.from == 0 && span.to == kQuarters;
    // over a whole sub-block the constant and every controller with a ramp fill their rows too
    const uint64_t rows = !planned ? 0
                          : whole  ? wholeRowsOf[std::clamp(entry->handle->getChannel(), 0, kChannels - 1)]
                                   : sourcePlan.laneRows;
    entry->held.left = rows;
    // and the held sources in use fill theirs, under the words read here (beginVoice)
    HB_VoiceHandleEntry::HeldFill& held = entry->heldFill;
    held.words[0] = g.activeSignal(0);
    held.words[1] = g.activeSignal(1);
    held.rows = planned && whole ? heldFillRows(g, held.words[0], held.words[1]) : 0;
    return rows | held.rows;
}

inline void HB_SimpleBufferedVoiceCircuit::copySources(const SourcePlan& plan, HB_VoiceHandleEntry& entry,
                                                       globalData* g, int32_t s, int32_t c) noexcept
{
    const BufferedVoiceHandle& h = *entry.handle;
    HB_ModSignalRecord* rows = g->modSignals;
    const QuarterSpan span = spanOf(s, c);
    const bool whole = span.from == 0 && span.to == kQuarters;
    // what stands is written again but the trigger, which is decayed in place, unless it settled
    // over a row of its lane (a row no lane writes is the refresh's copy)
    const bool stands = holdSourceRows(plan, entry, whole);
    const bool triggerStands = stands && plan.triggerLane >= 0 && isTriggerSettled(entry, g->sampleRate);
    if (const int32_t k = plan.triggerLane; stands && !triggerStands && k >= 0)
        std::memcpy(rows[plan.lanes[k].row], h.*plan.lanes[k].lane, sizeof(HB_ModSignalRecord));
    for (int32_t k = 0; !stands && k < plan.laneCount; ++k)
        std::memcpy(rows[plan.lanes[k].row], h.*plan.lanes[k].lane, sizeof(HB_ModSignalRecord));
    if (plan.gateRow >= 0 && g->gateFlags)
        g->gateFlags[plan.gateRow] = isAnyOpen(rows[plan.gateRow], span.from, span.to) ? 1 : 0;
    if (plan.constantRow > 0 && !stands)
        fill(rows[plan.constantRow], span.from, std::max(span.to, std::min(span.from + 1, kQuarters)), 1.f);
    if (plan.voiceIndexRow >= 0) fillVoiceIndex(entry, rows[plan.voiceIndexRow], s, c);
    if (!stands) copyControllers(plan, entry, g, s);
    if (!triggerStands)
        decayTrigger(entry, plan.triggerRow >= 0 ? rows[plan.triggerRow] : nullptr, g->sampleRate, span.from,
                     span.to);
    // the circuit's outputs too, the trigger decayed; a row that stood holds the value this took
    // from it at the opening before, which neither the refresh nor anything else writes (a keep,
    // fade or restart lets the rows fall), and so does its saved value (endVoice)
    const uint64_t trigger = plan.triggerRow >= 0 && !triggerStands ? uint64_t{1} << plan.triggerRow : 0;
    entry.held.stood =
        stands && beginVoiceWritesValues ? wholeRowsOf[entry.held.channel] & ~trigger & ~heldRows(*g) : 0;
    if (g->modSignals)
        takeColumnBut(g->modValues, g->modSignals, std::min(heldValuesBegin(), valueCount(*g)), span.last,
                      entry.held.stood);
}

inline bool HB_SimpleBufferedVoiceCircuit::holdSourceRows(const SourcePlan& plan, HB_VoiceHandleEntry& entry,
                                                          bool whole) noexcept
{
    HB_HeldSourceRows& held = entry.held;
    const BufferedVoiceHandle& h = *entry.handle;
    // the plan's rows that are written once each, over a whole sub-block; an unchanged input
    // count means unchanged lanes, an unchanged sum unchanged ramps
    const bool holds = whole && &plan == &sourcePlan && plan.holdable;
    const int32_t channel = std::clamp(h.getChannel(), 0, kChannels - 1);
    const uint64_t ramps = holds ? rampSums[channel] : 0;
    const bool stands = holds && held.plan == sourcePlanCount && held.left == wholeRowsOf[channel] &&
                        held.laneChanges == h.getInputChanges() && held.channel == channel &&
                        held.rampChanges == ramps;
    held = {holds ? sourcePlanCount : 0, 0, ramps, h.getInputChanges(), channel};
    return stands;
}

inline uint64_t HB_SimpleBufferedVoiceCircuit::rampChangeSum(int32_t channel) const noexcept
{
    // each count only grows, so their sum moves whenever one of them does
    uint64_t sum = 0;
    for (const HB_ControllerSource& source : controllers)
        sum += source.channels[channel].changes;
    return sum;
}

inline void HB_SimpleBufferedVoiceCircuit::copyControllers(const SourcePlan& plan,
                                                           const HB_VoiceHandleEntry& entry, globalData* g,
                                                           int32_t s) noexcept
{
    const int32_t channel = std::clamp(entry.handle->getChannel(), 0, kChannels - 1);
    const int32_t from = std::clamp(s * 4, 0, kQuarters);
    for (int32_t k = 0; k < plan.controllerCount; ++k)
    {
        const float* ramp = plan.controllers[k].source->channels[channel].values();
        float* buffer = g->modSignals[plan.controllers[k].row];
        if (!ramp) continue;
        if (from == 0) // the common case, a copy of known size
            std::memcpy(buffer, ramp, sizeof(float) * kQuarters);
        else
            std::memcpy(buffer + from, ramp + from, sizeof(float) * static_cast<size_t>(kQuarters - from));
    }
}

void HB_SimpleBufferedVoiceCircuit::copyChannelControllers(const HB_VoiceHandleEntry& entry, globalData* g,
                                                           int32_t s) noexcept
{
    if (planHolds(*g))
        copyControllers(sourcePlan, entry, g, s);
    else
        copyControllers(planVoiceSources(*g), entry, g, s);
}

inline void HB_SimpleBufferedVoiceCircuit::decayTrigger(HB_VoiceHandleEntry& entry, float* trigger,
                                                        float sampleRate, int32_t from, int32_t to) noexcept
{
    if (!trigger) return;
    // the coefficient follows the sample rate alone: worked out again only when the rate changes
    const uint32_t rateBits = std::bit_cast<uint32_t>(sampleRate);
    if (!entry.triggerCoefficientSet || rateBits != entry.triggerRateBits)
    {
        const float quartersPerHalfLife =
            static_cast<float>(static_cast<double>(sampleRate) * 0.25 * kTriggerHalfLife);
        const float coefficient = 1.f - std::exp2(-1.f / quartersPerHalfLife);
        // a sample rate that is not a positive number gives no decay time: the trigger drops at once
        entry.triggerCoefficient = std::isfinite(coefficient) && coefficient > 0.f ? coefficient : 1.f;
        entry.triggerRateBits = rateBits;
        entry.triggerCoefficientSet = true;
    }
    const float k = entry.triggerCoefficient;
    float state = entry.triggerState;
    entry.triggerRowSettled = false;
    if (isPositiveZero(trigger, from, to))
    {
        const uint32_t bits = std::bit_cast<uint32_t>(state);
        const bool whole = from <= 0 && to >= kQuarters;
        // a settled decay (+0) over quarters of +0 writes +0 over them and stays +0
        if (bits == 0)
        {
            entry.triggerRowSettled = whole;
            entry.triggerSettledBits = bits;
            return;
        }
        // one that no longer moves (a tiny denormal, where a step rounds back to it) writes
        // itself over them, as the loop below would, and stays as it is
        if (std::bit_cast<uint32_t>(decayStep(0.f, state, k)) == bits)
        {
            fill(trigger, std::max(from, 0), std::min(to, kQuarters), capped(state));
            entry.triggerRowSettled = whole;
            entry.triggerSettledBits = bits;
            return;
        }
        // one still decaying takes every step, as the loop below, with no quarter to look at
        entry.triggerState = decayOverZeros(trigger, std::max(from, 0), std::min(to, kQuarters), state, k);
        return;
    }
    // the running value stays in a register: the buffer never overlaps the entry
    for (int32_t q = std::max(from, 0); q < std::min(to, kQuarters); ++q)
    {
        const float v = trigger[q];
        if (v == kTriggerMark)
        {
            state = kTriggerStart;
            continue;
        }
        state = decayStep(v, state, k);
        trigger[q] = capped(state);
    }
    entry.triggerState = state;
}

inline bool HB_SimpleBufferedVoiceCircuit::isTriggerSettled(const HB_VoiceHandleEntry& entry,
                                                            float sampleRate) noexcept
{
    // the standing lanes hold the +0 the settled decay found; a state moved from outside (a
    // voice's end) or a new rate decays again
    return entry.triggerRowSettled && entry.triggerCoefficientSet &&
           std::bit_cast<uint32_t>(entry.triggerState) == entry.triggerSettledBits &&
           std::bit_cast<uint32_t>(sampleRate) == entry.triggerRateBits;
}

void HB_SimpleBufferedVoiceCircuit::applyOwnModulation(globalData* g, int32_t s, int32_t c) noexcept
{
    if (!isActive()) return;
    applyModulation(s, c, this, getDataBlock(), g->lastVoice, g);
}

void HB_SimpleBufferedVoiceCircuit::restoreOwnModulation(globalData* g) noexcept
{
    if (!isActive()) return;
    ModulationEntry* last = getLastAttachedObject();
    if (last) notifyParameterProcessors(this, last->owner, g);
}

// value[i] = the handle's saved value for the voice-level sources after the circuit's own
// outputs; their buffers hold it over the sub-block where the signal is in use.
void HB_SimpleBufferedVoiceCircuit::publishHeldValues(const BufferedVoiceHandle& handle, globalData* g,
                                                      int32_t s, int32_t c) noexcept
{
    const QuarterSpan span = spanOf(s, c);
    const int32_t begin = heldValuesBegin();
    const int32_t end = valueCount(*g);
    if (begin >= end) return;
    std::memcpy(g->modValues + begin, handle.savedValues + begin,
                sizeof(float) * static_cast<size_t>(end - begin));
    const int32_t withBits = std::min(end, HB_SimpleBufferedVoiceCircuit::kLastActivityIndex + 1);
    if (c > 0)
        for (uint64_t bits = heldFillRows(*g, g->activeSignal(0), g->activeSignal(1)); bits != 0;
             bits &= bits - 1)
        {
            const int32_t i = std::countr_zero(bits);
            fill(signal(g, i), span.from, span.to, g->modValues[i]);
        }
    for (int32_t i = std::max(begin, withBits); i < end; ++i)
        isSignalActive(*g, i); // logs the index that has no activity bit
}

// ---------------------------------------------------------------------------------------------
// Hooks

void HB_SimpleBufferedVoiceCircuit::beginBlock(globalData* g, int32_t* start, int32_t* count)
{
    if (!g || !start || !count) return;
    ++quietSubBlocks;
    const uint32_t end = static_cast<uint32_t>(std::clamp(*count * 4, 0, kQuarters));
    uint32_t moved = 0; // every change of a ramp's count marks its channel unsettled
    for (HB_ControllerSource& source : controllers)
    {
        moved |= source.unsettled;
        for (uint32_t bits = source.unsettled; bits != 0; bits &= bits - 1)
        {
            const int32_t channel = std::countr_zero(bits);
            HB_ControllerRamp& ramp = source.channels[channel];
            const uint32_t changes = ramp.changes;
            if (ramp.hasBuffer()) ramp.finishBuffer(end);
            if (ramp.changes == changes) source.unsettled &= ~(1u << channel);
        }
        if (const float* global = signal(g, source.sourceIndex))
            std::memcpy(source.savedGlobal, global, sizeof(source.savedGlobal));
    }
    if (g->sampleRate != tunedSampleRate) retuneSmoothing(smoothingSetting, g->sampleRate);
    if (g->midiSmoothing != smoothingSetting) retuneSmoothing(g->midiSmoothing, g->sampleRate);
    // no ramp moves in the voice phase: the lanes read the sums
    for (uint32_t bits = moved; bits != 0; bits &= bits - 1)
        rampSums[std::countr_zero(bits)] = rampChangeSum(std::countr_zero(bits));
    takeSourcePlan(*g);
    heldRowMask = {g->modSignalCount,
                   bitRange(std::min(heldValuesBegin(), 63), std::min(valueCount(*g), 63))};
    engineRowWatch().look();
}

void HB_SimpleBufferedVoiceCircuit::beginVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData,
                                               int32_t* start, int32_t* count)
{
    HB_VoiceHandleEntry* entry = entryOf(handle);
    if (!entry || !voiceData || !start || !count) return;
    const int32_t s = *start;
    const int32_t c = *count;
    const QuarterSpan span = spanOf(s, c);
    BufferedVoiceHandle& h = *entry->handle;
    // the record's activity is that of the words its refresh left the held rows for, which the
    // main thread may have moved before the refresh read them again
    if (std::exchange(entry->heldFill.rows, 0) != 0)
    {
        voiceData->activeSignals[0] = entry->heldFill.words[0];
        voiceData->activeSignals[1] = entry->heldFill.words[1];
    }
    HB_QuietVoiceRecord& quiet = entry->quiet;
    quiet.recording = std::exchange(quiet.armed, false);
    quiet.valid = false;
    quiet.steady = false;
    quiet.behindIn = 0;    // the refresh before took the engine's whole record
    quiet.passedTimes = 0; // the render writes the values passed on
    if (!std::exchange(quiet.lanesFinished, false)) h.finishLanes();
    voiceData->restarting = 0;
    entry->held.stood = 0;
    if (h.fadePending)
    {
        // the note that fades out keeps its values; the new note's lanes wait for the restart
        entry->held.plan = 0;
        fillHeldSources(voiceData, h.latched);
        copyChannelControllers(*entry, voiceData, s);
        takeLastValues(voiceData, 0, heldValuesBegin(), span.last);
    }
    else
        copyVoiceSources(*entry, voiceData, s, c);
    publishHeldValues(h, voiceData, s, c);
    // the held values of rows that stand are their values at the last quarter, which the render
    // before took (its last quarter the last too)
    voiceData->standingRows = span.last == kQuarters - 1 ? voiceData->standingRows & heldRows(*voiceData) : 0;
    voiceData->lastVoice = getLastVoice();
    applyOwnModulation(voiceData, s, c);
}

void HB_SimpleBufferedVoiceCircuit::restartVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData,
                                                 int32_t* start, int32_t* count)
{
    HB_VoiceHandleEntry* entry = entryOf(handle);
    if (!entry || !voiceData || !start || !count) return;
    const int32_t s = *start;
    const int32_t c = *count;
    const QuarterSpan span = spanOf(s, c);
    BufferedVoiceHandle& h = *entry->handle;
    voiceData->restarting = 1;
    entry->held.plan = 0; // the rows take the new note's values (none stood: a fade opened the render)
    BufferedVoiceHandle::Values fresh = h.current;
    fresh.gate = 1.f;
    fresh.release = 0.f;
    fillHeldSources(voiceData, fresh);
    const int32_t triggerQuarter = std::clamp((16 * s + h.restartOffset) / 4, 0, kQuarters - 1);
    if (float* trigger = kindBuffer(voiceData, kKindTrigger)) trigger[triggerQuarter] = kTriggerMark;
    entry->triggerState = 0.f;
    gateFlag(voiceData, 1);
    fillVoiceIndex(*entry, kindBuffer(voiceData, kKindVoiceIndex), s, c);
    copyChannelControllers(*entry, voiceData, s);
    takeLastValues(voiceData, 0, valueCount(*voiceData), span.last);
    decayTrigger(*entry, kindBuffer(voiceData, kKindTrigger), voiceData->sampleRate, span.from, span.to);
    takeLastValues(voiceData, getFirstModulationOutput(),
                   getFirstModulationOutput() + getNumModulationOutputs(), span.last);
    voiceData->lastVoice = getLastVoice();
    // the fading note's modulation was applied in beginVoice: put it back before applying again
    restoreOwnModulation(voiceData);
    applyOwnModulation(voiceData, s, c);
}

void HB_SimpleBufferedVoiceCircuit::voiceFinished(HB_VoiceManager::AVoiceHandle* handle)
{
    HB_VoiceHandleEntry* entry = entryOf(handle);
    if (!entry) return;
    BufferedVoiceHandle& h = *entry->handle;
    h.setPressureImmediate(0.f);
    entry->triggerState = 0.f;

    const int32_t channel = h.getChannel();
    int32_t sounding = 0;
    for (const HB_VoiceHandleEntry& other : voiceEntries)
        if (other.handle && other.handle->getChannel() == channel && isVoiceSilent(other.handle) == 0)
            ++sounding;
    // this voice still counts as sounding here: it is the channel's last one
    if (sounding == 1 && channel >= 0 && channel < kChannels)
        std::fill(std::begin(notePressure[channel]), std::end(notePressure[channel]), 0.f);

    if (h.state == HB_VoiceManager::kVoiceHolding) h.releaseAllSlots(0, HB_VoiceManager::kReleaseNormal);
    h.resetVoice();

    HB_AudioMan* engine = getOwner();
    if (engine && getNextMidiChain())
    {
        HB_MidiEvent reset;
        reset.type = kMidiEventVoiceReset;
        reset.id = h.voiceNumber;
        engine->deliverMidiEvent(&reset, 0);
    }
}

void HB_SimpleBufferedVoiceCircuit::endVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData,
                                             int32_t* start, int32_t* count)
{
    HB_VoiceHandleEntry* entry = entryOf(handle);
    if (!entry || !voiceData || !start || !count) return;
    restoreOwnModulation(voiceData);
    const QuarterSpan span = spanOf(*start, *count);
    BufferedVoiceHandle& h = *entry->handle;
    // the rows nothing wrote in the render: the graph's idle ones that beginVoice left alone; of
    // those that stood, the saved values are the values at this last quarter
    const uint64_t graphRows = voiceData->idleRows;
    const bool noted = (graphRows & globalData::kNoGraphRows) == 0;
    const uint64_t left = noted ? graphRows & ~activityMask(*voiceData) & heldRows(*voiceData) : 0;
    // the rows that stood at the opening (over the whole sub-block, the span beginVoice saw)
    // hold the values saved at the last quarter before
    if (const HB_ModSignalRecord* signals = voiceData->modSignals)
        takeColumnBut(h.savedValues, signals, valueCount(*voiceData), span.last,
                      (voiceData->standingRows & left) | entry->held.stood);
    voiceData->idleRows = noted ? left : graphRows;
    h.lastRenderTicks = voiceData->totalTicks;
    entry->quiet.valid = std::exchange(entry->quiet.recording, false);
}

void HB_SimpleBufferedVoiceCircuit::endBlock(globalData* g, int32_t* start, int32_t* count)
{
    if (!g || !start || !count) return;
    for (const HB_ControllerSource& source : controllers)
        if (float* global = signal(g, source.sourceIndex))
            std::memcpy(global, source.savedGlobal, sizeof(source.savedGlobal));
    publishLastVoice(g, *start, *count);
    noteCounter.releasePending(getOwner());
}

// The global modules see Control A..D and the voice-level sources of the last assigned voice.
void HB_SimpleBufferedVoiceCircuit::publishLastVoice(globalData* g, int32_t s, int32_t c) noexcept
{
    const int32_t v = getLastVoice();
    const BufferedVoiceHandle* h = getHandle(v);
    const globalData* V = getVoiceOutputs(v); // its values and the rows of active sources, its own
    if (!h || !V) return;
    const QuarterSpan span = spanOf(s, c);
    const uint64_t active = activityMask(*g);
    for (int32_t k = kCtrlA; k <= kCtrlD; ++k)
    {
        const int32_t index = controllers[k].sourceIndex;
        if (index <= 0 || index >= kMaxValues) continue;
        g->modValues[index] = h->savedValues[index];
        // past the indexes with a bit, isSignalActive logs the index
        const bool rowActive =
            index <= kLastActivityIndex ? ((active >> index) & 1u) != 0 : isSignalActive(*g, index);
        if (rowActive && c > 0) fill(signal(g, index), span.from, span.to, g->modValues[index]);
    }
    const int32_t begin = heldValuesBegin();
    const int32_t end = valueCount(*g);
    if (begin >= end) return;
    std::memmove(g->modValues + begin, V->modValues + begin,
                 sizeof(float) * static_cast<size_t>(end - begin));
    // the rows of active sources alone, found by their bits
    const int32_t withBits = std::min(end, HB_SimpleBufferedVoiceCircuit::kLastActivityIndex + 1);
    const int32_t ownRows = V->modSignals ? V->modSignalCount : 0;
    const bool wholeSpan = span.from == 0 && span.to == kQuarters;
    const uint64_t published = active & bitRange(begin, std::min(withBits, ownRows));
    // a row read now may have been watched, and the voice need not have rendered in this block
    engineRowWatch().noteWritten(published);
    for (uint64_t bits = published; bits != 0; bits &= bits - 1)
    {
        const int32_t i = std::countr_zero(bits);
        float* global = signal(g, i);
        if (!global) continue;
        const float* own = V->modSignals[i];
        // most sub-blocks span the whole buffer: four registers, not a call
        if (wholeSpan)
            for (int32_t q = 0; q < kQuarters; q += 4)
                _mm_storeu_ps(global + q, _mm_loadu_ps(own + q));
        else
            std::memcpy(global + span.from, own + span.from,
                        sizeof(float) * static_cast<size_t>(span.to - span.from));
    }
    for (int32_t i = std::max(begin, withBits); i < end; ++i)
        isSignalActive(*g, i); // logs the index that has no activity bit
}
