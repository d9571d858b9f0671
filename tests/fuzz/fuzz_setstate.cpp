// Loads arbitrary bytes as a host state into one engaged engine (patch text, meta block, module
// sections, directives, script blocks, the compressed section or legacy chunks), then saves the
// state again. The input length modulo 3 picks a load, a restore with locks, or a module preset
// into "Osc1" (the manager's message 92).
#include "PatchReaderTestSupport.h"

#include "FuzzQuietLog.h"
#include "Model/HB_GridCircuit.h"
#include "Patch/HB_ModSourceTables.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

using patchtest::floatParam;
using patchtest::intParam;

patchtest::PatchEngine& fuzzEngine()
{
    fuzzsupport::silenceLog();
    static auto* engine = new patchtest::PatchEngine(
        [](enginetest::TestAudioMan& e)
        {
            auto* osc = new patchtest::PatchModule(
                &e, "Osc1: Oscillator 1",
                {floatParam("Cut", -12, 12, 0), intParam("Mode", 0, 2, 0, 0x4000),
                 intParam("Src", 0, 40, 0, HB_ModSourceTables::kModSourceSelector),
                 intParam("Vca", 0, 8, 0, HB_ModSourceTables::kVcaSourceSelector),
                 floatParam("Lck", 0, 1, 0, kParamFlagLocked), patchtest::textParam("Txt", 32, 0x4000),
                 patchtest::bytesParam("Blob", 64), patchtest::bytesParam("Words", 32),
                 patchtest::targetParam("Ref")},
                2);
            osc->nameOptions(1, {"Sine", "Saw", "Square Wave"});
            e.addModule(osc);
            auto* grid = new HB_GridCircuit(&e, "FXGrid: FX Grid", 2, 0, 4, 4);
            e.addModule(grid);
            for (const char* name : {"Dly1: Delay 1", "Rev1: Reverb 1"})
            {
                auto* cell = new patchtest::PatchModule(&e, name, {floatParam("Mix", 0, 100, 50)});
                grid->add(cell);
                cell->setHost(e.getHost());
            }
        });
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    patchtest::PatchEngine& pe = fuzzEngine();
    const int32_t kind = static_cast<int32_t>(size % 3);
    if (kind < 2)
        pe.engine.setStateInfo(data, static_cast<int32_t>(size), kind);
    else
    {
        std::string text(reinterpret_cast<const char*>(data), size); // message 92 takes terminated text
        pe.paraMan().receiveMessage(nullptr, 92, pe.engine.findModuleIndex("Osc1"), text.data());
    }
    int32_t length = 0;
    pe.engine.getStateInfo(&length, 0, nullptr);
    return 0;
}
