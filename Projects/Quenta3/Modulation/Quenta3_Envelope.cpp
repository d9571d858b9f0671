#include "Modulation/Quenta3_Envelope.h"

#include "Core/Log/HB_STD.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Model/HB_Circuit.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <immintrin.h>
#include <iterator>

namespace
{

constexpr uint32_t kTimeFlags = 0xF; // continuous, smoothed, automatable, learnable
constexpr uint32_t kTriggerSourceFlags = 0xE0014;
constexpr double kAttackRatio = 1.0 / 3.0; // the attack covers 2/3 of its way to 1.5 x peak per stage time
constexpr double kFallRatio = 0.001;
constexpr double kLevelBias = 1e-7; // lets a falling level cross 0 instead of creeping towards it
constexpr float kOnThreshold = 0.5f;
constexpr float kOffThreshold = 0.4f;
constexpr float kBipolarOn = 0.f;
constexpr float kBipolarOff = -0.1f;
constexpr float kGateOpen = 0.5f;
constexpr float kOneShotTolerance = 0.001f;
constexpr float kQuarterReleaseBelow = 0.001f;

// off only in the tests that compare the held sustain's short road with the full call
std::atomic<bool> gHeldSustainRoad{true};

const HB_Name32 kTriggerModeNames[] = {"Gate", "One Shot"};
const HB_Name32 kVary1Names[] = {"None", "Delay", "Hold", "Init", "Stack", "Overshoot"};
const HB_Name32 kVary2Names[] = {"None", "Gain", "Key Scale", "Feedback", "Stretch"};

HB_parameter timeParam(const char* key, const char* name, float defaultValue)
{
    return HB_parameter(key, name, k_float, kUnitCustom, 0.f, 100.f, defaultValue).withFlags(kTimeFlags);
}

HB_parameter levelParam(const char* key, const char* name, float minimum, float defaultValue)
{
    return HB_parameter(key, name, k_float, kUnitGeneric, minimum, 100.f, defaultValue).withFlags(kTimeFlags);
}

const HB_parameter* parameterTable()
{
    static const HB_parameter table[Quenta3_Envelope::kNumParams] = {
        timeParam("Attack", "Attack", 5.f),
        timeParam("Decay", "Decay", 50.f),
        levelParam("Sustain", "Sustain", 0.f, 100.f),
        timeParam("Release", "Release", 30.f),
        levelParam("Vel", "Velocity", 0.f, 0.f),
        HB_parameter("TrigMd", "Trigger Mode", k_int, kUnitGeneric, 1.f, 2.f, 1.f)
            .withFlags(kParamFlagAutomatable),
        HB_parameter("TrigSrc", "Trigger Source", k_int, kUnitGeneric, 0.f, 0.f, 0.f)
            .withFlags(kTriggerSourceFlags),
        HB_parameter("Var1Typ", "Vary 1 Type", k_int, kUnitGeneric, 0.f, 5.f, 0.f)
            .withFlags(kParamFlagAutomatable),
        timeParam("Var1Dpt", "Vary 1 Depth", 0.f),
        HB_parameter("Var2Typ", "Vary 2 Type", k_int, kUnitGeneric, 0.f, 4.f, 0.f)
            .withFlags(kParamFlagAutomatable),
        levelParam("Var2Dpt", "Vary 2 Depth", -100.f, 0.f),
    };
    return table;
}

float clamp01(float x) noexcept
{
    return x > 0.f ? std::min(x, 1.f) : 0.f; // NaN gives 0
}

// EnvelopeTiming::coefficient, remembered per voice for the next call of the same stage.
double stageCoefficient(Quenta3_Envelope::VoiceState& v, double ratio, double seconds, double rate) noexcept
{
    if (ratio != v.memoRatio || seconds != v.memoSeconds || rate != v.memoRate)
    {
        v.memoRatio = ratio;
        v.memoSeconds = seconds;
        v.memoRate = rate;
        v.memoCoefficient = EnvelopeTiming::coefficient(ratio, seconds, rate);
    }
    return v.memoCoefficient;
}

// Vary 1 delay and hold times: 0..5 s, NaN gives 0.
double clampVarySeconds(double seconds) noexcept
{
    return seconds > 0.0 ? std::min(seconds, 5.0) : 0.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Timing

double EnvelopeTiming::time(float p) noexcept
{
    const double x = p > 0.f ? std::min(static_cast<double>(p), 1000.0) / 100.0 : 0.0; // NaN gives 0
    return 11.9999 * x * x * x + 0.0001;
}

double EnvelopeTiming::coefficient(double ratio, double seconds, double sampleRate) noexcept
{
    const double frames = seconds * sampleRate / 4.0;
    if (!(frames > 1e-9)) return 0.0; // reaches the target at once
    const double c = std::pow(ratio, 1.0 / frames);
    return std::isfinite(c) ? c : 0.0;
}

double EnvelopeTiming::delaySeconds(double x) noexcept
{
    return (0.026666667 * x - 0.04 * x * x + 1.0133333 * x * x * x) * 5.0;
}

// ---------------------------------------------------------------------------------------------
// One call of one voice

struct Quenta3_Envelope::Block
{
    globalData* g;
    VoiceState* v;
    const Params* p;
    float* out;
    int32_t first; // control value of the call's frame 0 within the row
    int32_t n;
    int32_t row;
    const float* gate;
    const float* trig;
    const float* velocity;
    const float* key;
    double fs;
    float on, off;
    bool releaseMode;   // triggered by the Release source: fires when the key is released
    bool gateTriggered; // the trigger is the voice's gate
    bool oneShot;
    bool delayOn, holdOn;
    int32_t delaySamples, holdSamples;
    double ov;     // overshoot factor
    double factor; // Vary 2 time factor F
    double peak;   // S
    double sustain;
    float gainTarget;
    float gainStep;
    bool ramp;
    bool fresh;
    bool mayEnd;
    int32_t firstFrame;
    int32_t restartAt; // the frame where a gate event's restart takes effect; -1: none
    bool active;       // the row's activity after the latest frame
};

Quenta3_Envelope::Quenta3_Envelope(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kTypeFlags, kNumParams, 0, 1, 1);
}

void Quenta3_Envelope::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // presets up to revision 20000 stored "Stretch" as 1
    const Params* p = params();
    if (message == HB_Message_StateSet && value >= 1 && value <= kLastConvertedRevision && p &&
        p->vary2Type == kVary2Gain)
        setParameter(kParamVary2Type, true, static_cast<float>(kVary2Stretch));
    HB_AudioObject::receiveMessage(sender, message, value, data);
}

