/*
 * Builds menu trees, writes them into the view manager's native menu table and routes a chosen id
 * back to the action that owns it. Ids are assigned only while the tree is being added, so sorting
 * and merging belong before that step and perform or findItem after it. Calls pass down from a
 * menu to its items and from an action to its alternate, and the first match ends the search.
 */
#include "ViewMan/Menus/HB_Menu.h"

#include "ViewMan/Core/HB_ViewMan.h"

#include <strings.h>

namespace HB_Menu
{

namespace
{

// Shares the flags argument with Action's state bits and overlaps none of them.
constexpr uint32_t kNativeSeparator = 0x80000;

} // namespace

// Uses id 0 and leaves the counter alone, so separators do not shift the numbers of the actions.
void Separator::addToNativeMenu(HB_ViewMan* viewMan, int parent, int /*tag*/, int& /*counter*/)
{
    if (viewMan)
        viewMan->addNativeMenuItem(parent, 0, "-", nullptr, static_cast<int32_t>(kNativeSeparator), nullptr);
}

bool Action::perform(int id)
{
    // An alternate is not in the menu's item list; it can be reached only through its primary.
    if (id != mId) return mAlternate ? mAlternate->perform(id) : false;
    if (mFlags & kCheckable) mFlags ^= kChecked; // the callback sees the new state
    if (mCallback) mCallback();
    return true;
}

Item* Action::findItem(int id)
{
    if (id == mId) return this;
    return mAlternate ? mAlternate->findItem(id) : nullptr;
}

void Action::addToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter)
{
    // Counter 3 with tag 5 gives 0x30005, and the next action gets number 4. The mask keeps a
    // negative or large tag out of the number's bits. The id is stored even without a view
    // manager.
    mId = static_cast<int32_t>((static_cast<uint32_t>(counter++) << 16) |
                               (static_cast<uint32_t>(tag) & 0xFFFFu));
    if (viewMan)
        viewMan->addNativeMenuItem(parent, mId, mTitle.c_str(), mIcon, static_cast<int32_t>(mFlags), nullptr);
    // Added straight after its primary, with the next number.
    if (mAlternate) mAlternate->addToNativeMenu(viewMan, parent, tag, counter);
}

void Action::setEnabled(bool on)
{
    mFlags = on ? mFlags & ~kDisabled : mFlags | kDisabled;
}

// Also removes an existing check mark, so call it before setChecked(true).
void Action::setCheckable()
{
    mFlags = (mFlags | kCheckable) & ~kChecked;
}

// Makes the action checkable too, so that perform will flip the mark.
void Action::setChecked(bool on)
{
    mFlags |= kCheckable;
    mFlags = on ? mFlags | kChecked : mFlags & ~kChecked;
}

Menu::Menu(int kind) : mKind(kind)
{
}

Menu::Menu(HB_ViewMan* viewMan, int kind) : mViewMan(viewMan), mKind(kind)
{
}

Menu::Menu(HB_ViewMan* viewMan, std::string title, bool literal, HB_Graphic* icon, int kind)
    : mViewMan(viewMan), mKind(kind)
{
    mTitle = titleFor(std::move(title), literal);
    mIcon = icon;
}

// Drops the selection callback first, then destroys the items one by one from the front.
Menu::~Menu()
{
    mSelectionCallback = nullptr;
    while (!mItems.empty())
        mItems.pop_front(); // in list order
}

// Titles stay as given when they are literal or the menu has no view manager.
std::string Menu::titleFor(std::string title, bool literal) const
{
    return mViewMan && !literal ? mViewMan->translate(title) : title;
}

// The action's callback runs before the selection callback, and a submenu's selection callback
// before its parent's. A menu that was searched in vain also reports, with false.
bool Menu::perform(int id)
{
    bool taken = false;
    for (auto& item : mItems)
        if (item->perform(id))
        {
            taken = true;
            break;
        }
    if (mSelectionCallback) mSelectionCallback(taken);
    return taken;
}

Item* Menu::findItem(int id)
{
    for (auto& item : mItems)
        if (Item* found = item->findItem(id)) return found;
    return nullptr;
}

