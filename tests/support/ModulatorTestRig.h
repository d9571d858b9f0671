#pragma once
// Shared by the modulation source tests and their benchmark: the framework's voice circuit producing
// every voice source kind, an engine that finds those sources by name, the modulators under test
// inside the circuit, and helpers to play notes and read each voice's control values.

#include "Voice_SimpleCircuitTestRig.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace modrig
{

using Circuit = HB_SimpleBufferedVoiceCircuit;

inline constexpr const char* kKindNames[] = {"KeyFollow", "Gate",       "Trigger",     "Velocity",
                                             "Release",   "Pressure",   "Voice Index", "Random",
                                             "Alternate", "Hold Pedal", "Constant"};

// Finds the voice sources ("Gate", "Trigger", ...) among the circuit's outputs.
class ModEngine : public moduletest::TestEngine
{
  public:
    ModEngine() : TestEngine(16) { setSampleRate(48000.f); }
    void setSampleRate(float rate)
    {
        globals.sampleRate = rate;
        globals.samplePeriod = 1.f / rate;
        globals.sampleRateD = rate;
        globals.samplePeriodD = 1.0 / rate;
        globals.sampleRateInt = static_cast<int32_t>(rate);
    }
    int32_t findModulationSource(const char* name) override
    {
        if (!circuit || !name) return 0;
        for (int32_t kind = 0; kind < Circuit::kNumKinds; ++kind)
            if (std::strcmp(name, kKindNames[kind]) == 0) return std::max(circuit->getKindIndex(kind), 0);
        return 0;
    }
    Circuit* circuit = nullptr;
};

class ModRig
{
  public:
    virtual ~ModRig() = default;
    explicit ModRig(int32_t voices = 4)
    {
        circuit = new simplevoicetest::RigCircuit(&engine, voices, true);
        engine.addModule(circuit);
        engine.circuit = circuit;
        logic = new voicetest::TestVoiceLogic(&engine, "Logic1: Voice Logic");
        circuit->addVoiceLogic(logic);
        logic->setHost(engine.getHost());
    }

    template <class Module> Module* add(Module* module)
    {
        circuit->add(module);
        module->setHost(engine.getHost());
        return module;
    }

    // Engages and marks every modulation output as used.
    void engage()
    {
        record = voicetest::engageVoiceTree(engine, gateFlags, circuit);
        engine.globals.activeSignals[0] = engine.globals.activeSignals[1] = 0xFFFFFFFFu;
    }
    void setMultiCore(bool on)
    {
        circuit->getExtraCells()[HB_AbstractBufferedVoiceCircuit::kCellMultiCore] = on;
    }

    // A parameter's storage as the parameter manager writes it: whole numbers for k_int.
    static void setStored(HB_AudioObject* module, int32_t index, float value)
    {
        void* place = module->getParameterPointer(index);
        const HB_parameter* info = module->getParamInfo(index);
        if (!place || !info) return;
        if ((info->type & 0xFF) == k_int)
            *static_cast<int32_t*>(place) = static_cast<int32_t>(std::floor(value + 0.5f));
        else
            *static_cast<float*>(place) = value;
    }
    static void applyDefaults(HB_AudioObject* module)
    {
        for (int32_t i = 0; i < module->getNumParameters(); ++i)
            if (const HB_parameter* info = module->getParamInfo(i))
                if ((info->type & 0xFF) == k_int || (info->type & 0xFF) == k_float)
                    setStored(module, i, info->defaultValue);
    }
    void setUsed(const HB_AudioObject* module, bool used)
    {
        const int32_t n = module->getFirstModulationOutput();
        uint32_t& word = engine.globals.activeSignals[n < 24 ? 0 : 1];
        const uint32_t bit = 1u << (n < 24 ? n - 1 : n - 24);
        word = used ? (word | bit) : (word & ~bit);
    }

    void noteOn(int32_t note, float velocity = 127.f, int32_t channel = 0, uint32_t time = 0)
    {
        circuit->handleEventFields(kMidiEventNoteOn, channel, time, static_cast<float>(note), velocity);
    }
    void noteOff(int32_t note, int32_t channel = 0, uint32_t time = 0)
    {
        circuit->handleEventFields(kMidiEventNoteOn, channel, time, static_cast<float>(note), 0.f);
    }

    // What the product engine does before every render block (the MSEG's preparation).
    virtual void beforeBlock() {}

    // One sub-block of 64 samples.
    void render()
    {
        beforeBlock();
        std::memset(engine.globals.busScratch, 0, sizeof(float) * engine.channelBuffers.size());
        int32_t start = 0, count = 4;
        HB_ProcessFunction process = circuit->getProcessFunction(&engine.globals);
        process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
        engine.globals.songPosition += 64.0 / engine.globals.sampleRateD * engine.globals.tempo / 60.0;
    }

    globalData* voiceData(int32_t voice) { return circuit->getVoiceGlobalData(voice); }
    // The 16 control values a module wrote for a voice in the last sub-block.
    const float* row(int32_t voice, const HB_AudioObject* module)
    {
        globalData* g = voiceData(voice);
        const int32_t index = module->getFirstModulationOutput();
        return g && index > 0 && index < g->modSignalCount ? g->modSignals[index] : nullptr;
    }
    int32_t activity(int32_t voice, const HB_AudioObject* module)
    {
        globalData* g = voiceData(voice);
        return g && g->gateFlags ? g->gateFlags[module->getFirstModulationOutput()] : -1;
    }
    int32_t kindIndex(int32_t kind) const { return circuit->getKindIndex(kind); }

    // Renders sub-blocks and appends every control value of the voice.
    std::vector<float> trace(int32_t voice, const HB_AudioObject* module, int32_t blocks)
    {
        std::vector<float> values;
        for (int32_t b = 0; b < blocks; ++b)
        {
            render();
            const float* r = row(voice, module);
            if (r) values.insert(values.end(), r, r + 16);
        }
        return values;
    }

    ModEngine engine;
    simplevoicetest::RigCircuit* circuit; // owned by the engine's tree
    voicetest::TestVoiceLogic* logic;     // owned by the circuit
    std::vector<int32_t> gateFlags;
    circuitModule record{};
};

} // namespace modrig
