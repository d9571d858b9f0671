// HB_View_DataGraph: axes, level and frequency grids, curve grids and the overlays (curve names,
// the meter line, markers and the hover balloon).

#include "Controls/Graphs/HB_View_DataGraph.h"

#include "Core/Layout/HB_RectPath.h"
#include "Core/Format/HB_STD_Format.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Indexed by curve number, 0 to 3, so a curve's grid and its name share one colour.
constexpr int kCurveColours[4] = {HB_View_DataGraph::kColourValue, HB_View_DataGraph::kColourValue2,
                                  HB_View_DataGraph::kColourValue3, HB_View_DataGraph::kColourValue4};
// Ordered from large to small because drawCurveGrid takes the first step whose spacing u / s
// exceeds 20 units, which is the densest grid that still fits. With u = 300, steps 100 to 20 give
// spacings of 3 to 15, and 10 is chosen with a spacing of 30. Out of order, the search could stop
// at a coarser step.
constexpr float kSteps[15] = {100.f, 50.f, 40.f, 20.f,  10.f, 8.f,    5.f, 4.f,
                              2.f,   1.f,  0.5f, 0.25f, 0.2f, 0.125f, 0.1f};
// Same search and same descending order as kSteps, used when mSpectralCurves is set. Both tables
// must keep 15 entries, since the search runs to table + 15.
constexpr float kSpectralSteps[15] = {48.f, 42.f, 36.f, 24.f,      18.f,      12.f,       6.f,       3.f,
                                      2.f,  1.f,  0.5f, 1.f / 3.f, 1.f / 6.f, 1.f / 12.f, 1.f / 18.f};

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
float roundHalfAway(float v)
{
    return std::round(v);
}

// Where the horizontal at y crosses the outline: the leftmost and rightmost crossing.
bool crossings(const std::vector<vec2>& outline, float y, float& left, float& right)
{
    // The inverted start values make the final comparison fail when no edge is crossed.
    left = INFINITY;
    right = -INFINITY;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        // A positive product means both ends lie on the same side of y. Horizontal edges are
        // skipped because the division below would be by zero; an edge that only touches y with
        // one end still counts.
        if ((a.y - y) * (b.y - y) > 0.f || a.y == b.y) continue;
        // Linear interpolation along the edge: from (0, 0) to (10, 20) with y = 5, x is 5 / 20 *
        // 10 = 2.5.
        const float x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        left = std::min(left, x);
        right = std::max(right, x);
    }
    // Also false when the horizontal touches the outline in a single point, so callers get a span
    // with some width.
    return left < right;
}

} // namespace

// Runs before the curves are painted, so the grids lie beneath them. The curve grids depend on the
// point counts, which must be up to date by now.
void HB_View_DataGraph::drawAxes(HB_Context* context)
{
    if (getColour(kColourMarks) && isBound(kPortSpectrum)) drawSpectrumAxes(context);
    if (isBound(kPortValue)) drawCurveGrids(context);
    if (isBound(kPortValue) && mAxisUpper > 0.f) drawFrequencyGrid(context);
    if (mPlotTitle[0])
    {
        context->setFontSize(12.f);
        if (HB_Colour* marks = getColour(kColourMarks)) context->setColour(marks);
        context->drawText(mPlotTitle, getBounds(), 0, 2);
        // Puts the graph's own size back, because drawOverlays draws the curve names afterwards
        // without setting one.
        context->setFontSize(getFontSize());
    }
}

