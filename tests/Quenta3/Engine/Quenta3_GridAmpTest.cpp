#include "Engine/Quenta3_GridAmp.h"

#include "Core/Log/HB_SystemInfo.h"

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{

using Rows = moduletest::GateRowsEngine;

constexpr int32_t kAmpEnvelopeRow = 5;
constexpr int32_t kAmpVolumeRow = 6;
constexpr int32_t kAmpPanRow = 7;

// One grid amplifier, one voice; lanes 0..7 are the four columns; VCA sources: 0 the gate, 1 an
// envelope row.
struct AmpRig
{
    explicit AmpRig(float rate = 48000.f)
    {
        amp = new Quenta3_GridAmp(&engine, "GridAmp: Grid Amp");
        engine.addModule(amp);
        engine.engageTree();
        engine.modSignals.assign(8 * 16, 0.f);
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = 8;
        engine.globals.flaggedSources = vca;
        engine.globals.flaggedSourceCount = 2;
        engine.globals.gateFlags = activity;
        engine.globals.sampleRate = rate;
        record.voiceData = amp->getVoiceData(0);
        record.dataBlock = amp->getDataBlock();
        record.module = amp;
        record.numChannels = 8;
        for (int32_t c = 0; c < 4; ++c)
        {
            params().columns[c].vol = 50.f;
            params().columns[c].ampSrc = 0; // the gate
        }
        params().discharge = Quenta3_GridAmp::kDischargeFast;
        amp->init();
        amp->activate();
    }
    Quenta3_GridAmp::Params& params() { return *static_cast<Quenta3_GridAmp::Params*>(amp->getDataBlock()); }
    Quenta3_GridAmp::Voice& voice() { return *static_cast<Quenta3_GridAmp::Voice*>(amp->getVoiceData(0)); }
    float* row(int32_t r) { return engine.signalRow(r); }
    void fillInput(float left, float right)
    {
        for (int32_t c = 0; c < 4; ++c)
        {
            std::fill_n(engine.channel(2 * c), 64, left);
            std::fill_n(engine.channel(2 * c + 1), 64, right);
        }
    }
    // A held note: gate 1 throughout; trigger at step `trigger` (-1 none).
    void holdGate(int32_t trigger = -1)
    {
        std::fill_n(row(Rows::kGateRow), 16, 1.f);
        std::fill_n(row(Rows::kTriggerRow), 16, 0.f);
        if (trigger >= 0) row(Rows::kTriggerRow)[trigger] = 1.f;
    }
    void release()
    {
        std::fill_n(row(Rows::kGateRow), 16, 0.f);
        std::fill_n(row(Rows::kTriggerRow), 16, 0.f);
        std::fill_n(row(Rows::kReleaseRow), 16, -1.f);
    }
    void run()
    {
        int32_t start = 0;
        int32_t count = 4;
        Quenta3_GridAmp::render(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
    }
    bool silent() const { return (record.switches & circuitModule::kVoiceEndedBit) != 0; }

    moduletest::GateRowsEngine engine;
    Quenta3_GridAmp* amp = nullptr;
    circuitModule record{};
    int32_t vca[2] = {Rows::kGateRow, kAmpEnvelopeRow};
    int32_t activity[8] = {};
};

} // namespace

TEST(Quenta3GridAmp, ParameterTableIsNineRowsPerColumnThenDischarge)
{
    AmpRig rig;
    ASSERT_EQ(rig.amp->getNumParameters(), 37);
    struct Case
    {
        int32_t index;
        const char* key;
        float minimum, maximum, defaultValue;
        uint32_t flags;
        const char* linked;
    };
    const Case cases[] = {
        {0, "Vol1", 0, 100, 50, 0x0F, ""},         {10, "Vol2Mod", -100, 100, 0, 0x0F, "Vol2"},
        {20, "Vol3Src", 0, 0, 0, 0x14, "Vol3Mod"}, {30, "Pan4", -100, 100, 0, 0x0F, ""},
        {33, "Pan4Md", 0, 1, 0, 0x04, ""},         {34, "Mute4", 0, 1, 0, 0x04, ""},
        {35, "Amp4Src", 0, 0, 0, 0x500014, ""},    {36, "Dischrg", 0, 2, 1, 0x84, ""},
    };
    for (const Case& c : cases)
    {
        const HB_parameter* p = rig.amp->getParamInfo(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->shortName, c.key);
        EXPECT_EQ(p->minValue, c.minimum) << c.key;
        EXPECT_EQ(p->maxValue, c.maximum) << c.key;
        EXPECT_EQ(p->defaultValue, c.defaultValue) << c.key;
        EXPECT_EQ(p->flags, c.flags) << c.key;
        EXPECT_EQ(std::string(p->linkedName, strnlen(p->linkedName, 8)), c.linked) << c.key;
    }
    EXPECT_STREQ(rig.amp->getParamInfo(12)->longName, "Pan 2");
    EXPECT_EQ(rig.amp->getParamInfo(37), nullptr);
    EXPECT_EQ(rig.amp->getParameterPointer(37), nullptr);
    EXPECT_EQ(rig.amp->getParameterPointer(9 * 2 + Quenta3_GridAmp::kRowPan), &rig.params().columns[2].pan);
    EXPECT_EQ(rig.amp->getParameterPointer(Quenta3_GridAmp::kRowAmpSrc), &rig.params().columns[0].ampSrc);
    EXPECT_EQ(rig.amp->getParameterPointer(36), &rig.params().discharge);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.amp->getOptionNames(36, &names), 3);
    EXPECT_STREQ(names[2], "Smooth");
    EXPECT_EQ(rig.amp->getOptionNames(15, &names), 2); // Pan2Md
    EXPECT_STREQ(names[1], "Bal");
    EXPECT_EQ(rig.amp->getOptionNames(0, &names), 0);
}

