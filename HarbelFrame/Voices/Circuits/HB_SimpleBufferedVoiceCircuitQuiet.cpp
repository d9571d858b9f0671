// Finished voices that run no module. In a sub-block the voice hooks write each index of a
// voice's modulation buffers over a span of quarters from the voice's own inputs (the handle's
// lanes, the channel's controller ramps, its saved values of held sources, its trigger state, a
// few counts) and pass the engine's buffer on outside it. When the own inputs and the span are
// those of the voice's last full render, and that render left its saved values and trigger state
// as it found them, the spans hold what they held then. A kept voice then takes only what the
// mixers read: the engine's channels, its own outputs' values and a few counts. The values passed
// on past its own outputs are owed as two column versions, written when the voice renders again
// or a reader asks for them; the engine's record, gate flags and the rows outside the spans
// follow only when a reader asks for the whole record in the same sub-block, and the next full
// render copies them anyway.

#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_SilenceGate.h"
#include "Model/HB_CircuitFade.h"
#include "Model/HB_ModulationGraph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>
#include <utility>

#include <emmintrin.h>

namespace
{

constexpr int32_t kQuietQuarters = HB_SimpleBufferedVoiceCircuit::kQuarters;

bool hasActivityBit(const globalData& g, int32_t index)
{
    if (index < 1) return false;
    return index <= 23 ? (g.activeSignal(0) >> (index - 1)) & 1u : (g.activeSignal(1) >> (index - 24)) & 1u;
}

// The bit differences of several arrays of 32-bit words, gathered four words per SSE2 step and
// tested once at the end: a kept voice's inputs all match, so nothing is gained by stopping early.
class BitDifference
{
  public:
    // `words` words of a and b, each difference ANDed with mask's word when there is a mask
    template <int32_t words>
    __attribute__((always_inline)) void add(const void* a, const void* b,
                                            const uint32_t* mask = nullptr) noexcept
    {
        const auto* x = static_cast<const char*>(a);
        const auto* y = static_cast<const char*>(b);
#pragma GCC unroll 16
        for (int32_t v = 0; v < words / 4; ++v)
        {
            __m128i d = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x) + v),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(y) + v));
            if (mask) d = _mm_and_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask) + v));
            mVectors = _mm_or_si128(mVectors, d);
        }
#pragma GCC unroll 4
        for (int32_t i = words / 4 * 4; i < words; ++i)
        {
            uint32_t p = 0;
            uint32_t q = 0;
            std::memcpy(&p, x + sizeof(uint32_t) * static_cast<size_t>(i), sizeof(p));
            std::memcpy(&q, y + sizeof(uint32_t) * static_cast<size_t>(i), sizeof(q));
            mWords |= (p ^ q) & (mask ? mask[i] : ~0u);
        }
    }
    template <class T> __attribute__((always_inline)) void add(const T& a, const void* b) noexcept
    {
        static_assert(sizeof(T) % sizeof(uint32_t) == 0);
        add<static_cast<int32_t>(sizeof(T) / sizeof(uint32_t))>(&a, b);
    }
    bool none() const noexcept
    {
        return mWords == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(mVectors, _mm_setzero_si128())) == 0xFFFF;
    }

  private:
    __m128i mVectors = _mm_setzero_si128();
    uint32_t mWords = 0;
};

// The compare's tables hold every engine row, and the engine has its rows and gate flags.
bool engineRowsFitKeep(const globalData& g, int32_t count, int32_t maxSignals) noexcept
{
    const int32_t n = g.modSignalCount;
    return count >= 1 && n >= 1 && n <= maxSignals && g.modSignals && g.gateFlags;
}

// ... and a kept voice's record holds them too: what keeping a voice needs of the sub-block.
bool rowsFitKeep(const globalData& g, const ManagedGlobalData& voiceData, int32_t count,
                 int32_t maxSignals) noexcept
{
    return engineRowsFitKeep(g, count, maxSignals) && g.modSignalCount <= voiceData.getSignalCapacity();
}

} // namespace

void HB_SimpleBufferedVoiceCircuit::findOwnQuarters(const globalData& g, int32_t channel, int32_t s,
                                                    int32_t c, QuarterRange* ranges) const noexcept
{
    const int32_t n = std::clamp(g.modSignalCount, 0, kMaxQuietSignals);
    const int32_t from = std::clamp(s * 4, 0, kQuietQuarters);
    const int32_t to = std::clamp((s + c) * 4, from, kQuietQuarters);
    for (int32_t i = 0; i < n; ++i)
        ranges[i] = {0, 0};
    // every range but a whole lane's begins at the span's start
    const auto widen = [&](int32_t index, int32_t begin, int32_t end)
    {
        if (index < 0 || index >= n || begin >= end) return;
        QuarterRange& r = ranges[index];
        r = r.begin == r.end ? QuarterRange{static_cast<int8_t>(begin), static_cast<int8_t>(end)}
                             : QuarterRange{std::min<int8_t>(r.begin, static_cast<int8_t>(begin)),
                                            std::max<int8_t>(r.end, static_cast<int8_t>(end))};
    };
    for (const int32_t kind : {kKindKeyFollow, kKindGate, kKindTrigger, kKindVelocity, kKindRelease,
                               kKindPressure, kKindRandom, kKindAlternate})
        widen(getKindIndex(kind), 0, kQuietQuarters);
    widen(getKindIndex(kKindVoiceIndex), from, to);
    if (getKindIndex(kKindConstant) > 0)
        widen(getKindIndex(kKindConstant), from, std::max(to, std::min(from + 1, kQuietQuarters)));
    for (const HB_ControllerSource& source : controllers)
        if (source.sourceIndex > 0 && source.channels[channel].values())
            widen(source.sourceIndex, from, kQuietQuarters);
    // held sources after the circuit's own outputs
    for (int32_t i = std::max(getFirstModulationOutput() + getNumModulationOutputs(), 0); i < n && c > 0; ++i)
        if (hasActivityBit(g, i)) widen(i, from, to);
}