// The caller has checked that kColourMarks exists, so marks is used without a test, while grid may
// be null. The level labels are formatted and measured first, since the frequency labels need to
// know where that column begins.
void HB_View_DataGraph::drawSpectrumAxes(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    const float f = getFontSize();
    HB_Colour* marks = getColour(kColourMarks);
    HB_Colour* grid = getColour(kColourGrid);
    const float h2 = b.h - std::floor(f / 2.f);
    float widest = 1.f;
    char labels[8][16];
    for (int k = 0; k < 8; ++k)
    {
        // Eight levels, an eighth of the range apart, starting at half the range. With mRangeDb =
        // 96 they are 48, 36, 24, 12, 0, -12, -24 and -36; the bottom level, -48, gets no line.
        const float v = mRangeDb / 2.f - static_cast<float>(k) * mRangeDb / 8.f;
        HB_STD::sprintv(labels[k], v > 0.f ? "+%d" : "%d", static_cast<int>(v));
        widest = std::max(widest, context->getStringWidth(labels[k]));
    }
    char text[32];
    float previousRight = -INFINITY;
    const float levelLabels = b.x + b.w - 2.f - widest; // the level labels' column on the right
    for (int i = 0; i < mNumLabels; ++i)
    {
        const float frequency = mLabelFrequencies[static_cast<size_t>(i)];
        // Frequencies of zero or less, or from 20000 up, keep an empty label, but their grid line
        // is still drawn.
        text[0] = 0;
        // Digits are cut off, not rounded: 440 gives "440", and 1250 gives "1.2k", as 1250 / 100
        // becomes 12 and 12 % 10 is 2.
        if (frequency > 0.f && frequency < 1000.f)
            HB_STD::sprintv(text, "%d", static_cast<int>(frequency));
        else if (frequency >= 1000.f && frequency < 20000.f)
            HB_STD::sprintv(text, "%d.%dk", static_cast<int>(frequency / 1000.f),
                            static_cast<int>(frequency / 100.f) % 10);
        const float column = static_cast<float>(mLabelColumns[static_cast<size_t>(i)]);
        // where the log axis crowds its labels, one that would run into the last one drawn or into the
        // level labels is left out
        const float halfWidth = context->getStringWidth(text) / 2.f;
        // With a label of half width 10 at column 100, the next one of the same width needs column
        // 122 or more. previousRight moves only when a label is drawn, so a skipped one doesn't
        // block its successor.
        if (b.x + column - halfWidth >= previousRight + 2.f && b.x + column + halfWidth + 2.f <= levelLabels)
        {
            context->setColour(marks);
            context->drawText(text, {b.x + column - 20.f, b.y + h2 - f + 2.f, 40.f, f}, 1, 1);
            previousRight = b.x + column + halfWidth;
        }
        if (!grid) continue;
        context->setColour(grid);
        // Rounds to a whole unit and adds a half, so that at scale 1 a line one unit wide fills
        // one pixel column: 12.3 becomes 12.5.
        const float x = std::floor(column + b.x + 0.5f) + 0.5f;
        context->drawLine({x, b.y}, {x, b.y + h2 - f}, 1.f);
        if (h2 + f < b.h) context->drawLine({x, b.y + b.h}, {x, b.y + h2 + f}, 1.f);
    }
    const float g = (b.h - 9.f) / mRangeDb;
    float previousBottom = -INFINITY;
    for (int k = 0; k < 8; ++k)
    {
        const float v = mRangeDb / 2.f - static_cast<float>(k) * mRangeDb / 8.f;
        // Level 0 sits at half the scaled range, and g is the height of one dB. With b.h = 201,
        // b.y = 0 and a range of 96, g is 2, so +48 lands at 0, 0 at 96 and -36 at 168.
        const float y = roundHalfAway(roundHalfAway(mRangeDb * 0.5f * g) - g * v + b.y);
        context->setColour(grid ? grid : marks);
        context->drawLine({b.x + 2.f, y}, {b.x + b.w - 2.f, y}, 1.f);
        // The line is already drawn; only the label is dropped when it would start within the
        // previous one's row. The top label also goes when y is not positive, so a graph placed
        // further down keeps it.
        if (y <= previousBottom || (k == 0 && !(y > 0.f))) continue;
        context->setColour(marks);
        context->drawText(labels[k], {b.x + b.w - 2.f - widest, y, widest, f}, 2, 0);
        previousBottom = y + f;
    }
}

