#include "Engine/Quenta3_GridMixer.h"

#include "Core/Log/HB_SystemInfo.h"
#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{

constexpr int32_t kMixerGateRow = 2;
constexpr int32_t kMixerTriggerRow = 3;

// Voices as the voice circuit hands them to its mixer: each with eight lanes of its own and its
// modulation rows.
class FakeVoices : public HB_BufferedVoiceCircuitStateProvider
{
  public:
    struct Voice
    {
        globalData g{};
        std::vector<float> lanes = std::vector<float>(8 * 64, 0.f);
        std::vector<float> signals = std::vector<float>(8 * 16, 0.f);
    };

    explicit FakeVoices(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            auto v = std::make_unique<Voice>();
            v->g.busScratch = v->lanes.data();
            v->g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(v->signals.data());
            v->g.modSignalCount = 8;
            voices.push_back(std::move(v));
        }
    }
    int32_t getNumVoices() override { return static_cast<int32_t>(voices.size()); }
    int32_t getNumAssignedVoices() override { return getNumVoices(); }
    globalData* getVoiceGlobalData(int32_t voice) override
    {
        return voice >= 0 && voice < getNumVoices() ? &voices[static_cast<size_t>(voice)]->g : nullptr;
    }
    HB_VoiceStatus getVoiceState(int32_t) override { return {}; }
    int32_t getLastVoice() override { return 0; }
    int32_t getLastVoiceTime() override { return 0; }

    // Stereo lane `lane` of voice i holds the constants (l, r).
    void setLane(int32_t i, int32_t lane, float l, float r)
    {
        Voice& v = *voices[static_cast<size_t>(i)];
        std::fill_n(v.lanes.data() + 2 * lane * 64, 64, l);
        std::fill_n(v.lanes.data() + (2 * lane + 1) * 64, 64, r);
    }
    void setGate(int32_t i, float value)
    {
        voices[static_cast<size_t>(i)]->g.modValues[kMixerGateRow] = value;
    }
    void setTrigger(int32_t i, float value)
    {
        std::fill_n(voices[static_cast<size_t>(i)]->signals.data() + 16 * kMixerTriggerRow, 16, value);
    }
    // As the voice circuit says it: true only for channels that hold +0 alone, when told to say it.
    bool areVoiceChannelsClear(int32_t voice) override
    {
        if (!tellsClear || voice < 0 || voice >= getNumVoices()) return false;
        for (float x : voices[static_cast<size_t>(voice)]->lanes)
            if (std::bit_cast<uint32_t>(x) != 0u) return false;
        return true;
    }

    // As the voice circuit says it: the voices nothing was changed on since the last sub-block
    // (changed, set by the case) count as kept, when told to say it.
    bool isOwnModulationOutput(int32_t) override { return tellsKept; } // gate and trigger
    uint32_t getKeptVoices(int32_t count, uint64_t* at) override
    {
        *at = tellsKept ? subBlock : 0;
        return tellsKept ? ~changed & (count >= 32 ? ~0u : (1u << count) - 1u) : 0u;
    }

    bool tellsClear = false;
    bool tellsKept = false;
    uint64_t subBlock = 1;
    uint32_t changed = ~0u;

    std::vector<std::unique_ptr<Voice>> voices;
};

class MixerEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        if (std::strcmp(name, "Gate") == 0) return gate;
        if (std::strcmp(name, "Trigger") == 0) return kMixerTriggerRow;
        return 0;
    }
    int32_t gate = kMixerGateRow;
};

struct MixerRig
{
    explicit MixerRig(int32_t voiceCount = 2) : voices(voiceCount)
    {
        mixer = new Quenta3_GridMixer(&engine, "GridMix: Grid Mixer");
        engine.addModule(mixer);
        engine.engageTree();
        mixer->setVoiceStateProvider(&voices);
        record.voiceData = mixer->getVoiceData(0);
        record.dataBlock = mixer->getDataBlock();
        record.module = mixer;
        record.numChannels = 8;
        for (int32_t i = 0; i < voiceCount; ++i)
            voices.setGate(i, 1.f);
    }
    Quenta3_GridMixer::Params& params()
    {
        return *static_cast<Quenta3_GridMixer::Params*>(mixer->getDataBlock());
    }
    void run(int32_t start = 0, int32_t count = 4)
    {
        Quenta3_GridMixer::mixVoices(&start, &count, &record, &engine.globals);
    }
    void nextBlock() { engine.globals.totalTicks += 4; }
    float lane(int32_t k, int32_t sample) { return engine.channel(k)[sample]; }

    MixerEngine engine;
    FakeVoices voices;
    Quenta3_GridMixer* mixer = nullptr;
    circuitModule record{};
};

} // namespace

