#pragma once
// The editor tests' pixel rig: a software context over its own buffer, pixel reads, the
// premultiplied check every pixel test runs, and a PNG of the buffer when a test fails.

#include "Drawing/HB_Context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Pixel = std::array<uint8_t, 4>; // memory order: red, green, blue, alpha

// A context that draws into its pixel buffer only, as offscreen graphics do; it records the
// point counts its shape operations hand on.
class PixelTestContext : public HB_Context
{
  public:
    PixelTestContext(int width, int height) { setSize(width, height); }
    bool isValid() override { return getPixels() != nullptr; }

    void fillPath(const vec2* points, int count, HB_ShadingCallback* callback) override
    {
        fillCounts.push_back(count);
        HB_Context::fillPath(points, count, callback);
    }
    using HB_Context::fillPath;
    void strokePath(const vec2* points, int count, bool closed, float width) override
    {
        strokeCounts.push_back(count);
        HB_Context::strokePath(points, count, closed, width);
    }

    Pixel pixel(int x, int y);
    int countCovered(); // pixels with alpha above 0
    void clear();       // all zero

    std::vector<int> fillCounts, strokeCounts;
};

// Every channel at most its alpha, in every pixel.
void expectPremultiplied(HB_Context& context);

// Writes the buffer (unpremultiplied, for viewing) as an 8-bit RGBA PNG; false when it cannot.
bool writeContextPng(HB_Context& context, const std::string& path);

// Saves the context as "<build>/tests/HB_View-failures/<suite>.<test>.png" when the test failed.
class SavePngOnFailure
{
  public:
    explicit SavePngOnFailure(HB_Context& context) : mContext(context) {}
    ~SavePngOnFailure();

  private:
    HB_Context& mContext;
};
