// The engine asleep in silence: once every sound and tail has died it clears its outputs without
// running the module tree, and whatever comes next (a note, a parameter change, sound at the
// inputs) renders with the bits an engine that never slept gives. Each case plays the same phrase
// on two engines, one with the gate off, and compares them sample for sample, and the values the
// editor reads of the voice the engine shows (the engine's modulation values and rows) block for
// block.

#include "Core/System/HB_RealTimeThread.h"
#include "Engine/Manager/HB_AudioManConstants.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Render/HB_SilenceGate.h"
#include "Quenta3_EngineTestRig.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using q3enginetest::EngineRig;

constexpr float kRate = 48000.f;

// Host blocks at or beyond the gate's quiet span, counted from the first sample.
int32_t blocksFor(double seconds, int32_t block)
{
    return static_cast<int32_t>(seconds * kRate / block) + 1;
}

enum class Patch
{
    kStartUp, // the start-up sound: its used LFOs move in silence, and so does its reverb
    kDry,     // the init patch, dry: nothing moves in silence
    kPlate,   // the init patch through the classic reverb: only the reverb's modulation moves
};

void prepare(EngineRig& rig, Patch patch, int32_t block)
{
    if (patch == Patch::kStartUp) return;
    rig.readyToPlay(block); // its FX grid's first module, the reverb, off
    if (patch != Patch::kPlate) return;
    rig.engine.getFXGrid()->setCellActive(0, 0, 1);
    rig.set("Rev1", "Algo", 1.f);
}

struct Twin
{
    EngineRig gated;
    EngineRig plain;
    std::vector<float> gatedOut; // left then right, block after block
    std::vector<float> plainOut;
    size_t block;                  // host block size
    std::vector<float> gatedShown; // the engine's modulation values and rows after each block the
    std::vector<float> plainShown; // gated engine owes no step of the movers for
    size_t shownBlocks = 0;

    Twin(int32_t hostBlock, bool baseLatency, Patch patch = Patch::kStartUp) : block(hostBlock)
    {
        plain.engine.getSilenceGate().setEnabled(false);
        for (EngineRig* rig : {&gated, &plain})
        {
            rig->engine.setOverride(HB_AudioManConstants::kOverrideBaseLatency, baseLatency ? 1 : 0);
            prepare(*rig, patch, hostBlock);
        }
        for (int32_t b = 0; b < 12; ++b)
            render(hostBlock, false);
    }
    void both(const std::function<void(EngineRig&)>& action)
    {
        action(gated);
        action(plain);
    }
    void note(float key, uint32_t offset, float velocity)
    {
        both([&](EngineRig& rig)
             { rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, offset, key, velocity); });
    }
    void render(int32_t block, bool keep = true)
    {
        both([&](EngineRig& rig) { rig.render(block, kRate); });
        if (!keep) return;
        for (auto [rig, out] : {std::pair{&gated, &gatedOut}, std::pair{&plain, &plainOut}})
        {
            out->insert(out->end(), rig->left.begin(), rig->left.end());
            out->insert(out->end(), rig->right.begin(), rig->right.end());
        }
        // the sleeping engine publishes what its movers reached when it takes the steps it owes
        if (gated.engine.getSilenceGate().getOwedBlocks() > 0) return;
        ++shownBlocks;
        for (auto [rig, shown] : {std::pair{&gated, &gatedShown}, std::pair{&plain, &plainShown}})
        {
            const globalData& g = *rig->engine.getGlobalData();
            shown->insert(shown->end(), std::begin(g.modValues), std::end(g.modValues));
            for (int32_t r = 1; g.modSignals && r < g.modSignalCount; ++r)
                shown->insert(shown->end(), std::begin(g.modSignals[r]), std::end(g.modSignals[r]));
        }
    }
    void renderFor(double seconds, int32_t block)
    {
        for (int32_t b = blocksFor(seconds, block); b > 0; --b)
            render(block);
    }
    // Until the gated engine sleeps, at most the seconds given; true when it does.
    bool renderUntilAsleep(double seconds, int32_t block)
    {
        for (int32_t b = blocksFor(seconds, block); b > 0 && !gated.engine.getSilenceGate().isAsleep(); --b)
            render(block);
        return gated.engine.getSilenceGate().isAsleep();
    }
    // The first sample where the two differ, or -1.
    long firstDifference() const { return firstDifferenceOf(gatedOut, plainOut); }
    // The first of the values shown from the `from`-th block shown on where the two differ, or -1.
    // The values that differ anywhere before it are left out: the random sources seed each engine
    // from generators that all engines share.
    long firstShownDifference(size_t from) const
    {
        const size_t per = shownBlocks == 0 ? 0 : gatedShown.size() / shownBlocks;
        if (per == 0 || gatedShown.size() != plainShown.size()) return 0;
        std::vector<bool> seeded(per, false);
        for (size_t i = 0; i < from * per && i < gatedShown.size(); ++i)
            if (std::memcmp(&gatedShown[i], &plainShown[i], sizeof(float)) != 0) seeded[i % per] = true;
        for (size_t i = from * per; i < gatedShown.size(); ++i)
            if (!seeded[i % per] && std::memcmp(&gatedShown[i], &plainShown[i], sizeof(float)) != 0)
                return static_cast<long>(i);
        return -1;
    }
    static long firstDifferenceOf(const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size()) return 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
        return -1;
    }
};

