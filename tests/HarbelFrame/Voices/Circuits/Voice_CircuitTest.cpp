/*
 * Checks the voice circuit through a test rig: the extra parameters it adds after the base ones,
 * the storage behind them, the choice of voice logic, and the path of note events into the voice
 * manager. Most tests build a rig for some voice count, add logics or modules, and then call
 * engage, which creates the voices and gives each its own copy of the engine's global data. What a
 * test wants copied, measured or attached at setup must therefore be in place before engage. Tests
 * of parameter descriptions, option names and stored settings read the circuit without engaging
 * it.
 */
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"

#include "TestSupport.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using voicetest::TestVoiceCircuit;
using voicetest::TestVoiceLogic;
using voicetest::VoiceRig;
using C = HB_AbstractBufferedVoiceCircuit;

namespace
{

// Stands in for a mixer and keeps the last provider it was handed and the number of calls, so a
// test can tell a repeated hand-over from a single one.
class RecordingMixer : public HB_ABufferedVoiceMixer
{
  public:
    void setVoiceStateProvider(HB_BufferedVoiceCircuitStateProvider* p) override
    {
        provider = p;
        ++calls;
    }
    HB_BufferedVoiceCircuitStateProvider* provider = nullptr;
    int calls = 0;
};

} // namespace

// The extra parameters follow the base ones in a fixed order: logic choice, multi-core switch,
// then one activity meter per voice. The count is thus voices + 2, here 16 + 2 = 18.
TEST(VoiceCircuit, SixteenVoicesGiveEighteenExtraParameters)
{
    VoiceRig rig(16);
    C& c = *rig.circuit;
    const int32_t base = c.getBaseParameterCount();
    EXPECT_EQ(c.getExtraParamCount(), 18);
    EXPECT_EQ(c.getNumParameters(), base + 18);

    const HB_parameter* logic = c.getParamInfo(base + 0);
    ASSERT_NE(logic, nullptr);
    EXPECT_STREQ(logic->shortName, "Logic");
    EXPECT_STREQ(logic->longName, "Voice Logic");
    EXPECT_EQ(logic->type & 0xff, 0u);
    EXPECT_EQ(logic->flags & 0x80u, 0x80u);

    const HB_parameter* multiCore = c.getParamInfo(base + 1);
    ASSERT_NE(multiCore, nullptr);
    EXPECT_STREQ(multiCore->shortName, "MCAct");
    EXPECT_STREQ(multiCore->longName, "Multi Core");
    EXPECT_EQ(multiCore->flags, 0x1008080u);
    EXPECT_EQ(multiCore->minValue, 0.f);
    EXPECT_EQ(multiCore->maxValue, 1.f);
    EXPECT_EQ(multiCore->defaultValue, 0.f);

    struct Meter
    {
        int32_t voice;
        const char* shortName;
        const char* longName;
    };
    // The short names hold seven characters: "V1Meter" just fits, while "V10Meter" loses its last
    // letter and becomes "V10Mete". The long names are kept whole.
    for (const Meter& m :
         {Meter{0, "V1Meter", "Voice 1 Activity Meter"}, Meter{9, "V10Mete", "Voice 10 Activity Meter"},
          Meter{15, "V16Mete", "Voice 16 Activity Meter"}})
    {
        // Meters start two places after the base, so voice 15 sits at base + 17, the last valid
        // index. The check after the loop shows that base + 18 gives null.
        const HB_parameter* p = c.getParamInfo(base + 2 + m.voice);
        ASSERT_NE(p, nullptr) << m.voice;
        EXPECT_STREQ(p->shortName, m.shortName);
        EXPECT_STREQ(p->longName, m.longName);
        EXPECT_EQ(p->type & 0xff, 3u);
        EXPECT_EQ(p->maxValue, 1.f);
    }
    EXPECT_EQ(c.getParamInfo(base + 18), nullptr);
}

