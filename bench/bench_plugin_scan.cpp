// A host's scan of the built plug-ins: dlopen + entry + factory, each in a fresh process (the
// probe PluginScanProbe), since a second dlopen in one process finds the libraries already loaded.
// The goal is a scan under 100 ms on a loaded machine. The time is wall time of the probe's
// own measurement, not of the process start; the counters split it and count the libraries loaded.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace
{

struct ProbeFigures
{
    double openMs = 0, entryMs = 0, factoryMs = 0;
    int libraries = 0;
};

// Runs the probe on one plug-in file; false when it fails or prints something else.
bool runProbe(const char* plugin, ProbeFigures& figures)
{
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* args[] = {const_cast<char*>(Q3_SCAN_PROBE), const_cast<char*>(plugin), nullptr};
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, Q3_SCAN_PROBE, &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(text.c_str(), "%lf %lf %lf %d", &figures.openMs, &figures.entryMs, &figures.factoryMs,
                       &figures.libraries) == 4;
}

void scanPlugin(benchmark::State& state, const char* plugin)
{
    ProbeFigures sum;
    for (auto _ : state)
    {
        ProbeFigures one;
        if (!runProbe(plugin, one))
        {
            state.SkipWithError("the scan probe failed");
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
