/*
 * Runs a popup menu with submenus, built from a flat entry table, as a blocking call that returns
 * the chosen entry's index or 0. run() opens the root menu, grabs the pointer and feeds events to
 * track, scrollAt and optionChanged, which change the stack of open menus in mOpen and repaint
 * them. The root menu is at the front of the stack and the deepest submenu at the back. Painting
 * and hit testing walk the same list of shown rows, so their row heights and scroll offset must
 * agree. setArea has to come before run, since a menu is fitted into the area when it opens.
 */
#include "ViewMan/X11/HB_X11_PopupMenu.h"

#include "Drawing/HB_X11_Context.h"
#include "Platform/x11/X11Event.h"

#include <algorithm>
#include <poll.h>
#include <string>

namespace
{

// The first four are X key symbols; Alt plays the part of Option.
constexpr uint32_t kAltLeft = 0xffe9, kAltRight = 0xffea, kEscapeKeySym = 0xff1b, kReturnKeySym = 0xff0d;
constexpr uint32_t kOptionModifier = 4; // the editor's modifier bit
constexpr int kWheelUp = 4, kWheelDown = 5, kWheelRight = 7; // X buttons 4..7 are wheel steps
constexpr int kWheelRows = 3;

} // namespace

HB_X11_PopupMenu::HB_X11_PopupMenu(x11::Connection& connection, std::vector<HB_X11_MenuEntry> table)
    : mConnection(connection), mTable(std::move(table)), mContext(std::make_unique<HB_X11_Context>(kWidth, kRowHeight))
{
    // An empty area has no room on either axis, so this selects the whole screen.
    setArea({});
}

void HB_X11_PopupMenu::setArea(const Area& area)
{
    const auto [screenWidth, screenHeight] = mConnection.screenSize();
    // Set before the clipping, because an axis that clip rejects keeps these values.
    mArea = {0, 0, screenWidth, screenHeight};
    // the part of the area on the screen, per axis; an axis without room for a menu keeps the screen's
    const auto clip = [](int at, int size, int room, int least, int& outAt, int& outSize)
    {
        // On a screen 1920 wide, an area at -100 with width 500 becomes 0 to 400. A screen size of
        // 0 or less counts as unknown and does not limit the far edge.
        const int from = std::max(at, 0), to = room > 0 ? std::min(at + size, room) : at + size;
        if (to - from < least) return;
        outAt = from;
        outSize = to - from;
    };
    clip(area.x, area.width, screenWidth, kWidth, mArea.x, mArea.width);
    clip(area.y, area.height, screenHeight, 3 * kRowHeight, mArea.y, mArea.height);
}

HB_X11_PopupMenu::~HB_X11_PopupMenu() = default;

// An alternate row shows only while Option is held, and its flag is tested first, so it decides
// when a row carries both flags.
bool HB_X11_PopupMenu::isShown(int entry) const
{
    const uint32_t flags = mTable[static_cast<size_t>(entry)].flags;
    if (flags & kAlternate) return mOptionHeld;
    if (flags & kHiddenWithOption) return !mOptionHeld;
    return true;
}

std::vector<int> HB_X11_PopupMenu::shownItems(int submenu) const
{
    std::vector<int> items;
    // Entry 0 is skipped because index 0 means "no entry" throughout this class. The low byte of
    // the flags names the menu a row belongs to.
    for (int i = 1; i < static_cast<int>(mTable.size()); ++i)
        if (static_cast<int>(mTable[static_cast<size_t>(i)].flags & 0xffu) == submenu && isShown(i)) items.push_back(i);
    return items;
}

int HB_X11_PopupMenu::rowHeight(int entry) const
{
    return (mTable[static_cast<size_t>(entry)].flags & kSeparator) ? kSeparatorHeight : kRowHeight;
}

// In menu coordinates, without scrolling or arrows. An entry that is not shown gives the height of
// all the rows.
int HB_X11_PopupMenu::topOf(int submenu, int entry) const
{
    int top = 0;
    for (int i : shownItems(submenu))
    {
        if (i == entry) break;
        top += rowHeight(i);
    }
    return top;
}

