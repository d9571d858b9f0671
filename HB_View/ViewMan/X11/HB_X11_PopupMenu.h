#pragma once
/* HB_X11_PopupMenu: a context or pop-up menu on X11, shown from the view manager's native menu
   table. Each open (sub)menu is an override-redirect window drawn by the renderer; the top menu
   holds the pointer and the keyboard while it runs, and run() returns when an item is chosen or
   the menu is dismissed, as a platform menu tracks in a loop of its own. The editor's timer does
   not tick meanwhile.

   The table: entry 0 is the root; entry i's flags carry the index of the submenu that holds it in
   their low byte; a submenu item's value is the index of the submenu it opens. Items keep the
   table's order within their submenu. Alternate items show only while Alt (Option) is held,
   items marked hidden-with-Option only while it is not; the switch happens live.

   Menus stay inside an area of the screen, the editor's window when the view manager names it (a
   host's window may be anywhere on a larger screen, and a menu cut at the editor's edge reads as
   broken): a menu that does not fit on its side of the pointer, or a submenu on the right of its
   parent, opens on the other side when it fits there, and is otherwise moved as little as needed.
   A menu taller than the area gets a window as tall as the area whose first and last rows are
   scroll arrows: resting the pointer on one scrolls a row at a time, the wheel scrolls three. */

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
    static constexpr int kArrowRepeatMs = 50; // a row per repeat while the pointer rests on an arrow

    HB_X11_PopupMenu(x11::Connection& connection, std::vector<HB_X11_MenuEntry> table);
    ~HB_X11_PopupMenu();

    // The entries shown in a submenu now, in table order.
    std::vector<int> shownItems(int submenu) const;
    void setOptionHeld(bool held) { mOptionHeld = held; }
    // A rectangle of the screen, pixels; an empty one is unknown.
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where a menu wants to open: its top-left corner; a menu that may flip opens, along an axis
    // where that corner would leave it outside the area, with its right or bottom edge at flipRight
    // or flipBottom instead when it fits there.
    struct Anchor
    {
        int x = 0, y = 0;
        bool flips = false;
        int flipRight = 0, flipBottom = 0;
    };
    // The top menu opened at the pointer: the selected entry's row centred under it when the entry
    // is shown there, else the corner at the pointer, flipping to its left or above it.
    Anchor placement(int submenu, int selectedIndex, int rootX, int rootY) const;
    // The corner of a width by height menu inside the area as the anchor asks: where asked when it
    // fits, flipped when that fits, else moved as little as needed; one taller or wider than the
    // area starts at its top or left. An unknown area leaves the corner as asked.
    static std::pair<int, int> fitInto(const Anchor& anchor, int width, int height, const Area& area);
    // The area the menus stay in: the given one (the editor's window) where it lies on the screen
    // and leaves room for a menu, else the screen.
    void setArea(const Area& area);
    const Area& area() const { return mArea; }
    // The entry under a point of a submenu's window; 0 for none, separators and disabled items.
    int entryAt(int submenu, int x, int y) const;
    // The height of all shown entries of a submenu, pixels.
    int heightOf(int submenu) const;

    // What a submenu's window shows: its height and, in a window shorter than the menu, how far the
    // entries are scrolled up under the top arrow (pixels).
    struct Viewport
    {
        int height = 0;
        int scroll = 0;
    };
    // The window of a submenu on a screen screenHeight tall (0: unknown, the whole menu), scrolled
    // so that the selected entry shows, centred where the scroll allows.
    Viewport viewportFor(int submenu, int screenHeight, int selectedIndex) const;
    bool scrolls(int submenu, const Viewport& view) const { return view.height < heightOf(submenu); }
    // The viewport scrolled by rows (down for rows > 0), kept within the menu.
    Viewport scrolledBy(int submenu, Viewport view, int rows) const;
    // The entry under a point of the window, as entryAt; 0 on the scroll arrows.
    int entryInWindow(int submenu, const Viewport& view, int x, int y) const;
    // -1 on the top scroll arrow, 1 on the bottom one, 0 elsewhere or when the window does not scroll.
    int arrowAt(int submenu, const Viewport& view, int y) const;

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
        Viewport view;
    };
    // The open menu under a screen point, or -1.
    int menuAt(int rootX, int rootY) const;
    void track(int rootX, int rootY);
    // Scrolls the open menu under the point by rows; false when there is none that scrolls.
    bool scrollAt(int rootX, int rootY, int rows);
    void scrollUnderArrow();
    void optionChanged(bool held);
    void open(int submenu, const Anchor& anchor, int selectedIndex = 0);
    void paint(Open& menu);
    void paintArrows(const Open& menu);
    bool isShown(int entry) const;
    int rowHeight(int entry) const;
    int topOf(int submenu, int entry) const; // the entry's top in the whole menu, pixels

    x11::Connection& mConnection;
    std::vector<HB_X11_MenuEntry> mTable;
    bool mOptionHeld = false;
    Area mArea; // screen pixels
    std::vector<Open> mOpen; // the top menu first, then each open submenu
    int mPointerX = 0, mPointerY = 0; // screen pixels, the last move seen
    std::unique_ptr<HB_X11_Context> mContext;
};
