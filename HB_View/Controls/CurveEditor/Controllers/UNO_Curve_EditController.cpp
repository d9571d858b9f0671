/*
 * Edits a curve and the guide curves laid over it, and sends drawing, keys and palette commands to
 * whichever is being edited. Two frames share the same geometry; editingGuide picks the guide's
 * frame, and the guide methods see to it that a guide is edited only while it is shown. prepare
 * resolves colours and styles on every call but builds the tool chains once, and setFrame supplies
 * the rectangle and the main curve that draw and the gestures work on. setToolCode writes the
 * snapping, guide, handle and closing state, and updatePaletteItems reads the same state back as
 * check marks.
 */
#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"
#include "Controls/CurveEditor/Grids/Abstract_UNO_Grid.h"
#include "Controls/CurveEditor/Tools/UNO_EditTools.h"
#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Selection.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>

using UnoSpline::Array;

namespace
{

constexpr int kKeyEscape = 27;
constexpr uint32_t kKeyShift = 0x1;
constexpr float kKeyStep = 0.1f;             // Y per "+" or "-" without a grid
constexpr float kMinGridSpacingPx = 8.f;     // columns closer than this draw majors only
constexpr uint32_t kFeedbackRGBA = 0xFFFFFF20u; // white at alpha 0x20

// A slot that is negative, beyond the list or null falls back to the named colour. Without a view
// manager the result is null, which draw checks for the background.
HB_Colour* colourFrom(const std::vector<HB_Colour*>& slots, int slot, HB_ViewMan* viewMan, const char* fallback)
{
    if (slot >= 0 && static_cast<size_t>(slot) < slots.size() && slots[static_cast<size_t>(slot)])
        return slots[static_cast<size_t>(slot)];
    return viewMan ? viewMan->getColour(fallback) : nullptr;
}

// Goes through a temporary CurveFrame so that the extent follows the same rule as drawing. The
// const_cast is needed because the frame's curve pointer is not const.
float extentOf(const Array* curve)
{
    CurveFrame frame;
    frame.curve = const_cast<Array*>(curve);
    return frame.extent();
}

} // namespace

void UNO_Curve_EditController::prepare(HB_ViewMan* newViewMan, const std::vector<HB_Colour*>& colours,
                                       const std::vector<HB_Graphic*>& graphics)
{
    viewMan = newViewMan;
    lineColour = colourFrom(colours, kSlotLine, viewMan, "green");
    guide1Colour = colourFrom(colours, kSlotGuide1, viewMan, "blue");
    guide2Colour = colourFrom(colours, kSlotGuide2, viewMan, "yellow");
    guide3Colour = colourFrom(colours, kSlotGuide3, viewMan, "red");
    backgroundColour = colourFrom(colours, kSlotBackground, viewMan, "grey60");
    const auto graphic = [&graphics](int slot)
    { return static_cast<size_t>(slot) < graphics.size() ? graphics[static_cast<size_t>(slot)] : nullptr; };
    loopStartGraphic = graphic(kLoopStartGraphicSlot);
    loopEndGraphic = graphic(kLoopEndGraphicSlot);
    // Must come before the style is filled, because it sets editedCurveColour, which
    // fillEditedCurveStyle receives.
    applyColourRule();
    const CurveStyleSources sources{&colours, viewMan, drawing, loopStartGraphic, loopEndGraphic};
    fillEditedCurveStyle(curveStyle, sources, editedCurveColour, showHandles);
    fillOtherCurveStyle(otherStyle, sources);
    // Later calls refresh colours, graphics and styles only, so a tool chosen since the first call
    // stays active.
    if (initialised) return;
    setupEditToolChains();
    setToolCode(ToolCode::ArrowTool, 1);
    initialised = true;
    toolCode = ToolCode::ArrowTool;
}

void UNO_Curve_EditController::applyColourRule()
{
    HB_Colour* const byGuide[] = {guide1Colour, guide2Colour, guide3Colour};
    // While a guide is edited its index picks the colour: index 1 gives guide2Colour. With no
    // guide being edited, or an index past 2, the result is lineColour.
    editedCurveColour = editingGuide && guideIndex >= 0 && guideIndex < 3 ? byGuide[guideIndex] : lineColour;
    curveStyle.curveColour = editedCurveColour;
}

