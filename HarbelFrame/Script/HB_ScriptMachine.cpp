/*
 * Runs script blocks: the compiler appends a block's instructions to one code store, then the run
 * loop works through them handler by handler up to the block's end. A script function call runs
 * the same chain loop again, nested inside the call's handler, while an object method call passes
 * its arguments through the method object. The field ip serves both phases, as write position
 * while compiling and as current instruction while running, so it has to be set anew at each
 * change of role. The chain counter and the halted flag are shared by the nested calls of a block
 * and reset before each run.
 */
#include "Script/HB_ScriptMachine.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Script/HB_MachineCompiler.h"
#include "Script/HB_ScriptObjectAccess.h"
#include "Script/KeyWordMan.h"

#include <cstring>
#include <string>

namespace
{

constexpr int kRegMask = HB_ScriptMachine::kRegisters - 1;
constexpr const char* kStoppedMessage = "stopped machine after 100000 instruction chains\n";
constexpr const char* kReturningMessage = "returning from function after 100000 instruction chains\n";

} // namespace

HB_ScriptMachine::HB_ScriptMachine(KeyWordMan* keywordManager) : keywords(keywordManager)
{
    vars.scope = new ExpScope(this, 1);
    vars.depth = 0;
}

HB_ScriptMachine::~HB_ScriptMachine()
{
    vars.dumpAndRelease();
    if (keywords) keywords->clear();
}

// Hands out registers 0 to 127 in rising order. Once a type's counter stands at 128, further
// requests give -1 and leave it unchanged. Registers are given back by setting f_ix or i_ix to an
// earlier value, as writeLine does.
int32_t HB_ScriptMachine::allocateRegister(bool isInt)
{
    int32_t& counter = isInt ? i_ix : f_ix;
    if (counter >= kRegisters) return -1;
    return counter++;
}

int32_t HB_ScriptMachine::emit(uint8_t opcode, uint8_t kind, int32_t a, int32_t b, HB_Operand operand)
{
    return emitWithHandler(opcode, kind, a, b, operand, opcodeInfo(opcode).handler);
}

int32_t HB_ScriptMachine::emitWithHandler(uint8_t opcode, uint8_t kind, int32_t a, int32_t b,
                                          HB_Operand operand, HB_InstructionHandler handler)
{
    // Both range checks must come before the casts to a byte below: an index of 256 would
    // otherwise turn into register 0.
    if (a < 0 || a >= kRegisters) return HB_ScriptError::kTooManyFloatRegisters;
    if (b < 0 || b >= kRegisters) return HB_ScriptError::kTooManyIntRegisters;
    // Two places stay free for the block's closing "end of line" and "stop".
    if (ip < 0 || ip >= kCodeSize - 2)
    {
        HB_STD::debugPrint("ERROR: script code store full (%d instructions) in Line %d\n", kCodeSize, line);
        return HB_ScriptError::kCodeStoreFull;
    }
    // The index returned lets a caller change the instruction afterwards, as the writer does when
    // it folds a prefix into a constant's load.
    code[ip] = {kind, static_cast<uint8_t>(b), static_cast<uint8_t>(a), opcode, operand, handler};
    return ip++;
}

// New code goes behind that of earlier blocks, which stays in place, so the start index held by a
// function symbol remains usable. After a compile error nothing of the block is run.
int32_t HB_ScriptMachine::runScriptBlock(const char* blockText, int32_t firstLine, int32_t length)
{
    const int32_t first = ip;
    line = firstLine;
    text = blockText ? blockText : "";
    textLimit =
        static_cast<int32_t>(length > 0 ? strnlen(text, static_cast<size_t>(length)) : std::strlen(text));
    textPos = 0;
    std::memset(preCode, 0, sizeof preCode);
    nesting = 0;

    const int32_t result = Compile_Scope(*this, text, 0, nullptr);
    if (result < 0)
    {
        HB_STD::debugPrint("Error in Line %d: Code %d\n", line, result);
        return textPos;
    }
    HB_Operand operand{};
    operand.i = line;
    // For a block of five instructions starting at 0, the end of line goes to 5, end becomes 6 and
    // the stop is written at 6, where the next block will begin.
    code[ip++] = {16, 0, 0, HB_Opcode::kEndOfLine, operand, opcodeInfo(HB_Opcode::kEndOfLine).handler};
    const int32_t end = ip;
    code[end] = {16,           0,      0, HB_Opcode::kStop,
                 HB_Operand{}, nullptr}; // not counted: overwritten by the next block
    listCode(first, end);

    chainCounter = 0;
    callDepth = 0;
    halted = false;
    ip = first;
    while (ip < end)
    {
        const ChainEnd how = runChain(kStoppedMessage);
        if (how == ChainEnd::Missing)
            HB_STD::debugPrint("stopped machine after missing callback in %d\n", ip);
        // A handler that ends a chain leaves ip on its own instruction, so the step past it is
        // taken here.
        if (how != ChainEnd::Ended || !countChain(kStoppedMessage)) break;
        ++ip;
    }
    // Whatever ended the run, ip becomes the write position again. Left on some instruction inside
    // the block, it would make the next block overwrite existing code.
    ip = end;
    return textPos;
}

