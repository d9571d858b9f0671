// The oscillator's wavetable renderer: per voice and call, pitch from the pitch source, up to 16
// unison lanes through the framework's blend kernels, a wave rebuild every 1/2000, 1/800 or
// 1/200 s crossfaded from the previous wave, phase resets at voice starts and triggers.
// Audio thread or voice worker; touches only the voice's record, its buffers and the block.

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_FastPow2.h"
#include "DSP/HB_SampleTools.h"
#include "DSP/HB_WaveBlend.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Oscillator/Q3O_ModulationRead.h"
#include "Oscillator/Q3O_PhaseGenerator.h"
#include "Oscillator/Q3O_PhaseWrap.h"
#include "Oscillator/Quenta3_Oscillator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>

namespace
{

using Q3O::finiteOr;
using Q3O::modAt;
using Q3O::rowOf;
using Q3O::valueIn;

constexpr int kRenderUnitSamples = 16;
constexpr int kNoTrigger = Quenta3_Oscillator::kNoTrigger;
constexpr int kTriggerDone = 1000;
constexpr const float (&kRenderRates)[3] = Quenta3_Oscillator::kUpdateRates;

// Consecutive pieces of a call that read one table of an equal pair with lane 0 alone sounding
// at gains that hold still. The one-lane kernel does the same steps whatever the pieces' ends,
// so such pieces wait here and render in one kernel call: a table swap on the way, when it copies,
// changes nothing they play (the history the run started from, and the table, stand for both),
// and a wave update that rebuilds the run's table while the two are equal moves the run to the
// other, so that the run waits on across the call's updates.
struct Run
{
    int first = 0;
    int n = 0;       // 0: none waiting
    int history = 0; // the history its first piece played from
    const float* table = nullptr;
    int incrementSet = 0; // Call::incrementSets when its increments were set
    float increments[4];  // copied at its start
};

// How far the voice's gains are known to fit its volume, pan and width in this call.
enum class GainCheck
{
    kNone,    // not compared yet
    kChecked, // compared: by value from now on
    kHeld,    // and the values stand still for the rest of the call
};

// Everything one call of one voice works with.
struct Call
{
    Call(Quenta3_Oscillator& o, const Quenta3_Oscillator::Params& p, Quenta3_Oscillator::Voice& v,
         circuitModule& r, globalData& data, int unison) noexcept
        : osc(o), params(p), voice(v), record(r), g(data), voices(unison), lanes((unison + 3) & ~3)
    {
    }

    Quenta3_Oscillator& osc;
    const Quenta3_Oscillator::Params& params;
    Quenta3_Oscillator::Voice& voice;
    circuitModule& record;
    globalData& g;
    int voices; // unison count 1..16
    int lanes;  // voices rounded up to a multiple of 4
    // the pitch modulation rows, found once for the call's units (rowOf)
    const float* tuneRow = nullptr;
    const float* keyRow = nullptr;
    int incrementSets = 0;     // how often the call set the lanes' increments (Voice::laneIncrements)
    float ramp = 0.0f;         // phase-offset ramp, cycles per sample
    float blendStep = 0.0f;    // 1 / update interval
    bool resetPending = false; // the voice is starting: silent until its first wave
    bool kernelReset = false;  // the next kernel call starts from silence
    GainCheck gains = GainCheck::kNone;
    int8_t gainsSteady = -1; // playsSteadyFirstLane's verdict on the gains; -1: not known
    bool steady = false;     // the next piece only joins the waiting run (refreshSteady)
    Run run = {};
};

bool sameBits(float a, float b) noexcept
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Cycles per sample for the tune and key modulation values.
float computeIncrement(const Call& c, float tuneInput, float keyInput) noexcept
{
    const auto& p = c.params;
    const float tune = finiteOr(p.pitch, 0.0f) + finiteOr(p.pitchModDepth, 0.0f) * tuneInput;
    const float key = 60.0f * keyInput + 60.0f;
    const float x = (key + static_cast<float>(c.osc.getPitchOffset()) + tune - 69.0f) / 12.0f;
    const float rate = c.g.sampleRate > 0.0f ? c.g.sampleRate : 48000.0f;
    const float increment = 440.0f * HB_Pitch::fastPow2(x) / rate;
    return std::isfinite(increment) ? std::clamp(increment, 0.0f, 0.5f) : 0.0f;
}

constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// The increment and the lanes' increments of the last call serve while what they were computed
// from stays: here the call's parameters, rate and ramp (the ratios drop them when they change).
void keepPitch(Call& c) noexcept
{
    auto& v = c.voice;
    float* in = v.pitchInputs;
    const float rate = c.g.sampleRate;
    if (!sameBits(in[2], c.params.pitch) || !sameBits(in[3], c.params.pitchModDepth) ||
        !sameBits(in[4], rate))
    {
        in[0] = in[1] = kNoValue;
        in[2] = c.params.pitch;
        in[3] = c.params.pitchModDepth;
        in[4] = rate;
    }
    if (!sameBits(c.ramp, v.laneRamp))
    {
        v.laneRamp = c.ramp;
        v.laneIncrement = kNoValue;
    }
}

// The increment for the unit's pitch inputs; the last one serves while they stay. Every unit asks:
// inline.
[[gnu::always_inline]] inline float pitchIncrement(Call& c, int unit) noexcept
{
    const int q = unit * 4 + 3;
    const float tuneInput = valueIn(c.tuneRow, q);
    const float keyInput = valueIn(c.keyRow, q);
    auto& v = c.voice;
    if (sameBits(tuneInput, v.pitchInputs[0]) && sameBits(keyInput, v.pitchInputs[1]))
        return v.pitchIncrement;
    v.pitchInputs[0] = tuneInput;
    v.pitchInputs[1] = keyInput;
    v.pitchIncrement = computeIncrement(c, tuneInput, keyInput);
    return v.pitchIncrement;
}

// The lanes' increments for the unit's increment, set again where it changed.
void setLanes(Call& c, float increment) noexcept
{
    auto& v = c.voice;
    v.laneIncrement = increment;
    ++c.incrementSets;
    const float table = static_cast<float>(Quenta3_Oscillator::kWaveLength);
    for (int lane = 0; lane < c.lanes; ++lane)
        v.laneIncrements[lane] = v.ratios[lane] * increment * table + c.ramp * table;
}

// The ratios and the ramp hold for the call, so the lanes change only with the increment.
[[gnu::always_inline]] inline void setLaneIncrements(Call& c, float increment) noexcept
{
    if (!sameBits(increment, c.voice.laneIncrement)) setLanes(c, increment);
}

// "Reset": every phase at the offset; "Random": every phase drawn. The smoothed values snap
// when the voice is starting.
void resetPhases(Call& c, bool starting) noexcept
{
    auto& v = c.voice;
    const float phi = finiteOr(c.params.phaseOffset, 0.0f) * 0.01f;
    v.lastPhaseOffset = phi;
    for (float& phase : v.phases)
    {
        const float r = c.params.phaseReset == 1 ? (phi + 32.0f) - std::floor(phi + 32.0f)
                                                 : Q3O_PhaseGenerator::shared().draw();
        phase = r * static_cast<float>(Quenta3_Oscillator::kWaveLength);
    }
    if (!starting) return;
    v.volumeStep = v.panStep = v.widthStep = 0.0f;
}

// out[ch][i] = in[ch][i] + frames[2 i + ch] for the channels 64 floats apart; channel 0 is written
// before channel 1 is read, as the buffers may overlap across channels. Four samples per vector,
// each the one add of the scalar road.
void addFrames(const float* in, float* out, const float* frames, int n) noexcept
{
    for (int ch = 0; ch < 2; ++ch, in += 64, out += 64)
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm_loadu_ps(frames + 2 * i);
            const __m128 b = _mm_loadu_ps(frames + 2 * i + 4);
            const __m128 side = ch == 0 ? _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))
                                        : _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(in + i), side));
        }
        for (; i < n; ++i)
            out[i] = in[i] + frames[2 * i + ch];
    }
}

