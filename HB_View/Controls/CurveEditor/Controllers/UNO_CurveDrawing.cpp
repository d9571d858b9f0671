/*
 * Paints one frame of a curve editor in view pixels, from a style that must be filled beforehand
 * out of the editor's colour slots, named fallback colours and drawing settings. The line and the
 * points are drawn in the order of an X-sorted copy, so the live record keeps its own order. The
 * context's current colour is the state shared between the steps: helpers that set no colour paint
 * in the one their caller chose, which fixes the order of many calls below.
 */
#include "Controls/CurveEditor/Controllers/UNO_CurveDrawing.h"

#include "Controls/CurveEditor/Grids/Abstract_UNO_Grid.h"
#include "Controls/CurveEditor/View/UNO_DrawingSettings.h"
#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Array.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{

using UnoSpline::Array;

constexpr float kCrowdedColumns = 5.f; // px: closer columns show only their major lines
constexpr float kLabelSpacing = 30.f;  // px a label needs before the next drawn line
constexpr float kLabelWidth = 50.f, kLabelHeight = 12.f;
constexpr int kLabelBytes = 33;  // 32 characters and the end
constexpr float kDiamond = 1.4f; // marker half-size in dot radii

bool isEnvelope(const Array& curve)
{
    return (curve.modeBits & UnoSpline::kModeLoopRegion) != 0;
}

bool isSelected(const UnoSpline::Point& p)
{
    return (p.flags & UnoSpline::kFlagSelected) != 0;
}

// Four pixel control points of the segment from point i to point j of the live record.
BezierSegment segmentPixels(const CurveFrame& frame, const Array& curve, int i, int j, float extentE)
{
    // Both handles are fractions of the box from a to b and both are measured from a, even the
    // incoming one of b. With a = (0, 0), b = (4, 2) and b.IV = (0.75, 1), the third control point
    // is (3, 2) before the pixel mapping.
    const UnoSpline::Point& a = curve.points[i];
    const UnoSpline::Point& b = curve.points[j];
    const vec2 d{b.XY.x - a.XY.x, b.XY.y - a.XY.y};
    const auto map = [&](float x, float y) { return frame.toPixel({x, y}, extentE); };
    return {map(a.XY.x, a.XY.y), map(a.XY.x + a.OV.x * d.x, a.XY.y + a.OV.y * d.y),
            map(a.XY.x + b.IV.x * d.x, a.XY.y + b.IV.y * d.y), map(b.XY.x, b.XY.y)};
}

