// HB_CLAP_Plugin on the audio thread: process fills globalData for the block, lets the engine
// pull the host's events through the event queue while it renders, translates each CLAP event
// into engine events or parameter calls, and sends the plug-in's own events back to the host.

#include "HB_CLAP_Plugin.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/System/HB_RealTimeThread.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Render/HB_LoadGate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr float kTempoWithoutTransport = 110.f; // BPM, as the plug-in has always played without one

// The CLAP wildcard -1 becomes channel 0 here. Where a negative channel means every channel, the
// caller has to test for it before clamping, as translateNote does for note-off and choke.
int32_t clampChannel(int32_t channel)
{
    return std::clamp(channel, 0, 15);
}

// As with channels, a negative key becomes 0, so a wildcard key has to be recognised beforehand.
int32_t clampKey(int32_t key)
{
    return std::clamp(key, 0, 127);
}

// The event's size covers the record its type names: a shorter one is not read.
template <class T> const T* eventAs(const clap_event_header* e)
{
    // The cast relies on the header being the first member of each CLAP event struct. Null means
    // the event is too short, and translateEvent then drops it.
    return e->size >= sizeof(T) ? reinterpret_cast<const T*>(e) : nullptr;
}

// Marks this thread as the plug-in's process thread while process runs.
struct ProcessingScope
{
    // mPrevious takes the old value in the initializer list, before the body overwrites the slot.
    explicit ProcessingScope(HB_CLAP_Plugin*& slot, HB_CLAP_Plugin* plugin) : mSlot(slot), mPrevious(slot)
    {
        slot = plugin;
    }
    // Runs on each return path of process, the error ones included. Restoring the old value, not
    // null, keeps an enclosing scope intact.
    ~ProcessingScope() { mSlot = mPrevious; }
    HB_CLAP_Plugin*& mSlot;
    HB_CLAP_Plugin* mPrevious;
};

} // namespace

// Renders one block. The order matters: transport and GUI values are in place before the engine
// renders, the event queue is set up before render can pull from it, and collected changes go out
// afterwards.
clap_process_status HB_CLAP_Plugin::process(const clap_process* p)
{
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
    const ProcessingScope processing(processingPlugin, this);
    if (!engine)
    {
        // Reported once per flag, not once per block, since process would otherwise repeat the
        // message many times a second.
        if (!engineMissingReported) reportFailure("HB_CLAP_Plugin::process", "AudioMan is NULL");
        engineMissingReported = true;
        return CLAP_PROCESS_ERROR;
    }
    globalData* g = engine->getGlobalData();
    // While this is set, engineParameterChange can send values to the host.
    currentOutputEvents = p->out_events;
    // Time stamp for the events sent next. It starts at 0 for GUI events, follows the host's
    // events in translateEvent and ends on the last sample, which keeps the output in the time
    // order CLAP asks for.
    outputEventTime = 0;
    if (!g)
    {
        if (!globalsMissingReported) reportFailure("HB_CLAP_Plugin::process", "globals is NULL");
        globalsMissingReported = true;
        return CLAP_PROCESS_ERROR;
    }
    // while a state load writes the patch, the block stands aside: silent, its events kept for
    // the block after the load, and nothing read that the load writes
    const HB_HostBlockTurn turn(*engine);
    // CLAP allows a null transport for a host that runs without one. Fixed values then replace
    // whatever an earlier block left in globalData.
    if (p->transport)
        handleClapTimingEvent(*p->transport);
    else
    {
        g->tempo = kTempoWithoutTransport;
        g->quartersPerBar = 4.f;
    }
    // When the turn was not entered, GUI events and requests stay in their queues for a later
    // block.
    if (turn.entered())
    {
        // Runs before the host's events are translated, because it updates guiHeldParameters,
        // which applyHostParameterValue consults to decide whether a host value counts.
        sendGuiEvents(currentOutputEvents);
        HB_CLAP_HostRequest request;
        while (audioThreadRequests.tryPop(request))
            handleAudioThreadRequest(request);
    }

    // Both event lists belong to this call of process, so the queue is pointed at them anew in
    // each block and reading restarts at the first event.
    eventQueue.inputEvents = p->in_events;
    eventQueue.outputEvents = p->out_events;
    eventQueue.nextEventIndex = 0;
    eventQueue.plugin = this;
    eventQueue.engine = engine.get();
    eventQueue.eventDelay = engine->getEventDelay();
    // the whole block: events in its last samples reach the engine in the closing call
    eventQueue.blockLength = static_cast<int32_t>(p->frames_count);
    engine->setExternalEventQueue(&eventQueue);
    // Nothing to render. Leaving here also keeps frames_count - 1 below from wrapping around.
    if (p->frames_count == 0)
    {
        currentOutputEvents = nullptr;
        return CLAP_PROCESS_CONTINUE;
    }
    // Length and channel pointers have to be in globalData before render, which takes no
    // arguments.
    g->numSamples = static_cast<int32_t>(p->frames_count);
    setChannelPointers(p, *g);
    engine->render();
    // Events sent after rendering are stamped with the last sample, 511 in a block of 512, so they
    // sort behind those sent during it.
    outputEventTime = p->frames_count - 1;
    if (turn.entered()) sendBlockEvents();
    requestHostCallbackForIdle(p->frames_count);
    // The host's output list is valid during this call alone. With null here, a later
    // engineParameterChange outside a block sends nothing.
    currentOutputEvents = nullptr;
    return CLAP_PROCESS_CONTINUE;
}