TEST(Quenta3GridAmp, ColumnArithmetic)
{
    // 2 ms half-life at a quarter of the rate: 24 control steps at 48 kHz
    EXPECT_NEAR(std::pow(1.f - Quenta3_GridAmpMath::muteCoefficient(48000.f), 24.f), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(Quenta3_GridAmpMath::chargeRate(48000.f, Quenta3_GridAmp::kDischargeInstant), 1.f);
    EXPECT_FLOAT_EQ(Quenta3_GridAmpMath::chargeRate(44100.f, Quenta3_GridAmp::kDischargeInstant),
                    48000.f / 44100.f);
    EXPECT_FLOAT_EQ(Quenta3_GridAmpMath::chargeRate(48000.f, Quenta3_GridAmp::kDischargeSmooth), 0.001f);
    EXPECT_FLOAT_EQ(Quenta3_GridAmpMath::chargeRate(48000.f, 9), 0.001f); // out of range clamps
    struct Case
    {
        float position;
        bool balance;
        float dl, lr, rl, dr;
    };
    const Case cases[] = {
        {0.f, false, 1, 0, 0, 1}, {1.f, false, 0, 1, 0, 1},         {-1.f, false, 1, 0, 1, 0},
        {1.f, true, 0, 0, 0, 1},  {-0.5f, true, 1, 0, 0, 0.70725f},
    };
    for (const Case& c : cases)
    {
        float g[4];
        Quenta3_GridAmpMath::gains(c.position, c.balance, g);
        EXPECT_NEAR(g[0], c.dl, 1e-5f) << c.position;
        EXPECT_NEAR(g[1], c.lr, 1e-5f) << c.position;
        EXPECT_NEAR(g[2], c.rl, 1e-5f) << c.position;
        EXPECT_NEAR(g[3], c.dr, 1e-5f) << c.position;
    }
}

// A column's ramps move as each ramp's retarget moves it, bit for bit: at rest on its targets the
// column is left as it is, and any word off its rest (a target moved, a step left, the current
// value elsewhere, a sign of zero, a target that is not a finite number) moves it as before.
TEST(Quenta3GridAmp, AColumnRetargetsAsItsFourRampsDo)
{
    using Column = Quenta3_GridAmp::Column;
    using Params = Quenta3_GridAmp::ColumnParams;
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    static constexpr float inf = std::numeric_limits<float>::infinity();
    // a column at rest on 80, 0, -20, 50 percent
    const auto resting = []
    {
        Column column{};
        column.vol = {80.f, 0.f, 80.f};
        column.volMod = {0.f, 0.f, 0.f};
        column.pan = {-20.f, 0.f, -20.f};
        column.panMod = {50.f, 0.f, 50.f};
        column.muteGain = 1.f;
        return column;
    };
    Params rest{};
    rest.vol = 80.f;
    rest.volMod = 0.f;
    rest.pan = -20.f;
    rest.panMod = 50.f;
    struct Case
    {
        const char* what;
        std::function<void(Column&, Params&)> change;
    };
    const Case cases[] = {
        {"at rest", [](Column&, Params&) {}},
        {"the volume moved", [](Column&, Params& p) { p.vol = 81.f; }},
        {"the pan modulation moved", [](Column&, Params& p) { p.panMod = 49.f; }},
        {"a step left", [](Column& c, Params&) { c.pan.step = 0.25f; }},
        {"a -0 step", [](Column& c, Params&) { c.volMod.step = -0.f; }},
        {"a current value off its target", [](Column& c, Params&) { c.vol.current = 79.f; }},
        {"-0 for +0 in the target", [](Column&, Params& p) { p.volMod = -0.f; }},
        {"-0 for +0 in the current value", [](Column& c, Params&) { c.volMod.current = -0.f; }},
        {"a stored target off the current one", [](Column& c, Params&) { c.panMod.target = 51.f; }},
        {"a NaN target", [](Column&, Params& p) { p.pan = nan; }},
        {"an infinite target", [](Column&, Params& p) { p.vol = inf; }},
        {"a NaN target over a NaN ramp",
         [](Column& c, Params& p)
         {
             p.panMod = nan;
             c.panMod = {nan, 0.f, nan};
         }},
        {"a NaN current value", [](Column& c, Params&) { c.pan.current = nan; }},
        {"a denormal step", [](Column& c, Params&) { c.vol.step = 1e-40f; }},
    };
    for (const int32_t length : {0, 1, 16})
        for (const Case& k : cases)
        {
            Column column = resting();
            Params p = rest;
            k.change(column, p);
            Column expected = column;
            expected.vol.retarget(p.vol, length);
            expected.volMod.retarget(p.volMod, length);
            expected.pan.retarget(p.pan, length);
            expected.panMod.retarget(p.panMod, length);
            Quenta3_GridAmp::retargetColumn(column, p, length);
            EXPECT_EQ(std::memcmp(&column, &expected, sizeof(Column)), 0) << k.what << ", length " << length;
        }
}

// A column keeps the pan law of its last position and mode between calls: a column that moves
// or switches between "Pan" and "Bal" sounds, one call later, as a column that was there all along.
TEST(Quenta3GridAmp, AColumnsStoredPanLawFollowsItsPositionAndMode)
{
    AmpRig rig;
    rig.holdGate(0);
    const auto set = [&](int32_t c, float pan, int32_t mode)
    {
        rig.params().columns[c].pan = pan;
        rig.params().columns[c].panMode = mode;
    };
    struct Step
    {
        float pan;
        int32_t mode;
    };
    // column 0 moves; column 1 stands at "Pan" 60, column 2 at "Bal" 60, column 3 at "Pan" -30
    const Step steps[] = {{60.f, 0}, {60.f, 1}, {60.f, 0}, {-30.f, 0}, {60.f, 1}};
    const int32_t sameAs[] = {1, 2, 1, 3, 2};
    set(1, 60.f, 0);
    set(2, 60.f, 1);
    set(3, -30.f, 0);
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        set(0, steps[i].pan, steps[i].mode);
        for (int32_t call = 0; call < 2; ++call)
        {
            rig.fillInput(0.8f, -0.3f);
            rig.run();
            rig.holdGate();
        }
        const int32_t other = sameAs[i];
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t j = 0; j < 64; ++j)
                ASSERT_EQ(rig.engine.channel(side)[j], rig.engine.channel(2 * other + side)[j])
                    << i << " " << j;
    }
}

