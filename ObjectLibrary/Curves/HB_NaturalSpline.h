#pragma once
/* HB_NaturalSpline: a natural cubic spline through a short point list sorted by x, evaluated at every
   whole x between the first and the last point. The spline EQ view turns a band's sampled response
   into one point per pixel column with it. Single precision throughout; repeated x values (a zero
   interval) give 0 where a division by the interval would occur. A fresh object per list. */

#include "Core/Objects/HB_Rect.h"

#include <vector>

class HB_NaturalSpline
{
  public:
    // On [x, next x): s(X) = a + b*dX + c*dX^2 + d*dX^3 with dX = X - x.
    struct Segment
    {
        float x, a, b, c, d;
    };

    // out: the first point, the spline at every whole x from trunc(first x) below the last x, then the
    // last point; empty for two points or fewer.
    void resample(const std::vector<vecT<float>>& in, std::vector<vecT<float>>& out);
    // Appends the n - 1 pieces through the n points (the list is not cleared first).
    void fit(const std::vector<vecT<float>>& points);
    float evaluate(float x) const; // 0 with no pieces; end pieces extrapolate
    const std::vector<Segment>& getSegments() const { return mSegments; }

  private:
    std::vector<Segment> mSegments;
};
