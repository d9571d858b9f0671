// HB_Context's shape operations: each reduces its shape to a polygon or polyline in logical units,
// strokes by outlining (HB_LineOutline) and fills through fillPath, which converts to device
// pixels, thins the points and rasterises (HB_Rasteriser).
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_LineOutline.h"
#include "Drawing/HB_Rasteriser.h"

#include <algorithm>
#include <cmath>

namespace
{

// x (1 - x^2/6 + x^4/120 - x^6/5040 + x^8/362880) in single precision: the circle series.
float sineSeries(float x)
{
    const float x2 = x * x;
    return x * (1.f - x2 * (1.f / 6.f) + x2 * x2 * (1.f / 120.f) - x2 * x2 * x2 * (1.f / 5040.f) +
                x2 * x2 * x2 * x2 * (1.f / 362880.f));
}

// A point count from a float, limited so no conversion overflows (not-a-number gives lo).
int boundedCount(double v, int lo, int hi)
{
    // The test is negated because comparisons with not-a-number are false: v < lo would let it
    // through to the cast.
    if (!(v >= lo)) return lo;
    return v >= hi ? hi : static_cast<int>(v);
}

// Angle 0 lies at centre.y - radius and 90 degrees at centre.x + radius.
vec2 arcPoint(const vec2& centre, double degrees, float radius)
{
    const double a = degrees * static_cast<double>(kSinglePi) / 180.0;
    return {centre.x + static_cast<float>(std::sin(a)) * radius,
            centre.y - static_cast<float>(std::cos(a)) * radius};
}

// The count grows with arc length and stays within 8 to 512, so a caller may divide by n - 1.
// Radius 50 over a quarter turn gives 2 * 50 * 1.5708 = 157, times 1.3 = 204 points; a radius of 0
// gives 8.
int arcPointCount(float radius, double sweepRadians)
{
    const int n =
        static_cast<int>(static_cast<float>(boundedCount(2.0 * radius * sweepRadians, 0, 1 << 20)) * 1.3f);
    if (n > 512) return 512;
    return n < 9 ? 8 : n;
}

// Keeps the points the stroke can reach: at or beyond the bound, or next to one that is. Works in
// place: a point is written only where an earlier one stood, and the one before is remembered.
template <class Inside> void keepNear(std::vector<vec2>& points, Inside inside)
{
    const auto reaches = [&](size_t i)
    { return i < points.size() && !isEndOfPath(points[i]) && inside(points[i]); };
    // With a left bound of 10, x values 0, 5, 12, 20 lose only the 0: 5 stays because the segment
    // from it to 12 crosses the bound. Points dropped between two kept ones lie beyond the bound,
    // and so does the segment that replaces them. Since kept never exceeds i, writing leaves point
    // i + 1 unread and intact.
    size_t kept = 0;
    bool before = false, here = reaches(0);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const vec2 p = points[i];
        const bool after = reaches(i + 1);
        if (isEndOfPath(p) || here || before || after) points[kept++] = p;
        before = here;
        here = after;
    }
    points.resize(kept);
}

} // namespace

void HB_Context::toDevicePolygon(const vec2* points, int count, std::vector<vec2>& device)
{
    device.clear();
    device.reserve(static_cast<size_t>(std::max(count, 0)));
    vec2 compare = END_OF_PATH;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        if (isEndOfPath(points[i]))
        {
            device.push_back(END_OF_PATH);
            compare = END_OF_PATH;
            any = true;
            continue;
        }
        const vec2 p{(points[i].x + mOriginX) * mScale, (points[i].y + mOriginY) * mScale};
        const float dx = p.x - compare.x, dy = p.y - compare.y;
        // A point within 0.01 pixel of the last kept one on both axes is dropped. Comparing with
        // the last kept point, not the previous input, lets tiny steps add up: with steps of 0.004
        // the third one, at 0.012, is kept.
        if (any && !(dx * dx > 0.0001f || dy * dy > 0.0001f)) continue;
        device.push_back(p);
        compare = p;
        any = true;
    }
}

// Expects the polygon already thinned; inputCount is the size before conversion, so the difference
// counts what both conversion and simplification removed.
void HB_Context::rasteriseDevicePolygon(std::vector<vec2>& device, int inputCount)
{
    mPointsDrawn += static_cast<int32_t>(device.size());
    mPointsDropped += inputCount - static_cast<int32_t>(device.size());
    HB_Raster::fill(*mRaster, device);
}

void HB_Context::fillPath(const vec2* points, int count, HB_ShadingCallback* callback)
{
    // Runs before the checks, so the fill is prepared even when there is nothing to draw.
    prepareFill(callback);
    if (count < 3 || !points || !mPixels) return;
    toDevicePolygon(points, count, mDeviceScratch);
    simplifyPolygons(mDeviceScratch, 0, mSimplifyTolerance);
    rasteriseDevicePolygon(mDeviceScratch, count);
}

