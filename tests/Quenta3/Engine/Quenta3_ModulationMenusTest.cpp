// The two value menus of modulation sources: their entries, the texts shown for values, stepping
// over separators, and which owner finds which menu.

#include "Engine/Quenta3_ModulationMenus.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Model/HB_ValueMenu.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Every call initialises the tables before looking up, so each test can run alone and in any
// order; repeated initialisation has to leave the registered menu usable.
const HB_ValueMenu* modulationMenu()
{
    Quenta3_initialiseTables();
    return HB_ValueMenu::lookup("ModulationMenu", nullptr);
}

// Unlike the modulation menu, which is looked up with a null owner, this one is found under the
// product's name.
const HB_ValueMenu* scopeMenu()
{
    Quenta3_initialiseTables();
    return HB_ValueMenu::lookup("ScopeMenu", "Quenta3");
}

} // namespace

TEST(Quenta3ModulationMenus, ModulationMenuListsTheFortyTwoSourcesInEditorOrder)
{
    const HB_ValueMenu* menu = modulationMenu();
    ASSERT_NE(menu, nullptr);
    // 42 sources plus 4 separators. It is an assertion because the fixed indices below reach 45.
    ASSERT_EQ(menu->getCount(), 46);
    bool seen[42] = {};
    int32_t separators = 0;
    for (int32_t i = 0; i < menu->getCount(); ++i)
    {
        const HB_ValueMenuEntry& e = menu->getEntries()[i];
        // Separators carry -1, so they must be skipped before the value is used as an index into
        // seen.
        if (e.value < 0)
        {
            EXPECT_EQ(e.value, -1);
            EXPECT_STREQ(e.text, "-");
            ++separators;
            continue;
        }
        // Stops the test before a value above 41 could write past the 42 flags.
        ASSERT_LE(e.value, 41) << e.text;
        EXPECT_FALSE(seen[e.value]) << "value " << e.value << " twice";
        seen[e.value] = true;
    }
    EXPECT_EQ(separators, 4);
    for (int32_t v = 0; v < 42; ++v)
        EXPECT_TRUE(seen[v]) << "source " << v << " missing";

    struct Case
    {
        int32_t index;
        int32_t value;
        const char* text;
    };
    // Position and value are independent: the entry at index 2 has value 26, so a selector stores
    // the value and not the row.
    const Case cases[] = {{0, 0, "none"},       {2, 26, "Envelope 1"}, {13, 25, "MSEG 4"},
                          {17, 13, "Pressure"}, {18, 10, "Velocity"},  {23, 11, "Release"},
                          {31, 15, "Random"},   {32, 17, "Mod Noise"}, {40, 32, "Math 3"},
                          {45, 41, "Pitch 4"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(menu->getEntries()[c.index].value, c.value) << c.index;
        EXPECT_STREQ(menu->getEntries()[c.index].text, c.text) << c.index;
    }
    // find() takes a value, not an index.
    ASSERT_NE(menu->find(0), nullptr);
    EXPECT_STREQ(menu->find(0)->text, "none");
}

TEST(Quenta3ModulationMenus, SteppingSkipsSeparators)
{
    const HB_ValueMenu* menu = modulationMenu();
    ASSERT_NE(menu, nullptr);
    // Stepping also starts from a value: 25 sits at index 13, and the entry reached has value 1,
    // so the order followed is that of the menu and not of the numbers.
    const HB_ValueMenuEntry* after = menu->next(25); // "MSEG 4"
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->text, "Mod Wheel");
    const HB_ValueMenuEntry* before = menu->previous(1); // "Mod Wheel"
    ASSERT_NE(before, nullptr);
    EXPECT_STREQ(before->text, "MSEG 4");
    ASSERT_NE(menu->next(0), nullptr);
    EXPECT_STREQ(menu->next(0)->text, "Envelope 1");
    // Value 41 is at index 45, the end of the list; stepping on gives null and doesn't wrap round.
    EXPECT_EQ(menu->next(41), nullptr); // the last entry
}

TEST(Quenta3ModulationMenus, ScopeMenuAddsTheMatrixSlotsForTheProductOnly)
{
    const HB_ValueMenu* scope = scopeMenu();
    ASSERT_NE(scope, nullptr);
    // The 46 entries of the modulation menu, one separator and 32 matrix slots.
    ASSERT_EQ(scope->getCount(), 79);
    const HB_ValueMenu* sources = modulationMenu();
    for (int32_t i = 0; i < 46; ++i)
    {
        EXPECT_EQ(scope->getEntries()[i].value, sources->getEntries()[i].value) << i;
        EXPECT_STREQ(scope->getEntries()[i].text, sources->getEntries()[i].text) << i;
    }
    EXPECT_EQ(scope->getEntries()[46].value, -1);
    for (int32_t k = 1; k <= 32; ++k)
    {
        // Slot 1 is at index 47 with value 42, slot 32 at index 78 with value 73.
        const HB_ValueMenuEntry& e = scope->getEntries()[46 + k];
        EXPECT_EQ(e.value, 41 + k);
        EXPECT_EQ(std::string(e.text), "MM" + std::to_string(k) + ":Dest1");
    }
    ASSERT_NE(scope->find(73), nullptr);
    EXPECT_STREQ(scope->find(73)->text, "MM32:Dest1");

    // The owner has to match in both directions: the product's menu isn't found without its owner,
    // and a lookup for the product doesn't fall back to the menu registered without one.
    EXPECT_EQ(HB_ValueMenu::lookup("ScopeMenu", nullptr), nullptr);
    EXPECT_EQ(HB_ValueMenu::lookup("ScopeMenu", ""), nullptr);
    EXPECT_EQ(HB_ValueMenu::lookup("ModulationMenu", "Quenta3"), nullptr);
}

TEST(Quenta3ModulationMenus, RegisteringAgainKeepsTheFirstMenus)
{
    const HB_ValueMenu* first = modulationMenu();
    // The helper has already registered the menus, so this call is a repeat. The same pointer
    // shows that menus already handed out stay in use, and the count that no entries were appended
    // twice.
    Quenta3_registerModulationMenus(); // a second engine's start-up, or a second load
    EXPECT_EQ(HB_ValueMenu::lookup("ModulationMenu", nullptr), first);
    EXPECT_EQ(HB_ValueMenu::lookup("ModulationMenu", nullptr)->getCount(), 46);
}