void UNO_Curve_EditController::setFrame(const HB_Rect& rect, Array* curve, Array* /*secondCurve*/,
                                        float visibleStart, float visibleEnd)
{
    // Both frames get the same geometry, so guide and curve lie exactly over each other and
    // switching between them moves nothing. The guide frame's curve is not set here; showGuide
    // does that.
    for (CurveFrame* frame : {&curveFrame, &guideFrame})
    {
        frame->rect = rect;
        frame->visibleStart = visibleStart;
        frame->visibleEnd = visibleEnd;
        if (drawing)
        {
            frame->regionOffset = drawing->regionOffset;
            frame->regionSize = drawing->regionSize;
            frame->regionHandleSpread = drawing->regionHandleSpread;
            frame->regionHandleWidth = drawing->regionHandleWidth;
        }
    }
    curveFrame.curve = curve;
}

CurveFrame* UNO_Curve_EditController::getActiveFrame(vecT<float> /*position*/, ToolChain* chain)
{
    if (chain)
    {
        if (const auto found = toolChains.find(toolCode); found != toolChains.end()) *chain = found->second;
        // Hidden handles get a null tool, so mouseDown and mouseMoved skip a handle hit and pass
        // on to the next kind of hit.
        chain->handleTool = showHandles && editTools ? &editTools->pointHandleTool : nullptr;
        const bool envelope = curveFrame.curve && (curveFrame.curve->modeBits & UnoSpline::kModeLoopRegion);
        chain->regionTool = envelope && sharedTools ? &sharedTools->regionTool : nullptr;
    }
    return editingGuide && guideShown ? &guideFrame : &curveFrame;
}

Array* UNO_Curve_EditController::getActiveCurve()
{
    return editingGuide ? guideFrame.curve : curveFrame.curve;
}

// --- guides ---

void UNO_Curve_EditController::showGuide(int i)
{
    if (i < 0 || static_cast<size_t>(i) >= guides.size()) return;
    guideFrame.curve = guides[static_cast<size_t>(i)];
    guideIndex = i;
    guideShown = editingGuide = true;
    applyColourRule();
}

void UNO_Curve_EditController::hideGuide()
{
    guideShown = editingGuide = false;
    applyColourRule();
}

void UNO_Curve_EditController::toggleGuideEditing()
{
    if (!guideShown || guideIndex < 0 || static_cast<size_t>(guideIndex) >= guides.size()) return;
    editingGuide = !editingGuide;
    // The pointer is fetched again, so a list changed since showGuide does not leave the frame on
    // an old curve.
    guideFrame.curve = guides[static_cast<size_t>(guideIndex)];
    applyColourRule();
}

// --- drawing ---

void UNO_Curve_EditController::draw(HB_Context* context)
{
    CurveFrame& f = editedFrame();
    if (backgroundColour)
    {
        context->setColour(backgroundColour);
        context->fillRect(f.rect);
    }
    // Painted back to front: region, the curve not being edited, grid, edited line, points, then
    // the tool's feedback on top.
    drawCurveLoopRegion(curveStyle, context, f);
    if (guideShown) drawCurveLine(otherStyle, context, editingGuide ? curveFrame : guideFrame, -1, -1);
    if (grid && f.rect.w > 0.f)
    {
        const float e = f.extent();
        // The first argument is the width of 8 px in curve units. With an extent of 4, half of it
        // visible and 800 px of width that is 4 * 0.5 * 8 / 800 = 0.02. The width test above
        // guards the division.
        grid->prepare(e * (f.visibleEnd - f.visibleStart) * kMinGridSpacingPx / f.rect.w, e);
    }
    drawCurveGrid(curveStyle, context, f, grid);
    int32_t highlightStart = -1, highlightEnd = -1;
    if (draggingSegment)
        highlightStart = gestureHit.segmentStart, highlightEnd = gestureHit.segmentEnd;
    else if (hoverKind == 5)
        highlightStart = hoverSegmentStart, highlightEnd = hoverSegmentEnd;
    drawCurveLine(curveStyle, context, f, highlightStart, highlightEnd);
    drawCurvePoints(curveStyle, context, f, hoverPoint, hoverKind);
    HB_Rect feedback{};
    if (activeTool && activeTool->getFeedbackRect(feedback))
    {
        const float e = f.extent();
        const vecT<float> a = f.toPixel({feedback.x, feedback.y}, e);
        const vecT<float> b = f.toPixel({feedback.x + feedback.w, feedback.y + feedback.h}, e);
        context->setRGBA32(kFeedbackRGBA);
        context->fillRect(HB_Rect::fromCorners(a, b));
    }
}

