// Names, numbers, declarations, object paths and calls of the script compiler.
#include "Script/HB_MachineCompiler.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/HB_ScriptObjectAccess.h"
#include "Script/KeyWordMan.h"

#include <cstring>

namespace
{

// Put into the current token slot before a nested index, argument list or initializer is compiled,
// and again once an array initializer has emitted its stores, so that no stale operand stays
// behind.
constexpr uint8_t kEmptyOperandKind = 25;

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool isExpressionDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isNameChar(char c)
{
    return isNameStart(c) || isExpressionDigit(c);
}
bool isExpressionBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The result doubles as the variable type handed to the store and as the index into the result
// letters of defineFunction. Types 2 and 3 are left out because they are the float and int arrays,
// which a declarator reaches through its brackets. -1 equals kNoDeclaration.
int32_t declarationType(const char* name)
{
    if (std::strcmp(name, "float") == 0) return 0;
    if (std::strcmp(name, "int") == 0) return 1;
    if (std::strcmp(name, "const") == 0) return 4;
    if (std::strcmp(name, "string") == 0) return 5;
    return -1;
}

} // namespace

// Reads a name into a field of kNameSize; a longer name is refused (-15) without overrun.
int32_t HB_MachineCompiler::readName(char* name)
{
    int length = 0;
    while (isNameChar(peek()))
    {
        // Characters past the buffer are dropped but still counted and consumed, so the check
        // below sees the real length. 127 characters fit, 128 are refused.
        if (length < kNameSize - 1) name[length] = peek();
        ++length;
        ++m.textPos;
    }
    if (length >= kNameSize)
    {
        name[kNameSize - 1] = '\0';
        HB_STD::debugPrint("ERROR: name longer than %d characters in Line %d\n", kNameSize - 1, m.line);
        return -15;
    }
    name[length] = '\0';
    return length;
}

// 1 when '(' follows directly or after one blank (consumed up to the '('), 0 when no '(' follows,
// -66 when more blanks stand between.
int32_t HB_MachineCompiler::followsParenthesis()
{
    int blanks = 0;
    while (isExpressionBlank(peek(blanks)))
        ++blanks;
    if (peek(blanks) != '(') return 0;
    if (blanks > 1) return -66;
    // The position ends on the '(' itself, because compileCall and defineFunction step over it
    // themselves. With a result of 0 or -66 the position has not moved.
    m.textPos += blanks;
    return 1;
}

// The order of the tests decides what a name means: object path, declaration word, known variable,
// keyword, then call or new declarator. Object paths go first because their first part alone could
// match a variable or nothing at all. They restart from the saved position, since readName has
// already consumed that part.
int32_t HB_MachineCompiler::compileName()
{
    const int32_t start = m.textPos;
    char name[kNameSize];
    const int32_t length = readName(name);
    if (length < 0) return length;
    if (peek() == '.' && isExpressionDigit(peek(1)))
    {
        HB_STD::debugPrint("ERROR: '%s' followed by a point and a digit in Line %d\n", name, m.line);
        return -10;
    }
    if (objectPathAhead()) return compileObjectPath(start);

    const int32_t type = declarationType(name);
    if (type >= 0) return startDeclaration(type);
    if (const HB_VarRecord* variable = m.vars.findVariable(name))
    {
        // After a declaration word a name must be new; one that findVariable already knows is
        // refused instead of being read as an operand.
        if (mDeclType != kNoDeclaration) return -3;
        return variableOperand(*variable);
    }
    if (std::strcmp(name, "return") == 0) return compileReturn();
    if (std::strcmp(name, "else") == 0) return compileElse();
    if (std::strcmp(name, "if") == 0) return compileIf();
    if (std::strcmp(name, "for") == 0) return compileFor();
    if (std::strcmp(name, "break") == 0) return compileBreak();

    const int32_t call = followsParenthesis();
    if (call < 0) return call;
    if (call > 0)
    {
        const HB_FunctionDescriptor* function = m.keywords ? m.keywords->findFunction(name) : nullptr;
        // An unknown name with '(' after a declaration word starts a function definition, as in
        // "int add(int a)". Without the declaration word the same text is a call to an unknown
        // function, -63.
        if (!function && mDeclType != kNoDeclaration && m.keywords) return defineFunction(name);
        if (!function) return -63;
        mAfterIf = false;
        return callFunction(*function);
    }
    // Reached only when no '(' follows, so "int add" declares a variable while "int add(" has
    // already been taken as a function.
    if (mDeclType != kNoDeclaration) return declarator(name);
    if (atStatementStart()) mAfterIf = false;
    return kContinue; // an unknown name gives no token
}

