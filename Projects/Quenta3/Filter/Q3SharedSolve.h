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

// The family's cutoff of a group (both channels at one note).
using SharedCutoff = void (*)(UniversalFourPoleFilter& record, float note, float resonance) noexcept;

// One voice's part, its frame opened by its family (openFilterFrame).
struct SharedVoice
{
    UniversalFourPoleFilter* record;
    LadderFrame* frame;
    Ramps* ramps;
    const KernelCall* call;
    SharedCutoff setCutoff;
    bool second;      // the voice outputs the second stage, not the fourth
    const float* mix; // or the weights of the input and the four stages it outputs; null: none
};

// What a family's voice brings to the shared solve besides its record, frame, ramps and call.
struct SharedRole
{
    SharedCutoff setCutoff;
    bool second;
    const float* mix;
    int32_t topology; // an index into the family's ticks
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

// Whether a family's voice keeps its solver's state through a reset (only Impossible C's may).
template <class Voice> bool keepsOnReset(const Voice& voice) noexcept
{
    if constexpr (requires { voice.keepOnReset; })
        return voice.keepOnReset;
    else
        return false;
}

// A family's four-voice entry over its voice type (record, frame, ramps, constants, call): each
// voice's frame opens around its core makeCore(voice), as the family's run alone opens it; then
// runSharedOrAlone, each voice's part of the solve from roleOf(voice).
template <class Voice, class MakeCore, class RoleOf>
bool runFamilyFourVoices(const Voice (&voices)[4], ResonanceFraction fraction, const LanesTick* ticks,
                         MakeCore makeCore, RoleOf roleOf) noexcept
{
    float key[4];
    SharedVoice shared[4];
    int32_t topology[4];
    for (int32_t v = 0; v < 4; ++v)
    {
        const Voice& voice = voices[v];
        auto core = makeCore(voice);
        key[v] = openFilterFrame(core, *voice.frame, *voice.ramps, *voice.constants, keepsOnReset(voice),
                                 *voice.call, fraction);
        const SharedRole role = roleOf(voice);
        shared[v] = {voice.record,   voice.frame, voice.ramps, voice.call,
                     role.setCutoff, role.second, role.mix};
        topology[v] = role.topology;
    }
    return runSharedOrAlone(shared, key, topology, ticks,
                            [&](int32_t v)
                            {
                                const Voice& voice = voices[v];
                                auto core = makeCore(voice);
                                runFrameSamples(core, *voice.frame, *voice.ramps, *voice.call,
                                                voice.call->withFm(), key[v]);
                            });
}

} // namespace MatrixFilterDSP
