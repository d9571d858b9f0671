// The D-pad's answers to the framework around its navigation: hover information, the context
// and GUI-editor menus, dropped modulation sources and its script lines.

#include "Controls/Generic/DPad/HB_View_DPad.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Layout/HB_TextLayoutLines.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace HB_View_DPad
{

namespace
{

// Tested in handleMenuPerformed: with this flag, choosing the current value again still sends it.
constexpr uint32_t kFlagResend = 0x80000000u; // the parameter takes a value equal to its own
// Either bit is enough for resetTargetCompanions to treat a parameter as a matrix target.
constexpr uint32_t kFlagMatrixTargetA = 0x10000u, kFlagMatrixTargetB = 0x20000u;
// How many parameter numbers after the target are looked at, at most.
constexpr int32_t kMaxCompanions = 7;

int32_t whole(float v)
{
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

// Only the low byte takes part in comparisons with k_int, k_target or k_complex; higher bits of
// the type are masked away.
uint32_t typeOf(const HB_parameter& p)
{
    return p.type & 0xFFu;
}

// Null while the control has no view manager, so callers test the result before using it.
HB_View_Interface* interfaceOf(const HB_ViewControl* control)
{
    HB_ViewMan* viewMan = control->getViewMan();
    return viewMan ? viewMan->getViewInterface() : nullptr;
}

} // namespace

// --- hover information ---

bool Control::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    // The record is filled from the parameter bound to the Mode port. A hidden parameter answers
    // false; a missing parameter, record or interface answers true without writing anything.
    const HB_parameter* p = getParamInfo(kPortMode);
    if (!p) return true;
    if (p->flags & kParamFlagHidden) return false;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* b = interfaceOf(this);
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record || !b) return true;
    const HB_ModuleInfo* module = b->getModuleInfo(p->moduleNumber);
    record->setOwner(module ? module->longName : "");
    record->setTitle(p->longName);
    // Position counted from the minimum, since mValueTexts starts at index 0: value 5 with minimum
    // 3 picks text 2.
    const auto index = static_cast<int64_t>(std::floor(mValue - mMinimum + 0.5f));
    if (!mValueTexts.empty())
    {
        // An index outside the list sets no value text, but owner and title are still committed.
        if (index >= 0 && index < static_cast<int64_t>(mValueTexts.size()))
            record->setValueText(mValueTexts[static_cast<size_t>(index)].c_str());
    }
    else if (mValueMenu)
    {
        // The menu is searched by the rounded value itself, not by the index from the minimum.
        if (const HB_ValueMenuEntry* entry = mValueMenu->find(whole(mValue)))
            record->setValueText(entry->text);
    }
    else if (typeOf(*p) == k_target)
    {
        // A target's number means little to the user, so the generic converter turns it into text.
        // This branch is reached only without value texts and without a value menu.
        const HB_ValueToString::Converter generic;
        HB_ValueToString::ParameterLookup lookup;
        record->setValueText(
            generic.convert(lookup, p, HB_ParamValue::fromInt(static_cast<int32_t>(mValue)), 0)
                .toString()
                .c_str());
    }
    else
        record->setValueText(std::to_string(whole(mValue)).c_str());
    // Committed last, once owner, title and value text have been put into the record.
    viewMan->commitInfoDisplayRecord(0, 1);
    return true;
}

// --- menus ---