void Quenta3_Envelope::init()
{
    mUsage = Q3Mod::UsageBit::forSource(getFirstModulationOutput());
    if (HB_AudioMan* engine = getOwner())
    {
        mGateSource = engine->findModulationSource("Gate");
        mTriggerSource = engine->findModulationSource("Trigger");
        mVelocitySource = engine->findModulationSource("Velocity");
        mKeyFollowSource = engine->findModulationSource("KeyFollow");
        mReleaseSource = engine->findModulationSource("Release");
    }
    activate();
}

void Quenta3_Envelope::activate()
{
    for (int32_t slot = 0; VoiceState* v = getVoiceState(slot); ++slot)
    {
        resetVoice(*v);
        v->timeStamp = 0;
        v->gain = 1.f;
        v->waitingForGate = 1;
        v->memoRatio = 0.0;
    }
}

void Quenta3_Envelope::resetVoice(VoiceState& v) noexcept
{
    v.level = 0.0;
    v.stage = kStageRelease;
    v.attackCounter = v.decayCounter = v.delayCounter = 0;
    v.output = 0.f;
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* Quenta3_Envelope::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &parameterTable()[index] : nullptr;
}

int32_t Quenta3_Envelope::getOptionNames(int32_t index, const HB_Name32** names)
{
    const HB_Name32* list = nullptr;
    int32_t count = 0;
    if (index == kParamTriggerMode)
    {
        list = kTriggerModeNames;
        count = 2;
    }
    else if (index == kParamVary1Type)
    {
        list = kVary1Names;
        count = kNumVary1Types;
    }
    else if (index == kParamVary2Type)
    {
        list = kVary2Names;
        count = kNumVary2Types;
    }
    if (names) *names = list;
    return count;
}

void* Quenta3_Envelope::getParameterPointer(int32_t index)
{
    auto* block = reinterpret_cast<uint32_t*>(params());
    return block && index >= 0 && index < kNumParams ? block + index : nullptr;
}

HB_ValueToString::ValueString Quenta3_Envelope::getValueString(int32_t index, HB_ParamValue value)
{
    const float x = value.toFloat();
    if (index == kParamAttack || index == kParamDecay || index == kParamRelease)
        return HB_ValueToString::MillisecondsConverter().convertFloat(
            static_cast<float>(EnvelopeTiming::time(x) * 1000.0), 0);
    if (index != kParamVary1Depth) return HB_AudioObject::getValueString(index, value);
    const Params* p = params();
    const int32_t type = p ? p->vary1Type : kVary1None;
    if (type == kVary1Hold || type == kVary1Delay)
    {
        const double d = x / 100.0;
        const double seconds = type == kVary1Hold ? d * 5.0 : EnvelopeTiming::delaySeconds(d);
        return HB_ValueToString::MillisecondsConverter().convertFloat(static_cast<float>(seconds * 1000.0),
                                                                      0);
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(x));
    return HB_ValueToString::ValueString(text, "", "{value} {unit}");
}

