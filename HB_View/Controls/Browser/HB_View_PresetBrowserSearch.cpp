// The browser's current search: started in the database's search history by the search field,
// the tag filter or search mode, changed in place by later edits, ended when another folder is
// picked, and adopted when the user picks a saved or history search in the folder tree.

#include "Controls/Basic/HB_View_TextInput.h"
#include "Controls/Browser/HB_View_PresetBrowser.h"
#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>
#include <exception>

namespace
{

// Raises the depth for the lifetime of the scope, whichever way it is left.
class DepthScope
{
  public:
    explicit DepthScope(int32_t& depth) : mDepth(depth) { ++mDepth; }
    ~DepthScope() { --mDepth; }
    // A copy would lower the depth a second time when it is destroyed, so copying is ruled out.
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

  private:
    int32_t& mDepth;
};

// Gives null for a null folder as well as for a folder of another kind, so callers need only test
// the result.
PresetSearchItemFolder* asSearchItemFolder(PresetFolder* folder)
{
    return dynamic_cast<PresetSearchItemFolder*>(folder);
}

} // namespace

std::optional<std::string> HB_View_PresetBrowser::searchPathForDisplayRoot() const
{
    ModulePresetList* list = presetList();
    if (!list || list->getDisplayRootFolderPath() == "/") return std::nullopt;
    return list->getDisplayRootFolderPath() + "*";
}

// Adds an item to the search history, makes it current and selects the folder that stands for it.
// Without a list or read access it returns and the current search stays.
void HB_View_PresetBrowser::startNewSearch(const std::string& text, const std::vector<int64_t>& tagIDs,
                                           const std::vector<int64_t>& groupIDs,
                                           std::optional<std::string> searchPath)
{
    // Held until the function returns, because endSearch does nothing while the depth is above
    // zero. A selection change that reaches endSearch from within setSelectedFolder therefore
    // cannot drop the search just made.
    DepthScope starting(mSearchStartDepth);
    ModulePresetList* list = presetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    if (!database) return;
    try
    {
        // text can be a reference into the item held so far, as when the tag filter restarts a
        // search, so it must not be read once this assignment has replaced that item.
        mCurrentSearch =
            database->getSearchHistory()->addSearch(text, tagIDs, groupIDs, std::nullopt, searchPath);
    }
    catch (const std::exception& e)
    {
        // a failed insert keeps the search that was current
        HB_STD::debugPrint("ERROR: Could not add the search '%s': %s", text.c_str(), e.what());
        return;
    }
    const std::shared_ptr<HB_Presets::SearchItem> wanted = mCurrentSearch;
    PresetFolder* found = list->getRootFolder()
                              ? list->getRootFolder()->findFolderIf(
                                    [&](PresetFolder* folder)
                                    {
                                        PresetSearchItemFolder* item = asSearchItemFolder(folder);
                                        // Compares the item pointers, not their contents. The test
                                        // of wanted keeps a folder without an item from matching a
                                        // null search.
                                        return wanted && item && item->getSearchItem() == wanted;
                                    })
                              : nullptr;
    list->setSelectedFolder(found, true);
}

// With no search current it still empties the filter and the field, unless an edit is waiting for
// them.
void HB_View_PresetBrowser::endSearch()
{
    if (mSearchStartDepth > 0) return;
    ModulePresetList* list = presetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    if (mCurrentSearch && database)
    {
        try
        {
            // Needs the ID, so it comes before the reset below. A failure is only logged, and the
            // search ends all the same.
            database->getSearchHistory()->removeDuplicatesOf(mCurrentSearch->ID);
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrint("ERROR: Could not clean the search history: %s", e.what());
        }
    }
    mCurrentSearch.reset();
    // what waits for the database keeps showing: it is the search to come
    if (!mPendingFilter) setFilterSelection({}, {});
    if (mSearchTextInput && !mPendingEntry) mSearchTextInput->clearText();
}