TEST(Quenta3GridMixer, DeclaresLaneOutputsAndSends)
{
    MixerRig rig;
    const char* keys[] = {"L1Out", "L2Out", "L3Out", "L4Out", "Send1", "Send2", "Send3"};
    for (int32_t i = 0; i < Quenta3_GridMixer::kNumParams; ++i)
        EXPECT_STREQ(rig.mixer->getParamInfo(i)->shortName, keys[i]);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.mixer->getOptionNames(2, &names), 4);
    EXPECT_STREQ(names[3], "Bus 3");
    EXPECT_EQ(rig.mixer->getOptionNames(4, &names), 0);
    EXPECT_FALSE(rig.mixer->isActive());
}

TEST(Quenta3GridMixer, ByDefaultMainIsTheSumOfTheVoicesAndTheBusesAreSilent)
{
    MixerRig rig(3);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t lane = 0; lane < 4; ++lane)
            rig.voices.setLane(i, lane, 1.f + i, -1.f - lane);
    rig.run();
    EXPECT_FLOAT_EQ(rig.lane(0, 10), 4 * (1 + 2 + 3)); // four lanes of each voice
    EXPECT_FLOAT_EQ(rig.lane(1, 10), 3 * (-1 - 2 - 3 - 4));
    for (int32_t k = 2; k < 8; ++k)
        EXPECT_EQ(rig.lane(k, 10), 0.f);
}

TEST(Quenta3GridMixer, LaneOutputsRouteWholeLanesAndOutOfRangeGoesToBus3)
{
    struct Case
    {
        int32_t laneOut; // of lane 2
        int32_t bus;     // 0 Main .. 3 Bus 3
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{7, 3}, Case{-4, 3}})
    {
        MixerRig rig(1);
        rig.voices.setLane(0, 1, 0.25f, 0.5f);
        rig.params().laneOut[1] = c.laneOut;
        rig.run();
        for (int32_t bus = 0; bus < 4; ++bus)
        {
            EXPECT_FLOAT_EQ(rig.lane(2 * bus, 5), bus == c.bus ? 0.25f : 0.f) << c.laneOut;
            EXPECT_FLOAT_EQ(rig.lane(2 * bus + 1, 5), bus == c.bus ? 0.5f : 0.f) << c.laneOut;
        }
    }
}

TEST(Quenta3GridMixer, SendsAddTheMainPartToTheBuses)
{
    MixerRig rig(1);
    rig.voices.setLane(0, 0, 1.f, 1.f);   // to Main
    rig.voices.setLane(0, 1, 0.5f, 0.5f); // routed to Bus 1
    rig.params().laneOut[1] = 1;
    rig.params().send[0] = 100.f;
    rig.params().send[2] = 50.f;
    rig.run();
    EXPECT_FLOAT_EQ(rig.lane(0, 63), 1.f);
    EXPECT_FLOAT_EQ(rig.lane(2, 63), 0.5f + 1.f);
    EXPECT_FLOAT_EQ(rig.lane(4, 63), 0.f);
    EXPECT_FLOAT_EQ(rig.lane(6, 63), 0.5f);
}

namespace
{

// The mix as plain arithmetic, sample by sample: per voice each bus takes the first lane routed to
// it and adds the further ones in lane order (Main is +0 when no lane goes there); Main is added to
// the Main lanes, and each send bus's sum (the literal +0 when no lane goes to it) plus Main at the
// send level to that bus's lanes.
void mixByHand(FakeVoices& voices, const Quenta3_GridMixer::Params& p, float (*out)[64])
{
    for (auto& voice : voices.voices)
    {
        float sums[4][2][64];
        bool used[4] = {};
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            const int32_t laneOut = p.laneOut[lane];
            const int32_t bus = laneOut >= 0 && laneOut <= 2 ? laneOut : 3;
            for (int32_t side = 0; side < 2; ++side)
                for (int32_t j = 0; j < 64; ++j)
                {
                    const float x = voice->lanes[static_cast<size_t>((2 * lane + side) * 64 + j)];
                    sums[bus][side][j] = used[bus] ? sums[bus][side][j] + x : x;
                }
            used[bus] = true;
        }
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t j = 0; j < 64; ++j)
            {
                const float main = used[0] ? sums[0][side][j] : 0.f;
                out[side][j] += main;
                for (int32_t k = 0; k < 3; ++k)
                    out[2 + 2 * k + side][j] += (used[k + 1] ? sums[k + 1][side][j] : 0.f) + main * (p.send[k] * 0.01f);
            }
    }
}

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

} // namespace

// The mixer leaves lanes of +0 unread, holds back the "+ 0" they and sends of level 0 add, and
// skips it where the bus lane is still clear: every bit, -0 and infinities included, is what
// the plain arithmetic gives (a NaN where it gives one), also on a second call that adds to lanes
// something else wrote; on the VEX road (eight samples to a register where the processor has
// AVX) and off it.
class Quenta3GridMixerRoads : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

