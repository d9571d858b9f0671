// HB_View_Grid: the mouse and keys, switching modules on and off, taking them out of the grid, and
// the follow-up that the timer runs after a new block. Every edit ends by sending the whole block.
#include "Controls/Grid/HB_View_Grid.h"

#include "Controls/Racks/HB_View_Rack.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kMouseActive = 0x1, kMouseHidden = 0x2, kMouseSameLane = 0x1000, kMouseClickToggles = 0x80000;
constexpr uint32_t kMouseFirstInput = 0xF00;
constexpr uint32_t kShift = 1, kContext = 2, kOption = 4, kCommand = 8;
constexpr int32_t kRackOff = 0, kRackOn = 1, kRackSelect = 2;
constexpr int kKeyBackspace = 8;

std::string mouseCellName(const GridObject& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

// An inactive module counts as well, since it still occupies its cell. A hidden one does not: its
// cell is treated as empty.
bool holdsModule(const GridObject& cell)
{
    return cell.name[0] != 0 && !(cell.flags & kMouseHidden);
}

} // namespace

// The block goes out as it stands, so all changes to cells must be finished before this call.
void HB_View_Grid::sendBlock()
{
    setAndSendParameterValue(kPortGrid, &mBlock);
}

void HB_View_Grid::rackNotification(const char* name, int32_t command)
{
    if (mRackClient && name) mRackClient->applyLayerCommand(name, command);
}

// --- switching ---

void HB_View_Grid::switchModuleOn(GridObject& cell, ModuleCoord coord)
{
    const std::string name = mouseCellName(cell);
    rackNotification(name.c_str(), kRackOn);
    cell.flags |= kMouseActive;
    selectModuleAt(coord, name.c_str(), false, false);
}

// A module that goes off leaves the selection too; deselectModule does nothing if it was not
// listed. Sending the block is again left to the caller.
void HB_View_Grid::switchModuleOff(GridObject& cell)
{
    const std::string name = mouseCellName(cell);
    rackNotification(name.c_str(), kRackOff);
    cell.flags &= ~kMouseActive;
    deselectModule(name.c_str());
}

// names must not be mSelection itself, since each switch changes that list during the loop. Names
// that are not in the block are skipped, and the block is sent once at the end.
void HB_View_Grid::toggleActive(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        GridObject* cell = findGridObjectForModule(name.c_str());
        if (!cell) continue;
        if (cell->flags & kMouseActive)
            switchModuleOff(*cell);
        else
            switchModuleOn(*cell, coordOf(name.c_str()));
    }
    sendBlock();
}

void HB_View_Grid::removeModule(GridObject& cell)
{
    removeModules({mouseCellName(cell)});
}

// A removed module keeps its cell and its name and only becomes hidden: 0x401 turns into 0x402.
// The install menu finds it there as a free module. As in toggleActive, names must be a copy of
// the selection.
void HB_View_Grid::removeModules(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        GridObject* cell = findGridObjectForModule(name.c_str());
        if (!cell) continue;
        cell->flags = (cell->flags | kMouseHidden) & ~kMouseActive;
        deselectModule(name.c_str());
        if (mGroupsClient) mGroupsClient->removeElement(name);
    }
    tellGroups(true);
    sendBlock();
}

// Active modules that are not named are switched off; named ones that are off stay off. An empty
// list therefore switches off every module the loop meets.
void HB_View_Grid::soloModules(const std::vector<std::string>& names)
{
    for (ModuleCoord c : activeCellsInSortOrder())
    {
        GridObject& cell = mBlock.at(c.row, c.channel);
        if (std::find(names.begin(), names.end(), mouseCellName(cell)) == names.end()) switchModuleOff(cell);
    }
    sendBlock();
}

// --- mouse ---

