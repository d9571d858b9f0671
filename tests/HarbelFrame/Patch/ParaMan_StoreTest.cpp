/*
 * Follows a plain value from setParam to storage: rounding, limiting, smoothing, refusal and the
 * reports of meters. A smoothed write sets the current value at once and hands the stored value to
 * a ramp, which advances with each call of step. Until the first step has run, smoothing is off
 * and writes go straight to storage, so the ramp tests step once before writing. Meters go the
 * other way: the module writes its storage and updateMeters passes changes to a listener.
 */
#include "ParaManTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <thread>

using namespace paramantest;

namespace
{

// The order must match storeRecords, because these numbers serve as local parameter indices.
enum StoreLocal
{
    kStoreInt,
    kStoreSmooth,
    kStoreWrap,
    kStoreNoClamp,
    kStoreMeter,
    kNumStoreParams
};

std::vector<HB_parameter> storeRecords()
{
    return {intParam("Int", 0, 10, 0), floatParam("Smooth", 0, 1, 0, kParamFlagSmoothed),
            floatParam("Wrap", 0, 360, 350, kParamFlagSmoothed | kParamFlagWrapAround),
            floatParam("NoClamp", 0, 1, 0).withExtraFlags(kParamExtraNoClamping),
            HB_parameter("Meter", "Meter", k_meter, kUnitGeneric, 0, 1, 0)};
}

struct StoreListener : HB_ParameterChangeListener
{
    void parameterChanged(int32_t index, float value) override
    {
        // Other meters may report in the same interval, so anything but the two watched indices is
        // dropped to keep the counts exact. The default of -1 matches no parameter.
        if (index == watched || index == watchedToo) reports.emplace_back(index, value);
    }
    int32_t watched = -1, watchedToo = -1;
    std::vector<std::pair<int32_t, float>> reports;
};

} // namespace

TEST(ParaManStore, IntegersRoundHalfUp)
{
    Rig rig(storeRecords());
    // 2.5 goes up to 3 and 2.49 down to 2. Values outside 0 to 10 are limited, so -4 is stored as
    // 0 and 11 as 10.
    const struct
    {
        float value;
        int32_t stored;
    } cases[] = {{2.5f, 3}, {2.49f, 2}, {-4.f, 0}, {11.f, 10}};
    for (const auto& c : cases)
    {
        rig.paraMan->setParam(rig.id(kStoreInt), false, c.value, 0.f);
        EXPECT_EQ(rig.storedInt(kStoreInt), c.stored) << c.value;
        EXPECT_EQ(rig.paraMan->getCurrentValue(rig.id(kStoreInt), false), static_cast<float>(c.stored));
    }
}

