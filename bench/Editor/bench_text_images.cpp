// The Linux context's text and the skin images: 300 labels into an editor-sized buffer with the
// glyphs cached, and a skin load's decoding and pre-rendering of 60 PNG files of 128 x 128.
#include "Drawing/HB_Font.h"
#include "Drawing/HB_X11_Context.h"
#include "Drawing/HB_X11_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Both benchmarks prepare their input before the timed loop, so the loop measures drawing or
// loading alone. The label run draws one pass untimed, then repeats the same strings in the same
// boxes. The image run assembles PNG files from raw pixels, zlib and hand-made chunks, writes them
// to a temporary folder, and loads them through new graphics each round.
const char* const kBenchFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::string> labelTexts()
{
    static const char* const words[] = {"Cutoff", "Resonance", "Attack", "Decay",  "Sustain", "Release",
                                        "Drive",  "Level",     "Pan",    "Detune", "Spread",  "Mix"};
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i)
    {
        std::string text = std::string(words[i % 12]) + " " + std::to_string(i * 37 % 1000) + ".5";
        // Cuts or pads: label 0 shrinks from "Cutoff 0.5" to the 8 characters "Cutoff 0", while
        // label 12, "Cutoff 444.5", gains eight x's to reach 20.
        text.resize(8 + static_cast<size_t>(i % 13), 'x'); // 8 to 20 characters
        texts.push_back(text);
    }
    return texts;
}

void BM_Labels300At11px_1200x600(benchmark::State& state)
{
    // Declared before the context that is given its address, so it is destroyed after it.
    HB_Font font("DejaVuSans", kBenchFont);
    HB_X11_Context ctx(1200, 600);
    ctx.setFont(&font);
    ctx.setFontSize(11.f);
    ctx.setRGBA(0.9f, 0.9f, 0.9f, 1.f);
    const std::vector<std::string> texts = labelTexts();
    const auto drawAll = [&]
    {
        for (int i = 0; i < 300; ++i)
        {
            // Ten columns of 120 by thirty rows of 20 fill the buffer: label 299 starts at 1080,
            // 580 and ends at 1196, 598, so no box leaves it.
            const HB_Rect box{static_cast<float>(i % 10) * 120.f, static_cast<float>(i / 10) * 20.f, 116.f,
                              18.f};
            ctx.drawTextNative(texts[static_cast<size_t>(i)].c_str(), box, i % 3, 1);
        }
    };
    drawAll(); // the glyphs are cached from here on
    for (auto _ : state)
    {
        drawAll();
        benchmark::DoNotOptimize(ctx.getPixels());
    }
}
BENCHMARK(BM_Labels300At11px_1200x600)->Unit(benchmark::kMillisecond);

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    // PNG integers are big-endian, so the top byte goes first: 128 becomes 0, 0, 0, 128.
    const auto put32 = [&out](uint32_t v)
    {
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<uint32_t>(data.size()));
    // Marks where the type begins, because the checksum covers type and data but not the length
    // before them.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A 128 x 128 RGBA picture with soft edges, different for each seed.
std::vector<uint8_t> skinImagePng(int seed)
{
    // Each row is one filter byte plus 128 x 4 colour bytes, 513 in all, so raw ends at 65,664
    // bytes.
    std::vector<uint8_t> raw;
    for (int y = 0; y < 128; ++y)
    {
        raw.push_back(0); // no filter
        for (int x = 0; x < 128; ++x)
        {
            const int d = (x - 64) * (x - 64) + (y - 64) * (y - 64);
            // Red wraps above 255: x 127 with seed 59 gives 313, stored as 57. Alpha is full
            // inside radius 60 of the centre, half from there to 64, and zero outside.
            raw.insert(raw.end(), {static_cast<uint8_t>(x * 2 + seed), static_cast<uint8_t>(y * 2),
                                   static_cast<uint8_t>(seed * 4),
                                   static_cast<uint8_t>(d < 3600   ? 255
                                                        : d < 4096 ? 128
                                                                   : 0)});
        }
    }
    std::vector<uint8_t> compressed(compressBound(static_cast<uLong>(raw.size())));
    // Goes in as the buffer's capacity and comes back as the compressed size; without the trim
    // after the call, IDAT would carry unused bytes.
    uLongf length = static_cast<uLongf>(compressed.size());
    compress(compressed.data(), &length, raw.data(), static_cast<uLong>(raw.size()));
    compressed.resize(length);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    appendChunk(out, "IHDR", {0, 0, 0, 128, 0, 0, 0, 128, 8, 6, 0, 0, 0});
    appendChunk(out, "IDAT", compressed);
    appendChunk(out, "IEND", {});
    return out;
}

void BM_SkinLoad60Pngs128(benchmark::State& state)
{
    // The process id keeps two runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("bench_skin_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 60; ++i)
    {
        paths.push_back((folder / ("image" + std::to_string(i) + ".png")).string());
        const std::vector<uint8_t> bytes = skinImagePng(i);
        FILE* file = std::fopen(paths.back().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    HB_ViewMan viewMan;
    viewMan.setGraphicsGamma(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // Destroyed at the end of each round inside the timed loop, so the time includes releasing
        // the 60 graphics.
        std::vector<std::unique_ptr<HB_X11_Graphic>> graphics;
        for (const std::string& path : paths)
        {
            graphics.push_back(std::make_unique<HB_X11_Graphic>(&viewMan, path, 0));
            graphics.back()->ensureLoaded();
        }
        benchmark::DoNotOptimize(graphics.back()->getImage());
    } // the last graphic empties the cache: each round decodes anew
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SkinLoad60Pngs128)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
