// The simple buffered voice circuit: construction, parameters, the handle factory, the voice
// queries, the note counter and the reset of the controller sources. Events are in
// HB_SimpleBufferedVoiceCircuitEvents.cpp, the modulation buffers in
// HB_SimpleBufferedVoiceCircuitModulation.cpp.

#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Patch/HB_ModSourceName.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include <emmintrin.h>

namespace
{

constexpr uint32_t kNVoicesFlags = 0x1000084; // change hook, automatable, no MIDI learn
constexpr int32_t kNVoicesRevision = 16279;
// This circuit's single int32_t sits right behind the base's extra cells, and getDataSize() adds
// the four bytes for it. The two must change together: another cell here needs another int32_t
// there.
constexpr int32_t kNVoicesCell = HB_AbstractBufferedVoiceCircuit::kNumExtraCells; // after the base's cells

// Descriptor words of the kinds: high half, low half.
struct KindDescription
{
    const char* label;
    uint16_t high;
    uint16_t low;
};
// Indexed by kind number, so a row's place is part of its meaning. getModulationSourceLabel packs
// the two halves into one word: the Gate row's 65 and 2 become 0x00410002.
constexpr KindDescription kKinds[HB_SimpleBufferedVoiceCircuit::kNumKinds] = {
    {"KeyFollow", 0, 13}, {"Gate", 65, 2},       {"Trigger", 10, 2},    {"Velocity", 3, 0},
    {"Release", 10, 2},   {"Pressure", 4, 10},   {"Voice Index", 0, 1}, {"Random", 10, 1},
    {"Alternate", 10, 1}, {"Hold Pedal", 10, 2}, {"Constant", 10, 0},
};
// The order in which an output's kind is looked up.
constexpr int32_t kLabelOrder[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 6};

// A voice's channel and note in one word, the channel in the high half.
uint32_t voiceNoteKey(int16_t channel, int16_t note)
{
    // Each value goes through uint16_t before it is widened. A note of -1 widened directly would
    // sign-extend to 0xFFFFFFFF and overwrite the channel half; this way it fills the low half
    // alone. Channel 1 with note 60 gives 0x0001003C.
    return (static_cast<uint32_t>(static_cast<uint16_t>(channel)) << 16) | static_cast<uint16_t>(note);
}

// How many of the keys match a channel and a note, -1 matching any; four keys a step.
int32_t countVoicesOnNote(const uint32_t* keys, int32_t n, int16_t channel, int16_t note)
{
    // A -1 clears its half of the mask, and the same mask is applied to the wanted key, so the
    // 0xFFFF that -1 packs to drops out as well. Channel -1 with note 60 gives mask 0x0000FFFF and
    // wanted 0x0000003C. With both at -1 the mask is 0 and every key matches.
    const uint32_t mask = (channel == -1 ? 0u : 0xFFFF0000u) | (note == -1 ? 0u : 0xFFFFu);
    const uint32_t wanted = voiceNoteKey(channel, note) & mask;
    const __m128i maskFour = _mm_set1_epi32(static_cast<int32_t>(mask));
    const __m128i wantedFour = _mm_set1_epi32(static_cast<int32_t>(wanted));
    __m128i matches = _mm_setzero_si128(); // -1 per match, lane by lane
    int32_t k = 0;
    for (; k + 4 <= n; k += 4)
    {
        // An unaligned load, because callers pass plain uint32_t arrays that promise no 16-byte
        // alignment.
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + k));
        // The comparison sets all bits of a matching lane, which reads as -1, so adding the
        // results counts downwards. The sign is turned once after the loop.
        matches = _mm_add_epi32(matches, _mm_cmpeq_epi32(_mm_and_si128(four, maskFour), wantedFour));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), matches);
    int32_t count = -(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    // Up to three keys remain after the steps of four: with n = 6, one step takes keys 0 to 3 and
    // this loop takes keys 4 and 5.
    for (; k < n; ++k)
        count += (keys[k] & mask) == wanted;
    return count;
}

