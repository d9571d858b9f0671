#pragma once
// The curve editor's drawing settings: skin properties of the view that its controllers read
// when they draw and hit-test the loop-region band. Pixels unless said otherwise.

#include <cstdint>

struct UNO_DrawingSettings
{
    float curveSeparation = 10.f, lineWidth = 2.f, dotRadius = 3.f;
    float labelSize = 8.f, labelX = 4.f, labelY = 90.f;
    int32_t labelAlignment = 0; // 0 left, 1 right
    float lineOverflow = 0.f, bandTop = 0.f, bandBottom = 0.f;
    float regionSize = 12.f, regionOffset = 0.f, regionHandleWidth = 12.f, regionHandleSpread = 6.f;
};
