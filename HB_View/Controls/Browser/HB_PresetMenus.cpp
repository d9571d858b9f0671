/*
 * Turns preset paths into a menu tree that mirrors their folders. A preset list is first flattened
 * into parallel vectors of paths and titles, and both entry points then share one builder, which
 * hangs everything below the deepest common folder.
 */
#include "Controls/Browser/HB_PresetMenus.h"

#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Menus/HB_Menu.h"

#include <map>
#include <string>

namespace
{

// The deepest folder that holds every file, directly or in a subfolder.
std::filesystem::path commonFolder(const std::vector<std::filesystem::path>& paths)
{
    // Needs at least one path; the builder returns early on an empty list.
    std::filesystem::path common = paths.front().parent_path();
    for (const std::filesystem::path& path : paths)
    {
        const std::filesystem::path folder = path.parent_path();
        std::filesystem::path shared;
        auto a = common.begin(), b = folder.begin();
        // Compares whole folder names, not characters: /p/bass and /p/bank share /p, not /p/ba.
        for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) shared /= *a;
        common = shared;
    }
    return common;
}

} // namespace

void addPresetPathsToMenu(HB_Menu::Menu& menu, const std::vector<std::filesystem::path>& paths,
                          const std::vector<std::string>& titles, const HB_PresetChoice& choose)
{
    if (paths.empty()) return;
    const std::filesystem::path base = commonFolder(paths);
    // submenus by their folder below the base, made as the first preset of each is reached
    std::map<std::filesystem::path, HB_Menu::Menu*> folders{{std::filesystem::path(), &menu}};
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::filesystem::path relative = paths[i].parent_path().lexically_relative(base);
        std::filesystem::path walked;
        HB_Menu::Menu* into = &menu;
        for (const std::filesystem::path& part : relative)
        {
            // A preset directly in the base folder has the relative path "." and stays in the top
            // menu.
            if (part == ".") continue;
            walked /= part;
            auto found = folders.find(walked);
            if (found == folders.end())
                found = folders.emplace(walked, into->addSubMenu(part.string(), true, nullptr)).first;
            // Each level is looked up by its whole path below the base, so a/x and b/x get
            // separate submenus.
            into = found->second;
        }
        const std::string title = i < titles.size() ? titles[i] : paths[i].stem().string();
        // The callback and path are copied into the action, which can then outlive the arguments.
        into->addAction(title, true, [choose, path = paths[i]] { choose(path); });
    }
}

void addPresetsToMenu(HB_Menu::Menu& menu, ModulePresetList& list, const HB_PresetChoice& choose)
{
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> titles;
    for (PresetListItem* item : list.getItems(0))
    {
        // Skipped before either push, so paths and titles keep matching indexes.
        if (!item) continue;
        paths.push_back(item->getPath());
        titles.push_back(item->getDisplayName());
    }
    addPresetPathsToMenu(menu, paths, titles, choose);
}
