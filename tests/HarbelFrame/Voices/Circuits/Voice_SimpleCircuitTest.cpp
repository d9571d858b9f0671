/*
 * Drives a buffered voice circuit through a test rig and checks what it reports: modulation
 * outputs and labels, the voice count parameter, note queries, note counts, host callbacks and
 * controller ramps. Notes and MIDI events enter through the rig, render() moves the circuit on by
 * a sub-block, and results are read back from the circuit, its note counter, the voice logic or
 * the callbacks the engine recorded. Tests that play notes call engage() first, because before it
 * the voice queries answer that there is no voice. Note counts can be asked of the counter
 * directly or through the forwarder the engine holds, and both ways must agree.
 */
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Patch/HB_ModSourceName.h"
#include "TestSupport.h"
#include "Voice_SimpleCircuitTestRig.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using simplevoicetest::Circuit;
using simplevoicetest::RigEngine;
using simplevoicetest::SimpleVoiceRig;

namespace
{

// Puts each note half a semitone above its number, so a pitch that came through the provider can't
// be mistaken for the plain note number.
class FixedTuning : public IMicroTuningProvider
{
  public:
    float getNotePitch(int32_t note) noexcept override { return static_cast<float>(note) + 0.5f; }
};

// Packs two halves into one flags word: descriptor(65, 2) is 65 * 65536 + 2 = 4259842. The low
// half is not masked, so it must stay below 65536 or it would spill into the high one.
uint32_t descriptor(uint32_t high, uint32_t low)
{
    return (high << 16) | low;
}

// A rig whose idle voices have reported themselves finished (the tone ends a voice after 8
// quiet sub-blocks), so that only voices playing a note count as sounding.
struct SettledRig : SimpleVoiceRig
{
    SettledRig()
    {
        // The tone has to be in place before the voices run, since it is what reports a quiet
        // voice as finished.
        addTone();
        engage();
        settle();
    }
    void settle()
    {
        // Nine sub-blocks are one more than the eight quiet ones the tone waits for.
        for (int i = 0; i < 9; ++i)
            render();
    }
};

} // namespace

TEST(VoiceSimpleCircuit, ProducesFiveOutputsInListOrder)
{
    SimpleVoiceRig rig;
    Circuit& c = *rig.circuit;
    EXPECT_EQ(c.getNumModulationOutputs(), 5);
    EXPECT_EQ(c.getNumModulationSections(), 5);
    // Indexed by kind, holding the output position or -1 for a kind that is not produced.
    // Positions close up over the gaps: kind 4 has no output, so kind 5 lands on output 4.
    const int32_t expected[Circuit::kNumKinds] = {0, 1, 2, 3, -1, 4, -1, -1, -1, -1, -1};
    for (int32_t kind = 0; kind < Circuit::kNumKinds; ++kind)
        EXPECT_EQ(c.getKindOutput(kind), expected[kind]) << "kind " << kind;
    // Kinds outside the table on either side get the same -1 as a kind without an output.
    EXPECT_EQ(c.getKindOutput(-1), -1);
    EXPECT_EQ(c.getKindOutput(99), -1);
}

TEST(VoiceSimpleCircuit, LabelsNameTheKindOfEachOutput)
{
    SimpleVoiceRig rig;
    // These are output positions, not kinds, so Pressure is asked for as 4 although its kind is 5.
    // A position without an output falls back to the circuit's name followed by the number asked
    // for.
    const struct
    {
        int32_t output;
        const char* label;
        uint32_t flags;
    } cases[] = {
        {0, "KeyFollow", descriptor(0, 13)},
        {1, "Gate", descriptor(65, 2)},
        {2, "Trigger", descriptor(10, 2)},
        {3, "Velocity", descriptor(3, 0)},
        {4, "Pressure", descriptor(4, 10)},
        {5, "Voice: Voice Circuit 5", descriptor(10, 0)},
        {-1, "Voice: Voice Circuit -1", descriptor(10, 0)}, // never the kinds that are not produced
    };
    for (const auto& c : cases)
    {
        HB_ModSourceName label{};
        rig.circuit->getModulationSourceLabel(c.output, &label);
        EXPECT_STREQ(label.label, c.label) << "output " << c.output;
        EXPECT_EQ(label.flags, c.flags) << "output " << c.output;
        EXPECT_EQ(label.valueCount, 1);
    }
}

