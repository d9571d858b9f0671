#include "q3host/Bench/Benchmark.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Check/CheckRecorder.h"
#include "q3host/Clap/ClapLibrary.h"
#include "q3host/Play/Player.h"
#include "q3host/Clap/StateFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <sched.h>
#include <unistd.h>

namespace q3host
{

namespace
{

constexpr double kRate = 48000.0;
constexpr double kWarmUpSeconds = 0.25;

// Takes core out of the calling thread's cores when another one remains, so the threads it starts
// later (the pool's lanes, a plug-in's own workers) never land on the audio thread's core; false
// when the calling thread keeps core.
bool keepCallerOff(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0 || !CPU_ISSET(core, &set)) return true;
    CPU_CLR(core, &set);
    return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof(set), &set) == 0;
}

} // namespace

const std::vector<std::vector<int16_t>>& Benchmark::voiceSets()
{
    static const std::vector<std::vector<int16_t>> sets = {
        {},
        {60},
        {48, 52, 55, 59, 60, 64, 67, 71},
        {36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83},
    };
    return sets;
}

namespace
{

struct Measurement
{
    double cpuMicrosPerSecond = std::numeric_limits<double>::infinity(); // minimum over repetitions
    double wallMicrosPerSecond = std::numeric_limits<double>::infinity();
    double allThreadsMicrosPerSecond = std::numeric_limits<double>::infinity();
    double peak = 0.0;
    int lanesUsed = 0;
    size_t notes = 0;   // held
    size_t sounded = 0; // of those, the ones the plug-in kept sounding (it ends the ones beyond its voices)
    LaneProfile lanes;               // of the repetition with the least wall time
    double laneWallSeconds = 0.0;    // that repetition's timed process calls
    double sleptWaitsPerBlock = 0.0; // that repetition's, per 64-sample block
};

// Everything one repetition needs before its timed run: the instance's settings.
struct BenchSetup
{
    const ClapLibrary& library;
    AudioThread& audio;
    const HostOptions& options;
    std::vector<uint8_t> state;
    std::string path; // the plug-in file
};

// NAME=VALUE, the value a number or a text the plug-in reads ("Filter 1/Type=Linear LP 24 dB").
bool setting(const PluginInstance& plugin, const std::string& text,
             std::vector<std::pair<clap_id, double>>& values, std::string& error)
{
    const size_t eq = text.find('=');
    const clap_id id =
        eq == std::string::npos ? CLAP_INVALID_ID : Player::resolveParam(plugin, text.substr(0, eq));
    if (id == CLAP_INVALID_ID)
    {
        error = "bad setting \"" + text + "\": expected NAME=VALUE naming one of the plug-in's parameters";
        return false;
    }
    ParamSpec spec;
    std::string notNumber;
    double value = 0.0;
    if (Score::parseParam(text, spec, notNumber))
    {
        value = spec.from;
        static std::set<std::string> warned; // each repetition reads the settings again: warn once
        if (warned.insert(text).second) Player::warnOutOfRange(plugin, id, spec);
    }
    else if (!plugin.fromText(id, text.substr(eq + 1), value))
    {
        error =
            "the plug-in does not read \"" + text.substr(eq + 1) + "\" as a value of " + text.substr(0, eq);
        return false;
    }
    values.emplace_back(id, value);
    return true;
}

// The plug-ins measured, one repetition of each in turn (the machine's speed drifts), and their
// measurements of one figure.
using Sides = std::vector<const BenchSetup*>;
using Measurements = std::vector<Measurement>;

// Before each side's lines when two plug-ins are compared: the file's name.
std::string sideLabel(const Sides& sides, size_t side)
{
    return sides.size() < 2 ? std::string() : "[" + sides[side]->path + "] ";
}

// One repetition on a fresh instance; false with error set when the instance cannot be set up.
bool repetition(const BenchSetup& s, const std::vector<int16_t>& keys, uint32_t block, int lanes,
                Measurement& m, std::string& error)
{
    PluginInstance plugin(s.library, s.audio, lanes);
    if (!plugin.create(s.options.pluginId)) return error = plugin.error(), false;
    if (!s.state.empty() && !plugin.loadState(s.state)) return error = "the plug-in refused the state", false;
    std::vector<std::pair<clap_id, double>> values;
    for (const std::string& text : s.options.params)
        if (!setting(plugin, text, values, error)) return false;
    plugin.flushValues(values);
    if (!plugin.activate(kRate, block, block)) return error = "activate failed", false;
    size_t timedFrom = 0;
    const RenderResult r =
        plugin.render(Benchmark::heldNotes(keys, block, s.options.hold, timedFrom), timedFrom);
    plugin.deactivate();
    m.cpuMicrosPerSecond = std::min(m.cpuMicrosPerSecond, r.processCpuSeconds * 1e6 / s.options.hold);
    if (r.processWallSeconds * 1e6 / s.options.hold < m.wallMicrosPerSecond)
    {
        m.wallMicrosPerSecond = r.processWallSeconds * 1e6 / s.options.hold;
        m.lanes = r.lanes;
        m.laneWallSeconds = r.processWallSeconds;
        m.sleptWaitsPerBlock = static_cast<double>(r.sleptWaits) / (s.options.hold * kRate / 64.0);
    }
    m.allThreadsMicrosPerSecond =
        std::min(m.allThreadsMicrosPerSecond, r.allThreadsCpuSeconds * 1e6 / s.options.hold);
    m.peak = std::max(m.peak, Player::measure(r.channels, kRate).peak);
    m.lanesUsed = std::max(m.lanesUsed, plugin.host().lanesUsed());
    m.notes = keys.size();
    m.sounded = std::max(m.sounded, keys.size() - std::min(keys.size(), r.noteEnds.size()));
    return true;
}

// The keys on each of `lanes` (1: one lane, 0: the plug-in's own workers, more: the host's pool),
// into m[i] for lanes[i]: one repetition of each in turn, each plug-in's in turn, so that the
// machine's drifting speed weighs on the one-lane figure and the lanes' alike.
bool measure(const Sides& sides, const std::vector<int16_t>& keys, uint32_t block,
             const std::vector<int>& lanes, std::vector<Measurements>& m, std::FILE* out)
{
    std::string error;
    m.assign(lanes.size(), Measurements(sides.size()));
    for (int rep = 0; rep < sides.front()->options.reps; ++rep)
        for (size_t i = 0; i < lanes.size(); ++i)
            for (size_t side = 0; side < sides.size(); ++side)
                if (!repetition(*sides[side], keys, block, lanes[i], m[i][side], error))
                {
                    std::fprintf(stderr, "q3host: %s\n", error.c_str());
                    return false;
                }
    for (const Measurements& figure : m)
        for (const Measurement& one : figure)
            if (!keys.empty() && one.peak == 0.0)
                std::fprintf(out, "  note: %zu held notes gave silence\n", keys.size());
    return true;
}

// "16 voices", or "16 notes, 8 voices" when the patch sounds fewer than were held.
std::string voicesOf(const Measurement& m)
{
    const std::string voices = std::to_string(m.sounded) + (m.sounded == 1 ? " voice" : " voices");
    return m.sounded == m.notes ? voices : std::to_string(m.notes) + " notes, " + voices;
}

// The process's resident memory in MB (Linux /proc), 0 where it cannot be read.
double residentMegabytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0.0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0
                     : 0.0;
}

