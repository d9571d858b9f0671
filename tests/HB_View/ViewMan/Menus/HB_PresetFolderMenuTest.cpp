/*
 * Adds three entries through a folder menu that wraps a plain menu, then reads them back from the
 * plain menu and performs them, so title, enabled state, order and callback are all compared with
 * what went in.
 */
#include "ViewMan/Menus/HB_PresetFolderMenu.h"

#include "ViewMan/Menus/HB_Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The folders' entries arrive in the editor's menu as given: title, enabled state and action.
TEST(HB_PresetFolderMenu, EntriesKeepTitleStateAndAction)
{
    HB_Menu::Menu menu(0);
    HB_PresetFolderMenu folderMenu(menu);
    std::vector<std::string> ran;
    folderMenu.addAction("Move to Trash", false, [&] { ran.push_back("trash"); });
    folderMenu.addAction("Remove All Favourite 1 Marks", true, [&] { ran.push_back("marks"); });
    folderMenu.addAction("Rebuild", true, {});

    struct Expected
    {
        const char* title;
        bool enabled;
    };
    const Expected expected[] = {
        {"Move to Trash", false}, {"Remove All Favourite 1 Marks", true}, {"Rebuild", true}};
    ASSERT_EQ(menu.getNumItems(), 3);
    int counter = 0;
    menu.addItemsToNativeMenu(nullptr, 0, 1, counter);
    auto item = menu.getItems().begin();
    for (const Expected& e : expected)
    {
        auto* action = dynamic_cast<HB_Menu::Action*>(item++->get());
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->getTitle(), e.title);
        EXPECT_EQ((action->getFlags() & HB_Menu::Action::kDisabled) == 0, e.enabled) << e.title;
        EXPECT_TRUE(menu.perform(action->getId())) << "an entry without an action is still an entry";
    }
    // The disabled first entry still ran: the flag marks it in the menu, but perform does not hold
    // its action back. The empty function of the third adds nothing, so two texts remain.
    EXPECT_EQ(ran, (std::vector<std::string>{"trash", "marks"}));
}

} // namespace
