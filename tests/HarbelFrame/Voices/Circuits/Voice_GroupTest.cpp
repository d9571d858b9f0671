// On each lane the voice circuit renders sounding voices module by module in groups (up to all of them).
// Each voice must come out exactly as when it renders whole before the next: notes that start
// inside a sub-block, steals that fade and restart a voice, releases that finish voices, split
// sub-blocks, a module switched off for a while (no voice of a group runs it then), and the
// engine's rows of the voice it shows; in a voice grid too, whose cells the
// group takes together, a cell's stored fade moving with each voice's run in turn; and in a grid
// whose second cell is a modulated filter with a four-voice form, which the group then runs with
// each voice's modulation on its own copy of the filter's block before one four-voice call; and
// with a group process function for the smoother, which the group then calls once for its voices.

#include "Voice_SimpleCircuitTestRig.h"

#include "Model/HB_GridCircuit.h"
#include "Model/HB_SimpleAudioObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>
#include <string>

using simplevoicetest::Circuit;
using simplevoicetest::SimpleVoiceRig;
using simplevoicetest::ToneModule;

namespace
{

constexpr int32_t kGroupRigVoices = 6;
constexpr int32_t kGroupRigBlocks = 40;

// A second voice module that reads what the tone wrote into the voice's channels: a one-pole
// smoother per voice and channel, in place. Run module by module, a voice's smoother must still
// find that voice's tone. Its one modulation output carries the left smoother's state, and the
// tone, which runs before it, reads that row as its bend: what the tone then finds is the row the
// voice's refresh took from the engine, which the voice the engine shows published.
class SmootherModule : public HB_AudioObject
{
  public:
    explicit SmootherModule(HB_AudioMan* owner) : HB_AudioObject(owner, "Smooth: Smooth")
    {
        setModuleProperties(0, 0, 2, 1, 1);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 16; }
    bool wantsModulatedCopy() override { return false; }

    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        auto* state = static_cast<float*>(record->voiceData);
        if (!state || !g->busScratch) return;
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
            {
                float& x = g->busScratch[c * 64 + i];
                state[c] += 0.125f * (x - state[c]);
                x = state[c] - 0.5f * x;
            }
        const int32_t row = getFirstModulationOutput();
        if (row <= 0 || row >= g->modSignalCount || !g->modSignals) return;
        for (int32_t q = *start * 4; q < (*start + *count) * 4; ++q)
            g->modSignals[row][q] = state[0];
    }
};

// A one-pole low-pass per voice and channel, in place, whose coefficient follows parameter word 0
// ("Cut", 0..1) of the block its record holds: a modulated copy when a processor modulates it. Its
// four-voice form prepares the four voices, then renders them in turn.
class LaneFilterModule : public HB_SimpleAudioObject
{
  public:
    class FilterVoice : public Voice
    {
      public:
        void attach(globalData*) override {}
        void reset() noexcept override { state[0] = state[1] = 0.f; }
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override
        {
            const auto* block = static_cast<const float*>(record->dataBlock);
            if (!block || !globals->busScratch) return;
            const float a = 0.02f + 0.9f * std::clamp(block[0], 0.f, 1.f);
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = start * 16; i < (start + count) * 16; ++i)
                {
                    float& x = globals->busScratch[c * 64 + i];
                    state[c] += a * (x - state[c]);
                    x = state[c];
                }
        }
        float state[2] = {};
    };

    explicit LaneFilterModule(HB_AudioMan* owner)
        : HB_SimpleAudioObject(owner, "LFilt: Lane Filter"),
          mInfo(HB_parameter("Cut", "Cutoff", kUnitGeneric).withFloatRange(0.f, 1.f, 0.2f))
    {
        setModuleProperties(0, 1, 2, 0, 0);
    }
    Voice* constructVoice(void* place) override { return new (place) FilterVoice(); }
    int32_t getVoiceSize() override { return static_cast<int32_t>(sizeof(FilterVoice)); }
    int32_t getDataSize() override { return 16; }
    const HB_parameter* getParamInfo(int32_t index) override { return index == 0 ? &mInfo : nullptr; }
    void* getParameterPointer(int32_t index) override { return index == 0 ? getDataBlock() : nullptr; }
    bool processFourVoices(const VoiceBlock (&blocks)[kFourVoices]) noexcept override
    {
        Voice* voices[kFourVoices];
        if (!prepareFourVoices(blocks, voices)) return false;
        ++fourVoiceCalls;
        for (int32_t v = 0; v < kFourVoices; ++v)
            voices[v]->processBlock(*blocks[v].start, *blocks[v].count);
        return true;
    }

    int32_t fourVoiceCalls = 0;

  private:
    HB_parameter mInfo;
};

