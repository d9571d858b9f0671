// The script language: expressions, declarations, calls, control flow and the compiler's errors.
#include "ReadableParamName.h"
#include "Script/Script_TestDouble.h"

#include <gtest/gtest.h>

namespace
{

// One struct serves integer and float variables; the type declared in the script decides how the
// result is compared.
struct ValueCase
{
    const char* script;
    const char* variable;
    // A double holds every int32_t exactly. The case with 16777217 needs that, since a float would
    // round it to 16777216.
    double expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Failures then show the script instead of the struct's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.script;
}

// The fixture only carries the parameter type. Each case makes its own ScriptRun, so no variable
// passes from one script to the next.
class ScriptCompilerValue : public testing::TestWithParam<ValueCase>
{
};

TEST_P(ScriptCompilerValue, StoresExpectedValue)
{
    const ValueCase& c = GetParam();
    ScriptRun s;
    s.run(c.script);
    EXPECT_EQ(s.errorCode(), 0) << s.log.text();
    const HB_VarRecord* v = s.variable(c.variable);
    // An ASSERT, because the next line dereferences the record and a missing variable has to end
    // the test here.
    ASSERT_NE(v, nullptr);
    // Type 0 is read as a float and compared at float precision; otherwise the value is read as an
    // integer and must match exactly.
    if (v->type == 0)
        EXPECT_FLOAT_EQ(s.f(c.variable), static_cast<float>(c.expected));
    else
        EXPECT_EQ(s.i(c.variable), static_cast<int32_t>(c.expected));
}

// Several rows pin rules that differ from plain arithmetic. In 7 / 2.9 the integer on the left
// decides, 2.9 becomes 2 and the result is 3. Shifting by 33 acts like shifting by 1, so 1 << 33
// is 2. Division by zero and the root of a negative number give 0, and the smallest integer
// divided by -1 stays as it is. A last statement without its semicolon is dropped without an
// error, so x keeps 1 in the final rows.
INSTANTIATE_TEST_SUITE_P(
    ScriptExpressions, ScriptCompilerValue,
    testing::Values(
        ValueCase{"int x; x = 2 + 3 * 4;", "x", 14}, ValueCase{"float x; x = 2 + 3 * 4;", "x", 14},
        ValueCase{"int x; x = (2 + 3) * 4;", "x", 20}, ValueCase{"int x; x = 10 - 4 - 3;", "x", 3},
        ValueCase{"int x; x = 1 < 2 == 1;", "x", 1}, ValueCase{"int i = 7; float f = i / 2;", "f", 3.0},
        ValueCase{"float g = 7.0 / 2;", "g", 3.5},
        ValueCase{"int i = 7; float f = 2.9; int r = i / f;", "r", 3},
        ValueCase{"int x = 5; int y; y = x++;", "y", 5}, ValueCase{"int x = 5; int y; y = x++;", "x", 6},
        ValueCase{"int x = 5; int y; y = ++x;", "y", 6}, ValueCase{"int x = 5; x--;", "x", 4},
        ValueCase{"float x = .5;", "x", 0.5}, ValueCase{"float x = 1.5f;", "x", 1.5},
        ValueCase{"int x = -3;", "x", -3}, ValueCase{"int x = - -3;", "x", 3},
        ValueCase{"int x = 2; int y = -x;", "y", -2}, ValueCase{"int x = !0;", "x", 1},
        ValueCase{"float x = !2.5;", "x", 1}, ValueCase{"float a = 1; a %= 2;", "a", 2},
        ValueCase{"int a, b = 3;", "b", 3}, ValueCase{"int a, b = 3;", "a", 0},
        ValueCase{"int x; x = 1 << 33;", "x", 2}, ValueCase{"int x; x = -8 >> 1;", "x", -4},
        ValueCase{"int a = 16777217;", "a", 16777217}, ValueCase{"int x = 5; x += 2;", "x", 7},
        ValueCase{"int x = 5; x -= 2;", "x", 3}, ValueCase{"float x = 5; x *= 3;", "x", 15},
        ValueCase{"float x = 5; x /= 2;", "x", 2.5}, ValueCase{"int x = 5; x /= 2;", "x", 2},
        ValueCase{"int z = 0; int q = 5 / z;", "q", 0},
        ValueCase{"int m = -2147483647 - 1; int r = m / -1;", "r", INT32_MIN},
        ValueCase{"int x; x = 3 >= 3; x = x + (2 != 2);", "x", 1},
        ValueCase{"// comment\nint x = 1; /* x = 2; */", "x", 1},
        ValueCase{"int x = 1; int y = 2; x = y = 5;", "x", 5},
        ValueCase{"float c = clamp(3.0, 2.0);", "c", 2.0},
        ValueCase{"float c = clamp(-3.0, 2.0);", "c", -2.0}, ValueCase{"float p = pow(2, 10);", "p", 1024},
        ValueCase{"float l = log2(8);", "l", 3}, ValueCase{"float r = sqrt(-4);", "r", 0},
        ValueCase{"int m = max(2, 7.5);", "m", 7},
        ValueCase{"float v[3] = {1, 2.5, 3}; float x = v[1] + v[2];", "x", 5.5},
        ValueCase{"int v[2]; v = {4, 5}; int x = v[0] * v[1];", "x", 20},
        ValueCase{"int k = 2; float v[4]; v[k] = 7; float x = v[2];", "x", 7},
        ValueCase{"float y; float dbl(float x) { return x * 2; } y = dbl(3.0);", "y", 6},
        ValueCase{"float z; float g(float a, int b) { return a + b; } float f(float x) { return x * 2; } "
                  "z = g(f(1.5), 2.5);",
                  "z", 5},
        ValueCase{"int f(int n) { if (n < 2) return 1; return n * f(n - 1); } int r = f(5);", "r", 120},
        ValueCase{"int y; if (0.5) y = 1;", "y", 0},
        ValueCase{"int x = 2; int y; if (x > 1) y = 1; else y = 2;", "y", 1},
        ValueCase{"int x = 0; int y; if (x > 1) y = 1; else y = 2;", "y", 2},
        ValueCase{"int x = 3; int y; if (x > 1) { y = 1; y = y + 1; } else { y = 5; }", "y", 2},
        ValueCase{"int a = 1; int b = 0; int y; if (a) if (b) y = 1; y = 2;", "y", 2},
        ValueCase{"int a = 0; int y; if (a) if (a) y = 1; y = 2;", "y", 0},
        ValueCase{"int i; for (i = 0; i < 10; i++) { if (i == 3) break; }", "i", 3},
        ValueCase{"int s; int i; for (i = 0; i < 5; i++) s += i;", "s", 10},
        ValueCase{"int n; int i; int j; for (i = 0; i < 3; i++) { for (j = 0; j < 10; j++) { if (j == 2) "
                  "break; n++; } }",
                  "n", 6},
        ValueCase{"int x = 1; ?> x = 2;", "x", 1}, ValueCase{"int x = 1; x = 2", "x", 1},
        ValueCase{"int x = 1; x = 2 ?>", "x", 1}), ReadableParamName());

// The exact code is part of the expectation, but a code does not identify one mistake: -2 stands
// both for a missing operator before a declaration and for a function defined twice.
struct ErrorCase
{
    const char* script;
    int32_t code;
};

// A separate overload is needed because the lookup goes by parameter type; the one for ValueCase
// does not apply here.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.script;
}

