#pragma once
// A product version packed as major * 65536 + minor * 256 + patch, with its dotted text form.

#include <cstdint>

struct HB_VersionInfo
{
    int32_t major = 0;       // bits 16..23 of the packed version
    int32_t minor = 0;       // bits 8..15
    int32_t patch = 0;       // bits 0..7
    char text[12] = "0.0.0"; // a plain field, so definition rows can be constant-initialised

    // Bits above 23 are ignored; 0x030002 gives 3, 0, 2 and "3.0.2".
    void set(uint32_t packed);
};
