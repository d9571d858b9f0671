/* q3host's info and play commands: print what a plug-in declares, and render a score (notes,
   a MIDI file, parameter values and ramps) through it into a 32-bit float WAV, with state loaded
   before and saved after. Each answers the process exit status and prints its own errors. */
#pragma once

#include "q3host/Play/HostOptions.h"
#include "q3host/Clap/PluginInstance.h"
#include "q3host/Play/Score.h"

#include <cstdio>
#include <string>
#include <vector>

namespace q3host
{

struct Loudness
{
    double seconds = 0.0;
    double peak = 0.0;
    double rms = 0.0; // over every channel
};

class Player
{
  public:
    static int info(const HostOptions& options, std::FILE* out);
    static int play(const HostOptions& options, std::FILE* out);

    static Loudness measure(const std::vector<std::vector<float>>& channels, double sampleRate);
    // Adds the options' notes, MIDI file and parameter changes to score; false with error set.
    static bool buildScore(const HostOptions& options, const PluginInstance& plugin, Score& score,
                           std::string& error);
    // A warning on stderr for a value outside the parameter's range: the plug-in will not play it as given.
    static void warnOutOfRange(const std::string& name, double value, double min, double max);
    static void warnOutOfRange(const PluginInstance& plugin, clap_id id, const ParamSpec& spec);
    // A parameter's id from a number or a name; CLAP_INVALID_ID when none matches.
    static clap_id resolveParam(const PluginInstance& plugin, const std::string& name);
    // Creates the instance, loads the state file, builds the score and activates; false with error set.
    static bool prepare(const HostOptions& options, PluginInstance& plugin, std::vector<uint8_t>& state,
                        Score& score, std::string& error);
    // The tail after the score: --tail alone fixes it; without --tail, or with --until-silent, it
    // runs in 50 ms steps until a step peaks below -90 dBFS, at most --tail (10 s without one).
    struct Tail
    {
        double seconds = 0.0;
        bool untilSilent = false;
    };
    static Tail tailOf(const HostOptions& options);
    // The render's stop once the sound has rung out; none for a fixed tail.
    static PluginInstance::EnoughRendered rungOut(const HostOptions& options, const Score& score);
    // "rendered ..." with length, peak and RMS, then how the tail ended.
    static void printRendered(const HostOptions& options, const RenderResult& result, const Score& score,
                              std::FILE* out);
    // The plug-in's log lines, when the options ask for them.
    static void printLog(const HostOptions& options, PluginInstance& plugin, std::FILE* out);
    static bool writeWav(const std::string& path, const std::vector<std::vector<float>>& channels,
                         double sampleRate, std::string& error);
};

} // namespace q3host
