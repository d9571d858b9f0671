/*
 * Turns a polyline into the polygon around its stroke. outlinePolyline splits the points at
 * END_OF_PATH and passes each piece to outlinePolylinePiece, which walks the segments and lets
 * outlineCorner add points to a left and a right list. The right list is then appended backwards,
 * so that the outline runs out along one side and home along the other. The settings record
 * carries both the style and the working lists, so one record cannot serve two calls at once.
 */
#include "Drawing/HB_LineOutline.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

namespace
{

// A segment from (0,0) to (10,0) gives (0,1). Equal points give a zero vector instead of a
// division by zero.
vec2 leftNormalOf(vec2 from, vec2 to)
{
    const vec2 d = to - from;
    const float l = length(d);
    return l > 0.f ? vec2{-d.y / l, d.x / l} : vec2{0.f, 0.f};
}

vec2 rotated(vec2 v, double degrees)
{
    vec2 diagonal, offDiagonal;
    rotationFromDegrees(degrees, &diagonal, &offDiagonal);
    return {v.x * diagonal.x + v.y * offDiagonal.x, v.x * offDiagonal.y + v.y * diagonal.y};
}

// Intersection of the lines through a->b and c->d. Where the lines are (nearly) parallel the
// given fallback stands in: a corner point near the vertex, never the origin.
vec2 lineIntersection(vec2 a, vec2 b, vec2 c, vec2 d, vec2 fallback)
{
    const vec2 r = b - a, s = d - c;
    const float den = cross(r, s);
    const float nt = cross(c - a, s), nu = cross(c - a, r);
    if (std::fabs(den) < 1e-5f)
    {
        // Both segments lie on one line, where any point would do; the middle of the first is
        // taken.
        if (std::fabs(nt) < 1e-5f && std::fabs(nu) < 1e-5f) return (a + b) * 0.5f;
        return fallback;
    }
    // The factor is not limited to 0..1, because a corner may lie beyond the ends of the offset
    // segments.
    return a + r * (nt / den);
}

// True only if the segments themselves cross, ends included, not just the lines through them.
// Nearly parallel segments count as not crossing.
bool within(vec2 a, vec2 b, vec2 c, vec2 d)
{
    const vec2 r = b - a, s = d - c;
    const float den = cross(r, s);
    if (std::fabs(den) < 1e-5f) return false;
    const float t = cross(c - a, s) / den, u = cross(c - a, r) / den;
    return t >= 0.f && t <= 1.f && u >= 0.f && u <= 1.f;
}

// Room for count more points; growth stays geometric when many pieces are appended.
void reserveMore(std::vector<vec2>& list, size_t count)
{
    const size_t needed = list.size() + count;
    if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
}

// What is carried from one corner to the next. The corner being built is at l, and it can be built
// only once the point after it is known.
struct CornerState
{
    vec2 d, l; // the old segment D -> L
    vec2 t;    // its left normal
};

// Builds the corner at c.l between the old segment and the new one, which ends at v and has the
// normal u. Example: (0,0), (10,0), (10,10) with half width 1. The left offsets run from (0,1) to
// (10,1) and from (9,0) to (9,10) and meet at w = (9,1).
void outlineCorner(LineOutlineSettings& st, CornerState& c, vec2 v, vec2 u)
{
    const float h = st.halfWidthAcross;
    const vec2 m = c.t * h, j = u * h;
    const vec2 n = c.d + m, q = c.l + m, lp = c.l + j, k = v + j;
    // nearly parallel offsets far apart meet nowhere near: the midpoint of the two offset ends stands in
    const vec2 w = lineIntersection(n, q, lp, k, (q + lp) * 0.5f);
    // Left offsets that cross mean the path turns left, so the outer side, which takes the bevel
    // or round join, is the right one. In the example the bevel goes from (10,-1) to (11,0).
    const bool leftInner = within(n, q, lp, k);
    bool leftJoined = false, rightJoined = false;
    if (st.joinStyle != LineOutlineSettings::kJoinMiter)
    {
        const bool round = st.joinStyle == LineOutlineSettings::kJoinRound;
        if (leftInner)
        {
            if (round)
                appendRoundJoin(st, st.right, true, c.l, c.l - m, c.l - j);
            else
                st.right.insert(st.right.end(), {c.l - m, c.l - j});
            rightJoined = true;
        }
        else
        {
            if (round)
                appendRoundJoin(st, st.left, false, c.l, q, lp);
            else
                st.left.insert(st.left.end(), {q, lp});
            leftJoined = true;
        }
    }
    // The right corner is w mirrored through the vertex: (20,0) - (9,1) = (11,-1).
    const vec2 x = c.l * 2.f - w;
    // The full distance between both corners is compared. In the example it is 2.83, so a miter
    // limit of 3 keeps the point and a limit of 2 cuts it.
    if (st.miterLength > length(w - x))
    {
        // A side that was joined above already has its points; adding the corner as well would put
        // the spike back.
        if (!leftJoined) st.left.push_back(w);
        if (!rightJoined) st.right.push_back(x);
    }
    else
    {
        // the miter is cut square to the direction from the vertex towards W
        const vec2 toW = w - c.l;
        const float toWLength = length(toW);
        // If w falls on the vertex there is no direction to it, and the old normal stands in.
        const vec2 dir = toWLength > 0.f ? toW * (1.f / toWLength) : c.t;
        // Half the length, because miterLength is measured across both sides and the cut starts
        // from the vertex.
        const vec2 cutPoint = c.l + dir * (st.miterLength * 0.5f);
        // The difference of two unit normals is perpendicular to their sum, and so to the line
        // that halves the corner.
        const vec2 cutDirection = c.t - u;
        const vec2 cutEnd = cutPoint + cutDirection;
        const vec2 a = lineIntersection(cutPoint, cutEnd, n, q, q);
        const vec2 b = lineIntersection(cutPoint, cutEnd, lp, k, lp);
        if (!leftJoined) st.left.insert(st.left.end(), {a, b});
        if (!rightJoined) st.right.insert(st.right.end(), {c.l * 2.f - a, c.l * 2.f - b});
    }
    // The new segment becomes the old one. d has to take l before l is overwritten.
    c.d = c.l;
    c.l = v;
    c.t = u;
}

} // namespace

