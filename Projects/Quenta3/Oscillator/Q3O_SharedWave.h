#pragma once
/* Q3O_SharedWave: the last wave an oscillator's voices read off its curve morph, kept for the next
   voice that reads the same: voices starting together read the curve once. The wave is a function
   of what its key names alone (the morph's curves as of a generation, the morph position, the
   "Curve Maths" mode and the instruction set the renderer picks its kernels by), so a copy has
   the very bits of a reading.

   Threads: voices on several lanes keep and take at once. A sequence count, odd while a wave is
   written, lets one writer in at a time (the others keep nothing) and tells a reader that a
   copy overlapped a write; every access is atomic. Nothing allocates, locks or waits. */

#include <atomic>
#include <cstdint>

class Q3O_SharedWave
{
  public:
    static constexpr int kLength = 2048;

    struct Key
    {
        uint32_t generation; // of the morph's curves
        uint32_t positionBits;
        int32_t maths;
        int32_t instructionSet;
    };

    // Copies the kept wave into wave where it has this key; false (wave then undefined) otherwise.
    bool take(const Key& key, float* wave) const noexcept;
    // Keeps wave under key, unless another voice is keeping one.
    void keep(const Key& key, const float* wave) noexcept;

  private:
    static constexpr int kKeyWords = 4;
    static void toWords(const Key& key, uint32_t (&words)[kKeyWords]) noexcept;

    std::atomic<uint32_t> mSequence{0};
    std::atomic<uint32_t> mKept{0}; // 1 once a wave is kept
    std::atomic<uint32_t> mKey[kKeyWords]{};
    float mWave[kLength]{}; // read and written through atomic_ref only
};
