/*
 * Pins down the framework's own printf-like formatter, its float printing, its bounded string
 * copy, and the matching scanner and float parser. These differ from the C library in many small
 * ways, and the tables record the exact results that callers can see. Two helpers turn formatter
 * output into std::string for comparison. Problems show up in three ways: a log line, a message on
 * standard output, or a thrown const char*.
 */
#include "Core/Format/HB_STD_Format.h"
#include "Core/Text/HB_String.h"
#include "TestSupport.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// The local array gives sprintv its size, so a result longer than 255 characters would be cut
// here.
template <class... A> std::string format(const char* fmt, A&&... args)
{
    char buffer[256];
    HB_STD::sprintv(buffer, fmt, std::forward<A>(args)...);
    return buffer;
}

// The string is built from the returned count, so a wrong count fails the comparison even if the
// digits are right.
std::string number(double value, int precision)
{
    char text[40];
    int n = HB_STD::formatFloat(text, &value, precision);
    return std::string(text, static_cast<size_t>(n));
}

} // namespace

// The returned count leaves out the terminator: "-5|7|ff|FF|A" has 12 characters.
TEST(Sprintv, IntegerConversionsAndCount)
{
    char buffer[64];
    EXPECT_EQ(HB_STD::sprintv(buffer, "%d|%u|%x|%X|%c", -5, 7, 255, 255, 'A'), 12);
    EXPECT_STREQ(buffer, "-5|7|ff|FF|A");
    EXPECT_EQ(format("%d", INT_MIN), "-2147483648");
    EXPECT_EQ(format("%u", -1), "4294967295");
    EXPECT_EQ(format("%x", 0), "0");
}

