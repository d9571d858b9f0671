// Statements if / else / for / break / return and script function definitions. They write their
// branches straight into the code store; offsets are relative to the branch instruction.
#include "Script/HB_MachineCompiler.h"

#include "Core/Log/HB_STD_Log.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/KeyWordMan.h"

#include <cstring>

namespace
{

// Marks the instructions written directly by these statements. compileFor also gives it to a break
// branch once its target is filled in.
constexpr uint8_t kKindControl = 16;
constexpr uint8_t kKindBreak = 25; // a break branch not yet patched by its loop
// Longest step text of a for header, not counting the ';' added to it.
constexpr int32_t kMaxStepLength = 64;

// Branch offsets count from the branch itself, so the placeholder 1 means the next instruction
// until the real distance is patched in.
HB_Operand offsetOperand(int32_t offset)
{
    HB_Operand operand{};
    operand.i = offset;
    return operand;
}

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

} // namespace

// Shared test for if, else, for, break and return: they may only begin a statement, not follow a
// prefix operator or a declaration word, nor stand inside an index, parenthesis or list.
int32_t HB_MachineCompiler::keywordPosition() const
{
    if (prefixPending()) return -45;
    if ((mMode != kScript && mMode != kStatement) || !atStatementStart() || mDeclType != kNoDeclaration)
        return -46;
    return kContinue;
}

// '(' directly after the keyword or after one blank.
int32_t HB_MachineCompiler::expectParenthesis()
{
    if (peek() == '(' || ((peek() == ' ' || peek() == '\t') && peek(1) == '('))
    {
        // Consumes the '(' as well, unlike followsParenthesis, so the nested call starts at the
        // first character inside.
        m.textPos += peek() == '(' ? 1 : 2;
        return kContinue;
    }
    return -56;
}

int32_t HB_MachineCompiler::compileIf()
{
    int32_t r = keywordPosition();
    if (r == kContinue) r = expectParenthesis();
    if (r < 0) return r;
    // Asks for an integer condition; the register stays -1 if the parentheses give no value, which
    // ends in -57.
    HB_ResultEntry condition[2] = {{1, -1}, {HB_ResultEntry::kEnd, 0}};
    r = Compile_Scope(m, m.text, kParenthesis, condition);
    if (r < 0) return r;
    if (condition[0].kind != 1 || condition[0].reg < 0) return -57;
    const int32_t conditionRegister = condition[0].reg;
    const int32_t branch =
        m.emit(HB_Opcode::kBranchFalse, kKindControl, conditionRegister, 0, offsetOperand(1));
    if (branch < 0) return branch;
    // The body receives mResult so that a return inside it knows the function's result type.
    r = Compile_Scope(m, m.text, kStatement, mResult);
    if (r < 0) return r;
    // The condition register reads 1 after the body ran, so a following else is skipped.
    const int32_t load = m.emit(HB_Opcode::kLoadConstI, kKindControl, conditionRegister, 0, offsetOperand(1));
    if (load < 0) return load;
    // The false case jumps past the load as well, leaving the register false so that an else can
    // run. With the branch at 10 and the load at 14 the offset is 5, landing on 15.
    m.code[branch].operand.i = load + 1 - branch;
    mAfterIf = true;
    mIfRegister = conditionRegister;
    return kContinue;
}

// Reuses the register of the preceding if instead of testing the condition again. It holds 1 when
// the if body has run, and the branch then skips this body.
int32_t HB_MachineCompiler::compileElse()
{
    int32_t r = keywordPosition();
    if (r < 0) return r;
    if (!mAfterIf) return -58;
    mAfterIf = false;
    const int32_t branch = m.emit(HB_Opcode::kBranchTrue, kKindControl, mIfRegister, 0, offsetOperand(1));
    if (branch < 0) return branch;
    r = Compile_Scope(m, m.text, kStatement, mResult);
    if (r < 0) return r;
    // With the branch at 15 and the next free instruction at 20 the offset is 5, just behind the
    // body.
    m.code[branch].operand.i = m.ip - branch;
    return kContinue;
}

