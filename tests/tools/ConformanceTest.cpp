// q3host's check mode: it passes a well-behaved instrument and names the fault of each broken one.
#include "ToolTestSupport.h"

#include "q3host/Check/Conformance.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Q3_TEST_SINE_FAULT for the duration of one check: the instrument reads it at create_plugin.
class SineFault
{
  public:
    // The variable belongs to the whole process, so the object must exist before the check that
    // should see it creates the plug-in. The last argument, 1, overwrites a value that is already
    // set.
    explicit SineFault(const char* fault) { setenv("Q3_TEST_SINE_FAULT", fault, 1); }
    // This removes the variable and does not restore an earlier value, so two of these objects
    // must not be nested.
    ~SineFault() { unsetenv("Q3_TEST_SINE_FAULT"); }
};

// The printed output goes into a capture that is dropped on return, so callers judge by the report
// alone.
q3host::CheckReport checkSine(uint64_t seed = 1)
{
    auto options = tooltest::optionsFor("check");
    options.seed = seed;
    tooltest::CapturedOutput out;
    return q3host::Conformance::check(options, out.file());
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test:
// a failure line may carry details after the check's name.
bool reportNames(const q3host::CheckReport& report, const std::string& check)
{
    for (const auto& f : report.failures)
        if (f.rfind(check, 0) == 0) return true;
    return false;
}

TEST(Conformance, WellBehavedInstrumentPassesEveryCheck)
{
    for (uint64_t seed : {1u, 2u, 99u})
    {
        const auto report = checkSine(seed);
        EXPECT_EQ(report.failed, 0) << "seed " << seed << ": "
                                    << (report.failures.empty() ? "" : report.failures[0]);
        EXPECT_EQ(report.passed, report.ran);
        // A run that stopped early could also show no failures, so a minimum number of checks is
        // required.
        EXPECT_GT(report.ran, 50);
    }
}

TEST(Conformance, EachFaultIsReported)
{
    const struct
    {
        const char* fault;
        const char* check;
    } cases[] = {
        {"nan", "events without transport: output is finite and bounded"},
        {"state", "state: a fresh instance loads every parameter value exactly"},
        {"params", "params: every info record is complete and consistent"},
        {"thread", "events: host functions are called on their threads"},
        {"ports", "audio ports: every port's info is consistent"},
        {"wrongid", "factory: create_plugin refuses wrong ids"},
        {"actlog", "sample rates: at 8000 Hz: activation logs no failure"},
    };
    for (const auto& c : cases)
    {
        // Declared inside the loop, it clears the variable at the end of each pass, before the
        // next fault is set.
        SineFault fault(c.fault);
        const auto report = checkSine();
        EXPECT_GT(report.failed, 0) << c.fault;
        EXPECT_EQ(report.passed + report.failed, report.ran) << c.fault;
        // Other checks may fail as well; only the named one has to be among them.
        EXPECT_TRUE(reportNames(report, c.check))
            << c.fault << ": " << (report.failures.empty() ? "" : report.failures[0]);
    }
}

TEST(Conformance, RunPrintsTotalsAndAnswersTheStatus)
{
    auto options = tooltest::optionsFor("check");
    {
        tooltest::CapturedOutput out;
        EXPECT_EQ(q3host::Conformance::run(options, out.file()), 0);
        EXPECT_NE(out.text().find("checks ran"), std::string::npos);
        // The comma and space keep a count such as "10 failed" from matching.
        EXPECT_NE(out.text().find(", 0 failed"), std::string::npos);
    }
    // This is set only after the run without a fault has ended, and it lasts until the test
    // returns.
    SineFault fault("ports");
    tooltest::CapturedOutput out;
    EXPECT_EQ(q3host::Conformance::run(options, out.file()), 1);
    EXPECT_NE(out.text().find("FAIL audio ports"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find(", 1 failed"), std::string::npos) << out.text();
}

TEST(Conformance, AMissingPluginFailsOneCheck)
{
    auto options = tooltest::optionsFor("check", "/nonexistent/q3host/none.clap");
    tooltest::CapturedOutput out;
    const auto report = q3host::Conformance::check(options, out.file());
    // Loading fails first, so that one failure is the whole report and no later check is counted.
    EXPECT_EQ(report.ran, 1);
    EXPECT_EQ(report.failed, 1);
}

} // namespace
