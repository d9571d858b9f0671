/*
 * Turns SVG text into a flat list of shapes whose outlines are cubic curves already in document
 * pixels. Expat calls back for each start and end tag; a stack of inherited styles follows the
 * nesting, and drawable elements go through a path builder that takes its points from one budget
 * for the whole document. Paints stay as specifications, with gradients held by name, until
 * parsing has ended, because a shape may name a gradient that is defined further down. Hard
 * failures stop the parser, while lesser damage leaves one warning and reading goes on.
 */
#include "Graphics/HB_SvgReader.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string_view>

namespace HB_Svg
{
namespace
{

constexpr float kPi = 3.14159265358979f;

// 2-D affine transform: x' = a x + c y + e, y' = b x + d y + f
struct Transform
{
    // The defaults are the identity, so an element without a transform leaves its points where
    // they are.
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    vec2 apply(vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Transform then(const Transform& outer) const // this first, then outer
    {
        // The matrix product outer times this. Translating by 10 and then scaling by 2 gives e = 2
        // * 10 = 20, so x = 1 lands on 2 * 1 + 20 = 22, the same as (1 + 10) * 2.
        return {outer.a * a + outer.c * b,         outer.b * a + outer.d * b,
                outer.a * c + outer.c * d,         outer.b * c + outer.d * d,
                outer.a * e + outer.c * f + outer.e, outer.b * e + outer.d * f + outer.f};
    }
    // Square root of the area factor, used to scale stroke widths, which have one value even where
    // x and y scale differently: scale(2, 8) gives 4. A mirroring has a negative determinant,
    // hence the absolute value.
    float meanScale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

struct PaintSpec
{
    // For a url paint this is a provisional kind: the real one comes from the gradient itself in
    // Reader::resolve.
    Paint::Kind kind = Paint::kNone;
    uint32_t rgb = 0;
    // Empty unless the paint is a url; resolve relies on that to tell a gradient from no paint.
    std::string gradientId;
};

// What a child inherits from its parent element.
struct Style
{
    PaintSpec fill{Paint::kColour, 0, {}}; // default fill black
    PaintSpec stroke;                     // default stroke none
    float fillOpacity = 1.f, strokeOpacity = 1.f, opacity = 1.f;
    float strokeWidth = 1.f;
    bool evenOdd = false;
    // From the element's own coordinates to document pixels, with all its ancestors' transforms
    // already folded in.
    Transform transform;
    std::string id;
    // Copied down to descendants, so nothing at any depth below defs is drawn, while gradients
    // there are still read.
    bool inDefs = false;
    // Cleared again for each new element, so it is seen by direct children and not by deeper ones.
    bool gradientElement = false; // stops belong to the gradient they sit in
};

// A gradient's kind, stops and link to another gradient; its geometry and units are not kept.
struct Gradient
{
    Paint::Kind kind = Paint::kLinearGradient;
    std::vector<Stop> stops;
    std::string href;
};

// Numbers -------------------------------------------------------------------------------------

bool isSpace(char c)
{
    // A comma counts as white space, so "1,2", "1 2" and "1 , 2" all read as the same pair.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// The view serves as a cursor: the read functions below take it by reference and cut off what they
// have consumed.
void skipSeparators(std::string_view& s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
}

// Reads one finite number; false on none or on a non-finite one.
bool readNumber(std::string_view& s, float& out)
{
    skipSeparators(s);
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    float value = 0.f;
    // Independent of the locale, and it stops at the first character that cannot continue the
    // number. Path data needs this: "10-5" reads as 10 and then -5, "1.5.5" as 1.5 and then .5.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars also accepts "inf" and "nan", which would spread through all later geometry. On
    // failure out keeps its old value.
    if (ec != std::errc() || !std::isfinite(value)) return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    out = value;
    return true;
}

// An arc flag may be written without separator ("a1 1 0 00 1 1").
bool readFlag(std::string_view& s, bool& out)
{
    skipSeparators(s);
    // Takes one character and not a number: in "00 1" a number reader would swallow both flags as
    // a single zero.
    if (s.empty() || (s.front() != '0' && s.front() != '1')) return false;
    out = s.front() == '1';
    s.remove_prefix(1);
    return true;
}

// A length in px at 96 dpi; a percentage is of reference.
float readLength(const char* text, float reference, bool* ok = nullptr)
{
    // A null text reads as empty and so returns 0 with ok set to false.
    std::string_view s(text ? text : "");
    float v = 0.f;
    const bool read = readNumber(s, v);
    if (ok) *ok = read;
    if (!read) return 0.f;
    struct Unit
    {
        const char* name;
        float factor;
    };
    // Factors to pixels: "12pt" gives 12 * 96 / 72 = 16. em and ex assume a fixed font size of 16,
    // as no font is known here.
    static constexpr Unit units[] = {{"px", 1.f},         {"pt", 96.f / 72.f}, {"pc", 16.f},
                                     {"mm", 96.f / 25.4f}, {"cm", 96.f / 2.54f}, {"in", 96.f},
                                     {"em", 16.f},        {"ex", 8.f}};
    skipSeparators(s);
    // With a reference of 200, "50%" gives 100.
    if (!s.empty() && s.front() == '%') return v * reference / 100.f;
    for (const Unit& u : units)
        if (s.substr(0, 2) == u.name) return v * u.factor;
    // No unit, or one not in the table, counts as pixels.
    return v;
}

// Reads a plain fraction or a percentage, "0.5" or "50%", and limits it to 0..1. Unreadable text
// counts as 1. Gradient stop offsets are read with it too.
float readOpacity(const char* text)
{
    std::string_view s(text);
    float v = 1.f;
    if (!readNumber(s, v)) return 1.f;
    if (!s.empty() && s.front() == '%') v /= 100.f;
    return std::clamp(v, 0.f, 1.f);
}

// Colours -------------------------------------------------------------------------------------

uint32_t packRGB(int r, int g, int b)
{
    // Red sits in the lowest byte: (255, 128, 0) becomes 0x0080FF. The top byte stays zero, and
    // the callers that add alpha rely on this when they or it in.
    return uint32_t(std::clamp(r, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255)) << 16;
}

// Matches the whole name, case included; rgb is untouched when nothing matches.
bool namedColour(std::string_view name, uint32_t& rgb)
{
    struct Named
    {
        const char* name;
        int r, g, b;
    };
    static constexpr Named table[] = {
        {"black", 0, 0, 0},        {"white", 255, 255, 255},  {"red", 255, 0, 0},       {"lime", 0, 255, 0},
        {"green", 0, 128, 0},      {"blue", 0, 0, 255},       {"yellow", 255, 255, 0},  {"cyan", 0, 255, 255},
        {"aqua", 0, 255, 255},     {"magenta", 255, 0, 255},  {"fuchsia", 255, 0, 255}, {"grey", 128, 128, 128},
        {"gray", 128, 128, 128},   {"silver", 192, 192, 192}, {"maroon", 128, 0, 0},    {"olive", 128, 128, 0},
        {"navy", 0, 0, 128},       {"purple", 128, 0, 128},   {"teal", 0, 128, 128},    {"orange", 255, 165, 0},
        {"darkgrey", 169, 169, 169}, {"darkgray", 169, 169, 169}, {"lightgrey", 211, 211, 211},
        {"lightgray", 211, 211, 211}};
    for (const Named& n : table)
        if (name == n.name)
        {
            rgb = packRGB(n.r, n.g, n.b);
            return true;
        }
    return false;
}

int svgHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts #rgb, #rrggbb, rgb(...) with numbers or percentages, and the names in the table. rgb is
// written on success alone, so callers may preset a fallback.
bool parseColour(std::string_view s, uint32_t& rgb)
{
    // Trailing blanks must go first, because the hex form is recognised by its exact length and
    // names by exact comparison.
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    skipSeparators(s);
    if (!s.empty() && s.front() == '#')
    {
        s.remove_prefix(1);
        int d[6];
        const size_t n = s.size();
        if (n != 3 && n != 6) return false;
        for (size_t i = 0; i < n; ++i)
            if ((d[i] = svgHexDigit(s[i])) < 0) return false;
        // Doubling a hex digit is the same as multiplying by 17: 8 becomes 0x88 = 136 and f
        // becomes 255.
        if (n == 3) rgb = packRGB(d[0] * 17, d[1] * 17, d[2] * 17);
        else rgb = packRGB(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
        return true;
    }
    if (s.substr(0, 4) == "rgb(")
    {
        s.remove_prefix(4);
        int c[3];
        for (int& channel : c)
        {
            float v = 0.f;
            if (!readNumber(s, v)) return false;
            if (!s.empty() && s.front() == '%')
            {
                // Percentages are converted for each channel by itself, with 100% giving 255.
                v *= 2.55f;
                s.remove_prefix(1);
            }
            // Clamped before rounding, so a huge value cannot overflow the conversion to int.
            channel = static_cast<int>(std::lround(std::clamp(v, 0.f, 255.f)));
        }
        rgb = packRGB(c[0], c[1], c[2]);
        return true;
    }
    return namedColour(s, rgb);
}

// On false the paint is left as it was, which for an element means the one inherited from its
// parent stays in force.
bool parsePaint(const char* text, PaintSpec& paint)
{
    std::string_view s(text);
    skipSeparators(s);
    if (s == "none")
    {
        paint = {};
        return true;
    }
    if (s.substr(0, 5) == "url(#")
    {
        const size_t close = s.find(')');
        if (close == std::string_view::npos) return false;
        // The id is the text between "url(#" and the bracket: "url(#a)" gives "a". Whether such a
        // gradient exists is not known yet, and anything after the bracket is ignored.
        paint = {Paint::kLinearGradient, 0, std::string(s.substr(5, close - 5))};
        return true;
    }
    uint32_t rgb = 0;
    if (!parseColour(s, rgb)) return false;
    paint = {Paint::kColour, rgb, {}};
    return true;
}

// Transforms ----------------------------------------------------------------------------------

bool parseTransform(std::string_view s, Transform& out)
{
    // Starts as the identity, so an empty list succeeds and changes nothing. The result goes to
    // out at the very end: a list with one bad entry has no effect at all.
    Transform total;
    for (;;)
    {
        skipSeparators(s);
        if (s.empty()) break;
        const size_t open = s.find('('), close = s.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
        std::string_view name = s.substr(0, open);
        while (!name.empty() && isSpace(name.back()))
            name.remove_suffix(1);
        std::string_view args = s.substr(open + 1, close - open - 1);
        // Moved past this entry before its arguments are examined; args still views the same text.
        s.remove_prefix(close + 1);
        float v[6] = {};
        int n = 0;
        // Stops at six numbers or at the first unreadable one; n then decides which forms below
        // are valid.
        while (n < 6 && readNumber(args, v[n]))
            ++n;
        Transform t;
        if (name == "matrix" && n == 6) t = {v[0], v[1], v[2], v[3], v[4], v[5]};
        else if (name == "translate" && n >= 1) t = {1, 0, 0, 1, v[0], n > 1 ? v[1] : 0.f};
        else if (name == "scale" && n >= 1) t = {v[0], 0, 0, n > 1 ? v[1] : v[0], 0, 0};
        else if (name == "rotate" && n >= 1)
        {
            const float r = v[0] * kPi / 180.f, cs = std::cos(r), sn = std::sin(r);
            t = {cs, sn, -sn, cs, 0, 0};
            // Rotation about a point: bring the point to the origin, turn, and move back.
            // rotate(90 10 0) takes (20, 0) to (10, 0), then (0, 10), then (10, 10).
            if (n >= 3)
                t = Transform{1, 0, 0, 1, -v[1], -v[2]}.then(t).then(Transform{1, 0, 0, 1, v[1], v[2]});
        }
        else if (name == "skewX" && n >= 1) t = {1, 0, std::tan(v[0] * kPi / 180.f), 1, 0, 0};
        else if (name == "skewY" && n >= 1) t = {1, std::tan(v[0] * kPi / 180.f), 0, 1, 0, 0};
        else return false;
        // For "translate(10) scale(2)", x = 1 is first doubled to 2 and then moved to 12.
        total = t.then(total); // the rightmost transform applies first
    }
    out = total;
    return true;
}

// Path building -------------------------------------------------------------------------------

class PathBuilder
{
  public:
    // The budget belongs to the caller and is shared by all builders of a document, so it must
    // outlive this object.
    explicit PathBuilder(size_t* pointBudget) : mBudget(pointBudget) {}

    void moveTo(vec2 p)
    {
        // A move ends the running subpath as an open one; the new one begins with its start point
        // alone.
        finish(false);
        mCurrent.points.assign(1, p);
        mStart = p;
    }
    bool cubicTo(vec2 c1, vec2 c2, vec2 p)
    {
        // Drawing without a preceding move begins at the last start point, which is the origin in
        // a fresh builder.
        if (mCurrent.points.empty()) mCurrent.points.push_back(last());
        // Each segment adds exactly three points, so a path holds 1 + 3n of them. When the budget
        // is short the segment is left out whole, which keeps that layout intact.
        if (*mBudget < 3) return false;
        *mBudget -= 3;
        mCurrent.points.insert(mCurrent.points.end(), {c1, c2, p});
        return true;
    }
    bool lineTo(vec2 p)
    {
        const vec2 a = last();
        // A straight line as a cubic, its handles at one and two thirds: from 0 to 9 they lie at 3
        // and 6.
        return cubicTo(a + (p - a) * (1.f / 3.f), a + (p - a) * (2.f / 3.f), p);
    }
    bool quadTo(vec2 q, vec2 p)
    {
        const vec2 a = last();
        // Exact conversion of a quadratic: each handle lies two thirds of the way from its end to
        // the control point. From (0, 0) over (3, 3) to (6, 0) the handles are (2, 2) and (4, 2).
        return cubicTo(a + (q - a) * (2.f / 3.f), p + (q - p) * (2.f / 3.f), p);
    }
    bool arcTo(float rx, float ry, float angleDegrees, bool large, bool sweep, vec2 p);
    void close()
    {
        // The closing line is added only where the path has not already returned to its start,
        // which avoids a segment of zero length.
        if (mCurrent.points.size() > 1 && !(last() == mStart)) lineTo(mStart);
        finish(true);
        // Commands that follow a close without a move continue from the same start point.
        mCurrent.points.assign(1, mStart);
    }
    vec2 last() const { return mCurrent.points.empty() ? mStart : mCurrent.points.back(); }
    std::vector<Path> take()
    {
        finish(false);
        return std::move(mPaths);
    }

  private:
    void finish(bool closed)
    {
        // Fewer than four points means a bare move without any segment, and such a subpath is
        // dropped.
        if (mCurrent.points.size() >= 4)
        {
            mCurrent.closed = closed;
            mPaths.push_back(std::move(mCurrent));
        }
        // The path may just have been moved from; the assignment brings it back to a defined empty
        // state.
        mCurrent = {};
    }

    size_t* mBudget;
    Path mCurrent;
    vec2 mStart{0.f, 0.f};
    std::vector<Path> mPaths;
};

// The endpoint form of an elliptical arc, turned into cubics of at most 90 degrees.
bool PathBuilder::arcTo(float rx, float ry, float angleDegrees, bool large, bool sweep, vec2 p)
{
    const vec2 p0 = last();
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // Without a usable radius, or with both ends in one place, no ellipse is defined. This also
    // keeps the divisions by the squared radii below away from zero.
    if (rx < 1e-6f || ry < 1e-6f || p0 == p) return lineTo(p);
    const double phi = angleDegrees * kPi / 180.0, cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (p0.x - p.x) / 2.0, dy = (p0.y - p.y) / 2.0;
    // Half the chord, turned into the ellipse's own axes, where the centre can be computed without
    // the tilt.
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
    const double lambda = x1 * x1 / rx2 + y1 * y1 / ry2;
    double Rx = rx, Ry = ry;
    // Radii too small to span the chord are enlarged evenly until they just reach. From (0, 0) to
    // (20, 0) with radius 5, lambda is 100 / 25 = 4, so both radii double to 10.
    if (lambda > 1.0)
    {
        Rx *= std::sqrt(lambda);
        Ry *= std::sqrt(lambda);
        rx2 = Rx * Rx;
        ry2 = Ry * Ry;
    }
    double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    // Rounding can push num slightly below zero when the ellipse only just fits; the centre is
    // then the middle of the chord.
    double k = den > 0.0 && num > 0.0 ? std::sqrt(num / den) : 0.0;
    // Two ellipses pass through both ends, with centres on opposite sides of the chord; the two
    // flags together choose one.
    if (large == sweep) k = -k;
    const double cx1 = k * Rx * y1 / Ry, cy1 = -k * Ry * x1 / Rx;
    const double cx = cs * cx1 - sn * cy1 + (p0.x + p.x) / 2.0;
    const double cy = sn * cx1 + cs * cy1 + (p0.y + p.y) / 2.0;
    // Signed angle from u to v, in -pi..pi, from their cross and dot products.
    const auto angle = [](double ux, double uy, double vx, double vy)
    { return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy); };
    const double theta = angle(1, 0, (x1 - cx1) / Rx, (y1 - cy1) / Ry);
    double delta = angle((x1 - cx1) / Rx, (y1 - cy1) / Ry, (-x1 - cx1) / Rx, (-y1 - cy1) / Ry);
    // The angle found is the shorter way round, so a full turn is added or taken off when its
    // direction disagrees with the flag: -90 degrees with sweep set becomes 270.
    if (!sweep && delta > 0) delta -= 2 * kPi;
    if (sweep && delta < 0) delta += 2 * kPi;
    // a cubic strays from a quarter circle by 2.7e-4 of its radius, falling with the sixth power of
    // its angle: pieces are made small enough to stay within 0.005 units
    int pieces = std::clamp(static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-6)), 1, 4);
    const double rMax = std::max(Rx, Ry);
    // For a quarter circle of radius 1000 one piece would stray by 0.27 units and two by 0.27 / 64
    // = 0.0042, so two are used. The limit of 64 ends the loop for enormous radii.
    while (pieces < 64 && rMax * 2.7e-4 * std::pow(std::fabs(delta) / pieces / (kPi / 2), 6.0) > 0.005)
        ++pieces;
    // Handle length that makes a cubic follow an arc of this angle on the unit circle, about
    // 0.5523 for 90 degrees. It takes the sign of step, so arcs in either direction work alike.
    const double step = delta / pieces, handle = 4.0 / 3.0 * std::tan(step / 4);
    // The point at parameter t, shifted by along in the direction of the tangent, then stretched
    // by the radii, tilted and moved to the centre.
    const auto at = [&](double t, double along) -> vec2
    {
        const double ex = std::cos(t) - along * std::sin(t), ey = std::sin(t) + along * std::cos(t);
        return {static_cast<float>(cx + cs * Rx * ex - sn * Ry * ey),
                static_cast<float>(cy + sn * Rx * ex + cs * Ry * ey)};
    };
    for (int i = 0; i < pieces; ++i)
    {
        const double t0 = theta + i * step, t1 = t0 + step;
        // The last piece ends on the given point itself, so rounding leaves no gap to the next
        // segment and close() finds an exact match.
        const vec2 end = i == pieces - 1 ? p : at(t1, 0);
        if (!cubicTo(at(t0, handle), at(t1, -handle), end)) return false;
    }
    return true;
}

// Runs path data; false when it stops early on bad data (what came before is kept).
bool runPathData(std::string_view s, PathBuilder& b)
{
    char command = 0; // 0 after a close: numbers then need a command of their own
    bool started = false;
    // Kept in absolute coordinates, for the S and T commands that mirror it.
    vec2 lastControl{0, 0};
    char lastCommand = 0;
    for (;;)
    {
        skipSeparators(s);
        if (s.empty()) return true;
        if (std::isalpha(static_cast<unsigned char>(s.front())))
        {
            if (!started && s.front() != 'M' && s.front() != 'm') return false; // data starts with a move
            started = true;
            command = s.front();
            s.remove_prefix(1);
        }
        else if (command == 0)
            return false;
        const bool rel = std::islower(static_cast<unsigned char>(command)) != 0;
        // Relative coordinates count from the point before the command, and all pairs of one curve
        // share this origin. At the very start it is (0, 0), so an initial m acts like M.
        const vec2 o = rel ? b.last() : vec2{0, 0};
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        float v[7];
        // Numbers are read one command at a time; if some are missing, the incomplete command
        // draws nothing.
        const auto read = [&](int n)
        {
            for (int i = 0; i < n; ++i)
                if (!readNumber(s, v[i])) return false;
            return true;
        };
        // S and T mirror a control point only after a curve of their own family; after anything
        // else the current point takes its place.
        const bool smoothCubic = lastCommand == 'C' || lastCommand == 'S';
        const bool smoothQuad = lastCommand == 'Q' || lastCommand == 'T';
        const vec2 here = b.last();
        bool ok = true;
        switch (upper)
        {
        case 'M':
            if (!read(2)) return false;
            b.moveTo(o + vec2{v[0], v[1]});
            command = rel ? 'l' : 'L'; // further pairs are lines
            break;
        case 'L':
            if (!read(2)) return false;
            ok = b.lineTo(o + vec2{v[0], v[1]});
            break;
        case 'H':
            if (!read(1)) return false;
            ok = b.lineTo({(rel ? here.x : 0.f) + v[0], here.y});
            break;
        case 'V':
            if (!read(1)) return false;
            ok = b.lineTo({here.x, (rel ? here.y : 0.f) + v[0]});
            break;
        case 'C':
            if (!read(6)) return false;
            lastControl = o + vec2{v[2], v[3]};
            ok = b.cubicTo(o + vec2{v[0], v[1]}, lastControl, o + vec2{v[4], v[5]});
            break;
        case 'S':
        {
            if (!read(4)) return false;
            // Mirrored through the current point so that the curve continues smoothly: with the
            // point at (10, 0) and the last control at (8, 3), the new one is (12, -3).
            const vec2 c1 = smoothCubic ? here + (here - lastControl) : here;
            lastControl = o + vec2{v[0], v[1]};
            ok = b.cubicTo(c1, lastControl, o + vec2{v[2], v[3]});
            break;
        }
        case 'Q':
            if (!read(4)) return false;
            lastControl = o + vec2{v[0], v[1]};
            ok = b.quadTo(lastControl, o + vec2{v[2], v[3]});
            break;
        case 'T':
            if (!read(2)) return false;
            // The mirrored point is stored in its turn, so a chain of T commands keeps mirroring
            // from one to the next.
            lastControl = smoothQuad ? here + (here - lastControl) : here;
            ok = b.quadTo(lastControl, o + vec2{v[0], v[1]});
            break;
        case 'A':
        {
            bool large = false, sweep = false;
            if (!read(3) || !readFlag(s, large) || !readFlag(s, sweep) || !readNumber(s, v[3]) ||
                !readNumber(s, v[4]))
                return false;
            ok = b.arcTo(v[0], v[1], v[2], large, sweep, o + vec2{v[3], v[4]});
            break;
        }
        case 'Z':
            b.close();
            command = 0;
            break;
        default:
            return false;
        }
        // False from the builder means the point budget is used up, and reading any further would
        // add nothing.
        if (!ok) return false;
        lastCommand = upper;
    }
}

// The reader ----------------------------------------------------------------------------------

class Reader
{
  public:
    Reader(Document& document) : mDocument(document) {}

