// The preferences' vocabulary: the controller-name option list, the option lists and the
// preference descriptors.

#include "Preferences/HB_PreferenceOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Copies the list's rows into strings, each ending at its row's first zero byte, so that lists
// compare by text and not by address. A count of 0 gives an empty vector.
std::vector<std::string> preferenceOptionTexts(const HB_PreferenceOptionList& list)
{
    return std::vector<std::string>(list.names, list.names + list.count);
}

// From entry 1 on, the index is the controller number: 120 entries are "None" plus controllers 1
// to 119, and controller 0 has no entry. A controller without a description shows just its number,
// as 119 does.
TEST(PreferenceOptions, TheControllerNameListStartsWithNoneAndNamesControllerK)
{
    const std::vector<std::array<char, 32>> names = buildControllerNameList();
    ASSERT_EQ(names.size(), 120u);
    EXPECT_STREQ(names[0].data(), "None");
    EXPECT_STREQ(names[1].data(), "CC 1 Mod Wheel");
    EXPECT_STREQ(names[9].data(), "CC 9 "); // with its blank
    EXPECT_STREQ(names[74].data(), "CC 74 Sound 5");
    EXPECT_STREQ(names[119].data(), "CC 119");
    const HB_PreferenceOptionList shared = getControllerNameOptions();
    ASSERT_EQ(shared.count, 120);
    EXPECT_EQ(getControllerNameOptions().names, shared.names); // built once
    EXPECT_STREQ(shared.names[9], "CC 9 ");
}

TEST(PreferenceOptions, OptionListsAreRunsOfTheConstantTable)
{
    using namespace HB_PreferenceOptions;
    EXPECT_STREQ(kPreferenceOptionNames[0], "NO");
    EXPECT_STREQ(kPreferenceOptionNames[kNumPreferenceOptionNames - 2], "text");
    EXPECT_STREQ(kPreferenceOptionNames[kNumPreferenceOptionNames - 1], "");
    // strnlen returns 32 when a row holds no zero byte, so a result below 32 proves that the row
    // can be read as a C string.
    for (const HB_Name32& row : kPreferenceOptionNames)
        EXPECT_LT(strnlen(row, 32), 32u);
    EXPECT_EQ(preferenceOptionTexts(kYesNo), (std::vector<std::string>{"NO", "YES"}));
    EXPECT_EQ(preferenceOptionTexts(kSmoothing), (std::vector<std::string>{"OFF", "LIGHT", "SMOOTH"}));
    EXPECT_EQ(preferenceOptionTexts(kPitchBendRange).front(), "+/-1");
    EXPECT_EQ(preferenceOptionTexts(kPitchBendRange).back(), "+/-96");
    EXPECT_EQ(preferenceOptionTexts(kInterfaceSize).size(), 16u);
    EXPECT_EQ(preferenceOptionTexts(kWheelTimeout).back(), "2.0");
    EXPECT_EQ(preferenceOptionTexts(kArrangement), (std::vector<std::string>{"Fixed", "Selection on Top"}));
    EXPECT_EQ(preferenceOptionTexts(kMidiBehaviour), (std::vector<std::string>{"additive", "replace"}));
    // consecutive lists leave no gap and do not overlap
    const HB_PreferenceOptionList order[] = {
        kYesNo,          kScrollDirection, kSmoothing,        kWheelMode,        kWheelFocus,
        kControlSlot,    kPitchBendRange,  kNaturalScrolling, kClipperAlgorithm, kClipperThreshold,
        kAutoAction,     kUnitConversion,  kRawValues,        kThreadCount,      kInterfaceSize,
        kGamma,          kWheelTimeout,    kAnimations,       kArrangementOrder, kArrangement,
        kTimbrePolarity, kMidiBehaviour};
    // next is where the coming list has to start: kYesNo takes rows 0 and 1, so kScrollDirection
    // must begin at row 2. It moves on from the list's own start, so one misplaced list does not
    // make all the later ones fail too.
    const HB_Name32* next = kPreferenceOptionNames;
    for (const HB_PreferenceOptionList& list : order)
    {
        EXPECT_EQ(list.names, next);
        next = list.names + list.count;
    }
    // The two rows left over, "text" and the empty one, belong to none of the lists in order. A
    // list added to the table needs its place in order as well, or the walk breaks there.
    EXPECT_EQ(next, kPreferenceOptionNames + kNumPreferenceOptionNames - 2);
}

TEST(PreferenceOptions, DescriptorsInMenuOrderWithTheirDefaultsAndOptions)
{
    const std::vector<HB_PreferenceDescriptor>& d = getPreferenceDescriptors();
    ASSERT_EQ(d.size(), 28u);
    EXPECT_STREQ(d[0].key, "BaseLatencyBuffer16");
    EXPECT_STREQ(d.back().key, "TouchPad Wheel Timeout");
    for (const HB_PreferenceDescriptor& e : d)
    {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(e.id, 0);
        EXPECT_EQ(e.flag, std::strcmp(e.key, "DefaultUISize") == 0 ? 0 : 1);
        ASSERT_GT(e.optionCount, 0);
        bool defaultOffered = false;
        // The default is stored as text, not as an index, so it has to equal one of the options
        // character for character.
        for (int32_t i = 0; i < e.optionCount; ++i)
            defaultOffered |= std::strcmp(e.options[i], e.defaultValue) == 0;
        EXPECT_TRUE(defaultOffered) << e.defaultValue;
        // The rule runs one way: a descriptor in AudioPrefs has kind 3, but kind 3 also occurs
        // elsewhere, as "Show Raw Parameter Values" in AllViews shows.
        if (std::strcmp(e.section, "AudioPrefs") == 0)
        {
            EXPECT_EQ(e.kind, 3);
        }
    }
    // Gives a pointer into the descriptor vector, or null when no key matches. The cast is needed
    // because both returns of the lambda must deduce the same type, and a bare nullptr has a type
    // of its own.
    const auto find = [&](const char* key)
    {
        for (const HB_PreferenceDescriptor& e : d)
            if (std::strcmp(e.key, key) == 0) return &e;
        return static_cast<const HB_PreferenceDescriptor*>(nullptr);
    };
    ASSERT_NE(find("Control C Default"), nullptr);
    EXPECT_EQ(find("Control C Default")->optionCount, 120);
    EXPECT_STREQ(find("ShortModuleName")->defaultValue, "NO"); // the engine's "YES" wins at run time
    EXPECT_STREQ(find("Show Raw Parameter Values")->section, "AllViews");
    EXPECT_EQ(find("Show Raw Parameter Values")->kind, 3);
    EXPECT_EQ(find("Graphics Gamma")->kind, 1);
    const HB_PreferenceDescriptor& scroll = getScrollHorizontalDescriptor();
    EXPECT_STREQ(scroll.section, "All");
    EXPECT_EQ(scroll.kind, 4);
    EXPECT_STREQ(scroll.defaultValue, "invert sliders only");
    EXPECT_EQ(scroll.optionCount, 3);
}

} // namespace
