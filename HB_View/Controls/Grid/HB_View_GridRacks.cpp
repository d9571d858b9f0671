// HB_View_Grid: what the module rack and the modulator rack show after each change of selection,
// lane, sort order or grid: the panels of the modules by Grid Mode, and the modulators that those
// modules' source selectors name, in the modulator order of port 2.
#include "Controls/Grid/HB_View_Grid.h"

#include "Controls/Racks/HB_View_StackedRack.h"
#include "Core/Params/HB_ParamValue.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{

// A cell reaches the racks only when it has both a name and this flag bit.
constexpr uint32_t kRackCellActive = 0x1;

// The name a source selector shows for a value: its value text, or for selectors without one
// (custom units) the entry of the engine's modulation menu, as the value displays show it.
std::string sourceName(HB_ViewMan& viewMan, HB_View_Interface& viewInterface, const HB_parameter& selector,
                       int32_t value)
{
    // The text is a fixed array, so strnlen stops the copy at its end even when no terminator fits
    // in it.
    const HB_ValueToString::ValueString text =
        viewInterface.getValueStringForValue(selector.paramNumber, HB_ParamValue::fromInt(value), 0);
    std::string name(text.value, strnlen(text.value, sizeof text.value));
    if (!name.empty()) return name;
    // A value that the menu doesn't list leaves the name empty, which collectModulators takes as
    // no source.
    if (const HB_ValueMenu* menu = viewMan.findValueMenu("ModulationMenu"))
        if (const HB_ValueMenuEntry* entry = menu->find(value)) name = entry->text;
    return name;
}

std::string rackCellName(const GridObject& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

bool rackContains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

// Lists every coordinate in the chosen order first and filters afterwards. With 2 rows and 2
// channels, kRowThenColumn gives (0,0), (0,1), (1,0), (1,1) and kColumnThenRow gives (0,0), (1,0),
// (0,1), (1,1). Other sort orders read mCustomOrder backwards, so its last entry comes first in
// the rack.
std::vector<HB_View_Grid::ModuleCoord> HB_View_Grid::activeCellsInSortOrder() const
{
    std::vector<ModuleCoord> order;
    if (mGridSortOrder == kRowThenColumn)
        for (int32_t r = 0; r < mRows; ++r)
            for (int32_t c = 0; c < mChannels; ++c) order.push_back({r, c});
    else if (mGridSortOrder == kColumnThenRow)
        for (int32_t c = 0; c < mChannels; ++c)
            for (int32_t r = 0; r < mRows; ++r) order.push_back({r, c});
    else
        order.assign(mCustomOrder.rbegin(), mCustomOrder.rend());
    // Erasing keeps the relative order of what remains. The lookup runs on custom entries too, so
    // they must be coordinates that mBlock.at accepts.
    std::erase_if(order, [this](ModuleCoord c) {
        const GridObject& cell = mBlock.at(c.row, c.channel);
        return cell.name[0] == 0 || !(cell.flags & kRackCellActive);
    });
    return order;
}

std::vector<std::string> HB_View_Grid::activeKeysInSortOrder() const
{
    std::vector<std::string> keys;
    for (ModuleCoord c : activeCellsInSortOrder()) keys.push_back(rackCellName(mBlock.at(c.row, c.channel)));
    return keys;
}

// Walks the modulation sources of a module depth first and appends their names to list. The list
// is also the record of what was visited: if an envelope modulates an LFO that modulates the same
// envelope, the second meeting finds the name present and the walk ends.
void HB_View_Grid::collectModulators(int32_t moduleId, std::vector<std::string>& list) const
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!viewInterface) return;
    const int32_t count = viewInterface->getNumParameters();
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* p = viewInterface->getParamInfo(i, false);
        if (!p || p->moduleNumber != moduleId || !(p->flags & kParamFlagModSource)) continue;
        const auto* value = static_cast<const float*>(viewInterface->getParameterValue(i));
        // Selector values are floats and lose their fraction: 2.7 selects source 2, while 0.9
        // becomes 0. Zero, or a parameter without a value, means that no source is selected.
        const float v = value ? std::trunc(*value) : 0.f;
        if (v == 0.f) continue;
        const std::string name = sourceName(*viewMan, *viewInterface, *p, static_cast<int32_t>(v));
        // A name already in the list has had its own sources followed or is being followed now, so
        // it isn't entered again.
        if (name.empty() || rackContains(list, name)) continue;
        // The name has to be added before the recursion, because its presence is what breaks
        // modulation loops.
        list.push_back(name);
        // A source that matches no module, for example one without parameters of its own, still
        // stays in the list.
        if (const HB_ModuleInfo* source = viewInterface->findModuleByName(name.c_str()))
            collectModulators(source->moduleID, list);
    }
    // Owned modules are searched for selectors, but their own names aren't added. The list doesn't
    // stop this descent, so it depends on ownership having no cycles.
    if (const HB_ModuleInfo* module = viewInterface->getModuleInfo(moduleId))
        for (int16_t owned : module->ownedModules)
        {
            // The first negative entry ends the list of owned modules.
            if (owned < 0) break;
            collectModulators(owned, list);
        }
}

