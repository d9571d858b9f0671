#include "Core/Params/HB_ParamValue.h"

#include <bit>
#include <cmath>

namespace
{

std::optional<int32_t> roundToInt32(float number)
{
    const double rounded = std::round(static_cast<double>(number)); // halves away from zero
    // both comparisons fail for NaN
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(rounded);
}

} // namespace

HB_ParamValue HB_ParamValue::fromInt(int32_t integer)
{
    return {kInt, std::bit_cast<uint32_t>(integer)};
}

HB_ParamValue HB_ParamValue::fromFloat(float number)
{
    return {kFloat, std::bit_cast<uint32_t>(number)};
}

float HB_ParamValue::toFloat() const
{
    return isFloat() ? std::bit_cast<float>(value) : static_cast<float>(std::bit_cast<int32_t>(value));
}

std::optional<int32_t> HB_ParamValue::toRoundedInt() const
{
    if (!isFloat()) return std::bit_cast<int32_t>(value);
    return roundToInt32(std::bit_cast<float>(value));
}
