#pragma once
/* The folders whose presets come from a query of the preset database (a metadata value, a tag,
   a favourite mark, untagged presets, a search, duplicate names, ...) and that show their preset
   count after the name: "Bass (12)", or "Bass (*)" until the list's idle counting has counted
   them. The count is taken by the idle counting (updateCount), never while drawing, because a
   tree holds hundreds of such folders; an event that may change it only marks it outdated. The
   kinds: PresetMetaDataFolder.h (author and bank values), PresetFavouriteFolder.h,
   PresetTagFolder.h, PresetUntaggedFolder.h, PresetSearchFolder.h, PresetDoubleNameFolder.h,
   DiscoverFolder.h. */

#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetDB/Database/HB_PresetRecords.h"
#include "PresetList/Folders/PresetFolder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace HB_Presets
{
class Database;
}

// The names of the folders of presets without a value, shared by the folder kinds.
inline constexpr const char* kNoAuthorFolderName = "[no Author]";
inline constexpr const char* kNoBankFolderName = "[no Bank]";
inline constexpr const char* kNoTagsFolderName = "[no Tags]";

class PresetFolderWithCountInName : public PresetFolder
{
  public:
    explicit PresetFolderWithCountInName(const std::string& name) : PresetFolder(name) {}

    std::string getDisplayName() const override;
    bool hasContent() const override;
    void updateCount() override;
    int32_t getLastCount() const { return presetCount; } // 0 until counted

  protected:
    // The next getDisplayName shows " (*)" until updateCount.
    void markCountOutdated();
    // The list's database when it can be read now; null otherwise (no list, scanning).
    HB_Presets::Database* readableDatabase() const;
    // Rows of this folder in the records' order.
    std::vector<PresetListItem> makeRows(std::vector<HB_Presets::PresetEntry> rows);
    // The count and the rows of a query below the display root; no list or database (or a
    // damaged one, logged) gives 0 and no rows. Rows are ordered by the localized name compare.
    uint32_t countQuery(const HB_Presets::BoundQuery& query);
    std::vector<PresetListItem> listQuery(const HB_Presets::BoundQuery& query);
    // The list's display root as the queries' path filter.
    HB_Presets::PathFilter displayRootFilter() const;

    int32_t presetCount = 0;

  private:
    mutable std::string cachedDisplayName; // empty: built by the next getDisplayName
};

// The order of preset rows in the browser: their names, compared as the platform compares them.
bool presetEntryComesBefore(const HB_Presets::PresetEntry& a, const HB_Presets::PresetEntry& b);
// Fills "{name}" placeholders of a translated text with their values.
std::string fillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& fields);
