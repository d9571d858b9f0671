// The parameter display's value menus: its own values, the values of linked selectors, the value
// action (with what choosing a modulation target does to the slot's companions) and the GUI
// editor's items.

#include "Controls/Displays/HB_View_Display.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{

// A parameter with this flag gets no ticks in its value menu, and setValueIndex sends a chosen
// value even when it equals the one already shown.
constexpr uint32_t kMenuFlagNoTick = 0x80000000u;
constexpr uint32_t kFlagMatrixTargetA = 0x10000u, kFlagMatrixTargetB = 0x20000u;
constexpr uint32_t kExtraLinkedSelectors = 0x10000u;
// Native menu items carry a command in the low 16 bits of their id and a value in the high 16.
// Toggling "invisible Default" is 5 | (2 << 16) = 131077, and handleMenuPerformed takes it apart
// again.
constexpr int32_t kCommandToggle = 5, kCommandAttachPane = 16, kCommandValue = 27;
constexpr int32_t kToggleIterate = 1, kToggleInvisibleDefault = 2;
constexpr int32_t kNativeItem = kNativeMenuCheckable;

int32_t menuWhole(float v)
{
    // Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2. A plain cast would cut
    // towards zero and turn 2.9 into 2.
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

uint32_t menuParameterType(const HB_parameter& p)
{
    // Only the low byte tells the kind of parameter, so comparing the whole field with k_int or
    // k_target could fail when higher bits are set.
    return p.type & 0xFFu;
}

std::string linkedNameOf(const HB_parameter& p)
{
    // The length is bounded by the array, so a name that fills the field without a terminating
    // zero is still read within it.
    return std::string(p.linkedName, strnlen(p.linkedName, sizeof p.linkedName));
}

std::string shortNameOf(const HB_parameter& p)
{
    return std::string(p.shortName, strnlen(p.shortName, sizeof p.shortName));
}

} // namespace

bool HB_View_Display::isModMatrixTarget(HB_View_Interface* bridge, const HB_parameter* p)
{
    // The flag alone is not enough: the owning module's long name must also begin with 'M' or 'X'.
    // A null bridge, parameter or module counts as no matrix target.
    if (!bridge || !p || !(p->flags & (kFlagMatrixTargetA | kFlagMatrixTargetB))) return false;
    const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
    return module && (module->longName[0] == 'M' || module->longName[0] == 'X');
}

// --- the value items ---

void HB_View_Display::addValueMenu(HB_Menu::Menu* menu, const HB_parameter* q)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* own = getParamInfo(kPortValue);
    if (!q) q = own;
    if (!q || !menu || !b) return;
    // Another parameter's items write straight through the bridge. They bypass setValueIndex, so
    // choosing one neither resets companions nor turns the client pane's page.
    if (q != own)
    {
        const int32_t current = menuWhole(b->getParameterValueBits(q->paramNumber));
        const int32_t index = q->paramNumber;
        for (int32_t v = menuWhole(q->minValue); v <= menuWhole(q->maxValue); ++v)
        {
            const std::string title =
                b->getValueStringForValue(index, HB_ParamValue::fromInt(v), 0).toString();
            menu->addAction(title, true,
                            [b, index, v]
                            {
                                const auto value = static_cast<float>(v);
                                b->view_setParameter(index, &value);
                            })
                ->setChecked(v == current);
        }
        return;
    }
    const int32_t c = menuWhole(mValue);
    const bool ticks = !(own->flags & kMenuFlagNoTick);
    // index counts steps from the minimum and is what setValueIndex expects, while v is the real
    // value compared with the current one. With a minimum of 1, the third text has index 2 and
    // value 3.
    const auto add = [&](const std::string& title, int32_t index, int32_t v)
    {
        HB_Menu::Action* action =
            menu->addAction(title, true, [this, index] { setValueIndex(index, nullptr); });
        if (!ticks) return;
        action->setChecked(v == c);
        if (v == c) menu->setCurrent(action); // a long list opens on it, not at its top
    };
    const int32_t span = menuWhole(mMaximum) - menuWhole(mMinimum);
    if (!mValueTexts.empty())
    {
        for (int32_t k = 0; k <= span && k < static_cast<int32_t>(mValueTexts.size()); ++k)
        {
            // Only the order of the rows is turned round; the index still belongs to its text.
            // With five texts and a span of 4, the first row shows text 4 and sends index 4.
            const int32_t i = mUpsideDown ? span - k : k;
            if (i >= static_cast<int32_t>(mValueTexts.size())) continue;
            const char* text = mValueTexts[static_cast<size_t>(i)].data();
            // Hidden and disallowed texts are skipped but keep their place in the list, so the
            // indexes of the texts after them do not shift.
            if (std::strcmp(text, "#hidden") == 0 || !isAllowed(*own, i)) continue;
            add(text, i, menuWhole(mMinimum) + i);
        }
        return;
    }
    if (mValueMenu)
    {
        const HB_ValueMenuEntry* entries = mValueMenu->getEntries();
        for (int32_t k = 0; k < mValueMenu->getCount(); ++k)
        {
            const HB_ValueMenuEntry& e = entries[k];
            if (std::strcmp(e.text, "#hidden") == 0) continue;
            if (std::strcmp(e.text, "-") == 0)
            {
                menu->addSeparator();
                continue;
            }
            // An entry titled "default" stands for the parameter's default value, whatever value
            // the entry itself carries.
            const int32_t v = std::strcmp(e.text, "default") == 0 ? menuWhole(mDefault) : e.value;
            // isAllowed takes steps from the minimum, not the value. The range is tested first, so
            // it is not asked about a value outside the parameter's range.
            if (v < menuWhole(mMinimum) || v > menuWhole(mMaximum) || !isAllowed(*own, v - menuWhole(mMinimum))) continue;
            add(e.text, v - menuWhole(mMinimum), v);
        }
        return;
    }
    // With neither texts nor a registered menu, each whole value in the range becomes an item
    // titled by the bridge.
    for (int32_t v = menuWhole(mMinimum); v <= menuWhole(mMaximum); ++v)
        add(b->getValueStringForValue(own->paramNumber, HB_ParamValue::fromInt(v), 0).toString(),
            v - menuWhole(mMinimum), v);
}

