#pragma once
/* Quenta3_MSEG: the multi-segment envelope "MSEG1: MSEG 1" .. "MSEG4: MSEG 4".

   A per-voice modulation source whose shape is a drawn curve (UnoSpline::Array) traversed in
   time: up to eight curves of its geometry child (Quenta3_MSEG_Geometry) morph into the curve a
   voice plays (Quenta3_MSEG_CurveMorph); attack, loop and release rates, a loop region, three
   release modes, four time bases and three trigger modes; the output is scaled by velocity, and
   a voice-ending MSEG tells the voice when the rest of its curve is silent.

   Files: Quenta3_MSEG.cpp holds the module, parameters and gate handling;
   Quenta3_MSEGRender.cpp the render (time, loop, release, segment walk, morph blending);
   Quenta3_MSEGEditorData.cpp the module descriptor, wave plot, published curve, meter and the
   editor visibility switches.

   Threads: prepareBlock runs on the audio thread before the voices of a block and is the only
   place the morph is rebuilt; render runs per voice on the audio thread and the voice workers.
   The "Single" state and its output cache are published whole through an HB_VersionedCopy by
   the one voice that claims the block (compare-and-swap); the played curve for the editor is
   published by the display voice (or the Single claimer) the same way. Messages, parameters,
   the wave plot and the visibility switches belong to the parameter and editor threads. */

#include "Core/Objects/HB_VersionedCopy.h"
#include "Core/Params/HB_DataGraphPlot.h"
#include "Curves/UNO_ModuleDescriptor.h"
#include "Curves/UnoSpline_Array.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Model/HB_AudioObject.h"
#include "Modulation/Quenta3_MSEG_CurveMorph.h"
#include "Modulation/Quenta3_ModulatorSupport.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Quenta3_MSEG_Geometry;

class Quenta3_MSEG : public HB_AudioObject
{
  public:
    // a used segment generator runs on in the voice the engine shows
    bool movesInSilence(const globalData* g) override { return isModulationOutputUsed(g); }
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    // Parameter numbers: persisted in presets, never renumber.
    enum Param : int32_t
    {
        kParamTimeBase,
        kParamTrigger,
        kParamMeter,
        kParamAttack,
        kParamLoop,
        kParamLoopCrossfade,
        kParamRelease,
        kParamReleaseMode,
        kParamVelocity,
        kParamCurveMorph,
        kParamMorphSource,
        kParamMorphDepth,
        kParamDescriptor,
        kParamListen,
        kParamWavePlot,
        kParamWaveUpdate,
        kParamLivePhase,
        kParamInfiniteLoop,
        kParamLoopVisible,
        kParamReleaseVisible,
        kNumParams
    };
    enum TimeBase : int32_t
    {
        kSixteenth,
        kQuarters,
        kNotes,
        kSeconds
    };
    enum Trigger : int32_t
    {
        kPoly,
        kSingle,
        kGlobal
    };
    enum ReleaseMode : int32_t
    {
        kContinue,
        kImmediate,
        kAdaptive
    };
    enum Listen : int32_t
    {
        kLive,
        kEdit
    };

    static constexpr uint32_t kTypeFlags = 0x1040020;
    static constexpr uint32_t kOutputKind = 0x490002;
    static constexpr int32_t kDescriptorBytes = sizeof(ModuleDescriptor);
    static constexpr uint32_t kDescriptorMagic = ModuleDescriptor::kTag;
    static constexpr int32_t kPlotValues = 2048;
    static constexpr int32_t kPlotBytes = sizeof(HB_DataGraphWavePlot);
    static constexpr int32_t kPlotHeaderBytes = HB_DataGraphPlot::kHeadSize;
    static constexpr int32_t kAlertEvery = 500;
    static constexpr int32_t kRecentBlocks = 5;
    static constexpr int32_t kMaxPlausiblePoints = 256;
    // Single: the next gate-on starts
    static constexpr HB_AOMessage kMessageGateOn = HB_Message_NotesStarted;
    // Single: gate-on and gate-off take effect
    static constexpr HB_AOMessage kMessageGateOnOff = HB_Message_NotesReleased;

    // The parameter block.
    struct Params
    {
        int32_t timeBase;
        int32_t trigger;
        float velocity;
        float attack;
        float loop;
        float loopCrossfade; // stored, never read by the processing
        float release;
        int32_t releaseMode;
        float curveMorph;
        int32_t morphSource;
        float morphDepth;
        int32_t listen;
        int32_t livePhase;
        int32_t infiniteLoop;
        int32_t loopVisible;
        int32_t releaseVisible;
    };

