// The state display delegate: option names shown for integer values and read back from text.

#include "HB_AAX_CStateDisplayDelegate.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Checks that a display delegate maps consecutive integers, counted from a given first value, to
// names in a fixed table and back. Each test builds the delegate from a count, the table and the
// first value, then looks at both the returned flag and the output argument, since a failing call
// has a defined effect on that argument too.
const char kOffOn[2][32] = {"Off", "On"};

TEST(AaxStateDisplayDelegate, ShowsTheNameOfEachValueFromTheFirst)
{
    const HB_AAX_CStateDisplayDelegate<int> delegate(2, kOffOn, 1);
    struct Case
    {
        int value;
        bool shown;
        const char* text;
    };
    // Value 1 is index 0 and value 2 is index 1. 0 and 3 lie just outside on either side, so the
    // text must stay untouched.
    for (const Case& c : {Case{1, true, "Off"}, Case{2, true, "On"}, Case{0, false, "kept"}, Case{3, false, "kept"}})
    {
        AAX_CString text("kept");
        EXPECT_EQ(delegate.ValueToString(c.value, &text), c.shown) << c.value;
        EXPECT_STREQ(text.Get(), c.text) << c.value;
        AAX_CString cut("kept");
        EXPECT_EQ(delegate.ValueToString(c.value, 1, &cut), c.shown) << "the whole name, whatever maxChars";
        EXPECT_STREQ(cut.Get(), c.text);
    }
}

TEST(AaxStateDisplayDelegate, ReadsANameBackAsItsValue)
{
    const char twins[3][32] = {"Low", "Same", "Same"};
    const HB_AAX_CStateDisplayDelegate<int> delegate(3, twins, 5);
    int value = 0;
    // The first match is index 1, and 1 + 5 gives 6; the second twin would give 7.
    EXPECT_TRUE(delegate.StringToValue(AAX_CString("Same"), &value));
    EXPECT_EQ(value, 6) << "two equal names: the first one's value";
    // Zero is outside 5 to 7, so the 5 below must have been written by the failing call.
    value = 0;
    EXPECT_FALSE(delegate.StringToValue(AAX_CString("High"), &value));
    EXPECT_EQ(value, 5) << "a text that is no name gives the first value";

    const HB_AAX_CStateDisplayDelegate<int> offOn(2, kOffOn, 1);
    EXPECT_TRUE(offOn.StringToValue(AAX_CString("On"), &value));
    EXPECT_EQ(value, 2);
}

TEST(AaxStateDisplayDelegate, ACloneOutlivesItsSource)
{
    char names[2][32] = {"Off", "On"};
    auto source = std::make_unique<HB_AAX_CStateDisplayDelegate<int>>(2, names, 1);
    std::unique_ptr<AAX_IDisplayDelegate<int>> clone(source->Clone());
    // The clone has its own owner and must not point into the source or its table.
    source.reset();
    names[1][0] = 'X'; // the engine's table changes: the copies keep their names
    AAX_CString text;
    ASSERT_TRUE(clone->ValueToString(2, &text));
    EXPECT_STREQ(text.Get(), "On");
    int value = 0;
    EXPECT_TRUE(clone->StringToValue(AAX_CString("Off"), &value));
    EXPECT_EQ(value, 1);
}

} // namespace
