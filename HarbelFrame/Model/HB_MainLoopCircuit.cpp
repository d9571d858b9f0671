/*
 * Runs a circuit as the main loop of the engine and turns six MIDI controllers into modulation
 * signals. An event only sets a controller's target; mainLoopProcess then moves the current values
 * towards their targets, writes them to the modulation rows and runs the collected modules, which
 * thus find this span's controls in place. A silence gate can replace that run with one that
 * starts at the first module marked as moving in silence. Both runs share the controller state,
 * whose address setup finds, and the mover marks, which are positions in the collected list.
 * Parameters of its own precede those of the base circuit.
 */
#include "Model/HB_MainLoopCircuit.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Render/HB_SilenceGate.h"
#include "Model/HB_ParameterProcessor.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <xmmintrin.h>

namespace
{

constexpr uint32_t kMainLoopFlags = kAOFlagCircuit | kAOFlagMidiEvents;
constexpr int32_t kControlValues = 16; // per modulation row and 64-sample block, one per 4 samples
constexpr int32_t kMaxTicks = 4;       // 16-sample ticks per block
// Closer than this to the target, a controller lands on it.
constexpr float kSnapDistance = std::bit_cast<float>(0x38800200u); // 6.103888e-05
// Derived from the array itself, so the bounds checks before writes to modValues follow any change
// of its size.
constexpr int32_t kNumModValues = static_cast<int32_t>(sizeof(globalData::modValues) / sizeof(float));

// The index of an entry is the source number, used alike for labels, controller state and
// modulation rows.
struct SourceDescription
{
    const char* label;
    uint32_t kind;              // bits 16..19 the kind of source; bit 0 bipolar
    int32_t eventType;          // the MIDI event type that feeds it
    const char* bipolarSetting; // the core parameter that makes a control bipolar, or none
};

// The four controls have to stay next to each other: convertPolarity reaches them as kControlA
// plus 0 to 3. PitchW carries bit 0 in its constant and so is labelled bipolar whatever the
// settings say; the controls get that bit from isControlBipolar.
constexpr SourceDescription kSources[HB_MainLoopCircuit::kNumSources] = {
    {"ModWhl", 0x0006000A, 5, nullptr}, {"PitchW", 0x0005000B, 4, nullptr}, {"CtrlA", 0x0007000A, 18, "bCA"},
    {"CtrlB", 0x0007000A, 19, "bCB"},   {"CtrlC", 0x0007000A, 20, "bCC"},   {"CtrlD", 0x0007000A, 21, "bCD"},
};
constexpr uint32_t kOtherSourceKind = 0x000A0000;
constexpr char kCoreModuleKey[] = "VAzad";

// The table is built on the first call and kept. Its order has to match kParamOutput, kParamRandom
// and kParamRandomize, because getParamInfo indexes it while getParameterPointer goes by those
// constants.
const HB_parameter* ownParameters()
{
    static const HB_parameter table[HB_MainLoopCircuit::kNumOwnParameters] = {
        HB_parameter("CcOp", "Output", kUnitGeneric).withFloatRange(0.f, 200.f, 100.f).withFlags(0x7),
        HB_parameter("RnDm", "Random", kUnitGeneric).withFloatRange(0.f, 100.f, 10.f).withFlags(0x403),
        HB_parameter("RnDmB", "Randomize", kUnitGeneric).withIntRange(0, 1, 0).withFlags(0x2480),
    };
    return table;
}

// Multiples of 16 stay as they are: 32 gives 32, 33 gives 48.
int32_t roundUpTo16Bytes(int32_t bytes)
{
    return (bytes + 15) & ~15;
}

// The slope a controller takes this sub-block of m control values; may land it on the target.
float nextSlope(int32_t mode, float target, float& current, float previous, int32_t m, float period) noexcept
{
    // The slope is per control value, not per sample. For a distance of 0.8 over 16 values, OFF
    // gives 0.05 and arrives at the end of the span; LIGHT gives 0.015 and leaves 70 percent of
    // the distance for later spans.
    const float d = target - current;
    if (mode == HB_MainLoopCircuit::kSmoothingOff) return m > 0 ? d / static_cast<float>(m) : 0.f;
    if (mode == HB_MainLoopCircuit::kSmoothingLight)
        return m > 0 ? static_cast<float>(static_cast<double>(d) * 0.3 / m) : 0.f;
    // SMOOTH (and any unknown mode): faster the further away, never slower than before
    float k = (1.05f - std::fabs(d)) * 0.5f;
    // k shrinks as the distance grows. With a period of 1/48000, a distance of 0.05 gives k = 0.25
    // and a slope of 0.00005, while a distance of 1 gives k = 0.000625 and a slope of 0.4.
    k *= k;
    const float x = 12.f * period * d / k;
    // Keeping the larger slope stops the approach from slowing down as the distance shrinks. The
    // old slope is kept whatever its sign, so whoever changes the target has to zero it first, as
    // handleEventFields does.
    const float slope = std::fabs(previous) >= std::fabs(x) ? previous : x;
    // Where the span would end. From 0 to a target of 1 with slope 0.4 and 16 values this is 6.4,
    // past the target, so the controller lands at once.
    const float projection = current + slope * static_cast<float>(m);
    // a slope without bound (|d| = 1.05 makes k 0) passes any target
    const bool passes = !std::isfinite(projection) || (d > 0.f ? projection > target : projection < target);
    if (!passes) return slope;
    // Landing happens before any value is written: smoothSource sees slope 0 and fills the whole
    // span with the target.
    current = target;
    return 0.f;
}

// m copies of value, four to a store; a whole row (kControlValues, the steady controller's
// every block) in four stores without a loop
[[gnu::always_inline]] inline void fillRow(float* values, int32_t m, float value) noexcept
{
    const __m128 v = _mm_set1_ps(value);
    if (m == kControlValues)
    {
        // Unaligned stores, so the row needs no 16-byte alignment.
        _mm_storeu_ps(values, v);
        _mm_storeu_ps(values + 4, v);
        _mm_storeu_ps(values + 8, v);
        _mm_storeu_ps(values + 12, v);
        return;
    }
    int32_t k = 0;
    for (; k + 4 <= m; k += 4)
        _mm_storeu_ps(values + k, v);
    // Takes the one to three values left when m is not a multiple of 4.
    for (; k < m; ++k)
        values[k] = value;
}

// The same finite bits: smoothSource would find no distance, stop and fill (an infinity's
// distance is a NaN, which it smooths).
bool restsOnTarget(float target, float current) noexcept
{
    // Comparing bits tells +0 from -0; that pair goes through smoothSource, where the distance of
    // 0 makes current take the target's own bits.
    return std::bit_cast<uint32_t>(target) == std::bit_cast<uint32_t>(current) && std::isfinite(target);
}

// One controller over m control values (written to values when there is a row for them).
void smoothSource(int32_t mode, float target, float& current, float& slope, int32_t m, float period,
                  float* values) noexcept
{
    const float d = target - current;
    if (d == 0.f || std::fabs(d) < kSnapDistance)
    {
        // Taking over the target exactly lets the next span pass restsOnTarget and skip the
        // smoothing.
        current = target;
        slope = 0.f;
    }
    else
        slope = nextSlope(mode, target, current, slope, m, period);

    // Tested after nextSlope, which may just have moved current to the target; the fill then uses
    // the new value.
    if (slope == 0.f)
    {
        if (values) fillRow(values, m, current);
        return;
    }
    for (int32_t k = 0; k < m; ++k)
    {
        // Stepping before storing makes the last value written equal to the current that the next
        // span starts from, so no value repeats at the seam.
        current += slope;
        if (values) values[k] = current;
    }
    // Catches the rounding left by OFF and ends the LIGHT approach, which shrinks the distance by
    // 0.7 per span and would otherwise creep on: from a distance of 1 it lands after about 28
    // spans.
    if (std::fabs(target - current) < kSnapDistance)
    {
        current = target;
        slope = 0.f;
    }
}

// Maps 0..1 to -1..1, so 0.75 becomes 0.5; input outside the range is clamped.
float toBipolar(float x)
{
    return std::clamp((x - 0.5f) * 2.f, -1.f, 1.f);
}

// The inverse of toBipolar within the ranges: 0.5 becomes 0.75 again.
float toUnipolar(float x)
{
    return std::clamp(x * 0.5f + 0.5f, 0.f, 1.f);
}

// The relaxed load gives one whole value of the switches but orders no other memory, so a set bit
// says nothing about the state of other fields.
bool isModuleProcessed(circuitModule& record) noexcept
{
    return (std::atomic_ref<uint32_t>(record.switches).load(std::memory_order_relaxed) &
            circuitModule::kProcessBit) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction, memory and parameters

HB_MainLoopCircuit::HB_MainLoopCircuit(HB_AudioMan* owner, const char* name, int32_t channels,
                                       int32_t channelBase)
    : HB_CircuitObject(owner, name, channels, channelBase), mParaModList(std::make_unique<ParaModList>())
{
    setModuleProperties(kMainLoopFlags, kNumOwnParameters, channels, kNumSources, kNumSources);
}

HB_MainLoopCircuit::~HB_MainLoopCircuit() = default;

// The controller state lies behind the circuit's own voice data, whose size is rounded up first:
// 100 bytes would put it at offset 112.
int32_t HB_MainLoopCircuit::getVoiceDataSize()
{
    return roundUpTo16Bytes(HB_CircuitObject::getVoiceDataSize()) +
           static_cast<int32_t>(sizeof(ControllerState));
}

// OwnData follows the circuit's data without a gap. setup finds it at the same offset, so the two
// have to change together.
int32_t HB_MainLoopCircuit::getDataSize()
{
    return HB_CircuitObject::getDataSize() + static_cast<int32_t>(sizeof(OwnData));
}

void HB_MainLoopCircuit::setup(globalData* g)
{
    // Has to come first, since the area address read below is stored by this call.
    HB_CircuitObject::setup(g);
    auto* data = static_cast<uint8_t*>(getDataBlock());
    // Without a data block the pointer stays null; the Random and Randomize parameters then have
    // no storage and smoothControllers does nothing.
    mOwnData = data ? reinterpret_cast<OwnData*>(data + HB_CircuitObject::getDataSize()) : nullptr;
    if (mOwnData) mOwnData->firstSource = getFirstModulationSection();
    // the circuit's setup stored where the area after its 32 bytes begins
    mControllers = nullptr;
    // Only voice 0 is asked: there is one set of controllers for the whole loop, not one per
    // voice.
    if (auto* voice = static_cast<uint8_t*>(getVoiceData(0)))
    {
        uintptr_t area = 0;
        std::memcpy(&area, voice + 16, sizeof(area));
        mControllers = reinterpret_cast<ControllerState*>(area);
    }
}

// Own parameters come first and the circuit's follow, shifted: with three of its own, index 5 is
// the circuit's index 2. The other parameter methods use the same shift.
const HB_parameter* HB_MainLoopCircuit::getParamInfo(int32_t index)
{
    if (index < 0 || index >= getNumParameters()) return nullptr;
    if (index < kNumOwnParameters) return &ownParameters()[index];
    return HB_CircuitObject::getParamInfo(index - kNumOwnParameters);
}

// The own parameters have no option names, so they give 0 and a null list, as does an index out of
// range.
int32_t HB_MainLoopCircuit::getOptionNames(int32_t index, const HB_Name32** names)
{
    if (index < kNumOwnParameters || index >= getNumParameters())
    {
        if (names) *names = nullptr;
        return 0;
    }
    return HB_CircuitObject::getOptionNames(index - kNumOwnParameters, names);
}

// Output lives in the object and always has an address; the other two live in the data block and
// have none until setup has found it.
void* HB_MainLoopCircuit::getParameterPointer(int32_t index)
{
    switch (index)
    {
    case kParamOutput:
        return &mOutputLevel;
    case kParamRandom:
        return mOwnData ? &mOwnData->randomValue : nullptr;
    case kParamRandomize:
        return mOwnData ? &mOwnData->randomize : nullptr;
    default:
        if (index < 0 || index >= getNumParameters()) return nullptr;
        return HB_CircuitObject::getParameterPointer(index - kNumOwnParameters);
    }
}

void HB_MainLoopCircuit::parameterChanged(int32_t* index, float* value, float* secondValue)
{
    if (!index) return;
    if (*index >= kNumOwnParameters)
    {
        // A copy, so the circuit sees its own numbering and the caller's index stays unchanged.
        int32_t circuitIndex = *index - kNumOwnParameters;
        HB_CircuitObject::parameterChanged(&circuitIndex, value, secondValue);
        return;
    }
    // The trigger is read from the stored parameter, not from the value argument, so it has to be
    // stored before this call. Setting it back to 0 does nothing.
    if (*index != kParamRandomize || !mOwnData || mOwnData->randomize == 0) return;
    HB_STD::debugPrint("randomizing...\n");
    std::fflush(stdout);
    randomizeTree(mOwnData->randomValue);
}

int32_t HB_MainLoopCircuit::getNumOwnParameters()
{
    return kNumOwnParameters;
}

float HB_MainLoopCircuit::getOutputLevel()
{
    return mOutputLevel;
}

// Together with setVoiceManager this makes the order of calls irrelevant: a modulator added later
// gets the current manager here, one added earlier gets it there. The list holds plain pointers
// and does not check for duplicates.
void ParaModList::add(HB_ParaMod* modulator)
{
    if (!modulator) return;
    modulators.push_back(modulator);
    if (voiceManager) modulator->setVoiceManager(voiceManager);
}

void ParaModList::setVoiceManager(iProcessableParamVoiceManager* manager)
{
    voiceManager = manager;
    for (HB_ParaMod* modulator : modulators)
        modulator->setVoiceManager(manager);
}

ParaModList* HB_MainLoopCircuit::getParaModList()
{
    return mParaModList.get();
}

// ---------------------------------------------------------------------------------------------
// Modulation sources and events

void HB_MainLoopCircuit::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    if (!label) return;
    // Clears the whole field, so no old bytes remain behind a shorter label.
    std::memset(label->label, 0, sizeof(label->label));
    if (output >= 0 && output < kNumSources)
    {
        const SourceDescription& source = kSources[output];
        HB_STD::sprintv(label->label, "%s", source.label);
        label->flags = source.kind | (isControlBipolar(output) ? 1u : 0u);
    }
    else
    {
        HB_STD::sprintv(label->label, "%s %d", getName(), output);
        label->flags = kOtherSourceKind;
    }
    label->valueCount = 1;
}

// The index is not checked here; the caller has to keep it within 0 to kNumSources - 1. The
// setting is searched by short name among the core module's parameters, then read through the
// owner, whose numbering differs from the module's. If any link is absent the control counts as
// unipolar.
bool HB_MainLoopCircuit::isControlBipolar(int32_t source)
{
    const char* setting = kSources[source].bipolarSetting;
    HB_AudioMan* owner = getOwner();
    HB_AudioObject* core = findByKey(this, kCoreModuleKey);
    if (!setting || !owner || !core) return false;
    for (int32_t i = 0; i < core->getNumParameters(); ++i)
    {
        const HB_parameter* info = core->getParamInfo(i);
        if (!info || std::strcmp(info->shortName, setting) != 0) continue;
        const int32_t index = owner->findParameterIndex(core->getModuleID(), i);
        return index >= 0 && owner->getParameterValue(index, false) >= 0.5f;
    }
    return false;
}

// Sets only the target; the current value follows in smoothControllers. Type 18, for example,
// feeds entry 2, CtrlA. The slope is cleared because the old one may point away from the new
// target.
void HB_MainLoopCircuit::handleEventFields(int32_t type, int32_t, uint32_t, float, float field2) noexcept
{
    if (!mControllers || !std::isfinite(field2)) return; // a non-finite value would stick
    for (int32_t i = 0; i < kNumSources; ++i)
        if (kSources[i].eventType == type)
        {
            mControllers->target[i] = field2;
            mControllers->slope[i] = 0.f;
            return;
        }
}

// Gives null when the source has no usable row, so callers have to test the result. With a first
// source of 1, source 2 uses row 3.
float* HB_MainLoopCircuit::sourceRow(globalData& g, int32_t source) const noexcept
{
    const int32_t row = (mOwnData ? mOwnData->firstSource : 0) + source;
    // row 0 means no source: never written
    if (!g.modSignals || row < 1 || row >= g.modSignalCount) return nullptr;
    return g.modSignals[row];
}

// ---------------------------------------------------------------------------------------------
// Messages

void HB_MainLoopCircuit::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_Message_ResetPlayState)
        resetControllers();
    else if (message == kMessageRelay && value == 1)
        broadcastMessage(1, kMessageRelay, kRelayValue, data);
    else if (message == HB_Message_ControllerPolarity)
        convertPolarity(value);
    // Messages handled above are passed on to the circuit as well.
    HB_CircuitObject::receiveMessage(sender, message, value, data);
}

