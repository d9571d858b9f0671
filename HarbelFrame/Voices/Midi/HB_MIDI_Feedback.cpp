/*
 * Turns internal controller moves into engine events and folds the events coming back, together
 * with MIDI and MPE timbre, into per-channel outputs, meters and a pressed-key mask. A parameter
 * change queues events and leaves the outputs alone; those change when handleEventFields or
 * handleTimbreEvent receives an event and calls updateOutput. The core module's settings are found
 * by name in init, and the bipolar, controller and timbre logic depends on them. Timbre target
 * changes pass from checkTimbreTarget to the event handlers through one atomic word. Key display
 * rests on two counts per key, struck and pedal-sustained, from which updateKeyMask rebuilds the
 * mask.
 */
#include "Voices/Midi/HB_MIDI_Feedback.h"

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

// The size is fixed at 4 + 4 + 4 * 16 * 4 + 4 = 268 bytes, so an added field or padding stops the
// build here.
static_assert(sizeof(HB_MIDI_Feedback::Data) == 268, "RNote, RVel, 4 x 16 outputs, current channel");

namespace
{

constexpr char kFeedbackCoreModule[] = "VAzad";
constexpr const char* kBipolarNames[HB_MIDI_Feedback::kNumControls] = {"bCA", "bCB", "bCC", "bCD"};
constexpr const char* kControllerNames[HB_MIDI_Feedback::kNumControls] = {"CtrlA", "CtrlB", "CtrlC", "CtrlD"};
constexpr const char* kDefaultLabels[HB_MIDI_Feedback::kNumControls] = {"Ctrl A", "Ctrl B", "Ctrl C",
                                                                        "Ctrl D"};
constexpr char kResetLabel[] = "...";

constexpr uint32_t kFeedbackTypeInt = 0;
constexpr uint32_t kTypeFloat = 1;
constexpr uint32_t kTypeMeter = 3;
constexpr uint32_t kTypeKeyMask = 260; // complex, 16 bytes
constexpr uint32_t kTypeLabel = 1540;  // complex text
constexpr int32_t kModWheelController = 1;
// Sits above the target byte (bits 0..7) and the active bit (bit 8). Without it, target -1 with
// MPE inactive would encode as 0, which is the value for nothing pending.
constexpr int32_t kPendingFlag = 0x10000;
constexpr float kHoldThreshold = 64.f; // pedal value 2 from this on is down

// Beyond the range the output keeps rising at a fifth of the rate.
float softLimit(float o) noexcept
{
    // An input of 1.5 gives 1.1, and -0.5 gives -0.1, so a sum that overshoots still shows
    // movement on a meter reaching from -20 to 120.
    if (o > 1.f) return 1.f + (o - 1.f) * 0.2f;
    if (o < 0.f) return o * 0.2f;
    return o;
}

// Incoming control values: beyond 0..1 at a tenth of the rate.
float limitIncoming(float v) noexcept
{
    // For example 1.5 is stored as 1.05 and -0.5 as -0.05.
    if (v > 1.f) return 1.f + (v - 1.f) * 0.1f;
    if (v < 0.f) return v * 0.1f;
    return v;
}

bool isChannel(int32_t channel) noexcept
{
    return channel >= 0 && channel < HB_MIDI_Feedback::kNumChannels;
}

bool isKey(int32_t key) noexcept
{
    return key >= 0 && key < HB_MIDI_Feedback::kNumKeys;
}

HB_parameter internalControl(const char* shortName, const char* longName)
{
    return HB_parameter(shortName, longName, kTypeFloat, kUnitCustom, 0.f, 100.f, 0.f).withFlags(0x80);
}

HB_parameter placeholder(const char* shortName, const char* longName)
{
    return HB_parameter(shortName, longName, kTypeFloat, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0x80);
}

HB_parameter meter(const char* shortName, const char* longName, float minimum, float maximum)
{
    return HB_parameter(shortName, longName, kTypeMeter, kUnitGeneric, minimum, maximum, 0.f);
}

HB_parameter label(const char* shortName, const char* longName)
{
    return HB_parameter(shortName, longName, kTypeLabel, kUnitGeneric, 0.f, 32.f, 0.f).withFlags(0x8000000);
}

} // namespace

