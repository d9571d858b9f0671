/* q3host's command line:
     q3host info  PLUGIN [--id ID] [--params] [--log]
     q3host play  PLUGIN [-o OUT.wav] [--note SPEC]... [--notes LIST] [--midi FILE] [--param SPEC]...
                  [--ramp SPEC]... [--load-state FILE] [--save-state FILE] [--rate HZ] [--block N]
                  [--tail SECONDS] [--until-silent] [--id ID] [--log]
     q3host check PLUGIN [--seed N] [--instances N] [--id ID] [--host-name] [--compare PLUGIN.clap]
     q3host bench PLUGIN [--set SPEC]... [--load-state FILE] [--reps N] [--hold SECONDS] [--core N]
                  [--lanes N] [--own-workers] [--id ID] [--compare OTHER_PLUGIN]
     q3host gui   PLUGIN [--screenshot OUT.png] [--seconds N] [--session FILE] [--print-params]
                  [--load-state FILE] [--save-state FILE] [--notes LIST] [--record OUT.wav] [--id ID]
                  [--timings]
   PLUGIN is a .clap file or a .vst3 bundle. The SPEC forms are Score's; --log prints what the
   plug-in logged; without --tail the tail ends once it falls below -90 dBFS (10 s at most), and
   --until-silent makes a given --tail such a longest tail; --host-name adds the VST3 host-name checks; --no-run-loop withholds the VST3
   host's run loop; --own-workers makes bench measure its several lanes with no thread pool offered,
   on the plug-in's own worker threads; --compare benchmarks a second plug-in interleaved with the
   first, and in a VST3 check compares each parameter's default with the CLAP plug-in's. */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace q3host
{

struct HostOptions
{
    std::string command;
    std::string plugin;
    std::string pluginId;
    std::string compare; // bench: a second plug-in measured interleaved with the first
    std::string output;
    std::string midi;
    std::string loadState;
    std::string saveState;
    std::vector<std::string> notes;
    std::vector<std::string> params;
    std::vector<std::string> ramps;
    bool listParams = false;
    bool showLog = false;
    bool hostNameCheck = false;   // check: the VST3 host-name rule
    bool withholdRunLoop = false; // VST3: the host context answers no IRunLoop
    bool untilSilent = false;     // play: the tail ends early once it has rung out
    double sampleRate = 48000.0;
    uint32_t block = 256;
    // play: seconds after the score; none: until the sound falls below -90 dBFS, at most 10 s
    std::optional<double> tail;
    uint64_t seed = 1;
    int instances = 8;
    int reps = 20;
    double hold = 10.0;
    int core = 0;
    int lanes = 4;
    bool lanesGiven = false; // play offers a thread pool only when --lanes was given
    bool ownWorkers = false; // bench: the several lanes without a pool, on the plug-in's own threads
    std::string screenshot;   // gui: the frame's picture
    double seconds = 1.0;     // gui: how long the editor stays open (without a session)
    std::string session;      // gui: steps played on the editor (GuiSession.h)
    std::string record;       // gui: the live audio's WAV file
    bool printParams =
        false; // gui: every parameter's value once the editor closes, then the edits the host saw
    bool timings = false; // gui: the first frame, the idle share of a core and the close (GuiTimings.h)

    // false with error set for an unknown command or option, a missing value or a bad number
    static bool parse(int argc, const char* const* argv, HostOptions& out, std::string& error);
    static const char* usage();
    // One command's lines of the usage ("usage:" and the closing note around them).
    static std::string usage(const std::string& command);
    static bool isCommand(const std::string& command);
};

} // namespace q3host
