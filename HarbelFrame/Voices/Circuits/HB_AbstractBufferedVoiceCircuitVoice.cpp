// The render of one voice in one sub-block, on whichever lane took it: a fresh copy of the
// engine's globalData that keeps the voice's own modulation values, the circuit's modules run
// with the voice's data, the finished bit, cheap renders of finished voices, and the fade of a
// stolen or choked voice with the restart of a stolen one inside the same sub-block.
//
// Units: start and count in 16-sample ticks; o = 16 start is the sub-block's first sample in the
// 64-sample channel buffers, N = 16 count its length.

#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_CircuitFade.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_ModulationGraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

constexpr int32_t kValueCount = 128;       // globalData::modValues
constexpr int32_t kQuartersPerBlock = 16;  // values per modulation signal record
constexpr int32_t kMaxSpliceSamples = 128; // the new note fades in over at most this many samples
constexpr uint32_t kModulatorClassFlags = kAOFlagNeededWhenUsed | 0x40000000u;

// The record's switches, which the parameter thread may change while a lane copies the record.
uint32_t loadSwitches(circuitModule& record)
{
    return std::atomic_ref<uint32_t>(record.switches).load(std::memory_order_relaxed);
}

// Over copy, a copy of a module's record: the voice's slice of its voice memory and the voice's
// own fields.
void takeVoiceFields(circuitModule& copy, const circuitModule& voiceRecord) noexcept
{
    if (copy.voiceData) copy.voiceData = static_cast<uint8_t*>(copy.voiceData) + voiceRecord.voiceOffset * 4;
    copy.voiceOffset = voiceRecord.voiceOffset;
    copy.voice = voiceRecord.voice;
    copy.numChannels = voiceRecord.numChannels;
    copy.voiceState = voiceRecord.voiceState;
    copy.displayFlag = voiceRecord.displayFlag;
}

// Writes over copy a module's record as one voice runs it; the switches read once.
void copyForVoice(circuitModule& __restrict copy, circuitModule& own,
                  const circuitModule& voiceRecord) noexcept
{
    HB_CircuitFade::copyInto(copy, own);
    copy.switches = loadSwitches(own);
    takeVoiceFields(copy, voiceRecord);
}

// The switch a sounding voice's copies of the records carry while modulators may rest.
uint32_t unreadIdleBit(bool modulatorsRest) noexcept
{
    return modulatorsRest ? circuitModule::kUnreadModulatorsIdleBit : 0u;
}

// own as every voice of a group takes it, read once for them all (its switches and fade fields
// too), without the ended bit and with unreadIdle; false when it is not processed or fades, and
// then no voice of the group runs it plainly.
bool takeForGroup(circuitModule& __restrict shared, circuitModule& own, uint32_t unreadIdle) noexcept
{
    HB_CircuitFade::copyInto(shared, own);
    const uint32_t switches = loadSwitches(own);
    shared.switches = (switches & ~circuitModule::kVoiceEndedBit) | unreadIdle;
    return (switches & circuitModule::kProcessBit) != 0 && !shared.fading;
}

// A record takeForGroup took, made one voice's copy: what copyForVoice and the ended bit of a voice
// whose modules reported it finished give.
void makeVoiceCopy(circuitModule& record, const circuitModule& voiceRecord, bool finished) noexcept
{
    takeVoiceFields(record, voiceRecord);
    if (finished) record.switches |= circuitModule::kVoiceEndedBit;
}

void copyForGroupVoice(circuitModule& __restrict copy, const circuitModule& shared,
                       const circuitModule& voiceRecord, bool finished) noexcept
{
    copy = shared;
    makeVoiceCopy(copy, voiceRecord, finished);
}

// The values first..last of from and their rows over the span start, count into to; the rows
// written (bit r: row r, below 63).
uint64_t copyVoiceRows(globalData& to, const globalData& from, int32_t first, int32_t last, int32_t start,
                       int32_t count) noexcept
{
    const int32_t begin = std::clamp(start * 4, 0, kQuartersPerBlock);
    const int32_t end = std::clamp((start + count) * 4, begin, kQuartersPerBlock);
    const int32_t from0 = std::max(first, 0);
    const int32_t values = std::min(last, kValueCount - 1) + 1 - from0;
    if (values <= 0) return 0;
    std::memcpy(to.modValues + from0, from.modValues + from0, sizeof(float) * static_cast<size_t>(values));
    if (count <= 0 || !to.modSignals || !from.modSignals) return 0;
    const int32_t rows = std::min({values, to.modSignalCount - from0, from.modSignalCount - from0});
    if (rows <= 0) return 0;
    if (begin == 0 && end == kQuartersPerBlock) // the whole sub-block: the rows lie end to end
        std::memcpy(to.modSignals[from0], from.modSignals[from0],
                    sizeof(HB_ModSignalRecord) * static_cast<size_t>(rows));
    else
        for (int32_t i = from0; i < from0 + rows; ++i)
            std::memcpy(&to.modSignals[i][begin], &from.modSignals[i][begin],
                        sizeof(float) * static_cast<size_t>(end - begin));
    const int32_t low = std::min(from0, 63);
    const int32_t high = std::min(from0 + rows, 63);
    return high > low ? ((uint64_t{1} << (high - low)) - 1) << low : 0;
}