    // Handles a single document: the stack, gradients and budgets are not reset here, so each text
    // needs a fresh Reader.
    bool run(const char* text, size_t length, std::string* error);

  private:
    // Expat is a C library and passes back the pointer set with XML_SetUserData, which these
    // static functions turn into the reader again.
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Reader*>(self)->start(name, attributes);
    }
    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<Reader*>(self)->end(); }
    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*>(self)->fail("document type declarations are refused");
    }
    static void XMLCALL onEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Reader*>(self)->fail("entity declarations are refused");
    }

    void fail(const std::string& why)
    {
        // The first reason wins, as later ones are mostly its consequences. The parser is stopped
        // for good, but some callbacks may still arrive, which is why start() tests mFailure.
        if (mFailure.empty()) mFailure = why;
        XML_StopParser(mParser, XML_FALSE);
    }
    void start(const char* qualifiedName, const char** attributes);
    void end()
    {
        // An end tag can arrive for an element that start() refused and did not push.
        if (!mStack.empty()) mStack.pop_back();
    }
    void applyAttribute(Style& style, std::string_view name, const char* value);
    void readSvgElement(Style& style, const std::map<std::string_view, const char*>& a);
    void readGradient(std::string_view element, const std::map<std::string_view, const char*>& a);
    void readStop(const std::map<std::string_view, const char*>& a);
    void readShape(std::string_view element, const Style& style, const std::map<std::string_view, const char*>& a);
    void addShape(const Style& style, std::vector<Path> paths);
    Paint resolve(const PaintSpec& spec, float opacity);
    // Does not stop the reading. The first warning is kept and handed out by run() on success.
    void warn(const char* why)
    {
        if (mWarning.empty()) mWarning = why;
    }

    Document& mDocument;
    XML_Parser mParser = nullptr;
    std::vector<Style> mStack;
    // Pointers to entries stay valid while others are added, since a map does not move its nodes;
    // mOpenGradient depends on this.
    std::map<std::string, Gradient> mGradients;
    Gradient* mOpenGradient = nullptr; // the gradient whose stops are being read
    size_t mElements = 0;
    // These two budgets cover the whole document and not a single shape, so many small shapes are
    // bounded just as one large shape is.
    size_t mPointBudget = kMaxPoints;
    size_t mStopBudget = kMaxStopCopies;
    bool mSeenRoot = false;
    float mViewWidth = 0.f, mViewHeight = 0.f; // what percentages refer to
    std::string mFailure, mWarning;
    struct PendingShape
    {
        Shape shape;
        PaintSpec fill, stroke;
        float fillOpacity, strokeOpacity;
    };
    std::vector<PendingShape> mPending; // gradients may be defined after their use
};

