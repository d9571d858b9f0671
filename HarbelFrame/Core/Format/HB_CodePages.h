#pragma once
// Unicode code points of the upper halves (bytes 0x80 to 0xFF) of the legacy 8-bit code pages
// that older preset files use. An entry of 0 means the byte has no character.

#include <cstdint>

namespace HB_STD
{

// Mac OS Roman in its current form: 0xDB is the euro sign, 0xF0 the private-use U+F8FF.
extern const uint16_t kMacRomanHighHalf[128];
// Windows-1252; its undefined bytes 0x81, 0x8F, 0x90 and 0x9D read as a blank, 0x8D as nothing.
extern const uint16_t kWindows1252HighHalf[128];

} // namespace HB_STD
