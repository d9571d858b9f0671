// The segment envelope's drawing: background with optional cut corners, border, background graphic, the
// segments with their separators and curves, the hovered segment's handles and tools, and in edit mode
// the outline of the corner cut.

#include "Controls/Envelopes/HB_View_SegmentEnvelope.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>

namespace
{

// A straight line written as a cubic, with its inner control points at one and two thirds: from x
// = 0 to x = 3 they lie at 1 and 2. This lets vertical steps share one path with the curve pieces.
BezierSegment joint(vec2 a, vec2 b)
{
    return {a,
            {a.x + (b.x - a.x) / 3.f, a.y + (b.y - a.y) / 3.f},
            {a.x + 2.f * (b.x - a.x) / 3.f, a.y + 2.f * (b.y - a.y) / 3.f},
            b};
}

// Rectangles that merely touch count as overlapping.
bool overlaps(const HB_Rect& a, const HB_Rect& b)
{
    return !(a.x + a.w < b.x || a.x > b.x + b.w || a.y > b.y + b.h || a.y + a.h < b.y);
}

} // namespace

void HB_View_SegmentEnvelope::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // A magnifier linked with a negative step has nothing to enlarge yet, so slot 0 is selected in
    // both views. This comes before any geometry is read, because slotWidth() and slotOrigin()
    // depend on the step.
    if (mMagnifierSource && mMagnifyStep < 0)
    {
        HB_STD::debugPrint("magnifier opened and drawing without selection");
        mMagnifierSource->mSelectedSegment = 0;
        setMagnifyStep(this, mMagnifierSource, 0);
        mMagnifierSource->invalidate();
        syncShapeListeners();
        mMagnifierSource->syncShapeListeners();
    }
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(b);
    HB_PointList outline;
    buildBackgroundOutline(outline);
    // Picks up a usage profile changed since the last drawing, before the flags decide on
    // highlights, handles and tools.
    applyUsageProfile();
    if (HB_Colour* background = getColour(kColourBackground))
    {
        context->setColour(background);
        if (!outline.empty())
            context->fillPath(outline.data(), static_cast<int>(outline.size()), nullptr);
        else
            context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        // Moved in by half a pixel so that the one-pixel stroke covers the outermost pixels and is
        // not halved by the clip at the bounds.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    HB_PointList clip;
    // Built from the bounds themselves, unlike the grown outline used for the fill. It stays empty
    // without a corner cut, and drawSegment() then skips the clipping.
    if (mHexagonClip > 0.f) appendHexaRectPath(clip, b, 0, mHexagonClip);
    bool hoveredDrawn = false;
    const auto drawIfActive = [&](int i)
    {
        if (i < 0 || i >= SegmentEnvelopeData::kSlots || !mEnvelope->segmentActive(i)) return;
        // drawSegment() has to stand first in the condition, as it does the drawing; the hover
        // test just notes whether the hovered segment was in view.
        if (drawSegment(context, i, clip) && i == mHoveredSegment) hoveredDrawn = true;
    };
    if (mMagnifyStep < 0)
        for (int i = 0; i < SegmentEnvelopeData::kSlots; ++i)
            drawIfActive(i);
    else
        for (int i : {mMagnifyStep - 4, mMagnifyStep, mMagnifyStep + 4})
            drawIfActive(i);
    // Comes after the loop so that no segment's curve is painted over the handles and tools.
    if (hoveredDrawn) drawTools(context, mHoveredSegment);
    if (getViewMan() && getViewMan()->isEditMode() && !clip.empty())
    {
        context->setRGBA32(0xCC00CCAAu);
        context->strokePath(clip.data(), static_cast<int>(clip.size()), true, 2.f);
    }
    context->restoreState();
}

