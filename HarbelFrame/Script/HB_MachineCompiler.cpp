/*
 * Compiles script text in one pass into the machine's token array preCode and hands each finished
 * statement or list to writeLine. step() handles one piece of text at a time and returns
 * kContinue, kFinish or a negative error that ends the compile. Position, line, tokens and scopes
 * live in the shared HB_ScriptMachine, so a nested compiler continues in the text and token slot
 * where the outer one stopped. A token pairs an operand with the operator behind it: the operand
 * fills the slot, then setOperator adds the operator and opens the next.
 */
#include "Script/HB_MachineCompiler.h"

#include "Core/Log/HB_STD_Log.h"
#include "Script/HB_ScriptMachine.h"

namespace
{

// Marks a slot without an operand; the checks for a missing operand test for this kind.
constexpr uint8_t kKindEmpty = 25;
// Fills the operand place of a prefix operator, which has nothing on its left.
constexpr uint8_t kKindPrefix = 17;

// The kinds that may stand left of an assignment or take a postfix ++ or --.
bool isStorable(int kind)
{
    return kind <= 3 || kind == 8 || kind == 9;
}
// The kinds accepted as an item of an initializer list; 14 and 15 are those openParenthesis gives
// to its result.
bool isValueKind(int kind)
{
    return kind <= 3 || (kind >= 6 && kind <= 9) || kind == 14 || kind == 15;
}
bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool isSourceDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Keeps the compiler's recursion bounded: deeply nested text fails instead of exhausting the stack.
struct NestingGuard
{
    HB_ScriptMachine& m;
    explicit NestingGuard(HB_ScriptMachine& machine) : m(machine) { ++m.nesting; }
    ~NestingGuard() { --m.nesting; }
    bool tooDeep() const { return m.nesting > HB_ScriptMachine::kMaxNesting; }
};

} // namespace

int32_t Compile_Scope(HB_ScriptMachine& machine, const char* text, int32_t mode, HB_ResultEntry* result)
{
    // Only the text pointer is set here. Compilation starts at the machine's current textPos,
    // which lets a nested call carry on in the same text.
    machine.text = text;
    NestingGuard guard(machine);
    if (guard.tooDeep())
    {
        HB_STD::debugPrint("ERROR: script nested deeper than %d levels in Line %d\n",
                           HB_ScriptMachine::kMaxNesting, machine.line);
        return HB_ScriptError::kNestingTooDeep;
    }
    HB_MachineCompiler compiler(machine, mode, result);
    return compiler.compile();
}

HB_MachineCompiler::HB_MachineCompiler(HB_ScriptMachine& machine, int32_t mode, HB_ResultEntry* result)
    : m(machine), mMode(mode), mResult(result)
{
}

// Returns the number of characters consumed, or the negative error of the step that failed.
int32_t HB_MachineCompiler::compile()
{
    m.NumArguments = 0;
    if (mMode == kScript)
    {
        // Only a whole script resets the shared state; in a nested scope this would discard the
        // tokens of the statement around it.
        m.PrePointer = 0;
        m.f_ix = 0;
        m.i_ix = 0;
        m.inFunction = 0;
        m.inLoop = 0;
        m.definingFunction = nullptr;
    }
    if (mMode == kScript || mMode == kStatement) slot() = HB_PreCodeToken{kKindEmpty, 0, 0, 0, {}};
    mEntryPos = m.textPos;
    // Remembered so that closeBlock refuses a '}' for a scope opened before this compile, and
    // statement mode can tell when its own blocks are closed.
    mEntryDepth = m.vars.depth;
    mStart = m.PrePointer;
    for (;;)
    {
        const int32_t r = step();
        if (r < 0) return r;
        if (r == kFinish) return m.textPos - mEntryPos;
    }
}

char HB_MachineCompiler::peek(int offset) const
{
    const int32_t at = m.textPos + offset;
    // Outside the text this gives '\0', so lookahead near the end needs no check of its own and
    // step() sees the limit as the end of the text.
    return at >= 0 && at < m.textLimit ? m.text[at] : '\0';
}

void HB_MachineCompiler::skipBlanks()
{
    while (peek() == ' ' || peek() == '\t')
        ++m.textPos;
}

void HB_MachineCompiler::skipWhitespace()
{
    for (;;)
    {
        const char c = peek();
        if (c == ' ' || c == '\t')
            ++m.textPos;
        else if (c == '\n' || c == '\r')
            newLine();
        else
            return;
    }
}

void HB_MachineCompiler::newLine()
{
    const char c = peek();
    ++m.textPos;
    const char n = peek();
    // "\r\n" and "\n\r" count as one line break, but "\n\n" as two.
    if ((c == '\r' && n == '\n') || (c == '\n' && n == '\r')) ++m.textPos;
    ++m.line;
}