bool Reader::run(const char* text, size_t length, std::string* error)
{
    // Cleared before any check, so a refused text does not leave an earlier document's shapes
    // behind.
    mDocument = {};
    if (!text || length == 0)
    {
        if (error) *error = "empty text";
        return false;
    }
    if (length > kMaxTextBytes)
    {
        if (error) *error = "text larger than " + std::to_string(kMaxTextBytes) + " bytes";
        return false;
    }
    // Frees the parser on every way out; mParser is a borrowed copy and must not be used after
    // run() returns.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser)
    {
        if (error) *error = "no parser";
        return false;
    }
    mParser = parser.get();
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, &Reader::onStart, &Reader::onEnd);
    XML_SetStartDoctypeDeclHandler(mParser, &Reader::onDoctype);
    XML_SetEntityDeclHandler(mParser, &Reader::onEntity);
    XML_SetParamEntityParsing(mParser, XML_PARAM_ENTITY_PARSING_NEVER);
    const std::string copy(text, length); // the parser never sees the caller's buffer
    // The whole text goes in as one final block, so an unclosed element is reported as an error
    // here.
    const XML_Status status = XML_Parse(mParser, copy.data(), static_cast<int>(copy.size()), XML_TRUE);
    // All gradients have been seen by now. This also runs after a failure, so the shapes read
    // before the damage stay in the document although run() returns false.
    for (PendingShape& p : mPending)
    {
        p.shape.fill = resolve(p.fill, p.fillOpacity);
        p.shape.stroke = resolve(p.stroke, p.strokeOpacity);
        mDocument.shapes.push_back(std::move(p.shape));
    }
    // The reader's own reason goes first: after a deliberate stop, expat would merely report that
    // parsing was aborted.
    std::string why = mFailure;
    if (why.empty() && status != XML_STATUS_OK) why = XML_ErrorString(XML_GetErrorCode(mParser));
    if (why.empty() && !mSeenRoot) why = "no svg element";
    if (!why.empty())
    {
        if (error)
            *error = "line " + std::to_string(XML_GetCurrentLineNumber(mParser)) + ": " + why;
        return false;
    }
    // On success error holds a warning or becomes empty, so callers must go by the return value
    // and not by the text.
    if (error) *error = mWarning;
    return true;
}

