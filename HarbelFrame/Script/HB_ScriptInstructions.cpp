/*
 * Implements the instructions of a script machine as small handlers working on its float and
 * integer registers, its variable slots and its object properties. A handler reads the instruction
 * at ip, does its work, then moves ip and returns true; endChain returns false and leaves ip
 * alone, and the two call handlers pass on the machine's own answer. Templates build the four
 * float/integer forms of an operator from one operation struct. A positional table ties each
 * opcode to its handler, precedence and name, and opcodeInfo and findBuiltinFunction give other
 * code access to the opcodes and the built-in functions.
 */
#include "Script/HB_ScriptInstructions.h"

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_FastRandom.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/HB_ScriptObjectAccess.h"
#include "Script/KeyWordMan.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{

using M = HB_ScriptMachine;
// Masking works as a wrap-around only while kRegisters is a power of two. It keeps a bad register
// number, or A + 1 at the top of the file, inside the register array.
constexpr int kRegisterMask = HB_ScriptMachine::kRegisters - 1;

// The result depends on ip, so a handler must finish reading operands through it before it calls
// next or jumpBy.
inline const HB_Instruction& current(M& m)
{
    return m.code[m.ip];
}
inline float& F(M& m, int r)
{
    return m.fRegs[r & kRegisterMask];
}
inline int32_t& I(M& m, int r)
{
    return m.iRegs[r & kRegisterMask];
}
inline bool next(M& m)
{
    ++m.ip;
    return true;
}
// The offset counts from the jump instruction itself: 1 equals next, 0 would run the same jump
// again, and -3 goes back three instructions.
inline bool jumpBy(M& m, int32_t offset)
{
    m.ip += offset;
    return true;
}

// Wrapping integer arithmetic: scripts may overflow, the process must not misbehave.
inline int32_t wrap(uint32_t v)
{
    // Signed overflow is undefined in C++, so callers compute in unsigned. 2147483647 + 1 becomes
    // 0x80000000 there and returns as INT32_MIN.
    return static_cast<int32_t>(v);
}

// ---- control -----------------------------------------------------------------------------

bool endChain(M&)
{
    return false;
}
bool nop(M& m)
{
    return next(m);
}
bool jump(M& m)
{
    return jumpBy(m, current(m).operand.i);
}
bool branchTrue(M& m)
{
    const HB_Instruction& in = current(m);
    // Conditions are read from an integer register; any value other than 0, including negative
    // ones, takes the jump.
    return I(m, in.A) != 0 ? jumpBy(m, in.operand.i) : next(m);
}
bool branchFalse(M& m)
{
    const HB_Instruction& in = current(m);
    return I(m, in.A) == 0 ? jumpBy(m, in.operand.i) : next(m);
}
bool scriptCall(M& m)
{
    // There is no next() here or in objectCall: moving ip is left to the machine's method.
    return m.callScriptFunction();
}
bool objectCall(M& m)
{
    return m.callObjectMethod();
}

// ---- moves, loads and stores -------------------------------------------------------------

bool moveFF(M& m)
{
    F(m, current(m).A) = F(m, current(m).B);
    return next(m);
}
bool moveII(M& m)
{
    I(m, current(m).A) = I(m, current(m).B);
    return next(m);
}
bool moveFI(M& m)
{
    F(m, current(m).A) = static_cast<float>(I(m, current(m).B));
    return next(m);
}
bool moveIF(M& m)
{
    // A plain cast is undefined for NaN and out-of-range floats, hence the helper. 2.9 gives 2 and
    // -2.9 gives -2.
    I(m, current(m).A) = truncateToInt(F(m, current(m).B));
    return next(m);
}

inline int32_t scalarIndex(const HB_Instruction& in)
{
    // Keeps the operand within the 256 slots; an operand of 256 would land on slot 0. This relies
    // on kScalars being a power of two.
    return in.operand.i & (HB_VariableStore::kScalars - 1);
}

