// The engine's event queue: queueing as records, fields or raw MIDI bytes, the time-stamp
// offset, taking and ordering the events of a render call, the duplicate-note filter, delivery
// into a sub-block with the note counter, and the carry-over of events beyond the block.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_RealTimeThread.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_NoteCount.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t kDuplicateWindow = 128;        // samples after a note-on searched for duplicates
constexpr int32_t kManyNoteOns = 16;              // more note-ons left in one block are reported
constexpr float kPitchBendScale = 0.00012207031f; // 1 / 8192

bool isNoteOn(const HB_MidiEvent& e)
{
    return e.type == kMidiEventNoteOn && e.field2 > 0.f;
}

bool isNoteOff(const HB_MidiEvent& e)
{
    return e.type == kMidiEventNoteOn && !(e.field2 > 0.f);
}

// The engine's set, and a host's note choke: dropped here, a choke would leave the note sounding.
constexpr uint64_t kQueuedEventTypes = HB_AudioMan::kAcceptedEventTypes | (uint64_t{1} << kMidiEventNoteChoke);

bool isAcceptedType(int32_t type)
{
    return type >= 0 && type <= kMidiEventLastQueued && ((kQueuedEventTypes >> type) & 1) != 0;
}

// Bytes of a channel message with this status; 0 for a data byte or a system message.
int32_t channelMessageLength(uint8_t status)
{
    if (status < 0x80 || status >= 0xF0) return 0;
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

} // namespace

bool HB_AudioMan::handleEvent(HB_MidiEvent* event, uint32_t* timeStamp)
{
    return queueMidiEvent(event, timeStamp);
}

void HB_AudioMan::handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2)
{
    queueMidiEventFields(type, id, timeStamp, field1, field2);
}

void HB_AudioMan::setEventHook(HB_RenderEventSource* hook)
{
    mRender.eventHook = hook;
}

bool HB_AudioMan::queueMidiEvent(HB_MidiEvent* event, uint32_t* relativeTime)
{
    if (!event || event->type > kMidiEventLastQueued) return false;
    // a value that is not a finite number never reaches a module or the parameter manager
    if (!std::isfinite(event->field1) || !std::isfinite(event->field2)) return false;
    // a block standing aside for a load keeps it for the block after (a full keep drops it)
    if (HB_HostBlockTurn::standsAside(this)) return mRender.keptEvents.keepEvent(*event), true;
    if (!isAcceptedType(event->type))
    {
        if (event->type != kMidiEventParameter || !mRecords.paraMan || !mRecords.globals) return false;
        mRecords.paraMan->setParam(event->id, false, event->field1, mRecords.globals->sampleRate);
        return true;
    }
    if (getNextMidiChain())
    {
        uint32_t stamp = event->timeStamp;
        // only the render delivers at once (its hook is set around each process call); an event
        // from another thread (a preset load's pedal, the editor's keys) waits in the store for the
        // next block
        if (HB_RealTime::currentRole() == HB_RealTime::Role::kAudio && mRender.eventHook)
        {
            const uint32_t blockSamples = static_cast<uint32_t>(getNumSamplesInNextRenderBlock());
            const uint32_t relative = relativeTime ? *relativeTime : event->timeStamp;
            if (relative < blockSamples)
            {
                HB_MidiEvent copy = *event;
                deliverMidiEvent(&copy, event->timeStamp);
                mRender.midiActivity.store(1.f, std::memory_order_relaxed);
                return true;
            }
            // after the current sub-block; an earlier stamp cannot go below the block start
            stamp = stamp > blockSamples ? stamp - blockSamples : 0;
        }
        else
        {
            stamp += static_cast<uint32_t>(getEventTimeOffset());
        }
        mRender.eventStore.push(*event, stamp); // a full store drops the event: the producer still sees true
    }
    mRender.midiActivity.store(1.f, std::memory_order_relaxed);
    return true;
}

bool HB_AudioMan::queueMidiEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                       float field2)
{
    HB_MidiEvent event = HB_MidiEvent::fromFields(type, id, timeStamp, field1, field2);
    return queueMidiEvent(&event, &timeStamp);
}

