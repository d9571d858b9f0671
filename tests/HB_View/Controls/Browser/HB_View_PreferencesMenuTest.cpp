// The preferences panel's model: groups from the script's lines, ignore lists, renamed choices,
// and the choices that act at once.

#include "Controls/Browser/HB_View_PreferencesMenu.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

const HB_Name32 kYesNo[] = {"NO", "YES"};
// The test that uses this table passes its length, 16, by hand; the two must change together.
const HB_Name32 kUISizes[] = {"50%",  "60%",  "70%",  "80%",  "90%",  "100%", "110%", "120%",
                              "130%", "140%", "150%", "160%", "170%", "180%", "190%", "200%"};

// Fixture for the panel's data without painting. GoogleTest builds a fresh fixture for each test,
// so groups and preferences set on this rig's panel start anew; script lines go in through line()
// as a skin's properties would.
class PreferencesMenuModel : public testing::Test
{
  protected:
    void SetUp() override
    {
        menu = rig.controlAs<HB_View_PreferencesMenu>("Prefs");
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(rig.viewMan().getPreferencesView(), nullptr);
    }
    // By default the entry gets the NO/YES choices. Passing nullptr with a count of 0 makes a
    // preference with nothing to choose from, which the panel is expected to leave out.
    HB_PreferencesView::Entry* add(const char* section, const char* key, const char* value,
                                   const HB_Name32* options = kYesNo, int32_t count = 2)
    {
        HB_PreferencesView* view = rig.viewMan().getPreferencesView();
        view->setPreference(section, key, value, 0, 1, nullptr, false, false);
        HB_PreferencesView::Entry* entry = view->findSetupPreference(section, key, 0);
        const HB_PreferenceDescriptor descriptor{"", "", "", 0, 1, 1, options, count};
        view->setPreferenceUIInf(entry, &descriptor);
        return entry;
    }
    void line(const char* name, const char* value) { menu->setProperty(name, 0, value); }
    // The row names of the group, or "missing".
    std::vector<std::string> rowsOf(const std::string& group) const
    {
        for (const auto& g : menu->getGroups())
            if (g.name == group)
            {
                std::vector<std::string> names;
                for (const HB_PreferencesView::Entry* row : g.rows)
                    names.push_back(menu->getRowName(*row));
                return names;
            }
        return {"missing"};
    }

    ViewTestRig rig{"CONTROL type='PreferencesMenu' name='Prefs' parent='root' bounds='0 0 217 200'\n", 300,
                    200};
    HB_View_PreferencesMenu* menu = nullptr;
};

} // namespace

TEST_F(PreferencesMenuModel, ScriptLinesGatherSectionsIntoGroups)
{
    add("TestAudio", "Oversampling", "NO");
    add("TestMIDI", "Channel Pressure", "YES");
    add("TestMIDI", "Aftertouch", "YES");
    add("TestLooks", "Glow", "NO");
    line("AddToGroup", "TestAudio->Engine");
    line("AddToGroup", "TestMIDI->Engine");
    line("AddToGroup", "TestMIDI->Controllers");
    // A line without "->" names no group and must leave the others unaffected.
    line("AddToGroup", "no arrow here");
    line("PreferenceDisplayName", "Glow->Soft Glow");
    menu->buildGroups();
    // Rows are ordered by name over all sections of the group, not by when they were added:
    // Channel Pressure went in before Aftertouch, and Oversampling, from the first section, comes
    // last.
    EXPECT_EQ(rowsOf("Engine"), (std::vector<std::string>{"Aftertouch", "Channel Pressure", "Oversampling"}));
    EXPECT_EQ(rowsOf("Controllers"), (std::vector<std::string>{"Aftertouch", "Channel Pressure"}))
        << "a section in two groups shows in both";
    EXPECT_EQ(rowsOf("TestLooks"), (std::vector<std::string>{"Soft Glow"}))
        << "a section of no group is its own";
    EXPECT_EQ(menu->getGroups().front().name, "Engine") << "the script's groups come first";
}