class ScriptCompilerError : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(ScriptCompilerError, FailsWithCodeAndRunsNothing)
{
    const ErrorCase& c = GetParam();
    ScriptRun s;
    // The prefix is a valid statement placed in the same block as the faulty one, so it would
    // leave 1 in ran if statements were executed before the whole block had compiled.
    s.run(std::string("int ran = 1; ") + c.script);
    EXPECT_EQ(s.errorCode(), c.code) << s.log.text();
    // The declaration takes effect during compilation, so ran can be read after the failure, and 0
    // shows that its assignment was not executed.
    EXPECT_EQ(s.i("ran"), 0) << "part of a failed block ran";
}

// Spacing and nesting matter in some rows. A blank before the bracket in "v [3]" or before the
// parenthesis of a call is an error of its own. An end mark inside an open parenthesis gives -50,
// whereas the value cases accept one after an unfinished plain assignment. The long loop increment
// is refused with -60 although each of its parts is valid.
INSTANTIATE_TEST_SUITE_P(
    ScriptErrors, ScriptCompilerError,
    testing::Values(
        ErrorCase{"float M1.P;", -1}, ErrorCase{"int x; x = 1 float y;", -2},
        ErrorCase{"float a; float a;", -3}, ErrorCase{"float;", -4}, ErrorCase{"int x; x = y[1];", -6},
        ErrorCase{"float x = 1.2.3;", -7}, ErrorCase{"int x = 5f;", -8}, ErrorCase{"float x = M1.5;", -10},
        ErrorCase{"float x = M[1].P.5;", -9}, ErrorCase{"float v [3];", -12}, ErrorCase{"float v[0];", -13},
        ErrorCase{"float v[];", -15}, ErrorCase{"const c;", -15}, ErrorCase{"string s;", -15},
        ErrorCase{"int x = {1};", -16}, ErrorCase{"int x; x = 3];", -17}, ErrorCase{"int x; x = 1 (2);", -21},
        ErrorCase{"float v[2]; float y; y = v;", -23}, ErrorCase{"int x; x = 3);", -24},
        ErrorCase{"int x; x = .;", -25}, ErrorCase{"int x; x = (3;", -28}, ErrorCase{"3++;", -29},
        ErrorCase{"int x = +3;", -30}, ErrorCase{"int x; 3 = x;", -31}, ErrorCase{"float v[2]; v = 3;", -31},
        ErrorCase{"int x; x = * 3;", -32}, ErrorCase{"int x; x = / 3;", -33},
        ErrorCase{"int x; x = 1 { ", -37}, ErrorCase{"int x; x = 1 }", -38}, ErrorCase{"}", -38},
        ErrorCase{"int a = 1, b = 2;", -39}, ErrorCase{"float v[2] = {1, v};", -41}, ErrorCase{"z = 1;", -42},
        ErrorCase{"int x; x <<= 1;", -42}, ErrorCase{"int x; -float y;", -44},
        ErrorCase{"int x; -if (x) x = 1;", -45}, ErrorCase{"int x; x = if (x) x = 1;", -46},
        ErrorCase{"int x; x = (1 ?> ", -50}, ErrorCase{"float v[3;", -51}, ErrorCase{"float x y;", -52},
        ErrorCase{"float w[2] = {1, 2, 3};", -53}, ErrorCase{"int x; x = ();", -55},
        ErrorCase{"int x; if x) x = 1;", -56}, ErrorCase{"int x; else x = 1;", -58},
        ErrorCase{"int x; x = x !;", -59},
        ErrorCase{"int i; for (i = 0; i < 3; i = i + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + "
                  "1 + 1 + 1) {}",
                  -60},
        ErrorCase{"int i; for (i = 0; i < 3; i++) { break }", -61}, ErrorCase{"unknownFunction(1);", -63},
        ErrorCase{"float x = sin  (1.0);", -66}, ErrorCase{"float x = sin(1, 2);", -67},
        ErrorCase{"main(0);", -67}, ErrorCase{"main();", -67}, ErrorCase{"float x = Nope.P;", -68},
        ErrorCase{"float x = Module[3].P;", -68},
        ErrorCase{"float f() { float g() { return 1; } return 2; }", -70},
        ErrorCase{"float f(float x[2]) { return 1; }", -71},
        ErrorCase{"float f(float x; float y) { return 1; }", -71}, ErrorCase{"float f(+) { return 1; }", -71},
        ErrorCase{"break;", -73}, ErrorCase{"return 1;", -74},
        ErrorCase{"float f(float x) { return x; } float f(float x) { return x; }", -2},
        ErrorCase{"int i; for (i = 0; ; i++) {}", -57}));

