/*
 * Walks the chunks of a RIFF form from byte 12 on, handing id and body to the visitor as views
 * into the caller's bytes.
 */
#include "Files/HB_RiffChunks.h"

#include <algorithm>
#include <cstdint>

namespace
{

uint32_t readRiffSize(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    // Little-endian, so the last byte is taken first: 2, 1, 0, 0 gives 258.
    for (size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

} // namespace

HB_RiffWalk walkRiffChunks(std::string_view file,
                           const std::function<bool(std::string_view id, std::string_view body)>& visit)
{
    if (file.size() < 12 || file.substr(0, 4) != "RIFF") return HB_RiffWalk::NotRiff;
    const size_t end = std::min<size_t>(file.size(), 8 + static_cast<size_t>(readRiffSize(file, 4)));
    for (size_t at = 12; at + 8 <= end;)
    {
        const size_t size = readRiffSize(file, at + 4);
        if (size > end - at - 8) return HB_RiffWalk::ChunkTooLarge;
        if (!visit(file.substr(at, 4), file.substr(at + 8, size))) break;
        // An odd body is followed by a pad byte its size leaves out: 5 bytes at 12 lead to 26.
        at += 8 + size + (size & 1);
    }
    return HB_RiffWalk::Done;
}