TEST_P(Quenta3GridMixerRoads, MixesEveryBitAsThePlainArithmetic)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // what a stereo lane holds: +0, -0, a signal with -0 in it, one NaN, one infinity, values whose
    // sum overflows
    const auto fill = [&](float* lane, int32_t pattern, int32_t side)
    {
        for (int32_t j = 0; j < 64; ++j)
        {
            const float signal = j % 4 == 0 ? -0.f : 0.3f * std::sin(0.2f * float(j + 7 * side));
            const float values[6] = {0.f, -0.f, signal, j == 5 ? nan : signal, j == 9 ? -inf : signal, 3e38f};
            lane[j] = values[pattern];
        }
    };
    uint32_t seed = 12345;
    const auto pick = [&](uint32_t count)
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 16) % count);
    };
    for (int32_t round = 0; round < 300; ++round)
    {
        // up to five voices: silent ones before and after one that writes a lane
        const int32_t voiceCount = 2 + pick(4);
        MixerRig rig(voiceCount);
        for (int32_t v = 0; v < voiceCount; ++v)
        {
            const bool silent = pick(3) == 0; // a voice of +0 lanes only
            for (int32_t lane = 0; lane < 4; ++lane)
            {
                // mostly silent lanes and plain signals, the odd special value
                const int32_t pattern = silent ? 0 : (pick(4) < 2 ? pick(3) : pick(6));
                for (int32_t side = 0; side < 2; ++side)
                    fill(rig.voices.voices[static_cast<size_t>(v)]->lanes.data() + (2 * lane + side) * 64, pattern,
                         side);
            }
        }
        for (int32_t lane = 0; lane < 4; ++lane)
            rig.params().laneOut[lane] = pick(3) == 0 ? pick(4) : 0;
        const float sendLevels[4] = {0.f, -0.f, 0.f, 50.f};
        for (float& send : rig.params().send)
            send = sendLevels[pick(4)];
        float expected[8][64] = {};
        rig.run();
        mixByHand(rig.voices, rig.params(), expected);
        const bool again = pick(2) == 0;
        if (again) // another writer leaves -0 and values in the lanes, then the same sub-block adds
        {
            for (int32_t k = 0; k < 8; ++k)
                for (int32_t j = 0; j < 64; ++j)
                    rig.engine.channel(k)[j] = expected[k][j] = (j + k) % 3 == 0 ? -0.f : expected[k][j];
            rig.run();
            mixByHand(rig.voices, rig.params(), expected);
        }
        // Where two NaNs meet, the sum carries the one the processor takes as its first operand, and
        // compilers order the operands of a sum as they see fit (the sanitizer build does so
        // differently): a NaN must stay a NaN, its sign and payload are not the mixer's to keep.
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t j = 0; j < 64; ++j)
                if (std::isnan(expected[k][j]))
                    ASSERT_TRUE(std::isnan(rig.lane(k, j)))
                        << "round " << round << " lane " << k << " sample " << j << (again ? " again" : "");
                else
                    ASSERT_EQ(bitsOf(rig.lane(k, j)), bitsOf(expected[k][j]))
                        << "round " << round << " lane " << k << " sample " << j << (again ? " again" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, Quenta3GridMixerRoads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Vex" : "Plain"; });

// A voice with one sounding lane that goes to Main, and no send ramping or standing away from 0,
// skips the buses' sums: each case, just inside or just outside that road, leaves every lane as the
// general road does, over a call, the next sub-block (where sends change) and a second call of it
// onto lanes holding -0.
TEST(Quenta3GridMixer, TheOneLaneRoadMixesAsTheGeneralOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        uint32_t sounding;     // bit per lane: it holds a signal with -0 in it, the others +0
        int32_t laneOut[4];
        float sendBefore[3];   // first call
        float sendAfter[3];    // the next sub-block
        int32_t special[2];    // where the sounding lanes hold a NaN and an infinity (-1: none)
    };
    const Case cases[] = {
        {"lane 1 on Main beside silent lanes", 0x1, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-1, -1}},
        {"lane 3 alone on Main", 0x4, {3, 1, 0, 2}, {0, -0.f, 0}, {0, 0, 0}, {-1, -1}},
        {"two lanes sound", 0x5, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-1, -1}},
        {"the sounding lane goes to Bus 1", 0x2, {0, 1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-1, -1}},
        {"send 1 stands at 50", 0x1, {0, 0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {-1, -1}},
        {"send 2 stands at 50", 0x1, {0, 0, 0, 0}, {0, 50, 0}, {0, 50, 0}, {-1, -1}},
        {"send 3 stands at 50", 0x1, {0, 0, 0, 0}, {0, 0, 50}, {0, 0, 50}, {-1, -1}},
        {"send 1 ramps up from 0", 0x1, {0, 0, 0, 0}, {0, 0, 0}, {50, 0, 0}, {-1, -1}},
        {"send 2 ramps up from 0", 0x1, {0, 0, 0, 0}, {0, 0, 0}, {0, 50, 0}, {-1, -1}},
        {"send 3 ramps up from 0", 0x1, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 50}, {-1, -1}},
        {"a send ramps down to 0", 0x1, {0, 0, 0, 0}, {50, 0, 0}, {0, 0, 0}, {-1, -1}},
        {"Main is not finite", 0x8, {0, 0, 0, 0}, {0, -0.f, 0}, {0, 0, 0}, {5, 70}},
        {"Main alone is not finite", 0x8, {1, 2, 3, 0}, {0, 0, 0}, {0, 0, 0}, {5, 70}},
        // the last sample of each side of a whole sub-block: a check that stops short misses them
        {"Main ends not finite", 0x2, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {63, 127}},
        {"Main ends in an infinity only", 0x2, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-1, 127}},
    };
    const auto render = [&](const Case& c, bool road, float (*out)[2][8][64])
    {
        Quenta3_GridMixer::takeOneLaneRoad(road);
        MixerRig rig(2);
        for (int32_t v = 0; v < 2; ++v)
            for (int32_t lane = 0; lane < 4; ++lane)
                for (int32_t j = 0; j < 128; ++j)
                {
                    const bool sounds = (c.sounding >> lane) & 1u;
                    float x = j % 4 == 0 ? -0.f : 0.3f * std::sin(0.2f * float(j + 5 * v + 11 * lane));
                    if (j == c.special[0]) x = nan;
                    if (j == c.special[1]) x = -inf;
                    rig.voices.voices[static_cast<size_t>(v)]->lanes[static_cast<size_t>(2 * lane * 64 + j)] =
                        sounds ? x : 0.f;
                }
        std::memcpy(rig.params().laneOut, c.laneOut, sizeof(c.laneOut));
        std::memcpy(rig.params().send, c.sendBefore, sizeof(c.sendBefore));
        rig.run();
        rig.nextBlock();
        std::memcpy(rig.params().send, c.sendAfter, sizeof(c.sendAfter));
        rig.run();
        for (int32_t k = 0; k < 8; ++k)
            std::memcpy(out[0][0][k], rig.engine.channel(k), sizeof(out[0][0][k]));
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t j = 0; j < 64; ++j)
                if ((j + k) % 3 == 0) rig.engine.channel(k)[j] = -0.f;
        rig.run();
        for (int32_t k = 0; k < 8; ++k)
            std::memcpy(out[0][1][k], rig.engine.channel(k), sizeof(out[0][1][k]));
        Quenta3_GridMixer::takeOneLaneRoad(true);
    };
    for (const Case& c : cases)
    {
        float general[2][8][64];
        float road[2][8][64];
        render(c, false, &general);
        render(c, true, &road);
        for (int32_t call = 0; call < 2; ++call)
            for (int32_t k = 0; k < 8; ++k)
                for (int32_t j = 0; j < 64; ++j)
                {
                    const float want = general[call][k][j];
                    const float got = road[call][k][j];
                    if (std::isnan(want))
                        ASSERT_TRUE(std::isnan(got)) << c.name << " call " << call << " lane " << k << " sample " << j;
                    else
                        ASSERT_EQ(bitsOf(got), bitsOf(want))
                            << c.name << " call " << call << " lane " << k << " sample " << j;
                }
    }
}

