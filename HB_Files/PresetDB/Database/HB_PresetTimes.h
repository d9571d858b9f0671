#pragma once
/* Timing lines of the preset databases: "%.2f:%s in %.4f sec.", the first number counting from
   one start time shared by every preset database of the process, set again at every open and
   every scan start. */

namespace HB_Presets
{

void markStartTime();
double nowSeconds(); // steady clock, for a step's own start
double secondsSinceStart();
// Logs the step's line; `stepStart` is a reading of nowSeconds taken when the step began.
void logTiming(const char* step, double stepStart);

} // namespace HB_Presets
