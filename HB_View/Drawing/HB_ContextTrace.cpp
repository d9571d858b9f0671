// HB_Context: a dense trace drawn through a coverage grid. A scope's 2048 points cross a few
// hundred device columns: stroking them outlines every segment, joins included, and sorts and
// rasterises thousands of edges. Here each segment lays the area of a line of the stroke's width
// into the pixels it crosses, column by column where it runs flat and row by row where it runs
// steep (as an antialiased line is drawn), and the grid is blended once. Where the line runs up
// and down a column again and again (a long stretch of sound squeezed into each column), the
// stroke inks the column solidly from its lowest to its highest point: such a column takes that
// run at once instead of every segment's rows.

#include "Drawing/HB_Context.h"
#include "Drawing/HB_Rasteriser.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr size_t kMaxTraceCells = size_t(1) << 22; // a larger trace is stroked

// The length of [from, to] inside [cell, cell + 1].
float overlap(float from, float to, int32_t cell)
{
    return std::max(0.f, std::min(to, static_cast<float>(cell) + 1.f) - std::max(from, static_cast<float>(cell)));
}

struct Grid
{
    float* cells;
    int32_t left, top, width, height;

    void add(int32_t x, int32_t y, float c)
    {
        if (x < left || y < top || x >= left + width || y >= top + height) return;
        cells[static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x - left)] += c;
    }
    // A band of the given thickness across one cell's width (along x) or height (along y).
    void addAcross(int32_t fixed, float centre, float thickness, float share, bool columnFixed)
    {
        const float from = centre - 0.5f * thickness, to = centre + 0.5f * thickness;
        for (auto k = static_cast<int32_t>(std::floor(from)); static_cast<float>(k) < to; ++k)
        {
            const float c = overlap(from, to, k) * share;
            if (columnFixed)
                add(fixed, k, c);
            else
                add(k, fixed, c);
        }
    }
};

// A segment running flat: the part in each column it crosses adds a vertical band of the line's
// height there; one running steep: the part in each row adds a horizontal band.
void addSegment(Grid& grid, vec2 a, vec2 b, float width)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    if (std::fabs(dy) <= std::fabs(dx))
    {
        if (!(dx > 0.f)) return;
        const float slope = dy / dx, thickness = width * std::sqrt(1.f + slope * slope);
        for (auto k = static_cast<int32_t>(std::floor(a.x)); static_cast<float>(k) < b.x; ++k)
        {
            const float from = std::max(a.x, static_cast<float>(k)), to = std::min(b.x, static_cast<float>(k) + 1.f);
            if (!(to > from)) continue;
            grid.addAcross(k, a.y + slope * (0.5f * (from + to) - a.x), thickness, to - from, true);
        }
        return;
    }
    const float slope = dx / dy, thickness = width * std::sqrt(1.f + slope * slope);
    const float low = std::min(a.y, b.y), high = std::max(a.y, b.y);
    for (auto k = static_cast<int32_t>(std::floor(low)); static_cast<float>(k) < high; ++k)
    {
        const float from = std::max(low, static_cast<float>(k)), to = std::min(high, static_cast<float>(k) + 1.f);
        if (!(to > from)) continue;
        grid.addAcross(k, a.x + slope * (0.5f * (from + to) - a.y), thickness, to - from, false);
    }
}

} // namespace

