#pragma once
/* The native pop-up menu table that the view manager fills before it shows a menu.

   Callers add entries one by one; each entry names its parent submenu by number (0 is the top
   menu) and carries an item id and a user pointer that come back with the chosen entry. The view
   manager implements this interface; code below the view layer (the file tree's menus) builds
   menus through it without knowing the view manager. */

#include <cstdint>

class HB_Graphic;

// Item flags. The table keeps the title by pointer unless kNativeMenuCopyTitle is set, so a
// title without that flag must outlive the menu.
inline constexpr int32_t kNativeMenuCheckable = 0x20000; // check-mark column
inline constexpr int32_t kNativeMenuChecked = 0x40000;
inline constexpr int32_t kNativeMenuCopyTitle = 0x100000;

// One line of the table. The title is borrowed unless the table copied it (kNativeMenuCopyTitle).
struct HB_NativeMenuEntry
{
    const char* title = nullptr;
    uint32_t flags = 0; // low byte: the parent submenu's number
    int32_t id = 0;     // a submenu entry: the number of the submenu it opens
    void* data = nullptr;
    HB_Graphic* icon = nullptr; // borrowed
};

inline constexpr uint32_t kNativeMenuSubMenu = 0x10000;
inline constexpr uint32_t kNativeMenuSeparator = 0x80000;
inline constexpr uint32_t kNativeMenuWholeSelection = 0x200000; // edit mode: every selected control
inline constexpr uint32_t kNativeMenuDisabled = 0x400000;

class HB_NativeMenuTable
{
  public:
    // Returns the new entry's number.
    virtual int32_t addNativeMenuItem(int32_t parentMenu, int32_t itemId, const char* title, HB_Graphic* icon,
                                      int32_t flags, void* data) = 0;
    // Returns the new submenu's number, which later entries name as their parent.
    virtual int32_t addNativeSubMenu(int32_t parentMenu, const char* title, HB_Graphic* icon,
                                     bool copyTitle) = 0;

  protected:
    ~HB_NativeMenuTable() = default; // not deleted through this interface
};
