/*
 * Checks the string functions of CoreFoundation.h: decoding bytes into UTF-16 units, encoding them
 * again, clipping ranges, handling null and counting references. The helpers at the top wrap the
 * create and read calls, so most tests make a string, convert it and compare the result. A string
 * returned by a create function belongs to the caller, so the tests end with a matching CFRelease.
 */
#include "Platform/mac/CoreFoundation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// Returns an owned string that the caller releases, or null when the bytes are not valid in the
// encoding. The size is passed explicitly, so zero bytes inside the text are kept.
CFStringRef fromBytes(const std::string& bytes, CFStringEncoding encoding = kCFStringEncodingUTF8)
{
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                   static_cast<CFIndex>(bytes.size()), encoding, false);
}

CFStringRef fromUnits(const std::u16string& units)
{
    return CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(),
                                        static_cast<CFIndex>(units.size()));
}

std::u16string unitsOf(CFStringRef string)
{
    // The buffer is sized from the string's own length because CFStringGetCharacters is given no
    // capacity.
    std::u16string units(static_cast<size_t>(CFStringGetLength(string)), u'\0');
    CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)), units.data());
    return units;
}

// units counts the UTF-16 units consumed and not the characters written; a surrogate pair counts
// as 2.
struct Converted
{
    CFIndex units;
    std::string bytes;
};

Converted toBytes(CFStringRef string, CFIndex maxBytes, UInt8 lossByte = '?',
                  CFStringEncoding encoding = kCFStringEncodingUTF8)
{
    std::string buffer(static_cast<size_t>(maxBytes), '\0');
    // The call has to overwrite this -1: the buffer is cut to used bytes below, and a negative
    // count turned into size_t would make resize throw.
    CFIndex used = -1;
    const CFIndex units =
        CFStringGetBytes(string, CFRangeMake(0, CFStringGetLength(string)), encoding, lossByte, false,
                         reinterpret_cast<UInt8*>(buffer.data()), maxBytes, &used);
    buffer.resize(static_cast<size_t>(used));
    return {units, buffer};
}

} // namespace

TEST(CoreFoundation, SystemEncodingIsUtf8)
{
    EXPECT_EQ(CFStringGetSystemEncoding(), kCFStringEncodingUTF8);
}