// A value's place reads what getCurrentValue reads, after writes, on each of the call's roads: a
// whole number's storage (set, or written by its module), a meter's storage, the current word of
// a plain value and of a core setting; a smoothed value (ramping or not) and an index outside the
// table have none.
TEST(ParaManStore, AValuePlaceReadsWhatTheCallReads)
{
    Rig rig(storeRecords());
    rig.step(); // smoothed writes ramp from here on
    // The module's data block is used as an array of 32-bit words, one per parameter. Writing here
    // bypasses the manager, as a module changing its own value would.
    auto* ownInt = reinterpret_cast<int32_t*>(rig.module->getDataBlock()) + kStoreInt;
    const struct
    {
        int32_t id;
        float first, second;
        bool placed;
        std::function<void(float)> moduleWrite; // instead of setParam where set
    } cases[] = {
        {rig.id(kStoreInt), 7.f, 2.4f, true, nullptr},
        {rig.id(kStoreInt), 4.f, 9.f, true, [ownInt](float v) { *ownInt = static_cast<int32_t>(v); }},
        {rig.id(kStoreNoClamp), 0.25f, 3.f, true, nullptr},
        {rig.id(kStoreMeter), 0.75f, -2.f, true, [&rig](float v) { rig.module->setStored(kStoreMeter, v); }},
        {rig.core(HB_ParaMan::kMPE_Tgt), 3.f, 1.f, true, nullptr},
        {rig.core(HB_ParaMan::kbCA), 1.f, 0.f, true, nullptr},
        {rig.id(kStoreSmooth), 0.5f, 0.2f, false, nullptr},
        {rig.id(kStoreWrap), 10.f, 340.f, false, nullptr},
        {-1, 0.f, 0.f, false, nullptr},
        {rig.paraMan->getParameterCount(), 0.f, 0.f, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Fetched once before the writes below, so it has to follow later changes and not hold a
        // copy.
        const HB_ParamPlace place = rig.paraMan->getValuePlace(c.id);
        ASSERT_EQ(!place.isEmpty(), c.placed);
        if (!c.placed) continue;
        // Two different values are written, so a place that happened to match the first one would
        // fail on the second.
        for (const float value : {c.first, c.second})
        {
            if (c.moduleWrite)
                c.moduleWrite(value);
            else
                rig.paraMan->setParam(c.id, false, value, 0.f);
            // Compared with the call and not with the written value, because 2.4 becomes 2 for the
            // whole number and 3 is limited to 1 for NoClamp.
            EXPECT_EQ(place.read(), rig.paraMan->getCurrentValue(c.id, false)) << value;
        }
    }
}

TEST(ParaManStore, SmoothedRampReachesTargetInFiftyCalls)
{
    Rig rig(storeRecords());
    rig.step(); // smoothing on
    rig.paraMan->setParam(rig.id(kStoreSmooth), false, 1.f, 0.f);
    // Storage and current value differ during a ramp: storage still has the old value, while
    // getCurrentValue already gives the target.
    EXPECT_EQ(rig.stored(kStoreSmooth), 0.f); // the ramp brings it
    EXPECT_EQ(rig.paraMan->getCurrentValue(rig.id(kStoreSmooth), false), 1.f);
    rig.step();
    // The distance of 1 is divided over 50 calls, so the first one adds 0.02.
    EXPECT_FLOAT_EQ(rig.stored(kStoreSmooth), 0.02f);
    // Brings the total to 49 calls, one short of the end. The fiftieth must land exactly on the
    // target, without the rounding error of 50 additions.
    rig.step(48);
    EXPECT_LT(rig.stored(kStoreSmooth), 1.f);
    rig.step();
    EXPECT_EQ(rig.stored(kStoreSmooth), 1.0f);
}

TEST(ParaManStore, NewValueDuringRampRestartsFromCurrent)
{
    Rig rig(storeRecords());
    rig.step();
    rig.paraMan->setParam(rig.id(kStoreSmooth), false, 1.f, 0.f);
    rig.step(25);
    const float midway = rig.stored(kStoreSmooth);
    rig.paraMan->setParam(rig.id(kStoreSmooth), false, 0.f, 0.f);
    rig.step();
    // The new ramp starts from the value reached and gets a full 50 calls of its own. From about
    // 0.5 down to 0, each call takes off about 0.01.
    EXPECT_FLOAT_EQ(rig.stored(kStoreSmooth), midway - midway * 0.02f);
    rig.step(49);
    EXPECT_EQ(rig.stored(kStoreSmooth), 0.f);
}

TEST(ParaManStore, ImmediateWriteStopsARamp)
{
    Rig rig(storeRecords());
    rig.step();
    rig.paraMan->setParam(rig.id(kStoreSmooth), false, 1.f, 0.f);
    rig.step(10);
    // The immediate flag writes storage directly and must also cancel the ramp, or the following
    // steps would carry the value on towards 1.
    rig.paraMan->setParam(rig.id(kStoreSmooth), true, 0.25f, 0.f);
    EXPECT_EQ(rig.stored(kStoreSmooth), 0.25f);
    rig.step(5);
    EXPECT_EQ(rig.stored(kStoreSmooth), 0.25f);
}

TEST(ParaManStore, SmoothingOffUntilFirstProcessCall)
{
    Rig rig(storeRecords());
    rig.paraMan->setParam(rig.id(kStoreSmooth), false, 0.5f, 0.f); // pending count is still -1
    // No step has run yet, so a ramp would have nothing to move it and storage would keep the old
    // value.
    EXPECT_EQ(rig.stored(kStoreSmooth), 0.5f);
}

TEST(ParaManStore, SameValueOnIdleSlotIsImmediate)
{
    Rig rig(storeRecords());
    rig.step();
    rig.paraMan->setParam(rig.id(kStoreSmooth), false, 0.f, 0.f);
    // There is no distance to ramp, yet the write still raises the change flag. The next step
    // takes it down again.
    EXPECT_EQ(rig.paraMan->getState()->changeFlag, 1);
    rig.step();
    EXPECT_EQ(rig.paraMan->getState()->changeFlag, 0);
}

TEST(ParaManStore, WrapAroundTakesTheShortWay)
{
    Rig rig(storeRecords());
    rig.step();
    EXPECT_EQ(rig.stored(kStoreWrap), 350.f);
    // From 350 up through 360 to 10 is a distance of 20, or 0.4 per call. The direct way down
    // would be 340, or 6.8 per call.
    rig.paraMan->setParam(rig.id(kStoreWrap), false, 10.f, 0.f);
    bool wrapped = false;
    float last = rig.stored(kStoreWrap);
    for (int k = 0; k < 50; ++k)
    {
        rig.step();
        const float now = rig.stored(kStoreWrap);
        // A drop is the jump from the top of the range to the bottom. Every other call must rise
        // by 0.4, which rules out travel in the wrong direction.
        if (now < last)
            wrapped = true;
        else
            EXPECT_NEAR(now - last, 0.4f, 1e-3f);
        last = now;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(rig.stored(kStoreWrap), 10.f);
}

TEST(ParaManStore, NoClampOnlyWhileReadingAState)
{
    Rig rig(storeRecords());
    LogCapture log;
    rig.paraMan->setParam(rig.id(kStoreNoClamp), true, 2.f, 0.f);
    // The record's no-clamping flag alone is not enough: outside state reading, 2 is still limited
    // to 1.
    EXPECT_EQ(rig.stored(kStoreNoClamp), 1.f);
    // Puts the manager into state reading, where the flag takes effect and the same write is
    // stored as 2 with a log line.
    rig.paraMan->setStateInfoLevel(0);
    rig.paraMan->setParam(rig.id(kStoreNoClamp), true, 2.f, 0.f);
    EXPECT_EQ(rig.stored(kStoreNoClamp), 2.f);
    EXPECT_TRUE(log.contains("not clamping: 2.00 -> NoClamp"));
}

TEST(ParaManStore, BadWritesAreRefusedWithTheirLine)
{
    Rig rig(storeRecords());
    LogCapture log;
    // The count is the first index past the table, so this and -1 test both edges.
    const int32_t n = rig.paraMan->getParameterCount();
    rig.paraMan->setParam(n, false, 1.f, 0.f);
    rig.paraMan->setParam(-1, false, 1.f, 0.f);
    EXPECT_TRUE(log.contains("Can't set Parmeter with ID " + std::to_string(n)));
    EXPECT_TRUE(log.contains("Can't set Parmeter with ID -1"));
    rig.paraMan->setParam(rig.id(kStoreMeter), false, 1.f, 0.f);
    EXPECT_TRUE(
        log.contains("HB_ParaMan::setParam k_meter " + std::to_string(rig.id(kStoreMeter)) + " Meter"));
    // A known value goes in first, so the check after the NaN proves that the old value survived.
    rig.paraMan->setParam(rig.id(kStoreNoClamp), true, 0.5f, 0.f);
    rig.paraMan->setParam(rig.id(kStoreNoClamp), true, std::nanf(""), 0.f);
    EXPECT_EQ(rig.stored(kStoreNoClamp), 0.5f);
    EXPECT_TRUE(log.contains("ALERT! NAN passed to HB_ParaMan::setParam for id: " +
                             std::to_string(rig.id(kStoreNoClamp))));
    // Reading outside the table gives 0 and no failure.
    EXPECT_EQ(rig.paraMan->getCurrentValue(n, false), 0.f);
    EXPECT_EQ(rig.paraMan->getCurrentValue(-5, true), 0.f);
}

TEST(ParaManStore, RevisionBelowMinimumIsReported)
{
    Rig rig(storeRecords());
    LogCapture log;
    const int32_t rev = rig.core(HB_ParaMan::kRev);
    rig.paraMan->setParam(rev, true, 22000.f, 0.f);
    EXPECT_TRUE(log.contains("Preset for rev 22000 loaded into rev 22175, Revision"));
    // The older number is reported but not kept: the record's range holds 22175 alone, so 22000 is
    // limited to it.
    EXPECT_EQ(rig.paraMan->getCurrentValue(rev, false), 22175.f);
}

TEST(ParaManStore, MetersArePolledEveryInterval)
{
    Rig rig(storeRecords());
    StoreListener listener;
    listener.watched = rig.id(kStoreMeter);
    listener.watchedToo = rig.core(HB_ParaMan::kCPU);
    rig.paraMan->setMeterListener(&listener);
    rig.module->setStored(kStoreMeter, 0.5f);
    // One sample short of the 2048-sample interval. The next call adds the missing one, which
    // shows that samples add up across calls.
    rig.paraMan->updateMeters(2047);
    EXPECT_TRUE(listener.reports.empty());
    rig.paraMan->updateMeters(1);
    // Stops the test here if the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0], std::make_pair(rig.id(kStoreMeter), 0.5f));
    // Enough samples for two intervals, so silence here means that the value was compared and
    // found unchanged.
    rig.paraMan->updateMeters(4096); // unchanged: no report
    EXPECT_EQ(listener.reports.size(), 1u);
    rig.paraMan->setCpuLoad(12.f);
    rig.paraMan->updateMeters(2048);
    EXPECT_EQ(listener.reports.back(), std::make_pair(rig.core(HB_ParaMan::kCPU), 12.f));
}

// A meter reports when its value compares unequal to the last one sent: a NaN every interval, a
// zero that only changes its sign never.
TEST(ParaManStore, MetersReportValuesThatCompareUnequal)
{
    struct Step
    {
        float value;
        bool reported;
    };
    // A NaN compares unequal to everything, itself included, so it is reported again even when
    // nothing changed. -0 equals 0 and stays silent after it.
    const float nan = std::nanf("");
    const Step steps[] = {{0.5f, true}, {0.5f, false}, {nan, true},   {nan, true},
                          {0.f, true},  {-0.f, false}, {0.25f, true}, {0.25f, false}};
    Rig rig(storeRecords());
    StoreListener listener;
    listener.watched = rig.id(kStoreMeter);
    rig.paraMan->setMeterListener(&listener);
    for (size_t k = 0; k < std::size(steps); ++k)
    {
        SCOPED_TRACE(k);
        const size_t before = listener.reports.size();
        rig.module->setStored(kStoreMeter, steps[k].value);
        // A full interval per step, so each row gets its own comparison with the last value sent.
        rig.paraMan->updateMeters(2048);
        EXPECT_EQ(listener.reports.size(), before + (steps[k].reported ? 1u : 0u));
    }
}

// Writers on two threads while the audio thread drains: every ramp ends on a written value and
// the hand-over ring never overflows or loses a slot.
TEST(ParaManStore, ConcurrentSmoothedWritersAreSafe)
{
    Rig rig(storeRecords());
    rig.step();
    std::atomic<bool> stop{false};
    auto writer = [&](float base)
    {
        // Every seventh write is immediate and the others start ramps, so cancelling and queueing
        // of the same slot overlap. The bases 0 and 0.5 keep all written values between 0 and 0.6,
        // inside the parameter's range.
        for (int k = 0; k < 20000; ++k)
            rig.paraMan->setParam(rig.id(kStoreSmooth), (k % 7) == 0,
                                  base + 0.001f * static_cast<float>(k % 100), 0.f);
    };
    std::thread audio(
        [&]
        {
            while (!stop.load())
                rig.step();
        });
    std::thread a(writer, 0.f), b(writer, 0.5f);
    a.join();
    b.join();
    // Set after both writers have finished, so the ring is being drained for as long as anything
    // is written.
    stop = true;
    // The audio thread must have ended before the main thread calls step itself.
    audio.join();
    rig.paraMan->setParam(rig.id(kStoreSmooth), false, 0.75f, 0.f);
    // One call more than a ramp needs. If the slot had been lost during the race, this last write
    // would not reach storage.
    rig.step(51);
    EXPECT_EQ(rig.stored(kStoreSmooth), 0.75f);
    EXPECT_LE(rig.paraMan->getState()->pendingCount, rig.paraMan->getState()->slotCount);
}
