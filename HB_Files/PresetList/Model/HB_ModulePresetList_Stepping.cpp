// Stepping through presets across folder boundaries without the browser, the rows of the folder
// view, and look-ups around the current preset's folder.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "PresetList/Folders/PresetFileFolder.h"

#include <mutex>

namespace
{

// Moves to the next or previous preset by walking the rows of the selected folder and, past their
// ends, the folders of the tree in order. prepareStep first brings the current preset into items
// and gives its index; the two load methods then take the neighbouring row or let
// selectFirstNonEmpty select folder after folder until one has rows. Row pointers point into
// items, so they hold only until the rows are read again. Both load methods keep the recursive
// mutex for the whole step, since items and the selected folder change during it.
constexpr int32_t kMsgSearchRanPastEnd = 116;

bool isFileFolder(const PresetFolder* folder)
{
    return dynamic_cast<const PresetFileFolder*>(folder) != nullptr;
}

} // namespace

PresetFolder* ModulePresetList::findCurrentPresetFolder() const
{
    return findFolderByPath(currentPresetFolderPath);
}

// Null as well when the current preset is not among the listed rows, since its folder is read from
// its row.
PresetFolder* ModulePresetList::findCurrentItemFileFolder()
{
    if (currentPresetFolderPath.empty() || !rootFolder) return nullptr;
    PresetListItem* row = findCurrentItem().first;
    return row ? rootFolder->findDBPathInPresets(row->getDBPath(), true) : nullptr;
}

std::optional<std::string> ModulePresetList::getNonRootDisplayPath() const
{
    if (displayRootFolderPath.empty() || displayRootFolderPath == "/") return std::nullopt;
    return displayRootFolderPath;
}

void ModulePresetList::selectUserSubfolder(const std::string& folderName)
{
    if (folderName.empty() || !rootFolder) return;
    if (PresetFolder* user = rootFolder->find("User", true))
        if (PresetFolder* sub = user->find(folderName, true)) setSelectedFolder(sub, true);
}

bool ModulePresetList::isSteppingAllowed() const
{
    return getDatabase(kReadAccess) != nullptr;
}

// Gives the current preset's index in items, after selecting its folder if no row carries its id.
// No result means the folder or the row was not found, and the callers then fall back to the first
// or last preset.
std::optional<int32_t> ModulePresetList::prepareStep()
{
    PresetFolder* currentFolder = findCurrentPresetFolder();
    if (!currentFolder) return std::nullopt;
    const bool listed = hasCurrentPresetId && std::any_of(items.begin(), items.end(),
                                                          [this](const PresetListItem& row)
                                                          { return row.getPresetID() == currentPresetId; });
    if (!listed) setSelectedFolder(currentFolder, true);
    auto [row, index] = findCurrentItem();
    if (!row) return std::nullopt;
    // the selected folder may list the current preset without holding it (a tag folder): its
    // rows are what the step walks
    PresetFolder* selected = getSelectedFolder();
    if (selected && selected != rootFolder->findDBPathInPresets(row->getDBPath(), true))
        setSelectedFolder(selected, true);
    return index;
}

// Selects each folder it tries, so the selected folder may have changed even when null is
// returned. With fileFoldersOnly the first folder of another kind ends the walk, but the starting
// folder is exempt.
PresetListItem* ModulePresetList::selectFirstNonEmpty(PresetFolder* from, bool forward, bool fileFoldersOnly)
{
    for (PresetFolder* f = from; f; f = forward ? f->getNextFolder(true) : f->getPreviousFolder(true))
    {
        if (fileFoldersOnly && f != from && !isFileFolder(f)) break;
        setSelectedFolder(f, true);
        if (!items.empty()) return forward ? &items.front() : &items.back();
    }
    return nullptr;
}

// Returns the index of the loaded row, or -1 when it fell back to the first preset, even if that
// one loads. With three rows, index 1 loads row 2 and returns 2; index 2 finds no row 3 and goes
// on to the next folder with rows, where 0 is returned.
int32_t ModulePresetList::loadNextPreset()
{
    if (!isSteppingAllowed()) return -1;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (const std::optional<int32_t> index = prepareStep())
    {
        const size_t next = static_cast<size_t>(*index) + 1;
        if (next < items.size())
        {
            loadPreset(&items[next]);
            return static_cast<int32_t>(next);
        }
        if (PresetFolder* selected = getSelectedFolder())
        {
            if (selected->isSearchItemFolder())
            {
                // the browser pages the search results: the end of this page is not the end
                const int32_t answer = broadcast(kMsgSearchRanPastEnd, 0, moduleType.c_str());
                broadcast(kMsgSelectedFolderChanged, answer, moduleType.c_str());
            }
            if (PresetFolder* following = selected->getNextFolder(true))
                if (PresetListItem* first = selectFirstNonEmpty(following, true, false))
                {
                    loadPreset(first);
                    return 0;
                }
        }
        if (PresetFolder* local = findLocalFolder()) setSelectedFolder(local, true);
    }
    if (PresetListItem* first = findFirstPreset(true)) loadPreset(first);
    return -1;
}

