#pragma once
/* Formula evaluator: compiles a mathematical expression into a tree of FormulaNode, folds its
   constant parts, and evaluates the tree as often as needed, reading the caller's bound variables
   at every evaluation. Self-contained: compile, evaluate, free.

   Names are lowercase; the caller's list is searched before the built-in one, so a caller's
   "pi" hides the constant. Numbers are read by the evaluator's own reader and rounded to single
   precision; an exponent takes only a '-' sign ("1e+3" is 1 followed by "+3"). Trees are at most
   kMaxFormulaDepth levels deep, so compiling, evaluating and freeing never exhaust the stack;
   a deeper formula, like an allocation failure, fails to compile at the scanner's position. */

#include <cstdint>

constexpr int kMaxFormulaDepth = 200;

struct FormulaSymbol
{
    const char* name;
    const void* address; // a double (variable) or a function
    int32_t type;        // node type: 0 variable, 8 + n function, 16 + n closure; 0x20 pure
    void* context;       // first argument of a closure
};

struct FormulaNode
{
    int32_t type; // low 5 bits: 0 variable, 1 constant, 8 + n function, 16 + n closure; 0x20 pure
    union
    {
        double constant;
        const double* variable;
        const void* function;
    } value;
    // n child nodes, then for a closure its context pointer.
    void* arguments[1];
};

// The root of the compiled tree, or null with errorPosition set to the scanner's offset (at least 1).
FormulaNode* compileFormula(const char* text, const FormulaSymbol* names, int32_t nameCount,
                            int32_t* errorPosition);
double evaluateFormula(const FormulaNode* node); // NaN for null
void freeFormula(FormulaNode* node);
