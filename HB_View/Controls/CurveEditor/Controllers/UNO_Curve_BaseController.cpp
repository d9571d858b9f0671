/*
 * Provides what curve controllers share: sorted and numbered curves, point selection, snapping,
 * info texts, tool codes and a cached paste check. A function tool depends on an earlier
 * buildContextMenu, which stores the mouse position, the frame and the hit that
 * prepareFunctionTool later loads into the tool. Tool codes are looked up first among the chains,
 * which can become the current tool, and then among the function tools, which act at the stored
 * position.
 */
#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"

#include "Controls/CurveEditor/Grids/Abstract_UNO_Grid.h"
#include "Controls/CurveEditor/Exchange/UNO_CurvePaste.h"
#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

using UnoSpline::Array;

namespace
{

// Cleared together, because a segment counts as selected only while both of its points are.
constexpr uint16_t kSelectionFlags = UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected;

bool endsLinked(const Array& curve)
{
    return (curve.modeBits & (UnoSpline::kModeWrapStart | UnoSpline::kModeWrapEnd)) != 0;
}

} // namespace

UNO_Curve_BaseController::UNO_Curve_BaseController() : savedCurve(std::make_unique<Array>()) {}

UNO_Curve_BaseController::~UNO_Curve_BaseController() = default;

// --- curves and frames ---

void UNO_Curve_BaseController::prepareCurve(Array* curve)
{
    if (!curve) return;
    // Sorting comes first: renumbering then makes each index equal its position, which
    // drawCurveLine checks, and the segment flags below describe neighbours in X order. Indexes
    // held from before this call may name other points afterwards.
    curve->sortByX();
    curve->renumber();
    const int n = curve->pointCount();
    for (int k = 0; k + 1 < n; ++k)
    {
        // The flag sits on a segment's left point. With points selected, selected, unselected, the
        // first gets it and the second loses it.
        const bool both = (curve->points[k].flags & UnoSpline::kFlagSelected) &&
                          (curve->points[k + 1].flags & UnoSpline::kFlagSelected);
        if (both)
            curve->points[k].flags |= UnoSpline::kFlagSegmentSelected;
        else
            curve->points[k].flags &= ~UnoSpline::kFlagSegmentSelected;
    }
}

UnoSpline::Array* UNO_Curve_BaseController::getCurveAt(vecT<float> position)
{
    ToolChain chain;
    CurveFrame* frame = getActiveFrame(position, &chain);
    return frame ? frame->curve : nullptr;
}

void UNO_Curve_BaseController::selectPoint(Array& curve, int i, bool selected)
{
    const int n = curve.pointCount();
    if (i < 0 || i >= n) return;
    const auto apply = [&curve, selected](int k)
    {
        if (selected)
            curve.points[k].flags |= UnoSpline::kFlagSelected;
        else
            curve.points[k].flags &= ~kSelectionFlags;
    };
    apply(i);
    // On a curve with linked ends the first and last point are selected as one: of 5 points,
    // choosing 4 also changes 0, while choosing 2 changes only itself.
    if (endsLinked(curve) && n >= 2 && (i == 0 || i == n - 1)) apply(i == 0 ? n - 1 : 0);
}

void UNO_Curve_BaseController::deselectAll(Array& curve)
{
    curve.clearFlags(kSelectionFlags);
}

// --- hit testing: the frame's pixel mapping, nearest wins ---

MouseParameters UNO_Curve_BaseController::hitTest(const CurveFrame& frame, vecT<float> position) const
{
    // This and the four finders below add nothing to UNO_HitTest, so changes to hit rules belong
    // there.
    return UNO_HitTest::hitTest(frame, position);
}

int32_t UNO_Curve_BaseController::findHandle(const CurveFrame& frame, vecT<float> position, int32_t* kind,
                                             vecT<float>* at) const
{
    return UNO_HitTest::findHandle(frame, position, kind, at);
}

bool UNO_Curve_BaseController::findSegment(const CurveFrame& frame, vecT<float> position, int32_t* first,
                                           int32_t* second, float* t) const
{
    return UNO_HitTest::findSegment(frame, position, first, second, t);
}

int32_t UNO_Curve_BaseController::findMorphVector(const CurveFrame& frame, vecT<float> position,
                                                  vecT<float>* at) const
{
    return UNO_HitTest::findMorphVector(frame, position, at);
}

int32_t UNO_Curve_BaseController::findRegionPart(const CurveFrame& frame, vecT<float> position) const
{
    return UNO_HitTest::findRegionPart(frame, position);
}

