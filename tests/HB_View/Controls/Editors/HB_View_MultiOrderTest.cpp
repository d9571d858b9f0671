// The multi-order strip: boxes that fan out and animate, the gestures it turns into operations of
// its waveset editor, and its attachment: the script line, the GUI editor's "Attach MultiPoint"
// submenu and the editor's slot message.
#include "Controls/Editors/HB_View_MultiOrder.h"

#include "Controls/Editors/MultipointTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using multipointtest::Multi;
using multipointtest::Strip;
using multipointtest::WaveRig;

TEST(MultiOrder, BoxesFanOutFromTheMiddle)
{
    WaveRig r(true);
    EXPECT_EQ(r.strip->getClient(), r.multi);
    // No tick has run yet, so this is the starting place of slot 0, near the middle. The sixteen
    // slots then move to their own targets, slot 15 travelling from the middle to 15/16.
    EXPECT_FLOAT_EQ(r.strip->getSlotPosition(0), 8.f / 17.f);
    float last = r.strip->getSlotPosition(15);
    for (int t = 0; t < 200; ++t)
    {
        r.rig->tick();
        const float now = r.strip->getSlotPosition(15);
        // The step limit is checked only near the end of the travel. Once the box was within 0.01
        // of its target, one tick may move it by at most 0.005, plus a little room for float
        // rounding.
        if (std::fabs(r.strip->getSlotTarget(15) - last) <= 0.01f)
        {
            EXPECT_LE(std::fabs(now - last), 0.0050001f);
        }
        last = now;
    }
    // The boxes must land exactly on i / 16 rather than creep towards it, for example 0.3125 for
    // slot 5.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(r.strip->getSlotPosition(i), static_cast<float>(i) / 16.f) << i;
    r.rig->expectImage("tests/data/HB_View/Controls/multi-order-strip.png");
}

TEST(MultiOrder, GesturesDriveTheEditor)
{
    WaveRig r(true);
    // Letting the boxes settle first gives each click a box at its final place. The lambda below
    // reads the rectangle anew at each call, so it follows later movement too.
    r.rig->tick(200);
    auto centre = [&](int i) {
        const HB_Rect b = r.strip->getSlotRect(i);
        return vecT<float>{b.x + b.w / 2.f, b.y + b.h / 2.f};
    };
    r.rig->clickAt(centre(5));
    EXPECT_EQ(r.multi->getCurrentWave(), 5);
    EXPECT_EQ(r.strip->getCurrentSlot(), 5);

    Multi::PointSet& p = r.multi->pointsForTest();
    // Each wave carries its own number in sixteenths, which shows where it went. The coarse drag
    // moves wave 2 to slot 9 and shifts 3 to 9 down by one, so slot 2 then holds 3/16.
    for (int w = 0; w < 16; ++w) p.pointValue[w][1] = static_cast<float>(w) / 16.f;
    r.rig->clickAt(centre(2));
    r.rig->dragFromTo(centre(2), centre(9), Multi::kModifierCoarse);
    EXPECT_FLOAT_EQ(p.pointValue[9][1], 2.f / 16.f);
    EXPECT_FLOAT_EQ(p.pointValue[2][1], 3.f / 16.f);
    EXPECT_EQ(r.multi->getCurrentWave(), 9);
    EXPECT_EQ(r.strip->getCurrentSlot(), 9);

    r.rig->tick(200);
    for (int w = 0; w < 16; ++w) p.pointValue[w][1] = 0.f;
    p.pointValue[10][1] = 1.f;
    r.rig->clickAt(centre(3));
    // A command click fills the waves between the current slot and the clicked one. From 0 at slot
    // 3 to 1 at slot 10 there are seven steps, so slot 4 gets 1/7 and slot 9 gets 6/7.
    r.rig->clickAt(centre(10), Multi::kModifierCommand);
    for (int w = 4; w <= 9; ++w) EXPECT_NEAR(p.pointValue[w][1], static_cast<float>(w - 3) / 7.f, 1e-6f) << w;
    EXPECT_EQ(r.strip->getTrailSlot(), 3);

    r.rig->tick(200);
    r.rig->clickAt(centre(10));
    // With both modifiers the current wave 10 is copied onto slot 7, replacing the 4/7 left by the
    // interpolation, and the selection stays at 10.
    r.rig->clickAt(centre(7), Multi::kModifierCoarse | Multi::kModifierCommand);
    EXPECT_FLOAT_EQ(p.pointValue[7][1], 1.f);
    EXPECT_EQ(r.strip->getCurrentSlot(), 10);

    r.rig->clickAt(centre(4), Multi::kModifierContext);
    EXPECT_EQ(r.rig->menuItems(), (std::vector<std::string>{"Morph", "Duplicate", "Exchange"}));
}