    // One voice, zero-filled by the engine's memory assignment.
    struct VoiceState
    {
        int32_t needsStart;
        double time; // position along the curve's X axis
        float value; // before the gain
        float velocity;
        int32_t gate; // 1 while held
        int32_t releaseLatch;
        float latchedValue;
        float normalizedPosition; // time / curve length
        float gain;
        int32_t gainInit;
        int32_t segment;
        float previousMorph;
    };

    struct SingleShared
    {
        VoiceState state;
        float cache[Q3Mod::kControlValues];
        int64_t counter; // block of the cached outputs, -1 none
    };

    Quenta3_MSEG(HB_AudioMan* owner, const char* name, int32_t index);
    ~Quenta3_MSEG() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(VoiceState)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    void activate() override; // the sample-rate step: every voice silent
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override; // "Wave Plot", computed on request
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    HB_UnusedRun getUnusedRun() noexcept override;
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;

    // Audio thread, once per render block before the voices: rebuilds the morph when the
    // geometry changed. True while a state is being set (the voices then skip).
    bool prepareBlock() noexcept;
    // Editor switches "LoopVis" and "RelVis"; the engine's periodic update, main thread.
    void updateEditorVisibility();

    static void render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    Params* params() { return static_cast<Params*>(getDataBlock()); }
    VoiceState* getVoiceState(int32_t slot) { return static_cast<VoiceState*>(getSlotVoiceData(slot)); }
    Quenta3_MSEG_Geometry* getGeometry() const { return mGeometry; }
    Quenta3_MSEG_CurveMorph& getMorph() { return *mMorph; }
    const uint8_t* getDescriptor() const { return reinterpret_cast<const uint8_t*>(&mDescriptor); }
    float getMeter() const;
    // The curve the display voice played last (editor side).
    bool readPublishedCurve(UnoSpline::Array& out) const noexcept { return mPublished.tryRead(out); }
    // Whether this MSEG is a voice-ending source for the engine's current selection.
    bool isEndingSource(const globalData& g) const noexcept;

  private:
    struct Block; // one call of one voice: Quenta3_MSEGRender.cpp

    void renderVoice(Block& b) noexcept;
    void compute(Block& b, VoiceState& v) noexcept;
    bool loadCurves(Block& b, VoiceState& v) noexcept;
    void findEvents(Block& b, const VoiceState& v) noexcept;
    void restart(Block& b, VoiceState& v, float velocity) noexcept;
    bool applyAdaptiveRelease(Block& b, VoiceState& v) noexcept;
    void wrapLoop(Block& b, VoiceState& v, double& rate) noexcept;
    float valueAt(Block& b, VoiceState& v, int32_t i) noexcept;
    float walkSegments(Block& b, VoiceState& v) noexcept;
    bool morphNeedsPerSample(const Block& b, const VoiceState& v) const noexcept;
    void checkVoiceEnd(Block& b, const VoiceState& v) noexcept;
    void publishForEditor(const Block& b, const VoiceState& v) noexcept;
    bool tryClaimSingle(int64_t counter) noexcept;
    void writeDescriptor(int32_t number);
    void setParameterIfDifferent(int32_t index, int32_t value);
    static bool alertDue(std::atomic<uint32_t>& calls) noexcept;

    // construction thread: the child and the morph built from it
    Quenta3_MSEG_Geometry* mGeometry = nullptr; // owned by the tree
    std::unique_ptr<Quenta3_MSEG_CurveMorph> mMorph;
    // build thread: resolved in init
    Q3Mod::UsageBit mUsage;
    int32_t mGateRow = 0;
    int32_t mTriggerRow = 0;
    int32_t mVelocityRow = 0;
    // messages (parameter thread) set, the audio thread reads
    std::atomic<int32_t> mPendingGate{0};
    std::atomic<bool> mStateSet{false};
    std::atomic<bool> mSkip{false}; // written by prepareBlock
    std::atomic<int64_t> mLastProcessed{0};
    // published whole by one voice, read by the others and by the editor
    HB_VersionedCopy<SingleShared> mSingle;
    std::atomic<int64_t> mSingleClaim{-1};
    HB_VersionedCopy<UnoSpline::Array> mPublished;
    float mMeter = 0.f;      // "EnvMtr": written through atomic_ref by the display voice
    float mWaveUpdate = 0.f; // "WvUpd": stays 0
    // rate limits of the audio path's alerts
    std::atomic<uint32_t> mMissingGeometryCalls{0};
    std::atomic<uint32_t> mImplausibleCalls{0};
    std::atomic<uint32_t> mMalformedCalls{0};
    // editor data: fixed at construction, the plot filled on request
    ModuleDescriptor mDescriptor;
    std::unique_ptr<HB_DataGraphWavePlot> mPlot;
};
