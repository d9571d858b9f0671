#pragma once
/* Quenta3_FMO: the two-operator FM oscillator of the voice grid ("FMO1: FMO 1" .. "FMO4"). Per
   voice one modulator and one carrier sine run as a left and a right lane in double precision.
   The modulator drives the carrier by phase modulation ("DX"), through-zero linear FM ("TZFM") or
   modified FM ("ModFM"); either operator can be fed back; the signal already in the module's
   grid lanes can modulate either operator or pass dry. The pair is detuned, panned and spread,
   and then either degraded by an old converter model ("Ancient", "Retro"), left clean
   ("Classic") or rendered at twice the rate ("Modern").

   Threads: construction, init, activate and the parameter table belong to the engine's build
   thread; the render runs per voice on the audio thread or a voice worker and writes only that
   voice's record (and the last render tick, the same value from every voice). */

#include "DSP/HB_Polyphase.h"
#include "Model/HB_AudioObject.h"

#include <atomic>
#include <cstdint>
#include <utility>

struct circuitModule;

class Quenta3_FMO : public HB_AudioObject
{
  public:
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    // Parameter indexes: persisted in presets, never renumber.
    enum Param : int32_t
    {
        kPSrc,
        kPitch,
        kPiMSrc,
        kPiMDpt,
        kRatio,
        kRtSrc,
        kRtDpt,
        kFMType,
        kFM,
        kFMSrc,
        kFMDpt,
        kFBType,
        kFBRoute,
        kFB,
        kFBSrc,
        kFBDpt,
        kExtType,
        kExtTrgt,
        kExt,
        kExtSrc,
        kExtDpt,
        kVol,
        kVolSrc,
        kVolDpt,
        kPan,
        kPanSrc,
        kPanDpt,
        kVoices,
        kDetune,
        kDetSrc,
        kDetDpt,
        kWidth,
        kWidSrc,
        kWidDpt,
        kQual,
        kFBxVol,
        kNumParams
    };
    static_assert(kNumParams == 36);
    static constexpr uint32_t kTypeFlags = 0x1040010;

    // The parameter block: every value 32 bits, in parameter order (integers for list values).
    union Value
    {
        int32_t i;
        float f;
    };
    struct Params
    {
        Value v[kNumParams];
    };

    struct Ramp
    {
        float current, increment, blockCurrent, blockIncrement, target;
    };
    enum RampIndex : int32_t
    {
        kRampTune,
        kRampRatio,
        kRampIndex,
        kRampFeedback,
        kRampExternal,
        kRampVolume,
        kRampPan,
        kRampDetune,
        kRampWidth,
        kNumRamps
    };

    // The converter model's 16 kHz low-pass of one lane.
    struct ConverterFilter
    {
        float s1, s2, g, a, c2, c3, k, rate, inverseRate;
    };

    struct Voice
    {
        double carrierPhase[2], modulatorPhase[2]; // cycles, left and right
        double carrier[2], carrierPrevious[2];
        double modulator[2], modulatorPrevious[2];
        int32_t rearm;
        Ramp ramps[kNumRamps];
        HB_Polyphase input, output;
        float gains[6];
        ConverterFilter filters[2];
        int64_t endTick; // the global tick at the end of the voice's last call
    };

    Quenta3_FMO(HB_AudioMan* owner, const char* name);

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(Voice)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void activate() override;
    bool clampsModulatedValues() override { return false; }
    void handleGateFields(int32_t*, int32_t*, float*, float*, void*) override {}

    // The lanes' frequency factors for "Stereo" (1 mono, 2 stereo) and a detune in cents.
    static std::pair<double, double> getDetuneFactors(int32_t stereo, float detune) noexcept;
    // The "Ratio" text: "1 : 1", "1 : %.2f" or "%.2f : 1".
    static void ratioText(float ratio, char* out, size_t size) noexcept;
    static void render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    int32_t getTriggerSource() const noexcept { return mTriggerSource; }
    int64_t getLastRenderTick() const noexcept { return mLastTick.load(std::memory_order_relaxed); }

  private:
    void rearmVoices() noexcept;

    int32_t mTriggerSource = 0; // build thread
    std::atomic<int64_t> mLastTick{0};
};
