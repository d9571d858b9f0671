// The snapshot dial: ring positions, the centre, drags and the wheel with and without AutoSelect,
// ports re-pointed to a snapshot's copies, the list's script lines and the ids and texts it
// refuses, and the snapshot tools: copy, paste, interpolation both ways and the editor's menu.

#include "Controls/Generic/Dials/HB_View_SnapshotDial.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Support/NativeMenuRig.h"
#include "TestSupport.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using basiccontrolstest::floatRange;
using basiccontrolstest::intRange;
using basiccontrolstest::Rig;

namespace
{

// A 129 px dial at the origin over 140 snapshot parameters "P0".."P139" of module 1 (ids 3..142).
struct SnapshotRig : Rig
{
    // The order of the additions matters: position, meter and edit take ids 0 to 2, so the
    // snapshot parameters begin at 3, which p() relies on. The count is the upper end of the
    // position range and gives the number of snapshots on the ring.
    explicit SnapshotRig(float count = 8.f)
    {
        position = bridge.add(floatRange("Pos", 0.f, count), 1, 0.f);
        meter = bridge.add(HB_parameter("Met", "Met", k_meter, kUnitGeneric, 0.f, count, 0.f), 1, 0.f);
        edit = bridge.add(intRange("Edit", 0.f, 63.f), 1, 0.f);
        for (int i = 0; i < 140; ++i)
        {
            const std::string name = "P" + std::to_string(i);
            bridge.add(floatRange(name.c_str(), -1000.f, 1000.f), 1, 0.f);
        }
        dial = make<HB_View_SnapshotDial>({0.f, 0.f, 129.f, 129.f});
        dial->connectParameterPort(HB_View_SnapshotDial::kPortValue, info(position));
        dial->connectParameterPort(HB_View_SnapshotDial::kPortMeter, info(meter));
        dial->connectParameterPort(HB_View_SnapshotDial::kPortEditSnapshot, info(edit));
    }
    ~SnapshotRig() { viewMan.reset(); }
    static int32_t p(int i) { return 3 + i; } // the id of "P<i>"
    // On the ring, at the angle of snapshot k of 8 (clockwise from the top).
    static vecT<float> ringPoint(float k)
    {
        const float a = k / 8.f * 2.f * 3.14159265f;
        return {64.5f + 55.f * std::sin(a), 64.5f - 55.f * std::cos(a)};
    }
    // The menu this opens stays open. The caller ends it either with choose() or with
    // releaseMenu() before the next click.
    void contextClick(int k)
    {
        const vecT<float> at = ringPoint(static_cast<float>(k));
        dial->handleMouseDown(&at, HB_ViewControl::kModifierContext);
    }
    // The menu is released even when the title was not found, so a failed choice doesn't leave it
    // open.
    bool choose(const char* title)
    {
        const bool found = nativemenurig::choose(*viewMan, title);
        viewMan->releaseMenu();
        return found;
    }
    // findEntry gives 0 for a title that is not in the menu, so a missing entry reads as false
    // just like a disabled one.
    bool isEnabled(const char* title) const
    {
        const int32_t n = nativemenurig::findEntry(*viewMan, title);
        return n != 0 && !(viewMan->getNativeMenuEntry(n)->flags & kNativeMenuDisabled);
    }
    // This gives direct access to the engine's value, with no notice to the dial and no undo step.
    // Tests use it both to prepare snapshots and to read what the tools wrote.
    float& at(int32_t id) { return bridge.values[static_cast<size_t>(id)]; }
    std::string script()
    {
        // The stream is given one byte less than the zeroed buffer, so the text is terminated even
        // if it fills up. fclose has to come before the buffer is read, because it flushes what is
        // still held in the stream.
        char buffer[8192] = {};
        FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
        dial->outputControl(file);
        std::fclose(file);
        return buffer;
    }
    int32_t position, meter, edit;
    HB_View_SnapshotDial* dial;
};

} // namespace