int HB_X11_PopupMenu::heightOf(int submenu) const
{
    int height = 0;
    for (int i : shownItems(submenu))
        height += rowHeight(i);
    // A menu without shown rows still gets one row's height, since X refuses windows of height 0.
    return std::max(height, kRowHeight);
}

HB_X11_PopupMenu::Viewport HB_X11_PopupMenu::viewportFor(int submenu, int screenHeight,
                                                         int selectedIndex) const
{
    const int whole = heightOf(submenu);
    // the two arrows and at least one row must fit, or the menu is shown whole and cut as before
    if (screenHeight < 3 * kRowHeight || whole <= screenHeight) return {whole, 0};
    Viewport view{screenHeight, 0};
    if (selectedIndex == 0) return view;
    const int inside = screenHeight - 2 * kRowHeight;
    const int top = topOf(submenu, selectedIndex);
    // Centres the selected row between the arrows. With rows 20 high, a menu of 400 on a screen of
    // 200 and the row at 200, inside is 160 and scroll becomes 200 - 70 = 130; the row is then
    // drawn at 200 - 130 + 20 = 90, the middle of the window. The call below clamps rows near
    // either end.
    view.scroll = top - (inside - kRowHeight) / 2;
    return scrolledBy(submenu, view, 0);
}

// Moves by whole rows but clamps to the pixel, so the last step may be shorter. Passing 0 rows
// only brings an offset back into range. The height stays as it is, and a menu that does not
// scroll gets offset 0.
HB_X11_PopupMenu::Viewport HB_X11_PopupMenu::scrolledBy(int submenu, Viewport view, int rows) const
{
    if (!scrolls(submenu, view)) return {view.height, 0};
    const int inside = view.height - 2 * kRowHeight;
    const int last = heightOf(submenu) - inside;
    view.scroll = std::clamp(view.scroll + rows * kRowHeight, 0, last);
    return view;
}

int HB_X11_PopupMenu::arrowAt(int submenu, const Viewport& view, int y) const
{
    if (!scrolls(submenu, view)) return 0;
    if (y >= 0 && y < kRowHeight) return -1;
    if (y >= view.height - kRowHeight && y < view.height) return 1;
    return 0;
}

int HB_X11_PopupMenu::entryInWindow(int submenu, const Viewport& view, int x, int y) const
{
    if (!scrolls(submenu, view)) return entryAt(submenu, x, y);
    if (y < kRowHeight || y >= view.height - kRowHeight) return 0;
    // The inverse of the shift in paint: with rows 20 high and scroll 130, y = 95 maps to 95 - 20
    // + 130 = 205 in the menu. The arrow strips were excluded above because rows lie hidden under
    // them.
    return entryAt(submenu, x, y - kRowHeight + view.scroll);
}

// Puts the selected row's centre under the pointer. Without a shown selection the menu's corner
// goes to the pointer, and the flip edges let it open to the other side of that point.
HB_X11_PopupMenu::Anchor HB_X11_PopupMenu::placement(int submenu, int selectedIndex, int rootX, int rootY) const
{
    const std::vector<int> items = shownItems(submenu);
    if (std::find(items.begin(), items.end(), selectedIndex) == items.end()) return {rootX, rootY, true, rootX, rootY};
    return {rootX - kWidth / 2, rootY - topOf(submenu, selectedIndex) - kRowHeight / 2};
}

std::pair<int, int> HB_X11_PopupMenu::fitInto(const Anchor& anchor, int width, int height, const Area& area)
{
    if (area.width <= 0 || area.height <= 0) return {anchor.x, anchor.y}; // no area known: as asked
    const auto fit = [](int at, int size, int start, int room, bool flips, int flipEnd)
    {
        const auto inside = [&](int p) { return p >= start && p + size <= start + room; };
        // Tries the wanted place, then the flipped one, then pushes the menu inside. For size 200
        // in a room of 0 to 1000, at = 900 with flipEnd 900 gives 700; without flipping it gives
        // 800. A menu larger than the room starts at the room's start.
        if (inside(at)) return at;
        if (flips && inside(flipEnd - size)) return flipEnd - size;
        return std::max(start, std::min(at, start + room - size));
    };
    return {fit(anchor.x, width, area.x, area.width, anchor.flips, anchor.flipRight),
            fit(anchor.y, height, area.y, area.height, anchor.flips, anchor.flipBottom)};
}

