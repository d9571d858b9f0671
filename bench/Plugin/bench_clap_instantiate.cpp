// Instantiation as a host does it while scanning or loading a project: create, init and activate
// CLAP instances through the plug-in's entry. Hosts make dozens of instances at once: the goals are
// under 50 ms of CPU each and under 60 MB resident for one instance at 48 kHz.
//
// The time is the whole process's CPU (user + system, all threads), not wall time: the figure
// stays meaningful on a loaded machine. Destruction is not timed. The resident memory is read in a
// forked child that makes its instances from scratch, so memory freed by earlier instances and kept
// by the allocator does not hide what a new one touches.
//
// The steps of instantiation: the CPU of create, init and activate each, for the first instance
// of a fresh process and for the further ones, the minimum over repetitions.
//
// The first blocks after activation: the CPU and the page faults of the first process call (a chord
// on the start-up patch) and of the blocks after it, each instance in a fresh forked child. The
// budget of one block of 256 frames at 48 kHz is 5.33 ms.

#include "Shared/BenchPlainClapHost.h"
#include "Shared/BenchResidentMemory.h"
#include "BenchUserDomain.h"
#include "HB_CLAP_Entry.h"
#include "Platform/clap/ClapExtensions.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

const clap_host benchHost = benchsupport::plainClapHost("bench");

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

using benchsupport::residentMB;

struct ResidentFigures
{
    double beforeMB = 0.0; // the process with the plug-in's entry open, no instance yet
    double withInstancesMB = 0.0;
};

