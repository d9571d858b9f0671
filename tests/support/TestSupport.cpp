/*
 * Gives tests scoped control of process-wide state: constructors install a log sink, make a folder
 * or redirect environment variables, and destructors undo it. Logged text arrives through write()
 * under a mutex, and the readers drain the log ring before they copy it.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>

LogCapture::LogCapture()
{
    HB_STD::setLogSink(this); // which restarts the message count
}

LogCapture::~LogCapture()
{
    // Resets to no sink, not to an earlier one, so captures can't be nested.
    HB_STD::setLogSink(nullptr);
}

void LogCapture::write(const char* text, size_t length)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mText.append(text, length);
}

std::string LogCapture::text() const
{
    // Must come before the lock: text that draining passes to write() needs the same non-recursive
    // mutex.
    HB_STD::drainLogRing(); // what the audio thread and the workers logged so far
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
}

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool LogCapture::contains(const std::string& piece) const
{
    return text().find(piece) != std::string::npos;
}

void LogCapture::clear()
{
    // Drained first so that pending messages are dropped too and don't turn up in the next text().
    HB_STD::drainLogRing();
    std::lock_guard<std::mutex> lock(mMutex);
    mText.clear();
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "q3test-XXXXXX").string();
    // mkdtemp fills in the X's in place; if it fails, mPath stays empty and the destructor removes
    // nothing.
    if (char* made = mkdtemp(pattern.data())) mPath = made;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
}

namespace
{
const char* const kXdgVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                     "XDG_CACHE_HOME"};
} // namespace

ScopedXdgFolders::ScopedXdgFolders(const std::string& base)
{
    // Saved before the first setenv. A variable missing from the map was unset, which the
    // destructor restores with unsetenv; one set to an empty string is saved as such.
    for (const char* name : kXdgVariables)
        if (const char* value = std::getenv(name)) mSaved[name] = value;
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (base + "/machine:/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
}

ScopedXdgFolders::~ScopedXdgFolders()
{
    for (const char* name : kXdgVariables)
    {
        auto saved = mSaved.find(name);
        if (saved == mSaved.end())
            unsetenv(name);
        else
            setenv(name, saved->second.c_str(), 1);
    }
}

// Catches only what derives from std::exception; anything else thrown passes through to the
// caller.
std::string thrownMessage(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}
