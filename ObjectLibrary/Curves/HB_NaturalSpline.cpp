/*
 * Fits cubic pieces through a point list and samples them at whole x positions. resample copies
 * its input, calls fit to build the pieces and evaluate to read them, and frames the samples with
 * the original end points. Because fit appends to mSegments and evaluate searches that list in
 * order of x, one object serves one list.
 */
#include "Curves/HB_NaturalSpline.h"

#include <cmath>
#include <cstddef>

namespace
{

// a / b, or 0 where b is exactly 0 (a NaN divisor is not zero and divides).
float guardedDivide(float a, float b)
{
    return b == 0.f ? 0.f : a / b;
}

} // namespace

void HB_NaturalSpline::fit(const std::vector<vecT<float>>& p)
{
    const size_t n = p.size();
    if (n < 2) return;
    std::vector<float> h(n - 1), mu(n, 0.f), z(n, 0.f), c(n, 0.f);
    for (size_t k = 0; k + 1 < n; ++k)
        h[k] = p[k + 1].x - p[k].x;
    // Forward sweep of the tridiagonal system for the c coefficients. mu and z stay 0 at both
    // ends, which gives the natural spline its zero second derivative there.
    for (size_t k = 1; k + 1 < n; ++k)
    {
        const float l = 2.f * (p[k + 1].x - p[k - 1].x) - h[k - 1] * mu[k - 1];
        mu[k] = guardedDivide(h[k], l);
        const float alpha = h[k] == 0.f || h[k - 1] == 0.f
                                ? 0.f
                                : 3.f * (p[k + 1].y - p[k].y) / h[k] - 3.f * (p[k].y - p[k - 1].y) / h[k - 1];
        z[k] = guardedDivide(alpha - h[k - 1] * z[k - 1], l);
    }
    std::vector<Segment> pieces(n - 1);
    // Back substitution from the last interval down, since c[j] needs c[j + 1].
    for (size_t j = n - 1; j-- > 0;)
    {
        c[j] = z[j] - mu[j] * c[j + 1];
        const float b = guardedDivide(p[j + 1].y - p[j].y, h[j]) -
                        (h[j] == 0.f ? 0.f : h[j] * (c[j + 1] + 2.f * c[j]) / 3.f);
        const float d = guardedDivide(c[j + 1] - c[j], 3.f * h[j]);
        pieces[j] = {p[j].x, p[j].y, b, c[j], d};
    }
    mSegments.insert(mSegments.end(), pieces.begin(), pieces.end());
}

float HB_NaturalSpline::evaluate(float x) const
{
    if (mSegments.empty()) return 0.f;
    size_t k = 0;
    // Stops at the first piece that starts at or after x, so an x on an inner point uses the piece
    // that ends there.
    while (k < mSegments.size() && mSegments[k].x < x)
        ++k;
    const Segment& s = mSegments[k == 0 ? 0 : k - 1];
    const float dx = x - s.x;
    return s.a + s.b * dx + s.c * dx * dx + s.d * dx * dx * dx;
}

void HB_NaturalSpline::resample(const std::vector<vecT<float>>& in, std::vector<vecT<float>>& out)
{
    const std::vector<vecT<float>> points = in; // the caller may hand its output list as input
    out.clear();
    if (points.size() <= 2) return;
    if (!std::isfinite(points.front().x) || !std::isfinite(points.back().x)) return; // no whole x to walk
    fit(points);
    out.push_back(points.front());
    // First x 0.5 and last x 3.2 give the first point, samples at 0, 1, 2 and 3, then the last
    // point; the sample at 0 extrapolates the first piece.
    for (auto i = static_cast<int32_t>(points.front().x); points.back().x > static_cast<float>(i); ++i)
    {
        const auto x = static_cast<float>(i);
        out.push_back({x, evaluate(x)});
    }
    out.push_back(points.back());
}
