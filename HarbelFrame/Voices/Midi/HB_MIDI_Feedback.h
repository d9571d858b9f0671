#pragma once
/* The MIDI feedback module "MIDI: MIDI Feedback": the engine's view of the performance
   controllers, shown to the editor.

   It owns the four internal controllers "rCA".."rCD", the internal mod and pitch wheels, their
   meters, a note entry for the editor keyboard ("RNote"/"RVel"), the pressed-key mask "KeyP" and
   four controller labels. Both directions go through engine events: moving an internal
   controller queues events into the engine (so every module sees them like MIDI), and incoming
   MIDI and MPE events update the per-channel state, the outputs and the meters. For each control
   and channel the output combines the MIDI value, the internal value and the MPE timbre under
   the preference "Ctrl MIDI Behaviour" (0 or absent: sum; otherwise the last moved wins).

   The published data block (268 bytes) holds RNote, RVel, the 4 x 16 per-channel outputs on a
   0..100 scale and the channel of the last note-on.

   Threads:
   - event handlers (handleEventFields, handleEvent): audio thread, inside event delivery;
   - parameterChanged: the thread that sets the parameter; it only queues events and writes the
     parameter's own field;
   - checkTimbreTarget: the main thread (idle timer). It never writes the audio thread's state: it
     posts the new target through an atomic and the audio thread applies it at the start of the
     next event it handles.
   Preferences and core settings are read at use; both reads are lock-free. */

#include "Model/HB_AudioObject.h"
#include "Voices/Midi/HB_Keyboard.h"

#include <atomic>
#include <cstdint>

// What the feedback module asks of the MPE module "MPE": whether it handles MPE right now.
class IMpeActivity
{
  public:
    virtual ~IMpeActivity() = default;
    virtual bool isMpeActive() const noexcept = 0;
};

class HB_MIDI_Feedback : public HB_AudioObject
{
  public:
    static constexpr int32_t kNumControls = 4;
    static constexpr int32_t kNumChannels = 16;
    static constexpr int32_t kNumKeys = 128;
    static constexpr int32_t kLabelSize = 32;
    static constexpr int32_t kAllChannels = -1; // updateOutput: every channel

    // Parameter numbers: persisted in presets, never renumber.
    enum Param : int32_t
    {
        kParamInternalA = 0, // 0..3 "rCA".."rCD"
        kParamPlaceholderA = 4,
        kParamMeterA = 8, // 8..11 "mCA".."mCD"
        kParamNote = 12,
        kParamVelocity = 13,
        kParamKeyMask = 14,
        kParamModWheel = 15,
        kParamModWheelMeter = 16,
        kParamPitchWheel = 17,
        kParamPitchWheelMeter = 18,
        kParamLabelA = 19, // 19..22 "aLbl".."dLbl"
        kNumParams = 23,
    };

    // Output kinds of updateOutput.
    enum Kind : int32_t
    {
        kKindMidi = 0,
        kKindInternal = 1,
        kKindTimbre = 2,
    };

    // The published data block.
    struct Data
    {
        int32_t note;                              // "RNote"
        int32_t velocity;                          // "RVel"
        float outputs[kNumControls][kNumChannels]; // 0..100, soft-limited beyond
        int32_t currentChannel;                    // of the last note-on, 0..15
    };

    HB_MIDI_Feedback(HB_AudioMan* owner, const char* name);
    ~HB_MIDI_Feedback() override = default;

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    void* getParameterPointer(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    bool setComplexParameterDefault(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData*) override { return nullptr; }
    void activate() override { resetNotes(); }
    void receiveCommand(const char* command, const char* argument) override;

    // Own operations, audio thread.
    virtual void updateKeyMask();
    virtual void resetNotes();
    virtual void noteOn(int32_t key, float velocity); // velocity 0..1
    virtual void noteOff(int32_t key);
    void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2) override;
    // The MPE timbre: a type-3 event of the timbre controller or a type-30 event. Never consumes.
    virtual void handleTimbreEvent(const HB_MidiEvent& event);
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;

    void setSendMask(int32_t mask) { mSendMask.store(mask, std::memory_order_relaxed); }
    // Main thread, on every idle tick.
    void checkTimbreTarget();
    void flush();
    void updateOutput(int32_t control, int32_t channel, int32_t kind);
    // Queues the event on channels 0..15 while the send mask is not 0.
    void sendToAllChannels(int32_t type, float value1, float value2);

