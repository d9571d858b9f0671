/*
 * Checks the menu model and the native table it is copied into, from numbering the actions to
 * handling the user's choice. A model menu hands out ids while it adds its items to the table that
 * getMainMenu has opened; a choice then comes back as an id for perform, or as an entry for
 * handleMenuResult, and releaseMenu closes the table. Further tests fill the table to its limits,
 * replace a menu while it is still performing, and send one choice to a chain of selected
 * controls. The last one checks who deletes a dialog delegate.
 */
#include "ViewMan/Menus/HB_Menu.h"

#include "Core/Control/HB_ViewControl.h"
#include "Exchange/HB_Dialog.h"
#include "Support/DialogTestDelegate.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using viewcoretest::TestControl;

namespace
{

// Separators come out as empty strings, so positions in the result match those of the items.
std::vector<std::string> menuTitles(const HB_Menu::Menu& menu)
{
    std::vector<std::string> titles;
    for (const auto& item : menu.getItems())
        titles.push_back(item->getTitle());
    return titles;
}

TEST(HB_Menu, ActionsAreNumberedDepthFirstWithTheTag)
{
    HB_ViewMan viewMan;
    HB_Menu::Menu menu(&viewMan, 0);
    HB_Menu::Action* first = menu.addAction("one", [] {});
    EXPECT_EQ(first->getFlags(), 0u); // enabled, not checkable, no alternate
    EXPECT_EQ(first->getId(), 0);
    menu.addSeparator();
    HB_Menu::Menu* sub = menu.addSubMenu("sub", false, nullptr);
    HB_Menu::Action* second = sub->addAction("two", [] {});
    HB_Menu::Action* third = sub->addAction("three", [] {});
    viewMan.getMainMenu(nullptr, {}, 0);
    int counter = 0;
    menu.addItemsToNativeMenu(&viewMan, 0, HB_ViewManMenuTable::kMenuTag, counter);
    // An id is the running number shifted left by 16 bits, with the tag 37 in the low half: 0
    // gives 37, 1 gives 65536 + 37 = 65573 and 2 gives 131072 + 37 = 131109. The separator and the
    // submenu use up no number.
    EXPECT_EQ(first->getId(), 37);
    EXPECT_EQ(second->getId(), 65573);
    EXPECT_EQ(third->getId(), 131109);
    // Entries count from 1: "one", the separator, "sub", "two" and "three".
    ASSERT_EQ(viewMan.getNativeMenuCount(), 5);
    EXPECT_EQ(viewMan.getNativeMenuEntry(2)->id, 0); // the separator
    EXPECT_EQ(viewMan.getNativeMenuEntry(3)->flags & 0x10000u, 0x10000u);
    // The low byte of an entry's flags names the submenu it sits in, so it has to equal the id of
    // the entry that opens that submenu.
    EXPECT_EQ(viewMan.getNativeMenuEntry(4)->flags & 0xFFu,
              static_cast<uint32_t>(viewMan.getNativeMenuEntry(3)->id));
    viewMan.releaseMenu();
}

TEST(HB_Menu, PerformFlipsChecksAndReportsTheChoice)
{
    HB_ViewMan viewMan;
    HB_Menu::Menu menu(&viewMan, 0);
    std::vector<std::string> ran;
    std::vector<bool> selections;
    // The lambda captures check by reference and reads the pointer only when it runs, after the
    // assignment is done. Since it looks at the flag itself, ran also shows that the flip comes
    // before the callback.
    HB_Menu::Action* check = menu.addAction(
        "check", [&] { ran.push_back(check->getFlags() & HB_Menu::Action::kChecked ? "on" : "off"); });
    check->setCheckable();
    HB_Menu::Action* empty = menu.addAction("empty", nullptr);
    // setChecked(false) without setCheckable is enough to let perform flip the item, even though
    // there is no callback to run.
    empty->setChecked(false);
    HB_Menu::Action* primary = menu.addAction("primary", [&] { ran.push_back("primary"); });
    menu.addAlternateAction(primary, "alternate", [&] { ran.push_back("alternate"); });
    HB_Menu::Action* after = menu.addAction("after", [&] { ran.push_back("after"); });
    menu.setSelectionCallback([&](bool taken) { selections.push_back(taken); });
    viewMan.getMainMenu(nullptr, {}, 0);
    int counter = 0;
    menu.addItemsToNativeMenu(&viewMan, 0, HB_ViewManMenuTable::kMenuTag, counter);
    // The numbers are check 0, empty 1, primary 2, alternate 3 and after 4, which leaves the
    // counter at 5.
    EXPECT_EQ(counter, 5); // the alternate takes the number after its primary
    EXPECT_EQ(after->getId(), (4 << 16) | 37);
    EXPECT_TRUE(menu.perform(check->getId()));
    EXPECT_TRUE(menu.perform(check->getId()));
    EXPECT_TRUE(menu.perform(empty->getId()));
    EXPECT_TRUE(empty->getFlags() & HB_Menu::Action::kChecked);
    EXPECT_TRUE(menu.perform(primary->getAlternate()->getId()));
    EXPECT_FALSE(menu.perform(0)); // dismissed
    EXPECT_EQ(ran, (std::vector<std::string>{"on", "off", "alternate"}));
    // The four performed ids report true, including the item without a callback; the dismissal
    // reports false.
    EXPECT_EQ(selections, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(menu.findItem(primary->getAlternate()->getId()), primary->getAlternate());
    viewMan.releaseMenu();
}

TEST(HB_Menu, SortingMergingAndMovingSubmenus)
{
    HB_Menu::Menu menu(0);
    menu.addAction("beta", nullptr);
    menu.addAction("Alpha", nullptr);
    menu.addAction("alpha", nullptr);
    menu.addSeparator();
    // The separator has an empty title, so it sorts ahead of the names instead of keeping its
    // place at the end.
    menu.sort(true);
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"", "Alpha", "alpha", "beta"}));

    HB_Menu::Menu front(0), back(0);
    front.addAction("f", nullptr);
    back.addAction("b", nullptr);
    // The second argument picks the end: 1 appends the items, 0 puts them in front of the existing
    // ones.
    menu.mergeItems(back, 1);
    menu.mergeItems(front, 0);
    EXPECT_EQ(menuTitles(menu).front(), "f");
    EXPECT_EQ(menuTitles(menu).back(), "b");

    HB_Menu::Menu source(nullptr, "Source", true, nullptr, 0);
    source.addAction("x", nullptr);
    // The move carries the items into a new submenu, reached through the returned pointer. source
    // stays readable, keeping its title but no items.
    HB_Menu::Menu* moved = menu.addSubMenu(std::move(source));
    EXPECT_EQ(moved->getTitle(), "Source");
    EXPECT_EQ(moved->getNumItems(), 1);
    EXPECT_EQ(source.getNumItems(), 0);
    EXPECT_EQ(source.getTitle(), "Source");
}

