#pragma once
/* HB_ScriptTokenizer: splits one statement of a skin script or of the preference file into words.

   Lexical rules: blank, tab and '=' separate words (a run of them is one separator, leading ones
   are ignored). A single quote switches quoting on and off and is not part of the word; inside
   quotes blank, tab and '=' belong to the word, each as a blank, and a quote pair makes a word
   even when empty. A block comment (slash star ... star slash) is skipped, a line comment (two
   slashes) ends the statement; both count inside quotes too. A line feed, a carriage return or a zero byte
   ends the statement. At most kMaxChars characters of words are kept; the rest of the statement is dropped.

   The words live in the tokenizer (fixed buffers, nothing allocated), so it may run anywhere. */

#include <cstddef>
#include <cstdint>

class HB_ScriptTokenizer
{
  public:
    static constexpr int32_t kMaxChars = 1023;
    static constexpr int32_t kMaxWords = 256;

    // Reads at most length bytes of text (it ends earlier at a line end or a zero byte).
    HB_ScriptTokenizer(const char* text, size_t length);
    HB_ScriptTokenizer(const HB_ScriptTokenizer&) = delete;
    HB_ScriptTokenizer& operator=(const HB_ScriptTokenizer&) = delete;

    int32_t getNumWords() const { return mNumWords; }
    // Word i, or "" beyond the last.
    const char* getWord(int32_t i) const;
    // The word after the first word equal to keyword; null when keyword is absent or last.
    const char* getKeywordValue(const char* keyword) const;
    // The whitespace-separated decimal numbers of keyword's value, at most max into numbers; the
    // count read (0 without the keyword or when its value does not start with a number).
    int32_t getKeywordIntegers(const char* keyword, int32_t* numbers, int32_t max) const;

  private:
    void tokenize(const char* text, size_t length);
    void beginWord();
    void store(char c);
    void endWord();

    char mChars[kMaxChars + kMaxWords + 1] = {}; // the words, each zero-terminated
    int32_t mStarts[kMaxWords] = {};
    int32_t mNumWords = 0;
    int32_t mUsed = 0;      // bytes of mChars in use, terminators included
    int32_t mCharCount = 0; // word characters kept, terminators not counted
    bool mInWord = false;
    bool mFull = false;
};
