/*
 * Standard error is swapped for a temporary file by duplicating descriptors, so whatever writes to
 * descriptor 2 lands there until the destructor swaps it back. A caller takes mark() before an
 * action and passes it to linesSince() afterwards. When the swap fails, mSaved stays -1 and the
 * two answer 0 and an empty list.
 */
#include "q3host/Clap/PluginLog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unistd.h>

namespace q3host
{

PluginLog::PluginLog()
{
    if (const char* quiet = std::getenv("HB_LOG_QUIET")) mQuiet = quiet;
    setenv("HB_LOG_QUIET", "0", 1);
    mFile = std::tmpfile();
    if (mFile == nullptr) return;
    // Text buffered earlier must leave now, or it would end up in the temporary file.
    std::fflush(stderr);
    mSaved = ::dup(STDERR_FILENO);
    if (mSaved < 0 || ::dup2(::fileno(mFile), STDERR_FILENO) < 0)
    {
        if (mSaved >= 0) ::close(mSaved);
        mSaved = -1;
    }
}

PluginLog::~PluginLog()
{
    if (mSaved >= 0)
    {
        std::fflush(stderr);
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
    }
    if (mFile != nullptr) std::fclose(mFile);
    if (mQuiet)
        setenv("HB_LOG_QUIET", mQuiet->c_str(), 1);
    else
        unsetenv("HB_LOG_QUIET");
}

long PluginLog::mark() const
{
    std::fflush(stderr);
    return mSaved >= 0 ? ::lseek(STDERR_FILENO, 0, SEEK_END) : 0;
}

std::vector<std::string> PluginLog::linesSince(long mark, const std::string& word) const
{
    std::vector<std::string> found;
    if (mSaved < 0) return found;
    std::fflush(stderr);
    const long end = ::lseek(STDERR_FILENO, 0, SEEK_END);
    std::string text(static_cast<size_t>(std::max(end - mark, 0L)), '\0');
    const ssize_t got = ::pread(STDERR_FILENO, text.data(), text.size(), mark);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    auto lower = [](std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
        return s;
    };
    const std::string wanted = lower(word);
    size_t at = 0;
    while (at < text.size())
    {
        // A last line without a newline ends at the text's size: "ab\ncd" gives stops 2 and 5,
        // then at is 6 and the loop ends.
        const size_t stop = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, stop - at);
        if (lower(line).find(wanted) != std::string::npos) found.push_back(line);
        at = stop + 1;
    }
    return found;
}

} // namespace q3host
