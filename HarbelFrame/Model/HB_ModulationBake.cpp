/*
 * Works out how much one source adds to each parameter at this moment, adds those amounts to the
 * stored values and, for a control, puts the control back to rest. receiveCommand lets the command
 * through for one slot of the chain; bakeModulation then has the deltas of matrix slots and of
 * module selectors collected in one map before it writes the first value, since quantising reads
 * the stored value of its target. The private helpers take the engine as present: the methods that
 * lead to them test it first.
 */
#include "Model/HB_ModulationBake.h"

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ModulationMatrix.h"
#include "Model/HB_ParameterProcessor.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr char kCommand[] = "BakeModulation";
constexpr char kControlModule[] = "MIDI"; // holds the controls' reading and reset parameters
constexpr char kCoreModule[] = "VAzad";   // the parameter manager: the controls' polarity
constexpr int32_t kNamesPerControl = 3;
constexpr int32_t kMaxChain = 4096; // a chain longer than this is broken: stop walking
// A processor whose data block has another size is not read as a matrix slot.
constexpr int32_t kMatrixBlockBytes = HB_ParameterProcessor::kBlockWords * 4;

// The row is the control's number in all five tables, and the reset event is found by the same
// number. These names identify a source to be read, those of the next table a control to be reset:
// "CtrlA" gives the control's value but resets nothing.
constexpr const char* kReadingNames[HB_ModulationBake::kNumControls][kNamesPerControl] = {
    {"Control A", "CtrlA", "Internal Control A"},
    {"Control B", "CtrlB", "Internal Control B"},
    {"Control C", "CtrlC", "Internal Control C"},
    {"Control D", "CtrlD", "Internal Control D"}};
constexpr const char* kResettingNames[HB_ModulationBake::kNumControls][kNamesPerControl] = {
    {"Control A", "ControlA", "Internal Control A"},
    {"Control B", "ControlB", "Internal Control B"},
    {"Control C", "ControlC", "Internal Control C"},
    {"Control D", "ControlD", "Internal Control D"}};
constexpr const char* kReadingParameters[HB_ModulationBake::kNumControls] = {"mCA", "mCB", "mCC", "mCD"};
constexpr const char* kResetParameters[HB_ModulationBake::kNumControls] = {"rCA", "rCB", "rCC", "rCD"};
constexpr const char* kPolarityParameters[HB_ModulationBake::kNumControls] = {"bCA", "bCB", "bCC", "bCD"};

// Depths lie among the whole numbers as the bits of a float: the word 0x3F800000 reads as 1.0. The
// copy takes the bits as they are, where a cast would convert the number.
float wordAsFloat(const int32_t* words, int32_t index)
{
    float value = 0.f;
    std::memcpy(&value, &words[index], sizeof(value));
    return value;
}

// A linked name as a terminated text (the field is terminated only when shorter than 8).
struct LinkedName
{
    explicit LinkedName(const HB_parameter& info)
    {
        std::memcpy(text, info.linkedName, sizeof(info.linkedName));
        text[sizeof(info.linkedName)] = 0;
    }
    char text[HB_parameter::kLinkedNameSize + 1];
};

} // namespace

HB_ModulationBake::HB_ModulationBake(HB_ParameterProcessor* slot)
    : mSlot(slot), mEngine(slot ? slot->getOwner() : nullptr),
      mGlobals(mEngine ? mEngine->getGlobalData() : nullptr)
{
}