vec2 lerp(vec2 a, vec2 b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// de Casteljau: the part before t (first) and after t (second).
void splitSegment(const BezierSegment& s, float t, BezierSegment* before, BezierSegment* after)
{
    // All intermediate points are computed before anything is written, so an output may be the
    // input segment itself, as in cutToFrame. With both outputs wanted, before must not be the
    // input, because after still reads s.p3.
    const vec2 ab = lerp(s.p0, s.c1, t), bc = lerp(s.c1, s.c2, t), cd = lerp(s.c2, s.p3, t);
    const vec2 abc = lerp(ab, bc, t), bcd = lerp(bc, cd, t), mid = lerp(abc, bcd, t);
    if (before) *before = {s.p0, ab, abc, mid};
    if (after) *after = {mid, bcd, cd, s.p3};
}

float parameterAtX(const BezierSegment& s, float x)
{
    const UnoSpline::BezierSegment curveSpace{
        {s.p0.x, s.p0.y}, {s.c1.x, s.c1.y}, {s.c2.x, s.c2.y}, {s.p3.x, s.p3.y}};
    return static_cast<float>(UnoSpline::findBezierParameterForX(curveSpace, x, 0.0, 1e-10));
}

// The part of the segment inside [left, right]; false when none of it is.
bool cutToFrame(BezierSegment& s, float left, float right)
{
    // Needs p0.x <= p3.x, which drawCurveLine ensures by taking the points in X order. A segment
    // that only touches an edge is kept, and Y is not cut.
    if (s.p3.x < left || s.p0.x > right) return false;
    if (s.p0.x < left) splitSegment(s, parameterAtX(s, left), nullptr, &s);
    // Finds its parameter on what the left cut left over, since parameters of the whole segment no
    // longer fit. From -50 to 150 in a frame of 0 to 100, the first cut leaves 0 to 150 and this
    // one 0 to 100.
    if (s.p3.x > right) splitSegment(s, parameterAtX(s, right), &s, nullptr);
    return true;
}

bool validIndex(const Array& curve, int i)
{
    // Guards indexes read from a point's stored field, which can be stale, unlike a loop counter.
    return i >= 0 && i < curve.pointCount();
}

void drawRegionMarker(const CurveStyle& style, HB_Context* context, const CurveFrame& frame, float loopX,
                      HB_Graphic* graphic, HB_Colour* colour, float shift)
{
    const HB_Rect& r = frame.rect;
    const float x = frame.toPixel({loopX, 0.f}).x;
    // The negated range test also skips a position that is not a number. Only the loop position is
    // tested, so a marker near the edge may stick out sideways.
    if (!(x >= r.x && x <= r.x + r.w)) return;
    if (style.regionLineColour)
    {
        context->setColour(style.regionLineColour);
        context->drawLine({x, r.y}, {x, r.y + r.h}, 1.f);
    }
    if (style.regionHandleWidth <= 0.f) return;
    // Centred on the line, then moved by shift: with x = 100, a width of 10 and a shift of -4 it
    // spans 91 to 101.
    const HB_Rect marker{x - style.regionHandleWidth / 2.f + shift,
                         r.y - style.regionOffset - style.regionSize, style.regionHandleWidth,
                         style.regionSize};
    if (graphic)
        graphic->draw(context, marker, nullptr, nullptr, 1.f, 0.f, 1.f);
    else if (colour)
    {
        context->setColour(colour);
        context->fillRect(marker);
    }
}

// Picks a segment's colour; consecutive segments of one state share a stroke.
enum class SegmentState
{
    Normal,
    Selected,
    Hover
};

HB_Colour* colourOf(const CurveStyle& style, SegmentState state)
{
    switch (state)
    {
    case SegmentState::Selected:
        return style.selectedSegmentColour;
    case SegmentState::Hover:
        return style.hoverSegmentColour;
    default:
        return style.curveColour;
    }
}

void strokeCollected(HB_Context* context, SplineArray& collected, float width)
{
    // Strokes in the colour the context holds now, so it must run before the colour changes.
    // Clearing the list keeps segments from being painted again with the next run.
    if (collected.empty()) return;
    context->strokeCurvePath(collected, false, width);
    collected.clear();
}

// The record is sorted by X in a copy; a live record out of order is a fault of whoever edited it.
void checkIndexes(const Array& curve)
{
    // Stops at the first mismatch, so a draw reports at most once; nothing is repaired and drawing
    // goes on.
    for (int i = 0; i < curve.pointCount(); ++i)
        if (curve.points[i].index != i)
        {
            HB_STD::debugPrint("UNO SPline Points[ i ].getIndexUnsorted() != i");
            HB_STD::printBacktrace();
            return;
        }
}

void drawHandle(const CurveStyle& style, HB_Context* context, vec2 point, vec2 handle, bool hovered)
{
    const vec2 line[2] = {point, handle};
    context->strokePath(line, 2, false, style.lineWidth / 2.f);
    if (hovered)
        context->fillCircle(handle, style.pointRadius + 1.f);
    else
        context->strokeCircle(handle, style.pointRadius, 1.f);
}

void drawHandles(const CurveStyle& style, HB_Context* context, const CurveFrame& frame, const Array& sorted,
                 int k, float extentE, int hoverPoint, int hoverKind)
{
    const UnoSpline::Point& p = sorted.points[k];
    const vec2 at = frame.toPixel({p.XY.x, p.XY.y}, extentE);
    const int n = sorted.pointCount();
    // Handles are fractions of the segment's width and height. If either is 0, both control points
    // lie on the line through the two ends whatever the fractions are, so no handle is drawn.
    const auto slanted = [&](int a, int b) {
        return sorted.points[a].XY.x != sorted.points[b].XY.x &&
               sorted.points[a].XY.y != sorted.points[b].XY.y;
    };
    context->setColour(style.handleColour);
    if (k > 0 && slanted(k - 1, k))
    {
        // The point ends this segment, so its incoming handle is c2; in the segment that starts at
        // it, its outgoing handle is c1.
        const BezierSegment s = segmentPixels(frame, sorted, sorted.findLeftNeighbour(k), k, extentE);
        drawHandle(style, context, at, s.c2, hoverKind == 2 && hoverPoint == p.index);
    }
    if (k < n - 1 && slanted(k, k + 1))
    {
        const BezierSegment s = segmentPixels(frame, sorted, k, sorted.findRightNeighbour(k), extentE);
        drawHandle(style, context, at, s.c1, hoverKind == 3 && hoverPoint == p.index);
    }
}

void drawMarker(const CurveStyle& style, HB_Context* context, const UnoSpline::Point& p, vec2 at)
{
    const float s = kDiamond * style.pointRadius;
    const bool start = (p.flags & UnoSpline::kFlagLoopStart) != 0,
               end = (p.flags & UnoSpline::kFlagLoopEnd) != 0;
    // The long tip points into the loop. With a radius of 3, s is 4.2: a start reaches 2.1 px left
    // and 8.4 px right, an end the reverse, and a point that is both 4.2 px each way.
    const float leftTip = start && end ? s : (start ? s / 2.f : (end ? 2.f * s : 0.f));
    const float rightTip = start && end ? s : (start ? 2.f * s : s / 2.f);
    if (!start && !end)
    {
        context->fillCircle(at, style.pointRadius);
        return;
    }
    const vec2 shape[4] = {
        {at.x - leftTip, at.y}, {at.x, at.y + s}, {at.x + rightTip, at.y}, {at.x, at.y - s}};
    context->fillPath(shape, 4, nullptr);
}

// The editor's colour slots the styles read (its slot order: never renumber).
enum ColourSlot
{
    kSlotBackground = 0,
    kSlotGrid = 2,
    kSlotDot = 4,
    kSlotDotSelect = 5,
    kSlotDotShadow = 6,
    kSlotLineSelect = 8,
    kSlotLineHilite = 9,
    kSlotLineShadow = 10,
    kSlotKnots = 11,
    kSlotGridThick = 19,
    kSlotGridBand = 21,
    kSlotRegionBack = 22,
    kSlotRegionSelect = 23,
    kSlotRegionLine = 24,
};

HB_Colour* slotOr(const CurveStyleSources& sources, int slot, const char* fallback)
{
    // The slots pointer must not be null. A vector that is too short or an empty slot leads to the
    // named colour, and without a view manager to null.
    const std::vector<HB_Colour*>& slots = *sources.slots;
    if (static_cast<size_t>(slot) < slots.size() && slots[static_cast<size_t>(slot)])
        return slots[static_cast<size_t>(slot)];
    return sources.viewMan ? sources.viewMan->getColour(fallback) : nullptr;
}

void copySettings(CurveStyle& style, const UNO_DrawingSettings& d)
{
    style.lineWidth = d.lineWidth;
    style.pointRadius = d.dotRadius;
    style.labelFontSize = d.labelSize;
    style.labelOffsetX = d.labelX;
    style.labelOffsetY = d.labelY;
    style.labelAlignment = d.labelAlignment;
    style.lineOverflow = d.lineOverflow;
    style.bandTop = d.bandTop;
    style.bandBottom = d.bandBottom;
    style.regionSize = d.regionSize;
    style.regionOffset = d.regionOffset;
    style.regionHandleWidth = d.regionHandleWidth;
    style.regionHandleSpread = d.regionHandleSpread;
}

} // namespace

