// The curve selector's drawing: legend, select line with its dots, connectors and previews.

#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"

#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// The enumerators count up from 2, so kColourSelectedCurveHighlight is 11. They are passed to
// getColour as slot numbers, so one inserted in the middle would shift the slots of those after
// it.
enum Colour
{
    kColourLegend = 2,
    kColourSelectLine,
    kColourSelectDot,
    kColourSelectHighlight,
    kColourConnector,
    kColourPreviewBack,
    kColourPreviewLine,
    kColourPreviewHighlight,
    kColourSelectLineMouseOver,
    kColourSelectedCurveHighlight
};
// Slot numbers for getGraphic, set by hand because they are not consecutive.
enum Graphic
{
    kGraphicBackground = 0,
    kGraphicCurveBack = 3,
    kGraphicCurveHighlight = 4
};
constexpr uint32_t kGrey = 0x888888FFu, kWhite = 0xFFFFFFFFu; // script words, red in the top byte
// The low byte is the alpha: 0x88 lets about half of the drawing below show through, 0x44 about
// three quarters.
constexpr uint32_t kGuideDots = 0x00FF0088u, kGuideLines = 0xFFFF0088u, kGuideFrames = 0x00FF0044u;

// Whole values are written without decimals, others with six: 25 gives "25", while a third of 100
// gives "33.333332".
std::string legendText(float v)
{
    char text[32];
    if (v == std::floor(v + 0.5f))
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(v));
    else
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(v));
    return text;
}

} // namespace

// One text more than there are divisions, since both ends are labelled: 4 divisions give 0, 25,
// 50, 75 and 100. drawLegend indexes the result with its own loop, so both must limit the division
// count in the same way.
std::vector<std::string> HB_View_UnoSplineSelect::legendTexts() const
{
    std::vector<std::string> texts;
    // At least one division, so the step below is not divided by zero.
    const int d = std::max(1, mSettings.legendDivisions);
    for (int i = 0; i <= d; ++i) texts.push_back(legendText(static_cast<float>(i) * 100.f / static_cast<float>(d)));
    return texts;
}

void HB_View_UnoSplineSelect::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // a window or scroll view grown over it without moving it: its next tick looks
    wakeIfInWindow();
    const HB_Rect& b = getBounds();
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    layout();
    drawLegend(context);
    // The connectors come first, so the dots and previews drawn afterwards lie over their ends.
    for (int c : listUsedCurves())
    {
        const Rect& r = previewRect(c);
        if (HB_Colour* colour = getColour(kColourConnector))
            context->setColour(colour);
        else
            context->setRGBA32(kGrey);
        // The line aims at the middle of the preview's normal rectangle, also when the front
        // preview is drawn enlarged.
        context->drawLine(dotPosition(c), {r.x + r.width * 0.5f, r.y + r.height * 0.5f}, mSettings.connectorsLineWidth);
    }
    drawSelectLine(context);
    // The front curve may have gone out of range or out of use since it was set. It falls back to
    // the selected one here, before drawPreviews orders its stack around it.
    if (mFrontCurve < 0 || mFrontCurve >= mEntryCount || !isUsed(mFrontCurve)) mFrontCurve = mSelectedCurve;
    drawPreviews(context);
    if (getEditFlags() & kEditMode) drawEditGuides(context);
}

void HB_View_UnoSplineSelect::drawLegend(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    if (HB_Colour* colour = getColour(kColourLegend))
        context->setColour(colour);
    else
        context->setRGBA32(kGrey);
    context->setFontSize(mSettings.legendFontSize);
    const int d = std::max(1, mSettings.legendDivisions);
    const std::vector<std::string> texts = legendTexts();
    for (int i = 0; i <= d; ++i)
    {
        const float v = static_cast<float>(i) * 100.f / static_cast<float>(d);
        // The box is 100 pixels wide and centred on its mark: with the line starting at 20 and 400
        // long, 25 percent lies at 120 and the box runs from 70 to 170.
        const HB_Rect box{mLineLeft + v * mLineLength / 100.f - 50.f, b.y, 100.f, mSettings.legendHeight};
        context->drawText(texts[size_t(i)].c_str(), box, 1, 0);
    }
}

