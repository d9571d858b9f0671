/*
 * Turns formula text into a tree of nodes, folds its constant parts and computes its value on
 * request. compileFormula runs a recursive-descent parser with one token of lookahead that builds
 * the tree bottom-up; each parse method returns a subtree with its depth. A null node means
 * failure, and the method that holds finished subtrees at that moment frees them before passing it
 * on. Folding and evaluation share the free function call, which casts a stored address by its
 * argument count. Variables are kept as pointers, so the caller's doubles must outlive the tree.
 */
#include "Script/HB_FormulaEvaluator.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

namespace
{

constexpr int32_t kVariable = 0;
constexpr int32_t kConstant = 1;
constexpr int32_t kFunction = 8;
constexpr int32_t kClosure = 16;
// A flag beside the five kind bits. It lets fold replace a call with constant arguments by its
// result; a caller's function without it is called at each evaluation.
constexpr int32_t kPure = 0x20;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Fn0 = double (*)();
using Fn1 = double (*)(double);
using Fn2 = double (*)(double, double);
using Fn3 = double (*)(double, double, double);

// The count is the distance from the base of the kind: 0x2a is pure with kind 10, so 10 - 8 = 2
// arguments, and kind 19 is a closure with 3 besides its context. Variables and constants give 0.
int arity(int32_t type)
{
    const int kind = type & 0x1f;
    return kind >= kClosure ? kind - kClosure : kind >= kFunction ? kind - kFunction : 0;
}
bool isClosure(int32_t type)
{
    return (type & 0x1f) >= kClosure;
}

// ---- built-ins ---------------------------------------------------------------------------

constexpr double kLimit = 4294967295.0;

// n! in 64 bits; infinity on overflow.
double factorial(double x)
{
    if (x < 0 || std::isnan(x)) return kNaN;
    if (x > kLimit) return kInf;
    // The fraction is cut off, so fac(3.7) is 3! = 6.
    const uint64_t n = static_cast<uint64_t>(x);
    uint64_t product = 1;
    for (uint64_t k = 2; k <= n; ++k)
    {
        // Tested before multiplying, because a wrapped product would look like a valid result. 20!
        // still fits in 64 bits and 21! returns infinity, so a huge n also leaves the loop after
        // about 20 steps.
        if (product > UINT64_MAX / k) return kInf;
        product *= k;
    }
    return static_cast<double>(product);
}

double combinations(double nIn, double rIn)
{
    if (std::isnan(nIn) || std::isnan(rIn) || nIn < 0 || rIn < 0 || nIn < rIn) return kNaN;
    if (nIn > kLimit || rIn > kLimit) return kInf;
    const uint64_t n = static_cast<uint64_t>(nIn);
    uint64_t r = static_cast<uint64_t>(rIn);
    if (r > n) return kNaN;
    // Choosing r or n - r items gives the same count, so the smaller one shortens the loop:
    // ncr(50, 48) takes 2 steps instead of 48.
    if (r > n - r) r = n - r;
    uint64_t result = 1;
    for (uint64_t k = 1; k <= r; ++k)
    {
        if (result > UINT64_MAX / (n - r + k)) return kInf;
        // Multiplying before dividing keeps each step a whole number, since the product of k
        // successive integers is divisible by k!. For ncr(5, 2): 1 * 4 / 1 = 4, then 4 * 5 / 2 =
        // 10.
        result = result * (n - r + k) / k;
    }
    return static_cast<double>(result);
}

double permutations(double n, double r)
{
    const double c = combinations(n, r);
    // Each choice of r items can be ordered in r! ways: npr(5, 2) = 10 * 2 = 20. NaN and infinity
    // from combinations pass through unchanged.
    return std::isnan(c) || std::isinf(c) ? c : c * factorial(r);
}

double fAtan2(double y, double x)
{
    return std::atan2(y, x);
}
double fDbLin(double x)
{
    return std::exp(x * 0.11512925464970228);
}
double fE()
{
    return 2.718281828459045;
}
double fFrac(double x)
{
    // Rounding down keeps the result from going negative: frac(-1.25) = -1.25 + 2 = 0.75.
    return x - std::floor(x);
}
double fLinDb(double x)
{
    // The floor keeps zero and negative input away from the logarithm, so lin_db(0) is -150
    // instead of minus infinity. The formula itself reaches about -150 at this threshold, so the
    // curve has no jump there.
    return x <= 3.162277660168381e-8 ? -150.0 : std::log(x) * 8.685889638065037;
}
double fPi()
{
    return std::numbers::pi;
}
double fPow(double x, double y)
{
    return std::pow(x, y);
}
double fRound(double x)
{
    // Halves go up, also below zero: round(2.5) is 3 and round(-2.5) is -2.
    return std::floor(x + 0.5);
}
double fSelect(double c, double a, double b)
{
    return c != 0.0 ? a : b;
} // NaN counts as not 0
double fSign(double x)
{
    // Zero and NaN both give 1; the result is never 0.
    return x < 0 ? -1.0 : 1.0;
}

// A one-argument function of the maths library, called through a plain function of our own.
#define HB_STD_FN(name, fn)                                                                                  \
    {                                                                                                        \
        name, reinterpret_cast<const void*>(+[](double x) { return fn(x); }), kPure | (kFunction + 1),       \
            nullptr                                                                                          \
    }
// The address is stored without its type, so n must equal the real argument count of fn: call
// chooses the cast from that number alone.
#define HB_FN(name, fn, n)                                                                                   \
    {                                                                                                        \
        name, reinterpret_cast<const void*>(fn), kPure | (kFunction + n), nullptr                            \
    }
// Sorted by name: looked up by binary search.
const FormulaSymbol kBuiltins[] = {
    HB_STD_FN("abs", std::fabs),
    HB_STD_FN("acos", std::acos),
    HB_STD_FN("asin", std::asin),
    HB_STD_FN("atan", std::atan),
    HB_FN("atan2", fAtan2, 2),
    HB_STD_FN("ceil", std::ceil),
    HB_STD_FN("cos", std::cos),
    HB_STD_FN("cosh", std::cosh),
    HB_FN("db_lin", fDbLin, 1),
    HB_FN("e", fE, 0),
    HB_STD_FN("exp", std::exp),
    HB_FN("fac", factorial, 1),
    HB_STD_FN("floor", std::floor),
    HB_FN("frac", fFrac, 1),
    HB_FN("lin_db", fLinDb, 1),
    HB_STD_FN("ln", std::log),
    HB_STD_FN("log", std::log),
    HB_STD_FN("log10", std::log10),
    HB_FN("ncr", combinations, 2),
    HB_FN("npr", permutations, 2),
    HB_FN("pi", fPi, 0),
    HB_FN("pow", fPow, 2),
    HB_FN("round", fRound, 1),
    HB_FN("select", fSelect, 3),
    HB_FN("sign", fSign, 1),
    HB_STD_FN("sin", std::sin),
    HB_STD_FN("sinh", std::sinh),
    HB_STD_FN("sqrt", std::sqrt),
    HB_STD_FN("tan", std::tan),
    HB_STD_FN("tanh", std::tanh),
};
#undef HB_FN
#undef HB_STD_FN

double opAdd(double a, double b)
{
    return a + b;
}
double opSub(double a, double b)
{
    return a - b;
}
double opMul(double a, double b)
{
    return a * b;
}
double opDiv(double a, double b)
{
    return a / b;
}
double opMod(double a, double b)
{
    // The result takes the sign of the left operand: -5 % 3 is -2. A zero divisor gives NaN.
    return std::fmod(a, b);
}
double opPow(double a, double b)
{
    return std::pow(a, b);
}
double opNeg(double a)
{
    return -a;
}
// Both sides have been computed by the time this runs; the left value is dropped, so "1, 2" is 2.
double opComma(double, double b)
{
    return b;
}
// The comparisons yield 1.0 or 0.0, so their results can be added, multiplied or passed to select.
double opEq(double a, double b)
{
    return a == b ? 1.0 : 0.0;
}
double opNe(double a, double b)
{
    return a != b ? 1.0 : 0.0;
}
double opLt(double a, double b)
{
    return a < b ? 1.0 : 0.0;
}
double opLe(double a, double b)
{
    return a <= b ? 1.0 : 0.0;
}
double opGt(double a, double b)
{
    return a > b ? 1.0 : 0.0;
}
double opGe(double a, double b)
{
    return a >= b ? 1.0 : 0.0;
}

// ---- nodes -------------------------------------------------------------------------------

FormulaNode* newNode(int32_t type)
{
    const int slots = arity(type) + (isClosure(type) ? 1 : 0);
    // The struct declares one argument slot, so the real size is counted from the offset of that
    // array. A function of two arguments gets two slots, a closure of two gets a third for its
    // context, and a leaf still gets one.
    const size_t size =
        offsetof(FormulaNode, arguments) + sizeof(void*) * static_cast<size_t>(slots > 0 ? slots : 1);
    auto* node = static_cast<FormulaNode*>(std::calloc(1, size));
    if (node) node->type = type;
    return node;
}

FormulaNode* child(const FormulaNode* node, int k)
{
    return static_cast<FormulaNode*>(node->arguments[k]);
}

// A subtree with its depth; node null means failure.
struct Built
{
    FormulaNode* node;
    int depth;
};

// ---- scanner and parser ------------------------------------------------------------------

enum class Token
{
    End,
    Number,
    Variable,
    Function,
    Operator,
    Open,
    Close,
    Comma,
    Error
};

// There is one method per precedence level, loosest first: list, comparison, sum, term, factor,
// base. Each expects its first token in mToken and leaves the first token it does not use there,
// so next() must run after a token is consumed and before the parser descends.
class Parser
{
  public:
    Parser(const char* text, const FormulaSymbol* names, int32_t count)
        : mText(text), mNames(names), mCount(count)
    {
        next();
    }

