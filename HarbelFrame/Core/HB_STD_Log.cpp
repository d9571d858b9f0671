/*
 * Turns formatted or plain messages into pieces of text and sends each piece to one destination:
 * an installed sink, else a log file on the Desktop, else standard error. A message is first
 * counted against the limit, then the one-time file search runs, then a LineWriter collects
 * characters and hands pieces to output(). The destination is chosen anew for each piece, from
 * process-wide state that resetLogState() partly clears. Assertion, exception and backtrace
 * reports go through the same path.
 */
#include "Core/HB_STD_Log.h"

#include "Core/HB_FormatWriter.h"
#include "Platform/mac/CoreFoundation.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace HB_STD
{

namespace
{

constexpr int kMaxMessages = 100000; // messages beyond the first 100001 are dropped
constexpr size_t kPieceLength = 251;
constexpr const char* kLogFileName = "Quenta3.log";
constexpr const char* kLogFolderName = "ostrel-log";

// Process-wide log state. Messages are written without a lock; only the one-time search for a
// log file and the quiet decision are guarded, so two first messages cannot both run them.
struct LogState
{
    std::atomic<int> messageCount{0};
    std::atomic<bool> setUpDone{false};
    std::mutex setUpMutex;
    // Set under setUpMutex but read without it; the acquire load of setUpDone in setUpOnce() makes
    // the pointer visible to the reading thread.
    std::FILE* logFile = nullptr;
    std::atomic<int> quiet{-1}; // -1 not decided, 0 quiet, 1 standard error
    std::atomic<LogSink*> sink{nullptr};
    std::atomic<bool> muted{false};
    std::atomic<bool> trap{false};
};

LogState& state()
{
    static LogState* s = new LogState; // never destroyed: late frees log during process exit
    return *s;
}

std::string desktopFolder()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return std::string(home) + "/Desktop";
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The log file is opt-in: the user puts "Quenta3.log" or a folder "ostrel-log" on the Desktop.
std::FILE* findLogFile()
{
    const std::string desktop = desktopFolder();
    if (desktop.empty()) return nullptr;
    const std::string path = desktop + "/" + kLogFileName;
    // Opened for reading first because mode "w" would create the file and so defeat the opt-in.
    // The second open empties an existing log.
    std::FILE* probe = std::fopen(path.c_str(), "r");
    std::fprintf(stderr, "checking for existing log file on Desktop at: %s\n", path.c_str());
    if (probe != nullptr)
    {
        std::fclose(probe);
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fprintf(stderr, "Log file on Desktop found at: %s. Will only log if file exists.\n",
                     path.c_str());
        if (file == nullptr) std::fprintf(stderr, "Log file on Desktop is write protected\n");
        return file;
    }
    std::fprintf(stderr, "No log file on Desktop found\n");
    const std::string folder = desktop + "/" + kLogFolderName;
    if (!exists(folder)) return nullptr;
    const std::string inFolder = folder + "/" + kLogFileName;
    std::FILE* file = std::fopen(inFolder.c_str(), "w");
    std::fprintf(stderr, "Logging into ostrel-log directory %s on Desktop at %s\n", folder.c_str(),
                 inFolder.c_str());
    return file;
}

// A search that finds nothing also counts as done, so a file added later is not noticed until
// resetLogState(). findLogFile() prints straight to stderr because debugPrint would come back here
// and lock a mutex this thread already holds.
void setUpOnce()
{
    LogState& s = state();
    if (s.setUpDone.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(s.setUpMutex);
    if (s.setUpDone.load(std::memory_order_relaxed)) return;
    s.logFile = findLogFile();
    s.setUpDone.store(true, std::memory_order_release);
}

bool isQuiet()
{
    LogState& s = state();
    int quiet = s.quiet.load(std::memory_order_relaxed);
    if (quiet < 0)
    {
        const char* env = std::getenv("HB_LOG_QUIET");
        // Only the first character counts: "1" and "10" both silence standard error, while "0" or
        // an unset variable leaves it on.
        quiet = (env != nullptr && env[0] == '1') ? 0 : 1;
        s.quiet.store(quiet, std::memory_order_relaxed);
    }
    return quiet == 0;
}

void output(const char* text, size_t length, bool flush)
{
    LogState& s = state();
    if (LogSink* sink = s.sink.load(std::memory_order_acquire))
    {
        sink->write(text, length);
        return;
    }
    if (s.logFile != nullptr)
    {
        std::fwrite(text, 1, length, s.logFile);
        if (flush) std::fflush(s.logFile);
        return;
    }
    if (!isQuiet()) std::fwrite(text, 1, length, stderr);
}

// Collects one message into pieces: a piece ends at a line break or after 251 characters.
class LineWriter : public FormatWriter
{
  public:
    // A break flushes only when copied is true; otherwise it stays in the buffer like other
    // characters. A 300-character message without breaks goes out as 251 characters, then 49 plus
    // the newline from finish().
    void put(char c, bool copied) override
    {
        mBuffer[mLength++] = c;
        mLast = c;
        mAny = true;
        const bool lineBreak = copied && (c == '\n' || c == '\r');
        if (lineBreak || mLength >= kPieceLength) handOut(lineBreak);
    }

    // Every message ends a line, unless it ends with a carriage return; an empty one writes nothing.
    void finish()
    {
        const bool endsLine = mLast == '\n' || mLast == '\r';
        if (!mAny || (mLength == 0 && endsLine)) return;
        // There is always room, since put() empties the buffer at 251 characters. After a message
        // of exactly 251 the buffer is empty and the newline goes out as a piece of its own.
        if (!endsLine) mBuffer[mLength++] = '\n';
        handOut(true);
    }

  private:
    void handOut(bool flush)
    {
        output(mBuffer, mLength, flush);
        mLength = 0;
    }

    char mBuffer[kPieceLength + 1];
    size_t mLength = 0;
    char mLast = '\0';
    bool mAny = false;
};

bool countMessage()
{
    // fetch_add returns the count before this message: the 100001st sees 100000 and passes, the
    // next sees 100001 and is dropped.
    return state().messageCount.fetch_add(1, std::memory_order_relaxed) <= kMaxMessages;
}

} // namespace

// The sink is not owned and must outlive its use by output(). NULL brings back the file or
// standard error.
void setLogSink(LogSink* sink)
{
    state().sink.store(sink, std::memory_order_release);
}

bool isMuted()
{
    return state().muted.load(std::memory_order_relaxed);
}

void debugPrintArgs(const char* format, VarArgs args)
{
    if (format == nullptr || !countMessage()) return;
    setUpOnce();
    LineWriter out;
    try
    {
        formatCore(out, format, args, FormatVariant::Log);
    }
    catch (const char*)
    {
        // too few arguments: what was formatted so far still goes out
    }
    out.finish();
}

// Writes the text as it stands, so percent signs in it are not conversions.
void debugPrintText(const std::string& text)
{
    if (!countMessage()) return;
    setUpOnce();
    LineWriter out;
    for (char c : text)
        out.put(c, true);
    out.finish();
}

bool trapOnAssert()
{
    return state().trap.load(std::memory_order_relaxed);
}

void setTrapOnAssert(bool trap)
{
    state().trap.store(trap, std::memory_order_relaxed);
}

// Throws the pointer itself, not a copy, so the text must stay valid until the handler is done
// with it. It must not be NULL, as it is turned into a std::string first.
void assertFailed(const char* message)
{
    debugPrintText(message);
    if (trapOnAssert()) __builtin_trap();
    throw message;
}

// Call only from inside a catch block: the bare throw re-raises the current exception to find its
// type, and with none active it ends the process. The exception stops here.
void logBoundaryException(const char* where)
{
    try
    {
        throw;
    }
    catch (const char* text)
    {
        debugPrint("ERROR: %s: %s", where, text);
    }
    catch (const std::exception& e)
    {
        debugPrint("ERROR: %s: %s", where, e.what());
    }
    catch (...)
    {
        debugPrint("ERROR: %s: unknown exception", where);
    }
}

uint64_t getMachTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds on a clock unrelated to the time of day, fit for differences: 2 s and 5 ns give
    // 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

int getProcessId()
{
    return static_cast<int>(::getpid());
}

void printBacktrace()
{
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    char** lines = ::backtrace_symbols(frames, count);
    if (lines == nullptr) return;
    for (int k = 0; k < count; ++k)
        debugPrint("%s", lines[k]);
    // One free is enough, as backtrace_symbols puts the array and its strings in a single block.
    std::free(lines);
}

// The next message searches for the file and reads the environment again; sink, muted and trap
// keep their values. No other thread may be logging meanwhile, because output() uses logFile
// without the lock.
void resetLogState()
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.setUpMutex);
    if (s.logFile != nullptr) std::fclose(s.logFile);
    s.logFile = nullptr;
    s.setUpDone = false;
    s.quiet = -1;
    s.messageCount = 0;
}

} // namespace HB_STD

// CFRelease crashes on NULL, so that case is logged with the caller's file and line instead.
void qv_CF_Release(const void* object, const char* file, int line)
{
    if (object == nullptr)
    {
        HB_STD::debugPrint("qv_CF_Releaseing NULL in %s %d", file, line);
        return;
    }
    CFRelease(object);
}