int32_t HB_MachineCompiler::compileNumber()
{
    char number[64];
    int length = 0;
    bool point = false;
    // A leading point gets a zero in front: ".5" is collected as "0.5".
    if (peek() == '.') number[length++] = '0';
    for (;;)
    {
        const char c = peek();
        if (c == '.')
        {
            if (point) return -7;
            point = true;
        }
        else if (!isExpressionDigit(c))
            break;
        // Digits beyond 63 characters are consumed but not stored, which keeps the last byte for
        // the terminator.
        if (length < static_cast<int>(sizeof number) - 1) number[length++] = c;
        ++m.textPos;
    }
    number[length] = '\0';
    if (peek() == 'f')
    {
        // The suffix is accepted only after a point: "2.0f" and "2.f" are floats, "2f" gives -8.
        if (!point) return -8;
        ++m.textPos;
    }
    HB_PreCodeToken& t = slot();
    // Kind 6 is a float constant and kind 7 an integer constant; the point alone decides, so "2"
    // is an integer and "2." a float.
    t.kind = point ? 6 : 7;
    t.value.raw = 0;
    if (point)
        SScanf(number, "%f", &t.value.f);
    else
        SScanf(number, "%d", &t.value.i);
    return kContinue;
}

// Turns a variable into a token whose kind encodes type and use: 0 and 1 are float and int
// scalars, 2 and 3 one element of a float or int array, 4 and 5 the whole array. The value holds
// the variable's index in the store.
int32_t HB_MachineCompiler::variableOperand(const HB_VarRecord& variable)
{
    const bool isArray = variable.type >= 2;
    if (isArray && peek() == '[')
    {
        int32_t indexRegister = 0;
        const int32_t r = compileIndex(&indexRegister);
        if (r < 0) return r;
        // The token is written after the index is compiled, because compileIndex overwrites the
        // current slot. The second field names the register that holds the element number at run
        // time.
        slot() = HB_PreCodeToken{
            static_cast<uint8_t>(variable.type), static_cast<uint8_t>(indexRegister), 0, 0, {}};
        slot().value.i = variable.index;
        return kContinue;
    }
    if (isArray)
    {
        // A whole array is an argument, the target of an initializer list, or refused as an item.
        int ahead = 0;
        while (isExpressionBlank(peek(ahead)))
            ++ahead;
        // The second character is checked so that "a = {" counts as an assignment and "a == b"
        // does not. The latter gives -23 for a whole array outside argument and initializer lists.
        const bool assigned = peek(ahead) == '=' && peek(ahead + 1) != '=';
        if (mMode != kArguments && mMode != kInitializer && !assigned) return -23;
        HB_STD::copyString32(mArrayName, variable.name);
    }
    // Adding 2 separates the whole array from its elements: type 2 becomes kind 4, type 3 becomes
    // kind 5. arrayInitializer relies on this to tell the two apart.
    slot() = HB_PreCodeToken{static_cast<uint8_t>(isArray ? variable.type + 2 : variable.type), 0, 0, 0, {}};
    slot().value.i = variable.index;
    return kContinue;
}

// Compiles "[ expression ]" into a fresh integer register.
int32_t HB_MachineCompiler::compileIndex(int32_t* indexRegister)
{
    ++m.textPos;
    slot() = HB_PreCodeToken{kEmptyOperandKind, 0, 0, 0, {}};
    // Kind 1 asks the nested call for an integer register, and the kEnd entry closes the list
    // after this single result.
    HB_ResultEntry result[2] = {{1, 0}, {HB_ResultEntry::kEnd, 0}};
    const int32_t r = Compile_Scope(m, m.text, kIndex, result);
    if (r < 0) return r;
    *indexRegister = result[0].reg;
    return kContinue;
}

// A name, any bracketed indexes, then '.' and a name: an object path.
bool HB_MachineCompiler::objectPathAhead() const
{
    // Looks ahead with an offset only, so the text position stays put whatever the answer.
    int at = 0;
    while (peek(at) == '[')
    {
        // Depth pairs nested brackets: in "a[b[1]].c" it runs 1, 2, 1, 0, and the search goes on
        // after the outer ']'. An unclosed bracket reaches the end of the text and means no path.
        int depth = 0;
        for (;; ++at)
        {
            const char c = peek(at);
            if (c == '\0') return false;
            if (c == '[') ++depth;
            if (c == ']' && --depth == 0) break;
        }
        ++at;
    }
    // After an index a digit also counts as a path, so that "a[1].5" reaches compileObjectPath and
    // gets its -9. Without an index, compileName has already refused a point and a digit with -10.
    return peek(at) == '.' && (isNameStart(peek(at + 1)) || (at > 0 && isExpressionDigit(peek(at + 1))));
}

