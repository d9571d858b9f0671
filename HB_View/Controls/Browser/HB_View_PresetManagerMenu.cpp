// HB_View_PresetManager: the folder tree's context menu, the dialogs that create and rename
// folders, and the copy and paste keys. The folders decide what their own entries do; the dialog
// callbacks outlive the tree they were opened on, so they find their folder again by path.

#include "Controls/Browser/HB_View_PresetManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Files/HB_DesktopFiles.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Folders/PresetFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Menus/HB_PresetFolderMenu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <filesystem>

namespace
{

// the expansion levels 0 .. 5; 5 stands for every level
const std::array<const char*, 6> kExpansionTitles = {"none",     "top level only", "one down",
                                                     "two down", "three down",     "all levels"};

// Strips white space at both ends: "  Bass " becomes "Bass", and a text of blanks becomes empty,
// which both dialogs take as no name. The cast to unsigned char matters because isspace is
// undefined for negative values, which bytes of UTF-8 names can be where char is signed.
std::string trimmedName(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    // Stopping at first keeps last from running below it when the text is all blanks.
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// The file viewer may throw on a status it cannot read: a menu choice never lets it out.
void showInFileViewer(const std::filesystem::path& directory, bool open)
{
    try
    {
        const bool shown = open ? HB_FilesystemSupport::openInFileViewer(directory)
                                : HB_FilesystemSupport::selectInFileViewer(directory);
        // A false result and an exception end alike, with a line in the log and no message to the
        // user.
        if (!shown)
            HB_STD::debugPrint("Warning: Could not show '%s' in the file manager.", directory.c_str());
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Error: Could not show '%s' in the file manager: %s", directory.c_str(), e.what());
    }
}

} // namespace

// Builds the menu from the parts below in a fixed order and returns what showMenuAt returns. The
// folder may be null, for a click that hit no row: the entries that need a folder are then
// disabled or left out.
int32_t HB_View_PresetManager::performContextMenu(vecT<float>* point, uint32_t flags, PresetFolder* folder)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !point) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    // The flag passed in is ignored, so the menu folder is cleared and the tree redrawn whatever
    // it says.
    menu.setSelectionCallback(
        [this](bool)
        {
            mMenuFolder = nullptr;
            invalidate();
        });
    // Set before the menu is shown, so that a redraw while it is open can tell which folder it
    // belongs to.
    mMenuFolder = folder;
    invalidate();
    // idle: no database, or a writable one that no scan is using
    const bool idle = !mList || !mList->hasDatabase() ||
                      (mList->getDatabase(ModulePresetList::kWriteAccess) && mList->isRescanAllowed());
    addTreeEntries(menu, folder, idle);
    menu.addSeparator();
    if (folder)
    {
        HB_PresetFolderMenu folderMenu(menu);
        folder->addRecycleMenuItem(&folderMenu);
    }
    menu.addSeparator();
    addExpansionMenu(menu);
    addHiddenFoldersMenu(menu);
    // The call without a menu only asks whether the folder has entries of its own, so no separator
    // is added for a folder that has none. The second call, with a real menu, adds them.
    if (folder && folder->addFolderMenuItems(nullptr))
    {
        menu.addSeparator();
        HB_PresetFolderMenu folderMenu(menu);
        folder->addFolderMenuItems(&folderMenu);
    }
    return viewMan->showMenuAt(*point, static_cast<int32_t>(flags), menu);
}

