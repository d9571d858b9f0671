// The process procedures: MIDI thru and into the engine, transport, channel maps, bypass and the
// gain-reduction meters, and the block under the real-time guard.

#include "AaxTestRig.h"
#include "Engine/Manager/HB_AttachedObject.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

namespace
{

using aaxtest::ProcessRig;

// Runs the process procedures on contexts built by a rig and checks what reaches the engine and
// what comes back to the host. A test fills the rig's MIDI, transport, bypass or meter values,
// calls run with one procedure, and then reads the engine's records, such as queued MIDI, render
// counts and input pointers. These records add up over the blocks of a rig, so the order of runs
// matters within a test. The last test repeats the procedures under a guard that counts
// allocations and locks.
AAX_CMidiPacket notePacket(uint32_t time, uint8_t status, uint8_t key, uint8_t velocity)
{
    return AAX_CMidiPacket{time, 3, {status, key, velocity, 0}, false};
}

TEST(AaxProcess, MidiGoesThruAndIntoTheEngineAlsoWhenBypassed)
{
    ProcessRig rig(2);
    rig.midiIn.setPackets({notePacket(3, 0x90, 60, 100), notePacket(9, 0x80, 60, 0)});
    // Bypass replaces the render but not the MIDI: both packets must still reach the engine and
    // the output. Otherwise a note-off arriving during bypass would be lost and its note would
    // hang afterwards.
    rig.bypass = 1;
    rig.run(processStereo);
    auto& engine = rig.parameters.engine();
    ASSERT_EQ(engine.midi.size(), 2u);
    EXPECT_EQ(engine.midi[0].status, 0x90);
    EXPECT_EQ(engine.midi[0].time, 3u);
    EXPECT_EQ(engine.midi[1].time, 9u);
    EXPECT_EQ(rig.midiOut.posted.size(), 2u);
    EXPECT_EQ(engine.bypassedBlocks, 1);
    EXPECT_EQ(engine.renders, 0);

    rig.midiIn.setPackets({});
    rig.midiOut.posted.clear();
    rig.bypass = 0;
    rig.run(processStereo);
    // The engine's list is never emptied here, so the 2 are those of the first block.
    EXPECT_EQ(engine.midi.size(), 2u) << "an empty block queues nothing";
    EXPECT_TRUE(rig.midiOut.posted.empty());
    EXPECT_EQ(engine.renders, 1);
}

TEST(AaxProcess, AStreamClaimingMorePacketsThanItHoldsIsReadOnlyAsFarAsItGoes)
{
    ProcessRig rig(2);
    rig.midiIn.setPackets({notePacket(0, 0x90, 64, 90)});
    // The claimed count is far above the one packet set before; a loop trusting it would read
    // beyond the packets.
    rig.midiIn.stream.mBufferSize = 1000;
    rig.run(processStereo);
    EXPECT_EQ(rig.parameters.engine().midi.size(), 1u);
}

TEST(AaxProcess, TheHostTransportReachesTheEngineWithItsOddValuesMended)
{
    struct Case
    {
        double tempo;
        int32_t ticksPerQuarter, numerator, denominator;
        int64_t ticks;
        double expectTempo, expectPosition;
        float expectBar;
    };
    // Positions are ticks divided by ticks per quarter: 960 * 8 / 960 is 8, and 192 * 2 / 192 is
    // 2. The bar length in quarters is numerator * 4 / denominator: 3/4 gives 3, and 4/0 taken as
    // 4/1 gives 16.
    const Case cases[] = {
        {5.0, 960, 4, 4, 960 * 8, 120.0, 8.0, 4.f},    // too slow: 120
        {90.0, 0, 3, 4, 192 * 2, 90.0, 2.0, 3.f},      // no ticks per quarter: 192
        {140.0, 960, 4, 0, 0, 140.0, 0.0, 16.f},       // 4/0 is 4/1
    };
    for (const Case& c : cases)
    {
        ProcessRig rig(2);
        rig.transport.tempo = c.tempo;
        rig.transport.ticksPerQuarter = c.ticksPerQuarter;
        rig.transport.meterNumerator = c.numerator;
        rig.transport.meterDenominator = c.denominator;
        rig.transport.tickPosition = c.ticks;
        rig.transport.looping = true;
        // Uses the same fallback of 192 as the expected position, so the loop runs from quarter 8
        // to quarter 16 in all the cases.
        rig.transport.loopStartTicks = int64_t(8) * (c.ticksPerQuarter ? c.ticksPerQuarter : 192);
        rig.transport.loopEndTicks = int64_t(16) * (c.ticksPerQuarter ? c.ticksPerQuarter : 192);
        rig.run(processStereo);
        const globalData& g = rig.globals();
        EXPECT_DOUBLE_EQ(g.tempo, c.expectTempo) << c.tempo;
        EXPECT_DOUBLE_EQ(g.hostQuarter, c.expectPosition) << c.tempo;
        EXPECT_FLOAT_EQ(g.quartersPerBar, c.expectBar) << c.tempo;
        EXPECT_EQ(g.numSamples, 64);
        EXPECT_DOUBLE_EQ(g.loopStart, 8.0);
        EXPECT_DOUBLE_EQ(g.loopEnd, 16.0);
        EXPECT_EQ(g.loopActive, 1);
    }
}

TEST(AaxProcess, ChannelMapsOfTheStemFormats)
{
    {
        ProcessRig mono(1);
        mono.run(processMono);
        EXPECT_EQ(mono.outputs[0][10], 2.f) << "the host hears the engine's second channel";
    }
    {
        ProcessRig lcr(3);
        lcr.run(processLCR);
        // Comparing addresses rather than samples shows that the channels are reordered by
        // pointer, without copying audio.
        const auto& seen = lcr.parameters.engine().seenInputs;
        EXPECT_EQ(seen[0], lcr.inputs[0].data());
        EXPECT_EQ(seen[1], lcr.inputs[2].data()) << "right is the host's third channel";
        EXPECT_EQ(seen[2], lcr.inputs[1].data()) << "the centre goes to engine channel 2";
    }
    {
        ProcessRig surround(6);
        surround.run(process5_1);
        const auto& seen = surround.parameters.engine().seenInputs;
        // The host has the LFE last, the engine has it at index 3, so the two surrounds move up
        // from 3 and 4 to 4 and 5. Inputs beyond the format are null.
        EXPECT_EQ(seen[3], surround.inputs[5].data()) << "the LFE to engine channel 3";
        EXPECT_EQ(seen[4], surround.inputs[3].data());
        EXPECT_EQ(seen[5], surround.inputs[4].data());
        EXPECT_EQ(seen[6], nullptr);
    }
}

TEST(AaxProcess, QuadInputsTwoAndThreeReadZerosForAnyBlockItHolds)
{
    // The last size is the exact limit up to which zeros are available.
    for (int32_t block : {64, 4096, kHB_AAX_MaxSilentBlock})
    {
        ProcessRig quad(4, block);
        quad.run(processQuad);
        const auto& seen = quad.parameters.engine().seenInputs;
        // The host's third and fourth channels go to engine channels 4 and 5, which leaves 2 and 3
        // without a source; they get zeros instead of null.
        EXPECT_EQ(seen[4], quad.inputs[2].data());
        EXPECT_EQ(seen[5], quad.inputs[3].data());
        ASSERT_TRUE(seen[2] && seen[3]) << block;
        for (int32_t i = 0; i < block; ++i)
            ASSERT_EQ(seen[2][i] + seen[3][i], 0.f) << block << " " << i;
        EXPECT_EQ(quad.globals().arrangementAdapted, 1);
    }
    // Sixteen samples over the limit, the zeros would be too short for the block, so the channel
    // is passed as null.
    ProcessRig longer(4, kHB_AAX_MaxSilentBlock + 16);
    longer.run(processQuad);
    EXPECT_EQ(longer.parameters.engine().seenInputs[2], nullptr) << "beyond the zeros: no input, never a read past";
    ProcessRig stereo(2);
    stereo.run(processStereo);
    EXPECT_EQ(stereo.globals().arrangementAdapted, 0);
}

// Reports reductions as negative numbers, one inside the meter range and one far beyond it. The
// meters show the magnitude limited to 1, so -0.5 becomes 0.5 and -3 becomes 1.
class HalfReduction : public HB_AttachedObject
{
  public:
    bool isActive() override { return true; }
    int32_t getNumChannels() override { return 2; }
    float getValue(int32_t, int32_t channel) override { return channel == 0 ? -0.5f : -3.f; }
};

TEST(AaxProcess, GainReductionMetersFollowTheFormatsMetersOnlyWithASource)
{
    ProcessRig rig(2);
    // No meter value written by the procedure can be -1, so a slot still holding it was left
    // alone.
    rig.meterValues.fill(-1.f);
    rig.run(processStereo);
    for (float value : rig.meterValues)
        EXPECT_EQ(value, -1.f) << "no source: the host's values stay";
    HalfReduction reduction;
    rig.parameters.engine().setAttachedObject(&reduction);
    rig.run(processStereo);
    EXPECT_EQ(rig.meterValues[3], -1.f) << "input and output meters are not written";
    // In stereo the first four slots are two inputs and two outputs, so the reduction starts at
    // index 4.
    EXPECT_FLOAT_EQ(rig.meterValues[4], 0.5f);
    EXPECT_FLOAT_EQ(rig.meterValues[5], 1.f) << "at most 1";
    // The reduction is declared after the rig and is destroyed first, so the engine must let go of
    // it before the test ends.
    rig.parameters.engine().setAttachedObject(nullptr);
}

TEST(AaxProcess, ContextsWithoutAnEngineOrBuffersAreSkipped)
{
    ProcessRig rig(2);
    HB_AudioMan* none = nullptr;
    HB_AAX_ProcessContext empty = rig.context;
    empty.engineSlot = &none;
    HB_AAX_ProcessContext noBuffers = rig.context;
    noBuffers.audioIn = nullptr;
    noBuffers.audioOut = nullptr;
    noBuffers.meters = nullptr;
    noBuffers.midiIn = nullptr;
    // Covers a context whose slot holds no engine, a null entry in the list, and a context with an
    // engine but no buffers.
    void* instances[3] = {&empty, nullptr, &noBuffers};
    processStereo(instances, instances + 3);
    // The one render belongs to noBuffers, the only context here with an engine: null buffers do
    // not stop the render, and the two entries before it must not end the loop early.
    EXPECT_EQ(rig.parameters.engine().renders, 1);
}

TEST(AaxProcess, TheProceduresNeitherAllocateNorBlock)
{
    const AAX_CProcessProc procedures[] = {processMono, processStereo, processLCR, processQuad,
                                           process5_0,  process5_1,    process7_0_DTS, process7_1_DTS};
    // Eight channels suffice for the widest format in the list, so one rig serves all the
    // procedures.
    ProcessRig rig(8, 256);
    auto& engine = rig.parameters.engine();
    engine.realRender = true;
    for (AAX_CProcessProc proc : procedures)
        rig.run(proc); // the first blocks may size what the engine keeps
    RealTimeGuard::arm();
    for (int32_t block = 0; block < 32; ++block)
    {
        // Even blocks start a note and the following odd block ends it: blocks 0 and 1 both use
        // key 60, blocks 2 and 3 key 61.
        rig.midiIn.setPackets({notePacket(uint32_t(block), block % 2 ? 0x80 : 0x90, uint8_t(60 + block / 2), 100)});
        rig.midiOut.posted.clear();
        rig.bypass = block % 8 == 7;
        // The 32 blocks run each of the eight procedures four times.
        rig.run(procedures[block % 8]);
    }
    const RealTimeGuard::Report report = RealTimeGuard::disarm();
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    // Worker threads are counted apart from the audio thread and must meet the same limit of zero.
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
}

} // namespace
