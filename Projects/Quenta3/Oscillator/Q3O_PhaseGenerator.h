#pragma once
/* Q3O_PhaseGenerator: the oscillator's shared random phase source. Two 32-bit words a and b, both
   0 at load; a draw steps a += 859219139 and b = (b ^ 0x8C52F) + a (modulo 2^32) and yields
   (1 + (b & 0x7FFFFF) / 2^23) - 1, in [0, 1).

   One process-wide instance serves every voice of every oscillator (and the oscillator effects),
   so voices on different workers draw at the same time: both words live in one atomic and each
   step is a compare-and-swap, so every draw of the fixed sequence is taken exactly once. */

#include <atomic>
#include <cstdint>
#include <cstring>

struct Q3O_PhaseGenerator
{
    float draw() noexcept
    {
        uint64_t current = words.load(std::memory_order_relaxed);
        uint64_t next;
        uint32_t b;
        do
        {
            const uint32_t a = static_cast<uint32_t>(current) + 859219139u;
            b = (static_cast<uint32_t>(current >> 32) ^ 0x8C52Fu) + a;
            next = (static_cast<uint64_t>(b) << 32) | a;
        } while (!words.compare_exchange_weak(current, next, std::memory_order_relaxed));
        const uint32_t bits = 0x3F800000u | (b & 0x7FFFFFu);
        float r;
        std::memcpy(&r, &bits, sizeof(r));
        return r - 1.0f;
    }

    // The process-wide instance.
    static Q3O_PhaseGenerator& shared() noexcept;

    std::atomic<uint64_t> words{0}; // low word a, high word b
};

// Constant-initialised: no first-use guard on the audio thread.
inline constinit Q3O_PhaseGenerator gQ3OSharedPhaseGenerator;

inline Q3O_PhaseGenerator& Q3O_PhaseGenerator::shared() noexcept
{
    return gQ3OSharedPhaseGenerator;
}
