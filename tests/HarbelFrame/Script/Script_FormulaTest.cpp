// The formula evaluator: grammar, number reader, built-ins, caller names and its limits.
#include "ReadableParamName.h"
#include "Script/HB_FormulaEvaluator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Exactly representable in binary, so sums stay exact: "phase * 4" gives 2 and 151 added terms
// give 75.5.
double gPhase = 0.5;

// The evaluator passes the table entry's context first, then the arguments. With gFactor as
// context, twice(3) is 2.0 * 3 = 6.
double twice(void* context, double x)
{
    return *static_cast<double*>(context) * x;
}

double gFactor = 2.0;
// Differs from the built-in pi, so a result of 6 for "pi * 2" proves that the caller's entry won.
double gPi = 3.0;
// The table holds addresses, not values, so the variables must outlive each compiled tree. The
// cast is needed because a function pointer does not convert to const void* by itself.
const FormulaSymbol kNames[] = {{"phase", &gPhase, 0, nullptr},
                                {"twice", reinterpret_cast<const void*>(twice), 16 + 1, &gFactor}};

double eval(const char* text, int32_t* error = nullptr)
{
    // Starts at -1 so that a compile that never writes the position cannot pass for the success
    // value 0.
    int32_t position = -1;
    FormulaNode* tree = compileFormula(text, kNames, 2, &position);
    if (error) *error = position;
    // A failed compile leaves a null tree, which evaluates to NaN instead of crashing.
    const double v = evaluateFormula(tree);
    freeFormula(tree);
    return v;
}

struct FormulaCase
{
    const char* text;
    double expected;
};

void PrintTo(const FormulaCase& c, std::ostream* os)
{
    *os << c.text;
}

class ScriptFormula : public testing::TestWithParam<FormulaCase>
{
};

TEST_P(ScriptFormula, Evaluates)
{
    int32_t error = -1;
    const double v = eval(GetParam().text, &error);
    EXPECT_EQ(error, 0);
    // NaN is unequal to itself, so a NaN expectation needs its own check.
    if (std::isnan(GetParam().expected))
        EXPECT_TRUE(std::isnan(v)) << v;
    else
        EXPECT_DOUBLE_EQ(v, GetParam().expected);
}

// Powers group from the right, so 2^3^2 is 2^9 = 512, and bind tighter than a leading minus. A
// function without parentheses takes only the next operand: "sin 2^2" is (sin 2)^2. Literals pass
// through float, hence the long form of 0.1. fac(30) and ncr(100, 50) answer infinity although
// their true values would fit a double.
INSTANTIATE_TEST_SUITE_P(
    ScriptFormulas, ScriptFormula,
    testing::Values(FormulaCase{"1+2*3", 7}, FormulaCase{"(1+2)*3", 9}, FormulaCase{"2^3^2", 512},
                    FormulaCase{"-2^2", -4}, FormulaCase{"2^-1", 0.5}, FormulaCase{"3 > 2 + 0.5", 1},
                    FormulaCase{"1 < 2 < 3", 1}, FormulaCase{"1, 2", 2},
                    FormulaCase{"0.1", 0.10000000149011612}, FormulaCase{"1e3", 1000},
                    FormulaCase{"1e-3", static_cast<double>(0.001f)},
                    FormulaCase{"1e+3", 4}, // the exponent takes no '+': 1 followed by +3
                    FormulaCase{"select(0, 5, 7)", 7}, FormulaCase{"sign(0)", 1},
                    FormulaCase{"frac(-0.25)", 0.75}, FormulaCase{"lin_db(0)", -150},
                    FormulaCase{"db_lin(20)", 10.000000000000002}, FormulaCase{"fac(-1)", NAN},
                    FormulaCase{"fac(5)", 120}, FormulaCase{"fac(30)", INFINITY},
                    FormulaCase{"ncr(5, 2)", 10}, FormulaCase{"npr(5, 2)", 20}, FormulaCase{"ncr(2, 5)", NAN},
                    FormulaCase{"ncr(100, 50)", INFINITY}, FormulaCase{"sin 1 + 1", std::sin(1.0) + 1},
                    FormulaCase{"sin 2^2", std::pow(std::sin(2.0), 2)}, FormulaCase{"pi", 3.141592653589793},
                    FormulaCase{"pi()", 3.141592653589793}, FormulaCase{".5", 0.5}, FormulaCase{".", 0},
                    FormulaCase{"7 % 3", 1}, FormulaCase{"1 != 1", 0}, FormulaCase{"phase * 4", 2},
                    FormulaCase{"twice(3)", 6}, FormulaCase{"atan2(1, 1)", std::atan2(1.0, 1.0)},
                    FormulaCase{"round(2.5) + floor(-0.5) + ceil(0.2)", 3}), ReadableParamName());

TEST(ScriptFormula, FailsWithAnErrorPosition)
{
    // Names are case-sensitive, argument counts must match exactly, and a single '=' or '!' is no
    // operator between two values.
    const char* bad[] = {"Sin(1)", "a = 1", "2 3",     "atan2(1)", "",     "(1",
                         "1 +",    "pi(1)", "unknown", "1 = 1",    "1 ! 2"};
    for (const char* text : bad)
    {
        int32_t error = 0;
        FormulaNode* tree = compileFormula(text, kNames, 2, &error);
        EXPECT_EQ(tree, nullptr) << text;
        // Positions count from 1, which keeps 0 free to mean success.
        EXPECT_GE(error, 1) << text;
    }
    int32_t error = 0;
    EXPECT_EQ(compileFormula("Sin(1)", nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, 1);
    EXPECT_TRUE(std::isnan(evaluateFormula(nullptr)));
}

TEST(ScriptFormula, CallersNamesHideBuiltins)
{
    const FormulaSymbol names[] = {{"pi", &gPi, 0, nullptr}};
    int32_t error = -1;
    FormulaNode* tree = compileFormula("pi * 2", names, 1, &error);
    ASSERT_NE(tree, nullptr);
    EXPECT_DOUBLE_EQ(evaluateFormula(tree), 6.0);
    gPi = 4.0; // variables are read at every evaluation
    EXPECT_DOUBLE_EQ(evaluateFormula(tree), 8.0);
    freeFormula(tree);
}

// Deep nesting and long chains fail to compile instead of exhausting the stack.
TEST(ScriptFormula, DepthIsBounded)
{
    const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
    int32_t error = 0;
    EXPECT_EQ(compileFormula(parens.c_str(), nullptr, 0, &error), nullptr);
    EXPECT_GT(error, 0);
    std::string chain = "phase";
    for (int k = 0; k < 50000; ++k)
        chain += "+phase";
    EXPECT_EQ(compileFormula(chain.c_str(), kNames, 2, &error), nullptr);
    // Since powers group from the right, each further "^1" nests one level deeper without any
    // parentheses.
    std::string powers = "2";
    for (int k = 0; k < 50000; ++k)
        powers += "^1";
    EXPECT_EQ(compileFormula(powers.c_str(), nullptr, 0, &error), nullptr);
    EXPECT_EQ(compileFormula(std::string(100000, '-').append("1").c_str(), nullptr, 0, &error), nullptr);
    // The limit must still leave room for ordinary formulas: 150 additions compile, 50000 do not.
    std::string fine = "phase";
    for (int k = 0; k < 150; ++k)
        fine += "+phase";
    FormulaNode* tree = compileFormula(fine.c_str(), kNames, 2, &error);
    ASSERT_NE(tree, nullptr);
    EXPECT_DOUBLE_EQ(evaluateFormula(tree), 151 * 0.5);
    freeFormula(tree);
}

} // namespace
