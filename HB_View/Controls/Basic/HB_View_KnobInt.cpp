/*
 * Keeps one whole step in mCurrentStep, which drags, wheel, clicks and menu choices change and
 * which drawing and texts read back. Edits end in setAndSendParameterValue, which passes the value
 * to the base class and then refreshes the info display; setParameterValue rounds a value and
 * stores it as the step. connectParameterPort supplies the range, default and value texts that the
 * rest works with. For a parameter with mapped values, valueToMappedIndex and mappedIndexToValue
 * convert between values and places in the ascending mMappedValues list. A drag is always computed
 * from the point and step recorded at the press.
 */
#include "Controls/Basic/HB_View_KnobInt.h"

#include "Controls/Basic/HB_View_Label.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Controls/Basic/HB_View_ValueNames.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const int32_t kKnobIntValueKinds[] = {0, 2};
const int32_t kModTargetKinds[] = {1, 0};
// Kept in the order of the Port enum, because the handlers address the ports by kPortValue and
// kPortModTarget.
const HB_PortDescriptor kSwitchPorts[HB_View_KnobInt::kNumPorts] = {{0, "Knob Value", 2, kKnobIntValueKinds},
                                                                    {1, "Mod Target", 2, kModTargetKinds}};
// Listed in GraphicSlot order, since draw picks its graphics by slot number.
const HB_Name32 kSwitchGraphicNames[HB_View_KnobInt::kNumGraphicSlots] = {"KnobBackground", "KnobForeGround",
                                                                          "KnobForePointer"};
constexpr int32_t kKnobIntDragHidesPointer = 2;
// Low 16 bits of the item ids built in receiveMessage; the message value fills the bits above.
constexpr int32_t kKnobIntLinkItemKind = 16;
constexpr int32_t kKnobIntNativeItem = 0x20000, kKnobIntNativeChecked = 0x40000, kKnobIntNativeCopyTitle = 0x100000;

} // namespace

HB_ViewControl* HB_View_KnobInt::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_KnobInt(viewMan, bounds);
}

HB_View_KnobInt::HB_View_KnobInt(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Rotary Switch");
    setup(0, kNumPorts, kSwitchPorts, 0, nullptr, 0, nullptr, kNumGraphicSlots, kSwitchGraphicNames, false);
    setWheelEnabled(true);
}

// --- values ---

bool HB_View_KnobInt::connectParameterPort(int i, const HB_parameter* parameter)
{
    // Only a parameter whose low type byte is k_int replaces the range, default and texts. A null
    // pointer, another type or the other port leaves them as they were, and the call still reaches
    // the base class.
    if (i == kPortValue && parameter && (parameter->type & 0xFF) == k_int)
    {
        mMinimumStep = static_cast<int32_t>(parameter->minValue);
        mMaximumStep = static_cast<int32_t>(parameter->maxValue);
        mDefaultStep = static_cast<int32_t>(parameter->defaultValue);
        // The list was built from the previous parameter; emptying it makes the next conversion
        // rebuild it from the new one.
        mMappedValues.clear();
        HB_ViewMan* viewMan = getViewMan();
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        mValueTexts = getValueNames(bridge, parameter);
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_KnobInt::setParameterValue(int i, const void* value)
{
    if (i != kPortValue) return;
    HB_ViewControl::setParameterValue(i, value);
    const void* current = getPortParameterValue(i);
    // The port's own value wins over the argument, which counts only when the port has none; with
    // neither, 0 is taken. Adding 0.5 before floor gives the nearest whole step, so a quantised
    // 2.6 is stored as 3 and -1.4 as -1.
    const float v = current ? *static_cast<const float*>(current) : value ? *static_cast<const float*>(value) : 0.f;
    mCurrentStep = static_cast<int32_t>(std::floor(quantiseValue(kPortValue, 1, v) + 0.5f));
}

void HB_View_KnobInt::setAndSendParameterValue(int i, const void* value)
{
    // Sending comes first, so a missing parameter, bridge or record costs only the info display
    // and not the edit.
    HB_ViewControl::setAndSendParameterValue(i, value);
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!p || !bridge || !record) return;
    const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
    record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
    record->setTitle(p->longName);
    // The texts are indexed from the minimum: with a minimum of 1, step 3 shows the text at index
    // 2. A step without a text is shown as its number.
    const auto index = static_cast<int64_t>(std::floor(static_cast<float>(mCurrentStep) - p->minValue + 0.5f));
    char text[32];
    if (index >= 0 && index < static_cast<int64_t>(mValueTexts.size()))
        HB_STD::sprintv(text, "%s", mValueTexts[static_cast<size_t>(index)].data());
    else
        HB_STD::sprintv(text, "%d", mCurrentStep);
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(0, 1);
}

// --- mapped values ---

bool HB_View_KnobInt::usesMappedValues() const
{
    // The flag is read from the connected parameter at each call; an unconnected port counts as
    // unmapped.
    const HB_ControlPort* port = const_cast<HB_View_KnobInt*>(this)->getPort(kPortValue);
    return port && port->parameter && (port->parameter->extraFlags & kParamExtraMappedValues);
}

void HB_View_KnobInt::rebuildMappedValues()
{
    mMappedValues.clear();
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!p) return;
    const auto span = static_cast<int32_t>(p->maxValue - p->minValue);
    // Admission is asked by offset from the minimum, not by value: a minimum of 10 with offsets 0,
    // 2 and 5 admitted gives 10, 12 and 15. Walking upwards keeps the list ascending, which the
    // interval search in valueToMappedIndex relies on.
    for (int32_t i = 0; i <= span && i < HB_parameter::kNumMappedValues; ++i)
        if (p->hasMappedValue(i)) mMappedValues.push_back(p->minValue + static_cast<float>(i));
}