TEST(HB_View_SnapshotDial, RingClicksSelectTheSnapshotUnderThePointer)
{
    // Eight snapshots lie 45 degrees apart, clockwise from the top. Points between them go to the
    // nearest one: 3.4 gives 3, and 7.6 rounds to 8, which is snapshot 0 again.
    const struct
    {
        vecT<float> at;
        int32_t selected;
    } cases[] = {{{64.5f, 5.f}, 0},  {{124.f, 64.5f}, 2}, {{64.5f, 124.f}, 4}, {{5.f, 64.5f}, 6},
                 {SnapshotRig::ringPoint(3.4f), 3}, {SnapshotRig::ringPoint(7.6f), 0}};
    for (const auto& c : cases)
    {
        SnapshotRig rig;
        // No case expects 5, so a click that selected nothing would be noticed.
        rig.dial->selectSnapshot(5);
        EXPECT_FALSE(rig.dial->handleMouseDown(&c.at, 0)) << "no drag follows a ring click";
        EXPECT_EQ(rig.dial->getCurrentSnapshot(), c.selected);
        EXPECT_FLOAT_EQ(rig.value(rig.edit), static_cast<float>(c.selected));
    }
    SnapshotRig rig;
    const float half = 64.5f;
    // The border lies between 34.8 and 35.5 px from the centre. Inside it a press starts a drag;
    // from 0.55 on it picks a snapshot.
    EXPECT_FALSE(rig.dial->isOnRing({64.5f + 0.54f * half, 64.5f})) << "54 % of half the width is the centre";
    EXPECT_TRUE(rig.dial->isOnRing({64.5f + 0.55f * half, 64.5f}));
}

TEST(HB_View_SnapshotDial, CentreDragsTurnTheDialAndSelectTheNearestSnapshot)
{
    SnapshotRig rig;
    const vecT<float> centre{64.5f, 64.5f};
    // A full turn takes 336 px, so with 8 snapshots one step is 42 px, given here as two moves of
    // 21.
    Rig::drag(rig.dial, centre, {{64.5f, 43.5f}, {64.5f, 22.5f}});
    EXPECT_FLOAT_EQ(rig.dial->getDialPosition(), 1.f) << "42 px up is one of 8 steps";
    EXPECT_FLOAT_EQ(rig.value(rig.position), 1.f);
    EXPECT_EQ(rig.dial->getCurrentSnapshot(), 1);

    // 7.6 rounds to 8, which is snapshot 0; more than a turn wraps.
    const float start = 7.6f;
    rig.dial->setParameterValue(HB_View_SnapshotDial::kPortValue, &start);
    // A press and release without movement still selects, here from the position 7.6 that was just
    // set.
    Rig::drag(rig.dial, centre, {{64.5f, 64.5f}});
    EXPECT_EQ(rig.dial->getCurrentSnapshot(), 0);
    // The pointer goes down 378 px, which is 9 steps: 7.6 - 9 = -1.4, and one turn of 8 brings it
    // back to 6.6. That selects snapshot 7, which the last check of this test depends on.
    Rig::drag(rig.dial, centre, {{64.5f, 64.5f + 336.f + 42.f}});
    EXPECT_NEAR(rig.dial->getDialPosition(), 6.6f, 1e-4f);

    // AutoSelect is on until this call. The next drag ends at 7.6, which would select snapshot 0,
    // so the 7 found afterwards is left over from the drag before.
    rig.dial->toggleAutoSelect();
    Rig::drag(rig.dial, centre, {{64.5f, 22.5f}});
    EXPECT_NEAR(rig.dial->getDialPosition(), 7.6f, 1e-4f);
    EXPECT_EQ(rig.dial->getCurrentSnapshot(), 7) << "without AutoSelect the drag selects nothing";
}

