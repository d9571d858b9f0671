#pragma once
// Buffers for the DSP toolkit tests: 16-byte aligned float areas with an optional offset.

#include <cstddef>
#include <cstdint>
#include <vector>

class AlignedFloats
{
  public:
    // offset: floats past the aligned start, to make a deliberately misaligned area
    explicit AlignedFloats(size_t count, float fill = 0.0f, size_t offset = 0)
        : mStorage(count + offset + 4, fill)
    {
        const auto address = reinterpret_cast<uintptr_t>(mStorage.data());
        mData = mStorage.data() + ((16 - address % 16) % 16) / sizeof(float) + offset;
        mCount = count;
    }

    float* data() { return mData; }
    const float* data() const { return mData; }
    size_t size() const { return mCount; }
    float& operator[](size_t i) { return mData[i]; }
    float operator[](size_t i) const { return mData[i]; }
    std::vector<float> copy() const { return std::vector<float>(mData, mData + mCount); }

  private:
    std::vector<float> mStorage;
    float* mData = nullptr;
    size_t mCount = 0;
};
