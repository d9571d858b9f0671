#pragma once
// A query's rows as "a|b|c" lines, for comparing database contents in one expectation.

#include "PresetDB/Sqlite/HB_Sqlite.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace PresetDbTest
{

// A NULL column reads as nullText when one is given, else as columnText gives it.
inline std::vector<std::string> queryRows(HB_Sqlite::Database& database, const char* sql,
                                          const char* nullText = nullptr)
{
    HB_Sqlite::Statement select(database, sql);
    std::vector<std::string> result;
    while (select.step() == SQLITE_ROW)
    {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(select.get()); ++c)
        {
            const bool null = nullText && sqlite3_column_type(select.get(), c) == SQLITE_NULL;
            row += (c ? "|" : "") + (null ? std::string(nullText) : HB_Sqlite::columnText(select, c));
        }
        result.push_back(row);
    }
    return result;
}

} // namespace PresetDbTest
