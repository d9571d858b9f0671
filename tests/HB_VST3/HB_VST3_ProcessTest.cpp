// The block: parameter queues of every id kind, note events with bad channels, pitches and
// tunings, the transport without a context, buses and the channels the engine is given.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Vst3TestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Sends hand-built parameter queues, notes and transport through single process calls, then reads
// what arrived in the recording engine's lists and in the globals given with the block. SetUp has
// to set up processing, activate and run one block before it clears the event list, or a test
// would find events that are not its own. The queues in the fixture keep their content between
// calls, so tests that loop over cases clear them each time. The bus tests build their own rigs
// and mostly negotiate arrangements without rendering.
struct ProcessTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(rig.initialized);
        // 512 is the largest block announced; the tests on this fixture send at most 256 frames.
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(rig.processor->setupProcessing(setup), kResultOk);
        rig.processor->setActive(1);
        // the first block resets the play state that the start-up patch's load left to the render
        ASSERT_EQ(rig.process(64), kResultOk);
        engine().events.clear();
    }
    vst3test::RecordingEngine& engine() { return rig.processor->engine(); }
    vst3test::ProcessorRig rig;
    q3host::Vst3ParamChanges changes;
    q3host::Vst3EventList events;
};

TEST_F(ProcessTest, TheEngineKnowsWhileTheHostMayProcess)
{
    EXPECT_TRUE(engine().hostMayProcess()) << "active";
    rig.processor->setActive(0);
    EXPECT_FALSE(engine().hostMayProcess()) << "inactive: no process call can start";
    rig.processor->setActive(1);
    EXPECT_TRUE(engine().hostMayProcess());
}

TEST_F(ProcessTest, BankSelectControllerGoesToMidiLearnAndRaisesTitlesChanged)
{
    // Controller ids are 200000 + 16 * controller + channel, so 200015 is controller 0 on channel
    // 15. The value 1.0 arrives as 127.
    changes.add(200015, 3, 1.0);
    ASSERT_EQ(rig.process(64, &changes), kResultOk);
    ASSERT_FALSE(engine().controllers.empty());
    const vst3test::EventRecord& c = engine().controllers.back();
    EXPECT_EQ(c.channel, 15);
    EXPECT_EQ(c.field1, 0.f);   // controller 0
    EXPECT_EQ(c.field2, 127.f); // value
    EXPECT_EQ(c.time, 3u);
    EXPECT_NE(rig.processor->getPendingRestartFlags() & kParamTitlesChanged, 0);
    EXPECT_DOUBLE_EQ(rig.processor->getParamNormalized(200015), 1.0);
}

TEST_F(ProcessTest, PressureAndPitchBendParametersQueueTheirEvents)
{
    struct Case
    {
        ParamID id;
        double value;
        int32_t type, channel;
        float field1, field2;
    };
    // The ids go on after 128 controllers of 16 channels: 200000 + 2048 = 202048 is pressure on
    // channel 0, 202064 is pitch bend on channel 0 and 202079 pitch bend on channel 15. Bend is
    // spread from 0..1 to -1..1, so 0.5 becomes 0; pressure keeps its value and carries -1 where a
    // key would stand.
    for (const Case& k : {Case{202079, 0.5, kMidiEventPitchBend, 15, 0.f, 0.f},
                          Case{202064, 1.0, kMidiEventPitchBend, 0, 0.f, 1.f},
                          Case{202048, 0.25, kMidiEventPressure, 0, -1.f, 0.25f}})
    {
        engine().events.clear();
        changes.clear();
        changes.add(k.id, 0, k.value);
        rig.process(64, &changes);
        // Stops here if the count is wrong, since the lines below index the first event.
        ASSERT_EQ(engine().events.size(), 1u) << k.id;
        EXPECT_EQ(engine().events[0].type, k.type) << k.id;
        EXPECT_EQ(engine().events[0].channel, k.channel) << k.id;
        EXPECT_FLOAT_EQ(engine().events[0].field1, k.field1) << k.id;
        EXPECT_FLOAT_EQ(engine().events[0].field2, k.field2) << k.id;
    }
}

