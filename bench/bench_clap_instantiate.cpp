// Instantiation as a host does it while scanning or loading a project: create, init and activate
// CLAP instances through the plug-in's entry. Hosts make dozens of instances at once: the goals are
// under 50 ms of CPU each and under 60 MB resident for one instance at 48 kHz.
//
// The time is the whole process's CPU (user + system, all threads), not wall time: the figure
// stays meaningful on a loaded machine. Destruction is not timed. The resident memory is read in a
// forked child that makes its instances from scratch, so memory freed by earlier instances and kept
// by the allocator does not hide what a new one touches.

#include "BenchUserDomain.h"
#include "HB_CLAP_Entry.h"
#include "Platform/clap/ClapExtensions.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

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

const clap_host benchHost = plainHost();

const clap_plugin_factory* openFactory()
{
    benchsupport::useTemporaryUserDomain();
    clap_entry.init("Quenta3.clap");
    return static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin* makeActiveInstance(const clap_plugin_factory* factory, double sampleRate)
{
    const clap_plugin* plugin =
        factory->create_plugin(factory, &benchHost, factory->get_plugin_descriptor(factory, 0)->id);
    plugin->init(plugin);
    plugin->activate(plugin, sampleRate, 1, 512);
    return plugin;
}

void closeInstance(const clap_plugin* plugin)
{
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
}

void BM_CreateInitActivate(benchmark::State& state)
{
    const clap_plugin_factory* factory = openFactory();
    const double sampleRate = double(state.range(0));
    for (auto _ : state)
    {
        const clap_plugin* plugin = makeActiveInstance(factory, sampleRate);
        state.PauseTiming();
        closeInstance(plugin);
        state.ResumeTiming();
    }
    clap_entry.deinit();
}
BENCHMARK(BM_CreateInitActivate)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(192000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime();

double residentMB()
{
    double kB = 0.0;
    if (FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof(line), status))
            if (std::strncmp(line, "VmRSS:", 6) == 0) kB = std::atof(line + 6);
        std::fclose(status);
    }
    return kB / 1024.0;
}

struct ResidentFigures
{
    double beforeMB = 0.0; // the process with the plug-in's entry open, no instance yet
    double withInstancesMB = 0.0;
};

// Runs in a forked child: the parent's heap and earlier instances stay out of the figures.
ResidentFigures measureResidentInChild(int instances, double sampleRate)
{
    int channel[2];
    ResidentFigures figures;
    if (pipe(channel) != 0) return figures;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        ResidentFigures measured;
        const clap_plugin_factory* factory = openFactory();
        measured.beforeMB = residentMB();
        std::vector<const clap_plugin*> plugins;
        for (int i = 0; i < instances; ++i) plugins.push_back(makeActiveInstance(factory, sampleRate));
        measured.withInstancesMB = residentMB();
        const bool written = write(channel[1], &measured, sizeof(measured)) == sizeof(measured);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    if (child > 0)
    {
        if (read(channel[0], &figures, sizeof(figures)) != sizeof(figures)) figures = {};
        waitpid(child, nullptr, 0);
    }
    close(channel[0]);
    return figures;
}

void BM_ResidentAfterActivate(benchmark::State& state)
{
    const int instances = int(state.range(0));
    const double sampleRate = double(state.range(1));
    ResidentFigures figures;
    for (auto _ : state) figures = measureResidentInChild(instances, sampleRate);
    state.counters["entry_MB"] = figures.beforeMB;
    state.counters["total_MB"] = figures.withInstancesMB;
    state.counters["per_instance_MB"] = (figures.withInstancesMB - figures.beforeMB) / instances;
}
BENCHMARK(BM_ResidentAfterActivate)
    ->ArgNames({"instances", "rate"})
    ->Args({1, 48000})
    ->Args({4, 48000})
    ->Args({1, 192000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