// The modulators of the modules named by key, then of the extra modules.
std::vector<std::string> HB_View_Grid::modulatorsFrom(const std::vector<std::string>& keys) const
{
    std::vector<std::string> collected;
    if (!mModRackClient) return collected;
    for (const std::string& key : keys)
        if (const HB_ModuleInfo* module = moduleInfo(key.c_str())) collectModulators(module->moduleID, collected);
    // The extra modules count only while some module is shown, so an empty module rack doesn't
    // bring in their modulators.
    if (!keys.empty())
        for (int32_t id : mExtraModules) collectModulators(id, collected);
    // Modulators opened by hand stay even when no shown module uses them. Being last here doesn't
    // put them last in the rack, since fillModulatorRack sorts by mModulatorOrder.
    for (const std::string& name : mOpenedModulators)
        if (!rackContains(collected, name)) collected.push_back(name);
    return collected;
}

void HB_View_Grid::openModulator(const char* name)
{
    if (!mModRackClient || !rackContains(mModulatorNames, name)) return;
    HB_ViewControl* pane = mModRackClient->findItem(name);
    const auto& members = mModRackClient->getMembers();
    // The pane exists but the present filter hides it. It has to become a member before
    // showMemberNow can show it.
    if (pane && std::find(members.begin(), members.end(), pane) == members.end())
    {
        // Without this entry the next updateRacks would filter the pane out again.
        if (!rackContains(mOpenedModulators, name)) mOpenedModulators.emplace_back(name);
        // Passing the current lane back makes lane mode see no lane change, so it uses the normal
        // hint.
        updateRacks(mCurrentLane);
    }
    mModRackClient->bringIntoView(); // the page that holds the rack
    mModRackClient->showMemberNow(name);
}

// Takes the order from mModulatorOrder and uses collected only as a filter. With names {A, B, C},
// order {2, 0, 1} and collected {A, C}, the members become {C, A}.
void HB_View_Grid::fillModulatorRack(const std::vector<std::string>& collected)
{
    if (!mModRackClient) return;
    std::vector<std::string> members;
    // The range check skips the -1 entries that readModulatorOrder can leave, as well as indices
    // beyond the present names.
    for (int32_t i : mModulatorOrder)
        if (i >= 0 && i < static_cast<int32_t>(mModulatorNames.size()) &&
            rackContains(collected, mModulatorNames[static_cast<size_t>(i)]))
            members.push_back(mModulatorNames[static_cast<size_t>(i)]);
    const auto added = mModRackClient->setMembers(members, HB_View_StackedRack::kHintNormal);
    HB_ViewMan* viewMan = getViewMan();
    if (added && viewMan) viewMan->setPageName(added->c_str(), mModRackClient);
}

