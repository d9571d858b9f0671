#pragma once
/* HB_ScriptLine: one line of a skin script (or of the preference file's V_PROPERTY lines), split
   into tokens, and the attribute lookup over it.

   Splitting: blank, tab and '=' separate tokens outside single quotes (a run counts once, leading
   ones are skipped, a trailing one leaves an empty last token). A quote toggles quoting and is
   dropped; inside quotes the separators become blanks, and an empty pair adds nothing. two slashes end
   the line, a slash and a star skip to the next star and slash (also across line ends, also inside quotes; unclosed it
   runs to the end of the text). LF, CR, a zero byte or the end of the text end a line.

   Bounds, since scripts are edited by hand: at most 1023 bytes of token text, 32 tokens (the rest
   of the line is dropped), 16 numbers and 127 characters per numeric value. Nothing allocates. */

#include <cstddef>
#include <cstdint>

enum class HB_ScriptAttributeKind
{
    Text,
    Integer,
    Unsigned,
    Float,
    Hexadecimal,
};

struct HB_ScriptLine
{
    static constexpr int kMaxTokens = 32;
    static constexpr int kMaxNumbers = 16;
    static constexpr size_t kTextSize = 1024;
    static constexpr size_t kNumbersSize = 128;

    char text[kTextSize]{};
    char numbers[kNumbersSize]{};
    float floats[kMaxNumbers]{};
    int32_t integers[kMaxNumbers]{};
    uint32_t hexWords[kMaxNumbers]{};
    int32_t count = 0; // separators seen: the tokens are 0..count
    const char* tokens[kMaxTokens]{};
    bool quoteOpen = false; // the line ended inside quotes (its last quote was never closed)
    // What the last split and lookups wrote, so the next split zeroes only that
    size_t textUsed = 0;
    bool numbersUsed = false;

    int32_t getTokenCount() const { return count + 1; }
    const char* keyword() const { return tokens[0]; }
};

// Splits the line that starts at position; returns the position after its line end.
size_t readScriptLine(HB_ScriptLine& line, const char* text, size_t length, size_t position);

// The value after the first token (keyword up to the second-to-last) equal to name, or null when
// absent or empty. Numeric kinds also fill the line's number array of that kind (unread numbers 0)
// and report how many numbers the value held.
const char* findScriptAttribute(HB_ScriptLine& line, const char* name, HB_ScriptAttributeKind kind,
                                int32_t* numbersRead = nullptr);
