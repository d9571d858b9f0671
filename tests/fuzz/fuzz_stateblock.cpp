// Reads an arbitrary (damaged) state block: finds and expands its binary section, then walks
// its chunks, which may repair reversed ones in place.
#include "Patch/HB_StateBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const char* block = reinterpret_cast<const char*>(data);
    const int32_t length = static_cast<int32_t>(size);
    decodeBinarySection(nullptr, block, length, 1 << 16);
    std::vector<uint8_t> image;
    if (readBinarySection(block, length, image))
    {
        for (int32_t n = 0; n < 4; ++n)
        {
            int32_t chunkSize = 0;
            findBinaryChunk(image.data(), static_cast<int32_t>(image.size()), n, &chunkSize, n % 2 == 0);
        }
    }
    std::vector<uint8_t> raw(data, data + size);
    int32_t chunkSize = 0;
    findBinaryChunk(raw.data(), length, 1, &chunkSize, false);
    return 0;
}
