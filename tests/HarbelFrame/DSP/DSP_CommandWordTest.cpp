/*
 * Tests how the flag bits of a command word are read and how a flat table of such words describes
 * nested menus. buildMenu turns a table into one string, so a whole menu tree is compared at once.
 * A single entry may both add an item and close submenus.
 */
#include "Core/Objects/HB_Commands.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using HB_Commands::Command;
using HB_Commands::CommandEntry;

namespace
{

// A menu builder reduced to text: "name" for an action (translated names as T(name)), "-" for a
// separator, "title{...}" for a submenu. It relies only on the accessors.
std::string buildMenu(const CommandEntry* table, int count)
{
    struct Open
    {
        // The text gathered one level up waits in parent while the submenu's own items collect in
        // current.
        std::string parent, title;
    };
    std::vector<Open> stack;
    std::string current;
    auto append = [&current](const std::string& item) { current += (current.empty() ? "" : ",") + item; };
    auto title = [](const CommandEntry& e) { return e.value.isLiteral() ? e.text : "T(" + e.text + ")"; };

    for (int i = 0; i < count; ++i)
    {
        const CommandEntry& entry = table[i];
        // Tested before anything else, so the end entry adds no item and closes no level.
        if (entry.value.isTableEnd()) break;
        if (entry.value.isSeparator())
            append("-");
        else if (entry.value.opensSubMenu())
        {
            stack.push_back({current, title(entry)});
            current.clear();
        }
        else
            append(title(entry));
        // Runs after the entry was added, so an entry belongs to the submenu it closes. Surplus
        // close levels stop at the top menu.
        for (int level = 0; level < entry.value.closeLevels() && !stack.empty(); ++level)
        {
            // A finished submenu becomes one item of its parent, so the parent's text is restored
            // before the append.
            const std::string sub = stack.back().title + "{" + current + "}";
            current = stack.back().parent;
            stack.pop_back();
            append(sub);
        }
    }
    return current;
}

} // namespace

TEST(Dsp2CommandWord, AccessorsReadTheirBits)
{
    struct Case
    {
        uint32_t word;
        bool end, literal, separator, subMenu;
        int close;
    };
    // The close count is a three-bit number, not a flag: 0x0500 means five levels. Bits above the
    // low sixteen must not leak into any accessor.
    const Case cases[] = {
        {0x0000, false, false, false, false, 0}, {0x8000, true, false, false, false, 0},
        {0x4000, false, true, false, false, 0},  {0x2000, false, false, true, false, 0},
        {0x0800, false, false, false, true, 0},  {0x0100, false, false, false, false, 1},
        {0x0700, false, false, false, false, 7}, {0x0500, false, false, false, false, 5},
        {0xFFFF, true, true, true, true, 7},     {0xFFFF00FF, false, false, false, false, 0},
        {0x1000, false, false, false, false, 0}, // bit 12 carries no flag
        {0x00FF, false, false, false, false, 0}, // the command itself
    };
    for (const Case& c : cases)
    {
        const Command command{c.word};
        EXPECT_EQ(command.isTableEnd(), c.end) << std::hex << c.word;
        EXPECT_EQ(command.isLiteral(), c.literal) << std::hex << c.word;
        EXPECT_EQ(command.isSeparator(), c.separator) << std::hex << c.word;
        EXPECT_EQ(command.opensSubMenu(), c.subMenu) << std::hex << c.word;
        EXPECT_EQ(command.closeLevels(), c.close) << std::hex << c.word;
    }
    // Fails the build if closeLevels() can no longer be evaluated at compile time.
    static_assert(Command{0x0300}.closeLevels() == 3);
}

TEST(Dsp2CommandWord, TablesBuildTheirMenus)
{
    const CommandEntry endFirst[] = {{{0x8000}, "End"}, {{0x0001}, "Never"}};
    EXPECT_EQ(buildMenu(endFirst, 2), "");

    // a separator closing two levels returns two levels up
    const CommandEntry nested[] = {
        {{0x0800}, "Outer"}, {{0x4800}, "Inner"}, {{0x4001}, "Leaf"}, {{0x2200}, "Sep"}, {{0x0002}, "After"},
    };
    // The separator joins Leaf first, then closes Inner and Outer, so After lands at the top
    // level.
    EXPECT_EQ(buildMenu(nested, 5), "T(Outer){Inner{Leaf,-}},T(After)");

    // separator and submenu flags together make a separator
    const CommandEntry both[] = {{{0x2800}, "Both"}, {{0x0003}, "Next"}};
    // Nothing is opened by the first entry, so Next stays beside it.
    EXPECT_EQ(buildMenu(both, 2), "-,T(Next)");

    // the walk stops at the end entry
    const CommandEntry ended[] = {{{0x0001}, "A"}, {{0x8000}, "End"}, {{0x0002}, "B"}};
    EXPECT_EQ(buildMenu(ended, 3), "T(A)");
}