void Quenta3_Envelope::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    HB_AudioObject::getModulationSourceLabel(output, label);
    if (!label) return;
    label->flags = output == 0 ? kOutputKind : 0xA0000;
    label->valueCount = 1;
}

HB_ProcessFunction Quenta3_Envelope::getProcessFunction(globalData*)
{
    return &Quenta3_Envelope::renderVoice;
}

HB_UnusedRun Quenta3_Envelope::getUnusedRun() noexcept
{
    return {&Quenta3_Envelope::renderVoice, &Q3Mod::markSourceIdle, mUsage.word, mUsage.mask,
            HB_UnusedRun::Effect::kMarksFirstRow};
}

HB_RestRun Quenta3_Envelope::getRestRun() noexcept
{
    return {&Quenta3_Envelope::renderVoice, &Quenta3_Envelope::restKey, &Quenta3_Envelope::restStamp};
}

// A call that changes nothing but the falling level and the time stamp, while the gate stays
// closed and no trigger comes: the level has fallen below 0 in Release, so the output is 0 (times
// the gain) and the envelope inactive from here on. The key holds what such a call reads besides
// its parameters and its state: the gate and trigger rows (and the key row that scales the times),
// the engine's fields it asks, and whether it would start afresh.
int32_t Quenta3_Envelope::restKey(const circuitModule& record, const globalData& g, uint8_t* out,
                                  int32_t capacity) noexcept
{
    if (!record.module || !record.voiceData || !record.dataBlock) return -1;
    const auto* self = static_cast<const Quenta3_Envelope*>(record.module);
    const auto& v = *static_cast<const VoiceState*>(record.voiceData);
    // an unread envelope's call only marks it idle: no cheaper than the key
    if (!self->mUsage.isUsed(g) || v.stage != kStageRelease || !(v.level < 0.0) || v.restart || v.above ||
        v.pending)
        return -1;
    const auto& p = *static_cast<const Params*>(record.dataBlock);
    const int32_t row = self->getFirstModulationOutput();
    struct Fields
    {
        double sampleRateD;
        float sampleRate;
        int32_t rows;
        uint8_t fresh, restarting, bipolar, ending, padding[4];
    } fields{g.sampleRateD,
             g.sampleRate,
             g.modSignalCount,
             static_cast<uint8_t>(v.timeStamp + 4 < g.totalTicks),
             g.restarting,
             static_cast<uint8_t>(Q3Mod::isBipolarSource(g, p.triggerSource)),
             static_cast<uint8_t>(Q3Mod::isSelectedEndingSource(g, row)),
             {}};
    const int32_t trigger = p.triggerSource == 0 ? self->mTriggerSource : p.triggerSource;
    const int32_t sources[] = {self->mGateSource, trigger,
                               p.vary2Type == kVary2KeyScale ? self->mKeyFollowSource : 0};
    constexpr int32_t kRowBytes = Q3Mod::kControlValues * static_cast<int32_t>(sizeof(float));
    const int32_t bytes =
        static_cast<int32_t>(sizeof(fields)) + kRowBytes * static_cast<int32_t>(std::size(sources));
    if (bytes > capacity) return -1;
    std::memcpy(out, &fields, sizeof(fields));
    uint8_t* at = out + sizeof(fields);
    for (int32_t source : sources)
    {
        std::memcpy(at, Q3Mod::sourceRow(g, source), kRowBytes);
        at += kRowBytes;
    }
    return bytes;
}

// What such a call does to the state: the level falls as runFrame lets it fall in Release, frame
// by frame with the same arithmetic, over as many frames as the latest call had.
void Quenta3_Envelope::restStamp(const circuitModule& record, const globalData& g) noexcept
{
    auto& v = *static_cast<VoiceState*>(record.voiceData);
    if (v.stage == kStageRelease)
    {
        // the step depends on the level alone: a level the first step keeps, every further one keeps
        const double next = (v.level + kLevelBias) * v.coefficient - kLevelBias;
        if (v.frames > 0 && std::bit_cast<uint64_t>(next) != std::bit_cast<uint64_t>(v.level))
        {
            v.level = next;
            for (int32_t i = 1; i < v.frames; ++i)
                v.level = (v.level + kLevelBias) * v.coefficient - kLevelBias;
        }
        if (v.frames > 0) v.output = static_cast<float>(std::max(v.level, 0.0));
    }
    v.timeStamp = g.totalTicks;
}

void Quenta3_Envelope::handleGateFields(int32_t* voice, int32_t* state, float*, float*, void*)
{
    if (!voice || !state || (*state != 1 && *state != 3)) return;
    // the voice's slot, none for an index outside the voices
    if (VoiceState* v = getVoiceState(*voice)) v->restart = 1;
}

