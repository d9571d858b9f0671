/*
 * Cuts a statement into words in one pass made by the constructor; afterwards the object is only
 * read. The pass opens a word at its first character or quote, copies characters into one shared
 * buffer and closes the word with a zero byte. Once a word or character limit is exceeded, a flag
 * stops the pass and the words kept so far stay readable.
 */
#include "Script/HB_ScriptTokenizer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

HB_ScriptTokenizer::HB_ScriptTokenizer(const char* text, size_t length)
{
    if (text) tokenize(text, length);
}

void HB_ScriptTokenizer::tokenize(const char* text, size_t length)
{
    bool quoted = false;
    for (size_t i = 0; i < length && !mFull; ++i)
    {
        const char c = text[i];
        if (c == 0 || c == '\n' || c == '\r') break;
        const char next = i + 1 < length ? text[i + 1] : 0;
        if (c == '/' && next == '/') break;
        if (c == '/' && next == '*')
        {
            // Outside quotes a block comment separates the words on either side; inside quotes the
            // word goes on across it.
            if (!quoted) endWord();
            const char* close = nullptr;
            for (size_t j = i + 2; j + 1 < length && text[j] && !close; ++j)
                if (text[j] == '*' && text[j + 1] == '/') close = text + j;
            if (!close) break; // an open comment runs to the end of the statement
            // Lands on the closing slash; the loop's own step then moves past it.
            i = static_cast<size_t>(close - text) + 1;
            continue;
        }
        if (c == '\'')
        {
            quoted = !quoted;
            // A quote inside a word just continues it: ab'c d'e is the one word abc de.
            if (quoted && !mInWord) beginWord(); // '' is an empty word
            continue;
        }
        const bool separator = c == ' ' || c == '\t' || c == '=';
        if (separator && !quoted)
        {
            endWord();
            continue;
        }
        if (!mInWord) beginWord();
        store(separator ? ' ' : c);
    }
    endWord();
}

void HB_ScriptTokenizer::beginWord()
{
    if (mNumWords >= kMaxWords)
    {
        mFull = true;
        return;
    }
    mStarts[mNumWords++] = mUsed;
    mInWord = true;
}

void HB_ScriptTokenizer::store(char c)
{
    if (!mInWord) return;
    if (mCharCount >= kMaxChars)
    {
        mFull = true;
        return;
    }
    mChars[mUsed++] = c;
    ++mCharCount;
}

void HB_ScriptTokenizer::endWord()
{
    if (!mInWord) return;
    // Always fits: 1023 characters and 256 terminators take 1279 of the 1280 bytes.
    mChars[mUsed++] = 0;
    mInWord = false;
}

const char* HB_ScriptTokenizer::getWord(int32_t i) const
{
    return i >= 0 && i < mNumWords ? mChars + mStarts[i] : "";
}

const char* HB_ScriptTokenizer::getKeywordValue(const char* keyword) const
{
    if (!keyword) return nullptr;
    for (int32_t i = 0; i + 1 < mNumWords; ++i)
        if (std::strcmp(getWord(i), keyword) == 0) return getWord(i + 1);
    return nullptr;
}

int32_t HB_ScriptTokenizer::getKeywordIntegers(const char* keyword, int32_t* numbers, int32_t max) const
{
    const char* text = getKeywordValue(keyword);
    int32_t count = 0;
    while (text && numbers && count < max)
    {
        char* end = nullptr;
        // strtol sets errno only on failure, so an old ERANGE would stop the loop here.
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) break;
        numbers[count++] = static_cast<int32_t>(value);
        text = end;
    }
    return count;
}
