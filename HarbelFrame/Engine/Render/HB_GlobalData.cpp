#include "Engine/Render/HB_GlobalData.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_ConstantTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <iterator>

namespace
{

// Notes of each swing note length per quarter note, in the order of kNoteLengthNames
// (1/64 ... 1/1, dotted, triplets, 2/1 ... 8/1).
constexpr double kNotesPerQuarter[] = {
    16.0,      8.0,       4.0,        2.0,        1.0,        0.5,        0.25,       16.0 / 3.0,
    8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0,  1.0 / 3.0,  6.0,        3.0,        1.5,        0.75,
    0.375,     1.0 / 8.0, 1.0 / 12.0, 1.0 / 16.0, 1.0 / 20.0, 1.0 / 24.0, 1.0 / 28.0, 1.0 / 32.0};
static_assert(std::size(kNotesPerQuarter) == kNumNoteLengthNames);

constexpr int kMaxBarSteps = 100000;     // bound of the bar-start search
constexpr double kBarStartGrid = 1e6;    // bar starts are compared to a millionth of a quarter
constexpr double kLoopBackWindow = 0.01; // quarters around the bar start that count as a restart
constexpr uint64_t kLoopBackTicks = 100; // ticks since the last announcement before a restart counts

bool isSanePosition(double quarters)
{
    return std::isfinite(quarters) && std::fabs(quarters) <= globalData::kMaxPosition;
}

double floorToGrid(double quarters)
{
    return std::floor(quarters * kBarStartGrid) / kBarStartGrid;
}

// kSize bytes by 32-byte moves: g++ turns a memcpy of a few hundred bytes into a string move,
// whose start costs more than the stretch itself.
template <size_t kSize>
[[gnu::target("avx")]] void copyWideVex(unsigned char* to, const unsigned char* from) noexcept
{
    constexpr size_t kWide = kSize / 32;
#pragma GCC unroll 32
    for (size_t k = 0; k < kWide; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * k),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * k)));
    std::memcpy(to + 32 * kWide, from + 32 * kWide, kSize % 32);
}

// A fixed stretch of the record, on the VEX road where the processor has it; the same bytes either way.
template <size_t kSize> void copyFixed(unsigned char* to, const unsigned char* from) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
        copyWideVex<kSize>(to, from);
    else
        std::memcpy(to, from, kSize);
}

} // namespace

void globalData::copyFromKeepingValues(const globalData& engine, int32_t below, int32_t first,
                                       int32_t after) noexcept
{
    constexpr size_t values = offsetof(globalData, modValues);
    constexpr size_t valuesEnd = values + sizeof(modValues);
    constexpr size_t active = offsetof(globalData, activeSignals);
    constexpr size_t activeEnd = active + sizeof(activeSignals);
    static_assert(valuesEnd <= active);
    constexpr int32_t kValues = static_cast<int32_t>(sizeof(modValues) / sizeof(modValues[0]));
    auto* to = reinterpret_cast<unsigned char*>(this);
    const auto* from = reinterpret_cast<const unsigned char*>(&engine);
    copyFixed<values>(to, from);
    if (first > below)
        std::memcpy(modValues + below, engine.modValues + below,
                    sizeof(float) * static_cast<size_t>(first - below));
    if (kValues > after)
        std::memcpy(modValues + after, engine.modValues + after,
                    sizeof(float) * static_cast<size_t>(kValues - after));
    std::memcpy(to + valuesEnd, from + valuesEnd, active - valuesEnd);
    for (size_t k = 0; k < std::size(activeSignals); ++k)
        activeSignals[k] = engine.activeSignal(static_cast<int32_t>(k));
    copyFixed<sizeof(globalData) - activeEnd>(to + activeEnd, from + activeEnd);
}

void globalData::sanitizeTransport() noexcept
{
    if (!(std::isfinite(tempo) && tempo > 0.0)) tempo = kDefaultTempo;
    tempo = std::min(tempo, kMaxTempo);
    if (!(std::isfinite(quartersPerBar) && quartersPerBar > 0.f)) quartersPerBar = kDefaultQuartersPerBar;
}

