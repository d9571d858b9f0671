#include "Drawing/HB_Rasteriser.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_PixelRows.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace
{

// built when the library loads: a fill's rows only read it
const std::array<float, 256> gCoverageTable = []
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = std::pow(static_cast<float>(i) / 255.f, 0.6f);
    return table;
}();

const std::array<float, 256>& coverageTable()
{
    return gCoverageTable;
}

// int() of a coordinate; outside the 32-bit range (or not a number) it is the lowest integer.
int32_t truncToInt(double v)
{
    if (!(v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX))) return INT_MIN;
    return static_cast<int32_t>(v);
}

uint8_t channelByte(float v)
{
    const float scaled = v * 255.f;
    if (!(scaled > 0.f)) return 0;
    return scaled >= 255.f ? 255 : static_cast<uint8_t>(scaled);
}

using RGBA8 = std::array<uint8_t, 4>; // straight

RGBA8 straightBytes(const HB_Colour& c)
{
    return {channelByte(c.getRed()), channelByte(c.getGreen()), channelByte(c.getBlue()),
            channelByte(c.getAlpha())};
}

inline int div255(int v)
{
    return (v + 1 + (v >> 8)) >> 8;
}

// Per-pixel colours (gradients and callbacks).
inline void blendPixelColour(uint8_t* px, const RGBA8& c, float factor)
{
    const int a = std::min(static_cast<int>(static_cast<float>(c[3]) * factor), 255);
    for (int i = 0; i < 3; ++i)
        px[i] = static_cast<uint8_t>((c[static_cast<size_t>(i)] * a + px[i] * (255 - a) + 127) >> 8);
    px[3] = static_cast<uint8_t>((255 * a + px[3] * (255 - a) + 127) >> 8);
}

// One colour for a whole row: each channel becomes div255(source x a) + div255(destination x
// (255 - a)), the source's alpha counting as 255 (HB_PixelRows::blendSolid).
class RowBlender
{
  public:
    explicit RowBlender(HB_RasterState& state) : mState(state) {}

    void setColour(const RGBA8& colour)
    {
        if (colour == mColour) return;
        mColour = colour;
        mTerms.alpha = mOtherTerms.alpha = -1;
    }

    inline __attribute__((always_inline)) void span(uint8_t* row, int32_t from, int32_t to, float factor)
    {
        const int32_t n = to - from;
        mState.pixelsFilled += n;
        uint32_t* px = reinterpret_cast<uint32_t*>(row) + from;
        if (mColour[3] == 255 && n > 4 && factor > 0.999f)
        {
            const uint32_t opaque = mColour[0] | mColour[1] << 8 | mColour[2] << 16 | 0xff000000u;
            // wchar_t is 32 bits here: the C library's wide fill stores many pixels a step
            static_assert(sizeof(wchar_t) == sizeof(uint32_t));
            std::wmemset(reinterpret_cast<wchar_t*>(px), static_cast<wchar_t>(opaque),
                         static_cast<size_t>(n));
            return;
        }
        const int a = std::min(static_cast<int>(static_cast<float>(mColour[3]) * factor), 255);
        if (a != mTerms.alpha)
        {
            // a row's left and right edges take turns: the last two alphas' terms are kept
            std::swap(mTerms, mOtherTerms);
            if (a != mTerms.alpha) setAlpha(a);
        }
        HB_PixelRows::blendSolid(px, n, mTerms.keep, mTerms.sourceRB, mTerms.sourceGA);
    }

    // As span, leaving alone the pixels of row y inside the covered boxes from box first on.
    [[gnu::noinline]] void spanAround(uint8_t* row, int32_t y, int32_t from, int32_t to, float factor, int first = 0)
    {
        const HB_PixelCover& cover = *mState.covered;
        for (int k = first; k < cover.count(); ++k)
        {
            const HB_PixelBox& b = cover.boxes()[k];
            if (y < b.y0 || y >= b.y1 || to <= b.x0 || b.x1 <= from) continue;
            if (from < b.x0) spanAround(row, y, from, b.x0, factor, k + 1);
            if (b.x1 < to) spanAround(row, y, b.x1, to, factor, k + 1);
            return;
        }
        span(row, from, to, factor);
    }

