#include "Controls/CurveEditor/Controllers/UNO_Shapes_EditController.h"

#include "Controls/CurveEditor/Grids/Abstract_UNO_Grid.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Shaping.h"
#include "Curves/UnoSpline_Text.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>

using UnoSpline::Array;

namespace
{

constexpr int kSlotLine = 7; // the view's colour slot "Line"
constexpr int kLoopStartGraphicSlot = 3, kLoopEndGraphicSlot = 4;
constexpr float kMinGridSpacingPx = 8.f;        // columns closer than this draw majors only
constexpr uint32_t kFeedbackRGBA = 0xFFFFFF20u; // white at alpha 0x20

// One point of a built-in shape; a handle that is not given keeps the reader's default.
struct ShapePoint
{
    float x, y;
    bool hasIn;
    float inX, inY;
    bool hasOut;
    float outX, outY;
};

struct ShapeRecipe
{
    int count;
    ShapePoint points[5];
};

constexpr float kThird = 0.333333343f, kTwoThirds = 0.666666687f;

// Shapes 1..8 fall from (0, 1) to (1, 0), 9..11 rise to (0.5, 1) and fall again, 12 is a peak with
// a shelf. The handle values are float-exact.
constexpr ShapeRecipe kShapes[UNO_Shapes_EditController::kNumShapes] = {
    {2, {{0, 1, false, 0, 0, true, kThird, kThird}, {1, 0, true, kTwoThirds, kTwoThirds, false, 0, 0}}},
    {2,
     {{0, 1, false, 0, 0, true, 0.363380253f, -0.f}, {1, 0, true, 0.684988379f, 0.506622791f, false, 0, 0}}},
    {2, {{0, 1, false, 0, 0, true, 0.363380253f, 0.f}, {1, 0, true, 0.636619747f, 1.f, false, 0, 0}}},
    {4,
     {{0, 1, false, 0, 0, true, 0.5f, 0.5f},
      {0.5f, 1, true, 0.5f, 0.5f, true, 0.5f, 0.5f},
      {0.5f, 0, true, 0.5f, 0.5f, true, 0.5f, 0.5f},
      {1, 0, true, 0.5f, 0.5f, false, 0, 0}}},
    {2, {{0, 1, false, 0, 0, true, 0, 0}, {1, 0, true, 0, 1, false, 0, 0}}},
    {2, {{0, 1, false, 0, 0, true, 0, 1}, {1, 0, true, 1, 1, false, 0, 0}}},
    {2, {{0, 1, false, 0, 0, true, 0, 0.4969697f}, {1, 0, true, 0.5f, 1, false, 0, 0}}},
    {2, {{0, 1, false, 0, 0, true, 0, 1}, {1, 0, true, 0, 1, false, 0, 0}}},
    {3,
     {{0, 0, false, 0, 0, true, 0.363380253f, 0},
      {0.5f, 1, true, 0.636619747f, 1, true, 0.363380253f, 0},
      {1, 0, true, 0.636619747f, 1, false, 0, 0}}},
    {3,
     {{0, 0, false, 0, 0, true, 0.748148143f, 0},
      {0.5f, 1, true, 1, 0.25454545f, true, 0, 0.74545455f},
      {1, 0, true, 0.251851797f, 1, false, 0, 0}}},
    {3,
     {{0, 0, false, 0, 0, true, 0.135783732f, 0.496879518f},
      {0.5f, 1, true, 0.503120482f, 0.864216268f, true, 0.139661014f, 0.490277708f},
      {1, 0, true, 0.509722292f, 0.860338986f, false, 0, 0}}},
    {5,
     {{0, 0, false, 0, 0, true, 0.251851857f, 0.4969697f},
      {0.25f, 1, true, 0.503120482f, 0.864216268f, true, 0, 0},
      {0.5f, 0.5f, true, 0, 1, true, kThird, kThird},
      {0.75f, 0.5f, true, kTwoThirds, kTwoThirds, true, 0, 0},
      {1, 0, true, 0, 1, false, 0, 0}}},
};

void appendPair(std::string& text, const char* key, float x, float y)
{
    text += std::string(key) + " = '" + UnoSpline::floatPatternText(x) + "/" +
            UnoSpline::floatPatternText(y) + "' ";
}

std::string shapeText(const ShapeRecipe& recipe)
{
    std::string text = "Curve ID = 1\n";
    for (int i = 0; i < recipe.count; ++i)
    {
        const ShapePoint& p = recipe.points[i];
        text += "PX ";
        appendPair(text, "XY", p.x, p.y);
        if (p.hasIn) appendPair(text, "IV", p.inX, p.inY);
        if (p.hasOut) appendPair(text, "OV", p.outX, p.outY);
        text += '\n';
    }
    return text;
}

HB_Colour* colourFrom(const std::vector<HB_Colour*>& slots, int slot, HB_ViewMan* viewMan,
                      const char* fallback)
{
    if (slot >= 0 && static_cast<size_t>(slot) < slots.size() && slots[static_cast<size_t>(slot)])
        return slots[static_cast<size_t>(slot)];
    return viewMan ? viewMan->getColour(fallback) : nullptr;
}

} // namespace

