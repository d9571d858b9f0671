#pragma once
/* How the sound sources read their inputs inside a render: a modulation row at one of the 16
   control values of a sub-block, parameter values that may arrive as NaN from a damaged
   preset (both answer a finite number), and the pair of guides a morph position blends. */

#include "Engine/Render/HB_GlobalData.h"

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

// The 16 control values of modulation row `row`, for reading with valueIn; null where modAt
// answers 0 whatever the control value.
inline const float* rowOf(const globalData& g, int32_t row) noexcept
{
    return g.modSignals == nullptr || row <= 0 || row >= g.modSignalCount ? nullptr : g.modSignals[row];
}

// modAt for a row found once by rowOf, at a control value q in 0..15.
inline float valueIn(const float* row, int q) noexcept
{
    return row == nullptr ? 0.0f : finiteOr(row[q], 0.0f);
}

// Of the geometry's three guides of `length` values laid end to end, the first of the two
// neighbours that morph (0..1) falls between; f is the fraction from it to the next.
inline const float* guidePair(const float* guides, int length, float morph, float& f) noexcept
{
    const float h = std::clamp(2.0f * morph, 0.0f, 2.0f);
    f = morph == 1.0f ? 1.0f : h - std::floor(h);
    return guides + (h < 1.0f ? 0 : 1) * length;
}

} // namespace Q3O