inline const HB_SimpleBufferedVoiceCircuit::QuietLayout&
HB_SimpleBufferedVoiceCircuit::quietLayoutFor(const globalData& g, int32_t channel, int32_t s,
                                              int32_t c) noexcept
{
    const QuietLayout& layout = quietLayout;
    // within one sub-block only the channel of the key can change from voice to voice
    if (layout.confirmedIn == quietSubBlocks && layout.key[1] == s && layout.key[2] == c &&
        layout.key[3] == channel)
        return layout;
    return confirmQuietLayout(g, channel, s, c);
}

const HB_SimpleBufferedVoiceCircuit::QuietLayout&
HB_SimpleBufferedVoiceCircuit::confirmQuietLayout(const globalData& g, int32_t channel, int32_t s,
                                                  int32_t c) noexcept
{
    QuietLayout& layout = quietLayout;
    layout.confirmedIn = quietSubBlocks;
    int32_t key[QuietLayout::kKeyWords] = {g.modSignalCount,
                                           s,
                                           c,
                                           channel,
                                           static_cast<int32_t>(g.activeSignal(0)),
                                           static_cast<int32_t>(g.activeSignal(1)),
                                           getFirstModulationOutput(),
                                           getNumModulationOutputs()};
    for (int32_t k = 0; k < kNumControllers; ++k)
    {
        key[8 + 2 * k] = controllers[k].sourceIndex;
        key[9 + 2 * k] = controllers[k].channels[channel].values() ? 1 : 0;
    }
    if (std::memcmp(key, layout.key, sizeof(key)) == 0) return layout;
    // owed values are owed under the layout that ends here
    settleOwedBelow(~0ull);
    std::memcpy(layout.key, key, sizeof(key));
    ++layout.number;
    findOwnQuarters(g, channel, s, c, layout.ranges);
    const int32_t n = g.modSignalCount;
    layout.passedCount = 0;
    std::fill(std::begin(layout.savedMask), std::end(layout.savedMask), ~0u);
    layout.runCount = 0;
    layout.partialCount = 0;
    layout.passedBits = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const QuarterRange r = layout.ranges[i];
        if (r.begin != r.end)
        {
            if (r.begin > 0 || r.end < kQuietQuarters)
                layout.partial[layout.partialCount++] = static_cast<int8_t>(i);
            continue;
        }
        layout.passed[layout.passedCount++] = static_cast<int8_t>(i);
        layout.passedBits |= uint64_t(1) << i;
        layout.savedMask[i] = 0u;
        if (layout.runCount > 0 && layout.passedRuns[layout.runCount - 1][1] == i)
            layout.passedRuns[layout.runCount - 1][1] = static_cast<int8_t>(i + 1);
        else
        {
            layout.passedRuns[layout.runCount][0] = static_cast<int8_t>(i);
            layout.passedRuns[layout.runCount][1] = static_cast<int8_t>(i + 1);
            ++layout.runCount;
        }
    }
    return layout;
}

void HB_SimpleBufferedVoiceCircuit::gatherQuietInputs(const HB_VoiceHandleEntry& entry, const globalData& g,
                                                      const QuietLayout& layout,
                                                      HB_QuietVoiceInputs& out) noexcept
{
    static_assert(HB_QuietVoiceInputs::kControllers == kNumControllers);
    static_assert(HB_QuietVoiceInputs::kSignals == kMaxQuietSignals);
    static_assert(sizeof(HB_QuietVoiceInputs::current) == sizeof(BufferedVoiceHandle::Values));
    const BufferedVoiceHandle& h = *entry.handle;
    out.layout = layout.number;
    out.lastVoice = getLastVoice();
    out.assignedVoices = getNumAssignedVoices();
    out.rateBits = std::bit_cast<uint32_t>(g.sampleRate);
    out.triggerState = entry.triggerState;
    std::memcpy(out.savedValues, h.savedValues, sizeof(out.savedValues));
    for (int32_t k = 0; k < layout.passedCount; ++k)
        out.savedValues[layout.passed[k]] = 0.f;
    const float* const lanes[HB_QuietVoiceInputs::kLanes] = {h.gateLane,     h.triggerLane,  h.keyFollowLane,
                                                             h.velocityLane, h.releaseLane,  h.pressureLane,
                                                             h.randomLane,   h.alternateLane};
    for (int32_t k = 0; k < HB_QuietVoiceInputs::kLanes; ++k)
        std::memcpy(out.lanes[k], lanes[k], sizeof(out.lanes[k]));
    std::memcpy(out.current, &h.current, sizeof(out.current));
    const int32_t channel = layout.key[3];
    for (int32_t k = 0; k < kNumControllers; ++k)
        if (const float* ramp = controllers[k].channels[channel].values())
            std::memcpy(out.ramps[k], ramp, sizeof(out.ramps[k]));
        else
            std::fill(std::begin(out.ramps[k]), std::end(out.ramps[k]), 0.f);
}

bool HB_SimpleBufferedVoiceCircuit::quietInputsMatch(const HB_VoiceHandleEntry& entry, const globalData& g,
                                                     const QuietLayout& layout,
                                                     const HB_QuietVoiceInputs& kept) noexcept
{
    // field by field what gatherQuietInputs would write, compared where it lies: a kept voice
    // costs a compare, not a gather and a compare
    const BufferedVoiceHandle& h = *entry.handle;
    if (kept.layout != layout.number || kept.lastVoice != getLastVoice() ||
        kept.assignedVoices != getNumAssignedVoices() ||
        kept.rateBits != std::bit_cast<uint32_t>(g.sampleRate) ||
        std::bit_cast<uint32_t>(kept.triggerState) != std::bit_cast<uint32_t>(entry.triggerState))
        return false;
    static_assert(sizeof(kept.savedValues) == sizeof(layout.savedMask));
    BitDifference difference;
    difference.add<HB_QuietVoiceInputs::kSignals>(kept.savedValues, h.savedValues, layout.savedMask);
    const float* const lanes[HB_QuietVoiceInputs::kLanes] = {h.gateLane,     h.triggerLane,  h.keyFollowLane,
                                                             h.velocityLane, h.releaseLane,  h.pressureLane,
                                                             h.randomLane,   h.alternateLane};
    for (int32_t k = 0; k < HB_QuietVoiceInputs::kLanes; ++k)
        difference.add(kept.lanes[k], lanes[k]);
    difference.add(kept.current, &h.current);
    static constexpr float kNoRamp[HB_QuietVoiceInputs::kQuarters] = {};
    const int32_t channel = layout.key[3];
    for (int32_t k = 0; k < kNumControllers; ++k)
    {
        const float* ramp = controllers[k].channels[channel].values();
        difference.add(kept.ramps[k], ramp ? ramp : kNoRamp);
    }
    return difference.none();
}

