#pragma once
// HB_ParamValue: one parameter value tagged as integer or float. Its 8-byte layout is fixed, since
// it travels inside records that cross the plug-in boundary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

struct HB_ParamValue
{
    static constexpr int32_t kInt = 0;
    static constexpr int32_t kFloat = 1;

    static HB_ParamValue fromInt(int32_t integer);
    static HB_ParamValue fromFloat(float number);

    // -1 counts as integer too, any other kind as float.
    bool isFloat() const { return kind != kInt && kind != -1; }

    // The value as a float; an integer is converted.
    float toFloat() const;
    // The value as a whole number; a float rounded to the nearest, halves away from zero. None when
    // the float has no 32-bit whole number (not finite, or beyond the int32 range).
    std::optional<int32_t> toRoundedInt() const;

    int32_t kind;   // kInt or kFloat, as above
    uint32_t value; // the integer, or the bits of an IEEE-754 single
};

static_assert(sizeof(HB_ParamValue) == 8);
static_assert(std::is_standard_layout_v<HB_ParamValue>);
static_assert(std::is_trivially_copyable_v<HB_ParamValue>);
static_assert(offsetof(HB_ParamValue, kind) == 0);
static_assert(offsetof(HB_ParamValue, value) == 4);
