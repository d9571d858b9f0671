#pragma once
/* Small text routines used all over the framework: the line reader for its text files, the
   escapes of texts stored in patch texts and preset headers, searching, splitting, trimming,
   shortening names for display, and the UTF-8 helpers (grapheme cuts, normalisation, legacy
   8-bit code pages, printable checks).

   Texts are zero-terminated byte strings or standard strings holding UTF-8 unless a routine
   says otherwise; case handling is ASCII only. A null text is read as an empty one and a null
   buffer receives nothing. The UTF-8 and Unicode libraries stay inside HB_STD_Text.cpp. */

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 8-bit encoding of a legacy text; any value other than these copies the bytes unchanged.
enum HB_TextEncoding : int32_t
{
    HB_TextEncodingMacRoman = 1,
    HB_TextEncodingWindows1252 = 2,
};

namespace HB_STD
{

// Reads a caller-owned text line by line. A line ends at a zero, a line feed or a carriage
// return, of which exactly one is consumed: CR LF therefore yields an empty line in between.
class LineReader
{
  public:
    // With skipping on, leading blanks and tabs are passed over, "//" ends a line and a block
    // comment "/*" ... "*/" ends the line it starts in (an empty "/**/" closes itself).
    LineReader(const char* text, bool skipBlanksAndComments);

    // Stores at most maxChars characters and a terminator (buffer holds maxChars + 1); the rest
    // of a longer line is passed over. Returns 0 at the end, else characters stored + 1.
    int readLine(char* buffer, int maxChars);

    // lines returned so far, plus the line feeds passed inside block comments
    int32_t getLinesRead() const { return mLinesRead; }
    // 1 + the line feeds of the whole text
    int32_t getLineCount() const { return mLineCount; }

  private:
    char at(size_t offset) const { return mText[mPosition + offset]; }
    bool isLineEnd() const { return at(0) == 0 || at(0) == '\n' || at(0) == '\r'; }
    void skipLineComment();
    void skipBlockComment();

    const char* mText; // never null: a null text reads as ""
    size_t mPosition = 0;
    int32_t mLinesRead = 0;
    bool mSkipBlanksAndComments;
    int32_t mLineCount = 1;
};

// Tab, LF, CR, both quotes and backslash become backslash escapes.
std::string escapeString(std::string_view text);
// Undoes the escapes in place; \n and \r both come back as one CR (a \n\r pair as one).
char* unescapeString(char* text);
// As unescapeString for a text of given length (ends early at a zero byte); a backslash
// before an unknown character keeps the backslash and drops that character.
std::string unescapeToString(const char* text, size_t length);

// First index of needle in text; -1 when absent, when needle is empty or longer than text.
int indexOf(const char* needle, const char* text);
// Abbreviation match ignoring ASCII case: 0 for no match, 1 for a one-character pattern,
// else the index in text of the character that matched the pattern's last one.
int fuzzyMatch(const char* text, const char* pattern);
// Points just after the last slash or backslash that has a character after it (a leading
// separator does not count); the path itself when there is none.
const char* fileNameOf(const char* path);
// Cuts one ".ext" off name when ext is an item of the comma-separated list (case-sensitive).
void stripExtension(char* name, const char* list);
// Replaces every character of text found in set; returns how many were replaced.
int replaceChars(char* text, const char* set, char replacement);

char toUpper(char c);
char* makeUpper(char* text);
char* makeLower(char* text);

// Writes source, or for more than n characters a shortened form of exactly n characters
// (start, "...", end when n > 7, else the first n), to target, which holds n + 1 bytes.
// Returns the number of characters written.
int shortenMiddle(char* target, const char* source, int n);

// allWhitespace: blanks, tabs, LF and CR from both ends; otherwise blanks and tabs only.
std::string trim(std::string_view text, bool allWhitespace);
std::vector<std::string> trimEach(const std::vector<std::string>& list, bool allWhitespace, bool dropEmpty);
// Splits at delimiter unless it follows an odd run of escape characters (escape 0: none);
// the escape characters stay in the pieces.
std::vector<std::string> split(std::string_view text, char delimiter, char escape, bool skipEmpty);
// The pieces between the matches of an ECMAScript regular expression, untrimmed: an empty piece
// before a leading match or between adjacent matches stays, none follows a match at the very end;
// an empty text gives no piece. Throws std::regex_error for a malformed expression.
std::vector<std::string> splitByRegex(const std::string& text, const std::string& expression);

// Longest prefix of whole grapheme clusters shorter than limit bytes. Throws the UTF-8
// library's exception (utf8::exception) on invalid UTF-8.
std::string truncateToGraphemes(std::string_view text, size_t limit);
// Decomposes (NFD) then cuts as truncateToGraphemes; invalid UTF-8 gives "".
std::string truncateUtf8(std::string_view text, size_t limit);
// Normalisation form D, or C; invalid UTF-8 gives "".
std::string normalizeUtf8(const char* text);
std::string normalizeUtf8NFC(const char* text);

// Converts a legacy 8-bit text; zero bytes contribute nothing.
std::string toUtf8(const char* bytes, size_t length, HB_TextEncoding encoding);
std::string toUtf8(const char* text, HB_TextEncoding encoding);
// Appends 1 to 4 bytes of UTF-8 (nothing for 0); throws utf8::invalid_code_point for a
// surrogate or a value above U+10FFFF.
void appendCodePoint(uint32_t codePoint, std::string& text);

} // namespace HB_STD

// True when no character is a control, format, line or paragraph separator, surrogate or
// private-use character (tab and LF are not printable; unassigned ones are). Invalid UTF-8 is
// not printable.
bool isPrintableText(const char* text, size_t length);
// Rebuilds text from its printable characters when it holds any other (invalid UTF-8 bytes
// included); leaves it untouched otherwise.
void removeNonPrintable(std::string& text);