void fillEditedCurveStyle(CurveStyle& style, const CurveStyleSources& sources, HB_Colour* curveColour,
                          bool showHandles)
{
    style.curveColour = curveColour;
    style.selectedSegmentColour = style.selectedSegmentColour2 = slotOr(sources, kSlotLineSelect, "orange");
    style.hoverSegmentColour = slotOr(sources, kSlotLineHilite, "white");
    style.backgroundColour = slotOr(sources, kSlotBackground, "grey60");
    style.pointColour = slotOr(sources, kSlotDot, "green");
    style.selectedPointColour = slotOr(sources, kSlotDotSelect, "orange");
    style.handleColour = slotOr(sources, kSlotKnots, "trans white");
    style.gridColour = slotOr(sources, kSlotGrid, "grey");
    style.majorGridColour = style.labelColour = slotOr(sources, kSlotGridThick, "grey20");
    style.bandColour = slotOr(sources, kSlotGridBand, "black");
    style.regionColour = slotOr(sources, kSlotRegionBack, "grey");
    style.regionActiveColour = slotOr(sources, kSlotRegionSelect, "grey20");
    style.regionLineColour = slotOr(sources, kSlotRegionLine, "black");
    style.loopStartGraphic = sources.loopStartGraphic;
    style.loopEndGraphic = sources.loopEndGraphic;
    style.showPoints = style.showSelection = true;
    style.showHandles = showHandles;
    // Without settings the style keeps the sizes it came with, in a new CurveStyle a 2 px line and
    // a 3 px point radius.
    if (sources.settings) copySettings(style, *sources.settings);
}

