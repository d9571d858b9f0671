// The effect: channel tables and layouts, initialisation, the side chain's name, render through
// the buffer lists with the host's cycle, and its MIDI differences.

#include "AuTestRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using autest::BusLayout;
using AURig = autest::UnitRig<HarbelAU>;
constexpr uint32_t kEffectType = 0x61756D66; // 'aumf'

// Copies the unit's table of channel pairs into a vector of {inputs, outputs}, so that it can be
// compared in one step. The table itself stays the unit's property.
std::vector<std::pair<int, int>> configs(HarbelAU& unit)
{
    const AUChannelInfo* table = nullptr;
    const uint32_t count = unit.SupportedNumChannels(&table);
    std::vector<std::pair<int, int>> list;
    for (uint32_t i = 0; i < count; ++i)
        list.emplace_back(table[i].inChannels, table[i].outChannels);
    return list;
}

void setChannels(ausdk::AUIOElement& bus, uint32_t channels)
{
    // Starts from the format the bus already has, so the sample rate and sample type are kept and
    // just the channel count changes. The last argument asks for non-interleaved data.
    bus.SetStreamFormat(HB_AU_Bridge::withChannels(bus.GetStreamFormat(), channels, true));
}

// A second input bus adds the pairs with 0 outputs, {1, 0} and {2, 0}. The comparison covers the
// order as well, and {2, 1} is missing from both tables because more inputs than outputs are not
// supported.
TEST(AuEffect, ChannelTablesWithAndWithoutASideChain)
{
    AURig sideChain(BusLayout{2, 1, 2, 2}, kEffectType);
    EXPECT_EQ(configs(*sideChain.unit), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 2}}));
    AURig main(BusLayout{1, 1, 2, 2}, kEffectType);
    EXPECT_EQ(configs(*main.unit), (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 2}}));
}

TEST(AuEffect, LayoutTagsFollowTheBusLimitedToTheProductsChannels)
{
    AURig rig(BusLayout{1, 1, 2, 2}, kEffectType);
    AudioChannelLayoutTag tags[16] = {};
    struct Case
    {
        uint32_t channels;
        std::vector<AudioChannelLayoutTag> expected;
    };
    // A bus of 3 channels gets the same tags as one of 2, since the product has no more than 2.
    // Stereo comes before mono, and a bus without channels gets an empty list.
    const Case cases[] = {
        {2, {kAudioChannelLayoutTag_Stereo, kAudioChannelLayoutTag_Mono}},
        {3, {kAudioChannelLayoutTag_Stereo, kAudioChannelLayoutTag_Mono}},
        {1, {kAudioChannelLayoutTag_Mono}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        // The output bus is changed on the same unit from case to case, so the tags must follow
        // its current format and not the one it was built with.
        setChannels(*rig.unit->Output(0), c.channels);
        const uint32_t count = rig.unit->GetChannelLayoutTags(kAudioUnitScope_Output, 0, tags);
        EXPECT_EQ(std::vector<AudioChannelLayoutTag>(tags, tags + count), c.expected) << c.channels;
    }
}

TEST(AuEffect, InitialisationRefusesMoreInputsThanOutputsAndNamesTheSideChain)
{
    struct Case
    {
        uint32_t in, out;
        OSStatus result;
        bool inPlace;
    };
    // 2 in and 1 out fails because the inputs outnumber the outputs. 2 in and 3 out passes that
    // rule but exceeds the product's 2 channels. Of the accepted pairs only the one with equal
    // counts can process in place: 1 to 2 needs a separate output.
    for (const Case& c : {Case{2, 1, kAudioUnitErr_FailedInitialization, true}, Case{1, 2, noErr, false},
                          Case{2, 2, noErr, true}, Case{2, 3, kAudioUnitErr_FailedInitialization, true}})
    {
        AURig rig(BusLayout{2, 1, 2, 2}, kEffectType);
        setChannels(*rig.unit->Input(0), c.in);
        setChannels(*rig.unit->Output(0), c.out);
        EXPECT_EQ(rig.unit->DoInitialize(), c.result) << c.in << " in " << c.out << " out";
        // A refused unit is not asked further, so inPlace has no meaning in the two failing cases.
        if (c.result != noErr) continue;
        EXPECT_EQ(rig.unit->ProcessesInPlace(), c.inPlace);
        char name[64] = {};
        const CFStringRef given = rig.unit->Input(1)->GetName();
        // The name is copied as UTF-8 bytes without a terminator. The array starts zeroed and one
        // byte is held back, so the result is a proper C string.
        CFStringGetBytes(given, CFRangeMake(0, CFStringGetLength(given)), kCFStringEncodingUTF8, '?', 0,
                         reinterpret_cast<UInt8*>(name), sizeof(name) - 1, nullptr);
        EXPECT_STREQ(name, "External Sidechain");
    }
    AURig named(BusLayout{2, 1, 2, 2}, kEffectType);
    const CFStringRef hostName =
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("Key"), 3, kCFStringEncodingUTF8, 0);
    // Set before initialisation, which is the moment the default name would be given. The
    // comparison below is of pointers: it is the very same string object, not merely an equal
    // text.
    named.unit->Input(1)->SetName(hostName);
    ASSERT_EQ(named.unit->DoInitialize(), noErr);
    EXPECT_EQ(named.unit->Input(1)->GetName(), hostName) << "a name the host gave is kept";
    // Gives up the reference that the create call returned, after the last comparison that uses
    // the pointer.
    CFRelease(hostName);
}

