#pragma once
/* The records that cross the preset database's interface and the listener that hears its
   changes. Every delegate is a preset list model; all notifications run on the GUI thread,
   synchronously, in registration order (HB_PresetDatabase.h says who is told). */

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The meta data field an edit changes; 5 and 6 have no column in the presets table.
enum HB_PresetMetaDataType : int32_t
{
    HB_PresetMetaAuthor = 1,
    HB_PresetMetaDescription = 2,
    HB_PresetMetaUsage = 3,
    HB_PresetMetaName = 4,
    HB_PresetMetaBank = 7,
};

namespace HB_Presets
{

class Database;

enum DatabaseState : int32_t
{
    kStateConstructed = 0,
    kStateOpening = 1,
    kStateScanWalking = 2, // also: suspended while sound content installs
    kStateReadingHeaders = 3,
    kStateOtherProcessScans = 4,
    kStateRewritingTables = 5,
    kStateReady = 6,
};

// One preset row as handed out; the receiver owns it.
struct PresetEntry
{
    int64_t presetID = 0;
    std::string name;
    std::string extension;      // of the row's format number, "" outside 1 to 7
    std::string folder;         // the stored database folder mapped back to the file system
    std::string pathText;       // the stored database folder as it stands
    int32_t favouriteMark = -1; // a tag id below 10000, -1 for none
};

// A file to add as a new preset row, taking the favourite mark of another preset where given.
struct PresetAddition
{
    std::string filePath;
    std::optional<int64_t> favouriteFrom;
};

// Whether the first entry goes before the second.
using PresetCompare = std::function<bool(const PresetEntry&, const PresetEntry&)>;

// A preset's meta data and its tags by group (ascending ids); never holds favourite marks.
struct MetaData
{
    std::string author;
    std::string usage;
    std::string description;
    std::string bank;
    std::map<int64_t, std::vector<int64_t>> tags;
};

class DatabaseUpdatesDelegate
{
  public:
    virtual ~DatabaseUpdatesDelegate() = default;
    virtual void handleDatabaseStateChanged(Database& database, DatabaseState state, bool flag) = 0;
    virtual void handlePresetChanged(Database& database) = 0;
    virtual void handlePresetListChanged(Database& database) = 0;
    virtual void handlePresetFoldersChanged(Database& database, bool treesRebuilt) = 0;
    virtual void handlePresetTagChanged(Database& database) = 0;
    virtual void handlePresetMetaDataChanged(Database& database, HB_PresetMetaDataType type) = 0;
    virtual void handleSearchListChanged(Database& database) = 0;
    virtual void handleSearchItemChanged(Database& database) = 0;
    virtual void handleDatabaseClosed(Database& database) = 0;
    virtual void handleDatabaseMessage(Database& database) = 0;
};

} // namespace HB_Presets
