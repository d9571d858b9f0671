#pragma once
/* The Vanilla family (types 75 to 80): a ladder of four zero-delay one-pole low-passes with
   resonance feedback from the fourth stage through the solver's saturator, solved without
   iteration: one linear zero-delay solution per sample gives the fourth stage, whose saturated
   value drives the first three. The types tap the second or fourth stage or mix the conditioned
   input with the four stages. Runs inside the in-place frame (drive, high-passes, gains). */

#include "Filter/Q3FilterFrame.h"
#include "Filter/UniversalFourPoleFilter.h"

namespace MatrixFilterDSP
{

enum class VanillaTap
{
    kLP12, // y2
    kLP24, // y4
    kMix,  // w0 x + w1 y1 + ... + w4 y4
};

// Lane 0 left, lane 1 right; lanes 2 and 3 ride along and are never read.
struct VanillaRecord
{
    using Vec = UniversalFourPoleFilter::Vec;
    Vec s[4]{}; // stage states
    Vec y[4]{}; // stage outputs of the last sample
    Vec g{};    // tan(pi cutoff / rate)
    Vec h{};    // 1 / (1 + g)
    Vec G{};    // h g, one stage's gain
    Vec G2{};   // G^2
    Vec k{};    // feedback amount, 0..5
    Vec rate{}; // the oversampled rate, Hz
};

// Per lane: ratio = min(cutoff of the note / rate, 0.45) (a NaN note gives 0), g = tanf(pi ratio),
// h, G, G2 and k limited to 0..5 (NaN gives 0).
void setVanillaCoefficients(VanillaRecord& record, UniversalFourPoleFilter::Vec note,
                            UniversalFourPoleFilter::Vec k) noexcept;
// The tap weights of the mixing types 77 to 80; false for any other type.
bool vanillaTapWeights(int32_t type, float weights[5]) noexcept;

// processVanillaLP12, processVanillaLP24, processVanillaMix.
void runVanilla(VanillaTap tap, VanillaRecord& record, LadderFrame& frame, Ramps& ramps,
                const TypeConstants& constants, const float weights[5], const KernelCall& call,
                bool fm) noexcept;

} // namespace MatrixFilterDSP