// After endVoice of a circuit whose endVoice notes its rows: the rows the render left unwritten,
// for the voice's next refresh and the watch.
void noteLeftRows(ManagedGlobalData& voiceData, EngineRowWatch& watch, bool noted, int32_t start,
                  int32_t count) noexcept
{
    const uint64_t rows = voiceData.idleRows;
    if (!noted || (rows & globalData::kNoGraphRows) != 0) return; // left as the refresh put it
    voiceData.noteRowsLeft(rows, voiceData.totalTicks + static_cast<uint64_t>(std::max(count, 0)),
                           HB_CircuitObject::controlIndex(start, count));
    watch.noteLeft(rows);
}

// Whether the finished voice runs record's module with its modulators.
bool isModulatorRecord(const circuitModule& record)
{
    HB_AudioObject* module = record.module;
    return module && ((module->getClassFlags() & kModulatorClassFlags) != 0 || module->isModulationSource());
}

// Whether record's module does nothing in the render and publishes nothing (a voice logic): run
// plainly (HB_AbstractBufferedVoiceCircuit::isPlainCall), its call changes nothing of a voice.
bool doesNothing(const circuitModule& record) noexcept
{
    return HB_VoiceManager::VoiceLogicModule::isIdleProcess(record.process) && record.module &&
           record.module->getNumModulationOutputs() == 0;
}

// The sub-block's part of channel c, or none when the voice has no such buffer.
float* voiceChannel(globalData* voiceData, int32_t c, int32_t firstSample)
{
    auto* managed = static_cast<ManagedGlobalData*>(voiceData);
    float* buffer = managed->channel(c);
    return buffer ? buffer + firstSample : nullptr;
}

