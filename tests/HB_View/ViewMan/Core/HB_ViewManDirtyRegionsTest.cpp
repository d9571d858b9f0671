/*
 * Follows dirty rectangles from addDirtyRect() through the slots of HB_DirtyRegions to the pieces
 * that drawDirtyRegions() paints and flushes. DirtyRig gives each test a view manager with one red
 * root control, whose bounds are the window that rectangles are clipped to. Tests that look at
 * pixels also set a FlushListContext, which records the flushed pieces; the others read the slots
 * directly. The last test compares holdsAny() with a scan of the slots after each kind of change.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_DirtyRegions.h"

#include <gtest/gtest.h>

#include <functional>

using viewcoretest::TestControl;

namespace
{

// Exact float comparison is enough here, since the expected coordinates are whole numbers that
// float holds exactly.
bool sameDirtyRect(const HB_Rect& a, const HB_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// A root that paints its whole area opaque red, and a context that lists its flushed pieces.
class RedRoot : public TestControl
{
  public:
    RedRoot(HB_ViewMan* viewMan, HB_Rect bounds) : TestControl(viewMan, bounds) {}
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0xff0000ffu);
        // The fill ignores the rectangle passed in and covers the full bounds. Pixels outside a
        // dirty piece therefore stay clear only because painting is clipped to that piece, which
        // the pixel checks below rely on.
        context->fillRect(getBounds());
    }
};

class FlushListContext : public PixelTestContext
{
  public:
    using PixelTestContext::PixelTestContext;
    void flushRect(const HB_Rect& rect, int) override { flushed.push_back(rect); }
    std::vector<HB_Rect> flushed;
};

struct DirtyRig
{
    explicit DirtyRig(HB_Rect bounds = {0.f, 0.f, 200.f, 100.f})
    {
        // The control needs the view manager's address, so it is made in the constructor body,
        // when the viewMan member already exists.
        root = new RedRoot(&viewMan, bounds);
        viewMan.addTopControl(root, false);
    }
    void add(HB_Rect r) { viewMan.addDirtyRect(&r); }
    int usedSlots() const
    {
        int n = 0;
        for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
        {
            const HB_Rect& slot = viewMan.getDirtyRegions().getSlot(k);
            // An area of exactly 1 counts as used, so a stored 1 x 1 speck is seen. Emptied slots
            // have no area and are left out.
            if (slot.w * slot.h >= 1.f) ++n;
        }
        return n;
    }

    HB_ViewMan viewMan;
    RedRoot* root;
};

TEST(HB_ViewManDirtyRegions, NearRectanglesFuseAndSwallowedOnesDisappear)
{
    DirtyRig rig;
    rig.add({0.f, 0.f, 10.f, 10.f});
    EXPECT_TRUE(sameDirtyRect(rig.viewMan.getDirtyRegions().getSlot(0), {0.f, 0.f, 10.f, 10.f}));
    rig.add({0.f, 0.f, 10.f, 10.f}); // identical: nothing changes
    EXPECT_EQ(rig.usedSlots(), 1);
    // The union spans x from 0 to 22 and is 10 high, hence the area of 220.
    rig.add({12.f, 0.f, 10.f, 10.f}); // 220 < 100 + 100 + 500
    EXPECT_EQ(rig.usedSlots(), 1);
    // The fused rectangle sits in slot 1 while only one slot is used, so fusing has emptied slot
    // 0. Code that reads slots must not expect the survivor to stay where the first rectangle was.
    EXPECT_TRUE(sameDirtyRect(rig.viewMan.getDirtyRegions().getSlot(1), {0.f, 0.f, 22.f, 10.f}));
    rig.add({2.f, 2.f, 5.f, 5.f}); // inside
    rig.add({-10.f, -10.f, 300.f, 300.f}); // swallows it, clipped to the window
    EXPECT_EQ(rig.usedSlots(), 1);
}

TEST(HB_ViewManDirtyRegions, ClippingKeepsTheWidthFromTheRaisedOrigin)
{
    DirtyRig rig;
    // The input covers x from -5 to 15. Raising the origin to 0 leaves the width at 20, so the
    // stored piece ends at 20 and not at 15.
    rig.add({-5.f, 10.f, 20.f, 10.f});
    EXPECT_TRUE(sameDirtyRect(rig.viewMan.getDirtyRegions().getSlot(0), {0.f, 10.f, 20.f, 10.f}));
    DirtyRig outside;
    outside.add({250.f, 10.f, 20.f, 10.f}); // nothing left after clipping
    // This one lies inside the window and has an area of 5, which usedSlots() would count. A count
    // of zero thus shows that a rectangle narrower than one unit is refused when added.
    outside.add({10.f, 10.f, 0.5f, 10.f});
    EXPECT_EQ(outside.usedSlots(), 0);
}

TEST(HB_ViewManDirtyRegions, ANinthDistantRectangleJoinsTheLeastWastefulSlot)
{
    DirtyRig rig({0.f, 0.f, 1000.f, 1000.f});
    // Neighbours are 200 apart, so even the closest union is 210 x 10 = 2100, far above 100 + 100
    // + 500, and nothing fuses. With y as the outer loop, slot 3 receives {600, 0}.
    for (const float y : {0.f, 200.f})
        for (const float x : {0.f, 200.f, 400.f, 600.f}) rig.add({x, y, 10.f, 10.f});
    ASSERT_EQ(rig.usedSlots(), 8);
    // Joining slot 3 gives 210 x 10 = 2100, while joining {400, 0} would give 410 x 10 = 4100 and
    // the second row far more. Slot 3 therefore grows to span x from 600 to 810.
    rig.add({800.f, 0.f, 10.f, 10.f});
    EXPECT_EQ(rig.usedSlots(), 8);
    EXPECT_TRUE(sameDirtyRect(rig.viewMan.getDirtyRegions().getSlot(3), {600.f, 0.f, 210.f, 10.f}));
}

TEST(HB_ViewManDirtyRegions, PaintingEmptiesTheSlotsAndSkipsSpecks)
{
    DirtyRig rig;
    FlushListContext context(200, 100);
    rig.viewMan.setContext(&context);
    rig.add({5.f, 5.f, 1.f, 1.f});
    EXPECT_EQ(rig.usedSlots(), 1); // stored ...
    rig.viewMan.drawDirtyRegions(nullptr);
    EXPECT_TRUE(context.flushed.empty()); // ... never painted
    EXPECT_EQ(context.countCovered(), 0);
    EXPECT_EQ(rig.usedSlots(), 0);
    rig.add({10.f, 10.f, 20.f, 20.f});
    // The union of these two would be 110 x 60 = 6600 against 400 + 400 + 500, so they stay apart
    // and are flushed as two pieces.
    rig.add({100.f, 50.f, 20.f, 20.f});
    rig.viewMan.drawDirtyRegions(nullptr);
    EXPECT_EQ(context.flushed.size(), 2u);
    EXPECT_EQ(context.pixel(15, 15), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(context.pixel(60, 40), (Pixel{0, 0, 0, 0})); // between the two
    expectPremultiplied(context);
}

TEST(HB_ViewManDirtyRegions, AnExcludedRectangleIsCutOut)
{
    DirtyRig rig;
    FlushListContext context(200, 100);
    SavePngOnFailure keep(context);
    rig.viewMan.setContext(&context);
    // The hole covers x 60 to 100 and y 30 to 50, inside a painted area of x 20 to 140 and y 10 to
    // 70. The four pieces have areas 2400, 2400, 800 and 800. Together that is 6400, which is 7200
    // less the hole's 800, so they neither overlap nor leave a gap.
    const HB_Rect excluded{60.f, 30.f, 40.f, 20.f};
    rig.viewMan.getDirtyRegions().setExcluded(&excluded);
    const HB_Rect painted{20.f, 10.f, 120.f, 60.f};
    rig.viewMan.drawDirtyRegions(&painted);
    ASSERT_EQ(context.flushed.size(), 4u);
    EXPECT_TRUE(sameDirtyRect(context.flushed[0], {20.f, 10.f, 120.f, 20.f}));  // above
    EXPECT_TRUE(sameDirtyRect(context.flushed[1], {20.f, 50.f, 120.f, 20.f}));  // below
    EXPECT_TRUE(sameDirtyRect(context.flushed[2], {20.f, 30.f, 40.f, 20.f}));   // left
    EXPECT_TRUE(sameDirtyRect(context.flushed[3], {100.f, 30.f, 40.f, 20.f}));  // right
    // The loops stay one pixel inside the hole, so its border pixels are not judged.
    for (int y = 31; y < 49; ++y)
        for (int x = 61; x < 99; ++x) ASSERT_EQ(context.pixel(x, y)[3], 0) << x << "," << y;
    EXPECT_EQ(context.pixel(25, 40), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(context.pixel(120, 40), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(context.pixel(80, 15), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(context.pixel(10, 5), (Pixel{0, 0, 0, 0})); // outside the painted rectangle
    expectPremultiplied(context);
}

TEST(HB_ViewManDirtyRegions, OnlyTheFirstPaintingLogsItsTimesAndNoContextIsFine)
{
    DirtyRig rig;
    rig.add({10.f, 10.f, 20.f, 20.f});
    LogCapture log;
    rig.viewMan.drawDirtyRegions(nullptr); // no drawing context: nothing painted, slots emptied
    EXPECT_TRUE(log.contains("time since ViewMan started"));
    EXPECT_TRUE(log.contains("first draw time since ViewMan started"));
    EXPECT_EQ(rig.usedSlots(), 0);
    log.clear();
    // The log was cleared just before, so a line found now could only come from this request. The
    // shared tail of both messages is searched, which covers either one.
    rig.viewMan.requestRedraw();
    EXPECT_FALSE(log.contains("since ViewMan started"));
}

} // namespace

// An idle tick's painting asks holdsAny alone: it answers whether a slot holds a rectangle after
// every kind of change (stored, fused, swallowed, clipped away, joined as a ninth, taken, cleared).
TEST(HB_ViewManDirtyRegions, HoldsAnyAnswersWhetherASlotHoldsARectangle)
{
    DirtyRig rig({0.f, 0.f, 1000.f, 1000.f});
    HB_DirtyRegions& dirty = rig.viewMan.getDirtyRegions();
    // The scan is the independent answer that holdsAny() is held against. It accepts any positive
    // area, where usedSlots() asks for at least 1.
    const auto anySlot = [&dirty]
    {
        for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
            if (dirty.getSlot(k).w * dirty.getSlot(k).h > 0.f) return true;
        return false;
    };
    const auto takeAll = [&dirty]
    {
        for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
            dirty.takeSlot(k);
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool holds;
    };
    // The steps share one rig and build on each other: each starts with the slots the one before
    // it left, so reordering or removing a step changes what the later ones test. For example,
    // taking slot 0 after "two apart" leaves the other rectangle, which the next step then
    // swallows.
    const Step steps[] = {
        {"fresh", [] {}, false},
        {"clipped away",
         [&] {
             rig.add({1200.f, 0.f, 10.f, 10.f});
         },
         false},
        {"the first",
         [&] {
             rig.add({0.f, 0.f, 10.f, 10.f});
         },
         true},
        {"taken", [&] { dirty.takeSlot(0); }, false},
        {"a speck",
         [&] {
             rig.add({5.f, 5.f, 1.f, 1.f});
         },
         true},
        {"the speck taken", takeAll, false},
        {"two apart",
         [&]
         {
             rig.add({0.f, 0.f, 10.f, 10.f});
             rig.add({500.f, 500.f, 10.f, 10.f});
         },
         true},
        {"one of them taken", [&] { dirty.takeSlot(0); }, true},
        {"fused and swallowed",
         [&] {
             rig.add({-10.f, -10.f, 2000.f, 2000.f});
         },
         true},
        {"all taken", takeAll, false},
        {"nine apart",
         [&]
         {
             for (const float y : {0.f, 200.f})
                 for (const float x : {0.f, 200.f, 400.f, 600.f})
                     rig.add({x, y, 10.f, 10.f});
             rig.add({800.f, 0.f, 10.f, 10.f});
         },
         true},
        {"cleared", [&] { dirty.clear(); }, false},
        {"painted",
         [&]
         {
             rig.add({10.f, 10.f, 20.f, 20.f});
             rig.add({300.f, 300.f, 20.f, 20.f});
             // No context is set on this rig, so nothing is painted, yet the slots must still come
             // out empty.
             rig.viewMan.drawDirtyRegions(nullptr);
         },
         false},
    };
    for (const Step& step : steps)
    {
        step.act();
        // Checking the scan first tells a wrong expectation about the slots apart from a wrong
        // answer by holdsAny().
        EXPECT_EQ(anySlot(), step.holds) << step.what;
        EXPECT_EQ(dirty.holdsAny(), step.holds) << step.what;
    }
}
