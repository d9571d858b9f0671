/* `q3host bench`: the cost of voices through the plug-in's CLAP entry. At 48 kHz, in blocks of 64
   and 256 frames, it holds 0, 1, 8 and 16 notes (keys 60; 48 52 55 59 60 64 67 71; 36 40 43 47 48
   52 55 59 60 64 67 71 72 76 79 83) for --hold seconds on the audio thread pinned to --core, each
   repetition on a fresh instance after 0.25 s of silence, and times the process calls with the
   thread's CPU clock; the minimum over --reps repetitions counts. It prints the fixed cost (no
   notes), the marginal cost in microseconds of CPU per voice-second fitted over the voices that
   sounded (a patch of 8 voices ends the oldest of 16 held notes: the note ends it sends tell how
   many sounded, and the lines say so), and the 16-note share of one core. With --lanes above 1 it
   repeats the 16 notes with the host's thread pool offered (--own-workers: on the plug-in's own
   workers), one repetition in turn with each of the one-lane 16 notes, so that the machine's
   drifting speed weighs on both alike, and reports whether the plug-in used it and the wall-clock
   speed-up. The
   pool's lanes and the plug-in's own workers start on the host's other cores, never on --core
   (q3host's main thread leaves that core before it makes an instance). First
   it reports the resident memory one instance adds after create and activate, and a second. The
   voice is whatever --load-state and --set make of the plug-in's patch. With --compare another
   .clap gets the same patch and every figure, one repetition of each plug-in in turn, so that the
   machine's drifting speed weighs on both alike; each line then begins with its plug-in's file. */
#pragma once

#include "q3host/Play/HostOptions.h"

#include "q3host/Clap/PluginInstance.h"

#include <cstdio>
#include <vector>

namespace q3host
{

class Benchmark
{
  public:
    static int run(const HostOptions& options, std::FILE* out);
    // The protocol's blocks at 48 kHz: kWarmUpSeconds of silence (timedFrom: the first timed
    // block), then the keys held for hold seconds.
    static std::vector<BlockPlan> heldNotes(const std::vector<int16_t>& keys, uint32_t block, double hold,
                                            size_t& timedFrom);
    // Least-squares slope of cost over voice count.
    static double marginalCost(const std::vector<double>& voices, const std::vector<double>& cost);
    static const std::vector<std::vector<int16_t>>& voiceSets(); // 0, 1, 8 and 16 keys
};

} // namespace q3host
