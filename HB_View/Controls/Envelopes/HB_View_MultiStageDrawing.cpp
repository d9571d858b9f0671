// The MSEG editor's drawing: background and loop strip, playback pointer, edit-mode icons, the area
// under the shown envelope, the time grid with its labels, the other envelopes, the shown envelope and
// its points.

#include "Controls/Envelopes/HB_View_MultiStage.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// Puts the control points at one and two thirds of the chord, which makes the cubic an exact
// straight line. Straight edges can then share one SplineArray with the curved segments. From (0,
// 0) to (30, 0) the controls lie at x 10 and 20.
BezierSegment straight(vec2 a, vec2 b)
{
    return {a,
            {a.x + (b.x - a.x) / 3.f, a.y + (b.y - a.y) / 3.f},
            {a.x + 2.f * (b.x - a.x) / 3.f, a.y + 2.f * (b.y - a.y) / 3.f},
            b};
}

} // namespace

void HB_View_MultiStage::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // While a gesture runs, each redraw applies it again at the current mouse position, so the
    // picture follows the pointer between drag events. Passing false keeps a redraw from sending
    // the block.
    if (mDragKind != kDragNone && getViewMan())
    {
        // The mouse location is turned into view coordinates by adding the travel since the press
        // to the press point. Pressed at (50, 40) with absolute (450, 340) and now at (460, 335),
        // the drag gets (60, 35).
        const vecT<float> now = getViewMan()->getMouseLocation();
        dragTo({mDownPoint.x + now.x - mDownAbsolute.x, mDownPoint.y + now.y - mDownAbsolute.y}, false);
    }
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(b);
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    // Has to come before the drawing helpers, since screenX, screenY and mPlot all refer to this
    // area.
    updatePlotArea();
    for (int mode = 0; mode < 3; ++mode)
        if (mode != mEditMode) drawIcon(context, mode, mAlphaIconOff / 100.f);
    drawStrip(context);
    drawPhase(context);
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
    // The active icon follows drawStrip because that call fills everything below the strip. The
    // range test keeps the mode a valid index into mIconRects.
    if (mEditMode >= 0 && mEditMode < 3) drawIcon(context, mEditMode, 1.f);
    const HB_MultiStageBlock& shownBlock = mBlocks[static_cast<size_t>(mShown)];
    int count = shownBlock.numSegments;
    // The count indexes the points and segments of the block, so an oversized one is logged and
    // replaced by 4 for this drawing only; the block keeps its value.
    if (count > HB_MultiStageBlock::kMaxSegments)
    {
        HB_STD::debugPrint("oh - env[ %d ].numSegments %d", mShown, count);
        count = 4;
    }
    drawFill(context, count);
    drawGrid(context);
    // Set once for all the other envelopes: drawEnvelope strokes in the current colour and, with
    // bent at -1, never changes it.
    if (HB_Colour* shade = getColour(kColourShadeEnv)) context->setColour(shade);
    for (int e = 0; e < kEnvelopes; ++e)
    {
        const HB_MultiStageBlock& other = mBlocks[static_cast<size_t>(e)];
        // Left out are the shown envelope, which is drawn later on top, envelopes whose block port
        // has no parameter, and those with an inactive source. Envelope 5 is looked up at port 9,
        // since blockPort skips 4 to 7.
        if (e == mShown || !getParamInfo(blockPort(e)) || !mSourceActive[static_cast<size_t>(e)]) continue;
        if (other.numSegments > HB_MultiStageBlock::kMaxSegments)
        {
            HB_STD::debugPrint("env[ %d ].numSegments %d", e, other.numSegments);
            continue;
        }
        drawEnvelope(context, other, other.numSegments, -1);
    }
    HB_Colour* line = getColour(kColourLine);
    HB_Colour* off = getColour(kColourOffLine);
    HB_Colour* segmentColour = !mSourceActive[static_cast<size_t>(mShown)] && off ? off : line;
    if (segmentColour) context->setColour(segmentColour);
    drawEnvelope(context, shownBlock, count, mDragKind == kDragBend ? mHoveredSegment : -1);
    drawDots(context, count);
    context->restoreState();
}

// Lays the icons out from the lower left corner, each offset by its own width times the mode: at
// width 20, mode 2 starts 50 to the right of the edge. The rectangle is stored as drawn; without a
// graphic the former one stays.
void HB_View_MultiStage::drawIcon(HB_Context* context, int mode, float opacity)
{
    HB_Graphic* icon = getGraphic(kGraphicEnvDrag0 + mode);
    if (!icon) return;
    const HB_Rect& b = getBounds();
    const float w = icon->getWidth(), h = icon->getHeight();
    const HB_Rect r{b.x + 10.f + static_cast<float>(mode) * w, b.y + b.h - h - 3.f, w, h};
    icon->draw(context, r, nullptr, nullptr, 1.f, 0.f, opacity);
    mIconRects[static_cast<size_t>(mode)] = r;
}

