#pragma once

/* The product's voice logic, module "Logic1: Voice Logic". For every new held note it picks the
   voice stack that plays it: reuse of a sounding double, poly or mono placement, legato glides,
   and the stack that is choked or stolen when the voice limit is reached, ranked by the steal
   policy that "StlPol" selects. It renders nothing and keeps no per-voice data: every decision is
   read from the Control's held notes and stacks at the moment of the call.

   Threads: note handling runs on the audio thread inside the voice circuit's event delivery.
   Parameter changes arrive on the thread that sets the parameter; they store plain 32-bit values,
   switch the policy through an atomic pointer and write the Control's fade settings, so the note
   handling never waits. */

#include "Voice/Quenta3_StealPolicies.h"
#include "Voices/Manager/HB_VoiceManager.h"

#include <atomic>
#include <cstdint>

class Quenta3_PolyVoiceLogic : public HB_VoiceManager::VoiceLogicModule
{
  public:
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    // Parameter indexes: persisted in presets, never renumber.
    enum Parameter : int32_t
    {
        kParamVoices = 0,
        kParamVoicing = 1,
        kParamDoubleNotes = 2,
        kParamVoiceAllocation = 3,
        kParamOverlapMono = 4,
        kParamStealPolicy = 5,
        kParamStealMode = 6,
        kNumParams
    };
    enum Voicing : int32_t
    {
        kPoly = 0,
        kMono = 1,
        kLegato = 2
    };
    enum VoiceAllocation : int32_t
    {
        kContinue = 0,
        kIterate = 1
    };
    enum DoubleNotes : int32_t
    {
        kAllowDuplicates = 0,
        kAllowOnOtherChannels = 1,
        kNeverAllow = 2
    };
    enum StealMode : int32_t
    {
        kContinueStolenVoice = 0,
        kStealMinLatency = 1,
        kStealMinClicking = 2
    };
    // States saved at this revision or earlier keep double notes and allocation in old form.
    static constexpr int32_t kLastOldRevision = 21594;

    Quenta3_PolyVoiceLogic(HB_AudioMan* owner, const char* name);
    ~Quenta3_PolyVoiceLogic() override;

    // --- AVoiceLogic ---
    void onNoteOn(HB_VoiceManager::HeldNote* note) override;
    void onStackReleased(HB_VoiceManager::VoiceStack* stack) override;
    void setPolyphony(int32_t count) override;
    void onAttach() override;
    void onDetach() override {}
    // final and inline: a pitch module holding this logic typed asks it in every voice's call
    bool isMonophonic() final { return isMono(); }

    void onParameterChanged(int32_t id, float value) override;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    const VoiceStealPolicy* getCurrentPolicy() const { return currentPolicy.load(std::memory_order_acquire); }

  private:
    enum ScoreKind
    {
        kScoreAllocation,
        kScoreMonoAllocation,
        kScoreChoke,
        kScoreSteal,
        kScoreReturn
    };

    void registerParameters();
    bool isMono() const { return voicing == kMono || voicing == kLegato; }
    bool shouldHandleDoubleNoteForStack(HB_VoiceManager::VoiceStack* stack,
                                        const HB_VoiceManager::HeldNote* note);
    void allocatePoly(HB_VoiceManager::HeldNote* note);
    void allocateMono(HB_VoiceManager::HeldNote* note);
    void enforceVoiceLimit(HB_VoiceManager::VoiceStack* keep, const HB_VoiceManager::HeldNote* note);
    uint32_t countBusy(const HB_VoiceManager::VoiceStack* except);
    uint32_t getVoiceLimit();
    // The stack with the strictly smallest score (the earliest wins a tie); null when every
    // stack scores kNeverChoose.
    HB_VoiceManager::VoiceStack* chooseBy(ScoreKind kind, int32_t key,
                                          const HB_VoiceManager::VoiceStack* except = nullptr);
    HB_VoiceManager::HeldNote* findReturnNote(const HB_VoiceManager::VoiceStack* stack);
    void useNewNoteStealBehaviour();
    void selectPolicy();
    void applyVoicingToHold();

    // policies: constant; the pointer is switched on the parameter's thread, read on the audio thread
    Quenta3ClosestPolicy closestPolicy;
    Quenta3OldestPolicy oldestPolicy;
    Quenta3ClosestOnOldestChokePolicy adaptivePolicy;
    std::atomic<const VoiceStealPolicy*> currentPolicy{&adaptivePolicy};

    // parameter values: written by the parameter manager through their storage pointers
    int32_t doubleNotes = kAllowDuplicates;
    int32_t voiceAllocation = kIterate;
    int32_t voicing = kPoly;
    int32_t overlapMono = 0;
    int32_t stealMode = kContinueStolenVoice;
    int32_t stealPolicy = 2;

    // fade lengths, constant after construction (units of the voice circuit's fade steps)
    const int32_t minLatencyFadeLength = 2;
    const int32_t minClickingFadeLength = 8;
    const int32_t releaseFadeLength = 2;

    int32_t numVoices = 8; // "Voices"
};