void Reader::start(const char* qualifiedName, const char** attributes)
{
    if (!mFailure.empty()) return;
    if (++mElements > kMaxElements) return fail("too many elements");
    if (mStack.size() >= static_cast<size_t>(kMaxDepth)) return fail("elements nested too deeply");
    std::string_view element(qualifiedName);
    // Drops a namespace prefix, so "svg:path" is handled as "path".
    if (const size_t colon = element.rfind(':'); colon != std::string_view::npos)
        element.remove_prefix(colon + 1);
    // Inheritance is a copy of the parent's whole style, which the element's own attributes then
    // overwrite.
    Style style = mStack.empty() ? Style{} : mStack.back();
    style.id.clear();
    style.gradientElement = false;
    if (!mStack.empty()) style.id = mStack.back().id; // a group's id names the shapes inside it
    std::map<std::string_view, const char*> a;
    std::deque<std::string> styleParts; // keeps the style attribute's pieces in place
    // Expat gives names and values alternately, ended by a null. The strings are its own and last
    // for this call, so whatever must survive is copied.
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
        a[attributes[i]] = attributes[i + 1];
    if (auto it = a.find("style"); it != a.end())
    {
        std::string_view s(it->second);
        while (!s.empty())
        {
            // The last declaration may lack its semicolon; both limits to the size make the loop
            // end there.
            const size_t semi = std::min(s.find(';'), s.size());
            std::string_view piece = s.substr(0, semi);
            s.remove_prefix(std::min(semi + 1, s.size()));
            const size_t colon = piece.find(':');
            if (colon == std::string_view::npos) continue;
            const auto trim = [](std::string_view t)
            {
                while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
                    t.remove_prefix(1);
                while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
                    t.remove_suffix(1);
                return t;
            };
            // The value goes in before its key, so it is the second to last entry when the map is
            // filled. A deque does not move its elements when it grows at the end, so the views
            // and pointers stored in the map stay good.
            styleParts.emplace_back(trim(piece.substr(colon + 1)));
            std::string key(trim(piece.substr(0, colon)));
            styleParts.push_back(key);
            // style wins over attributes: applied after them below
            a.erase(styleParts.back());
            a[styleParts.back()] = styleParts[styleParts.size() - 2].c_str();
        }
    }
    // The map yields the names in alphabetical order, which makes no difference to the style, as
    // each attribute sets a field of its own.
    for (const auto& [name, value] : a)
        applyAttribute(style, name, value);
    if (mStack.empty() && element != "svg") return fail("not an SVG document");
    // The outermost svg element alone sets the document's size and the mapping to pixels.
    if (element == "svg" && mStack.empty()) readSvgElement(style, a);
    else if (element == "defs") style.inDefs = true;
    else if (element == "linearGradient" || element == "radialGradient") {
        readGradient(element, a);
        style.gradientElement = true;
    }
    else if (element == "stop")
    {
        if (!mStack.empty() && mStack.back().gradientElement) readStop(a);
    }
    else if (!style.inDefs) readShape(element, style, a);
    // Pushed for every accepted element, drawn or not, so that each end tag removes exactly its
    // own entry.
    mStack.push_back(std::move(style));
}

