/*
 * Shows the search history and the saved searches as two folders with one child per search, and
 * runs each search against the presets below the display root. A PresetSearchFolder builds its
 * children from a shared SearchList, and each child shares its SearchItem with that list. Saving,
 * deleting and renaming change the list first and then call notifySearchListChanged, after which
 * the folder whose method is running may be gone. Code after that call therefore works with
 * locals, and a search is found again by its shared item.
 */
#include "PresetList/VirtualFolders/PresetSearchFolder.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"

namespace
{

// Each text is both what getCommands offers and what performCommand compares with, so the two must
// use the same constant.
constexpr const char* kSaveSearch = "Save Search";
constexpr const char* kDelete = "Delete";

// A search list's questions and refusals go to the editor of the list.
class EditorUserMessages : public HB_Presets::UserMessages
{
  public:
    // Keeps only a reference, so the object must not outlive the editor; rename creates it for a
    // single call.
    explicit EditorUserMessages(PresetListEditor& editor) : mEditor(editor) {}
    std::string translate(const std::string& key) override { return mEditor.translate(key); }
    int32_t showMessage(const std::string& title, const std::string& text, int32_t buttons,
                        int32_t style) override
    {
        return mEditor.showMessage(title, text, buttons, style);
    }

  private:
    PresetListEditor& mEditor;
};

// The query of a search over the list's display root, as the search's folder runs it.
template <class Builder>
HB_Presets::BoundQuery buildSearchQuery(Builder build, const HB_Presets::SearchItem& item,
                                        ModulePresetList& list, const HB_Presets::Database& database)
{
    // Without a display root folder the tag is id 0 with false, while the root path is passed in
    // either case. Count and list queries get identical arguments here, so they cover the same
    // presets.
    const PresetFolder* displayRoot = list.getDisplayRootFolder();
    const std::pair<int64_t, bool> rootTag =
        displayRoot ? displayRoot->getTagID() : std::pair<int64_t, bool>{0, false};
    return build(item, database.getTagsDescription(), rootTag.first, rootTag.second,
                 std::optional<std::string>(list.getDisplayRootFolderPath()), list.getShowJunk());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The two search lists

PresetSearchFolder::PresetSearchFolder(std::shared_ptr<HB_Presets::SearchList> list, int32_t kind_)
    : PresetFolder(list->getTitle()), searchList(std::move(list)), kind(kind_)
{
    draggable = false;
}

// The hidden state is kept in the ModulePresetList, not here, so a call made without a list has no
// effect and isHidden then answers false.
void PresetSearchFolder::setHidden(bool isHidden)
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return;
    if (kind == kSearchHistory)
        list->setSearchHistoryHidden(isHidden);
    else
        list->setSavedSearchesHidden(isHidden);
}

bool PresetSearchFolder::isHidden() const
{
    const ModulePresetList* list = getModulePresetList();
    if (!list) return false;
    return kind == kSearchHistory ? list->isSearchHistoryHidden() : list->isSavedSearchesHidden();
}

uint32_t PresetSearchFolder::getPresetCount()
{
    // This is the number of searches, not of the presets they find.
    return static_cast<uint32_t>(searchList->items().size());
}

HB_Graphic* PresetSearchFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    // The icon is looked up at the first wanted call and kept, which works because each kind has a
    // fixed icon. A lookup that gave null is tried again next time.
    if (!wanted) return nullptr;
    if (!icon) icon = lookUpIcon(editor, true, kind == kSearchHistory ? "BrowserIcon-SearchFolder" : "BrowserIcon-SavedSearch");
    return icon;
}

bool PresetSearchFolder::hasContent() const
{
    return !searchList->items().empty();
}

std::vector<std::string> PresetSearchFolder::getCommands() const
{
    return searchList->getCommands();
}

void PresetSearchFolder::performCommand(const std::string& command, const std::vector<std::string>&)
{
    searchList->performCommand(command);
    // The command may have changed the list's items, so the children are rebuilt whatever the
    // command was.
    rebuildChildren();
}

