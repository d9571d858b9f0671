#pragma once
/* Outline point lists of rectangles: the plain outline and the slanted-corner ("hexagon") clip
   outline of graph displays. Each helper appends to the caller's list. */

#include "Core/Objects/HB_Rect.h"

#include <vector>

using HB_PointList = std::vector<vecT<float>>;

// Appends bottom left, bottom right, top right, top left.
void appendRectPath(HB_PointList& points, const HB_Rect& r);
// Appends 6 points (a hexagon) or 8 (slanted corners meeting the sides) inside r inset by 1 and
// returns their count; percent is the corner size in per cent of the inner width, 0 or less
// appends nothing. tag only names the caller in the log.
int appendHexaRectPath(HB_PointList& points, const HB_Rect& r, int tag, float percent);
// The intersection of the lines p0 + s*d0 and p1 + t*d1. Parallel lines answer the midpoint of
// p0 and p1 when the lines coincide, else (0, 0).
vecT<float> vec2RayIntersect(vecT<float> p0, vecT<float> d0, vecT<float> p1, vecT<float> d1);