void UNO_Shapes_EditController::prepare(HB_ViewMan* newViewMan, const std::vector<HB_Colour*>& colours,
                                        const std::vector<HB_Graphic*>& graphics)
{
    viewMan = newViewMan;
    const auto graphic = [&graphics](int slot)
    { return static_cast<size_t>(slot) < graphics.size() ? graphics[static_cast<size_t>(slot)] : nullptr; };
    loopStartGraphic = graphic(kLoopStartGraphicSlot);
    loopEndGraphic = graphic(kLoopEndGraphicSlot);
    const CurveStyleSources sources{&colours, viewMan, drawing, loopStartGraphic, loopEndGraphic};
    fillEditedCurveStyle(curveStyle, sources, colourFrom(colours, kSlotLine, viewMan, "green"), false);
    curveStyle.showPoints = curveStyle.showSelection = false;
    if (initialised) return;
    setupShapeToolChains();
    for (const ShapeRecipe& recipe : kShapes)
        addShape(shapeText(recipe));
    setToolCode(ToolCode::Shape01, 1);
    initialised = true;
}

void UNO_Shapes_EditController::setupShapeToolChains()
{
    setupToolChains();
    for (int32_t code = ToolCode::Shape01; code <= ToolCode::Shape12; ++code)
        toolChains[code] = ToolChain{nullptr, nullptr, &placeShapeTool};
    toolChains[ToolCode::GridMoveY] = ToolChain{nullptr, nullptr, &gridMoveYTool};
    toolChains[ToolCode::GridStep] = ToolChain{nullptr, nullptr, &gridStepTool};
}

void UNO_Shapes_EditController::addShape(const std::string& text)
{
    std::string message;
    shapes.push_back(UnoSpline::deQvmify(text, message));
}

void UNO_Shapes_EditController::setFrame(const HB_Rect& rect, Array* curve, Array* /*secondCurve*/,
                                         float visibleStart, float visibleEnd)
{
    curveFrame.rect = rect;
    curveFrame.curve = curve;
    curveFrame.visibleStart = visibleStart;
    curveFrame.visibleEnd = visibleEnd;
    if (drawing)
    {
        curveFrame.regionOffset = drawing->regionOffset;
        curveFrame.regionSize = drawing->regionSize;
        curveFrame.regionHandleSpread = drawing->regionHandleSpread;
        curveFrame.regionHandleWidth = drawing->regionHandleWidth;
    }
    for (UNO_Grid_Based_Tool* tool : {static_cast<UNO_Grid_Based_Tool*>(&placeShapeTool),
                                      static_cast<UNO_Grid_Based_Tool*>(&gridMoveYTool),
                                      static_cast<UNO_Grid_Based_Tool*>(&gridStepTool)})
        tool->setGrid(grid);
}

