// Event translation through process: what reaches the engine's event chain for each CLAP event,
// the transport, blocks of zero frames, events out of range and program changes.

#include "ClapTestHost.h"
#include "Engine/Meters/HB_NoteCount.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Render/HB_GlobalData.h"
#include "HB_CLAP_Entry.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ParameterProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Sits first in the engine's event chain and records what the render delivers.
struct EventSpy : HB_MidiEventChain
{
    // Stores a copy, so the tests can inspect the event after the block is over, and returns false
    // so that the spy does not claim the event as handled.
    bool handleEvent(HB_MidiEvent* event, uint32_t*) override
    {
        events.push_back(*event);
        return false;
    }
    // Grows until the test ends; no test empties it, so the counts cover everything since SetUp
    // linked the spy.
    std::vector<HB_MidiEvent> events;
    // Keeps the order of arrival, which the tests rely on when they index the result.
    std::vector<HB_MidiEvent> ofType(int32_t type) const
    {
        std::vector<HB_MidiEvent> found;
        for (const HB_MidiEvent& e : events)
            if (e.type == type) found.push_back(e);
        return found;
    }
};

// Gives each test a created and activated plug-in at 48 kHz, with blocks of up to 1024 frames, and
// a spy at the head of the engine's event chain. The spy is linked after the warm-up blocks, so
// their events are not recorded.
struct EventsTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(clap_entry.init("Quenta3.clap"));
        rig = std::make_unique<claptest::PluginRig>(clap_entry);
        ASSERT_TRUE(rig->create());
        ASSERT_TRUE(rig->activate(48000.0, 1024));
        rig->play(256 * 4, 256);
        // The spy must take over the old head before it becomes the head itself. In the other
        // order it would be given its own address as its successor, and the chain would loop.
        spy.setNextMidiChain(rig->engine()->getNextMidiChain());
        rig->engine()->setNextMidiChain(&spy);
    }
    // the patch's voice count, CLAP_INVALID_ID if the plug-in lists none
    clap_id voiceCountId() const
    {
        const auto* params = rig->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
        clap_param_info p{};
        // The walk ends when get_info refuses the index. Both name and module must match, since a
        // parameter name alone need not be unique.
        for (uint32_t i = 0; params->get_info(rig->plugin, i, &p); ++i)
            if (std::string(p.name) == "Voices" && std::string(p.module) == "Logic1") return p.id;
        return CLAP_INVALID_ID;
    }
    void TearDown() override
    {
        // The engine holds a plain pointer to the spy, so the old chain is put back while the
        // engine still exists. The rig then goes before deinit, because its plug-in came from the
        // entry.
        rig->engine()->setNextMidiChain(spy.getNextMidiChain());
        rig.reset();
        clap_entry.deinit();
    }
    // the block, then one more so that events delayed into the next block arrive
    void run(const claptest::InputEvents& in)
    {
        rig->process(256, in);
        rig->process(256);
    }
    EventSpy spy;
    std::unique_ptr<claptest::PluginRig> rig;
};

} // namespace

TEST_F(EventsTest, NoteVelocitiesAreScaledAndLimited)
{
    claptest::InputEvents in;
    // 0.001 * 127 is about 0.13 and is raised to 1. A velocity of 0 would turn the note-on into a
    // release, because that is how a note-off travels in this chain.
    in.noteOn(0, 60, 0.001);
    in.noteOn(1, 62, 1.0);
    in.noteOn(2, 64, 7.0);
    // NaN must end at the lower limit of 1 like a very quiet note, not reach the engine as it is.
    in.noteOn(3, 66, std::nan(""), 3);
    run(in);
    const auto ons = spy.ofType(kMidiEventNoteOn);
    ASSERT_EQ(ons.size(), 4u);
    EXPECT_EQ(ons[0].field2, 1.f);
    EXPECT_EQ(ons[1].field2, 127.f);
    EXPECT_EQ(ons[2].field2, 127.f);
    EXPECT_EQ(ons[3].field2, 1.f);
    EXPECT_EQ(ons[3].id, 3);
    EXPECT_EQ(rig->output.count(CLAP_EVENT_NOTE_ON), 4u); // echoed to the host
}

