/*
 * Tests two buffers for exact silence by ORing all their bits and ignoring the signs.
 */
#include "Effects/Frame/Quenta3_TailResidue.h"

bool Quenta3_TailResidue::silent(const float* a, const float* b, int32_t n) noexcept
{
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i)
        bits |= std::bit_cast<uint32_t>(a[i]) | std::bit_cast<uint32_t>(b[i]);
    return (bits & 0x7fffffffu) == 0;
}
