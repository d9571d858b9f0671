#include "Filter/Q3LadderKernels.h"

#include <cstring>

namespace MatrixFilterDSP
{

namespace
{

using Vec = UniversalFourPoleFilter::Vec;

constexpr int32_t kTableRows = 201;
// G per row; rows between every tenth interpolate the logarithm of G, rows 181 on hold the top.
constexpr float kLadderTable[kTableRows] = {
    1.451995e-06f,  1.6944463e-06f, 1.9773816e-06f, 2.3075609e-06f, 2.6928728e-06f, 3.1425234e-06f,
    3.6672558e-06f, 4.279607e-06f,  4.9942074e-06f, 5.8281303e-06f, 6.8013e-06f,    7.7617699e-06f,
    8.8578759e-06f, 1.0108773e-05f, 1.1536319e-05f, 1.3165461e-05f, 1.5024669e-05f, 1.7146431e-05f,
    1.9567826e-05f, 2.2331167e-05f, 2.5484742e-05f, 2.8551611e-05f, 3.1987552e-05f, 3.5836978e-05f,
    4.014965e-05f,  4.4981315e-05f, 5.0394429e-05f, 5.6458964e-05f, 6.3253315e-05f, 7.0865307e-05f,
    7.9393336e-05f, 8.762998e-05f,  9.6721133e-05f, 0.00010675545f, 0.00011783077f, 0.00013005509f,
    0.00014354763f, 0.00015843995f, 0.00017487726f, 0.00019301987f, 0.00021304467f, 0.00023237214f,
    0.00025345301f, 0.00027644633f, 0.00030152562f, 0.00032888011f, 0.00035871621f, 0.00039125904f,
    0.00042675417f, 0.00046546942f, 0.00050769694f, 0.00054870141f, 0.00059301762f, 0.00064091307f,
    0.00069267682f, 0.0007486213f,  0.00080908418f, 0.00087443038f, 0.0009450543f,  0.0010213822f,
    0.0011038748f,  0.0011849166f,  0.0012719082f,  0.0013652864f,  0.00146552f,    0.0015731123f,
    0.0016886036f,  0.0018125738f,  0.0019456453f,  0.0020884864f,  0.0022418143f,  0.0023946487f,
    0.0025579025f,  0.002732286f,   0.0029185581f,  0.0031175291f,  0.0033300649f,  0.0035570901f,
    0.0037995927f,  0.0040586278f,  0.0043353224f,  0.0046153669f,  0.0049135011f,  0.0052308937f,
    0.0055687885f,  0.00592851f,    0.006311468f,   0.0067191636f,  0.0071531947f,  0.0076152625f,
    0.008107178f,   0.0086117614f,  0.0091477496f,  0.0097170972f,  0.010321881f,   0.010964305f,
    0.011646713f,   0.012371594f,   0.013141591f,   0.013959512f,   0.014828339f,   0.01572873f,
    0.016683793f,   0.017696849f,   0.018771418f,   0.019911236f,   0.021120265f,   0.022402707f,
    0.023763021f,   0.025205934f,   0.026736462f,   0.028330478f,   0.030019528f,   0.031809278f,
    0.033705733f,   0.035715253f,   0.03784458f,    0.040100857f,   0.042491651f,   0.045024984f,
    0.047709353f,   0.050501887f,   0.053457874f,   0.056586881f,   0.059899036f,   0.063405058f,
    0.067116296f,   0.071044761f,   0.075203168f,   0.079604975f,   0.08426443f,    0.08909398f,
    0.094200331f,   0.099599349f,   0.10530781f,    0.11134344f,    0.117725f,      0.12447232f,
    0.13160635f,    0.13914927f,    0.1471245f,     0.15534231f,    0.16401913f,    0.17318061f,
    0.18285381f,    0.19306732f,    0.20385132f,    0.21523766f,    0.22726001f,    0.23995388f,
    0.25335678f,    0.26719101f,    0.28178063f,    0.29716691f,    0.31339333f,    0.33050578f,
    0.34855263f,    0.36758491f,    0.38765642f,    0.40882391f,    0.43114722f,    0.45488021f,
    0.47991961f,    0.50633733f,    0.53420924f,    0.56361539f,    0.59464024f,    0.62737289f,
    0.66190735f,    0.69834279f,    0.73678386f,    0.78125554f,    0.82841148f,    0.87841373f,
    0.93143407f,    0.98765467f,    1.0472687f,     1.110481f,      1.1775087f,     1.2485822f,
    1.3239456f,     1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,
    1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,
    1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,     1.3288622f,
    1.3288622f,     1.3288622f,     1.3288622f};

enum class Topology
{
    kLowPass,
    kBandPass,
    kHighPass,
};

Topology topologyOf(LadderType type) noexcept
{
    switch (type)
    {
    case LadderType::kLP24:
    case LadderType::kLP12:
        return Topology::kLowPass;
    case LadderType::kBP12:
    case LadderType::kBP6:
        return Topology::kBandPass;
    default:
        return Topology::kHighPass;
    }
}

bool ladderTapsSecondStage(LadderType type) noexcept
{
    return type == LadderType::kLP12 || type == LadderType::kBP6 || type == LadderType::kHP12;
}

// The solver of one topology; the 12 dB types and "Ladder BP 6 dB" output its second stage.
struct LadderCore
{
    UniversalFourPoleFilter& r;
    Topology topology;
    bool second;

