/*
 * Runs a whole conformance session against one plug-in library, from loading it to the process
 * status. check first tests the factory and the descriptors, which need no instance; only when the
 * requested plug-in is found does it build the shared CheckContext and hand it to the local checks
 * and then to the other groups. All verdicts go to one recorder, whose report is returned even
 * when the session stops early. A failed load or a missing descriptor ends the session, because
 * everything later needs them.
 */
#include "q3host/Check/Conformance.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Check/CheckRecorder.h"
#include "q3host/Clap/ClapLibrary.h"
#include "q3host/Check/EventChecks.h"
#include "q3host/Check/InstanceChecks.h"
#include "q3host/Check/ParamChecks.h"
#include "q3host/Clap/PluginLog.h"
#include "q3host/Check/PortChecks.h"
#include "q3host/Check/StateChecks.h"

#include <cstring>
#include <set>

namespace q3host
{

namespace
{

void checkFactory(const ClapLibrary& library, CheckRecorder& r)
{
    const clap_plugin_entry* entry = library.entry();
    // The first two ids extend the real factory id, so an entry that compares only a prefix is
    // caught.
    r.expect(entry->get_factory("clap.plugin-factory.unknown") == nullptr &&
                 entry->get_factory("clap.plugin-factory ") == nullptr && entry->get_factory("") == nullptr,
             "factory: unknown factory ids are refused");
    const clap_plugin_factory* factory = library.factory();
    const uint32_t count = factory->get_plugin_count(factory);
    r.expect(count >= 1, "factory: at least one plug-in is offered");
    // Valid indices run from 0 to count - 1: with two plug-ins, index 2 must answer null.
    r.expect(factory->get_plugin_descriptor(factory, count) == nullptr,
             "factory: a descriptor index past the count answers null");
}

std::vector<std::string> descriptorFaults(const clap_plugin_descriptor* d)
{
    if (d == nullptr) return {"null descriptor"};
    std::vector<std::string> faults;
    // The id labels every message below, so an unusable one is replaced before it is put into a
    // string.
    const std::string id = validText(d->id, 4096) ? d->id : "(bad id)";
    if (d->clap_version.major != 1) faults.push_back(id + ": CLAP version is not 1.x");
    if (!validText(d->id, 4096) || d->id[0] == '\0')
        faults.push_back(id + ": id missing, empty or not UTF-8");
    if (!validText(d->name, 4096) || d->name[0] == '\0')
        faults.push_back(id + ": name missing, empty or not UTF-8");
    // These fields may be null; one that is present must end within 65536 bytes and be UTF-8.
    const char* optional[] = {d->vendor, d->url, d->manual_url, d->support_url, d->version, d->description};
    for (const char* text : optional)
        if (text != nullptr && !validText(text, 65536)) faults.push_back(id + ": a text field is not UTF-8");
    if (d->features == nullptr) faults.push_back(id + ": no feature list");
    // The list ends at a null pointer; the test on f itself is needed because a missing list does
    // not return early.
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        if (!validText(*f, 4096) || (*f)[0] == '\0')
            faults.push_back(id + ": a feature is empty or not UTF-8");
    return faults;
}

void checkDescriptors(const ClapLibrary& library, CheckRecorder& r)
{
    std::vector<std::string> faults;
    std::set<std::string> ids;
    for (const clap_plugin_descriptor* d : library.descriptors())
    {
        const auto found = descriptorFaults(d);
        faults.insert(faults.end(), found.begin(), found.end());
        // insert reports false for an id already seen, so ids a, b, a give one fault. Null
        // descriptors and unusable ids are left out, as descriptorFaults has named them already.
        if (d != nullptr && validText(d->id, 4096) && !ids.insert(d->id).second)
            faults.push_back(std::string(d->id) + ": id used twice");
    }
    r.expectNone(faults, "descriptor: fields present, UTF-8 and ids unique");
}

void checkWrongIds(CheckContext& c)
{
    const clap_plugin_factory* factory = c.library.factory();
    HostContext host;
    std::vector<std::string> accepted;
    const std::string id = c.pluginId;
    // For an id abc this tries abcx and ab, catching a factory that compares only part of the id.
    for (const std::string& wrong :
         {std::string(), id + "x", id.substr(0, id.size() - 1), std::string("q3host.no.such.plug-in")})
        if (const clap_plugin* p = factory->create_plugin(factory, host.host(), wrong.c_str()))
        {
            accepted.push_back("\"" + wrong + "\"");
            p->destroy(p);
        }
    c.recorder.expectNone(accepted, "factory: create_plugin refuses wrong ids");
}

// Works on the raw CLAP calls rather than through PluginInstance, with a new host per round. An
// instance whose init fails still goes through destroy, and the host is detached before the
// pointer dies. Zero instances pass without any call.
void checkLifecycle(CheckContext& c, int instances)
{
    std::vector<std::string> faults;
    const clap_plugin_factory* factory = c.library.factory();
    for (int i = 0; i < instances; ++i)
    {
        HostContext host;
        const clap_plugin* p = factory->create_plugin(factory, host.host(), c.pluginId.c_str());
        if (p == nullptr)
        {
            faults.push_back("create " + std::to_string(i + 1) + " answered null");
            continue;
        }
        host.attach(p);
        if (!p->init(p)) faults.push_back("init " + std::to_string(i + 1) + " failed");
        host.pumpMainThread();
        host.attach(nullptr);
        p->destroy(p);
    }
    c.recorder.expectNone(faults,
                          "lifecycle: create, init and destroy " + std::to_string(instances) + " times");
}

void checkActivation(CheckContext& c)
{
    auto plugin = c.make("activation");
    if (!plugin) return;
    // The sizes jump between the extremes of the activated range, 1 and 4096, with odd and
    // one-below-maximum lengths among them; one pass renders 9901 frames.
    const uint32_t sizes[] = {1, 4096, 2, 3, 64, 4095, 512, 1000, 128};
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        const std::string at = "activation at " + std::to_string(static_cast<int>(rate)) + " Hz";
        // A refused rate is skipped, so deactivate only follows a successful activate, and the
        // next rate reuses the same instance.
        if (!c.recorder.expect(plugin->activate(rate, 1, 4096), at + ": activate answers true")) continue;
        for (int pass = 0; pass < 2; ++pass) // start and stop processing twice per activation
        {
            std::vector<BlockPlan> blocks;
            for (uint32_t frames : sizes)
                blocks.push_back({frames, {}, pass == 1});
            const RenderResult result = plugin->render(blocks);
            c.recorder.expect(result.errorBlocks == 0, at + ": silent blocks of 1 to 4096 frames process",
                              std::to_string(result.errorBlocks) + " blocks answered error");
            c.recorder.expect(outputFault(result).empty(), at + ": silent output is finite and bounded",
                              outputFault(result));
        }
        plugin->deactivate();
    }
    c.expectThreadDiscipline(*plugin, "activation");
}

void checkThreadAnswers(CheckContext& c)
{
    HostContext host;
    const auto* check = static_cast<const clap_host_thread_check*>(
        host.host()->get_extension(host.host(), CLAP_EXT_THREAD_CHECK));
    bool onMain[2] = {check->is_main_thread(host.host()), check->is_audio_thread(host.host())};
    // Preset to the wrong answers, so the check fails if the audio thread never fills them in.
    bool onAudio[2] = {true, false};
    c.audio.run(
        [&] {
            onAudio[0] = check->is_main_thread(host.host()), onAudio[1] = check->is_audio_thread(host.host());
        });
    c.recorder.expect(onMain[0] && !onMain[1] && !onAudio[0] && onAudio[1],
                      "threads: the host's thread-check answers truthfully on both threads");
}

} // namespace

