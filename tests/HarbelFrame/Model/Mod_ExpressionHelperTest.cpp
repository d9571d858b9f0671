/*
 * Checks ModExpressionHelper, which applies per-note expression values to the modulation source
 * rows of the voice that plays the note. Events fill a table in the handler of each matching
 * expression, gates or a voice manager tell which note a voice plays, and process() looks up the
 * value, keeps it per voice and writes it to the engine's rows. The ModExpression fixture wraps
 * these steps. Registration has to come first, since an event whose type no expression has is
 * refused.
 */
#include "Model/HB_ParameterProcessor.h"
#include "Voices/Midi/ModExpressionHelper.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "ExpressionTestEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using namespace expressiontest;

class ModExpression : public ::testing::Test
{
  protected:
    ModExpression() : helper(std::make_unique<ModExpressionHelper>(&engine, "ModX: ModX")) {}

    // Each tuple holds source name, event type and hold flag, and its position becomes the index
    // for getExpression(). init() runs last because it resolves the source names of the
    // expressions added before it.
    void registerAndInit(std::initializer_list<std::tuple<const char*, int32_t, int32_t>> expressions)
    {
        for (const auto& [source, type, hold] : expressions)
            helper->addExpression(source, type, hold, 1.0);
        helper->init();
    }
    // A key, channel or note id of -1 leaves that part open. The result tells whether an
    // expression took the event.
    bool send(int32_t type, int32_t key, int32_t channel, double value, int32_t noteId = -1)
    {
        HB_MidiEvent e;
        e.type = type;
        e.key = key;
        e.channel = channel;
        e.noteId = noteId;
        e.value = value;
        return helper->handleExpressionEvent(e);
    }
    // State 1 starts a note and 0 releases it. The call must return true even for a voice number
    // beyond the tables.
    void gate(int32_t voice, int32_t state, int32_t key, int32_t channel, int32_t noteId = -1)
    {
        EXPECT_TRUE(helper->handleGateChange({voice, state, key, channel, noteId}, &engine.globals));
    }
    // Start and count are in groups of four values, so the defaults cover values 0 to 15 of a row.
    void run(int32_t voice, int32_t start = 0, int32_t count = 4)
    {
        circuitModule record{};
        record.voice = static_cast<uint8_t>(voice);
        helper->process(&start, &count, &record, &engine.globals);
    }

    ExpressionEngine engine;
    std::unique_ptr<ModExpressionHelper> helper;
};

TEST_F(ModExpression, DeclaresAnEventModuleWithoutData)
{
    EXPECT_EQ(helper->getNumParameters(), 0);
    EXPECT_EQ(helper->getNumChannels(), 1);
    EXPECT_EQ(helper->getDataSize(), 0);
    EXPECT_EQ(helper->getVoiceDataSize(), 0);
    for (int32_t v = 0; v < ModExpressionHelper::kMaxVoices; ++v)
    {
        // A voice without a gate is marked by -1, because 0 is both a valid key and the released
        // state.
        EXPECT_EQ(helper->getVoiceEntry(v).key, -1);
        EXPECT_EQ(helper->getVoiceEntry(v).state, -1);
    }
}

TEST_F(ModExpression, InitFindsSourcesAndAlertsForMissingOnes)
{
    LogCapture log;
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}, {"Nothing", kMidiEventNoteExpression, 0}});
    EXPECT_EQ(helper->getExpression(0).sourceIndex, kKeyFollow);
    // A source that is not found gets index 0 and an alert with its name.
    EXPECT_EQ(helper->getExpression(1).sourceIndex, 0);
    EXPECT_TRUE(log.contains("ALERT! ModExpressions for 'Nothing' I found index 0"));
    EXPECT_FALSE(log.contains("'KeyFollow'"));
}

TEST_F(ModExpression, AddsTheVoicesNoteValueToItsSourceWithinTheSpan)
{
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}});
    engine.fill(kKeyFollow, 0.1f);
    gate(0, 1, 60, 1);
    EXPECT_TRUE(send(kMidiEventMpePitchBend, 60, 1, 0.25));
    // Start 1 and count 2 cover values 4 to 11. There 0.1 + 0.25 gives 0.35, and the fill stays
    // elsewhere.
    run(0, 1, 2);
    for (int32_t j = 0; j < 16; ++j)
        EXPECT_FLOAT_EQ(engine.row(kKeyFollow)[j], j >= 4 && j < 12 ? 0.35f : 0.1f) << j;
    EXPECT_DOUBLE_EQ(helper->getExpression(0).voiceValues[0], 0.25);
}

