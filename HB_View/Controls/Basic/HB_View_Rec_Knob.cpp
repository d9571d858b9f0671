/*
 * Edits a float parameter by vertical drags, or in recording mode sends the drag's value to a row
 * of step parameters instead. mRecordState decides where a drag goes: mouseDown arms it, the next
 * timer tick starts the writing, and mouseUp ends it. mouseDrag and timer share mRecordedValue and
 * mRecordIndex, the first supplying the value and the second the step, and both finish in
 * writeRecordedValue, which drops repeats. Separately, the Menu port turns its value into an entry
 * name for a child label.
 */
#include "Controls/Basic/HB_View_Rec_Knob.h"

#include "Controls/Basic/HB_View_Label.h"
#include "Core/Format/HB_STD_Format.h"
#include "Controls/Basic/HB_View_ValueNames.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const int32_t kRecKnobFloatKinds[] = {1, 2};
const int32_t kRecKnobIntegerKinds[] = {0};
const int32_t kRecKnobMeterKinds[] = {3};
// The order is that of the Port enum, whose values are used as port numbers throughout.
const HB_PortDescriptor kRecKnobPorts[HB_View_Rec_Knob::kNumPorts] = {{0, "Value", 2, kRecKnobFloatKinds},
                                                                      {1, "Menu", 1, kRecKnobIntegerKinds},
                                                                      {2, "RecParam", 2, kRecKnobFloatKinds},
                                                                      {3, "RecStep", 1, kRecKnobMeterKinds}};
const HB_Name32 kRecKnobGraphicNames[] = {"Rec_KnobBackground", "Rec_KnobForeGround"};
constexpr int kRecKnobDragHidesPointer = 2;
// The low 16 bits are 5, the same mark that handleMenuPerformed looks for in value list items, so
// only the menu's source tells the two apart.
constexpr int32_t kOffsetItem = 0x10005;
constexpr int32_t kMaxOffsetItem = 16;
constexpr int32_t kRecKnobNativeItem = 0x20000, kRecKnobNativeChecked = 0x40000, kRecKnobNativeSeparator = 0x80000,
                  kRecKnobNativeCopyTitle = 0x100000;

// Picks the drag step from the width r of the range; mouseDrag moves half of it per unit of
// pointer travel. An ordinary parameter with range 1 gets 0.04, so 50 units cross it; with range
// 100 it gets 1, so 200 units do. The two widest classes are tested before the flag and so apply
// to every parameter. The limits are exclusive: a range of exactly 190 gets 2.
float dragStepFor(float r, uint32_t flags)
{
    if (r > 190.f) return 4.f;
    if (r > 130.f) return 2.f;
    if (!(flags & kParamFlagOrdinary)) return 1.f;
    if (r < 8.f) return 0.04f;
    if (r < 16.f) return 0.2f;
    if (r < 75.f) return 0.4f;
    return 1.f;
}

// The place of v in a range; a range of 0 stands at its start.
float positionIn(float v, float minimum, float maximum)
{
    return maximum == minimum ? 0.f : (v - minimum) / (maximum - minimum);
}

} // namespace

HB_ViewControl* HB_View_Rec_Knob::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Rec_Knob(viewMan, bounds);
}

HB_View_Rec_Knob::HB_View_Rec_Knob(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Rec_Knob");
    setup(0, kNumPorts, kRecKnobPorts, 0, nullptr, 0, nullptr, 2, kRecKnobGraphicNames, true);
}

