/*
 * Lays out the source, target and morphed frames, matches the two curves' points and draws the
 * morph between them. setFrame binds the curves and attaches one shared morph data record to the
 * five strategies; draw then picks a strategy, rebuilds the match table and derives both the match
 * lines and the morphed curve from it. Morph type and easing are stored on the source curve, so
 * setToolCode writes there and the next draw picks the change up. The amount is controller state:
 * draw uses a new amount at once, while the morphed frame's rectangle follows at the next
 * setFrame.
 */
#include "Controls/CurveEditor/Controllers/UNO_Curve_MorphController.h"

#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

using UnoSpline::Array;

namespace
{

// The view's colour slots the styles read.
enum MorphColourSlot
{
    kMorphSlotBackground = 0,
    kMorphSlotGrid = 2,
    kMorphSlotLine = 7,
    kMorphSlotLineShadow = 10,
    kMorphSlotGridThick = 19,
    kMorphSlotGridBand = 21,
};

constexpr uint32_t kMatchRGBA = 0x00FFFF80u;                     // cyan at half alpha
constexpr float kMatchWidth = 1.f, kHighlightedMatchWidth = 3.f; // px
// Bounds for the number of points in an eased match line. The upper one is also the size of the
// stack array in strokeEasedRow, the lower one keeps its division by n - 1 away from zero.
constexpr int kMinPathPoints = 3, kMaxPathPoints = 62;
constexpr uint16_t kMorphSelectionFlags = UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected;

// Takes the view's colour if the slot exists and is filled, otherwise the named colour. The result
// is null when there is no view manager to ask, so code that draws with it has to allow for that.
HB_Colour* morphSlotOr(const std::vector<HB_Colour*>& slots, int slot, HB_ViewMan* viewMan, const char* fallback)
{
    if (static_cast<size_t>(slot) < slots.size() && slots[static_cast<size_t>(slot)])
        return slots[static_cast<size_t>(slot)];
    return viewMan ? viewMan->getColour(fallback) : nullptr;
}

// Gives all parts of the curve the one line colour, so selection and hover do not change the
// colour. Line width and point radius are left as they are; prepare sets them afterwards.
void fillMorphStyle(CurveStyle& style, const std::vector<HB_Colour*>& slots, HB_ViewMan* viewMan,
                    int lineSlot, const char* lineFallback)
{
    HB_Colour* line = morphSlotOr(slots, lineSlot, viewMan, lineFallback);
    style.curveColour = style.selectedSegmentColour = style.hoverSegmentColour = style.pointColour =
        style.selectedSegmentColour2 = style.selectedPointColour = style.handleColour = line;
    style.backgroundColour = morphSlotOr(slots, kMorphSlotBackground, viewMan, "grey60");
    style.gridColour = morphSlotOr(slots, kMorphSlotGrid, viewMan, "grey");
    HB_Colour* major = morphSlotOr(slots, kMorphSlotGridThick, viewMan, "grey20");
    // The fallbacks build on each other: the thick grid falls back to the plain grid colour and
    // the band to the thick grid, so the three have to be resolved in this order.
    style.majorGridColour = major ? major : style.gridColour;
    HB_Colour* band = morphSlotOr(slots, kMorphSlotGridBand, viewMan, "black");
    style.bandColour = band ? band : style.majorGridColour;
    style.showPoints = style.showSelection = true;
    style.showHandles = false;
    style.lineOverflow = style.bandTop = style.bandBottom = 0.f;
}

void clearSelection(Array* curve)
{
    if (curve) curve->clearFlags(kMorphSelectionFlags);
}

// Guards indices read from the match table before they are used on a live curve; a null curve has
// no valid point.
bool validPoint(const Array* curve, int i)
{
    return curve && i >= 0 && i < curve->pointCount();
}

// The record's ease field at offset 9288 (morphEaseIn in the model's naming) is the first control
// point of the easing segment, which the palette offers as "Ease Out"; the one at 9292 is "Ease In".
float& easeOutField(Array& curve)
{
    return curve.morphEaseIn;
}

float& easeInField(Array& curve)
{
    return curve.morphEaseOut;
}

// Palette values are whole percent; a damaged record's NaN shows as 0.
int32_t percentOf(float fraction)
{
    // The finite test comes first because clamp lets NaN through and converting NaN to an integer
    // is undefined. Infinity shows as 0 too. Other values are clamped and rounded half up: 0.375
    // gives 38, 1.4 gives 100.
    return std::isfinite(fraction)
               ? static_cast<int32_t>(std::floor(100.f * std::clamp(fraction, 0.f, 1.f) + 0.5f))
               : 0;
}

} // namespace

