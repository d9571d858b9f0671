// The folder tree over a real patch list: rows and scrolling, opening and closing, keys, thumb
// drags, the display root by double click, and the folder pointers forgotten on tree changes.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Browser/HB_View_PresetManager.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace PresetListTest;

namespace
{

class TreeTestBridge : public RigBridge
{
  public:
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

class PresetManagerView : public PresetListDB
{
  protected:
    // "Local" holds the folders F00 .. F(n-1), one preset each; the tree is 200 x 64 (four rows).
    void open(int folders)
    {
        for (int i = 0; i < folders; ++i)
            write(fmt::format("Local/F{:02}/P.vqp", i));
        write("User/U.vqp");
        editor.withEngineFolders();
        database = openDatabase();
        list = makePatchList(database);
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='PresetManager' name='Tree' parent='root' bounds='0 0 200 64'\n", 200, 64, options);
        tree = rig->controlAs<HB_View_PresetManager>("Tree");
        ASSERT_NE(tree, nullptr);
        tree->setModuleName("Presets");
        rig->paintAll();
    }
    PresetFolder* folder(const char* path) { return list->getRootFolder()->findDBPathInPresets(path, false); }
    static vecT<float> onName(int row, int depth = 1)
    {
        return {(depth - 1) * 16.f + 20.f, row * 16.f + 8.f};
    }
    static vecT<float> onTriangle(int row, int depth = 1)
    {
        return {(depth - 1) * 16.f + 4.f, row * 16.f + 8.f};
    }

