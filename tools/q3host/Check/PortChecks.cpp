/*
 * Reads the port declarations of one plug-in instance through the CLAP extensions and records
 * where they contradict themselves. Audio ports and their optional configurations come first, then
 * requests to change the audio ports, then note ports. An accepted request may leave another
 * layout behind, so the audio declarations are judged before any is made. No stage activates the
 * instance, as CLAP allows port changes only while a plug-in is inactive. The port extensions are
 * demanded of instruments only; for other plug-ins a missing one ends its stage without a fault.
 */
#include "q3host/Check/PortChecks.h"

#include <cstring>
#include <set>

namespace q3host
{

namespace
{

std::string where(bool input, uint32_t index)
{
    return std::string(input ? "input " : "output ") + std::to_string(index);
}

// Returns one line per fault for a single direction. Ids must be unique within that direction
// only, so the set is local; otherIds holds the ids of the opposite direction and serves the
// in-place test.
std::vector<std::string> audioPortFaults(const PluginInstance& plugin, const clap_plugin_audio_ports& ports,
                                         bool input, std::set<clap_id> otherIds)
{
    std::vector<std::string> faults;
    std::set<clap_id> ids;
    const uint32_t count = ports.count(plugin.plugin(), input);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_audio_port_info info{};
        if (!ports.get(plugin.plugin(), i, input, &info))
        {
            faults.push_back(where(input, i) + ": get answers false");
            // After a refused get the record holds no answer, so the tests below would only add
            // false faults.
            continue;
        }
        const std::string at = where(input, i);
        if (!ids.insert(info.id).second) faults.push_back(at + ": id used twice");
        if (!validText(info.name, CLAP_NAME_SIZE)) faults.push_back(at + ": name not UTF-8");
        if (info.channel_count == 0) faults.push_back(at + ": no channels");
        // A null port type means unspecified and must not reach strcmp. Only mono and stereo are
        // tied to a channel count here, so stereo with one channel is a fault while other types
        // pass with any count above zero.
        if (info.port_type &&
            ((std::strcmp(info.port_type, CLAP_PORT_MONO) == 0 && info.channel_count != 1) ||
             (std::strcmp(info.port_type, CLAP_PORT_STEREO) == 0 && info.channel_count != 2)))
            faults.push_back(at + ": type " + info.port_type + " with " + std::to_string(info.channel_count) +
                             " channels");
        // Judges only ports that carry the flag: a port 0 without it is no fault.
        if ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) && i != 0)
            faults.push_back(at + ": a main port that is not index 0");
        // CLAP_INVALID_ID stands for no pair. The pair has to exist on the other side, but whether
        // that port points back is not tested.
        if (info.in_place_pair != CLAP_INVALID_ID && otherIds.count(info.in_place_pair) == 0)
            faults.push_back(at + ": in-place pair names no port of the other direction");
    }
    clap_audio_port_info past{};
    if (ports.get(plugin.plugin(), count, input, &past))
        faults.push_back(where(input, count) + ": past the count, get answers true");
    return faults;
}

// Ports whose get fails are left out silently, because audioPortFaults reports them when it walks
// the same direction.
std::set<clap_id> audioIds(const PluginInstance& plugin, const clap_plugin_audio_ports& ports, bool input)
{
    std::set<clap_id> ids;
    for (uint32_t i = 0; i < ports.count(plugin.plugin(), input); ++i)
    {
        clap_audio_port_info info{};
        if (ports.get(plugin.plugin(), i, input, &info)) ids.insert(info.id);
    }
    return ids;
}

void checkAudioPorts(CheckContext& c, const PluginInstance& plugin)
{
    const auto* ports = plugin.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    // The expectation also holds for a non-instrument without the extension, so its result alone
    // does not prove the pointer usable and ports is tested again.
    if (!c.recorder.expect(ports != nullptr || !c.instrument,
                           "audio ports: an instrument offers the audio-ports extension") ||
        ports == nullptr)
        return;
    // Each direction is checked against the ids of the opposite one, hence the crossed true and
    // false.
    std::vector<std::string> faults = audioPortFaults(plugin, *ports, true, audioIds(plugin, *ports, false));
    const auto outputs = audioPortFaults(plugin, *ports, false, audioIds(plugin, *ports, true));
    faults.insert(faults.end(), outputs.begin(), outputs.end());
    c.recorder.expectNone(faults, "audio ports: every port's info is consistent");
    c.recorder.expect(!c.instrument || ports->count(plugin.plugin(), false) > 0,
                      "audio ports: an instrument has an output");

    const auto* configs = plugin.extension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    // Configurations are optional even for an instrument, so their absence is no fault.
    if (configs == nullptr) return;
    std::vector<std::string> bad;
    std::set<clap_id> ids;
    const uint32_t count = configs->count(plugin.plugin());
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_audio_ports_config config{};
        // The order of the terms matters: the id enters the set only after get has answered true,
        // so an unfilled record cannot cause a false duplicate.
        if (!configs->get(plugin.plugin(), i, &config) || !ids.insert(config.id).second ||
            !validText(config.name, CLAP_NAME_SIZE))
            bad.push_back("configuration " + std::to_string(i));
    }
    clap_audio_ports_config past{};
    if (configs->get(plugin.plugin(), count, &past)) bad.push_back("past the count, get answers true");
    c.recorder.expectNone(bad, "audio ports: configurations answer, with unique ids and UTF-8 names");
}