void HB_View_Grid::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    mLastMouse = *p;
    const HB_Rect& b = getBounds();
    // The size is a divisor below, so a view without width or height ignores the click.
    if (b.w <= 0.f || b.h <= 0.f) return;
    // With 4 channels in a width of 400, a click 250 from the left gives 2.5 and so column 2. A
    // click exactly on the right edge gives 4, which the clamp below brings back to 3.
    const auto channel = static_cast<int32_t>((p->x - b.x) * static_cast<float>(mChannels) / b.w);
    const auto row = static_cast<int32_t>((p->y - b.y) * static_cast<float>(mRows) / b.h);
    const ModuleCoord c{std::clamp(row, 0, mRows - 1), std::clamp(channel, 0, mChannels - 1)};
    GridObject& cell = mBlock.at(c.row, c.channel);
    if (!holdsModule(cell)) return;
    if (modifiers & kOption)
    {
        // removeModule sends the block itself, so this path returns before the common send.
        removeModule(cell);
        return;
    }
    const std::string name = mouseCellName(cell);
    if (cell.flags & kMouseActive)
        switchModuleOff(cell);
    else
    {
        // This repeats the steps of switchModuleOn because that method always replaces the
        // selection, while Command here adds to it.
        mGroupSelection = false;
        rackNotification(name.c_str(), kRackOn);
        cell.flags |= kMouseActive;
        selectModuleAt(c, name.c_str(), (modifiers & kCommand) != 0, false);
    }
    sendBlock();
}

void HB_View_Grid::selectForPress(ModuleCoord c, const char* name)
{
    mGroupSelection = false;
    rackNotification(name, kRackSelect);
    updateRacks(c.channel);
    selectModuleAt(c, name, false, false);
    // The pressed cell becomes the fixed corner for later Shift clicks. The old end is forgotten,
    // so the next range does not first deselect modules of an earlier one.
    mRangeAnchor = c;
    mRangeEnd.reset();
}

void HB_View_Grid::clearDrag()
{
    mDragSource = kNoCoord;
    mDropTarget = kNoCoord;
}

// mDragSource also records whether this press can turn into a move. With several lanes, the paths
// that return false leave it cleared, so the following mouseUp does nothing.
bool HB_View_Grid::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    mMoved = false;
    const ModuleCoord c = cellCoordAt(*p);
    mLastMouse = *p;
    const HB_Rect r = cellRect(c);
    mGrabOffset = {p->x - r.x, p->y - r.y};
    GridObject& cell = mBlock.at(c.row, c.channel);
    const std::string name = mouseCellName(cell);
    // A grid with one lane is handled before any modifier or menu is looked at. Each press there
    // may start moving a row, even from an empty cell, but only an active module gets selected.
    if (mChannels == 1)
    {
        mDragSource = c;
        if (cell.flags & kMouseActive) selectForPress(c, name.c_str());
        return true;
    }
    if (mModuleSelector && mModuleSelector->getMode() == HB_View_ModuleSelector::kModeChoosing)
    {
        mFocus = kNoCoord;
        closeSelector();
    }
    if (!holdsModule(cell))
    {
        if (modifiers & kShift)
        {
            extendRangeSelection(c);
            invalidate();
            return false;
        }
        clearDrag();
        // without a module selector the install menu offers the free modules
        if ((modifiers & kContext) || !mModuleSelector) return showInstallModuleMenu(c, *p, modifiers) != 0;
        pressEmptyCell(c);
        return false;
    }
    mDragSource = c;
    // The pair has to be tested before the single keys, otherwise the Command branch further down
    // would toggle the selection instead.
    if ((modifiers & kOption) && (modifiers & kCommand))
    {
        clearDrag();
        return pressToReplace(c);
    }
    if (modifiers & kContext)
    {
        clearDrag();
        return showSlotMenu(c, *p, modifiers) != 0;
    }
    invalidate();
    // Option alone counts as a plain press. An inactive module can be dragged as well, but it is
    // not selected.
    if ((modifiers & ~kOption) == 0)
    {
        if (cell.flags & kMouseActive) selectForPress(c, name.c_str());
        return true;
    }
    if (modifiers & kCommand)
        toggleSelection(c);
    else if (modifiers & kShift)
        extendRangeSelection(c);
    else
        clearDrag();
    return false;
}

// A press on an empty or hidden cell opens the module selector for it, or closes it again.
void HB_View_Grid::pressEmptyCell(ModuleCoord c)
{
    // There must be a selector here; mouseDown shows the install menu instead when there is none.
    switch (mModuleSelector->getMode())
    {
    case HB_View_ModuleSelector::kModeIdle:
        openSelectorFor(c);
        invalidate();
        break;
    case HB_View_ModuleSelector::kModeChoosing:
        mFocus = kNoCoord;
        closeSelector();
        invalidate();
        break;
    default:
        break; // a selector that drags modules out is left alone
    }
}

