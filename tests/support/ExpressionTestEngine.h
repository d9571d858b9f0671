#pragma once
// The expression module tests' engine: nine modulation rows named as the voice circuit names its
// sources, with their 16-value buffers, and the core's control settings under the test's control.

#include "ModuleTestSupport.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace expressiontest
{

enum Row : int32_t
{
    kKeyFollow = 1,
    kCtrlA,
    kCtrlB,
    kCtrlC,
    kCtrlD,
    kModWhl,
    kPitchW,
    kPressure,
    kGate,
    kNumRows,
};

class ExpressionEngine : public moduletest::CoreParamsEngine
{
  public:
    ExpressionEngine()
    {
        const char* names[] = {"",      "KeyFollow", "CtrlA",  "CtrlB",    "CtrlC",
                               "CtrlD", "ModWhl",    "PitchW", "Pressure", "Gate"};
        for (int32_t i = 1; i < kNumRows; ++i)
            sources[names[i]] = i;
        rows.assign(kNumRows * 16, 0.f);
        globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(rows.data());
        globals.modSignalCount = kNumRows;
    }
    int32_t findModulationSource(const char* name) override
    {
        auto found = sources.find(name);
        return found == sources.end() ? 0 : found->second;
    }
    float* row(int32_t r) { return rows.data() + r * 16; }
    void fill(int32_t r, float value) { std::fill(row(r), row(r) + 16, value); }

    std::map<std::string, int32_t> sources;
    std::vector<float> rows;
};

} // namespace expressiontest
