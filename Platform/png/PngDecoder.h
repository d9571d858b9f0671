#pragma once
/* PNG files through libpng, as premultiplied 8-bit RGBA (memory order red, green, blue, alpha).
   Every colour type, bit depth and interlacing decodes to the same bytes as the 8-bit RGBA form of
   the picture: palettes and grey expand, a transparency chunk becomes alpha, 16-bit samples are
   scaled to 8 bits, and a picture without alpha is opaque. The file's gamma and colour profile are
   not applied (skins are drawn as authored).

   Damaged, truncated or foreign data and sizes beyond the limits give false with a reason, never a
   crash or a write outside the buffer. Any thread; nothing shared. */

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace HB_Png
{

inline constexpr uint32_t kMaxSide = 16384;
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 25; // 128 MB of RGBA
inline constexpr size_t kMaxFileBytes = size_t{1} << 28;

// Gives the buffer for width x height pixels (stride = width, 4 bytes each), or null to refuse.
using PixelAllocator = std::function<uint8_t*(uint32_t width, uint32_t height)>;

bool decode(const uint8_t* data, size_t size, const PixelAllocator& allocate, std::string* error);
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error);

} // namespace HB_Png
