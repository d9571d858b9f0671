/*
 * Evaluates packed four-point curves by walking their segments in order; the pair function runs
 * each input through its own curve and multiplies the two levels, which come from a table built at
 * compile time.
 */
#include "Voices/Midi/HB_BreakpointCurvePair.h"

#include <array>

namespace
{

constexpr std::array<float, kBreakpointLevelCount> makeLevels()
{
    std::array<float, kBreakpointLevelCount> levels{};
    for (int k = 0; k < kBreakpointLevelCount; ++k)
        levels[k] = (float)k / 127.0f;
    return levels;
}

constexpr std::array<float, kBreakpointLevelCount> kLevels = makeLevels();

// Breakpoint 0 is the whole top byte; the others are 7-bit fields.
uint32_t field(uint32_t word, int breakpoint)
{
    return breakpoint == 0 ? word >> 24 : (word >> (8 * (3 - breakpoint))) & 0x7f;
}

} // namespace

float breakpointLevel(uint32_t index)
{
    // Breakpoint 0 has an 8-bit field, so a packed level index can pass the table's end: 200 reads
    // entry 129, about 1.016.
    return kLevels[index < (uint32_t)kBreakpointLevelCount ? index : kBreakpointLevelCount - 1];
}

float evalBreakpointCurve(uint32_t xWord, uint32_t yWord, uint32_t v)
{
    if (v <= field(xWord, 0)) return breakpointLevel(field(yWord, 0));
    for (int i = 1; i < 4; ++i)
    {
        const uint32_t x1 = field(xWord, i);
        if (v > x1) continue;
        const uint32_t x0 = field(xWord, i - 1); // v > x0 here, so x1 - x0 > 0
        const float y0 = breakpointLevel(field(yWord, i - 1));
        const float y1 = breakpointLevel(field(yWord, i));
        // With positions 10 and 20 and level indexes 0 and 127, v = 15 gives 0 + 1 * (5 / 10) =
        // 0.5.
        return y0 + (y1 - y0) * ((float)(v - x0) / (float)(x1 - x0));
    }
    return breakpointLevel(field(yWord, 3));
}

float evalBreakpointCurvePair(const BreakpointCurvePair& pair, const uint32_t* inputA, const uint32_t* inputB)
{
    const uint32_t a = inputA ? *inputA : 0;
    const uint32_t b = inputB ? *inputB : 0;
    return evalBreakpointCurve(pair.xA, pair.yA, a) * evalBreakpointCurve(pair.xB, pair.yB, b);
}
