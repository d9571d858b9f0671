// Preset files and folders through a clipboard: putting presets on it, and copying or moving what
// it holds into a file folder of the list, with the conflict question and the reports.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Archives/HB_FileArchivePack.h"
#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Manager/HB_PresetListCompatibility.h"
#include "PresetList/Clipboard/HB_ClipboardCommands.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace HB_Clipboard;
using HB_Clipboard_Detail::CommandItem;
using HB_Clipboard_Detail::CommandList;
using HB_Clipboard_Detail::ConflictAnswer;

namespace
{

// A private temporary folder (mkdtemp: made at once, never a guessed name in a shared folder)
// holding a packed folder's content or a fulfilled promise; removed with its content at the end.
class TemporaryContent
{
  public:
    // Path stays empty when the folder can not be made, the promise is not kept or the archive can
    // not be unpacked, so callers test it before use.
    TemporaryContent(Item& item, const DataEntry& entry)
    {
        const char* base = std::getenv("TMPDIR");
        // The pattern must be a writable string, since mkdtemp puts the name it made in place of
        // the six X.
        std::string pattern = (fs::path(base && *base ? base : "/tmp") / "com.ostrel.clipboard-promises.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
        {
            HB_STD::debugPrintFmt("ERROR: Can not create a temporary folder in '{}'.", pattern);
            return;
        }
        // Set only once the folder exists; until then it is empty and the destructor removes
        // nothing.
        folder = pattern;
        // A promise is written into the temporary folder, while a packed folder that already lies
        // on disk is read where it is. Only what is made here is removed at the end, never the
        // archive of the clipboard's owner.
        if (entry.promised)
            path = item.fulfilPromise(folder.string(), entry.type);
        else if (const auto* file = std::get_if<Path>(&entry.value))
            path = file->path;
        if (path && entry.type == kFolderPacked) unpack(*path);
    }
    ~TemporaryContent()
    {
        // The error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    // A copy would name the same folder, and the first of the two to go would remove the content
    // under the other.
    TemporaryContent(const TemporaryContent&) = delete;
    TemporaryContent& operator=(const TemporaryContent&) = delete;

    std::optional<std::string> path;

  private:
    // Entry names are confined to the folder by the archive layer.
    void unpack(std::string archive)
    {
        // The archive comes by value because the caller passes *path, which is reset below; a
        // reference would dangle. "Bass.zip" is unpacked to "unpacked/Bass", apart from an archive
        // that a promise may have put into the same folder.
        const fs::path unpacked = folder / "unpacked" / fs::path(archive).stem();
        // Reset first, so that a failed unpacking leaves no path instead of that of the archive.
        path.reset();
        if (HB_FileArchive::unpackSynced(archive, unpacked, false)) path = unpacked.string();
    }

    fs::path folder;
};

// The regular files below a folder, sub-folders entered but not through links; hidden entries
// and "__MACOSX" are left out. A path that is not a folder gives nothing.
void appendFilesBelow(const fs::path& folder, std::vector<std::string>& files)
{
    std::error_code error;
    // A folder that can not be opened gives the end iterator at once. An error while stepping on
    // ends the walk, and the files found so far stay in the list.
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error))
    {
        const std::string name = at->path().filename().string();
        if (name.starts_with('.') || name == "__MACOSX")
        {
            // Without this the walk would skip the hidden folder's own entry but still enter it
            // and list its files.
            at.disable_recursion_pending();
            continue;
        }
        // The status of the link itself is asked, so a link to a file is left out too.
        if (at->symlink_status(error).type() == fs::file_type::regular) files.push_back(at->path().string());
    }
}

// Fills "{name}" fields; a template broken by its translation is shown as it stands.
std::string fillTemplate(const std::string& text, const std::string& type, const std::string& filename,
                         const std::string& folder, size_t count)
{
    try
    {
        // The same arguments serve each template: fmt ignores named arguments that a text does not
        // use. "foldername" and "folder" carry one value, as do "path" and "filename", because the
        // templates differ in the names they use.
        return fmt::format(fmt::runtime(text), fmt::arg("type", type), fmt::arg("filename", filename),
                           fmt::arg("foldername", folder), fmt::arg("folder", folder), fmt::arg("count", count),
                           fmt::arg("path", filename));
    }
    catch (const fmt::format_error&)
    {
        return text;
    }
}

// A copy accepts packed folders because it can unpack them into a temporary folder first. A move
// works on the entry's own file, so it asks for the list without them.
std::vector<Type> acceptedTypes(const ModulePresetList& list, bool withPacked)
{
    std::vector<Type> types = list.getClipboardTypes();
    types.push_back(kFolder);
    if (withPacked) types.push_back(kFolderPacked);
    return types;
}

// Either refuses the path or adds it to the sources. The refusal is kept on the item, where
// reportIncompatibleItems finds it after the run. With wholeFolder the files below the path become
// sources of their own, so the temporary folder itself is not pasted.
void refuseOrAdd(ModulePresetList& list, Item& item, const std::string& path, std::vector<std::string>& sources,
                 bool wholeFolder)
{
    if (const int32_t code = HB_Parser::classifyClipboardPath(item, list, path))
        item.setUserData(kClipboardError, static_cast<Error>(code));
    else if (wholeFolder)
        appendFilesBelow(path, sources);
    else
        sources.push_back(path);
}

// The wording in which copy and move differ. Texts are translated before their fields are filled,
// so the translation is looked up by the constant template and not by a sentence with file names
// in it.
struct OperationTexts
{
    const char* oneConflict;
    const char* oneFailure;
    const char* severalFailures;
    const char* failureTitle;
    // Concerns the conflict question alone; its title and the failure texts are translated for
    // both operations.
    bool translateQuestion;
};

constexpr OperationTexts kCopyTexts{"{type} '{filename}' already exists at '{foldername}'.",
                                    "'{path}' could not be copied.", "{count} items could not be copied.",
                                    "Can not Copy!", true};
constexpr OperationTexts kMoveTexts{"{type} '{filename}' already exists at '{folder}'.",
                                    "'{path}' could not be moved.", "{count} items could not be moved.",
                                    "Can not Move!", false};

// The answer to the conflicts of the plan; nothing for "Stop".
std::optional<ConflictAnswer> askAboutConflicts(PresetListEditor& editor, CommandList& commands,
                                                const std::string& treePath, const OperationTexts& texts)
{
    // Nothing on disk has changed yet at this point: both callers ask between planning and
    // running, and return an empty result when there is no answer.
    const std::vector<CommandItem*> conflicts = HB_Clipboard_Detail::findConflicts(commands);
    if (conflicts.empty()) return HB_Clipboard_Detail::kNoQuestion;
    size_t files = 0;
    // Adds one for each file; folders and preset folders both fall into the remainder.
    for (const CommandItem* item : conflicts)
        files += item->kind == CommandItem::kFile;
    const size_t folders = conflicts.size() - files;
    // The capital form opens a sentence or title, the lower one stands after a count. Two files
    // and one folder in conflict give "3 items already exist at ..." under the title "Items exist
    // error!"; a single file gives "Preset 'name' already exists at ...".
    const auto [lower, capital] = files && folders ? std::pair("items", "Items")
                                  : files == 1     ? std::pair("Preset", "Preset")
                                  : files > 1      ? std::pair("presets", "Presets")
                                  : folders == 1   ? std::pair("Folder", "Folder")
                                                   : std::pair("folders", "Folders");
    const bool one = conflicts.size() == 1;
    const std::string question = one ? texts.oneConflict : "{count} {type} already exist at '{folder}'.";
    const std::string text =
        fillTemplate(texts.translateQuestion ? editor.translate(question) : question, one ? capital : lower,
                     fs::path(conflicts.front()->target).filename().string(), treePath, conflicts.size());
    const std::string title =
        fillTemplate(editor.translate(one ? "{type} exists error!" : "{type} exist error!"), capital, {}, {}, 0);
    std::vector<std::string> buttons{"Replace", "Keep Both", "Stop"};
    // "Skip" makes sense only if something is left to do: it is offered for 3 conflicts among 5
    // items, but not for 3 among 3.
    if (conflicts.size() < commands.items.size()) buttons.insert(buttons.begin(), "Skip");
    // The answer is compared by its button text, so the literals below must match those in the
    // list. Whatever is not one of the three counts as "Stop".
    const std::string pressed = editor.showChoice(title, text, buttons, 2);
    if (pressed == "Replace") return HB_Clipboard_Detail::kReplace;
    if (pressed == "Keep Both") return HB_Clipboard_Detail::kKeepBoth;
    if (pressed == "Skip") return HB_Clipboard_Detail::kSkip;
    return std::nullopt;
}

void reportFailures(PresetListEditor& editor, const CommandList& commands, const OperationTexts& texts)
{
    std::vector<const CommandItem*> failed;
    for (const CommandItem& item : commands.items)
        if (!item.ok) failed.push_back(&item);
    if (failed.empty()) return;
    // One failure is named by its final target without folder and extension, so "/Presets/Bass.x"
    // is shown as 'Bass'; several are only counted.
    const std::string text =
        failed.size() == 1
            ? fillTemplate(editor.translate(texts.oneFailure), {}, fs::path(failed.front()->finalTarget).stem().string(),
                           {}, 1)
            : fillTemplate(editor.translate(texts.severalFailures), {}, {}, {}, failed.size());
    editor.showMessage(texts.failureTitle, text, 1, 4);
}

// Gives the final targets, since an item kept beside an existing one ends up under another name
// than planned. Files of an expanded folder are left out, as they are nested.
std::vector<std::string> doneTargets(const CommandList& commands)
{
    std::vector<std::string> targets;
    for (const CommandItem& item : commands.items)
        if (item.ok && item.nested == 0) targets.push_back(item.finalTarget);
    return targets;
}

// What the list refused, by reason, and the one sentence that sums it up (null: nothing).
struct IncompatibleCounts
{
    size_t product = 0, module = 0, other = 0;
    // Must be called for refusals only: a code that is neither of the two named ones, zero
    // included, counts as other.
    void add(int32_t error) { ++(error == kErrorOtherProduct ? product : error == kErrorOtherModule ? module : other); }
    const char* text() const
    {
        // The order matters: one item refused for another reason makes the general sentence win,
        // whatever the other counts are. With product 2, module 1 and other 0 the text names both
        // products and modules.
        return other                ? "Contains incompatible files."
               : product && module ? "Contains incompatible product or modules files."
               : product           ? "Contains incompatible product files."
               : module            ? "Contains incompatible module files."
                                   : nullptr;
    }
};

// One alert that sums up the items the list refused.
void reportIncompatibleItems(PresetListEditor& editor, Clipboard& clipboard, const std::vector<Type>& accepted,
                             const std::string& titleNoneSuited, const std::string& titleSomeSuited)
{
    // Runs after refuseOrAdd has marked the items, and needs the same accepted types, so that the
    // items judged there are found again. An item without a mark counts as suited: one refusal
    // among three items gives the "all Files" title, three refusals the plain one.
    const Filter filter{std::nullopt, accepted, std::nullopt};
    size_t suited = 0;
    IncompatibleCounts counts;
    for (Item* item : clipboard.findItems(filter))
    {
        const auto error = item->getUserData<Error>(kClipboardError);
        if (!error)
            ++suited;
        else
            counts.add(*error);
    }
    if (const char* text = counts.text()) editor.showMessage(suited ? titleSomeSuited : titleNoneSuited, text, 1, 0);
}

} // namespace

