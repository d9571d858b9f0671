// A menu of presets: the files of the folder that holds them all as entries, those of subfolders in
// submenus nested as the folders are; an entry hands its file's path to the choice.
#include "Controls/Browser/HB_PresetMenus.h"

#include "ViewMan/Menus/HB_Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The menu as text: "title" for an entry, "title/" then its items indented for a submenu.
void describeMenu(const HB_Menu::Menu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    for (const auto& item : menu.getItems())
    {
        if (const auto* sub = dynamic_cast<const HB_Menu::Menu*>(item.get()))
        {
            lines.push_back(indent + sub->getTitle() + "/");
            describeMenu(*sub, indent + "  ", lines);
        }
        else
            lines.push_back(indent + item->getTitle());
    }
}

TEST(HB_PresetMenus, SubfoldersBecomeSubmenusAndAnEntryHandsOverItsPath)
{
    struct MenuCase
    {
        const char* what;
        std::vector<std::filesystem::path> paths;
        std::vector<std::string> titles;
        std::vector<std::string> expected;
    } cases[] = {
        {"one folder", {"/p/Filter/Dark.vqm", "/p/Filter/Soft.vqm"}, {}, {"Dark", "Soft"}},
        {"subfolders",
         {"/p/Filter/Dark.vqm", "/p/Filter/Bright/Edge.vqm", "/p/Filter/Bright/Hot/Glow.vqm", "/p/Filter/Soft.vqm"},
         {},
         {"Dark", "Bright/", "  Edge", "  Hot/", "    Glow", "Soft"}},
        {"only subfolders", {"/p/A/x.vqm", "/p/B/y.vqm"}, {}, {"A/", "  x", "B/", "  y"}},
        {"given titles", {"/p/F/a.vqm", "/p/F/b.vqm"}, {"Alpha", "Beta"}, {"Alpha", "Beta"}},
        {"no presets", {}, {}, {}},
    };
    for (const MenuCase& c : cases)
    {
        HB_Menu::Menu menu(0);
        std::vector<std::filesystem::path> chosen;
        addPresetPathsToMenu(menu, c.paths, c.titles, [&](const std::filesystem::path& p) { chosen.push_back(p); });
        std::vector<std::string> lines;
        describeMenu(menu, "", lines);
        EXPECT_EQ(lines, c.expected) << c.what;
    }

    HB_Menu::Menu menu(0);
    std::vector<std::filesystem::path> chosen;
    addPresetPathsToMenu(menu, {"/p/F/a.vqm", "/p/F/Sub/b.vqm"}, {},
                         [&](const std::filesystem::path& p) { chosen.push_back(p); });
    int counter = 0;
    menu.addItemsToNativeMenu(nullptr, 0, 1, counter);
    auto* sub = dynamic_cast<HB_Menu::Menu*>(std::next(menu.getItems().begin())->get());
    ASSERT_NE(sub, nullptr);
    auto* action = dynamic_cast<HB_Menu::Action*>(sub->getItems().front().get());
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(menu.perform(action->getId()));
    EXPECT_EQ(chosen, std::vector<std::filesystem::path>{"/p/F/Sub/b.vqm"});
}

} // namespace
