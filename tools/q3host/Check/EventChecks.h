/* Conformance group: random event streams. Blocks of random length carry note-on/off/choke,
   parameter values and modulation, note expressions, MIDI and transport events at random times,
   with channels, keys, ports and parameter ids partly out of range and some parameter values out of
   range or NaN, once with a transport in every block and once without; every output sample must be
   finite and bounded, and no block may answer an error. */
#pragma once

#include "q3host/Check/CheckRecorder.h"

namespace q3host
{

class EventChecks
{
  public:
    static void run(CheckContext& c);
    // The random stream itself, for the fuzz-like tests: blocks of 1 .. maxFrames frames.
    static std::vector<BlockPlan> randomBlocks(std::mt19937_64& random, const std::vector<ParamInfo>& params,
                                               int blocks, uint32_t maxFrames, bool transport);
};

} // namespace q3host
