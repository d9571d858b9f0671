// The instruction handlers, the opcode table and the built-in functions.
#include "ReadableParamName.h"
#include "Script/HB_ScriptInstructions.h"
#include "Script/HB_ScriptMachine.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace
{

// Runs one instruction with A = register 0 and B = register 1.
struct OneInstruction
{
    std::unique_ptr<HB_ScriptMachine> m = std::make_unique<HB_ScriptMachine>(nullptr);
    // Calls the handler directly, without the machine's run loop. The opcode needs a handler, so
    // "stop" with its null entry cannot be used here. A handler must return true and advance ip by
    // one. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    void run(int opcode)
    {
        m->code[0] = {0, 1, 0, static_cast<uint8_t>(opcode), HB_Operand{}, opcodeInfo(opcode).handler};
        m->ip = 0;
        ASSERT_TRUE(opcodeInfo(opcode).handler(*m));
        EXPECT_EQ(m->ip, 1);
    }
};

// Doubles hold both int32 and float operands exactly, so one table serves all four forms.
struct OpCase
{
    int opcode;
    double left;
    double right;
    double expected;
};

void PrintTo(const OpCase& c, std::ostream* os)
{
    *os << opcodeInfo(c.opcode).name << " " << c.left << " " << c.right;
}

class ScriptInstruction : public testing::TestWithParam<OpCase>
{
};

// Forms: opcode - base gives 0 f/f, 1 i/i, 2 f/i, 3 i/f; the left register has the left type.
TEST_P(ScriptInstruction, ComputesInTheLeftOperandsType)
{
    const OpCase& c = GetParam();
    OneInstruction one;
    // Works because the two-operand groups from 41 on come in unbroken rows of four. Opcode 62
    // gives 21 % 4 = 1, int with int; opcode 87 gives 46 % 4 = 2, float with int.
    const int form = (c.opcode - 41) % 4;
    const bool leftInt = form == 1 || form == 3;
    const bool rightInt = form == 1 || form == 2;
    if (leftInt)
        one.m->iRegs[0] = static_cast<int32_t>(c.left);
    else
        one.m->fRegs[0] = static_cast<float>(c.left);
    if (rightInt)
        one.m->iRegs[1] = static_cast<int32_t>(c.right);
    else
        one.m->fRegs[1] = static_cast<float>(c.right);
    one.run(c.opcode);
    if (leftInt)
        EXPECT_EQ(one.m->iRegs[0], static_cast<int32_t>(c.expected));
    else if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(one.m->fRegs[0]));
    else
        EXPECT_FLOAT_EQ(one.m->fRegs[0], static_cast<float>(c.expected));
}

constexpr double kScriptNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMin = -2147483648.0;

INSTANTIATE_TEST_SUITE_P(
    ScriptOps, ScriptInstruction,
    testing::Values(OpCase{41, 1.5, 2, 3}, OpCase{42, 65536, 65536, 0}, OpCase{43, 1.5, 2, 3},
                    OpCase{44, 3, 2.9, 6}, OpCase{45, 1, 4, 0.25}, OpCase{46, 7, 2, 3}, OpCase{46, 7, 0, 0},
                    OpCase{46, kMin, -1, kMin}, OpCase{48, 7, 2.9, 3}, OpCase{49, 7.9, 2.5, 1},
                    OpCase{50, -7, 3, -1}, OpCase{50, 5, 0, 0}, OpCase{50, kMin, -1, 0}, OpCase{49, 5, 0, 0},
                    OpCase{54, 2147483647, 1, kMin}, OpCase{58, kMin, 1, 2147483647}, OpCase{62, 1, 33, 2},
                    OpCase{62, 1, -1, kMin}, OpCase{66, -8, 1, -4}, OpCase{61, 1.7, 3, 8},
                    OpCase{69, 1, 2, 1}, OpCase{70, 2, 1, 0}, OpCase{85, kScriptNaN, kScriptNaN, 0},
                    OpCase{89, kScriptNaN, 1, 1}, OpCase{88, 2, 2.9, 1}, OpCase{87, 2.5, 2, 0},
                    OpCase{93, 6.9, 3.2, 2}, OpCase{98, 6, 3, 5}, OpCase{102, 4, 1, 5},
                    OpCase{105, 0.5, kScriptNaN, 1}, OpCase{108, 1, 0.5, 0}, OpCase{106, 2, 0, 0},
                    OpCase{111, 0, 3, 1}, OpCase{112, 0, 0.9, 0}), ReadableParamName());

