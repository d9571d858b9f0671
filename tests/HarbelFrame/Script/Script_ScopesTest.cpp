// Variables, arrays and scopes of the script machine and their limits.
#include "Script/Script_TestDouble.h"

#include <gtest/gtest.h>

namespace
{

TEST(ScriptScopes, RedeclarationInOneBlockFailsButTheStoreReturnsTheSameVariable)
{
    // Redeclaring in script source ends in error -3, while a direct call to declareVariable with
    // the same name and kind hands back the existing record.
    ScriptRun s;
    s.run("float a; float a;");
    EXPECT_EQ(s.errorCode(), -3);
    HB_VarRecord* first = s.machine->vars.declareVariable("b", 0, 0, 0);
    EXPECT_EQ(s.machine->vars.declareVariable("b", 0, 0, 0), first);
    LogCapture log;
    // The name b is already held with kind 0, so asking for it with kind 1 gives nullptr and a log
    // line.
    EXPECT_EQ(s.machine->vars.declareVariable("b", 1, 0, 0), nullptr);
    EXPECT_TRUE(log.contains("ERROR can't redeclare variable b\n"));
}

TEST(ScriptScopes, BlocksHideTheirVariablesAndTheDumpListsAll)
{
    ScriptRun s;
    s.run("{ float t = 1; } { float t = 2; } float x = 1;");
    EXPECT_EQ(s.errorCode(), 0);
    EXPECT_EQ(s.variable("t"), nullptr);
    // u ends with its closing brace, so the assignment after it meets an unknown name, and the
    // failed block still leaves the depth at 0.
    s.run("{ int u = 1; } u = 2;");
    EXPECT_EQ(s.errorCode(), -42);
    EXPECT_EQ(s.machine->vars.depth, 0);
    // Clearing first means the lines checked below can only come from the dump. After the reset
    // the machine pointer is null, so variable() must not be called again.
    s.log.clear();
    s.machine.reset(); // end of the patch text: dump and release
    EXPECT_TRUE(s.log.contains("x = 1.00\n")) << s.log.text();
    EXPECT_TRUE(s.log.contains("t = 1.00\n"));
    EXPECT_TRUE(s.log.contains("t = 2.00\n"));
}

TEST(ScriptScopes, UnmatchedBracesNeverCloseTheRootScope)
{
    ScriptRun s;
    s.run("} int x = 1;");
    EXPECT_EQ(s.errorCode(), -38);
    // Scopes left open by one block stay open on the machine for the next, hence depth 2 here.
    s.run("{ { int y = 2;");
    EXPECT_EQ(s.machine->vars.depth, 2);
    s.run("} } int z = 3;");
    EXPECT_EQ(s.errorCode(), -38); // this block did not open them
    EXPECT_GE(s.machine->vars.depth, 0);
    ASSERT_NE(s.machine->vars.scope, nullptr);
}

TEST(ScriptScopes, The257thFloatIsRefused)
{
    ScriptRun s;
    std::string text;
    // k runs from 0 to 256, so v255 is the 256th and last float that fits and v256 is the one
    // refused.
    for (int k = 0; k < 257; ++k)
        text += "float v" + std::to_string(k) + ";";
    s.run(text);
    EXPECT_TRUE(s.log.contains("OUT OF MEMORY ERROR: can't create float v256\n")) << s.log.text();
    EXPECT_EQ(s.errorCode(), -15);
    EXPECT_NE(s.variable("v255"), nullptr);
}

TEST(ScriptScopes, The257thIntAndThe17thArrayAreRefused)
{
    ScriptRun s;
    std::string ints;
    for (int k = 0; k < 257; ++k)
        ints += "int i" + std::to_string(k) + ";";
    s.run(ints);
    EXPECT_TRUE(s.log.contains("OUT OF MEMORY ERROR: can't create int i256\n"));
    // The ints have used up their own 256 places by now, yet the arrays are refused only at a16,
    // the 17th.
    std::string arrays;
    for (int k = 0; k < 17; ++k)
        arrays += "float a" + std::to_string(k) + "[2];";
    s.run(arrays);
    EXPECT_TRUE(s.log.contains("OUT OF MEMORY ERROR: can't create float array a16\n"));
    EXPECT_EQ(s.errorCode(), -15);
}

TEST(ScriptScopes, HugeArraysAreRefused)
{
    ScriptRun s;
    s.run("float h[99999999];");
    EXPECT_TRUE(s.log.contains("OUT OF MEMORY ERROR: can't create float array h[ 99999999 ]\n"))
        << s.log.text();
    EXPECT_EQ(s.errorCode(), -15);
    // 5000 elements are accepted, and 4999 is the last valid index.
    s.run("int g[5000]; g[4999] = 3; int x = g[4999];");
    EXPECT_EQ(s.i("x"), 3);
}

TEST(ScriptScopes, ParametersBelongToTheFunctionScope)
{
    ScriptRun s;
    s.run("float x = 5; float f(float y) { return y; } float r = f(2.0);");
    EXPECT_EQ(s.variable("y"), nullptr);
    EXPECT_FLOAT_EQ(s.f("x"), 5.f);
    EXPECT_FLOAT_EQ(s.f("r"), 2.f);
    // Inside g, x is the argument 2, giving 2 * 3 = 6, while the global x keeps its 5.
    s.run("float g(float x) { return x * 3; } float q = g(2.0);"); // a parameter may share a global's name
    EXPECT_FLOAT_EQ(s.f("q"), 6.f);
    EXPECT_FLOAT_EQ(s.f("x"), 5.f);
    EXPECT_NE(s.variable("x"), nullptr);
}

} // namespace
