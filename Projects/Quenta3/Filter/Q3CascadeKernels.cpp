/*
 * Turns cutoff notes into the stage coefficient G of a four-pole solver record and runs that
 * solver as the core of the in-place frame. A single voice goes through CascadeCore: the frame has
 * setCutoff store G in the record, and the ticks after it read it there, so the cutoff must be set
 * before the first tick. Four voices use the same core for their own frames, plus a role that
 * tells the shared solve each voice's cutoff setter, output tap and topology. The core keeps only
 * a type and a reference; what lasts between calls lives in the record.
 */
#include "Filter/Q3CascadeKernels.h"

#include "Filter/Q3SharedSolve.h"

#include <numbers>

namespace MatrixFilterDSP
{

namespace
{

using Vec = UniversalFourPoleFilter::Vec;

// G per row; rows between the tuned ones interpolate the logarithm of G, rows 181 on hold the top.
constexpr float kCascadeTable[201] = {
    2.6953041e-05f,  2.93723e-05f,    3.20087076e-05f, 3.48817547e-05f, 3.80126816e-05f, 4.14246351e-05f,
    4.51428398e-05f, 4.91947842e-05f, 5.36104242e-05f, 5.84224045e-05f, 6.36663e-05f,    6.87761814e-05f,
    7.42961839e-05f, 8.02592239e-05f, 8.67008597e-05f, 9.36595036e-05f, 0.000101176651f, 0.000109297127f,
    0.000118069356f, 0.000127545648f, 0.00013778251f,  0.00014785545f,  0.000158664797f, 0.00017026439f,
    0.000182712f,    0.000196069624f, 0.000210403791f, 0.000225785894f, 0.000242292544f, 0.000260005955f,
    0.00027901435f,  0.000297961902f, 0.00031819616f,  0.000339804505f, 0.000362880248f, 0.000387523039f,
    0.000413839294f, 0.000441942657f, 0.000471954487f, 0.000504004387f, 0.00053823076f,  0.000572849119f,
    0.00060969409f,  0.000648908885f, 0.000690645929f, 0.000735067449f, 0.000782346109f, 0.000832665675f,
    0.000886221736f, 0.000943222459f, 0.0010038894f,   0.00106612102f,  0.00113221042f,  0.00120239673f,
    0.00127693392f,  0.00135609171f,  0.00144015654f,  0.00152943259f,  0.00162424291f,  0.00172493056f,
    0.0018318599f,   0.00194295914f,  0.00206079636f,  0.00218578021f,  0.00231834412f,  0.00245894782f,
    0.00260807889f,  0.00276625451f,  0.00293402322f,  0.00311196682f,  0.0033007024f,   0.00349850687f,
    0.00370816536f,  0.00393038826f,  0.00416592853f,  0.00441558427f,  0.00468020136f,  0.00496067643f,
    0.00525795981f,  0.00557305878f,  0.005907041f,    0.00625876564f,  0.00663143313f,  0.00702629046f,
    0.0074446589f,   0.00788793837f,  0.00835761215f,  0.00885525186f,  0.00938252267f,  0.00994118892f,
    0.01053312f,     0.0111586633f,   0.0118213566f,   0.012523406f,    0.0132635879f,   0.0140475175f,
    0.0148777804f,   0.015757115f,    0.0166884217f,   0.0176747723f,   0.01871942f,     0.0198153399f,
    0.0209754199f,   0.0222034163f,   0.0235033051f,   0.0248792953f,   0.0263358423f,   0.0278776621f,
    0.0295097471f,   0.0312373818f,   0.03306616f,     0.0349601393f,   0.0369626028f,   0.0390797644f,
    0.0413181938f,   0.043684837f,    0.0461870379f,   0.0488325611f,   0.0516296158f,   0.0545868816f,
    0.057713535f,    0.0608742042f,   0.0642079668f,   0.0677243022f,   0.0714332089f,   0.0753452331f,
    0.0794714984f,   0.0838237378f,   0.0884143266f,   0.093256318f,    0.09836348f,     0.103445054f,
    0.108789148f,    0.114409325f,    0.120319847f,    0.126535713f,    0.133072698f,    0.139947392f,
    0.14717724f,     0.154780591f,    0.16277674f,     0.170509484f,    0.178609573f,    0.187094459f,
    0.195982421f,    0.205292608f,    0.215045077f,    0.225260839f,    0.235961903f,    0.247171324f,
    0.25891325f,     0.269796086f,    0.281136358f,    0.292953293f,    0.305266926f,    0.318098135f,
    0.331468674f,    0.345401215f,    0.359919378f,    0.37504778f,     0.39081207f,     0.404412832f,
    0.418486917f,    0.433050799f,    0.448121523f,    0.463716728f,    0.479854665f,    0.496554223f,
    0.513834948f,    0.531717064f,    0.5502215f,      0.563372495f,    0.576837815f,    0.590624973f,
    0.604741662f,    0.619195758f,    0.633995325f,    0.649148621f,    0.6646641f,      0.680550418f,
    0.69681644f,     0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,
    0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,
    0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,     0.69747967f,
    0.69747967f,     0.69747967f,     0.69747967f,
};

constexpr float kCascadePi = std::numbers::pi_v<float>;

// Decides both the coefficient law in CascadeCore and the topology number in cascadeTopology, so a
// new high-pass type has to be added here for the two to agree.
bool isHighPass(CascadeType type) noexcept
{
    return type == CascadeType::kHP24 || type == CascadeType::kHP12;
}

// The slope in the name does not decide this: kBP12 is left out and outputs the result of the tick
// itself, while kLP12 and kHP12 read the second stage.
bool tapsSecondStage(CascadeType type) noexcept
{
    return type == CascadeType::kLP12 || type == CascadeType::kBP6 || type == CascadeType::kHP12;
}

struct CascadeCore
{
    CascadeType type;
    UniversalFourPoleFilter& r;