void UNO_Curve_MorphController::prepare(HB_ViewMan* newViewMan, const std::vector<HB_Colour*>& colours,
                                        const std::vector<HB_Graphic*>& /*graphics*/)
{
    viewMan = newViewMan;
    fillMorphStyle(sourceStyle, colours, viewMan, kMorphSlotLineShadow, "grey");
    // Without drawing settings the style keeps the sizes it already has.
    sourceStyle.lineWidth = drawing ? drawing->lineWidth : sourceStyle.lineWidth;
    sourceStyle.pointRadius = drawing ? drawing->dotRadius : sourceStyle.pointRadius;
    fillMorphStyle(morphStyle, colours, viewMan, kMorphSlotLine, "green");
    morphStyle.lineWidth = 1.f;
    morphStyle.pointRadius = 2.f;
    // Later calls only refresh the styles. Going on would rebuild the tool chains and throw the
    // user back to the morph vector tool.
    if (initialised) return;
    setupMorphToolChains();
    setToolCode(ToolCode::MorphVector, 1);
    initialised = true;
    toolCode = ToolCode::MorphVector;
}

// Runs the base setup first and then replaces the chains of four codes, so that they all move
// points with the shared point tool.
void UNO_Curve_MorphController::setupMorphToolChains()
{
    setupToolChains();
    Abstract_UNO_Edit* mover = sharedTools ? &sharedTools->pointTool : nullptr;
    for (int32_t code : {ToolCode::MoveXY, ToolCode::MoveX, ToolCode::MoveY, ToolCode::MorphVector})
        toolChains[code] = ToolChain{mover};
    // Has to follow the loop, which assigns whole chains and would wipe this tool out again.
    toolChains[ToolCode::MorphVector].morphVectorTool = &morphVectorTool;
}

float UNO_Curve_MorphController::easedAmount(float amount) const
{
    return crossfade.shapePosition(amount); // every strategy shares the morph data's source
}

void UNO_Curve_MorphController::setMorphAmount(float amount)
{
    // Written as a test for greater than zero so that NaN, which fails every comparison, ends up
    // as 0 like a negative amount. 1.7 becomes 1.
    morphAmount = amount > 0.f ? std::min(amount, 1.f) : 0.f;
}

// Binds the curves and computes the three rectangles. Either curve may be null; the morph data
// then keeps its former curves and the amount is used without easing. The selection flags of both
// curves are cleared at each call.
void UNO_Curve_MorphController::setFrame(const HB_Rect& r, Array* source, Array* target, float visibleStart,
                                         float visibleEnd)
{
    sourceFrame.curve = source;
    targetFrame.curve = target;
    clearSelection(source);
    clearSelection(target);
    if (source && target) morphData.setCurves(*source, *target);
    // All strategies point at the same record, so switching the morph type needs no new setup.
    // This has to happen before easedAmount is called below, as it reads the easing through the
    // crossfade strategy.
    for (UnoSpline::UNO_MorphLogic* logic : {static_cast<UnoSpline::UNO_MorphLogic*>(&crossfade),
                                             static_cast<UnoSpline::UNO_MorphLogic*>(&pointByPoint),
                                             static_cast<UnoSpline::UNO_MorphLogic*>(&closestXY),
                                             static_cast<UnoSpline::UNO_MorphLogic*>(&closestX),
                                             static_cast<UnoSpline::UNO_MorphLogic*>(&peaksAndValleys)})
        logic->setMorphData(&morphData);

    const float g = drawing ? drawing->curveSeparation : 10.f;
    // Two halves and the gap fill the height exactly: with r.h = 210 and g = 10, h is 100 and the
    // target frame starts 110 below the source frame.
    const float h = r.h / 2.f - g / 2.f;
    const float sourceExtent = sourceFrame.extent(), targetExtent = targetFrame.extent();
    const float larger = std::max(sourceExtent, targetExtent);
    // the longer curve gets the full width, the other its share
    const float sourceWidth = larger > 0.f ? r.w * sourceExtent / larger : r.w;
    // With r.w = 400 and extents of 1 and 0.5 the frames are 400 and 200 wide. If neither extent
    // is positive, both take the full width and the division is avoided.
    const float targetWidth = larger > 0.f ? r.w * targetExtent / larger : r.w;
    sourceFrame.rect = {r.x, r.y, sourceWidth, h};
    targetFrame.rect = {r.x, r.y + g + h, targetWidth, h};
    const float e = source && target ? easedAmount(morphAmount) : morphAmount;
    // The frame moves down in proportion to the raw amount, but its width follows the eased one,
    // matching the way strokeEasedRow bends the match lines. With h = 100 and g = 10, amount 0.5
    // puts it 55 below r.y.
    morphedFrame.rect = {r.x, r.y + (g + h) * morphAmount, sourceWidth + (targetWidth - sourceWidth) * e, h};
    morphedFrame.curve = &morphedCurve;
    for (CurveFrame* frame : {&sourceFrame, &targetFrame, &morphedFrame})
    {
        frame->visibleStart = visibleStart;
        frame->visibleEnd = visibleEnd;
    }
    setGrid(nullptr);
}