// Throws for list kinds that have no clipboard type, so clipboard calls on such a list end in an
// exception unless they return earlier.
Type ModulePresetList::getClipboardType() const
{
    switch (kind)
    {
    case kPatches: return kPatch;
    case kModulePresets: return kModulePreset;
    case kTuningFiles: return kTune;
    default: throw std::runtime_error("unsupported type");
    }
}

std::vector<Type> ModulePresetList::getClipboardTypes() const
{
    if (kind == kPatches) return getDerivedTypes(kPatch, false);
    return {getClipboardType()};
}

void ModulePresetList::copyToClipboard(const std::vector<std::string>& paths, Clipboard& clipboard)
{
    // A list without a database may go on; one with a database needs write access, or nothing is
    // copied. The paste, the move and the drag summary use the same test.
    if (database && !getDatabase(kWriteAccess)) return;
    const Type type = getClipboardType();
    for (const std::string& path : paths)
    {
        Item item;
        // Patch lists take the type from the path and fall back to the general patch type; other
        // lists use their one type for each path.
        item.addFile(path, type == kPatch ? typeForPath(path, kPatch).value_or(kPatch) : type);
        item.addModuleInfo(*this);
        clipboard.addItem(std::move(item));
    }
}

// Collects the sources, plans them, asks about conflicts, runs the copies, then refreshes the list
// and reports. Returns the top-level targets that were made; the result is empty for a destination
// that is no file folder, for missing write access and for "Stop".
std::vector<std::string> ModulePresetList::copyFromClipboard(PresetFolder* destination, Clipboard& clipboard)
{
    auto* folder = dynamic_cast<PresetFileFolder*>(destination);
    if ((database && !getDatabase(kWriteAccess)) || !folder) return {};
    const std::string target = folder->getDirectory().string();
    const std::vector<Type> accepted = acceptedTypes(*this, true);
    const Filter filter{std::nullopt, accepted, std::nullopt};

    std::vector<std::unique_ptr<TemporaryContent>> temporaries; // live until the copies are made
    CommandList commands(*this);
    std::vector<std::string> sources;
    for (size_t index = 0; index < clipboard.getNumItems(); ++index)
    {
        Item& item = *clipboard.getItem(index);
        const DataEntry* entry = item.find(filter);
        if (!entry) continue;
        // A promised folder that carries its path in the preset tree, from a compatible source, is
        // planned straight from this list's tree, without having the promise written to disk
        // first.
        if (entry->promised && entry->type == kFolder)
            if (const auto treePath = item.getText(kFolderDBPath, true);
                treePath && item.checkCompatibility(*this) == 0)
            {
                // a folder of the tree that is no longer there is not a folder to copy
                if (PresetFolder* presetFolder = rootFolder->findDBPathInPresets(*treePath, false))
                    HB_Clipboard_Detail::addPresetFolderCommand(commands, *presetFolder, target);
                continue;
            }
        if (entry->type == kFolderPacked || entry->promised)
        {
            // Held by pointer because the class can be neither copied nor moved; a growing vector
            // then moves only the pointers.
            temporaries.push_back(std::make_unique<TemporaryContent>(item, *entry));
            if (const auto& path = temporaries.back()->path) refuseOrAdd(*this, item, *path, sources, true);
        }
        else if (const auto* file = std::get_if<Path>(&entry->value); file && entry->kind == DataKind::File)
            refuseOrAdd(*this, item, file->path, sources, false);
    }
    HB_Clipboard_Detail::planCommands(commands, sources, target);
    const auto answer = askAboutConflicts(*editor, commands, destination->getPath().string(), kCopyTexts);
    if (!answer) return {};
    HB_Clipboard_Detail::runCopy(commands, *answer);
    std::vector<std::string> result = doneTargets(commands);
    reportFailures(*editor, commands, kCopyTexts);
    // Done before the notifications, so that a listener which reads the folders or the list in
    // response meets the new content. Lists without a writable database skip the cache.
    if (HB_Presets::Database* writable = getDatabase(kWriteAccess)) writable->rebuildFolderCache();
    updateDatabaseFolders();
    notifyPresetFoldersChanged();
    notifyPresetListChanged();
    reportIncompatibleItems(*editor, clipboard, accepted, "Can not Copy!", "Can not Copy all Files!");
    return result;
}

