#pragma once
/* The framework's plane geometry: points and rectangles in 32-bit floats, in the units of the
   drawing context they belong to (logical points unless a caller says device pixels). The
   origin is the top left corner and y grows downwards; platform conversions flip nothing.

   The helpers are stateless value operations. Edge form (toEdges/fromEdges) reuses the four
   fields as left, top, right, bottom. */

template <typename T> struct vecT
{
    T x{};
    T y{};
};

struct HB_Rect
{
    float x = 0.f;
    float y = 0.f;
    float w = 0.f; // width
    float h = 0.f; // height

    void print(const char* label) const;
    static HB_Rect fromCorners(vecT<float> a, vecT<float> b);
    // The smallest rectangle on the grid of step 1/scale that covers this one.
    HB_Rect snapToScale(float scale) const;
    static HB_Rect toEdges(const HB_Rect& r);
    static HB_Rect fromEdges(const HB_Rect& edges);
    static HB_Rect roundOutward(const HB_Rect& r);
    // Horizontal placement code / 6, vertical code % 6 (0 unchanged, 1 outside before, 2 flush
    // start, 3 centred, 4 flush end, 5 outside after); size stays.
    HB_Rect alignTo(const HB_Rect& target, int code) const;
    HB_Rect unite(const HB_Rect& other) const;
    HB_Rect include(vecT<float> p) const;
    // The GUI editor's resize handle under p: 0 top left, clockwise to 7 left middle; -1 none.
    int resizeHandleAt(vecT<float> p) const;
    // Edges included.
    bool contains(vecT<float> p) const { return x <= p.x && p.x <= x + w && y <= p.y && p.y <= y + h; }
    bool touches(const HB_Rect& o) const
    {
        return x <= o.x + o.w && o.x <= x + w && y <= o.y + o.h && o.y <= y + h;
    }
};

static_assert(sizeof(HB_Rect) == 16, "rectangles are stored and copied as four floats");
