#pragma once
// PNG files written from premultiplied 8-bit RGBA (memory order red, green, blue, alpha): screenshots
// and the pixel tests' pictures. The file stores straight alpha. Any thread.

#include <cstdint>
#include <string>

namespace HB_Png
{

// strideBytes: bytes from one row to the next; false when the file cannot be written.
bool writeFile(const std::string& path, const uint8_t* premultipliedRGBA, int width, int height, size_t strideBytes);

} // namespace HB_Png
