#pragma once
/* The main loop circuit: the root of the running module tree.

   The engine creates one HB_MainLoopCircuit ("main: Main Output") at its first addModule and
   calls its process function once per sub-block. Its children are the core module first, then
   the product's top-level modules. Beyond a plain circuit it
   - declares three parameters ahead of the circuit's own: the engine's output level and the
     randomizer (amount, trigger);
   - is the modulation source of the six global controllers (mod wheel, pitch wheel, controls A
     to D): it takes their values from MIDI events, smooths them in the engine's controller
     smoothing mode and writes one control value per 4 samples into the modulation buffers;
   - runs the collected modules, applying modulation only to those the collection marked, and
     publishes the modulation outputs of the ones it runs directly;
   - handles the reset (32), relay (56) and controller polarity (206) messages;
   - owns the list of per-parameter modulators that the product's engine root fills and uses.

   Memory: the controller state lives in the circuit's voice data, in the 16-byte aligned area
   after the circuit's 32 bytes; the randomizer values and the first source index follow the
   circuit's part of the data block.

   Threads: the process function, handleEventFields and message 32 run on the render thread.
   Message 206 and the Randomize notification come from the parameter manager on the thread that
   sets the parameter; they write the plain 32-bit floats of the controller state without a
   lock, so a conversion that meets a running sub-block affects at most that sub-block. */

#include "Model/HB_Circuit.h"

#include <cstdint>
#include <memory>
#include <vector>

class HB_ParaMod;
class HB_SilenceGate;
class iProcessableParamVoiceManager;

// The per-parameter modulators; the product's engine root fills the list and drives them.
struct ParaModList
{
    uint64_t lastPurgeTime = 0;          // ticks of 16 samples
    std::vector<HB_ParaMod*> modulators; // in the order added; modules of the tree, not owned
    iProcessableParamVoiceManager* voiceManager = nullptr; // handed to each modulator when added

    // Appends a modulator (none is ignored) and hands it the voice manager when there is one.
    void add(HB_ParaMod* modulator);
    // Keeps the manager and hands it to every modulator already listed.
    void setVoiceManager(iProcessableParamVoiceManager* manager);
};

class HB_MainLoopCircuit : public HB_CircuitObject
{
  public:
    // Modulation outputs, in the order of their rows in the modulation buffers.
    enum Source
    {
        kModWheel,
        kPitchWheel,
        kControlA,
        kControlB,
        kControlC,
        kControlD,
        kNumSources
    };
    static_assert(kNumSources == 6);

    // Own parameters; the circuit's follow from kNumOwnParameters. Stored in presets: never renumber.
    enum OwnParameter
    {
        kParamOutput,
        kParamRandom,
        kParamRandomize,
        kNumOwnParameters
    };

    static constexpr HB_AOMessage kMessageRelay = 56; // value 1: re-broadcast
    static constexpr int32_t kRelayValue = 69;        // value of the re-broadcast

    // Controller smoothing modes of globalData::midiSmoothing.
    static constexpr int32_t kSmoothingOff = 0;
    static constexpr int32_t kSmoothingLight = 1;
    static constexpr int32_t kSmoothingSmooth = 2;

    // Render thread only; indexed by Source.
    struct ControllerState
    {
        float target[kNumSources];  // last value received
        float current[kNumSources]; // value reached by smoothing
        float slope[kNumSources];   // change per control value (4 samples)
    };

    // After the circuit's part of the data block.
    struct OwnData
    {
        float randomValue;   // "Random": percent
        int32_t randomize;   // "Randomize": 0 or 1
        int32_t firstSource; // row of the mod wheel in the modulation buffers
    };

    HB_MainLoopCircuit(HB_AudioMan* owner, const char* name, int32_t channels, int32_t channelBase);
    ~HB_MainLoopCircuit() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override;
    void setup(globalData* g) override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    // Controller events: the second value becomes the target of the event type's source.
    void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                           float field2) noexcept override;

    virtual int32_t getNumOwnParameters();
    virtual float getOutputLevel(); // percent; the engine's output gain is this / 100
    virtual ParaModList* getParaModList();
    // The gate that lets the loop sleep through silence (HB_SilenceGate.h); none: it never sleeps.
    // Render thread.
    void setSilenceGate(HB_SilenceGate* gate) { mSilenceGate = gate; }
    HB_SilenceGate* getSilenceGate() const { return mSilenceGate; }
    // Marks the collected modules that move in silence (movesInSilence); true when one does.
    // Render thread, while the gate sleeps.
    bool markMoversInSilence(const globalData& g) noexcept;
    // Marks them again: true when the same positions of the collected list are marked.
    bool marksMoversAgain(const globalData& g) noexcept;
    // The routing count the marks were taken at: the marks stand while it does.
    uint64_t getMoversRouting() const noexcept { return mMoversRouting; }
    bool hasMoversInSilence() const noexcept { return (mMovers[0] | mMovers[1]) != 0; }
    // Whether module is one of the marked modules.
    bool isMarkedMover(const HB_AudioObject* module) noexcept;
    // Whether every marked module can step through silence in sub-blocks of subBlock samples
    // (HB_AudioObject::canStepSilence): the loop may then sleep through whole blocks, stepping
    // them with stepMovers in place of a run. A marked module switched off holds still.
    bool canStepMovers(const globalData& g, int32_t subBlock) noexcept;
    // Which of the marked modules stepMovers steps: all, only the one given, or all but it.
    enum class MoverSet
    {
        kAll,
        kOnly,
        kAllBut,
    };
    void stepMovers(const globalData& g, int32_t blocks, int32_t subBlock, MoverSet set = MoverSet::kAll,
                    const HB_AudioObject* module = nullptr) noexcept;
    // The sub-block of the first marked module and of every module after it, as runCollected
    // runs them.
    void runMovers(int32_t start, int32_t count, const circuitModule& own, globalData* g) noexcept;

    // The main loop's process function: smoothing, engine-wide entries, the collected modules.
    static void mainLoopProcess(int32_t* start, int32_t* count, circuitModule* record,
                                globalData* g) noexcept;

  private:
    // The processors' resting uses, looked at again whenever the engine's routing count moved:
    // the words that decide them are whole numbers, whose stores count a routing change.
    void refreshResting() noexcept;
    void smoothControllers(int32_t start, int32_t count, globalData& g) noexcept;
    // The collected modules from the list's position firstPosition on.
    void runCollected(int32_t start, int32_t count, const circuitModule& own, globalData* g,
                      int32_t firstPosition = 0) noexcept;
    [[gnu::always_inline]] inline void runDirectly(int32_t start, int32_t count, circuitModule& record,
                                                   globalData* g) noexcept;
    void resetControllers();
    void convertPolarity(int32_t value);
    bool isControlBipolar(int32_t control);
    // The source's row of control values, or none when the buffers do not hold it.
    float* sourceRow(globalData& g, int32_t source) const noexcept;

    // parameter storage: written by the parameter manager, read by the engine
    float mOutputLevel = 0.f; // percent; 0 until the defaults are applied
    std::unique_ptr<ParaModList> mParaModList;
    // laid out by setup (engage thread); the memory is the engine's
    ControllerState* mControllers = nullptr;
    OwnData* mOwnData = nullptr;
    // render thread: the routing count the resting uses were last brought up to
    uint64_t mRestingRoutingSeen = 0;
    HB_SilenceGate* mSilenceGate = nullptr; // borrowed: the product engine's
    // render thread: collected positions whose modules move in silence, and when they were marked
    uint64_t mMovers[2] = {0, 0};
    uint64_t mMoversRouting = 0;
};
