// HB_CLAP_Plugin's audio ports: the ports and the configurations by channel count (configuration
// i has i + 1 channels on its main input and output), configurable ports and surround layouts,
// all derived from the instance's plug-in definition row and the current configuration.

#include "HB_CLAP_Plugin.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Quenta3_AudioMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// One row per configuration: row i describes i + 1 channels. Both strings are static, so the port
// type pointer that audioPortsGetConfig copies into a host's struct stays valid after the call.
struct ConfigRow
{
    const char* name;
    const char* portType;
};
constexpr ConfigRow kConfigs[] = {{"Mono", CLAP_PORT_MONO},    {"Stereo", CLAP_PORT_STEREO},
                                  {"LRC", CLAP_PORT_SURROUND}, {"LRC+LFE", CLAP_PORT_SURROUND},
                                  {"5.0", CLAP_PORT_SURROUND}, {"5.1", CLAP_PORT_SURROUND},
                                  {"7.0", CLAP_PORT_SURROUND}, {"7.1", CLAP_PORT_SURROUND}};
// Largest channel count the tables know. It bounds every index into kConfigs, kLayouts and kMasks,
// so the three have to grow together.
constexpr uint32_t kNumConfigs = 8;
// Catches a changed kConfigs only. kLayouts and kMasks are declared with this size, so a row left
// out there compiles and is filled with zeros.
static_assert(sizeof(kConfigs) / sizeof(kConfigs[0]) == kNumConfigs);

// surround layouts by channel count 1..8
constexpr uint8_t kLayouts[kNumConfigs][8] = {{0},
                                              {0, 1},
                                              {0, 1, 2},
                                              {0, 1, 2, 3},
                                              {0, 1, 2, 4, 5},
                                              {0, 1, 2, 3, 4, 5},
                                              {0, 1, 2, 4, 5, 9, 10},
                                              {0, 1, 2, 3, 4, 5, 9, 10}};
// The same layouts as bit sets, with bit p set for each position p in the kLayouts row. Five
// channels hold 0, 1, 2, 4 and 5: 1 + 2 + 4 + 16 + 32 = 0x37. A change to one table needs the
// matching change in the other.
constexpr uint64_t kMasks[kNumConfigs] = {0x1, 0x3, 0x7, 0xF, 0x37, 0x3F, 0x637, 0x63F};

// Follows the same rule as the portType column of kConfigs, so a port's info and its configuration
// name the same type. Zero channels have no type and give null.
const char* portTypeFor(uint32_t channels)
{
    return channels == 0   ? nullptr
           : channels == 1 ? CLAP_PORT_MONO
           : channels == 2 ? CLAP_PORT_STEREO
                           : CLAP_PORT_SURROUND;
}

// The row is looked up anew on each call, and null also stands for a missing engine. Callers test
// the result before they read it.
const HB_PluginDefinition* definitionOf(Quenta3_AudioMan* engine)
{
    return engine ? HB_AudioMan::findPluginDefinition(engine->getPluginID()) : nullptr;
}

// The shared part of each port description. The name is cut to the fixed array of the CLAP struct
// and stays terminated.
void fillPort(clap_audio_port_info* info, clap_id id, const char* name, uint32_t flags, uint32_t channels)
{
    info->id = id;
    std::snprintf(info->name, sizeof(info->name), "%s", name);
    info->flags = flags;
    info->channel_count = channels;
    info->port_type = portTypeFor(channels);
    // No port is paired with another for in-place processing, so the host gets no promise that
    // input and output may share a buffer.
    info->in_place_pair = CLAP_INVALID_ID;
}

} // namespace

// Counts come from the definition row, not from the current configuration: switching
// configurations changes the channels per port, not the number of ports.
uint32_t HB_CLAP_Plugin::audioPortsCount(bool isInput) const
{
    const HB_PluginDefinition* row = definitionOf(engine.get());
    if (!row) return 0;
    return static_cast<uint32_t>(isInput ? row->inputBusses : row->outputBusses);
}

