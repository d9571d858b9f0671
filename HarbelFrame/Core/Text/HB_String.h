#pragma once
/* HB_String: a UTF-16 text in one zero-terminated heap buffer, converted to and from the
   system's 8-bit encoding (UTF-8 on Linux), UTF-8 and CoreFoundation strings. A null buffer marks
   a string that lost its text to a failed allocation; reading it is an assertion failure. The same
   unit holds the raw 32-bit byte-stream helpers that event records serialise with. */

#include "Platform/mac/CoreFoundation.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>

// Units before the terminating zero; 0 for nullptr.
size_t strlen16(const char16_t* text);

class HB_String
{
  public:
    // Bytes in the system encoding; bytes it cannot read become '?'.
    explicit HB_String(const char* text);
    // Throws utfcpp's exception for invalid or cut UTF-8.
    explicit HB_String(const std::string& utf8);
    HB_String(const HB_String& other);
    HB_String& operator=(const HB_String&) = delete;
    virtual ~HB_String();

    // "HB_String:" and at most 32 bytes of the text; the buffer belongs to the calling thread and
    // stays valid until that thread's next call.
    virtual const char* getDebugName() const;

    int getLength() const; // UTF-16 units
    bool isValid() const { return mCharacters != nullptr; }
    const char16_t* getCharacters() const { return mCharacters; }
    CFStringRef createCFString() const; // the caller releases it
    // Writes whole characters only, at most bufferSize bytes, and a zero after them: out must hold
    // bufferSize + 1 bytes. Characters the system encoding cannot hold become '?'. A firstUnit
    // outside the text is clamped to it.
    void getCString(char* out, int bufferSize, int firstUnit) const;

    void append(const HB_String& other);
    void append(const char16_t* units);
    void appendBytes(const char* bytes, size_t count);

  private:
    // getLength() must be able to report every length.
    static constexpr size_t kMaxLength = INT32_MAX;

    void appendUnits(const char16_t* units, size_t count);
    char16_t* grow(size_t added);
    void release();

    char16_t* mCharacters = nullptr;
};

// Raw 4-byte values in host byte order. A read that finds fewer than 4 bytes leaves the variable
// unchanged and the stream failed.
std::ostream& writeInt32(std::ostream& stream, int32_t value);
std::ostream& writeUInt32(std::ostream& stream, uint32_t value);
std::ostream& writeFloat(std::ostream& stream, float value);
std::istream& readInt32(std::istream& stream, int32_t& value);
std::istream& readUInt32(std::istream& stream, uint32_t& value);
std::istream& readFloat(std::istream& stream, float& value);

// Measures how many bytes an object writes.
class HB_ByteCountingStream : public std::ostringstream
{
  public:
    HB_ByteCountingStream() : std::ostringstream(std::ios::out) {}
    uint32_t size() const { return static_cast<uint32_t>(str().size()); }
};