bool allZero(const std::vector<float>& x)
{
    for (float v : x)
        if (v != 0.f) return false;
    return true;
}

float peak(const std::vector<float>& x, size_t from)
{
    float p = 0.f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

struct BlockRow
{
    const char* name;
    int32_t block;    // host block size
    bool baseLatency; // the engine's base latency buffer
    Patch patch;
    bool ringsOut;       // a note rings out before the silence (else silence from the start)
    bool wholeBlocks;    // blocks the gate takes without a render
    double asleep = 2.0; // seconds the engine sleeps before the next note
};

const BlockRow kBlockRows[] = {
    // the voice circuit steps the voice the engine shows by its own render (its used LFO, mod
    // noise and envelopes), the reverb at rest steps with it; nothing after them runs
    {"ReverbBlock256Buffered", 256, true, Patch::kStartUp, true, true},
    {"StartUpBlock64Direct", 64, false, Patch::kStartUp, false, true},
    {"StartUpBlock64DirectShortSpan", 64, false, Patch::kStartUp, false, true, 0.004},
    {"StartUpBlock256DirectLongSpan", 256, false, Patch::kStartUp, false, true, 9.7},
    {"StartUpAfterNoteBlock64Buffered", 64, true, Patch::kStartUp, true, true, 0.5},
    {"StartUpBlock100Buffered", 100, true, Patch::kStartUp, false, false}, // the loop sleeps, the voices run
    {"DryBlock64Direct", 64, false, Patch::kDry, true, true},
    {"DryBlock512Buffered", 512, true, Patch::kDry, true, true},
    {"DryBlock100Buffered", 100, true, Patch::kDry, true, false}, // only the main loop sleeps
    // the reverb at rest steps through whole blocks; its modulation's phase shapes the next tail
    {"PlateBlock64Direct", 64, false, Patch::kPlate, false, true},
    {"PlateBlock256Buffered", 256, true, Patch::kPlate, false, true},
    {"PlateBlock100Buffered", 100, true, Patch::kPlate, false, false}, // the reverb runs on
    // a note's tail through the plate dies: the reverb comes to rest and steps whole blocks again
    {"PlateAfterNoteBlock64Direct", 64, false, Patch::kPlate, true, true},
};

class Quenta3SilenceGate : public ::testing::TestWithParam<BlockRow>
{
};

// The start-up sound (its reverb in the FX grid) plays a note and rings out; after the quiet span
// the gate sleeps, the outputs stay exactly 0, and a note long after starts in its sample with the
// bits the engine that never slept gives, its reverb tail too.
TEST_P(Quenta3SilenceGate, ANoteAfterALongSilenceSoundsAsBefore)
{
    const BlockRow& row = GetParam();
    Twin twin(row.block, row.baseLatency, row.patch);
    if (row.ringsOut)
    {
        twin.note(60.f, 0, 100.f);
        twin.render(row.block);
        twin.renderFor(0.5, row.block);
        twin.note(60.f, 0, 0.f);
    }
    // the reverb's tail falls to exact 0 within about a minute; then the quiet span runs
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 90.0, row.block));
    const size_t asleepFrom = twin.shownBlocks;
    twin.renderFor(row.asleep, row.block);
    EXPECT_TRUE(twin.gated.engine.getSilenceGate().isAsleep());
    EXPECT_EQ(twin.gated.engine.getSilenceGate().getSkippedBlocks() > 0, row.wholeBlocks);
    EXPECT_TRUE(allZero(twin.gated.left) && allZero(twin.gated.right));
    ASSERT_EQ(twin.firstDifference(), -1) << "the tail and the silence";
    EXPECT_EQ(twin.firstShownDifference(asleepFrom), -1) << "the values the editor reads while asleep";
    EXPECT_EQ(twin.gated.engine.getActiveModulesCountdown(), twin.plain.engine.getActiveModulesCountdown())
        << "the modules are collected in the same blocks";

    const size_t start = twin.gatedOut.size();
    twin.note(64.f, 37, 90.f); // inside the block
    twin.renderFor(4.0, row.block);
    EXPECT_FALSE(twin.gated.engine.getSilenceGate().isAsleep());
    EXPECT_GT(peak(twin.gatedOut, start), 0.01f) << "the note sounds";
    EXPECT_EQ(twin.firstDifference(), -1);
}