// Adds amount times the voice's key follow at the span's control value to word 0: each voice of a
// group gets its own cutoff.
class KeyFollowProcessor : public moduletest::TestProcessor
{
  public:
    explicit KeyFollowProcessor(HB_AudioMan* owner) : TestProcessor(owner, "PMod1: ParaMod 1", nullptr) {}
    bool applySlot(ModulationEntry* applied, int32_t, int32_t controlIndex, globalData* g, void* block,
                   int32_t) noexcept override
    {
        if (applied != &entry || !g || !g->modSignals || row <= 0 || row >= g->modSignalCount) return false;
        ++applications;
        auto* place = static_cast<float*>(block);
        *place += amount * g->modSignals[row][controlIndex];
        return true;
    }

    int32_t row = 0;
};

// A voice grid of two one-channel columns in the rig's two channels (a grid counts four columns).
class TwoChannelGrid : public HB_GridCircuit
{
  public:
    explicit TwoChannelGrid(HB_AudioMan* owner) : HB_GridCircuit(owner, "VGrid: Voice Grid", 1, 0, 2, 1) {}
    int32_t getNumChannels() override { return 2; }
};

// Where the tone and the smoother sit: straight in the voice circuit, or in the two cells of one
// row of a voice grid, with a second tone after the grid that ends the released voices; or that
// grid with the modulated filter in place of the smoother.
enum class Layout
{
    kModules,
    kGrid,
    kModulatedGrid,
    kGroupProcess
};

// The smoother's group process: each voice's process call, last voice first (the voices share
// nothing, so the order must not matter).
std::atomic<int32_t> smootherGroupCalls{0}; // the circuit's own lanes run at once

void smootherGroup(HB_VoiceGroupCall* calls, int32_t count) noexcept
{
    ++smootherGroupCalls;
    for (int32_t i = count - 1; i >= 0; --i)
        calls[i].record->process(&calls[i].start, &calls[i].count, calls[i].record, calls[i].g);
}

struct GroupRig : SimpleVoiceRig
{
    // hostPool: the voices go to a host's pool whose lanes run one after another (the rig's
    // modules count on one thread)
    GroupRig(bool grouped, Layout layout, bool hostPool = false) : SimpleVoiceRig(kGroupRigVoices)
    {
        if (hostPool)
            engine.requestExec = [this](uint32_t n)
            {
                for (uint32_t t = 0; t < n; ++t)
                    engine.exec(t);
                return true;
            };
        HB_AudioObject* second = nullptr;
        if (layout == Layout::kModulatedGrid)
        {
            filter = new LaneFilterModule(&engine);
            second = filter;
        }
        else
            second = smoother = new SmootherModule(&engine);
        if (layout != Layout::kModules && layout != Layout::kGroupProcess)
        {
            grid = new TwoChannelGrid(&engine);
            circuit->add(grid);
            grid->setHost(engine.getHost());
            tone = new ToneModule(&engine, circuit);
            grid->add(tone);
            tone->setHost(engine.getHost());
            grid->add(second);
            addTone();
        }
        else
        {
            tone = addTone();
            circuit->add(second);
        }
        second->setHost(engine.getHost());
        if (filter)
        {
            processor = new KeyFollowProcessor(&engine);
            engine.addModule(processor);
        }
        engage();
        if (filter)
        {
            processor->target(filter, 0);
            processor->row = circuit->getKindIndex(Circuit::kKindKeyFollow); // known once engaged
            processor->amount = 0.5f;
            filter->changeUseCount(true);
            processor->entry.attachTo(filter, 0);
        }
        if (grid)
        {
            grid->setCellActive(0, 1, 1); // the second module, right of the tone
            grid->collectActiveModules(nullptr, &engine.globals);
        }
        if (smoother) tone->pitchWheelIndex = smoother->getFirstModulationOutput();
        if (layout == Layout::kGroupProcess)
            circuit->setGroupProcess(smoother, smoother->getProcessFunction(&engine.globals), &smootherGroup);
        circuit->setVoiceGrouping(grouped);
        circuit->setSettleTime(0.f);
    }

