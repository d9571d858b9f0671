#pragma once
/* The Cascade family (types 54 to 59): four saturating one-pole stages in series with a
   saturating resonance feedback from the fourth to the first, solved per sample by
   UniversalFourPoleFilter in a low-pass, band-pass or high-pass topology. Each stage saturates the
   difference between its input and its own output, unbiased. The 24 dB types and "Cascade BP
   12 dB" output the fourth stage, the others the second stage of the same solve. The low-pass and
   band-pass types read their stage coefficient from a tuning table, the high-pass types compute it
   from a warped note. Runs inside the in-place frame (drive, kick, high-passes, gains); four
   centred voices of one topology share one solve (Q3SharedSolve.h). */

#include "Filter/Q3FilterFrame.h"
#include "Filter/UniversalFourPoleFilter.h"

namespace MatrixFilterDSP
{

enum class CascadeType
{
    kLP24,
    kLP12,
    kBP12,
    kBP6,
    kHP24,
    kHP12,
};

// The Cascade cutoff table at 192 kHz, row n = note + noteOffset (0..199, NaN gives 0).
float cascadeCutoffCoefficient(float n) noexcept;
// The high-pass types' coefficient of n = note + noteOffset: a warped note and a rational fit of
// tan(pi f / 192000).
float cascadeHighPassCoefficient(float n) noexcept;

// processCascadeLP24 ... processCascadeHP12; the record is the type's topology's.
void runCascade(CascadeType type, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
                const TypeConstants& constants, const KernelCall& call, bool fm) noexcept;

// One voice's part of a four-voice Cascade call: its type, the solver record of the type's
// topology, and what runCascade takes with it.
struct CascadeVoice
{
    CascadeType type;
    UniversalFourPoleFilter* record;
    LadderFrame* frame;
    Ramps* ramps;
    const TypeConstants* constants;
    const KernelCall* call;
};

// Four voices' Cascade calls, each voice's frames alike in both channels (centred voices): each
// opens its frame as runCascade does; where then all four share a topology and the solve
// (sharesSolve), their samples run in one solve with a voice per lane, the same bits as each
// alone, and leave their frames alike: true. Otherwise each voice runs on alone: false.
bool runCascadeFourVoices(const CascadeVoice (&voices)[4]) noexcept;

} // namespace MatrixFilterDSP
