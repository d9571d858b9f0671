#pragma once
// An editor's bridge reads a value from the engine's word where the engine keeps one. Whatever
// moved the value (a host's write, a module writing its meter, a loaded state, a ramp on its way),
// every parameter must read as the engine's own read. Shared by the format suites, so each bridge
// is checked against the real engine.

#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Patch/HB_ParaMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace valueread
{

inline uint32_t kindOf(HB_AudioMan& engine, int32_t i)
{
    return engine.getParamInfo(i, false)->type & 0xFF;
}

// Every parameter but the complex ones, through both reads of the bridge; rounded: the bridge
// answers a whole-number parameter as the nearest whole number.
inline void expectEnginesReads(HB_AudioMan& engine, HB_View_Interface& bridge, bool rounded,
                               const std::string& after)
{
    for (int32_t i = 0, n = engine.getNumParameters(false); i < n; ++i)
    {
        const uint32_t kind = kindOf(engine, i);
        if (kind == k_complex) continue;
        float expected = engine.getParameterValue(i, false);
        if (rounded && (kind == k_int || kind == k_target)) expected = std::floor(expected + 0.5f);
        const auto* value = static_cast<const float*>(bridge.getParameterValue(i));
        const char* name = engine.getParamInfo(i, false)->longName;
        ASSERT_NE(value, nullptr) << after << ": " << name;
        EXPECT_EQ(*value, expected) << after << ": " << name;
        EXPECT_EQ(bridge.getParameterValueBits(i), expected) << after << ": " << name;
    }
}

// The roads a value takes: a whole number's storage, a meter's storage, the current word, a ramp.
inline std::set<std::string> roadsTaken(HB_AudioMan& engine)
{
    std::set<std::string> roads;
    for (int32_t i = 0, n = engine.getNumParameters(false); i < n; ++i)
    {
        const HB_ParamPlace place = engine.getParaMan()->getValuePlace(i);
        const uint32_t kind = kindOf(engine, i);
        if (kind != k_complex)
            roads.insert(place.whole ? "whole" : kind == k_meter ? "meter" : place.word ? "word" : "ramp");
    }
    return roads;
}

// Moves every automatable value as a host's automation would, then every meter as its module
// writes it (without a message), checking the bridge after each.
inline void expectReadsFollowHostAndMeters(HB_AudioMan& engine, HB_View_Interface& bridge, bool rounded)
{
    EXPECT_EQ(roadsTaken(engine).size(), 4u) << "a road no parameter of the product takes is not tested";
    const int32_t n = engine.getNumParameters(false);
    for (int32_t i = 0; i < n; ++i)
    {
        const HB_parameter& p = *engine.getParamInfo(i, false);
        if (kindOf(engine, i) == k_complex || kindOf(engine, i) == k_meter ||
            !(p.flags & kParamFlagAutomatable))
            continue;
        engine.setParameterValue(i, false, p.minValue + 0.37f * (p.maxValue - p.minValue));
    }
    expectEnginesReads(engine, bridge, rounded, "host writes");
    for (int32_t i = 0; i < n; ++i)
        if (kindOf(engine, i) == k_meter)
            if (auto* word = static_cast<float*>(engine.getParaMan()->getParameterStorage(i)))
                *word = 0.25f + static_cast<float>(i);
    expectEnginesReads(engine, bridge, rounded, "meters written");
}

} // namespace valueread
