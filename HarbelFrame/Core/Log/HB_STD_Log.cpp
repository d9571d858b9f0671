#include "Core/Log/HB_STD_Log.h"

#include "Core/Format/HB_FormatWriter.h"
#include "Core/Objects/HB_BoundedRing.h"
#include "Core/System/HB_RealTimeThread.h"
#include "Platform/mac/CoreFoundation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <mutex>
#include <string>
#include <strings.h>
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

constexpr uint32_t kRingSlots = 256;         // pieces that may wait
constexpr size_t kRingSlotBytes = 500;       // a longer message takes several pieces
constexpr size_t kRealTimeMessageMax = 2000; // characters of one message from a real-time thread

// The real-time threads' road: a bounded multi-producer queue of text pieces, allocated with the
// log state and drained by one consumer at a time. Producers never wait: a full ring drops the
// text and counts it.
struct LogPiece
{
    uint32_t length;
    bool forUser;
    char text[kRingSlotBytes];
};

struct LogRing
{
    bool push(const char* text, size_t length, bool forUser) noexcept
    {
        return pieces.tryPushWith(
            [&](LogPiece& piece)
            {
                piece.length = static_cast<uint32_t>(std::min(length, kRingSlotBytes));
                piece.forUser = forUser;
                std::memcpy(piece.text, text, piece.length);
            });
    }

    // One consumer (the caller holds draining); calls out for each piece in order.
    template <class Out> void drain(Out out)
    {
        LogPiece piece;
        while (pieces.tryPop(piece))
            out(piece.text, piece.length, piece.forUser);
    }

    HB_BoundedRing<LogPiece> pieces{kRingSlots};
    std::atomic_flag draining = ATOMIC_FLAG_INIT;
    std::atomic<uint64_t> dropped{0};
    uint64_t reportedDrops = 0; // the drainer's
};

// Process-wide log state. Messages are written without a lock; only the one-time search for a
// log file and the quiet decision are guarded, so two first messages cannot both run them.
struct LogState
{
    std::atomic<int> messageCount{0};
    std::atomic<bool> setUpDone{false};
    std::mutex setUpMutex;
    std::FILE* logFile = nullptr;
    std::atomic<int> level{-1}; // what goes to the standard error stream (StandardError), -1 not decided
    std::atomic<LogSink*> sink{nullptr};
    std::atomic<bool> muted{false};
    std::atomic<bool> trap{false};
    LogRing ring;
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

// What a host's standard error stream receives when no log file is open. A host prints its
// plug-ins' stderr to the musician, so by default it carries only what they must act on; the
// developer's log is opt-in, as the log file is.
enum StandardError
{
    kNothing,    // HB_LOG_QUIET=1
    kForTheUser, // warnings, errors and failed assertions
    kEverything  // HB_LOG_VERBOSE=1
};

bool envSet(const char* name)
{
    const char* env = std::getenv(name);
    return env != nullptr && env[0] == '1';
}

int standardErrorLevel()
{
    LogState& s = state();
    int level = s.level.load(std::memory_order_relaxed);
    if (level < 0)
    {
        level = envSet("HB_LOG_QUIET") ? kNothing : envSet("HB_LOG_VERBOSE") ? kEverything : kForTheUser;
        s.level.store(level, std::memory_order_relaxed);
    }
    return level;
}

bool startsWithWord(const char* text, size_t length, const char* word)
{
    const size_t n = std::strlen(word);
    return length >= n && strncasecmp(text, word, n) == 0;
}

// A message calls for the user when its first word says so ("ERROR:", "Warning:", "ALERT!",
// "Assert failed at ..."); everything else is a developer's trace.
bool callsForUser(const char* text, size_t length)
{
    for (const char* word : {"error", "warning", "alert", "assert failed"})
        if (startsWithWord(text, length, word)) return true;
    return false;
}

// The log file is opt-in: the user puts "Quenta3.log" or a folder "ostrel-log" on the Desktop.
std::FILE* findLogFile()
{
    // the search's own lines are log output too: HB_LOG_QUIET silences them, and only the
    // developer's log tells of a search that found nothing
    const int level = standardErrorLevel();
    const bool say = level >= kForTheUser;
    const bool trace = level == kEverything;
    const std::string desktop = desktopFolder();
    if (desktop.empty()) return nullptr;
    const std::string path = desktop + "/" + kLogFileName;
    std::FILE* probe = std::fopen(path.c_str(), "r");
    if (trace) std::fprintf(stderr, "checking for existing log file on Desktop at: %s\n", path.c_str());
    if (probe != nullptr)
    {
        std::fclose(probe);
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (say)
            std::fprintf(stderr, "Log file on Desktop found at: %s. Will only log if file exists.\n",
                     path.c_str());
        if (file == nullptr && say) std::fprintf(stderr, "Log file on Desktop is write protected\n");
        return file;
    }
    if (trace) std::fprintf(stderr, "No log file on Desktop found\n");
    const std::string folder = desktop + "/" + kLogFolderName;
    if (!exists(folder)) return nullptr;
    const std::string inFolder = folder + "/" + kLogFileName;
    std::FILE* file = std::fopen(inFolder.c_str(), "w");
    if (say)
        std::fprintf(stderr, "Logging into ostrel-log directory %s on Desktop at %s\n", folder.c_str(),
                 inFolder.c_str());
    return file;
}

void setUpOnce()
{
    LogState& s = state();
    if (s.setUpDone.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(s.setUpMutex);
    if (s.setUpDone.load(std::memory_order_relaxed)) return;
    s.logFile = findLogFile();
    s.setUpDone.store(true, std::memory_order_release);
}

void output(const char* text, size_t length, bool flush, bool forUser)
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
    if (standardErrorLevel() >= (forUser ? kForTheUser : kEverything)) std::fwrite(text, 1, length, stderr);
}

// Keeps one message of a real-time thread whole until it goes into the ring.
class RealTimeMessage
{
  public:
    void append(const char* text, size_t length, bool forUser) noexcept
    {
        mForUser = forUser;
        const size_t taken = std::min(length, kRealTimeMessageMax - mLength);
        std::memcpy(mText + mLength, text, taken);
        mLength += taken;
    }
    void send() noexcept
    {
        LogRing& ring = state().ring;
        for (size_t from = 0; from < mLength; from += kRingSlotBytes)
            if (!ring.push(mText + from, std::min(kRingSlotBytes, mLength - from), mForUser))
            {
                ring.dropped.fetch_add(1, std::memory_order_relaxed);
                return;
            }
    }

