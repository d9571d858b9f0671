/*
 * Translates events of the member channels into per-note expression events and copies
 * master-channel messages to the members while the status is on. receiveMpeEvent is the entry: it
 * first sends any neutral values that are due, then picks up a new bend range, then lets translate
 * choose between translateMember and copyToMembers. What is neither translated nor swallowed
 * continues down the chain. Other threads talk to this path through atomics: parameterChanged and
 * activate raise mResetPending, and the next event or process call serves it.
 */
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr char kMpeCoreModule[] = "VAzad";
constexpr const char* kMpeBipolarNames[HB_MPE_GlobalChannelProcessor::kNumControls] = {"bCA", "bCB", "bCC",
                                                                                    "bCD"};
constexpr float kPitchUnitSemitones = 60.f; // event 37: 1.0 stands for 60 semitones

// Channel 0 and negative channels are not members, so they bypass translateMember.
bool isMember(int32_t channel)
{
    return channel >= 1 && channel < HB_MPE_GlobalChannelProcessor::kNumChannels;
}

// Master-channel types that every member channel receives a copy of.
bool isCopiedFromMaster(const HB_MidiEvent& event)
{
    switch (event.type)
    {
    case kMidiEventController:
    case kMidiEventPitchBend:
    case kMidiEventModWheel:
    case kMidiEventAllSoundOff:
    case kMidiEventSustain:
    case kMidiEventCtrlA:
    case kMidiEventCtrlA + 1:
    case kMidiEventCtrlA + 2:
    case kMidiEventCtrlA + 3:
    case kMidiEventMpeControl:
        return true;
    case kMidiEventPressure:
        return event.key < 0; // channel pressure only
    default:
        return false;
    }
}

// Only the type and the channel are filled in; the values stay at the record's defaults, which
// serve as the neutral ones.
HB_MidiEvent neutralEvent(int32_t type, int32_t channel)
{
    HB_MidiEvent event;
    event.type = type;
    event.id = channel;
    event.channel = channel;
    event.field1 = static_cast<float>(channel);
    return event;
}

} // namespace

HB_MPE_GlobalChannelProcessor::HB_MPE_GlobalChannelProcessor(HB_AudioMan* owner, const char* name)
    : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagMidiEvents | kAOFlagSplittable, kNumParams, 0, 0, 0);
}

void HB_MPE_GlobalChannelProcessor::init()
{
    HB_AudioMan* engine = getOwner();
    if (!engine) return;
    int32_t range = 0;
    // Without this preference the range keeps its initial 48 semitones.
    if (engine->getPreference("MPE Pitch Bend Range", &range)) bendRange.store(static_cast<float>(range));
    // Looking the names up once lets the event path work with indexes. A missing parameter gives
    // -1, which readCore and its callers treat as absent.
    auto find = [engine](const char* key)
    {
        const HB_parameter* p = engine->findParameter(kMpeCoreModule, key);
        return p ? p->paramNumber : -1;
    };
    mCore.timbreController = find("MPE_CC");
    mCore.timbreTarget = find("MPE_Tgt");
    for (int32_t k = 0; k < kNumControls; ++k)
        mCore.bipolar[k] = find(kMpeBipolarNames[k]);
}

const HB_parameter* HB_MPE_GlobalChannelProcessor::getParamInfo(int32_t index)
{
    static const HB_parameter records[kNumParams] = {
        HB_parameter("Status", "Status", 0, kUnitGeneric, 0.f, 1.f, 0.f).withFlags(0x8080),
    };
    return index >= 0 && index < kNumParams ? &records[index] : nullptr;
}

int32_t HB_MPE_GlobalChannelProcessor::getOptionNames(int32_t index, const HB_Name32** names)
{
    const bool hasNames = index == kParamStatus;
    if (names) *names = hasNames ? kOffOnNames : nullptr;
    return hasNames ? kNumOffOnNames : 0;
}

void* HB_MPE_GlobalChannelProcessor::getParameterPointer(int32_t index)
{
    // The status lives in the data block, so a write through this pointer is what status() reads.
    return index == kParamStatus ? getDataBlock() : nullptr;
}

int32_t HB_MPE_GlobalChannelProcessor::status()
{
    const int32_t* block = static_cast<const int32_t*>(getDataBlock());
    return block ? *block : 0;
}