TEST(HB_View_SnapshotDial, TheWheelStepsSnapshotsOrPixelsWithShift)
{
    SnapshotRig rig;
    vecT<float> p{64.5f, 64.5f};
    // With the fine modifier one wheel unit counts as one pixel of a drag: 8 / 336 = 0.0238, which
    // becomes 0.02 when sent in hundredths. The tolerance of 0.005 covers that rounding.
    rig.dial->mouseWheel(0, 1, HB_ViewControl::kModifierFine, &p, 0);
    EXPECT_NEAR(rig.dial->getDialPosition(), 8.f / 336.f, 0.005f) << "N / 336, sent in hundredths";
    EXPECT_EQ(rig.dial->getCurrentSnapshot(), 0);
    rig.dial->mouseWheel(0, 2, 0, &p, 0);
    // Without the modifier the wheel moves by whole snapshots and keeps the fraction, so 0.02 + 2
    // = 2.02 and snapshot 2 is selected.
    EXPECT_NEAR(rig.dial->getDialPosition(), 2.02f, 1e-5f);
    EXPECT_EQ(rig.dial->getCurrentSnapshot(), 2);
    ASSERT_NE(rig.viewMan->getUndo().getPending(), nullptr) << "one undo step for the wheel gesture";
}

TEST(HB_View_SnapshotDial, SelectingASnapshotRepointsBoundPortsToItsCopies)
{
    SnapshotRig rig;
    // The distance between an entry's parameter and its offset parameter is the stride from one
    // snapshot to the next. For P100 with P110 it is 10, so snapshot 3 is P130 and snapshot 2 is
    // P120.
    rig.dial->addEntry(SnapshotRig::p(100));
    rig.dial->setEntryOffset(0, SnapshotRig::p(110));
    rig.dial->addEntry(SnapshotRig::p(50)); // no offset parameter
    auto* probe = new viewcoretest::TestControl(rig.viewMan.get());
    rig.viewMan->addTopControl(probe, false);
    probe->connectParameterPort(viewcoretest::TestControl::kValue, rig.info(SnapshotRig::p(100)));
    probe->connectParameterPort(viewcoretest::TestControl::kSecond, rig.info(SnapshotRig::p(50)));
    rig.dial->selectSnapshot(3);
    EXPECT_EQ(probe->getParamInfo(viewcoretest::TestControl::kValue)->paramNumber, SnapshotRig::p(130));
    // Without an offset parameter there is no stride, so the port bound to P50 keeps its parameter
    // whichever snapshot is chosen.
    EXPECT_EQ(probe->getParamInfo(viewcoretest::TestControl::kSecond)->paramNumber, SnapshotRig::p(50));
    // Snapshot 0 is the entry's own parameter. Finding P100 again shows that a port already moved
    // to a copy is still recognised as belonging to the entry.
    rig.dial->selectSnapshot(0);
    EXPECT_EQ(probe->getParamInfo(viewcoretest::TestControl::kValue)->paramNumber, SnapshotRig::p(100));

    // The edited snapshot heard on port 2 is selected at the next tick.
    rig.hostSets(rig.edit, 2.f);
    EXPECT_EQ(rig.dial->getCurrentSnapshot(), 0);
    rig.dial->timer();
    EXPECT_EQ(rig.dial->getCurrentSnapshot(), 2);
    ASSERT_NE(probe->getParamInfo(viewcoretest::TestControl::kValue), nullptr);
    EXPECT_EQ(probe->getParamInfo(viewcoretest::TestControl::kValue)->paramNumber, SnapshotRig::p(120));
}

TEST(HB_View_SnapshotDial, TheMeterTakesOnlyChangesAboveAHundredth)
{
    SnapshotRig rig;
    rig.at(rig.meter) = 0.01f;
    rig.dial->timer();
    rig.at(rig.meter) = 0.5f;
    rig.dial->timer();
    EXPECT_FLOAT_EQ(*static_cast<const float*>(rig.dial->getPortParameterValue(HB_View_SnapshotDial::kPortMeter)), 0.5f);
    // The step from 0.5 to 0.505 is half a hundredth, so the meter keeps the value it had.
    rig.at(rig.meter) = 0.505f;
    rig.dial->timer();
    EXPECT_FLOAT_EQ(*static_cast<const float*>(rig.dial->getPortParameterValue(HB_View_SnapshotDial::kPortMeter)), 0.5f);
}

