/*
 * Shows a parameter as text or as a graphic and lets mouse and wheel edit it. mValue is the
 * displayed copy: setParameterValue fills it from outside, while iterate clicks, drags and wheel
 * steps pass through sendValue and read the quantised result back from the port. Connecting an
 * integer parameter fixes the range and the source of its texts, names or a value menu, which
 * drawing, wheel and info record then share. Target parameters take a beam drag and a text built
 * from module and parameter names instead. A separate meter port is polled by timer.
 */
#include "Controls/Displays/HB_View_Display.h"

#include "Controls/Basic/HB_View_ValueNames.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Layout/HB_TextLayoutLines.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kColourNames[HB_View_Display::kNumColourSlots] = {"Background", "Border", "Text",
                                                                  "TextInactive"};
const HB_Name32 kGraphicNames[HB_View_Display::kNumGraphicSlots] = {"DisplayBackground", "DisplayValue"};
const int32_t kValueKinds[] = {k_int, k_target};
const int32_t kMeterKinds[] = {k_meter};
const int32_t kTargetKinds[] = {k_float, k_int};
// The number before each kinds array is that array's length, so adding a kind means raising the
// count as well.
const HB_PortDescriptor kPorts[HB_View_Display::kNumPorts] = {
    {0, "integer", 2, kValueKinds}, {1, "meter", 1, kMeterKinds}, {2, "target", 2, kTargetKinds}};
const HB_Name32 kDragModeNames[] = {"auto", "force drag", "force menu", ""};
const HB_Name32 kFilterModeNames[] = {"All", "Module", "Parameter", ""};
const HB_Name32 kNameStyleNames[] = {"Short", "Long", ""};
const HB_Name32 kTruncModeNames[] = {"None", "Left", ""};
const HB_Name32 kCompactModeNames[] = {"None", "Section", "Parameter", ""};
constexpr uint32_t kFlagNoTick =
    0x80000000u; // menus show no tick, an equal choice is sent, the wheel leaves it
constexpr int32_t kDragModeHidePointer = 2;
constexpr int kAllowedIndexes = HB_parameter::kNumMappedValues;

// Only the low byte of the type field names the kind; comparing the unmasked field would fail
// whenever a higher bit is set.
uint32_t typeOf(const HB_parameter& p)
{
    return p.type & 0xFFu;
}

// Halves round upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
int32_t whole(float v)
{
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

} // namespace

HB_ViewControl* HB_View_Display::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Display(viewMan, bounds);
}

HB_View_Display::HB_View_Display(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    setNumberedName("Display");
    setup(0, kNumPorts, kPorts, 0, nullptr, kNumColourSlots, kColourNames, kNumGraphicSlots, kGraphicNames,
          false);
    setWheelEnabled(true);
}

HB_View_Display::~HB_View_Display()
{
    // No mouseUp can end the beam once the control is gone.
    if (mBeamActive) dropBeam();
}

// Null without a view manager, so callers test the result before using it.
HB_View_Interface* HB_View_Display::bridge() const
{
    return getViewMan() ? getViewMan()->getViewInterface() : nullptr;
}

bool HB_View_Display::isAllowed(const HB_parameter& p, int32_t index) const
{
    // A parameter with neither a mask nor mapped values bars nothing, and the index is not even
    // range-checked. Otherwise only indexes from 0 to kAllowedIndexes - 1 that the parameter maps
    // are accepted.
    if (!p.hasMask && !(p.extraFlags & kParamExtraMappedValues)) return true;
    return index >= 0 && index < kAllowedIndexes && p.hasMappedValue(index);
}

// --- connecting and values ---

