#pragma once
/* HB_Utf16: the one converter between UTF-16 units and UTF-8 bytes, on utfcpp. Used by the
   CoreFoundation string layer, the VST3 texts and HB_String.

   What utfcpp leaves to the caller is decided here: an unpaired surrogate is no character (the
   caller writes its loss byte or U+FFFD), and a text is cut only between whole characters. Any
   thread; nothing is shared. */

#include <cstddef>
#include <cstdint>
#include <string>

namespace HB_Utf16
{

// One character of a UTF-16 text: a surrogate pair when both halves are there, else one unit.
struct Character
{
    uint32_t codePoint;
    size_t units; // 1 or 2
    bool paired;  // false for an unpaired surrogate, which has no UTF-8 form
};

// The character that starts at units (remaining >= 1).
Character read(const char16_t* units, size_t remaining) noexcept;

// Its UTF-8 bytes into out; 0 for an unpaired surrogate.
int encodeUtf8(const Character& c, char out[4]) noexcept;
// A code point's UTF-8 bytes into out; 0 for a surrogate or a value above U+10FFFF.
int encodeUtf8(uint32_t codePoint, char out[4]) noexcept;

// Appends strict UTF-8 (no cut, overlong or surrogate sequences, nothing above U+10FFFF) as
// UTF-16; false, with out unchanged, at any fault.
bool appendUtf8(const char* bytes, size_t count, std::u16string& out);

// The same, throwing utfcpp's exception at a fault.
std::u16string fromUtf8(const std::string& utf8);

// UTF-16 up to a zero unit or maxUnits as UTF-8 of at most maxBytes, cut before the character
// that would not fit; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(const char16_t* units, size_t maxUnits, size_t maxBytes);

} // namespace HB_Utf16
