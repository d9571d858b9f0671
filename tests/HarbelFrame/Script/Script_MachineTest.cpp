// The register machine: chains and their limit, script functions across blocks, recursion,
// object access through the keyword manager.
#include "ReadableParamName.h"
#include "Script/Script_TestDouble.h"

#include <gtest/gtest.h>

namespace
{

TEST(ScriptMachine, CountsOneChainPerStatementAndOneForTheBlockEnd)
{
    ScriptRun s;
    s.run("int x; x = 1; x = 2; x = 3;");
    // Three assignments and the block's closing "end of line" make four; the declaration adds
    // none.
    EXPECT_EQ(s.machine->chainCounter, 4);
    // A later block does not restart at instruction 0, so only the difference in ip shows how much
    // it ran.
    const int32_t before = s.machine->ip;
    s.run("float a; int b;");
    EXPECT_EQ(s.machine->ip - before, 1); // only the block's closing "end of line"
    EXPECT_EQ(s.machine->chainCounter, 1);
}

TEST(ScriptMachine, RunawayLoopStopsAtTheChainLimit)
{
    ScriptRun s;
    // A million passes need far more than the 100000 chains allowed, so the limit ends the loop,
    // not its condition.
    s.run("int i; for (i = 0; i < 1000000; i++) {}");
    EXPECT_TRUE(s.log.contains("stopped machine after 100000 instruction chains\n"));
    EXPECT_GT(s.i("i"), 0);
    EXPECT_LT(s.i("i"), 1000000);
    // The chain that breaks the limit is counted too, which leaves the counter one above it.
    EXPECT_EQ(s.machine->chainCounter, HB_ScriptMachine::kChainLimit + 1);
    s.log.clear();
    s.run("int j = 5;"); // the next block starts counting afresh
    EXPECT_EQ(s.i("j"), 5);
    EXPECT_FALSE(s.log.contains("stopped machine"));
}

TEST(ScriptMachine, RunawayLoopInsideAFunctionReturnsAndStops)
{
    ScriptRun s;
    // Two messages are expected because the limit acts twice: the function returns first, then the
    // calling block stops as well.
    s.run("int k; int spin() { for (k = 0; k < 1000000; k++) {} return k; } int r = spin();");
    EXPECT_TRUE(s.log.contains("returning from function after 100000 instruction chains\n"));
    EXPECT_TRUE(s.log.contains("stopped machine after 100000 instruction chains\n"));
}

TEST(ScriptMachine, FunctionsOfEarlierBlocksStayCallable)
{
    ScriptRun s;
    s.run("float dbl(float x) { return x * 2; }");
    // The undeclared z makes this block fail with -42, yet h was complete by then and must remain
    // callable from the next block.
    s.run("float h(float x) { return x + 1; } z = 1;"); // fails after h was registered
    EXPECT_EQ(s.errorCode(), -42);
    s.run("float y = dbl(4.0); float w = h(1.0);");
    EXPECT_FLOAT_EQ(s.f("y"), 8.f);
    EXPECT_FLOAT_EQ(s.f("w"), 2.f);
}

TEST(ScriptMachine, RecursionRestoresParameters)
{
    ScriptRun s;
    // The sum n + r is formed after the inner call, so n must be the caller's again: 4 + 3 + 2 + 1
    // + 0 = 10. If the innermost 0 stayed in n, the result would be 0.
    s.run("int sum(int n) { if (n < 1) return 0; int r = sum(n - 1); return n + r; } int t = sum(4);");
    EXPECT_EQ(s.i("t"), 10);
    // The first fib result must also survive the second call.
    s.run("int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } int f = fib(10);");
    EXPECT_EQ(s.i("f"), 55);
}

TEST(ScriptMachine, CallsKeepTheCallersLiveRegisters)
{
    ScriptRun s;
    // 2, 3 and 4 are already waiting in registers when one() runs. Had the call overwritten them,
    // 2 + 3 * (4 + 1) would not give 17.
    s.run("float one(float x) { return 1; } float r = 2.0 + (3.0 * (4.0 + one(5.0)));");
    EXPECT_FLOAT_EQ(s.f("r"), 17.f);
}

TEST(ScriptMachine, EndlessRecursionStopsAtTheCallDepth)
{
    ScriptRun s;
    s.run("int down(int n) { return down(n + 1); } int x = down(0); int after = 1;");
    EXPECT_TRUE(s.log.contains("stopped machine after 64 nested function calls\n")) << s.log.text();
    // The whole block ends, not just the call, so the last assignment never happens and the
    // variable keeps 0.
    EXPECT_EQ(s.i("after"), 0);
}

TEST(ScriptMachine, ArrayElementsOutsideTheArrayReadZeroAndAreNotWritten)
{
    ScriptRun s;
    // Index 5 lies beyond the end and -1 before the start, so both bounds are covered for reads
    // and for writes.
    s.run("float v[4] = {1, 2, 3, 4}; int k = 5; float r = v[k]; v[k] = 9.0; v[-1] = 9.0; float q = v[-1];");
    EXPECT_FLOAT_EQ(s.f("r"), 0.f);
    EXPECT_FLOAT_EQ(s.f("q"), 0.f);
    // The four elements keep 1 to 4, which shows that no refused write landed on a neighbour.
    for (int e = 0; e < 4; ++e)
        EXPECT_FLOAT_EQ(s.fa("v", e), static_cast<float>(e + 1));
}

TEST(ScriptMachine, IntegerDivisionByZeroDoesNotStopTheProcess)
{
    ScriptRun s;
    // In C++ both a division by zero and INT32_MIN / -1 are undefined and can trap. The script
    // defines them as 0 and INT32_MIN. The minimum is built as -2147483647 - 1 because 2147483648
    // itself does not fit an int32.
    s.run(
        "int a = 7; int z = 0; int q = a / z; a /= z; int m = -2147483647 - 1; int n = m / -1; int o = -m;");
    EXPECT_EQ(s.i("q"), 0);
    EXPECT_EQ(s.i("a"), 0);
    EXPECT_EQ(s.i("n"), INT32_MIN);
    EXPECT_EQ(s.i("o"), INT32_MIN);
}

// Object paths: modules after a module name count from 1, "Module[n]" from 0.
struct PathCase
{
    const char* script;
    float expected;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.script;
}

class ScriptObjectPath : public testing::TestWithParam<PathCase>
{
};

TEST_P(ScriptObjectPath, ReadsThroughTheKeywordManager)
{
    ScriptRun s;
    s.run(std::string("float r; ") + GetParam().script);
    // Checked separately because r also stays 0 after a failed compile, and 0 is the right answer
    // for M[5].P.
    EXPECT_EQ(s.errorCode(), 0) << s.log.text();
    EXPECT_FLOAT_EQ(s.f("r"), GetParam().expected);
}

// Index 0 falls back to the first module, while an index past the last reads 0.
INSTANTIATE_TEST_SUITE_P(ScriptPaths, ScriptObjectPath,
                         testing::Values(PathCase{"r = Global.numModules;", 5}, PathCase{"r = M[2].P;", 2},
                                         PathCase{"r = M[0].P;", 1}, PathCase{"r = M[1].P;", 1},
                                         PathCase{"r = M[5].P;", 0}, PathCase{"int i = 3; r = M[i].P;", 3},
                                         PathCase{"r = Module[3].id;", 3}, PathCase{"r = M3.P + M4.P;", 7},
                                         PathCase{"r = M[2].Scale(3.0);", 6},
                                         PathCase{"int k = 4; r = M[k].Scale(2);", 8}), ReadableParamName());

TEST(ScriptObjectPath, WritesGoToSetParamWithScriptFlags)
{
    ScriptRun s;
    s.run("M[3].P = 0.25; M[5].P = 7; M1.Meter = 1; int n = 2; M[n].P += 1;");
    // Only the first and last writes arrive: M[5] does not exist and a meter cannot be written.
    // The += reads 2 and sends the finished sum 3 as one call.
    ASSERT_EQ(s.engine.calls.size(), 2u) << s.log.text();
    EXPECT_EQ(s.engine.calls[0].index, 13);
    EXPECT_EQ(s.engine.calls[0].flags, 1);
    EXPECT_FLOAT_EQ(s.engine.calls[0].value, 0.25f);
    EXPECT_FLOAT_EQ(s.engine.calls[0].second, 32768.f);
    EXPECT_EQ(s.engine.calls[1].index, 12);
    EXPECT_FLOAT_EQ(s.engine.calls[1].value, 3.f);
}

TEST(ScriptObjectPath, PathValueContractReportsUnknownTargets)
{
    ScriptRun s;
    float v = -1.f;
    EXPECT_FALSE(s.keywords.getObjectValue("Unknown.P", &v));
    // A failed read leaves the output as it was, so callers can preset a default.
    EXPECT_FLOAT_EQ(v, -1.f);
    EXPECT_FALSE(s.keywords.setObjectValue("M1.Nope", 1.f));
    EXPECT_FALSE(s.keywords.setObjectValue("M1.Meter", 1.f));
    EXPECT_TRUE(s.keywords.getObjectValue("M2.P", &v));
    EXPECT_FLOAT_EQ(v, 2.f);
    EXPECT_TRUE(s.keywords.setObjectValue("M2.P", 4.f));
    ASSERT_EQ(s.engine.calls.size(), 1u);
    EXPECT_EQ(s.engine.calls[0].index, 12);
}

TEST(ScriptObjectPath, SplitsIntoAtMostEightParts)
{
    LogCapture log;
    const HB_ObjectPath nine("a.b.c.d.e.f.g.h.i");
    EXPECT_EQ(nine.count, 8);
    // Once the eight slots are full, further components overwrite the last one, so "i" replaces
    // "h".
    EXPECT_STREQ(nine.parts[7], "i");
    EXPECT_TRUE(log.contains("Eeeek, more than 7 dots in an Object."));
    log.clear();
    const HB_ObjectPath ten("a.b.c.d.e.f.g.h.i.j");
    EXPECT_EQ(log.text().find("Eeeek"), log.text().rfind("Eeeek")) << "one message per path";
    EXPECT_STREQ(ten.parts[7], "j");
    const HB_ObjectPath longPart(("M." + std::string(100, 'x')).c_str());
    // A slot has 32 characters including the terminator, so longer names are cut to 31.
    EXPECT_EQ(std::string(longPart.parts[1]), std::string(31, 'x'));
    // The '@' marks where an index belongs and stays part of the name.
    const HB_ObjectPath indexed("Osc@.Tune");
    EXPECT_STREQ(indexed.parts[0], "Osc@");
    EXPECT_EQ(indexed.count, 2);
}

} // namespace