TEST_F(EventsTest, ChannelsAndKeysOutOfRangeAreLimited)
{
    claptest::InputEvents in;
    // The key comes before the velocity and the channel last: key 200 on channel 40 becomes key
    // 127 on channel 15, and key -5 on channel -3 becomes 0 on 0.
    in.noteOn(0, 200, 0.5, 40);
    in.noteOn(1, -5, 0.5, -3);
    in.noteOff(2, 300, 99); // a note-off channel of 16 or more reaches the engine limited too
    run(in);
    const auto notes = spy.ofType(kMidiEventNoteOn);
    // Three, not two: a note-off reaches the chain as a note-on event with velocity 0.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].id, 15);
    EXPECT_EQ(notes[0].field1, 127.f);
    EXPECT_EQ(notes[1].id, 0);
    EXPECT_EQ(notes[1].field1, 0.f);
    EXPECT_EQ(notes[2].id, 15);
    EXPECT_EQ(notes[2].field1, 127.f);
    EXPECT_EQ(notes[2].field2, 0.f);
}

TEST_F(EventsTest, AWildcardNoteOffReleasesEveryChannel)
{
    claptest::InputEvents in;
    // Key and channel are both -1, CLAP's wildcard. One event becomes sixteen, one all-sound-off
    // for each channel in ascending order, with the channel in the id field.
    in.noteOff(0, -1, -1);
    run(in);
    const auto releases = spy.ofType(kMidiEventAllSoundOff);
    ASSERT_EQ(releases.size(), 16u);
    for (int32_t c = 0; c < 16; ++c)
        EXPECT_EQ(releases[static_cast<size_t>(c)].id, c);
}

TEST_F(EventsTest, ExpressionsMidiAndUnknownEvents)
{
    claptest::InputEvents in;
    // 1.5 lies outside the range for brightness. The value still reaches the engine unchanged; the
    // only reaction is the log line checked below.
    clap_event_note_expression bright{{sizeof(bright), 0, 0, CLAP_EVENT_NOTE_EXPRESSION, 0},
                                      CLAP_NOTE_EXPRESSION_BRIGHTNESS,
                                      -1,
                                      0,
                                      2,
                                      60,
                                      1.5};
    in.add(bright);
    // Status 0x93 is a note-on for channel 3. MIDI velocity is already on the 0 to 127 scale, so
    // 100 arrives as 100 without the scaling that CLAP notes get.
    clap_event_midi midi{{sizeof(midi), 1, 0, CLAP_EVENT_MIDI, 0}, 0, {0x93, 70, 100}};
    in.add(midi);
    // Status 0x83 is a note-off for channel 3. Its release velocity of 64 does not arrive; field2
    // must be 0, which marks the release.
    clap_event_midi off{{sizeof(off), 2, 0, CLAP_EVENT_MIDI, 0}, 0, {0x83, 70, 64}};
    in.add(off);
    // The type number equals that of a note-on, so only the check of the space id keeps this event
    // out.
    clap_event_header foreign{sizeof(foreign), 3, 77, CLAP_EVENT_NOTE_ON, 0}; // another event space
    in.add(foreign);
    clap_event_header unknown{sizeof(unknown), 4, 0, 200, 0};
    in.add(unknown);
    clap_event_header truncated{sizeof(truncated), 5, 0, CLAP_EVENT_NOTE_ON, 0}; // too short for a note
    in.add(truncated);
    LogCapture log;
    run(in);
    const auto brightness = spy.ofType(kMidiEventNoteBrightness);
    ASSERT_EQ(brightness.size(), 1u);
    EXPECT_EQ(brightness[0].field2, 1.5f);
    EXPECT_TRUE(log.contains("CLAP_NOTE_EXPRESSION_BRIGHTNESS > 1.0 or < 0.0"));
    const auto notes = spy.ofType(kMidiEventNoteOn);
    // Just the two raw MIDI messages: the foreign, the unknown and the truncated event must leave
    // no note behind.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].id, 3);
    EXPECT_EQ(notes[0].field2, 100.f);
    EXPECT_EQ(notes[1].field2, 0.f);
}

