// ModulePresetList: whether file-system paths lie in the list's preset folders (for drops and
// pastes onto folders).

#include "PresetList/Model/HB_ModulePresetList.h"

#include <system_error>

namespace fs = std::filesystem;

// Counts how many paths lie in the preset folders: a directory is looked up itself, a file
// accepted by the filter through its parent folder. The single-path test wraps its path in a
// one-element list and asks for a count above zero.
int32_t ModulePresetList::countPathsInPresets(const std::vector<fs::path>& paths,
                                              const PathAccept& accept) const
{
    if (!rootFolder) return 0;
    int32_t count = 0;
    for (const fs::path& path : paths)
    {
        std::error_code error;
        if (fs::is_directory(path, error))
            count += rootFolder->findFSPathInPresets(path) ? 1 : 0;
        else if (accept && accept(path))
            count += rootFolder->findFSPathInPresets(path.parent_path()) ? 1 : 0;
    }
    return count;
}

bool ModulePresetList::isPathInPresets(const std::optional<fs::path>& path, const PathAccept& accept) const
{
    return path && countPathsInPresets({*path}, accept) > 0;
}

// Directories met on the walk are tested too, the starting one is not. An error ends the walk and
// reads as no match, and accept must be callable here.
bool ModulePresetList::directoryContainsMatch(const fs::path& directory, const PathAccept& accept)
{
    std::error_code error;
    for (fs::recursive_directory_iterator walk(directory, error), end; !error && walk != end;
         walk.increment(error))
        if (accept(walk->path())) return true;
    return false;
}