struct ControllerName
{
    const char* shortName;
    const char* longName;
};
// Entry c names the source of controllers[c]. resetControllerBuffers asks the engine for the short
// name first and tries the long one when that finds nothing.
constexpr ControllerName kVoiceControllerNames[HB_SimpleBufferedVoiceCircuit::kNumControllers] = {
    {"PitchW", "PitchWheel"}, {"ModWhl", "ModWheel"}, {"CtrlA", "Control A"}, {"CtrlB", "Control B"},
    {"CtrlC", "Control C"},   {"CtrlD", "Control D"}, {"Hold", "Hold Pedal"},
};

uint32_t descriptor(uint16_t high, uint16_t low)
{
    return (static_cast<uint32_t>(high) << 16) | low;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

HB_SimpleBufferedVoiceCircuit::HB_SimpleBufferedVoiceCircuit(HB_AudioMan* owner, const char* name,
                                                             int32_t mode, int32_t channelCount,
                                                             int32_t voiceCount)
    : HB_AbstractBufferedVoiceCircuit(owner, name, mode, channelCount, voiceCount),
      voiceParamInfo(HB_parameter("NVoices", "Num Voices", k_int, kUnitGeneric, 1.f, 1.f, 1.f)
                         .withFlags(kNVoicesFlags)
                         .withRevision(kNVoicesRevision))
{
    // The voice count is read from the constructed base, so the 1s given to the parameter above
    // are replaced here. The default also serves getNVoices() while there are no extra cells.
    voiceParamInfo.maxValue = static_cast<float>(getVoiceCount());
    voiceParamInfo.defaultValue = static_cast<float>(getVoiceCount());
    // Comes before buildModulationKinds, which hands getNumParameters() on to setModuleProperties.
    raiseParameterCount(ownParameterCount);
    // The order of this list fixes the output numbers: key follow 0, gate 1, trigger 2, velocity
    // 3, pressure 4. The other kinds stay at -1 and are not produced.
    buildModulationKinds({kKindKeyFollow, kKindGate, kKindTrigger, kKindVelocity, kKindPressure});
    // both of beginVoice's roads (a note and a fading one) write every value: the taken column of
    // the rows below the held values (but those of rows that stood, which hold it), then the held values
    beginVoiceWritesValues = true;
    endVoiceNotesRows = true;
    // Comes last because it hands the forwarder to the engine, which can ask this circuit for
    // counts from then on.
    noteCounter.attach(this, owner);
}

HB_SimpleBufferedVoiceCircuit::~HB_SimpleBufferedVoiceCircuit()
{
    // the engine must not keep asking a counter that is gone
    noteCounter.detach();
}

// Numbers the outputs in list order and rebuilds the lane table to match. A kind out of range is
// skipped without using up a number. A kind listed twice keeps its later number, and the earlier
// output is left without a kind, so it gets the fallback label.
void HB_SimpleBufferedVoiceCircuit::buildModulationKinds(std::initializer_list<int32_t> kinds)
{
    modulationKinds.fill(-1);
    int32_t output = 0;
    for (int32_t kind : kinds)
        if (kind >= 0 && kind < kNumKinds) modulationKinds[static_cast<size_t>(kind)] = output++;
    // Pairs a kind with the handle member that holds its value for each quarter. A kind missing
    // from this table can still have an output, but it gets no source lane.
    static constexpr struct
    {
        int32_t kind;
        float (BufferedVoiceHandle::*lane)[kQuarters];
    } kLanes[] = {{kKindKeyFollow, &BufferedVoiceHandle::keyFollowLane},
                  {kKindGate, &BufferedVoiceHandle::gateLane},
                  {kKindTrigger, &BufferedVoiceHandle::triggerLane},
                  {kKindVelocity, &BufferedVoiceHandle::velocityLane},
                  {kKindRelease, &BufferedVoiceHandle::releaseLane},
                  {kKindPressure, &BufferedVoiceHandle::pressureLane},
                  {kKindRandom, &BufferedVoiceHandle::randomLane},
                  {kKindAlternate, &BufferedVoiceHandle::alternateLane}};
    // The loop below can store one entry for each row of this table, so the array must be exactly
    // as long as the table; a new row needs a longer sourceLanes.
    static_assert(std::size(kLanes) == std::tuple_size_v<decltype(sourceLanes)>);
    sourceLaneCount = 0;
    sourcePlan.rows = -1; // made again for the new kinds
    // Produced kinds are packed to the front, so only the first sourceLaneCount entries are valid.
    // The constructor's five kinds all have a lane, which gives 5; entries behind that may be left
    // over from an earlier build.
    for (const auto& [kind, lane] : kLanes)
        if (const int32_t laneOutput = getKindOutput(kind); laneOutput >= 0)
            sourceLanes[static_cast<size_t>(sourceLaneCount++)] = {laneOutput, lane};
    setModuleProperties(0, getNumParameters(), getNumChannels(), output, output);
}

// ---------------------------------------------------------------------------------------------
// Module

void HB_SimpleBufferedVoiceCircuit::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                                   void* data)
{
    // The circuit's own controllers are cleared first; the base then receives this message like
    // any other.
    if (message == HB_Message_ResetPlayState) clearControllers();
    HB_AbstractBufferedVoiceCircuit::receiveMessage(sender, message, value, data);
}

