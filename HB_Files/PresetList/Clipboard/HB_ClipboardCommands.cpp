/*
 * Plans and runs the copying and moving of files, folders and preset folders into a destination
 * folder. Planning turns each source into a CommandItem whose state says whether its target is
 * free, taken or the source itself; findConflicts then lists the taken ones, and a single
 * ConflictAnswer passed to runCopy or runMove settles them all. Both runs first turn state and
 * answer into flags on the items, serve the plain targets, and choose numbered names last. The
 * result stays in the items: finalTarget is the path used, ok tells of failure. A copy with a
 * database gathers most new files for one addPresets call, while a move updates the database item
 * by item and refreshes the list once at the end.
 */
#include "PresetList/Clipboard/HB_ClipboardCommands.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFolder.h"

#include <fmt/format.h>

#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace HB_Clipboard_Detail
{

namespace
{

// Removes one separator: "/a/b/" becomes "/a/b", and "/" alone stays. uniqueTarget depends on
// this, since the filename of "/a/b/" would be empty.
std::string withoutTrailingSeparator(std::string path)
{
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Anything at all, a dangling link included; an unreadable status counts as taken.
bool isTaken(const fs::path& path)
{
    // A missing path may be reported through the error code too, so that one error has to mean
    // free. Others, such as a denied permission, count as taken, which leads to another name and
    // not to writing there.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return error ? error != std::errc::no_such_file_or_directory : fs::exists(status);
}

// Equality is tested first because the source exists and would otherwise look like a conflict.
// Pasting "/a/x.pre" into "/a" gives the target "/a/x.pre", hence kTargetIsSource: a copy then
// gets a numbered name and a move leaves the file alone.
uint32_t stateFor(const fs::path& target, const fs::path& nameSource)
{
    if (target == nameSource) return CommandItem::kTargetIsSource;
    return isTaken(target) ? CommandItem::kTargetExists : CommandItem::kTargetFree;
}

// A limit of 0 in the list means none and is translated to the constant the naming helpers expect.
size_t nameLimit(const ModulePresetList& list)
{
    return list.maxNameLength ? list.maxNameLength : HB_STD::kNoNameLimit;
}

// Goes by the recorded state and not by the disk, so a target that was free at planning is not
// skipped by a copy even if it is taken by now.
bool isLeftOut(const CommandItem& item, ConflictAnswer answer)
{
    return answer == kSkip && item.state == CommandItem::kTargetExists;
}

// An item whose target is its own source gets a unique name whatever the answer, because replacing
// would trash the source. kSkip sets no flag on a conflict; isLeftOut filters it later.
void prepareConflicts(CommandList& commands, ConflictAnswer answer)
{
    for (CommandItem& item : commands.items)
    {
        if (item.state == CommandItem::kTargetIsSource) item.needsUniqueName = true;
        if (item.state != CommandItem::kTargetExists) continue;
        if (answer == kKeepBoth) item.needsUniqueName = true;
        // the old target is trashed only once the new content exists beside it
        if (answer == kReplace) item.replacesTarget = true;
    }
}

// Puts new content at the item's final target: produce fills a hidden path beside it, then the list
// trashes the old target and the new content is renamed into its place. Any failure before the
// rename leaves the old target where it was.
bool replaceTarget(ModulePresetList& list, const CommandItem& item, const std::function<bool(const fs::path&)>& produce,
                   const std::function<void(const fs::path&)>& withdraw)
{
    const fs::path target(item.finalTarget);
    // For "/p/Pad.pre" the staging path is "/p/.Pad.pre.replacing", or a numbered variant if that
    // is taken. It lies in the target's own folder so that the final rename stays within one file
    // system.
    const std::string hidden = "." + target.filename().string() + ".replacing";
    const auto staging = HB_STD::uniquePath(
        target.parent_path(), hidden, [&hidden](int32_t n) { return fmt::format("{} {}", hidden, n); }, 2);
    if (!staging || !produce(*staging)) return false;
    // The trash step comes after produce, so failed production costs the old target nothing. If
    // trashing fails, withdraw undoes the staging: a copy is deleted, a moved source goes back.
    if (!list.trashPath(target))
    {
        HB_STD::debugPrintFmt("ERROR: Can not replace '{}': it could not be moved to the trash.", target.string());
        withdraw(*staging);
        return false;
    }
    std::error_code error;
    fs::rename(*staging, target, error);
    if (!error) return true;
    HB_STD::debugPrintFmt("ERROR: Can not replace '{}': the new content stays at '{}' - {}.", target.string(),
                          staging->string(), error.message());
    // withdraw is not called at this point: the old target is already in the trash, and after a
    // move the hidden path holds the source's content.
    return false;
}

// A preset folder's presets side by side in a new folder.
bool copyPresetFolderInto(const std::vector<CommandItem::PresetSource>& presets, const fs::path& target)
{
    // create_directory returns false without an error when the folder already exists, so this does
    // not merge into an existing folder.
    std::error_code error;
    if (!fs::create_directory(target, error)) return false;
    for (const CommandItem::PresetSource& preset : presets)
        if (!fs::copy_file(preset.path, target / preset.path.filename(), fs::copy_options::none, error))
            return false;
    return true;
}

// A preset folder item has an empty source path, so its presets are copied one by one from the
// list it carries.
bool copyReplacing(ModulePresetList& list, const CommandItem& item)
{
    return replaceTarget(
        list, item,
        [&item](const fs::path& staging) {
            return item.kind == CommandItem::kPresetFolder ? copyPresetFolderInto(item.getPresetFolderPresets(), staging)
                                                           : HB_FilesystemSupport::copy(item.source, staging);
        },
        [](const fs::path& staging) {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
        });
}

// Once staged, the source is gone from its old place; withdrawing therefore moves it back and must
// not delete it.
bool moveReplacing(ModulePresetList& list, const CommandItem& item)
{
    return replaceTarget(
        list, item, [&item](const fs::path& staging) { return HB_FilesystemSupport::move(item.source, staging); },
        [&item](const fs::path& staging) { HB_FilesystemSupport::move(staging, item.source); });
}

// An id of 0 or below is turned into an empty optional, which callers can test directly.
std::optional<int64_t> addToDatabase(HB_Presets::Database& database, const fs::path& file)
{
    const int64_t id = database.addPreset(file.string(), 0, false).first;
    return id > 0 ? std::optional<int64_t>(id) : std::nullopt;
}

// The files below a folder that is new to the database (links not followed).
void addFolderToDatabase(HB_Presets::Database& database, const fs::path& folder)
{
    std::error_code error;
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error))
        if (at->symlink_status(error).type() == fs::file_type::regular) addToDatabase(database, at->path());
}

// A copy that replaced its target registers what it wrote, with the favourite marks of the sources.
void registerReplacement(HB_Presets::Database& database, const CommandItem& item)
{
    // The marks are carried over only if the copy got an id and the source is known to the
    // database; otherwise the copy is registered without them.
    auto registerFile = [&database](const fs::path& source, const fs::path& copy) {
        const auto newId = addToDatabase(database, copy);
        const auto sourceId = database.getPresetIDForPath(source.string());
        if (newId && sourceId) database.copyFavourite(*sourceId, *newId);
    };
    if (item.kind == CommandItem::kPresetFolder)
    {
        for (const CommandItem::PresetSource& preset : item.getPresetFolderPresets())
            registerFile(preset.path, fs::path(item.finalTarget) / preset.path.filename());
        return;
    }
    if (item.kind == CommandItem::kFile)
    {
        registerFile(item.source, item.finalTarget);
        return;
    }
    std::error_code error;
    // Walks the copy and not the source, so what gets registered is what was written. The source
    // is found by the relative path: "/p/Bass/Sub/a.pre" below the target "/p/Bass" belongs to
    // "Sub/a.pre" below item.source.
    for (fs::recursive_directory_iterator at(item.finalTarget, error), end; !error && at != end;
         at.increment(error))
        if (at->symlink_status(error).type() == fs::file_type::regular)
            registerFile(fs::path(item.source) / fs::relative(at->path(), item.finalTarget), at->path());
}

// Items that need a numbered name wait until the plain ones are copied. With "Pad.pre" and "Pad
// 2.pre" in one selection, numbering the first at once could take the name the second is about to
// use.
void copyWithoutDatabase(CommandList& commands, ConflictAnswer answer)
{
    std::vector<CommandItem*> deferred;
    for (CommandItem& item : commands.items)
    {
        if (isLeftOut(item, answer)) continue;
        // The disk is asked again because planning saw an earlier state: "/a/x.pre" and "/b/x.pre"
        // pasted into "/d" are both planned as free, but the second finds "/d/x.pre" written by
        // the first and is deferred.
        if (item.replacesTarget)
            item.ok = copyReplacing(commands.list, item);
        else if (item.needsUniqueName || isTaken(item.finalTarget))
            deferred.push_back(&item);
        else
            item.ok = HB_FilesystemSupport::copy(item.source, item.finalTarget);
    }
    for (CommandItem* item : deferred)
    {
        item->uniqueTarget(nameLimit(commands.list));
        item->ok = HB_FilesystemSupport::copy(item->source, item->finalTarget);
    }
}

// Works in stages: folders are created and expanded into file commands, then plain files are
// copied, then those needing a unique name, and finally the successful copies are added to the
// database together. Replacements are done at once in the first loop and registered separately.
void copyWithDatabase(CommandList& commands, ConflictAnswer answer, HB_Presets::Database& database)
{
    const size_t limit = nameLimit(commands.list);
    std::vector<FileCommand> files;
    for (CommandItem& item : commands.items)
    {
        if (isLeftOut(item, answer)) continue;
        std::error_code error;
        if (item.replacesTarget)
        {
            item.ok = copyReplacing(commands.list, item);
            if (item.ok) registerReplacement(database, item);
        }
        else if (item.kind == CommandItem::kPresetFolder)
        {
            // The folder's name must be settled before expansion, because the file targets are
            // built from finalTarget.
            if (isTaken(item.finalTarget)) item.uniqueTarget(limit);
            if (fs::create_directory(item.finalTarget, error) && !error)
                expandPresetFolder(files, item.getPresetFolderPresets(), item.finalTarget);
            else
                item.ok = false;
        }
        else if (item.kind == CommandItem::kFolder)
        {
            // As with preset folders, the name is settled before the files below it get their
            // targets.
            if (item.needsUniqueName || isTaken(item.finalTarget)) item.uniqueTarget(limit);
            // A folder unknown to the database passes null, which saves a lookup for each file;
            // the files then carry no preset id.
            if (expandFolder(files, item.source, item.finalTarget, item.isKnownToDatabase() ? &database : nullptr))
            {
                // expandFolder creates just the subfolders, so a folder that is empty or holds
                // only files still needs this. The error is tested and not the return value, which
                // is false for a folder that already exists.
                fs::create_directories(item.finalTarget, error);
                item.ok = !error;
            }
            else
                item.ok = false;
        }
        else
            files.push_back({item, &item});
    }
    // unique names are chosen once every plain copy exists, so they never meet a later copy
    std::vector<FileCommand*> deferred;
    // Pairs each new file with the preset id of its source, if it has one; failed copies do not
    // get in.
    std::vector<HB_Presets::PresetAddition> additions;
    for (FileCommand& file : files)
        if (file.item.needsUniqueName || isTaken(file.item.finalTarget))
            deferred.push_back(&file);
        else
            copyFileItem(&additions, file, file.parent);
    // The pointers refer to elements of files, so nothing may be appended to files from the loop
    // above onwards.
    for (FileCommand* file : deferred)
    {
        file->item.uniqueTarget(limit);
        // The command works on its own copy of the item, so the chosen name is carried back to the
        // planned item. Files expanded from a folder have no parent.
        if (file->parent) file->parent->finalTarget = file->item.finalTarget;
        copyFileItem(&additions, *file, file->parent);
    }
    database.addPresets(additions);
}

// What a move run has done so far, collected across both passes so that the list is refreshed once
// at the end. A moved folder needs the folder tree updated, a moved file just a notification.
struct MoveOutcome
{
    bool movedFolder = false;
    bool movedFile = false;
    std::string lastMovedFolder;
};

// Moves on disk first and then updates the database, so a failed move leaves the records
// untouched. The outcome flags are set before the database calls; the list is therefore refreshed
// even if one of them throws.
void moveOne(CommandList& commands, CommandItem& item, bool secondPass, HB_Presets::Database* database,
             MoveOutcome& outcome)
{
    const bool moved = item.replacesTarget ? moveReplacing(commands.list, item)
                                           : HB_FilesystemSupport::move(item.source, item.finalTarget);
    if (!moved)
    {
        item.ok = false;
        return;
    }
    const fs::path target(item.finalTarget);
    try
    {
        if (item.kind == CommandItem::kFolder)
        {
            outcome.movedFolder = true;
            // A folder known to the database has its stored path changed; for an unknown one the
            // files found at the target are added.
            if (database && item.isKnownToDatabase())
                database->movePath(database->getDBPath(item.source), database->getDBPath(item.finalTarget), false);
            else if (database)
                addFolderToDatabase(*database, target);
            outcome.lastMovedFolder = item.finalTarget;
            return;
        }
        outcome.movedFile = true;
        if (!database) return;
        if (const auto id = item.getPresetId())
        {
            // The stored path is that of the containing folder. The name changes only in the
            // second pass, where a numbered name was chosen: "Pad 2.pre" renames the preset to
            // "Pad 2".
            database->setPresetPath(*id, database->getDBPath(target.parent_path().string()));
            if (secondPass) database->renamePreset(*id, target.stem().string());
        }
        else
            addToDatabase(*database, target);
    }
    catch (const std::exception& error)
    {
        // The content has already moved when this is reached, so the item is not marked as failed;
        // the database update alone is reported.
        HB_STD::debugPrintFmt("ERROR: Can not move path '{}' to '{}' - {}.", item.source, item.finalTarget,
                              error.what());
    }
}

} // namespace