TEST(CoreFoundation, DecodesUtf8IntoUtf16Units)
{
    // The case with a zero inside passes its length of 3 on both sides, as a plain literal would
    // end at the zero.
    const struct
    {
        std::string utf8;
        std::u16string units;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // outside the basic plane: a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& c : cases)
    {
        CFStringRef string = fromBytes(c.utf8);
        ASSERT_NE(string, nullptr) << c.utf8;
        EXPECT_EQ(unitsOf(string), c.units) << c.utf8;
        CFRelease(string);
    }
}

TEST(CoreFoundation, RefusesInvalidUtf8)
{
    const std::string cases[] = {
        "\xFF",             // never a lead byte
        "a\x80",            // stray continuation byte
        "\xC3",             // cut two-byte sequence
        "\xE2\x82",         // cut three-byte sequence
        "\xC3(",            // lead byte without continuation
        "\xC0\x80",         // overlong zero
        "\xE0\x80\xAF",     // overlong '/'
        "\xED\xA0\x80",     // encoded surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
    };
    // Success would return an owned string; the expected null leaves nothing to release.
    for (const std::string& bytes : cases)
        EXPECT_EQ(fromBytes(bytes), nullptr) << "bytes of length " << bytes.size();
}

TEST(CoreFoundation, AsciiRefusesHighBytesAndLosesNonAsciiCharacters)
{
    EXPECT_EQ(fromBytes("caf\xC3\xA9", kCFStringEncodingASCII), nullptr);

    CFStringRef string = fromUnits(u"a\u00E9\U0001F600b");
    // Five units go in and four bytes come out, because the two units of the surrogate pair share
    // one loss byte.
    const Converted ascii = toBytes(string, 16, '?', kCFStringEncodingASCII);
    EXPECT_EQ(ascii.bytes, "a??b"); // one loss byte per character, also for a surrogate pair
    EXPECT_EQ(ascii.units, 5);
    CFRelease(string);
}

TEST(CoreFoundation, UnknownEncodingIsRefused)
{
    EXPECT_EQ(fromBytes("abc", 0x0100), nullptr);
}

TEST(CoreFoundation, EncodesUtf16AsUtf8)
{
    CFStringRef string = fromUnits(u"a\u00E9\u20AC\U0001F600");
    // The four characters take 1, 2, 3 and 4 bytes, while the last one counts as two units, hence
    // 5.
    const Converted all = toBytes(string, 32);
    EXPECT_EQ(all.bytes, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(all.units, 5);
    CFRelease(string);
}

TEST(CoreFoundation, GetBytesWritesWholeCharactersWithinTheLimit)
{
    // 1 + 2 + 3 + 4 bytes; the limits between character ends must cut before the character
    CFStringRef string = fromUnits(u"a\u00E9\u20AC\U0001F600");
    // With a limit of 5, the first two characters use 3 bytes and the next needs 3 more, so the
    // result is 2 units and 3 bytes. With 9, the last character would need 4 bytes after the first
    // 6. At 10 it fits and adds both of its units at once.
    const struct
    {
        CFIndex maxBytes;
        CFIndex units;
        CFIndex bytes;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 3}, {5, 2, 3}, {6, 3, 6}, {9, 3, 6}, {10, 5, 10}};
    for (const auto& c : cases)
    {
        // The eight extra bytes form a guard area behind the limit; they must still be '#' after
        // the call.
        std::string buffer(static_cast<size_t>(c.maxBytes) + 8, '#');
        CFIndex used = -1;
        const CFIndex units = CFStringGetBytes(string, CFRangeMake(0, 5), kCFStringEncodingUTF8, '?', false,
                                               reinterpret_cast<UInt8*>(buffer.data()), c.maxBytes, &used);
        EXPECT_EQ(units, c.units) << "limit " << c.maxBytes;
        EXPECT_EQ(used, c.bytes) << "limit " << c.maxBytes;
        EXPECT_EQ(buffer.substr(static_cast<size_t>(c.maxBytes)), std::string(8, '#'))
            << "wrote past the limit " << c.maxBytes;
    }
    CFRelease(string);
}

TEST(CoreFoundation, UnpairedSurrogatesBecomeTheLossByteOrStop)
{
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, so a
    // directly attached b would become part of the unit.
    const std::u16string lead(u"a\xD800"
                              u"b",
                              3);
    const std::u16string trail(u"a\xDC00"
                               u"b",
                               3);
    const std::u16string leadAtEnd(u"ab\xD83D", 3);
    for (const std::u16string& units : {lead, trail, leadAtEnd})
    {
        CFStringRef string = fromUnits(units);
        const Converted lost = toBytes(string, 16);
        EXPECT_EQ(lost.units, 3);
        EXPECT_EQ(lost.bytes.size(), 3u);
        // The characters before the surrogate are ASCII, one byte per unit, so the loss byte has
        // the same index in the output as the surrogate in the input.
        EXPECT_EQ(lost.bytes.find('?'), units.find_first_of(u"\xD800\xDC00\xD83D"));

        // A loss byte of 0 means no replacement. Conversion ends before the surrogate, so lead
        // gives 1 unit and 1 byte and leadAtEnd gives 2 of each.
        const Converted stopped = toBytes(string, 16, 0);
        EXPECT_EQ(stopped.units, static_cast<CFIndex>(stopped.bytes.size()));
        EXPECT_EQ(stopped.bytes.find('?'), std::string::npos);
        CFRelease(string);
    }
}

TEST(CoreFoundation, NullBufferMeasures)
{
    CFStringRef string = fromUnits(u"a\u20AC");
    CFIndex used = 0;
    // With a null buffer the limit of 0 does not stop the count: 1 byte for a and 3 for the euro
    // sign make 4.
    EXPECT_EQ(
        CFStringGetBytes(string, CFRangeMake(0, 2), kCFStringEncodingUTF8, '?', false, nullptr, 0, &used), 2);
    EXPECT_EQ(used, 4);
    CFRelease(string);
}

TEST(CoreFoundation, RangesAreClippedToTheString)
{
    CFStringRef string = fromUnits(u"abcd");
    std::u16string buffer(8, u'#');
    CFStringGetCharacters(string, CFRangeMake(2, 100), buffer.data());
    EXPECT_EQ(buffer, u"cd######");
    // This range covers positions -5 and -4, so nothing is written and the buffer still shows the
    // earlier result.
    CFStringGetCharacters(string, CFRangeMake(-5, 2), buffer.data());
    EXPECT_EQ(buffer, u"cd######");
    // Positions -1, 0 and 1 leave 0 and 1 after clipping. Moving the start to 0 but keeping the
    // length of 3 would also have copied c.
    CFStringGetCharacters(string, CFRangeMake(-1, 3), buffer.data());
    EXPECT_EQ(buffer, u"ab######");

    std::string bytes(8, '#');
    CFIndex used = -1;
    EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(3, 50), kCFStringEncodingUTF8, '?', false,
                               reinterpret_cast<UInt8*>(bytes.data()), 8, &used),
              1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(bytes, "d#######");
    CFRelease(string);
}

TEST(CoreFoundation, NullInputsAreHarmless)
{
    // Null with a length above 0 is refused, whereas null with length 0 below makes a real empty
    // string that has to be released.
    EXPECT_EQ(CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 3), nullptr);
    EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, nullptr, 3, kCFStringEncodingUTF8, false),
              nullptr);
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
    // Starts at -1 so that the check for 0 proves the count is written for a null string too.
    CFIndex used = -1;
    EXPECT_EQ(
        CFStringGetBytes(nullptr, CFRangeMake(0, 3), kCFStringEncodingUTF8, '?', false, nullptr, 0, &used),
        0);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);

    CFStringRef empty = CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFStringGetLength(empty), 0);
    CFRelease(empty);
}

TEST(CoreFoundation, ReferencesCountFromManyThreads)
{
    CFStringRef string = fromUnits(u"shared");
    constexpr int kThreads = 8;
    constexpr int kRounds = 10000;
    std::vector<std::thread> threads;
    // Each thread retains 10000 times before it releases as often, so the count never drops below
    // the first reference, however the threads interleave.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [string]
            {
                for (int i = 0; i < kRounds; ++i)
                    CFRetain(string);
                for (int i = 0; i < kRounds; ++i)
                    CFRelease(string);
            });
    // All threads must be joined before the string is read, and destroying a joinable std::thread
    // would end the program.
    for (std::thread& thread : threads)
        thread.join();
    // still alive with the one reference left; a miscount frees it early (the sanitizer build sees it)
    EXPECT_EQ(unitsOf(string), u"shared");
    // CFRetain returns its argument. It raises the count to 2, so two releases follow and the
    // second gives up the last reference.
    EXPECT_EQ(CFRetain(string), string);
    CFRelease(string);
    CFRelease(string);
}
