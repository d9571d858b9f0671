#pragma once
/* HB_X11_PopupMenu: a context or pop-up menu on X11, shown from the view manager's native menu
   table. Each open (sub)menu is an override-redirect window drawn by the renderer; the top menu
   holds the pointer and the keyboard while it runs, and run() returns when an item is chosen or
   the menu is dismissed, as a platform menu tracks in a loop of its own. The editor's timer does
   not tick meanwhile.

   The table: entry 0 is the root; entry i's flags carry the index of the submenu that holds it in
   their low byte; a submenu item's value is the index of the submenu it opens. Items keep the
   table's order within their submenu. Alternate items show only while Alt (Option) is held,
   items marked hidden-with-Option only while it is not; the switch happens live. */

#include "Platform/x11/X11Window.h"

#include <cstdint>
#include <memory>
#include <vector>

class HB_X11_Context;

struct HB_X11_MenuEntry
{
    const char* title = nullptr; // UTF-8; null shows "<nullptr>"
    uint32_t flags = 0;
    int32_t value = 0;
};

class HB_X11_PopupMenu
{
  public:
    static constexpr uint32_t kSubMenu = 0x10000;
    static constexpr uint32_t kChecked = 0x40000;
    static constexpr uint32_t kSeparator = 0x80000;
    static constexpr uint32_t kDisabled = 0x400000;
    static constexpr uint32_t kAlternate = 0x800000;
    static constexpr uint32_t kHiddenWithOption = 0x1000000;
    static constexpr int kRowHeight = 20;     // pixels
    static constexpr int kSeparatorHeight = 7;
    static constexpr int kWidth = 220;

    HB_X11_PopupMenu(x11::Connection& connection, std::vector<HB_X11_MenuEntry> table);
    ~HB_X11_PopupMenu();

    // The entries shown in a submenu now, in table order.
    std::vector<int> shownItems(int submenu) const;
    void setOptionHeld(bool held) { mOptionHeld = held; }
    // Top-left corner of a submenu opened at the pointer: the selected entry's row centred under
    // it when the entry is shown there, else the corner at the pointer.
    std::pair<int, int> placement(int submenu, int selectedIndex, int rootX, int rootY) const;
    // A menu's top-left corner moved up and left, as little as needed, so that a width by height
    // menu lies on a screen of screenWidth by screenHeight; one taller than the screen starts at its top.
    static std::pair<int, int> fitOnScreen(std::pair<int, int> corner, int width, int height, int screenWidth,
                                           int screenHeight);
    // The entry under a point of a submenu's window; 0 for none, separators and disabled items.
    int entryAt(int submenu, int x, int y) const;
    int heightOf(int submenu) const;

    // Shows the top menu at the pointer and tracks it; the chosen entry, or 0 when dismissed
    // (Escape, a click outside, or the grab refused).
    int run(int selectedIndex, int rootX, int rootY);

  private:
    struct Open
    {
        int submenu;
        int x, y; // screen pixels
        std::unique_ptr<x11::Window> window;
        int highlighted = 0;
    };
    // The open menu under a screen point, or -1.
    int menuAt(int rootX, int rootY) const;
    void track(int rootX, int rootY);
    void optionChanged(bool held);
    void open(int submenu, int x, int y);
    void paint(Open& menu);
    bool isShown(int entry) const;

    x11::Connection& mConnection;
    std::vector<HB_X11_MenuEntry> mTable;
    bool mOptionHeld = false;
    std::vector<Open> mOpen; // the top menu first, then each open submenu
    std::unique_ptr<HB_X11_Context> mContext;
};
