// HB_View_PresetSelector: the options menu, the rename dialog, copy and paste. Menu callbacks and
// the rename dialog keep the rows' paths, never the rows: the list rebuilds its rows on every
// notification, and a callback finds them again when it runs.

#include "Controls/Browser/HB_View_PresetSelector.h"

#include "Core/Params/HB_ParamValue.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_PathHelpers.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

namespace
{

// Broadcast as the last step of showCurrentInBrowser; a receiver that acts on it finds the folder
// already selected and the list scrolled.
constexpr HB_AOMessage kMsgShowInBrowser = 118;

// The title is translated while it still holds the placeholder and the number goes in afterwards,
// so one translation serves all indexes: "Mark as Favourite {index}" with 2 becomes "Mark as
// Favourite 2".
std::string fillIndex(HB_ViewMan& viewMan, const char* title, int32_t index)
{
    return ModulePresetList::fillFields(viewMan.translate(title), {{"{index}", std::to_string(index)}});
}

} // namespace

// A path whose row has gone is skipped, so the result can be shorter than the input or empty. The
// pointers hold until the list next rebuilds its rows: use them at once and don't store them.
std::vector<PresetListItem*> HB_View_PresetSelector::rowsOf(const std::vector<std::string>& paths) const
{
    std::vector<PresetListItem*> rows;
    for (const std::string& path : paths)
        if (PresetListItem* row = mList ? mList->findItemByPath(path) : nullptr) rows.push_back(row);
    return rows;
}

// A null item means the click hit no row; the entries that need one are then added but disabled.
// Without a view manager or a list no menu opens and the result is 0.
int32_t HB_View_PresetSelector::optionsMenu(vecT<float> point, uint32_t modifiers, PresetListItem* item)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !mList) return 0;
    // Stays set while the menu is open and is emptied by the selection callback below, which
    // ignores its argument and so clears the path whatever was chosen.
    mMenuPath = item ? item->getPath().string() : std::string();
    invalidate();
    HB_Menu::Menu menu(viewMan, 0);
    menu.setSelectionCallback(
        [this](bool)
        {
            mMenuPath.clear();
            invalidate();
        });

    // the rows the entries act on: the selection when the clicked row is part of it
    std::vector<std::string> paths;
    // With A and B selected, a click on A acts on both, while a click on an unselected C acts on C
    // alone and leaves the selection as it is. With no row clicked, paths stays empty even if rows
    // are selected.
    if (item && mList->isItemSelected(item))
        for (PresetListItem* row : mList->getSelectedItems())
            paths.push_back(row->getPath().string());
    else if (item)
        paths.push_back(item->getPath().string());
    const bool scanIdle = mList->isRescanAllowed();
    // Marks are kept in the database, so this asks for write access to it and not for
    // isWritable(), which canEdit needs. The order matters: the database is requested only after a
    // row and hasDatabase() are confirmed.
    const bool canMark =
        item && mList->hasDatabase() && mList->getDatabase(ModulePresetList::kWriteAccess) && scanIdle;
    const bool canEdit = item && isWritable() && scanIdle;

    if (mList->hasDatabase()) addMarkEntries(menu, paths, item, canMark);
    // Equal counts mean that everything is selected or that the list is empty; Select All is
    // disabled in both cases.
    const size_t rowCount = mList->getNumItems(0), selectedCount = mList->getSelectedPaths().size();
    // The callbacks copy this raw pointer, so the list has to outlive the menu.
    ModulePresetList* list = mList;
    menu.addAction("Select All", [this, list] { list->selectFirstItems(0, true), invalidate(); })
        ->setEnabled(rowCount != selectedCount);
    menu.addAction("Deselect", [this, list] { list->clearSelection(true), invalidate(); })
        ->setEnabled(selectedCount > 0);
    menu.addSeparator();
    addEditEntries(menu, paths, item, canEdit);
    menu.addSeparator();
    addClipboardEntries(menu, paths);
    menu.addSeparator();
    menu.addAction("Move to Trash", [this, paths, list] { list->trashPresets(rowsOf(paths)); })
        ->setEnabled(canEdit);
    return viewMan->showMenuAt(point, static_cast<int32_t>(modifiers), menu);
}

