/*
 * Checks how host channels are mapped onto the engine's IO slots and what the render then writes
 * to the host buffers. A rig engages an engine of a chosen bus width, fills the inputs with values
 * that identify channel and sample, and fills the outputs with a marker. The first tests set
 * layout and pass flags, connect buffers, update the routing and compare its maps, channel states
 * and positions without rendering. The later ones render and compare the output with the input,
 * scaled by the output level where it is processed. Layout, flags and buffers must be in place
 * before the routing is updated.
 */
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Render/Render_TestRig.h"
#include "EngineManTestSupport.h"
#include "Model/HB_MainLoopCircuit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using Row = std::array<int32_t, 8>; // the first 8 entries of a 16-entry table

constexpr uint32_t kPluginID = 0x54455354;
constexpr int32_t kRoutingBlock = 512; // room of each host buffer

// The plug-in definition row the engine reads its bus width from while it is set up.
struct RoutingRow
{
    explicit RoutingRow(int32_t channels)
    {
        // Row 0 of a global table is overwritten, and just the bus width varies between rigs. Two
        // rigs alive at once would share this row.
        gPluginDefinitions[0] = HB_PluginDefinition{.category = 0,
                                                    .pluginID = kPluginID,
                                                    .productName = "HB_Plugin",
                                                    .inputBusses = 1,
                                                    .channelsPerBusMax = channels,
                                                    .channelsPerBusMin = 1,
                                                    .outputBusses = 1,
                                                    .version = {}};
    }
    // Puts an empty row back, so that a later test does not find this plug-in in the global table.
    ~RoutingRow() { gPluginDefinitions[0] = HB_PluginDefinition{}; }
};

// An engaged engine of the given bus width with the render probe (it leaves the IO slots as the
// inputs filled them) and a module whose "Cut" parameter (dB) can set the pass-through gain.
struct RoutedRig
{
    // Eight channels wide unless told otherwise, which matches the eight table entries that the
    // tests compare.
    explicit RoutedRig(int32_t channels = 8, bool baseLatency = false) : row(channels)
    {
        engine.setPluginDefinition(kPluginID);
        // The callback must be set before engage(), since the lines after it use the modules
        // created here. The rig keeps plain pointers and does not delete them.
        engine.build = [this](enginetest::TestAudioMan& e)
        {
            probe = new rendertest::ProbeModule(&e);
            e.addModule(probe);
            params = new enginetest::ParamModule(&e, "Osc1: Oscillator 1");
            e.addModule(params);
        };
        engine.engage();
        globalData& g = globals();
        // Rate and period exist in float and double; all four are set so that they agree.
        g.sampleRate = 48000.f;
        g.samplePeriod = 1.f / 48000.f;
        g.sampleRateD = 48000.0;
        g.samplePeriodD = 1.0 / 48000.0;
        g.speakerLayout = 0; // engage may have chosen the stereo layout for a wide bus
        if (baseLatency) engine.setOverride(HB_AudioMan::kOverrideBaseLatency, 1);
        // Comes after the rate, the layout and the latency override, so that the engine starts
        // from these values.
        engine.reset();
        gainIndex = engine.findParameterIndex(params->getModuleID(), enginetest::ParamModule::kCut);
        for (int32_t c = 0; c < 16; ++c)
        {
            in[c].assign(kRoutingBlock, 0.f);
            // The whole part names the channel and the fraction the sample: channel 2 at sample
            // 100 holds 3.1. The fraction ends at 0.511, so two channels never share a value.
            for (int32_t i = 0; i < kRoutingBlock; ++i)
                in[c][i] = static_cast<float>(c + 1) + 0.001f * static_cast<float>(i);
            // No input reaches 99, so a 99 left in place means that the sample was not written.
            // The 64 samples beyond the block catch writes past its end.
            out[c].assign(kRoutingBlock + 64, 99.f);
        }
    }

    globalData& globals() { return *engine.getGlobalData(); }