// Option and Command on a module open the selector to replace it; a second such press closes it.
bool HB_View_Grid::pressToReplace(ModuleCoord c)
{
    if (!mModuleSelector || mModuleSelector->getMode() == HB_View_ModuleSelector::kModeDragging) return false;
    if (mFocus == c)
    {
        mFocus = kNoCoord;
        closeSelector();
    }
    else
    {
        // This must be read before mFocus is overwritten. If another cell already had the focus,
        // the selector is open and only its destination changes.
        const bool opening = mFocus.channel == -1;
        mFocus = c;
        if (opening)
        {
            mModuleSelector->setMode(HB_View_ModuleSelector::kModeChoosing);
            mModuleSelector->showAnimated();
        }
    }
    invalidate();
    return false;
}

void HB_View_Grid::toggleSelection(ModuleCoord c)
{
    const GridObject& cell = mBlock.at(c.row, c.channel);
    const std::string name = mouseCellName(cell);
    // An inactive module cannot be selected this way; a click on it still updates the racks for
    // its lane.
    if (cell.flags & kMouseActive)
    {
        if (std::find(mSelection.begin(), mSelection.end(), name) != mSelection.end())
            deselectModule(name.c_str());
        else
        {
            selectModuleAt(c, name.c_str(), true, false);
            mRangeAnchor = c;
            mRangeEnd.reset();
        }
    }
    updateRacks(c.channel);
    mDragSource = kNoCoord;
}

// Without multiple selection the press only ends the drag. The anchor stays fixed while successive
// Shift clicks move the other corner.
void HB_View_Grid::extendRangeSelection(ModuleCoord c)
{
    mDragSource = kNoCoord;
    if (!mMultiselection) return;
    // before any selecting click there is no anchor: the range starts at the clicked cell
    if (mRangeAnchor.row < 0 || mRangeAnchor.channel < 0) mRangeAnchor = c;
    // The two corners may come in any order and both are included. Corners (2,1) and (0,3) cover
    // rows 0 to 2 and channels 1 to 3, and only active modules in them are passed on.
    auto eachActive = [this](ModuleCoord a, ModuleCoord b, auto fn) {
        for (int32_t r = std::min(a.row, b.row); r <= std::max(a.row, b.row); ++r)
            for (int32_t ch = std::min(a.channel, b.channel); ch <= std::max(a.channel, b.channel); ++ch)
                if (const GridObject& cell = mBlock.at(r, ch); cell.name[0] && (cell.flags & kMouseActive))
                    fn(mouseCellName(cell));
    };
    // The former range is released first, so a range can shrink: going from rows 0 to 2 to rows 0
    // to 1 frees row 2. The anchor cell lies in both ranges and is selected again by the next
    // pass.
    if (mRangeEnd) eachActive(mRangeAnchor, *mRangeEnd, [this](const std::string& name) { deselectModule(name.c_str()); });
    eachActive(mRangeAnchor, c, [this, c](const std::string& name) {
        if (std::find(mSelection.begin(), mSelection.end(), name) == mSelection.end())
            selectModuleAt(c, name.c_str(), true, false);
    });
    mRangeEnd = c;
    updateRacks(c.channel);
}

bool HB_View_Grid::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    mLastMouse = *p;
    mDropTarget = cellCoordAt(*p);
    // Once set, this lasts until the release, so a drag that leaves the cell and comes back is not
    // taken for a click.
    if (!(mDropTarget == mDragSource)) mMoved = true;
    invalidate();
    return true;
}

void HB_View_Grid::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Presses that opened a menu, changed the selection or were cancelled by a new block have no
    // source, so the release changes nothing.
    if (mDragSource.row < 0) return;
    mLastMouse = *p;
    const ModuleCoord t = cellCoordAt(*p);
    const ModuleCoord s = mDragSource;
    GridObject& source = mBlock.at(s.row, s.channel);
    // Only a module with the click-toggle bit is switched by a plain click, and only if the
    // pointer never left its cell.
    if ((source.flags & kMouseClickToggles) && t == s && !mMoved)
    {
        const std::string name = mouseCellName(source);
        if (source.flags & kMouseActive)
        {
            rackNotification(name.c_str(), kRackOff);
            deselectModule(name.c_str());
            source.flags &= ~kMouseActive;
        }
        else
        {
            rackNotification(name.c_str(), kRackOn);
            selectModuleAt(t, name.c_str(), true, false);
            source.flags |= kMouseActive;
        }
    }
    if (!(t == s)) finishMove(s, t);
    sendBlock();
    clearDrag();
    mMoved = false;
    invalidate();
}