void Control::resetTargetCompanions(const HB_parameter* p)
{
    // Puts the integer parameters that follow a matrix target back to their defaults;
    // handleMenuPerformed calls it when entry 0 is chosen for a target. With a target at number
    // 40, an integer at 41, another type at 42 and the next target at 43, it resets 41, skips 42
    // and stops at 43.
    HB_View_Interface* b = interfaceOf(this);
    if (!p || !b) return;
    const HB_ModuleInfo* module = b->getModuleInfo(p->moduleNumber);
    // The flag alone is not enough: the parameter's module must also exist and have a long name
    // that starts with M or X.
    const bool target = (p->flags & (kFlagMatrixTargetA | kFlagMatrixTargetB)) && module &&
                        (module->longName[0] == 'M' || module->longName[0] == 'X');
    if (!target)
    {
        HB_STD::debugPrint("Not a Modmatrix target %s", p->longName);
        return;
    }
    for (int32_t k = 1; k <= kMaxCompanions; ++k)
    {
        const HB_parameter* c = b->getParamInfo(p->paramNumber + k, false);
        // A gap in the numbering is skipped and does not end the walk.
        if (!c) continue;
        // The next target or the first parameter of another module ends the walk, so settings that
        // belong to a different target keep their values.
        if (typeOf(*c) == k_target || c->moduleNumber != p->moduleNumber) break;
        if (typeOf(*c) != k_int) continue;
        HB_STD::debugPrint("InfoDisplay defaults alien parameter value %d for %s",
                           static_cast<int32_t>(c->defaultValue), c->longName);
        const float value = c->defaultValue;
        // Addressed by parameter number through the interface, because the companion is not the
        // parameter behind the Mode port.
        b->view_setParameter(c->paramNumber, &value);
        invalidate();
    }
}

// Carries out a chosen menu entry. Each id holds a command in its low 16 bits and an argument in
// its high 16 bits, as performEditMenu packs them; what is not handled here goes to the base
// class. A menu closed without a choice returns 1 and changes nothing.
int Control::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                 const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // Without an item the command is −1, a value that no masked id can produce.
    const int32_t command = item ? (item->id & 0xFFFF) : -1;
    // The cast to unsigned keeps the shift from dragging the sign bit along, so the argument lies
    // in 0..65535. An id of 0x00030005 gives command 5 and argument 3.
    const auto argument = item ? static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16) : 0;
    // Arming or ending MIDI learn is done here and then still passed on to the base class.
    if (source == 0 && command == kCommandToggle && (argument == kArmMidiLearn || argument == kEndMidiLearn))
    {
        armMidiLearn(argument == kArmMidiLearn);
        return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    }
    if (source == 0 && command == kCommandValue)
    {
        const HB_parameter* p = getParamInfo(kPortMode);
        // The entry's data can name the parameter it sets; null or the control's own parameter
        // leads to the normal path below.
        const auto* q = static_cast<const HB_parameter*>(item->data);
        float v = static_cast<float>(argument);
        if (q && q != p)
        {
            HB_STD::debugPrint("Display sets alien parameter!");
            HB_View_Interface* b = interfaceOf(this);
            // Nothing is sent for a complex parameter or without an interface, yet the entry
            // counts as handled.
            if (typeOf(*q) == k_complex || !b)
            {
                HB_STD::debugPrint(
                    "ALERT! InfoDisplay sets value for unknown parameter (nullptr or complex)");
                return 1;
            }
            // The argument cannot be negative, so it counts from the minimum: with minimum −12,
            // argument 15 sets the value 3.
            v += q->minValue;
            HB_STD::debugPrint("InfoDisplay sets alien parameter value %d for %s", static_cast<int32_t>(v),
                               q->longName);
            b->view_setParameter(q->paramNumber, &v);
            // Only the other parameter changes; mValue keeps the value of this control's own
            // parameter.
            invalidate();
            return 1;
        }
        if (!p) return 1;
        // Integer parameters count from their minimum here too; for other types the argument is
        // the value itself.
        if (typeOf(*p) == k_int) v += p->minValue;
        // Entry 0 of a target also resets its companions, and this happens before the target's own
        // value is sent.
        if (typeOf(*p) == k_target && argument == 0) resetTargetCompanions(p);
        // The minimum is a float and may carry a fraction, so the sum is rounded before it is
        // compared and stored.
        v = std::floor(v + 0.5f);
        // Choosing the value already set sends nothing, unless the parameter asks for equal values
        // as well.
        if (v == mValue && !(p->flags & kFlagResend)) return 1;
        HB_STD::debugPrint("HB_View_Display::ParameterValueSet ( PortID::Mode, &inValue ); %f", v);
        mValue = v;
        setAndSendParameterValue(kPortMode, &v);
        return 1;
    }
    if (source == kEditMenuSource && command == kCommandAttachPane)
    {
        // Entries of the "Attach Menu Pane" submenu carry the pane itself as their data.
        mMenuPane = static_cast<HB_ViewControl*>(item->data);
        invalidate();
        return 1;
    }
    if (source == kEditMenuSource && command == kCommandToggle &&
        (argument == kToggleIterate || argument == kToggleInvisibleDefault))
    {
        // The flags are flipped rather than set, so the same entry switches each option on and
        // off; its check mark is drawn from the flag when the menu is next built.
        if (argument == kToggleIterate) mIterate = !mIterate;
        if (argument == kToggleInvisibleDefault) mInvisibleDefault = !mInvisibleDefault;
        invalidate();
        return 1;
    }
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}