// ---------------------------------------------------------------------------------------------
// Rendering

void Quenta3_Envelope::allowHeldSustainRoad(bool allowed) noexcept
{
    gHeldSustainRoad.store(allowed, std::memory_order_relaxed);
}

// inline, as peakOf and sustainOf: the held sustain's road takes them for every voice and sub-block
inline Quenta3_Envelope::TriggerPick Quenta3_Envelope::pickTrigger(const globalData& g, const Params& p,
                                                                   int32_t first,
                                                                   const float* gate) const noexcept
{
    const int32_t source = p.triggerSource;
    if (source != 0 && source == mReleaseSource) return {gate, kOnThreshold, kOffThreshold, true};
    if (source == 0) return {Q3Mod::sourceRow(g, mTriggerSource) + first, kOnThreshold, kOffThreshold, false};
    const float* trig = Q3Mod::sourceRow(g, source) + first;
    return Q3Mod::isBipolarSource(g, source) ? TriggerPick{trig, kBipolarOn, kBipolarOff, false}
                                             : TriggerPick{trig, kOnThreshold, kOffThreshold, false};
}

inline double Quenta3_Envelope::peakOf(const Params& p, float velocity) noexcept
{
    return (clamp01(velocity) - 1.0) * clamp01(p.velocity / 100.f) + 1.0;
}

inline double Quenta3_Envelope::sustainOf(const Params& p, double peak) noexcept
{
    return clamp01(p.sustain / 100.f) * peak;
}

inline void Quenta3_Envelope::keepHeldLevels(VoiceState& v, const Params& p, float velocity) noexcept
{
    static_assert(offsetof(Params, velocity) == offsetof(Params, decay) + 3 * sizeof(float));
    // the four parameters' bits in one compare
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.decay));
    const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.heldFrom));
    if (v.heldKept != 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(from, kept)) == 0xFFFF &&
        std::bit_cast<uint32_t>(velocity) == std::bit_cast<uint32_t>(v.heldVelocity))
        return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v.heldFrom), from);
    v.heldVelocity = velocity;
    v.heldSeconds = EnvelopeTiming::time(p.decay);
    v.heldSustain = sustainOf(p, peakOf(p, velocity));
    v.heldKept = 1;
}

namespace
{

// The tests of stretchEnd for four frames from k, without its early end: each lane set where the
// gate is open and no trigger rises.
[[gnu::always_inline]] inline __m128 holdsFour(const float* gate, const float* trig, __m128 open, __m128 rise,
                                               int32_t k) noexcept
{
    return _mm_andnot_ps(_mm_cmpgt_ps(_mm_loadu_ps(trig + k), rise),
                         _mm_cmpgt_ps(_mm_loadu_ps(gate + k), open));
}

// EnvelopeHold::holdsThrough, inlined into the held sustain's road; a whole sub-block, the usual
// call, unrolled.
[[gnu::always_inline]] inline bool heldSustainThrough(const float* gate, const float* trig, float on,
                                                      int32_t n) noexcept
{
    const __m128 open = _mm_set1_ps(kGateOpen);
    const __m128 rise = _mm_set1_ps(on);
    if (n == Q3Mod::kControlValues)
        return _mm_movemask_ps(_mm_and_ps(
                   _mm_and_ps(holdsFour(gate, trig, open, rise, 0), holdsFour(gate, trig, open, rise, 4)),
                   _mm_and_ps(holdsFour(gate, trig, open, rise, 8),
                              holdsFour(gate, trig, open, rise, 12)))) == 0xF;
    __m128 holds = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int32_t k = 0; k < n; k += 4)
        holds = _mm_and_ps(holds, holdsFour(gate, trig, open, rise, k));
    return _mm_movemask_ps(holds) == 0xF;
}

// fillValues, a whole sub-block unrolled.
[[gnu::always_inline]] inline void fillHeldValues(float* to, int32_t n, float value) noexcept
{
    if (n != Q3Mod::kControlValues)
    {
        fillValues(to, n, value);
        return;
    }
    // four stores written out: a loop over the offsets was kept as a loop
    const __m128 four = _mm_set1_ps(value);
    _mm_storeu_ps(to, four);
    _mm_storeu_ps(to + 4, four);
    _mm_storeu_ps(to + 8, four);
    _mm_storeu_ps(to + 12, four);
}

} // namespace

