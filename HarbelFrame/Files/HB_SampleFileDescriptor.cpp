/*
 * Reverses the byte order of a descriptor's numbers, and checks by its text alone that a path
 * stays below its folder.
 */
#include "Files/HB_SampleFileDescriptor.h"

#include <cstring>

namespace
{

uint32_t byteSwapped(uint32_t v) noexcept
{
    return __builtin_bswap32(v);
}

} // namespace

void HB_SampleFileDescriptor::swapBytes() noexcept
{
    // A second call restores the values.
    magic = byteSwapped(magic);
    for (int32_t& word : words)
        word = static_cast<int32_t>(byteSwapped(static_cast<uint32_t>(word)));
}

bool isConfinedRelativePath(const char* path, int32_t size) noexcept
{
    if (!path || size <= 0) return false;
    const void* end = std::memchr(path, 0, static_cast<size_t>(size));
    if (!end) return false;
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - path);
    if (length == 0 || path[0] == '/') return false;
    size_t elementStart = 0;
    // Runs to i == length, so that the terminator closes the last element as a '/' would: the ".."
    // of "a/.." is refused there. Empty elements, as in "a//b", pass.
    for (size_t i = 0; i <= length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (i < length && (c == '\\' || c < 0x20)) return false;
        if (i < length && c != '/') continue;
        const size_t elementLength = i - elementStart;
        const char* element = path + elementStart;
        if ((elementLength == 1 && element[0] == '.') ||
            (elementLength == 2 && element[0] == '.' && element[1] == '.'))
            return false;
        elementStart = i + 1;
    }
    return true;
}
