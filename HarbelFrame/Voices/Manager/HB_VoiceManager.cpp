/*
 * Turns note-on and note-off events into starts and releases of voice stacks. Control records each
 * accepted note-on as a held note with its own serial and tells the attached logic; startNote and
 * startNoteInSlot bind a held note to an active stack. They write the serial into the stack's
 * slots and pass the note on to its voices. A slot serial of 0 means that no note is there, so
 * real serials start at 1. The timeStamp of the latest event goes along with the voices' noteOn
 * and noteOff.
 */
#include "Voices/Manager/HB_VoiceManager.h"

#include <algorithm>
#include <cstring>

namespace HB_VoiceManager
{

// ---------------------------------------------------------------- VoiceStack

AVoiceHandle* VoiceStack::getFirstVoice() const
{
    return voices.empty() ? nullptr : voices.front();
}

bool VoiceStack::isSounding() const
{
    return std::any_of(voices.begin(), voices.end(), [](const AVoiceHandle* v) { return v->sounding != 0; });
}

bool VoiceStack::isReleased() const
{
    return std::none_of(voices.begin(), voices.end(), [](const AVoiceHandle* v) { return v->isHolding(); });
}

bool VoiceStack::isBusy() const
{
    // A released stack stays busy while a voice still sounds, so startNote can fade out its tail
    // as well.
    return isHolding() || isSounding();
}

bool VoiceStack::playsNote(uint64_t noteSerial) const
{
    return std::any_of(slots.begin(), slots.end(),
                       [=](const StackSlot& s) { return s.noteSerial == noteSerial; });
}

uint64_t VoiceStack::getLatestStart() const
{
    uint64_t latest = 0;
    for (const StackSlot& s : slots)
        latest = std::max(latest, s.startSerial);
    return latest;
}

uint64_t VoiceStack::getLatestRelease() const
{
    uint64_t latest = 0;
    for (const StackSlot& s : slots)
        latest = std::max(latest, s.releaseSerial);
    return latest;
}

uint64_t VoiceStack::getSlotNote(uint32_t slot) const
{
    return slot < slots.size() ? slots[slot].noteSerial : 0;
}

int32_t VoiceStack::getKey() const
{
    const AVoiceHandle* v = getFirstVoice();
    // Reads only slot 0 of the first voice. setSlotActive clears just the active flag, so the key
    // can outlast the release until the next start or resetVoice.
    return (v && !v->notes.empty()) ? v->notes[0].key : -1;
}

int32_t VoiceStack::getChannel() const
{
    const AVoiceHandle* v = getFirstVoice();
    return (v && !v->notes.empty()) ? v->notes[0].channel : -1;
}

// ---------------------------------------------------------------- AVoiceHandle

AVoiceHandle::AVoiceHandle(uint32_t voiceIndex)
    : index(voiceIndex), sounding(0), stack(nullptr), indexInStack(0), state(kVoiceFree),
      notes(1, VoiceNote{})
{
    std::memset(voiceData, 0, sizeof(voiceData));
    putFadeAtRest();
}

AVoiceHandle::~AVoiceHandle() = default;

void AVoiceHandle::captureFadeState()
{
}

void AVoiceHandle::updateState()
{
    ++*statusChanges;
    // Active notes alone do not turn a free voice into a holding one; the call is still counted
    // above.
    if (state == kVoiceFree) return;
    const bool anyActive =
        std::any_of(notes.begin(), notes.end(), [](const VoiceNote& n) { return n.active != 0; });
    state = anyActive ? kVoiceHolding : kVoiceIdle;
}

void AVoiceHandle::setSlotActive(uint32_t slot, bool active)
{
    if (slot >= notes.size()) return;
    notes[slot].active = active ? 1 : 0;
    updateState();
}

void AVoiceHandle::putFadeAtRest()
{
    fading = 0;
    fadeForNewNote = 0;
    fadeStep = 0;
    fadeLength = 1;
    fadeStartLevel = 0.0f;
    fadeEndLevel = 1.0f;
}

void AVoiceHandle::requestFade(bool forNewNote, uint32_t length)
{
    fading = 1;
    fadeForNewNote = forNewNote ? 1 : 0;
    fadeStep = 0;
    fadeLength = std::max<uint32_t>(length, 1);
    fadeStartLevel = 0.0f;
    fadeEndLevel = 1.0f;
}

void AVoiceHandle::releaseAllSlots(uint32_t timeStamp, int32_t mode)
{
    for (uint32_t i = 0; i < notes.size(); ++i)
    {
        // The slot goes inactive before noteOff, so the voice's handler already finds the new
        // state.
        setSlotActive(i, false);
        noteOff(i, timeStamp, mode);
    }
}

void AVoiceHandle::resetVoice()
{
    std::fill(notes.begin(), notes.end(), VoiceNote{});
    updateState();
    putFadeAtRest();
    sounding = 0;
}

// ---------------------------------------------------------------- Control: notes

Control::Control()
{
    // noteOn refuses notes beyond this capacity, so its push_back does not reallocate. Erasing
    // still shifts later notes, so keep a serial rather than a pointer.
    heldNotes.reserve(kMaxHeldNotes);
    configureStacks(0);
}

Control::~Control()
{
    if (logic) logic->control = nullptr;
}

void Control::setLogic(AVoiceLogic* newLogic)
{
    if (logic)
    {
        // The old logic is detached while its control pointer is still set, and the new one gets
        // the pointer before onAttach, so both callbacks can use it.
        logic->onDetach();
        logic->control = nullptr;
    }
    logic = newLogic;
    if (logic)
    {
        logic->control = this;
        logic->onAttach();
    }
}

void Control::setVoiceLogic(AVoiceLogic* newLogic, float /*value*/)
{
    setLogic(newLogic);
}

void Control::noteOn(uint32_t time, int32_t channel, int32_t key, int32_t velocity)
{
    if (heldNotes.size() >= kMaxHeldNotes) return; // dropped silently, nothing changes
    timeStamp = time;
    // With noteCounter at 0 the note gets serial 1 and the counter moves to 2.
    const uint64_t serial = noteCounter == 0 ? 1 : noteCounter;
    noteCounter = serial + 1;
    heldNotes.push_back(HeldNote{serial, 1, channel, key, velocity});
    ++heldChanges;
    if (logic) logic->onNoteOn(&heldNotes.back());
}

void Control::noteOff(uint32_t time, int32_t channel, int32_t key)
{
    timeStamp = time;
    // Takes the first match, so when a key was pressed twice on a channel, a note-off ends the
    // older press.
    auto it = std::find_if(heldNotes.begin(), heldNotes.end(),
                           [=](const HeldNote& n) { return n.key == key && n.channel == channel; });
    if (it == heldNotes.end()) return;
    const uint64_t serial = it->serial;
    // The note leaves the list before a stack is released: updateWaiting then finds nothing to
    // mark, and the logic no longer sees the lifted key among the held notes. The serial is copied
    // first because erasing invalidates the iterator.
    heldNotes.erase(it);
    ++heldChanges;
    for (size_t i = 0; i < activeStacks.size(); ++i)
    {
        VoiceStack* stack = activeStacks[i];
        if (!stack->playsNote(serial)) continue;
        releaseStack(stack, kReleaseNormal);
        if (logic) logic->onStackReleased(stack); // mono modes may return to another held note
    }
}

void Control::allNotesOff(uint32_t time)
{
    timeStamp = time;
    for (VoiceStack* stack : activeStacks)
        if (stack->isHolding()) releaseStack(stack, kReleaseNormal);
    // Catches voices that still hold after the stacks were released, such as one in no active
    // stack.
    for (AVoiceHandle* voice : voices)
        if (voice->isHolding()) voice->releaseAllSlots(timeStamp, kReleaseNormal);
    // Cleared last, since the releases above still look their notes up. onStackReleased is not
    // called here, so the logic gets no cue to return to one of them.
    heldNotes.clear();
    ++heldChanges;
}

HeldNote* Control::getHeldNote(uint32_t i)
{
    return i < heldNotes.size() ? &heldNotes[i] : nullptr;
}

VoiceStack* Control::getStack(uint32_t i)
{
    return i < activeStacks.size() ? activeStacks[i] : nullptr;
}

HeldNote* Control::findHeldNote(uint64_t serial)
{
    if (serial == 0) return nullptr;
    for (HeldNote& n : heldNotes)
        if (n.serial == serial) return &n;
    return nullptr;
}

VoiceStack* Control::findActiveStack(const VoiceStack* stack)
{
    if (!stack) return nullptr;
    // Compares ids, not addresses, so callers must go on with the returned stack, which may be
    // another object than the argument.
    for (VoiceStack* s : activeStacks)
        if (s->id == stack->id) return s;
    return nullptr;
}

// ---------------------------------------------------------------- Control: starts and releases

void Control::beginStart(VoiceStack* stack, uint8_t retrigger)
{
    ++startCounter;
    stack->state = retrigger ? kStackRetriggered : kStackLegato;
}

void Control::startSlot(const HeldNote& note, VoiceStack* stack, uint32_t slot, uint8_t retrigger)
{
    StackSlot& s = stack->slots[slot];
    s.noteSerial = note.serial;
    s.startSerial = startCounter;
    // Channel in the low 32 bits, key in the high: channel 1 with key 60 gives 0x3C00000001. The
    // casts through uint32_t keep a negative channel's sign bits out of the key.
    const uint64_t channelAndKey = (uint64_t)(uint32_t)note.channel | ((uint64_t)(uint32_t)note.key << 32);
    for (AVoiceHandle* voice : stack->voices)
    {
        if (slot >= voice->notes.size()) continue;
        voice->notes[slot] = VoiceNote{note.channel, note.key, note.velocity, 1};
        voice->updateState();
        voice->noteOn(slot, timeStamp, channelAndKey, note.velocity, retrigger ? 1 : 0);
        // Set after noteOn, so during that call the flag still tells whether the voice was already
        // sounding.
        voice->sounding = 1;
    }
}

void Control::finishStart(HeldNote* note, VoiceStack* stack)
{
    note->waiting = 0;
    if (const AVoiceHandle* first = stack->getFirstVoice())
    {
        lastStartVoice = (int32_t)first->index;
        lastStartTime = (int32_t)timeStamp;
    }
}

void Control::startNote(HeldNote* note, VoiceStack* stack, uint8_t retrigger)
{
    HeldNote* held = note ? findHeldNote(note->serial) : nullptr;
    VoiceStack* target = findActiveStack(stack);
    if (!held || !target) return;
    if (target->isBusy())
    {
        if (fadeEnabled)
        {
            AVoiceHandle* first = target->getFirstVoice();
            // Captured before the release and the start below change the voice. Only the first
            // voice gets the fade.
            first->captureFadeState();
            first->requestFade(true, (uint32_t)stealFadeLength);
        }
        if (target->isHolding()) releaseStack(target, kReleaseNormal);
    }
    beginStart(target, retrigger);
    for (uint32_t i = 0; i < target->slots.size(); ++i)
        startSlot(*held, target, i, retrigger);
    finishStart(held, target);
}

void Control::startNoteInSlot(HeldNote* note, VoiceStack* stack, uint32_t slot, uint8_t retrigger)
{
    HeldNote* held = note ? findHeldNote(note->serial) : nullptr;
    VoiceStack* target = findActiveStack(stack);
    if (!held || !target || slot >= target->slots.size()) return;
    // Comes before beginStart, because a release also sets the stack's state and would overwrite
    // the one set by the start. A displaced note that is still held goes back to waiting unless
    // another slot plays it.
    if (target->slots[slot].noteSerial != 0) releaseSlot(target, slot);
    beginStart(target, retrigger);
    startSlot(*held, target, slot, retrigger);
    finishStart(held, target);
}

void Control::updateWaiting(uint64_t serial)
{
    HeldNote* held = findHeldNote(serial);
    if (!held) return;
    // Several stacks can play one note. If two do, releasing the first keeps waiting at 0, and
    // releasing the second sets it to 1 while the key is held.
    const bool played = std::any_of(activeStacks.begin(), activeStacks.end(),
                                    [=](const VoiceStack* s) { return s->playsNote(serial); });
    held->waiting = played ? 0 : 1;
}

void Control::releaseOneSlot(VoiceStack* stack, uint32_t slot, int32_t mode)
{
    StackSlot& s = stack->slots[slot];
    const uint64_t serial = s.noteSerial;
    ++releaseCounter;
    stack->state = mode == kReleaseChoke ? kStackChoked : kStackReleased;
    s.releaseSerial = releaseCounter;
    // Must be cleared before updateWaiting, which would otherwise still find the note in this
    // slot. Empty slots also get a new releaseSerial and a noteOff, but no waiting update.
    s.noteSerial = 0;
    for (AVoiceHandle* voice : stack->voices)
    {
        voice->setSlotActive(slot, false);
        voice->noteOff(slot, timeStamp, mode);
    }
    if (serial != 0) updateWaiting(serial);
}

void Control::releaseStack(VoiceStack* stack, int32_t mode)
{
    VoiceStack* target = findActiveStack(stack);
    if (!target) return;
    AVoiceHandle* first = target->getFirstVoice();
    // A choke fade never restarts a fade that is still running.
    if (mode == kReleaseChoke && releaseFadeAllowed && fadeEnabled && first && first->sounding &&
        !first->fading)
    {
        first->captureFadeState();
        first->requestFade(false, (uint32_t)releaseFadeLength);
    }
    // Each slot takes its own releaseSerial: four slots raise releaseCounter from 10 to 14.
    for (uint32_t i = 0; i < target->slots.size(); ++i)
        releaseOneSlot(target, i, mode);
}

void Control::releaseSlot(VoiceStack* stack, uint32_t slot)
{
    VoiceStack* target = findActiveStack(stack);
    if (!target || slot >= target->slots.size()) return;
    releaseOneSlot(target, slot, kReleaseNormal);
}

} // namespace HB_VoiceManager
