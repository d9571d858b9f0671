#pragma once
/* Instruction set of the script register machine.

   One table of 174 opcodes (HB_OpcodeInfo): the compiler and the code writer read each opcode's
   kind, operand count and precedence from it, the run loop calls its handler and the code listing
   prints its name. Two-operand operations come in four consecutive forms: float/float,
   integer/integer, float/integer, integer/float; the result has the left operand's type and lands
   in register A. The built-in functions of the language are a second table that the keyword
   manager searches before the script functions. */

#include <cstdint>

class HB_ScriptMachine;

// Returns true to go on with the instruction at the machine's instruction pointer (which the
// handler has set), false to end the chain with the pointer left on the ending instruction.
using HB_InstructionHandler = bool (*)(HB_ScriptMachine& machine);

union HB_Operand
{
    int64_t raw;
    int32_t i; // integer constant, variable index, array number, jump offset, line number
    float f;   // float constant
    void* p;   // object accessor, script function symbol, function data
};

struct HB_Instruction
{
    uint8_t kind; // token kind it came from; 16 control, 25 an unpatched break (informative)
    uint8_t B;    // right operand, index register, first integer argument
    uint8_t A;    // destination and left operand, first float argument
    uint8_t opcode;
    HB_Operand operand;
    HB_InstructionHandler handler; // null for "stop": the run loop stops there
};

namespace HB_Opcode
{
enum : uint8_t
{
    kEndOfLine = 0,
    kStop = 1,
    kBranch = 4,
    kBranchTrue = 5,
    kBranchFalse = 6,
    kRts = 8,
    kLoadF = 9,
    kLoadI = 10,
    kLoadFArray = 11,
    kLoadIArray = 12,
    kLoadConstF = 13,
    kLoadConstI = 14,
    kLoadObjF = 15,
    kLoadObjI = 16,
    kStoreF = 17,
    kStoreI = 18,
    kStoreFArray = 19,
    kStoreIArray = 20,
    kStoreObjF = 21,
    kStoreObjI = 22,
    kListEnd = 23,
    kListSeparator = 24,
    kPreInc = 25,
    kPreDec = 27,
    kNegate = 29,
    kNot = 31,
    kMoveFF = 37,
    kMoveII = 38,
    kMoveFI = 39, // f[A] := float(i[B])
    kMoveIF = 40, // i[A] := trunc(f[B])
    kMul = 41,
    kDiv = 45,
    kMod = 49,
    kAdd = 53,
    kSub = 57,
    kShiftLeft = 61,
    kShiftRight = 65,
    kLess = 69,
    kLessEqual = 73,
    kGreater = 77,
    kGreaterEqual = 81,
    kEqual = 85,
    kNotEqual = 89,
    kPostInc = 121,
    kPostDec = 123,
    kAssign = 125,
    kAddAssign = 129,
    kSubAssign = 133,
    kMulAssign = 137,
    kDivAssign = 141,
    kCallF = 169,
    kCallI = 170,
    kCallObjF = 171,
    kCallObjI = 172,
    kDone = 173,
    kCount = 174
};
} // namespace HB_Opcode

struct HB_OpcodeInfo
{
    int32_t opcode;     // equal to the row's position
    int32_t kind;       // 0 control, 1 value, 2 store, 3 compound assignment, 4 increment/decrement
    int32_t twoOperand; // 1: the writer converts the right operand to the left operand's type
    int32_t precedence; // 0 done, 1 postfix, 4 prefix, 5..12 binary levels, 13 list end
    HB_InstructionHandler handler;
    char name[32];
};

// The row of an opcode; opcodes beyond the table give the "done" row.
const HB_OpcodeInfo& opcodeInfo(int opcode);

struct HB_FunctionDescriptor
{
    char name[32];
    char signature[16]; // result letter, then one letter per argument: 'F' float, 'I' integer
    int32_t count;      // signature letters (arguments + 1)
    HB_InstructionHandler handler;
    void* data; // operand of the call instruction
};

// The built-in function of that name, or null; names are compared in the table's order.
const HB_FunctionDescriptor* findBuiltinFunction(const char* name);

// One draw in [0, 1) from the program's shared generator (two 32-bit state words, 0 at start).
float drawSharedRandom();

// Float to 32-bit integer, truncating toward zero; NaN and values out of range give INT32_MIN,
// as the processor's truncating conversion does.
int32_t truncateToInt(float value);