inline uint64_t HB_SimpleBufferedVoiceCircuit::rampChangesOf(int32_t channel) noexcept
{
    // the ramps are written only while no voice renders: once a sub-block per channel
    if (rampChangeSumIn[channel] == quietSubBlocks) return rampChangeSums[channel];
    return sumRampChanges(channel);
}

uint64_t HB_SimpleBufferedVoiceCircuit::sumRampChanges(int32_t channel) noexcept
{
    // each count only grows, so their sum moves whenever one of them does
    uint64_t sum = 0;
    for (const HB_ControllerSource& source : controllers)
        sum += source.channels[channel].changes;
    rampChangeSumIn[channel] = quietSubBlocks;
    rampChangeSums[channel] = sum;
    return sum;
}

inline const float* HB_SimpleBufferedVoiceCircuit::quietColumnAt(const globalData& g,
                                                                 int32_t quarter) noexcept
{
    const QuietColumn& column = quietColumn;
    if (column.subBlock == quietSubBlocks && column.rowWrites == getEngineRowWrites() &&
        column.quarter == quarter && column.count == std::clamp(g.modSignalCount, 0, kMaxQuietSignals) &&
        column.layout == quietLayout.number)
        return column.values();
    return takeQuietColumn(g, quarter);
}

const float* HB_SimpleBufferedVoiceCircuit::takeQuietColumn(const globalData& g, int32_t quarter) noexcept
{
    QuietColumn& column = quietColumn;
    constexpr uint64_t kRing = QuietColumn::kRing;
    const int32_t n = std::clamp(g.modSignalCount, 0, kMaxQuietSignals);
    column.subBlock = quietSubBlocks;
    column.rowWrites = getEngineRowWrites();
    column.quarter = quarter;
    // the next version's slot holds version + 1 - kRing: no voice may owe it; half the ring
    // stays for the voices kept in the last sub-blocks, so this settles only now and then
    if (column.version + 1 >= column.owedFloor + kRing)
    {
        column.owedFloor = column.version + 1 - kRing / 2;
        settleOwedBelow(column.owedFloor);
    }
    const float* held = column.ring[column.version % kRing];
    float* next = column.ring[(column.version + 1) % kRing];
    // only the indexes the layout passes on are ever read from a column: the rows a voice writes
    // itself (held sources among them) may move every sub-block without moving the version
    const QuietLayout& layout = quietLayout;
    uint32_t differ = column.count != n || column.layout != layout.number ? 1u : 0u;
    column.count = n;
    column.layout = layout.number;
    for (int32_t k = 0; k < layout.runCount; ++k)
        for (int32_t i = layout.passedRuns[k][0]; i < layout.passedRuns[k][1]; ++i)
        {
            next[i] = g.modSignals[i][quarter];
            differ |= std::bit_cast<uint32_t>(next[i]) ^ std::bit_cast<uint32_t>(held[i]);
        }
    if (differ != 0) ++column.version;
    return column.values();
}

inline const HB_SimpleBufferedVoiceCircuit::QuietFacts& HB_SimpleBufferedVoiceCircuit::quietFacts() noexcept
{
    return quietBlockFacts.subBlock == quietSubBlocks ? quietBlockFacts : takeQuietFacts();
}

const HB_SimpleBufferedVoiceCircuit::QuietFacts& HB_SimpleBufferedVoiceCircuit::takeQuietFacts() noexcept
{
    QuietFacts& facts = quietBlockFacts;
    facts.subBlock = quietSubBlocks;
    facts.ownModulation = hasOwnModulation();
    facts.lastVoice = getLastVoice();
    facts.assignedVoices = getNumAssignedVoices();
    return facts;
}

inline bool HB_SimpleBufferedVoiceCircuit::steadyInputsMatch(const HB_VoiceHandleEntry& entry,
                                                             const globalData& g, const QuietLayout& layout,
                                                             const QuietFacts& facts,
                                                             uint64_t rampChanges) noexcept
{
    const HB_QuietVoiceRecord& quiet = entry.quiet;
    const HB_QuietVoiceInputs& kept = quiet.inputs;
    return quiet.steady && kept.layout == layout.number && kept.lastVoice == facts.lastVoice &&
           kept.assignedVoices == facts.assignedVoices &&
           kept.rateBits == std::bit_cast<uint32_t>(g.sampleRate) &&
           std::bit_cast<uint32_t>(kept.triggerState) == std::bit_cast<uint32_t>(entry.triggerState) &&
           quiet.laneChanges == entry.handle->getInputChanges() && quiet.rampChanges == rampChanges;
}

void HB_SimpleBufferedVoiceCircuit::passEngineRows(const globalData& g, ManagedGlobalData& voiceData,
                                                   const QuietLayout& layout) noexcept
{
    const int32_t n = g.modSignalCount;
    const int32_t gate = getKindIndex(kKindGate);
    const int32_t gateFlag = gate >= 0 && gate < n ? voiceData.gateFlags[gate] : 0;
    std::memcpy(voiceData.gateFlags, g.gateFlags, sizeof(int32_t) * static_cast<size_t>(n));
    if (gate >= 0 && gate < n) voiceData.gateFlags[gate] = gateFlag;
    for (int32_t k = 0; k < layout.runCount; ++k)
    {
        const int32_t begin = layout.passedRuns[k][0];
        std::memcpy(voiceData.modSignals[begin], g.modSignals[begin],
                    sizeof(HB_ModSignalRecord) * static_cast<size_t>(layout.passedRuns[k][1] - begin));
    }
    for (int32_t k = 0; k < layout.partialCount; ++k)
    {
        const int32_t i = layout.partial[k];
        const QuarterRange r = layout.ranges[i];
        std::copy(g.modSignals[i], g.modSignals[i] + r.begin, voiceData.modSignals[i]);
        std::copy(g.modSignals[i] + r.end, g.modSignals[i] + kQuietQuarters, voiceData.modSignals[i] + r.end);
    }
}