TEST_F(ModExpression, PressureWritesAndAZeroValueLeavesTheBuffer)
{
    registerAndInit({{"Pressure", kMidiEventMpePressure, 1}});
    engine.fill(kPressure, 0.3f);
    gate(0, 1, 60, 1);
    gate(1, 1, 62, 1);
    send(kMidiEventMpePressure, 60, 1, 0.5);
    run(0);
    // Pressure replaces what is in the buffer: 0.3 becomes 0.5, not 0.8.
    EXPECT_FLOAT_EQ(engine.row(kPressure)[15], 0.5f);
    engine.fill(kPressure, 0.3f);
    run(1); // no value for this note: the channel-wide pressure stays
    EXPECT_FLOAT_EQ(engine.row(kPressure)[0], 0.3f);
}

TEST_F(ModExpression, ReleasedVoicesHoldOnlyTheFlaggedExpressions)
{
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}, {"CtrlA", kMidiEventNoteCtrlA, 0}});
    gate(2, 1, 64, 3);
    send(kMidiEventMpePitchBend, 64, 3, 0.2);
    send(kMidiEventNoteCtrlA, 64, 3, 0.4);
    run(2);
    gate(2, 0, 64, 3);
    // By tick 100 the entries for note 64 are old enough for the next event to drop them. The 0.9
    // sent to note 70 must not reach voice 2.
    engine.globals.totalTicks = 100;
    send(kMidiEventNoteCtrlA, 70, 3, 0.9); // drops the stale per-note entries
    send(kMidiEventMpePitchBend, 70, 3, 0.9);
    run(2);
    EXPECT_FLOAT_EQ(engine.row(kKeyFollow)[0], 0.4f); // 0.2 held, added twice
    EXPECT_FLOAT_EQ(engine.row(kCtrlA)[0], 0.4f);     // first run only: now no entry, 0 adds nothing
}

TEST_F(ModExpression, NewerValueReplacesAndWildcardReachesEveryVoice)
{
    registerAndInit({{"CtrlB", kMidiEventNoteExpression, 0}});
    gate(0, 1, 60, 0);
    gate(1, 1, 61, 5);
    send(kMidiEventNoteExpression, 60, 0, 0.3);
    send(kMidiEventNoteExpression, 60, 0, 0.1);
    run(0);
    // The second event for the same note takes the place of the first, so neither 0.3 nor the sum
    // 0.4 may appear.
    EXPECT_FLOAT_EQ(engine.row(kCtrlB)[0], 0.1f);
    engine.fill(kCtrlB, 0.f);
    // Open key and channel override the 0.1 stored for note 60 and also reach voice 1 on another
    // key and channel.
    send(kMidiEventNoteExpression, -1, -1, 0.7);
    run(0);
    EXPECT_FLOAT_EQ(engine.row(kCtrlB)[0], 0.7f);
    engine.fill(kCtrlB, 0.f);
    run(1);
    EXPECT_FLOAT_EQ(engine.row(kCtrlB)[0], 0.7f);
}

TEST_F(ModExpression, RestartedNoteKeepsYoungValuesAndPurgesOldOnes)
{
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}});
    engine.globals.totalTicks = 10;
    send(kMidiEventMpePitchBend, 60, 1, 0.5);
    // A value can arrive shortly before the gate of its note, so one that is 15 ticks old must
    // survive the start.
    engine.globals.totalTicks = 25; // 15 ticks after the set
    gate(0, 1, 60, 1);
    EXPECT_EQ(helper->getExpression(0).handler.getCount(), 1);
    gate(0, 0, 60, 1);
    // another voice still plays the note: nothing is purged
    gate(1, 1, 60, 1);
    // The value is now 16 ticks old and would be purged if voice 1 were not still playing the same
    // key and channel.
    engine.globals.totalTicks = 26;
    gate(0, 1, 60, 1);
    EXPECT_EQ(helper->getExpression(0).handler.getCount(), 1);
    gate(1, 0, 60, 1);
    gate(0, 0, 60, 1);
    LogCapture log;
    // With both voices released, the same age of 16 ticks leads to the purge. State 3 counts as a
    // start here and is stored as given.
    gate(0, 3, 60, 1);
    EXPECT_EQ(helper->getExpression(0).handler.getCount(), 0);
    EXPECT_TRUE(log.contains("purging 0 event because it wasn't set ina while and requested for purge"));
    EXPECT_EQ(helper->getVoiceEntry(0).state, 3);
}