// The labels start as "Ctrl A".."Ctrl D"; setComplexParameterDefault later resets a label to "..."
// instead. The core settings stay unresolved until init runs, so until then isBipolar reports
// false for every control.
HB_MIDI_Feedback::HB_MIDI_Feedback(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagMidiEvents | kAOFlagNeededWhenUsed, kNumParams, 0, 0, 0);
    for (int32_t k = 0; k < kNumControls; ++k)
        std::snprintf(mLabels[k], kLabelSize, "%s", kDefaultLabels[k]);
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* HB_MIDI_Feedback::getParamInfo(int32_t index)
{
    // The position in this table is the parameter number, so the order must match the Param enum
    // exactly. Too many records fail to compile, but swapped ones would silently attach a name and
    // range to the wrong field.
    static const HB_parameter records[kNumParams] = {
        internalControl("rCA", "Internal Control A"),
        internalControl("rCB", "Internal Control B"),
        internalControl("rCC", "Internal Control C"),
        internalControl("rCD", "Internal Control D"),
        placeholder("rCE", "Placeholder A"),
        placeholder("rCF", "Placeholder B"),
        placeholder("rCG", "Placeholder C"),
        placeholder("rCH", "Placeholder D"),
        meter("mCA", "Control A Meter", -20.f, 120.f),
        meter("mCB", "Control B Meter", -20.f, 120.f),
        meter("mCC", "Control C Meter", -20.f, 120.f),
        meter("mCD", "Control D Meter", -20.f, 120.f),
        HB_parameter("RNote", "InternalNote", kFeedbackTypeInt, kUnitGeneric, 0.f, 127.f, 0.f)
            .withFlags(0x20000100)
            .withExtraFlags(256),
        HB_parameter("RVel", "InternalVel", kFeedbackTypeInt, kUnitGeneric, 0.f, 127.f, 0.f)
            .withFlags(0x20000180)
            .withExtraFlags(256),
        HB_parameter("KeyP", "KeyPressed", kTypeKeyMask, kUnitGeneric, 0.f, 16.f, 1.f).withFlags(0x20000400),
        HB_parameter("rMW", "Internal ModWheel", kTypeFloat, kUnitGeneric, 0.f, 100.f, 0.f)
            .withFlags(0x20000180),
        meter("mMW", "ModWheel Meter", 0.f, 100.f),
        HB_parameter("rPW", "Internal PitchWheel", kTypeFloat, kUnitGeneric, -100.f, 100.f, 0.f)
            .withFlags(0x20000180),
        meter("mPW", "PitchWheel Meter", -100.f, 100.f),
        label("aLbl", "Control A Label"),
        label("bLbl", "Control B Label"),
        label("cLbl", "Control C Label"),
        label("dLbl", "Control D Label"),
    };
    return index >= 0 && index < kNumParams ? &records[index] : nullptr;
}

// Each range test relies on its group of parameters being contiguous in the enum. An internal
// control's index needs no offset because kParamInternalA is 0, and that same equality lets flush
// pass a control number to setParameter.
void* HB_MIDI_Feedback::getParameterPointer(int32_t index)
{
    if (index >= kParamInternalA && index < kParamPlaceholderA) return &mInternalControl[index];
    if (index >= kParamPlaceholderA && index < kParamMeterA) return &mPlaceholder[index - kParamPlaceholderA];
    if (index >= kParamMeterA && index < kParamNote) return &mControlMeter[index - kParamMeterA];
    if (index >= kParamLabelA && index < kNumParams) return mLabels[index - kParamLabelA];
    switch (index)
    {
    // Note and velocity live in the published data block, so their address exists only once that
    // block does; callers must accept null here.
    case kParamNote:
        return data() ? &data()->note : nullptr;
    case kParamVelocity:
        return data() ? &data()->velocity : nullptr;
    case kParamKeyMask:
        return mKeyMask;
    case kParamModWheel:
        return &mModWheel;
    case kParamModWheelMeter:
        return &mModWheelMeter;
    case kParamPitchWheel:
        return &mPitchWheel;
    case kParamPitchWheelMeter:
        return &mPitchWheelMeter;
    default:
        return nullptr;
    }
}

