#pragma once
/* Menus of presets: a preset list's presets as entries of an action menu, for views that offer a
   module's presets at a click (the module selector, the preset browser). GUI thread only. */

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class ModulePresetList;
namespace HB_Menu
{
class Menu;
}

using HB_PresetChoice = std::function<void(const std::filesystem::path&)>;

// Adds the list's presets (every row, whatever the list's limit) to menu: the presets of the
// folder that holds them all as entries, those of each subfolder in a submenu named after it,
// nested as the folders are. An entry shows the preset's display name; choosing it calls choose
// with the preset's file path. Nothing is added for a list without presets.
void addPresetsToMenu(HB_Menu::Menu& menu, ModulePresetList& list, const HB_PresetChoice& choose);

// The same for preset files given by path (the entry shows the file's name without extension).
void addPresetPathsToMenu(HB_Menu::Menu& menu, const std::vector<std::filesystem::path>& paths,
                          const std::vector<std::string>& titles, const HB_PresetChoice& choose);