bool loadF(M& m)
{
    F(m, current(m).A) = m.vars.floatValues[scalarIndex(current(m))];
    return next(m);
}
bool loadI(M& m)
{
    I(m, current(m).A) = m.vars.intValues[scalarIndex(current(m))];
    return next(m);
}
bool storeF(M& m)
{
    m.vars.floatValues[scalarIndex(current(m))] = F(m, current(m).A);
    return next(m);
}
bool storeI(M& m)
{
    m.vars.intValues[scalarIndex(current(m))] = I(m, current(m).A);
    return next(m);
}

// The element an instruction addresses (array number in the operand, index in i[B]), or null
// when the index is outside the array.
template <class T> T* element(M& m, T* const* arrays, const int32_t* lengths)
{
    const HB_Instruction& in = current(m);
    // As unsigned, a negative array number turns into a huge one, so the single comparison below
    // rejects it too.
    const uint32_t number = static_cast<uint32_t>(in.operand.i);
    // An array number that has no block yet also gives null, before its length is looked at.
    if (number >= HB_VariableStore::kArrays || arrays[number] == nullptr) return nullptr;
    const int32_t index = I(m, in.B);
    return index >= 0 && index < lengths[number] ? arrays[number] + index : nullptr;
}

bool loadFArray(M& m)
{
    const float* e = element(m, m.vars.floatArrays, m.vars.floatArrayLengths);
    // Reading outside an array yields 0 instead of stopping the script. The index register is read
    // inside element(), so A and B may name the same integer register in the integer version.
    F(m, current(m).A) = e ? *e : 0.f;
    return next(m);
}
bool loadIArray(M& m)
{
    const int32_t* e = element(m, m.vars.intArrays, m.vars.intArrayLengths);
    I(m, current(m).A) = e ? *e : 0;
    return next(m);
}
bool storeFArray(M& m)
{
    // A store outside the array is dropped without a message, and the script goes on.
    if (float* e = element(m, m.vars.floatArrays, m.vars.floatArrayLengths)) *e = F(m, current(m).A);
    return next(m);
}
bool storeIArray(M& m)
{
    if (int32_t* e = element(m, m.vars.intArrays, m.vars.intArrayLengths)) *e = I(m, current(m).A);
    return next(m);
}
bool loadConstF(M& m)
{
    F(m, current(m).A) = current(m).operand.f;
    return next(m);
}
bool loadConstI(M& m)
{
    I(m, current(m).A) = current(m).operand.i;
    return next(m);
}

// The operand must point to an HBM_ObjectProperty. Its index values are taken from the integer
// registers on every access, because a script may change them between two runs of the same
// instruction.
HBM_ObjectProperty* property(M& m)
{
    auto* p = static_cast<HBM_ObjectProperty*>(current(m).operand.p);
    p->loadIndexValues(m.iRegs);
    return p;
}
bool loadObjF(M& m)
{
    F(m, current(m).A) = property(m)->getFloat();
    return next(m);
}
bool loadObjI(M& m)
{
    I(m, current(m).A) = property(m)->getInt();
    return next(m);
}
bool storeObjF(M& m)
{
    property(m)->setFloat(F(m, current(m).A), m);
    return next(m);
}
bool storeObjI(M& m)
{
    property(m)->setInt(I(m, current(m).A), m);
    return next(m);
}

// ---- unary operations --------------------------------------------------------------------

