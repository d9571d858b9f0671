#pragma once
/* Line outlining: a polyline of a given width becomes the outline polygon of its stroke, which the
   context then fills. Both sides are offset by half the width, corners get miter, bevel or round
   joins (miters limited), open ends get butt, square or round caps, and a 180-degree turn gets a
   squared end. Each sub-path (split at END_OF_PATH) gives one polygon; a closed one gives two
   contours, the second running the other way. Free functions over a settings record. */

#include "Drawing/HB_PathGeometry.h"

#include <cstdint>
#include <vector>

struct LineOutlineSettings
{
    enum Cap : int32_t
    {
        kCapButt = 0,
        kCapSquare = 1,
        kCapRound = 2,
    };
    enum Join : int32_t
    {
        kJoinMiter = 0,
        kJoinBevel = 1,
        kJoinRound = 2,
    };

    int32_t capStyle = kCapButt;
    int32_t joinStyle = kJoinMiter;
    float miterLimit = 3.f;
    float halfWidthAcross = 0.f;   // set by the outliner: width / 2
    float halfWidthAlong = 0.f;    // set by the outliner: the extension of square caps
    float miterLength = 0.f;       // set by the outliner: half width x miter limit
    std::vector<vec2> left, right; // working lists of the two sides
};

void outlinePolyline(LineOutlineSettings& settings, const vec2* points, int count, std::vector<vec2>& out,
                     bool closed, float width);
void findPolylineBreaks(const vec2* points, int count, std::vector<int>& breaks);
void outlinePolylinePiece(LineOutlineSettings& settings, const vec2* points, int count,
                          std::vector<vec2>& out, bool closed, float width);
void appendLineCap(LineOutlineSettings& settings, std::vector<vec2>& list, bool atVertex, bool isEnd,
                   vec2 point, vec2 normal);
void appendRoundJoin(LineOutlineSettings& settings, std::vector<vec2>& list, bool rightSide, vec2 centre,
                     vec2 from, vec2 to);