void fillOtherCurveStyle(CurveStyle& style, const CurveStyleSources& sources)
{
    HB_Colour* shadow = slotOr(sources, kSlotLineShadow, "grey");
    // With one colour for all states and showSelection off, this curve looks the same whatever is
    // selected or hovered. The grid, band and region fields are left as they were.
    style.curveColour = style.selectedSegmentColour = style.hoverSegmentColour = shadow;
    style.backgroundColour = nullptr;
    HB_Colour* dotShadow = slotOr(sources, kSlotDotShadow, "grey");
    style.pointColour = style.selectedSegmentColour2 = style.selectedPointColour = style.handleColour =
        dotShadow;
    if (sources.settings)
    {
        style.lineWidth = sources.settings->lineWidth;
        style.pointRadius = sources.settings->dotRadius;
    }
    style.showPoints = style.showSelection = style.showHandles = false;
}

void drawCurveLoopRegion(const CurveStyle& style, HB_Context* context, const CurveFrame& frame)
{
    if (frame.curve == nullptr || !isEnvelope(*frame.curve)) return;
    const Array& curve = *frame.curve;
    // Either bit turns the band to the active colour, while each marker follows only its own bit.
    const bool startDragged = (curve.modeBits & 0x10u) != 0, endDragged = (curve.modeBits & 0x20u) != 0;
    const auto pick = [&](bool dragged)
    { return dragged && style.regionActiveColour ? style.regionActiveColour : style.regionColour; };
    const float e = frame.extent();
    HB_Colour* bandColour = pick(startDragged || endDragged);
    if (style.loopStartGraphic && style.loopEndGraphic && curve.loopStartX != curve.loopEndX && bandColour)
    {
        const float x0 = frame.toPixel({curve.loopStartX, 0.f}, e).x,
                    x1 = frame.toPixel({curve.loopEndX, 0.f}, e).x;
        context->setColour(bandColour);
        // The loop ends may come in either order: x0 = 200 and x1 = 120 give a band that starts at
        // 120 and is 80 px wide.
        context->fillRect({std::fmin(x0, x1), frame.rect.y - style.regionOffset - style.regionSize,
                           std::fabs(x1 - x0), style.regionSize});
    }
    // Opposite shifts keep the marker centres twice the spread apart even when both loop ends fall
    // on the same x.
    drawRegionMarker(style, context, frame, curve.loopStartX, style.loopStartGraphic, pick(startDragged),
                     -style.regionHandleSpread);
    drawRegionMarker(style, context, frame, curve.loopEndX, style.loopEndGraphic, pick(endDragged),
                     style.regionHandleSpread);
}