TEST(MultiOrder, ClientIsWrittenWithIdOne)
{
    WaveRig r(true);
    char text[4096] = {};
    // The stream gets one byte less than the zeroed buffer, so the text stays terminated. It must
    // be closed before the buffer is read, because closing flushes it.
    FILE* file = fmemopen(text, sizeof text - 1, "w");
    r.strip->outputProperties(file);
    std::fclose(file);
    EXPECT_NE(std::string(text).find("PROPERTY control='Strip' name='clientmultipoint' id='1' value='Waves'"),
              std::string::npos);
}

namespace
{

// A second editor the strip can be attached to instead.
const char kSecondEditor[] = "CONTROL type='MultiPoint' name='Other' parent='root' bounds='10 10 100 40'\n";

} // namespace

TEST(MultiOrder, TheEditMenuListsEveryEditorAndAttachesTheChosenOne)
{
    WaveRig r(true, 110, kSecondEditor);
    auto* other = r.rig->controlAs<Multi>("Other");
    ASSERT_NE(other, nullptr);
    r.rig->viewMan().setEditMode(true);
    const vecT<float> at = r.rig->centerOf("Strip");
    r.strip->performEditMenu(at, true);
    std::vector<std::string> listed = r.rig->menuItems("Attach MultiPoint");
    // Sorting keeps the check independent of the order in which the submenu lists the editors.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Other", "Waves"}));

    // Selecting slot 6 before attaching gives the new editor a slot the strip can visibly take
    // over.
    other->selectWave(6);
    r.strip->performEditMenu(at, true);
    ASSERT_TRUE(r.rig->chooseMenu("Other", "Attach MultiPoint"));
    EXPECT_EQ(r.strip->getClient(), other);
    EXPECT_EQ(r.strip->getCurrentSlot(), 6) << "the new editor hands over its slot";
    r.rig->tick(40); // the sixteen outlines are fetched again, one per tick
    // The outline is upside down and scaled about the middle: a peak of 1 gives 0.1, 0 gives 0.5
    // and -1 gives 0.9.
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_FLOAT_EQ(r.strip->getOutline(slot, 0), 0.5f - 0.4f * other->getWavePeaks(slot, 20)[0]) << slot;

    // the old editor no longer speaks to the strip
    r.multi->selectWave(3);
    EXPECT_EQ(r.strip->getCurrentSlot(), 6);
}

TEST(MultiOrder, TheSlotMessageCountsOnlyFromTheAttachedEditor)
{
    WaveRig r(true, 110, kSecondEditor);
    r.rig->tick(200);
    struct Case
    {
        const char* sender;
        int32_t value, current;
    };
    // The cases run in order on one strip. The 9 from the unattached editor leaves slot 0, the 11
    // from the attached one is taken, and the strip's own 4 leaves 11 in place.
    for (const Case& c : {Case{"Other", 9, 0}, Case{"Waves", 11, 11}, Case{"Strip", 4, 11}})
    {
        r.strip->receiveMessage(r.rig->control(c.sender), Strip::kMessageSlotChanged, c.value, nullptr);
        EXPECT_EQ(r.strip->getCurrentSlot(), c.current) << c.sender;
        EXPECT_EQ(r.strip->getTrailSlot(), c.current) << c.sender;
    }
}
