// The grid amplifier's group road (one voice per SSE lane) and its VEX-encoded roads against its
// plain one-voice render, bit for bit.

#include "Engine/Quenta3_GridAmp.h"

#include "Core/Log/HB_SystemInfo.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Rows = moduletest::GateRowsEngine;

constexpr int32_t kEnvelopeRow = 5;
constexpr int32_t kVolumeRow = 6;
constexpr int32_t kPanRow = 7;
constexpr int32_t kRows = 8;
constexpr int32_t kGroupVoices = 4;
constexpr int32_t kBlocks = 40;
constexpr int32_t kStillFrom = 24; // blocks whose rows stand still within each block

// One voice's script: its span in the first block it plays, its trigger, its release.
struct VoiceScript
{
    int32_t firstBlock;  // silent (no call) before
    int32_t firstStart;  // span of that block in 16-sample ticks: start .. 4
    int32_t trigger;     // control step of the trigger in the first block
    int32_t releaseAt;   // block whose control steps release the note; -1 never
    float envelopeLevel; // its VCA envelope row (column 4's amplitude source)
};

// Voice k of the group and voice k + 4 (rendered alone) get the same rows, input and span.
const VoiceScript kScripts[kGroupVoices] = {
    {0, 0, 0, -1, 0.9f}, // held from the first step
    {0, 2, 9, -1, 0.4f}, // starts mid-block, its trigger later in that span
    {0, 0, 0, 3, 0.7f},  // released: the charge discharges until the voice ends
    {1, 0, 6, 9, 0.0f},  // starts a block later; column 4 silent
};

struct VoiceRig
{
    std::vector<float> channels = std::vector<float>(16 * 64, 0.f);
    std::vector<float> rows = std::vector<float>(kRows * 16, 0.f);
    int32_t activity[kRows] = {};
    globalData g{};
    circuitModule record{};
    float* row(int32_t r) { return rows.data() + r * 16; }
};

struct GroupRig
{
    GroupRig()
    {
        amp = new Quenta3_GridAmp(&engine, "GridAmp: Grid Amp");
        amp->setVoiceCount(2 * kGroupVoices);
        engine.addModule(amp);
        engine.engageTree();
        Quenta3_GridAmp::Params& p = params();
        for (int32_t c = 0; c < 4; ++c)
            p.columns[c].vol = 40.f + 10.f * static_cast<float>(c);
        p.columns[0].pan = 30.f;
        p.columns[1].pan = -40.f;
        p.columns[1].panMode = 1; // "Bal"
        p.columns[1].panSrc = kPanRow;
        p.columns[1].panMod = 60.f;
        p.columns[2].volSrc = kVolumeRow;
        p.columns[2].volMod = -35.f;
        p.columns[3].ampSrc = 1; // the envelope row
        p.discharge = Quenta3_GridAmp::kDischargeFast;
        amp->init();
        amp->activate();
        for (int32_t v = 0; v < 2 * kGroupVoices; ++v)
        {
            VoiceRig& rig = voices[v];
            rig.g = engine.globals;
            rig.g.busScratch = rig.channels.data();
            rig.g.numChannels = 16;
            rig.g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(rig.rows.data());
            rig.g.modSignalCount = kRows;
            rig.g.flaggedSources = vca;
            rig.g.flaggedSourceCount = 2;
            rig.g.gateFlags = rig.activity;
            rig.record.voiceData = amp->getSlotVoiceData(v);
            rig.record.dataBlock = amp->getDataBlock();
            rig.record.module = amp;
            rig.record.numChannels = 8;
            rig.record.voice = static_cast<uint8_t>(v);
        }
    }
    Quenta3_GridAmp::Params& params() { return *static_cast<Quenta3_GridAmp::Params*>(amp->getDataBlock()); }

