// The segment envelope: its block and curves, the magnifier geometry, level drags, the wheel, double
// clicks, the shape tool, the cut-corner outline and its picture.

#include "Controls/Envelopes/HB_View_SegmentEnvelope.h"

#include "Drawing/HB_Colour.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace segmentenvelopetest
{

using View = HB_View_SegmentEnvelope;

// The engine keeps the block as opaque bytes.
struct BlockBridge : RigBridge
{
    // The block is filled before publish(), so a view bound later reads the initial envelope and
    // not zeros.
    BlockBridge()
    {
        index = add(HB_parameter("SegEnv", "Segments", k_complex, kUnitGeneric, 0.f, 904.f, 0.f), 1, 0.f);
        block = makeInitialSegmentEnvelope();
        publish();
    }
    const void* getParameterValue(int32_t i) override
    {
        return i == index ? static_cast<const void*>(&block) : RigBridge::getParameterValue(i);
    }
    void view_setParameter(int32_t i, const void* value) override
    {
        if (i != index) return RigBridge::view_setParameter(i, value);
        // Expects a complete block behind the pointer; the parameter's declared size is not
        // consulted.
        std::memcpy(&block, value, sizeof block);
        // Rises with each block the view sends, not with deliver(), which writes the block
        // directly.
        ++sends;
    }
    int32_t index = -1;
    SegmentEnvelopeData block{};
    int sends = 0;
};

struct EnvelopeRig
{
    // The extra lines come last, so they can add further controls and set properties on this one.
    // The window leaves a margin of 10 pixels around the editor.
    EnvelopeRig(float height = 64.f, int profile = 2, const std::string& extra = "")
    {
        const std::string skin =
            "CONTROL type='SegmentEnvelope' name='Seg' parent='root' bounds='10 10 256 " +
            std::to_string(static_cast<int>(height)) + "'\n" +
            "PARAMETER control='Seg' port='Envelope' module='Osc1' parameter='SegEnv'\n" +
            "PROPERTY control='Seg' name='usage profile' id='0' value='" + std::to_string(profile) + "'\n" +
            extra;
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(skin, 276, static_cast<int>(height) + 20, options);
        view = rig->controlAs<View>("Seg");
        // The skin only sets the property; the profile is applied here explicitly, before a test
        // touches the control.
        view->applyUsageProfile();
    }
    void deliver(const SegmentEnvelopeData& b)
    {
        // The view is handed the bridge's stored copy, so a repair shows in the view's envelope
        // and is to be checked there.
        bridge.block = b;
        view->setParameterValue(0, &bridge.block);
    }
    void colour(int slot, uint32_t rgba)
    {
        colours.push_back(std::make_unique<HB_Colour>());
        colours.back()->setRGBAHex(rgba);
        view->setColour(colours.back().get(), slot);
    }
    // Bridge and colours come before the rig, so they are destroyed after the controls that point
    // at them.
    BlockBridge bridge;
    std::vector<std::unique_ptr<HB_Colour>> colours;
    std::unique_ptr<ViewTestRig> rig;
    View* view = nullptr;
};

TEST(SegmentEnvelope, TheInitialBlockHoldsEightFallingSaws)
{
    const SegmentEnvelopeData b = makeInitialSegmentEnvelope();
    for (int i = 0; i < 32; ++i)
    {
        // Each step is four segments long and only its first is active: 0, 4, 8 and so on up to
        // 28.
        EXPECT_EQ(b.segmentActive(i), i % 4 == 0) << i;
        EXPECT_EQ(b.shape[i], 0);
    }
    const float curves[] = {-1.f, -0.75f, -0.5f, -0.25f, 0.f, 0.25f, 0.5f, 0.75f};
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_FLOAT_EQ(b.curve[4 * s], curves[s]);
        // A segment's span runs to the next active one, so the three inactive segments lengthen
        // the first to 4.
        EXPECT_EQ(segmentSpan(b, 4 * s), 4);
        SegmentPiece pieces[32];
        ASSERT_EQ(buildSegmentCurve(b, 4 * s, pieces), 1);
        // The piece starts at the maximum and ends at the minimum, which makes the saw fall.
        EXPECT_FLOAT_EQ(pieces[0].p0.y, 1.f);
        EXPECT_FLOAT_EQ(pieces[0].p3.y, 0.f);
    }
    SegmentEnvelopeData spans = b;
    // Activating segment 5 cuts the step 4 to 7 in two: segment 4 keeps one, segment 5 takes the
    // remaining three.
    spans.active[5] = 1;
    EXPECT_EQ(segmentSpan(spans, 4), 1);
    EXPECT_EQ(segmentSpan(spans, 5), 3);
}