TEST(VoiceSimpleCircuit, WithAllKindsEveryKindHasItsLabel)
{
    // With the second argument true no kind is left out, so output and kind numbers coincide and
    // Pressure moves from output 4 to 5.
    SimpleVoiceRig rig(16, true);
    const char* const labels[] = {"KeyFollow",   "Gate",   "Trigger",   "Velocity",   "Release", "Pressure",
                                  "Voice Index", "Random", "Alternate", "Hold Pedal", "Constant"};
    // Must exist before the loop, because the message about Random is logged while its label is
    // being read.
    LogCapture log;
    for (int32_t output = 0; output < Circuit::kNumKinds; ++output)
    {
        HB_ModSourceName label{};
        rig.circuit->getModulationSourceLabel(output, &label);
        EXPECT_STREQ(label.label, labels[output]);
    }
    EXPECT_TRUE(log.contains("Random queried"));
}

TEST(VoiceSimpleCircuit, NumVoicesFollowsTheVoiceCount)
{
    SimpleVoiceRig rig(16);
    Circuit& c = *rig.circuit;
    // The voice count is the last parameter, so its index plus one is both the parameter count and
    // the first invalid index, which is used below to check the null answers.
    EXPECT_EQ(c.getNumParameters(), c.getNVoicesIndex() + 1);
    const HB_parameter* info = c.getParamInfo(c.getNVoicesIndex());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->shortName, "NVoices");
    EXPECT_STREQ(info->longName, "Num Voices");
    EXPECT_EQ(info->type & 0xff, 0u);
    EXPECT_EQ(info->minValue, 1.f);
    EXPECT_EQ(info->maxValue, 16.f);
    EXPECT_EQ(info->defaultValue, 16.f);
    EXPECT_EQ(info->flags, 0x1000084u);
    EXPECT_EQ(info->revision, 16279);
    EXPECT_EQ(c.getParamInfo(c.getNVoicesIndex() + 1), nullptr);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(c.getOptionNames(c.getNVoicesIndex(), &names), 0);
    // The qualified call asks the base class for its own size, so this pins down just what the
    // circuit adds. Changing the data the circuit reports changes the 140.
    EXPECT_EQ(c.getDataSize(), c.HB_CircuitObject::getDataSize() + 140);
}

TEST(VoiceSimpleCircuit, NumVoicesSetsTheLogicsPolyphony)
{
    SimpleVoiceRig rig(16);
    rig.engage();
    Circuit& c = *rig.circuit;
    const struct
    {
        // Values are rounded to the nearest whole number and then held between 1 and the rig's 16
        // voices: 7.6 gives 8 and 7.4 gives 7, while 0 and -3 end at 1 and 40 at 16.
        float value;
        int32_t polyphony;
    } cases[] = {{7.6f, 8}, {7.4f, 7}, {1.f, 1}, {0.f, 1}, {40.f, 16}, {-3.f, 1}};
    for (const auto& k : cases)
    {
        int32_t index = c.getNVoicesIndex();
        float value = k.value;
        c.parameterChanged(&index, &value, nullptr);
        EXPECT_EQ(rig.logic->polyphony, k.polyphony) << k.value;
    }
    // The loop left 1 here, and clamping could only give 1 or 16 for a value off the scale.
    // Starting from 5 therefore shows that a NaN leaves the polyphony alone instead of being
    // converted.
    rig.logic->polyphony = 5;
    int32_t index = c.getNVoicesIndex();
    float nan = std::numeric_limits<float>::quiet_NaN();
    c.parameterChanged(&index, &nan, nullptr);
    EXPECT_EQ(rig.logic->polyphony, 5);
}

TEST(VoiceSimpleCircuit, ANewLogicGetsTheStoredNumVoices)
{
    SimpleVoiceRig rig(16);
    rig.engage();
    Circuit& c = *rig.circuit;
    // Writing through the pointer goes round parameterChanged, so the logic hears nothing of the 6
    // until voiceLogicChanged hands it the stored count. The value is stored as an int32_t
    // although parameterChanged receives a float.
    auto* stored = static_cast<int32_t*>(c.getParameterPointer(c.getNVoicesIndex()));
    ASSERT_NE(stored, nullptr);
    *stored = 6;
    c.voiceLogicChanged(rig.logic);
    EXPECT_EQ(rig.logic->polyphony, 6);
    EXPECT_EQ(c.getParameterPointer(c.getNVoicesIndex() + 1), nullptr);
}

