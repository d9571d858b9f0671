// The oscillator's additive renderer: at every update (the "Reso" rate) the wave's magnitude
// spectrum is rebuilt, the spectral modifier moves the partial frequencies and the additive
// noise jitters them; between updates up to 1024 sine partials play with ramped amplitudes, four
// at a time through a two-multiply recurrence. One voice, centred at the pan position.
// Audio thread or voice worker; touches only the voice's record and its channel pair.

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_FastPow2.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Oscillator/Q3O_ModulationRead.h"
#include "Oscillator/Q3O_PhaseGenerator.h"
#include "Oscillator/Quenta3_Oscillator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

using Q3O::finiteOr;
using Q3O::modAt;

using Osc = Quenta3_Oscillator;
using Voice = Quenta3_Oscillator::Voice;

// Start and count of a render call are in units of 16 samples. A call spans at most 4 units, hence
// the 64-sample work buffers below and the 64-sample channels of the bus.
constexpr int kUnitSamples = 16;
constexpr const float (&kRates)[3] = Quenta3_Oscillator::kUpdateRates;
constexpr float kPi = std::numbers::pi_v<float>;
// Each count must stay a multiple of 16: the AVX2 bank steps by 16 and would leave a remainder
// unplayed, so playPartials sends any other count to the four-lane bank.
constexpr int32_t kPartialCounts[12] = {16, 32, 48, 64, 96, 128, 192, 256, 368, 512, 768, 1024};

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t IntLanes __attribute__((vector_size(16)));

