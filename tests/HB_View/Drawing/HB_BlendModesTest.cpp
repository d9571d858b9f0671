/*
 * Checks blendPixel one pixel at a time, first against fixed bytes and then against rules that
 * must hold across many modes. Each test goes through blended, which works on its own copy of the
 * destination, so one constant can serve many cases. Pixels are four bytes with alpha last, and
 * the colours in the hue test are premultiplied. The expected bytes include the rounding loss of
 * the blend sums, so a change of rounding shows up here as off-by-one failures.
 */
#include "Drawing/HB_BlendModes.h"

#include "Core/Params/HB_ConstantTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace
{

using BlendPixel = std::array<uint8_t, 4>;

// Both pixels come in by value because blendPixel writes its result over the destination bytes;
// the caller's pixel keeps its value.
BlendPixel blended(BlendPixel dst, BlendPixel src, int mode)
{
    blendPixel(dst.data(), src.data(), mode);
    return dst;
}

} // namespace

TEST(HB_BlendModes, OneTableOfCases)
{
    const BlendPixel dst{100, 50, 25, 200};
    // Several rows show the loss from R(x) = (x + 127) >> 8: a destination alpha of 200 under a
    // factor of 255 gives (51000 + 127) >> 8 = 199, while 100 gives 25627 >> 8 = 100 and stays. A
    // mode that blendPixel does not handle must return the destination untouched, without even
    // that loss.
    const struct
    {
        const char* what;
        int mode;
        BlendPixel dst, src, expected;
    } cases[] = {
        {"Normal, opaque source replaces", kBlendNormal, dst, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {"Selected acts as Normal", kBlendSelected, dst, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {"Normal, transparent source: R(d 255)", kBlendNormal, dst, {0, 0, 0, 0}, {100, 50, 25, 199}},
        {"Multiply by opaque white", kBlendMultiply, dst, {255, 255, 255, 255}, {100, 50, 25, 199}},
        {"Erase with an opaque source", kBlendErase, dst, {1, 2, 3, 255}, {0, 0, 0, 0}},
        {"Alpha with an opaque source", kBlendAlpha, dst, {1, 2, 3, 255}, {100, 50, 25, 199}},
        {"Behind never changes", kBlendBehind, dst, {1, 2, 3, 255}, dst},
        {"mode 15 changes nothing", 15, dst, {1, 2, 3, 255}, dst},
        {"mode 99 changes nothing", 99, dst, {1, 2, 3, 255}, dst},
        {"negative mode changes nothing", -1, dst, {1, 2, 3, 255}, dst},
        {"Darken, transparent source", kBlendDarken, dst, {0, 0, 0, 0}, dst},
        {"Lighten, transparent source", kBlendLighten, dst, {0, 0, 0, 0}, dst},
        {"Difference, transparent source", kBlendDifference, dst, {0, 0, 0, 0}, dst},
        {"Overlay, transparent source", kBlendOverlay, dst, {0, 0, 0, 0}, dst},
        {"Colour Dodge, transparent source", kBlendColourDodge, dst, {0, 0, 0, 0}, dst},
        {"Colour Burn, transparent source", kBlendColourBurn, dst, {0, 0, 0, 0}, dst},
        {"Colour, transparent source", kBlendColour, dst, {0, 0, 0, 0}, dst},
        {"Luminance, transparent source", kBlendLuminance, dst, {0, 0, 0, 0}, dst},
        {"Luminance over grey: grey at the source's V",
         kBlendLuminance,
         {128, 128, 128, 255},
         {200, 40, 10, 255},
         {200, 200, 200, 255}},
        {"Darken picks the darker",
         kBlendDarken,
         {200, 200, 200, 255},
         {100, 250, 100, 255},
         {100, 199, 100, 255}},
        {"Lighten picks the lighter",
         kBlendLighten,
         {200, 200, 200, 255},
         {100, 250, 100, 255},
         {199, 249, 199, 255}},
        {"Screen with black keeps", kBlendScreen, {120, 60, 30, 255}, {0, 0, 0, 255}, {120, 60, 30, 254}},
        {"Difference of equals is black",
         kBlendDifference,
         {90, 90, 90, 255},
         {90, 90, 90, 255},
         {1, 1, 1, 255}},
        // a destination above its alpha with a source channel of 0: no division by it
        {"Colour Burn, broken destination",
         kBlendColourBurn,
         {250, 250, 250, 100},
         {0, 0, 0, 200},
         {53, 53, 53, 222}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blended(c.dst, c.src, c.mode), c.expected) << c.what;
}

TEST(HB_BlendModes, OpaqueOverOpaqueStaysOpaque)
{
    // sa + da - R(sa da) reaches 256 for two opaque pixels: held at 255, it never wraps to 0
    const BlendPixel opaque[] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {200, 40, 90, 255}};
    for (int mode = kBlendSelected; mode < kNumBlendModes; ++mode)
    {
        // Erase lowers the destination's alpha, down to 0 under an opaque source as the table
        // above shows, and Alpha scales it too, so the rule does not apply to them.
        if (mode == kBlendAlpha || mode == kBlendErase) continue;
        // All nine pairs run for each mode. The bound is 254 and not 255 because one rounded
        // product of 255 and 255 gives (65025 + 127) >> 8 = 254.
        for (const BlendPixel& d : opaque)
            for (const BlendPixel& s : opaque)
                EXPECT_GE(blended(d, s, mode)[3], 254) << kBlendModeNames[mode];
    }
}

TEST(HB_BlendModes, HueModesSaturateUnderATranslucentSource)
{
    // the rebuilt colour carries the destination's value at full strength: with a translucent
    // source the sum passed 255 and wrapped dark. Every channel now lies between the destination's
    // remaining share and the result's alpha.
    const BlendPixel sources[] = {{0, 0, 128, 128}, {90, 10, 10, 100}, {10, 60, 20, 60}, {200, 0, 100, 230}};
    const BlendPixel destinations[] = {{250, 40, 40, 255}, {40, 250, 200, 255}, {255, 255, 0, 255},
                                       {120, 20, 90, 140}, {30, 30, 200, 200}};
    for (int mode : {kBlendColour, kBlendLuminance})
        for (const BlendPixel& s : sources)
            for (const BlendPixel& d : destinations)
            {
                const BlendPixel out = blended(d, s, mode);
                for (int k = 0; k < 3; ++k)
                {
                    EXPECT_LE(out[k], out[3]) << kBlendModeNames[mode] << " channel " << k;
                    // A red of 250 under a source alpha of 128 keeps at least (250 * 127 + 127) >>
                    // 8 = 124, so a sum that wrapped past 255 to a small value fails here. The
                    // share is capped at the result's alpha, since no channel may exceed that.
                    EXPECT_GE(out[k], std::min<int>((d[k] * (255 - s[3]) + 127) >> 8, out[3]))
                        << kBlendModeNames[mode] << " channel " << k << " wrapped";
                }
            }
    // the case that wrapped: blue hue at half alpha over an opaque, saturated red
    EXPECT_EQ(blended({250, 40, 40, 255}, {0, 0, 128, 128}, kBlendColour)[2], 255);
}