TEST(VoiceSimpleCircuit, ChannelAndNoteOfAVoice)
{
    SimpleVoiceRig rig(16);
    rig.engage();
    rig.noteOn(3, 64);
    int32_t channel = 0, note = 0, held = 0, noteId = 0;
    ASSERT_TRUE(rig.circuit->getChannelAndNote(0, &channel, &note, &held));
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(note, 64);
    EXPECT_EQ(held, 1);
    ASSERT_TRUE(rig.circuit->getChannelNoteAndNoteID(0, &channel, &note, &held, &noteId));
    EXPECT_EQ(noteId, 1); // the voice manager's first note
    // No render follows the note-off: the voice still answers for its note, and just the held flag
    // drops to 0.
    rig.noteOff(3, 64);
    ASSERT_TRUE(rig.circuit->getChannelNoteAndNoteID(0, &channel, &note, &held, &noteId));
    EXPECT_EQ(held, 0);
}

TEST(VoiceSimpleCircuit, VoiceIndexOutOfRangeIsLoggedAndAnsweredWithMinusOne)
{
    SimpleVoiceRig rig(16);
    rig.engage();
    // One index below the range, the first one past a 16-voice rig, and one far outside.
    for (int32_t voice : {-1, 16, 1000})
    {
        LogCapture log;
        // Starting from 5, which is no expected answer, shows that a failing query still
        // overwrites its outputs.
        int32_t channel = 5, note = 5, held = 5, noteId = 5;
        EXPECT_FALSE(rig.circuit->getChannelAndNote(voice, &channel, &note, &held));
        EXPECT_TRUE(log.contains("HB_SimpleBufferedVoiceCircuit::getChannelAndNote - inVoice " +
                                 std::to_string(voice) + " exceeds limit"));
        EXPECT_EQ(channel, -1);
        EXPECT_EQ(note, -1);
        EXPECT_EQ(held, 0);
        // The first query's message would otherwise still be in the log and spoil the check that
        // the second query fails without logging one. noteId needs no reset, as the first query
        // does not take it.
        log.clear();
        channel = note = held = 5;
        EXPECT_FALSE(rig.circuit->getChannelNoteAndNoteID(voice, &channel, &note, &held, &noteId));
        EXPECT_EQ(channel, -1);
        EXPECT_EQ(note, -1);
        EXPECT_EQ(held, 0);
        EXPECT_EQ(noteId, -1);
        EXPECT_FALSE(log.contains("exceeds limit"));
    }
}

TEST(VoiceSimpleCircuit, QueriesBeforeSetupAnswerNoVoice)
{
    // engage() is left out on purpose: each query has to cope with a circuit that has no voices
    // set up yet.
    SimpleVoiceRig rig(16);
    int32_t channel = 0, note = 0, held = 0;
    LogCapture log;
    EXPECT_FALSE(rig.circuit->getChannelAndNote(0, &channel, &note, &held));
    EXPECT_FALSE(rig.circuit->isNoteActive(0, 60));
    EXPECT_EQ(rig.circuit->getNoteCounter().getNoteCount(-1, -1), 0);
}

TEST(VoiceSimpleCircuit, PitchOfANoteFollowsTheTuningProvider)
{
    SimpleVoiceRig rig(16);
    Circuit& c = *rig.circuit;
    // Without a provider the pitch is the note number itself, also above the MIDI range.
    EXPECT_EQ(c.notePitch(64), 64.f);
    EXPECT_EQ(c.notePitch(200), 200.f);
    FixedTuning tuning;
    c.setTuningProvider(&tuning);
    EXPECT_EQ(c.notePitch(64), 64.5f);
    EXPECT_EQ(c.notePitch(127), 127.5f);
    // The provider is asked for notes up to 127. From 128 on the plain number comes back, where
    // the provider would have given 128.5.
    EXPECT_EQ(c.notePitch(128), 128.f);
    EXPECT_EQ(c.notePitch(200), 200.f);

    rig.engage();
    rig.noteOn(0, 72);
    rig.render();
    // Key follow is taken from the tuned pitch: 12.5 semitones above 60 give about 0.2083, while
    // the untuned 12 would give 0.2. The tolerance is far smaller than that difference.
    EXPECT_NEAR(c.getHandle(0)->keyFollowLane[15], (72.5f - 60.f) * 0.016666668f, 1e-6f);
}

