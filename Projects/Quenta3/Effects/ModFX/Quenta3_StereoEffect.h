#pragma once
/* The stereo modulation effect of the FX grid ("ModFX1: ModFX 1" .. "ModFX4: ModFX 4"): one
   module that is a chorus, a flanger or a phaser by its Effect parameter, each "Analog" (bucket-
   brigade elements) or "Digital" (sample delay lines) where the model matters.

   The voice owns the working block Q3_StereoEffectState that the three engines operate on
   (Q3_StereoChorus.h, Q3_StereoFlanger.h, Q3_StereoPhaser.h), 16 Q3_BBDLine elements and 16
   sample delay lines of 32768 samples (about 2 MB, allocated when the voice is made). Per block
   it refreshes the working values, resets the engines when the Effect or the Model changed, runs
   the engine, then the width stage and (not for the phaser, which mixes itself) the equal-power
   dry/wet stage. A Model change reaches the voice as a queued parameter change on its rendering
   thread, which clears the elements and lines before its next block. */

#include "Effects/Frame/Quenta3_TailResidue.h"
#include "Effects/ModFX/Q3_StereoChorus.h"
#include "Effects/ModFX/Q3_StereoEffectState.h"
#include "Effects/ModFX/Q3_StereoFlanger.h"
#include "Effects/ModFX/Q3_StereoPhaser.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"
#include "Model/HB_ValueToString.h"

#include <array>
#include <cstdint>

namespace Quenta3_StereoEffect
{

// sin and cos of m pi / 2 by their fixed polynomials (the equal-power dry/wet law)
void equalPowerGains(float m, float& wet, float& dry) noexcept;

} // namespace Quenta3_StereoEffect

class Quenta3_StereoEffectImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_StereoEffectImpl,
                                Quenta3_StereoEffect::Parameter, Quenta3_StereoEffect::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its LFOs run on
    static constexpr const char* kClassName = "Quenta3_StereoEffectImpl";

    class Quenta3_StereoEffectVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_StereoEffectVoice(Quenta3_StereoEffectImpl* module);
        void attach(globalData* g) override;
        void reset() noexcept override;
        void event(int32_t, float, float) noexcept override {}
        void parameterChanged(int32_t index) noexcept override;
        void processBlock(int32_t start, int32_t count) noexcept override;
        void mapRings() noexcept; // main thread: the elements' rings, before the first block

        // for tests
        Q3_StereoEffectState& state() noexcept { return mState; }
        Q3_StereoChorus& chorus() noexcept { return mChorus; }
        bool isResetPending() const noexcept { return mResetPending; }

      private:
        void clearElementsAndLines() noexcept;
        void clearRamps() noexcept;
        void resetEngines(int32_t effect) noexcept;
        void widthAndMix(float* outL, float* outR, int32_t n, bool mix) noexcept;
        // A tail that died (Quenta3_TailResidue) cycles at the smallest floats for ever: silence
        // then clears the signal the engines hold (the LFOs and clocks run on), which gives +0.
        void noteSignal() noexcept;
        void clearSignal() noexcept;

        // rendering thread only (attach and construction on the thread that builds the module)
        bool mResetPending{true};
        int32_t mLastEffect{0};
        float mLastRate{0.f};
        Q3_StereoEffectState mState;
        Q3_BBDLine mElements[Quenta3_StereoEffect::kElements];
        std::array<HB_SampleDelay, Quenta3_StereoEffect::kElements> mLines;
        Q3_StereoChorus mChorus;
        Q3_StereoFlanger mFlanger;
        Q3_StereoPhaser mPhaser;
        float mDry[2][Quenta3_StereoEffect::kMaxBlock]{};
        Quenta3_TailResidue mResidue; // what the engines' lines, elements and filters took in
    };
    using VoiceType = Quenta3_StereoEffectVoice;

    Quenta3_StereoEffectImpl(HB_AudioMan* owner, const char* name);

    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;

  protected:
    void mapRunMemory() override; // and every voice's rings

  public:

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;
};