bool HB_Context::traceCoverage(const vec2* points, int count, float width, HB_CoverageGrid& grid)
{
    if (count < 2 || !(width > 0.f) || !mRaster) return false;
    mTracePoints.resize(static_cast<size_t>(count));
    float top = INFINITY, bottom = -INFINITY;
    for (int i = 0; i < count; ++i)
    {
        const vec2 p{(points[i].x + mOriginX) * mScale, (points[i].y + mOriginY) * mScale};
        if (!(std::fabs(p.x) < 1e6f && std::fabs(p.y) < 1e6f)) return false; // not finite, or far off
        if (i > 0 && p.x < mTracePoints[static_cast<size_t>(i - 1)].x) return false;
        mTracePoints[static_cast<size_t>(i)] = p;
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const float left = mTracePoints.front().x, right = mTracePoints.back().x;
    const auto firstColumn = static_cast<int32_t>(std::floor(left));
    const auto columns = static_cast<size_t>(static_cast<int64_t>(std::floor(right)) - firstColumn + 1);
    if (static_cast<size_t>(count) < 2 * columns) return false; // sparse: the stroke costs little
    // the line reaches a width (times the square root of 2 at most) beyond its points; the clip cuts
    const float w = width * mScale, reach = w + 1.f;
    const HB_RasterState& r = *mRaster;
    const auto gridLeft = std::max(r.x0, static_cast<int32_t>(std::floor(left - reach)));
    const auto gridTop = std::max(r.y0, static_cast<int32_t>(std::floor(top - reach)));
    const auto gridRight = std::min(r.x1, static_cast<int32_t>(std::ceil(right + reach)));
    const auto gridBottom = std::min(r.y1, static_cast<int32_t>(std::ceil(bottom + reach)));
    grid = {};
    if (gridRight <= gridLeft || gridBottom <= gridTop) return true; // all of it clipped away
    const auto cells = static_cast<size_t>(gridRight - gridLeft) * static_cast<size_t>(gridBottom - gridTop);
    if (cells > kMaxTraceCells) return false;
    mTraceCells.assign(cells, 0.f);
    Grid laid{mTraceCells.data(), gridLeft, gridTop, gridRight - gridLeft, gridBottom - gridTop};
    measureColumns(firstColumn, columns);
    const auto solid = [this, firstColumn, columns](float x)
    {
        const auto j = static_cast<size_t>(static_cast<int32_t>(std::floor(x)) - firstColumn);
        return j < columns && mTraceColumns[j].solid;
    };
    for (size_t i = 1; i < mTracePoints.size(); ++i)
    {
        const vec2 a = mTracePoints[i - 1], b = mTracePoints[i];
        if (!solid(a.x) || !solid(b.x)) addSegment(laid, a, b, w);
    }
    for (size_t j = 0; j < columns; ++j)
    {
        const TraceColumn& c = mTraceColumns[j];
        if (!c.solid) continue;
        const auto column = firstColumn + static_cast<int32_t>(j);
        laid.addAcross(column, 0.5f * (c.low + c.high), c.high - c.low + w, overlap(left, right, column), true);
    }
    grid = {laid.left, laid.top, laid.width, laid.height, mTraceCells.data()};
    return true;
}

void HB_Context::measureColumns(int32_t firstColumn, size_t columns)
{
    mTraceColumns.assign(columns, TraceColumn{});
    const auto take = [&](int32_t column, float y, float travel)
    {
        TraceColumn& c = mTraceColumns[static_cast<size_t>(column - firstColumn)];
        c.low = std::min(c.low, y);
        c.high = std::max(c.high, y);
        c.travel += travel;
    };
    vec2 a = mTracePoints.front();
    take(firstColumn, a.y, 0.f);
    for (size_t i = 1; i < mTracePoints.size(); ++i)
    {
        const vec2 b = mTracePoints[i];
        const auto ka = static_cast<int32_t>(std::floor(a.x)), kb = static_cast<int32_t>(std::floor(b.x));
        float y = a.y;
        for (int32_t k = ka + 1; k <= kb; ++k)
        {
            const float at = a.y + (b.y - a.y) * std::clamp((static_cast<float>(k) - a.x) / (b.x - a.x), 0.f, 1.f);
            take(k - 1, at, std::fabs(at - y));
            take(k, at, 0.f);
            y = at;
        }
        take(kb, b.y, std::fabs(b.y - y));
        a = b;
    }
    // up and down the column's range three times or more: the stroke inks all of it
    for (TraceColumn& c : mTraceColumns)
        c.solid = c.travel > 3.f * (c.high - c.low) && c.high - c.low > 2.f;
}

void HB_Context::strokeTrace(const vec2* points, int count, float width)
{
    if (!points || count < 2) return;
    prepareFill(nullptr);
    HB_CoverageGrid grid;
    if (!mPixels || mPaint->isGradient() || !traceCoverage(points, count, width, grid))
    {
        strokePath(points, count, false, width);
        return;
    }
    HB_Raster::fillCoverage(*mRaster, grid);
}