// Runs measure() in a forked child and returns what it measured: the parent's heap and earlier
// instances stay out of the figures. A child that fails gives the figures' defaults.
template <class Figures, class Measure> Figures measureInChild(Measure measure)
{
    int channel[2];
    Figures figures{};
    if (pipe(channel) != 0) return figures;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        const Figures measured = measure();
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

ResidentFigures measureResidentInChild(int instances, double sampleRate)
{
    return measureInChild<ResidentFigures>(
        [&]
        {
            ResidentFigures measured;
            const clap_plugin_factory* factory = openFactory();
            measured.beforeMB = residentMB();
            std::vector<const clap_plugin*> plugins;
            for (int i = 0; i < instances; ++i) plugins.push_back(makeActiveInstance(factory, sampleRate));
            measured.withInstancesMB = residentMB();
            return measured;
        });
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

// The whole process's CPU (user + system) in ms and its minor and major page faults.
struct Usage
{
    double cpuMs = 0.0;
    int64_t faults = 0;
};

Usage processUsage()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const double ms = (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-3;
    return {ms, r.ru_minflt + r.ru_majflt};
}

struct FirstBlockFigures
{
    double firstMs = 0.0;     // the first process call, the chord starting in it
    int64_t firstFaults = 0;
    double worstLaterMs = 0.0; // the slowest of the blocks after it
    int64_t laterFaults = 0;   // all the blocks after it
};

// One instance activated and started as a host does, then kBlocks blocks of 256 frames from the
// first one on, the chord held.
FirstBlockFigures measureFirstBlocks(const clap_plugin* plugin)
{
    constexpr uint32_t kFrames = 256;
    constexpr int kBlocks = 120;
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer out{channels, nullptr, 2, 0, 0};
    std::vector<clap_event_note> chord;
    for (int16_t key : {48, 52, 55, 60, 64, 67, 71, 72})
        chord.push_back({{sizeof(clap_event_note), 0, 0, CLAP_EVENT_NOTE_ON, 0}, -1, 0, 0, key, 0.8});
    struct Events
    {
        const std::vector<clap_event_note>* notes;
    } events{&chord};
    clap_input_events in{&events,
                         [](const clap_input_events* list)
                         { return uint32_t(static_cast<const Events*>(list->ctx)->notes->size()); },
                         [](const clap_input_events* list, uint32_t i)
                         { return &(*static_cast<const Events*>(list->ctx)->notes)[i].header; }};
    clap_output_events outEvents{nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};
    clap_process p{};
    p.frames_count = kFrames;
    p.audio_outputs = &out;
    p.audio_outputs_count = 1;
    p.in_events = &in;
    p.out_events = &outEvents;
    FirstBlockFigures figures;
    plugin->start_processing(plugin);
    for (int block = 0; block < kBlocks; ++block)
    {
        const Usage before = processUsage();
        plugin->process(plugin, &p);
        const Usage after = processUsage();
        p.steady_time += kFrames;
        if (block == 0)
        {
            chord.clear(); // the chord is held from here on
            figures.firstMs = after.cpuMs - before.cpuMs;
            figures.firstFaults = after.faults - before.faults;
            continue;
        }
        figures.worstLaterMs = std::max(figures.worstLaterMs, after.cpuMs - before.cpuMs);
        figures.laterFaults += after.faults - before.faults;
    }
    plugin->stop_processing(plugin);
    return figures;
}

FirstBlockFigures measureFirstBlocksInChild()
{
    return measureInChild<FirstBlockFigures>(
        []
        {
            const clap_plugin_factory* factory = openFactory();
            const clap_plugin* plugin =
                factory->create_plugin(factory, &benchHost, factory->get_plugin_descriptor(factory, 0)->id);
            plugin->init(plugin);
            plugin->activate(plugin, 48000.0, 1, 256);
            return measureFirstBlocks(plugin);
        });
}

void BM_FirstBlocksAfterActivate(benchmark::State& state)
{
    FirstBlockFigures worst;
    for (auto _ : state)
    {
        const FirstBlockFigures f = measureFirstBlocksInChild();
        worst.firstMs = std::max(worst.firstMs, f.firstMs);
        worst.firstFaults = std::max(worst.firstFaults, f.firstFaults);
        worst.worstLaterMs = std::max(worst.worstLaterMs, f.worstLaterMs);
        worst.laterFaults = std::max(worst.laterFaults, f.laterFaults);
    }
    state.counters["first_block_ms"] = worst.firstMs;
    state.counters["first_block_faults"] = double(worst.firstFaults);
    state.counters["worst_later_block_ms"] = worst.worstLaterMs;
    state.counters["later_blocks_faults"] = double(worst.laterFaults);
}
BENCHMARK(BM_FirstBlocksAfterActivate)->Unit(benchmark::kMillisecond)->Iterations(5);

// The CPU of each step a host takes, for the first instance of a fresh process (which also builds
// what instances share) and for the cheapest of the further ones beside it.
struct PhaseFigures
{
    double createMs[2] = {};   // first, further
    double initMs[2] = {};
    double activateMs[2] = {};
    double initPages[2] = {}; // pages init maps (this kernel counts a populated page as a fault)
};

PhaseFigures measurePhasesInChild(int instances)
{
    return measureInChild<PhaseFigures>(
        [&]
        {
            PhaseFigures measured;
            const clap_plugin_factory* factory = openFactory();
            const char* id = factory->get_plugin_descriptor(factory, 0)->id;
            std::vector<const clap_plugin*> plugins;
            for (int i = 0; i < instances; ++i)
            {
                const double start = processUsage().cpuMs;
                const clap_plugin* plugin = factory->create_plugin(factory, &benchHost, id);
                const Usage created = processUsage();
                plugin->init(plugin);
                const Usage initialised = processUsage();
                plugin->activate(plugin, 48000.0, 1, 512);
                const double activated = processUsage().cpuMs;
                plugins.push_back(plugin);
                const int k = i == 0 ? 0 : 1;
                const auto keep = [&](double& figure, double ms)
                { figure = k == 0 || figure == 0.0 ? ms : std::min(figure, ms); };
                keep(measured.createMs[k], created.cpuMs - start);
                keep(measured.initMs[k], initialised.cpuMs - created.cpuMs);
                keep(measured.activateMs[k], activated - initialised.cpuMs);
                keep(measured.initPages[k], double(initialised.faults - created.faults));
            }
            return measured;
        });
}

void BM_InstantiationSteps(benchmark::State& state)
{
    PhaseFigures best;
    bool first = true;
    for (auto _ : state)
    {
        const PhaseFigures f = measurePhasesInChild(4);
        for (int k = 0; k < 2; ++k)
        {
            best.createMs[k] = first ? f.createMs[k] : std::min(best.createMs[k], f.createMs[k]);
            best.initMs[k] = first ? f.initMs[k] : std::min(best.initMs[k], f.initMs[k]);
            best.activateMs[k] = first ? f.activateMs[k] : std::min(best.activateMs[k], f.activateMs[k]);
            best.initPages[k] = first ? f.initPages[k] : std::min(best.initPages[k], f.initPages[k]);
        }
        first = false;
    }
    state.counters["first_create_ms"] = best.createMs[0];
    state.counters["first_init_ms"] = best.initMs[0];
    state.counters["first_activate_ms"] = best.activateMs[0];
    state.counters["further_create_ms"] = best.createMs[1];
    state.counters["further_init_ms"] = best.initMs[1];
    state.counters["further_activate_ms"] = best.activateMs[1];
    state.counters["first_init_pages"] = best.initPages[0];
    state.counters["further_init_pages"] = best.initPages[1];
}
BENCHMARK(BM_InstantiationSteps)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