// Lists where each piece ends. If the last point is no END_OF_PATH, count itself is added as the
// final end: three points, a break and two points give 3 and 6.
void findPolylineBreaks(const vec2* points, int count, std::vector<int>& breaks)
{
    breaks.clear();
    for (int i = 0; i < count; ++i)
        if (isEndOfPath(points[i])) breaks.push_back(i);
    if (count > 0 && !isEndOfPath(points[count - 1])) breaks.push_back(count);
}

void outlinePolyline(LineOutlineSettings& settings, const vec2* points, int count, std::vector<vec2>& out,
                     bool closed, float width)
{
    out.clear();
    if (count < 2)
    {
        HB_STD::debugPrint("inNumPoints < 2");
        return;
    }
    std::vector<int> breaks;
    findPolylineBreaks(points, count, breaks);
    int start = 0;
    for (int end : breaks)
    {
        // A piece with fewer than two points has no direction and is skipped.
        if (end - start >= 2)
        {
            if (!out.empty()) out.push_back(END_OF_PATH);
            outlinePolylinePiece(settings, points + start, end - start, out, closed, width);
        }
        start = end + 1;
    }
    // A piece may add nothing after its separator was written, for example when its points
    // coincide, so trailing separators are removed.
    while (!out.empty() && isEndOfPath(out.back()))
        out.pop_back();
}

