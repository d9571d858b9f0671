#pragma once
/* HB_SampleDelay: a fixed ring of 4096 samples that delays one channel by 0..4095 samples.

   The engine keeps one per channel to give a bypassed signal the latency it reports, and the
   effects use it for their latency compensation. Header-only so that the engine framework can
   use it without linking this library.

   The output of process() is the input delayed by exactly getLength() samples: each sample is
   stored before the delayed one is read, so a length of 0 passes the input straight through.

   Threads: construction and destruction on the thread that builds the owner; set, write and
   process on the audio thread: no allocation, no lock. */

#include "Core/HB_STD_Log.h"
#include "Core/HB_STD_Memory.h"

#include <cstdint>
#include <cstring>

class HB_SampleDelay
{
  public:
    static constexpr int32_t kSize = 4096; // samples; a power of two
    static constexpr int32_t kMask = kSize - 1;

    HB_SampleDelay() : mBuffer(static_cast<float*>(HB_MALLOC(sizeof(float) * kSize)))
    {
        std::memset(mBuffer, 0, sizeof(float) * kSize);
    }
    HB_SampleDelay(const HB_SampleDelay&) = delete;
    HB_SampleDelay& operator=(const HB_SampleDelay&) = delete;
    ~HB_SampleDelay() { HB_FREE(mBuffer); }

    // A length beyond the ring is limited to kMask with an alert; a negative one becomes 0.
    void set(int64_t samples) noexcept
    {
        if (samples > kMask)
        {
            HB_STD::debugPrint("ALERT! sampleDelay::set(): inLen (%d) >= mask (%d)",
                               static_cast<int32_t>(samples > INT32_MAX ? INT32_MAX : samples), kMask);
            samples = kMask;
        }
        mLength = samples < 0 ? 0 : static_cast<int32_t>(samples);
    }
    int32_t getLength() const noexcept { return mLength; }

    // Stores samples without producing output: keeps the ring current while not bypassed.
    void write(const float* input, int32_t samples) noexcept
    {
        for (int32_t i = 0; i < samples; ++i)
        {
            mBuffer[mWriteIndex] = input[i];
            mWriteIndex = (mWriteIndex + 1) & kMask;
        }
    }

    // output[i] = the input getLength() samples earlier; output may be the input buffer.
    void process(const float* input, float* output, int32_t samples) noexcept
    {
        for (int32_t i = 0; i < samples; ++i)
        {
            mBuffer[mWriteIndex] = input[i];
            const float delayed = mBuffer[(mWriteIndex - mLength) & kMask];
            mWriteIndex = (mWriteIndex + 1) & kMask;
            output[i] = delayed;
        }
    }

  private:
    float* mBuffer;          // kSize samples, 16-byte aligned, owned
    int32_t mLength = kMask; // samples of delay
    int32_t mWriteIndex = 0; // next slot to write
};