// render's road through such a call: prepareCall's trigger, thresholds and levels; not fresh, so no
// reset and a gain step of (1 - 1) / n, which applyGain skips; refreshStage's enterDecay with a
// factor of 1 (no Vary 2 of those that scale the gain or the times), whose time, rate and so
// coefficient the voice holds already (in the decay stage the coefficient's memo is enterDecay's);
// runHeldDecay's stretch over the whole span; the activity of its last frame and the clock fields.
// Inlined into renderVoice, its one caller: every held voice takes it in every sub-block.
[[gnu::always_inline]] inline bool Quenta3_Envelope::holdSustain(const HeldCall& c) const noexcept
{
    VoiceState& v = *c.v;
    const Params& p = *c.p;
    if (v.stage != kStageDecay || v.restart || v.pending || v.above || v.gain != 1.f ||
        v.timeStamp + 4 < c.g->totalTicks || p.triggerMode == kTriggerOneShot ||
        (p.vary2Type >= kVary2Gain && p.vary2Type <= kVary2Stretch) || c.fs != v.memoRate)
        return false;
    // kept whichever road the call takes: the state stays that of the full call
    keepHeldLevels(v, p, c.velocity[0]);
    if (!gHeldSustainRoad.load(std::memory_order_relaxed) || v.heldSeconds != v.memoSeconds) return false;
    // a Release trigger is the gate, which rises above its level in every open frame: no stretch
    const TriggerPick trigger = pickTrigger(*c.g, p, c.first, c.gate);
    const double sustain = v.heldSustain;
    const double level = v.level;
    if (std::bit_cast<uint64_t>((level - sustain) * v.coefficient + sustain) !=
            std::bit_cast<uint64_t>(level) ||
        !heldSustainThrough(c.gate, trigger.trig, trigger.on, c.n)) // n: whole ticks
        return false;
    fillHeldValues(c.out, c.n, static_cast<float>(level));
    v.decayCounter += 4 * c.n;
    v.output = static_cast<float>(level);
    v.rising = v.falling = 0;
    v.waitingForGate = 0;
    if (c.g->gateFlags) c.g->gateFlags[c.row] = 1; // setActivity: the output row lies in the rows
    v.timeStamp = c.g->totalTicks;
    v.frames = c.n;
    return true;
}

void Quenta3_Envelope::renderVoice(int32_t* start, int32_t* count, circuitModule* record,
                                   globalData* g) noexcept
{
    if (!record || !record->module || !record->voiceData || !record->dataBlock || !g) return;
    auto* self = static_cast<Quenta3_Envelope*>(record->module);
    const int32_t row = self->getFirstModulationOutput();
    int32_t first = 0, n = 0;
    float* out = Q3Mod::beginSourceRender(*g, self->mUsage.isUsed(*g), row, start, count, first, n);
    if (!out) return;
    auto* v = static_cast<VoiceState*>(record->voiceData);
    const auto* p = static_cast<const Params*>(record->dataBlock);
    const float* gate = Q3Mod::sourceRow(*g, self->mGateSource) + first;
    const float* velocity = Q3Mod::sourceRow(*g, self->mVelocitySource) + first;
    const double fs = g->sampleRateD > 0.0 ? g->sampleRateD : g->sampleRate;
    if (self->holdSustain({g, v, p, out + first, first, n, row, gate, velocity, fs})) return;
    renderSpan(*record, *g, first, n);
}

// Apart from renderVoice, whose held road then sets up no frame for the call's block.
void Quenta3_Envelope::renderSpan(circuitModule& record, globalData& g, int32_t first, int32_t n) noexcept
{
    auto* self = static_cast<Quenta3_Envelope*>(record.module);
    Block b{};
    b.g = &g;
    b.v = static_cast<VoiceState*>(record.voiceData);
    b.p = static_cast<const Params*>(record.dataBlock);
    b.out = Q3Mod::outputRow(g, self->getFirstModulationOutput()) + first;
    b.first = first;
    b.n = n;
    b.row = self->getFirstModulationOutput();
    b.gate = Q3Mod::sourceRow(g, self->mGateSource) + first;
    b.velocity = Q3Mod::sourceRow(g, self->mVelocitySource) + first;
    b.key = Q3Mod::sourceRow(g, self->mKeyFollowSource) + first;
    b.fs = g.sampleRateD > 0.0 ? g.sampleRateD : g.sampleRate;
    self->render(b);
}