// Describes the ports of the current configuration, so the answer changes after
// audioPortsSetConfig. Port ids equal their indexes: 0 is the main port, 1 the auxiliary input,
// and outputs have no second port.
bool HB_CLAP_Plugin::audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info* info) const
{
    if (!engine || !info) return false;
    const clap_audio_ports_config& c = audioPortsConfig;
    if (index == 0 && (isInput ? c.input_port_count : c.output_port_count) != 0)
    {
        fillPort(info, 0, isInput ? "Main Input" : "Main Output", CLAP_AUDIO_PORT_IS_MAIN,
                 isInput ? c.main_input_channel_count : c.main_output_channel_count);
        return true;
    }
    // The auxiliary input has no channel count of its own and takes the main input's: with
    // configuration 1 both are stereo. Its flags are 0 because port 0 is already the main one.
    if (index == 1 && isInput && c.input_port_count >= 2)
    {
        fillPort(info, 1, "Auxiliary", 0, c.main_input_channel_count);
        return true;
    }
    // Index 1 on a plug-in without that port is refused without a message.
    if (index > 1)
        HB_STD::debugPrint("HB_CLAP_Plugin: Port index %d does not exist", static_cast<int32_t>(index));
    return false;
}

// Configuration i has i + 1 channels, so the largest channel count is also the number of
// configurations. The test for > 0 keeps a negative value from becoming a huge unsigned count.
uint32_t HB_CLAP_Plugin::audioPortsConfigCount() const
{
    const HB_PluginDefinition* row = definitionOf(engine.get());
    return row && row->channelsPerBusMax > 0 ? static_cast<uint32_t>(row->channelsPerBusMax) : 0;
}

// Fills the struct from the index alone and leaves the current configuration untouched. The id is
// the index itself, which is why audioPortsSetConfig can pass an id straight in.
bool HB_CLAP_Plugin::audioPortsGetConfig(uint32_t index, clap_audio_ports_config* config) const
{
    const HB_PluginDefinition* row = definitionOf(engine.get());
    if (!config || !row || index >= audioPortsConfigCount()) return false;
    // channelsPerBusMax may exceed the tables. With 10, index 8 passes the count test above but
    // has no row in kConfigs, so it stops here.
    if (index >= kNumConfigs)
    {
        HB_STD::debugPrint("Unknown configuration!");
        return false;
    }
    config->id = index;
    std::snprintf(config->name, sizeof(config->name), "%s", kConfigs[index].name);
    config->input_port_count = static_cast<uint32_t>(row->inputBusses);
    config->output_port_count = static_cast<uint32_t>(row->outputBusses);
    config->has_main_input = row->inputBusses != 0;
    // Set even when the plug-in has no main input; has_main_input tells whether the count means
    // anything. The same holds for the output below.
    config->main_input_channel_count = index + 1;
    config->main_input_port_type = kConfigs[index].portType;
    config->has_main_output = row->outputBusses != 0;
    config->main_output_channel_count = index + 1;
    config->main_output_port_type = kConfigs[index].portType;
    return true;
}

// Refused while active, because setChannelPointers reads audioPortsConfig during process.
bool HB_CLAP_Plugin::audioPortsSetConfig(clap_id configId)
{
    // Filled as a local copy first, so an unknown id leaves the current configuration as it was.
    clap_audio_ports_config config{};
    if (isActive() || !audioPortsGetConfig(configId, &config)) return false;
    audioPortsConfig = config;
    HB_STD::debugPrint("HB_CLAP_Plugin::audioPortsSetConfig set to ID %d", static_cast<int32_t>(configId));
    return true;
}

// Checks the requests without changing anything. A configuration gives main input and output the
// same channel count, so all requests that name a count must agree: 2 in and 2 out can be met, 2
// in and 1 out cannot.
bool HB_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration(
    const clap_audio_port_configuration_request* requests, uint32_t count) const
{
    if (!requests || count == 0) return false;
    if (!engine)
    {
        HB_STD::debugPrint(
            "HB_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: AudioMan unavailable!");
        return false;
    }
    // Also 0 when the definition row is missing, in which case a request for one or more channels
    // is refused below.
    const uint32_t maximum = audioPortsConfigCount();
    uint32_t common = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const clap_audio_port_configuration_request& r = requests[i];
        if (r.channel_count > maximum) return false;
        // A count of 0 leaves the choice open and puts no limit on the other requests.
        if (r.channel_count != 0)
        {
            if (common != 0 && r.channel_count != common) return false;
            common = r.channel_count;
        }
        // The type is logged and does not refuse the request by itself; the checks on count and
        // index still decide.
        if (r.port_type && std::strcmp(r.port_type, "ambisonic") == 0)
            HB_STD::debugPrint(
                "HB_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: Received ambisonics "
                "request. Not supported but will continue to process.");
        if (r.is_input && r.port_index > 1)
        {
            HB_STD::debugPrint(
                "HB_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: Received port index %d "
                "as input. We don't yet support more than two input ports!",
                static_cast<int32_t>(r.port_index));
            return false;
        }
        if (!r.is_input && r.port_index != 0)
        {
            HB_STD::debugPrint(
                "HB_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: Received port index %d "
                "as output. We don't yet support more than one output port!",
                static_cast<int32_t>(r.port_index));
            return false;
        }
        // The limits above are the most this code handles; this one is what the plug-in has. Input
        // index 1 passes above but is refused here when the plug-in has a single input.
        if (r.port_index >= audioPortsCount(r.is_input))
        {
            HB_STD::debugPrint(
                "HB_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: Received port index %d as "
                "%s, but the plug-in has %d such ports!",
                static_cast<int32_t>(r.port_index), r.is_input ? "input" : "output",
                static_cast<int32_t>(audioPortsCount(r.is_input)));
            return false;
        }
        // A surround request has to list the same positions in the same order as our layout: six
        // channels must read 0, 1, 2, 3, 4, 5. The range check comes first, as it keeps the row
        // index valid and the comparison within the row's 8 bytes.
        if (r.port_type && std::strcmp(r.port_type, CLAP_PORT_SURROUND) == 0)
        {
            if (r.channel_count < 1 || r.channel_count > kNumConfigs || !r.port_details) return false;
            if (std::memcmp(r.port_details, kLayouts[r.channel_count - 1], r.channel_count) != 0)
                return false;
        }
    }
    return common != 0; // requests that name no channel count leave nothing to apply
}

