#pragma once
/* The framework's plane geometry: points and rectangles in 32-bit floats, in the units of the
   drawing context they belong to (logical points unless a caller says device pixels). The
   origin is the top left corner and y grows downwards; platform conversions flip nothing. */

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
};

static_assert(sizeof(HB_Rect) == 16, "rectangles are stored and copied as four floats");