// A missing input list counts as empty.
bool HB_CLAP_Plugin::HB_CLAP_EventQueue::hasEventsLeft() const noexcept
{
    return inputEvents && nextEventIndex < inputEvents->size(inputEvents);
}

// Buffers of 32-bit samples only; a host buffer with fewer channels than the configuration
// leaves the missing slots empty.
void HB_CLAP_Plugin::setChannelPointers(const clap_process* p, globalData& g)
{
    // the slots cleared at once, then the host's channels over the first of them
    auto fill = [](float** slots, const clap_audio_buffer* buffer, uint32_t channels)
    {
        // All 16 slots are cleared, so no pointer from an earlier block survives when the host now
        // passes fewer channels or no buffer. Each array passed in must therefore have at least 16
        // slots.
        std::memset(slots, 0, 16 * sizeof(float*));
        if (!buffer || !buffer->data32) return;
        // The smallest of three limits: a configuration of 6 channels with a host buffer of 2
        // fills slots 0 and 1 and leaves the rest null.
        const uint32_t given = std::min({channels, buffer->channel_count, 16u});
        for (uint32_t k = 0; k < given; ++k)
            slots[k] = buffer->data32[k];
    };
    const uint32_t inputs = audioPortsConfig.main_input_channel_count;
    const uint32_t outputs = audioPortsConfig.main_output_channel_count;
    const bool haveInputs = p->audio_inputs && p->audio_inputs_count > 0;
    fill(g.inputs, haveInputs ? &p->audio_inputs[0] : nullptr, inputs);
    // The second host input is the side chain, used only if the plug-in defines a second input
    // bus. It takes the main input's channel count, as audioPortsInfo announces for the auxiliary
    // port.
    fill(g.sideChains,
         haveInputs && p->audio_inputs_count >= 2 && audioPortsCount(true) >= 2 ? &p->audio_inputs[1]
                                                                                : nullptr,
         inputs);
    fill(g.outputs, p->audio_outputs && p->audio_outputs_count > 0 ? &p->audio_outputs[0] : nullptr, outputs);
}

// Asks the host for a main-thread callback, about every 50 ms or as soon as a request for the main
// thread waits. A registered timer makes this unnecessary.
void HB_CLAP_Plugin::requestHostCallbackForIdle(uint32_t frames)
{
    if (timerRegistered || !mHost || !mHost->request_callback) return;
    const globalData* g = engine->getGlobalData();
    framesSinceCallbackRequest += frames;
    // At 48000 Hz the limit is 2400 frames, so blocks of 512 reach it on the fifth, with 2560.
    const bool idleDue = g && framesSinceCallbackRequest >= static_cast<uint32_t>(g->sampleRate * 0.05f);
    if (!idleDue && mainThreadRequests.empty()) return;
    // exchange returns the old value: true means a callback is already asked for and not asked for
    // again. The frame counter then keeps its value, so the next request is not delayed by another
    // full interval.
    if (callbackRequested.exchange(true, std::memory_order_relaxed)) return;
    framesSinceCallbackRequest = 0;
    mHost->request_callback(mHost);
}