TEST(HB_View_SnapshotDial, TheListTravelsAsPropertyLinesAndRefusesBadOnes)
{
    SnapshotRig rig;
    // The id is the index in the list, and the value names a module and a parameter separated by a
    // colon. The offset line must agree with the parameter line on the index.
    rig.dial->setProperty("s_parameter", 0, "Osc1:P10");
    rig.dial->setProperty("s_offset", 0, "Osc1:P11");
    rig.dial->setProperty("s_parameter", 1, "Osc1:P20");
    // An unknown parameter name is not refused: the entry still counts, which makes three, but it
    // holds -1.
    rig.dial->setProperty("s_parameter", 2, "Osc1:Nothing");
    EXPECT_EQ(rig.dial->getEntryCount(), 3);
    EXPECT_EQ(rig.dial->getEntryParameter(2), -1) << "a name of no parameter leaves the entry empty";
    const std::string name = rig.dial->getName();
    const std::string text = rig.script();
    // The search text starts with the line break, so the property must stand at the beginning of
    // its own line.
    EXPECT_NE(text.find("\nPROPERTY control='" + name + "' name='s_parameter' id='0' value='Osc1:P10'"), std::string::npos);
    EXPECT_NE(text.find("\nPROPERTY control='" + name + "' name='s_offset' id='0' value='Osc1:P11'"), std::string::npos);
    EXPECT_NE(text.find("name='s_parameter' id='1' value='Osc1:P20'"), std::string::npos);
    EXPECT_EQ(text.find("name='s_offset' id='1'"), std::string::npos) << "no offset, no line";

    // Valid indices run from 0 to 63, so 64, -1 and 1000 fall outside. The remaining rows have no
    // colon, a module part of 19 characters and a parameter part of 24, both too long.
    const struct
    {
        const char* name;
        int32_t id;
        const char* value;
    } refused[] = {{"s_parameter", 64, "Osc1:P1"},         {"s_parameter", -1, "Osc1:P1"},
                   {"s_offset", 1000, "Osc1:P1"},          {"s_parameter", 5, "Osc1P1"},
                   {"s_parameter", 5, "AModuleKeyOfSixteen:P1"}, {"s_parameter", 5, "Osc1:ANameOfTwentyFourCharsXY"}};
    for (const auto& r : refused)
    {
        LogCapture log;
        rig.dial->setProperty(r.name, r.id, r.value);
        // Index 5 itself would be allowed, so an accepted line there would raise the count; it
        // must stay at 3.
        EXPECT_EQ(rig.dial->getEntryCount(), 3) << r.id << " " << r.value;
        EXPECT_TRUE(log.contains("refused")) << r.id << " " << r.value;
    }
    EXPECT_EQ(rig.dial->getEntryOffset(0), SnapshotRig::p(11));
}

TEST(HB_View_SnapshotDial, TheListHoldsSixtyFourEntries)
{
    SnapshotRig rig;
    // P0 to P63 fill the list, each at the index equal to its number, which the removal check
    // below uses.
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(rig.dial->addEntry(SnapshotRig::p(i)));
    LogCapture log;
    EXPECT_FALSE(rig.dial->addEntry(SnapshotRig::p(64)));
    EXPECT_TRUE(log.contains("ALERT! Trying to assign more than 64 snapshot parameters"));
    EXPECT_EQ(rig.dial->getEntryCount(), 64);
    // removeEntry takes a parameter id, not an index. P3 sits at index 3, so P63 moves there from
    // the end and index 63 reads as empty. The order of the list is therefore not kept.
    rig.dial->removeEntry(SnapshotRig::p(3));
    EXPECT_EQ(rig.dial->getEntryCount(), 63);
    EXPECT_EQ(rig.dial->getEntryParameter(3), SnapshotRig::p(63)) << "the last entry fills the gap";
    EXPECT_EQ(rig.dial->getEntryParameter(63), -1);
}

