#pragma once
/* HB_ModMatrix: one slot of the modulation matrix, a parameter processor (HB_ParameterProcessor.h).

   A slot has a switch, a source, a via source that scales the source, and one to four targets,
   each with a target parameter, a depth, a curve, a quantiser, a rectifier, a sample-and-hold
   trigger and a slew limiter. Whenever a circuit runs a target module, computeModulation turns
   the current source value into an amount in the target parameter's units, per voice where the
   target is polyphonic; performSlot adds it to the stored value for that one call.

   The value chain: trigger, source (or the slot's own random generator), via, curve, rectify,
   depth, percent scale, quantise, hold, slew. The stateless steps are public statics so that other
   code can reuse the exact live shapes.

   Per-voice state (restart, hold, trigger, slew) is sized in activate for the most voices any
   voice circuit of the engine runs, at least kMinVoices; a voice beyond it gets the amount
   without trigger, hold and slew.

   A circuit may leave a target's modulation pass out for a voice whose target call would not
   read the modulated value (an unread modulator's idle run): getRestingAmount says whether the
   slot's call would leave that voice's state as it stands (no restart pending, the trigger
   neither firing nor moving, the slew limiter at its resting point) and what it would return;
   addRestingAmount then does the one thing such a call still does, adding to the display sum.

   Every finite amount the chain returns for a target is also added to that destination's running sum
   and count, from which a display (the scope) reads the mean modulation. The sum restarts at
   each collection of the running modules, seeded with the last mean, so the mean follows the
   current modulation, the float sum keeps its precision and a reader never meets an empty count.

   Threads: parameterChanged on whichever thread sets Source or Via; the event handlers and the
   value chain on the audio thread or a voice worker; different voices touch different state. The
   random generator state is shared by the voices of a slot. The destination sums are relaxed
   atomics: voices running at once may lose an addition, which only nudges a displayed mean. Each
   thread adds into sums of its own (kSumSlots records, each on its own cache line; threads beyond
   them share one): every voice on every lane adds for every call, and one record made the lanes
   pass its line between their cores each time. A reader adds the records up. */

#include "Core/Params/HB_Types.h"
#include "Model/HB_ParameterProcessor.h"

#include <atomic>
#include <cstdint>
#include <vector>

class HB_ModMatrix : public HB_ParameterProcessor
{
  public:
    // Parameter words; target k of 0..3 adds k. Stored in presets through the parameters: never renumber.
    enum Word
    {
        kWordActive = 0,
        kWordSource = 1,
        kWordVia = 2,
        kWordViaDepth = 3, // float percent
        kWordDest = 4,     // engine-wide parameter index
        kWordDepth = 8,    // float percent
        kWordCurve = 12,
        kWordQuantize = 16,
        kWordRectify = 20,
        kWordTrigger = 24, // S+H trigger source, 0 off
        kWordSlew = 28,
    };
    enum Curve
    {
        kCurveVeryCompressed,
        kCurveCompressed,
        kCurveLinear,
        kCurveExpanded,
        kCurveVeryExpanded,
        kNumCurves
    };
    static_assert(kNumCurves == 5);
    enum Rectify
    {
        kRectifyNone,
        kRectifyHalfPositive,
        kRectifyHalfNegative,
        kRectifyFullPositive,
        kRectifyFullNegative,
        kRectifyUnipolarize,
        kNumRectify
    };
    static_assert(kNumRectify == 6);
    static constexpr int32_t kNumQuantize = 21;
    static constexpr int32_t kQuantizeOvertones = 13;
    static constexpr int32_t kNumSlewModes = 4;
    static constexpr int32_t kNumOwnParameters = 4;    // Active, Source, Via, ViaDpt
    static constexpr int32_t kParametersPerTarget = 7; // Dest, Depth, Curve, Qntze, Rect, SH, Slew
    static constexpr int32_t kMinVoices = 16;
    static constexpr int32_t kNumOvertones = 1000;
    static constexpr int32_t kVoiceStartEvent = 41; // id: the voice index

    HB_ModMatrix(HB_AudioMan* engine, const char* name, HB_ParameterProcessor* previous, int32_t numTargets,
                 bool triggerMode);

    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    // Source and Via: mirrors the source into the entries and notes velocity, constant or random.
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    // "BakeModulation" with a source name: the chain's first slot bakes it (HB_ModulationBake.h).
    void receiveCommand(const char* command, const char* argument) override;
    // Sizes the per-voice state for the largest voice count of the tree (engage, main thread).
    void setup(globalData* g) override;
    // Clears the per-voice state, then chains and announces; never allocates (it also runs on
    // the audio thread when a preset load resets the tree).
    void activate() override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;

    void updateTargets(globalData* g) noexcept override;
    // Switched off, with no trigger or quantiser on the slot and nothing modulating the slot's own
    // words: the amount is a zero, so the target reads its stored value (prior + 0 is the value
    // itself, but for a stored -0). A slew limiter must stand on the amount, +0, in every voice
    // that does not restart; the restart is all the calls would change, which restingBegins and
    // setRestart take care of.
    bool slotAddsNothing(int32_t slot) noexcept override;
    int32_t getNumTargets() override;
    float computeModulation(HB_AudioObject* module, int32_t voice, int32_t slot, int32_t controlIndex,
                            globalData* g, float* value, const int32_t* own) noexcept override;

