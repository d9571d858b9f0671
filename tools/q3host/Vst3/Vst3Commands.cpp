/*
 * Runs one q3host command on a VST3 bundle and turns its outcome into an exit status.
 * Vst3Commands::run picks the handler by name; info and play each open a library, create a plug-in
 * on an AudioThread and report through out, while errors go to stderr through fail. play gathers
 * state, notes and parameter changes into one Score before it activates the plug-in, then renders,
 * deactivates and writes the results. bench keeps both libraries open in a BenchRig, makes a fresh
 * instance for each repetition, and folds the timings into a Cost per side and case, from which
 * the summary lines are computed.
 */
#include "q3host/Vst3/Vst3Commands.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Bench/Benchmark.h"
#include "q3host/Clap/ClapLibrary.h"
#include "q3host/Gui/GuiCommand.h"
#include "q3host/Play/MidiFile.h"
#include "q3host/Play/Player.h"
#include "q3host/Clap/StateFile.h"
#include "q3host/Vst3/Vst3Checks.h"
#include "q3host/Vst3/Vst3Instance.h"

#include <cmath>
#include <limits>
#include <random>

namespace q3host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// The bench heading prints "48 kHz" as fixed text, so a change here must be made there too.
constexpr double kBenchRate = 48000.0;
// An upper bound: changeable stops collecting at this many, and a plug-in with fewer suitable
// parameters gets fewer changes. The bench prints the real count.
constexpr int kParameterChangesPerBlock = 64;

// Returns 1 so that a command can report and leave in one statement, return fail(...). Writing to
// stderr keeps the message out of the report on out.
int fail(const std::string& error)
{
    std::fprintf(stderr, "q3host: %s\n", error.c_str());
    return 1;
}

// Creates the plug-in but never activates it, so buses, latency and parameter values are those of
// a new, inactive instance.
int info(const HostOptions& options, std::FILE* out)
{
    // Declared before the plug-in because locals are destroyed in reverse order: the instance must
    // be gone before the library it came from and the audio thread it uses.
    Vst3Library library;
    if (!library.open(options.plugin)) return fail(library.error());
    // Zeroed so that the strings print as empty when the factory fills nothing in; the call's
    // result is not looked at.
    PFactoryInfo f{};
    library.factory()->getFactoryInfo(&f);
    std::fprintf(out, "VST3 bundle %s\n  vendor: %s\n  url: %s\n", options.plugin.c_str(), f.vendor, f.url);
    for (int32 i = 0; i < library.factory()->countClasses(); ++i)
    {
        PClassInfo2 c{};
        // Class lines need the second factory interface. With a bundle that lacks it, or for a
        // class it refuses to describe, the line is left out and the command goes on.
        if (library.factory2() && library.factory2()->getClassInfo2(i, &c) == kResultOk)
            std::fprintf(out, "  class %d: \"%s\" %s, %s, version %s, %s\n", i, c.name, c.category, c.subCategories,
                         c.version, c.sdkVersion);
    }
    AudioThread audio;
    Vst3Instance plugin(library, audio, "q3host", !options.withholdRunLoop);
    if (!plugin.create()) return fail(plugin.error());
    for (BusDirection dir : {kInput, kOutput})
        for (MediaType type : {kAudio, kEvent})
            for (int32 i = 0; i < plugin.component()->getBusCount(type, dir); ++i)
            {
                BusInfo bus{};
                plugin.component()->getBusInfo(type, dir, i, bus);
                std::fprintf(out, "  %s %s %d: \"%s\", %d channels%s\n", type == kAudio ? "audio" : "event",
                             dir == kInput ? "input" : "output", i, utf16ToUtf8(bus.name, 128, 512).c_str(),
                             bus.channelCount, bus.busType == kMain ? ", main" : ", aux");
            }
    std::fprintf(out, "  latency: %u samples\n", plugin.processor()->getLatencySamples());
    const auto params = plugin.params();
    std::fprintf(out, "  parameters: %zu\n", params.size());
    // The parameter count above is printed in any case. Without listParams the loop runs over an
    // empty temporary vector, which the range-for keeps alive until it ends.
    for (const Vst3ParamInfo& p : options.listParams ? params : std::vector<Vst3ParamInfo>{})
        std::fprintf(out, "    %u \"%s\" steps %d, default %g, now %g, flags 0x%x\n", p.id, p.title.c_str(), p.stepCount,
                     p.defaultNormalized, plugin.controller()->getParamNormalized(p.id), p.flags);
    return 0;
}

