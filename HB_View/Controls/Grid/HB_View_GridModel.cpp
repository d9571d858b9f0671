// The grid model of HB_View_Grid: accepting blocks and orders, the look-ups over the cells, the
// selection and the custom order.
#include "Controls/Grid/HB_View_Grid.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "Core/Objects/HB_KindCast.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kGridCellActive = 0x1, kGridCellHidden = 0x2;

// A name field holds at most 8 bytes and need not end in a NUL: compare within the field.
bool cellNameIs(const GridObject& cell, const char* name)
{
    // strncmp stops at the end of the field, so a longer name with the same beginning would match;
    // the strlen test rejects it. With 8 bytes, "ABCDEFGH" in the cell must not match "ABCDEFGHI".
    // An empty cell matches no name at all.
    return cell.name[0] != 0 && std::strncmp(cell.name, name, sizeof cell.name) == 0 &&
           std::strlen(name) <= sizeof cell.name;
}

std::string cellName(const GridObject& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

// The virtual rows above and below the grid, shared by every grid view.
std::array<GridObject, GridStructure::kMaxColumns> gGridInputCells{};
std::array<GridObject, GridStructure::kMaxColumns> gGridOutputCells{};

} // namespace

// Row -1 gives a virtual input cell and row mRows a virtual output cell; real rows beyond mRows
// can still be reached. The virtual cells are refilled at each call and shared between views, so
// callers should not keep anything of their own in them. Coordinates outside the block give null.
const GridObject* HB_View_Grid::gridObjectAt(ModuleCoord c) const
{
    if (c.channel < 0 || c.channel >= GridStructure::kMaxColumns) return nullptr;
    if (c.row == -1)
    {
        GridObject& cell = gGridInputCells[static_cast<size_t>(c.channel)];
        std::snprintf(cell.name, sizeof cell.name, "Input %d", c.channel);
        cell.flags |= 0x11;
        return &cell;
    }
    if (c.row == mRows)
    {
        GridObject& cell = gGridOutputCells[static_cast<size_t>(c.channel)];
        std::snprintf(cell.name, sizeof cell.name, "Out %d", c.channel);
        // The output cell carries the "same" bit and its own lane bit, so channel 1 ends with
        // 0x1221.
        cell.flags |= 0x1021u | (0x100u << c.channel);
        return &cell;
    }
    if (c.row < 0 || c.row >= GridStructure::kMaxRows) return nullptr;
    return &mBlock.at(c.row, c.channel);
}

// --- ports ---

void HB_View_Grid::setParameterValue(int i, const void* value)
{
    // The base class handles every port first; the grid then adds its own work for the three ports
    // it knows.
    HB_FontControl::setParameterValue(i, value);
    switch (i)
    {
    case kPortGrid: acceptBlock(value); break;
    case kPortCustomOrder: readCustomOrder(value); break;
    case kPortModOrder: readModulatorOrder(value); break;
    default: break;
    }
}

