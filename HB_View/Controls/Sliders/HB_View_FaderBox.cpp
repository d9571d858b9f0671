/*
 * Draws a row of faders in one control and lets the mouse paint values across them. Port 0 carries
 * the highlighted step and the ports from 1 on carry one fader each, so a fader's index into the
 * range and value arrays is its port number minus 1. Connecting a parameter fills in the range,
 * setParameterValue stores the value and asks for a repaint, and timer follows the step by polling
 * the view interface. Drawing and mouse input share the cell geometry, which mVertical switches
 * between side-by-side faders and stacked ones.
 */
#include "Controls/Sliders/HB_View_FaderBox.h"

#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kStepKinds[] = {3, 0};
const int32_t kValueKinds[] = {1, 2};
const HB_PortDescriptor kFaderBoxPorts[HB_View_FaderBox::kMaxFaders + 1] = {
    {0, "Hilite Step", 2, kStepKinds}, {1, "Value 1", 2, kValueKinds},   {2, "Value 2", 2, kValueKinds},
    {3, "Value 3", 2, kValueKinds},    {4, "Value 4", 2, kValueKinds},   {5, "Value 5", 2, kValueKinds},
    {6, "Value 6", 2, kValueKinds},    {7, "Value 7", 2, kValueKinds},   {8, "Value 8", 2, kValueKinds},
    {9, "Value 9", 2, kValueKinds},    {10, "Value 10", 2, kValueKinds}, {11, "Value 11", 2, kValueKinds},
    {12, "Value 12", 2, kValueKinds},  {13, "Value 13", 2, kValueKinds}, {14, "Value 14", 2, kValueKinds},
    {15, "Value 15", 2, kValueKinds},  {16, "Value 16", 2, kValueKinds}};
const HB_Name32 kFaderBoxColourNames[HB_View_FaderBox::kNumColourSlots] = {"Background", "Border", "Value",
                                                                           "Hilite"};
const HB_Name32 kFaderBoxGraphicNames[HB_View_FaderBox::kNumGraphicSlots] = {"SliderBackground",
                                                                             "SliderValue", "SliderHandle"};
constexpr int32_t kItemVertical = 0x10005;
constexpr int32_t kNativeItem = 0x20000, kNativeChecked = 0x40000, kNativeSeparator = 0x80000;

} // namespace

HB_ViewControl* HB_View_FaderBox::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_FaderBox(viewMan, bounds, kMaxFaders);
}

// The count is clamped before it sizes the port list: 0 becomes 1, and a larger count is cut to
// kMaxFaders, so mCount + 1 stays within the port table.
HB_View_FaderBox::HB_View_FaderBox(HB_ViewMan* viewMan, const HB_Rect* bounds, int count)
    : HB_ViewControl(viewMan, bounds), mCount(std::clamp(count, 1, kMaxFaders))
{
    setNumberedName("FaderBox16");
    setup(0, mCount + 1, kFaderBoxPorts, 0, nullptr, kNumColourSlots, kFaderBoxColourNames, kNumGraphicSlots,
          kFaderBoxGraphicNames, true);
    // Gives an unconnected fader an upper limit of 1 until connectParameterPort copies the real
    // one.
    mMaximum.fill(1.f);
}

// --- ports ---