int32_t HB_AudioMan::queueMidiBytes(const uint8_t* bytes, uint32_t timeStamp)
{
    if (!bytes) return 0;
    const uint8_t status = bytes[0];
    if (HB_HostBlockTurn::standsAside(this))
    {
        const int32_t length = channelMessageLength(status);
        if (length > 0) mRender.keptEvents.keepBytes(bytes, length);
        return length;
    }
    const int32_t channel = status & 0x0F;
    // data bytes are 7 bits; a host that sets the top bit gets it cut off
    auto data = [bytes](int index) { return static_cast<int32_t>(bytes[index] & 0x7F); };
    switch (status & 0xF0)
    {
    case 0x80:
        queueMidiEventFields(kMidiEventNoteOn, channel, timeStamp, static_cast<float>(data(1)), 0.f);
        return 3;
    case 0x90: // velocity 0 is a note-off already: field2 0
        queueMidiEventFields(kMidiEventNoteOn, channel, timeStamp, static_cast<float>(data(1)),
                             static_cast<float>(data(2)));
        return 3;
    case 0xA0:
        queueMidiEventFields(kMidiEventPressure, channel, timeStamp, static_cast<float>(data(1)),
                             static_cast<float>(data(2)) / 127.f);
        return 3;
    case 0xB0:
        processMidiLearn(channel, data(1), data(2), timeStamp);
        return 3;
    case 0xC0: // a program of the current bank: applies its snapshot, no file access
        if (mPrograms->setMidiProgram(data(1), nullptr)) callHostCallback(2, 0);
        return 2;
    case 0xD0:
        queueMidiEventFields(kMidiEventPressure, channel, timeStamp, -1.f,
                             static_cast<float>(data(1)) / 127.f);
        return 2;
    case 0xE0:
        queueMidiEventFields(kMidiEventPitchBend, channel, timeStamp, 0.f,
                             static_cast<float>(data(2) * 128 + data(1) - 8192) * kPitchBendScale);
        return 3;
    default: // data bytes without status (running status is not supported), system messages
        return 0;
    }
}

int32_t HB_AudioMan::getNumSamplesInNextRenderBlock()
{
    return mRecords.globals ? 16 * std::max(mRecords.globals->subBlockTicks, 0) : 0;
}

int32_t HB_AudioMan::getEventTimeOffset()
{
    if (getOverride(kOverrideNoEventOffset) != 0) return 0;
    // the latency buffer delays the sound by kBaseLatencySamples in all, of which the carried
    // output is already rendered: events move by the rest, so a note sounds at the latency the
    // host is told
    if (getOverride(kOverrideBaseLatency) != 0) return kBaseLatencySamples - mRender.loadCarriedOutput();
    return 7;
}

void HB_AudioMan::setNoteCounter(HB_MultiChannelMIDI_NoteCount* counter)
{
    mRender.noteCounter = counter;
}

HB_MultiChannelMIDI_NoteCount* HB_AudioMan::getNoteCounter()
{
    return mRender.noteCounter;
}

void HB_AudioMan::takeEvents()
{
    mRender.eventStore.take();
}

void HB_AudioMan::filterDuplicateNotes()
{
    HB_MidiEvent* const first = mRender.eventStore.begin();
    HB_MidiEvent* const last = mRender.eventStore.end();
    int32_t totalNoteOns = 0;
    int32_t totalNoteOffs = 0;
    for (HB_MidiEvent* p = first; p < last; ++p)
    {
        if (isNoteOff(*p)) ++totalNoteOffs;
        if (!isNoteOn(*p)) continue;
        ++totalNoteOns;
        auto sameNote = [p](const HB_MidiEvent& e)
        { return e.type == kMidiEventNoteOn && e.id == p->id && e.field1 == p->field1; };
        const uint64_t windowEnd = static_cast<uint64_t>(p->timeStamp) + kDuplicateWindow;
        int32_t ons = 0;
        int32_t offs = 0;
        for (HB_MidiEvent* q = p + 1; q < last; ++q)
        {
            if (sameNote(*q)) ++(q->field2 > 0.f ? ons : offs);
            if (q->timeStamp > windowEnd) break; // that event was still examined
        }
        if (ons < 1 || offs < 2) continue;
        const int32_t k = std::min(ons, offs);
        HB_STD::debugPrint("Removing %d duplicate NoteOn/Offs", k);
        // to the end of the block, not only the window
        int32_t onsLeft = k;
        int32_t offsLeft = k;
        for (HB_MidiEvent* q = p + 1; q < last && (onsLeft > 0 || offsLeft > 0); ++q)
        {
            if (!sameNote(*q)) continue;
            if (q->field2 > 0.f && onsLeft > 0)
            {
                q->type = kMidiEventRemoved;
                --onsLeft;
            }
            else if (q->field2 == 0.f && offsLeft > 0)
            {
                q->type = kMidiEventRemoved;
                --offsLeft;
            }
        }
        // the removed events come after p and are no longer counted by the walk
    }
    if (totalNoteOns > kManyNoteOns)
        HB_STD::debugPrint("totalNoteOns %d - totalNoteOffs %d", totalNoteOns, totalNoteOffs);
}