// The clicked row alone decides whether an entry marks or unmarks, and the chosen value then goes
// to all the paths. If the clicked row has mark 2, entry 2 reads "Unmark" and sets every row in
// paths to -1, while entry 1 sets them all to 1.
void HB_View_PresetSelector::addMarkEntries(HB_Menu::Menu& menu, const std::vector<std::string>& paths,
                                            PresetListItem* item, bool canMark)
{
    HB_ViewMan& viewMan = *getViewMan();
    ModulePresetList* list = mList;
    const int32_t clickedMark = item ? item->getFavouriteMark() : -1;
    const auto icon = [this](int32_t mark) {
        // The cast turns a negative mark into a huge index, so one comparison covers both ends of
        // the range.
        return static_cast<size_t>(mark) < mMarkIcons.size() ? mMarkIcons[static_cast<size_t>(mark)]
                                                             : nullptr;
    };
    // Captures a copy of the paths, because the parameter is a reference that may be gone when the
    // callback runs. The entries below copy this lambda and the paths with it.
    const auto mark = [this, list, paths](int32_t value) { list->setFavouriteMark(rowsOf(paths), value); };
    // Mark 0 is junk and has its own entry below, so the favourites start at 1: a count of 4 gives
    // entries 1, 2 and 3.
    for (int32_t i = 1; i < list->getNumFavourites(); ++i)
    {
        const bool unmark = clickedMark == i;
        const std::string title =
            fillIndex(viewMan, unmark ? "Unmark as Favourite {index}" : "Mark as Favourite {index}", i);
        menu.addAction(title, true, icon(i), [mark, unmark, i] { mark(unmark ? -1 : i); })
            ->setEnabled(canMark);
    }
    menu.addSeparator();
    const bool unjunk = clickedMark == 0;
    menu.addAction(unjunk ? "Unmark as Junk" : "Mark as Junk", false, icon(0),
                   [mark, unjunk] { mark(unjunk ? -1 : 0); })
        ->setEnabled(canMark);
    menu.addSeparator();
    // Changes the list's view and not the presets, so it does not depend on canMark.
    HB_Menu::Action* showJunk = menu.addAction("Show Junk", [list] { list->toggleShowJunk(); });
    showJunk->setCheckable();
    showJunk->setChecked(list->getShowJunk());
    menu.addSeparator();
    PresetFolder* folder = list->getSelectedFolder();
    const std::string removeText = folder ? folder->getRemoveText() : std::string();
    // A folder without a remove text gets no entry. The separator added just above already closes
    // the group, so returning here leaves no double line.
    if (removeText.empty()) return;
    const std::string folderPath = list->getSelectedFolderPath();
    menu.addAction(removeText, true,
                   [this, list, paths, folderPath]
                   {
                       // the folder of the menu, if it is still the selected one
                       if (PresetFolder* now = list->getSelectedFolder();
                           now && list->getSelectedFolderPath() == folderPath)
                           now->remove(rowsOf(paths));
                   })
        ->setEnabled(canMark);
    menu.addSeparator();
}

void HB_View_PresetSelector::addEditEntries(HB_Menu::Menu& menu, const std::vector<std::string>& paths,
                                            PresetListItem* item, bool canEdit)
{
    ModulePresetList* list = mList;
    const std::string clicked = item ? item->getPath().string() : std::string();
    // Rename takes the clicked row even when several are selected. A row that has gone by then
    // arrives as null, and handleMenuRename ignores it.
    menu.addAction("Rename...",
                   [this, clicked] { handleMenuRename(mList ? mList->findItemByPath(clicked) : nullptr); })
        ->setEnabled(canEdit);
    // These pointers serve only to choose the title while the menu is being built; the callback
    // looks the rows up again.
    const std::vector<PresetListItem*> rows = rowsOf(paths);
    menu.addAction(list->areItemsInUserFolder(rows) ? "Duplicate" : "Copy to User Folder",
                   [this, list, paths] { list->duplicatePresets(rowsOf(paths)); })
        ->setEnabled(canEdit);

    // The clicked row comes first, then a sole selected row. With no click and two rows selected
    // the target stays empty and the entry is disabled.
    std::string target = clicked;
    if (target.empty() && list->getSelectedPaths().size() == 1) target = list->getSelectedPaths().front();
    HB_Menu::Action* reveal = menu.addAction("Show in File Manager",
                                             [target] { HB_FilesystemSupport::selectInFileViewer(target); });
    reveal->setEnabled(!target.empty());
    const bool fileFolder = dynamic_cast<PresetFileFolder*>(list->getSelectedFolder()) != nullptr;
    // Has its own condition, separate from the entry it replaces: exactly one selected row, and a
    // selected folder that is not a PresetFileFolder.
    menu.addAlternateAction(reveal, "Show in Browser", [this] { showCurrentInBrowser(); })
        ->setEnabled(list->getSelectedPaths().size() == 1 && !fileFolder);

    HB_View_Interface* bridge = getViewMan()->getViewInterface();
    // The convert entry exists only in the list named "Presets" and only if the engine has this
    // parameter. A non-null format also proves that bridge is set, which the lines below rely on.
    const HB_parameter* format =
        bridge && mListName == "Presets" ? bridge->findParameter("VAzad", "PForm") : nullptr;
    if (!format) return;
    const std::string formatName =
        bridge
            ->getValueStringForValue(format->paramNumber, HB_ParamValue::fromInt(bridge->getPatchFormat()), 0)
            .value;
    const std::string title = ModulePresetList::fillFields(getViewMan()->translate("Convert to {format}"),
                                                           {{"{format}", formatName}});
    // With "native" as the target the clicked row must be a .vqp file; other format names put no
    // condition on the extension.
    const bool nativeAllowed = formatName != "native" || (item && item->getExtension() == ".vqp");
    menu.addAction(title, true, [this, list, paths] { list->convertPresets(rowsOf(paths)); })
        ->setEnabled(canEdit && nativeAllowed);
}

