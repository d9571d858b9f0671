#pragma once
/* The modulation mapper "MMap1: Mapper 1" ..: turns a modulation signal, the voice's key or a
   stream of triggers into a value from a user-drawn row of up to 128 steps, one bipolar output
   per voice at control rate (one value per 4 samples).

   Modes ("Mode"): 0 "Key" (the key picks the step, or the key-follow source while a "Trigger"
   source exists), 1 "Map Smooth" (the modulator picks a position, interpolated), 2 "Map
   Quantise" (the step the position falls on), 3 "Increment" (a sequencer stepping on triggers:
   the "Trigger" source or note-ons through one counter shared by all voices, or rising edges of
   the modulator per voice).

   "Num" is an index into the step-count table while the class-wide step-count revision is 0 or
   less, else the step count itself; either way it is brought into 2..128 where it is used, so a
   damaged value never divides by zero nor reads beyond the 128 steps.

   Threads: processVoice runs per voice on the audio thread and on voice workers, several voices
   at once; the gate handler on the audio thread; parameter hooks on the thread that sets the
   parameter. Nothing here waits: the shared step counter is one packed atomic word changed by
   compare-and-swap, "MReset" reaches the voices as a generation number each voice compares at
   its next block, and the display bookkeeping is atomic. */

#include "Model/HB_AudioObject.h"

#include <atomic>
#include <cstdint>

class HB_ModMapper : public HB_AudioObject
{
  public:
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    static constexpr int32_t kMaxSteps = 128;
    static constexpr int32_t kMinSteps = 2;
    static constexpr int32_t kNumStepCounts = 18;
    static constexpr int32_t kStepBytes = kMaxSteps * 4;

    // Parameter numbers: persisted in presets, never renumber.
    enum Param : int32_t
    {
        kParamMode = 0,
        kParamModulator = 1,
        kParamSteps = 2,
        kParamRunning = 3,
        kParamStepCount = 4,
        kParamManualReset = 5,
        kParamKeyReset = 6,
        kParamGridLines = 7,
        kParamGridSnap = 8,
        kParamUnipolarEdit = 9,
        kNumParams = 10,
    };
    enum Mode : int32_t
    {
        kModeKey = 0,
        kModeMapSmooth = 1,
        kModeMapQuantise = 2,
        kModeIncrement = 3,
        kModeKeyFollow = 4, // "Key" while a "Trigger" source exists
    };

    // The module's parameter block.
    struct Params
    {
        int32_t mode;
        int32_t stepCountValue; // "Num"
        int32_t modulator;      // "MSrc": a modulation source number, 0 none
        float steps[kMaxSteps]; // each kept in -1..1
        int32_t manualReset;
        int32_t keyReset;
        int32_t gridLines;
        int32_t gridSnap;
        int32_t unipolarEdit;
    };

    // One voice's state, zero-filled by the engine's memory assignment.
    struct VoiceState
    {
        int32_t key; // of the voice's last note-on
        int32_t voiceStep;
        float smoothBand;
        float smoothLow;
        int32_t resetRequest; // non-zero: the next block resets the voice's counter
        bool restartSmoothing;
        int32_t blocksSinceReset;
        bool gateOn;
        uint32_t manualResetsSeen; // the module's "MReset" generation this voice has applied
    };

    static const int32_t kStepCounts[kNumStepCounts];

    HB_ModMapper(HB_AudioMan* owner, const char* name, bool triggerBySignal);
    ~HB_ModMapper() override = default;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(VoiceState)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    // The steps travel through getParameterData and setParameterComplex, so a short table can
    // be refused whole instead of landing half-written.
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override;
    void setParameterComplex(int32_t index, const void* data, int32_t size) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    bool setComplexParameterDefault(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    HB_UnusedRun getUnusedRun() noexcept override;
    void activate() override;
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    void setup(globalData* g) override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;

    static void setStepCountRevision(int32_t revision);
    static int32_t getStepCountRevision();
    virtual void randomiseSteps();

    static void processVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // Advances the counter shared by all voices; never below 0. Any thread, never waits.
    int32_t nextStep(bool restartAllowed, uint64_t tick) noexcept;

    // Steps in use for a "Num" value, always 2..128.
    static int32_t stepCountFor(int32_t stepCountValue) noexcept;
    Params* params() { return static_cast<Params*>(getDataBlock()); }
    VoiceState* getVoiceState(int32_t slot);
    float getDisplayStep() const { return mDisplayStep; }
    bool smoothOutput = true; // the product switches it off

  private:
    struct Block; // one voice's block: HB_ModMapper.cpp

    void processBlock(Block& b) noexcept;
    void runIncrement(Block& b) noexcept;
    void updateDisplay(Block& b) noexcept;
    void smooth(Block& b) noexcept;
    bool isUsed(const globalData& g) const noexcept;

    // the shared step counter: counter (low 32 bits, signed), play flag (bit 32), low 31 bits of
    // the restart tick (bits 33..63)
    std::atomic<uint64_t> mShared{0};
    std::atomic<uint32_t> mManualResets{0}; // "MReset" generation, raised by the parameter's thread
    // display bookkeeping, written by whichever thread renders a voice
    float mDisplayStep = 0.f; // "Run"; written through atomic_ref
    std::atomic<uint64_t> mDisplayTick{0};
    std::atomic<int32_t> mDisplayVoice{0};
    std::atomic<float> mSmoothCoefficient{0.f};
    // build thread: set at construction, setup and init
    bool mTriggerBySignal;
    int32_t mTriggerSource = 0;
    int32_t mGateSource = 0;
    int32_t mKeyFollowSource = 0;
    int32_t mOutputNumber = 0;
    int32_t mUsedWord = 0; // which of globalData::activeSignals holds the output's bit
    uint32_t mUsedBit = 0;
};