void Quenta3_Envelope::prepareCall(Block& b) noexcept
{
    const Params& p = *b.p;
    VoiceState& v = *b.v;
    // trigger signal and mode
    const TriggerPick trigger = pickTrigger(*b.g, p, b.first, b.gate);
    b.trig = trigger.trig;
    b.on = trigger.on;
    b.off = trigger.off;
    b.releaseMode = trigger.releaseMode;
    const int32_t source = p.triggerSource;
    b.gateTriggered = source == 0 || source == mGateSource;
    b.oneShot = p.triggerMode == kTriggerOneShot || b.releaseMode;

    // Vary 1
    const double d = p.vary1Depth / 100.0;
    b.ov = 1.0;
    if (p.vary1Type == kVary1Delay)
    {
        b.delayOn = true;
        b.delaySamples = static_cast<int32_t>(clampVarySeconds(EnvelopeTiming::delaySeconds(d)) * b.fs);
    }
    else if (p.vary1Type == kVary1Hold)
    {
        b.holdOn = true;
        b.holdSamples = static_cast<int32_t>(clampVarySeconds(p.vary1Depth * 5.0 * 0.01) * b.fs);
    }
    else if (p.vary1Type == kVary1Overshoot)
        b.ov = 1.0 + std::max(static_cast<double>(p.vary1Depth), 0.0) / 100.0;
    if (!std::isfinite(b.ov)) b.ov = 1.0;

    // Vary 2
    const double d2 = p.vary2Depth / 100.0;
    b.gainTarget = p.vary2Type == kVary2Gain ? static_cast<float>(d2) : 1.f;
    if (!std::isfinite(b.gainTarget)) b.gainTarget = 1.f;
    double exponent = 0.0;
    if (p.vary2Type == kVary2KeyScale)
        exponent = d2 * (60.0 * b.key[0]) / 12.0; // key - 60 with key = 60 KeyFollow + 60
    else if (p.vary2Type == kVary2Feedback)
        exponent = 3.0 * d2 * v.output;
    else if (p.vary2Type == kVary2Stretch)
        exponent = 3.0 * d2;
    b.factor = std::isfinite(exponent) ? std::exp2(std::clamp(exponent, -30.0, 30.0)) : 1.0;

    b.peak = peakOf(p, b.velocity[0]);
    b.sustain = sustainOf(p, b.peak);
    b.mayEnd = true;
}

void Quenta3_Envelope::render(Block& b) noexcept
{
    VoiceState& v = *b.v;
    prepareCall(b);
    b.fresh = v.timeStamp + 4 < b.g->totalTicks;
    if (b.fresh)
    {
        resetVoice(v);
        v.gain = b.gainTarget;
        b.gainStep = 0.f;
        b.ramp = false;
        while (b.firstFrame < b.n && !(b.gate[b.firstFrame] > kGateOpen))
            b.out[b.firstFrame++] = 0.f;
        v.rising = v.pending = 0;
        if (v.above)
        {
            v.above = 0;
            v.falling = 1;
        }
    }
    else
    {
        b.gainStep = (b.gainTarget - v.gain) / static_cast<float>(b.n);
        b.ramp = b.gainStep != 0.f;
    }
    b.restartAt = v.restart ? restartFrame(b) : -1;
    if (b.restartAt == 0 || (b.fresh && b.trig[0] == 1.f && !b.releaseMode))
        startAttack(b, 0);
    else
        refreshStage(b);
    if (b.restartAt == 0) b.restartAt = -1; // taken
    for (int32_t i = b.firstFrame; i < b.n;)
    {
        const int32_t held = v.stage == kStageDecay ? runHeldDecay(b, i) : i;
        if (held > i)
        {
            i = held;
            continue;
        }
        runFrame(b, i);
        ++i;
    }
    if (b.firstFrame < b.n) Q3Mod::setActivity(*b.g, b.row, b.active ? 1 : 0); // the last frame's
    applyGain(b);
    v.restart = 0;
    v.timeStamp = b.g->totalTicks;
    v.frames = b.n;
}

// A gate event arrives before the call whose sub-block holds its note: the restart waits for the
// note's own frame, where the voice's trigger rises (or, lacking one, its gate opens).
int32_t Quenta3_Envelope::restartFrame(const Block& b) const noexcept
{
    const float* trigger = Q3Mod::sourceRow(*b.g, mTriggerSource) + b.first;
    for (int32_t i = b.firstFrame; i < b.n; ++i)
        if (trigger[i] >= 1.f) return i;
    for (int32_t i = b.firstFrame; i < b.n; ++i)
        if (b.gate[i] > kGateOpen) return i;
    return b.firstFrame;
}

void Quenta3_Envelope::refreshStage(Block& b) noexcept
{
    VoiceState& v = *b.v;
    switch (v.stage)
    {
    case kStageDelay:
        b.delaySamples = static_cast<int32_t>(std::min(b.delaySamples * b.factor, 1e9));
        break;
    case kStageAttack:
        enterAttackStage(b);
        break;
    case kStageHold:
        b.holdSamples = static_cast<int32_t>(std::min(b.holdSamples * b.factor, 1e9));
        break;
    case kStageDecay:
        enterDecay(b);
        break;
    default:
        startRelease(b);
        break;
    }
}

