/*
 * Opens the grid's menus by clicking cells, then checks their entries and what choosing one does
 * to the block the grid sends. A context click on a module gives the slot menu with its lane,
 * switching and remove entries; a plain click on an empty cell gives the install menu. Flags in
 * the delivered block decide which entries appear, are checked or are enabled, so each test starts
 * from a hand-made block. A menu has to be open before its entries are read or chosen, and a
 * choice is followed by a new click when the next state matters.
 */
#include "Controls/Grid/GridTestRig.h"

#include <gtest/gtest.h>

using gridtest::entryChecked;
using gridtest::entryEnabled;
using gridtest::GridRig;
using gridtest::makeBlock;
using gridtest::openMenu;

namespace
{

constexpr uint32_t kSlotOn = 0x1, kSlotHidden = 0x2;
constexpr uint32_t kSlotContext = 2;

// Keeps the titles that begin with the prefix, in menu order. rfind with position 0 can match only
// at the start, so "In:" does not pick up "In A: Lane 1".
std::vector<std::string> laneEntries(const std::vector<std::string>& menu, const char* prefix)
{
    std::vector<std::string> lanes;
    for (const std::string& title : menu)
        if (title.rfind(prefix, 0) == 0) lanes.push_back(title);
    return lanes;
}

} // namespace

TEST(HB_View_GridMenus, ChannelSectionsFollowTheInputsOfTheModule)
{
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> inEntries;
        std::vector<std::string> otherEntries;
        const char* otherPrefix;
    };
    // Two channels are delivered, so a section has two lanes and Same. 0x100 alone gives one
    // section, and adding 0x2000 gives a Side section as well. With 0x200000 the two sections are
    // titled In A and In B instead. 0x800000 leaves no input section at all, and neither does
    // 0x10, even with 0x2000 set beside it.
    const Case cases[] = {
        {kSlotOn | 0x100, {"In: Lane 1", "In: Lane 2", "In: Same"}, {}, "Side"},
        {kSlotOn | 0x100 | 0x2000, {"In: Lane 1", "In: Lane 2", "In: Same"}, {"Side: Lane 1", "Side: Lane 2", "Side: Same"}, "Side"},
        {kSlotOn | 0x200000 | 0x2000, {"In A: Lane 1", "In A: Lane 2", "In A: Same"}, {"In B: Lane 1", "In B: Lane 2", "In B: Same"}, "In B"},
        {kSlotOn | 0x800000, {}, {}, "In"},
        {kSlotOn | 0x10 | 0x2000, {}, {}, "Side"},
    };
    for (const Case& c : cases)
    {
        GridRig g;
        g.deliver(makeBlock(2, 4, {{1, 1, "Filter1", c.flags}, {0, 0, "Osc1", kSlotOn}}));
        g.initialise();
        g.rig->clickAt(g.cellCentre(1, 1), kSlotContext);
        const std::vector<std::string> menu = openMenu(g.rig->viewMan());
        const char* inPrefix = (c.flags & 0x200000) ? "In A" : "In:";
        EXPECT_EQ(laneEntries(menu, inPrefix), c.inEntries) << std::hex << c.flags;
        EXPECT_EQ(laneEntries(menu, c.otherPrefix), c.otherEntries) << std::hex << c.flags;
    }
}

