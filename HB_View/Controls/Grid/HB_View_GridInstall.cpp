// HB_View_Grid: putting a free module (one in a hidden cell) into a cell: from the install menu of
// an empty or hidden cell, for the module selector, and by pasting a module preset, which installs
// a free module of the preset's type into an empty cell.
#include "Controls/Grid/HB_View_Grid.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "PresetDB/Manager/HB_PresetManager.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace
{

// kInstallCleared covers the active bit, the hidden bit and the four lane bits 0x100 to 0x800. An
// install wipes all six before it sets the active bit and one lane bit.
constexpr uint32_t kInstallActive = 0x1, kInstallHidden = 0x2, kInstallCleared = 0xF03;

// The length is bounded because a name that fills the whole field has no NUL at its end. The
// result is a copy, so it stays valid when cells are swapped afterwards.
std::string installCellName(const GridObject& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

} // namespace

// Without a view manager or an interface the answer is nullopt, the same as a clipboard that
// offers no type, so callers need one test only.
std::optional<std::string> HB_View_Grid::clipboardModulePresetType() const
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    return viewInterface ? viewInterface->getClipboardModulePresetType() : std::nullopt;
}

// source must be a cell of mBlock, since the install is a swap: the module goes to c, and what
// stood at c takes over the source cell with its flags unchanged. If source already is the cell at
// c, it is just switched on in place. The block is sent before the module is selected.
void HB_View_Grid::installModuleAt(GridObject& source, ModuleCoord c)
{
    c.row = std::clamp(c.row, 0, mRows - 1);
    c.channel = std::clamp(c.channel, 0, mChannels - 1);
    // The flags are changed before the swap so that they travel with the module. Example: 0x1102
    // going to channel 2 loses 0x102, keeps 0x1000 and ends as 0x1401.
    source.flags = (source.flags & ~kInstallCleared) | kInstallActive | (0x100u << c.channel);
    GridObject& target = mBlock.at(c.row, c.channel);
    std::swap(source, target);
    // After the swap the installed module is in target, so the name has to be read here and not
    // from source.
    const std::string name = installCellName(target);
    sendBlock();
    pruneSelection();
    mGroupSelection = false;
    selectModuleAt(c, name.c_str(), false, true);
}

// typeOut is filled as soon as the clipboard holds a type, even when the answer is false. The
// install menu relies on this to name the type in an entry that it then disables.
bool HB_View_Grid::canPaste(ModuleCoord c, std::string* typeOut) const
{
    const std::optional<std::string> type = clipboardModulePresetType();
    if (!type) return false;
    if (typeOut) *typeOut = *type;
    const GridObject& cell = mBlock.at(c.row, c.channel);
    // An active cell takes the preset into its own module, so the types must match and no free
    // module is looked for.
    if (cell.flags & kInstallActive)
    {
        const HB_ModuleInfo* module = moduleInfo(installCellName(cell).c_str());
        return module && presetTypeOfModule(*module) == *type;
    }
    // A named cell that is neither active nor hidden holds a visible module that is switched off.
    // Installing there would swap it out, so the paste is refused.
    if (cell.name[0] != 0 && !(cell.flags & kInstallHidden)) return false;
    // The search is not const because it hands out a cell that may be changed. Here the pointer is
    // only compared with null, so the grid stays as it was.
    return const_cast<HB_View_Grid*>(this)->findFirstUnusedGridObjectFortModuleType(type->c_str()) != nullptr;
}

void HB_View_Grid::pasteInto(const std::string& key)
{
    HB_ViewMan* viewMan = getViewMan();
    if (HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr)
        viewInterface->pasteModulePreset(key.c_str(), key.size(), 0, 1);
}

// The clipboard and the cell are read again here, because this runs as a menu action and either
// may have changed since canPaste decided whether the entry was enabled.
void HB_View_Grid::_pasteModule(ModuleCoord c)
{
    const std::optional<std::string> type = clipboardModulePresetType();
    HB_ViewMan* viewMan = getViewMan();
    if (!type || !viewMan) return;
    GridObject& cell = mBlock.at(c.row, c.channel);
    if (cell.flags & kInstallActive)
    {
        const std::string key = installCellName(cell);
        const HB_ModuleInfo* module = moduleInfo(key.c_str());
        const std::string own = module ? presetTypeOfModule(*module) : std::string();
        if (own != *type)
        {
            HB_STD::debugPrintFmt("ERROR[HB_View_Grid::_pasteModule]: trying to install a module preset '{}' into a "
                                  "module '{}'.",
                                  *type, own);
            return;
        }
        viewMan->addUndo(new HB_ViewControl_StateUndo(viewMan, "preset", this));
        pasteInto(key);
        return;
    }
    GridObject* free = findFirstUnusedGridObjectFortModuleType(type->c_str());
    if (!free)
    {
        HB_STD::debugPrintFmt("NOTE[HB_View_Grid::_pasteModule]: paste in empty slot failed because no free module of "
                              "type '{}' is available.",
                              *type);
        return;
    }
    // The undo entry is added before the install, so that the install and the preset paste both
    // come after it.
    viewMan->addUndo(new HB_ViewControl_StateUndo(viewMan, "preset", this));
    installModuleAt(*free, c);
    // The swap has left other contents behind the free pointer. The key is therefore read from the
    // cell at c, which must lie inside the visible grid because installModuleAt clamps only its
    // own copy of c.
    pasteInto(installCellName(mBlock.at(c.row, c.channel)));
}

