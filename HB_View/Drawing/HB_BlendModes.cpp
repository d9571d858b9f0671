/*
 * Combines one premultiplied source pixel into a destination pixel in place, with blendPixel
 * choosing the formula by mode number. Simple modes are computed in the switch, others hand a
 * per-channel formula to blendChannels, which adds a shared alpha rule, and the two HSV modes go
 * through pixelHSV and rebuildFromHSV. Formulas that use the destination's alpha need its old
 * value, so the alpha byte is written last.
 */
#include "Drawing/HB_BlendModes.h"

#include "Core/Params/HB_ConstantTables.h"

#include <algorithm>
#include <cmath>

static_assert(kNumBlendModes == kMaxBlendMode + 1, "the numbers are the rows of the name table");

namespace
{

inline int inv(int x)
{
    return 255 - x;
}

inline int R(int x)
{
    // Brings a product of two bytes back to a byte by a shift, that is by 256 and not 255: 255 *
    // 255 gives 254, while 100 * 255 still gives 100.
    return (x + 127) >> 8;
}

inline uint8_t low8(int x)
{
    return static_cast<uint8_t>(x & 255);
}

// R divides by 256: for two opaque pixels the sum reaches 256, held at 255 so it never wraps to 0
inline int defaultAlpha(int sa, int da)
{
    return std::min(sa + da - R(sa * da), 255);
}

// Applies a colour-channel formula to red, green and blue and the default alpha.
template <class F> void blendChannels(uint8_t dst[4], const uint8_t src[4], F channel)
{
    const int sa = src[3], da = dst[3];
    for (int i = 0; i < 3; ++i)
        dst[i] = low8(channel(src[i], dst[i], sa, da));
    dst[3] = low8(defaultAlpha(sa, da));
}

struct HSV
{
    float h, s, v;
};

// Works on the premultiplied bytes as they are, so v carries the alpha with it. Grey has no hue
// and reports 0. When red is largest and blue exceeds green the angle is negative and a turn is
// added: 255, 0, 128 gives about -30, then 330.
HSV pixelHSV(const uint8_t p[4])
{
    const float r = p[0] / 255.f, g = p[1] / 255.f, b = p[2] / 255.f;
    const float maximum = std::max({r, g, b}), minimum = std::min({r, g, b});
    const float delta = maximum - minimum;
    HSV out{0.f, maximum > 0.f ? delta / maximum : 0.f, maximum};
    if (delta != 0.f)
    {
        float h;
        if (r >= maximum)
            h = (g - b) / delta;
        else if (g >= maximum)
            h = (b - r) / delta + 2.f;
        else
            h = (r - g) / delta + 4.f;
        out.h = 60.f * h;
        if (out.h < 0.f) out.h += 360.f;
    }
    return out;
}

void rebuildFromHSV(uint8_t dst[4], const uint8_t src[4], HSV c)
{
    float rgb[3];
    if (c.s <= 0.f)
        rgb[0] = rgb[1] = rgb[2] = c.v;
    else
    {
        const auto unit = [](float x) { return std::clamp(x, 0.f, 1.f); };
        const float h = c.h >= 360.f ? 0.f : c.h / 60.f;
        const int i = static_cast<int>(h);
        const float f = h - static_cast<float>(i);
        const float v = unit(c.v), p = unit((1.f - c.s) * c.v), q = unit((1.f - c.s * f) * c.v),
                    t = unit((1.f - c.s * (1.f - f)) * c.v);
        const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
        // The row is the 60-degree sector of the hue and f the way through it: hue 210 gives row 3
        // and f 0.5, so the colour is p, q, v. Any other number takes the last row, which keeps
        // the index inside the table.
        const int row = i >= 0 && i < 5 ? i : 5;
        for (int k = 0; k < 3; ++k)
            rgb[k] = table[row][k];
    }
    // The rebuilt colour keeps the destination's value, not scaled by the source's alpha, so with a
    // translucent source the sum passes the result's alpha and even 255: held at the alpha, it
    // neither wraps to dark nor leaves the premultiplied range.
    const int sa = src[3], da = dst[3];
    const int alpha = std::min(sa + R(da * inv(sa)), 255);
    for (int k = 0; k < 3; ++k)
        dst[k] = static_cast<uint8_t>(std::min(static_cast<int>(rgb[k] * 255.f + 0.5f) + R(dst[k] * inv(sa)), alpha));
    dst[3] = static_cast<uint8_t>(alpha);
}

} // namespace

void blendOverlay(uint8_t dst[4], const uint8_t src[4])
{
    // Leaves the destination exact: with alpha 0 the formula would still scale it by 255/256 and
    // lower bright bytes by one.
    if (src[3] == 0) return;
    blendChannels(dst, src,
                  [](int s, int d, int sa, int da)
                  {
                      // Below half of the destination's coverage the colours multiply, from there
                      // on they screen. With both pixels opaque and s 128, d 64 gives 64 and d 192
                      // gives 191.
                      if (2 * d < da) return (d * inv(sa) + (2 * d + inv(da)) * s) >> 8;
                      return (d * inv(sa) + sa * da + 127 + s * inv(da) + 2 * (s - sa) * (da - d)) >> 8;
                  });
}