std::atomic<bool> gEngineLogged{false};
// asked once at load, so that the audio thread never meets a first-use guard
const bool gHasAVX2 = []
{
    // The initializer runs during static initialization, possibly before the runtime has filled in
    // its processor data, so that is requested explicitly before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
std::atomic<bool> gRunawayLogged{false};

// sin(2 pi v) for v in -0.5..0.5, a rational fit.
Lanes sinTurn(Lanes v) noexcept
{
    // At v = 0.25 numerator and denominator both come to about 0.90106, giving 1 to within
    // rounding; the result can land a hair above 1. The denominator's even terms are positive and
    // its odd ones tiny, so it stays near 0.82 or above and the division never meets zero.
    const Lanes num =
        ((((22.18363f * v + 2.2502973e-6f) * v - 26.154943f) * v - 5.620044e-7f) * v + 5.15226f) * v -
        1.537929e-11f;
    const Lanes den =
        (((((0.55537605f * v - 5.432933e-7f) * v + 0.98888f) * v - 2.0875346e-7f) * v + 1.2328362f) * v -
         9.01837e-8f) *
            v +
        0.8200068f;
    return num / den;
}

// x - floor(x) through a truncation and one correction (phases stay far inside the integer
// range: below 2 plus a block's worth of turns).
Lanes fracLanes(Lanes x) noexcept
{
    // Truncation goes toward zero, so a negative x leaves a negative f. The comparison yields -1
    // in such a lane, and its negation adds 1: x = -0.25 gives whole 0, f = -0.25, result 0.75,
    // while x = 2.25 gives 0.25 uncorrected.
    const Lanes whole = __builtin_convertvector(__builtin_convertvector(x, IntLanes), Lanes);
    const Lanes f = x - whole;
    return f + __builtin_convertvector(-(f < 0.0f), Lanes);
}

// cos(w) for w in 0..pi, a polynomial in pi/2 - w, at most 1.
Lanes cosOmega(Lanes w) noexcept
{
    Lanes out;
    for (int i = 0; i < 4; ++i)
    {
        // cos(w) equals sin(pi/2 - w). The polynomial fits the sine of the absolute difference and
        // the sign is put back afterwards: w = pi gives d = -pi/2, p close to 1 and a result close
        // to -1.
        const float d = 1.5707964f - w[i];
        const float o = std::fabs(d);
        const float p = (o * o + 5.386108f * o + 8.371812f) *
                        (-0.00095739536f * o * (o - 3.174412f) * (o - 4.910557f) * (o - 8.003934f));
        // Near w = 0 the fit may exceed 1. A cosine above 1 would turn the recurrence's steady
        // sine into a growing one, so it is capped.
        out[i] = std::min(1.0f, d < 0.0f ? -p : p);
    }
    return out;
}

// Where the recurrence of four partials starts: 2 cos(w), s(-1) = sin(2 pi phase) and
// s(0) = sin(2 pi phase + w).
struct GroupStart
{
    Lanes twoC, previous, current;
};

GroupStart groupStart(const Voice& v, int first) noexcept
{
    Lanes phase, w;
    std::memcpy(&phase, v.partialPhase + first, sizeof(Lanes));
    std::memcpy(&w, v.frequency + first, sizeof(Lanes));
    const Lanes c = cosOmega(w);
    // Adding half a turn before the wrap and taking it off after brings the phase into the
    // -0.5..0.5 that sinTurn accepts, without changing the sine.
    const Lanes sinPhase = sinTurn(fracLanes(phase + 0.5f) - 0.5f);
    // The extra quarter turn makes this the cosine: phase 0 gives frac(0.75) - 0.5 = 0.25, whose
    // sine is 1.
    Lanes cosPhase = sinTurn(fracLanes(phase + 0.75f) - 0.5f);
    Lanes sinW;
    for (int i = 0; i < 4; ++i)
    {
        cosPhase[i] = std::min(1.0f, cosPhase[i]);
        // The max keeps the root's argument from going negative, and the result from becoming NaN,
        // when the fitted cosine squares to slightly more than 1. The positive root is right
        // because w lies in 0..pi.
        sinW[i] = std::sqrt(std::max(0.0f, 1.0f - c[i] * c[i]));
    }
    // The last member is the addition formula for sin(phase + w). The first sample played is
    // therefore one step past the stored phase, which is why advancePhases moves on by exactly m
    // steps after m samples.
    return {2.0f * c, sinPhase, sinPhase * c + cosPhase * sinW};
}

// After m samples: the phases move on by m w.
void advancePhases(Voice& v, int first, int m) noexcept
{
    Lanes phase, w;
    std::memcpy(&phase, v.partialPhase + first, sizeof(Lanes));
    std::memcpy(&w, v.frequency + first, sizeof(Lanes));
    // The factor is 1 / (2 pi): frequencies are kept in radians per sample, phases in cycles.
    phase = fracLanes(phase + w * (static_cast<float>(m) * 0.15915494f));
    std::memcpy(v.partialPhase + first, &phase, sizeof(Lanes));
}

bool isAudible(const Voice& v, int first) noexcept
{
    // Judged by the amplitude of the next sample alone, step included, so a partial that starts
    // from zero counts as soon as its step exceeds the threshold. One audible partial keeps its
    // whole group computed.
    bool audible = false;
    for (int k = first; k < first + 4; ++k)
        audible = audible || std::fabs(v.amplitude[k] + v.amplitudeStep[k]) > 1e-6f;
    return audible;
}

// A group whose amplitude stays below the threshold is not computed; its phase still turns so
// that it comes back in tune.
void skipGroup(Voice& v, int first, int m) noexcept
{
    // The ramp moves by all m steps at once, so a skipped group stands at the same amplitude as a
    // played one when the next segment begins.
    for (int k = first; k < first + 4; ++k)
        v.amplitude[k] += static_cast<float>(m) * v.amplitudeStep[k];
    advancePhases(v, first, m);
}

// The four-lane bank: each group adds its lanes into acc, summed across lanes once at the end.
void playPartialsGeneric(Voice& v, int count, int m, float* sum) noexcept
{
    Lanes acc[kUnitSamples * 4];
    for (int n = 0; n < m; ++n)
        acc[n] = Lanes{0.0f, 0.0f, 0.0f, 0.0f};
    for (int first = 0; first < count; first += 4)
    {
        if (!isAudible(v, first))
        {
            skipGroup(v, first, m);
            continue;
        }
        GroupStart s = groupStart(v, first);
        Lanes amp, step;
        std::memcpy(&amp, v.amplitude + first, sizeof(Lanes));
        std::memcpy(&step, v.amplitudeStep + first, sizeof(Lanes));
        for (int n = 0; n < m; ++n)
        {
            // The step comes before the first use: after a full interval of samples the amplitude
            // has arrived at its target, just as the next update is due.
            amp += step;
            acc[n] += amp * s.current;
            // The next sine value is 2 cos(w) s(n) - s(n-1). For w = pi/2 the factor is 0 and the
            // values run 0, 1, 0, -1. Rounding errors cannot build up for long, as every segment
            // starts afresh from the stored phase and lasts 64 samples at most.
            const Lanes next = s.twoC * s.current - s.previous;
            s.previous = s.current;
            s.current = next;
        }
        std::memcpy(v.amplitude + first, &amp, sizeof(Lanes));
        advancePhases(v, first, m);
    }
    for (int n = 0; n < m; ++n)
        sum[n] = (acc[n][0] + acc[n][1]) + (acc[n][2] + acc[n][3]);
}

typedef float Lanes8 __attribute__((vector_size(32)));

// The same bank eight lanes wide, four groups at a time as two independent recurrences, so that
// one waits less on the other's latency (partial counts are multiples of 16); the four are skipped
// only when all are silent.
__attribute__((target("avx2"))) void playPartialsAVX2(Voice& v, int count, int m, float* sum) noexcept
{
    Lanes8 acc[kUnitSamples * 4];
    for (int n = 0; n < m; ++n)
        acc[n] = Lanes8{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int first = 0; first + 16 <= count; first += 16)
    {
        bool audible = false;
        for (int g = first; g < first + 16; g += 4)
            audible = audible || isAudible(v, g);
        if (!audible)
        {
            for (int g = first; g < first + 16; g += 4)
                skipGroup(v, g, m);
            continue;
        }
        // Index 0 holds partials first..first+7 and index 1 the following eight, each made of two
        // four-lane groups.
        Lanes8 twoC[2], previous[2], current[2], amp[2], step[2];
        for (int h = 0; h < 4; ++h)
        {
            const GroupStart start = groupStart(v, first + 4 * h);
            // Group h goes to vector h >> 1, lower or upper half by its lowest bit: h = 3 fills
            // lanes 4..7 of vector 1. This matches the order in which the amplitudes are copied
            // below, so the two must change together.
            const int offset = 4 * (h & 1);
            std::memcpy(reinterpret_cast<float*>(&twoC[h >> 1]) + offset, &start.twoC, sizeof(Lanes));
            std::memcpy(reinterpret_cast<float*>(&previous[h >> 1]) + offset, &start.previous, sizeof(Lanes));
            std::memcpy(reinterpret_cast<float*>(&current[h >> 1]) + offset, &start.current, sizeof(Lanes));
        }
        std::memcpy(amp, v.amplitude + first, sizeof(amp));
        std::memcpy(step, v.amplitudeStep + first, sizeof(step));
        for (int n = 0; n < m; ++n)
        {
            amp[0] += step[0];
            amp[1] += step[1];
            acc[n] += amp[0] * current[0] + amp[1] * current[1];
            const Lanes8 next0 = twoC[0] * current[0] - previous[0];
            const Lanes8 next1 = twoC[1] * current[1] - previous[1];
            previous[0] = current[0];
            previous[1] = current[1];
            current[0] = next0;
            current[1] = next1;
        }
        std::memcpy(v.amplitude + first, amp, sizeof(amp));
        for (int g = first; g < first + 16; g += 4)
            advancePhases(v, g, m);
    }
    for (int n = 0; n < m; ++n)
        sum[n] = ((acc[n][0] + acc[n][1]) + (acc[n][2] + acc[n][3])) +
                 ((acc[n][4] + acc[n][5]) + (acc[n][6] + acc[n][7]));
}

// The widest bank that both the engine's instruction-set level and the processor allow.
void playPartials(const globalData& g, Voice& v, int count, int m, float* sum) noexcept
{
    // Levels above 7 play the AVX2 bank too. The processor check guards against a level set higher
    // than the machine can run.
    if (g.instructionSet >= 7 && gHasAVX2 && count % 16 == 0)
        playPartialsAVX2(v, count, m, sum);
    else
        playPartialsGeneric(v, count, m, sum);
}

// The voice's own phase generator: four 32-bit lanes.
float randomPhase(Voice& v, int lane) noexcept
{
    // Each lane has its own sequence in the voice record, and partial k draws from lane k mod 4,
    // so a voice's start phases do not depend on which other voices render at the same time.
    uint32_t s = v.seeds[lane & 3] + 545403021u;
    const uint32_t t = s ^ (s << 5);
    s = t ^ (t >> 21);
    s = s ^ (s << 11);
    v.seeds[lane & 3] = s;
    // The low 23 bits become the mantissa of a float with the exponent of 1.0, which gives 1 up to
    // but excluding 2. Mantissa 0x400000 reads as 1.5 and returns 0.5.
    uint32_t bits = 0x3F800000u | (s & 0x7FFFFFu);
    float r;
    std::memcpy(&r, &bits, sizeof(r));
    return r - 1.0f;
}

const char* instructionSetName(int32_t level) noexcept
{
    if (level > 7) return "AVX512";
    if (level == 7) return "AVX2";
    if (level == 6) return "AVX";
    return "Generic";
}

// Everything one call of one voice works with.
struct AdditiveCall
{
    Osc& osc;
    const Osc::Params& params;
    Voice& voice;
    globalData& g;
    Q3_AdditiveHarmonicTuner& tuner;
    // Index of the call's last four-sample step, where modulation is read: a full block of 4 units
    // gives 15. All updates within a call thus see the same modulation.
    int lastQuarter;
    // The fundamental, in radians per sample.
    float omega;
    int interval; // samples between updates
    float distortion;
    float jitter;
    float noiseBlend;
    float amplitudeNoise;
    int32_t count; // partials played
    bool shown;    // the voice the editor shows
};

// A reset draws a full new set even with "SpecNos" at 0, so that noise turned up during the note
// finds values to work with. Later updates pull each value toward a new draw by noiseBlend: 0
// leaves the set frozen, 1 replaces it. Being a mix of two values in -1..1, the result stays in
// that range.
void drawNoise(AdditiveCall& c, bool reset) noexcept
{
    auto& shared = Q3O_PhaseGenerator::shared();
    float* noise = c.voice.noise;
    if (reset)
    {
        for (int j = 0; j < Voice::kPartials - 1; ++j)
            noise[j] = 2.0f * shared.draw() - 1.0f;
        return;
    }
    if (!(finiteOr(c.params.specNoise, 0.0f) > 0.0f)) return;
    for (int j = 0; j < Voice::kPartials - 1; ++j)
        noise[j] += (2.0f * shared.draw() - 1.0f - noise[j]) * c.noiseBlend;
}

// The values go in by position. Several neighbours share a type, so a swapped pair would still
// compile.
Q3_AdditiveSpectralParams spectralParams(const Osc::Params& p) noexcept
{
    return {p.specCurve, p.specMorph, p.cluster, p.repeatSeed, p.harmonicRange, p.guideWaves, p.guideTables};
}

// Needs the magnitudes of a fresh build: the noise scales them in place, and running this twice on
// the same build would apply it twice. The frequencies are laid out anew from omega each time, so
// neither the modifier's nor the noise's shifts add up from update to update.
void setUpPartials(AdditiveCall& c, bool reset) noexcept
{
    Voice& v = c.voice;
    for (int k = 0; k < Voice::kPartials; ++k)
        v.rawFrequency[k] = static_cast<float>(k + 1) * c.omega;
    c.tuner.apply(v.rawFrequency, spectralParams(c.params), v.tuner, reset, c.omega, c.distortion);
    if (c.jitter != 0.0f || c.amplitudeNoise != 0.0f) // both 0: the loop would change nothing
        for (int j = 0; j < Voice::kPartials - 1; ++j)
        {
            // The fundamental is left alone. The shift is measured in fundamentals, at most 0.2 of
            // one whatever the partial's number. The amplitude reads the noise from the other end,
            // so that pitch and level do not move together: partial 1 takes noise[0] for its
            // frequency and noise[1022] for its amplitude.
            v.rawFrequency[j + 1] += v.noise[j] * 0.2f * c.omega * c.jitter;
            v.magnitude[j + 1] *= 1.0f + v.noise[Voice::kPartials - 2 - j] * c.amplitudeNoise;
        }
    if (!gEngineLogged.exchange(true, std::memory_order_relaxed))
        HB_STD::debugPrint("Q3_SineOsc1024 using: %s (InstructionSet=%d)",
                           instructionSetName(c.g.instructionSet), c.g.instructionSet);
    const float ramp = 1.0f / static_cast<float>(c.interval);
    // targets first (held in the step array), then steps or a reset, in loops without branches
    for (int k = 0; k < Voice::kPartials; ++k)
    {
        const float raw = v.rawFrequency[k];
        // cosOmega holds only for 0..pi, so the frequency is clamped to it; NaN fails the
        // comparison and becomes 0.
        v.frequency[k] = raw > 0.0f ? std::min(raw, kPi) : 0.0f;
        // Partials at or above half the sample rate get a target of 0. With the fundamental at
        // 0.01 cycles per sample, the 51st harmonic would sit at 0.51 and is silenced. Outside a
        // reset it fades over the interval instead of stopping dead.
        v.amplitudeStep[k] = k < c.count && raw < kPi ? v.magnitude[k] : 0.0f;
    }
    if (!reset)
    {
        // From 0.2 to a target of 0.5 over 24 samples the step is 0.0125.
        for (int k = 0; k < Voice::kPartials; ++k)
            v.amplitudeStep[k] = (v.amplitudeStep[k] - v.amplitude[k]) * ramp;
        return;
    }
    // A reset puts the amplitudes on their targets at once, so a note begins with its full
    // spectrum instead of a ramp from the last one.
    for (int k = 0; k < Voice::kPartials; ++k)
    {
        v.amplitude[k] = v.amplitudeStep[k];
        v.amplitudeStep[k] = 0.0f;
    }
    // Mode 1 starts all partials at phase 0 and mode 0 at random phases; any other value lets them
    // run on from where they were.
    if (v.phaseResetMode == 1)
        std::fill_n(v.partialPhase, Voice::kPartials, 0.0f);
    else if (v.phaseResetMode == 0)
        for (int k = 0; k < Voice::kPartials; ++k)
            v.partialPhase[k] = randomPhase(v, k);
}

// The build must come before setUpPartials, which turns the new magnitudes into ramps. A reset
// reaches every stage: gains, noise, build flags, modifier state and partials.
void update(AdditiveCall& c, bool reset, float* gains, const float* targets) noexcept
{
    Voice& v = c.voice;
    const auto& p = c.params;
    if (reset)
    {
        gains[0] = targets[0];
        gains[1] = targets[1];
    }
    drawNoise(c, reset);
    const float position = finiteOr(p.position, 0.0f) +
                           finiteOr(p.positionDepth, 0.0f) * modAt(c.g, p.positionSource, c.lastQuarter);
    for (int slot = 0; slot < 2; ++slot)
        v.fxModulation[slot] = modAt(c.g, p.fx[slot].source, c.lastQuarter);
    int32_t flags = Osc::kBuildSpectrum | (reset ? Osc::kBuildRestart : 0);
    if (c.shown) flags |= Osc::kBuildPlot | Osc::kBuildShown;
    // The builder wants cycles per sample, so omega is divided back. The playing below uses the
    // voice's magnitudes, not the table written here.
    c.osc.buildWave(v.tables[0], p, v, flags, c.omega / (2.0f * kPi), position, &c.g);
    setUpPartials(c, reset);
    // Cleared here so that the next update in the same call does not reset again.
    v.needsInit = 0;
}

void writeOutput(const AdditiveCall& c, const circuitModule& record, int at, int m, const float* sum,
                 float* gains, const float* gainSteps, int& written) noexcept
{
    float* bus = c.g.busScratch;
    if (bus == nullptr) return;
    // Offsets count channels of 64 samples, left and right side by side. Each input sample is read
    // before its output is written, so input and output may be the same channel.
    const float* inL = bus + record.inputOffset * 64 + at;
    const float* inR = bus + (record.inputOffset + 1) * 64 + at;
    float* outL = bus + record.outputOffset * 64 + at;
    float* outR = bus + (record.outputOffset + 1) * 64 + at;
    for (int i = 0; i < m; ++i)
    {
        gains[0] += gainSteps[0];
        gains[1] += gainSteps[1];
        outL[i] = inL[i] + gains[0] * sum[i];
        outR[i] = inR[i] + gains[1] * sum[i];
        // Written as a negated comparison so that NaN, which fails every comparison, is caught as
        // well. This only logs, once per process; the sample stays as it is.
        const bool runaway = !(std::fabs(outL[i]) <= 10.0f) || !(std::fabs(outR[i]) <= 10.0f);
        if (runaway && !gRunawayLogged.exchange(true, std::memory_order_relaxed))
            HB_STD::debugPrint("Oscillator NaN/Inf detected! SamplesWritten: %d", written + i);
    }
    written += m;
}

} // namespace

