/*
 * Hands out seed words by index, from a literal table or by arithmetic; both go through one index
 * fold, so they repeat together.
 */
#include "Effects/Frame/Quenta3_VoiceSeeds.h"

namespace Quenta3_VoiceSeeds
{

namespace
{

constexpr uint32_t kFixed[kCount] = {0x3FF4A272, 0x2EB094F2, 0xE92CD572, 0x605EFBF2, 0x13D1E972, 0x250775F2,
                                     0xB2C75372, 0x7F0A6772, 0xB861AF72, 0x19A906F2, 0x82490BF2, 0xD7D3A072,
                                     0x85D62CF2, 0x5EF74772, 0x8ADB5A72, 0x86502672, 0x7C47BA72, 0xD629F1F2,
                                     0xF4146072, 0x723DEA72, 0x558D8572, 0x09002572, 0xBA48FA72, 0x7058F172,
                                     0x6E6F7972, 0xEBFBA172, 0x8E38B5F2, 0x3A0EB172, 0x77CF2FF2, 0xBA7A64F2,
                                     0x2AE01DF2, 0x918AA972, 0xC5282E72, 0x964BC8F2, 0x3AB31BF2, 0x5458AF72,
                                     0x3E77A6F2, 0xD762DAF2, 0x6D3F9D72, 0xCB1634F2, 0x02557B72, 0x054AE0F2};

// 42 gives 0 and 43 gives 1. Negatives are caught first because % would keep their sign and index
// before the table.
int32_t wrap(int64_t i) noexcept
{
    return i < 0 ? 0 : static_cast<int32_t>(i % kCount);
}

} // namespace

uint32_t fixedSeed(int64_t i) noexcept
{
    return kFixed[wrap(i)];
}

uint32_t sequenceSeed(int64_t i) noexcept
{
    // Unsigned arithmetic wraps: entry 1 is 0xB7A507C3 + 0x846E6300 = 0x3C136AC3 after the carry
    // is dropped.
    return 0xB7A507C3u + static_cast<uint32_t>(wrap(i)) * 0x846E6300u;
}

} // namespace Quenta3_VoiceSeeds