void HB_View_MultiStage::drawStrip(HB_Context* context)
{
    HB_Colour* background = getColour(kColourBackground);
    if (!background) return;
    const HB_Rect& b = getBounds();
    HB_Colour* loopColour = getColour(kColourLoopRegion);
    // With no loop colour there is no strip and neither of the two lines, just one fill of the
    // whole view.
    if (!loopColour)
    {
        context->setColour(background);
        context->fillRect(b);
        return;
    }
    HB_Colour* select = getColour(kColourSelectLoop);
    HB_Colour* region =
        (mDragKind == kDragLoopStart || mDragKind == kDragLoopEnd) && select ? select : loopColour;
    const HB_MultiStageBlock& blk = mBlocks[static_cast<size_t>(mShown)];
    // Both ends of the range are valid, as a block with kMaxSegments segments has one more point
    // than segments.
    const auto loopIndex = [](int32_t i) { return std::clamp(i, 0, HB_MultiStageBlock::kMaxSegments); };
    const float xs = screenX(blk.points[loopIndex(blk.loopStart)].x),
                xe = screenX(blk.points[loopIndex(blk.loopEnd)].x);
    const float right = b.x + b.w;
    // An empty loop has no width to fill, so a triangle pointing down marks its point. The margin
    // of 8 is half its width, which lets it slide out at the edges instead of vanishing.
    if (blk.loopStart == blk.loopEnd)
    {
        context->setColour(background);
        context->fillRect({b.x, b.y, b.w, 12.f});
        if (b.x - 8.f < xs && xs < right + 8.f)
        {
            const vec2 marker[3] = {{xs - 8.f, b.y + 2.f}, {xs, b.y + 11.f}, {xs + 8.f, b.y + 2.f}};
            context->setColour(region);
            context->fillPath(marker, 3, nullptr);
        }
    }
    else
    {
        // The strip is painted in up to three pieces: before, inside and after the loop, each cut
        // to the view. For a view from 0 to 200 and a loop from 50 to 120 they are 0-50, 50-120
        // and 120-200.
        context->setColour(background);
        if (xs > b.x) context->fillRect({b.x, b.y, std::min(xs, right) - b.x, 12.f});
        if (xe > b.x && xs < right)
        {
            const float left = std::max(b.x, xs);
            context->setColour(region);
            // At least 2 wide, so a very short loop stays visible.
            context->fillRect({left, b.y, std::max(std::min(right, xe) - left, 2.f), 12.f});
        }
        context->setColour(background);
        if (xe < right) context->fillRect({std::max(b.x, xe), b.y, right - std::max(b.x, xe), 12.f});
    }
    HB_Colour* grid = getColour(kColourGrid);
    if (grid)
    {
        context->setColour(grid);
        context->drawLine({b.x + 1.5f, b.y + 11.5f}, {right - 0.5f, b.y + 11.5f}, 0.5f);
    }
    context->setColour(background);
    context->fillRect({b.x, b.y + 12.f, b.w, b.h - 12.f});
    if (grid)
    {
        context->setColour(grid);
        context->drawLine({b.x + 1.5f, b.y + b.h - 15.5f}, {right - 0.5f, b.y + b.h - 15.5f}, 0.5f);
    }
}

void HB_View_MultiStage::drawPhase(HB_Context* context)
{
    HB_Colour* phase = getColour(kColourPhaseLine);
    if (mPointerMode == 0 || !phase || mLastPhase < 0.f) return;
    // Truncating and adding a half centres the line on a pixel column: 103.7 becomes 103.5.
    const float x = std::trunc(screenX(mLastPhase)) + 0.5f;
    context->setColour(phase);
    context->drawLine({x, mPlot.y + 1.5f}, {x, mPlot.y + mPlot.h - 3.f}, 1.f);
}

void HB_View_MultiStage::drawFill(HB_Context* context, int count)
{
    HB_Colour* fill = getColour(kColourFill);
    const HB_MultiStageBlock& b = mBlocks[static_cast<size_t>(mShown)];
    // Written as a negated comparison so that NaN times are rejected along with an envelope of no
    // width.
    if (!fill || count < 1 || !(b.points[count].x > b.points[0].x)) return;
    SplineArray outline;
    for (int k = 0; k < count; ++k)
    {
        const HB_MultiStageSegmentCurve c = multiStageSegmentCurve(b, k);
        outline.push_back({{screenX(c.p0.x), screenY(c.p0.y)},
                           {screenX(c.c1.x), screenY(c.c1.y)},
                           {screenX(c.c2.x), screenY(c.c2.y)},
                           {screenX(c.p3.x), screenY(c.p3.y)}});
    }
    const float bottom = mPlot.y + mPlot.h;
    const vec2 end{screenX(b.points[count].x), screenY(b.points[count].y)};
    const vec2 start{screenX(b.points[0].x), screenY(b.points[0].y)};
    // The outline is closed down to the bottom, back to the start and up again. An end already on
    // the bottom needs no vertical edge.
    if (end.y != bottom) outline.push_back(straight(end, {end.x, bottom}));
    outline.push_back(straight({end.x, bottom}, {start.x, bottom}));
    if (start.y != bottom) outline.push_back(straight({start.x, bottom}, start));
    context->setColour(fill);
    context->fillCurvePath(outline);
}