TEST(VoiceSimpleCircuit, NoteCountCountsSoundingVoices)
{
    SettledRig rig;
    // seven voices: the voices are compared four at a time, then one by one
    for (const auto& [channel, note] :
         {std::pair{0, 60}, {0, 62}, {1, 60}, {0, 64}, {2, 60}, {0, 67}, {15, 127}})
        rig.noteOn(channel, note);
    rig.render(); // held voices sound
    Buffered_NoteCountOps& counter = rig.circuit->getNoteCounter();
    const struct
    {
        // -1 matches any channel or any note. {0, -1} finds notes 60, 62, 64 and 67, so 4; {-1,
        // 60} finds channels 0, 1 and 2, so 3. {1, 62} must be 0 although both numbers occur,
        // because no single voice has the two together.
        int16_t channel;
        int16_t note;
        int32_t count;
    } cases[] = {{-1, -1, 7}, {0, -1, 4},   {-1, 60, 3},  {0, 60, 1},  {1, 62, 0},
                 {5, -1, 0},  {15, 127, 1}, {-1, 127, 1}, {15, -1, 1}, {2, 127, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(counter.getNoteCount(k.channel, k.note), k.count) << k.channel << " " << k.note;
    // the same pairs asked at once, through the engine's forwarder as the plug-in asks
    std::vector<int16_t> channels, notes;
    for (const auto& k : cases)
    {
        channels.push_back(k.channel);
        notes.push_back(k.note);
    }
    // Filled with -1, which is not a count, so an entry the forwarder failed to write would show.
    std::vector<int32_t> counts(std::size(cases), -1);
    counter.getForwarder().getNoteCounts(channels.data(), notes.data(), static_cast<int32_t>(counts.size()),
                                         counts.data());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(counts[i], cases[i].count) << cases[i].channel << " " << cases[i].note;

    // a voice that has finished counts no more, asked alone or with the others
    rig.noteOff(0, 62);
    for (int i = 0; i < 10; ++i)
        rig.render();
    // Note 62 was the second one played, so it sits on voice 1. The assertion makes sure the voice
    // really has finished before the counts are compared again.
    ASSERT_EQ(rig.circuit->isVoiceSilent(rig.circuit->getHandle(1)), 1);
    // Just the queries that matched channel 0, note 62 lose one: the total goes from 7 to 6 and
    // channel 0 from 4 to 3.
    const int32_t finished[std::size(cases)] = {6, 3, 3, 1, 0, 0, 1, 1, 1, 0};
    counter.getForwarder().getNoteCounts(channels.data(), notes.data(), static_cast<int32_t>(counts.size()),
                                         counts.data());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(counts[i], finished[i]) << cases[i].channel << " " << cases[i].note;
        EXPECT_EQ(counter.getNoteCount(cases[i].channel, cases[i].note), finished[i])
            << cases[i].channel << " " << cases[i].note;
    }
    // One pair laid out as channel then note, so the two pointers act as two arrays of length one.
    int16_t released[] = {0, 62};
    int32_t count = -1;
    counter.getForwarder().getNoteCounts(released, released + 1, 1, &count);
    EXPECT_EQ(count, 0);
}

// The stamp stands while the counts do and moves with the sounding voices' channels and keys;
// where counts follow from more than those it is 0, so a reader never takes counts as standing.
TEST(VoiceSimpleCircuit, TheCountsStampMovesWithTheSoundingVoices)
{
    // What a step should do to the stamp, compared with the last nonzero stamp seen. kUnknown
    // means that the stamp reads 0.
    enum Expect
    {
        kStands,
        kMoves,
        kUnknown
    };
    SettledRig rig;
    // A second circuit that is later given the same notes. Its stamps must differ from the first
    // one's, so a reader can't mistake one counter for the other.
    SettledRig other;
    Buffered_NoteCountOps& counter = rig.circuit->getNoteCounter();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        Expect expect;
    };
    // The steps build on each other and must run in this order: the released third note, for
    // example, has to sound for one more step before settling silences it.
    const Step steps[] = {
        {"a held note", [&] { rig.noteOn(0, 60), rig.render(); }, kMoves},
        {"a second note on another channel", [&] { rig.noteOn(3, 60), rig.render(); }, kMoves},
        {"blocks that change no voice", [&] { rig.render(), rig.render(); }, kStands},
        {"another circuit's counter with the same voices",
         [&] { other.noteOn(0, 60), other.noteOn(3, 60), other.render(); }, kStands},
        {"a third note", [&] { rig.noteOn(0, 64), rig.render(); }, kMoves},
        {"a released voice still sounds", [&] { rig.noteOff(0, 64), rig.render(); }, kStands},
        {"and then falls silent", [&] { rig.settle(); }, kMoves},
        {"a count mode", [&] { counter.setCountMode(0, true); }, kUnknown},
        {"the count mode off again, nothing moved", [&] { counter.setCountMode(0, false); }, kStands},
        {"a single stack: it counts held notes it does not play",
         [&] { rig.circuit->getVoiceManager().configureStacks(HB_VoiceManager::makeStackRequest(1, 4)); },
         kUnknown},
    };
    uint64_t known = counter.getCountsStamp();
    EXPECT_NE(other.circuit->getNoteCounter().getCountsStamp(), known) << "two counters, the same voices";
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.act();
        const uint64_t stamp = counter.getCountsStamp();
        EXPECT_EQ(counter.getCountsStamp(), stamp) << "a read alone moves nothing";
        EXPECT_NE(other.circuit->getNoteCounter().getCountsStamp(), stamp);
        // An unknown stamp is not kept in known. The step that turns the count mode off is thus
        // compared with the stamp from before it was turned on, which must come back unchanged.
        if (step.expect == kUnknown)
        {
            EXPECT_EQ(stamp, 0u);
            continue;
        }
        EXPECT_NE(stamp, 0u);
        EXPECT_EQ(stamp == known, step.expect == kStands);
        EXPECT_EQ(counter.getForwarder().getCountsStamp(), stamp)
            << "the engine's forwarder asks the circuit";
        known = stamp;
    }
}

