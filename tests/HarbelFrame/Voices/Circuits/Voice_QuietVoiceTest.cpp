#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "TestSupport.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using simplevoicetest::Circuit;
using simplevoicetest::SimpleVoiceRig;

namespace
{

// What a case does to the rig before sub-block `block` renders.
using QuietStep = std::function<void(SimpleVoiceRig&, int block)>;

constexpr int kQuietVoices = 4;
constexpr int kQuietBlocks = 48;
constexpr int kQuietNewNote = 40; // a new note after the finished ones sat still for a while

// Finished voices with the product's silent-voice mode: notes on channel 0 (the second one on
// secondChannel), released at once, then silence while the case moves things, then a new note.
struct QuietRig : SimpleVoiceRig
{
    // holdPedalKind: the circuit offers the hold pedal too, an output whose row it passes on
    QuietRig(bool keep, bool holdPedalKind) : SimpleVoiceRig(kQuietVoices, false)
    {
        if (holdPedalKind)
            circuit->buildModulationKinds({Circuit::kKindKeyFollow, Circuit::kKindGate, Circuit::kKindTrigger,
                                           Circuit::kKindVelocity, Circuit::kKindPressure,
                                           Circuit::kKindHoldPedal});
        addTone();
        // voice-level modulation rows after the circuit's own, as a voice's modulators have
        auto* modulator = new moduletest::TestModule(&engine, "Mod: Modulator", 16, 16, 0, 0, 4, 0);
        circuit->add(modulator);
        modulator->setHost(engine.getHost());
        circuit->setSilentVoiceMode(HB_AbstractBufferedVoiceCircuit::kSilentRenderLastVoice);
        circuit->keepQuietVoices = keep;
        engage();
    }
    int32_t secondChannel = 0;
    // from -1: a few buffers cut into sub-blocks of varied lengths; 0..3: every sub-block runs
    // from that tick of its buffer to the end (1..3 as when the host's blocks sit off the grid)
    void play(int block, const QuietStep& step, int32_t from)
    {
        if (block == 0)
        {
            noteOn(0, 60);
            noteOn(secondChannel, 64);
        }
        if (block == 2)
        {
            noteOff(0, 60);
            noteOff(secondChannel, 64);
        }
        if (block == kQuietNewNote) noteOn(0, 67);
        step(*this, block);
        if (from >= 0)
            render(from, 4 - from);
        else if (block % 7 == 5)
        {
            render(0, 2); // a short sub-block and the rest of the buffer
            render(2, 2);
        }
        else if (block % 11 == 3)
        {
            render(0, 1);
            render(1, 3);
        }
        else
            render();
    }
};

// Every byte a finished voice leaves for the mixers, the engine and its next render. whole: the
// voice's whole record and saved values, as getVoiceGlobalData brings them up; else what
// getVoiceOutputs promises without that: the values and rows of the circuit's own outputs,
// channels and counts.
void expectSameQuietState(SimpleVoiceRig& a, SimpleVoiceRig& b, bool whole)
{
    for (int v = 0; v < a.circuit->getNumVoices(); ++v)
    {
        SCOPED_TRACE("voice " + std::to_string(v));
        auto* x = static_cast<ManagedGlobalData*>(whole ? a.voiceData(v) : a.circuit->getVoiceOutputs(v));
        auto* y = static_cast<ManagedGlobalData*>(b.voiceData(v));
        ASSERT_TRUE(x && y);
        ASSERT_EQ(x->modSignalCount, y->modSignalCount);
        const auto rows = static_cast<size_t>(x->modSignalCount);
        const float* xSaved = a.circuit->getHandle(v)->savedValues;
        const float* ySaved = b.circuit->getHandle(v)->savedValues;
        if (whole)
        {
            EXPECT_EQ(0, std::memcmp(x->modValues, y->modValues, sizeof(x->modValues)));
            EXPECT_EQ(0, std::memcmp(xSaved, ySaved, sizeof(BufferedVoiceHandle::savedValues)));
            // a voice freed since it was kept has the engine's rows of that sub-block no more
            if (a.circuit->getHandle(v)->state != HB_VoiceManager::kVoiceFree)
            {
                EXPECT_EQ(0, std::memcmp(x->modSignals, y->modSignals, rows * sizeof(HB_ModSignalRecord)));
                EXPECT_EQ(0, std::memcmp(x->gateFlags, y->gateFlags, rows * sizeof(int32_t)));
            }
        }
        else
        {
            const int32_t first = a.circuit->getFirstModulationOutput();
            for (int32_t i = first; i < first + a.circuit->getNumModulationOutputs(); ++i)
            {
                if (!a.circuit->isOwnModulationOutput(i)) continue;
                EXPECT_EQ(0, std::memcmp(x->modSignals[i], y->modSignals[i], sizeof(HB_ModSignalRecord)))
                    << "own row " << i;
                EXPECT_EQ(0, std::memcmp(&x->modValues[i], &y->modValues[i], sizeof(float)))
                    << "own value " << i;
                EXPECT_EQ(0, std::memcmp(&xSaved[i], &ySaved[i], sizeof(float))) << "own saved value " << i;
            }
        }
        for (int32_t c = 0; c < x->getChannelBufferCount(); ++c)
            EXPECT_EQ(0, std::memcmp(x->channel(c), y->channel(c), 64 * sizeof(float))) << "channel " << c;
        EXPECT_EQ(x->lastVoice, y->lastVoice);
        EXPECT_EQ(x->restarting, y->restarting);
        EXPECT_EQ(x->totalTicks, y->totalTicks);
        EXPECT_EQ(a.circuit->getHandle(v)->lastRenderTicks, b.circuit->getHandle(v)->lastRenderTicks);
    }
    const globalData& ga = a.engine.globals;
    const globalData& gb = b.engine.globals;
    EXPECT_EQ(0, std::memcmp(ga.modValues, gb.modValues, sizeof(ga.modValues)));
    EXPECT_EQ(0, std::memcmp(ga.modSignals, gb.modSignals,
                             static_cast<size_t>(ga.modSignalCount) * sizeof(HB_ModSignalRecord)));
    EXPECT_EQ(0, std::memcmp(ga.busScratch, gb.busScratch, a.engine.channelBuffers.size() * sizeof(float)));
}

// Rows from `first` on rewritten every sub-block, as by a free-running LFO.
void runQuietRowsFree(SimpleVoiceRig& rig, int block, int32_t first)
{
    for (int32_t r = std::max(first, 1); r < rig.engine.globals.modSignalCount; ++r)
        for (int q = 0; q < 16; ++q)
            rig.engineRow(r)[q] = std::sin(0.1f * static_cast<float>(block * 16 + q) + static_cast<float>(r));
}

// The rows after the circuit's own outputs: where the voice shown publishes its modulators.
void runQuietEngineRowsFree(SimpleVoiceRig& rig, int block)
{
    runQuietRowsFree(rig, block,
                     rig.circuit->getFirstModulationOutput() + rig.circuit->getNumModulationOutputs());
}

} // namespace