// What publishModulationOutputs and collectVoiceSources leave, for both at the control index of the
// span start, count, in one walk over the module's outputs below kValueCount, [begin, end)
// (outputSpanOf): the row's value
// (collectVoiceSources writes it over the 0 that publishModulationOutputs puts in place of a
// mismatch mark; the alert stays), 0 for a row the buffers do not hold; last covers them all.
// Inline: most modules have no outputs, and the call would cost more than the walk. The rows the
// buffers hold are a loop of their own, so that only the alert is cold: g++ puts a branch that
// leads to a cold call in the cold section, and every held row took that road out and back.
[[gnu::always_inline]] inline void publishAndCollect(const HB_AudioObject* module, int32_t begin, int32_t end,
                                                     int32_t start, int32_t count, globalData* g,
                                                     int32_t& last) noexcept
{
    if (begin >= end) return;
    const int32_t x = HB_CircuitObject::controlIndex(start, count);
    const int32_t held = std::clamp(g->modSignals ? g->modSignalCount : 0, begin, end);
    for (int32_t i = begin; i < held; ++i)
    {
        const float value = g->modSignals[i][x];
        if (value == HB_CircuitObject::kOutOfStepMark) [[unlikely]]
            HB_CircuitObject::alertOutOfStep(module, i);
        g->modValues[i] = value;
    }
    for (int32_t i = held; i < end; ++i)
        g->modValues[i] = 0.f;
    last = std::max(last, end - 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One voice

void HB_AbstractBufferedVoiceCircuit::renderVoice(VoiceEntry& entry, bool settling, int32_t start,
                                                  int32_t count, circuitModule* moduleRecord, globalData* g)
{
    HB_VoiceManager::AVoiceHandle& handle = *entry.handle;
    if (handle.state == HB_VoiceManager::kVoiceFree) return;
    if (handle.state == HB_VoiceManager::kVoiceHolding) entry.silent = 0;
    const bool wasSilent = entry.silent != 0;
    const bool fading = handle.fadePending != 0;

    // finished voices stay cheap: their modulators at most, the silent flag stays 1
    const bool quiet = wasSilent && !fading && silentVoiceMode != kSilentRenderFully && !settling;
    const bool runsModulators =
        quiet && (silentVoiceMode == kSilentRenderModulators ||
                  (silentVoiceMode == kSilentRenderLastVoice && handle.voiceNumber == g->lastVoice));
    ManagedGlobalData* voiceData = entry.globals.get();
    // with other lanes publishing into the engine's record meanwhile, what a voice reads of it is
    // not repeatable
    // a kept voice runs no module: its record is written again before the next render or group
    // call reads it; only its status bytes are read meanwhile (getVoiceState)
    if (mayKeepQuietly(entry, settling, *g) && keepQuietVoice(&handle, *g, *voiceData, start, count))
    {
        refreshStatus(entry);
        return;
    }
    // a fade and the restart after it read every channel of the circuit's record
    voiceData->refreshFrom(*g, modulationFirst, modulationLast, fading ? kAllChannels : voiceChannelsRead,
                           valuesBeginVoiceWrites(*g, *voiceData), unmovedFor(entry, *g, start, count));
    refreshStatus(entry);
    beginVoice(&handle, voiceData, &start, &count);
    prepareVoiceRecord(entry, *moduleRecord, wasSilent, fading, settling);
    circuitModule* voiceRecord = entry.moduleRecord.get();

    if (quiet)
    {
        if (runsModulators) renderVoiceModulators(&start, &count, voiceRecord, voiceData);
    }
    else
    {
        const bool finished = renderVoiceModules(&start, &count, voiceRecord, voiceData);
        if (fading)
            processVoiceFade(entry, voiceData, &start, &count, voiceRecord, moduleRecord->numChannels);
        const bool ended =
            fading ? !(handle.fadePending != 0 || handle.state == HB_VoiceManager::kVoiceHolding) : finished;
        if (ended && blockLanes >= 2)
            entry.finishHeldBack = entry.silent != 1; // stays sounding for the others until the join
        else if (ended)
        {
            if (entry.silent != 1) voiceFinished(&handle);
            entry.silent = 1;
        }
        else
            entry.silent = 0;
    }
    endVoice(&handle, voiceData, &start, &count);
    noteLeftRows(*voiceData, rowWatch, endVoiceNotesRows, start, count);
}

int32_t
HB_AbstractBufferedVoiceCircuit::valuesBeginVoiceWrites(const globalData& g,
                                                        const ManagedGlobalData& voiceData) const noexcept
{
    // the voice's record holds no more rows than it was sized for
    return beginVoiceWritesValues
               ? std::clamp(std::min(g.modSignalCount, voiceData.getSignalCapacity()), 0, kValueCount)
               : 0;
}

ManagedGlobalData::Unmoved HB_AbstractBufferedVoiceCircuit::unmovedFor(const VoiceEntry& entry,
                                                                       const globalData& g, int32_t start,
                                                                       int32_t count) noexcept
{
    return {rowsBeginVoiceWrites(*entry.handle, g, *entry.globals, start, count), engineAtZero,
            rowWatch.getWatched(), rowWatch.getChanges()};
}

void HB_AbstractBufferedVoiceCircuit::refreshStatus(VoiceEntry& entry) noexcept
{
    const HB_VoiceManager::AVoiceHandle& handle = *entry.handle;
    HB_VoiceStatus& status = entry.status;
    status.voiceListSize = static_cast<uint8_t>(voiceManager.getNumVoices());
    if (handle.state == HB_VoiceManager::kVoiceFree || !handle.stack)
    {
        status.groupVoices = 1;
        status.groupTag = 0;
        status.indexInGroup = 1;
        status.heldTag = 0;
        return;
    }
    status.groupVoices = static_cast<uint8_t>(handle.stack->getNumVoices());
    status.groupTag = static_cast<uint8_t>(handle.stack->id);
    status.indexInGroup = static_cast<uint8_t>(handle.indexInStack);
    status.heldTag = handle.notes.empty() ? 0 : static_cast<uint8_t>(handle.notes.front().channel);
}

void HB_AbstractBufferedVoiceCircuit::prepareVoiceRecord(VoiceEntry& entry, const circuitModule& own,
                                                         bool wasSilent, bool fading, bool settling) noexcept
{
    circuitModule& record = *entry.moduleRecord;
    record = own;
    const int32_t voiceNumber = entry.handle->voiceNumber;
    record.voice = static_cast<uint8_t>(voiceNumber);
    record.voiceState = reinterpret_cast<uint64_t>(&entry.status);
    // only sounding voices (or any voice while settling) publish display values
    const uint8_t settle = settling ? 1 : 0;
    record.displayFlag = (wasSilent && !fading) ? settle : (own.displayFlag != 0 ? 1 : settle);
    record.voiceOffset = static_cast<int32_t>(voiceDataStride * voiceNumber / 4);
}

// ---------------------------------------------------------------------------------------------
// Running the modules for a voice

void HB_AbstractBufferedVoiceCircuit::collectVoiceSources(const HB_AudioObject* module, int32_t start,
                                                          int32_t count, globalData* voiceData,
                                                          int32_t& last) noexcept
{
    const int32_t first = module->getFirstModulationOutput();
    const int32_t n = module->getNumModulationOutputs();
    const int32_t x = controlIndex(start, count);
    for (int32_t i = std::max(first, 0); i < first + n && i < kValueCount; ++i)
    {
        if (voiceData->modSignals && i < voiceData->modSignalCount)
            voiceData->modValues[i] = voiceData->modSignals[i][x];
        last = std::max(last, i);
    }
}

void HB_AbstractBufferedVoiceCircuit::publishCurrentVoice(int32_t voiceNumber, int32_t lastVoice,
                                                          int32_t first, int32_t last, int32_t start,
                                                          int32_t count, globalData* voiceData) noexcept
{
    // most voices are not the one the engine shows: they ask no further
    if (voiceNumber != lastVoice || last < first) return;
    HB_AudioMan* engine = getOwner();
    globalData* g = engine ? engine->getGlobalData() : nullptr;
    if (!g || g == voiceData) return;
    if (blockLanes >= 2)
    {
        // a voice's record is its lane's alone until the join, and it is not rendered again
        heldBack.currentVoice = voiceData;
        heldBack.first = first;
        heldBack.last = last;
        heldBack.start = start;
        heldBack.count = count;
        return;
    }
    ++engineRowWrites;
    copyCurrentVoice(*g, *voiceData, first, last, start, count);
}

void HB_AbstractBufferedVoiceCircuit::copyCurrentVoice(globalData& to, const globalData& from, int32_t first,
                                                       int32_t last, int32_t start, int32_t count) noexcept
{
    // a row the rendering voice left unwritten holds the engine's bits, which its refresh copied
    // or left as they stood
    const uint64_t left = (from.idleRows & globalData::kNoGraphRows) != 0 ? 0 : from.idleRows;
    rowWatch.noteWritten(copyVoiceRows(to, from, first, last, start, count), left);
}

bool HB_AbstractBufferedVoiceCircuit::renderVoiceModules(int32_t* start, int32_t* count,
                                                         circuitModule* voiceRecord,
                                                         globalData* voiceData) noexcept
{
    HB_AudioMan* engine = getOwner();
    const globalData* g = engine ? engine->getGlobalData() : nullptr;
    const int32_t lastVoice = g ? g->lastVoice : 0;
    const int32_t first = getFirstModulationOutput();
    int32_t last = first + getNumModulationOutputs() - 1;
    bool finished = false;
    DataHeader* header = getDataHeader();
    if (header && header->records)
        for (int32_t p = 0; p < header->runCount; ++p)
        {
            const int32_t index = header->runList[p];
            if (index < 0 || index >= header->recordCount) continue;
            circuitModule& own = header->records[index];
            if (!doesNothing(own) || !isPlainCall(own))
                finished = runVoiceModule(own, *voiceRecord, *start, *count, voiceData, finished, last);
        }
    publishCurrentVoice(voiceRecord->voice, lastVoice, first, last, *start, *count, voiceData);
    return finished;
}

bool HB_AbstractBufferedVoiceCircuit::runVoiceModule(circuitModule& own, const circuitModule& voiceRecord,
                                                     int32_t start, int32_t count, globalData* voiceData,
                                                     bool finished, int32_t& last) noexcept
{
    circuitModule copy;
    copyForVoice(copy, own, voiceRecord);
    if ((copy.switches & circuitModule::kProcessBit) == 0 || !copy.module) return finished;
    copy.switches = (finished ? (copy.switches | circuitModule::kVoiceEndedBit)
                              : (copy.switches & ~circuitModule::kVoiceEndedBit)) |
                    unreadIdleBit(modulatorsRest);
    runModule(this, start, count, &copy, voiceData);
    collectVoiceSources(copy.module, start, count, voiceData, last);
    HB_CircuitFade::takeFrom(own, copy);
    return finished || (copy.switches & circuitModule::kVoiceEndedBit) != 0;
}

// ---------------------------------------------------------------------------------------------
// A group of voices on one lane
//
// Each voice of a group does what renderVoice does for a sounding voice, in the same order; only
// the voices' steps interleave: all opens, then module by module each voice in turn, then all
// closes. That changes nothing a voice computes as long as no step of one voice reads what
// another's step between them wrote: a voice's modules write only its own record and buffers,
// and joinsVoiceGroup leaves out what would read or write the voices' shared state (fades and
// steals, settling, the circuit's own modulation); the voice the engine shows ends its group,
// since the voices after it read the rows it publishes.

// The group's voices that run one record, in the group's order: each voice's copy of it and its
// call; none when the record is not processed or fades.
struct HB_AbstractBufferedVoiceCircuit::GroupCalls
{
    circuitModule copies[VoiceGroup::kCapacity];
    GroupCall calls[VoiceGroup::kCapacity];
    int32_t count = 0;
};

// A module's modulation outputs that a voice's values hold: [begin, end).
struct HB_AbstractBufferedVoiceCircuit::OutputSpan
{
    int32_t begin = 0;
    int32_t end = 0;
};

bool HB_AbstractBufferedVoiceCircuit::joinsVoiceGroup(const VoiceEntry& entry, bool settling) noexcept
{
    const HB_VoiceManager::AVoiceHandle& handle = *entry.handle;
    if (settling || handle.state == HB_VoiceManager::kVoiceFree || handle.fadePending != 0) return false;
    const bool sounding = entry.silent == 0 || handle.state == HB_VoiceManager::kVoiceHolding;
    return sounding && !isActive();
}

void HB_AbstractBufferedVoiceCircuit::openGroupedVoice(VoiceGroup& group, VoiceEntry& entry, int32_t start,
                                                       int32_t count, circuitModule& moduleRecord,
                                                       globalData& g) noexcept
{
    if (group.count >= VoiceGroup::kCapacity) return;
    HB_VoiceManager::AVoiceHandle& handle = *entry.handle;
    if (handle.state == HB_VoiceManager::kVoiceHolding) entry.silent = 0;
    ManagedGlobalData* voiceData = entry.globals.get();
    try
    {
        voiceData->refreshFrom(g, modulationFirst, modulationLast, voiceChannelsRead, // never fading
                               valuesBeginVoiceWrites(g, *voiceData), unmovedFor(entry, g, start, count));
        refreshStatus(entry);
        beginVoice(&handle, voiceData, &start, &count);
    }
    catch (...)
    {
        // as renderVoiceGuarded: the voice is silent for this block
        HB_STD::logBoundaryException("voice render");
        voiceData->clearChannels();
        return;
    }
    prepareVoiceRecord(entry, moduleRecord, false, false, false);
    group.voices[group.count++] =
        GroupedVoice{&entry, start, count, getFirstModulationOutput() + getNumModulationOutputs() - 1, false};
}

void HB_AbstractBufferedVoiceCircuit::renderVoiceGroup(VoiceGroup& group, globalData& g) noexcept
{
    if (group.count == 0) return;
    if (group.count > 1 && blockLanes < 2) ++voiceGroupsRendered;
    runGroupModules(group);
    // On one lane each voice's values overwrite those of the voice before it in g, and no voice
    // reads them there: only the last one left standing is copied, once, and before the voice the
    // engine shows publishes over them, so g ends as it did with a copy per voice.
    HB_AudioMan* engine = getOwner();
    const globalData* shown = engine ? engine->getGlobalData() : nullptr;
    const ManagedGlobalData* owed = nullptr;
    for (int32_t k = 0; k < group.count; ++k)
    {
        const VoiceEntry& entry = *group.voices[k].entry;
        if (owed && shown && entry.moduleRecord->voice == shown->lastVoice)
            copyLaneZeroValues(g, *std::exchange(owed, nullptr), modulationFirst, modulationLast);
        closeGroupedVoice(group.voices[k], shown ? shown->lastVoice : 0);
        if (blockLanes < 2 && entry.handle->state != HB_VoiceManager::kVoiceFree) owed = entry.globals.get();
    }
    if (owed) copyLaneZeroValues(g, *owed, modulationFirst, modulationLast);
    group.count = 0;
}

void HB_AbstractBufferedVoiceCircuit::runGroupModules(VoiceGroup& group) noexcept
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records || group.count == 0) return;
    for (int32_t p = 0; p < header->runCount; ++p)
    {
        const int32_t index = header->runList[p];
        if (index < 0 || index >= header->recordCount) continue;
        circuitModule& own = header->records[index];
        if ((doesNothing(own) && isPlainCall(own)) || runGroupGrid(group, own) || runGroupProcess(group, own))
            continue;
        circuitModule shared;
        if (isPlainCall(own) && takeForGroup(shared, own, unreadIdleBit(modulatorsRest)))
        {
            const OutputSpan outputs = outputSpanOf(*own.module);
            for (int32_t k = 0; k + 1 < group.count; ++k)
            {
                GroupedVoice& voice = group.voices[k];
                circuitModule copy;
                copyForGroupVoice(copy, shared, *voice.entry->moduleRecord, voice.finished);
                runPlainModule(copy, outputs, voice);
            }
            // the last voice runs on the group's record itself: no voice copies it afterwards
            GroupedVoice& last = group.voices[group.count - 1];
            makeVoiceCopy(shared, *last.entry->moduleRecord, last.finished);
            runPlainModule(shared, outputs, last);
            continue;
        }
        for (int32_t k = 0; k < group.count; ++k)
        {
            GroupedVoice& voice = group.voices[k];
            voice.finished = runVoiceModule(own, *voice.entry->moduleRecord, voice.start, voice.count,
                                            voice.entry->globals.get(), voice.finished, voice.last);
        }
    }
}