// Splits the area at the top edge of the target frame, so the gap between the frames counts as
// source. The result is never null; chain may be null if just the frame is wanted.
CurveFrame* UNO_Curve_MorphController::getActiveFrame(vecT<float> position, ToolChain* chain)
{
    ToolChain current;
    // A tool code without an entry leaves the chain empty.
    if (const auto found = toolChains.find(toolCode); found != toolChains.end()) current = found->second;
    const bool inSource = position.y < targetFrame.rect.y;
    if (chain)
    {
        *chain = ToolChain{};
        if (inSource)
            *chain = current;
        else
            chain->pointTool = current.pointTool; // morph vectors live on the source only
    }
    return inSource ? &sourceFrame : &targetFrame;
}

bool UNO_Curve_MorphController::buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                                                 std::map<int32_t, std::string>& /*titles*/)
{
    // draw marks all points of the morphed curve as selected for display; the marks are taken off
    // here and come back with the next draw.
    clearSelection(&morphedCurve);
    lastPosition = position;
    ToolChain none;
    // This menu does not go through the base class, so the active frame and the hit have to be
    // recorded here. The chain is thrown away.
    activeFrame = getActiveFrame(position, &none);
    menuHit = hitTest(*activeFrame, position);
    codes.push_back(ToolCode::Copy);
    codes.push_back(ToolCode::CopySVG);
    return true;
}

bool UNO_Curve_MorphController::mouseDown(vecT<float> position, bool shift, bool control, bool option)
{
    // Both curves lose their selection before the base class handles the click, so an earlier
    // selection in either curve does not survive a new click, even with shift held.
    clearSelection(sourceFrame.curve);
    clearSelection(targetFrame.curve);
    UNO_Curve_BaseController::mouseDown(position, shift, control, option);
    return true;
}

void UNO_Curve_MorphController::mouseDrag(vecT<float> position, float travelX, float travelY)
{
    if (activeTool)
    {
        UNO_Curve_BaseController::mouseDrag(position, travelX, travelY);
        return;
    }
    // one travel distance downwards runs the morph from source to target
    setMorphAmount(travelY < -1.f ? 1.f : -travelY);
}

// --- drawing ---

void UNO_Curve_MorphController::chooseStrategy()
{
    const int32_t type = sourceFrame.curve ? sourceFrame.curve->morphType : -1;
    // Indexed by the stored morphType, so this order is part of the curve data's meaning and
    // differs from the list in setFrame. Type 3, for example, selects closestXY.
    UnoSpline::UNO_MorphLogic* const byType[UnoSpline::kNumMorphTypes] = {
        &crossfade, &pointByPoint, &closestX, &closestXY, &peaksAndValleys};
    // An unknown type keeps the strategy of the last draw. Either way strategy is set afterwards,
    // which draw relies on when it uses it without a test.
    if (type >= 0 && type < UnoSpline::kNumMorphTypes)
        strategy = byType[type];
    else if (!strategy)
        strategy = &crossfade; // a damaged first curve: the engine's own first choice
}

void UNO_Curve_MorphController::updateMorphedCurve(float amount)
{
    // Without a strategy or curves, morphedCurve keeps its last result.
    if (strategy && strategy->hasCurves()) strategy->morphShaped(morphedCurve, amount);
}