// Steps of +0 leave every value but -0 as it is: the smoothed values stand still for the call.
bool holdsStill(const Quenta3_Oscillator::Voice& v) noexcept
{
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    constexpr uint32_t kMinusZero = 0x80000000u;
    return (bits(v.volumeStep) | bits(v.panStep) | bits(v.widthStep)) == 0 && bits(v.volume) != kMinusZero &&
           bits(v.pan) != kMinusZero && bits(v.width) != kMinusZero;
}

// The gains of an earlier call serve when computed from the very same bits.
bool gainsFitBits(const Call& c) noexcept
{
    const auto& v = c.voice;
    const float* in = v.gainInputs;
    return v.gainVoices == c.voices && sameBits(in[0], v.volume) && sameBits(in[1], v.pan) &&
           sameBits(in[2], v.width);
}

void computeGains(Call& c) noexcept
{
    auto& v = c.voice;
    c.osc.computeUnisonGains(c.voices, v.unisonLeft, v.unisonRight, v.volume, v.pan, v.width);
    c.gainsSteady = -1;
    v.gainVoices = c.voices;
    v.gainInputs[0] = v.volume;
    v.gainInputs[1] = v.pan;
    v.gainInputs[2] = v.width;
}

// The smoothed volume, pan and width move on by n samples; the gains follow when they changed.
// Within a call they are compared by value.
void advanceGains(Call& c, float fn) noexcept
{
    auto& v = c.voice;
    v.volume += fn * v.volumeStep;
    v.pan += fn * v.panStep;
    v.width += fn * v.widthStep;
    const float* in = v.gainInputs;
    const bool same = c.gains != GainCheck::kNone ? in[0] == v.volume && in[1] == v.pan && in[2] == v.width
                                                  : gainsFitBits(c);
    c.gains = holdsStill(v) ? GainCheck::kHeld : GainCheck::kChecked;
    if (!same) computeGains(c);
}

// Lanes 1 to 3 of gains are all 0 (a NaN counts as sound).
bool silentAfterFirstLane(const float* gains) noexcept
{
    const __m128 sounding = _mm_cmpneq_ps(_mm_loadu_ps(gains), _mm_setzero_ps());
    return (_mm_movemask_ps(sounding) & 0xE) == 0;
}

// Lane 0 alone sounds, at gains that do not ramp.
inline bool steadyFirstLaneGains(const Quenta3_Oscillator::Voice& v) noexcept
{
    if (!sameBits(v.gainsLeft[0], v.unisonLeft[0]) || !sameBits(v.gainsRight[0], v.unisonRight[0]))
        return false;
    return silentAfterFirstLane(v.gainsLeft) && silentAfterFirstLane(v.gainsRight) &&
           silentAfterFirstLane(v.unisonLeft) && silentAfterFirstLane(v.unisonRight);
}

// The kernel would take its one-lane road from equal tables with gains that do not ramp. The
// verdict on the gains holds until they are computed again or a kernel call moves them on.
bool playsSteadyFirstLane(Call& c) noexcept
{
    if (!c.voice.tablesEqual || c.kernelReset || c.lanes != 4) return false;
    if (c.gainsSteady < 0) c.gainsSteady = steadyFirstLaneGains(c.voice) ? 1 : 0;
    return c.gainsSteady != 0;
}

// Whether the next piece only joins the waiting run: gains held, lane 0 alone from equal tables.
// Asked again after every step that may change one of these (a checked piece, a wave update).
void refreshSteady(Call& c) noexcept
{
    c.steady = c.gains == GainCheck::kHeld && c.gainsSteady > 0 && c.voice.tablesEqual && !c.kernelReset &&
               c.lanes == 4;
}