// Finds the place of a value in the list, with a fraction for a value between two entries: in 0,
// 3, 7 the value 5 gives 1 + 2/4 = 1.5. Values beyond either end get the index of that end, and
// without mapped values the result is 0.
float HB_View_KnobInt::valueToMappedIndex(float x)
{
    if (mMappedValues.empty()) rebuildMappedValues();
    if (!usesMappedValues() || mMappedValues.empty()) return 0.f;
    const std::vector<float>& m = mMappedValues;
    if (x <= m.front()) return 0.f;
    if (x >= m.back()) return static_cast<float>(m.size() - 1);
    for (size_t k = 0; k + 1 < m.size(); ++k)
    {
        if (x == m[k]) return static_cast<float>(k);
        if (x > m[k] && x < m[k + 1]) return static_cast<float>(k) + (x - m[k]) / (m[k + 1] - m[k]);
    }
    return static_cast<float>(m.size() - 1);
}

// Inverse of valueToMappedIndex, rounded to a whole value: in 0, 3, 7 the index 1.5 gives 3 + 4 *
// 0.5 = 5. Drag and wheel pass whole indices, so they land on an entry itself.
float HB_View_KnobInt::mappedIndexToValue(float index)
{
    if (mMappedValues.empty()) rebuildMappedValues();
    if (!usesMappedValues() || mMappedValues.empty()) return 0.f;
    const std::vector<float>& m = mMappedValues;
    const auto k = static_cast<int64_t>(std::trunc(index));
    if (k < 0) return m.front();
    // Stopping at the last entry also keeps the access to m[at + 1] below inside the list.
    if (k >= static_cast<int64_t>(m.size()) - 1) return m.back();
    const size_t at = static_cast<size_t>(k);
    return std::floor(m[at] + (m[at + 1] - m[at]) * (index - static_cast<float>(k)) + 0.5f);
}

float HB_View_KnobInt::getPosition()
{
    if (usesMappedValues())
    {
        // Rebuilt at each query, while the conversions build the list only when it is empty, so
        // the drawn position follows a change in the admitted values.
        rebuildMappedValues();
        const size_t n = mMappedValues.size();
        // a single admitted value has nowhere to turn: it stands at the start
        if (n < 2) return 0.f;
        // Entries are spaced evenly however far apart their values lie: in 0, 3, 7 the step 3 has
        // index 1 and stands at 1/2.
        return valueToMappedIndex(static_cast<float>(mCurrentStep)) / static_cast<float>(n - 1);
    }
    const int32_t span = mMaximumStep - mMinimumStep;
    // In a range from 1 to 5, step 2 stands at 1/4. A range of a single value would divide by 0,
    // so 1 is used instead.
    return static_cast<float>(mCurrentStep - mMinimumStep) / static_cast<float>(span == 0 ? 1 : span);
}

// --- drawing ---