    // Block b's rows and input of script voice k, into voice slot v.
    void feed(int32_t v, int32_t k, int32_t b)
    {
        const VoiceScript& s = kScripts[k];
        VoiceRig& rig = voices[v];
        const bool released = s.releaseAt >= 0 && b >= s.releaseAt;
        // from block kStillFrom on the rows of the voices held from the start stand still
        const bool still = b >= kStillFrom && s.firstBlock == 0 && s.firstStart == 0;
        for (int32_t q = 0; q < 16; ++q)
        {
            const auto step = static_cast<float>(still ? 0 : q);
            rig.row(Rows::kGateRow)[q] = released ? 0.f : 1.f;
            rig.row(Rows::kTriggerRow)[q] = b == s.firstBlock && q == s.trigger ? 1.f : 0.f;
            rig.row(Rows::kReleaseRow)[q] = b == s.releaseAt && q == 3 ? -1.f : 0.f;
            rig.row(kEnvelopeRow)[q] = s.envelopeLevel * (1.f - 0.03f * step);
            rig.row(kVolumeRow)[q] = 0.1f * static_cast<float>((static_cast<int32_t>(step) + 3 * k + b) % 7);
            rig.row(kPanRow)[q] =
                0.25f * static_cast<float>((static_cast<int32_t>(step) * (k + 1) + b) % 9) - 1.f;
        }
        rig.activity[kEnvelopeRow] = s.envelopeLevel > 0.f ? 1 : 0;
        for (int32_t lane = 0; lane < 8; ++lane)
            for (int32_t i = 0; i < 64; ++i)
            {
                // column 4 stays silent in the voice whose envelope is 0; column 3 in every odd block
                const bool empty = (lane >= 6 && s.envelopeLevel == 0.f) || (lane / 2 == 2 && b % 2 == 1);
                rig.channels[static_cast<size_t>(lane * 64 + i)] =
                    empty ? 0.f : 0.01f * static_cast<float>((i * (lane + 3) + 11 * k + b) % 97) - 0.45f;
            }
    }
    // The span of script voice k in block b; count 0 before it starts.
    static HB_VoiceGroupCall span(int32_t k, int32_t b)
    {
        const VoiceScript& s = kScripts[k];
        HB_VoiceGroupCall call;
        call.start = b == s.firstBlock ? s.firstStart : 0;
        call.count = b < s.firstBlock ? 0 : 4 - call.start;
        return call;
    }
    // Feeds block b to every script voice and its twin and gathers the started voices' calls.
    int32_t gatherCalls(int32_t b, HB_VoiceGroupCall (&calls)[kGroupVoices])
    {
        int32_t n = 0;
        for (int32_t k = 0; k < kGroupVoices; ++k)
        {
            feed(k, k, b);
            feed(k + kGroupVoices, k, b);
            HB_VoiceGroupCall call = span(k, b);
            if (call.count == 0) continue;
            call.record = &voices[k].record;
            call.g = &voices[k].g;
            calls[n++] = call;
        }
        return n;
    }
    // The engine's clock and every voice's on to the next block.
    void nextBlock()
    {
        engine.globals.totalTicks += 4;
        for (VoiceRig& v : voices)
            v.g.totalTicks = engine.globals.totalTicks;
    }
    void expressions(double volume, double pan)
    {
        HB_MidiEvent e;
        e.type = kMidiEventNoteVolume;
        e.key = -1;
        e.channel = -1;
        e.noteId = -1;
        e.value = volume;
        amp->handleEvent(&e, nullptr);
        e.type = kMidiEventNotePan;
        e.value = pan;
        amp->handleEvent(&e, nullptr);
    }

    moduletest::GateRowsEngine engine;
    Quenta3_GridAmp* amp = nullptr;
    int32_t vca[2] = {Rows::kGateRow, kEnvelopeRow};
    std::array<VoiceRig, 2 * kGroupVoices> voices;
};

// The road voices 0..3 take; voices 4..7, their reference, render one at a time on the plain road.
enum class Road
{
    GroupVex,   // renderGroup where the processor has AVX
    GroupPlain, // renderGroup with the VEX road turned off
    AloneVex,   // render one at a time, a group of one where the processor has AVX
};

