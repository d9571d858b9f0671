// Compiles arbitrary text as a formula with two bound variables and a closure, evaluates and frees it.
#include "Script/HB_FormulaEvaluator.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

double scaled(void* context, double a, double b)
{
    return *static_cast<double*>(context) * (a + b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    static double phase = 0.25;
    static double frame = 3.0;
    static double factor = 2.0;
    const FormulaSymbol names[] = {
        {"phase", &phase, 0, nullptr},
        {"frame", &frame, 0, nullptr},
        {"scaled", reinterpret_cast<const void*>(scaled), 16 + 2, &factor},
    };
    int32_t error = 0;
    FormulaNode* tree = compileFormula(text.c_str(), names, 3, &error);
    if (tree)
    {
        volatile double v = evaluateFormula(tree);
        (void)v;
    }
    freeFormula(tree);
    return 0;
}