// A parameter moved while the engine sleeps is rendered: the engine wakes, and the note after it
// sounds with the new value (a lower main volume). The voice the engine shows resumes from where it slept, so
// the note may differ from the one of an engine that never slept far below hearing (about -140 dB).
TEST_P(Quenta3SilenceGate, AParameterChangedInSilenceApplies)
{
    const BlockRow& row = GetParam();
    Twin twin(row.block, row.baseLatency, row.patch);
    ASSERT_GE(twin.gated.index("MainMix", "VolMain"), 0);
    EngineRig unchanged; // never asleep, the volume as it was
    unchanged.engine.getSilenceGate().setEnabled(false);
    unchanged.engine.setOverride(HB_AudioManConstants::kOverrideBaseLatency, row.baseLatency ? 1 : 0);
    prepare(unchanged, row.patch, row.block);
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 1.0, row.block));
    twin.both([](EngineRig& rig) { rig.set("MainMix", "VolMain", 25.f); });
    twin.render(row.block);
    EXPECT_FALSE(twin.gated.engine.getSilenceGate().isAsleep());
    twin.renderFor(0.2, row.block);
    const size_t start = twin.gatedOut.size();
    twin.note(57.f, 5, 110.f);
    unchanged.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 5, 57.f, 110.f);
    std::vector<float> before;
    for (int32_t b = blocksFor(1.0, row.block); b > 0; --b)
    {
        twin.render(row.block);
        unchanged.render(row.block, kRate);
        before.insert(before.end(), unchanged.left.begin(), unchanged.left.end());
        before.insert(before.end(), unchanged.right.begin(), unchanged.right.end());
    }
    const float loudest = peak(twin.plainOut, start);
    ASSERT_GT(loudest, 0.01f) << "the note sounds";
    float apart = 0.f; // from the engine that never slept
    for (size_t i = start; i < twin.gatedOut.size(); ++i)
        apart = std::max(apart, std::fabs(twin.gatedOut[i] - twin.plainOut[i]));
    EXPECT_LT(apart, 1e-6f * loudest);
    const std::vector<float> after(twin.gatedOut.begin() + static_cast<long>(start), twin.gatedOut.end());
    EXPECT_LT(q3enginetest::blockRms(after), 0.8f * q3enginetest::blockRms(before))
        << "the lower volume is heard";
}

// A preset loaded while the engine sleeps wakes it: the note after the load sounds with the
// loaded patch (a lower main volume, another LFO rate) and the bits of the engine that never slept.
TEST_P(Quenta3SilenceGate, APresetLoadedInSilenceWakesTheEngine)
{
    const BlockRow& row = GetParam();
    Twin twin(row.block, row.baseLatency, row.patch);
    EngineRig source; // the preset: the twins' patch with a lower main volume
    source.engine.setOverride(HB_AudioManConstants::kOverrideBaseLatency, row.baseLatency ? 1 : 0);
    prepare(source, row.patch, row.block);
    source.set("MainMix", "VolMain", 25.f);
    source.set("LFO1", "Rate", 0.3f);
    int32_t length = 0;
    const char* text = source.engine.getStateInfo(&length, 0, nullptr);
    ASSERT_NE(text, nullptr);
    const std::string preset(text, static_cast<size_t>(length));
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 1.0, row.block));
    twin.renderFor(0.26, row.block); // the load meets movers' steps still owed
    twin.both([&](EngineRig& rig)
              { ASSERT_TRUE(rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()))); });
    twin.render(row.block);
    EXPECT_FALSE(twin.gated.engine.getSilenceGate().isAsleep());
    twin.renderFor(0.5, row.block);
    const size_t start = twin.gatedOut.size();
    twin.note(60.f, 11, 100.f);
    twin.renderFor(1.0, row.block);
    EXPECT_FLOAT_EQ(twin.gated.get("MainMix", "VolMain"), 25.f);
    EXPECT_GT(peak(twin.gatedOut, start), 0.001f) << "the note sounds";
    EXPECT_EQ(twin.firstDifference(), -1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Quenta3SilenceGate, ::testing::ValuesIn(kBlockRows),
                         [](const ::testing::TestParamInfo<BlockRow>& info)
                         { return std::string(info.param.name); });

