// The code writer: one statement's token list (PreCode) becomes register instructions.
#include "Core/Log/HB_STD_Log.h"
#include "Script/HB_ScriptMachine.h"

namespace
{

constexpr uint8_t kPrefixKind = 17;

bool isIntKind(int kind)
{
    return kind == 1 || kind == 3 || kind == 5 || kind == 7 || kind == 9 || kind == 13 || kind == 15;
}
// Whole float arrays travel as their array number, in an integer register.
bool usesIntRegister(int kind)
{
    return isIntKind(kind) || kind == 4;
}
// Whole arrays (4 and 5) are left out: their register holds an array number, so combineLevels
// writes no operation with one on the left.
bool holdsValue(int kind)
{
    return kind <= 3 || (kind >= 6 && kind <= 9) || (kind >= 12 && kind <= 15);
}
// Constants (6 and 7) are missing because a prefix on them is folded into their load instead of
// becoming an instruction.
bool isLoadedValue(int kind)
{
    return kind <= 3 || kind == 8 || kind == 9 || (kind >= 12 && kind <= 15);
}
// These kinds have a place to write back to; constants and values that exist only in a register
// have none.
bool isStorableKind(int kind)
{
    return kind <= 3 || kind == 8 || kind == 9;
}
int precedenceOf(int op)
{
    return opcodeInfo(op).precedence;
}
int operandKindOf(int op)
{
    return opcodeInfo(op).kind;
}

// One writeLine call; the first error stops all further writing.
struct MachineCodeWriter
{
    HB_ScriptMachine& m;
    int32_t error = 0;
    // Code store index of each token's load, or -1 where none was written. It is filled for the
    // tokens of the current call, and applyPrefixes uses it to reach a constant's operand.
    int32_t loadAt[HB_ScriptMachine::kTokens];

    int32_t emit(int op, int kind, int a, int b, HB_Operand operand)
    {
        if (error) return -1;
        const int32_t at = m.emit(static_cast<uint8_t>(op), static_cast<uint8_t>(kind), a, b, operand);
        if (at < 0) error = at;
        return at;
    }
    int32_t reg(bool isInt)
    {
        const int32_t r = m.allocateRegister(isInt);
        if (r < 0 && !error)
        {
            HB_STD::debugPrint("ERROR: statement needs more than %d %s registers in Line %d\n",
                               HB_ScriptMachine::kRegisters, isInt ? "integer" : "float", m.line);
            error = isInt ? HB_ScriptError::kTooManyIntRegisters : HB_ScriptError::kTooManyFloatRegisters;
        }
        // After a failure register 0 is returned so that the caller can carry on with a valid
        // index; the error that is set keeps emit from writing anything more.
        return r < 0 ? 0 : r;
    }

