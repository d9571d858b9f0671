// Instantiation as a host does it while scanning or loading a project: create, init and activate
// one CLAP instance through the plug-in's entry (destruction is not timed). Hosts make dozens of
// instances at once: the goal is under 50 ms each.

#include "HB_CLAP_Entry.h"
#include "Platform/clap/ClapExtensions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

// A host that offers no extension: the plug-in's own fall-backs run, as with the plainest hosts.
clap_host plainHost()
{
    clap_host host{};
    host.clap_version = CLAP_VERSION_1_2;
    host.name = "bench";
    host.vendor = "Quenta3";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
    host.request_restart = [](const clap_host*) {};
    host.request_process = [](const clap_host*) {};
    host.request_callback = [](const clap_host*) {};
    return host;
}

void BM_CreateInitActivate(benchmark::State& state)
{
    ::setenv("HB_LOG_QUIET", "1", 1);
    clap_entry.init("Quenta3.clap");
    const auto* factory =
        static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_host host = plainHost();
    const char* id = factory->get_plugin_descriptor(factory, 0)->id;
    for (auto _ : state)
    {
        const clap_plugin* plugin = factory->create_plugin(factory, &host, id);
        plugin->init(plugin);
        plugin->activate(plugin, 48000.0, 1, 512);
        state.PauseTiming();
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
        state.ResumeTiming();
    }
    clap_entry.deinit();
}
BENCHMARK(BM_CreateInitActivate)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