namespace
{

// Two entries, stride 1: "P10".."P17" and "P20".."P27" are snapshots 0..7; snapshot 2 holds 0
// and 100, snapshot 6 holds 40 and 200.
struct InterpolationRig : SnapshotRig
{
    // The offset parameter directly after each base gives a stride of 1, so snapshot k of the
    // first entry is P(10 + k) and of the second P(20 + k). Snapshot 2 is selected last and serves
    // as the near end of every interpolation.
    InterpolationRig()
    {
        for (int base : {10, 20})
        {
            dial->addEntry(p(base));
            dial->setEntryOffset(dial->getEntryCount() - 1, p(base + 1));
        }
        at(p(12)) = 0.f, at(p(22)) = 100.f;
        at(p(16)) = 40.f, at(p(26)) = 200.f;
        dial->selectSnapshot(2);
    }
};

} // namespace

TEST(HB_View_SnapshotDial, InterpolationFillsTheSnapshotsBetweenBothWays)
{
    // With 2 current and 6 clicked, the left arrow fills 3, 4 and 5 on the way from 2 to 6. The
    // right arrow goes from 6 past the end of the ring through 7, 0 and 1 to 2. Snapshot 3 of the
    // first entry becomes 0 + 40 * 0.25 = 10, and snapshot 7 becomes 40 - 40 * 0.25 = 30.
    const struct
    {
        const char* item;
        std::vector<std::pair<int, float>> expected; // snapshot, factor towards the far end
        float fromA, toA;
    } cases[] = {{"Interpolate <-", {{3, 0.25f}, {4, 0.5f}, {5, 0.75f}}, 0.f, 40.f},
                 {"Interpolate ->", {{7, 0.25f}, {0, 0.5f}, {1, 0.75f}}, 40.f, 0.f}};
    for (const auto& c : cases)
    {
        InterpolationRig rig;
        rig.contextClick(6);
        ASSERT_TRUE(rig.choose(c.item));
        for (const auto& [snapshot, factor] : c.expected)
        {
            EXPECT_NEAR(rig.at(SnapshotRig::p(10 + snapshot)), c.fromA + (c.toA - c.fromA) * factor, 1e-4f) << snapshot;
            // The first entry's start value tells the direction: 0 means from snapshot 2 to 6, so
            // the second entry runs from 100 to 200, otherwise from 200 to 100.
            const float fromB = c.fromA == 0.f ? 100.f : 200.f, toB = c.fromA == 0.f ? 200.f : 100.f;
            EXPECT_NEAR(rig.at(SnapshotRig::p(20 + snapshot)), fromB + (toB - fromB) * factor, 1e-4f) << snapshot;
        }
    }
}

TEST(HB_View_SnapshotDial, NeighboursAndTheCurrentSnapshotHaveNothingToInterpolate)
{
    InterpolationRig rig;
    // Snapshot 3 is next to the current snapshot 2, so nothing lies between them to the left. To
    // the right the way round the ring has six snapshots to fill.
    rig.contextClick(3);
    LogCapture log;
    ASSERT_TRUE(rig.choose("Interpolate <-"));
    EXPECT_TRUE(log.contains("two adjacent steps, nothing to interpolate"));
    EXPECT_EQ(rig.at(SnapshotRig::p(13)), 0.f);

    rig.contextClick(3);
    ASSERT_TRUE(rig.choose("Interpolate ->")); // 4, 5, 6, 7, 0, 1 at 1/7 .. 6/7 from 3 towards 2
    // The second entry runs from 0 at snapshot 3 to 100 at snapshot 2 in seven equal steps, so
    // snapshot 4 gets 14.3 and snapshot 1, the last one filled, gets 85.7.
    EXPECT_NEAR(rig.at(SnapshotRig::p(24)), 100.f / 7.f, 1e-3f);
    EXPECT_NEAR(rig.at(SnapshotRig::p(21)), 100.f / 7.f * 6.f, 1e-3f);

    rig.contextClick(2);
    EXPECT_FALSE(rig.isEnabled("Interpolate <-"));
    EXPECT_FALSE(rig.isEnabled("Interpolate ->"));
    // Nothing was chosen from this menu, so it has to be released by hand.
    rig.viewMan->releaseMenu();
}

