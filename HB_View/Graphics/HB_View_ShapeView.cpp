#include "Graphics/HB_View_ShapeView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Graphics/HB_Shape.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace
{

const int32_t kShapeViewFloatKinds[] = {1, 2};
const int32_t kShapeViewIntegerKinds[] = {0};
const HB_PortDescriptor kShapeViewListenPorts[] = {
    {0, "Value", 2, kShapeViewFloatKinds},
    {1, "Preview Width", 2, kShapeViewFloatKinds},
    {2, "Preview Height", 2, kShapeViewFloatKinds},
    {3, "Prev Graphic", 1, kShapeViewIntegerKinds},
    {4, "Next Graphic", 1, kShapeViewIntegerKinds},
};
const HB_Name32 kShapeViewColourNames[] = {{"Background"}};
const HB_Name32 kShapeViewGraphicNames[] = {{"Background"}};

constexpr uint32_t kQuarterWhite = 0xFFFFFF40u, kThreeQuartersWhite = 0xFFFFFFC0u;
constexpr uint32_t kControlsMask = HB_GuiObject::kFlagControl;

HB_Rect insetShapeRect(const HB_Rect& r, float dx, float dy, float dw, float dh)
{
    return {r.x + dx, r.y + dy, r.w + dw, r.h + dh};
}

bool inShapeStrip(const HB_Rect& strip, vecT<float> p)
{
    return strip.x <= p.x && p.x <= strip.x + strip.w && strip.y <= p.y && p.y <= strip.y + strip.h;
}

void drawShapeGraphic(HB_Graphic* graphic, HB_Context* context, const HB_Rect& rect, float value)
{
    if (graphic) graphic->drawDefault(context, rect, value);
}

int64_t shapeViewMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Pixels of the context's buffer inside rect (logical units through its origin) whose alpha is set.
int coveredPixels(HB_Context* context, const HB_Rect& rect)
{
    const uint32_t* pixels = context->getPixels();
    if (!pixels) return 0;
    const float s = context->getScale();
    const int left = std::max(0, static_cast<int>((rect.x + context->getOriginX()) * s));
    const int top = std::max(0, static_cast<int>((rect.y + context->getOriginY()) * s));
    const int right = std::min(context->getWidth(), left + static_cast<int>(rect.w * s));
    const int bottom = std::min(context->getHeight(), top + static_cast<int>(rect.h * s));
    int covered = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (pixels[static_cast<size_t>(y) * static_cast<size_t>(context->getStride()) + static_cast<size_t>(x)] >
                0xFFFFFFu)
                ++covered;
    return covered;
}

// Buffered contexts draw text only through the native road; the window context takes either.
void labText(HB_Context* target, bool offscreen, const char* text, const HB_Rect& box, int hAlign, int vAlign)
{
    if (offscreen)
        target->drawTextNative(text, box, hAlign, vAlign);
    else
        target->drawText(text, box, hAlign, vAlign);
}

} // namespace

HB_View_ShapeView::HB_View_ShapeView(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("ShapeView");
    setup(0, 0, nullptr, kNumListenPorts, kShapeViewListenPorts, 1, kShapeViewColourNames, 1, kShapeViewGraphicNames,
          false);
    boundsChanged();
}

HB_View_ShapeView::~HB_View_ShapeView() = default;

int HB_View_ShapeView::cellIndex(const HB_Rect& strip, int n, vecT<float> p)
{
    if (n <= 0) return -1;
    const float position = strip.w > 0.f ? (p.x - strip.x) * static_cast<float>(n) / strip.w : 0.f;
    if (!std::isfinite(position) || position < 0.f) return 0;
    return std::min(n - 1, static_cast<int>(std::min(position, static_cast<float>(n))));
}

void HB_View_ShapeView::boundsChanged()
{
    const HB_Rect& b = getBounds();
    float s = std::floor(b.w / 3.f) - 4.f;
    if (b.h - 40.f < s) s = b.h - 40.f;
    s = std::max(0.f, s); // a control lower than 40 has no previews
    const float m = std::floor((b.w - s) * 0.5f);
    mLeftPreview = {b.x, b.y, s, s};
    mCentrePreview = {b.x + m, b.y, s, s};
    mRightPreview = {b.x + 2.f * m, b.y, s, s};
    const float rest = b.h - s;
    const float c = std::floor(rest * 0.4f);
    mParameterStrip = {b.x, b.y + s, b.w, rest - c};
    mColourStrip = {b.x, b.y + s + rest - c, b.w, c};
    if (mOffscreen)
        mOffscreen->setSize(HB_ViewMan::offscreenSide(b.w), HB_ViewMan::offscreenSide(b.h));
    else if (HB_ViewMan* viewMan = getViewMan())
        mOffscreen = viewMan->createOffscreenContext(b);
}

