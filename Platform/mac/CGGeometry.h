#pragma once
/* The CoreGraphics geometry records on Linux: the same fields, in the same order, as 64-bit
   floats. The window layer and the platform conversions of the framework's geometry use them. */

using CGFloat = double;

struct CGPoint
{
    CGFloat x;
    CGFloat y;
};

struct CGSize
{
    CGFloat width;
    CGFloat height;
};

struct CGRect
{
    CGPoint origin;
    CGSize size;
};

using NSPoint = CGPoint;
using NSSize = CGSize;
using NSRect = CGRect;