// Rebuilds the path as a lookup key in which each index is replaced by '@', while the index
// expressions themselves are compiled into registers. "obj[i].pos.x" is looked up as "obj@.pos.x",
// with the register of i stored for part 0.
int32_t HB_MachineCompiler::compileObjectPath(int32_t start)
{
    if (mDeclType != kNoDeclaration) return -1;
    m.textPos = start;
    char path[kNameSize];
    int length = 0;
    int part = 0;
    // -1 marks a part without an index.
    int8_t indexRegisters[HBM_ObjectAccessor::kMaxParts] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (;;)
    {
        while (isNameChar(peek()))
        {
            // Stopping at 126 leaves room for an '@' and then either a '.' or the terminator.
            // After a '.' a name character must follow, so a full buffer returns here before a
            // terminator is written.
            if (length >= kNameSize - 2) return -68; // no accessor for a path this long
            path[length++] = peek();
            ++m.textPos;
        }
        if (peek() == '[')
        {
            int32_t indexRegister = 0;
            const int32_t r = compileIndex(&indexRegister);
            if (r < 0) return r;
            if (part < HBM_ObjectAccessor::kMaxParts)
                indexRegisters[part] = static_cast<int8_t>(indexRegister);
            path[length++] = '@';
            // After ']' only a point may continue the path, so "a[1]b" is refused.
            if (isNameChar(peek()))
            {
                HB_STD::debugPrint("Huh? We should have a point here\n");
                return -26;
            }
        }
        if (peek() != '.') break;
        if (isExpressionDigit(peek(1)))
        {
            path[length] = '\0';
            HB_STD::debugPrint("UGH! in '%s' read '%c' next '%c'\n", path, peek(), peek(1));
            return -9;
        }
        if (!isNameStart(peek(1))) return -26;
        path[length++] = '.';
        ++m.textPos;
        ++part;
    }
    path[length] = '\0';

    HBM_ObjectAccessor* accessor = nullptr;
    // The parenthesis alone chooses the lookup: with one the path must be a method, without one a
    // property. A path that exists only as the other sort gives -68.
    const int32_t call = followsParenthesis();
    if (call < 0) return call;
    HBM_ObjectMethod* method = call > 0 && m.keywords ? m.keywords->findMethod(path) : nullptr;
    HBM_ObjectProperty* property = call == 0 && m.keywords ? m.keywords->findProperty(path) : nullptr;
    accessor = method ? static_cast<HBM_ObjectAccessor*>(method) : property;
    if (!accessor) return -68;
    // The registers travel inside the accessor, whose pointer goes into the call instruction for a
    // method or into the token for a property.
    std::memcpy(accessor->indexRegisters, indexRegisters, sizeof indexRegisters);
    if (method) return compileCall(method->signature, method->count, true, nullptr, method);
    // Kind 9 is an integer property, 8 a float one. Register 0 stands in when the first part has
    // no index.
    slot() = HB_PreCodeToken{static_cast<uint8_t>(property->isInteger ? 9 : 8),
                             static_cast<uint8_t>(indexRegisters[0] < 0 ? 0 : indexRegisters[0]),
                             0,
                             0,
                             {}};
    slot().value.p = property;
    return kContinue;
}

int32_t HB_MachineCompiler::callFunction(const HB_FunctionDescriptor& function)
{
    // The descriptor of a script function is overwritten by the next lookup: copy it first.
    const HB_FunctionDescriptor copy = function;
    return compileCall(copy.signature, copy.count, false, copy.handler, copy.data);
}