TEST(ScriptCompiler, ErrorLineNamesTheScriptLine)
{
    ScriptRun s;
    s.run("int x;\r\n\nx = 5;\n z = 1;", 10);
    EXPECT_TRUE(s.log.contains("Error in Line 13: Code -42\n")) << s.log.text();
    EXPECT_EQ(s.i("x"), 0); // declared at compile time, never assigned
}

TEST(ScriptCompiler, FailedBlockLeavesEarlierBlocksAndLaterBlocksRun)
{
    ScriptRun s;
    s.run("int x = 7;");
    // The unknown z makes the whole block fail, so the valid assignment of 9 in front of it is not
    // carried out either.
    s.run("x = 9; z = 1;");
    EXPECT_EQ(s.i("x"), 7);
    // Variables live on in the machine from block to block, so x needs no new declaration, and the
    // earlier failure does not stop this block.
    s.run("x = 11;");
    EXPECT_EQ(s.i("x"), 11);
}

TEST(ScriptCompiler, ReturnsThePositionAfterTheBlock)
{
    ScriptRun s;
    const std::string text = "int x = 1; ?>rest";
    // The position lies just behind the end mark: 10 characters of statement, a blank and the two
    // characters of the mark make 13, where "rest" begins.
    EXPECT_EQ(s.run(text), static_cast<int32_t>(text.find("rest")));
    // The last argument limits the length. "int y = 2;" is exactly 10 characters, so the
    // declaration of z is not read and the lookup below finds nothing.
    EXPECT_EQ(s.machine->runScriptBlock("int y = 2; int z = 3;", 1, 10), 10); // only "int y = 2;"
    EXPECT_EQ(s.i("y"), 2);
    EXPECT_EQ(s.variable("z"), nullptr);
}

