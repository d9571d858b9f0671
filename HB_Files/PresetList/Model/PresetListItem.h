#pragma once
/* One row of a preset list: a preset file, the text the list shows for it, and the browser folder
   whose listing produced it. Rows live by value in a std::vector<PresetListItem> and are moved,
   never copied; a moved-from row holds nothing. */

#include "PresetDB/Database/HB_PresetRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PresetFolder;

class PresetListItem
{
  public:
    PresetListItem(int64_t presetID, const std::filesystem::path& file, const std::string& dbPath,
                   PresetFolder* folder);
    PresetListItem(std::unique_ptr<HB_Presets::PresetEntry> entry, PresetFolder* folder);
    virtual ~PresetListItem() = default;
    PresetListItem(PresetListItem&& other) noexcept;
    PresetListItem& operator=(PresetListItem&& other) noexcept;
    PresetListItem(const PresetListItem&) = delete;
    PresetListItem& operator=(const PresetListItem&) = delete;

    PresetFolder* getFolder() const { return folder; }
    const std::string& getName() const { return entry->name; }
    const std::string& getExtension() const { return entry->extension; } // with its dot
    const std::string& getFolderPath() const { return entry->folder; }   // the file's directory
    const std::string& getDBPath() const { return entry->pathText; }     // its folder's tree path
    int64_t getPresetID() const { return entry->presetID; }
    int32_t getFavouriteMark() const { return entry->favouriteMark; }
    void setFavouriteMark(int32_t mark) { entry->favouriteMark = mark; }
    std::filesystem::path getPath() const;
    const std::string& getDisplayName() const { return displayName.empty() ? entry->name : displayName; }

  private:
    void makeDisplayName();

    std::unique_ptr<HB_Presets::PresetEntry> entry;
    std::string displayName; // empty: the name is shown
    PresetFolder* folder;    // borrowed: the tree outlives the rows it lists
};

// A three-way comparison of display names (negative: first before second).
using PresetNameCompare = std::function<int(const std::string&, const std::string&)>;

// One row per record, taking the records over (the vector keeps null pointers); sorted only when
// a comparison is given.
std::vector<PresetListItem>
makePresetListItems(std::vector<std::unique_ptr<HB_Presets::PresetEntry>>& entries, PresetFolder* folder,
                    const PresetNameCompare& compare = {});
