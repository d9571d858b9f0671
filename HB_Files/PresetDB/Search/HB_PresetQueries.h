#pragma once
/* Builders of the preset browser's queries over main.presets and main.tagMap. Each gives the
   statement text with "?" placeholders and the values to bind, in placeholder order: folder
   paths, tag ids and preset ids are never pasted into the text. Shared rules: a folder restricts
   the rows to itself and the folders below it (makePathCondition), junk-marked presets (tag 0)
   are left out unless asked for, and only tags below 10000 (the marks) are joined to a row. Row
   queries give presetID, name, path, format and, where joined, tagID, in that order. */

#include "PresetDB/Sqlite/HB_Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>

namespace HB_Presets
{

struct BoundQuery
{
    std::string sql;
    HB_Sqlite::BindValues values;
};

using PathFilter = std::optional<std::string>; // a database folder; none: the whole database

// Escapes every GLOB wildcard ('*', '?', '[' and ']') as a one-character class, so the text
// matches only itself; the result is bound, never pasted.
std::string escapeGlobText(const std::string& text);
// The presets in the folder and below it; the root ("/", any path ending in '/') takes all.
BoundQuery makePathCondition(const std::string& path, const std::string& column);

BoundQuery buildTagPresetListQuery(int64_t tagID, bool includeJunk, const PathFilter& path, bool sortByName);
BoundQuery buildTagPresetCountQuery(int64_t tagID, bool includeJunk, const PathFilter& path);
// The caller's condition ("p.author=?") with its own values; an empty text is no condition.
BoundQuery buildPresetListQuery(const BoundQuery& condition, bool includeJunk, const PathFilter& path,
                                bool sortByName);
BoundQuery buildPresetCountQuery(const BoundQuery& condition, bool includeJunk, const PathFilter& path);
BoundQuery buildDuplicateNameCountQuery(const PathFilter& path);
BoundQuery buildDuplicateNameListQuery(const PathFilter& path);
BoundQuery buildPresetTotalQuery(const PathFilter& path);
BoundQuery buildMaxPresetIDQuery(const PathFilter& path);
BoundQuery buildPresetExistsQuery(int64_t presetID, const PathFilter& path);
BoundQuery buildAllPresetsQuery(const PathFilter& path);

} // namespace HB_Presets