// What runModule asks of the module per call, asked once for the group's voices.
bool HB_AbstractBufferedVoiceCircuit::isPlainCall(const circuitModule& own) noexcept
{
    HB_AudioObject* module = own.module;
    return module && own.process && !own.fading && !module->isActive() && !module->isMeasured();
}

HB_AbstractBufferedVoiceCircuit::OutputSpan
HB_AbstractBufferedVoiceCircuit::outputSpanOf(const HB_AudioObject& module) noexcept
{
    const int32_t first = module.getFirstModulationOutput();
    return {std::max(first, 0), std::min(first + module.getNumModulationOutputs(), kValueCount)};
}

// Inline: every voice's call of a group's module ends here, most with nothing to publish; a call
// that moved its span is rare.
[[gnu::always_inline]] inline void
HB_AbstractBufferedVoiceCircuit::collectCall(const circuitModule& call, OutputSpan outputs, globalData* g,
                                             int32_t start, int32_t count, GroupedVoice& voice) noexcept
{
    // a span that ends where the voice's does has its control index
    const bool sameIndex = start + count == voice.start + voice.count ||
                           controlIndex(start, count) == controlIndex(voice.start, voice.count);
    if (sameIndex && g) [[likely]]
        publishAndCollect(call.module, outputs.begin, outputs.end, start, count, g, voice.last);
    else
    {
        publishModulationOutputs(call.module, start, count, g);
        collectVoiceSources(call.module, voice.start, voice.count, g, voice.last);
    }
    voice.finished = voice.finished || (call.switches & circuitModule::kVoiceEndedBit) != 0;
}