void Reader::applyAttribute(Style& style, std::string_view name, const char* value)
{
    if (name == "fill" && !parsePaint(value, style.fill)) warn("unreadable fill");
    else if (name == "stroke" && !parsePaint(value, style.stroke)) warn("unreadable stroke");
    else if (name == "fill-opacity") style.fillOpacity = readOpacity(value);
    else if (name == "stroke-opacity") style.strokeOpacity = readOpacity(value);
    else if (name == "opacity") style.opacity = readOpacity(value);
    else if (name == "stroke-width")
    {
        bool ok = false;
        const float w = readLength(value, mViewWidth, &ok);
        // A negative or unreadable width leaves the inherited one in force.
        if (ok && w >= 0.f) style.strokeWidth = w;
    }
    else if (name == "fill-rule") style.evenOdd = std::strcmp(value, "evenodd") == 0;
    else if (name == "transform")
    {
        Transform t;
        // The element's own transform acts first and its ancestors' after it.
        if (parseTransform(value, t)) style.transform = t.then(style.transform);
        else warn("unreadable transform");
    }
    else if (name == "id")
    {
        style.id = value;
        if (style.id.size() > static_cast<size_t>(kMaxIdLength))
        {
            style.id.resize(kMaxIdLength);
            warn("id longer than 63 characters cut");
        }
    }
}