// Has two layouts. Without spectral curves, mAxisUpper is the line spacing as a fraction of the
// width and mAxisLower shifts the lines, counted in spacings. With spectral curves, the two are
// the ends of a logarithmic frequency axis.
void HB_View_DataGraph::drawFrequencyGrid(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    if (HB_Colour* marks = getColour(kColourMarks))
        context->setColour(marks);
    else
        context->setRGBA(1.f, 1.f, 1.f, 0.25f);
    if (!mSpectralCurves)
    {
        const float s = mAxisUpper * b.w;
        // The negated test also returns when s is NaN.
        if (!(s >= 1.f)) return; // a spacing under a pixel would only fill the graph
        // With mAxisUpper = 0.25, mAxisLower = 0.5 and a width of 400, s is 100 and lines fall at
        // 50, 150, 250 and 350 from the left edge. Starting two spacings early leaves no gap on
        // the left for shifts of up to 2.
        for (float x = mAxisLower * s + b.x - 2.f * s; x < b.x + b.w; x += s)
            if (x >= b.x)
                context->drawLine({std::floor(x) + 0.5f, b.y}, {std::floor(x) + 0.5f, b.y + b.h}, 1.f);
        return;
    }
    // Both logarithms need positive input, and span is a divisor, so the upper end must lie above
    // the lower one.
    if (!(mAxisLower > 0.f) || !(mAxisUpper > mAxisLower)) return;
    const float span = std::log2(mAxisUpper / mAxisLower);
    float frequency = 0.f;
    char text[16];
    for (int step = 0; step < 50; ++step)
    {
        // Walks 10, 20 to 100, then 200 to 1000, 2000 to 10000 and on in steps of 10000. The 50
        // steps end at 230000, which caps the axis even when mAxisUpper is higher.
        frequency += frequency < 100.f     ? 10.f
                     : frequency < 1000.f  ? 100.f
                     : frequency < 10000.f ? 1000.f
                                           : 10000.f;
        if (frequency <= mAxisLower) continue;
        if (frequency > mAxisUpper) break;
        // Equal ratios take equal widths: from 20 to 20480 span is 10, so on a width of 500 the
        // line for 80, two octaves up, lies 100 units from the left.
        const float x = b.x + (std::log2(frequency) - std::log2(mAxisLower)) * b.w / span;
        if (x >= b.x + 50.f && x < b.x + b.w) context->drawLine({x, b.y}, {x, b.y + b.h}, 1.f);
        // The text box is 100 units wide, so no label starts in the last 100 units. The loop goes
        // on because lines are still drawn there.
        if (x >= b.x + b.w - 100.f) continue;
        if (frequency > 999.f)
            HB_STD::sprintv(text, "%dk", static_cast<int>(frequency / 1000.f));
        else
            HB_STD::sprintv(text, "%d", static_cast<int>(frequency));
        context->drawText(text, {x + 5.f, b.y + b.h - 20.f, 100.f, 20.f}, 0, 1);
    }
}

// Splits the height among the curves so that their grids don't overlap. Each border lies halfway
// between two offsets, measured as fractions from the bottom: offsets 0.25 and 0.75 give the bands
// 0 to 0.5 and 0.5 to 1. Counting down puts curve 0 on top.
void HB_View_DataGraph::drawCurveGrids(HB_Context* context)
{
    for (int j = 3; j >= 0; --j)
    {
        const auto jk = static_cast<size_t>(j);
        if (mCurvePointCount[jk] <= 1 || !mCurveName[j][0]) continue;
        float lower = 0.f, upper = 1.f;
        bool draws = true;
        for (int m = 0; m < 4; ++m)
        {
            const auto mk = static_cast<size_t>(m);
            // Names are not tested here, so an unnamed curve with points still claims its share of
            // the height.
            if (m == j || mCurvePointCount[mk] <= 1) continue;
            const float middle = (mCurveOffset[jk] + mCurveOffset[mk]) / 2.f;
            // Of curves at the same offset, only the one with the lowest index may draw a grid.
            if (mCurveOffset[jk] == mCurveOffset[mk])
                draws = draws && j < m;
            else if (mCurveOffset[jk] < mCurveOffset[mk])
                upper = std::min(upper, middle);
            else
                lower = std::max(lower, middle);
        }
        if (draws) drawCurveGrid(context, j, lower, upper);
    }
}

