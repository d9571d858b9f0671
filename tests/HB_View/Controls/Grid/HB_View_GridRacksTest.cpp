/*
 * Connects the grid to a stacked rack and other client controls and checks which panes the rack
 * shows. The grid mode decides the contents: the selection, one lane, everything, or a choice that
 * depends on how many modules are selected. Selecting a module or calling updateRacks refills the
 * rack from the block, so the block has to be delivered first. Clients are attached by name
 * through properties or the edit menu, and a press on a rack pane travels back to select its
 * module in the grid.
 */
#include "Controls/Grid/GridTestRig.h"

#include "Controls/Grid/HB_View_Groups.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "Preferences/HB_PreferenceOptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using gridtest::GridRig;
using gridtest::GridRigOptions;
using gridtest::makeBlock;

namespace
{

constexpr uint32_t kRackOn = 0x1;

// A module rack holding a pane per module and a separator per lane.
GridRigOptions rackOptions(const char* mode)
{
    GridRigOptions o;
    o.width = 600;
    o.height = 400;
    o.extraSkin = "CONTROL type='StackedRack' name='Modules' parent='root' bounds='220 0 300 400'\n"
                  "PROPERTY control='Modules' name='Direction' id='0' value='Vertical'\n";
    // Each pane is called "Pane " and a key, and the rack's extractItemName gives the key back.
    // The grid finds panes by that key, so it must equal the module name, or Separator with a lane
    // number counted from 0.
    for (const char* key : {"Osc1", "Osc2", "Osc3", "Filter1", "Filter2", "Delay1", "Separator0", "Separator1",
                            "Separator2", "Separator3"})
        o.extraSkin += std::string("CONTROL type='Pane' name='Pane ") + key + "' parent='Modules' bounds='0 0 100 20'\n";
    // Comes after the rack's own line because the client is looked up by name, and a name without
    // a control is logged rather than attached.
    o.extraSkin += "PROPERTY control='Grid' name='clientRack' id='1' value='Modules'\n";
    o.properties = std::string("PROPERTY control='Grid' name='Grid Mode' id='0' value='") + mode + "'\n";
    return o;
}

// The rack's current members by key, in the order the rack holds them, so comparing the result
// checks order as well as contents.
std::vector<std::string> memberNames(HB_View_StackedRack* rack)
{
    std::vector<std::string> names;
    for (HB_ViewControl* member : rack->getMembers()) names.emplace_back(rack->extractItemName(member->getName()));
    return names;
}

} // namespace

TEST(HB_View_GridRacks, SelectionModeWithNothingSelectedEmptiesTheRack)
{
    GridRig g(rackOptions("Selection"));
    auto* rack = g.rig->controlAs<HB_View_StackedRack>("Modules");
    ASSERT_EQ(g.grid->getStackedRackClient(), rack);
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kRackOn}, {1, 0, "Filter1", kRackOn}}));
    g.grid->doSelectModule("Filter1");
    EXPECT_EQ(memberNames(rack), (std::vector<std::string>{"Filter1"}));
    // The message passes its data as a plain void pointer, which a string literal does not convert
    // to, hence the array.
    char presets[] = "Presets";
    g.grid->receiveMessage(nullptr, HB_View_Grid::kMessagePresetListChanged, 0, presets);
    g.grid->updateRacks(-1);
    EXPECT_TRUE(memberNames(rack).empty());
}

TEST(HB_View_GridRacks, AllLaneSortedPutsASeparatorBeforeEachUsedLane)
{
    GridRig g(rackOptions("All Lane Sorted"));
    auto* rack = g.rig->controlAs<HB_View_StackedRack>("Modules");
    g.deliver(makeBlock(4, 4, {{0, 1, "Osc1", kRackOn}, {2, 1, "Filter1", kRackOn}, {1, 3, "Delay1", kRackOn},
                               {0, 2, "Osc2", 0}}));
    g.grid->updateRacks(0);
    // Channels 1 and 3 appear in order, each behind its own separator and with its rows from top
    // to bottom. Osc2 in channel 2 is off, so the channel counts as unused and Separator2 stays
    // out along with it.
    EXPECT_EQ(memberNames(rack),
              (std::vector<std::string>{"Separator1", "Osc1", "Filter1", "Separator3", "Delay1"}));
}