// --- keys ---

bool UNO_Curve_EditController::handleKey(int key, uint32_t modifiers)
{
    CurveFrame& f = editedFrame();
    Array* curve = f.curve;
    if (!curve) return false;
    for (const auto& [code, tool] : functionTools)
    {
        // Modifiers must match exactly, and key code 0 means no shortcut. These shortcuts are
        // tried before the fixed keys below, so a tool bound to Escape or 'g' takes precedence; if
        // two tools share a key, the lower code wins.
        if (tool->keyCode == 0 || tool->keyCode != key || static_cast<uint32_t>(tool->keyModifiers) != modifiers)
            continue;
        // The points are put in order before the tool runs and again after it, so that its edits
        // leave a sorted, numbered curve; sanitize comes last.
        curve->sortByX();
        curve->renumber();
        tool->curve = curve;
        tool->execute();
        curve->sortByX();
        curve->renumber();
        curve->sanitize();
        return true;
    }
    if (key == kKeyEscape)
    {
        curve->clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
        curve->sanitize();
        return true;
    }
    if (key == '+' || key == '-')
    {
        float step = key == '+' ? kKeyStep : -kKeyStep;
        // With 5 rows the step is 0.1 / 4 = 0.025, and shift makes it 0.0025. The test for at
        // least 2 rows keeps the divisor from being zero.
        if (grid && grid->getNumRows() >= 2) step /= static_cast<float>(grid->getNumRows() - 1);
        if (modifiers & kKeyShift) step *= 0.1f;
        curve->moveSelection(UnoSpline::kMoveBetweenNeighbours, {0.f, step});
        updatePointText();
        return true;
    }
    return handleGuideKey(key, modifiers);
}

bool UNO_Curve_EditController::handleGuideKey(int key, uint32_t modifiers)
{
    const bool shift = (modifiers & kKeyShift) != 0;
    if (key == 'G' || (key == 'g' && shift))
    {
        if (!guideShown)
            showGuide(0);
        else
            toggleGuideEditing();
        applyColourRule();
        return true;
    }
    if (key != 'g') return false;
    if (!guideShown)
        showGuide(0);
    else if (!editingGuide)
        hideGuide();
    else
    {
        // From an edited guide the index runs 0, 1, 2 and back to 0; the size test below keeps the
        // list from being read past its end.
        const int next = guideIndex > 1 ? 0 : guideIndex + 1;
        HB_STD::debugPrint("Setting Guide %d %d", next, 1);
        if (guides.size() > static_cast<size_t>(next))
        {
            guideFrame.curve = guides[static_cast<size_t>(next)];
            guideIndex = next;
        }
    }
    // The cycling branch changes guideIndex without going through showGuide, so the colour has to
    // be brought up to date here.
    applyColourRule();
    return true;
}

void UNO_Curve_EditController::updatePointText()
{
    const Array* curve = editedFrame().curve;
    if (!curve) return;
    int selected = 0;
    for (int i = 0; i < curve->pointCount(); ++i) selected += (curve->points[i].flags & UnoSpline::kFlagSelected) ? 1 : 0;
    // With none or several points selected the texts are left as they are, since one pair of
    // coordinates could not describe them.
    if (selected != 1) return;
    const UnoSpline::PointRange r = curve->region();
    for (int i = r.first; i < r.end; ++i)
    {
        const UnoSpline::Point& p = curve->points[i];
        if (!(p.flags & UnoSpline::kFlagSelected)) continue;
        vecT<float> at{std::max(p.XY.x, 0.f), std::clamp(p.XY.y, 0.f, 1.f)};
        if (grid) at = grid->toGridPosition(nullptr, at);
        setInfoLine(infoLine2, "%f|%f", at.x, at.y);
        HB_STD::sprintv(infoLine1, "Point");
    }
}

// --- codes and palette ---

