// The operations the format wrappers call by their host-facing names: program name, event delay,
// tick callback and idle step, the external event queue, instance flags, the parameter order of
// each module, gain reduction and the bypass name detection.

#include "Engine/Manager/HB_AttachedObject.h"
#include "Engine/Manager/HB_ExternalEventQueue.h"
#include "Engine/Render/HB_GlobalData.h"
#include "EngineManTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using enginetest::EngagedEngine;

namespace
{

// Keeps every (start, end) pair in call order, so a test can check the whole sequence after a
// render.
struct RecordingQueue : iHB_ExternalEventQueue
{
    void deliverEvents(uint32_t start, uint32_t end) override { calls.emplace_back(start, end); }
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

// The two readings differ in size and are both negative. An answer of 9.5 therefore shows that the
// sign was dropped, and an answer of 4 would mean that channel 0 had been used.
struct HostMeter : HB_AttachedObject
{
    bool isActive() override { return true; }
    int32_t getNumChannels() override { return 2; }
    float getValue(int32_t, int32_t channel) override { return channel == 0 ? -4.f : -9.5f; }
};

// Renders one block of n samples at 48 kHz. The engine must be engaged, because the global data is
// dereferenced and is null before that.
void renderHostBlock(HB_AudioMan& engine, int32_t n)
{
    // Static because the global data still holds the raw pointers after the return. A later call
    // may reallocate the vectors, so the pointers are set again on each call.
    static std::vector<float> left, right;
    left.assign(static_cast<size_t>(n), 0.f);
    right.assign(static_cast<size_t>(n), 0.f);
    globalData& g = *engine.getGlobalData();
    g.sampleRate = 48000.f;
    g.samplePeriod = 1.f / 48000.f;
    g.sampleRateD = 48000.0;
    g.samplePeriodD = 1.0 / 48000.0;
    g.numSamples = n;
    g.outputs[0] = left.data();
    g.outputs[1] = right.data();
    engine.render();
}

} // namespace

TEST(EngineHostOperations, ProgramNameForStateFollowsTheNameRules)
{
    EngagedEngine e;
    // A leading dot alone does not spoil a name: ".abc" is kept, while the two-character ".a" and
    // names that begin with two dots fall back to "initialize", as the empty name does.
    const std::pair<const char*, const char*> cases[] = {{"Bright Pad", "Bright Pad"}, {"", "initialize"},
                                                         {".a", "initialize"},         {"..", "initialize"},
                                                         {"..abc", "initialize"},      {".abc", ".abc"}};
    for (const auto& [name, expected] : cases)
    {
        e.engine.setProgramName(name, static_cast<int32_t>(std::strlen(name)));
        EXPECT_EQ(e.engine.getProgramNameForState(), expected) << name;
    }
    // The length of 9 spans the whole literal, 4 letters + NUL + 4 letters, so only the NUL can
    // cut the name to "Lead".
    e.engine.setProgramName("Lead\0junk", 9); // a NUL ends the name
    EXPECT_EQ(e.engine.getProgramNameForState(), "Lead");
    // A null name leaves the earlier one in place, even with a length of 3.
    e.engine.setProgramName(nullptr, 3);
    EXPECT_EQ(e.engine.getProgramNameForState(), "Lead");
}

TEST(EngineHostOperations, EventDelayFollowsTheOverrides)
{
    EngagedEngine e;
    EXPECT_EQ(e.engine.getEventDelay(), 7);
    e.engine.setOverride(HB_AudioMan::kOverrideBaseLatency, 1);
    // Output the engine already carries counts against the base latency, so the expected delay is
    // the difference of the two.
    EXPECT_EQ(e.engine.getEventDelay(), HB_AudioMan::kBaseLatencySamples - e.engine.getCarriedOutput());
    // The base latency override is still set here, so this also shows that the no-offset override
    // wins over it.
    e.engine.setOverride(HB_AudioMan::kOverrideNoEventOffset, 1);
    EXPECT_EQ(e.engine.getEventDelay(), 0);
}

TEST(EngineHostOperations, TheTickCallbackRunsOnlyAsATimerCall)
{
    EngagedEngine e;
    int ticks = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the data pointer.
    e.engine.setTickCallback([](void* data) { ++*static_cast<int*>(data); }, &ticks);
    e.engine.idleStep(false);
    EXPECT_EQ(ticks, 0);
    e.engine.idleStep(true);
    EXPECT_EQ(ticks, 1);
}

TEST(EngineHostOperations, TheExternalQueueIsAskedPerSubBlockThenOnceAtTheEnd)
{
    EngagedEngine e;
    RecordingQueue queue;
    e.engine.setExternalEventQueue(&queue);
    renderHostBlock(e.engine, 256);
    // Two calls are the least possible: one for a sub-block and the closing one.
    ASSERT_GE(queue.calls.size(), 2u);
    // An end of 0 marks the closing call. The sub-block calls have a start below their end, so the
    // two kinds cannot be confused.
    EXPECT_EQ(queue.calls.back().second, 0u);
    for (size_t i = 0; i + 1 < queue.calls.size(); ++i)
        EXPECT_LT(queue.calls[i].first, queue.calls[i].second);
    // Null detaches the queue, whereas setAttachedObject ignores a null. The engine must also let
    // go here because the queue is destroyed before the engine.
    e.engine.setExternalEventQueue(nullptr);
    queue.calls.clear();
    renderHostBlock(e.engine, 256);
    EXPECT_TRUE(queue.calls.empty());
}

TEST(EngineHostOperations, InstanceFlagsModuleOrderGainReductionAndBypassDetection)
{
    HostMeter meter; // outlives the engine that points at it
    EngagedEngine e;
    // The flag is 1 only for a sole instance. The expectation is computed from the count, so the
    // test also holds when other engines are alive in the process.
    EXPECT_EQ(e.engine.getInstanceFlags(), e.engine.getInstanceCount() == 1 ? 1 : 0);
    const auto order = e.engine.getModuleParameterOrder();
    ASSERT_TRUE(order.count("Oscillator 1"));
    // Modules are keyed by long name and the entries are long parameter names too: "Cutoff", not
    // the short "Cut".
    const std::vector<std::string>& names = order.at("Oscillator 1");
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "Cutoff");
    EXPECT_EQ(names[1], "Mode");

    EXPECT_FALSE(e.engine.hasGainReduction());
    EXPECT_EQ(e.engine.getGainReductionInDb(1), 0.f);
    e.engine.setAttachedObject(&meter);
    EXPECT_TRUE(e.engine.hasGainReduction());
    EXPECT_EQ(e.engine.getGainReductionInDb(1), 9.5f);

    EXPECT_FALSE(e.engine.isBypassNameDetectionOff());
    e.engine.enableSoftBypass();
    EXPECT_TRUE(e.engine.isBypassNameDetectionOff());
    e.engine.setBypass(true);
    EXPECT_TRUE(e.engine.isBypassed());
    e.engine.setBypass(false);
    EXPECT_FALSE(e.engine.isBypassed());
}
