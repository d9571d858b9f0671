#pragma once
// The four pitch modules inside a voice-circuit stand-in with a few voices, run voice by voice
// through their process function. The engine answers the key, wheel, trigger and gate sources
// with rows of the test's own (set per voice before each call), and a free modulation row.

#include "ModuleTestSupport.h"
#include "Pitch/Quenta3_Pitches.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace pitchtest
{

using PG = Quenta3_Pitches;

inline constexpr int32_t kKeyRow = 10;
inline constexpr int32_t kWheelRow = 11;
inline constexpr int32_t kTriggerRow = 12;
inline constexpr int32_t kGateRow = 13;
inline constexpr int32_t kModRow = 14;
inline constexpr int32_t kRows = 16;

class PitchEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        const std::string n = name ? name : "";
        if (n == "KeyFollow") return kKeyRow;
        if (n == "PitchW") return kWheelRow;
        if (n == "Trigger") return hasTrigger ? kTriggerRow : 0;
        if (n == "Gate") return kGateRow;
        return 0;
    }
    bool hasTrigger = true;
};

// Every note shifted by `shift` semitones (0: equal temperament).
class ShiftedTuning : public IMicroTuningProvider
{
  public:
    float getNotePitch(int32_t note) noexcept override { return static_cast<float>(note) + shift; }
    float shift = 0.f;
};

class PitchRig
{
  public:
    explicit PitchRig(int32_t voices = 4, bool withMpe = false, bool hasTrigger = true,
                      bool withTuningModule = false)
    {
        engine.hasTrigger = hasTrigger;
        engine.setTestRate(48000.f);
        if (withMpe)
        {
            mpe = new HB_MPE_GlobalChannelProcessor(&engine, "MPE: MPE");
            engine.addModule(mpe);
        }
        if (withTuningModule)
        {
            tuningModule = new HB_MicroTuningModule(&engine, "Tune: Microtuning");
            engine.addModule(tuningModule);
        }
        circuit = new moduletest::VoiceCircuit(&engine, voices);
        engine.addModule(circuit);
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "PG" + std::to_string(i + 1) + ": Pitches " + std::to_string(i + 1);
            const std::string label = "Pitch " + std::to_string(i + 1);
            pg[i] = new PG(&engine, name.c_str(), label.c_str());
            circuit->add(pg[i]);
            pg[i]->setHost(engine.getHost());
            if (i > 0) pg[i]->setMainPitchModule(pg[0]);
        }
        engine.engageTree();
        engine.useSignalRows(kRows);
        // every pitch output counts as used: the modules compute only then
        engine.globals.activeSignals[0] = engine.globals.activeSignals[1] = ~0u;
        for (PG* module : pg)
            for (int32_t i = 0; i < PG::kNumParams; ++i)
                set(module, i, module->getParamInfo(i)->defaultValue);
        setKey(60.f);
        std::fill_n(row(kGateRow), 16, 1.f);
    }

    void set(PG* module, int32_t index, float value)
    {
        moduletest::writeStoredParameter(module, index, value);
    }
    void set(int32_t index, float value) { set(pg[0], index, value); }

    float* row(int32_t r) { return engine.signalRow(r); }
    void setKey(float key) { std::fill_n(row(kKeyRow), 16, (key - 60.f) / 60.f); }
    void setWheel(float value) { std::fill_n(row(kWheelRow), 16, value); }

    // One call of a module for a voice over `units` ticks from tick `start`; answers its output row.
    const float* run(PG* module, int32_t voice, int32_t units = 4, int32_t start = 0)
    {
        circuitModule record{};
        record.module = module;
        record.voiceData = module->getSlotVoiceData(voice);
        record.dataBlock = module->getDataBlock();
        record.voice = static_cast<uint8_t>(voice);
        record.displayFlag = 1;
        module->getProcessFunction (&engine.globals)(&start, &units, &record, &engine.globals);
        return output(module);
    }
    const float* output(PG* module) { return row(module->getFirstModulationOutput()); }
    // Every module asks the rig's tuning.
    void useTuning()
    {
        for (PG* module : pg)
            module->setTuningProvider(&tuning);
    }

    // Every module asks the engine's tuning module (made with withTuningModule), whose data the
    // answer is.
    HB_MicroTuningModule::Data& useTuningModule()
    {
        for (PG* module : pg)
            module->setTuningProvider(tuningModule);
        return *static_cast<HB_MicroTuningModule::Data*>(tuningModule->getParameterPointer(0));
    }

    // The pitch in semitones of control value q of a module's output.
    float pitchAt(PG* module, int q = 15) { return output(module)[q] * 60.f + 60.f; }

    // A new host block: every module marks its voices and the clock moves on.
    void nextBlock()
    {
        for (PG* module : pg)
            module->prepareBlock();
        engine.globals.totalTicks += 4;
    }

    PitchEngine engine;
    ShiftedTuning tuning;
    HB_MPE_GlobalChannelProcessor* mpe = nullptr;
    HB_MicroTuningModule* tuningModule = nullptr;
    moduletest::VoiceCircuit* circuit = nullptr;
    PG* pg[4] = {};
};

} // namespace pitchtest