// The plate stepped through whole blocks keeps the phase of the other algorithm's LFO too: a
// switch to it after the silence glides on from where an engine that never slept has it.
TEST(Quenta3SilenceGateReverb, TheOtherAlgorithmsLfoStepsOnWithThePlate)
{
    constexpr int32_t kBlock = 256;
    Twin twin(kBlock, true, Patch::kPlate);
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 1.0, kBlock));
    twin.renderFor(1.0, kBlock);
    ASSERT_GT(twin.gated.engine.getSilenceGate().getSkippedBlocks(), 0u);
    twin.both([](EngineRig& rig) { rig.set("Rev1", "Algo", 0.f); });
    twin.render(kBlock);
    const size_t start = twin.gatedOut.size();
    twin.note(62.f, 3, 100.f);
    twin.renderFor(2.0, kBlock);
    EXPECT_GT(peak(twin.gatedOut, start), 0.01f) << "the note sounds";
    EXPECT_EQ(twin.firstDifference(), -1);
}

// A reverb value written while the plate's steps through silence are owed wakes the engine, and
// the steps owed before the write are taken as the plate took them then: a note in the block after
// the write (its dry sound through the mix as it glides from the old value to the new one) has the
// bits of an engine that never slept. An algorithm switch also changes the routing, which the
// steps owed outlast.
struct PlateWriteRow
{
    const char* name;
    const char* parameter;
    float value;
    int32_t block;
    bool baseLatency;
};

const PlateWriteRow kPlateWriteRows[] = {
    {"MixBlock256Buffered", "DryWet", 70.f, 256, true},
    {"SizeBlock64Direct", "Size", 40.f, 64, false},
    {"AlgorithmBlock64Buffered", "Algo", 0.f, 64, true},
    {"AlgorithmBlock128Direct", "Algo", 0.f, 128, false},
};

class Quenta3SilenceGatePlateWrite : public ::testing::TestWithParam<PlateWriteRow>
{
};

TEST_P(Quenta3SilenceGatePlateWrite, StepsOwedBeforeTheWriteKeepTheirValues)
{
    const PlateWriteRow& row = GetParam();
    Twin twin(row.block, row.baseLatency, Patch::kPlate);
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 1.0, row.block));
    twin.renderFor(0.5, row.block);
    const HB_SilenceGate& gate = twin.gated.engine.getSilenceGate();
    for (int32_t b = 0; b < 16 && gate.getOwedBlocks() == 0; ++b)
        twin.render(row.block);
    ASSERT_GT(gate.getOwedBlocks(), 0);
    const size_t start = twin.gatedOut.size();
    twin.both([&](EngineRig& rig) { rig.set("Rev1", row.parameter, row.value); });
    twin.note(62.f, 3, 100.f);
    twin.render(row.block);
    EXPECT_FALSE(gate.isAsleep());
    EXPECT_EQ(gate.getOwedBlocks(), 0);
    twin.renderFor(1.5, row.block);
    EXPECT_GT(peak(twin.gatedOut, start), 0.01f) << "the note sounds";
    EXPECT_EQ(twin.firstDifference(), -1);
}

INSTANTIATE_TEST_SUITE_P(Values, Quenta3SilenceGatePlateWrite, ::testing::ValuesIn(kPlateWriteRows),
                         [](const ::testing::TestParamInfo<PlateWriteRow>& info)
                         { return std::string(info.param.name); });

