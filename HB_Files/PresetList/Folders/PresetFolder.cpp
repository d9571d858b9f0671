/*
 * Keeps the folder tree of the preset list and offers the walks, searches and clipboard helpers
 * that work on it. Each folder owns its children and points back to its parent without owning it.
 * Tree path and depth are derived from the parent chain, and they are worked out only once that
 * chain reaches a root. The visible order, the searches and the access to the list all follow
 * these links. The drag helpers store a folder's tree path in a clipboard item and later use it to
 * find the folder again, or gather the preset files a drop brings.
 */
#include "PresetList/Folders/PresetFolder.h"

#include "Core/Text/HB_Cocoa.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <algorithm>
#include <array>

PresetFolder::PresetFolder(const std::string& name_) : name(name_)
{
}

void PresetFolder::dumpTree()
{
    dump();
    for (auto& child : children)
        child->dumpTree();
}

void PresetFolder::dump()
{
    HB_STD::debugPrint("%d - %s", depth, name.c_str());
}

bool PresetFolder::isVisible() const
{
    // Each folder between this one and the root has to be open. The root's own state is not asked,
    // nor is that of this folder, since a closed folder still shows its own row.
    for (const PresetFolder* f = parent; f && !f->isRoot(); f = f->parent)
        if (!f->open) return false;
    return !isHiddenInTree(this);
}

// The pointers are a snapshot and ownership stays here: the vector may be kept while children are
// added, but a removed child leaves a dangling pointer in it.
std::vector<PresetFolder*> PresetFolder::getChildren() const
{
    std::vector<PresetFolder*> result;
    result.reserve(children.size());
    for (auto& child : children)
        result.push_back(child.get());
    return result;
}

// Only links upward; putting the folder into the parent's children is left to the caller. In a
// detached subtree path and depth stay as they are until its top is attached below a root, and
// then the whole subtree is updated.
void PresetFolder::setParent(PresetFolder* newParent)
{
    parent = newParent;
    for (const PresetFolder* f = this; f; f = f->parent)
    {
        if (!f->isRoot()) continue;
        updatePath();
        return;
    }
}

void PresetFolder::updatePath()
{
    setPath(buildTreePath(this));
    // The depth is taken from the parent, so a parent has to be updated before its children: root
    // 0, "User" 1, a folder in it 2.
    depth = parent ? parent->depth + 1 : 0;
    for (auto& child : children)
        child->updatePath();
}

PresetFolder* PresetFolder::addChild(std::unique_ptr<PresetFolder> child, bool atFront)
{
    // The raw pointer is taken before the move empties the unique_ptr; it stays valid as long as
    // this folder keeps the child.
    child->setParent(this);
    PresetFolder* added = child.get();
    children.insert(atFront ? children.begin() : children.end(), std::move(child));
    return added;
}

void PresetFolder::removeChild(PresetFolder* child)
{
    // Erasing destroys the child with its whole subtree, so pointers to folders in it must be
    // dropped first. A pointer that is not a child here changes nothing.
    std::erase_if(children, [child](const std::unique_ptr<PresetFolder>& c) { return c.get() == child; });
}

// Goes to the first child, else to the next sibling, else to the next sibling of the nearest
// ancestor that has one. With A open and holding A1 and A2, followed by B, the order is A, A1, A2,
// B and then null.
PresetFolder* PresetFolder::getNextFolder(bool intoClosed) const
{
    if (!children.empty() && (open || intoClosed)) return children.front().get();
    const PresetFolder* f = this;
    for (const PresetFolder* p = parent; p; f = p, p = p->parent)
    {
        auto at = std::find_if(p->children.begin(), p->children.end(),
                               [f](const std::unique_ptr<PresetFolder>& c) { return c.get() == f; });
        if (at != p->children.end() && std::next(at) != p->children.end()) return std::next(at)->get();
    }
    return nullptr;
}

PresetFolder* PresetFolder::getPreviousFolder(bool intoClosed) const
{
    if (!parent) return nullptr;
    auto at = std::find_if(parent->children.begin(), parent->children.end(),
                           [this](const std::unique_ptr<PresetFolder>& c) { return c.get() == this; });
    // The first child leads back to its parent, but the root is not a step of its own, so its
    // first child gives null.
    if (at == parent->children.begin() || at == parent->children.end())
        return parent->isRoot() ? nullptr : parent;
    PresetFolder* s = std::prev(at)->get();
    // The step before a folder is the last reachable descendant of its previous sibling: from B it
    // is A2 if A is open, and A itself if A is closed and intoClosed is false.
    while (!s->children.empty() && (intoClosed || s->open))
        s = s->children.back().get();
    return s;
}

