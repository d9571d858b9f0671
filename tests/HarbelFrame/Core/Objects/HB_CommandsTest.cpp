/*
 * Registers lists of commands under names and looks them up again, by name and owner, by typed
 * abbreviation and by value. The registry outlives each test, so a list added here stays for the
 * rest of the process. The tests keep the references that registration returns and compare later
 * lookups with their addresses.
 */
#include "Core/Objects/HB_Commands.h"

#include <gtest/gtest.h>

using HB_Commands::Command;
using HB_Commands::CommandEntry;
using HB_Commands::NamedCommand;

namespace
{

// The registry is process-wide: every list here has a name of its own.
TEST(HB_CommandsRegistry, OwnersTellListsOfOneNameApart)
{
    const NamedCommand& owned = HB_Commands::addNamedCommand("CmdTestWave", "Osc", {{{1}, "A"}});
    const NamedCommand& plain = HB_Commands::addNamedCommand("CmdTestWave", {{{2}, "B"}});
    EXPECT_EQ(HB_Commands::lookupNamedCommand("CmdTestWave", "Osc"), &owned);
    EXPECT_EQ(HB_Commands::lookupNamedCommand("CmdTestWave", ""), &plain);
    EXPECT_EQ(HB_Commands::lookupNamedCommand("CmdTestWave", "Filter"), nullptr);
    for (int k = 0; k < 200; ++k) // later registrations move nothing
        HB_Commands::addNamedCommand("CmdTestFiller" + std::to_string(k), {});
    EXPECT_EQ(owned.commands[0].text, "A");
    EXPECT_EQ(HB_Commands::lookupNamedCommand("CmdTestWave", "Osc"), &owned);
}

TEST(HB_CommandsRegistry, TypedAbbreviationsPickTheEarliestMatch)
{
    const NamedCommand& waves =
        HB_Commands::addNamedCommand("CmdTestShapes", {{{0}, "Sine"}, {{1}, "Saw"}, {{2}, "Square"}});
    const struct
    {
        const char* typed;
        const char* found; // nullptr: none
    } cases[] = {{"sq", "Square"}, {"s", "Sine"}, {"x", nullptr}, {"SAW", "Saw"}, {"", nullptr}};
    // All three texts begin with s, so the first in the list wins; case does not matter, and an
    // empty input matches nothing.
    for (const auto& c : cases)
    {
        const CommandEntry* entry = waves.findBestMatch(c.typed);
        if (c.found)
        {
            ASSERT_NE(entry, nullptr) << c.typed;
            EXPECT_EQ(entry->text, c.found) << c.typed;
        }
        else
            EXPECT_EQ(entry, nullptr) << c.typed;
    }
    // The a is at index 0, the dashes fill 1 to 70 and the z comes at 71.
    const NamedCommand& far =
        HB_Commands::addNamedCommand("CmdTestFar", {{{0}, "a" + std::string(70, '-') + "z"}});
    EXPECT_EQ(far.findBestMatch("az"), nullptr); // the match lies past index 63
}

TEST(HB_CommandsRegistry, SteppingSkipsNegativeValues)
{
    // 0xFFFFFFFF is -1 as a signed 32-bit number. Stepping from 0 passes over it to 1 and back,
    // yet find still returns it.
    const NamedCommand& list = HB_Commands::addNamedCommand(
        "CmdTestSteps", {{{0}, "zero"}, {{0xFFFFFFFFu}, "heading"}, {{1}, "one"}});
    ASSERT_NE(list.next({0}), nullptr);
    EXPECT_EQ(list.next({0})->text, "one");
    ASSERT_NE(list.previous({1}), nullptr);
    EXPECT_EQ(list.previous({1})->text, "zero");
    EXPECT_EQ(list.next({1}), nullptr);
    EXPECT_EQ(list.previous({0}), nullptr);
    // A value that is not in the list has no neighbours in either direction.
    EXPECT_EQ(list.next({7}), nullptr);
    EXPECT_EQ(list.previous({7}), nullptr);
    EXPECT_EQ(list.getEntry({1})->text, "one");
    EXPECT_FALSE(list.getEntry({7}).has_value());
    EXPECT_EQ(list.find({0xFFFFFFFFu})->text, "heading");
}

} // namespace
