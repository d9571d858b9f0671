// NKS: the property channel's answers and buffer sizes, the descriptive entries built from the
// engine's parameters, and the refused metadata of a product without controller pages.

#include "Vst3TestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;

namespace
{

// Puts NKS requests straight to the processor and checks the answer code, the bytes written and
// the descriptive table built from the engine's parameters. The value-name tests pick a parameter
// by its range, give it other names in the recording engine with setFakeNames and ask for the
// table again, because the names must be set before the table is built.
struct NksTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(rig.initialized); }
    // The first published integer parameter whose range is max - min.
    int32_t integerParameter(float range)
    {
        auto& engine = rig.processor->engine();
        // The index runs over the published list, so it is neither a paramNumber nor sure to be
        // the key of the descriptive table. Both ends of the range count: a range of 4 means five
        // values.
        for (int32_t i = 0; i < engine.getNumParameters(true); ++i)
            if (const HB_parameter* p = engine.getParamInfo(i, true); (p->type & 0xFF) == k_int && p->maxValue - p->minValue == range)
                return i;
        return -1;
    }
    vst3test::ProcessorRig rig;
};

TEST_F(NksTest, PropertyRequestsWriteOnlyIntoBuffersThatHoldTheAnswer)
{
    // Starts at zero because the first request writes only four of the eight bytes; the cast below
    // then reads just those.
    int64_t big = 0;
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('N', 'I', 12), 4, &big), 1);
    EXPECT_EQ(static_cast<int32_t>(big), 3);
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('N', 'I', 32), 4, &big), 0); // too small for int64
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('N', 'I', 32), 8, &big), 1);
    EXPECT_EQ(big, 2);
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('N', 'I', 12), 4, nullptr), 0);
    uint8_t small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // The answer is 1 although nothing is written, so for this request the code alone does not
    // tell whether the buffer was filled.
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('N', 'i', 32), 4, small), 1);
    EXPECT_EQ(small[0], 0xAA); // a 9-byte answer is not written into 4 bytes
    uint8_t record[9] = {};
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('N', 'i', 32), 9, record), 1);
    EXPECT_EQ(record[0], 8);
    EXPECT_EQ(record[8], 1);
    int32_t view = 2;
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('n', 'i', 13), 4, &view), 1);
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('n', 'i', 13), 8, &view), 0);
    EXPECT_EQ(rig.processor->handleNKS1Request(nks::selector('x', 'y', 1), 4, &view), 0);
}

TEST_F(NksTest, ValueNamesAreFittedToTheValueCountAndShortened)
{
    const int32_t id = integerParameter(4.f);
    ASSERT_GE(id, 0) << "no integer parameter with five values";
    auto& engine = rig.processor->engine();
    engine.setFakeNames(id, {"Classic Analog", "Saw", "one two"});
    const auto info = rig.processor->getNKS_ParameterDescriptiveInfo();
    // The table is keyed by the published number, so the list index has to be translated first.
    const auto& entry = info.at(static_cast<uint32_t>(engine.getParamInfo(id, true)->publishedNumber));
    EXPECT_EQ(entry.valueCount, 5u);
    // Fourteen characters shrink to eight: the first four, three dots and the last one. Three
    // names for five values are filled up with MISMATCH.
    EXPECT_EQ(entry.displayValues, (std::vector<std::string>{"Clas...g", "Saw", "one two", "MISMATCH", "MISMATCH"}));
    EXPECT_EQ(entry.style, 5);
    // Seven names for five values: the surplus is cut, so the list keeps the length of valueCount.
    engine.setFakeNames(id, {"a", "b", "c", "d", "e", "f", "g"});
    EXPECT_EQ(rig.processor->getNKS_ParameterDescriptiveInfo().at(static_cast<uint32_t>(engine.getParamInfo(id, true)->publishedNumber)).displayValues.size(), 5u);
}

TEST_F(NksTest, ToggleNamesDecideTheStyle)
{
    const int32_t id = integerParameter(1.f);
    ASSERT_GE(id, 0) << "no integer parameter with two values";
    auto& engine = rig.processor->engine();
    const uint32_t key = static_cast<uint32_t>(engine.getParamInfo(id, true)->publishedNumber);
    struct Case
    {
        std::vector<std::string> names;
        uint8_t style;
    };
    // Off/on and disabled/enabled give style 3 whatever their case; another pair gives 2.
    for (const Case& k : {Case{{"off", "On"}, 3}, Case{{"mono", "poly"}, 2}, Case{{"Disabled", "ENABLED"}, 3}})
    {
        engine.setFakeNames(id, k.names);
        const auto entry = rig.processor->getNKS_ParameterDescriptiveInfo().at(key);
        EXPECT_EQ(entry.type, nks::metadata::Type::kToggle);
        EXPECT_EQ(entry.style, k.style) << k.names[0];
        // "Disabled" has exactly eight characters and comes back whole.
        EXPECT_EQ(entry.displayValues, k.names);
    }
}

TEST_F(NksTest, MetadataWithoutAPerformanceModeIsRefused)
{
    Vst3MemoryStream stream;
    // A refusal must leave the stream untouched, and a null stream gets the same answer.
    EXPECT_EQ(rig.processor->getNKSMetadata(&stream), kResultFalse);
    EXPECT_TRUE(stream.bytes().empty());
    EXPECT_EQ(rig.processor->getNKSMetadata(nullptr), kResultFalse);
}

} // namespace