// With several lanes the two cells trade places. With one lane the module is taken out and the
// rows between close up, as in a list. The caller sends the block afterwards.
void HB_View_Grid::finishMove(ModuleCoord s, ModuleCoord t)
{
    if (mChannels > 1)
    {
        std::swap(mBlock.at(s.row, s.channel), mBlock.at(t.row, t.channel));
        exchangeCustomOrder(s, t);
    }
    else
    {
        // The copy is needed because the first shift overwrites row s. Moving row 1 to row 3 puts
        // 2 into 1 and 3 into 2, and then the copy into 3.
        const GridObject moving = mBlock.at(s.row, 0);
        if (t.row > s.row)
            for (int32_t r = s.row; r < t.row; ++r) mBlock.at(r, 0) = mBlock.at(r + 1, 0);
        else
            for (int32_t r = s.row; r > t.row; --r) mBlock.at(r, 0) = mBlock.at(r - 1, 0);
        mBlock.at(t.row, 0) = moving;
    }
    GridObject& landed = mBlock.at(t.row, t.channel);
    // A module set to "same" takes its input from the column it stands in, so the lane bit is
    // renewed: 0x1101 dropped in channel 2 becomes 0x1401.
    if (landed.flags & kMouseSameLane) landed.flags = (landed.flags & ~kMouseFirstInput) | (0x100u << t.channel);
}

// The order names cells, so after a swap it would refer to the wrong modules. If both cells are
// listed, their entries trade places and each module keeps its rank.
void HB_View_Grid::exchangeCustomOrder(ModuleCoord s, ModuleCoord t)
{
    const auto a = std::find(mCustomOrder.begin(), mCustomOrder.end(), s);
    const auto b = std::find(mCustomOrder.begin(), mCustomOrder.end(), t);
    if (a != mCustomOrder.end() && b != mCustomOrder.end())
        std::iter_swap(a, b);
    else if (a != mCustomOrder.end())
        mCustomOrder.erase(a);
    sendCustomOrder();
}

// --- keys ---

bool HB_View_Grid::handleKeyEvent(int charCode, uint32_t modifiers)
{
    // The modifiers must be Command and nothing else; Backspace with any further key is left to
    // others.
    if (charCode != kKeyBackspace || modifiers != kCommand) return false;
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return true;
    viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", kPortGrid, this));
    // removeModules takes each name out of mSelection as it goes, so it must work on a copy. The
    // undo entry is made before the removal and committed after it.
    const std::vector<std::string> selection = mSelection;
    removeModules(selection);
    viewMan->commitPendingUndo();
    return true;
}

// --- after a new block ---

void HB_View_Grid::applyNewBlock()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    for (int32_t k = 0; k < GridStructure::kNumCells; ++k)
    {
        const GridObject& cell = mBlock.cells[k];
        if (cell.name[0] == 0) continue;
        const std::string name = mouseCellName(cell);
        const int32_t row = k / GridStructure::kMaxColumns, channel = k % GridStructure::kMaxColumns;
        // An active module outside the current size counts as off: with 2 channels, one in column
        // 3 is reported as not in use.
        const bool on = (cell.flags & kMouseActive) && row < mRows && channel < mChannels;
        rackNotification(name.c_str(), on ? kRackOn : kRackOff);
        if (!viewInterface) continue;
        viewInterface->setModuleInUse(name.c_str(), on);
        const HB_ModuleInfo* module = viewInterface->findModule(name.c_str());
        // The preset lists are made once for each module. A module that already has them, or that
        // the interface does not know, is passed over.
        if (!module || viewInterface->getModulePresetList(module->longName)) continue;
        const HB_parameter* count = viewInterface->findParameter("MPreset", module->longName);
        // The number of presets comes from the module's own parameter, with a negative value taken
        // as 0. Without that parameter 32 is used.
        viewInterface->createModulePresetLists(module->longName, module->key, 2,
                                               count ? static_cast<size_t>(std::max(0.f, count->maxValue)) : 32);
    }
    updateRacks(mCurrentLane);
    // The names are collected before any is deselected, since deselecting changes the list this
    // loop walks.
    std::vector<std::string> hidden;
    for (const std::string& name : mSelection)
        if (const GridObject* cell = findGridObjectForModule(name.c_str()); cell && (cell->flags & kMouseHidden))
            hidden.push_back(name);
    for (const std::string& name : hidden) deselectModule(name.c_str());
}