TEST(ScriptInstruction, UnaryOperations)
{
    OneInstruction one;
    one.m->fRegs[0] = 0.f;
    one.run(31); // !f
    EXPECT_EQ(one.m->fRegs[0], 0.f);
    one.m->fRegs[0] = 2.5f;
    one.run(31);
    EXPECT_EQ(one.m->fRegs[0], 1.f);
    one.m->iRegs[0] = 0;
    one.run(32); // !i
    EXPECT_EQ(one.m->iRegs[0], 1);
    one.m->fRegs[0] = 2.5f;
    // The float is truncated to 2 before its bits are inverted, and ~2 is -3.
    one.run(33); // ~f
    EXPECT_EQ(one.m->fRegs[0], -3.f);
    one.m->iRegs[0] = INT32_MIN;
    // The positive counterpart does not fit in 32 bits, so the negation wraps back to the same
    // value.
    one.run(30); // -i
    EXPECT_EQ(one.m->iRegs[0], INT32_MIN);
    one.m->iRegs[0] = INT32_MAX;
    one.run(26); // ++i
    EXPECT_EQ(one.m->iRegs[0], INT32_MIN);
    one.m->fRegs[1] = -2.7f;
    // Conversion truncates toward zero; rounding down would give -3.
    one.run(40); // i<-f
    EXPECT_EQ(one.m->iRegs[0], -2);
    one.m->fRegs[1] = std::numeric_limits<float>::quiet_NaN();
    // C++ leaves this conversion undefined, so the handler has to provide a fixed result for NaN.
    one.run(40);
    EXPECT_EQ(one.m->iRegs[0], INT32_MIN);
}

TEST(ScriptInstruction, OpcodeTableRowsFollowTheirGroups)
{
    EXPECT_STREQ(opcodeInfo(0).name, "end of line");
    EXPECT_STREQ(opcodeInfo(6).name, "branch not equal/false");
    EXPECT_STREQ(opcodeInfo(10).name, "Load I");
    EXPECT_STREQ(opcodeInfo(53).name, "f+f");
    EXPECT_STREQ(opcodeInfo(64).name, "i << f");
    EXPECT_STREQ(opcodeInfo(120).name, "i : f");
    EXPECT_STREQ(opcodeInfo(148).name, "i mod= f");
    EXPECT_STREQ(opcodeInfo(172).name, "i callObj()");
    EXPECT_STREQ(opcodeInfo(173).name, "done");
    EXPECT_EQ(opcodeInfo(1).handler, nullptr); // "stop" ends a run
    for (int op = 0; op < HB_Opcode::kCount; ++op)
    {
        const HB_OpcodeInfo& r = opcodeInfo(op);
        // Lookup goes by position, so a row inserted or moved in the table shifts the opcodes
        // after it and fails here.
        EXPECT_EQ(r.opcode, op);
        const bool twoOperand = op >= 41 && op <= 168 && !(op >= 121 && op <= 124);
        EXPECT_EQ(r.twoOperand, twoOperand ? 1 : 0) << op;
        int precedence = 0;
        if (op <= 8 || (op >= 35 && op <= 40)) precedence = 2;
        if ((op >= 9 && op <= 22) || (op >= 169 && op <= 172)) precedence = 3;
        if (op == 23 || op == 24) precedence = 13;
        if (op >= 25 && op <= 34) precedence = 4;
        if (op >= 41 && op <= 120)
            precedence = 5 + (op >= 53) + (op >= 61) + (op >= 69) + (op >= 93) + (op >= 105) + (op >= 113);
        if (op >= 121 && op <= 124) precedence = 1;
        if (op >= 125 && op <= 168) precedence = 12;
        EXPECT_EQ(r.precedence, precedence) << op;
    }
    // An opcode past the "done" row answers that row instead of reading beyond the table.
    EXPECT_EQ(opcodeInfo(174).opcode, HB_Opcode::kDone);
}

TEST(ScriptInstruction, BuiltinFunctionsInTableOrder)
{
    const char* names[] = {"abs", "atan", "cos",  "clamp", "ln",   "log2", "log10", "max",      "min",
                           "pow", "pow2", "rand", "sin",   "sqrt", "tan",  "tanh",  "paramTest"};
    for (const char* name : names)
    {
        const HB_FunctionDescriptor* d = findBuiltinFunction(name);
        ASSERT_NE(d, nullptr) << name;
        // The count is stored apart from the signature text, so both must be changed together.
        EXPECT_EQ(d->count, static_cast<int32_t>(std::strlen(d->signature)));
    }
    EXPECT_STREQ(findBuiltinFunction("paramTest")->signature, "FFIFIIF");
    EXPECT_EQ(findBuiltinFunction("Sin"), nullptr);
}

TEST(ScriptInstruction, SharedRandomStaysInItsRange)
{
    for (int k = 0; k < 1000; ++k)
    {
        const float r = drawSharedRandom();
        EXPECT_GE(r, 0.f);
        // The upper bound is exclusive: a draw may be 0 but must not reach 1.
        EXPECT_LT(r, 1.f);
    }
}

} // namespace
