// The browser frame over a real patch list: its three columns by weight, the layout rectangle,
// the path menu and the database indicator.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Browser/HB_View_PresetBrowser.h"
#include "Controls/Browser/HB_View_PresetManager.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

using namespace PresetListTest;

namespace
{

// Gives the browser its list by name, and null for another name or before open has set the list.
class BrowserTestBridge : public RigBridge
{
  public:
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

// The stacks start at 10 by 10 pixels, a size none of the expected layouts has, so the bounds
// checked later can only come from the browser's own layout.
constexpr const char* kBrowserColumns =
    "CONTROL type='Layout-Stack' name='_PresetManagerStack' parent='Browser' bounds='0 0 10 10'\n"
    "CONTROL type='Layout-Stack' name='_PresetSelectorStack' parent='Browser' bounds='0 0 10 10'\n"
    "CONTROL type='Layout-Stack' name='_PresetInspectorStack' parent='Browser' bounds='0 0 10 10'\n";

class PresetBrowserView : public PresetListDB
{
  protected:
    // Builds the list over one preset in /Local/Bank and a browser of 400 by 100 pixels with the
    // given children. The preset is written before the database is opened and the bridge gets the
    // list before the rig is created; both orders are needed for the browser to find them.
    void open(const std::string& children, const std::string& properties = "")
    {
        write("Local/Bank/P.vqp");
        editor.withEngineFolders();
        list = makePatchList(openDatabase());
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='PresetBrowser' name='Browser' parent='root' bounds='0 0 400 100'\n" + children +
                properties,
            400, 100, options);
        browser = rig->controlAs<HB_View_PresetBrowser>("Browser");
        ASSERT_NE(browser, nullptr);
        browser->setEditMode(false);
        browser->findChildren();
    }
    // The name must belong to a control of the skin passed to open, as the result is used without
    // a check.
    HB_Rect boundsOf(const char* name) { return rig->control(name)->getBounds(); }

    BrowserTestBridge bridge;
    std::unique_ptr<ModulePresetList> list;
    // Declared after the list, so it is destroyed first and no control outlives the list it shows.
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetBrowser* browser = nullptr;
};

} // namespace

// The tree takes one unit, the inspector one when shown, and the list the rest. With 4 units and
// the inspector that is 4 - 1 - 1 = 2, so 400 / 4 = 100 pixels a unit give 100, 200 and 100. With
// 1 unit the rest would be -1 and is held at 0; the weights then add up to 2 and each outer column
// gets 200.
TEST_F(PresetBrowserView, ColumnsShareTheWidthUnitsByWeight)
{
    open(kBrowserColumns);
    struct Case
    {
        const char* columns;
        bool inspector;
        std::vector<int32_t> weights;
        std::vector<float> widths; // of 400 pixels
    } cases[] = {
        {"4", true, {1, 2, 1}, {100.f, 200.f, 100.f}},
        {"4", false, {1, 3, 0}, {100.f, 300.f}},
        {"1", false, {1, 0, 0}, {400.f}},
        {"1", true, {1, 0, 1}, {200.f, 0.f, 200.f}}, // too few units: the list gets none, never less
    };
    for (const Case& test : cases)
    {
        browser->setProperty("columns", 0, test.columns);
        // The list offers a toggle here, so it is called only when the state differs from the
        // wanted one; each case would otherwise depend on the one before.
        if (list->getShowPresetInspector() != test.inspector) list->toggleShowPresetInspector();
        browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgDirectoryMode, 0, nullptr);
        EXPECT_EQ(browser->getColumnWeights(), test.weights) << test.columns << " " << test.inspector;
        // The weights are already right after the message, but the stacks' bounds are read only
        // once a paint has applied the layout.
        rig->paintAll();
        const char* stacks[] = {"_PresetManagerStack", "_PresetSelectorStack", "_PresetInspectorStack"};
        // The widths may list fewer than three columns, and a column of weight 0 is skipped
        // because its bounds mean nothing; it is checked as hidden below.
        for (size_t i = 0; i < test.widths.size(); ++i)
            if (test.weights[i] > 0)
            {
                EXPECT_EQ(boundsOf(stacks[i]).w, test.widths[i]) << stacks[i];
            }
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(dynamic_cast<HB_Layout::Stack*>(rig->control(stacks[i]))->isLayoutVisible(),
                      test.weights[i] > 0)
                << stacks[i];
    }
}

TEST_F(PresetBrowserView, ColumnsKeepWholeRowsInsideTheMargins)
{
    open(kBrowserColumns, "PROPERTY control='Browser' name='margin V' id='0' value='4'\n");
    // The margins leave 100 - 2 * 4 = 92 pixels, or 5.75 rows of 16, which rounds to 6 rows and 96
    // pixels. With the margins added back the area is 104 high, 4 more than the browser itself.
    const HB_Rect area = browser->layoutArea();
    EXPECT_EQ(area.h, 104.f) << "round(92 / 16) rows of 16 and the margins";
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgDirectoryMode, 0, nullptr);
    rig->paintAll();
    EXPECT_EQ(boundsOf("_PresetManagerStack").h, 96.f);
    EXPECT_EQ(boundsOf("_PresetManagerStack").y, 4.f);
}