// Works on the clipboard's files themselves, so entries that are promised or not files are logged
// and left out. As in the copy, "Stop" returns before anything is touched.
std::vector<std::string> ModulePresetList::moveFromClipboard(PresetFolder* destination, Clipboard& clipboard)
{
    auto* folder = dynamic_cast<PresetFileFolder*>(destination);
    if ((database && !getDatabase(kWriteAccess)) || !folder) return {};
    const std::vector<Type> accepted = acceptedTypes(*this, false);
    std::vector<std::string> sources;
    // Each entry comes with its item, because a refusal has to be marked on the item.
    for (const EntryRef& pair : clipboard.findEntries(Filter{std::nullopt, accepted, std::nullopt}))
    {
        const auto* file = std::get_if<Path>(&pair.entry->value);
        if (pair.entry->promised)
            HB_STD::debugPrintText("ERROR[ModulePresetList::moveFromClipboard]: Can not move promised files.");
        else if (pair.entry->kind != DataKind::File || !file)
            HB_STD::debugPrintText("ERROR[ModulePresetList::moveFromClipboard]: Can only move files.");
        else // files are judged as folders are: a damaged preset must not move into the library unseen
            refuseOrAdd(*this, *pair.item, file->path, sources, false);
    }
    CommandList commands(*this);
    HB_Clipboard_Detail::planCommands(commands, sources, folder->getDirectory().string());
    const auto answer = askAboutConflicts(*editor, commands, destination->getPath().string(), kMoveTexts);
    if (!answer) return {};
    HB_Clipboard_Detail::runMove(commands, *answer);
    reportFailures(*editor, commands, kMoveTexts);
    std::vector<std::string> result = doneTargets(commands);
    reportIncompatibleItems(*editor, clipboard, accepted, "Can not Move!", "Can not Move all Files!");
    return result;
}