void HB_View_KnobInt::drawGraphic(HB_Context* context, int slot, float value, int blend)
{
    HB_Graphic* graphic = getGraphic(slot);
    if (!graphic) return;
    const int saved = context->getBlendMode();
    // A blend of 0 draws in the context's current mode; a positive one is set for this graphic
    // alone and undone afterwards, so it does not carry over to the next.
    if (blend > 0) context->setBlendMode(blend);
    graphic->draw(context, getBounds(), nullptr, nullptr, value, 0.f, 1.f);
    if (blend > 0) context->setBlendMode(saved);
}

void HB_View_KnobInt::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // The angles are percentages, hence the division: from 10 to 90 at position 0.25 this gives
    // (10 + 80 * 0.25) / 100 = 0.3. A first angle above the last one reverses the direction.
    const float v = (mFirstAngle + (mLastAngle - mFirstAngle) * getPosition()) / 100.f;
    drawGraphic(context, kGraphicBackground, 1.f, 0);
    drawGraphic(context, kGraphicForeground, v, mForegroundBlend);
    drawGraphic(context, kGraphicPointer, v, mPointerBlend);
}

// --- mouse and wheel ---

float HB_View_KnobInt::pixelsPerStep()
{
    // A fine drag counts plain steps even on a mapped parameter, so it takes the numeric range
    // instead of the number of entries.
    const bool mapped = usesMappedValues() && !mFineDrag;
    if (mapped && mMappedValues.empty()) rebuildMappedValues();
    const float rangeSpan = static_cast<float>(mMaximumStep - mMinimumStep);
    float span = mapped ? static_cast<float>(mMappedValues.size()) : rangeSpan;
    if (span <= 0.f) span = 1.f;
    // With constSteps one step costs stepSize pixels; without it the whole span does, so 200
    // pixels make 2 per step over a range of 100, and 40 per entry over 5 mapped values.
    const float perStep = mConstSteps != 0 ? static_cast<float>(mStepSize) : static_cast<float>(mStepSize) / span;
    // setProperty can leave a step size of 0; falling back to 1 keeps the callers from dividing by
    // 0.
    return perStep > 0.f ? perStep : 1.f;
}

void HB_View_KnobInt::setAndSendClamped(float value)
{
    // std::clamp requires that mMinimumStep does not exceed mMaximumStep, so the connected range
    // must be in order.
    const float v = std::clamp(value, static_cast<float>(mMinimumStep), static_cast<float>(mMaximumStep));
    setAndSendParameterValue(kPortValue, &v);
}

void HB_View_KnobInt::sendPlainDrag()
{
    // A smaller y than at the press raises the value: 80 less at 40 pixels per step adds 2 steps.
    // The whole distance is applied to the step at press, so rounding does not add up from one
    // drag event to the next.
    const float dy = mPressPoint.y - mLastPoint.y;
    setAndSendClamped(static_cast<float>(mStepAtPress) + dy / pixelsPerStep());
}

bool HB_View_KnobInt::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (modifiers & kModifierContext) return showContextMenu(*p, modifiers);
    mPressPoint = mLastPoint = *p;
    // Taken before the value is sent below; drag distances are added to this step.
    mStepAtPress = mCurrentStep;
    mFineDrag = false;
    const bool reset = (modifiers & kModifierCoarse) != 0;
    const float v = reset ? quantiseValue(kPortValue, 1, static_cast<float>(mDefaultStep))
                          : quantiseValue(kPortValue, 0, static_cast<float>(mCurrentStep));
    setAndSendParameterValue(kPortValue, &v);
    sendParameterValue(kPortValue, &v);
    // A reset click is complete at this point: it returns false and sets no drag mode.
    if (reset) return false;
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->setMouseDragMode(kKnobIntDragHidesPointer, this);
    // Held for the whole gesture: mouseDrag ignores its own modifiers, so releasing the key midway
    // does not switch the drag back.
    mFineDrag = (modifiers & kModifierFine) != 0;
    return true;
}

bool HB_View_KnobInt::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Stored first, because sendPlainDrag measures from mLastPoint, and a wheel turn during the
    // drag uses it again.
    mLastPoint = *p;
    if (!usesMappedValues() || mFineDrag)
    {
        sendPlainDrag();
        return true;
    }
    const float dy = mPressPoint.y - p->y;
    // Moves along list indices and rounds to a whole one, so the result is an admitted value.
    // Pressed at 3 in 0, 3, 7 with 50 pixels of travel at 40 per entry, 1 + 1.25 + 0.5 floors to
    // 2, which is the value 7.
    const float index = std::floor(valueToMappedIndex(static_cast<float>(mStepAtPress)) + dy / pixelsPerStep() + 0.5f);
    setAndSendClamped(mappedIndexToValue(index));
    return true;
}

