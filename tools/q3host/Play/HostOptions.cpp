/*
 * Turns the command line into a HostOptions and builds the usage text. parse looks each option up
 * in a map from its name to a small function that reads the value, checks it and stores it in the
 * matching field; switches without a value are handled apart, before the lookup. The first bad
 * argument ends the parse with a message in error, and out is then only partly filled. The usage
 * table also serves as the list of known commands.
 */
#include "q3host/Play/HostOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace q3host
{

namespace
{

// Succeeds only when the number takes up the whole text: "48000" is read, while "48000Hz" stops at
// the H and is refused. std::from_chars ignores the locale and accepts neither leading blanks nor
// a plus sign, and for an unsigned T no minus sign either. A number too large for T comes back as
// an error instead of wrapping.
template <typename T> bool readValue(const char* text, T& out)
{
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, out);
    // std::from_chars also reads "inf" and "nan", which are refused here.
    if constexpr (std::is_floating_point_v<T>)
        return ec == std::errc() && at == end && std::isfinite(out);
    else
        return ec == std::errc() && at == end;
}

// Makes a reader for a number from min to max, both included. It reads straight into field, so a
// number out of range is refused but already stored; field counts only if parse succeeds. The
// result holds a reference to field and must not outlive it. T has to be the same for all three
// arguments, which is why some callers name it.
template <typename T> std::function<bool(const char*)> number(T& field, T min, T max)
{
    return [&field, min, max](const char* text)
    { return readValue(text, field) && field >= min && field <= max; };
}

// Unlike number, this reads into a local first, so field stays unset unless the value is accepted.
// That keeps an option given as 0 distinct from one that was not given.
std::function<bool(const char*)> optionalNumber(std::optional<double>& field, double min, double max)
{
    return [&field, min, max](const char* text)
    {
        double value = 0.0;
        if (!readValue(text, value) || value < min || value > max) return false;
        field = value;
        return true;
    };
}

// An empty argument is refused. When the option is repeated, the last text replaces the earlier
// ones.
std::function<bool(const char*)> text(std::string& field)
{
    return [&field](const char* t)
    {
        field = t;
        return !field.empty();
    };
}

// Appends, so a repeated option collects its values in command-line order. The text is not
// examined here, and a malformed note or parameter therefore passes parse.
std::function<bool(const char*)> list(std::vector<std::string>& field)
{
    return [&field](const char* t)
    {
        field.emplace_back(t);
        return true;
    };
}

} // namespace