// "//" to the end of the line, "/*" to "*/"; a byte of 128 or above also ends a comment.
void HB_MachineCompiler::skipComment()
{
    const bool block = peek(1) == '*';
    m.textPos += 2;
    for (;;)
    {
        const char c = peek();
        if (c == '\0' || static_cast<unsigned char>(c) >= 128) return;
        // The line break stays unread, so that step() counts the line.
        if (!block && (c == '\n' || c == '\r')) return;
        if (block && c == '*' && peek(1) == '/')
        {
            m.textPos += 2;
            return;
        }
        if (c == '\n' || c == '\r')
            newLine();
        else
            ++m.textPos;
    }
}

int32_t HB_MachineCompiler::step()
{
    const char c = peek();
    // Where char is signed, a byte of 128 or above would be negative and pass the test for control
    // characters below.
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c)
    {
    case '\0':
        if (mMode == kScript || mMode == kStatement) return kFinish; // an unfinished statement is dropped
        // The text ended inside a parenthesis, index or list that is still open.
        return -50;
    case ' ':
    case '\t':
        ++m.textPos;
        return kContinue;
    case '\n':
    case '\r':
        newLine();
        return kContinue;
    case '"':
        HB_STD::debugPrint("oh, a constant integer array");
        ++m.textPos;
        return kContinue;
    case '\'':
        HB_STD::debugPrint("oh, an integer constant");
        ++m.textPos;
        return kContinue;
    case '?':
        // "?>" ends a whole script and is consumed; in any nested mode it is an error.
        if (peek(1) == '>')
        {
            if (mMode != kScript) return -50;
            m.textPos += 2;
            return kFinish;
        }
        HB_STD::debugPrint("Conditional Operator not yet implemented. Line %d\n", m.line);
        ++m.textPos;
        return kContinue;
    case '(':
        return openParenthesis();
    case ')':
        if (mMode != kParenthesis && mMode != kArguments) return -24;
        return closeList();
    case '[':
        return -6;
    case ']':
        if (mMode != kIndex) return -17;
        return closeList();
    case '{':
        return openBlock();
    case '}':
        if (mMode == kInitializer) return closeList();
        return closeBlock();
    case ',':
        return separator();
    case ';':
        return endStatement();
    case '.':
        if (isSourceDigit(peek(1))) return compileNumber();
        return -25;
    default:
        break;
    }
    if (u < 32 || u == 127)
    {
        HB_STD::debugPrint("Ouch, read character %d on line %d\n", static_cast<int>(u), m.line);
        HB_STD::debugPrint("ERROR: Unknown instruction in Line %d: '%c'\n", m.line, c);
        ++m.textPos;
        return kContinue;
    }
    if (isIdentifierStart(c)) return compileName();
    if (isSourceDigit(c)) return compileNumber();
    // Must be tested before the operators, or "//" would be taken as a division.
    if (c == '/' && (peek(1) == '/' || peek(1) == '*'))
    {
        skipComment();
        return kContinue;
    }
    if (c == '*' || c == '/' || c == '+' || c == '-' || c == '<' || c == '>' || c == '=' || c == '!')
        return operatorChar(c);
    HB_STD::debugPrint("ERROR: Unknown instruction in Line %d: '%c'\n", m.line, c);
    ++m.textPos;
    return kContinue;
}

// ---- tokens --------------------------------------------------------------------------------

HB_PreCodeToken& HB_MachineCompiler::slot()
{
    return m.preCode[m.PrePointer];
}

bool HB_MachineCompiler::slotEmpty() const
{
    return m.preCode[m.PrePointer].kind == kKindEmpty;
}

// True while nothing has been read since mStart; this is how ";" is known as an empty statement
// and "()" as an empty list.
bool HB_MachineCompiler::atStatementStart() const
{
    return m.PrePointer == mStart && slotEmpty();
}

bool HB_MachineCompiler::prefixPending() const
{
    return slotEmpty() && m.PrePointer > mStart && m.preCode[m.PrePointer - 1].kind == kKindPrefix;
}

int32_t HB_MachineCompiler::openNext()
{
    // Checked before the pointer moves, so that slot() stays inside preCode.
    if (m.PrePointer + 1 >= HB_ScriptMachine::kTokens)
    {
        HB_STD::debugPrint("ERROR: more than %d tokens in one statement in Line %d\n",
                           HB_ScriptMachine::kTokens, m.line);
        return HB_ScriptError::kTooManyTokens;
    }
    ++m.PrePointer;
    slot() = HB_PreCodeToken{kKindEmpty, 0, 0, 0, {}};
    return kContinue;
}

