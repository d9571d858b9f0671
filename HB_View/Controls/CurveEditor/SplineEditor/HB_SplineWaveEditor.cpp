/*
 * Shows one curve of a spline container and lets the mouse move its points and handles or delete
 * selected points. Hit testing, dragging and drawing share toPixel and toCurve, which map between
 * curve units and the visible range from mViewStart to mViewEnd. A press on a point or handle sets
 * the drag mode, updates the selection and copies the container to mDragCopy; point drags then
 * start again from that copy on each move. Point 0 is the start of the first segment and point i
 * the end of the i-th. An inner point is stored twice, as the end of one segment and the start of
 * the next, so an edit has to write both.
 */
#include "Controls/CurveEditor/SplineEditor/HB_SplineWaveEditor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

const int32_t kSplineKinds[] = {k_complex};
const int32_t kZoomKinds[] = {k_continuous};
const HB_PortDescriptor kPorts[] = {{0, "Spline", 1, kSplineKinds}, {1, "ZoomX", 1, kZoomKinds}};
// The Colour enumerators are positions in this table, and the constructor passes its length, 8, by
// hand. Adding or moving a name means changing both.
const HB_Name32 kColourNames[] = {"Background", "Border", "Grid", "Loop", "Line", "Dot", "LineSelect", "DotSelect"};
const HB_Name32 kGraphicNames[] = {"GSwitchBackground"};
enum Colour
{
    kColourBackground,
    kColourBorder,
    kColourLine = 4,
    kColourDot,
    kColourDotSelect = 7
};

float distance(vecT<float> a, vecT<float> b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

HB_ViewControl* HB_SplineWaveEditor::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_SplineWaveEditor(viewMan, bounds);
}

HB_SplineWaveEditor::HB_SplineWaveEditor(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds), mSplines(std::make_unique<SplineContainer>()),
      mDragCopy(std::make_unique<SplineContainer>())
{
    setName("SplineWave");
    setup(0, 2, kPorts, 0, nullptr, 8, kColourNames, 1, kGraphicNames, false);
    SplineSegment pattern;
    pattern.start = {0.f, 0.f};
    // Both handles sit straight above the start, so the curve leaves it steeply and then falls
    // away towards the end.
    pattern.handle1 = pattern.handle2 = {0.f, 1.f};
    pattern.end = {1.f, 0.f};
    pattern.kind = SplineSegment::kFreeBezier;
    pattern.normalise();
    const SplineSegment four[] = {pattern, pattern, pattern, pattern};
    mSplines->insertCurve(0, four, 4);
    // rechaining moved each copy on by a unit: their handles follow the segment's X range
    for (int i = 0; i < 4; ++i) mSplines->segments[size_t(i)].normalise();
}

// --- geometry ---

HB_Rect HB_SplineWaveEditor::curveArea() const
{
    const HB_Rect& b = getBounds();
    return {b.x + kInset, b.y + kInset, b.w - 2.f * kInset, b.h - 2.f * kInset - kBottomStrip};
}

// In a view at 0, 220 wide, showing the whole of a curve of length 4, x 1 is a quarter of the way
// and lands on 10 + 0.25 * 200 = 60. The frame is written as numbers, 10 pixels at the top and
// sides and 30 at the bottom, so a change to kInset or kBottomStrip does not reach it. A curve of
// length 0 maps to fraction 0.
vecT<float> HB_SplineWaveEditor::toPixel(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    const float length = mSplines->curveLength(mCurve);
    const float fraction = length > 0.f ? p.x / length : 0.f;
    return {b.x + 10.f + (fraction - mViewStart) * (b.w - 20.f) / (mViewEnd - mViewStart),
            b.y + 10.f + (1.f - p.y) * (b.h - 40.f)};
}

// The inverse of toPixel: in the same example pixel 60 gives x 1 again. The result is not limited,
// so a pointer outside the frame gives values outside the curve, and callers that store them clamp
// first.
vecT<float> HB_SplineWaveEditor::toCurve(vecT<float> pixel) const
{
    const HB_Rect& b = getBounds();
    const float length = mSplines->curveLength(mCurve);
    // A view smaller than its frame is divided by 1 rather than by zero or a negative size.
    const float w = b.w > 20.f ? b.w - 20.f : 1.f, h = b.h > 40.f ? b.h - 40.f : 1.f;
    return {((pixel.x - b.x - 10.f) / w * (mViewEnd - mViewStart) + mViewStart) * length,
            1.f - (pixel.y - b.y - 10.f) / h};
}

