#pragma once
/* Four centred voices' calls of one solver topology in one solve, a voice per lane (the Ladder,
   Cascade, Impossible C and Expanse families' ...Lanes ticks of UniversalFourPoleFilter). Each voice's frame
   runs as runFrameSamples runs it alone, lane for lane the same operations, so every voice's samples, records
   and frame filters get the bits of its own run, and its frames stay alike in both channels. The frame's
   double-precision high-passes run two voices per register. */

#include "Filter/Q3FilterFrame.h"
#include "Filter/UniversalFourPoleFilter.h"

namespace MatrixFilterDSP
{

// One voice's part, its frame opened by its family (openFilterFrame).
struct SharedVoice
{
    UniversalFourPoleFilter* record;
    LadderFrame* frame;
    Ramps* ramps;
    const KernelCall* call;
    // the family's cutoff of a group (both channels at one note)
    void (*setCutoff)(UniversalFourPoleFilter& record, float note, float resonance) noexcept;
    bool second;      // the voice outputs the second stage, not the fourth
    const float* mix; // or the weights of the input and the four stages it outputs; null: none
};

using LanesTick = UniversalFourPoleFilter::Vec (UniversalFourPoleFilter::*)(
    UniversalFourPoleFilter::Vec x, UniversalFourPoleFilter* const (&records)[4]) noexcept;

// Whether four opened voices of one topology may share its solve: plain (no FM), unmuted, of one
// length and rate, with samples, and centred (their records and frame filters alike in both
// channels).
bool sharesSolve(const SharedVoice (&voices)[4]) noexcept;
// Their samples in one solve by tick; key[v] is voice v's key follow from openFilterFrame.
void runSharedSamples(const SharedVoice (&voices)[4], const float (&key)[4], LanesTick tick) noexcept;

// A family's four opened voices: where all four have one topology (topology[v], an index into
// ticks) and share its solve, their samples in one solve, and true; otherwise runAlone(v) runs each
// voice's samples on its own, and false.
template <class RunAlone>
bool runSharedOrAlone(const SharedVoice (&voices)[4], const float (&key)[4], const int32_t (&topology)[4],
                      const LanesTick* ticks, RunAlone runAlone) noexcept
{
    bool oneTopology = true;
    for (const int32_t t : topology)
        oneTopology = oneTopology && t == topology[0];
    if (!oneTopology || !sharesSolve(voices))
    {
        for (int32_t v = 0; v < 4; ++v)
            if (voices[v].call->count > 0) runAlone(v);
        return false;
    }
    runSharedSamples(voices, key, ticks[topology[0]]);
    return true;
}

} // namespace MatrixFilterDSP
