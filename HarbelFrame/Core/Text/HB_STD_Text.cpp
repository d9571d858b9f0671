/*
 * Implements the text helpers as small independent routines; state between calls exists just in
 * the line reader, which walks a caller's text by position. Many routines edit or fill a caller's
 * buffer in place, while the rest build new strings. The UTF-8 part normalises and classifies with
 * utf8proc and decodes or appends code points with the utf8 library. The two report bad input
 * differently: utf8proc by a result code, which becomes an empty text or a false, and the utf8
 * library by an exception.
 */
#include "Core/Text/HB_STD_Text.h"

#include "Core/Format/HB_CodePages.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <regex>
#include <utf8.h>
#include <utf8proc.h>

namespace HB_STD
{

// ---------------------------------------------------------------------------------------------
// Line reader

LineReader::LineReader(const char* text, bool skipBlanksAndComments)
    : mText(text ? text : ""), mSkipBlanksAndComments(skipBlanksAndComments)
{
    // Only line feeds count here, whereas readLine also ends a line at a carriage return: for
    // "a\r\nb" this total is 2, but readLine returns three lines.
    for (const char* p = mText; *p; ++p)
        if (*p == '\n') ++mLineCount;
}

// Passes over a "//" comment up to (not including) the line break or the end.
void LineReader::skipLineComment()
{
    // The line break stays unread because readLine consumes it after the comment.
    while (!isLineEnd())
        ++mPosition;
}

// Passes over "/*" ... "*/", or to the end of an unclosed comment; the closing "*/" may follow
// the opening directly. Line feeds inside count as lines read.
void LineReader::skipBlockComment()
{
    mPosition += 2;
    while (at(0) != 0 && !(at(0) == '*' && at(1) == '/'))
    {
        if (at(0) == '\n') ++mLinesRead;
        ++mPosition;
    }
    // At the end of an unclosed comment the position must stay on the terminating zero; moving on
    // would read past the text.
    if (at(0) != 0) mPosition += 2;
}

int LineReader::readLine(char* buffer, int maxChars)
{
    if (!buffer) return 0;
    // Blanks go before the end test, so a text whose remainder is only blanks and tabs yields no
    // further line.
    if (mSkipBlanksAndComments)
        while (at(0) == ' ' || at(0) == '\t')
            ++mPosition;
    if (at(0) == 0) return 0;

    int stored = 0;
    while (!isLineEnd())
    {
        if (mSkipBlanksAndComments && at(0) == '/' && at(1) == '/')
        {
            // The characters stored before the comment remain the line, so "a // b" gives "a "
            // with its trailing blank.
            skipLineComment();
            break;
        }
        if (mSkipBlanksAndComments && at(0) == '/' && at(1) == '*')
        {
            // the line ends after the comment; text after it on the same line is the next line
            skipBlockComment();
            break;
        }
        // Characters beyond maxChars are dropped, but the position still advances, so the next
        // call starts on the next line and not in the middle of this one.
        if (stored < maxChars) buffer[stored++] = at(0);
        ++mPosition;
    }
    ++mLinesRead;
    // After a block comment the position may be on ordinary text; then nothing is consumed and the
    // next call goes on from there.
    if (at(0) == '\r' || at(0) == '\n') ++mPosition;
    buffer[stored] = 0;
    // The extra 1 lets an empty line return 1, which keeps it distinct from the 0 at the end.
    return stored + 1;
}

// ---------------------------------------------------------------------------------------------
// Escapes

std::string escapeString(std::string_view text)
{
    // Each input character is looked at once, so the backslashes added here are not escaped again.
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '\t':
            result += "\\t";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '"':
            result += "\\\"";
            break;
        case '\'':
            result += "\\'";
            break;
        case '\\':
            result += "\\\\";
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

namespace
{

// Decodes the escape letter after a backslash. Returns false for a letter that is no escape.
// previous is the escape letter just before (0 after anything else): a \n and \r in a row
// give one carriage return, so the second one yields no character (*out = 0).
bool decodeEscape(char letter, char previous, char* out)
{
    switch (letter)
    {
    case '"':
    case '\'':
    case '\\':
        *out = letter;
        return true;
    case 't':
        *out = '\t';
        return true;
    // Both letters decode to a carriage return, and only a mixed pair is merged: \n\r gives one,
    // \n\n gives two.
    case 'n':
        *out = previous == 'r' ? 0 : '\r';
        return true;
    case 'r':
        *out = previous == 'n' ? 0 : '\r';
        return true;
    default:
        return false;
    }
}

} // namespace

char* unescapeString(char* text)
{
    if (!text) return text;
    // Working in place is possible because write cannot overtake read: an escape takes two
    // characters and stores at most one.
    const char* read = text;
    char* write = text;
    char previous = 0;
    while (*read)
    {
        char decoded = 0;
        // For a backslash at the very end read[1] is the terminator, which is no escape, so the
        // backslash is copied and the loop stops at the zero.
        if (read[0] == '\\' && decodeEscape(read[1], previous, &decoded))
        {
            if (decoded) *write++ = decoded;
            // The letter is remembered even when it yielded no character.
            previous = read[1];
            read += 2;
            continue;
        }
        // a backslash before anything else is copied; the character after it stands alone
        *write++ = *read++;
        previous = 0;
    }
    *write = 0;
    return text;
}

std::string unescapeToString(const char* text, size_t length)
{
    std::string result;
    if (!text) return result;
    const size_t end = strnlen(text, length);
    char previous = 0;
    for (size_t i = 0; i < end; ++i)
    {
        char decoded = 0;
        // A backslash in last place is copied here, which keeps the ++i of the next branch inside
        // the text.
        if (text[i] != '\\' || i + 1 == end)
        {
            result += text[i];
            previous = 0;
        }
        else if (decodeEscape(text[++i], previous, &decoded))
        {
            if (decoded) result += decoded;
            previous = text[i];
        }
        else
        {
            result += '\\'; // the unknown letter is dropped
            previous = 0;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Searching and editing

int indexOf(const char* needle, const char* text)
{
    if (!needle || !text || !*needle) return -1;
    const size_t needleLength = strlen(needle);
    const size_t textLength = strlen(text);
    if (needleLength > textLength) return -1;
    // The first character is tested before memcmp is called for the rest; the loop bound keeps
    // that comparison inside text.
    for (size_t i = 0; i + needleLength <= textLength; ++i)
        if (text[i] == needle[0] && memcmp(text + i + 1, needle + 1, needleLength - 1) == 0)
            return static_cast<int>(i);
    return -1;
}

namespace
{

char toLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(char a, char b)
{
    return toLowerAscii(a) == toLowerAscii(b);
}

} // namespace

int fuzzyMatch(const char* text, const char* pattern)
{
    if (!text) text = "";
    if (!pattern) pattern = "";
    // The first characters must match at index 0. Two empty texts match through their terminators
    // and give 1, while an empty pattern against a non-empty text gives 0.
    if (!equalsIgnoringCase(text[0], pattern[0])) return 0;
    if (pattern[0] == 0 || pattern[1] == 0) return 1;
    size_t p = 1;
    // The remaining pattern characters must appear in order, with gaps allowed, and each takes the
    // first match found. "lp" in "Low Pass" matches L at 0 and P at 4, so the result is 4. The
    // scan starts at 1, so a match cannot return 0.
    for (size_t i = 1; text[i]; ++i)
    {
        if (!equalsIgnoringCase(text[i], pattern[p])) continue;
        if (pattern[p + 1] == 0) return static_cast<int>(i);
        ++p;
    }
    return 0;
}

const char* fileNameOf(const char* path)
{
    if (!path) return "";
    const char* name = path;
    // Testing path[0] keeps an empty path from being read at index 1. A trailing separator starts
    // no new name, so "a/b/" gives "b/".
    for (size_t i = 1; path[0] && path[i]; ++i)
        if ((path[i] == '/' || path[i] == '\\') && path[i + 1] != 0) name = path + i + 1;
    return name;
}

namespace
{

constexpr size_t kMaxExtensionChars = 30;

// Copies the list item starting at list into item (at most 30 characters, a longer one is cut)
// and returns where the next item starts, or null after the last one. An empty item makes
// the rest of the list, comma included, the last item.
const char* nextExtension(const char* list, char (&item)[kMaxExtensionChars + 1])
{
    // In "wav,,mp3" the second call starts at a comma, so its item is ",mp3" and the list is
    // finished.
    const bool restIsOneItem = *list == ',';
    size_t length = 0;
    const char* p = list;
    for (; *p && (restIsOneItem || *p != ','); ++p)
        if (length < kMaxExtensionChars) item[length++] = *p;
    item[length] = 0;
    return *p == ',' && p[1] != 0 ? p + 1 : nullptr; // a trailing comma ends the list
}

} // namespace

void stripExtension(char* name, const char* list)
{
    if (!name || !list) return;
    const size_t nameLength = strlen(name);
    char item[kMaxExtensionChars + 1];
    for (const char* next = *list ? list : nullptr; next;)
    {
        next = nextExtension(next, item);
        const size_t length = strlen(item);
        // The name must have room for the dot as well, otherwise the pointer below would lie
        // before its start. For "a.wav" and "wav" the dot is looked for at 5 - 3 - 1 = 1.
        if (length >= nameLength) continue;
        char* dot = name + nameLength - length - 1;
        if (*dot == '.' && strcmp(dot + 1, item) == 0)
        {
            *dot = 0;
            // Stopping at the first hit removes one extension only: "a.wav.wav" becomes "a.wav".
            return;
        }
    }
}

int replaceChars(char* text, const char* set, char replacement)
{
    if (!text || !set) return 0;
    int count = 0;
    for (char* p = text; *p; ++p)
    {
        // strchr would also find the terminator of set, but the loop ends before *p can be zero.
        if (strchr(set, *p))
        {
            *p = replacement;
            ++count;
        }
    }
    return count;
}

char toUpper(char c)
{
    // The range test ignores the locale and leaves the bytes of multi-byte UTF-8 characters as
    // they are.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char* makeUpper(char* text)
{
    // Testing p in the condition lets a null text pass through and be returned as null.
    for (char* p = text; p && *p; ++p)
        *p = toUpper(*p);
    return text;
}

char* makeLower(char* text)
{
    for (char* p = text; p && *p; ++p)
        *p = toLowerAscii(*p);
    return text;
}

int shortenMiddle(char* target, const char* source, int n)
{
    // Nothing is written in this case, not even a terminator.
    if (!target || n <= 0) return 0;
    if (!source) source = "";
    const size_t length = strlen(source);
    const size_t limit = static_cast<size_t>(n);
    if (length <= limit)
    {
        // The extra byte is the terminator.
        memcpy(target, source, length + 1);
        return static_cast<int>(length);
    }
    if (n > 7)
    {
        // Lengths are in bytes. For n = 10 the head is 5 and the tail 10 - 5 - 3 = 2, so "Very
        // Long Name" becomes "Very ...me".
        const size_t head = limit / 2;
        const size_t tail = limit - head - 3; // n/2 - 2 for odd n, n/2 - 3 for even n
        memcpy(target, source, head);
        memcpy(target + head, "...", 3);
        memcpy(target + head + 3, source + length - tail, tail);
    }
    else
    {
        memcpy(target, source, limit);
    }
    target[limit] = 0;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Lists

std::string trim(std::string_view text, bool allWhitespace)
{
    const char* set = allWhitespace ? " \t\n\r" : " \t";
    const size_t first = text.find_first_not_of(set);
    // A text of nothing but whitespace leaves here; substr would throw for a start of npos.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(set);
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> trimEach(const std::vector<std::string>& list, bool allWhitespace, bool dropEmpty)
{
    std::vector<std::string> result;
    result.reserve(list.size());
    for (const std::string& element : list)
    {
        std::string trimmed = trim(element, allWhitespace);
        // Emptiness is judged after trimming, so an element of blanks alone is dropped too.
        if (!dropEmpty || !trimmed.empty()) result.push_back(std::move(trimmed));
    }
    return result;
}

std::vector<std::string> split(std::string_view text, char delimiter, char escape, bool skipEmpty)
{
    std::vector<std::string> pieces;
    auto addPiece = [&](std::string_view piece)
    {
        if (!skipEmpty || !piece.empty()) pieces.emplace_back(piece);
    };
    size_t start = 0;
    bool escaped = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (!escaped && c == delimiter)
        {
            addPiece(text.substr(start, i - start));
            start = i + 1;
        }
        // An escaped escape character does not escape what follows. With a backslash as escape and
        // a comma as delimiter, a\,b stays one piece, while a\\,b is split after the second
        // backslash.
        escaped = escape != 0 && c == escape && !escaped;
    }
    // The remainder is a piece even when empty: "a," gives "a" and "", and an empty text gives one
    // empty piece, unless skipEmpty is set.
    addPiece(text.substr(start));
    return pieces;
}

std::vector<std::string> splitByRegex(const std::string& text, const std::string& expression)
{
    std::vector<std::string> pieces;
    const std::regex pattern(expression);
    size_t start = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it)
    {
        if (it->length() == 0) continue; // an empty match separates nothing
        // For ",a,,b" split at commas the pieces are "", "a", "" and, from the remainder below,
        // "b".
        pieces.emplace_back(text, start, static_cast<size_t>(it->position()) - start);
        start = static_cast<size_t>(it->position() + it->length());
    }
    if (start < text.size()) pieces.emplace_back(text, start);
    return pieces;
}

// ---------------------------------------------------------------------------------------------
// UTF-8

std::string truncateToGraphemes(std::string_view text, size_t limit)
{
    std::string result;
    const char* it = text.data();
    const char* end = text.data() + text.size();
    if (it == end) return result;
    // The state has to last across all calls for this text, because some cluster rules, such as
    // the pairing of regional indicators into flags, depend on more than two neighbouring code
    // points.
    utf8proc_int32_t breakState = 0;
    uint32_t codePoint = utf8::next(it, end);
    bool more = true;
    while (more)
    {
        // candidate is the accepted prefix plus one more cluster; codePoint already holds that
        // cluster's first code point, read while looking for the previous break.
        std::string candidate = result;
        utf8::append(codePoint, std::back_inserter(candidate));
        more = false;
        while (it != end)
        {
            const uint32_t following = utf8::next(it, end);
            const bool isBreak =
                utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(codePoint),
                                                 static_cast<utf8proc_int32_t>(following), &breakState);
            codePoint = following;
            if (isBreak)
            {
                more = true;
                break;
            }
            utf8::append(codePoint, std::back_inserter(candidate));
        }
        // The limit itself is excluded: "abc" with limit 3 gives "ab", which leaves room for a
        // terminator in 3 bytes. Text beyond the cluster that fails this test is not decoded,
        // apart from the one code point that ended it, so invalid bytes further on do not throw.
        if (candidate.size() >= limit) break;
        result = std::move(candidate);
    }
    return result;
}

namespace
{

// Normalises with utf8proc's stable mapping; invalid UTF-8 gives "".
std::string normalize(const char* text, size_t length, int options)
{
    if (!text || length == 0) return {};
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text), static_cast<utf8proc_ssize_t>(length),
                     &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | options));
    std::string result;
    // A negative size is utf8proc's error code; the result then stays empty, and freeing the null
    // pointer does nothing.
    if (size > 0 && mapped) result.assign(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size));
    std::free(mapped); // utf8proc allocates with malloc
    return result;
}

} // namespace

std::string truncateUtf8(std::string_view text, size_t limit)
{
    // Decomposing comes first because it can lengthen the text: a precomposed "Ä" has 2 bytes, its
    // decomposed form 3. It also turns invalid UTF-8 into an empty text before the cut, which
    // would throw on it.
    return truncateToGraphemes(normalize(text.data(), text.size(), UTF8PROC_DECOMPOSE), limit);
}

std::string normalizeUtf8(const char* text)
{
    return normalize(text, text ? strlen(text) : 0, UTF8PROC_DECOMPOSE);
}

std::string normalizeUtf8NFC(const char* text)
{
    return normalize(text, text ? strlen(text) : 0, UTF8PROC_COMPOSE);
}

std::string toUtf8(const char* bytes, size_t length, HB_TextEncoding encoding)
{
    const uint16_t* table = encoding == HB_TextEncodingMacRoman      ? kMacRomanHighHalf
                            : encoding == HB_TextEncodingWindows1252 ? kWindows1252HighHalf
                                                                     : nullptr;
    std::string result;
    if (!bytes) return result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0) continue;
        // ASCII bytes are the same in both code pages. The tables cover just the upper half, so
        // byte 0x80 is entry 0.
        if (byte < 0x80 || !table)
            result += bytes[i];
        else
            appendCodePoint(table[byte - 0x80], result); // 0 in the table appends nothing
    }
    return result;
}