// Appends the outline of one piece of m points, which must hold no END_OF_PATH, and keeps what out
// already contains.
void outlinePolylinePiece(LineOutlineSettings& st, const vec2* p, int m, std::vector<vec2>& out, bool closed,
                          float width)
{
    if (m < 2) return;
    const float h = width / 2.f;
    st.halfWidthAcross = st.halfWidthAlong = h;
    st.miterLength = h * st.miterLimit;
    int next = 1; // index after the first segment's end
    // Equal leading points give no direction, so the start moves to the first change found: A, A,
    // B, C starts with the segment from A to B.
    if (p[0] == p[1])
    {
        next = -1;
        for (int i = 2; i <= m - 2 && m > 3; ++i)
            if (!(p[i] == p[i - 1]))
            {
                next = i;
                break;
            }
        if (next < 0)
        {
            HB_STD::debugPrint("empty line not being outlined");
            return;
        }
    }
    CornerState c{p[next - 1], p[next], leftNormalOf(p[next - 1], p[next])};
    if (m == 2)
    {
        appendLineCap(st, out, false, false, c.d, c.t);
        std::vector<vec2> endCap;
        appendLineCap(st, endCap, false, true, c.l, c.t);
        // Caps are written from the right side to the left, so the end cap is reversed to close
        // the shape. (0,0) to (10,0) with width 2 and butt caps gives (0,-1), (0,1), (10,1),
        // (10,-1).
        out.insert(out.end(), endCap.rbegin(), endCap.rend());
        return;
    }
    // the left side is written straight after the pieces already in the output; the right side
    // follows it reversed. A miter corner adds at most two points to each side, so long lines
    // grow their lists once.
    st.left.swap(out);
    st.right.clear();
    reserveMore(st.left, 2 * static_cast<size_t>(m) + 8);
    reserveMore(st.right, 2 * static_cast<size_t>(m) + 8);
    if (!closed) appendLineCap(st, st.left, false, false, c.d, c.t);
    // A corner is built when the point after it arrives, so a closed triangle needs i = 2, 3, 4 to
    // get the corners at p1, p2 and p0.
    const int last = closed ? m + 1 : m - 1; // a closed piece visits p0 and p1 again
    vec2 lastNormal = c.t;
    for (int i = next + 1; i <= last; ++i)
    {
        const vec2 v = p[i % m];
        // A point this close to the last one kept would give an unreliable normal. The state stays
        // as it is, so the next point is measured from the kept one.
        if (std::fabs(v.x - c.l.x) < 0.001f && std::fabs(v.y - c.l.y) < 0.001f) continue;
        const vec2 u = leftNormalOf(c.l, v);
        const vec2 sum = c.t + u;
        lastNormal = u;
        // The squared sum of two unit normals is 4 for a straight run. Above 3.9999 the bend is
        // under about 0.6 degrees, and the segment goes on without corner points.
        if (dot(sum, sum) > 3.9999f)
        {
            c = {c.l, v, u};
            continue;
        }
        // Opposite normals mean the path doubles back, where the offsets have no useful
        // intersection. Each side gets a squared end that reaches past the vertex in the old
        // direction.
        if (std::fabs(sum.x) < 0.001f && std::fabs(sum.y) < 0.001f)
        {
            appendLineCap(st, st.left, true, false, c.l, u);
            appendLineCap(st, st.right, true, true, c.l, c.t);
            c = {c.l, v, u};
            continue;
        }
        outlineCorner(st, c, v, u);
    }
    if (!closed) appendLineCap(st, st.right, false, true, c.l, lastNormal);
    out.swap(st.left);
    st.left.clear();
    reserveMore(out, st.right.size() + 1);
    if (closed) out.push_back(END_OF_PATH);
    // Read backwards, the right side continues from the end of the left one. For a closed piece it
    // is a contour of its own, running the other way.
    out.insert(out.end(), st.right.rbegin(), st.right.rend());
}

void appendLineCap(LineOutlineSettings& st, std::vector<vec2>& list, bool atVertex, bool isEnd, vec2 point,
                   vec2 n)
{
    const float hw = st.halfWidthAcross;
    vec2 e = point - n * hw, f = point + n * hw;
    if (st.capStyle == LineOutlineSettings::kCapSquare || atVertex)
    {
        // At a turn the extension follows the miter limit: half width 1 and limit 3 reach 1.5
        // beyond the vertex.
        const float along = atVertex ? st.halfWidthAlong * st.miterLimit / 2.f : st.halfWidthAlong;
        const vec2 d{n.y, -n.x}; // the line's direction, from n = (-d.y, d.x)
        const vec2 push = d * (isEnd ? along : -along);
        e = e + push;
        f = f + push;
    }
    list.push_back(e);
    if (st.capStyle == LineOutlineSettings::kCapRound && !atVertex)
    {
        const int diameter = static_cast<int>(std::min(2.f * hw, 4096.f));
        // Wider caps get more points: diameter 10 gives 8 points in steps of 20 degrees. The limit
        // of 4096 bounds the count and keeps the cast in range.
        const int k = diameter < 3 ? 1 : diameter - 2;
        const double step = (isEnd ? 180.0 : -180.0) / (k + 1);
        const vec2 arm = e - point;
        for (int i = 1; i <= k; ++i)
            list.push_back(point + rotated(arm, step * i));
    }
    list.push_back(f);
}

void appendRoundJoin(LineOutlineSettings&, std::vector<vec2>& list, bool rightSide, vec2 centre, vec2 from,
                     vec2 to)
{
    const float chord = length(from - to);
    // About one step per unit of chord, at least two. A right-angle turn with half width 7.5 has a
    // chord of 10.6, so ten steps of 9 degrees.
    const int g = std::max(2, static_cast<int>(std::min(chord, 4096.f)));
    const vec2 a = from - centre, b = to - centre;
    const float la = length(a), lb = length(b);
    // Rounding can push the quotient just past 1, where acos gives NaN. A zero radius counts as no
    // sweep.
    const double cosine = la > 0.f && lb > 0.f ? std::clamp(dot(a, b) / (la * lb), -1.f, 1.f) : 1.0;
    const double sweep = std::acos(cosine) * 180.0 / static_cast<double>(kSinglePi);
    const double step = (rightSide ? sweep : -sweep) / g;
    // Both ends are stored as given and not computed by rotation, so they meet the offset segments
    // exactly.
    list.push_back(from);
    for (int i = 1; i < g; ++i)
        list.push_back(centre + rotated(a, step * i));
    list.push_back(to);
}