void UNO_Curve_MorphController::draw(HB_Context* context)
{
    Array* source = sourceFrame.curve;
    Array* target = targetFrame.curve;
    if (!source || !target) return;
    chooseStrategy();
    // The order matters: the match table is computed from the curves set here, and both
    // drawMatches and the morphed curve depend on it.
    morphData.setCurves(*source, *target);
    strategy->createMatchTable();
    if (sourceStyle.backgroundColour)
    {
        context->setColour(sourceStyle.backgroundColour);
        context->fillRect(sourceFrame.rect);
        context->fillRect(targetFrame.rect);
    }
    drawCurveLine(sourceStyle, context, sourceFrame, -1, -1);
    drawCurveLine(sourceStyle, context, targetFrame, -1, -1);

    // A morph vector belongs to a source point, so hovering one widens that point's match lines as
    // well. On the target only hovering a point counts.
    const bool overSource = hoverCurve == source, overTarget = hoverCurve == target;
    const bool pointOrVector = hoverKind == 1 || hoverKind == 4;
    drawMatches(context, overSource && pointOrVector ? hoverPoint : -1,
                overTarget && hoverKind == 1 ? hoverPoint : -1);
    drawCurvePoints(sourceStyle, context, sourceFrame, overSource ? hoverPoint : -1,
                    overSource ? hoverKind : 0);
    drawCurvePoints(sourceStyle, context, targetFrame, overTarget && hoverKind == 1 ? hoverPoint : -1,
                    overTarget && hoverKind == 1 ? 1 : 0);

    updateMorphedCurve(morphAmount);
    // The flags are for display and touch only the morphed curve, never the user's curves.
    for (int i = 0; i < morphedCurve.pointCount(); ++i)
        morphedCurve.points[i].flags |= UnoSpline::kFlagSelected;
    drawCurveLine(morphStyle, context, morphedFrame, -1, -1);
    drawCurvePoints(morphStyle, context, morphedFrame, -1, 0);
    drawMorphVectors(morphStyle, context, sourceFrame, overSource ? hoverPoint : -1,
                     overSource ? hoverKind : 0);
}

void UNO_Curve_MorphController::drawMatches(HB_Context* context, int highlightedSource, int highlightedTarget)
{
    const Array* source = morphData.source;
    const Array* target = morphData.target;
    if (!source || !target) return;
    context->setRGBA32(kMatchRGBA);
    const float sourceExtent = sourceFrame.extent(), targetExtent = targetFrame.extent();
    // With both ease values at zero the morph runs linearly, so straight lines show it exactly.
    const bool eased = !(source->morphEaseIn == 0.f && source->morphEaseOut == 0.f);
    // Keeps a wrong count from reading past the table; rows naming points that do not exist are
    // skipped below.
    const int rows = std::clamp(morphData.matchCount, 0, UnoSpline::UNO_MorphLogic::kMatchRows);
    for (int row = 0; row < rows; ++row)
    {
        const int s = morphData.matches[row].sourceIndex, t = morphData.matches[row].targetIndex;
        if (!validPoint(source, s) || !validPoint(target, t)) continue;
        const UnoSpline::Point& a = source->points[s];
        const UnoSpline::Point& b = target->points[t];
        const vecT<float> p = sourceFrame.toPixel({a.XY.x, a.XY.y}, sourceExtent);
        const float width =
            s == highlightedSource || t == highlightedTarget ? kHighlightedMatchWidth : kMatchWidth;
        if (!eased || a.XY.x == b.XY.x)
        {
            context->drawLine(p, targetFrame.toPixel({b.XY.x, b.XY.y}, targetExtent), width);
            continue;
        }
        // the target point as it would stand in a frame as wide as the source's
        strokeEasedRow(context, p, sourceFrame.toPixel({b.XY.x, b.XY.y}, targetExtent), width);
    }
}