void HB_Context::fillPath(std::vector<vec2>& inPath)
{
    if (!mPixels)
    {
        HB_STD::debugPrint("Context should override void HB_Context::fillPath( std::vector<vec2>&inPath )");
        return;
    }
    fillPathBase(inPath);
}

void HB_Context::fillPathBase(std::vector<vec2>& inPath)
{
    if (inPath.size() < 3 || !mPixels) return;
    prepareFill(nullptr);
    const int count = static_cast<int>(inPath.size());
    toDevicePolygon(inPath.data(), count, mDeviceScratch);
    simplifyPolygons(mDeviceScratch, 0, mSimplifyTolerance);
    // Only a diagnostic: a malformed polygon is logged and then still filled.
    if (hasMalformedSubPath(mDeviceScratch))
    {
        HB_STD::debugPrint("fillPath 2 hasMalFormedSubPath");
        logPathPoints(mDeviceScratch);
    }
    rasteriseDevicePolygon(mDeviceScratch, count);
}

void HB_Context::strokePathWithPaint(const vec2* points, int count, bool closed, float width,
                                     const HB_Colour* paint)
{
    // The stroke reads its paint from mPaint, so the given one is swapped in for the call and the
    // previous one put back for later drawing.
    HB_Colour* previous = mPaint;
    mPaint = const_cast<HB_Colour*>(paint);
    strokePath(points, count, closed, width);
    mPaint = previous;
}

void HB_Context::strokePath(const vec2* points, int count, bool closed, float width)
{
    if (count < 2 || !points) return;
    // strokeCircle passes the scratch's own data. A vector must not be assigned from a range
    // inside itself, so that case only cuts the vector to count; other input is copied, because
    // strokePolyline thins its points in place.
    if (points == mPathScratch.data() && static_cast<size_t>(count) <= mPathScratch.size())
        mPathScratch.resize(static_cast<size_t>(count)); // the caller built its points in the scratch
    else
        mPathScratch.assign(points, points + count);
    strokePolyline(mPathScratch, closed, width);
}

void HB_Context::strokePolyline(std::vector<vec2>& polyline, bool closed, float width)
{
    if (polyline.size() < 2) return;
    const size_t before = polyline.size();
    simplifyPath(polyline, 0, mSimplifyTolerance);
    mPointsDropped += static_cast<int32_t>(before - polyline.size());
    // Thinning may have left a single point, which has no direction to outline, so the size is
    // tested again.
    if (polyline.size() < 2) return;
    LineOutlineSettings settings; // butt caps, miter joins, limit 3
    std::vector<vec2>& outline = mOutlineScratch;
    outline.clear();
    outlinePolyline(settings, polyline.data(), static_cast<int>(polyline.size()), outline, closed, width);
    // The outline stays valid during this call because fillPath converts into mDeviceScratch, a
    // different buffer.
    if (outline.size() >= 4) fillPath(outline.data(), static_cast<int>(outline.size()), nullptr);
}

void HB_Context::drawLine(const vec2& from, const vec2& to, float width)
{
    const float dx = from.x - to.x, dy = from.y - to.y;
    // Lines shorter than 0.2 units are skipped (0.04 is 0.2 squared): from (0, 0) to (0.1, 0.1)
    // the sum is 0.02 and nothing is drawn. The negated test also skips not-a-number.
    if (!(dx * dx + dy * dy >= 0.04f)) return;
    mPathScratch.assign({from, to});
    strokePolyline(mPathScratch, false, width);
}

void HB_Context::fillRect(const HB_Rect& r)
{
    if (!fillsRect(r)) return;
    const vec2 points[5] = {
        {r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}, {r.x, r.y}};
    fillPath(points, 5, nullptr);
}

void HB_Context::strokeRect(const HB_Rect& r, float width)
{
    // Once the stroke is wider than a side, no hole is left inside, so the outer rectangle is
    // filled instead. A 10 by 2 rectangle at (0, 0) with width 4 has g = 2 and becomes 14 by 6 at
    // (-2, -2).
    if (!(width > r.w) && !(width > r.h))
    {
        const vec2 points[5] = {
            {r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}, {r.x, r.y}};
        strokePath(points, 5, true, width);
        return;
    }
    const float g = width / 2.f;
    const HB_Rect grown{r.x - g, r.y - g, r.w + width, r.h + width};
    const vec2 points[5] = {{grown.x, grown.y},
                            {grown.x, grown.y + grown.h},
                            {grown.x + grown.w, grown.y + grown.h},
                            {grown.x + grown.w, grown.y},
                            {grown.x, grown.y}};
    fillPath(points, 5, nullptr);
}