bool incF(M& m)
{
    F(m, current(m).A) += 1.f;
    return next(m);
}
bool incI(M& m)
{
    // Steps from INT32_MAX to INT32_MIN instead of overflowing; decI wraps the other way.
    I(m, current(m).A) = wrap(static_cast<uint32_t>(I(m, current(m).A)) + 1u);
    return next(m);
}
bool decF(M& m)
{
    F(m, current(m).A) -= 1.f;
    return next(m);
}
bool decI(M& m)
{
    I(m, current(m).A) = wrap(static_cast<uint32_t>(I(m, current(m).A)) - 1u);
    return next(m);
}
bool negF(M& m)
{
    F(m, current(m).A) = -F(m, current(m).A);
    return next(m);
}
bool negI(M& m)
{
    // INT32_MIN has no positive counterpart and stays INT32_MIN.
    I(m, current(m).A) = wrap(0u - static_cast<uint32_t>(I(m, current(m).A)));
    return next(m);
}
bool notF(M& m)
{
    F(m, current(m).A) = F(m, current(m).A) != 0.f ? 1.f : 0.f; // NaN counts as not 0
    return next(m);
}
bool notI(M& m)
{
    I(m, current(m).A) = I(m, current(m).A) == 0 ? 1 : 0;
    return next(m);
}
bool complementF(M& m)
{
    // Works on the integer part: 2.5 becomes 2, ~2 is -3, and the register receives -3.0.
    F(m, current(m).A) = static_cast<float>(~truncateToInt(F(m, current(m).A)));
    return next(m);
}
bool complementI(M& m)
{
    I(m, current(m).A) = ~I(m, current(m).A);
    return next(m);
}

// ---- two-operand operations --------------------------------------------------------------

// Integer operations on the truncated operands. Division and remainder by zero give 0 and
// INT32_MIN / -1 gives INT32_MIN (remainder 0): a script never stops the process.
struct IntOps
{
    static int32_t mul(int32_t a, int32_t b)
    {
        return wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    }
    static int32_t add(int32_t a, int32_t b)
    {
        return wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }
    static int32_t sub(int32_t a, int32_t b)
    {
        return wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    }
    static int32_t div(int32_t a, int32_t b)
    {
        if (b == 0) return 0;
        // Negating by unsigned subtraction covers INT32_MIN / -1, whose true quotient does not fit
        // in 32 bits. For other values it is ordinary division: 7 / -1 gives -7.
        if (b == -1) return wrap(0u - static_cast<uint32_t>(a));
        // Rounds toward zero, so -7 / 2 is -3.
        return a / b;
    }
    // The remainder by -1 is 0 for every operand, and answering it here avoids the overflow of
    // INT32_MIN % -1. Otherwise the sign follows the left operand: -7 mod 3 is -1.
    static int32_t mod(int32_t a, int32_t b) { return b == 0 || b == -1 ? 0 : a % b; }
    // Only the low five bits of the count are used, since shifting by 32 or more is undefined: a
    // count of 33 shifts by 1 and -1 shifts by 31.
    static int32_t shl(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) << (b & 31)); }
    // The shift keeps the sign: -8 >> 1 is -4.
    static int32_t shr(int32_t a, int32_t b) { return a >> (b & 31); }
    static int32_t bitAnd(int32_t a, int32_t b) { return a & b; }
    static int32_t bitXor(int32_t a, int32_t b) { return a ^ b; }
    static int32_t bitOr(int32_t a, int32_t b) { return a | b; }
};

// One operation in its four forms. Op::f (float, float) and Op::i (int, int) compute; a mixed
// form converts the right operand to the left operand's type first.
template <class Op> bool formFF(M& m)
{
    const HB_Instruction& in = current(m);
    // The left operand's register also receives the result, so the old value of A is gone after
    // the operation.
    F(m, in.A) = Op::f(F(m, in.A), F(m, in.B));
    return next(m);
}
template <class Op> bool formII(M& m)
{
    const HB_Instruction& in = current(m);
    I(m, in.A) = Op::i(I(m, in.A), I(m, in.B));
    return next(m);
}
template <class Op> bool formFI(M& m)
{
    const HB_Instruction& in = current(m);
    // The integer goes to Op::fi unconverted, which lets each operation decide. The truncating
    // ones use it exactly, without a detour through float that would round values above 16777216.
    F(m, in.A) = Op::fi(F(m, in.A), I(m, in.B));
    return next(m);
}
template <class Op> bool formIF(M& m)
{
    const HB_Instruction& in = current(m);
    // The right side loses its fraction before the operation runs. With i = 1 and f = 1.5, i < f
    // compares 1 < 1 and gives 0, while f > i compares as floats and gives 1.
    I(m, in.A) = Op::i(I(m, in.A), Op::rightToInt(F(m, in.B)));
    return next(m);
}