  private:
    void setAlpha(int a)
    {
        mTerms.alpha = a;
        mTerms.keep = static_cast<uint32_t>(255 - a);
        mTerms.sourceRB = static_cast<uint32_t>(div255(mColour[0] * a) | div255(mColour[2] * a) << 16);
        mTerms.sourceGA = static_cast<uint32_t>(div255(mColour[1] * a) | div255(255 * a) << 16);
    }

    // the source terms of one alpha of the colour
    struct Terms
    {
        int alpha = -1;
        uint32_t keep = 0, sourceRB = 0, sourceGA = 0;
    };

    HB_RasterState& mState;
    RGBA8 mColour{};
    Terms mTerms, mOtherTerms; // the last alpha's and the one before
};

// ---------------------------------------------------------------------------------------------
// coverage cells

using CellRow = std::vector<HB_RasterCell>;

// Paths of thousands of overlapping segments cross a row over and over: the row's cells are
// merged per column once they outnumber its pixels well, so memory and sorting stay bounded by
// the width instead of growing with the path.
size_t cellLimit(const HB_RasterState& s)
{
    return 2 * static_cast<size_t>(s.x1 - s.x0) + 64;
}

// Sums each column's cells in their order of arrival, as a stable sort by column followed by a
// running sum would, in one pass over the row and one over the columns.
void mergeCellsByColumn(HB_RasterState& s, CellRow& row)
{
    const auto width = static_cast<size_t>(s.x1 - s.x0);
    if (s.columnSums.size() < width)
    {
        s.columnSums.resize(width);
        s.columnSeen.resize(width, 0);
    }
    for (const HB_RasterCell& cell : row)
    {
        const auto i = static_cast<size_t>(cell.x - s.x0);
        if (s.columnSeen[i])
            s.columnSums[i] += cell.delta;
        else
        {
            s.columnSeen[i] = 1;
            s.columnSums[i] = cell.delta;
        }
    }
    row.clear();
    for (size_t i = 0; i < width; ++i)
    {
        if (!s.columnSeen[i]) continue;
        s.columnSeen[i] = 0;
        row.push_back({s.x0 + static_cast<int32_t>(i), s.columnSums[i]});
    }
}

// A row's first cell is always at x0: contributions left of the clip act on every visible pixel.
inline __attribute__((always_inline)) void addToRow(HB_RasterState& s, CellRow& row, int32_t x, float delta)
{
    if (delta == 0.f || x >= s.x1) return;
    if (row.empty()) row.push_back({s.x0, 0.f});
    if (x <= s.x0)
    {
        row.front().delta += delta;
        return;
    }
    const size_t n = row.size();
    if (n >= 2 && row[n - 1].x == x)
        row[n - 1].delta += delta;
    else if (n >= 3 && row[n - 2].x == x)
        row[n - 2].delta += delta;
    else
    {
        row.push_back({x, delta});
        if (row.size() > cellLimit(s)) mergeCellsByColumn(s, row);
    }
}

