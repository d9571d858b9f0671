// HB_View_Grid: the slot menu of a visible module (copy and paste its preset, route its inputs to
// lanes, switch, solo and remove modules). Actions keep the cell and its coordinate, not a copy of
// its flags, and end by sending the block.
#include "Controls/Grid/HB_View_Grid.h"

#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t kMenuActive = 0x1, kMenuHidden = 0x2, kMenuNoInput = 0x10, kMenuSideChain = 0x2000,
                   kMenuTwoInputs = 0x200000, kMenuFourInputs = 0x800000;
// Each field is four lane bits plus a "same" bit above them: 0xF00 with 0x1000 for the first
// input, 0x3C000 with 0x40000 for the second.
constexpr uint32_t kMenuFirstField = 0x1F00, kMenuFirstSame = 0x1000, kMenuSecondField = 0x7C000,
                   kMenuSecondSame = 0x40000;

std::string menuCellName(const GridObject& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

// The lane a field names: exactly one of its four lane bits from firstBit, else -1.
int32_t menuLaneOf(uint32_t flags, uint32_t firstBit)
{
    // The "same" bit lies outside this mask. With firstBit 0x100, flags 0x1400 leave 0x400 and
    // give lane 2, while 0x300 has two lane bits set and gives -1.
    const uint32_t field = flags & (firstBit * 0xFu);
    for (int32_t j = 0; j < 4; ++j)
        if (field == firstBit << j) return j;
    return -1;
}

} // namespace

// Only the rows and channels in use are counted. Hidden cells are skipped before the active bit is
// looked at, so active can never exceed visible.
HB_View_Grid::SlotCounts HB_View_Grid::countVisibleCells() const
{
    SlotCounts counts;
    for (int32_t r = 0; r < mRows; ++r)
        for (int32_t c = 0; c < mChannels; ++c)
        {
            const GridObject& cell = mBlock.at(r, c);
            if (cell.name[0] == 0 || (cell.flags & kMenuHidden)) continue;
            ++counts.visible;
            if (cell.flags & kMenuActive) ++counts.active;
        }
    return counts;
}

// which picks the first (0) or second input, and own is the module's column. texts holds four lane
// names and then the "same" entry, so at most four lanes are listed. Check marks come from the
// flags at building time, but each action fetches the cell again before changing it.
void HB_View_Grid::addChannelMenu(HB_Menu::Menu& menu, int32_t lanes, int which, int32_t own,
                                  const std::array<const char*, 5>& texts, ModuleCoord c)
{
    const uint32_t firstBit = which == 0 ? 0x100u : 0x4000u;
    const uint32_t field = which == 0 ? kMenuFirstField : kMenuSecondField;
    const uint32_t same = which == 0 ? kMenuFirstSame : kMenuSecondSame;
    const uint32_t flags = mBlock.at(c.row, c.channel).flags;
    // The mask joins the no-input, two-input and four-input bits, so this is true only when the
    // four-input bit stands alone among them.
    const bool fourInputs = (flags & 0xA00010u) == kMenuFourInputs;
    for (int32_t j = 0; j < lanes && j < 4; ++j)
    {
        HB_Menu::Action* action = menu.addAction(texts[static_cast<size_t>(j)], true, [this, c, field, firstBit, j] {
            GridObject& cell = mBlock.at(c.row, c.channel);
            // Clearing the whole field drops the "same" bit along with any old lane, so exactly
            // one lane bit remains. For the first input, 0x1100 set to the third lane becomes
            // 0x400.
            cell.flags = (cell.flags & ~field) | (firstBit << j);
            sendBlock();
        });
        const int32_t lane = (flags & kMenuFourInputs) ? which : menuLaneOf(flags, firstBit);
        if (action) action->setChecked(lane == j && !(flags & same) && !fourInputs);
    }
    HB_Menu::Action* action = menu.addAction(texts[4], false, [this, c, field, firstBit, same, own] {
        GridObject& cell = mBlock.at(c.row, c.channel);
        // "Same" also stores the lane of the module's own column: column 1 gives 0x1200 for the
        // first input. finishMove renews that lane bit when such a module is dropped in another
        // column.
        cell.flags = (cell.flags & ~field) | same | (firstBit << own);
        sendBlock();
    });
    if (action) action->setChecked(fourInputs || (flags & same));
}