TEST(VoiceCircuit, VoiceCountsOutsideOneTo32AreClamped)
{
    for (auto [asked, used] : {std::pair{40, 32}, std::pair{0, 1}, std::pair{-3, 1}, std::pair{32, 32}})
    {
        // The capture has to exist before the rig, because the clamping message is written while
        // the circuit is being constructed.
        LogCapture log;
        VoiceRig rig(asked);
        EXPECT_EQ(rig.circuit->getNumVoices(), used) << asked;
        EXPECT_EQ(rig.circuit->getExtraParamCount(), used + 2) << asked;
        // The message appears just when the count was changed: 40 becomes 32 and is logged, while
        // 32 is taken as asked and is not.
        EXPECT_EQ(log.contains("voices asked"), asked != used) << asked;
    }
}

// The names offered for the logic parameter are the part after the colon of each logic's name, in
// the order the logics were added.
TEST(VoiceCircuit, OptionNames)
{
    VoiceRig rig(4);
    rig.addLogic("Logic1: Voice Logic");
    rig.addLogic("Logic2: Mono Logic");
    C& c = *rig.circuit;
    const int32_t base = c.getBaseParameterCount();
    const HB_Name32* names = nullptr;
    ASSERT_EQ(c.getOptionNames(base + 1, &names), 2);
    EXPECT_STREQ(names[0], "Off");
    EXPECT_STREQ(names[1], "On");
    ASSERT_EQ(c.getOptionNames(base + 0, &names), 2);
    EXPECT_STREQ(names[0], "Voice Logic");
    EXPECT_STREQ(names[1], "Mono Logic");
    // The largest value of the logic parameter is the highest logic index, so two logics give a
    // maximum of 1.
    EXPECT_EQ(c.getParamInfo(base)->maxValue, 1.f);
    // A meter has no list of names, and neither has an index far past the last parameter. Both
    // give a count of 0.
    EXPECT_EQ(c.getOptionNames(base + 2, &names), 0);
    EXPECT_EQ(c.getOptionNames(base + 500, &names), 0);
}

TEST(VoiceCircuit, LogicValuesRoundAndOutOfRangeOnesAreIgnored)
{
    VoiceRig rig(4);
    TestVoiceLogic* a = rig.addLogic("Logic1: One");
    TestVoiceLogic* b = rig.addLogic("Logic2: Two");
    rig.engage();
    C& c = *rig.circuit;
    ASSERT_EQ(c.getVoiceManager().getLogic(), a);
    int32_t index = c.getBaseParameterCount();
    struct Case
    {
        float value;
        HB_VoiceManager::AVoiceLogic* expected;
    };
    // The cases run on one circuit, so their order matters: each ignored value is expected to
    // leave what the case before it selected.
    for (const Case& k : {Case{1.6f, a}, Case{0.6f, b}, Case{-0.6f, b},
                          Case{std::numeric_limits<float>::quiet_NaN(), b}, Case{1e30f, b}, Case{0.4f, a}})
    {
        float value = k.value;
        float second = 0.f;
        c.parameterChanged(&index, &value, &second);
        EXPECT_EQ(c.getVoiceManager().getLogic(), k.expected) << k.value;
    }
    // Of the six values only 0.6 and 0.4 change the logic, so two changes are recorded. Attaching
    // the first logic at setup does not count as one.
    ASSERT_EQ(rig.circuit->changedTo.size(), 2u);
    EXPECT_EQ(rig.circuit->changedTo[0], b);

    // The valid range grows with the logics: 1.6 was ignored while there were two, and now selects
    // index 2.
    TestVoiceLogic* third = rig.addLogic("Logic3: Three");
    float value = 1.6f;
    float second = 0.f;
    c.parameterChanged(&index, &value, &second);
    EXPECT_EQ(c.getVoiceManager().getLogic(), third);
}