    // Notes at different samples of their sub-blocks, more notes than voices, a steal (the voice
    // fades and restarts inside a sub-block) and a choke, releases along the way.
    void playBlock(int32_t block)
    {
        // the smoother's cell fades in: each voice's run moves the fade the grid stores for the cell
        if (grid && (block == 3 || block == 15)) startCellFade(*grid->getRecord(1));
        if (block == 10) requestFade(2, true, 3);
        if (block == 21) requestFade(4, false, 2);
        if (block == 1)
            for (int32_t v = 0; v < kGroupRigVoices - 1; ++v)
                noteOn(v % 2, 48 + 5 * v, 50.f + 10.f * v, static_cast<uint32_t>(7 + 11 * v));
        if (block == 6) noteOn(0, 50, 90.f, 37);
        if (block == 9 || block == 13) noteOn(1, 60 + block, 80.f, static_cast<uint32_t>(3 * block));
        if (block == 18) noteOff(0, 48, 21);
        if (block == 24) noteOff(1, 53, 50);
        if (block == 27) noteOn(0, 72, 70.f, 63);
        // off without a fade, as a switch leaves the record once its fade has ended
        if (block == 11 || block == 16) switchedRecord().switches ^= circuitModule::kProcessBit;
    }

    // The circuit's record of the module after the first tone: the grid in the grid layouts.
    circuitModule& switchedRecord()
    {
        const HB_AudioObject* module = grid ? grid : static_cast<HB_AudioObject*>(smoother);
        for (int32_t i = 0; i < circuit->getRecordCount(); ++i)
            if (circuitModule* record = circuit->getRecord(i); record && record->module == module)
                return *record;
        ADD_FAILURE() << "no record of the switched module";
        return *circuit->getRecord(0);
    }

    // The sub-block spans vary: whole blocks, and blocks split after one or three ticks.
    void renderBlock(int32_t block)
    {
        anyFadePending = anyFadePending || isAFadePending();
        const int32_t split = block % 3 == 1 ? 1 : block % 3 == 2 ? 3 : 4;
        render(0, split);
        if (split < 4) render(split, 4 - split);
    }

    void requestFade(int32_t voice, bool steal, int32_t blocks)
    {
        HB_VoiceManager::AVoiceHandle& handle = *circuit->getVoiceEntry(voice)->handle;
        handle.fadePending = 1;
        handle.restartAfterFade = steal ? 1 : 0;
        handle.fadeBlock = 0;
        handle.fadeBlockCount = blocks;
        handle.fadeGain = 1.f;
    }

    void startCellFade(circuitModule& cell)
    {
        cell.fading = 1;
        cell.fadePosition = 1.f;
        cell.fadeDirection = 0;
        cell.fadeTime = 0.02f;
        cell.fadeStartTick = static_cast<int64_t>(engine.globals.totalTicks);
    }

    bool isAFadePending()
    {
        for (int32_t v = 0; v < kGroupRigVoices; ++v)
            if (circuit->getHandle(v)->fadePending != 0) return true;
        return false;
    }

    ToneModule* tone;
    HB_GridCircuit* grid = nullptr;          // owned by the circuit
    SmootherModule* smoother = nullptr;      // owned by the circuit or the grid
    LaneFilterModule* filter = nullptr;      // owned by the grid
    KeyFollowProcessor* processor = nullptr; // owned by the engine's tree
    bool anyFadePending = false;
};

// Every voice's channels bit for bit and its silence, the one rig against the other; adds the
// reference's level to energy.
void expectVoicesAlike(GroupRig& reference, GroupRig& other, int32_t block, double& energy)
{
    for (int32_t v = 0; v < kGroupRigVoices; ++v)
    {
        for (int32_t c = 0; c < 2; ++c)
        {
            const float* a = reference.voiceChannel(v, c);
            const float* b = other.voiceChannel(v, c);
            ASSERT_TRUE(a && b);
            for (int32_t i = 0; i < 64; ++i)
            {
                ASSERT_EQ(std::bit_cast<uint32_t>(a[i]), std::bit_cast<uint32_t>(b[i]))
                    << "block " << block << " voice " << v << " channel " << c << " sample " << i;
                energy += std::fabs(a[i]);
            }
        }
        ASSERT_EQ(reference.circuit->isVoiceSilent(reference.circuit->getHandle(v)),
                  other.circuit->isVoiceSilent(other.circuit->getHandle(v)))
            << "block " << block << " voice " << v;
    }
}

} // namespace

class VoiceGroupLayouts : public ::testing::TestWithParam<Layout>
{
};