void HB_MainLoopCircuit::resetControllers()
{
    if (!mControllers) return;
    *mControllers = ControllerState{};
    // The rows and values are cleared too, so that modules do not read old control values before
    // the next smoothing.
    globalData* g = getStoredGlobalData();
    if (!g || !mOwnData) return;
    for (int32_t i = 0; i < kNumSources; ++i)
    {
        if (float* row = sourceRow(*g, i)) std::fill_n(row, kControlValues, 0.f);
        const int32_t k = mOwnData->firstSource + i;
        if (k >= 0 && k < kNumModValues) g->modValues[k] = 0.f;
    }
}

// Bit 0 of the value gives the new polarity, bits 1 and 2 the control: 5 makes the third control,
// CtrlC, bipolar and 4 makes it unipolar. The message has to come once per change, since a second
// conversion to bipolar would turn 0.75 into 0.5 and then into 0.
void HB_MainLoopCircuit::convertPolarity(int32_t value)
{
    if (!mControllers) return;
    const int32_t i = kControlA + ((value >> 1) & 3);
    float (*convert)(float) = (value & 1) != 0 ? toBipolar : toUnipolar;
    mControllers->target[i] = convert(mControllers->target[i]);
    mControllers->current[i] = convert(mControllers->current[i]);
    // The old slope was measured in the old range, where a unit is worth twice or half as much.
    mControllers->slope[i] = 0.f;
    globalData* g = getStoredGlobalData();
    if (!g || !mOwnData) return;
    // Converts the row in place, so the values already written agree with the new range.
    if (float* row = sourceRow(*g, i)) std::transform(row, row + kControlValues, row, convert);
    const int32_t k = mOwnData->firstSource + i;
    if (k >= 0 && k < kNumModValues) g->modValues[k] = mControllers->current[i];
}

