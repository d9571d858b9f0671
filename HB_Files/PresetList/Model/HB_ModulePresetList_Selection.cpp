// ModulePresetList: the folder tree's root and expansion, the selected folder and its rows, the
// display root, the current preset, and their mirrors in the engine's text parameters.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <system_error>

namespace
{

// Keeps the browser's folder state and the current preset in step with the engine. Folders are
// remembered as path strings and looked up in the tree when needed; selecting one refills items. A
// preset name arriving through setPendingPresetName waits until applyPendingPresetName passes it
// to setCurrentPreset, which follows the engine's folder texts, finds the database id and selects
// the row. In the other direction the names and paths are written to the engine with
// engineWriteDepth raised, so that its answers are ignored.
constexpr const char* kExpansionSection = "PresetManager";
constexpr const char* kExpansionKey = "Folder Expansion Level";
constexpr int32_t kExpansionId = 1;
constexpr std::array<const char*, 6> kExpansionLevels{"none",     "top level only", "one down",
                                                      "two down", "three down",     "all levels"};
constexpr int32_t kAllLevels = 999;

// Clears a flag when the scope ends, also by an exception.
class FlagScope
{
  public:
    // The destructor clears the flag instead of restoring its earlier value, so scopes on one flag
    // must not nest.
    explicit FlagScope(bool& flag) : mFlag(flag) { mFlag = true; }
    ~FlagScope() { mFlag = false; }

  private:
    bool& mFlag;
};

} // namespace

PresetRootFolder* ModulePresetList::createRootFolder()
{
    items.clear();
    // Assigning the new root destroys the old tree, so folder pointers taken before are dead from
    // here on; the paths set below are plain copies.
    rootFolder = std::make_unique<PresetRootFolder>(this);
    rootFolder->setParent(nullptr);
    selectedFolderPath = displayRootFolderPath = rootFolder->getPath().string();
    return rootFolder.get();
}

// Turns the stored preference into the greatest depth that opens. No preference gives 1; "two
// down" is entry 3 and gives 3; "all levels" is entry 5 and, being above 4, gives 999; a plain
// number such as "2" is taken as it is up to 4. Other text gives -1, which opens no folder below
// the root.
int32_t ModulePresetList::getFolderExpansionLevel() const
{
    const char* text = editor->getPreference(kExpansionSection, kExpansionKey, kExpansionId);
    if (!text) return 1;
    const std::string_view value(text);
    int32_t level = -1;
    const auto named = std::find(kExpansionLevels.begin(), kExpansionLevels.end(), value);
    if (named != kExpansionLevels.end())
        level = static_cast<int32_t>(named - kExpansionLevels.begin());
    else if (auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), level);
             error != std::errc() || end != value.data() + value.size())
        level = -1;
    return level > 4 ? kAllLevels : level;
}

// Takes 0 to 5 and stores the word, so 2 is saved as "one down". Other values are ignored, among
// them the 999 that getFolderExpansionLevel returns for all levels.
void ModulePresetList::setFolderExpansionLevel(int32_t level)
{
    if (level < 0 || level >= static_cast<int32_t>(kExpansionLevels.size())) return;
    editor->setPreference(kExpansionSection, kExpansionKey, kExpansionLevels[static_cast<size_t>(level)],
                          kExpansionId, 1, true);
}

void ModulePresetList::applyFolderExpansionLevel()
{
    if (!rootFolder) return;
    const int32_t level = getFolderExpansionLevel();
    rootFolder->setOpen(true);
    // The root stays open whatever the level; folders deeper than the level are closed, not just
    // left alone.
    for (PresetFolder* f = rootFolder->getNumChildren() ? rootFolder->getFirstChild() : nullptr; f;
         f = f->getNextFolder(true))
        f->setOpen(f->getDepth() <= level);
}

