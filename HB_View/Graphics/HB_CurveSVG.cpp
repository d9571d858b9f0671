/*
 * Turns a curve into SVG text and SVG paths back into curve points. On the way out, toSVG first
 * refreshes the segment marks from the point flags, because the path writer splits the curve into
 * its two colours by those marks. On the way in, fromSVG picks shapes by group name, appendSVGPath
 * adds their points in document coordinates, and only then are the positions scaled by the
 * document height and sorted. Handles are fractions of their segment's box in both directions, so
 * that late scaling leaves them valid.
 */
#include "Graphics/HB_CurveSVG.h"

#include "Core/Log/HB_STD_Log.h"
#include "Graphics/HB_View_SVG.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace UnoSpline
{
namespace
{

struct CurveSVGWriter
{
    Array& curve;
    float size, margin;
    std::string out;

    // Curve y grows upwards and SVG y downwards, hence 1 - y. With size 100 and margin 10 the span
    // is 80, so (0.5, 0.25) lands on (50, 70).
    Vec2 map(Vec2 p) const
    {
        const float span = size - 2.f * margin;
        return {margin + p.x * span, margin + (1.f - p.y) * span};
    }
    void writePoint(char command, Vec2 p)
    {
        const Vec2 m = map(p);
        fmt::format_to(std::back_inserter(out), "{}{:.5f},{:.5f}", command, m.x, m.y);
    }
    void openGroup(const char* id) { fmt::format_to(std::back_inserter(out), "<g id=\"{}\">\n", id); }
    void closeGroup() { out += "</g>\n"; }

    // Writes the segments whose mark equals selectedPart. A move command is needed only where a
    // run of such segments starts, since within a run the pen already stands on the next start
    // point. With four segments and only the third selected, the unselected pass gives a move,
    // segments one and two, another move, then segment four.
    void writePathData(bool selectedPart)
    {
        const int n = curve.pointCount();
        bool previousWritten = false;
        for (int i = 0; i + 1 < n; ++i)
        {
            const bool selected = (curve.points[i].flags & kFlagSegmentSelected) != 0;
            if (selected != selectedPart)
            {
                previousWritten = false;
                continue;
            }
            const Point& a = curve.points[i];
            const Point& b = curve.points[i + 1];
            if (!previousWritten) writePoint('M', a.XY);
            const float dx = b.XY.x - a.XY.x, dy = b.XY.y - a.XY.y;
            // Both handles are measured from a, the incoming one of b included: IV (1, 1) lies on
            // b and (0, 0) on a.
            const Vec2 c1{a.XY.x + dx * a.OV.x, a.XY.y + dy * a.OV.y};
            const Vec2 c2{a.XY.x + dx * b.IV.x, a.XY.y + dy * b.IV.y};
            const auto onChord = [&](Vec2 c) { return (c.y - a.XY.y) / dy == (c.x - a.XY.x) / dx; };
            // The zero tests must come first, because onChord divides by dx and dy. On a flat or
            // vertical segment both controls lie on the same line as the ends, so a line command
            // is enough.
            if (dx == 0.f || dy == 0.f || (onChord(c1) && onChord(c2)))
                writePoint('L', b.XY);
            else
            {
                const Vec2 m1 = map(c1), m2 = map(c2), m3 = map(b.XY);
                fmt::format_to(std::back_inserter(out), "C{:.5f},{:.5f} {:.5f},{:.5f} {:.5f},{:.5f}", m1.x, m1.y,
                               m2.x, m2.y, m3.x, m3.y);
            }
            previousWritten = true;
        }
    }
    void writePathGroup(const char* id, const char* colour, bool selectedPart)
    {
        openGroup(id);
        fmt::format_to(std::back_inserter(out),
                       "\t<path fill=\"none\" stroke=\"{}\" stroke-width=\"{:.2f}\" stroke-miterlimit=\"1\" d=\"",
                       colour, 0.5f);
        writePathData(selectedPart);
        out += "\"/>\n";
        closeGroup();
    }
    void writePointCircles(const char* id, const char* colour, bool selectedPart)
    {
        openGroup(id);
        for (int i = 0; i < curve.pointCount(); ++i)
        {
            if (((curve.points[i].flags & kFlagSelected) != 0) != selectedPart) continue;
            const Vec2 m = map(curve.points[i].XY);
            fmt::format_to(std::back_inserter(out),
                           "\t<circle cx=\"{:.5f}\" cy=\"{:.5f}\" r=\"0.5\" stroke=\"none\" fill=\"{}\" />\n", m.x,
                           m.y, colour);
        }
        closeGroup();
    }
};

Point curvePoint(vec2 at, Vec2 in, Vec2 out)
{
    Point p;
    p.XY = {at.x, at.y};
    p.IV = in;
    p.OV = out;
    return p;
}

} // namespace

std::string toSVG(Array& curve, bool compact, bool withPoints, float size, float margin)
{
    CurveSVGWriter w{curve, size, margin, {}};
    w.out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    w.out += " <!-- Generator: ostrel SVG support in Quenta3 -->\n";
    w.out += "<svg version=\"1.2\" baseProfile=\"tiny\" xmlns=\"http://www.w3.org/2000/svg\" "
             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" ";
    fmt::format_to(std::back_inserter(w.out),
                   "y=\"0px\" viewBox=\"0 0 {} {}\" overflow=\"visible\" xml:space=\"preserve\">\n", size, size);
    const int n = curve.pointCount();
    int selectedPoints = 0, selectedSegments = 0;
    for (int i = 0; i < n; ++i)
        if (curve.points[i].flags & kFlagSelected) ++selectedPoints;
    // A segment counts as selected when both its ends are. The mark is cleared as well as set, so
    // one left from an earlier selection can't reach the path writer. The last point starts no
    // segment and keeps its flags.
    for (int i = 0; i + 1 < n; ++i)
    {
        const bool both = (curve.points[i].flags & kFlagSelected) && (curve.points[i + 1].flags & kFlagSelected);
        if (both) curve.points[i].flags |= kFlagSegmentSelected;
        else curve.points[i].flags &= static_cast<uint16_t>(~kFlagSegmentSelected);
        selectedSegments += both ? 1 : 0;
    }
    const int segments = n - 1;
    // With every segment selected the unselected path would hold no data, so the compact form
    // drops the group.
    if (!(compact && selectedSegments == segments)) w.writePathGroup("Curve", "#00FF00", false);
    const int shown = selectedSegments != 0 || selectedPoints != 0 ? selectedSegments : segments;
    if (shown != 0) w.writePathGroup("Segments", "#FF8800", true);
    if (withPoints)
    {
        if (!(compact && shown == segments)) w.writePointCircles("Points", "#00FF00", false);
        if (selectedPoints != 0) w.writePointCircles("Selected", "#FF8800", true);
    }
    w.out += "</svg>\n";
    return w.out;
}

// Each segment adds its start point, carrying the previous segment's incoming handle and its own
// outgoing one; the final end point follows after the loop. Seven points make two segments and
// three curve points, from points 0, 3 and 6. A list of one to three points has no full segment
// and adds just its first point.
void appendSVGPath(Array& curve, const std::vector<vec2>& points)
{
    if (points.empty()) return;
    vec2 end = points.front();
    Vec2 in{0.5f, 0.5f};
    for (size_t j = 0; j + 3 < points.size(); j += 3)
    {
        if (points[j] == END_OF_PATH || points[j + 3] == END_OF_PATH)
        {
            HB_STD::debugPrint("got an end of path, ignoring");
            continue;
        }
        float segment[8] = {points[j].x,     points[j].y,     points[j + 1].x, points[j + 1].y,
                            points[j + 2].x, points[j + 2].y, points[j + 3].x, points[j + 3].y};
        normalizeRectToBounds(segment, true);
        curve.insertPoint(curvePoint(points[j], in, {segment[2], segment[3]}), -1);
        in = {segment[4], segment[5]};
        end = points[j + 3];
    }
    curve.insertPoint(curvePoint(end, in, {kOneThird, kOneThird}), -1);
}

Array fromSVG(const HB_View_SVG& svg)
{
    Array curve;
    const std::vector<SvgShape>& shapes = svg.getShapes();
    const float H = svg.getDocumentHeight();
    // a document without height has no scale to map its points with
    if (!(H > 0.f) || !std::isfinite(H))
    {
        if (!shapes.empty()) HB_STD::debugPrint("SVG curve: document height %f, no points read", static_cast<double>(H));
        return curve;
    }
    const auto nameIs = [](const SvgShape& s, const char* name) { return std::string_view(s.name) == name; };
    bool named = false;
    // These are the group names toSVG writes. Once one of them is found, other shapes stay unread;
    // a document without them contributes every path of every shape.
    if (!shapes.empty() && (nameIs(shapes[0], "Curve") || nameIs(shapes[0], "Segments")))
    {
        appendSVGPath(curve, shapes[0].paths.front().points);
        named = true;
    }
    if (shapes.size() >= 2 && nameIs(shapes[1], "Segments"))
        appendSVGPath(curve, shapes[1].paths.front().points);
    else if (!named)
        for (const SvgShape& shape : shapes)
            for (const SvgPath& path : shape.paths)
                appendSVGPath(curve, path.points);
    const int n = curve.pointCount();
    const int first = std::clamp(curve.regionFirst, 0, n);
    // A region that ends before it starts runs to the last point. For an empty curve last becomes
    // -1 and the loop below does nothing.
    const int last = curve.regionLast < first ? n - 1 : std::min(curve.regionLast, n - 1);
    for (int i = first; i <= last; ++i)
    {
        // Both axes are divided by the height, which keeps the proportions: with H = 200, (300,
        // 50) becomes (1.5, 0.75), so x passes 1 in a wide document.
        curve.points[i].XY.x /= H;
        curve.points[i].XY.y = 1.f - curve.points[i].XY.y / H;
    }
    curve.sortByX();
    curve.renumber();
    return curve;
}

Array fromSVGText(const std::string& svgText)
{
    const HB_View_SVG svg(svgText);
    return fromSVG(svg);
}

} // namespace UnoSpline

// Dividing by the signed extent gives the same fractions whichever way the segment runs. Start
// (10, 20), control 1 (20, 20), control 2 (30, 60) and end (50, 60) give (0.25, 0) and (0.5, 1).
void normalizeRectToBounds(float s[8], bool clamp)
{
    const float dx = s[6] - s[0], dy = s[7] - s[1];
    for (int c : {2, 4})
    {
        s[c] = dx != 0.f ? (s[c] - s[0]) / dx : 0.5f;
        s[c + 1] = dy != 0.f ? (s[c + 1] - s[1]) / dy : 0.5f;
    }
    if (clamp)
        for (int c = 2; c < 6; ++c)
            s[c] = std::clamp(s[c], 0.f, 1.f);
}