// Takes menu coordinates with scrolling already undone. Separators and disabled rows give 0, so
// they can be neither highlighted nor chosen.
int HB_X11_PopupMenu::entryAt(int submenu, int x, int y) const
{
    if (x < 0 || x >= kWidth || y < 0) return 0;
    int top = 0;
    for (int i : shownItems(submenu))
    {
        const uint32_t flags = mTable[static_cast<size_t>(i)].flags;
        const int height = (flags & kSeparator) ? kSeparatorHeight : kRowHeight;
        if (y < top + height) return (flags & (kSeparator | kDisabled)) ? 0 : i;
        top += height;
    }
    return 0;
}

// The push into mOpen may move its elements, so a caller must not use a reference to an open menu
// after this call.
void HB_X11_PopupMenu::open(int submenu, const Anchor& anchor, int selectedIndex)
{
    const Viewport view = viewportFor(submenu, mArea.height, selectedIndex);
    const auto [x, y] = fitInto(anchor, kWidth, view.height, mArea);
    Open menu{submenu, x, y, nullptr, 0, view};
    menu.window = std::make_unique<x11::Window>(mConnection, 0, x11::Window::Kind::OverrideRedirect, x, y,
                                                kWidth, view.height);
    menu.window->show();
    mOpen.push_back(std::move(menu));
    paint(mOpen.back());
}

void HB_X11_PopupMenu::paint(Open& menu)
{
    menu.view = scrolledBy(menu.submenu, menu.view, 0); // Option may change the rows shown
    const bool scrolling = scrolls(menu.submenu, menu.view);
    const int height = menu.view.height;
    // Rows start below the upper arrow and move up by the scroll offset; top is in window pixels
    // from here on.
    const float shift = scrolling ? static_cast<float>(kRowHeight - menu.view.scroll) : 0.f;
    menu.window->resize(kWidth, height);
    // All open menus share this one context, so each paint sets the size and redraws the whole
    // menu before blitting it.
    mContext->setSize(kWidth, height);
    mContext->setRGBA32(0xeeeeeeffu);
    mContext->fillRect({0.f, 0.f, kWidth, static_cast<float>(height)});
    float top = shift;
    std::string rows; // "y height title" per chosen-able row, for test tools that pick an entry by its title
    for (int i : shownItems(menu.submenu))
    {
        const HB_X11_MenuEntry& entry = mTable[static_cast<size_t>(i)];
        // A row partly under an arrow is drawn but not listed in the property, so a listed row can
        // be clicked over its full height.
        const bool whole = !scrolling || (top >= kRowHeight && top + rowHeight(i) <= height - kRowHeight);
        if (top + rowHeight(i) <= 0.f || top >= static_cast<float>(height))
        {
            // A skipped row must still advance top, or the rows after it would move up.
            top += static_cast<float>(rowHeight(i)); // outside the window
            continue;
        }
        if (whole && !(entry.flags & (kSeparator | kDisabled)) && entry.title)
            rows += std::to_string(static_cast<int>(top)) + " " + std::to_string(kRowHeight) + " " + entry.title + "\n";
        if (entry.flags & kSeparator)
        {
            mContext->setRGBA32(0xbbbbbbffu);
            mContext->fillRect({4.f, top + 3.f, kWidth - 8.f, 1.f});
            top += kSeparatorHeight;
            continue;
        }
        const HB_Rect row{0.f, top, kWidth, kRowHeight};
        if (i == menu.highlighted)
        {
            mContext->setRGBA32(0x3070d0ffu);
            mContext->fillRect(row);
        }
        // The spaces stand in for the check mark, so that titles roughly line up.
        std::string text = (entry.flags & kChecked) ? "\xe2\x9c\x93 " : "   ";
        text += entry.title ? entry.title : "<nullptr>";
        if (entry.flags & kSubMenu) text += "  \xe2\x96\xb8";
        mContext->setRGBA32((entry.flags & kDisabled) ? 0x999999ffu : i == menu.highlighted ? 0xffffffffu : 0x111111ffu);
        mContext->drawTextNative(text.c_str(), {8.f, top, kWidth - 16.f, kRowHeight}, 0, 1);
        top += kRowHeight;
    }
    if (scrolling) paintArrows(menu);
    menu.window->setTextProperty("_HB_MENU_ROWS", rows);
    menu.window->blit({mContext->getPixels(), mContext->getWidth(), mContext->getHeight(), mContext->getStride()},
                      {0, 0, kWidth, height});
}