TEST(AuEffect, StreamFormatChangesWhileInitialisedOrOnForeignBusesAreRefused)
{
    AURig rig(BusLayout{2, 1, 2, 2}, kEffectType);
    const AudioStreamBasicDescription stereo = rig.unit->Output(0)->GetStreamFormat();
    const AudioStreamBasicDescription six = HB_AU_Bridge::withChannels(stereo, 6, true);
    // The unit has one output bus, so element 1 is foreign to it, and the request is refused
    // although mono itself would be acceptable.
    EXPECT_EQ(rig.unit->ChangeStreamFormat(kAudioUnitScope_Output, 1, stereo, HB_AU_Bridge::withChannels(stereo, 1, true)),
              kAudioUnitErr_InvalidParameter);
    // Element 0 exists, but 6 channels are more than the product's 2, so here it is the format
    // that is refused.
    EXPECT_EQ(rig.unit->ChangeStreamFormat(kAudioUnitScope_Input, 0, stereo, six), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(rig.unit->ChangeStreamFormat(kAudioUnitScope_Input, 3, stereo, six), kAudioUnitErr_InvalidElement)
        << "not refused here: the SDK base decides (no such bus)";
    ASSERT_EQ(rig.unit->DoInitialize(), noErr);
    // Old and new format are the same and valid, so the refusal can come only from the unit being
    // initialised.
    EXPECT_EQ(rig.unit->ChangeStreamFormat(kAudioUnitScope_Output, 0, stereo, stereo), kAudioUnitErr_Initialized);
}

// Uses mono buses on a stereo engine to show how missing channels are filled, then follows the
// cycle into the engine's globals and ends with bypass.
TEST(AuEffect, RenderPassesTheBuffersAndTheHostsCycle)
{
    AURig rig(BusLayout{1, 1, 2, 2}, kEffectType);
    setChannels(*rig.unit->Input(0), 1);
    setChannels(*rig.unit->Output(0), 1);
    ASSERT_EQ(rig.unit->DoInitialize(), noErr);
    // Without a callback or connection on the main input there is nothing to process, and the unit
    // has to say so instead of rendering silence.
    EXPECT_EQ(rig.render(128), kAudioUnitErr_NoConnection) << "no main input";
    rig.unit->Input(0)->SetRenderCallback(autest::constantInput, nullptr);
    // Changed after the callbacks were connected. The unit must ask at render time for these
    // values to arrive, and the beats 8 and 16 are expected unchanged.
    rig.transport.cycling = true;
    rig.transport.cycleStart = 8.0;
    rig.transport.cycleEnd = 16.0;
    ASSERT_EQ(rig.render(128, 1), noErr);
    auto& engine = rig.engine();
    ASSERT_TRUE(engine.seenOutputs[0]);
    EXPECT_EQ(engine.seenOutputs[1], engine.seenOutputs[0]) << "one output buffer feeds both engine channels";
    // The pointers beyond the engine's two channels have to be null, so that no stale address from
    // elsewhere is left in the array.
    EXPECT_EQ(engine.seenOutputs[2], nullptr);
    ASSERT_TRUE(engine.seenInputs[0]);
    EXPECT_EQ(engine.seenInputs[1], engine.seenInputs[0]);
    EXPECT_EQ(engine.seenInputs[0][0], 0.5f);
    EXPECT_DOUBLE_EQ(rig.globals().loopStart, 8.0);
    EXPECT_DOUBLE_EQ(rig.globals().loopEnd, 16.0);
    EXPECT_EQ(rig.globals().loopActive, 1);

    uint32_t bypass = 1;
    ASSERT_EQ(rig.unit->DispatchSetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass, 4),
              noErr);
    // Noted after bypass is switched on, so an unchanged count after the next render means that
    // the engine was left out.
    const int32_t renders = engine.renders;
    ASSERT_EQ(rig.render(128), noErr);
    EXPECT_EQ(engine.renders, renders) << "bypassed: the input is copied";
    // Sample 64 of 128 lies in the middle of the block; the rig zeroes its buffers before each
    // render, so 0.5 must have been copied from the input.
    EXPECT_EQ(rig.output[0][64], 0.5f);
}

// Controller 64 goes into the event queue with its offset, while others go to MIDI learn. All
// notes off is spread into separate events here, unlike in the music device.
TEST(AuEffect, TheSustainControllerIsAnEventAndNoAllNotesOffIsQueued)
{
    AURig rig(BusLayout{1, 1, 2, 2}, kEffectType);
    // In the status byte 0xB0 the upper half means controller change and the lower half is channel
    // 0. The controller number arrives in first and the value in second, both as plain numbers
    // without scaling.
    rig.unit->MIDIEvent(0xB0, 64, 127, 10);
    ASSERT_EQ(rig.engine().events.size(), 1u);
    const autest::EventRecord& e = rig.engine().events[0];
    EXPECT_EQ(e.type, 10);
    EXPECT_EQ(e.first, 64.f);
    EXPECT_EQ(e.second, 127.f);
    EXPECT_EQ(e.offset, 10u);
    rig.unit->MIDIEvent(0xB0, 1, 30, 10);
    ASSERT_EQ(rig.engine().learned.size(), 1u);
    EXPECT_EQ(rig.engine().learned[0].offset, 0u) << "other controllers at offset 0";
    rig.engine().events.clear();
    // Controller 123 is all notes off. The effect queues 128 events of type 0, as many as there
    // are MIDI notes, so the earlier sustain event has to be cleared before counting.
    rig.unit->MIDIEvent(0xB2, 123, 0, 0);
    EXPECT_EQ(rig.engine().events.size(), 128u);
    for (const autest::EventRecord& stop : rig.engine().events)
        EXPECT_EQ(stop.type, 0);
}

} // namespace