// Completes the current token and opens an empty one: "a + b * c;" becomes {a, +}, {b, *}, {c,
// end}.
int32_t HB_MachineCompiler::setOperator(uint8_t op)
{
    slot().op = op;
    return openNext();
}

// ---- operators -------------------------------------------------------------------------------

int32_t HB_MachineCompiler::operatorChar(char c)
{
    const char n = peek(1);
    switch (c)
    {
    case '*':
        if (slotEmpty()) return -32;
        if (n == '=') return assignment(HB_Opcode::kMulAssign, 2);
        ++m.textPos;
        return setOperator(HB_Opcode::kMul);
    case '/':
        if (slotEmpty()) return -33;
        if (n == '=') return assignment(HB_Opcode::kDivAssign, 2);
        ++m.textPos;
        return setOperator(HB_Opcode::kDiv);
    case '+':
    case '-':
        return plusOrMinus(c);
    case '<':
    case '>':
    {
        const bool less = c == '<';
        // n was read before the position moves, so the tests below still see the character behind
        // the operator.
        m.textPos += (n == c || n == '=') ? 2 : 1;
        if (n == c) return setOperator(less ? HB_Opcode::kShiftLeft : HB_Opcode::kShiftRight);
        if (n == '=') return setOperator(less ? HB_Opcode::kLessEqual : HB_Opcode::kGreaterEqual);
        return setOperator(less ? HB_Opcode::kLess : HB_Opcode::kGreater);
    }
    case '=':
        if (n == '=')
        {
            if (slotEmpty()) return -42;
            m.textPos += 2;
            return setOperator(HB_Opcode::kEqual);
        }
        return assignment(HB_Opcode::kAssign, 1);
    default: // '!'
        // Without an operand on its left '!' is the prefix operator; behind an operand only "!="
        // is valid.
        if (slotEmpty())
        {
            ++m.textPos;
            return prefix(HB_Opcode::kNot);
        }
        if (n != '=') return -59;
        m.textPos += 2;
        return setOperator(HB_Opcode::kNotEqual);
    }
}

int32_t HB_MachineCompiler::plusOrMinus(char c)
{
    const bool plus = c == '+';
    const char n = peek(1);
    // The doubled sign is tested first: "a--b" begins with a postfix decrement, while "a - -b"
    // subtracts a negated b.
    if (n == c)
    {
        m.textPos += 2;
        if (slotEmpty()) return prefix(plus ? HB_Opcode::kPreInc : HB_Opcode::kPreDec);
        return postfix(plus ? HB_Opcode::kPostInc : HB_Opcode::kPostDec);
    }
    if (n == '=') return assignment(plus ? HB_Opcode::kAddAssign : HB_Opcode::kSubAssign, 2);
    if (slotEmpty())
    {
        // There is no unary plus; a lone '+' needs a left operand.
        if (plus) return -30;
        ++m.textPos;
        return prefix(HB_Opcode::kNegate);
    }
    ++m.textPos;
    return setOperator(plus ? HB_Opcode::kAdd : HB_Opcode::kSub);
}

int32_t HB_MachineCompiler::assignment(uint8_t op, int length)
{
    if (slotEmpty()) return -42;
    const int kind = slot().kind;
    // Kinds 4 and 5 take a list instead of an expression, and only with a plain '='; with "+=" and
    // the like they fail the test below.
    if (op == HB_Opcode::kAssign && (kind == 4 || kind == 5))
    {
        m.textPos += length;
        return arrayInitializer();
    }
    if (!isStorable(kind)) return -31;
    m.textPos += length;
    mDeclType = kNoDeclaration; // after '=' the declaration is over
    return setOperator(op);
}

int32_t HB_MachineCompiler::postfix(uint8_t op)
{
    if (!isStorable(slot().kind)) return -29;
    // Copied before setOperator moves on to an empty slot. "x++ + 1" becomes {x, post-increment},
    // {x, +}, {1, ...}; the copy's operator is cleared because its own is still to come.
    HB_PreCodeToken copy = slot();
    copy.op = 0;
    const int32_t r = setOperator(op);
    if (r < 0) return r;
    slot() = copy; // the expression goes on with the old value
    return kContinue;
}

// The operator gets a token of its own and the operand follows in the next: "-a" becomes {prefix,
// negate}, {a, ...}.
int32_t HB_MachineCompiler::prefix(uint8_t op)
{
    slot().kind = kKindPrefix;
    return setOperator(op);
}

// ---- punctuation -----------------------------------------------------------------------------