bool HB_View_FaderBox::connectParameterPort(int i, const HB_parameter* parameter)
{
    // A null parameter leaves the old range in place, and port 0 has none to store.
    if (parameter && i >= kPortFirstValue && i <= mCount)
    {
        const auto f = static_cast<size_t>(i - kPortFirstValue);
        mMinimum[f] = parameter->minValue;
        mMaximum[f] = parameter->maxValue;
        mDefault[f] = parameter->defaultValue;
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_FaderBox::setParameterValue(int i, const void* value)
{
    // The pointer is read as a float. The step on port 0 is not stored here; timer keeps it in
    // mHighlightedStep.
    if (value && i >= kPortFirstValue && i <= mCount)
        mValues[static_cast<size_t>(i - kPortFirstValue)] = *static_cast<const float*>(value);
    HB_ViewControl::setParameterValue(i, value);
    invalidate();
}

void HB_View_FaderBox::timer()
{
    const HB_parameter* step = getParamInfo(kPortHiliteStep);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!step || !bridge) return;
    const auto* x = static_cast<const float*>(bridge->getParameterValue(step->paramNumber));
    // Infinity and NaN have to go before fmod and the cast to an integer, which has no defined
    // result for NaN.
    if (!x || !std::isfinite(*x)) return;
    // the remainder keeps the sign of the truncated step: -1 and below highlight nothing
    const auto k = static_cast<int32_t>(std::fmod(std::trunc(static_cast<double>(*x)), mCount));
    // With 16 faders, a step of 17.6 truncates to 17 and gives index 1. An unchanged index returns
    // here, so the step does not cause a repaint on every tick.
    if (k == mHighlightedStep) return;
    mHighlightedStep = k;
    setParameterValue(kPortHiliteStep, x);
}

// --- geometry ---

HB_Rect HB_View_FaderBox::inner() const
{
    // One unit on each side is left for the border that draw strokes.
    const HB_Rect& b = getBounds();
    return {b.x + 1.f, b.y + 1.f, b.w - 2.f, b.h - 2.f};
}

float HB_View_FaderBox::cellPitch() const
{
    const HB_Rect r = inner();
    return (mVertical ? r.w : r.h) / static_cast<float>(mCount);
}

HB_Rect HB_View_FaderBox::getCell(int i) const
{
    const HB_Rect r = inner();
    const float c = cellPitch();
    // For 16 vertical faders in an inner width of 160 the pitch is 10: cell 2 starts at 20.5 and
    // is 9 wide, which leaves a gap of 1 before cell 3 at 30.5.
    const float start = static_cast<float>(i) * c + 0.5f;
    if (mVertical) return {r.x + start, r.y, c - 1.f, r.h};
    return {r.x, r.y + start, r.w, c - 1.f};
}

int HB_View_FaderBox::faderAt(vecT<float> p) const
{
    for (int i = 0; i < mCount; ++i)
    {
        const HB_Rect cell = getCell(i);
        // Only the coordinate along the row counts, so a pointer above or below a vertical fader
        // still finds it. In the gap between two cells the answer is -1.
        const float q = mVertical ? p.x : p.y;
        const float from = mVertical ? cell.x : cell.y;
        const float length = mVertical ? cell.w : cell.h;
        if (from <= q && q < from + length) return i;
    }
    return -1;
}

// --- drawing ---

void HB_View_FaderBox::drawBar(HB_Context* context, int i, const HB_Rect& cell)
{
    HB_Colour* colour = getColour(kColourValue);
    if (!colour) return;
    const auto f = static_cast<size_t>(i);
    const float R = mMaximum[f] - mMinimum[f];
    const float value = mValues[f];
    if (R == 0.f || !std::isfinite(value)) return; // a fader without range has no bar
    const bool highlighted = i == mHighlightedStep;
    HB_Colour* hilite = getColour(kColourHilite);
    context->setColour(highlighted && hilite ? hilite : colour);
    const HB_Rect bar{cell.x + 1.f, cell.y + 1.f, cell.w - 2.f, cell.h - 2.f};
    if (mVertical)
    {
        // y0 is where the value 0 lies. For a range of -1 to 1 and a bar height of 100 it is 50
        // above the bottom; 0.5 fills 25 upwards from there and -0.5 fills 25 downwards.
        const float y0 = bar.y + bar.h + mMinimum[f] * bar.h / R;
        float h = std::fabs(value / R) * bar.h;
        float top = value > 0.f ? y0 - h : y0;
        if (highlighted && h < 1.f)
        {
            top -= (1.f - h) * 0.5f; // the highlighted step stays visible at zero
            h = 1.f;
        }
        context->fillRect({bar.x, top, bar.w, h});
    }
    else
    {
        const float x0 = bar.x - mMinimum[f] * bar.w / R;
        const float w = std::fabs(value / R) * bar.w;
        context->fillRect({value < 0.f ? x0 - w : x0, bar.y, w, bar.h});
    }
}

void HB_View_FaderBox::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    for (int i = 0; i < mCount; ++i)
    {
        const auto f = static_cast<size_t>(i);
        const HB_Rect cell = getCell(i);
        const float R = mMaximum[f] - mMinimum[f];
        // The position within the range; a fader without a range counts as 0, which avoids a
        // division by zero.
        const float n = R != 0.f ? (mValues[f] - mMinimum[f]) / R : 0.f;
        if (HB_Graphic* g = getGraphic(kGraphicValue)) g->draw(context, cell, nullptr, nullptr, n, 0.f, 1.f);
        drawBar(context, i, cell);
        HB_Graphic* handle = getGraphic(kGraphicHandle);
        if (!handle || handle->getWidth() <= 0.f || handle->getHeight() <= 0.f) continue;
        HB_Rect r = cell;
        if (mVertical)
        {
            // The handle fills the cell's breadth and keeps its proportions. Its travel is the
            // cell's length less its own: in a cell 9 by 100, an 18 by 36 graphic becomes 18 high,
            // and n = 0.25 puts it 61.5 from the top.
            r.h = cell.w * handle->getHeight() / handle->getWidth();
            r.y = cell.y + (1.f - n) * (cell.h - r.h);
        }
        else
        {
            r.w = cell.h * handle->getWidth() / handle->getHeight();
            r.x = cell.x + n * (cell.w - r.w);
        }
        handle->draw(context, r, nullptr, nullptr, n, 0.f, 1.f);
    }
}

