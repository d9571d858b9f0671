/*
 * Measures an editor from the host's loop in three phases: until the first painted frame, while it
 * idles, and during its close. Call step once per loop turn, then beforeClose and afterClose
 * around the close, then print. All of them do nothing when timings are off, and a figure whose
 * phase was not reached prints as -1.
 */
#include "q3host/Gui/GuiTimings.h"

#include "Platform/x11/X11Window.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace q3host
{

namespace
{

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds since this process started, from its start time in /proc (in clock ticks since boot).
double secondsSinceLaunch()
{
    std::ifstream stat("/proc/self/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')'); // the command name may hold blanks
    if (close == std::string::npos) return 0.0;
    // Skips ") ", so the text starts at field 3. Reading 19 fields leaves the stream at field 22,
    // the start time.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22; ++i) // fields 3 to 21
        fields >> field;
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return 0.0;
    // Both values count from boot: 12345 ticks at 100 a second are 123.45 s.
    return seconds(CLOCK_BOOTTIME) - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The editor has painted once a few rows across the frame are no longer one plain colour.
bool framePainted(x11::Window& frame)
{
    for (int row : {frame.height() / 4, frame.height() / 2, frame.height() * 3 / 4})
    {
        // Each row is compared with its own first pixel. An empty row counts as unpainted, and
        // front() is not reached for it.
        const std::vector<uint32_t> pixels = frame.readPixels({0, row, frame.width(), 1});
        if (std::any_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels.front(); })) return true;
    }
    return false;
}

} // namespace

void GuiTimings::step(x11::Window& frame)
{
    if (!mOn) return;
    if (mFirstFrameMs < 0.0)
    {
        if (!framePainted(frame)) return;
        mFirstFrameMs = secondsSinceLaunch() * 1e3;
        mFirstFrame = Clock::now();
        return;
    }
    if (!mIdleStarted && Clock::now() - mFirstFrame >= std::chrono::duration<double>(kSettleSeconds))
    {
        mIdleStarted = true;
        mIdleCpuStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
        // This clock belongs to the calling thread, so step and beforeClose must run on the same
        // one.
        mIdleThreadCpuStart = seconds(CLOCK_THREAD_CPUTIME_ID);
        mIdleStart = Clock::now();
    }
}

void GuiTimings::beforeClose()
{
    if (!mOn) return;
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = std::chrono::duration<double>(Clock::now() - mIdleStart).count();
    // An editor closed before the idle phase began keeps -1. Otherwise 0.05 s of CPU over 2 s
    // gives 2.5 %.
    if (mIdleStarted && wall > 0.0)
    {
        mIdlePercent = 100.0 * (cpu - mIdleCpuStart) / wall;
        mIdleThreadPercent = 100.0 * (seconds(CLOCK_THREAD_CPUTIME_ID) - mIdleThreadCpuStart) / wall;
    }
    mCloseCpuStart = cpu;
    mCloseStart = Clock::now();
}

void GuiTimings::afterClose()
{
    if (!mOn) return;
    mCloseCpuMs = (seconds(CLOCK_PROCESS_CPUTIME_ID) - mCloseCpuStart) * 1e3;
    mCloseWallMs = std::chrono::duration<double>(Clock::now() - mCloseStart).count() * 1e3;
}

void GuiTimings::print(std::FILE* out) const
{
    if (!mOn) return;
    std::fprintf(out,
                 "q3host gui timings: first frame %.0f ms after launch, idle %.2f %% of a core (%.2f %% on the "
                 "editor's thread), close %.1f ms CPU (%.1f ms wall)\n",
                 mFirstFrameMs, mIdlePercent, mIdleThreadPercent, mCloseCpuMs, mCloseWallMs);
}

} // namespace q3host