void HB_View_KnobInt::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mFineDrag = false;
}

void HB_View_KnobInt::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    // The undo entry is added before the default is sent below.
    if (getParamInfo(kPortValue) && viewMan)
        viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", kPortValue, this));
    const float v = quantiseValue(kPortValue, 1, static_cast<float>(mDefaultStep));
    setAndSendParameterValue(kPortValue, &v);
}

void HB_View_KnobInt::mouseWheel(int /*dx*/, int dy, uint32_t modifiers, const vecT<float>* /*p*/, int /*phase*/)
{
    // Only the direction is taken from dy, so one event moves by one step or entry whatever its
    // size.
    const float d = dy > 0 ? 1.f : -1.f;
    HB_ViewMan* viewMan = getViewMan();
    const HB_parameter* p = getParamInfo(kPortValue);
    // While an undo entry is pending, further wheel events add no second one.
    if (p && viewMan && !viewMan->getUndo().getPending())
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    if (usesMappedValues() && !(modifiers & kModifierFine))
    {
        const float index = std::floor(valueToMappedIndex(static_cast<float>(mCurrentStep)) + d + 0.5f);
        return setAndSendClamped(mappedIndexToValue(index));
    }
    if (isMouseEditActive())
    {
        // During a drag the wheel shifts the step at press and repeats the drag with the last
        // mouse point. A change to the current value alone would be lost, because the next drag
        // event starts from mStepAtPress again.
        mStepAtPress = std::clamp(mStepAtPress + static_cast<int32_t>(d), mMinimumStep, mMaximumStep);
        return sendPlainDrag();
    }
    setAndSendClamped(static_cast<float>(mCurrentStep) + d);
}

// --- menus ---

bool HB_View_KnobInt::addValueMenu(HB_Menu::Menu* menu)
{
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!p) return false;
    const auto minimum = static_cast<int32_t>(p->minValue);
    const auto span = static_cast<int32_t>(p->maxValue) - minimum;
    // j is an offset from the minimum and stops at the shorter of range and texts. Skipping a
    // hidden text leaves the offsets of the later entries as they are.
    for (int32_t j = 0; j <= span && j < static_cast<int32_t>(mValueTexts.size()); ++j)
    {
        const char* text = mValueTexts[static_cast<size_t>(j)].data();
        if (std::strcmp(text, "#hidden") == 0) continue;
        HB_Menu::Action* action = menu->addAction(std::string(text), true,
                                                  [this, j]
                                                  {
                                                      // The parameter is looked up again when the entry is
                                                      // chosen, so the value follows the minimum valid
                                                      // then: 5 with j = 2 gives 7.
                                                      const HB_parameter* q = getParamInfo(kPortValue);
                                                      if (!q) return;
                                                      const float v = std::floor(q->minValue + static_cast<float>(j) + 0.5f);
                                                      if (v == static_cast<float>(mCurrentStep) && !(q->flags & kFlagSendAlways))
                                                          return;
                                                      HB_STD::debugPrint("HB_View_KnobInt::ParameterValueSet ( 0, &inValue ); %f", v);
                                                      setAndSendParameterValue(kPortValue, &v);
                                                  });
        if (j == mCurrentStep - minimum && !(p->flags & kFlagSendAlways)) action->setChecked(true);
    }
    return true;
}

bool HB_View_KnobInt::showContextMenu(vecT<float> point, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    HB_Menu::Menu menu(viewMan, 0);
    // A span of 39 still lists its values; from 40 on the list is dropped as a whole, not
    // shortened, and the parameter items remain.
    if (getParamInfo(kPortValue) && mMaximumStep - mMinimumStep <= kMaxValueMenuSpan && addValueMenu(&menu))
        menu.addSeparator();
    addParameterMenuItems(&menu);
    return viewMan->showMenuAt(point, 0, menu) != 0;
}

void HB_View_KnobInt::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message != kMessageLinkMenu) return HB_ViewControl::receiveMessage(sender, message, value, data);
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || (getEditFlags() & kEditDisposal)) return;
    // data is only compared with this and never read through; a match adds the tick.
    const int32_t flags = kKnobIntNativeCopyTitle | (data == this ? kKnobIntNativeItem | kKnobIntNativeChecked : 0);
    // The id carries the message value above the low 16 bits: value 2 gives 2 * 65536 + 16 =
    // 131088.
    viewMan->addNativeMenuItem(value, value * 65536 + kKnobIntLinkItemKind, getName(), nullptr, flags, this);
}

