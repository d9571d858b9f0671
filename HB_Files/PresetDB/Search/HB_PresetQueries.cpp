#include "PresetDB/Search/HB_PresetQueries.h"

namespace HB_Presets
{

namespace
{

constexpr const char* kJunkCondition =
    "p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0)";
constexpr const char* kSortSuffix = " ORDER BY p.name COLLATE NOCASE;";
constexpr const char* kTagBound = "10000";

// Appends text and its values to a query being built.
void append(BoundQuery& query, const BoundQuery& part)
{
    query.sql += part.sql;
    query.values.insert(query.values.end(), part.values.begin(), part.values.end());
}

// head, then " WHERE " + the path condition when there is a filter, then ";"
BoundQuery wholeDatabaseQuery(const char* head, const PathFilter& path)
{
    BoundQuery query{head, {}};
    if (path)
    {
        query.sql += " WHERE ";
        append(query, makePathCondition(*path, "p.path"));
    }
    query.sql += ";";
    return query;
}

} // namespace

std::string escapeGlobText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        if (c == '*' || c == '?' || c == '[' || c == ']')
            escaped.append({'[', c, ']'});
        else
            escaped += c;
    }
    return escaped;
}

BoundQuery makePathCondition(const std::string& path, const std::string& column)
{
    if (!path.empty() && path.back() == '/') return {column + " GLOB '/*'", {}};
    return {"(" + column + " GLOB ? OR " + column + " = ?)", {escapeGlobText(path) + "/*", path}};
}

BoundQuery buildTagPresetListQuery(int64_t tagID, bool includeJunk, const PathFilter& path, bool sortByName)
{
    BoundQuery query{
        "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN main.tagMap m ON "
        "m.presetID = p.presetID AND m.tagID < " +
            std::string(kTagBound) + " WHERE ",
        {}};
    if (path)
    {
        append(query, makePathCondition(*path, "p.path"));
        query.sql += " AND ";
    }
    append(query, {"p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=?)", {tagID}});
    if (!includeJunk) query.sql += std::string(" AND ") + kJunkCondition;
    query.sql += sortByName ? kSortSuffix : ";";
    return query;
}

BoundQuery buildTagPresetCountQuery(int64_t tagID, bool includeJunk, const PathFilter& path)
{
    BoundQuery query{"SELECT COUNT(p.presetID) FROM main.presets p WHERE ", {}};
    if (path)
    {
        append(query, makePathCondition(*path, "p.path"));
        query.sql += " AND ";
    }
    append(query, {"p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=?", {tagID}});
    query.sql += includeJunk
                     ? ");"
                     : ") AND p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0);";
    return query;
}

namespace
{

// The WHERE part shared by the row and count queries of a caller's condition.
void appendConditionClause(BoundQuery& query, const BoundQuery& condition, bool includeJunk,
                           const PathFilter& path)
{
    const bool hasCondition = !condition.sql.empty();
    if (includeJunk && !hasCondition && !path) return;
    query.sql += " WHERE ";
    if (hasCondition)
    {
        append(query, condition);
        if (path) query.sql += " AND ";
    }
    if (path) append(query, makePathCondition(*path, "p.path"));
    if (!includeJunk)
        query.sql += (hasCondition || path) ? std::string(" AND ") + kJunkCondition : kJunkCondition;
}

} // namespace

BoundQuery buildPresetListQuery(const BoundQuery& condition, bool includeJunk, const PathFilter& path,
                                bool sortByName)
{
    BoundQuery query{
        "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN main.tagMap m ON "
        "m.presetID = p.presetID  AND m.tagID < " +
            std::string(kTagBound),
        {}};
    appendConditionClause(query, condition, includeJunk, path);
    query.sql += sortByName ? kSortSuffix : ";";
    return query;
}

BoundQuery buildPresetCountQuery(const BoundQuery& condition, bool includeJunk, const PathFilter& path)
{
    BoundQuery query{"SELECT COUNT(*) FROM main.presets p LEFT JOIN main.tagMap m ON m.presetID = p.presetID "
                     " AND m.tagID < " +
                         std::string(kTagBound),
                     {}};
    appendConditionClause(query, condition, includeJunk, path);
    query.sql += ";";
    return query;
}

BoundQuery buildDuplicateNameCountQuery(const PathFilter& path)
{
    BoundQuery query{"SELECT COUNT(p.presetID) FROM presets p WHERE p.name IN (SELECT p.name FROM presets p ",
                     {}};
    if (path)
    {
        query.sql += "WHERE ";
        append(query, makePathCondition(*path, "p.path"));
        query.sql += " ";
    }
    query.sql += "GROUP BY p.name HAVING COUNT(*) > 1);";
    return query;
}

BoundQuery buildDuplicateNameListQuery(const PathFilter& path)
{
    BoundQuery query{"SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM presets p LEFT JOIN tagMap m "
                     "ON m.presetID = "
                     "p.presetID AND m.tagID < " +
                         std::string(kTagBound) + " WHERE ",
                     {}};
    if (path)
    {
        append(query, makePathCondition(*path, "p.path"));
        query.sql += " AND ";
    }
    query.sql += "p.name IN (SELECT name FROM presets GROUP BY name HAVING COUNT(name) > 1) ORDER BY p.name "
                 "COLLATE NOCASE";
    return query;
}

BoundQuery buildPresetTotalQuery(const PathFilter& path)
{
    return wholeDatabaseQuery("SELECT COUNT(*) FROM main.presets p", path);
}

BoundQuery buildMaxPresetIDQuery(const PathFilter& path)
{
    return wholeDatabaseQuery("SELECT MAX(p.presetID) FROM main.presets p", path);
}

BoundQuery buildAllPresetsQuery(const PathFilter& path)
{
    return wholeDatabaseQuery("SELECT p.presetID, p.name, p.path, p.format FROM main.presets p", path);
}

BoundQuery buildPresetExistsQuery(int64_t presetID, const PathFilter& path)
{
    BoundQuery query{"SELECT COUNT(*) FROM main.presets p WHERE p.presetID = ?", {presetID}};
    if (path)
    {
        query.sql += " AND ";
        append(query, makePathCondition(*path, "p.path"));
    }
    query.sql += ";";
    return query;
}

} // namespace HB_Presets
