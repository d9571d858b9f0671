#pragma once
/* The exciter of the voice grid ("Excitr1: Exciter 1", "Excitr2"): trains of 1 to 128 filtered
   impulses, evenly spaced or bouncing, with jitter and a level envelope across the train,
   optionally filled with coloured noise, spread over the two channels and added to the signal in
   the module's grid lanes. A train starts on a gate event of the voice or when the selected
   trigger source crosses its threshold; it excites the resonators and filters further down.

   Threads: voices render on the audio thread and the voice workers and touch only their own
   state; the parameter block is read-only during a block. */

#include "DSP/DSP_SVF.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>

namespace Quenta3_Exciter
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kTrigger,
    kVolume,
    kNImp,
    kStDist,
    kImDist,
    kJitter,
    kBounce,
    kEnv,
    kStiff,
    kNsAmp,
    kNsCol,
    kVolMD,
    kVolMS,
    kNumParams
};
static_assert(kNumParams == 13);

enum StereoDistribution : int32_t
{
    kOff,
    kAlternate,
    kRandomLR,
    kRandomPan
};

// The parameter block (52 bytes).
struct Data
{
    int32_t trigger;
    float volume, imDist, jitter, bounce, env, nImp;
    int32_t stDist;
    float stiff, nsAmp, nsCol;
    int32_t volMS;
    float volMD;
};
static_assert(sizeof(Data) == 52);

// Impulses per train for "NImp": floor(v 0.01 2^(0.03 v) 15.875 + 1), v held to 0..100 (a
// value that is not a number counts as 0); 0 gives 1, 100 gives 128.
int32_t impulseCount(float nImp) noexcept;

// The zero-delay state-variable filter every stage uses: the framework's record and step, set up
// from a cutoff in Hz. Mix (0, 1, 1) with k = 2 is a one-pole low-pass, (1, -1, -1) a one-pole
// high-pass.
struct Filter : DSP_SVF::Coefficients
{
    void setRate(float rate) noexcept;
    void clear() noexcept { ic1eq = ic2eq = 0.f; }
    void set(float cutoff, float damping, float mix0, float mix1, float mix2) noexcept;
    // The same with g given (the shelf scales it).
    void setG(float gain, float damping, float mix0, float mix1, float mix2) noexcept;
    float process(float x) noexcept { return tick(x); }
    float lowOf(float x) noexcept; // the low output alone
};

} // namespace Quenta3_Exciter

class Quenta3_ExciterImpl : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_ExciterImpl,
                                                      Quenta3_Exciter::Parameter, Quenta3_Exciter::Data>
{
  public:
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    static constexpr const char* kClassName = "Quenta3_ExciterImpl";

    class Quenta3_ExciterVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_ExciterVoice(Quenta3_ExciterImpl* module) noexcept;
        void attach(globalData* g) override;
        void reset() noexcept override;
        void event(int32_t id, float, float) noexcept override;
        void processBlock(int32_t start, int32_t count) noexcept override;

        bool idle() const noexcept { return mUntilNext < 0; }
        int32_t emitted() const noexcept { return mEmitted; }
        bool startingUp() const noexcept { return mStartUp; }

      private:
        // per channel: the impulse filter, the smoothing low-pass, the brightness shelf
        enum Stage : int32_t
        {
            kImpulse,
            kSmooth,
            kShelf
        };
        struct Settings;
        Settings settings(const Quenta3_Exciter::Data& p, int32_t start, int32_t count) const noexcept;
        void reinitialise(const Settings& s) noexcept;
        void setFilters(const Settings& s) noexcept;
        void startTrain(const Settings& s) noexcept;
        bool checkTrigger(int32_t q, const Settings& s) noexcept; // true when a train started
        void emit(const Quenta3_Exciter::Data& p, const Settings& s) noexcept;
        void excite(int32_t channel, float amplitude) noexcept;
        float draw() noexcept;

        // rendering thread only
        Quenta3_ExciterImpl* mModule;
        bool mReinit{true};
        bool mStartUp{true};
        Quenta3_Exciter::Filter mChain[2][3]{};
        Quenta3_Exciter::Filter mNoiseHigh[2]{}, mNoiseLow[2]{};
        int32_t mUntilNext{-1};
        int32_t mEmitted{0};
        float mImpulseGain{0.f}, mNoiseGain{0.f}, mOutputGain{1.f};
        uint32_t mW{0}, mV{0};
        float mOn{0.f}, mOff{-0.1f};
        bool mHigh{false};
    };
    using VoiceType = Quenta3_ExciterVoice;

    Quenta3_ExciterImpl(HB_AudioMan* owner, const char* name);

    void init() override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t gateSource() const noexcept { return mGateSource; }
    int32_t triggerSource() const noexcept { return mTriggerSource; }
    int32_t nextVoiceNumber() noexcept { return mVoicesBuilt++; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    // build thread
    int32_t mGateSource{0};
    int32_t mTriggerSource{0};
    int32_t mVoicesBuilt{0};
};