// The tag is checked before anything else is read, and mBlock is replaced only after the new block
// has been copied and bounded. A rejected block therefore leaves the grid and its selection as
// they were.
void HB_View_Grid::acceptBlock(const void* value)
{
    uint32_t tag = 0;
    if (value) std::memcpy(&tag, value, sizeof tag);
    if (tag != GridStructure::kTag)
    {
        HB_STD::debugPrint("ERROR: HB_View_Grid::setParameterValue encountered non-Grid parameter structure!");
        return;
    }
    // The port's maxValue serves as the block's size in bytes, so without the port's record there
    // is no telling how much may be read.
    const HB_parameter* p = getParamInfo(kPortGrid);
    if (!p)
    {
        HB_STD::debugPrint("ERROR: HB_View_Grid::setParameterValue ( int inNumPort, void* inValue ) value NULL.");
        return;
    }
    // When value is the grid's own block there is nothing to copy; only the cached sizes and the
    // follow-up work below are renewed.
    if (value != &mBlock)
    {
        // the declared size is the engine's; the copy never takes more than the block holds
        const auto declared = static_cast<size_t>(std::max(p->maxValue, 0.f));
        // The smaller size wins, which keeps the copy inside both blocks. Fields that a shorter
        // block does not reach keep their initial values from incoming.
        const size_t bytes = std::min(declared, sizeof mBlock);
        GridStructure incoming{};
        std::memcpy(&incoming, value, bytes);
        if (incoming.GridChannels < 1 || incoming.GridChannels > GridStructure::kMaxColumns || incoming.GridRows < 1 ||
            incoming.GridRows > GridStructure::kMaxRows)
        {
            HB_STD::debugPrint("Warning: HB_View_Grid::setParameterValue bounds a grid of %d channels and %d rows",
                               incoming.GridChannels, incoming.GridRows);
            // Both counts end up at 1 or more, which the mouse code needs: it clamps to mRows - 1
            // and mChannels - 1, and those must not be negative.
            incoming.GridChannels = std::clamp(incoming.GridChannels, 1, GridStructure::kMaxColumns);
            incoming.GridRows = std::clamp(incoming.GridRows, 1, GridStructure::kMaxRows);
        }
        mBlock = incoming;
    }
    mChannels = mBlock.GridChannels;
    mRows = mBlock.GridRows;
    // A new block may put another module into the cell being dragged, so the drag is dropped.
    // mouseUp then finds no source and moves nothing.
    mDragSource = kNoCoord;
    pruneSelection();
    // The flag is raised before the timer is looked at, so that a timer started by the next call
    // already finds the change pending.
    mStructureChanged.store(true);
    timerRestChanged(); // its timer applies the block
    invalidate();
}

// A null value means that the order is read back from the port itself. If the port has no value
// either, the present order stays.
void HB_View_Grid::readCustomOrder(const void* value)
{
    const HB_parameter* p = getParamInfo(kPortCustomOrder);
    if (!p) return;
    if (!value) value = getPortParameterValue(kPortCustomOrder);
    if (!value) return;
    std::vector<ModuleCoord> order;
    std::array<ModuleCoord, GridStructure::kNumCells> pairs;
    // Entries that a short block does not fill stay kNoCoord, and the loop skips them like any
    // other coordinate outside the block.
    pairs.fill(kNoCoord);
    // a skin may link the port to a smaller block than the engine's: read no further than it declares
    std::memcpy(pairs.data(), value, std::min(static_cast<size_t>(std::max(p->maxValue, 0.f)), sizeof pairs));
    for (const ModuleCoord& c : pairs)
    {
        if (c.row < 0 || c.channel < 0 || c.row >= GridStructure::kMaxRows || c.channel >= GridStructure::kMaxColumns)
            continue;
        // a store the grid never wrote may repeat a cell: the latest mention counts
        std::erase(order, c);
        // Appending after the erase keeps the last mention, so A, B, A becomes B, A. This agrees
        // with touchCustomOrder, which also puts the latest cell at the end.
        order.push_back(c);
    }
    // An unchanged order must not reach deselectAll. Each selection sends the order, and the same
    // order coming back would otherwise clear that selection.
    if (order == mCustomOrder) return;
    mCustomOrder = std::move(order);
    deselectAll();
}

// --- look-ups ---

GridObject* HB_View_Grid::findGridObjectForModule(const char* name)
{
    if (!name) return nullptr;
    for (GridObject& cell : mBlock.cells)
        if (cellNameIs(cell, name)) return &cell;
    return nullptr;
}

HB_View_Grid::ModuleCoord HB_View_Grid::coordOf(const char* name) const
{
    if (!name) return kNoCoord;
    // Cells are stored row by row with kMaxColumns to a row, whatever mChannels is. With 4
    // columns, index 6 is row 1, channel 2.
    for (int32_t k = 0; k < GridStructure::kNumCells; ++k)
        if (cellNameIs(mBlock.cells[k], name)) return {k / GridStructure::kMaxColumns, k % GridStructure::kMaxColumns};
    return kNoCoord;
}

