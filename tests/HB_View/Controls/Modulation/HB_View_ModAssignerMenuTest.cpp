/*
 * Opens an assigner's context menu by right click and checks its entries and what choosing them
 * does to matrix slots, direct selectors and undo. MenuRig gives source 5 two targets, one through
 * the matrix and one direct, plus a bystander route of source 3 that the menu's removals must
 * spare. The entries describe the state when the menu opens, while a choice acts on the state at
 * the time it is made.
 */
#include "Controls/Modulation/HB_View_ModAssigner.h"

#include "Controls/Modulation/ModulationTestRig.h"

#include <gtest/gtest.h>

using modtest::ModulationRig;

namespace
{

// Source 5 ("Lfo2") routed by MM2 to Osc1's Cutoff and set in Lfo1's direct selector.
struct MenuRig : ModulationRig
{
    MenuRig()
        : ModulationRig("CONTROL type='ModAssigner' name='A5' parent='root' bounds='20 40 64 12'\n"
                        "PROPERTY control='A5' name='ModSource' id='0' value='Lfo2'\n")
    {
        bridge.route("MM1", 3.f, 30.f);
        bridge.route("MM2", 5.f, static_cast<float>(cutoff()));
        bridge.set("Lfo1", "LfoSrc", 5.f);
    }
    void open() { rig->rightClick("A5"); }
};

} // namespace

TEST(HB_View_ModAssignerMenu, ItListsMatrixRoutesAndDirectAssignments)
{
    MenuRig m;
    m.open();
    // MM2:1 names the slot and the destination within it. Source 3's route in MM1 is left out.
    EXPECT_EQ(m.rig->menuItems("Remove Modulation"), (std::vector<std::string>{"Oscillator 1 Cutoff (MM2:1)", "Lfo1 LfoSrc (direct)"}));
    EXPECT_EQ(m.rig->menuItems(), std::vector<std::string>{"Remove All (2 Targets)"});
    EXPECT_EQ(m.rig->menuItems("Target Finder"), (std::vector<std::string>{"Off", "Highlights", "Lasers", "Tentacles"}));
    const auto reassign = m.rig->menuItems("Reassign All Targets");
    EXPECT_EQ(std::count(reassign.begin(), reassign.end(), "Lfo2"), 0) << "not the own source";
    EXPECT_EQ(std::count(reassign.begin(), reassign.end(), "Lfo3"), 1);
}

TEST(HB_View_ModAssignerMenu, InactiveModulesAreMarkedAndRemovedAlone)
{
    MenuRig m;
    // Must come before open(), since the labels and the entry for inactive targets are settled
    // when the menu is built.
    m.bridge.setModuleInUse("Osc1", false);
    m.open();
    EXPECT_EQ(m.rig->menuItems("Remove Modulation")[0], "Oscillator 1 Cutoff (MM2:1) *inactive*");
    EXPECT_EQ(m.rig->menuItems(), (std::vector<std::string>{"Remove All (2 Targets)", "Remove Inactive (1 Targets)"}));
    ASSERT_TRUE(m.rig->chooseMenu("Remove Inactive (1 Targets)"));
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 0.f);
    EXPECT_EQ(m.bridge.get("MM1", "Source"), 3.f);
    EXPECT_EQ(m.bridge.get("Lfo1", "LfoSrc"), 5.f) << "the direct assignment's module is active";
}

TEST(HB_View_ModAssignerMenu, ReassignMovesOnlyDirectAssignmentsAndSwapRecordsEachChange)
{
    MenuRig m;
    m.open();
    ASSERT_TRUE(m.rig->chooseMenu("Lfo3", "Reassign All Targets"));
    EXPECT_EQ(m.bridge.get("Lfo1", "LfoSrc"), 7.f);
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 5.f) << "the matrix keeps source 5";

    MenuRig s;
    // With Lfo1 on 5 and Lfo2 on 7, the swap has a selector to change on both sides.
    s.bridge.set("Lfo2", "LfoSrc", 7.f);
    s.open();
    s.rig->viewMan().undoSteps.clear();
    ASSERT_TRUE(s.rig->chooseMenu("Lfo3", "Swap All Targets"));
    EXPECT_EQ(s.bridge.get("Lfo1", "LfoSrc"), 7.f);
    EXPECT_EQ(s.bridge.get("Lfo2", "LfoSrc"), 5.f);
    EXPECT_EQ(s.bridge.get("MM2", "Source"), 5.f);
    EXPECT_EQ(s.rig->undoSteps(), (std::vector<std::string>{"Swap Modulation", "Swap Modulation"}));
    s.rig->viewMan().undo();
    EXPECT_EQ(s.bridge.get("Lfo1", "LfoSrc"), 5.f) << "one step undoes both";
    EXPECT_EQ(s.bridge.get("Lfo2", "LfoSrc"), 7.f);
}

TEST(HB_View_ModAssignerMenu, RemoveAllClearsRoutesAndSelectorsInOneUndoStep)
{
    MenuRig m;
    m.open();
    ASSERT_TRUE(m.rig->chooseMenu("Remove All (2 Targets)"));
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 0.f);
    EXPECT_EQ(m.bridge.get("Lfo1", "LfoSrc"), 0.f);
    EXPECT_EQ(m.bridge.get("MM1", "Source"), 3.f);
    m.rig->viewMan().undo();
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 5.f);
    EXPECT_EQ(m.bridge.get("Lfo1", "LfoSrc"), 5.f);
}

TEST(HB_View_ModAssignerMenu, AStaleMenuRemovesTheRouteItNamedAfterTheSlotsMoved)
{
    MenuRig m;
    m.open();
    // Slot 0 is MM1, so source 3's route goes and source 5's moves up while the open menu still
    // says MM2:1. The removal therefore has to find its route by source and destination; clearing
    // MM2 as named would leave the route in MM1.
    m.matrix().deleteSlot(0); // MM2's route moves to MM1
    ASSERT_EQ(m.bridge.get("MM1", "Source"), 5.f);
    ASSERT_TRUE(m.rig->chooseMenu("Oscillator 1 Cutoff (MM2:1)", "Remove Modulation"));
    EXPECT_EQ(m.bridge.get("MM1", "Source"), 0.f);
    EXPECT_EQ(m.bridge.get("MM1", "Dest1"), -1.f);
}

TEST(HB_View_ModAssignerMenu, TheTargetFinderModeIsStoredByName)
{
    MenuRig m;
    m.open();
    ASSERT_TRUE(m.rig->chooseMenu("Lasers", "Target Finder"));
    EXPECT_EQ(HB_View_ModAssigner::getTargetFinderMode(), HB_View_ModAssigner::kFinderLasers);
    EXPECT_STREQ(m.rig->viewMan().getPreference("ModAssigner", "Target Finder", 1), "Lasers");
    // The cases run in order on one shared static mode. Laser is none of the names in the menu and
    // must not pass for Lasers; the mode after it is still Tentacles.
    const struct
    {
        const char* stored;
        int32_t mode;
    } cases[] = {{"Tentacles", HB_View_ModAssigner::kFinderTentacles}, {"Laser", HB_View_ModAssigner::kFinderTentacles},
                 {"Off", HB_View_ModAssigner::kFinderOff}};
    for (const auto& k : cases)
    {
        m.rig->viewMan().setPreference("ModAssigner", "Target Finder", k.stored, 1, 1, false);
        // The stored name is picked up as the pointer passes over the assigner and away again.
        m.rig->hover("A5");
        m.rig->hover(vecT<float>{390.f, 290.f});
        EXPECT_EQ(HB_View_ModAssigner::getTargetFinderMode(), k.mode) << k.stored;
    }
}