// The target is the parameter number behind the Mode port, not this control. Without a view
// manager or a bound parameter nothing is armed or cleared.
void Control::armMidiLearn(bool arm)
{
    HB_ViewMan* viewMan = getViewMan();
    const HB_parameter* p = getParamInfo(kPortMode);
    if (!viewMan || !p) return;
    arm ? viewMan->getMidiLearn().setMidiLearnTarget(p->paramNumber)
        : viewMan->getMidiLearn().clearMidiLearnTarget();
}

// With popUp set, starts a new menu, fills it and shows it; without it, only appends entries to
// the menu being built and returns 1, which lets a caller put its own entries around these.
int32_t Control::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        // Opened with kEditMenuSource, the source handleMenuPerformed checks before it accepts the
        // toggles and the pane entries.
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Passing false makes the base class add its entries to this menu instead of opening a second
    // one.
    HB_FontControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    // Command in the low half and toggle in the high half, the layout handleMenuPerformed takes
    // apart again.
    viewMan->addNativeMenuItem(0, kCommandToggle | (kToggleIterate << 16), "iterate", nullptr,
                               kNativeMenuCheckable | (mIterate ? kNativeMenuChecked : 0), nullptr);
    viewMan->addNativeMenuItem(0, kCommandToggle | (kToggleInvisibleDefault << 16), "invisible Default",
                               nullptr, kNativeMenuCheckable | (mInvisibleDefault ? kNativeMenuChecked : 0),
                               nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    const int32_t panes = viewMan->addNativeSubMenu(0, "Attach Menu Pane", nullptr, false);
    // The submenu is created without entries; its number and the currently attached pane travel in
    // a broadcast that starts at the root control.
    if (HB_ViewControl* root = viewMan->getRootControl())
        root->broadcastMessage(kClassControls, '0', panes, mMenuPane);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

// --- dropped modulation sources ---

int32_t Control::findValueForModSource(int kind, const char* name, const HB_parameter* q)
{
    // Finds the Mode value that stands for a dropped source, or kNoValue. Both
    // findModSourceSelectorPort and applyModSourceDrop ask here, so what is offered as a drop
    // target and what is applied follow the same rule.
    HB_View_Interface* b = interfaceOf(this);
    const HB_parameter* p = getParamInfo(kPortMode);
    if (!p || !b || (mValueTexts.empty() && !mValueMenu)) return kNoValue;
    if (kind == kDropOnSelector && name)
    {
        // A parameter that is flagged as a modulation source itself does not take a source by
        // name.
        if ((p->flags & kParamFlagModSource) || !mValueMenu) return kNoValue;
        if (const HB_ValueMenuEntry* e = HB_ValueMenu::findBestMatch(mValueMenu, name)) return e->value;
        const int32_t lo = static_cast<int32_t>(mMinimum), hi = static_cast<int32_t>(mMaximum);
        // Only when the menu has no match by name: the display text of each value in the range is
        // compared with the name, and it must be exactly equal.
        for (int32_t v = lo; v <= hi; ++v)
            if (b->getValueStringForValue(p->paramNumber, HB_ParamValue::fromFloat(static_cast<float>(v)), 0)
                    .toString() == name)
                return mValueMenu->find(v - lo) ? v - lo : kNoValue;
        return kNoValue;
    }
    if (kind == kDropOnSelectorFor && q && mValueMenu)
    {
        const HB_ModuleInfo* module = b->getModuleInfo(q->moduleNumber);
        // Sources made from a parameter are listed as module key, colon, short name: key "Env" and
        // short name "Atk" look for "Env:Atk". An unknown module leaves the part before the colon
        // empty.
        const std::string wanted = fmt::format("{}:{}", module ? module->key : "", q->shortName);
        const HB_ValueMenuEntry* e = HB_ValueMenu::findBestMatch(mValueMenu, wanted.c_str());
        return e ? e->value : kNoValue;
    }
    return kNoValue;
}

bool Control::findModSourceSelectorPort(int kind, const char* name, int32_t index)
{
    // The base class is asked first; this control's own values count only if it finds no port.
    if (HB_FontControl::findModSourceSelectorPort(kind, name, index)) return true;
    HB_View_Interface* b = interfaceOf(this);
    // A negative index means that no parameter came with the drop, so none is looked up.
    const HB_parameter* q = b && index >= 0 ? b->getParamInfo(index, false) : nullptr;
    return findValueForModSource(kind, name, q) != kNoValue;
}

void Control::applyModSourceDrop(int kind, const char* name, int32_t index)
{
    HB_View_Interface* b = interfaceOf(this);
    const HB_parameter* q = b && index >= 0 ? b->getParamInfo(index, false) : nullptr;
    const int32_t v = findValueForModSource(kind, name, q);
    // Here the own lookup goes first and the base class gets just the drops it cannot resolve, the
    // reverse of findModSourceSelectorPort.
    if (v == kNoValue) return HB_FontControl::applyModSourceDrop(kind, name, index);
    float value = static_cast<float>(v);
    mValue = value;
    // Sent even when the value equals the current one, unlike a choice from the menu.
    setAndSendParameterValue(kPortMode, &value);
}

const HB_parameter* Control::getModTargetParamInfo(int kind, const char* name, int32_t index)
{
    // The matrix port answers only for an anonymous drop, one with neither name nor index, and
    // only if a parameter is bound to it.
    if (kind == kDropOnTarget && !name && index < 0 && getParamInfo(kPortMatrix))
        return getParamInfo(kPortMatrix);
    return HB_FontControl::getModTargetParamInfo(kind, name, index);
}

// --- script lines ---

void Control::setProperty(const char* name, int32_t id, const char* value)
{
    // The base class sees every line first, including the ones handled below.
    HB_FontControl::setProperty(name, id, value);
    // A std::string must not be built from a null pointer, so a missing name becomes an empty key
    // that matches none of the names below.
    const std::string key = name ? name : "";
    const char* text = value ? value : "";
    if (key == "iterate")
        mIterate = true;
    else if (key == "forceDrag")
        mDragMode = 1;
    else if (key == "invisibleDefault")
        mInvisibleDefault = true;
    else if (!readTextLayoutLine(*this, key, value, "display") && key == "menuPane")
    {
        // Reached only if the text layout reader did not take the line. The pane is looked up by
        // name from the root, so it has to exist by the time this line is read; otherwise
        // mMenuPane becomes null and the miss is logged.
        HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
        mMenuPane = root ? controlOf(HB_GuiObject::findByName(root, text)) : nullptr;
        if (!mMenuPane)
            HB_STD::debugPrint("WOOOPS... %s wants menu pane %s, but it doesn't exist...\n", getName(), text);
    }
    // Called for every line, whether or not one of the branches above recognised it.
    propertyChanged(name);
}

void Control::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    if (!file) return;
    const char* name = getName();
    // written only when set: reading sets the flag whatever the value says
    if (mIterate) std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", name);
    if (mInvisibleDefault)
        std::fprintf(file, "\nPROPERTY control='%s' name='invisibleDefault' id='1' value='yes'", name);
    // The pane is stored by name, which is what setProperty searches for when the script is read
    // back.
    if (mMenuPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='menuPane' id='1' value='%s'", name,
                     mMenuPane->getName());
}

void Control::copyPropertiesTo(HB_ViewControl* copy)
{
    HB_FontControl::copyPropertiesTo(copy);
    // A copy of another type still receives the base class's properties and nothing more.
    auto* other = dynamic_cast<Control*>(copy);
    if (!other) return;
    other->mIterate = mIterate;
    other->mDragMode = mDragMode;
    other->mInvisibleDefault = mInvisibleDefault;
}

} // namespace HB_View_DPad