bool HB_View_Display::connectParameterPort(int i, const HB_parameter* p)
{
    // A null parameter goes straight to the base class; the cached range, texts and meter limits
    // stay as they were.
    if (!p) return HB_FontControl::connectParameterPort(i, p);
    if (i == kPortMeter)
    {
        mMeterMinimum = p->minValue;
        mMeterMaximum = p->maxValue;
        // The meter shows 0 until the first timer() call fetches a real value.
        mMeterValue = 0.f;
        setTimerActive(true);
    }
    if (i == kPortValue)
    {
        // The old names belong to the previous parameter and would otherwise win over every other
        // text source in getValueText.
        mValueTexts.clear();
        if (typeOf(*p) == k_int)
        {
            mMinimum = p->minValue;
            mMaximum = p->maxValue;
            mDefault = p->defaultValue;
            mValueMenu = nullptr;
            // Text sources are tried in order: the modulation menu for modulation sources with a
            // maximum above 10, then the menu named by the parameter, then a plain list of names.
            // Having looked for a menu at all sets the drag mode to menu, even when none was found
            // and the names are used.
            bool triedMenu = false;
            if (p->maxValue > 10.f && (p->flags & kParamFlagModSource))
            {
                triedMenu = true;
                mValueMenu = getViewMan() ? getViewMan()->findValueMenu("ModulationMenu") : nullptr;
            }
            if (!mValueMenu && (p->extraFlags & kParamExtraHasMenuName))
            {
                triedMenu = true;
                // The extra zeroed byte terminates a menu name that uses the full label size.
                char name[HB_parameter::kLabelSize + 1] = {};
                std::memcpy(name, p->menuName, HB_parameter::kLabelSize);
                mValueMenu = getViewMan() ? getViewMan()->findValueMenu(name) : nullptr;
            }
            if (!mValueMenu) mValueTexts = getValueNames(bridge(), p);
            if (triedMenu) mDragMode = kDragMenu;
        }
    }
    return HB_FontControl::connectParameterPort(i, p);
}

void HB_View_Display::setParameterValue(int i, const void* value)
{
    HB_FontControl::setParameterValue(i, value);
    if (i != kPortValue || !value) return;
    const float v = *static_cast<const float*>(value);
    // An unchanged value causes neither a repaint nor a page change in the client pane.
    if (v == mValue) return;
    mValue = v;
    invalidate();
    followClientPane(true);
}

void HB_View_Display::followClientPane(bool broadcast)
{
    if (!mClientPane || !getParamInfo(kPortValue)) return;
    // Pages count from the parameter's minimum: with a minimum of 1, value 3 selects page 2. A
    // value with no matching page leaves the pane alone, and the check against the current page
    // avoids selecting and broadcasting again.
    const auto page = static_cast<int>(std::trunc(mValue - mMinimum + 0.5f));
    if (page == mClientPane->getCurrentPage() || page < 0 || page >= mClientPane->getNumPages()) return;
    mClientPane->selectPage(page);
    if (broadcast) broadcastMessage(0, kMessagePageFollowed, 0, nullptr);
}

void HB_View_Display::sendValue(float v)
{
    setAndSendParameterValue(kPortValue, &v);
}

void HB_View_Display::setAndSendParameterValue(int i, const void* value)
{
    HB_FontControl::setAndSendParameterValue(i, value);
    if (i == kPortValue && value)
    {
        // the port holds the value as quantised for the parameter
        const float v = getValue(kPortValue);
        if (v != mValue)
        {
            mValue = v;
            invalidate();
        }
    }
    // Comes after the update of mValue because the record's text is made from it. The record is
    // committed even when the sent value equals the old one.
    if (const HB_parameter* p = getParamInfo(kPortValue)) commitInfoRecord(*p);
}

void HB_View_Display::commitInfoRecord(const HB_parameter& p)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* b = bridge();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record || !b) return;
    const HB_ModuleInfo* module = b->getModuleInfo(p.moduleNumber);
    record->setOwner(module ? module->longName : "");
    record->setTitle(p.longName);
    record->setValueText(getValueText(mValue).c_str());
    viewMan->commitInfoDisplayRecord(0, 1);
}

bool HB_View_Display::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!p) return true;
    // A hidden parameter refuses the pointer and leaves the info record unchanged, whereas a
    // display with no parameter accepts it.
    if (p->flags & kParamFlagHidden) return false;
    commitInfoRecord(*p);
    return true;
}

// --- value text ---

