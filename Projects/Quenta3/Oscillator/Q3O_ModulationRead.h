#pragma once
/* How the sound sources read their inputs inside a render: a modulation row at one of the 16
   control values of a sub-block, and parameter values that may arrive as NaN from a damaged
   preset. Both answer a finite number. */

#include "Engine/HB_GlobalData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Q3O
{

// x, or fallback when x is not a finite number.
inline float finiteOr(float x, float fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}

// The value of modulation row `row` at control value q; 0 for no source, a row outside the
// buffers or a value that is not finite.
inline float modAt(const globalData& g, int32_t row, int q) noexcept
{
    if (g.modSignals == nullptr || row <= 0 || row >= g.modSignalCount) return 0.0f;
    return finiteOr(g.modSignals[row][std::clamp(q, 0, 15)], 0.0f);
}

} // namespace Q3O