// The order matters: state is loaded first, then the score is built from notes, MIDI file,
// parameters and ramps, then the plug-in is activated and rendered. A bad argument therefore ends
// the command before any audio is processed.
int play(const HostOptions& options, std::FILE* out)
{
    Vst3Library library;
    if (!library.open(options.plugin)) return fail(library.error());
    AudioThread audio;
    Vst3Instance plugin(library, audio, "q3host", !options.withholdRunLoop);
    if (!plugin.create()) return fail(plugin.error());
    std::string error;
    std::vector<uint8_t> state;
    if (!options.loadState.empty())
    {
        if (!StateFile::read(options.loadState, state, error)) return fail(error);
        if (!plugin.loadState(state)) return fail("the plug-in refused the state in " + options.loadState);
    }
    // One score takes everything: each --notes text and the MIDI file add to it, so they sound
    // together.
    Score score;
    for (const std::string& notes : options.notes)
        if (!Score::parseNotes(notes, score, error)) return fail(error);
    if (!options.midi.empty() && !MidiFile::read(options.midi, score, error)) return fail(error);
    // Handles both single values and ramps; on failure it leaves the reason in error for the
    // caller to print. It needs the created plug-in, since names are resolved to ids and ranges
    // through it.
    const auto addChange = [&](const std::string& text, bool ramp)
    {
        ParamSpec spec;
        if (!(ramp ? Score::parseRamp(text, spec, error) : Score::parseParam(text, spec, error))) return false;
        const ParamID id = plugin.findParam(spec.name);
        if (id == kNoParamId) return error = "the plug-in has no parameter \"" + spec.name + "\"", false;
        // The controller works in 0..1, while the user writes plain values, so the plain range is
        // found by converting both ends.
        const double min = plugin.controller()->normalizedParamToPlain(id, 0.0);
        const double max = plugin.controller()->normalizedParamToPlain(id, 1.0);
        // Only one end of a ramp is handed over. With a range of 0 to 10, a ramp from 12 to 5
        // passes 12, and one from 5 to 12 passes 12 as its target. The change is added to the
        // score either way.
        Player::warnOutOfRange(spec.name, spec.from < min || spec.from > max ? spec.from : spec.to, min, max);
        // Uses the same sample rate and block size as activate and score.blocks below; the three
        // must agree for changes to land at the intended time.
        score.addParam(id, spec, options.sampleRate, options.block);
        return true;
    };
    for (const std::string& text : options.params)
        if (!addChange(text, false)) return fail(error);
    for (const std::string& text : options.ramps)
        if (!addChange(text, true)) return fail(error);
    if (!plugin.activate(options.sampleRate, static_cast<int32>(options.block), true)) return fail("activation failed");
    const RenderResult result = plugin.render(
        score.blocks(options.sampleRate, options.block, Player::tailOf(options).seconds), 0,
        Player::rungOut(options, score));
    // The state is saved only after rendering and deactivation, so it can include what the score's
    // parameter changes did.
    plugin.deactivate();
    // saveState is given no error string, so an empty error here means that the plug-in failed and
    // not the file write.
    if (!options.saveState.empty() &&
        (!plugin.saveState(state) || !StateFile::write(options.saveState, state, error)))
        return fail(error.empty() ? "the plug-in could not save its state" : error);
    if (!options.output.empty() && !Player::writeWav(options.output, result.channels, options.sampleRate, error))
        return fail(error);
    Player::printRendered(options, result, score, out);
    // Blocks with errors do not stop the output: the state, the WAV file and the summary are still
    // written, and only the exit status tells.
    return result.errorBlocks > 0 ? 1 : 0;
}

// --- bench ---

struct Side
{
    std::string name;
    bool vst3 = false;
    std::string path;
};

// One per side and case, kept across all repetitions so that each can lower the minimum. Infinity
// as the start lets the first measurement win.
struct Cost
{
    double cpu = std::numeric_limits<double>::infinity(); // us per second of audio, minimum
    double peak = 0.0;
    size_t sounded = 0; // CLAP: the held notes the plug-in kept sounding
};

