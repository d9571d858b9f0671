/*
 * Sorts a failed preset database operation by cause, tells the user about it in their language,
 * and sets a damaged file aside. presetDatabaseTroubleOf turns a caught exception into a cause,
 * and tellPresetDatabaseTrouble turns that cause into a text. Both tell functions go through
 * fillIn, which translates the English text first and puts the values in afterwards. The path that
 * moveDamagedDatabaseAside returns is what tellPresetDatabaseRebuilt shows as the kept file.
 */
#include "PresetDB/Sqlite/HB_PresetDatabaseTrouble.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FilesystemSupport.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kTroubleTitle = "Preset Database not accessible";

// The returned text is both the translation key and the format template, so a changed word here
// needs the same change in the translations.
const char* troubleText(HB_PresetDatabaseTrouble trouble)
{
    switch (trouble)
    {
    case HB_PresetDatabaseTrouble::kLocked:
        return "The preset database is locked by another program. Close it or wait until it is done, then "
               "restart. Path: '{path}' Error: '{message}'";
    case HB_PresetDatabaseTrouble::kDamaged:
        return "The preset database is damaged and could not be made anew. Path: '{path}' Error: '{message}'";
    case HB_PresetDatabaseTrouble::kDiskFull:
        return "The disk holding the preset database is full. Make room on it, then restart. Path: '{path}' "
               "Error: '{message}'";
    case HB_PresetDatabaseTrouble::kPermission:
        break;
    }
    return "Please fix permission, then restart. Path: '{path}' Error: '{message}'";
}

// The translated text with its named values; a translation with broken braces is shown as it stands.
template <class... Args> std::string fillIn(PresetListEditor& editor, const char* key, Args&&... args)
{
    std::string text = editor.translate(key);
    try
    {
        // fmt::runtime is needed because the translated text is known only at run time; named
        // values let a translation put them in another order.
        return fmt::format(fmt::runtime(text), std::forward<Args>(args)...);
    }
    catch (const fmt::format_error&)
    {
        return text;
    }
}

} // namespace

HB_PresetDatabaseTrouble presetDatabaseTroubleOf(const std::exception& error)
{
    namespace ex = HB_Sqlite::exceptions;
    // A dynamic_cast on a pointer gives null on a mismatch, so exceptions from outside SQLite pass
    // through these tests unharmed.
    if (dynamic_cast<const ex::busy*>(&error) || dynamic_cast<const ex::locked*>(&error))
        return HB_PresetDatabaseTrouble::kLocked;
    if (dynamic_cast<const ex::corrupt*>(&error) || dynamic_cast<const ex::notadb*>(&error))
        return HB_PresetDatabaseTrouble::kDamaged;
    if (dynamic_cast<const ex::full*>(&error)) return HB_PresetDatabaseTrouble::kDiskFull;
    // a write that found no room is most often an I/O error, with the system's reason behind it
    const auto* failed = dynamic_cast<const HB_Sqlite::sqlite_exception*>(&error);
    if (failed && (failed->systemError() == ENOSPC || failed->systemError() == EDQUOT))
        return HB_PresetDatabaseTrouble::kDiskFull;
    // The fallback for whatever matched nothing above: an ioerr with ENOSPC has already left as
    // kDiskFull, while one with EACCES ends here.
    return HB_PresetDatabaseTrouble::kPermission;
}

void tellPresetDatabaseTrouble(PresetListEditor& editor, HB_PresetDatabaseTrouble trouble,
                               const fs::path& databaseFile, const std::string& message)
{
    const std::string text = fillIn(editor, troubleText(trouble), fmt::arg("path", databaseFile.string()),
                                    fmt::arg("message", message));
    editor.showFilledMessage(kTroubleTitle, text, 1, 0);
}

void tellPresetDatabaseRebuilt(PresetListEditor& editor, const fs::path& databaseFile, const fs::path& kept,
                               const fs::path& favourites)
{
    const char* key = favourites.empty()
                          ? "The preset database '{path}' was damaged. It is kept as '{kept}' and made anew "
                            "from your preset folders."
                          : "The preset database '{path}' was damaged. It is kept as '{kept}' and made anew "
                            "from your preset folders; your favourites come back from '{favourites}'.";
    // The shorter text has no '{favourites}'; fmt ignores a named argument that goes unused, so
    // one call serves both texts.
    const std::string text =
        fillIn(editor, key, fmt::arg("path", databaseFile.string()), fmt::arg("kept", kept.string()),
               fmt::arg("favourites", favourites.string()));
    HB_STD::debugPrintText(text);
    editor.showFilledMessage("Preset Database rebuilt", text, 1, 0);
}

// Connections to the file must be closed before this call, or SQLite would go on using the renamed
// file.
std::optional<fs::path> moveDamagedDatabaseAside(const fs::path& databaseFile)
{
    std::error_code error;
    const fs::path kept = HB_FilesystemSupport::freeDamagedName(databaseFile);
    // The main file moves first: if that fails, its log and index still lie beside it and nothing
    // has changed.
    fs::rename(databaseFile, kept, error);
    if (error)
    {
        HB_STD::debugPrintFmt("ERROR: the damaged preset database {} cannot be moved aside: {}",
                              databaseFile.string(), error.message());
        return std::nullopt;
    }
    // the log belongs to the damaged file; the shared index is made again from the new one
    fs::rename(databaseFile.string() + "-wal", kept.string() + "-wal", error);
    // Errors of these last two steps are ignored, since a database without write-ahead logging has
    // neither file.
    fs::remove(databaseFile.string() + "-shm", error);
    HB_STD::debugPrintFmt("the damaged preset database {} is kept as {}", databaseFile.string(),
                          kept.string());
    return kept;
}