bool HB_View_Rec_Knob::connectParameterPort(int i, const HB_parameter* parameter)
{
    // The range is copied here, so later clamping and drawing need no parameter lookup. A null
    // parameter leaves the former range in place.
    if (parameter && i == kPortValue)
    {
        mMinimum = parameter->minValue;
        mMaximum = parameter->maxValue;
        mDefault = parameter->defaultValue;
        mDragStep = dragStepFor(mMaximum - mMinimum, parameter->flags);
    }
    if (parameter && i == kPortMenu)
    {
        HB_ViewMan* viewMan = getViewMan();
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        mMenuNames = getValueNames(bridge, parameter);
        // Entry 0 of the name list belongs to this value; menuEntryText subtracts it and
        // handleMenuPerformed adds it back.
        mMenuMinimum = std::trunc(parameter->minValue);
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

const char* HB_View_Rec_Knob::menuEntryText() const
{
    // With a minimum of 1 and a value of 3 the index is 2. Values outside the list give null, and
    // the returned pointer lasts only until mMenuNames is replaced.
    const auto index = static_cast<int64_t>(mMenuValue - mMenuMinimum);
    if (index < 0 || index >= static_cast<int64_t>(mMenuNames.size())) return nullptr;
    return mMenuNames[static_cast<size_t>(index)].data();
}

// Only Value and Menu are taken in. A null value keeps the last number, but is still passed to the
// base class.
void HB_View_Rec_Knob::setParameterValue(int i, const void* value)
{
    if (i == kPortValue)
    {
        if (value) mValue = *static_cast<const float*>(value);
        HB_ViewControl::setParameterValue(i, value);
    }
    else if (i == kPortMenu)
    {
        if (value) mMenuValue = *static_cast<const float*>(value);
        HB_ViewControl::setParameterValue(i, value);
        const char* entry = menuEntryText();
        // An entry named "none" counts as inactive and shows as "...". A missing entry stays
        // active and shows as empty text.
        mMenuEntryActive = !(entry && std::strcmp(entry, "none") == 0);
        if (getFirstChild()) setLabelText(mMenuEntryActive ? (entry ? entry : "") : "...");
    }
}

// --- mouse ---

bool HB_View_Rec_Knob::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    mMouseDownPoint = *p;
    if ((modifiers & kModifierContext) && !getParamInfo(kPortMenu)) return false;
    if (modifiers & kModifierCommand)
    {
        mRecordState = kRecordArmed;
        // Together with the index of -1 this makes writeRecordedValue forget the last recording;
        // otherwise a new one starting with the same step and value would be dropped as a repeat.
        mLastWrittenValue = 1000.f;
        // A recording drag counts from 0, not from the knob's own value.
        mValueAtMouseDown = 0.f;
        mRecordedValue = 0.f;
        mLastWrittenIndex = -1;
        mFine = false;
        invalidate();
        return true;
    }
    if (modifiers & kModifierCoarse)
    {
        setAndSendParameterValue(kPortValue, &mDefault);
        return false;
    }
    mFine = (modifiers & kModifierFine) != 0;
    // Drags are measured from this value and the press point, not from the previous event, so
    // returning to the press point restores the value.
    mValueAtMouseDown = mValue;
    sendParameterValue(kPortValue, &mValue);
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->setMouseDragMode(kRecKnobDragHidesPointer, this);
    return true;
}

bool HB_View_Rec_Knob::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    const float dy = mMouseDownPoint.y - p->y;
    // Upward travel increases the value. With a step of 1, 20 units up add 10; in fine mode they
    // add 0.2 whatever the step is.
    float v = mValueAtMouseDown + (mFine ? dy * 0.01f : dy * 0.5f * mDragStep);
    if (mRecordState != kRecordOff)
    {
        // While recording, the limits are those of the step parameter and the knob's own value
        // stays as it is.
        const HB_parameter* row = getParamInfo(kPortRecParam);
        if (!row) return false;
        mRecordedValue = std::clamp(v, row->minValue, row->maxValue);
        writeRecordedValue();
        return true;
    }
    v = std::clamp(v, mMinimum, mMaximum);
    // Travel beyond the end of the range clamps to the same value and sends nothing more.
    if (v != mValue) setAndSendParameterValue(kPortValue, &v);
    return true;
}

void HB_View_Rec_Knob::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // The last position is handled before recording is switched off. In the other order it would
    // be taken as an ordinary drag and change the knob's own parameter.
    if (p) mouseDrag(p, modifiers);
    mRecordState = kRecordOff;
}

void HB_View_Rec_Knob::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    setAndSendParameterValue(kPortValue, &mDefault);
}

// --- recording ---

void HB_View_Rec_Knob::timer()
{
    if (!isVisible() || mRecordState <= kRecordOff) return;
    // An armed recording starts here, so drags before the first tick only store their value.
    mRecordState = kRecordRunning;
    const HB_parameter* counter = getParamInfo(kPortRecStep);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const auto* current = counter && bridge ? static_cast<const float*>(bridge->getParameterValue(counter->paramNumber)) : nullptr;
    if (current)
    {
        // Aims at the step after the one the counter reports. With a counter from 0 to 15, a
        // reading of 6 selects step 7 and 15 wraps to 0. Without a reading the former index stays.
        float s = *current + 1.f;
        if (s > counter->maxValue) s = counter->minValue;
        mRecordIndex = static_cast<int32_t>(s);
    }
    writeRecordedValue();
}