// Most operations convert a mixed right operand like a move does.
struct Mixed
{
    static int32_t rightToInt(float b) { return truncateToInt(b); }
};

// Operations that work on truncated values also for floats.
#define HB_TRUNC_OP(Name, intOp)                                                                             \
    struct Name : Mixed                                                                                      \
    {                                                                                                        \
        static int32_t i(int32_t a, int32_t b) { return IntOps::intOp(a, b); }                               \
        static float f(float a, float b)                                                                     \
        {                                                                                                    \
            return static_cast<float>(i(truncateToInt(a), truncateToInt(b)));                                \
        }                                                                                                    \
        static float fi(float a, int32_t b) { return static_cast<float>(i(truncateToInt(a), b)); }           \
    };

// Comparisons give 1 or 0 in the left operand's type; IEEE rules for NaN.
#define HB_COMPARE_OP(Name, op)                                                                              \
    struct Name : Mixed                                                                                      \
    {                                                                                                        \
        static float f(float a, float b) { return (a op b) ? 1.f : 0.f; }                                    \
        static float fi(float a, int32_t b) { return f(a, static_cast<float>(b)); }                          \
        static int32_t i(int32_t a, int32_t b) { return (a op b) ? 1 : 0; }                                  \
    };

struct Mul : Mixed
{
    static float f(float a, float b) { return a * b; }
    static float fi(float a, int32_t b) { return a * static_cast<float>(b); }
    static int32_t i(int32_t a, int32_t b) { return IntOps::mul(a, b); }
};
// Only the integer form turns division by zero into 0; the float forms follow IEEE and give
// infinity or NaN. In the integer/float form 5 / 0.5 truncates the divisor to 0 and therefore
// gives 0.
struct Div : Mixed
{
    static float f(float a, float b) { return a / b; }
    static float fi(float a, int32_t b) { return a / static_cast<float>(b); }
    static int32_t i(int32_t a, int32_t b) { return IntOps::div(a, b); }
};
struct Add : Mixed
{
    static float f(float a, float b) { return a + b; }
    static float fi(float a, int32_t b) { return a + static_cast<float>(b); }
    static int32_t i(int32_t a, int32_t b) { return IntOps::add(a, b); }
};
struct Sub : Mixed
{
    static float f(float a, float b) { return a - b; }
    static float fi(float a, int32_t b) { return a - static_cast<float>(b); }
    static int32_t i(int32_t a, int32_t b) { return IntOps::sub(a, b); }
};
// For floats these drop the fraction of both operands: 7.9 mod 3.9 is 7 mod 3 = 1.0, and 3.7 <<
// 1.2 is 3 << 1 = 6.0. The comparisons further down instead convert an integer right operand to
// float, so 16777216.0 == 16777217 gives 1 because the integer rounds.
HB_TRUNC_OP(Mod, mod)
HB_TRUNC_OP(Shl, shl)
HB_TRUNC_OP(Shr, shr)
HB_TRUNC_OP(BitAnd, bitAnd)
HB_TRUNC_OP(BitXor, bitXor)
HB_TRUNC_OP(BitOr, bitOr)
HB_COMPARE_OP(Less, <)
HB_COMPARE_OP(LessEqual, <=)
HB_COMPARE_OP(Greater, >)
HB_COMPARE_OP(GreaterEqual, >=)
HB_COMPARE_OP(Equal, ==)
HB_COMPARE_OP(NotEqual, !=)