void Quenta3_Envelope::enterAttackStage(Block& b) noexcept
{
    VoiceState& v = *b.v;
    v.stage = kStageAttack;
    v.attackTime = EnvelopeTiming::time(b.p->attack) * b.factor;
    v.coefficient = stageCoefficient(v, kAttackRatio, v.attackTime, b.fs);
}

void Quenta3_Envelope::enterDecay(Block& b) noexcept
{
    VoiceState& v = *b.v;
    v.stage = kStageDecay;
    v.decayTime = EnvelopeTiming::time(b.p->decay) * b.factor;
    v.coefficient = stageCoefficient(v, kFallRatio, v.decayTime, b.fs);
}

void Quenta3_Envelope::startRelease(Block& b) noexcept
{
    VoiceState& v = *b.v;
    v.stage = kStageRelease;
    double seconds = EnvelopeTiming::time(b.p->release) * b.factor;
    // a voice-ending envelope that is already silent lets its voice go sooner
    if (v.output < kQuarterReleaseBelow && Q3Mod::isSelectedEndingSource(*b.g, b.row)) seconds *= 0.25;
    v.coefficient = stageCoefficient(v, kFallRatio, seconds, b.fs);
}

void Quenta3_Envelope::startAttack(Block& b, int32_t i) noexcept
{
    VoiceState& v = *b.v;
    b.peak = peakOf(*b.p, b.velocity[i]);
    b.sustain = sustainOf(*b.p, b.peak);
    if (b.gate[i] <= kGateOpen && !b.releaseMode)
    {
        startRelease(b);
        return;
    }
    if (b.p->vary1Type == kVary1Delay)
    {
        if (b.g->restarting) resetVoice(v);
        startRelease(b); // the level keeps decaying during the delay
        v.stage = kStageDelay;
        v.delayCounter = 0;
        return;
    }
    const float before = v.output;
    if (b.g->restarting) resetVoice(v);
    const double d = b.p->vary1Depth / 100.0;
    if (b.p->vary1Type == kVary1Init)
    {
        v.level = std::isfinite(d) ? d : 0.0;
        v.output = static_cast<float>(v.level);
    }
    else if (b.p->vary1Type == kVary1Stack && std::isfinite(d))
        b.ov = 1.0 + std::min(d * before, 1.0); // for the rest of this call
    v.attackCounter = 0;
    enterAttackStage(b);
}

bool Quenta3_Envelope::detectTrigger(Block& b, int32_t i) noexcept
{
    VoiceState& v = *b.v;
    float value;
    if (v.waitingForGate && b.gate[i] < kGateOpen)
        value = -1.f;
    else
    {
        v.waitingForGate = 0;
        value = b.trig[i];
    }
    v.rising = v.falling = 0;
    if (value > b.on && !v.above) v.rising = v.above = v.pending = 1;
    if (value < b.off && v.above)
    {
        v.above = 0;
        v.falling = 1;
    }
    if (b.releaseMode)
    {
        if (v.above) b.mayEnd = false;
        if (!v.falling) return false;
        v.pending = 0;
        return true;
    }
    if (!v.pending || !(b.gate[i] > kGateOpen)) return false;
    v.pending = 0;
    return true;
}

void Quenta3_Envelope::runFrame(Block& b, int32_t i) noexcept
{
    VoiceState& v = *b.v;
    b.active = true;
    const bool waited = v.waitingForGate != 0;
    const bool restartHere = i == b.restartAt;
    if (restartHere && v.stage != kStageDecay && v.stage != kStageRelease) startAttack(b, i);
    const bool fires = detectTrigger(b, i) || restartHere;
    const bool gateClosed = b.gate[i] <= kGateOpen && !v.restart && !b.oneShot;
    const double top = b.peak * b.ov;
    double out = v.output;
    switch (v.stage)
    {
    case kStageDelay:
        v.delayCounter += 4;
        v.level = (v.level + kLevelBias) * v.coefficient - kLevelBias;
        out = std::max(v.level, 0.0);
        if (v.delayCounter >= b.delaySamples || !b.delayOn) enterAttackStage(b);
        if (gateClosed) startRelease(b);
        break;
    case kStageHold:
        v.delayCounter += 4;
        v.level = (v.level - top) * v.coefficient + top;
        out = v.level;
        if (!b.holdOn || v.delayCounter >= b.holdSamples) enterDecay(b);
        if (gateClosed) startRelease(b);
        break;
    case kStageDecay:
        v.decayCounter += 4;
        v.level = (v.level - b.sustain) * v.coefficient + b.sustain;
        out = v.level;
        if (fires)
            startAttack(b, i);
        else if (gateClosed)
            startRelease(b);
        if (b.oneShot && std::fabs(out - b.sustain) < kOneShotTolerance) startRelease(b);
        break;
    case kStageRelease:
        v.level = (v.level + kLevelBias) * v.coefficient - kLevelBias;
        out = std::max(v.level, 0.0);
        if (fires)
            startAttack(b, i);
        else if (out < kReleaseFloor && b.mayEnd && b.gate[i] <= kGateOpen)
        {
            b.active = false;
            if (!waited && !b.gateTriggered) v.rising = v.above = v.falling = v.pending = 0;
        }
        break;
    default:
        break;
    }
    if (v.stage == kStageAttack)
    {
        const double top2 = b.peak * b.ov; // a stacked start changes ov
        v.attackCounter += 4;
        v.level = (v.level - 1.5 * top2) * v.coefficient + 1.5 * top2;
        out = v.level;
        if (b.gate[i] > kGateOpen || v.restart || b.oneShot)
        {
            if (out >= top2)
            {
                out = v.level = top2;
                if (b.holdOn)
                {
                    v.stage = kStageHold;
                    v.delayCounter = 0;
                }
                else
                    enterDecay(b);
            }
        }
        else
            startRelease(b);
    }
    v.output = static_cast<float>(out);
    b.out[i] = v.output;
}

