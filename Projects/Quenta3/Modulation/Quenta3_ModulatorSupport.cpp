#include "Modulation/Quenta3_ModulatorSupport.h"

#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cstring>

namespace Q3Mod
{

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

void markSourceIdle(const circuitModule& record, globalData& g) noexcept
{
    if (!record.module || !record.voiceData || !record.dataBlock) return; // the render's own checks
    setActivity(g, record.module->getFirstModulationOutput(), 0);
}

} // namespace Q3Mod