TEST(Quenta3GridMixer, SendsSnapAfterInitAndRateChangeAndRampOtherwise)
{
    MixerRig rig(1);
    rig.voices.setLane(0, 0, 1.f, 1.f);
    rig.params().send[0] = 100.f;
    rig.run();
    EXPECT_FLOAT_EQ(rig.lane(2, 0), 1.f); // first call after init: at the target
    rig.params().send[0] = 0.f;
    rig.nextBlock();
    rig.run();
    EXPECT_NEAR(rig.lane(2, 0), 1.f - 1.f / 64.f, 1e-6f);
    EXPECT_NEAR(rig.lane(2, 31), 0.5f, 1e-6f);
    EXPECT_NEAR(rig.lane(2, 63), 0.f, 1e-6f);
    rig.params().send[0] = 100.f;
    rig.mixer->activate();
    rig.nextBlock();
    rig.run();
    EXPECT_FLOAT_EQ(rig.lane(2, 0), 1.f);
}

TEST(Quenta3GridMixer, ASecondCallForTheSameSubBlockAdds)
{
    MixerRig rig(1);
    rig.voices.setLane(0, 0, 1.f, 1.f);
    rig.run(0, 2);
    rig.run(0, 2);
    EXPECT_FLOAT_EQ(rig.lane(0, 3), 2.f);
    rig.run(2, 2); // another start tick clears its own samples first
    EXPECT_FLOAT_EQ(rig.lane(0, 40), 1.f);
    rig.nextBlock();
    rig.run(0, 2);
    EXPECT_FLOAT_EQ(rig.lane(0, 3), 1.f);
}

