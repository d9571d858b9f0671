#pragma once
/* The Ladder family (types 48 to 53): a four-stage transistor-ladder model solved per sample by
   UniversalFourPoleFilter in one of three topologies (low-pass, band-pass, high-pass). The 24 dB
   types and "Ladder BP 12 dB" output the fourth stage, the others the second stage of the same
   solve.

   The kernels run the solver inside the shared filter frame (Q3FilterFrame.h); left and right
   run together in the solver's lanes. */

#include "Filter/Q3FilterFrame.h"
#include "Filter/UniversalFourPoleFilter.h"

namespace MatrixFilterDSP
{

enum class LadderType
{
    kLP24,
    kLP12,
    kBP12,
    kBP6,
    kHP24,
    kHP12,
};

// The Ladder cutoff table at 192 kHz, row n = note + noteOffset, clamped to 0..199 (NaN gives 0)
// and interpolated linearly.
float ladderCutoffCoefficient(float n) noexcept;

// processLadderLP24 ... processLadderHP12.
void runLadder(LadderType type, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
               const TypeConstants& constants, const KernelCall& call, bool fm) noexcept;

} // namespace MatrixFilterDSP