// Finds the nearest point or handle closer than kHitDistance. The segment it writes is an index
// into the container's whole segment list, not one counted from the curve's start, and is -1 when
// nothing is hit.
HB_SplineWaveEditor::DragMode HB_SplineWaveEditor::hitTest(vecT<float> pixel, int* segment) const
{
    const HB_Rect a = curveArea();
    *segment = -1;
    if (pixel.x < a.x - 5.f || pixel.x > a.x + a.w + 5.f || pixel.y < a.y - 5.f || pixel.y > a.y + a.h + 5.f)
        return kDragNone;
    const int first = mSplines->getCurve(mCurve), n = mSplines->getNumSegments(mCurve);
    DragMode mode = kDragNone;
    float best = kHitDistance;
    for (int k = 0; k < n; ++k)
    {
        const SplineSegment& s = mSplines->segments[size_t(first + k)];
        const auto consider = [&](vecT<float> p, DragMode m, bool handle)
        {
            const float d = distance(pixel, toPixel(p));
            // On a tie a handle wins, so one lying exactly on its point can still be pulled out.
            // Between two points at the same distance the one tested first stays.
            if (d < best || (handle && d == best))
            {
                best = d;
                mode = m;
                *segment = first + k;
            }
        };
        consider(s.start, kDragFirstPoint, false);
        consider(s.end, kDragPoint, false);
        if (s.type() == SplineSegment::kFreeBezier)
        {
            consider(s.handle1, kDragHandle1, true);
            consider(s.handle2, kDragHandle2, true);
        }
    }
    // a start point that is not the curve's first point is the end of the segment before
    if (mode == kDragFirstPoint && *segment > first)
    {
        mode = kDragPoint;
        --*segment;
    }
    HB_STD::debugPrint("nextDraggingMode %d", static_cast<int>(mode));
    return mode;
}

// --- gestures ---

bool HB_SplineWaveEditor::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    const int first = mSplines->getCurve(mCurve);
    if (modifiers & kModifierContext)
    {
        // The menu has only the delete action, so with nothing selected it is not opened.
        if (!viewMan || mSplines->countSelected(mCurve) == 0) return true;
        HB_Menu::Menu menu(viewMan, 0);
        menu.addAction("delete selected", [this] { deleteSelected(); });
        viewMan->showMenuAt(*p, 0, menu);
        return true;
    }
    int segment = -1;
    mMode = hitTest(*p, &segment);
    mDragSegment = segment;
    // A press beside the points keeps the selection, and with this mode mouseDrag changes no
    // segment.
    if (mMode == kDragNone) return true;
    const bool shift = (modifiers & kModifierFine) != 0;
    if (mMode == kDragFirstPoint || mMode == kDragPoint)
    {
        // Turns the segment index into a point number within the curve: with first at 4, the end
        // of segment 5 is point 2.
        const int point = mMode == kDragFirstPoint ? 0 : segment - first + 1;
        // Pressing a selected point keeps the whole selection, so the group can be dragged; with
        // shift it leaves the selection. An unselected point replaces the selection, or joins it
        // with shift.
        if (mSplines->isPointSelected(mCurve, point))
        {
            if (shift) mSplines->setPointSelected(mCurve, point, false);
        }
        else
        {
            if (!shift) mSplines->clearSelection();
            mSplines->setPointSelected(mCurve, point, true);
        }
    }
    else if (!shift)
        mSplines->clearSelection();
    for (int i = 0; i <= mSplines->getNumSegments(mCurve); ++i)
        if (mSplines->isPointSelected(mCurve, i))
            HB_STD::debugPrint(i == 0 ? "Seg %d - start" : "Seg %d - end", i == 0 ? first : first + i - 1);
    // The copy is taken after the selection has changed, because a point drag writes the whole
    // container back from it and would otherwise bring the old selection back.
    mDragStartPoint = toCurve(*p);
    *mDragCopy = *mSplines;
    invalidate();
    return true;
}