int32_t Quenta3_Oscillator::partialCount(int32_t harmonics) noexcept
{
    return kPartialCounts[std::clamp(harmonics, 0, 11)];
}

void Quenta3_Oscillator::renderAdditive(int32_t* startPtr, int32_t* countPtr, circuitModule* record,
                                        globalData* g) noexcept
{
    if (record == nullptr || g == nullptr || startPtr == nullptr || countPtr == nullptr) return;
    auto* osc = static_cast<Quenta3_Oscillator*>(record->module);
    auto* params = static_cast<const Params*>(record->dataBlock);
    auto* voice = static_cast<Voice*>(record->voiceData);
    const int start = std::clamp(*startPtr, 0, 4);
    // Start and count are held inside the block: start 1 with count 5 plays 3 units, and start 4
    // leaves none and returns.
    const int units = std::clamp(*countPtr, 0, 4 - start);
    if (osc == nullptr || params == nullptr || voice == nullptr || units == 0) return;
    Voice& v = *voice;
    const auto& p = *params;
    const int lastQuarter = (start + units) * 4 - 1;

    v.phaseResetMode = p.phaseReset;
    // The trigger is searched only for a voice marked to restart, and the mark is used up either
    // way. kNoTrigger is 128, beyond the 64 samples of the longest call, so the loop below never
    // reaches it.
    int trigger = v.restart != 0 ? osc->findTrigger(*g, start, units) : kNoTrigger;
    v.restart = 0;

    const float volume = finiteOr(p.volume + p.volumeDepth * modAt(*g, p.volumeSource, lastQuarter), 0.0f);
    // Maps -100..100 to the 0..100 that computeUnisonGains takes: 20 becomes 60, and centre is 50.
    const float pan =
        finiteOr(p.pan * 0.5f + 50.0f + p.panDepth * modAt(*g, p.panSource, lastQuarter), 50.0f);
    const float distortion =
        finiteOr(p.specDistortion + p.specDepth * modAt(*g, p.specSource, lastQuarter), 0.0f) * 0.01f;
    float left[32], right[32];
    // The function fills 32 gains per side, hence the array sizes, though a single voice at width
    // 0 uses only the first.
    osc->computeUnisonGains(1, left, right, volume, pan, 0.0f);
    const float targets[2] = {left[0], right[0]};

    if (p.specMod != v.lastSpecMod)
    {
        v.lastSpecMod = p.specMod;
        // A changed modifier begins with a reset, as its state in the voice was left by the
        // previous one. A trigger already found in this call brings that reset itself.
        if (trigger == kNoTrigger) trigger = 0;
    }
    Q3_AdditiveHarmonicTuner* tuner = osc->getAdditiveTuner(p.specMod);

    const float updates = kRates[std::clamp(p.resolution, 0, 2)];
    osc->prepareEffects(p, v, *g, start, units, updates);
    const float rate = g->sampleRate > 0.0f ? g->sampleRate : 48000.0f;
    // Rounded to whole samples: 48000 / 2000 gives 24, 44100 / 800 gives 55. At least 1, or the
    // loop below would not advance.
    const int interval = std::max(1, static_cast<int>(std::floor(rate / updates + 0.5f)));
    if (trigger == 0 || v.needsInit) v.blend = 1.0f;
    // In this renderer blend is the part of the interval already played. With an interval of 240,
    // 0.25 leaves 180 samples. Kept as a fraction, it still fits when the rate or "Reso" changes
    // between calls.
    int untilUpdate = std::max(0, static_cast<int>(std::lround((1.0f - finiteOr(v.blend, 1.0f)) * interval)));

    const float tune =
        finiteOr(p.pitch, 0.0f) + finiteOr(p.pitchModDepth, 0.0f) * modAt(*g, p.pitchModSource, lastQuarter);
    // A pitch source of 0 is key 60 and 0.15 is key 69, which with no offset or tuning gives 440
    // Hz, about 0.00917 cycles per sample at 48000.
    const float key = 60.0f * modAt(*g, p.pitchSource, lastQuarter) + 60.0f;
    const float x = (key + static_cast<float>(osc->getPitchOffset()) + tune - 69.0f) / 12.0f;
    const float increment = std::clamp(finiteOr(440.0f * HB_Pitch::fastPow2(x) / rate, 0.0f), 0.0f, 0.5f);

    // One amount sets three strengths, each joining in later. Frequency jitter grows from 0;
    // redrawing starts above about 33, so below that the offsets stand still; amplitude noise
    // starts above 50. At 75 they are 0.75, 1 and 0.5.
    const float noiseAmount = finiteOr(p.specNoise, 0.0f);
    AdditiveCall c{*osc,
                   p,
                   v,
                   *g,
                   *tuner,
                   lastQuarter,
                   2.0f * kPi * increment,
                   interval,
                   distortion > 0.0f ? std::min(distortion, 1.0f) : 0.0f,
                   std::min(1.0f, 0.01f * noiseAmount),
                   std::clamp(0.03f * noiseAmount - 1.0f, 0.0f, 1.0f),
                   std::clamp(0.02f * noiseAmount - 1.0f, 0.0f, 1.0f),
                   partialCount(p.harmonics),
                   record->voice == g->lastVoice};

    const int total = kUnitSamples * units;
    float gains[2] = {finiteOr(v.gainsLeft[0], 0.0f), finiteOr(v.gainsRight[0], 0.0f)};
    const float gainSteps[2] = {(targets[0] - gains[0]) / static_cast<float>(total),
                                (targets[1] - gains[1]) / static_cast<float>(total)};
    const int first = start * kUnitSamples;
    int at = 0;
    int written = 0;
    // Segments end at the next update, the trigger or the call's end. With 64 samples, interval
    // 24, 10 samples left and a trigger at 30, updates fall at 10, 30 and 54, the one at 30 a
    // reset that restarts the interval. The last segment plays 10 samples and leaves 14, stored as
    // blend 0.417, from which the next call gets 14 again.
    while (at < total)
    {
        const bool atTrigger = trigger == at;
        if (untilUpdate <= 0 || atTrigger || v.needsInit)
        {
            update(c, atTrigger || v.needsInit, gains, targets);
            untilUpdate = interval;
            if (atTrigger) trigger = kNoTrigger;
        }
        int m = std::min(total - at, untilUpdate);
        if (trigger > at && trigger < total) m = std::min(m, trigger - at);
        float sum[kUnitSamples * 4] = {};
        playPartials(*g, v, c.count, m, sum);
        writeOutput(c, *record, first + at, m, sum, gains, gainSteps, written);
        at += m;
        untilUpdate -= m;
    }
    v.blend = 1.0f - static_cast<float>(untilUpdate) / static_cast<float>(interval);
    v.gainsLeft[0] = gains[0];
    v.gainsRight[0] = gains[1];
    osc->noteRendered(*g);
    v.needsInit = 0;
}
