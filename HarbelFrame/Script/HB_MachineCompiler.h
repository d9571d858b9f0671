#pragma once
/* Script compiler: one recursive routine, Compile_Scope, reads a block character by character in
   a single pass. Plain statements are collected as token lists and handed to the machine's code
   writer at ';'; parentheses, indexes, argument lists and initializers are nested calls sharing
   the machine's token list and text position; if/else/for/break/return and function definitions
   write their branches directly (HB_MachineCompilerFlow.cpp). Names, numbers, object paths and
   calls are in HB_MachineCompilerExpr.cpp.

   The result is the number of characters consumed, or a negative error code (-1 .. -76, and the
   limits of HB_ScriptError: -77 code store full, -78 nesting too deep). Nothing is thrown. All compile
   state lives in the machine, so machines compile independently of each other. */

#include "Script/HB_ScriptInstructions.h"

#include <cstdint>

class HB_ScriptMachine;
struct HB_ResultEntry;
struct HB_PreCodeToken;
struct HB_VarRecord;

// mode: 0 script, 1 statement, 3 index, 4 parenthesis, 6 initializer, 7 argument list.
int32_t Compile_Scope(HB_ScriptMachine& machine, const char* text, int32_t mode, HB_ResultEntry* result);

// One Compile_Scope call.
class HB_MachineCompiler
{
  public:
    enum Mode : int32_t
    {
        kScript = 0,
        kStatement = 1,
        kIndex = 3,
        kParenthesis = 4,
        kInitializer = 6,
        kArguments = 7
    };

    HB_MachineCompiler(HB_ScriptMachine& machine, int32_t mode, HB_ResultEntry* result);
    int32_t compile();

  private:
    static constexpr int32_t kContinue = 0;
    static constexpr int32_t kFinish = 1; // this call is complete
    static constexpr int kNameSize = 128;
    // Declaration words; the store refuses "const" and "string" variables (types above 3).
    static constexpr int32_t kNoDeclaration = -1;
    static constexpr int32_t kDeclareConst = 4;
    static constexpr int32_t kDeclareString = 5;

    // Text.
    char peek(int offset = 0) const;
    void skipBlanks();
    void skipWhitespace(); // blanks and line breaks, counting lines
    int32_t step();
    void newLine();
    void skipComment();
    int32_t readName(char* name);
    int32_t followsParenthesis();

    // Tokens.
    HB_PreCodeToken& slot();
    bool slotEmpty() const;
    bool atStatementStart() const;
    bool prefixPending() const;
    int32_t openNext();
    int32_t setOperator(uint8_t op);

    // Operators and punctuation.
    int32_t operatorChar(char c);
    int32_t plusOrMinus(char c);
    int32_t assignment(uint8_t op, int length);
    int32_t postfix(uint8_t op);
    int32_t prefix(uint8_t op);
    int32_t openParenthesis();
    int32_t closeList();
    int32_t separator();
    int32_t endStatement();
    int32_t openBlock();
    int32_t closeBlock();

    // Names, numbers, paths, calls (HB_MachineCompilerExpr.cpp).
    int32_t compileName();
    int32_t compileNumber();
    int32_t variableOperand(const HB_VarRecord& variable);
    int32_t compileIndex(int32_t* indexRegister);
    bool objectPathAhead() const;
    int32_t compileObjectPath(int32_t start);
    int32_t compileCall(const char* signature, int32_t count, bool isMethod, HB_InstructionHandler handler,
                        void* data);
    int32_t callFunction(const HB_FunctionDescriptor& function);
    int32_t startDeclaration(int32_t type);
    int32_t declarator(const char* name);
    int32_t arrayInitializer();

    // Statements and functions (HB_MachineCompilerFlow.cpp).
    int32_t keywordPosition() const;
    int32_t expectParenthesis();
    int32_t compileIf();
    int32_t compileElse();
    int32_t compileFor();
    int32_t forStep(const char* step, int32_t length);
    int32_t compileBreak();
    int32_t compileReturn();
    int32_t defineFunction(const char* name);
    int32_t compileFunctionArgs();

    HB_ScriptMachine& m;
    const int32_t mMode;
    HB_ResultEntry* const mResult;
    int32_t mEntryPos = 0;
    int32_t mEntryDepth = 0;
    int32_t mStart = 0; // first token of this call's statement or list
    int32_t mDeclType = kNoDeclaration;
    bool mAfterIf = false;
    int32_t mIfRegister = 0;
    char mArrayName[32] = {}; // the array of the last whole-array token, for messages
};
