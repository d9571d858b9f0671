#pragma once
// An engaged product engine in a temporary user domain, with the helpers the engine tests share:
// the main loop's module keys, parameter access by key, and a host block render into two buffers.

#include "Engine/HB_GlobalData.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_MainLoopCircuit.h"
#include "TestSupport.h"

#include <string>
#include <vector>

namespace q3enginetest
{

// The keys of a container's children, in tree order.
inline std::vector<std::string> childKeys(HB_AudioObject* container)
{
    std::vector<std::string> keys;
    if (!container) return keys;
    for (HB_Tree* node = container->getFirstChild(); node; node = node->getNextSibling())
        if (HB_AudioObject* module = HB_AudioObject::asModule(node))
            keys.emplace_back(module->getStoredKey());
    return keys;
}

struct EngineRig
{
    explicit EngineRig(int32_t pluginID = static_cast<int32_t>(kQuenta3PluginID), bool engage = true)
        : xdg(folder.path()), engine(pluginID)
    {
        if (engage) engine.engage();
    }

    int32_t index(const char* moduleKey, const char* name)
    {
        const HB_parameter* p = engine.findParameter(moduleKey, name);
        return p ? p->paramNumber : -1;
    }
    void set(const char* moduleKey, const char* name, float value)
    {
        engine.setParameterValue(index(moduleKey, name), false, value);
    }
    float get(const char* moduleKey, const char* name)
    {
        return engine.getParameterValue(index(moduleKey, name), false);
    }

    // One host block of n samples at rate; left and right receive the outputs.
    void render(int32_t n, float rate = 48000.f)
    {
        left.assign(static_cast<size_t>(n), 0.f);
        right.assign(static_cast<size_t>(n), 0.f);
        globalData& g = *engine.getGlobalData();
        g.sampleRate = rate;
        g.samplePeriod = 1.f / rate;
        g.sampleRateD = rate;
        g.samplePeriodD = 1.0 / rate;
        g.sampleRateInt = static_cast<int32_t>(rate);
        g.numSamples = n;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine.render();
    }

    TempFolder folder;
    ScopedXdgFolders xdg;
    Quenta3_AudioMan engine;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace q3enginetest