std::string HB_View_Display::indexedValueText(float v)
{
    // Names are indexed from the minimum: with a minimum of 1, value 3 reads the third name. The
    // signed 64-bit index lets a value below the minimum show up as negative, and any index
    // outside the list gives an empty text.
    const auto index = static_cast<int64_t>(std::floor(v - mMinimum + 0.5f));
    if (index < 0 || index >= static_cast<int64_t>(mValueTexts.size())) return {};
    return mValueTexts[static_cast<size_t>(index)].data();
}

std::string HB_View_Display::getValueText(float v)
{
    const HB_parameter* p = getParamInfo(kPortValue);
    // The sources rank as names, value menu, target conversion and finally the rounded number, so
    // a list of names hides all the others.
    if (!mValueTexts.empty()) return indexedValueText(v);
    if (mValueMenu)
    {
        int32_t n = whole(v);
        // A barred value borrows the text of the nearest allowed one above it, or failing that
        // below it. With 2 and 3 barred in 0 to 5, value 2 shows the text for 4. If the search
        // finds nothing in either direction, n stays as it is.
        if (p && p->hasMask && !isAllowed(*p, n))
        {
            int32_t up = n;
            const int32_t top = std::max(n, whole(mMaximum));
            while (up <= top && !isAllowed(*p, up))
                ++up;
            int32_t down = n;
            while (down >= whole(mMinimum) && !isAllowed(*p, down))
                --down;
            n = up <= top ? up : down >= whole(mMinimum) ? down : n;
        }
        // A value the menu does not contain is still shown, with the interface's own string for
        // it.
        if (const HB_ValueMenuEntry* entry = mValueMenu->find(n)) return entry->text;
        HB_View_Interface* b = bridge();
        if (!p || !b) return {};
        return b->getValueStringForValue(p->paramNumber, HB_ParamValue::fromFloat(static_cast<float>(n)), 0)
            .toString();
    }
    if (p && typeOf(*p) == k_target)
    {
        const HB_ValueToString::Converter generic;
        HB_ValueToString::ParameterLookup lookup;
        const auto index = static_cast<int32_t>(std::trunc(v));
        return generic.convert(lookup, p, HB_ParamValue::fromInt(index), 0).toString();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", whole(v));
    return text;
}

// --- mouse ---

bool HB_View_Display::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // mouseDrag ignores its own modifiers and reads this flag, so fine mode is decided at the
    // press and holds until mouseUp.
    mFine = (modifiers & kModifierFine) != 0;
    const HB_parameter* q = getParamInfo(kPortValue);
    if (!q)
    {
        mFine = false;
        return false;
    }
    // With a single possible value there is nothing to edit.
    if (q->minValue == q->maxValue) return false;
    const uint32_t type = typeOf(*q);
    if (modifiers & kModifierContext)
    {
        if (type == k_target) return performContextMenu_Parameter(*p, modifiers);
        if (type == k_int) return popUpValueMenu(*p, modifiers);
        mFine = false;
        return false;
    }
    // From here the beam owns the gesture: mouseDrag and mouseUp forward to it while mBeamActive
    // is set.
    if (type == k_target)
    {
        beamDown(p);
        return true;
    }
    if (type != k_int)
    {
        mFine = false;
        return false;
    }
    if (mIterate)
    {
        // Each press adds one and wraps at the top: in a range of 0 to 3, a press on 3 sends 0.
        sendValue(mValue + 1.f > mMaximum ? mMinimum : mValue + 1.f);
        return true;
    }
    // In auto mode the size of the range decides: up to kMaxMenuRange a press opens the menu,
    // above it the press starts a drag.
    if (mDragMode == kDragMenu || (mDragMode == kDragAuto && mMaximum - mMinimum <= kMaxMenuRange))
    {
        mFine = false;
        HB_ViewMan* viewMan = getViewMan();
        if (!viewMan) return false;
        HB_Menu::Menu menu(viewMan, 0);
        addValueMenu(&menu, nullptr);
        return viewMan->showMenuAt(*p, 0, menu) != 0;
    }
    mPointerPoint = *p;
    // mouseUp leaves this flag set, and doubleClick relies on it to decide whether to reset the
    // value.
    mDragArmed = true;
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->setMouseDragMode(kDragModeHidePointer, this);
    return true;
}