TEST(SegmentEnvelope, RatchetsRepeatTheShapeWithRestsAndFades)
{
    SegmentEnvelopeData b = makeInitialSegmentEnvelope();
    // Takes the bend out of the shape. With the minimum at 0.2 and the maximum still at 1, the
    // range is 0.8.
    b.curve[0] = 0.f;
    b.min[0] = 0.2f;
    SegmentPiece pieces[32];
    // Here the fraction selects the form of the repeat, and x runs from 0 to 1 over the segment's
    // whole span.
    b.ratchet[0] = 1.25f; // the shape over three quarters, a flat quarter at min
    ASSERT_EQ(buildSegmentCurve(b, 0, pieces), 2);
    EXPECT_FLOAT_EQ(pieces[0].p3.x, 0.75f);
    EXPECT_FLOAT_EQ(pieces[1].p0.y, 0.2f);
    EXPECT_FLOAT_EQ(pieces[1].p3.y, 0.2f);
    EXPECT_FLOAT_EQ(pieces[1].p3.x, 1.f);
    b.ratchet[0] = 1.75f; // two halves, the second at half height above min
    ASSERT_EQ(buildSegmentCurve(b, 0, pieces), 2);
    EXPECT_FLOAT_EQ(pieces[1].p0.x, 0.5f);
    // The second repetition starts at 0.2 + 0.5 * 0.8 = 0.6 and not at the full maximum.
    EXPECT_FLOAT_EQ(pieces[1].p0.y, 0.2f + 0.5f * 0.8f);
    // Other fractions round up to whole repetitions: 4.6 becomes five, each a fifth of the span
    // wide.
    b.ratchet[0] = 4.6f; // five equal repetitions
    ASSERT_EQ(buildSegmentCurve(b, 0, pieces), 5);
    EXPECT_NEAR(pieces[4].p3.x, 1.f, 1e-5f);
    // a square of two pieces at ratchet 16 fills the 32 pieces and no more
    b.shape[0] = 1;
    // 16 repetitions of two pieces give exactly 32, the size of the caller's array, so a higher
    // limit on the ratchet would need larger arrays.
    b.ratchet[0] = 16.f;
    EXPECT_EQ(buildSegmentCurve(b, 0, pieces), 32);
}

TEST(SegmentEnvelope, BlocksFromOutsideAreRepairedAtThePort)
{
    EnvelopeRig e;
    SegmentEnvelopeData b = makeInitialSegmentEnvelope();
    // Segment 8 opens the third step. Steps must start with an active segment, so the repair
    // switches it on again.
    b.active[8] = 0;     // a step without its first segment
    b.ratchet[4] = 1e9f; // more repetitions than pieces
    b.max[0] = NAN;
    // Curves are limited to the range from -1 to 1, so this ends at the nearer limit.
    b.curve[12] = -7.f;
    LogCapture log;
    e.deliver(b);
    EXPECT_TRUE(e.view->envelope().segmentActive(8));
    EXPECT_FLOAT_EQ(e.view->envelope().ratchet[4], 16.f);
    EXPECT_FLOAT_EQ(e.view->envelope().max[0], 1.f);
    EXPECT_FLOAT_EQ(e.view->envelope().curve[12], -1.f);
    EXPECT_TRUE(log.contains("segment envelope block out of range: repaired"));
    // Painting builds the curves from the repaired block, which the ratchet of 1e9 would otherwise
    // make overrun the pieces.
    e.rig->paintAll();
    // a declared size above the block reads only the block
    e.bridge.parameters[static_cast<size_t>(e.bridge.index)].maxValue = 5000.f;
    std::vector<uint8_t> big(5000, 0x7f);
    SegmentEnvelopeData fresh = makeInitialSegmentEnvelope();
    // A value the initial block does not have, so finding it proves that the second delivery was
    // read.
    fresh.min[3] = 0.25f;
    std::memcpy(big.data(), &fresh, sizeof fresh);
    e.view->setParameterValue(0, big.data());
    EXPECT_FLOAT_EQ(e.view->envelope().min[3], 0.25f);
}

