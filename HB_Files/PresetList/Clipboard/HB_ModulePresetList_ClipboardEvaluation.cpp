// What a drag over a file folder would bring: a summary of the clipboard that the folder's drop
// offer turns into an operation and a label. Reads the clipboard and the disk, changes nothing.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Files/HB_FilesystemSupport.h"

namespace fs = std::filesystem;
using namespace HB_Clipboard;

namespace
{

// Same file-system object (device and inode), however the paths are written.
bool isSameObject(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

} // namespace

FolderDropSummary ModulePresetList::evaluateClipboard(PresetFolder* destination, Clipboard& clipboard)
{
    auto* folder = dynamic_cast<PresetFileFolder*>(destination);
    if ((database && !getDatabase(kWriteAccess)) || !folder) return {};
    const fs::path target = folder->getDirectory();
    std::vector<Type> accepted = getClipboardTypes();
    accepted.insert(accepted.end(), {kFolder, kFolderPacked});
    const Filter filter{std::nullopt, accepted, std::nullopt};
    const Filter moduleType{std::nullopt, {kShortModuleType}, std::nullopt};

    FolderDropSummary summary;
    bool allPlain = true;
    for (size_t index = 0; index < clipboard.getNumItems(); ++index)
    {
        Item& item = *clipboard.getItem(index);
        const DataEntry* entry = item.find(filter);
        if (!entry || (item.find(moduleType) && item.checkCompatibility(*this) != 0)) continue;
        const auto* file = std::get_if<Path>(&entry->value);
        // a data or text entry is nothing a paste would use
        if (!entry->promised && !file) continue;
        ++summary.total;
        if (entry->type == kFolderPacked)
        {
            ++summary.packedFolders;
            allPlain = false;
        }
        else if (entry->promised)
            allPlain = false;
        else if (entry->type == kFolder && isSameObject(file->path, target))
        {
            ++summary.sameFolder;
            allPlain = false;
        }
        else if (isSameObject(fs::path(file->path).parent_path(), target))
        {
            ++summary.alreadyHere;
            allPlain = false;
        }
        else if (HB_FilesystemSupport::pathsOnSameVolume(file->path, target).value_or(false))
            ++summary.sameVolume;
    }
    if (summary.total == 0) return {};
    summary.flags = (summary.packedFolders > 0 ? 1u : 0u) | (allPlain ? 2u : 0u) |
                    (summary.total != summary.packedFolders ? 4u : 0u);
    return summary;
}