// One row's piece of an edge, from xa to xb across a height dy (signed by the edge's direction).
// A piece in column n adds dy (n + 1 - mean x) to cell n and dy (mean x - n) to cell n + 1.
void addRowPiece(HB_RasterState& s, CellRow& row, double xa, double xb, double dy)
{
    const double left = std::min(xa, xb), right = std::max(xa, xb);
    const double width = right - left;
    if (width < 1e-9)
    {
        if (left < s.x0)
            addToRow(s, row, s.x0, static_cast<float>(dy));
        else if (left < s.x1)
        {
            const auto column = static_cast<int32_t>(std::floor(left));
            addToRow(s, row, column, static_cast<float>(dy * (column + 1 - left)));
            addToRow(s, row, column + 1, static_cast<float>(dy * (left - column)));
        }
        return;
    }
    // whatever lies left of the clip covers every visible pixel; right of it, nothing visible
    if (left < s.x0)
        addToRow(s, row, s.x0, static_cast<float>(dy * (std::min(right, double(s.x0)) - left) / width));
    if (right <= s.x0 || left >= s.x1) return;
    const auto first = static_cast<int32_t>(std::floor(std::max(left, double(s.x0))));
    const auto last = static_cast<int32_t>(std::min(std::floor(right), double(s.x1 - 1)));
    double carry = 0.0; // the previous column's share for this column's cell
    for (int32_t column = first; column <= last; ++column)
    {
        const double from = std::max(left, double(column)), to = std::min(right, double(column) + 1.0);
        const double part = to > from ? dy * (to - from) / width : 0.0;
        const double mean = (from + to) * 0.5;
        addToRow(s, row, column, static_cast<float>(part * (column + 1 - mean) + carry));
        carry = part * (mean - column);
    }
    addToRow(s, row, last + 1, static_cast<float>(carry));
}

// An edge as the scan walks it: from top to bottom within the clip's rows, direction -1 where it
// ran upwards; slope is x per y, 0 for an upright edge.
struct ScanEdge
{
    double px, py, qx, qy, slope, direction;
    int32_t firstRow, lastRow;
};

// false when the edge reaches no row
bool scanEdge(const HB_RasterState& s, vec2 pf, vec2 qf, ScanEdge& e)
{
    double px = pf.x, py = pf.y, qx = qf.x, qy = qf.y;
    if (std::fabs(px - qx) < 0.01) px = qx = (px + qx) * 0.5;
    double direction = 1.0;
    if (qy < py)
    {
        std::swap(px, qx);
        std::swap(py, qy);
        direction = -1.0;
    }
    double slope = (qx - px) / (qy - py);
    if (std::fabs(slope) < 0.001)
    {
        px = qx = (px + qx) * 0.5;
        slope = 0.0;
    }
    if (py < s.y0)
    {
        px += (s.y0 - py) * slope;
        py = s.y0;
    }
    if (qy > s.y1)
    {
        qx -= (qy - s.y1) * slope;
        qy = s.y1;
    }
    if (std::floor(py) >= std::ceil(qy)) return false;
    e = {px,
         py,
         qx,
         qy,
         slope,
         direction,
         static_cast<int32_t>(std::floor(py)),
         static_cast<int32_t>(std::ceil(qy)) - 1};
    return true;
}

// The edge's piece of row y, if it has one.
void addEdgeRow(HB_RasterState& s, CellRow& row, int32_t y, const ScanEdge& e)
{
    const double ya = std::max(e.py, double(y)), yb = std::min(e.qy, double(y) + 1.0);
    if (yb <= ya) return;
    addRowPiece(s, row, e.px + (ya - e.py) * e.slope, e.px + (yb - e.py) * e.slope, e.direction * (yb - ya));
}

void rasteriseEdge(HB_RasterState& s, vec2 pf, vec2 qf)
{
    ScanEdge e;
    if (!scanEdge(s, pf, qf, e)) return;
    s.rowsTouchedFirst = std::min(s.rowsTouchedFirst, e.firstRow);
    s.rowsTouchedLast = std::max(s.rowsTouchedLast, e.lastRow);
    for (int32_t y = std::max(e.firstRow, s.y0); y <= std::min(e.lastRow, s.y1 - 1); ++y)
        addEdgeRow(s, s.rows[static_cast<size_t>(y - s.y0)], y, e);
}