TEST(VoiceSimpleCircuit, CountModeAnswersZeroWhileAKeyIsHeld)
{
    SettledRig rig;
    rig.noteOn(0, 60);
    rig.render();
    Buffered_NoteCountOps& counter = rig.circuit->getNoteCounter();
    // In this mode a held key on any channel turns the answer to 0, even for a note that sounds on
    // another channel. The totals are written by hand; the note played through the rig does not
    // raise them, or the count of 1 below could not come back.
    counter.setCountMode(1, true);
    counter.getForwarder().getChannels()[9].total = 1; // a key held on channel 9
    EXPECT_EQ(counter.getNoteCount(0, 60), 0);
    counter.getForwarder().getChannels()[9].total = 0;
    EXPECT_EQ(counter.getNoteCount(0, 60), 1);
    counter.setCountMode(1, false);
    counter.setCountMode(7, true); // no such mode
    EXPECT_EQ(counter.getNoteCount(3, 3), 0);
}

TEST(VoiceSimpleCircuit, ReleasedNotesReachTheHost)
{
    SimpleVoiceRig rig(16);
    Buffered_NoteCountOps& counter = rig.circuit->getNoteCounter();
    counter.noteReleased(2, 60);
    counter.noteReleased(0, -1);
    ASSERT_EQ(rig.engine.callbacks.size(), 2u);
    // Channel and note travel in one number, the channel in the upper half: 2 * 65536 + 60 =
    // 131132. A note of -1 has all bits set, so on channel 0 the packed value is -1 as well.
    EXPECT_EQ(rig.engine.callbacks[0], std::make_pair(9, (2 << 16) | 60));
    EXPECT_EQ(rig.engine.callbacks[1], std::make_pair(9, -1));
}

TEST(VoiceSimpleCircuit, TheCounterIsTheEnginesUntilTheCircuitGoes)
{
    RigEngine engine;
    // Created with new so that it can be destroyed while the engine is still alive to be asked for
    // its counter.
    auto* circuit = new Circuit(&engine, "Voice: Voice Circuit", 0, 2, 4);
    EXPECT_EQ(engine.getNoteCounter(), &circuit->getNoteCounter().getForwarder());
    EXPECT_EQ(circuit->getNoteCounter().getForwarder().getChannels().size(), 16u);
    delete circuit;
    EXPECT_EQ(engine.getNoteCounter(), nullptr);
}