TEST(VoiceQuietVoice, KeptFinishedVoicesLeaveWhatAFullRenderLeaves)
{
    const auto heldRowsRunFree = [](SimpleVoiceRig& rig, int block)
    {
        rig.engine.globals.activeSignals[0] = 0x7FFFFFu;
        rig.engine.globals.activeSignals[1] = 0x7FFFFFu;
        runQuietRowsFree(rig, block, 1);
    };
    // A third note makes the voice shown the third one; one stack of one voice at sub-block 20
    // frees the finished voice kept beyond the first, while the rows run free long after.
    const auto oneVoiceLeft = [](SimpleVoiceRig& rig, int block)
    {
        runQuietEngineRowsFree(rig, block);
        if (block == 0) rig.noteOn(0, 67);
        if (block == 2) rig.noteOff(0, 67);
        if (block != 20) return;
        rig.circuit->getVoiceManager().configureStacks((uint64_t(1) << 32) | 1u);
        ASSERT_EQ(rig.circuit->getHandle(1)->state, HB_VoiceManager::kVoiceFree);
    };
    const struct
    {
        const char* name;
        QuietStep step;
        int32_t from = -1;
        bool holdPedalKind = false;
        int wholeEvery = 5;        // the whole record is asked for every so many sub-blocks (0: never)
        int32_t secondChannel = 0; // of the second note
    } cases[] = {
        {"nothing moves", [](SimpleVoiceRig&, int) {}},
        {"every engine row runs free",
         [](SimpleVoiceRig& rig, int block) { runQuietRowsFree(rig, block, 1); }},
        {"the pitch wheel on their channel",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 24 || block == 36)
                 rig.event(kMidiEventPitchBend, 0, 8, 0.f, block == 24 ? 0.75f : 0.25f);
         }},
        {"pressure on their channel",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 29) rig.event(kMidiEventPressure, 0, 0, -1.f, 0.6f);
         }},
        {"a controller on their channel, moved again after a long rest",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 12 || block == 33)
                 rig.event(kMidiEventModWheel, 0, 20, 1.f, block == 12 ? 0.5f : 0.8f);
         }},
        {"a controller on another channel",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 26) rig.event(kMidiEventModWheel, 3, 0, 1.f, 0.5f);
         }},
        {"engine rows that run free", runQuietEngineRowsFree},
        {"engine rows that run free while activity bits change",
         [](SimpleVoiceRig& rig, int block)
         {
             runQuietEngineRowsFree(rig, block);
             if (block == 18 || block == 30) rig.engine.globals.activeSignals[0] ^= 0x3FFFFFu;
         }},
        {"engine rows that move once and then stand",
         [](SimpleVoiceRig& rig, int block)
         {
             // the passed values catch up in the sub-block after a move, with nothing moving
             if (block == 20 || block == 31)
                 for (int32_t r =
                          rig.circuit->getFirstModulationOutput() + rig.circuit->getNumModulationOutputs();
                      r < rig.engine.globals.modSignalCount; ++r)
                     std::fill(rig.engineRow(r), rig.engineRow(r) + 16,
                               0.01f * static_cast<float>(block + r));
         }},
        {"engine rows that move in two sub-blocks running, then stand",
         [](SimpleVoiceRig& rig, int block)
         {
             // the voices read ask for the changes of two versions, then of the one after
             if (block == 20 || block == 21 || block == 31 || block == 32)
                 for (int32_t r =
                          rig.circuit->getFirstModulationOutput() + rig.circuit->getNumModulationOutputs();
                      r < rig.engine.globals.modSignalCount; r += block % 2 + 1)
                     std::fill(rig.engineRow(r), rig.engineRow(r) + 16,
                               0.02f * static_cast<float>(block - r));
         }},
        {"engine rows that stop and start again",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block < 16 || block > 28) runQuietEngineRowsFree(rig, block);
         }},
        {"gate flags and values of the engine move",
         [](SimpleVoiceRig& rig, int block)
         {
             globalData& g = rig.engine.globals;
             g.gateFlags[block % g.modSignalCount] ^= 1;
             g.modValues[(block * 5) % 128] = static_cast<float>(block);
         }},
        {"held sources with engine rows that run free, sub-blocks from the second tick", heldRowsRunFree, 1},
        {"held sources with engine rows that run free, sub-blocks from the last tick", heldRowsRunFree, 3},
        {"the pitch wheel, sub-blocks from the third tick",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 20) rig.event(kMidiEventPitchBend, 0, 40, 0.f, 0.6f);
         },
         2},
        {"every engine row runs free, with the circuit's own rows among those passed on",
         [](SimpleVoiceRig& rig, int block) { runQuietRowsFree(rig, block, 1); }, -1, true},
        {"engine rows that run free, whole buffers, the whole record asked for only after the new note",
         runQuietEngineRowsFree, 0, false, 0},
        {"engine rows that run free long after a kept voice was freed, whole buffers", oneVoiceLeft, 0, false,
         0},
        // one run of kept voices asks each channel's facts once: the second voice's must not
        // stand for the first's
        {"voices of two channels, a controller moving on the second one's alone",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 12 || block == 33)
                 rig.event(kMidiEventModWheel, 1, 20, 1.f, block == 12 ? 0.5f : 0.8f);
             if (block == 24) rig.event(kMidiEventPitchBend, 0, 8, 0.f, 0.75f);
         },
         -1, false, 5, 1},
        {"engine rows that run free, and the pitch wheel renders the kept voices again",
         [](SimpleVoiceRig& rig, int block)
         {
             runQuietEngineRowsFree(rig, block);
             if (block == 24 || block == 36)
                 rig.event(kMidiEventPitchBend, 0, 8, 0.f, block == 24 ? 0.75f : 0.25f);
         }},
    };
    int32_t steadyKept = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuietRig keeping(true, c.holdPedalKind);
        QuietRig full(false, c.holdPedalKind);
        keeping.secondChannel = full.secondChannel = c.secondChannel;
        for (int block = 0; block < kQuietBlocks; ++block)
        {
            SCOPED_TRACE("sub-block " + std::to_string(block));
            keeping.play(block, c.step, c.from);
            full.play(block, c.step, c.from);
            // the whole record now and then: in between, kept voices owe the engine's passed rows
            expectSameQuietState(keeping, full, false);
            if ((c.wholeEvery > 0 && block % c.wholeEvery == c.wholeEvery - 1) || block >= kQuietNewNote)
                expectSameQuietState(keeping, full, true);
            if (testing::Test::HasFailure()) return;
        }
        EXPECT_GT(keeping.circuit->quietVoicesKept.load(), 0) << "no finished voice was kept";
        steadyKept += keeping.circuit->steadyVoicesKept.load();
    }
    // not every case reaches it (held sources on sub-blocks off the grid do not)
    EXPECT_GT(steadyKept, 0) << "no voice was kept on the steady road";
}

