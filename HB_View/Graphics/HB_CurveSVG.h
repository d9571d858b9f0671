#pragma once
/* Curves to and from SVG: the curve editor copies a curve as SVG text, draws its palette icons
   from SVG written here, and pastes SVG text back into curve points; the EQ display reads its
   filter shapes from SVG frames. The writer marks the selected segments (kFlagSegmentSelected)
   on the curve it is given. */

#include "Curves/UnoSpline_Array.h"
#include "Drawing/HB_PathGeometry.h"

#include <string>
#include <vector>

class HB_View_SVG;

namespace UnoSpline
{

// size: the square document's side; margin: the border left around the curve, both in SVG units.
std::string toSVG(Array& curve, bool compact, bool withPoints, float size, float margin);
Array fromSVG(const HB_View_SVG& svg);
Array fromSVGText(const std::string& svgText);
// points: a start point and three per cubic segment, document coordinates.
void appendSVGPath(Array& curve, const std::vector<vec2>& points);

} // namespace UnoSpline

// segment: start, control 1, control 2, end (x, y each); the controls become fractions of the
// box from start to end (0.5 across a side of zero length), limited to 0..1 when clamp is set.
void normalizeRectToBounds(float segment[8], bool clamp);
