// ModulePresetList: the rows of the selected folder, the selection (full file paths, so that it
// survives a re-read of the rows) and favourite marks.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/PresetListEditor.h"

#include <algorithm>
#include <deque>
#include <system_error>

namespace fs = std::filesystem;

// Gives access to the rows in items and keeps a selection beside them as a list of path strings.
// Row pointers handed out point into items and die when the rows are replaced, while the paths are
// matched to rows again on each query. A limit n counts only from 1 to the number of rows; 0 or a
// larger value means all rows. Favourite marks go to the database first and are then copied to the
// listed rows.
size_t ModulePresetList::getNumItems(size_t n) const
{
    return (n >= 1 && n <= items.size()) ? n : items.size();
}

// With ten rows a limit of 4 leaves 6 beyond it; 0 or 25 sets no limit and gives 0.
size_t ModulePresetList::getNumItemsBeyondLimit(size_t n) const
{
    return (n >= 1 && n <= items.size()) ? items.size() - n : 0;
}

std::vector<PresetListItem*> ModulePresetList::getItems(size_t n)
{
    std::vector<PresetListItem*> rows;
    const size_t count = getNumItems(n);
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i)
        rows.push_back(&items[i]);
    return rows;
}

PresetListItem* ModulePresetList::getItemAt(int32_t index, size_t n)
{
    if (index < 0 || static_cast<size_t>(index) >= getNumItems(n)) return nullptr;
    return &items[static_cast<size_t>(index)];
}

// Compares stem, extension and folder one by one, while findItemIndexByPath compares the row's
// whole path and honours a limit.
PresetListItem* ModulePresetList::findItemByPath(const fs::path& p)
{
    const std::string stem = p.stem().string();
    const std::string extension = p.extension().string();
    const fs::path parent = p.parent_path();
    for (PresetListItem& row : items)
        if (row.getName() == stem && row.getExtension() == extension &&
            fs::path(row.getFolderPath()) == parent)
            return &row;
    return nullptr;
}

std::pair<PresetListItem*, int32_t> ModulePresetList::findItemIndexByPath(const fs::path& p, size_t n)
{
    const size_t count = getNumItems(n);
    for (size_t i = 0; i < count; ++i)
        if (items[i].getPath() == p) return {&items[i], static_cast<int32_t>(i)};
    return {nullptr, -1};
}

// A current preset at or past the limit counts as not found: with ten rows and n = 4, index 4 is
// already outside.
std::pair<PresetListItem*, int32_t> ModulePresetList::findCurrentItemWithinLimit(size_t n)
{
    const auto found = findCurrentItem();
    if (found.first && static_cast<size_t>(found.second) < getNumItems(n)) return found;
    return {nullptr, -1};
}

void ModulePresetList::selectItem(PresetListItem* row, bool notify)
{
    if (!row) return;
    const std::string path = row->getPath().string();
    // A path is kept once, in the order of first selection; selecting it again does not move it to
    // the end, where getLastSelectedItem looks.
    if (std::find(selectedPaths.begin(), selectedPaths.end(), path) == selectedPaths.end())
        selectedPaths.push_back(path);
    if (notify) notifySelectionChanged();
}

void ModulePresetList::deselectItem(PresetListItem* row, bool notify)
{
    if (!row) return;
    std::erase(selectedPaths, row->getPath().string());
    if (notify) notifySelectionChanged();
}

bool ModulePresetList::isItemSelected(const PresetListItem* row) const
{
    return row && std::find(selectedPaths.begin(), selectedPaths.end(), row->getPath().string()) !=
                      selectedPaths.end();
}

void ModulePresetList::clearSelection(bool notify)
{
    selectedPaths.clear();
    if (notify) notifySelectionChanged();
}

void ModulePresetList::selectFirstItems(size_t n, bool notify)
{
    selectedPaths.clear();
    for (PresetListItem* row : getItems(n))
        selectedPaths.push_back(row->getPath().string());
    if (notify) notifySelectionChanged();
}

// Paths with no matching row are left out, so the result can be shorter than selectedPaths; it
// keeps the order of selection.
std::vector<PresetListItem*> ModulePresetList::getSelectedItems()
{
    std::vector<PresetListItem*> rows;
    for (const std::string& path : selectedPaths)
        if (PresetListItem* row = findItemByPath(path)) rows.push_back(row);
    return rows;
}

PresetListItem* ModulePresetList::getLastSelectedItem()
{
    return selectedPaths.empty() ? nullptr : findItemByPath(selectedPaths.back());
}

void ModulePresetList::notifySelectionChanged()
{
    broadcast(kMsgSelectionChanged, 0, this);
}

// Rows must not be null. Without write access neither database nor rows change, so the two stay in
// step; listeners are told once at the end.
void ModulePresetList::setFavouriteMark(const std::vector<PresetListItem*>& rows, int32_t mark)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    for (PresetListItem* row : rows)
    {
        db->setFavourite(row->getPresetID(), mark);
        row->setFavouriteMark(mark);
    }
    db->notifyPresetTagChanged();
}

// Returns how many files got the mark: a folder with three files, two of them known to the
// database, gives 2. A file reached through two of the paths is counted twice.
uint32_t ModulePresetList::setFavouriteMarkForPaths(const std::vector<std::string>& paths, int32_t mark)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return 0;
    std::vector<fs::path> files;
    std::deque<fs::path> queue(paths.begin(), paths.end());
    while (!queue.empty())
    {
        const fs::path path = std::move(queue.front());
        queue.pop_front();
        std::error_code error;
        // An error ends the walk of this folder only; files gathered so far are still marked.
        if (fs::is_directory(path, error))
        {
            // links are not followed, so a link back up the tree cannot loop
            for (fs::recursive_directory_iterator walk(path, error), end; !error && walk != end;
                 walk.increment(error))
                if (walk->is_regular_file(error)) files.push_back(walk->path());
        }
        else if (fs::is_regular_file(path, error))
            files.push_back(path);
    }
    uint32_t count = 0;
    for (const fs::path& file : files)
    {
        const std::optional<int64_t> id = db->getPresetIDForPath(file.string());
        if (!id) continue;
        db->setFavourite(*id, mark);
        // At most one listed row is updated, the first with this id; a file outside the list
        // changes in the database alone.
        for (PresetListItem& row : items)
            if (row.getPresetID() == *id)
            {
                row.setFavouriteMark(mark);
                break;
            }
        ++count;
    }
    if (count > 0) db->notifyPresetTagChanged();
    return count;
}
