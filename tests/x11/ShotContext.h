/*
 * Decodes a PNG file into a bare HB_X11_Context whose size follows the picture. load() reads the
 * whole file, lets the decoder fill a tightly packed buffer, then sizes the context and copies the
 * rows over; when reading or decoding fails, the context is left as it was.
 */
#pragma once
// A shot of `q3host gui` (a PNG file) in a context of its own size, for the reference comparer.
#include "Drawing/HB_X11_Context.h"
#include "Platform/png/PngDecoder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ShotContext : public HB_X11_Context
{
  public:
    ShotContext() : HB_X11_Context(nullptr, nullptr, nullptr) {}
    bool load(const std::string& path)
    {
        std::vector<uint8_t> file, pixels;
        std::string error;
        uint32_t width = 0, height = 0;
        if (!HB_Png::readFile(path, file, &error) || !HB_Png::decode(
                                                         file.data(), file.size(),
                                                         [&](uint32_t w, uint32_t h)
                                                         {
                                                             width = w;
                                                             height = h;
                                                             // Four bytes a pixel: a 3 by 2 picture takes 24
                                                             // bytes. The decoder gets a pointer into this
                                                             // buffer, so it must not be resized again while
                                                             // decoding runs.
                                                             pixels.resize(static_cast<size_t>(w) * h * 4);
                                                             return pixels.data();
                                                         },
                                                         &error))
            return false;
        setSize(static_cast<int>(width), static_cast<int>(height));
        // Row by row, because the context's stride need not equal width * 4.
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(getPixels() + static_cast<size_t>(y) * getStride(),
                        &pixels[static_cast<size_t>(y) * width * 4], static_cast<size_t>(width) * 4);
        return true;
    }
};