// Logical operations: a float right operand of the integer/float form is truncated first.
struct LogicAnd : Mixed
{
    // Both operands are already in registers, so the operator skips no evaluation. NaN differs
    // from 0 and counts as true. 0.5 && 0.5 is 1 here, but an integer 1 && 0.5 is 0 because 0.5 is
    // truncated first.
    static float f(float a, float b) { return (a != 0.f && b != 0.f) ? 1.f : 0.f; }
    static float fi(float a, int32_t b) { return (a != 0.f && b != 0) ? 1.f : 0.f; }
    static int32_t i(int32_t a, int32_t b) { return (a != 0 && b != 0) ? 1 : 0; }
};
struct LogicOr : Mixed
{
    static float f(float a, float b) { return (a != 0.f || b != 0.f) ? 1.f : 0.f; }
    static float fi(float a, int32_t b) { return (a != 0.f || b != 0) ? 1.f : 0.f; }
    static int32_t i(int32_t a, int32_t b) { return (a != 0 || b != 0) ? 1 : 0; }
};

#undef HB_TRUNC_OP
#undef HB_COMPARE_OP

// ---- built-in functions ------------------------------------------------------------------

template <float (*Fn)(float)> bool builtin1(M& m)
{
    // The argument register is also the result register, as in builtin2.
    F(m, current(m).A) = Fn(F(m, current(m).A));
    return next(m);
}
// Takes its arguments from two neighbouring float registers, A and A + 1, and leaves the result in
// A. The second register keeps its value.
template <float (*Fn)(float, float)> bool builtin2(M& m)
{
    const int a = current(m).A;
    F(m, a) = Fn(F(m, a), F(m, a + 1));
    return next(m);
}

float fnAbs(float x)
{
    return std::fabs(x);
}
float fnAtan(float x)
{
    return std::atan(x);
}
float fnCos(float x)
{
    return std::cos(x);
}
// Limits x to the range from -limit to limit: clamp(-3, 2) is -2. A negative limit crosses the two
// bounds, and the outer fmax then makes the result -limit for any x. A NaN x gives limit, because
// fmin and fmax prefer the operand that is a number.
float fnClamp(float x, float limit)
{
    return std::fmax(-limit, std::fmin(limit, x));
}
float fnLn(float x)
{
    return std::log(x);
}
float fnLog2(float x)
{
    // The factor is written as a float bit pattern, so no decimal rounding enters it. Like ln,
    // this gives minus infinity for 0 and NaN for negative input; log10 works the same way.
    return std::log(x) * std::bit_cast<float>(0x3FB8AA3Bu);
}
float fnLog10(float x)
{
    return std::log(x) * std::bit_cast<float>(0x3EDE5BD8u);
}
float fnMax(float a, float b)
{
    // A comparison with NaN is false, so b wins: max(NaN, 1) is 1 but max(1, NaN) is NaN. fnMin
    // behaves alike.
    return a > b ? a : b;
}
float fnMin(float a, float b)
{
    return a < b ? a : b;
}
float fnPow(float x, float y)
{
    return std::pow(x, y);
}
float fnPow2(float x)
{
    return std::exp2(x);
}
// Scales one shared draw: rand(2, 6) with a draw of 0.25 gives 3. The bounds may be swapped, and
// equal bounds still consume a draw.
float fnRand(float lo, float hi)
{
    return lo + (hi - lo) * drawSharedRandom();
}
float fnSin(float x)
{
    return std::sin(x);
}
float fnSqrt(float x)
{
    // Negative input and NaN both fail the test and give 0, so sqrt never passes NaN on for them.
    return std::sqrt(x > 0.f ? x : 0.f);
}
float fnTan(float x)
{
    return std::tan(x);
}
float fnTanh(float x)
{
    return std::tanh(x);
}

// Prints six arguments of mixed type. Float and integer arguments are numbered separately: floats
// sit in A, A + 1 and A + 2, integers in B, B + 1 and B + 2. No register is written.
bool paramTest(M& m)
{
    const int a = current(m).A;
    const int b = current(m).B;
    HB_STD::debugPrint("paramTest( %.2f, %d, %.2f, %d, %d, %.2f )\n", F(m, a), I(m, b), F(m, a + 1),
                       I(m, b + 1), I(m, b + 2), F(m, a + 2));
    return next(m);
}