void drawCurveLine(const CurveStyle& style, HB_Context* context, const CurveFrame& frame, int highlightStart,
                   int highlightEnd)
{
    if (frame.curve == nullptr || frame.curve->pointCount() < 2) return;
    const Array& live = *frame.curve;
    checkIndexes(live);
    // The copy supplies only the order; each point's stored index leads back to the live record,
    // and the highlight is given in those indexes. Live X values 0, 5, 3 with indexes 0, 1, 2 give
    // the segments (0, 2) and (2, 1).
    Array sorted = live;
    sorted.sortByX();
    const float e = frame.extent(), left = frame.rect.x, right = frame.rect.x + frame.rect.w;
    SegmentState current = SegmentState::Normal;
    // Has to match the starting value of current, because the colour is set again only when the
    // state changes.
    context->setColour(style.curveColour);
    SplineArray collected;
    for (int k = 0; k + 1 < sorted.pointCount(); ++k)
    {
        const int i = sorted.points[k].index, j = sorted.points[k + 1].index;
        if (!validIndex(live, i) || !validIndex(live, j)) continue;
        BezierSegment s = segmentPixels(frame, live, i, j, e);
        if (!cutToFrame(s, left, right)) continue;
        SegmentState state = SegmentState::Normal;
        // Hover wins over selection. The pair matches only with its left point first, and -1
        // cannot match because validIndex has dropped negative indexes.
        if (style.showSelection && i == highlightStart && j == highlightEnd)
            state = SegmentState::Hover;
        else if (style.showSelection && isSelected(live.points[i]) && isSelected(live.points[j]))
            state = SegmentState::Selected;
        if (state != current)
        {
            // The collected segments belong to the old state. For normal, normal, selected, the
            // first two are stroked here and the third after the loop.
            strokeCollected(context, collected, style.lineWidth);
            current = state;
            context->setColour(colourOf(style, state));
        }
        collected.push_back(s);
    }
    strokeCollected(context, collected, style.lineWidth);
}

