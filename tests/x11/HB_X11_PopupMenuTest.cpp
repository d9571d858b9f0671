/*
 * Checks the native popup menu at three levels: its row and placement arithmetic, the menu on a
 * real display, and the path from the view manager's table back to the control that asked for it.
 * The arithmetic tests call the menu directly, some on a connection without a display. The display
 * tests open the menu through the view manager while a second X client plays the user after a
 * short delay, because the call that shows the menu handles its events until it closes. A choice
 * is told as the entry's position in the table, with 0 for none.
 */
#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <X11/keysym.h>

#include <string>
#include <thread>
#include <vector>

using x11test::HostRig;

namespace
{

using M = HB_X11_PopupMenu;

// 1 One, 2 Sub (opens 1), 3 Two (checked), 4 Gone (disabled), 5 Inner A (in 1), 6 Alt (alternate),
// 7 Plain (hidden with Option), 8 a separator, 9 Inner B (in 1), 10 Last
std::vector<HB_X11_MenuEntry> menuTable()
{
    // Entry 0 is the header of the top menu, so the items count from 1. An item carries the number
    // of the menu it sits in among its flags, and a submenu entry gives the number of the menu it
    // opens in its last field: Sub opens 1, where Inner A and Inner B sit. The last fields of
    // plain items, such as 19 for Inner B, differ from their positions, so a test can tell which
    // of the two is returned.
    return {{"MainMenu", M::kSubMenu, 0},
            {"One", 0, 11},
            {"Sub", M::kSubMenu, 1},
            {"Two", M::kChecked | 0x20000, 13},
            {"Gone", M::kDisabled, 14},
            {"Inner A", 1, 15},
            {"Alt", M::kAlternate, 16},
            {"Plain", M::kHiddenWithOption, 17},
            {nullptr, M::kSeparator, 0},
            {"Inner B", 1, 19},
            {nullptr, 0, 20}};
}

// Runs the menu while a user, another client made here on the main thread, acts once the menu had
// time to open. The editor's connection stays on this thread, as it does in a host.
int32_t popUpWhileUserActs(HB_X11_ViewMan& viewMan, const std::function<void(HostRig&)>& act)
{
    // Starts at -1, which is neither a position nor the 0 of a menu closed without a choice, so a
    // callback that never runs shows up as a failure.
    int32_t told = -1;
    x11test::whileUserActs(150, act,
                           [&] { viewMan.showNativeMenu(menuTable(), 0, [&](int32_t chosen) { told = chosen; }); });
    return told;
}

} // namespace

TEST(HB_X11_PopupMenu, ItemsKeepTheirOrderPerSubmenuAndOptionSwitchesAlternates)
{
    x11::Connection none(":9999"); // the table's logic needs no display
    HB_X11_PopupMenu menu(none, menuTable());
    // Alt and Plain take the same place in turn, so the number of rows stays the same when Option
    // is pressed.
    EXPECT_EQ(menu.shownItems(0), (std::vector<int>{1, 2, 3, 4, 7, 8, 10}));
    EXPECT_EQ(menu.shownItems(1), (std::vector<int>{5, 9}));
    menu.setOptionHeld(true);
    EXPECT_EQ(menu.shownItems(0), (std::vector<int>{1, 2, 3, 4, 6, 8, 10}));
    menu.setOptionHeld(false);

    // rows of 20 pixels, a separator of 7
    EXPECT_EQ(menu.entryAt(0, 10, 5), 1);
    // 45 / 20 falls in the third row, which is Two.
    EXPECT_EQ(menu.entryAt(0, 10, 45), 3);
    EXPECT_EQ(menu.entryAt(0, 10, 65), 0) << "disabled";
    // Rows one to four cover 0 to 79, so 83 is in the fifth row. That row is Plain, entry 7: the
    // submenu's entry 5 and the hidden entry 6 take up no space.
    EXPECT_EQ(menu.entryAt(0, 10, 83), 7);
    EXPECT_EQ(menu.entryAt(0, 10, 103), 0) << "separator";
    // The separator covers 100 to 106, so the last row runs from 107 to 126 and 127 is already
    // outside.
    EXPECT_EQ(menu.entryAt(0, 10, 110), 10);
    EXPECT_EQ(menu.entryAt(0, 10, 127), 0) << "below the last row";
    EXPECT_EQ(menu.entryAt(0, -1, 5), 0);
    EXPECT_EQ(menu.heightOf(0), 6 * 20 + 7);

    // opened with the current choice, that row sits under the pointer; with 0 the menu opens there,
    // and may flip to the pointer's left or above it
    const auto corner = [](const M::Anchor& a) { return std::pair<int, int>{a.x, a.y}; };
    // Two's row begins 40 below the menu's top and its middle is 10 further, so the menu opens at
    // 200 - 50 = 150, centred across the pointer. Such a menu may not flip, since that would take
    // the row away from the pointer.
    EXPECT_EQ(corner(menu.placement(0, 3, 300, 200)), (std::pair<int, int>{300 - M::kWidth / 2, 200 - 40 - 10}));
    EXPECT_FALSE(menu.placement(0, 3, 300, 200).flips);
    EXPECT_EQ(corner(menu.placement(0, 0, 300, 200)), (std::pair<int, int>{300, 200}));
    EXPECT_TRUE(menu.placement(0, 0, 300, 200).flips);
    EXPECT_EQ(corner(menu.placement(0, 5, 300, 200)), (std::pair<int, int>{300, 200})) << "not in the top menu";
}