// Resident memory that instances add once created, set up and activated at 48 kHz: the first one
// (which also builds what instances share) and a second one beside it.
bool reportMemory(const BenchSetup& s, const std::string& label, std::FILE* out)
{
    const double before = residentMegabytes();
    std::vector<std::unique_ptr<PluginInstance>> instances;
    std::vector<double> after;
    for (int i = 0; i < 2; ++i)
    {
        auto plugin = std::make_unique<PluginInstance>(s.library, s.audio, 1);
        if (!plugin->create(s.options.pluginId) || (!s.state.empty() && !plugin->loadState(s.state)) ||
            !plugin->activate(kRate, 64, 256))
        {
            std::fprintf(stderr, "q3host: the plug-in could not be set up for the memory figure\n");
            return false;
        }
        instances.push_back(std::move(plugin));
        after.push_back(residentMegabytes());
    }
    std::fprintf(
        out, "%smemory: one instance %.1f MB resident after create + activate at 48 kHz, a second %.1f MB\n",
        label.c_str(), after[0] - before, after[1] - after[0]);
    for (auto& plugin : instances)
        plugin->deactivate();
    return true;
}

// Where the wall time of one pool request (a sub-block that shares its voices) goes. The lanes
// stamp their tasks themselves, so the split holds under load better than the wall figures; the
// serial part is the process calls' time outside the requests.
void reportLanes(const Measurement& m, int lanes, std::FILE* out)
{
    const LaneProfile& p = m.lanes;
    if (p.requests == 0) return;
    const double us = 1e6 / static_cast<double>(p.requests);
    const double meanLane = p.busySeconds / lanes;
    std::fprintf(
        out,
        "  %d lane%s, per request (%llu): serial %.1f us, request %.1f us: lanes busy %.1f us (the busiest "
        "%.1f, the mean %.1f), uneven finish %.1f us, start lag %.1f us, %.1f tasks, %.2f idle lanes, "
        "%.1f us per task\n",
        lanes, lanes == 1 ? "" : "s", static_cast<unsigned long long>(p.requests),
        (m.laneWallSeconds - p.spanSeconds) * us, p.spanSeconds * us, p.busySeconds * us,
        p.longestLaneSeconds * us, meanLane * us, p.unevenFinishSeconds * us, p.startLagSeconds * us,
        static_cast<double>(p.tasks) / static_cast<double>(p.requests),
        static_cast<double>(p.idleLanes) / static_cast<double>(p.requests),
        p.tasks > 0 ? p.busySeconds * 1e6 / static_cast<double>(p.tasks) : 0.0);
    // a lane that is busier than the others, or mostly the last to finish, holds up every join
    std::fprintf(out, "  per lane (0: the audio thread): busy us, share of requests it finished last:");
    for (int lane = 0; lane < std::min(lanes, LaneProfile::kShownLanes); ++lane)
        std::fprintf(out, " %d: %.1f, %.0f %%;", lane, p.laneBusySeconds[lane] * us,
                     100.0 * static_cast<double>(p.lastToFinish[lane]) / static_cast<double>(p.requests));
    std::fprintf(out, "\n");
}