    // The scan a rescan started has ended and the database answers again.
    void settleScan()
    {
        for (int i = 0; i < 10000 && !database->isScanIdle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waitForReady(*database);
    }

    TreeTestBridge bridge;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetManager* tree = nullptr;
};

} // namespace

TEST_F(PresetManagerView, RowsThatFitNeedNoScrollBar)
{
    open(0);
    EXPECT_EQ(tree->getRowCount(), 2) << "Local and User";
    EXPECT_EQ(tree->getScrollStep(), 0.f);
    tree->mouseWheel(0, -3, 0, nullptr, 0);
    rig->paintAll();
    EXPECT_EQ(tree->getFirstRow(), 0);
    const vecT<float> inStrip{195.f, 8.f};
    EXPECT_FALSE(tree->mouseDown(&inStrip, 0)) << "the strip of a tree without scroll bar";
}

TEST_F(PresetManagerView, ClosingRowsAtTheEndPullsTheTopBack)
{
    open(10);
    folder("/Local")->setOpen(true); // 12 rows
    rig->paintAll();
    ASSERT_EQ(tree->getRowCount(), 12);
    tree->mouseWheel(0, -20, 0, nullptr, 0);
    rig->paintAll();
    EXPECT_EQ(tree->getFirstRow(), 8) << "the last row at the bottom";
    folder("/Local")->setOpen(false);
    rig->paintAll();
    EXPECT_EQ(tree->getFirstRow(), 0);
}

TEST_F(PresetManagerView, ClosingAFolderThatHoldsTheSelectionSelectsIt)
{
    open(3);
    folder("/Local")->setOpen(true);
    rig->paintAll();
    rig->clickAt(onName(2, 2)); // Local/F01
    ASSERT_EQ(list->getSelectedFolder(), folder("/Local/F01"));
    rig->clickAt(onTriangle(0)); // closes Local
    EXPECT_EQ(list->getSelectedFolder(), folder("/Local"));
    EXPECT_FALSE(folder("/Local")->isOpen());
}

TEST_F(PresetManagerView, ArrowKeysStopAtTheEndsAndPassOn)
{
    open(0);
    rig->clickAt(onName(0)); // Local
    EXPECT_FALSE(tree->handleKeyEvent(HB_View_PresetManager::kKeyUp, 0)) << "up on the first row";
    EXPECT_TRUE(tree->handleKeyEvent(HB_View_PresetManager::kKeyDown, 0));
    EXPECT_EQ(list->getSelectedFolder(), folder("/User"));
    EXPECT_FALSE(tree->handleKeyEvent(HB_View_PresetManager::kKeyDown, 0)) << "down on the last row";
    EXPECT_EQ(list->getSelectedFolder(), folder("/User"));
}

TEST_F(PresetManagerView, AThumbDragMovesWholeRows)
{
    open(10);
    folder("/Local")->setOpen(true);
    rig->paintAll();
    const float step = tree->getScrollStep();
    ASSERT_GT(step, 0.f);
    const HB_Rect thumb = tree->getThumb();
    const vecT<float> grab{thumb.x + 5.f, thumb.y + 2.f};
    ASSERT_TRUE(tree->mouseDown(&grab, 0));
    const vecT<float> small{grab.x, grab.y + step * 0.6f};
    tree->mouseDrag(&small, 0);
    EXPECT_EQ(tree->getFirstRow(), 0) << "less than one row";
    const vecT<float> further{grab.x, grab.y + step * 2.6f};
    tree->mouseDrag(&further, 0);
    EXPECT_EQ(tree->getFirstRow(), 2);
    tree->mouseUp(&further, 0);
}

TEST_F(PresetManagerView, ADoubleClickFromTheTextMakesTheDisplayRootWhenEmbedded)
{
    open(2);
    folder("/Local")->setOpen(true);
    rig->paintAll();
    // row 1 at depth 2: its icon from 16 + 12, its text one row height further right
    const vecT<float> text{2 * 16.f + 12.f + 1.f, 16.f + 8.f};
    const vecT<float> icon{16.f + 12.f + 2.f, 16.f + 8.f};
    tree->doubleClick(&text, 0);
    EXPECT_EQ(list->getDisplayRootFolder(), list->getRootFolder()) << "not embedded";
    tree->setDisplayRootOnDoubleClick(true);
    tree->doubleClick(&icon, 0);
    EXPECT_EQ(list->getDisplayRootFolder(), list->getRootFolder()) << "left of the text";
    tree->doubleClick(&text, 0);
    EXPECT_EQ(list->getDisplayRootFolder(), folder("/Local/F00"));
}

TEST_F(PresetManagerView, TreeChangesForgetThePressedFolder)
{
    open(1);
    for (HB_AOMessage message : {HB_View_PresetManager::kMsgPresetList, HB_View_PresetManager::kMsgFolderTree,
                                 HB_View_PresetManager::kMsgSelectedFolder})
    {
        rig->clickAt(onName(0));
        ASSERT_EQ(tree->getPressedFolder(), folder("/Local"));
        tree->receiveMessage(nullptr, message, 0, nullptr);
        EXPECT_EQ(tree->getPressedFolder(), nullptr) << message;
    }
}

// The tree's timer rests while nothing needs it, hidden or shown, and whatever gives it work wakes
// it in time: a folder the list found missing is rescanned on the next tick, counts the list asks
// for are taken, and the tree shown again counts what it shows.
TEST_F(PresetManagerView, ItsTimerRestsUntilTheListOrTheTreeGivesItWork)
{
    open(2);
    rig->tick(3);
    ASSERT_TRUE(tree->isTimerAsleep()) << "shown, its rows counted";
    const auto hide = [this]
    {
        tree->setVisible(false);
        rig->tick(2);
    };
    struct Road
    {
        const char* what;
        std::function<void()> give;
        std::function<bool()> done;
    };
    const Road roads[] = {
        {"a folder found missing, hidden",
         [&]
         {
             hide();
             list->checkPathExists(at("Gone"));
         },
         [this] { return !list->isFolderMissing(); }},
        {"counts asked for, shown",
         [this]
         {
             folder("/Local/F01")->countOutdated = true;
             list->rescanPresets(); // asks for the counts again
         },
         [this] { return !folder("/Local/F01")->countOutdated; }},
        {"shown again with counts waiting",
         [&]
         {
             hide();
             list->rescanPresets();
             rig->tick(2);
             settleScan();
             rig->tick(2);
             EXPECT_TRUE(tree->isTimerAsleep()) << "hidden: the counts wait";
             EXPECT_TRUE(list->isCountingFolders());
             tree->setVisible(true);
         },
         [this] { return !list->isCountingFolders(); }},
    };
    folder("/Local")->setOpen(true);
    for (const Road& road : roads)
    {
        tree->setVisible(true);
        rig->tick(3);
        ASSERT_TRUE(tree->isTimerAsleep()) << road.what << ": resting before";
        road.give();
        rig->tick(2);
        settleScan();
        rig->paintAll(); // the rebuilt rows drawn, as the list's news would have them drawn
        rig->tick(3);
        EXPECT_TRUE(road.done()) << road.what;
        EXPECT_TRUE(tree->isTimerAsleep()) << road.what << ": resting again";
    }
}