void ModulePresetList::setSelectedFolder(PresetFolder* folder, bool notify)
{
    // The flag turns away calls made in answer to the broadcasts below, which would replace items
    // halfway through.
    if (selectingFolder || !folder) return;
    FlagScope guard(selectingFolder);
    const std::string folderPath = folder->getPath().string();
    const bool changed = folderPath != selectedFolderPath;
    // Row pointers taken before this point die here, since the rows live by value in items.
    items.clear();
    selectedFolderPath = folderPath;
    openAncestors(folder);
    items = folder->getPresets();
    // The same folder read again keeps the selection except for paths whose row has gone; a new
    // folder starts with the current preset selected if it is listed.
    if (!changed)
    {
        std::erase_if(selectedPaths,
                      [this](const std::string& path) { return !findItemIndexByPath(path, 0).first; });
    }
    else
    {
        selectedPaths.clear();
        if (hasCurrentPresetId)
            for (PresetListItem& row : items)
                if (row.getPresetID() == currentPresetId)
                {
                    selectedPaths.push_back(row.getPath().string());
                    break;
                }
        broadcast(kMsgSelectedFolderChanged, 0, moduleType.c_str());
    }
    if (notify)
    {
        notifyPresetListChanged();
        notifyPresetChanged();
        notifySelectionChanged();
    }
}

// Looks the folder up by path on each call, so a rebuilt tree gives the new object; null means it
// was not found or isUsableFolder refuses it.
PresetFolder* ModulePresetList::getSelectedFolder() const
{
    PresetFolder* folder = findFolderByPath(selectedFolderPath);
    return isUsableFolder(folder) ? folder : nullptr;
}

void ModulePresetList::restoreSelectedFolder(bool notify)
{
    // A database that is set but cannot be read empties the list and forgets the preset id, yet
    // selectedFolderPath stays, so a later call can restore the folder.
    if (database && !getDatabase(kReadAccess))
    {
        items.clear();
        hasCurrentPresetId = false;
        return;
    }
    PresetFolder* folder = getSelectedFolder();
    if (!folder && rootFolder)
    {
        folder = rootFolder->getNumChildren() ? rootFolder->getFirstChild() : rootFolder.get();
        if (folder->getPath() == "/Showcase" && isShowcaseHidden()) folder = findLocalFolder();
    }
    if (folder) setSelectedFolder(folder, notify);
}

PresetFolder* ModulePresetList::getDisplayRootFolder() const
{
    return findFolderByPath(displayRootFolderPath);
}

void ModulePresetList::setDisplayRootFolder(PresetFolder* folder, bool notify)
{
    if (!folder || !folder->canBeDisplayRoot() || folder->getPath().string() == displayRootFolderPath) return;
    displayRootFolderPath = folder->getPath().string();
    writeEngineText("DFold", displayRootFolderPath);
    if (!folder->isOpen()) folder->setOpen(true);
    HB_STD::debugPrintText(fmt::format("setDisplayRootFolder('{}')", displayRootFolderPath));
    forEachTreeFolder([](PresetFolder* f) { f->handleDisplayRootChanged(); });
    restoreSelectedFolder(true);
    if (notify) broadcastName(kMsgFolderTreeChanged, 0);
    folderCountState = 1;
}

void ModulePresetList::setDisplayRootFolderByPath(const std::string& path, bool notify)
{
    setDisplayRootFolder(path == "/" ? rootFolder.get() : findFolderByPath(path), notify);
}

// Unlike setDisplayRootFolder it writes nothing back to the engine, leaves the selected folder
// alone and does not announce a tree change. During applyPendingPresetName keepDisplayRoot makes
// it return at once.
void ModulePresetList::setDisplayRootFolderFromAudioMan(PresetFolder* folder)
{
    if (keepDisplayRoot || !folder || !folder->canBeDisplayRoot() ||
        folder->getPath().string() == displayRootFolderPath)
        return;
    displayRootFolderPath = folder->getPath().string();
    HB_STD::debugPrintText(fmt::format("setDisplayRootFolderFromAudioMan('{}')", displayRootFolderPath));
    if (!folder->isOpen()) folder->setOpen(true);
    forEachTreeFolder([](PresetFolder* f) { f->handleDisplayRootChanged(); });
    folderCountState = 1;
}

