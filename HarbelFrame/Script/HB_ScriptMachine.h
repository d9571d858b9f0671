#pragma once
/* Script machine: runs the script blocks ("<?" ... "?>") of one patch text.

   The pieces:
   - HB_MachineCompiler.cpp: the single-pass compiler (compileScope) that reads a block character
     by character and collects each statement as a list of operand/operator tokens (PreCode);
     HB_MachineCompilerExpr.cpp holds names, numbers, object paths and calls,
     HB_MachineCompilerFlow.cpp the statements if/else/for/break/return and function definitions.
   - HB_ScriptMachineWriter.cpp: writeLine, which turns a token list into register instructions
     with operator precedence and type conversion.
   - HB_ScriptMachine.cpp: the run loop, the script function call and the object method call.
   - HB_ScriptInstructions.cpp: the opcode table and every instruction's handler.
   - HB_PScript.cpp: variables, arrays and scopes; KeyWordMan.cpp: functions and object lookup.

   Scripts come from presets and host state and are untrusted, so every limit is enforced: the
   code store (32768 instructions), 128 registers of each type per statement, 128 tokens per
   statement, the compiler's nesting depth, 100000 instruction chains per block, the depth of
   script function calls. The run loop dispatches handler by handler and counts chains; a chain
   that runs on without ending (a loop without statements) is counted every 32768 instructions,
   so it cannot escape the chain limit. Nothing here allocates while running. */

#include "Script/HB_PScript.h"
#include "Script/HB_ScriptInstructions.h"

#include <cstdint>

class KeyWordMan;
class HB_Symbol;

// Compile errors: the negative results of compileScope.
namespace HB_ScriptError
{
enum : int32_t
{
    kTooManyTokens = -34,
    kTooManyIntRegisters = -35,
    kTooManyFloatRegisters = -36,
    kCodeStoreFull = -77, // more than 32768 instructions in one patch text
    kNestingTooDeep = -78 // parentheses, indexes, calls or statements nested too deeply
};
}

struct HB_PreCodeToken
{
    uint8_t kind;          // operand kind (0..15, 17 prefix marker, 25 empty slot)
    uint8_t indexRegister; // element index (array elements)
    uint8_t reg;           // register holding the operand once loaded
    uint8_t op;            // opcode of the following operator, 0 while none
    HB_Operand value;      // constant, variable index, array number or accessor
};

// One entry of a result descriptor; a list ends with kind kEnd.
struct HB_ResultEntry
{
    static constexpr int32_t kFirstOperandType = -1;
    static constexpr int32_t kEnd = -2;
    int32_t kind; // 0 float, 1 integer, 2 whole float array, 3 whole integer array
    int32_t reg;
};

class HB_ScriptMachine
{
  public:
    static constexpr int kCodeSize = 32768;
    static constexpr int kRegisters = 128;
    static constexpr int kTokens = 128;
    static constexpr int32_t kChainLimit = 100000;
    static constexpr int kMaxCallDepth = 64;
    static constexpr int kMaxNesting = 64;

    // The machine is large (the code store): create it with new / make_unique.
    explicit HB_ScriptMachine(KeyWordMan* keywordManager);
    ~HB_ScriptMachine(); // dumps and releases the variables, then clears the keyword manager
    HB_ScriptMachine(const HB_ScriptMachine&) = delete;
    HB_ScriptMachine& operator=(const HB_ScriptMachine&) = delete;

    // Compiles the block at the start of text (length 0: up to the terminator, else at most
    // length characters) and runs it once. line is the block's first line. Returns the text
    // position reached; line holds the line reached afterwards.
    int32_t runScriptBlock(const char* text, int32_t line, int32_t length);

    // Writes the instructions of the tokens startPointer..PrePointer; 0 or an error code.
    int32_t writeLine(int32_t startPointer, HB_ResultEntry* result);

    // Appends an instruction with the opcode's own handler; its index, or kCodeStoreFull.
    int32_t emit(uint8_t opcode, uint8_t kind, int32_t a, int32_t b, HB_Operand operand);
    int32_t emitWithHandler(uint8_t opcode, uint8_t kind, int32_t a, int32_t b, HB_Operand operand,
                            HB_InstructionHandler handler);
    // Next free register of a type (isInt) for the statement; -1 when the file is exhausted.
    int32_t allocateRegister(bool isInt);

    // Runs the body of a script function from the call instruction at ip (the "JSR" handler).
    bool callScriptFunction();
    // Calls the object method of the instruction at ip.
    bool callObjectMethod();

    // Shared by compiler, writer and handlers.
    KeyWordMan* keywords;
    HB_VariableStore vars;
    int32_t ip = 0; // write position while compiling; the instruction being run while running
    int32_t chainCounter = 0;
    HB_Instruction code[kCodeSize] = {};
    float fRegs[kRegisters] = {};
    int32_t iRegs[kRegisters] = {};

    // Compile state of the statement being compiled.
    int32_t f_ix = 0;
    int32_t i_ix = 0;
    HB_PreCodeToken preCode[kTokens] = {};
    int32_t PrePointer = 0;
    const char* text = nullptr;
    int32_t textLimit = 0; // characters of text that belong to the block
    int32_t textPos = 0;
    int32_t line = 0;
    uint8_t inFunction = 0;
    uint8_t inLoop = 0;
    int32_t NumArguments = 0;
    int32_t nesting = 0;                   // compileScope calls open right now
    HB_Symbol* definingFunction = nullptr; // this compiler's function being defined

    // Run state.
    int32_t callDepth = 0;
    bool halted = false; // a limit stopped the block: every loop unwinds

  private:
    enum class ChainEnd
    {
        Ended,   // a handler ended the chain; ip is on the ending instruction
        Missing, // no handler at ip, or ip outside the code store
        Halted
    };
    ChainEnd runChain(const char* limitMessage);
    bool countChain(const char* limitMessage); // false when the limit is reached
    void listCode(int32_t first, int32_t end) const;
};