// The running search is ended before anything is checked, so it is gone even if data names another
// module type or the selected folder holds no search.
void HB_View_PresetBrowser::adoptSelectedSearch(const char* data)
{
    endSearch();
    ModulePresetList* list = presetList();
    if (!list || !data || list->getModuleType() != data) return;
    PresetSearchItemFolder* folder = asSearchItemFolder(list->getSelectedFolder());
    // Normally endSearch has just emptied mCurrentSearch. The last test matters while
    // startNewSearch selects its own folder: endSearch then did nothing, and the match keeps the
    // new search from being marked for a restart.
    if (!folder || !folder->getSearchItem() || folder->getSearchItem() == mCurrentSearch) return;
    const std::shared_ptr<HB_Presets::SearchItem> item = folder->getSearchItem();
    if (mTagFilterView)
    {
        showSearchGroupInFilter(*item);
        setFilterSelection(item->tagsIncluded, item->allInGroup);
    }
    mCurrentSearch = item;
    // The next edit of filter or text starts a new search instead of overwriting the adopted item.
    mRestartSearch = true;
    updateSearchText();
}

void HB_View_PresetBrowser::showSearchGroupInFilter(const HB_Presets::SearchItem& item)
{
    ModulePresetList* list = presetList();
    const HB_Tags::Description* tags = list ? list->getTagsDescription() : nullptr;
    if (!tags || (item.tagsIncluded.empty() && item.allInGroup.empty())) return;
    // A whole group wins over single tags, and only the first entry counts: allInGroup {7, 9} with
    // tagsIncluded {31} looks up group 7, while an empty allInGroup looks up the group that holds
    // tag 31.
    const HB_Tags::TagGroup* group = !item.allInGroup.empty()
                                         ? tags->findGroupByID(item.allInGroup.front())
                                         : tags->findGroupForTag(item.tagsIncluded.front());
    if (!group || group->tags.empty()) return;
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    if (HB_ObjectHost* host = root ? root->getHost() : nullptr)
        host->broadcast(root, 0, kMsgShowTagGroup, static_cast<int32_t>(group->tagGroupID),
                        const_cast<char*>(list->getModuleType().c_str()));
}

void HB_View_PresetBrowser::checkSearchStillListed(const char* data)
{
    ModulePresetList* list = presetList();
    if (!mCurrentSearch || !list || !data || list->getModuleType() != data) return;
    HB_Presets::Database* database = list->getDatabase(ModulePresetList::kReadAccess);
    if (!database) return;
    // by id: a list re-read after another instance wrote holds new items for the same searches
    if (!database->getSearchHistory()->findItem(mCurrentSearch->ID)) endSearch();
}

// Takes one of four ways: keep the selection until the database is ready, start a search, start
// another in place of an adopted one with its text carried over, or change the current item in
// place.
void HB_View_PresetBrowser::tagFilterDelegate_selectionChanged(const std::vector<int64_t>& tagIDs,
                                                               const std::vector<int64_t>& groupIDs)
{
    if (searchWaitsForDatabase())
    {
        // Replaces a selection that was already waiting, so only the latest one is run later.
        mPendingFilter.emplace(tagIDs, groupIDs);
        return;
    }
    if (!mCurrentSearch)
    {
        startNewSearch("", tagIDs, groupIDs, searchPathForDisplayRoot());
        return;
    }
    if (mRestartSearch)
    {
        mRestartSearch = false;
        startNewSearch(mCurrentSearch->searchString, tagIDs, groupIDs, searchPathForDisplayRoot());
        return;
    }
    // The item changes before the database is asked for, so the new filter stays in memory even
    // when it cannot be stored.
    mCurrentSearch->tagsIncluded = tagIDs;
    mCurrentSearch->allInGroup = groupIDs;
    ModulePresetList* list = presetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    if (!database) return;
    try
    {
        database->getSearchHistory()->updateItem(mCurrentSearch);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("ERROR: Could not store the search: %s", e.what());
    }
    list->restoreSelectedFolder(true);
}