// The signature names the result first, then the arguments, and the number is its length.
// "FFIFIIF" is thus a float result with arguments F I F I I F, the order paramTest prints. A new
// entry must agree with the registers its handler reads.
const HB_FunctionDescriptor kBuiltinFunctions[] = {
    {"abs", "FF", 2, builtin1<fnAbs>, nullptr},      {"atan", "FF", 2, builtin1<fnAtan>, nullptr},
    {"cos", "FF", 2, builtin1<fnCos>, nullptr},      {"clamp", "FFF", 3, builtin2<fnClamp>, nullptr},
    {"ln", "FF", 2, builtin1<fnLn>, nullptr},        {"log2", "FF", 2, builtin1<fnLog2>, nullptr},
    {"log10", "FF", 2, builtin1<fnLog10>, nullptr},  {"max", "FFF", 3, builtin2<fnMax>, nullptr},
    {"min", "FFF", 3, builtin2<fnMin>, nullptr},     {"pow", "FFF", 3, builtin2<fnPow>, nullptr},
    {"pow2", "FF", 2, builtin1<fnPow2>, nullptr},    {"rand", "FFF", 3, builtin2<fnRand>, nullptr},
    {"sin", "FF", 2, builtin1<fnSin>, nullptr},      {"sqrt", "FF", 2, builtin1<fnSqrt>, nullptr},
    {"tan", "FF", 2, builtin1<fnTan>, nullptr},      {"tanh", "FF", 2, builtin1<fnTanh>, nullptr},
    {"paramTest", "FFIFIIF", 7, paramTest, nullptr},
};

// ---- the opcode table --------------------------------------------------------------------

struct Row
{
    // The order of these fields is the order of the values in kRows.
    int32_t kind, twoOperand, precedence;
    HB_InstructionHandler handler;
    const char* name;
};

// Expands to four consecutive opcodes in the fixed order float/float, integer/integer,
// float/integer, integer/float. Code that picks a form by adding to the first opcode would rely on
// this order.
#define HB_FOUR(Op, kind, prec, n1, n2, n3, n4)                                                              \
    {kind, 1, prec, formFF<Op>, n1}, {kind, 1, prec, formII<Op>, n2}, {kind, 1, prec, formFI<Op>, n3},       \
    {                                                                                                        \
        kind, 1, prec, formIF<Op>, n4                                                                        \
    }
// Reserves the same four places for an operator that has no operation of its own; executing one
// returns false.
#define HB_FOUR_ENDING(kind, prec, n1, n2, n3, n4)                                                           \
    {kind, 1, prec, endChain, n1}, {kind, 1, prec, endChain, n2}, {kind, 1, prec, endChain, n3},             \
    {                                                                                                        \
        kind, 1, prec, endChain, n4                                                                          \
    }

