#pragma once
/* The Expanse family (types 63 to 74): one four-stage low-pass chain with resonance feedback,
   solved per sample by UniversalFourPoleFilter, whose stages rise exponentially on one side and
   flatten on the other (g (e^(u - A) - 1), A = ln g). The twelve responses mix the input and the
   four stage outputs with five fixed weights per type; "Expanse LP 24 dB" outputs the fourth
   stage through its own kernels. Runs inside the in-place frame. */

#include "Filter/Q3ImpossibleKernels.h"

namespace MatrixFilterDSP
{

enum class ExpanseOutput
{
    kLP24, // E4
    kMix,  // w0 x + w1 E1 + ... + w4 E4
};

// The Expanse cutoff table at 192 kHz: {g, ln g, g}, row n = note + noteOffset (0..199, NaN gives 0).
StageCoefficients expanseCutoffCoefficients(float n) noexcept;
// The mix weights of an Expanse type as the voice loads them (second and fourth negated, since
// stages 1 and 3 invert); false for any other type.
bool expanseMixWeights(int32_t type, float weights[5]) noexcept;

// processExpanseLP24 and processExpanse.
void runExpanse(ExpanseOutput output, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
                const TypeConstants& constants, const float weights[5], const KernelCall& call,
                bool fm) noexcept;

} // namespace MatrixFilterDSP
