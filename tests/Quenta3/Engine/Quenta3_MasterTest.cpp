#include "Engine/Quenta3_Master.h"

#include "Core/Log/HB_SystemInfo.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>

#include <algorithm>

#include <bit>

namespace
{

// The main mixer alone in a test engine; lanes 0..7 are Main L/R, Bus 1..3 L/R.
struct MasterRig
{
    MasterRig()
    {
        master = new Quenta3_Master(&engine, "MainMix: Main Mixer");
        engine.addModule(master);
        engine.engageTree();
        record.voiceData = master->getVoiceData(0);
        record.dataBlock = master->getDataBlock();
        record.module = master;
        record.numChannels = 8;
        setVolumes(100.f, 0.f, 0.f, 0.f);
    }
    void setVolumes(float main, float b1, float b2, float b3)
    {
        auto* v = static_cast<float*>(master->getDataBlock());
        v[0] = main;
        v[1] = b1;
        v[2] = b2;
        v[3] = b3;
    }
    // Lane k holds the constant k + 1 over the whole sub-block.
    void fillLanes()
    {
        for (int32_t k = 0; k < 8; ++k)
            std::fill_n(engine.channel(k), 64, static_cast<float>(k + 1));
    }
    void run(int32_t start = 0, int32_t count = 4)
    {
        Quenta3_Master::mixBuses(&start, &count, &record, &engine.globals);
    }

    moduletest::TestEngine engine;
    Quenta3_Master* master = nullptr;
    circuitModule record{};
};

} // namespace

TEST(Quenta3Master, DeclaresFourPercentVolumes)
{
    MasterRig rig;
    const char* keys[] = {"VolMain", "VolBus1", "VolBus2", "VolBus3"};
    for (int32_t i = 0; i < Quenta3_Master::kNumParams; ++i)
    {
        const HB_parameter* p = rig.master->getParamInfo(i);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->shortName, keys[i]);
        EXPECT_EQ(p->maxValue, 100.f);
        EXPECT_EQ(p->defaultValue, i == 0 ? 100.f : 0.f);
    }
    EXPECT_EQ(rig.master->getParamInfo(4), nullptr);
    EXPECT_EQ(rig.master->getParameterPointer(4), nullptr);
    EXPECT_EQ(rig.master->getNumChannels(), 8);
}

TEST(Quenta3Master, FoldsTheBusesIntoMainAtTheirVolumes)
{
    struct Case
    {
        float main, b1, b2, b3;
        float left, right; // expected Main after the call
    };
    const Case cases[] = {
        {100, 0, 0, 0, 1.f, 2.f},                               // defaults: Main passes unchanged
        {0, 0, 0, 0, 0.f, 0.f},                                 // all volumes 0: silence
        {0, 100, 0, 0, 3.f, 4.f},                               // only Bus 1
        {50, 100, 100, 100, 0.5f + 3 + 5 + 7, 1.f + 4 + 6 + 8}, // every bus at unity
        {100, 0, 0, 50, 1.f + 3.5f, 2.f + 4.f},                 // Bus 3 at half
    };
    for (const Case& c : cases)
    {
        MasterRig rig;
        rig.setVolumes(c.main, c.b1, c.b2, c.b3);
        rig.fillLanes();
        rig.run();
        for (int32_t j : {0, 31, 63})
        {
            EXPECT_FLOAT_EQ(rig.engine.channel(0)[j], c.left) << c.main << " " << c.b1;
            EXPECT_FLOAT_EQ(rig.engine.channel(1)[j], c.right);
        }
        for (int32_t k = 2; k < 8; ++k) // the buses are read, never written
            EXPECT_EQ(rig.engine.channel(k)[17], static_cast<float>(k + 1));
    }
}

// Lanes of +0 under steady gains that keep +0 are left as they are; anything else in a lane, or a
// gain below +0, mixes as every call does, also into a Main that sounds (-0 in it included), and
// gains ramping from other volumes. Main is checked bit for bit against the sums in order, on the
// VEX road (eight samples to a register where the processor has AVX) and off it.
class Quenta3MasterRoads : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

