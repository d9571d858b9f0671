#pragma once
// One voice-grid source module with a single voice in a test engine, rendered block by block
// through its process function. Row 1 carries the pitch, row 2 the engine's "Trigger" source,
// rows 3 and up are free.

#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "ModuleTestSupport.h"
#include "StereoRenderRig.h"

#include <cstring>
#include <vector>

namespace gridsourcetest
{

// the shared render rig's names, as this rig's tests spell them
using ::Stereo;

inline constexpr int32_t kPitchRow = 1;
inline constexpr int32_t kTriggerRow = 2;
inline constexpr int32_t kFreeRow = 3;

class SourceEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        return name && std::strcmp(name, "Trigger") == 0 ? kTriggerRow : 0;
    }
};

template <class Module> class SourceRig
{
  public:
    explicit SourceRig(Module* made)
    {
        module = made;
        engine.addModule(module);
        engine.engageTree();
        engine.useSignalRows(8);
        for (int32_t i = 0;; ++i)
        {
            const HB_parameter* info = module->getParamInfo(i);
            if (info == nullptr) break;
            set(i, info->defaultValue);
        }
        record.module = module;
        record.voiceData = module->getVoiceData(0);
        record.dataBlock = module->getDataBlock();
        record.process = module->getProcessFunction(&engine.globals);
        record.numChannels = 2;
        module->activate();
    }

    void set(int32_t index, float value) { moduletest::writeStoredParameter(module, index, value); }
    float* row(int32_t r) { return engine.signalRow(r); }
    void setKey(double key) { std::fill_n(row(kPitchRow), 16, static_cast<float>((key - 60.0) / 60.0)); }

    // One block of 64 samples; input (when given) is written into channels 0 and 1 first.
    void block(const float* inputLeft = nullptr, const float* inputRight = nullptr)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float* in = c == 0 ? inputLeft : inputRight;
            if (in)
                std::memcpy(engine.channel(c), in, sizeof(float) * 64);
            else
                std::memset(engine.channel(c), 0, sizeof(float) * 64);
        }
        int32_t start = 0;
        int32_t units = 4;
        record.process(&start, &units, &record, &engine.globals);
        engine.globals.totalTicks += 4;
    }

    Stereo render(int samples)
    {
        return stereorender::renderBlocks(static_cast<size_t>(samples), engine.channel(0), engine.channel(1),
                                          [&](size_t, int) { block(); });
    }

    SourceEngine engine;
    Module* module = nullptr; // owned by the engine's tree
    circuitModule record{};
};

inline float peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

inline double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e;
}

} // namespace gridsourcetest