// Picks the closest allowed value on the side the pointer moved to, one step however long the move
// was. With 0, 3 and 7 allowed and a current value of 3, an upward move gives 7 and a downward one
// 0. The caller has already filtered out moves shorter than 1, so a delta that is not at or below
// -1 means downwards.
float HB_View_Display::dragAllowedSteps(const HB_parameter& p, float delta)
{
    float above = mMaximum, below = mMinimum;
    bool foundAbove = false;
    for (float v = mMinimum; v <= mMaximum; v += 1.f)
    {
        if (!isAllowed(p, static_cast<int32_t>(v - mMinimum))) continue;
        if (v > mValue && !foundAbove)
        {
            above = v;
            foundAbove = true;
        }
        if (v < mValue) below = v;
    }
    return delta <= -1.f ? above : below;
}

bool HB_View_Display::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mBeamActive)
    {
        beamDrag(p);
        return true;
    }
    if (!mDragArmed)
    {
        // In iterate mode no drag was armed by the press, so moving the pointer spreads the value
        // to neighbouring displays instead.
        if (mIterate) paintAlong(p);
        return false;
    }
    const HB_parameter* q = getParamInfo(kPortValue);
    if (!q) return false;
    float delta = p->y - mPointerPoint.y;
    float range = mMaximum - mMinimum;
    const bool steps = (q->extraFlags & kParamExtraMappedValues) && !mFine;
    if (steps)
    {
        // With mapped values the travel covers the number of allowed values, not the distance
        // between minimum and maximum.
        range = 0.f;
        for (int32_t i = 0; i < kAllowedIndexes; ++i)
            range += q->hasMappedValue(i) ? 1.f : 0.f;
    }
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    // The travel setting is the percentage of the root control's height that covers the full
    // range. At 50 with a root height of 800, 400 pixels cover it, so 40 pixels in a range of 127
    // give a delta of 12.7. At 0 one pixel counts as one unit.
    if (mNormedMouseTravel != 0 && root && root->getBounds().h > 0.f)
        delta = delta / (static_cast<float>(mNormedMouseTravel) / 100.f * root->getBounds().h) * range;
    if (std::fabs(delta) < 1.f) return true; // small moves add up against the kept reference
    // y grows downwards, so subtracting the delta makes an upward move raise the value.
    const float next = steps ? dragAllowedSteps(*q, delta) : mValue - delta;
    // The reference moves only when a value is sent; moving it on the early return above would
    // lose slow drags.
    mPointerPoint = *p;
    sendValue(std::clamp(next, mMinimum, mMaximum));
    return true;
}

void HB_View_Display::paintAlong(const vecT<float>* p)
{
    auto* parent = dynamic_cast<HB_ViewControl*>(getParent());
    HB_ViewControl* under = parent ? parent->getControlInPoint(p, false, nullptr) : nullptr;
    auto* other = dynamic_cast<HB_View_Display*>(under);
    const HB_parameter* mine = getParamInfo(kPortValue);
    // Only a sibling display takes the value, and the checks below also ask for the same size, the
    // same range and the same first letter of the short name. Together they keep the stroke within
    // a group of like displays: dragging from one that holds 2 sets each matching one it crosses
    // to 2.
    if (!other || other == this || !mine || other->getParent() != getParent()) return;
    const HB_parameter* theirs = other->getParamInfo(kPortValue);
    if (!theirs || other->getBounds().w != getBounds().w || other->getBounds().h != getBounds().h) return;
    if (theirs->minValue != mine->minValue || theirs->maxValue != mine->maxValue ||
        theirs->shortName[0] != mine->shortName[0])
        return;
    float v = mValue;
    other->setAndSendParameterValue(kPortValue, &v);
}

void HB_View_Display::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mFine = false;
    if (mBeamActive) beamUp();
}

