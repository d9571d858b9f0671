/*
 * Keeps a UTF-16 text in one reallocated buffer and converts it at the edges through
 * CoreFoundation or the UTF-8 helper. Text enters through appendBytes or appendUnits; both get
 * their room from grow, which writes the new terminator and hands back the gap for them to fill.
 * No length is stored: it is found by scanning for the zero, so a zero unit inside the text ends
 * it. The number helpers at the end copy raw bytes to and from streams and share nothing with the
 * string.
 */
#include "Core/Text/HB_String.h"

#include "Core/Log/HB_STD_Log.h"
#include "Platform/text/Utf16.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <ostream>

size_t strlen16(const char16_t* text)
{
    return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

HB_String::HB_String(const char* text)
{
    HB_ASSERT_MSG(text != nullptr, "parameter error");
    appendBytes(text, std::strlen(text));
}

HB_String::HB_String(const std::string& utf8)
{
    // The conversion runs before any buffer exists, so an exception from it leaves nothing to
    // free.
    const std::u16string units = HB_Utf16::fromUtf8(utf8);
    appendUnits(units.data(), units.size());
}

HB_String::HB_String(const HB_String& other)
{
    // Without the test an invalid source would become a valid empty string, since appending zero
    // units still allocates a terminator.
    if (other.isValid()) appendUnits(other.mCharacters, strlen16(other.mCharacters));
}

HB_String::~HB_String()
{
    release();
}

const char* HB_String::getDebugName() const
{
    static constexpr char kPrefix[] = "HB_String:";
    static constexpr int kTextBytes = 32;
    static constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    // 10 prefix characters, 32 text bytes and the zero that getCString puts after them: 43 bytes.
    thread_local char name[kPrefixLength + kTextBytes + 1];

    std::memcpy(name, kPrefix, kPrefixLength);
    if (isValid())
        getCString(name + kPrefixLength, kTextBytes, 0);
    else
        std::strcpy(name + kPrefixLength, "(not valid)");
    return name;
}

int HB_String::getLength() const
{
    HB_ASSERT_MSG(isValid(), "string not valid");
    // grow caps the length at INT32_MAX, so the cast loses nothing.
    return static_cast<int>(strlen16(mCharacters));
}

CFStringRef HB_String::createCFString() const
{
    const int length = getLength();
    // CoreFoundation copies the units, so the result does not change with later appends.
    return CFStringCreateWithCharacters(kCFAllocatorDefault, mCharacters, length);
}

void HB_String::getCString(char* out, int bufferSize, int firstUnit) const
{
    const int length = getLength();
    HB_ASSERT_MSG(out != nullptr, "parameter error");
    // In a text of 5 units a firstUnit of 9 becomes 5, count is 0 and only the terminator is
    // written; -3 becomes 0.
    const int first = std::clamp(firstUnit, 0, length);
    const CFIndex count = length - first;
    CFIndex used = 0;
    if (CFStringRef text = CFStringCreateWithCharacters(kCFAllocatorDefault, mCharacters + first, count))
    {
        CFStringGetBytes(text, CFRangeMake(0, count), CFStringGetSystemEncoding(), '?', false,
                         reinterpret_cast<UInt8*>(out), std::max(bufferSize, 0), &used);
        CFRelease(text);
    }
    // used is still 0 if no CFString could be created, which leaves an empty string in out.
    out[used] = 0;
}

void HB_String::append(const HB_String& other)
{
    HB_ASSERT_MSG(other.isValid(), "parameter error");
    appendUnits(other.mCharacters, strlen16(other.mCharacters));
}

void HB_String::append(const char16_t* units)
{
    HB_ASSERT_MSG(units != nullptr, "parameter error");
    appendUnits(units, strlen16(units));
}

void HB_String::appendBytes(const char* bytes, size_t count)
{
    HB_ASSERT_MSG(bytes != nullptr || count == 0, "parameter error");
    CFStringRef text =
        CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes),
                                static_cast<CFIndex>(count), CFStringGetSystemEncoding(), false);
    if (text == nullptr)
    {
        if (char16_t* added = grow(count)) std::fill_n(added, count, u'?');
        return;
    }
    const CFIndex length = CFStringGetLength(text);
    if (char16_t* added = grow(static_cast<size_t>(length)))
        CFStringGetCharacters(text, CFRangeMake(0, length), added);
    // Runs whether or not grow found room, because the Create call made this function the owner.
    CFRelease(text);
}

void HB_String::appendUnits(const char16_t* units, size_t count)
{
    // Units from our own buffer would move with the reallocation: copy them first.
    const bool ownUnits = isValid() && std::greater_equal<>()(units, mCharacters) &&
                          std::less_equal<>()(units, mCharacters + strlen16(mCharacters));
    if (ownUnits)
    {
        // Reached by s.append(s), for example. The copy lies outside the buffer, so the nested
        // call takes the direct path below and goes no deeper.
        const std::u16string copy(units, count);
        appendUnits(copy.data(), copy.size());
        return;
    }
    if (char16_t* added = grow(count)) std::copy_n(units, count, added);
}

// Reallocates to exactly the new length plus terminator (allocating when there is no buffer) and
// returns where the added units go. A failed allocation frees the text and returns nullptr: the
// string is then not valid.
char16_t* HB_String::grow(size_t added)
{
    const size_t oldLength = isValid() ? strlen16(mCharacters) : 0;
    // Subtracting cannot wrap, as oldLength stays within kMaxLength; oldLength + added could for a
    // huge count.
    if (added > kMaxLength - oldLength)
    {
        release();
        return nullptr;
    }
    const size_t newLength = oldLength + added;
    void* grown = std::realloc(mCharacters, (newLength + 1) * sizeof(char16_t));
    if (grown == nullptr)
    {
        // A failed realloc leaves the old block allocated, so it has to be freed here.
        release();
        return nullptr;
    }
    mCharacters = static_cast<char16_t*>(grown);
    // The added units before this terminator are uninitialised until the caller fills them.
    mCharacters[newLength] = 0;
    return mCharacters + oldLength;
}

void HB_String::release()
{
    std::free(mCharacters);
    // With the pointer null, a later grow starts a fresh buffer and the destructor's free does
    // nothing.
    mCharacters = nullptr;
}

namespace
{

template <class T> std::ostream& writeRaw(std::ostream& stream, T value)
{
    return stream.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

template <class T> std::istream& readRaw(std::istream& stream, T& value)
{
    // Reading into a local first keeps value intact when the stream ends early, say after 3 of 4
    // bytes.
    char bytes[sizeof(T)];
    if (stream.read(bytes, sizeof(bytes))) std::memcpy(&value, bytes, sizeof(bytes));
    return stream;
}

} // namespace

std::ostream& writeInt32(std::ostream& stream, int32_t value)
{
    return writeRaw(stream, value);
}

std::ostream& writeUInt32(std::ostream& stream, uint32_t value)
{
    return writeRaw(stream, value);
}

std::ostream& writeFloat(std::ostream& stream, float value)
{
    return writeRaw(stream, value);
}

std::istream& readInt32(std::istream& stream, int32_t& value)
{
    return readRaw(stream, value);
}

std::istream& readUInt32(std::istream& stream, uint32_t& value)
{
    return readRaw(stream, value);
}

std::istream& readFloat(std::istream& stream, float& value)
{
    return readRaw(stream, value);
}
