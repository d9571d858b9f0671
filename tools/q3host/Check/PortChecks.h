/* Conformance group: audio and note ports. Every port answers its info; ids are unique per
   direction; names are UTF-8; channel counts match the port types; in-place pairs name a port of
   the other direction; the main port is index 0; indices past the count are refused; an instrument
   has an audio output and a note input; note ports name a preferred dialect they support. */
#pragma once

#include "q3host/Check/CheckRecorder.h"

namespace q3host
{

class PortChecks
{
  public:
    static void run(CheckContext& c);
};

} // namespace q3host
