#pragma once
/* The Expanse family (types 63 to 74): one four-stage low-pass chain with resonance feedback,
   solved per sample by UniversalFourPoleFilter, whose stages rise exponentially on one side and
   flatten on the other (g (e^(u - A) - 1), A = ln g). The twelve responses mix the input and the
   four stage outputs with five fixed weights per type; "Expanse LP 24 dB" outputs the fourth
   stage through its own kernels. Runs inside the in-place frame; four centred voices share one
   solve (Q3SharedSolve.h), whatever their responses. */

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

// One voice's part of a four-voice Expanse call: its output, the solver record, and what
// runExpanse takes with it.
struct ExpanseVoice
{
    ExpanseOutput output;
    UniversalFourPoleFilter* record;
    LadderFrame* frame;
    Ramps* ramps;
    const TypeConstants* constants;
    const float* weights;
    const KernelCall* call;
};

// Four voices' Expanse calls, each voice's frames alike in both channels (centred voices): each
// opens its frame as runExpanse does; where then all four share the solve (sharesSolve), their
// samples run in one solve with a voice per lane, each voice's output its own, the same bits as
// each alone, and leave their frames alike: true. Otherwise each voice runs on alone: false.
bool runExpanseFourVoices(const ExpanseVoice (&voices)[4]) noexcept;

} // namespace MatrixFilterDSP
