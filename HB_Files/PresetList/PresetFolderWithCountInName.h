#pragma once
/* A folder whose display name carries its preset count: "Name (12)", or "Name (*)" while the
   count is not known. The count is taken by the list's idle counting (updateCount), never while
   drawing, so an event that may change it only marks it outdated. */

#include "PresetDB/HB_PresetRecords.h"
#include "PresetList/PresetFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HB_Presets
{
class Database;
}

class PresetFolderWithCountInName : public PresetFolder
{
  public:
    explicit PresetFolderWithCountInName(const std::string& name) : PresetFolder(name) {}

    std::string getDisplayName() const override;
    bool hasContent() const override;
    void updateCount() override;
    virtual std::string getBaseDisplayName() const { return getName(); }

  protected:
    // The list's database when it can be read now; null otherwise (no list, scanning).
    HB_Presets::Database* readableDatabase() const;
    // Rows of this folder in the records' order.
    std::vector<PresetListItem> makeRows(std::vector<HB_Presets::PresetEntry> rows);
    // The next display name shows " (*)" until the next updateCount.
    void markCountOutdated();

    int32_t presetCount = 0;

  private:
    mutable std::string cachedDisplayName; // empty: built by the next getDisplayName
};

// The order of preset rows in the browser: their names, compared as the platform compares them.
bool presetEntryComesBefore(const HB_Presets::PresetEntry& a, const HB_Presets::PresetEntry& b);