void HB_View_PresetSelector::addClipboardEntries(HB_Menu::Menu& menu, const std::vector<std::string>& paths)
{
    HB_ViewMan* viewMan = getViewMan();
    ModulePresetList* list = mList;
    menu.addAction("Copy",
                   [viewMan, list, paths]
                   {
                       const std::shared_ptr<HB::Copy::Session> session = viewMan->createCopySession();
                       list->copyToClipboard(paths, HB::Copy::getClipboard(session));
                   })
        ->setEnabled(!paths.empty() && isWritable());
    // The clipboard is read here just to decide whether Paste is enabled. The callback opens a new
    // session and reads again, as the content can change while the menu is open.
    PresetFolder* folder = list->getSelectedFolder();
    const std::string folderPath = list->getSelectedFolderPath();
    uint32_t flags = 0;
    if (folder)
    {
        const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
        session->readFromSystemClipboard();
        flags = list->evaluateClipboard(folder, HB::Paste::getClipboard(session)).flags;
    }
    // Enabled when bit 1 or bit 4 is set in flags: 1, 4 or 5 will do, 2 alone will not. Without a
    // selected folder flags stays 0.
    menu.addAction("Paste",
                   [viewMan, list, folderPath]
                   {
                       PresetFolder* now = list->getSelectedFolder();
                       if (!now || list->getSelectedFolderPath() != folderPath) return;
                       const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
                       session->readFromSystemClipboard();
                       list->copyFromClipboard(now, HB::Paste::getClipboard(session));
                   })
        ->setEnabled((flags & 5u) != 0);
}

void HB_View_PresetSelector::showCurrentInBrowser()
{
    PresetFolder* folder = mList ? mList->findCurrentPresetFolder() : nullptr;
    if (!folder) return;
    // The folder is selected first and the visible rows are refreshed next, so that scrolling
    // works on the rows of the new folder.
    mList->setSelectedFolder(folder, true);
    updateVisibleRows();
    scrollToCurrent();
    broadcastFromRoot(kMsgShowInBrowser, 0, this);
}

// --- rename ---

void HB_View_PresetSelector::handleMenuRename(PresetListItem* item)
{
    PresetListEditor* editor = mList ? mList->getEditor() : nullptr;
    if (!item || !editor) return;
    // Path and selection state are taken before the dialog opens, since the row may have been
    // rebuilt by the time its button is pressed.
    const std::string path = item->getPath().string();
    const bool wasSelected = mList->isItemSelected(item);
    const PresetListEditor::DialogValues values{{"NameText", item->getName()},
                                                {"NameSize", std::to_string(mList->maxNameLength)}};
    editor->showDialog(
        kRenameDialog, values,
        [this, path, wasSelected](const std::string& button, const PresetListEditor::DialogValues& result)
        {
            const auto name = result.find("NameText");
            if (button == "Rename" && name != result.end()) renameTo(path, wasSelected, name->second);
        });
}

// A vanished row, a blank name and an unchanged name all end here without touching the preset.
void HB_View_PresetSelector::renameTo(const std::string& path, bool wasSelected, const std::string& newName)
{
    PresetListItem* item = mList ? mList->findItemByPath(path) : nullptr;
    if (!item || HB_STD::isBlank(newName) || newName == item->getName()) return;
    // Logged before the rename because the row still has its old name here, and because item must
    // not be used once renamePreset has run.
    HB_STD::debugPrintText(fmt::format("renaming preset '{}' to '{}'", item->getDisplayName(), newName));
    mList->renamePreset(item, newName);
    invalidate();
    if (wasSelected) scrollToCurrent();
}

// --- keyboard copy and paste ---

bool HB_View_PresetSelector::copySelection()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || mList->getSelectedPaths().empty() || !isWritable()) return false;
    const std::shared_ptr<HB::Copy::Session> session = viewMan->createCopySession();
    mList->copyToClipboard(mList->getSelectedPaths(), HB::Copy::getClipboard(session));
    return true;
}

// Without a selected folder nothing is pasted, yet the result is true; false is kept for a missing
// view manager or a list that is not writable.
bool HB_View_PresetSelector::pasteIntoSelectedFolder()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !isWritable()) return false;
    PresetFolder* folder = mList->getSelectedFolder();
    if (!folder) return true;
    const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
    session->readFromSystemClipboard();
    mList->copyFromClipboard(folder, HB::Paste::getClipboard(session));
    return true;
}