// Every case opens the menu at 100, 100 with rows of 20, so One covers 100 to 119, Sub 120 to 139,
// Two 140 to 159 and Gone 160 to 179.
TEST(HB_X11_PopupMenu, AClickChoosesAndEscapeOrAClickOutsideTellsTheOwnerZero)
{
    HostRig rig;
    X11_REQUIRE(rig);
    HB_X11_EditorWindow window;
    HB_X11_ViewMan viewMan(nullptr, 0, nullptr, &window);
    struct Case
    {
        std::function<void(HostRig&)> act;
        int32_t chosen;
        const char* what;
    };
    const Case cases[] = {
        {[](HostRig& u)
         {
             u.movePointer(150, 130); // over "Sub": its submenu opens
             // The pause gives the submenu time to open and be drawn before the picture is saved.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             u.saveScreen("popup-menu.png", 90, 90, 2 * M::kWidth + 20, 150);
             u.movePointer(150, 150); // the row of "Two"
             u.button(1, true);
             u.button(1, false);
         },
         3, "a click on an item"},
        {[](HostRig& u)
         {
             // The click on the disabled row must not choose it. The click at 50, 50 then lies
             // outside the menu and ends it with 0.
             u.movePointer(150, 170); // the disabled row, then outside
             u.button(1, true);
             u.button(1, false);
             u.movePointer(50, 50);
             u.button(1, true);
             u.button(1, false);
         },
         0, "a click outside"},
        {[](HostRig& u)
         {
             u.key(XK_Escape, true);
             u.key(XK_Escape, false);
         },
         0, "Escape"},
        {[](HostRig& u)
         {
             u.movePointer(150, 130); // opens "Sub" to the right
             // The submenu begins level with the row of Sub, at 120, so its second row is at 140
             // to 159. The expected result is 9, the position in the whole table and not in the
             // submenu.
             u.movePointer(100 + M::kWidth + 20, 150); // "Inner B", its second row
             u.button(1, true);
             u.button(1, false);
         },
         9, "an item of a submenu"},
    };
    for (const Case& c : cases)
    {
        // The menu opens at the pointer, so each case must start from the same spot for its
        // coordinates to hold.
        rig.movePointer(100, 100);
        EXPECT_EQ(popUpWhileUserActs(viewMan, c.act), c.chosen) << c.what;
    }
}

// The anchors here give a position only and leave flipping off, so a menu is just shifted. The top
// edge wins over the bottom one: at a height of 1500 the bottom would ask for 1024 - 1500 = -476,
// and the menu is placed at 0.
TEST(HB_X11_PopupMenu, AMenuMovesUpAndLeftUntilItFitsInItsArea)
{
    struct Case
    {
        std::pair<int, int> asked, placed;
        int height;
        const char* what;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}, 400, "room enough: where asked"},
        {{100, 900}, {100, 624}, 400, "below the bottom: moved up until its last row shows"},
        {{1200, 100}, {1280 - M::kWidth, 100}, 400, "past the right edge: moved left"},
        {{-30, -40}, {0, 0}, 400, "above and left of the screen: moved on"},
        {{100, 500}, {100, 0}, 1500, "taller than the screen: from its top"},
    };
    const M::Area screen{0, 0, 1280, 1024};
    for (const Case& c : cases)
        EXPECT_EQ(M::fitInto({c.asked.first, c.asked.second}, M::kWidth, c.height, screen), c.placed) << c.what;
    // An empty area means no limits, so the position comes back as asked.
    EXPECT_EQ(M::fitInto({100, 900}, M::kWidth, 400, {}), (std::pair<int, int>{100, 900})) << "no area";
}