int32_t EnvelopeHold::stretchEnd(const float* gate, const float* trig, float on, int32_t from,
                                 int32_t to) noexcept
{
    const __m128 open = _mm_set1_ps(kGateOpen);
    const __m128 rise = _mm_set1_ps(on);
    int32_t k = from;
    for (; k + 4 <= to; k += 4)
    {
        // ordered compares, as the frame's own tests: false for a NaN
        const __m128 holds = _mm_andnot_ps(_mm_cmpgt_ps(_mm_loadu_ps(trig + k), rise),
                                           _mm_cmpgt_ps(_mm_loadu_ps(gate + k), open));
        const auto mask = static_cast<uint32_t>(_mm_movemask_ps(holds));
        if (mask != 0xFu) return k + std::countr_one(mask);
    }
    while (k < to && gate[k] > kGateOpen && !(trig[k] > on))
        ++k;
    return k;
}

bool EnvelopeHold::holdsThrough(const float* gate, const float* trig, float on, int32_t n) noexcept
{
    return heldSustainThrough(gate, trig, on, n);
}

// The frames from i on that runFrame would take through a plain decay step: gate open, no restart,
// no trigger edge that fires, neither one-shot nor release-triggered. Their level steps and edge
// bookkeeping are runFrame's, without its branches per frame; returns the first frame not taken.
int32_t Quenta3_Envelope::runHeldDecay(Block& b, int32_t i) noexcept
{
    VoiceState& v = *b.v;
    if (v.stage != kStageDecay || v.pending || b.oneShot || b.releaseMode) return i;
    const double sustain = b.sustain, coefficient = v.coefficient;
    double level = v.level;
    int32_t counter = v.decayCounter;
    uint8_t above = v.above, falling = v.falling;
    int32_t k = i;
    // a level the step keeps (the sustain level reached) with no trigger above: each frame writes
    // it, and only the gate and a trigger rising end the stretch
    if (above == 0 &&
        std::bit_cast<uint64_t>((level - sustain) * coefficient + sustain) == std::bit_cast<uint64_t>(level))
    {
        // up to a restart at or after i, else to the span's end
        const int32_t end = b.restartAt >= i && b.restartAt < b.n ? b.restartAt : b.n;
        k = EnvelopeHold::stretchEnd(b.gate, b.trig, b.on, i, end);
        fillValues(b.out + i, k - i, static_cast<float>(level));
        counter += 4 * (k - i);
        falling = 0;
    }
    else
        for (; k < b.n && k != b.restartAt; ++k)
        {
            const float value = b.trig[k];
            if (!(b.gate[k] > kGateOpen) || (value > b.on && !above)) break;
            falling = value < b.off && above ? 1 : 0;
            if (falling) above = 0;
            counter += 4;
            level = (level - sustain) * coefficient + sustain;
            b.out[k] = static_cast<float>(level);
        }
    if (k == i) return i;
    v.level = level;
    v.decayCounter = counter;
    v.output = b.out[k - 1];
    v.above = above;
    v.falling = falling;
    v.rising = 0;
    v.waitingForGate = 0;
    b.active = true;
    return k;
}

void Quenta3_Envelope::applyGain(Block& b) noexcept
{
    VoiceState& v = *b.v;
    if (v.gain == 1.f && !b.ramp) return;
    for (int32_t i = 0; i < b.n; ++i)
    {
        v.gain += b.gainStep;
        b.out[i] *= v.gain;
    }
    if (b.ramp) v.gain = b.gainTarget; // no drift from the summed steps
}