bool HB_ScriptMachine::countChain(const char* limitMessage)
{
    // The counter is compared before it is raised: 100000 calls give true, the next one and those
    // after it in the same run give false.
    if (chainCounter++ < kChainLimit) return true;
    HB_STD::debugPrint(limitMessage);
    return false;
}

HB_ScriptMachine::ChainEnd HB_ScriptMachine::runChain(const char* limitMessage)
{
    // A chain that never ends (a loop without statements) counts as one chain per kCodeSize
    // instructions, so the chain limit still stops it.
    int32_t steps = 0;
    for (;;)
    {
        // Handlers set ip themselves, so its range is tested before each dispatch. The stop
        // instruction is caught here too, by its null handler.
        if (ip < 0 || ip >= kCodeSize || code[ip].handler == nullptr) return ChainEnd::Missing;
        if (!code[ip].handler(*this)) return halted ? ChainEnd::Halted : ChainEnd::Ended;
        // The flag is looked at after either return value, so a halt set inside a handler wins
        // over a handler that asks to go on.
        if (halted) return ChainEnd::Halted;
        if (++steps < kCodeSize) continue;
        steps = 0;
        if (!countChain(limitMessage))
        {
            halted = true;
            return ChainEnd::Halted;
        }
    }
}

// Runs the body in a nested loop and leaves ip behind the call, so that the calling chain goes on.
// Registers below A and B hold values the caller still needs. With A = 2 and B = 1, f0, f1 and i0
// are saved, arguments are read from f2 and i1 upward, and a float result moves from f0 to f2.
bool HB_ScriptMachine::callScriptFunction()
{
    const HB_Instruction call = code[ip];
    const auto* symbol = static_cast<const HB_Symbol*>(call.operand.p);
    if (callDepth >= kMaxCallDepth)
    {
        HB_STD::debugPrint("stopped machine after %d nested function calls\n", kMaxCallDepth);
        halted = true;
        return false;
    }
    // Every live register of the caller is kept, not only the first 32.
    float savedF[kRegisters];
    int32_t savedI[kRegisters];
    std::memcpy(savedF, fRegs, sizeof(float) * call.A);
    std::memcpy(savedI, iRegs, sizeof(int32_t) * call.B);

    const int32_t count = symbol->count < HB_Symbol::kMaxLetters ? symbol->count : HB_Symbol::kMaxLetters;
    // Parameters live in fixed variable slots, so a recursive call writes to the same ones. Their
    // old contents wait here until the body is done; floats are kept as raw bits, without
    // conversion.
    int32_t savedParams[HB_Symbol::kMaxLetters] = {};
    int fa = call.A;
    int ib = call.B;
    for (int k = 1; k < count; ++k)
    {
        const char letter = symbol->signature[k];
        const HB_VarRecord* param = symbol->parameters[k];
        if (letter != 'F' && letter != 'I')
        {
            HB_STD::debugPrint("ERROR: unknown ObjFunc Attribute '%c' on execution\n", letter);
            continue;
        }
        if (!param) continue;
        const int32_t index = param->index & (HB_VariableStore::kScalars - 1);
        if (letter == 'F' && param->type == 0)
        {
            std::memcpy(&savedParams[k], &vars.floatValues[index], 4);
            vars.floatValues[index] = fRegs[fa++ & kRegMask];
        }
        else if (letter == 'I' && param->type == 1)
        {
            savedParams[k] = vars.intValues[index];
            vars.intValues[index] = iRegs[ib++ & kRegMask];
        }
    }

    const int32_t callAt = ip;
    ++callDepth;
    ip = symbol->start;
    for (;;)
    {
        // A body may begin with the return instruction, so this is tested before a chain is run.
        if (ip >= 0 && ip < kCodeSize && code[ip].opcode == HB_Opcode::kRts) break;
        const ChainEnd how = runChain(kReturningMessage);
        if (how == ChainEnd::Missing)
            HB_STD::debugPrint("returning from function after missing callback in %d\n", ip);
        // Reaching the limit at this point only leaves the function. The counter is then past the
        // limit, so the caller's loop stops as well when its current chain ends.
        if (how != ChainEnd::Ended || !countChain(kReturningMessage)) break;
        if (code[ip].opcode == HB_Opcode::kRts) break;
        ++ip;
    }
    --callDepth;

    // The result must move before the saved registers come back, because restoring them overwrites
    // register 0 whenever A or B is above 0.
    if (symbol->signature[0] == 'F')
        fRegs[call.A] = fRegs[0];
    else if (symbol->signature[0] == 'I')
        iRegs[call.B] = iRegs[0];
    else
        HB_STD::debugPrint("ERROR: unknown ObjFunc Attribute '%c' on execution\n", symbol->signature[0]);
    std::memcpy(fRegs, savedF, sizeof(float) * call.A);
    std::memcpy(iRegs, savedI, sizeof(int32_t) * call.B);
    for (int k = 1; k < count; ++k)
    {
        const HB_VarRecord* param = symbol->parameters[k];
        if (!param) continue;
        const int32_t index = param->index & (HB_VariableStore::kScalars - 1);
        if (symbol->signature[k] == 'F' && param->type == 0)
            std::memcpy(&vars.floatValues[index], &savedParams[k], 4);
        else if (symbol->signature[k] == 'I' && param->type == 1)
            vars.intValues[index] = savedParams[k];
    }
    ip = callAt;
    // On a halt ip stays on the call and false ends the enclosing chain, so each outer call also
    // restores its registers and parameters on the way out.
    if (halted) return false;
    ++ip;
    return true;
}

