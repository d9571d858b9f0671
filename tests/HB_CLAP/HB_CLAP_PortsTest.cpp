// Audio and note ports, configurations, surround and configurable ports, latency, render mode,
// remote controls and the extension table, through the plug-in's extension records.

#include "ClapTestHost.h"
#include "Engine/Render/HB_GlobalData.h"
#include "HB_CLAP_Entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Each test gets its own initialised entry and a plug-in that is created but not yet active. A
// test that processes audio calls activate itself, and does so after its configuration changes,
// because select is refused while the plug-in is active.
struct PortsTest : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the bodies may use rig, ports and configs without checking them again.
        ASSERT_TRUE(clap_entry.init("Quenta3.clap"));
        rig = std::make_unique<claptest::PluginRig>(clap_entry);
        ASSERT_TRUE(rig->create());
        ports = rig->ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
        configs = rig->ext<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
        ASSERT_NE(ports, nullptr);
        ASSERT_NE(configs, nullptr);
    }
    void TearDown() override
    {
        // The rig has to go before deinit. Left to the fixture's destructor it would outlive
        // TearDown, and the plug-in would be destroyed after its entry had been shut down.
        rig.reset();
        clap_entry.deinit();
    }
    std::unique_ptr<claptest::PluginRig> rig;
    const clap_plugin_audio_ports* ports = nullptr;
    const clap_plugin_audio_ports_config* configs = nullptr;
};

} // namespace

TEST_F(PortsTest, AStereoOutputThatCanBeMono)
{
    // The second argument of count is CLAP's is_input flag: true asks for inputs, false for
    // outputs.
    EXPECT_EQ(ports->count(rig->plugin, true), 0u);
    ASSERT_EQ(ports->count(rig->plugin, false), 1u);
    clap_audio_port_info info{};
    ASSERT_TRUE(ports->get(rig->plugin, 0, false, &info));
    EXPECT_STREQ(info.name, "Main Output");
    // Compared for equality and not as a bit test, so an additional flag on the port fails here
    // too.
    EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, "stereo");
    // With no input port there is nothing the output could share a buffer with for in-place
    // processing.
    EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
    EXPECT_FALSE(ports->get(rig->plugin, 0, true, &info));
    EXPECT_FALSE(ports->get(rig->plugin, 5, false, &info));

    ASSERT_EQ(configs->count(rig->plugin), 2u);
    clap_audio_ports_config c{};
    ASSERT_TRUE(configs->get(rig->plugin, 0, &c));
    EXPECT_STREQ(c.name, "Mono");
    EXPECT_EQ(c.main_output_channel_count, 1u);
    EXPECT_FALSE(c.has_main_input);
    EXPECT_TRUE(c.has_main_output);
    ASSERT_TRUE(configs->get(rig->plugin, 1, &c));
    EXPECT_STREQ(c.name, "Stereo");
    // Index 2 equals the count, the first one out of range. The next call uses the valid index 1,
    // so the null destination is the only ground for its refusal.
    EXPECT_FALSE(configs->get(rig->plugin, 2, &c));
    EXPECT_FALSE(configs->get(rig->plugin, 1, nullptr));

    ASSERT_TRUE(configs->select(rig->plugin, 0));
    // info is a copy filled in by the earlier get, so it must be read again to show the effect of
    // select.
    ASSERT_TRUE(ports->get(rig->plugin, 0, false, &info));
    EXPECT_EQ(info.channel_count, 1u);
    EXPECT_STREQ(info.port_type, "mono");
    EXPECT_FALSE(configs->select(rig->plugin, 9));

    // a mono configuration renders into one channel
    ASSERT_TRUE(rig->activate());
    // Configuration 1 exists, unlike 9 above, so this refusal comes from the active state and not
    // from the id.
    EXPECT_FALSE(configs->select(rig->plugin, 1)); // refused while active
    EXPECT_EQ(rig->process(128), CLAP_PROCESS_CONTINUE);
}