    void load(int p);
    void applyPrefixes(int start, int p);
    void store(const HB_PreCodeToken& t);
    void combineLevels(int start, int end);
    void postfixes(int start, int end);
    void moveResults(int start, int end, HB_ResultEntry* result);
};

void MachineCodeWriter::load(int p)
{
    HB_PreCodeToken& t = m.preCode[p];
    // Indexed by token kind. Whole arrays (4 and 5) load their array number like an integer
    // constant.
    static const int kLoadOps[10] = {HB_Opcode::kLoadF,      HB_Opcode::kLoadI,      HB_Opcode::kLoadFArray,
                                     HB_Opcode::kLoadIArray, HB_Opcode::kLoadConstI, HB_Opcode::kLoadConstI,
                                     HB_Opcode::kLoadConstF, HB_Opcode::kLoadConstI, HB_Opcode::kLoadObjF,
                                     HB_Opcode::kLoadObjI};
    if (t.kind == 14 || t.kind == 15) return; // already in a register
    if (t.kind > 9)
    {
        HB_STD::debugPrint("BUG: Can't load specified type %d\n", t.kind);
        return;
    }
    t.reg = static_cast<uint8_t>(reg(usesIntRegister(t.kind)));
    loadAt[p] = emit(kLoadOps[t.kind], t.kind, t.reg, t.indexRegister, t.value);
}

// Folds a prefix operator into a constant's load.
void foldPrefix(HB_Instruction& load, int kind, int op)
{
    HB_Operand& v = load.operand;
    if (kind == 6)
    {
        if (op == HB_Opcode::kPreInc) v.f += 1.f;
        if (op == HB_Opcode::kPreDec) v.f -= 1.f;
        if (op == HB_Opcode::kNegate) v.f = -v.f;
        if (op == HB_Opcode::kNot) v.f = v.f != 0.f ? 1.f : 0.f;
        return;
    }
    // The arithmetic is unsigned because signed overflow is undefined: incrementing 2147483647
    // wraps to -2147483648, and negating -2147483648 gives the same number again.
    const uint32_t u = static_cast<uint32_t>(v.i);
    if (op == HB_Opcode::kPreInc) v.i = static_cast<int32_t>(u + 1u);
    if (op == HB_Opcode::kPreDec) v.i = static_cast<int32_t>(u - 1u);
    if (op == HB_Opcode::kNegate) v.i = static_cast<int32_t>(0u - u);
    if (op == HB_Opcode::kNot) v.i = v.i == 0 ? 1 : 0;
}

// Works outward from the operand, nearest prefix first. In -++a the increment is applied and
// stored in a, then the negation changes the register alone.
void MachineCodeWriter::applyPrefixes(int start, int p)
{
    const HB_PreCodeToken& t = m.preCode[p];
    for (int q = p - 1; q >= start && precedenceOf(m.preCode[q].op) == 4; --q)
    {
        HB_PreCodeToken& marker = m.preCode[q];
        if (isLoadedValue(t.kind))
        {
            // The integer form of a one-operand operation follows its float form, so negating an
            // integer uses opcode 30 instead of 29.
            emit(marker.op + (isIntKind(t.kind) ? 1 : 0), t.kind, t.reg, 0, HB_Operand{});
            if (operandKindOf(marker.op) == 4 && isStorableKind(t.kind)) store(t);
        }
        else if ((t.kind == 6 || t.kind == 7) && loadAt[p] >= 0 && !error)
            foldPrefix(m.code[loadAt[p]], t.kind, marker.op);
        else
            HB_STD::debugPrint("WARNING: Prefixing non-Value Type in Line %d\n", m.line);
        // The marker now names the operand's register, since writeLine filled it in before that
        // register was allocated.
        marker.reg = t.reg;
    }
}

void MachineCodeWriter::store(const HB_PreCodeToken& t)
{
    static const int kStoreOps[10] = {HB_Opcode::kStoreF,
                                      HB_Opcode::kStoreI,
                                      HB_Opcode::kStoreFArray,
                                      HB_Opcode::kStoreIArray,
                                      0,
                                      0,
                                      0,
                                      0,
                                      HB_Opcode::kStoreObjF,
                                      HB_Opcode::kStoreObjI};
    if (isStorableKind(t.kind))
        emit(kStoreOps[t.kind], t.kind, t.reg, t.indexRegister, t.value);
    else if (t.kind == 14 || t.kind == 15)
        HB_STD::debugPrint("WARNING: Can't store a Result Code\n");
}

// Binary operators level by level, each level left to right (assignments included).
void MachineCodeWriter::combineLevels(int start, int end)
{
    // A lower level binds tighter and is finished first. In a + b * c, b takes in c at the level
    // of *, and a takes in b at the later level of +. Staying on the same j while its new operator
    // has the same level makes a - b - c come out as (a - b) - c.
    for (int level = 5; level <= 12; ++level)
    {
        for (int j = start; j <= end; ++j)
        {
            HB_PreCodeToken& tj = m.preCode[j];
            while (precedenceOf(tj.op) == level)
            {
                int k = j + 1;
                // Skips prefix markers and tokens already merged into their left neighbour, whose
                // operator is "done" with precedence 0, to find the token that holds the right
                // operand.
                while (k <= end && precedenceOf(m.preCode[k].op) < level)
                    ++k;
                if (k > end) break;
                HB_PreCodeToken& tk = m.preCode[k];
                if (holdsValue(tj.kind))
                {
                    const bool leftInt = isIntKind(tj.kind);
                    int form = leftInt ? 1 : 0;
                    // Picks one of the four consecutive forms. Float + integer gives 53 + 2 = 55,
                    // integer * float gives 41 + 3 = 44. The left token's register is also the
                    // destination, so the left type decides the type of the result.
                    if (opcodeInfo(tj.op).twoOperand && leftInt != usesIntRegister(tk.kind)) form += 2;
                    emit(tj.op + form, tj.kind, tj.reg, tk.reg, tj.value);
                }
                if (operandKindOf(tj.op) == 2 || operandKindOf(tj.op) == 3) store(tj);
                // j keeps its own index register: a chained assignment stores into the same element.
                tj.op = tk.op;
                tk.op = HB_Opcode::kDone;
            }
        }
    }
}

// Runs after combineLevels, so the binary operations stand earlier in the code and have used their
// registers before the step is applied. Operands without a place to store to get no instruction.
void MachineCodeWriter::postfixes(int start, int end)
{
    for (int p = start; p <= end; ++p)
    {
        HB_PreCodeToken& t = m.preCode[p];
        if (precedenceOf(t.op) != 1) continue;
        if (isStorableKind(t.kind))
        {
            emit(t.op + (isIntKind(t.kind) ? 1 : 0), t.kind, t.reg, 0, HB_Operand{});
            store(t);
        }
        t.op = HB_Opcode::kDone;
    }
}

// Puts each list item into the next free register of the type its entry asks for. Starting from
// free counters of 0, entries float, integer, float land in f0, i0 and f1, the consecutive order
// in which the call code reads its arguments.
void MachineCodeWriter::moveResults(int start, int end, HB_ResultEntry* result)
{
    if (result[0].kind == HB_ResultEntry::kFirstOperandType)
        result[0].kind = isIntKind(m.preCode[start].kind) ? 1 : 0;
    int e = 0;
    for (int p = start; p <= end; ++p)
    {
        const HB_PreCodeToken& t = m.preCode[p];
        if (t.op != HB_Opcode::kListEnd && t.op != HB_Opcode::kListSeparator) continue;
        HB_ResultEntry& entry = result[e];
        if (entry.kind == HB_ResultEntry::kEnd) return; // more items than expected: the caller counts them
        // Entry kinds 2 and 3 count as integer here because a whole array is passed by its number.
        const bool wantInt = entry.kind != 0;
        if (entry.kind == 2 && t.kind != 4) HB_STD::debugPrint("WARNING: expected float[]\n");
        if (entry.kind == 3 && t.kind != 5) HB_STD::debugPrint("WARNING: expected int[]\n");
        const int32_t r = reg(wantInt);
        if (wantInt != usesIntRegister(t.kind))
            emit(wantInt ? HB_Opcode::kMoveIF : HB_Opcode::kMoveFI, 16, r, t.reg, HB_Operand{});
        else if (r != t.reg)
            emit(wantInt ? HB_Opcode::kMoveII : HB_Opcode::kMoveFF, 16, r, t.reg, HB_Operand{});
        entry.reg = r;
        // The last entry is kept for further items, each of which gets a register of its own; the
        // entry then names the register of the latest one.
        if (result[e + 1].kind != HB_ResultEntry::kEnd) ++e;
    }
}

} // namespace