const char* roadName(Road road)
{
    switch (road)
    {
    case Road::GroupVex:
        return "GroupVex";
    case Road::GroupPlain:
        return "GroupPlain";
    default:
        return "AloneVex";
    }
}

// The reference: each call's voice k + 4 rendered alone on the plain road.
void renderReference(GroupRig& rig, const HB_VoiceGroupCall* calls, int32_t n)
{
    HB_SystemInfo::allowVexRoad(false);
    for (int32_t i = 0; i < n; ++i)
    {
        HB_VoiceGroupCall alone = calls[i];
        VoiceRig* single = nullptr;
        for (int32_t v = 0; v < kGroupVoices; ++v)
            if (calls[i].record == &rig.voices[v].record) single = &rig.voices[v + kGroupVoices];
        Quenta3_GridAmp::render(&alone.start, &alone.count, &single->record, &single->g);
    }
}

// The calls of voices 0..3 on the road.
void renderOn(Road road, HB_VoiceGroupCall* calls, int32_t n)
{
    HB_SystemInfo::allowVexRoad(road != Road::GroupPlain);
    if (road == Road::AloneVex)
        for (int32_t i = 0; i < n; ++i)
            Quenta3_GridAmp::render(&calls[i].start, &calls[i].count, calls[i].record, calls[i].g);
    else
        Quenta3_GridAmp::renderGroup(calls, n);
}

// Each voice of the group holds what its twin rendered alone: its channels, switches and record
// (what the next call starts from, a silent column's resting step included).
void expectLikeAlone(GroupRig& rig, const std::string& where)
{
    for (int32_t k = 0; k < kGroupVoices; ++k)
    {
        const VoiceRig& grouped = rig.voices[k];
        const VoiceRig& alone = rig.voices[k + kGroupVoices];
        ASSERT_EQ(std::memcmp(grouped.channels.data(), alone.channels.data(), 8 * 64 * sizeof(float)), 0)
            << "voice " << k << ", " << where;
        ASSERT_EQ(grouped.record.switches, alone.record.switches) << "voice " << k << ", " << where;
        ASSERT_EQ(std::memcmp(rig.amp->getVoiceRecord(k), rig.amp->getVoiceRecord(k + kGroupVoices),
                              sizeof(Quenta3_GridAmp::Voice)),
                  0)
            << "voice " << k << ", " << where;
    }
}

} // namespace

