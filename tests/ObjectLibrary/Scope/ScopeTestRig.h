/*
 * Runs a scope without a host: the constructor registers sources and modules, sets the rate,
 * engages the tree and only then collects the pointers for the process call. Tests write parameter
 * words through setInt and setFloat, push input through run, and read results through main and
 * overview. These return references to records that the scope reuses, so values needed after
 * another read have to be copied. The sample counter lives as long as the rig, which lets a signal
 * continue from one run to the next.
 */
#pragma once
// A small engine with one scope (and optionally a modulation source module before it), driven
// block by block: the tests write the scope's parameter words, fill the input channels and
// modulation rows, run the capture and read the plot records.

#include "Model/HB_Circuit.h"
#include "ModuleTestSupport.h"
#include "Patch/HB_ModSourceName.h"
#include "Scope/HB_Scope.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace scopetest
{

// Modulation sources: entry 0 means none.
class ScopeEngine : public moduletest::TestEngine
{
  public:
    int32_t getNumModulationSources() override { return static_cast<int32_t>(sources.size()); }
    // An index outside the list gives null. The name points into the sources vector, so adding
    // another source may invalidate it.
    const char* getModulationSourceName(int32_t index) override
    {
        return index >= 0 && index < getNumModulationSources() ? sources[static_cast<size_t>(index)].label
                                                               : nullptr;
    }
    // The entry starts zeroed and the copy stops one character short of the label's size, so a
    // long name is cut but still terminated. Bit 0 of flags marks a bipolar source.
    void addSource(const char* name, bool bipolar)
    {
        HB_ModSourceName entry{};
        std::strncpy(entry.label, name, sizeof(entry.label) - 1);
        entry.flags = bipolar ? 0x1u : 0u;
        sources.push_back(entry);
    }
    std::vector<HB_ModSourceName> sources;
};

struct ScopeRig
{
    static constexpr int32_t kRows = 8;

    explicit ScopeRig(float sampleRate = 48000.f, bool withSourceModule = false)
    {
        engine.addSource("none", false);
        engine.addSource("LFO", false);
        engine.addSource("Env", true);
        if (withSourceModule)
        {
            source = new moduletest::TestModule(&engine, "LFO: LFO", 16, 16, kAOFlagNeededWhenUsed, 0, 1, 0);
            engine.addModule(source);
        }
        scope = new HB_Scope(&engine, "Scope: Scope", 10.f);
        engine.addModule(scope);
        setRate(sampleRate);
        engine.engageTree();
        // Eight rows of 16 floats, 128 in all. The engine globals keep the raw address, so the
        // vector must not be resized after this.
        engine.modSignals.assign(static_cast<size_t>(kRows) * 16, 0.f);
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = kRows;
        record.voiceData = scope->getVoiceData(0);
        record.dataBlock = scope->getDataBlock();
        record.module = scope;
        record.numChannels = 2;
    }

    // The globals hold rate and period both as float and as double, and all four have to change
    // together. The double period is divided in double precision, not widened from the float one.
    void setRate(float rate)
    {
        engine.globals.sampleRate = rate;
        engine.globals.samplePeriod = 1.f / rate;
        engine.globals.sampleRateD = rate;
        engine.globals.samplePeriodD = 1.0 / rate;
    }

    // Writes straight into the parameter's word with no range check, which lets tests store values
    // beyond the limits. The caller has to pick setInt or setFloat to suit the parameter.
    void setInt(int32_t parameter, int32_t value)
    {
        *static_cast<int32_t*>(scope->getParameterPointer(parameter)) = value;
    }
    void setFloat(int32_t parameter, float value)
    {
        *static_cast<float*>(scope->getParameterPointer(parameter)) = value;
    }

    // blocks of 64 samples; signal(sample index since the rig started, channel) fills the inputs
    void run(int32_t blocks, const std::function<float(int64_t, int32_t)>& signal)
    {
        for (int32_t b = 0; b < blocks; ++b)
        {
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < 64; ++i)
                    engine.channel(c)[i] = signal(sample + i, c);
            // The process function gets the addresses of start and count, so both are set afresh
            // for each block.
            int32_t start = 0;
            int32_t count = 4;
            scope->getProcessFunction (&engine.globals)(&start, &count, &record, &engine.globals);
            // Moving on by a block keeps the signal continuous: after run(600) the next run begins
            // at sample 38400.
            sample += 64;
        }
    }
    void runConstant(int32_t blocks, float left, float right)
    {
        run(blocks, [=](int64_t, int32_t c) { return c == 0 ? left : right; });
    }

    // Reading is not passive: building the record can write parameters back, as it does with
    // kCrtRef. The result is dereferenced unchecked, so a test that expects null has to ask the
    // scope itself.
    const HB_ScopeMainPlot& main()
    {
        return *static_cast<const HB_ScopeMainPlot*>(scope->getParameterData(0));
    }
    const HB_ScopeOverviewPlot& overview()
    {
        return *static_cast<const HB_ScopeOverviewPlot*>(scope->getParameterData(HB_Scope::kPlotOV));
    }
    std::string name(const HB_ScopeMainPlot& plot, int32_t trace) { return plot.head.curveName[trace]; }

    scopetest::ScopeEngine engine;
    moduletest::TestModule* source = nullptr;
    HB_Scope* scope = nullptr;
    circuitModule record{};
    int64_t sample = 0;
};

} // namespace scopetest