bool UNO_Curve_EditController::setToolCode(int32_t code, int32_t value)
{
    // The base result is ignored: codes from kNumCodes up end after it with true, and lower ones
    // go on to update the state held here.
    UNO_Curve_BaseController::setToolCode(code, value);
    if (code >= ToolCode::kNumCodes) return true;
    const bool on = value != 0;
    Array* curve = curveFrame.curve;
    switch (code)
    {
    case ToolCode::GridSnapXY:
        snapX = snapY = on;
        break;
    // Choosing one axis switches the other off; with value 0 snapping is off on both.
    case ToolCode::GridSnapX:
        snapX = on;
        snapY = false;
        break;
    case ToolCode::GridSnapY:
        snapX = false;
        snapY = on;
        break;
    case ToolCode::EditGuide:
        toggleGuideEditing();
        break;
    case ToolCode::Guide1:
    case ToolCode::Guide2:
    case ToolCode::Guide3:
        // The guide codes must be consecutive, as the difference to Guide1 is the list index.
        // Switching any of the three off hides whichever guide is shown.
        if (on)
            showGuide(code - ToolCode::Guide1);
        else
            hideGuide();
        break;
    case ToolCode::Handles:
        showHandles = on;
        break;
    case ToolCode::CloseShapeLeft:
    case ToolCode::CloseShapeRight:
        if (!curve) break;
        // closed at one end only: the two close codes exclude each other
        curve->modeBits &= ~(UnoSpline::kModeWrapStart | UnoSpline::kModeWrapEnd);
        if (on) curve->modeBits |= code == ToolCode::CloseShapeLeft ? UnoSpline::kModeWrapStart : UnoSpline::kModeWrapEnd;
        break;
    default:
        break;
    }
    return true;
}

void UNO_Curve_EditController::updatePaletteItems(std::vector<PaletteItem>& items)
{
    UNO_Curve_BaseController::updatePaletteItems(items);
    const Array* curve = curveFrame.curve;
    const bool envelope = curve && (curve->modeBits & UnoSpline::kModeLoopRegion);
    // Without a curve both are false, so the items for either kind are hidden.
    const bool waveform = curve && !envelope;
    Array* active = getActiveCurve();
    // Stays true for a curve without points, which disables the expand and move items just as a
    // full selection does; a null curve disables them through active.
    bool allSelected = active != nullptr;
    for (int i = 0; active && i < active->pointCount(); ++i)
        allSelected = allSelected && (active->points[i].flags & UnoSpline::kFlagSelected);
    const auto set = [](PaletteItem& item, bool shown, bool enabled, bool checked)
    {
        item.visible = shown;
        item.enabled = enabled;
        item.checked = checked;
    };
    for (PaletteItem& item : items)
    {
        switch (item.id)
        {
        case ToolCode::GridSnapXY: set(item, true, true, snapX && snapY); break;
        case ToolCode::GridSnapX: set(item, true, true, snapX && !snapY); break;
        case ToolCode::GridSnapY: set(item, true, true, snapY && !snapX); break;
        case ToolCode::GX:
        case ToolCode::GY: item.visible = item.enabled = true; break;
        case ToolCode::EditGuide: set(item, true, true, editingGuide); break;
        case ToolCode::Guide1:
        case ToolCode::Guide2:
        case ToolCode::Guide3: set(item, true, true, guideShown && guideIndex == item.id - ToolCode::Guide1); break;
        case ToolCode::Handles: set(item, true, true, showHandles); break;
        case ToolCode::ExpandSelectionL:
        case ToolCode::ExpandSelectionR:
        case ToolCode::MoveSelectionL:
        case ToolCode::MoveSelectionR: set(item, true, active && !allSelected, false); break;
        case ToolCode::CurvatureSelect: set(item, true, true, toolCode == ToolCode::ArrowTool); break;
        case ToolCode::CloseShapeLeft:
            set(item, waveform, waveform, curve && (curve->modeBits & UnoSpline::kModeWrapStart));
            break;
        case ToolCode::CloseShapeRight:
            set(item, waveform, waveform, curve && (curve->modeBits & UnoSpline::kModeWrapEnd));
            break;
        case ToolCode::Add1:
        case ToolCode::Add4:
        case ToolCode::Double: set(item, envelope, envelope, false); break;
        // Half needs an extent of at least 2: an extent of 4 enables it, 1 does not.
        case ToolCode::Half: set(item, envelope, envelope && active && extentOf(active) >= 2.f, false); break;
        default: break;
        }
    }
}