// 64 value changes of automatable parameters in every timed block, at one plain value each.
void addParameterChanges(std::vector<BlockPlan>& blocks, size_t timedFrom, const std::vector<std::pair<uint32_t, double>>& values)
{
    // Blocks before timedFrom stay free of changes, so the untimed lead-in is the same as in the
    // plain held-note case.
    for (size_t b = timedFrom; b < blocks.size(); ++b)
        for (const auto& [id, value] : values)
        {
            clap_event_param_value e{};
            e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = id;
            e.note_id = -1;
            // In CLAP -1 is the wildcard: the change applies to the whole plug-in and not to one
            // note, port, channel or key.
            e.port_index = e.channel = e.key = -1;
            // Odd blocks add 0.001, so a default of 0.5 goes 0.5, 0.501, 0.5. Without the
            // alternation, a plug-in that skips unchanged values would do no work here.
            e.value = value + (b % 2 ? 1e-3 : 0.0);
            blocks[b].events.add(e.header);
        }
}

// Holds options and the audio thread by reference, so both must outlive it. The libraries stay
// open for the whole bench, which keeps loading out of the repetitions.
struct BenchRig
{
    const HostOptions& options;
    AudioThread& audio;
    ClapLibrary clap;
    Vst3Library vst3;
};

// Changeable parameters of the CLAP side, by id with a plain value inside their range; the VST3
// side uses the same ids (published parameters keep their id in both formats).
std::vector<std::pair<uint32_t, double>> changeable(BenchRig& rig)
{
    std::vector<std::pair<uint32_t, double>> values;
    PluginInstance plugin(rig.clap, rig.audio);
    if (!plugin.create()) return values;
    // Stepped parameters are left out because a change of 0.001 means nothing to them, and those
    // with an empty range because they cannot move.
    for (const ParamInfo& p : plugin.params())
        if ((p.flags & CLAP_PARAM_IS_AUTOMATABLE) && !(p.flags & CLAP_PARAM_IS_STEPPED) && p.max > p.min &&
            static_cast<int>(values.size()) < kParameterChangesPerBlock)
            values.emplace_back(p.id, p.def);
    return values;
}

// Runs one case once on a new instance, so no voices or smoothing are carried over from the run
// before. False means that creation, activation or a block failed, and the bench then stops.
bool repetition(BenchRig& rig, bool vst3, const std::vector<BlockPlan>& blocks, size_t timedFrom, uint32_t block,
                size_t notes, Cost& cost)
{
    RenderResult r;
    if (vst3)
    {
        Vst3Instance plugin(rig.vst3, rig.audio);
        if (!plugin.create() || !plugin.activate(kBenchRate, static_cast<int32>(block))) return false;
        r = plugin.render(blocks, timedFrom);
    }
    else
    {
        PluginInstance plugin(rig.clap, rig.audio);
        if (!plugin.create() || !plugin.activate(kBenchRate, block, block)) return false;
        // r.noteEnds is compared with the number of held keys: 16 keys and 4 ends leave 12
        // sounding. The min stops the unsigned subtraction from wrapping, so 20 ends would give 0.
        r = plugin.render(blocks, timedFrom);
        plugin.deactivate();
        // the notes the plug-in ended while they were held are those beyond the patch's voices
        cost.sounded = notes - std::min(notes, r.noteEnds.size());
    }
    // CPU time per second of held audio: 0.02 s spent on a hold of 4 s is 20000 us / 4 = 5000
    // us/s.
    cost.cpu = std::min(cost.cpu, r.processCpuSeconds * 1e6 / rig.options.hold);
    cost.peak = std::max(cost.peak, Player::measure(r.channels, kBenchRate).peak);
    return r.errorBlocks == 0;
}

