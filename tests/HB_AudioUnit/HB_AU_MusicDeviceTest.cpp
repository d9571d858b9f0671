// The music device: notes and their counters, MIDI decoding into engine events, initialisation
// checks, render pointers and the fixed answers.

#include "AuTestRig.h"

#include <gtest/gtest.h>

namespace
{

using autest::BusLayout;
using MDRig = autest::UnitRig<HarbelMD>;

// Answers that depend on no host input. The number of global parameters is compared with the
// engine's automatable ones, so internal parameters must not show up in the unit's store.
TEST(AuMusicDevice, FixedAnswersAndThePublishedParametersInTheStore)
{
    MDRig rig;
    EXPECT_EQ(rig.unit->GetTailTime(), 4.0);
    EXPECT_TRUE(rig.unit->SupportsTail());
    CFArrayRef presets = nullptr;
    EXPECT_EQ(rig.unit->GetPresets(&presets), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(rig.unit->GlobalParameterCount(), size_t(rig.unit->getEngine()->getNumParameters(true)));
    EXPECT_EQ(rig.unit->getEngine()->getRenderMode(), 0);
    EXPECT_STREQ(rig.unit->getEngine()->getPluginAPI(), "AU MusicDevice");
}

// The two 7-bit halves join as msb * 128 + lsb, and the bend is (joined - 8192) / 8192. 0 gives
// -1, 64 * 128 = 8192 gives 0, and 16383 gives 8191 / 8192, so the top stays just below 1.
TEST(AuMusicDevice, PitchBendMapsItsFourteenBitsOntoMinusOneToOne)
{
    MDRig rig;
    struct Case
    {
        uint8_t lsb, msb;
        float bend;
    };
    for (const Case& c : {Case{0, 0, -1.f}, Case{0, 64, 0.f}, Case{127, 127, 8191.f / 8192.f}})
    {
        rig.engine().events.clear();
        // The lower half of the status byte, 3, is the channel. The value is expected in second,
        // and the offset 7 has to pass through unchanged.
        rig.unit->MIDIEvent(0xE3, c.lsb, c.msb, 7);
        ASSERT_EQ(rig.engine().events.size(), 1u);
        const autest::EventRecord& e = rig.engine().events[0];
        EXPECT_EQ(e.type, 4);
        EXPECT_EQ(e.channel, 3);
        EXPECT_EQ(e.offset, 7u);
        EXPECT_FLOAT_EQ(e.second, c.bend) << int(c.msb) << "/" << int(c.lsb);
    }
}

// The unit counts starts per channel and note, plus a total per channel. Reset uses these counts
// to send the stops that are still owed.
TEST(AuMusicDevice, NotesCountUntilResetStopsWhatIsHeld)
{
    MDRig rig;
    NoteInstanceID instance = 0;
    // The 2 in the parameter struct is its argument count, followed by pitch and velocity. The
    // instance id is the pitch cut down to a whole note, 60 and not 61, so that MIDI messages for
    // note 60 meet the same counter.
    ASSERT_EQ(rig.unit->StartNote(0, 2, &instance, 5, {2, 60.7f, 100.f}), noErr);
    EXPECT_EQ(instance, 60u);
    EXPECT_FLOAT_EQ(rig.engine().events.back().first, 60.7f) << "the pitch is queued as given";
    EXPECT_EQ(rig.engine().events.back().channel, 2);
    // A second start of the same note adds to the counter, which reaches 2: one from StartNote and
    // one from MIDI.
    rig.unit->MIDIEvent(0x92, 60, 90, 0);
    EXPECT_EQ(rig.unit->heldNotes(2, 60), 2);
    rig.unit->MIDIEvent(0x92, 60, 0, 0); // a note-on with velocity 0 stops one
    EXPECT_EQ(rig.unit->heldNotes(2, 60), 1);
    EXPECT_EQ(rig.unit->heldChannelNotes(2), 1);

    LogCapture log;
    // Drops the starts and the stop sent so far, so that what follows is what the reset itself
    // queued.
    rig.engine().events.clear();
    EXPECT_EQ(rig.unit->DoReset(), noErr);
    EXPECT_EQ(rig.unit->heldNotes(2, 60), 0);
    EXPECT_EQ(rig.unit->heldChannelNotes(2), 0);
    ASSERT_EQ(rig.engine().events.size(), 1u) << "one stop for the one held start";
    EXPECT_EQ(rig.engine().events[0].second, 0.f);
    // The log would report mismatches if the note counters and the channel total disagreed once
    // the held notes were stopped.
    EXPECT_FALSE(log.contains("mismatches"));
}

TEST(AuMusicDevice, ControllersAndNotesOffReachTheEngineOnTheirChannel)
{
    MDRig rig;
    // All notes off is a single event of type 8 here, where the effect queues 128 stops.
    rig.unit->MIDIEvent(0xB5, 123, 0, 0); // all notes off on channel 5
    ASSERT_EQ(rig.engine().events.size(), 1u);
    EXPECT_EQ(rig.engine().events[0].type, 8);
    EXPECT_EQ(rig.engine().events[0].channel, 5) << "the message's channel, not channel 0";
    // On the instrument controller 64 takes the MIDI learn path like other controllers; the effect
    // makes an event of it.
    rig.unit->MIDIEvent(0xB1, 64, 127, 9);
    ASSERT_EQ(rig.engine().learned.size(), 1u);
    EXPECT_EQ(rig.engine().learned[0].first, 64.f);
    EXPECT_EQ(rig.engine().learned[0].offset, 9u) << "the host's offset";
    rig.engine().events.clear();
    // Channel pressure has a single data byte and belongs to no note, so first is -1, and 127
    // scales to 1.0. Key pressure, sent next, names its note, 61, in first.
    rig.unit->MIDIEvent(0xD0, 127, 0, 0);
    rig.unit->MIDIEvent(0xA0, 61, 0, 0);
    ASSERT_EQ(rig.engine().events.size(), 2u);
    EXPECT_EQ(rig.engine().events[0].first, -1.f);
    EXPECT_EQ(rig.engine().events[0].second, 1.f);
    EXPECT_EQ(rig.engine().events[1].first, 61.f);
    rig.unit->MIDIEvent(0xF0, 1, 2, 0); // system messages are ignored
    EXPECT_EQ(rig.engine().events.size(), 2u);
}

// A stereo product refuses a mono bus, while a mono product accepts one. The channel count has to
// match what the product can do, and not simply stay below it.
TEST(AuMusicDevice, InitialisationChecksTheOutputChannels)
{
    struct Case
    {
        uint32_t maxChannels, hostChannels;
        OSStatus result;
    };
    for (const Case& c : {Case{2, 2, noErr}, Case{2, 1, kAudioUnitErr_FormatNotSupported}, Case{1, 1, noErr}})
    {
        // Minimum and maximum are equal, so the product has exactly one valid channel count and no
        // room to adapt.
        MDRig rig(BusLayout{0, 1, c.maxChannels, c.maxChannels});
        ausdk::AUIOElement& out = *rig.unit->Output(0);
        out.SetStreamFormat(HB_AU_Bridge::withChannels(out.GetStreamFormat(), c.hostChannels, true));
        EXPECT_EQ(rig.unit->DoInitialize(), c.result) << c.maxChannels << " " << c.hostChannels;
    }
    MDRig mono(BusLayout{0, 1, 1, 1});
    EXPECT_EQ(mono.unit->Output(0)->NumberChannels(), 1u) << "the constructor made the bus mono";
    ausdk::AUIOElement& out = *mono.unit->Output(0);
    out.SetStreamFormat(HB_AU_Bridge::withChannels(out.GetStreamFormat(), 2, true));
    LogCapture log;
    // The bus was widened to 2 after the constructor had made it mono, so it is initialisation
    // that has to notice the difference, and the log tells which case was met.
    EXPECT_EQ(mono.unit->DoInitialize(), kAudioUnitErr_FormatNotSupported);
    EXPECT_TRUE(log.contains("initializing mono plug config with 2 channels"));
}

// Unlike the effect's six channels, here it is too few that are refused: the product's minimum is
// 2, so a change to mono fails while stereo to stereo passes.
TEST(AuMusicDevice, StreamFormatChangesFollowTheChannelRules)
{
    MDRig rig;
    const AudioStreamBasicDescription stereo = rig.unit->Output(0)->GetStreamFormat();
    const AudioStreamBasicDescription mono = HB_AU_Bridge::withChannels(stereo, 1, true);
    EXPECT_EQ(rig.unit->ChangeStreamFormat(kAudioUnitScope_Output, 0, stereo, mono), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(rig.unit->ChangeStreamFormat(kAudioUnitScope_Output, 0, stereo, stereo), noErr);
    // In non-interleaved data a frame counts one channel's 4-byte sample. Interleaved stereo holds
    // both samples in a frame, 2 * 4 = 8 bytes, and the flag must be cleared with it.
    EXPECT_EQ(mono.mBytesPerFrame, 4u);
    EXPECT_NE(mono.mFormatFlags & kAudioFormatFlagIsNonInterleaved, 0u);
    const AudioStreamBasicDescription interleaved = HB_AU_Bridge::withChannels(mono, 2, false);
    EXPECT_EQ(interleaved.mBytesPerFrame, 8u);
    EXPECT_EQ(interleaved.mFormatFlags & kAudioFormatFlagIsNonInterleaved, 0u);
}

TEST(AuMusicDevice, RenderPointsOnlyTheFirstTwoOutputsAndTakesTheTransport)
{
    MDRig rig;
    ASSERT_EQ(rig.unit->DoInitialize(), noErr);
    // Set after initialisation and before the render, so the values reach the engine only if the
    // unit asks its host during rendering.
    rig.transport.tempo = 90.0;
    rig.transport.numerator = 6.f;
    rig.transport.denominator = 8;
    ASSERT_EQ(rig.render(256), noErr);
    auto& engine = rig.engine();
    ASSERT_TRUE(engine.seenOutputs[0] && engine.seenOutputs[1]);
    // Two host buffers must stay two engine channels; the same pointer twice is right for a mono
    // bus only.
    EXPECT_NE(engine.seenOutputs[0], engine.seenOutputs[1]);
    for (int32_t c = 2; c < 16; ++c)
        EXPECT_EQ(engine.seenOutputs[c], nullptr) << c;
    EXPECT_EQ(engine.seenInputs[0], nullptr);
    EXPECT_DOUBLE_EQ(rig.globals().tempo, 90.0);
    // Quarters per bar are numerator * 4 / denominator: 6 * 4 / 8 = 3 for a 6/8 bar.
    EXPECT_FLOAT_EQ(rig.globals().quartersPerBar, 3.f);
    EXPECT_EQ(rig.globals().numSamples, 256);
    EXPECT_EQ(rig.globals().sampleRateInt, 44100);
    // the same time stamp again renders nothing new
    EXPECT_EQ(rig.render(256, 2, 0.0), noErr);
    EXPECT_EQ(engine.renders, 1);
    // More frames than the unit was set up for are refused, so the engine is never given a block
    // larger than its maximum.
    EXPECT_EQ(rig.render(4096), kAudioUnitErr_TooManyFramesToProcess);
}

// Goes the way a host does, through the factory and the plug-in record, without the rig and so
// with the product's own engine.
TEST(AuMusicDevice, TheFactoryRecordOpensAndClosesAUnit)
{
    TempFolder folder;
    // In place before Open, which creates the unit and its engine, so these find the temporary
    // folders and not the user's.
    ScopedXdgFolders xdg(folder.path());
    AudioComponentInstanceRecord instance{{0x61756D75, autest::kQ3MD, 0x51566658, 0, 0}};
    AudioComponentPlugInInterface* record = HarbelMDFactory(&instance.description);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->Open(record, &instance), noErr);
    // The record begins the factory's storage, which also holds the unit; Object finds it from the
    // record's address. The pointer is good only between Open and Close.
    HarbelMD* unit = ausdk::AUBaseFactory<HarbelMD>::Object(record);
    ASSERT_TRUE(unit && unit->getEngine());
    EXPECT_EQ(record->Close(record), noErr);
}

} // namespace
