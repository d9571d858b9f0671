#pragma once
/* Rows of the tag catalogue (tables tagGroups and tags of the tags database): written while the
   tags database is built, read while preset headers become tag ids. The statements name the
   tables without schema, so they work on the tags database opened alone and on a preset
   database that has it attached. */

#include <cstdint>
#include <optional>
#include <string>

namespace HB_Sqlite
{
class Database;
}

namespace HB_Tags
{

class Description;

// Throws SQLite's exception (the build ends on it).
void insertTagGroup(HB_Sqlite::Database& connection, int64_t groupID, const std::string& name, int32_t mode,
                    std::optional<int64_t> parentID, const std::optional<std::string>& altName);
// Logs "sqlite error:%s\n" on failure.
void insertTag(HB_Sqlite::Database& connection, int64_t tagID, const std::string& name, int64_t groupID,
               const std::optional<std::string>& altName);
// By name under the parent (or at the top level); else, with a description, the group whose
// alternative name is the name. Logs and gives none on failure.
std::optional<int64_t> findTagGroupID(HB_Sqlite::Database& connection, const Description* description,
                                      const std::string& name, int64_t parentID, bool hasParent);
// A NULL id reads -1. Throws SQLite's exception.
std::optional<int64_t> findTagID(HB_Sqlite::Database& connection, const std::string& name, int64_t groupID);

} // namespace HB_Tags