// Gains that hold still for the whole call are compared (and computed) once before its first
// piece, as that piece's advance would (its steps of +0 leave the values as they are), with the
// verdict on them: every piece then only plays.
void settleHeldGains(Call& c) noexcept
{
    if (!holdsStill(c.voice)) return;
    c.gains = GainCheck::kHeld;
    if (!gainsFitBits(c)) computeGains(c);
    c.gainsSteady = steadyFirstLaneGains(c.voice) ? 1 : 0;
    refreshSteady(c);
}

void addToBus(const Call& c, int first, const float* frames, int n) noexcept
{
    float* bus = c.g.busScratch;
    if (bus == nullptr) return;
    addFrames(bus + c.record.inputOffset * 64 + first, bus + c.record.outputOffset * 64 + first, frames, n);
}

// The channel pairs of the block from sample first on, the input's two 64 floats apart.
HB_WaveBlend::Channels busChannels(const Call& c, float* bus, int first) noexcept
{
    const float* in = bus + c.record.inputOffset * 64 + first;
    float* out = bus + c.record.outputOffset * 64 + first;
    return {in, in + 64, out, out + 64};
}

HB_WaveBlend::State blendState(const Call& c) noexcept
{
    HB_WaveBlend::State state;
    state.sizeA = state.sizeB = Quenta3_Oscillator::kWaveLength;
    state.phase = c.voice.phases;
    state.gain1Old = c.voice.gainsLeft;
    state.gain2Old = c.voice.gainsRight;
    return state;
}

// Renders the waiting run (there is one) at the lanes' increments given: the run's copy, or, where
// a standing call renders its one run (inline), the voice's that it copied, so that no address of
// the standing call's fields leaves it.
[[gnu::always_inline]] inline void renderRun(Call& c, float* increments) noexcept
{
    Run& r = c.run;
    auto& v = c.voice;
    HB_WaveBlend::State state = blendState(c);
    state.increment = increments;
    state.gain1New = v.gainsLeft;
    state.gain2New = v.gainsRight;
    state.lastA = v.history[r.history];
    float unused[4];
    state.lastB = unused;
    // while the tables hold the same wave the run reads the first, whichever it started on: a
    // standing voice's updates swap its tables call after call, and reading one of them keeps the
    // other's lines out of the caches
    const float* table = v.tablesEqual ? v.tables[0] : r.table;
    // a run holds lane 0 alone at gains that the kernels left (every piece of it was judged so)
    if (float* bus = c.g.busScratch; bus != nullptr)
        HB_WaveBlend::heldFirstLaneToChannels<Quenta3_Oscillator::kWaveLength>(state, table, r.n,
                                                                               busChannels(c, bus, r.first));
    else
    {
        float frames[2 * 4 * kRenderUnitSamples]; // no bus to add them to: the voice's state moves on
        std::fill_n(frames, 2 * r.n, 0.f);
        HB_WaveBlend::singleTable(state, table, table, 4, r.n, frames, false);
    }
    std::memcpy(v.history[r.history ^ 1], v.history[r.history], sizeof(v.history[0]));
    r.n = 0;
}

// Renders the waiting run, if any.
[[gnu::noinline]] void flushRun(Call& c) noexcept
{
    if (c.run.n != 0) renderRun(c, c.run.increments);
}

// Renders the waiting run, if any, and starts one with the piece from first.
[[gnu::noinline]] void startRun(Call& c, int first, int n) noexcept
{
    Run& r = c.run;
    flushRun(c);
    const int current = c.voice.current & 1;
    r.first = first;
    r.history = current ^ 1;
    r.table = c.voice.tables[current];
    r.incrementSet = c.incrementSets;
    std::memcpy(r.increments, c.voice.laneIncrements, sizeof(r.increments));
    r.n = n;
}

// A piece that follows the waiting run at the same increments joins it, here without a call.
[[gnu::always_inline]] inline void extendRun(Call& c, int first, int n) noexcept
{
    Run& r = c.run;
    if (r.n > 0 && r.first + r.n == first && r.incrementSet == c.incrementSets)
        r.n += n;
    else
        startRun(c, first, n);
}

void renderPiece(Call& c, int first, int n) noexcept
{
    auto& v = c.voice;
    const int current = v.current & 1;
    const int old = current ^ 1;
    HB_WaveBlend::State state = blendState(c);
    state.increment = v.laneIncrements;
    state.gain1New = v.unisonLeft;
    state.gain2New = v.unisonRight;
    state.lastA = v.history[old];
    state.lastB = v.history[current];
    state.blend = v.blend;
    state.blendStep = c.blendStep;
    float frames[2 * kRenderUnitSamples]; // the kernels add into it: the n frames in use start at 0
    std::fill_n(frames, 2 * n, 0.f);
    const int lanes = c.lanes;
    if (v.tablesEqual)
    {
        // the crossfade of two equal tables is the table itself: read it once. Its first sample
        // is the old table's last reading, as the crossfade's would be: either the histories are
        // equal, or the current table was just written and the blend is 0. (The kernel clears its
        // second history, which must not be a table's.)
        float unused[Quenta3_Oscillator::kMaxUnison];
        state.lastB = unused;
        HB_WaveBlend::singleTable(state, v.tables[current], v.tables[current], lanes, n, frames,
                                  c.kernelReset);
        std::memcpy(v.history[current], v.history[old], sizeof(v.history[old])); // both tables are here
    }
    else
    {
        HB_WaveBlend::Kernel kernel = HB_WaveBlend::selectKernel(state);
        kernel(state, v.tables[old], v.tables[current], lanes, n, frames, c.kernelReset);
    }
    c.gainsSteady = -1;
    addToBus(c, first, frames, n);
}

// The crossfade's arithmetic, the same on every road. The blend after n more samples:
float blendAfter(float blend, float step, int n) noexcept
{
    return blend + static_cast<float>(n) * step;
}

