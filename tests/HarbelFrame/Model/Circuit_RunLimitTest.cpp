// A circuit runs at most 127 records (the render's collected list): one with more is refused at
// engage with a log line and runs nothing, instead of silently dropping the modules past the limit.

#include "ReadableParamName.h"
#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct RunLimitCase
{
    int32_t modules;
    bool runs;
};

class CircuitRunLimit : public ::testing::TestWithParam<RunLimitCase>
{
};

} // namespace

TEST_P(CircuitRunLimit, AllModulesRunOrTheCircuitIsRefused)
{
    const RunLimitCase c = GetParam();
    LogCapture log;
    moduletest::TestEngine engine;
    std::vector<moduletest::TestModule*> modules;
    for (int32_t m = 0; m < c.modules; ++m)
    {
        const std::string name = "M" + std::to_string(m) + ": Module";
        modules.push_back(new moduletest::TestModule(&engine, name.c_str(), 16, 16, 0, 2, 0, 0));
        engine.addModule(modules.back());
    }
    engine.engageTree();
    engine.collect();
    engine.renderSpan(0, 4);

    int32_t ran = 0;
    for (const moduletest::TestModule* module : modules)
        ran += module->calls > 0 ? 1 : 0;
    EXPECT_EQ(ran, c.runs ? c.modules : 0);
    EXPECT_EQ(log.contains("records to run, more than 127; it is switched off"), !c.runs) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Table, CircuitRunLimit,
                         ::testing::Values(RunLimitCase{1, true}, RunLimitCase{127, true},
                                           RunLimitCase{128, false}, RunLimitCase{200, false}), ReadableParamName());