// finalTarget starts as a copy of the trimmed member target, which therefore has to be declared
// before it. Later target keeps the planned path, while finalTarget may receive a unique name.
CommandItem::CommandItem(uint32_t itemKind, const std::string& itemSource, const std::string& itemTarget,
                         uint32_t itemState, uint32_t itemNested)
    : source(withoutTrailingSeparator(itemSource)), target(withoutTrailingSeparator(itemTarget)),
      finalTarget(target), state(itemState), kind(itemKind), nested(itemNested)
{
}

CommandItem CommandItem::file(const std::string& source, const std::string& target, uint32_t state,
                              std::optional<int64_t> presetId, uint32_t nested)
{
    CommandItem item(kFile, source, target, state, nested);
    // An absent id is stored too, as an empty optional: details must hold the type belonging to
    // the kind, or getPresetId could not read it.
    item.details = presetId;
    return item;
}

CommandItem CommandItem::folder(const std::string& source, const std::string& target, uint32_t state,
                                bool knownToDatabase)
{
    CommandItem item(kFolder, source, target, state, 0);
    item.details = knownToDatabase;
    return item;
}

// There is no single source path, so paths and ids of the presets are recorded now and the run no
// longer needs the PresetFolder.
CommandItem CommandItem::presetFolder(PresetFolder& folder, const std::string& target, uint32_t state)
{
    CommandItem item(kPresetFolder, {}, target, state, 0);
    std::vector<PresetSource> presets;
    for (const PresetListItem& preset : folder.getPresets())
        presets.push_back({preset.getPath(), preset.getPresetID()});
    item.details = std::move(presets);
    return item;
}