const HB_ModuleInfo* HB_View_Grid::moduleInfo(const char* key) const
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    return viewInterface && key ? viewInterface->findModule(key) : nullptr;
}

// A module is free when its cell has a name and the hidden bit. The first match in cell order is
// returned, so repeated calls on an unchanged grid give the same module.
GridObject* HB_View_Grid::findFirstUnusedGridObjectFortModuleType(const char* typeName)
{
    if (!typeName) return nullptr;
    for (GridObject& cell : mBlock.cells)
    {
        if (cell.name[0] == 0 || !(cell.flags & kGridCellHidden)) continue;
        const HB_ModuleInfo* module = moduleInfo(cellName(cell).c_str());
        if (module && presetTypeOfModule(*module) == typeName) return &cell;
    }
    return nullptr;
}

// The answer is the column of the module's cell even if the module is hidden there. An unknown id
// gives -1, and a module without a cell gives the channel of kNoCoord.
int HB_View_Grid::channelForModuleID(int moduleId) const
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_ModuleInfo* module = viewInterface ? viewInterface->getModuleInfo(moduleId) : nullptr;
    if (!module) return -1;
    const ModuleCoord c = coordOf(module->key);
    return c.channel;
}

int32_t HB_View_Grid::displayGroupOf(const GridObject& cell) const
{
    const HB_ModuleInfo* module = moduleInfo(cellName(cell).c_str());
    // the record's attribute is its display group; the group word carries the in-use bit
    return module ? module->attribute : -1;
}

// --- selection ---

void HB_View_Grid::broadcastSelection(int32_t value, const std::string& name)
{
    broadcastMessage(kFlagControl, kMessageModuleSelected, value, const_cast<char*>(name.c_str()));
}

// The list is emptied before the messages go out, so a receiver that asks for the selection
// already finds it empty. clear() is there because a moved-from vector has no promised content.
void HB_View_Grid::deselectAll()
{
    const std::vector<std::string> old = std::move(mSelection);
    mSelection.clear();
    for (const std::string& name : old) broadcastSelection(0, name);
}

void HB_View_Grid::deselectModule(const char* name)
{
    if (!name) return;
    const auto found = std::find(mSelection.begin(), mSelection.end(), name);
    if (found == mSelection.end()) return;
    const std::string kept = name; // name may live in the selection itself
    // The message goes out while the name is still listed, unlike in deselectAll. The name is then
    // erased by value, since a receiver may have changed the list and made the found position
    // stale.
    broadcastSelection(0, kept);
    std::erase(mSelection, kept);
}

// Names are gathered first because deselectModule erases from the very list being walked. Modules
// that are hidden or no longer in the block leave the selection; inactive ones may stay.
void HB_View_Grid::pruneSelection()
{
    std::vector<std::string> gone;
    for (const std::string& name : mSelection)
    {
        const GridObject* cell = findGridObjectForModule(name.c_str());
        if (!cell || (cell->flags & kGridCellHidden)) gone.push_back(name);
    }
    for (const std::string& name : gone) deselectModule(name.c_str());
}

bool HB_View_Grid::isSelected(const GridObject& cell) const
{
    const std::string name = cellName(cell);
    const bool listed = std::find(mSelection.begin(), mSelection.end(), name) != mSelection.end();
    // A hidden module never counts as selected, even if it is still listed. That state breaks the
    // rule pruneSelection keeps, so it is logged with a backtrace.
    if (!(cell.flags & kGridCellHidden)) return listed;
    if (listed)
    {
        HB_STD::debugPrint("ALERT QUATRK-1324 - will print backtrace (Module: %s is hidden and selected)", name.c_str());
        HB_STD::printBacktrace();
    }
    return false;
}

