#pragma once
// For benchmark programs over the whole engine: its rate, and the engine with the cmp-like voice
// (two detuned saws through Filter1, the envelope on the grid amplifier, 16 voices, no effects)
// in a filter mode of the caller's choice.

#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_GridCircuit.h"

#include "BenchUserDomain.h"

#include <functional>
#include <memory>

namespace benchsupport
{

inline void setEngineRate(globalData& g, int32_t rate)
{
    g.sampleRate = static_cast<float>(rate);
    g.samplePeriod = 1.f / static_cast<float>(rate);
    g.sampleRateD = rate;
    g.samplePeriodD = 1.0 / rate;
    g.sampleRateInt = rate;
}

// beforeEngage may hand the engine a host pool (requestExec) before it starts.
inline std::unique_ptr<Quenta3_AudioMan>
heldVoicesEngine(int32_t rate, float filterMode,
                 const std::function<void(Quenta3_AudioMan&)>& beforeEngage = {})
{
    useTemporaryUserDomain();
    auto engine = std::make_unique<Quenta3_AudioMan>(static_cast<int32_t>(kQuenta3PluginID));
    if (beforeEngage) beforeEngage(*engine);
    engine->engage();
    setEngineRate(*engine->getGlobalData(), rate);
    const char defaults[] = "#HB=Quenta3\n";
    engine->setStateInfo(defaults, sizeof defaults);
    const struct
    {
        const char* key;
        const char* name;
        float value;
    } settings[] = {{"Logic1", "Voices", 16.f},      {"Osc1", "Voices", 2.f},  {"Osc1", "Detune", 7.f},
                    {"Filter1", "Mode", filterMode}, {"Filter1", "Cut", 90.f}, {"Filter1", "Res", 50.f},
                    {"GridAmp", "Amp1Src", 5.f}}; // source 5: "Envelope 1"
    for (const auto& s : settings)
        if (const HB_parameter* p = engine->findParameter(s.key, s.name))
            engine->setParameterValue(p->paramNumber, false, s.value);
    engine->getVoiceGrid()->setCellActive(0, 0, 1); // "Osc1"
    engine->getVoiceGrid()->setCellActive(1, 0, 1); // "Filter1"
    engine->getFXGrid()->setCellActive(0, 0, 0);
    return engine;
}

} // namespace benchsupport