void HB_View_PresetBrowser::textInputDelegate_textEntered(HB_ViewControl* input, const std::string& text,
                                                          bool cancelled)
{
    if (!input || input != mSearchTextInput) return;
    if (searchWaitsForDatabase())
    {
        // a cancelled entry leaves the field as it was, and so the entry that waits
        if (!cancelled || !mPendingEntry) mPendingEntry = PendingEntry{text, cancelled};
        return;
    }
    const bool withFilter = mTagFilterView != nullptr;
    // Read once at the start, since starting a search selects a folder and the filter may change
    // with it.
    const std::vector<int64_t> tags = getFilterTags(), groups = getFilterGroups(), none;
    if (!mCurrentSearch)
    {
        // a cancelled entry starts a search only for a filter with tags and whole groups selected
        const bool start = withFilter ? !cancelled || (!tags.empty() && !groups.empty()) : !cancelled;
        // For example, a cancelled entry with tags {3} and no groups starts nothing, but with tags
        // {3} and groups {1} it does. Without a tag filter only an entry that was not cancelled
        // starts a search.
        if (start) startNewSearch(text, tags, groups, searchPathForDisplayRoot());
    }
    else if (mRestartSearch)
    {
        mRestartSearch = false;
        // Outside search mode the search carries the text alone, and the filter is emptied to
        // match further down.
        startNewSearch(text, mSearchMode ? tags : none, mSearchMode ? groups : none,
                       searchPathForDisplayRoot());
    }
    else if (ModulePresetList* list = presetList())
    {
        if (HB_Presets::Database* database = list->getDatabase(ModulePresetList::kReadAccess))
        {
            try
            {
                database->getSearchHistory()->updateSearch(mCurrentSearch, text, mSearchMode ? tags : none,
                                                           mSearchMode ? groups : none);
            }
            catch (const std::exception& e)
            {
                HB_STD::debugPrint("ERROR: Could not change the search: %s", e.what());
            }
        }
        list->restoreSelectedFolder(true);
    }
    else
        return;
    updateSearchText();
    if (withFilter && mCurrentSearch)
        setFilterSelection(mCurrentSearch->tagsIncluded, mCurrentSearch->allInGroup);
}

// False when there is no list or it has no database: nothing would ever run a held edit then, so
// the callers go on at once.
bool HB_View_PresetBrowser::searchWaitsForDatabase() const
{
    ModulePresetList* list = presetList();
    if (!list || !list->hasDatabase()) return false;
    return mDatabaseBusy || !list->getDatabase(ModulePresetList::kReadAccess);
}

// Runs the filter before the text. With tags {4} and "bass" waiting and no search current, the
// filter starts a search and the text is then applied to that one.
void HB_View_PresetBrowser::runWaitingEdits()
{
    if (searchWaitsForDatabase()) return;
    if (mPendingFilter)
    {
        const auto [tags, groups] = std::move(*mPendingFilter);
        // Emptied before the delegate is called, so that a selection which has to wait again can
        // be stored anew.
        mPendingFilter.reset();
        setFilterSelection(tags, groups); // the ready list's own selection may have reset it
        tagFilterDelegate_selectionChanged(tags, groups);
    }
    if (!mPendingEntry) return;
    const PendingEntry entry = std::move(*mPendingEntry);
    mPendingEntry.reset();
    textInputDelegate_textEntered(mSearchTextInput, entry.text, entry.cancelled);
}

// Leaves the field untouched when there is no current search, list or tag description to build the
// text from.
void HB_View_PresetBrowser::updateSearchText()
{
    ModulePresetList* list = presetList();
    if (!mSearchTextInput || !mCurrentSearch || !list) return;
    const HB_Tags::Description* tags = list->getTagsDescription();
    if (!tags) return;
    mSearchTextInput->setText(mCurrentSearch->buildSearchText(*tags, !mSearchMode));
}

void HB_View_PresetBrowser::setFilterSelection(const std::vector<int64_t>& tagIDs,
                                               const std::vector<int64_t>& groupIDs)
{
    if (!mTagFilterView) return;
    if (tagIDs.empty() && groupIDs.empty())
        mTagFilterView->clearSelection();
    else
        mTagFilterView->setSelection(tagIDs, groupIDs);
}

std::vector<int64_t> HB_View_PresetBrowser::getFilterTags() const
{
    return mTagFilterView ? mTagFilterView->getSelectedTags() : std::vector<int64_t>{};
}

std::vector<int64_t> HB_View_PresetBrowser::getFilterGroups() const
{
    return mTagFilterView ? mTagFilterView->getSelectedGroups() : std::vector<int64_t>{};
}

void HB_View_PresetBrowser::enterSearchMode(bool restart)
{
    if (!mCurrentSearch) startNewSearch("", {}, {}, searchPathForDisplayRoot());
    setMode(false);
    updateSearchText();
    // With the flag down, the next edit changes the current search in place, even one that was
    // adopted from the folder tree.
    if (restart) mRestartSearch = false;
}
