#include "Scripts/HB_ScriptLine.h"

#include "Core/HB_STD_Format.h"

#include <cstring>

namespace
{

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '=';
}

// Appends tokens to a line record; bytes past the record's room and tokens past the 32nd are dropped.
class ScriptLineWriter
{
  public:
    explicit ScriptLineWriter(HB_ScriptLine& line) : mLine(line) { mLine.tokens[0] = mLine.text; }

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

    void finish() { mLine.text[mUsed] = '\0'; }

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

} // namespace

void HB_ScriptLine::clear()
{
    std::memset(this, 0, sizeof *this);
}

size_t readScriptLine(HB_ScriptLine& line, const char* text, size_t length, size_t position)
{
    line.clear();
    ScriptLineWriter writer(line);
    bool quoted = false;
    while (position < length && !isLineEnd(text[position]))
    {
        const char c = text[position];
        const bool hasNext = position + 1 < length;
        if (c == '/' && hasNext && text[position + 1] == '/')
        {
            while (position < length && !isLineEnd(text[position]))
                ++position;
            break;
        }
        if (c == '/' && hasNext && text[position + 1] == '*')
        {
            position = skipBlockComment(text, length, position + 2);
            continue;
        }
        ++position;
        if (c == '\'')
            quoted = !quoted;
        else if (!isSeparator(c))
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
