#pragma once
// Reading and choosing entries of the view manager's native menu table, as the platform would.

#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"

#include <cstring>
#include <string>
#include <vector>

namespace nativemenurig
{

// The number of the first entry with that title, inside the submenu titled parentTitle when one is
// given ("" for the top menu); 0 when none.
inline int32_t findEntry(const HB_ViewMan& viewMan, const char* title, const char* parentTitle = nullptr)
{
    int32_t parent = parentTitle && !*parentTitle ? 0 : -1;
    for (int32_t n = 1; parentTitle && *parentTitle && n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        if ((e->flags & kNativeMenuSubMenu) && e->title && std::strcmp(e->title, parentTitle) == 0) parent = e->id;
    }
    if (parentTitle && parent < 0) return 0;
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        if (!e->title || std::strcmp(e->title, title) != 0 || (e->flags & kNativeMenuSubMenu)) continue;
        if (!parentTitle || static_cast<int32_t>(e->flags & 0xFFu) == parent) return n;
    }
    return 0;
}

// The titles of the items (not submenus) directly inside the submenu titled parentTitle (0: the top).
inline std::vector<std::string> itemsOf(const HB_ViewMan& viewMan, const char* parentTitle)
{
    int32_t parent = 0;
    for (int32_t n = 1; parentTitle && n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        if ((e->flags & kNativeMenuSubMenu) && e->title && std::strcmp(e->title, parentTitle) == 0) parent = e->id;
    }
    std::vector<std::string> titles;
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        if (static_cast<int32_t>(e->flags & 0xFFu) != parent || (e->flags & kNativeMenuSubMenu) ||
            (e->flags & kNativeMenuSeparator))
            continue;
        titles.push_back(e->title ? e->title : "");
    }
    return titles;
}

// Chooses the entry as the platform hands a choice back; false when no entry has that title.
inline bool choose(HB_ViewMan& viewMan, const char* title, const char* parentTitle = nullptr)
{
    const int32_t n = findEntry(viewMan, title, parentTitle);
    if (n == 0) return false;
    const HB_ViewManMenuTable& table = viewMan.getMenuTable();
    const int32_t menuId = viewMan.getNativeMenuEntry(0)->id;
    viewMan.handleMenuResult(table.getMenuTarget(), table.getMenuPosition(), menuId, n,
                             viewMan.getNativeMenuEntry(n));
    return true;
}

} // namespace nativemenurig