int32_t HB_MachineCompiler::openParenthesis()
{
    if (!slotEmpty())
    {
        HB_STD::debugPrint("Parenthesis on ByteCodeType %d\n", slot().kind);
        return -21;
    }
    if (slot().op > 1)
    {
        HB_STD::debugPrint("Err: PreCode[ %d ].opcode = %d - %s\n", m.PrePointer, slot().op,
                           opcodeInfo(slot().op).name);
        return -22;
    }
    ++m.textPos;
    // The nested compiler works up to the matching ')' and leaves the type and register of its
    // value in the first entry.
    HB_ResultEntry result[2] = {{HB_ResultEntry::kFirstOperandType, 0}, {HB_ResultEntry::kEnd, 0}};
    const int32_t r = Compile_Scope(m, m.text, kParenthesis, result);
    if (r < 0) return r;
    // The whole parenthesis now counts as one operand held in that register: in "(a + b) * c" the
    // '*' finds it in the slot like a plain name.
    slot() = HB_PreCodeToken{
        static_cast<uint8_t>(result[0].kind == 1 ? 15 : 14), 0, static_cast<uint8_t>(result[0].reg), 0, {}};
    return kContinue;
}

// ')' of modes 4 and 7, ']' of mode 3, '}' of mode 6.
int32_t HB_MachineCompiler::closeList()
{
    ++m.textPos;
    // An empty parenthesis or index is an error, but an empty argument list or initializer is
    // valid and counts 0 items.
    if (atStatementStart())
    {
        if (mMode == kParenthesis) return -55;
        if (mMode == kIndex) return -18;
        m.NumArguments = 0;
        return kFinish;
    }
    if (!mResult) return -18;
    if (mMode == kInitializer && !isValueKind(slot().kind)) return -41;
    slot().op = HB_Opcode::kListEnd;
    // One item more than there are separators: "(1, 2, 3)" has two, so 3. The scan starts at
    // mStart to leave out the tokens of the surrounding statement.
    int32_t items = 1;
    for (int32_t p = mStart; p < m.PrePointer; ++p)
        if (m.preCode[p].op == HB_Opcode::kListSeparator) ++items;
    const int32_t r = m.writeLine(mStart, mResult);
    if (r < 0) return r;
    m.NumArguments = items;
    return kFinish;
}

int32_t HB_MachineCompiler::separator()
{
    if (mMode != kInitializer && mMode != kArguments) return -39;
    if (!mResult) return -40;
    // An empty slot is not a value kind either, so "{1,,2}" is refused here and "{1,}" in
    // closeList.
    if (mMode == kInitializer && !isValueKind(slot().kind)) return -41;
    ++m.textPos;
    return setOperator(HB_Opcode::kListSeparator);
}

int32_t HB_MachineCompiler::endStatement()
{
    if (mMode != kScript && mMode != kStatement) return -28;
    ++m.textPos;
    mDeclType = kNoDeclaration;
    // A lone ';' writes no code, not even a line entry.
    if (!atStatementStart())
    {
        slot().op = HB_Opcode::kListEnd;
        int32_t r = m.writeLine(mStart, mMode == kStatement ? mResult : nullptr);
        HB_Operand line{};
        line.i = m.line;
        // Follows the statement's code with its line number, and only if that code was written
        // without error.
        if (r == 0) r = m.emit(HB_Opcode::kEndOfLine, 16, 0, 0, line);
        if (r < 0) return r;
    }
    // Tokens serve one statement only: rewinding lets the next one reuse the slots, so kTokens
    // limits a statement and not the script.
    m.PrePointer = mStart;
    slot() = HB_PreCodeToken{kKindEmpty, 0, 0, 0, {}};
    m.f_ix = 0;
    m.i_ix = 0;
    // In statement mode "a;" ends here, but in "{ a; b; }" the scope is still open at each ';' and
    // the closing '}' ends it.
    return mMode == kStatement && m.vars.depth == mEntryDepth ? kFinish : kContinue;
}

int32_t HB_MachineCompiler::openBlock()
{
    if ((mMode != kScript && mMode != kStatement) || !atStatementStart())
    {
        // Arrays go to arrayInitializer before their '{' is read, so a '{' behind '=' belongs to a
        // target that takes no list and gets its own error code.
        const bool afterAssignment =
            slotEmpty() && m.PrePointer > mStart && m.preCode[m.PrePointer - 1].op == HB_Opcode::kAssign;
        return afterAssignment ? -16 : -37;
    }
    ++m.textPos;
    m.vars.openScope(&m);
    return kContinue;
}

int32_t HB_MachineCompiler::closeBlock()
{
    // A '}' without its '{' never closes a scope that this block did not open.
    if ((mMode != kScript && mMode != kStatement) || !atStatementStart() || m.vars.depth <= mEntryDepth)
        return -38;
    ++m.textPos;
    m.vars.closeScope();
    return mMode == kStatement && m.vars.depth == mEntryDepth ? kFinish : kContinue;
}
