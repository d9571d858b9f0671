/*
 * Checks the modulation matrix by writing Source and Dest values straight into a bridge's
 * parameter table and reading the table back after a lookup or a deletion. The fixture adds its
 * parameters while the window is built, so the layout that matrix() hands out can be asked about
 * its slots at once. Calls on the matrix count slots and targets from 0, while module and
 * parameter names count from 1: slot 1, target 0 is Dest1 of MM2.
 */
#include "Controls/Modulation/HB_View_Modulation.h"

#include "Controls/Modulation/ModMatrixTestBridge.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using modmatrixtest::MatrixBridge;

namespace
{

// A window over a matrix of `slots` slot modules "MM1".. with `targets` targets each, after `padding`
// parameters of module 0.
struct MatrixRig
{
    // The parameters lambda captures the constructor's arguments by reference, so it may run only
    // while this constructor does; building the ViewTestRig in the last statement is what uses it.
    // Padding is added first because its count is the index at which MM1 starts.
    MatrixRig(int slots, int targets, int padding = 0, std::function<void(MatrixBridge&)> more = {})
    {
        ViewTestRig::Options options;
        options.bridge = &bridge;
        options.parameters = [&](RigBridge&) {
            bridge.addPadding(padding);
            for (int k = 1; k <= slots; ++k) bridge.addSlotModule(("MM" + std::to_string(k)).c_str(), targets);
            if (more) more(bridge);
        };
        rig = std::make_unique<ViewTestRig>("", 100, 100, options);
    }
    HB_View_Modulation::Interface& matrix() { return *bridge.getModMatrixLayout(); }
    std::string key(int slot) { return "MM" + std::to_string(slot + 1); }
    float get(int slot, const char* name) { return bridge.get(key(slot).c_str(), name); }

    // Declared before rig and therefore destroyed after it, since the window works through a
    // pointer to this bridge.
    MatrixBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
};

} // namespace

TEST(HB_View_Modulation, SlotsAreModulesNamedMMAndDigitsWithSourceViaAndDest)
{
    // Each refused row breaks one condition: text before MM, no digits, no target, no Via, or a
    // letter after the digits.
    const struct
    {
        const char* key;
        int targets;
        bool withVia;
        bool isSlot;
    } cases[] = {{"MM12", 1, true, true},  {"XYMM1", 1, true, false}, {"MM", 1, true, false},
                 {"MM3", 0, true, false},  {"MM4", 2, false, false}, {"MM7x", 1, true, false}};
    for (const auto& c : cases)
    {
        MatrixBridge bridge;
        ViewTestRig::Options options;
        options.bridge = &bridge;
        int32_t id = -1;
        options.parameters = [&](RigBridge&) { id = bridge.addSlotModule(c.key, c.targets, c.withVia); };
        ViewTestRig rig("", 10, 10, options);
        const auto slot = ModMatrixSlot::fromModule(&bridge, bridge.getModuleInfo(id));
        EXPECT_EQ(slot.has_value(), c.isSlot) << c.key;
        // The slot object is built directly here, past the test in fromModule, so targets are
        // counted for refused modules too: MM4 without Via still has 2.
        EXPECT_EQ(ModMatrixSlot(&bridge, bridge.getModuleInfo(id)).getNumTargets(), static_cast<uint32_t>(c.targets));
    }
}

TEST(HB_View_Modulation, ParametersLocateToTheirSlotAndOffset)
{
    // 4 slot parameters + 7 per target: modules start at 1000, 1011, 1022
    MatrixRig m(3, 1, 1000);
    ASSERT_EQ(m.matrix().getNumSlots(), 3);
    EXPECT_EQ(m.matrix().getStride(), 11);
    // With a stride of 11, index 1013 is 1011 + 2, so slot 1, offset 2. The rows 999 and 1033 lie
    // just outside the matrix, while 1000 and 1032 are its first and last parameters.
    const struct
    {
        int32_t index;
        bool found;
        int32_t slot, offset;
    } cases[] = {{1013, true, 1, 2}, {999, false, 0, 0}, {1000, true, 0, 0}, {1032, true, 2, 10}, {1033, false, 0, 0}};
    for (const auto& c : cases)
    {
        const auto where = m.matrix().locateParameter(c.index);
        ASSERT_EQ(where.has_value(), c.found) << c.index;
        if (!c.found) continue;
        EXPECT_EQ(where->slot, c.slot) << c.index;
        EXPECT_EQ(where->offset, c.offset) << c.index;
    }
    // Slot modules have consecutive ids, so the slot index is the distance from the first one.
    // Module 0 holds only the padding and is no slot.
    EXPECT_EQ(m.matrix().getSlotIndexOfModule(m.matrix().getFirstSlotModuleId() + 2), 2);
    EXPECT_FALSE(m.matrix().getSlotIndexOfModule(0).has_value());
}