TEST(Quenta3GridMixer, OnlyTheFirst32VoicesAreMixed)
{
    MixerRig rig(40);
    for (int32_t i = 0; i < 40; ++i)
        rig.voices.setLane(i, 0, 1.f, 1.f);
    rig.run();
    EXPECT_FLOAT_EQ(rig.lane(0, 0), 32.f);
}

TEST(Quenta3GridMixer, WithoutAVoiceSourceNothingIsWrittenAndWithNoVoicesTheLanesClear)
{
    MixerRig rig(0);
    std::fill_n(rig.engine.channel(0), 64, 9.f);
    rig.mixer->setVoiceStateProvider(nullptr);
    rig.run();
    EXPECT_EQ(rig.lane(0, 0), 9.f);
    rig.mixer->setVoiceStateProvider(&rig.voices);
    rig.run();
    EXPECT_EQ(rig.lane(0, 0), 0.f);
}

TEST(Quenta3GridMixer, AVoiceKeepsTheSendsItCapturedWhileItsGateStaysOpen)
{
    MixerRig rig(1);
    rig.voices.setLane(0, 0, 1.f, 1.f);
    rig.params().send[0] = 100.f;
    rig.run(); // gate rises: Send1 100 captured
    rig.params().laneOut[0] = 0;
    rig.params().send[1] = 100.f; // a send change reaches every voice
    rig.nextBlock();
    rig.run();
    EXPECT_NEAR(rig.lane(4, 63), 1.f, 1e-6f);
    EXPECT_NEAR(rig.lane(2, 63), 1.f, 1e-6f);
}

// A trigger captures the module's sends into the voice only while the voice is armed: with its gate
// closed, not with the gate it opened still open. The sends are changed where no voice notes the
// change (the first voice has no channels), so only a capture brings them to the sounding voice.
TEST(Quenta3GridMixer, ATriggerCapturesTheSendsOnlyWhileTheVoiceIsArmed)
{
    struct Case
    {
        const char* name;
        float gate;
        float trigger;
        float bus1; // the send the voice ends the call with
    };
    const Case cases[] = {
        {"gate closed, trigger", 0.f, 1.f, 1.f},
        {"gate closed, no trigger", 0.f, 0.f, 0.f},
        {"gate open since the capture, trigger", 1.f, 1.f, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MixerRig rig(2);
        rig.voices.voices[0]->g.busScratch = nullptr;
        rig.voices.setLane(1, 0, 1.f, 1.f);
        rig.run(); // the gate rises: Send1 0 captured
        rig.nextBlock();
        rig.params().send[0] = 100.f;
        rig.voices.setGate(1, c.gate);
        rig.voices.setTrigger(1, c.trigger);
        rig.run();
        EXPECT_NEAR(rig.lane(2, 63), c.bus1, 1e-6f);
        EXPECT_NEAR(rig.lane(0, 63), 1.f, 1e-6f);
    }
}

// A voice known silent, its gate closed and its sends at rest, is passed over with only the +0 it
// adds; whatever ends that rest (a send or lane output changed, a trigger, the gate, sound) must
// leave every lane as the full call does: a rig whose voices never say they are clear renders the
// same events, block by block.
TEST(Quenta3GridMixer, ASilentVoiceAtRestMixesAsTheFullCall)
{
    struct Event
    {
        int32_t block;
        void (*apply)(MixerRig&);
    };
    const Event events[] = {
        {0, [](MixerRig& r) { r.params().send[0] = 40.f; }},
        {3, [](MixerRig& r) { r.voices.setGate(0, 0.f); }},
        {8, [](MixerRig& r) { r.params().send[1] = 70.f; }}, // reaches the captured sends
        {10, [](MixerRig& r) { r.voices.setLane(1, 0, 0.5f, 0.5f); }},
        {11, [](MixerRig& r) { r.voices.setLane(1, 0, 0.f, 0.f); }},
        {14, [](MixerRig& r) { r.params().laneOut[0] = 2; }},
        {16, [](MixerRig& r) { r.voices.setTrigger(1, 1.f); }}, // captures while silent
        {17, [](MixerRig& r) { r.voices.setTrigger(1, 0.f); }},
        {20, [](MixerRig& r) { r.voices.setLane(1, 0, 0.5f, -0.25f); }},
        {22, [](MixerRig& r) { r.voices.setLane(1, 0, 0.f, 0.f); }},
        {26, [](MixerRig& r) { r.voices.setGate(0, 1.f); }},
        {27, [](MixerRig& r) { r.voices.setLane(0, 1, 0.75f, 0.75f); }},
        {30, [](MixerRig& r) { r.voices.setLane(0, 1, 0.f, 0.f); }},
        {31, [](MixerRig& r) { r.voices.setGate(0, 0.f); }},
    };
    MixerRig told(2);
    MixerRig plain(2);
    told.voices.tellsClear = true;
    for (MixerRig* rig : {&told, &plain})
    {
        rig->voices.setGate(1, 0.f);
        rig->voices.setLane(0, 0, 1.f, 1.f);
    }
    bool busSounded = false;
    for (int32_t block = 0; block < 40; ++block)
    {
        for (const Event& e : events)
            if (e.block == block)
            {
                e.apply(told);
                e.apply(plain);
            }
        told.run();
        plain.run();
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t sample = 0; sample < 64; ++sample)
                ASSERT_EQ(std::bit_cast<uint32_t>(told.lane(k, sample)), std::bit_cast<uint32_t>(plain.lane(k, sample)))
                    << "block " << block << " lane " << k << " sample " << sample;
        for (int32_t k = 2; k < 8; ++k)
            busSounded = busSounded || told.lane(k, 63) != 0.f;
        told.nextBlock();
        plain.nextBlock();
    }
    EXPECT_TRUE(busSounded) << "the sends and the lane output must reach a bus";
}

