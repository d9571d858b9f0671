/*
 * Supplies the control side of a drawable envelope module: its parameters and their texts, the
 * reset of its voices, gate handling and the upkeep of its curve data. Gate messages leave a
 * pending value that the gate handler later reads, and that handler only sets flags and values in
 * a voice's state for rendering to pick up. Curve edits travel from the geometry object into the
 * morph object when a block is prepared. Init must run before the module is used, since it
 * resolves the modulation rows and then resets voices and the shared Single state through
 * activate.
 */
#include "Modulation/Quenta3_MSEG.h"

#include "Core/Log/HB_STD.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Model/HB_Circuit.h"
#include "Modulation/Quenta3_MSEG_Geometry.h"
#include "Patch/HB_ModSourceName.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kContinuous = 0xF;
constexpr uint32_t kSelector = 0x14;
constexpr uint32_t kWavePlotType = 260; // complex, data only

// A name's position is the parameter value, so these lists, the ranges in the parameter table and
// the counts in getOptionNames must change together: four time bases, range 0 to 3, count 4.
const HB_Name32 kTimeBaseNames[] = {"Sixteenth", "Quarters", "Notes", "Seconds"};
const HB_Name32 kTriggerNames[] = {"Poly", "Single", "Global"};
const HB_Name32 kReleaseModeNames[] = {"Continue", "Immediate", "Adaptive"};
const HB_Name32 kListenNames[] = {"Live", "Edit"};
const HB_Name32 kLoopNames[] = {"Normal", "Infinite"};