    // Host buffers for the first inputs and outputs channels; the rest absent.
    void connect(int32_t inputs, int32_t outputs, int32_t samples)
    {
        globalData& g = globals();
        // Taken as given, even 0 or negative, for the tests with bad input. A positive count must
        // not exceed kRoutingBlock.
        g.numSamples = samples;
        for (int32_t c = 0; c < 16; ++c)
        {
            g.inputs[c] = c < inputs ? in[c].data() : nullptr;
            g.outputs[c] = c < outputs ? out[c].data() : nullptr;
        }
        // The counts are separate from the pointers, so a test can change one afterwards without
        // the other.
        g.numInputs = static_cast<uint64_t>(inputs);
        g.numOutputs = static_cast<uint64_t>(outputs);
    }
    void route() { engine.getRouting().update(globals().inputs, globals().outputs); }
    // The circuit gives the level in percent; this is the factor the processed samples are
    // multiplied by.
    float level() { return engine.getMainLoopCircuit()->getOutputLevel() * 0.01f; }
    Row firstOf(const int32_t* table) const
    {
        Row r{};
        std::copy(table, table + 8, r.begin());
        return r;
    }

    // Declared before the engine: members are built in this order and destroyed in reverse, so the
    // row is filled before the engine exists and cleared after it is gone.
    RoutingRow row;
    rendertest::RenderEngine engine;
    rendertest::ProbeModule* probe = nullptr;
    enginetest::ParamModule* params = nullptr;
    int32_t gainIndex = -1;
    std::vector<float> in[16];
    std::vector<float> out[16];
};

struct RoutingCase
{
    const char* name;
    int32_t layout;
    int32_t inputs;
    int32_t outputs;
    bool passCenter;
    bool passLFE;
    bool sharedOutputs; // outputs 0 and 1 are one buffer
    // Indexed by slot: the host input that feeds it. Several slots may read one input, as in
    // Surround7, where slots 0, 2 and 4 all take input 0.
    Row inputMap;
    // Indexed by host output: the slot that feeds it, so the direction is opposite to inputMap.
    Row outputMap;
    // Indexed by host channel: 1 where the input is passed to the output unprocessed.
    Row passThrough;
    Row states;
    // 1 in the two rows where outputs 0 and 1 both take slot 0 because the layout or a shared
    // buffer makes them mono.
    int32_t monoOutput;
};

// Marks a slot without an input, or an output without a slot.
constexpr int32_t N = -1;

