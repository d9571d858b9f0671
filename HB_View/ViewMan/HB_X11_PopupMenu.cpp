/*
 * Lays out, paints and tracks the menu windows. Layout, hit testing and painting all walk
 * shownItems and add up the same row heights, so a change to one of them must be made in the
 * others as well. run() opens submenu 0 and handles events until there is a result; pointer moves
 * go through track(), which closes and opens submenus. mOpen is the chain of open menus, and
 * mOptionHeld decides which entries they show.
 */
#include "ViewMan/HB_X11_PopupMenu.h"

#include "Drawing/HB_X11_Context.h"
#include "Platform/x11/X11Event.h"

#include <algorithm>
#include <poll.h>
#include <string>
#include <tuple>

namespace
{

constexpr uint32_t kAltLeft = 0xffe9, kAltRight = 0xffea, kEscapeKeySym = 0xff1b, kReturnKeySym = 0xff0d;
constexpr uint32_t kOptionModifier = 4; // the editor's modifier bit

} // namespace

HB_X11_PopupMenu::HB_X11_PopupMenu(x11::Connection& connection, std::vector<HB_X11_MenuEntry> table)
    : mConnection(connection), mTable(std::move(table)), mContext(std::make_unique<HB_X11_Context>(kWidth, kRowHeight))
{
}

// Defined here because the header only declares HB_X11_Context, and the unique_ptr needs the whole
// type to delete it.
HB_X11_PopupMenu::~HB_X11_PopupMenu() = default;

// An entry with both flags counts as an alternate, because that flag is tested first.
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
    // Starts at 1 because entry 0 is the root itself; with a low byte of 0 it would otherwise turn
    // up as an item of the top menu.
    for (int i = 1; i < static_cast<int>(mTable.size()); ++i)
        if (static_cast<int>(mTable[static_cast<size_t>(i)].flags & 0xffu) == submenu && isShown(i)) items.push_back(i);
    return items;
}

// Two items and a separator give 20 + 7 + 20 = 47. The minimum of one row keeps an empty submenu
// from asking for a window of height 0.
int HB_X11_PopupMenu::heightOf(int submenu) const
{
    int height = 0;
    for (int i : shownItems(submenu))
        height += (mTable[static_cast<size_t>(i)].flags & kSeparator) ? kSeparatorHeight : kRowHeight;
    return std::max(height, kRowHeight);
}

std::pair<int, int> HB_X11_PopupMenu::placement(int submenu, int selectedIndex, int rootX, int rootY) const
{
    int top = 0;
    for (int i : shownItems(submenu))
    {
        // With the pointer at (500, 300) and one item and one separator above the selected entry,
        // top is 27, so the corner is (500 - 110, 300 - 27 - 10) = (390, 263).
        if (i == selectedIndex) return {rootX - kWidth / 2, rootY - top - kRowHeight / 2};
        top += (mTable[static_cast<size_t>(i)].flags & kSeparator) ? kSeparatorHeight : kRowHeight;
    }
    return {rootX, rootY};
}

std::pair<int, int> HB_X11_PopupMenu::fitOnScreen(std::pair<int, int> corner, int width, int height,
                                                  int screenWidth, int screenHeight)
{
    // A 220 wide menu asked for at 1800 on a 1920 wide screen moves to 1700. When the menu is
    // larger than the screen, room - size is negative and the outer max gives 0.
    const auto fit = [](int at, int size, int room) { return std::max(0, std::min(at, room - size)); };
    if (screenWidth <= 0 || screenHeight <= 0) return corner; // no screen known: as asked
    return {fit(corner.first, width, screenWidth), fit(corner.second, height, screenHeight)};
}

// Takes coordinates relative to the menu's window. With an item, a separator and an item, y 0 to
// 19 hits the first, 20 to 26 gives 0 and 27 to 46 hits the last.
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

void HB_X11_PopupMenu::open(int submenu, int x, int y)
{
    const auto [screenWidth, screenHeight] = mConnection.screenSize();
    // The fitted corner is also the one stored in Open, as menuAt and track compare screen points
    // with it.
    std::tie(x, y) = fitOnScreen({x, y}, kWidth, heightOf(submenu), screenWidth, screenHeight);
    Open menu{submenu, x, y, nullptr, 0};
    menu.window = std::make_unique<x11::Window>(mConnection, 0, x11::Window::Kind::OverrideRedirect, x, y, kWidth,
                                                heightOf(submenu));
    menu.window->show();
    mOpen.push_back(std::move(menu));
    paint(mOpen.back());
}