TEST(HB_View_GridRacks, AutoShowsEverythingUntilTwoAreSelected)
{
    GridRigOptions o = rackOptions("Auto");
    o.properties += "PROPERTY control='Grid' name='Multiselection' id='0' value='YES'\n";
    GridRig g(o);
    auto* rack = g.rig->controlAs<HB_View_StackedRack>("Modules");
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kRackOn}, {0, 1, "Osc2", kRackOn}, {1, 0, "Filter1", kRackOn}}));
    g.grid->selectModuleAt({0, 1}, "Osc2", true, false);
    EXPECT_EQ(memberNames(rack), (std::vector<std::string>{"Osc1", "Filter1", "Osc2"})) << "column then row";
    g.grid->selectModuleAt({1, 0}, "Filter1", true, false);
    // Two modules are now selected, so Osc1 drops out. The rack keeps the grid's order, not the
    // order of selection: Filter1 in channel 0 comes before Osc2, though Osc2 was selected first.
    EXPECT_EQ(memberNames(rack), (std::vector<std::string>{"Filter1", "Osc2"}));
}

TEST(HB_View_GridRacks, LaneModeShowsOneChannelAndRemembersIt)
{
    GridRig g(rackOptions("Lane"));
    auto* rack = g.rig->controlAs<HB_View_StackedRack>("Modules");
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kRackOn}, {0, 2, "Osc2", kRackOn}, {1, 2, "Filter2", kRackOn}}));
    g.grid->updateRacks(2);
    EXPECT_EQ(memberNames(rack), (std::vector<std::string>{"Osc2", "Filter2"}));
    EXPECT_EQ(g.grid->getCurrentLane(), 2);
    // The lane is stored as given, even when no such channel is in use, so code that reads
    // getCurrentLane must check it before using it as a channel.
    g.grid->updateRacks(7);
    EXPECT_TRUE(memberNames(rack).empty()) << "not a channel in use";
    EXPECT_EQ(g.grid->getCurrentLane(), 7);
}

TEST(HB_View_GridRacks, ClientsAreWrittenBackAndUnknownNamesAreLogged)
{
    GridRig g(rackOptions("Auto"));
    LogCapture log;
    g.grid->setProperty("clientPane", 1, "No Such Pane");
    EXPECT_TRUE(log.contains("WOOOPS... Grid wants clientpane No Such Pane, but it doesn't exist..."));
    // One rack may serve as both module rack and modulation rack; the two are kept and written
    // separately.
    g.grid->setProperty("clientModRack", 1, "Modules");
    TempFolder folder;
    const std::string path = folder.path() + "/grid.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    g.grid->outputProperties(file);
    // Closing flushes what was written, so the stream opened next sees the whole text.
    std::fclose(file);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t rack = text.find("PROPERTY control='Grid' name='clientRack' id='1' value='Modules'");
    const size_t modRack = text.find("PROPERTY control='Grid' name='clientModRack' id='1' value='Modules'");
    EXPECT_NE(rack, std::string::npos);
    EXPECT_NE(modRack, std::string::npos);
    EXPECT_LT(rack, modRack);
    // The failed name was not kept, so no clientPane line is written for it.
    EXPECT_EQ(text.find("clientPane"), std::string::npos);
}

TEST(HB_View_GridRacks, APaneInTheRackSelectsItsModuleInTheGrid)
{
    GridRigOptions o = rackOptions("Selection");
    o.extraSkin += "PROPERTY control='Pane Filter1' name='RackMember' id='0' value='YES'\n"
                   "PROPERTY control='Pane Filter1' name='Associated Module' id='0' value='Filter1'\n";
    GridRig g(o);
    g.deliver(makeBlock(4, 4, {{1, 0, "Filter1", kRackOn}}));
    auto* pane = g.rig->control("Pane Filter1");
    ASSERT_NE(pane, nullptr);
    pane->setVisible(true);
    g.grid->selectModuleAt({1, 0}, "Filter1", false, false);
    // Leaves nothing selected, so Filter1 can be in the selection at the end only because of the
    // press on its pane.
    g.grid->deselectModule("Filter1");
    // Taken from the bounds at this point, after the rack has had the chance to place the pane.
    // The offsets are half of the 100 by 20 size the pane was created with.
    const vecT<float> p{pane->getBounds().x + 50.f, pane->getBounds().y + 10.f};
    pane->mouseDown(&p, 0);
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Filter1"}));
}