// Shows a bipolar control as -100..100 around the stored centre of 50: a stored 75 reads "50.00"
// and a stored 25 reads "-50.00". The stored range stays 0..100 in both polarities.
HB_ValueToString::ValueString HB_MIDI_Feedback::getValueString(int32_t index, HB_ParamValue value)
{
    if (index < kParamInternalA || index >= kParamPlaceholderA)
        return HB_AudioObject::getValueString(index, value);
    float shown = value.toFloat();
    if (isBipolar(index)) shown = std::clamp((shown - 50.f) * 2.f, -100.f, 100.f);
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(shown));
    return HB_ValueToString::ValueString(text, getParamInfo(index)->unitLabel, "{value} {unit}");
}

bool HB_MIDI_Feedback::setComplexParameterDefault(int32_t index)
{
    // The key mask is a complex parameter too, but it has no default here and gets false like all
    // other non-label indices.
    if (index < kParamLabelA || index >= kNumParams) return false;
    // the whole field: a label's bytes past its end are saved with the state too
    char* label = mLabels[index - kParamLabelA];
    std::memset(label, 0, kLabelSize);
    std::snprintf(label, kLabelSize, "%s", kResetLabel);
    return true;
}

// Maps the stored 0..100 to the event range: 75 is sent as 0.75, or as 0.5 when bipolar.
// storeControlValue undoes the bipolar mapping on arrival, turning 0.5 back into 0.75.
float HB_MIDI_Feedback::internalSendValue(int32_t control) const
{
    const float v = mInternalControl[control];
    return isBipolar(control) ? v * 0.02f - 1.f : v * 0.01f;
}

// Sends the new value to the engine and leaves mInternalValue alone; that follows when the event
// comes back through storeControlValue. Without the core module there is no polarity or controller
// assignment to consult, so the value goes out as plain 0..1.
void HB_MIDI_Feedback::internalControlChanged(int32_t control, float value)
{
    if (!hasCore())
    {
        sendToAllChannels(kMidiEventChannelCtrlA + control, 0.f, value * 0.01f);
        return;
    }
    float c = value * 0.01f;
    if (isBipolar(control)) c = std::clamp((c - 0.5f) * 2.f, -1.f, 1.f);
    sendToAllChannels(kMidiEventChannelCtrlA + control, 0.f, c);
    // A control assigned to controller 1 drags the mod wheel along. The wheel's field and event
    // are written directly because modWheelChanged would send this control's event a second time.
    if (readCore(mCore.controller[control]) == kModWheelController)
    {
        mModWheel = value;
        sendToAllChannels(kMidiEventModWheel, 1.f, value * 0.01f);
    }
}

// The reverse link of internalControlChanged: every control assigned to the mod wheel controller
// takes the wheel's value. It writes the fields itself and does not call internalControlChanged,
// so the two cannot call each other in a loop.
void HB_MIDI_Feedback::modWheelChanged(float value)
{
    sendToAllChannels(kMidiEventModWheel, 1.f, value * 0.01f);
    if (!hasCore()) return;
    for (int32_t k = 0; k < kNumControls; ++k)
        if (readCore(mCore.controller[k]) == kModWheelController)
        {
            mInternalControl[k] = value;
            sendToAllChannels(kMidiEventChannelCtrlA + k, 0.f, value * 0.01f);
        }
}

