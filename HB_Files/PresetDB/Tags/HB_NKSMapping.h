#pragma once
// Reading the product's NKS map file (".nksmap") into the NKS tables of the tags database being
// built. Each line "Keyword, 'value', ..." maps the product's categories, features and
// characters to NKS types and modes, or names the map's kind ("Synth" or "FX") and NKS version;
// every NKS value is checked against the NKS vocabularies of the map's kind and version at that
// line. A bad line is logged with its number, counted and skipped; the reading goes on.

#include <cstdint>
#include <string>
#include <vector>

namespace HB_Sqlite
{
class Database;
}

namespace HB_Tags
{

// The line's parts: the keyword first, then the values still in their delimiters.
using MapLine = std::vector<std::string>;

// Reads the file into the tables; SQLite errors of the globals row and a file that cannot be
// read are thrown (they end the build).
void NKSMapping(const std::string& nksMapPath, HB_Sqlite::Database& connection);
void setNKSKind(int32_t kind, HB_Sqlite::Database& connection);
void setNKSVersion(int32_t version, HB_Sqlite::Database& connection);

// One row each; 0 when written, 1 when not (the reason logged with the line number).
int createTypeMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t mapType,
                  int32_t kind, int32_t version);
int createFeatureOrApplicationMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection,
                                  int32_t kind, int32_t version);
int createCharacterMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t kind,
                       int32_t version);
int createCategoryModeMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t kind,
                          int32_t version);
int addPreDefinedType(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t kind,
                      int32_t version);
int addPreDefinedMode(int lineNumber, const std::string& value, HB_Sqlite::Database& connection, int32_t kind,
                      int32_t version);

} // namespace HB_Tags