TEST(HB_View_Modulation, AMatrixOfOneSlotLocatesWithinItAndNoneLocatesNothing)
{
    MatrixRig one(1, 2, 10);
    // With a single slot there is no distance between two slots to measure. Its 18 parameters
    // cover 10 to 27, so 10 + 18 is the first index outside.
    EXPECT_EQ(one.matrix().getStride(), 4 + 2 * 7) << "the slot's own parameter count";
    EXPECT_EQ(one.matrix().locateParameter(10 + 5)->slot, 0);
    EXPECT_FALSE(one.matrix().locateParameter(10 + 18).has_value());
    MatrixRig none(0, 1, 10);
    EXPECT_EQ(none.matrix().getNumSlots(), 0);
    EXPECT_FALSE(none.matrix().locateParameter(5).has_value());
    none.matrix().deleteSlots({0, 3}); // nothing to delete, nothing breaks
    EXPECT_FALSE(none.matrix().getLastUsedSlot().has_value());
}

TEST(HB_View_Modulation, FreeUsedAndActiveFollowSourceAndDest)
{
    // A slot is free only while it has neither source nor destination. Dest 0 is a real parameter
    // index and -1 means none, so source 0 with Dest 0 is not free. Source 0.4 counts as a source
    // and must not be cut down to 0; NaN counts as unset, and 1e12 is a destination that can't be
    // active.
    const struct
    {
        float source, dest;
        bool free, active;
    } cases[] = {{0.f, -1.f, true, false}, {0.f, 0.f, false, false}, {3.f, -1.f, false, false},
                 {3.f, 40.f, false, true}, {0.f, 40.f, false, false}, {0.4f, 40.f, false, true},
                 {NAN, NAN, true, false},  {3.f, 1e12f, false, false}};
    MatrixRig m(1, 1);
    for (const auto& c : cases)
    {
        m.bridge.route("MM1", c.source, c.dest);
        const ModMatrixSlot& slot = m.matrix().getSlot(0);
        EXPECT_EQ(slot.isFree(), c.free) << c.source << " " << c.dest;
        EXPECT_EQ(slot.isTargetActive(0), c.active) << c.source << " " << c.dest;
    }
}

TEST(HB_View_Modulation, ClearingTheOnlyTargetResetsTheSlotButAnotherTargetKeepsItsSource)
{
    MatrixRig m(1, 2);
    m.bridge.route("MM1", 7.f, 40.f);
    m.bridge.set("MM1", "Via", 3.f);
    // Set to 0 so that the final check can tell a reset to the default of 1 from a mere zeroing.
    m.bridge.set("MM1", "Active", 0.f);
    m.bridge.set("MM1", "Depth1", 25.f);
    m.bridge.set("MM1", "Dest2", 5.f);
    m.matrix().getSlot(0).clearTarget(0);
    EXPECT_EQ(m.get(0, "Dest1"), -1.f);
    EXPECT_EQ(m.get(0, "Depth1"), 0.f);
    EXPECT_EQ(m.get(0, "Source"), 7.f) << "target 2 still has Dest 5";
    // Dest2 is emptied directly, which leaves Dest1 as the last destination; clearing it now has
    // to reset Source, Via and Active as well.
    m.bridge.set("MM1", "Dest2", -1.f);
    m.bridge.set("MM1", "Dest1", 40.f);
    m.matrix().getSlot(0).clearTarget(0);
    EXPECT_EQ(m.get(0, "Source"), 0.f);
    EXPECT_EQ(m.get(0, "Via"), 0.f);
    EXPECT_EQ(m.get(0, "Active"), 1.f);
}

TEST(HB_View_Modulation, ModulationsAreListedBySourceAndByParameter)
{
    MatrixRig m(4, 2, 50);
    m.bridge.route("MM1", 5.f, 10.f);
    // The last argument of route counts from 1, so this is targetIndex 1 below.
    m.bridge.route("MM1", 5.f, 12.f, 2);
    m.bridge.route("MM2", 6.f, 10.f);
    m.bridge.route("MM3", 5.f, 99999.f); // names no parameter: a damaged preset
    // Results come in slot order and then target order, which the indexed checks rely on. MM3 also
    // has source 5 but is left out, as its destination can't be resolved.
    const auto fromFive = m.matrix().getModulationsFromSource(5);
    ASSERT_EQ(fromFive.size(), 2u);
    EXPECT_EQ(fromFive[1].targetIndex, 1);
    EXPECT_EQ(fromFive[1].parameter->paramNumber, 12);
    EXPECT_EQ(fromFive[0].slot.getModuleName(), "MM1");
    const auto ofTen = m.matrix().getModulationsOfParameter(10);
    ASSERT_EQ(ofTen.size(), 2u);
    EXPECT_EQ(ofTen[1].sourceIndex, 6);
    EXPECT_EQ(m.matrix().locateModulation(ofTen[1]), 1u);
    // The key packs the slot into the low 32 bits and the target into the high 32: slot 0, target
    // 1 gives 4294967296, while slot 1, target 0 is plain 1.
    EXPECT_EQ(m.matrix().locateModulation(fromFive[1]), 0u | uint64_t{1} << 32);
    const int32_t source = m.bridge.index("MM2", "Source"), dest2 = m.bridge.index("MM3", "Dest2");
    EXPECT_TRUE(m.matrix().isSourceOrDestinationParameter(source));
    EXPECT_TRUE(m.matrix().isSourceOrDestinationParameter(dest2));
    EXPECT_FALSE(m.matrix().isSourceOrDestinationParameter(m.bridge.index("MM2", "Depth1")));
}