void globalData::setCurrentQuarter(bool isPlaying, double inQuarter, double inBarStart) noexcept
{
    sanitizeTransport();
    if (!isSanePosition(inQuarter)) inQuarter = lastPosition;
    if (!isSanePosition(inBarStart)) inBarStart = barStart;

    previousBarStart = barStart;
    barStart = inBarStart;
    previousHostQuarter = hostQuarter;
    hostQuarter = inQuarter;

    const bool starts = isPlaying && playing == 0;
    const bool stops = !isPlaying && playing != 0;
    if (starts) transportStarted = 1;
    if (starts || stops)
    {
        lastBarMark = inBarStart;
        previousBarStart = inBarStart;
        previousHostQuarter = inQuarter;
    }
    playing = isPlaying ? 1 : 0;

    if (inQuarter == lastPosition && transportStarted == 0)
    {
        // the host stands still: the bar follows the engine's own position
        barStart = std::floor(songPosition / quartersPerBar) * quartersPerBar;
        return;
    }

    lastPosition = inQuarter;
    songPosition = inQuarter;
    for (int step = 0; step < kMaxBarSteps && barStart > inQuarter; ++step)
        barStart -= quartersPerBar;
    // through the log: on the audio thread it goes into the ring instead of printing there
    if (barStart > inQuarter)
        HB_STD::debugPrintFmt("setCurrentQuarter - this must be endless UpBeatQuarter {:f} inQuarter {:f} "
                              "QuartersPerBar {:f}",
                              barStart, inQuarter, static_cast<double>(quartersPerBar));
}

void globalData::beginBlock(uint32_t samples) noexcept
{
    remainingTicks = static_cast<int32_t>(samples / 16);
    blockOpen = 1;
}

void globalData::advance(uint32_t samples) noexcept
{
    subBlockTicks = static_cast<int32_t>(samples / 16);
    remainingTicks = std::max(0, remainingTicks - subBlockTicks);

    sanitizeTransport();
    double quarters = tempo / 60.0 * (samplePeriodD * samples);
    if (!(std::isfinite(quarters) && quarters >= 0.0)) quarters = 0.0; // no usable sample period

    const double position = songPosition;
    detectBar(position, quarters);
    blockQuarters = quarters;
    applySwing(position, quarters, samples);
    blockEndPosition = position + quarters;
}

void globalData::detectBar(double position, double quarters) noexcept
{
    if (playing == 0) return;
    const double announcedBar = lastBarMark;

    double nextBar = barStart + quartersPerBar;
    if (nextBar < position) nextBar += quartersPerBar;

    const double bar6 = floorToGrid(barStart);
    const double previousBar6 = floorToGrid(previousBarStart);
    const bool barMovedBack = previousBar6 > bar6; // as at a loop restart
    const bool loopBack = barMovedBack && std::fabs(position - barStart) < kLoopBackWindow &&
                          totalTicks - lastBarTick > kLoopBackTicks;
    const bool accept = !barMovedBack || !(hostQuarter > previousHostQuarter);

    bool newer;
    if (barMovedBack && accept)
    {
        newer = position >= 0.0 && previousBar6 >= lastBarMark;
        lastBarMark = 0.0;
    }
    else
    {
        newer = position >= lastBarMark && bar6 > lastBarMark;
    }

    if (position + quarters >= nextBar)
    {
        // A sub-block that ends exactly on the bar has announced it; the next one starts on it.
        if (transportStarted == 0 && nextBar != announcedBar) barCrossed = 1;
        lastBarMark = nextBar;
    }
    else if (loopBack || (bar6 != previousBar6 && accept && newer))
    {
        if (transportStarted == 0) barCrossed = 1;
        lastBarMark = barStart;
    }
    if (barCrossed == 1) lastBarTick = totalTicks;
}

