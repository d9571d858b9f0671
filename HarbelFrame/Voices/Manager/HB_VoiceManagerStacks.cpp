/*
 * Builds the stack storage once from the voice handles and deals the voices out to stacks whenever
 * the layout changes. configureStacks clamps a request to the voices at hand and moves each voice
 * through moveVoiceToStack, which keeps both sides of the link between voice and stack in step.
 * Changing the slot count or resetting clears notes and fades but leaves that arrangement alone.
 */
#include "Voices/Manager/HB_VoiceManager.h"

#include <algorithm>

namespace HB_VoiceManager
{

void Control::setVoiceHandles(const std::vector<AVoiceHandle*>& handles)
{
    // Stack pointers are about to move: take every voice out of its stack first.
    configureStacks(0);
    for (AVoiceHandle* handle : handles)
        if (handle) voices.push_back(handle);
    voiceCount = (uint32_t)voices.size();
    for (AVoiceHandle* voice : voices)
        voice->statusChanges = &statusChanges;
    ++statusChanges; // the count of voices
    stackStorage.reserve(voiceCount);
    activeStacks.reserve(voiceCount);
    while (stackStorage.size() < voiceCount)
    {
        VoiceStack stack;
        stack.id = (uint32_t)stackStorage.size();
        stack.slots.assign(1, StackSlot{});
        stackStorage.push_back(std::move(stack));
    }
    // No stack can hold more than all voices, so later regrouping pushes voices without
    // allocating.
    for (VoiceStack& stack : stackStorage)
        stack.voices.reserve(voiceCount);
    configureStacks(makeStackRequest(voiceCount, 1));
}

void Control::moveVoiceToStack(AVoiceHandle* voice, VoiceStack* target)
{
    // A voice that stays in its stack keeps its notes, so asking for the current layout again cuts
    // nothing.
    if (voice->stack == target) return;
    ++statusChanges; // the voice's, and the places and sizes of the stacks it leaves and joins
    if (VoiceStack* old = voice->stack)
    {
        old->voices.erase(std::find(old->voices.begin(), old->voices.end(), voice));
        // The erase shifted the later voices down, so their stored positions are renewed.
        for (size_t i = 0; i < old->voices.size(); ++i)
            old->voices[i]->indexInStack = (int32_t)i;
        voice->stack = nullptr;
        voice->indexInStack = 0;
    }
    if (voice->isHolding())
    {
        // The handle gets these calls while it belongs to no stack: the old link is gone and the
        // new one is not yet set.
        for (uint32_t i = 0; i < voice->notes.size(); ++i)
        {
            voice->setSlotActive(i, false);
            voice->noteOff(i, 0, kReleaseNormal);
        }
    }
    if (target)
    {
        voice->stack = target;
        voice->indexInStack = (int32_t)target->voices.size();
        target->voices.push_back(voice);
        if (voice->state == kVoiceFree) voice->state = kVoiceIdle;
    }
    else
    {
        voice->indexInStack = 0;
        voice->state = kVoiceFree;
    }
}

uint64_t Control::configureStacks(uint64_t request)
{
    const uint32_t wanted = (uint32_t)(request & 0xffffffffu);
    const uint32_t available = (uint32_t)voices.size();
    const uint32_t perStack = std::min((uint32_t)(request >> 32), available);
    uint32_t stacks = 0;
    // With 16 voices and 3 per stack, at most 5 stacks fit. A request of 0 skips the division and
    // leaves 0 stacks.
    if (perStack > 0) stacks = std::min(wanted, (uint32_t)((float)available / (float)perStack));
    stacks = std::min(stacks, (uint32_t)stackStorage.size());

    const uint32_t dealt = stacks * perStack;
    // Deals in turn: with 5 stacks of 3, stack 0 gets voices 0, 5 and 10, and voice 15 is left
    // free. With no stacks the loop body, and so the modulo, never runs.
    for (uint32_t i = 0; i < dealt; ++i)
        moveVoiceToStack(voices[i], &stackStorage[i % stacks]);
    for (uint32_t i = dealt; i < available; ++i)
        moveVoiceToStack(voices[i], nullptr);

    activeStacks.clear();
    for (uint32_t s = 0; s < stacks; ++s)
        activeStacks.push_back(&stackStorage[s]);
    numStacks = stacks;
    voicesPerStack = perStack;
    return makeStackRequest(numStacks, voicesPerStack);
}

void Control::setSlotsPerStack(uint32_t count)
{
    for (VoiceStack& stack : stackStorage)
    {
        // Stack slots and voice notes must be resized to the same count, since a slot number
        // indexes both.
        stack.slots.assign(count, StackSlot{});
        stack.state = kStackFresh;
    }
    for (AVoiceHandle* voice : voices)
    {
        voice->notes.assign(count, VoiceNote{});
        voice->updateState();
        voice->putFadeAtRest();
        voice->sounding = 0;
    }
}

void Control::reset()
{
    allNotesOff(0);
    for (VoiceStack& stack : stackStorage)
    {
        stack.state = kStackFresh;
        std::fill(stack.slots.begin(), stack.slots.end(), StackSlot{});
    }
    for (AVoiceHandle* voice : voices)
    {
        std::fill(voice->notes.begin(), voice->notes.end(), VoiceNote{});
        voice->updateState();
        voice->putFadeAtRest();
        voice->sounding = 0;
    }
    lastStartVoice = -1;
    lastStartTime = -1;
}

} // namespace HB_VoiceManager
