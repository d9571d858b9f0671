#pragma once
/* Pixel blend modes: one premultiplied source pixel combined into one premultiplied destination
   pixel (memory order red, green, blue, alpha) by the mode's number, the row of its name in
   kBlendModeNames. Integer arithmetic on 8-bit values except the two HSV modes; results keep
   their low 8 bits. Any number outside 0..14 leaves the destination unchanged. */

#include <cstdint>

enum HB_BlendMode : int
{
    kBlendSelected = 0, // as Normal
    kBlendNormal = 1,
    kBlendMultiply = 2,
    kBlendScreen = 3,
    kBlendOverlay = 4,
    kBlendDarken = 5,
    kBlendLighten = 6,
    kBlendColourDodge = 7,
    kBlendColourBurn = 8,
    kBlendDifference = 9,
    kBlendColour = 10,
    kBlendLuminance = 11,
    kBlendBehind = 12,
    kBlendAlpha = 13,
    kBlendErase = 14,
    kNumBlendModes = 15,
};

// The modes' byte product: a x b / 256, rounded as every mode rounds.
inline int blendProduct(int a, int b)
{
    return (a * b + 127) >> 8;
}

void blendPixel(uint8_t dst[4], const uint8_t src[4], int mode);

void blendOverlay(uint8_t dst[4], const uint8_t src[4]);
void blendColourDodge(uint8_t dst[4], const uint8_t src[4]);
void blendColourBurn(uint8_t dst[4], const uint8_t src[4]);
void blendColour(uint8_t dst[4], const uint8_t src[4]);
void blendLuminance(uint8_t dst[4], const uint8_t src[4]);