// RVel is the trigger for the editor keyboard: its change queues a note-on with the RNote value
// stored at that moment, so the note has to be set before the velocity. Velocity 0 comes back to
// handleNote as a release. The pitch wheel's -100..100 is sent as -1..1 on channel 0.
void HB_MIDI_Feedback::parameterChanged(int32_t* index, float* value, float*)
{
    if (!index || !value) return;
    const int32_t i = *index;
    if (i >= kParamInternalA && i < kParamPlaceholderA)
        internalControlChanged(i, *value);
    else if (i == kParamVelocity && data())
        queue(kMidiEventNoteOn, 0, static_cast<float>(data()->note), static_cast<float>(data()->velocity));
    else if (i == kParamModWheel)
        modWheelChanged(*value);
    else if (i == kParamPitchWheel)
        queue(kMidiEventPitchBend, 0, 0.f, *value * 0.01f);
}

// ---------------------------------------------------------------------------------------------
// Settings from the core module and the preferences

void HB_MIDI_Feedback::init()
{
    HB_AudioMan* engine = getOwner();
    mCoreFound = false;
    mMpe = nullptr;
    if (engine)
    {
        auto find = [engine](const char* name)
        {
            const HB_parameter* p = engine->findParameter(kFeedbackCoreModule, name);
            return p ? p->paramNumber : -1;
        };
        mCoreFound = true;
        for (int32_t k = 0; k < kNumControls; ++k)
        {
            mCore.bipolar[k] = find(kBipolarNames[k]);
            mCore.controller[k] = find(kControllerNames[k]);
            mCoreFound = mCoreFound && mCore.bipolar[k] >= 0 && mCore.controller[k] >= 0;
        }
        mCore.timbreController = find("MPE_CC");
        mCore.timbreTarget = find("MPE_Tgt");
        mCoreFound = mCoreFound && mCore.timbreController >= 0 && mCore.timbreTarget >= 0;
        mMpe = dynamic_cast<IMpeActivity*>(engine->findModuleByName("MPE"));
    }
    resetPlayState();
}

// An absent preference reads as 0, which selects the sum behaviour and a unipolar timbre.
int32_t HB_MIDI_Feedback::readPreference(const char* key) const
{
    HB_AudioMan* engine = getOwner();
    int32_t value = 0;
    return engine && engine->getPreference(key, &value) ? value : 0;
}

int32_t HB_MIDI_Feedback::readCore(int32_t index) const
{
    HB_AudioMan* engine = getOwner();
    if (!engine || index < 0) return 0;
    // Rounds to the nearest integer, since settings are held as floats: 1.9999 must read as 2,
    // where a plain cast would give 1.
    return static_cast<int32_t>(std::floor(engine->getParameterValue(index, false) + 0.5f));
}

bool HB_MIDI_Feedback::isBipolar(int32_t control) const
{
    return hasCore() && readCore(mCore.bipolar[control]) != 0;
}

int32_t HB_MIDI_Feedback::currentTimbreTarget() const
{
    // The setting counts from 1, so 3 selects control index 2 and 0 gives -1, meaning no control
    // receives the timbre.
    return hasCore() ? readCore(mCore.timbreTarget) - 1 : -1;
}

// ---------------------------------------------------------------------------------------------
// Keys

void HB_MIDI_Feedback::updateKeyMask()
{
    // the editor's keyboard reads the mask while the audio thread writes it: each byte whole
    uint8_t mask[sizeof(mKeyMask)] = {};
    // Key 60 lands in byte 7, bit 4. A key is lit while it is down on the keyboard or still has a
    // sustained count.
    for (int32_t key = 0; key < kNumKeys; ++key)
        if (mKeyboard.isKeyDown(key) || mSustainedCount[key] > 0)
            mask[key / 8] |= uint8_t(1u << (key % 8));
    for (size_t i = 0; i < sizeof(mKeyMask); ++i)
        std::atomic_ref<uint8_t>(mKeyMask[i]).store(mask[i], std::memory_order_relaxed);
}

// Everything is cleared before the mask is rebuilt; rebuilding it earlier would leave released
// keys lit.
void HB_MIDI_Feedback::resetNotes()
{
    std::fill(std::begin(mNoteOnCount), std::end(mNoteOnCount), 0);
    std::fill(std::begin(mSustainedCount), std::end(mSustainedCount), 0);
    std::fill(std::begin(mHold), std::end(mHold), uint8_t{0});
    mKeyboard.releaseAll();
    updateKeyMask();
}