// A blend past its end by more than its last sample (which played at blend - step; the blend after
// it may pass 1 by less than a step) is logged.
bool overshoots(float blend, float step) noexcept
{
    return blend - step > 1.00001f;
}

// A unit from blend on plays without an update.
bool endsBeforeUpdate(float blend, float step) noexcept
{
    return blend + 15.0f * step < 1.0f;
}

// The update lands on the first sample of the unit whose crossfade would reach the new wave, so
// that the interval is exactly the update interval.
int updateOffset(float blend, float step) noexcept
{
    return std::clamp(static_cast<int>(std::ceil((1.0f - blend) / step - 1e-3f)), 0, kRenderUnitSamples);
}

// An update that leaves the blend (less 1) more than a thousandth of a step below 0 is logged.
bool updatesEarly(float blend, float step) noexcept
{
    return blend - 1.0f < -1e-3f * step;
}

void moveBlend(Call& c, int n) noexcept
{
    auto& v = c.voice;
    v.blend = blendAfter(v.blend, c.blendStep, n);
    if (overshoots(v.blend, c.blendStep)) HB_STD::debugPrint("currentBlend %f", v.blend);
}

[[gnu::noinline]] void renderSamplesChecked(Call& c, int first, int n) noexcept
{
    if (c.gains != GainCheck::kHeld) advanceGains(c, static_cast<float>(n));
    if (playsSteadyFirstLane(c))
        extendRun(c, first, n);
    else
    {
        flushRun(c);
        renderPiece(c, first, n);
    }
    c.kernelReset = false;
    refreshSteady(c);
    moveBlend(c, n);
}

// A steady voice's pieces (judged so before in the call) only join the waiting run, here without
// a call; every other piece takes the checks.
[[gnu::always_inline]] inline void renderSamples(Call& c, int first, int n) noexcept
{
    if (n <= 0) return;
    if (c.steady)
    {
        extendRun(c, first, n);
        moveBlend(c, n);
        return;
    }
    renderSamplesChecked(c, first, n);
}

std::atomic<bool> gRunsAcrossUpdates{true};
std::atomic<bool> gSteadyCalls{true};

// The morph position an update at control value q reads its wave at.
float positionAt(const Quenta3_Oscillator::Params& p, const globalData& g, int q) noexcept
{
    return finiteOr(p.position, 0.0f) + finiteOr(p.positionDepth, 0.0f) * modAt(g, p.positionSource, q);
}

// The effect slots' modulation an update at control value q builds with.
void takeEffectModulation(Call& c, int q) noexcept
{
    for (int slot = 0; slot < 2; ++slot)
        c.voice.fxModulation[slot] = modAt(c.g, c.params.fx[slot].source, q);
}

// A new wave at sample `at` of the block: the tables swap and the new one is built.
void updateWave(Call& c, int unit, int at, bool atEvent, float increment) noexcept
{
    auto& v = c.voice;
    const auto& p = c.params;
    if (c.run.n > 0 && c.run.table == v.tables[(v.current & 1) ^ 1]) // about to be rebuilt
    {
        // equal tables: the run plays the other one, which holds its wave and the build leaves alone
        if (v.tablesEqual && gRunsAcrossUpdates.load(std::memory_order_relaxed))
            c.run.table = v.tables[v.current & 1];
        else
            flushRun(c);
    }
    const int q = atEvent ? at / 4 : unit * 4 + 3;
    const float position = positionAt(p, c.g, q);
    takeEffectModulation(c, q);
    // the update sample may come a thousandth of a step before the crossfade's exact end
    if (updatesEarly(v.blend, c.blendStep) && !atEvent)
        HB_STD::debugPrint("currentBlend < 0 - %.5f", v.blend - 1.0f);
    v.current ^= 1;
    v.blend = 0.0f;
    int32_t flags = c.resetPending ? Quenta3_Oscillator::kBuildRestart : 0;
    if (c.record.voice == c.g.lastVoice)
        flags |= Quenta3_Oscillator::kBuildPlot | Quenta3_Oscillator::kBuildShown;
    c.osc.buildWave(v.tables[v.current & 1], p, v, flags, increment, position, &c.g);
    v.tablesValid = 1;
    if (c.resetPending) c.kernelReset = true;
    c.resetPending = false;
    refreshSteady(c);
}

// One unit of 16 samples; trigger is the trigger's offset from the unit's start. Without a trigger
// in the call (kTrigger false, trigger kNoTrigger) a starting voice takes its first wave in the
// first unit, at its first sample, as the blend starts at 1: no unit waits silent.
template <bool kTrigger> void renderUnit(Call& c, int unit, int& trigger) noexcept
{
    const float increment = pitchIncrement(c, unit);
    setLaneIncrements(c, increment);
    const int first = unit * kRenderUnitSamples;
    if (kTrigger && trigger >= kRenderUnitSamples && (trigger < kNoTrigger && c.resetPending))
    {
        return; // a restarted voice stays silent up to its trigger
    }
    if ((!kTrigger || trigger >= kRenderUnitSamples) && endsBeforeUpdate(c.voice.blend, c.blendStep))
    {
        renderSamples(c, first, kRenderUnitSamples);
        return;
    }
    const bool triggered = kTrigger && trigger < kRenderUnitSamples;
    const int m =
        triggered ? std::clamp(trigger, 0, kRenderUnitSamples) : updateOffset(c.voice.blend, c.blendStep);
    const bool atEvent = triggered || c.resetPending;
    if (m > 0 && !atEvent) renderSamples(c, first, m);
    if (triggered)
    {
        flushRun(c);
        resetPhases(c, false);
        trigger = kTriggerDone;
    }
    updateWave(c, unit, first + m, atEvent, increment);
    renderSamples(c, first + m, kRenderUnitSamples - m);
}

// A steady call's units, as renderUnit would take them: their wave updates and the blend after them.
struct SteadyPlan
{
    int updates = 0;
    int lastQuarter = 0;      // the control value the last update reads
    bool updateFirst = false; // the first unit updates at its first sample, before any piece
    float blend = 0.0f;
};

