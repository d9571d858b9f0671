/*
 * Note numbers and floats are turned into text and compared with exact strings. The two float
 * formatters round differently: formatSignificant takes halves away from zero, while formatFixed
 * leaves rounding to the stream, so 2.5 without decimals gives "3" from one and "2" from the
 * other.
 */
#include "Core/Text/HB_NoteNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

// Octaves must round down, not towards zero: note -1 is pitch 11 of octave -2, hence "B-2".
// INT_MIN is 12 * -178956971 + 4, which gives E and, one lower, octave -178956972, so the
// arithmetic may not overflow on the way.
TEST(getNoteName, NamesNotesWithOctavesFromMinusOne)
{
    const struct
    {
        int note;
        const char* name;
    } cases[] = {
        {60, "C4"},
        {61, "C#4"},
        {0, "C-1"},
        {11, "B-1"},
        {12, "C0"},
        {127, "G9"},
        {-1, "B-2"},
        {-12, "C-2"},
        {-13, "B-3"},
        {69, "A4"},
        {70, "A#4"},
        {INT_MIN, "E-178956972"},
        {INT_MAX, "G178956969"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getNoteName(c.note), c.name) << c.note;
}

TEST(formatSignificant, KeepsSignificantDigitsWithinZeroToDigitsDecimals)
{
    const struct
    {
        int digits;
        float value;
        const char* text;
    } cases[] = {
        // clang-format off
        {3, 12.345f, "12.3"},
        {3, 0.5f, "0.50"},     // below 1: one digit fewer
        {3, 1234.0f, "1234"},  // never fewer than 0 decimals
        {3, 0.0f, "0.00"},
        {3, 440.0f, "440"},
        {3, 1.0f, "1.00"},
        {2, 0.0123f, "0.0"},   // never more than digits decimals
        {4, -2.5f, "-2.500"},
        {1, 2.5f, "3"},        // half away from zero, not to even
        {1, -2.5f, "-3"},
        {3, 9.996f, "10.00"},  // decimals follow the value before rounding
        {-2, 12.3f, "12"},     // no digits: no decimals
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSignificant(c.digits, c.value), c.text) << c.digits << ", " << c.value;
}

// With 40 digits, 1e30 has 31 digits before the point and 9 decimals left. The factor 10^9 fits a
// float but the product 1e39 does not, so the result has to be checked as well as the factor.
TEST(formatSignificant, ValuesAFloatCannotScaleAreWrittenUnrounded)
{
    EXPECT_EQ(formatSignificant(3, std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(formatSignificant(3, -std::numeric_limits<float>::infinity()), "-inf");
    // NaN may be printed with a sign, so the text is only searched.
    EXPECT_NE(formatSignificant(3, std::nanf("")).find("nan"), std::string::npos);
    EXPECT_EQ(formatSignificant(60, 1.5f).substr(0, 6), "1.5000"); // 10^59 is no float
    EXPECT_EQ(formatSignificant(40, 1e30f).find("inf"), std::string::npos);
}

// The values 2.5 and 0.25 are exact in binary and therefore true ties, which go to the even digit.
// A negative number of decimals acts like 0.
TEST(formatFixed, WritesExactlyTheDecimalsRoundedByTheStream)
{
    const struct
    {
        int decimals;
        float value;
        const char* text;
    } cases[] = {
        {2, 1.0f, "1.00"}, {0, 440.4f, "440"}, {3, -0.5f, "-0.500"},
        {0, 2.5f, "2"},    {1, 0.25f, "0.2"},  {-1, 2.25f, "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(c.decimals, c.value), c.text) << c.decimals << ", " << c.value;
}
