/*
 * Turns favourite marks into names, icons, preset lists and drop actions. A folder finds its
 * mark's tag id first and then counts or lists through database queries; without an id it is
 * empty. On a drop, a favourites file goes to the import, and anything else becomes a list of
 * paths that receive the folder's mark. The parent folder has no mark of its own, so it takes
 * favourites files only and passes the import what its child folders last counted. Export goes the
 * other way: copying puts a promise on the clipboard, and pack writes the file.
 */
#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetFavouritesFile.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetFavouritesImport.h"
#include "PresetList/Model/PresetListEditor.h"

namespace fs = std::filesystem;

namespace
{

constexpr int32_t kLastNamedMark = 98;

// The name, short name and icon helpers share this test so that they end at the same mark: 98
// gives "Favourite 98", "98" and "FavIcon-98", while 99 gives "?", "?" and an empty icon name.
bool isNamedFavourite(int32_t mark)
{
    return mark >= 1 && mark <= kLastNamedMark;
}

} // namespace

std::string getFavouriteMarkName(int32_t mark)
{
    if (mark == -1) return "None";
    if (mark == 0) return "Junk";
    return isNamedFavourite(mark) ? "Favourite " + std::to_string(mark) : "?";
}

std::string getFavouriteMarkShortName(int32_t mark)
{
    if (mark == -1 || mark == 0) return {};
    return isNamedFavourite(mark) ? std::to_string(mark) : "?";
}

int32_t getFavouriteMarkFromName(const std::string& name)
{
    return HB_Presets::favouriteMarkFromName(name);
}

std::string getFavouriteMarkIconName(int32_t mark)
{
    if (mark == -1) return "FavIcon-None";
    if (mark == 0) return "JunkIcon";
    return isNamedFavourite(mark) ? "FavIcon-" + std::to_string(mark) : std::string();
}

HB_Graphic* getFavouriteMarkIcon(int32_t mark, PresetListEditor& editor)
{
    return lookUpIcon(editor, true, getFavouriteMarkIconName(mark));
}

HB_Clipboard::Item* findFavouritesFileItem(HB_DragDrop::Session& session)
{
    return session.getClipboard().findItem({HB_Clipboard::DataKind::File, {HB_Clipboard::kFavourites}, std::nullopt});
}

void promiseFavouritesFile(const PresetFolder& folder, HB_Clipboard::Clipboard& clipboard,
                           HB_Clipboard::Promiser* promiser, int32_t mode)
{
    HB_Clipboard::Item item;
    // Any mode other than 1 becomes a packed folder here, so callers must let only modes 1 and 2
    // through.
    item.addPromise(promiser, HB_Clipboard::DataKind::File,
                    mode == 1 ? HB_Clipboard::kFavourites : HB_Clipboard::kFolderPacked);
    item.setUserData("DropName", folder.getTitle() + (mode == 1 ? ".ostrel-fav" : ".zip"));
    if (ModulePresetList* list = folder.getModulePresetList()) item.addModuleInfo(*list);
    clipboard.addItem(std::move(item));
}

void writeFavouritesFile(const PresetFolder& folder, std::optional<int32_t> mark, const fs::path& target)
{
    ModulePresetList* list = folder.getModulePresetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kWriteAccess) : nullptr;
    // Without a list, a database opened for writing or an editor, the method returns without
    // writing or reporting. The editor is needed for the product names passed to the writer.
    if (!database || !list->getEditor()) return;
    const HB_ProcessDescription product = list->getEditor()->getProcessDescription();
    database->writeFavouritesFile(target.string(), product.manufacturer, product.main, product.sub, mark);
}

PresetFavouriteFolder::PresetFavouriteFolder(int32_t mark)
    : PresetFolderWithCountInName(getFavouriteMarkName(mark)), favouriteMark(mark)
{
}

std::optional<int64_t> PresetFavouriteFolder::findTagID() const
{
    ModulePresetList* list = getModulePresetList();
    const HB_Tags::Description* tags = list ? list->getTagsDescription() : nullptr;
    // Keeps the lookup within the list's own marks: with 10 favourites, 0 to 9 pass, while -1 and
    // 10 give no id.
    if (!tags || favouriteMark < 0 || favouriteMark >= list->getNumFavourites()) return std::nullopt;
    return tags->getFavouriteTagID(favouriteMark);
}

uint32_t PresetFavouriteFolder::getPresetCount()
{
    const std::optional<int64_t> tagID = findTagID();
    // The count and the list must use the same tag id and display root filter, or the number shown
    // would disagree with the contents.
    return tagID ? countQuery(HB_Presets::buildTagPresetCountQuery(*tagID, true, displayRootFilter())) : 0;
}