HB_Rect HB_View_ShapeView::centreDrawingRect() const
{
    const float s = previewSide();
    const float d = std::round(0.4f * s * (1.f - mPreviewWidth));
    const float e = std::round(0.4f * s * (1.f - mPreviewHeight));
    return {mCentrePreview.x + d, mCentrePreview.y + e, s - 2.f * d, s - 2.f * e};
}

void HB_View_ShapeView::invalidate()
{
    if (!mPainting) HB_ViewControl::invalidate();
}

void HB_View_ShapeView::listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor*)
{
    const float v = value ? *static_cast<const float*>(value) : 0.f;
    switch (listenPort)
    {
    case kListenValue:
        mValue = v;
        break;
    case kListenPreviewWidth:
        mPreviewWidth = v;
        resizeShapeToPreview();
        break;
    case kListenPreviewHeight:
        mPreviewHeight = v;
        resizeShapeToPreview();
        break;
    case kListenPrevGraphic:
    case kListenNextGraphic:
        if (v != 0.f)
        {
            const bool next = listenPort == kListenNextGraphic;
            HB_STD::debugPrint(next ? "NEXT Graphic" : "PREVIOUS Graphic");
            stepShape(next);
        }
        break;
    default:
        break;
    }
    invalidate();
}

void HB_View_ShapeView::resizeShapeToPreview()
{
    if (!mShape) return;
    const float s = previewSide();
    // the inputs come from other controls: anything that is not a number leaves the size alone
    const auto side = [s](float v) { return std::round(v * 0.8f * s + 0.2f * s); };
    if (std::isfinite(side(mPreviewWidth))) mShape->setWidth(side(mPreviewWidth));
    if (std::isfinite(side(mPreviewHeight))) mShape->setHeight(side(mPreviewHeight));
}

void HB_View_ShapeView::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageGraphicChanged && mShape && data == static_cast<HB_Object*>(mShape)) invalidate();
    if (message == kMessageColourAssigned && mShape && value >= 0 && value < mShape->getNumColours())
    {
        mShape->setColour(value, static_cast<HB_Colour*>(data));
        announce(mShape);
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_ShapeView::announce(HB_Shape* shape)
{
    broadcastMessage(kControlsMask, kMessageGraphicChanged, 0, static_cast<HB_Object*>(shape));
}

void HB_View_ShapeView::setColourAndSelect(HB_Colour* colour, int slot)
{
    if (!mShape || slot < 0 || slot >= mShape->getNumColours()) return;
    mShape->setColour(slot, colour);
    announce(mShape);
    updateColourEditors();
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->getEditState().setRecentColour(colour);
}

void HB_View_ShapeView::updateColourEditors()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    for (int i = 0; i < kColourEditors; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "*i*Col_Co%d", i + 1);
        HB_GuiObject* editor = root ? HB_GuiObject::findByName(root, name) : nullptr;
        if (!editor)
        {
            HB_STD::debugPrint("no colour view %s", name);
            continue;
        }
        HB_Colour* colour = nullptr;
        if (mShape && i < mShape->getNumColours())
        {
            HB_STD::debugPrint("setting colour for shape c #%d", i);
            colour = mShape->getColour(i);
        }
        editor->receiveMessage(this, kMessageColourRequest, i, colour);
    }
}

void HB_View_ShapeView::selectShape(HB_Shape* shape)
{
    mShape = shape;
    mParameterCount = shape ? shape->getParameterCount() : 0;
    setLabelText(shape ? shape->getName() : "shape lab");
    updateColourEditors();
    invalidate();
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->getEditState().setLastShapeLabShape(shape);
}

void HB_View_ShapeView::showNextShape()
{
    stepShape(true);
}

void HB_View_ShapeView::showPreviousShape()
{
    stepShape(false);
}

void HB_View_ShapeView::stepShape(bool forward)
{
    std::vector<HB_Shape*> shapes;
    HB_ViewMan* viewMan = getViewMan();
    for (HB_Tree* node = viewMan ? viewMan->getGraphicList() : nullptr; node; node = node->getNextSibling())
    {
        auto* shape = dynamic_cast<HB_Shape*>(node);
        if (shape && shape->getSelectionFlag() && shape->isOutputEnabled() && shape->getGraphicClass() == 2)
            shapes.push_back(shape);
    }
    // equal names keep the list's order, so stepping still reaches every one of them
    std::stable_sort(shapes.begin(), shapes.end(),
                     [forward](HB_Shape* a, HB_Shape* b)
                     {
                         const int order = strcasecmp(a->getName(), b->getName());
                         return forward ? order < 0 : order > 0;
                     });
    HB_Shape* chosen = nullptr;
    if (!shapes.empty())
    {
        const auto at = std::find(shapes.begin(), shapes.end(), mShape);
        chosen = at == shapes.end() || at + 1 == shapes.end() ? shapes.front() : *(at + 1);
    }
    selectShape(chosen);
}

