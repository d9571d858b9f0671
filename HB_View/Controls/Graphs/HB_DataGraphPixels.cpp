/*
 * Fades, recolours and shifts the pixels of a borrowed view in place, so that earlier frames stay
 * behind as a trail. The colour-only effects pass a per-pixel function to forEachPixel; that
 * function takes the word apart with byteOf and rebuilds it with pack. The two wind effects walk
 * the buffer themselves, because there the order of reads and writes matters. No state is kept
 * between calls.
 */
#include "Controls/Graphs/HB_DataGraphPixels.h"

#include <algorithm>

namespace HB_DataGraphPixels
{
namespace
{

// Each value is cut to its low byte, so one above 255 wraps and does not saturate; callers have to
// bring it into range first.
uint32_t pack(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3)
{
    return (b0 & 255u) | (b1 & 255u) << 8 | (b2 & 255u) << 16 | (b3 & 255u) << 24;
}
uint32_t byteOf(uint32_t pixel, int k)
{
    return pixel >> (8 * k) & 255u;
}

template <class F> void forEachPixel(View view, F recolour)
{
    for (int32_t y = 0; y < view.height; ++y)
    {
        // The row offset is computed in 64 bits so a large view cannot overflow it. Words between
        // width and stride are left alone.
        uint32_t* row = view.pixels + static_cast<int64_t>(y) * view.stride;
        for (int32_t x = 0; x < view.width; ++x)
            row[x] = recolour(row[x]);
    }
}

// Alpha is scaled first because it caps the colours, which keeps the pixel premultiplied: bytes
// (200, 80, 0, 200) with tint (1, 1, 1, 0.5) give alpha 100 and so (100, 80, 0, 100).
uint32_t tinted(uint32_t pixel, const float t[4])
{
    const auto a = static_cast<uint32_t>(std::clamp(static_cast<float>(byteOf(pixel, 3)) * t[3], 0.f, 255.f));
    uint32_t out[4];
    for (int k = 0; k < 3; ++k)
        out[k] = std::min(
            a, static_cast<uint32_t>(std::clamp(static_cast<float>(byteOf(pixel, k)) * t[k], 0.f, 255.f)));
    return pack(out[0], out[1], out[2], a);
}

} // namespace

void recolourGlow(View view, bool alternatePalette)
{
    forEachPixel(view,
                 [alternatePalette](uint32_t p)
                 {
                     const uint32_t a = byteOf(p, 3), g = byteOf(p, 1);
                     if (alternatePalette)
                     {
                         const uint32_t y = a * 220 >> 8, z = a * 220 >> 9;
                         return pack(z, y, z, y);
                     }
                     // Red and blue are derived from alpha, green from the old green, which fades
                     // faster and so reddens the trail. Alpha 255 gives 224, then 196; truncation
                     // takes it down to 0 in the end.
                     const uint32_t j = a * 225 >> 8;
                     return pack(j, g * 5 >> 3, (a * 225 >> 11) & 31u, j);
                 });
}

void recolourFire(View view, bool alternatePalette)
{
    forEachPixel(view,
                 [alternatePalette](uint32_t p)
                 {
                     const uint32_t a = byteOf(p, 3), g = byteOf(p, 1);
                     if (alternatePalette)
                     {
                         const uint32_t y = a * 240 >> 8, z = a * 240 >> 9;
                         return pack(z, y, z, y);
                     }
                     // Alpha 255 becomes 229 here, against 224 in recolourGlow, so the trail lasts
                     // longer.
                     const uint32_t j = a * 230 >> 8;
                     return pack(j, g * 180 >> 8, a * 230 >> 11, j);
                 });
}

void shiftWind(View view, bool alternatePalette)
{
    if (view.width < 1 || view.height < 1) return;
    const auto at = [&view](int32_t x, int32_t y) -> uint32_t&
    { return view.pixels[int64_t{y} * view.stride + x]; };
    // right to left and top to bottom: every source is read before it is overwritten
    for (int32_t i = view.width - 2; i >= 0; --i)
        for (int32_t j = 0; j <= view.height - 3; ++j)
        {
            // The first two columns have no source two to the left.
            if (i < 2)
            {
                at(i, j) = 0;
                continue;
            }
            const uint32_t s = at(i - 2, j + 2), a = byteOf(s, 3);
            if (alternatePalette)
            {
                const uint32_t y = a * 220 >> 8, t = (a * 55 >> 7) & 127u;
                at(i, j) = pack(t, y, t, y);
            }
            else
                at(i, j) = pack(byteOf(s, 0) * 230 >> 8, byteOf(s, 1) * 200 >> 8, 0, a * 230 >> 8);
        }
    // Cleared after the shift, since row height - 3 takes its pixels from this row.
    for (int32_t x = 0; x < view.width; ++x)
        at(x, view.height - 1) = 0;
    for (int32_t y = 0; y < view.height; ++y)
        at(0, y) = 0;
}

// With e from 0 to 256 no byte can wrap: 128 turns 200 into 100, and 256 changes nothing.
void scaleBytes(View view, int e)
{
    forEachPixel(view,
                 [e](uint32_t p)
                 {
                     const auto f = static_cast<uint32_t>(e);
                     return pack(byteOf(p, 0) * f >> 8, byteOf(p, 1) * f >> 8, byteOf(p, 2) * f >> 8,
                                 byteOf(p, 3) * f >> 8);
                 });
}

void tint(View view, const float tintRGBA[4])
{
    forEachPixel(view, [tintRGBA](uint32_t p) { return tinted(p, tintRGBA); });
}

void shiftWindTinted(View view, const float tintRGBA[4])
{
    if (view.width < 1 || view.height < 1) return;
    const auto at = [&view](int32_t x, int32_t y) -> uint32_t&
    { return view.pixels[int64_t{y} * view.stride + x]; };
    // the source lies up and left: walk from the bottom right so every source is still unchanged
    for (int32_t x = view.width - 2; x >= 1; --x)
        for (int32_t y = view.height - 3; y >= 0; --y)
            at(x, y) = x >= 2 && y >= 2 ? tinted(at(x - 2, y - 2), tintRGBA) : 0u;
    for (int32_t x = 0; x < view.width; ++x)
        at(x, view.height - 1) = 0;
    // Column 0 is the source of column 2, so it may only be cleared after the walk.
    for (int32_t y = 0; y < view.height; ++y)
        at(0, y) = 0;
}

} // namespace HB_DataGraphPixels