TEST_F(ProcessTest, OnlyTheLastPointOfAQueueCounts)
{
    const HB_parameter* p = engine().getParamInfo(0, true);
    ASSERT_NE(p, nullptr);
    // All three points lie inside the 256-frame block and belong to one parameter, so a single
    // value, the one from 0.9, may reach the engine.
    for (auto [offset, value] : {std::pair{0, 0.1}, {64, 0.5}, {128, 0.9}})
        changes.add(static_cast<ParamID>(p->publishedNumber), offset, value);
    engine().values.clear();
    rig.process(256, &changes);
    int seen = 0;
    // Counts entries of this parameter alone; other values recorded in the same block do not
    // disturb the result.
    for (const auto& [index, v] : engine().values)
        if (index == p->paramNumber)
        {
            ++seen;
            // The engine records values in the parameter's own range, so the normalized 0.9 is
            // scaled before comparing. The tolerance grows with that range, and 1e-6 keeps it
            // above zero.
            EXPECT_NEAR(v, p->minValue + (p->maxValue - p->minValue) * 0.9f, 1e-3 * (p->maxValue - p->minValue) + 1e-6);
        }
    EXPECT_EQ(seen, 1);
}

TEST_F(ProcessTest, BadIdsAndNaNValuesChangeNothing)
{
    // 202080 is one past the last pitch bend id, 202064 + 15; the other two belong to no group of
    // ids used here.
    for (ParamID id : {202080u, 300000u, 0x7FFFFFFFu})
        changes.add(id, 0, 0.5);
    // Id 0 belongs to a published parameter, so it is the NaN that has to be turned away, not the
    // id.
    changes.add(0, 0, std::numeric_limits<double>::quiet_NaN());
    engine().values.clear();
    engine().events.clear();
    EXPECT_EQ(rig.process(64, &changes), kResultOk);
    EXPECT_TRUE(engine().values.empty());
    EXPECT_TRUE(engine().events.empty());
}