class Quenta3GridAmpRoads : public ::testing::TestWithParam<Road>
{
  protected:
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

INSTANTIATE_TEST_SUITE_P(Roads, Quenta3GridAmpRoads,
                         ::testing::Values(Road::GroupVex, Road::GroupPlain, Road::AloneVex),
                         [](const ::testing::TestParamInfo<Road>& info) { return roadName(info.param); });

// Voices 0..3 render through renderGroup, voices 4..7 with the same rows and input one at a
// time: a mid-block start, later triggers, a released voice discharging to its end, a column muted
// and unmuted, "Pan" and "Bal" with a moving pan source, a volume source, a silent column, per-note
// expressions arriving midway, and held voices whose rows stand still within a block (each step
// after the first repeating it). On every road: the group on and off the VEX road, and each voice
// alone on it (the group of one, and the plain render while it waits for its trigger).
TEST_P(Quenta3GridAmpRoads, FourVoicesRenderWhatEachRendersAlone)
{
    GroupRig rig;
    bool discharged = false;
    for (int32_t b = 0; b < kBlocks; ++b)
    {
        if (b == 2) rig.expressions(0.7, 0.6);
        if (b == 5) rig.expressions(1.0, 0.5);
        rig.params().columns[2].mute = b >= 4 && b < 8 ? 1 : 0;
        rig.params().columns[0].pan = b >= 6 ? -80.f : 30.f;
        HB_VoiceGroupCall calls[kGroupVoices];
        const int32_t n = rig.gatherCalls(b, calls);
        renderReference(rig, calls, n);
        renderOn(GetParam(), calls, n);
        expectLikeAlone(rig, "block " + std::to_string(b));
        if (HasFatalFailure()) return;
        discharged = discharged || (rig.voices[2].record.switches & circuitModule::kVoiceEndedBit) != 0;
        rig.nextBlock();
    }
    EXPECT_TRUE(discharged); // the released voice reached its end inside the run
    EXPECT_EQ(rig.voices[0].record.switches & circuitModule::kVoiceEndedBit, 0u);
}

// A column's silence test reads every sample of both its lanes on either road (the VEX road takes
// sixteen to two 256-bit registers): held voices whose lanes hold +0 until their columns rest, then
// one sample of one lane of column 2 that is -0, a denormal, sound or a NaN, at places spread over
// the block and over the places of a sixteen-sample step. The group renders, and tells the +0
// lanes, what each voice renders alone, on every road.
TEST_P(Quenta3GridAmpRoads, TheSilenceTestReadsEverySampleOfBothLanes)
{
    const float values[] = {-0.f, 1e-40f, 0.25f, std::numeric_limits<float>::quiet_NaN()};
    for (const float value : values)
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t at = 0; at < 64; at += 5)
            {
                GroupRig rig;
                const auto block = [&](bool marked)
                {
                    HB_VoiceGroupCall calls[kGroupVoices];
                    for (int32_t v = 0; v < 2 * kGroupVoices; ++v)
                    {
                        rig.feed(v, 0, 1);
                        std::fill(rig.voices[v].channels.begin(), rig.voices[v].channels.end(), 0.f);
                        if (marked) rig.voices[v].channels[static_cast<size_t>((2 + side) * 64 + at)] = value;
                    }
                    for (int32_t k = 0; k < kGroupVoices; ++k)
                    {
                        calls[k] = GroupRig::span(0, 1);
                        calls[k].record = &rig.voices[k].record;
                        calls[k].g = &rig.voices[k].g;
                    }
                    renderReference(rig, calls, kGroupVoices);
                    renderOn(GetParam(), calls, kGroupVoices);
                    rig.nextBlock();
                };
                for (int32_t b = 0; b < 8; ++b)
                    block(false); // the columns come to rest
                block(true);
                for (int32_t k = 0; k < kGroupVoices; ++k)
                {
                    const float* grouped = rig.voices[k].channels.data();
                    const float* single = rig.voices[k + kGroupVoices].channels.data();
                    const void* groupedRecord = rig.amp->getVoiceRecord(k);
                    const void* singleRecord = rig.amp->getVoiceRecord(k + kGroupVoices);
                    ASSERT_EQ(std::memcmp(grouped, single, 8 * 64 * sizeof(float)), 0)
                        << value << " in lane " << side << " at " << at << ", voice " << k;
                    ASSERT_EQ(std::memcmp(groupedRecord, singleRecord, sizeof(Quenta3_GridAmp::Voice)), 0)
                        << value << " in lane " << side << " at " << at << ", voice " << k;
                }
            }
}

// Held voices past their triggers in calls that cover only part of the sub-block (host blocks that
// end within one), their rows standing still from block kStillFrom on, so that each step after the
// first repeats it over spans of every length and place: the group renders, and leaves in its
// records, what each voice renders alone, on every road.
TEST_P(Quenta3GridAmpRoads, PartSpansRenderWhatEachRendersAlone)
{
    struct Span
    {
        int32_t start, count; // in sixteen-sample ticks
    };
    const Span spans[] = {{1, 2}, {3, 1}, {0, 1}, {1, 3}, {2, 2}, {0, 3}, {2, 1}, {0, 4}};
    GroupRig rig;
    const int32_t blocks = kStillFrom + 2 * static_cast<int32_t>(std::size(spans));
    for (int32_t b = 0; b < blocks; ++b)
    {
        const Span span = b < kStillFrom / 2 ? Span{0, 4} : spans[b % std::size(spans)];
        HB_VoiceGroupCall calls[kGroupVoices];
        for (int32_t k = 0; k < kGroupVoices; ++k)
        {
            rig.feed(k, 0, b);
            rig.feed(k + kGroupVoices, 0, b);
            calls[k].record = &rig.voices[k].record;
            calls[k].g = &rig.voices[k].g;
            calls[k].start = span.start;
            calls[k].count = span.count;
        }
        renderReference(rig, calls, kGroupVoices);
        renderOn(GetParam(), calls, kGroupVoices);
        expectLikeAlone(rig, "block " + std::to_string(b) + ", span " + std::to_string(span.start) + "+" +
                                 std::to_string(span.count));
        if (HasFatalFailure()) return;
        rig.nextBlock();
    }
}