// Takes velocity as 0..1 and truncates it to 0..127, so 0.5 becomes 63; a value that is not finite
// becomes 0. The count lets the same key be struck several times, for instance from two channels,
// and stay down until the matching number of releases.
void HB_MIDI_Feedback::noteOn(int32_t key, float velocity)
{
    const float byte = std::isfinite(velocity) ? std::clamp(velocity * 127.f, 0.f, 127.f) : 0.f;
    if (!isKey(key))
    {
        mKeyboard.onKeyDown(key, static_cast<int32_t>(byte)); // refuses it and logs
        return;
    }
    ++mNoteOnCount[key];
    mKeyboard.onKeyDown(key, static_cast<int32_t>(byte));
    updateKeyMask();
}

void HB_MIDI_Feedback::noteOff(int32_t key)
{
    if (!isKey(key))
    {
        mKeyboard.onKeyRelease(key); // refuses it and logs
        return;
    }
    // The test sees the count before the decrement: after two note-ons the first release finds 2
    // and leaves the key down, the second finds 1 and releases it.
    if (mNoteOnCount[key]-- > 1) return;
    mKeyboard.onKeyRelease(key);
    updateKeyMask();
}

// A velocity of 0 or less is a release. A strike also makes its channel the current one and loads
// the meters from that channel's outputs; an event without a valid channel keeps the previous
// current channel.
void HB_MIDI_Feedback::handleNote(int32_t channel, float key, float velocity)
{
    if (!(key >= 1.f)) return; // key 0 (and what is not a number) never reaches the display
    const int32_t k = HB_MidiEvent::roundKey(key);
    if (velocity > 0.f)
    {
        noteOn(k, velocity / 127.f);
        Data* d = data();
        if (!d) return;
        if (isChannel(channel)) d->currentChannel = channel;
        if (isChannel(d->currentChannel))
            for (int32_t c = 0; c < kNumControls; ++c)
                mControlMeter[c] = d->outputs[c][d->currentChannel];
        return;
    }
    // With the pedal down, the last release moves the key from the struck count to the sustained
    // count and leaves it down in mKeyboard. Setting the count to 0 keeps a surplus release from
    // making it negative.
    if (isChannel(channel) && mHold[channel] && isKey(k))
    {
        if (mNoteOnCount[k]-- > 1) return;
        mNoteOnCount[k] = 0;
        ++mSustainedCount[k];
        updateKeyMask();
        return;
    }
    noteOff(k);
}

void HB_MIDI_Feedback::handleHold(int32_t channel, float value)
{
    if (!isChannel(channel)) return; // the pedal state holds 16 channels
    if (value >= kHoldThreshold)
    {
        mHold[channel] = 1;
        return;
    }
    mHold[channel] = 0;
    // Keys struck again and still held have a count of at least 1 and stay down; the others that
    // the pedal was sustaining are released now.
    for (int32_t key = 0; key < kNumKeys; ++key)
        if (mNoteOnCount[key] < 1 && mSustainedCount[key] > 0) mKeyboard.onKeyRelease(key);
    std::fill(std::begin(mSustainedCount), std::end(mSustainedCount), 0);
    updateKeyMask();
}

// ---------------------------------------------------------------------------------------------
// Controls and outputs

