// The controllers' gesture routing: the hit under the pointer picks the tool of the current chain,
// the tool gets curve positions (snapped or axis-locked as asked) and the curve is repaired after
// every step. Hover keeps the record the drawing highlights and the cursor hint.

#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Core/Log/HB_STD_Log.h"

#include <algorithm>

using UnoSpline::Array;

namespace
{

bool gesturePointSelected(const Array& curve, int i)
{
    return (curve.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

// The edges count as inside and the margin widens all four sides: with x = 100, w = 200 and a
// margin of 20, x from 80 to 320 passes.
bool nearFrame(const HB_Rect& r, vecT<float> p, float margin)
{
    return p.x >= r.x - margin && p.x <= r.x + r.w + margin && p.y >= r.y - margin && p.y <= r.y + r.h + margin;
}

} // namespace

// Each flag is found by excluding the opposite end, so a region part that is neither end sets both
// flags and the tool takes both. sharedTools is dereferenced unchecked, which is why mouseDown and
// mouseMoved test it first.
void UNO_Curve_BaseController::setRegionGrab(int32_t regionPart)
{
    sharedTools->regionTool.grabStart = regionPart != MouseParameters::kRegionEnd;
    sharedTools->regionTool.grabEnd = regionPart != MouseParameters::kRegionStart;
}

void UNO_Curve_BaseController::startTool(Abstract_UNO_Edit* tool, const CurveFrame& frame, bool shift, bool option)
{
    setActiveTool(tool);
    tool->curve = frame.curve;
    // The snapshot must exist before the first drag step, because mouseDrag copies it back under
    // the same restoresBeforeDrag test. Selection changes made before startTool are part of it and
    // so survive the restore.
    if (tool->restoresBeforeDrag() && frame.curve) *savedCurve = *frame.curve;
    tool->setModifiers(shift, option);
}

bool UNO_Curve_BaseController::mouseDown(vecT<float> p, bool shift, bool control, bool option)
{
    clearInfoTexts();
    hoverKind = 0;
    lastPosition = p;
    draggingSegment = false;
    ToolChain k;
    CurveFrame* f = getActiveFrame(p, &k);
    activeFrame = f;
    if (!f || !f->curve)
    {
        setActiveTool(nullptr);
        return false;
    }
    gestureHit = hitTest(*f, p);
    prepareCurve(f->curve);
    // The press may miss the frame by up to 20 px, so a point on the border can still be grabbed
    // from outside. Beyond that the tool is cleared, which makes a following mouseDrag return at
    // once.
    if (!nearFrame(f->rect, p, kStartMargin))
    {
        setActiveTool(nullptr);
        return false;
    }
    Array& curve = *f->curve;
    const vecT<float> raw = f->toCurve(p), snapped = snappedPosition(*f, raw);
    const auto toolPosition = [&](Abstract_UNO_Edit* tool) { return tool->snapsOnMouseDown() ? snapped : raw; };

    // The branches run in order of priority and the first one that returns wins: handle, morph
    // vector, region, point, segment, background. A handle lying over a point is therefore taken
    // before the point.
    if (k.handleTool && gestureHit.hitHandle)
    {
        startTool(k.handleTool, *f, shift, option);
        k.handleTool->setHitHandle(gestureHit.handlePoint, gestureHit.handleKind);
        k.handleTool->mouseDown(raw);
        return true;
    }
    if (k.morphVectorTool && !control)
    {
        // A hit on the point itself also starts the morph vector tool, through pointIndex. Holding
        // control skips the whole branch, so the same press can then reach the point tool further
        // down.
        const int32_t i = gestureHit.hitMorphVector ? gestureHit.morphVectorPoint : gestureHit.pointIndex;
        if (i >= 0 && i < curve.pointCount())
        {
            // The first and last point take no morph vector drag; the gesture ends here instead of
            // falling through to the point tool.
            if (curve.points[i].flags & (UnoSpline::kFlagFirst | UnoSpline::kFlagLast))
            {
                setActiveTool(nullptr);
                return false;
            }
            startTool(k.morphVectorTool, *f, shift, option);
            k.morphVectorTool->setHitHandle(i, 4);
            k.morphVectorTool->mouseDown(raw);
            return true;
        }
    }
    if (gestureHit.hitRegion)
    {
        HB_STD::debugPrint("MouseParameters.hitRegion!!!");
        if (sharedTools)
        {
            setRegionGrab(gestureHit.regionPart);
            Abstract_UNO_Edit* tool = &sharedTools->regionTool;
            startTool(tool, *f, shift, option);
            tool->mouseDown(toolPosition(tool));
            return true;
        }
        HB_STD::debugPrint("sharedTools == nullptr");
    }
    if (k.pointTool && gestureHit.hitPoint)
    {
        const int32_t i = gestureHit.pointIndex;
        if (gesturePointSelected(curve, i) && shift)
        {
            selectPoint(curve, i, false);
            setActiveTool(nullptr); // a later drag must not run the previous gesture's tool
            return false;
        }
        // A plain press on an unselected point replaces the selection, while one on an already
        // selected point keeps the others, so a whole group can be dragged. On an open curve with
        // points 1 and 2 selected, pressing 2 keeps both and pressing 3 leaves just 3.
        if (!shift && !gesturePointSelected(curve, i)) deselectAll(curve);
        selectPoint(curve, i, true);
        startTool(k.pointTool, *f, shift, option);
        k.pointTool->setHitPoint(i);
        k.pointTool->mouseDown(toolPosition(k.pointTool));
        if (i < curve.pointCount()) setInfoTexts({curve.points[i].XY.x, curve.points[i].XY.y});
        return true;
    }
    if (k.segmentTool && gestureHit.hitSegment)
    {
        startTool(k.segmentTool, *f, shift, option);
        k.segmentTool->setHitSegment(gestureHit.segmentStart, gestureHit.segmentEnd, gestureHit.segmentT);
        k.segmentTool->mouseDown(toolPosition(k.segmentTool));
        draggingSegment = true;
        return true;
    }
    if (k.backgroundTool)
    {
        if (!shift) deselectAll(curve);
        startTool(k.backgroundTool, *f, shift, option);
        k.backgroundTool->mouseDown(toolPosition(k.backgroundTool));
        return true;
    }
    setActiveTool(nullptr);
    return false;
}

void UNO_Curve_BaseController::mouseDrag(vecT<float> p, float travelX, float travelY)
{
    clearInfoTexts();
    Abstract_UNO_Edit* tool = activeTool;
    if (!tool || !activeFrame || !tool->curve) return;
    if (tool->followsAxisLock())
    {
        // A locked axis is held at the coordinate of the press and its travel is zeroed too, so
        // neither the tool's mouseDrag nor its dragTravel sees movement along it.
        if (!moveX)
        {
            p.x = lastPosition.x;
            travelX = 0.f;
        }
        else if (!moveY)
        {
            p.y = lastPosition.y;
            travelY = 0.f;
        }
    }
    // Such tools apply each step to the curve as it was at the press, so steps do not add up:
    // after a press at 0.1 and moves to 0.2 and 0.3, the second step works on the snapshot, not on
    // the result of the first.
    if (tool->restoresBeforeDrag()) *tool->curve = *savedCurve;
    const vecT<float> raw = activeFrame->toCurve(p);
    // A tool that snapped its press position also snaps here, even when snapsOnDrag is false, so
    // press and drag positions are comparable.
    const vecT<float> position = tool->snapsOnMouseDown() || tool->snapsOnDrag() ? snappedPosition(*activeFrame, raw) : raw;
    tool->mouseDrag(position);
    tool->dragTravel(travelX, travelY);
    tool->curve->sanitize();
    setInfoTexts(position);
}

void UNO_Curve_BaseController::mouseUp(vecT<float> p, bool moved)
{
    if (Abstract_UNO_Edit* tool = activeTool; tool && tool->curve && activeFrame)
    {
        // Without movement the tool is first offered a click; if it takes it, its mouseUp is not
        // called.
        if (!moved && tool->click())
        {
            tool->curve->sanitize();
            return;
        }
        if (tool->followsAxisLock())
        {
            if (!moveX)
                p.x = lastPosition.x;
            else if (!moveY)
                p.y = lastPosition.y;
        }
        tool->mouseUp(activeFrame->toCurve(p));
        tool->curve->sanitize();
    }
    gestureHit = MouseParameters{};
}

void UNO_Curve_BaseController::doubleClick(vecT<float> p)
{
    clearInfoTexts();
    ToolChain k;
    CurveFrame* f = getActiveFrame(p, &k);
    activeFrame = f;
    if (!f || !f->curve) return;
    gestureHit = hitTest(*f, p);
    Array& curve = *f->curve;
    vecT<float> q = f->toCurve(p);
    // The clamp keeps a point added from just outside the frame within range: y = 1.1 becomes 1,
    // and x stays between 0 and the curve's extent.
    q.y = std::clamp(q.y, 0.f, 1.f);
    q.x = std::clamp(q.x, 0.f, f->extent());
    if (k.handleTool && gestureHit.hitHandle)
        HB_STD::debugPrint("TODO: implement double click for handles");
    else if (k.morphVectorTool && gestureHit.hitMorphVector)
        HB_STD::debugPrint("TODO: implement double click for MorphVector");
    else if (k.pointTool && gestureHit.hitPoint)
    {
        const int32_t i = gestureHit.pointIndex;
        // the ends stay: a curve keeps its first and last point
        if (i > 0 && i < curve.pointCount() && !(curve.points[i].flags & UnoSpline::kFlagLast))
        {
            curve.removePoint(i);
            prepareCurve(&curve);
        }
    }
    else if (k.segmentTool && gestureHit.hitSegment)
        HB_STD::debugPrint("TODO: implement double click for Segment");
    else if (k.backgroundTool)
    {
        // After the split at q.x the loop looks for the point there and moves it to the pointer's
        // height. It compares floats exactly, so it relies on the point holding the very q.x
        // passed in, and it stops at the first match.
        if (curve.splitAtX(q.x))
            for (int i = 0; i < curve.pointCount(); ++i)
                if (curve.points[i].XY.x == q.x)
                {
                    curve.points[i].XY.y = q.y;
                    break;
                }
        prepareCurve(&curve);
    }
}

bool UNO_Curve_BaseController::mouseMoved(vecT<float> p, vecT<float>& marker)
{
    clearInfoTexts();
    ToolChain k;
    CurveFrame* f = getActiveFrame(p, &k);
    activeFrame = f;
    marker = p;
    if (!f) return false;
    gestureHit = hitTest(*f, p);
    // A switch to another curve counts as a change even when point index and kind stay the same,
    // since both curves can have a point 2 under the pointer.
    const bool changed = f->curve != hoverCurve;
    hoverCurve = f->curve;
    const MouseParameters& h = gestureHit;
    if (k.handleTool && h.hitHandle)
    {
        marker = h.hitPosition;
        hoverPoint = h.handlePoint;
        hoverKind = h.handleKind;
        return true;
    }
    if (k.morphVectorTool && h.hitMorphVector)
    {
        marker = h.hitPosition;
        if (hoverPoint == h.morphVectorPoint && hoverKind == 4) return changed;
        hoverPoint = h.morphVectorPoint;
        hoverKind = 4;
        return true;
    }
    if (h.hitRegion)
    {
        if (sharedTools)
        {
            setRegionGrab(h.regionPart);
            hoverPoint = -1;
            // Region parts double as hover kinds, 8 to 10, so their values must stay clear of the
            // kinds 1 to 5.
            hoverKind = h.regionPart;
            return true;
        }
        HB_STD::debugPrint("sharedTools == nullptr");
    }
    if (k.pointTool && h.hitPoint)
    {
        marker = h.hitPosition;
        if (hoverPoint == h.pointIndex && hoverKind == 1) return changed;
        hoverPoint = h.pointIndex;
        hoverSegmentStart = hoverSegmentEnd = -1;
        hoverKind = 1;
        if (f->curve && h.pointIndex < f->curve->pointCount())
            setInfoTexts({f->curve->points[h.pointIndex].XY.x, f->curve->points[h.pointIndex].XY.y});
        return true;
    }
    if (k.segmentTool && h.hitSegment)
    {
        if (hoverKind == 5 && hoverSegmentStart == h.segmentStart && hoverSegmentEnd == h.segmentEnd) return changed;
        hoverPoint = -1;
        hoverSegmentStart = h.segmentStart;
        hoverSegmentEnd = h.segmentEnd;
        hoverKind = 5;
        return true;
    }
    hoverPoint = hoverSegmentStart = hoverSegmentEnd = -1;
    hoverKind = 0;
    return changed;
}

const std::vector<CursorHint>& UNO_Curve_BaseController::collectCursorHints(vecT<float> p)
{
    cursorHints.clear();
    ToolChain k;
    CurveFrame* f = getActiveFrame(p, &k);
    if (!f) return cursorHints;
    const MouseParameters h = hitTest(*f, p);
    const struct
    {
        Abstract_UNO_Edit* tool;
        bool hit;
        int32_t kind;
        int64_t code;
    } candidates[] = {{k.handleTool, h.hitHandle, HitKind::Handle, 10},
                      {k.morphVectorTool, h.hitMorphVector, HitKind::MorphVector, 11},
                      {k.regionTool, h.hitRegion, HitKind::Region, 15},
                      {k.pointTool, h.hitPoint, HitKind::Point, 8},
                      {k.segmentTool, h.hitSegment, HitKind::Segment, 9},
                      {k.backgroundTool, h.hitBackground, HitKind::Background, 14}};
    // The candidates stand in the same priority as in mouseDown, and the first with both a tool
    // and a hit wins, so a point lying on a segment gives just the point's hint.
    for (const auto& c : candidates)
        if (c.tool && c.hit)
        {
            appendCursorHint(cursorHints, c.tool, c.kind, c.code);
            break;
        }
    return cursorHints;
}