TEST(Quenta3GridAmp, ANewVoiceStaysSilentUntilItsTrigger)
{
    AmpRig rig;
    rig.fillInput(1.f, 1.f);
    rig.holdGate(-1); // no trigger value of exactly 1.0 in the first block
    rig.run();
    for (int32_t lane = 0; lane < 8; ++lane)
        EXPECT_EQ(rig.engine.channel(lane)[63], 0.f);
    rig.fillInput(1.f, 1.f);
    rig.run(); // plays from the next block
    EXPECT_NEAR(rig.engine.channel(0)[63], 0.5f, 1e-5f);

    AmpRig later;
    later.fillInput(1.f, 1.f);
    later.holdGate(5);
    later.row(Rows::kTriggerRow)[2] = 0.999f; // not exactly 1
    later.run();
    EXPECT_EQ(later.engine.channel(0)[19], 0.f);           // step 4
    EXPECT_NEAR(later.engine.channel(0)[20], 0.5f, 1e-5f); // the trigger step starts at its target
    EXPECT_NEAR(later.engine.channel(1)[63], 0.5f, 1e-5f);
    EXPECT_FALSE(later.silent());
}

TEST(Quenta3GridAmp, MuteFadesWithATwoMillisecondHalfLifeAndThenStopsKeepingTheVoice)
{
    AmpRig rig;
    for (int32_t c = 1; c < 4; ++c)
        rig.params().columns[c].ampSrc = 1; // an envelope that is not active: only column 1 sounds
    rig.fillInput(1.f, 1.f);
    rig.holdGate(0);
    rig.run();
    rig.params().columns[0].mute = 1;
    rig.fillInput(1.f, 1.f);
    rig.holdGate();
    rig.run(); // 16 control steps
    const float afterOneBlock = rig.engine.channel(0)[63] / 0.5f;
    EXPECT_NEAR(afterOneBlock, std::pow(0.5f, 16.f / 24.f), 0.01f);
    EXPECT_FALSE(rig.silent());
    for (int32_t b = 0; b < 40 && !rig.silent(); ++b)
    {
        rig.fillInput(1.f, 1.f);
        rig.run();
    }
    EXPECT_TRUE(rig.silent()); // the muted column fell below 1e-6 and no other column sounds
}

