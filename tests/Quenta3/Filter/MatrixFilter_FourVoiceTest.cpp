// The matrix filter's four-voice entry against the same four voices run one by one: bit for bit,
// whether the four run their Linear stretch or the solve of their Ladder, Cascade, Impossible C or
// Expanse type together (on one channel where every voice is centred) or a voice sends them each
// their own way, and
// whatever changes in the middle of a note (the four-voice road keeps each voice's coefficient
// lanes while their key stands, and plans a voice that stands as its last steady call left it at
// once: a change for one block and back finds those lanes again).
#include "MatrixFilterTestRig.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>

using matrixfiltertest::FilterRig;
using matrixfiltertest::Parameter;
using FVoice = Q3MatrixFilterImpl::FVoice;

namespace
{

constexpr int32_t kVoices = 4;
constexpr int32_t kChannels = 4; // input on 0 and 1, output on 2 and 3
constexpr int32_t kBlocks = 48;

struct Case
{
    const char* name;
    int32_t lastMode;  // the type of voice 3
    int32_t lateBlock; // the block in which voice 3's note starts, at tick lateTick
    bool cutoffSweep;  // voice 1's cutoff moves every block: no steady stretch
    // 1: both channels alike; 2: but for one sample of voice 2's right in block 20; 3: but for
    // voice 3 before its note, which sounds off centre then; 4: as 2, the sample clearly louder;
    // 5: but for a NaN in both of voice 2's channels in block 20; 6: as 5, infinity on the left
    int32_t centred = 0;
    int32_t firstModes = 2; // the type of voices 0 to 2 (Linear "Mode" 2)
    int32_t lateTick = 1;
    std::array<float, 4> cut{50.f, 59.f, 68.f, 77.f};
    std::array<float, 4> res{0.f, 20.f, 40.f, 60.f};
};

// Ladder voices from a low cutoff, whose solve converges in few steps, to a high, resonant one.
constexpr std::array<float, 4> kSpreadCut{20.f, 60.f, 95.f, 120.f};
constexpr std::array<float, 4> kSpreadRes{30.f, 50.f, 80.f, 95.f};

// Four filter voices of one module, each with its own channels, clock and parameter record: the
// module's voice slots from firstSlot on, or voices of their own (firstSlot < 0).
struct VoiceSet
{
    VoiceSet(Q3MatrixFilterImpl* module, const globalData& base, const Case& c, int32_t firstSlot)
        : module(module)
    {
        for (int32_t v = 0; v < kVoices; ++v)
        {
            if (firstSlot < 0) own[v] = std::make_unique<FVoice>();
            voices[v] = firstSlot < 0 ? own[v].get() : static_cast<FVoice*>(module->getVoice(firstSlot + v));
            params[v] = *static_cast<const Parameter*>(module->getDataBlock());
            params[v].Cut = c.cut[v];
            params[v].Res = c.res[v];
            params[v].Mode = v == 3 ? c.lastMode : c.firstModes;
            params[v].s1FT = module->stage1Response(params[v].Mode);
            params[v].s2FT = module->stage2Response(params[v].Mode);
            buffers[v].assign((kChannels + 1) * 64, 0.f);
            globals[v] = base;
            globals[v].busScratch = buffers[v].data();
            globals[v].numChannels = kChannels;
            records[v].module = module;
            records[v].dataBlock = &params[v];
            records[v].voiceData = firstSlot < 0 ? nullptr : module->getVoiceHeader(firstSlot + v);
            records[v].process = module->getProcessFunction(&globals[v]);
            records[v].inputOffset = 0;
            records[v].outputOffset = 2;
            records[v].numChannels = 2;
            voices[v]->record = &records[v];
            voices[v]->globals = &globals[v];
            voices[v]->owner = module;
        }
    }
    float* channel(int32_t v, int32_t c) { return buffers[v].data() + c * 64; }