inline void HB_SimpleBufferedVoiceCircuit::passEngineValues(VoiceEntry& voice, HB_VoiceHandleEntry& entry,
                                                            const globalData& g, ManagedGlobalData& voiceData,
                                                            int32_t s, int32_t c,
                                                            const QuietLayout& layout) noexcept
{
    const float* column = quietColumnAt(g, std::clamp((s + c) * 4 - 1, 0, kQuietQuarters - 1));
    HB_QuietVoiceRecord& quiet = entry.quiet;
    const uint64_t version = quietColumn.version;
    if (quiet.passedTimes >= 2 && quiet.passedLayout == layout.number && quiet.passedRecord == &voiceData)
    {
        oweVersion(voice, quiet, version);
        return;
    }
    passAllEngineValues(voice, entry, voiceData, column, layout);
}

void HB_SimpleBufferedVoiceCircuit::passAllEngineValues(VoiceEntry& voice, HB_VoiceHandleEntry& entry,
                                                        ManagedGlobalData& voiceData, const float* column,
                                                        const QuietLayout& layout) noexcept
{
    HB_QuietVoiceRecord& quiet = entry.quiet;
    // the saved values move into the values: they must be the ones owed
    if (voice.valuesOwed) settleOwedValues(voice, entry, voiceData);
    quiet.passedTimes = quiet.passedLayout == layout.number && quiet.passedRecord == &voiceData
                            ? std::min(quiet.passedTimes + 1, 2)
                            : 1;
    quiet.passedBefore = quiet.passedLast;
    quiet.passedLast = quietColumn.version;
    quiet.passedLayout = layout.number;
    quiet.passedRecord = &voiceData;
    const int32_t outputsEnd = getFirstModulationOutput() + getNumModulationOutputs();
    float* values = voiceData.modValues;
    float* saved = entry.handle->savedValues;
    // the indexes passed on, run by run: up to the circuit's outputs a voice shows this
    // sub-block's value; after them last sub-block's, as for held sources
    for (int32_t k = 0; k < layout.runCount; ++k)
    {
        const int32_t begin = layout.passedRuns[k][0];
        const int32_t end = layout.passedRuns[k][1];
        const int32_t split = std::clamp(outputsEnd, begin, end);
        for (int32_t i = begin; i < split; ++i)
            values[i] = saved[i] = column[i];
        // three arrays of their own: four indexes a step
        int32_t i = split;
        for (; i + 4 <= end; i += 4)
        {
            _mm_storeu_ps(values + i, _mm_loadu_ps(saved + i));
            _mm_storeu_ps(saved + i, _mm_loadu_ps(column + i));
        }
        for (; i < end; ++i)
        {
            values[i] = saved[i];
            saved[i] = column[i];
        }
    }
}

inline void HB_SimpleBufferedVoiceCircuit::oweVersion(VoiceEntry& voice, HB_QuietVoiceRecord& quiet,
                                                      uint64_t version) noexcept
{
    // values hold column passedBefore and saved values passedLast: a pass would make them
    // passedLast and this one, which the ring keeps until they are asked for
    if (quiet.passedBefore == version && quiet.passedLast == version) return;
    quiet.passedBefore = std::exchange(quiet.passedLast, version);
    voice.valuesOwed = true;
}

namespace
{

uint32_t voiceBit(const BufferedVoiceHandle& handle) noexcept
{
    return static_cast<uint32_t>(handle.voiceNumber) < 32u ? 1u << handle.voiceNumber : 0u;
}

} // namespace

inline void HB_SimpleBufferedVoiceCircuit::stampKept(HB_QuietVoiceRecord& quiet, BufferedVoiceHandle& handle,
                                                     ManagedGlobalData& voiceData, const globalData& g,
                                                     int32_t start, int32_t count) noexcept
{
    voiceData.totalTicks = g.totalTicks;
    quiet.behindIn = quietSubBlocks;
    quiet.behindStart = start;
    quiet.behindCount = count;
    handle.lastRenderTicks = g.totalTicks;
}

inline void HB_SimpleBufferedVoiceCircuit::noteKept(uint32_t voiceBits) noexcept
{
    if (keptVoicesIn != quietSubBlocks) keptVoices = 0;
    keptVoicesIn = quietSubBlocks;
    keptVoices |= voiceBits;
}

inline void HB_SimpleBufferedVoiceCircuit::markKept(HB_QuietVoiceRecord& quiet, BufferedVoiceHandle& handle,
                                                    ManagedGlobalData& voiceData, const globalData& g,
                                                    int32_t start, int32_t count) noexcept
{
    stampKept(quiet, handle, voiceData, g, start, count);
    noteKept(voiceBit(handle));
}

bool HB_SimpleBufferedVoiceCircuit::owedColumns(const VoiceEntry& voice, const HB_QuietVoiceRecord& quiet,
                                                const ManagedGlobalData& voiceData, const float*& before,
                                                const float*& last) const noexcept
{
    // owed under the layout at hand (a new layout settles every voice first), in this record
    if (!voice.valuesOwed || quiet.passedRecord != &voiceData || quiet.passedLayout != quietLayout.number)
        return false;
    before = quietColumn.ring[quiet.passedBefore % QuietColumn::kRing];
    last = quietColumn.ring[quiet.passedLast % QuietColumn::kRing];
    return true;
}

void HB_SimpleBufferedVoiceCircuit::settleOwedValues(VoiceEntry& voice, HB_VoiceHandleEntry& entry,
                                                     ManagedGlobalData& voiceData) noexcept
{
    const float* before = nullptr;
    const float* last = nullptr;
    const bool owed = owedColumns(voice, entry.quiet, voiceData, before, last);
    voice.valuesOwed = false;
    if (!owed) return;
    const int32_t outputsEnd = getFirstModulationOutput() + getNumModulationOutputs();
    float* values = voiceData.modValues;
    float* saved = entry.handle->savedValues;
    for (uint64_t bits = quietLayout.passedBits; bits != 0; bits &= bits - 1)
    {
        const int32_t i = std::countr_zero(bits);
        values[i] = i < outputsEnd ? last[i] : before[i];
        saved[i] = last[i];
    }
}