// Style 0 is a plain line, 1 a dot per percent, 2 the same with ticks at the divisions, 3 dots
// with rings at the divisions; another value leaves just the curves' dots. Hovering is marked with
// a ring only in styles 1 and 2, because the other branches leave hovered at -1.
void HB_View_UnoSplineSelect::drawSelectLine(HB_Context* context)
{
    const float R = mSettings.lineRadius, LW = mSettings.lineWidth;
    const auto setLineColour = [this, context]
    {
        HB_Colour* over = mMouseOver ? getColour(kColourSelectLineMouseOver) : nullptr;
        if (HB_Colour* colour = over ? over : getColour(kColourSelectLine))
            context->setColour(colour);
        else
            context->setRGBA32(kGrey);
    };
    const auto highlight = [this, context]
    {
        if (HB_Colour* colour = getColour(kColourSelectedCurveHighlight))
            context->setColour(colour);
        else
            context->setRGBA32(kWhite);
    };
    const auto at = [this](float percent) { return vecT<float>{mLineLeft + percent * mLineLength / 100.f, mLineStart.y}; };
    const int d = std::max(1, mSettings.legendDivisions);
    int hovered = -1;
    setLineColour();
    const int style = mSettings.lineStyle;
    if (style == 0) context->drawLine(mLineStart, mLineEnd, LW);
    if (style == 2)
        for (int i = 0; i <= d; ++i)
        {
            const float v = static_cast<float>(i) * 100.f / static_cast<float>(d);
            const vecT<float> p = at(v);
            // Ticks at the ends and the middle are longer: with a radius of 2 they reach 16 pixels
            // from the line instead of 12, and both kinds begin 6 pixels away. With an odd number
            // of divisions no tick falls on 50.
            const float L = (v == 0.f || v == 50.f || v == 100.f) ? 8.f : 6.f;
            context->drawLine({p.x, p.y - L * R}, {p.x, p.y - 3.f * R}, LW);
            context->drawLine({p.x, p.y + L * R}, {p.x, p.y + 3.f * R}, LW);
        }
    if (style == 1 || style == 2)
        for (int i = 0; i <= 100; ++i)
        {
            context->fillCircle(at(static_cast<float>(i)), R);
            // A ring needs the pointer over the band, on this percent and not on a preview.
            if (i != mHoverPercent || mHoverPreview != -1 || !mOverBand) continue;
            // If a curve's dot sits here, its ring has to wait for the loop over the curves, which
            // paints that dot later and knows its radius. A bare percent gets its ring at once.
            if (const int hit = hitTest(at(static_cast<float>(i))); hit >= 0)
                hovered = hit;
            else
            {
                highlight();
                context->strokeCircle(at(static_cast<float>(i)), R + LW, LW);
                // The ring changed the context's colour, and the remaining percent dots need the
                // line's colour back.
                setLineColour();
            }
        }
    if (style == 3)
    {
        const float step = 100.f / static_cast<float>(d);
        // The next division to ring, moved on once the loop has passed it. Fractions are cut off:
        // 8 divisions step by 12.5, so the rings sit at 0, 12, 25, 37 and so on.
        float mark = 0.f;
        for (int i = 0; i <= 100; ++i)
        {
            if (mark < static_cast<float>(i)) mark += step;
            if (i == static_cast<int>(mark))
                context->strokeCircle(at(static_cast<float>(i)), 1.5f * R, LW);
            else
                context->fillCircle(at(static_cast<float>(i)), R);
        }
    }
    for (int c : listUsedCurves())
    {
        HB_Colour* colour = c == mSelectedCurve ? getColour(kColourSelectHighlight) : getColour(kColourSelectDot);
        if (colour)
            context->setColour(colour);
        else
            context->setRGBA32(c == mSelectedCurve ? kWhite : kGrey);
        context->fillCircle(dotPosition(c), mSettings.pointRadius);
        if (c != hovered) continue;
        highlight();
        // A dot of radius 5 with a line width of 2 gets a ring of radius 5.9, close around its
        // edge.
        context->strokeCircle(dotPosition(c), 0.45f * LW + mSettings.pointRadius, LW);
    }
}

// Stacks the previews towards the front curve, so the nearer ones overlap the farther ones on both
// sides. With curves 0, 2, 5 and 7 in use and 5 in front, the order is 7, 0, 2, 5.
void HB_View_UnoSplineSelect::drawPreviews(HB_Context* context)
{
    const std::vector<int> used = listUsedCurves();
    // If the front curve is not in the list, the backward loop runs through the whole list; these
    // flags then keep the forward loop from drawing the previews twice.
    std::array<bool, kMaxEntries> drawn{};
    for (auto it = used.rbegin(); it != used.rend() && *it != mFrontCurve; ++it)
    {
        drawPreview(context, *it);
        drawn[size_t(*it)] = true;
    }
    for (auto it = used.begin(); it != used.end() && *it != mFrontCurve; ++it)
        if (!drawn[size_t(*it)]) drawPreview(context, *it);
    if (mFrontCurve >= 0 && mFrontCurve < mEntryCount) drawPreview(context, mFrontCurve);
}

