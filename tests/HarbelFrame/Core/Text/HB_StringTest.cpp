/*
 * Pins down how HB_String turns encoded bytes into UTF-16 units, joins texts and hands them back
 * as bounded C strings, Core Foundation strings and debug names, and how the raw four-byte stream
 * helpers behave. The string tests mostly build a text, read it through unitsOf or cStringOf and
 * compare it with literals. Misuse is observed through assertionOf, which turns a thrown assertion
 * text into a string, while LogCapture holds what was logged. The fixture near the end starts its
 * tests with a string that has already lost its text.
 */
#include "Core/Text/HB_String.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <utf8.h>

namespace
{

// Takes the length from the string rather than searching for a zero, so a wrong getLength shows up
// as a mismatch.
std::u16string unitsOf(const HB_String& string)
{
    return std::u16string(string.getCharacters(), static_cast<size_t>(string.getLength()));
}

// What getCString writes into a buffer of bufferSize + 1 bytes, and whether the bytes behind
// the buffer stayed untouched.
struct CString
{
    std::string text;
    bool guardIntact;
};

CString cStringOf(const HB_String& string, int bufferSize)
{
    constexpr size_t kGuard = 8;
    // bufferSize counts text bytes without the closing zero. For 4 the buffer has 4 + 1 + 8 = 13
    // bytes: text in 0 to 3, the zero at 4 at the latest, guard in 5 to 12. The '#' filling also
    // makes a missing zero visible in the text.
    std::string buffer(static_cast<size_t>(bufferSize) + 1 + kGuard, '#');
    string.getCString(buffer.data(), bufferSize, 0);
    return {buffer.c_str(), buffer.substr(static_cast<size_t>(bufferSize) + 1) == std::string(kGuard, '#')};
}

// The text of the assertion a call throws, or "" when it throws none.
template <class F> std::string assertionOf(F call)
{
    // Only a thrown const char* is turned into a result; an exception of another type passes
    // through and fails the test.
    try
    {
        call();
    }
    catch (const char* text)
    {
        return text;
    }
    return {};
}

} // namespace

TEST(HB_String, EmptyTextHasLengthZeroAndWritesOnlyTheZero)
{
    const HB_String empty("");
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(empty.getLength(), 0);
    const CString written = cStringOf(empty, 8);
    EXPECT_EQ(written.text, "");
    EXPECT_TRUE(written.guardIntact);
}

