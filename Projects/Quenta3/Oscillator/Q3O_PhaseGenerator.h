#pragma once
/* Q3O_PhaseGenerator: the oscillator's shared random phase source. Two 32-bit words a and b, both
   0 at load; a draw steps a += 859219139 and b = (b ^ 0x8C52F) + a (modulo 2^32) and yields
   (1 + (b & 0x7FFFFF) / 2^23) - 1, in [0, 1).

   One process-wide instance serves every voice of every oscillator (and the oscillator effects),
   so voices on different workers draw at the same time: both words live in one atomic and each
   step is a compare-and-swap, so every draw of the fixed sequence is taken exactly once. */

#include "DSP/HB_FastRandom.h"

struct Q3O_PhaseGenerator
{
    float draw() noexcept { return random.next(); }

    // The process-wide instance.
    static Q3O_PhaseGenerator& shared() noexcept;

    HB_SharedFastRandom random; // a is the framework's counter word, b its state word
};

// Constant-initialised: no first-use guard on the audio thread.
inline constinit Q3O_PhaseGenerator gQ3OSharedPhaseGenerator;

inline Q3O_PhaseGenerator& Q3O_PhaseGenerator::shared() noexcept
{
    return gQ3OSharedPhaseGenerator;
}