void globalData::applySwing(double position, double quarters, uint32_t samples) noexcept
{
    if (!(swingAmount > 0.f))
    {
        effectiveTempo = tempo;
        beatCounter = position;
        beatGate = 1.f;
        beatPhase = 0.5;
        shapedPhase = 0.5;
        return;
    }

    // one swing cycle spans two notes of the chosen length
    const int noteLength = std::clamp(swingNoteLength, 0, kNumNoteLengthNames - 1); // from presets
    const double rate = kNotesPerQuarter[noteLength] * 0.5;                         // cycles per quarter

    double start = position;
    if (swingAnchored != 0)
    {
        if (!std::isfinite(swingAnchor)) swingAnchor = position;
        if (swingAnchor > position)
        {
            // back by whole cycles, in one step: a far anchor must not cost a loop per cycle
            swingAnchor -= std::ceil((swingAnchor - position) * rate) / rate;
            if (swingAnchor > position) swingAnchor -= 1.0 / rate;
            beatCounter = position;
        }
        start = position - swingAnchor;
    }

    const double cycles = (start + quarters) * rate;
    const double whole = std::floor(cycles);
    double phase = cycles - whole;
    if (phase < 0.0) phase += 1.0;
    beatPhase = phase;

    // a = 1 reaches the swung middle at phase 0.7071; start and end of the cycle stay in place
    const double amount = std::min(static_cast<double>(swingAmount) / 100.0, 1.0);
    const double shaped = phase * (amount * phase + 1.0 - amount);
    beatGate = shaped > 0.5 ? 1.f : 0.f;

    if (whole > beatCounter) beatCounter = whole;
    shapedPhase = shaped;
    blockQuarters = whole + shaped - beatCounter;

    const double rateBySeconds = rate * samplePeriodD * samples;
    const double swungTempo = rateBySeconds > 0.0 ? blockQuarters * 60.0 / rateBySeconds : tempo;
    effectiveTempo = std::isfinite(swungTempo) ? std::max(1.0, swungTempo) : std::max(1.0, tempo);
}

void globalData::endBlock() noexcept
{
    songPosition = blockEndPosition;
    beatCounter += blockQuarters;
    // the editor's plots read the time base as the render moves it on
    std::atomic_ref<uint64_t>(totalTicks).store(totalTicks + static_cast<uint64_t>(subBlockTicks),
                                               std::memory_order_relaxed);
    blockOpen = 0;
    transportStarted = 0;
    barCrossed = 0;
    previousBarStart = barStart;
}

void globalData::reanchorSwing() noexcept
{
    if (swingAnchored == 0) return;
    swingAnchor = songPosition;
    beatCounter = 0.0;
}

namespace
{
// The word and bit of a source; false outside the two words.
bool bipolarBit(int32_t source, int32_t& word, uint32_t& bit) noexcept
{
    if (source < 0 || source > 22 + 32) return false;
    word = source <= 22 ? 0 : 1;
    bit = 1u << (source <= 22 ? source : source - 23);
    return true;
}
} // namespace

bool globalData::isBipolarSource(int32_t source) const noexcept
{
    int32_t word = 0;
    uint32_t bit = 0;
    if (!bipolarBit(source, word, bit)) return false;
    // atomic_ref needs a non-const object; the load writes nothing
    std::atomic_ref<uint32_t> ref(const_cast<uint32_t&>(voiceSources[word]));
    return (ref.load(std::memory_order_relaxed) & bit) != 0;
}

void globalData::setBipolarSource(int32_t source, bool bipolar) noexcept
{
    int32_t word = 0;
    uint32_t bit = 0;
    if (!bipolarBit(source, word, bit)) return;
    std::atomic_ref<uint32_t> ref(voiceSources[word]);
    if (bipolar)
        ref.fetch_or(bit, std::memory_order_relaxed);
    else
        ref.fetch_and(~bit, std::memory_order_relaxed);
}

void globalData::setSampleRate(double rate) noexcept
{
    sampleRate = static_cast<float>(rate);
    samplePeriod = 1.f / static_cast<float>(rate);
    rateRefRatio = rateRefValue / static_cast<float>(rate);
    sampleRateD = rate;
    samplePeriodD = 1.0 / rate;
    sampleRateInt = static_cast<int32_t>(rate);
}