// ---------------------------------------------------------------------------------------------
// Running

HB_ProcessFunction HB_MainLoopCircuit::getProcessFunction(globalData*)
{
    return &mainLoopProcess;
}

void HB_MainLoopCircuit::mainLoopProcess(int32_t* start, int32_t* count, circuitModule* record,
                                         globalData* g) noexcept
{
    if (!start || !count || !record || !record->module || !g) return;
    auto* loop = static_cast<HB_MainLoopCircuit*>(record->module); // only this class hands it out
    // a span outside the block is cut to it
    const int32_t first = std::clamp(*start, 0, kMaxTicks);
    // A start of 3 with a count of 4 leaves one tick; a start of 4 leaves none.
    const int32_t ticks = std::clamp(*count, 0, kMaxTicks - first);
    if (auto* voice = static_cast<int32_t*>(record->voiceData))
    {
        voice[0] = ticks;
        voice[1] = first;
    }
    HB_SilenceGate* gate = loop->mSilenceGate;
    if (gate && gate->sleepsThrough(first, ticks, *record, *g))
    {
        // While the gate sleeps the controllers are not smoothed and no circuit entries are
        // applied; without marked movers nothing runs at all.
        if ((loop->mMovers[0] | loop->mMovers[1]) == 0) return;
        loop->runMovers(first, ticks, *record, g);
        gate->listen(first, ticks, *record, *g); // a mover that sounds wakes the loop
        return;
    }
    loop->refreshResting();
    // Smoothing has to precede the modules, or they would read the control values of the previous
    // span. The two applyCircuitEntries calls enclose the run as a pair.
    loop->smoothControllers(first, ticks, *g);
    loop->applyCircuitEntries(first, ticks, g, true);
    loop->runCollected(first, ticks, *record, g);
    loop->applyCircuitEntries(first, ticks, g, false);
    if (gate) gate->listen(first, ticks, *record, *g);
}