TEST(HB_View_GridMenus, LaneChecksAndTheSameLaneChoice)
{
    GridRig g;
    // Lane bits run from 0x100 for lane 1 to 0x800 for lane 4. Filter1 in channel 1 reads lane 3
    // (0x400), while Filter2 carries the bits of lanes 1 and 2 together (0x300).
    g.deliver(makeBlock(4, 4, {{0, 1, "Filter1", kSlotOn | 0x400}, {1, 1, "Filter2", kSlotOn | 0x300}}));
    g.initialise();
    HB_ViewMan& vm = g.rig->viewMan();
    g.rig->clickAt(g.cellCentre(0, 1), kSlotContext);
    EXPECT_TRUE(entryChecked(vm, "In: Lane 3"));
    EXPECT_FALSE(entryChecked(vm, "In: Same"));
    ASSERT_TRUE(g.rig->chooseMenu("In: Same"));
    // The mask covers the four lane bits and 0x1000, the bit Same sets. Filter1 sits in channel 1,
    // so its lane bit becomes 0x200 and the old 0x400 is dropped: 0x1000 | 0x200 = 0x1200.
    EXPECT_EQ(g.sentBlock().at(0, 1).flags & 0x1F00u, 0x1200u);
    g.rig->clickAt(g.cellCentre(0, 1), kSlotContext);
    EXPECT_TRUE(entryChecked(vm, "In: Same"));
    EXPECT_FALSE(entryChecked(vm, "In: Lane 2"));
    g.rig->clickAt(g.cellCentre(1, 1), kSlotContext);
    for (const char* lane : {"In: Lane 1", "In: Lane 2", "In: Lane 3", "In: Lane 4"})
        EXPECT_FALSE(entryChecked(vm, lane)) << "two lane bits name no lane";
    ASSERT_TRUE(g.rig->chooseMenu("In: Lane 4"));
    // A plain lane replaces both old bits, 0x300 becoming 0x800, and leaves 0x1000 clear.
    EXPECT_EQ(g.sentBlock().at(1, 1).flags & 0x1F00u, 0x800u);
}

TEST(HB_View_GridMenus, SwitchingSoloAndRemoveEntries)
{
    GridRig g;
    g.deliver(makeBlock(2, 4, {{0, 0, "Osc1", kSlotOn}, {0, 1, "Osc2", 0}, {1, 0, "Filter1", kSlotHidden}}));
    g.initialise();
    HB_ViewMan& vm = g.rig->viewMan();
    g.rig->clickAt(g.cellCentre(0, 0), kSlotContext);
    std::vector<std::string> menu = openMenu(vm);
    EXPECT_EQ(menu.front(), "Copy");
    EXPECT_FALSE(entryEnabled(vm, "Paste")) << "nothing on the clipboard";
    EXPECT_FALSE(entryEnabled(vm, "Solo")) << "the only active module";
    EXPECT_TRUE(entryEnabled(vm, "Activate All"));
    EXPECT_EQ(menu.back(), "Remove");
    ASSERT_TRUE(g.rig->chooseMenu("Activate All"));
    EXPECT_EQ(g.sentBlock().at(0, 1).flags & kSlotOn, kSlotOn);
    EXPECT_EQ(g.sentBlock().at(1, 0).flags & kSlotOn, 0u) << "hidden cells stay off";
    g.rig->clickAt(g.cellCentre(0, 1), kSlotContext);
    // Activate All has left two modules on, so Solo now has one to switch off and can be chosen.
    ASSERT_TRUE(g.rig->chooseMenu("Solo"));
    EXPECT_EQ(g.sentBlock().at(0, 0).flags & kSlotOn, 0u);
    EXPECT_EQ(g.sentBlock().at(0, 1).flags & kSlotOn, kSlotOn);
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc2"}));
}

TEST(HB_View_GridMenus, SeveralSelectedModulesGetTheSelectedEntries)
{
    gridtest::GridRigOptions o;
    o.properties = "PROPERTY control='Grid' name='Multiselection' id='0' value='YES'\n";
    GridRig g(o);
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kSlotOn}, {0, 1, "Osc2", kSlotOn}, {0, 2, "Osc3", kSlotOn}}));
    g.initialise();
    // The third argument asks for an additive selection, which works only because Multiselection
    // was set in the properties; without it each call would replace the one before.
    for (auto [c, name] : {std::pair{0, "Osc1"}, {1, "Osc2"}, {2, "Osc3"}}) g.grid->selectModuleAt({0, c}, name, true, false);
    const std::vector<std::string> before = g.grid->getSelection();
    ASSERT_EQ(before.size(), 3u);
    // The menu is opened directly on a cell of the selection, so no click comes between the three
    // selections and the menu.
    g.grid->showSlotMenu({0, 1}, g.cellCentre(0, 1), kSlotContext);
    const std::vector<std::string> menu = openMenu(g.rig->viewMan());
    for (const char* title : {"Deactivate Selected", "Solo Selected", "Remove Selected"})
        EXPECT_NE(std::find(menu.begin(), menu.end(), title), menu.end()) << title;
    EXPECT_FALSE(entryEnabled(g.rig->viewMan(), "Solo Selected")) << "all active modules are selected";
    ASSERT_TRUE(g.rig->chooseMenu("Remove Selected"));
    // Removing keeps the cell in the block but sets its hidden bit and clears its on bit, so the
    // masked value is exactly kSlotHidden.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(g.sentBlock().at(0, c).flags & 3u, kSlotHidden);
}

