// The controllers' registries: which tools a chain code offers per kind of hit, and the function
// tools that run one action on the edited curve. Filled once, on a controller's first prepare.

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/Tools/UNO_EditTools.h"
#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Shaping.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Graphics/HB_CurveSVG.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <memory>

using UnoSpline::Array;

namespace
{

constexpr int32_t kShift = 1, kCommand = 8; // key modifier masks
constexpr int kKeyEscape = 27;
constexpr float kSvgSize = 100.f; // the copied document's view box side

// A segment's mark sits on its left point and is set only when both of its ends are selected. With
// points 1, 2 and 4 selected, only point 1 gets the mark. The last point starts no segment, so its
// flag is not touched here.
void markSegments(Array& k)
{
    const int n = k.pointCount();
    for (int i = 0; i + 1 < n; ++i)
    {
        const bool both = (k.points[i].flags & UnoSpline::kFlagSelected) && (k.points[i + 1].flags & UnoSpline::kFlagSelected);
        if (both)
            k.points[i].flags |= UnoSpline::kFlagSegmentSelected;
        else
            k.points[i].flags &= ~UnoSpline::kFlagSegmentSelected;
    }
}

// Mirrors the selected points of the region about y 0.5, so 0.2 becomes 0.8. Selected points
// outside the region keep their height.
void flipY(Array* k)
{
    if (!k) return;
    const int n = k->pointCount();
    int selected = 0;
    for (int i = 0; i < n; ++i) selected += (k->points[i].flags & UnoSpline::kFlagSelected) ? 1 : 0;
    // nothing selected flips the whole region and leaves nothing selected
    const bool selectedHere = n > 0 && selected == 0;
    // Selecting every point for a moment lets the loop below serve both cases. The region's range
    // still limits which points move, and the temporary flags are cleared again before returning.
    if (selectedHere)
    {
        for (int i = 0; i < n; ++i) k->points[i].flags |= UnoSpline::kFlagSelected;
        markSegments(*k);
    }
    const UnoSpline::PointRange r = k->region();
    for (int i = r.first; i < r.end; ++i)
        if (k->points[i].flags & UnoSpline::kFlagSelected) k->points[i].XY.y = 1.f - k->points[i].XY.y;
    if (!selectedHere) return;
    k->clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
    markSegments(*k);
}

// Wraps the text in a clipboard item inside a new copy session. The session is held in a local
// pointer, so it stays alive until the item has been added.
void copyText(HB_ViewMan* viewMan, std::string text)
{
    if (!viewMan) return;
    const std::shared_ptr<HB::Copy::Session> session = viewMan->createCopySession();
    HB_Clipboard::Item item;
    item.addValue(std::move(text), HB_Clipboard::kText);
    HB::Copy::getClipboard(session).addItem(std::move(item));
}

// Copies either one number or the curve's text, depending on the selection. Exactly one selected
// point inside the region gives its height in percent, any other selection gives the text form.
void copyCurve(HB_ViewMan* viewMan, Array* k)
{
    HB_STD::debugPrint("Copy!");
    if (!k) return;
    int selected = 0, last = -1;
    for (int i = 0; i < k->pointCount(); ++i)
        if (k->points[i].flags & UnoSpline::kFlagSelected)
        {
            ++selected;
            last = i;
        }
    const UnoSpline::PointRange r = k->region();
    // The last selected index is the only one when the count is 1, so it can stand for the
    // selected point. A single point outside the region falls through to the curve text.
    if (selected == 1 && last >= r.first && last < r.end)
    {
        char value[32];
        // A height of 0.25 is written as 25.00000, which is short enough for readsAsValue to take
        // it as a number again.
        HB_STD::sprintv(value, "%.5f", k->points[last].XY.y * 100.f);
        copyText(viewMan, value);
        return;
    }
    std::string text;
    k->toText(text, true, 1);
    HB_STD::debugPrint("%s", text.c_str());
    copyText(viewMan, std::move(text));
}

void copySVG(HB_ViewMan* viewMan, Array* k)
{
    HB_STD::debugPrint("Copy SVG!");
    if (!k) return;
    std::string text = UnoSpline::toSVG(*k, false, false, kSvgSize, 0.f);
    HB_STD::debugPrint("%s", text.c_str());
    copyText(viewMan, std::move(text));
}

} // namespace