void HB_View_PresetManager::addTreeEntries(HB_Menu::Menu& menu, PresetFolder* folder, bool idle)
{
    // The entries capture this local copy, so a choice acts on the list the menu was built for
    // even if mList has changed by then.
    ModulePresetList* list = mList;
    HB_Menu::Action* refresh = menu.addAction("Refresh",
                                              [this, list]
                                              {
                                                  if (list) list->rescanPresets();
                                                  invalidate();
                                              });
    // Rescanning, consolidating, creating and renaming all depend on idle, so none of them can be
    // chosen if a scan was using the database when the menu was built.
    refresh->setEnabled(idle);
    if (list && list->isConsolidateLibrary())
        menu.addAlternateAction(refresh, "Consolidate Presets",
                                [this, list, folder]
                                {
                                    list->consolidate({folder});
                                    invalidate();
                                })
            ->setEnabled(folder && idle);
    // Null for a null folder and also for a folder that is not a PresetFileFolder. The two Finder
    // entries are disabled in that case, and createFolder returns at once when given null.
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    menu.addAction("Create New...", [this, fileFolder] { createFolder(fileFolder); })
        ->setEnabled(folder && folder->canCreateFolder() && idle);
    menu.addAction("Rename...", [this, folder] { renameFolder(folder); })
        ->setEnabled(folder && folder->canRename() && idle);
    // The path is copied into the two Finder entries, so they touch no folder pointer when chosen.
    // It stays empty when there is no file folder.
    const std::filesystem::path directory = fileFolder ? fileFolder->getDirectory() : std::filesystem::path();
    HB_Menu::Action* open =
        menu.addAction("Open in Finder", [directory] { showInFileViewer(directory, true); });
    open->setEnabled(fileFolder && idle);
    menu.addAlternateAction(open, "Show in Finder", [directory] { showInFileViewer(directory, false); })
        ->setEnabled(fileFolder && idle);
}

void HB_View_PresetManager::addExpansionMenu(HB_Menu::Menu& menu)
{
    HB_Menu::Menu* levels = menu.addSubMenu("On Open Expand to", false, nullptr);
    // Stored levels above 5 are shown as the last title: a level of 7 puts the check mark on "all
    // levels". Without a list the mark stands on level 1 and choosing an entry does nothing.
    const int32_t current = mList ? std::min(mList->getFolderExpansionLevel(), 5) : 1;
    ModulePresetList* list = mList;
    for (size_t i = 0; i < kExpansionTitles.size(); ++i)
    {
        const int32_t level = static_cast<int32_t>(i);
        HB_Menu::Action* entry = levels->addAction(kExpansionTitles[i],
                                                   [list, level]
                                                   {
                                                       if (list) list->setFolderExpansionLevel(level);
                                                   });
        entry->setCheckable();
        entry->setChecked(level == current);
    }
}

void HB_View_PresetManager::addHiddenFoldersMenu(HB_Menu::Menu& menu)
{
    if (!mList || !mList->getRootFolder()) return;
    std::vector<PresetFolder*> virtualFolders;
    // Only direct children of the root are looked at, and folders that are PresetFileFolders are
    // skipped, so this menu cannot hide those.
    for (PresetFolder* child : mList->getRootFolder()->getChildren())
        if (!dynamic_cast<PresetFileFolder*>(child)) virtualFolders.push_back(child);
    // Leaving before addSubMenu avoids a submenu with nothing in it.
    if (virtualFolders.empty()) return;
    HB_Menu::Menu* hidden = menu.addSubMenu("Hidden Folders", false, nullptr);
    for (PresetFolder* child : virtualFolders)
    {
        HB_Menu::Action* entry = hidden->addAction(child->getName(), true,
                                                   [this, child]
                                                   {
                                                       // The state is read when the entry is chosen, not
                                                       // when the menu was built, so the choice flips
                                                       // whatever holds at that moment.
                                                       child->setHidden(!isHiddenInTree(child));
                                                       invalidate();
                                                   });
        entry->setCheckable();
        entry->setChecked(isHiddenInTree(child));
    }
}

// --- dialogs ---

