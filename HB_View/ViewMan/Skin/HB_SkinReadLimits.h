#pragma once
/* What one read of a skin script file and every file it reads (INCLUDE and THEME lines) may hold:
   no file twice in the chain, at most kMaxNesting files deep, and within the skin's limits of
   scripts read, bytes and controls (HB_SkinLocation.h; the folder check cannot see a theme from
   the themes folder nor a default chosen by the preferences). The outermost file starts the count
   afresh; once a limit is passed the whole read stops, with one log line naming the file and the
   line that asked. GUI thread only. */

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HB_SkinReadLimits
{
  public:
    static constexpr int kMaxNesting = 32;

    // A file about to be read (key: its canonical path); false when it is refused: being read
    // already, too deep, a read already stopped, or one script more than a skin may read.
    bool admitFile(const std::string& key, const std::string& path);
    // False (and the read stops) when a nested file of that size would pass the skin's bytes.
    bool admitBytes(uintmax_t size, const std::string& path);
    // The file's text goes to the reader between these.
    void enter(const std::string& key, uintmax_t size);
    void leave() { mBeingRead.pop_back(); }
    // Counts a control a script file builds; false once the read would pass the skin's controls.
    bool admitControl();
    // The line the innermost reader is on, for the log lines.
    void setLine(int32_t line) { mLine = line; }
    // The last read was stopped at the limits (controls or bytes).
    bool stopped() const { return mStopped; }
    // A read going on was stopped: its readers read no further line.
    bool stopping() const { return mStopped && !mBeingRead.empty(); }

  private:
    std::vector<std::string> mBeingRead; // keys, outermost first
    size_t mControls = 0;
    uintmax_t mBytes = 0;
    size_t mScripts = 0; // read by INCLUDE and THEME lines
    bool mStopped = false;
    int32_t mLine = 0;
};
