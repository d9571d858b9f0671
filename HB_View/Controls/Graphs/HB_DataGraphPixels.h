#pragma once
/* HB_DataGraphPixels: the byte-level persistence effects of the data graphs. They work in place on
   a premultiplied buffer whose bytes are R, G, B, A (byte 0 lowest in a little-endian word); all
   products are integer and shifts drop bits, so the results are exact. The data graph recolours
   by fixed palettes; the multi-data graph tints by its "Blur" colour. No allocation. */

#include <cstdint>

namespace HB_DataGraphPixels
{

// A borrowed pixel buffer: stride in pixels.
struct View
{
    uint32_t* pixels;
    int32_t width, height, stride;
};

// "glow" (the trace glows orange; the alternate palette green).
void recolourGlow(View view, bool alternatePalette);
// "fire" (warmer, longer-lived).
void recolourFire(View view, bool alternatePalette);
// "wind": every pixel takes its neighbour 2 left and 2 below, recoloured; the trace drifts 2 right
// and 2 up per frame and leaves at the edges.
void shiftWind(View view, bool alternatePalette);
// Every byte times e / 256 (the glow function's fade).
void scaleBytes(View view, int e);
// The multi-data graph's tint: each byte times its tint component, R, G and B held to the new A.
void tint(View view, const float tintRGBA[4]);
// The multi-data graph's "wind": pixel (x, y) takes the tinted pixel (x - 2, y - 2), then the last
// row and the first column are cleared.
void shiftWindTinted(View view, const float tintRGBA[4]);

} // namespace HB_DataGraphPixels
