/*
 * Sends numbered messages straight to controls and checks how they answer: by adding native menu
 * entries, applying preferences, adding to a total or writing to a script file. MessagesRig opens
 * the native menu in its constructor, so a control can add entries as soon as a message arrives,
 * and entries() reads them back. Small subclasses of TestControl set up page counts or count the
 * calls they get. Because entries pile up in the open menu, tests either take a fresh rig for each
 * case or compare the count before and after.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Drawing/HB_Colour.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// The code decides what the last argument of receiveMessage points to: a file for the write codes,
// a control for the page codes, an int32_t for statistics. The compiler cannot check that pairing,
// so code and argument must be changed together.
constexpr HB_AOMessage kWriteControl = 40, kWriteProperties = 41, kPageItem = 48, kTypeItem = 50, kAnyPageItem = 51, kColourItem = 52, kPortProviders = 53,
                       kPreferences = 75, kStatistics = 104;

class PagedControl : public TestControl
{
  public:
    using TestControl::TestControl;
    // Sets the inherited fields directly, so a control can pass as a container of any number of
    // pages without having real ones.
    void setPages(bool container, int pages)
    {
        mIsPageContainer = container;
        mNumPages = pages;
    }
};

// Follows the preference "Glow" of section "All".
class GlowingControl : public TestControl
{
  public:
    explicit GlowingControl(HB_ViewMan* viewMan) : TestControl(viewMan)
    {
        // The name has to equal the one in the record below, since it is what ties the handler to
        // its preference.
        registerPrefHandler("Glow", [this](const char* value) { glow = value; });
    }
    std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const override
    {
        // Static, because the returned span only refers to the records; a local array would be
        // gone by the time the caller reads it.
        static const HB_PreferenceHandlerRecord records[] = {{"All", "Glow", "dim", 0, 4}};
        return records;
    }
    void preferencesApplied() override { ++applied; }
    std::string glow;
    int applied = 0;
};

// As the bridge is declared before the view manager that points to it, it is destroyed after it.
struct MessagesRig
{
    MessagesRig()
    {
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        root = new PagedControl(viewMan.get());
        viewMan->addTopControl(root, false);
        viewMan->getMainMenu(nullptr, {}, 0);
    }
    // Turns the numbering from 1 into positions from 0, so entry 1 is at [0]. The list is a
    // snapshot: entries added later need a new call.
    std::vector<const HB_NativeMenuEntry*> entries() const
    {
        std::vector<const HB_NativeMenuEntry*> list;
        for (int32_t n = 1; n <= viewMan->getNativeMenuCount(); ++n)
            list.push_back(viewMan->getNativeMenuEntry(n));
        return list;
    }

    TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    PagedControl* root; // owned by the view manager
};

TEST(HB_ViewControlMessages, PageContainersListThemselvesInPageMenus)
{
    // The rows pin the limits: kPageItem needs a container with at least two pages, kAnyPageItem
    // accepts one page but still needs a container, and a control marked for disposal stays out
    // even with two pages.
    const struct
    {
        const char* what;
        HB_AOMessage message;
        bool container;
        int pages;
        bool disposed;
        bool listed;
    } cases[] = {
        {"two pages", kPageItem, true, 2, false, true},
        {"one page", kPageItem, true, 1, false, false},
        {"one page, any container", kAnyPageItem, true, 1, false, true},
        {"not a container", kAnyPageItem, false, 3, false, false},
        {"going away", kPageItem, true, 2, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row runs with and without the control itself as the current one, which must change
        // the entry's state but not whether it is listed.
        for (bool current : {false, true})
        {
            MessagesRig rig;
            rig.root->setName("Pages");
            rig.root->setPages(c.container, c.pages);
            rig.root->setEditFlags(c.disposed ? HB_ViewControl::kEditDisposal : 0);
            rig.root->receiveMessage(nullptr, c.message, 0, current ? rig.root : nullptr);
            const auto items = rig.entries();
            // Also guards items[0], which is read only for listed rows.
            ASSERT_EQ(items.size(), c.listed ? 1u : 0u);
            if (!c.listed) continue;
            EXPECT_EQ(items[0]->id, 16);
            EXPECT_STREQ(items[0]->title, "Pages");
            EXPECT_EQ(items[0]->flags & 0x60000u, current ? 0x60000u : 0u);
            EXPECT_EQ(items[0]->data, rig.root);
        }
    }
}

TEST(HB_ViewControlMessages, ControlsOfTheAskedTypeListThemselves)
{
    MessagesRig rig;
    auto* other = new TestControl(rig.viewMan.get());
    rig.root->addChildControl(other);
    // Reaches the control as a bare pointer, so the order and sizes of these fields are part of
    // the agreement with the receiver. The type name is stored in place, in 32 bytes, and command
    // becomes the id of the added entry.
    struct
    {
        char typeName[32];
        HB_ViewControl* current;
        int32_t command;
    } request{"TestControl", other, 77}, wrongType{"Knob", nullptr, 78};
    // PagedControl does not override the type name, so root answers to "TestControl" as well. Four
    // messages are sent, and the two asking for "Knob" add nothing, which leaves two entries with
    // id 77.
    for (HB_ViewControl* control : {static_cast<HB_ViewControl*>(rig.root), static_cast<HB_ViewControl*>(other)})
        for (auto* asked : {&request, &wrongType})
            control->receiveMessage(nullptr, kTypeItem, 0, asked);
    const auto items = rig.entries();
    ASSERT_EQ(items.size(), 2u);
    for (const HB_NativeMenuEntry* item : items)
    {
        EXPECT_EQ(item->id, 77);
        // Only the control named as current in the request carries the checked state.
        EXPECT_EQ(item->flags & 0x60000u, item->data == other ? 0x60000u : 0u);
    }
}

TEST(HB_ViewControlMessages, ColoursGoToTheirSubmenuCheckedWhenInUse)
{
    MessagesRig rig;
    struct Slotted : TestControl
    {
        explicit Slotted(HB_ViewMan* viewMan) : TestControl(viewMan)
        {
            static const HB_Name32 slots[] = {{"Back"}, {"Front"}};
            setup(0, 0, nullptr, 0, nullptr, 2, slots, 0, nullptr, false);
        }
    };
    auto* control = new Slotted(rig.viewMan.get());
    rig.root->addChildControl(control);
    // The three submenus are added in a row and get consecutive numbers, so only the first is
    // kept: base is saved, base + 1 unsaved and base + 2 defaults. Adding another in between would
    // break the expected numbers below.
    const int32_t base = rig.viewMan->addNativeSubMenu(0, "saved", nullptr, false);
    rig.viewMan->addNativeSubMenu(0, "unsaved", nullptr, false);
    rig.viewMan->addNativeSubMenu(0, "defaults", nullptr, false);
    auto* mine = new HB_Colour(rig.viewMan.get(), "Mine", 0xFF0000FFu);
    auto* builtIn = new HB_Colour(rig.viewMan.get(), "defaultBlue", 0x0000FFFFu);
    auto* scratch = new HB_Colour(rig.viewMan.get(), "Scratch", 0x00FF00FFu);
    for (HB_Colour* colour : {mine, builtIn, scratch})
        rig.viewMan->addColour(colour);
    scratch->setSelectionFlags(false, true, false); // never saved
    // With mine in slot 1, its entry alone is expected to be checked; the other two get 0x20000.
    control->setColour(mine, 1);
    const int32_t request[3] = {base, 0, 1};
    const struct
    {
        HB_Colour* colour;
        int32_t menu;
        uint32_t state;
    } cases[] = {{mine, base, 0x60000u}, {builtIn, base + 2, 0x20000u}, {scratch, base + 1, 0x20000u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.colour->getName());
        // Earlier rows leave their entries in the same menu, so each row looks for exactly one
        // more and reads that one.
        const int32_t before = rig.viewMan->getNativeMenuCount();
        control->receiveMessage(c.colour, kColourItem, 0, const_cast<int32_t*>(request));
        ASSERT_EQ(rig.viewMan->getNativeMenuCount(), before + 1);
        const HB_NativeMenuEntry* item = rig.viewMan->getNativeMenuEntry(before + 1);
        // The low byte of the flags holds the number of the submenu that the entry belongs to.
        EXPECT_EQ(static_cast<int32_t>(item->flags & 0xFFu), c.menu);
        EXPECT_EQ(item->flags & 0x60000u, c.state);
        EXPECT_EQ(item->id, 65536 + 18);
        EXPECT_STREQ(item->title, c.colour->getName());
    }
}

TEST(HB_ViewControlMessages, ProvidersOfferThePortsAListenerCanFollow)
{
    // A leading underscore in its name is what makes a control offer its ports; the same control
    // without it must stay silent.
    for (const char* name : {"_Provider", "Provider"})
    {
        MessagesRig rig;
        auto* listener = new TestControl(rig.viewMan.get());
        auto* provider = new TestControl(rig.viewMan.get());
        rig.root->addChildControl(listener);
        rig.root->addChildControl(provider);
        provider->setName(name);
        int32_t menu = rig.viewMan->addNativeSubMenu(0, "Follow", nullptr, false);
        provider->receiveMessage(listener, kPortProviders, 0, &menu);
        const auto items = rig.entries();
        if (name[0] != '_')
        {
            // The one entry is the "Follow" submenu that the test added itself.
            EXPECT_EQ(items.size(), 1u);
            continue;
        }
        // the meter port shares no kind with the listen port
        ASSERT_EQ(items.size(), 5u);
        EXPECT_STREQ(items[1]->title, "_Provider");
        EXPECT_EQ(static_cast<int32_t>(items[1]->flags & 0xFFu), menu);
        std::vector<std::string> titles;
        for (size_t k = 2; k < items.size(); ++k)
        {
            titles.push_back(items[k]->title);
            EXPECT_EQ(items[k]->id, 24);
            // The first two entries are submenus, so position k belongs to port k - 2: items[2] is
            // port 0, "Value".
            EXPECT_EQ(items[k]->data, provider->getPort(static_cast<int>(k - 2)));
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"Value", "Second", "Whole"}));
    }
}

TEST(HB_ViewControlMessages, AListenerFollowsAProviderPortChosenInItsEditMenu)
{
    MessagesRig rig;
    // Edit mode is switched on before the controls are created and the edit menu is asked for.
    rig.viewMan->setEditMode(true);
    auto* listener = new TestControl(rig.viewMan.get());
    auto* provider = new TestControl(rig.viewMan.get());
    rig.root->addChildControl(listener);
    rig.root->addChildControl(provider);
    listener->setName("Listener");
    provider->setName("_Provider");
    listener->performEditMenu({}, false);
    const auto items = rig.entries();
    // Searches onward from a given entry, so chaining the calls checks order too: "Follow" must
    // come after "Listeners", and "Second" after that "Follow". Entries may have no title, hence
    // the null test before strcmp.
    const auto titled = [&items](auto from, const char* title)
    {
        return std::find_if(from, items.end(),
                            [title](const HB_NativeMenuEntry* e) { return e->title && std::strcmp(e->title, title) == 0; });
    };
    const auto listeners = titled(items.begin(), "Listeners");
    ASSERT_NE(listeners, items.end());
    const auto follow = titled(listeners, "Follow");
    ASSERT_NE(follow, items.end());
    const auto second = titled(follow, "Second"); // offered by the provider under the listen port's submenu
    ASSERT_NE(second, items.end());
    EXPECT_EQ((*second)->id, 24); // listen port 0
    // Building the menu must not link anything; the link appears only once the entry is chosen.
    EXPECT_EQ(listener->getListenPortLink(0), nullptr);

    EXPECT_EQ(listener->handleMenuPerformed({}, HB_ViewControl::kEditMenuSource, true, *second), 1);
    const HB_ViewControl::ListenLink* link = listener->getListenPortLink(0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->provider, provider);
    EXPECT_STREQ(link->providerPort->name, "Second");
}

TEST(HB_ViewControlMessages, PreferencesAreReappliedFromTheirSection)
{
    // The cast gives both elements the type const char*, as the list could not be deduced from a
    // string and a bare nullptr. Null stands for a preference that was never stored.
    for (const char* stored : {"bright", static_cast<const char*>(nullptr)})
    {
        MessagesRig rig;
        auto* control = new GlowingControl(rig.viewMan.get());
        rig.root->addChildControl(control);
        if (stored) rig.viewMan->setPreference("All", "Glow", stored, 0, 0, false);
        control->receiveMessage(nullptr, kPreferences, 0, nullptr);
        EXPECT_EQ(control->glow, stored ? stored : "");
        // The closing call must come exactly once per message, also when nothing is stored.
        EXPECT_EQ(control->applied, 1);
    }
}

// There because a type entry takes a creator; it ignores the rect.
HB_ViewControl* makeMessagesStatsControl(HB_ViewMan* viewMan, const HB_Rect*)
{
    return new TestControl(viewMan);
}

TEST(HB_ViewControlMessages, StatisticsAddTheClassSize)
{
    MessagesRig rig;
    // Starts at 5 rather than 0 to show that the message adds to the total instead of replacing
    // it: 5 + 300 = 305.
    int32_t total = 5;
    rig.root->receiveMessage(nullptr, kStatistics, 0, &total);
    EXPECT_EQ(total, 5); // an unregistered type adds nothing
    static const HB_ControlTypeInfo type{"TestControl", 20, 20, 0, makeMessagesStatsControl};
    // The name in the entry equals the type name root reports, which is how the size of 300 given
    // here is found for it.
    rig.viewMan->getRegistry()->registerControlType(type, 300, 0);
    rig.root->receiveMessage(nullptr, kStatistics, 0, &total);
    EXPECT_EQ(total, 305);
}

// Counts what the script writer asks of it.
class WritingControl : public TestControl
{
  public:
    using TestControl::TestControl;
    // Both overrides count and write nothing, so the file stays empty and the tests rest on the
    // counters.
    void outputControl(FILE*) override { ++controls; }
    void outputProperties(FILE*) override { ++properties; }
    int controls = 0, properties = 0;
};

TEST(HB_ViewControlMessages, OnlySavedEditModeControlsWriteTheirLines)
{
    // The two messages have different conditions: the control line needs edit mode and no pending
    // disposal, and the properties need the control to be saved as well. Hence the second row
    // gives 1 and 0.
    const struct
    {
        const char* what;
        uint32_t editFlags;
        bool saved;
        int controls, properties;
    } cases[] = {
        {"edited and saved", HB_ViewControl::kEditMode, true, 1, 1},
        {"never saved: its line, no properties", HB_ViewControl::kEditMode, false, 1, 0},
        {"play mode", 0, true, 0, 0},
        {"going away", HB_ViewControl::kEditMode | HB_ViewControl::kEditDisposal, true, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MessagesRig rig;
        auto* control = new WritingControl(rig.viewMan.get());
        rig.root->addChildControl(control);
        control->setEditFlags(c.editFlags);
        // The second flag marks a control as never saved, so it is the reverse of saved.
        control->setSelectionFlags(false, !c.saved, false);
        FILE* file = std::tmpfile();
        // A temporary file can fail to open, and fclose must not be given null.
        ASSERT_NE(file, nullptr);
        control->receiveMessage(nullptr, kWriteControl, 0, file);
        control->receiveMessage(nullptr, kWriteProperties, 0, file);
        std::fclose(file);
        EXPECT_EQ(control->controls, c.controls);
        EXPECT_EQ(control->properties, c.properties);
    }
}

} // namespace
