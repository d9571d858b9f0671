/*
 * Writes a picture to disk row by row, turning premultiplied colour back into straight alpha in a
 * one-row scratch buffer, so the caller's pixels stay untouched.
 */
#include "Platform/png/PngWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace HB_Png
{

bool writeFile(const std::string& path, const uint8_t* pixels, int width, int height, size_t strideBytes)
{
    if (!pixels || width <= 0 || height <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // Built before setjmp, so that an error jump cannot skip its destructor.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    // A libpng error comes back here with a nonzero value, skips the block and leaves ok false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* p = pixels + static_cast<size_t>(y) * strideBytes;
            for (int x = 0; x < width; ++x, p += 4)
            {
                uint8_t* q = row.data() + static_cast<size_t>(x) * 4;
                // Colour 100 at alpha 128 gives 25500 / 128 = 199. Alpha 0 would divide by zero,
                // and a colour above its alpha would pass 255 without the min.
                for (int c = 0; c < 3; ++c) q[c] = p[3] ? static_cast<uint8_t>(std::min(255, p[c] * 255 / p[3])) : 0;
                q[3] = p[3];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that it runs even after a failure; its result also reports data that
    // could not be flushed.
    return std::fclose(file) == 0 && ok;
}

} // namespace HB_Png
