#pragma once
/* The engine beneath a paste, drop or move of files and folders into a file folder of a preset
   list: first a plan (one CommandItem per source, with what lies at its target), then one run that
   copies or moves the items, keeps the preset database in step and marks each item ok or failed.
   The conflict answer of the caller decides what happens to targets that exist: replaced, kept
   beside under a unique name, or skipped. A replaced target goes to the trash only after its new
   content exists beside it, so a failed copy or move leaves the original in place.
   Runs on the editor's thread, synchronously. */

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class ModulePresetList;
class PresetFolder;

namespace HB_Presets
{
class Database;
struct PresetAddition;
}

namespace HB_Clipboard_Detail
{

class CommandItem
{
  public:
    enum State : uint32_t
    {
        kTargetFree = 0,
        kTargetExists = 1,
        kTargetIsSource = 2,
    };
    enum Kind : uint32_t
    {
        kFile = 0,
        kFolder = 1,
        kPresetFolder = 2,
    };

    static CommandItem file(const std::string& source, const std::string& target, uint32_t state,
                            std::optional<int64_t> presetId, uint32_t nested);
    static CommandItem folder(const std::string& source, const std::string& target, uint32_t state,
                              bool knownToDatabase);
    static CommandItem presetFolder(PresetFolder& folder, const std::string& target, uint32_t state);

    // Each throws std::logic_error for an item of another kind.
    std::optional<int64_t> getPresetId() const;
    bool isKnownToDatabase() const;
    // A preset folder's presets as planned: the tree may be rebuilt (and the folder replaced)
    // while the items run, so they are taken when the item is made.
    struct PresetSource
    {
        std::filesystem::path path;
        int64_t presetId;
    };
    const std::vector<PresetSource>& getPresetFolderPresets() const;

    // A free path beside the target, always counted from the target itself.
    void uniqueTarget(size_t maxNameLength);

    std::string source;
    std::string target;
    std::string finalTarget;
    uint32_t state = kTargetFree;
    bool ok = true;
    uint32_t kind = kFile;
    bool needsUniqueName = false;
    bool replacesTarget = false; // the answer "Replace": the existing final target gives way after the work
    uint32_t nested = 0;         // 1 for the files of an expanded folder

  private:
    CommandItem(uint32_t kind, const std::string& source, const std::string& target, uint32_t state,
                uint32_t nested);
    std::variant<std::optional<int64_t>, bool, std::vector<PresetSource>> details; // by kind
};

struct CommandList
{
    explicit CommandList(ModulePresetList& presetList) : list(presetList) {}
    std::vector<CommandItem> items;
    ModulePresetList& list; // borrowed: the list the items are planned for
};

struct FileCommand
{
    CommandItem item;
    CommandItem* parent = nullptr; // borrowed from the command list; a failed copy marks it
};

enum ConflictAnswer : uint32_t
{
    kNoQuestion = 0,
    kReplace = 2,
    kKeepBoth = 3,
    kSkip = 4,
};

void planCommands(CommandList& commands, const std::vector<std::string>& sources, const std::string& destination);
void addPresetFolderCommand(CommandList& commands, PresetFolder& folder, const std::string& destination);
std::vector<CommandItem*> findConflicts(CommandList& commands);

void runCopy(CommandList& commands, ConflictAnswer answer);
void runMove(CommandList& commands, ConflictAnswer answer);

// Steps of the copy run. Folder links are not followed: a link to an ancestor would never end.
bool expandFolder(std::vector<FileCommand>& files, const std::filesystem::path& source,
                  const std::filesystem::path& target, HB_Presets::Database* database);
void expandPresetFolder(std::vector<FileCommand>& files, const std::vector<CommandItem::PresetSource>& presets,
                        const std::filesystem::path& target);
// A copy made is listed in additions (when given) for the database's batch add.
void copyFileItem(std::vector<HB_Presets::PresetAddition>* additions, FileCommand& file, CommandItem* parent);

} // namespace HB_Clipboard_Detail
