// PNG files from outside, as the skin's images arrive: the whole input is the file. A picture that
// decodes must be premultiplied (no colour above its alpha) and fill exactly its buffer.
#include "png/PngDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> pixels;
    uint64_t expected = 0;
    std::string error;
    const bool ok = HB_Png::decode(
        data, size,
        [&](uint32_t width, uint32_t height)
        {
            expected = uint64_t{width} * height * 4;
            pixels.assign(expected, 0);
            return pixels.data();
        },
        &error);
    if (!ok)
    {
        if (error.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    if (pixels.size() != expected || expected == 0) std::abort();
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] > pixels[i + 3] || pixels[i + 1] > pixels[i + 3] || pixels[i + 2] > pixels[i + 3]) std::abort();
    return 0;
}