// The reverb's cell switched off and on again while the engine sleeps: the modules are collected
// in the same blocks as by an engine that never slept, and the reverb starts over in the block
// the collection finds it again, so a note after has the same bits.
class Quenta3SilenceGateCellSwitch : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(Quenta3SilenceGateCellSwitch, TheReverbStartsOverInTheSameBlock)
{
    const int32_t block = GetParam();
    Twin twin(block, block == 256, Patch::kPlate);
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 1.0, block));
    twin.renderFor(0.5, block);
    for (int32_t on : {0, 1})
    {
        twin.both([&](EngineRig& rig) { rig.engine.getFXGrid()->setCellActive(0, 0, on); });
        twin.renderFor(0.3, block);
        EXPECT_TRUE(twin.gated.engine.getSilenceGate().isAsleep()) << "a switch does not stir the engine";
    }
    const size_t start = twin.gatedOut.size();
    twin.note(62.f, 3, 100.f);
    twin.renderFor(1.5, block);
    EXPECT_GT(peak(twin.gatedOut, start), 0.01f) << "the note sounds";
    EXPECT_EQ(twin.firstDifference(), -1);
    EXPECT_EQ(twin.gated.engine.getActiveModulesCountdown(), twin.plain.engine.getActiveModulesCountdown());
}

INSTANTIATE_TEST_SUITE_P(Blocks, Quenta3SilenceGateCellSwitch, ::testing::Values(64, 256),
                         [](const ::testing::TestParamInfo<int32_t>& info)
                         { return "Block" + std::to_string(info.param); });

// Sound at the inputs wakes the sleeping engine in the same block: its reverb takes the input,
// and the voice the engine shows goes on from the bits of an engine that never slept.
TEST(Quenta3SilenceGateInputs, SoundAtTheInputWakesTheEngine)
{
    constexpr int32_t kBlock = 256;
    Twin twin(kBlock, false);
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 1.0, kBlock));
    const size_t asleepFrom = twin.shownBlocks;
    twin.renderFor(0.51, kBlock);
    std::vector<float> in(kBlock, 0.f);
    in[100] = 0.5f;
    twin.both(
        [&](EngineRig& rig)
        {
            rig.engine.getGlobalData()->inputs[0] = in.data();
            rig.engine.getGlobalData()->inputs[1] = in.data();
        });
    const size_t start = twin.gatedOut.size();
    twin.render(kBlock);
    std::fill(in.begin(), in.end(), 0.f);
    twin.renderFor(1.0, kBlock);
    EXPECT_FALSE(twin.gated.engine.getSilenceGate().isAsleep());
    EXPECT_GT(peak(twin.gatedOut, start), 0.f);
    EXPECT_EQ(twin.firstDifference(), -1);
    EXPECT_EQ(twin.firstShownDifference(asleepFrom), -1) << "the values the editor reads";
}

// While the engine sleeps, the steps owed are taken often enough for a shown editor to read the
// shown voice's values at most a frame late; with none shown they stay owed longer, and an editor
// shown again has them taken at its frame from the next block on. Either way the values at each
// catch-up and a note after the silence are those of an engine that never slept, and nothing on
// the audio thread allocates or waits on a lock.
// The start-up sound as it is, or with modulators that read what moves in silence: between the
// catch-ups only the shown voice's movers step, and a module that reads them must step too.
enum class Moving
{
    kMoversAlone,      // its used LFO and the mod noise move; its envelopes and pitches rest
    kEnvelopeTrigger,  // an envelope is triggered by a fast LFO
    kSlotIntoEnvelope, // a matrix slot takes the LFO into an envelope's time
    kNoiseIntoLfoRate, // the mod noise sets the LFO's rate
};

// The key of the first envelope whose output is read (one that rests once its voice ended).
std::string readEnvelope(EngineRig& rig)
{
    const globalData& g = *rig.engine.getGlobalData();
    for (int32_t k = 1; k <= 4; ++k)
    {
        const int32_t row = rig.engine.findModulationSource(("Envelope " + std::to_string(k)).c_str());
        if (row >= 1 && row <= 46 &&
            ((g.activeSignal(row <= 23 ? 0 : 1) >> (row <= 23 ? row - 1 : row - 24)) & 1u))
            return "Env" + std::to_string(k);
    }
    return "Env1";
}