// Whether a steady call (Call::steady, no trigger) may be planned at once: its lanes stand set for
// the voice's increment, and its wave updates, if any, would note no plot and keep the waiting run.
bool mayPlanSteadyUnits(const Call& c) noexcept
{
    const auto& v = c.voice;
    return c.steady && gSteadyCalls.load(std::memory_order_relaxed) && c.record.voice != c.g.lastVoice &&
           gRunsAcrossUpdates.load(std::memory_order_relaxed) && sameBits(v.pitchIncrement, v.laneIncrement);
}

// Every unit of the call reads the voice's pitch inputs, so its increment is the voice's: the rows
// hold their bits at the units' control values (a row's value that is not finite counts as moved,
// and so does an input that is not: none since the voice started, or dropped).
// Whether the last control value of each of a block's four units, row[3], row[7], row[11] and
// row[15], holds the bits of input: the four taken to one register and compared at once.
bool quartersHold(const float* row, float input) noexcept
{
    const __m128 early = _mm_unpackhi_ps(_mm_loadu_ps(row), _mm_loadu_ps(row + 4));     // 2 6 3 7
    const __m128 late = _mm_unpackhi_ps(_mm_loadu_ps(row + 8), _mm_loadu_ps(row + 12)); // 10 14 11 15
    const __m128i lasts = _mm_castps_si128(_mm_movehl_ps(late, early));                 // 3 7 11 15
    const __m128i same = _mm_cmpeq_epi32(lasts, _mm_set1_epi32(std::bit_cast<int32_t>(input)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// The pitch rows' check above for the units; every standing call asks, and the call's own spills
// around it cost about as much as the check: inline.
[[gnu::always_inline]] inline bool pitchStands(const Call& c, int start, int units) noexcept
{
    const auto holds = [start, units](const float* row, float input)
    {
        if (row == nullptr) return sameBits(input, 0.0f); // valueIn's +0
        if (!std::isfinite(input)) return false;
        if (start == 0 && units == 4) return quartersHold(row, input); // the usual call, a whole block
        for (int q = start * 4 + 3; q < (start + units) * 4; q += 4)
            if (!sameBits(row[q], input)) return false;
        return true;
    };
    return holds(c.tuneRow, c.voice.pitchInputs[0]) && holds(c.keyRow, c.voice.pitchInputs[1]);
}

// The steady call's units as renderUnit would play them, without a write: false where a unit
// would set its lanes again (the pitch moved), an update would read a new wave (the position moved)
// or a blend would be logged out of place. It takes the call's voice, parameters, block and blend
// step rather than the call, whose address a standing call keeps to itself.
bool planUpdates(const Quenta3_Oscillator::Voice& v, const Quenta3_Oscillator::Params& p, const globalData& g,
                 float step, int start, int units, SteadyPlan& plan) noexcept
{
    float blend = v.blend;
    for (int unit = start; unit < start + units; ++unit)
    {
        const int q = unit * 4 + 3;
        if (endsBeforeUpdate(blend, step))
        {
            blend = blendAfter(blend, step, kRenderUnitSamples);
            if (overshoots(blend, step)) return false;
            continue;
        }
        const int m = updateOffset(blend, step);
        if (m > 0) blend = blendAfter(blend, step, m);
        if ((m > 0 && overshoots(blend, step)) || updatesEarly(blend, step) ||
            Quenta3_Oscillator::wavePosition(positionAt(p, g, q)) != v.lastPosition)
            return false;
        plan.updateFirst = plan.updateFirst || (unit == start && m == 0);
        blend = 0.0f;
        if (m < kRenderUnitSamples)
        {
            blend = blendAfter(blend, step, kRenderUnitSamples - m);
            if (overshoots(blend, step)) return false;
        }
        ++plan.updates;
        plan.lastQuarter = q;
    }
    plan.blend = blend;
    return true;
}

bool planSteadyUnits(const Call& c, int start, int units, SteadyPlan& plan) noexcept
{
    return pitchStands(c, start, units) &&
           planUpdates(c.voice, c.params, c.g, c.blendStep, start, units, plan);
}

// The planned units: the updates' marks at once (each leaves only the modulation it read, the
// table index and the built mark moved on), the blend they end at, and the call's samples one
// waiting run, with the history and the table the pieces' run would start from and end on.
// kStanding: no row reaches the effect slots (a standing call), so the modulation an update reads
// for them is modAt's +0.
template <bool kStanding>
[[gnu::always_inline]] inline void playSteadyUnits(Call& c, int start, int units,
                                                   const SteadyPlan& plan) noexcept
{
    auto& v = c.voice;
    const int opening = (v.current & 1) ^ (plan.updateFirst ? 1 : 0); // the table index at the run's start
    if (plan.updates > 0)
    {
        if constexpr (kStanding)
            v.fxModulation[0] = v.fxModulation[1] = 0.0f;
        else
            takeEffectModulation(c, plan.lastQuarter);
        v.current ^= plan.updates & 1;
        v.builtTable = v.current & 1;
    }
    v.blend = plan.blend;
    // an update made while the run waits moves it to the table it does not rebuild
    const bool moved = plan.updates > (plan.updateFirst ? 1 : 0);
    Run& r = c.run;
    r.first = start * kRenderUnitSamples;
    r.n = units * kRenderUnitSamples;
    r.history = opening ^ 1;
    r.table = v.tables[0]; // what renderRun reads while the tables hold the same wave
    if (!v.tablesEqual) r.table = v.tables[moved ? (v.current & 1) ^ 1 : opening];
    r.incrementSet = c.incrementSets;
    std::memcpy(r.increments, v.laneIncrements, sizeof(r.increments));
}

// The units of a call without a trigger; true where they were planned at once.
bool renderUnits(Call& c, int start, int units) noexcept
{
    SteadyPlan plan;
    if (mayPlanSteadyUnits(c) && planSteadyUnits(c, start, units, plan) &&
        (plan.updates == 0 || c.osc.copiesPlainUpdates(c.params, c.voice, c.voice.pitchIncrement)))
    {
        playSteadyUnits<false>(c, start, units, plan);
        return true;
    }
    int trigger = kNoTrigger;
    for (int u = 0; u < units; ++u)
        renderUnit<false>(c, start + u, trigger);
    return false;
}

// A planned call leaves the voice standing when only the pitch rows and the blend could move its
// next call off that road: no row reaches its volume, pan, width, position or effect slots, it
// has no effect, its phase offset rests and its updates copy.
bool leavesStanding(const Call& c) noexcept
{
    const auto& p = c.params;
    return sameBits(c.ramp, 0.0f) && p.fx[0].fx == 0 && p.fx[1].fx == 0 && p.volumeSource <= 0 &&
           p.panSource <= 0 && p.widthSource <= 0 && p.positionSource <= 0 && p.fx[0].source <= 0 &&
           p.fx[1].source <= 0 && c.osc.copiesPlainUpdates(p, c.voice, c.voice.pitchIncrement);
}

using StandingPlan = Quenta3_Oscillator::Voice::StandingPlan;
constexpr int kStandingPlans = Quenta3_Oscillator::Voice::kStandingPlans;
constexpr uint8_t kNoStandingPlan = Quenta3_Oscillator::Voice::kNoStandingPlan;

// The kept plan for a call from the voice's blend over these units: first the one the last call
// led to, else any; kNoStandingPlan for none.
uint8_t findStandingPlan(const Quenta3_Oscillator::Voice& v, int start, int units) noexcept
{
    const uint32_t blend = std::bit_cast<uint32_t>(v.blend);
    const auto fits = [&](uint8_t i)
    {
        const StandingPlan& k = v.standingPlans[i];
        return k.blendBits == blend && k.start == start && k.units == units;
    };
    const int count = v.standingPlanCount;
    if (v.lastStandingPlan < count)
        if (const uint8_t next = v.standingPlans[v.lastStandingPlan].next; next < count && fits(next))
            return next;
    for (int i = 0; i < count; ++i)
        if (fits(static_cast<uint8_t>(i))) return static_cast<uint8_t>(i);
    return kNoStandingPlan;
}

// Keeps a plan just found for a call from the voice's blend, while there is room.
uint8_t keepStandingPlan(Quenta3_Oscillator::Voice& v, int start, int units, const SteadyPlan& plan) noexcept
{
    if (v.standingPlanCount >= kStandingPlans) return kNoStandingPlan;
    const uint8_t i = v.standingPlanCount++;
    v.standingPlans[i] = {std::bit_cast<uint32_t>(v.blend),
                          static_cast<uint8_t>(start),
                          static_cast<uint8_t>(units),
                          static_cast<uint8_t>(plan.updates),
                          static_cast<uint8_t>(plan.lastQuarter),
                          static_cast<uint8_t>(plan.updateFirst ? 1 : 0),
                          kNoStandingPlan,
                          plan.blend};
    return i;
}

// The standing call's plan, kept or found and kept; false where the call cannot be planned.
bool standingPlan(Call& c, int start, int units, SteadyPlan& plan) noexcept
{
    auto& v = c.voice;
    if (!pitchStands(c, start, units)) return false;
    uint8_t i = findStandingPlan(v, start, units);
    if (i != kNoStandingPlan)
    {
        const StandingPlan& k = v.standingPlans[i];
        plan.updates = k.updates;
        plan.lastQuarter = k.lastQuarter;
        plan.updateFirst = k.updateFirst != 0;
        plan.blend = k.blend;
    }
    else
    {
        if (!planUpdates(v, c.params, c.g, c.blendStep, start, units, plan)) return false;
        i = keepStandingPlan(v, start, units, plan);
    }
    if (v.lastStandingPlan < v.standingPlanCount) v.standingPlans[v.lastStandingPlan].next = i;
    v.lastStandingPlan = i;
    return true;
}

// A voice newly left standing keeps no plan: its step or position may have moved.
void forgetStandingPlans(Quenta3_Oscillator::Voice& v) noexcept
{
    v.standingPlanCount = 0;
    v.lastStandingPlan = kNoStandingPlan;
}

// Whether the kBytes bytes at a and b are the same: the differences of every 32 (16, 8) bytes
// gathered in one register, tested once.
template <size_t kBytes> [[gnu::target("avx2")]] bool sameBytesAvx2(const char* a, const char* b) noexcept
{
    static_assert(kBytes % 8 == 0);
    constexpr size_t kWide = kBytes / 32 * 32;
    __m256i diff32 = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (size_t i = 0; i < kWide; i += 32)
        diff32 = _mm256_or_si256(
            diff32, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
    __m128i diff = _mm_or_si128(_mm256_castsi256_si128(diff32), _mm256_extracti128_si256(diff32, 1));
    if constexpr (kBytes - kWide >= 16)
        diff =
            _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + kWide)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + kWide))));
    if constexpr (kBytes % 16 != 0)
        diff = _mm_or_si128(diff,
                            _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + kBytes - 8)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + kBytes - 8))));
    return _mm_testz_si128(diff, diff) != 0;
}

