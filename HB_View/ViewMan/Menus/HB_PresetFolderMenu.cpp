/*
 * Adds an entry to the wrapped menu, then sets its enabled state if one came back.
 */
#include "ViewMan/Menus/HB_PresetFolderMenu.h"

#include "ViewMan/Menus/HB_Menu.h"

void HB_PresetFolderMenu::addAction(const std::string& title, bool enabled, std::function<void()> action)
{
    if (HB_Menu::Action* entry = mMenu.addAction(title, true, std::move(action))) entry->setEnabled(enabled);
}