namespace
{

// Each command's lines of the usage, in the order the whole usage lists them.
constexpr struct
{
    // isCommand accepts exactly the names in this column, so parse refuses a new command until it
    // has an entry here.
    const char* command;
    // Each text ends in a newline of its own, because usageOf joins them without a separator.
    const char* lines;
} kUsage[] = {
    {"info", "  q3host info  PLUGIN [--id ID] [--params] [--log]\n"
             "      what the plug-in declares: descriptor, ports, latency, parameter count\n"
             "      --params  every parameter: id, \"module/name\", range, default and value now\n"},
    {"play", "  q3host play  PLUGIN [-o OUT.wav] [--note NOTE]... [--notes LIST] [--midi FILE.mid]\n"
             "               [--param NAME=VALUE[@SECONDS]]... [--ramp NAME=FROM:TO@START:END]...\n"
             "               [--load-state FILE] [--save-state FILE] [--rate HZ] [--block FRAMES]\n"
             "               [--tail SECONDS [--until-silent]] [--lanes N] [--log]\n"
             "      renders offline into OUT.wav (48 kHz 32-bit float); without -o it only measures\n"
             "      NOTE      KEY[:START[:LENGTH[:VELOCITY[:off|choke]]]], seconds, velocity 0..1;\n"
             "                :off (the default) releases the note at its end, :choke ends it at once\n"
             "      LIST      notes separated by blanks or commas: \"60:0:1 64:0.5:1\"\n"
             "      NAME      a parameter id, name or \"module/name\" (q3host info --params lists them);\n"
             "                a value outside the parameter's range is warned about\n"
             "      --tail    seconds rendered after the last event; without it the release is\n"
             "                rendered until it falls below -90 dBFS, 10 s at most, and the output\n"
             "                says where the tail ended; --until-silent makes --tail SECONDS that longest\n"
             "      --lanes   offers the plug-in a host thread pool of N lanes (the audio thread and\n"
             "                N - 1 workers); without it no pool is offered\n"},
    {"check", "  q3host check PLUGIN [--seed N] [--instances N] [--id ID] [--host-name] [--compare PLUGIN.clap]\n"
              "      the conformance checks strict hosts make; the status is 0 when all pass\n"
              "      --seed, --instances  the random parameter values' seed; the instances made at once\n"
              "      --host-name  VST3: instances made for several host names offer or withhold the\n"
              "                   program list and program parameter as the plug-in promises each\n"
              "      --compare    VST3: each parameter's default against the CLAP plug-in's parameter\n"
              "                   of the same id, and that every CLAP parameter has a VST3 twin\n"},
    {"bench", "  q3host bench PLUGIN [--set NAME=VALUE]... [--load-state FILE] [--reps N] [--hold SECONDS]\n"
              "               [--core N] [--lanes N] [--own-workers] [--compare OTHER_PLUGIN]\n"
              "      the CPU cost of 0, 1, 8 and 16 held notes, and how many voices sounded\n"
              "      --set        a parameter value (a number or the plug-in's text for it)\n"
              "      --reps, --hold  repetitions (the minimum counts) and the seconds each holds its notes\n"
              "      --core       the core the audio thread is pinned to\n"
              "      --lanes      the 16 notes again with a host thread pool of N lanes\n"
              "      --own-workers  the 16 notes again with no pool, on the plug-in's own worker threads\n"
              "      --compare    a second plug-in measured interleaved with the first\n"},
    {"gui", "  q3host gui   PLUGIN [--screenshot OUT.png] [--seconds N] [--session FILE] [--print-params]\n"
            "               [--load-state FILE] [--save-state FILE] [--notes LIST] [--record OUT.wav] [--timings]\n"
            "      opens the editor in a window of its own (needs an X display) while the plug-in plays\n"
            "      in real time, silently or into OUT.wav with --record; --notes as for play\n"
            "      --seconds    how long the editor stays open without a session (1 s)\n"
            "      --session    steps played on the editor with XTest, one a line; a session's shots\n"
            "                   are saved relative to the current folder\n"
            "      --print-params  every parameter's value afterwards, then the gestures and values\n"
            "                   each edited parameter sent\n"
            "      --timings    the first frame's time, the host's idle share of a core, the close\n"},
};

constexpr const char* kUsageHead = "usage:\n";
constexpr const char* kUsageTail =
    "  PLUGIN is a .clap file or a .vst3 bundle\n"
    "      --id ID        the plug-in of that id in a file that holds several\n"
    "      --log          prints what the plug-in logged to the host\n"
    "      --no-run-loop  VST3: the host offers no run loop (IRunLoop), as some hosts do\n";

// An empty command selects every entry. An unknown one matches none and yields just the head and
// the tail.
std::string usageOf(const std::string& command)
{
    std::string text = kUsageHead;
    for (const auto& u : kUsage)
        if (command.empty() || command == u.command) text += u.lines;
    return text + kUsageTail;
}

} // namespace

const char* HostOptions::usage()
{
    // Static, so the returned pointer stays valid after the call; the text is built once, on first
    // use.
    static const std::string whole = usageOf({});
    return whole.c_str();
}

bool HostOptions::isCommand(const std::string& command)
{
    for (const auto& u : kUsage)
        if (command == u.command) return true;
    return false;
}

std::string HostOptions::usage(const std::string& command)
{
    return usageOf(command);
}