void letMove(EngineRig& rig, Moving moving)
{
    const int32_t lfo = rig.engine.findModulationSource("LFO 1");
    const int32_t noise = rig.engine.findModulationSource("ModNoise");
    ASSERT_GT(lfo, 0);
    ASSERT_GT(noise, 0);
    const std::string envelope = readEnvelope(rig);
    switch (moving)
    {
    case Moving::kMoversAlone:
        break;
    case Moving::kEnvelopeTrigger:
        // fast enough to cross the trigger's thresholds between two catch-ups: the envelope keeps
        // what it saw (a trigger pending for the gate), which the next note starts from
        rig.set("LFO1", "Timebse", -3.f);
        rig.set("LFO1", "Rate", 3.f);
        rig.set(envelope.c_str(), "TrigSrc", static_cast<float>(lfo));
        break;
    case Moving::kSlotIntoEnvelope:
        rig.set("MM31", "Source", static_cast<float>(lfo));
        rig.set("MM31", "Dest1", static_cast<float>(rig.index(envelope.c_str(), "Release")));
        rig.set("MM31", "Depth1", 60.f);
        break;
    case Moving::kNoiseIntoLfoRate:
        rig.set("LFO1", "RateSrc", static_cast<float>(noise));
        rig.set("LFO1", "RateDpt", 2.f);
        break;
    }
}

struct EditorRow
{
    const char* name;
    int32_t block;
    bool shown; // while the engine falls asleep; the editor is shown later in every row
    Moving moving = Moving::kMoversAlone;
};

const EditorRow kEditorRows[] = {
    {"Shown64", 64, true},
    {"Hidden64", 64, false},
    {"Shown256", 256, true},
    {"Hidden256", 256, false},
    {"EnvelopeTriggeredByTheLfoShown256", 256, true, Moving::kEnvelopeTrigger},
    {"EnvelopeTriggeredByTheLfoHidden64", 64, false, Moving::kEnvelopeTrigger},
    {"SlotFromTheLfoIntoAnEnvelope256", 256, true, Moving::kSlotIntoEnvelope},
    {"NoiseIntoTheLfoRate64", 64, false, Moving::kNoiseIntoLfoRate},
};

class Quenta3SilenceGateEditor : public ::testing::TestWithParam<EditorRow>
{
};

TEST_P(Quenta3SilenceGateEditor, OwedStepsFollowTheEditor)
{
    const EditorRow& row = GetParam();
    Twin twin(row.block, false);
    twin.both([&](EngineRig& rig) { letMove(rig, row.moving); });
    HB_SilenceGate& gate = twin.gated.engine.getSilenceGate();
    gate.setEditorShown(row.shown);
    ASSERT_TRUE(twin.renderUntilAsleep(HB_SilenceGate::kQuietSeconds + 1.0, row.block));
    const size_t asleepFrom = twin.shownBlocks;
    // the most audio whose steps stay owed after a block
    const auto mostOwed = [&](double seconds)
    {
        int32_t most = 0;
        for (int32_t b = blocksFor(seconds, row.block); b > 0; --b)
        {
            twin.render(row.block);
            most = std::max(most, gate.getOwedBlocks() * row.block);
        }
        return most;
    };
    constexpr int32_t kFrame = static_cast<int32_t>(kRate) / HB_SilenceGate::kStepsPerSecond;
    constexpr int32_t kHidden = static_cast<int32_t>(kRate) / HB_SilenceGate::kHiddenStepsPerSecond;
    RealTimeGuard::arm();
    const int32_t owed = mostOwed(1.0);
    gate.setEditorShown(true);
    const int32_t owedShown = mostOwed(0.5);
    // (the random sources of the two engines draw apart once a note plays)
    const long shownDifference = twin.firstShownDifference(asleepFrom);
    twin.note(64.f, 11, 90.f);
    twin.renderFor(0.5, row.block);
    const RealTimeGuard::Report report = RealTimeGuard::disarm();

    if (row.shown)
        EXPECT_LE(owed, kFrame);
    else
        EXPECT_TRUE(owed > kFrame && owed <= kHidden) << owed << " samples owed";
    EXPECT_LE(owedShown, kFrame) << "once the editor is shown";
    EXPECT_EQ(shownDifference, -1) << "the values the editor reads";
    EXPECT_EQ(twin.firstDifference(), -1) << "the silence and the note";
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
}

INSTANTIATE_TEST_SUITE_P(Editors, Quenta3SilenceGateEditor, ::testing::ValuesIn(kEditorRows),
                         [](const ::testing::TestParamInfo<EditorRow>& info) { return info.param.name; });