void HB_View_PresetManager::createFolder(PresetFileFolder* folder)
{
    PresetListEditor* editor = mList ? mList->getEditor() : nullptr;
    if (!folder || !editor) return;
    ModulePresetList* list = mList;
    // Taken now, while the folder pointer is known to be good. The callback captures only this
    // path and the list, neither the folder nor this view.
    const std::filesystem::path directory = folder->getDirectory();
    editor->showDialog(
        "HB_View_PresetManager.newFolder", {{"NameSize", std::to_string(kNameSize)}},
        [list, directory](const std::string& button, const PresetListEditor::DialogValues& values)
        {
            const auto name = values.find("NameText");
            // Any button other than "Create" ends here, as does an answer without the name field,
            // so cancelling changes nothing.
            if (button != "Create" || name == values.end()) return;
            // the tree may have been rebuilt while the dialog was open
            PresetFolder* parent =
                list->getRootFolder() ? list->getRootFolder()->findFSPathInPresets(directory) : nullptr;
            if (!parent)
            {
                HB_STD::debugPrintText(
                    fmt::format("ERROR: Could not find folder '{}' for create folder.", directory.string()));
                return;
            }
            const std::string trimmed = trimmedName(name->second);
            // A name of nothing but blanks creates no folder and gives no message.
            if (!trimmed.empty()) list->createFolder(parent, trimmed, false, false);
        });
}

void HB_View_PresetManager::renameFolder(PresetFolder* folder)
{
    HB_ViewMan* viewMan = getViewMan();
    PresetListEditor* editor = mList ? mList->getEditor() : nullptr;
    if (!folder || !editor || !viewMan) return;
    std::string title(viewMan->translateView("rename {folderType}"));
    // The type name goes in after translation, so a translated title can place it anywhere in the
    // sentence. A translation without the placeholder is used as it stands; replacing at npos
    // would throw.
    if (const size_t at = title.find("{folderType}"); at != std::string::npos)
        title.replace(at, std::string_view("{folderType}").size(), folder->getTypeName());
    ModulePresetList* list = mList;
    // The tree path is kept here, not a directory as in createFolder, because folders without a
    // directory can be renamed too.
    const std::filesystem::path treePath = folder->getPath();
    editor->showDialog(
        "HB_View_PresetManager.renameFolder",
        {{"TitleText", title}, {"NameText", folder->getTitle()}, {"NameSize", std::to_string(kNameSize)}},
        [list, treePath](const std::string& button, const PresetListEditor::DialogValues& values)
        {
            const auto name = values.find("NameText");
            if (button != "Rename" || name == values.end()) return;
            // by tree path: the folder the dialog was opened on may have gone with a rebuild
            PresetFolder* now =
                list->getRootFolder() ? list->getRootFolder()->findDBPathInPresets(treePath, false) : nullptr;
            const std::string trimmed = trimmedName(name->second);
            // A folder that has gone in the meantime is passed over without a log line, unlike in
            // createFolder.
            if (now && !trimmed.empty()) now->rename(trimmed);
        });
}

// --- copy and paste keys ---

bool HB_View_PresetManager::copySelectedPresets()
{
    HB_ViewMan* viewMan = getViewMan();
    // Copying asks for a writable list too, just as pasting does. False means that nothing was put
    // on a clipboard.
    if (!viewMan || !mList || mList->getSelectedPaths().empty() || !isWritable()) return false;
    const std::shared_ptr<HB::Copy::Session> session = viewMan->createCopySession();
    mList->copyToClipboard(mList->getSelectedPaths(), HB::Copy::getClipboard(session));
    return true; // the session writes the system clipboard when it goes
}

bool HB_View_PresetManager::pasteIntoSelectedFolder()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !mList || !isWritable()) return false;
    const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
    // The session has to be filled from the system clipboard before its clipboard is handed to the
    // list below.
    session->readFromSystemClipboard();
    // Without a selected folder nothing is pasted, yet the method still returns true; false is
    // kept for a missing view manager or list and for a list that cannot be written.
    if (PresetFolder* folder = mList->getSelectedFolder())
        mList->copyFromClipboard(folder, HB::Paste::getClipboard(session));
    return true;
}
