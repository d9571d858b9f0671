// The pop-up menus of the inspector's riders: the choice list of a value, the skin's colours for a
// colour slot (grouped by the first word of their names), the skin's graphics, one module's
// parameters for a port, copy and paste of a colour component (through the riders' colour clipboard),
// and the rider's own edit menu.
#include "Scripts/HB_View_EditMenus.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_ColourTexts.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_EditState.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// the editor menu's commands, which the owner performs (the control base has other commands of these names)
constexpr int32_t kEditCommandSetGraphic = 4, kEditCommandSetParameter = 6, kEditCommandSelectModule = 7;
// Argument 1 also belongs to the "iterate" entry under the same command. handleMenuPerformed tells
// the two apart by the menu source, so copy and paste have to stay in a kContextMenu menu.
constexpr int32_t kArgumentCopy = 1, kArgumentPaste = 2;

// Puts the command in the low 16 bits and the argument in the high 16, the layout
// handleMenuPerformed takes apart. menuCode(6, 3) gives 6 + 196608 = 196614; masking with 0xFFFF
// yields 6 again and shifting right by 16 yields 3. A command above 65535 would run into the
// argument.
int32_t menuCode(int32_t command, int32_t argument)
{
    return command + (argument << 16);
}

void addMenuSeparator(HB_ViewMan* viewMan, int32_t parent)
{
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
}

// A colour's group: its name up to the first blank, hyphen or underscore.
std::string colourGroupName(const char* name)
{
    // strcspn stops at the end of the text when it meets no separator, so "Red" is its own group,
    // while "Wire Audio" and "Wire_Audio" both give "Wire".
    const size_t end = std::strcspn(name, " -_");
    return std::string(name, end);
}

// Case counts here, unlike in the grouping of colours: "Default 1" does not start with "default".
bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// --- choice list ---

int32_t HB_View_EditMenus::buildChoiceMenu()
{
    // Entry k stands for the value mMinimum + k, so with a minimum of 3 a value of 5 ticks the
    // entry at position 2. The ticked entry's number is returned for popUpMenu; a value outside
    // the list ticks nothing and gives 0.
    HB_ViewMan* viewMan = getViewMan();
    int32_t current = 0;
    for (size_t k = 0; k < mChoices.size(); ++k)
    {
        const bool checked = static_cast<int32_t>(k) == mValue - mMinimum;
        const int32_t entry = viewMan->addNativeMenuItem(
            0, menuCode(kCommandChooseValue, static_cast<int32_t>(k)), mChoices[k].data(), nullptr,
            kNativeMenuCheckable | kNativeMenuCopyTitle | (checked ? kNativeMenuChecked : 0), nullptr);
        if (checked) current = entry;
    }
    return current;
}

bool HB_View_EditMenus::openChoiceMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    // getMainMenu comes before the first entry is added, as in the other native menus here.
    // handleMenuPerformed accepts a chosen value only under the source kContextMenu.
    viewMan->getMainMenu(this, point, kContextMenu);
    return viewMan->popUpMenu(buildChoiceMenu(), 0) != 0;
}

// --- colours ---

