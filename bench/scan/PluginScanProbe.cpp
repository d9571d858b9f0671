// One scan of one plug-in file, as a host's scanner does it in a fresh process: dlopen, the format's
// entry, the factory and its class list. Prints "<dlopen ms> <entry ms> <factory ms> <libraries>",
// where libraries counts the shared objects the dlopen brought into the process.
//
// The probe links nothing but the C library, so every library the plug-in needs is loaded by the
// dlopen that is timed (a host written in C++ would have the C++ runtime already).

#include "Platform/clap/ClapCore.h"
#include "Platform/vst3/Vst3Interfaces.h"

#include <dlfcn.h>
#include <link.h>
#include <time.h>

#include <cstdio>
#include <cstring>

namespace
{

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int loadedObjects()
{
    int count = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* n) { return ++*static_cast<int*>(n), 0; }, &count);
    return count;
}

bool endsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

struct ScanTimes
{
    double entryMs = 0;
    double factoryMs = 0; // the factory and its class list
};

// entry and factory of a CLAP file; false with a message on stderr when either fails
bool scanClap(void* handle, const char* path, ScanTimes& times)
{
    auto* entry = static_cast<const clap_plugin_entry*>(dlsym(handle, "clap_entry"));
    const double start = nowMs();
    if (!entry || !entry->init(path)) return std::fputs("no clap_entry or init failed\n", stderr), false;
    times.entryMs = nowMs() - start;
    auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory) return std::fputs("no plug-in factory\n", stderr), false;
    for (uint32_t i = 0; i < factory->get_plugin_count(factory); ++i)
        if (!factory->get_plugin_descriptor(factory, i)) return std::fputs("no descriptor\n", stderr), false;
    times.factoryMs = nowMs() - start - times.entryMs;
    entry->deinit();
    return true;
}

bool scanVst3(void* handle, ScanTimes& times)
{
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    const double start = nowMs();
    if (!moduleEntry || !getFactory || !moduleExit || !moduleEntry(handle))
        return std::fputs("no module entry or it failed\n", stderr), false;
    times.entryMs = nowMs() - start;
    Steinberg::IPluginFactory* factory = getFactory();
    if (!factory) return std::fputs("no plug-in factory\n", stderr), false;
    Steinberg::PClassInfo info{};
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        if (factory->getClassInfo(i, &info) != Steinberg::kResultOk) return std::fputs("no class info\n", stderr), false;
    times.factoryMs = nowMs() - start - times.entryMs;
    factory->release();
    moduleExit();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return std::fputs("usage: PluginScanProbe PLUGIN.clap|PLUGIN.so\n", stderr), 2;
    const int before = loadedObjects();
    const double start = nowMs();
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const double openMs = nowMs() - start;
    if (!handle) return std::fprintf(stderr, "%s\n", dlerror()), 1;
    const int libraries = loadedObjects() - before;
    ScanTimes times;
    const bool ok = endsWith(argv[1], ".clap") ? scanClap(handle, argv[1], times) : scanVst3(handle, times);
    if (!ok) return 1;
    std::printf("%.3f %.3f %.3f %d\n", openMs, times.entryMs, times.factoryMs, libraries);
    return 0;
}