// The old selection goes first, so a null name simply clears it. Without mMultiselection an
// additive call replaces the selection as well.
void HB_View_Grid::selectModuleAt(ModuleCoord coord, const char* name, bool additive, bool holdRack)
{
    if (!(additive && mMultiselection)) deselectAll();
    if (!name) return;
    // held for the steps below only, and only when this selection set the hold
    HB_View_StackedRack* held = holdRack && mStackedRackClient && !mStackedRackClient->isHeld() ? mStackedRackClient
                                                                                                 : nullptr;
    if (held) held->setHeld(true);
    const std::string kept = name;
    // The list is not searched for the name here, so toggleSelection and extendRangeSelection test
    // for it before they make an additive call.
    mSelection.push_back(kept);
    touchCustomOrder(coord);
    updateRacks(mCurrentLane);
    broadcastSelection(1, kept);
    tellGroups(false);
    // The hold is released only if this call set it; a rack that was already held stays held. The
    // early return above comes before the hold, so it cannot leave one behind.
    if (held) held->setHeld(false);
    invalidate();
}

// An unknown or null name leaves the selection untouched and only causes a redraw.
void HB_View_Grid::doSelectModule(const char* name)
{
    const ModuleCoord c = coordOf(name);
    if (c.row >= 0) selectModuleAt(c, cellName(mBlock.at(c.row, c.channel)).c_str(), false, false);
    invalidate();
}

// --- custom order ---

void HB_View_Grid::touchCustomOrder(ModuleCoord coord)
{
    // Erasing before appending moves the cell to the end, so each cell appears once and the latest
    // selected one is last. The order lists cells and not modules.
    std::erase(mCustomOrder, coord);
    mCustomOrder.push_back(coord);
    sendCustomOrder();
}

// Unused places are sent as kNoCoord, which readCustomOrder skips. Without a record for the port,
// the order is kept in the grid alone.
void HB_View_Grid::sendCustomOrder()
{
    if (!getParamInfo(kPortCustomOrder)) return;
    std::array<ModuleCoord, GridStructure::kNumCells> pairs;
    pairs.fill(kNoCoord);
    const size_t n = std::min(mCustomOrder.size(), pairs.size());
    std::copy_n(mCustomOrder.begin(), n, pairs.begin());
    sendOrderBlock(kPortCustomOrder, pairs.data(), sizeof pairs);
}

// The engine takes as many bytes as the linked block declares: a block larger than the grid's own
// order gets the rest marked empty (all bits set: no cell, no module) instead of what lies past it.
void HB_View_Grid::sendOrderBlock(int port, const void* order, size_t size)
{
    const HB_parameter* p = getParamInfo(port);
    if (!p) return;
    // The buffer takes the larger of the two sizes. An order of 32 bytes for a port that declares
    // 48 is followed by 16 bytes of 0xFF.
    std::vector<uint8_t> block(std::max(size, static_cast<size_t>(std::max(p->maxValue, 0.f))), 0xFF);
    std::memcpy(block.data(), order, size);
    setAndSendParameterValue(port, block.data());
}

// --- other grid views ---

void HB_View_Grid::forEachGridView(HB_ViewControl* root, const std::function<void(HB_View_Grid*)>& fn)
{
    // Siblings are walked in a loop and children by recursion, so the call depth follows the depth
    // of the tree. The next sibling is read after fn has run, so fn must not take the node out of
    // the tree.
    for (HB_Tree* node = root; node; node = node->getNextSibling())
    {
        if (auto* grid = kindCast<HB_View_Grid>(node)) fn(grid);
        if (HB_ViewControl* child = controlOf(node->getFirstChild())) forEachGridView(child, fn);
    }
}

// The tree is walked anew at each call. The pointers are borrowed from it and should not be kept
// beyond the life of those views.
std::vector<HB_View_Grid*> HB_View_Grid::getOtherGridViews()
{
    std::vector<HB_View_Grid*> others;
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return others;
    forEachGridView(viewMan->getRootControl(), [&](HB_View_Grid* grid) {
        if (grid != this) others.push_back(grid);
    });
    return others;
}