// Returns 0 without a view manager, otherwise what showMenuAt returns; mouseDown turns that into
// its own result. Whether the paste entry is enabled is decided once, while the menu is built.
int32_t HB_View_Grid::showInstallModuleMenu(ModuleCoord c, vecT<float> point, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    std::string type;
    const bool pastable = canPaste(c, &type);
    HB_Menu::Menu menu(viewMan, 0);
    std::string title;
    if (!type.empty())
    {
        const std::string shown = presetTypeDisplayName(type).value_or(type);
        const std::string pattern(viewMan->translateView("Add & Paste '{moduleTypeName}'"));
        // The pattern is a translated text known only at run time, so fmt cannot check it while
        // compiling and reports a bad placeholder by throwing.
        try
        {
            title = fmt::format(fmt::runtime(pattern), fmt::arg("moduleTypeName", shown));
        }
        catch (const fmt::format_error&)
        {
            title = pattern; // a translation that breaks the pattern shows as it stands
        }
    }
    else
        title = std::string(viewMan->translateView("Add & Paste"));
    if (HB_Menu::Action* paste = menu.addAction(title, true, [this, c] { _pasteModule(c); }))
        paste->setEnabled(pastable);
    menu.addSeparator();
    // cell is an index into mBlock.cells, not a pointer or a name, so the menu action can look the
    // cell up when it is chosen.
    struct FreeModule
    {
        int32_t id;
        int32_t group;
        std::string longName;
        int32_t cell;
    };
    std::vector<FreeModule> free;
    // All cells of the block are visited, not just the visible rows and channels, because a free
    // module may rest outside the visible part.
    for (int32_t k = 0; k < GridStructure::kNumCells; ++k)
    {
        const GridObject& cell = mBlock.cells[k];
        if (cell.name[0] == 0 || !(cell.flags & kInstallHidden)) continue;
        if (const HB_ModuleInfo* module = moduleInfo(installCellName(cell).c_str()))
            free.push_back({module->moduleID, displayGroupOf(cell), module->longName, k});
    }
    std::stable_sort(free.begin(), free.end(), [](const FreeModule& a, const FreeModule& b) { return a.id < b.id; });
    for (size_t i = 0; i < free.size(); ++i)
    {
        // The list is sorted by id and not by group, so a separator marks each change between
        // neighbours. Groups 0, 0, 1 give one separator, while 0, 1, 0 give two.
        if (i > 0 && free[i].group != free[i - 1].group) menu.addSeparator();
        const int32_t k = free[i].cell;
        menu.addAction(free[i].longName, true, [this, k, c] { installModuleAt(mBlock.cells[k], c); });
    }
    return viewMan->showMenuAt(point, 0, menu);
}

// --- the module selector's choice ---

bool HB_View_Grid::isSelectorShown() const
{
    return mModuleSelector && mModuleSelector->getMode() == HB_View_ModuleSelector::kModeChoosing;
}

// The caller must have made sure that there is a selector. mFocus remembers the destination cell
// until selectModule receives the choice.
void HB_View_Grid::openSelectorFor(ModuleCoord c)
{
    mFocus = c;
    mModuleSelector->setMode(HB_View_ModuleSelector::kModeChoosing);
    mModuleSelector->showAnimated();
}

// mFocus is left alone here, so each caller decides whether the destination is still wanted.
void HB_View_Grid::closeSelector()
{
    if (mModuleSelector) mModuleSelector->hideAnimated();
}

bool HB_View_Grid::closeOnEscape()
{
    if (!isSelectorShown()) return false;
    mFocus = kNoCoord;
    closeSelector();
    invalidate();
    return true;
}

// A choice counts only with a selector, an id of 0 or more and a focused cell. Otherwise the call
// just closes an open selector and clears the focus.
void HB_View_Grid::selectModule(int32_t id)
{
    if (mModuleSelector && id >= 0 && mFocus.row >= 0 && mFocus.channel >= 0)
    {
        if (isSelectorShown()) closeSelector();
        GridObject& focus = mBlock.at(mFocus.row, mFocus.channel);
        // The module in the focus cell becomes free first: flags 0x401 turn into 0x402. The
        // look-up below goes by name and ignores flags, so choosing that same module finds it
        // again and reinstalls it in place.
        if (!(focus.flags & kInstallHidden)) focus.flags = (focus.flags & ~kInstallActive) | kInstallHidden;
        pruneSelection();
        HB_ViewMan* viewMan = getViewMan();
        HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
        const HB_ModuleInfo* module = viewInterface ? viewInterface->getModuleInfo(id) : nullptr;
        GridObject* cell = module ? findGridObjectForModule(module->key) : nullptr;
        if (cell)
        {
            viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", kPortGrid, this));
            installModuleAt(*cell, mFocus);
            viewMan->commitPendingUndo();
        }
        else
            sendBlock(); // the focus cell's module was taken out: the engine hears of it too
    }
    else if (isSelectorShown())
        closeSelector();
    // The focus is cleared on every path, since pressToReplace reads a focus channel of -1 as a
    // selector that still has to be opened.
    mFocus = kNoCoord;
    invalidate();
}

void HB_View_Grid::drawModule(HB_Context* context, const HB_Rect& r, int32_t id)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_ModuleInfo* module = viewInterface ? viewInterface->getModuleInfo(id) : nullptr;
    const GridObject* cell = module ? findGridObjectForModule(module->key) : nullptr;
    if (!cell) return;
    // Both bits are tested together: only a module that is hidden and not active is drawn as free,
    // and every other combination takes the second look.
    if ((cell->flags & 3u) == kInstallHidden)
        drawGridObject(context, r, *cell, kLookNormal, false, 1);
    else
        drawGridObject(context, r, *cell, kLookNormal, true, 2);
}