void HB_AudioMan::countNote(const HB_MidiEvent& event)
{
    std::vector<HB_ChannelNoteCount>& channels = mRender.noteCounter->getChannels();
    // channel and key come from the host: records exist only for 0..channels-1 and 0..127
    if (event.id < 0 || event.id >= static_cast<int32_t>(channels.size())) return;
    const int32_t k = HB_MidiEvent::roundKey(event.field1);
    if (k < 0 || k >= HB_ChannelNoteCount::kNumNotes) return;
    HB_ChannelNoteCount& record = channels[static_cast<size_t>(event.id)];
    const bool release = event.type == kMidiEventNoteOff || !(event.field2 > 0.f);
    if (release)
    {
        if (record.pending[k] >= record.count[k]) return; // nothing held to release
        ++record.pending[k];
        record.hasPending = 1;
        --record.total;
        if (record.total == 0 && !record.suspended) record.idle = 1;
    }
    else
    {
        ++record.count[k];
        ++record.total;
        record.changed = 1;
    }
}

bool HB_AudioMan::deliverMidiEvent(HB_MidiEvent* event, uint32_t timeStamp)
{
    if (!event) return false;
    if (timeStamp > kMaxDeliveryTime)
    {
        HB_STD::debugPrint("timeStamp > 1000000");
        timeStamp = 0;
    }
    if (timeStamp >= static_cast<uint32_t>(getNumSamplesInNextRenderBlock()))
    {
        HB_STD::debugPrint("timeStamp >= getNumSamplesInNextRenderBlock()");
        timeStamp = 0;
    }
    if (mRender.noteCounter && (event->type == kMidiEventNoteOn || event->type == kMidiEventNoteOff))
        countNote(*event);
    HB_MidiEventChain* next = getNextMidiChain();
    if (!next) return false;
    const bool consumed = next->receiveEvent(event, &timeStamp);
    if (!consumed) next->receiveEventFields(event->type, event->id, timeStamp, event->field1, event->field2);
    return consumed;
}

void HB_AudioMan::deliverEventsInWindow(uint32_t start, uint32_t end)
{
    if (getNextMidiChain())
    {
        // the taken events are in time order: from the first at or after start
        HB_MidiEvent* e =
            std::partition_point(mRender.eventStore.begin(), mRender.eventStore.end(),
                                 [start](const HB_MidiEvent& x) { return x.timeStamp < start; });
        for (; e < mRender.eventStore.end() && e->timeStamp < end; ++e)
        {
            if (e->type == kMidiEventRemoved) continue; // a removed duplicate: nobody reads it
            HB_MidiEvent copy = *e;                     // consumers may change what they get
            deliverMidiEvent(&copy, e->timeStamp - start);
        }
    }
    if (mRender.eventHook) mRender.eventHook->supplyEvents(start, end);
}

void HB_AudioMan::carryOverEvents(uint32_t processedLength)
{
    for (HB_MidiEvent* e = mRender.eventStore.begin(); e < mRender.eventStore.end(); ++e)
        if (e->timeStamp >= processedLength && e->type != kMidiEventRemoved)
            mRender.eventStore.push(*e, e->timeStamp - processedLength);
    if (mRecords.globals) mRecords.globals->subBlockTicks = 0; // no sub-block until the next render
    if (mRender.eventHook) mRender.eventHook->supplyEvents(processedLength, 0);
}