// Loads the operands, applies prefixes, binary operators and postfixes, then moves the results.
// Tokens before startPointer are left untouched, so a part of a statement can be written while the
// tokens in front of it wait.
int32_t HB_ScriptMachine::writeLine(int32_t startPointer, HB_ResultEntry* result)
{
    const int start = startPointer < 0 ? 0 : startPointer;
    const int end = PrePointer < kTokens ? PrePointer : kTokens - 1;
    MachineCodeWriter w{*this, 0, {}};
    const int32_t savedF = f_ix;
    const int32_t savedI = i_ix;

    // Prefix markers take over the operand after them; separators keep one register of each type
    // free so that moving the items into their result registers never overwrites a later item.
    for (int p = end - 1; p >= start; --p)
    {
        // Going backwards lets a row of prefixes fill up from the inside: in - - b the second
        // marker copies b and the first then copies the second.
        HB_PreCodeToken& t = preCode[p];
        if (t.kind == kPrefixKind)
        {
            const HB_PreCodeToken& after = preCode[p + 1];
            t.kind = after.kind;
            t.value = after.value;
            t.indexRegister = after.indexRegister;
            t.reg = after.reg;
        }
        if (t.op == HB_Opcode::kListSeparator)
        {
            // Take an integer item and a float item that are both wanted as floats. Without the
            // reserve they would load into i0 and f0, and converting the first into f0 would
            // destroy the second. With it they load into i1 and f1, the first goes to f0 and the
            // second is already in place.
            w.reg(false);
            w.reg(true);
        }
    }
    for (int p = start; p <= end; ++p)
    {
        w.loadAt[p] = -1;
        HB_PreCodeToken& t = preCode[p];
        if (precedenceOf(t.op) == 4) continue;
        // Operators that read their left operand need it loaded. A plain assignment (kind 2) only
        // needs a register to receive the new value, so no load is written for it.
        const int kind = operandKindOf(t.op);
        if (kind == 1 || kind == 3 || kind == 4)
            w.load(p);
        else if (kind == 2)
            t.reg = static_cast<uint8_t>(w.reg(usesIntRegister(t.kind)));
        w.applyPrefixes(start, p);
    }
    w.combineLevels(start, end);
    w.postfixes(start, end);
    // Setting the counters back before the results are moved lets these start at the first
    // register that was free on entry. With a result list its registers stay allocated afterwards;
    // without one the statement leaves none in use.
    f_ix = savedF;
    i_ix = savedI;
    if (result) w.moveResults(start, end, result);
    for (int p = start; p <= end; ++p)
    {
        HB_PreCodeToken& t = preCode[p];
        // An assignment still pending here found no right operand in the list, so the token's
        // register is stored as it stands.
        if (operandKindOf(t.op) == 2 || operandKindOf(t.op) == 3) w.store(t);
        t.op = HB_Opcode::kDone;
    }
    // The list shrinks back to where this part began, so the same slots serve the next tokens.
    PrePointer = start;
    return w.error;
}