TEST(SegmentEnvelope, AMagnifierShowsItsStepBetweenItsInsets)
{
    // The second control must be declared before the property line that names it as the magnifier.
    EnvelopeRig e(64.f, 2,
                  "CONTROL type='SegmentEnvelope' name='Zoom' parent='root' bounds='0 0 200 64'\n"
                  "PROPERTY control='Seg' name='magnifier' id='0' value='Zoom'\n");
    View* zoom = e.rig->controlAs<View>("Zoom");
    ASSERT_EQ(e.view->magnifier(), zoom);
    // The step is named by its first segment, so 8 selects segments 8 to 11.
    View::setMagnifyStep(zoom, e.view, 8);
    const HB_Rect r = zoom->segmentRect(8);
    EXPECT_FLOAT_EQ(r.x, 40.f);
    // Segment 8 spans the whole step, four segments of 30 pixels. With 40 pixels free on each side
    // that fills the 200 pixel control.
    EXPECT_FLOAT_EQ(r.w, 4.f * 30.f);
    // The addresses are compared: the magnifier shows the source's own block, so an edit in one is
    // at once visible in the other.
    EXPECT_EQ(&zoom->envelope(), &e.view->envelope());
}

TEST(SegmentEnvelope, LevelDragsSnapToTheViewHeight)
{
    // The same drag of 16 pixels moves the level by 0.25 in the low view but by only 0.055 in the
    // high one.
    for (const auto& [height, expected] : {std::pair{64.f, 0.75f}, std::pair{300.f, 0.555f}})
    {
        SCOPED_TRACE(height);
        EnvelopeRig e(height);
        SegmentEnvelopeData b = makeInitialSegmentEnvelope();
        b.max[4] = 0.5f;
        e.deliver(b);
        const HB_Rect R = e.view->segmentRect(4);
        // The level runs over the rectangle's height less 10 pixels, so 0.5 puts the handle half
        // way down that range. Pressing 5 pixels in from its corner hits it.
        const float top = R.y + 0.5f * (R.h - 10.f);
        const vecT<float> handle{R.x + 5.f, top + 5.f};
        ASSERT_TRUE(e.view->mouseDown(&handle, 0));
        const vecT<float> up{handle.x, handle.y - 16.f};
        e.view->mouseDrag(&up, 0);
        e.view->mouseUp(&up, 0);
        // The result is read from the bridge, so the drag must also have been sent.
        EXPECT_NEAR(e.bridge.block.max[4], expected, 1e-5f);
    }
}

TEST(SegmentEnvelope, AClickOnTheShapeToolKeepsTheShape)
{
    EnvelopeRig e(100.f);
    SegmentEnvelopeData b = makeInitialSegmentEnvelope();
    for (int shape = 0; shape < 3; ++shape)
    {
        b.shape[4] = shape;
        e.deliver(b);
        // Asked for anew in each round, after the block with the next shape has been delivered.
        const HB_Rect tool = e.view->toolRect(4, View::partShapeTool);
        const vecT<float> p{tool.x + tool.w / 2.f, tool.y + tool.h / 2.f};
        ASSERT_TRUE(e.view->mouseDown(&p, 0));
        e.view->mouseUp(&p, 0);
        EXPECT_EQ(e.view->envelope().shape[4], shape);
        // a third of the view height upward steps to the next shape
        ASSERT_TRUE(e.view->mouseDown(&p, 0));
        const vecT<float> up{p.x, p.y - 34.f};
        // No drag event comes before the release, so the release point alone has to decide. The 34
        // pixels are just over a third of the 100 pixel view.
        e.view->mouseUp(&up, 0);
        // The last shape, 2, stays where it is: the drag stops at the end of the list, whereas the
        // wheel wraps around.
        EXPECT_EQ(e.view->envelope().shape[4], std::min(shape + 1, 2));
    }
}

TEST(SegmentEnvelope, TheWheelTurnsATriangleIntoASaw)
{
    EnvelopeRig e(64.f, 3); // "mouse all": the wheel cycles shapes
    SegmentEnvelopeData b = makeInitialSegmentEnvelope();
    b.shape[8] = 2;
    e.deliver(b);
    const HB_Rect R = e.view->segmentRect(8);
    const vecT<float> over{R.x + R.w / 2.f, R.y + R.h / 2.f};
    e.rig->viewMan().handleMouseWheelVertical(over, 0, 1.f);
    // One notch forward from the last shape, 2, wraps to 0; the notch back below wraps from 0 to 2
    // again.
    EXPECT_EQ(e.bridge.block.shape[8], 0);
    e.rig->viewMan().handleMouseWheelVertical(over, 0, -1.f);
    EXPECT_EQ(e.bridge.block.shape[8], 2);
    EXPECT_EQ(e.rig->undoSteps().size(), 2u); // each wheel gesture records its step
}