// runModule's work for a plain record is the process call and the outputs' publication. A copy
// that did not fade leaves its fade fields as it took them: nothing to write back.
void HB_AbstractBufferedVoiceCircuit::runPlainModule(circuitModule& copy, OutputSpan outputs,
                                                     GroupedVoice& voice) noexcept
{
    globalData* g = voice.entry->globals.get();
    int32_t start = voice.start;
    int32_t count = voice.count;
    copy.process(&start, &count, &copy, g);
    collectCall(copy, outputs, g, start, count, voice);
}

// runModule of a grid record is its process function alone while the record is processed, does
// not fade and nothing modulates or times the grid: then the group's voices share one walk of the
// grid, cell by cell, and each voice's steps around it stay runVoiceModule's.
static_assert(HB_AbstractBufferedVoiceCircuit::kMaxVoices <= HB_GridCircuit::kMaxGroupCalls,
              "a grid takes a whole group in one call");

bool HB_AbstractBufferedVoiceCircuit::runGroupGrid(VoiceGroup& group, circuitModule& own) noexcept
{
    if (group.count < 2 || !HB_GridCircuit::runsGroups(own)) return false;
    HB_AudioObject* module = own.module;
    if (own.fading || module->isActive() || module->isMeasured()) return false;
    GroupCalls calls;
    openGroupCalls(group, own, calls);
    if (calls.count > 1 && blockLanes < 2) ++gridGroupsRendered;
    HB_GridCircuit::runGroup(calls.calls, calls.count);
    closeGroupCalls(group, own, calls);
    return true;
}

