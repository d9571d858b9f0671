// The folder tree and the clipboard: the base folder's drop answer and clipboard copy, icons, the
// trash command's text, and what a drag brings (the browser folder dragged, the preset files).

#include "PresetList/PresetFolder.h"

#include "Exchange/HB_DragDrop.h"
#include "PresetList/HB_ModulePresetList.h"
#include "PresetList/PresetListEditor.h"

#include <system_error>

namespace fs = std::filesystem;
using namespace HB_Clipboard;

// The base folder answers with a default evaluation and ignores the session; a folder type that
// takes drops has to override this.
HB_DragDrop::DropEvaluation PresetFolder::evaluateDrop(HB_DragDrop::Session&)
{
    return {};
}

// Puts the folder on the clipboard as a promised file entry, so its content is not supplied here.
// Mode 2 promises the packed type and leaves out the tree path; other modes promise a plain folder
// and add the path that getDraggedFolder reads back.
void PresetFolder::copyToClipboard(Clipboard& clipboard, Promiser* promiser, int32_t mode)
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return;
    Item item;
    item.addPromise(promiser, DataKind::File, mode == 2 ? kFolderPacked : kFolder);
    item.setUserData(kDropName, makeFolderDropName(getTitle(), mode));
    // lets a drop inside the editor find the folder again
    if (mode != 2) item.addValue(getPath().string(), kFolderDBPath);
    item.addModuleInfo(*list);
    clipboard.addItem(std::move(item));
}

std::string PresetFolder::getRemoveAllText() const
{
    ModulePresetList* list = getModulePresetList();
    return list && list->getEditor() ? list->getEditor()->translate("Move to Trash") : "Move to Trash";
}

// Tries "name.svg", then "name.SVG", then the bare name, and returns the first image the editor
// has. Null means the icon was not wanted or none of the three was found.
HB_Graphic* lookUpIcon(PresetListEditor& editor, bool wanted, const std::string& graphicName)
{
    if (!wanted) return nullptr;
    for (const std::string& name : {graphicName + ".svg", graphicName + ".SVG", graphicName})
        if (HB_Graphic* graphic = editor.getImage(name)) return graphic;
    return nullptr;
}

PresetFolder* getDraggedFolder(Item& item, ModulePresetList& list)
{
    // A tree path means something only in the list it came from, so an item of an incompatible
    // module is turned away before its path is looked up.
    if (item.checkCompatibility(list) != 0 || !list.getRootFolder()) return nullptr;
    const std::optional<std::string> treePath = item.getText(kFolderDBPath);
    if (!treePath) return nullptr;
    return list.getRootFolder()->findDBPathInPresets(*treePath, false);
}

std::vector<fs::path> getDraggedFolderPresetPaths(Item& item, ModulePresetList& list)
{
    PresetFolder* folder = getDraggedFolder(item, list);
    if (!folder) return {};
    // The folder's own presets come first, followed by those of its direct children in tree order.
    std::vector<fs::path> paths = folder->getPresetPaths();
    for (PresetFolder* child : folder->getChildren())
        for (fs::path& path : child->getPresetPaths())
            paths.push_back(std::move(path));
    return paths;
}

namespace
{

bool isAppleDoubleName(const fs::path& path)
{
    // macOS keeps extra file attributes in "._" companion files on volumes that can't store them.
    // "._Bass.vqp" has the right extension but holds no preset, so the extension test alone would
    // let it in.
    return path.filename().string().starts_with("._");
}

// The files below a folder that pass; directory errors throw to the caller.
void appendDroppedFilesBelow(const fs::path& folder, const ModulePresetList::PathAccept& accept,
                             std::vector<std::string>& files)
{
    // The iterator does not descend into linked directories, and is_directory follows links, so a
    // link to a directory is neither entered nor listed as a file.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory() && accept(entry.path())) files.push_back(entry.path().string());
}

// Files from outside the editor carry no module: only an item that names one can be of another.
bool isOfOtherModule(Item& item, ModulePresetList& list)
{
    // The module type is looked for first because a file dragged in from the desktop has none and
    // must not be refused as incompatible.
    return item.find({std::nullopt, {kShortModuleType}, std::nullopt}) && item.checkCompatibility(list) != 0;
}

} // namespace

// Turns a drop into file paths in the order the clipboard entries are found. A promised folder is
// resolved through the preset tree, a real folder is walked on disk, and a real file is taken as
// it is. A promised entry that is not a folder adds nothing. Errors while walking a directory
// leave this function as exceptions.
std::vector<std::string> collectDroppedPresetFiles(HB_DragDrop::Session& session, ModulePresetList& list,
                                                   bool anyFile)
{
    const ModulePresetList::PathAccept accept =
        anyFile ? ModulePresetList::PathAccept([](const fs::path& p) { return !isAppleDoubleName(p); })
                : ModulePresetList::PathAccept(
                      [](const fs::path& p) { return hasExtension(p, ".vqp") && !isAppleDoubleName(p); });
    // With anyFile the list's full set of types is accepted. Otherwise there is a single preset
    // type, where a list of type kPatch asks for kVQPPreset instead. Folders are added in both
    // cases.
    std::vector<Type> accepted;
    if (anyFile)
        accepted = list.getClipboardTypes();
    else
        accepted = {list.getClipboardType() == kPatch ? kVQPPreset : list.getClipboardType()};
    accepted.push_back(kFolder);

    std::vector<std::string> files;
    for (const EntryRef& found : session.getClipboard().findEntries({DataKind::File, accepted, std::nullopt}))
    {
        const DataEntry& entry = *found.entry;
        // Null when the entry's value is not a path; the branches that read from disk test for it.
        const auto* file = std::get_if<Path>(&entry.value);
        if (entry.type == kFolder && entry.promised)
        {
            for (const fs::path& path : getDraggedFolderPresetPaths(*found.item, list))
                files.push_back(path.string());
        }
        else if (entry.type == kFolder)
        {
            // The folder itself must pass the list's check before it is walked; the files below it
            // are then filtered one by one with the same accept function.
            if (file && list.isPathInPresets(fs::path(file->path), accept))
                appendDroppedFilesBelow(file->path, accept, files);
        }
        else if (!entry.promised && file && !isOfOtherModule(*found.item, list) &&
                 list.isPathInPresets(fs::path(file->path), accept))
            files.push_back(file->path);
    }
    return files;
}
