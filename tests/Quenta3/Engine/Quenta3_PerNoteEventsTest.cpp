// Per-note parameter events and parameter modulation from a host, each case on both roads: the
// MIDI module's remote parameters become per-note expression events, every other parameter takes
// one of the sixteen per-note modulators, handed out on demand and taken back by least recent use.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ParameterProcessor.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// The product engine with every queued event recorded.
class RecordingEngine : public Quenta3_AudioMan
{
  public:
    RecordingEngine() : Quenta3_AudioMan(static_cast<int32_t>(kQuenta3PluginID)) {}
    bool queueMidiEvent(HB_MidiEvent* event, uint32_t* relativeTime) override
    {
        queued.push_back(*event);
        return Quenta3_AudioMan::queueMidiEvent(event, relativeTime);
    }
    std::vector<HB_MidiEvent> queued;
};

struct PerNoteRig
{
    // hostModulation: through setParameterModulation, the road of the hosts' modulation events;
    // otherwise through setParameterValuePerNote. Both take the same road from there.
    explicit PerNoteRig(bool hostModulation) : viaHostModulation(hostModulation)
    {
        engine.engage();
        engine.queued.clear();
    }
    int32_t index(const char* key, const char* name)
    {
        const HB_parameter* p = engine.findParameter(key, name);
        return p ? p->paramNumber : -1;
    }
    const std::vector<HB_ParaMod*>& modulators()
    {
        return engine.getMainLoopCircuit()->getParaModList()->modulators;
    }
    int32_t targetOf(int32_t k) { return modulators()[static_cast<size_t>(k)]->getTargetParameter(0); }
    // The first n float parameters of the filters and oscillators: distinct targets.
    std::vector<int32_t> floatTargets(size_t n)
    {
        std::vector<int32_t> out;
        for (const char* key : {"Filter1", "Filter2", "Filter3", "Filter4", "Osc1", "Osc2"})
            for (const char* name : {"Cut", "Res", "Drv", "Vol", "Pan", "Pos", "Detune"})
                if (const HB_parameter* p = engine.findParameter(key, name); p && out.size() < n)
                    out.push_back(p->paramNumber);
        return out;
    }
    void perNote(int32_t parameter, int16_t channel, int16_t key, int32_t time, float value)
    {
        if (viaHostModulation)
            engine.setParameterModulation(parameter, 0, channel, key, time, 77, value);
        else
            engine.setParameterValuePerNote(parameter, false, channel, key, time, value, 77);
    }

    bool viaHostModulation;

    TempFolder folder;
    ScopedXdgFolders xdg{folder.path()};
    RecordingEngine engine;
};

struct Quenta3PerNoteEvents : ::testing::TestWithParam<bool>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(BothRoads, Quenta3PerNoteEvents, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "HostModulation" : "PerNoteValue"; });

TEST_P(Quenta3PerNoteEvents, RemoteParametersQueueOneExpressionEventEach)
{
    PerNoteRig rig(GetParam());
    struct Case
    {
        const char* name;
        int32_t type;
    };
    const Case cases[] = {{"rCA", 32}, {"rCB", 29}, {"rCC", 33}, {"rCD", 34}, {"rMW", 35}, {"rPW", 36}};
    for (const Case& c : cases)
    {
        rig.engine.queued.clear();
        rig.perNote(rig.index("MIDI", c.name), 2, 60, 10, 0.5f);
        ASSERT_EQ(rig.engine.queued.size(), 1u) << c.name;
        const HB_MidiEvent& e = rig.engine.queued[0];
        EXPECT_EQ(e.type, c.type) << c.name;
        EXPECT_EQ(e.id, 2);
        EXPECT_EQ(e.field1, 60.f);
        EXPECT_FLOAT_EQ(e.field2, 0.005f);
        EXPECT_EQ(e.timeStamp, 10u);
        EXPECT_EQ(e.key, 60);
        EXPECT_EQ(e.channel, 2);
        EXPECT_EQ(e.noteId, -1);
        EXPECT_NEAR(e.value, 0.005, 1e-9);
    }
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(rig.targetOf(k), -1) << "no modulator for a remote parameter";
    rig.engine.queued.clear();
    rig.perNote(rig.index("MIDI", "rMW"), 2, 60, -5, 0.5f);
    ASSERT_EQ(rig.engine.queued.size(), 1u);
    EXPECT_EQ(rig.engine.queued[0].timeStamp, 0u) << "never before the block";
}

