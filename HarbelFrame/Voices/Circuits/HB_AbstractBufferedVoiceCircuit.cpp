// The buffered voice circuit: construction, parameters, setup of the voices, event handling and
// the state provider. The block render is in HB_AbstractBufferedVoiceCircuitSchedule.cpp, the
// render of one voice in HB_AbstractBufferedVoiceCircuitVoice.cpp.

#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Midi/HB_MidiEvent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr uint32_t kVoiceCircuitFlags = kAOFlagCircuit;
constexpr uint32_t kLogicFlags = kParamFlagNotifyModule;
constexpr uint32_t kMultiCoreFlags = 0x1008080; // change hook, instance setting, no MIDI learn

// Every module below `first` (children, their descendants, following siblings).
template <class F> void forEachVoiceModule(HB_AudioObject* first, F&& visit)
{
    // Visits a module before its children and walks siblings in a loop, so recursion goes only as
    // deep as the tree. A null start visits nothing.
    for (HB_AudioObject* module = first; module; module = HB_AudioObject::asModule(module->getNextSibling()))
    {
        visit(module);
        forEachVoiceModule(HB_AudioObject::asModule(module->getFirstChild()), visit);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

HB_AbstractBufferedVoiceCircuit::HB_AbstractBufferedVoiceCircuit(HB_AudioMan* owner, const char* name,
                                                                 int32_t mode, int32_t channelCount,
                                                                 int32_t voiceCount)
    : HB_CircuitObject(owner, name, channelCount, mode), voiceCount(std::clamp(voiceCount, 1, kMaxVoices))
{
    // The argument hides the member of the same name. The lines below need this->voiceCount, the
    // limited number; the bare name would bring back the number asked for.
    if (voiceCount != this->voiceCount)
        HB_STD::debugPrint("HB_AbstractBufferedVoiceCircuit: %d voices asked, %d used", voiceCount,
                           this->voiceCount);
    // Needs the limited voice count, because it creates one parameter set per voice.
    buildParameters();
    extraParamCount = this->voiceCount * kNumVoiceParams + kNumGlobalParams;
    // More workers than voices would have nothing to do, hence the smaller of the two numbers.
    workerCount = std::min(this->voiceCount, kMaxWorkers);
    setVoiceCount(this->voiceCount);
    setVoiceMultiplier(this->voiceCount); // the children's voice data, once per voice
    // The total must agree with what getParamInfo can answer: the circuit's own parameters first,
    // then the extra ones counted above.
    setModuleProperties(kVoiceCircuitFlags, getBaseParameterCount() + extraParamCount, channelCount, 0, 0);
}

HB_AbstractBufferedVoiceCircuit::~HB_AbstractBufferedVoiceCircuit()
{
    logicOptionNames.reset();
    voiceLogics.clear();
    voices.clear();
    workerData.clear();
    clearWorkers();
    tasks.clear();
}

// Creates the records that getExtraParamInfo hands out by address. Each voice gets a copy of one
// template, and only the names are then changed.
void HB_AbstractBufferedVoiceCircuit::buildParameters()
{
    // The range stays 0 to 0 until addVoiceLogic raises the maximum.
    globalParams.emplace(
        kParamLogic,
        HB_parameter("Logic", "Voice Logic", k_int, kUnitGeneric, 0.f, 0.f, 0.f).withFlags(kLogicFlags));
    globalParams.emplace(
        kParamMultiCore,
        HB_parameter("MCAct", "Multi Core", k_int, kUnitGeneric, 0.f, 1.f, 0.f).withFlags(kMultiCoreFlags));
    std::map<int32_t, HB_parameter> voiceTemplate;
    voiceTemplate.emplace(kParamVoiceMeter,
                          HB_parameter("Meter", "Activity Meter", k_meter, kUnitGeneric, 0.f, 1.f, 0.f));
    voiceParams.assign(static_cast<size_t>(voiceCount), voiceTemplate);
    for (int32_t v = 0; v < voiceCount; ++v)
        for (auto& [key, entry] : voiceParams[static_cast<size_t>(v)])
        {
            // Names are put together from the untouched template. For v = 2 the results are
            // "V3Meter" and "Voice 3 Activity Meter".
            const HB_parameter& model = voiceTemplate.at(key);
            char shortName[HB_parameter::kShortNameSize] = {};
            HB_STD::sprintv(shortName, "V%d%s", v + 1, model.shortName);
            // Cuts the name at the permitted length, which matters for voice numbers with more
            // digits.
            shortName[HB_parameter::kMaxShortNameLength] = 0;
            std::memcpy(entry.shortName, shortName, sizeof(entry.shortName));
            char longName[HB_parameter::kLongNameSize] = {};
            HB_STD::sprintv(longName, "Voice %d %s", v + 1, model.longName);
            std::memcpy(entry.longName, longName, sizeof(entry.longName));
        }
}

// ---------------------------------------------------------------------------------------------
// Configuration

void HB_AbstractBufferedVoiceCircuit::setSilentVoiceMode(int32_t mode)
{
    silentVoiceMode = mode;
}

void HB_AbstractBufferedVoiceCircuit::setSettleTime(float milliseconds)
{
    settleTime = milliseconds;
}

void HB_AbstractBufferedVoiceCircuit::setSharedVoiceQueue(int32_t on)
{
    // Stores exactly 0 or 1, so -3 becomes 1.
    sharedQueueMode = on != 0 ? 1 : 0;
}

// The old mixer is released first so that it no longer refers to this circuit. Null is allowed and
// leaves the circuit without a mixer; the channels are recomputed either way, since they depend on
// what the mixer reads.
void HB_AbstractBufferedVoiceCircuit::setVoiceMixer(HB_ABufferedVoiceMixer* mixer)
{
    if (voiceMixer) voiceMixer->setVoiceStateProvider(nullptr);
    voiceMixer = mixer;
    if (voiceMixer) voiceMixer->setVoiceStateProvider(this);
    computeVoiceChannels();
}

void HB_AbstractBufferedVoiceCircuit::setGroupProcess(HB_AudioObject* module, HB_ProcessFunction process,
                                                      GroupProcessFunction group)
{
    // Looks for the module before checking for room, so a second registration replaces the first,
    // even in a full table, and a module never takes two entries.
    for (int32_t i = 0; i < groupProcessCount; ++i)
        if (groupProcesses[i].module == module)
        {
            groupProcesses[i] = GroupProcessEntry{module, process, group};
            return;
        }
    if (groupProcessCount >= kMaxGroupProcesses)
    {
        HB_STD::debugPrint("HB_AbstractBufferedVoiceCircuit: no room for the group process of %s",
                           module ? module->getName() : "?");
        return;
    }
    groupProcesses[groupProcessCount++] = GroupProcessEntry{module, process, group};
}

void HB_AbstractBufferedVoiceCircuit::resetSettleClock()
{
    settleClock = 0.f;
}

// The position in voiceLogics is the value of the Logic parameter, so the order of calls matters:
// the third logic added gets value 2 and raises the maximum to 2. The first one added is what
// setup selects.
void HB_AbstractBufferedVoiceCircuit::addVoiceLogic(HB_VoiceManager::VoiceLogicModule* module)
{
    if (!module) return;
    voiceLogics.push_back(LogicEntry{module, module->getLongName()});
    globalParams.at(kParamLogic).maxValue = static_cast<float>(voiceLogics.size() - 1);
    add(module);
}

// ---------------------------------------------------------------------------------------------
// Overrides of the circuit

void HB_AbstractBufferedVoiceCircuit::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                                     void* data)
{
    HB_CircuitObject::receiveMessage(sender, message, value, data);
}

void HB_AbstractBufferedVoiceCircuit::add(HB_Tree* child)
{
    HB_CircuitObject::add(child);
    // The parent is tested after the base call, because only then is it known whether the child
    // ended up directly under this circuit.
    if (HB_AudioObject* module = asModule(child); module && module->getParent() == this)
        module->releaseSharedMemory(getSharedMemoryRecord());
}

int32_t HB_AbstractBufferedVoiceCircuit::getDataSize()
{
    return HB_CircuitObject::getDataSize() + kExtraDataBytes;
}

int32_t* HB_AbstractBufferedVoiceCircuit::getExtraCells()
{
    // Gives null as long as there is no data header or free area, so callers have to test the
    // result before using a cell.
    DataHeader* header = getDataHeader();
    return header && header->freeArea ? reinterpret_cast<int32_t*>(header->freeArea) : nullptr;
}

// The extra parameters are the global ones followed by one block per voice. With 2 globals and 1
// entry per voice, extra 5 gives v = 3 and key = 0. The lookups use at(), which throws for a key
// that buildParameters did not create, so the constants and the maps must change together.
const HB_parameter* HB_AbstractBufferedVoiceCircuit::getExtraParamInfo(int32_t extra)
{
    if (extra < 0 || extra >= extraParamCount) return nullptr;
    if (extra < kNumGlobalParams) return &globalParams.at(extra);
    const int32_t v = (extra - kNumGlobalParams) / kNumVoiceParams;
    const int32_t key = (extra - kNumGlobalParams) % kNumVoiceParams;
    return &voiceParams[static_cast<size_t>(v)].at(key);
}

const HB_parameter* HB_AbstractBufferedVoiceCircuit::getParamInfo(int32_t index)
{
    const int32_t base = getBaseParameterCount();
    if (index < base) return HB_CircuitObject::getParamInfo(index);
    return getExtraParamInfo(index - base);
}

void* HB_AbstractBufferedVoiceCircuit::getParameterPointer(int32_t index)
{
    const int32_t base = getBaseParameterCount();
    if (index < base) return HB_CircuitObject::getParameterPointer(index);
    int32_t* cells = getExtraCells();
    const int32_t extra = index - base;
    // The cells use the same numbering as the extra parameters, with the meters last, one per
    // voice. An index behind the last meter has no cell and gives null.
    if (!cells || extra >= kCellFirstMeter + voiceCount) return nullptr;
    return cells + extra;
}

int32_t HB_AbstractBufferedVoiceCircuit::getOptionNames(int32_t index, const HB_Name32** names)
{
    const int32_t base = getBaseParameterCount();
    if (index < base) return HB_CircuitObject::getOptionNames(index, names);
    // Cleared first, so that extra parameters without options leave a null pointer and not an old
    // one.
    if (names) *names = nullptr;
    switch (index - base)
    {
    case kParamLogic:
    {
        const size_t n = voiceLogics.size();
        // Built anew on each call, which frees the previous array: a pointer from an earlier call
        // is invalid after the next. One element is allocated even without logics, so the pointer
        // is not null while the count returned is 0.
        logicOptionNames = std::make_unique<HB_Name32[]>(std::max<size_t>(n, 1));
        for (size_t i = 0; i < n; ++i)
        {
            // Zeroing first and copying one character less than the size keeps long names
            // terminated.
            std::memset(logicOptionNames[i], 0, sizeof(HB_Name32));
            std::strncpy(logicOptionNames[i], voiceLogics[i].name.c_str(), sizeof(HB_Name32) - 1);
        }
        if (names) *names = logicOptionNames.get();
        return static_cast<int32_t>(n);
    }
    case kParamMultiCore:
        if (names) *names = multiCoreOptions;
        return 2;
    default:
        return 0;
    }
}

int32_t HB_AbstractBufferedVoiceCircuit::roundLogicValue(float value)
{
    // NaN and infinities become -1, which attachLogic rejects, so the current logic stays.
    if (!std::isfinite(value)) return -1;
    // The constant just below one half sends exact halves toward zero: 1.5 gives 1, 1.6 gives 2
    // and -0.6 gives -1. The limit below keeps the conversion to int32_t in range.
    const double v = value >= 0.f ? value + 0.49999997 : value - 0.49999997;
    return static_cast<int32_t>(std::clamp(v, -1e9, 1e9));
}

void HB_AbstractBufferedVoiceCircuit::attachLogic(int32_t index, float value)
{
    if (index < 0 || index >= static_cast<int32_t>(voiceLogics.size())) return;
    HB_VoiceManager::VoiceLogicModule* module = voiceLogics[static_cast<size_t>(index)].module;
    // The manager receives the unrounded value, and voiceLogicChanged follows once the new logic
    // is in place.
    voiceManager.setVoiceLogic(module, value);
    voiceLogicChanged(module);
}

void HB_AbstractBufferedVoiceCircuit::parameterChanged(int32_t* index, float* value, float* secondValue)
{
    if (!index || !value) return;
    const int32_t base = getBaseParameterCount();
    // Only Logic is acted on among the extra parameters. Multi Core needs no action, as
    // isMultiCoreOn reads its cell whenever asked.
    if (*index < base)
    {
        HB_CircuitObject::parameterChanged(index, value, secondValue);
        return;
    }
    // a value that rounds outside the registered logics keeps the current one
    if (*index - base == kParamLogic) attachLogic(roundLogicValue(*value), *value);
}

HB_ProcessFunction HB_AbstractBufferedVoiceCircuit::getProcessFunction(globalData*)
{
    return &HB_AbstractBufferedVoiceCircuit::blockProcess;
}

void HB_AbstractBufferedVoiceCircuit::computeModulationRange()
{
    // Starts as an empty range, with first above last, and stays so when no module has modulation
    // outputs. A module with 4 outputs from 10 on widens it to cover 10 to 13.
    modulationFirst = 128;
    modulationLast = 0;
    forEachVoiceModule(getFirstChildModule(),
                       [this](HB_AudioObject* module)
                       {
                           const int32_t n = module->getNumModulationOutputs();
                           if (n <= 0) return;
                           const int32_t first = module->getFirstModulationOutput();
                           modulationFirst = std::min(modulationFirst, first);
                           // the whole range of the module's outputs, not just its first index
                           modulationLast = std::max(modulationLast, first + n - 1);
                       });
}

void HB_AbstractBufferedVoiceCircuit::computeVoiceChannels()
{
    // without a mixer, what reads the voices' outputs is not known
    const uint64_t mixed = voiceMixer ? voiceMixer->getVoiceChannelsRead() : kAllChannels;
    // The mixer's channels are passed in and also added to the result, so they stay marked as read
    // whatever the circuit answers.
    voiceChannelsRead = HB_CircuitObject::getChannelsReadFor(circuitModule{}, 0, mixed) | mixed;
}

void HB_AbstractBufferedVoiceCircuit::activate()
{
    // Both results depend on the module tree and the mixer, so they are taken again as these stand
    // at activation.
    computeModulationRange();
    computeVoiceChannels();
    voiceManager.reset();
    // the voices the reset stopped render no block of their own after it: as in a new engine,
    // nothing of the sound before reaches the effects it cleared
    for (VoiceEntry& entry : voices)
        entry.silent = 1;
    settleClock = 0.f;
    rowWatch.reset();
    // Called last, when the manager, the silent marks, the clock and the row watch are already
    // back at their start.
    voicesReset();
}

// ---------------------------------------------------------------------------------------------
// Setup

void HB_AbstractBufferedVoiceCircuit::setup(globalData* g)
{
    // The steps build on each other: the voices are created before the first logic is set, and
    // voicesCreated comes last, when handles, logic and mixer are connected. The logic value 0
    // matches the default of the Logic parameter.
    HB_CircuitObject::setup(g);
    voiceDataStride = computeVoiceCopySize(getFirstChildModule());
    startWorkers();
    createVoices(g);
    if (!voiceLogics.empty()) voiceManager.setVoiceLogic(voiceLogics.front().module, 0.f);
    if (voiceMixer) voiceMixer->setVoiceStateProvider(this);
    voicesCreated(g);
}

void HB_AbstractBufferedVoiceCircuit::createVoices(globalData* g)
{
    // Removes the voices of an earlier setup. Without global data the list stays empty, and
    // getVoiceEntry then gives null for each number.
    voices.clear();
    if (!g) return;
    HB_AudioMan* engine = getOwner();
    const int32_t busChannels = engine && engine->getProcessDescription()
                                    ? static_cast<int32_t>(engine->getProcessDescription()->channelsPerBusMax)
                                    : 0;
    std::vector<HB_VoiceManager::AVoiceHandle*> handles;
    voices.reserve(static_cast<size_t>(voiceCount));
    for (int32_t v = 0; v < voiceCount; ++v)
    {
        VoiceEntry entry;
        entry.moduleRecord = std::make_shared<circuitModule>();
        std::memset(static_cast<void*>(entry.moduleRecord.get()), 0, sizeof(circuitModule));
        entry.moduleRecord->displayFlag = 1;
        entry.moduleRecord->fadeTime = circuitModule::kDefaultFadeTime;
        // Every voice works on its own copy of the global data, with room for the bus channels on
        // top: 16 channels and 8 bus channels make 24. A negative channel count is taken as 0.
        entry.globals = std::make_shared<ManagedGlobalData>(*g, std::max(g->numChannels, 0) + busChannels);
        entry.handle.reset(initVoiceHandle(v));
        // The copy brought along the engine's modulation values; a voice starts from 0 instead.
        std::fill(std::begin(entry.globals->modValues), std::end(entry.globals->modValues), 0.f);
        entry.silent = 1;
        // The raw pointer is taken before the entry is moved and stays valid, because the move
        // passes on ownership and leaves the handle where it is.
        handles.push_back(entry.handle.get());
        voices.push_back(std::move(entry));
    }
    // The manager works with plain pointers while the entries own the handles, so replacing the
    // entries calls for a new handle list.
    voiceManager.setVoiceHandles(handles);
}

// ---------------------------------------------------------------------------------------------
// Events

namespace
{

// A choke ends a note at once: a channel or key of -1 stands for every one.
void chokeNote(HB_VoiceManager::Control& voiceManager, uint32_t timeStamp, int32_t channel, int32_t key)
{
    const auto isNote = [=](int32_t c, int32_t k)
    { return (key < 0 || k == key) && (channel < 0 || c == channel); };
    // every voice sounding the note, held or in its release, is cut at its next quiet point (the
    // choke fade, whatever the release-fade setting); the fade ends the voice
    for (uint32_t v = 0; v < voiceManager.getNumVoices(); ++v)
    {
        HB_VoiceManager::AVoiceHandle* voice = voiceManager.getVoice(v);
        // A voice already fading is left alone, so that a second choke does not start its fade
        // again.
        if (!voice || !voice->sounding || voice->fading) continue;
        if (std::none_of(voice->notes.begin(), voice->notes.end(),
                         [&](const HB_VoiceManager::VoiceNote& n) { return isNote(n.channel, n.key); }))
            continue;
        voice->captureFadeState();
        voice->requestFade(false, static_cast<uint32_t>(voiceManager.getReleaseFadeLength()));
    }
    // and the note is no longer held (a key may be held more than once on a channel)
    for (uint32_t i = 0; i < voiceManager.getNumHeldNotes();)
    {
        // The index moves on only when an entry is kept. After a match the next held note may have
        // taken the same place, and stepping on would miss a key held twice.
        const HB_VoiceManager::HeldNote* held = voiceManager.getHeldNote(i);
        if (!held || !isNote(held->channel, held->key))
        {
            ++i;
            continue;
        }
        voiceManager.noteOff(timeStamp, held->channel, held->key); // removes it: look at i again
    }
}

} // namespace

// Sorts events into all sound off, choke and note on; other types are ignored. A release arrives
// as a note-on whose field2 is not above 0.
void HB_AbstractBufferedVoiceCircuit::handleEventFields(int32_t type, int32_t id, uint32_t timeStamp,
                                                        float field1, float field2)
{
    if (type == kMidiEventAllSoundOff)
    {
        voiceManager.allNotesOff(timeStamp);
        return;
    }
    if (type == kMidiEventNoteChoke)
    {
        // -1 chokes every channel or key; other strays are dropped quietly (audio thread)
        const int32_t key = field1 < 0.f ? -1 : HB_MidiEvent::roundKey(field1);
        if (id >= -1 && id <= 15 && key >= -1 && key <= 127) chokeNote(voiceManager, timeStamp, id, key);
        return;
    }
    if (type != kMidiEventNoteOn) return;
    const int32_t note = HB_MidiEvent::roundKey(field1);
    if (id < 0 || id > 15 || note < 0 || note > 127) return; // wildcards and strays, quietly: audio thread
    // Velocities are limited to 127 and rounded to the nearest integer: 200 gives 127 and 64.5
    // gives 65.
    if (field2 > 0.f)
        voiceManager.noteOn(timeStamp, id, note,
                            static_cast<int32_t>(std::floor(std::min(field2, 127.f) + 0.5f)));
    else
        voiceManager.noteOff(timeStamp, id, note);
}

// ---------------------------------------------------------------------------------------------
// State provider

int32_t HB_AbstractBufferedVoiceCircuit::getNumVoices()
{
    return voiceCount;
}

int32_t HB_AbstractBufferedVoiceCircuit::getNumAssignedVoices()
{
    // Two 32-bit numbers share the value: 4 in the lower half and 2 in the upper half give 8
    // voices.
    const uint64_t layout = voiceManager.getStackLayout();
    return static_cast<int32_t>((layout & 0xFFFFFFFFu) * (layout >> 32));
}

// The range check the per-voice getters share. It compares with the voices built, not with
// voiceCount, so it also holds before setup.
HB_AbstractBufferedVoiceCircuit::VoiceEntry* HB_AbstractBufferedVoiceCircuit::getVoiceEntry(int32_t voice)
{
    return voice >= 0 && voice < static_cast<int32_t>(voices.size()) ? &voices[static_cast<size_t>(voice)]
                                                                     : nullptr;
}

globalData* HB_AbstractBufferedVoiceCircuit::getVoiceGlobalData(int32_t voice)
{
    VoiceEntry* entry = getVoiceEntry(voice);
    if (!entry) return nullptr;
    // Brings a kept voice up to date before its data is handed out. getVoiceOutputs gives the same
    // record without this step.
    catchUpKeptVoice(*entry);
    return entry->globals.get();
}

globalData* HB_AbstractBufferedVoiceCircuit::getVoiceOutputs(int32_t voice)
{
    VoiceEntry* entry = getVoiceEntry(voice);
    return entry ? entry->globals.get() : nullptr;
}

bool HB_AbstractBufferedVoiceCircuit::isOwnModulationOutput(int32_t index)
{
    const int32_t first = getFirstModulationOutput();
    // A negative first index means there are no outputs. With first = 10 and 3 outputs, 10 to 12
    // belong to the circuit.
    return first >= 0 && index >= first && index < first + getNumModulationOutputs();
}

bool HB_AbstractBufferedVoiceCircuit::areVoiceChannelsClear(int32_t voice)
{
    VoiceEntry* entry = getVoiceEntry(voice);
    return entry && entry->globals && entry->globals->areChannelsClear();
}

// Fills one pointer per voice and returns a bit for each voice whose channels are clear: voices 0
// and 3 give 9. The bits sit in 32-bit words, so count must not exceed 32. Places beyond the
// voices built get null and no bit.
uint32_t HB_AbstractBufferedVoiceCircuit::getAllVoiceOutputs(int32_t count, globalData** outputs)
{
    uint32_t clear = 0;
    const int32_t built = static_cast<int32_t>(voices.size());
    for (int32_t i = 0; i < count; ++i)
    {
        ManagedGlobalData* record = i < built ? voices[static_cast<size_t>(i)].globals.get() : nullptr;
        outputs[i] = record;
        if (record && record->areChannelsClear()) clear |= 1u << i;
    }
    return clear;
}

namespace
{

// A sub-block as notePlusZeroChannels keeps it: ticks from bit 8 on, start and count below.
uint64_t subBlockKey(uint64_t ticks, int32_t start, int32_t count) noexcept
{
    // Tick 100 with start 3 and count 4 gives 25600 + 48 + 4 = 25652. Only four bits of start and
    // count are kept, so 16 looks like 0 and different sub-blocks can share a key.
    return (ticks << 8) | (static_cast<uint64_t>(start & 15) << 4) | static_cast<uint64_t>(count & 15);
}

// The record's module is the last the circuit's run list names, and it does not fade.
bool endsRunList(const HB_CircuitObject::DataHeader* header, const circuitModule& record) noexcept
{
    // Falls back to -1 for a missing or empty run list, which the return below refuses before it
    // is used as an index.
    const int32_t last =
        header && header->runList && header->runCount > 0 ? header->runList[header->runCount - 1] : -1;
    return header && header->records && last >= 0 && last < header->recordCount &&
           header->records[last].module == record.module && record.module && !record.fading;
}

} // namespace

bool HB_AbstractBufferedVoiceCircuit::getPlusZeroChannels(int32_t count, uint64_t totalTicks, int32_t start,
                                                          int32_t n, uint64_t* out)
{
    // One comparison answers the common case in which nothing was noted for this sub-block; out is
    // then left unwritten.
    if (plusZeroNoted.load(std::memory_order_relaxed) != subBlockKey(totalTicks, start, n)) return false;
    const int32_t built = static_cast<int32_t>(voices.size());
    for (int32_t i = 0; i < count; ++i)
    {
        const ManagedGlobalData* record = i < built ? voices[static_cast<size_t>(i)].globals.get() : nullptr;
        // The full position is passed again, so the shortened key above is not the only test.
        // Voices not built report no channels.
        out[i] = record ? record->getPlusZeroChannels(totalTicks, start, n) : 0;
    }
    return true;
}

void HB_AbstractBufferedVoiceCircuit::notePlusZeroChannels(const circuitModule& record, globalData& voiceData,
                                                           int32_t start, int32_t count,
                                                           uint64_t channels) noexcept
{
    VoiceEntry* entry = getVoiceEntry(record.voice);
    // Accepts the note only if the data is the voice's own record; a block rendered into another
    // buffer says nothing about the voice's channels.
    if (!entry || entry->globals.get() != &voiceData) return;
    // A missing handle counts as fading, so nothing is kept for it.
    const bool fades = !entry->handle || entry->handle->fadePending != 0;
    // the run list is asked only when there is something to keep
    const bool kept = channels != 0 && !fades && endsRunList(getDataHeader(), record);
    // Called with 0 too, so that what was noted earlier for this voice does not stand for a block
    // that failed the conditions.
    entry->globals->notePlusZeroChannels(kept ? channels : 0, voiceData.totalTicks, start, count);
    // a key that may stand for another sub-block only makes the mixer ask the voices in vain
    const uint64_t key = subBlockKey(voiceData.totalTicks, start, count);
    // Stores only on a change, which spares threads sharing this value needless writes to the same
    // cache line. Relaxed order means the key does not make other data visible to its reader.
    if (plusZeroNoted.load(std::memory_order_relaxed) != key)
        plusZeroNoted.store(key, std::memory_order_relaxed);
}

HB_VoiceStatus HB_AbstractBufferedVoiceCircuit::getVoiceState(int32_t voice)
{
    VoiceEntry* entry = getVoiceEntry(voice);
    return entry ? entry->status : HB_VoiceStatus{};
}

int32_t HB_AbstractBufferedVoiceCircuit::getLastVoice()
{
    // The manager's negative number for "none started yet" becomes voice 0, so callers always get
    // a number that is not negative.
    return std::max(voiceManager.getLastStartVoice(), 0);
}

int32_t HB_AbstractBufferedVoiceCircuit::getLastVoiceTime()
{
    return voiceManager.getLastStartVoice() < 0 ? 0 : std::max(voiceManager.getLastStartTime(), 0);
}

int32_t HB_AbstractBufferedVoiceCircuit::isVoiceSilent(const HB_VoiceManager::AVoiceHandle* handle)
{
    // voices are built in voice-number order: look there first, callers ask for every voice
    if (handle && handle->voiceNumber >= 0 && handle->voiceNumber < static_cast<int32_t>(voices.size()))
        if (const VoiceEntry& entry = voices[static_cast<size_t>(handle->voiceNumber)];
            entry.handle.get() == handle)
            return entry.silent == 0 ? 0 : 1;
    // Searches the whole list when the voice number does not lead to this very handle. A null or
    // unknown handle ends as silent.
    for (const VoiceEntry& entry : voices)
        if (handle && entry.handle.get() == handle) return entry.silent == 0 ? 0 : 1;
    return 1;
}

void HB_AbstractBufferedVoiceCircuit::restartVoice(HB_VoiceManager::AVoiceHandle*, globalData*, int32_t*,
                                                   int32_t*)
{
}

bool HB_AbstractBufferedVoiceCircuit::keepQuietVoice(HB_VoiceManager::AVoiceHandle*, const globalData&,
                                                     ManagedGlobalData&, int32_t, int32_t) noexcept
{
    // This implementation never keeps a voice.
    return false;
}

float HB_AbstractBufferedVoiceCircuit::getVoiceMeter(int32_t voice)
{
    int32_t* cells = getExtraCells();
    if (!cells || voice < 0 || voice >= voiceCount) return 0.f;
    // The cells are declared as integers, but the meter cells hold floats, so they are read as
    // such.
    return reinterpret_cast<float*>(cells)[kCellFirstMeter + voice];
}

bool HB_AbstractBufferedVoiceCircuit::isMultiCoreOn()
{
    int32_t* cells = getExtraCells();
    // Reads as off while the cells do not exist yet.
    return cells && cells[kCellMultiCore] != 0;
}