std::string toUtf8(const char* text, HB_TextEncoding encoding)
{
    return toUtf8(text, text ? strlen(text) : 0, encoding);
}

void appendCodePoint(uint32_t codePoint, std::string& text)
{
    // Skipping 0 keeps zero bytes out of the string, where they would end it early for code that
    // reads it as a C string.
    if (codePoint != 0) utf8::append(codePoint, std::back_inserter(text));
}

} // namespace HB_STD

namespace
{

bool isPrintableCodePoint(utf8proc_int32_t codePoint)
{
    // This rests on the order of utf8proc's categories: unassigned is 0, the space separators come
    // last among the accepted ones, and line and paragraph separators, control, format, surrogate
    // and private use follow.
    return utf8proc_category(codePoint) <= UTF8PROC_CATEGORY_ZS;
}

// Reads one character: its length in bytes, or 0 for an invalid sequence.
size_t readCharacter(const char* text, size_t remaining, utf8proc_int32_t* codePoint)
{
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text),
                                                     static_cast<utf8proc_ssize_t>(remaining), codePoint);
    // utf8proc reports an invalid sequence with a negative number; 0 serves both callers as the
    // mark for it, since a valid character has at least one byte.
    return length > 0 ? static_cast<size_t>(length) : 0;
}

} // namespace

bool isPrintableText(const char* text, size_t length)
{
    // A null or empty text counts as printable, as it holds no character that is not.
    if (!text) return true;
    for (size_t i = 0; i < length;)
    {
        utf8proc_int32_t codePoint = 0;
        const size_t size = readCharacter(text + i, length - i, &codePoint);
        if (size == 0 || !isPrintableCodePoint(codePoint)) return false;
        i += size;
    }
    return true;
}

void removeNonPrintable(std::string& text)
{
    // The common case ends here without an allocation; the loop below runs only when something has
    // to go.
    if (isPrintableText(text.data(), text.size())) return;
    std::string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        utf8proc_int32_t codePoint = 0;
        const size_t size = readCharacter(text.data() + i, text.size() - i, &codePoint);
        if (size == 0)
        {
            ++i; // an invalid byte is dropped on its own; the next one starts afresh
            continue;
        }
        // The original bytes are copied, so the kept characters are neither re-encoded nor
        // normalised.
        if (isPrintableCodePoint(codePoint)) kept.append(text, i, size);
        i += size;
    }
    text = std::move(kept);
}