TEST(HB_String, BuildsUtf16FromUtf8)
{
    const struct
    {
        std::string utf8;
        std::u16string units;
    } cases[] = {
        {"abc", u"abc"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // outside the basic plane: a surrogate pair, length 2
    };
    // The last case is U+1F600: less 0x10000 it is 0xF600, whose upper ten bits give 0xD83D and
    // lower ten 0xDE00, so four bytes become two units.
    for (const auto& c : cases)
    {
        EXPECT_EQ(unitsOf(HB_String(c.utf8)), c.units) << c.utf8;
        EXPECT_EQ(unitsOf(HB_String(c.utf8.c_str())), c.units) << c.utf8; // the system encoding is UTF-8
    }
    EXPECT_EQ(HB_String(std::string("\xF0\x9F\x98\x80")).getLength(), 2);
}

TEST(HB_String, InvalidUtf8ThrowsFromTheUtf8Constructor)
{
    EXPECT_THROW(HB_String(std::string("ab\xFF")), utf8::exception);
    EXPECT_THROW(HB_String(std::string("ab\xE2\x82")), utf8::exception); // cut sequence
}

TEST(HB_String, BytesTheSystemEncodingCannotReadBecomeOneQuestionMarkEach)
{
    HB_String string("ab");
    // One unreadable byte spoils the whole appended run: the readable 'c' becomes a question mark
    // too, while the "ab" already held stays.
    string.appendBytes("c\xFF\xC3", 3);
    EXPECT_EQ(unitsOf(string), u"ab???");
    EXPECT_EQ(unitsOf(HB_String("x\xE2\x82")), u"???");
}

TEST(HB_String, AppendsStringsAndUnits)
{
    HB_String string("ab");
    string.append(HB_String("cd"));
    string.append(u"\u00E9f");
    string.appendBytes("gh", 1);
    EXPECT_EQ(unitsOf(string), u"abcd\u00E9fg");
}

TEST(HB_String, AppendingToItselfDoublesTheText)
{
    HB_String string("abc");
    // Source and target share one buffer here, so growing it must not lose the old units before
    // they are copied.
    string.append(string);
    EXPECT_EQ(unitsOf(string), u"abcabc");
    // The source begins at the second "abc" and ends at the string's own closing zero, which the
    // append overwrites. Its length therefore has to be settled before any unit is written.
    string.append(string.getCharacters() + 3); // units from inside the buffer
    EXPECT_EQ(unitsOf(string), u"abcabcabc");
}

TEST(HB_String, CopyHasTheSameUnits)
{
    const HB_String original(std::string("x\xF0\x9F\x98\x80y"));
    const HB_String copy(original);
    EXPECT_EQ(unitsOf(copy), unitsOf(original));
    // A copy owns its own buffer; a shared one would be changed or released through either object.
    EXPECT_NE(copy.getCharacters(), original.getCharacters());
}

TEST(HB_String, CreatesCoreFoundationStringWithTheSameCharacters)
{
    const HB_String string(std::string("a\xC3\xA9\xF0\x9F\x98\x80"));
    CFStringRef cf = string.createCFString();
    ASSERT_NE(cf, nullptr);
    // CFStringGetLength counts UTF-16 units, not characters: 'a', é and the surrogate pair make 4.
    std::u16string units(static_cast<size_t>(CFStringGetLength(cf)), u'\0');
    CFStringGetCharacters(cf, CFRangeMake(0, CFStringGetLength(cf)), units.data());
    EXPECT_EQ(units, unitsOf(string));
    // The name's "create" follows the Core Foundation convention: the caller owns the reference
    // and has to release it.
    CFRelease(cf);
}

TEST(HB_String, GetCStringWritesAtMostTheBufferSizeInWholeCharacters)
{
    const struct
    {
        std::string utf8;
        int bufferSize;
        std::string expected;
    } cases[] = {
        {"abcdefghij", 4, "abcd"},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghij", 0, ""},
        {"a\xC3\xA9", 2, "a"}, // é needs 2 bytes: never half of it
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC", 2, ""},      // € needs 3
        {"\xF0\x9F\x98\x80x", 3, ""}, // the pair needs 4
        {"\xF0\x9F\x98\x80x", 5, "\xF0\x9F\x98\x80x"},
    };
    // Writing stops at the first character that does not fit instead of trying later ones: with 3
    // bytes for the emoji and 'x' the result is empty, not "x".
    for (const auto& c : cases)
    {
        const CString written = cStringOf(HB_String(c.utf8), c.bufferSize);
        EXPECT_EQ(written.text, c.expected) << c.utf8 << " in " << c.bufferSize;
        EXPECT_TRUE(written.guardIntact) << c.utf8 << " in " << c.bufferSize;
    }
    char small[5];
    // A negative size acts like 0: the closing zero is still written, so the caller's buffer
    // always needs one byte.
    HB_String("abcdefghij").getCString(small, -3, 0);
    EXPECT_EQ(small[0], 0);
}

TEST(HB_String, UnpairedSurrogateBecomesQuestionMarkByte)
{
    HB_String string("a");
    // 0xD800 opens a pair but 'b' cannot close it. The append takes the units unchecked; the
    // replacement happens on the way out and must not swallow the 'b'.
    const char16_t lone[] = {0xD800, u'b', 0};
    string.append(lone);
    EXPECT_EQ(cStringOf(string, 16).text, "a?b");
}

TEST(HB_String, FirstUnitOutsideTheTextIsClamped)
{
    const HB_String string("abc");
    char out[8];
    // The last argument is the first unit to write. Past the end it gives an empty text, below 0
    // it starts at the beginning.
    string.getCString(out, 7, 1);
    EXPECT_STREQ(out, "bc");
    string.getCString(out, 7, 10);
    EXPECT_STREQ(out, "");
    string.getCString(out, 7, -2);
    EXPECT_STREQ(out, "abc");
}

TEST(HB_String, DebugNameShowsAtMost32BytesOfTheText)
{
    const HB_String longText("0123456789012345678901234567890123456789");
    // The 40 digits are cut to three full tens plus "01"; the prefix does not count towards the
    // 32.
    EXPECT_STREQ(longText.getDebugName(), "HB_String:01234567890123456789012345678901");
    EXPECT_STREQ(HB_String("short").getDebugName(), "HB_String:short");
}

TEST(HB_String, DebugNameBelongsToTheCallingThread)
{
    // both threads hold their result while the other one calls: a shared buffer would show the
    // other thread's text
    std::latch bothCalled(2);
    // Each thread writes its own element and the main thread reads after both joins, so no lock is
    // needed.
    std::string seen[2];
    auto run = [&](int index, const char* text)
    {
        const HB_String string(text);
        const char* name = string.getDebugName();
        // The name is copied only after both threads have called, and while its own thread still
        // runs, since a per-thread buffer ends with the thread.
        bothCalled.arrive_and_wait();
        seen[index] = name;
    };
    std::thread first(run, 0, "first");
    std::thread second(run, 1, "second");
    first.join();
    second.join();
    EXPECT_EQ(seen[0], "HB_String:first");
    EXPECT_EQ(seen[1], "HB_String:second");
}

TEST(HB_String, NullUnitsAreAParameterError)
{
    LogCapture log;
    HB_String string("ab");
    // The cast picks the char16_t overload; a bare nullptr would not say which one is meant.
    EXPECT_NE(
        assertionOf([&] { string.append(static_cast<const char16_t*>(nullptr)); }).find("parameter error"),
        std::string::npos);
    EXPECT_NE(assertionOf([] { HB_String(static_cast<const char*>(nullptr)); }).find("parameter error"),
              std::string::npos);
    EXPECT_TRUE(log.contains("HarbelFrame/Core/Text/HB_String.cpp line "));
    // The refused append left the earlier text as it was.
    EXPECT_EQ(unitsOf(string), u"ab");
}

// A failed allocation: bytes the system encoding refuses at once ask for one '?' per byte, and a
// count beyond the largest length a string can report fails like an allocation (the refusal
// stops at the first byte, so nothing past it is read).
class HB_StringLostText : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The cast comes before the addition, because INT_MAX + 1 would overflow as an int.
        mString.appendBytes("\xFF", static_cast<size_t>(INT_MAX) + 1);
        // A fatal failure in SetUp keeps the test body from running on a string that is still
        // valid.
        ASSERT_FALSE(mString.isValid());
    }

    LogCapture mLog;
    HB_String mString{"ab"};
};