void HB_View_Display::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    const HB_parameter* q = getParamInfo(kPortValue);
    if (!q || typeOf(*q) != k_int) return;
    // A double click in iterate mode steps and wraps as a press does; where a press armed a drag,
    // it restores the default instead.
    if (mIterate) sendValue(std::floor((mValue + 1.f > mMaximum ? mMinimum : mValue + 1.f) + 0.5f));
    if (mDragArmed) sendValue(std::floor(mDefault + 0.5f));
}

// --- wheel ---

int32_t HB_View_Display::wheelStep(const HB_parameter& p, int32_t n, int d, uint32_t modifiers)
{
    const int32_t lo = whole(mMinimum), hi = whole(mMaximum);
    // With a menu the wheel follows the menu's order, not the numeric one, and skips entries that
    // are out of range or barred. The count of tries ends the search even if the menu leads round
    // in a circle without an allowed entry; n then comes back unchanged.
    if (mValueMenu)
    {
        const HB_ValueMenuEntry* entry = mValueMenu->find(n);
        int32_t at = n;
        for (int32_t tries = 0; tries <= hi - lo; ++tries)
        {
            entry = d < 1 ? mValueMenu->previous(at) : mValueMenu->next(at);
            if (!entry) return n;
            at = entry->value;
            if (at >= lo && at <= hi && isAllowed(p, at - lo)) return at;
        }
        return n;
    }
    // Only the sign of the wheel movement counts, so a fast turn still moves one step per call.
    const int s = (d > 0) - (d < 0);
    // Mapped values are normally stepped through by the search below, and the fine modifier
    // switches to single units. Other parameters use single units unless they have a mask.
    const bool plain =
        (p.extraFlags & kParamExtraMappedValues) ? (modifiers & kModifierFine) != 0 : !p.hasMask;
    if (plain) return n + s >= lo && n + s <= hi ? n + s : n;
    // a step of 0 would test the same index for ever
    if (s == 0) return n;
    // Walks on to the next allowed index: with 0, 3 and 7 allowed, a step up from 3 passes 4, 5
    // and 6 and returns 7. Running past either end keeps n.
    for (int32_t m = n + s; m >= lo && m <= hi; m += s)
        if (isAllowed(p, m - lo)) return m;
    return n;
}

void HB_View_Display::mouseWheel(int /*dx*/, int dy, uint32_t modifiers, const vecT<float>* /*p*/,
                                 int /*phase*/)
{
    const HB_parameter* q = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    if (!q || !viewMan) return;
    // One undo entry covers a run of wheel events: the first adds it before any value is sent, and
    // while the flag is set the following ones add none.
    if (!viewMan->getWheelEditFlag())
    {
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", q, this));
        viewMan->setWheelEditFlag(true);
    }
    if (typeOf(*q) != k_int || (q->flags & kFlagNoTick)) return;
    const int32_t n = whole(mValue);
    // wheelStep can hand back n itself, so the clamp also pulls a current value from outside the
    // range to its nearest end.
    const auto v =
        static_cast<float>(std::clamp(wheelStep(*q, n, dy, modifiers), whole(mMinimum), whole(mMaximum)));
    if (v != mValue) sendValue(v);
}

// --- meter ---

void HB_View_Display::timer()
{
    const HB_parameter* meter = getParamInfo(kPortMeter);
    HB_View_Interface* b = bridge();
    // An invisible display skips the query; since mMeterValue is kept, the first tick after it is
    // shown again repaints only if the meter has moved.
    if (!meter || !b || !isVisible(true)) return;
    const float v = b->getParameterValueBits(meter->paramNumber);
    if (v == mMeterValue) return;
    mMeterValue = v;
    invalidate();
}

// --- drawing ---