namespace
{

constexpr int kRunVoices = 8;
constexpr int kRunBlocks = 90;
constexpr int kRunHeldKey = 63; // the note held throughout: its voice is the one shown

// Eight voices, three notes released at once and one held: the three finished voices and the four
// never played sit behind the held one in one run of kept voices, which later sub-blocks skip
// whole while nothing moves.
struct RunRig : SimpleVoiceRig
{
    explicit RunRig(bool keep) : SimpleVoiceRig(kRunVoices, false)
    {
        addTone();
        auto* modulator = new moduletest::TestModule(&engine, "Mod: Modulator", 16, 16, 0, 0, 4, 0);
        circuit->add(modulator);
        modulator->setHost(engine.getHost());
        circuit->setSilentVoiceMode(HB_AbstractBufferedVoiceCircuit::kSilentRenderLastVoice);
        circuit->keepQuietVoices = keep;
        engage();
    }
    void play(int block, const QuietStep& step, bool cut)
    {
        if (block == 0)
        {
            for (int key : {60, 61, 62, kRunHeldKey})
                noteOn(0, key);
        }
        if (block == 2)
            for (int key : {60, 61, 62})
                noteOff(0, key);
        step(*this, block);
        if (cut && block % 5 == 3)
        {
            render(0, 1);
            render(1, 3);
        }
        else
            render();
    }
};

// the status bytes the modules read of each voice
void expectSameStatus(SimpleVoiceRig& a, SimpleVoiceRig& b)
{
    for (int v = 0; v < a.circuit->getNumVoices(); ++v)
    {
        const HB_VoiceStatus x = a.circuit->getVoiceState(v), y = b.circuit->getVoiceState(v);
        EXPECT_EQ(std::memcmp(&x, &y, sizeof(x)), 0)
            << "voice " << v << ": list " << int(x.voiceListSize) << " / " << int(y.voiceListSize) << ", stack "
            << int(x.groupTag) << " / " << int(y.groupTag) << " of " << int(x.groupVoices) << " / "
            << int(y.groupVoices) << ", place " << int(x.indexInGroup) << " / " << int(y.indexInGroup)
            << ", held " << int(x.heldTag) << " / " << int(y.heldTag);
    }
}

// Each voice's own outputs as a mixer reads them: values and rows, bit for bit.
std::vector<std::vector<uint32_t>> ownOutputs(SimpleVoiceRig& rig)
{
    HB_SimpleBufferedVoiceCircuit& c = *rig.circuit;
    std::vector<std::vector<uint32_t>> all;
    for (int v = 0; v < c.getNumVoices(); ++v)
    {
        std::vector<uint32_t>& bits = all.emplace_back();
        const globalData* g = c.getVoiceOutputs(v);
        for (int i = c.getFirstModulationOutput();
             g && i < c.getFirstModulationOutput() + c.getNumModulationOutputs(); ++i)
        {
            if (!c.isOwnModulationOutput(i)) continue;
            bits.push_back(std::bit_cast<uint32_t>(g->modValues[i]));
            for (int k = 0; i < g->modSignalCount && k < 16; ++k)
                bits.push_back(std::bit_cast<uint32_t>(g->modSignals[i][k]));
        }
    }
    return all;
}

// The voices the circuit says it kept without a render in the sub-block just rendered show their
// own outputs as the sub-block before left them; the count of sub-blocks moves by one each.
void expectKeptOutputsStand(SimpleVoiceRig& rig, const std::vector<std::vector<uint32_t>>& before,
                            uint64_t& lastSubBlock)
{
    uint64_t subBlock = 0;
    const uint32_t kept = rig.circuit->getKeptVoices(rig.circuit->getNumVoices(), &subBlock);
    EXPECT_EQ(subBlock, lastSubBlock + 1);
    lastSubBlock = subBlock;
    const std::vector<std::vector<uint32_t>> now = ownOutputs(rig);
    for (int v = 0; v < static_cast<int>(now.size()) && v < static_cast<int>(before.size()); ++v)
        EXPECT_TRUE(((kept >> v) & 1u) == 0 || now[v] == before[v]) << "voice " << v << " was said kept";
}

} // namespace