// Follows the engine's folder texts: PFold names the folder to select, DFold the display root.
// Neither is adopted unless the PFold folder lies at or below the candidate root, and the
// selection moves only away from a file folder; a selected folder of another kind stays. The
// selected paths are cleared in either case.
void ModulePresetList::restoreFoldersFromAudioMan()
{
    if (engineWriteDepth > 0 || !rootFolder) return;
    const std::string pfold = editor->getTextParameter(kEngineModule, "PFold").value_or("");
    PresetFolder* candidate = nullptr;
    if (keepDisplayRoot)
        candidate = getDisplayRootFolder();
    else
    {
        const std::string dfold = editor->getTextParameter(kEngineModule, "DFold").value_or("");
        candidate = findFolderByPath(dfold);
        if (!candidate) candidate = rootFolder.get();
    }
    if (!pfold.empty())
    {
        // stale texts of old projects: a missing leading "/", or only the folder's name
        PresetFolder* target = findFolderByPath(pfold);
        if (!target && pfold.front() != '/') target = findFolderByPath("/" + pfold);
        // Last resort by name alone: for "/Old/Pads" the tree is searched for "Pads".
        if (!target) target = rootFolder->find(std::filesystem::path(pfold).filename().string(), true);
        if (target)
        {
            const bool inside = candidate && isAncestorOrSelf(candidate, target);
            PresetFolder* selected = getSelectedFolder();
            const bool selectedIsFileFolder = dynamic_cast<PresetFileFolder*>(selected) != nullptr;
            if (target != selected && selectedIsFileFolder && inside)
            {
                setSelectedFolder(target, true);
                setDisplayRootFolderFromAudioMan(candidate);
            }
            else if (inside)
                setDisplayRootFolderFromAudioMan(candidate);
        }
    }
    selectedPaths.clear();
    notifySelectionChanged();
}

// Empty text is skipped. The counter, unlike a flag, stays above zero through nested writes, and
// while it is up setCurrentPreset and restoreFoldersFromAudioMan return at once, so the engine's
// echo changes nothing there.
void ModulePresetList::writeEngineText(const char* parameter, const std::string& text)
{
    if (text.empty()) return;
    ++engineWriteDepth;
    editor->setTextParameter(kEngineModule, parameter, text);
    --engineWriteDepth;
}

void ModulePresetList::sendPresetNameToAudioMan(const char* presetName, const char* extension)
{
    if (!editor->getTextParameter(kEngineModule, "PFile")) return;
    const std::string ext = extension ? extension : currentPresetExtension;
    std::string text = presetName ? presetName : currentPresetName;
    if (ext.empty() || ext.front() != '.') text += ".";
    text += ext;
    HB_STD::debugPrint("HB_View_Interface::sendPresetNameToAudioMan() %s", text.c_str());
    writeEngineText("PFile", text);
}

void ModulePresetList::sendSelectedFolderToAudioMan(PresetFolder* folder)
{
    if (!folder) folder = getSelectedFolder();
    if (!folder) return;
    writeEngineText("PFold", folder->getPath().string());
}

void ModulePresetList::sendDisplayRootFolderToAudioMan()
{
    writeEngineText("DFold", displayRootFolderPath);
}

void ModulePresetList::setPendingPresetName(const std::string& presetName, const std::string& extension)
{
    // Both strings and the flag change under one lock, so a reader cannot pair one call's name
    // with another's extension; a second call before the tick replaces the first.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    pendingPresetName = presetName;
    pendingPresetExtension = extension;
    pendingPresetNameSet.exchange(true);
    editor->presetNameWaiting(); // after the flag: the tick that sees this one finds it set
}

void ModulePresetList::applyPendingPresetName()
{
    if (!pendingPresetNameSet.load()) return;
    std::string presetName, extension;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        presetName = pendingPresetName;
        extension = pendingPresetExtension;
        // Cleared in the same locked block as the copy: a name set after it raises the flag again
        // and is not lost.
        pendingPresetNameSet.exchange(false);
    }
    {
        FlagScope keep(keepDisplayRoot);
        setCurrentPreset(presetName, extension, 0, false);
    }
    editor->requestParameterRefresh();
    editor->handlePresetNameChanged();
}

