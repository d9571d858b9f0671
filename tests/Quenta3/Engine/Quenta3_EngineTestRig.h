#pragma once
// An engaged product engine in a temporary user domain, with the helpers the engine tests share:
// the main loop's module keys, parameter access by key, and a host block render into two buffers.

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_ModuleSet.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "TestSupport.h"

#include <cmath>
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

// A module standing in for one still being written: float parameters -1000 .. 1000 (default 0) in its
// data block and, as a modulation source, `outputs` outputs labelled by its long name.
class StandInModule : public HB_AudioObject
{
  public:
    template <size_t N>
    StandInModule(HB_AudioMan* owner, const char* name, const char* const (&parameters)[N], int32_t outputs)
        : HB_AudioObject(owner, name)
    {
        for (const char* p : parameters)
            infos.push_back(HB_parameter(p, p, k_float, kUnitGeneric, -1000.f, 1000.f, 0.f).withFlags(0x7));
        setModuleProperties(outputs > 0 ? kAOFlagNeededWhenUsed : 0, static_cast<int32_t>(infos.size()), 0,
                            outputs, outputs);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 4 * static_cast<int32_t>(infos.size()) + 4; }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(index)]
                                                                        : nullptr;
    }
    void* getParameterPointer(int32_t index) override
    {
        auto* block = static_cast<float*>(getDataBlock());
        return block && getParamInfo(index) ? block + index : nullptr;
    }
    HB_ProcessFunction getProcessFunction(globalData*) override { return nullptr; }

    std::vector<HB_parameter> infos;
};

// Registers a stand-in under a class key for its lifetime.
// Puts a factory (or none) under a class key for one test, and the previous one back afterwards.
struct FactoryOverride
{
    FactoryOverride(const char* key, Quenta3_ModuleFactoryFn factory)
        : mKey(key), mPrevious(Quenta3_ModuleFactory::find(key))
    {
        if (factory)
            Quenta3_ModuleFactory::add(key, factory);
        else
            Quenta3_ModuleFactory::remove(key);
    }
    ~FactoryOverride()
    {
        if (mPrevious)
            Quenta3_ModuleFactory::add(mKey, mPrevious);
        else
            Quenta3_ModuleFactory::remove(mKey);
    }
    const char* mKey;
    Quenta3_ModuleFactoryFn mPrevious;
};

// A stand-in module for one test in place of the class named by Kind::kKey.
template <class Kind> struct StandInRegistration : FactoryOverride
{
    static HB_AudioObject* make(HB_AudioMan* engine, const char* name, const Quenta3_ModuleArgs&)
    {
        return new StandInModule(engine, name, Kind::kParameters, Kind::kOutputs);
    }
    StandInRegistration() : FactoryOverride(Kind::kKey, &make) {}
};

// Keeps a registered class out of the registry for one test.
struct WithoutRegistration : FactoryOverride
{
    explicit WithoutRegistration(const char* key) : FactoryOverride(key, nullptr) {}
};

// Root mean square of a rendered block.
inline float blockRms(const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from))) : 0.f;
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

    // What the playing tests start from: the neutral init patch in place of the designed start-up
    // sound, the voice's gate opening the amplifier, the FX grid's first module off, and the
    // start-up fade-in passed.
    void readyToPlay(int32_t block = 256)
    {
        engine.applyInitState(nullptr);
        set("GridAmp", "Amp1Src", 0.f);
        engine.getFXGrid()->setCellActive(0, 0, 0);
        for (int32_t b = 0; b < 12; ++b)
            render(block);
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