// The code is laid out as init, condition, exit branch, body, step, branch back. The step stands
// before the body in the text but runs after it, so its text is put aside until the body is
// compiled.
int32_t HB_MachineCompiler::compileFor()
{
    int32_t r = keywordPosition();
    if (r == kContinue) r = expectParenthesis();
    if (r < 0) return r;
    mAfterIf = false;
    const uint8_t outerLoop = m.inLoop;
    // Opened before the init part, so a variable declared there belongs to the loop and ends with
    // closeScope below.
    m.vars.openScope(&m);

    r = Compile_Scope(m, m.text, kStatement, nullptr); // init, up to its ';'
    if (r < 0) return r;
    // The branch back lands here, behind the init code, which therefore runs once.
    const int32_t conditionStart = m.ip;
    HB_ResultEntry condition[2] = {{1, -1}, {HB_ResultEntry::kEnd, 0}};
    r = Compile_Scope(m, m.text, kStatement, condition);
    if (r < 0) return r;
    // An empty condition leaves the register at -1 and is refused, so "for (;;)" does not compile.
    if (condition[0].reg < 0) return -57;
    const int32_t exitBranch =
        m.emit(HB_Opcode::kBranchFalse, kKindControl, condition[0].reg, 0, offsetOperand(1));
    if (exitBranch < 0) return exitBranch;

    // The step is compiled after the body; find its text up to the matching ')'.
    const int32_t stepStart = m.textPos;
    int depth = 0;
    int32_t at = stepStart;
    for (;; ++at)
    {
        const char c = at < m.textLimit ? m.text[at] : '\0';
        if (c == '\0') return -60;
        if (c == '(') ++depth;
        // The '(' of the header is already consumed, so the first ')' met at depth 0 closes it. In
        // "i += f(2))" the first ')' only brings the depth from 1 back to 0.
        if (c == ')' && depth-- == 0) break;
    }
    const int32_t stepLength = at - stepStart;
    if (stepLength > kMaxStepLength) return -60;
    char step[kMaxStepLength + 2];
    std::memcpy(step, m.text + stepStart, static_cast<size_t>(stepLength));
    step[stepLength] = ';'; // the closing ')' ends the step statement
    m.textPos = at + 1;

    m.inLoop = 1;
    r = Compile_Scope(m, m.text, kStatement, mResult);
    if (r < 0) return r;
    r = forStep(step, stepLength + 1);
    if (r < 0) return r;
    // The offset is computed before the branch is emitted, when m.ip is still its own position:
    // from 20 back to 5 gives -15.
    const int32_t back = m.emit(HB_Opcode::kBranch, kKindControl, 0, 0, offsetOperand(conditionStart - m.ip));
    if (back < 0) return back;
    const int32_t after = back + 1;
    m.code[exitBranch].operand.i = after - exitBranch;
    // Fills in the breaks of this loop. An inner loop has already changed its own to kKindControl,
    // so they are passed over. A break at 12 with the back branch at 20 gets offset 9 and lands on
    // 21.
    for (int32_t n = conditionStart; n < back; ++n)
    {
        HB_Instruction& in = m.code[n];
        if (in.opcode != HB_Opcode::kBranch || in.kind != kKindBreak) continue;
        in.operand.i = after - n;
        in.kind = kKindControl;
    }
    // Gives back the outer state, so a break after an inner loop still belongs to the loop around
    // it.
    m.inLoop = outerLoop;
    m.vars.closeScope();
    return kContinue;
}