// As runGroupGrid, for a module with a group process function: the same copies and checks, one
// call for the group in place of runModule's process call per voice.
bool HB_AbstractBufferedVoiceCircuit::runGroupProcess(VoiceGroup& group, circuitModule& own) noexcept
{
    HB_AudioObject* module = own.module;
    if (group.count < 2 || !module || !own.process) return false;
    const GroupProcessEntry* entry = nullptr;
    for (int32_t i = 0; i < groupProcessCount && !entry; ++i)
        if (groupProcesses[i].module == module && groupProcesses[i].process == own.process)
            entry = &groupProcesses[i];
    if (!entry || own.fading || module->isActive() || module->isMeasured()) return false;
    GroupCalls calls;
    openGroupCalls(group, own, calls);
    if (calls.count > 1 && blockLanes < 2) ++processGroupsRendered;
    // four calls at a time, as the group process functions' lanes take them
    for (int32_t at = 0; at < calls.count; at += HB_GridCircuit::kMaxGroupVoices)
        entry->group(calls.calls + at, std::min(calls.count - at, HB_GridCircuit::kMaxGroupVoices));
    closeGroupCalls(group, own, calls);
    return true;
}

// Each voice of the group gets its own copy, as runModule would pass it: the record is read once
// for them all (takeForGroup).
void HB_AbstractBufferedVoiceCircuit::openGroupCalls(VoiceGroup& group, circuitModule& own,
                                                     GroupCalls& calls) noexcept
{
    calls.count = 0;
    circuitModule shared;
    if (!takeForGroup(shared, own, unreadIdleBit(modulatorsRest))) return;
    for (int32_t k = 0; k < group.count; ++k)
    {
        const GroupedVoice& voice = group.voices[k];
        circuitModule& copy = calls.copies[k];
        copyForGroupVoice(copy, shared, *voice.entry->moduleRecord, voice.finished);
        calls.calls[k] = GroupCall{&copy, voice.entry->globals.get(), voice.start, voice.count};
    }
    calls.count = group.count;
}

// As runModule after the process call: each voice's outputs at the span the call left and its
// finished flag. No copy of a call fades (openGroupCalls), so none moved its fade fields.
void HB_AbstractBufferedVoiceCircuit::closeGroupCalls(VoiceGroup& group, const circuitModule& own,
                                                      GroupCalls& calls) noexcept
{
    const OutputSpan outputs = outputSpanOf(*own.module);
    for (int32_t i = 0; i < calls.count; ++i)
    {
        const GroupCall& call = calls.calls[i];
        collectCall(calls.copies[i], outputs, call.g, call.start, call.count, group.voices[i]);
    }
}

