// The knob's menus: the play-mode context menu (modulation entries, baking, MIDI controller of a
// macro control, MIDI flush), the value-list menu of its "Menu" port, and its GUI-editor items.

#include "Controls/Basic/HB_View_Knob.h"

#include "Controls/Basic/BakeModulation_Undo.h"
#include "Core/Text/HB_MidiControllerNames.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{

// Ids of the edit menu's own entries: addEditMenuItems hands them out and handleMenuPerformed
// switches on them. They share the low half 5 and differ in the high half, which runs from 1 to 7,
// so a new entry needs a high half not yet taken.
enum EditItem : int32_t
{
    kItemTouchSelect = 0x10005,
    kItemValueToCustomScale = 0x20005,
    kItemValueToCustomSnap = 0x30005,
    kItemValueToQuantise = 0x40005,
    kItemValueToModulo = 0x50005,
    kItemValueToPointerRadius = 0x60005,
    kItemValueToPointerSize = 0x70005,
};
constexpr int32_t kValueToStringCode = 16;            // "None" of the value-to-text choice
// Has the same low half as kValueToStringCode; the high half tells the two apart. The chosen
// entry's data carries the converter.
constexpr int32_t kConverterCode = 0x10000 | 16;     // one of the registered converters
constexpr int32_t kKnobMenuNativeItem = 0x20000, kKnobMenuNativeChecked = 0x40000, kKnobMenuNativeSeparator = 0x80000;
// Largest difference, in the parameter's own units, at which value and feedback still count as
// equal.
constexpr float kBakeTolerance = 0.0001f;

} // namespace

// --- play-mode context menu ---

bool HB_View_Knob::showsUnbakableValue()
{
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // False also covers the cases with nothing to compare; performContextMenu then offers the
    // ordinary bake entry.
    if (!mAllowBake || !mFeedbackIsValue || !p || !getParamInfo(kPortFeedback) || !bridge) return false;
    if (BakeModulation_Undo::macroLetterOf(p->shortName) < 0) return false;
    const auto* current = static_cast<const float*>(bridge->getParameterValue(p->paramNumber));
    if (!current) return false;
    // The feedback is clamped to the knob's range first, so an overshoot is no mismatch: on a
    // range of 0 to 1, feedback 1.2 equals a value of 1.
    return std::fabs(*current - std::clamp(mFeedbackValue, mMinimum, mMaximum)) > kBakeTolerance;
}

void HB_View_Knob::bakeModulation()
{
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!p || !bridge) return;
    // The undo entry is added before the message goes out and committed after it, so the three
    // calls must stay in this order to enclose the bake.
    viewMan->addUndo(new BakeModulation_Undo(viewMan, p->longName));
    bridge->sendInterComMessage("AudioObject", "BakeModulation", p->longName);
    viewMan->commitPendingUndo();
}

namespace
{

// "MIDI CC": the controller that drives the macro control of the letter, "None" first.
void addMidiControllerMenu(HB_Menu::Menu& menu, HB_View_Interface* bridge, const HB_parameter* controller)
{
    HB_Menu::Menu* sub = menu.addSubMenu("MIDI CC", true, nullptr);
    const auto* current = static_cast<const float*>(bridge->getParameterValue(controller->paramNumber));
    // Rounded to the nearest number, so 6.98 counts as controller 7; an unavailable value counts
    // as 0 and ticks "None".
    const int c = current ? static_cast<int>(*current + 0.5f) : 0;
    const int32_t id = controller->paramNumber;
    // Holds copies of the bridge pointer and the id, because the actions run after this function
    // has returned and its locals are gone. The bridge itself must still exist then.
    const auto set = [bridge, id](int number)
    {
        const auto value = static_cast<float>(number);
        bridge->view_setParameter(id, &value);
    };
    sub->addAction("None", true, [set] { set(0); })->setChecked(c == 0);
    for (const auto& [controllerNumber, name] : getMidiControllerNames())
    {
        const auto number = controllerNumber; // a structured binding is not captured by clang 14
        sub->addAction(name, true, [set, number] { set(number); })->setChecked(number == c);
    }
}

} // namespace

// Fills the menu from top to bottom: modulation entries, the bake and MIDI group if mAllowBake is
// set, then the parameter and meta entries. It needs a connected value parameter and a view
// manager; a missing bridge only drops the MIDI entries.
bool HB_View_Knob::performContextMenu(vecT<float> point, uint32_t /*modifiers*/)
{
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    if (!p || !viewMan) return false;
    HB_View_Interface* bridge = viewMan->getViewInterface();
    HB_Menu::Menu menu(viewMan, 0);
    // The modulation menu lives only for this if statement, so its items are merged here. A null
    // or empty one adds no separator.
    if (std::unique_ptr<HB_Menu::Menu> modulation = MC_createMenu(p); modulation && modulation->getNumItems())
    {
        menu.mergeItems(*modulation, 1);
        menu.addSeparator();
    }
    if (mAllowBake)
    {
        // On a mismatch between value and feedback the entry stays visible, but disabled and
        // without an action.
        if (showsUnbakableValue())
            menu.addAction("Bake Modulation (visible MIDI value not bakable)", true, nullptr)->setEnabled(false);
        else
            menu.addAction("Bake Modulation", true, [this] { bakeModulation(); });
        menu.addSeparator();
        const int letter = BakeModulation_Undo::macroLetterOf(p->shortName);
        // Letter 0 gives "CtrlA" and letter 2 gives "CtrlC". A negative letter forms a string too,
        // but the test below keeps it from being looked up.
        const std::string control = "Ctrl" + std::string(1, static_cast<char>('A' + letter));
        const HB_parameter* controller = letter >= 0 && bridge ? bridge->findParameter("VAzad", control.c_str()) : nullptr;
        // A controller is found only through the bridge, so addMidiControllerMenu can use the
        // bridge without a test of its own.
        if (controller) addMidiControllerMenu(menu, bridge, controller);
        if (bridge)
            menu.addAction("Flush MIDI", true,
                           [bridge] { bridge->sendInterComMessage("AudioObject", "FlushMidiFeedback", "all"); });
        menu.addSeparator();
    }
    addParameterMenuItems(&menu);
    addMetaAssignMenu(&menu);
    return viewMan->showMenuAt(point, 0, menu) != 0;
}