    void reset() noexcept { r.reset(); }
    void setCutoff(float left, float right, float z) noexcept
    {
        if (topology == Topology::kHighPass)
        {
            r.setLadderHPCutoff(UniversalFourPoleFilter::pair(left, right),
                                UniversalFourPoleFilter::splat(z));
            return;
        }
        r.setClampedNotes(left, right, z);
        const float offset = r.noteOffset[0];
        r.G = UniversalFourPoleFilter::pair(ladderCutoffCoefficient(r.note[0] + offset),
                                            ladderCutoffCoefficient(r.note[1] + offset));
    }
    FramePair tick(double left, double right) noexcept
    {
        const Vec x = UniversalFourPoleFilter::pair(float(left), float(right));
        Vec y;
        switch (topology)
        {
        case Topology::kLowPass:
            y = r.tickLadderLP(x);
            break;
        case Topology::kBandPass:
            y = r.tickLadderBP(x);
            break;
        default:
            y = r.tickLadderHP(x);
            break;
        }
        if (second) y = r.E[1];
        return {y[0], y[1]};
    }
};

bool frameCentred(const LadderFrame& frame) noexcept
{
    return std::memcmp(&frame.inHp[0], &frame.inHp[1], sizeof(HighPassState)) == 0 &&
           std::memcmp(&frame.outHp[0], &frame.outHp[1], sizeof(HighPassState)) == 0;
}

bool sharesSolve(const LadderVoice (&voices)[4]) noexcept
{
    const KernelCall& first = *voices[0].call;
    for (const LadderVoice& v : voices)
    {
        const KernelCall& call = *v.call;
        if (topologyOf(v.type) != topologyOf(voices[0].type) || call.withFm() || call.count != first.count ||
            call.factor != first.factor || call.runRate != first.runRate || call.mutedSamples() != 0 ||
            !v.record->centred() || !frameCentred(*v.frame))
            return false;
    }
    return first.count > 0;
}

typedef double Doubles __attribute__((vector_size(16))); // two voices' values

// Four voices' frame high-passes of one kind, two voices per register.
struct FourHighPasses
{
    Doubles ic1[2];
    Doubles ic2[2];