// Compiles the step text of a for header as a statement of its own.
int32_t HB_MachineCompiler::forStep(const char* step, int32_t length)
{
    // Text, limit and position are saved because the step lives in a buffer of compileFor. They
    // are restored before the result is returned, on errors too, so the machine does not keep
    // pointing into that buffer.
    const char* const text = m.text;
    const int32_t limit = m.textLimit;
    const int32_t position = m.textPos;
    m.textLimit = length;
    m.textPos = 0;
    const int32_t r = Compile_Scope(m, step, kStatement, nullptr);
    m.text = text;
    m.textLimit = limit;
    m.textPos = position;
    return r;
}

int32_t HB_MachineCompiler::compileBreak()
{
    int32_t r = keywordPosition();
    if (r < 0) return r;
    if (!m.inLoop) return -73;
    if (mMode != kStatement) return -62;
    skipBlanks();
    if (peek() != ';') return -61;
    ++m.textPos;
    mAfterIf = false;
    r = m.emit(HB_Opcode::kBranch, kKindBreak, 0, 0, offsetOperand(1));
    if (r < 0) return r;
    // At the entry depth the break is the whole statement, as in "if (x) break;", and ends this
    // call. Inside a block the call goes on to the closing brace.
    return m.vars.depth == mEntryDepth ? kFinish : kContinue;
}

int32_t HB_MachineCompiler::compileReturn()
{
    int32_t r = keywordPosition();
    if (r < 0) return r;
    if (!m.inFunction) return -74;
    // A missing result entry means a place where no value can be returned, such as the init or
    // step of a for header.
    if (!mResult) return -75;
    mAfterIf = false;
    // The expected type comes from the function's result entry, passed down through each nested
    // statement.
    const int32_t kind = mResult[0].kind == 1 ? 1 : 0;
    HB_ResultEntry value[2] = {{kind, -1}, {HB_ResultEntry::kEnd, 0}};
    r = Compile_Scope(m, m.text, kStatement, value);
    if (r < 0) return r;
    // The caller takes the result from register 0 of the function's type.
    if (value[0].reg > 0)
    {
        // Register 0 needs no move, and -1 means that the return has no value.
        r = m.emit(kind ? HB_Opcode::kMoveII : HB_Opcode::kMoveFF, kKindControl, 0, value[0].reg,
                   HB_Operand{});
        if (r < 0) return r;
    }
    r = m.emit(HB_Opcode::kRts, kKindControl, 0, 0, HB_Operand{});
    if (r < 0) return r;
    return mMode == kStatement && m.vars.depth == mEntryDepth ? kFinish : kContinue;
}