TEST(VoiceSimpleCircuit, PendingReleasesAreAppliedAtBlockEnd)
{
    SettledRig rig;
    HB_ChannelNoteCount& channel = rig.circuit->getNoteCounter().getForwarder().getChannels()[0];
    // Sets up by hand what such a note-off leaves behind: one counted key, one release waiting for
    // it, and the flag that marks the channel as having releases waiting. The render takes the
    // count from 1 to 0 and reports note 60 on channel 0, packed as plain 60.
    channel.count[60] = 1;
    channel.pending[60] = 1;
    channel.hasPending = 1; // a note-off arrived for a key no voice plays
    rig.render();
    EXPECT_EQ(channel.count[60], 0);
    // Has to stop the test when nothing was recorded, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE(rig.engine.callbacks.empty());
    EXPECT_EQ(rig.engine.callbacks.back(), std::make_pair(9, 60));
}

TEST(VoiceSimpleCircuit, NoteIsActiveWhileAVoicePlaysIt)
{
    SettledRig rig;
    rig.noteOn(2, 60);
    rig.render();
    // Started after the render, so the message can only come from the queries below.
    LogCapture log;
    EXPECT_TRUE(rig.circuit->isNoteActive(2, 60));
    EXPECT_TRUE(log.contains("Active"));
    EXPECT_FALSE(rig.circuit->isNoteActive(2, 61));
    // Here -1 is no wildcard as it is in getNoteCount: a voice is sounding, yet the answer is
    // false.
    EXPECT_FALSE(rig.circuit->isNoteActive(-1, -1));
}

TEST(VoiceSimpleCircuit, ControllerSourcesAreFoundByShortThenLongName)
{
    const struct
    {
        RigEngine::Names names;
        bool found;
    } cases[] = {
        {RigEngine::Names::kShort, true}, {RigEngine::Names::kLong, true}, {RigEngine::Names::kNone, false}};
    for (const auto& k : cases)
    {
        SimpleVoiceRig rig(4);
        // The names must be chosen before engage(), or the lookup would run with the engine's
        // default ones.
        rig.engine.names = k.names;
        rig.engage();
        for (int32_t which = 0; which < Circuit::kNumControllers; ++which)
        {
            const HB_ControllerSource& source = rig.circuit->getController(which);
            // A controller that is not found keeps source index 0, but its channels still get
            // their buffers, so they can be read either way.
            EXPECT_EQ(source.sourceIndex, k.found ? rig.controllerIndex(which) : 0) << which;
            EXPECT_TRUE(source.channels[15].hasBuffer());
        }
    }
}

TEST(VoiceSimpleCircuit, ResetOfThePlayStateClearsControllersButNotPressure)
{
    SimpleVoiceRig rig(4);
    rig.engage();
    rig.event(kMidiEventPitchBend, 1, 0, 0.f, 0.5f);
    rig.event(kMidiEventCtrlA, 1, 0, 74.f, 0.5f);
    rig.event(kMidiEventPressure, 1, 0, 60.f, 0.7f);
    rig.render();
    // The reset takes effect at once, with no render after it. The ramp does not glide to zero:
    // current value, target and the last value already in the buffer are all 0.
    rig.circuit->receiveMessage(nullptr, HB_Message_ResetPlayState, 0, nullptr);
    const HB_ControllerRamp& bend = rig.circuit->getController(Circuit::kCtrlPitchWheel).channels[1];
    EXPECT_EQ(bend.current, 0.f);
    EXPECT_EQ(bend.target, 0.f);
    EXPECT_FALSE(bend.isRunning());
    EXPECT_EQ(bend.values()[15], 0.f);
    EXPECT_EQ(rig.circuit->getControlFromMidi(0, 1), 0.f);
    EXPECT_FLOAT_EQ(rig.circuit->getNotePressure(1, 60), 0.7f);
}