PresetFolder* PresetFolder::getAncestorAtDepth(int32_t ancestorDepth)
{
    PresetFolder* f = this;
    // A folder already at or above the wanted depth returns itself, and the climb also ends at a
    // folder without a parent, so the result is never null.
    while (f->parent && f->depth > ancestorDepth)
        f = f->parent;
    return f;
}

uint32_t PresetFolder::getNumSubFolders(bool all) const
{
    uint32_t count = 0;
    // Each child counts 1, and its descendants are added if it is open or all are wanted. An open
    // child with 3 leaf folders next to a closed one with 4 gives 5, or 9 with all set. This
    // folder's own state is not asked.
    for (auto& child : children)
        count += 1 + ((all || child->open) ? child->getNumSubFolders(all) : 0);
    return count;
}

ModulePresetList* PresetFolder::getModulePresetList() const
{
    // The request climbs the parents until a class that overrides it answers. A detached folder
    // gets null, so callers have to check.
    return parent ? parent->getModulePresetList() : nullptr;
}

PresetFolder* PresetFolder::findFolderIf(const std::function<bool(PresetFolder*)>& predicate) const
{
    // Direct children are tested before any deeper level, and this folder itself is not tested.
    // Below that the search goes branch by branch, so a deep match under the first child wins over
    // a shallower one under the second.
    for (auto& child : children)
        if (predicate(child.get())) return child.get();
    for (auto& child : children)
        if (PresetFolder* found = child->findFolderIf(predicate)) return found;
    return nullptr;
}

namespace
{

bool passesFileFolderFilter(PresetFolder* folder, bool fileFoldersOnly)
{
    return !fileFoldersOnly || dynamic_cast<PresetFileFolder*>(folder) != nullptr;
}

} // namespace

PresetFolder* PresetFolder::find(const std::string& folderName, bool fileFoldersOnly) const
{
    // Names can repeat in different branches; the search order decides which folder is returned.
    return findFolderIf([&](PresetFolder* f)
                        { return passesFileFolderFilter(f, fileFoldersOnly) && f->getName() == folderName; });
}

PresetFolder* PresetFolder::findDBPathInPresets(const std::filesystem::path& treePath,
                                                bool fileFoldersOnly) const
{
    return findFolderIf([&](PresetFolder* f)
                        { return passesFileFolderFilter(f, fileFoldersOnly) && f->getPath() == treePath; });
}

PresetFolder* PresetFolder::findFSPathInPresets(const std::filesystem::path& fsPath) const
{
    return findFolderIf([&](PresetFolder* f) { return f->matchesFSPath(fsPath); });
}

std::vector<std::filesystem::path> PresetFolder::getPresetPaths()
{
    std::vector<std::filesystem::path> paths;
    for (const PresetListItem& item : getPresets())
        paths.push_back(item.getPath());
    return paths;
}

bool PresetFolder::hasContent() const
{
    // Folders that hold nothing but empty folders count as empty; a subclass that can hold presets
    // has to override this.
    return std::any_of(children.begin(), children.end(),
                       [](const std::unique_ptr<PresetFolder>& c) { return c->hasContent(); });
}

void PresetFolder::sortChildrenByName()
{
    std::sort(children.begin(), children.end(),
              [](const std::unique_ptr<PresetFolder>& a, const std::unique_ptr<PresetFolder>& b)
              { return HB_Cocoa::compareLocalized(a->getName(), b->getName()) < 0; });
}

PresetRootFolder::PresetRootFolder(ModulePresetList* list) : PresetFolder("/"), modulePresetList(list)
{
    // The root gets no parent and so no path update from setParent; its path is set here. It
    // starts open so that getNextFolder can step from it into the tree.
    setPath("/");
    setOpen(true);
}

void forEachFolder(PresetFolder* start, const std::function<void(PresetFolder*)>& visit)
{
    if (!start) return;
    std::vector<PresetFolder*> stack{start};
    while (!stack.empty())
    {
        PresetFolder* f = stack.back();
        stack.pop_back();
        // The visit runs before the children are read, so it may change the children of its
        // folder. It must not destroy that folder or one still waiting on the stack. Parents come
        // before their children, but siblings come last to first: with A and B below the start, B
        // is visited first.
        visit(f);
        for (PresetFolder* child : f->getChildren())
            stack.push_back(child);
    }
}

bool isHiddenInTree(const PresetFolder* folder)
{
    // A hidden ancestor hides the whole subtree, so the climb starts at the folder itself and goes
    // up to the root.
    for (const PresetFolder* f = folder; f; f = f->getParent())
        if (f->isHidden()) return true;
    return false;
}

