/* Conformance group: parameters. Every info record is complete (unique valid ids, UTF-8 names,
   finite min <= default <= max), every value is readable and inside its range, unknown ids and
   indices are refused, value-to-text works everywhere and the texts that text-to-value reads come
   back the same, and params.flush sets values while the plug-in is not processing (inactive, then
   active). */
#pragma once

#include "q3host/CheckRecorder.h"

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