void UNO_Curve_BaseController::segmentHandlePixels(vecT<float> out[4], const CurveFrame& frame, int i, int j,
                                                   bool toPixels) const
{
    const Array* curve = frame.curve;
    // A missing curve or a bad index still fills all four outputs, so a caller never reads unset
    // points.
    if (!curve || i < 0 || j < 0 || i >= curve->pointCount() || j >= curve->pointCount())
    {
        std::fill(out, out + 4, vecT<float>{});
        return;
    }
    const UnoSpline::Point& a = curve->points[i];
    const UnoSpline::Point& b = curve->points[j];
    // Same arithmetic as segmentPixels in UNO_CurveDrawing.cpp; change both together, or these
    // positions no longer match the painted handles. With toPixels false the result stays in curve
    // coordinates.
    const vecT<float> d{b.XY.x - a.XY.x, b.XY.y - a.XY.y};
    out[0] = {a.XY.x, a.XY.y};
    out[1] = {a.XY.x + a.OV.x * d.x, a.XY.y + a.OV.y * d.y};
    out[2] = {a.XY.x + b.IV.x * d.x, a.XY.y + b.IV.y * d.y};
    out[3] = {b.XY.x, b.XY.y};
    if (!toPixels) return;
    const float e = frame.extent();
    for (int k = 0; k < 4; ++k) out[k] = frame.toPixel(out[k], e);
}

// --- positions and info texts ---

vecT<float> UNO_Curve_BaseController::snappedPosition(const CurveFrame& frame, vecT<float> raw) const
{
    if (!(snapX || snapY) || !grid) return raw;
    const vecT<float> g = grid->snap(raw, snapX, snapY);
    const float e = frame.extent();
    // Distances are compared in pixels, so the pull feels the same at any zoom. Each axis decides
    // alone: a near column with a far row gives g.x with raw.y.
    const vecT<float> gPixel = frame.toPixel(g, e), rawPixel = frame.toPixel(raw, e);
    // a grid line pulls only from within kSnapPull pixels
    return {std::fabs(gPixel.x - rawPixel.x) <= kSnapPull ? g.x : raw.x,
            std::fabs(gPixel.y - rawPixel.y) <= kSnapPull ? g.y : raw.y};
}

void UNO_Curve_BaseController::clearInfoTexts()
{
    infoLine1[0] = infoLine2[0] = 0;
}

void UNO_Curve_BaseController::setInfoLine(char (&line)[kInfoLineSize], const char* format, float a, float b)
{
    // bounded: a huge coordinate from a damaged curve is cut, never written past the line
    HB_STD::sprintv(line, format, a, b);
}

void UNO_Curve_BaseController::setInfoTexts(vecT<float> p)
{
    // X has no upper limit, Y is held to 0 to 1: (-0.5, 1.2) is shown as (0, 1).
    const float x = std::max(p.x, 0.f), y = std::clamp(p.y, 0.f, 1.f);
    if (grid)
    {
        int cycle = 0;
        const vecT<float> g = grid->toGridPosition(&cycle, {x, y});
        if (cycle != 0)
            HB_STD::sprintv(infoLine2, "%d.%f|%f", cycle, g.x, g.y);
        else
            setInfoLine(infoLine2, "%f|%f", g.x, g.y);
    }
    else
        setInfoLine(infoLine2, "%f|%f", x, y);
    HB_STD::sprintv(infoLine1, "Point");
}

bool UNO_Curve_BaseController::getInfoTexts(std::string& line1, std::string& line2)
{
    // The first line alone tells whether there is a text; when it is empty the outputs are left
    // untouched.
    if (infoLine1[0] == 0) return false;
    line1 = infoLine1;
    line2 = infoLine2;
    return true;
}

// --- tool codes ---

UNO_Function_Tool* UNO_Curve_BaseController::findFunctionTool(int32_t code) const
{
    const auto found = functionTools.find(code);
    return found != functionTools.end() ? found->second.get() : nullptr;
}

UNO_Function_Tool* UNO_Curve_BaseController::prepareFunctionTool(int32_t code, int32_t first, int32_t second,
                                                                  vecT<float>& position)
{
    UNO_Function_Tool* tool = findFunctionTool(code);
    Array* curve = getActiveCurve();
    // Fails before the tool or position is changed if no context menu has set a frame with a
    // curve.
    if (!tool || !activeFrame || !activeFrame->curve || !curve) return nullptr;
    tool->curve = curve;
    tool->setHitPoint(menuHit.pointIndex);
    tool->setHitSegment(first, second, menuHit.segmentT);
    // A morph vector takes precedence over a handle and is passed on as kind 4.
    if (menuHit.hitMorphVector)
        tool->setHitHandle(menuHit.morphVectorPoint, 4);
    else if (menuHit.hitHandle)
        tool->setHitHandle(menuHit.handlePoint, menuHit.handleKind);
    position = activeFrame->toCurve(lastPosition);
    return tool;
}

