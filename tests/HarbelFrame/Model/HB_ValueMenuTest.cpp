/*
 * Exercises the registry of named value menus: adding with and without an owner, finding an entry
 * by value, stepping to its neighbours, matching typed text and asking through the engine.
 * Registered menus outlast the test that adds them, so a name used again anywhere in the process
 * would return the earlier menu instead of the new entries. Pointer comparisons therefore carry
 * much of the checking: they tell which registration answered.
 */
#include "Model/HB_ValueMenu.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Every test registers under names of its own: the registry lives for the process.
const std::vector<HB_ValueMenuEntry> kValueMenuSources = {
    {0, "none"},    {-1, "-"},        {22, "MSEG 1"},   {25, "MSEG 4"},    {-1, "-"},      {1, "Mod Wheel"},
    {9, "Trigger"}, {3, "Control A"}, {4, "Control B"}, {17, "Mod Noise"}, {30, "Math 1"}, {31, "Math 2"},
};

} // namespace

TEST(HB_ValueMenu, RegistersByNameAndOwnerAndKeepsThemApart)
{
    const HB_ValueMenu* plain = HB_ValueMenu::add("VMTestMenu", kValueMenuSources);
    const HB_ValueMenu* owned = HB_ValueMenu::addForOwner("VMTestMenu", "VMTestProduct", {{5, "five"}});
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_NE(plain, owned);
    EXPECT_EQ(HB_ValueMenu::lookup("VMTestMenu", ""), plain);
    EXPECT_EQ(HB_ValueMenu::lookup("VMTestMenu", nullptr), plain);
    EXPECT_EQ(HB_ValueMenu::lookup("VMTestMenu", "VMTestProduct"), owned);
    EXPECT_EQ(HB_ValueMenu::lookup("VMTestMenu", "Other"), nullptr);
    EXPECT_EQ(HB_ValueMenu::lookup("VMTestOwnedOnly", ""), nullptr);
    EXPECT_EQ(HB_ValueMenu::lookup(nullptr, ""), nullptr);
    EXPECT_EQ(plain->getCount(), 12);
    EXPECT_EQ(owned->getOwner(), "VMTestProduct");

    // The capture starts after the two valid registrations, so the message can only come from the
    // repeated one.
    LogCapture log;
    EXPECT_EQ(HB_ValueMenu::add("VMTestMenu", {{1, "again"}}), plain); // the first one stays
    EXPECT_TRUE(log.contains("registered twice"));
    EXPECT_EQ(HB_ValueMenu::add("", {{1, "x"}}), nullptr);
}

TEST(HB_ValueMenu, FindsTextsAndStepsOverSeparators)
{
    const HB_ValueMenu* menu = HB_ValueMenu::add("VMTestStepping", kValueMenuSources);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->find(0)->text, "none");
    EXPECT_STREQ(menu->find(31)->text, "Math 2");
    EXPECT_EQ(menu->find(77), nullptr);
    EXPECT_STREQ(menu->next(25)->text, "Mod Wheel"); // skips the separator
    // 22 has a separator in front of it, so the step back lands on the first entry.
    EXPECT_STREQ(menu->previous(22)->text, "none");
    EXPECT_EQ(menu->next(31), nullptr);
    EXPECT_EQ(menu->previous(0), nullptr);
    // A value outside the menu has no position to step from.
    EXPECT_EQ(menu->next(77), nullptr);
}

TEST(HB_ValueMenu, BestMatchOfATypedText)
{
    const HB_ValueMenu* menu = HB_ValueMenu::add("VMTestMatching", kValueMenuSources);
    struct Case
    {
        const char* typed;
        int32_t value; // -100: none
    };
    // "CtrlB" and "MdNs" match because their letters occur in that order in "Control B" and "Mod
    // Noise". "Mod" fits two entries equally and yields Mod Wheel, the earlier one. A lone dash
    // must not pick a separator.
    const Case cases[] = {
        {"Trigger", 9}, {"MSEG 4", 25}, {"Mod Noise", 17}, {"Control A", 3}, {"Math 2", 31}, {"math 1", 30},
        {"CtrlB", 4},   {"MdNs", 17},   {"Mod", 1},        {"xyz", -100},    {"-", -100},    {"", -100},
    };
    for (const Case& c : cases)
    {
        const HB_ValueMenuEntry* e = HB_ValueMenu::findBestMatch(menu, c.typed);
        if (c.value == -100)
            EXPECT_EQ(e, nullptr) << c.typed;
        else
        {
            ASSERT_NE(e, nullptr) << c.typed;
            EXPECT_EQ(e->value, c.value) << c.typed;
        }
    }
    EXPECT_EQ(HB_ValueMenu::findBestMatch(nullptr, "Trigger"), nullptr);
}

TEST(HB_ValueMenu, LongTextsAreCutAndTheEngineFindsOwnerOrSharedMenus)
{
    HB_ValueMenuEntry longEntry{7, {}};
    for (char& ch : longEntry.text)
        ch = 'x'; // no terminator at all
    const HB_ValueMenu* menu = HB_ValueMenu::add("VMTestLong", {longEntry});
    // strlen is defined here only because the stored copy is terminated, unlike its source.
    EXPECT_EQ(std::strlen(menu->find(7)->text), 27u);

    class MenuEngine : public HB_AudioMan
    {
      public:
        MenuEngine() : HB_AudioMan(nullptr, 2, 0) {}
    } engine;
    // Starting at -1 makes both writes visible: 1 on success and 0 for a missing menu.
    int32_t count = -1;
    // The menu was added without an owner, yet the query passes the engine's own sub and must
    // still reach it.
    EXPECT_EQ(engine.lookupValueMenu("VMTestLong", engine.getProcessDescription()->sub, &count),
              menu->getEntries());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(engine.lookupValueMenu("VMTestMissing", "", &count), nullptr);
    EXPECT_EQ(count, 0);
}
