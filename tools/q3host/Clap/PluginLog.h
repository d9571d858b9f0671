/* What a plug-in writes to the standard error stream while q3host checks it: the stream is sent
   into a temporary file for the object's life, so the checks can read the plug-in's own log lines
   (a failure it only logs) and the check's report stays readable. The framework's log is silent
   under HB_LOG_QUIET=1, which q3host sets for its other commands: the object lifts that setting for
   its life (before the plug-in is loaded, which decides its log level at its first line). */
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace q3host
{

class PluginLog
{
  public:
    PluginLog();
    ~PluginLog(); // gives the stream back
    PluginLog(const PluginLog&) = delete;
    PluginLog& operator=(const PluginLog&) = delete;

    // A position in the log, for linesSince.
    long mark() const;
    // The lines written since that mark (after the plug-in's buffered output is flushed) that
    // contain word, compared without case.
    std::vector<std::string> linesSince(long mark, const std::string& word) const;

  private:
    std::FILE* mFile = nullptr; // the temporary file; null when it could not be made
    int mSaved = -1;            // the original standard error descriptor
    std::optional<std::string> mQuiet; // HB_LOG_QUIET as it was; none: unset
};

} // namespace q3host
