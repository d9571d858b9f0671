#pragma once
/* The hold module "Hold: Hold": the sustain pedal applied to the note stream in the MIDI event
   chain, in front of the voice logic, so that the voice logic sees only the note-offs that are
   due.

   Sustain mode (poly voicing): while a channel's pedal is down its note-offs are counted per key
   and all of them leave when the pedal goes up. Latch mode (mono and legato voicing): while the
   pedal is down and the last key is let go, that note keeps sounding until another note starts
   or the pedal goes up; the releases at pedal-up are bracketed by events 11 and 12.

   The module acts on events that travel the chain as fields; records pass through unchanged.

   Threads: events arrive on the audio thread inside the render; setMode runs where the voice
   logic's "Voicing" change runs. No lock: a mode change only resets an idle module. */

#include "Model/HB_AudioObject.h"

#include <cstdint>

class HB_MIDI_Hold : public HB_AudioObject
{
  public:
    static constexpr int32_t kNumChannels = 16;
    static constexpr int32_t kNumKeys = 128;

    HB_MIDI_Hold(HB_AudioMan* owner, const char* name, bool latchMode);
    ~HB_MIDI_Hold() override = default;

    int32_t getVoiceDataSize() override { return 1; }
    int32_t getDataSize() override { return 1; }
    void* getParameterPointer(int32_t) override { return nullptr; }
    void parameterChanged(int32_t*, float*, float*) override {}
    void activate() override {}
    void setup(globalData*) override {}
    HB_ProcessFunction getProcessFunction(globalData* g) override;

    // Clears every channel; the first reset of a module with an owner takes the engine's current
    // pedal state, later ones start with all pedals up.
    void reset();
    // latch true: latch mode (mono, legato). A change resets the module only when it holds
    // nothing and no pedal is down, so notes held across a change are released normally.
    void setMode(bool latch);
    // The voice logic's name for setMode: mono voicing latches.
    void setMonoMode(bool mono) { setMode(mono); }
    bool isHolding() const;
    bool isLatchMode() const { return mLatchMode; }

    // The chain's field road; channels (id) outside 0..15 and keys outside 0..127 pass through
    // untouched.
    void receiveEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                            float field2) override;

  private:
    struct Channel
    {
        int32_t heldCount[kNumKeys]; // note-offs held back per key
        int32_t keyDown[kNumKeys];   // 0 or 1; latch mode only
        int32_t latchedNote;         // -1 when none
        bool pedalDown;
    };

    void receiveSustain(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);
    void receiveLatch(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);
    void latchNoteOff(Channel& channel, int32_t id, uint32_t timeStamp, int32_t key);
    // Sends the held note-offs of one key and clears its count.
    void release(Channel& channel, int32_t id, uint32_t timeStamp, int32_t key);
    void releaseAll(Channel& channel, int32_t id, uint32_t timeStamp, bool onlyKeysUp);
    void sendNoteOff(int32_t id, uint32_t timeStamp, int32_t key);

    // audio thread, and the thread of reset/setMode while the module is idle
    Channel mChannels[kNumChannels];
    bool mInitialised = false;
    bool mLatchMode = false;
};
