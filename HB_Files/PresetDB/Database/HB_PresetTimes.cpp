/*
 * Measures and logs the steps of the preset databases against one start time for the process. The
 * start is atomic since several threads set and read it; until markStartTime runs it is 0, and
 * elapsed times count from the steady clock's own epoch.
 */
#include "PresetDB/Database/HB_PresetTimes.h"

#include "Core/Log/HB_STD_Log.h"

#include <atomic>
#include <chrono>

namespace HB_Presets
{

namespace
{
std::atomic<double> sStartSeconds{0.0}; // written by the GUI and scan threads of any database
} // namespace

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void markStartTime()
{
    sStartSeconds = nowSeconds();
}

double secondsSinceStart()
{
    return nowSeconds() - sStartSeconds.load();
}

void logTiming(const char* step, double stepStart)
{
    const double now = nowSeconds();
    HB_STD::debugPrint("%.2f:%s in %.4f sec.", now - sStartSeconds.load(), step, now - stepStart);
}

} // namespace HB_Presets
