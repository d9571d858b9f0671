// The state mark: writing the "#Check=" line in front of a state block and checking a text
// against it (or, for an unmarked text, against what an older save always holds).

#include "Patch/HB_StateMark.h"

#include "Patch/HB_StateBlock.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace
{

constexpr char kMark[] = "#Check=";
constexpr size_t kMarkLength = sizeof(kMark) - 1;
constexpr char kPatchTextLine[] = "#HB="; // the writer's first line
constexpr char kModuleSection[] = "#cm=";
constexpr char kSectionMarker[] = "$$$$";
constexpr char kByteOrderLine[] = "#Endian=";

uint32_t checksum(const char* bytes, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0)
    {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), chunk);
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// First index of needle at the start of a line within text[0, end), or -1.
int64_t findLineStart(const char* text, size_t end, const char* needle)
{
    const size_t n = std::strlen(needle);
    for (size_t p = 0; p + n <= end; ++p)
        if ((p == 0 || text[p - 1] == '\n') && std::memcmp(text + p, needle, n) == 0)
            return static_cast<int64_t>(p);
    return -1;
}

bool checkUnmarked(const char* text, size_t length, const char** reason);

bool checkMarked(const char* text, size_t length, size_t mark, const char** reason)
{
    const char* feed = static_cast<const char*>(std::memchr(text + mark, '\n', length - mark));
    uint64_t bytes = 0;
    uint32_t sum = 0;
    char line[64] = {};
    const size_t lineLength = feed ? static_cast<size_t>(feed - (text + mark)) : 0;
    if (!feed || lineLength >= sizeof(line))
    {
        *reason = "the mark line is cut";
        return false;
    }
    std::memcpy(line, text + mark, lineLength);
    int used = 0;
    if (std::sscanf(line + kMarkLength, "%" SCNu64 " %" SCNx32 "%n", &bytes, &sum, &used) != 2 ||
        line[kMarkLength + static_cast<size_t>(used)] != '\0')
    {
        *reason = "the mark line is unreadable";
        return false;
    }
    const size_t body = static_cast<size_t>(feed - text) + 1;
    const size_t available = length - body;
    if (available < bytes)
    {
        *reason = "the text is shorter than its mark says (cut)";
        return false;
    }
    for (size_t p = body + bytes; p < length; ++p)
        if (text[p] != '\0')
        {
            *reason = "bytes follow the marked text";
            return false;
        }
    if (available - bytes > kMaxStatePaddingBytes)
    {
        *reason = "zero bytes follow the marked text";
        return false;
    }
    if (checksum(text + body, bytes) != sum)
    {
        *reason = "the checksum differs (altered)";
        return false;
    }
    // a text cut and marked again (its count and sum recomputed) matches its mark: it must also be
    // whole as a text without a mark is
    return checkUnmarked(text + body, bytes, reason);
}

// A developer directive line ("!EDITOR_WIDTH=..."): a default preset may hold nothing else.
bool hasDirectiveLine(const char* text, size_t end)
{
    for (int64_t p = findLineStart(text, end, "!"); p >= 0;)
    {
        size_t q = static_cast<size_t>(p) + 1;
        while (q < end && ((text[q] >= 'A' && text[q] <= 'Z') || text[q] == '_'))
            ++q;
        if (q > static_cast<size_t>(p) + 1 && q < end && text[q] == '=') return true;
        const int64_t next = findLineStart(text + q, end - q, "!");
        p = next < 0 ? -1 : static_cast<int64_t>(q) + next;
    }
    return false;
}

// The last byte of the text before its terminator (and before padding blanks) ends a line: a text
// cut inside its last line is not whole.
bool endsAtLineEnd(const char* text, size_t end)
{
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r');
}

size_t lineLength(const char* text, size_t end)
{
    const char* feed = static_cast<const char*>(std::memchr(text, '\n', end));
    return feed ? static_cast<size_t>(feed - text) : end;
}

// The line at text[start] ends like a mark line ("<bytes> <8 hex digits>") under another key, and
// its count of bytes reaches from behind it to the text's end, as a mark's does.
bool isMarkShapedLine(const char* text, size_t start, size_t end, size_t length)
{
    const size_t feed = start + lineLength(text + start, end - start);
    size_t line = feed;
    while (line > start && text[line - 1] == '\r')
        --line;
    constexpr size_t kSumDigits = 8;
    if (line < start + kSumDigits + 2 || text[line - kSumDigits - 1] != ' ') return false;
    for (size_t p = line - kSumDigits; p < line; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(text[p]))) return false;
    size_t first = line - kSumDigits - 1;
    while (first > start && std::isdigit(static_cast<unsigned char>(text[first - 1])))
        --first;
    if (first == line - kSumDigits - 1 || line - kSumDigits - 1 - first > 19) return false;
    const uint64_t bytes = std::strtoull(text + first, nullptr, 10);
    const size_t body = feed + 1;
    return body <= end && bytes >= end - body && bytes <= length - body;
}

