#pragma once
// One oscillator with a single voice in a test engine, rendered block by block through its
// process function. Modulation rows are the test's: row 1 carries the pitch (as the pitch modules
// encode it), row 2 the trigger, rows 3 and up are free for the modulation sources.

#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "ModuleTestSupport.h"
#include "Oscillator/Q3O_PhaseGenerator.h"
#include "Oscillator/Quenta3_OscGeometry.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "StereoRenderRig.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace osctest
{

// the shared render rig's names, as this rig's tests spell them
using ::Stereo;

using Osc = Quenta3_Oscillator;

inline constexpr int32_t kPitchRow = 1;
inline constexpr int32_t kTriggerRow = 2;
inline constexpr int32_t kFreeRow = 3;
inline constexpr int32_t kRows = 8;

class OscEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        return name && std::strcmp(name, "Trigger") == 0 ? triggerRow : 0;
    }
    int32_t triggerRow = kTriggerRow;
};

class OscRig
{
  public:
    explicit OscRig(float rate = 48000.f, int32_t index = 0, int32_t triggerRow = kTriggerRow)
    {
        engine.triggerRow = triggerRow;
        engine.setTestRate(rate);
        char name[64];
        std::snprintf(name, sizeof(name), "Osc%d: Oscillator %d", index + 1, index + 1);
        osc = new Osc(&engine, name, index, 0);
        engine.addModule(osc);
        engine.engageTree();
        engine.useSignalRows(kRows);
        for (int32_t i = 0; i < Osc::kNumParams; ++i)
            setDefault(i);
        set(Osc::kPSrc, kPitchRow);
        record.module = osc;
        record.voiceData = osc->getVoiceData(0);
        record.dataBlock = osc->getDataBlock();
        record.process = osc->getProcessFunction(&engine.globals);
        record.numChannels = 2;
        record.displayFlag = 1;
        osc->activate();
    }

    void setDefault(int32_t index)
    {
        const HB_parameter* info = osc->getParamInfo(index);
        const uint32_t type = info->type & 0xFF;
        if (type == k_complex || type == k_meter) return;
        set(index, info->defaultValue);
    }

    void set(int32_t index, float value) { moduletest::writeStoredParameter(osc, index, value); }

    Osc::Params& params() { return *static_cast<Osc::Params*>(osc->getDataBlock()); }
    Osc::Voice& voice() { return *osc->voiceAt(0); }
    float* row(int32_t r) { return engine.signalRow(r); }

    // The pitch source at a MIDI key (fractional keys allowed).
    void setKey(double key) { std::fill_n(row(kPitchRow), 16, static_cast<float>((key - 60.0) / 60.0)); }

    // One block of `units` ticks; the output is added to channels 0 and 1.
    void block(int32_t units = 4)
    {
        osc->preProcess(&engine.globals);
        std::memset(engine.channel(0), 0, sizeof(float) * 64);
        std::memset(engine.channel(1), 0, sizeof(float) * 64);
        int32_t start = 0;
        record.process(&start, &units, &record, &engine.globals);
        engine.globals.totalTicks += static_cast<uint64_t>(units);
        std::fill_n(row(kTriggerRow), 16, 0.f); // a trigger lasts one block
    }

    Stereo render(int samples)
    {
        return stereorender::renderBlocks(static_cast<size_t>(samples), engine.channel(0), engine.channel(1),
                                          [&](size_t, int) { block(); });
    }

    OscEngine engine;
    Osc* osc = nullptr; // owned by the engine's tree
    circuitModule record{};
};

// A case's set-up: the parameters at the values given, then anything more.
inline std::function<void(OscRig&)> withSettings(std::vector<std::pair<int32_t, float>> values,
                                                 std::function<void(OscRig&)> more = {})
{
    return [values, more](OscRig& rig)
    {
        for (const auto& [index, value] : values)
            rig.set(index, value);
        if (more) more(rig);
    };
}

// A case's change before each block (or call) that changes nothing.
inline void noChange(OscRig&, int)
{
}

// Renders compared with each other draw the same random values: the process-wide generator starts
// again from load.
inline void restartSharedDraws()
{
    HB_SharedFastRandom& random = Q3O_PhaseGenerator::shared().random;
    std::destroy_at(&random);
    std::construct_at(&random);
}

} // namespace osctest