bool HB_View_SegmentEnvelope::drawSegment(HB_Context* context, int i, const HB_PointList& clip)
{
    const HB_Rect R = segmentRect(i);
    if (!overlaps(R, getBounds())) return false;
    // Half a pixel in, so one-pixel lines fall on whole columns: a segment from 100 with a width
    // of 80 gets its separators at 100.5 and 179.5.
    const float xL = R.x + 0.5f;
    if (HB_Colour* left = getColour(kColourSeglineLeft))
    {
        context->setColour(left);
        context->drawLine({xL, R.y}, {xL, R.y + R.h}, 1.f);
    }
    if (HB_Colour* right = getColour(kColourSeglineRight))
    {
        context->setColour(right);
        context->drawLine({xL + R.w - 1.f, R.y}, {xL + R.w - 1.f, R.y + R.h}, 1.f);
    }
    SegmentPiece pieces[32];
    const int count = buildSegmentCurve(*mEnvelope, i, pieces);
    // Turns the curve's 0 to 1 coordinates into pixels with y upwards, leaving one pixel free at
    // top and bottom for the two-pixel stroke. With R.y = 0 and R.h = 102, value 1 lies at 1, 0.5
    // at 51 and 0 at 101.
    const auto place = [&R](vecT<float> p) {
        return vec2{R.x + p.x * R.w, R.y + R.h - 1.f - p.y * (R.h - 2.f)};
    };
    // The member keeps its storage between segments and drawings, so it must be emptied before it
    // is filled again.
    SplineArray& path = mSegmentPath;
    path.clear();
    for (int k = 0; k < count; ++k)
    {
        const BezierSegment piece{place(pieces[k].p0), place(pieces[k].p1), place(pieces[k].p2),
                                  place(pieces[k].p3)};
        // the vertical steps of squares and repetitions join the pieces
        if (!path.empty() && (path.back().p3.x != piece.p0.x || path.back().p3.y != piece.p0.y))
            path.push_back(joint(path.back().p3, piece.p0));
        path.push_back(piece);
    }
    if (!clip.empty()) clipSplineArrayToPolygon(path, clip);
    if (HB_Colour* line = getColour(kColourLine)) context->setColour(line);
    HB_Colour* selected = getColour(kColourLineSelected);
    // Selection wins regardless of the hover. Hovering highlights the curve just while no handle
    // or tool is under the pointer, since that part is then highlighted instead.
    if (selected &&
        (i == mSelectedSegment || (i == mHoveredSegment && mFlags.highlightHover && mHoverPart == partNone)))
        context->setColour(selected);
    if (!path.empty()) context->strokeCurvePath(path, false, 2.f);
    return true;
}

void HB_View_SegmentEnvelope::drawTools(HB_Context* context, int i)
{
    // In a magnifier the neighbours in the insets get no handles or tools.
    if (mMagnifyStep >= 0 && i != mMagnifyStep) return;
    const HB_Rect R = segmentRect(i);
    HB_Colour* tool = getColour(kColourTool);
    HB_Colour* hot = getColour(kColourToolSelected);
    const auto pick = [&](int32_t part)
    {
        if (hot && mHoverPart == part)
            context->setColour(hot);
        else if (tool)
            context->setColour(tool);
    };
    if (mFlags.showHandles)
    {
        const float hw = mHandleWidth, hh = mHandleHeight;
        // The handle travels the height less its own, so it stays inside the segment. With R.h =
        // 110 and hh = 10, a level of 1 puts its top at 0, 0.5 at 50 and 0 at 100.
        // hitTestSegment() repeats this formula, and the two must change together.
        const float maxTop = R.y + (1.f - mEnvelope->max[i]) * (R.h - hh);
        // The first point is the tip on the segment's edge, scaled by the full height so that it
        // marks the level itself; the other four form the body. The minimum handle mirrors this on
        // the right edge.
        const vec2 left[5] = {{R.x, R.y + (1.f - mEnvelope->max[i]) * R.h},
                              {R.x + hh, maxTop + hh},
                              {R.x + hw, maxTop + hh},
                              {R.x + hw, maxTop},
                              {R.x + hh, maxTop}};
        pick(partMaxHandle);
        context->fillPath(left, 5, nullptr);
        const float minTop = R.y + (1.f - mEnvelope->min[i]) * (R.h - hh), xr = R.x + R.w;
        const vec2 right[5] = {{xr, R.y + (1.f - mEnvelope->min[i]) * R.h},
                               {xr - hh, minTop + hh},
                               {xr - hw, minTop + hh},
                               {xr - hw, minTop},
                               {xr - hh, minTop}};
        pick(partMinHandle);
        context->fillPath(right, 5, nullptr);
    }
    if (mFlags.showTools)
        for (int32_t part : {partShapeTool, partCurveTool, partRatchetTool})
        {
            pick(part);
            // The same rectangles serve hitTestSegment(), so what is painted is what can be
            // clicked.
            context->fillRect(toolRect(i, part));
        }
}
