/*
 * Forwards the public database interface to an Impl object, which holds the connection, the root
 * folders, the trees and the delegates. The notify methods add the one piece of logic here: each
 * wraps a delegate callback in a lambda, and Impl decides whom to run it on. Delegates receive
 * this outer Database, never the Impl. Root folders are registered before open by the patch list
 * setup, and the trees are meant to be read after their validity checks.
 */
#include "PresetDB/HB_PresetDatabase.h"

#include "PresetDB/HB_PresetDatabaseImpl.h"

#include <sqlite3.h>

namespace HB_Presets
{

Database::Database(const std::string& path) : Database(path, DatabaseSteps::standard())
{
}

// Impl gets a pointer to this object while mImpl is still unset, so its constructor must not call
// back into methods that forward through mImpl.
Database::Database(const std::string& path, DatabaseSteps steps)
    : mImpl(std::make_unique<Impl>(this, path, std::move(steps)))
{
}

// Defined here, where Impl is a complete type; std::unique_ptr cannot delete it from a place that
// sees just the forward declaration.
Database::~Database() = default;

bool Database::open(const std::string& tagsFile, const std::string& nksMapFile, bool logTimes, bool forceScan,
                    bool delayed)
{
    return mImpl->open(tagsFile, nksMapFile, logTimes, forceScan, delayed);
}

// SQLite answers with a null pointer when the connection has no database of that name, and
// building a std::string from null is undefined, hence the test.
std::string Database::getFilePath() const
{
    const char* name = sqlite3_db_filename(mImpl->connection().handle(), "main");
    return name ? name : "";
}

void Database::addRootFolder(const std::string& databasePath, const std::string& fileSystemPath)
{
    mImpl->addRootFolder(databasePath, fileSystemPath);
}

std::shared_ptr<SearchHistory> Database::getSearchHistory() const
{
    return mImpl->searchHistory();
}

std::shared_ptr<SavedSearches> Database::getSavedSearches() const
{
    return mImpl->savedSearches();
}

void Database::reloadSearchLists()
{
    mImpl->reloadSearchLists();
}

void Database::incrementChangeCounter()
{
    mImpl->incrementChangeCounter();
}

bool Database::checkChangeCounter()
{
    return mImpl->checkChangeCounter();
}

bool Database::wasNotUpdated() const
{
    return mImpl->notUpdated;
}

void Database::clearNotUpdated()
{
    mImpl->notUpdated = false;
}

void Database::addUpdatesDelegate(DatabaseUpdatesDelegate* delegate)
{
    mImpl->addUpdatesDelegate(delegate);
}

void Database::removeUpdatesDelegate(DatabaseUpdatesDelegate* delegate)
{
    mImpl->removeUpdatesDelegate(delegate);
}

// The caller is passed on so that Impl can choose between telling that delegate alone and telling
// all of them. The same holds for the list and message notifications below.
void Database::notifyPresetChanged(DatabaseUpdatesDelegate* caller)
{
    mImpl->tellCallerOrAll(caller, [this](DatabaseUpdatesDelegate& d) { d.handlePresetChanged(*this); });
}

void Database::notifyPresetListChanged(DatabaseUpdatesDelegate* caller)
{
    mImpl->tellCallerOrAll(caller, [this](DatabaseUpdatesDelegate& d) { d.handlePresetListChanged(*this); });
}

void Database::notifyDatabaseMessage(DatabaseUpdatesDelegate* caller)
{
    mImpl->tellCallerOrAll(caller, [this](DatabaseUpdatesDelegate& d) { d.handleDatabaseMessage(*this); });
}

// The lambda captures the flag by reference, which holds because notifications run synchronously,
// before this method returns. A tellDelegates that queued its callbacks would need a copy.
void Database::notifyPresetFoldersChanged(bool treesRebuilt)
{
    mImpl->tellDelegates([&](DatabaseUpdatesDelegate& d)
                         { d.handlePresetFoldersChanged(*this, treesRebuilt); });
}

void Database::notifyPresetTagChanged()
{
    mImpl->tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetTagChanged(*this); });
}

void Database::notifyPresetMetaDataChanged(HB_PresetMetaDataType type)
{
    mImpl->tellDelegates([&](DatabaseUpdatesDelegate& d) { d.handlePresetMetaDataChanged(*this, type); });
}

void Database::notifySearchListChanged()
{
    mImpl->tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handleSearchListChanged(*this); });
}

void Database::notifySearchItemChanged()
{
    mImpl->tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handleSearchItemChanged(*this); });
}

HB_Sqlite::Database& Database::getSqliteDatabase()
{
    return mImpl->connection();
}

const HB_Tags::Description& Database::getTagsDescription() const
{
    return mImpl->tagsDescription();
}

DatabaseState Database::getState() const
{
    return mImpl->getState();
}

// Impl is itself the timer client, so the reference is valid no longer than this database.
HB_TimerClient& Database::getTimerClient()
{
    return *mImpl;
}

bool Database::isTreeAValid() const
{
    return mImpl->treeAValid();
}

// Returns a reference into Impl, not a copy. Check isTreeAValid first, as the patch list setup
// does.
const FolderTreeNode& Database::getTreeA() const
{
    return mImpl->treeA();
}

bool Database::isTreeBValid() const
{
    return mImpl->treeBValid();
}

const FolderTreeNode& Database::getTreeB() const
{
    return mImpl->treeB();
}

} // namespace HB_Presets