// --- mouse ---

bool HB_View_ShapeView::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const vecT<float> point = *p;
    if (mShape && inShapeStrip(mParameterStrip, point))
    {
        const int i = cellIndex(mParameterStrip, mParameterCount, point);
        if (i >= 0)
        {
            mDraggedParameter = i;
            mLastMouse = point;
            mShape->adjustParameter(i, 0.f);
            return true;
        }
    }
    mDraggedParameter = -1;
    if (mShape && inShapeStrip(mColourStrip, point))
    {
        const int i = cellIndex(mColourStrip, mShape->getNumColours(), point);
        if (i >= 0)
        {
            mLastMouse = point;
            runColourMenu(point, i);
            return false;
        }
    }
    runShapeLabMenu(point);
    return false;
}

bool HB_View_ShapeView::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mDraggedParameter < 0) return false;
    const float dy = mLastMouse.y - p->y;
    if (dy != 0.f && mShape)
    {
        mShape->adjustParameter(mDraggedParameter, dy);
        invalidate();
    }
    mLastMouse = *p;
    return false;
}

void HB_View_ShapeView::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    mouseDrag(p, modifiers);
}

void HB_View_ShapeView::mouseWheel(int /*dx*/, int dy, uint32_t /*modifiers*/, const vecT<float>* p, int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    const vecT<float> point = p ? *p : viewMan ? viewMan->getMousePosition() : vecT<float>{};
    if (!mShape || !inShapeStrip(mParameterStrip, point))
    {
        mDraggedParameter = -1;
        return;
    }
    mDraggedParameter = cellIndex(mParameterStrip, mParameterCount, point);
    mLastMouse = point;
    if (mDraggedParameter < 0) return;
    mShape->adjustParameter(mDraggedParameter, static_cast<float>(dy));
    invalidate();
}

bool HB_View_ShapeView::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point);
    return true;
}

void HB_View_ShapeView::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    int hovered = -1;
    if (mShape && inShapeStrip(mColourStrip, point))
    {
        mLastMouse = point;
        hovered = cellIndex(mColourStrip, mShape->getNumColours(), point);
    }
    if (hovered == mHoveredColour) return;
    mHoveredColour = hovered;
    invalidate();
}

void HB_View_ShapeView::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    if (mHoveredColour < 0) return;
    mHoveredColour = -1;
    invalidate();
}

// --- painting ---

std::array<HB_Colour*, 96> HB_View_ShapeView::highlightHoveredColour(int count)
{
    std::array<HB_Colour*, 96> kept{};
    HB_ViewMan* viewMan = getViewMan();
    HB_Colour* invisible = viewMan ? viewMan->getColour("invisible") : nullptr;
    HB_Colour* transWhite = viewMan ? viewMan->getColour("trans white") : nullptr;
    for (int i = 0; i < count; ++i)
    {
        kept[static_cast<size_t>(i)] = mShape->getColour(i);
        if (i != mHoveredColour)
            mShape->setColour(i, invisible);
        else if (!mShape->getColour(i) && !mShape->isColourUsed(i))
            mShape->setColour(i, transWhite);
        else
            continue;
        announce(mShape);
    }
    return kept;
}

void HB_View_ShapeView::restoreColours(const std::array<HB_Colour*, 96>& kept, int count)
{
    for (int i = 0; i < count; ++i)
    {
        mShape->setColour(i, kept[static_cast<size_t>(i)]);
        announce(mShape);
    }
}

void HB_View_ShapeView::draw(HB_Context* window, const HB_Rect& /*area*/)
{
    HB_Context* target = window;
    if (mPreferNativeDrawing)
    {
        if (!window)
        {
            HB_STD::debugPrint("Woops, inContext == NULL");
            return;
        }
    }
    else
    {
        if (!mOffscreen || !window) return;
        target = mOffscreen.get();
        target->setOrigin(-getBounds().x, -getBounds().y);
        target->clearPixels();
        target->setSimplifyTolerance(kPathTolerances[static_cast<size_t>(std::clamp(mToleranceSetting, 0, 4))]);
    }
    const HB_Rect& bounds = getBounds();
    drawShapeGraphic(getGraphic(0), window, bounds, 1.f);
    if (HB_Colour* background = getColour(0))
    {
        window->setColour(background);
        window->fillRect(insetShapeRect(bounds, 1.f, 1.f, -2.f, -2.f));
    }
    if (!mShape)
    {
        target->setFontSize(24.f);
        target->setRGBA32(kQuarterWhite);
        labText(target, target == mOffscreen.get(), "no shape selected", bounds, 1, 1);
    }
    else
        paintPreviews(target);
    if (target != window) target->compositeAt(window, bounds, 0);
    if (mShape) paintCells(window);
}