bool HB_View_Display::popUpValueMenu(vecT<float> point, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* b = bridge();
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!viewMan || !p) return false;
    HB_Menu::Menu menu(viewMan, 0);
    // A long range would flood the context menu, so its own values appear only below the limit: 0
    // to 39 is listed, 0 to 40 is not, unless the display iterates.
    if (mIterate || mMaximum - mMinimum < kValueItemsRange)
    {
        addValueMenu(&menu, nullptr);
        menu.addSeparator();
    }
    if (b && (p->extraFlags & kExtraLinkedSelectors))
    {
        const std::string mine = shortNameOf(*p);
        // A linked selector is a parameter of the same module whose linkedName equals this
        // parameter's shortName. The result says whether to go on searching, not whether something
        // was added, so parameters that don't match are passed over.
        const auto offer = [&](int32_t index)
        {
            const HB_parameter* q = b->getParamInfo(index, false);
            if (!q || q->moduleNumber != p->moduleNumber) return false;
            if (linkedNameOf(*q) == mine)
            {
                addValueMenu(&menu, q);
                menu.addSeparator();
            }
            return true;
        };
        // The search runs outwards in both directions and stops at the first missing parameter or
        // foreign module. It therefore relies on a module's parameters having consecutive numbers.
        for (int32_t i = p->paramNumber - 1; i >= 0 && offer(i); --i)
        {
        }
        for (int32_t i = p->paramNumber + 1; offer(i); ++i)
        {
        }
    }
    addParameterMenuItems(&menu);
    return viewMan->showMenuAt(point, 0, menu) != 0;
}

// --- the value action ---

void HB_View_Display::setValueIndex(int32_t index, const HB_parameter* q)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* p = getParamInfo(kPortValue);
    // Passing the display's own parameter here works the same as passing null.
    if (q && q != p)
    {
        HB_STD::debugPrint("Display sets alien parameter!");
        // Another parameter's index also counts from its minimum: index 3 with a minimum of -2
        // sets 1.
        const int32_t v = index + menuWhole(q->minValue);
        if (menuParameterType(*q) == k_complex || !b)
        {
            HB_STD::debugPrint("ALERT! InfoDisplay sets value for unknown parameter (nullptr or complex)");
            return;
        }
        HB_STD::debugPrint("InfoDisplay sets alien parameter value %d for %s", v, q->longName);
        const auto value = static_cast<float>(v);
        b->view_setParameter(q->paramNumber, &value);
        invalidate();
        return;
    }
    if (!p) return;
    float v = static_cast<float>(index);
    // Only an integer parameter has its minimum added, so index 5 with a minimum of -12 gives -7.
    // For a target parameter the index is the target's parameter number and stays as it is.
    if (menuParameterType(*p) == k_int) v = static_cast<float>(index) + mMinimum;
    if (menuParameterType(*p) == k_target)
    {
        if (index == kUnassignIndex)
        {
            // The menus use 65535 for "not assigned", but the parameter stores -1, which is also
            // what the target menu tests for.
            v = -1.f;
            resetTargetCompanions();
        }
        else if (index < 1)
            resetTargetCompanions();
        else if (!isModMatrixTarget(b, p))
            HB_STD::debugPrint("Not a Modmatrix target %s", p->longName);
        else
            for (int32_t i = p->paramNumber + 1; b && i < b->getNumParameters(); ++i)
            {
                // When a matrix slot gets a target, the rest of its module is searched for
                // modulation-source selectors with a value above zero, and each one is announced.
                // The first parameter of another module ends the search.
                const HB_parameter* s = b->getParamInfo(i, false);
                if (!s || s->moduleNumber != p->moduleNumber) break;
                const float current = b->getParameterValueBits(i);
                if (menuParameterType(*s) == k_int && (s->flags & kParamFlagModSource) && current > 0.f)
                    broadcastMessage(kClassModulation, kMessageSourceChanged, menuWhole(current), nullptr);
            }
    }
    v = std::floor(v + 0.5f);
    // An unchanged value is not sent again, except for parameters without ticks, where choosing
    // the same item counts as a new action.
    if (v != mValue || (p->flags & kMenuFlagNoTick)) sendValue(v);
    // Pages are chosen by index, not by value, so with a minimum of 1 the first item still opens
    // page 0. An index outside the page range, such as 65535 on a pane with fewer pages, leaves
    // the pane alone.
    if (mClientPane && index >= 0 && index < mClientPane->getNumPages() &&
        index != mClientPane->getCurrentPage())
        mClientPane->selectPage(index);
    if (menuParameterType(*p) == k_int && (p->flags & kParamFlagModSource) && v > 0.f)
        broadcastMessage(kClassModulation, kMessageSourceChanged, menuWhole(v), nullptr);
}

