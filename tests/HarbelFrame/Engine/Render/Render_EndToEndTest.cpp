// An engaged engine with a probe module renders host blocks of awkward lengths with events inside
// and beyond them; every event must arrive once, in the sub-block that holds its place in the
// rendered stream, at the right offset.

#include "Engine/Render/Render_TestRig.h"

#include <gtest/gtest.h>
#include <map>

using rendertest::Arrival;
using rendertest::RenderRig;

namespace
{

struct Expected
{
    int64_t position; // in the processed stream
    bool arrived = false;
};

// Queues events at the given times before each block; their place in the processed stream is the
// processed length when the block starts, plus the time stamp, plus the engine's offset.
class EventRun
{
  public:
    explicit EventRun(RenderRig& rig) : mRig(rig) {}

    void block(int32_t n, std::initializer_list<uint32_t> times)
    {
        for (uint32_t t : times)
        {
            const float id = static_cast<float>(mNextId++);
            const int64_t position = mRig.probe->processed + t + mRig.engine.getEventTimeOffset();
            ASSERT_TRUE(mRig.engine.queueMidiEventFields(kMidiEventController, 0, t, id, 0.f));
            mExpected[id] = Expected{position};
        }
        mRig.render(n);
    }

    void check()
    {
        for (const Arrival& a : mRig.probe->arrivals)
        {
            auto found = mExpected.find(a.field1);
            ASSERT_NE(found, mExpected.end()) << a.field1;
            Expected& e = found->second;
            EXPECT_FALSE(e.arrived) << "event " << a.field1 << " arrived twice";
            e.arrived = true;
            EXPECT_EQ(a.subBlockStart + a.timeStamp, e.position) << "event " << a.field1;
            EXPECT_LT(static_cast<int32_t>(a.timeStamp), a.subBlockSamples) << "event " << a.field1;
            ASSERT_LT(static_cast<size_t>(a.subBlockIndex), mRig.probe->subBlocks.size());
            EXPECT_EQ(mRig.probe->subBlocks[static_cast<size_t>(a.subBlockIndex)], a.subBlockSamples);
        }
        for (const auto& [id, e] : mExpected)
            EXPECT_TRUE(e.arrived) << "event " << id << " at " << e.position << " never arrived";
    }

  private:
    RenderRig& mRig;
    int32_t mNextId = 0;
    std::map<float, Expected> mExpected;
};

} // namespace

TEST(RenderEndToEnd, EventsArriveInTheirSubBlockAtTheirOffsetForAwkwardBlockLengths)
{
    RenderRig rig;
    EventRun run(rig);
    for (int round = 0; round < 3; ++round)
    {
        run.block(1, {0, 1, 30});
        run.block(15, {0, 7, 14, 15, 16});
        run.block(16, {0, 15, 16, 63, 64});
        run.block(17, {0, 16, 17, 40});
        run.block(100, {0, 1, 47, 48, 63, 64, 99, 100, 150});
        run.block(4096, {0, 15, 16, 64, 1000, 2047, 4095, 4096, 5000});
    }
    run.block(8192, {}); // everything queued beyond the blocks comes due
    run.block(8192, {});
    run.check();
    for (int32_t s : rig.probe->subBlocks)
        ASSERT_TRUE(s > 0 && s <= 64 && s % 16 == 0) << s;
}

TEST(RenderEndToEnd, EventsKeepTheirPlaceWhenTheEngineSwitchesToTheLatencyBuffer)
{
    RenderRig rig(false); // direct rendering while blocks are multiples of 16
    EventRun run(rig);
    run.block(64, {0, 10, 63, 64, 70});
    run.block(32, {0, 31, 32});
    run.block(17, {0, 5, 16, 17}); // not a multiple of 16: the buffer goes on
    run.block(100, {3, 99});
    run.block(1, {0});
    run.block(4096, {});
    run.check();
}

TEST(RenderEndToEnd, EventsWithoutTheTimeOffsetArriveAtTheirTimeStamp)
{
    RenderRig rig;
    rig.engine.setOverride(HB_AudioMan::kOverrideNoEventOffset, 1);
    EventRun run(rig);
    run.block(100, {0, 63, 64, 99, 111, 112});
    run.block(37, {0, 36});
    run.block(4096, {});
    run.check();
}
