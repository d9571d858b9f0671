#pragma once
/* The editor's pop-up menu as the preset folders write into it (PresetFolderMenu, in HB_Files): the
   folder view wraps its HB_Menu::Menu in one of these for PresetFolder::addRecycleMenuItem and
   addFolderMenuItems. The folders translate their titles, so the entries are added literally.
   GUI thread only. */

#include "PresetList/Folders/PresetFolderMenu.h"

namespace HB_Menu
{
class Menu;
}

class HB_PresetFolderMenu : public PresetFolderMenu
{
  public:
    explicit HB_PresetFolderMenu(HB_Menu::Menu& menu) : mMenu(menu) {}
    void addAction(const std::string& title, bool enabled, std::function<void()> action) override;

  private:
    HB_Menu::Menu& mMenu; // borrowed: the folder view's menu, which outlives this wrapper
};