// The group looks a column's source rows up once for the columns whose amplitude, volume and pan
// selectors all match an earlier column's: selectors that match but for one, and columns that match
// a later column but not the first, render on every road what each voice renders alone.
TEST_P(Quenta3GridAmpRoads, ColumnsShareTheRowsOfTheSameSelectorsOnly)
{
    struct Selectors
    {
        int32_t ampSrc, volSrc, panSrc;
    };
    struct Case
    {
        const char* name;
        Selectors columns[4];
    };
    const Case cases[] = {
        {"all four the same", {{1, kVolumeRow, kPanRow}, {1, kVolumeRow, kPanRow}, {1, kVolumeRow, kPanRow},
                               {1, kVolumeRow, kPanRow}}},
        {"the pan source differs", {{1, kVolumeRow, 0}, {1, kVolumeRow, kPanRow}, {1, kVolumeRow, 0}, {1, kVolumeRow, kPanRow}}},
        {"the volume source differs", {{0, 0, kPanRow}, {0, kVolumeRow, kPanRow}, {0, 0, kPanRow}, {0, kVolumeRow, kPanRow}}},
        {"the amplitude source differs", {{0, kVolumeRow, kPanRow}, {1, kVolumeRow, kPanRow}, {1, kVolumeRow, kPanRow},
                                          {0, kVolumeRow, kPanRow}}},
        {"a later column's, not the first's", {{1, kVolumeRow, 0}, {0, 0, kPanRow}, {0, 0, kPanRow}, {1, kVolumeRow, 0}}},
    };
    for (const Case& c : cases)
    {
        GroupRig rig;
        for (int32_t col = 0; col < 4; ++col)
        {
            Quenta3_GridAmp::ColumnParams& p = rig.params().columns[col];
            p.ampSrc = c.columns[col].ampSrc;
            p.volSrc = c.columns[col].volSrc;
            p.panSrc = c.columns[col].panSrc;
            p.volMod = -35.f;
            p.panMod = 60.f;
        }
        for (int32_t b = 0; b < 12; ++b)
        {
            HB_VoiceGroupCall calls[kGroupVoices];
            const int32_t n = rig.gatherCalls(b, calls);
            renderReference(rig, calls, n);
            renderOn(GetParam(), calls, n);
            expectLikeAlone(rig, std::string(c.name) + ", block " + std::to_string(b));
            if (HasFatalFailure()) return;
            rig.nextBlock();
        }
    }
}

// A group call with voices of another span or an empty list changes nothing else.
TEST(Quenta3GridAmpGroup, BadCallsAreSkipped)
{
    GroupRig rig;
    HB_VoiceGroupCall calls[2];
    calls[0].record = &rig.voices[0].record;
    calls[0].g = &rig.voices[0].g;
    calls[0].start = 3;
    calls[0].count = 4; // beyond the sub-block
    calls[1] = calls[0];
    calls[1].record = nullptr;
    rig.feed(0, 0, 0);
    const std::vector<float> before = rig.voices[0].channels;
    Quenta3_GridAmp::renderGroup(calls, 2);
    Quenta3_GridAmp::renderGroup(nullptr, 3);
    Quenta3_GridAmp::renderGroup(calls, 0);
    EXPECT_EQ(rig.voices[0].channels, before);
}