PresetSearchItemFolder* PresetSearchFolder::findDraggedHistorySearch(HB_DragDrop::Session& session) const
{
    ModulePresetList* list = getModulePresetList();
    // Only the saved-searches folder takes such a drop; the history folder gets null at once.
    if (kind != kSavedSearches || !list) return nullptr;
    const std::vector<HB_Clipboard::EntryRef> entries =
        session.getClipboard().findEntries({std::nullopt, {HB_Clipboard::kFolder}, std::nullopt});
    // The size test also covers an empty result, so front() is reached only with exactly one
    // entry.
    if (entries.size() != 1 || !entries.front().entry->promised) return nullptr;
    auto* search = dynamic_cast<PresetSearchItemFolder*>(getDraggedFolder(*entries.front().item, *list));
    // The origin is judged by the parent's kind: a saved search dragged onto its own folder yields
    // null, and so does any folder that is not a search.
    const auto* from = search ? dynamic_cast<const PresetSearchFolder*>(search->getParent()) : nullptr;
    return from && from->kind == kSearchHistory ? search : nullptr;
}

HB_DragDrop::DropEvaluation PresetSearchFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    const PresetSearchItemFolder* search = findDraggedHistorySearch(session);
    if (!search) return evaluation;
    evaluation.count = 1;
    evaluation.chooseOperation(session, HB_DragDrop::kOperationPrivate1, true);
    // The label keeps its {searchType} placeholder; name and value below carry the text to put
    // there.
    evaluation.label = translateForFolder(*this, "Save Search '{searchType}'");
    evaluation.name = "searchType";
    evaluation.value = search->getTitle();
    return evaluation;
}

// The drop checks again what the evaluation allowed: saving moves the search out of the history by
// its id, and a saved search's id may belong to another history search.
std::vector<std::string> PresetSearchFolder::handleDrop(HB_DragDrop::Session& session)
{
    // Saving rebuilds the folders, so the search pointer must not be used after this call. The
    // returned list is empty because no preset files were handled.
    if (PresetSearchItemFolder* search = findDraggedHistorySearch(session)) search->handleSaveSearch();
    return {};
}

void PresetSearchFolder::rebuildChildren()
{
    // No child is reused, so pointers to earlier children become invalid; the items are shared and
    // survive in the list.
    clearChildren();
    for (const HB_Presets::SearchList::Item& item : searchList->items())
        addChild(std::make_unique<PresetSearchItemFolder>(item));
}

// ---------------------------------------------------------------------------------------------
// One search

PresetSearchItemFolder::PresetSearchItemFolder(std::shared_ptr<HB_Presets::SearchItem> item)
    : PresetFolderWithCountInName(std::to_string(item->ID)), searchItem(std::move(item))
{
    // The folder's name is the search's id, so renaming a search changes only its title. A search
    // without a name shows "all presets" until refreshTitle builds its text.
    setTitle(searchItem->name);
}

PresetSearchFolder* PresetSearchItemFolder::getSearchFolder() const
{
    // Null when there is no parent or it is of another type; callers have to test for it.
    return dynamic_cast<PresetSearchFolder*>(getParent());
}

void PresetSearchItemFolder::setTitle(const std::string& text)
{
    title = text;
    // Only the shown text gets the substitute; title itself stays empty.
    shownTitle = title.empty() ? "all presets" : title;
}

bool PresetSearchItemFolder::canRename() const
{
    const PresetSearchFolder* parent = getSearchFolder();
    return parent && parent->getKind() == PresetSearchFolder::kSavedSearches;
}

void PresetSearchItemFolder::refreshTitle()
{
    // A stored name wins over the text built from the search's criteria. The built text uses the
    // tag descriptions, so it has to be made anew when those change.
    if (!searchItem->name.empty())
        setTitle(searchItem->name);
    else if (HB_Presets::Database* database = readableDatabase()) // else the last text stays
        setTitle(searchItem->buildSearchText(database->getTagsDescription(), true));
}

void PresetSearchItemFolder::refresh()
{
    refreshTitle();
    markCountOutdated();
}

void PresetSearchItemFolder::updatePath()
{
    PresetFolderWithCountInName::updatePath();
    refresh();
}