bool isFinite(vec2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void considerEdge(HB_RasterState& s, vec2 p, vec2 q)
{
    if (p.y == q.y) return;
    if ((p.y < s.y0 && q.y < s.y0) || (p.y >= s.y1 && q.y >= s.y1)) return;
    if (p.x >= s.x1 && q.x >= s.x1) return;
    s.edges.push_back({p, q});
}

// Sub-paths run between separators; points that are not finite take no part.
void buildEdges(HB_RasterState& s, const std::vector<vec2>& polygon)
{
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    const auto n = static_cast<int32_t>(polygon.size());
    int32_t i = 0;
    while (i < n)
    {
        while (i < n &&
               (isEndOfPath(polygon[static_cast<size_t>(i)]) || !isFinite(polygon[static_cast<size_t>(i)])))
            ++i;
        int32_t first = -1, previous = -1, count = 0;
        for (; i < n && !isEndOfPath(polygon[static_cast<size_t>(i)]); ++i)
        {
            if (!isFinite(polygon[static_cast<size_t>(i)])) continue;
            if (previous >= 0)
                considerEdge(s, polygon[static_cast<size_t>(previous)], polygon[static_cast<size_t>(i)]);
            if (first < 0) first = i;
            previous = i;
            ++count;
        }
        if (count < 2) continue;
        considerEdge(s, polygon[static_cast<size_t>(previous)], polygon[static_cast<size_t>(first)]);
        for (int32_t k = first; k <= previous; ++k)
        {
            const vec2 p = polygon[static_cast<size_t>(k)];
            if (isEndOfPath(p) || !isFinite(p)) continue;
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    s.bounds = left <= right ? HB_Rect{left, top, right - left, bottom - top} : HB_Rect{};
}

// Sorts a row's cells, accumulates them and hands each covered span (x from, x to, factor) on.
template <class Span> void accumulateRow(HB_RasterState& s, std::vector<HB_RasterCell>& row, Span span)
{
    const auto byX = [](const HB_RasterCell& a, const HB_RasterCell& b) { return a.x < b.x; };
    // edges arrive sorted by x, so rows are mostly in order already
    if (!std::is_sorted(row.begin(), row.end(), byX)) std::sort(row.begin(), row.end(), byX);
    const std::array<float, 256>& table = coverageTable();
    float acc = 0.f;
    for (size_t j = 0; j < row.size(); ++j)
    {
        acc += row[j].delta;
        const int32_t from = row[j].x, to = j + 1 < row.size() ? row[j + 1].x : s.x1;
        if (to <= from) continue;
        const float c = std::fabs(acc);
        if (c <= 0.00001f) continue;
        // the cells' float sums miss 1 by rounding noise where a pixel is fully covered
        span(from, to, c >= 0.9999f ? 1.f : table[static_cast<size_t>(static_cast<int>(c * 255.f))]);
    }
    row.clear();
}

uint8_t* rowPixels(HB_RasterState& s, int32_t y)
{
    return s.pixels + static_cast<ptrdiff_t>(y) * s.stride;
}

std::vector<HB_RasterCell>& cellsOf(HB_RasterState& s, int32_t y)
{
    return s.rows[static_cast<size_t>(y - s.y0)];
}

// A row's coverage spans, from the cells the edges' scan left in each row: has(y) tells whether
// row y has cells, walk(y, span) hands its spans on and clears them.
struct KeptRows
{
    HB_RasterState& s;

    bool has(int32_t y) { return !cellsOf(s, y).empty(); }
    template <class Span> void walk(int32_t y, Span span) { accumulateRow(s, cellsOf(s, y), span); }
};

// The same spans for a polygon of a few upright edges (rectangles and their outlines), worked out
// row by row from the edges in their scan order. A row that every edge either misses or crosses
// from top to bottom has the cells of any other such row with the same edges crossing it, so its
// spans are those kept from the last one: a filled rectangle works out one row, not each.
class UprightRows
{
  public:
    static constexpr size_t kMostEdges = 16;

    UprightRows(HB_RasterState& s, const ScanEdge* edges, size_t count)
        : mState(s), mEdges(edges), mCount(count)
    {
    }

    bool has(int32_t y)
    {
        // no edge starts or ends since the kept row: every row up to the next change is that row
        if (mKept && y > mKeptRow && y < mSteadyUntil)
        {
            mReplay = true;
            return mKeptHadCells;
        }
        uint32_t crossing = 0;
        bool partial = false;
        for (size_t k = 0; k < mCount; ++k)
        {
            const ScanEdge& e = mEdges[k];
            const double ya = std::max(e.py, double(y)), yb = std::min(e.qy, double(y) + 1.0);
            if (yb <= ya) continue;
            if (ya == double(y) && yb == double(y) + 1.0)
                crossing |= 1u << k;
            else
                partial = true;
        }
        mReplay = !partial && mKept && crossing == mKeptCrossing;
        if (mReplay) return mKeptHadCells;
        mRow.clear();
        for (size_t k = 0; k < mCount; ++k)
            addEdgeRow(mState, mRow, y, mEdges[k]);
        mKeepThis = !partial;
        if (mKeepThis)
        {
            mKept = true;
            mKeptCrossing = crossing;
            mKeptHadCells = !mRow.empty();
            mKeptSpans.clear();
            mKeptRow = y;
            mSteadyUntil = nextChange(y);
        }
        return !mRow.empty();
    }

    template <class Span> void walk(int32_t, Span span)
    {
        if (mReplay)
        {
            for (const KeptSpan& k : mKeptSpans)
                span(k.from, k.to, k.factor);
            return;
        }
        accumulateRow(mState, mRow,
                      [&](int32_t from, int32_t to, float factor)
                      {
                          if (mKeepThis) mKeptSpans.push_back({from, to, factor});
                          span(from, to, factor);
                      });
    }

  private:
    struct KeptSpan
    {
        int32_t from, to;
        float factor;
    };

    // The first row after y where an edge's piece of the row may change: an edge misses the rows
    // up to floor(py) - 1 and from ceil(qy) on, and crosses ceil(py) .. floor(qy) - 1 whole.
    int32_t nextChange(int32_t y) const
    {
        double next = INFINITY;
        for (size_t k = 0; k < mCount; ++k)
        {
            const ScanEdge& e = mEdges[k];
            for (const double row : {std::floor(e.py), std::ceil(e.py), std::floor(e.qy), std::ceil(e.qy)})
                if (row > y) next = std::min(next, row);
        }
        return next < double(INT32_MAX) ? static_cast<int32_t>(next) : INT32_MAX;
    }

    HB_RasterState& mState;
    const ScanEdge* mEdges;
    size_t mCount;
    CellRow mRow;
    std::vector<KeptSpan> mKeptSpans;
    uint32_t mKeptCrossing = 0;
    int32_t mKeptRow = 0, mSteadyUntil = 0; // the kept row and the first row that may differ from it
    bool mKept = false, mKeptHadCells = false, mReplay = false, mKeepThis = false;
};

template <class Rows> void rowFill(HB_RasterState& s, int32_t first, int32_t last, Rows& rows)
{
    HB_Colour scratch;
    const vec2 d = s.mappedEnd - s.mappedStart;
    const double d2 = double(d.x) * d.x + double(d.y) * d.y;
    const bool gradient = s.paint->isGradient() && d2 > 0.0; // coinciding points: the first stop's colour
    const double step = gradient ? d.y / d2 : 0.0;
    double t = gradient ? (first - double(s.mappedStart.y)) * step : 0.0;
    // a solid paint is the same colour on every row: worked out once
    RowBlender blender(s);
    const bool covered = s.covered && s.covered->count() > 0;
    if (!s.paint->isGradient())
    {
        scratch.setFromGradient(s.paint, 0.f, 1.f);
        blender.setColour(straightBytes(scratch));
    }
    for (int32_t y = first; y <= last; ++y, t += step)
    {
        if (!rows.has(y)) continue;
        if (s.paint->isGradient())
        {
            scratch.setFromGradient(s.paint, static_cast<float>(t), 1.f);
            blender.setColour(straightBytes(scratch));
        }
        uint8_t* row = rowPixels(s, y);
        rows.walk(y,
                  [&](int32_t from, int32_t to, float factor)
                  {
                      if (covered)
                          blender.spanAround(row, y, from, to, factor);
                      else
                          blender.span(row, from, to, factor);
                  });
    }
}

// Per-pixel shadings: colourAt(x, y, scratch) sets the scratch colour of one pixel.
template <class Rows, class ColourAt>
void perPixelFill(HB_RasterState& s, int32_t first, int32_t last, Rows& rows, ColourAt colourAt)
{
    HB_Colour scratch;
    for (int32_t y = first; y <= last; ++y)
    {
        if (!rows.has(y)) continue;
        uint8_t* row = rowPixels(s, y);
        rows.walk(y,
                  [&](int32_t from, int32_t to, float factor)
                  {
                      for (int32_t x = from; x < to; ++x)
                      {
                          colourAt(x, y, scratch);
                          blendPixelColour(row + static_cast<ptrdiff_t>(x) * 4, straightBytes(scratch),
                                           factor);
                      }
                      s.pixelsFilled += to - from;
                  });
    }
}

template <class Rows> void linearGradientFill(HB_RasterState& s, int32_t first, int32_t last, Rows& rows)
{
    const double sx = s.mappedStart.x, sy = s.mappedStart.y;
    const double ex = double(s.mappedEnd.x) - sx, ey = double(s.mappedEnd.y) - sy;
    const double d2 = ex * ex + ey * ey;
    perPixelFill(s, first, last, rows,
                 [&](int32_t x, int32_t y, HB_Colour& scratch)
                 {
                     const double t0 = (-sx * ex + (y - sy) * ey) / d2;
                     const double t = t0 + x * (ex / d2);
                     scratch.setFromGradient(s.paint, static_cast<float>(t), 1.f);
                 });
}

template <class Rows> void callbackFill(HB_RasterState& s, int32_t first, int32_t last, Rows& rows)
{
    perPixelFill(s, first, last, rows,
                 [&](int32_t x, int32_t y, HB_Colour& scratch)
                 {
                     scratch.copyFrom(s.paint, false);
                     s.callback->shade({s.callbackOrigin.x + static_cast<float>(x),
                                        s.callbackOrigin.y + static_cast<float>(y)},
                                       scratch);
                 });
}

template <class Rows> void shadeRows(HB_RasterState& s, int32_t first, int32_t last, Rows& rows)
{
    if (s.shading == HB_RasterState::kCallback)
    {
        callbackFill(s, first, last, rows);
        return;
    }
    s.mappedStart = s.gradientStart;
    s.mappedEnd = s.gradientEnd;
    if (s.paint->isGradient()) s.paint->getGradientAxis(s.bounds, &s.mappedStart, &s.mappedEnd);
    if (s.shading != HB_RasterState::kSolid && s.mappedStart.x != s.mappedEnd.x)
    {
        if (s.shading == HB_RasterState::kLinearGradient)
            linearGradientFill(s, first, last, rows);
        else
            HB_STD::debugPrint("Shading #%d not implemented", s.shading);
        return;
    }
    rowFill(s, first, last, rows);
}

// The scanned edges when there are few and all are upright; 0 otherwise (then the rows keep cells).
size_t scanUprightEdges(const HB_RasterState& s, std::array<ScanEdge, UprightRows::kMostEdges>& scanned)
{
    if (s.edges.size() > scanned.size()) return 0;
    size_t count = 0;
    for (const HB_RasterEdge& edge : s.edges)
    {
        ScanEdge e;
        if (!scanEdge(s, edge.from, edge.to, e)) continue;
        if (e.slope != 0.0) return 0;
        scanned[count++] = e;
    }
    return count;
}

} // namespace

namespace HB_Raster
{

void usePaint(HB_RasterState& state, const HB_Colour* paint)
{
    state.paint = paint;
    state.shading = HB_RasterState::kSolid;
    if (paint && paint->isGradient())
    {
        state.gradientStart = {0.f, 0.f};
        state.gradientEnd = {0.f, 1.f};
        state.shading = HB_RasterState::kLinearGradient;
    }
}

void useGradient(HB_RasterState& state, const HB_Colour* paint, vec2 start, vec2 end)
{
    usePaint(state, paint);
    if (!paint || !paint->isGradient())
    {
        HB_STD::debugPrint("non-Gradient used to paint Gradient");
        return;
    }
    state.gradientStart = start;
    state.gradientEnd = end;
}

void useCallback(HB_RasterState& state, const HB_Colour* paint, HB_ShadingCallback* callback, vec2 origin)
{
    usePaint(state, paint);
    state.callback = callback;
    state.callbackOrigin = origin;
    state.shading = HB_RasterState::kCallback;
}

void fill(HB_RasterState& s, const std::vector<vec2>& polygon)
{
    if (polygon.size() < 3 || !s.pixels || !s.paint || s.x1 <= s.x0 || s.y1 <= s.y0) return;
    if (s.shading == HB_RasterState::kCallback && !s.callback) return;
    s.rows.resize(static_cast<size_t>(s.y1 - s.y0 + 1));
    s.edges.reserve(polygon.size());
    s.rowsTouchedFirst = s.y1;
    s.rowsTouchedLast = s.y0 - 1;
    buildEdges(s, polygon);
    std::sort(s.edges.begin(), s.edges.end(),
              [](const HB_RasterEdge& a, const HB_RasterEdge& b) { return a.key() < b.key(); });
    const int32_t first = std::max(truncToInt(s.bounds.y), s.y0);
    const int32_t last = std::min(truncToInt(double(s.bounds.y) + s.bounds.h), s.y1 - 1);
    std::array<ScanEdge, UprightRows::kMostEdges> upright;
    if (const size_t count = scanUprightEdges(s, upright); count > 0)
    {
        s.edges.clear();
        UprightRows rows(s, upright.data(), count);
        if (first <= last) shadeRows(s, first, last, rows);
        return;
    }
    for (const HB_RasterEdge& e : s.edges)
        rasteriseEdge(s, e.from, e.to);
    s.edges.clear();
    KeptRows rows{s};
    if (first <= last) shadeRows(s, first, last, rows);
    // rows the scan did not reach keep no cells for the next fill
    for (int32_t y = std::max(s.rowsTouchedFirst, s.y0); y <= std::min(s.rowsTouchedLast, s.y1 - 1); ++y)
        cellsOf(s, y).clear();
}

void fillCoverage(HB_RasterState& s, const HB_CoverageGrid& grid)
{
    if (!s.pixels || !s.paint || s.shading != HB_RasterState::kSolid || s.paint->isGradient() || !grid.cells)
        return;
    const std::array<float, 256>& table = coverageTable();
    HB_Colour colour; // the paint as a row of a fill takes it
    colour.setFromGradient(s.paint, 0.f, 1.f);
    RowBlender blender(s);
    blender.setColour(straightBytes(colour));
    const int32_t first = std::max(grid.top, s.y0), last = std::min(grid.top + grid.height, s.y1);
    const int32_t left = std::max(grid.left, s.x0), right = std::min(grid.left + grid.width, s.x1);
    for (int32_t y = first; y < last; ++y)
    {
        const float* cells = grid.cells + static_cast<ptrdiff_t>(y - grid.top) * grid.width - grid.left;
        uint8_t* row = rowPixels(s, y);
        for (int32_t x = left; x < right; ++x)
        {
            const float c = cells[x];
            if (c <= 0.00001f) continue;
            if (c < 0.9999f)
            {
                blender.span(row, x, x + 1, table[static_cast<size_t>(static_cast<int>(c * 255.f))]);
                continue;
            }
            int32_t end = x + 1; // fully covered neighbours go as one span
            while (end < right && cells[end] >= 0.9999f)
                ++end;
            blender.span(row, x, end, 1.f);
            x = end - 1;
        }
    }
}

} // namespace HB_Raster