// The arrows cover the rows scrolled under them; a dimmed arrow has nothing more to show.
void HB_X11_PopupMenu::paintArrows(const Open& menu)
{
    const int height = menu.view.height;
    const bool more[] = {menu.view.scroll > 0,
                         scrolledBy(menu.submenu, menu.view, 1).scroll > menu.view.scroll};
    const float tops[] = {0.f, static_cast<float>(height - kRowHeight)};
    const char* arrows[] = {"\xe2\x96\xb2", "\xe2\x96\xbc"};
    for (int k = 0; k < 2; ++k)
    {
        mContext->setRGBA32(0xe4e4e4ffu);
        mContext->fillRect({0.f, tops[k], kWidth, kRowHeight});
        mContext->setRGBA32(more[k] ? 0x111111ffu : 0xbbbbbbffu);
        mContext->drawTextNative(arrows[k], {0.f, tops[k], kWidth, kRowHeight}, 1, 1);
    }
}

int HB_X11_PopupMenu::menuAt(int rootX, int rootY) const
{
    // Searches from the deepest menu, because a submenu overlaps its parent and the pointer
    // belongs to the one on top.
    for (int k = static_cast<int>(mOpen.size()) - 1; k >= 0; --k)
    {
        const Open& m = mOpen[static_cast<size_t>(k)];
        if (rootX >= m.x && rootX < m.x + kWidth && rootY >= m.y && rootY < m.y + m.view.height) return k;
    }
    return -1;
}

// True when the menu under the pointer can scroll, even if it is already at its end; in that case
// nothing is repainted and submenus stay open.
bool HB_X11_PopupMenu::scrollAt(int rootX, int rootY, int rows)
{
    const int k = menuAt(rootX, rootY);
    if (k < 0) return false;
    Open& menu = mOpen[static_cast<size_t>(k)];
    const Viewport moved = scrolledBy(menu.submenu, menu.view, rows);
    if (moved.scroll == menu.view.scroll) return scrolls(menu.submenu, menu.view);
    menu.view = moved;
    // The rows moved under a resting pointer, so the highlight is worked out again from its
    // position.
    menu.highlighted = entryInWindow(menu.submenu, menu.view, rootX - menu.x, rootY - menu.y);
    mOpen.resize(static_cast<size_t>(k) + 1); // a submenu opened from a row that moved closes
    paint(menu);
    return true;
}

void HB_X11_PopupMenu::track(int rootX, int rootY)
{
    const int k = menuAt(rootX, rootY);
    // Outside all menus the highlight and the open submenus stay as they are.
    if (k < 0) return;
    Open& menu = mOpen[static_cast<size_t>(k)];
    const int entry = entryInWindow(menu.submenu, menu.view, rootX - menu.x, rootY - menu.y);
    // Stops a submenu from being reopened on each motion, and keeps it open when the pointer
    // returns to the row that opened it.
    if (entry == menu.highlighted) return;
    menu.highlighted = entry;
    mOpen.resize(static_cast<size_t>(k) + 1); // deeper submenus close
    paint(mOpen.back());
    if (entry && (mTable[static_cast<size_t>(entry)].flags & kSubMenu))
    {
        // topOf ignores scrolling, so a scrolled parent needs the same shift as in paint to find
        // the row on screen.
        const int top = menu.y + topOf(menu.submenu, entry) +
                        (scrolls(menu.submenu, menu.view) ? kRowHeight - menu.view.scroll : 0);
        // on the parent's right, overlapping it a little, or flipped to its left with its last row
        // beside the entry's
        open(mTable[static_cast<size_t>(entry)].value & 0xff,
             {menu.x + kWidth - 4, top, true, menu.x + 4, top + kRowHeight});
    }
}