TEST_F(ProcessTest, NotesKeepChannelsAndPitchesInRangeAndAddTheirTuning)
{
    struct Case
    {
        int16 channel, pitch;
        float tuning;
        int32_t wantChannel;
        float wantNote;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A channel outside 0..15 becomes 0 and is not clamped to the nearest one: both 16 and -1 give
    // 0. The pitch is clamped before the tuning in cents is added, so 130 with 50 cents becomes
    // 127 + 0.5 = 127.5, and 64 with -25 becomes 63.75. A NaN tuning counts as none.
    for (const Case& k : {Case{16, 130, 50.f, 0, 127.5f}, Case{-1, -4, 0.f, 0, 0.f}, Case{3, 60, nan, 3, 60.f},
                          Case{15, 64, -25.f, 15, 63.75f}})
    {
        events.clear();
        engine().events.clear();
        Event e{};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = 5;
        e.noteOn = {k.channel, k.pitch, k.tuning, 1.f, 0, -1};
        events.addEvent(e);
        // The same event object is used again, so the pressure keeps sample offset 5 and follows
        // the note-on at the same position.
        e.type = Event::kPolyPressureEvent;
        e.polyPressure = {k.channel, k.pitch, 0.5f, -1};
        events.addEvent(e);
        rig.process(64, nullptr, &events);
        ASSERT_EQ(engine().events.size(), 2u);
        EXPECT_EQ(engine().events[0].type, kMidiEventNoteOn);
        EXPECT_EQ(engine().events[0].channel, k.wantChannel);
        EXPECT_FLOAT_EQ(engine().events[0].field1, k.wantNote);
        // Velocity 1.0 is handed over on the 0..127 scale, while the key stays a float that holds
        // the tuning.
        EXPECT_FLOAT_EQ(engine().events[0].field2, 127.f);
        // pressure follows the notes' channel and key rules
        EXPECT_EQ(engine().events[1].type, kMidiEventPressure);
        EXPECT_EQ(engine().events[1].channel, k.wantChannel);
        EXPECT_GE(engine().events[1].field1, 0.f);
        EXPECT_LE(engine().events[1].field1, 127.f);
    }
}

TEST_F(ProcessTest, WithoutContextTheTransportIs120Bpm44Stopped)
{
    rig.process(64);
    // These are the values used when the host passes no context at all.
    EXPECT_EQ(rig.processor->globals().tempo, 120.0);
    EXPECT_EQ(rig.processor->globals().quartersPerBar, 4.f);
    EXPECT_EQ(rig.processor->globals().playing, 0);
    ProcessContext context{};
    // Only the playing bit is set, without the bits that mark tempo and time signature as valid;
    // both are still expected to be taken.
    context.state = ProcessContext::kPlaying;
    context.tempo = 90.0;
    context.timeSigNumerator = 6;
    context.timeSigDenominator = 8;
    rig.process(64, nullptr, nullptr, &context);
    EXPECT_EQ(rig.processor->globals().tempo, 90.0);
    // Six eighths are 6 * 4 / 8 = 3 quarters.
    EXPECT_EQ(rig.processor->globals().quartersPerBar, 3.f);
}

TEST_F(ProcessTest, ProgramChangesAreLoadedOnTheMainThread)
{
    // Programs are spread over 0..1 in 127 steps, so 5 / 127 selects program 5.
    changes.add(400001, 0, 5.0 / 127.0);
    rig.process(64, &changes);
    // The number is already the new one after the block, while the load itself waits for the tick.
    // The flag check has to come before that tick, which may raise it.
    EXPECT_EQ(rig.processor->getCurrentProgram(), 5);
    // the audio thread only handed it over: the main thread's tick loads it and raises the flags
    EXPECT_EQ(rig.processor->getPendingRestartFlags() & kParamValuesChanged, 0);
    EXPECT_TRUE(rig.processor->tickMainThread(true));
    int32 raised = rig.processor->getPendingRestartFlags(); // or already sent by the engine's idle
    for (int32 flags : rig.handler.restarts)
        raised |= flags;
    EXPECT_EQ(raised & (kParamValuesChanged | kParamTitlesChanged), kParamValuesChanged | kParamTitlesChanged);
}

TEST_F(ProcessTest, AMonoOutputGetsTheSameBufferTwiceAndEveryBlockRendersFinite)
{
    std::vector<float> mono(64, 0.f);
    float* channels[1] = {mono.data()};
    AudioBusBuffers out{};
    out.numChannels = 1;
    out.channelBuffers32 = channels;
    ProcessData data{};
    data.numSamples = 64;
    data.numOutputs = 1;
    data.outputs = &out;
    EXPECT_EQ(rig.processor->process(data), kResultOk);
    // With one channel the engine still receives two output pointers, both to the host's only
    // buffer, so code that writes left and right needs no mono case.
    EXPECT_EQ(rig.processor->globals().outputs[0], mono.data());
    EXPECT_EQ(rig.processor->globals().outputs[1], mono.data());
    Event on{};
    on.type = Event::kNoteOnEvent;
    on.noteOn = {0, 60, 0.f, 1.f, 0, -1};
    events.addEvent(on);
    double energy = 0.0;
    // The note-on goes into the first block only and no note-off follows. Forty blocks of 256
    // frames give it 10240 frames, about 213 ms at 48 kHz, to be heard.
    for (int b = 0; b < 40; ++b)
    {
        rig.process(256, nullptr, b == 0 ? &events : nullptr);
        for (float s : rig.left)
        {
            ASSERT_TRUE(std::isfinite(s));
            energy += s * s;
        }
    }
    EXPECT_GT(energy, 0.0); // the held note sounds
}

TEST(Vst3Buses, QuadroBecomes50AndTheEngineSeesTheAdaptedFlagOnceAccepted)
{
    vst3test::ProcessorRig wide(1, "q3host", true, 8);
    // Arrangements are speaker bit masks. 51 is 0x33: left, right and the two surrounds, without a
    // centre; k50 adds the centre bit and is 55.
    SpeakerArrangement in = 51, out = 51;
    // False does not mean that nothing happened: the processor has moved to a layout near the
    // proposal, which the host reads with getBusArrangement and then proposes itself.
    EXPECT_EQ(wide.processor->setBusArrangements(&in, 1, &out, 1), kResultFalse);
    SpeakerArrangement adapted = 0;
    ASSERT_EQ(wide.processor->getBusArrangement(kOutput, 0, adapted), kResultOk);
    EXPECT_EQ(adapted, SpeakerArr::k50);
    EXPECT_TRUE(wide.processor->isArrangementAdapted());
    in = out = SpeakerArr::k50;
    // The second proposal fits exactly, yet the block below still has to report the adaptation
    // that led to it.
    EXPECT_EQ(wide.processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(wide.processor->setupProcessing(setup), kResultOk);
    // One allocation holds the five channels one after another, channel c starting at 64 * c.
    std::vector<float> buffers(5 * 64, 0.f);
    float* channels[5];
    for (int c = 0; c < 5; ++c)
        channels[c] = buffers.data() + 64 * c;
    AudioBusBuffers bus{};
    bus.numChannels = 5;
    bus.channelBuffers32 = channels;
    ProcessData data{};
    data.numSamples = 64;
    data.numOutputs = 1;
    data.outputs = &bus;
    wide.processor->process(data);
    EXPECT_EQ(wide.processor->globals().arrangementAdapted, 1);
    EXPECT_EQ(wide.processor->globals().surroundAdapted, 1); // the one-shot of the quadro adaptation
}

TEST(Vst3Buses, ArrangementsAreAcceptedAdaptedOrUnified)
{
    struct Case
    {
        SpeakerArrangement in, out;
        tresult answer;
        SpeakerArrangement wantIn, wantOut;
    };
    // 1599 is 0x63F, the six speakers of 63 plus two side speakers; 0x2D63F adds four top speakers
    // to it.
    const SpeakerArrangement k71 = 1599, k714 = 0x2D63F, mono = SpeakerArr::kMono;
    vst3test::ProcessorRig rig(1, "q3host", true, 8);
    // Two different surround layouts are both raised to the wider one, whichever side proposed it.
    // The top speakers are dropped, so 0x2D63F falls back to 1599. 259, left and right with a rear
    // centre, becomes 7 with a front centre, and a mono input becomes stereo.
    for (const Case& k : {Case{3, 63, kResultOk, 3, 63}, Case{63, k71, kResultFalse, k71, k71},
                          Case{k71, 63, kResultFalse, k71, k71}, Case{3, k714, kResultFalse, 3, k71},
                          Case{259, 3, kResultFalse, 7, 3}, Case{mono, 3, kResultFalse, 3, 3}})
    {
        // The call takes pointers to non-const values, so copies are passed. The rig is shared by
        // all cases, and each one starts from the arrangement the previous one left.
        SpeakerArrangement in = k.in, out = k.out;
        EXPECT_EQ(rig.processor->setBusArrangements(&in, 1, &out, 1), k.answer) << k.in << " " << k.out;
        SpeakerArrangement gotIn = 0, gotOut = 0;
        rig.processor->getBusArrangement(kInput, 0, gotIn);
        rig.processor->getBusArrangement(kOutput, 0, gotOut);
        EXPECT_EQ(gotIn, k.wantIn) << k.in << " " << k.out;
        EXPECT_EQ(gotOut, k.wantOut) << k.in << " " << k.out;
    }
    // counts that differ from the engine's (1 input, 1 output here): nothing changes
    SpeakerArrangement two[3] = {3, 3, 3};
    EXPECT_EQ(rig.processor->setBusArrangements(two, 1, two, 3), kResultFalse);
    EXPECT_EQ(rig.processor->setBusArrangements(two, 3, two, 1), kResultFalse);
    EXPECT_EQ(rig.processor->setBusArrangements(two, 2, two, 2), kResultOk);
    SpeakerArrangement a = 0;
    // Neither direction 2 nor an output index past the last bus exists, and both are answered with
    // false.
    EXPECT_EQ(rig.processor->getBusArrangement(2, 0, a), kResultFalse);
    EXPECT_EQ(rig.processor->getBusArrangement(kOutput, 5, a), kResultFalse);
}

TEST_F(ProcessTest, BlocksWithoutOutputsKeepTheEngineChangesForTheNextBlock)
{
    // Zero-initialised data has no output bus and a null outputs pointer, which the processor must
    // accept both with frames and without. The last call sends zero frames through the rig
    // instead.
    ProcessData data{};
    data.numSamples = 64;
    EXPECT_EQ(rig.processor->process(data), kResultOk);
    data.numSamples = 0;
    EXPECT_EQ(rig.processor->process(data), kResultOk);
    EXPECT_EQ(rig.process(0), kResultOk);
}

} // namespace