// The kind decides which type details holds, so this and the two getters below reject a wrong kind
// with a logic_error before reaching std::get.
std::optional<int64_t> CommandItem::getPresetId() const
{
    if (kind != kFile) throw std::logic_error("command item: no preset id for this kind");
    return std::get<std::optional<int64_t>>(details);
}

bool CommandItem::isKnownToDatabase() const
{
    if (kind != kFolder) throw std::logic_error("command item: no folder flag for this kind");
    return std::get<bool>(details);
}

const std::vector<CommandItem::PresetSource>& CommandItem::getPresetFolderPresets() const
{
    if (kind != kPresetFolder) throw std::logic_error("command item: no preset folder for this kind");
    return std::get<std::vector<PresetSource>>(details);
}

// Counts from target and not from finalTarget, so a second call starts again from the planned name
// and does not number a numbered one.
void CommandItem::uniqueTarget(size_t maxNameLength)
{
    const fs::path path(target);
    const fs::path folder = path.parent_path();
    std::optional<fs::path> unique;
    // For a file the number goes before the extension, so stem and extension are passed apart. A
    // folder uses its whole name, since a dot in "Vol.1" starts no extension, and it ignores the
    // length limit.
    if (kind == kFile)
        unique = HB_STD::uniqueCountedPath(folder, path.stem().string(), maxNameLength, path.extension().string(),
                                           ' ', 2);
    else if (kind == kFolder)
        unique = HB_STD::uniqueCountedPath(folder, path.filename().string(), HB_STD::kNoNameLimit, "", ' ', 2);
    else
    {
        // Preset folders build the name here, "Bass" with the number 1 giving "Bass 1", also
        // without a length limit.
        const std::string name = path.filename().string();
        unique = HB_STD::uniquePath(
            folder, name, [&name](int32_t n) { return fmt::format("{} {}", name, n); }, 1);
    }
    // If no unique path was found, finalTarget keeps its previous value.
    if (unique) finalTarget = unique->string();
}

