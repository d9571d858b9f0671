/*
 * The constructor builds and engages the engine, then has the manager set up its parameters, so a
 * test starts with a finished rig. After that, step calls the manager's process function directly,
 * without going through the root circuit, and the accessors read the test module's data block to
 * show what was stored.
 */
#pragma once
// A small engine with the parameter manager as its first module and a test module whose
// parameter records the test chooses; started up as the engine does at engage.

#include "Engine/Render/HB_GlobalData.h"
#include "ModuleTestSupport.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace paramantest
{

using moduletest::TestEngine;
using moduletest::TestModule;

struct Rig
{
    explicit Rig(std::vector<HB_parameter> records, int32_t meta = 0, int32_t targets = 0, int32_t slots = 0,
                 HB_ParaManServices* services = nullptr)
    {
        paraMan = new HB_ParaMan(&engine, meta, targets, slots);
        if (services) paraMan->setServices(services);
        engine.addModule(paraMan);
        // Counted before the records are moved away; the count sizes the block at four bytes per
        // parameter, so 20 parameters take 80 bytes and 16 or fewer take 64.
        const int32_t count = static_cast<int32_t>(records.size());
        module = new TestModule(&engine, "Test: Test Module", std::max(64, count * 4), 16, 0, 2, 0, count);
        // Replaces the default descriptions the module made for itself, at most 16 of them.
        module->mInfos = std::move(records);
        engine.addModule(module);
        engine.engageTree();
        paraMan->setupParameters(&engine.globals);
        paraMan->resetPatchName();
        // Filled by hand after engageTree, which assigns the voice memory.
        record.voiceData = paraMan->getVoiceData(0);
        record.module = paraMan;
        process = paraMan->getProcessFunction(&engine.globals);
    }

    // Engine-wide index of the test module's parameter.
    int32_t id(int32_t local) { return module->getFirstParameterIndex() + local; }
    float stored(int32_t local) { return module->parameter(local); }
    // Same word as stored() reads, taken as an integer for k_int parameters.
    int32_t storedInt(int32_t local) { return reinterpret_cast<int32_t*>(module->getDataBlock())[local]; }
    int32_t core(int32_t fixedNumber) { return paraMan->fixedIndex(fixedNumber); }

    // Unlike renderSpan, this leaves advancing totalTicks out.
    void step(int32_t times = 1)
    {
        for (int32_t k = 0; k < times; ++k)
        {
            int32_t start = 0, count = 4;
            process(&start, &count, &record, &engine.globals);
        }
    }

    TestEngine engine;
    HB_ParaMan* paraMan = nullptr; // owned by the engine's tree
    TestModule* module = nullptr;
    circuitModule record{};
    HB_ProcessFunction process = nullptr;
};

inline HB_parameter floatParam(const char* key, float minimum, float maximum, float def, uint32_t flags = 0)
{
    return HB_parameter(key, key, k_float, kUnitGeneric, minimum, maximum, def).withFlags(flags);
}

inline HB_parameter intParam(const char* key, float minimum, float maximum, float def, uint32_t flags = 0)
{
    return HB_parameter(key, key, k_int, kUnitGeneric, minimum, maximum, def).withFlags(flags);
}

} // namespace paramantest