// --- mouse ---

void HB_View_FaderBox::paintAt(vecT<float> p)
{
    // Looked up anew for each event, so a drag across the box sets one fader after another; a gap
    // changes nothing.
    const int i = faderAt(p);
    if (i < 0) return;
    const HB_Rect r = inner();
    const float n = mVertical ? 1.f - (p.y - r.y) / r.h : (p.x - r.x) / r.w;
    const auto f = static_cast<size_t>(i);
    // With a range of -1 to 1, a pointer a quarter of the way down a vertical box gives n = 0.75
    // and the value 0.5. Past either end the clamp holds the limit.
    mPaintValue = mMinimum[f] + (mMaximum[f] - mMinimum[f]) * std::clamp(n, 0.f, 1.f);
    if (mPaintValue != mValues[f]) setAndSendParameterValue(i + kPortFirstValue, &mPaintValue);
}

bool HB_View_FaderBox::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p || (modifiers & kModifierContext)) return false;
    paintAt(*p);
    return true;
}

bool HB_View_FaderBox::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (p) paintAt(*p);
    return true;
}

void HB_View_FaderBox::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (p) paintAt(*p);
}

// --- menus and script ---

void HB_View_FaderBox::addEditMenuItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kNativeSeparator, nullptr);
    viewMan->addNativeMenuItem(parent, kItemVertical, "vertical", nullptr,
                               kNativeItem | (mVertical ? kNativeChecked : 0), nullptr);
}

int HB_View_FaderBox::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                          const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    // Null items have returned above, so the id can be read. Choices from other menus and of other
    // kinds go to the base class.
    if (source != kEditMenuSource || (item->id & 0xffff) != 5)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    if (item->id == kItemVertical)
    {
        mVertical = !mVertical;
        invalidate();
    }
    return 1;
}

void HB_View_FaderBox::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    if (!file) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", getName(),
                 mVertical ? "vertical" : "horizontal");
}

void HB_View_FaderBox::setProperty(const char* name, int32_t id, const char* value)
{
    // Any other text, or null, means horizontal. The base class is still given the property.
    if (name && std::strcmp(name, "direction") == 0) mVertical = value && std::strcmp(value, "vertical") == 0;
    HB_ViewControl::setProperty(name, id, value);
}