int32_t HB_View_KnobInt::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !popUp) return HB_ViewControl::performEditMenu(point, false);
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kKnobIntNativeCopyTitle, nullptr);
    // The base class gets popUp as false here too, because the menu is opened below, once the main
    // menu, the control's name and the base class's part are in place.
    HB_ViewControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}

const HB_parameter* HB_View_KnobInt::getModTargetParamInfo(int kind, const char* sourceName, int32_t index)
{
    // The port answers only for a drop on the target without a source name; other requests, and an
    // unconnected port, go to the base class.
    if (kind == kDropOnTarget && !sourceName && getParamInfo(kPortModTarget)) return getParamInfo(kPortModTarget);
    return HB_ViewControl::getModTargetParamInfo(kind, sourceName, index);
}

void HB_View_KnobInt::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool /*relative*/)
{
    // The caller's relative argument is ignored: children are always passed on as relative.
    HB_ViewControl::addChildControl(child, layerMask, true);
    auto* label = dynamic_cast<HB_View_Label*>(child);
    // Without value texts a label keeps its own text, so a parameter with texts must be connected
    // before the label is added.
    if (!label || mValueTexts.empty()) return;
    label->setTextLocked(true);
    // a step outside the texts (a range that grew since) shows nothing rather than a stale text
    const int64_t index = static_cast<int64_t>(mCurrentStep) - mMinimumStep;
    label->setText(index >= 0 && index < static_cast<int64_t>(mValueTexts.size())
                       ? mValueTexts[static_cast<size_t>(index)].data()
                       : "");
}

// --- script ---

int HB_View_KnobInt::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // Each descriptor points straight at a member, so it is valid only while this control lives.
    // The caller's array must have room for the six entries.
    d[0] = {kInteger, "foreGroundBlend", kBlendModeNames, &mForegroundBlend, 0.f, 14.f, 0.f, 1.f};
    d[1] = {kInteger, "pointerBlend", kBlendModeNames, &mPointerBlend, 0.f, 14.f, 0.f, 0.01f};
    d[2] = {kInteger, "constSteps", nullptr, &mConstSteps, 0.f, 1.f, 1.f, 1.f};
    d[3] = {kInteger, "stepSize", nullptr, &mStepSize, 1.f, 400.f, 20.f, 1.f};
    d[4] = {kFloat, "angleValue1", nullptr, &mFirstAngle, 0.f, 100.f, 0.f, 0.5f};
    d[5] = {kFloat, "angleValueN", nullptr, &mLastAngle, 0.f, 100.f, 100.f, 0.5f};
    return 6;
}

void HB_View_KnobInt::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    if (!file) return;
    const char* name = getName();
    // The names written here must match those compared in setProperty, or the values would not be
    // read back.
    std::fprintf(file, "\nPROPERTY control='%s' name='constSteps' id='0' value='%d'", name, mConstSteps);
    std::fprintf(file, "\nPROPERTY control='%s' name='stepSize' id='0' value='%d'", name, mStepSize);
    // Two decimals are kept, so 33.333 is written as 33.33.
    std::fprintf(file, "\nPROPERTY control='%s' name='angleValue1' id='0' value='%.2f'", name, mFirstAngle);
    std::fprintf(file, "\nPROPERTY control='%s' name='angleValueN' id='0' value='%.2f'", name, mLastAngle);
}

void HB_View_KnobInt::setProperty(const char* name, int32_t id, const char* value)
{
    HB_ViewControl::setProperty(name, id, value);
    if (!name) return;
    const char* text = value ? value : "";
    // Each member is zeroed before the scan, so a null value or a text without a number leaves 0
    // and not the former setting.
    if (std::strcmp(name, "constSteps") == 0) mConstSteps = 0, SScanf(text, "%d", &mConstSteps);
    if (std::strcmp(name, "stepSize") == 0) mStepSize = 0, SScanf(text, "%d", &mStepSize);
    if (std::strcmp(name, "angleValue1") == 0) mFirstAngle = 0.f, SScanf(text, "%f", &mFirstAngle);
    if (std::strcmp(name, "angleValueN") == 0) mLastAngle = 0.f, SScanf(text, "%f", &mLastAngle);
}