void HB_View_ShapeView::paintPreviews(HB_Context* target)
{
    mPainting = true;
    const int colours = std::clamp(mShape->getNumColours(), 0, HB_Shape::kMaxColours);
    std::array<HB_Colour*, 96> kept{};
    if (mHoveredColour >= 0) kept = highlightHoveredColour(colours);
    target->setFontSize(8.f);
    target->setRGBA32(kQuarterWhite);
    const HB_Rect left = insetShapeRect(mLeftPreview, -0.7f, -0.7f, 1.4f, 1.4f);
    target->strokeRect(left, 1.f);
    drawShapeGraphic(mBackgroundSquare, target, left, 0.f);
    drawShapeGraphic(mShape, target, left, 0.f);
    target->setRGBA32(kQuarterWhite);
    target->strokeRect(mRightPreview, 1.f);
    drawShapeGraphic(mBackgroundSquare, target, mRightPreview, 1.f);
    drawShapeGraphic(mShape, target, mRightPreview, 1.f);

    const HB_Rect centre = centreDrawingRect();
    const int points = target->getPointsDrawn(), dropped = target->getPointsDropped();
    if (mBenchmark) target->resetPixelsFilled();
    const int64_t started = shapeViewMicros();
    drawShapeGraphic(mShape, target, centre, mValue);
    if (mBenchmark) paintBenchmark(target, centre, points, dropped, started);
    target->setRGBA32(kQuarterWhite);
    target->strokeRect(centre, 1.f);
    drawShapeGraphic(mBackgroundSquare, target, centre, mValue); // after the shape: an opaque tile covers it
    if (mHoveredColour >= 0) restoreColours(kept, colours);
    mPainting = false;
}

void HB_View_ShapeView::paintBenchmark(HB_Context* target, const HB_Rect& rect, int points, int dropped,
                                       int64_t started)
{
    const int covered = coveredPixels(target, rect);
    const int drawn = target->getPointsDrawn() - points;
    const int optimised = target->getPointsDropped() - dropped;
    const float tolerance = target->getSimplifyTolerance();
    const auto micros = static_cast<int>(shapeViewMicros() - started);
    const int estimate = target->getPixelsFilled();
    const int percent = covered < 1 ? 0 : static_cast<int>(static_cast<int64_t>(estimate) * 100 / covered);
    target->setFontSize(16.f);
    target->setRGBA32(kQuarterWhite);
    HB_Rect box{mCentrePreview.x, mCentrePreview.y, previewSide(), 50.f};
    char lines[5][96];
    std::snprintf(lines[0], sizeof lines[0], "Rendered micros: %d", micros);
    std::snprintf(lines[1], sizeof lines[1], "Points: %d", drawn);
    std::snprintf(lines[2], sizeof lines[2], "Optimized: %d", optimised);
    std::snprintf(lines[3], sizeof lines[3], "Tolerance [px]: %.4f", static_cast<double>(tolerance));
    std::snprintf(lines[4], sizeof lines[4], "Cover: ca. %d on %d px (percent %d)", estimate, covered, percent);
    for (const char* line : lines)
    {
        labText(target, target == mOffscreen.get(), line, box, 0, 1);
        box.y += 20.f;
    }
}

void HB_View_ShapeView::paintCells(HB_Context* window)
{
    window->setFontSize(8.f);
    if (mParameterCount > 0)
    {
        const float cw = mParameterStrip.w / static_cast<float>(mParameterCount);
        for (int i = 0; i < mParameterCount; ++i)
        {
            const HB_Rect cell{mParameterStrip.x + static_cast<float>(i) * cw, mParameterStrip.y, cw, mParameterStrip.h};
            window->setRGBA32(kQuarterWhite);
            window->strokeRect(cell, 1.f);
            window->setRGBA32(kThreeQuartersWhite);
            const char* name = mShape->getParameterName(i);
            window->drawText(name ? name : "", {cell.x, cell.y, cw, cell.h * 0.5f}, 1, 1);
        }
    }
    const int n = std::clamp(mShape->getNumColours(), 0, HB_Shape::kMaxColours);
    if (n == 0) return;
    const float cw = mColourStrip.w / static_cast<float>(n);
    for (int i = 0; i < n; ++i)
    {
        const HB_Rect cell{mColourStrip.x + static_cast<float>(i) * cw, mColourStrip.y, cw, mColourStrip.h};
        if (HB_Colour* colour = mShape->getColour(i))
        {
            window->setColour(colour);
            window->fillRect(insetShapeRect(cell, 2.f, 2.f, -4.f, -4.f));
        }
        window->setRGBA32(kQuarterWhite);
        window->strokeRect(cell, 1.f);
        window->setRGBA32(kThreeQuartersWhite);
        char label[32] = {};
        mShape->getColourLabel(i, label, sizeof label);
        window->drawText(label, cell, 1, 1);
    }
}
