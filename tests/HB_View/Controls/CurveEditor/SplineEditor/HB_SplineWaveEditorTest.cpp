// The older curve editor: its initial curve, hit testing, selection by clicks, dragging handles
// and points, deleting the selected points, and its container's limits.

#include "Controls/CurveEditor/SplineEditor/HB_SplineWaveEditor.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace splinewavetest
{

using Editor = HB_SplineWaveEditor;

// Runs a spline wave editor inside a small view rig and checks it through mouse input in pixels,
// then reads the result from its spline container. WaveRig builds the control from one skin line,
// ticks once and offers helpers that turn a curve point into a pixel, click there and list the
// selected points. The area maps four curve units onto 400 pixels starting at X 20, so 100 pixels
// are one unit in X. Tests depend on that scale when they turn a drag distance into an expected
// position.
struct WaveRig
{
    WaveRig() : rig("CONTROL type='SplineWave' name='Wave' parent='root' bounds='10 10 420 120'\n", 440, 140)
    {
        editor = rig.controlAs<Editor>("Wave");
        rig.tick();
    }
    SplineContainer& splines() { return editor->splines(); }
    vecT<float> pixelOfPoint(int i) { return editor->toPixel(splines().pointOf(0, i)); }
    void click(vecT<float> p, uint32_t modifiers = 0)
    {
        rig.press(p, modifiers);
        rig.release(p);
    }
    std::vector<bool> selection()
    {
        std::vector<bool> s;
        // A curve of n segments has n + 1 points, hence the inclusive bound: four segments give
        // five flags.
        for (int i = 0; i <= splines().getNumSegments(0); ++i) s.push_back(splines().isPointSelected(0, i));
        return s;
    }
    ViewTestRig rig;
    Editor* editor = nullptr;
};

TEST(SplineWaveEditor, InitialCurveSpansTheArea)
{
    WaveRig r;
    ASSERT_NE(r.editor, nullptr);
    EXPECT_STREQ(r.editor->getTypeName(), "SplineWave");
    EXPECT_EQ(r.splines().getNumSegments(0), 4);
    // The length is compared exactly because the segment ends are whole numbers, which a float
    // holds without rounding.
    EXPECT_EQ(r.splines().curveLength(0), 4.f);
    for (int k = 0; k < 4; ++k)
    {
        const SplineSegment& s = r.splines().segments[size_t(k)];
        EXPECT_EQ(s.start.x, static_cast<float>(k));
        EXPECT_EQ(s.end.x, static_cast<float>(k + 1));
        EXPECT_EQ(s.type(), SplineSegment::kFreeBezier);
    }
    EXPECT_FLOAT_EQ(r.pixelOfPoint(0).x, 20.f);
    EXPECT_FLOAT_EQ(r.pixelOfPoint(4).x, 420.f);
    r.rig.paintAll();
}

TEST(SplineWaveEditor, HitTestTakesHandlesAtTenPixelsButNotPoints)
{
    WaveRig r;
    int segment = -1;
    const vecT<float> handle = r.editor->toPixel(r.splines().segments[1].handle1);
    // A handle still answers at exactly 10 pixels, while the point below misses at 10 and answers
    // at 9. When both handles are equally near, the second one wins, and the drag test relies on
    // the same tie.
    EXPECT_EQ(r.editor->hitTest({handle.x + 10.f, handle.y}, &segment), Editor::kDragHandle2) << "equal distance: the later handle";
    EXPECT_EQ(segment, 1);
    const vecT<float> point = r.pixelOfPoint(2);
    EXPECT_EQ(r.editor->hitTest({point.x, point.y - 10.f}, &segment), Editor::kDragNone);
    EXPECT_EQ(r.editor->hitTest({point.x, point.y - 9.f}, &segment), Editor::kDragPoint);
    EXPECT_EQ(segment, 1) << "an inner point is the end of the segment before it";
}

TEST(SplineWaveEditor, ClicksSelectAsShiftSays)
{
    WaveRig r;
    r.click(r.pixelOfPoint(2));
    EXPECT_EQ(r.selection(), (std::vector<bool>{false, false, true, false, false}));
    // Shift toggles a point: here it adds point 3, and four lines down the same modifier takes
    // point 2 out again.
    r.click(r.pixelOfPoint(3), HB_ViewControl::kModifierFine);
    EXPECT_EQ(r.selection(), (std::vector<bool>{false, false, true, true, false}));
    // Point 2 is already selected, so a plain click must not reduce the selection to it; otherwise
    // several points could not be dragged together by pressing one of them.
    r.click(r.pixelOfPoint(2));
    EXPECT_EQ(r.selection(), (std::vector<bool>{false, false, true, true, false})) << "a selection stays for a drag";
    r.click(r.pixelOfPoint(2), HB_ViewControl::kModifierFine);
    EXPECT_EQ(r.selection(), (std::vector<bool>{false, false, false, true, false}));
    // The offset of 30 pixels each way lies outside the reach of the point.
    r.click({r.pixelOfPoint(2).x + 30.f, r.pixelOfPoint(2).y - 30.f});
    EXPECT_EQ(r.selection(), (std::vector<bool>{false, false, false, true, false})) << "empty space changes nothing";
    r.click(r.editor->toPixel(r.splines().segments[2].handle1));
    EXPECT_EQ(r.selection(), (std::vector<bool>(5, false))) << "a handle without Shift clears the points";
}

TEST(SplineWaveEditor, DragsKeepHandlesAndEndsInPlace)
{
    WaveRig r;
    const vecT<float> handle = r.editor->toPixel(r.splines().segments[0].handle1);
    // The press lands on handle1, yet handle2 is the one that moves, because the two start at the
    // same place and a tie goes to the later handle.
    r.rig.press(handle);
    // 300 pixels are three units, far beyond the first segment's end at X 1, so the limit decides
    // where the handle stops.
    r.rig.moveTo({handle.x + 300.f, handle.y + 20.f});
    r.rig.release({handle.x + 300.f, handle.y + 20.f});
    const SplineSegment& first = r.splines().segments[0];
    EXPECT_EQ(first.handle2.x, 1.f) << "stops at the segment's end X";

    const vecT<float> last = r.pixelOfPoint(4);
    r.rig.press(last);
    // The point is pulled left and up at once: X must stay at 4 while Y follows the pointer.
    r.rig.moveTo({last.x - 60.f, last.y - 40.f});
    r.rig.release({last.x - 60.f, last.y - 40.f});
    EXPECT_EQ(r.splines().pointOf(0, 4).x, 4.f) << "the last point keeps the curve's length";
    EXPECT_GT(r.splines().pointOf(0, 4).y, 0.4f);

    const vecT<float> inner = r.pixelOfPoint(2);
    // The click selects point 2 first, so the drag begins on a point that is already selected.
    r.click(inner);
    r.rig.press(inner);
    r.rig.moveTo({inner.x + 20.f, inner.y - 30.f});
    // 20 pixels at 100 pixels per unit are 0.2, which takes the point from 2 to 2.2.
    EXPECT_FLOAT_EQ(r.splines().pointOf(0, 2).x, 2.2f);
    // An inner point is stored twice, as the end of one segment and the start of the next, so a
    // drag has to write both copies.
    EXPECT_EQ(r.splines().segments[2].start.x, r.splines().segments[1].end.x) << "the chain stays joined";
    // The pointer asks for X 6, but point 3 stands at X 3 and bounds the move.
    r.rig.moveTo({inner.x + 400.f, inner.y});
    EXPECT_LE(r.splines().pointOf(0, 2).x, 3.f) << "never past its neighbour";
    r.rig.release({inner.x + 400.f, inner.y});
}

TEST(SplineWaveEditor, DeleteSelectedKeepsTheEnds)
{
    WaveRig r;
    r.click(r.pixelOfPoint(0));
    // Together with point 0 this selects everything except point 2, so both ends are among the
    // points to delete.
    for (int i : {1, 3, 4}) r.click(r.pixelOfPoint(i), HB_ViewControl::kModifierFine);
    LogCapture log;
    // The context click lands on the unselected point 2 and must leave the selection alone, since
    // the deletion works on points 0, 1, 3 and 4.
    r.rig.clickAt(r.pixelOfPoint(2), HB_ViewControl::kModifierContext);
    ASSERT_EQ(r.rig.menuItems(), (std::vector<std::string>{"delete selected"}));
    ASSERT_TRUE(r.rig.chooseMenu("delete selected"));
    // Points 0, 2 and 4 remain, which makes two segments over the same length of 4. The refusal to
    // remove each end is logged once.
    EXPECT_EQ(r.splines().getNumSegments(0), 2) << "points 1 and 3 removed";
    EXPECT_EQ(r.splines().curveLength(0), 4.f);
    EXPECT_EQ(curveeditortest::countLines(log, "Trying to remove Point 0 of curve"), 1);
    EXPECT_EQ(curveeditortest::countLines(log, "Trying to remove last Point of curve with fixed length"), 1);
}

TEST(SplineWaveEditor, ContainerRefusesWhatDoesNotFit)
{
    LogCapture log;
    SplineContainer c;
    std::vector<SplineSegment> many(1030);
    for (SplineSegment& s : many)
    {
        s.end = {1.f, 0.5f};
        s.kind = SplineSegment::kLine;
    }
    // 1000 segments fit, but 30 more would make 1030 and exceed the limit, so the second insert is
    // refused as a whole instead of being cut short.
    c.insertCurve(0, many.data(), 1000);
    EXPECT_EQ(c.segmentsUsed(), 1000);
    c.insertCurve(1, many.data(), 30);
    EXPECT_EQ(curveeditortest::countLines(log, "insertCurve: (inNumSegments + segmentsUsed()) > maxSegments"), 1);
    EXPECT_EQ(c.segmentsUsed(), 1000) << "nothing pushed out";
    EXPECT_EQ(c.curveLength(0), 1000.f);
    // A curve that does not exist gives -1 and one log line, so callers must check the index
    // before using it.
    EXPECT_EQ(c.getCurve(3), -1);
    EXPECT_EQ(curveeditortest::countLines(log, "SplineContainer::getCurve( 3 ) called, but wasn't found!"), 1);

    // an area wider than a polyline holds is drawn without trouble
    ViewTestRig wide("CONTROL type='SplineWave' name='Wave' parent='root' bounds='0 0 5000 80'\n", 5000, 80);
    // No expectation follows, so the check is that painting 5000 pixels of width completes.
    wide.paintAll();
}

} // namespace splinewavetest