bool lineBeginsWith(const char* text, size_t end, const char* key)
{
    const size_t n = std::strlen(key);
    return end >= n && std::memcmp(text, key, n) == 0;
}

// The mark line was damaged in place (its line still ends like a mark and counts the bytes behind
// it): the text must not pass for an older save that never had one. The mark follows the host's
// prefix, which may be several lines (a program name, the values a host carries), so every line
// before the patch text's first line or its first module section is looked at.
bool startsWithDamagedMark(const char* text, size_t end, size_t length)
{
    for (size_t start = 0; start < end; start += lineLength(text + start, end - start) + 1)
    {
        if (lineBeginsWith(text + start, end - start, kPatchTextLine) ||
            lineBeginsWith(text + start, end - start, kModuleSection))
            return false;
        if (isMarkShapedLine(text, start, end, length)) return true;
    }
    return false;
}

// Older saves put their chunks after the terminator, from the first multiple of four (counted from
// wherever the host's text began): a chunk tag follows the terminator's zero padding. Zeros alone
// are what a crash leaves in place of a cut text's end.
bool chunksFollow(const char* text, size_t end, size_t length)
{
    constexpr size_t kTagBytes = sizeof(kPatchChunkTag);
    for (size_t p = end + 1; p <= end + kTagBytes && p + kTagBytes <= length; ++p)
    {
        uint32_t tag = 0;
        std::memcpy(&tag, text + p, kTagBytes);
        if (tag == kPatchChunkTag || tag == kPatchChunkTagReversed) return true;
        if (text[p] != '\0') return false;
    }
    return false;
}

bool onlyZerosFollow(const char* text, size_t end, size_t length)
{
    return std::all_of(text + std::min(end, length), text + length, [](char c) { return c == '\0'; });
}

// A terminator and a host's alignment follow a whole text, not the zeros of a file that was
// extended or overwritten.
bool endsWithShortPadding(const char* text, size_t end, size_t length, const char** reason)
{
    if (length - end <= kMaxStatePaddingBytes || !onlyZerosFollow(text, end, length)) return true;
    *reason = "zero bytes follow the text's terminator";
    return false;
}

bool checkUnmarked(const char* text, size_t length, const char** reason)
{
    const size_t end = strnlen(text, length);
    if (startsWithDamagedMark(text, end, length))
    {
        *reason = "the mark line is damaged";
        return false;
    }
    if (findLineStart(text, end, kModuleSection) < 0 && !hasDirectiveLine(text, end))
    {
        *reason = "no module section";
        return false;
    }
    const char* marker = std::search(text, text + end, kSectionMarker, kSectionMarker + 4);
    if (marker != text + end)
    {
        std::vector<uint8_t> image;
        if (!readBinarySection(text, static_cast<int32_t>(end), image))
        {
            *reason = "the binary section is damaged";
            return false;
        }
        return endsWithShortPadding(text, end, length, reason);
    }
    // The writer ends every whole save with the binary section; older saves put their chunks
    // after the terminator instead. A save without either was cut before its section.
    const bool legacyChunks = chunksFollow(text, end, length);
    if (!legacyChunks && !onlyZerosFollow(text, end, length))
    {
        *reason = "bytes follow the text's terminator";
        return false;
    }
    if (findLineStart(text, end, kByteOrderLine) >= 0 && !legacyChunks)
    {
        *reason = "the binary section is missing (cut)";
        return false;
    }
    if (!endsAtLineEnd(text, end))
    {
        *reason = "the last line is cut";
        return false;
    }
    return legacyChunks || endsWithShortPadding(text, end, length, reason);
}

} // namespace

std::string stateMarkLine(const char* body, int32_t size)
{
    const size_t n = body && size > 0 ? static_cast<size_t>(size) : 0;
    char line[64];
    std::snprintf(line, sizeof(line), "%s%zu %08" PRIx32 "\n", kMark, n, checksum(body, n));
    return line;
}

int32_t insertStateMark(std::vector<char>& block, int32_t at, int32_t size)
{
    size = std::clamp(size, 0, static_cast<int32_t>(block.size()));
    at = std::clamp(at, 0, size);
    const std::string line = stateMarkLine(block.data() + at, size - at);
    block.insert(block.begin() + at, line.begin(), line.end());
    return size + static_cast<int32_t>(line.size());
}

bool isWholeState(const char* text, int32_t length, const char** reason)
{
    const char* ignored = "";
    if (!reason) reason = &ignored;
    if (!text || length <= 0)
    {
        *reason = "empty";
        return false;
    }
    if (length > kMaxStateBytes)
    {
        *reason = "larger than a state may be";
        return false;
    }
    const size_t n = static_cast<size_t>(length);
    const int64_t mark = findLineStart(text, strnlen(text, n), kMark);
    return mark >= 0 ? checkMarked(text, n, static_cast<size_t>(mark), reason)
                     : checkUnmarked(text, n, reason);
}