// Float and integer arguments are counted separately. For the signature "FFIF" the arguments come
// from f[A], i[B] and f[A+1], and the result then replaces f[A].
bool HB_ScriptMachine::callObjectMethod()
{
    const HB_Instruction& call = code[ip];
    auto* method = static_cast<HBM_ObjectMethod*>(call.operand.p);
    method->loadIndexValues(iRegs);
    int fa = call.A;
    int ib = call.B;
    const int32_t count =
        method->count < HBM_ObjectMethod::kMaxLetters ? method->count : HBM_ObjectMethod::kMaxLetters;
    for (int k = 1; k < count; ++k)
    {
        const char letter = method->signature[k];
        if (letter == 'F')
            method->arguments[k - 1].f = fRegs[fa++ & kRegMask];
        else if (letter == 'I' || letter == 'f' || letter == 'i')
            method->arguments[k - 1].i = iRegs[ib++ & kRegMask];
        else
            HB_STD::debugPrint("ERROR: unknown ObjFunc Attribute '%c' on execution\n", letter);
    }
    if (method->signature[0] == 'F')
        fRegs[call.A] = method->invokeFloat(*this);
    else if (method->signature[0] == 'I')
        iRegs[call.B] = method->invokeInt(*this);
    ++ip;
    return !halted;
}

void HB_ScriptMachine::listCode(int32_t first, int32_t end) const
{
    std::string listing;
    char row[96];
    for (int32_t n = first; n < end; ++n)
    {
        const HB_Instruction& in = code[n];
        const char* name = opcodeInfo(in.opcode).name;
        // Branch operands are relative to the branch itself: an offset of 5 at instruction 10 is
        // listed as "5 (15)".
        if (in.opcode == HB_Opcode::kBranch || in.opcode == HB_Opcode::kBranchTrue ||
            in.opcode == HB_Opcode::kBranchFalse)
            HB_STD::sprintv(row, "%d:\t %s %d (%d)\n", n, name, in.operand.i, n + in.operand.i);
        else if (in.opcode == HB_Opcode::kEndOfLine)
            HB_STD::sprintv(row, "%d:\t eol\n", n);
        else
            HB_STD::sprintv(row, "%d:\t %d %s %d\n", n, in.A, name, in.B);
        listing += row;
    }
    HB_STD::debugPrintText(listing);
}