void drawCurveGrid(const CurveStyle& style, HB_Context* context, const CurveFrame& frame,
                   Abstract_UNO_Grid* grid)
{
    if (style.gridColour == nullptr)
    {
        HB_STD::debugPrint("no Grid Colour set");
        return;
    }
    const HB_Rect& r = frame.rect;
    const float e = frame.extent();
    if (style.bandColour)
    {
        context->setColour(style.bandColour);
        if (style.bandTop > 0.f)
            context->fillRect({r.x - 0.5f, r.y - style.bandTop, r.w + 1.f, style.bandTop});
        if (style.bandBottom > 0.f) context->fillRect({r.x - 0.5f, r.y + r.h, r.w + 1.f, style.bandBottom});
    }
    if (grid == nullptr) return;
    // The sign chooses which end moves: with the frame's top at 20, an overflow of -6 starts the
    // lines at 14, above the frame, and +6 ends them 6 px below its bottom.
    const float y0 = style.lineOverflow < 0.f ? r.y + style.lineOverflow : r.y;
    const float y1 = style.lineOverflow > 0.f ? r.y + r.h + style.lineOverflow : r.y + r.h;
    const int n = grid->getNumColumns(e);
    // right-aligned in the context's terms; the skin offers "Left" and "Right"
    const int hAlign = style.labelAlignment == 1 ? 2 : 0;
    bool crowded = false;
    float previousX = 0.f, drawnX = 0.f;
    std::string label;
    char text[kLabelBytes];
    for (int i = 0; i < n; ++i)
    {
        const float x = frame.toPixel({grid->getColumnX(i), 0.f}, e).x;
        if (i > 0)
        {
            // One narrow gap is enough, and the flag then holds until the next major line inside
            // the frame, so the minor lines up to there are left out together.
            if (std::fabs(x - previousX) < kCrowdedColumns) crowded = true;
            // A label waits until a later column shows there is room. With lines drawn at 100, 120
            // and 160, the label of 100 is replaced by that of 120, which is painted on reaching
            // 160. Columns right of the frame count too, so they can release the last visible
            // line's label.
            if (std::fabs(x - drawnX) > kLabelSpacing && !label.empty())
            {
                if (style.labelColour) context->setColour(style.labelColour);
                context->setFontSize(style.labelFontSize);
                context->drawText(
                    label.c_str(),
                    {drawnX + style.labelOffsetX, y0 + style.labelOffsetY, kLabelWidth, kLabelHeight}, hAlign,
                    0);
                label.clear(); // each line's label once
            }
        }
        previousX = x;
        if (!(x >= r.x && x <= r.x + r.w)) continue;
        if (grid->isMajorColumn(i))
        {
            context->setColour(style.majorGridColour);
            crowded = false;
        }
        else if (crowded)
            continue;
        else
            context->setColour(style.gridColour);
        context->drawLine({x, y0}, {x, y1}, 1.f);
        // Preset so that a grid that writes nothing gives an empty label; the end set below stops
        // the copy inside the buffer even if the text fills it.
        text[0] = 0;
        grid->getColumnLabel(i, text, kLabelBytes);
        text[kLabelBytes - 1] = 0;
        label = text;
        drawnX = x;
    }
    context->setColour(style.gridColour);
    for (int i = 0; i < grid->getNumRows(); ++i)
    {
        // Row values grow upwards from 0 at the bottom: with the frame's top at 10 and a height of
        // 200, a row at 0.25 lands on 160.
        const float y = r.y + (1.f - grid->getRowY(i)) * r.h;
        if (y >= r.y && y <= r.y + r.h) context->drawLine({r.x, y}, {r.x + r.w, y}, 1.f);
    }
}

void drawCurvePoints(const CurveStyle& style, HB_Context* context, const CurveFrame& frame, int hoverPoint,
                     int hoverKind)
{
    if (!style.showPoints || frame.curve == nullptr) return;
    Array sorted = *frame.curve;
    sorted.sortByX();
    const bool handlesShown = style.handleColour != nullptr && style.showHandles;
    const float e = frame.extent(), left = frame.rect.x, right = frame.rect.x + frame.rect.w;
    for (int k = 0; k < sorted.pointCount(); ++k)
    {
        const UnoSpline::Point& p = sorted.points[k];
        const vec2 at = frame.toPixel({p.XY.x, p.XY.y}, e);
        if (!(at.x >= left && at.x <= right)) continue;
        // Handles go first so that the marker covers the start of their lines. They also change
        // the context's colour, so the marker's colour is set afterwards.
        if (handlesShown && isSelected(p))
            drawHandles(style, context, frame, sorted, k, e, hoverPoint, hoverKind);
        const bool selectedLook = style.showSelection && isSelected(p) && style.selectedPointColour;
        context->setColour(selectedLook ? style.selectedPointColour : style.pointColour);
        drawMarker(style, context, p, at);
        // Here hoverPoint is the sorted position, whereas drawHandles compares it with the stored
        // index. A radius of 3 gives a ring of radius 6, 1.5 px wide.
        if (hoverKind == 1 && hoverPoint == k)
            context->strokeCircle(at, 2.f * style.pointRadius, style.pointRadius / 2.f);
    }
}
