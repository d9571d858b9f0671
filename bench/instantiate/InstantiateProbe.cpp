// One process of a host loading a project: dlopen of a CLAP file, its entry and factory, then
// create, init and activate (48 kHz, 512 frames) of several instances in turn, as hosts do.
// Prints one line per instance: "<index> <cpu ms> <minor faults> <resident MB after>", where the
// CPU (user + system, all threads) and the faults are those of create + init + activate alone.
// The library's loading and the entry are printed first as instance -1.
//
// The probe links nothing but the C library, so the dlopen loads every library the plug-in needs,
// as in a host that has not loaded a C++ plug-in before. Instances stay alive to the end, as in a
// project, and are destroyed after the figures are printed.

#include "bench/Shared/BenchPlainClapHost.h"
#include "bench/Shared/BenchResidentMemory.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

struct Usage
{
    double cpuMs = 0.0;
    long minorFaults = 0;
};

Usage processUsage()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const double ms = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
                      double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-3;
    return {ms, r.ru_minflt};
}

using benchsupport::residentMB;

void printSpan(int index, const Usage& before, const Usage& after)
{
    std::printf("%d %.3f %ld %.1f\n", index, after.cpuMs - before.cpuMs,
                after.minorFaults - before.minorFaults, residentMB());
}

const clap_host probeHost = benchsupport::plainClapHost("instantiate-probe");
constexpr int kMaxInstances = 64;

} // namespace

int main(int argc, char** argv)
{
    const int instances = argc == 3 ? std::atoi(argv[2]) : 0;
    if (instances < 1 || instances > kMaxInstances)
        return std::fputs("usage: InstantiateProbe PLUGIN.clap INSTANCES (1 to 64)\n", stderr), 2;
    const Usage start = processUsage();
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::fprintf(stderr, "%s\n", dlerror()), 1;
    auto* entry = static_cast<const clap_plugin_entry*>(dlsym(handle, "clap_entry"));
    if (!entry || !entry->init(argv[1])) return std::fputs("no clap_entry or init failed\n", stderr), 1;
    auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor* descriptor = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    if (!descriptor) return std::fputs("no plug-in factory or descriptor\n", stderr), 1;
    printSpan(-1, start, processUsage());

    const clap_plugin* plugins[kMaxInstances] = {};
    for (int i = 0; i < instances; ++i)
    {
        const Usage before = processUsage();
        const clap_plugin* plugin = factory->create_plugin(factory, &probeHost, descriptor->id);
        if (!plugin || !plugin->init(plugin) || !plugin->activate(plugin, 48000.0, 1, 512))
            return std::fprintf(stderr, "instance %d failed\n", i), 1;
        printSpan(i, before, processUsage());
        plugins[i] = plugin;
    }
    std::fflush(stdout);
    for (int i = instances - 1; i >= 0; --i)
    {
        plugins[i]->deactivate(plugins[i]);
        plugins[i]->destroy(plugins[i]);
    }
    entry->deinit();
    return 0;
}
