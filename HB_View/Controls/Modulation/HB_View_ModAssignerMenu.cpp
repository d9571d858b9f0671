// The assigner's context menu: remove the source's modulations (one, all, or those of inactive
// modules), move or swap its direct assignments to another source, and switch the target finder.
// The callbacks run after the menu closed and the matrix may have changed meanwhile, so a matrix
// route is located again before it is removed.

#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Controls/Modulation/ModMatrix_Complete_Undo.h"
#include "Core/Objects/HB_Commands.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <cstring>

namespace
{

// The masked flags must equal kParamFlagModSource exactly, so a selector with another bit of this
// mask set is not a direct one.
constexpr uint32_t kMenuSelectorFlagMask = 0x101E0110u;

// Accepts an int or target selector whose range reaches 0, because 0 is the value written for "no
// source" when an assignment is removed. Just the low byte of type is compared.
bool isDirectSelector(const HB_parameter* p)
{
    const uint32_t type = p->type & 0xFF;
    return (type == k_int || type == k_target) && (p->flags & kMenuSelectorFlagMask) == kParamFlagModSource &&
           p->minValue <= 0.f;
}

// "MM" and a character below '@': the matrix's slot modules, not "MMix" or the like.
bool isMatrixModuleKey(const char* key)
{
    // The tests stop at the first mismatch, so a one-character key is not read past its
    // terminator. Without the unsigned cast, a byte above 127 could turn negative and pass as
    // below 64.
    return key[0] == 'M' && key[1] == 'M' && static_cast<unsigned char>(key[2]) < 64;
}

std::string longNameOf(const HB_ModuleInfo* module)
{
    // The array size bounds the read, so a name that fills the array without a terminator is still
    // copied correctly. A null module gives an empty string.
    return module ? std::string(module->longName, strnlen(module->longName, sizeof module->longName)) : std::string();
}

std::string formatCount(const std::string& pattern, size_t count)
{
    try
    {
        // The translated pattern is known only at run time, hence fmt::runtime. With count 3,
        // "Remove All ({Count} Targets)" becomes "Remove All (3 Targets)".
        return fmt::format(fmt::runtime(pattern), fmt::arg("Count", count));
    }
    catch (const fmt::format_error&)
    {
        return pattern; // a translation that broke the placeholder shows as it is
    }
}

} // namespace

// Scans the parameters in index order for direct selectors now set to source. The menu titles and
// the bulk callbacks share this list, so a change to its filter alters what gets written as well
// as what is shown.
std::vector<const HB_parameter*> HB_View_ModAssigner::directAssignments(int32_t source, bool inactiveOnly,
                                                                         bool skipMatrixModules)
{
    std::vector<const HB_parameter*> found;
    HB_View_Interface* bridge = viewInterface();
    if (!bridge) return found;
    for (int32_t j = 0; j < bridge->getNumParameters(); ++j)
    {
        const HB_parameter* p = bridge->getParamInfo(j, false);
        // A selector whose default is this very source does not count as an assignment, even while
        // it holds that value.
        if (!p || !isDirectSelector(p) || p->defaultValue == static_cast<float>(source)) continue;
        if (wholeMatrixValue(bridge->getParameterValueBits(j)) != source) continue;
        const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
        // The matrix's slot modules can have selectors that pass the direct test. Callers skip
        // them, since the menu and removeAll() take those routes from the matrix itself.
        if (skipMatrixModules && module && isMatrixModuleKey(module->key)) continue;
        if (inactiveOnly && bridge->isModuleActive(module)) continue;
        found.push_back(p);
    }
    return found;
}