    void reset() noexcept { r.reset(); }
    // Element 0 of noteOffset serves the left and the right note alike. The offset is added after
    // the note was limited, so n may lie outside the note's own range.
    float coefficient(float note) const noexcept
    {
        const float n = note + r.noteOffset[0];
        return isHighPass(type) ? cascadeHighPassCoefficient(n) : cascadeCutoffCoefficient(n);
    }
    void setCutoff(float left, float right, float z) noexcept
    {
        // This comes first because the coefficients are formed from the notes read back from the
        // record, not from the arguments.
        r.setClampedNotes(left, right, z);
        const float nl = r.note[0], nr = r.note[1];
        r.G = UniversalFourPoleFilter::pair(coefficient(nl), coefficient(nr));
    }
    FramePair tick(double left, double right) noexcept
    {
        // The frame's high-passes work in double precision and the solver in single, so the input
        // is narrowed here and the result widened again on return.
        const Vec x = UniversalFourPoleFilter::pair(float(left), float(right));
        Vec y;
        switch (type)
        {
        case CascadeType::kLP24:
        case CascadeType::kLP12:
            y = r.tickCascadeLP(x);
            break;
        case CascadeType::kBP12:
        case CascadeType::kBP6:
            y = r.tickCascadeBP(x);
            break;
        default:
            y = r.tickCascadeHP(x);
            break;
        }
        // E[1] belongs to the solve just made, so it can be read only after the tick. The 12 dB
        // types therefore pay for the full four-stage loop: kHP12 takes the default branch, runs
        // tickCascadeHP and then replaces y by the second stage.
        if (tapsSecondStage(type)) y = r.E[1];
        return {y[0], y[1]};
    }
};

// The topology of a type: 0 low-pass, 1 band-pass, 2 high-pass.
int32_t cascadeTopology(CascadeType type) noexcept
{
    // The number is also the position of the matching lane function in kTicks below, so the two
    // orders must change together; kBP6 gives 1, which is tickCascadeBPLanes.
    return isHighPass(type) ? 2 : type == CascadeType::kBP12 || type == CascadeType::kBP6 ? 1 : 0;
}

// A group's cutoff for the shared solve, both channels at one note (CascadeCore's setCutoff).
void setCascadeCutoff(UniversalFourPoleFilter& record, float note, float resonance) noexcept
{
    // kLP24 stands for every type that reads the table, the band-pass ones included, since
    // setCutoff looks at the type only through isHighPass.
    CascadeCore{CascadeType::kLP24, record}.setCutoff(note, note, resonance);
}
void setCascadeHighPassCutoff(UniversalFourPoleFilter& record, float note, float resonance) noexcept
{
    CascadeCore{CascadeType::kHP24, record}.setCutoff(note, note, resonance);
}

} // namespace

float cascadeCutoffCoefficient(float n) noexcept
{
    // A table of one value per row, hence stride 1 and column 0. For n = 60.5 the result lies
    // halfway between rows 60 and 61: 0.00183186 + 0.5 (0.00194296 - 0.00183186) = 0.00188741. The
    // limit of 199 leaves row 200 as the upper neighbour, so the read stays inside the 201 rows.
    return interpolateCutoffTable(kCascadeTable, 1, 0, n);
}

float cascadeHighPassCoefficient(float n) noexcept
{
    // A fourth-degree polynomial in Horner form bends the note before it becomes a frequency: n =
    // 0 gives 9.567 and n = 60 about 73.04. Unlike the table lookup, this function sets no limit
    // on n itself.
    const float w =
        (((-1.93823908e-07f * n + 5.47221098e-05f) * n - 0.00558802905f) * n + 1.2380712f) * n + 9.56726074f;
    // The angle is taken at the fixed reference rate and not at the running rate, as with the
    // table.
    const float t = kCascadePi * noteToFrequency(w) / UniversalFourPoleFilter::kRefRate;
    // For small t the constants cancel to almost 1, so the result starts out as t, like the
    // tangent. The factor (t - 1.57083642) puts the pole just above pi / 2, and the fit holds only
    // for t below it.
    return -1.33082175f * t * (t + 5.79412413f) * (t - 3.30036664f) /
           ((t + 1.64638448f) * (t - 1.57083642f) * (t - 9.84063435f));
}

void runCascade(CascadeType type, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
                const TypeConstants& constants, const KernelCall& call, bool fm) noexcept
{
    CascadeCore core{type, record};
    // The false is keepOnReset: a pending reset clears the solver at any resonance, with no
    // exception for high values.
    runFilterFrame(core, frame, ramps, constants, false, call, fm);
}

bool runCascadeFourVoices(const CascadeVoice (&voices)[4]) noexcept
{
    // Indexed by topology: low-pass, band-pass, high-pass.
    static constexpr LanesTick kTicks[] = {&UniversalFourPoleFilter::tickCascadeLPLanes,
                                           &UniversalFourPoleFilter::tickCascadeBPLanes,
                                           &UniversalFourPoleFilter::tickCascadeHPLanes};
    // The fraction must be the one runFilterFrame uses by default in runCascade; dividing by 100
    // instead could change the last bit of the resonance, and the shared solve would no longer
    // match a voice run alone.
    return runFamilyFourVoices(
        voices, ResonanceFraction::kTimesHundredth, kTicks,
        [](const CascadeVoice& voice) {
            return CascadeCore{voice.type, *voice.record};
        },
        [](const CascadeVoice& voice)
        {
            // The setters take one note for both channels, which is enough because the voices are
            // centred. The tap is given per voice and is not part of the topology, so a kLP24 and
            // a kLP12 voice both report topology 0.
            return SharedRole{isHighPass(voice.type) ? &setCascadeHighPassCutoff : &setCascadeCutoff,
                              tapsSecondStage(voice.type), nullptr, cascadeTopology(voice.type)};
        });
}

} // namespace MatrixFilterDSP
