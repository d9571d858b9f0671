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

template <typename T> bool readValue(const char* text, T& out)
{
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, out);
    if constexpr (std::is_floating_point_v<T>)
        return ec == std::errc() && at == end && std::isfinite(out);
    else
        return ec == std::errc() && at == end;
}

template <typename T> std::function<bool(const char*)> number(T& field, T min, T max)
{
    return [&field, min, max](const char* text)
    { return readValue(text, field) && field >= min && field <= max; };
}

std::function<bool(const char*)> text(std::string& field)
{
    return [&field](const char* t)
    {
        field = t;
        return !field.empty();
    };
}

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
    const char* command;
    const char* lines;
} kUsage[] = {
    {"info", "  q3host info  PLUGIN [--id ID] [--params] [--log]\n"},
    {"play", "  q3host play  PLUGIN [-o OUT.wav] [--note KEY[:START[:LENGTH[:VELOCITY[:off|choke]]]]]...\n"
             "               [--notes LIST] [--midi FILE.mid] [--param NAME=VALUE[@SECONDS]]...\n"
             "               [--ramp NAME=FROM:TO@START:END]... [--load-state FILE] [--save-state FILE]\n"
             "               [--rate HZ] [--block FRAMES] [--tail SECONDS [--until-silent]] [--log]\n"
             "               [--lanes N]\n"
             "               without -o the sound is measured and no file is written\n"},
    {"check", "  q3host check PLUGIN [--seed N] [--instances N] [--id ID] [--host-name] [--compare "
              "PLUGIN.clap]\n"},
    {"bench", "  q3host bench PLUGIN [--set NAME=VALUE]... [--load-state FILE] [--reps N] [--hold SECONDS]\n"
              "               [--core N] [--lanes N] [--own-workers] [--compare OTHER_PLUGIN]\n"},
    {"gui", "  q3host gui   PLUGIN [--screenshot OUT.png] [--seconds N] [--session FILE] [--print-params]\n"
            "               [--load-state FILE] [--save-state FILE] [--notes LIST] [--record OUT.wav] [--timings]\n"
            "               the editor plays the plug-in's audio in real time (to OUT.wav with --record);\n"
            "               a session's shots are saved relative to the current folder\n"},
};

constexpr const char* kUsageHead = "usage:\n";
constexpr const char* kUsageTail =
    "  PLUGIN is a .clap file or a .vst3 bundle; --no-run-loop withholds a VST3 host's run loop\n";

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

bool HostOptions::parse(int argc, const char* const* argv, HostOptions& out, std::string& error)
{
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
        {"--tail", number(out.tail, 0.0, 60.0)},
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
        out.lanesGiven = out.lanesGiven || name == "--lanes";
        const auto option = options.find(name);
        if (option == options.end())
        {
            error = "unknown option \"" + name + "\"";
            return false;
        }
        if (i + 1 >= argc)
        {
            error = name + " needs a value";
            return false;
        }
        if (!option->second(argv[++i]))
        {
            error = "bad value \"" + std::string(argv[i]) + "\" for " + name;
            return false;
        }
    }
    return true;
}

} // namespace q3host