// A voice passed over adds its +0 where it stands among the voices mixed: before, between and after
// them, in a second call of a sub-block whose lanes hold -0 (x + 0 + y is not x + y + 0 there).
// Every lane as a rig that never passes a voice over gives it.
TEST(Quenta3GridMixer, AVoicePassedOverAddsItsPlusZeroInItsPlace)
{
    const char* const orders[] = {"RS", "SR", "RSR", "SRS", "RRS", "SRR"}; // R at rest, S sounding -0
    for (const char* order : orders)
    {
        const auto count = static_cast<int32_t>(std::strlen(order));
        MixerRig told(count);
        MixerRig plain(count);
        told.voices.tellsClear = true;
        for (MixerRig* rig : {&told, &plain})
            for (int32_t i = 0; i < count; ++i)
            {
                rig->voices.setGate(i, 0.f);
                for (int32_t lane = 0; lane < 4 && order[i] == 'S'; ++lane) // Main sums to -0
                    rig->voices.setLane(i, lane, -0.f, -0.f);
            }
        for (MixerRig* rig : {&told, &plain})
        {
            rig->run(); // the silent voices come to rest
            rig->nextBlock();
            rig->run();
            for (int32_t k = 0; k < 8; ++k) // something else leaves -0 in the lanes
                std::fill_n(rig->engine.channel(k), 64, -0.f);
            rig->run(); // the same sub-block again: added to, not cleared
        }
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t sample = 0; sample < 64; ++sample)
                ASSERT_EQ(std::bit_cast<uint32_t>(told.lane(k, sample)),
                          std::bit_cast<uint32_t>(plain.lane(k, sample)))
                    << order << " lane " << k << " sample " << sample;
    }
}

TEST(Quenta3GridMixer, AnUnknownGateSourceResolvesToTheEmptyRow)
{
    MixerRig rig(1);
    rig.engine.gate = 0;
    rig.voices.setLane(0, 0, 1.f, 1.f);
    rig.run();
    EXPECT_FLOAT_EQ(rig.lane(0, 0), 1.f); // routing does not depend on the gate
}

TEST(Quenta3GridMixer, ModulationOfASendIsAppliedPerVoiceAndPutBack)
{
    MixerRig rig(2);
    auto* processor = new moduletest::TestProcessor(&rig.engine, "MM1: ModMatrix 1", nullptr);
    rig.engine.addModule(processor);
    processor->target(rig.mixer, 4); // word 4: Send1
    processor->amount = 50.f;
    rig.mixer->changeUseCount(true);
    processor->entry.attachTo(rig.mixer, 0);
    rig.voices.setLane(0, 0, 1.f, 1.f);
    rig.voices.setLane(1, 0, 1.f, 1.f);
    rig.run();
    EXPECT_FLOAT_EQ(rig.lane(2, 63), 1.f); // each voice sends half of its Main part
    EXPECT_EQ(processor->applications, 2);
    EXPECT_EQ(processor->lastControlIndex, 15);
    EXPECT_EQ(processor->restores, 2);
    EXPECT_EQ(rig.params().send[0], 0.f); // the module's own value is untouched
}

