#include "PresetList/Folders/PresetMergedFSFolder.h"

#include "Core/Text/HB_Cocoa.h"
#include "Core/Log/HB_STD_Log.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

void logUnreadable(const fs::path& dir, const std::exception& error)
{
    HB_STD::debugPrint("Warning: Can't access merged preset folder '%s': %s", dir.string().c_str(),
                       error.what());
}

bool isDirectory(const fs::path& p)
{
    std::error_code error;
    return fs::is_directory(p, error);
}

// Calls take for each entry of dir (one level); a listing error is logged and ends it.
void listEntries(const fs::path& dir, const std::function<void(const fs::directory_entry&)>& take)
{
    try
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            take(entry);
    }
    catch (const std::exception& error)
    {
        logUnreadable(dir, error);
    }
}

bool containsPath(const std::vector<fs::path>& paths, const fs::path& p)
{
    return std::find(paths.begin(), paths.end(), p) != paths.end();
}

} // namespace

std::vector<fs::path> listSubDirectories(const fs::path& dir)
{
    std::vector<fs::path> result;
    listEntries(dir,
                [&result](const fs::directory_entry& entry)
                {
                    std::error_code error;
                    if (entry.is_directory(error) && !containsPath(result, entry.path()))
                        result.push_back(entry.path());
                });
    return result;
}

PresetMergedFSFolder::PresetMergedFSFolder(const std::string& name, const fs::path& directory,
                                           std::vector<fs::path> mergedPaths_)
    : PresetFileFolder(name, directory), mergedPaths(std::move(mergedPaths_))
{
}

bool PresetMergedFSFolder::matchesFSPath(const fs::path& p) const
{
    return p == getDirectory() || containsPath(getMergedPaths(), p);
}

bool PresetMergedFSFolder::isAvailable() const
{
    if (exists()) return true;
    const std::vector<fs::path> paths = getMergedPaths();
    return std::any_of(paths.begin(), paths.end(),
                       [](const fs::path& p)
                       {
                           std::error_code error;
                           return fs::exists(p, error);
                       });
}

bool PresetMergedFSFolder::isAttached() const
{
    for (const PresetFolder* f = this; f; f = f->getParent())
        if (f->isRoot()) return true;
    return false;
}

std::vector<PresetListItem> PresetMergedFSFolder::getPresets()
{
    const ModulePresetList* list = getModulePresetList();
    const PresetFileFilter accept = list ? presetFileFilterForKind(list->getKind()) : nullptr;
    std::vector<PresetListItem> items;
    if (!accept) return items;
    std::set<fs::path> taken;
    for (const fs::path& dir : getMergedPaths())
    {
        if (!isDirectory(dir)) continue;
        listEntries(dir,
                    [&](const fs::directory_entry& entry)
                    {
                        std::error_code error;
                        if (!entry.is_regular_file(error) || !accept(entry.path())) return;
                        if (!taken.insert(entry.path()).second) return;
                        items.emplace_back(static_cast<int64_t>(items.size()), entry.path(),
                                           getPath().string(), this);
                    });
    }
    std::sort(items.begin(), items.end(),
              [](const PresetListItem& a, const PresetListItem& b)
              { return HB_Cocoa::compareLocalized(a.getDisplayName(), b.getDisplayName()) < 0; });
    return items;
}

void PresetMergedFSFolder::updatePath()
{
    PresetFileFolder::updatePath();
    rescan();
}

void PresetMergedFSFolder::rescan()
{
    clearChildren();
    const std::vector<std::string> excluded = getExcludedNames();
    std::map<std::string, std::vector<fs::path>> byName;
    for (const fs::path& dir : getMergedPaths())
    {
        if (!isDirectory(dir)) continue;
        listEntries(dir,
                    [&](const fs::directory_entry& entry)
                    {
                        std::error_code error;
                        if (!entry.is_directory(error)) return;
                        const std::string name = entry.path().filename().string();
                        if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) return;
                        if (leadsBackIntoTree(entry.path())) return;
                        std::vector<fs::path>& paths = byName[name];
                        if (!containsPath(paths, entry.path())) paths.push_back(entry.path());
                    });
    }
    for (auto& [name, paths] : byName)
    {
        auto child = std::make_unique<PresetMergedFSFolder>(name, getDirectory() / name, std::move(paths));
        child->setParent(this); // under a root this sets the child's path and builds its subtree
        childList().push_back(std::move(child));
    }
    sortChildrenByName();
}

std::unique_ptr<PresetFileFolder> PresetMergedFSFolder::makeSubFolder(const std::string& name,
                                                                      const fs::path& subDirectory)
{
    return std::make_unique<PresetMergedFSFolder>(name, subDirectory, std::vector<fs::path>{subDirectory});
}

PresetModuleRootFSFolder::PresetModuleRootFSFolder(const std::string& name, const fs::path& directory,
                                                   const fs::path& rootDirectory_)
    : PresetMergedFSFolder(name, directory, {rootDirectory_}), rootDirectory(rootDirectory_)
{
}

std::vector<fs::path> PresetModuleRootFSFolder::getMergedPaths() const
{
    std::vector<fs::path> paths{rootDirectory};
    if (!isAttached() || !isDirectory(rootDirectory)) return paths;
    for (const fs::path& sub : listSubDirectories(rootDirectory))
        if (!containsPath(paths, sub)) paths.push_back(sub);
    return paths;
}

std::vector<std::string> PresetModuleRootFSFolder::getExcludedNames() const
{
    std::vector<std::string> names;
    if (!isAttached() || !isDirectory(rootDirectory)) return names;
    for (const fs::path& sub : listSubDirectories(rootDirectory))
    {
        std::string name = sub.filename().string();
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}