// The argument list from '(' to ')', then one call instruction; the call becomes a register token.
int32_t HB_MachineCompiler::compileCall(const char* signature, int32_t count, bool isMethod,
                                        HB_InstructionHandler handler, void* data)
{
    constexpr int kMaxLetters = 16;
    // The count includes the result letter at signature[0], so 16 letters mean at most 15
    // arguments.
    if (count > kMaxLetters) return -64;
    HB_ResultEntry entries[kMaxLetters + 1];
    int n = 0;
    for (int k = 1; k < count; ++k)
    {
        // Each letter after the first becomes one expected argument. "FFI" is a float result with
        // a float and an int argument, giving the kinds 0 and 1. The lower-case letters are
        // accepted for methods only.
        const char letter = signature[k];
        int32_t kind = -1;
        if (letter == 'F') kind = 0;
        if (letter == 'I') kind = 1;
        if (isMethod && letter == 'f') kind = 2;
        if (isMethod && letter == 'i') kind = 3;
        if (kind < 0) return -64;
        entries[n++] = {kind, -1};
    }
    entries[n] = {HB_ResultEntry::kEnd, 0};

    // Taken before the arguments are compiled, as the fallback when the call has no argument of
    // one type.
    const int32_t floatBefore = m.f_ix;
    const int32_t intBefore = m.i_ix;
    ++m.textPos; // '('
    int32_t items = 0;
    // A method without parameters is closed here, so only blanks may stand between its
    // parentheses. A function without parameters goes through the argument list call instead.
    if (isMethod && count <= 1)
    {
        skipBlanks();
        if (peek() != ')') return -66;
        ++m.textPos;
    }
    else
    {
        slot() = HB_PreCodeToken{kEmptyOperandKind, 0, 0, 0, {}};
        const int32_t r = Compile_Scope(m, m.text, kArguments, entries);
        if (r < 0) return r;
        items = m.NumArguments;
    }
    // The first letter is the result, so "FFI" with count 3 needs exactly two items.
    if (items != count - 1) return -67;
    const char resultLetter = count > 0 ? signature[0] : '\0';
    if (resultLetter != 'F' && resultLetter != 'I') return -64;

    int32_t firstFloat = -1;
    int32_t firstInt = -1;
    for (int k = 0; k < n; ++k)
    {
        // Finds the first register of each type; kinds 1, 2 and 3 all count as integer here.
        if (entries[k].kind == 0 && firstFloat < 0) firstFloat = entries[k].reg;
        if (entries[k].kind != 0 && firstInt < 0) firstInt = entries[k].reg;
    }
    // Lowers the counters to the first argument's register, so the argument registers can be
    // reused for the result. With float arguments in registers 2 and 3 the float counter goes back
    // to 2.
    m.f_ix = firstFloat >= 0 ? firstFloat : floatBefore;
    m.i_ix = firstInt >= 0 ? firstInt : intBefore;
    // Both are read before allocateRegister is called, so the instruction gets the argument
    // registers even when the result takes one of them.
    const int32_t a = m.f_ix;
    const int32_t b = m.i_ix;
    const bool intResult = resultLetter == 'I';
    const int32_t resultRegister = m.allocateRegister(intResult);
    if (resultRegister < 0)
        return intResult ? HB_ScriptError::kTooManyIntRegisters : HB_ScriptError::kTooManyFloatRegisters;
    HB_Operand operand{};
    operand.p = data;
    const uint8_t opcode = isMethod ? (intResult ? HB_Opcode::kCallObjI : HB_Opcode::kCallObjF)
                                    : (intResult ? HB_Opcode::kCallI : HB_Opcode::kCallF);
    const int32_t at =
        isMethod ? m.emit(opcode, 16, a, b, operand) : m.emitWithHandler(opcode, 16, a, b, operand, handler);
    if (at < 0) return at;
    // Kind 14 is a value in a float register, 15 one in an integer register. The surrounding
    // expression goes on with this token in place of the call.
    slot() = HB_PreCodeToken{
        static_cast<uint8_t>(intResult ? 15 : 14), 0, static_cast<uint8_t>(resultRegister), 0, {}};
    return kContinue;
}

int32_t HB_MachineCompiler::startDeclaration(int32_t type)
{
    if (prefixPending()) return -44;
    if ((mMode != kScript && mMode != kStatement) || !atStatementStart() || mDeclType != kNoDeclaration)
        return -2;
    // A blank or tab must follow directly, so a line break after "float" gives -4.
    if (!isExpressionBlank(peek())) return -4;
    // Stays set across commas, so in "int a, b;" both names go to declarator.
    mDeclType = type;
    mAfterIf = false;
    return kContinue;
}