void HB_View_UnoSplineSelect::drawPreview(HB_Context* context, int c)
{
    const HB_Rect& b = getBounds();
    Rect r = previewRect(c);
    if (c == mFrontCurve && mFrontEnlarged)
    {
        // The growth applies to each side: at 150, s is 0.5, so a box of 100 by 60 becomes 200 by
        // 120 around the same centre.
        const float s = mSettings.frontPreviewScale / 100.f - 1.f;
        r = {r.x - s * r.width, r.y - s * r.height, r.width * (1.f + 2.f * s), r.height * (1.f + 2.f * s)};
        // The enlarged box is pushed back inside the view sideways only. If it is wider than the
        // view, the second test wins and the right edges line up.
        if (r.x < b.x) r.x = b.x;
        if (r.x + r.width > b.x + b.w) r.x = b.x + b.w - r.width;
    }
    const HB_Rect box{r.x, r.y, r.width, r.height};
    const bool selected = c == mSelectedCurve;
    if (HB_Graphic* back = getGraphic(kGraphicCurveBack))
    {
        HB_Graphic* highlight = getGraphic(kGraphicCurveHighlight);
        // A missing highlight graphic falls back to the normal one. Without the normal one the
        // highlight is not used either, and the plain fill below takes over.
        if (selected)
            (highlight ? highlight : back)->draw(context, box, nullptr, nullptr, 0.f, 0.f, 1.f);
        else
            back->draw(context, box, nullptr, nullptr, 1.f, 0.f, 1.f);
    }
    else if (HB_Colour* fill = getColour(kColourPreviewBack))
    {
        context->setColour(fill);
        context->fillRect(box);
        if (HB_Colour* line = getColour(kColourPreviewLine))
            context->setColour(line);
        else
            context->setRGBA32(kGrey);
        context->strokeRect({box.x + 1.f, box.y + 1.f, box.w - 2.f, box.h - 2.f}, 1.f);
    }
    HB_Colour* colour = selected ? getColour(kColourPreviewHighlight) : getColour(kColourPreviewLine);
    if (colour)
        context->setColour(colour);
    else
        context->setRGBA32(selected ? kWhite : kGrey);
    if (static_cast<size_t>(c) < mPreviewPolylines.size() && !mPreviewPolylines[size_t(c)].empty())
    {
        const float mx = mSettings.previewMarginX, my = mSettings.previewMarginY;
        std::vector<vecT<float>> points;
        // Polyline points run from 0 to 1 with y upwards, so y is flipped for the screen: in a box
        // at 100, 50 high with a margin of 5, y 1 lands at 105 and y 0 at 145.
        for (const vecT<float>& p : mPreviewPolylines[size_t(c)])
            points.push_back({r.x + mx + p.x * (r.width - 2.f * mx), r.y + my + (1.f - p.y) * (r.height - 2.f * my)});
        if (points.size() >= 2) context->strokePolyline(points, false, 1.f);
    }
    else
    {
        context->setFontSize(12.f);
        // A curve without a polyline shows its index instead.
        context->drawText(std::to_string(c).c_str(), box, 1, 1);
    }
    if (getEditFlags() & kEditMode)
    {
        context->setRGBA32(kGuideFrames);
        context->strokeRect(box, 1.f);
    }
}

void HB_View_UnoSplineSelect::drawEditGuides(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    context->setRGBA32(kGuideFrames);
    context->strokeRect({b.x, b.y, b.w, mSettings.legendHeight}, 1.f);
    context->setRGBA32(kGuideDots);
    for (int i = 0; i <= 100; ++i)
        context->fillCircle({mLineLeft + static_cast<float>(i) * mLineLength / 100.f, mLineStart.y}, 1.f);
    context->setRGBA32(kGuideLines);
    context->drawLine(mLineStart, {mLineStart.x, mLineStart.y + 16.f}, 1.f);
    context->drawLine(mLineEnd, {mLineEnd.x, mLineEnd.y + 16.f}, 1.f);
    char text[160];
    // Positions are relative to the view's own corner, so they stay the same when the view is
    // moved. The length loses its fraction in the cast.
    std::snprintf(text, sizeof(text), "< %d pixels wide from (%f/%f) to (%f/%f) >", static_cast<int>(mLineLength),
                  static_cast<double>(mLineStart.x - b.x), static_cast<double>(mLineStart.y - b.y),
                  static_cast<double>(mLineEnd.x - b.x), static_cast<double>(mLineEnd.y - b.y));
    context->setFontSize(8.f);
    context->drawText(text, {mLineStart.x, mLineStart.y, mLineEnd.x - mLineStart.x, 16.f}, 1, 1);
}