// A sounding voice whose sends stood at rest for calls takes whatever moves them next: a change of
// the module's send, a modulation of it coming or going.
TEST(Quenta3GridMixer, SendsAtRestTakeTheNextChangeOfTheirLevel)
{
    struct Case
    {
        const char* name;
        bool modulatedBefore;
        void (*change)(MixerRig&);
        float bus1; // Send1's level from then on
    };
    const Case cases[] = {
        {"Send1 changed", false, [](MixerRig& r) { r.params().send[0] = 50.f; }, 0.5f},
        {"its modulation comes", false, [](MixerRig& r) { r.mixer->changeUseCount(true); }, 0.5f},
        {"its modulation goes", true, [](MixerRig& r) { r.mixer->changeUseCount(false); }, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MixerRig rig(1);
        auto* processor = new moduletest::TestProcessor(&rig.engine, "MM1: ModMatrix 1", nullptr);
        rig.engine.addModule(processor);
        processor->target(rig.mixer, 4); // word 4: Send1
        processor->amount = 50.f;
        processor->entry.attachTo(rig.mixer, 0);
        if (c.modulatedBefore) rig.mixer->changeUseCount(true);
        rig.voices.setLane(0, 0, 1.f, 1.f);
        for (int32_t block = 0; block < 8; ++block)
        {
            if (block == 4) c.change(rig);
            rig.run();
            const float expected = block < 4 ? (c.modulatedBefore ? 0.5f : 0.f) : c.bus1;
            EXPECT_NEAR(rig.lane(2, 63), expected, 1e-6f) << "block " << block;
            rig.nextBlock();
        }
    }
}

TEST(Quenta3GridMixer, ALoopedChainStopsAfter101RestoresAndIsReportedOnce)
{
    MixerRig rig(2);
    auto* processor = new moduletest::TestProcessor(&rig.engine, "MM1: ModMatrix 1", nullptr);
    rig.engine.addModule(processor);
    processor->target(rig.mixer, 4);
    rig.mixer->changeUseCount(true);
    processor->entry.attachTo(rig.mixer, 0);
    processor->entry.previous = &processor->entry; // a chain built twice: it leads back to itself
    LogCapture log;
    rig.run();
    rig.run();
    EXPECT_EQ(processor->restores, 4 * Quenta3_GridMixer::kMaxRestores);
    const std::string text = log.text();
    const size_t first = text.find("endless while loop break");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("endless while loop break", first + 1), std::string::npos);
}

// A voice passed over while silent and at rest comes back whatever ends the rest: sound on one
// lane, its gate, a trigger in one tick of the call (inside or outside the call's ticks), a send
// (the last four followed by sound).
// Each after a long rest, in whole and partial calls: every lane as a rig that never passes a
// voice over renders it (its voices never say they are clear and its slots never stay at rest).
TEST(Quenta3GridMixer, AVoicePassedOverAtRestComesBackAsTheFullCallMixesIt)
{
    struct Case
    {
        const char* name;
        void (*apply)(MixerRig&);
        bool soundLater; // the voice sounds two calls after
    };
    const auto sound = [](MixerRig& r) { r.voices.setLane(1, 2, 0.5f, -0.25f); };
    const Case cases[] = {
        {"sound", sound, false},
        {"gate", [](MixerRig& r) { r.voices.setGate(1, 1.f); }, true},
        {"trigger in tick 1", [](MixerRig& r) { r.voices.voices[1]->signals[16 * kMixerTriggerRow + 5] = 1.f; }, true},
        {"trigger in tick 3", [](MixerRig& r) { r.voices.voices[1]->signals[16 * kMixerTriggerRow + 15] = 2.f; }, true},
        {"send", [](MixerRig& r) { r.params().send[2] = 55.f; }, true}, // its ramp moves on while silent
    };
    const int32_t spans[][2] = {{0, 4}, {0, 2}, {2, 2}, {1, 1}, {3, 1}};
    for (const Case& c : cases)
        for (const auto& span : spans)
        {
            MixerRig told(3);
            MixerRig plain(3);
            told.voices.tellsClear = true;
            for (MixerRig* rig : {&told, &plain})
            {
                rig->params().send[0] = 30.f;
                rig->params().laneOut[2] = 1;
                rig->voices.setGate(1, 0.f);
                rig->voices.setLane(0, 0, 0.25f, 0.25f);
            }
            for (int32_t block = 0; block < 12; ++block)
            {
                for (MixerRig* rig : {&told, &plain})
                {
                    if (block == 8) c.apply(*rig);
                    if (block == 10 && c.soundLater) sound(*rig);
                }
                told.run(span[0], span[1]);
                for (Quenta3_GridMixer::Slot& slot : static_cast<Quenta3_GridMixer::State*>(plain.record.voiceData)->slots)
                    slot.silentAtRest = 0;
                plain.run(span[0], span[1]);
                for (int32_t k = 0; k < 8; ++k)
                    for (int32_t j = 16 * span[0]; j < 16 * (span[0] + span[1]); ++j)
                        ASSERT_EQ(std::bit_cast<uint32_t>(told.lane(k, j)), std::bit_cast<uint32_t>(plain.lane(k, j)))
                            << c.name << ", ticks " << span[0] << "+" << span[1] << ", block " << block << ", lane "
                            << k << ", sample " << j;
                told.nextBlock();
                plain.nextBlock();
            }
        }
}