// An expression whose table is empty is skipped only while its voice holds 0 and the base is 0:
// a released voice keeps its held value, an active one gets the base.
TEST_F(ModExpression, AnEmptyTableStillGivesHeldAndBaseValues)
{
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}});
    const auto runAndRead = [this](int32_t voice)
    {
        engine.fill(kKeyFollow, 0.1f);
        run(voice);
        return engine.row(kKeyFollow)[0];
    };
    gate(0, 1, 60, 1);
    send(kMidiEventMpePitchBend, 60, 1, 0.5);
    EXPECT_FLOAT_EQ(runAndRead(0), 0.6f);
    gate(0, 0, 60, 1);
    ExpressionHandler& handler = helper->getExpression(0).handler;
    handler.reset();
    EXPECT_FLOAT_EQ(runAndRead(0), 0.6f); // released: the held value
    // A new note ends the hold: with no entry and a base of 0 it gets nothing, and the held 0.5 is
    // overwritten by 0.
    gate(0, 1, 62, 1);
    EXPECT_FLOAT_EQ(runAndRead(0), 0.1f);
    EXPECT_EQ(helper->getExpression(0).voiceValues[0], 0.0);
    handler.setBaseValue(0.25);
    EXPECT_FLOAT_EQ(runAndRead(0), 0.35f);
    EXPECT_FLOAT_EQ(runAndRead(1), 0.35f);
}

// A voice to which every expression gave nothing skips the look-ups until a handler changes: each
// way a value can arrive reaches it on its next run.
TEST_F(ModExpression, AVoiceThatGotNothingTakesTheNextChange)
{
    enum Change
    {
        kEventForItsNote,
        kEventForEveryNote,
        kValueWrittenIntoTheHandler,
        kBaseValue
    };
    const std::pair<Change, const char*> cases[] = {
        {kEventForItsNote, "an event for its note"},
        {kEventForEveryNote, "an event for every note"},
        {kValueWrittenIntoTheHandler, "a value written into the handler"},
        {kBaseValue, "a base value"},
    };
    const auto change = [this](Change kind)
    {
        // The change goes to the second expression, so looking at the first handler alone would
        // miss it.
        ExpressionHandler& handler = helper->getExpression(1).handler;
        switch (kind)
        {
        case kEventForItsNote:
            send(kMidiEventMpePitchBend, 60, 1, 0.25);
            break;
        case kEventForEveryNote:
            send(kMidiEventMpePitchBend, -1, -1, 0.25);
            break;
        case kValueWrittenIntoTheHandler:
            // Bypasses the helper's event path, so noticing a change cannot depend on
            // handleExpressionEvent().
            handler.update(60, 1, -1, 0, 0.25);
            break;
        case kBaseValue:
            handler.setBaseValue(0.25);
            break;
        }
    };
    for (const auto& [kind, name] : cases)
    {
        // A fresh helper for each case keeps an earlier value or base from making the next case
        // pass.
        helper = std::make_unique<ModExpressionHelper>(&engine, "ModX: ModX");
        registerAndInit({{"Pressure", kMidiEventMpePressure, 0}, {"KeyFollow", kMidiEventMpePitchBend, 0}});
        gate(0, 1, 60, 1);
        // The first pass finds nothing for the voice and the second runs with that known, so the
        // change meets a voice that is already being skipped.
        for (int32_t pass = 0; pass < 2; ++pass)
        {
            engine.fill(kKeyFollow, 0.1f);
            run(0);
            ASSERT_FLOAT_EQ(engine.row(kKeyFollow)[0], 0.1f) << name;
        }
        change(kind);
        engine.fill(kKeyFollow, 0.1f);
        run(0);
        EXPECT_FLOAT_EQ(engine.row(kKeyFollow)[15], 0.35f) << name;
    }
}

TEST_F(ModExpression, VoiceIndexesBeyondTheTablesAreIgnored)
{
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}});
    // This value is open to every note, so rows that stay 0 show that the runs for voices 32 and
    // 255 were skipped.
    send(kMidiEventMpePitchBend, -1, -1, 0.5);
    for (int32_t voice : {-1, 32, 255, 100000})
        gate(voice, 1, 60, 1);
    for (int32_t v = 0; v < ModExpressionHelper::kMaxVoices; ++v)
        EXPECT_EQ(helper->getVoiceEntry(v).key, -1) << v;
    run(32);
    run(255);
    for (int32_t j = 0; j < 16; ++j)
        EXPECT_EQ(engine.row(kKeyFollow)[j], 0.f);
}