void HB_View_Display::resetTargetCompanions()
{
    HB_View_Interface* b = bridge();
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!p || !b) return;
    if (!isModMatrixTarget(b, p))
    {
        HB_STD::debugPrint("Not a Modmatrix target %s", p->longName);
        return;
    }
    // The slot's companions are the parameters numbered just after the target. If the target is
    // 40, 41 and 42 are integers and 43 is the next target, then 41 and 42 get their defaults and
    // the loop stops, leaving the next slot untouched.
    for (int32_t k = 1; k <= kMaxCompanions; ++k)
    {
        const HB_parameter* c = b->getParamInfo(p->paramNumber + k, false);
        // A gap in the numbering is stepped over, whereas a new target or another module ends the
        // slot.
        if (!c) continue;
        if (menuParameterType(*c) == k_target || c->moduleNumber != p->moduleNumber) break;
        if (menuParameterType(*c) != k_int) continue;
        HB_STD::debugPrint("InfoDisplay defaults alien parameter value %d for %s", menuWhole(c->defaultValue),
                           c->longName);
        const float value = c->defaultValue;
        b->view_setParameter(c->paramNumber, &value);
        invalidate();
    }
}

// --- menu commands and the GUI editor's items ---

int HB_View_Display::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                         const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    const int32_t command = item ? (item->id & 0xFFFF) : -1;
    // The shift is done unsigned so that a high word of 65535 stays 65535, the unassign index. A
    // signed shift would make it -1.
    const int32_t value = item ? static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16) : 0;
    // Without an item the command is -1, so the item can be used freely inside this branch and the
    // ones below.
    if (source == 0 && command == kCommandValue)
    {
        const HB_parameter* p = getParamInfo(kPortValue);
        if (p && menuParameterType(*p) == k_target && static_cast<uint32_t>(item->id) <= 65535u) resetTargetCompanions();
        setValueIndex(value, static_cast<const HB_parameter*>(item->data));
        return 1;
    }
    if (source == kEditMenuSource && command == kCommandToggle &&
        (value == kToggleIterate || value == kToggleInvisibleDefault))
    {
        if (value == kToggleIterate) mIterate = !mIterate;
        if (value == kToggleInvisibleDefault) mInvisibleDefault = !mInvisibleDefault;
        invalidate();
        return 1;
    }
    if (source == kEditMenuSource && command == kCommandAttachPane)
    {
        // The item's data must be the pane control itself. From now on setValueIndex turns this
        // pane's pages.
        mClientPane = static_cast<HB_ViewControl*>(item->data);
        invalidate();
        return 1;
    }
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}

int32_t HB_View_Display::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    // With popUp false the items are appended to a menu the caller has already begun, and nothing
    // is shown. The base class is called that way below, so that its items join this menu.
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    HB_FontControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    const int32_t panes = viewMan->addNativeSubMenu(0, "Attach Pane", nullptr, false);
    // The submenu starts empty. The broadcast hands its handle and the currently attached pane to
    // the control tree, and a choice comes back to handleMenuPerformed as kCommandAttachPane.
    if (HB_ViewControl* root = viewMan->getRootControl())
        root->broadcastMessage(kClassModulation, kMessageOfferPanes, panes, mClientPane);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    viewMan->addNativeMenuItem(0, kCommandToggle | (kToggleIterate << 16), "iterate", nullptr,
                               kNativeItem | (mIterate ? kNativeMenuChecked : 0), nullptr);
    viewMan->addNativeMenuItem(0, kCommandToggle | (kToggleInvisibleDefault << 16), "invisible Default",
                               nullptr, kNativeItem | (mInvisibleDefault ? kNativeMenuChecked : 0), nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

void HB_View_Display::addEditMenuItems(HB_Menu::Menu* menu)
{
    if (!menu) return;
    menu->addSeparator();
    // These are the same two switches as in performEditMenu, but they act through closures instead
    // of packed ids. The closures hold this, so the display must outlive the menu.
    menu->addAction("iterate", true, [this] { mIterate = !mIterate; })->setChecked(mIterate);
    menu->addAction("invisible Default", true, [this] { mInvisibleDefault = !mInvisibleDefault; })
        ->setChecked(mInvisibleDefault);
}