TEST(Quenta3GridAmp, InstantDischargeEndsTheVoiceInOneControlStep)
{
    AmpRig rig;
    rig.params().discharge = Quenta3_GridAmp::kDischargeInstant;
    rig.activity[kAmpEnvelopeRow] = 1;
    for (int32_t c = 0; c < 4; ++c)
        rig.params().columns[c].ampSrc = 1;
    std::fill_n(rig.row(kAmpEnvelopeRow), 16, 1.f);
    rig.fillInput(1.f, 1.f);
    rig.holdGate(0);
    rig.run();
    EXPECT_NEAR(rig.engine.channel(0)[40], 0.5f, 1e-5f);
    rig.release();
    rig.fillInput(1.f, 1.f);
    rig.run();
    EXPECT_NEAR(rig.engine.channel(0)[8], 0.f, 1e-6f); // the first step's ramp ends at 0
    EXPECT_TRUE(rig.silent());
}

TEST(Quenta3GridAmp, PerNoteExpressionsSetVolumeAndPan)
{
    AmpRig rig;
    HB_MidiEvent pan;
    pan.type = kMidiEventNotePan;
    pan.key = -1;
    pan.channel = -1;
    pan.noteId = -1;
    pan.value = 0.75; // (0.75 - 0.5) * 4 = +1: full right
    EXPECT_TRUE(rig.amp->handleEvent(&pan, nullptr));
    HB_MidiEvent volume = pan;
    volume.type = kMidiEventNoteVolume;
    volume.value = 0.5;
    EXPECT_TRUE(rig.amp->handleEvent(&volume, nullptr));
    rig.fillInput(1.f, 0.f);
    rig.holdGate(0);
    rig.run();
    EXPECT_NEAR(rig.engine.channel(0)[40], 0.f, 1e-6f);   // the left input moved right
    EXPECT_NEAR(rig.engine.channel(1)[40], 0.25f, 1e-5f); // 0.5 volume x 0.5 expression
    HB_MidiEvent other = pan;
    other.type = kMidiEventNoteTuning;
    EXPECT_FALSE(rig.amp->handleEvent(&other, nullptr));
}

TEST(Quenta3GridAmp, AGateFedColumnKeepsSoundingForAbout31MillisecondsAfterRelease)
{
    AmpRig rig;
    for (int32_t c = 1; c < 4; ++c)
        rig.params().columns[c].ampSrc = 1; // inactive envelope
    rig.fillInput(1.f, 1.f);
    rig.holdGate(0);
    rig.run();
    int32_t blocks = 0;
    while (!rig.silent() && blocks < 100)
    {
        std::fill_n(rig.row(Rows::kGateRow), 16, 0.f);
        std::fill_n(rig.row(Rows::kTriggerRow), 16, 0.f);
        rig.fillInput(1.f, 1.f);
        rig.run();
        ++blocks;
    }
    const float ms = static_cast<float>(blocks) * 64.f / 48.f;
    EXPECT_GT(ms, 28.f);
    EXPECT_LT(ms, 34.f);
}

