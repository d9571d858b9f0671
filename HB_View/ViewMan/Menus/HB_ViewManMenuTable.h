#pragma once
/* The native menu table of one editor window, which the platform shows: entry 0 heads the top
   menu, entries 1.. are its lines. Titles added with kNativeMenuCopyTitle are owned here until the
   table is released. Beside the table: the control the menu was built for, its position, and the
   menu model kept while it is shown. GUI thread only. */

#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Objects/HB_Rect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class HB_ViewControl;
namespace HB_Menu
{
class Menu;
}

class HB_ViewManMenuTable
{
  public:
    static constexpr int32_t kMaxEntries = 16384;
    static constexpr int32_t kMaxSubMenus = 255;
    static constexpr int kMenuTag = 37; // the item tag of a menu model's entries
    static constexpr size_t kTitleCopySize = 64;

    HB_ViewManMenuTable();
    ~HB_ViewManMenuTable();
    HB_ViewManMenuTable(const HB_ViewManMenuTable&) = delete;
    HB_ViewManMenuTable& operator=(const HB_ViewManMenuTable&) = delete;

    // Starts a new table for a target control (null: a model menu) at position.
    void begin(HB_ViewControl* target, vecT<float> position, int32_t menuId);
    // 0 when not added (a separator after a separator, or at the top); a table not begun begins.
    int32_t addItem(int32_t parentMenu, int32_t itemId, const char* title, HB_Graphic* icon, int32_t flags,
                    void* data);
    int32_t addSubMenu(int32_t parentMenu, const char* title, HB_Graphic* icon, bool copyTitle);
    // The entry that became the item of that id (no submenu); 0 for none.
    int32_t entryOf(int32_t itemId) const;
    const HB_NativeMenuEntry* getEntry(int32_t n) const;
    int32_t getCount() const { return mCount; }
    // The copied titles go, the kept menu too; the table is closed.
    void release();
    // Not done: only logs that it is not.
    void sortMenus();
    // True from begin until release.
    bool isMenuOpen() const { return mOpen; }
    HB_ViewControl* getMenuTarget() const { return mTarget; }
    vecT<float> getMenuPosition() const { return mPosition; }
    void forgetTarget(const HB_ViewControl* control);
    // The menu model whose items the table shows, kept until its result is handled.
    void keep(std::unique_ptr<HB_Menu::Menu> menu);
    std::unique_ptr<HB_Menu::Menu> takeKept();

  private:
    std::vector<HB_NativeMenuEntry> mEntries;          // sized at the first menu
    std::vector<std::unique_ptr<char[]>> mTitleCopies; // owned titles, by entry number
    int32_t mCount = 0;
    int32_t mSubMenuCount = 0;
    bool mLastWasSeparator = false;
    bool mOpen = false;
    HB_ViewControl* mTarget = nullptr; // borrowed
    vecT<float> mPosition;
    std::unique_ptr<HB_Menu::Menu> mKept;
};