    // State queries for the editor and tests.
    float getMidiValue(int32_t control, int32_t channel) const { return mMidiValue[control][channel]; }
    float getInternalValue(int32_t control, int32_t channel) const
    {
        return mInternalValue[control][channel];
    }
    float getTimbreValue(int32_t channel) const { return mTimbre[channel]; }
    int32_t getNoteOnCount(int32_t key) const { return mNoteOnCount[key]; }
    int32_t getSustainedCount(int32_t key) const { return mSustainedCount[key]; }
    bool isHoldDown(int32_t channel) const { return mHold[channel] != 0; }
    bool isKeyLit(int32_t key) const { return (mKeyMask[key / 8] >> (key % 8)) & 1; }
    int32_t getKeyVelocity(int32_t key) { return mKeyboard.getVelocityForKey(key); }
    bool wasMovedByMidi(int32_t control) const { return mLastMoved[control] != 0; }
    int32_t getTimbreTarget() const { return mTimbreTarget; }

  private:
    // Core module settings, resolved once in init; -1 where the core module lacks them.
    struct CoreParams
    {
        int32_t bipolar[kNumControls] = {-1, -1, -1, -1};    // "bCA".."bCD"
        int32_t controller[kNumControls] = {-1, -1, -1, -1}; // "CtrlA".."CtrlD"
        int32_t timbreController = -1;                       // "MPE_CC"
        int32_t timbreTarget = -1;                           // "MPE_Tgt"
    };

    Data* data() { return static_cast<Data*>(getDataBlock()); }
    bool hasCore() const { return mCoreFound; }
    int32_t readCore(int32_t index) const;
    bool isBipolar(int32_t control) const;
    int32_t currentTimbreTarget() const; // "MPE_Tgt" - 1, -1 without a core module
    bool isMpeActive() const { return mMpe && mMpe->isMpeActive(); }
    int32_t readPreference(const char* key) const; // 0 when absent
    bool isSumBehaviour() const { return readPreference("Ctrl MIDI Behaviour") == 0; }
    bool isTimbreBipolar() const { return readPreference("MPE Timbre Polarity") == 1; }
    float neutralTimbre() const { return isTimbreBipolar() ? 0.5f : 0.f; }
    void resetPlayState();
    void setAllTimbres(float value);
    void queue(int32_t type, int32_t channel, float value1, float value2);
    void internalControlChanged(int32_t control, float value);
    void modWheelChanged(float value);
    void storeControlValue(int32_t type, int32_t channel, float value);
    void handleNote(int32_t channel, float key, float velocity);
    void handleHold(int32_t channel, float value);
    void bipolarChanged(int32_t value);
    void queueInternalValues(int32_t channel);
    void applyTimbreTargetChange() noexcept;
    float internalSendValue(int32_t control) const;

    // parameter fields: written by the parameter manager's thread and by the event handlers
    float mInternalControl[kNumControls] = {};
    float mPlaceholder[kNumControls] = {};
    float mControlMeter[kNumControls] = {};
    uint8_t mKeyMask[kNumKeys / 8] = {};
    float mModWheel = 0.f;
    float mModWheelMeter = 0.f;
    float mPitchWheel = 0.f;
    float mPitchWheelMeter = 0.f;
    char mLabels[kNumControls][kLabelSize] = {};

    // audio thread: performance state (keys and channels always index inside these arrays)
    int32_t mNoteOnCount[kNumKeys] = {};
    int32_t mSustainedCount[kNumKeys] = {};
    uint8_t mHold[kNumChannels] = {};
    float mMidiValue[kNumControls][kNumChannels] = {};
    float mInternalValue[kNumControls][kNumChannels] = {};
    float mTimbre[kNumChannels] = {};
    uint8_t mLastMoved[kNumControls] = {};
    int32_t mTimbreTarget = -1; // stored "MPE_Tgt" - 1
    uint8_t mMpeActiveStored = 0;
    HB_Keyboard mKeyboard; // the key velocities behind "KeyP"

    // any thread
    std::atomic<int32_t> mSendMask{0xFFFF};
    std::atomic<int32_t> mPendingTarget{0}; // kPendingFlag | active << 8 | (target + 1)

    // main thread: the target last posted by checkTimbreTarget
    int32_t mPostedTarget = -1;
    bool mPostedActive = false;

    // build thread: set in init
    CoreParams mCore;
    bool mCoreFound = false;
    IMpeActivity* mMpe = nullptr; // not owned; the module "MPE" when it answers this interface
};
