/*
 * Checks a module of fifteen int parameters, one per layer: their records, the block of stored
 * values and the lists of value names. Tests of records and lists use a module with no engine and
 * no memory laid out, while tests that reach into the data block hand the module to
 * StaleModuleMemory first. setCharacteristics makes the module report its parameters and data
 * size, so the fixture calls it before each test body. Refused indexes are followed through the
 * text that LogCapture collects.
 */
#include "ReadableParamName.h"
#include "Engine/Render/HB_LayerMemory.h"

#include "TestSupport.h"

#include "StaleModuleMemory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct LayerNameCase
{
    int32_t index;
    const char* shortName;
    const char* longName;
};

class LayerMemoryNames : public ::testing::TestWithParam<LayerNameCase>
{
};

TEST_P(LayerMemoryNames, RecordsNameEachLayerAndShareOneForm)
{
    const LayerNameCase& c = GetParam();
    HB_LayerMemory memory(nullptr);
    const HB_parameter* info = memory.getParamInfo(c.index);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->shortName, c.shortName);
    EXPECT_LE(std::strlen(info->shortName), 7u);
    EXPECT_STREQ(info->longName, c.longName);
    EXPECT_EQ(info->type, static_cast<uint32_t>(k_int));
    EXPECT_FLOAT_EQ(info->minValue, -1.f);
    EXPECT_FLOAT_EQ(info->maxValue, 100.f);
    EXPECT_FLOAT_EQ(info->defaultValue, -1.f);
    EXPECT_EQ(info->flags, 0x21008000u);
    EXPECT_EQ(info->extraFlags, 0x800u);
}

// The index counts from 0 and the name from 1. Index 8 gives "LayMem9", which is exactly seven
// characters; "LayMem10" would take eight, so from index 9 the short form is "LyMe" plus two
// digits.
INSTANTIATE_TEST_SUITE_P(Layers, LayerMemoryNames,
                         ::testing::Values(LayerNameCase{0, "LayMem1", "Layer Memory 1"},
                                           LayerNameCase{8, "LayMem9", "Layer Memory 9"},
                                           LayerNameCase{9, "LyMe10", "Layer Memory 10"},
                                           LayerNameCase{14, "LyMe15", "Layer Memory 15"}), ReadableParamName());

TEST(LayerMemory, DeclaresItsParametersOnlyWhenCharacterised)
{
    HB_LayerMemory memory(nullptr);
    EXPECT_STREQ(memory.getName(), "LayMem: Layer Memory");
    EXPECT_STREQ(memory.getStoredKey(), "LayMem");
    EXPECT_FALSE(memory.isCharacterised());
    EXPECT_EQ(memory.getNumParameters(), 0);
    memory.setCharacteristics();
    EXPECT_TRUE(memory.isCharacterised());
    EXPECT_EQ(memory.getNumParameters(), 15);
    // Fifteen values of four bytes each; nothing is kept per voice.
    EXPECT_EQ(memory.getDataSize(), 60);
    EXPECT_EQ(memory.getVoiceDataSize(), 0);
}

class LayerMemoryEngaged : public ::testing::Test
{
  protected:
    LayerMemoryEngaged() { memory->setCharacteristics(); }

    std::unique_ptr<HB_LayerMemory> memory = std::make_unique<HB_LayerMemory>(nullptr);
    // Must stay declared after memory: members are built in order, so layout gets a finished
    // module, and they go in reverse, so layout ends while the module still lives. The constructor
    // body with setCharacteristics runs after both.
    StaleModuleMemory layout{*memory};
};

TEST_F(LayerMemoryEngaged, AllFifteenStartWithNothingStored)
{
    const auto* block = static_cast<const int32_t*>(memory->getDataBlock());
    ASSERT_NE(block, nullptr);
    for (int32_t i = 0; i < HB_LayerMemory::kNumEntries; ++i)
    {
        // The values lie in index order without gaps, so entry i is at byte 4 * i and the last
        // one, 14, at byte 56.
        EXPECT_EQ(memory->getParameterPointer(i), block + i);
        EXPECT_FLOAT_EQ(memory->getParameterValue(i), -1.f) << i;
    }
}

TEST_F(LayerMemoryEngaged, IndexesOutsideTheLayersGiveNoPointerOnEitherSide)
{
    LogCapture log;
    // 15 is the first index past the end; INT_MAX and INT_MIN cover the extremes where index
    // arithmetic could overflow.
    for (int32_t index : {15, 100, INT_MAX, -1, -15, INT_MIN})
    {
        log.clear();
        EXPECT_EQ(memory->getParameterPointer(index), nullptr) << index;
        EXPECT_TRUE(log.contains("HB_LayerMemory::getParameterPointer index out of bounds " +
                                 std::to_string(index) + "!!"))
            << log.text();
        EXPECT_EQ(memory->getParamInfo(index), nullptr);
        const HB_Name32* names = nullptr;
        EXPECT_EQ(memory->getOptionNames(index, &names), 0);
        EXPECT_EQ(names, nullptr);
    }
    EXPECT_FALSE(log.contains("please call setCharacteristics"));
}

TEST(LayerMemory, PointerBeforeCharacterisationWarnsButAnswers)
{
    auto memory = std::make_unique<HB_LayerMemory>(nullptr);
    StaleModuleMemory layout(*memory);
    LogCapture log;
    // nothing declared yet: the engine laid out the data block all the same
    EXPECT_NE(memory->getParameterPointer(3), nullptr);
    EXPECT_TRUE(log.contains(
        "HB_LayerMemory::getParameterPointer: please call setCharacteristics! See note in this method"));
    EXPECT_EQ(memory->getParameterPointer(15), nullptr);
}

TEST(LayerMemory, ValueListsAreCopiedPerParameter)
{
    HB_LayerMemory memory(nullptr);
    // Not null and never read through, so the null checked below must have been written by
    // getOptionNames.
    const HB_Name32* names = reinterpret_cast<const HB_Name32*>(1);
    EXPECT_EQ(memory.getOptionNames(0, &names), 0);
    EXPECT_EQ(names, nullptr);

    HB_Name32 list[3] = {"Pad", "Lead", "Bass"};
    for (int32_t i = 0; i < HB_LayerMemory::kNumEntries; ++i)
        memory.setValueList(i, list, 3);
    std::strcpy(list[0], "Gone"); // the module keeps its own copy
    EXPECT_EQ(memory.getOptionNames(14, &names), 3);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "Pad");
    EXPECT_STREQ(names[2], "Bass");

    memory.setValueList(2, nullptr, 5); // no names: an empty list
    EXPECT_EQ(memory.getOptionNames(2, &names), 0);
    memory.setValueList(15, list, 3); // no such parameter: ignored
    memory.setValueList(-1, list, 3);
    EXPECT_EQ(memory.getOptionNames(15, &names), 0);
    // The out pointer may be null: the count still comes back, here for a list set in the loop
    // above.
    EXPECT_EQ(memory.getOptionNames(1, nullptr), 3);
}

} // namespace