TEST(HB_View_GridMenus, TheInstallMenuListsFreeModulesByIdAndGroup)
{
    GridRig g;
    // The last argument is the group. The oscillators share group 0 and Filter1 has group 3, which
    // puts a separator between them in the menu. The titles come from the second argument, whereas
    // the block names modules by the first.
    g.bridge.describeModule("Osc2", "Oscillator 2", 0);
    g.bridge.describeModule("Osc3", "Oscillator 3", 0);
    g.bridge.describeModule("Filter1", "Filter 1", 3);
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kSlotOn}, {3, 3, "Filter1", kSlotHidden}, {3, 2, "Osc3", kSlotHidden},
                               {3, 1, "Osc2", kSlotHidden | 0x800}}));
    g.initialise();
    g.rig->clickAt(g.cellCentre(1, 2));
    EXPECT_EQ(openMenu(g.rig->viewMan()),
              (std::vector<std::string>{"Add & Paste", "-", "Oscillator 2", "Oscillator 3", "-", "Filter 1"}));
    EXPECT_FALSE(gridtest::entryEnabled(g.rig->viewMan(), "Add & Paste"));
    ASSERT_TRUE(g.rig->chooseMenu("Oscillator 2"));
    const GridStructure sent = g.sentBlock();
    EXPECT_STREQ(sent.at(1, 2).name, "Osc2");
    // Osc2 came with hidden and lane 4 set (0x802). In channel 2 it gets that channel's lane bit
    // and is switched on: 0x400 | 0x1 = 0x401.
    EXPECT_EQ(sent.at(1, 2).flags & 0xF03u, 0x401u) << "active and reading the lane it landed in";
    EXPECT_EQ(sent.at(3, 1).name[0], 0) << "the empty cell went where the module came from";
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc2"}));
}

TEST(HB_View_GridMenus, TheSelectorsChoiceReplacesTheFocusCell)
{
    {
        GridRig g;
        g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kSlotOn}, {2, 3, "Filter1", kSlotHidden}}));
        g.grid->setFocus({0, 0});
        // Counted after the block and the focus are in place, so that only a send made by
        // selectModule could change it.
        const int sends = g.blockSends();
        g.grid->selectModule(4);
        EXPECT_EQ(g.blockSends(), sends) << "a grid without a selector installs nothing";
        EXPECT_EQ(g.grid->getFocus(), HB_View_Grid::kNoCoord);
    }
    GridRig g(gridtest::withSelector());
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kSlotOn}, {2, 3, "Filter1", kSlotHidden}}));
    g.initialise();
    g.grid->setFocus({0, 0});
    const size_t undo = g.rig->undoSteps().size();
    g.grid->selectModule(4); // Filter1: modules 0 VAzad, 1 Osc1, 2 Osc2, 3 Osc3, 4 Filter1
    const GridStructure sent = g.sentBlock();
    EXPECT_STREQ(sent.at(0, 0).name, "Filter1");
    EXPECT_EQ(sent.at(0, 0).flags & 0xF03u, 0x101u);
    EXPECT_STREQ(sent.at(2, 3).name, "Osc1");
    EXPECT_EQ(sent.at(2, 3).flags & 3u, kSlotHidden);
    EXPECT_EQ(g.rig->undoSteps().size(), undo + 1);
    EXPECT_EQ(g.grid->getFocus(), HB_View_Grid::kNoCoord);

    // a module no cell holds: the focus cell's module was taken out, and the engine hears it
    g.grid->setFocus({0, 0});
    // The exchange above left Filter1 in (0, 0), so Filter1 is the module hidden here. Osc2 is in
    // no cell of this block, which leaves nothing to swap in.
    g.grid->selectModule(2);
    EXPECT_EQ(g.sentBlock().at(0, 0).flags & 3u, kSlotHidden);
}