void HB_AbstractBufferedVoiceCircuit::closeGroupedVoice(GroupedVoice& voice, int32_t shownVoice) noexcept
{
    VoiceEntry& entry = *voice.entry;
    HB_VoiceManager::AVoiceHandle& handle = *entry.handle;
    ManagedGlobalData* voiceData = entry.globals.get();
    publishCurrentVoice(entry.moduleRecord->voice, shownVoice, getFirstModulationOutput(), voice.last,
                        voice.start, voice.count, voiceData);
    try
    {
        // as renderVoice: on several lanes a finished voice sounds for the others until the join
        if (voice.finished && blockLanes >= 2)
            entry.finishHeldBack = entry.silent != 1;
        else
        {
            if (voice.finished && entry.silent != 1) voiceFinished(&handle);
            entry.silent = voice.finished ? 1 : 0;
        }
        endVoice(&handle, voiceData, &voice.start, &voice.count);
        noteLeftRows(*voiceData, rowWatch, endVoiceNotesRows, voice.start, voice.count);
    }
    catch (...)
    {
        HB_STD::logBoundaryException("voice render");
        voiceData->clearChannels();
    }
}

void HB_AbstractBufferedVoiceCircuit::renderVoiceModulators(int32_t* start, int32_t* count,
                                                            circuitModule* voiceRecord,
                                                            globalData* voiceData) noexcept
{
    HB_AudioMan* engine = getOwner();
    const globalData* g = engine ? engine->getGlobalData() : nullptr;
    const int32_t lastVoice = g ? g->lastVoice : 0;
    const int32_t first = getFirstModulationOutput();
    int32_t last = first + getNumModulationOutputs() - 1;
    // only the one voice the engine shows runs its modulators here, so their rests have one owner
    const uint32_t quiet =
        modulatorsRest && silentVoiceMode == kSilentRenderLastVoice ? circuitModule::kQuietVoiceBit : 0u;
    DataHeader* header = getDataHeader();
    if (header && header->records)
        for (int32_t p = 0; p < header->runCount; ++p)
        {
            const int32_t index = header->runList[p];
            if (index < 0 || index >= header->recordCount) continue;
            // the modules that are no modulators (the grid, the amplifier) are passed over uncopied
            if (!isModulatorRecord(header->records[index])) continue;
            circuitModule copy;
            copyForVoice(copy, header->records[index], *voiceRecord);
            if ((copy.switches & circuitModule::kProcessBit) == 0) continue;
            HB_AudioObject* module = copy.module;
            copy.switches |= quiet;
            runModule(this, *start, *count, &copy, voiceData);
            collectVoiceSources(module, *start, *count, voiceData, last);
        }
    publishCurrentVoice(voiceRecord->voice, lastVoice, first, last, *start, *count, voiceData);
}

// ---------------------------------------------------------------------------------------------
// Fade, cut and restart

void HB_AbstractBufferedVoiceCircuit::resetFade(HB_VoiceManager::AVoiceHandle& handle) noexcept
{
    handle.fadePending = 0;
    handle.restartAfterFade = 0;
    handle.fadeBlock = 0;
    handle.fadeBlockCount = 1;
    handle.restartOffset = 0;
    handle.fadeGain = 1.f;
}