TEST_F(HB_StringLostText, ReadingAssertsStringNotValid)
{
    // The known content shows that getCString asserts before it writes anything, even the closing
    // zero.
    char out[4] = "xy";
    EXPECT_NE(assertionOf([&] { mString.getLength(); }).find("string not valid"), std::string::npos);
    EXPECT_NE(assertionOf([&] { mString.createCFString(); }).find("string not valid"), std::string::npos);
    EXPECT_NE(assertionOf([&] { mString.getCString(out, 3, 0); }).find("string not valid"),
              std::string::npos);
    EXPECT_STREQ(out, "xy");
    EXPECT_TRUE(mLog.contains("Assert failed at HarbelFrame/Core/Text/HB_String.cpp line "));
    EXPECT_TRUE(mLog.contains(": \"string not valid\""));
    // The debug name is the exception among the readers: it reports the state instead of
    // asserting.
    EXPECT_STREQ(mString.getDebugName(), "HB_String:(not valid)");
}

TEST_F(HB_StringLostText, CopyIsNotValidAndAppendingItIsAParameterError)
{
    // Copying a lost text does not assert; the copy simply is not valid either.
    EXPECT_FALSE(HB_String(mString).isValid());
    HB_String other("ab");
    EXPECT_NE(assertionOf([&] { other.append(mString); }).find("parameter error"), std::string::npos);
    EXPECT_EQ(unitsOf(other), u"ab");
}

TEST_F(HB_StringLostText, AppendingBytesStartsANewText)
{
    // The old "ab" does not come back: the new bytes become the whole text and the string is valid
    // again.
    mString.appendBytes("xy", 2);
    ASSERT_TRUE(mString.isValid());
    EXPECT_EQ(unitsOf(mString), u"xy");
}

TEST(HB_ByteStream, WritesAndReadsRawFourByteValues)
{
    HB_ByteCountingStream out;
    writeInt32(out, 999);
    EXPECT_EQ(out.size(), 4u);
    writeUInt32(out, 0xDEADBEEFu);
    writeFloat(out, -2.5f);
    writeInt32(out, INT_MIN);
    EXPECT_EQ(out.size(), 16u);

    std::istringstream in(out.str());
    int32_t i = 0;
    uint32_t u = 0;
    float f = 0.0f;
    int32_t last = 0;
    // The stream carries no type marks, so values must be read in the order they were written.
    readInt32(in, i);
    readUInt32(in, u);
    readFloat(in, f);
    readInt32(in, last);
    ASSERT_TRUE(in.good());
    EXPECT_EQ(i, 999);
    EXPECT_EQ(u, 0xDEADBEEFu);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(last, INT_MIN);
}

TEST(HB_ByteStream, ShortReadLeavesTheVariableAndFailsTheStream)
{
    std::istringstream in(std::string("\x01\x02\x03", 3));
    // Three bytes cannot fill four; the 7 would change if a partial value were stored.
    int32_t value = 7;
    EXPECT_FALSE(readInt32(in, value));
    EXPECT_EQ(value, 7);
}

TEST(HB_ByteStream, CountingStreamStartsEmpty)
{
    EXPECT_EQ(HB_ByteCountingStream().size(), 0u);
}

TEST(strlen16, CountsUnitsBeforeTheZero)
{
    EXPECT_EQ(strlen16(u""), 0u);
    // The emoji counts as two units, so 1 + 2 = 3; a null pointer counts as an empty text.
    EXPECT_EQ(strlen16(u"a\U0001F600"), 3u);
    EXPECT_EQ(strlen16(nullptr), 0u);
}