    Q3MatrixFilterImpl* module;
    std::array<std::unique_ptr<FVoice>, kVoices> own;
    std::array<FVoice*, kVoices> voices{};
    std::array<Parameter, kVoices> params;
    std::array<std::vector<float>, kVoices> buffers;
    std::array<globalData, kVoices> globals;
    std::array<circuitModule, kVoices> records{};
};

// Every voice's own tone: a saw at its own pitch, silent for voice 3 before its note.
void feed(VoiceSet& set, int32_t block, const Case& c)
{
    for (int32_t v = 0; v < kVoices; ++v)
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < 64; ++i)
            {
                const int32_t t = block * 64 + i;
                const bool early =
                    v == 3 && (block < c.lateBlock || (block == c.lateBlock && i < 16 * c.lateTick));
                const bool silent = early && c.centred != 3;
                const bool apart = c.centred == 0 || (c.centred == 3 && early);
                const float period = 60.f + 17.f * v + (apart ? 3.f * ch : 0.f);
                float& x = set.channel(v, ch)[i];
                x = silent ? 0.f : 0.6f * (std::fmod(float(t), period) / period - 0.5f);
                if (c.centred == 2 && v == 2 && ch == 1 && block == 20 && i == 30) x = std::nextafter(x, 1.f);
                if (c.centred == 4 && v == 2 && ch == 1 && block == 20 && i == 30) x += 0.25f;
                if (c.centred >= 5 && v == 2 && block == 20 && i == 30)
                    x = c.centred == 6 && ch == 0 ? std::numeric_limits<float>::infinity()
                                                  : std::numeric_limits<float>::quiet_NaN();
            }
}

enum class Entry
{
    kVoices, // FVoice::processFourBlocks against FVoice::processBlock
    kModule, // the module's processFourVoices against its process, on its voice slots
};

void runBlock(VoiceSet& set, Entry entry, bool together, int32_t (&start)[kVoices], int32_t (&count)[kVoices])
{
    if (entry == Entry::kVoices)
    {
        if (together)
            FVoice::processFourBlocks(*reinterpret_cast<FVoice* const(*)[kVoices]>(set.voices.data()), start,
                                      count);
        else
            for (int32_t v = 0; v < kVoices; ++v)
                set.voices[v]->processBlock(start[v], count[v]);
        return;
    }
    HB_SimpleAudioObject::VoiceBlock blocks[kVoices];
    for (int32_t v = 0; v < kVoices; ++v)
        blocks[v] = {&start[v], &count[v], &set.records[v], &set.globals[v]};
    if (together)
        ASSERT_TRUE(set.module->processFourVoices(blocks));
    else
        for (const HB_SimpleAudioObject::VoiceBlock& b : blocks)
            set.module->process(b.start, b.count, b.record, b.g);
}

// The two sets' voices wrote the same bits into their outputs this block; both move on a block.
testing::AssertionResult sameOutputsThenStep(VoiceSet& together, VoiceSet& alone)
{
    for (int32_t v = 0; v < kVoices; ++v)
        for (int32_t ch = 2; ch < 4; ++ch)
            if (std::memcmp(together.channel(v, ch), alone.channel(v, ch), 64 * sizeof(float)) != 0)
                return testing::AssertionFailure() << "voice " << v << ", channel " << ch;
    for (int32_t v = 0; v < kVoices; ++v)
    {
        together.globals[v].totalTicks += 4;
        alone.globals[v].totalTicks += 4;
    }
    return testing::AssertionSuccess();
}