    // --- the stateless steps of the value chain ---
    // Hidden, like the chain's other per-slot helpers: calls inside the plug-in bind to them, so
    // the per-slot, per-voice chain can inline them (an exported one could be interposed).
    // x scaled by the via source's value y at viaDepthPercent (negative: by its complement).
    [[gnu::visibility("hidden")]] static float applyVia(float x, float viaDepthPercent, float y) noexcept;
    [[gnu::visibility("hidden")]] static float applyCurve(int32_t curve, float x) noexcept;
    [[gnu::visibility("hidden")]] static float applyRectify(int32_t rectify, float x) noexcept;
    // amount in parameter units; percent: the value after depth; prior: the target's stored value.
    [[gnu::visibility("hidden")]] static float applyQuantize(int32_t mode, float amount, float percent,
                                                             float prior, float minimum, float maximum,
                                                             bool clamp) noexcept;
    // 12 x log2(i): the semitone distance of harmonic i; entry 0 is 0.
    static float getOvertone(int32_t index) noexcept;
    // The value of source s at control index c (its latest value unless it has per-control values).
    [[gnu::visibility("hidden")]] static float readSource(const globalData* g, int32_t source,
                                                          int32_t controlIndex) noexcept;

    // --- a call that may be left out ---
    // Whether computeModulation for slot and voice would change none of the slot's per-voice
    // state nor the shared random draw, and its amount would not depend on the value it modulates
    // (no quantiser outside a hold): then true, with *amount what it would return (NaN when it
    // would add nothing to the display sum). Changes nothing; false: the call must run.
    bool getRestingAmount(int32_t slot, int32_t voice, int32_t controlIndex, const globalData* g,
                          float* amount) noexcept;
    // What a left-out call still does: adds its amount to the destination's sum.
    void addRestingAmount(int32_t slot, float amount) noexcept;

    int32_t getVoiceCapacity() const { return mVoiceCapacity; }
    [[gnu::visibility("hidden")]] float getSlewCoefficient(int32_t mode) const;

    // --- what the slot's destinations received, for displays (any thread, never waits) ---
    int32_t getNumDestinations() const noexcept { return mNumTargets; }
    // Amounts (parameter units) accumulated since the last restart and their number; a
    // destination outside 0 .. getNumDestinations() - 1 reads 0.
    float getModulationSum(int32_t destination) const noexcept;
    int32_t getModulationCount(int32_t destination) const noexcept;
    // sum / count, 0 while the count is 0.
    float getMeanModulation(int32_t destination) const noexcept;

  private:
    struct VoiceState
    {
        float held = 0.f;            // sample-and-hold output, parameter units
        float previousTrigger = 0.f; // trigger mode 1
        float high = 0.f;            // trigger mode 0 thresholds
        float low = -0.1f;
        float slew = 1.0e-10f;
        float heldRandom = 0.f;
        uint8_t restart = 1;
        uint8_t armed = 0; // trigger mode 1
        uint8_t above = 0; // trigger mode 0
    };

    VoiceState* voiceState(int32_t slot, int32_t voice) noexcept;
    // A voice's new note restarts the slots that do not rest; a resting slot's calls would clear
    // the flag at the voice's next render.
    void setRestart(int32_t voice) noexcept;
    // As the resting slot's calls would: no restart pending (a restarted slew limiter set on +0),
    // and its display sums empty (the target adds nothing more).
    void restingBegins(int32_t slot) noexcept override;
    void clearRestarts(int32_t slot) noexcept;
    bool detectTrigger(VoiceState* state, const globalData* g, int32_t trigger,
                       int32_t controlIndex) noexcept;
    // detectTrigger would neither fire nor change the state.
    bool triggerRests(const VoiceState& state, const globalData* g, int32_t trigger,
                      int32_t controlIndex) const noexcept;
    // The chain from the source value x (after the source or the held random value) to the
    // quantised amount in parameter units.
    float shapeAmount(const HB_parameter& target, int32_t slot, int32_t controlIndex, const globalData* g,
                      const int32_t* w, float x, float prior, bool clamp) const noexcept;
    float drawRandom() noexcept;
    // Adds a finite amount to the slot's destination sum; returns the amount.
    [[gnu::visibility("hidden")]] float accumulate(int32_t slot, float amount) noexcept;
    void restartAccumulation() noexcept;
    [[gnu::visibility("hidden")]] bool isDestination(int32_t destination) const noexcept;
    void updateSlewCoefficients(float sampleRate) noexcept;
    void seedRandom(const char* name) noexcept;
    bool isTargetParameter(int32_t index) const;

    // build thread
    int32_t mNumTargets;
    uint8_t mTriggerMode;      // 0 detector, 1 rising value
    HB_parameter mDescription; // returned for target parameters, overwritten by the next call
    int32_t mVoiceCapacity = kMinVoices;
    std::vector<VoiceState> mVoices; // kMaxTargets x mVoiceCapacity, slot-major
    // written by parameterChanged, read by the value chain
    uint8_t mVelocityOrConstant = 0;
    uint8_t mRandomSource = 0;
    // audio thread
    float mSlewCoefficients[3] = {0.13279152f, 0.13279152f, 0.13279152f}; // 1000 Hz at 44100 Hz
    float mSampleRateSeen = 0.f;
    uint64_t mRandomState = 0;
    // Display sums of the threads of one slot; audio thread and voice workers write, displays read.
    static constexpr int32_t kSumSlots = 8;
    struct alignas(64) DisplaySums
    {
        std::atomic<float> sum[kMaxTargets] = {};
        std::atomic<int32_t> count[kMaxTargets] = {};
    };
    // The calling thread's record.
    DisplaySums& ownSums() noexcept;

    DisplaySums mSums[kSumSlots];
};