void blendColourDodge(uint8_t dst[4], const uint8_t src[4])
{
    if (src[3] == 0) return;
    blendChannels(dst, src,
                  [](int s, int d, int sa, int da)
                  {
                      // True only when s/sa + d/da is below 1, which also puts s below sa. Opaque
                      // s 128 over d 64 gives 16320 / 127 = 128; once the sum reaches 1, an opaque
                      // pair gives 254.
                      if (d * sa + s * da < sa * da)
                      {
                          // the divisor is never 0 for alphas below 256
                          return (d * sa) / (255 - (s * 256) / sa) + R(s * inv(da) + d * inv(sa));
                      }
                      return R(s * inv(da) + d * inv(sa) + sa * da);
                  });
}

void blendColourBurn(uint8_t dst[4], const uint8_t src[4])
{
    if (src[3] == 0) return;
    // Opaque s 128 over d 192 gives (81600 - 65025) * 255 / 128 = 33020, which R brings to 129.
    // When the sum does not pass sa * da, an opaque pair gives 0.
    blendChannels(dst, src,
                  [](int s, int d, int sa, int da)
                  {
                      // s = 0 with the condition true needs d > da, a pixel that breaks the premultiplied
                      // rule: it takes the branch without the division rather than dividing by 0
                      if (d * sa + s * da > sa * da && s != 0)
                          return R(s * inv(da) + d * inv(sa) + ((d * sa + s * da - sa * da) * sa) / s);
                      return (s * inv(da) + d * inv(sa)) >> 8;
                  });
}

void blendColour(uint8_t dst[4], const uint8_t src[4])
{
    if (src[3] == 0) return;
    // Both pixels are read before dst is rewritten. Only the hue comes from the source, so a grey
    // destination stays grey, while a grey source counts as hue 0 and turns a coloured destination
    // red.
    const HSV s = pixelHSV(src), d = pixelHSV(dst);
    rebuildFromHSV(dst, src, {s.h, d.s, d.v});
}

void blendLuminance(uint8_t dst[4], const uint8_t src[4])
{
    if (src[3] == 0) return;
    const HSV s = pixelHSV(src), d = pixelHSV(dst);
    rebuildFromHSV(dst, src, {d.h, d.s, s.v});
}

void blendPixel(uint8_t dst[4], const uint8_t src[4], int mode)
{
    const int sa = src[3], da = dst[3];
    switch (mode)
    {
    case kBlendSelected:
    case kBlendNormal:
        // An opaque source replaces the destination exactly, since R(0) is 0. As long as no source
        // channel exceeds sa, the sum stays within 255 and low8 cuts nothing off.
        for (int i = 0; i < 3; ++i)
            dst[i] = low8(R(dst[i] * inv(sa)) + src[i]);
        dst[3] = low8(R(da * inv(sa)) + sa);
        break;
    case kBlendMultiply:
        for (int i = 0; i < 3; ++i)
            dst[i] = low8((dst[i] * (src[i] + inv(sa)) + 127) >> 8);
        // sa + inv(sa) is 255 for any source, so the new alpha follows da alone.
        dst[3] = low8((da * (sa + inv(sa)) + 127) >> 8);
        break;
    case kBlendScreen:
        for (int i = 0; i < 3; ++i)
            dst[i] = low8((dst[i] * inv(sa) + sa * da + 127 + (src[i] - sa) * (da - dst[i])) >> 8);
        dst[3] = low8((sa * da + inv(sa) * da + 127) >> 8);
        break;
    case kBlendOverlay:
        blendOverlay(dst, src);
        break;
    case kBlendDarken:
    case kBlendLighten:
        if (sa == 0) return;
        // Each colour is multiplied by the other pixel's alpha, so the two compare as if
        // unpremultiplied, without a division. Source 60 of 100 against destination 100 of 200
        // compares 12000 with 10000: Darken picks the destination although its byte is larger.
        blendChannels(dst, src,
                      [mode](int s, int d, int a, int b)
                      {
                          const int pick =
                              mode == kBlendDarken ? std::min(s * b, d * a) : std::max(s * b, d * a);
                          return R(pick + s * inv(b) + d * inv(a));
                      });
        break;
    case kBlendColourDodge:
        blendColourDodge(dst, src);
        break;
    case kBlendColourBurn:
        blendColourBurn(dst, src);
        break;
    case kBlendDifference:
        if (sa == 0) return;
        // Opaque 200 and 50 give 250 - R(25500) = 150.
        blendChannels(dst, src,
                      [](int s, int d, int a, int b) { return s + d - R(2 * std::min(s * b, d * a)); });
        break;
    case kBlendColour:
        blendColour(dst, src);
        break;
    case kBlendLuminance:
        blendLuminance(dst, src);
        break;
    case kBlendAlpha:
        // The source's colour plays no part in this mode or in Erase: here its alpha is the share
        // of the destination that stays, there the share that goes.
        for (int i = 0; i < 3; ++i)
            dst[i] = low8(R(dst[i] * sa));
        dst[3] = low8(R(da * sa));
        break;
    case kBlendErase:
        for (int i = 0; i < 3; ++i)
            dst[i] = low8(R(dst[i] * inv(sa)));
        dst[3] = low8(R(da * inv(sa)));
        break;
    default: // Behind, and numbers outside the table
        break;
    }
}