TEST(Quenta3GridAmp, VoiceRestartEventsOutsideTheVoicesAreIgnored)
{
    AmpRig rig;
    rig.voice().restart = 0;
    HB_MidiEvent restart;
    restart.type = kMidiEventVoiceReset;
    for (int32_t id : {-1, 1, 32, 1 << 30})
    {
        restart.id = id;
        EXPECT_FALSE(rig.amp->handleEvent(&restart, nullptr)) << id;
    }
    EXPECT_EQ(rig.voice().restart, 0);
    restart.id = 0;
    EXPECT_TRUE(rig.amp->handleEvent(&restart, nullptr));
    EXPECT_EQ(rig.voice().restart, 1);
    EXPECT_FLOAT_EQ(rig.voice().volumeExpression.target, 1.f);
}

TEST(Quenta3GridAmp, ASilentVoiceIsLeftAloneExceptForItsMuteGains)
{
    AmpRig rig;
    rig.params().columns[2].mute = 1;
    rig.record.switches |= circuitModule::kVoiceEndedBit;
    rig.fillInput(0.3f, 0.3f);
    rig.run();
    EXPECT_EQ(rig.engine.channel(0)[10], 0.3f);
    EXPECT_EQ(rig.voice().columns[0].muteGain, 1.f);
    EXPECT_EQ(rig.voice().columns[2].muteGain, 0.f);
}

// The channels a call leaves holding +0 only, which the voice circuit hands the grid mixer so that
// it need not read them: a silent column's without a -0 (a lane of -0 adds differently), and every
// column's before a restarted voice's trigger; none of a voice that ended or of a column that sounds.
TEST(Quenta3GridAmp, TheChannelsLeftAtPlusZeroAreThoseOfSilentColumnsWithoutMinusZero)
{
    struct Case
    {
        const char* name;
        int32_t plusZeroColumn; // its lanes hold +0, the others sound; -1 none
        int32_t minusZeroAt;    // a sample of that column's right lane holds -0; -1 none
        bool restart;           // the voice waits for a trigger
        int32_t trigger;        // its step; -1 none in the call
        bool ended;
        uint64_t expected;
    };
    const Case cases[] = {
        {"every column sounds", -1, -1, false, -1, false, 0},
        {"the second column at +0", 1, -1, false, -1, false, 0xC},
        {"a -0 in it", 1, 37, false, -1, false, 0},
        {"a -0 in its first sample", 1, 0, false, -1, false, 0},
        {"the fourth column at +0", 3, -1, false, -1, false, 0xC0},
        {"waiting for a trigger", -1, -1, true, -1, false, 0xFF},
        {"a trigger in the call", 2, -1, true, 6, false, 0x30},
        {"an ended voice", 2, -1, false, -1, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AmpRig rig;
        rig.holdGate(0);
        rig.run(); // past the first trigger
        rig.voice().restart = c.restart ? 1 : 0;
        rig.fillInput(0.3f, -0.2f);
        if (c.plusZeroColumn >= 0)
        {
            std::fill_n(rig.engine.channel(2 * c.plusZeroColumn), 64, 0.f);
            std::fill_n(rig.engine.channel(2 * c.plusZeroColumn + 1), 64, 0.f);
            if (c.minusZeroAt >= 0) rig.engine.channel(2 * c.plusZeroColumn + 1)[c.minusZeroAt] = -0.f;
        }
        rig.holdGate(c.trigger);
        if (c.ended) rig.record.switches |= circuitModule::kVoiceEndedBit;
        rig.run();
        EXPECT_EQ(rig.voice().plusZeroChannels, c.expected);
        for (int32_t ch = 0; ch < 8; ++ch)
        {
            if (((c.expected >> ch) & 1u) == 0) continue;
            for (int32_t i = 0; i < 64; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(rig.engine.channel(ch)[i]), 0u) << ch << " " << i;
        }
    }
}

// A call's charge looks at every step of the gate (a value above 0.5 charges fully) and of the
// release row (a sign bit, -0 and a negative NaN too, aims at 0), on the VEX road and off it: one
// step holding the value, at each of the sixteen steps.
TEST(Quenta3GridAmp, TheChargeReadsEveryStepOfTheGateAndTheReleaseRow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        bool inGate; // the value stands in the gate, else in the release row
        float value;
        float target; // the charge's target after the call
    };
    const Case cases[] = {
        {"a gate of 1", true, 1.f, 1.f},         {"a gate just above 0.5", true, 0.50001f, 1.f},
        {"a gate of 0.5", true, 0.5f, 0.f},      {"a gate NaN", true, nan, 0.f},
        {"a release of -1", false, -1.f, 0.f},   {"a release of -0", false, -0.f, 0.f},
        {"a release of -NaN", false, -nan, 0.f}, {"a release of +0", false, 0.f, 1.f},
        {"a release of +1", false, 1.f, 1.f},
    };
    struct Restore
    {
        ~Restore() { HB_SystemInfo::allowVexRoad(true); }
    } restore;
    for (const bool vex : {true, false})
        for (const Case& c : cases)
            for (int32_t q = 0; q < 16; ++q)
            {
                HB_SystemInfo::allowVexRoad(vex);
                AmpRig rig;
                rig.fillInput(1.f, 1.f);
                rig.holdGate(0);
                rig.run(); // charged
                if (c.inGate)
                {
                    rig.release();
                    rig.run(); // aimed at 0
                }
                std::fill_n(rig.row(Rows::kGateRow), 16, 0.f);
                std::fill_n(rig.row(Rows::kReleaseRow), 16, 0.f);
                rig.row(c.inGate ? Rows::kGateRow : Rows::kReleaseRow)[q] = c.value;
                rig.fillInput(1.f, 1.f);
                rig.run();
                EXPECT_EQ(rig.voice().chargeTarget, c.target)
                    << c.name << " at step " << q << ", vex " << vex;
            }
}