// To read a row, follow an output back. In CentrePassedShiftsOddInputs output 4 takes slot 3, and
// slot 3 takes input 4; output 2 has no slot because passThrough[2] is 1. The pass-through flags
// can reach beyond the connected channels: StereoBecomesLayout2 has two of each and still flags 2
// to 7.
const RoutingCase kRoutingCases[] = {
    {"StereoBecomesLayout2",
     0,
     2,
     2,
     false,
     false,
     false,
     {0, 1, N, N, N, N, N, N},
     {0, 1, N, N, N, N, N, N},
     {0, 0, 1, 1, 1, 1, 1, 1},
     {3, 4, 0, 0, 0, 0, 0, 0},
     0},
    {"SharedOutputsAreMono",
     0,
     2,
     2,
     false,
     false,
     true,
     {0, N, N, N, N, N, N, N},
     {0, 0, N, N, N, N, N, N},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {3, 4, 0, 0, 0, 0, 0, 0},
     1},
    {"TwoOutputsSixInputs",
     0,
     6,
     2,
     false,
     false,
     false,
     {0, 1, N, N, N, N, N, N},
     {0, 1, N, N, N, N, N, N},
     {0, 0, 1, 1, 1, 1, 1, 1},
     {1, 1, 7, 8, 1, 1, 0, 0},
     0},
    {"Discrete",
     1,
     4,
     4,
     false,
     false,
     false,
     {0, 1, 2, 3, N, N, N, N},
     {0, 1, 2, 3, N, N, N, N},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {1, 1, 1, 1, 0, 0, 0, 0},
     0},
    {"StereoLayoutPassesTheRest",
     2,
     6,
     6,
     false,
     false,
     false,
     {0, 1, N, N, N, N, N, N},
     {0, 1, N, N, N, N, N, N},
     {0, 0, 1, 1, 1, 1, 1, 1},
     {3, 4, 0, 0, 0, 0, 0, 0},
     0},
    {"PairAtChannels2And3",
     3,
     6,
     6,
     false,
     false,
     false,
     {2, 3, N, N, N, N, N, N},
     {N, N, 0, 1, N, N, N, N},
     {1, 1, 0, 0, 1, 1, 1, 1},
     {0, 0, 3, 4, 0, 0, 0, 0},
     0},
    {"PairAtChannels6And7",
     5,
     8,
     8,
     false,
     false,
     false,
     {6, 7, N, N, N, N, N, N},
     {N, N, N, N, N, N, 0, 1},
     {1, 1, 1, 1, 1, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 3, 4},
     0},
    {"MonoLayout",
     6,
     2,
     2,
     false,
     false,
     false,
     {0, N, N, N, N, N, N, N},
     {0, 0, N, N, N, N, N, N},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {1, 2, 0, 0, 0, 0, 0, 0},
     1},
    {"CentrePassedPairedInputs",
     0,
     6,
     6,
     true,
     false,
     false,
     {0, 1, 3, 3, 4, 5, N, N},
     {0, 1, N, 3, 4, 5, N, N},
     {0, 0, 1, 0, 0, 0, 0, 0},
     {1, 1, 0, 8, 1, 1, 0, 0},
     0},
    {"CentrePassedShiftsOddInputs",
     0,
     5,
     5,
     true,
     false,
     false,
     {0, 1, 3, 4, N, N, N, N},
     {0, 1, N, 2, 3, N, N, N},
     {0, 0, 1, 0, 0, 0, 0, 0},
     {1, 1, 0, 1, 1, 0, 0, 0},
     0},
    {"BothPassedShiftByTwo",
     0,
     6,
     6,
     true,
     true,
     false,
     {0, 1, 4, 5, N, N, N, N},
     {0, 1, N, N, 2, 3, N, N},
     {0, 0, 1, 1, 0, 0, 0, 0},
     {1, 1, 0, 0, 1, 1, 0, 0},
     0},
    {"Surround7",
     7,
     6,
     6,
     false,
     false,
     false,
     {0, 1, 0, 1, 0, 1, N, N},
     {0, 1, 2, 3, 4, 5, N, N},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {3, 4, 5, 6, 5, 6, 0, 0},
     0},
    {"Surround8PassesLFE",
     8,
     4,
     4,
     false,
     true,
     false,
     {0, 0, 0, 0, N, N, N, N},
     {0, 1, 2, N, N, N, N, N},
     {0, 0, 0, 1, 0, 0, 0, 0},
     {1, 2, 2, 0, 0, 0, 0, 0},
     0},
    {"UnknownLayoutKeepsDefaults",
     9,
     3,
     4,
     false,
     false,
     false,
     {0, 1, 2, N, N, N, N, N},
     {0, 1, 2, 3, N, N, N, N},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     0},
};

class RenderRoutingTable : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P(RenderRoutingTable, MapsPassesAndStates)
{
    const RoutingCase c = GetParam();
    // A new rig for each row, so no map or state is left over from the row before.
    RoutedRig rig;
    globalData& g = rig.globals();
    g.speakerLayout = c.layout;
    g.passCenter = c.passCenter;
    g.passLFE = c.passLFE;
    rig.connect(c.inputs, c.outputs, 64);
    // Must follow connect(), which gives each output a buffer of its own.
    if (c.sharedOutputs) g.outputs[1] = g.outputs[0];
    rig.route();
    EXPECT_EQ(rig.firstOf(rig.engine.getRouting().getInputMap()), c.inputMap);
    EXPECT_EQ(rig.firstOf(rig.engine.getRouting().getOutputMap()), c.outputMap);
    EXPECT_EQ(rig.firstOf(rig.engine.getRouting().getPassThrough()), c.passThrough);
    EXPECT_EQ(rig.firstOf(g.channelState), c.states);
    EXPECT_EQ(g.monoOutput, c.monoOutput);
    // Compares addresses, not values: the global data points at the routing's own array, so
    // readers see each update without a copy.
    EXPECT_EQ(g.channelPositions, rig.engine.getRouting().getChannelPositions());
}