void HB_X11_PopupMenu::paint(Open& menu)
{
    const int height = heightOf(menu.submenu);
    // The height is worked out anew on each paint, since the Option state can change which entries
    // are shown. The one context serves all menus in turn, so it is resized as well and its pixels
    // are copied to the window at the end.
    menu.window->resize(kWidth, height);
    mContext->setSize(kWidth, height);
    mContext->setRGBA32(0xeeeeeeffu);
    mContext->fillRect({0.f, 0.f, kWidth, static_cast<float>(height)});
    float top = 0.f;
    std::string rows; // "y height title" per chosen-able row, for test tools that pick an entry by its title
    for (int i : shownItems(menu.submenu))
    {
        const HB_X11_MenuEntry& entry = mTable[static_cast<size_t>(i)];
        if (!(entry.flags & (kSeparator | kDisabled)) && entry.title)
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
        std::string text = (entry.flags & kChecked) ? "\xe2\x9c\x93 " : "   ";
        text += entry.title ? entry.title : "<nullptr>";
        if (entry.flags & kSubMenu) text += "  \xe2\x96\xb8";
        mContext->setRGBA32((entry.flags & kDisabled) ? 0x999999ffu : i == menu.highlighted ? 0xffffffffu : 0x111111ffu);
        mContext->drawTextNative(text.c_str(), {8.f, top, kWidth - 16.f, kRowHeight}, 0, 1);
        top += kRowHeight;
    }
    menu.window->setTextProperty("_HB_MENU_ROWS", rows);
    menu.window->blit({mContext->getPixels(), mContext->getWidth(), mContext->getHeight(), mContext->getStride()},
                      {0, 0, kWidth, height});
}

int HB_X11_PopupMenu::menuAt(int rootX, int rootY) const
{
    // Goes from the deepest menu back, because a submenu overlaps its parent by 4 pixels and lies
    // on top there.
    for (int k = static_cast<int>(mOpen.size()) - 1; k >= 0; --k)
    {
        const Open& m = mOpen[static_cast<size_t>(k)];
        if (rootX >= m.x && rootX < m.x + kWidth && rootY >= m.y && rootY < m.y + heightOf(m.submenu)) return k;
    }
    return -1;
}

// Outside all menus the highlight and the open submenus stay, so the pointer may cross a gap. An
// unchanged entry returns early, which keeps a submenu from being closed and reopened on each
// move.
void HB_X11_PopupMenu::track(int rootX, int rootY)
{
    const int k = menuAt(rootX, rootY);
    if (k < 0) return;
    Open& menu = mOpen[static_cast<size_t>(k)];
    const int entry = entryAt(menu.submenu, rootX - menu.x, rootY - menu.y);
    if (entry == menu.highlighted) return;
    menu.highlighted = entry;
    mOpen.resize(static_cast<size_t>(k) + 1); // deeper submenus close
    paint(mOpen.back());
    if (entry && (mTable[static_cast<size_t>(entry)].flags & kSubMenu))
    {
        int top = 0;
        for (int i : shownItems(menu.submenu))
        {
            if (i == entry) break;
            top += (mTable[static_cast<size_t>(i)].flags & kSeparator) ? kSeparatorHeight : kRowHeight;
        }
        // The arguments are plain numbers worked out before the call; menu must not be used after
        // it, since open() adds to mOpen and may move its elements.
        open(mTable[static_cast<size_t>(entry)].value & 0xff, menu.x + kWidth - 4, menu.y + top);
    }
}

void HB_X11_PopupMenu::optionChanged(bool held)
{
    if (held == mOptionHeld) return;
    mOptionHeld = held;
    for (Open& menu : mOpen)
    {
        // The highlighted entry may just have become hidden, so the highlight is dropped before
        // the repaint.
        menu.highlighted = 0;
        paint(menu);
    }
}

int HB_X11_PopupMenu::run(int selectedIndex, int rootX, int rootY)
{
    const auto [x, y] = placement(0, selectedIndex, rootX, rootY);
    open(0, x, y);
    int result = 0;
    // A refused grab skips the loop: the window closes again and the result stays 0.
    bool done = !mOpen.front().window->grabPointer();
    while (!done && mConnection.isOpen())
    {
        x11::Event event;
        if (!x11::nextEvent(mConnection, &event))
        {
            pollfd fd{mConnection.fd(), POLLIN, 0};
            // Waits only once no event is left, and at most 50 ms, so that the loop keeps checking
            // whether the connection is open.
            poll(&fd, 1, 50);
            continue;
        }
        using Type = x11::Event::Type;
        switch (event.type)
        {
        case Type::Move:
            // The modifier state comes with the pointer event too, so a change of Alt is noticed
            // without its key event.
            optionChanged((event.modifiers & kOptionModifier) != 0);
            track(event.rootX, event.rootY);
            break;
        case Type::Press:
        {
            optionChanged((event.modifiers & kOptionModifier) != 0);
            const int k = menuAt(event.rootX, event.rootY);
            if (k < 0)
            {
                done = true; // a click outside dismisses
                break;
            }
            const Open& menu = mOpen[static_cast<size_t>(k)];
            const int entry = entryAt(menu.submenu, event.rootX - menu.x, event.rootY - menu.y);
            // The press position decides, not the highlight. A press on a submenu item, a
            // separator or a disabled row leaves the menu open.
            if (entry && !(mTable[static_cast<size_t>(entry)].flags & kSubMenu))
            {
                result = entry;
                done = true;
            }
            break;
        }
        case Type::KeyDown:
        case Type::KeyUp:
            if (event.keysym == kAltLeft || event.keysym == kAltRight)
                optionChanged(event.type == Type::KeyDown);
            else if (event.type == Type::KeyDown && event.keysym == kEscapeKeySym)
                done = true;
            else if (event.type == Type::KeyDown && event.keysym == kReturnKeySym && mOpen.back().highlighted)
            {
                // Return acts on the deepest open menu only. On a submenu item the result is 0 and
                // the menu goes on.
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
    // Comes after the windows are dropped, so that requests still buffered go out before the
    // caller continues.
    mConnection.flush();
    return result;
}
