/*
 * Checks that a preset link turns a list of modules into text parameters, one for each module in
 * the given order, and that the manager limits the length of such a text. The link is examined on
 * its own, without set-up. The length rule is tested in a rig with an equivalent record, since the
 * refusal comes from the manager.
 */
#include "ParaManTestSupport.h"
#include "Patch/HB_ModulePresetLink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace paramantest;

TEST(ParaManPresetLink, OneEmptyTextPerLinkedModule)
{
    TestEngine engine;
    // The part before the colon becomes the record's short name and the part after it the long
    // name.
    TestModule osc(&engine, "Osc1: Oscillator 1"), filter(&engine, "Filter1: Filter 1"),
        mseg(&engine, "MSEG1: MSEG 1");
    HB_ModulePresetLink link(&engine, "MPreset: Module Presets", {&osc, &filter, &mseg});
    ASSERT_EQ(link.getNumParameters(), 3);
    const char* keys[3] = {"Osc1", "Filter1", "MSEG1"};
    const char* names[3] = {"Oscillator 1", "Filter 1", "MSEG 1"};
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(link.getParamInfo(i)->shortName, keys[i]);
        EXPECT_STREQ(link.getParamInfo(i)->longName, names[i]);
        EXPECT_EQ(link.getParamInfo(i)->type, 0x604u);
        EXPECT_EQ(link.getParamInfo(i)->maxValue, 32.f);
        EXPECT_STREQ(static_cast<const char*>(link.getParameterPointer(i)), "");
    }
    // With three modules the valid indices are 0 to 2. One past the end gives null for both record
    // and storage.
    EXPECT_EQ(link.getParamInfo(3), nullptr);
    EXPECT_EQ(link.getParameterPointer(3), nullptr);
}

TEST(ParaManPresetLink, LongNamesAreRefusedByTheManager)
{
    // the manager refuses by the record the link builds: a 32-byte complex text
    Rig textRig({HB_parameter("Osc1", "Oscillator 1", 0x604, kUnitGeneric, 0, 32, 0)});
    LogCapture log;
    // 32 characters and a terminator need 33 bytes, one more than the field holds, so 31 is the
    // longest name that fits.
    const std::string longName(32, 'x');
    textRig.paraMan->setParameterValueComplex(textRig.id(0), longName.c_str(), 0);
    EXPECT_TRUE(log.contains("text too long for Oscillator 1 (32)"));
}