// The position of a row is its opcode number, so rows must stay in step with HB_Opcode. A missing
// row shifts all later ones and leaves an empty row at the end whose null name would reach
// strncpy. Precedence numbers rise from multiplication (5) to assignment (12). Compound
// assignments reuse the plain operator's handlers, which change only the register; kind 3 sets
// them apart. "stop" has no handler, so it must be recognised before a handler is called.
const Row kRows[HB_Opcode::kCount] = {
    {1, 0, 2, endChain, "end of line"},
    {0, 0, 2, nullptr, "stop"},
    {0, 0, 2, nop, "nop"},
    {0, 0, 2, jump, "Jump"},
    {0, 0, 2, jump, "branch"},
    {0, 0, 2, branchTrue, "branch equal/true"},
    {0, 0, 2, branchFalse, "branch not equal/false"},
    {0, 0, 2, scriptCall, "JSR"},
    {0, 0, 2, endChain, "RTS"},
    {1, 0, 3, loadF, "Load f"},
    {1, 0, 3, loadI, "Load I"},
    {1, 0, 3, loadFArray, "Load f[i]"},
    {1, 0, 3, loadIArray, "Load i[i]"},
    {1, 0, 3, loadConstF, "Load #f"},
    {1, 0, 3, loadConstI, "Load #i"},
    {1, 0, 3, loadObjF, "Load Obj f"},
    {1, 0, 3, loadObjI, "Load Obj I"},
    {2, 0, 3, storeF, "Store f"},
    {2, 0, 3, storeI, "Store i"},
    {2, 0, 3, storeFArray, "Store f[i]"},
    {2, 0, 3, storeIArray, "Store i[i]"},
    {2, 0, 3, storeObjF, "Store Obj f"},
    {2, 0, 3, storeObjI, "Store Obj i"},
    {1, 0, 13, endChain, "ix->ix(result)"},
    {1, 0, 13, endChain, "ix->ix(result(ix))"},
    {4, 0, 4, incF, "++f"},
    {4, 0, 4, incI, "++i"},
    {4, 0, 4, decF, "--f"},
    {4, 0, 4, decI, "--i"},
    {1, 0, 4, negF, "-f"},
    {1, 0, 4, negI, "-i"},
    {1, 0, 4, notF, "!f"},
    {1, 0, 4, notI, "!i"},
    {1, 0, 4, complementF, "~f"},
    {1, 0, 4, complementI, "~i"},
    {0, 0, 2, endChain, "&f[0]->ix"},
    {0, 0, 2, endChain, "&i[0]->ix"},
    {0, 0, 2, moveFF, "f<-f"},
    {0, 0, 2, moveII, "i<-i"},
    {0, 0, 2, moveFI, "f<-i"},
    {0, 0, 2, moveIF, "i<-f"},
    HB_FOUR(Mul, 1, 5, "f*f", "i*i", "f*i", "i*f"),
    HB_FOUR(Div, 1, 5, "f/f", "i/i", "f/i", "i/f"),
    HB_FOUR(Mod, 1, 5, "f mod f", "i mod i", "f mod i", "i mod f"),
    HB_FOUR(Add, 1, 6, "f+f", "i+i", "f+i", "i+f"),
    HB_FOUR(Sub, 1, 6, "f-f", "i-i", "f-i", "i-f"),
    HB_FOUR(Shl, 1, 7, "f << f", "i << i", "f << i", "i << f"),
    HB_FOUR(Shr, 1, 7, "f >> f", "i >> i", "f >> i", "i >> f"),
    HB_FOUR(Less, 1, 8, "f < f", "i < i", "f < i", "i < f"),
    HB_FOUR(LessEqual, 1, 8, "f <= f", "i <= i", "f <= i", "i <= f"),
    HB_FOUR(Greater, 1, 8, "f > f", "i > i", "f > i", "i > f"),
    HB_FOUR(GreaterEqual, 1, 8, "f >= f", "i >= i", "f >= i", "i >= f"),
    HB_FOUR(Equal, 1, 8, "f == f", "i == i", "f == i", "i == f"),
    HB_FOUR(NotEqual, 1, 8, "f != f", "i != i", "f != i", "i != f"),
    HB_FOUR(BitAnd, 1, 9, "f & f", "i & i", "f & i", "i & f"),
    HB_FOUR(BitXor, 1, 9, "f ^ f", "i ^ i", "f ^ i", "i ^ f"),
    HB_FOUR(BitOr, 1, 9, "f | f", "i | i", "f | i", "i | f"),
    HB_FOUR(LogicAnd, 1, 10, "f && f", "i && i", "f && i", "i && f"),
    HB_FOUR(LogicOr, 1, 10, "f || f", "i || i", "f || i", "i || f"),
    HB_FOUR_ENDING(1, 11, "f ? f", "i ? i", "f ? i", "i ? f"),
    HB_FOUR_ENDING(1, 11, "f : f", "i : i", "f : i", "i : f"),
    {4, 0, 1, incF, "f ++"},
    {4, 0, 1, incI, "i ++"},
    {4, 0, 1, decF, "f --"},
    {4, 0, 1, decI, "i --"},
    {2, 1, 12, moveFF, "f = f"},
    {2, 1, 12, moveII, "i = i"},
    {2, 1, 12, moveFI, "f = i"},
    {2, 1, 12, moveIF, "i = f"},
    HB_FOUR(Add, 3, 12, "f += f", "i += i", "f += i", "i += f"),
    HB_FOUR(Sub, 3, 12, "f -= f", "i -= i", "f -= i", "i -= f"),
    HB_FOUR(Mul, 3, 12, "f *= f", "i *= i", "f *= i", "i *= f"),
    HB_FOUR(Div, 3, 12, "f /= f", "i /= i", "f /= i", "i /= f"),
    HB_FOUR(Mod, 3, 12, "f mod= f", "i mod= i", "f mod= i", "i mod= f"),
    HB_FOUR(BitAnd, 3, 12, "f &= f", "i &= i", "f &= i", "i &= f"),
    HB_FOUR(BitOr, 3, 12, "f |= f", "i |= i", "f |= i", "i |= f"),
    HB_FOUR(BitXor, 3, 12, "f ^= f", "i ^= i", "f ^= i", "i ^= f"),
    HB_FOUR(Shl, 3, 12, "f <<= f", "i <<= i", "f <<= i", "i <<= f"),
    HB_FOUR(Shr, 3, 12, "f >>= f", "i >>= i", "f >>= i", "i >>= f"),
    {1, 0, 3, endChain, "f()"},
    {1, 0, 3, endChain, "i()"},
    {1, 0, 3, objectCall, "f callObj()"},
    {1, 0, 3, objectCall, "i callObj()"},
    {0, 0, 0, endChain, "done"},
};