void HB_MIDI_Feedback::updateOutput(int32_t control, int32_t channel, int32_t kind)
{
    // applyTimbreTargetChange passes target numbers unfiltered, including -1 for no target, and
    // relies on this test to drop them.
    if (control < 0 || control >= kNumControls) return;
    Data* d = data();
    if (!d) return;
    const bool timbreApplies = isMpeActive() && control == currentTimbreTarget();
    const bool bipolar = isBipolar(control);
    const bool sum = isSumBehaviour();
    const bool timbreBipolar = isTimbreBipolar();
    // A channel outside 0..15, such as kAllChannels, recomputes all 16.
    const int32_t first = isChannel(channel) ? channel : 0;
    const int32_t last = isChannel(channel) ? channel + 1 : kNumChannels;
    for (int32_t ch = first; ch < last; ++ch)
    {
        const float m = mMidiValue[control][ch];
        const float i = mInternalValue[control][ch];
        const float t = mTimbre[ch];
        float o;
        if (sum)
        {
            // The MIDI part of a bipolar control counts as an offset from its centre 0.5. With
            // MIDI at 0.75 and internal at 1.0 the sum is 1.25, which softLimit makes 1.05,
            // published as 105.
            o = (bipolar ? m - 0.5f : m) + i;
            if (timbreApplies) o += timbreBipolar ? t - 0.5f : t;
        }
        else
        {
            // In this mode the sources are not mixed: the kind given by the caller, the one that
            // just moved, supplies the whole output.
            o = kind == kKindInternal ? i : kind == kKindTimbre ? t : m;
        }
        d->outputs[control][ch] = softLimit(o) * 100.f;
    }
    if (isChannel(d->currentChannel)) mControlMeter[control] = d->outputs[control][d->currentChannel];
}

// Values are stored as 0..1 in both polarities, so a bipolar -0.5 becomes 0.25. Polarity is mapped
// before the limit, because limiting first would squash the valid negative half.
void HB_MIDI_Feedback::storeControlValue(int32_t type, int32_t channel, float value)
{
    const bool fromMidi = type < kMidiEventChannelCtrlA;
    const int32_t control = type - (fromMidi ? kMidiEventCtrlA : kMidiEventChannelCtrlA);
    float v = value;
    if (isBipolar(control)) v = v * 0.5f + 0.5f;
    v = limitIncoming(v);
    // channel 0 (and any channel outside 1..15) speaks for all of them
    const bool one = channel >= 1 && channel < kNumChannels;
    float* values = fromMidi ? mMidiValue[control] : mInternalValue[control];
    if (one)
        values[channel] = v;
    else
        std::fill(values, values + kNumChannels, v);
    mLastMoved[control] = fromMidi ? 1 : 0;
    updateOutput(control, one ? channel : kAllChannels, fromMidi ? kKindMidi : kKindInternal);
}

void HB_MIDI_Feedback::handleEventFields(int32_t type, int32_t id, uint32_t, float field1, float field2)
{
    applyTimbreTargetChange();
    // A stored NaN or infinity would spread into the outputs and meters, so such events are
    // dropped here.
    if (!std::isfinite(field2)) return;
    switch (type)
    {
    case kMidiEventNoteOn:
        handleNote(id, field1, field2);
        break;
    case kMidiEventPitchBend:
        mPitchWheel = mPitchWheelMeter = field2 * 100.f;
        break;
    case kMidiEventModWheel:
        mModWheel = mModWheelMeter = field2 * 100.f;
        break;
    case kMidiEventSustain:
        handleHold(id, field2);
        break;
    default:
        // This single range covers both groups of four and relies on the kMidiEventChannelCtrlA
        // types directly following the kMidiEventCtrlA ones. A gap between them would let
        // storeControlValue compute a control number past 3.
        if (type >= kMidiEventCtrlA && type < kMidiEventChannelCtrlA + kNumControls)
            storeControlValue(type, id, field2);
        break;
    }
}

bool HB_MIDI_Feedback::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    if (event) handleTimbreEvent(*event);
    return false;
}

void HB_MIDI_Feedback::handleTimbreEvent(const HB_MidiEvent& event)
{
    applyTimbreTargetChange();
    const int32_t target = currentTimbreTarget();
    if (!hasCore() || target < 0 || target >= kNumControls || !isChannel(event.channel)) return;
    // Brightness events count whether or not MPE is active; a controller event counts only during
    // MPE and when its number matches the timbre controller setting.
    const bool counts =
        event.type == kMidiEventNoteBrightness || (event.type == kMidiEventController && isMpeActive() &&
                                                   event.controller == readCore(mCore.timbreController));
    if (!counts || !std::isfinite(event.value)) return;
    mTimbre[event.channel] = static_cast<float>(event.value);
    updateOutput(target, event.channel, kKindTimbre);
}

