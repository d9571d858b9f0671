#pragma once
// Shared by the main loop tests: a main loop circuit as the root of its own tree, engaged like the
// engine engages its root, rendered through its own process function and record.

#include "Model/HB_MainLoopCircuit.h"
#include "ModuleTestSupport.h"

#include <cstdlib>
#include <cstring>

namespace mainlooptest
{

// Engine: a moduletest::TestEngine or one derived from it.
template <class Engine> class BasicMainLoopRig
{
  public:
    static constexpr int32_t kChannels = 16;

    BasicMainLoopRig() : loop(new HB_MainLoopCircuit(&engine, "main: Main Output", kChannels, 0))
    {
        loop->setHost(engine.getHost());
    }
    ~BasicMainLoopRig() { delete loop; } // the tree goes before the engine's memory
    BasicMainLoopRig(const BasicMainLoopRig&) = delete;
    BasicMainLoopRig& operator=(const BasicMainLoopRig&) = delete;

    void add(HB_AudioObject* module)
    {
        loop->add(module);
        module->setHost(engine.getHost());
    }

    // Numbering, one block for all data and voice memory, setup, init, activate, the root's record.
    void engage()
    {
        globalData& g = engine.globals;
        int32_t signals = 1;
        int32_t sources = 1;
        int32_t circuits = 0;
        engine.broadcastMessage(0, HB_Message_CountModSignals, 0, &signals);
        engine.broadcastMessage(0, HB_Message_CountModSources, 0, &sources);
        engine.broadcastMessage(0, HB_Message_NumberGroups, 0, &circuits);
        const int32_t dataSize = HB_AudioObject::computeDataMemorySize(loop);
        const int32_t voiceSize = HB_AudioObject::computeVoiceMemorySize(loop);
        const size_t total = static_cast<size_t>(dataSize + voiceSize + 16);
        engine.memory.reset(std::aligned_alloc(16, (total + 15) & ~size_t(15)));
        std::memset(engine.memory.get(), 0, total);
        uint8_t* data = static_cast<uint8_t*>(engine.memory.get());
        uint8_t* voice = data + dataSize;
        loop->assignMemory(&voice, &data, &g);
        int32_t counter = 0;
        engine.broadcastMessage(0, HB_Message_NumberModules, 0, &counter);
        engine.moduleTable.assign(static_cast<size_t>(counter), nullptr);
        engine.broadcastMessage(0, HB_Message_StoreModuleTable, 0, engine.moduleTable.data());
        g.moduleTable = engine.moduleTable.data();
        g.moduleCount = counter;
        g.modSignalCount = signals;
        g.modSourceCount = sources;
        engine.modSignals.assign(static_cast<size_t>(signals) * 16, 0.f);
        g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        loop->initTree();
        loop->activateTree();
        record = circuitModule{};
        record.voiceData = loop->getVoiceData(0);
        record.dataBlock = loop->getDataBlock();
        record.module = loop;
        record.process = loop->getProcessFunction(&g);
        record.numChannels = static_cast<uint8_t>(loop->getNumChannels());
        record.switches = 3;
    }

    void render(int32_t start = 0, int32_t count = 4)
    {
        record.process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += static_cast<uint64_t>(count > 0 ? count : 0);
    }
    void collect() { loop->collectActiveModules(&record, &engine.globals); }

    void setMode(int32_t mode) { engine.globals.midiSmoothing = mode; }
    void setSampleRate(float rate)
    {
        engine.globals.sampleRate = rate;
        engine.globals.samplePeriod = 1.f / rate;
    }
    // A controller event as the engine offers it: the value is the second field.
    void event(int32_t type, float value) { loop->handleEventFields(type, 0, 0, 0.f, value); }
    void message(HB_AOMessage number, int32_t value, void* data = nullptr)
    {
        loop->receiveMessage(nullptr, number, value, data);
    }

    int32_t rowOf(int32_t source) const { return loop->getFirstModulationSection() + source; }
    float* values(int32_t source) { return engine.signalRow(rowOf(source)); }
    float sourceValue(int32_t source) const
    {
        return engine.globals.modValues[static_cast<size_t>(rowOf(source))];
    }

    Engine engine;
    HB_MainLoopCircuit* loop;
    circuitModule record{};
};

using MainLoopRig = BasicMainLoopRig<moduletest::TestEngine>;

} // namespace mainlooptest