std::vector<PresetListItem> PresetFavouriteFolder::getPresets()
{
    const std::optional<int64_t> tagID = findTagID();
    return tagID ? listQuery(HB_Presets::buildTagPresetListQuery(*tagID, true, displayRootFilter(), false))
                 : std::vector<PresetListItem>();
}

void PresetFavouriteFolder::updatePath()
{
    PresetFolder::updatePath();
    markCountOutdated();
}

void PresetFavouriteFolder::copyToClipboard(HB_Clipboard::Clipboard& clipboard, HB_Clipboard::Promiser* promiser,
                                            int32_t mode)
{
    if (mode == 0)
        PresetFolder::copyToClipboard(clipboard, promiser, mode);
    else if (mode == 1 || mode == 2)
        promiseFavouritesFile(*this, clipboard, promiser, mode);
}

void PresetFavouriteFolder::pack(HB_Clipboard::Item& item, int32_t type, const fs::path& target)
{
    if (type == HB_Clipboard::kFavourites)
        writeFavouritesFile(*this, favouriteMark, target);
    else if (type == HB_Clipboard::kFolder)
        PresetFolder::pack(item, type, target);
}

void PresetFavouriteFolder::setHidden(bool hidden)
{
    // Mark 0 goes to the list's junk preference and other marks to the base folder. isHidden has
    // to split the same way, or it would read a different setting from the one written here.
    if (favouriteMark != 0)
        PresetFolder::setHidden(hidden);
    else if (ModulePresetList* list = getModulePresetList())
        list->setJunkFolderHidden(hidden);
}

bool PresetFavouriteFolder::isHidden() const
{
    if (favouriteMark != 0) return PresetFolder::isHidden();
    ModulePresetList* list = getModulePresetList();
    return list && list->isJunkFolderHidden();
}

HB_Graphic* PresetFavouriteFolder::getIcon(PresetListEditor& editor, bool)
{
    // The wanted flag is ignored, so the icon is looked up on every call.
    return getFavouriteMarkIcon(favouriteMark, editor);
}

std::string PresetFavouriteFolder::getRemoveAllText()
{
    // The translated text doubles as the command name. performCommand compares against this stored
    // copy, so it has to be kept exactly as it is returned.
    removeAllText = fillPlaceholders(translateForFolder(*this, "Remove All {FavouriteType} Marks"),
                                     {{"FavouriteType", getFavouriteMarkName(favouriteMark)}});
    return removeAllText;
}

void PresetFavouriteFolder::performCommand(const std::string& command, const std::vector<std::string>&)
{
    ModulePresetList* list = getModulePresetList();
    // Until getRemoveAllText has run, the stored text is empty and no command is accepted, not
    // even an empty one.
    if (!list || removeAllText.empty() || command != removeAllText) return;
    std::vector<std::string> paths;
    // The paths are gathered before the marks change, because the folder's contents follow from
    // those marks.
    for (const fs::path& p : getPresetPaths())
        paths.push_back(p.string());
    list->setFavouriteMarkForPaths(paths, -1);
}

HB_DragDrop::DropEvaluation PresetFavouriteFolder::evaluateMarkDrop(HB_DragDrop::Session& session,
                                                                   ModulePresetList& list)
{
    HB_DragDrop::DropEvaluation evaluation;
    std::vector<HB_Clipboard::Type> types = list.getClipboardTypes();
    types.push_back(HB_Clipboard::kFolder);
    const std::vector<HB_Clipboard::EntryRef> entries =
        session.getClipboard().findEntries({std::nullopt, types, std::nullopt});
    // AppleDouble files, the "._" companions macOS writes on some volumes, must not count as
    // presets.
    const ModulePresetList::PathAccept usable = [](const fs::path& p)
    { return isNotAppleDoubleFile(p.string()); };
    for (const HB_Clipboard::EntryRef& ref : entries)
    {
        if (ref.entry->type == HB_Clipboard::kFolder && ref.entry->promised)
        {
            PresetFolder* folder = getDraggedFolder(*ref.item, list);
            if (!folder) continue;
            ++evaluation.count;
            const auto* source = dynamic_cast<const PresetFavouriteFolder*>(folder);
            // Only a lone favourite folder other than this one is announced as a merge: "Favourite
            // 2" dropped on "Favourite 5" reads "Merge Favourite 2 With Favourite 5". With more
            // entries one source name would not describe the drag, so the general text below is
            // used.
            if (entries.size() == 1 && source && source != this)
            {
                evaluation.chooseOperation(session, HB_DragDrop::kOperationPrivate1, true);
                evaluation.label = fillPlaceholders(
                    translateForFolder(*this, "Merge {favouriteTypeSource} With {favouriteTypeDestination}"),
                    {{"favouriteTypeSource", getFavouriteMarkName(source->favouriteMark)},
                     {"favouriteTypeDestination", getFavouriteMarkName(favouriteMark)}});
                return evaluation;
            }
            continue;
        }
        const std::optional<std::string> path = ref.item->getPath(ref.entry->type);
        if (!ref.entry->promised && path && list.isPathInPresets(fs::path(*path), usable)) ++evaluation.count;
    }
    if (evaluation.count > 0)
    {
        evaluation.chooseOperation(session, HB_DragDrop::kOperationPrivate1, true);
        // The placeholder stays in the label, with its name and value handed over separately; the
        // merge text above is filled in at once.
        evaluation.label = translateForFolder(*this, "Mark As {favouriteType}");
        evaluation.name = "favouriteType";
        evaluation.value = getFavouriteMarkName(favouriteMark);
    }
    return evaluation;
}