// z is the curve's zero line, measured down from the top, and u the height of a value of 1. A
// negative offset means no grid.
void HB_View_DataGraph::drawCurveGrid(HB_Context* context, int t, float lower, float upper)
{
    const auto tk = static_cast<size_t>(t);
    const int style = mSpectralCurves ? 3 : mGridLevel;
    if (style == 0 || mCurveOffset[tk] < 0.f) return;
    if (HB_Colour* colour = getColour(kCurveColours[t])) context->setColour(colour);
    std::vector<vec2> clip;
    clipOutline(clip);
    const float height = getBounds().h;
    const float z = (1.f - mCurveOffset[tk]) * height, u = height * mCurveScale[tk];
    // The label value 0 makes drawGridLine leave out the text.
    drawGridLine(context, clip, z, 1.f, 0.f, lower, upper);
    if (style == 1) return;
    // Fixed lines at plus and minus 1 and 0.5. With a height of 400, an offset of 0.5 and a scale
    // of 0.25, z is 200 and u is 100, so they lie at 100, 300, 150 and 250.
    if (style == 2)
    {
        drawGridLine(context, clip, z - u, 0.5f, 1.f, lower, upper);
        drawGridLine(context, clip, z + u, 0.5f, -1.f, lower, upper);
        drawGridLine(context, clip, z - u / 2.f, 0.25f, 0.5f, lower, upper);
        drawGridLine(context, clip, z + u / 2.f, 0.25f, -0.5f, lower, upper);
        return;
    }
    const float* table = mSpectralCurves ? kSpectralSteps : kSteps;
    const float* found = std::find_if(table, table + 15, [u](float s) { return u / s > 20.f; });
    // The scale is too small for even the finest step (u of 2 or less with kSteps), so the zero
    // line stands alone.
    if (found == table + 15) return;
    const float s = *found, spacing = u / s;
    // Line n stands for the value n / s, negative below the zero line. The limit of 1000 bounds
    // the loop however large z is.
    for (int n = 1; z - static_cast<float>(n) * spacing > 0.f && n < 1000; ++n)
        drawGridLine(context, clip, z - static_cast<float>(n) * spacing, 0.25f, static_cast<float>(n) / s,
                     lower, upper);
    for (int n = 1; z + static_cast<float>(n) * spacing < height && n < 1000; ++n)
        drawGridLine(context, clip, z + static_cast<float>(n) * spacing, 0.25f, -static_cast<float>(n) / s,
                     lower, upper);
}

// y counts down from the top of the graph, while lower and upper count up from the bottom as
// fractions of the height.
void HB_View_DataGraph::drawGridLine(HB_Context* context, const std::vector<vec2>& clip, float y, float width,
                                     float label, float lower, float upper)
{
    const HB_Rect& b = getBounds();
    if (!((1.f - upper) * b.h <= y - 4.f && y + 4.f <= (1.f - lower) * b.h)) return;
    const float scale = context->getScale();
    // Snaps to the middle of a device pixel row, so the scale goes in before rounding and out
    // after it: 10.3 at scale 2 becomes 21.5 / 2 = 10.75.
    const float yy = (std::floor((b.y + y) * scale + 0.5f) + 0.5f) / scale;
    float left, right;
    // Under a hexagon clip the line takes the outline's width at this height, not that of the
    // bounds.
    if (!crossings(clip, yy, left, right)) return;
    // Leaves a gap of 40 units where the label goes: in the middle for 1, at the right for 2,
    // otherwise at the left. The gap stays even when no label is drawn.
    if (mLabelPosition == 1)
    {
        const float middle = (left + right) / 2.f;
        context->drawLine({left, yy}, {middle - 20.f, yy}, width);
        context->drawLine({middle + 20.f, yy}, {right, yy}, width);
    }
    else if (mLabelPosition == 2)
        context->drawLine({left, yy}, {right - 40.f, yy}, width);
    else
        context->drawLine({left + 40.f, yy}, {right, yy}, width);
    if (label == 0.f || y - 6.f < 0.f || y - 6.f > b.h) return;
    char text[32];
    HB_STD::sprintv(text, "%f", static_cast<double>(label));
    context->drawText(text, {left + 8.f, b.y + y - 6.f, b.w - 16.f, 12.f}, mLabelPosition, 1);
}

// --------------------------------------------------------------------------- overlays