// Draws the way a point takes during the morph. Both p and q lie in the source frame: the step
// from p to q follows the easing, while the drop to the target frame grows evenly. With a drop of
// 110 the middle point is lowered by 55, whatever the easing.
void UNO_Curve_MorphController::strokeEasedRow(HB_Context* context, vecT<float> p, vecT<float> q, float width)
{
    const float distance = std::fabs(p.x - q.x);
    // Uses one point per two pixels of horizontal distance: 80 px gives 40 points, 4 px the
    // minimum of 3, 500 px the maximum of 62. Capping the distance before the cast keeps the
    // conversion in range, and a distance that is not finite counts as 0.
    const int half = std::isfinite(distance) ? static_cast<int>(std::min(distance, 1000.f)) / 2 : 0;
    const int n = std::clamp(half, kMinPathPoints, kMaxPathPoints);
    const float drop = targetFrame.rect.y - sourceFrame.rect.y;
    vec2 path[kMaxPathPoints];
    for (int j = 0; j < n; ++j)
    {
        const float s = static_cast<float>(j) / static_cast<float>(n - 1);
        const float u = strategy ? strategy->shapePosition(s) : s;
        path[j] = {p.x + (q.x - p.x) * u, p.y + (q.y - p.y) * u + s * drop};
    }
    context->strokePath(path, n, false, width);
}

// Draws a line from each point flagged with a morph vector to the vector's end, with a dot there.
// Hover kind 4 adds a ring around the dot: a point radius of 2 gives a ring of radius 4 and width
// 1.
void UNO_Curve_MorphController::drawMorphVectors(const CurveStyle& style, HB_Context* context,
                                                 const CurveFrame& frame, int hoveredPoint, int hoverKindNow)
{
    const Array* curve = frame.curve;
    if (!curve) return;
    const float e = frame.extent();
    for (int i = 0; i < curve->pointCount(); ++i)
    {
        const UnoSpline::Point& point = curve->points[i];
        if (!(point.flags & UnoSpline::kFlagMorphVector)) continue;
        const vecT<float> from = frame.toPixel({point.XY.x, point.XY.y}, e);
        const vecT<float> end = frame.toPixel({point.MV.x, point.MV.y}, e);
        if (style.selectedSegmentColour2) context->setColour(style.selectedSegmentColour2);
        context->drawLine(from, end, 1.f);
        if (style.selectedPointColour) context->setColour(style.selectedPointColour);
        context->fillCircle(end, style.pointRadius);
        if (hoverKindNow == 4 && i == hoveredPoint)
            context->strokeCircle(end, 2.f * style.pointRadius, style.pointRadius / 2.f);
    }
}

// --- codes and palette ---

bool UNO_Curve_MorphController::setToolCode(int32_t code, int32_t value)
{
    // Codes beyond the tool range belong to the base class alone, including the result.
    if (code >= ToolCode::kNumCodes) return UNO_Curve_BaseController::setToolCode(code, value);
    // If no copy tool is found, the code falls through to the base class like the others.
    if (code == ToolCode::Copy)
        if (UNO_Function_Tool* tool = findFunctionTool(code))
        {
            tool->curve = getCurve(); // the morph result, not the source
            tool->execute();
            return true;
        }
    UNO_Curve_BaseController::setToolCode(code, value);
    Array* source = sourceFrame.curve;
    if (!source) return true;
    // Palette values are whole percent, the curve stores fractions: 40 becomes 0.4, and 130 is
    // held at 1.
    const float fraction = std::clamp(static_cast<float>(value) / 100.f, 0.f, 1.f);
    if (code == ToolCode::MorphEaseIn) easeInField(*source) = fraction;
    if (code == ToolCode::MorphEaseOut) easeOutField(*source) = fraction;
    // A type outside the list is ignored, leaving the curve's former type in place.
    if (code == ToolCode::MorphType && value >= 0 && value < UnoSpline::kNumMorphTypes)
        source->morphType = value;
    return true;
}

void UNO_Curve_MorphController::updatePaletteItems(std::vector<PaletteItem>& items)
{
    // The base class fills the items first, so that the changes below have the last word.
    UNO_Curve_BaseController::updatePaletteItems(items);
    Array* source = sourceFrame.curve;
    for (PaletteItem& item : items)
    {
        switch (item.id)
        {
        case ToolCode::MorphType:
            item.visible = item.enabled = true;
            // Without a source curve the item keeps the value the base class left in it.
            if (source) item.value = source->morphType;
            break;
        case ToolCode::MorphEaseOut:
        case ToolCode::MorphEaseIn:
            item.visible = item.enabled = true;
            if (source)
                item.value = percentOf(item.id == ToolCode::MorphEaseOut ? easeOutField(*source)
                                                                         : easeInField(*source));
            break;
        case ToolCode::HarmonicGrid:
        case ToolCode::GX:
            item.visible = item.enabled = false;
            break;
        default:
            break;
        }
    }
}