CheckReport Conformance::check(const HostOptions& options, std::FILE* out)
{
    CheckRecorder recorder(out);
    const PluginLog log; // from before the library loads: its static set-up may log too
    ClapLibrary library;
    if (!recorder.expect(library.open(options.plugin), "entry: the plug-in loads through clap_entry",
                         library.error()))
        return recorder.report();
    checkFactory(library, recorder);
    checkDescriptors(library, recorder);
    const clap_plugin_descriptor* descriptor = library.find(options.pluginId);
    if (!recorder.expect(descriptor != nullptr && validText(descriptor->id, 4096),
                         "factory: the plug-in to check is offered"))
        return recorder.report();

    // Declared after library, so the audio thread object is destroyed before the library whose
    // code it runs.
    AudioThread audio;
    // One generator serves the whole session: an added or moved draw changes what later draws give
    // for the same seed.
    std::mt19937_64 random(options.seed);
    CheckContext context{library, audio, random, recorder, descriptor->id, false};
    for (const char* const* f = descriptor->features; f != nullptr && *f != nullptr; ++f)
        context.instrument = context.instrument || std::strcmp(*f, "instrument") == 0;

    checkWrongIds(context);
    checkLifecycle(context, options.instances);
    checkThreadAnswers(context);
    checkActivation(context);
    EventChecks::run(context);
    ParamChecks::run(context);
    StateChecks::run(context);
    PortChecks::run(context);
    InstanceChecks::run(context, log);
    return recorder.report();
}

int CheckReport::printSummary(const std::string& plugin, std::FILE* out) const
{
    std::fprintf(out, "q3host check %s: %d checks ran, %d passed, %d failed\n", plugin.c_str(), ran, passed, failed);
    // Any failed check gives status 1, which run passes on as the command's result.
    return failed == 0 ? 0 : 1;
}

int Conformance::run(const HostOptions& options, std::FILE* out)
{
    return check(options, out).printSummary(options.plugin, out);
}

} // namespace q3host
