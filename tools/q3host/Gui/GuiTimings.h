/* What an editor costs as the host sees it from outside (q3host gui --timings): the wall time from
   the host's launch to the editor's first painted frame (a frame row that is no longer one plain
   colour), the process's share of a core while the open editor idles (and the share of the thread
   that serves the editor, the audio thread's pacing left out), and the CPU time its close takes.
   The editor's fixed wait before its first tick is inside the first figure. */
#pragma once

#include <chrono>
#include <cstdio>

namespace x11
{
class Window;
}

namespace q3host
{

class GuiTimings
{
  public:
    // The idle figure starts this long after the first frame, once the editor's late set-up is done.
    static constexpr double kSettleSeconds = 2.0;

    explicit GuiTimings(bool on) : mOn(on) {}
    // Once per host loop step while the editor is open: watches for the first frame, then the idle.
    void step(x11::Window& frame);
    void beforeClose();
    void afterClose();
    // The figures, one line; nothing unless asked for.
    void print(std::FILE* out) const;

  private:
    using Clock = std::chrono::steady_clock;

    bool mOn;
    double mFirstFrameMs = -1.0; // after launch
    Clock::time_point mFirstFrame;
    bool mIdleStarted = false;
    double mIdleCpuStart = 0.0, mIdleThreadCpuStart = 0.0; // the process's, the editor thread's
    Clock::time_point mIdleStart;
    double mIdlePercent = -1.0, mIdleThreadPercent = -1.0;
    double mCloseCpuStart = 0.0;
    Clock::time_point mCloseStart;
    double mCloseCpuMs = -1.0;
    double mCloseWallMs = -1.0;
};

} // namespace q3host