void HB_View_ModAssigner::displayContextMenu(vecT<float> point, uint32_t flags)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    const int32_t s = getSourceIndex();
    viewMan->getMainMenu(this, point, 0);
    HB_Menu::Menu top(viewMan, 0);
    auto remove = std::make_unique<HB_Menu::Menu>(viewMan, "Remove Modulation", false, nullptr, 0);
    HB_View_Modulation::Interface& matrix = *bridge->getModMatrixLayout();
    // entries counts matrix routes and direct selectors together for the "Remove All" title;
    // inactive counts those among them whose module is off.
    size_t entries = 0, inactive = 0;
    for (const ModMatrixModulation& m : matrix.getModulationsFromSource(s))
    {
        // targetIndex counts from 0 and the title from 1, so index 1 is shown as ":2".
        std::string title = longNameOf(m.module) + " " + m.parameter->longName + " (" + m.slot.getModuleName() + ":" +
                            std::to_string(m.targetIndex + 1) + ")";
        if (!bridge->isModuleActive(m.module))
        {
            title += " *inactive*";
            ++inactive;
        }
        const int32_t dest = m.parameter->paramNumber;
        // The route is captured by value because the loop variable is gone when the action runs.
        remove->addAction(title, true, [this, m, dest] { removeMatrixModulation(m, dest); });
        ++entries;
    }
    bool separated = false;
    for (const HB_parameter* p : directAssignments(s, false, true))
    {
        // One separator goes ahead of the first direct entry; without direct entries there is
        // none.
        if (!separated) remove->addSeparator();
        separated = true;
        const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
        std::string title = longNameOf(module) + " " + p->longName + " (direct)";
        if (!bridge->isModuleActive(module))
        {
            title += " *inactive*";
            ++inactive;
        }
        const int32_t index = p->paramNumber;
        remove->addAction(title, false, [this, index] { removeDirectAssignment(index); });
        ++entries;
    }
    // A source with nothing assigned gets no remove, reassign or swap entries, just the target
    // finder.
    if (remove->getNumItems() > 0)
    {
        // The submenu is moved from here, so its item count has to be read before this and no
        // action may be added to it afterwards.
        top.addSubMenu(std::move(*remove));
        top.addSeparator();
        top.addAction(formatCount(viewMan->translate("Remove All ({Count} Targets)"), entries), true,
                      [this] { removeAll(false); });
        if (inactive > 0)
            top.addAction(formatCount(viewMan->translate("Remove Inactive ({Count} Targets)"), inactive), false,
                          [this] { removeAll(true); });
        top.addSeparator();
        auto reassign = std::make_unique<HB_Menu::Menu>(viewMan, "Reassign All Targets", false, nullptr, 0);
        auto swap = std::make_unique<HB_Menu::Menu>(viewMan, "Swap All Targets", false, nullptr, 0);
        // Fills both submenus from one call so that they offer the same sources. 0 means no source
        // and is dropped, while -1 stands for a separator.
        const auto addSource = [&](int32_t v, const std::string& text)
        {
            if (v == 0) return;
            if (v == -1)
            {
                reassign->addSeparator();
                swap->addSeparator();
                return;
            }
            reassign->addAction(text, true, [this, v] { reassignTo(v); });
            swap->addAction(text, true, [this, v] { swapWith(v); });
        };
        // Where a "ModulationMenu" command exists, it decides the order, texts and separators; the
        // plain modulator list is the fallback.
        if (const HB_Commands::NamedCommand* menu = HB_Commands::findObjectCommand(viewMan, "ModulationMenu"))
        {
            for (const HB_Commands::CommandEntry& entry : menu->commands)
                if (entry.value.value() != mSourceIndex) addSource(entry.value.value(), entry.text);
        }
        else if (const HB_View_Interface::ModulatorList* names = bridge->getModulatorList())
        {
            // Starts at 1 to pass over "no source" and ends at the first empty name. The last list
            // entry is left out too: with 5 names, v runs from 1 to 3. Adding to v instead of
            // subtracting from size() keeps an empty list from wrapping to a huge unsigned bound.
            for (size_t v = 1; v + 1 < names->size() && (*names)[v][0]; ++v)
                if (static_cast<int32_t>(v) != mSourceIndex)
                    addSource(static_cast<int32_t>(v), std::string((*names)[v].data(), strnlen((*names)[v].data(), 32)));
        }
        top.addSubMenu(std::move(*reassign));
        top.addSubMenu(std::move(*swap));
        top.addSeparator();
    }
    auto finder = std::make_unique<HB_Menu::Menu>(viewMan, "Target Finder", false, nullptr, 0);
    for (int32_t mode = 0; mode < kNumFinderModes; ++mode)
    {
        HB_Menu::Action* action = finder->addAction(getTargetFinderModeNames()[mode], [this, mode] { chooseTargetFinderMode(mode); });
        action->setCheckable();
        action->setChecked(mode == getTargetFinderMode());
    }
    top.addSubMenu(std::move(*finder));
    (void)flags;
    viewMan->showMenu(top, 0);
}

// Deletes the first route to dest whose source matches the menu entry's. If there is none by now,
// the matrix keeps its routes.
void HB_View_ModAssigner::removeMatrixModulation(const ModMatrixModulation& route, int32_t dest)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    HB_View_Modulation::Interface& matrix = *bridge->getModMatrixLayout();
    // The undo object has to be made before the deletion, while the matrix still holds the route.
    viewMan->addUndo(new ModMatrix_Complete_Undo(viewMan));
    // the route as the matrix holds it now: the menu was built before, and slots may have moved
    for (const ModMatrixModulation& m : matrix.getModulationsOfParameter(dest))
        if (m.sourceIndex == route.sourceIndex)
        {
            matrix.deleteModulation(matrix.locateModulation(m));
            break;
        }
    viewMan->commitPendingUndo();
    if (mShowMatrix) revealControlsOf(viewMan, dest);
}