int32_t HB_SimpleBufferedVoiceCircuit::getDataSize()
{
    return HB_AbstractBufferedVoiceCircuit::getDataSize() + static_cast<int32_t>(sizeof(int32_t));
}

const HB_parameter* HB_SimpleBufferedVoiceCircuit::getParamInfo(int32_t index)
{
    // Splits the index range: below it the base answers, at it this circuit's voice count does,
    // and above it there is no parameter. The other parameter methods divide the range in the same
    // way.
    const int32_t own = getNVoicesIndex();
    if (index < own) return HB_AbstractBufferedVoiceCircuit::getParamInfo(index);
    return index == own ? &voiceParamInfo : nullptr;
}

int32_t HB_SimpleBufferedVoiceCircuit::getOptionNames(int32_t index, const HB_Name32** names)
{
    if (index < getNVoicesIndex()) return HB_AbstractBufferedVoiceCircuit::getOptionNames(index, names);
    // The voice count is a plain number without option names, so the caller's pointer is nulled
    // rather than left at an old value.
    if (names) *names = nullptr;
    return 0;
}

void* HB_SimpleBufferedVoiceCircuit::getParameterPointer(int32_t index)
{
    const int32_t own = getNVoicesIndex();
    if (index < own) return HB_AbstractBufferedVoiceCircuit::getParameterPointer(index);
    int32_t* cells = getExtraCells();
    return index == own && cells ? cells + kNVoicesCell : nullptr;
}

int32_t HB_SimpleBufferedVoiceCircuit::getNVoices()
{
    int32_t* cells = getExtraCells();
    const int32_t stored = cells ? cells[kNVoicesCell] : static_cast<int32_t>(voiceParamInfo.defaultValue);
    // The cell can be written through getParameterPointer, so its value is limited on every read.
    // With 16 voices, a stored 0 gives 1 and a stored 40 gives 16.
    return std::clamp(stored, 1, getVoiceCount());
}

void HB_SimpleBufferedVoiceCircuit::parameterChanged(int32_t* index, float* value, float* secondValue)
{
    if (!index || !value) return;
    if (*index < getNVoicesIndex())
    {
        HB_AbstractBufferedVoiceCircuit::parameterChanged(index, value, secondValue);
        return;
    }
    // NaN must be stopped here: it would pass through the clamp below, and converting it to an
    // integer is undefined.
    if (*index != getNVoicesIndex() || !std::isfinite(*value)) return;
    // Read before setPolyphony, so that the comparison afterwards shows whether the change added
    // voices.
    const int32_t assignedBefore = getNumAssignedVoices();
    // Rounds halves up, so 3.5 gives 4 and 3.4 gives 3. The clamp comes before the conversion,
    // which keeps a huge value within the range of int32_t.
    const int32_t voices = static_cast<int32_t>(
        std::clamp<double>(std::floor(static_cast<double>(*value) + 0.5), 1.0, getVoiceCount()));
    if (HB_VoiceManager::AVoiceLogic* logic = getVoiceManager().getLogic()) logic->setPolyphony(voices);
    // newly usable voices settle like after a reset
    if (getNumAssignedVoices() > assignedBefore) resetSettleClock();
}

