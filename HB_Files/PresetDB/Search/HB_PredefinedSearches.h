#pragma once
// The product's predefined searches: a JSON file beside the NKS map ("<map stem>" followed by
// kPredefinedSearchesSuffix) is copied into the tags database when that is built; every preset
// database that attaches it installs each search id once as a saved search
// (SavedSearches::installPredefinedSearches), so a search the user deleted never comes back.

#include <string>

namespace HB_Sqlite
{
class Database;
}

namespace HB_Presets
{

inline constexpr const char* kPredefinedSearchesSuffix = "_PredefinedSearches.json";

// Remakes the table "predefinedSearches" from the file; without the file the table is left out.
// A file that is not the expected JSON is logged and keeps the rows read before the fault.
void createPredefinedSearchesTable(HB_Sqlite::Database& tagsDatabase, const std::string& path);

} // namespace HB_Presets