TEST_F(PortsTest, ConfigurableAndSurroundAnswers)
{
    const auto* conf = rig->ext<clap_plugin_configurable_audio_ports>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    const auto* surround = rig->ext<clap_plugin_surround>(CLAP_EXT_SURROUND);
    ASSERT_NE(conf, nullptr);
    ASSERT_NE(surround, nullptr);
    clap_audio_port_configuration_request stereo{false, 0, 2, "stereo", nullptr};
    EXPECT_TRUE(conf->can_apply_configuration(rig->plugin, &stereo, 1));
    clap_audio_port_configuration_request second{false, 1, 2, "stereo", nullptr};
    // Capturing starts before the first request expected to log and lasts to the end of the test,
    // so it also serves the channel map message further down.
    LogCapture log;
    EXPECT_FALSE(conf->can_apply_configuration(rig->plugin, &second, 1));
    EXPECT_TRUE(log.contains("Received port index 1 as output"));
    // The request keeps only a pointer to this map, so the array must live as long as the request
    // is used.
    const uint8_t fiveMap[] = {0, 1, 2, 4, 5};
    clap_audio_port_configuration_request five{false, 0, 5, "surround", fiveMap};
    EXPECT_FALSE(conf->can_apply_configuration(rig->plugin, &five, 1)); // more channels than the product has
    EXPECT_FALSE(conf->can_apply_configuration(rig->plugin, nullptr, 0));
    clap_audio_port_configuration_request mono{false, 0, 1, "mono", nullptr};
    ASSERT_TRUE(conf->apply_configuration(rig->plugin, &mono, 1));
    EXPECT_EQ(rig->object()->getAudioPortsConfig().main_output_channel_count, 1u);

    // Bit n of the mask stands for channel position n: 0x3 is front left and front right, 0x1 is
    // front left alone, and 0x7 adds front centre, which is refused.
    EXPECT_TRUE(surround->is_channel_mask_supported(rig->plugin, 0x3));
    EXPECT_TRUE(surround->is_channel_mask_supported(rig->plugin, 0x1));
    EXPECT_FALSE(surround->is_channel_mask_supported(rig->plugin, 0x7));
    // Back to stereo after the mono request, since the map queries below expect two channels: a
    // capacity of 1 is then too small and yields 0, not a partial map.
    ASSERT_TRUE(conf->apply_configuration(rig->plugin, &stereo, 1));
    uint8_t map[8] = {};
    EXPECT_EQ(surround->get_channel_map(rig->plugin, false, 0, map, 1), 0u);
    EXPECT_TRUE(log.contains("channel_map_capacity too small (1 < 2)"));
    EXPECT_EQ(surround->get_channel_map(rig->plugin, false, 0, map, 8), 2u);
    // The array starts as zeros, so entry 1 is the one that proves a write; a 0 in entry 0 would
    // look the same untouched.
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(surround->get_channel_map(rig->plugin, true, 0, map, 8), 0u);
    EXPECT_EQ(surround->get_channel_map(rig->plugin, false, 1, map, 8), 0u);
}

TEST_F(PortsTest, NotePortsLatencyRenderAndTheExtensionTable)
{
    const auto* notes = rig->ext<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(rig->plugin, true), 1u);
    EXPECT_EQ(notes->count(rig->plugin, false), 0u);
    clap_note_port_info info{};
    ASSERT_TRUE(notes->get(rig->plugin, 0, true, &info));
    EXPECT_STREQ(info.name, "MIDI Input");
    // 0x7 joins the CLAP, MIDI and MIDI MPE dialect bits (1, 2 and 4); the preferred 0x1 is the
    // CLAP dialect.
    EXPECT_EQ(info.supported_dialects, 0x7u);
    EXPECT_EQ(info.preferred_dialect, 0x1u);
    EXPECT_FALSE(notes->get(rig->plugin, 0, false, &info));
    EXPECT_FALSE(notes->get(rig->plugin, 1, true, &info));

    const auto* latency = rig->ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    // Compared with the engine's own figure and not a constant, so the test holds when the latency
    // changes.
    EXPECT_EQ(latency->get(rig->plugin), rig->engine()->getProcessDescription()->latencySamples);

    const auto* render = rig->ext<clap_plugin_render>(CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(rig->plugin));
    EXPECT_TRUE(render->set(rig->plugin, CLAP_RENDER_OFFLINE));
    EXPECT_EQ(rig->engine()->getRenderMode(), 1);
    EXPECT_FALSE(render->set(rig->plugin, 5));

    const auto* remote = rig->ext<clap_plugin_remote_controls>(CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_NE(remote, nullptr);
    // The extension is offered but has no pages, so even page 0 is refused.
    EXPECT_EQ(remote->count(rig->plugin), 0u);
    clap_remote_controls_page page{};
    EXPECT_FALSE(remote->get(rig->plugin, 0, &page));

    for (const char* offered :
         {"clap.latency", "clap.render", "clap.thread-pool", "clap.state", "clap.preset-load/2",
          "clap.audio-ports", "clap.audio-ports-config", "clap.surround/4", "clap.configurable-audio-ports/1",
          "clap.params", "clap.remote-controls/2", "clap.note-ports", "clap.timer-support",
          "clap.posix-fd-support"})
        EXPECT_NE(rig->plugin->get_extension(rig->plugin, offered), nullptr) << offered;
    for (const char* refused : {"clap.tail", "clap.state-context/2", "clap.voice-info", "clap.note-name",
                                "clap.gain-adjustment-metering/0", "clap.track-info/1", "clap.unknown"})
        EXPECT_EQ(rig->plugin->get_extension(rig->plugin, refused), nullptr) << refused;
}