int32_t HB_MachineCompiler::defineFunction(const char* name)
{
    // Definitions do not nest: one function is recorded at a time.
    if (m.definingFunction || m.inFunction) return -70;
    // Must come before the strcpy below, which relies on the name fitting with its terminator.
    if (std::strlen(name) >= HB_Symbol::kNameSize)
    {
        HB_STD::debugPrint("ERROR: function name %s longer than %d characters\n", name,
                           HB_Symbol::kNameSize - 1);
        return -71;
    }
    mAfterIf = false;
    // Code around the definition must not run into the body, so this branch jumps over it; the
    // function itself starts at the next instruction.
    const int32_t skip = m.emit(HB_Opcode::kBranch, kKindControl, 0, 0, offsetOperand(1));
    if (skip < 0) return skip;
    auto* symbol = new HB_Symbol;
    std::strcpy(symbol->name, name);
    symbol->start = skip + 1;
    static const char kResultLetters[] = {'F', 'I', 'F', 'I', 'C', 'S'};
    // Indexed by the declaration type, so "int" gives 'I'. The letters 'C' and 'S' can be
    // recorded, but compileCall accepts only 'F' and 'I' as results and refuses the others with
    // -64.
    symbol->signature[0] = kResultLetters[mDeclType];
    symbol->count = 1;
    // Set before the parameters are read, because compileFunctionArgs fills in the symbol through
    // it.
    m.definingFunction = symbol;
    m.vars.openScope(&m);
    ++m.textPos; // '('
    int32_t r = compileFunctionArgs();
    if (r < 0)
    {
        // Until addFunction the symbol belongs to this routine, so a failed parameter list clears
        // the machine's pointer and deletes it. Later errors no longer delete it.
        m.definingFunction = nullptr;
        delete symbol;
        return r;
    }
    m.keywords->addFunction(symbol); // callable from here on, also by itself

    // The declaration word has served as the result type; the body starts without one, and with
    // both register counters at 0.
    mDeclType = kNoDeclaration;
    m.f_ix = 0;
    m.i_ix = 0;
    const uint8_t outerLoop = m.inLoop;
    m.inLoop = 0; // a break in the body must not leave the function
    m.inFunction = 1;
    HB_ResultEntry result[2] = {{symbol->signature[0] == 'I' ? 1 : 0, 0}, {HB_ResultEntry::kEnd, 0}};
    r = Compile_Scope(m, m.text, kStatement, result);
    if (r < 0) return r;
    m.inFunction = 0;
    m.inLoop = outerLoop;
    m.vars.closeScope();
    // A body that does not end in a return instruction gets one here, so it cannot run on into the
    // code behind it.
    if (m.ip == 0 || m.code[m.ip - 1].opcode != HB_Opcode::kRts)
    {
        r = m.emit(HB_Opcode::kRts, kKindControl, 0, 0, HB_Operand{});
        if (r < 0) return r;
    }
    // With the skip branch at 3 and the next free instruction at 9 the offset is 6.
    m.code[skip].operand.i = m.ip - skip;
    m.definingFunction = nullptr;
    return kContinue;
}

// "float a, int b)": each parameter becomes a variable of the function's scope.
int32_t HB_MachineCompiler::compileFunctionArgs()
{
    HB_Symbol* symbol = m.definingFunction;
    if (!symbol) return -72;
    for (;;)
    {
        skipWhitespace();
        // Ends an empty list, and also one whose last parameter is followed by a comma.
        if (peek() == ')')
        {
            ++m.textPos;
            return kContinue;
        }
        if (!isIdentifierChar(peek()))
        {
            HB_STD::debugPrint("parsing into Compile_FunctionArgs: '%c' '%c'\n", peek(), peek(1));
            return -71;
        }
        char word[kNameSize];
        int32_t r = readName(word);
        if (r < 0) return r;
        const bool isFloat = std::strcmp(word, "float") == 0;
        if ((!isFloat && std::strcmp(word, "int") != 0) || (peek() != ' ' && peek() != '\t')) return -71;
        skipBlanks();
        char name[kNameSize];
        if (!isIdentifierChar(peek())) return -71;
        r = readName(name);
        if (r < 0) return r;
        // Array parameters are refused. The letter limit includes the result letter, since the
        // count starts at 1.
        if (peek() == '[' || symbol->count >= HB_Symbol::kMaxLetters) return -71;
        // As in declarator, a changed count shows that a new record was made, and only that one
        // takes the function's scope depth.
        const int32_t before = m.vars.counts[isFloat ? 0 : 1];
        HB_VarRecord* parameter = m.vars.declareVariable(name, isFloat ? 0 : 1, 0, 0);
        if (!parameter) return -15;
        if (before != m.vars.counts[isFloat ? 0 : 1]) parameter->depth = m.vars.depth;
        // Parameters start at index 1, in step with the signature, whose index 0 is the result.
        symbol->parameters[symbol->count] = parameter;
        symbol->signature[symbol->count] = isFloat ? 'F' : 'I';
        ++symbol->count;
        skipWhitespace();
        if (peek() == ',')
        {
            ++m.textPos;
            continue;
        }
        if (peek() == ')')
        {
            ++m.textPos;
            return kContinue;
        }
        HB_STD::debugPrint("ugh, strange end of FunctionArgs definition: '%c' '%c' in line %d\n", peek(),
                           peek(1), m.line);
        return -71;
    }
}