// Expects the command in argv[1] and the plug-in in argv[2], with the options after them. Whether
// an option suits the command is not checked: "info" with "--reps 5" parses and sets reps.
bool HostOptions::parse(int argc, const char* const* argv, HostOptions& out, std::string& error)
{
    // Clears whatever an earlier parse left, which matters most for the lists, as their options
    // only append.
    out = HostOptions{};
    if (argc < 3)
    {
        error = "a command and a plug-in file are needed";
        return false;
    }
    out.command = argv[1];
    out.plugin = argv[2];
    if (!isCommand(out.command))
    {
        error = "unknown command \"" + out.command + "\"";
        return false;
    }
    // Each entry is bound to a field of out by reference, so the map is local to this call. Two
    // names may share a field: --note and --notes fill one list, as do --param and --set, and
    // their values stay in the order given.
    const std::map<std::string, std::function<bool(const char*)>> options = {
        {"--id", text(out.pluginId)},
        {"--compare", text(out.compare)},
        {"-o", text(out.output)},
        {"--midi", text(out.midi)},
        {"--load-state", text(out.loadState)},
        {"--save-state", text(out.saveState)},
        {"--note", list(out.notes)},
        {"--notes", list(out.notes)},
        {"--param", list(out.params)},
        {"--set", list(out.params)},
        {"--ramp", list(out.ramps)},
        {"--rate", number(out.sampleRate, 8000.0, 768000.0)},
        {"--block", number<uint32_t>(out.block, 1, 8192)},
        {"--tail", optionalNumber(out.tail, 0.0, 60.0)},
        {"--seed", number<uint64_t>(out.seed, 0, UINT64_MAX)},
        {"--instances", number(out.instances, 1, 1000)},
        {"--reps", number(out.reps, 1, 1000)},
        {"--hold", number(out.hold, 0.01, 600.0)},
        {"--core", number(out.core, 0, 1023)},
        {"--lanes", number(out.lanes, 1, 64)},
        {"--screenshot", text(out.screenshot)},
        {"--seconds", number(out.seconds, 0.0, 600.0)},
        {"--session", text(out.session)},
        {"--record", text(out.record)},
    };
    for (int i = 3; i < argc; ++i)
    {
        const std::string name = argv[i];
        // Switches that take no value. The names tested here and the chain below must be kept in
        // step: the chain's last arm has no test of its own, so a name added only here would set
        // withholdRunLoop. The conditional yields the field itself, which works because its arms
        // are all lvalues of the same type.
        if (name == "--params" || name == "--log" || name == "--host-name" || name == "--no-run-loop" ||
            name == "--until-silent" || name == "--print-params" || name == "--timings" ||
            name == "--own-workers")
        {
            (name == "--log"            ? out.showLog
             : name == "--params"       ? out.listParams
             : name == "--host-name"    ? out.hostNameCheck
             : name == "--until-silent" ? out.untilSilent
             : name == "--print-params" ? out.printParams
             : name == "--timings"      ? out.timings
             : name == "--own-workers"  ? out.ownWorkers
                                        : out.withholdRunLoop) = true;
            continue;
        }
        // Remembers that --lanes was given even if its value equals the default, and stays true
        // through the options that follow.
        out.lanesGiven = out.lanesGiven || name == "--lanes";
        const auto option = options.find(name);
        if (option == options.end())
        {
            error = "unknown option \"" + name + "\"";
            return false;
        }
        // Catches an option that stands last on the line, before argv is read past its end.
        if (i + 1 >= argc)
        {
            error = name + " needs a value";
            return false;
        }
        // Steps onto the value, and the loop's own step then moves past it: with "--rate" at 3 and
        // "48000" at 4, the next name is read at 5. The value is taken whatever it looks like, so
        // "-o --log" names an output file "--log". The message below can use argv[i] because i
        // already stands on the value.
        if (!option->second(argv[++i]))
        {
            error = "bad value \"" + std::string(argv[i]) + "\" for " + name;
            return false;
        }
    }
    return true;
}

} // namespace q3host