// Ends like performContextMenu, but starts with the value names of the "Menu" port. Without names
// or a parameter that list is left out and the menu still opens.
bool HB_View_Knob::performContextMenu_withMenuInfo(vecT<float> point, uint32_t /*modifiers*/,
                                                   const HB_parameter* menuParameter)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    HB_Menu::Menu menu(viewMan, 0);
    if (!mMenuNames.empty() && menuParameter)
    {
        const auto minimum = static_cast<int32_t>(menuParameter->minValue);
        const auto maximum = static_cast<int32_t>(menuParameter->maxValue);
        const auto current = static_cast<int32_t>(mMenuValue);
        for (int32_t i = minimum; i <= maximum; ++i)
        {
            // Names count from the minimum of the range: with a minimum of 3, value 5 takes the
            // name at index 2.
            const auto index = static_cast<size_t>(i - minimum);
            if (index >= mMenuNames.size()) break; // a list shorter than the range names no more
            // i is captured by copy, so each action keeps its own value after the loop has moved
            // on.
            menu.addAction(mMenuNames[index].data(), true,
                           [this, i]
                           {
                               const auto value = static_cast<float>(i);
                               setAndSendParameterValue(kPortMenu, &value);
                           })
                ->setChecked(i == current);
        }
        menu.addSeparator();
    }
    addParameterMenuItems(&menu);
    addMetaAssignMenu(&menu);
    return viewMan->showMenuAt(point, 0, menu) != 0;
}

// --- GUI editor ---

void HB_View_Knob::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kKnobMenuNativeSeparator, nullptr);
    // The tick is fixed when the menu is built, from the state of mTouchSelect at that moment.
    viewMan->addNativeMenuItem(parent, kItemTouchSelect, "touchSelect", nullptr,
                               kKnobMenuNativeItem | (mTouchSelect ? kKnobMenuNativeChecked : 0), nullptr);
    const std::pair<int32_t, const char*> items[] = {
        {kItemValueToCustomScale, "Value To CustomScale"},   {kItemValueToCustomSnap, "Value To CustomSnap"},
        {kItemValueToQuantise, "Value To Quantise"},         {kItemValueToModulo, "Value To Modulo"},
        {kItemValueToPointerRadius, "Value To PointerRadius"}, {kItemValueToPointerSize, "Value To PointerSize"}};
    for (const auto& [code, title] : items) viewMan->addNativeMenuItem(parent, code, title, nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kKnobMenuNativeSeparator, nullptr);
    // Its choices are handled in handleMenuPerformed under kValueToStringCode and kConverterCode.
    buildValueToStringMenu(kPortValue, "Value To String", kValueToStringCode);
}

// Applies the chosen edit entry, mostly by copying the knob's current value into one setting. Only
// menus from kEditMenuSource are decoded here; other sources and unknown ids go to the base class.
// Without a choice it returns 1 and changes nothing.
int HB_View_Knob::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (source != kEditMenuSource) return HB_View_KnobBase::handleMenuPerformed(point, source, chosen, item);
    switch (item->id)
    {
    case kItemTouchSelect: mTouchSelect = !mTouchSelect; break;
    case kItemValueToCustomScale: mCustomScale = mValue; break;
    case kItemValueToCustomSnap: mCustomSnap = mValue; break;
    // Quantise and modulo share mQuantizeStep and differ only in mUseModulo, so choosing one
    // replaces the other.
    case kItemValueToQuantise: mQuantizeStep = mValue, mUseModulo = false; break;
    case kItemValueToModulo: mQuantizeStep = mValue, mUseModulo = true; break;
    case kItemValueToPointerRadius: mPointerRadius = mValue; break;
    case kItemValueToPointerSize: mPointerSize = mValue; break;
    case kValueToStringCode: getPort(kPortValue)->converter = nullptr; break;
    // Only the pointer from the entry is stored, so the converter must outlive its use by the
    // port.
    case kConverterCode: getPort(kPortValue)->converter = static_cast<const HB_ValueToString::Converter*>(item->data); break;
    default: return HB_View_KnobBase::handleMenuPerformed(point, source, chosen, item);
    }
    // Reached only after a case above has applied its change; the default case returns before it.
    invalidate();
    return 1;
}