void HB_View_DataGraph::drawOverlays(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    if (isBound(kPortValue))
    {
        HB_Rect placed[4];
        for (int i = 0; i < 4; ++i)
        {
            const auto k = static_cast<size_t>(i);
            placed[i] = {};
            if (mCurvePointCount[k] <= 1 || !mCurveName[i][0]) continue;
            HB_Rect box{b.x + 20.f, b.y + (1.f - mCurveOffset[k]) * b.h - 16.f, b.w - 40.f, 12.f};
            // Names are placed in index order and each moves down 20 units per earlier box it
            // meets. Three curves at offset 0.5 in a height of 400 get their boxes at 184, 204 and
            // 224.
            for (int e = 0; e < i; ++e)
            {
                const HB_Rect& o = placed[e];
                // A width of zero marks a curve that placed no name. Boxes that merely touch count
                // as overlapping.
                if (o.w > 0.f && box.x <= o.x + o.w && o.x <= box.x + box.w && box.y <= o.y + o.h &&
                    o.y <= box.y + box.h)
                    box.y += 20.f;
            }
            placed[i] = box;
            if (HB_Colour* colour = getColour(kCurveColours[i])) context->setColour(colour);
            context->drawText(mCurveName[i], box, mLabelPosition, 1);
        }
    }
    if (isBound(kPortMeterOn))
    {
        if (HB_Colour* marks = getColour(kColourMarks))
            context->setColour(marks);
        else
            context->setRGBA(1.f, 1.f, 1.f, 0.3f);
        const float x = b.x + b.w * mMeterOnPosition;
        context->drawLine({x, b.y}, {x, b.y + b.h}, 1.f);
    }
    context->setRGBA(1.f, 0.f, 1.f, 0.3f);
    for (int i = 0; i < 4; ++i)
        for (const Marker& m : mMarkers[static_cast<size_t>(i)])
        {
            const vec2 at = markerPosition(m, i);
            // A negative x marks a marker without a place on the graph.
            if (at.x >= 0.f) context->strokeCircle(at, 5.f, 2.f);
        }
    if (mHoverPoint.x >= 0.f && mHoverPoint.y >= 0.f)
    {
        // drawHoverBalloon takes its position from the anchor, so this must be set first.
        mHoverBalloon.anchor = mHoverPoint;
        drawHoverBalloon(context);
    }
}

// Places the box on the line from the anchor towards the graph's centre, far enough out that it
// doesn't cover the anchor. The font size of 10 stays set on return.
void HB_View_DataGraph::drawHoverBalloon(HB_Context* context)
{
    context->setFontSize(10.f);
    float widest = 0.f;
    int n = 0;
    for (const auto& line : mHoverBalloon.lines)
        if (line[0])
        {
            widest = std::max(widest, context->getStringWidth(line));
            ++n;
        }
    // Empty lines take no row, and with no text at all there is no balloon.
    if (n == 0) return;
    const HB_Rect& b = getBounds();
    const vec2 c{b.x + b.w / 2.f, b.y + b.h / 2.f}, a = mHoverBalloon.anchor;
    // First laid out around the graph's centre, only to get its size and half diagonal. Two lines
    // with a widest of 80 give a box of 100 by 44.
    HB_Rect box{std::floor(c.x - widest / 2.f - 10.f), std::floor(c.y - 6.f * static_cast<float>(n) - 10.f),
                std::ceil(widest + 20.f), std::ceil(12.f * static_cast<float>(n) + 20.f)};
    const float dx = c.x - a.x, dy = c.y - a.y, length = std::hypot(dx, dy);
    // An anchor exactly at the centre has no direction, so the box goes down and to the right and
    // the division by zero is avoided.
    const vec2 d = length > 0.f ? vec2{dx / length, dy / length} : vec2{1.f, 1.f};
    // Half the diagonal plus 20 clears the anchor in every direction: for a box of 100 by 44 that
    // is about 54.6 + 20 = 74.6.
    const float r = std::hypot(c.x - box.x, c.y - box.y) + 20.f;
    box.x = std::floor(a.x + d.x * r - box.w / 2.f);
    box.y = std::floor(a.y + d.y * r - box.h / 2.f);
    mHoverBalloon.box = box;
    context->setRGBA(0.f, 0.f, 0.f, 0.5f);
    context->fillRect(box);
    context->setRGBA(1.f, 1.f, 1.f, 0.5f);
    context->strokeRect(box, 1.f);
    vec2 nearest{box.x, box.y};
    float best = INFINITY;
    for (float fx : {0.f, 0.5f, 1.f})
        for (float fy : {0.f, 0.5f, 1.f})
        {
            // Only the corners and the middles of the edges may take the pointer line; the box's
            // centre is left out.
            if (fx == 0.5f && fy == 0.5f) continue;
            const vec2 q{box.x + fx * box.w, box.y + fy * box.h};
            const float distance = std::hypot(q.x - a.x, q.y - a.y);
            if (distance < best)
            {
                best = distance;
                nearest = q;
            }
        }
    context->drawLine(a, nearest, 1.f);
    float y = box.y + 10.f;
    for (const auto& line : mHoverBalloon.lines)
        if (line[0])
        {
            context->drawText(line, {box.x + 10.f, y, box.w - 20.f, 12.f}, 0, 1);
            y += 12.f;
        }
}