void HB_View_Grid::updateRacks(int32_t lane)
{
    HB_View_StackedRack* rack = mStackedRackClient;
    if (!rack) return;
    // Auto mode switches to the selection at two selected modules, or at one when mGroupSelection
    // is set. With one selected and mGroupSelection off, it still shows the whole grid.
    const size_t needed = mGroupSelection ? 1 : 2;
    int32_t mode = mGridMode;
    if (mode == kModeAuto) mode = mSelection.size() >= needed ? kModeSelection : kModeAll;
    std::vector<std::string> keys;
    std::vector<std::string> modulatorSources;
    switch (mode)
    {
    case kModeAll:
    {
        keys = activeKeysInSortOrder();
        // The module rack lists this grid only, but the modulator rack also serves the other grid
        // views, so their active modules join the sources.
        modulatorSources = keys;
        for (HB_View_Grid* other : getOtherGridViews())
            for (const std::string& key : other->activeKeysInSortOrder()) modulatorSources.push_back(key);
        rack->setMembers(keys, HB_View_StackedRack::kHintNormal);
        fillModulatorRack(modulatorsFrom(modulatorSources));
        break;
    }
    case kModeSelection:
    {
        // Walking the sorted cells instead of mSelection keeps the rack in grid order and drops
        // selected names that are no longer active.
        for (const std::string& key : activeKeysInSortOrder())
            if (rackContains(mSelection, key)) keys.push_back(key);
        rack->setMembers(keys, HB_View_StackedRack::kHintNormal);
        fillModulatorRack(modulatorsFrom(keys));
        break;
    }
    case kModeLane:
    {
        // A lane outside the grid leaves keys empty, which empties the module rack.
        if (lane >= 0 && lane < mChannels)
            for (int32_t r = 0; r < mRows; ++r)
                if (const GridObject& cell = mBlock.at(r, lane); cell.name[0] && (cell.flags & kRackCellActive))
                    keys.push_back(rackCellName(cell));
        // The hint follows the lane numbers: going from lane 1 to 3 gives kHintFromRight, from 3
        // to 1 kHintFromLeft. The same lane, or a negative one on either side, keeps the normal
        // hint.
        auto hint = HB_View_StackedRack::kHintNormal;
        if (lane >= 0 && mCurrentLane >= 0 && lane > mCurrentLane) hint = HB_View_StackedRack::kHintFromRight;
        if (lane >= 0 && mCurrentLane >= 0 && lane < mCurrentLane) hint = HB_View_StackedRack::kHintFromLeft;
        rack->setMembers(keys, hint);
        // Filled here instead of through fillModulatorRack, which always uses the normal hint, so
        // that both racks get the same direction.
        if (mModRackClient)
        {
            const std::vector<std::string> collected = modulatorsFrom(keys);
            std::vector<std::string> members;
            for (int32_t i : mModulatorOrder)
                if (i >= 0 && i < static_cast<int32_t>(mModulatorNames.size()) &&
                    rackContains(collected, mModulatorNames[static_cast<size_t>(i)]))
                    members.push_back(mModulatorNames[static_cast<size_t>(i)]);
            mModRackClient->setMembers(members, hint);
        }
        break;
    }
    case kModeAllLaneSorted:
    {
        // Two lists are needed: keys carries the separators for the rack, cells only the module
        // names for the modulator search. If lanes 0 and 2 hold modules, keys has Separator0 and
        // Separator2, and the empty lane 1 gets none.
        std::vector<std::string> cells;
        for (int32_t t = 0; t < mChannels; ++t)
        {
            // This local list hides the lane parameter inside the loop; the assignment at the end
            // of the method uses the parameter.
            std::vector<std::string> lane;
            for (int32_t r = 0; r < mRows; ++r)
                if (const GridObject& cell = mBlock.at(r, t); cell.name[0] && (cell.flags & kRackCellActive))
                    lane.push_back(rackCellName(cell));
            if (lane.empty()) continue;
            keys.push_back("Separator" + std::to_string(t));
            keys.insert(keys.end(), lane.begin(), lane.end());
            cells.insert(cells.end(), lane.begin(), lane.end());
        }
        rack->setMembers(keys, HB_View_StackedRack::kHintNormal);
        fillModulatorRack(modulatorsFrom(cells));
        break;
    }
    // An unknown mode leaves both racks as they are, though the lane is still recorded.
    default: break;
    }
    // Stored last, because lane mode compares the new lane with the previous one to choose its
    // hint.
    mCurrentLane = lane;
}

