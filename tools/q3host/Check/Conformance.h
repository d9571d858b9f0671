/* `q3host check`: exercises a plug-in the way strict CLAP hosts and conformance validators do and
   reports each failed check, then how many ran, passed and failed. The groups, in order: entry and
   factory, descriptors, wrong ids, lifecycle, activation at 44.1/48/96 kHz with blocks of 1 to
   4096 frames, thread discipline, random event streams (with and without transport), parameter
   information and text round trips and flush, state (reproducible bytes, reload into a fresh
   instance, random and truncated streams, failing streams), audio, configurable and note ports,
   then instances as hosts make them (quiet scanning, stable extensions, every sample rate, note
   ends). Host notifications are legal only for extensions the plug-in offers. What the plug-in
   writes to the standard error stream is kept out of the report and read by the checks. A group
   that cannot run (no instance) counts as one failed check. Random choices come from --seed. */
#pragma once

#include "q3host/Play/HostOptions.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace q3host
{

struct CheckReport
{
    int ran = 0;
    int passed = 0;
    int failed = 0;
    std::vector<std::string> failures; // "check: detail"

    // "q3host check PLUGIN: N checks ran, P passed, F failed", the same for either format; the
    // process status: 0 when none failed.
    int printSummary(const std::string& plugin, std::FILE* out) const;
};

class Conformance
{
  public:
    // Runs every check; failures are printed to out as they happen, the totals last.
    static CheckReport check(const HostOptions& options, std::FILE* out);
    // The check command: exit status 0 when every check passed.
    static int run(const HostOptions& options, std::FILE* out);
};

} // namespace q3host
