/*
 * Reads and clears the pixel buffer of a software context, checks that its colours are
 * premultiplied and writes it out as a PNG. The buffer holds 4 bytes per pixel and the stride
 * counts pixels, so a size in bytes is stride times 4.
 */
#include "Support/PixelTestRig.h"

#include "Platform/png/PngWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

// There is no bounds check, so x and y must lie inside the context. The bytes are copied in memory
// order, which puts alpha at p[3].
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
    // The walk covers the full stride, including pixels beyond the width. Without a buffer it
    // checks nothing and the expectation holds.
    for (int i = 0; bytes && i < context.getStride() * context.getHeight(); ++i)
    {
        const uint8_t* p = bytes + static_cast<size_t>(i) * 4;
        // A pixel counts once however many channels exceed alpha: {128, 0, 0, 64} is broken, {64,
        // 64, 64, 64} is not.
        broken += p[0] > p[3] || p[1] > p[3] || p[2] > p[3];
    }
    EXPECT_EQ(broken, 0) << "pixels with a channel above their alpha";
}

bool writeContextPng(HB_Context& context, const std::string& path)
{
    return HB_Png::writeFile(path, reinterpret_cast<const uint8_t*>(context.getPixels()), context.getWidth(),
                             context.getHeight(), static_cast<size_t>(context.getStride()) * 4);
}

SavePngOnFailure::~SavePngOnFailure()
{
    // The test's result is read at scope exit, so declare this object after the context: it is
    // then destroyed first and mContext is still alive.
    if (!::testing::Test::HasFailure()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::current_path() / "HB_View-failures";
    std::error_code error;
    // A failure to create the folder is not reported here; the write below then returns false and
    // no path is printed.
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
