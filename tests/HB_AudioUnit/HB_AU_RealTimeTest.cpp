// The music device's Render and the effect's buffer-list processing on the real-time guard: notes,
// controllers and the host's transport, without allocating or waiting on the audio path.

#include "AuTestRig.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

namespace
{

// The shared body of both tests. Setting up and the first blocks happen before the guard is armed,
// so only steady playing is counted.
template <class Unit> void playGuarded(autest::UnitRig<Unit>& rig)
{
    ASSERT_EQ(rig.unit->DoInitialize(), noErr);
    rig.transport.playing = true;
    // These blocks take the work that is done only on first use, which would otherwise be counted
    // as allocations.
    for (int32_t warm = 0; warm < 8; ++warm)
        ASSERT_EQ(rig.render(256), noErr);
    RealTimeGuard::arm();
    for (int32_t block = 0; block < 32; ++block)
    {
        // Even blocks send a note-on and odd ones the note-off for the same key, since block / 2
        // is equal for both: blocks 6 and 7 use key 63.
        rig.unit->MIDIEvent(block % 2 ? 0x80 : 0x90, uint32_t(60 + block / 2), 100, uint32_t(block));
        // Pitch bend with its high byte rising by 4 a block, up to 124 in the last one, which
        // stays within the 7 bits of a MIDI data byte.
        rig.unit->MIDIEvent(0xE0, 0, uint32_t(block * 4), 0);
        rig.transport.beat += 0.5;
        ASSERT_EQ(rig.render(256), noErr);
    }
    // Disarmed before the expectations, so that what the test framework allocates is not counted.
    const RealTimeGuard::Report report = RealTimeGuard::disarm();
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
    // 8 warm blocks and 32 guarded ones make 40 renders, so more than 32 shows that the engine
    // really ran.
    EXPECT_GT(rig.engine().renders, 32);
}

TEST(AuRealTime, TheMusicDeviceRenderNeitherAllocatesNorBlocks)
{
    autest::UnitRig<HarbelMD> rig;
    playGuarded(rig);
}

TEST(AuRealTime, TheEffectsBufferListProcessingNeitherAllocatesNorBlocks)
{
    autest::UnitRig<HarbelAU> rig(autest::BusLayout{2, 1, 2, 2}, 0x61756D66);
    // The layout has two inputs and each gets its own source, so the guarded blocks run with both
    // fed.
    rig.unit->Input(0)->SetRenderCallback(autest::constantInput, nullptr);
    rig.unit->Input(1)->SetRenderCallback(autest::constantInput, nullptr);
    playGuarded(rig);
}

} // namespace