// One declarator: "name" or "name[size]", then ',', ';' or '='.
int32_t HB_MachineCompiler::declarator(const char* name)
{
    int32_t length = 0;
    if (peek() == '[')
    {
        ++m.textPos;
        int digits = 0;
        // Eight digits keep the length below 100,000,000, within int32_t. A ninth digit is left in
        // the text and fails the ']' test with -51.
        while (isExpressionDigit(peek()) && digits < 8)
        {
            length = length * 10 + (peek() - '0');
            ++digits;
            ++m.textPos;
        }
        if (digits == 0) return -15;
        if (peek() != ']') return -51;
        ++m.textPos;
        if (length < 1) return -13;
    }
    else
    {
        int ahead = 0;
        while (isExpressionBlank(peek(ahead)))
            ++ahead;
        // The bracket must touch the name: "a[3]" is an array, "a [3]" is refused.
        if (peek(ahead) == '[') return -12;
    }
    // The total before and after shows whether declareVariable added a record. Only a new one
    // takes the current scope depth; an existing record keeps its own.
    const int32_t created = m.vars.counts[0] + m.vars.counts[1] + m.vars.counts[2] + m.vars.counts[3];
    HB_VarRecord* variable = m.vars.declareVariable(name, mDeclType, length, 0);
    if (!variable) return -15;
    if (created != m.vars.counts[0] + m.vars.counts[1] + m.vars.counts[2] + m.vars.counts[3])
        variable->depth = m.vars.depth;
    skipWhitespace();
    const char c = peek();
    if (c == ',')
    {
        ++m.textPos;
        return kContinue;
    }
    // The ';' stays in the text for the statement to end on, while a ',' is consumed above.
    if (c == ';') return kContinue;
    if (c != '=') return -52;
    const bool isArray = variable->type >= 2;
    if (isArray) HB_STD::copyString32(mArrayName, variable->name);
    // The variable becomes the left-hand token of the assignment; the '=' is left in the text. A
    // scalar keeps its type as kind, an array uses the whole-array kinds 4 and 5.
    slot() =
        HB_PreCodeToken{static_cast<uint8_t>(isArray ? variable->type + 2 : variable->type), 0, 0, 0, {}};
    slot().value.i = variable->index;
    return kContinue;
}

// "= { a, b, ... }" after a whole array: one store per item into elements 0, 1, 2, ...
int32_t HB_MachineCompiler::arrayInitializer()
{
    // Copied because the slot is emptied and reused before the stores are written.
    const HB_PreCodeToken target = slot();
    skipWhitespace();
    if (peek() != '{') return -31;
    ++m.textPos;
    // The declaration must end here, or a known variable inside the braces would be refused with
    // -3 as a second declaration.
    mDeclType = kNoDeclaration;
    const bool isInt = target.kind == 5;
    const int32_t number = target.value.i & (HB_VariableStore::kArrays - 1);
    const int32_t arrayLength = isInt ? m.vars.intArrayLengths[number] : m.vars.floatArrayLengths[number];
    HB_ResultEntry entries[HB_ScriptMachine::kTokens + 2];
    // Capped so that the kEnd entry still fits: the array has kTokens + 2 places, of which at most
    // kTokens + 1 hold items.
    const int32_t slots =
        arrayLength < HB_ScriptMachine::kTokens + 1 ? arrayLength : HB_ScriptMachine::kTokens + 1;
    for (int32_t k = 0; k < slots; ++k)
        entries[k] = {isInt ? 1 : 0, 0};
    entries[slots] = {HB_ResultEntry::kEnd, 0};

    slot() = HB_PreCodeToken{kEmptyOperandKind, 0, 0, 0, {}};
    const int32_t r = Compile_Scope(m, m.text, kInitializer, entries);
    if (r < 0) return r;
    const int32_t items = m.NumArguments;
    // More items than elements are refused before a store is written. Fewer are allowed, and the
    // remaining elements get no store.
    if (items > arrayLength)
    {
        HB_STD::debugPrint("NumArguments %d -> %s length %d\n", items, mArrayName, arrayLength);
        return -53;
    }
    const int32_t indexRegister = m.allocateRegister(true);
    if (indexRegister < 0) return HB_ScriptError::kTooManyIntRegisters;
    // One index register is reloaded for each item, so "{5, 6}" emits load 0, store, load 1,
    // store. Subtracting 2 turns the whole-array kind 4 or 5 into the element kind 2 or 3.
    for (int32_t k = 0; k < items; ++k)
    {
        HB_Operand index{};
        index.i = k;
        HB_Operand array{};
        array.i = number;
        int32_t at = m.emit(HB_Opcode::kLoadConstI, 7, indexRegister, 0, index);
        if (at >= 0)
            at = m.emit(isInt ? HB_Opcode::kStoreIArray : HB_Opcode::kStoreFArray, target.kind - 2,
                        entries[k].reg, indexRegister, array);
        if (at < 0) return at;
    }
    slot() = HB_PreCodeToken{kEmptyOperandKind, 0, 0, 0, {}};
    return kContinue;
}