void HB_MPE_GlobalChannelProcessor::parameterChanged(int32_t* index, float* value, float*)
{
    if (!index || *index != kParamStatus || !value) return;
    const bool on = isOn.load();
    // Exact comparison with isOn filters out repeated values and anything between 0 and 1, so each
    // real change posts one reset.
    const bool turnsOn = *value == 1.f && !on;
    const bool turnsOff = *value == 0.f && on;
    if (!turnsOn && !turnsOff) return;
    // The neutral events are posted, not sent, because this hook may run on a thread other than
    // the audio thread.
    mResetPending.store(true);
    isOn.store(turnsOn);
    statusChanged.store(true);
    if (HB_AudioMan* engine = getOwner()) engine->requestVoiceReset();
}

void HB_MPE_GlobalChannelProcessor::process(int32_t*, int32_t*, circuitModule*, globalData*) noexcept
{
    // Serves a posted reset even when no event arrives.
    runPendingReset();
    statusChanged.store(false, std::memory_order_relaxed);
}

void HB_MPE_GlobalChannelProcessor::activate()
{
    if (isOn.load()) mResetPending.store(true);
}

void HB_MPE_GlobalChannelProcessor::runPendingReset()
{
    // exchange takes the request and clears it in one step, so a request posted while the neutral
    // events are being sent stays for the next call.
    if (mResetPending.exchange(false)) resetExpressions();
}

bool HB_MPE_GlobalChannelProcessor::receiveEvent(HB_MidiEvent* event, uint32_t* timeStamp)
{
    return receiveMpeEvent(event, timeStamp);
}

bool HB_MPE_GlobalChannelProcessor::receiveMpeEvent(HB_MidiEvent* event, uint32_t* timeStamp)
{
    if (!event) return false;
    // This must come before the event is handled; otherwise the neutral values would overwrite the
    // expression it carries.
    runPendingReset();
    // The range is followed even while the status is off, and the event still travels on.
    if (event->type == kMidiEventPitchBendRange && event->channel >= 0 && std::isfinite(event->value))
    {
        bendRange.store(static_cast<float>(event->value));
        HB_STD::debugPrint("HB_MPE_GlobalChannelProcessor MPE Member Channel Pitchbend set to %f semitones",
                           event->value);
    }
    if (status() == 1)
    {
        // The data block decides; isOn is brought into line if the block was set without the hook.
        isOn.store(true, std::memory_order_relaxed);
        const uint32_t time = timeStamp ? *timeStamp : 0;
        const int32_t type = event->type;
        const bool swallowed =
            isMember(event->channel) && (type == kMidiEventController || type == kMidiEventModWheel ||
                                         type == kMidiEventPressure || type == kMidiEventSustain);
        // translate has to stand first: it does the sending, and with swallowed in front the short
        // circuit would skip it for member controllers and pressure.
        if (translate(event, time) || swallowed) return true;
    }
    return HB_MidiEventChain::receiveEvent(event, timeStamp);
}

bool HB_MPE_GlobalChannelProcessor::translate(HB_MidiEvent* event, uint32_t time)
{
    if (isMember(event->channel)) return translateMember(event, time);
    // The master event itself is not taken; it continues down the chain after its copies.
    if (event->channel == kMasterChannel && isCopiedFromMaster(*event)) copyToMembers(event, time);
    return false;
}

bool HB_MPE_GlobalChannelProcessor::translateMember(HB_MidiEvent* event, uint32_t time)
{
    HB_MidiEvent copy = *event;
    // Without key and note id the expression addresses the channel as a whole.
    copy.key = -1;
    copy.noteId = -1;
    switch (event->type)
    {
    case kMidiEventPitchBend:
        copy.type = kMidiEventMpePitchBend;
        // With a range of 48, a bend of 0.5 becomes 48 / 60 * 0.5 = 0.4, which is 24 semitones.
        copy.value = bendRange.load(std::memory_order_relaxed) / kPitchUnitSemitones * event->value;
        break;
    case kMidiEventPressure:
        copy.type = kMidiEventMpePressure;
        break;
    case kMidiEventCtrlA:
        // When the timbre controller supplies the per-note control, Control A passes on as an
        // ordinary controller.
        if (perNoteTimbre) return false;
        copy.type = kMidiEventMpeControl;
        break;
    case kMidiEventController:
        // A controller other than the timbre one returns false here, and receiveMpeEvent then
        // swallows it.
        if (mCore.timbreController < 0 || event->controller != readCore(mCore.timbreController)) return false;
        return translateTimbre(event, time);
    default:
        return false;
    }
    send(&copy, time);
    return true;
}