void HB_SimpleBufferedVoiceCircuit::publishKeptValues(globalData& to, VoiceEntry& voice, int32_t first,
                                                      int32_t last) noexcept
{
    HB_AbstractBufferedVoiceCircuit::publishKeptValues(to, voice, first, last);
    const HB_VoiceHandleEntry* entry = entryOf(voice.handle.get());
    const float* owedBefore = nullptr;
    const float* owedLast = nullptr;
    if (!entry || !voice.globals || !owedColumns(voice, entry->quiet, *voice.globals, owedBefore, owedLast))
        return;
    // the values owed among them: what settling would write there
    const int32_t outputsEnd = getFirstModulationOutput() + getNumModulationOutputs();
    const int32_t begin = std::max(first, 0);
    const int32_t end = std::min(last + 1, 64);
    if (begin >= end) return;
    const uint64_t range = (end - begin == 64 ? ~0ull : (uint64_t(1) << (end - begin)) - 1) << begin;
    for (uint64_t bits = quietLayout.passedBits & range; bits != 0; bits &= bits - 1)
    {
        const int32_t i = std::countr_zero(bits);
        to.modValues[i] = i < outputsEnd ? owedLast[i] : owedBefore[i];
    }
}

void HB_SimpleBufferedVoiceCircuit::settleOwedBelow(uint64_t below) noexcept
{
    for (int32_t v = 0; v < getNumVoices(); ++v)
        if (VoiceEntry* voice = getVoiceEntry(v))
            if (HB_VoiceHandleEntry* entry = entryOf(voice->handle.get());
                entry && voice->valuesOwed && entry->quiet.passedBefore < below && voice->globals)
                settleOwedValues(*voice, *entry, *voice->globals);
}

void HB_SimpleBufferedVoiceCircuit::settleKeptValues(VoiceEntry& voice) noexcept
{
    if (!voice.valuesOwed) return;
    HB_VoiceHandleEntry* entry = entryOf(voice.handle.get());
    if (entry && voice.globals) settleOwedValues(voice, *entry, *voice.globals);
}

void HB_SimpleBufferedVoiceCircuit::catchUpKeptVoice(VoiceEntry& voice) noexcept
{
    settleKeptValues(voice);
    HB_VoiceHandleEntry* entry = entryOf(voice.handle.get());
    ManagedGlobalData* voiceData = voice.globals.get();
    if (!entry || !voiceData) return;
    HB_QuietVoiceRecord& quiet = entry->quiet;
    // owed only within the sub-block of the keep, whose engine record is still the one at hand;
    // a voice freed since keeps the record it has until its next render
    if (std::exchange(quiet.behindIn, 0) != quietSubBlocks) return;
    HB_AudioMan* engine = getOwner();
    const globalData* g = engine ? engine->getGlobalData() : nullptr;
    if (!g) return;
    const QuietLayout& layout = quietLayoutFor(*g, std::clamp(entry->handle->getChannel(), 0, kChannels - 1),
                                               quiet.behindStart, quiet.behindCount);
    const uint64_t ticks = voiceData->totalTicks;
    voiceData->refreshRecord(*g, g->modSignalCount, getModulationFirst(), getModulationLast());
    entry->held.plan = 0;
    passEngineRows(*g, *voiceData, layout);
    voiceData->totalTicks = ticks;
    voiceData->restarting = 0;
    voiceData->lastVoice = getLastVoice();
}

bool HB_SimpleBufferedVoiceCircuit::keepQuietVoice(HB_VoiceManager::AVoiceHandle* handle, const globalData& g,
                                                   ManagedGlobalData& voiceData, int32_t start,
                                                   int32_t count) noexcept
{
    HB_VoiceHandleEntry* entry = entryOf(handle);
    VoiceEntry* voice = entry ? getVoiceEntry(handle->voiceNumber) : nullptr;
    if (!voice) return false;
    HB_QuietVoiceRecord& quiet = entry->quiet;
    quiet.armed = false;
    const bool wasSteady = std::exchange(quiet.steady, false);
    // indexes without an activity bit are logged by every render; the circuit's own modulation
    // reads the voice's buffers in ways not kept here
    const QuietFacts& facts = quietFacts();
    if (!rowsFitKeep(g, voiceData, count, kMaxQuietSignals) || facts.ownModulation) return false;
    const QuietLayout& layout =
        quietLayoutFor(g, std::clamp(entry->handle->getChannel(), 0, kChannels - 1), start, count);

    // the lanes as beginVoice would find them; it leaves them alone this sub-block
    entry->handle->finishLanes();
    quiet.lanesFinished = true;
    quiet.steady = wasSteady;
    const uint64_t rampChanges = rampChangesOf(layout.key[3]);
    if (quiet.valid && (steadyInputsMatch(*entry, g, layout, facts, rampChanges) ||
                        quietInputsMatch(*entry, g, layout, quiet.inputs)))
    {
        keepAsItStands(*voice, *entry, g, voiceData, start, count, layout, facts, rampChanges);
        return true;
    }
    // the full render follows: its inputs, to compare with the next sub-block's
    quiet.steady = false;
    gatherQuietInputs(*entry, g, layout, quiet.inputs);
    quiet.armed = true;
    return false;
}

inline uint64_t HB_SimpleBufferedVoiceCircuit::steadyEpochOf(const globalData& g, int32_t channel, int32_t s,
                                                             int32_t c) noexcept
{
    // a layout number stands for one key: sub-block span and channel included
    const SteadyChannel& steady = steadyChannels[channel];
    if (steady.subBlock == quietSubBlocks && steady.layout == quietLayout.number) return steady.epoch;
    return confirmSteadyEpoch(g, channel, s, c);
}