bool HB_ModulationBake::receiveCommand(const char* command, const char* argument)
{
    // Without the test for a previous processor, a chain of three slots that each receive the
    // command would add the deltas three times.
    if (!mSlot || mSlot->getPreviousProcessor()) return false; // only the chain's first slot bakes
    if (!command || std::strcmp(command, kCommand) != 0 || !argument || !*argument) return false;
    bakeModulation(argument);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Source values

int32_t HB_ModulationBake::resettingControl(const char* name)
{
    if (!name) return -1;
    for (int32_t c = 0; c < kNumControls; ++c)
        for (const char* candidate : kResettingNames[c])
            if (std::strcmp(candidate, name) == 0) return c;
    return -1;
}

int32_t HB_ModulationBake::controlOfSource(int32_t source)
{
    for (int32_t c = 0; c < kNumControls; ++c)
        for (const char* name : kReadingNames[c])
            if (const int32_t number = mEngine->findModulationSource(name); number > 0 && number == source)
                return c;
    return -1;
}

bool HB_ModulationBake::isBipolar(int32_t control)
{
    const HB_parameter* polarity = mEngine->findParameter(kCoreModule, kPolarityParameters[control]);
    return polarity && mEngine->getParameterValue(polarity->paramNumber, false) >= 0.5f;
}

// A control is read from its parameter in percent: 75 gives 0.75, or 0.5 when the control is
// bipolar, (0.75 - 0.5) * 2. Without that parameter, and for other sources, the latest value is
// taken. The range test comes first because source indexes modValues.
float HB_ModulationBake::getBakeSourceValue(int32_t source)
{
    if (!mEngine || source < 0 || source >= kMaxSources) return 0.f;
    if (const int32_t c = controlOfSource(source); c >= 0)
        if (const HB_parameter* reading = mEngine->findParameter(kControlModule, kReadingParameters[c]))
        {
            const float value = mEngine->getParameterValue(reading->paramNumber, false) * 0.01f;
            return isBipolar(c) ? (value - 0.5f) * 2.f : value;
        }
    return mGlobals ? mGlobals->modValues[source] : 0.f;
}

// ---------------------------------------------------------------------------------------------
// Deltas

void HB_ModulationBake::forEachActiveSlot(const SlotCallback& callback)
{
    if (!mSlot || !callback) return;
    HB_ParameterProcessor* first = mSlot;
    for (int32_t n = 0; first->getPreviousProcessor() && n < kMaxChain; ++n)
        first = first->getPreviousProcessor();
    int32_t n = 0;
    for (HB_ParameterProcessor* p = first; p && n < kMaxChain; p = p->getNextProcessor(), ++n)
    {
        const auto* words = static_cast<const int32_t*>(p->getDataBlock());
        if (p->getDataSize() != kMatrixBlockBytes || !words || words[HB_ModMatrix::kWordActive] == 0)
            continue;
        // Keeps the per-target words, such as kWordDest + k, within their groups. Source, via and
        // via depth are single words that the slot's targets share.
        const int32_t targets = std::clamp(p->getNumTargets(), 0, HB_ParameterProcessor::kMaxTargets);
        for (int32_t k = 0; k < targets; ++k)
        {
            if (words[HB_ModMatrix::kWordDest + k] <= 0) continue;
            HB_ModMatrixSlotInfo info;
            info.source = words[HB_ModMatrix::kWordSource];
            info.via = words[HB_ModMatrix::kWordVia];
            info.targetParameter = words[HB_ModMatrix::kWordDest + k];
            info.depth = wordAsFloat(words, HB_ModMatrix::kWordDepth + k);
            info.viaDepth = wordAsFloat(words, HB_ModMatrix::kWordViaDepth);
            info.curve = words[HB_ModMatrix::kWordCurve + k];
            info.quantize = words[HB_ModMatrix::kWordQuantize + k];
            info.rectify = words[HB_ModMatrix::kWordRectify + k];
            info.slew = words[HB_ModMatrix::kWordSlew + k];
            info.clamp = p->clampsModulatedValues();
            callback(info);
        }
    }
}

// With v at 0.5, no via, and a curve and rectify that leave the value alone, a depth of 40 gives
// 20 percent, which getPercentScale turns into the target's unit. Quantising comes last because it
// needs that amount together with the stored value and the target's range.
float HB_ModulationBake::computeBakeDelta(const HB_ModMatrixSlotInfo& slot, const HB_parameter& target,
                                          float v, float y, float current)
{
    float x = v;
    if (slot.via > 0) x = HB_ModMatrix::applyVia(x, slot.viaDepth, y);
    x = HB_ModMatrix::applyCurve(slot.curve, x);
    x = HB_ModMatrix::applyRectify(slot.rectify, x);
    x *= slot.depth; // percent
    float amount = x * HB_ParameterProcessor::getPercentScale(target);
    if (slot.quantize != 0)
        amount = HB_ModMatrix::applyQuantize(slot.quantize, amount, x, current, target.minValue,
                                             target.maxValue, true);
    return amount;
}

// A slot that uses the source merely as its via adds nothing here. A zero delta makes no entry in
// the map, so it does not cause its parameter to be set.
void HB_ModulationBake::addSlotDeltas(int32_t source, float v, Deltas& deltas)
{
    forEachActiveSlot(
        [&](const HB_ModMatrixSlotInfo& slot)
        {
            if (slot.source != source) return;
            const HB_parameter* target = mEngine->getParamInfo(slot.targetParameter, false);
            if (!target) return;
            const float y = slot.via > 0 ? getBakeSourceValue(slot.via) : 0.f;
            const float current = mEngine->getParameterValue(slot.targetParameter, false);
            const float delta = computeBakeDelta(slot, *target, v, y, current);
            if (delta != 0.f) deltas[slot.targetParameter] += delta;
        });
}

// Follows names inside one module: the selector's linked name is its depth parameter, and the
// depth's linked name is the target. The product is added without a percent scale: a depth of 12
// at v 0.5 adds 6.
void HB_ModulationBake::addSelectorDeltas(int32_t source, float v, Deltas& deltas)
{
    const int32_t count = mEngine->getNumParameters(false);
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* selector = mEngine->getParamInfo(i, false);
        if (!selector || (selector->flags & kParamFlagModSource) == 0) continue;
        const uint32_t type = selector->type & 0xFF;
        const LinkedName depthName(*selector);
        if ((type != k_int && type != k_target) || !depthName.text[0] || selector->moduleNumber < 0) continue;
        const float selected = mEngine->getParameterValue(i, false); // truncated
        // Tested before the cast, as a float beyond the range of int32_t has no defined
        // conversion; the negated form also turns NaN away. 3.7 selects source 3.
        if (!(selected > -1.f && selected < static_cast<float>(kMaxSources)) ||
            static_cast<int32_t>(selected) != source)
            continue;
        const HB_parameter* depth = mEngine->findParameterByModuleID(selector->moduleNumber, depthName.text);
        if (!depth) continue;
        const LinkedName targetName(*depth);
        const HB_parameter* target =
            targetName.text[0] ? mEngine->findParameterByModuleID(selector->moduleNumber, targetName.text)
                               : nullptr;
        if (!target || target->paramNumber < 0 || (target->type & 0xFF) == k_complex) continue;
        const float delta = mEngine->getParameterValue(depth->paramNumber, false) * v;
        if (delta != 0.f) deltas[target->paramNumber] += delta;
    }
}

