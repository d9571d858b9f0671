/*
 * Runs four voices through one solver by moving their records into the lanes of a local filter and
 * back. sharesSolve decides whether that is allowed; runSharedSamples then relies on its answer,
 * reading just channel 0 of each voice and writing the result to both channels. Within a group,
 * ramps and cutoffs advance voice by voice, while the samples go through input high-pass, solver
 * tick, output high-pass and gain for all four at once.
 */
#include "Filter/Q3SharedSolve.h"

#include <cstring>

namespace MatrixFilterDSP
{

namespace
{

using Vec = UniversalFourPoleFilter::Vec;

// Compares bits, not values, so 0.0 and -0.0 count as different. The shared run keeps one state
// per voice and copies it to both channels, which would lose any difference.
bool frameCentred(const LadderFrame& frame) noexcept
{
    return std::memcmp(&frame.inHp[0], &frame.inHp[1], sizeof(HighPassState)) == 0 &&
           std::memcmp(&frame.outHp[0], &frame.outHp[1], sizeof(HighPassState)) == 0;
}

typedef double Doubles __attribute__((vector_size(16))); // two voices' values

// Four voices' frame high-passes of one kind, two voices per register.
struct FourHighPasses
{
    // Voice v sits in register v / 2, element v % 2: voice 3 is in register 1, element 1.
    Doubles ic1[2];
    Doubles ic2[2];

    static FourHighPasses of(const SharedVoice (&voices)[4], HighPassState (LadderFrame::*side)[2]) noexcept
    {
        FourHighPasses f;
        for (int32_t h = 0; h < 2; ++h)
        {
            const HighPassState& a = (voices[2 * h].frame->*side)[0];
            const HighPassState& b = (voices[2 * h + 1].frame->*side)[0];
            f.ic1[h] = Doubles{a.ic1, b.ic1};
            f.ic2[h] = Doubles{a.ic2, b.ic2};
        }
        return f;
    }
    // Back into both channels of every voice's frame.
    void into(const SharedVoice (&voices)[4], HighPassState (LadderFrame::*side)[2]) const noexcept
    {
        for (int32_t v = 0; v < 4; ++v)
        {
            HighPassState* states = voices[v].frame->*side;
            states[0] = states[1] = HighPassState{ic1[v / 2][v % 2], ic2[v / 2][v % 2]};
        }
    }
};

} // namespace

bool sharesSolve(const SharedVoice (&voices)[4]) noexcept
{
    const KernelCall& first = *voices[0].call;
    for (const SharedVoice& v : voices)
    {
        const KernelCall& call = *v.call;
        if (call.withFm() || call.count != first.count || call.factor != first.factor ||
            call.runRate != first.runRate || call.mutedSamples() != 0 || !v.record->centred() ||
            !frameCentred(*v.frame))
            return false;
    }
    // The counts are equal by now, so testing the first covers all four voices.
    return first.count > 0;
}

void runSharedSamples(const SharedVoice (&voices)[4], const float (&key)[4], LanesTick tick) noexcept
{
    UniversalFourPoleFilter* const records[4] = {voices[0].record, voices[1].record, voices[2].record,
                                                 voices[3].record};
    UniversalFourPoleFilter lanes;
    // From here the solver state lives in lanes; the records serve as the place where setCutoff
    // leaves each group's coefficients.
    lanes.gatherLanes(records);
    const KernelCall& first = *voices[0].call;
    // One set of coefficients serves all voices because sharesSolve requires the same runRate.
    const FrameHighPass inHp = FrameHighPass::make(kFrameInputOmega, 1.f, first.runRate);
    const FrameHighPass outHp = FrameHighPass::make(kFrameOutputOmega, 0.6f, first.runRate);
    FourHighPasses in = FourHighPasses::of(voices, &LadderFrame::inHp);
    FourHighPasses out = FourHighPasses::of(voices, &LadderFrame::outHp);
    const int32_t length = first.groupLength();
    bool second[4];
    float* frames[4];
    Doubles kick[2];
    bool mixes = false;
    Vec weights[5]; // of the voices whose output is a mix, one voice per lane
    for (int32_t v = 0; v < 4; ++v)
    {
        second[v] = voices[v].second;
        frames[v] = voices[v].call->frames;
        kick[v / 2][v % 2] = voices[v].frame->kick;
        mixes = mixes || voices[v].mix;
        // A voice without a mix gets zero weights; its lane of the mixed sum is computed but not
        // read.
        for (int32_t k = 0; k < 5; ++k)
            weights[k][v] = voices[v].mix ? voices[v].mix[k] : 0.f;
    }
    for (int32_t group = 0; group < first.groups(); ++group)
    {
        Doubles drive[2], gain[2];
        for (int32_t v = 0; v < 4; ++v)
        {
            const FrameGroup values = advanceFrameGroup(*voices[v].ramps, *voices[v].call, key[v], group);
            // Writes to the voice's own record, so gatherCutoffLanes must follow once all four are
            // set and before the first tick of the group.
            voices[v].setCutoff(*records[v], values.note, values.resonance);
            drive[v / 2][v % 2] = values.drive;
            gain[v / 2][v % 2] = values.gain;
        }
        lanes.gatherCutoffLanes(records);
        for (int32_t s = 0; s < length; ++s)
        {
            Doubles w[2];
            for (int32_t h = 0; h < 2; ++h)
            {
                // Both channels hold the same signal, so the left sample of each stereo pair is
                // enough.
                const Doubles input{double(frames[2 * h][0]), double(frames[2 * h + 1][0])};
                // The kick is added after the drive, so drive does not scale it, and it passes
                // through the high-pass with the signal.
                w[h] = inHp.run(in.ic1[h], in.ic2[h], input * drive[h] + kick[h]);
            }
            // The high-passes run in double and the solver in float; lane v of x is voice v.
            const Vec x{float(w[0][0]), float(w[0][1]), float(w[1][0]), float(w[1][1])};
            const Vec fourth = (lanes.*tick)(x, records);
            // a mix as the family forms it alone, lane for lane
            const Vec mixed = mixes ? weights[0] * x + weights[1] * lanes.E[0] + weights[2] * lanes.E[1] +
                                          weights[3] * lanes.E[2] + weights[4] * lanes.E[3]
                                    : Vec{};
            // A mix takes precedence over second. The stages in lanes.E are read after the tick,
            // so they belong to the current sample.
            const auto output = [&](int32_t v) {
                return double(voices[v].mix ? mixed[v] : second[v] ? lanes.E[1][v] : fourth[v]);
            };
            for (int32_t h = 0; h < 2; ++h)
            {
                const int32_t v = 2 * h;
                const Doubles y{output(v), output(v + 1)};
                // Gain follows the high-pass, so a gain change does not alter the filter's stored
                // state.
                const Doubles o = outHp.run(out.ic1[h], out.ic2[h], y) * gain[h];
                frames[v][0] = frames[v][1] = static_cast<float>(o[0]);
                frames[v + 1][0] = frames[v + 1][1] = static_cast<float>(o[1]);
            }
            for (float*& f : frames)
                f += 2;
        }
    }
    // Without this the records would keep the solver state they had before the call.
    lanes.scatterLanes(records);
    // Writing both channels alike keeps the frames centred, so the next call can pass frameCentred
    // again.
    in.into(voices, &LadderFrame::inHp);
    out.into(voices, &LadderFrame::outHp);
}

} // namespace MatrixFilterDSP