CurveFrame* UNO_Shapes_EditController::getActiveFrame(vecT<float> /*position*/, ToolChain* chain)
{
    if (chain)
        if (const auto found = toolChains.find(toolCode); found != toolChains.end()) *chain = found->second;
    return &curveFrame;
}

bool UNO_Shapes_EditController::buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                                                 std::map<int32_t, std::string>& /*titles*/)
{
    if (curveFrame.curve)
        curveFrame.curve->clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
    lastPosition = position;
    activeFrame = &curveFrame; // the function tools act on this frame's curve
    menuHit = hitTest(curveFrame, position);
    codes.insert(codes.end(), {ToolCode::Copy, ToolCode::CopySVG, ToolCode::Paste, ToolCode::Spacer,
                               ToolCode::FlipX, ToolCode::FlipY});
    return true;
}

void UNO_Shapes_EditController::draw(HB_Context* context)
{
    CurveFrame& f = curveFrame;
    if (curveStyle.backgroundColour)
    {
        context->setColour(curveStyle.backgroundColour);
        context->fillRect(f.rect);
    }
    drawCurveLoopRegion(curveStyle, context, f);
    const float e = f.extent();
    if (grid && f.rect.w > 0.f)
        grid->prepare(e * (f.visibleEnd - f.visibleStart) * kMinGridSpacingPx / f.rect.w, e);
    drawCurveGrid(curveStyle, context, f, grid);
    drawCurveLine(curveStyle, context, f, -1, -1);
    HB_Rect feedback{};
    if (activeTool && activeTool->getFeedbackRect(feedback))
    {
        const vecT<float> a = f.toPixel({feedback.x, feedback.y}, e);
        const vecT<float> b = f.toPixel({feedback.x + feedback.w, feedback.y + feedback.h}, e);
        context->setRGBA32(kFeedbackRGBA);
        context->fillRect(HB_Rect::fromCorners(a, b));
    }
}

bool UNO_Shapes_EditController::setToolCode(int32_t code, int32_t value)
{
    UNO_Curve_BaseController::setToolCode(code, value);
    if (code >= ToolCode::Shape01 && code <= ToolCode::Shape12)
    {
        const size_t index = static_cast<size_t>(code - ToolCode::Shape01);
        if (index < shapes.size())
            placeShapeTool.shape = &shapes[index];
        else
            HB_STD::debugPrint("No Shape No %d", static_cast<int>(index));
    }
    if (code >= ToolCode::kNumCodes) return true;
    const bool on = value > 0;
    if (code == ToolCode::ShapeAutoFlip) placeShapeTool.autoFlip = on;
    if (code == ToolCode::ShapeFlipX && on != shapeFlipX)
    {
        for (Array& shape : shapes)
            UnoSpline::mirrorRegionHorizontally(shape);
        shapeFlipX = on;
        shapesChanged = true;
    }
    if (code == ToolCode::ShapeFlipY && on != shapeFlipY)
    {
        for (Array& shape : shapes)
            UnoSpline::flipRegionVertically(shape);
        shapeFlipY = on;
        shapesChanged = true;
    }
    return true;
}

void UNO_Shapes_EditController::updatePaletteItems(std::vector<PaletteItem>& items)
{
    UNO_Curve_BaseController::updatePaletteItems(items);
    for (PaletteItem& item : items)
    {
        switch (item.id)
        {
        case ToolCode::GX:
        case ToolCode::GY:
            item.visible = item.enabled = true;
            break;
        case ToolCode::ShapeAutoFlip:
        case ToolCode::ShapeFlipX:
        case ToolCode::ShapeFlipY:
            item.visible = item.enabled = true;
            item.checked = item.id == ToolCode::ShapeAutoFlip ? placeShapeTool.autoFlip
                           : item.id == ToolCode::ShapeFlipX  ? shapeFlipX
                                                              : shapeFlipY;
            break;
        default:
            break;
        }
    }
}
