#include "Scripts/HB_ScriptLine.h"

#include "Core/Format/HB_STD_Format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// What a byte does to a line; every other byte is plain text.
enum CharKind : uint8_t
{
    kPlain,
    kLineEnd,
    kSlash,
    kQuote,
    kSeparator,
};

constexpr std::array<uint8_t, 256> kCharKinds = []
{
    std::array<uint8_t, 256> kinds{};
    kinds['\n'] = kinds['\r'] = kinds['\0'] = kLineEnd;
    kinds['/'] = kSlash;
    kinds['\''] = kQuote;
    kinds[' '] = kinds['\t'] = kinds['='] = kSeparator;
    return kinds;
}();

CharKind byteKind(char c)
{
    return static_cast<CharKind>(kCharKinds[static_cast<unsigned char>(c)]);
}

bool isLineEnd(char c)
{
    return byteKind(c) == kLineEnd;
}

// Appends tokens to a line record; bytes past the record's room and tokens past the 32nd are dropped.
class ScriptLineWriter
{
  public:
    explicit ScriptLineWriter(HB_ScriptLine& line) : mLine(line) { mLine.tokens[0] = mLine.text; }

    // A run of plain bytes at once, as many single puts would store it
    void put(const char* run, size_t count)
    {
        if (mFull) return;
        const size_t taken = std::min(count, HB_ScriptLine::kTextSize - 1 - mUsed);
        if (taken > 0)
        {
            std::memcpy(mLine.text + mUsed, run, taken);
            mUsed += taken;
            mStored = true;
            mInSeparatorRun = false;
        }
        if (taken < count) mFull = true;
    }

    void put(char c)
    {
        if (mFull) return;
        if (mUsed + 1 >= HB_ScriptLine::kTextSize)
        {
            mFull = true;
            return;
        }
        mLine.text[mUsed++] = c;
        mStored = true;
        mInSeparatorRun = false;
    }

    void separate()
    {
        if (mFull || mInSeparatorRun || (!mStored && mLine.count == 0)) return;
        if (mLine.count + 1 >= HB_ScriptLine::kMaxTokens || mUsed + 1 >= HB_ScriptLine::kTextSize)
        {
            mFull = true;
            return;
        }
        mLine.text[mUsed++] = '\0';
        mLine.tokens[++mLine.count] = mLine.text + mUsed;
        mInSeparatorRun = true;
    }

    void finish()
    {
        mLine.text[mUsed] = '\0';
        mLine.textUsed = mUsed + 1;
    }

  private:
    HB_ScriptLine& mLine;
    size_t mUsed = 0;
    bool mStored = false;
    bool mInSeparatorRun = false;
    bool mFull = false;
};

// Past the "*" "/" that closes a block comment whose opening star is at position - 1.
size_t skipBlockComment(const char* text, size_t length, size_t position)
{
    for (size_t k = position; k + 1 < length; ++k)
        if (text[k] == '*' && text[k + 1] == '/') return k + 2;
    return length;
}

// A line's record is all zeros past what its last split and lookups wrote: zeroing only that
// leaves it as a fresh one, without sweeping its whole 1.7 kB for every line of a skin.
void clearUsed(HB_ScriptLine& line)
{
    std::memset(line.text, 0, std::min(line.textUsed, HB_ScriptLine::kTextSize));
    std::fill_n(line.tokens, std::min(line.count + 1, HB_ScriptLine::kMaxTokens), nullptr);
    if (line.numbersUsed)
    {
        std::memset(line.numbers, 0, sizeof line.numbers);
        std::memset(line.floats, 0, sizeof line.floats);
        std::memset(line.integers, 0, sizeof line.integers);
        std::memset(line.hexWords, 0, sizeof line.hexWords);
    }
    line.count = 0;
    line.quoteOpen = false;
    line.textUsed = 0;
    line.numbersUsed = false;
}

} // namespace

size_t readScriptLine(HB_ScriptLine& line, const char* text, size_t length, size_t position)
{
    clearUsed(line);
    ScriptLineWriter writer(line);
    bool quoted = false;
    while (position < length)
    {
        // most of a skin is plain runs between the few bytes that mean something
        size_t end = position;
        while (end < length && byteKind(text[end]) == kPlain)
            ++end;
        writer.put(text + position, end - position);
        position = end;
        if (position == length) break;
        const char c = text[position];
        const CharKind kind = byteKind(c);
        if (kind == kLineEnd) break;
        const bool hasNext = position + 1 < length;
        if (kind == kSlash && hasNext && text[position + 1] == '/')
        {
            while (position < length && !isLineEnd(text[position]))
                ++position;
            break;
        }
        if (kind == kSlash && hasNext && text[position + 1] == '*')
        {
            position = skipBlockComment(text, length, position + 2);
            continue;
        }
        ++position;
        if (kind == kQuote)
            quoted = !quoted;
        else if (kind != kSeparator)
            writer.put(c);
        else if (quoted)
            writer.put(' ');
        else
            writer.separate();
    }
    writer.finish();
    line.quoteOpen = quoted;
    return position < length ? position + 1 : position; // one line end: CR LF gives an empty line
}

namespace
{

// Splits the value at blanks into the line's array of the kind; returns how many numbers it held.
int32_t readScriptNumbers(HB_ScriptLine& line, const char* value, HB_ScriptAttributeKind kind)
{
    line.numbersUsed = true;
    std::memset(line.floats, 0, sizeof line.floats);
    std::memset(line.integers, 0, sizeof line.integers);
    std::memset(line.hexWords, 0, sizeof line.hexWords);
    std::strncpy(line.numbers, value, HB_ScriptLine::kNumbersSize - 1);
    line.numbers[HB_ScriptLine::kNumbersSize - 1] = '\0';
    int32_t n = 0;
    for (char* piece = line.numbers; *piece != '\0' && n < HB_ScriptLine::kMaxNumbers;)
    {
        while (*piece == ' ')
            ++piece;
        if (*piece == '\0') break;
        char* end = piece;
        while (*end != '\0' && *end != ' ')
            ++end;
        const bool last = *end == '\0';
        *end = '\0';
        switch (kind)
        {
        case HB_ScriptAttributeKind::Integer: SScanf(piece, "%d", &line.integers[n]); break;
        case HB_ScriptAttributeKind::Unsigned: SScanf(piece, "%u", &line.integers[n]); break;
        case HB_ScriptAttributeKind::Float: SScanf(piece, "%f", &line.floats[n]); break;
        case HB_ScriptAttributeKind::Hexadecimal: SScanf(piece, "%x", &line.hexWords[n]); break;
        case HB_ScriptAttributeKind::Text: break;
        }
        ++n;
        if (last) break;
        piece = end + 1;
    }
    return n;
}

} // namespace

const char* findScriptAttribute(HB_ScriptLine& line, const char* name, HB_ScriptAttributeKind kind,
                                int32_t* numbersRead)
{
    const char* value = nullptr;
    for (int32_t i = 0; i < line.count && value == nullptr; ++i)
        if (const char* token = line.tokens[i]; token[0] == name[0] && std::strcmp(token, name) == 0)
            value = line.tokens[i + 1];
    if (value != nullptr && *value == '\0') value = nullptr;
    const int32_t n = value != nullptr && kind != HB_ScriptAttributeKind::Text ? readScriptNumbers(line, value, kind)
                                                                                : 0;
    if (value == nullptr && kind != HB_ScriptAttributeKind::Text) readScriptNumbers(line, "", kind);
    if (numbersRead != nullptr) *numbersRead = n;
    return value;
}