TEST_P(Quenta3PerNoteEvents, TheSeventeenthParameterTakesTheLeastRecentlyUsedModulator)
{
    PerNoteRig rig(GetParam());
    const std::vector<int32_t> targets = rig.floatTargets(18);
    ASSERT_EQ(targets.size(), 18u);
    for (int32_t k = 0; k < 16; ++k) // one tick apart: modulator k last used at tick k
        rig.perNote(targets[static_cast<size_t>(k)], 0, 60, 16 * k, 0.25f);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(rig.targetOf(k), targets[static_cast<size_t>(k)]) << "free modulators first, in order";

    // a parameter already targeted keeps its modulator and moves no other
    rig.perNote(targets[0], 1, 62, 16 * 16, 0.5f);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(rig.targetOf(k), targets[static_cast<size_t>(k)]);
    EXPECT_EQ(rig.modulators()[0]->getValues().size(), 2u) << "a second note of the same parameter";

    // now modulator 1 is the least recently used
    rig.perNote(targets[16], 0, 60, 16 * 17, 0.5f);
    EXPECT_EQ(rig.targetOf(1), targets[16]);
    EXPECT_EQ(rig.modulators()[1]->getValues().size(), 1u) << "a new target forgets the old notes";
    rig.perNote(targets[17], 0, 60, 16 * 18, 0.5f);
    EXPECT_EQ(rig.targetOf(2), targets[17]);
    EXPECT_EQ(rig.targetOf(0), targets[0]);
    EXPECT_TRUE(rig.engine.queued.empty());
}

TEST_P(Quenta3PerNoteEvents, TicksTruncateTowardZeroAndZeroValuesGoAtTheNextTick)
{
    PerNoteRig rig(GetParam());
    const int32_t target = rig.floatTargets(1)[0];
    const uint64_t now = rig.engine.getGlobalData()->totalTicks;
    const struct
    {
        int32_t time;
        uint64_t tick;
    } cases[] = {{0, now}, {-1, now}, {-15, now}, {15, now}, {16, now + 1}, {47, now + 2}};
    for (const auto& c : cases)
    {
        rig.perNote(target, 0, 60, c.time, 0.5f);
        EXPECT_EQ(rig.modulators()[0]->getLastSetTime(), c.tick) << c.time;
    }
    HB_ParaMod* modulator = rig.modulators()[0];
    rig.perNote(target, 3, 64, 48, 0.f);  // tick now + 3: a note dropped to 0
    rig.perNote(target, 0, 60, 48, 0.5f); // same tick: no second tick step
    EXPECT_EQ(modulator->getValues().size(), 2u);
    rig.perNote(target, 0, 60, 64, 0.5f); // the next tick drops it
    ASSERT_EQ(modulator->getValues().size(), 1u);
    EXPECT_EQ(modulator->getValues()[0].key, 60);
}

TEST_P(Quenta3PerNoteEvents, BadInputIsIgnoredAndAnyChannelOrKeyIsAccepted)
{
    PerNoteRig rig(GetParam());
    const int32_t count = rig.engine.getNumInternalParameters();
    const int32_t target = rig.floatTargets(1)[0];
    LogCapture log;
    rig.perNote(-1, 0, 60, 0, 0.5f);
    rig.perNote(count, 0, 60, 0, 0.5f);
    rig.perNote(target, 16, 60, 0, 0.5f);
    rig.perNote(target, 0, 128, 0, 0.5f);
    rig.perNote(target, -2, 60, 0, 0.5f);
    rig.perNote(target, 0, 60, 0, std::numeric_limits<float>::quiet_NaN());
    rig.perNote(rig.index("MIDI", "rMW"), 0, -7, 0, 0.5f);
    EXPECT_TRUE(rig.engine.queued.empty());
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(rig.targetOf(k), -1);
    EXPECT_TRUE(log.contains("ignored"));

    rig.perNote(target, -1, -1, 0, 0.5f); // any channel, any key
    EXPECT_EQ(rig.targetOf(0), target);
    rig.perNote(rig.index("MIDI", "rPW"), -1, -1, 0, 0.5f);
    ASSERT_EQ(rig.engine.queued.size(), 1u);
    EXPECT_EQ(rig.engine.queued[0].key, -1);
}

// Without the MIDI module the remote indices stay unresolved (-1): index -1 must not match them.
TEST_P(Quenta3PerNoteEvents, UnresolvedRemoteIndicesMatchNothing)
{
    q3enginetest::WithoutRegistration noMidi("HB_MIDI_Feedback");
    PerNoteRig rig(GetParam());
    for (int32_t k = 0; k < Quenta3_AudioMan::kNumRemoteParams; ++k)
        EXPECT_EQ(rig.engine.getRemoteParameters()[k], -1);
    rig.perNote(-1, 0, 60, 0, 0.5f);
    EXPECT_TRUE(rig.engine.queued.empty());
    for (HB_ParaMod* modulator : rig.modulators()) // the routers follow the MIDI module: none here
        EXPECT_EQ(modulator->getTargetParameter(0), -1);
    rig.perNote(rig.floatTargets(1)[0], 0, 60, 0, 0.5f); // no modulator to take it: nothing happens
    EXPECT_TRUE(rig.engine.queued.empty());
}
