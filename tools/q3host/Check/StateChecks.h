/* Conformance group: state. Values set through flush are saved twice to identical bytes; the saved
   state loads into a fresh instance with every parameter value equal and saves there to the same
   bytes; an empty, a random and a cut stream are refused and change nothing; random and truncated
   streams leave an instance that still reads its values and plays; a stream that fails mid-read is
   refused and a stream that refuses writes fails the save. */
#pragma once

#include "q3host/Check/CheckRecorder.h"

namespace q3host
{

class StateChecks
{
  public:
    static void run(CheckContext& c);
};

} // namespace q3host
