#pragma once
// One channel mixer in a test engine, called through its own process function for one voice:
// stereo pairs at channels 0, 2, 4, 6 by default, modulation rows written by the test.

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "ModuleTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace mixertest
{

template <class Module> class MixerRig
{
  public:
    template <class... Args> explicit MixerRig(Args... args)
    {
        engine.globals.samplePeriodD = 1.0 / 48000.0;
        module = Module::create(&engine, "Mix1: Mixer", args...);
        engine.addModule(module);
        engine.engageTree();
        engine.modSignals.assign(8 * 16, 0.f);
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = 8;
        for (int i = 0; i < Module::kNumParams; ++i)
            set(i, module->getParamInfo(i)->defaultValue);
        record.module = module;
        record.voiceData = module->getSlotVoiceData(0);
        record.dataBlock = module->getDataBlock();
        record.inputOffset = 0;
        record.outputOffset = 0;
        record.numChannels = 2;
    }

    void set(int index, float value)
    {
        void* place = module->getParameterPointer(index);
        if (!place) return;
        if (module->getParamInfo(index)->type == k_int)
            *static_cast<int32_t*>(place) = static_cast<int32_t>(std::lround(value));
        else
            *static_cast<float*>(place) = value;
    }
    // every value of a modulation row over the block
    void setSource(int row, float value)
    {
        for (int i = 0; i < 16; ++i)
            engine.signalRow(row)[i] = value;
    }
    // fills a pair with constants over the whole block
    void fill(int channel, float left, float right)
    {
        for (int s = 0; s < 64; ++s)
        {
            engine.channel(channel)[s] = left;
            engine.channel(channel + 1)[s] = right;
        }
    }
    void run(int32_t start = 0, int32_t count = 4)
    {
        HB_ProcessFunction process = module->getProcessFunction(&engine.globals);
        process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += static_cast<uint64_t>(count);
    }
    float at(int channel, int sample) { return engine.channel(channel)[sample]; }

    moduletest::TestEngine engine;
    Module* module = nullptr;
    circuitModule record{};
};

} // namespace mixertest
