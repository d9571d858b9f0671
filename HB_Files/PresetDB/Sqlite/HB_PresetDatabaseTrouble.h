#pragma once
/* What the preset manager tells the user when a preset database file cannot be used, by cause:
   another program holds its lock past the busy timeout, the file or its folder may not be
   written, the disk is full, or the file is damaged. A damaged file is an index that a scan
   rebuilds, so it is moved aside (kept for inspection) and made anew; the user hears of that once
   as well. */

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

class PresetListEditor;

enum class HB_PresetDatabaseTrouble
{
    kLocked,     // another connection held its lock past the busy timeout
    kPermission, // the file or its folder cannot be opened or written
    kDamaged,    // not a database, or a malformed one
    kDiskFull,   // a write found no room left
};

HB_PresetDatabaseTrouble presetDatabaseTroubleOf(const std::exception& error);

// The alert "Preset Database not accessible", its text chosen by the trouble.
void tellPresetDatabaseTrouble(PresetListEditor& editor, HB_PresetDatabaseTrouble trouble,
                               const std::filesystem::path& databaseFile, const std::string& message);
// The note that a damaged file was kept and the index is rebuilt; favourites empty when there is
// no copy of the marks to restore.
void tellPresetDatabaseRebuilt(PresetListEditor& editor, const std::filesystem::path& databaseFile,
                               const std::filesystem::path& kept, const std::filesystem::path& favourites);

// Renames the file (and its write-ahead log) to "<file>.damaged-<UTC time>" and drops its shared
// memory index; the kept name, or none when the file could not be moved.
std::optional<std::filesystem::path> moveDamagedDatabaseAside(const std::filesystem::path& databaseFile);