void openAncestors(PresetFolder* folder)
{
    // Starts at the parent, so the folder's own state is left alone. Folders already open get no
    // second setOpen call.
    for (PresetFolder* f = folder ? folder->getParent() : nullptr; f; f = f->getParent())
        if (!f->isOpen()) f->setOpen(true);
}

bool isAncestorOrSelf(const PresetFolder* ancestor, const PresetFolder* folder)
{
    for (const PresetFolder* f = folder; f; f = f->getParent())
        if (f == ancestor) return true;
    return false;
}

// The root's name "/" makes the path absolute: "/", "User" and "Bass" give "/User/Bass". A name
// must not begin with a slash, because joining an absolute path drops everything before it.
std::filesystem::path buildTreePath(const PresetFolder* folder)
{
    if (!folder->getParent()) return folder->getName();
    return buildTreePath(folder->getParent()) / folder->getName();
}

bool hasExtension(const std::filesystem::path& path, const std::string& extension)
{
    // The extension includes its dot and case counts, so "Lead.VQP" does not match ".vqp".
    return path.extension() == extension;
}

bool isAnyPresetFile(const std::filesystem::path& path)
{
    static constexpr std::array<const char*, 7> kExtensions{".vqp",  ".aupreset", ".fxp", ".vstpreset",
                                                            ".nksf", ".nksfx",    ".vuv"};
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&path](const char* e) { return hasExtension(path, e); });
}

bool isPatchFile(const std::filesystem::path& path)
{
    return hasExtension(path, ".vqp");
}

bool isTuningFile(const std::filesystem::path& path)
{
    return hasExtension(path, ".tun");
}

PresetFileFilter presetFileFilterForKind(int32_t kind)
{
    // The kind is the index: 0 and 1 accept any preset file, 2 patches and 4 tunings. Kind 3 and
    // values outside 0 to 4 give null, which the caller has to check before calling the filter.
    static constexpr std::array<PresetFileFilter, 5> kFilters{isAnyPresetFile, isAnyPresetFile, isPatchFile,
                                                              nullptr, isTuningFile};
    if (kind < 0 || kind >= static_cast<int32_t>(kFilters.size())) return nullptr;
    return kFilters[static_cast<size_t>(kind)];
}

std::string makeFolderDropName(const std::string& title, int32_t mode)
{
    // The packed name keeps the title as it is, while the folder name goes through the clean-up
    // below.
    if (mode == 2) return title + ".zip";
    std::string dropName = HB_STD::makeValidFileName(title);
    // A leading dot would hide the folder on Unix-like systems, so it becomes an underscore. The
    // trim comes last, and a name that ends up empty becomes "folder".
    if (!dropName.empty() && dropName.front() == '.') dropName.front() = '_';
    dropName = HB_STD::trim(dropName, true);
    return dropName.empty() ? "folder" : dropName;
}

std::string PresetFolder::getRemoveAllText()
{
    return translateForFolder(*this, "Move to Trash");
}

void PresetFolder::copyToClipboard(HB_Clipboard::Clipboard& clipboard, HB_Clipboard::Promiser* promiser,
                                   int32_t mode)
{
    ModulePresetList* list = getModulePresetList();
    HB_Clipboard::Item item;
    // This base version has no directory to offer, so the folder is a promise in every mode.
    item.addPromise(promiser, HB_Clipboard::DataKind::File,
                    mode == 2 ? HB_Clipboard::kFolderPacked : HB_Clipboard::kFolder);
    item.setUserData(HB_Clipboard::kDropName, makeFolderDropName(getTitle(), mode));
    // The tree path lets getDraggedFolder find the folder again when it is dropped within the
    // list. The packed form goes without it.
    if (mode != 2) item.addValue(getPath().generic_string(), HB_Clipboard::kFolderDBPath);
    if (list) item.addModuleInfo(*list);
    clipboard.addItem(std::move(item));
}

std::string translateForFolder(const PresetFolder& folder, const std::string& text)
{
    ModulePresetList* list = folder.getModulePresetList();
    return list && list->getEditor() ? list->getEditor()->translate(text) : text;
}

HB_Graphic* lookUpIcon(PresetListEditor& editor, bool wanted, const std::string& graphicName)
{
    if (!wanted) return nullptr;
    // The first name that has an image wins: for "Icon" these are "Icon.svg", "Icon.SVG" and
    // "Icon".
    for (const std::string& name : {graphicName + ".svg", graphicName + ".SVG", graphicName})
        if (HB_Graphic* graphic = editor.getImage(name)) return graphic;
    return nullptr;
}