// The row name becomes part of the test name, where letters and digits are allowed but spaces are
// not.
INSTANTIATE_TEST_SUITE_P(RenderRouting, RenderRoutingTable, ::testing::ValuesIn(kRoutingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderRouting, PositionsFollowTheLayout)
{
    struct Case
    {
        int32_t layout, inputs;
        bool passCenter, passLFE;
        std::array<float, 8> positions;
    };
    // Pairs lie symmetrically around 0 and move outward. Six inputs leave two entries at 0 before
    // the next pair, five leave one, so the pairs behind it start an entry earlier. With centre
    // and LFE passed no entry is 0 and the pairs sit at 0.5, 1.5, 2.5 and 3.5.
    const Case cases[] = {
        {0, 6, false, false, {-1, 1, 0, 0, -2, 2, -3, 3}},
        {0, 5, false, false, {-1, 1, 0, -2, 2, -3, 3, -4}},
        {0, 6, true, true, {-0.5f, 0.5f, -1.5f, 1.5f, -2.5f, 2.5f, -3.5f, 3.5f}},
        {1, 6, false, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {6, 6, false, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {7, 6, false, false, {-1, 1, 0, 0, -2, 2, -3, 3}},
    };
    for (const Case& c : cases)
    {
        // Layout 7 with 6 inputs is traced as 706. The two rows with layout 0 and 6 inputs both
        // show 6 and differ just in their flags.
        SCOPED_TRACE(c.layout * 100 + c.inputs);
        RoutedRig rig;
        rig.globals().speakerLayout = c.layout;
        rig.globals().passCenter = c.passCenter;
        rig.globals().passLFE = c.passLFE;
        rig.connect(c.inputs, 8, 64);
        rig.route();
        const float* p = rig.engine.getRouting().getChannelPositions();
        EXPECT_EQ(std::vector<float>(p, p + 8), std::vector<float>(c.positions.begin(), c.positions.end()));
    }
}

TEST(RenderRouting, KindMapsSetStatesAndChannelTable)
{
    RoutedRig rig;
    // Each digit is the kind of one channel. The 9 at position 4 is there because no state belongs
    // to it.
    rig.engine.addPluginInterfaceChannelMap("012594", 0);
    // Shorter than the number of outputs on purpose, so that the channel table has to read beyond
    // its end.
    rig.engine.addPluginInterfaceChannelMap("051", 2);
    rig.globals().speakerLayout = 7;
    rig.connect(6, 6, 64);
    LogCapture log;
    rig.route();
    // Kinds 0, 1, 2 and 5 give 3, 4, 5 and 6. The unhandled 9 falls back to 1 and is reported, and
    // the 4 behind it is still handled and gives 5.
    EXPECT_EQ(rig.firstOf(rig.globals().channelState), (Row{3, 4, 5, 6, 1, 5, 0, 0}));
    EXPECT_TRUE(log.contains("IO Routing: Unhandled speaker type 9"));
    const uint8_t* table = rig.engine.getRouting().getRoutingChannelTable();
    // slot k feeds output k: its kind is character k of the map, 8 beyond the map's end
    EXPECT_EQ((std::vector<int>(table, table + 5)), (std::vector<int>{0, 5, 1, 8, 8}));
}

TEST(RenderRouting, ChannelTableWithoutMapNumbersTheOutputs)
{
    RoutedRig rig(16);
    rig.globals().speakerLayout = 1;
    rig.connect(8, 8, 64);
    rig.route();
    EXPECT_EQ(rig.engine.getRouting().getRoutingChannelTable()[0], 8); // only surround layouts name speakers
    rig.globals().speakerLayout = 0;
    // Created after the first update, so the message found below comes from the second one.
    LogCapture log;
    rig.connect(5, 8, 64);
    rig.route();
    const uint8_t* table = rig.engine.getRouting().getRoutingChannelTable();
    // The numbers skip 3: the first three outputs get their own index and the rest one more, up to
    // 8 for output 7.
    EXPECT_EQ((std::vector<int>(table, table + 8)), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(log.contains("Unhandled speaker type!"));
}

TEST(RenderRouting, ChangedStatesReachTheStateParameters)
{
    RoutedRig rig;
    const auto& entries = rig.engine.getStateChannelParams();
    // Entry 3 is read directly at the end, so the list must have at least four.
    ASSERT_GE(entries.size(), 4u);
    rig.globals().speakerLayout = 3;
    rig.connect(6, 6, 64);
    rig.route();
    for (const auto& [parameter, channel] : entries)
        EXPECT_EQ(rig.engine.getParameterValue(parameter, false), rig.globals().channelState[channel])
            << channel;
    // Layout 3 gives channels 2 and 3 the states 3 and 4. The fixed value guards against a loop
    // that passes because both sides are 0.
    EXPECT_EQ(rig.engine.getParameterValue(entries[3].first, false), 4.f);
}

TEST(RenderRouting, SpeakerLayoutsOutOfRangeAreRefused)
{
    // 9 is one past the highest layout handled, -1 lies below the range, and 1000 is far outside
    // any table indexed by layout.
    for (int32_t layout : {9, -1, 1000})
    {
        SCOPED_TRACE(layout);
        RoutedRig rig;
        rig.globals().speakerLayout = layout;
        rig.connect(4, 4, 64);
        LogCapture log;
        rig.route();
        EXPECT_TRUE(log.contains("IO Routing: Unhandled speaker type " + std::to_string(layout)));
        EXPECT_EQ(rig.firstOf(rig.globals().channelState), Row{});
        // The refusal leaves usable maps: the four connected outputs keep their one-to-one slots
        // and just the states are cleared.
        EXPECT_EQ(rig.firstOf(rig.engine.getRouting().getOutputMap()), (Row{0, 1, 2, 3, N, N, N, N}));
    }
}

// ---------------------------------------------------------------------------------------------
// The routed render

TEST(RenderRouting, DirectStereoRendersWithoutLatency)
{
    RoutedRig rig(2);
    rig.connect(2, 2, 256);
    rig.engine.render();
    // 256 samples make four sub-blocks of 64, with no remainder that would have to be carried.
    EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>{64, 64, 64, 64}));
    // A step of 37 lands at a different place within the sub-blocks each time, so an error at one
    // fixed offset does not slip through.
    for (int32_t i = 0; i < 256; i += 37)
    {
        EXPECT_FLOAT_EQ(rig.out[0][i], rig.in[0][i] * rig.level()) << i;
        EXPECT_FLOAT_EQ(rig.out[1][i], rig.in[1][i] * rig.level()) << i;
    }
    // The first sample behind the block still holds the marker.
    EXPECT_EQ(rig.out[0][256], 99.f);
    EXPECT_EQ(rig.engine.getExtraLatency(), 0);
}

TEST(RenderRouting, StereoLayoutPassesTheOtherChannelsUnprocessed)
{
    RoutedRig rig;
    rig.globals().speakerLayout = 2;
    rig.connect(6, 6, 128);
    rig.engine.render();
    for (int32_t c = 2; c < 6; ++c)
        EXPECT_EQ(rig.out[c][100], rig.in[c][100]) << c;
    EXPECT_FLOAT_EQ(rig.out[1][100], rig.in[1][100] * rig.level());
}

// A passed centre channel follows the pass-through gain parameter (dB), ramped over a block.
TEST(RenderRouting, PassedCentreFollowsThePassThroughGain)
{
    RoutedRig rig;
    // The routing receives the address of the index, not its value. gainIndex is a member of the
    // rig, so the address stays valid through the renders.
    rig.engine.getRouting().setPassThroughGainParameter(&rig.gainIndex);
    rig.engine.setParameterValue(rig.gainIndex, false, -6.f);
    rig.globals().passCenter = 1;
    rig.connect(6, 6, 128);
    rig.engine.render();
    // -6 dB is 10^(-0.3), about 0.501.
    const float first = std::pow(10.f, -6.f / 20.f);
    EXPECT_NEAR(rig.out[2][0] / rig.in[2][0], first, 2e-3f); // the first block does not ramp
    EXPECT_NEAR(rig.out[2][127] / rig.in[2][127], first, 2e-3f);

    rig.engine.setParameterValue(rig.gainIndex, false, 0.f);
    rig.engine.render();
    EXPECT_NEAR(rig.out[2][0] / rig.in[2][0], first, 2e-3f);
    // The ramp runs from 0.501 to 1 over 128 samples, so sample 64 is halfway, at about 0.751.
    // Sample 127 is one step short of the end, near 0.996, which is why its tolerance is wider.
    EXPECT_NEAR(rig.out[2][64] / rig.in[2][64], (first + 1.f) / 2.f, 2e-3f);
    EXPECT_NEAR(rig.out[2][127] / rig.in[2][127], 1.f, 1e-2f);

    rig.engine.setParameterValue(rig.gainIndex, false, -12.f);
    // The range is extended to -200 first, so that the -150 set next lies inside it.
    rig.engine.setParameterRange("Osc1", "Cut", -200.f, 12.f);
    rig.engine.setParameterValue(rig.gainIndex, false, -150.f); // below -120 dB: silent
    // The first render still ramps down from the old gain; the second starts at the new one, so
    // sample 10 can be compared with exactly 0.
    rig.engine.render();
    rig.engine.render();
    EXPECT_EQ(rig.out[2][10], 0.f);
}

// Three or more channels with the base latency buffer: a constant latency for any block length,
// the carries adding up to it; a host that processes in place (one buffer for input and output)
// loses none of its input.
TEST(RenderRouting, BufferedRenderKeepsTheBaseLatency)
{
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        RoutedRig rig(4, true);
        rig.connect(4, 4, 100);
        std::vector<float> stream;
        std::vector<float> source;
        for (int32_t call = 0; call < 4; ++call)
        {
            for (int32_t i = 0; i < 100; ++i)
            {
                // The count runs on across calls, so call 2 starts at 201. A sample lost or
                // repeated at a block border shifts all that follow.
                const float x = static_cast<float>(call * 100 + i + 1);
                rig.in[3][i] = x;
                source.push_back(x);
            }
            if (inPlace)
                for (int32_t c = 0; c < 4; ++c)
                {
                    // Repeated before each call, because the previous render has written its
                    // output over the shared buffers.
                    std::copy_n(rig.in[c].begin(), 100, rig.out[c].begin());
                    rig.globals().inputs[c] = rig.out[c].data();
                }
            rig.engine.render();
            stream.insert(stream.end(), rig.out[3].begin(), rig.out[3].begin() + 100);
            EXPECT_EQ(rig.engine.getCarriedOutput() + rig.engine.getCarriedInput(),
                      HB_AudioMan::kBaseLatencySamples);
        }
        // The output carry starts at 48, six blocks add 384 and the host takes 400, which leaves
        // 32.
        EXPECT_EQ(rig.engine.getCarriedOutput(), 32); // 416 samples on hand: six grid blocks rendered
        const size_t latency = HB_AudioMan::kBaseLatencySamples;
        // The first 64 samples come from the initial carry, before any input has passed through.
        for (size_t i = 0; i < latency; ++i)
            EXPECT_EQ(stream[i], 0.f) << i;
        // ASSERT stops at the first mismatch; a shifted stream would otherwise report hundreds of
        // failures.
        for (size_t i = latency; i < stream.size(); ++i)
            ASSERT_FLOAT_EQ(stream[i], source[i - latency] * rig.level()) << i;
    }
}

struct BadRender
{
    const char* name;
    int32_t busWidth;
    int32_t inputs;
    int32_t outputs;
    int32_t samples;
    // Selects the argument of renderRouted: 1 for the direct path, 0 for the buffered one.
    bool direct;
};

class RenderRoutingBadInput : public ::testing::TestWithParam<BadRender>
{
};

// Host values that do not fit: nothing is written outside the host block, nothing crashes.
TEST_P(RenderRoutingBadInput, StaysInsideTheBuffers)
{
    const BadRender c = GetParam();
    RoutedRig rig(c.busWidth);
    rig.connect(c.inputs, c.outputs, c.samples);
    // Set after connect(), which would replace it with the real count. Loops over the inputs must
    // stop at 16 all the same.
    rig.globals().numInputs = 40; // a count beyond the 16 channels
    if (c.direct)
        rig.engine.renderRouted(1);
    else
        rig.engine.renderRouted(0);
    // An empty or negative block allows no writes at all, so the check then starts at sample 0.
    const int32_t written = std::max(c.samples, 0);
    // Covers all 16 buffers, also those that were not connected. Samples inside the block are not
    // examined, as their content is not the subject here.
    for (int32_t k = 0; k < 16; ++k)
        for (int32_t i = written; i < kRoutingBlock + 64; ++i)
            ASSERT_EQ(rig.out[k][i], 99.f) << k << " " << i;
}

// The direct rows take the cases the buffered path would even out with its carries: 100 samples
// are six groups of 16 and 4 left over. A width of 40 is tried on both paths with 16 channels
// connected.
INSTANTIATE_TEST_SUITE_P(RenderRouting, RenderRoutingBadInput,
                         ::testing::Values(BadRender{"EmptyBlock", 8, 4, 4, 0, true},
                                           BadRender{"NegativeBlock", 8, 4, 4, -32, false},
                                           BadRender{"DirectNotMultipleOf16", 8, 4, 4, 100, true},
                                           BadRender{"NoHostBuffers", 8, 0, 0, 128, true},
                                           BadRender{"BusWiderThan16", 40, 16, 16, 128, false},
                                           BadRender{"BusWiderThan16Direct", 40, 16, 16, 128, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