TEST(Quenta3GridAmp, BadParameterValuesNeverReachTheOutputAsNaN)
{
    AmpRig rig;
    rig.params().columns[0].vol = std::nanf("");
    rig.params().columns[0].pan = std::nanf("");
    rig.params().columns[0].ampSrc = 99; // beyond the VCA list: no source
    rig.params().columns[1].volSrc = -5; // no such row
    rig.params().columns[1].panMode = 7; // not Bal: the pan law
    rig.params().discharge = -3;
    rig.fillInput(1.f, 1.f);
    rig.holdGate(0);
    rig.run();
    for (int32_t lane = 0; lane < 8; ++lane)
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(rig.engine.channel(lane)[i])) << lane << " " << i;
}

// A one-voice column whose first step in a call repeats in every later one applies that step's
// gains to the rest, and a held voice's standing rows are filled. A table of calls in which one
// thing the steps read moves, from the first step or later in the call (a restart from its
// trigger), each rendered with those roads and with every step worked out, bit for bit: a column
// fed by the gate, one by an envelope row, one with a volume source, one with a pan source.
TEST(Quenta3GridAmp, StandingStepsMissNoChangeWithinACall)
{
    const auto fromStep = [](float* row, int32_t q, float value) { std::fill(row + q, row + 16, value); };
    const auto expression = [](AmpRig& r, int32_t type, double value)
    {
        HB_MidiEvent e;
        e.type = type;
        e.key = -1;
        e.channel = -1;
        e.noteId = -1;
        e.value = value;
        r.amp->handleEvent(&e, nullptr);
    };
    const auto restart = [](AmpRig& r, int32_t trigger)
    {
        HB_MidiEvent e;
        e.type = kMidiEventVoiceReset;
        e.id = 0;
        r.amp->handleEvent(&e, nullptr);
        r.holdGate(trigger);
    };
    struct Case
    {
        const char* name;
        std::function<void(AmpRig&)> change; // before the fourth call
    };
    const Case cases[] = {
        {"nothing moves", [](AmpRig&) {}},
        {"the volume ramps", [](AmpRig& r) { r.params().columns[0].vol = 80.f; }},
        {"the pan ramps", [](AmpRig& r) { r.params().columns[1].pan = -60.f; }},
        {"the volume modulation ramps", [](AmpRig& r) { r.params().columns[2].volMod = 10.f; }},
        {"the pan modulation ramps", [](AmpRig& r) { r.params().columns[3].panMod = -20.f; }},
        {"a column mutes", [](AmpRig& r) { r.params().columns[1].mute = 1; }},
        // the last words of the parameter block, past the wide compares' whole registers
        {"the last column mutes", [](AmpRig& r) { r.params().columns[3].mute = 1; }},
        {"the last column's volume modulation ramps", [](AmpRig& r) { r.params().columns[3].volMod = 15.f; }},
        {"the volume source moves at step 6", [&](AmpRig& r) { fromStep(r.row(kAmpVolumeRow), 6, 0.9f); }},
        {"the pan source moves at step 15", [&](AmpRig& r) { fromStep(r.row(kAmpPanRow), 15, -0.5f); }},
        {"the envelope row moves at step 1", [&](AmpRig& r) { fromStep(r.row(kAmpEnvelopeRow), 1, 0.4f); }},
        {"the envelope row turns from +0 to -0 at step 9",
         [&](AmpRig& r)
         {
             fromStep(r.row(kAmpEnvelopeRow), 0, 0.f);
             fromStep(r.row(kAmpEnvelopeRow), 9, -0.f);
         }},
        {"the gate falls at step 6 (its envelope decays)",
         [&](AmpRig& r) { fromStep(r.row(Rows::kGateRow), 6, 0.f); }},
        // past the first of the wide scan's two registers
        {"the gate falls at step 12", [&](AmpRig& r) { fromStep(r.row(Rows::kGateRow), 12, 0.f); }},
        {"the gate dips at step 15", [&](AmpRig& r) { r.row(Rows::kGateRow)[15] = 0.9f; }},
        {"a release discharges the charge", [](AmpRig& r) { r.row(Rows::kReleaseRow)[4] = -1.f; }},
        {"the volume expression moves", [&](AmpRig& r) { expression(r, kMidiEventNoteVolume, 0.3); }},
        {"the pan expression moves", [&](AmpRig& r) { expression(r, kMidiEventNotePan, 0.7); }},
        // the rows stand from the trigger on: their steps are filled from there to the end
        {"a restart's trigger at step 3", [&](AmpRig& r) { restart(r, 3); }},
        {"a restart's trigger at step 8", [&](AmpRig& r) { restart(r, 8); }},
        {"a restart's trigger at step 13", [&](AmpRig& r) { restart(r, 13); }},
    };
    struct Restore
    {
        ~Restore() { Quenta3_GridAmp::allowStandingSteps(true); }
    } restore;
    for (const Case& c : cases)
    {
        AmpRig standing, stepped; // the standing road, every step worked out
        for (AmpRig* r : {&standing, &stepped})
        {
            Quenta3_GridAmp::Params& p = r->params();
            p.columns[1].ampSrc = 1; // the envelope row
            p.columns[1].pan = 25.f;
            p.columns[2].volSrc = kAmpVolumeRow;
            p.columns[2].volMod = 40.f;
            p.columns[3].panSrc = kAmpPanRow;
            p.columns[3].panMod = 30.f;
            p.columns[3].panMode = 1; // "Bal"
            r->activity[kAmpEnvelopeRow] = 1;
        }
        for (int32_t call = 0; call < 6; ++call)
        {
            for (AmpRig* r : {&standing, &stepped})
            {
                r->holdGate(call == 0 ? 0 : -1);
                std::fill_n(r->row(Rows::kReleaseRow), 16, 0.f);
                std::fill_n(r->row(kAmpEnvelopeRow), 16, 0.8f);
                std::fill_n(r->row(kAmpVolumeRow), 16, 0.5f);
                std::fill_n(r->row(kAmpPanRow), 16, 0.2f);
                for (int32_t lane = 0; lane < 8; ++lane)
                    for (int32_t i = 0; i < 64; ++i)
                        r->engine.channel(lane)[i] = 0.01f * static_cast<float>((i * (lane + 3)) % 29) - 0.14f;
                if (call == 3) c.change(*r);
            }
            Quenta3_GridAmp::allowStandingSteps(true);
            standing.run();
            Quenta3_GridAmp::allowStandingSteps(false);
            stepped.voice().plan.valid = 0; // and no kept plan: every column is looked at afresh
            stepped.run();
            for (int32_t lane = 0; lane < 8; ++lane)
                ASSERT_EQ(std::memcmp(standing.engine.channel(lane), stepped.engine.channel(lane), 64 * sizeof(float)),
                          0)
                    << c.name << ": call " << call << " lane " << lane;
            ASSERT_EQ(std::memcmp(&standing.voice(), &stepped.voice(), sizeof(Quenta3_GridAmp::Voice)), 0)
                << c.name << ": call " << call;
            ASSERT_EQ(standing.record.switches, stepped.record.switches) << c.name << ": call " << call;
        }
    }
}

