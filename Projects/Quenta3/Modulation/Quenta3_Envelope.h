#pragma once
/* Quenta3_Envelope: the per-voice ADSR envelope "Env1: Envelope 1" .. "Env4: Envelope 4".

   One modulation output per voice at control rate (one value per 4 samples). Stages Delay,
   Attack, Hold, Decay (holding at the sustain level) and Release, each an exponential segment
   with one multiply per control value: the attack aims at 1.5 x the peak and stops at the peak,
   decay and release fall to 0.001 of their distance in the stage time. Vary 1 adds a delay, a
   hold, an initial level, stacking or overshoot; Vary 2 a gain or a time factor (key, the
   envelope's own output, or a fixed stretch).

   The envelope also ends voices: its activity entry (globalData::gateFlags of its row) is 1 while
   it runs and 0 once the release has decayed below 0.0001 with the gate closed.

   Threads: renderVoice runs per voice on the audio thread and the voice workers; it touches only
   its voice's state and the voice's own copy of globalData. handleGateFields runs on the audio
   thread before the voices render and sets one byte of its voice. Parameters, option lists and
   value texts belong to the parameter threads. */

#include "Model/HB_AudioObject.h"
#include "Modulation/Quenta3_ModulatorSupport.h"

#include <cstdint>

// Stage timing: the time law and the per-frame coefficients (a frame is one control value).
struct EnvelopeTiming
{
    // seconds for a parameter value p (0..100): 11.9999 x^3 + 0.0001, x = p / 100; negative and
    // NaN count as 0
    static double time(float p) noexcept;
    // multiplier per frame that covers `ratio` of the distance in `seconds`
    static double coefficient(double ratio, double seconds, double sampleRate) noexcept;
    // the Vary 1 "Delay" curve: seconds for x = depth / 100, up to 5 s
    static double delaySeconds(double x) noexcept;
};

// The held sustain's stretch: the first frame in [from, to) whose gate is not open (above 0.5,
// so a NaN closes it) or whose trigger rises above on, to when every frame holds; four frames a
// step.
struct EnvelopeHold
{
    static int32_t stretchEnd(const float* gate, const float* trig, float on, int32_t from,
                              int32_t to) noexcept;
    // Whether the stretch from frame 0 covers all n frames (a multiple of 4): stretchEnd(.., 0, n) == n.
    static bool holdsThrough(const float* gate, const float* trig, float on, int32_t n) noexcept;
};

class Quenta3_Envelope : public HB_AudioObject
{
  public:
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    // Parameter numbers: persisted in presets, never renumber.
    enum Param : int32_t
    {
        kParamAttack,
        kParamDecay,
        kParamSustain,
        kParamRelease,
        kParamVelocity,
        kParamTriggerMode,
        kParamTriggerSource,
        kParamVary1Type,
        kParamVary1Depth,
        kParamVary2Type,
        kParamVary2Depth,
        kNumParams
    };
    enum TriggerMode : int32_t
    {
        kTriggerGate = 1,
        kTriggerOneShot = 2
    };
    enum Vary1 : int32_t
    {
        kVary1None,
        kVary1Delay,
        kVary1Hold,
        kVary1Init,
        kVary1Stack,
        kVary1Overshoot,
        kNumVary1Types
    };
    enum Vary2 : int32_t
    {
        kVary2None,
        kVary2Gain,
        kVary2KeyScale,
        kVary2Feedback,
        kVary2Stretch,
        kNumVary2Types
    };
    enum Stage : int32_t
    {
        kStageDelay,
        kStageAttack,
        kStageHold,
        kStageDecay,
        kStageRelease
    };

    static constexpr uint32_t kTypeFlags = 0x40020; // gate events, modulation source
    static constexpr uint32_t kOutputKind = 0x590000;
    static constexpr float kReleaseFloor = 0.0001f;
    static constexpr int32_t kLastConvertedRevision = 20000; // "Var2Typ" 1 meant "Stretch" up to here

    // The parameter block: the values in index order.
    struct Params
    {
        float attack;
        float decay;
        float sustain;
        float release;
        float velocity;
        int32_t triggerMode;
        int32_t triggerSource;
        int32_t vary1Type;
        float vary1Depth;
        int32_t vary2Type;
        float vary2Depth;
    };