// The routing counter is compared on each run, and the refresh is done only when it has changed.
void HB_MainLoopCircuit::refreshResting() noexcept
{
    HB_AudioMan* engine = getOwner();
    const uint64_t routing = engine ? engine->getRoutingChanges() : 0;
    if (routing == mRestingRoutingSeen) return;
    mRestingRoutingSeen = routing;
    refreshRestingProcessors();
}

void HB_MainLoopCircuit::smoothControllers(int32_t start, int32_t count, globalData& g) noexcept
{
    if (!mControllers || !mOwnData) return;
    ControllerState& c = *mControllers;
    // One tick of 16 samples holds 4 control values: a start of 1 and a count of 2 write values 4
    // to 11 of the row.
    const int32_t m = 4 * count;
    const int32_t mode = g.midiSmoothing;
    const float period = g.samplePeriod;
    const int32_t first = mOwnData->firstSource;
    // the bounds of all six rows at once: each source's own look only where some fall outside
    const bool rowsHeld = g.modSignals && first >= 1 && first + kNumSources <= g.modSignalCount;
    const bool valuesHeld = first >= 0 && first + kNumSources <= kNumModValues;
    for (int32_t i = 0; i < kNumSources; ++i)
    {
        float* row = rowsHeld ? g.modSignals[first + i] : sourceRow(g, i);
        // Without a row the controller still moves on, and its value still reaches modValues.
        float* values = row ? row + 4 * start : nullptr;
        // in locals: the row's stores could otherwise touch the state, as far as the compiler knows
        const float target = c.target[i];
        float current = c.current[i];
        float slope = c.slope[i];
        if (restsOnTarget(target, current))
        {
            // what smoothSource does for a controller on its target, without its distance tests
            slope = 0.f;
            if (values) fillRow(values, m, current);
        }
        else
            smoothSource(mode, target, current, slope, m, period, values);
        c.current[i] = current;
        c.slope[i] = slope;
        const int32_t k = first + i;
        // modValues gets the value at the end of the span, a single number beside the row's curve.
        if (valuesHeld || (k >= 0 && k < kNumModValues)) g.modValues[k] = current;
    }
}