// name and flags are a snapshot that decides which entries appear. The actions look the module or
// cell up again, because the block may be replaced while the menu is open.
int32_t HB_View_Grid::showSlotMenu(ModuleCoord c, vecT<float> point, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    const GridObject& cell = mBlock.at(c.row, c.channel);
    const std::string name = menuCellName(cell);
    const uint32_t flags = cell.flags;
    HB_Menu::Menu menu(viewMan, 0);
    menu.addAction("Copy", [this, name] {
        // The module is searched by name, so the copy still works if it has moved meanwhile. One
        // that has been switched off or is gone is not copied.
        const GridObject* now = findGridObjectForModule(name.c_str());
        HB_ViewMan* vm = getViewMan();
        if (now && (now->flags & kMenuActive) && vm && vm->getViewInterface())
            vm->getViewInterface()->copyModulePresetToClipboard(name.c_str(), name.size(), "");
    });
    if (HB_Menu::Action* paste = menu.addAction("Paste", [this, c] { _pasteModule(c); }))
        paste->setEnabled(canPaste(c, nullptr));
    menu.addSeparator();
    // Routing needs at least two lanes to choose from and a module that takes input. A module with
    // only the four-input bit gets no routing entries.
    if (mChannels >= 2 && !(flags & kMenuNoInput))
    {
        if (flags & kMenuTwoInputs)
        {
            addChannelMenu(menu, mChannels, 0, c.channel, {"In A: Lane 1", "In A: Lane 2", "In A: Lane 3", "In A: Lane 4", "In A: Same"}, c);
            menu.addSeparator();
            addChannelMenu(menu, mChannels, 1, c.channel, {"In B: Lane 1", "In B: Lane 2", "In B: Lane 3", "In B: Lane 4", "In B: Same"}, c);
            menu.addSeparator();
        }
        else if (!(flags & kMenuFourInputs))
        {
            addChannelMenu(menu, mChannels, 0, c.channel, {"In: Lane 1", "In: Lane 2", "In: Lane 3", "In: Lane 4", "In: Same"}, c);
            menu.addSeparator();
            if (flags & kMenuSideChain)
            {
                addChannelMenu(menu, mChannels, 1, c.channel,
                               {"Side: Lane 1", "Side: Lane 2", "Side: Lane 3", "Side: Lane 4", "Side: Same"}, c);
                menu.addSeparator();
            }
        }
    }
    // The entries for several modules appear only if the clicked module belongs to the selection;
    // a click on any other module acts on that one alone.
    const bool many = isSelected(cell) && mSelection.size() > 1;
    // The actions need a copy, since switching and removing modules deselects them and so changes
    // mSelection while the names are being walked.
    const std::vector<std::string> selection = mSelection;
    if (many)
        menu.addAction("Deactivate Selected", [this, selection] { toggleActive(selection); });
    else
        menu.addAction((flags & (kMenuActive | kMenuHidden)) ? "Deactivate" : "Activate", [this, c] {
            GridObject& now = mBlock.at(c.row, c.channel);
            if (now.flags & kMenuActive)
                switchModuleOff(now);
            else
                switchModuleOn(now, c);
            sendBlock();
        });
    const SlotCounts counts = countVisibleCells();
    // If the clicked module is not in the current selection, it first becomes the only selected
    // one and is soloed alone. Otherwise the names selected when the menu was built are kept.
    auto solo = [this, selection, name, c] {
        if (!findGridObjectForModule(name.c_str())) return;
        std::vector<std::string> kept = selection;
        if (std::find(mSelection.begin(), mSelection.end(), name) == mSelection.end())
        {
            deselectAll();
            kept = {name};
            selectModuleAt(c, name.c_str(), false, false);
        }
        soloModules(kept);
        GridObject* now = findGridObjectForModule(name.c_str());
        // soloModules only switches modules off, so a single module that was inactive has to be
        // switched on here. The block is then sent a second time to carry that change.
        if (kept.size() == 1 && now && !(now->flags & kMenuActive))
        {
            switchModuleOn(*now, coordOf(name.c_str()));
            sendBlock();
        }
    };
    HB_Menu::Action* soloAction = nullptr;
    if (many)
    {
        soloAction = menu.addAction("Solo Selected", solo);
        // With as many modules selected as active, for example three and three, the entry is
        // disabled.
        if (soloAction) soloAction->setEnabled(static_cast<int32_t>(mSelection.size()) != counts.active);
    }
    else if (flags & kMenuActive)
    {
        soloAction = menu.addAction("Solo", solo);
        // A module that is the only active one is soloed already, and a grid with one visible
        // module has no others to switch off.
        if (soloAction) soloAction->setEnabled(counts.active != 1 && counts.visible >= 2);
    }
    else
    {
        soloAction = menu.addAction("Activate & Solo", solo);
        if (soloAction) soloAction->setEnabled(counts.visible >= 2);
    }
    // The active bit is set directly, since switchModuleOn would also select each module in turn.
    // The entry is enabled only if some visible module is off, say 3 active of 5 visible.
    if (HB_Menu::Action* all = menu.addAction("Activate All", [this] {
            for (int32_t r = 0; r < mRows; ++r)
                for (int32_t ch = 0; ch < mChannels; ++ch)
                    if (GridObject& cell = mBlock.at(r, ch); cell.name[0] && !(cell.flags & (kMenuActive | kMenuHidden)))
                        cell.flags |= kMenuActive;
            sendBlock();
        }))
        all->setEnabled(counts.active < counts.visible);
    if (!(flags & kMenuHidden))
    {
        menu.addSeparator();
        if (many)
            menu.addAction("Remove Selected", [this, selection] { removeModules(selection); });
        else
            menu.addAction("Remove", [this, name] {
                if (GridObject* now = findGridObjectForModule(name.c_str())) removeModule(*now);
            });
    }
    return viewMan->showMenuAt(point, 0, menu);
}