// A voice the circuit keeps without a render is passed over on what the mixer read of it in the
// sub-block before; whatever it shows otherwise must reach the mixer as a full call does: a trigger
// in ticks the last call did not read, and changes in a sub-block the mixer did not see. Every lane,
// the slots' gates, ramps and captured sets, and each capture (a trigger with the gate closed), as a
// rig that never passes a voice over gives them.
TEST(Quenta3GridMixer, AVoiceKeptAfterItWasPassedOverComesBackWhenItChanges)
{
    struct Case
    {
        const char* name;
        void (*apply)(MixerRig&, int32_t block);
        bool halves;    // calls of ticks 0+2 and 2+2 in turn, else whole
        int32_t unseen; // the sub-block the mixer is not called in; -1: none
    };
    static constexpr auto setTrigger = [](MixerRig& r, int32_t value, int32_t index)
    {
        r.voices.voices[1]->signals[16 * kMixerTriggerRow + index] = static_cast<float>(value);
        r.voices.changed |= 2u;
    };
    const Case cases[] = {
        {"a trigger in tick 3, read by the next call only",
         [](MixerRig& r, int32_t block)
         {
             if (block == 8) setTrigger(r, 1, 15);
         },
         true, -1},
        {"a trigger in tick 0, read by the call after next only",
         [](MixerRig& r, int32_t block)
         {
             if (block == 9) setTrigger(r, 2, 1);
         },
         true, -1},
        {"a trigger that comes and goes",
         [](MixerRig& r, int32_t block)
         {
             if (block == 8 || block == 9) setTrigger(r, block == 8, 6);
         },
         false, -1},
        {"the gate opens in a sub-block the mixer does not see",
         [](MixerRig& r, int32_t block)
         {
             if (block == 8) r.voices.setGate(1, 1.f), r.voices.changed |= 2u;
         },
         false, 8},
        {"a trigger in a sub-block the mixer does not see",
         [](MixerRig& r, int32_t block)
         {
             if (block == 8) setTrigger(r, 1, 2);
         },
         true, 8},
        {"the gate opens and closes again",
         [](MixerRig& r, int32_t block)
         {
             if (block == 8 || block == 10)
                 r.voices.setGate(1, block == 8 ? 1.f : 0.f), r.voices.changed |= 2u;
         },
         false, -1},
        {"sound on a kept voice's lane, then silence",
         [](MixerRig& r, int32_t block)
         {
             if (block == 8 || block == 9)
                 r.voices.setLane(1, 2, block == 8 ? 0.5f : 0.f, 0.f), r.voices.changed |= 2u;
         },
         true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MixerRig told(3);
        MixerRig plain(3);
        told.voices.tellsClear = true;
        told.voices.tellsKept = true;
        for (MixerRig* rig : {&told, &plain})
        {
            rig->params().send[0] = 30.f;
            rig->voices.setGate(1, 0.f);
            rig->voices.setGate(2, 0.f);
            rig->voices.setLane(0, 0, 0.25f, 0.25f);
        }
        for (int32_t block = 0; block < 16; ++block)
        {
            for (MixerRig* rig : {&told, &plain})
                c.apply(*rig, block);
            const int32_t start = c.halves ? 2 * (block % 2) : 0;
            const int32_t count = c.halves ? 2 : 4;
            if (block != c.unseen)
            {
                told.run(start, count);
                auto& plainSlots = static_cast<Quenta3_GridMixer::State*>(plain.record.voiceData)->slots;
                for (Quenta3_GridMixer::Slot& slot : plainSlots)
                    slot.silentAtRest = 0;
                plain.run(start, count);
                for (int32_t k = 0; k < 8; ++k)
                    for (int32_t j = 16 * start; j < 16 * (start + count); ++j)
                        ASSERT_EQ(std::bit_cast<uint32_t>(told.lane(k, j)),
                                  std::bit_cast<uint32_t>(plain.lane(k, j)))
                            << "block " << block << ", lane " << k << ", sample " << j;
                const auto& a = static_cast<Quenta3_GridMixer::State*>(told.record.voiceData)->slots;
                for (int32_t i = 0; i < 3; ++i)
                {
                    // a slot passed over keeps the arming of its last capture; the captures must match
                    const bool captured = plainSlots[i].armed == 0 && plainSlots[i].gateWasOpen == 0;
                    EXPECT_TRUE(!captured || a[i].armed == 0)
                        << "block " << block << ", slot " << i << ": a capture missed";
                    EXPECT_EQ(a[i].gateWasOpen, plainSlots[i].gateWasOpen)
                        << "block " << block << ", slot " << i;
                    EXPECT_EQ(std::memcmp(&a[i].captured, &plainSlots[i].captured, sizeof(a[i].captured)), 0)
                        << "block " << block << ", slot " << i;
                    EXPECT_EQ(std::memcmp(a[i].sends, plainSlots[i].sends, sizeof(a[i].sends)), 0)
                        << "block " << block << ", slot " << i;
                }
                if (testing::Test::HasFailure()) return;
            }
            told.voices.changed = 0;
            ++told.voices.subBlock;
            told.nextBlock();
            plain.nextBlock();
        }
    }
}
