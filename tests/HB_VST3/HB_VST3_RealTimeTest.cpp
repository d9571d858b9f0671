// The VST3 block on the real-time guard: parameter queues of every kind, notes, a program change
// and the engine's own changes back to the host, without allocating or waiting on the audio path.

#include "RealTimeGuard.h"
#include "Vst3TestRig.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

TEST(Vst3RealTime, TheBlockNeitherAllocatesNorBlocks)
{
    vst3test::ProcessorRig rig;
    ASSERT_TRUE(rig.initialized);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(rig.processor->setupProcessing(setup), kResultOk);
    q3host::Vst3ParamChanges changes;
    q3host::Vst3EventList events;
    for (int warm = 0; warm < 8; ++warm)
        rig.process(256);
    RealTimeGuard::arm();
    for (int b = 0; b < 32; ++b)
    {
        changes.clear();
        events.clear();
        changes.add(static_cast<ParamID>(b % 8), 0, (b % 5) / 4.0);
        changes.add(200000 + 16 * 1 + b % 16, 10, 0.5);
        changes.add(202064, 20, 0.75);
        changes.add(400001, 0, (b / 8) / 127.0);
        Event e{};
        e.type = b % 2 ? Event::kNoteOffEvent : Event::kNoteOnEvent;
        if (b % 2)
            e.noteOff = {0, static_cast<int16>(60 + b / 2), 0.f, -1, 0.f};
        else
            e.noteOn = {0, static_cast<int16>(60 + b / 2), 0.f, 0.8f, 0, -1};
        events.addEvent(e);
        rig.outChanges.clear();
        rig.process(256, &changes, &events);
    }
    const RealTimeGuard::Report report = RealTimeGuard::disarm();
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
}

} // namespace
