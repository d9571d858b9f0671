#pragma once
/* Small framework-free pieces shared by the modulation sources (envelope, LFO, MSEG, modulation
   maths): how a source finds its rows, its in-use bit, its activity entry and the polarity of
   other sources in globalData, the engine's fast power of two, and the fast random generator.

   Conventions of the engine these rely on (HB_GlobalData.h): a modulation source number is also
   the row of its 16 control values per sub-block in modSignals; source numbers 1..23 have bit
   number - 1 of activeSignals[0] as their in-use bit, 24..46 bit number - 24 of activeSignals[1];
   gateFlags is the per-voice activity table, one int per row; voiceSources holds the bipolar
   marks (bit s of word 0 for s <= 22, bit s - 23 of word 1 above).

   Everything here is noexcept and allocation-free: it runs on the audio thread and the voice
   workers. */

#include "Engine/HB_GlobalData.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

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
    bool isUsed(const globalData& g) const noexcept { return (g.activeSignals[word] & mask) != 0; }
};

// Row of a source number; a missing source or a number outside the rows reads zeros.
const float* sourceRow(const globalData& g, int32_t number) noexcept;
// The writable row of a module's output; none when it lies outside the rows.
float* outputRow(globalData& g, int32_t row) noexcept;
void setActivity(globalData& g, int32_t row, int32_t value) noexcept;
bool isBipolarSource(const globalData& g, int32_t number) noexcept;
// Whether one of the selectors of the selectable-source list (the voice-ending sources) currently
// picks the list entry holding this source number.
bool isSelectedEndingSource(const globalData& g, int32_t number) noexcept;
// The host tempo when it is a finite positive number, else 120.
double safeTempo(double tempo) noexcept;
// The control sample span of a process call: first value and count; false when it leaves the row.
bool controlSpan(const int32_t* start, const int32_t* count, int32_t& first, int32_t& n) noexcept;

// 2^x by the engine's polynomial: n = round(x - 0.5) through the 1.5 * 2^23 trick, f = x - n,
// ((0.079440236 f + 0.22449434) f + 0.69606566) f + 1 with n added to the exponent. x is limited
// to the normal float range.
inline float fastExp2(float x) noexcept
{
    if (!(x > -126.f)) x = -126.f; // NaN too
    if (x > 126.f) x = 126.f;
    const float shifted = (x - 0.5f) + 12582912.f;
    const int32_t n = std::bit_cast<int32_t>(shifted) - 0x4B400000;
    const float f = x - static_cast<float>(n);
    const float p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.f;
    return std::bit_cast<float>(std::bit_cast<int32_t>(p) + (n << 23));
}

// The engine's fast random generator: a state word and a counter word, both wrapping.
struct FastRandom
{
    uint32_t state = 0;
    uint32_t counter = 0;

    static float unitFromState(uint32_t s) noexcept
    {
        return std::bit_cast<float>((s & 0x7FFFFFu) | 0x3F800000u) - 1.f;
    }
    static void step(uint32_t& s, uint32_t& c) noexcept
    {
        c += 859219139u; // 0x3336A4C3
        s = (s ^ 0x8C52Fu) + c;
    }
    float next() noexcept // [0, 1)
    {
        step(state, counter);
        return unitFromState(state);
    }
    float nextBipolar() noexcept { return 2.f * next() - 1.f; } // [-1, 1)
};

// One generator shared by several threads: each draw takes one step by compare-and-swap, so no
// draw is ever taken twice and nobody waits.
class SharedFastRandom
{
  public:
    float next() noexcept
    {
        uint64_t current = mWord.load(std::memory_order_relaxed);
        uint64_t next;
        uint32_t s, c;
        do
        {
            s = static_cast<uint32_t>(current);
            c = static_cast<uint32_t>(current >> 32);
            FastRandom::step(s, c);
            next = static_cast<uint64_t>(s) | (static_cast<uint64_t>(c) << 32);
        } while (!mWord.compare_exchange_weak(current, next, std::memory_order_relaxed));
        return FastRandom::unitFromState(s);
    }
    float nextBipolar() noexcept { return 2.f * next() - 1.f; }

  private:
    std::atomic<uint64_t> mWord{0}; // state (low), counter (high); 0 at load
};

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