// Makes a preset current and works out its id. A given id is taken as it is; otherwise the name is
// looked up in the selected folder if findDBPathInPresets finds that folder, and a miss there
// clears the id. Failing that, and only if no id is known yet, the first match by name and
// extension in the database is used.
void ModulePresetList::setCurrentPreset(const std::string& presetName, const std::string& extension,
                                        int64_t presetId, bool hasPresetId)
{
    if (engineWriteDepth > 0) return;
    // Comes first because the look-up below depends on selectedFolderPath.
    restoreFoldersFromAudioMan();
    currentPresetName = presetName;
    // Rows are compared with this text exactly, so "vqp" becomes ".vqp"; an empty extension stays
    // empty.
    currentPresetExtension = (!extension.empty() && extension.front() != '.') ? "." + extension : extension;
    if (hasPresetId)
    {
        currentPresetId = presetId;
        hasCurrentPresetId = true;
    }
    else if (HB_Presets::Database* db = getDatabase(kReadAccess))
    {
        if (!selectedFolderPath.empty() && rootFolder &&
            rootFolder->findDBPathInPresets(selectedFolderPath, true))
        {
            const std::optional<int64_t> id =
                db->getPresetID(currentPresetName, currentPresetExtension, selectedFolderPath);
            currentPresetId = id.value_or(0);
            hasCurrentPresetId = id.has_value();
        }
        else if (!hasCurrentPresetId)
        {
            const std::vector<int64_t> ids = db->findPresetIDs(currentPresetName, currentPresetExtension);
            if (!ids.empty())
            {
                currentPresetId = ids.front();
                hasCurrentPresetId = true;
                if (!findItemByDatabaseId(currentPresetId, false))
                {
                    selectedFolderPath = db->getPresetFolder(currentPresetId);
                    restoreSelectedFolder(true);
                }
            }
        }
    }
    if (PresetListItem* row = findCurrentItem().first)
    {
        currentPresetFolderPath = row->getDBPath();
        selectedPaths.clear();
        selectItem(row, true);
    }
    // The first preset seen becomes the one revertToRememberedPreset goes back to, until
    // rememberCurrentPreset runs again.
    if (!currentPresetSeen)
    {
        currentPresetSeen = true;
        rememberCurrentPreset();
    }
    notifyCurrentPresetChanged(false);
}

std::optional<int64_t> ModulePresetList::getCurrentPresetId() const
{
    return hasCurrentPresetId ? std::optional<int64_t>(currentPresetId) : std::nullopt;
}

// A known id must match as well as name and extension, which tells apart rows of the same name;
// without an id the first such row wins.
std::pair<PresetListItem*, int32_t> ModulePresetList::findCurrentItem()
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        PresetListItem& row = items[i];
        if (row.getName() == currentPresetName && row.getExtension() == currentPresetExtension &&
            (!hasCurrentPresetId || row.getPresetID() == currentPresetId))
            return {&row, static_cast<int32_t>(i)};
    }
    return {nullptr, -1};
}

PresetListItem* ModulePresetList::findItemByDatabaseId(int64_t presetId, bool reread)
{
    if (reread)
        if (PresetFolder* folder = getSelectedFolder()) items = folder->getPresets();
    for (PresetListItem& row : items)
        if (row.getPresetID() == presetId) return &row;
    return nullptr;
}

void ModulePresetList::rememberCurrentPreset()
{
    auto remembered = std::make_unique<RememberedPreset>();
    remembered->name = currentPresetName;
    remembered->extension = currentPresetExtension;
    // An unlisted preset leaves dbPath empty, and a revert then keeps the folder path it finds.
    if (PresetListItem* row = findCurrentItem().first) remembered->dbPath = row->getDBPath();
    remembered->hasPresetId = hasCurrentPresetId;
    remembered->presetId = currentPresetId;
    remembered->state = editor->getStateInfo(name);
    rememberedPreset = std::move(remembered);
}

void ModulePresetList::notifyCurrentPresetChanged(bool flag)
{
    broadcastName(kMsgCurrentPresetChanged, flag ? 1 : 0);
    if (name == "Presets") broadcast(kMsgPresetNameChanged, 0, currentPresetName.c_str());
}

bool ModulePresetList::checkPathExists(const std::filesystem::path& p)
{
    std::error_code error;
    if (std::filesystem::exists(p, error)) return true;
    // A link whose target is gone also returns false but does not set folderMissing; a path that
    // exists does not clear the flag.
    if (!std::filesystem::is_symlink(p, error)) folderMissing = true;
    return false;
}
