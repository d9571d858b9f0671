#pragma once
/* HB_Menu: the platform-free model of a popup menu. A Menu holds actions, separators and
   submenus; an Action carries a title, an optional icon, a state word and a callback. A control
   builds a tree, the view manager adds it to its native menu table (addToNativeMenu numbers the
   actions depth first, id = number << 16 | tag) and, after the platform has shown the table, hands
   the chosen id back to perform, where the chosen action flips its check state and runs its
   callback.

   A menu owns its items and an action its alternate; icons are borrowed from the view manager's
   graphics. The native table keeps pointers to action titles, so a tree must stay alive and
   unchanged while its native menu exists. GUI thread only. */

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class HB_Graphic;
class HB_ViewMan;

namespace HB_Menu
{

class Action;

class Item
{
  public:
    Item() = default;
    Item(std::string title, HB_Graphic* icon) : mTitle(std::move(title)), mIcon(icon) {}
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    virtual ~Item() = default;
    // Carries out the entry with that id if it lies in this item.
    virtual bool perform(int id) = 0;
    virtual Item* findItem(int id) = 0;
    virtual void addToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter) = 0;
    virtual void sort(bool /*recursive*/) {}

    const std::string& getTitle() const { return mTitle; }
    HB_Graphic* getIcon() const { return mIcon; }

  protected:
    std::string mTitle;
    HB_Graphic* mIcon = nullptr; // borrowed from the view manager's graphics
};

class Separator : public Item
{
  public:
    bool perform(int) override { return false; }
    Item* findItem(int) override { return nullptr; }
    void addToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter) override;
};

class Action : public Item
{
  public:
    static constexpr uint32_t kCheckable = 0x20000;
    static constexpr uint32_t kChecked = 0x40000;
    static constexpr uint32_t kDisabled = 0x400000;
    static constexpr uint32_t kIsAlternate = 0x800000;
    static constexpr uint32_t kHasAlternate = 0x1000000;

    Action(std::string title, HB_Graphic* icon, std::function<void()> callback)
        : Item(std::move(title), icon), mCallback(std::move(callback))
    {
    }
    bool perform(int id) override;
    Item* findItem(int id) override;
    void addToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter) override;

    void setEnabled(bool on);
    void setCheckable();
    void setChecked(bool on);
    uint32_t getFlags() const { return mFlags; }
    int32_t getId() const { return mId; }
    Action* getAlternate() const { return mAlternate.get(); }

  private:
    friend class Menu;
    std::unique_ptr<Action> mAlternate;
    std::function<void()> mCallback;
    uint32_t mFlags = 0;
    int32_t mId = 0;
};

class Menu : public Item
{
  public:
    using SelectionCallback = std::function<void(bool)>;

    explicit Menu(int kind);
    Menu(HB_ViewMan* viewMan, int kind);
    Menu(HB_ViewMan* viewMan, std::string title, bool literal, HB_Graphic* icon, int kind);
    ~Menu() override;

    bool perform(int id) override;
    Item* findItem(int id) override;
    void addToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter) override;
    void sort(bool recursive) override;

    void addSeparator();
    Action* addAction(std::string title, bool literal, HB_Graphic* icon, std::function<void()> callback);
    Action* addAction(std::string title, bool literal, std::function<void()> callback);
    Action* addAction(std::string title, HB_Graphic* icon, std::function<void()> callback);
    Action* addAction(std::string title, std::function<void()> callback);
    Action* addAlternateAction(Action* primary, std::string title, std::function<void()> callback);
    Menu* addSubMenu(const std::string& title, bool literal, HB_Graphic* icon);
    Menu* addSubMenu(const char* title, bool literal, HB_Graphic* icon);
    // Takes over the other menu's items, selection callback, view manager and kind.
    Menu* addSubMenu(Menu&& other);
    // position 1 appends the other menu's items, anything else puts them in front.
    void mergeItems(Menu& other, int position);
    int getNumItems() const { return static_cast<int>(mItems.size()); }
    void setSelectionCallback(const SelectionCallback& callback) { mSelectionCallback = callback; }
    void addItemsToNativeMenu(HB_ViewMan* viewMan, int parent, int tag, int& counter);
    // Moves everything but the title and icon into a new menu.
    std::unique_ptr<Menu> takeOver();
    const std::list<std::unique_ptr<Item>>& getItems() const { return mItems; }
    int getKind() const { return mKind; }
    // The action that stands for the current value: the menu opens with it in view, under the
    // pointer where the screen allows. Null (the default) opens the menu at its top.
    void setCurrent(const Action* action) { mCurrent = action; }
    const Action* getCurrent() const { return mCurrent; }

  private:
    std::string titleFor(std::string title, bool literal) const;

    std::list<std::unique_ptr<Item>> mItems;
    HB_ViewMan* mViewMan = nullptr; // borrowed: translates titles
    int mKind = 0;
    SelectionCallback mSelectionCallback;
    const Action* mCurrent = nullptr; // one of mItems, or null
};

} // namespace HB_Menu
