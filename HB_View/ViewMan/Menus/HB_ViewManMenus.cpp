// HB_ViewMan: the native menu table that the platform shows, the menu model kept while it is
// shown, and the dialog delegate slot.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_ViewControl.h"
#include "Core/HB_View_Interface.h"
#include "Exchange/HB_Dialog.h"
#include "ViewMan/Menus/HB_Menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// A table-owned copy of a title, cut to what the copy holds.
std::unique_ptr<char[]> copyTitle(const char* title)
{
    auto copy = std::make_unique<char[]>(HB_ViewMan::kMenuTitleCopySize);
    std::snprintf(copy.get(), HB_ViewMan::kMenuTitleCopySize, "%s", title ? title : "");
    return copy;
}

} // namespace

void HB_ViewMan::getMainMenu(HB_ViewControl* target, vecT<float> position, int32_t menuId)
{
    if (mMenuEntries.empty())
    {
        mMenuEntries.resize(kMaxMenuEntries);
        mMenuTitleCopies.resize(kMaxMenuEntries);
    }
    mLastMenuEntryWasSeparator = true; // a separator at the very top is dropped
    mMenuTarget = target;
    mMenuPosition = position;
    mMenuCount = 0;
    mSubMenuCount = 0;
    mMenuEntries[0] = HB_NativeMenuEntry{"MainMenu", kNativeMenuSubMenu, menuId, nullptr, nullptr};
    mMenuOpen = true;
}

namespace
{

// The next entry number; past the table's end the last entry is reused.
int32_t nextEntry(int32_t& count)
{
    if (count >= HB_ViewMan::kMaxMenuEntries - 1)
    {
        std::printf("WARNING: more than max MenuItems! (%d)\n", HB_ViewMan::kMaxMenuEntries);
        count = HB_ViewMan::kMaxMenuEntries - 1;
        return count;
    }
    return ++count;
}

} // namespace

int32_t HB_ViewMan::addNativeMenuItem(int32_t parentMenu, int32_t itemId, const char* title, HB_Graphic* icon,
                                      int32_t flags, void* data)
{
    if (mMenuEntries.empty()) getMainMenu(nullptr, {}, 0);
    const auto word = static_cast<uint32_t>(flags);
    const bool separator = (word & kNativeMenuSeparator) != 0;
    if (separator && mLastMenuEntryWasSeparator) return 0;
    mLastMenuEntryWasSeparator = separator;
    const int32_t n = nextEntry(mMenuCount);
    auto& owned = mMenuTitleCopies[static_cast<size_t>(n)];
    owned.reset();
    if (word & static_cast<uint32_t>(kNativeMenuCopyTitle))
    {
        owned = copyTitle(title);
        title = owned.get();
    }
    mMenuEntries[static_cast<size_t>(n)] =
        HB_NativeMenuEntry{title, word | (static_cast<uint32_t>(parentMenu) & 0xFFu), itemId, data, icon};
    return n;
}

int32_t HB_ViewMan::addNativeSubMenu(int32_t parentMenu, const char* title, HB_Graphic* icon, bool copy)
{
    if (mMenuEntries.empty()) getMainMenu(nullptr, {}, 0);
    const int32_t n = nextEntry(mMenuCount);
    if (mSubMenuCount >= kMaxSubMenus)
    {
        std::printf("WARNING: more than max SubMenus!\n");
        mSubMenuCount = kMaxSubMenus;
    }
    else
        ++mSubMenuCount;
    auto& owned = mMenuTitleCopies[static_cast<size_t>(n)];
    owned.reset();
    uint32_t flags = (static_cast<uint32_t>(parentMenu) & 0xFFu) | kNativeMenuSubMenu;
    if (copy)
    {
        owned = copyTitle(title);
        title = owned.get();
        flags |= static_cast<uint32_t>(kNativeMenuCopyTitle);
    }
    mMenuEntries[static_cast<size_t>(n)] = HB_NativeMenuEntry{title, flags, mSubMenuCount, nullptr, icon};
    return mSubMenuCount;
}

const HB_NativeMenuEntry* HB_ViewMan::getNativeMenuEntry(int32_t n) const
{
    return n >= 0 && n <= mMenuCount && !mMenuEntries.empty() ? &mMenuEntries[static_cast<size_t>(n)]
                                                              : nullptr;
}

void HB_ViewMan::sortMenus()
{
    HB_STD::debugPrint("HB_ViewMan::sortMenus() is not yet ready to go (Cocoa menu Index bug)");
}

int32_t HB_ViewMan::showMenu(HB_Menu::Menu& menu, int32_t place)
{
    int counter = 0;
    menu.addItemsToNativeMenu(this, 0, kMenuTag, counter);
    const int32_t current = nativeEntryOf(menu.getCurrent());
    mKeptMenu = menu.takeOver();
    return popUpMenu(current, place);
}

