// A host's scan of the built plug-ins: dlopen + entry + factory, each in a fresh process (the
// probe PluginScanProbe), since a second dlopen in one process finds the libraries already loaded.
// The goal is a scan under 100 ms on a loaded machine. The time is wall time of the probe's
// own measurement, not of the process start; the counters split it and count the libraries loaded.

#include "Shared/BenchChildRun.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{

// A file the build placed: at its compiled-in path, or, when the build tree was moved or copied
// since, at the same place relative to this program (the compiled-in program's folder is
// builtFolder, the bench folder of the build tree).
std::string builtFile(const char* compiledIn)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(compiledIn, error)) return compiledIn;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path builtFolder = fs::path(Q3_SCAN_PROBE).parent_path();
    const fs::path relative = fs::path(compiledIn).lexically_relative(builtFolder);
    if (error || relative.empty()) return compiledIn;
    return (self.parent_path() / relative).lexically_normal().string();
}

struct ProbeFigures
{
    double openMs = 0, entryMs = 0, factoryMs = 0;
    int libraries = 0;
};

// Runs the probe on one plug-in file; false when it fails or prints something else.
bool runProbe(const std::string& probe, const std::string& plugin, ProbeFigures& figures)
{
    std::string text;
    if (!runChild(probe.c_str(), {plugin.c_str()}, text)) return false;
    return std::sscanf(text.c_str(), "%lf %lf %lf %d", &figures.openMs, &figures.entryMs, &figures.factoryMs,
                       &figures.libraries) == 4;
}

void scanPlugin(benchmark::State& state, const char* compiledInPlugin)
{
    const std::string probe = builtFile(Q3_SCAN_PROBE);
    const std::string plugin = builtFile(compiledInPlugin);
    ProbeFigures sum;
    for (auto _ : state)
    {
        ProbeFigures one;
        if (!runProbe(probe, plugin, one))
        {
            state.SkipWithError(("the scan probe " + probe + " failed on " + plugin).c_str());
            return;
        }
        state.SetIterationTime((one.openMs + one.entryMs + one.factoryMs) / 1e3);
        sum.openMs += one.openMs;
        sum.entryMs += one.entryMs;
        sum.factoryMs += one.factoryMs;
        sum.libraries = one.libraries;
    }
    const double n = double(state.iterations());
    state.counters["dlopen_ms"] = sum.openMs / n;
    state.counters["entry_ms"] = sum.entryMs / n;
    state.counters["factory_ms"] = sum.factoryMs / n;
    state.counters["libraries"] = sum.libraries;
}

void BM_ScanClap(benchmark::State& state) { scanPlugin(state, Q3_CLAP_PATH); }
BENCHMARK(BM_ScanClap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScanVst3(benchmark::State& state) { scanPlugin(state, Q3_VST3_SO_PATH); }
BENCHMARK(BM_ScanVst3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