void HB_AbstractBufferedVoiceCircuit::processVoiceFade(VoiceEntry& entry, globalData* voiceData,
                                                       int32_t* start, int32_t* count,
                                                       circuitModule* voiceRecord,
                                                       int32_t channelCount) noexcept
{
    HB_VoiceManager::AVoiceHandle& h = *entry.handle;
    const int32_t o = std::clamp(*start, 0, 4) * 16;
    const int32_t N = std::min(*count * 16, kBlockSamples - o);
    if (N < 1)
    {
        resetFade(h);
        return;
    }
    float* x[kBlockSamples / 4] = {}; // at most 16 channels
    const int32_t K = std::clamp(channelCount, 0, static_cast<int32_t>(std::size(x)));
    int32_t channels = 0;
    for (int32_t c = 0; c < K; ++c)
        if (float* buffer = voiceChannel(voiceData, c, o)) x[channels++] = buffer;

    const bool restart = h.restartAfterFade != 0;
    const int32_t B = std::max(h.fadeBlockCount, 1);
    const int32_t L = B - 1;
    const int32_t k = std::clamp(h.fadeBlock, 0, L);

    float T = 1.f;
    if (h.fadeBlockCount >= 2 && k < L)
    {
        const float ratio = static_cast<float>(k) / static_cast<float>(std::max(B - 2, 1));
        T = ratio * ratio * 0.0498f + 0.0002f;
    }

    // a steal lowers the level towards 0.01 of its start over the fade's sub-blocks
    float g1 = 1.f;
    if (restart)
    {
        const float g0 = h.fadeGain > 0.f && h.fadeGain <= 1.f ? h.fadeGain : 1.f;
        const double v = std::pow(0.01, 1.0 / B);
        const double r = N > 1 ? std::pow(v, 1.0 / (N - 1)) : 1.0;
        for (int32_t c = 0; c < channels; ++c)
        {
            double gain = g0;
            for (int32_t i = 0; i < N; ++i, gain *= r)
                x[c][i] *= static_cast<float>(gain);
        }
        g1 = static_cast<float>(g0 * v);
    }

    float P = 0.f;
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < N; ++i)
            P = std::max(P, std::fabs(x[c][i]));

    // the earliest zero crossing (or zero sample), else the earliest quietest sample
    float m = channels > 0 ? P : 0.f;
    int32_t cut = 0;
    for (int32_t j = 0; j < N && channels > 0; ++j)
    {
        float a = 0.f;
        bool crossing = false;
        for (int32_t c = 0; c < channels; ++c)
        {
            a = std::max(a, std::fabs(x[c][j]));
            if (j >= 1 && x[c][j - 1] * x[c][j] <= 0.f) crossing = true;
        }
        if (crossing)
        {
            cut = j;
            m = 0.f;
            break;
        }
        if (a < m)
        {
            cut = j;
            m = a;
        }
    }
    const float R = P > 1e-6f ? m / P : 0.f;

    if (k < L && R > T)
    {
        ++h.fadeBlock;
        if (restart) h.fadeGain = g1;
        return;
    }
    const float q = std::max(std::min(0.5f / std::sqrt(static_cast<float>(B)), 0.25f), 0.12f);
    if (!restart && k == L && R > q)
    {
        // a choke found no quiet point in time: fade the whole sub-block out
        for (int32_t c = 0; c < channels; ++c)
        {
            for (int32_t i = 0; i < N; ++i)
                x[c][i] *= N > 1 ? 1.f - static_cast<float>(i) / static_cast<float>(N - 1) : 0.f;
            x[c][N - 1] = 0.f;
        }
        resetFade(h);
        return;
    }

    // bend the old sound to exactly zero at the cut, silence after it
    for (int32_t c = 0; c < channels; ++c)
    {
        const float v = x[c][cut];
        for (int32_t i = 1; i < cut; ++i)
            x[c][i] -= static_cast<float>(i) * v / static_cast<float>(cut);
        std::fill(x[c] + cut, x[c] + N, 0.f); // exactly zero from the cut on, whatever the rounding
    }
    if (restart) restartStolenVoice(entry, voiceData, start, count, voiceRecord, channels, cut);
    resetFade(h);
}

void HB_AbstractBufferedVoiceCircuit::restartStolenVoice(VoiceEntry& entry, globalData* voiceData,
                                                         int32_t* start, int32_t* count,
                                                         circuitModule* voiceRecord, int32_t channels,
                                                         int32_t cut) noexcept
{
    HB_VoiceManager::AVoiceHandle& h = *entry.handle;
    const int32_t o = std::clamp(*start, 0, 4) * 16;
    const int32_t N = std::min(*count * 16, kBlockSamples - o);
    alignas(16) float old[kMaxSpliceChannels][kBlockSamples];
    for (int32_t c = 0; c < channels; ++c)
    {
        float* x = voiceChannel(voiceData, c, o);
        if (c < kMaxSpliceChannels) std::memcpy(old[c], x, sizeof(float) * static_cast<size_t>(N));
        std::fill(x, x + N, 0.f);
    }
    h.restartOffset = cut;

    // the modules reset their state for this voice before the new note renders
    if (HB_AudioMan* engine = getOwner())
    {
        HB_MidiEvent reset;
        reset.type = kMidiEventVoiceReset;
        reset.id = h.voiceNumber;
        reset.timeStamp = 0;
        engine->deliverMidiEvent(&reset, 0);
    }
    restartVoice(&h, voiceData, start, count);
    renderVoiceModules(start, count, voiceRecord, voiceData);
    voiceData->restarting = 0;

    // the old sound up to the cut, then the new note fading in from the cut
    const int32_t length = std::min(N - cut, kMaxSpliceSamples);
    const float s = length >= 2 ? 1.f / static_cast<float>(length - 1) : 0.f;
    for (int32_t c = 0; c < std::min(channels, kMaxSpliceChannels); ++c)
    {
        float* x = voiceChannel(voiceData, c, o);
        std::memcpy(x, old[c], sizeof(float) * static_cast<size_t>(cut));
        for (int32_t i = 0; i < length; ++i)
        {
            const float w = 1.f - static_cast<float>(i) * s;
            x[cut + i] = x[cut + i] * (1.f - w) + old[c][cut + i] * w;
        }
    }
}