bool HB_View_EditMenus::openColourMenu(vecT<float> point, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !mOwner || !mOwner->getColourSlotName(mIndex)) return false;
    std::vector<HB_Colour*> colours;
    for (HB_Tree* node = viewMan->getColour(nullptr); node; node = node->getNextSibling())
        if (auto* colour = dynamic_cast<HB_Colour*>(node); colour && colour->getSelectionFlag())
            colours.push_back(colour);
    // The grouping below compares each colour with the run before it, so names with the same first
    // word have to stand side by side. Ignoring case puts "red 2" next to "Red 1".
    std::stable_sort(colours.begin(), colours.end(),
                     [](const HB_Colour* a, const HB_Colour* b)
                     { return strcasecmp(a->getName(), b->getName()) < 0; });

    HB_Menu::Menu menu(viewMan, 0);
    HB_ViewControl* owner = mOwner;
    const int index = mIndex;
    // Owner and slot are captured as they were when the menu opened. The pointers are compared
    // first, so an owner the rider has left is not dereferenced.
    auto choose = [this, viewMan, owner, index](HB_Colour* colour)
    {
        // the owner may have gone while the menu was open: only a rider still on it acts
        if (mOwner != owner || !owner->getColourSlotName(index)) return;
        owner->setColour(colour, index);
        viewMan->getEditState().setRecentColour(colour);
        invalidate();
    };
    menu.addAction("None", true, [choose] { choose(nullptr); });
    menu.addSeparator();
    if (HB_Colour* recent = viewMan->getEditState().getRecentColour())
    {
        menu.addAction(recent->getName(), true, [choose, recent] { choose(recent); });
        menu.addSeparator();
    }
    HB_Menu::Menu* standard = menu.addSubMenu("Standard", false, nullptr);
    HB_Menu::Menu* defaults = menu.addSubMenu("Default", false, nullptr);
    // A group gets its sub menu from its second colour on: the first sets runGroup, the second
    // adds the menu, and none_of keeps a third from adding another. With "Blue 1", "Red 1" and
    // "Red 2" only "Red" becomes a sub menu, and "Blue 1" stays at the top level.
    std::vector<std::pair<std::string, HB_Menu::Menu*>> groups;
    std::string runGroup;
    for (const HB_Colour* colour : colours)
    {
        const std::string group = colourGroupName(colour->getName());
        if (strcasecmp(group.c_str(), runGroup.c_str()) != 0)
            runGroup = group;
        else if (std::none_of(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.first == runGroup; }))
            groups.emplace_back(runGroup, menu.addSubMenu(runGroup, true, nullptr));
    }
    // The order of the tests matters: a colour with its output disabled goes under "Standard" even
    // if its name starts with "default", and the group is tried last.
    for (HB_Colour* colour : colours)
    {
        HB_Menu::Menu* into = &menu;
        if (!colour->isOutputEnabled())
            into = standard;
        else if (startsWith(colour->getName(), "default") || startsWith(colour->getName(), "WireC"))
            into = defaults;
        else
        {
            const std::string group = colourGroupName(colour->getName());
            // A group is stored in the spelling of the first colour of its run, so the search
            // ignores case: "red 2" is found under "Red".
            const auto found =
                std::find_if(groups.begin(), groups.end(),
                             [&](const auto& g) { return strcasecmp(g.first.c_str(), group.c_str()) == 0; });
            if (found != groups.end()) into = found->second;
        }
        into->addAction(colour->getName(), true, [choose, colour] { choose(colour); });
    }
    const int32_t result = viewMan->showMenuAt(point, static_cast<int32_t>(modifiers), menu);
    timer();
    return result != 0;
}

// --- graphics ---

bool HB_View_EditMenus::openGraphicMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !mOwner || !mOwner->getGraphicSlotName(mIndex)) return false;
    // The entries share one code that holds the command and the slot; slot 2 gives 4 + 131072 =
    // 131076. What differs is the entry's data: nullptr for "None", the graphic itself for the
    // recent one. The menu is opened for mOwner, which performs the command.
    const int32_t id = menuCode(kEditCommandSetGraphic, mIndex);
    viewMan->getMainMenu(mOwner, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, id, "None", nullptr, 0, nullptr);
    addMenuSeparator(viewMan, 0);
    if (HB_Graphic* recent = viewMan->getEditState().getRecentGraphic())
    {
        viewMan->addNativeMenuItem(0, id, recent->getName(), nullptr, 0, recent);
        addMenuSeparator(viewMan, 0);
    }
    viewMan->addGraphicMenu(0, id);
    const int32_t result = viewMan->popUpMenu(0, 0);
    timer();
    return result != 0;
}

// --- parameters ---

bool HB_View_EditMenus::openParameterMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    HB_ControlPort* port = mOwner ? mOwner->getPort(mIndex) : nullptr;
    const HB_PortDescriptor* descriptor = mOwner ? mOwner->getPortDescriptor(mIndex) : nullptr;
    if (!bridge || !port || !descriptor) return false;
    viewMan->getMainMenu(mOwner, point, kEditMenuSource);
    // -1 stands for a port without a parameter. The test for 0 or more further down therefore also
    // guarantees that port->parameter is not null.
    const int32_t current = port->parameter ? port->parameter->paramNumber : -1;

    int32_t module = getEditorSelectedModule();
    // With no module above 0 picked in the editor, the owner's last assigned port decides, because
    // the loop runs on past earlier finds: ports on modules 2 and 5 give 5. Without an assigned
    // port it stays 0.
    if (module <= 0)
    {
        module = 0;
        for (int i = 0; i < mOwner->getNumPorts(); ++i)
            if (const HB_ControlPort* p = mOwner->getPort(i); p && p->parameter)
                module = p->parameter->moduleNumber;
    }
    if (module < 0 || module >= bridge->getNumModules()) module = 0;

    char title[64];
    const HB_ModuleInfo* shown = bridge->getModuleInfo(module);
    HB_STD::sprintv(title, "Module: %s", shown ? shown->longName : "");
    const int32_t modules = viewMan->addNativeSubMenu(0, title, nullptr, true);
    for (int32_t m = 0; m < bridge->getNumModules(); ++m)
        if (const HB_ModuleInfo* info = bridge->getModuleInfo(m); info && info->hasParameters)
            viewMan->addNativeMenuItem(
                modules, menuCode(kEditCommandSelectModule, m), info->longName, nullptr,
                kNativeMenuCheckable | kNativeMenuCopyTitle | (m == module ? kNativeMenuChecked : 0),
                nullptr);

    // std::find returns the end of the range for a type that is not listed, so a port with no
    // kinds accepts no parameter.
    const auto accepts = [descriptor](const HB_parameter* p)
    {
        return std::find(descriptor->kinds, descriptor->kinds + descriptor->numKinds,
                         static_cast<int32_t>(p->type)) != descriptor->kinds + descriptor->numKinds;
    };
    bool any = false;
    for (int32_t i = 0; i < bridge->getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge->getParamInfo(i, false);
        if (!p || (p->flags & kParamFlagHidden) || p->moduleNumber != module || !accepts(p)) continue;
        any = true;
        // The tick compares the list index with a paramNumber, so it relies on both counting the
        // parameters alike. The parameter travels as the entry's data, which takes a pointer to
        // non-const.
        viewMan->addNativeMenuItem(0, menuCode(kEditCommandSetParameter, mIndex), p->longName, nullptr,
                                   kNativeMenuCheckable | (i == current ? kNativeMenuChecked : 0),
                                   const_cast<HB_parameter*>(p));
    }
    if (!any) viewMan->addNativeMenuItem(0, 0, descriptor->name, nullptr, kNativeMenuDisabled, nullptr);
    if (current >= 0)
    {
        HB_STD::debugPrint("UNASSIGN");
        addMenuSeparator(viewMan, 0);
        char unassign[64];
        HB_STD::sprintv(unassign, "Unassign %s", port->parameter->longName);
        // Unassigning is the same command for the same port, with nullptr in place of the
        // parameter.
        viewMan->addNativeMenuItem(0, menuCode(kEditCommandSetParameter, mIndex), unassign, nullptr,
                                   kNativeMenuCopyTitle, nullptr);
    }
    const int32_t result = viewMan->popUpMenu(0, 0);
    timer();
    return result != 0;
}