template <typename T> bool sameBytes(const T& a, const T& b) noexcept
{
    if (HB_SystemInfo::hasAvx2())
        return sameBytesAvx2<sizeof(T)>(reinterpret_cast<const char*>(&a), reinterpret_cast<const char*>(&b));
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A call from the very parameter bytes the voice was left standing with, at the same rate, not
// shown and not restarted, finds the checks of the full road as the standing call left them:
// targets that rest, gains held at the computed ones, the ratios, lanes, blend step and pitch
// memos current, and every update a copy (the voice's curves unchanged). Only the pitch rows and
// the blend are left to plan. False: nothing written, the full road takes the call.
bool playStanding(Call& c, int start, int units) noexcept
{
    auto& v = c.voice;
    const globalData& g = c.g;
    if (v.standing == 0 || v.restart != 0 || v.needsInit != 0 || v.tablesValid == 0 || v.curvesChanged != 0 ||
        c.record.voice == g.lastVoice || !sameBits(g.sampleRate, v.pitchInputs[4]) ||
        !gSteadyCalls.load(std::memory_order_relaxed) ||
        !gRunsAcrossUpdates.load(std::memory_order_relaxed) || !sameBytes(c.params, v.standingParams))
        return false;
    // all the road reads of the call's own fields: a call it refuses takes the full road as new
    c.blendStep = v.blendStep;
    c.tuneRow = rowOf(g, c.params.pitchModSource);
    c.keyRow = rowOf(g, c.params.pitchSource);
    SteadyPlan plan;
    if (!standingPlan(c, start, units, plan)) return false;
    playSteadyUnits<true>(c, start, units, plan);
    return true;
}

// A standing call played whole where playStanding takes it, on a call of its own: no address of
// its fields leaves it (every road it takes is inline, and its run plays at the voice's increments),
// so they may stay in registers rather than be laid out as the full road's call must be.
[[gnu::always_inline]] inline bool renderStanding(Quenta3_Oscillator& osc,
                                                  const Quenta3_Oscillator::Params& params,
                                                  Quenta3_Oscillator::Voice& voice, circuitModule& record,
                                                  globalData& g, int voices, int start, int units) noexcept
{
    Call c(osc, params, voice, record, g, voices);
    if (!playStanding(c, start, units)) return false;
    renderRun(c, voice.laneIncrements); // the one run the standing call leaves, copied from these
    // its one group (a voice is left standing with lane 0 alone sounding in four lanes)
    Q3O::wrapFour<Quenta3_Oscillator::kWaveLength>(voice.phases);
    return true;
}

// 1 / update interval at the rate for "Reso", kept while both stay.
float blendStepFor(Quenta3_Oscillator::Voice& v, float rate, int32_t resolution) noexcept
{
    if (sameBits(rate, v.stepRate) && resolution == v.stepResolution) return v.blendStep;
    // floor(rate / updates) in double: the reciprocal of a rounded ratio can lose a sample
    const double updates = kRenderRates[std::clamp(resolution, 0, 2)];
    const int interval = std::max(1, static_cast<int>(static_cast<double>(rate) / updates));
    v.stepRate = rate;
    v.stepResolution = resolution;
    v.blendStep = 1.0f / static_cast<float>(interval);
    return v.blendStep;
}

void setTargets(Call& c, int lastQuarter, float samples) noexcept
{
    auto& v = c.voice;
    const auto& p = c.params;
    const float volume = finiteOr(p.volume + p.volumeDepth * modAt(c.g, p.volumeSource, lastQuarter), 0.0f);
    const float pan =
        finiteOr(p.panDepth * modAt(c.g, p.panSource, lastQuarter) + p.pan * 0.5f + 50.0f, 50.0f);
    const float width = finiteOr(p.width + p.widthDepth * modAt(c.g, p.widthSource, lastQuarter), 0.0f);
    if (v.needsInit)
    {
        v.volume = volume;
        v.pan = pan;
        v.width = width;
        v.volumeStep = v.panStep = v.widthStep = 0.0f;
        v.lastPosition = -1.0f;
        return;
    }
    v.volumeStep = (volume - v.volume) / samples;
    v.panStep = (pan - v.pan) / samples;
    v.widthStep = (width - v.width) / samples;
}

// The unison ratios for the voice's count and detune, kept while those stay.
void updateRatios(Quenta3_Oscillator::Voice& v, int voices, float detune) noexcept
{
    if (v.ratioVoices == voices && sameBits(v.ratioDetune, detune)) return;
    std::fill(std::begin(v.ratios), std::end(v.ratios), 1.0f);
    Quenta3_Oscillator::computeUnisonRatios(voices, v.ratios, detune);
    v.ratioVoices = voices;
    v.ratioDetune = detune;
    v.laneIncrement = kNoValue;
}

// The lanes' phases back into one cycle. Only the first `lanes` moved: the others were wrapped when
// last written or hold a fresh start's, in [0, L), which the wrap leaves as they are.
void wrapPhases(Quenta3_Oscillator::Voice& v, int lanes) noexcept
{
    for (int lane = 0; lane < lanes; lane += 4)
        Q3O::wrapFour<Quenta3_Oscillator::kWaveLength>(v.phases + lane);
}

} // namespace

