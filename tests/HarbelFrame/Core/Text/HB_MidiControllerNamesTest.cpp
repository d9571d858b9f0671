/*
 * The controller names are checked in two forms: one list shared by all callers and an array of
 * fixed-size texts made anew for each call. Entry i belongs to controller i + 1, so each lookup by
 * number subtracts one. The tests cover the form of every name, the exact words of chosen ones,
 * the independence of the arrays, and calls from several threads.
 */
#include "Core/Text/HB_MidiControllerNames.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MidiControllerNames, NamesControllers1To119InOrder)
{
    const std::vector<HB_MidiControllerName>& names = getMidiControllerNames();
    // A wrong size ends the test here, since front() and back() are undefined on an empty vector.
    ASSERT_EQ(names.size(), 119u);
    EXPECT_EQ(names.front(), HB_MidiControllerName(1, "CC 1 Mod Wheel"));
    EXPECT_EQ(names.back(), HB_MidiControllerName(119, "CC 119"));
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string prefix = "CC " + std::to_string(i + 1);
        EXPECT_EQ(names[i].first, static_cast<int>(i + 1));
        EXPECT_EQ(names[i].second.substr(0, prefix.size()), prefix);
        // The number must be followed by the end or a blank, otherwise "CC 12" would pass for
        // controller 1. The size is compared first, so the index is used only when a character
        // follows.
        EXPECT_TRUE(names[i].second.size() == prefix.size() || names[i].second[prefix.size()] == ' ')
            << names[i].second;
        // "CC 65 Portamento" reaches the limit of 16 exactly.
        EXPECT_LE(names[i].second.size(), 16u) << names[i].second;
    }
}

TEST(MidiControllerNames, WordsAfterTheNumber)
{
    const struct
    {
        int number;
        const char* name;
    } cases[] = {
        {2, "CC 2 Breath"},
        {3, "CC 3"},
        {4, "CC 4 Foot Ctrl"},
        {5, "CC 5 Portamento"},
        {6, "CC 6"},
        {7, "CC 7 Volume"},
        {8, "CC 8 Balance"},
        {9, "CC 9 "}, // the blank stays: preference files hold it
        {10, "CC 10 Pan"},
        {11, "CC 11 Expression"},
        {12, "CC 12 Effects 1"},
        {13, "CC 13 Effects 2"},
        {14, "CC 14"},
        {15, "CC 15"},
        {16, "CC 16 General 1"},
        {19, "CC 19 General 4"},
        {20, "CC 20"},
        {63, "CC 63"},
        {64, "CC 64 Sustain"},
        {65, "CC 65 Portamento"},
        {66, "CC 66 Sostenuto"},
        {67, "CC 67 Soft Pedal"},
        {68, "CC 68 Legato"},
        {69, "CC 69 Hold 2"},
        {70, "CC 70 Sound 1"},
        {74, "CC 74 Sound 5"},
        {79, "CC 79 Sound 10"},
        {80, "CC 80 General 5"},
        {83, "CC 83 General 8"},
        {84, "CC 84 Portamento"},
        {85, "CC 85"},
        {90, "CC 90"},
        {91, "CC 91 FX1 Depth"},
        {95, "CC 95 FX5 Depth"},
        {96, "CC 96"},
    };
    const std::vector<HB_MidiControllerName>& names = getMidiControllerNames();
    for (const auto& c : cases)
        EXPECT_EQ(names[static_cast<size_t>(c.number - 1)].second, c.name);
    // The size is checked as well, because a lost blank is hard to see in a failure message: "CC 9
    // " has 5 characters, "CC 9" has 4.
    EXPECT_EQ(names[8].second.size(), 5u);
}

TEST(MidiControllerNames, OneSharedListAndANewArrayPerCall)
{
    const std::vector<HB_MidiControllerName>& names = getMidiControllerNames();
    EXPECT_EQ(&getMidiControllerNames(), &names);

    std::vector<std::array<char, 32>> first = getMidiControllerNameArray();
    const std::vector<std::array<char, 32>> second = getMidiControllerNameArray();
    ASSERT_EQ(first.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_STREQ(first[i].data(), names[i].second.c_str());
    // Writing into one array must reach neither the other array nor the shared list.
    first[0][0] = 'X';
    EXPECT_STREQ(second[0].data(), "CC 1 Mod Wheel");
    EXPECT_EQ(names[0].second, "CC 1 Mod Wheel");
}

// The calls compete to build the list only if nothing in the process has asked for it before, so
// this test does not fetch it ahead of the threads. Each thread writes its own slot, and the slots
// are read after the joins, so no lock is needed.
TEST(MidiControllerNames, FirstCallsFromSeveralThreadsShareOneList)
{
    constexpr int kThreads = 8;
    const std::vector<HB_MidiControllerName>* seen[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &getMidiControllerNames(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto* list : seen)
    {
        EXPECT_EQ(list, &getMidiControllerNames());
        EXPECT_EQ(list->size(), 119u);
    }
}