// With the list's stack alone there is one column, and its weight is 0. Sharing the width by a sum
// of 0 would be a division by zero, so the stack has to keep the place the skin gave it.
TEST_F(PresetBrowserView, AWeightSumOfZeroMovesNoColumn)
{
    open("CONTROL type='Layout-Stack' name='_PresetSelectorStack' parent='Browser' bounds='5 6 70 80'\n");
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgDirectoryMode, 0, nullptr);
    rig->paintAll();
    const HB_Rect kept = boundsOf("_PresetSelectorStack");
    EXPECT_EQ(browser->getColumnWeights(), (std::vector<int32_t>{0}));
    EXPECT_EQ(kept.x, 5.f);
    EXPECT_EQ(kept.w, 70.f);
}

TEST_F(PresetBrowserView, ThePathMenuListsTheDisplayRootAndItsAncestors)
{
    open("CONTROL type='Label' name='_DisplayPathLabel' parent='Browser' bounds='0 0 200 16'\n");
    list->setDisplayRootFolderByPath("/Local/Bank", false);
    ASSERT_EQ(list->getDisplayRootFolderPath(), "/Local/Bank");
    const vecT<float> onLabel{20.f, 8.f};
    browser->mouseDown(&onLabel, HB_ViewControl::kModifierContext); // the label lets its clicks through
    // The menu runs from the current folder outwards, so the display root itself comes first and
    // "/" last. Picking an entry makes that folder the new display root.
    EXPECT_EQ(rig->menuItems(), (std::vector<std::string>{"Bank", "Local", "/"}));
    ASSERT_TRUE(rig->chooseMenu("Local"));
    EXPECT_EQ(list->getDisplayRootFolderPath(), "/Local");

    // At the root there are no ancestors left, and the menu holds the root alone.
    list->setDisplayRootFolderByPath("/", false);
    browser->mouseDown(&onLabel, HB_ViewControl::kModifierContext);
    EXPECT_EQ(rig->menuItems(), (std::vector<std::string>{"/"}));
}

TEST_F(PresetBrowserView, TheIndicatorShowsTheDatabaseState)
{
    open(
        "CONTROL type='StateButton' name='_DatabaseUpdateIndicator' parent='Browser' bounds='300 0 60 16'\n");
    auto* indicator = rig->controlAs<HB_StateButton::Control>("_DatabaseUpdateIndicator");
    ASSERT_NE(indicator, nullptr);
    // The value matters only for the busy message: 2 shows "wait", 0 and 1 both show "scan". The
    // ready row has to stay last, because the progress checked after the loop is that of a
    // finished scan.
    struct Case
    {
        HB_AOMessage message;
        int32_t value;
        const char* text;
        int state;
    } cases[] = {
        {HB_View_PresetBrowser::kMsgDatabaseBusy, 2, "wait", 1},
        {HB_View_PresetBrowser::kMsgDatabaseBusy, 0, "scan", 1},
        {HB_View_PresetBrowser::kMsgDatabaseBusy, 1, "scan", 1},
        {HB_View_PresetBrowser::kMsgDatabaseRefresh, 0, "refresh", 1},
        {HB_View_PresetBrowser::kMsgDatabaseReady, 0, "ready", 0},
    };
    for (const Case& test : cases)
    {
        browser->receiveMessage(nullptr, test.message, test.value, nullptr);
        EXPECT_EQ(indicator->text, test.text) << test.message << " " << test.value;
        EXPECT_EQ(indicator->getState(), test.state);
    }
    EXPECT_EQ(browser->progressDelegate_getProgress(indicator), 1.f) << "a finished scan draws no bar";
}

TEST_F(PresetBrowserView, TheEmbeddedTreeShowsThePatchListAndOpensRootsByDoubleClick)
{
    open("CONTROL type='PresetManager' name='_PresetManagerView' parent='Browser' bounds='0 0 200 64'\n");
    auto* tree = rig->controlAs<HB_View_PresetManager>("_PresetManagerView");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getList(), list.get());
    // Local has to be open before the paint, or Bank would have no row to click.
    list->getRootFolder()->find("Local", true)->setOpen(true);
    rig->paintAll();
    // Rows are 16 pixels high, so y = 16 + 8 = 24 is the middle of the second row. x = 2 * 16 + 12
    // + 1 = 45 lies just inside the text of an entry one level down.
    const vecT<float> onBankText{2 * 16.f + 12.f + 1.f, 16.f + 8.f}; // row 1: /Local/Bank
    tree->doubleClick(&onBankText, 0);
    EXPECT_EQ(list->getDisplayRootFolderPath(), "/Local/Bank");
}