// A menu opened at the pointer, or a submenu beside its parent, inside an editor's window of
// 1200 x 600 at 40, 30 of the screen: 100 high, 220 wide.
TEST(HB_X11_PopupMenu, AMenuThatDoesNotFitFlipsToTheOtherSideOfItsAnchorOrMovesInside)
{
    struct Case
    {
        M::Anchor anchor;
        std::pair<int, int> placed;
        const char* what;
    };
    // The area reaches from 40 to 1240 across and from 30 to 630 down; its origin is not 0, so
    // edges must be worked out as origin plus size.
    const M::Area editor{40, 30, 1200, 600};
    // An anchor holds the wanted corner, whether it may flip, and the point where the flipped menu
    // ends. At 500, 590 the menu would reach 690, beyond 630, so it ends at 590 and starts at 490.
    // The submenu has a different flip point: it ends at 820, 570, so it starts at 820 - 220 = 600
    // and 570 - 100 = 470. Each direction is decided by itself, so a menu may flip across and not
    // down.
    const Case cases[] = {
        {{500, 300, true, 500, 300}, {500, 300}, "room below and right of the pointer: there"},
        {{500, 590, true, 500, 590}, {500, 490}, "near the bottom: above the pointer"},
        {{1150, 300, true, 1150, 300}, {930, 300}, "near the right edge: left of the pointer"},
        {{1150, 600, true, 1150, 600}, {930, 500}, "in the bottom-right corner: above and left"},
        {{500, 80, true, 500, 80}, {500, 80}, "near the top with room below: below"},
        {{1100, 550, true, 820, 570}, {600, 470}, "a submenu past the right edge: on its parent's left"},
        {{100, 590, false, 0, 0}, {100, 530}, "a menu that does not flip: moved up inside"},
        {{50, 20, true, 50, 20}, {50, 30}, "above the window: moved down into it"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::fitInto(c.anchor, M::kWidth, 100, editor), c.placed) << c.what;
    // The area ends at 180. Below the pointer the menu would reach 200, and above it would start
    // at 0, before the area's 30, so it is shifted up to 180 - 100 = 80.
    EXPECT_EQ(M::fitInto({500, 100, true, 500, 100}, M::kWidth, 100, {40, 30, 1200, 150}),
              (std::pair<int, int>{500, 80}))
        << "room on neither side of the pointer: moved as little as needed";
}

TEST(HB_X11_PopupMenu, ALongMenuOpenedNearTheBottomHasEveryEntryReachable)
{
    HostRig rig;
    X11_REQUIRE(rig);
    const auto [screenWidth, screenHeight] = rig.host.screenSize();
    HB_X11_EditorWindow window;
    HB_X11_ViewMan viewMan(nullptr, 0, nullptr, &window);
    std::vector<HB_X11_MenuEntry> table{{"MainMenu", M::kSubMenu, 0}};
    std::vector<std::string> titles;
    // All titles are stored before the first pointer to one is taken, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    for (int i = 1; i <= 20; ++i) titles.push_back("Type " + std::to_string(i));
    for (int i = 1; i <= 20; ++i) table.push_back({titles[static_cast<size_t>(i - 1)].c_str(), 0, i});
    // Leaves 40 pixels below the pointer, while 20 rows need 400, so the menu has to open upwards.
    rig.movePointer(100, screenHeight - 40);
    int32_t told = -1;
    x11test::whileUserActs(
        150,
        [&](HostRig& user)
        {
            // the menu opens above the pointer: its last row just over it
            user.movePointer(150, screenHeight - 40 - M::kRowHeight / 2);
            user.button(1, true);
            user.button(1, false);
        },
        [&] { viewMan.showNativeMenu(table, 0, [&](int32_t chosen) { told = chosen; }); });
    EXPECT_EQ(told, 20) << "screen " << screenWidth << "x" << screenHeight;
}

// An editor of 400 x 300 embedded at the screen's origin: a menu opened at the pointer near its
// bottom-right corner opens above and left of the pointer, inside the editor, where the user's
// click on its first row chooses it; the menu opened at the pointer would lie mostly outside.
TEST(HB_X11_PopupMenu, AMenuOpenedNearTheEditorsCornerOpensInsideTheEditor)
{
    HostRig rig(400, 300);
    X11_REQUIRE(rig);
    HB_X11_EditorWindow window;
    ASSERT_TRUE(window.embed(rig.parentId(), {0.f, 0.f, 400.f, 300.f}));
    // Pointer moves and menus use screen coordinates, so the test works from the window's real
    // place on the screen.
    const x11::PixelRect editor = window.window()->rectOnScreen();
    EXPECT_EQ(editor.width, 400);
    EXPECT_EQ(editor.height, 300);
    HB_X11_ViewMan viewMan(nullptr, 0, nullptr, &window);
    const int height = 6 * M::kRowHeight + M::kSeparatorHeight; // the table's top menu
    // Down and right of this point the menu would end at 610, 417, outside the 400 x 300 editor,
    // so both directions flip and its corner lands at 170, 163.
    const int pointerX = editor.x + 390, pointerY = editor.y + 290;
    rig.movePointer(pointerX, pointerY);
    int32_t told = -1;
    x11test::whileUserActs(
        150,
        [&](HostRig& user)
        {
            // This is 20 in from the flipped menu's left edge and half a row below its top: 190,
            // 173 for an editor at the origin.
            user.movePointer(pointerX - M::kWidth + 20, pointerY - height + M::kRowHeight / 2); // "One"
            user.button(1, true);
            user.button(1, false);
        },
        [&] { viewMan.showNativeMenu(menuTable(), 0, [&](int32_t chosen) { told = chosen; }); });
    EXPECT_EQ(told, 1);
}

TEST(HB_X11_PopupMenu, TheAreaIsTheEditorsPartOfTheScreenWhereAMenuFits)
{
    HostRig rig;
    X11_REQUIRE(rig);
    const auto [screenWidth, screenHeight] = rig.host.screenSize();
    // This menu needs the real connection, because the area asked for is cut to the size of the
    // screen.
    HB_X11_PopupMenu menu(rig.host, menuTable());
    const auto areaOf = [&](const M::Area& asked)
    {
        menu.setArea(asked);
        const M::Area a = menu.area();
        return std::vector<int>{a.x, a.y, a.width, a.height};
    };
    EXPECT_EQ(areaOf({}), (std::vector<int>{0, 0, screenWidth, screenHeight})) << "none named: the screen";
    EXPECT_EQ(areaOf({40, 30, 400, 300}), (std::vector<int>{40, 30, 400, 300}));
    // Only 300 x 100 of the 400 x 300 asked for lies on the screen, and that is still enough for a
    // menu, so the area is cut and not dropped.
    EXPECT_EQ(areaOf({screenWidth - 300, screenHeight - 100, 400, 300}),
              (std::vector<int>{screenWidth - 300, screenHeight - 100, 300, 100}))
        << "beyond the screen's corner: the part on it";
    // An area of 100 is narrower than a menu's 220, so no menu could fit and the whole screen is
    // used.
    EXPECT_EQ(areaOf({40, 30, 100, 40}), (std::vector<int>{0, 0, screenWidth, screenHeight}))
        << "too small for a menu: the screen";
}

namespace
{

// A top menu of count rows titled "Item 1" .. "Item count", item i with value i.
struct LongMenu
{
    // The titles are all in place before the second loop takes their addresses; adding a title
    // later could move them. The table must not be used after its LongMenu is gone.
    explicit LongMenu(int count)
    {
        table.push_back({"MainMenu", M::kSubMenu, 0});
        for (int i = 1; i <= count; ++i)
            titles.push_back("Item " + std::to_string(i));
        for (int i = 1; i <= count; ++i)
            table.push_back({titles[static_cast<size_t>(i - 1)].c_str(), 0, i});
    }
    std::vector<std::string> titles; // the table points into these
    std::vector<HB_X11_MenuEntry> table;
};

} // namespace

TEST(HB_X11_PopupMenu, AMenuTallerThanTheScreenScrollsBetweenTwoArrows)
{
    x11::Connection none(":9999");
    const LongMenu items(200);
    HB_X11_PopupMenu menu(none, items.table);
    constexpr int kScreen = 600, kRow = M::kRowHeight;
    // heightOf gives the full height of all rows, 4000 here, even when the menu is taller than the
    // screen; viewportFor is what limits it.
    ASSERT_EQ(menu.heightOf(0), 200 * kRow);

    M::Viewport view = menu.viewportFor(0, kScreen, 0);
    EXPECT_EQ(view.height, kScreen) << "as tall as the screen, no taller";
    EXPECT_EQ(view.scroll, 0);
    // arrowAt gives the direction to scroll: -1 for the top arrow, 1 for the bottom one and 0
    // elsewhere.
    EXPECT_EQ(menu.arrowAt(0, view, 5), -1);
    EXPECT_EQ(menu.arrowAt(0, view, kScreen - 5), 1);
    EXPECT_EQ(menu.entryInWindow(0, view, 10, 5), 0) << "the top arrow chooses nothing";
    EXPECT_EQ(menu.entryInWindow(0, view, 10, kRow + 5), 1) << "the first row sits under the arrow";
    // The arrows take a row each, leaving 560 pixels or 28 rows. At y = 575 the point is 555 below
    // the first row's top, which is the 28th row.
    EXPECT_EQ(menu.entryInWindow(0, view, 10, kScreen - kRow - 5), 28) << "28 rows fit between the arrows";

    view = menu.scrolledBy(0, view, 3);
    // scrolledBy counts in rows: three down puts entry 4 where entry 1 was.
    EXPECT_EQ(menu.entryInWindow(0, view, 10, kRow + 5), 4);
    view = menu.scrolledBy(0, view, -10);
    EXPECT_EQ(view.scroll, 0) << "not above the first row";
    view = menu.scrolledBy(0, view, 1000);
    EXPECT_EQ(menu.entryInWindow(0, view, 10, kScreen - kRow - 5), 200)
        << "the last row above the bottom arrow";
    EXPECT_EQ(menu.entryInWindow(0, view, 10, kScreen - 5), 0);
    EXPECT_EQ(menu.scrolledBy(0, view, 1).scroll, view.scroll) << "not below the last row";

    view = menu.viewportFor(0, kScreen, 150); // opened with item 150 chosen: it shows in the middle
    // The middle is 20 + 540 / 2 + 5 = 295, which is the 14th row shown. With 150 there, the first
    // row shown is 137.
    const int middle = kRow + (kScreen - 3 * kRow) / 2 + 5;
    EXPECT_EQ(menu.entryInWindow(0, view, 10, middle), 150);
    // Centring 199 would scroll past the end, so it must give the same scroll as going down as far
    // as possible.
    EXPECT_EQ(menu.viewportFor(0, kScreen, 199).scroll, menu.scrolledBy(0, view, 1000).scroll)
        << "kept in range";

    const LongMenu few(20);
    HB_X11_PopupMenu shortMenu(none, few.table);
    view = shortMenu.viewportFor(0, kScreen, 20);
    // No arrows are drawn for a short menu, so its first row is at the very top and y = 5 chooses
    // entry 1.
    EXPECT_EQ(view.height, 20 * kRow) << "a menu that fits neither scrolls nor grows";
    EXPECT_EQ(shortMenu.arrowAt(0, view, 5), 0);
    EXPECT_EQ(shortMenu.entryInWindow(0, view, 10, 5), 1);
}

TEST(HB_X11_PopupMenu, TheWheelAndTheArrowsReachEveryRowOfALongMenu)
{
    HostRig rig;
    X11_REQUIRE(rig);
    const int screenHeight = rig.host.screenSize().second;
    HB_X11_EditorWindow window;
    HB_X11_ViewMan viewMan(nullptr, 0, nullptr, &window);
    const LongMenu items(200);
    struct Case
    {
        std::function<void(HostRig&)> act;
        int32_t chosen;
        const char* what;
    };
    const Case cases[] = {
        {[&](HostRig& u)
         {
             // Each notch moves three rows, so 80 notches ask for more than the 200 there are, and
             // the scroll must stop at the last row.
             for (int k = 0; k < 80; ++k) // 240 rows down: past the end
             {
                 u.button(5, true);
                 u.button(5, false);
             }
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             u.saveScreen("popup-menu-scrolled.png", 90, screenHeight - 200, M::kWidth + 20, 200);
             u.movePointer(150, screenHeight - M::kRowHeight - M::kRowHeight / 2); // the last row
             u.button(1, true);
             u.button(1, false);
         },
         200, "the wheel to the end, then a click on the last row"},
        {[&](HostRig& u)
         {
             // No button is pressed here: the pointer resting on the arrow is what scrolls, one
             // step at each repeat. The wait covers twenty repeat periods.
             u.movePointer(150, screenHeight - M::kRowHeight / 2); // rests on the bottom arrow
             std::this_thread::sleep_for(std::chrono::milliseconds(20 * M::kArrowRepeatMs));
             u.movePointer(150, screenHeight - 3 * M::kRowHeight / 2); // the lowest row, moved on
             u.button(1, true);
             u.button(1, false);
         },
         -1, "resting on the bottom arrow scrolls"},
        {[&](HostRig& u)
         {
             // The menu is as tall as the screen, so its top arrow is at the screen's top although
             // the menu was asked for at 100.
             u.movePointer(150, M::kRowHeight / 2); // the top arrow chooses nothing
             u.button(1, true);
             u.button(1, false);
             u.key(XK_Escape, true);
             u.key(XK_Escape, false);
         },
         0, "a click on an arrow"},
    };
    for (const Case& c : cases)
    {
        rig.movePointer(100, 100);
        // The user gets a connection of its own, made before the thread starts, so the two threads
        // do not share one.
        HostRig user(10, 10);
        std::thread acting(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                c.act(user);
            });
        int32_t told = -1;
        viewMan.showNativeMenu(items.table, 0, [&](int32_t chosen) { told = chosen; });
        // The join must come before user and the captured case go out of scope, as the thread uses
        // both.
        acting.join();
        if (c.chosen >= 0)
            EXPECT_EQ(told, c.chosen) << c.what;
        else
            EXPECT_GT(told, (screenHeight - 2 * M::kRowHeight) / M::kRowHeight) << c.what;
    }
}