// Appends 4 * n points, computing one quarter and mirroring it into the others. Each quarter
// leaves out its end point, which is the next one's start, so no point is doubled and the ring is
// left open. n must be at least 1, as the step divides by it; n = 1 gives a diamond.
void HB_Context::appendCirclePoints(std::vector<vec2>& out, const vec2& c, float r, int n)
{
    const float step = (kSinglePi / 2.f) / static_cast<float>(n);
    const size_t first = out.size();
    out.resize(first + 4 * static_cast<size_t>(n));
    // Taken after the resize, which may move the vector's storage.
    vec2* q = out.data() + first;
    for (int i = 0; i < n; ++i)
    {
        const float a = static_cast<float>(i) * step;
        // The series slightly overshoots 1 near a quarter turn; folding the excess back below 1
        // keeps these points from bulging past the radius.
        const float s = sineSeries(a), k = 1.f - std::fabs(1.f - sineSeries(kSinglePi / 2.f - a));
        q[i] = {c.x + s * r, c.y + k * r};
        q[n + i] = {c.x + k * r, c.y - s * r};
        q[2 * n + i] = {c.x - s * r, c.y - k * r};
        q[3 * n + i] = {c.x - k * r, c.y + s * r};
    }
}

void HB_Context::fillCircle(const vec2& centre, float radius)
{
    if (!std::isfinite(radius)) return;
    // One point per unit of radius in each quarter, up to 64: radius 10.7 gives 10 and so 40
    // points.
    const int n = boundedCount(radius, 1, 64);
    mPathScratch.clear();
    appendCirclePoints(mPathScratch, centre, radius, n);
    fillPath(mPathScratch.data(), 4 * n, nullptr);
}

void HB_Context::strokeCircle(const vec2& centre, float radius, float width)
{
    if (!(radius >= 0.2f) || !std::isfinite(radius)) return;
    // A stroke at least as wide as the radius is drawn as a full disc: radius 3 with width 4 fills
    // radius 5.
    if (width >= radius)
    {
        fillCircle(centre, radius + width / 2.f);
        return;
    }
    int n = boundedCount(radius, 0, 64);
    if (n < 4) n = 3;
    mPathScratch.clear();
    appendCirclePoints(mPathScratch, centre, radius, n);
    // The ring comes back open, so its first point is repeated to close it before the end marker;
    // these two are the + 2 in the count below.
    mPathScratch.push_back(mPathScratch.front());
    mPathScratch.push_back(END_OF_PATH);
    strokePath(mPathScratch.data(), 4 * n + 2, true, width);
}

void HB_Context::fillArc(const vec2& c, float inner, float outer, float start, float end)
{
    if (inner < 0.01f && std::fabs(start - end) >= 359.6f)
    {
        fillCircle(c, outer);
        return;
    }
    const double sweep = std::fabs(double(end) - start) * static_cast<double>(kSinglePi) / 180.0;
    const int nOut = arcPointCount(outer, sweep), nIn = arcPointCount(inner, sweep);
    // Signed, unlike sweep, so the steps run from start to end in either direction. From 0 to 90
    // degrees with nOut = 10, span is -90 and the loop adds 10 to 80; the exact end points are
    // pushed separately to avoid rounding. The inner edge then runs back from end to start.
    const double span = double(start) - end;
    std::vector<vec2> polygon;
    polygon.reserve(static_cast<size_t>(nOut + nIn));
    polygon.push_back(arcPoint(c, start, inner));
    polygon.push_back(arcPoint(c, start, outer));
    for (int k = 1; k <= nOut - 2; ++k)
        polygon.push_back(arcPoint(c, start - k * span / (nOut - 1), outer));
    polygon.push_back(arcPoint(c, end, outer));
    polygon.push_back(arcPoint(c, end, inner));
    for (int k = 1; k <= nIn - 2; ++k)
        polygon.push_back(arcPoint(c, end + k * span / (nIn - 1), inner));
    // The qualified name calls this class's version even when a derived context overrides it.
    HB_Context::fillPath(polygon);
}

void HB_Context::fillCurvePath(SplineArray& path)
{
    // A solid paint with zero alpha would show nothing, so flattening is skipped; a gradient goes
    // on whatever this alpha says.
    if (mPaint && !mPaint->isGradient() && mPaint->getAlpha() == 0.f) return;
    prepareSplineArray(path, true);
    std::vector<vec2>& polyline = mCurveScratch;
    polyline.clear();
    flattenSplineArray(polyline, path);
    if (polyline.size() < 2) return;
    mPathScratch.clear();
    fillPath(polyline);
}

void HB_Context::strokeCurvePath(SplineArray& path, bool closed, float width)
{
    if (mPaint && !mPaint->isGradient() && mPaint->getAlpha() == 0.f) return;
    prepareSplineArray(path, closed);
    mCurveScratch.clear();
    flattenSplineArray(mCurveScratch, path);
    if (mCurveScratch.size() < 2) return;
    // The points do not yet include the origin, which toDevicePolygon adds later, so it is taken
    // off the clip here.
    const float left = mPixels ? mClip.x - mOriginX : mClip.x;
    const float right = left + mClip.w;
    // Each side gets its own pass, so a segment spanning the whole clip survives: its right end
    // counts as inside for the left bound, and its left end for the right bound.
    keepNear(mCurveScratch, [left](vec2 p) { return p.x >= left; });
    keepNear(mCurveScratch, [right](vec2 p) { return p.x <= right; });
    strokePolyline(mCurveScratch, closed, width);
}