void Quenta3_Oscillator::renderWavetable(int32_t* startPtr, int32_t* countPtr, circuitModule* record,
                                         globalData* g) noexcept
{
    if (record == nullptr || g == nullptr || startPtr == nullptr || countPtr == nullptr) return;
    auto* osc = static_cast<Quenta3_Oscillator*>(record->module);
    auto* params = static_cast<const Params*>(record->dataBlock);
    auto* voice = static_cast<Voice*>(record->voiceData);
    const int start = std::clamp(*startPtr, 0, 4);
    const int units = std::clamp(*countPtr, 0, 4 - start);
    if (osc == nullptr || params == nullptr || voice == nullptr || units == 0) return;

    const int voices = std::clamp(params->voices, 1, kMaxUnison);
    if (renderStanding(*osc, *params, *voice, *record, *g, voices, start, units))
    {
        osc->noteRendered(*g);
        return;
    }
    Call c(*osc, *params, *voice, *record, *g, voices);
    voice->standing = 0;
    const bool restarted = voice->restart != 0;
    voice->restart = 0;
    if (restarted) voice->needsInit = 1;
    int trigger = restarted ? osc->findTrigger(*g, start, units) : kNoTrigger;
    setTargets(c, (start + units) * 4 - 1, static_cast<float>(kRenderUnitSamples * units));

    c.blendStep = blendStepFor(*voice, g->sampleRate > 0.0f ? g->sampleRate : 48000.0f, params->resolution);
    if (params->fx[0].fx != 0 || params->fx[1].fx != 0) // no effect for "FX" 0
        osc->prepareEffects(*params, *voice, *g, start, units,
                            kRenderRates[std::clamp(params->resolution, 0, 2)]);

    if (!voice->tablesValid) voice->needsInit = 1;
    c.resetPending = voice->needsInit || restarted;
    if (c.resetPending)
    {
        voice->blend = 1.0f;
        std::memset(voice->history, 0, sizeof(voice->history));
        resetPhases(c, true);
        c.kernelReset = true;
        voice->ratioVoices = voice->gainVoices = 0;
        voice->pitchInputs[0] = voice->pitchInputs[1] = kNoValue;
    }
    updateRatios(*voice, voices, finiteOr(params->detune, 0.0f));
    settleHeldGains(c);
    c.tuneRow = rowOf(*g, params->pitchModSource);
    c.keyRow = rowOf(*g, params->pitchSource);
    const float phi = finiteOr(params->phaseOffset, 0.0f) * 0.01f;
    if (phi != voice->lastPhaseOffset)
    {
        c.ramp = (phi - voice->lastPhaseOffset) / static_cast<float>(kRenderUnitSamples * units);
        voice->lastPhaseOffset = phi;
    }
    keepPitch(c);

    if (trigger == kNoTrigger)
    {
        if (renderUnits(c, start, units) && leavesStanding(c))
        {
            voice->standing = 1;
            std::memcpy(&voice->standingParams, params, sizeof(Params));
            forgetStandingPlans(*voice);
        }
    }
    else
        for (int u = 0; u < units; ++u)
        {
            renderUnit<true>(c, start + u, trigger);
            if (trigger < kTriggerDone) trigger -= kRenderUnitSamples;
        }
    flushRun(c);
    wrapPhases(*voice, c.lanes);
    osc->noteRendered(*g);
    voice->needsInit = 0;
}

