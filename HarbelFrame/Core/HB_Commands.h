#pragma once
/* Command tables: arrays of NamedCommand entries, each a 32-bit command word and the entry's name.

   Besides the command itself, bits 8 to 15 of the word tell a menu builder how to lay the entry
   out; the accessors below read them and nothing else. A builder walks a table in order, stops
   at the first end-of-table entry, appends a separator, a submenu or an action per entry (a
   separator wins over a submenu), and then closes closeLevels() submenu levels. */

#include <cstdint>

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

    constexpr bool isTableEnd() const noexcept { return (word & kTableEnd) != 0; }
    constexpr bool isLiteral() const noexcept { return (word & kLiteral) != 0; }
    constexpr bool isSeparator() const noexcept { return (word & kSeparator) != 0; }
    constexpr bool opensSubMenu() const noexcept { return (word & kSubMenu) != 0; }
    // Submenu levels that close after this entry, 0 .. 7.
    constexpr int closeLevels() const noexcept { return int((word & kCloseLevelsMask) >> kCloseLevelsShift); }
};

struct NamedCommand
{
    Command command;
    const char* name;
};

} // namespace HB_Commands
