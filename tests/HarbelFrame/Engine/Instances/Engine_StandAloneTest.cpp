/*
 * Checks HB_StandAloneParams, a module with two parameters: the chosen audio interface and the
 * list of interfaces. The records and the fixed list text are available from a bare object, but
 * parameter pointers exist only once the module has been given memory. The first tests therefore
 * use a bare object, and the StandAloneEngaged fixture supplies the memory for the rest. Values
 * live in the module's data block, which setup resets.
 */
#include "Engine/Instances/HB_StandAloneParams.h"

#include "Core/Params/HB_Types.h"

#include "StaleModuleMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

TEST(StandAloneParams, RecordsDescribeTheInterfaceChoiceAndItsList)
{
    HB_StandAloneParams params(nullptr);
    EXPECT_STREQ(params.getName(), "StdAlne: StandAloneParams");
    EXPECT_STREQ(params.getStoredKey(), "StdAlne");
    EXPECT_EQ(params.getNumParameters(), 2);

    const HB_parameter* choice = params.getParamInfo(0);
    ASSERT_NE(choice, nullptr);
    EXPECT_STREQ(choice->shortName, "IF");
    EXPECT_STREQ(choice->longName, "Audio Interface");
    EXPECT_EQ(choice->type, static_cast<uint32_t>(k_int));
    EXPECT_FLOAT_EQ(choice->minValue, 0.f);
    EXPECT_FLOAT_EQ(choice->maxValue, 100.f);
    EXPECT_FLOAT_EQ(choice->defaultValue, 0.f);
    EXPECT_EQ(choice->flags, 0x180u);

    const HB_parameter* list = params.getParamInfo(1);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->shortName, "IFList");
    EXPECT_STREQ(list->longName, "Interface List");
    EXPECT_EQ(list->type, 1540u);
    EXPECT_FLOAT_EQ(list->maxValue, 2048.f);
    EXPECT_FLOAT_EQ(list->defaultValue, 1.f);
    EXPECT_EQ(list->flags, 0x180u);

    for (int32_t index : {-1, 2, 1000})
        EXPECT_EQ(params.getParamInfo(index), nullptr) << index;

    HB_StandAloneParams other(nullptr); // records are built once for the process
    // Comparing addresses and not contents shows that two objects share the same record.
    EXPECT_EQ(other.getParamInfo(0), choice);
}

// The address of a plain int is accepted as the host, so the pointer is opaque here: it is stored
// and handed back unchanged.
TEST(StandAloneParams, KeepsTheStandAloneObject)
{
    HB_StandAloneParams params(nullptr);
    EXPECT_EQ(params.getStandAloneHost(), nullptr);
    int application = 0;
    params.setStandAloneHost(&application);
    EXPECT_EQ(params.getStandAloneHost(), &application);
}

TEST(StandAloneParams, ListDataIsAlwaysTheSameFixedText)
{
    HB_StandAloneParams params(nullptr);
    EXPECT_STREQ(static_cast<const char*>(params.getParameterData(1)), "comma separated,list");
    // Two calls must return the same address, so the text is not built anew for each question.
    EXPECT_EQ(params.getParameterData(1), params.getParameterData(1));
    EXPECT_EQ(params.getParameterData(0), nullptr);
    EXPECT_EQ(params.getParameterData(-3), nullptr);
}

TEST(StandAloneParams, WithoutMemoryThereAreNoPointers)
{
    HB_StandAloneParams params(nullptr);
    EXPECT_EQ(params.getParameterPointer(0), nullptr);
    EXPECT_EQ(params.getParameterPointer(1), nullptr);
}

// The member order matters: the layout is built from *params, so params has to be declared first.
// It is then also destroyed last, after the layout that refers to it.
class StandAloneEngaged : public ::testing::Test
{
  protected:
    std::unique_ptr<HB_StandAloneParams> params = std::make_unique<HB_StandAloneParams>(nullptr);
    StaleModuleMemory layout{*params};
};

TEST_F(StandAloneEngaged, ValuesLiveInTheDataBlockAndStartAtInterfaceZero)
{
    auto* block = static_cast<HB_StandAloneParams::Data*>(params->getDataBlock());
    ASSERT_NE(block, nullptr);
    // The total is 4 bytes more than the 2048 that the list's record gives as its maximum.
    EXPECT_EQ(params->getDataSize(), 2052);
    EXPECT_EQ(params->getVoiceDataSize(), 4);
    EXPECT_EQ(params->getParameterPointer(0), &block->interfaceIndex);
    EXPECT_EQ(params->getParameterPointer(1), block->interfaceList);
    EXPECT_FLOAT_EQ(params->getParameterValue(0), 0.f);
    EXPECT_STREQ(block->interfaceList, "");
    for (int32_t index : {-1, 2, 99})
        EXPECT_EQ(params->getParameterPointer(index), nullptr) << index;

    // the application fills the list; the data text stays fixed
    std::strcpy(block->interfaceList, "Built-in,USB Interface");
    // Writing straight into the block and reading through getParameterValue shows that the module
    // keeps no second copy of the choice.
    block->interfaceIndex = 1;
    EXPECT_FLOAT_EQ(params->getParameterValue(0), 1.f);
    EXPECT_STREQ(static_cast<const char*>(params->getParameterData(1)), "comma separated,list");
}

// Voice word, choice and list are all dirtied first, so the zeros found afterwards can only come
// from setup and not from fresh memory.
TEST_F(StandAloneEngaged, SetupClearsTheVoiceWordAndTheChoice)
{
    auto* voiceWord = static_cast<int32_t*>(params->getVoiceData(0));
    ASSERT_NE(voiceWord, nullptr);
    auto* block = static_cast<HB_StandAloneParams::Data*>(params->getDataBlock());
    *voiceWord = 1234;
    block->interfaceIndex = 7;
    // The fill leaves no terminating zero anywhere in the list. It is a readable string again only
    // after setup has written one.
    std::memset(block->interfaceList, 'x', sizeof(block->interfaceList));
    params->setup(nullptr);
    EXPECT_EQ(*voiceWord, 0);
    EXPECT_EQ(block->interfaceIndex, 0);
    EXPECT_STREQ(block->interfaceList, "");
}

} // namespace
