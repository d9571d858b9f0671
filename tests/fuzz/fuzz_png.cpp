// PNG files from outside, as the skin's images arrive. An input of odd length is decoded as it is;
// one of even length first gets every chunk's checksum set right, so that mutations reach past
// the checksum test into the chunks' contents. A picture that decodes must be premultiplied (no
// colour above its alpha) and fill exactly its buffer; a refusal must say why.
#include "png/PngDecoder.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

uint32_t readBigEndian(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void fixChecksums(std::vector<uint8_t>& file)
{
    size_t at = 8; // after the signature
    while (at + 12 <= file.size())
    {
        const uint32_t length = readBigEndian(&file[at]);
        if (length > file.size() - at - 12) break;
        const uLong crc = crc32(0, &file[at + 4], length + 4);
        for (int i = 0; i < 4; ++i)
            file[at + 8 + length + size_t(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    if (size % 2 == 0) fixChecksums(file);
    std::vector<uint8_t> pixels;
    uint64_t expected = 0;
    std::string error;
    const bool ok = HB_Png::decode(
        file.data(), file.size(),
        [&](uint32_t width, uint32_t height)
        {
            expected = uint64_t{width} * height * 4;
            pixels.assign(expected, 0);
            return pixels.data();
        },
        &error);
    if (!ok)
    {
        if (error.empty()) std::abort();
        return 0;
    }
    if (pixels.size() != expected || expected == 0) std::abort();
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] > pixels[i + 3] || pixels[i + 1] > pixels[i + 3] || pixels[i + 2] > pixels[i + 3])
            std::abort();
    return 0;
}
