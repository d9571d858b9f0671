/*
 * Sends clicks, drags and keys to the grid and checks the block, the selection and the custom
 * order that follow. A press selects, a release can toggle or finish a drag, and a double click
 * switches a module or takes it out; each change that alters cells is sent as a block, which the
 * tests read back through sentBlock. The last test covers the other direction, where a delivered
 * block puts the grid on the timer chain for one tick that updates which modules are in use.
 */
#include "Controls/Grid/GridTestRig.h"

#include "Controls/Racks/HB_View_StackedRack.h"

#include <gtest/gtest.h>

using gridtest::GridRig;
using gridtest::GridRigOptions;
using gridtest::makeBlock;
using MouseCoord = HB_View_Grid::ModuleCoord;

namespace
{

constexpr uint32_t kMouseOn = 0x1, kMouseHiddenBit = 0x2;
constexpr uint32_t kGridShift = 1, kGridOption = 4, kGridCommand = 8;

GridRigOptions multiselectOptions()
{
    GridRigOptions o;
    o.properties = "PROPERTY control='Grid' name='Multiselection' id='0' value='YES'\n";
    return o;
}

} // namespace

TEST(HB_View_GridMouse, ADoubleClickOnTheFarEdgesActsOnTheLastChannelAndRow)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{3, 3, "Osc1", 0}, {0, 0, "Osc2", kMouseOn}}));
    g.initialise();
    const HB_Rect& b = g.grid->getBounds();
    // The far corner is exactly one cell size past the start of the last cell, so dividing gives
    // channel 4 and row 4. Both have to be held to 3 before a cell is looked up.
    g.rig->doubleClickAt({b.x + b.w, b.y + b.h});
    EXPECT_EQ(g.grid->getBlock().at(3, 3).flags & kMouseOn, kMouseOn) << "switched on";
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc1"}));
    EXPECT_EQ(g.sentBlock().at(3, 3).flags & kMouseOn, kMouseOn) << "the block was sent";
}

TEST(HB_View_GridMouse, OptionDoubleClickTakesAnActiveModuleOutOfTheGrid)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{1, 1, "Osc2", kMouseOn}}));
    g.initialise();
    g.grid->doSelectModule("Osc2");
    const int before = g.blockSends();
    const vecT<float> p = g.cellCentre(1, 1);
    // Called directly so that the modifier reaches doubleClick; the module is hidden and switched
    // off instead of just switched off.
    g.grid->doubleClick(&p, kGridOption);
    const GridCell& cell = g.grid->getBlock().at(1, 1);
    EXPECT_EQ(cell.flags & (kMouseOn | kMouseHiddenBit), kMouseHiddenBit);
    EXPECT_TRUE(g.grid->getSelection().empty());
    EXPECT_EQ(g.blockSends(), before + 1);
    EXPECT_EQ(g.sentBlock().at(1, 1).flags & kMouseHiddenBit, kMouseHiddenBit);
}

TEST(HB_View_GridMouse, DraggingACellSwapsItAndASameLaneInputFollows)
{
    GridRig g;
    // Filter1 has 0x1000, the follow-my-lane bit, with lane 1. Moving from channel 0 to channel 2
    // changes its lane bit from 0x100 to 0x400. The check masks with 0xF00, so it looks at the
    // lane bits alone.
    g.deliver(makeBlock(4, 8, {{3, 0, "Filter1", kMouseOn | 0x1000 | 0x100}, {5, 2, "Osc3", kMouseOn | 0x400}}));
    g.initialise();
    g.rig->dragFromTo(g.cellCentre(3, 0), g.cellCentre(5, 2));
    const GridStructure sent = g.sentBlock();
    EXPECT_STREQ(sent.at(5, 2).name, "Filter1");
    EXPECT_EQ(sent.at(5, 2).flags & 0xF00, 0x400u) << "reads its new lane";
    EXPECT_STREQ(sent.at(3, 0).name, "Osc3");
    EXPECT_EQ(g.grid->getDragSource(), HB_View_Grid::kNoCoord);
    EXPECT_TRUE(g.grid->getCustomOrder().empty()) << "only the pressed cell was listed: its entry goes";
}

TEST(HB_View_GridMouse, InASingleLaneGridTheRowsBetweenShift)
{
    GridRig g;
    g.deliver(makeBlock(1, 6, {{2, 0, "A", kMouseOn}, {3, 0, "B", kMouseOn}, {4, 0, "C", kMouseOn}, {5, 0, "D", kMouseOn}}));
    g.initialise();
    // D goes from row 5 to row 2 and A, B and C each move down one row. A plain swap, as in a grid
    // with several lanes, would have given D, B, C, A.
    g.rig->dragFromTo(g.cellCentre(5, 0), g.cellCentre(2, 0));
    const GridStructure sent = g.sentBlock();
    const char* expected[] = {"D", "A", "B", "C"};
    for (int r = 2; r < 6; ++r) EXPECT_STREQ(sent.at(r, 0).name, expected[r - 2]) << r;
}