namespace
{

// Notes each answer as text, the source number followed by the chosen title or by none, so one
// string shows both who was asked and what was picked.
class MenuOwner : public HB_ViewControl
{
  public:
    // The base constructor takes the address of the bounds before any ordinary member of this
    // class exists, so kBounds has to be static.
    explicit MenuOwner(HB_ViewMan* viewMan) : HB_ViewControl(viewMan, &kBounds) {}
    const char* getTypeName() const override { return "MenuOwner"; }
    int handleMenuPerformed(vecT<float>, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override
    {
        told.push_back(std::to_string(source) + (chosen && item ? std::string(" ") + item->title : " none"));
        return 1;
    }
    static constexpr HB_Rect kBounds{0.f, 0.f, 50.f, 50.f};
    std::vector<std::string> told;
};

} // namespace

TEST(HB_X11_PopupMenu, TheViewManagersTableReachesItsOwner)
{
    HostRig rig;
    X11_REQUIRE(rig);
    HB_X11_EditorWindow window;
    HB_X11_ViewMan viewMan(nullptr, 0, nullptr, &window);
    auto* owner = new MenuOwner(&viewMan);
    viewMan.addTopControl(owner, false);
    const std::pair<std::function<void(HostRig&)>, const char*> cases[] = {
        {[](HostRig& u)
         {
             u.movePointer(150, 130); // the second row
             u.button(1, true);
             u.button(1, false);
         },
         "5 Second"},
        {[](HostRig& u)
         {
             u.key(XK_Escape, true);
             u.key(XK_Escape, false);
         },
         "5 none"},
    };
    for (const auto& [act, told] : cases)
    {
        rig.movePointer(100, 100);
        // The table is filled anew for each round, in this order: name the owner and source, add
        // the items, then pop up. The 5 given here must come back in the owner's answer.
        viewMan.getMainMenu(owner, {10.f, 10.f}, 5);
        viewMan.addNativeMenuItem(0, 1, "First", nullptr, 0, nullptr);
        viewMan.addNativeMenuItem(0, 2, "Second", nullptr, 0, nullptr);
        // popUpMenu returns 0 whether or not an item was chosen, so the choice can be seen only
        // through the owner's handler.
        EXPECT_EQ(x11test::whileUserActs(150, act, [&] { return viewMan.popUpMenu(0, 0); }), 0);
        // told keeps the answers of earlier rounds, so the last one is compared, and back() needs
        // a vector that is not empty.
        ASSERT_FALSE(owner->told.empty());
        EXPECT_EQ(owner->told.back(), told);
        EXPECT_FALSE(viewMan.getMenuTable().isMenuOpen()) << "the table is released";
    }
}