void runCase(const Case& c, Q3MatrixFilterImpl* module, const globalData& base, Entry entry)
{
    VoiceSet together(module, base, c, entry == Entry::kVoices ? -1 : 0);
    VoiceSet alone(module, base, c, entry == Entry::kVoices ? -1 : kVoices);
    for (int32_t block = 0; block < kBlocks; ++block)
    {
        for (VoiceSet* set : {&together, &alone})
        {
            feed(*set, block, c);
            if (c.cutoffSweep) set->params[1].Cut = 40.f + float(block);
            if (block == c.lateBlock) set->voices[3]->event(0, 1.f, 0.f); // a new note restarts it
        }
        int32_t start[kVoices] = {0, 0, 0, 0}, count[kVoices] = {4, 4, 4, 4};
        if (block == c.lateBlock)
        {
            start[3] = c.lateTick;
            count[3] = 4 - c.lateTick;
        }
        runBlock(together, entry, true, start, count);
        runBlock(alone, entry, false, start, count);
        ASSERT_TRUE(sameOutputsThenStep(together, alone)) << c.name << ", block " << block;
    }
    // the tones came through: the comparison is not one of silences
    EXPECT_GT(
        matrixfiltertest::peakOf(std::vector<float>(together.channel(3, 2), together.channel(3, 2) + 64)),
        0.001);
}

// The filter in a voice circuit of eight voices: slots 0 to 3 run together, 4 to 7 one by one.
struct SlottedFilter : simplevoicetest::SimpleVoiceRig
{
    SlottedFilter() : SimpleVoiceRig(2 * kVoices)
    {
        filter = Q3MatrixFilterImpl::create(&engine, "Filter1: Filter 1");
        circuit->add(filter);
        filter->setHost(engine.getHost());
        engage();
    }
    Q3MatrixFilterImpl* filter = nullptr;
};

const Case kCases[] = {
    {"four held Linear voices", 5, 0, false},
    {"one starts later", 5, 20, false},
    {"one on a ladder type", 48, 0, false},
    {"a cutoff that moves", 5, 0, true},
    {"four centred voices", 5, 0, false, 1},
    {"four centred voices, one starting later", 5, 20, false, 1},
    {"four centred voices, one of them off centre for a sample", 5, 0, false, 2},
    // the block whose input goes off centre finds every filter and resampler still centred
    {"four centred voices, one of them clearly off centre for a sample", 5, 0, false, 4},
    // a sample that is not finite is read as silence, alike in both channels
    {"four centred voices, one of them a NaN for a sample", 5, 0, false, 5},
    {"four centred voices, one of them infinite on the left and a NaN on the right", 5, 0, false, 6},
    // centred Ladder voices share one solve, each voice taking its own number of steps
    {"four centred Ladder LP 24 voices", 48, 0, false, 1, 48},
    {"four centred Ladder voices from a low cutoff to a high, resonant one", 48, 0, false, 1, 48, 1,
     kSpreadCut, kSpreadRes},
    {"four centred Ladder voices of both low-pass taps, one cutoff moving", 49, 0, true, 1, 48, 1, kSpreadCut,
     kSpreadRes},
    {"four centred Ladder band-pass voices", 51, 0, false, 1, 50, 1, kSpreadCut, kSpreadRes},
    {"four centred Ladder high-pass voices", 53, 0, false, 1, 52, 1, kSpreadCut, kSpreadRes},
    {"four centred Ladder voices, one starting later", 48, 20, false, 1, 48, 1, kSpreadCut, kSpreadRes},
    {"four centred Ladder voices, one of them off centre for a sample", 48, 0, false, 2, 48},
    // a restart clears the solver's states but keeps its changes and level from off centre
    {"centred Ladder voices, one restarted centred after sounding off centre", 48, 20, false, 3, 48, 0},
    {"four Ladder voices off centre", 48, 0, false, 0, 48},
    {"centred Ladder voices of two topologies", 52, 0, false, 1, 48},
    // and so do centred Cascade voices
    {"four centred Cascade LP 24 voices", 54, 0, false, 1, 54},
    {"four centred Cascade voices from a low cutoff to a high, resonant one", 54, 0, false, 1, 54, 1,
     kSpreadCut, kSpreadRes},
    {"four centred Cascade voices of both low-pass taps, one cutoff moving", 55, 0, true, 1, 54, 1,
     kSpreadCut, kSpreadRes},
    {"four centred Cascade band-pass voices", 57, 0, false, 1, 56, 1, kSpreadCut, kSpreadRes},
    {"four centred Cascade high-pass voices", 59, 0, false, 1, 58, 1, kSpreadCut, kSpreadRes},
    {"four centred Cascade voices, one starting later", 54, 20, false, 1, 54, 1, kSpreadCut, kSpreadRes},
    {"four centred Cascade voices, one of them off centre for a sample", 54, 0, false, 2, 54},
    {"centred Cascade voices of two topologies", 58, 0, false, 1, 54},
    {"centred Cascade voices and a Ladder one", 48, 0, false, 1, 54},
    // and centred Impossible C voices, whose low-pass and high-pass keep ringing through a restart
    {"four centred Impossible C LP 24 voices", 60, 0, false, 1, 60},
    {"four centred Impossible C voices from a low cutoff to a high, resonant one", 60, 0, false, 1, 60, 1,
     kSpreadCut, kSpreadRes},
    {"four centred Impossible C band-pass voices, one cutoff moving", 61, 0, true, 1, 61, 1, kSpreadCut,
     kSpreadRes},
    {"four centred Impossible C high-pass voices", 62, 0, false, 1, 62, 1, kSpreadCut, kSpreadRes},
    {"four centred Impossible C voices, a resonant one restarting", 60, 20, false, 1, 60, 1, kSpreadCut,
     kSpreadRes},
    {"centred Impossible C voices of two types", 62, 0, false, 1, 60},
    // and centred Expanse voices, each with its own response
    {"four centred Expanse LP 24 voices", 66, 0, false, 1, 66},
    {"four centred Expanse voices of two responses, one cutoff moving", 70, 0, true, 1, 63, 1, kSpreadCut,
     kSpreadRes},
    {"four centred Expanse voices, one starting later on the fourth stage", 66, 20, false, 1, 74, 1,
     kSpreadCut, kSpreadRes},
};

