/* Conformance group: instances as hosts make them. Scanning (create, init, destroy with the
   user's folders pointed at an empty temporary folder) writes nothing; get_extension answers the
   same before and after activation; activation at every rate a host may pick (8 to 384 kHz)
   logs no failure and renders finite output; in a plug-in that sends note-end events at all,
   every note the host starts ends with one that carries its note id, port, channel and key,
   however it ends (its note-off, a note-off for its channel, a wildcard note-off, a steal). */
#pragma once

#include "q3host/Check/CheckRecorder.h"

namespace q3host
{

class PluginLog;

class InstanceChecks
{
  public:
    static void run(CheckContext& c, const PluginLog& log);
};

} // namespace q3host
