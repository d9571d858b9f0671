#pragma once
// Shared by the patch text reader, state exchange and round-trip tests and the state fuzz target:
// an engaged engine of test modules whose parameter tables the test chooses, with option names,
// byte blocks and texts kept in the module.

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "EngineManTestSupport.h"
#include "Model/HB_AudioObject.h"
#include "ParaManTestSupport.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace patchtest
{

// one function under both names, so test files that use either namespace can share a unity batch
using paramantest::floatParam;
using paramantest::intParam;

inline HB_parameter bytesParam(const char* key, int32_t size, uint32_t flags = 0)
{
    return HB_parameter(key, key, k_complex, kUnitGeneric, 0.f, static_cast<float>(size), 0.f)
        .withFlags(flags);
}

inline HB_parameter textParam(const char* key, int32_t size, uint32_t flags = 0)
{
    return HB_parameter(key, key, 0x604, kUnitGeneric, 0.f, static_cast<float>(size), 0.f).withFlags(flags);
}

inline HB_parameter targetParam(const char* key)
{
    return HB_parameter(key, key, k_target, kUnitGeneric, -1.f, 100000.f, -1.f);
}

// A module whose parameters the test lists: numbers live in its data block (one word each),
// complex values in its own byte blocks. Integer parameters with option names list them.
class PatchModule : public HB_AudioObject
{
  public:
    PatchModule(HB_AudioMan* owner, const char* name, std::vector<HB_parameter> records, int32_t outputs = 0)
        : HB_AudioObject(owner, name), infos(std::move(records))
    {
        setModuleProperties(0, static_cast<int32_t>(infos.size()), 2, outputs, outputs);
        blocks.resize(infos.size());
        for (size_t i = 0; i < infos.size(); ++i)
            if ((infos[i].type & 0xff) == k_complex)
                blocks[i].assign(static_cast<size_t>(infos[i].maxValue), 0);
    }

    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override
    {
        return static_cast<int32_t>((infos.size() * 4 + 15) & ~size_t{15}) + 16;
    }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(index)]
                                                                        : nullptr;
    }
    void* getParameterPointer(int32_t index) override
    {
        if (index < 0 || index >= static_cast<int32_t>(infos.size())) return nullptr;
        if (!blocks[static_cast<size_t>(index)].empty()) return blocks[static_cast<size_t>(index)].data();
        auto* block = static_cast<float*>(getDataBlock());
        return block ? block + index : nullptr;
    }
    int32_t getOptionNames(int32_t index, const HB_Name32** out) override
    {
        if (index != namedParameter || names.empty()) return 0;
        *out = reinterpret_cast<const HB_Name32*>(names.data());
        return static_cast<int32_t>(names.size());
    }
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override
    {
        std::snprintf(label->label, sizeof(label->label), "%s %d", sourceStem, output + 1);
        label->flags = 0;
        label->valueCount = 1;
    }
    void parameterChanged(int32_t* index, float* value, float*) override
    {
        if (onChanged && index && value) onChanged(*index, *value);
    }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (onMessage) onMessage(message, value);
        HB_AudioObject::receiveMessage(sender, message, value, data);
    }
    // Option names for one integer parameter.
    void nameOptions(int32_t index, std::initializer_list<const char*> list)
    {
        namedParameter = index;
        names.clear();
        for (const char* text : list)
        {
            std::array<char, 32> name = {};
            std::snprintf(name.data(), name.size(), "%s", text);
            names.push_back(name);
        }
    }
    std::vector<uint8_t>& bytes(int32_t index) { return blocks[static_cast<size_t>(index)]; }
    std::string text(int32_t index)
    {
        const std::vector<uint8_t>& b = blocks[static_cast<size_t>(index)];
        return std::string(reinterpret_cast<const char*>(b.data()),
                           strnlen(reinterpret_cast<const char*>(b.data()), b.size()));
    }

    std::vector<HB_parameter> infos;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::array<char, 32>> names;
    int32_t namedParameter = -1;
    const char* sourceStem = "LFO"; // "Env" names are legacy names to the reader
    std::function<void(HB_AOMessage, int32_t)> onMessage;
    std::function<void(int32_t, float)> onChanged; // parameters with the change hook (0x80)
};

// An engaged engine named "Quenta3" with the modules build adds.
struct PatchEngine
{
    explicit PatchEngine(std::function<void(enginetest::TestAudioMan&)> build)
    {
        engine.build = std::move(build);
        std::snprintf(engine.getProcessDescription()->sub, sizeof(engine.getProcessDescription()->sub),
                      "Quenta3");
        engine.engage();
    }
    HB_ParaMan& paraMan() { return *engine.getParaMan(); }
    // Engine-wide index of a module's parameter, by module key and short name.
    int32_t index(const char* moduleKey, const char* name)
    {
        const HB_parameter* p = engine.findParameter(moduleKey, name);
        return p ? p->paramNumber : -1;
    }
    float value(const char* moduleKey, const char* name)
    {
        return engine.getParameterValue(index(moduleKey, name), false);
    }
    void set(const char* moduleKey, const char* name, float v)
    {
        engine.setParameterValue(index(moduleKey, name), false, v);
    }
    // Reads a text through the manager's reader.
    void read(const std::string& text, int32_t mode = 0)
    {
        paraMan().setStateInfo(text.c_str(), static_cast<int32_t>(text.size()), mode);
    }

    enginetest::TestAudioMan engine;
};

} // namespace patchtest
