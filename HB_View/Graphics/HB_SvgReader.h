#pragma once
/* HB_SvgReader: reads SVG text from skins and the clipboard (untrusted) into the small model the
   SVG graphic draws from, on libexpat and with no rendering library.

   What it understands: groups and inherited style (attributes and the style attribute), colours,
   transforms, every path command (lines, quadratics and arcs become cubics), the basic shapes,
   linear and radial gradients (stops only; xlink:href and <defs>), units at 96 dpi and the
   viewBox. What it refuses: DTDs and entities, nesting deeper than kMaxDepth, texts larger than
   kMaxTextBytes; counts of elements and points are bounded. A damaged document gives what was read
   before the damage and a reason. It parses a private copy of the text. */

#include "Drawing/HB_PathGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace HB_Svg
{

inline constexpr size_t kMaxTextBytes = 16u << 20;
inline constexpr int kMaxDepth = 64;
inline constexpr size_t kMaxElements = 100000;
inline constexpr size_t kMaxPoints = 2000000; // over the whole document
inline constexpr int kMaxIdLength = 63;
inline constexpr int kMaxStops = 256;
inline constexpr size_t kMaxStopCopies = 65536; // stops handed to shapes over the whole document

struct Stop
{
    float offset = 0.f;
    uint32_t colour = 0; // red in bits 0-7, green 8-15, blue 16-23, alpha 24-31
};

struct Paint
{
    enum Kind
    {
        kNone,
        kColour,
        kLinearGradient,
        kRadialGradient
    };
    Kind kind = kNone;
    uint32_t colour = 0; // packed as Stop::colour
    std::vector<Stop> stops;
};

struct Path
{
    std::vector<vec2> points; // a start point, then control 1, control 2 and end per cubic: 1 + 3k, k >= 1
    bool closed = false;
};

struct Shape
{
    std::string id; // at most kMaxIdLength characters; empty when neither it nor a group has one
    Paint fill, stroke;
    float opacity = 1.f;
    float strokeWidth = 1.f; // document units, scaled with the transform
    bool evenOdd = false;
    std::vector<Path> paths;
};

struct Document
{
    float width = 0.f, height = 0.f; // px at 96 dpi
    std::vector<Shape> shapes;
};

// False, with the reason in error, when the text is damaged or refused; document then holds the
// shapes read before the fault. Never throws.
bool parse(const char* text, size_t length, Document& document, std::string* error);

} // namespace HB_Svg