// --- modulator order ---

void HB_View_Grid::rebuildModulatorNames()
{
    // The position of a name in this list is the index that mModulatorOrder stores, so the names
    // follow the child order of the rack.
    mModulatorNames.clear();
    if (mModRackClient)
        for (HB_Tree* node = mModRackClient->getFirstChild(); node; node = node->getNextSibling())
            if (auto* member = dynamic_cast<HB_ViewControl*>(node))
                mModulatorNames.emplace_back(mModRackClient->extractItemName(member->getName()));
    // Old indices could now point at different names, so the order starts again as 0, 1, 2 and so
    // on.
    resetModulatorOrder();
}

void HB_View_Grid::resetModulatorOrder()
{
    mModulatorOrder.resize(mModulatorNames.size());
    std::iota(mModulatorOrder.begin(), mModulatorOrder.end(), 0);
}

void HB_View_Grid::moveModulatorToTop(const char* name)
{
    if (!name) return;
    const auto named = std::find(mModulatorNames.begin(), mModulatorNames.end(), name);
    if (named == mModulatorNames.end()) return;
    const auto index = static_cast<int32_t>(named - mModulatorNames.begin());
    const auto at = std::find(mModulatorOrder.begin(), mModulatorOrder.end(), index);
    // Nothing is sent when the modulator is already on top or its index isn't in the order.
    if (at == mModulatorOrder.end() || at == mModulatorOrder.begin()) return;
    // Rotation moves one index to the front and keeps the sequence of the others: {0, 1, 2, 3}
    // with index 2 becomes {2, 0, 1, 3}.
    std::rotate(mModulatorOrder.begin(), at, at + 1);
    sendModulatorOrder();
}

void HB_View_Grid::sendModulatorOrder()
{
    if (!getParamInfo(kPortModOrder)) return;
    int32_t order[GridStructure::kNumCells];
    // The port takes a block of fixed length, so unused places hold -1: three modulators might
    // send {2, 0, 1, -1, ...}. Entries beyond kNumCells are left out.
    std::fill(std::begin(order), std::end(order), -1);
    const size_t n = std::min(mModulatorOrder.size(), std::size(order));
    std::copy_n(mModulatorOrder.begin(), n, order);
    sendOrderBlock(kPortModOrder, order, sizeof order);
}

void HB_View_Grid::readModulatorOrder(const void* value)
{
    const HB_parameter* p = getParamInfo(kPortModOrder);
    // The stored order applies only while mModulatorSortOrder is 1; otherwise the present order
    // stays.
    if (!p || mModulatorSortOrder != 1) return;
    // Callers without a value at hand pass null and get the port's current one.
    if (!value) value = getPortParameterValue(kPortModOrder);
    if (!value) return;
    int32_t order[GridStructure::kNumCells];
    // Places that a short block doesn't cover keep -1: a maxValue of 8 fills two indices and
    // leaves the rest marked as unused.
    std::fill(std::begin(order), std::end(order), -1);
    // a skin may link the port to a smaller block than the engine's: read no further than it declares
    std::memcpy(order, value, std::min(static_cast<size_t>(std::max(p->maxValue, 0.f)), sizeof order));
    // One entry is kept per known name. The indices aren't checked here, so code that uses them to
    // look up names must check their range.
    const size_t n = std::min(mModulatorNames.size(), std::size(order));
    mModulatorOrder.assign(order, order + n);
}