TEST(ScriptCompiler, UnknownCharactersAreReportedAndSkipped)
{
    ScriptRun s;
    // With the percent sign skipped, "a %= 2" is compiled as "a = 2", hence the expected 2. The
    // tilde is skipped in the same way, and the control character gets a message of its own.
    s.run("float a = 1; a %= 2; int b = 3 ~;\x01");
    EXPECT_TRUE(s.log.contains("ERROR: Unknown instruction in Line 1: '%'\n")) << s.log.text();
    EXPECT_TRUE(s.log.contains("Ouch, read character 1 on line 1\n"));
    EXPECT_FLOAT_EQ(s.f("a"), 2.f);
    EXPECT_EQ(s.i("b"), 3);
}

TEST(ScriptCompiler, CallStatementRunsTheCall)
{
    ScriptRun s;
    // Floats are logged with two decimals and integers plainly, so the line also shows which type
    // each argument arrived as.
    s.run("paramTest(1.5, 2, 3.5, 4, 5, 6.5);");
    EXPECT_TRUE(s.log.contains("paramTest( 1.50, 2, 3.50, 4, 5, 6.50 )\n")) << s.log.text();
}

// Bad input from presets: every limit ends in an error code, never a crash.
TEST(ScriptCompiler, NestingTooDeepFails)
{
    ScriptRun s;
    // The parentheses are balanced, so depth is the only thing wrong with this statement.
    s.run("int x; x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";");
    EXPECT_EQ(s.errorCode(), HB_ScriptError::kNestingTooDeep);
    std::string ifs;
    // Nested statements have to be limited as well as nested expressions; 3000 conditions in a
    // row, each being the body of the one before, reach the same error.
    for (int k = 0; k < 3000; ++k)
        ifs += "if (x) ";
    s.run(ifs + "x = 1;");
    EXPECT_EQ(s.errorCode(), HB_ScriptError::kNestingTooDeep);
}

TEST(ScriptCompiler, TooManyTokensFail)
{
    ScriptRun s;
    std::string sum = "int x; x = 1";
    // The sum stays flat, so this meets the token limit and not the nesting limit. The limit
    // applies to a single statement: the code store test below runs blocks of 2000 short ones.
    for (int k = 0; k < 200; ++k)
        sum += " + 1";
    s.run(sum + ";");
    EXPECT_EQ(s.errorCode(), HB_ScriptError::kTooManyTokens);
}

// The register files hold 128 registers each; a statement that needs more is refused.
TEST(ScriptCompiler, StatementsNeedingMoreRegistersThanExistFail)
{
    // Builds "0, 1, 2" up to n - 1 with the suffix behind each number. An empty suffix gives
    // integer literals and ".0" or ".5" gives float literals, which decides the register file that
    // fills up.
    auto list = [](int n, const char* suffix)
    {
        std::string items;
        for (int k = 0; k < n; ++k)
            items += (k ? ", " : "") + std::to_string(k) + suffix;
        return items;
    };
    ScriptRun s;
    // 120 items are fewer than the 128 registers and still fail, so the item count alone is not
    // the limit. The literals are integers, so the integer file runs out although the array is
    // float.
    s.run("float a[120] = {" + list(120, "") + "};");
    EXPECT_EQ(s.errorCode(), HB_ScriptError::kTooManyIntRegisters) << s.log.text();
    s.run("float b[100] = {" + list(100, ".0") + "};");
    EXPECT_EQ(s.errorCode(), HB_ScriptError::kTooManyFloatRegisters);
    // Removes the two failures above from the log before a block that has to succeed.
    s.log.clear();
    s.run("float c[60] = {" + list(60, ".5") + "};");
    EXPECT_EQ(s.errorCode(), 0);
    // The last item is the one to look at, because it shows that the list was stored to its end:
    // 59 with the suffix ".5" is 59.5.
    EXPECT_FLOAT_EQ(s.fa("c", 59), 59.5f);
}

TEST(ScriptCompiler, CodeStoreFullFailsLaterBlocks)
{
    ScriptRun s;
    s.run("int x;");
    std::string block;
    // Many short statements keep clear of the limits for one statement, so only the total amount
    // of code can fail.
    for (int k = 0; k < 2000; ++k)
        block += "x = x + 1;\n";
    int failures = 0;
    // Code adds up over the blocks, since each one alone fits. Six blocks make 12000 statements,
    // so at three instructions each they would need 36000, more than the store's 32768.
    for (int k = 0; k < 6; ++k)
    {
        // After the loop the log holds only the sixth block's messages, so the check for the full
        // store also shows that the machine is still refusing code at the end.
        s.log.clear();
        s.run(block);
        failures += s.errorCode() == HB_ScriptError::kCodeStoreFull ? 1 : 0;
    }
    EXPECT_GE(failures, 1);
    EXPECT_TRUE(s.log.contains("ERROR: script code store full (32768 instructions)"));
    EXPECT_LE(s.machine->ip, HB_ScriptMachine::kCodeSize - 1);
    EXPECT_GE(s.i("x"), 4000); // the blocks before the store ran out
}

TEST(ScriptCompiler, OverlongNamesAreRefused)
{
    ScriptRun s;
    // 31 characters is the longest name accepted; the next block, one character longer, gets the
    // error.
    s.run("int " + std::string(31, 'a') + " = 4;");
    EXPECT_EQ(s.i(std::string(31, 'a').c_str()), 4);
    s.run("int " + std::string(32, 'b') + " = 4;");
    EXPECT_EQ(s.errorCode(), -15);
    EXPECT_TRUE(s.log.contains("name longer than 31 characters"));
    s.run("int " + std::string(300, 'c') + ";");
    EXPECT_EQ(s.errorCode(), -15);
    // A function name that is too long ends in the code for a bad function definition, -71, and
    // not in the -15 that variables get.
    s.run("float " + std::string(70, 'f') + "(float x) { return x; }");
    EXPECT_EQ(s.errorCode(), -71);
}

// The function being defined belongs to each compiler: machines compile side by side.
TEST(ScriptCompiler, TwoMachinesCompileFunctionsAtTheSameTime)
{
    ScriptRun a;
    ScriptRun b;
    // The block ends in an unfinished declaration right after a function, and the other machine
    // then compiles a function of its own before this one goes on. State shared between the two
    // would show up here.
    a.run("float fa(float x) { return x + 1; } int half");
    b.run("float fb(float x) { return x * 3; } float y = fb(2.0);");
    // fa was defined in an earlier block and can still be called: 2 + 1 = 3. The y in the other
    // machine is a separate variable and holds 2 * 3 = 6.
    a.run("float y = fa(2.0);");
    EXPECT_FLOAT_EQ(a.f("y"), 3.f);
    EXPECT_FLOAT_EQ(b.f("y"), 6.f);
    // No definition may stay open once the function's body is complete, or later statements would
    // be taken as part of it.
    EXPECT_EQ(a.machine->definingFunction, nullptr);
}

} // namespace