void Reader::readSvgElement(Style& style, const std::map<std::string_view, const char*>& a)
{
    mSeenRoot = true;
    float vb[4] = {0, 0, 0, 0};
    bool hasViewBox = false;
    if (auto it = a.find("viewBox"); it != a.end())
    {
        std::string_view s(it->second);
        // The four numbers are read in order, and the last two must be positive because the scale
        // divides by them.
        hasViewBox = readNumber(s, vb[0]) && readNumber(s, vb[1]) && readNumber(s, vb[2]) &&
                     readNumber(s, vb[3]) && vb[2] > 0.f && vb[3] > 0.f;
        if (!hasViewBox) warn("unusable viewBox");
    }
    // The fallback also serves as the reference for percentages: with a viewBox 200 wide,
    // width="50%" gives 100.
    const auto size = [&](const char* key, float fallback)
    {
        auto it = a.find(key);
        if (it == a.end()) return fallback;
        bool ok = false;
        const float v = readLength(it->second, fallback, &ok);
        return ok ? v : fallback;
    };
    float w = size("width", hasViewBox ? vb[2] : 0.f), h = size("height", hasViewBox ? vb[3] : 0.f);
    // Written as negated comparisons so that a NaN is caught as well.
    if (!(w > 0.f) || !(h > 0.f) || w > 1e7f || h > 1e7f)
    {
        warn("document size zero, negative or too large");
        w = std::clamp(std::isfinite(w) ? w : 0.f, 0.f, 1e7f);
        h = std::clamp(std::isfinite(h) ? h : 0.f, 0.f, 1e7f);
    }
    mDocument.width = w;
    mDocument.height = h;
    // Percentages inside the drawing refer to the viewBox, because its units are what the shapes
    // are written in.
    mViewWidth = hasViewBox ? vb[2] : w;
    mViewHeight = hasViewBox ? vb[3] : h;
    if (hasViewBox && w > 0.f && h > 0.f)
    {
        // preserveAspectRatio xMidYMid meet
        const float s = std::min(w / vb[2], h / vb[3]);
        // Centres the scaled viewBox. For 0 0 50 50 on a 200 by 100 document, s = min(4, 2) = 2
        // and tx = (200 - 100) / 2 = 50, with ty = 0.
        const float tx = (w - vb[2] * s) / 2 - vb[0] * s, ty = (h - vb[3] * s) / 2 - vb[1] * s;
        // Put after the root's own transform; all shapes receive it by inheritance.
        style.transform = style.transform.then(Transform{s, 0, 0, s, tx, ty});
    }
}