void HB_SimpleBufferedVoiceCircuit::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    if (!label) return;
    std::memset(label->label, 0, sizeof(label->label));
    label->valueCount = 1;
    // The first kind whose output number matches supplies the label and ends the search. An output
    // that no kind claims falls through to the module's name with the number, such as output 7
    // under the constructor's five kinds.
    for (int32_t kind : kLabelOrder)
    {
        // a negative output would match the kinds that are not produced
        if (output < 0 || getKindOutput(kind) != output) continue;
        if (kind == kKindRandom) HB_STD::debugPrint("Random queried");
        HB_STD::sprintv(label->label, "%s", kKinds[kind].label);
        label->flags = descriptor(kKinds[kind].high, kKinds[kind].low);
        return;
    }
    HB_STD::sprintv(label->label, "%s %d", getName(), output);
    label->flags = descriptor(10, 0);
}

// ---------------------------------------------------------------------------------------------
// Hooks of the base

HB_VoiceManager::AVoiceHandle* HB_SimpleBufferedVoiceCircuit::initVoiceHandle(int32_t voice)
{
    if (voice < 0) return nullptr;
    // Grows to the full voice count at once, so handles made in turn for the circuit's voices
    // cause one resize. A resize moves the entries, so pointers from getHandleEntry must not be
    // kept across this call.
    if (voice >= static_cast<int32_t>(voiceEntries.size()))
        voiceEntries.resize(static_cast<size_t>(std::max(getVoiceCount(), voice + 1)));
    auto* handle = new BufferedVoiceHandle(static_cast<uint32_t>(voice));
    // The function holds this circuit's address, so the handle may ask for a pitch only while the
    // circuit exists. It looks at the tuning on each call, so a tuning set later takes effect
    // without touching the handles.
    handle->setTuning([this](uint32_t note) { return notePitch(note); });
    // The entry's place is the voice number. soundingNoteKeys depends on that when it pairs this
    // entry with the circuit's own entry of the same index.
    voiceEntries[static_cast<size_t>(voice)].handle = handle;
    return handle;
}

float HB_SimpleBufferedVoiceCircuit::notePitch(uint32_t note) noexcept
{
    // The note is unsigned, so a negative number converted to it becomes huge and is caught by
    // this one comparison. Without a tuning the pitch is the note number itself: 60 gives 60.0.
    if (note >= static_cast<uint32_t>(kNotes) || !tuning) return static_cast<float>(note);
    return tuning->getNotePitch(static_cast<int32_t>(note));
}

void HB_SimpleBufferedVoiceCircuit::voiceLogicChanged(HB_VoiceManager::VoiceLogicModule* logic)
{
    // A new logic takes over the stored voice count, limited to the voices that exist, instead of
    // keeping its own polyphony.
    if (logic) logic->setPolyphony(getNVoices());
}

void HB_SimpleBufferedVoiceCircuit::voicesCreated(globalData* g)
{
    // the engine's rate is not known yet: lengths as at 44.1 kHz until the first block
    retuneSmoothing(g ? g->midiSmoothing : 0, 44100.f);
}

void HB_SimpleBufferedVoiceCircuit::voicesReset()
{
    for (SteadySkip& run : steadySkips)
        run.subBlock = 0;
    // a mono voice's next note would otherwise start from the key the sound before left it
    for (HB_VoiceHandleEntry& entry : voiceEntries)
        if (entry.handle) entry.handle->startOver();
    resetControllerBuffers();
    std::memset(notePressure, 0, sizeof(notePressure));
    std::memset(controlFromMidi, 0, sizeof(controlFromMidi));
    std::memset(controlFromFeedback, 0, sizeof(controlFromFeedback));
}

void HB_SimpleBufferedVoiceCircuit::resetControllerBuffers()
{
    HB_AudioMan* engine = getOwner();
    for (int32_t c = 0; c < kNumControllers; ++c)
    {
        HB_ControllerSource& source = controllers[c];
        for (HB_ControllerRamp& ramp : source.channels)
            ramp.bind();
        // One set bit per channel marks them all as unsettled. The shift requires kChannels to be
        // below 32.
        source.unsettled = (1u << kChannels) - 1;
        // 0 stands for no source found, and it is also what remains when there is no engine to
        // ask.
        source.sourceIndex = 0;
        if (!engine) continue;
        source.sourceIndex = engine->findModulationSource(kVoiceControllerNames[c].shortName);
        if (source.sourceIndex == 0)
            source.sourceIndex = engine->findModulationSource(kVoiceControllerNames[c].longName);
    }
    sourcePlan.rows = -1; // made again: its ramps have buffers now, and their rows may be others
}