uint64_t HB_SimpleBufferedVoiceCircuit::confirmSteadyEpoch(const globalData& g, int32_t channel, int32_t s,
                                                           int32_t c) noexcept
{
    SteadyChannel& steady = steadyChannels[channel];
    steady.subBlock = quietSubBlocks;
    const QuietFacts& facts = quietFacts();
    if (facts.ownModulation || !engineRowsFitKeep(g, c, kMaxQuietSignals)) return steady.epoch = 0;
    const QuietLayout& layout = quietLayoutFor(g, channel, s, c);
    const uint64_t rampChanges = rampChangesOf(channel);
    const uint32_t rateBits = std::bit_cast<uint32_t>(g.sampleRate);
    if (steady.epoch == 0 || steady.layout != layout.number || steady.lastVoice != facts.lastVoice ||
        steady.assignedVoices != facts.assignedVoices || steady.rateBits != rateBits ||
        steady.rampChanges != rampChanges)
        steady = {quietSubBlocks,       ++steadyEpochs, layout.number, facts.lastVoice,
                  facts.assignedVoices, rateBits,       rampChanges};
    return steady.epoch;
}

int32_t HB_SimpleBufferedVoiceCircuit::keepSteadyVoices(VoiceEntry* const* voices, int32_t n,
                                                        const globalData& g, int32_t start,
                                                        int32_t count) noexcept
{
    keptStatusStands = false;
    if (skipSteadyRun(voices, n, g, start, count)) return n;
    SteadyRun run;
    int32_t kept = 0;
    while (kept < n && keepSteadyVoiceIn(run, *voices[kept], g, start, count))
        ++kept;
    if (kept == n) formSteadyRun(voices, n, g, start, count);
    return kept;
}

bool HB_SimpleBufferedVoiceCircuit::skipSteadyRun(VoiceEntry* const* voices, int32_t n, const globalData& g,
                                                  int32_t start, int32_t count) noexcept
{
    if (n < 1 || !areEngineChannelsClear()) return false;
    SteadySkip* found = nullptr;
    for (SteadySkip& run : steadySkips)
        if (run.subBlock != 0 && run.subBlock + 1 == quietSubBlocks && run.count == n &&
            run.entries[0] == voices[0])
            found = &run;
    if (!found) return false;
    SteadySkip& run = *found;
    // the same voices; an unchanged count: no event reached a handle, so its channel, lanes and
    // values stand
    for (int32_t i = 0; i < n; ++i)
        if (run.entries[i] != voices[i] || run.handles[i]->getInputChanges() != run.laneChanges[i])
            return false;
    // what the first voice's steady keep would ask of the circuit, in the same order
    const uint64_t epoch = steadyEpochOf(g, run.channel, start, count);
    if (epoch == 0 || epoch != run.epoch) return false;
    quietColumnAt(g, std::clamp((start + count) * 4 - 1, 0, kQuietQuarters - 1));
    const uint64_t version = quietColumn.version;
    // a version owed twice already leaves each voice's versions as they are
    const bool owe = !run.versionHeld || version != run.version;
    for (int32_t i = 0; i < n; ++i)
    {
        if (owe) oweVersion(*run.entries[i], *run.records[i], version);
        stampKept(*run.records[i], *run.handles[i], *run.data[i], g, start, count);
    }
    noteKept(run.voiceBits);
    run.versionHeld = version == run.version;
    run.version = version;
    run.subBlock = quietSubBlocks;
    // a voice leaving or joining a stack moves the others' status bytes, not their lanes
    const uint32_t statusChanges = getVoiceManager().getStatusChanges();
    keptStatusStands = statusChanges == run.statusChanges;
    run.statusChanges = statusChanges; // else keepSteadily refreshes them
    return true;
}

bool HB_SimpleBufferedVoiceCircuit::standsSteadily(const VoiceEntry& voice, const HB_VoiceHandleEntry& entry,
                                                   uint64_t epoch) const noexcept
{
    // its channels are clear: it was just kept while the engine's were
    const HB_QuietVoiceRecord& quiet = entry.quiet;
    const ManagedGlobalData* voiceData = voice.globals.get();
    return voiceData && quiet.valid && quiet.steady && entry.handle->lanesRestSteadily() &&
           ownFactsStand(entry, *voiceData, epoch);
}

void HB_SimpleBufferedVoiceCircuit::formSteadyRun(VoiceEntry* const* voices, int32_t n, const globalData& g,
                                                  int32_t start, int32_t count) noexcept
{
    if (n < 1 || n > kMaxVoices || !areEngineChannelsClear()) return;
    // the slot this run had, else one no other run took in this sub-block
    SteadySkip* slot = nullptr;
    for (SteadySkip& run : steadySkips)
        if (run.subBlock != 0 && run.entries[0] == voices[0]) slot = &run;
    for (SteadySkip& run : steadySkips)
        if (!slot && run.subBlock != quietSubBlocks) slot = &run;
    if (!slot) return;
    slot->subBlock = 0;
    const HB_VoiceHandleEntry* first = entryOf(voices[0]->handle.get());
    if (!first) return;
    const int32_t channel = std::clamp(first->handle->getChannel(), 0, kChannels - 1);
    // the voices were kept on that channel's epoch in this sub-block: it is known already
    const uint64_t epoch = steadyEpochOf(g, channel, start, count);
    if (epoch == 0) return;
    for (int32_t i = 0; i < n; ++i)
    {
        const HB_VoiceHandleEntry* entry = entryOf(voices[i]->handle.get());
        if (!entry || entry->handle->getChannel() != first->handle->getChannel() ||
            !standsSteadily(*voices[i], *entry, epoch))
            return;
    }
    slot->voiceBits = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        HB_VoiceHandleEntry& entry = *entryOf(voices[i]->handle.get());
        slot->entries[i] = voices[i];
        slot->handles[i] = entry.handle;
        slot->records[i] = &entry.quiet;
        slot->data[i] = voices[i]->globals.get();
        slot->laneChanges[i] = entry.handle->getInputChanges();
        slot->voiceBits |= voiceBit(*entry.handle);
    }
    slot->count = n;
    slot->statusChanges = getVoiceManager().getStatusChanges(); // keepSteadily refreshes them next
    slot->channel = channel;
    slot->epoch = epoch;
    slot->version = quietColumn.version;
    slot->versionHeld = false;
    slot->subBlock = quietSubBlocks;
}

