/*
 * Reads an NKS map file line by line and stores what it says as rows of the NKS tables. NKSMapping
 * offers each line that is neither blank nor a comment to readSettingLine, which takes the kind
 * and version keywords, and otherwise to readMapLine, which checks keyword and value count.
 * insertMapLine then picks the function for the keyword, which checks the NKS names and writes
 * through insertRow. Reading carries kind, version and error count from line to line, so a setting
 * acts only on the lines after it. A bad map line is logged and counted, while an unreadable file
 * or a failed tagGlobals update throws.
 */
#include "PresetDB/Tags/HB_NKSMapping.h"

#include "Core/Log/HB_STD_Log.h"
#include "NKS/NKS_Types.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>

namespace HB_Tags
{

namespace
{

// Both numbers are written to tagGlobals.NKSKind, so changing them changes the meaning of
// databases that already exist.
constexpr int32_t kInstrument = 0;
constexpr int32_t kEffect = 1;

std::string trimmed(std::string_view text)
{
    // The cast matters for bytes above 127, as in UTF-8 names: std::isspace is undefined for
    // negative values.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The result holds at least one part, so front() is valid even for an empty line. Empty parts are
// kept: "a,,b" gives three, and a trailing comma adds an empty one. Delimiters are not looked at,
// so a comma inside a value splits it too.
MapLine splitLine(std::string_view line)
{
    MapLine parts;
    for (;;)
    {
        const size_t comma = line.find(',');
        parts.push_back(trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) return parts;
        line.remove_prefix(comma + 1);
    }
}

// The value between its two delimiters; a part too short to hold both (even an empty one) gives
// an empty value.
std::string valueOf(const std::string& part)
{
    // A quoted "Bass" has 6 characters, so the 4 from position 1 remain. Which characters the
    // delimiters are is not checked.
    return part.size() < 2 ? std::string() : part.substr(1, part.size() - 2);
}

std::string readWhole(const std::string& path)
{
    // Binary mode leaves the line ends as they are in the file; NKSMapping splits at both kinds
    // itself.
    std::ifstream file(path, std::ios::binary);
    // Throwing keeps an unreadable file apart from an empty one, which is a valid map without
    // rows.
    if (!file) throw std::runtime_error("could not read the NKS map file " + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Binds the texts after the optional leading integer and steps once; 0 when the row was written.
// The operation's messages carry the line number, except an SQLite message given without "%d".
struct RowInsert
{
    const char* sql;
    // Formatted with the line number and then the result code of the step, so it needs two integer
    // places in that order.
    const char* stepMessage;
    const char* sqliteMessage;
    // Must agree with the places in sqliteMessage, because the arguments are matched to them by
    // position.
    bool sqliteMessageHasLine;
};

// SQLite exceptions end here and become a 1, so one refused row does not stop the rest of the file
// and the caller can add the result to its error count. The texts must stand in the order of the
// placeholders.
int insertRow(int lineNumber, HB_Sqlite::Database& connection, const RowInsert& insert,
              const std::vector<std::string>& texts, const int64_t* leadingInteger = nullptr)
{
    try
    {
        HB_Sqlite::Statement statement(connection, insert.sql);
        int index = 1;
        // With a leading integer the texts start at parameter 2, without one at parameter 1.
        if (leadingInteger) statement.bind(index++, *leadingInteger);
        for (const std::string& text : texts)
            statement.bind(index++, text);
        // step returns its error code instead of throwing, so a broken constraint is reported just
        // below; the catch handles failures to prepare or bind.
        int code = statement.step();
        if (code == SQLITE_DONE) return 0;
        HB_STD::debugPrint(insert.stepMessage, lineNumber, code);
        return 1;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        if (insert.sqliteMessageHasLine)
            HB_STD::debugPrint(insert.sqliteMessage, lineNumber, e.what());
        else
            HB_STD::debugPrint(insert.sqliteMessage, e.what());
        return 1;
    }
}

// Shared by the maps that lead from one name to one mode. The statement must take the name first
// and the mode second, while invalidMessage shows them the other way round.
int modeRow(int lineNumber, HB_Sqlite::Database& connection, const std::string& name, const std::string& mode,
            int32_t kind, int32_t version, const char* invalidMessage, const RowInsert& insert)
{
    if (!isCorrectNKSMode(mode, kind != kInstrument, version))
    {
        HB_STD::debugPrint(invalidMessage, lineNumber, mode.c_str(), name.c_str());
        return 1;
    }
    return insertRow(lineNumber, connection, insert, {name, mode});
}

// What has been read so far. The defaults apply when a file has map lines before its settings:
// those lines are reported but still handled, as an instrument of NKS version 1.5 (value 1).
struct Reading
{
    int32_t kind = kInstrument;
    int32_t version = 1;
    bool kindGiven = false;
    bool versionGiven = false;
    // Set at the first recognized map keyword, so a missing kind and version add at most two
    // errors per file, not two per line.
    bool warned = false;
    int errors = 0;
};

// The map keywords with the number of values each expects.
struct MapKeyword
{
    const char* name;
    // Counts the values only, not the keyword in front of them.
    size_t values;
};

// A name added here also needs its own branch in insertMapLine, where a keyword without one is
// treated as "Mode". "Category" may also come with 3 values, which readMapLine allows separately.
constexpr MapKeyword kMapKeywords[] = {
    {"Category", 4},  {"MonoCategory", 4}, {"PolyCategory", 4}, {"Feature", 2}, {"Application", 2},
    {"Character", 2}, {"CategoryMode", 3}, {"Type", 2},         {"Mode", 1},
};

// The comparison is exact, including case; null means the keyword is unknown.
const MapKeyword* findMapKeyword(const std::string& keyword)
{
    for (const MapKeyword& entry : kMapKeywords)
        if (keyword == entry.name) return &entry;
    return nullptr;
}

// Relies on readMapLine having checked the keyword and the number of values, since the functions
// called here index into parts without a check of their own.
int insertMapLine(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection,
                  const Reading& reading)
{
    const std::string& keyword = parts.front();
    // The three category keywords share one table and differ in the maptype stored with the row:
    // 0, 1 or 2.
    if (keyword == "Category")
        return createTypeMap(lineNumber, parts, connection, 0, reading.kind, reading.version);
    if (keyword == "MonoCategory")
        return createTypeMap(lineNumber, parts, connection, 1, reading.kind, reading.version);
    if (keyword == "PolyCategory")
        return createTypeMap(lineNumber, parts, connection, 2, reading.kind, reading.version);
    // Feature and Application write to the same table. The constant kind equals reading.kind here,
    // because readMapLine has turned away the keyword that does not fit.
    if (keyword == "Feature")
        return createFeatureOrApplicationMap(lineNumber, parts, connection, kInstrument, reading.version);
    if (keyword == "Application")
        return createFeatureOrApplicationMap(lineNumber, parts, connection, kEffect, reading.version);
    if (keyword == "Character")
        return createCharacterMap(lineNumber, parts, connection, reading.kind, reading.version);
    if (keyword == "CategoryMode")
        return createCategoryModeMap(lineNumber, parts, connection, reading.kind, reading.version);
    if (keyword == "Type")
        return addPreDefinedType(lineNumber, parts, connection, reading.kind, reading.version);
    // "Mode" is the one keyword left, and its function takes the single value instead of the whole
    // line.
    return addPreDefinedMode(lineNumber, parts[1], connection, reading.kind, reading.version);
}

// Checks run from keyword to settings to kind to value count. Missing settings are counted but let
// the line go on; the other failures add one error and drop it.
void readMapLine(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, Reading& reading)
{
    const std::string& keyword = parts.front();
    const MapKeyword* mapKeyword = findMapKeyword(keyword);
    if (!mapKeyword)
    {
        HB_STD::debugPrint("ERROR(line %d): keyword %s not recognized.", lineNumber, keyword.c_str());
        ++reading.errors;
        return;
    }
    if (!reading.warned)
    {
        reading.warned = true;
        if (!reading.kindGiven)
        {
            HB_STD::debugPrint("ERROR: NKSMap needs 'Synth' or 'FX' before map keywords.");
            ++reading.errors;
        }
        if (!reading.versionGiven)
        {
            HB_STD::debugPrint(
                "ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords.");
            ++reading.errors;
        }
    }
    const bool isFeature = keyword == "Feature";
    // Feature belongs to instrument maps and Application to effect maps. Without a kind line the
    // default is instrument, so Application is then turned away.
    if ((isFeature && reading.kind != kInstrument) ||
        (keyword == "Application" && reading.kind == kInstrument))
    {
        const std::string format = std::string("ERROR(line %d): used keyword %s in an effect!") +
                                   (isFeature ? " use 'Application' instead." : " use 'Feature' instead.");
        HB_STD::debugPrint(format.c_str(), lineNumber, keyword.c_str());
        ++reading.errors;
        return;
    }
    const size_t values = parts.size() - 1;
    // A Category line with three values has no subtype and is stored with an empty one;
    // MonoCategory and PolyCategory need all four.
    const bool countFits = values == mapKeyword->values || (keyword == "Category" && values == 3);
    if (!countFits)
    {
        HB_STD::debugPrint("ERROR(line %d): keyword %s expects %d arguments.", lineNumber, keyword.c_str(),
                           static_cast<int>(mapKeyword->values));
        ++reading.errors;
        return;
    }
    // The insert functions return 0 or 1, so a line that fails here adds one error.
    reading.errors += insertMapLine(lineNumber, parts, connection, reading);
}

// The kind and version keywords; false for any other line.
bool readSettingLine(const std::string& keyword, HB_Sqlite::Database& connection, Reading& reading)
{
    // The version is kept as a number in order of release: 0 for 1.0, 1 for 1.5 and 2 for 2.0.
    static constexpr struct
    {
        const char* keyword;
        bool isKind;
        int32_t value;
        const char* message;
    } kSettings[] = {
        {"Synth", true, kInstrument, "NKSMapping: Synth"},
        {"FX", true, kEffect, "NKSMapping: FX"},
        {"NKSVersion=1.0", false, 0, "NKSMapping: NKS Version 1.0"},
        {"NKSVersion=1.5", false, 1, "NKSMapping: NKS Version 1.5"},
        {"NKSVersion=2.0", false, 2, "NKSMapping: NKS Version 2.0"},
    };
    for (const auto& setting : kSettings)
    {
        // The whole first part must match, so "NKSVersion = 1.5" with spaces is not a setting and
        // is then reported as an unknown keyword.
        if (keyword != setting.keyword) continue;
        (setting.isKind ? reading.kind : reading.version) = setting.value;
        (setting.isKind ? reading.kindGiven : reading.versionGiven) = true;
        HB_STD::debugPrint(setting.message);
        // The setting goes to the database as well as to reading. A failure here is not caught, so
        // it ends the whole run.
        if (setting.isKind)
            setNKSKind(setting.value, connection);
        else
            setNKSVersion(setting.value, connection);
        return true;
    }
    return false;
}

// The statement needs exactly one placeholder. Without a WHERE clause the updates reach every row
// of tagGlobals; an empty table still counts as success, with nothing stored.
void setGlobal(const char* sql, int32_t value, HB_Sqlite::Database& connection)
{
    HB_Sqlite::Statement update(connection, sql);
    update.bind(1, static_cast<int64_t>(value));
    int code = update.step();
    // step does not throw, so the failure has to be raised here by hand.
    if (code != SQLITE_DONE) HB_Sqlite::throwError(connection.handle(), code);
}

} // namespace

void setNKSKind(int32_t kind, HB_Sqlite::Database& connection)
{
    setGlobal("UPDATE tagGlobals SET NKSKind=?;", kind, connection);
}

// Takes the stored number, not the version itself: 1 means NKS 1.5.
void setNKSVersion(int32_t version, HB_Sqlite::Database& connection)
{
    setGlobal("UPDATE tagGlobals SET NKSVersion=?;", version, connection);
}

// Adds to what the tables already hold and deletes nothing first. No transaction is begun here, so
// unless the caller has one open, each row is committed on its own and stays when a later line
// throws.
void NKSMapping(const std::string& nksMapPath, HB_Sqlite::Database& connection)
{
    // Reading comes before the first write, so a missing file leaves the database untouched.
    const std::string text = readWhole(nksMapPath);
    // Matches the default version in Reading, so the stored version also fits the checks for a
    // file that names none.
    setNKSVersion(1, connection);
    Reading reading;
    std::string_view rest(text);
    for (int lineNumber = 1;; ++lineNumber)
    {
        // Either character ends a line; the empty piece between the two of a "\r\n" pair is
        // skipped by the next test.
        const size_t end = rest.find_first_of("\r\n");
        const std::string line = trimmed(rest.substr(0, end));
        // A single leading slash is enough to make a line a comment.
        if (!line.empty() && line.front() != '/')
        {
            const MapLine parts = splitLine(line);
            if (!readSettingLine(parts.front(), connection, reading))
                readMapLine(lineNumber, parts, connection, reading);
        }
        // The test comes after the line is handled, so a last line without a line end is still
        // read.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    HB_STD::debugPrint("nksmap file '%s' parsed with %d errors.", nksMapPath.c_str(), reading.errors);
}

// Needs at least four parts: the keyword, category, subcategory and type. The NKS pair is checked
// before anything is written; the category names are stored as they come.
int createTypeMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t mapType,
                  int32_t kind, int32_t version)
{
    const std::string category = valueOf(parts[1]), subCategory = valueOf(parts[2]), type = valueOf(parts[3]);
    // A missing subtype is stored as an empty text, not as NULL.
    const std::string subType = parts.size() > 4 ? valueOf(parts[4]) : std::string();
    if (!isCorrectNKSType(type, subType, kind != kInstrument, version))
    {
        HB_STD::debugPrint("ERROR(%d): '%s':'%s' is not a correct NKS type! (mapped from '%s':'%s')",
                           lineNumber, type.c_str(), subType.c_str(), category.c_str(), subCategory.c_str());
        return 1;
    }
    // insertRow takes a pointer to a 64-bit integer, so the widened value needs a variable that
    // lives through the call.
    const int64_t mapTypeValue = mapType;
    return insertRow(lineNumber, connection,
                     {"INSERT INTO NKSTypes(maptype,category,subcategory,type,subtype) VALUES(?,?,?,?,?);",
                      "ERROR(line %d): createTypeMap - query returned %d",
                      "ERROR(line %d): createTypeMap - sqlite error:%s\n", true},
                     {category, subCategory, type, subType}, &mapTypeValue);
}

// The name goes into the feature column for applications too; kind serves only the mode check and
// is not stored.
int createFeatureOrApplicationMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection,
                                  int32_t kind, int32_t version)
{
    return modeRow(lineNumber, connection, valueOf(parts[1]), valueOf(parts[2]), kind, version,
                   "ERROR(line %d): '%s' is not a correct NKS mode! (mapped from feature:'%s')",
                   {"INSERT INTO NKSFeatureApplicationModes(feature,mode) VALUES(?,?);",
                    "ERROR(line %d): createFeatureOrApplicationMap - query returned %d",
                    "ERROR(line %d): createFeatureApplicationMap - sqlite error:%s\n", true});
}

// Differs from the feature map only in its table and messages; the check and the insert are those
// of modeRow.
int createCharacterMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t kind,
                       int32_t version)
{
    return modeRow(lineNumber, connection, valueOf(parts[1]), valueOf(parts[2]), kind, version,
                   "ERROR(line %d): '%s' is not a correct NKS mode! (mapped from character:'%s')",
                   {"INSERT INTO NKSCharacterModes(character,mode) VALUES(?,?);",
                    "ERROR(line %d): createCharacterMap - query returned %d",
                    "ERROR(line %d): createCharacterMap - sqlite error:%s\n", true});
}

// Has two names in front of the mode, so it makes the check itself instead of going through
// modeRow, which takes one.
int createCategoryModeMap(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t kind,
                          int32_t version)
{
    const std::string category = valueOf(parts[1]), subCategory = valueOf(parts[2]), mode = valueOf(parts[3]);
    if (!isCorrectNKSMode(mode, kind != kInstrument, version))
    {
        HB_STD::debugPrint("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from '%s':'%s')",
                           lineNumber, mode.c_str(), category.c_str(), subCategory.c_str());
        return 1;
    }
    return insertRow(lineNumber, connection,
                     {"INSERT INTO NKSCategoryModes(category,subcategory,mode) VALUES(?,?,?);",
                      "ERROR(line %d): createCategoryModeMap - query returned %d",
                      "ERROR(line %d): createCategoryModeMap - sqlite error:%s\n", true},
                     {category, subCategory, mode});
}

// Stores a type and subtype that nothing is mapped from, so both values must pass the NKS check
// together.
int addPreDefinedType(int lineNumber, const MapLine& parts, HB_Sqlite::Database& connection, int32_t kind,
                      int32_t version)
{
    const std::string type = valueOf(parts[1]), subType = valueOf(parts[2]);
    if (!isCorrectNKSType(type, subType, kind != kInstrument, version))
    {
        HB_STD::debugPrint("ERROR(line %d):  '%s':'%s' is not a correct predefined NKS type!", lineNumber,
                           type.c_str(), subType.c_str());
        return 1;
    }
    return insertRow(lineNumber, connection,
                     {"INSERT INTO NKSPreDefinedTypes(type,subtype) VALUES(?,?);",
                      "ERROR(line %d): addPreDefinedType - query returned %d",
                      "ERROR(line %d): addPreDefinedType - sqlite error:%s\n", true},
                     {type, subType});
}

// The value arrives with its delimiters still on, as splitLine left it.
int addPreDefinedMode(int lineNumber, const std::string& value, HB_Sqlite::Database& connection, int32_t kind,
                      int32_t version)
{
    const std::string mode = valueOf(value);
    if (!isCorrectNKSMode(mode, kind != kInstrument, version))
    {
        HB_STD::debugPrint("ERROR(line %d): '%s' is not a correct predefinded NKS mode!", lineNumber,
                           mode.c_str());
        return 1;
    }
    // The SQLite message has no place for a line number, hence the false at the end.
    return insertRow(lineNumber, connection,
                     {"INSERT INTO NKSPreDefinedModes(mode) VALUES(?);",
                      "ERROR(line %d): addPreDefinedMode - query returned %d\n",
                      "Tags::addPreDefinedMode - sqlite error:%s\n", false},
                     {mode});
}

} // namespace HB_Tags