void HB_View_Display::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // At its default value such a display draws nothing at all, not even background or border.
    if (mInvisibleDefault && whole(mValue) == whole(mDefault)) return;
    const HB_Rect& b = getBounds();
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        // The half-pixel inset keeps the one-unit-wide stroke wholly inside the bounds.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    if (HB_Graphic* valueGraphic = getGraphic(kGraphicValue))
    {
        // The graphic gets a position from 0 to 1, taken from the on-off state first, then the
        // meter, then the value: 3 in a range of 0 to 4 gives 0.75. Equal limits would divide by
        // zero, so they leave the position at 0. A value graphic replaces the text altogether.
        float position = 0.f, range = 1.f;
        if (mOnlyOnOff)
            position = whole(mValue) == whole(mDefault) ? 0.f : 1.f;
        else if (getParamInfo(kPortMeter) && mMeterMaximum != mMeterMinimum)
        {
            position = (mMeterValue - mMeterMinimum) / (mMeterMaximum - mMeterMinimum);
            range = mMeterMaximum - mMeterMinimum;
        }
        else if (mMaximum != mMinimum)
        {
            position = (mValue - mMinimum) / (mMaximum - mMinimum);
            range = mMaximum - mMinimum;
        }
        valueGraphic->draw(context, b, nullptr, nullptr, position, 0.f, range);
        return;
    }
    if (!mOnlyOnOff) drawValueText(context, b);
}

void HB_View_Display::drawValueText(HB_Context* context, const HB_Rect& b)
{
    HB_Colour* inactive = getColour(kColourTextInactive);
    // The inactive colour needs both a colour in its slot and a rounded value equal to
    // mInactiveValue; otherwise the normal text colour applies.
    HB_Colour* text = inactive && whole(mValue) == mInactiveValue ? inactive : getColour(kColourText);
    if (text)
        context->setColour(text);
    else
        context->setRGBA32(0x000000FFu);
    const HB_parameter* p = getParamInfo(kPortValue);
    std::string shown;
    // Names, menu and target are the only sources drawn here; an integer with neither names nor
    // menu leaves the text area empty, although getValueText has a number for it.
    if (!mValueTexts.empty())
    {
        float v = mValue;
        // A value below the minimum has no name, so the interface's current value is tried, then
        // the default, then the minimum, whose index is 0. Only the local copy changes; mValue
        // keeps what it was given.
        if (std::floor(v - mMinimum + 0.5f) < 0.f)
        {
            HB_STD::debugPrint(
                "WARNING: Display %s wants to display a valueStrings for param %s, but the index is "
                "below zero: %d",
                getName(), p ? p->longName : "", static_cast<int>(std::floor(v - mMinimum + 0.5f)));
            if (p && bridge()) v = bridge()->getParameterValueBits(p->paramNumber);
            if (std::floor(v - mMinimum + 0.5f) < 0.f)
            {
                HB_STD::debugPrint("retrieving value has not helped... trying default value");
                v = mDefault;
            }
            if (std::floor(v - mMinimum + 0.5f) < 0.f)
            {
                HB_STD::debugPrint("ERROR: Can't set default value either... using 0");
                v = mMinimum;
            }
        }
        shown = indexedValueText(v);
    }
    else if (mValueMenu)
        shown = p ? getValueText(mValue) : "";
    else if (p && typeOf(*p) == k_target)
        shown = targetText(context, mValue);
    else
        return;
    HB_Rect box = b;
    // Shifts a copy of the bounds, so the font offset moves the text but not the frame or
    // background.
    box.y += getFontVOffset();
    context->drawText(shown.c_str(), box, getFontAlignment(), getFontVAlignment());
}

std::string HB_View_Display::targetText(HB_Context* context, float v)
{
    // -1 stands for no target; any other number is looked up as a parameter, and one without a
    // parameter or module gives an empty text.
    if (whole(v) == -1) return "none";
    HB_View_Interface* b = bridge();
    const HB_parameter* target = b ? b->getParamInfo(whole(v), false) : nullptr;
    const HB_ModuleInfo* module = target ? b->getModuleInfo(target->moduleNumber) : nullptr;
    if (!module) return {};
    const std::string moduleName = mModuleNameStyle == 1 ? module->longName : module->key;
    const std::string parameterName = mParameterNameStyle == 1 ? target->longName : target->shortName;
    // Filter mode 1 shows the module alone and 2 the parameter alone; otherwise both appear,
    // joined by a colon.
    std::string text = mFilterMode == 1   ? moduleName
                       : mFilterMode == 2 ? parameterName
                                          : moduleName + ": " + parameterName;
    if (mTextTruncMode != 1) return text;
    const float widthPx = (getBounds().w - mTextTruncMargin) * context->getScale();
    // Characters go from the front, so the end of the name stays readable, and at least one is
    // always kept. The limit is scaled first because it is compared with the width the context
    // measures.
    while (text.size() > 1 && context->getTextWidth(text.c_str()) > widthPx)
        text.erase(0, 1);
    return text;
}