// A run of kept voices skipped whole leaves, sub-block by sub-block, what a full render of every
// finished voice leaves, status bytes included: nothing that moves while the run is skipped is
// missed, and the counts read after a long skip are those of the last sub-block.
TEST(VoiceQuietVoice, SkippedRunsOfKeptVoicesMissNoChange)
{
    const auto rowsFree = [](SimpleVoiceRig& rig, int block) { runQuietEngineRowsFree(rig, block); };
    const struct
    {
        const char* name;
        QuietStep step;
        int wholeEvery = 0; // the whole record every so many sub-blocks; 0: only from block 80 on
        bool cut = false;   // some buffers in two sub-blocks
    } cases[] = {
        {"nothing moves for long", [](SimpleVoiceRig&, int) {}},
        {"engine rows that run free for long", rowsFree},
        {"engine rows that move once and then stand",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 30 || block == 55) runQuietEngineRowsFree(rig, block);
         },
         7},
        {"a note starts on a skipped voice and is released",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 30) rig.noteOn(0, 70);
             if (block == 34) rig.noteOff(0, 70);
         }},
        {"the held note is released: the voice shown finishes and joins them",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 30) rig.noteOff(0, kRunHeldKey);
         }},
        {"new notes take every skipped voice and steal the held one",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 30)
                 for (int key = 70; key < 70 + kRunVoices; ++key)
                     rig.noteOn(0, key);
             if (block == 33)
                 for (int key = 70; key < 70 + kRunVoices; ++key)
                     rig.noteOff(0, key);
         },
         5},
        {"fewer voices while they are skipped",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 40) rig.circuit->getVoiceManager().configureStacks((uint64_t(1) << 32) | 6u);
         }},
        {"the silent voices' mode moves while they are skipped, engine rows running free",
         [](SimpleVoiceRig& rig, int block)
         {
             runQuietEngineRowsFree(rig, block);
             if (block == 30 || block == 36)
                 rig.circuit->setSilentVoiceMode(
                     block == 30 ? HB_AbstractBufferedVoiceCircuit::kSilentRenderModulators
                                 : HB_AbstractBufferedVoiceCircuit::kSilentRenderLastVoice);
         },
         1},
        {"the sample rate moves while they are skipped",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 30) rig.engine.globals.sampleRate = 48000.f;
         }},
        {"channel pressure on their channel while they are skipped",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 30) rig.event(kMidiEventPressure, 0, 0, -1.f, 0.5f);
         }},
        {"pressure on one skipped voice's note",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 30 || block == 52)
                 rig.event(kMidiEventPressure, 0, 8, 61.f, block == 30 ? 0.4f : 0.f);
         }},
        {"the pitch wheel on their channel while they are skipped, engine rows running free",
         [](SimpleVoiceRig& rig, int block)
         {
             runQuietEngineRowsFree(rig, block);
             if (block == 30 || block == 50)
                 rig.event(kMidiEventPitchBend, 0, 8, 0.f, block == 30 ? 0.8f : 0.3f);
         },
         6},
        {"a note on another channel joins the run once finished",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 20) rig.noteOn(1, 72);
             if (block == 21) rig.noteOff(1, 72);
         },
         4},
        {"buffers cut in two now and then, engine rows running free", rowsFree, 0, true},
        // a voice joining or leaving a stack moves the others' places and sizes, not their lanes
        {"the voices pair into stacks while they are skipped",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 40) rig.circuit->getVoiceManager().configureStacks((uint64_t(2) << 32) | 4u);
         }},
        {"paired voices part while they are skipped, then three join a stack",
         [](SimpleVoiceRig& rig, int block)
         {
             if (block == 1) rig.circuit->getVoiceManager().configureStacks((uint64_t(2) << 32) | 4u);
             if (block == 40) rig.circuit->getVoiceManager().configureStacks((uint64_t(1) << 32) | 8u);
             if (block == 60) rig.circuit->getVoiceManager().configureStacks((uint64_t(3) << 32) | 2u);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunRig keeping(true);
        RunRig full(false);
        uint64_t subBlock = 0;
        uint32_t keptSeen = 0;
        for (int block = 0; block < kRunBlocks; ++block)
        {
            SCOPED_TRACE("sub-block " + std::to_string(block));
            const bool twoSubBlocks = c.cut && block % 5 == 3; // the first of the two is not looked at
            const std::vector<std::vector<uint32_t>> before = ownOutputs(keeping);
            keeping.play(block, c.step, c.cut);
            full.play(block, c.step, c.cut);
            if (block > 0 && !twoSubBlocks) expectKeptOutputsStand(keeping, before, subBlock);
            uint64_t at = 0;
            keptSeen |= keeping.circuit->getKeptVoices(kRunVoices, &at);
            subBlock = at;
            expectSameQuietState(keeping, full, false);
            expectSameStatus(keeping, full);
            if ((c.wholeEvery > 0 && block % c.wholeEvery == c.wholeEvery - 1) || block >= 80)
                expectSameQuietState(keeping, full, true);
            if (testing::Test::HasFailure()) return;
        }
        EXPECT_GT(keeping.circuit->steadyVoicesKept.load(), 0) << "no voice was kept on the steady road";
        EXPECT_NE(keptSeen, 0u) << "no voice was said kept";
    }
}