// Applies exactly what can-apply accepts: a refused request leaves the configuration as it was.
bool HB_CLAP_Plugin::configurableAudioPortsApplyConfiguration(
    const clap_audio_port_configuration_request* requests, uint32_t count)
{
    // a host may ask without asking can_apply first: refusing is the answer, not a fault of the host
    if (!configurableAudioPortsCanApplyConfiguration(requests, count))
    {
        log(CLAP_LOG_DEBUG,
            "clap_plugin_configurable_audio_ports.apply_configuration: refused a configuration can_apply refuses");
        return false;
    }
    // can-apply made every non-zero channel count the same, and found one
    uint32_t channels = 0;
    // The counts are either 0 or the common value, so the maximum is that value. It is at least 1,
    // and the subtraction below cannot wrap.
    for (uint32_t i = 0; i < count; ++i)
        channels = std::max(channels, requests[i].channel_count);
    // Six channels select configuration 5, "5.1". This still returns false while the plug-in is
    // active, which audioPortsSetConfig checks.
    return audioPortsSetConfig(channels - 1);
}

// The mask must equal a whole layout; a subset or another mix of speakers does not count. A
// plug-in with at most 2 channels accepts 0x1 and 0x3.
bool HB_CLAP_Plugin::isChannelMaskSupported(uint64_t mask) const
{
    const uint32_t maximum = audioPortsConfigCount();
    // Keeps the loop inside kMasks. A maximum above 8 refuses every mask, including those the
    // table holds.
    if (maximum < 1 || maximum > kNumConfigs)
    {
        HB_STD::debugPrint("HB_CLAP_Plugin::isChannelMaskSupported: unhandled channel count %d",
                           static_cast<int32_t>(maximum));
        return false;
    }
    for (uint32_t i = 0; i < maximum; ++i)
        if (kMasks[i] == mask) return true;
    return false;
}

// Returns the number of map entries written, or 0 on refusal, in which case the buffer is left
// untouched.
uint32_t HB_CLAP_Plugin::getChannelMap(bool isInput, uint32_t portIndex, uint8_t* channelMap,
                                       uint32_t capacity) const
{
    const clap_audio_ports_config& c = audioPortsConfig;
    if (portIndex > 1 || !channelMap) return 0;
    // Input index 1 is answered from the main input's count, since the auxiliary port mirrors it.
    // Outputs have index 0 alone.
    if (isInput ? !c.has_main_input : (portIndex != 0 || !c.has_main_output)) return 0;
    const uint32_t n = isInput ? c.main_input_channel_count : c.main_output_channel_count;
    // A map that does not fit is refused as a whole, not cut short.
    if (n > capacity)
    {
        HB_STD::debugPrint("HB_CLAP_Plugin::getChannelMap: channel_map_capacity too small (%d < %d)",
                           static_cast<int32_t>(capacity), static_cast<int32_t>(n));
        return 0;
    }
    // Without this test a count of 0 would wrap in n - 1 and read far outside kLayouts.
    if (n < 1 || n > kNumConfigs)
    {
        HB_STD::debugPrint("Unsupported channel count: %d", static_cast<int32_t>(n));
        return 0;
    }
    std::memcpy(channelMap, kLayouts[n - 1], n);
    return n;
}