    // One voice, zero-filled by the engine's memory assignment.
    struct VoiceState
    {
        double coefficient; // per frame, of the current stage
        double level;
        int32_t stage;
        int32_t attackCounter; // samples in the stage, +4 per frame
        int32_t decayCounter;
        int32_t delayCounter; // delay and hold
        double attackTime;    // seconds
        double decayTime;
        float output;
        float gain;                              // Vary 2 "Gain", ramped
        uint8_t rising, above, falling, pending; // trigger edge state
        uint64_t timeStamp;                      // globalData::totalTicks at the latest call
        uint8_t waitingForGate;                  // until the gate has been open once
        uint8_t restart;                         // a gate-on event, taken by the next call
        // the latest stage coefficient and what it came from: a held stage computes it once
        double memoRatio; // 0: none
        double memoSeconds;
        double memoRate;
        double memoCoefficient;
        int32_t frames; // control values of the latest call
        // the held sustain's decay time and level, and what they were worked out from: the
        // parameters from decay to velocity and the velocity's value (heldKept 0: nothing yet)
        float heldFrom[4];
        float heldVelocity;
        uint32_t heldKept;
        double heldSeconds;
        double heldSustain;
    };

    Quenta3_Envelope(HB_AudioMan* owner, const char* name);
    ~Quenta3_Envelope() override = default;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(VoiceState)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    // every voice silent, idle in Release, waiting for its gate
    void activate() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    HB_UnusedRun getUnusedRun() noexcept override;
    HB_RestRun getRestRun() noexcept override;
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    bool clampsModulatedValues() override { return false; }
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;

    static void renderVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // Whether a call in the held sustain takes its short road (holdSustain); tests compare both.
    static void allowHeldSustainRoad(bool allowed) noexcept;

    Params* params() { return static_cast<Params*>(getDataBlock()); }
    VoiceState* getVoiceState(int32_t slot) { return static_cast<VoiceState*>(getSlotVoiceData(slot)); }

  private:
    struct Block; // one call of one voice: Quenta3_Envelope.cpp

    void render(Block& b) noexcept;
    void prepareCall(Block& b) noexcept;
    // The row that triggers, its levels, and whether the Release source triggers (then the gate).
    struct TriggerPick
    {
        const float* trig;
        float on, off;
        bool releaseMode;
    };
    TriggerPick pickTrigger(const globalData& g, const Params& p, int32_t first,
                            const float* gate) const noexcept;
    // S of a velocity, and the sustain level of a peak.
    static double peakOf(const Params& p, float velocity) noexcept;
    static double sustainOf(const Params& p, double peak) noexcept;
    // The held sustain's decay time and level for the parameters and the velocity's value, worked
    // out again only when one of them moved: every held voice's call asks for them.
    static void keepHeldLevels(VoiceState& v, const Params& p, float velocity) noexcept;
    // What a call reads before it decides on its road.
    struct HeldCall
    {
        globalData* g;
        VoiceState* v;
        const Params* p;
        float* out; // the call's frame 0
        int32_t first, n, row;
        const float* gate;
        const float* velocity;
        double fs;
    };
    // A call that finds its voice in the held sustain (the level where the decay's step keeps it,
    // nothing that would move its stage, the gate open and no trigger rising over the span) writes
    // what render would, without the stage machine: true having done so, false having done nothing.
    bool holdSustain(const HeldCall& c) const noexcept;
    // The call through the stage machine over the span renderVoice found (its output row valid).
    [[gnu::noinline]] static void renderSpan(circuitModule& record, globalData& g, int32_t first,
                                             int32_t n) noexcept;
    void refreshStage(Block& b) noexcept;
    int32_t restartFrame(const Block& b) const noexcept;
    void runFrame(Block& b, int32_t i) noexcept;
    int32_t runHeldDecay(Block& b, int32_t i) noexcept;
    bool detectTrigger(Block& b, int32_t i) noexcept;
    void startAttack(Block& b, int32_t i) noexcept;
    void startRelease(Block& b) noexcept;
    void enterDecay(Block& b) noexcept;
    void enterAttackStage(Block& b) noexcept;
    void applyGain(Block& b) noexcept;
    static void resetVoice(VoiceState& v) noexcept;
    static int32_t restKey(const circuitModule& record, const globalData& g, uint8_t* out,
                           int32_t capacity) noexcept;
    static void restStamp(const circuitModule& record, const globalData& g) noexcept;

    // build thread: resolved in init
    Q3Mod::UsageBit mUsage;
    int32_t mGateSource = 0;
    int32_t mTriggerSource = 0;
    int32_t mVelocitySource = 0;
    int32_t mKeyFollowSource = 0;
    int32_t mReleaseSource = 0;
};