// Only looks at the disk and appends items; nothing is copied or created yet. The recorded states
// can be out of date when the commands run, which is why the runs ask again.
void planCommands(CommandList& commands, const std::vector<std::string>& sources, const std::string& destination)
{
    HB_Presets::Database* database = commands.list.getDatabase(ModulePresetList::kWriteAccess);
    for (const std::string& sourceText : sources)
    {
        const fs::path source(sourceText);
        std::error_code error;
        // Follows links, so a link to a folder is planned as a folder. A source that does not
        // exist is no directory and becomes a file item, whose failure shows when it is run.
        const fs::file_status status = fs::status(source, error);
        if (fs::is_directory(status))
        {
            // For "/a/b/" the filename is empty and for "/a/b/." it is ".", so the parent path
            // "/a/b" supplies the name; otherwise the target would lack the "b".
            const bool endsInSeparator = source.filename().empty() || source.filename() == ".";
            const fs::path nameSource = endsInSeparator ? source.parent_path() : source;
            const fs::path target = fs::path(destination) / nameSource.filename();
            const bool known = database && database->hasFolder(nameSource.string());
            commands.items.push_back(
                CommandItem::folder(sourceText, target.string(), stateFor(target, nameSource), known));
            continue;
        }
        const std::optional<int64_t> presetId = database && fs::is_regular_file(status)
                                                    ? database->getPresetIDForPath(source.string())
                                                    : std::nullopt;
        const fs::path target = fs::path(destination) / source.filename();
        commands.items.push_back(
            CommandItem::file(sourceText, target.string(), stateFor(target, source), presetId, 0));
    }
}