#undef HB_FOUR
#undef HB_FOUR_ENDING

// Copies the rows into the public layout, adding the opcode number and one closing row with opcode
// -1.
struct Table
{
    HB_OpcodeInfo rows[HB_Opcode::kCount + 1];
    Table()
    {
        for (int op = 0; op < HB_Opcode::kCount; ++op)
        {
            const Row& r = kRows[op];
            rows[op] = {op, r.kind, r.twoOperand, r.precedence, r.handler, {}};
            // At most size - 1 characters are copied into a zeroed buffer, so a longer name is cut
            // but still terminated.
            std::strncpy(rows[op].name, r.name, sizeof rows[op].name - 1);
        }
        rows[HB_Opcode::kCount] = {-1, 0, 0, 0, nullptr, {}};
    }
};

// Built on the first call, which C++ guarantees happens once even with several threads; afterwards
// the table is only read.
const Table& table()
{
    static const Table t;
    return t;
}

HB_SharedFastRandom gScriptRandom; // process-wide: every machine draws from one sequence

} // namespace

const HB_OpcodeInfo& opcodeInfo(int opcode)
{
    // Any number outside the table is answered with the "done" row, so callers always get a valid
    // reference and never see the closing -1 row.
    if (opcode < 0 || opcode >= HB_Opcode::kCount) opcode = HB_Opcode::kDone;
    return table().rows[opcode];
}

// Compares exact, case-sensitive names and returns null for an unknown one. The descriptor is
// static and must not be freed.
const HB_FunctionDescriptor* findBuiltinFunction(const char* name)
{
    for (const HB_FunctionDescriptor& d : kBuiltinFunctions)
        if (std::strcmp(d.name, name) == 0) return &d;
    return nullptr;
}

float drawSharedRandom()
{
    return gScriptRandom.next();
}

// Drops the fraction of values that fit in 32 bits and gives INT32_MIN for everything else.
int32_t truncateToInt(float value)
{
    // The test is written as a negated range so that NaN, which fails both comparisons, is caught
    // too. The upper bound is exclusive because 2147483648 is one above INT32_MAX; the largest
    // float that passes is 2147483520.
    if (!(value >= -2147483648.f && value < 2147483648.f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}