bool HB_SplineWaveEditor::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const vecT<float> at = toCurve(*p);
    if (mMode == kDragHandle1 || mMode == kDragHandle2)
    {
        SplineSegment& s = mSplines->segments[size_t(mDragSegment)];
        vecT<float>& handle = mMode == kDragHandle1 ? s.handle1 : s.handle2;
        // The handle follows the pointer but stays within its segment's x range. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
        handle = {std::clamp(at.x, s.start.x, std::max(s.start.x, s.end.x)), std::clamp(at.y, 0.f, 1.f)};
    }
    else if (mMode == kDragFirstPoint)
    {
        // The first point moves up and down only. Its handle shifts by the same amount: a start at
        // 0.2 with its handle at 0.5, dragged to 0.6, puts the handle at 0.9 before normalise. A y
        // that is not finite leaves the start where it was.
        SplineSegment s = mDragCopy->segments[size_t(mDragSegment)];
        if (s.start.x != 0.f) HB_STD::debugPrint("dragStartPoint work.x != 0.f");
        const float y = std::isfinite(at.y) ? std::clamp(at.y, 0.f, 1.f) : s.start.y;
        s.handle1.y += y - s.start.y;
        s.start.y = y;
        s.normalise();
        mSplines->segments[size_t(mDragSegment)] = s;
        HB_STD::debugPrint("inCurve.y %f", static_cast<double>(at.y));
    }
    else if (mMode == kDragPoint)
    {
        *mSplines = *mDragCopy;
        // The offset counts from the press and is applied to the restored copy. Moves to 0.1 and
        // then 0.2 therefore shift by 0.2, not 0.3, and a point held at a limit comes back as the
        // pointer returns.
        const float dx = at.x - mDragStartPoint.x, dy = at.y - mDragStartPoint.y;
        if (std::isfinite(dx) && std::isfinite(dy) && (dx != 0.f || dy != 0.f)) moveSelection(dx, dy);
    }
    invalidate();
    return true;
}

// Shifts the selected points by an offset in curve units. The first and last points change only in
// height; inner points move both ways.
void HB_SplineWaveEditor::moveSelection(float dx, float dy)
{
    const int first = mSplines->getCurve(mCurve), n = mSplines->getNumSegments(mCurve);
    if (first < 0 || n == 0) return;
    auto& seg = mSplines->segments;
    const auto visit = [&](int point)
    {
        if (!mSplines->isPointSelected(mCurve, point)) return;
        if (point == 0)
        {
            SplineSegment& s = seg[size_t(first)];
            s.start.y = std::clamp(s.start.y + dy, 0.f, 1.f);
            if (dx > 0.f) s.handle1.y += dy;
            s.normalise();
            return;
        }
        SplineSegment& before = seg[size_t(first + point - 1)];
        if (point == n)
        {
            if (dx > 0.f) return; // the last point keeps the curve's length and follows no drag to the right
            before.end.y = std::clamp(before.end.y + dy, 0.f, 1.f);
            before.handle2.y += dy;
            before.normalise();
            return;
        }
        // an inner point stays between its neighbours: it moves along with its handles
        SplineSegment& after = seg[size_t(first + point)];
        const float x = std::clamp(before.end.x + dx, before.start.x, after.end.x);
        // The handles take the movement left after clamping, so they stop with the point: at 1.9
        // with the next point at 2, an offset of 0.5 moves point and handles by 0.1.
        const float mx = x - before.end.x;
        const float y = std::clamp(before.end.y + dy, 0.f, 1.f);
        const float my = y - before.end.y;
        // Both copies of the shared point get the same position, or the curve would tear between
        // the two segments.
        before.end = {x, y};
        before.handle2 = {before.handle2.x + mx, before.handle2.y + my};
        after.start = {x, y};
        after.handle1 = {after.handle1.x + mx, after.handle1.y + my};
        before.normalise();
        after.normalise();
    };
    // The leading point goes first to make room. With points at 1 and 1.2 selected and an offset
    // of 0.5, moving the right one first gives 1.7 and 1.5; the other way round the left one would
    // be stopped at 1.2.
    if (dx > 0.f)
        for (int point = n; point >= 0; --point) visit(point);
    else
        for (int point = 0; point <= n; ++point) visit(point);
}

void HB_SplineWaveEditor::deleteSelected()
{
    // The segment count is read again on each pass because a removal can shorten the curve. If
    // removePoint refuses, the index still advances, so the loop ends.
    for (int point = 0; point <= mSplines->getNumSegments(mCurve);)
    {
        if (mSplines->isPointSelected(mCurve, point) && mSplines->removePoint(mCurve, point)) continue;
        ++point; // a removed point's index holds the next point: look at it again
    }
    invalidate();
}