HB_Graphic* PresetSearchItemFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    PresetFolder* parent = getParent();
    return parent ? parent->getIcon(editor, wanted) : nullptr;
}

uint32_t PresetSearchItemFolder::getPresetCount()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = readableDatabase();
    if (!database) return 0;
    // An exception from building or running the query is logged and shown as a count of 0, so one
    // bad search does not stop the caller.
    try
    {
        const HB_Presets::BoundQuery query =
            buildSearchQuery(HB_Presets::buildSearchCountQuery, *searchItem, *list, *database);
        // The clamp comes before the cast because a result of -1 would turn into 4294967295.
        return static_cast<uint32_t>(std::max(0, database->queryCount(query.sql, query.values)));
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrint("PresetSearch getPresetCount error:%s", error.what());
        return 0;
    }
}

std::vector<PresetListItem> PresetSearchItemFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = readableDatabase();
    if (!database) return {};
    try
    {
        const HB_Presets::BoundQuery query =
            buildSearchQuery(HB_Presets::buildSearchListQuery, *searchItem, *list, *database);
        return makeRows(database->queryPresets(query.sql, query.values, presetEntryComesBefore));
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrint("PresetSearch getPresets error:%s", error.what());
        return {};
    }
}

void PresetSearchItemFolder::handleSaveSearch()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kWriteAccess) : nullptr;
    if (!database) return;
    // The rebuild below destroys this folder: keep what is needed after it.
    const std::shared_ptr<HB_Presets::SearchItem> item = searchItem;
    // The root is fetched while this folder still exists, since the search for the new folder
    // starts from it after the rebuild.
    PresetFolder* root = getAncestorAtDepth(0);
    // Deletion goes by id, so it must precede the new id. For a history search 12 and a free saved
    // id 3, history item 12 is deleted, then the item becomes 3 and is inserted. The other way
    // round, deleting 3 could remove a different history search.
    database->getSearchHistory()->deleteItem(item->ID);
    const std::shared_ptr<HB_Presets::SavedSearches> saved = database->getSavedSearches();
    item->ID = saved->getFreeID();
    saved->insertItem(item);
    database->notifySearchListChanged();
    // The shared item identifies the search, since ids are handed out per list and the same number
    // may occur in both.
    PresetFolder* found = root->findFolderIf(
        [&item](PresetFolder* f)
        {
            auto* search = dynamic_cast<PresetSearchItemFolder*>(f);
            return search && search->searchItem == item;
        });
    if (found) list->setSelectedFolder(found, true);
}

void PresetSearchItemFolder::deleteSearch()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kWriteAccess) : nullptr;
    PresetSearchFolder* parent = getSearchFolder();
    if (!database || !parent) return;
    parent->getSearchList()->deleteItem(searchItem->ID);
    database->notifySearchListChanged(); // this folder is gone from here on
    // The parent outlives its children and can be selected; once the last search is deleted, the
    // selection is left alone.
    if (parent->getNumChildren() > 0) list->setSelectedFolder(parent, true);
}

void PresetSearchItemFolder::rename(const std::string& newName)
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kWriteAccess) : nullptr;
    PresetSearchFolder* parent = getSearchFolder();
    if (!database || !parent) return;
    EditorUserMessages messages(*list->getEditor());
    // A refusal or question reaches the user through messages. The notification follows in either
    // case, so the folders show whatever name the item ended up with.
    parent->getSearchList()->renameItem(messages, searchItem, newName);
    database->notifySearchListChanged();
}

std::vector<std::string> PresetSearchItemFolder::getCommands() const
{
    const PresetSearchFolder* parent = getSearchFolder();
    // Only a history search can be saved; any other, including one without a parent, offers
    // deletion.
    return {parent && parent->getKind() == PresetSearchFolder::kSearchHistory ? kSaveSearch : kDelete};
}

void PresetSearchItemFolder::performCommand(const std::string& command, const std::vector<std::string>&)
{
    // Both calls may destroy this folder, so no member may be touched after they return.
    if (command == kSaveSearch)
        handleSaveSearch();
    else if (command == kDelete)
        deleteSearch();
}