// Returns the controllers to rest in response to the reset message. Unlike resetControllerBuffers
// it neither binds the ramps again nor looks up the sources, so source indexes stay valid; note
// pressures are left alone too.
void HB_SimpleBufferedVoiceCircuit::clearControllers() noexcept
{
    for (HB_ControllerSource& source : controllers)
    {
        for (HB_ControllerRamp& ramp : source.channels)
            ramp.clear();
        source.unsettled = (1u << kChannels) - 1;
        std::fill(std::begin(source.savedGlobal), std::end(source.savedGlobal), 0.f);
    }
    std::memset(controlFromMidi, 0, sizeof(controlFromMidi));
    std::memset(controlFromFeedback, 0, sizeof(controlFromFeedback));
}

// ---------------------------------------------------------------------------------------------
// Voice queries

HB_VoiceHandleEntry* HB_SimpleBufferedVoiceCircuit::getHandleEntry(int32_t voice)
{
    // A voice out of range and an entry whose handle was never made both give null, so a caller
    // that gets an entry can use its handle without another check.
    if (voice < 0 || voice >= static_cast<int32_t>(voiceEntries.size())) return nullptr;
    HB_VoiceHandleEntry& entry = voiceEntries[static_cast<size_t>(voice)];
    return entry.handle ? &entry : nullptr;
}

BufferedVoiceHandle* HB_SimpleBufferedVoiceCircuit::getHandle(int32_t voice)
{
    HB_VoiceHandleEntry* entry = getHandleEntry(voice);
    return entry ? entry->handle : nullptr;
}

// Writes one key for each sounding voice, packed to the front in voice order, and returns how
// many. The caller's array needs room for kMaxVoices keys; nothing behind the returned count is
// written.
int32_t HB_SimpleBufferedVoiceCircuit::soundingNoteKeys(uint32_t* keys)
{
    const int32_t count = std::min({getVoiceCount(), kMaxVoices, static_cast<int32_t>(voiceEntries.size())});
    const std::vector<VoiceEntry>& entries = getVoiceEntries();
    const int32_t entryCount = static_cast<int32_t>(entries.size());
    int32_t sounding = 0;
    for (int32_t v = 0; v < count; ++v)
    {
        const BufferedVoiceHandle* h = voiceEntries[static_cast<size_t>(v)].handle;
        if (!h) continue;
        // isVoiceSounding without reading the handle unless it sounds: the handle of voiceEntries[v]
        // is made for voice v (initVoiceHandle), so where the circuit's entry v holds it, that is
        // the entry isVoiceSounding finds by the handle's number
        const VoiceEntry* entry = v < entryCount ? &entries[static_cast<size_t>(v)] : nullptr;
        // If the circuit's entry holds another handle, or there is no entry at this index, the
        // shortcut does not apply and isVoiceSounding decides.
        const bool own = entry && entry->handle.get() == h;
        if (own ? entry->silent != 0 : !isVoiceSounding(h)) continue;
        keys[sounding++] =
            voiceNoteKey(static_cast<int16_t>(h->getChannel()), static_cast<int16_t>(h->getNote()));
    }
    return sounding;
}

float HB_SimpleBufferedVoiceCircuit::getNotePressure(int32_t channel, int32_t note) const
{
    if (channel < 0 || channel >= kChannels || note < 0 || note >= kNotes) return 0.f;
    return notePressure[channel][note];
}

// Each output pointer may be null and is then skipped. For a voice without a handle the others
// receive -1, with held at 0, and the result is false, so no output keeps an old value.
bool HB_SimpleBufferedVoiceCircuit::getChannelNoteAndNoteID(int32_t voice, int32_t* channel, int32_t* note,
                                                            int32_t* held, int32_t* noteId)
{
    const BufferedVoiceHandle* handle = getHandle(voice);
    const bool found = handle != nullptr;
    if (channel) *channel = found ? handle->getChannel() : -1;
    if (note) *note = found ? handle->getNote() : -1;
    if (held) *held = found && handle->state == HB_VoiceManager::kVoiceHolding ? 1 : 0;
    // A serial of 0 means there is no note to name, and one above 0x7FFFFFFF does not fit the
    // int32_t result. Both are reported as -1 rather than as a wrapped number.
    if (noteId)
    {
        // the voice manager's running id of the note the voice's first slot plays
        const uint64_t serial = found && handle->stack ? handle->stack->getSlotNote(0) : 0;
        *noteId = serial == 0 || serial > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(serial);
    }
    return found;
}