  private:
    char mText[kRealTimeMessageMax];
    size_t mLength = 0;
    bool mForUser = false;
};

// Collects one message into pieces: a piece ends at a line break or after 251 characters. On a
// real-time thread the pieces gather in the ring message instead of going out.
class LineWriter : public FormatWriter
{
  public:
    // A trace never calls for the user, whatever its first word.
    LineWriter(RealTimeMessage* realTime, bool trace) : mRealTime(realTime), mStarted(trace) {}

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
        if (!endsLine) mBuffer[mLength++] = '\n';
        handOut(true);
    }

  private:
    void handOut(bool flush)
    {
        if (!mStarted) mForUser = callsForUser(mBuffer, mLength); // the first piece holds the first word
        mStarted = true;
        if (mRealTime)
            mRealTime->append(mBuffer, mLength, mForUser);
        else
            output(mBuffer, mLength, flush, mForUser);
        mLength = 0;
    }

    RealTimeMessage* mRealTime; // none: straight out
    char mBuffer[kPieceLength + 1];
    size_t mLength = 0;
    char mLast = '\0';
    bool mAny = false;
    bool mStarted = false;
    bool mForUser = false;
};

bool countMessage()
{
    return state().messageCount.fetch_add(1, std::memory_order_relaxed) <= kMaxMessages;
}

// Writes one message through a line writer: on a real-time thread into the ring, elsewhere out at
// once (after whatever the ring holds, so lines keep their order).
template <class Write> void writeMessage(Write write, bool trace = false)
{
    if (HB_RealTime::onRealTimeThread())
    {
        RealTimeMessage message;
        LineWriter out(&message, trace);
        write(out);
        out.finish();
        message.send();
        return;
    }
    setUpOnce();
    drainLogRing();
    LineWriter out(nullptr, trace);
    write(out);
    out.finish();
}

} // namespace

void setLogSink(LogSink* sink)
{
    // a sink is installed to read the lines that follow: they get a fresh message budget, so a
    // long-running process (a test program of a thousand cases) never captures nothing
    if (sink != nullptr) state().messageCount.store(0, std::memory_order_relaxed);
    state().sink.store(sink, std::memory_order_release);
}

bool isMuted()
{
    return state().muted.load(std::memory_order_relaxed);
}

void setUpLog()
{
    setUpOnce();
}

void drainLogRing()
{
    LogState& s = state();
    if (s.ring.draining.test_and_set(std::memory_order_acquire)) return; // another thread drains
    s.ring.drain([](const char* text, size_t length, bool forUser) { output(text, length, true, forUser); });
    // messages a full ring refused would otherwise vanish without a trace
    const uint64_t dropped = getDroppedLogCount();
    if (dropped != s.ring.reportedDrops)
    {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%llu real-time log messages lost: the log ring was full\n",
                                    static_cast<unsigned long long>(dropped - s.ring.reportedDrops));
        output(line, static_cast<size_t>(n), true, false);
        s.ring.reportedDrops = dropped;
    }
    s.ring.draining.clear(std::memory_order_release);
}

uint64_t getDroppedLogCount()
{
    return state().ring.dropped.load(std::memory_order_relaxed);
}

void debugPrintArgs(const char* format, VarArgs args, bool trace)
{
    if (format == nullptr || !countMessage()) return;
    writeMessage(
        [&](LineWriter& out)
        {
            try
            {
                formatCore(out, format, args, FormatVariant::Log);
            }
            catch (const char*)
            {
                // too few arguments: what was formatted so far still goes out
            }
        },
        trace);
}

void debugPrintChars(const char* text, size_t length)
{
    if (!countMessage()) return;
    writeMessage(
        [&](LineWriter& out)
        {
            for (size_t i = 0; i < length; ++i)
                out.put(text[i], true);
        });
}

void debugPrintText(const std::string& text)
{
    debugPrintChars(text.data(), text.size());
}

bool trapOnAssert()
{
    return state().trap.load(std::memory_order_relaxed);
}

void setTrapOnAssert(bool trap)
{
    state().trap.store(trap, std::memory_order_relaxed);
}

void assertFailed(const char* message)
{
    debugPrintText(message);
    if (trapOnAssert()) __builtin_trap();
    throw message;
}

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
    std::free(lines);
}

void resetLogState()
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.setUpMutex);
    if (s.logFile != nullptr) std::fclose(s.logFile);
    s.logFile = nullptr;
    s.setUpDone = false;
    s.level = -1;
    s.messageCount = 0;
}

} // namespace HB_STD

void qv_CF_Release(const void* object, const char* file, int line)
{
    if (object == nullptr)
    {
        HB_STD::debugPrint("qv_CF_Releaseing NULL in %s %d", file, line);
        return;
    }
    CFRelease(object);
}