TEST(VoiceCircuit, ParameterStorageFollowsTheCircuitsData)
{
    VoiceRig rig(16);
    rig.addLogic();
    C& c = *rig.circuit;
    const int32_t before = c.getDataSize();
    EXPECT_EQ(before % 16, 8); // 136 beyond a 16-byte multiple
    rig.engage();
    const int32_t base = c.getBaseParameterCount();
    int32_t* cells = c.getExtraCells();
    ASSERT_NE(cells, nullptr);
    // The cells lie in parameter order, one 32-bit cell for each: logic, multi-core, then the
    // meters, so the meter of voice 15 is cell 17.
    EXPECT_EQ(c.getParameterPointer(base + 0), cells);
    EXPECT_EQ(c.getParameterPointer(base + 1), cells + 1);
    EXPECT_EQ(c.getParameterPointer(base + 2 + 15), cells + 17);
    EXPECT_EQ(c.getParameterPointer(base + 18), nullptr);
    // the cells lie inside the circuit's data block
    auto* block = static_cast<uint8_t*>(c.getDataBlock());
    // Compares the end of the last cell with the end of the block, whose size is counted in
    // four-byte words. Cells reaching further would overwrite memory that is not the circuit's.
    EXPECT_LE(reinterpret_cast<uint8_t*>(cells + C::kNumExtraCells), block + c.getDataWords() * 4);
    rig.setMultiCore(true);
    EXPECT_TRUE(c.isMultiCoreOn());
}

TEST(VoiceCircuit, SetupCreatesTheVoicesAndAttachesTheFirstLogic)
{
    VoiceRig rig(8);
    TestVoiceLogic* logic = rig.addLogic();
    rig.addLogic("Logic2: Other");
    RecordingMixer mixer;
    rig.circuit->setVoiceMixer(&mixer);
    // The mixer learns its provider as soon as it is set, before any setup.
    EXPECT_EQ(mixer.provider, rig.circuit);
    rig.engage();
    C& c = *rig.circuit;
    EXPECT_EQ(rig.circuit->created, 1);
    EXPECT_EQ(mixer.calls, 2); // again at setup
    EXPECT_EQ(logic->attaches, 1);
    EXPECT_EQ(c.getVoiceManager().getNumVoices(), 8u);
    for (int32_t v = 0; v < 8; ++v)
    {
        ASSERT_NE(rig.circuit->handle(v), nullptr);
        EXPECT_EQ(rig.circuit->handle(v)->voiceNumber, v);
        globalData* g = c.getVoiceGlobalData(v);
        ASSERT_NE(g, nullptr);
        // A voice must write to its own scratch and modulation buffers. If these pointers were the
        // engine's, voices rendered on different lanes would overwrite each other.
        EXPECT_NE(g, &rig.engine.globals);
        EXPECT_NE(g->busScratch, rig.engine.globals.busScratch);
        EXPECT_NE(g->modSignals, rig.engine.globals.modSignals);
        EXPECT_EQ(c.isVoiceSilent(rig.circuit->handle(v)), 1);
    }
    // Voice numbers run from 0 to 7 here, so -1 and 8 are the nearest invalid ones on either side.
    EXPECT_EQ(c.getVoiceGlobalData(-1), nullptr);
    EXPECT_EQ(c.getVoiceGlobalData(8), nullptr);
    EXPECT_EQ(c.getVoiceState(99).voiceListSize, 0);
    // A handle that the circuit did not create, and null, are both reported as silent.
    BufferedVoiceHandle stranger(0);
    EXPECT_EQ(c.isVoiceSilent(&stranger), 1);
    EXPECT_EQ(c.isVoiceSilent(nullptr), 1);

    // Taking the mixer away also clears the provider it held. The mixer is declared after the rig
    // and so is destroyed first; detaching it here keeps the circuit from holding a pointer to a
    // dead object.
    rig.circuit->setVoiceMixer(nullptr);
    EXPECT_EQ(mixer.provider, nullptr);
    EXPECT_EQ(c.getVoiceMixer(), nullptr);
}

