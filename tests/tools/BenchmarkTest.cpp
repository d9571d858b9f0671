// q3host's bench mode on the test instrument, in a short run: it reports every figure, says when the
// plug-in leaves the host's thread pool unused, measures without a pool when asked, compares two
// plug-ins, and refuses settings it cannot apply. (Its figures are measurements for people, so no test judges
// them.)
#include "ToolTestSupport.h"

#include "q3host/Bench/Benchmark.h"

#include <gtest/gtest.h>

namespace
{

q3host::HostOptions shortBench()
{
    auto options = tooltest::optionsFor("bench");
    options.reps = 1;
    options.hold = 0.05;
    return options;
}

TEST(Benchmark, ReportsTheFiguresForBothBlockSizes)
{
    auto options = shortBench();
    options.params = {"Gain=0.25", "Tone/Tune=1.00 st"}; // a number, and a text the plug-in reads
    tooltest::CapturedOutput out;
    ASSERT_EQ(q3host::Benchmark::run(options, out.file()), 0) << out.text();
    const std::string text = out.text();
    for (const char* expected :
         {"block 64: fixed ", "block 256: fixed ", "us per voice-second", "% of one core",
          "block 64, 4 lanes: the plug-in did not use the host's thread pool"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("gave silence"), std::string::npos) << text;
}

TEST(Benchmark, OwnWorkersMeasureTheSeveralLanesWithoutAPool)
{
    auto options = shortBench();
    options.ownWorkers = true;
    tooltest::CapturedOutput out;
    ASSERT_EQ(q3host::Benchmark::run(options, out.file()), 0) << out.text();
    const std::string text = out.text();
    for (const char* expected :
         {"block 64, the plug-in's own workers: 16 voices ", "block 256, the plug-in's own workers: "})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("thread pool"), std::string::npos) << text;
}

// Two plug-ins interleaved: every figure once for each, each line named by its plug-in's file.
TEST(Benchmark, ComparesASecondPlugInFigureByFigure)
{
    auto options = shortBench();
    options.compare = options.plugin;
    tooltest::CapturedOutput out;
    ASSERT_EQ(q3host::Benchmark::run(options, out.file()), 0) << out.text();
    const std::string text = out.text();
    const std::string label = "[" + options.plugin + "] ";
    for (const char* figure :
         {"memory: one instance ", "block 64: fixed ", "block 256, 16 voices: audio thread ",
          "block 256, 4 lanes: the plug-in did not use the host's thread pool"})
    {
        const size_t first = text.find(label + figure);
        EXPECT_NE(first, std::string::npos) << figure << "\n" << text;
        EXPECT_NE(text.find(label + figure, first + 1), std::string::npos) << figure << "\n" << text;
    }
}

TEST(Benchmark, RefusesSettingsItCannotApply)
{
    for (const char* bad : {"Cutoff=1", "Gain", "Gain=loud"})
    {
        auto options = shortBench();
        options.params = {bad};
        tooltest::CapturedOutput out;
        EXPECT_EQ(q3host::Benchmark::run(options, out.file()), 1) << bad;
    }
}

} // namespace
