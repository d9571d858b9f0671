// The engine's host layouts, host-modulation hooks and attached metering object, on an engaged
// engine.

#include "Engine/Manager/HB_AttachedObject.h"
#include "Engine/Manager/HB_ControllerLayoutPage.h"
#include "EngineManTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using enginetest::EngagedEngine;
using enginetest::TestAudioMan;

namespace
{

// The channel count follows the vector's size, so a test can add or drop channels, or switch the
// object off, while it stays attached.
class Meter : public HB_AttachedObject
{
  public:
    bool isActive() override { return active; }
    int32_t getNumChannels() override { return static_cast<int32_t>(values.size()); }
    float getValue(int32_t kind, int32_t channel) override
    {
        lastKind = kind;
        return values[static_cast<size_t>(channel)]; // the engine keeps the channel in range
    }
    bool active = true;
    // The largest magnitude, 7.5, sits in the middle and is negative. A peak that took the first
    // value, the last value or the signed maximum of 2 would be caught.
    std::vector<float> values{-3.f, -7.5f, 2.f};
    int32_t lastKind = -1;
};

TEST(EngineAttachedObject, NothingAttachedReadsZero)
{
    EngagedEngine e;
    EXPECT_FALSE(e.engine.isAttachedActive());
    EXPECT_EQ(e.engine.getAttachedValue(1, 0), 0.f);
    EXPECT_EQ(e.engine.getAttachedPeak(1), 0.f);
    e.engine.setAttachedObject(nullptr); // ignored
    EXPECT_FALSE(e.engine.isAttachedActive());
}

TEST(EngineAttachedObject, ValuesAndPeakOfAnActiveObject)
{
    EngagedEngine e;
    Meter meter;
    e.engine.setAttachedObject(&meter);
    e.engine.setAttachedObject(nullptr); // keeps the attached one
    EXPECT_TRUE(e.engine.isAttachedActive());
    EXPECT_FALSE(e.engine.hasBypassParameter());
    EXPECT_EQ(e.engine.getAttachedValue(1, 1), -7.5f);
    // The kind goes through to the object unchanged; lastKind starts at -1, so the 1 must have
    // come from this call.
    EXPECT_EQ(meter.lastKind, 1);
    EXPECT_EQ(e.engine.getAttachedPeak(1), 7.5f); // the largest magnitude over the channels
    // The object stays attached and its values are unchanged. Activity is asked again on each
    // read, so both reads drop to 0.
    meter.active = false;
    EXPECT_FALSE(e.engine.isAttachedActive());
    EXPECT_EQ(e.engine.getAttachedValue(1, 1), 0.f);
    EXPECT_EQ(e.engine.getAttachedPeak(1), 0.f);
}

TEST(EngineAttachedObject, ChannelsTheObjectLacksReadZero)
{
    EngagedEngine e;
    Meter meter;
    e.engine.setAttachedObject(&meter);
    // Channel 3 is the first one past the end of three values. The meter indexes its vector
    // unchecked, so the engine has to turn these channels away before it calls getValue.
    for (int32_t channel : {-1, 3, 1000, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(e.engine.getAttachedValue(1, channel), 0.f) << channel;
    // The peak over no channels at all is 0.
    meter.values.clear();
    EXPECT_EQ(e.engine.getAttachedPeak(1), 0.f);
}

// ---------------------------------------------------------------------------------------------
// Host modulation hooks

struct HostModulationCall
{
    // The members stand in the order of the hook's arguments, because applyHostModulation fills
    // them by position in a braced list.
    int32_t parameter;
    bool published;
    int16_t channel, key;
    int32_t timeStamp;
    float value;
    int32_t noteId;
};

// Replaces the hook that setHostModulation ends in and records the calls instead of modulating
// anything.
class ModulatedEngine : public TestAudioMan
{
  public:
    void applyHostModulation(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                             int32_t timeStamp, float value, int32_t noteId) override
    {
        calls.push_back({parameterIndex, published, channel, key, timeStamp, value, noteId});
    }
    std::vector<HostModulationCall> calls;
};

TEST(EngineHostModulation, SetHostModulationHandsEveryArgumentToTheProductsHook)
{
    ModulatedEngine engine;
    engine.engage();
    // The integer arguments all differ, so two that were swapped on the way would show. 0.25 is
    // exact in a float and can be compared with EXPECT_EQ.
    engine.setHostModulation(7, true, 3, 61, 12, 0.25f, 99);
    ASSERT_EQ(engine.calls.size(), 1u);
    const HostModulationCall& c = engine.calls[0];
    EXPECT_EQ(c.parameter, 7);
    EXPECT_TRUE(c.published);
    EXPECT_EQ(c.channel, 3);
    EXPECT_EQ(c.key, 61);
    EXPECT_EQ(c.timeStamp, 12);
    EXPECT_EQ(c.value, 0.25f);
    EXPECT_EQ(c.noteId, 99);
}

TEST(EngineHostModulation, TheBaseEngineIgnoresHostModulationAndPerNoteValues)
{
    EngagedEngine e;
    const int32_t cut = e.index(enginetest::ParamModule::kCut);
    const float before = e.engine.getParameterValue(cut, false);
    // 5 lies inside Cut's range of -12 to 12, so a value that got through would be stored as it is
    // and not hidden by clamping.
    e.engine.setHostModulation(cut, false, 0, 60, 0, 5.f, -1);
    // wild indexes, channels and keys change nothing either
    e.engine.setParameterValuePerNote(cut, false, 0, 60, 0, 5.f, -1);
    // A stored NaN would fail the comparison at the end, since NaN equals nothing.
    e.engine.setParameterValuePerNote(-5, true, -300, 400, -1, std::nanf(""), 0);
    e.engine.setHostModulation(1 << 30, false, 16, 128, 1 << 20, 1.f, 0);
    EXPECT_EQ(e.engine.getParameterValue(cut, false), before);
}

// ---------------------------------------------------------------------------------------------
// Controller layouts

TEST(EngineControllerLayouts, TheBaseEngineOffersNoneAndKeepsAMap)
{
    EngagedEngine e;
    std::vector<HB_ControllerLayoutPage> pages;
    // The same vector goes through both calls, so neither of them may add a page.
    e.engine.getControllerLayoutPages(0xBABE, 8, pages);
    EXPECT_TRUE(pages.empty());
    e.engine.getNKSControllerPages(5, 8, pages);
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(e.engine.getControllerAssignments().empty());
    EXPECT_TRUE(e.engine.getControllerExtras().empty());
    const HB_AudioMan::ControllerAssignments map{{7, 3}, {74, 12}};
    // The base engine hands back an equal map: controller 7 stays on 3 and 74 stays on 12.
    EXPECT_EQ(e.engine.adjustControllerMap(map), map);
}

} // namespace
