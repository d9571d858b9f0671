#pragma once
/* HB_ControllerRamp: the smoothed value of one MIDI controller on one channel, at quarter
   resolution (one value per 4 samples, 16 per 64-sample buffer).

   A written value does not jump: a linear ramp runs from the value reached to the new target
   over `length` quarters and then holds the target. Events write at their quarter of the current
   buffer (writeAt); the owner completes the buffer once per sub-block (advanceTo) and rewinds
   it for the next one. The ramp length follows the MIDI-control smoothing preference
   (lengthFor: 0 "OFF", 1 "LIGHT", 2 "SMOOTH").

   Until bind() the ramp has no buffer and ignores writes, so events that arrive before the
   voice circuit's first reset leave no trace.

   Threads: written by the voice circuit on the audio thread between sub-block renders, read by
   the voice lanes during the render. Plain data, no lock, never allocates. */

#include <bit>
#include <cstdint>

struct HB_ControllerRamp
{
    static constexpr uint32_t kQuarters = 16;         // values per 64-sample buffer
    static constexpr uint32_t kSamplesPerQuarter = 4; // samples per value
    static constexpr uint32_t kBufferSamples = 64;    // HB_SIZE_BUFFER

    HB_ControllerRamp() = default;
    // values() points into the object itself
    HB_ControllerRamp(const HB_ControllerRamp&) = delete;
    HB_ControllerRamp& operator=(const HB_ControllerRamp&) = delete;

    // Gives the ramp its buffer (first call) and clears the buffer's 16 values.
    void bind() noexcept;
    bool hasBuffer() const noexcept { return mBound; }
    // The 16 values of the current buffer; none until bind().
    const float* values() const noexcept { return mBound ? mValues : nullptr; }

    // Starts a ramp towards value at the quarter of timeStamp (samples from the buffer start).
    // Quarters before it are completed with the running ramp first. A time stamp of 64 or more is
    // logged with the call stack and ignored; without a buffer nothing happens.
    void writeAt(uint32_t timeStamp, float value) noexcept;
    // Writes the values up to, not including, quarter endQuarter (at most 16).
    void advanceTo(uint32_t endQuarter) noexcept;
    // The next buffer starts at quarter 0.
    void rewind() noexcept { position = 0; }
    // advanceTo(endQuarter) and rewind(); inline, since most ramps of a block rest on values
    // that already hold their target.
    void finishBuffer(uint32_t endQuarter) noexcept
    {
        if (!(progress >= length && mHeld &&
              std::bit_cast<uint32_t>(target) == std::bit_cast<uint32_t>(mHeldTarget)))
            advanceTo(endQuarter);
        position = 0;
    }
    // A new length in quarters (at least 1); a running ramp continues from the value it reached.
    void setLength(uint32_t quarters) noexcept;
    // Idle at 0: values, current, target and step 0, ramp finished. Keeps the length.
    void clear() noexcept;

    bool isRunning() const noexcept { return progress < length; }

    // Per-quarter smoothing rate of a setting: R / (sampleRate / 4) with R 350, 50, 15 for the
    // settings 0, 1, 2 and 0 for any other.
    static float smoothingRate(int32_t setting, float sampleRate) noexcept;
    // Quarters of a ramp at that rate: trunc(1 / (rate x 2.2)), with 0.5 for a rate of 0; at
    // least 1. The voice handles derive their pressure ramps by the same formula.
    static uint32_t lengthForRate(float rate) noexcept;
    // At 44.1 kHz: 14, 100 and 334 quarters for settings 0, 1, 2; 1 for others.
    static uint32_t lengthFor(int32_t setting, float sampleRate) noexcept
    {
        return lengthForRate(smoothingRate(setting, sampleRate));
    }

    uint32_t position = 0; // quarters of the current buffer already written, 0..16
    float current = 0.f;   // value reached by the ramp
    float target = 0.f;    // value the ramp moves to
    float step = 0.f;      // change of current per quarter
    uint32_t length = 1;   // quarters a ramp takes, at least 1
    uint32_t progress = 1; // quarters of the ramp done; == length: finished
    uint32_t changes = 0;  // moves whenever the values may have been rewritten

  private:
    float mValues[kQuarters] = {};
    bool mBound = false;
    // every value holds mHeldTarget (a resting ramp rewrites none of them)
    bool mHeld = false;
    float mHeldTarget = 0.f;
};