int32_t ModulePresetList::loadPreviousPreset()
{
    if (!isSteppingAllowed()) return -1;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::optional<int32_t> index = prepareStep();
    if (!index)
    {
        if (PresetListItem* last = findLastPreset(true)) loadPreset(last);
        return -1;
    }
    // Index 0 has no row before it and goes on to the preceding folder. The upper bound allows for
    // rows re-read by prepareStep: index 5 with five rows left still gives row 4.
    if (*index >= 1 && static_cast<size_t>(*index) <= items.size())
    {
        loadPreset(&items[static_cast<size_t>(*index - 1)]);
        return *index - 1;
    }
    if (PresetFolder* selected = getSelectedFolder())
        if (PresetFolder* preceding = selected->getPreviousFolder(true))
            if (PresetListItem* last = selectFirstNonEmpty(preceding, false, false))
            {
                // Counted before loadPreset runs: a preceding folder with five rows gives 4.
                const auto lastIndex = static_cast<int32_t>(items.size()) - 1;
                loadPreset(last);
                return lastIndex;
            }
    if (PresetListItem* last = findLastPreset(false)) loadPreset(last);
    return -1;
}

PresetListItem* ModulePresetList::findFirstPreset(bool restart)
{
    PresetFolder* start = findCurrentPresetFolder();
    if (!start || restart)
    {
        // a hidden showcase leaves a restart at the current preset's folder
        if (!isShowcaseHidden()) start = findFolderByPath("/Showcase");
        if (!start) start = findLocalFolder();
        if (!start) return nullptr;
    }
    return selectFirstNonEmpty(start, true, true);
}

// Walks forward from the current folder to the end of the tree, or with fileFoldersOnly to the
// last one before a folder of another kind, then searches backwards for rows.
PresetListItem* ModulePresetList::findLastPreset(bool fileFoldersOnly)
{
    PresetFolder* f = findCurrentPresetFolder();
    if (!f) f = findLocalFolder();
    if (!f) return nullptr;
    for (PresetFolder* next = f->getNextFolder(true); next && (!fileFoldersOnly || isFileFolder(next));
         next = next->getNextFolder(true))
        f = next;
    return selectFirstNonEmpty(f, false, false);
}

std::vector<std::pair<int32_t, PresetFolder*>> ModulePresetList::getVisibleFolders(bool intoClosed) const
{
    std::vector<std::pair<int32_t, PresetFolder*>> rows;
    if (displayRootFolderPath.empty() || !rootFolder) return rows;
    PresetFolder* top = getDisplayRootFolder();
    if (!top) return rows;
    if (!top->isOpen()) top->setOpen(true);
    const int32_t topDepth = top->getDepth();
    // The walk leaves the subtree at the first folder no deeper than the display root. Depths are
    // relative: a root at depth 2 gives its child at depth 3 the value 1.
    for (PresetFolder* f = top->getNextFolder(intoClosed); f && f->getDepth() > topDepth;
         f = f->getNextFolder(intoClosed))
        if (!isHiddenInTree(f)) rows.emplace_back(f->getDepth() - topDepth, f);
    if (topDepth == 0) return rows;
    // the other top-level folders that are not file folders stay reachable below the display root
    for (PresetFolder* c : rootFolder->getChildren())
    {
        if (isAncestorOrSelf(c, top) || isFileFolder(c) || isHiddenInTree(c)) continue;
        // These rows carry their full depth, not one relative to the display root, and the walk
        // below them passes false whatever intoClosed says.
        rows.emplace_back(c->getDepth(), c);
        for (PresetFolder* f = c->getNextFolder(false); f && f->getDepth() > c->getDepth();
             f = f->getNextFolder(false))
            rows.emplace_back(f->getDepth(), f);
    }
    return rows;
}
