/* `q3host check BUNDLE.vst3`: exercises a VST3 bundle as Linux hosts and validators do and reports
   each failed check, then how many ran, passed and failed. Groups, in order: module entry and
   factory, class infos, unknown ids, lifecycle, interfaces from one object, bus negotiation,
   set-up at 44.1/48/96 kHz with blocks of 1 to 4096, random processing on the audio thread,
   state (reproducible bytes, reload, random, truncated and failing streams), parameter infos and
   round trips, with --host-name both sides of the host-name rule, and with --compare
   PLUGIN.clap each parameter's default against the CLAP plug-in's. */
#pragma once

#include "q3host/Check/Conformance.h"
#include "q3host/Play/HostOptions.h"

#include <cstdio>

namespace q3host
{

class Vst3Checks
{
  public:
    static CheckReport check(const HostOptions& options, std::FILE* out);
    static int run(const HostOptions& options, std::FILE* out);
};

} // namespace q3host