// The voice circuit's steps through silence clear the engine's channels only after something but
// a step wrote them: the catch-up's light steps, which write the shown voice's record alone, carry
// the run of steps on. A block the engine renders while asleep (one not of whole grid blocks)
// breaks it: whatever it left in the channels, the catch-up after it leaves them +0, as a render
// of its last grid block would.
TEST(Quenta3SilenceGateChannels, StepsAfterARenderedBlockStartFromClearChannels)
{
    constexpr int32_t kBlock = 256;
    EngineRig rig;
    for (int32_t b = blocksFor(HB_SilenceGate::kQuietSeconds + 1.0, kBlock); b > 0; --b)
        rig.render(kBlock, kRate);
    HB_SilenceGate& gate = rig.engine.getSilenceGate();
    ASSERT_TRUE(gate.isAsleep());
    for (int32_t b = blocksFor(0.5, kBlock); b > 0; --b)
        rig.render(kBlock, kRate);
    ASSERT_GT(gate.getSkippedBlocks(), 0u);
    globalData& g = *rig.engine.getGlobalData();
    ASSERT_NE(g.busScratch, nullptr);
    for (int32_t round = 0; round < 3; ++round)
    {
        // two blocks the engine renders, which end on the grid again
        rig.render(100, kRate);
        rig.render(28, kRate);
        std::fill_n(g.busScratch, 64, 0.25f); // what the render left in the first channel
        int32_t owed = 0;
        for (int32_t b = 0; b < 16 && (owed == 0 || gate.getOwedBlocks() > 0); ++b)
        {
            rig.render(kBlock, kRate);
            owed = std::max(owed, gate.getOwedBlocks());
        }
        ASSERT_GT(owed, 0) << "the blocks after are taken";
        ASSERT_EQ(gate.getOwedBlocks(), 0) << "and caught up";
        EXPECT_TRUE(std::all_of(g.busScratch, g.busScratch + 64,
                                [](float x) { return std::bit_cast<uint32_t>(x) == 0u; }))
            << "round " << round;
    }
    EXPECT_TRUE(gate.isAsleep());
}

// Asleep, woken by a chord and asleep again: nothing on the audio thread or the voice workers
// allocates or waits on a lock while the engine takes whole blocks, with nothing to step (the dry
// init patch), the plate reverb stepped through them, or the start-up sound's voice circuit
// stepping the voice it shows by its own render.
std::string patchName(Patch patch)
{
    constexpr const char* kNames[] = {"StartUpSound", "DryInitPatch", "PlateReverb"};
    return kNames[static_cast<int>(patch)];
}

class Quenta3SilenceGateRealTime : public ::testing::TestWithParam<Patch>
{
};

TEST_P(Quenta3SilenceGateRealTime, SleepsAndWakesWithoutAllocatingOrBlocking)
{
    constexpr int32_t kBlock = 256;
    EngineRig rig;
    rig.set("Voice", "MCAct", 1.f);
    prepare(rig, GetParam(), kBlock);
    for (int32_t b = blocksFor(HB_SilenceGate::kQuietSeconds + 1.0, kBlock); b > 0; --b)
        rig.render(kBlock, kRate);
    ASSERT_TRUE(rig.engine.getSilenceGate().isAsleep());
    const uint64_t skipped = rig.engine.getSilenceGate().getSkippedBlocks();

    RealTimeGuard::arm();
    for (int32_t b = 0; b < 8; ++b)
        rig.render(kBlock, kRate);
    const bool sleptThrough = rig.engine.getSilenceGate().isAsleep();
    const uint64_t skippedAsleep = rig.engine.getSilenceGate().getSkippedBlocks();
    {
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        for (int32_t k = 0; k < 8; ++k)
            rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, k, float(48 + 3 * k), 100.f);
    }
    for (int32_t b = 0; b < 40; ++b)
        rig.render(kBlock, kRate);
    const RealTimeGuard::Report report = RealTimeGuard::disarm();

    EXPECT_TRUE(sleptThrough);
    EXPECT_GT(skippedAsleep, skipped) << "whole blocks";
    EXPECT_FALSE(rig.engine.getSilenceGate().isAsleep());
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
}

INSTANTIATE_TEST_SUITE_P(Patches, Quenta3SilenceGateRealTime,
                         ::testing::Values(Patch::kStartUp, Patch::kDry, Patch::kPlate),
                         [](const ::testing::TestParamInfo<Patch>& info) { return patchName(info.param); });

} // namespace