void HB_View_MultiStage::drawGrid(HB_Context* context)
{
    const int first = static_cast<int>(std::trunc(mViewOffset)),
              last = static_cast<int>(std::trunc(mViewOffset + mViewRange));
    int span = last - first, step = 1;
    // Doubles the label step until at most 24 remain. The test reads span before it is halved, so
    // 30 gives step 2, while 60 goes through 30 to 15 and gives step 4.
    if (span > 24)
        for (bool more = true; more;)
        {
            more = span > 49;
            step *= 2;
            span /= 2;
        }
    context->setFontSize(9.f);
    HB_Colour* grid = getColour(kColourGrid);
    HB_Colour* text = getColour(kColourText);
    for (int i = first; i <= last; ++i)
    {
        const float x = screenX(static_cast<float>(i));
        // Every unit gets a grid line, but only multiples of step reach up into the strip and may
        // carry a label.
        const bool major = i % step == 0;
        if (grid)
        {
            context->setColour(grid);
            context->drawLine({x + 0.5f, mPlot.y + mPlot.h + 0.5f},
                              {x + 0.5f, (major ? mPlot.y - 12.f : mPlot.y) + 0.5f}, 0.5f);
        }
        // Labels that would start in the last 16 of the plot are dropped. Numbers count from one,
        // so step 4 shows 1, 5, 9.
        if (major && x <= mPlot.x + mPlot.w - 16.f && text)
        {
            char label[16];
            std::snprintf(label, sizeof label, "%d", i + 1);
            context->setColour(text);
            context->drawText(label, {x + 3.5f, mPlot.y - 12.f, 32.f, 12.f}, 0, 0);
        }
    }
}

void HB_View_MultiStage::drawEnvelope(HB_Context* context, const HB_MultiStageBlock& b, int count, int bent)
{
    HB_Colour* select = getColour(kColourSelectDot);
    // Same choice as in draw for the shown envelope, so the colour restored after the bent segment
    // matches its neighbours.
    HB_Colour* line = !mSourceActive[static_cast<size_t>(mShown)] && getColour(kColourOffLine)
                          ? getColour(kColourOffLine)
                          : getColour(kColourLine);
    for (int k = 0; k < count && k < HB_MultiStageBlock::kMaxSegments; ++k)
    {
        const HB_MultiStageSegmentCurve c = multiStageSegmentCurve(b, k);
        SplineArray segment{{{screenX(c.p0.x), screenY(c.p0.y)},
                             {screenX(c.c1.x), screenY(c.c1.y)},
                             {screenX(c.c2.x), screenY(c.c2.y)},
                             {screenX(c.p3.x), screenY(c.p3.y)}}};
        if (k == bent && select) context->setColour(select);
        context->strokeCurvePath(segment, false, mLineWidth);
        if (k == bent && line) context->setColour(line); // the segment colour again
    }
}

void HB_View_MultiStage::drawDots(HB_Context* context, int count)
{
    const HB_MultiStageBlock& b = mBlocks[static_cast<size_t>(mShown)];
    const float s = mDotSize;
    // Inclusive bound, because count segments have count + 1 points.
    for (int i = 0; i <= count && i <= HB_MultiStageBlock::kMaxSegments; ++i)
    {
        const float cx = screenX(b.points[i].x), cy = screenY(b.points[i].y);
        const HB_Rect r{cx - s / 2.f, cy - s / 2.f, s, s};
        // Skips only dots wholly outside the plot; one that overlaps its edge is still drawn.
        if (r.x + r.w < mPlot.x || r.y > mPlot.y + mPlot.h || r.y + r.h < mPlot.y || r.x > mPlot.x + mPlot.w)
            continue;
        HB_Colour* colour = getColour(kColourDot);
        // Selection wins over a loop point, and either falls back when its colour is not set.
        if (i == mSelectedPoint && getColour(kColourSelectDot))
            colour = getColour(kColourSelectDot);
        else if ((i == b.loopStart || i == b.loopEnd) && getColour(kColourLoopPoint))
            colour = getColour(kColourLoopPoint);
        if (colour) context->setColour(colour);
        if (mDotShape == 1)
            context->fillCircle({cx, cy}, s / 2.f);
        else
            context->fillRect(r);
    }
}