TEST_F(EventsTest, WithoutTransportTheBlockPlaysAt110BeatsPerMinute)
{
    rig->process(64);
    // The reference is read again after the second block, so it shows the engine's current values
    // without another call.
    const globalData& g = *rig->engine()->getGlobalData();
    EXPECT_EQ(g.tempo, 110.0);
    EXPECT_EQ(g.quartersPerBar, 4.f);
    clap_event_transport t{};
    // The flags tell the plug-in which transport fields hold valid data; tempo and time signature
    // each need their own.
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    t.tempo = 93.0;
    t.tsig_num = 6;
    t.tsig_denom = 8;
    rig->process(64, claptest::InputEvents(), &t);
    EXPECT_EQ(g.tempo, 93.0);
    // Quarters per bar are 4 * numerator / denominator: 4 * 6 / 8 = 3.
    EXPECT_EQ(g.quartersPerBar, 3.f);
}

TEST_F(EventsTest, AZeroFrameBlockContinuesWithoutRendering)
{
    const uint64_t before = rig->engine()->getSamplesRendered();
    claptest::InputEvents in;
    in.noteOn(0, 60);
    EXPECT_EQ(rig->process(0, in), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(rig->engine()->getSamplesRendered(), before);
    EXPECT_TRUE(spy.events.empty());
}

TEST_F(EventsTest, AProgramChangeIsLeftToTheMainThread)
{
    claptest::InputEvents in;
    // 0xC0 is a program change on channel 0, here to program 5.
    clap_event_midi program{{sizeof(program), 0, 0, CLAP_EVENT_MIDI, 0}, 0, {0xC0, 5, 0}};
    in.add(program);
    rig->process(256, in);
    EXPECT_TRUE(rig->host.rescans.empty());
    // the host's timer is the main thread's tick: the request is taken there
    const auto* timer = rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    ASSERT_NE(timer, nullptr);
    timer->on_timer(rig->plugin, 7);
    EXPECT_TRUE(rig->host.rescans.empty()); // no MIDI bank: nothing loaded, nothing to tell
}

TEST_F(EventsTest, RefusedOutputEventsAreCounted)
{
    rig->output.refuse = true;
    claptest::InputEvents in;
    in.noteOn(0, 60);
    in.noteOff(10, 60);
    rig->process(256, in);
    // Read before the ticks below, because the log line must quote this very number.
    const uint64_t dropped = rig->object()->getDroppedOutputEvents();
    EXPECT_GE(dropped, 2u); // the two echoes, and whatever the engine sent back
    LogCapture log;
    const auto* timer = rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    timer->on_timer(rig->plugin, 7);
    rig->object()->mainThreadTick(rig->object()); // as the engine's idle timer does
    EXPECT_TRUE(
        log.contains("CLAP: the host's output event list refused " + std::to_string(dropped) + " events"));
}

TEST_F(EventsTest, RandomEventStreamsGiveFiniteBoundedOutput)
{
    // The fixed seed repeats the same stream on each run, so a failure can be reproduced.
    std::mt19937 random(5);
    for (int block = 0; block < 60; ++block)
    {
        // 1 to 700 frames, within the 1024 the plug-in was activated for.
        const uint32_t frames = 1 + random() % 700;
        claptest::InputEvents in;
        uint32_t time = 0;
        for (int k = random() % 6; k > 0; --k)
        {
            // Times rise or stay equal and are capped at the last frame, so this test sends no
            // late or unordered events; those have a test of their own.
            time = std::min<uint32_t>(frames - 1, time + random() % 100);
            // Keys run from -16 to 143 and channels from -2 to 17, so both go past their legal
            // ranges at either end.
            const auto key = static_cast<int16_t>(static_cast<int>(random() % 160) - 16);
            const auto channel = static_cast<int16_t>(static_cast<int>(random() % 20) - 2);
            if (random() % 2)
                in.noteOn(time, key, (random() % 1000) / 999.0, channel);
            else
                in.noteOff(time, key, channel);
            // Ids up to 2999 may or may not name a parameter, and values run from -50 to 149.9.
            // The output must stay finite and bounded either way.
            if (random() % 4 == 0)
                in.param(time, static_cast<clap_id>(random() % 3000), (random() % 2000) / 10.0 - 50.0);
        }
        ASSERT_EQ(rig->process(frames, in), CLAP_PROCESS_CONTINUE);
        for (float s : rig->left)
        {
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_LT(std::fabs(s), 16.f);
        }
    }
}

TEST_F(EventsTest, EventsOutOfOrderArriveAndEventsPastTheBlockDoNot)
{
    claptest::InputEvents in;
    in.noteOn(200, 60);
    in.noteOn(10, 62);   // earlier than the one before it
    // Frame 5000 is also past the second block that run adds, which ends at frame 512, so the note
    // does not arrive later either.
    in.noteOn(5000, 64); // past the block
    LogCapture log;
    run(in);
    const auto ons = spy.ofType(kMidiEventNoteOn);
    ASSERT_EQ(ons.size(), 2u);
    // The events keep the order in which they were sent, not the order of their times. The log
    // line names the late one by index and time: event 1 at 10.
    EXPECT_EQ(ons[0].field1, 60.f);
    EXPECT_EQ(ons[1].field1, 62.f);
    EXPECT_TRUE(log.contains("HB_CLAP_Plugin::HB_CLAP_EventQueue: out of order event 1 - 10"));
}

TEST_F(EventsTest, EndedNotesAndEngineChangesGoBackToTheHost)
{
    rig->readyToPlay();
    claptest::InputEvents on;
    on.noteOn(0, 61, 0.9, 2);
    rig->process(256, on);
    claptest::InputEvents off;
    off.noteOff(0, 61, 2);
    // Three seconds at 48 kHz leave time for the release to die away, since the end of a note is
    // reported once it has stopped sounding, not at the note-off.
    rig->play(48000 * 3, 256, off);
    ASSERT_GE(rig->output.count(CLAP_EVENT_NOTE_END), 1u);
    for (size_t i = 0; i < rig->output.size(); ++i)
        if (rig->output.at(i)->type == CLAP_EVENT_NOTE_END)
        {
            // The cast is valid only after the type check above; note ends use the same struct as
            // note-ons.
            const auto* end = reinterpret_cast<const clap_event_note*>(rig->output.at(i));
            EXPECT_EQ(end->key, 61);
            EXPECT_EQ(end->channel, 2);
        }

    // a change inside the engine reaches the host as a value it must not record
    const auto* params = rig->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    clap_param_info p{};
    uint32_t i = 0;
    while (params->get_info(rig->plugin, i, &p) && !(p.flags & CLAP_PARAM_IS_AUTOMATABLE))
        ++i;
    // The host's id is the published number, while the callback below takes the engine's own
    // paramNumber, so the descriptor is looked up to get from one to the other.
    const HB_parameter* d = rig->engine()->getParamInfo(static_cast<int32_t>(p.id), true);
    ASSERT_NE(d, nullptr);
    const size_t before = rig->output.count(CLAP_EVENT_PARAM_VALUE);
    // the first 1.5 seconds after init (the instance's own start-up) stay quiet; a slow run can
    // cross that time between the change and the block
    const double startedAt = rig->object()->secondsSinceInit();
    HB_CLAP_Plugin::audioManHostCallback(1, d->paramNumber, rig->object()); // from the main thread: queued
    rig->process(64);
    // Time is read after the block: if it is still quiet now, it was quiet throughout, and no
    // event may have come out. If the limit has passed meanwhile, either result is right and
    // nothing is checked.
    if (rig->object()->secondsSinceInit() < HB_CLAP_Plugin::kQuietSecondsAfterInit)
    {
        EXPECT_EQ(rig->output.count(CLAP_EVENT_PARAM_VALUE), before);
    }
    // Sends the change again only if the first one began in the quiet time and was held back. If
    // it did get out, a second one would make the count before + 2 and fail the check below.
    if (startedAt < HB_CLAP_Plugin::kQuietSecondsAfterInit && rig->output.count(CLAP_EVENT_PARAM_VALUE) == before)
    {
        // Waits for the rest of the quiet time plus 0.05 s: at 0.9 s that is 1.5 - 0.9 + 0.05 =
        // 0.65 s.
        std::this_thread::sleep_for(std::chrono::duration<double>(HB_CLAP_Plugin::kQuietSecondsAfterInit -
                                                                  rig->object()->secondsSinceInit() + 0.05));
        HB_CLAP_Plugin::audioManHostCallback(1, d->paramNumber, rig->object());
        rig->process(64);
    }
    ASSERT_EQ(rig->output.count(CLAP_EVENT_PARAM_VALUE), before + 1);
    const auto* value =
        reinterpret_cast<const clap_event_param_value*>(rig->output.at(rig->output.size() - 1));
    EXPECT_EQ(value->param_id, p.id);
    EXPECT_EQ(value->header.flags, CLAP_EVENT_DONT_RECORD);
}

TEST_F(EventsTest, ModulationReachesAModulatorButNeitherTheValueNorTheState)
{
    HB_AudioMan* engine = rig->engine();
    const HB_parameter* cut = engine->findParameter("Filter1", "Cut");
    ASSERT_TRUE(cut && cut->publishedNumber >= 0);
    const auto* params = rig->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    const clap_id id = static_cast<clap_id>(cut->publishedNumber);
    auto modulate = [&](double amount)
    {
        claptest::InputEvents in;
        // The four -1 are wildcards for note id, port, channel and key, so the modulation applies
        // to every note.
        in.add(clap_event_param_mod{
            {sizeof(clap_event_param_mod), 0, 0, CLAP_EVENT_PARAM_MOD, 0}, id, nullptr, -1, -1, -1, -1, amount});
        rig->process(256, in);
        rig->play(256 * 4, 256);
    };
    // Finds the modulator by the parameter it targets. The pointer belongs to the engine; the test
    // only compares and reads it.
    auto modulatorOfCutoff = [&]() -> HB_ParaMod*
    {
        for (HB_ParaMod* m : engine->getMainLoopCircuit()->getParaModList()->modulators)
            if (m->getTargetParameter(0) == cut->paramNumber) return m;
        return nullptr;
    };
    // The base value is set and played in before the state is saved, so that a later difference in
    // the state could not come from this change.
    engine->setParameterValue(cut->paramNumber, false, 20.f);
    rig->play(256 * 4, 256);
    const std::vector<char> state = rig->save();
    // Modulation is per note here, so a note is held before the first amount is sent.
    claptest::InputEvents notes;
    notes.noteOn(0, 48, 1.0);
    rig->play(256 * 4, 256, notes);

    modulate(70.0);
    HB_ParaMod* modulator = modulatorOfCutoff();
    ASSERT_NE(modulator, nullptr) << "a per-note modulator took the cutoff";
    ASSERT_EQ(modulator->getValues().size(), 1u);
    EXPECT_EQ(modulator->getValues()[0].value, 70.f);
    EXPECT_EQ(modulator->getValues()[0].key, -1) << "every key";
    double during = 0.0;
    ASSERT_TRUE(params->get_value(rig->plugin, id, &during));
    // The 70 sent as modulation must not show: the host still reads the 20 set above.
    EXPECT_EQ(during, 20.0) << "what the host reads back";
    EXPECT_EQ(rig->save(), state) << "what the state saves";

    modulate(0.0); // ends it: dropped at the next tick's purge
    modulate(0.0);
    // The modulator stays assigned to the cutoff after its modulation ends. Whether the ended
    // entry has been purged yet is left open, so an empty list and a value of 0 both pass.
    ASSERT_EQ(modulatorOfCutoff(), modulator);
    EXPECT_TRUE(modulator->getValues().empty() || modulator->getValues()[0].value == 0.f);
}

TEST_F(EventsTest, ModulationOfAnUnknownParameterIsReported)
{
    claptest::InputEvents in;
    clap_event_param_mod mod{
        {sizeof(mod), 0, 0, CLAP_EVENT_PARAM_MOD, 0}, 0x7FFFFFF0, nullptr, -1, -1, -1, -1, 0.5};
    in.add(mod);
    rig->process(64, in);
    // This report goes through the host's own log, so the host is asked and no LogCapture is
    // needed.
    EXPECT_TRUE(rig->host.logged("host automating unknown parameter"));
}

// A note that ends because the patch's voice count falls under the notes held reaches the host
// with the note id, port, channel and key it started with, as do the others at their note-off.
TEST_F(EventsTest, NotesEndedByFewerVoicesReportTheirIds)
{
    rig->readyToPlay();
    const clap_id voices = voiceCountId();
    ASSERT_NE(voices, CLAP_INVALID_ID);
    claptest::InputEvents on;
    // Ids 11 to 14 go with keys 60 to 63 on channel 5. The fixed distance lets the loop below work
    // out the key from the id: 13 gives 60 + 13 - 11 = 62.
    for (int16_t k = 0; k < 4; ++k)
        on.add(clap_event_note{{sizeof(clap_event_note), 0, 0, CLAP_EVENT_NOTE_ON, 0},
                               11 + k,
                               0,
                               5,
                               static_cast<int16_t>(60 + k),
                               0.8});
    rig->process(256, on);
    rig->play(4096, 256);
    claptest::InputEvents fewer;
    // One voice for four held notes forces some to end before any note-off.
    fewer.param(0, voices, 1.0);
    rig->play(48000, 256, fewer);
    claptest::InputEvents off;
    // With note id and key at -1 this releases whatever is still held on channel 5.
    off.add(clap_event_note{{sizeof(clap_event_note), 0, 0, CLAP_EVENT_NOTE_OFF, 0}, -1, 0, 5, -1, 0.0});
    rig->play(48000 * 3, 256, off);
    std::map<int32_t, int> ended;
    for (size_t i = 0; i < rig->output.size(); ++i)
        if (rig->output.at(i)->type == CLAP_EVENT_NOTE_END)
        {
            const auto* end = reinterpret_cast<const clap_event_note*>(rig->output.at(i));
            EXPECT_EQ(end->key, 60 + end->note_id - 11) << end->note_id;
            EXPECT_EQ(end->channel, 5);
            EXPECT_EQ(end->port_index, 0);
            ++ended[end->note_id];
        }
    // Each id exactly once: a note that ended for lack of a voice must not be reported again at
    // the note-off.
    EXPECT_EQ(ended, (std::map<int32_t, int>{{11, 1}, {12, 1}, {13, 1}, {14, 1}}));
}

// Of the notes held on one channel and key, the voices sounding there hold the youngest: a note
// ends once fewer voices sound its channel and key than there are younger notes on them, whatever
// other channels and keys hold.
TEST_F(EventsTest, RepeatedKeysEndTheirOlderNotesOnly)
{
    struct HeldNote
    {
        int32_t id;
        int16_t channel, key;
    };
    struct Case
    {
        const char* name;
        double voices;
        std::vector<HeldNote> notes; // started in this order, one block apart
        std::set<int32_t> endedWhileHeld;
    };
    // In the fourth case the third note needs a voice while both are taken. Key 60 then has one
    // voice left for notes 1 and 3, and the younger keeps it, so 1 ends; note 2 on key 61 is
    // untouched. In the last case the same happens on two keys, which ends 1 and 2.
    const Case cases[] = {
        {"a key thrice, two voices: the oldest", 2.0, {{1, 0, 60}, {2, 0, 60}, {3, 0, 60}}, {1}},
        {"a key thrice, a voice each: none", 3.0, {{1, 0, 60}, {2, 0, 60}, {3, 0, 60}}, {}},
        {"the key on another channel counts apart", 3.0, {{1, 0, 60}, {2, 1, 60}, {3, 0, 60}}, {}},
        {"another key between them", 2.0, {{1, 0, 60}, {2, 0, 61}, {3, 0, 60}}, {1}},
        {"two keys twice, two voices", 2.0, {{1, 3, 60}, {2, 3, 62}, {3, 3, 60}, {4, 3, 62}}, {1, 2}},
    };
    const clap_id voices = voiceCountId();
    ASSERT_NE(voices, CLAP_INVALID_ID);
    rig->readyToPlay();
    const auto note = [](uint16_t type, int32_t id, int16_t channel, int16_t key) {
        return clap_event_note{{sizeof(clap_event_note), 0, 0, type, 0}, id, 0, channel, key, 0.8};
    };
    // Counts ends from a given output index on, so a case does not see those of earlier cases.
    // Counting instead of collecting ids lets a note reported twice show up.
    const auto ended = [&](size_t from)
    {
        std::map<int32_t, int> ids;
        for (size_t i = from; i < rig->output.size(); ++i)
            if (rig->output.at(i)->type == CLAP_EVENT_NOTE_END)
                ++ids[reinterpret_cast<const clap_event_note*>(rig->output.at(i))->note_id];
        return ids;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        claptest::InputEvents count;
        count.param(0, voices, c.voices);
        // The cases share one engine, so the new voice count is played in before from is taken and
        // the first note starts.
        rig->play(4096, 256, count);
        const size_t from = rig->output.size();
        for (const HeldNote& n : c.notes)
        {
            claptest::InputEvents on;
            on.add(note(CLAP_EVENT_NOTE_ON, n.id, n.channel, n.key));
            // The time between the starts gives the notes a clear order of age, which decides
            // which of them ends.
            rig->play(2048, 256, on);
        }
        rig->play(24000, 256);
        std::set<int32_t> endedWhileHeld;
        for (const auto& [id, times] : ended(from))
        {
            endedWhileHeld.insert(id);
            EXPECT_EQ(times, 1) << id;
        }
        EXPECT_EQ(endedWhileHeld, c.endedWhileHeld);
        claptest::InputEvents off;
        // These are the channels the cases use. A case on another channel must be added here, or
        // its notes would stay held into the next case.
        for (int16_t channel : {0, 1, 3})
            off.add(note(CLAP_EVENT_NOTE_OFF, -1, channel, -1));
        rig->play(48000 * 3, 256, off);
        std::map<int32_t, int> all;
        for (const HeldNote& n : c.notes)
            all[n.id] = 1;
        // Taken over the whole case, each note ends exactly once, either while held or after the
        // note-off.
        EXPECT_EQ(ended(from), all);
    }
}

// A pass may rest while the counts' stamp and the host's notes stand; a new note, moved counts
// or counts of no stamp each still end the notes they should. The engine asks a counter whose
// counts and stamp the test sets, so that no voice moves them meanwhile.
TEST_F(EventsTest, NoteEndsFollowEveryNoteAndEveryStampedCount)
{
    // Stands in for the engine's voices: counts are looked up by key for channel 0, and other
    // channels or missing keys give 0. Releases change nothing, so counts and stamp move only when
    // a step sets them.
    struct FixedCounts : iNoteCountOperator
    {
        std::map<int32_t, int32_t> voices; // by key, channel 0
        uint64_t stamp = 0;
        int32_t getNoteCount(int16_t channel, int16_t key) override
        {
            const auto found = voices.find(key);
            return channel == 0 && found != voices.end() ? found->second : 0;
        }
        void noteReleased(int16_t, int16_t) override {}
        uint64_t getCountsStamp() override { return stamp; }
    } fixed;
    HB_MultiChannelMIDI_NoteCount counter;
    counter.setup(&fixed, 16);
    // The engine's own counter is kept and put back at the end, because the replacement is a local
    // object that is gone before the fixture takes the engine down.
    HB_MultiChannelMIDI_NoteCount* own = rig->engine()->getNoteCounter();
    rig->engine()->setNoteCounter(&counter);
    struct Step
    {
        const char* name;
        std::vector<std::pair<int32_t, int16_t>> started; // note id, key
        std::map<int32_t, int32_t> voices;
        uint64_t stamp;
        std::set<int32_t> ended;
    };
    // The steps build on each other, since no note-off is sent. Step two keeps stamp 7, so only
    // the new note can cause the pass that ends 3. Step three drops key 62 under stamp 8 and ends
    // 2. The last two both have stamp 0, which must not be taken as unchanged, or note 1 would not
    // end when its voice goes.
    const Step steps[] = {
        {"two notes, a voice each", {{1, 60}, {2, 62}}, {{60, 1}, {62, 1}}, 7, {}},
        {"a note no voice takes, the counts and stamp as they were", {{3, 64}}, {{60, 1}, {62, 1}}, 7, {3}},
        {"a voice gone under a new stamp", {}, {{60, 1}}, 8, {2}},
        {"counts of no stamp", {}, {{60, 1}}, 0, {}},
        {"and a voice gone, still of no stamp", {}, {}, 0, {1}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        claptest::InputEvents on;
        for (const auto& [id, key] : step.started)
            on.add(
                clap_event_note{{sizeof(clap_event_note), 0, 0, CLAP_EVENT_NOTE_ON, 0}, id, 0, 0, key, 0.8});
        // Counts and stamp must be in place before the blocks run, because the engine asks for
        // them while it processes.
        fixed.voices = step.voices;
        fixed.stamp = step.stamp;
        const size_t from = rig->output.size();
        rig->play(256 * 4, 256, on);
        std::set<int32_t> ended;
        for (size_t i = from; i < rig->output.size(); ++i)
            if (rig->output.at(i)->type == CLAP_EVENT_NOTE_END)
                ended.insert(reinterpret_cast<const clap_event_note*>(rig->output.at(i))->note_id);
        EXPECT_EQ(ended, step.ended);
    }
    rig->engine()->setNoteCounter(own);
}
