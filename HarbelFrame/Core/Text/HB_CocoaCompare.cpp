/*
 * Orders two names in two stages: by a folded form first, then by the raw bytes when the folded
 * forms tie. Two ASCII names are folded character by character as they are read; otherwise both
 * names go through utf8proc into lists of code points. Both forms feed the same templated walk,
 * which needs only size() and operator[] and hands digit runs to a comparison by value.
 */
#include "Core/Text/HB_Cocoa.h"

#include <utf8proc.h>

#include <cstdlib>
#include <vector>

namespace HB_Cocoa
{

namespace
{

// The text folded for comparison as code points (compatibility forms, case and accents folded, so
// "Ä" sorts with "A"); nothing when it is not UTF-8.
std::optional<std::vector<int32_t>> foldForCompare(std::string_view text)
{
    utf8proc_uint8_t* folded = nullptr;
    const auto options =
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE |
                                       UTF8PROC_CASEFOLD | UTF8PROC_IGNORE | UTF8PROC_STRIPMARK);
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &folded, options);
    // On an error utf8proc leaves folded null, so there is nothing to free on this path.
    if (length < 0) return std::nullopt;
    std::vector<int32_t> codePoints;
    codePoints.reserve(static_cast<size_t>(length));
    for (utf8proc_ssize_t at = 0; at < length;)
    {
        utf8proc_int32_t codePoint = 0;
        const utf8proc_ssize_t step = utf8proc_iterate(folded + at, length - at, &codePoint);
        if (step <= 0) break;
        codePoints.push_back(codePoint);
        at += step;
    }
    std::free(folded);
    return codePoints;
}

// ASCII text folded on access: names are mostly ASCII, and sorting thousands of rows then needs
// no allocation per comparison.
struct AsciiFolded
{
    std::string_view text;
    size_t size() const { return text.size(); }
    int32_t operator[](size_t i) const
    {
        const char c = text[i];
        return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    }
};

bool isAscii(std::string_view text)
{
    // Plain char may be signed: without the cast, bytes from 0x80 up would be negative and pass as
    // ASCII.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isDigitCodePoint(int32_t codePoint)
{
    return codePoint >= '0' && codePoint <= '9';
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Compares the digit runs starting at a[i] and b[j] by value and moves both past them.
template <class Text> int compareDigitRuns(const Text& a, size_t& i, const Text& b, size_t& j)
{
    // Leading zeros carry no value, so "007" and "7" tie here and are told apart later by their
    // bytes.
    while (i < a.size() && a[i] == '0')
        ++i;
    while (j < b.size() && b[j] == '0')
        ++j;
    size_t endA = i, endB = j;
    while (endA < a.size() && isDigitCodePoint(a[endA]))
        ++endA;
    while (endB < b.size() && isDigitCodePoint(b[endB]))
        ++endB;
    // Without leading zeros the longer run is the larger number: "12" against "9" gives 2 - 1, so
    // 1. Only runs of equal length are compared digit by digit, and no number is built that could
    // overflow.
    int result = sign(static_cast<int>(endA - i) - static_cast<int>(endB - j));
    for (; result == 0 && i < endA; ++i, ++j)
        result = sign(a[i] - b[j]);
    i = endA;
    j = endB;
    return result;
}

template <class Text> int compareFolded(const Text& a, const Text& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        int result = 0;
        if (isDigitCodePoint(a[i]) && isDigitCodePoint(b[j]))
            result = compareDigitRuns(a, i, b, j);
        else
            result = sign(a[i++] - b[j++]);
        if (result != 0) return result;
    }
    // One text is used up here, and the one with characters left sorts later: "CC" against "CC 1"
    // gives 0 - 2, so -1.
    return sign(static_cast<int>(a.size() - i) - static_cast<int>(b.size() - j));
}

} // namespace

int compareLocalized(std::string_view first, std::string_view second)
{
    if (isAscii(first) && isAscii(second))
    {
        const int folded = compareFolded(AsciiFolded{first}, AsciiFolded{second});
        // "a" and "A" fold alike, so the bytes decide: 97 against 65 gives 1.
        return folded != 0 ? folded : sign(first.compare(second));
    }
    const auto a = foldForCompare(first);
    const auto b = foldForCompare(second);
    if (a && b)
    {
        const int folded = compareFolded(*a, *b);
        if (folded != 0) return folded;
    }
    return sign(first.compare(second));
}

} // namespace HB_Cocoa