TEST_F(PreferencesMenuModel, IgnoreListsHidePrefixes)
{
    add("TestInput", "Mouse Speed", "NO");
    add("TestInput", "MouseFine", "NO");
    add("TestInput", "Keys", "NO");
    add("TestHidden", "Anything", "NO");
    add("TestInput", "No Choices", "NO", nullptr, 0);
    // Both lists match the start of a name. "Mouse" hides "Mouse Speed" and "MouseFine" alike, and
    // "TestHid" is enough to hide the section TestHidden.
    line("AddToPreferenceIgnoreList", "Mouse");
    line("AddToGroupIgnoreList", "TestHid");
    menu->buildGroups();
    EXPECT_EQ(rowsOf("TestInput"), (std::vector<std::string>{"Keys"}));
    EXPECT_EQ(rowsOf("TestHidden"), (std::vector<std::string>{"missing"}));

    // Measured after the first build, which has already put in the built-in names; a second build
    // must not lengthen the list.
    const size_t hidden = menu->getPreferenceIgnoreList().size();
    menu->buildGroups();
    EXPECT_EQ(menu->getPreferenceIgnoreList().size(), hidden) << "the built-in names go in once";
}

TEST_F(PreferencesMenuModel, RenamedChoicesShowTheirTextAndStoreTheOption)
{
    HB_PreferencesView::Entry* smooth = add("TestAudio", "Smooth", "NO");
    HB_PreferencesView::Entry* loud = add("TestAudio", "Loud", "NO");
    // A record reads preference, colon, option, arrow, shown text, where All stands for every
    // preference. The general record goes in first, so the win of "very" for Loud is not a matter
    // of first match. NO has no record and shows as itself.
    line("ValueDisplayName", "All:YES->on");
    line("ValueDisplayName", "Loud:YES->very");
    line("ValueDisplayName", "missing colon");
    EXPECT_EQ(menu->getValueDisplayName(*smooth, "YES"), "on");
    EXPECT_EQ(menu->getValueDisplayName(*loud, "YES"), "very") << "the preference's own record wins";
    EXPECT_EQ(menu->getValueDisplayName(*smooth, "NO"), "NO");

    // The menu offers the shown text, but choosing "on" has to store the option YES. Storing the
    // shown text would leave a value that is not among the choices.
    menu->openValueMenu(smooth, {10.f, 10.f});
    EXPECT_EQ(rig.menuItems(), (std::vector<std::string>{"NO", "on"}));
    ASSERT_TRUE(rig.chooseMenu("on"));
    EXPECT_STREQ(rig.viewMan().getPreference("TestAudio", "Smooth", 0), "YES");
}

TEST_F(PreferencesMenuModel, AlignmentsAboveTheRangeAreKeptAtRight)
{
    // 7 lies above the highest alignment, 2, and is held there; 1 is within the range and stays as
    // given.
    line("nameTextAlignment", "7");
    EXPECT_EQ(menu->getNameTextAlignment(), 2);
    line("nameTextAlignment", "1");
    EXPECT_EQ(menu->getNameTextAlignment(), 1);
}

TEST_F(PreferencesMenuModel, AGUISizeChoiceScalesTheEditorAtOnce)
{
    HB_PreferencesView::Entry* size = add("TestEditor", "DefaultUISize", "100%", kUISizes, 16);
    menu->openValueMenu(size, {10.f, 10.f});
    // The choice has two effects: the percentage becomes a factor, 150 / 100 = 1.5, and the
    // preference keeps the option's text "150%".
    ASSERT_TRUE(rig.chooseMenu("150%"));
    EXPECT_FLOAT_EQ(rig.viewMan().getGUIScale(), 1.5f);
    EXPECT_STREQ(rig.viewMan().getPreference("TestEditor", "DefaultUISize", 0), "150%");

    // Capturing starts after the valid choice, so the expected message can come only from the
    // press or the choice below.
    LogCapture log;
    menu->mouseDown(nullptr, 0); // a new press: the menu's preference is gone
    // With no preference under edit the choice must end in a log message instead of using a null
    // entry.
    menu->applyChoice("YES");
    EXPECT_TRUE(log.contains("currentEditPref should not be null"));
}
