// HB_View_Grid as a drop target: a module name dragged from the module selector installs that
// module into the cell under the pointer (replacing what is there); a module preset file dropped
// onto a module loads into it, and one of the module's own type switches it on first.
#include "Controls/Grid/HB_View_Grid.h"

#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_ClipboardTypes.h"
#include "PresetDB/Manager/HB_PresetListCompatibility.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <filesystem>
#include <fmt/format.h>

namespace
{

// Handles two kinds of drop, a module name and a single preset file, with the name checked first.
// During the drag evaluateDrop moves mFocus to the cell under the pointer and builds the label;
// handleDrop then acts on that cell, and dragExited clears the focus. Installing a module goes
// through takeOutFocusModule and then selectModule, in that order, so the old module has left the
// cell before the new one is chosen.
constexpr uint32_t kDropActive = 0x1, kDropHidden = 0x2;

std::string dropCellName(const GridObject& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof cell.name));
}

} // namespace

// Has a side effect: once there is exactly one preset file, mFocus moves to the cell under the
// pointer, even if the drop is then refused. Cells with no flags or with the hidden flag are
// refused, as is a module without a preset list.
std::optional<HB_View_Grid::PresetDrop> HB_View_Grid::presetDropAt(HB_DragDrop::Session& session)
{
    HB_Clipboard::Filter files;
    files.kind = HB_Clipboard::DataKind::File;
    files.types = {HB_Clipboard::kModulePreset};
    if (session.getClipboard().countItems(files) != 1) return std::nullopt;
    mFocus = cellCoordAt(session.getPosition());
    const GridObject& cell = mBlock.at(mFocus.row, mFocus.channel);
    if (cell.flags == 0 || (cell.flags & kDropHidden)) return std::nullopt;
    const HB_ModuleInfo* module = moduleInfo(dropCellName(cell).c_str());
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    ModulePresetList* list = module && viewInterface ? viewInterface->getModulePresetList(module->longName) : nullptr;
    const std::optional<std::string> path = session.getClipboard().getPath(HB_Clipboard::kModulePreset);
    if (!list || !path) return std::nullopt;
    const int32_t kind = HB_Parser::scanFile(*path, list->getProductName(), list->getModuleType(), 0, 1).kind;
    // A file that does not scan as kFileFits still gives a drop; the last member merely records
    // the difference, which decides the label and whether the module is installed again before
    // loading.
    return PresetDrop{module->moduleID, list, *path, kind == HB_Parser::kFileFits};
}

HB_DragDrop::DropEvaluation HB_View_Grid::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    if (const std::optional<std::string> name = session.getClipboard().getText(HB_Clipboard::kShortModuleName))
    {
        mFocus = cellCoordAt(session.getPosition());
        evaluation.chooseOperation(session, HB_DragDrop::kOperationGeneric, false);
        evaluation.count = 1;
        const GridObject& focus = mBlock.at(mFocus.row, mFocus.channel);
        // A hidden cell has nothing to replace, so the label offers an install, with the module's
        // name passed separately for the {module} placeholder.
        if (focus.flags & kDropHidden)
        {
            evaluation.label = "Install Module {module}";
            evaluation.value = *name;
            evaluation.name = "module";
        }
        else
            evaluation.label = fmt::format("Replace Module {} with {}", dropCellName(focus), *name);
        invalidate();
        return evaluation;
    }
    if (const std::optional<PresetDrop> drop = presetDropAt(session))
    {
        evaluation.chooseOperation(session, HB_DragDrop::kOperationGeneric, false);
        evaluation.count = 1;
        if (drop->ofModuleType)
            evaluation.label = fmt::format("Replace Module {} with {}",
                                           dropCellName(mBlock.at(mFocus.row, mFocus.channel)), "module");
        else
            evaluation.label = fmt::format("Load preset {}", std::filesystem::path(drop->path).stem().string());
        invalidate();
    }
    return evaluation;
}

void HB_View_Grid::dragExited(HB_DragDrop::Session& /*session*/)
{
    mFocus = kNoCoord;
}

// Needs a valid mFocus, since it indexes the block directly. Flags 0x100001 become 0x100002:
// active goes off, hidden goes on and other bits stay. pruneSelection follows so that it works on
// the new flags; an inactive cell is left untouched.
void HB_View_Grid::takeOutFocusModule()
{
    GridObject& focus = mBlock.at(mFocus.row, mFocus.channel);
    if (!(focus.flags & kDropActive)) return;
    focus.flags = (focus.flags & ~kDropActive) | kDropHidden;
    pruneSelection();
}

bool HB_View_Grid::handleDrop(HB_DragDrop::Session& session)
{
    if (const std::optional<std::string> name = session.getClipboard().getText(HB_Clipboard::kShortModuleName))
    {
        const HB_ModuleInfo* module = moduleInfo(name->c_str());
        // The name path relies on the focus left by evaluateDrop and does not work it out again,
        // so after dragExited the drop is refused.
        if (!module || mFocus.row < 0 || mFocus.channel < 0) return false;
        const int32_t id = module->moduleID;
        takeOutFocusModule();
        selectModule(id);
        return true;
    }
    const std::optional<PresetDrop> drop = presetDropAt(session);
    if (!drop) return false;
    if (drop->ofModuleType)
    {
        takeOutFocusModule();
        selectModule(drop->moduleId);
    }
    // Loading comes last, so that a module installed just above is already in place when its
    // preset arrives.
    drop->list->loadPath(drop->path);
    invalidate();
    return false;
}