// The folder's title becomes the directory name. With no source path to compare, the state can
// only be taken or free.
void addPresetFolderCommand(CommandList& commands, PresetFolder& folder, const std::string& destination)
{
    const fs::path target = fs::path(destination) / folder.getTitle();
    commands.items.push_back(CommandItem::presetFolder(
        folder, target.string(), isTaken(target) ? CommandItem::kTargetExists : CommandItem::kTargetFree));
}

// The pointers lead into commands.items and stay valid only while no item is added or removed.
std::vector<CommandItem*> findConflicts(CommandList& commands)
{
    std::vector<CommandItem*> conflicts;
    for (CommandItem& item : commands.items)
        if (item.state == CommandItem::kTargetExists) conflicts.push_back(&item);
    return conflicts;
}

// The flags have to be set before either variant runs, as both read them to choose between
// replacing and renaming. Without a database, items are copied whole and not expanded into files.
void runCopy(CommandList& commands, ConflictAnswer answer)
{
    prepareConflicts(commands, answer);
    if (HB_Presets::Database* database = commands.list.getDatabase(ModulePresetList::kWriteAccess))
        copyWithDatabase(commands, answer, *database);
    else
        copyWithoutDatabase(commands, answer);
}

// Appends one file command per file at any depth and creates the subfolders, but copies nothing
// itself. A folder that cannot be listed is logged and does not make the result false; a subfolder
// that cannot be created does so for the call that lists it.
bool expandFolder(std::vector<FileCommand>& files, const fs::path& source, const fs::path& target,
                  HB_Presets::Database* database)
{
    // Subfolders are created after this level has been listed, empty ones included. Recursion may
    // have made some already, which create_directories accepts without an error.
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator at(source, error), end; !error && at != end; at.increment(error))
    {
        // Kept apart from the loop's error so that one unreadable entry does not end the listing;
        // such an entry has no usable type and is left out.
        std::error_code statusError;
        const fs::file_type type = at->symlink_status(statusError).type();
        const fs::path entryTarget = target / at->path().filename();
        // a link to a file is copied as the file; a link to a folder is not entered
        const bool isFile = type == fs::file_type::regular ||
                            (type == fs::file_type::symlink && fs::is_regular_file(at->status(statusError)));
        if (isFile)
        {
            const auto presetId =
                database ? database->getPresetIDForPath(at->path().string()) : std::optional<int64_t>();
            files.push_back({CommandItem::file(at->path().string(), entryTarget.string(), CommandItem::kTargetFree,
                                               presetId, 1),
                             nullptr});
        }
        else if (type == fs::file_type::directory)
        {
            folders.push_back(entryTarget);
            expandFolder(files, at->path(), entryTarget, database);
        }
    }
    if (error) HB_STD::debugPrintFmt("ERROR: Can not list folder '{}' - {}.", source.string(), error.message());
    for (const fs::path& folder : folders)
    {
        fs::create_directories(folder, error);
        if (error) return false;
    }
    return true;
}