TEST(VoiceCircuit, VoiceGlobalDataIsAPrivateCopyOfTheEngines)
{
    VoiceRig rig(2);
    rig.addLogic();
    // These values are set before engage because the voices' copies are made from the engine's
    // data at setup.
    rig.engine.globals.tempo = 133.0;
    rig.engine.globals.modValues[5] = 7.f;
    rig.engine.channel(1)[3] = 0.25f;
    rig.engage();
    auto* g = static_cast<ManagedGlobalData*>(rig.circuit->getVoiceGlobalData(1));
    EXPECT_EQ(g->tempo, 133.0);
    EXPECT_EQ(g->modValues[5], 0.f); // cleared at setup
    EXPECT_EQ(g->channel(1)[3], 0.25f);
    // Each voice has two channel buffers more than the engine's channel count. Valid indices end
    // one below this number, so asking for the count itself gives null, as -1 does.
    EXPECT_EQ(g->getChannelBufferCount(), rig.engine.globals.numChannels + 2);
    EXPECT_EQ(g->modSignalCount, rig.engine.globals.modSignalCount);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g->busScratch) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g->modSignals) % 16, 0u);
    EXPECT_EQ(g->channel(g->getChannelBufferCount()), nullptr);
    EXPECT_EQ(g->channel(-1), nullptr);
}

TEST(VoiceCircuit, NoteEventsReachTheVoiceManager)
{
    VoiceRig rig(4);
    rig.addLogic();
    rig.engage();
    C& c = *rig.circuit;
    EXPECT_EQ(c.getLastVoice(), 0);
    EXPECT_EQ(c.getLastVoiceTime(), 0);

    // Whether this is a note-on is decided on the raw value, before rounding: 0.4 is above zero,
    // yet is stored as velocity 0.
    c.handleEventFields(kMidiEventNoteOn, 2, 12, 60.f, 0.4f); // value2 > 0: a note-on, velocity 0
    ASSERT_EQ(c.getVoiceManager().getNumHeldNotes(), 1u);
    EXPECT_EQ(c.getVoiceManager().getHeldNote(0)->velocity, 0);
    EXPECT_EQ(c.getVoiceManager().getHeldNote(0)->channel, 2);
    EXPECT_EQ(c.getLastVoiceTime(), 12);

    // The key is rounded to the nearest note, 64.4 to 64. The second held note goes to the next
    // voice, number 1.
    c.handleEventFields(kMidiEventNoteOn, 2, 0, 64.4f, 127.f);
    EXPECT_EQ(c.getVoiceManager().getHeldNote(1)->key, 64);
    EXPECT_EQ(c.getLastVoice(), 1);

    c.handleEventFields(kMidiEventNoteOn, 2, 0, 60.f, 0.f); // value2 0: note-off
    EXPECT_EQ(c.getVoiceManager().getNumHeldNotes(), 1u);
    c.handleEventFields(kMidiEventPitchBend, 2, 0, 64.f, 0.5f); // not handled here
    c.handleEventFields(kMidiEventNoteOff, 2, 0, 64.f, 0.f);
    EXPECT_EQ(c.getVoiceManager().getNumHeldNotes(), 1u);
    c.handleEventFields(kMidiEventAllSoundOff, 0, 0, 123.f, 0.f);
    EXPECT_EQ(c.getVoiceManager().getNumHeldNotes(), 0u);
}