// A change to voice 2 from block kChangeBlock on (and, for some, back again four blocks later),
// with every voice held at a steady cutoff before it.
struct Change
{
    const char* name;
    void (*apply)(Parameter& p, FilterRig& rig, bool back);
    bool restart = false; // the voice restarts at kChangeBlock, as a new note does
    float depth = 0.f;    // every voice's "FM1" from the start
    int32_t back = 4;     // blocks from kChangeBlock to the change back
};

constexpr int32_t kChangeBlock = 10;
constexpr int32_t kKeySource = 3, kModSource = 4;

void setMode(Parameter& p, FilterRig& rig, int32_t mode)
{
    p.Mode = mode;
    p.s1FT = rig.module->stage1Response(mode);
    p.s2FT = rig.module->stage2Response(mode);
}

const Change kChanges[] = {
    {"Cut steps up", [](Parameter& p, FilterRig&, bool back) { p.Cut = back ? 50.f + 18.f : 83.f; }},
    {"Cut steps up for a block", [](Parameter& p, FilterRig&, bool back) { p.Cut = back ? 50.f + 18.f : 83.f; },
     false, 0.f, 1},
    {"Res steps up", [](Parameter& p, FilterRig&, bool back) { p.Res = back ? 40.f : 85.f; }},
    {"Res steps up for a block", [](Parameter& p, FilterRig&, bool back) { p.Res = back ? 40.f : 85.f; }, false,
     0.f, 1},
    {"Mode to other responses", [](Parameter& p, FilterRig& rig, bool back) { setMode(p, rig, back ? 2 : 7); }},
    {"Mode to a Drive type and back", [](Parameter& p, FilterRig& rig, bool back) { setMode(p, rig, back ? 2 : 14); }},
    {"FM Amount on and off", [](Parameter& p, FilterRig&, bool back) { p.filtFM = back ? 0.f : 6.f; }},
    {"key follow", [](Parameter& p, FilterRig&, bool back) { p.KeyScl = back ? 0.f : 50.f; }},
    {"the key moves under key follow",
     [](Parameter& p, FilterRig& rig, bool back)
     {
         p.KeyScl = 50.f;
         for (int32_t i = 0; i < 16; ++i)
             rig.modRow(kKeySource)[i] = back ? 0.1f : 0.1f + 0.01f * float(i / 4);
     }},
    {"modulation switched on", [](Parameter& p, FilterRig&, bool back) { p.FM1 = back ? 0.f : 12.f; }},
    {"modulation switched on for a block", [](Parameter& p, FilterRig&, bool back) { p.FM1 = back ? 0.f : 12.f; },
     false, 0.f, 1},
    {"the second modulation switched on for a block",
     [](Parameter& p, FilterRig&, bool back)
     {
         p.FS2 = kModSource;
         p.FM2 = back ? 0.f : 12.f;
     },
     false, 0.f, 1},
    {"the modulation row steps under its depth",
     [](Parameter& p, FilterRig& rig, bool back)
     {
         p.FM1 = 12.f;
         for (int32_t i = 0; i < 16; ++i)
             rig.modRow(kModSource)[i] = back ? 0.3f : 0.5f;
     }},
    {"the modulation row moves after the first group of a steady note",
     [](Parameter&, FilterRig& rig, bool back)
     {
         for (int32_t i = 0; i < 16; ++i)
             rig.modRow(kModSource)[i] = back || i < 4 ? 0.3f : 0.5f;
     },
     false, 12.f},
    {"a voice restarting", [](Parameter&, FilterRig&, bool) {}, true},
};

