#pragma once
// Small fakes for voice manager tests: voice handles that record every call, and a rig that
// gives a Control a set of them. Shared by the framework and the product test programs.

#include "Voices/Manager/HB_VoiceManager.h"

#include <memory>
#include <string>
#include <vector>

namespace voicetest
{

struct HandleCall
{
    enum Kind
    {
        kOn,
        kOff,
        kCapture
    } kind;
    uint32_t voice;
    uint32_t slot;
    uint32_t time;
    int32_t channel;
    int32_t key;
    int32_t velocity;
    int32_t retriggerOrMode; // noteOn: retrigger; noteOff: mode
};

// One shared call log across all handles, so the order between voices is visible too.
class FakeVoiceHandle : public HB_VoiceManager::AVoiceHandle
{
  public:
    FakeVoiceHandle(uint32_t voiceIndex, std::vector<HandleCall>* sharedLog)
        : AVoiceHandle(voiceIndex), log(sharedLog)
    {
    }

    void noteOn(uint32_t slot, uint32_t timeStamp, uint64_t channelAndKey, int32_t velocity,
                uint8_t retrigger) override
    {
        gate = true;
        log->push_back(HandleCall{HandleCall::kOn, index, slot, timeStamp, (int32_t)(uint32_t)channelAndKey,
                                  (int32_t)(uint32_t)(channelAndKey >> 32), velocity, retrigger});
    }
    void noteOff(uint32_t slot, uint32_t timeStamp, int32_t mode) override
    {
        gate = false;
        log->push_back(HandleCall{HandleCall::kOff, index, slot, timeStamp, 0, 0, 0, mode});
    }
    bool isGateOn() override { return gate; }
    void captureFadeState() override
    {
        log->push_back(HandleCall{HandleCall::kCapture, index, 0, 0, 0, 0, 0, 0});
    }

    bool gate = false;
    std::vector<HandleCall>* log;
};

// A Control with `voices` fake handles (one stack per voice until reshaped).
struct ControlRig
{
    explicit ControlRig(uint32_t voices)
    {
        std::vector<HB_VoiceManager::AVoiceHandle*> pointers;
        for (uint32_t i = 0; i < voices; ++i)
        {
            handles.push_back(std::make_unique<FakeVoiceHandle>(i, &calls));
            pointers.push_back(handles.back().get());
        }
        control.setVoiceHandles(pointers);
    }

    FakeVoiceHandle& voice(uint32_t i) { return *handles[i]; }
    HB_VoiceManager::VoiceStack& stack(uint32_t i) { return *control.getStack(i); }

    std::vector<HandleCall> takeCalls()
    {
        std::vector<HandleCall> taken;
        taken.swap(calls);
        return taken;
    }

    // Holds and starts a note on a stack directly, without a logic. Returns the held note.
    HB_VoiceManager::HeldNote* play(uint32_t stackIndex, int32_t key, int32_t channel = 0,
                                    int32_t velocity = 100, uint8_t retrigger = 1)
    {
        control.noteOn(0, channel, key, velocity);
        HB_VoiceManager::HeldNote* note = control.getHeldNote(control.getNumHeldNotes() - 1);
        control.startNote(note, control.getStack(stackIndex), retrigger);
        return note;
    }

    // Lets a released stack fall silent, as the voice circuit does when its tail has ended.
    void silence(uint32_t stackIndex)
    {
        for (HB_VoiceManager::AVoiceHandle* v : control.getStack(stackIndex)->voices)
        {
            if (v->isHolding()) v->releaseAllSlots(0, 0);
            v->resetVoice();
        }
    }

    std::vector<HandleCall> calls;
    std::vector<std::unique_ptr<FakeVoiceHandle>> handles;
    HB_VoiceManager::Control control;
};

// Key of each active stack, -1 for a stack that holds nothing; a quick picture of the layout.
inline std::vector<int32_t> heldKeys(HB_VoiceManager::Control& control)
{
    std::vector<int32_t> keys;
    for (uint32_t i = 0; i < control.getNumStacks(); ++i)
    {
        HB_VoiceManager::VoiceStack* s = control.getStack(i);
        keys.push_back(s->isHolding() ? s->getKey() : -1);
    }
    return keys;
}

} // namespace voicetest
