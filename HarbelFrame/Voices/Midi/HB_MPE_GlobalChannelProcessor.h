#pragma once
/* The MPE module "MPE: MPE": while its "Status" is on it turns MIDI in the MPE layout into the
   engine's per-note expression events, ahead of the voice logic in the MIDI event chain.

   Channel number 0 is the master channel, whose messages are copied to every member channel;
   channel numbers 1..15 are member channels, one note each: their pitch bend becomes event 37
   (in units of 60 semitones), their pressure 38, and the timbre controller ("MPE_CC") 39 or one
   of Control A..D (18..21), by the preferences and the core's "MPE_Tgt". Other controllers of a
   member channel stop here. While "Status" is off every event passes unchanged.

   Threads: events arrive on the audio thread inside the render. The status hook and activate
   run wherever the parameter manager or the engine calls them; they only post the neutral
   expressions, which the audio thread sends before the next event or block, so events never
   travel the chain from two threads at once. Preferences are read lock-free (atomic values). */

#include "Model/HB_AudioObject.h"
#include "Voices/Midi/HB_MIDI_Feedback.h"

#include <atomic>
#include <cstdint>

class HB_MPE_GlobalChannelProcessor : public HB_AudioObject, public IMpeActivity
{
  public:
    static constexpr int32_t kNumChannels = 16;
    static constexpr int32_t kMasterChannel = 0;
    static constexpr int32_t kNumControls = 4; // Control A..D
    enum Param : int32_t
    {
        kParamStatus = 0,
        kNumParams = 1,
    };

    HB_MPE_GlobalChannelProcessor(HB_AudioMan* owner, const char* name);
    ~HB_MPE_GlobalChannelProcessor() override = default;

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(int32_t)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    // The status hook: a change between 0 and 1 posts the neutral expressions and asks the
    // engine to reset its playing state.
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override;
    void activate() override;

    // The chain's record road; true when the event was taken here.
    bool receiveEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;
    bool receiveMpeEvent(HB_MidiEvent* event, uint32_t* timeStamp);
    // Sends neutral pressure, controls, pitch bend, sustain and mod wheel on every channel.
    // Audio thread.
    void resetExpressions();

    bool isMpeActive() const noexcept override { return isOn.load(std::memory_order_relaxed); }

    // member pitch-bend range in semitones; the product also sets it when its preference changes
    std::atomic<float> bendRange{48.f};
    std::atomic<bool> isOn{false};
    std::atomic<bool> statusChanged{false}; // "Status" changed since the last process
    // the timbre controller becomes event 39 per note; set once at creation
    bool perNoteTimbre = false;

  private:
    // Core parameter indexes, found at init; -1 when missing.
    struct CoreIndexes
    {
        int32_t timbreController = -1; // "MPE_CC"
        int32_t timbreTarget = -1;     // "MPE_Tgt"
        int32_t bipolar[kNumControls] = {-1, -1, -1, -1};
    };

    int32_t status();
    bool translate(HB_MidiEvent* event, uint32_t time);
    bool translateMember(HB_MidiEvent* event, uint32_t time);
    bool translateTimbre(HB_MidiEvent* event, uint32_t time);
    void copyToMembers(const HB_MidiEvent* event, uint32_t time);
    void send(HB_MidiEvent* copy, uint32_t time);
    void runPendingReset();
    int32_t readCore(int32_t index);
    bool readPreference(const char* key, int32_t* value);

    CoreIndexes mCore; // build thread: found at init
    std::atomic<bool> mResetPending{false};
};
