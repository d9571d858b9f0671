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
    // A parameter's id from a number or a name; CLAP_INVALID_ID when none matches.
    static clap_id resolveParam(const PluginInstance& plugin, const std::string& name);
    // Creates the instance, loads the state file, builds the score and activates; false with error set.
    static bool prepare(const HostOptions& options, PluginInstance& plugin, std::vector<uint8_t>& state,
                        Score& score, std::string& error);
    // The score, then its tail in 50 ms steps until the last step peaks below -90 dBFS or the
    // options' tail is spent.
    static RenderResult renderUntilSilent(const HostOptions& options, PluginInstance& plugin, const Score& score);
    // The plug-in's log lines, when the options ask for them.
    static void printLog(const HostOptions& options, PluginInstance& plugin, std::FILE* out);
    static bool writeWav(const std::string& path, const std::vector<std::vector<float>>& channels,
                         double sampleRate, std::string& error);
};

} // namespace q3host
