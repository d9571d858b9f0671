/* Conformance group: parameters. A fresh instance holds every reported default; every info
   record is complete (unique valid ids, UTF-8 names, finite min <= default <= max), every value is
   readable and inside its range, unknown ids and indices are refused; at the default, the limits
   and random values value-to-text answers a non-empty text that text-to-value reads back to a
   value showing the same text; and params.flush sets values while the plug-in is not processing
   (inactive, then active). */
#pragma once

#include "q3host/Check/CheckRecorder.h"

namespace q3host
{

class ParamChecks
{
  public:
    static void run(CheckContext& c);
    // A value for p away from its default: the middle for a stepped parameter, else 37 % up.
    static double testValue(const ParamInfo& p, double position = 0.37);
};

} // namespace q3host