int bench(const HostOptions& options, std::FILE* out)
{
    AudioThread audio;
    BenchRig rig{options, audio, {}, {}};
    // Either format may come first on the command line; the pair is sorted here so that side 0 is
    // always CLAP and side 1 always VST3.
    const std::string vst3Path = isVst3Bundle(options.plugin) ? options.plugin : options.compare;
    const std::string clapPath = isVst3Bundle(options.plugin) ? options.compare : options.plugin;
    if (clapPath.empty()) return fail("bench on a VST3 bundle compares it with a CLAP plug-in: --compare PLUGIN.clap");
    if (!rig.vst3.open(vst3Path)) return fail(rig.vst3.error());
    if (!rig.clap.open(clapPath)) return fail(rig.clap.error());
    if (!audio.pinToCore(options.core)) std::fprintf(out, "note: the audio thread could not be pinned to core %d\n", options.core);
    std::fprintf(out, "q3host bench %s vs %s: 48 kHz, notes held %.2f s, minimum of %d interleaved repetitions\n",
                 clapPath.c_str(), vst3Path.c_str(), options.hold, options.reps);
    const auto values = changeable(rig);
    for (uint32_t block : {64u, 256u})
    {
        const auto& sets = Benchmark::voiceSets();
        // Indexed by side, then case. The extra last case repeats set 2 with parameter changes.
        // The report reads cases 0 to 4 by number, so it relies on four voice sets: 0, 1, 8 and 16
        // notes.
        std::vector<std::vector<Cost>> cost(2, std::vector<Cost>(sets.size() + 1));
        for (size_t k = 0; k <= sets.size(); ++k)
        {
            size_t timedFrom = 0;
            const auto& keys = k < sets.size() ? sets[k] : sets[2];
            std::vector<BlockPlan> blocks = Benchmark::heldNotes(keys, block, options.hold, timedFrom);
            if (k == sets.size()) addParameterChanges(blocks, timedFrom, values);
            // Sides alternate inside each repetition, so a drift in clock speed or machine load
            // hits both formats alike.
            for (int rep = 0; rep < options.reps; ++rep)
                for (int side = 0; side < 2; ++side)
                    if (!repetition(rig, side == 1, blocks, timedFrom, block, keys.size(),
                                    cost[static_cast<size_t>(side)][k]))
                        return fail("a repetition failed");
        }
        // both formats play one patch: the voices that sounded are those the CLAP side's note ends tell
        const std::vector<double> voices = {static_cast<double>(cost[0][1].sounded),
                                            static_cast<double>(cost[0][2].sounded),
                                            static_cast<double>(cost[0][3].sounded)};
        for (int side = 0; side < 2; ++side)
        {
            const auto& c = cost[static_cast<size_t>(side)];
            // Costs are set against sounding voices, not keys: if a patch stops at 8 voices, the
            // 16-note case counts as 8. Case 0 stays out, as it is reported as the fixed cost.
            const double perVoice = Benchmark::marginalCost(voices, {c[1].cpu, c[2].cpu, c[3].cpu});
            std::fprintf(out,
                         "%s block %u: fixed %.0f us/s; 1/8/16 notes (%.0f/%.0f/%.0f voices) %.0f/%.0f/%.0f us/s; "
                         "%.1f us per voice-second; 8 notes with %zu parameter changes per block %.0f us/s\n",
                         side ? "VST3" : "CLAP", block, c[0].cpu, voices[0], voices[1], voices[2], c[1].cpu, c[2].cpu,
                         c[3].cpu, perVoice, values.size(), c[4].cpu);
        }
        const auto& a = cost[0];
        const auto& b = cost[1];
        const double pa = Benchmark::marginalCost(voices, {a[1].cpu, a[2].cpu, a[3].cpu});
        const double pb = Benchmark::marginalCost(voices, {b[1].cpu, b[2].cpu, b[3].cpu});
        // Positive means that VST3 costs more: 11 us against 10 us per voice-second prints +10.0
        // %.
        std::fprintf(out, "block %u: VST3/CLAP per voice-second %+.1f %%, fixed cost %+.1f %%, parameter block %+.1f %%\n",
                     block, 100.0 * (pb / pa - 1.0), 100.0 * (b[0].cpu / a[0].cpu - 1.0), 100.0 * (b[4].cpu / a[4].cpu - 1.0));
    }
    return 0;
}

} // namespace

// Names are compared in turn and whatever is left runs bench, so a new command needs its own line
// above the last return.
int Vst3Commands::run(const HostOptions& options, std::FILE* out)
{
    if (options.command == "info") return info(options, out);
    if (options.command == "play") return play(options, out);
    if (options.command == "check") return Vst3Checks::run(options, out);
    if (options.command == "gui") return GuiCommand::runVst3(options, out);
    return bench(options, out);
}

} // namespace q3host
