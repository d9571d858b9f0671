/*
 * Asks one plug-in instance about its audio ports, audio port configurations and note ports, and
 * records where the answers contradict each other. Each pass collects its faults as texts and
 * hands the whole list to the recorder, so a single result can cover many ports. Whether an absent
 * port extension counts as a failure depends on the context's instrument flag. Audio ids are
 * gathered before the audio ports are judged, because an in-place pair refers to a port of the
 * opposite direction.
 */
#include "q3host/PortChecks.h"

#include <cstring>
#include <set>

namespace q3host
{

namespace
{

// The start of a fault text: where(false, 2) gives "output 2". The probes past the end pass the
// count itself as the index.
std::string where(bool input, uint32_t index)
{
    return std::string(input ? "input " : "output ") + std::to_string(index);
}

// Ids have to be unique within one direction only, so an input and an output may share one.
// otherIds holds the ids of the opposite direction, and an empty result means no fault was found.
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
            continue;
        }
        const std::string at = where(input, i);
        // insert reports false for an id already in the set, so the later port of a duplicate pair
        // is blamed.
        if (!ids.insert(info.id).second) faults.push_back(at + ": id used twice");
        if (!validText(info.name, CLAP_NAME_SIZE)) faults.push_back(at + ": name not UTF-8");
        if (info.channel_count == 0) faults.push_back(at + ": no channels");
        // A null type is accepted and has to be ruled out before strcmp. Types other than mono and
        // stereo put no demand on the channel count here.
        if (info.port_type &&
            ((std::strcmp(info.port_type, CLAP_PORT_MONO) == 0 && info.channel_count != 1) ||
             (std::strcmp(info.port_type, CLAP_PORT_STEREO) == 0 && info.channel_count != 2)))
            faults.push_back(at + ": type " + info.port_type + " with " + std::to_string(info.channel_count) +
                             " channels");
        if ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) && i != 0)
            faults.push_back(at + ": a main port that is not index 0");
        if (info.in_place_pair != CLAP_INVALID_ID && otherIds.count(info.in_place_pair) == 0)
            faults.push_back(at + ": in-place pair names no port of the other direction");
    }
    clap_audio_port_info past{};
    // Valid indexes end at count - 1, so count is the first that must be refused; with no ports
    // this asks for index 0.
    if (ports.get(plugin.plugin(), count, input, &past))
        faults.push_back(where(input, count) + ": past the count, get answers true");
    return faults;
}

// Ports whose get fails are skipped silently, because audioPortFaults reports them when it reads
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
    // For a plug-in that is not an instrument a missing extension passes the check, so the
    // separate null test is what ends the function before ports is used.
    if (!c.recorder.expect(ports != nullptr || !c.instrument,
                           "audio ports: an instrument offers the audio-ports extension") ||
        ports == nullptr)
        return;
    std::vector<std::string> faults = audioPortFaults(plugin, *ports, true, audioIds(plugin, *ports, false));
    const auto outputs = audioPortFaults(plugin, *ports, false, audioIds(plugin, *ports, true));
    faults.insert(faults.end(), outputs.begin(), outputs.end());
    c.recorder.expectNone(faults, "audio ports: every port's info is consistent");
    c.recorder.expect(!c.instrument || ports->count(plugin.plugin(), false) > 0,
                      "audio ports: an instrument has an output");

    const auto* configs = plugin.extension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    if (configs == nullptr) return;
    std::vector<std::string> bad;
    std::set<clap_id> ids;
    const uint32_t count = configs->count(plugin.plugin());
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_audio_ports_config config{};
        // The order matters: config.id enters the set only after get has succeeded. A
        // configuration with several faults is listed once.
        if (!configs->get(plugin.plugin(), i, &config) || !ids.insert(config.id).second ||
            !validText(config.name, CLAP_NAME_SIZE))
            bad.push_back("configuration " + std::to_string(i));
    }
    clap_audio_ports_config past{};
    if (configs->get(plugin.plugin(), count, &past)) bad.push_back("past the count, get answers true");
    c.recorder.expectNone(bad, "audio ports: configurations answer, with unique ids and UTF-8 names");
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
        std::set<clap_id> ids;
        const uint32_t count = ports->count(plugin.plugin(), input);
        for (uint32_t i = 0; i < count; ++i)
        {
            clap_note_port_info info{};
            const std::string at = where(input, i);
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

// Both passes share one instance, and the thread check follows their calls on it.
void PortChecks::run(CheckContext& c)
{
    auto plugin = c.make("ports");
    if (!plugin) return;
    checkAudioPorts(c, *plugin);
    checkNotePorts(c, *plugin);
    c.expectThreadDiscipline(*plugin, "ports");
}

} // namespace q3host
