#pragma once
/* The part of CoreFoundation's string interface the framework uses, on Linux.

   Strings are immutable, reference-counted UTF-16 texts; CFRetain and CFRelease may be called
   from any thread, and the last CFRelease frees the string. The "system encoding" is UTF-8
   here; ASCII is the only other encoding. CFStringCreateWithBytes refuses bytes that are not
   valid in the encoding (nullptr), and CFStringGetBytes writes the loss byte for what cannot be
   encoded (an unpaired surrogate, or a non-ASCII character in ASCII). The external-representation
   flags are accepted and ignored: no byte-order mark is read or written. */

#include <cstdint>

using CFIndex = long;
using CFStringEncoding = uint32_t;
using Boolean = unsigned char;
using UniChar = char16_t;
using UInt8 = uint8_t;

struct __CFString;
using CFStringRef = const __CFString*;
using CFTypeRef = const void*;
using CFAllocatorRef = const void*;

struct CFRange
{
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    return {location, length};
}

constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

CFStringEncoding CFStringGetSystemEncoding();

// nullptr when chars is null while numChars > 0.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars);
// nullptr when the bytes are not valid in the encoding (or the encoding is unknown).
CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFIndex CFStringGetLength(CFStringRef string); // UTF-16 units; 0 for nullptr
// Copies the part of the range that lies inside the string to the start of buffer.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);
// Converts the range (clipped to the string) character by character while the next character's
// bytes fit in maxBufLen; lossByte 0 stops at the first character that cannot be converted.
// A null buffer only measures. Returns the number of UTF-16 units converted; usedBufLen (may be
// null) receives the bytes written.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);

// Both accept nullptr and then do nothing.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