// --- script ---

int HB_View_Display::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the front of the array and returns its count, and twelve entries
    // follow, so the caller's array needs room for both. The entries point straight at this
    // control's members and are valid only as long as it lives.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = {kBoolean, "Value Menu upside down", nullptr, &mUpsideDown, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "Sort Menu alphabetically", nullptr, &mSortAlphabetically, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "normedMouseTravel", nullptr, &mNormedMouseTravel, 0.f, 100.f, 0.f, 1.f};
    d[n++] = {kInteger, "inactiveValue", nullptr, &mInactiveValue, -100.f, 100.f, 0.f, 1.f};
    d[n++] = {kBoolean, "only On-Off Feedback", nullptr, &mOnlyOnOff, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "Drag Mode", kDragModeNames, &mDragMode, 0.f, 2.f, 0.f, 1.f};
    d[n++] = {kInteger, "Filter Mode", kFilterModeNames, &mFilterMode, 0.f, 2.f, 0.f, 1.f};
    d[n++] = {kInteger, "Module Name", kNameStyleNames, &mModuleNameStyle, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "Parameter Name", kNameStyleNames, &mParameterNameStyle, 0.f, 1.f, 1.f, 1.f};
    d[n++] = {kInteger, "Text Trunc Mode", kTruncModeNames, &mTextTruncMode, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kFloat, "Text Trunc Margin", nullptr, &mTextTruncMargin, 0.f, 99.f, 8.f, 1.f};
    d[n++] = {kInteger, "Menu Compact Mode", kCompactModeNames, &mMenuCompactMode, 0.f, 2.f, 0.f, 1.f};
    return n;
}

void HB_View_Display::copyPropertiesTo(HB_ViewControl* copy)
{
    HB_FontControl::copyPropertiesTo(copy);
    auto* other = dynamic_cast<HB_View_Display*>(copy);
    // A copy of another class keeps just what the base class has transferred.
    if (!other) return;
    other->mIterate = mIterate;
    other->mDragMode = mDragMode;
    other->mInvisibleDefault = mInvisibleDefault;
    other->mUpsideDown = mUpsideDown;
    other->mSortAlphabetically = mSortAlphabetically;
    other->mOnlyOnOff = mOnlyOnOff;
}

void HB_View_Display::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    if (!file) return;
    const char* name = getName();
    // Settings at their initial state are left out, and the pane is stored by name. The property
    // names have to match those tested in setProperty, which reads these lines back.
    if (mClientPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", name,
                     mClientPane->getName());
    if (mIterate) std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", name);
    if (mInvisibleDefault)
        std::fprintf(file, "\nPROPERTY control='%s' name='invisibleDefault' id='1' value='yes'", name);
    if (mNormedMouseTravel != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='normedMouseTravel' id='0' value='%i'", name,
                     mNormedMouseTravel);
}

void HB_View_Display::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name) return;
    const std::string key = name;
    const char* text = value ? value : "";
    if (key == "clientpane")
    {
        // The pane is searched for by name at once, so it must already exist under the root
        // control when this line is read. A pane that is found turns to the current value's page
        // without a broadcast; a failed search clears any earlier pane.
        HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
        mClientPane = root ? controlOf(HB_GuiObject::findByName(root, text)) : nullptr;
        if (!mClientPane)
            HB_STD::debugPrint("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(),
                               text);
        else
            followClientPane(false);
    }
    else if (key == "iterate")
        mIterate = true;
    else if (key == "forceDrag")
        mDragMode = kDragForce;
    else if (key == "invisibleDefault")
        mInvisibleDefault = true;
    else if (readTextLayoutLine(*this, key, value, "display"))
        return;
    else if (key == "normedMouseTravel")
        SScanf(text, "%d", &mNormedMouseTravel);
}
