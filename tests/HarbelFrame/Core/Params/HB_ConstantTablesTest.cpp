/*
 * Pins the text and order of the name tables for MIDI assignment, blending, interpolation, note
 * lengths and off/on. One test walks every table in kLists to check that its rows are terminated,
 * and the others turn rows into strings and compare them with literal lists. A row's index is part
 * of what is checked, so inserting or reordering a name fails here even when the spelling is
 * right.
 */
#include "Core/Params/HB_ConstantTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

struct NameList
{
    const char* what;
    const HB_Name32* rows;
    int count;
};

const NameList kLists[] = {
    {"assignment modes", kMidiAssignModeNames, kNumMidiAssignModeNames},
    {"controller kinds", kMidiControllerKindNames, kNumMidiControllerKindNames},
    {"channels", kMidiChannelNames, kNumMidiChannelNames},
    {"controllers", kMidiControllerNumberNames, kNumMidiControllerNumberNames},
    {"blend modes", kBlendModeNames, kNumBlendModeNames},
    {"interpolations", kInterpolationNames, kNumInterpolationNames},
    {"note lengths", kNoteLengthNames, kNumNoteLengthNames},
    {"off/on", kOffOnNames, kNumOffOnNames},
};

std::vector<std::string> rowsOf(const HB_Name32* rows, int count)
{
    // Each string is built from its row up to the first zero byte, so this relies on the
    // termination that EveryNameFitsIn31Characters checks.
    return std::vector<std::string>(rows, rows + count);
}

} // namespace

TEST(HB_ConstantTables, EveryNameFitsIn31Characters)
{
    // The memchr search is bounded by the row size, so a row without a terminator is reported
    // instead of being read on into the next one.
    for (const NameList& list : kLists)
        for (int row = 0; row < list.count; ++row)
            EXPECT_NE(std::memchr(list.rows[row], 0, sizeof(HB_Name32)), nullptr)
                << list.what << " row " << row;
}

TEST(HB_ConstantTables, MidiAssignmentNames)
{
    EXPECT_EQ(rowsOf(kMidiAssignModeNames, kNumMidiAssignModeNames),
              (std::vector<std::string>{"none", "normal", "integer", "fine", "octaves", "semitone",
                                        "selected", "fineSelected", "page", "pageUpDown", "pageLeftRight",
                                        "pageLeft", "pageRight", "pageUp", "pageDown"}));
    // the MIDI-learn mode shows the first eight
    EXPECT_STREQ(kMidiAssignModeNames[kNumMidiLearnModeNames - 1], "fineSelected");
    EXPECT_EQ(rowsOf(kMidiControllerKindNames, kNumMidiControllerKindNames),
              (std::vector<std::string>{"Encoder127", "Encoder64", "Continuous7bit", "Continuous14bit"}));
    for (int row = 0; row < kNumMidiChannelNames; ++row)
        EXPECT_EQ(kMidiChannelNames[row], std::to_string(row + 1));
}

TEST(HB_ConstantTables, ControllersAreNumbersThenFourteenBitPairs)
{
    // 127 single controllers plus 32 pairs make 159. This has to be an ASSERT, because the code
    // below indexes up to row 158.
    ASSERT_EQ(kNumMidiControllerNumberNames, 159);
    for (int row = 0; row < 127; ++row)
        EXPECT_EQ(kMidiControllerNumberNames[row], std::to_string(row + 1));
    const struct
    {
        // From row 127 on, row 127 + n pairs controller n with n + 32: row 137 gives n = 10 and
        // "10+42".
        int row;
        const char* name;
    } pairs[] = {{126, "127"}, {127, "00+32"}, {128, "01+33"}, {137, "10+42"}, {158, "31+63"}};
    for (const auto& p : pairs)
        EXPECT_STREQ(kMidiControllerNumberNames[p.row], p.name) << p.row;
}

TEST(HB_ConstantTables, BlendModesEndWithAnEmptyRow)
{
    // The count includes the empty last row, so it is 16 while the highest named mode is 14,
    // "Erase".
    EXPECT_EQ(rowsOf(kBlendModeNames, kNumBlendModeNames),
              (std::vector<std::string>{"Selected", "Normal", "Multiply", "Screen", "Overlay", "Darken",
                                        "Lighten", "Colour Dodge", "Colour Burn", "Difference", "Colour",
                                        "Luminance", "Behind", "Alpha", "Erase", ""}));
    EXPECT_EQ(kMaxBlendMode, 14);
    EXPECT_STREQ(kBlendModeNames[kMaxBlendMode], "Erase");
}

TEST(HB_ConstantTables, InterpolationsEndWithAnEmptyRow)
{
    EXPECT_EQ(rowsOf(kInterpolationNames, kNumInterpolationNames),
              (std::vector<std::string>{"Nearest Neighbour", "Bilinear", "Cubic", "Catrom", "Mitchell",
                                        "Cubic 2pass", "Catrom 2pass", "Mitchell 2pass", ""}));
}

TEST(HB_ConstantTables, NoteLengthsAndOffOn)
{
    // The order is not by duration: plain lengths come first, then dotted, then triplets, and the
    // multiples from "2/1" on start at row 17.
    EXPECT_EQ(
        rowsOf(kNoteLengthNames, kNumNoteLengthNames),
        (std::vector<std::string>{"1/64",      "1/32",     "1/16",     "1/8",      "1/4",      "1/2",
                                  "1/1",       "1/32 dot", "1/16 dot", "1/8 dot",  "1/4 dot",  "1/2 dot",
                                  "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip", "1/1 trip", "2/1",
                                  "3/1",       "4/1",      "5/1",      "6/1",      "7/1",      "8/1"}));
    EXPECT_EQ(rowsOf(kOffOnNames, kNumOffOnNames), (std::vector<std::string>{"Off", "On"}));
}
