/*
 * Reshapes a curve in place, or changes one curve by using another as the reference. The functions
 * that honour a selection run through withTemporaryFullSelection, so with at most one selected
 * point the whole curve counts and the selection is cleared afterwards. moveTo, scaleTo and
 * printTo work from a private copy of the reference fitted to the other curve's X range; the copy
 * is made inside the callback so that it carries the temporary selection. moveTo and scaleTo read
 * that copy through visitReference, whereas cutBy and addFitting use the reference directly.
 */
#include "Controls/CurveEditor/Actions/UNO_ReferenceActions.h"

#include "Controls/CurveEditor/Actions/UNO_EditActions.h"
#include "Curves/UnoSpline_Shaping.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using UnoSpline::Array;

namespace
{

constexpr float kStraight = 0.001f; // a handle this close to its chord counts as straight

bool referencePointSelected(const Array& k, int i)
{
    return (k.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

// Handles are fractions of their segment's box, so the chord is the diagonal where x equals y:
// (0.3, 0.3) is straight, (0.3, 0.6) is not.
bool onChord(UnoSpline::Vec2 handle)
{
    return std::fabs(handle.x - handle.y) < kStraight;
}

// Needs a neighbour on both sides, so i runs from 1 to the count less 2. A point level with both
// goes whatever its handles are, since a box without height leaves them no room to bend the line.
bool isRemovable(const Array& k, int i)
{
    const UnoSpline::Point &a = k.points[i - 1], &p = k.points[i], &b = k.points[i + 1];
    if (p.XY.y == a.XY.y && p.XY.y == b.XY.y) return true;
    const bool straight = onChord(a.OV) && onChord(p.IV) && onChord(p.OV) && onChord(b.IV);
    return straight && UnoSpline::distanceToSegment(p.XY, a.XY, b.XY) < kStraight;
}

// The reference fitted in X onto the other curve, with the selection it had.
std::unique_ptr<Array> referenceCopy(const Array& reference, const Array& other)
{
    auto w = std::make_unique<Array>(reference); // 9 kB: kept off the event handler's stack
    UnoSpline::matchXRange(*w, other);
    return w;
}

// Calls visit(g) for every counting reference segment that holds x, in segment order.
void visitReference(const Array& w, float x, const std::function<void(float)>& visit)
{
    const int n = w.pointCount();
    if (n < 2) return;
    const bool anySelected = UNO_EditActions::countSelected(w) > 0;
    for (int s = 0; s + 1 < n; ++s)
    {
        const bool marked = (w.points[s].flags & UnoSpline::kFlagSegmentSelected) != 0;
        // With a selection the marked segments count; without one anySelected is false and the
        // unmarked ones do.
        if (marked != anySelected || x < w.points[s].XY.x || x > w.points[s + 1].XY.x) continue;
        const UnoSpline::BezierSegment b = w.segmentAt(s);
        // The curve is given by a parameter, not by X, so the t that belongs to x is solved for
        // first and the cubic's Y is then evaluated there.
        const double t = UnoSpline::findBezierParameterForX(b, x, -1.0, 1e-10);
        const float u = static_cast<float>(t), v = static_cast<float>(1.0 - t);
        visit(v * v * v * b.P0.y + 3.f * u * v * v * b.C1.y + 3.f * u * u * v * b.C2.y + u * u * u * b.P3.y);
    }
}

template <typename Work> void overReference(Array& reference, Work work)
{
    UNO_EditActions::withTemporaryFullSelection(reference, work);
}

} // namespace

namespace UNO_ReferenceActions
{

void cleanUp(Array& k)
{
    if (k.pointCount() < 3) return;
    // Going backwards keeps the indices still to be visited valid. Each test sees the neighbours
    // that are left, so five level points shrink to the two outer ones.
    for (int i = k.pointCount() - 2; i >= 1; --i)
        if (i + 1 < k.pointCount() && isRemovable(k, i)) k.removePoint(i);
}

void lineUp(Array& k)
{
    UNO_EditActions::withTemporaryFullSelection(
        k,
        [](Array& c)
        {
            const UnoSpline::PointRange r = c.region();
            int first = -1, last = -1;
            for (int i = r.first; i < r.end; ++i)
                if (referencePointSelected(c, i))
                {
                    if (first < 0) first = i;
                    last = i;
                }
            if (first < 0) return;
            // a and b are copies, so the line stays fixed while points move. With a (0, 0.2) and b
            // (4, 1), a point at X 1 gets Y 0.4.
            const UnoSpline::Vec2 a = c.points[first].XY, b = c.points[last].XY;
            // One selected point, or first and last at the same X, gives no slope to divide by.
            if (b.x - a.x == 0.f) return;
            // Points lying exactly on a or b are skipped, so rounding cannot shift the ends of the
            // line.
            const auto same = [](UnoSpline::Vec2 p, UnoSpline::Vec2 q) { return p.x == q.x && p.y == q.y; };
            for (int i = r.first; i < r.end; ++i)
            {
                UnoSpline::Vec2& p = c.points[i].XY;
                if (referencePointSelected(c, i) && !same(p, a) && !same(p, b)) p.y = (p.x - a.x) * ((b.y - a.y) / (b.x - a.x)) + a.y;
            }
        });
}

void distributeX(Array& k)
{
    UNO_EditActions::withTemporaryFullSelection(
        k,
        [](Array& c)
        {
            const UnoSpline::PointRange r = c.region();
            // The old X values are kept because the second pass overwrites X while it still has to
            // tell which points shared one.
            float oldX[Array::kNumSlots];
            int runs = 0;
            float xFirst = 0.f, xLast = 0.f;
            bool any = false;
            for (int i = r.first; i < r.end; ++i)
            {
                oldX[i] = c.points[i].XY.x;
                if (!referencePointSelected(c, i)) continue;
                // Neighbouring selected points with equal X form one run and move together, which
                // preserves vertical steps. X 0, 1, 1, 4 are three runs with step 2 and become 0,
                // 2, 2, 4.
                if (!any || oldX[i] != xLast) ++runs;
                if (!any) xFirst = oldX[i];
                xLast = oldX[i];
                any = true;
            }
            if (!any || xLast - xFirst == 0.f) return;
            // First and last X differ here, so there are at least two runs and the divisor is not
            // 0.
            const float step = (xLast - xFirst) / static_cast<float>(runs - 1);
            float running = xFirst, previous = xFirst;
            bool started = false;
            for (int i = r.first; i < r.end; ++i)
            {
                if (!referencePointSelected(c, i)) continue;
                if (started && oldX[i] != previous) running += step;
                started = true;
                previous = oldX[i];
                // The last run keeps its exact X instead of a sum of rounded steps.
                if (oldX[i] != xLast) c.points[i].XY.x = running;
            }
        });
}

void simplify(Array& k)
{
    // A single selected point is respected here; withTemporaryFullSelection alone would replace it
    // with the whole curve.
    if (UNO_EditActions::countSelected(k) > 0)
        UnoSpline::reducePoints(k);
    else
        UNO_EditActions::withTemporaryFullSelection(k, [](Array& c) { UnoSpline::reducePoints(c); });
}

void moveTo(Array& other, Array& reference, bool down)
{
    overReference(reference,
                  [&](Array& edited)
                  {
                      const std::unique_ptr<Array> w = referenceCopy(edited, other);
                      const UnoSpline::PointRange r = other.region();
                      for (int i = r.first; i < r.end; ++i)
                      {
                          float& y = other.points[i].XY.y;
                          // Both values at a joint are compared with the original Y, so the later
                          // match wins: moving down from 0.8 past 0.3 and then 0.5 ends at 0.5.
                          const float y0 = y;
                          visitReference(*w, other.points[i].XY.x,
                                         [&](float g)
                                         {
                                             if (down ? g < y0 : g > y0) y = g;
                                         });
                      }
                  });
}

void scaleTo(Array& other, Array& reference, bool below)
{
    overReference(reference,
                  [&](Array& edited)
                  {
                      const std::unique_ptr<Array> w = referenceCopy(edited, other);
                      const UnoSpline::PointRange r = other.region();
                      for (int i = r.first; i < r.end; ++i)
                      {
                          // A reference value of 0 is valid, so a separate flag tells it from a
                          // point outside the counting segments, which stays unchanged.
                          bool visited = false;
                          float g = 0.f;
                          visitReference(*w, other.points[i].XY.x,
                                         [&](float value)
                                         {
                                             visited = true;
                                             g = value;
                                         });
                          if (!visited) continue;
                          float& y = other.points[i].XY.y;
                          // With y 0.5 and g 0.8, below gives 0.4 and above gives 0.9. Inputs
                          // within 0..1 keep the result there.
                          y = below ? y * g : 1.f - (1.f - y) * (1.f - g);
                      }
                  });
}

void printTo(Array& other, Array& reference)
{
    overReference(reference,
                  [&](Array& edited)
                  {
                      const std::unique_ptr<Array> w = referenceCopy(edited, other);
                      auto run = std::make_unique<Array>();
                      const bool anySelected = UNO_EditActions::countSelected(*w) > 0;
                      const auto flush = [&]
                      {
                          // Several unselected points in a row call flush repeatedly; an empty run
                          // must not replace anything.
                          if (run->pointCount() == 0) return;
                          other.replacePointsInRange(*run, true);
                          run = std::make_unique<Array>();
                      };
                      const UnoSpline::PointRange r = w->region();
                      for (int i = r.first; i < r.end; ++i)
                          if (referencePointSelected(*w, i) == anySelected)
                              run->insertPoint(w->points[i], -1);
                          else
                              flush();
                      // A run that reaches the region's end has no unselected point after it to
                      // trigger the flush.
                      flush();
                  });
}

// The reference is passed as it is, without being fitted to the other curve's X range.
void cutBy(Array& other, Array& reference, bool above)
{
    // above: the lower envelope of the two; below: the upper one
    overReference(reference, [&](Array& edited) { UnoSpline::pasteIntoRegion(other, edited, !above); });
}

void addFitting(Array& other, Array& reference)
{
    overReference(reference,
                  [&](Array& edited)
                  {
                      const UnoSpline::PointRange r = other.region();
                      if (r.first >= r.end) return;
                      float lo = 0.f, hi = 0.f;
                      for (int i = r.first; i < r.end; ++i)
                      {
                          float& y = other.points[i].XY.y;
                          float v = 0.f;
                          // A reference value of 0.5 changes nothing and 0.8 raises y by 0.3.
                          // Where no value is found y stays, but still counts for lo and hi.
                          if (edited.selectedValueAt(&v, other.points[i].XY.x)) y += v - 0.5f;
                          lo = i == r.first ? y : std::min(lo, y);
                          hi = i == r.first ? y : std::max(hi, y);
                      }
                      if (hi <= 1.f && lo >= 0.f) return;
                      for (int i = r.first; i < r.end; ++i)
                      {
                          float& y = other.points[i].XY.y;
                          // A span of at most 1 fits by shifting: -0.2..0.6 becomes 0..0.8. A
                          // wider one is scaled about its middle: -0.5..1.5 becomes 0..1. lo and
                          // hi must be complete before the first point is corrected.
                          if (hi - lo <= 1.f)
                              y += lo < 0.f ? -lo : -(hi - 1.f);
                          else
                              y = (y - (hi + lo) / 2.f) / (hi - lo) + 0.5f;
                      }
                  });
}

} // namespace UNO_ReferenceActions
