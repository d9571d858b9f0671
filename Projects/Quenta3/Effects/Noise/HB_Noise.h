#pragma once
/* The noise module of the voice grid ("Noise1: Noise 1", "Noise2: Noise 2").

   Every synthesizer voice adds its own stereo noise to the signal of its grid cell: nine colours
   ("Type"), shaped in time by nine envelope shapes ("Shape") and placed by pan and width, scaled
   by "Volume" and by the voice's key and velocity zones ("KeyVelZones"). The noise is generated
   at an internal rate near 48 kHz (the host rate times a power of two) and converted to the host
   rate by the polyphase resampler, so 44.1 and 48 kHz need no conversion.

   The voice splits its block at 16-sample boundaries where its trigger fires (a Schmitt trigger on
   the "Gate" source for the Constant and Multi shapes, on the "Trigger Source" for the Single
   shapes) and renders each span through the frame and colours of HB_NoiseSpan.h.

   The voice's note and velocity for the zones come from the "KeyFollow" and "Velocity" sources,
   looked up at init with the trigger sources.

   Threads: voices render on the audio thread and the voice workers and touch only their own
   state; init and the voice set-up run on the build thread. */

#include "DSP/HB_Polyphase.h"
#include "Effects/Noise/HB_NoiseSpan.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>

class HB_NoiseImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, HB_NoiseImpl, HB_Noise::Parameters, HB_Noise::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its generators run on
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    static constexpr const char* kClassName = "HB_NoiseImpl";
    static constexpr int32_t kWorkSize = 512; // per side: 64 samples at factor 8

    class HB_NoiseVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        HB_NoiseVoice(HB_NoiseImpl* module, int32_t seedIndex = 0) noexcept;
        void attach(globalData*) override {}
        void reset() noexcept override { mNoise.reset = true; }
        void event(int32_t, float, float) noexcept override { mNoise.reset = true; }
        void start() noexcept override { mRestartPending = true; }
        void processBlock(int32_t start, int32_t count) noexcept override;
        // n samples from sample first of the block; modIndex: the value that stands for the span
        void renderSpan(int32_t n, int32_t first, int32_t modIndex, const float* inL, const float* inR,
                        float* outL, float* outR) noexcept;

        const HB_Noise::VoiceNoise& noise() const noexcept { return mNoise; } // for tests

      private:
        int32_t triggerSource(const HB_Noise::Data& p) const noexcept;

        // rendering thread
        HB_NoiseImpl* mModule;
        HB_Noise::VoiceNoise mNoise;
        alignas(16) float mWorkL[kWorkSize]{};
        alignas(16) float mWorkR[kWorkSize]{};
        alignas(16) float mInterleaved[2 * kWorkSize]{};
        HB_Polyphase mResampler;
        int32_t mBlockStart{0}; // start of the block being rendered, 16-sample units
        bool mHigh{false};
        bool mRestartPending{true};
    };
    using VoiceType = HB_NoiseVoice;

    HB_NoiseImpl(HB_AudioMan* owner, const char* name);

    void init() override;
    int32_t getLatency() override { return 0; }
    bool setComplexParameterDefault(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    HB_SimpleAudioObject::Voice* constructVoice(void* place) override;

    int32_t gateSource() const noexcept { return mGateSource; }
    int32_t keySource() const noexcept { return mKeySource; }
    int32_t velocitySource() const noexcept { return mVelocitySource; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    void writeDefaultZones() noexcept;

    // build thread
    int32_t mTriggerSource{0};
    int32_t mGateSource{0};
    int32_t mKeySource{0};
    int32_t mVelocitySource{0};
    int32_t mVoicesConstructed{0};
};