HB_ModulationBake::Deltas HB_ModulationBake::getBakeDeltas(const char* sourceName)
{
    Deltas deltas;
    if (!sourceName || !*sourceName || !mEngine || !mGlobals) return deltas;
    // 0 is "none": a slot without source must not be baked as if it had one
    const int32_t source = mEngine->findModulationSource(sourceName);
    if (source <= 0) return deltas;
    const float v = getBakeSourceValue(source);
    // Both calls add to the same map: 5 from a slot and 6 from a selector make one change of 11.
    addSlotDeltas(source, v, deltas);
    addSelectorDeltas(source, v, deltas);
    return deltas;
}

// ---------------------------------------------------------------------------------------------
// Applying

void HB_ModulationBake::setAndNotify(int32_t index, float value)
{
    // Compares what the engine holds before and after, so a set that leaves the stored value as it
    // was is not reported.
    const float before = mEngine->getParameterValue(index, false);
    mEngine->setParameterValue(index, false, value);
    if (mEngine->getParameterValue(index, false) != before) mEngine->callHostCallback(1, index);
}

void HB_ModulationBake::resetControl(int32_t control)
{
    const HB_parameter* reset = mEngine->findParameter(kControlModule, kResetParameters[control]);
    if (reset && reset->paramNumber >= 0)
    {
        // 50 percent is where a bipolar control reads as 0.
        const float value = isBipolar(control) ? 50.f : reset->minValue;
        if (mEngine->getParameterValue(reset->paramNumber, false) != value)
            setAndNotify(reset->paramNumber, value);
        return;
    }
    // Without a reset parameter an event does the work: control C, number 2, is event 20.
    if (mGlobals && mGlobals->midiSink)
        mGlobals->midiSink->receiveEventFields(kFirstResetEvent + control, 0, 0, 0.f, 0.f);
}

void HB_ModulationBake::bakeModulation(const char* sourceName)
{
    if (!mSlot || !mEngine) return;
    // The map is complete before the loop's first write. The control's reset must wait until the
    // loop is done, since the deltas come from its present value.
    for (const auto& [index, delta] : getBakeDeltas(sourceName))
        if (mEngine->getParamInfo(index, false))
            setAndNotify(index, mEngine->getParameterValue(index, false) + delta);
    if (const int32_t control = resettingControl(sourceName); control >= 0) resetControl(control);
    // Sent even when nothing was baked, for instance for an unknown name.
    mSlot->broadcastMessage(0, HB_Message_ResetPlayState, 0, nullptr);
}
