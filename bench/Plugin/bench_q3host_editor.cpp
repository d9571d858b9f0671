// The product's editor opened by q3host, the project's own host, in a fresh process each time, as a
// user's host opens it (needs a display: run_benchmarks gives it a virtual one): the wall time from
// the host's launch to the editor's first painted frame (aim: 0.6 s, with the editor's fixed first-tick
// wait of 0.3 s inside it), the whole process's share of a core while the editor idles (aim: 0.5 %;
// the share of the thread serving the editor apart, as q3host's audio thread paces blocks meanwhile),
// and the CPU time of the editor's close (aim: 30 ms); each through the CLAP plug-in and the VST3 one.
// The figures are q3host's own (q3host gui --timings); the counters give their medians.
#include "BenchUserDomain.h"

#include "Shared/BenchChildRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>


namespace
{

struct EditorFigures
{
    double firstFrameMs = 0, idlePercent = 0, idleThreadPercent = 0, closeCpuMs = 0, closeWallMs = 0;
};

// One q3host gui session with --timings; false when it fails or prints no figures.
bool runHost(const char* plugin, EditorFigures& figures)
{
    std::string text;
    if (!runChild(Q3_HOST_PATH, {"gui", plugin, "--seconds", "8", "--timings"}, text)) return false;
    const size_t line = text.find("q3host gui timings:");
    return line != std::string::npos &&
           std::sscanf(text.c_str() + line,
                       "q3host gui timings: first frame %lf ms after launch, idle %lf %% of a core (%lf %% on the "
                       "editor's thread), close %lf ms CPU (%lf ms wall)",
                       &figures.firstFrameMs, &figures.idlePercent, &figures.idleThreadPercent, &figures.closeCpuMs,
                       &figures.closeWallMs) == 5;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void openEditor(benchmark::State& state, const char* plugin)
{
    benchsupport::useTemporaryUserDomain(); // one for all runs: the first one makes the preset database
    std::vector<double> firstFrame, idle, idleThread, closeCpu, closeWall;
    for (auto _ : state)
    {
        EditorFigures figures;
        if (!runHost(plugin, figures)) return state.SkipWithError("q3host gui failed or printed no timings");
        state.SetIterationTime(figures.firstFrameMs / 1e3);
        firstFrame.push_back(figures.firstFrameMs);
        idle.push_back(figures.idlePercent);
        idleThread.push_back(figures.idleThreadPercent);
        closeCpu.push_back(figures.closeCpuMs);
        closeWall.push_back(figures.closeWallMs);
    }
    state.counters["first_frame_ms"] = median(firstFrame);
    state.counters["idle_core_percent"] = median(idle);
    state.counters["idle_editor_thread_percent"] = median(idleThread);
    state.counters["close_cpu_ms"] = median(closeCpu);
    state.counters["close_wall_ms"] = median(closeWall);
}

void BM_Q3Host_ClapEditor(benchmark::State& state)
{
    openEditor(state, Q3_CLAP_PATH);
}
BENCHMARK(BM_Q3Host_ClapEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Q3Host_Vst3Editor(benchmark::State& state)
{
    openEditor(state, Q3_VST3_PATH);
}
BENCHMARK(BM_Q3Host_Vst3Editor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
