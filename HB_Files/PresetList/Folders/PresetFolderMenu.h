#pragma once
/* The menu a preset folder writes its own entries into. The folder view builds the editor's pop-up
   menu (HB_Menu, in HB_View) and hands the folders this seam over it (HB_View's
   HB_PresetFolderMenu), since the preset lists sit below the editor. Titles arrive translated and
   are shown as given. GUI thread only. */

#include <functional>
#include <string>

class PresetFolderMenu
{
  public:
    virtual ~PresetFolderMenu() = default;
    // Appends an entry that runs the action when chosen; a disabled entry cannot be chosen.
    virtual void addAction(const std::string& title, bool enabled, std::function<void()> action) = 0;
};
