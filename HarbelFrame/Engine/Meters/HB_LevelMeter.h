#pragma once
/* HB_LevelMeter: the engine's input and output level meters.

   The render updates the meters once per render call: the inputs before processing, the
   outputs after. Each channel keeps a VU value (a leaky sum of RMS readings) and a peak value
   (four interleaved decaying maxima, averaged); the loudest channel of each side is also kept in
   decibels, and the loudest output peak is held for four seconds of audio before it falls.

   An absent channel (a null buffer, or one at or beyond the metered count) reads VU -1 and
   peak 0. A plug-in without input buses reads input VU 0, input peak -1 and -100 dB.

   A channel that silence no longer changes is at rest: further silence leaves out its sums. The
   channels a side last stored absent (or its no-input values) are not stored again while they stay so.

   A NaN sample counts as silence and magnitudes (infinities included) are capped at kMaxLevel,
   so a broken signal never makes a meter NaN or infinite.

   Threads: update and resetForBypass run on the audio thread; the editor and the idle timer read
   the values at any time without a lock. Every value is one relaxed atomic, so a reader sees
   either the old or the new value of each, never a torn one. */

#include <atomic>
#include <cstdint>

class HB_LevelMeter
{
  public:
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kInputs = 0;  // update direction
    static constexpr int32_t kOutputs = 1; // update direction

    static constexpr float kAbsentVU = -1.f;
    static constexpr float kAbsentPeak = 0.f;
    static constexpr float kNoInputVU = 0.f;
    static constexpr float kNoInputPeak = -1.f;
    static constexpr float kNoInputdB = -100.f;
    static constexpr float kFloordB = -160.f;                  // levels below kFloorLevel
    static constexpr float kFloorLevel = 1e-8f;                // linear
    static constexpr float kSilentMeanSquare = 1.1920929e-07f; // stands in for a mean square of 0
    static constexpr float kMaxLevel = 1e10f;                  // +200 dB: keeps squares and sums finite
    static constexpr double kPeakHoldSeconds = 4.0;

    HB_LevelMeter() noexcept; // every value reads silence: 0 linear, kFloordB

    // Meters one side: direction kInputs or kOutputs (any other value changes nothing).
    // buffers: kMaxChannels entries, null where a channel is absent; channels: how many of them
    // to examine (clamped to 0..16); samples: the block length; samplePeriod in seconds;
    // hasInputBuses: false when the plug-in has no input buses.
    void update(int32_t direction, const float* const* buffers, int32_t channels, int32_t samples,
                double samplePeriod, bool hasInputBuses) noexcept;

    // The bypass render: channels below handledChannels read 0 on both sides, the rest absent.
    void resetForBypass(int32_t handledChannels) noexcept;

    // A second-order approximation of 20 log10(level); kFloordB below kFloorLevel.
    static float toDecibels(float level) noexcept;

    // Per channel 0..15; a channel outside that range reads absent.
    float inputVU(int32_t channel) const noexcept;
    float inputPeak(int32_t channel) const noexcept;
    float outputVU(int32_t channel) const noexcept;
    float outputPeak(int32_t channel) const noexcept;

    float inputVUdB() const noexcept { return mInputVUdB.load(std::memory_order_relaxed); }
    float inputPeakdB() const noexcept { return mInputPeakdB.load(std::memory_order_relaxed); }
    float outputVUdB() const noexcept { return mOutputVUdB.load(std::memory_order_relaxed); }
    float outputPeakdB() const noexcept { return mOutputPeakdB.load(std::memory_order_relaxed); }
    float outputPeakLinear() const noexcept { return mOutputPeakLinear.load(std::memory_order_relaxed); }
    float heldOutputPeak() const noexcept { return mHeldOutputPeak.load(std::memory_order_relaxed); }
    double peakHoldTime() const noexcept { return mPeakHoldTime.load(std::memory_order_relaxed); }

  private:
    struct Loudest
    {
        float vu = 0.f;
        float peak = 0.f;
    };

    using Values = std::atomic<float>[kMaxChannels];
    // A channel whose last update met silence and changed neither value: silence with the same
    // number of groups of four samples changes nothing while its values stay these.
    struct Rest
    {
        bool valid = false;
        int32_t groups = 0;
        uint32_t peakBits = 0;
        uint32_t vuBits = 0;
    };
    using Rests = Rest[kMaxChannels];

    // storedTo: the side's channels from there on hold the absent values; updated.
    static Loudest meterChannels(Values& vu, Values& peak, Rests& rests, int32_t& storedTo,
                                 const float* const* buffers, int32_t channels, int32_t samples) noexcept;
    static void setNoInputs(Values& vu, Values& peak) noexcept;
    void holdOutputPeak(float loudestPeak, int32_t samples, double samplePeriod) noexcept;

    // written by the audio thread, read anywhere
    Values mInputVU;
    Values mInputPeak;
    Values mOutputVU;
    Values mOutputPeak;
    std::atomic<float> mInputVUdB{kFloordB};
    std::atomic<float> mInputPeakdB{kFloordB};
    std::atomic<float> mOutputVUdB{kFloordB};
    std::atomic<float> mOutputPeakdB{kFloordB};
    std::atomic<float> mOutputPeakLinear{0.f};
    std::atomic<float> mHeldOutputPeak{0.f}; // linear
    std::atomic<double> mPeakHoldTime{0.0};  // seconds since mHeldOutputPeak was last raised
    // audio thread only
    Rests mInputRests;
    Rests mOutputRests;
    int32_t mInputStoredTo = kMaxChannels; // the channels from here on read absent
    int32_t mOutputStoredTo = kMaxChannels;
    bool mNoInputsStored = false; // every input value is the no-input one
};