void HB_X11_PopupMenu::optionChanged(bool held)
{
    if (held == mOptionHeld) return;
    mOptionHeld = held;
    for (Open& menu : mOpen)
    {
        // The highlighted row may just have been hidden, so the highlight is dropped until the
        // next motion.
        menu.highlighted = 0;
        paint(menu);
    }
}

// While the pointer rests on a scroll arrow the menu moves a row each repeat.
void HB_X11_PopupMenu::scrollUnderArrow()
{
    const int k = menuAt(mPointerX, mPointerY);
    if (k < 0) return;
    const Open& menu = mOpen[static_cast<size_t>(k)];
    if (const int arrow = arrowAt(menu.submenu, menu.view, mPointerY - menu.y))
        scrollAt(mPointerX, mPointerY, arrow);
}

// Blocks until a choice or a dismissal. A failed pointer grab or a closed connection also ends it
// with 0.
int HB_X11_PopupMenu::run(int selectedIndex, int rootX, int rootY)
{
    open(0, placement(0, selectedIndex, rootX, rootY), selectedIndex);
    mPointerX = rootX;
    mPointerY = rootY;
    int result = 0;
    // The grab is held by the root menu's window, which stays open to the end, because closing
    // submenus never removes the front of mOpen.
    bool done = !mOpen.front().window->grabPointer();
    while (!done && mConnection.isOpen())
    {
        x11::Event event;
        if (!x11::nextEvent(mConnection, &event))
        {
            pollfd fd{mConnection.fd(), POLLIN, 0};
            // Scrolling repeats only after a full interval without input from the connection.
            if (poll(&fd, 1, kArrowRepeatMs) == 0) scrollUnderArrow();
            continue;
        }
        using Type = x11::Event::Type;
        switch (event.type)
        {
        case Type::Move:
            // Done before tracking, because Option changes which rows lie under the pointer.
            optionChanged((event.modifiers & kOptionModifier) != 0);
            mPointerX = event.rootX;
            mPointerY = event.rootY;
            track(event.rootX, event.rootY);
            break;
        case Type::Press:
        {
            optionChanged((event.modifiers & kOptionModifier) != 0);
            if (event.button >= kWheelUp && event.button <= kWheelRight)
            {
                // the wheel scrolls the menu under it and never chooses or dismisses
                if (event.button == kWheelUp || event.button == kWheelDown)
                    scrollAt(event.rootX, event.rootY, event.button == kWheelUp ? -kWheelRows : kWheelRows);
                break;
            }
            const int k = menuAt(event.rootX, event.rootY);
            if (k < 0)
            {
                done = true; // a click outside dismisses
                break;
            }
            const Open& menu = mOpen[static_cast<size_t>(k)];
            const int entry =
                entryInWindow(menu.submenu, menu.view, event.rootX - menu.x, event.rootY - menu.y);
            // Pressing an arrow, a separator, a disabled row or a submenu's row leaves the menu
            // open. The press decides, not the release.
            if (entry && !(mTable[static_cast<size_t>(entry)].flags & kSubMenu))
            {
                result = entry;
                done = true;
            }
            break;
        }
        case Type::KeyDown:
        case Type::KeyUp:
            // X reports the modifier state from before a key event, so Alt is recognised by its
            // key symbol here.
            if (event.keysym == kAltLeft || event.keysym == kAltRight)
                optionChanged(event.type == Type::KeyDown);
            else if (event.type == Type::KeyDown && event.keysym == kEscapeKeySym)
                done = true;
            else if (event.type == Type::KeyDown && event.keysym == kReturnKeySym && mOpen.back().highlighted)
            {
                // Return acts on the deepest open menu; a highlighted submenu row gives 0 and the
                // loop goes on.
                result = (mTable[static_cast<size_t>(mOpen.back().highlighted)].flags & kSubMenu) ? 0
                                                                                                  : mOpen.back().highlighted;
                done = result != 0;
            }
            break;
        default: break;
        }
    }
    if (!mOpen.empty()) mOpen.front().window->ungrabPointer();
    mOpen.clear();
    // Sends the buffered requests now, since the caller may not talk to the server for a while and
    // the closed menus would stay on screen.
    mConnection.flush();
    return result;
}