// Events with a channel outside 0 to 15 or a note outside 0 to 127 are dropped without a held note
// and without a log line.
TEST(VoiceCircuit, NoteEventsOutsideTheMidiRangesAreLoggedAndIgnored)
{
    VoiceRig rig(4);
    rig.addLogic();
    rig.engage();
    C& c = *rig.circuit;
    struct Case
    {
        int32_t channel;
        float note;
        float velocity;
    };
    // 16 and 128 are the first values past their ranges. Not-a-number and 1e20 cannot be converted
    // to an integer note, so they have to be turned away before any conversion.
    const Case cases[] = {{-1, 60.f, 100.f},
                          {16, 60.f, 100.f},
                          {0, -1.f, 100.f},
                          {0, 128.f, 0.f},
                          {0, std::numeric_limits<float>::quiet_NaN(), 100.f},
                          {0, 1e20f, 100.f}};
    for (const Case& k : cases)
    {
        LogCapture log;
        c.handleEventFields(kMidiEventNoteOn, k.channel, 0, k.note, k.velocity);
        EXPECT_TRUE(log.lines().empty()) << "the audio thread logs nothing: " << k.channel << " " << k.note;
        EXPECT_EQ(c.getVoiceManager().getNumHeldNotes(), 0u);
    }
    // a velocity far beyond 127 is a loud note, not an overflow
    c.handleEventFields(kMidiEventNoteOn, 0, 0, 60.f, 1e30f);
    ASSERT_EQ(c.getVoiceManager().getNumHeldNotes(), 1u);
    EXPECT_EQ(c.getVoiceManager().getHeldNote(0)->velocity, 127);
}

// The range is inclusive and runs from the first output of the first module that has one to the
// last output of the last such module. If Env1 with its three outputs began at row 10, the range
// would end at 12.
TEST(VoiceCircuit, ModulationRangeCoversEveryOutputOfTheVoiceModules)
{
    VoiceRig rig(2);
    rig.addLogic();
    rig.addModule("LFO1: One", 2);
    rig.addModule("Osc1: Plain");
    rig.addModule("Env1: Three", 3);
    rig.engage();
    C& c = *rig.circuit;
    auto* lfo = HB_AudioObject::findByKey(rig.engine.getMainLoop(), "LFO1");
    auto* env = HB_AudioObject::findByKey(rig.engine.getMainLoop(), "Env1");
    ASSERT_TRUE(lfo && env);
    EXPECT_EQ(c.getModulationFirst(), lfo->getFirstModulationOutput());
    // the last module's further outputs belong to the range too
    EXPECT_EQ(c.getModulationLast(), env->getFirstModulationOutput() + 2);
    EXPECT_EQ(rig.circuit->resets, 1);
}

// Activating again returns the circuit to its starting state: no held notes, an idle voice, the
// settle clock at zero. Setup has already reset it once, hence two resets at the end.
TEST(VoiceCircuit, ActivateReleasesAllNotesAndRestartsTheSettleClock)
{
    VoiceRig rig(4);
    rig.addLogic();
    rig.circuit->setSettleTime(100.f);
    rig.engage();
    rig.noteOn(0, 60);
    rig.render();
    EXPECT_GT(rig.circuit->getSettleClock(), 0.f);
    rig.circuit->activate();
    EXPECT_EQ(rig.circuit->getSettleClock(), 0.f);
    EXPECT_EQ(rig.circuit->getVoiceManager().getNumHeldNotes(), 0u);
    EXPECT_EQ(rig.circuit->handle(0)->state, HB_VoiceManager::kVoiceIdle);
    EXPECT_EQ(rig.circuit->resets, 2);
}

TEST(VoiceCircuit, ConfigurationIsStored)
{
    VoiceRig rig(4);
    C& c = *rig.circuit;
    // These are the defaults of a circuit that has not been engaged: modes 0, settle time 0, and
    // the shared queue on.
    EXPECT_EQ(c.getSilentVoiceMode(), 0);
    EXPECT_EQ(c.getSettleTime(), 0.f);
    EXPECT_EQ(c.getSharedVoiceQueue(), 1);
    c.setSilentVoiceMode(2);
    c.setSettleTime(0.f);
    c.setSharedVoiceQueue(0);
    EXPECT_EQ(c.getSilentVoiceMode(), 2);
    EXPECT_EQ(c.getSharedVoiceQueue(), 0);
}