void Menu::addToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter)
{
    if (!viewMan) return;
    // The submenu entry itself uses no number; the counter goes on through its items.
    const int32_t submenu = viewMan->addNativeSubMenu(parent, mTitle.c_str(), mIcon, true);
    addItemsToNativeMenu(viewMan, submenu, tag, counter);
}

void Menu::addItemsToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter)
{
    for (auto& item : mItems)
        item->addToNativeMenu(viewMan, parent, tag, counter);
}

void Menu::sort(bool recursive)
{
    // stable: equal titles keep their order, and separators (empty titles) come first
    mItems.sort([](const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b)
                { return strcasecmp(a->getTitle().c_str(), b->getTitle().c_str()) < 0; });
    // Only submenus react, since the sort of other items does nothing. Alternates move along with
    // their primary.
    if (recursive)
        for (auto& item : mItems)
            item->sort(true);
}

void Menu::addSeparator()
{
    mItems.push_back(std::make_unique<Separator>());
}

// The menu owns the action and the returned pointer is borrowed. It survives sorting, merging and
// takeOver, which move list entries but not the action itself.
Action* Menu::addAction(std::string title, bool literal, HB_Graphic* icon, std::function<void()> callback)
{
    auto action = std::make_unique<Action>(titleFor(std::move(title), literal), icon, std::move(callback));
    Action* added = action.get();
    mItems.push_back(std::move(action));
    return added;
}

Action* Menu::addAction(std::string title, bool literal, std::function<void()> callback)
{
    return addAction(std::move(title), literal, nullptr, std::move(callback));
}

Action* Menu::addAction(std::string title, HB_Graphic* icon, std::function<void()> callback)
{
    return addAction(std::move(title), false, icon, std::move(callback));
}

Action* Menu::addAction(std::string title, std::function<void()> callback)
{
    return addAction(std::move(title), false, nullptr, std::move(callback));
}

// Replaces and destroys any earlier alternate of the primary. The two flags exclude each other, so
// each action is marked as either primary or alternate. A null primary gives null.
Action* Menu::addAlternateAction(Action* primary, std::string title, std::function<void()> callback)
{
    if (!primary) return nullptr;
    primary->mFlags = (primary->mFlags | Action::kHasAlternate) & ~Action::kIsAlternate;
    primary->mAlternate =
        std::make_unique<Action>(titleFor(std::move(title), false), nullptr, std::move(callback));
    Action* alternate = primary->mAlternate.get();
    alternate->mFlags = (alternate->mFlags | Action::kIsAlternate) & ~Action::kHasAlternate;
    return alternate;
}

Menu* Menu::addSubMenu(const std::string& title, bool literal, HB_Graphic* icon)
{
    return addSubMenu(Menu(mViewMan, title, literal, icon, 2));
}

Menu* Menu::addSubMenu(const char* title, bool literal, HB_Graphic* icon)
{
    return addSubMenu(std::string(title ? title : ""), literal, icon);
}

// The source ends up empty but usable, with its title and icon. mCurrent can move along because
// the actions keep their addresses.
std::unique_ptr<Menu> Menu::takeOver()
{
    auto menu = std::make_unique<Menu>(mViewMan, mKind);
    menu->mItems = std::move(mItems);
    mItems.clear();
    menu->mSelectionCallback = std::move(mSelectionCallback);
    mSelectionCallback = nullptr;
    menu->mCurrent = mCurrent;
    mCurrent = nullptr;
    return menu;
}

Menu* Menu::addSubMenu(Menu&& other)
{
    std::unique_ptr<Menu> menu = other.takeOver();
    // takeOver leaves the title and icon behind, so they are copied here.
    menu->mTitle = other.mTitle;
    menu->mIcon = other.mIcon;
    Menu* added = menu.get();
    mItems.push_back(std::move(menu));
    return added;
}

// Moves the entries without copying and empties the other menu. Merging C, D into A, B gives A, B,
// C, D for position 1 and C, D, A, B otherwise. The other menu's selection callback stays with it.
void Menu::mergeItems(Menu& other, int position)
{
    if (position == 1)
        mItems.splice(mItems.end(), other.mItems);
    else
        mItems.splice(mItems.begin(), other.mItems);
}

} // namespace HB_Menu