void Quenta3_Oscillator::allowRunsAcrossUpdates(bool allowed) noexcept
{
    gRunsAcrossUpdates.store(allowed, std::memory_order_relaxed);
}

void Quenta3_Oscillator::allowSteadyCalls(bool allowed) noexcept
{
    gSteadyCalls.store(allowed, std::memory_order_relaxed);
}

int32_t Quenta3_Oscillator::findTrigger(const globalData& g, int32_t start, int32_t units) const noexcept
{
    const int32_t row = mTriggerSource;
    if (row <= 0 || g.modSignals == nullptr || row >= g.modSignalCount) return kNoTrigger;
    int32_t found = kNoTrigger;
    for (int32_t q = start * 4; q < (start + units) * 4; ++q)
        if (g.modSignals[row][q] == 1.0f) found = (q - start * 4) * 4;
    return found;
}

void Quenta3_Oscillator::prepareEffects(const Params& params, Voice& voice, const globalData& g,
                                        int32_t start, int32_t units, float updateRate) const noexcept
{
    for (int slot = 0; slot < 2; ++slot)
    {
        // only an effect reads its slot's state, and it is set here before any build of the call
        const Q3_OscFX* fx = getOscFX(params.fx[slot].fx);
        if (!fx) continue;
        Q3_OscFXState& state = voice.fxState[slot];
        state.updateRate = updateRate;
        state.sampleRate = g.sampleRate;
        fx->updateModulation(g, start, units, params.fx[slot], state);
    }
}

// ---------------------------------------------------------------------------------------------
// Unison

void Quenta3_Oscillator::computeUnisonRatios(int32_t n, float* ratios, float detune) noexcept
{
    if (ratios == nullptr || n <= 0) return;
    n = std::min(n, kMaxUnison);
    const float a = detune / 600.0f;
    if (n == 1)
    {
        ratios[0] = std::exp2(a / 2.0f);
        return;
    }
    const float step = 2.0f * a / static_cast<float>(n - 1);
    const bool odd = (n & 1) != 0;
    int w = 0;
    for (int i = 0; i < n; ++i)
    {
        if (odd && i == n / 2) continue;
        ratios[w++] = std::exp2(a - static_cast<float>(i) * step);
    }
    if (odd) ratios[n - 1] = 1.0f;
}

void Quenta3_Oscillator::computeUnisonGains(int32_t n, float* left, float* right, float volume, float pan,
                                            float width) const noexcept
{
    constexpr int kEntries = kMaxUnison * 2;
    n = std::clamp(n, 0, kMaxUnison);
    float g = volume * 0.01f;
    if (n != 0) g /= std::sqrt(static_cast<float>(n));
    const float p = std::clamp((pan * 2.0f - 100.0f) * 0.01f, -1.0f, 1.0f);
    const float spread = std::max(0.0f, std::min(width * 0.01f, 1.0f - std::fabs(p)));
    const float l = std::max(-1.0f, p - spread) * 0.5f + 0.5f;
    const float r = std::min(1.0f, p + spread) * 0.5f + 0.5f;
    const int pairs = (n - 1) / 2 + 1;
    for (int k = 0; k < 2 * pairs; k += 2)
    {
        const int b = k + (mIndex & 1);
        left[b ^ 1] = panLawGain(1.0f - l) * g;
        right[b ^ 1] = panLawGain(l) * g;
        left[b] = panLawGain(1.0f - r) * g;
        right[b] = panLawGain(r) * g;
    }
    if ((n & 1) != 0)
    {
        const float c = std::clamp(p * 0.5f + 0.5f, 0.0f, 1.0f);
        left[n - 1] = panLawGain(1.0f - c) * g;
        right[n - 1] = panLawGain(c) * g;
    }
    for (int i = n; i < kEntries; ++i)
        left[i] = right[i] = 0.0f;
}