// Sets the selector to 0, "no source". The menu kept an index, so the parameter is looked up anew,
// and a failed lookup ends the call before an undo entry is made.
void HB_View_ModAssigner::removeDirectAssignment(int32_t index)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    const HB_parameter* p = bridge ? bridge->getParamInfo(index, false) : nullptr;
    if (!viewMan || !p) return;
    viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Remove Modulation", p, nullptr));
    bridge->getModMatrixLayout()->write(p, 0.f);
    viewMan->commitPendingUndo();
    if (mShowMatrix) revealControlsOf(viewMan, index);
}

void HB_View_ModAssigner::removeAll(bool inactiveOnly)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    HB_View_Modulation::Interface& matrix = *bridge->getModMatrixLayout();
    // Lives until the function returns, so it spans the matrix deletion as well as the direct
    // writes.
    const HB_View_Modulation::GestureGroup gestures(bridge);
    std::vector<HB_View_Modulation::Interface::TargetRef> targets;
    // Targets are gathered first and deleted in one call, because deleting inside this loop could
    // shift slots that later entries refer to.
    for (const ModMatrixModulation& m : matrix.getModulationsFromSource(mSourceIndex))
    {
        if (inactiveOnly && bridge->isModuleActive(m.module)) continue;
        if (const auto slot = matrix.getSlotIndexOfModule(m.slot.getModule()->moduleID))
            targets.emplace_back(*slot, m.targetIndex);
    }
    if (!targets.empty())
    {
        viewMan->addUndo(new ModMatrix_Complete_Undo(viewMan));
        matrix.deleteModulations(targets);
    }
    for (const HB_parameter* p : directAssignments(mSourceIndex, inactiveOnly, true))
    {
        // Each selector gets its own undo object before its write; the single commit after the
        // loop covers them and the matrix's.
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(
            viewMan, inactiveOnly ? "Remove Inactive Modulation" : "Remove All Modulation", p, nullptr));
        matrix.write(p, 0.f);
    }
    viewMan->commitPendingUndo();
}

// Writes the new source into the direct selectors; matrix routes keep theirs. The list is complete
// before the first write, so the writes can't disturb the scan.
void HB_View_ModAssigner::reassignTo(int32_t source)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    const HB_View_Modulation::GestureGroup gestures(bridge);
    for (const HB_parameter* p : directAssignments(mSourceIndex, false, true))
    {
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Reassign Modulation", p, nullptr));
        bridge->getModMatrixLayout()->write(p, static_cast<float>(source));
    }
    viewMan->commitPendingUndo();
}

// Both lists must be taken before the first write. Say this source is 3 and the other 5, with
// selector A on 3 and B on 5: A becomes 5 and B becomes 3. Were the second list gathered after the
// first loop, A would be found on 5 and set back to 3.
void HB_View_ModAssigner::swapWith(int32_t source)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    const std::vector<const HB_parameter*> mine = directAssignments(mSourceIndex, false, true);
    std::vector<const HB_parameter*> theirs;
    for (int32_t j = 0; j < bridge->getNumParameters(); ++j)
    {
        const HB_parameter* p = bridge->getParamInfo(j, false);
        const HB_ModuleInfo* module = p ? bridge->getModuleInfo(p->moduleNumber) : nullptr;
        if (p && isDirectSelector(p) && p->defaultValue != static_cast<float>(mSourceIndex) &&
            wholeMatrixValue(bridge->getParameterValueBits(j)) == source && !(module && isMatrixModuleKey(module->key)))
            theirs.push_back(p);
    }
    const HB_View_Modulation::GestureGroup gestures(bridge);
    const auto write = [&](const HB_parameter* p, int32_t value)
    {
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Swap Modulation", p, nullptr));
        bridge->getModMatrixLayout()->write(p, static_cast<float>(value));
    };
    for (const HB_parameter* p : mine) write(p, source);
    for (const HB_parameter* p : theirs) write(p, mSourceIndex);
    viewMan->commitPendingUndo();
}

// The mode is stored by name and mouseEnter() finds it by comparing names, so renaming an entry of
// getTargetFinderModeNames() leaves an earlier stored choice unrecognised.
void HB_View_ModAssigner::chooseTargetFinderMode(int32_t mode)
{
    setTargetFinderMode(mode);
    if (HB_ViewMan* viewMan = getViewMan())
        viewMan->setPreference("ModAssigner", "Target Finder", getTargetFinderModeNames()[mode], 1, 1, true);
}