// firstPosition counts in the collected list, not in the records; runMovers uses it to start
// partway.
void HB_MainLoopCircuit::runCollected(int32_t start, int32_t count, const circuitModule& own, globalData* g,
                                      int32_t firstPosition) noexcept
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return;
    const int32_t positions = std::min(header->runCount, static_cast<int32_t>(sizeof(header->collected)));
    for (int32_t p = firstPosition; p < positions; ++p)
    {
        const int32_t index = header->collected[p];
        if (index >= 128) break; // the list ends with kCollectedEnd
        // An index beyond the records skips that entry only; the rest of the list still runs.
        if (index >= header->recordCount) continue;
        circuitModule& record = header->records[index];
        // Each module takes the channel count and engine table of the loop's own record, renewed
        // before each run.
        record.numChannels = own.numChannels;
        record.engineTable = own.engineTable;
        if (header->collectedActivity[p])
            runModule(this, start, count, &record, g);
        else
            runDirectly(start, count, record, g);
    }
}

// Marks positions in the collected list, 64 to a word: position 70 is bit 6 of the second word.
// The marks hold only as long as the list stays the same, and the routing counter of the moment is
// kept with them.
bool HB_MainLoopCircuit::markMoversInSilence(const globalData& g) noexcept
{
    HB_AudioMan* engine = getOwner();
    mMoversRouting = engine ? engine->getRoutingChanges() : 0;
    mMovers[0] = mMovers[1] = 0;
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return false;
    const int32_t positions = std::min(header->runCount, static_cast<int32_t>(sizeof(header->collected)));
    for (int32_t p = 0; p < positions; ++p)
    {
        const int32_t index = header->collected[p];
        if (index >= 128) break; // the list ends with kCollectedEnd
        if (index >= header->recordCount) continue;
        if (HB_AudioObject* module = header->records[index].module; module && module->movesInSilence(&g))
            mMovers[p >> 6] |= uint64_t{1} << (p & 63);
    }
    return (mMovers[0] | mMovers[1]) != 0;
}