// Answers whether the code was a chain code; a chain code with value not 0 becomes current.
static bool applyChainCode(const std::map<int32_t, ToolChain>& chains, int32_t code, int32_t value,
                           int32_t& toolCode, bool& moveX, bool& moveY)
{
    if (chains.find(code) == chains.end()) return false;
    // With value 0 the current tool stays, but the move axes below still follow the code.
    if (value != 0) toolCode = code;
    if (code == ToolCode::MoveXY) moveX = moveY = true;
    if (code == ToolCode::MoveX) moveX = true, moveY = false;
    if (code == ToolCode::MoveY) moveX = false, moveY = true;
    return true;
}

bool UNO_Curve_BaseController::setToolCode(int32_t code, int32_t value)
{
    if (code >= ToolCode::kNumCodes) return true;
    if (applyChainCode(toolChains, code, value, toolCode, moveX, moveY)) return true;
    if (value == 0 || !findFunctionTool(code)) return true;
    vecT<float> position{};
    const bool onPoint = menuHit.hitPoint;
    // A hit point is passed as both ends, so a hit on point 3 gives (3, 3) and one on the segment
    // from 2 to 3 gives (2, 3).
    UNO_Function_Tool* tool = prepareFunctionTool(code, onPoint ? menuHit.pointIndex : menuHit.segmentStart,
                                                  onPoint ? menuHit.pointIndex : menuHit.segmentEnd, position);
    // The only way to answer false: unknown codes and a value of 0 have already returned true.
    if (!tool) return false;
    tool->mouseDown(position);
    return true;
}

bool UNO_Curve_BaseController::testToolCode(int32_t code, int32_t value)
{
    if (code >= ToolCode::kNumCodes) return true;
    // Not a mere query: a chain code takes effect here just as in setToolCode.
    if (applyChainCode(toolChains, code, value, toolCode, moveX, moveY)) return true;
    if (value == 0 || !findFunctionTool(code)) return true;
    vecT<float> position{};
    // Passes the segment's ends even when a point was hit, and the answer below is the one applyAt
    // gives.
    UNO_Function_Tool* tool = prepareFunctionTool(code, menuHit.segmentStart, menuHit.segmentEnd, position);
    return tool != nullptr && tool->applyAt(position);
}

void UNO_Curve_BaseController::updatePaletteItems(std::vector<PaletteItem>& items)
{
    for (PaletteItem& item : items)
    {
        if (item.id < 0 || item.id >= ToolCode::kNumCodes) continue;
        // Chain codes are shown, and the current one is checked; function codes are enabled but
        // hidden. Items with other ids keep the state they came with.
        if (toolChains.count(item.id))
        {
            item.visible = item.enabled = true;
            item.checked = item.id == toolCode;
        }
        else if (functionTools.count(item.id))
        {
            item.enabled = true;
            item.visible = item.checked = false;
        }
    }
}

bool UNO_Curve_BaseController::buildContextMenu(vecT<float> position, std::vector<int32_t>& /*codes*/,
                                                std::map<int32_t, std::string>& /*titles*/)
{
    lastPosition = position;
    ToolChain chain;
    activeFrame = getActiveFrame(position, &chain);
    // With no frame under the mouse the old hit is reset, so a later tool cannot work on a stale
    // one. The base class adds no menu entries.
    menuHit = activeFrame ? hitTest(*activeFrame, position) : MouseParameters{};
    return false;
}

// --- paste ---

bool UNO_Curve_BaseController::canPaste(Array* /*curve*/)
{
    if (!viewMan) return false;
    // reading the system clipboard is slow: ask again only after the clipboard changed
    const auto unchanged = [this]
    {
        return viewMan->getClipboard().getChangeCount() == mPasteCheckedCount &&
               viewMan->getClipboardChangeCount() == mPasteCheckedSystemCount;
    };
    // A negative answer is cached as well. mPasteChecked forces the first read, when no counts are
    // stored yet, and a change in either count forces a new one.
    if (mPasteChecked && unchanged()) return mCanPaste;
    HB_STD::debugPrint("Paste!");
    const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
    session->readFromSystemClipboard();
    mCanPaste = countPasteItemsOnClipboard(HB::Paste::getClipboard(session)) != 0;
    mPasteChecked = true;
    // Taken after the read, so a count that the read itself raises does not cause another read
    // next time.
    mPasteCheckedCount = viewMan->getClipboard().getChangeCount();
    mPasteCheckedSystemCount = viewMan->getClipboardChangeCount();
    return mCanPaste;
}