// The single way out for events to the host. A missing list and a host that refuses the event are
// treated alike: the event is lost and counted.
bool HB_CLAP_Plugin::push(const clap_output_events* out, const clap_event_header* event)
{
    if (out && out->try_push && out->try_push(out, event)) return true;
    droppedOutputEvents.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// The time comes from outputEventTime, so the caller must have set that first. The host knows a
// parameter by publishedNumber, not by the engine's index.
void HB_CLAP_Plugin::pushParameterValue(const clap_output_events* out, const HB_parameter& info, double value,
                                        uint32_t flags)
{
    clap_event_param_value e{};
    e.header = {sizeof(e), outputEventTime, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, flags};
    e.param_id = static_cast<clap_id>(info.publishedNumber);
    e.cookie = nullptr;
    // In CLAP -1 is the wildcard: the value applies to the parameter as a whole, not to one note,
    // port, channel or key.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    push(out, &e.header);
}

// Sends the parameter changes collected in engineParameterChanges, then the note ends. Changes of
// parameters that are not automatable are dropped, and the list is emptied either way, so none is
// sent twice.
void HB_CLAP_Plugin::sendBlockEvents()
{
    for (const auto& [index, value] : engineParameterChanges)
        if (const HB_parameter* d = engine->getParamInfo(index, false);
            d && (d->flags & kParamFlagAutomatable))
            pushParameterValue(currentOutputEvents, *d, value, 0);
    engineParameterChanges.clear();
    sendNoteEnds();
}

// Called at the start of a block and again for each transport event inside it, so it must cope
// with repeated, unchanged states.
void HB_CLAP_Plugin::handleClapTimingEvent(const clap_event_transport& t)
{
    if (!engine) return reportFailure("HB_CLAP_Plugin::handleClapTimingEvent", "AudioMan is NULL");
    globalData* g = engine->getGlobalData();
    if (!g) return reportFailure("HB_CLAP_Plugin::handleClapTimingEvent", "globals is NULL");
    const bool playing = (t.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    // Acts on the change alone: the engine hears of a start or a stop once, and the optional reset
    // happens on a start, not on a stop.
    if (playing != wasPlaying)
    {
        wasPlaying = playing;
        engine->setTransportChanged();
        // "ResetMidiCtrls" resets the controllers, not the stream: sounding notes and tails go on
        if (playing && resetMidiCtrlsOnPlay) engine->requestVoiceReset();
    }
    g->tempo = t.tempo;
    // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3, and 7/8 gives 3.5. A denominator of 0
    // falls back to 4 instead of dividing by it.
    g->quartersPerBar = t.tsig_denom != 0 ? static_cast<float>(t.tsig_num * 4.0 / t.tsig_denom) : 4.f;
    // Song positions are fixed-point integers; dividing by CLAP_BEATTIME_FACTOR as double turns
    // them into quarters. Without the flag the fields carry no meaning and the position is left
    // alone.
    if (t.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE)
        g->setCurrentQuarter(playing, static_cast<double>(t.song_pos_beats) / CLAP_BEATTIME_FACTOR,
                             static_cast<double>(t.bar_start) / CLAP_BEATTIME_FACTOR);
    // Both bits must be set, because the loop points read here are in beats and depend on the
    // beats timeline.
    if ((t.flags & (CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_LOOP_ACTIVE)) ==
        (CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_LOOP_ACTIVE))
    {
        g->loopStart = static_cast<double>(t.loop_start_beats) / CLAP_BEATTIME_FACTOR;
        g->loopEnd = static_cast<double>(t.loop_end_beats) / CLAP_BEATTIME_FACTOR;
        g->loopActive = 1;
    }
}

// Hands the engine the events of one window, from start up to but not including end, in engine
// time; an end of 0 takes the rest of the block. With a delay of 64, the window 128 to 256 covers
// host times 64 to 191, and an event at host time 100 gets the stamp 100 - 64 = 36.
void HB_CLAP_Plugin::HB_CLAP_EventQueue::deliverEvents(uint32_t start, uint32_t end)
{
    if (!inputEvents || !inputEvents->size || !inputEvents->get || !plugin) return;
    const int64_t d = eventDelay;
    // A window that starts before the delay would reach below host time 0, so the bound stops
    // there. The shift below does go negative: with start 0 and delay 64, host time 10 gets the
    // stamp 74.
    const int64_t lower = start >= d ? start - d : 0;
    int64_t upper = blockLength;
    // host time t is engine time t + d; stamps count from the window's start, also when the
    // window starts before d (a short block's events carried to the next call)
    const int64_t shift = static_cast<int64_t>(start) - d;
    if (end != 0)
    {
        // The window ends before the first host sample is due, so nothing is delivered and the
        // read position stays.
        if (d > end) return;
        upper = end - d;
    }
    const uint32_t n = inputEvents->size(inputEvents);
    // The position is kept between calls, so each event is taken once per block. Stopping at the
    // first event that is too late relies on the host's list being sorted by time.
    for (; nextEventIndex < n; ++nextEventIndex)
    {
        const clap_event_header* e = inputEvents->get(inputEvents, nextEventIndex);
        if (!e) continue;
        if (e->time >= upper) return; // stays for a later call
        // A late event is logged and still delivered; dropping it could lose a note-off.
        if (e->time < lower)
            HB_STD::debugPrint("HB_CLAP_Plugin::HB_CLAP_EventQueue: out of order event %d - %d",
                               static_cast<int32_t>(nextEventIndex), static_cast<int32_t>(e->time));
        // Type numbers have a meaning only within their event space. Events of other spaces are
        // passed over and count as read.
        if (e->space_id == CLAP_CORE_EVENT_SPACE_ID)
            plugin->translateEvent(e, outputEvents, static_cast<int32_t>(shift));
    }
}

// Turns one core event into engine calls. Two times are in play: the host's own, used for what
// goes back to the host, and the stamp relative to the window, used for the engine.
void HB_CLAP_Plugin::translateEvent(const clap_event_header* e, const clap_output_events* out, int32_t shift)
{
    outputEventTime = e->time;
    const int64_t stamp = static_cast<int64_t>(e->time) - shift;
    // An event from before the window has a negative stamp, which would become a huge offset as
    // unsigned. It is played at the window's start instead.
    const auto t = static_cast<uint32_t>(std::max<int64_t>(stamp, 0));
    switch (e->type)
    {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
        // translateNote casts the header without a check of its own and depends on this one.
        if (!eventAs<clap_event_note>(e)) return;
        translateNote(e, t);
        push(out, e);
        return;
    case CLAP_EVENT_NOTE_EXPRESSION:
        if (const auto* x = eventAs<clap_event_note_expression>(e))
        {
            push(out, e);
            translateExpression(*x, t);
        }
        return;
    case CLAP_EVENT_PARAM_VALUE:
        if (const auto* v = eventAs<clap_event_param_value>(e)) applyHostParameterValue(*v);
        return;
    case CLAP_EVENT_PARAM_MOD:
        if (const auto* m = eventAs<clap_event_param_mod>(e))
        {
            // The host's ids are looked up with true, the engine's own indexes with false. The
            // engine is then addressed by paramNumber.
            const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(m->param_id), true);
            if (!d) return hostMisbehaving("host automating unknown parameter");
            // An infinite or NaN amount is ignored, and the modulation stays as it was.
            if (!std::isfinite(m->amount)) return;
            // the engine's time, as for notes: the host's less the latency window's shift
            engine->setParameterModulation(d->paramNumber, 0, m->channel, m->key, static_cast<int32_t>(stamp),
                                           m->note_id, static_cast<float>(m->amount));
        }
        return;
    case CLAP_EVENT_TRANSPORT:
        if (const auto* transport = eventAs<clap_event_transport>(e)) handleClapTimingEvent(*transport);
        return;
    case CLAP_EVENT_MIDI:
        if (const auto* midi = eventAs<clap_event_midi>(e))
        {
            push(out, e);
            translateMidi(*midi, t);
        }
        return;
    case CLAP_EVENT_MIDI_SYSEX:
    case CLAP_EVENT_MIDI2:
        // The engine gets nothing from these two types; they are passed on to the output as they
        // came.
        push(out, e);
        return;
    default: // note end, gestures, unknown types
        return;
    }
}

// Expects an event whose size translateEvent has checked. Handles note-on and note-off; the
// remaining type, choke, falls through to the end.
void HB_CLAP_Plugin::translateNote(const clap_event_header* header, uint32_t t)
{
    const auto& e = *reinterpret_cast<const clap_event_note*>(header);
    if (header->type == CLAP_EVENT_NOTE_ON)
    {
        // Scales 0..1 to the engine's 1..127: 0.5 becomes 63.5 and 0.001 is raised to 1. The lower
        // limit matters because a note-on with velocity 0 is how a note-off is queued below.
        float velocity = static_cast<float>(e.velocity * 127.0);
        velocity = velocity >= 1.f ? std::min(velocity, 127.f) : 1.f; // NaN too: the softest note
        engine->queueMidiEventFields(kMidiEventNoteOn, clampChannel(e.channel), t,
                                     static_cast<float>(clampKey(e.key)), velocity);
        // Gets the same clamped channel and key as the engine's event, so both speak of the same
        // note.
        startHostNote(e.note_id, e.port_index, static_cast<int16_t>(clampChannel(e.channel)),
                      static_cast<int16_t>(clampKey(e.key)));
        return;
    }
    if (header->type == CLAP_EVENT_NOTE_OFF)
    {
        // A note-off is a note-on with velocity 0. A negative key means all keys, which becomes an
        // all-sound-off for the channel.
        const int32_t type = e.key < 0 ? kMidiEventAllSoundOff : kMidiEventNoteOn;
        const float key = e.key >= 0 ? static_cast<float>(clampKey(e.key)) : 0.f;
        if (e.channel >= 0)
        {
            engine->queueMidiEventFields(type, clampChannel(e.channel), t, key, 0.f);
            return;
        }
        // A negative channel means all of them, so the event is queued 16 times; key -1 with
        // channel -1 yields 16 all-sound-off events.
        for (int32_t c = 0; c < 16; ++c)
            engine->queueMidiEventFields(type, c, t, key, 0.f);
        return;
    }
    HB_STD::debugPrint("Choke %M", static_cast<int32_t>(e.key));
    HB_MidiEvent choke;
    choke.type = kMidiEventNoteChoke;
    choke.id = e.channel < 0 ? -1 : clampChannel(e.channel); // -1: every channel
    choke.field1 = e.key < 0 ? -1.f : static_cast<float>(clampKey(e.key));
    choke.field2 = std::isfinite(e.velocity) ? static_cast<float>(e.velocity) : 0.f;
    choke.timeStamp = t;
    // The host's key, channel and note id go along unclamped, so the wildcard -1 survives next to
    // the clamped fields above.
    choke.key = e.key;
    choke.channel = e.channel;
    choke.noteId = e.note_id;
    choke.value = choke.field2;
    engine->queueMidiEvent(&choke, &t);
}

void HB_CLAP_Plugin::translateExpression(const clap_event_note_expression& e, uint32_t t)
{
    // Indexed by the CLAP expression id, so the order must stay volume, pan, tuning, vibrato,
    // expression, brightness.
    static constexpr int32_t kTypes[] = {kMidiEventNoteVolume,     kMidiEventNotePan,
                                         kMidiEventNoteTuning,     kMidiEventNoteVibrato,
                                         kMidiEventNoteExpression, kMidiEventNoteBrightness};
    const int32_t channel = clampChannel(e.channel);
    const int32_t key = clampKey(e.key);
    const auto v = static_cast<float>(e.value);
    // Pressure lies past the end of kTypes and goes out as a plain pressure event, without the
    // note id.
    if (e.expression_id == CLAP_NOTE_EXPRESSION_PRESSURE)
    {
        engine->queueMidiEventFields(kMidiEventPressure, channel, t, static_cast<float>(key), v);
        return;
    }
    // Guards the index into kTypes; an unknown expression is dropped.
    if (e.expression_id < 0 || e.expression_id > CLAP_NOTE_EXPRESSION_BRIGHTNESS) return;
    // A brightness outside 0..1 is logged and passed on unchanged.
    if (e.expression_id == CLAP_NOTE_EXPRESSION_BRIGHTNESS && (v > 1.f || v < 0.f))
        HB_STD::debugPrint("CLAP_NOTE_EXPRESSION_BRIGHTNESS > 1.0 or < 0.0: %f", static_cast<double>(v));
    HB_MidiEvent event;
    event.type = kTypes[e.expression_id];
    event.id = channel;
    event.field1 = static_cast<float>(key);
    event.field2 = v;
    event.timeStamp = t;
    event.key = key;
    event.channel = channel;
    event.noteId = e.note_id;
    event.value = v;
    engine->queueMidiEvent(&event, &t);
}

// The engine reads the bytes as it does from any MIDI source, but for program change: that loads
// a preset file and tells the host, the main thread's work.
void HB_CLAP_Plugin::translateMidi(const clap_event_midi& e, uint32_t t)
{
    // The upper four bits hold the message type, so this matches program change on any channel.
    // The mask keeps the program within 0..127.
    if ((e.data[0] & 0xF0) == 0xC0)
    {
        enqueue(mainThreadRequests, kRequestProgramChange, static_cast<uint32_t>(e.data[1] & 0x7F));
        return;
    }
    engine->queueMidiBytes(e.data, t);
    // In MIDI a note-on with velocity 0 is a note-off, so it starts no note. The bytes 0x93 0x3C
    // 0x64 start key 60 on channel 3; the id is -1 because MIDI carries no CLAP note id.
    if ((e.data[0] & 0xF0) == 0x90 && (e.data[2] & 0x7F) != 0)
        startHostNote(-1, static_cast<int16_t>(e.port_index), static_cast<int16_t>(e.data[0] & 0x0F),
                      static_cast<int16_t>(e.data[1] & 0x7F));
}

// Sets a parameter from the host. Unknown ids and values that are not finite are reported and
// change nothing.
void HB_CLAP_Plugin::applyHostParameterValue(const clap_event_param_value& e)
{
    const HB_parameter* d = engine->getParamInfo(static_cast<int32_t>(e.param_id), true);
    if (!d) return hostMisbehaving("host automating unknown parameter");
    // the engine would take a NaN for 0: the value stays as it is
    if (!std::isfinite(e.value)) return hostMisbehaving("host sent a parameter value that is not a number");
    // While the user holds a control in the GUI, the host's value is dropped so that it does not
    // pull the control away. The list holds published ids, the same numbers the host sends, and
    // sendGuiEvents maintains it.
    if (std::find(guiHeldParameters.begin(), guiHeldParameters.end(), e.param_id) != guiHeldParameters.end())
        return;
    engine->setParameterValue(d->paramNumber, false, static_cast<float>(e.value));
}

// Empties the GUI's queue: values go to the engine, events to the host, and gestures decide which
// parameters count as held.
void HB_CLAP_Plugin::sendGuiEvents(const clap_output_events* out)
{
    HB_CLAP_GuiEvent r;
    while (guiEvents.tryPop(r))
    {
        // Comes before the automatable check, so a parameter the host may not automate still
        // changes in the engine while the host hears nothing.
        if (r.hasValue) engine->setParameterValue(r.index, false, r.value);
        const HB_parameter* d = engine->getParamInfo(r.index, false);
        if (!d || !(d->flags & kParamFlagAutomatable)) continue;
        const auto id = static_cast<clap_id>(d->publishedNumber);
        if (r.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || r.type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            clap_event_param_gesture e{};
            e.header = {sizeof(e), outputEventTime, CLAP_CORE_EVENT_SPACE_ID, static_cast<uint16_t>(r.type),
                        r.flags};
            e.param_id = id;
            push(out, &e.header);
        }
        else if (r.type == CLAP_EVENT_PARAM_VALUE)
        {
            if (!r.hasValue) HB_STD::debugPrint("CLAP: No value given for CLAP_EVENT_PARAM_VALUE!");
            pushParameterValue(out, *d, r.hasValue ? r.value : 0.0, r.flags);
            // A value event does not begin or end a hold, so it skips the bookkeeping below.
            continue;
        }
        else
        {
            HB_STD::debugPrint("CLAP: Unhandled event type in output queue!");
            continue;
        }
        // Gesture events alone get here: a begin adds the id, an end removes it, and a repeated
        // begin is not added twice. An id is added only while there is spare capacity, so
        // push_back does not allocate on the audio thread; beyond that the host's values still
        // pass.
        auto held = std::find(guiHeldParameters.begin(), guiHeldParameters.end(), id);
        if (r.type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            if (held == guiHeldParameters.end())
                HB_STD::debugPrint("GUI wasn't holding param %d anymore, so cannot drop!",
                                   static_cast<int32_t>(id));
            else
                guiHeldParameters.erase(held);
        }
        else if (held != guiHeldParameters.end())
            HB_STD::debugPrint("GUI is already holding param %d, won't readd!", static_cast<int32_t>(id));
        else if (guiHeldParameters.size() < guiHeldParameters.capacity())
            guiHeldParameters.push_back(id);
    }
}

// Reports a change made by the engine to the host at once, at the current outputEventTime.
void HB_CLAP_Plugin::engineParameterChange(int32_t index)
{
    const HB_parameter* d = engine->getParamInfo(index, false);
    // The kind sits in the low byte of type, and the mask ignores the bits above it. Complex
    // parameters are not reported.
    if (!d || (d->type & 0xFF) == k_complex) return;
    const float v = engine->getParameterValue(index, false);
    // Changes during the first moments after init are not reported to the host.
    if (secondsSinceInit() < kQuietSecondsAfterInit) return;
    // Outside a block there is no output list and nothing is sent. The flag asks the host not to
    // record the value as automation, unlike the changes from sendBlockEvents, which carry no
    // flags.
    if ((d->flags & kParamFlagAutomatable) && currentOutputEvents)
        pushParameterValue(currentOutputEvents, *d, v, CLAP_EVENT_DONT_RECORD);
}
