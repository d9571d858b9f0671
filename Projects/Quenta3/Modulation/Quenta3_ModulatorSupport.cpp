#include "Modulation/Quenta3_ModulatorSupport.h"

#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cstring>

namespace Q3Mod
{

float* outputRow(globalData& g, int32_t row) noexcept
{
    if (!g.modSignals || row <= 0 || row >= g.modSignalCount) return nullptr;
    return g.modSignals[row];
}

bool isBipolarSource(const globalData& g, int32_t number) noexcept
{
    return g.isBipolarSource(number); // the idle sets the bits while voices read them
}

bool isSelectedEndingSource(const globalData& g, int32_t number) noexcept
{
    if (!g.flaggedSources || number <= 0) return false;
    const int32_t selectors = std::min<int32_t>(g.flaggedParamCount, 8);
    for (int32_t k = 0; k < selectors; ++k)
    {
        if (!g.flaggedParams[k]) continue;
        // the selector's storage holds its value as a whole number
        int32_t index;
        std::memcpy(&index, g.flaggedParams[k], sizeof(index));
        if (index >= 0 && index < g.flaggedSourceCount && g.flaggedSources[index] == number) return true;
    }
    return false;
}

double safeTempo(double tempo) noexcept
{
    return std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
}

bool controlSpan(const int32_t* start, const int32_t* count, int32_t& first, int32_t& n) noexcept
{
    if (!start || !count || *start < 0 || *count <= 0 || *start + *count > 4) return false;
    first = *start * kValuesPerTick;
    n = *count * kValuesPerTick;
    return true;
}

void markSourceIdle(const circuitModule& record, globalData& g) noexcept
{
    if (!record.module || !record.voiceData || !record.dataBlock) return; // the render's own checks
    setActivity(g, record.module->getFirstModulationOutput(), 0);
}

float* beginSourceRender(globalData& g, bool used, int32_t row, const int32_t* start, const int32_t* count,
                         int32_t& first, int32_t& n, bool markActive) noexcept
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

} // namespace Q3Mod