// --- colour component: copy and paste ---

bool HB_View_EditMenus::openComponentMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    viewMan->getMainMenu(this, point, kContextMenu);
    viewMan->addNativeMenuItem(0, menuCode(kCommandControlSpecific, kArgumentCopy), "copy", nullptr, 0,
                               nullptr);
    if (HB_ColourClipboard::get().filled)
        viewMan->addNativeMenuItem(0, menuCode(kCommandControlSpecific, kArgumentPaste), "paste", nullptr, 0,
                                   nullptr);
    return viewMan->popUpMenu(0, 0) != 0;
}

// --- choices ---

int HB_View_EditMenus::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                           const HB_NativeMenuEntry* item)
{
    // A menu closed without a choice counts as handled and does not reach the base class.
    if (!chosen) return 1;
    const int32_t command = item ? item->id & 0xFFFF : 0;
    // The shift is done unsigned so that an argument of 0x8000 or more comes out positive; a
    // signed shift would drag the sign bit down into it.
    const int32_t argument = item ? static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16) : 0;
    if (source == kEditMenuSource && command == kCommandControlSpecific && argument == 1)
    {
        mIterate = !mIterate;
        return 1;
    }
    if (source == kContextMenu && item)
    {
        HB_STD::debugPrint("HB_MenuType_ControlMenu");
        if (command == kCommandChooseValue)
        {
            if (mMode == k_EditmenuMode_Value)
            {
                // Reverses the numbering of buildChoiceMenu: argument 2 with a minimum of 3 stores
                // 5.
                storeValue(mMinimum + argument);
                if (mOwner) mOwner->updatePropertyRiders();
            }
            return 1;
        }
        if (command == kCommandControlSpecific)
        {
            HB_STD::debugPrint("HB_EditMenuCmd_ControlSpecific");
            // In another mode, or without a colour, the command falls through to the base class.
            if (mMode == k_EditmenuMode_ColourComponent && mColour)
            {
                HB_STD::debugPrint(
                    "menuMode == k_EditmenuMode_ColourComponent && referencePointer != nullptr");
                HB_ViewMan* viewMan = getViewMan();
                if (viewMan && argument == kArgumentCopy) HB_ColourClipboard::copyColour(*viewMan, *mColour);
                if (viewMan && argument == kArgumentPaste && HB_ColourClipboard::pasteColour(*viewMan, *mColour) &&
                    mOwner)
                    mOwner->invalidate(); // the rider's own value follows on its next tick
                return 1;
            }
        }
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

// With popUp set, the rider begins, fills and shows a menu of its own, headed by its name. Without
// it, the entries join the menu the caller has begun, and 1 is returned.
int32_t HB_View_EditMenus::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Passing false leaves the showing to this method, since "iterate" is still to be added.
    HB_ViewControl::performEditMenu(point, false);
    addMenuSeparator(viewMan, 0);
    viewMan->addNativeMenuItem(0, menuCode(kCommandControlSpecific, 1), "iterate", nullptr,
                               kNativeMenuCheckable | (mIterate ? kNativeMenuChecked : 0), nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}
