/*
 * Converts text both ways between UTF-16 and UTF-8. toUtf8 walks the units with read and encodes
 * each character by itself, which lets it replace or stop at a single one; the opposite direction
 * hands whole runs to utfcpp.
 */
#include "Platform/text/Utf16.h"

#include <iterator>
#include <utf8.h>

namespace HB_Utf16
{

namespace
{

constexpr uint32_t kReplacement = 0xFFFD;

bool isLead(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isTrail(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

Character read(const char16_t* units, size_t remaining) noexcept
{
    const char16_t unit = units[0];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. remaining is tested before the
    // second unit is touched.
    if (isLead(unit) && remaining > 1 && isTrail(units[1]))
        return {0x10000 + ((unit - 0xD800u) << 10) + (units[1] - 0xDC00u), 2, true};
    return {unit, 1, !isLead(unit) && !isTrail(unit)};
}

int encodeUtf8(const Character& c, char out[4]) noexcept
{
    return c.paired ? encodeUtf8(c.codePoint, out) : 0;
}

int encodeUtf8(uint32_t codePoint, char out[4]) noexcept
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return static_cast<int>(utf8::unchecked::append(codePoint, out) - out);
}

bool appendUtf8(const char* bytes, size_t count, std::u16string& out)
{
    const char* end = bytes + count;
    // The whole run is checked before anything is appended, which is also what the unchecked
    // conversion below relies on.
    if (utf8::find_invalid(bytes, end) != end) return false;
    // A UTF-8 byte never yields more than one UTF-16 unit, so count is enough room.
    out.reserve(out.size() + count);
    utf8::unchecked::utf8to16(bytes, end, std::back_inserter(out));
    return true;
}

std::u16string fromUtf8(const std::string& utf8)
{
    return utf8::utf8to16(utf8);
}

std::string toUtf8(const char16_t* units, size_t maxUnits, size_t maxBytes)
{
    std::string out;
    if (units == nullptr) return out;
    size_t length = 0;
    while (length < maxUnits && units[length] != 0)
        ++length;
    for (size_t i = 0; i < length;)
    {
        Character c = read(units + i, length - i);
        i += c.units;
        if (!c.paired) c = {kReplacement, 1, true};
        char bytes[4];
        const auto n = static_cast<size_t>(encodeUtf8(c, bytes));
        // With maxBytes 4, "ab" followed by a 3-byte character stops at "ab", since 2 + 3 exceeds
        // 4.
        if (out.size() + n > maxBytes) break;
        out.append(bytes, n);
    }
    return out;
}

} // namespace HB_Utf16