    Built parseAll()
    {
        Built b = list();
        // Text left behind a complete expression is a failure: "2 3" is refused, not read as 2.
        if (b.node && mToken != Token::End) return fail(b);
        return b;
    }
    // The offset behind the lookahead token, not its start: for "2 $" it is 3 when the parse
    // fails.
    int32_t position() const { return static_cast<int32_t>(mPos); }

  private:
    // Frees a finished subtree and returns the null result in one step; a null node may be passed,
    // as freeFormula ignores it.
    static Built fail(Built b)
    {
        freeFormula(b.node);
        return {nullptr, 0};
    }

    void next();
    void readNumber();
    void readName();
    Built list();
    Built comparison();
    Built sum();
    Built term();
    Built factor();
    Built signsAndBase();
    int readSigns(); // the number of '-' among the leading signs; -1 when there are too many
    Built negate(Built operand, int negations);
    Built base();
    Built binary(Fn2 fn, Built left, Built right);
    Built call(int32_t type, const void* address, void* context);
    bool isOperator(const char* op) const { return mToken == Token::Operator && std::strcmp(mOp, op) == 0; }

    const char* mText;
    const FormulaSymbol* mNames;
    int32_t mCount;
    size_t mPos = 0;
    Token mToken = Token::End;
    char mOp[3] = {};
    double mNumber = 0;
    // Points into the caller's list or kBuiltins. The next name replaces it, so base() takes what
    // it needs before calling next().
    const FormulaSymbol* mSymbol = nullptr;
    int mNesting = 0; // recursion of factor() and base(): bounded like the tree depth
};

// Counts one level of the parser's recursion while alive.
struct NestingLevel
{
    int& nesting;
    // Counting in constructor and destructor keeps the level right on every early return.
    explicit NestingLevel(int& n) : nesting(n) { ++nesting; }
    ~NestingLevel() { --nesting; }
    bool tooDeep() const { return nesting > kMaxFormulaDepth; }
};

void Parser::next()
{
    while (mText[mPos] == ' ' || mText[mPos] == '\t' || mText[mPos] == '\r' || mText[mPos] == '\n')
        ++mPos;
    const char c = mText[mPos];
    if (c == '\0')
    {
        // mPos stays on the terminator, so further calls return End again and never read past the
        // text.
        mToken = Token::End;
        return;
    }
    // A dot starts a number too: ".5" is 0.5, and a lone "." reads as 0.
    if ((c >= '0' && c <= '9') || c == '.') return readNumber();
    // Only a lowercase letter starts a name; an uppercase letter or an underscore falls through to
    // the error at the end.
    if (c >= 'a' && c <= 'z') return readName();
    ++mPos;
    mToken = Token::Operator;
    mOp[0] = c;
    mOp[1] = mOp[2] = '\0';
    switch (c)
    {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
        return;
    case '<':
    case '>':
        if (mText[mPos] == '=') mOp[1] = mText[mPos++];
        return;
    case '=':
    case '!':
        // A single '=' or '!' is an error: formulas have neither assignment nor a not operator.
        if (mText[mPos] != '=') break;
        mOp[1] = mText[mPos++];
        return;
    case '(':
        mToken = Token::Open;
        return;
    case ')':
        mToken = Token::Close;
        return;
    case ',':
        mToken = Token::Comma;
        return;
    default:
        break;
    }
    mToken = Token::Error;
}

void Parser::readNumber()
{
    static const double kTenths[] = {1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,
                                     1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16,
                                     1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23};
    uint64_t whole = 0;
    while (mText[mPos] >= '0' && mText[mPos] <= '9')
        whole = whole * 10 + static_cast<uint64_t>(mText[mPos++] - '0');
    double value = static_cast<double>(whole);
    if (mText[mPos] == '.')
    {
        ++mPos;
        uint64_t fraction = 0;
        int digits = 0;
        while (mText[mPos] >= '0' && mText[mPos] <= '9')
        {
            fraction = fraction * 10 + static_cast<uint64_t>(mText[mPos++] - '0');
            ++digits;
        }
        // The fraction is read as a whole number and then scaled: ".25" gives 25 with 2 digits, so
        // 25 * 1e-2. The test for digits keeps "1." from indexing the table at -1.
        if (digits > 0)
            value += static_cast<double>(fraction) *
                     (digits <= 23 ? kTenths[digits - 1] : std::pow(10.0, -digits));
    }
    if (mText[mPos] == 'e' || mText[mPos] == 'E')
    {
        // An 'e' directly behind a number is taken as its exponent even without digits, so "2e" is
        // 2 * 10^0 = 2.
        ++mPos;
        const bool negative = mText[mPos] == '-';
        if (negative) ++mPos;
        int exponent = 0;
        while (mText[mPos] >= '0' && mText[mPos] <= '9')
        {
            // Stops growing the exponent but still consumes its digits, so a long run cannot
            // overflow the int; pow turns such an exponent into infinity or 0.
            if (exponent < 100000) exponent = exponent * 10 + (mText[mPos] - '0');
            ++mPos;
        }
        value *= std::pow(10.0, negative ? -exponent : exponent);
    }
    // The literal 0.1 becomes about 0.1000000015, so it does not compare equal to a bound variable
    // holding the double 0.1.
    mNumber = static_cast<double>(static_cast<float>(value));
    mToken = Token::Number;
}

void Parser::readName()
{
    const size_t start = mPos;
    while ((mText[mPos] >= 'a' && mText[mPos] <= 'z') || (mText[mPos] >= '0' && mText[mPos] <= '9') ||
           mText[mPos] == '_')
        ++mPos;
    const size_t length = mPos - start;
    // An uppercase letter anywhere in the name makes it unknown.
    const bool clean = !(mText[mPos] >= 'A' && mText[mPos] <= 'Z');
    mSymbol = nullptr;
    // Scanned in the caller's order: the first of two equal names wins, and entries with a null
    // name are skipped.
    for (int32_t k = 0; clean && k < mCount && !mSymbol; ++k)
        if (mNames[k].name && std::strlen(mNames[k].name) == length &&
            std::strncmp(mNames[k].name, mText + start, length) == 0)
            mSymbol = &mNames[k];
    int lo = 0;
    int hi = static_cast<int>(sizeof kBuiltins / sizeof kBuiltins[0]) - 1;
    while (clean && !mSymbol && lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const int c = std::strncmp(kBuiltins[mid].name, mText + start, length);
        // strncmp looks only at the length of the scanned name, so "log" agrees with the table's
        // "log10" there. The next table character, '1', shows that the entry is longer and sorts
        // behind, and the search moves down to "log". Reading that index is valid because all
        // characters before it matched.
        const int order = c != 0 ? c : (kBuiltins[mid].name[length] != '\0' ? 1 : 0);
        if (order == 0) mSymbol = &kBuiltins[mid];
        if (order < 0) lo = mid + 1;
        if (order > 0) hi = mid - 1;
    }
    if (!mSymbol)
        mToken = Token::Error;
    else
        mToken = (mSymbol->type & 0x1f) == kVariable ? Token::Variable : Token::Function;
}

// Takes ownership of both subtrees. Callers pass the right side straight from a parse method, so
// either may be null; the other is freed then, and callers need no cleanup of their own.
Built Parser::binary(Fn2 fn, Built left, Built right)
{
    if (!left.node || !right.node)
    {
        freeFormula(left.node);
        freeFormula(right.node);
        return {nullptr, 0};
    }
    // A node is one level deeper than its deeper child. "1 + 2 + 3" groups to the left and has
    // depth 3, so a long chain of additions reaches the limit as nesting does.
    const int depth = 1 + (left.depth > right.depth ? left.depth : right.depth);
    FormulaNode* node = depth <= kMaxFormulaDepth ? newNode(kPure | (kFunction + 2)) : nullptr;
    if (!node)
    {
        freeFormula(left.node);
        freeFormula(right.node);
        return {nullptr, 0};
    }
    node->value.function = reinterpret_cast<const void*>(fn);
    node->arguments[0] = left.node;
    node->arguments[1] = right.node;
    return {node, depth};
}

Built Parser::list()
{
    Built left = comparison();
    while (left.node && mToken == Token::Comma)
    {
        next();
        left = binary(opComma, left, comparison());
    }
    return left;
}

Built Parser::comparison()
{
    static const struct
    {
        const char* op;
        Fn2 fn;
    } kOps[] = {{"==", opEq}, {"!=", opNe}, {"<", opLt}, {"<=", opLe}, {">", opGt}, {">=", opGe}};
    Built left = sum();
    for (;;)
    {
        Fn2 fn = nullptr;
        // The whole operator text is compared, so "<" does not match "<=" and the order of the
        // table does not matter.
        for (const auto& o : kOps)
            if (isOperator(o.op)) fn = o.fn;
        if (!left.node || !fn) return left;
        next();
        // All comparisons share one level and group to the left: "3 > 2 > 1" is 1 > 1, which is 0.
        left = binary(fn, left, sum());
    }
}

Built Parser::sum()
{
    Built left = term();
    while (left.node && (isOperator("+") || isOperator("-")))
    {
        // Must be chosen before next(), which overwrites mOp.
        const Fn2 fn = isOperator("+") ? opAdd : opSub;
        next();
        left = binary(fn, left, term());
    }
    return left;
}

Built Parser::term()
{
    Built left = factor();
    while (left.node && (isOperator("*") || isOperator("/") || isOperator("%")))
    {
        const Fn2 fn = isOperator("*") ? opMul : isOperator("/") ? opDiv : opMod;
        next();
        left = binary(fn, left, factor());
    }
    return left;
}

// Leading signs apply to the whole power chain; powers group to the right.
Built Parser::factor()
{
    // Open parentheses recurse before any node exists, so the depth checks on nodes cannot stop
    // them; this count does. Each pair costs two levels, one here and one in base(): 99 pairs
    // around a number pass, 100 fail.
    const NestingLevel level(mNesting);
    if (level.tooDeep()) return {nullptr, 0};
    const int negations = readSigns();
    if (negations < 0) return {nullptr, 0};
    Built chain = base();
    if (chain.node && isOperator("^"))
    {
        next();
        // Recursing into factor() groups powers to the right and admits a signed exponent: 2^3^2
        // is 2^9 = 512 and 2^-1 is 0.5. The signs read above wait until the chain is done, so -2^2
        // is -4.
        chain = binary(opPow, chain, factor() /* signs then a base, then its own powers */);
    }
    return negate(chain, negations);
}

// Signs and a base, without powers: the argument of a one-argument function.
Built Parser::signsAndBase()
{
    const int negations = readSigns();
    if (negations < 0) return {nullptr, 0};
    return negate(base(), negations);
}

int Parser::readSigns()
{
    int negations = 0;
    int signs = 0;
    while (isOperator("+") || isOperator("-"))
    {
        // Plus signs count towards the limit but not towards the result: "-+-" returns 2.
        if (++signs > kMaxFormulaDepth) return -1;
        negations += isOperator("-") ? 1 : 0;
        next();
    }
    return negations;
}

// Wraps the operand in one negation node per '-'.
Built Parser::negate(Built operand, int negations)
{
    // Two minus signs do not cancel here: "--x" becomes two nested nodes and a depth of 3. A null
    // operand skips the loop and is returned as it is.
    for (int k = 0; operand.node && k < negations; ++k)
    {
        FormulaNode* node = operand.depth < kMaxFormulaDepth ? newNode(kPure | (kFunction + 1)) : nullptr;
        if (!node) return fail(operand);
        node->value.function = reinterpret_cast<const void*>(opNeg);
        node->arguments[0] = operand.node;
        operand = {node, operand.depth + 1};
    }
    return operand;
}

Built Parser::base()
{
    const NestingLevel level(mNesting);
    if (level.tooDeep()) return {nullptr, 0};
    switch (mToken)
    {
    case Token::Number:
    {
        FormulaNode* node = newNode(kConstant);
        if (!node) return {nullptr, 0};
        node->value.constant = mNumber;
        next();
        return {node, 1};
    }
    case Token::Variable:
    {
        FormulaNode* node = newNode(kVariable);
        if (!node) return {nullptr, 0};
        node->value.variable = static_cast<const double*>(mSymbol->address);
        next();
        return {node, 1};
    }
    case Token::Function:
    {
        const FormulaSymbol* s = mSymbol;
        next();
        return call(s->type, s->address, s->context);
    }
    case Token::Open:
    {
        next();
        Built inner = list();
        if (!inner.node || mToken != Token::Close) return fail(inner);
        next();
        return inner;
    }
    default:
        // Any other token, such as a stray ')' or the end of the text, cannot start an operand. It
        // is not consumed.
        return {nullptr, 0};
    }
}

Built Parser::call(int32_t type, const void* address, void* context)
{
    const int n = arity(type);
    // Starts out null in every entry, so failAll can free the whole array however many arguments
    // were parsed. Seven is also the most that the switches of the free function call tell apart.
    Built args[7] = {};
    int depth = 0;
    auto failAll = [&]() -> Built
    {
        for (Built& a : args)
            freeFormula(a.node);
        return {nullptr, 0};
    };
    if (n == 0)
    {
        // Parentheses are optional without arguments but must be empty: "pi" and "pi()" are the
        // same, "pi(1)" fails.
        if (mToken == Token::Open)
        {
            next();
            if (mToken != Token::Close) return {nullptr, 0};
            next();
        }
    }
    else if (n == 1)
    {
        // One argument needs no parentheses and takes no power: "sqrt 4 + 5" is 7, and "sqrt 4 ^
        // 2" squares the root and gives 4.
        args[0] = signsAndBase();
        if (!args[0].node) return {nullptr, 0};
        depth = args[0].depth;
    }
    else
    {
        if (mToken != Token::Open) return {nullptr, 0};
        next();
        for (int k = 0; k < n; ++k)
        {
            if (k > 0)
            {
                if (mToken != Token::Comma) return failAll();
                next();
            }
            // Uses comparison() instead of list(), because a comma ends the argument here. A comma
            // expression needs its own parentheses: pow((1, 2), 3) is 2^3 = 8.
            args[k] = comparison();
            if (!args[k].node) return failAll();
            if (args[k].depth > depth) depth = args[k].depth;
        }
        if (mToken != Token::Close) return failAll();
        next();
    }
    FormulaNode* node = depth < kMaxFormulaDepth ? newNode(type) : nullptr;
    if (!node) return failAll();
    node->value.function = address;
    for (int k = 0; k < n; ++k)
        node->arguments[k] = args[k].node;
    // The context sits behind the n children, where the loops over the arity do not reach it;
    // freeFormula therefore leaves it to the caller.
    if (isClosure(type)) node->arguments[n] = context;
    return {node, depth + 1};
}

// Calls the function or closure of a node with the values of its children. The cast trusts the
// type: the address must be a function of exactly that many doubles, preceded by a void* for a
// closure.
double call(const FormulaNode* node)
{
    const int n = arity(node->type);
    double a[7];
    // Every argument is evaluated before the call, so select computes both of its branches
    // whatever the condition is.
    for (int k = 0; k < n; ++k)
        a[k] = evaluateFormula(child(node, k));
    void* f = const_cast<void*>(node->value.function);
    if (isClosure(node->type))
    {
        void* c = node->arguments[n];
        using C0 = double (*)(void*);
        using C1 = double (*)(void*, double);
        using C2 = double (*)(void*, double, double);
        using C3 = double (*)(void*, double, double, double);
        using C4 = double (*)(void*, double, double, double, double);
        using C5 = double (*)(void*, double, double, double, double, double);
        using C6 = double (*)(void*, double, double, double, double, double, double);
        using C7 = double (*)(void*, double, double, double, double, double, double, double);
        switch (n)
        {
        case 0:
            return reinterpret_cast<C0>(f)(c);
        case 1:
            return reinterpret_cast<C1>(f)(c, a[0]);
        case 2:
            return reinterpret_cast<C2>(f)(c, a[0], a[1]);
        case 3:
            return reinterpret_cast<C3>(f)(c, a[0], a[1], a[2]);
        case 4:
            return reinterpret_cast<C4>(f)(c, a[0], a[1], a[2], a[3]);
        case 5:
            return reinterpret_cast<C5>(f)(c, a[0], a[1], a[2], a[3], a[4]);
        case 6:
            return reinterpret_cast<C6>(f)(c, a[0], a[1], a[2], a[3], a[4], a[5]);
        default:
            return reinterpret_cast<C7>(f)(c, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        }
    }
    using F4 = double (*)(double, double, double, double);
    using F5 = double (*)(double, double, double, double, double);
    using F6 = double (*)(double, double, double, double, double, double);
    using F7 = double (*)(double, double, double, double, double, double, double);
    switch (n)
    {
    case 0:
        return reinterpret_cast<Fn0>(f)();
    case 1:
        return reinterpret_cast<Fn1>(f)(a[0]);
    case 2:
        return reinterpret_cast<Fn2>(f)(a[0], a[1]);
    case 3:
        return reinterpret_cast<Fn3>(f)(a[0], a[1], a[2]);
    case 4:
        return reinterpret_cast<F4>(f)(a[0], a[1], a[2], a[3]);
    case 5:
        return reinterpret_cast<F5>(f)(a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return reinterpret_cast<F6>(f)(a[0], a[1], a[2], a[3], a[4], a[5]);
    default:
        return reinterpret_cast<F7>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    }
}

// Pure nodes whose arguments are all constants become constants.
void fold(FormulaNode* node)
{
    const int kind = node->type & 0x1f;
    if (kind < kFunction) return;
    const int n = arity(node->type);
    bool constant = true;
    for (int k = 0; k < n; ++k)
    {
        // Children go first, so constants rise from the leaves: 2 * (3 + 4) becomes 2 * 7 and then
        // 14, while x * (3 + 4) stops at x * 7.
        fold(child(node, k));
        constant = constant && (child(node, k)->type & 0x1f) == kConstant;
    }
    // Without arguments the flag is still true, so pi folds to a number, while a caller's function
    // not marked pure stays a call even with constant arguments.
    if (!constant || !(node->type & kPure)) return;
    // Must come before the node changes: the constant shares a union with the function address,
    // and the call still needs the children.
    const double value = call(node);
    // The children are constants by now and have none of their own, so a plain free is enough.
    for (int k = 0; k < n; ++k)
        std::free(node->arguments[k]);
    node->type = kConstant;
    node->value.constant = value;
}

} // namespace

FormulaNode* compileFormula(const char* text, const FormulaSymbol* names, int32_t nameCount,
                            int32_t* errorPosition)
{
    Parser parser(text ? text : "", names, names ? nameCount : 0);
    const Built built = parser.parseAll();
    // 0 is kept for success. A failure at offset 0, as with an empty or null text, is therefore
    // reported as 1.
    if (errorPosition) *errorPosition = built.node ? 0 : (parser.position() > 0 ? parser.position() : 1);
    if (built.node) fold(built.node);
    return built.node;
}

double evaluateFormula(const FormulaNode* node)
{
    if (!node) return kNaN;
    switch (node->type & 0x1f)
    {
    case kConstant:
        return node->value.constant;
    case kVariable:
        return *node->value.variable;
    default:
        return call(node);
    }
}

void freeFormula(FormulaNode* node)
{
    if (!node) return;
    if ((node->type & 0x1f) >= kFunction)
        for (int k = 0; k < arity(node->type); ++k)
            freeFormula(child(node, k));
    std::free(node);
}