TEST_F(ModExpression, EventsNoVoiceCouldPlayAreNotTaken)
{
    registerAndInit({{"CtrlA", kMidiEventNoteCtrlA, 0}});
    struct Case
    {
        int32_t key, channel, noteId;
        double value;
        bool taken;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Keys go up to 127 and channels up to 15. Only -1 leaves either open; -2 and -5 are refused.
    // The value must be finite, and 1e300 * 1e10 overflows to infinity.
    const Case cases[] = {
        {60, 0, -1, 0.5, true},   {-1, -1, 7, 0.5, true},  {-1, 15, -1, 0.5, true},
        {128, 0, -1, 0.5, false}, {-2, 0, -1, 0.5, false}, {60, 16, -1, 0.5, false},
        {60, -5, -1, 0.5, false}, {60, 0, -1, nan, false}, {60, 0, -1, 1e300 * 1e10, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key << "/" << c.channel << "/" << c.value);
        EXPECT_EQ(send(kMidiEventNoteCtrlA, c.key, c.channel, c.value, c.noteId), c.taken);
    }
    EXPECT_FALSE(send(kMidiEventNoteBrightness, 60, 0, 0.5)); // no expression of that type
}

TEST_F(ModExpression, SourcesBeyondTheBufferAreSkipped)
{
    // The name is found, but index 99 lies past the rows, so the write itself has to be left out.
    engine.sources["Far"] = 99;
    registerAndInit({{"Far", kMidiEventNoteCtrlA, 0}});
    send(kMidiEventNoteCtrlA, -1, -1, 0.5);
    run(0); // must neither crash nor write
    for (float v : engine.rows)
        EXPECT_EQ(v, 0.f);
}

// Answers one fixed note for every voice; with note ids when asked.
class FixedVoices : public iProcessableParamVoiceManager
{
  public:
    // Voice 3, for example, plays key 53 on channel 4. Setting active to 0 releases the voices
    // without any gate.
    bool getChannelAndNote(int32_t voice, int32_t* channel, int32_t* key, int32_t* flag) override
    {
        *channel = 4;
        *key = 50 + voice;
        *flag = active;
        return true;
    }
    int32_t active = 1;
};

class FixedVoicesWithIds : public FixedVoices
{
  public:
    bool getChannelNoteAndNoteID(int32_t voice, int32_t* channel, int32_t* key, int32_t* activeOut,
                                 int32_t* noteId) override
    {
        getChannelAndNote(voice, channel, key, activeOut);
        *noteId = 900 + voice;
        return true;
    }
};

TEST_F(ModExpression, VoiceManagerIdentifiesTheVoice)
{
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}, {"CtrlA", kMidiEventNoteCtrlA, 0}});
    FixedVoices voices;
    helper->setVoiceManager(&voices);
    send(kMidiEventMpePitchBend, 53, 4, 0.25);
    send(kMidiEventNoteCtrlA, -1, -1, 0.5, 903); // by note id: this manager knows none
    run(3);
    EXPECT_FLOAT_EQ(engine.row(kKeyFollow)[0], 0.25f);
    EXPECT_FLOAT_EQ(engine.row(kCtrlA)[0], 0.f);
    voices.active = 0; // released: the held value, no look-up
    send(kMidiEventMpePitchBend, 53, 4, 0.75);
    run(3);
    // The first 0.25 plus the held 0.25 gives 0.5; a look-up would have added 0.75 and given 1.0.
    EXPECT_FLOAT_EQ(engine.row(kKeyFollow)[0], 0.5f);

    FixedVoicesWithIds withIds;
    // This manager reports id 903 for voice 3, so the event stored earlier under that id now
    // matches.
    helper->setVoiceManager(&withIds);
    run(3);
    EXPECT_FLOAT_EQ(engine.row(kCtrlA)[0], 0.5f);
}

TEST_F(ModExpression, ResetOfThePlayStateClearsEveryValue)
{
    registerAndInit({{"KeyFollow", kMidiEventMpePitchBend, 1}});
    gate(0, 1, 60, 1);
    send(kMidiEventMpePitchBend, 60, 1, 0.25);
    run(0);
    // Tables and held values are both cleared, since a held value left behind would still be added
    // for a released voice.
    helper->receiveMessage(nullptr, HB_Message_ResetPlayState, 0, nullptr);
    EXPECT_EQ(helper->getExpression(0).handler.getCount(), 0);
    EXPECT_EQ(helper->getExpression(0).voiceValues[0], 0.0);
    EXPECT_EQ(helper->getVoiceEntry(0).key, 60); // the voice table stays
}

TEST_F(ModExpression, ChainInterfacesReachTheHandlers)
{
    registerAndInit({{"CtrlA", kMidiEventNoteCtrlA, 0}});
    HB_GateEvent record{5, HB_GateEvent::kGateOn, 0.5f, 61.f, 61, 2, -1}; // velocity, key; key, channel
    // The chain's gate interface must fill the same voice table as handleGateChange(), or the
    // event below would find no voice.
    helper->receiveGate(&record, &engine.globals);
    EXPECT_EQ(helper->getVoiceEntry(5).key, 61);
    EXPECT_EQ(helper->getVoiceEntry(5).channel, 2);
    HB_MidiEvent e;
    e.type = kMidiEventNoteCtrlA;
    e.key = 61;
    e.channel = 2;
    e.value = 0.5;
    uint32_t time = 0;
    EXPECT_TRUE(helper->receiveEvent(&e, &time));
    e.type = kMidiEventNoteOn;
    EXPECT_FALSE(helper->receiveEvent(&e, &time));
}

} // namespace