const HB_parameter* parameterTable()
{
    using P = HB_parameter;
    // Rows are looked up by parameter number, so their order must follow the parameter enum; a row
    // moved here would give its name and range to another parameter. Built once on the first call
    // and shared by all instances.
    static const HB_parameter table[Quenta3_MSEG::kNumParams] = {
        P("TimeBse", "Time Base", k_int, kUnitGeneric, 0.f, 3.f, 1.f).withFlags(kParamFlagAutomatable),
        P("Trigger", "Trigger", k_int, kUnitGeneric, 0.f, 2.f, 0.f).withFlags(kParamFlagAutomatable),
        P("EnvMtr", "Envelope Meter", k_meter, kUnitGeneric, 0.f, 1.f, 0.f),
        P("Attack", "Attack Rate", k_float, kUnitCustom, -4.f, 4.f, 0.f).withFlags(kContinuous),
        P("Loop", "Loop Rate", k_float, kUnitCustom, -4.f, 4.f, 0.f).withFlags(kContinuous),
        P("LoopCF", "Loop Crossfade", k_float, kUnitGeneric, -100.f, 100.f, 0.f).withFlags(kContinuous),
        P("Release", "Release Rate", k_float, kUnitCustom, -4.f, 4.f, 0.f).withFlags(kContinuous),
        P("RelMode", "Release Mode", k_int, kUnitGeneric, 0.f, 2.f, 0.f).withFlags(kParamFlagAutomatable),
        P("Vel", "Velocity", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(kContinuous),
        P("CMorph", "Curve Morph", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(kContinuous),
        P("MrphSrc", "Morph Mod Source", k_int, kUnitGeneric, 0.f, 0.f, 0.f)
            .withFlags(kSelector)
            .withLinkedName("MrphDpt"),
        P("MrphDpt", "Morph Mod Depth", k_float, kUnitGeneric, -100.f, 100.f, 0.f)
            .withFlags(kContinuous)
            .withLinkedName("CMorph"),
        P("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f, 188.f, 1.f)
            .withFlags(kParamFlagHidden),
        P("Listen", "Listen", k_int, kUnitGeneric, 0.f, 1.f, 0.f).withFlags(0x180),
        P("WvPlot", "Wave Plot", kWavePlotType, kUnitGeneric, 0.f, 8584.f, 1.f)
            .withFlags(kParamFlagNoKeyboard),
        P("WvUpd", "Wave Update", k_meter, kUnitGeneric, 0.f, 1.f, 0.f),
        P("LivePhs", "Live Phase", k_int, kUnitGeneric, 0.f, 1.f, 1.f).withFlags(kParamFlagNoPreset),
        P("iLoop", "Infinite Loop", k_int, kUnitGeneric, 0.f, 1.f, 0.f).withFlags(kParamFlagAutomatable),
        P("LoopVis", "Infinite Loop Visible", k_int, kUnitGeneric, 0.f, 1.f, 1.f)
            .withFlags(kParamFlagNoKeyboard),
        P("RelVis", "Release Params Visible", k_int, kUnitGeneric, 0.f, 1.f, 1.f)
            .withFlags(kParamFlagNoKeyboard),
    };
    return table;
}

} // namespace

Quenta3_MSEG::Quenta3_MSEG(HB_AudioMan* owner, const char* name, int32_t index) : HB_AudioObject(owner, name)
{
    // Counter -1 says the snapshot belongs to no block, so that a reader finds a complete but
    // empty state from the start.
    SingleShared single{};
    single.counter = -1;
    mSingle.write(single);
    // Names count from one: index 0 gives "M1Geo1: MSEG1 Geometry 1".
    const int32_t number = index + 1;
    writeDescriptor(number);
    setModuleProperties(kTypeFlags, kNumParams, 2, 1, 1);
    char geometryName[64];
    std::snprintf(geometryName, sizeof(geometryName), "M%dGeo1: MSEG%d Geometry 1", number, number);
    mGeometry = new Quenta3_MSEG_Geometry(owner, geometryName); // holds its defaults
    mGeometry->markCurvesChanged(); // the first block builds the morph
    UnoSpline::Array fallback;
    // Needs the geometry's defaults in place. The one copy seeds both the morph and the published
    // curve, so both hold a full curve before the first update.
    std::memcpy(static_cast<void*>(&fallback), mGeometry->getParameterData(1), sizeof(fallback));
    mMorph = std::make_unique<Quenta3_MSEG_CurveMorph>(fallback);
    mPublished.write(fallback);
    add(mGeometry);
    mPlot = std::make_unique<HB_DataGraphWavePlot>();
}

Quenta3_MSEG::~Quenta3_MSEG() = default;

void Quenta3_MSEG::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // Gate messages end here and do not reach the base class. A newer message overwrites a pending
    // one; 1 stands for on, 2 for on-off, 0 for nothing pending.
    if (message == kMessageGateOn || message == kMessageGateOnOff)
    {
        mPendingGate.store(message == kMessageGateOn ? 1 : 2, std::memory_order_relaxed);
        return;
    }
    // Zero or less raises the flag, a positive value lowers it. While it is up, prepareBlock
    // leaves the curves alone. The message still goes on to the base class.
    if (message == HB_Message_StateSet) mStateSet.store(value <= 0, std::memory_order_release);
    HB_AudioObject::receiveMessage(sender, message, value, data);
}

void Quenta3_MSEG::init()
{
    mUsage = Q3Mod::UsageBit::forSource(getFirstModulationOutput());
    if (HB_AudioMan* engine = getOwner())
    {
        // Rows are found by name. Without an engine they keep their earlier values.
        mGateRow = engine->findModulationSource("Gate");
        mTriggerRow = engine->findModulationSource("Trigger");
        mVelocityRow = engine->findModulationSource("Velocity");
    }
    activate();
}

void Quenta3_MSEG::activate()
{
    // The slot count is not asked for: the loop ends at the first slot without a state.
    for (int32_t slot = 0; VoiceState* v = getVoiceState(slot); ++slot)
    {
        *v = VoiceState{};
        v->time = 1e9; // far past any curve end: silent until a start
    }
    SingleShared single{};
    single.counter = -1;
    mSingle.write(single);
    // The claim has to be reset with the state: a block whose counter equals the old claim would
    // be taken for claimed, and no voice would publish it.
    mSingleClaim.store(-1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* Quenta3_MSEG::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &parameterTable()[index] : nullptr;
}

HB_ValueToString::ValueString Quenta3_MSEG::getValueString(int32_t index, HB_ParamValue value)
{
    // The three rates are powers of two: -4 shows "x 0.06", 0 shows "x 1.00" and 4 shows "x
    // 16.00". All other parameters use the base class text.
    if (index != kParamAttack && index != kParamLoop && index != kParamRelease)
        return HB_AudioObject::getValueString(index, value);
    char text[40];
    std::snprintf(text, sizeof(text), "x %.2f", std::exp2(static_cast<double>(value.toFloat())));
    return HB_ValueToString::ValueString(text, "", "{value} {unit}");
}

int32_t Quenta3_MSEG::getOptionNames(int32_t index, const HB_Name32** names)
{
    const HB_Name32* list = nullptr;
    int32_t count = 0;
    switch (index)
    {
    case kParamTimeBase:
        list = kTimeBaseNames;
        count = 4;
        break;
    case kParamTrigger:
        list = kTriggerNames;
        count = 3;
        break;
    case kParamReleaseMode:
        list = kReleaseModeNames;
        count = 3;
        break;
    case kParamListen:
        list = kListenNames;
        count = 2;
        break;
    case kParamInfiniteLoop:
        list = kLoopNames;
        count = 2;
        break;
    default:
        break;
    }
    // A caller that wants only the count may pass null. Parameters without a list give a null list
    // and 0.
    if (names) *names = list;
    return count;
}

void* Quenta3_MSEG::getParameterPointer(int32_t index)
{
    Params* p = params();
    // These live in the module itself, so they resolve even when there is no parameter block; the
    // wave plot has no pointer at all. The parameters below need the block and give null without
    // it.
    switch (index)
    {
    case kParamMeter:
        return &mMeter;
    case kParamDescriptor:
        return &mDescriptor;
    case kParamWaveUpdate:
        return &mWaveUpdate;
    case kParamWavePlot:
        return nullptr;
    default:
        break;
    }
    if (!p) return nullptr;
    switch (index)
    {
    case kParamTimeBase:
        return &p->timeBase;
    case kParamTrigger:
        return &p->trigger;
    case kParamAttack:
        return &p->attack;
    case kParamLoop:
        return &p->loop;
    case kParamLoopCrossfade:
        return &p->loopCrossfade;
    case kParamRelease:
        return &p->release;
    case kParamReleaseMode:
        return &p->releaseMode;
    case kParamVelocity:
        return &p->velocity;
    case kParamCurveMorph:
        return &p->curveMorph;
    case kParamMorphSource:
        return &p->morphSource;
    case kParamMorphDepth:
        return &p->morphDepth;
    case kParamListen:
        return &p->listen;
    case kParamLivePhase:
        return &p->livePhase;
    case kParamInfiniteLoop:
        return &p->infiniteLoop;
    case kParamLoopVisible:
        return &p->loopVisible;
    case kParamReleaseVisible:
        return &p->releaseVisible;
    default:
        return nullptr;
    }
}

HB_ProcessFunction Quenta3_MSEG::getProcessFunction(globalData*)
{
    return &Quenta3_MSEG::render;
}

// The usage word and mask are resolved in init, so init has to run before this is asked for.
HB_UnusedRun Quenta3_MSEG::getUnusedRun() noexcept
{
    return {&Quenta3_MSEG::render, &Q3Mod::markSourceIdle, mUsage.word, mUsage.mask,
            HB_UnusedRun::Effect::kMarksFirstRow};
}

void Quenta3_MSEG::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    // The base class goes first so that the two fields set below are the ones that stay.
    HB_AudioObject::getModulationSourceLabel(output, label);
    if (!label) return;
    label->flags = kOutputKind;
    label->valueCount = 1;
}

// ---------------------------------------------------------------------------------------------
// Gate events and the block preparation

void Quenta3_MSEG::handleGateFields(int32_t* voice, int32_t* state, float* value, float*, void*)
{
    if (!voice || !state) return;
    const Params* p = params();
    // Only Single is special here; every other trigger mode, or a missing parameter block, acts on
    // the voice's own state.
    const bool single = p && p->trigger == kSingle;
    VoiceState* v = getVoiceState(*voice);
    if (!v) return;
    // States 1 and 3 start, 0 releases, and other values change nothing.
    if (*state == 1 || *state == 3)
    {
        // Set on the played voice before Single switches to slot 0, so each voice keeps its own
        // velocity. A non-finite velocity is dropped and the previous one stays.
        v->gainInit = 1;
        if (value && std::isfinite(*value)) v->velocity = *value;
        if (single)
        {
            // In Single, one message gives one start: the first voice to arrive restarts slot 0
            // and clears the pending value, and voices arriving after it find 0 and leave.
            if (mPendingGate.load(std::memory_order_relaxed) == 0) return;
            v = getVoiceState(0);
        }
        mPendingGate.store(0, std::memory_order_relaxed);
        v->gate = 1;
        v->needsStart = 1;
    }
    else if (*state == 0)
    {
        if (single)
        {
            // Only a pending on-off message closes the shared gate. The 2 is left standing, so an
            // on event that follows can still use it to restart slot 0.
            if (mPendingGate.load(std::memory_order_relaxed) != 2) return;
            v = getVoiceState(0);
        }
        v->gate = 0;
    }
}

bool Quenta3_MSEG::prepareBlock() noexcept
{
    const bool stateSet = mStateSet.load(std::memory_order_acquire);
    // The flag is tested first so that a change mark is not taken while the state is being set; it
    // waits for a later block. Taking the mark uses it up, so a failed update has to put it back
    // or the edit would be lost.
    if (!stateSet && mGeometry && mGeometry->takeCurvesChanged() && !mMorph->update(*mGeometry))
        mGeometry->markCurvesChanged(); // a curve was being written: next block
    mSkip.store(stateSet, std::memory_order_relaxed);
    return stateSet;
}

bool Quenta3_MSEG::alertDue(std::atomic<uint32_t>& calls) noexcept
{
    // The count before the increment is tested, so the very first call is due, then every
    // kAlertEvery-th one. Concurrent callers get different counts.
    return calls.fetch_add(1, std::memory_order_relaxed) % kAlertEvery == 0;
}

bool Quenta3_MSEG::tryClaimSingle(int64_t counter) noexcept
{
    int64_t seen = mSingleClaim.load(std::memory_order_relaxed);
    // With the claim at 7, two voices asking for block 8 may both read 7; one swaps in 8 and gets
    // true, the other's exchange fails. A later caller reads 8 and gets false without trying. The
    // strong form matters: a spurious failure could leave the block without a publisher.
    return seen != counter && mSingleClaim.compare_exchange_strong(seen, counter, std::memory_order_acq_rel);
}

bool Quenta3_MSEG::isEndingSource(const globalData& g) const noexcept
{
    return Q3Mod::isSelectedEndingSource(g, getFirstModulationOutput());
}
