#pragma once
/* Builders for the two parameter kinds most effect tables repeat: a continuous, automatable
   value and the modulation-source selector linked to its depth. */

#include "Core/Params/HB_Types.h"

#include <cstdint>

namespace Quenta3_EffectParameters
{

inline constexpr uint32_t kRealFlags = 0xf;
inline constexpr uint32_t kSourceFlags = 0x14;

// A continuous value lo..hi with default def.
inline HB_parameter realParameter(const char* shortName, const char* longName, float lo, float hi, float def,
                                  int32_t unit = kUnitGeneric)
{
    return HB_parameter(shortName, longName, k_float, unit, lo, hi, def).withFlags(kRealFlags);
}

// A modulation-source selector, linked to the depth parameter it feeds.
inline HB_parameter sourceParameter(const char* shortName, const char* longName, const char* depth)
{
    return HB_parameter(shortName, longName, k_int, kUnitGeneric, 0, 0, 0)
        .withFlags(kSourceFlags)
        .withLinkedName(depth);
}

} // namespace Quenta3_EffectParameters