    static FourHighPasses of(const LadderVoice (&voices)[4], HighPassState (LadderFrame::*side)[2]) noexcept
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
    void into(const LadderVoice (&voices)[4], HighPassState (LadderFrame::*side)[2]) const noexcept
    {
        for (int32_t v = 0; v < 4; ++v)
        {
            HighPassState* states = voices[v].frame->*side;
            states[0] = states[1] = HighPassState{ic1[v / 2][v % 2], ic2[v / 2][v % 2]};
        }
    }
};

// The samples of four centred voices' calls (sharesSolve), one voice per lane of `lanes`; tick
// solves one sample of the four.
template <class Tick>
void runSharedSamples(const LadderVoice (&voices)[4], const float (&key)[4], Tick tick) noexcept
{
    UniversalFourPoleFilter* const records[4] = {voices[0].record, voices[1].record, voices[2].record,
                                                 voices[3].record};
    UniversalFourPoleFilter lanes;
    lanes.gatherLanes(records);
    const KernelCall& first = *voices[0].call;
    const FrameHighPass inHp = FrameHighPass::make(kFrameInputOmega, 1.f, first.runRate);
    const FrameHighPass outHp = FrameHighPass::make(kFrameOutputOmega, 0.6f, first.runRate);
    FourHighPasses in = FourHighPasses::of(voices, &LadderFrame::inHp);
    FourHighPasses out = FourHighPasses::of(voices, &LadderFrame::outHp);
    const int32_t length = first.groupLength();
    bool second[4];
    float* frames[4];
    Doubles kick[2];
    for (int32_t v = 0; v < 4; ++v)
    {
        second[v] = ladderTapsSecondStage(voices[v].type);
        frames[v] = voices[v].call->frames;
        kick[v / 2][v % 2] = voices[v].frame->kick;
    }
    for (int32_t group = 0; group < first.groups(); ++group)
    {
        Doubles drive[2], gain[2];
        for (int32_t v = 0; v < 4; ++v)
        {
            const FrameGroup values = advanceFrameGroup(*voices[v].ramps, *voices[v].call, key[v], group);
            LadderCore core{*records[v], topologyOf(voices[v].type), false};
            core.setCutoff(values.note, values.note, values.resonance);
            drive[v / 2][v % 2] = values.drive;
            gain[v / 2][v % 2] = values.gain;
        }
        lanes.gatherCutoffLanes(records);
        for (int32_t s = 0; s < length; ++s)
        {
            Doubles w[2];
            for (int32_t h = 0; h < 2; ++h)
            {
                const Doubles input{double(frames[2 * h][0]), double(frames[2 * h + 1][0])};
                w[h] = inHp.run(in.ic1[h], in.ic2[h], input * drive[h] + kick[h]);
            }
            const Vec fourth =
                tick(lanes, Vec{float(w[0][0]), float(w[0][1]), float(w[1][0]), float(w[1][1])}, records);
            for (int32_t h = 0; h < 2; ++h)
            {
                const int32_t v = 2 * h;
                const Doubles y{double(second[v] ? lanes.E[1][v] : fourth[v]),
                                double(second[v + 1] ? lanes.E[1][v + 1] : fourth[v + 1])};
                const Doubles o = outHp.run(out.ic1[h], out.ic2[h], y) * gain[h];
                frames[v][0] = frames[v][1] = static_cast<float>(o[0]);
                frames[v + 1][0] = frames[v + 1][1] = static_cast<float>(o[1]);
            }
            for (float*& f : frames)
                f += 2;
        }
    }
    lanes.scatterLanes(records);
    in.into(voices, &LadderFrame::inHp);
    out.into(voices, &LadderFrame::outHp);
}

} // namespace

float ladderCutoffCoefficient(float n) noexcept
{
    return interpolateCutoffTable(kLadderTable, 1, 0, n);
}

void runLadder(LadderType type, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
               const TypeConstants& constants, const KernelCall& call, bool fm) noexcept
{
    LadderCore core{record, topologyOf(type), ladderTapsSecondStage(type)};
    runFilterFrame(core, frame, ramps, constants, false, call, fm, ResonanceFraction::kOverHundred);
}

bool runLadderFourVoices(const LadderVoice (&voices)[4]) noexcept
{
    float key[4];
    for (int32_t v = 0; v < 4; ++v)
    {
        const LadderVoice& voice = voices[v];
        LadderCore core{*voice.record, topologyOf(voice.type), ladderTapsSecondStage(voice.type)};
        key[v] = openFilterFrame(core, *voice.frame, *voice.ramps, *voice.constants, false, *voice.call,
                                 ResonanceFraction::kOverHundred);
    }
    if (!sharesSolve(voices))
    {
        for (int32_t v = 0; v < 4; ++v)
        {
            const LadderVoice& voice = voices[v];
            LadderCore core{*voice.record, topologyOf(voice.type), ladderTapsSecondStage(voice.type)};
            if (voice.call->count > 0)
                runFrameSamples(core, *voice.frame, *voice.ramps, *voice.call, voice.call->withFm(), key[v]);
        }
        return false;
    }
    using Records = UniversalFourPoleFilter* const(&)[4];
    switch (topologyOf(voices[0].type))
    {
    case Topology::kLowPass:
        runSharedSamples(voices, key,
                         [](UniversalFourPoleFilter& f, Vec x, Records r)
                         { return f.tickLadderLPLanes(x, r); });
        break;
    case Topology::kBandPass:
        runSharedSamples(voices, key,
                         [](UniversalFourPoleFilter& f, Vec x, Records r)
                         { return f.tickLadderBPLanes(x, r); });
        break;
    default:
        runSharedSamples(voices, key,
                         [](UniversalFourPoleFilter& f, Vec x, Records r)
                         { return f.tickLadderHPLanes(x, r); });
        break;
    }
    return true;
}

} // namespace MatrixFilterDSP