// True when each path is a regular file this list can load, and also for no paths at all.
// Otherwise one message sums up all refusals instead of one per file.
bool ModulePresetList::checkDropPaths(const std::vector<std::string>& paths)
{
    IncompatibleCounts counts;
    for (const std::string& path : paths)
    {
        std::error_code error;
        // Folders, missing paths and paths that can not be examined all count as not usable.
        if (!fs::is_regular_file(path, error))
        {
            counts.add(kErrorNotUsable);
            continue;
        }
        // A fresh item has no module type entry, so the classification below looks at the file
        // itself.
        Item item;
        if (const int32_t refused = HB_Parser::classifyClipboardPath(item, *this, path)) counts.add(refused);
    }
    const char* text = counts.text();
    if (!text) return true;
    HB_STD::debugPrintFmt("ModulePresetList::checkDropPaths: {}", text);
    // The editor may be absent here; the refusal is still logged and returned.
    if (editor) editor->showMessage("Can not Load!", text, 1, 0);
    return false;
}

// Gives 0 for content that suits the list, otherwise the error code that the callers store or
// count.
int32_t HB_Parser::classifyClipboardPath(Item& item, const ModulePresetList& list, const fs::path& path)
{
    // An item that states its module type is judged by that statement alone, and the path is not
    // looked at.
    if (item.find(Filter{std::nullopt, {kShortModuleType}, std::nullopt})) return item.checkCompatibility(list);
    std::error_code error;
    // If the path can not be examined this is false, and the file scan decides.
    if (fs::is_directory(path, error)) return scanFolder(path.string(), list.getProductName(), list.getModuleType());
    switch (scanFile(path.string(), list.getProductName(), list.getModuleType(), 0, 1).kind)
    {
    // Extra files count as suitable as well, so they do not block a paste or drop.
    case kFileFits:
    case kFileExtraForList: return 0;
    case kFileOfOtherProduct: return kErrorOtherProduct;
    case kFileOfOtherType: return kErrorOtherModule;
    default: return kErrorNotUsable;
    }
}
