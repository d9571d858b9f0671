#pragma once
/* The Ladder family (types 48 to 53): a four-stage transistor-ladder model solved per sample by
   UniversalFourPoleFilter in one of three topologies (low-pass, band-pass, high-pass). The 24 dB
   types and "Ladder BP 12 dB" output the fourth stage, the others the second stage of the same
   solve.

   The kernels run the solver inside the shared filter frame (Q3FilterFrame.h); left and right
   run together in the solver's lanes, or, for four centred voices, one voice per lane. */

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

// One voice's part of a four-voice Ladder call: its type, the solver record of the type's
// topology, and what runLadder takes with it.
struct LadderVoice
{
    LadderType type;
    UniversalFourPoleFilter* record;
    LadderFrame* frame;
    Ramps* ramps;
    const TypeConstants* constants;
    const KernelCall* call;
};

// Four voices' Ladder calls, each voice's frames alike in both channels (centred voices): each
// opens its frame as runLadder does; where then all four share a topology, one length and rate,
// and are plain (no FM), unmuted and centred (their records and frame filters alike in both
// channels), their samples run in one solve with a voice per lane, the same bits as each alone,
// and leave their frames alike: true. Otherwise each voice runs on alone: false.
bool runLadderFourVoices(const LadderVoice (&voices)[4]) noexcept;

} // namespace MatrixFilterDSP