// Every port of both directions as one text, to see whether a refused request changed them.
std::string portsText(const PluginInstance& plugin, const clap_plugin_audio_ports& ports)
{
    // Holds index, channel count and type, for example "input 0:2:stereo output 0:1:mono ".
    // Changes to ids, names or flags do not show in it.
    std::string text;
    for (bool input : {true, false})
        for (uint32_t i = 0; i < ports.count(plugin.plugin(), input); ++i)
        {
            clap_audio_port_info info{};
            if (ports.get(plugin.plugin(), i, input, &info))
                text += where(input, i) + ":" + std::to_string(info.channel_count) + ":" +
                        (info.port_type ? info.port_type : "-") + " ";
        }
    return text;
}

// can_apply and apply answer alike; a refused request changes no port; a port index past the
// plug-in's real port count is refused.
void checkConfigurablePorts(CheckContext& c, const PluginInstance& plugin)
{
    const auto* ports = plugin.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    const auto* conf =
        plugin.extension<clap_plugin_configurable_audio_ports>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    if (ports == nullptr || conf == nullptr) return;
    using Request = clap_audio_port_configuration_request;
    // The counts are read before any request is made, and the table below is built from them.
    const uint32_t inputs = ports->count(plugin.plugin(), true);
    const uint32_t outputs = ports->count(plugin.plugin(), false);
    // The cases run in order on the same instance, so an accepted request sets the starting layout
    // of the next. Whether a case must be refused can depend on the plug-in: input 1 exists only
    // from two inputs up, so with one input the third case becomes a request past the count.
    const struct
    {
        const char* what;
        std::vector<Request> requests;
        // True for a request that must be refused. The others may go either way as long as both
        // calls agree.
        bool pastCount;
    } cases[] = {
        {"output 0 mono", {{false, 0, 1, CLAP_PORT_MONO, nullptr}}, false},
        {"output 0 stereo", {{false, 0, 2, CLAP_PORT_STEREO, nullptr}}, false},
        {"output 0 mono, input 1 stereo",
         {{false, 0, 1, CLAP_PORT_MONO, nullptr}, {true, 1, 2, CLAP_PORT_STEREO, nullptr}},
         inputs < 2},
        {"input past the count", {{true, inputs, 2, CLAP_PORT_STEREO, nullptr}}, true},
        {"output past the count", {{false, outputs, 2, CLAP_PORT_STEREO, nullptr}}, true},
        {"output 0 without channels", {{false, 0, 0, nullptr, nullptr}}, outputs == 0},
    };
    std::vector<std::string> faults;
    for (const auto& k : cases)
    {
        const auto n = static_cast<uint32_t>(k.requests.size());
        // Taken anew for each case, since an earlier one may have been applied, and before
        // can_apply, so that a change made by the mere question shows too when the request is
        // refused.
        const std::string before = portsText(plugin, *ports);
        const bool can = conf->can_apply_configuration(plugin.plugin(), k.requests.data(), n);
        const bool applied = conf->apply_configuration(plugin.plugin(), k.requests.data(), n);
        if (can != applied)
            faults.push_back(std::string(k.what) + ": can_apply answers " + (can ? "true" : "false") +
                             ", apply " + (applied ? "true" : "false"));
        // Testing can is enough: if only apply accepted, the comparison above has already recorded
        // the disagreement.
        if (k.pastCount && can) faults.push_back(std::string(k.what) + ": accepted");
        if (!applied && portsText(plugin, *ports) != before)
            faults.push_back(std::string(k.what) + ": refused, but the ports changed");
    }
    c.recorder.expectNone(faults, "configurable ports: can_apply and apply agree; refusals change nothing");
}

void checkNotePorts(CheckContext& c, const PluginInstance& plugin)
{
    const auto* ports = plugin.extension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS);
    if (!c.recorder.expect(ports != nullptr || !c.instrument,
                           "note ports: an instrument offers the note-ports extension") ||
        ports == nullptr)
        return;
    std::vector<std::string> faults;
    for (bool input : {true, false})
    {
        // Declared inside the loop, so an input and an output may share an id.
        std::set<clap_id> ids;
        const uint32_t count = ports->count(plugin.plugin(), input);
        for (uint32_t i = 0; i < count; ++i)
        {
            clap_note_port_info info{};
            const std::string at = where(input, i);
            // Only the first fault of a port is reported. In the dialect test x & (x - 1) clears
            // the lowest set bit, so it is zero for a single dialect (4 & 3 = 0) but not for two
            // (6 & 5 = 4). A preferred dialect of 0 passes that step and fails the last one, as it
            // shares no bit with the supported set.
            if (!ports->get(plugin.plugin(), i, input, &info))
                faults.push_back(at + ": get answers false");
            else if (!ids.insert(info.id).second)
                faults.push_back(at + ": id used twice");
            else if (!validText(info.name, CLAP_NAME_SIZE))
                faults.push_back(at + ": name not UTF-8");
            else if (info.supported_dialects == 0 ||
                     (info.preferred_dialect & (info.preferred_dialect - 1)) != 0 ||
                     (info.preferred_dialect & info.supported_dialects) == 0)
                faults.push_back(at + ": the preferred dialect is not one supported dialect");
        }
        clap_note_port_info past{};
        if (ports->get(plugin.plugin(), count, input, &past))
            faults.push_back(where(input, count) + ": past the count, get answers true");
    }
    c.recorder.expectNone(faults, "note ports: every port's info is consistent");
    c.recorder.expect(!c.instrument || ports->count(plugin.plugin(), true) > 0,
                      "note ports: an instrument has a note input");
}

} // namespace

void PortChecks::run(CheckContext& c)
{
    auto plugin = c.make("ports");
    if (!plugin) return;
    checkAudioPorts(c, *plugin);
    checkConfigurablePorts(c, *plugin);
    checkNotePorts(c, *plugin);
    c.expectThreadDiscipline(*plugin, "ports");
}

} // namespace q3host
