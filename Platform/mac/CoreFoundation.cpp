#include "CoreFoundation.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

struct __CFString
{
    mutable std::atomic<long> references{1};
    std::u16string units;
};

namespace
{

bool isLeadSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isTrailSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendCodePoint(std::u16string& out, uint32_t codePoint)
{
    if (codePoint < 0x10000)
    {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// Length of the sequence a lead byte starts, 0 for a byte that cannot start one.
int sequenceLength(UInt8 lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Strict UTF-8: no cut, overlong or surrogate sequences, nothing above U+10FFFF. Stops at the
// first fault, so it never reads beyond it.
bool decodeUtf8(const UInt8* bytes, CFIndex count, std::u16string& out)
{
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    CFIndex i = 0;
    while (i < count)
    {
        const int length = sequenceLength(bytes[i]);
        if (length == 0 || count - i < length) return false;
        uint32_t codePoint = length == 1 ? bytes[i] : bytes[i] & (0x7F >> length);
        for (int k = 1; k < length; ++k)
        {
            const UInt8 next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        appendCodePoint(out, codePoint);
        i += length;
    }
    return true;
}

bool decodeAscii(const UInt8* bytes, CFIndex count, std::u16string& out)
{
    for (CFIndex i = 0; i < count; ++i)
    {
        if (bytes[i] >= 0x80) return false;
        out.push_back(bytes[i]);
    }
    return true;
}

// One character: a unit, or a surrogate pair when both halves are in range.
struct Character
{
    uint32_t codePoint;
    CFIndex units;
    bool encodable; // false for an unpaired surrogate
};

Character readCharacter(const char16_t* units, CFIndex remaining)
{
    const char16_t unit = units[0];
    if (isLeadSurrogate(unit) && remaining > 1 && isTrailSurrogate(units[1]))
        return {0x10000 + ((unit - 0xD800u) << 10) + (units[1] - 0xDC00u), 2, true};
    const bool lone = isLeadSurrogate(unit) || isTrailSurrogate(unit);
    return {unit, 1, !lone};
}

// The bytes of one character; 0 when the encoding cannot hold it.
int encodeCharacter(const Character& c, CFStringEncoding encoding, UInt8 out[4])
{
    if (!c.encodable) return 0;
    const uint32_t cp = c.codePoint;
    if (cp < 0x80)
    {
        out[0] = static_cast<UInt8>(cp);
        return 1;
    }
    if (encoding == kCFStringEncodingASCII) return 0;
    if (cp < 0x800)
    {
        out[0] = static_cast<UInt8>(0xC0 | (cp >> 6));
        out[1] = static_cast<UInt8>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = static_cast<UInt8>(0xE0 | (cp >> 12));
        out[1] = static_cast<UInt8>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<UInt8>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<UInt8>(0xF0 | (cp >> 18));
    out[1] = static_cast<UInt8>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<UInt8>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<UInt8>(0x80 | (cp & 0x3F));
    return 4;
}

bool isKnownEncoding(CFStringEncoding encoding)
{
    return encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII;
}

// The part of range that lies inside a string of the given length.
CFRange clip(CFRange range, CFIndex length)
{
    const CFIndex begin = std::clamp<CFIndex>(range.location, 0, length);
    CFIndex end = 0;
    if (range.length <= 0)
        end = begin;
    else if (__builtin_add_overflow(range.location, range.length, &end))
        end = length; // only a start far past the end overflows
    return {begin, std::clamp<CFIndex>(end, begin, length) - begin};
}

// A new string whose units fill() writes; nullptr when fill() refuses or memory runs out.
template <class Fill> CFStringRef makeString(Fill fill)
{
    __CFString* string = nullptr;
    try
    {
        string = new __CFString;
        if (fill(string->units)) return string;
    }
    catch (const std::bad_alloc&)
    {
    }
    delete string;
    return nullptr;
}

} // namespace

CFStringEncoding CFStringGetSystemEncoding()
{
    return kCFStringEncodingUTF8;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
    return makeString(
        [&](std::u16string& units)
        {
            units.assign(chars, static_cast<size_t>(numChars));
            return true;
        });
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean)
{
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0) || !isKnownEncoding(encoding)) return nullptr;
    return makeString(
        [&](std::u16string& units)
        {
            return encoding == kCFStringEncodingUTF8 ? decodeUtf8(bytes, numBytes, units)
                                                     : decodeAscii(bytes, numBytes, units);
        });
}

CFIndex CFStringGetLength(CFStringRef string)
{
    return string == nullptr ? 0 : static_cast<CFIndex>(string->units.size());
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer)
{
    if (string == nullptr || buffer == nullptr) return;
    const CFRange inside = clip(range, CFStringGetLength(string));
    std::copy_n(string->units.data() + inside.location, inside.length, buffer);
}

CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen)
{
    CFIndex converted = 0;
    CFIndex used = 0;
    if (string != nullptr && isKnownEncoding(encoding))
    {
        const CFRange inside = clip(range, CFStringGetLength(string));
        const char16_t* units = string->units.data() + inside.location;
        const CFIndex limit = std::max<CFIndex>(maxBufLen, 0);
        while (converted < inside.length)
        {
            const Character c = readCharacter(units + converted, inside.length - converted);
            UInt8 bytes[4];
            int count = encodeCharacter(c, encoding, bytes);
            if (count == 0)
            {
                if (lossByte == 0) break;
                bytes[0] = lossByte;
                count = 1;
            }
            if (buffer != nullptr && limit - used < count) break;
            if (buffer != nullptr) std::copy_n(bytes, count, buffer + used);
            used += count;
            converted += c.units;
        }
    }
    if (usedBufLen != nullptr) *usedBufLen = used;
    return converted;
}

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object != nullptr)
        static_cast<CFStringRef>(object)->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (object == nullptr) return;
    CFStringRef string = static_cast<CFStringRef>(object);
    if (string->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete string;
}