INSTANTIATE_TEST_SUITE_P(Roads, Quenta3MasterRoads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Vex" : "Plain"; });

TEST_P(Quenta3MasterRoads, LanesOfPlusZeroStayAndAnythingElseMixes)
{
    struct Case
    {
        const char* name;
        float volumes[4];
        int32_t lane, sample; // where value is put (lane -1: every lane +0)
        float value;
        bool mainSignal = false; // Main L/R hold a signal with -0 in it
        bool ramps = false;      // the call before set every volume 20 lower: the gains ramp
    };
    const Case cases[] = {
        {"all +0", {100, 0, 0, 0}, -1, 0, 0.f},
        {"all +0, buses up", {50, 100, 30, 100}, -1, 0, 0.f},
        {"-0 in Main", {100, 0, 0, 0}, 0, 40, -0.f},
        {"a tiny value late in Bus 3 R", {100, 0, 0, 50}, 7, 63, 1e-30f},
        {"Bus 2 L at volume 0", {100, 0, 0, 0}, 4, 0, 1.f},
        {"every volume at -50", {-50.f, -50.f, -50.f, -50.f}, -1, 0, 0.f},
        {"Main sounding, buses +0 at volume 0", {100, 0, 0, 0}, -1, 0, 0.f, true},
        {"Main sounding, buses +0 and up", {80, 30, 0, 100}, -1, 0, 0.f, true},
        {"Main sounding, -0 in Bus 1 R", {100, 0, 0, 0}, 3, 10, -0.f, true},
        {"Main sounding, buses +0, Bus 2 at -50", {100, 0, -50, 0}, -1, 0, 0.f, true},
        {"Main sounding at -50, buses +0", {-50, 0, 0, 0}, -1, 0, 0.f, true},
        {"Main sounding at volume 0, buses +0 and up", {0, 100, 30, 0}, -1, 0, 0.f, true},
        {"Main sounding, ramping", {80, 20, 20, 20}, -1, 0, 0.f, true, true},
        {"Main sounding, ramping, Bus 2 L sounding", {100, 20, 50, 20}, 4, 7, 0.5f, true, true},
        {"Main +0, ramping, Bus 1 R sounding", {100, 90, 20, 20}, 3, 33, -0.75f, false, true},
    };
    for (const Case& c : cases)
    {
        MasterRig rig;
        const float shift = c.ramps ? 20.f : 0.f;
        rig.setVolumes(c.volumes[0] - shift, c.volumes[1] - shift, c.volumes[2] - shift,
                       c.volumes[3] - shift);
        rig.run(); // snaps the gains
        rig.setVolumes(c.volumes[0], c.volumes[1], c.volumes[2], c.volumes[3]);
        Quenta3_GainRamp gains[4];
        for (int32_t k = 0; k < 4; ++k)
        {
            gains[k] = {(c.volumes[k] - shift) * 0.01f, 0.f, (c.volumes[k] - shift) * 0.01f};
            gains[k].retarget(c.volumes[k] * 0.01f, 64);
        }
        float lanes[8][64]{};
        for (int32_t j = 0; c.mainSignal && j < 64; ++j)
            for (int32_t side = 0; side < 2; ++side)
                lanes[side][j] = j % 3 == 0 ? -0.f : 0.25f * std::sin(0.3f * float(j + side));
        if (c.lane >= 0) lanes[c.lane][c.sample] = c.value;
        for (int32_t k = 0; k < 8; ++k)
            std::copy_n(lanes[k], 64, rig.engine.channel(k));
        rig.run();
        for (int32_t j = 0; j < 64; ++j)
        {
            float gain[4];
            for (int32_t k = 0; k < 4; ++k)
                gain[k] = gains[k].advance();
            for (int32_t side = 0; side < 2; ++side)
            {
                float expected = lanes[side][j] * gain[0];
                for (int32_t bus = 1; bus <= 3; ++bus)
                    expected += lanes[2 * bus + side][j] * gain[bus];
                ASSERT_EQ(std::bit_cast<uint32_t>(rig.engine.channel(side)[j]),
                          std::bit_cast<uint32_t>(expected))
                    << c.name << " side " << side << " sample " << j;
            }
        }
    }
}

TEST(Quenta3Master, SnapsAfterInitAndRateChangeThenRampsOverOneCall)
{
    MasterRig rig;
    rig.fillLanes();
    rig.run(); // first call: at the target at once
    EXPECT_FLOAT_EQ(rig.engine.channel(0)[0], 1.f);
    rig.setVolumes(0.f, 0.f, 0.f, 0.f);
    rig.fillLanes();
    rig.run(0, 2); // 32 samples from 1 to 0
    EXPECT_FLOAT_EQ(rig.engine.channel(0)[0], 1.f - 1.f / 32.f);
    EXPECT_NEAR(rig.engine.channel(0)[15], 0.5f, 1e-6f);
    EXPECT_NEAR(rig.engine.channel(0)[31], 0.f, 1e-6f); // the last sample lands on the target

    rig.setVolumes(100.f, 0.f, 0.f, 0.f);
    rig.master->activate(); // a sample-rate change: the next call jumps
    rig.fillLanes();
    rig.run();
    EXPECT_FLOAT_EQ(rig.engine.channel(0)[0], 1.f);
}

TEST(Quenta3Master, AnEmptyCallSetsTheGainsAndTouchesNoSample)
{
    MasterRig rig;
    rig.fillLanes();
    rig.run();
    rig.setVolumes(0.f, 0.f, 0.f, 0.f);
    rig.fillLanes();
    rig.run(0, 0);
    EXPECT_EQ(rig.engine.channel(0)[0], 1.f);
    rig.run(); // now at 0 with no ramp left
    EXPECT_EQ(rig.engine.channel(0)[0], 0.f);
}

TEST(Quenta3Master, ANaNVolumeKeepsTheGainItHad)
{
    MasterRig rig;
    rig.fillLanes();
    rig.run();
    rig.setVolumes(std::nanf(""), 0.f, 0.f, 0.f);
    rig.fillLanes();
    rig.run();
    EXPECT_FLOAT_EQ(rig.engine.channel(0)[40], 1.f);
}