// A held voice that replays its plan, its columns 2..4 fed +0 so that it tells them as holding +0,
// reads every sample of those columns again in each call: one sample of one of their lanes turns -0, a
// denormal, sound or a NaN, at places spread over the block. Column 1, fed by an envelope row, sounds at a
// level, or stands at a gain of -0 (a step that starts where it ends takes +0), infinity or a NaN. Each call
// renders, and keeps in its record, what a call with every step worked out does, on the VEX road (a group of
// one) and off it (a group call of one voice).
TEST(Quenta3GridAmp, AReplayingVoiceReadsEverySampleOfItsQuietColumns)
{
    struct Restore
    {
        ~Restore()
        {
            Quenta3_GridAmp::allowStandingSteps(true);
            HB_SystemInfo::allowVexRoad(true);
        }
    } restore;
    const auto replay = [](AmpRig& r, bool vex)
    {
        if (vex) return r.run();
        HB_VoiceGroupCall call{&r.record, &r.engine.globals, 0, 4};
        HB_SystemInfo::allowVexRoad(false);
        Quenta3_GridAmp::renderGroup(&call, 1);
        HB_SystemInfo::allowVexRoad(true);
        r.engine.globals.totalTicks += 4;
    };
    struct Sounding
    {
        float envelope, left, right; // column 1's envelope row and input
    };
    const Sounding soundings[] = {{0.8f, 0.3f, -0.2f},
                                  {-0.f, 0.3f, 0.4f},
                                  {std::numeric_limits<float>::infinity(), 0.3f, -0.2f},
                                  {std::numeric_limits<float>::quiet_NaN(), 0.3f, -0.2f}};
    const float values[] = {-0.f, 1e-40f, 0.25f, std::numeric_limits<float>::quiet_NaN()};
    for (const bool vex : {true, false})
        for (const Sounding& sounding : soundings)
            for (const float value : values)
                for (int32_t lane = 2; lane < 8; ++lane)
                    for (int32_t at = 0; at < 64; at += 9)
                    {
                        AmpRig standing, stepped; // the standing road, every step worked out
                        for (AmpRig* r : {&standing, &stepped})
                        {
                            r->params().columns[0].ampSrc = 1; // the envelope row
                            r->activity[kAmpEnvelopeRow] = 1;
                        }
                        for (int32_t call = 0; call < 5; ++call)
                        {
                            for (AmpRig* r : {&standing, &stepped})
                            {
                                r->holdGate(call == 0 ? 0 : -1);
                                std::fill_n(r->row(kAmpEnvelopeRow), 16, sounding.envelope);
                                r->fillInput(0.f, 0.f);
                                std::fill_n(r->engine.channel(0), 64, sounding.left);
                                std::fill_n(r->engine.channel(1), 64, sounding.right);
                                if (call == 4) r->engine.channel(lane)[at] = value;
                            }
                            Quenta3_GridAmp::allowStandingSteps(true);
                            replay(standing, vex);
                            Quenta3_GridAmp::allowStandingSteps(false);
                            stepped.voice().plan.valid = 0;
                            stepped.run();
                            for (int32_t l = 0; l < 8; ++l)
                                ASSERT_EQ(std::memcmp(standing.engine.channel(l), stepped.engine.channel(l),
                                                      64 * sizeof(float)),
                                          0)
                                    << (vex ? "VEX, " : "plain, ") << sounding.envelope << ", " << value
                                    << " in lane " << lane << " at " << at << ": call " << call << " lane "
                                    << l;
                            ASSERT_EQ(std::memcmp(&standing.voice(), &stepped.voice(),
                                                  sizeof(Quenta3_GridAmp::Voice)),
                                      0)
                                << (vex ? "VEX, " : "plain, ") << sounding.envelope << ", " << value
                                << " in lane " << lane << " at " << at << ": call " << call;
                        }
                        EXPECT_NE(standing.voice().plan.valid, 0)
                            << "the held voice keeps replaying its plan";
                    }
}