void Reader::readGradient(std::string_view element, const std::map<std::string_view, const char*>& a)
{
    // A gradient without an id cannot be referred to, and with no open gradient its stops are
    // ignored.
    mOpenGradient = nullptr;
    auto id = a.find("id");
    if (id == a.end()) return;
    // A repeated id replaces the earlier gradient, stops included.
    Gradient& g = mGradients[id->second];
    g = {};
    g.kind = element == "radialGradient" ? Paint::kRadialGradient : Paint::kLinearGradient;
    auto href = a.find("xlink:href");
    if (href == a.end()) href = a.find("href");
    // Links within the same document are followed, and the id is stored without its '#'.
    if (href != a.end() && href->second[0] == '#') g.href = href->second + 1;
    mOpenGradient = &g;
}

void Reader::readStop(const std::map<std::string_view, const char*>& a)
{
    // Stops beyond the limit are dropped without a warning.
    if (!mOpenGradient || mOpenGradient->stops.size() >= static_cast<size_t>(kMaxStops)) return;
    float offset = 0.f;
    if (auto it = a.find("offset"); it != a.end()) offset = readOpacity(it->second);
    // Black stands when the colour is missing or unreadable, since parseColour leaves rgb alone on
    // failure.
    uint32_t rgb = 0;
    if (auto it = a.find("stop-color"); it != a.end() && !parseColour(it->second, rgb)) warn("unreadable stop colour");
    float opacity = 1.f;
    if (auto it = a.find("stop-opacity"); it != a.end()) opacity = readOpacity(it->second);
    // Alpha goes into the top byte that packRGB left free: an opacity of 0.5 gives 128.
    const auto alpha = static_cast<uint32_t>(std::lround(opacity * 255.f));
    mOpenGradient->stops.push_back({offset, rgb | alpha << 24});
}

Paint Reader::resolve(const PaintSpec& spec, float opacity)
{
    Paint paint;
    const auto alpha = static_cast<uint32_t>(std::lround(std::clamp(opacity, 0.f, 1.f) * 255.f)) << 24;
    if (spec.kind == Paint::kColour)
    {
        paint.kind = Paint::kColour;
        paint.colour = spec.rgb | alpha;
        return paint;
    }
    if (spec.gradientId.empty()) return paint;
    // follow xlink:href until a gradient with stops; a cycle or a long chain ends the walk
    auto it = mGradients.find(spec.gradientId);
    if (it == mGradients.end()) return paint;
    const Gradient* g = &it->second;
    // The kind comes from the gradient the shape names, even when its stops come from another one
    // further along the chain.
    const Paint::Kind kind = g->kind;
    for (int hops = 0; g && g->stops.empty() && !g->href.empty() && hops < 16; ++hops)
    {
        auto next = mGradients.find(g->href);
        g = next == mGradients.end() ? nullptr : &next->second;
    }
    if (!g || g->stops.empty()) return paint;
    // every shape gets its own copy of the stops: many shapes on one long gradient must not
    // multiply into gigabytes, so past the budget a gradient paints as its first stop
    if (mStopBudget < g->stops.size())
    {
        warn("too many gradient stops: gradients drawn as plain colours");
        paint.kind = Paint::kColour;
        paint.colour = g->stops.front().colour;
        return paint;
    }
    mStopBudget -= g->stops.size();
    paint.kind = kind;
    paint.stops = g->stops;
    // The first stop's colour is filled in beside the stops, the same one that stands in when the
    // budget is used up.
    paint.colour = paint.stops.front().colour;
    return paint;
}

