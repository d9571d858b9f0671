#include "Support/PixelTestRig.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

Pixel PixelTestContext::pixel(int x, int y)
{
    Pixel p{};
    std::memcpy(p.data(), getPixels() + static_cast<size_t>(y) * getStride() + x, 4);
    return p;
}

int PixelTestContext::countCovered()
{
    int n = 0;
    for (int y = 0; y < getHeight(); ++y)
        for (int x = 0; x < getWidth(); ++x)
            n += pixel(x, y)[3] > 0;
    return n;
}

void PixelTestContext::clear()
{
    std::memset(getPixels(), 0, static_cast<size_t>(getStride()) * getHeight() * 4);
}

void expectPremultiplied(HB_Context& context)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(context.getPixels());
    int broken = 0;
    for (int i = 0; bytes && i < context.getStride() * context.getHeight(); ++i)
    {
        const uint8_t* p = bytes + static_cast<size_t>(i) * 4;
        broken += p[0] > p[3] || p[1] > p[3] || p[2] > p[3];
    }
    EXPECT_EQ(broken, 0) << "pixels with a channel above their alpha";
}

bool writeContextPng(HB_Context& context, const std::string& path)
{
    const int w = context.getWidth(), h = context.getHeight();
    if (!context.getPixels() || w <= 0 || h <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    if (png && info && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const auto* bytes = reinterpret_cast<const uint8_t*>(context.getPixels());
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = bytes + (static_cast<size_t>(y) * context.getStride() + x) * 4;
                uint8_t* q = row.data() + static_cast<size_t>(x) * 4;
                for (int c = 0; c < 3; ++c)
                    q[c] = p[3] ? static_cast<uint8_t>(std::min(255, p[c] * 255 / p[3])) : 0;
                q[3] = p[3];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

SavePngOnFailure::~SavePngOnFailure()
{
    if (!::testing::Test::HasFailure()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::current_path() / "HB_View-failures";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path =
        (folder / (std::string(info->test_suite_name()) + "." + info->name() + ".png")).string();
    if (writeContextPng(mContext, path)) std::printf("saved the failing picture as %s\n", path.c_str());
}

// Fontconfig keeps pieces of the configuration it parses at start-up for the life of the process;
// a sanitized run's leak check would report them at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