bool HB_SimpleBufferedVoiceCircuit::keepSteadyVoice(VoiceEntry& voice, const globalData& g, int32_t start,
                                                    int32_t count) noexcept
{
    SteadyRun run;
    return keepSteadyVoiceIn(run, voice, g, start, count);
}

inline bool HB_SimpleBufferedVoiceCircuit::ownFactsStand(const HB_VoiceHandleEntry& entry,
                                                         const ManagedGlobalData& voiceData,
                                                         uint64_t epoch) const noexcept
{
    const HB_QuietVoiceRecord& quiet = entry.quiet;
    return quiet.steadyEpoch == epoch &&
           std::bit_cast<uint32_t>(quiet.inputs.triggerState) ==
               std::bit_cast<uint32_t>(entry.triggerState) &&
           quiet.laneChanges == entry.handle->getInputChanges() && quiet.passedTimes >= 2 &&
           quiet.passedLayout == quietLayout.number && quiet.passedRecord == &voiceData;
}

[[gnu::always_inline]] inline bool
HB_SimpleBufferedVoiceCircuit::keepSteadyVoiceIn(SteadyRun& run, VoiceEntry& voice, const globalData& g,
                                                 int32_t start, int32_t count) noexcept
{
    HB_VoiceHandleEntry* entry = entryOf(voice.handle.get());
    ManagedGlobalData* voiceData = voice.globals.get();
    if (!entry || !voiceData) return false;
    HB_QuietVoiceRecord& quiet = entry->quiet;
    BufferedVoiceHandle& handle = *entry->handle;
    // keepQuietVoice's conditions, asked before anything is written: its finishLanes would only
    // rewind the pressure ramp, so the inputs it compares are those at hand
    if (!quiet.valid || !quiet.steady || !handle.lanesRestSteadily()) return false;
    const int32_t channel = std::clamp(handle.getChannel(), 0, kChannels - 1);
    if (channel != run.channel) run = {channel, steadyEpochOf(g, channel, start, count), run.columnTaken};
    const uint64_t epoch = run.epoch;
    if (epoch == 0) return false;
    // in the epoch of its last keep only its own facts may have moved; with the passed values
    // owed as versions, what is left to write is a few counts
    if (!ownFactsStand(*entry, *voiceData, epoch))
    {
        run = SteadyRun{};
        return keepAfterCompare(voice, *entry, g, *voiceData, start, count);
    }
    quiet.armed = false;
    handle.finishLanes();
    if (!(areEngineChannelsClear() && voiceData->areChannelsClear()))
        voiceData->takeChannels(g, areEngineChannelsClear());
    if (!std::exchange(run.columnTaken, true))
        quietColumnAt(g, std::clamp((start + count) * 4 - 1, 0, kQuietQuarters - 1));
    oweVersion(voice, quiet, quietColumn.version);
    entry->held.plan = 0; // a keep writes rows of its own
    markKept(quiet, handle, *voiceData, g, start, count);
    return true;
}

bool HB_SimpleBufferedVoiceCircuit::keepAfterCompare(VoiceEntry& voice, HB_VoiceHandleEntry& entry,
                                                     const globalData& g, ManagedGlobalData& voiceData,
                                                     int32_t start, int32_t count) noexcept
{
    if (!rowsFitKeep(g, voiceData, count, kMaxQuietSignals)) return false;
    const QuietFacts& facts = quietFacts();
    const QuietLayout& layout =
        quietLayoutFor(g, std::clamp(entry.handle->getChannel(), 0, kChannels - 1), start, count);
    const uint64_t rampChanges = rampChangesOf(layout.key[3]);
    if (!steadyInputsMatch(entry, g, layout, facts, rampChanges)) return false;
    entry.quiet.armed = false;
    entry.handle->finishLanes();
    keepAsItStands(voice, entry, g, voiceData, start, count, layout, facts, rampChanges);
    return true;
}

void HB_SimpleBufferedVoiceCircuit::keepAsItStands(VoiceEntry& voice, HB_VoiceHandleEntry& entry,
                                                   const globalData& g, ManagedGlobalData& voiceData,
                                                   int32_t start, int32_t count, const QuietLayout& layout,
                                                   const QuietFacts& facts, uint64_t rampChanges) noexcept
{
    HB_QuietVoiceRecord& quiet = entry.quiet;
    quiet.steady = true;
    quiet.laneChanges = entry.handle->getInputChanges();
    quiet.rampChanges = rampChanges;
    quiet.steadyEpoch = steadyEpochOf(g, layout.key[3], start, count);
    // what the mixers read now; the rest when asked for (catchUpKeptVoice)
    voiceData.takeChannels(g, areEngineChannelsClear());
    passEngineValues(voice, entry, g, voiceData, start, count, layout);
    voiceData.modSignalCount = std::min(g.modSignalCount, voiceData.getSignalCapacity());
    voiceData.restarting = 0;
    voiceData.lastVoice = facts.lastVoice;
    entry.held.plan = 0; // a keep writes rows of its own
    markKept(quiet, *entry.handle, voiceData, g, start, count);
    quiet.lanesFinished = false;
}

uint32_t HB_SimpleBufferedVoiceCircuit::getKeptVoices(int32_t count, uint64_t* subBlock)
{
    *subBlock = quietSubBlocks;
    if (keptVoicesIn != quietSubBlocks || count <= 0) return 0;
    return count >= 32 ? keptVoices : keptVoices & ((1u << count) - 1u);
}

bool HB_SimpleBufferedVoiceCircuit::isOwnModulationOutput(int32_t index)
{
    // the hold pedal's row and value are the engine's, passed on (and owed while a voice is kept)
    return HB_AbstractBufferedVoiceCircuit::isOwnModulationOutput(index) &&
           index != getKindIndex(kKindHoldPedal);
}

bool HB_SimpleBufferedVoiceCircuit::hasOwnModulation() noexcept
{
    return isActive() && (getFirstAttachedObject() || getLastAttachedObject());
}

