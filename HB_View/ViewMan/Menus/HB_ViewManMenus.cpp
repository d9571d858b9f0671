// HB_ViewMan: the native menu table's owner (HB_ViewManMenuTable holds it) that shows menus and
// hands their results on, and the dialog delegate slot.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Control/HB_ViewControl.h"
#include "Exchange/HB_Dialog.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"

void HB_ViewMan::getMainMenu(HB_ViewControl* target, vecT<float> position, int32_t menuId)
{
    mMenuTable.begin(target, position, menuId);
}

int32_t HB_ViewMan::addNativeMenuItem(int32_t parentMenu, int32_t itemId, const char* title, HB_Graphic* icon,
                                      int32_t flags, void* data)
{
    return mMenuTable.addItem(parentMenu, itemId, title, icon, flags, data);
}

int32_t HB_ViewMan::addNativeSubMenu(int32_t parentMenu, const char* title, HB_Graphic* icon, bool copy)
{
    return mMenuTable.addSubMenu(parentMenu, title, icon, copy);
}

// Expects a table already begun. The items go in first, since entryOf can find the current action
// only among added entries; 0 means no entry is preselected. The model is kept before popUpMenu,
// so it is there when handleMenuResult asks for it.
int32_t HB_ViewMan::showMenu(HB_Menu::Menu& menu, int32_t place)
{
    int counter = 0;
    menu.addItemsToNativeMenu(this, 0, HB_ViewManMenuTable::kMenuTag, counter);
    const HB_Menu::Action* current = menu.getCurrent();
    const int32_t entry = current && current->getId() != 0 ? mMenuTable.entryOf(current->getId()) : 0;
    mMenuTable.keep(menu.takeOver());
    return popUpMenu(entry, place);
}

// With no target control, the result goes to the menu model alone.
int32_t HB_ViewMan::showMenuAt(vecT<float> position, int32_t place, HB_Menu::Menu& menu)
{
    getMainMenu(nullptr, position, 0);
    return showMenu(menu, place);
}

// Offers the result to the kept model first, with id 0 when nothing was chosen. If the model does
// not take it and there is a target, the target's handleMenuPerformed decides.
bool HB_ViewMan::handleMenuResult(HB_ViewControl* target, vecT<float> position, int32_t menuId,
                                  int32_t entryNumber, const HB_NativeMenuEntry* entry)
{
    // Held here until perform returns: a callback that shows another menu replaces the kept one.
    if (std::unique_ptr<HB_Menu::Menu> running = mMenuTable.takeKept())
    {
        const bool taken = running->perform(entryNumber && entry ? entry->id : 0);
        if (!target || taken) return true;
    }
    if (!target) return false;
    const bool chosen = entryNumber != 0;
    // An entry meant for the whole selection goes to the selected controls in turn, but only if
    // the target is itself selected. The first control that returns non-zero ends the round.
    if ((target->getEditFlags() & HB_ViewControl::kEditSelected) && entry &&
        (entry->flags & kNativeMenuWholeSelection))
    {
        for (HB_ViewControl* c = mSelectionHead; c; c = c->getNextSelected())
            if (c->handleMenuPerformed(position, menuId, chosen, entry)) return true;
        return false;
    }
    return target->handleMenuPerformed(position, menuId, chosen, entry) != 0;
}

void HB_ViewMan::releaseMenu()
{
    mMenuTable.release();
}

// Takes ownership of the delegate and drops the one held before; null leaves the slot empty.
HB_Dialog::Delegate* HB_ViewMan::setDialogDelegate(HB_Dialog::Delegate* delegate)
{
    mDialogDelegate.reset(delegate);
    return mDialogDelegate.get();
}

void HB_ViewMan::closeDialogDelegate()
{
    mDialogDelegate.reset();
}
