#pragma once
// The name record of one modulation source, 32 bytes, in a table indexed by source number that
// the editors receive whole: the layout is fixed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct HB_ModSourceName
{
    static constexpr int kLabelSize = 24;

    char label[kLabelSize]; // terminated
    uint32_t flags;         // bits 16..19: source kind; 0x1: bipolar; 0x8: a value per control index
    int32_t valueCount;
};

static_assert(sizeof(HB_ModSourceName) == 32);
static_assert(std::is_standard_layout_v<HB_ModSourceName>);
static_assert(offsetof(HB_ModSourceName, flags) == 24);
static_assert(offsetof(HB_ModSourceName, valueCount) == 28);