bool HB_SimpleBufferedVoiceCircuit::getChannelAndNote(int32_t voice, int32_t* channel, int32_t* note,
                                                      int32_t* held)
{
    if (getChannelNoteAndNoteID(voice, channel, note, held, nullptr)) return true;
    HB_STD::debugPrint("HB_SimpleBufferedVoiceCircuit::getChannelAndNote - inVoice %d exceeds limit", voice);
    return false;
}

// Looks for a sounding voice on exactly this channel and note; -1 is no wildcard here. Only if
// that fails can the voice manager's held notes answer.
bool HB_SimpleBufferedVoiceCircuit::isNoteActive(int32_t channel, int32_t note)
{
    bool anySounding = false;
    for (const HB_VoiceHandleEntry& entry : voiceEntries)
    {
        if (!entry.handle || isVoiceSilent(entry.handle) != 0) continue;
        anySounding = true;
        if (entry.handle->getChannel() == channel && entry.handle->getNote() == note)
        {
            HB_STD::debugPrint("Active %d %M", channel, note);
            return true;
        }
    }
    HB_VoiceManager::Control& control = getVoiceManager();
    // Held notes count only while some voice sounds and there is a single stack. If 60 is held
    // while the one voice plays 64, asking for 60 still gives true; once that voice is silent the
    // answer is false.
    if (!anySounding || control.getNumStacks() != 1) return false;
    // one stack (mono or legato): a held note it does not play right now still counts
    for (uint32_t i = 0; i < control.getNumHeldNotes(); ++i)
    {
        const HB_VoiceManager::HeldNote* held = control.getHeldNote(i);
        if (held && held->channel == channel && held->key == note) return true;
    }
    return false;
}

void HB_SimpleBufferedVoiceCircuit::setControlFlag(int32_t flag)
{
    getVoiceManager().setControlFlag(flag != 0);
}

// ---------------------------------------------------------------------------------------------
// Note counter

void Buffered_NoteCountOps::attach(HB_SimpleBufferedVoiceCircuit* owner, HB_AudioMan* newEngine)
{
    circuit = owner;
    engine = newEngine;
    // The forwarder is set up before the engine gets its address, so the engine never sees it half
    // prepared.
    forwarder.setup(this, HB_SimpleBufferedVoiceCircuit::kChannels);
    if (engine) engine->setNoteCounter(&forwarder);
}

void Buffered_NoteCountOps::detach()
{
    // The engine has one place for a counter, and another may have been put there since; that one
    // must stay. Clearing the engine pointer afterwards makes a second detach do nothing and
    // noteReleased return at once.
    if (engine && engine->getNoteCounter() == &forwarder) engine->setNoteCounter(nullptr);
    engine = nullptr;
}

int32_t Buffered_NoteCountOps::getNoteCount(int16_t channel, int16_t note)
{
    if (!circuit) return 0;
    const int32_t voices = circuit->getVoiceCount();
    if (isCountModeOn())
    {
        // In this mode the channel and note asked for play no part: one channel record with a
        // non-zero total makes the answer 0, otherwise it is the number of voices that are not
        // silent.
        for (const HB_ChannelNoteCount& record : forwarder.getChannels())
            if (record.total != 0) return 0;
        int32_t sounding = 0;
        for (int32_t v = 0; v < voices; ++v)
            if (const BufferedVoiceHandle* h = circuit->getHandle(v); h && circuit->isVoiceSilent(h) == 0)
                ++sounding;
        return sounding;
    }
    int32_t matching = 0;
    for (int32_t v = 0; v < voices; ++v)
    {
        const BufferedVoiceHandle* h = circuit->getHandle(v);
        if (!h || circuit->isVoiceSilent(h) != 0) continue;
        const bool channelMatches = channel == -1 || static_cast<int16_t>(h->getChannel()) == channel;
        const bool noteMatches = note == -1 || static_cast<int16_t>(h->getNote()) == note;
        if (channelMatches && noteMatches) ++matching;
    }
    // A question for one exact note that no voice plays may still concern a note held under a
    // single stack, which counts as 1. With -1 for either value the 0 stands.
    if (matching == 0 && channel != -1 && note != -1) return circuit->isNoteActive(channel, note) ? 1 : 0;
    return matching;
}