void runChange(const Change& change)
{
    FilterRig rig;
    for (int32_t i = 0; i < 16; ++i)
    {
        rig.modRow(kKeySource)[i] = 0.1f;
        rig.modRow(kModSource)[i] = 0.3f;
    }
    const Case held{change.name, 2, 0, false};
    VoiceSet together(rig.module, rig.engine.globals, held, -1);
    VoiceSet alone(rig.module, rig.engine.globals, held, -1);
    for (VoiceSet* set : {&together, &alone})
        for (Parameter& p : set->params)
        {
            p.KeySrc = kKeySource;
            p.FS1 = kModSource;
            p.FM1 = change.depth;
        }
    for (int32_t block = 0; block < kBlocks; ++block)
    {
        const bool changes = block == kChangeBlock || block == kChangeBlock + change.back;
        for (VoiceSet* set : {&together, &alone})
        {
            feed(*set, block, held);
            if (changes) change.apply(set->params[2], rig, block != kChangeBlock);
            if (change.restart && block == kChangeBlock) set->voices[2]->event(0, 1.f, 0.f);
        }
        int32_t start[kVoices] = {0, 0, 0, 0}, count[kVoices] = {4, 4, 4, 4};
        runBlock(together, Entry::kVoices, true, start, count);
        runBlock(alone, Entry::kVoices, false, start, count);
        ASSERT_TRUE(sameOutputsThenStep(together, alone)) << change.name << ", block " << block;
    }
    EXPECT_GT(
        matrixfiltertest::peakOf(std::vector<float>(together.channel(2, 2), together.channel(2, 2) + 64)),
        0.001)
        << change.name;
}

} // namespace

TEST(MatrixFilterFourVoices, EqualsEachVoiceOnItsOwnBitForBit)
{
    FilterRig rig;
    for (const Case& c : kCases)
        runCase(c, rig.module, rig.engine.globals, Entry::kVoices);
}

TEST(MatrixFilterFourVoices, ModuleEntryEqualsEachVoiceThroughProcess)
{
    SlottedFilter rig;
    ASSERT_GE(rig.filter->getNumVoices(), 2 * kVoices);
    for (const Case& c : kCases)
        runCase(c, rig.filter, rig.engine.globals, Entry::kModule);
}

TEST(MatrixFilterFourVoices, EveryChangeInTheMiddleOfANoteIsFollowed)
{
    for (const Change& change : kChanges)
        runChange(change);
}