HB_DragDrop::DropEvaluation PresetFavouriteFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return {};
    // A favourites file takes precedence over other entries. handleDrop tests in the same order,
    // so the drop does what its label announced.
    if (HB_Clipboard::Item* file = findFavouritesFileItem(session))
    {
        HB_DragDrop::DropEvaluation evaluation;
        updateItemAndInfo(session, *file, evaluation, favouriteMark, list->getEditor());
        return evaluation;
    }
    return evaluateMarkDrop(session, *list);
}

std::vector<std::string> PresetFavouriteFolder::handleDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return {};
    if (HB_Clipboard::Item* file = findFavouritesFileItem(session))
    {
        // The last count stands for the marks already here: 0 imports without a question, anything
        // else asks first. No paths are returned, since this branch assigns no mark to dropped
        // presets itself.
        importFavouritesFile(*file, favouriteMark, *list, getLastCount(), std::nullopt);
        return {};
    }
    // A merge takes this route too. As a preset holds at most one mark, those taken from another
    // favourite folder leave it.
    const std::vector<std::string> paths = collectDroppedPresetFiles(session, *list, true);
    list->setFavouriteMarkForPaths(paths, favouriteMark);
    return paths;
}

PresetFavouriteParentFolder::PresetFavouriteParentFolder() : PresetFolder("Favourites")
{
}

void PresetFavouriteParentFolder::copyToClipboard(HB_Clipboard::Clipboard& clipboard,
                                                  HB_Clipboard::Promiser* promiser, int32_t mode)
{
    if (mode == 1 || mode == 2) promiseFavouritesFile(*this, clipboard, promiser, mode);
}

void PresetFavouriteParentFolder::pack(HB_Clipboard::Item&, int32_t type, const fs::path& target)
{
    if (type == HB_Clipboard::kFavourites) writeFavouritesFile(*this, std::nullopt, target);
}

void PresetFavouriteParentFolder::setHidden(bool hidden)
{
    if (ModulePresetList* list = getModulePresetList()) list->setFavouritesFolderHidden(hidden);
}

bool PresetFavouriteParentFolder::isHidden() const
{
    ModulePresetList* list = getModulePresetList();
    return list && list->isFavouritesFolderHidden();
}

HB_Graphic* PresetFavouriteParentFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    return lookUpIcon(editor, wanted, "BrowserIcon-FavFolder");
}

HB_DragDrop::DropEvaluation PresetFavouriteParentFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    ModulePresetList* list = getModulePresetList();
    // Presets and folders leave the evaluation as it was built, because there is no single mark to
    // give them.
    if (HB_Clipboard::Item* file = list ? findFavouritesFileItem(session) : nullptr)
        updateItemAndInfo(session, *file, evaluation, std::nullopt, list->getEditor());
    return evaluation;
}

std::vector<std::string> PresetFavouriteParentFolder::handleDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = getModulePresetList();
    HB_Clipboard::Item* file = list ? findFavouritesFileItem(session) : nullptr;
    if (!file) return {};
    int32_t present = 0;
    std::vector<int32_t> marksInUse;
    // Sums the last counts and notes which marks are in use. Children with marks 1, 2 and 3 and
    // last counts 4, 0 and 2 give 6 present and the marks 1 and 3. Both values shape the import's
    // question.
    for (PresetFolder* child : getChildren())
        if (const auto* folder = dynamic_cast<const PresetFavouriteFolder*>(child))
        {
            present += folder->getLastCount();
            if (folder->getLastCount() != 0) marksInUse.push_back(folder->getFavouriteMark());
        }
    importFavouritesFile(*file, std::nullopt, *list, present, marksInUse);
    return {};
}