TEST_P(VoiceGroupLayouts, GroupedVoicesRenderWhatWholeVoicesRender)
{
    GroupRig whole(false, GetParam());
    GroupRig grouped(true, GetParam());
    double energy = 0.0;
    for (int32_t block = 0; block < kGroupRigBlocks; ++block)
    {
        whole.playBlock(block);
        grouped.playBlock(block);
        whole.renderBlock(block);
        grouped.renderBlock(block);
        ASSERT_NO_FATAL_FAILURE(expectVoicesAlike(whole, grouped, block, energy));
        const globalData& a = whole.engine.globals;
        const globalData& b = grouped.engine.globals;
        for (int32_t r = 1; r < a.modSignalCount; ++r)
            for (int32_t q = 0; q < 16; ++q)
                ASSERT_EQ(std::bit_cast<uint32_t>(a.modSignals[r][q]),
                          std::bit_cast<uint32_t>(b.modSignals[r][q]))
                    << "block " << block << " row " << r << " at " << q;
        // the values the modules' outputs left, in the engine's record and in each voice's
        for (int32_t r = 0; r < 128; ++r)
        {
            ASSERT_EQ(std::bit_cast<uint32_t>(a.modValues[r]), std::bit_cast<uint32_t>(b.modValues[r]))
                << "block " << block << " value " << r;
            for (int32_t v = 0; v < kGroupRigVoices; ++v)
                ASSERT_EQ(std::bit_cast<uint32_t>(whole.voiceData(v)->modValues[r]),
                          std::bit_cast<uint32_t>(grouped.voiceData(v)->modValues[r]))
                    << "block " << block << " voice " << v << " value " << r;
        }
    }
    // the phrase sounded, stole a voice, and the grouped rig did group while the other did not
    EXPECT_GT(energy, 10.0);
    EXPECT_TRUE(grouped.anyFadePending);
    EXPECT_GT(grouped.circuit->getVoiceGroupsRendered(), 0u);
    EXPECT_EQ(whole.circuit->getVoiceGroupsRendered(), 0u);
    // in the grid, the group took the cells together
    EXPECT_EQ(grouped.circuit->getGridGroupsRendered() > 0u,
              GetParam() == Layout::kGrid || GetParam() == Layout::kModulatedGrid);
    EXPECT_EQ(whole.circuit->getGridGroupsRendered(), 0u);
    // the modulated filter ran modulated, in four-voice calls when grouped only
    if (GetParam() == Layout::kModulatedGrid)
    {
        EXPECT_GT(whole.processor->applications, 0);
        EXPECT_EQ(whole.filter->fourVoiceCalls, 0);
        EXPECT_GT(grouped.filter->fourVoiceCalls, 0);
    }
    // the smoother's group process took the groups, and only those
    EXPECT_EQ(whole.circuit->getProcessGroupsRendered(), 0u);
    EXPECT_EQ(grouped.circuit->getProcessGroupsRendered() > 0u, GetParam() == Layout::kGroupProcess);
}

INSTANTIATE_TEST_SUITE_P(VoiceGroups, VoiceGroupLayouts,
                         ::testing::Values(Layout::kModules, Layout::kGrid, Layout::kModulatedGrid,
                                           Layout::kGroupProcess),
                         [](const ::testing::TestParamInfo<Layout>& info)
                         {
                             return info.param == Layout::kGrid            ? std::string("Grid")
                                    : info.param == Layout::kModulatedGrid ? std::string("ModulatedGrid")
                                    : info.param == Layout::kGroupProcess  ? std::string("GroupProcess")
                                                                           : std::string("Modules");
                         });

// On several lanes, the host's pool's or the circuit's own, each lane renders the voices it takes
// in groups, as one lane does: every voice's bits and silence are those of whole voices on the
// same lanes. (In a grid, the voices share a cell's fade, which several lanes step in the order
// the lanes take their voices.)
TEST(VoiceGroups, SeveralLanesRenderTheirVoicesInGroups)
{
    for (const bool hostPool : {true, false})
        for (const Layout layout : {Layout::kModules, Layout::kGroupProcess})
        {
            SCOPED_TRACE(std::string(hostPool ? "the host's pool, " : "the circuit's own workers, ") +
                         (layout == Layout::kModules ? "modules" : "group process"));
            GroupRig whole(false, layout, hostPool);
            GroupRig grouped(true, layout, hostPool);
            whole.setMultiCore(true);
            grouped.setMultiCore(true);
            smootherGroupCalls = 0;
            double energy = 0.0;
            for (int32_t block = 0; block < kGroupRigBlocks; ++block)
            {
                whole.playBlock(block);
                grouped.playBlock(block);
                whole.renderBlock(block);
                grouped.renderBlock(block);
                ASSERT_NO_FATAL_FAILURE(expectVoicesAlike(whole, grouped, block, energy));
            }
            EXPECT_GT(energy, 0.0); // the voices sounded
            // more voices than lanes: a lane had a group, which the smoother's group process took
            if (layout == Layout::kGroupProcess)
            {
                EXPECT_GT(smootherGroupCalls.load(), 0);
            }
        }
}
