#pragma once
/* The software context's innermost pixel loops, run over a row at a time: a fill's blend of one
   colour, the Normal rule of compositing and the bicubic filter's sixteen taps. Pixels are 32-bit
   premultiplied RGBA in memory order red, green, blue, alpha.

   Each loop takes four pixels a step with SSE2 (the x86-64 baseline) and finishes with the plain
   form, which is also the whole loop where SSE2 is missing; both give the same bytes, so what the
   editor shows does not depend on the width or the alignment of a row. */

#include <array>
#include <cstdint>

namespace HB_PixelRows
{

// Source-over of one colour at one alpha a over n pixels: each channel becomes
// div255(destination x keep) + its source term, with keep = 255 - a; sourceRB holds the red and blue
// terms as the low and high 16-bit lanes, sourceGA the green and alpha terms.
void blendSolid(uint32_t* pixels, int32_t n, uint32_t keep, uint32_t sourceRB, uint32_t sourceGA);

// The Normal rule over n pixels: each byte becomes ((d x (255 - source alpha) + 127) >> 8) + s,
// keeping its low 8 bits.
void blendNormal(uint8_t* dst, const uint8_t* src, int32_t n);

// One target pixel of the bicubic filter: four source rows, the rows' weights, and the four
// source columns (in pixels) with their weights. The sixteen products accumulate per channel in
// the order row by row, column by column; the alpha is held to 0..255 and each colour to 0..alpha.
std::array<uint8_t, 4> cubicPixel(const uint8_t* const rows[4], const float rowWeights[4],
                                  const std::array<float, 4>& columnWeights,
                                  const std::array<int, 4>& columns);

} // namespace HB_PixelRows
