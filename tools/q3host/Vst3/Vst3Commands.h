/* q3host's commands on a VST3 bundle: info, play (the score through the bundle, state loaded
   before and saved after), check (Vst3Checks) and bench. bench with --compare measures a CLAP
   plug-in and a VST3 bundle interleaved, repetition by repetition, with the CLAP bench's protocol
   (48 kHz, blocks of 64 and 256 frames, 0/1/8/16 held notes, minimum over --reps), and adds a
   case of 64 parameter changes in every block. */
#pragma once

#include "q3host/Play/HostOptions.h"

#include <cstdio>

namespace q3host
{

class Vst3Commands
{
  public:
    static int run(const HostOptions& options, std::FILE* out);
};

} // namespace q3host