bool HB_MainLoopCircuit::marksMoversAgain(const globalData& g) noexcept
{
    // Copied first because marking clears the old set. The new marks stay in place whether or not
    // they match.
    const uint64_t before[2] = {mMovers[0], mMovers[1]};
    markMoversInSilence(g);
    return mMovers[0] == before[0] && mMovers[1] == before[1];
}

// At least one mark has to be set; mainLoopProcess tests that before the call.
void HB_MainLoopCircuit::runMovers(int32_t start, int32_t count, const circuitModule& own,
                                   globalData* g) noexcept
{
    // from the first module that moves on, everything after it as well: what it writes goes
    // through the same modules as in a full run
    const int32_t first = mMovers[0] != 0 ? std::countr_zero(mMovers[0]) : 64 + std::countr_zero(mMovers[1]);
    runCollected(start, count, own, g, first);
}

// True only if every marked module can be advanced by stepMovers instead of being run. Modules
// that are switched off do not prevent it, since stepMovers passes over them too. Without records
// the answer is true only when nothing is marked.
bool HB_MainLoopCircuit::canStepMovers(const globalData& g, int32_t subBlock) noexcept
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return !hasMoversInSilence();
    for (int32_t w = 0; w < 2; ++w)
        for (uint64_t bits = mMovers[w]; bits != 0; bits &= bits - 1)
        {
            const int32_t p = 64 * w + std::countr_zero(bits);
            const int32_t index = header->collected[p];
            if (index >= header->recordCount) return false;
            circuitModule& record = header->records[index];
            // a run with modulation applies entries to the module's values, which a step leaves out
            if (record.fading || header->collectedActivity[p] != 0) return false;
            if (isModuleProcessed(record) && record.module &&
                !record.module->canStepSilence(record, g, subBlock))
                return false;
        }
    return true;
}