TEST(HB_View_GridMouse, AClickToggledModuleSwitchesOnAndOff)
{
    GridRig g(multiselectOptions());
    // 0x80000 makes Osc2 switch on a single click. It starts off, and its click adds it to the
    // selection although no modifier is held.
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kMouseOn}, {1, 1, "Osc2", 0x80000}}));
    g.initialise();
    g.rig->clickAt(g.cellCentre(0, 0));
    g.rig->clickAt(g.cellCentre(1, 1));
    EXPECT_EQ(g.grid->getBlock().at(1, 1).flags & kMouseOn, kMouseOn);
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc1", "Osc2"})) << "added to the selection";
    g.rig->clickAt(g.cellCentre(1, 1));
    EXPECT_EQ(g.grid->getBlock().at(1, 1).flags & kMouseOn, 0u);
    EXPECT_TRUE(g.grid->getSelection().empty()) << "the press selected it alone, the release switched it off";
}

TEST(HB_View_GridMouse, ShiftClicksSelectRangesFromTheAnchor)
{
    GridRig g(multiselectOptions());
    g.deliver(makeBlock(4, 4, {{0, 0, "A", kMouseOn}, {0, 1, "B", kMouseOn}, {1, 0, "C", kMouseOn}, {1, 1, "D", kMouseOn},
                               {2, 2, "E", kMouseOn}}));
    g.initialise();
    g.rig->clickAt(g.cellCentre(2, 2), kGridShift); // no anchor yet: the range starts at the cell
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"E"}));
    g.rig->clickAt(g.cellCentre(0, 0));
    // The plain click set the anchor at (0, 0), and the range is the rectangle to (1, 1): A, B, C
    // and D. E, selected earlier, is not kept.
    g.rig->clickAt(g.cellCentre(1, 1), kGridShift);
    EXPECT_EQ(g.grid->getSelection().size(), 4u);
    // The shift click before this one did not move the anchor. The range still starts at (0, 0)
    // and now ends at (0, 1); from (1, 1) it would have taken D and B.
    g.rig->clickAt(g.cellCentre(0, 1), kGridShift);
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"A", "B"})) << "the second range replaces the first";
}

TEST(HB_View_GridMouse, CommandBackspaceRemovesTheSelectionInOneStep)
{
    GridRig g(multiselectOptions());
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kMouseOn}, {0, 1, "Osc2", kMouseOn}, {1, 2, "Filter1", kMouseOn},
                               {3, 3, "Delay1", kMouseOn}}));
    g.initialise();
    g.grid->selectModuleAt({0, 0}, "Osc1", true, false);
    g.grid->selectModuleAt({0, 1}, "Osc2", true, false);
    g.grid->selectModuleAt({1, 2}, "Filter1", true, false);
    EXPECT_FALSE(g.grid->handleKeyEvent(8, 0)) << "Backspace alone";
    // Both counts are taken after the selections, since selecting can send and record things of
    // its own.
    const int before = g.blockSends();
    const size_t undoBefore = g.rig->undoSteps().size();
    EXPECT_TRUE(g.grid->handleKeyEvent(8, kGridCommand));
    EXPECT_EQ(g.blockSends(), before + 1);
    EXPECT_EQ(g.rig->undoSteps().size(), undoBefore + 1);
    EXPECT_EQ(g.rig->undoSteps().back(), "Change Parameter");
    const GridStructure sent = g.sentBlock();
    for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {1, 2}}) EXPECT_EQ(sent.at(r, c).flags & 3u, kMouseHiddenBit);
    EXPECT_EQ(sent.at(3, 3).flags & 3u, kMouseOn);
    EXPECT_TRUE(g.grid->getSelection().empty());
}

// Between two blocks the grid rests off the timer chain, which an idle tick then never visits; a
// block that comes brings it back for the tick that follows it up.
TEST(HB_View_GridMouse, ABlockIsFollowedUpOnceAtTheNextTick)
{
    GridRig g;
    // Walks the linked timer chain from its head, so it reports whether the grid is on it at the
    // moment of the call.
    const auto onChain = [&g]
    {
        for (HB_ViewControl* c = g.rig->viewMan().getTimerChainHead(); c; c = c->getTimerNext())
            if (c == g.grid) return true;
        return false;
    };
    g.rig->tick();
    EXPECT_FALSE(onChain()) << "no block waits: it rests";
    // The block uses 2 rows and 2 channels, so the Osc3 cell at (3, 3) is present in the data but
    // outside the part in use.
    g.deliver(makeBlock(2, 2, {{0, 0, "Osc1", kMouseOn}, {0, 1, "Osc2", 0}, {3, 3, "Osc3", kMouseOn}}));
    // A second block before the tick; the one tick that follows deals with both.
    g.deliver(g.grid->getBlock());
    HB_View_Interface* bridge = g.rig->viewMan().getViewInterface();
    g.rig->tick();
    EXPECT_TRUE(bridge->isModuleInUse("Osc1"));
    EXPECT_FALSE(bridge->isModuleInUse("Osc2"));
    EXPECT_FALSE(bridge->isModuleInUse("Osc3")) << "outside the rows and channels in use";
    EXPECT_FALSE(onChain()) << "followed up: it rests again";
    // A marker set by hand. Osc2 is off in the block, so any follow-up would set this back to
    // false; finding it still true after a tick proves that none ran.
    bridge->setModuleInUse("Osc2", true);
    g.rig->tick();
    EXPECT_TRUE(bridge->isModuleInUse("Osc2")) << "nothing new: no follow-up";
    g.deliver(g.grid->getBlock());
    g.rig->tick();
    EXPECT_FALSE(bridge->isModuleInUse("Osc2")) << "a block came to the resting grid";
}