TEST(Sprintv, PercentAndUnknownConversions)
{
    struct Case
    {
        const char* format;
        std::string expected;
    } cases[] = {
        {"100%%", "100%"}, {"%%d", "%d"}, // the argument stays unused
        {"%5d", "5d"},                    // no field widths: the '%' is dropped, the rest is text
        {"%ld", "ld"},     {"end%", "end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.format, 5), c.expected) << c.format;
}

// Plain %f prints two decimals. The value 1.005 is stored slightly below the half and gives 1.00,
// while 0.25 is an exact half and goes to the even digit, 0.2. Precision 0 cuts instead of
// rounding, so 2.9 gives 2. Values such as 3e9, outside the int range, print as "beyond", and a
// minus sign stays even on "-0.00".
TEST(Sprintv, Floats)
{
    struct Case
    {
        const char* format;
        double value;
        std::string expected;
    } cases[] = {
        {"%f", 1.005, "1.00"},
        {"%f", 2.5, "2.50"},
        {"%.0f", 2.9, "2"},
        {"%.1f", 0.25, "0.2"},
        {"%.1f", 0.75, "0.8"},
        {"%.2f", 9.999, "10.00"},
        {"%f", 3e9, "beyond"},
        {"%f", -3e9, "-beyond"},
        {"%f", -0.001, "-0.00"},
        {"%.+3f", 1.5, "1.500"},
        {"%.7f", 0.1234567, "0.1234567"},
        {"%.9f", 1.5, "1.500000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.format, c.value), c.expected) << c.format << " " << c.value;
}

// The sign and digits of the refused precision are swallowed and the 'f' stays as text. The
// message goes to standard output, so capturing has to start before the call.
TEST(Sprintv, NegativePrecisionIsAMismatch)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(format("%.-3f", 1.5), "f");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("format mismatch error"), std::string::npos);
}

// A note number splits into octave and semitone by 12: 61 = 5 * 12 + 1 gives C# in octave 5. For
// -3 the fixed text "N/A-1" appears, not the number, and %m differs from %M here only in its lower
// case.
TEST(Sprintv, TextsAndNotes)
{
    EXPECT_EQ(format("a%sb", static_cast<const char*>(nullptr)), "aNULLb");
    EXPECT_EQ(format("%s-%s", "x", "y"), "x-y");
    EXPECT_EQ(format("%M", 61), "C#5");
    EXPECT_EQ(format("%M", 0), "C0");
    EXPECT_EQ(format("%M", -3), "N/A-1");
    EXPECT_EQ(format("%m", 61), "C#5");
    EXPECT_EQ(format("%m", -3), "n/a-1");
}

TEST(Sprintv, Utf16String)
{
    HB_String empty("");
    HB_String text(std::string("K\xC3\xA4se"));
    EXPECT_EQ(format("[%S]", &empty), "[]");
    EXPECT_EQ(format("[%S]", &text), "[K\xC3\xA4se]");
    // 0xD800 opens a surrogate pair, but 'b' can't close it. Only the lone half becomes '?', and
    // the text after it is kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    HB_String broken("");
    broken.append(lone);
    EXPECT_EQ(format("%S", &broken), "a?b"); // an unpaired surrogate cannot be encoded
}

// The result is the number of characters written, not the length the full text would need as with
// snprintf. A size of 4 gives three digits and the terminator, so guard[4] is the first byte that
// must stay untouched.
TEST(Sprintv, NeverWritesPastTheTarget)
{
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(HB_STD::sprintv(small, "%s", "a long text that does not fit"), 7);
    EXPECT_STREQ(small, "a long ");

    char guard[16];
    std::memset(guard, '#', sizeof guard);
    EXPECT_EQ(HB_STD::sprintvn(guard, 4, "%d", 123456), 3);
    EXPECT_STREQ(guard, "123");
    EXPECT_EQ(guard[4], '#');
}

// Both cases return 0, and a null format leaves the target's old text in place. The log capture
// must exist before the calls.
TEST(Sprintv, NullTargetOrFormatIsLogged)
{
    LogCapture log;
    EXPECT_EQ(HB_STD::sprintvn(nullptr, 10, "%d", 1), 0);
    char buffer[8] = "keep";
    EXPECT_EQ(HB_STD::sprintv(buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_TRUE(log.contains("HB_STD::sprintv target NULL\n"));
    EXPECT_TRUE(log.contains("HB_STD::sprintv format NULL\n"));
}

// What was formatted before the arguments ran out stays in the buffer, terminated: "a1b" is
// complete up to the second %d.
TEST(Sprintv, TooFewArgumentsThrowsAndLeavesAText)
{
    char buffer[32];
    try
    {
        HB_STD::sprintv(buffer, "a%db%d", 1);
        FAIL() << "expected the argument list to run out";
    }
    catch (const char* text)
    {
        EXPECT_STREQ(text, "Error in getNextInt");
    }
    EXPECT_STREQ(buffer, "a1b");
    EXPECT_THROW(HB_STD::sprintv(buffer, "%f"), const char*);
    EXPECT_THROW(HB_STD::sprintv(buffer, "%s"), const char*);
}

// The argument's type is checked before use, so 42 given to %s throws instead of being followed as
// an address.
TEST(Sprintv, ANumberIsNeverReadAsAText)
{
    char buffer[32];
    try
    {
        HB_STD::sprintv(buffer, "%s", 42);
        FAIL();
    }
    catch (const char* text)
    {
        EXPECT_STREQ(text, "Error in getNextPtr");
    }
}

// Precision 0 cuts toward zero, and other precisions round with a carry into the whole part:
// 999.9999 with three decimals becomes 1000.000. The largest int still prints, while infinity
// gives "beyond".
TEST(FormatFloat, RoundingAndZeros)
{
    EXPECT_EQ(number(2.7, 0), "2");
    EXPECT_EQ(number(0.3, 0), "0");
    EXPECT_EQ(number(-0.3, 0), "-0");
    EXPECT_EQ(number(1.125, 2), "1.12"); // exact halves go to the even digit
    EXPECT_EQ(number(1.375, 2), "1.38");
    EXPECT_EQ(number(99.995, 2), "100.00"); // 99.995 is stored just above the half
    EXPECT_EQ(number(999.9999, 3), "1000.000");
    EXPECT_EQ(number(2147483647.0, 2), "2147483647.00");
    EXPECT_EQ(number(1.0 / 0.0, 2), "beyond");
}

// The field holds 31 characters and a terminator. A short text isn't padded with zeros as strncpy
// would do, so "ab" writes only bytes 0 to 2.
TEST(CopyString32, CutsAndTerminates)
{
    char field[32];
    std::memset(field, 'z', sizeof field);
    HB_STD::copyString32(field, "0123456789012345678901234567890123456789");
    EXPECT_EQ(std::strlen(field), 31u);
    EXPECT_EQ(std::string(field), "0123456789012345678901234567890");

    std::memset(field, 'z', sizeof field);
    HB_STD::copyString32(field, "ab");
    EXPECT_STREQ(field, "ab");
    EXPECT_EQ(field[3], 'z'); // nothing after the terminator is touched
}

// A %s reads up to the character that follows it in the format, so the key ends at the first quote
// and the name at the second.
TEST(SScanf, PublishedParameterLine)
{
    int number = 0;
    char key[32] = "", name[64] = "";
    EXPECT_EQ(SScanf("12:Cutoff\"Filter\" ", "%d:%s\"%s\" ", &number, key, name), 3);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(key, "Cutoff");
    EXPECT_STREQ(name, "Filter");
}

// The count doesn't prove that a number was read: "abc" counts 1 and leaves the target alone, and
// "-" counts 1 and stores 0. Literal characters aren't compared, so "y=" passes over "x=".
// Overflow wraps: 4294967297 is 2^32 + 1 and gives 1.
TEST(SScanf, Integers)
{
    struct Case
    {
        const char* text;
        const char* format;
        int count;
        int value; // 99 = left unchanged
    } cases[] = {
        {"abc", "%d", 1, 99},  {"-", "%d", 1, 0},          {"x=5", "y=%d", 1, 5}, {"+-7", "%d", 1, -7},
        {"  42", "%d", 1, 42}, {"4294967297", "%d", 1, 1}, {"", "%d", 0, 99},     {"12", "", 0, 99},
    };
    for (const Case& c : cases)
    {
        int value = 99;
        EXPECT_EQ(SScanf(c.text, c.format, &value), c.count) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(SScanf, OtherConversions)
{
    unsigned u = 0, x = 0;
    float f[4] = {};
    char c = 0;
    EXPECT_EQ(SScanf("17 ff", "%u %x", &u, &x), 2);
    EXPECT_EQ(u, 17u);
    EXPECT_EQ(x, 255u);
    EXPECT_EQ(SScanf("1.5 2,5 -3 4e2", "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]), 4);
    EXPECT_FLOAT_EQ(f[0], 1.5f);
    EXPECT_FLOAT_EQ(f[1], 2.5f);
    EXPECT_FLOAT_EQ(f[2], -3.f);
    EXPECT_FLOAT_EQ(f[3], 4.f); // "4e2": an exponent needs two characters before it
    EXPECT_EQ(SScanf("q", "%c", &c), 1);
    EXPECT_EQ(c, 'q');

    char theme[16] = "";
    EXPECT_EQ(SScanf("THEME name='Dark'", "THEME name='%s'", theme), 1);
    EXPECT_STREQ(theme, "Dark");
}

// A char array brings its own size, and ScanBuffer states one, here 5 of the 64 bytes, so four
// characters and the terminator fit. A bare char* carries no size, so it is refused with a log
// line and isn't counted.
TEST(SScanf, TextTargetsAreBounded)
{
    char small[4];
    EXPECT_EQ(SScanf("abcdefgh", "%s", small), 1);
    EXPECT_STREQ(small, "abc");

    char big[64];
    EXPECT_EQ(SScanf("abcdefgh", "%s", HB_STD::ScanBuffer{big, 5}), 1);
    EXPECT_STREQ(big, "abcd");

    LogCapture log;
    char* unsized = big;
    EXPECT_EQ(SScanf("xyz", "%s", unsized), 0);
    EXPECT_TRUE(log.contains("needs a sized buffer"));
}

// A null target is skipped without being counted, whereas a missing target throws. The unsupported
// %S isn't counted either, but scanning goes on behind the ';' and still finds 7.
TEST(SScanf, NullTargetsAndPercentS)
{
    int value = 3;
    EXPECT_EQ(SScanf("5", "%d", nullptr), 0);
    EXPECT_EQ(SScanf("5 6", "%d%d", nullptr, &value), 1);
    EXPECT_EQ(value, 5); // the NULL conversion consumed nothing of the text

    LogCapture log;
    HB_String s("x");
    EXPECT_EQ(SScanf("abc;7", "%S;%d", &s, &value), 1);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(log.contains("percent-S not supported in SScanf!"));
    EXPECT_THROW(SScanf("1 2", "%d %d", &value), const char*);
}

// A mismatched target still counts as 1 but isn't written. c[1] would reveal a four-byte float
// stored over a single char.
TEST(SScanf, WrongTargetTypeIsRefusedNotWritten)
{
    LogCapture log;
    char c[2] = {'a', 'b'};
    float f = 0;
    EXPECT_EQ(SScanf("7", "%d", &f), 1);
    EXPECT_EQ(f, 0.f);
    EXPECT_EQ(SScanf("7", "%f", &c[0]), 1);
    EXPECT_EQ(c[1], 'b');
    EXPECT_TRUE(log.contains("does not match"));
}

// The return value is the number of characters consumed. An exponent is read only after at least
// two characters, so "5e3" stops after the 5 while "15e3" gives 15000. A plus may come before a
// minus but not after it: "-+5" uses one character and yields 0.
TEST(ParseFloat, Cases)
{
    struct Case
    {
        const char* text;
        bool allowComma;
        int used;
        float value;
    } cases[] = {
        {"1,5", true, 3, 1.5f},     {"1,5", false, 1, 1.f}, {"5e3", true, 1, 5.f},
        {"15e3", true, 4, 15000.f}, {"15e", true, 3, 15.f}, {"5.0e3", true, 5, 5000.f},
        {"+-5", true, 3, -5.f},     {"-+5", true, 1, 0.f},  {"", true, 0, 0.f},
        {"x", true, 0, 0.f},        {"2.", true, 2, 2.f},   {"1.25e-2", true, 7, 0.0125f},
    };
    for (const Case& c : cases)
    {
        // The odd start value shows that 0 is stored even when nothing is consumed, as for "" and
        // "x".
        float value = -99.f;
        EXPECT_EQ(parseFloat(c.text, &value, c.allowComma), c.used) << c.text;
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
}