TEST(HB_View_Modulation, DeletingKeepsUsedSlotsPackedAndRepointsDepthRoutes)
{
    MatrixRig m(6, 1, 100);
    for (int k = 0; k < 4; ++k) m.bridge.route(m.key(k).c_str(), static_cast<float>(k + 1), static_cast<float>(20 + k));
    // slot 0 modulates slot 3's depth
    m.bridge.set("MM1", "Dest1", static_cast<float>(m.bridge.index("MM4", "Depth1")));
    // A depth of 33 marks the contents of slot 3, so the move to slot 2 can be recognised.
    m.bridge.set("MM4", "Depth1", 33.f);
    m.matrix().deleteModulation(1); // slot 1 target 0
    EXPECT_EQ(m.get(1, "Source"), 3.f) << "slot 2 moved to 1";
    EXPECT_EQ(m.get(2, "Source"), 4.f) << "slot 3 moved to 2";
    EXPECT_EQ(m.get(2, "Depth1"), 33.f);
    EXPECT_EQ(m.get(3, "Source"), 0.f) << "the old last slot is cleared";
    EXPECT_EQ(m.get(3, "Dest1"), -1.f);
    // Depth1 is at offset 5 of a slot. The route pointed at 100 + 3 * 11 + 5 = 138 and must now
    // point at 127, one stride lower; left at 138 it would modulate the depth of a cleared slot.
    EXPECT_EQ(m.get(0, "Dest1"), static_cast<float>(m.bridge.index("MM3", "Depth1"))) << "follows the moved depth";
    EXPECT_EQ(m.matrix().getLastUsedSlot(), 2);
}

TEST(HB_View_Modulation, ASlotModulatingADeletedSlotGoesWithIt)
{
    MatrixRig m(4, 1, 100);
    m.bridge.route("MM1", 1.f, 30.f);
    m.bridge.route("MM2", 2.f, 31.f);
    // MM3 modulates only the depth of MM2, so it has no destination left once MM2 is deleted.
    m.bridge.route("MM3", 3.f, static_cast<float>(m.bridge.index("MM2", "Depth1")));
    m.bridge.route("MM4", 4.f, 32.f);
    m.matrix().deleteSlot(1);
    EXPECT_EQ(m.get(0, "Source"), 1.f);
    EXPECT_EQ(m.get(1, "Source"), 4.f) << "slot 2 went with slot 1; slot 3 moved to 1";
    EXPECT_EQ(m.get(1, "Dest1"), 32.f);
    for (int k : {2, 3})
    {
        EXPECT_EQ(m.get(k, "Source"), 0.f) << k;
        EXPECT_EQ(m.get(k, "Dest1"), -1.f) << k;
    }
}

TEST(HB_View_Modulation, ListenersHearEveryDeletionBeforeAndAfter)
{
    MatrixRig m(2, 1);
    m.bridge.route("MM1", 1.f, 30.f);
    std::vector<std::string> heard;
    // A listener is known by the address of its key, so the two values don't matter but both
    // variables must outlive their registration.
    int keyA = 0, keyB = 0;
    m.matrix().addDeleteListener({&keyA, [&](auto phase) { heard.push_back("A" + std::to_string(phase)); }});
    m.matrix().addDeleteListener({&keyB, [&](auto phase) { heard.push_back("B" + std::to_string(phase)); }});
    const size_t sentBefore = m.bridge.sent.size();
    m.matrix().deleteModulations({});
    EXPECT_EQ(m.bridge.sent.size(), sentBefore) << "an empty request changes no parameter";
    // Phase 0 reaches both listeners before phase 1 reaches either, and this holds even when
    // nothing is deleted.
    EXPECT_EQ(heard, (std::vector<std::string>{"A0", "B0", "A1", "B1"}));
    EXPECT_TRUE(m.matrix().removeDeleteListener(&keyA));
    EXPECT_FALSE(m.matrix().removeDeleteListener(&keyA));
    EXPECT_TRUE(m.matrix().hasDeleteListener(&keyB));
    heard.clear();
    // Slot 7 doesn't exist in a matrix of two, nor target 5 in a slot with one; the valid pair {0,
    // 0} is still deleted.
    m.matrix().deleteModulations({{0, 0}, {7, 0}, {0, 5}}); // bad pairs are skipped
    EXPECT_EQ(heard, (std::vector<std::string>{"B0", "B1"}));
    EXPECT_EQ(m.get(0, "Source"), 0.f);
    // Releasing the preset lists also drops the listeners that are still registered.
    m.bridge.releaseModulePresetLists();
    EXPECT_FALSE(m.matrix().hasDeleteListener(&keyB));
}