TEST(HB_NativeMenuTable, SeparatorsAndLimits)
{
    HB_ViewMan viewMan;
    viewMan.getMainMenu(nullptr, {}, 0);
    // A result of 0 means that nothing was added. A separator is refused at the start and directly
    // after another, so the accepted entries are "a" as 1, the separator as 2 and the long title
    // as 3.
    EXPECT_EQ(viewMan.addNativeMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 0); // leading
    EXPECT_EQ(viewMan.addNativeMenuItem(0, 5, "a", nullptr, 0, nullptr), 1);
    EXPECT_EQ(viewMan.addNativeMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 2);
    EXPECT_EQ(viewMan.addNativeMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 0); // duplicate
    {
        std::string title(100, 't'); // longer than the copy holds, and gone after the call
        viewMan.addNativeMenuItem(0, 6, title.c_str(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    EXPECT_EQ(std::string(viewMan.getNativeMenuEntry(3)->title), std::string(63, 't'));

    testing::internal::CaptureStdout();
    // Three entries exist and index 0 is not handed out, so the loop takes indexes 4 to
    // kMaxEntries - 1 and fills the table exactly. It has to stay silent; the warning belongs to
    // the first item beyond that.
    for (int n = 4; n < HB_ViewManMenuTable::kMaxEntries; ++n)
        viewMan.addNativeMenuItem(0, n, "x", nullptr, 0, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(viewMan.addNativeMenuItem(0, 99, "last", nullptr, 0, nullptr),
              HB_ViewManMenuTable::kMaxEntries - 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: more than max MenuItems! (16384)\n");
    // The item that no longer fits takes over the last slot, so id 99 replaces the one the loop
    // put there.
    EXPECT_EQ(viewMan.getNativeMenuEntry(HB_ViewManMenuTable::kMaxEntries - 1)->id, 99);
    viewMan.releaseMenu();
    EXPECT_EQ(viewMan.getNativeMenuEntry(3)->title, nullptr); // the copy is freed
    EXPECT_FALSE(viewMan.getMenuTable().isMenuOpen());

    viewMan.getMainMenu(nullptr, {}, 0);
    // Submenu numbers start again at 1 in the newly opened menu. Here the limit itself is still a
    // valid number, and the request after it gets the same number back along with a warning.
    for (int k = 1; k <= HB_ViewManMenuTable::kMaxSubMenus; ++k)
        EXPECT_EQ(viewMan.addNativeSubMenu(0, "s", nullptr, false), k);
    testing::internal::CaptureStdout();
    EXPECT_EQ(viewMan.addNativeSubMenu(0, "s", nullptr, false), HB_ViewManMenuTable::kMaxSubMenus);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: more than max SubMenus!\n");
    viewMan.releaseMenu();
}

// Shows a model menu the way the platform does: add, show, close with a choice, release.
class ShowingViewMan : public HB_ViewMan
{
  public:
    // Only counts the request, so that choose can supply the result a user would have given.
    int32_t popUpMenu(int32_t, int32_t) override
    {
        ++shown;
        return 0;
    }
    // Reports the first entry with this title. Without a match it reports index 0 and no entry,
    // which plays a dismissal. The null check has to come first, because a std::string cannot be
    // built from a null title.
    bool choose(const char* title)
    {
        for (int32_t n = 1; n <= getNativeMenuCount(); ++n)
            if (getNativeMenuEntry(n)->title && std::string(getNativeMenuEntry(n)->title) == title)
                return handleMenuResult(getMenuTable().getMenuTarget(), {}, 0, n, getNativeMenuEntry(n));
        return handleMenuResult(getMenuTable().getMenuTarget(), {}, 0, 0, nullptr);
    }
    int shown = 0;
};

TEST(HB_NativeMenuTable, AKeptMenuOutlivesACallbackThatShowsAnother)
{
    ShowingViewMan viewMan;
    bool dismissedSeen = false;
    HB_Menu::Menu first(&viewMan, 0);
    first.addAction("open next",
                    [&]
                    {
                        // next is destroyed when the callback returns, yet its entry is still read
                        // after choose. That works because showMenuAt takes the items over, as it
                        // does with first.
                        HB_Menu::Menu next(&viewMan, 0);
                        next.addAction("inner", nullptr);
                        viewMan.showMenuAt({}, 0, next); // replaces the kept menu while it performs
                    });
    // A taken choice writes false here, so the true expected at the end can only come from the
    // second menu's callback.
    first.setSelectionCallback([&](bool taken) { dismissedSeen = !taken; });
    viewMan.showMenuAt({1.f, 2.f}, 0, first);
    EXPECT_EQ(first.getNumItems(), 0); // the view manager keeps the items
    EXPECT_TRUE(viewMan.choose("open next"));
    EXPECT_EQ(viewMan.shown, 2);
    EXPECT_STREQ(viewMan.getNativeMenuEntry(1)->title, "inner");
    viewMan.releaseMenu();

    HB_Menu::Menu dismissed(&viewMan, 0);
    dismissed.addAction("unused", nullptr);
    dismissed.setSelectionCallback([&](bool taken) { dismissedSeen = !taken; });
    viewMan.showMenuAt({}, 0, dismissed);
    EXPECT_TRUE(viewMan.choose("nothing")); // no target: handled even without a taker
    EXPECT_TRUE(dismissedSeen);
    viewMan.releaseMenu();
}

// Counts the choices offered to it and answers with handles, so a control can hear of a choice and
// still leave it unhandled.
class MenuControl : public TestControl
{
  public:
    using TestControl::TestControl;
    int handleMenuPerformed(vecT<float>, int32_t, bool, const HB_NativeMenuEntry*) override
    {
        ++performed;
        return handles ? 1 : 0;
    }
    int performed = 0;
    bool handles = false;
};

TEST(HB_NativeMenuTable, WholeSelectionChoicesReachEverySelectedControl)
{
    HB_ViewMan viewMan;
    auto* root = new MenuControl(&viewMan);
    viewMan.addTopControl(root, false);
    MenuControl* selected[3];
    for (auto*& c : selected)
    {
        c = new MenuControl(&viewMan);
        root->addChildControl(c);
        c->setEditFlags(c->getEditFlags() | HB_ViewControl::kEditSelected);
    }
    // The selection chain is linked by hand from 0 to 1 to 2, with its head set below; the flag
    // set in the loop does not link the controls.
    selected[0]->setNextSelected(selected[1]);
    selected[1]->setNextSelected(selected[2]);
    viewMan.setSelectionHead(selected[0]);
    // Only the end of the chain claims the choice, while the menu is opened on the middle control.
    // A true result with exactly one call each shows that the whole chain is asked and that the
    // clicked control is not asked twice.
    selected[2]->handles = true;
    viewMan.getMainMenu(selected[1], {}, 0x7fffffff);
    const int32_t n = viewMan.addNativeMenuItem(0, 7, "all", nullptr, kNativeMenuWholeSelection, nullptr);
    EXPECT_TRUE(viewMan.handleMenuResult(selected[1], {}, 0x7fffffff, n, viewMan.getNativeMenuEntry(n)));
    for (MenuControl* c : selected)
        EXPECT_EQ(c->performed, 1);
    viewMan.releaseMenu();
}

// Makes deletion visible by counting it in an int that belongs to the test and has to outlive the
// delegate.
class CountingDelegate : public dialogtest::SilentDelegate
{
  public:
    explicit CountingDelegate(int& gone) : mGone(gone) {}
    ~CountingDelegate() override { ++mGone; }

  private:
    int& mGone;
};

TEST(HB_ViewManDialogSlot, ASecondDelegateReplacesTheFirst)
{
    HB_ViewMan viewMan;
    int gone = 0;
    viewMan.setDialogDelegate(new CountingDelegate(gone));
    auto* second = new CountingDelegate(gone);
    // The view manager owns its delegate: setting the second deletes the first, and closing
    // deletes the second, which brings the count to 2.
    EXPECT_EQ(viewMan.setDialogDelegate(second), second);
    EXPECT_EQ(gone, 1);
    // The slot has to be emptied before the test ends, because gone is declared after viewMan and
    // so leaves scope first.
    viewMan.closeDialogDelegate();
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(viewMan.getDialogDelegate(), nullptr);
    EXPECT_EQ(viewMan.translate("Lock"), "Lock"); // no locale yet: the key itself
}

} // namespace