PresetFolder* getDraggedFolder(HB_Clipboard::Item& item, ModulePresetList& list)
{
    // The tree path means something only in a list that fits the item, so compatibility is checked
    // before the lookup.
    if (item.checkCompatibility(list) != 0 || !list.getRootFolder()) return nullptr;
    const std::optional<std::string> treePath = item.getText(HB_Clipboard::kFolderDBPath);
    return treePath ? list.getRootFolder()->findDBPathInPresets(*treePath, false) : nullptr;
}

std::vector<std::filesystem::path> getDraggedFolderPresetPaths(HB_Clipboard::Item& item, ModulePresetList& list)
{
    PresetFolder* folder = getDraggedFolder(item, list);
    if (!folder) return {};
    std::vector<std::filesystem::path> paths = folder->getPresetPaths();
    // Adds the presets of the direct children only; folders further down are not visited.
    for (PresetFolder* child : folder->getChildren())
        for (std::filesystem::path& path : child->getPresetPaths())
            paths.push_back(std::move(path));
    return paths;
}

bool isCompatibleDroppedFile(HB_Clipboard::Item& item, const ModulePresetList& list, const std::string& path)
{
    return HB_Parser::classifyClipboardPath(item, list, path) == 0;
}

std::vector<HB_Clipboard::Type> textPresetDropTypes(const ModulePresetList& list)
{
    HB_Clipboard::Type type = list.getClipboardType();
    // A patch list looks for the preset file type instead of its own clipboard type; other lists
    // use theirs unchanged.
    if (type == HB_Clipboard::kPatch) type = HB_Clipboard::kVQPPreset;
    return {type, HB_Clipboard::kFolder};
}

namespace
{

std::optional<std::string> dataEntryPath(const HB_Clipboard::DataEntry& entry)
{
    if (const auto* path = std::get_if<HB_Clipboard::Path>(&entry.value)) return path->path;
    return std::nullopt;
}

// Every file below the directory that passes; an unreadable part of the walk is logged and left.
void appendMatchingFiles(const std::filesystem::path& directory, const ModulePresetList::PathAccept& accept,
                         std::vector<std::string>& paths)
{
    std::error_code error;
    // The error_code forms keep the walk from throwing. An error while stepping ends the loop, and
    // the files found up to then stay in the result.
    for (std::filesystem::recursive_directory_iterator walk(directory, error), end; !error && walk != end;
         walk.increment(error))
        if (!walk->is_directory(error) && accept(walk->path())) paths.push_back(walk->path().string());
    if (error) HB_STD::debugPrint("Warning: Can't read dropped folder %s: %s", directory.c_str(), error.message().c_str());
}

} // namespace

std::vector<std::string> collectDroppedPresetFiles(HB_DragDrop::Session& session, ModulePresetList& list,
                                                   bool anyFile)
{
    // One filter serves single files and directory walks alike. With anyFile it leaves out just
    // the AppleDouble companion files macOS writes; otherwise only preset files pass.
    const ModulePresetList::PathAccept accept = [anyFile](const std::filesystem::path& p)
    { return anyFile ? isNotAppleDoubleFile(p.string()) : isPresetFile(p.string()); };
    std::vector<HB_Clipboard::Type> types = textPresetDropTypes(list);
    if (anyFile)
    {
        types = list.getClipboardTypes();
        types.push_back(HB_Clipboard::kFolder);
    }
    std::vector<std::string> paths;
    for (const HB_Clipboard::EntryRef& ref :
         session.getClipboard().findEntries({HB_Clipboard::DataKind::File, types, std::nullopt}))
    {
        const bool isFolder = ref.entry->type == HB_Clipboard::kFolder;
        // A promised folder has no directory on disk to walk, so its presets are taken from the
        // folder tree. These paths don't go through the filter.
        if (isFolder && ref.entry->promised)
        {
            for (const std::filesystem::path& p : getDraggedFolderPresetPaths(*ref.item, list))
                paths.push_back(p.string());
            continue;
        }
        const std::optional<std::string> path = dataEntryPath(*ref.entry);
        if (!path) continue;
        if (isFolder)
        {
            if (list.isPathInPresets(std::filesystem::path(*path), accept))
                appendMatchingFiles(*path, accept, paths);
        }
        else if (!ref.entry->promised && isCompatibleDroppedFile(*ref.item, list, *path) &&
                 list.isPathInPresets(std::filesystem::path(*path), accept))
            paths.push_back(*path);
    }
    return paths;
}