// can-apply and apply answer alike for every request set, and a refused one leaves the stereo
// configuration in place.
TEST_F(PortsTest, ApplyConfigurationAgreesWithCanApply)
{
    const auto* conf = rig->ext<clap_plugin_configurable_audio_ports>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    ASSERT_NE(conf, nullptr);
    using Request = clap_audio_port_configuration_request;
    const struct
    {
        const char* what;
        std::vector<Request> requests;
        bool accepted;
        // Refused rows expect 2, the stereo count each case starts from. A request with zero
        // channels is passed over: alone it leaves nothing to apply and is refused, but followed
        // by a mono request the set is accepted and gives 1.
        uint32_t channelsAfter;
    } cases[] = {
        {"mono output", {{false, 0, 1, "mono", nullptr}}, true, 1},
        {"mono output, stereo input 1",
         {{false, 0, 1, "mono", nullptr}, {true, 1, 2, "stereo", nullptr}},
         false,
         2},
        {"stereo input 0 of an instrument", {{true, 0, 2, "stereo", nullptr}}, false, 2},
        {"mono output, mono input 0",
         {{false, 0, 1, "mono", nullptr}, {true, 0, 1, "mono", nullptr}},
         false,
         2},
        {"output 1", {{false, 1, 1, "mono", nullptr}}, false, 2},
        {"no channels only", {{false, 0, 0, nullptr, nullptr}}, false, 2},
        {"no channels, then mono",
         {{false, 0, 0, nullptr, nullptr}, {false, 0, 1, "mono", nullptr}},
         true,
         1},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // Restores stereo before each case; otherwise the mono left by the first row would make
        // the second row's expected 2 fail.
        ASSERT_TRUE(rig->object()->audioPortsSetConfig(1));
        const auto n = static_cast<uint32_t>(c.requests.size());
        const bool can = conf->can_apply_configuration(rig->plugin, c.requests.data(), n);
        const bool applied = conf->apply_configuration(rig->plugin, c.requests.data(), n);
        EXPECT_EQ(can, c.accepted) << c.what;
        // Checked against can and not the table, so a disagreement between the two calls shows up
        // even when the expected answer is wrong.
        EXPECT_EQ(applied, can) << c.what;
        EXPECT_EQ(rig->object()->getAudioPortsConfig().main_output_channel_count, c.channelsAfter) << c.what;
        // refusing is an answer the host may get: no report of a misbehaving host
        EXPECT_FALSE(rig->host.logged(std::to_string(CLAP_LOG_HOST_MISBEHAVING) + " ")) << c.what;
    }
}

// Each block hands the engine the host's output channels as that block gives them, up to the
// configuration's count and no further than the buffer's own: the rest of the sixteen slots, and
// every input slot of a plug-in without inputs, are empty, also after a block that gave more.
TEST_F(PortsTest, EachBlockHandsTheEngineExactlyTheHostsOutputChannels)
{
    ASSERT_TRUE(rig->activate());
    // Four channels of 64 samples in one block; the pointers below are spaced by the frame count
    // passed to process.
    std::vector<float> samples(4 * 64, 0.f);
    float* channels[4] = {samples.data(), samples.data() + 64, samples.data() + 128, samples.data() + 192};
    struct Case
    {
        uint32_t channelCount;
        bool withData;
        // The smaller of channelCount and the configuration's 2, or 0 without data: 4 channels
        // offered give 2 slots, 1 gives 1.
        uint32_t expected; // slots given
    };
    // The order matters: 1 after 2 shows that slot 1 is emptied, no data after 4 shows that both
    // are, and the final 2 shows that the slots fill again after empty blocks.
    const Case cases[] = {{2, true, 2},  {1, true, 1}, {4, true, 2},
                          {2, false, 0}, {0, true, 0}, {2, true, 2}};
    for (const Case& c : cases)
    {
        clap_audio_buffer out{c.withData ? channels : nullptr, nullptr, c.channelCount, 0, 0};
        claptest::InputEvents in;
        // Value-initialised, so the transport is null and there are no audio inputs.
        clap_process p{};
        p.frames_count = 64;
        p.audio_outputs = &out;
        p.audio_outputs_count = 1;
        p.in_events = &in.list;
        p.out_events = &rig->output.list;
        rig->audio.run([&] { rig->plugin->process(rig->plugin, &p); });
        const globalData* g = rig->engine()->getGlobalData();
        for (uint32_t k = 0; k < 16; ++k)
        {
            // Compares addresses, not samples: the engine must hold the host's own channel
            // pointers, and an intermediate buffer would fail. The slots are read after process
            // has returned, so they must keep their values until the next block.
            EXPECT_EQ(g->outputs[k], k < c.expected ? channels[k] : nullptr)
                << c.channelCount << " channels" << (c.withData ? "" : " without data") << ", slot " << k;
            EXPECT_EQ(g->inputs[k], nullptr) << "slot " << k;
            EXPECT_EQ(g->sideChains[k], nullptr) << "slot " << k;
        }
    }
}