void Reader::readShape(std::string_view element, const Style& style, const std::map<std::string_view, const char*>& a)
{
    // A missing attribute counts as 0; reference is the size that a percentage refers to.
    const auto num = [&](const char* key, float reference)
    {
        auto it = a.find(key);
        return it == a.end() ? 0.f : readLength(it->second, reference);
    };
    PathBuilder b(&mPointBudget);
    // Radii in percent refer to the diagonal divided by the root of two: for 300 by 400 that is
    // sqrt(125000), about 353.6.
    const float vw = mViewWidth, vh = mViewHeight, vd = std::sqrt((vw * vw + vh * vh) / 2.f);
    const auto ellipse = [&](float cx, float cy, float rx, float ry)
    {
        // A zero or negative radius draws nothing, and a NaN is caught by the negated form.
        if (!(rx > 0.f) || !(ry > 0.f)) return;
        b.moveTo({cx + rx, cy});
        // Four quarter arcs beginning at the right, clockwise on screen as y grows downwards.
        // Quarters avoid the case of equal end points, which arcTo would draw as a line.
        b.arcTo(rx, ry, 0, false, true, {cx, cy + ry});
        b.arcTo(rx, ry, 0, false, true, {cx - rx, cy});
        b.arcTo(rx, ry, 0, false, true, {cx, cy - ry});
        b.arcTo(rx, ry, 0, false, true, {cx + rx, cy});
        b.close();
    };
    if (element == "path")
    {
        auto it = a.find("d");
        // The part of the path before the damage is still drawn.
        if (it != a.end() && !runPathData(it->second, b)) warn("path data damaged or too long");
    }
    else if (element == "rect")
    {
        const float x = num("x", vw), y = num("y", vh), w = num("width", vw), h = num("height", vh);
        float rx = num("rx", vw), ry = num("ry", vh);
        // A single given radius applies to both axes; the test is for the attribute's presence, so
        // an explicit zero stays zero.
        if (a.count("rx") && !a.count("ry")) ry = rx;
        if (a.count("ry") && !a.count("rx")) rx = ry;
        rx = std::clamp(rx, 0.f, w / 2);
        ry = std::clamp(ry, 0.f, h / 2);
        if (w > 0.f && h > 0.f)
        {
            b.moveTo({x + rx, y});
            b.lineTo({x + w - rx, y});
            if (rx > 0.f) b.arcTo(rx, ry, 0, false, true, {x + w, y + ry});
            b.lineTo({x + w, y + h - ry});
            if (rx > 0.f) b.arcTo(rx, ry, 0, false, true, {x + w - rx, y + h});
            b.lineTo({x + rx, y + h});
            if (rx > 0.f) b.arcTo(rx, ry, 0, false, true, {x, y + h - ry});
            b.lineTo({x, y + ry});
            if (rx > 0.f) b.arcTo(rx, ry, 0, false, true, {x + rx, y});
            b.close();
        }
    }
    else if (element == "circle")
    {
        const float r = num("r", vd);
        ellipse(num("cx", vw), num("cy", vh), r, r);
    }
    else if (element == "ellipse")
        ellipse(num("cx", vw), num("cy", vh), num("rx", vw), num("ry", vh));
    else if (element == "line")
    {
        b.moveTo({num("x1", vw), num("y1", vh)});
        b.lineTo({num("x2", vw), num("y2", vh)});
    }
    else if (element == "polyline" || element == "polygon")
    {
        auto it = a.find("points");
        std::string_view s(it == a.end() ? "" : it->second);
        float x = 0, y = 0;
        // Ends at the first incomplete pair: "0,0 10,0 5" gives two points and the lone 5 is
        // ignored.
        for (bool first = true; readNumber(s, x) && readNumber(s, y); first = false)
            if (first) b.moveTo({x, y});
            else if (!b.lineTo({x, y})) break;
        if (element == "polygon") b.close();
    }
    else
        return; // groups and elements this reader does not draw
    std::vector<Path> paths = b.take();
    if (mPointBudget == 0) warn("too many path points");
    for (Path& path : paths)
        for (vec2& p : path.points)
            p = style.transform.apply(p);
    // The points are in document pixels by now, so shapes carry no transform of their own. An
    // element without any segment adds no shape.
    if (!paths.empty()) addShape(style, std::move(paths));
}

void Reader::addShape(const Style& style, std::vector<Path> paths)
{
    PendingShape p;
    p.shape.id = style.id;
    p.shape.opacity = style.opacity;
    // The points were transformed already, so the width must follow: 2 under scale(3) becomes 6.
    p.shape.strokeWidth = style.strokeWidth * style.transform.meanScale();
    p.shape.evenOdd = style.evenOdd;
    p.shape.paths = std::move(paths);
    // Stored unresolved, since the gradient may not have been read yet; run() turns both into
    // paints at the end.
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.fillOpacity = style.fillOpacity * style.opacity;
    p.strokeOpacity = style.strokeOpacity * style.opacity;
    mPending.push_back(std::move(p));
}

} // namespace

// A new reader for every call, so no budget, gradient or warning carries over from one text to the
// next. error may be null.
bool parse(const char* text, size_t length, Document& document, std::string* error)
{
    Reader reader(document);
    return reader.run(text, length, error);
}

} // namespace HB_Svg
