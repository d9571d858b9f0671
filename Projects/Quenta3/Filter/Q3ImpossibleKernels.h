#pragma once
/* The Impossible C family (types 60 to 62): four nonlinear stages with a saturating resonance
   feedback, solved per sample by UniversalFourPoleFilter. The cutoff sets each stage's operating
   point: the stage saturates its input sum offset by a bias A whose slope is the cutoff
   coefficient g (A = atanh(sqrt(1 - g)), rest value B = sat(A)). The low-pass and high-pass types
   keep ringing through a retrigger at high resonance. Runs inside the in-place frame; four centred
   voices of one type share one solve (Q3SharedSolve.h). */

#include "Filter/Q3FilterFrame.h"
#include "Filter/UniversalFourPoleFilter.h"

namespace MatrixFilterDSP
{

enum class ImpossibleType
{
    kLP24,
    kBP12,
    kHP24,
};

// A row of the Impossible C and Expanse cutoff tables: the stage coefficient, the bias and the
// rest value.
struct StageCoefficients
{
    float g;
    float A;
    float B;
};

// Writes the two channels' rows into the solver's g, A and B.
inline void setStageCoefficients(UniversalFourPoleFilter& record, const StageCoefficients& left,
                                 const StageCoefficients& right) noexcept
{
    record.g = UniversalFourPoleFilter::pair(left.g, right.g);
    record.A = UniversalFourPoleFilter::pair(left.A, right.A);
    record.B = UniversalFourPoleFilter::pair(left.B, right.B);
}

// The Impossible C cutoff table at 192 kHz, row n = note + noteOffset (0..199, NaN gives 0).
StageCoefficients impossibleCutoffCoefficients(float n) noexcept;

// processImpossibleLP24, processImpossibleBP12, processImpossibleHP24.
void runImpossible(ImpossibleType type, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
                   const TypeConstants& constants, bool keepOnReset, const KernelCall& call,
                   bool fm) noexcept;

// One voice's part of a four-voice Impossible C call: its type, the solver record of the type, and
// what runImpossible takes with it.
struct ImpossibleVoice
{
    ImpossibleType type;
    UniversalFourPoleFilter* record;
    LadderFrame* frame;
    Ramps* ramps;
    const TypeConstants* constants;
    bool keepOnReset;
    const KernelCall* call;
};

// Four voices' Impossible C calls, each voice's frames alike in both channels (centred voices):
// each opens its frame as runImpossible does; where then all four share a type and the solve
// (sharesSolve), their samples run in one solve with a voice per lane, the same bits as each
// alone, and leave their frames alike: true. Otherwise each voice runs on alone: false.
bool runImpossibleFourVoices(const ImpossibleVoice (&voices)[4]) noexcept;

} // namespace MatrixFilterDSP
