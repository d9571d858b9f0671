/*
 * Covers three ways of steering parameters from elsewhere: modulation source usage, meta controls
 * that add offsets to a target, and matrix slots that choose a target. Usage changes show at once
 * in the core module's words, whereas meta offsets reach the target's storage when the rig is
 * stepped. Limits and refusals are checked through null returns, unchanged values and log lines.
 */
#include "ParaManTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace paramantest;

namespace
{
uint32_t usageBits(HB_ParaMan* paraMan, int32_t word)
{
    // The word is a float used as a carrier for bits. Copying its bytes preserves the pattern,
    // where a numeric conversion would not, and the mask keeps the 23 mantissa bits that hold the
    // flags.
    float value = *static_cast<float*>(paraMan->getParameterStorage(paraMan->fixedIndex(word)));
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits & 0x7FFFFF;
}
} // namespace

TEST(ParaManMeta, UseCountsSetAndClearUsageBits)
{
    Rig rig({floatParam("A", 0, 1, 0)});
    // Use is counted: two additions and one removal leave one user, so the bit stays set until the
    // second removal. Sources are numbered from 1, which puts source 3 at bit 2, or 0x4.
    rig.paraMan->changeModulationSourceUsage(3, true);
    rig.paraMan->changeModulationSourceUsage(3, true);
    rig.paraMan->changeModulationSourceUsage(3, false);
    EXPECT_EQ(usageBits(rig.paraMan, HB_ParaMan::kModU1) & 0x4, 0x4u);
    rig.paraMan->changeModulationSourceUsage(3, false);
    EXPECT_EQ(usageBits(rig.paraMan, HB_ParaMan::kModU1) & 0x4, 0u);
    rig.paraMan->markModulationSourceUsed(30);
    rig.paraMan->changeModulationSourceUsage(30, false); // always used stays
    // Source 30 lies beyond the first word's 23 bits: 30 - 1 - 23 = 6, hence bit 6 of the second
    // word.
    EXPECT_EQ(usageBits(rig.paraMan, HB_ParaMan::kModU2), 1u << 6);
    rig.paraMan->changeModulationSourceUsage(0, true); // ignored
    rig.paraMan->changeModulationSourceUsage(65, true);
}

TEST(ParaManMeta, MetaOffsetsAddAndAreLimited)
{
    Rig rig({floatParam("A", 0, 100, 50, kParamFlagMidiLearnable)}, 2, 1, 0);
    EXPECT_EQ(rig.paraMan->getNumParameters(), 80 + 2 + 6);
    rig.step();
    const int32_t target = rig.id(0);
    // Choosing the target changes nothing in storage yet; the offset arrives with the next step.
    rig.paraMan->setMetaTarget(0, 0, target);
    rig.paraMan->setParam(rig.paraMan->getState()->metaValues[0], true, 50.f, 0.f);
    rig.step();
    EXPECT_FLOAT_EQ(rig.stored(0), 50.f + 0.5f * 50.f); // up amount 50 % of 50
    EXPECT_FLOAT_EQ(rig.paraMan->getMetaTarget(0, 0)->applied, 25.f);
    rig.paraMan->setMetaTarget(1, 0, target);
    rig.paraMan->setParam(rig.paraMan->getState()->metaValues[1], true, 100.f, 0.f);
    rig.step();
    EXPECT_EQ(rig.stored(0), 100.f); // 50 + 25 + 50, limited to the range
    // Two metas were requested, numbered 0 and 1, so index 2 has no record.
    EXPECT_EQ(rig.paraMan->getMetaTarget(2, 0), nullptr);
}

// Global data holds eight selectable-list selectors; more are left out with a line.
TEST(ParaManMeta, SelectableSelectorsAreBounded)
{
    std::vector<HB_parameter> records;
    // Ten selectors are offered for eight places. The count stops at the limit and the last two
    // are left out.
    for (int k = 0; k < 10; ++k)
        records.push_back(intParam("Sel", 0, 0, 0, kParamFlagModSource | 0x400000));
    LogCapture log;
    Rig rig(records);
    EXPECT_EQ(rig.engine.globals.flaggedParamCount, HB_ParaMan::kMaxSelectableSelectors);
    EXPECT_TRUE(log.contains("too many selectable-list selectors"));
}

TEST(ParaManMeta, MatrixTargetsAreChecked)
{
    Rig rig({floatParam("A", 0, 1, 0)}, 0, 0, 1);
    const int32_t slotTarget = rig.paraMan->getFirstParameterIndex() + 2; // "MMT1"
    EXPECT_STREQ(rig.paraMan->getParameterRecord(slotTarget)->shortName, "MMT1");
    rig.paraMan->setParam(slotTarget, true, 3.f, 0.f); // a core meter: refused
    EXPECT_EQ(rig.paraMan->getMatrixRecord(0)->target, -1);
    // A refused target is also reset in the parameter itself, so the value shown and the slot's
    // record agree on -1.
    EXPECT_EQ(rig.paraMan->getCurrentValue(slotTarget, false), -1.f);
    EXPECT_EQ(rig.paraMan->getMatrixRecord(1), nullptr);
}