// ---------------------------------------------------------------------------------------------
// Sending

void HB_MIDI_Feedback::queue(int32_t type, int32_t channel, float value1, float value2)
{
    if (HB_AudioMan* engine = getOwner()) engine->queueMidiEventFields(type, channel, 0, value1, value2);
}

void HB_MIDI_Feedback::sendToAllChannels(int32_t type, float value1, float value2)
{
    // The mask is tested before each channel, so clearing it from another thread stops the sends
    // partway. Its individual bits do not select channels; it is simply zero or not.
    for (int32_t ch = 0; ch < kNumChannels && mSendMask.load(std::memory_order_relaxed) != 0; ++ch)
        queue(type, ch, value1, value2);
}

void HB_MIDI_Feedback::queueInternalValues(int32_t channel)
{
    for (int32_t k = 0; k < kNumControls; ++k)
        queue(kMidiEventChannelCtrlA + k, channel, 0.f, internalSendValue(k));
}

// In sum mode all sources return to neutral: internal controls to 0 or the bipolar centre 50, MIDI
// values to 0 or 0.5, and the timbre to its neutral value. In the other mode the internal values
// are sent again on all channels, so they take over the outputs.
void HB_MIDI_Feedback::flush()
{
    if (isSumBehaviour())
    {
        for (int32_t k = 0; k < kNumControls; ++k)
        {
            const bool bipolar = isBipolar(k);
            setParameter(k, false, bipolar ? 50.f : 0.f);
            std::fill(mMidiValue[k], mMidiValue[k] + kNumChannels, bipolar ? 0.5f : 0.f);
            // Channel 0 is enough, since storeControlValue spreads it to all channels; for a
            // bipolar control the 0 sent here arrives as the centre 0.5.
            queue(kMidiEventCtrlA + k, 0, 0.f, 0.f);
        }
        const float timbre = neutralTimbre();
        setAllTimbres(timbre);
        if (hasCore())
            for (int32_t ch = 1; ch < kNumChannels; ++ch)
                queue(kMidiEventController, ch, static_cast<float>(readCore(mCore.timbreController)), timbre);
    }
    else
    {
        for (int32_t ch = 0; ch < kNumChannels; ++ch)
            queueInternalValues(ch);
    }
    for (int32_t k = 0; k < kNumControls; ++k)
    {
        updateOutput(k, kAllChannels, kKindInternal);
        mLastMoved[k] = 0;
    }
}

void HB_MIDI_Feedback::receiveCommand(const char* command, const char* argument)
{
    if (!command) return;
    if (std::strcmp(command, "FlushMidiFeedback") == 0)
        flush();
    else if (std::strcmp(command, "StopAllNotes") == 0)
        for (int32_t ch = 0; ch < kNumChannels; ++ch)
            queue(kMidiEventAllSoundOff, ch, 0.f, 0.f);
    else
        HB_AudioObject::receiveCommand(command, argument);
}

// ---------------------------------------------------------------------------------------------
// Timbre target and messages

void HB_MIDI_Feedback::setAllTimbres(float value)
{
    std::fill(std::begin(mTimbre), std::end(mTimbre), value);
}

// Posts only on a change, so idle ticks normally cost two reads and a comparison. A newer post
// replaces one not yet taken, and target 2 with MPE active is encoded as 0x10103.
void HB_MIDI_Feedback::checkTimbreTarget()
{
    const int32_t target = currentTimbreTarget();
    const bool active = isMpeActive();
    if (target == mPostedTarget && active == mPostedActive) return;
    mPostedTarget = target;
    mPostedActive = active;
    // the audio thread owns the timbre values and outputs: it applies this with its next event
    mPendingTarget.store(kPendingFlag | (active ? 0x100 : 0) | ((target + 1) & 0xFF),
                         std::memory_order_release);
}