// The 16-note chord with no thread pool offered: a plug-in that spreads its voices then does so on worker
// threads of its own, whose time the wall figure and all threads' CPU show.
void reportOwnWorkers(const Sides& sides, uint32_t block, const Measurements& oneLane,
                      const Measurements& many, std::FILE* out)
{
    for (size_t side = 0; side < sides.size(); ++side)
        std::fprintf(out,
                     "%sblock %u, the plug-in's own workers: %s %.0f us/s wall, all threads %.0f us/s, "
                     "speed-up %.2f over one lane, %.2f waits slept per 64 samples\n",
                     sideLabel(sides, side).c_str(), block, voicesOf(many[side]).c_str(),
                     many[side].wallMicrosPerSecond, many[side].allThreadsMicrosPerSecond,
                     oneLane[side].wallMicrosPerSecond / many[side].wallMicrosPerSecond,
                     many[side].sleptWaitsPerBlock);
}

void reportPool(const Sides& sides, uint32_t block, const Measurements& oneLane, const Measurements& many,
                std::FILE* out)
{
    const int lanes = sides.front()->options.lanes;
    for (size_t side = 0; side < sides.size(); ++side)
    {
        const std::string label = sideLabel(sides, side);
        if (many[side].lanesUsed <= 1)
            std::fprintf(out, "%sblock %u, %d lanes: the plug-in did not use the host's thread pool\n",
                         label.c_str(), block, lanes);
        else
            std::fprintf(out,
                         "%sblock %u, %d lanes (the plug-in used %d): %s %.0f us/s wall, speed-up %.2f "
                         "over one lane, %.2f waits slept per 64 samples\n",
                         label.c_str(), block, lanes, many[side].lanesUsed, voicesOf(many[side]).c_str(),
                         many[side].wallMicrosPerSecond,
                         oneLane[side].wallMicrosPerSecond / many[side].wallMicrosPerSecond,
                         many[side].sleptWaitsPerBlock);
        reportLanes(many[side], lanes, out);
    }
}