bool HB_MPE_GlobalChannelProcessor::translateTimbre(HB_MidiEvent* event, uint32_t time)
{
    const int32_t target = mCore.timbreTarget >= 0 ? readCore(mCore.timbreTarget) : 0;
    // 0 drops the controller; so does a target beyond Control D (the core holds 0..4)
    if (target < 1 || target > kNumControls) return true;
    int32_t behaviour = 0;
    // A missing preference counts as additive. Additive mode takes the polarity from a preference;
    // otherwise the target control's own bipolar parameter decides.
    const bool additive = !readPreference("Ctrl MIDI Behaviour", &behaviour) || behaviour == 0;
    int32_t polarity = 0;
    const bool bipolar = additive ? readPreference("MPE Timbre Polarity", &polarity) && polarity != 0
                                  : readCore(mCore.bipolar[target - 1]) != 0;
    float v = event->field2;
    if (!std::isfinite(v)) v = 0.f;
    // An input of 0.25 becomes 2 * 0.25 - 1 = -0.5 when bipolar and stays 0.25 when not.
    v = bipolar ? std::clamp(2.f * v - 1.f, -1.f, 1.f) : std::clamp(v, 0.f, 1.f);

    HB_MidiEvent copy = *event;
    if (perNoteTimbre && additive)
    {
        // The per-note form names the control in field1, counted from 0, and keeps the event's key
        // and note id.
        copy.type = kMidiEventMpeControl;
        copy.field1 = static_cast<float>(target - 1);
        copy.field2 = 0.f;
    }
    else
    {
        // The four control types are consecutive, so target 3 gives kMidiEventCtrlA + 2, the third
        // control.
        copy.type = kMidiEventCtrlA + target - 1;
        copy.field2 = v;
        copy.key = -1;
        copy.noteId = -1;
    }
    copy.value = v;
    send(&copy, time);
    return true;
}

// Copies keep their type and go straight to the next module: a master pitch bend reaches the
// members as an ordinary bend, not as event 37, and is not scaled by bendRange.
void HB_MPE_GlobalChannelProcessor::copyToMembers(const HB_MidiEvent* event, uint32_t time)
{
    const bool asFields = event->type >= kMidiEventCtrlA && event->type <= kMidiEventCtrlA + 3;
    for (int32_t channel = 1; channel < kNumChannels; ++channel)
    {
        if (asFields)
        {
            forwardEventFields(event->type, channel, time, event->field1, event->field2);
            continue;
        }
        HB_MidiEvent copy = *event;
        copy.channel = channel;
        copy.id = channel;
        // A fresh time for each copy keeps a change made through the pointer from reaching the
        // next channel.
        uint32_t t = time;
        if (!forwardEvent(&copy, &t)) forwardEventFields(copy.type, copy.id, time, copy.field1, copy.field2);
    }
}

void HB_MPE_GlobalChannelProcessor::send(HB_MidiEvent* copy, uint32_t time)
{
    uint32_t t = time;
    if (forwardEvent(copy, &t)) return;
    // On the field road field2 is the only value, so it carries the translated one: the record's
    // field2 still holds the raw bend (or 0 for a per-note control).
    forwardEventFields(copy->type, copy->id, time, copy->field1, static_cast<float>(copy->value));
}

// Calls translate directly instead of receiveMpeEvent, because after a switch to off status()
// already reads 0 and the neutral values would not be translated. Master events go first and reach
// the members as copies; the second loop then clears the translated expressions of the members.
void HB_MPE_GlobalChannelProcessor::resetExpressions()
{
    static constexpr int32_t kMasterSeries[] = {
        kMidiEventPressure,  kMidiEventCtrlA,   kMidiEventPitchBend,
        kMidiEventCtrlA + 1, kMidiEventSustain, kMidiEventModWheel,
    };
    static constexpr int32_t kMemberSeries[] = {kMidiEventPressure, kMidiEventCtrlA, kMidiEventPitchBend};
    for (int32_t type : kMasterSeries)
    {
        HB_MidiEvent event = neutralEvent(type, kMasterChannel);
        translate(&event, 0);
    }
    for (int32_t channel = 1; channel < kNumChannels; ++channel)
        for (int32_t type : kMemberSeries)
        {
            HB_MidiEvent event = neutralEvent(type, channel);
            translate(&event, 0);
        }
}

int32_t HB_MPE_GlobalChannelProcessor::readCore(int32_t index)
{
    HB_AudioMan* engine = getOwner();
    if (!engine || index < 0) return 0;
    // Parameter values are floats, so rounding makes 2.9999 read as 3 rather than 2.
    return static_cast<int32_t>(std::floor(engine->getParameterValue(index, false) + 0.5f));
}

bool HB_MPE_GlobalChannelProcessor::readPreference(const char* key, int32_t* value)
{
    HB_AudioMan* engine = getOwner();
    return engine && engine->getPreference(key, value);
}
