/*
 * Implements immutable UTF-16 strings with an atomic reference count behind the CFString
 * functions. Both creating functions go through makeString(), which returns either a string with
 * one reference or nullptr. The functions that copy text out clip the requested range first, so
 * they stay inside the stored units. CFRetain() and CFRelease() cast whatever they are given to a
 * string, the one object type created here.
 */
#include "CoreFoundation.h"

#include "Platform/text/Utf16.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

struct __CFString
{
    // Starts at 1, the creator's own reference. It is mutable because CFStringRef points to a
    // const string, and retaining or releasing must still change the count.
    mutable std::atomic<long> references{1};
    std::u16string units;
};

namespace
{

bool decodeAscii(const UInt8* bytes, CFIndex count, std::u16string& out)
{
    for (CFIndex i = 0; i < count; ++i)
    {
        // Units appended before a bad byte stay in out; makeString() deletes the whole string when
        // this returns false.
        if (bytes[i] >= 0x80) return false;
        out.push_back(bytes[i]);
    }
    return true;
}

// The bytes of one character; 0 when the encoding cannot hold it.
int encodeCharacter(const HB_Utf16::Character& c, CFStringEncoding encoding, UInt8 out[4])
{
    // Below 0x80 ASCII and UTF-8 use the same single byte, so after this test one encoder serves
    // both encodings.
    if (encoding == kCFStringEncodingASCII && c.codePoint >= 0x80) return 0;
    return HB_Utf16::encodeUtf8(c, reinterpret_cast<char*>(out));
}

bool isKnownEncoding(CFStringEncoding encoding)
{
    return encoding == kCFStringEncodingUTF8 || encoding == kCFStringEncodingASCII;
}

// The part of range that lies inside a string of the given length.
CFRange clip(CFRange range, CFIndex length)
{
    // A start before the string shortens the range instead of moving it: location -2 and length 5
    // in a string of 10 units give begin 0 and end 3, so three units remain.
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
    // Declared outside the try so that the delete below also frees a string whose fill() ran out
    // of memory halfway. If new itself throws, the pointer is still null and the delete does
    // nothing.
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
            return encoding == kCFStringEncodingUTF8
                       ? HB_Utf16::appendUtf8(reinterpret_cast<const char*>(bytes),
                                              static_cast<size_t>(numBytes), units)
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
    // No terminating zero is written, and buffer must have room for the clipped length.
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
            // The count passed is what is left of the clipped range, so units beyond the range's
            // end are not offered to read().
            const HB_Utf16::Character c =
                HB_Utf16::read(units + converted, static_cast<size_t>(inside.length - converted));
            UInt8 bytes[4];
            int count = encodeCharacter(c, encoding, bytes);
            if (count == 0)
            {
                // With a loss byte, the character becomes that one byte however many units it
                // took; without one, the conversion ends here and the character is not counted as
                // converted.
                if (lossByte == 0) break;
                bytes[0] = lossByte;
                count = 1;
            }
            // A character is written whole or not at all: with 2 bytes left, a three-byte
            // character ends the loop. When measuring, there is no limit.
            if (buffer != nullptr && limit - used < count) break;
            if (buffer != nullptr) std::copy_n(bytes, count, buffer + used);
            used += count;
            converted += static_cast<CFIndex>(c.units);
        }
    }
    // Also reached for a null string or an unknown encoding, so the caller then reads 0 and not an
    // old value.
    if (usedBufLen != nullptr) *usedBufLen = used;
    return converted;
}

CFTypeRef CFRetain(CFTypeRef object)
{
    // Relaxed order is enough, since the caller already holds a reference that keeps the string
    // alive.
    if (object != nullptr)
        static_cast<CFStringRef>(object)->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (object == nullptr) return;
    CFStringRef string = static_cast<CFStringRef>(object);
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes every other thread's earlier use of the string happen before
    // the delete.
    if (string->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete string;
}