bool benchBlock(const Sides& sides, uint32_t block, std::FILE* out)
{
    const HostOptions& options = sides.front()->options;
    // the 16 notes on several lanes, when asked for, in turn with the 16 on one lane
    const int many = options.ownWorkers ? 0 : options.lanes;
    const size_t sets = Benchmark::voiceSets().size();
    std::vector<Measurements> one(sets);
    std::vector<Measurements> figures;
    for (size_t i = 0; i < sets; ++i)
    {
        const bool chord = i + 1 == sets && many != 1;
        if (!measure(sides, Benchmark::voiceSets()[i], block,
                     chord ? std::vector<int>{1, many} : std::vector<int>{1}, figures, out))
            return false;
        one[i] = figures.front();
    }
    for (size_t side = 0; side < sides.size(); ++side)
    {
        const std::string label = sideLabel(sides, side);
        const auto cpu = [&](size_t set) { return one[set][side].cpuMicrosPerSecond; };
        // the voices that sounded, not the notes held: a patch of 8 voices ends the 16-note chord's oldest 8
        const auto voices = [&](size_t set) { return static_cast<double>(one[set][side].sounded); };
        const double perVoice = Benchmark::marginalCost({voices(1), voices(2), voices(3)}, {cpu(1), cpu(2), cpu(3)});
        const std::string most = voicesOf(one[3][side]);
        std::fprintf(out,
                     "%sblock %u: fixed %.0f us/s (no notes); %.0f/%.0f/%.0f voices %.0f/%.0f/%.0f us/s; %.0f us per "
                     "voice-second; %s %.2f %% of one core\n",
                     label.c_str(), block, cpu(0), voices(1), voices(2), voices(3), cpu(1), cpu(2), cpu(3), perVoice,
                     most.c_str(), cpu(3) / 1e4);
        // work the plug-in hands to threads of its own escapes the audio thread's clock: these show it
        std::fprintf(out, "%sblock %u, %s: audio thread %.0f us/s, all threads %.0f us/s, wall %.0f us/s\n",
                     label.c_str(), block, most.c_str(), cpu(3), one[3][side].allThreadsMicrosPerSecond,
                     one[3][side].wallMicrosPerSecond);
    }
    if (options.ownWorkers)
        reportOwnWorkers(sides, block, one[3], figures.back(), out);
    else if (options.lanes > 1)
        reportPool(sides, block, one[3], figures.back(), out);
    return true;
}

} // namespace

std::vector<BlockPlan> Benchmark::heldNotes(const std::vector<int16_t>& keys, uint32_t block, double hold,
                                            size_t& timedFrom)
{
    const auto blocksOf = [&](double seconds)
    { return static_cast<size_t>(std::ceil(seconds * kRate / block)); };
    timedFrom = blocksOf(kWarmUpSeconds);
    std::vector<BlockPlan> blocks(timedFrom + blocksOf(hold), BlockPlan{block, {}, false});
    for (int16_t key : keys)
    {
        clap_event_note on{};
        on.header = {sizeof(on), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
        on.note_id = -1;
        on.key = key;
        on.velocity = 0.8;
        blocks[timedFrom].events.add(on.header);
    }
    return blocks;
}

// Least-squares slope of cost over voice count.
double Benchmark::marginalCost(const std::vector<double>& voices, const std::vector<double>& cost)
{
    double mv = 0.0, mc = 0.0;
    for (size_t i = 0; i < voices.size(); ++i)
        mv += voices[i] / static_cast<double>(voices.size()),
            mc += cost[i] / static_cast<double>(cost.size());
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < voices.size(); ++i)
        num += (voices[i] - mv) * (cost[i] - mc), den += (voices[i] - mv) * (voices[i] - mv);
    return den > 0.0 ? num / den : 0.0;
}

int Benchmark::run(const HostOptions& options, std::FILE* out)
{
    ClapLibrary library;
    ClapLibrary other;
    const bool comparing = !options.compare.empty();
    for (auto [lib, path] : {std::pair{&library, &options.plugin}, std::pair{&other, &options.compare}})
        if ((lib == &library || comparing) && !lib->open(*path))
        {
            std::fprintf(stderr, "q3host: %s\n", lib->error().c_str());
            return 1;
        }
    AudioThread audio;
    BenchSetup setup{library, audio, options, {}, options.plugin};
    std::string error;
    if (!options.loadState.empty() && !StateFile::read(options.loadState, setup.state, error))
    {
        std::fprintf(stderr, "q3host: %s\n", error.c_str());
        return 1;
    }
    const BenchSetup compared{other, audio, options, setup.state, options.compare};
    Sides sides{&setup};
    if (comparing) sides.push_back(&compared);
    if (!audio.pinToCore(options.core))
        std::fprintf(out, "note: the audio thread could not be pinned to core %d\n", options.core);
    if (!keepCallerOff(options.core))
        std::fprintf(out, "note: the lanes and workers may share core %d with the audio thread\n",
                     options.core);
    std::fprintf(out, "q3host bench %s%s%s: 48 kHz, notes held %.2f s, minimum of %d %srepetitions\n",
                 options.plugin.c_str(), comparing ? " and " : "", options.compare.c_str(), options.hold,
                 options.reps, comparing ? "interleaved " : "");
    for (size_t side = 0; side < sides.size(); ++side)
        if (!reportMemory(*sides[side], sideLabel(sides, side), out)) return 1;
    for (uint32_t block : {64u, 256u})
        if (!benchBlock(sides, block, out)) return 1;
    return 0;
}

} // namespace q3host