void HB_MIDI_Feedback::applyTimbreTargetChange() noexcept
{
    // The exchange empties the slot, so each post is applied at most once.
    const int32_t pending = mPendingTarget.exchange(0, std::memory_order_acquire);
    if ((pending & kPendingFlag) == 0) return;
    const int32_t target = (pending & 0xFF) - 1;
    const uint8_t active = (pending & 0x100) ? 1 : 0;
    // The setting may have moved away and back between two events; the stored timbres are then
    // still valid and are kept.
    if (target == mTimbreTarget && active == mMpeActiveStored) return;
    setAllTimbres(neutralTimbre());
    const int32_t old = mTimbreTarget;
    mTimbreTarget = target;
    mMpeActiveStored = active;
    // The former target must lose its timbre share and the new one start from neutral. When only
    // the active flag changed, both are the same control and one update is enough.
    updateOutput(old, kAllChannels, kKindInternal);
    if (target != old) updateOutput(target, kAllChannels, kKindInternal);
}

// Clears wheels, notes, pedals and timbres but leaves the internal controls, the stored control
// values and the outputs as they are.
void HB_MIDI_Feedback::resetPlayState()
{
    setAllTimbres(neutralTimbre());
    mModWheel = mModWheelMeter = mPitchWheel = mPitchWheelMeter = 0.f;
    if (Data* d = data())
    {
        d->note = 0;
        d->velocity = 0;
        d->currentChannel = 0;
    }
    resetNotes(); // also clears the hold flags and sustained counts
}

void HB_MIDI_Feedback::bipolarChanged(int32_t value)
{
    // Bits 1 and 2 carry the control and bit 0 the new polarity: a value of 5 means control 2 is
    // now bipolar.
    const int32_t control = (value >> 1) & 3;
    const bool nowBipolar = (value & 1) != 0;
    int32_t index = control;
    float current = mInternalControl[control];
    parameterChanged(&index, &current, nullptr);
    // Recentres the MIDI value where it contributes to the output. If the internal control moved
    // last outside sum mode, a MIDI event would wrongly take the output over from it.
    if (isSumBehaviour() || mLastMoved[control])
        for (int32_t ch = 0; ch < kNumChannels; ++ch)
            queue(kMidiEventCtrlA + control, ch, 0.f, 0.f);
    // keep the shown number: the stored value stays inside the parameter's 0..100
    const float v = mInternalControl[control];
    // Going bipolar, a shown 40 is stored as 70, which displays as (70 - 50) * 2 = 40; going back,
    // 2 * 70 - 100 gives 40 again. A shown -60 has no unipolar counterpart and ends at 0.
    mInternalControl[control] = std::clamp(nowBipolar ? 0.5f * v + 50.f : 2.f * v - 100.f, 0.f, 100.f);
}

void HB_MIDI_Feedback::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    switch (message)
    {
    case HB_Message_StateSet:
        if (value == 0 && (!getOwner() || getOwner()->isLoadingState() == 0)) resetPlayState();
        break;
    case HB_Message_ResetPlayState:
        flush();
        break;
    case HB_Message_PresetChangedViaGui:
        // Ascending order matters: an event on channel 0 is written to all 16 channels, and the
        // events for 1..15 that follow put their own values back.
        for (int32_t ch = 0; ch < kNumChannels; ++ch)
        {
            queueInternalValues(ch);
            if (!isSumBehaviour()) continue;
            for (int32_t k = 0; k < kNumControls; ++k)
            {
                const float m = mMidiValue[k][ch];
                // Inverse of the mapping in storeControlValue: a stored bipolar 0.75 is sent as
                // 0.5.
                queue(kMidiEventCtrlA + k, ch, 0.f, isBipolar(k) ? m * 2.f - 1.f : m);
            }
        }
        break;
    case HB_Message_ControllerPolarity:
        bipolarChanged(value);
        break;
    default:
        break;
    }
    HB_AudioObject::receiveMessage(sender, message, value, data);
}