namespace
{

// The records a finished voice runs with its modulators, as its render picks them.
bool runsWithModulators(const circuitModule& record) noexcept
{
    HB_AudioObject* module = record.module;
    return module && ((module->getClassFlags() & (kAOFlagNeededWhenUsed | 0x40000000u)) != 0 ||
                      module->isModulationSource());
}

void addOutputRows(uint64_t (&rows)[2], const HB_AudioObject& module) noexcept
{
    const int32_t first = module.getFirstModulationOutput();
    for (int32_t i = std::max(first, 0); i < first + module.getNumModulationOutputs() && i < 128; ++i)
        rows[i >> 6] |= uint64_t{1} << (i & 63);
}

} // namespace

bool HB_SimpleBufferedVoiceCircuit::stepShownStill(globalData& g) noexcept
{
    // the step's render with no voice sounding, settled, on one lane, where the voice's own inputs
    // (its lanes, the channel's ramps, a settled trigger, the circuit's own values) stand: its
    // refresh and hooks then write what they wrote in the step before
    const auto standsStill = [&](const VoiceEntry& shown)
    {
        if (getSilentVoiceMode() != kSilentRenderLastVoice || renderedOnSeveralLanes() ||
            getSettleClock() < getSettleTime() || g.lastVoice != getLastVoice() || hasOwnModulation() ||
            !shown.handle || !shown.globals || !shown.moduleRecord ||
            shown.handle->voiceNumber != g.lastVoice)
            return false;
        for (const HB_ControllerSource& source : controllers)
            if (source.unsettled != 0) return false;
        const HB_VoiceHandleEntry* entry = entryOf(shown.handle.get());
        const HB_VoiceManager::AVoiceHandle& handle = *shown.handle;
        return entry && handle.state != HB_VoiceManager::kVoiceFree &&
               handle.state != HB_VoiceManager::kVoiceHolding && shown.silent != 0 &&
               handle.fadePending == 0 && entry->handle->lanesRestSteadily() && entry->triggerRowSettled &&
               entry->triggerCoefficientSet &&
               std::bit_cast<uint32_t>(entry->triggerState) == entry->triggerSettledBits &&
               std::bit_cast<uint32_t>(g.sampleRate) == entry->triggerRateBits;
    };
    VoiceEntry* shown = getVoiceEntry(g.lastVoice);
    if (!shown || !standsStill(*shown)) return false;
    ManagedGlobalData& voiceData = *shown->globals;
    const circuitModule& voiceRecord = *shown->moduleRecord;
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return false;
    HB_SilenceGate::moveTimeLine(voiceData, g);
    const uint32_t controlWord = HB_AudioMan::enableDenormalFlush();
    constexpr int32_t kTicks = kBlockSamples / 16;
    const int32_t x = controlIndex(0, kTicks);
    // the rows that move outside the graph: its modulators' that move in silence
    uint64_t moving[2] = {};
    for (int32_t p = 0; p < header->runCount; ++p)
        if (const int32_t index = header->runList[p]; index >= 0 && index < header->recordCount)
            if (const circuitModule& own = header->records[index];
                runsWithModulators(own) && own.module->movesInSilence(&g))
                addOutputRows(moving, *own.module);
    // renderVoiceModulators with the graph's still step
    const uint32_t quiet = getModulatorsRest() ? circuitModule::kQuietVoiceBit : 0u;
    const int32_t first = getFirstModulationOutput();
    int32_t last = first + getNumModulationOutputs() - 1;
    for (int32_t p = 0; p < header->runCount; ++p)
    {
        const int32_t index = header->runList[p];
        if (index < 0 || index >= header->recordCount || !runsWithModulators(header->records[index]))
            continue;
        circuitModule copy;
        HB_CircuitFade::copyInto(copy, header->records[index]);
        copy.switches =
            std::atomic_ref<uint32_t>(header->records[index].switches).load(std::memory_order_relaxed);
        if ((copy.switches & circuitModule::kProcessBit) == 0) continue;
        if (copy.voiceData)
            copy.voiceData = static_cast<uint8_t*>(copy.voiceData) + voiceRecord.voiceOffset * 4;
        copy.voiceOffset = voiceRecord.voiceOffset;
        copy.voice = voiceRecord.voice;
        copy.numChannels = voiceRecord.numChannels;
        copy.voiceState = voiceRecord.voiceState;
        copy.displayFlag = voiceRecord.displayFlag;
        copy.switches |= quiet;
        HB_AudioObject* module = copy.module;
        // runModule of the graph, which neither fades nor is modulated or timed, is its process
        if (typeid(*module) == typeid(HB_ModulationGraph) && !copy.fading && copy.process &&
            !module->isActive() && !module->isMeasured() &&
            static_cast<HB_ModulationGraph*>(module)->processStillStep(0, kTicks, copy, voiceData, moving))
            publishModulationOutputs(module, 0, kTicks, &voiceData);
        else
            runModule(this, 0, kTicks, &copy, &voiceData);
        const int32_t from = module->getFirstModulationOutput();
        for (int32_t i = std::max(from, 0); i < from + module->getNumModulationOutputs() && i < 128; ++i)
        {
            if (voiceData.modSignals && i < voiceData.modSignalCount)
                voiceData.modValues[i] = voiceData.modSignals[i][x];
            last = std::max(last, i);
        }
    }
    HB_AudioMan::restoreDenormalFlush(controlWord);
    // it wrote into the voice's record alone: the engine's channels stand as the steps left them
    continueSilenceSteps(g.totalTicks, kTicks);
    // what the engine's record shows of the voice, as the render publishes it
    const int32_t from0 = std::max(first, 0);
    const int32_t values = std::min(last, 127) + 1 - from0;
    if (values <= 0) return true;
    std::memcpy(g.modValues + from0, voiceData.modValues + from0,
                sizeof(float) * static_cast<size_t>(values));
    const int32_t rows = std::min({values, g.modSignalCount - from0, voiceData.modSignalCount - from0});
    if (rows > 0 && g.modSignals && voiceData.modSignals)
        std::memcpy(g.modSignals[from0], voiceData.modSignals[from0],
                    sizeof(HB_ModSignalRecord) * static_cast<size_t>(rows));
    engineRowWatch().moved(); // no voice leaves the rows it copied as they stood
    return true;
}