bool HB_MainLoopCircuit::isMarkedMover(const HB_AudioObject* module) noexcept
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records || !module) return false;
    for (int32_t w = 0; w < 2; ++w)
        for (uint64_t bits = mMovers[w]; bits != 0; bits &= bits - 1)
        {
            const int32_t index = header->collected[64 * w + std::countr_zero(bits)];
            if (index < header->recordCount && header->records[index].module == module) return true;
        }
    return false;
}

// Does not look at fading or modulation itself; canStepMovers is the method that rules those out.
void HB_MainLoopCircuit::stepMovers(const globalData& g, int32_t blocks, int32_t subBlock, MoverSet set,
                                    const HB_AudioObject* module) noexcept
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return;
    for (int32_t w = 0; w < 2; ++w)
        for (uint64_t bits = mMovers[w]; bits != 0; bits &= bits - 1)
        {
            const int32_t index = header->collected[64 * w + std::countr_zero(bits)];
            if (index >= header->recordCount) continue;
            circuitModule& record = header->records[index];
            // kOnly keeps just the given module, kAll keeps all of them, and any other set keeps
            // all but the given module.
            if (set != MoverSet::kAll && (record.module == module) != (set == MoverSet::kOnly)) continue;
            if (isModuleProcessed(record) && record.module)
                record.module->stepSilence(record, g, blocks, subBlock);
        }
}

void HB_MainLoopCircuit::runDirectly(int32_t start, int32_t count, circuitModule& record,
                                     globalData* g) noexcept
{
    // the callee may move its copies of the span
    int32_t s = start;
    int32_t n = count;
    // A fading module runs even when its process bit is off.
    if (record.fading)
        runModuleFading(&s, &n, &record, g);
    else if (isModuleProcessed(record) && record.process)
        record.process(&s, &n, &record, g);

    // Comes after the run, with the span as it was passed in, and also for a module that was not
    // processed.
    if (record.module) publishModulationOutputs(record.module, start, count, g);
}
