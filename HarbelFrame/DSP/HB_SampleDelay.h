#pragma once
/* HB_SampleDelay: a power-of-two ring of samples with one write position, addressed by AND mask.

   The effects embed their lines by value: an owning line allocates its ring at construction (main
   thread), an empty one is placed later on memory its owner holds (setup). HB_SampleDelayT is the
   same line over any trivially copyable element with +, - and * float (the reverbs keep four-lane
   lines); HB_SampleDelay is the float line, which adds the engine's block operations for the bypass.

   Orders of use:
   - read, then write (process): a read at distance d returns the input of d + 1 writes ago;
   - write, then read: readLinear(d) is a fractional delay of exactly d samples.

   Threads: construction, setup and destruction on the thread that builds the owner; set, clear,
   reads and writes on the owner's rendering thread: no allocation, no lock, no division. */

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> class HB_SampleDelayT
{
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    // An unplaced line: one element of its own, so every operation is safe before setup.
    HB_SampleDelayT() noexcept : mBuffer(&mSpare) {}
    // Owns a zeroed ring of size elements; a size that is not a power of two is rounded up.
    explicit HB_SampleDelayT(int32_t size)
    {
        const int32_t n = roundUp(size);
        mBuffer = static_cast<T*>(HB_STD::trackedCalloc(sizeof(T) * size_t(n), 16, __FILE__, __LINE__));
        if (!mBuffer)
        {
            mBuffer = &mSpare;
            return;
        }
        mSize = n;
        mMask = n - 1;
        mLength = mMask;
        mOwns = true;
        mZeroed = true;
    }
    HB_SampleDelayT(const HB_SampleDelayT&) = delete;
    HB_SampleDelayT& operator=(const HB_SampleDelayT&) = delete;
    ~HB_SampleDelayT() { release(); }

    // Places the line on caller memory: size = the smallest power of two >= length. A pool of
    // fewer than size elements gives size 1 and length 1 with a log line. The caller advances its
    // pool by getSize() before placing the next line. zeroed: the caller knows the memory holds
    // zeros (a fresh zeroed pool), so the first clear need not touch it.
    void setup(T* pool, int32_t available, int32_t length, bool zeroed = false) noexcept
    {
        release();
        int32_t size = roundUp(length);
        if (!pool || available < size)
        {
            HB_STD::debugPrint("HB_SampleDelay::setup - Delay with %d length exceeds buffer size", length);
            size = 1;
            length = 1;
        }
        mBuffer = pool ? pool : &mSpare;
        mZeroed = zeroed && pool;
        mSize = size;
        mMask = size - 1;
        mLength = length < 0 ? 0 : length;
        mWrite = 0;
        mFill = 0;
    }

    // Lengths beyond the mask are stored as the mask with an alert; negative ones as 0.
    void set(int64_t length) noexcept
    {
        if (length > mMask)
        {
            HB_STD::debugPrint("ALERT! sampleDelay::set(): inLen (%d) >= mask (%d)",
                               static_cast<int32_t>(length > INT32_MAX ? INT32_MAX : length), mMask);
            length = mMask;
        }
        mLength = length < 0 ? 0 : static_cast<int32_t>(length);
    }

    // Zeroes the ring (a ring nothing was written to since it was zeroed is left alone: its
    // pages stay unmapped until a voice uses it); the fill count stays.
    void clear() noexcept
    {
        if (!mZeroed) std::memset(static_cast<void*>(mBuffer), 0, sizeof(T) * size_t(mMask + 1));
        mZeroed = true;
        mWrite = mLength < mMask ? mLength : mMask;
    }

    void write(const T& x) noexcept
    {
        mBuffer[mWrite] = x;
        mWrite = (mWrite + 1) & mMask;
        mZeroed = false;
    }
    // n writes of a zero element (a silent block at rest), as two fills at most
    void writeZeros(int32_t n) noexcept
    {
        if (n <= 0) return;
        const int32_t first = std::min(n, mSize - mWrite);
        std::memset(static_cast<void*>(mBuffer + mWrite), 0, sizeof(T) * size_t(first));
        std::memset(static_cast<void*>(mBuffer), 0, sizeof(T) * size_t(std::min(n - first, mWrite)));
        mWrite = (mWrite + n) & mMask;
        mZeroed = false;
    }
    // write, and once the ring has been filled the whole ring counts as written
    void writeCounting(const T& x) noexcept
    {
        write(x);
        if (mWrite == 0) mFill = mSize;
    }
    // The run form: a loop keeps the positions itself and stores to data()[writeIndex() + j],
    // reads read(n) at data()[readIndex(n) + j] for its j-th sample (j < span(index): no ring
    // end crossed), then tells the line it wrote the run. The same elements as write and read.
    T* data() noexcept { return mBuffer; }
    const T* data() const noexcept { return mBuffer; }
    int32_t writeIndex() const noexcept { return mWrite; }
    int32_t readIndex(int32_t n) const noexcept { return (mWrite + mMask - n) & mMask; }
    int32_t span(int32_t index) const noexcept { return mSize - index; }
    // n samples of a run stored from the write position on (n <= span(writeIndex()))
    void wrote(int32_t n) noexcept
    {
        mWrite = (mWrite + n) & mMask;
        if (n > 0) mZeroed = false;
    }

    // Nothing was written since the ring was zeroed.
    bool isZeroed() const noexcept { return mZeroed; }
    bool isWritten(int32_t index) const noexcept { return (index & mMask) < mWrite + mFill; }

    // The element written n writes before the most recent one.
    const T& read(int32_t n) const noexcept { return mBuffer[(mWrite + mMask - n) & mMask]; }
    // Linear interpolation between read(n) and read(n + 1), n = d truncated. A distance that is
    // negative or not a number reads at 0; one beyond 2^30 at 2^30 (the ring wraps as before).
    T readLinear(float d) const noexcept
    {
        const float safe = d >= 0.f ? (d < kMaxDistance ? d : kMaxDistance) : 0.f;
        const int32_t n = static_cast<int32_t>(safe);
        const float f = safe - static_cast<float>(n);
        const T& a = read(n);
        return a + (read(n + 1) - a) * f;
    }
    // Read at the length, then write: the input of length + 1 calls earlier.
    T process(const T& x) noexcept
    {
        const T y = read(mLength);
        write(x);
        return y;
    }

    // x[i] = process(x[i]) for i < n: a block of up to kCopyRun elements and the ring's size as
    // copies (the reverbs' pre-delays), a longer one element by element, the positions held in
    // registers
    void processInPlace(T* x, int32_t n) noexcept
    {
        if (n > 0 && n <= kCopyRun && n <= mSize) return copyInPlace(x, n);
        T* const ring = mBuffer;
        const int32_t mask = mMask;
        int32_t w = mWrite;
        int32_t r = (w + mask - mLength) & mask;
        for (int32_t i = 0; i < n; ++i)
        {
            const T y = ring[r];
            ring[w] = x[i];
            x[i] = y;
            r = (r + 1) & mask;
            w = (w + 1) & mask;
        }
        mWrite = w;
        if (n > 0) mZeroed = false;
    }

    int32_t getLength() const noexcept { return mLength; }
    int32_t getSize() const noexcept { return mSize; }
    int32_t getMask() const noexcept { return mMask; }
    int32_t getWritePosition() const noexcept { return mWrite; }
    int32_t getFillCount() const noexcept { return mFill; }
    bool ownsBuffer() const noexcept { return mOwns; }

  protected:
    static constexpr float kMaxDistance = 1073741824.f; // 2^30: converts to int32 exactly
    static constexpr int32_t kCopyRun = 64;             // elements processInPlace copies at once

    // processInPlace of n elements (n <= kCopyRun, n <= mSize). Element i reads d = (mLength &
    // mMask) + 1 places behind its write: below d an element the ring held before the block (no
    // write of the block reaches it first), from d on the block's own x[i - d]. So: the first
    // min(n, d) reads set aside, x into the ring from the write position, x moved d places on,
    // the reads set aside in front; each ring run in two pieces where it crosses the ring's end.
    void copyInPlace(T* x, int32_t n) noexcept
    {
        const int32_t d = (mLength & mMask) + 1;
        const int32_t before = std::min(n, d);
        T aside[kCopyRun];
        const int32_t r = (mWrite + mMask - mLength) & mMask;
        const int32_t readFirst = std::min(before, mSize - r);
        std::memcpy(static_cast<void*>(aside), mBuffer + r, sizeof(T) * size_t(readFirst));
        std::memcpy(static_cast<void*>(aside + readFirst), mBuffer, sizeof(T) * size_t(before - readFirst));
        const int32_t writeFirst = std::min(n, mSize - mWrite);
        std::memcpy(static_cast<void*>(mBuffer + mWrite), x, sizeof(T) * size_t(writeFirst));
        std::memcpy(static_cast<void*>(mBuffer), x + writeFirst, sizeof(T) * size_t(n - writeFirst));
        if (n > d) std::memmove(static_cast<void*>(x + d), x, sizeof(T) * size_t(n - d));
        std::memcpy(static_cast<void*>(x), aside, sizeof(T) * size_t(before));
        mWrite = (mWrite + n) & mMask;
        mZeroed = false;
    }

    static int32_t roundUp(int32_t n) noexcept
    {
        if (n <= 1) return 1;
        if (n > (1 << 30)) return 1 << 30;
        return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(n)));
    }
    void release() noexcept
    {
        if (mOwns && mBuffer) HB_STD::trackedFree(mBuffer, __FILE__, __LINE__);
        mOwns = false;
        mBuffer = &mSpare;
        mZeroed = false;
        mSize = 1;
        mMask = 0;
        mLength = 0;
        mWrite = 0;
    }

    T* mBuffer;          // mSize elements, 16-byte aligned when owned
    int32_t mLength = 0; // 0 <= length <= mask
    int32_t mSize = 1;   // a power of two
    int32_t mMask = 0;   // size - 1
    int32_t mWrite = 0;  // next element to write, 0..mask
    int32_t mFill = 0;   // elements behind the write position that hold written data
    bool mOwns = false;
    bool mZeroed = false; // every element is zero: nothing written since the ring was zeroed
    T mSpare{};           // the ring of an unplaced line
};

class HB_SampleDelay : public HB_SampleDelayT<float>
{
  public:
    static constexpr int32_t kBypassSize = 4096; // the engine's bypass lines

    using HB_SampleDelayT<float>::HB_SampleDelayT;
    using HB_SampleDelayT<float>::write;
    using HB_SampleDelayT<float>::process;

    // Stores samples without producing output: keeps the ring current while not bypassed.
    void write(const float* input, int32_t samples) noexcept
    {
        for (int32_t i = 0; i < samples; ++i)
            write(input[i]);
    }
    // output[i] = the input exactly getLength() samples earlier (written before it is read);
    // output may be the input buffer.
    void process(const float* input, float* output, int32_t samples) noexcept
    {
        for (int32_t i = 0; i < samples; ++i)
        {
            write(input[i]);
            output[i] = read(mLength);
        }
    }
};