TEST(SegmentEnvelope, ADoubleClickSwapsTheLevels)
{
    EnvelopeRig e;
    const HB_Rect R = e.view->segmentRect(12);
    e.rig->doubleClickAt({R.x + R.w / 2.f, R.y + 3.f});
    // Nothing was delivered, so the levels start at 0 and 1. After the swap the minimum lies above
    // the maximum, which the block allows.
    EXPECT_FLOAT_EQ(e.bridge.block.min[12], 1.f);
    EXPECT_FLOAT_EQ(e.bridge.block.max[12], 0.f);
}

TEST(SegmentEnvelope, CutCornersOfFiveAndTenPercent)
{
    const HB_Rect bounds{0, 0, 256, 64};
    View view(nullptr, &bounds);
    HB_PointList points;
    view.buildBackgroundOutline(points);
    // Without the property there is no cut and the outline stays empty.
    EXPECT_TRUE(points.empty());
    view.setProperty("hexagonClip", 0, "5");
    view.buildBackgroundOutline(points);
    ASSERT_EQ(points.size(), 8u);
    float cut = 1e9f;
    for (const vecT<float>& p : points)
        if (std::fabs(p.y) < 1e-3f) cut = std::min(cut, p.x);
    // The cut along the top edge is 5 percent of the width: 0.05 * 256 = 12.8.
    EXPECT_NEAR(cut, 12.8f, 1e-3f);
    float sideTop = 1e9f, sideBottom = -1e9f;
    for (const vecT<float>& p : points)
        if (std::fabs(p.x) < 1e-3f)
        {
            sideTop = std::min(sideTop, p.y);
            sideBottom = std::max(sideBottom, p.y);
        }
    // The corner falls at 60 degrees: 12.8 * 1.732 = 22.2 down the side. The same from below ends
    // at 64 - 22.2 = 41.8, so a straight piece of side remains and the outline has eight points.
    EXPECT_NEAR(sideTop, 22.2f, 0.05f);
    EXPECT_NEAR(sideBottom, 41.8f, 0.05f);
    // Emptied so that the count below covers the second outline alone.
    points.clear();
    view.setProperty("hexagonClip", 0, "10");
    view.buildBackgroundOutline(points);
    // At 10 percent the cut would reach 25.6 * 1.732 = 44.3 down, past the middle at 32. The two
    // cuts of a side meet there instead, which leaves six points.
    ASSERT_EQ(points.size(), 6u);
    float left = 1e9f;
    for (const vecT<float>& p : points)
        left = std::min(left, p.x);
    // The meeting point lies at 25.6 - 32 / 1.732 = 7.1, so the outline no longer touches the left
    // edge.
    EXPECT_NEAR(left, 7.1f, 0.1f);
}

TEST(SegmentEnvelope, Picture)
{
    EnvelopeRig e(64.f, 2);
    const std::pair<int, uint32_t> colours[] = {
        {View::kColourBackground, 0x15181dffu},   {View::kColourBorder, 0x4a525aff},
        {View::kColourSeglineLeft, 0x2a3038ffu},  {View::kColourLine, 0x70c0ffffu},
        {View::kColourLineSelected, 0xffffffffu}, {View::kColourTool, 0x808890ffu},
        {View::kColourToolSelected, 0xffc040ffu}};
    for (const auto& [slot, rgba] : colours)
        e.colour(slot, rgba);
    SegmentEnvelopeData b = makeInitialSegmentEnvelope();
    // Each step shows something different: a square, a bent triangle, a ratchet of 2, a split
    // step, a ratchet with a rest and a narrowed level range.
    b.shape[4] = 1;
    b.shape[8] = 2;
    b.curve[8] = 0.3f;
    b.ratchet[12] = 2.f;
    // Splits the step 16 to 19 into one segment and a span of three.
    b.active[17] = 1;
    b.ratchet[20] = 3.25f;
    b.min[24] = 0.3f;
    b.max[24] = 0.8f;
    e.deliver(b);
    e.view->setProperty("hexagonClip", 0, "5");
    const HB_Rect R = e.view->segmentRect(28);
    // The pointer has to rest over the last step before the picture is taken, since the tools
    // appear on hover.
    e.rig->hover({R.x + R.w / 2.f, R.y + R.h / 2.f});
    e.rig->expectImage(std::string(Q3_SOURCE_DIR) +
                       "/tests/data/HB_View/Controls/SegmentEnvelope/hover-tools.png");
}

} // namespace segmentenvelopetest