TEST(HB_View_GridRacks, TheEditMenuAttachesClientsWithoutLinkingThemBack)
{
    GridRigOptions o = rackOptions("Auto");
    o.extraSkin += "CONTROL type='Groups' name='GroupsA' parent='root' bounds='0 200 100 50'\n"
                   "CONTROL type='Groups' name='GroupsB' parent='root' bounds='100 200 100 50'\n"
                   "PROPERTY control='Grid' name='clientGroups' id='1' value='GroupsA'\n";
    GridRig g(o);
    auto* a = g.rig->controlAs<HB_View_Groups::Control>("GroupsA");
    auto* b = g.rig->controlAs<HB_View_Groups::Control>("GroupsB");
    ASSERT_EQ(a->getClient(), g.grid);
    g.grid->performEditMenu({20.f, 20.f}, true);
    EXPECT_EQ(g.rig->menuItems("Attach StackedRack"), (std::vector<std::string>{"Modules"}));
    EXPECT_EQ(g.rig->menuItems("Attach Groups View"), (std::vector<std::string>{"GroupsA", "GroupsB"}));
    // The submenu title is given because the same control name can appear under several Attach
    // entries, as Modules does below.
    ASSERT_TRUE(g.rig->chooseMenu("GroupsB", "Attach Groups View"));
    EXPECT_EQ(g.grid->getGroupsClient(), b);
    EXPECT_EQ(b->getClient(), nullptr) << "the link back is made when the script is read again";
    EXPECT_EQ(a->getClient(), g.grid);
    g.grid->performEditMenu({20.f, 20.f}, true);
    ASSERT_TRUE(g.rig->chooseMenu("Modules", "Attach Modulation StackedRack"));
    EXPECT_EQ(g.grid->getModRackClient(), g.rig->controlAs<HB_View_StackedRack>("Modules"));
    // Six module panes and four separators, since the separators are members of the rack like the
    // others.
    EXPECT_EQ(g.grid->getModulatorNames().size(), 10u) << "the rack's members by item name";
}

TEST(HB_View_GridRacks, TheGridOffersItsTwoSortOrderPreferences)
{
    GridRig g;
    // Receives borrowed pointers to the grid's descriptors. Their order is part of what is
    // checked, since the entries are read by index.
    std::vector<const HB_PreferenceDescriptor*> descriptors;
    g.grid->providePreferenceDescriptors(descriptors);
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_STREQ(descriptors[0]->section, "AllViews");
    EXPECT_STREQ(descriptors[0]->key, "Grid Sort Order");
    EXPECT_STREQ(descriptors[0]->defaultValue, "Row then Column");
    EXPECT_EQ(descriptors[0]->optionCount, 3);
    EXPECT_STREQ(descriptors[1]->key, "Modulator Sort Order");
    EXPECT_STREQ(descriptors[1]->defaultValue, "Fixed");
    EXPECT_EQ(descriptors[1]->optionCount, 2);
}

namespace
{

// Hears the grid's selection message and notes whether the module rack was held then.
class RackHoldProbe : public HB_ViewControl
{
  public:
    RackHoldProbe(HB_ViewMan* viewMan, HB_View_StackedRack* rack) : HB_ViewControl(viewMan, &kBounds), mRack(rack) {}
    const char* getTypeName() const override { return "RackHoldProbe"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // The hold lasts only while the selection runs, so it has to be read inside the message;
        // after selectModuleAt returns it is already gone. Messages with a value other than 1 are
        // not recorded.
        if (message == HB_View_Grid::kMessageModuleSelected && value == 1) heldAtSelection.push_back(mRack->isHeld());
        HB_ViewControl::receiveMessage(sender, message, value, data);
    }
    std::vector<bool> heldAtSelection;

  private:
    // Static, so its address is valid when the constructor passes it to the base class, which
    // happens before any member of the probe is set.
    static inline const HB_Rect kBounds{0.f, 0.f, 4.f, 4.f};
    HB_View_StackedRack* mRack; // borrowed: a control of the same window
};

} // namespace

// A selection that holds the rack (an installed module) holds it for its own steps only.
TEST(HB_View_GridRacks, ASelectionHoldsTheRackOnlyWhenAskedAndOnlyWhileItRuns)
{
    GridRig g(rackOptions("All"));
    auto* rack = g.rig->controlAs<HB_View_StackedRack>("Modules");
    ASSERT_NE(rack, nullptr);
    auto* probe = new RackHoldProbe(&g.rig->viewMan(), rack);
    g.rig->root()->addChildControl(probe);
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kRackOn}, {1, 0, "Filter1", kRackOn}}));
    // The middle round shows that no hold is left over from the first, and the last that the rack
    // can be held again after being released.
    for (const bool hold : {true, false, true})
    {
        probe->heldAtSelection.clear();
        g.grid->selectModuleAt({1, 0}, "Filter1", false, hold);
        // Comparing with a list of one also demands exactly one selection message per call, even
        // in the later rounds, when Filter1 is already selected.
        EXPECT_EQ(probe->heldAtSelection, std::vector<bool>{hold});
        EXPECT_FALSE(rack->isHeld()) << "released when the selection ends";
    }
}