int32_t HB_SplineWaveEditor::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!popUp || !viewMan) return HB_ViewControl::performEditMenu(point, false);
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0, nullptr);
    // The base class is passed false because the menu is shown here, once, after the entries have
    // been added.
    HB_ViewControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}

// --- drawing ---

void HB_SplineWaveEditor::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    // A background colour is painted after the graphic, so an opaque one hides it.
    if (HB_Colour* colour = getColour(kColourBackground))
    {
        context->setColour(colour);
        context->fillRect(b);
    }
    if (HB_Colour* colour = getColour(kColourBorder))
    {
        context->setColour(colour);
        // The half pixel puts the one-pixel stroke on pixel centres, just inside the bounds.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    drawCurve(context);
    drawPoints(context);
}

void HB_SplineWaveEditor::drawCurve(HB_Context* context)
{
    if (HB_Colour* colour = getColour(kColourLine))
        context->setColour(colour);
    else
        context->setRGBA32(0x000000FFu);
    const HB_Rect a = curveArea();
    const int first = mSplines->getCurve(mCurve), n = mSplines->getNumSegments(mCurve);
    for (int k = 0; k < n; ++k)
    {
        const SplineSegment& s = mSplines->segments[size_t(first + k)];
        const vecT<float> p0 = toPixel(s.start), p1 = toPixel(s.end);
        if (p1.x < a.x || p0.x > a.x + a.w) continue;
        // Too narrow to sample, as with a vertical step, so a straight line joins the ends.
        if (p1.x - p0.x < 2.f)
        {
            context->drawLine(p0, p1, kLineWidth);
            continue;
        }
        // one point per visible pixel column, never more than the polyline holds
        const float from = std::max(p0.x, a.x), to = std::min(p1.x, a.x + a.w);
        // One pixel per sample until the visible stretch is wider than kMaxPolylinePoints - 1;
        // from there the samples spread out to stay within the limit.
        const float step = std::max(1.f, (to - from) / static_cast<float>(kMaxPolylinePoints - 1));
        std::vector<vecT<float>> line;
        // Each column goes from pixel to curve x, to the segment's parameter, to a point and back
        // to pixels. Only x is used from toCurve, so the 0 for y does not matter.
        for (float px = from; px < to && static_cast<int>(line.size()) < kMaxPolylinePoints - 1; px += step)
            line.push_back(toPixel(s.pointAt(s.tForX(toCurve({px, 0.f}).x))));
        // The samples stop short of the right end; the exact end point joins the line to the next
        // segment.
        line.push_back(p1);
        if (line.size() >= 2) context->strokePolyline(line, false, kLineWidth);
    }
}

void HB_SplineWaveEditor::drawPoints(HB_Context* context)
{
    const int first = mSplines->getCurve(mCurve), n = mSplines->getNumSegments(mCurve);
    HB_ViewMan* viewMan = getViewMan();
    // The view's own colour comes first, then the view manager's named one, then a fixed value, so
    // the dots show even without a view manager.
    const auto dotColour = [&](bool selected)
    {
        HB_Colour* colour = getColour(selected ? kColourDotSelect : kColourDot);
        if (!colour && viewMan) colour = viewMan->getColour(selected ? "orange" : "green");
        if (colour)
            context->setColour(colour);
        else
            context->setRGBA32(selected ? 0xFFA500FFu : 0x00FF00FFu);
    };
    for (int k = 0; k < n; ++k)
    {
        const SplineSegment& s = mSplines->segments[size_t(first + k)];
        if (s.type() == SplineSegment::kFreeBezier)
        {
            dotColour(false);
            context->drawLine(toPixel(s.start), toPixel(s.handle1), kLineWidth * 0.5f);
            context->drawLine(toPixel(s.handle2), toPixel(s.end), kLineWidth * 0.5f);
            context->fillCircle(toPixel(s.handle1), kDotSize * 0.5f);
            context->fillCircle(toPixel(s.handle2), kDotSize * 0.5f);
        }
        dotColour(mSplines->isPointSelected(mCurve, k));
        context->fillCircle(toPixel(s.start), kDotSize);
        // Each segment draws its start, so an inner point is drawn once; only the last segment
        // adds its end, as point n. Four segments give five dots.
        if (k == n - 1)
        {
            dotColour(mSplines->isPointSelected(mCurve, n));
            context->fillCircle(toPixel(s.end), kDotSize);
        }
    }
}
