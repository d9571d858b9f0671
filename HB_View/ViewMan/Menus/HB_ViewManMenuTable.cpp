/*
 * Builds the flat table from which a native menu is shown. begin writes the head, then addItem and
 * addSubMenu append entries, each naming its parent menu in the low byte of its flags. The number
 * addSubMenu returns is what later calls pass as parentMenu to add below it. An add before the
 * very first begin opens a table without a target. release drops the copied titles and the kept
 * model, while the arrays stay allocated for the next menu.
 */
#include "ViewMan/Menus/HB_ViewManMenuTable.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Menus/HB_Menu.h"

#include <cstdio>

namespace
{

// A table-owned copy of a title, cut to what the copy holds.
std::unique_ptr<char[]> copyTitle(const char* title)
{
    auto copy = std::make_unique<char[]>(HB_ViewManMenuTable::kTitleCopySize);
    std::snprintf(copy.get(), HB_ViewManMenuTable::kTitleCopySize, "%s", title ? title : "");
    return copy;
}

// The next entry number; past the table's end the last entry is reused.
int32_t nextEntry(int32_t& count)
{
    // Entries are numbered 1 to 16383. Once count is 16383, each further call returns 16383 again,
    // so a new entry overwrites the last one instead of running past the arrays.
    if (count >= HB_ViewManMenuTable::kMaxEntries - 1)
    {
        std::printf("WARNING: more than max MenuItems! (%d)\n", HB_ViewManMenuTable::kMaxEntries);
        count = HB_ViewManMenuTable::kMaxEntries - 1;
        return count;
    }
    return ++count;
}

} // namespace

HB_ViewManMenuTable::HB_ViewManMenuTable() = default;
HB_ViewManMenuTable::~HB_ViewManMenuTable() = default;

// Only entry 0 is rewritten; older entries stay in the array but lie beyond mCount, which is reset
// to 0.
void HB_ViewManMenuTable::begin(HB_ViewControl* target, vecT<float> position, int32_t menuId)
{
    if (mEntries.empty())
    {
        mEntries.resize(kMaxEntries);
        mTitleCopies.resize(kMaxEntries);
    }
    mLastWasSeparator = true; // a separator at the very top is dropped
    mTarget = target;
    mPosition = position;
    mCount = 0;
    mSubMenuCount = 0;
    mEntries[0] = HB_NativeMenuEntry{"MainMenu", kNativeMenuSubMenu, menuId, nullptr, nullptr};
    mOpen = true;
}

// Returns the entry number, not the item id. Without kNativeMenuCopyTitle only the pointer is
// stored, so the caller's title must outlive the table's use.
int32_t HB_ViewManMenuTable::addItem(int32_t parentMenu, int32_t itemId, const char* title, HB_Graphic* icon,
                                     int32_t flags, void* data)
{
    if (mEntries.empty()) begin(nullptr, {}, 0);
    const auto word = static_cast<uint32_t>(flags);
    const bool separator = (word & kNativeMenuSeparator) != 0;
    if (separator && mLastWasSeparator) return 0;
    mLastWasSeparator = separator;
    const int32_t n = nextEntry(mCount);
    auto& owned = mTitleCopies[static_cast<size_t>(n)];
    // The slot may still own a title from an earlier use, which must not stay tied to the new
    // entry.
    owned.reset();
    if (word & static_cast<uint32_t>(kNativeMenuCopyTitle))
    {
        owned = copyTitle(title);
        title = owned.get();
    }
    mEntries[static_cast<size_t>(n)] =
        HB_NativeMenuEntry{title, word | (static_cast<uint32_t>(parentMenu) & 0xFFu), itemId, data, icon};
    return n;
}

// Returns the submenu's number, from 1 to 255, not its entry number. Past the limit the last
// number is returned again, so further lines land in that last submenu.
int32_t HB_ViewManMenuTable::addSubMenu(int32_t parentMenu, const char* title, HB_Graphic* icon, bool copy)
{
    if (mEntries.empty()) begin(nullptr, {}, 0);
    const int32_t n = nextEntry(mCount);
    if (mSubMenuCount >= kMaxSubMenus)
    {
        std::printf("WARNING: more than max SubMenus!\n");
        mSubMenuCount = kMaxSubMenus;
    }
    else
        ++mSubMenuCount;
    auto& owned = mTitleCopies[static_cast<size_t>(n)];
    owned.reset();
    uint32_t flags = (static_cast<uint32_t>(parentMenu) & 0xFFu) | kNativeMenuSubMenu;
    if (copy)
    {
        owned = copyTitle(title);
        title = owned.get();
        flags |= static_cast<uint32_t>(kNativeMenuCopyTitle);
    }
    mEntries[static_cast<size_t>(n)] = HB_NativeMenuEntry{title, flags, mSubMenuCount, nullptr, icon};
    return mSubMenuCount;
}

// Submenu entries are skipped because their id is a submenu number, which may equal an item's id.
// Entry 0 is the head, so 0 is free to mean none.
int32_t HB_ViewManMenuTable::entryOf(int32_t itemId) const
{
    for (int32_t n = 1; n <= mCount && n < static_cast<int32_t>(mEntries.size()); ++n)
    {
        const HB_NativeMenuEntry& entry = mEntries[static_cast<size_t>(n)];
        if (!(entry.flags & kNativeMenuSubMenu) && entry.id == itemId) return n;
    }
    return 0;
}

const HB_NativeMenuEntry* HB_ViewManMenuTable::getEntry(int32_t n) const
{
    return n >= 0 && n <= mCount && !mEntries.empty() ? &mEntries[static_cast<size_t>(n)] : nullptr;
}

void HB_ViewManMenuTable::sortMenus()
{
    HB_STD::debugPrint("HB_ViewMan::sortMenus() is not yet ready to go (Cocoa menu Index bug)");
}

// Entries with a copied title are cleared along with it, as their title pointer would otherwise
// dangle. Entries with borrowed titles and mCount are left as they are.
void HB_ViewManMenuTable::release()
{
    for (int32_t n = 0; n <= mCount && n < static_cast<int32_t>(mTitleCopies.size()); ++n)
        if (mTitleCopies[static_cast<size_t>(n)])
        {
            mTitleCopies[static_cast<size_t>(n)].reset();
            mEntries[static_cast<size_t>(n)].title = nullptr;
            mEntries[static_cast<size_t>(n)].flags = 0;
        }
    mOpen = false;
    mKept.reset();
}

void HB_ViewManMenuTable::forgetTarget(const HB_ViewControl* control)
{
    if (mTarget == control) mTarget = nullptr;
}

void HB_ViewManMenuTable::keep(std::unique_ptr<HB_Menu::Menu> menu)
{
    mKept = std::move(menu);
}

// Leaves mKept null, so a menu's result can be handed to its model only once.
std::unique_ptr<HB_Menu::Menu> HB_ViewManMenuTable::takeKept()
{
    return std::move(mKept);
}