TEST(VoiceSimpleCircuit, SampleRateResetClearsPressureAndControls)
{
    SimpleVoiceRig rig(4);
    rig.engage();
    rig.event(kMidiEventPressure, 1, 0, 60.f, 0.7f);
    // The 2 added to the event type is the control number asked for below, and 3 is the channel.
    rig.event(kMidiEventChannelCtrlA + 2, 3, 0, 0.f, 0.5f);
    // Unlike the play state message, which keeps note pressure, activate() clears it too.
    rig.circuit->activate();
    EXPECT_EQ(rig.circuit->getNotePressure(1, 60), 0.f);
    EXPECT_EQ(rig.circuit->getControlFromFeedback(2, 3), 0.f);
}

TEST(VoiceSimpleCircuit, WithOneStackAHeldNoteThatNoVoicePlaysIsActive)
{
    SimpleVoiceRig rig(1);
    rig.addTone();
    rig.engage();
    rig.noteOn(0, 60);
    rig.noteOn(0, 64); // the single voice moves on to 64; 60 stays held
    rig.render();
    EXPECT_TRUE(rig.circuit->isNoteActive(0, 64));
    EXPECT_TRUE(rig.circuit->isNoteActive(0, 60));
    EXPECT_FALSE(rig.circuit->isNoteActive(0, 62));
    // The single voice is on 64, so the 1 for note 60 comes from the held note. With one stack the
    // counter goes by held notes as well as sounding ones.
    EXPECT_EQ(rig.circuit->getNoteCounter().getNoteCount(0, 60), 1);
}

// A sub-block finishes only the controller ramps a write moved since they came to rest: a ramp
// longer than a buffer still moves on in every sub-block, also when written again halfway, after a
// rest, retuned or cleared. A ramp driven by hand the same way says what each buffer holds.
TEST(VoiceSimpleCircuit, ControllerRampsMoveOnUntilTheyRest)
{
    SimpleVoiceRig rig(4);
    // Set before engage() so the ramps start out with this length: 334 / 16 is about 21 buffers,
    // long enough to be written again while still moving.
    rig.engine.globals.midiSmoothing = 2; // 334 quarters at 44.1 kHz: about 21 buffers
    rig.engage();
    for (int block = 0; block < 40; ++block)
        rig.render(); // every ramp at rest
    // Kept as a reference, so each check below reads the circuit's ramp as the latest render left
    // it.
    const HB_ControllerRamp& bend = rig.circuit->getController(Circuit::kCtrlPitchWheel).channels[1];
    ASSERT_FALSE(bend.isRunning());
    HB_ControllerRamp hand;
    hand.bind();
    hand.setLength(bend.length);
    // Sends the same value at the same time to both ramps, the circuit's by way of a MIDI event
    // and the other directly.
    const auto write = [&](uint32_t time, float value)
    {
        rig.event(kMidiEventPitchBend, 1, time, 0.f, value);
        hand.writeAt(time, value);
    };
    for (int block = 0; block < 90; ++block)
    {
        SCOPED_TRACE("sub-block " + std::to_string(block));
        if (block == 2) write(8, 0.75f);
        // Three sub-blocks into a ramp of about 21, so it turns towards the new target from
        // wherever it has got to. It then comes to rest well before the write at sub-block 40.
        if (block == 5) write(40, -0.5f); // halfway
        if (block == 40) write(0, 0.25f); // after a rest
        if (block == 70) rig.circuit->receiveMessage(nullptr, HB_Message_ResetPlayState, 0, nullptr);
        if (block == 70) hand.clear();
        if (block == 45) rig.engine.globals.midiSmoothing = 1;
        rig.render();
        hand.finishBuffer(16);
        // The circuit takes up the new length after filling this sub-block's buffer. Setting it on
        // the hand ramp before finishBuffer would make the two differ at sub-block 45.
        if (block == 45) hand.setLength(bend.length); // retuned after the sub-block's buffer
        // Compares bits rather than values, so even 0 and -0 count as different. A mismatch stops
        // the test, since later buffers carry on from this one.
        ASSERT_EQ(0, std::memcmp(hand.values(), bend.values(), 16 * sizeof(float)));
        if (block >= 2) // the hand ramp runs zeros before
        {
            EXPECT_EQ(hand.progress, bend.progress);
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(hand.current), std::bit_cast<uint32_t>(bend.current));
    }
    EXPECT_FALSE(bend.isRunning());
}