TEST(HB_View_SnapshotDial, PasteWaitsForACopyAndWritesOneUndoStepPerParameter)
{
    InterpolationRig rig;
    // These are the values of snapshot 1, which differ from the zeros of snapshot 5, so the paste
    // can be seen in both entries.
    rig.at(SnapshotRig::p(11)) = 7.f, rig.at(SnapshotRig::p(21)) = 8.f;
    rig.contextClick(5);
    EXPECT_FALSE(rig.isEnabled("Paste"));
    rig.viewMan->releaseMenu();
    rig.contextClick(1);
    ASSERT_TRUE(rig.choose("Copy"));
    EXPECT_TRUE(rig.dial->isScrapBookFilled());
    rig.contextClick(5);
    EXPECT_TRUE(rig.isEnabled("Paste"));
    ASSERT_TRUE(rig.choose("Paste"));
    EXPECT_EQ(rig.at(SnapshotRig::p(15)), 7.f);
    EXPECT_EQ(rig.at(SnapshotRig::p(25)), 8.f);
    // The paste has to be committed first. A single undo() then takes both parameters back to 0.
    rig.viewMan->commitPendingUndo();
    rig.viewMan->undo();
    EXPECT_EQ(rig.at(SnapshotRig::p(15)), 0.f);
    EXPECT_EQ(rig.at(SnapshotRig::p(25)), 0.f);
}

TEST(HB_View_SnapshotDial, AnEmptyEntryEndsTheWalks)
{
    InterpolationRig rig;
    // Writing index 3 while the list has two entries leaves index 2 empty in between.
    rig.dial->setProperty("s_parameter", 3, "Osc1:P30"); // entry 2 stays empty
    rig.dial->setProperty("s_offset", 3, "Osc1:P31");
    // P31 is snapshot 1 of the entry behind the gap. If copy and paste went past the empty entry,
    // the 9 would arrive at snapshot 4, which is P34.
    rig.at(SnapshotRig::p(31)) = 9.f;
    rig.contextClick(1);
    ASSERT_TRUE(rig.choose("Copy"));
    rig.contextClick(4);
    ASSERT_TRUE(rig.choose("Paste"));
    EXPECT_EQ(rig.at(SnapshotRig::p(34)), 0.f);
}

TEST(HB_View_SnapshotDial, TheEditorMenuAddsRemovesAndPointsOffsets)
{
    SnapshotRig rig;
    // The parameter menu groups its entries under the module's long name, which choose() uses
    // below to find the right submenu.
    std::snprintf(rig.bridge.getModuleInfo(1)->longName, sizeof(HB_ModuleInfo::longName), "Oscillator");
    rig.dial->setEditFlags(HB_ViewControl::kEditMode);
    const vecT<float> at{64.5f, 64.5f};
    rig.dial->performEditMenu(at, true);
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "P10", "Oscillator"));
    rig.viewMan->releaseMenu();
    ASSERT_EQ(rig.dial->getEntryCount(), 1);
    EXPECT_EQ(rig.dial->getEntryParameter(0), SnapshotRig::p(10));

    // Both added entries have a stride of 10, while P10 has no offset yet. That makes 10 the
    // common stride that a new offset is compared with.
    for (int base : {20, 40})
    {
        rig.dial->addEntry(SnapshotRig::p(base));
        rig.dial->setEntryOffset(rig.dial->getEntryCount() - 1, SnapshotRig::p(base + 10));
    }
    rig.dial->performEditMenu(at, true);
    LogCapture log;
    // Choosing P22 below P10 sets the offset of entry 0, a stride of 22 - 10 = 12. It is stored
    // although it differs from the common 10; the log just warns.
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "P22", "P10"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.dial->getEntryOffset(0), SnapshotRig::p(22));
    EXPECT_TRUE(log.contains("Largest common offsets: 10 -1"));
    EXPECT_TRUE(log.contains("Offset assigned now: 12"));
    EXPECT_TRUE(log.contains("WARNING! Snapshot offset seems off... is 12, should be 10 or -1"));

    rig.dial->performEditMenu(at, true);
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "P10", "Remove SnapShotParam"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.dial->getEntryCount(), 2);
    // The last entry, P40, moves into the freed first place, and P20 stays at index 1.
    EXPECT_EQ(rig.dial->getEntryParameter(0), SnapshotRig::p(40));
}