void UNO_Curve_BaseController::setupToolChains()
{
    using Tool = UNO_Function_Tool;
    // The lambdas capture this local pointer by value, so they keep the view manager known at
    // setup. A later change of the viewMan member would not reach them.
    HB_ViewMan* const man = viewMan;
    // Each entry pairs a mode, which names the part of the curve the tool works on, with its
    // action. An entry may also carry a condition and a key with its modifier.
    functionTools[ToolCode::FlipY] = std::make_unique<Tool>(FunctionToolMode::HitPoint, flipY, Tool::Condition{});
    functionTools[ToolCode::FlipX] = std::make_unique<Tool>(
        FunctionToolMode::SelectedSpans, [](Array* k) { if (k) UnoSpline::mirrorRegionHorizontally(*k); },
        Tool::Condition{});
    functionTools[ToolCode::Copy] = std::make_unique<Tool>(
        FunctionToolMode::WholeCurve, [man](Array* k) { copyCurve(man, k); }, 'c', kCommand);
    functionTools[ToolCode::CopySVG] = std::make_unique<Tool>(
        FunctionToolMode::WholeCurve, [man](Array* k) { copySVG(man, k); }, Tool::Condition{});
    functionTools[ToolCode::Paste] = std::make_unique<Tool>(
        FunctionToolMode::WholeCurve,
        [this, man](Array* k)
        {
            HB_STD::debugPrint("Paste!");
            // Both the view manager and a curve are needed, so the clipboard is not read without
            // them.
            if (!man || !k) return;
            const std::shared_ptr<HB::Paste::Session> session = man->createPasteSession();
            session->readFromSystemClipboard();
            // The controller passes itself on because the paste runs through it, and the curve
            // given here is the target.
            pasteFromClipboard(this, HB::Paste::getClipboard(session), k, nullptr);
        },
        [this](Array* k) { return canPaste(k); }, 'v', kCommand);
}

// Extends the base registry with the pointer tools' chains and the select-all action. The shared
// tools must be set on the controller before this runs, because their addresses are copied into
// the chains here.
void UNO_Curve_EditController::setupEditToolChains()
{
    // The base entries go in first; what follows adds to the same functionTools table.
    setupToolChains();
    // The tools belong to the view and are only pointed to. Without shared tools these pointers
    // are null and the chains are registered with empty slots.
    Abstract_UNO_Edit* p2p = sharedTools ? &sharedTools->p2pSelector : nullptr;
    Abstract_UNO_Edit* rect = sharedTools ? &sharedTools->selectionRectangle : nullptr;
    Abstract_UNO_Edit* mover = sharedTools ? &sharedTools->pointTool : nullptr;
    // The segment, paint, warp and point-shaping tools join their chains as this controller gets
    // them; until then those hits fall through to the chain's other tools.
    const std::pair<int32_t, ToolChain> chains[] = {
        {ToolCode::Select, {p2p, nullptr, rect}},     {ToolCode::HSelect, {p2p, nullptr, rect}},
        {ToolCode::MoveXY, {mover, nullptr, rect}},   {ToolCode::MoveX, {mover, nullptr, rect}},
        {ToolCode::MoveY, {mover, nullptr, rect}},    {ToolCode::ArrowTool, {mover, nullptr, rect}},
        {ToolCode::AddPoints, {mover, nullptr, nullptr}}, {ToolCode::Paint, {}},
        {ToolCode::L, {mover, nullptr, rect}},        {ToolCode::S, {mover, nullptr, rect}},
        {ToolCode::Lsharp, {mover, nullptr, rect}},   {ToolCode::Lpointy, {mover, nullptr, rect}},
        {ToolCode::Ssharp, {mover, nullptr, rect}},   {ToolCode::Scale, {nullptr, nullptr, rect}},
        {ToolCode::WarpLinear, {nullptr, nullptr, rect}}, {ToolCode::WarpExpo, {nullptr, nullptr, rect}},
        {ToolCode::WarpCubic, {nullptr, nullptr, rect}}, {ToolCode::Multiply, {nullptr, nullptr, rect}},
        {ToolCode::Rotate, {nullptr, nullptr, rect}}, {ToolCode::ExpoForm, {nullptr, nullptr, rect}},
        {ToolCode::PointSplit, {nullptr, nullptr, rect}}, {ToolCode::HandleRotate, {nullptr, nullptr, rect}},
    };
    // Assigning by code replaces a chain already stored under it, so running the setup again would
    // not pile up entries.
    for (const auto& [code, chain] : chains) toolChains[code] = chain;
    editTools = std::make_shared<UNO_EditTools>();
    // This comes after the loop, so the edit tools receive a table that already holds the basic
    // chains.
    editTools->installChains(toolChains, sharedTools);
    setupEditActions();
    functionTools[ToolCode::SelectAll] = std::make_unique<UNO_Function_Tool>(
        FunctionToolMode::WholeCurve,
        [](Array* k)
        {
            // every point, not only the region's; the segment marks are left as they are
            for (int i = 0; k && i < k->pointCount(); ++i) k->points[i].flags |= UnoSpline::kFlagSelected;
        },
        UNO_Function_Tool::Condition{}, kKeyEscape, kShift);
}
