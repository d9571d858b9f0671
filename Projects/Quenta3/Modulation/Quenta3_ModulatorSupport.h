#pragma once
/* Small framework-free pieces shared by the modulation sources (envelope, LFO, MSEG, modulation
   maths): how a source finds its rows, its in-use bit, its activity entry and the polarity of
   other sources in globalData, and the engine's fast power of two.

   Conventions of the engine these rely on (HB_GlobalData.h): a modulation source number is also
   the row of its 16 control values per sub-block in modSignals; source numbers 1..23 have bit
   number - 1 of activeSignals[0] as their in-use bit, 24..46 bit number - 24 of activeSignals[1];
   gateFlags is the per-voice activity table, one int per row; voiceSources holds the bipolar
   marks (bit s of word 0 for s <= 22, bit s - 23 of word 1 above).

   Everything here is noexcept and allocation-free: it runs on the audio thread and the voice
   workers. */

#include "DSP/HB_FastPow2.h"
#include "Engine/Render/HB_GlobalData.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

struct circuitModule;

namespace Q3Mod
{

inline constexpr int32_t kControlValues = 16; // control values per row and sub-block
inline constexpr int32_t kValuesPerTick = 4;  // control values per tick of 16 samples
inline constexpr double kDefaultTempo = 120.0;

// The in-use bit of one source number, resolved once when the module is numbered.
struct UsageBit
{
    int32_t word = 0;
    uint32_t mask = 0; // 0: never in use (no valid number)

    static UsageBit forSource(int32_t number) noexcept
    {
        UsageBit b;
        if (number < 1 || number > 46) return b;
        b.word = number < 24 ? 0 : 1;
        b.mask = 1u << (number < 24 ? number - 1 : number - 24);
        return b;
    }
    bool isUsed(const globalData& g) const noexcept { return (g.activeSignal(word) & mask) != 0; }
};

inline constexpr float kMissingSourceRow[kControlValues] = {};

// Whether the first n values of a row (n a multiple of 4) all hold the bits of its first: a row
// that stands at one level, read four values to a step.
inline bool holdsOneValue(const float* row, int32_t n = kControlValues) noexcept
{
    typedef uint32_t Bits4 __attribute__((vector_size(16)));
    const uint32_t bits = std::bit_cast<uint32_t>(row[0]);
    const Bits4 first = {bits, bits, bits, bits};
    Bits4 differ = {};
    for (int32_t k = 0; k < n; k += 4)
    {
        Bits4 four;
        std::memcpy(&four, row + k, sizeof(four));
        differ |= four ^ first;
    }
    return (differ[0] | differ[1] | differ[2] | differ[3]) == 0;
}

// Row of a source number; a missing source or a number outside the rows reads zeros.
// Inline, as setActivity: the sources call them for every row of every voice and sub-block.
inline const float* sourceRow(const globalData& g, int32_t number) noexcept
{
    if (!g.modSignals || number < 0 || number >= g.modSignalCount) return kMissingSourceRow;
    return g.modSignals[number];
}
// The writable row of a module's output; none when it lies outside the rows.
inline float* outputRow(globalData& g, int32_t row) noexcept
{
    if (!g.modSignals || row <= 0 || row >= g.modSignalCount) return nullptr;
    return g.modSignals[row];
}
inline void setActivity(globalData& g, int32_t row, int32_t value) noexcept
{
    if (g.gateFlags && row > 0 && row < g.modSignalCount) g.gateFlags[row] = value;
}
bool isBipolarSource(const globalData& g, int32_t number) noexcept;
// Whether one of the selectors of the selectable-source list (the voice-ending sources) currently
// picks the list entry holding this source number.
bool isSelectedEndingSource(const globalData& g, int32_t number) noexcept;
// The host tempo when it is a finite positive number, else 120.
double safeTempo(double tempo) noexcept;
// The control sample span of a process call: first value and count; false when it leaves the row.
inline bool controlSpan(const int32_t* start, const int32_t* count, int32_t& first, int32_t& n) noexcept
{
    if (!start || !count) return false;
    const int32_t s = *start, c = *count;
    // s in 0..3 and c in 1..4 - s, two unsigned compares (a count of 0 or below wraps past every end)
    if (static_cast<uint32_t>(s) > 3u || static_cast<uint32_t>(c) - 1u >= static_cast<uint32_t>(4 - s))
        return false;
    first = s * kValuesPerTick;
    n = c * kValuesPerTick;
    return true;
}

// A source's render call while its output is unused (beginSourceRender with used false), on the
// module's shared record: the graph calls it in place of the render, or does what it does
// (HB_UnusedRun::Effect::kMarksFirstRow).
void markSourceIdle(const circuitModule& record, globalData& g) noexcept;

// The start of a source's render call. An unused source marks its row inactive and renders
// nothing; a used one (marked active first when markActive) gets its output row and its span of
// control values (first, n), or none when the row, the span or the sample rate is unusable.
// Inline, as setActivity: every sounding source's call of every voice starts here.
inline float* beginSourceRender(globalData& g, bool used, int32_t row, const int32_t* start,
                                const int32_t* count, int32_t& first, int32_t& n,
                                bool markActive = false) noexcept
{
    if (!used)
    {
        setActivity(g, row, 0);
        return nullptr;
    }
    if (markActive) setActivity(g, row, 1);
    float* out = outputRow(g, row);
    if (!out || !controlSpan(start, count, first, n) || !(g.sampleRate > 0.f)) return nullptr;
    return out;
}

// 2^x by the engine's fast power of two, with x limited to -126..126 (NaN to -126).
inline float fastExp2(float x) noexcept
{
    if (!(x > -126.f)) x = -126.f; // NaN too
    if (x > 126.f) x = 126.f;
    return fastPow2InRange(x);
}

// Hysteresis of a trigger input: an edge when the value rises above `on` while low, low again
// when it falls below `off`.
struct EdgeDetector
{
    bool high = false;

    bool rising(float value, float on, float off) noexcept
    {
        if (value > on && !high)
        {
            high = true;
            return true;
        }
        if (value < off && high) high = false;
        return false;
    }
};

} // namespace Q3Mod
