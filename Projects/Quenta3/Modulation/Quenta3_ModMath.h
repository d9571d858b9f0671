#pragma once
/* Quenta3_ModMathImpl: the modulation maths "MMath1: ModMath 1" .. "MMath4: ModMath 4".

   Combines two modulation signals of a voice (inputs A and B, source selectors) with an amount X
   into one control-rate output: sums, products, crossfades, limits, slew and high-pass filters,
   a delay of up to one second, a sine LFO, sample-and-hold and a probabilistic trigger. It also
   publishes whether its output is bipolar ("bipol"), which the engine folds into the bipolar
   source marks.

   The maths of one voice is ModMathVoiceDsp, plain state and functions; Quenta3_ModMathVoice is
   the framework voice around it. The delay line is allocated when a voice is attached or the
   sample rate changes (the thread that builds or resets the engine), never while rendering.
   "Sample Hold" and "Trigger Chance" draw from one generator shared by every instance, stepped
   by compare-and-swap. "is Bipolar" is written into the module's own parameter block as a
   relaxed atomic: every voice writes it, the parameter manager reads it.

   Threads: processBlock runs per voice on the audio thread and the voice workers. */

#include "Core/System/HB_STD_Memory.h"
#include "Model/HB_SimpleAudioObject.h"
#include "Modulation/Quenta3_ModulatorSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Quenta3_ModMath
{

// The parameter block, in parameter order.
struct Parameter
{
    int32_t mode;
    float x; // 0..100
    int32_t inputA;
    int32_t inputB;
    int32_t bipolar; // written by the voices
};

enum Mode : int32_t
{
    kSum,
    kMultiply,
    kScaleWithX,
    kCrossfade,
    kSlewWithX,
    kSlewWithB,
    kSampleHold,
    kMaximumIsX,
    kMaximumIsB,
    kMinimumIsX,
    kMinimumIsB,
    kHighpass,
    kDelay,
    kLFO,
    kTriggerChance,
    kNumModes
};

inline constexpr int32_t kTableSize = 2048;

// The sine table the LFO mode reads, sin(2 pi i / 2048); built before any voice renders.
const float* sineTable() noexcept;

// The maths of one voice at control rate (sample rate / 4).
struct ModMathVoiceDsp
{
    bool reset = true; // the next value restarts the slews and clears the delay
    float held = 0.f;  // "Sample Hold"
    Q3Mod::EdgeDetector detector;
    float filterState = 1e-10f;
    float tablePosition = 0.f; // 0..2048
    float lastRestart = 0.f;
    float chanceState = 0.f; // "Trigger Chance" decay
    // power-of-two ring, sized by setRate; fresh zero pages until a voice first writes them
    std::unique_ptr<float, HB_STD::TrackedDeleter> delay;
    uint32_t delayMask = 0; // ring size - 1
    uint32_t writeIndex = 0;
    bool delayWritten = false; // since the last clear: clearing an unwritten ring takes no pages

    // Sizes the ring for a sample rate (Hz): 32768 values, or the power of two at or above the
    // rate when it is higher. Allocates: only when a voice is attached or the rate changes.
    void setRate(float sampleRate);
    void clearDelay() noexcept;
    float delayed(float in, float delayValues) noexcept; // delay in control values
};

} // namespace Quenta3_ModMath

class Quenta3_ModMathImpl : public HB_SimpleAudioObject
{
  public:
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    enum Param : int32_t
    {
        kParamMode,
        kParamX,
        kParamInputA,
        kParamInputB,
        kParamBipolar,
        kNumParams
    };
    static constexpr uint32_t kTypeFlags = 0x20;
    static constexpr uint32_t kSourceKindBits = 0xA0003;

    class Quenta3_ModMathVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_ModMathVoice(Quenta3_ModMathImpl* module) : mModule(module) {}
        void attach(globalData* g) override;
        void setSampleRate(float rate) override;
        void reset() noexcept override {}
        void event(int32_t, float, float) noexcept override {}
        void start() noexcept override { dsp.reset = true; } // requestReset
        void processBlock(int32_t start, int32_t count) noexcept override;

        Quenta3_ModMath::ModMathVoiceDsp dsp;

      private:
        struct Block; // one call: Quenta3_ModMath.cpp
        float value(Block& b, int32_t i) noexcept;
        float lfo(Block& b, float a, float trigger) noexcept;

        Quenta3_ModMathImpl* mModule;
    };

    Quenta3_ModMathImpl(HB_AudioMan* owner, const char* name);
    ~Quenta3_ModMathImpl() override;

    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Quenta3_ModMath::Parameter)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    Voice* constructVoice(void* place) override;
    // An unread maths call only marks its row idle (markIdle), once the voices are built.
    HB_UnusedRun getUnusedRun() noexcept override;
    int32_t getVoiceSize() override { return static_cast<int32_t>(sizeof(Quenta3_ModMathVoice)); }

    Quenta3_ModMath::Parameter* params() { return static_cast<Quenta3_ModMath::Parameter*>(getDataBlock()); }
    // The LFO mode's restart position in table steps: a quarter cycle per instance number.
    float restartPosition() const noexcept { return mRestartPosition; }
    bool isUsed(const globalData& g) const noexcept { return mUsage.isUsed(g); }
    // The shared generator of "Sample Hold" and "Trigger Chance".
    static float drawShared() noexcept;

  private:
    static void markIdle(const circuitModule& record, globalData& g) noexcept;

    // build thread: set at construction and init
    Q3Mod::UsageBit mUsage;
    float mRestartPosition = 0.f;
};