// The table entry an action of the menu just added became; 0 for none.
int32_t HB_ViewMan::nativeEntryOf(const HB_Menu::Action* action) const
{
    if (!action || action->getId() == 0) return 0;
    for (int32_t n = 1; n <= mMenuCount && n < static_cast<int32_t>(mMenuEntries.size()); ++n)
    {
        const HB_NativeMenuEntry& entry = mMenuEntries[static_cast<size_t>(n)];
        if (!(entry.flags & kNativeMenuSubMenu) && entry.id == action->getId()) return n;
    }
    return 0;
}

int32_t HB_ViewMan::showMenuAt(vecT<float> position, int32_t place, HB_Menu::Menu& menu)
{
    getMainMenu(nullptr, position, 0);
    return showMenu(menu, place);
}

bool HB_ViewMan::handleMenuResult(HB_ViewControl* target, vecT<float> position, int32_t menuId,
                                  int32_t entryNumber, const HB_NativeMenuEntry* entry)
{
    if (mKeptMenu)
    {
        // Held here until perform returns: a callback that shows another menu replaces the kept one.
        std::unique_ptr<HB_Menu::Menu> running = std::move(mKeptMenu);
        const bool taken = running->perform(entryNumber && entry ? entry->id : 0);
        if (!target || taken) return true;
    }
    if (!target) return false;
    const bool chosen = entryNumber != 0;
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
    for (int32_t n = 0; n <= mMenuCount && n < static_cast<int32_t>(mMenuTitleCopies.size()); ++n)
        if (mMenuTitleCopies[static_cast<size_t>(n)])
        {
            mMenuTitleCopies[static_cast<size_t>(n)].reset();
            mMenuEntries[static_cast<size_t>(n)].title = nullptr;
            mMenuEntries[static_cast<size_t>(n)].flags = 0;
        }
    mMenuOpen = false;
    mKeptMenu.reset();
}

HB_Dialog::Delegate* HB_ViewMan::setDialogDelegate(HB_Dialog::Delegate* delegate)
{
    mDialogDelegate.reset(delegate);
    return mDialogDelegate.get();
}

void HB_ViewMan::closeDialogDelegate()
{
    mDialogDelegate.reset();
}

namespace
{

void sendMidiLearn(HB_View_Interface* viewInterface, int32_t parameterId, int32_t learn)
{
    const HB_parameter* midiC = viewInterface ? viewInterface->findParameter("VAzad", "MidiC") : nullptr;
    if (!midiC) return;
    const int32_t request[2] = {parameterId, learn};
    viewInterface->view_setParameter(midiC->paramNumber, request);
}

} // namespace

void HB_ViewMan::midiLearn(int32_t parameterId)
{
    if (!mViewInterface || !mViewInterface->findParameter("VAzad", "MidiC")) return;
    sendMidiLearn(mViewInterface, parameterId, 1);
    mMidiLearnTarget = parameterId;
}

void HB_ViewMan::midiUnlearn(int32_t parameterId)
{
    if (!mViewInterface || !mViewInterface->findParameter("VAzad", "MidiC")) return;
    sendMidiLearn(mViewInterface, parameterId, 0);
    mMidiLearnTarget = -1;
}

bool HB_ViewMan::isMidiLearnSelected(int32_t parameterId) const
{
    if (parameterId < 0) return false;
    return parameterId == mMidiLearnTarget ||
           std::find(mMidiLearnTargets.begin(), mMidiLearnTargets.end(), parameterId) != mMidiLearnTargets.end();
}

void HB_ViewMan::setMidiLearnTarget(int32_t parameterId)
{
    sendMidiLearn(mViewInterface, parameterId, 1);
    mMidiLearnTarget = parameterId;
    mMidiLearnTargets.assign(1, parameterId);
}

void HB_ViewMan::addMidiLearnTarget(int32_t parameterId)
{
    sendMidiLearn(mViewInterface, parameterId, 3);
    if (mMidiLearnTargets.empty()) mMidiLearnTarget = parameterId;
    if (static_cast<int>(mMidiLearnTargets.size()) < kMaxMidiLearnTargets) mMidiLearnTargets.push_back(parameterId);
}

void HB_ViewMan::unlearnMidi(int32_t parameterId)
{
    sendMidiLearn(mViewInterface, parameterId, 0);
}

void HB_ViewMan::clearMidiLearnTarget()
{
    sendMidiLearn(mViewInterface, -1, 1);
    mMidiLearnTarget = -1;
    mMidiLearnTargets.clear();
}
