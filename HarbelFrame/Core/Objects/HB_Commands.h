#pragma once
/* Command tables: arrays of CommandEntry records, each a 32-bit command word and its text, and the
   process-wide registry of named command lists (NamedCommand) built from such tables.

   Besides the command itself, bits 8 to 15 of the word tell a menu builder how to lay the entry
   out; the accessors below read them and nothing else. A builder walks a table in order, stops
   at the first end-of-table entry, appends a separator, a submenu or an action per entry (a
   separator wins over a submenu), and then closes closeLevels() submenu levels. */

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace HB_Commands
{

struct Command
{
    static constexpr uint32_t kTableEnd = 0x8000;
    static constexpr uint32_t kLiteral = 0x4000; // the menu shows the name untranslated
    static constexpr uint32_t kSeparator = 0x2000;
    static constexpr uint32_t kSubMenu = 0x0800;
    static constexpr uint32_t kCloseLevelsMask = 0x0700;
    static constexpr int kCloseLevelsShift = 8;

    uint32_t word;

    // As a signed value: negative commands are never stepped to.
    constexpr int32_t value() const noexcept { return static_cast<int32_t>(word); }
    constexpr bool operator==(const Command& other) const noexcept { return word == other.word; }

    constexpr bool isTableEnd() const noexcept { return (word & kTableEnd) != 0; }
    constexpr bool isLiteral() const noexcept { return (word & kLiteral) != 0; }
    constexpr bool isSeparator() const noexcept { return (word & kSeparator) != 0; }
    constexpr bool opensSubMenu() const noexcept { return (word & kSubMenu) != 0; }
    // Submenu levels that close after this entry, 0 .. 7.
    constexpr int closeLevels() const noexcept { return int((word & kCloseLevelsMask) >> kCloseLevelsShift); }
};

struct CommandEntry
{
    Command value;
    std::string text;
};

// One registered list: the entries of an owner's (an engine object's type name; empty for none)
// command list of that name.
struct NamedCommand
{
    std::string owner;
    std::string name;
    std::vector<CommandEntry> commands;

    const CommandEntry* find(Command value) const;
    std::optional<CommandEntry> getEntry(Command value) const;
    // The entry whose text best matches a typed abbreviation (the earliest match position, below 64).
    const CommandEntry* findBestMatch(const char* typed) const;
    // The next (previous) entry with a non-negative value after (before) the first holding value.
    const CommandEntry* next(Command value) const;
    const CommandEntry* previous(Command value) const;
};

const NamedCommand& addNamedCommand(const std::string& name, const std::vector<CommandEntry>& entries);
const NamedCommand& addNamedCommand(const std::string& name, const std::string& owner,
                                    const std::vector<CommandEntry>& entries);
// An empty owner finds only lists without owner.
const NamedCommand* lookupNamedCommand(const std::string& name, const std::string& owner);

} // namespace HB_Commands