void HB_View_Rec_Knob::writeRecordedValue()
{
    const HB_parameter* row = getParamInfo(kPortRecParam);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!row || !bridge || mRecordState < kRecordRunning) return;
    // Both must match to be a repeat: an unchanged value is still written when the step moves on.
    if (mRecordIndex == mLastWrittenIndex && mRecordedValue == mLastWrittenValue) return;
    mLastWrittenIndex = mRecordIndex;
    mLastWrittenValue = mRecordedValue;
    // Steps lie mRecParamOffset ids apart: a first id of 200, step 3 and an offset of 4 give 212.
    // With an offset of 0 each step writes to the first parameter.
    bridge->view_setParameter(row->paramNumber + mRecordIndex * mRecParamOffset, &mRecordedValue);
    invalidate();
}

// --- drawing ---

float HB_View_Rec_Knob::getPosition()
{
    const HB_parameter* row = getParamInfo(kPortRecParam);
    // While recording the knob shows the recorded value within the step parameter's range.
    if (mRecordState != kRecordOff && row) return positionIn(mRecordedValue, row->minValue, row->maxValue);
    return positionIn(mValue, mMinimum, mMaximum);
}

void HB_View_Rec_Knob::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (HB_Graphic* background = getGraphic(0))
        background->draw(context, getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Graphic* foreground = getGraphic(1))
        foreground->draw(context, getBounds(), nullptr, nullptr, getPosition(), 0.f, 1.f);
}

void HB_View_Rec_Knob::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool /*relative*/)
{
    // The relative argument is ignored; children are always added as relative.
    HB_ViewControl::addChildControl(child, layerMask, true);
    auto* label = dynamic_cast<HB_View_Label*>(child);
    const char* entry = menuEntryText();
    // Only a label added while a value list is loaded is taken over. It gets its text at once,
    // because setParameterValue may have run before there was a child.
    if (!label || mMenuNames.empty()) return;
    label->setTextLocked(true);
    label->setText(mMenuEntryActive ? (entry ? entry : "") : "...");
}

// --- menus and script ---

void HB_View_Rec_Knob::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kRecKnobNativeSeparator, nullptr);
    const int32_t sub = viewMan->addNativeSubMenu(parent, "Rec Param Offset", nullptr, false);
    if (sub < 0) return;
    for (int32_t n = 1; n <= kMaxOffsetItem; ++n)
    {
        char title[32];
        HB_STD::sprintv(title, "Param +%d", n);
        // The number itself travels in the data pointer, so nothing is allocated or freed;
        // handleMenuPerformed casts it back.
        viewMan->addNativeMenuItem(sub, kOffsetItem, title, nullptr,
                                   kRecKnobNativeItem | kRecKnobNativeCopyTitle | (n == mRecParamOffset ? kRecKnobNativeChecked : 0),
                                   reinterpret_cast<void*>(static_cast<intptr_t>(n)));
    }
}

int HB_View_Rec_Knob::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                          const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (source == kEditMenuSource && item->id == kOffsetItem)
    {
        mRecParamOffset = static_cast<int32_t>(reinterpret_cast<intptr_t>(item->data));
        return 1;
    }
    if (source == 0)
    {
        // The high 16 bits hold the entry's index and the low 16 the mark 5. An id of 0x30005
        // gives n = 3, which with a menu minimum of 1 sends the value 4.
        const int32_t n = item->id >> 16;
        if ((item->id & 0xFFFF) == 5 && n != 200)
        {
            const float value = mMenuMinimum + static_cast<float>(n);
            setAndSendParameterValue(kPortMenu, &value);
        }
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

void HB_View_Rec_Knob::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    // setProperty reads this back under the same name, so the two spellings must stay equal.
    if (file)
        std::fprintf(file, "\nPROPERTY control='%s' name='recParamOffset' id='0' value='%d'", getName(), mRecParamOffset);
}

void HB_View_Rec_Knob::setProperty(const char* name, int32_t id, const char* value)
{
    // Unlike the menu, a script is not held to 1..16; for a value outside that, no menu item is
    // checked.
    if (name && std::strcmp(name, "recParamOffset") == 0) SScanf(value ? value : "", "%d", &mRecParamOffset);
    HB_ViewControl::setProperty(name, id, value);
}