void Buffered_NoteCountOps::noteReleased(int16_t channel, int16_t note)
{
    if (!engine) return;
    // The host receives both values in one integer, channel in the high half: channel 2 with note
    // 60 is 0x0002003C, or 131132.
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(channel)) << 16) |
                          static_cast<int32_t>(note);
    engine->callHostCallback(HB_SimpleBufferedVoiceCircuit::kNoteReleasedCallback, value);
}

void Buffered_NoteCountOps::getNoteCounts(const int16_t* channels, const int16_t* notes, int32_t n,
                                          int32_t* counts)
{
    if (!circuit || isCountModeOn())
    {
        iNoteCountOperator::getNoteCounts(channels, notes, n, counts);
        return;
    }
    // the sounding voices' channels and notes first, then each asked note against them: the host
    // asks after every block for each note it holds
    uint32_t voiceKeys[HB_AbstractBufferedVoiceCircuit::kMaxVoices];
    // The voices are walked once for the whole batch, and the notes are then compared with this
    // compact list instead of visiting every handle for each note.
    const int32_t sounding = circuit->soundingNoteKeys(voiceKeys);
    // With voices on (0, 60) and (0, 64), asking for channel -1 and note 60 gives 1, and channel 0
    // with note -1 gives 2.
    for (int32_t i = 0; i < n; ++i)
        counts[i] = countVoicesOnNote(voiceKeys, sounding, channels[i], notes[i]);
    // The same fallback as in getNoteCount, so a batch and single questions agree about notes held
    // under one stack.
    for (int32_t i = 0; i < n; ++i)
        if (counts[i] == 0 && channels[i] != -1 && notes[i] != -1)
            counts[i] = circuit->isNoteActive(channels[i], notes[i]) ? 1 : 0;
}

// Gives a number that stays the same while the sounding keys stay the same, so a caller can tell
// that earlier counts still hold. A result of 0 promises nothing, and the counts must then be
// asked for again.
uint64_t Buffered_NoteCountOps::getCountsStamp()
{
    // every count getNoteCounts gives follows from the sounding voices' keys, unless a count mode
    // counts otherwise, isNoteActive finds a single stack's held notes, or voices lie past those
    // soundingNoteKeys walks
    if (!circuit || isCountModeOn() || circuit->getVoiceManager().getNumStacks() == 1 ||
        circuit->voiceEntryCount() >
            std::min(circuit->getVoiceCount(), HB_AbstractBufferedVoiceCircuit::kMaxVoices))
        return 0;
    uint32_t keys[HB_AbstractBufferedVoiceCircuit::kMaxVoices];
    const int32_t sounding = circuit->soundingNoteKeys(keys);
    const auto bytes = sizeof(uint32_t) * static_cast<size_t>(sounding);
    // The lengths are compared first, so the byte comparison covers equally long lists. Order
    // matters as well: the same notes on swapped voices get a new stamp, which costs a recount but
    // never hides a change.
    if (sounding != stampedKeyCount || std::memcmp(keys, stampedKeys.data(), bytes) != 0)
    {
        // Shared by all counters, so two circuits do not hand out the same stamp for different
        // keys. fetch_add returns the old value, and the added 1 makes the first stamp 1, keeping
        // 0 for the case without a stamp.
        static std::atomic<uint64_t> stamps{0}; // lock-free: read on the audio thread
        std::memcpy(stampedKeys.data(), keys, bytes);
        stampedKeyCount = sounding;
        stamp = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return stamp;
}

void Buffered_NoteCountOps::releasePending(HB_AudioMan* askingEngine)
{
    // An engine that has no counter, or a different one, must not release the notes pending in
    // this forwarder.
    if (!askingEngine || askingEngine->getNoteCounter() != &forwarder) return;
    // most channels have nothing pending: the record's own first check, without the call
    for (HB_ChannelNoteCount& record : forwarder.getChannels())
        if (record.hasPending) record.releasePending();
}

void Buffered_NoteCountOps::setCountMode(int32_t which, bool flag)
{
    // Each flag is set on its own, and a value of which other than 0 or 1 changes neither.
    if (which == 0) countModeFlag0 = flag;
    if (which == 1) countModeFlag1 = flag;
}
