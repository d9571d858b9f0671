/*
 * Maps each ladder type onto one of three solver topologies plus a choice of output stage, then
 * runs the solver over the samples. For one voice, a short-lived core wraps the caller's solver
 * record and goes to the shared frame code, so the filter state lives in the record and carries
 * over between calls. For four voices the same core is built per voice, with a role naming the
 * cutoff setter, topology and stage for the shared solve. Both paths set cutoffs through the same
 * setCutoff: low-pass and band-pass read the table here, high-pass leaves the coefficient to the
 * solver.
 */
#include "Filter/Q3LadderKernels.h"

#include "Filter/Q3SharedSolve.h"

namespace MatrixFilterDSP
{

namespace
{

using Vec = UniversalFourPoleFilter::Vec;

// The row index is clamped to 199, so row 200 exists only as the upper neighbour when
// interpolating there.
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

// The order is fixed: runLadderFourVoices lists its lane ticks in this order and passes the
// enumerator on as a number.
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

// The 12 dB band-pass is absent because it outputs the fourth stage; of the band-pass types only
// kBP6 taps the second.
bool ladderTapsSecondStage(LadderType type) noexcept
{
    return type == LadderType::kLP12 || type == LadderType::kBP6 || type == LadderType::kHP12;
}

// The solver of one topology; the 12 dB types and "Ladder BP 6 dB" output its second stage.
struct LadderCore
{
    // A reference, so a temporary core can set cutoffs or tick and the changes stay in the
    // caller's record.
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
        // Has to come before the lookups, which read the notes back from r.note instead of using
        // left and right directly.
        r.setClampedNotes(left, right, z);
        // Lane 0's offset serves both channels; only the notes may differ between left and right.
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
        // The tick must run even though its result is dropped here: it solves all the stages, and
        // E[1] then holds the second stage's output for this sample.
        if (second) y = r.E[1];
        return {y[0], y[1]};
    }
};

// The solver records' cutoffs of a group for the shared solve: the high-pass topology's, and the
// low-pass and band-pass topologies' (LadderCore's setCutoff, both channels at one note).
void setLadderCutoff(UniversalFourPoleFilter& record, float note, float resonance) noexcept
{
    // Low-pass stands in for band-pass too, since setCutoff only tells high-pass from the rest; it
    // never reads the stage flag, so false is as good as true.
    LadderCore{record, Topology::kLowPass, false}.setCutoff(note, note, resonance);
}
void setLadderHighPassCutoff(UniversalFourPoleFilter& record, float note, float resonance) noexcept
{
    LadderCore{record, Topology::kHighPass, false}.setCutoff(note, note, resonance);
}

} // namespace

float ladderCutoffCoefficient(float n) noexcept
{
    // For example, n = 60.5 lies midway between rows 60 (0.0011038748) and 61 (0.0011849166) and
    // gives about 0.0011444.
    return interpolateCutoffTable(kLadderTable, 1, 0, n);
}

void runLadder(LadderType type, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
               const TypeConstants& constants, const KernelCall& call, bool fm) noexcept
{
    LadderCore core{record, topologyOf(type), ladderTapsSecondStage(type)};
    // The resonance scaling must stay the same as in runLadderFourVoices, or a voice would sound
    // different depending on which path runs it.
    runFilterFrame(core, frame, ramps, constants, false, call, fm, ResonanceFraction::kOverHundred);
}

bool runLadderFourVoices(const LadderVoice (&voices)[4]) noexcept
{
    // Entries follow Topology's order: low-pass 0, band-pass 1, high-pass 2.
    static constexpr LanesTick kTicks[] = {&UniversalFourPoleFilter::tickLadderLPLanes,
                                           &UniversalFourPoleFilter::tickLadderBPLanes,
                                           &UniversalFourPoleFilter::tickLadderHPLanes};
    return runFamilyFourVoices(
        voices, ResonanceFraction::kOverHundred, kTicks,
        [](const LadderVoice& voice) {
            // The same core as runLadder builds, so a voice that cannot join the shared solve
            // still gets the same topology and output stage.
            return LadderCore{*voice.record, topologyOf(voice.type), ladderTapsSecondStage(voice.type)};
        },
        [](const LadderVoice& voice)
        {
            const Topology t = topologyOf(voice.type);
            // The stage flag is given per voice and apart from the topology, so kLP24 and kLP12
            // voices can share a solve: both pass topology 0, and only the kLP12 voice outputs the
            // second stage.
            return SharedRole{t == Topology::kHighPass ? &setLadderHighPassCutoff : &setLadderCutoff,
                              ladderTapsSecondStage(voice.type), nullptr, static_cast<int32_t>(t)};
        });
}

} // namespace MatrixFilterDSP