// Puts the presets side by side in target, which the caller has already created, and keeps their
// ids for the later database additions.
void expandPresetFolder(std::vector<FileCommand>& files, const std::vector<CommandItem::PresetSource>& presets,
                        const fs::path& target)
{
    for (const CommandItem::PresetSource& preset : presets)
        files.push_back({CommandItem::file(preset.path.string(), (target / preset.path.filename()).string(),
                                           CommandItem::kTargetFree, preset.presetId, 1),
                         nullptr});
}

// Refuses to overwrite: with copy_options::none an existing target is an error. A failure marks
// the parent if there is one and is otherwise just logged. The item must be of kind kFile, or
// getPresetId throws.
void copyFileItem(std::vector<HB_Presets::PresetAddition>* additions, FileCommand& file, CommandItem* parent)
{
    std::error_code error;
    fs::copy_file(file.item.source, file.item.finalTarget, fs::copy_options::none, error);
    if (error)
    {
        HB_STD::debugPrintFmt("ERROR: Can not copy '{}' to '{}' - {}.", file.item.source, file.item.finalTarget,
                              error.message());
        if (parent) parent->ok = false;
        return;
    }
    if (additions) additions->push_back({file.item.finalTarget, file.item.getPresetId()});
}

// Runs in two passes like the copy: plain and replacing moves first, then the items that need a
// numbered name, so that a number does not take a name another item is about to use.
void runMove(CommandList& commands, ConflictAnswer answer)
{
    prepareConflicts(commands, answer);
    HB_Presets::Database* database = commands.list.getDatabase(ModulePresetList::kWriteAccess);
    // Reads the state at the time of the call, so a change made in the first pass counts. An item
    // already in its place does not take part, although prepareConflicts marked it for a unique
    // name.
    auto takesPart = [answer](const CommandItem& item) {
        return item.state != CommandItem::kTargetIsSource && !isLeftOut(item, answer);
    };
    MoveOutcome outcome;
    for (CommandItem& item : commands.items)
    {
        // a target that appeared after planning is never overwritten
        if (item.state != CommandItem::kTargetIsSource && !item.replacesTarget && isTaken(item.finalTarget))
        {
            // The new state lets kSkip leave the item out. Under the other answers it gets a
            // numbered name in the second pass, even for kReplace, since replacesTarget is not set
            // here.
            item.state = CommandItem::kTargetExists;
            item.needsUniqueName = true;
        }
        if (takesPart(item) && !item.needsUniqueName) moveOne(commands, item, false, database, outcome);
    }
    for (CommandItem& item : commands.items)
        if (takesPart(item) && item.needsUniqueName)
        {
            item.uniqueTarget(nameLimit(commands.list));
            moveOne(commands, item, true, database, outcome);
        }

    ModulePresetList& list = commands.list;
    // A folder move also covers files moved in the same run, so the list is notified once either
    // way. The moved folder is looked up only after the cache and the list's folders are updated,
    // and with several moved folders the last one gets selected.
    if (outcome.movedFolder)
    {
        if (database) database->rebuildFolderCache();
        list.updateDatabaseFolders();
        if (database && !outcome.lastMovedFolder.empty())
            if (PresetFolder* folder = list.getRootFolder()->findDBPathInPresets(
                    database->getDBPath(outcome.lastMovedFolder), false))
                list.setSelectedFolder(folder, true);
        list.notifyPresetListChanged();
    }
    else if (outcome.movedFile)
        list.notifyPresetListChanged();
}

} // namespace HB_Clipboard_Detail
