#pragma once
/* Logging and assertions.

   Every subsystem reports through HB_STD::debugPrint. Everything goes to "Quenta3.log" when the
   user has put that file (or a folder "ostrel-log") on the Desktop before the host started.
   Otherwise the standard error stream, which hosts show the musician, gets only the messages that
   call for the user (those beginning "ERROR", "Warning", "ALERT" or "Assert failed", in any case);
   "HB_LOG_VERBOSE=1" sends it everything, "HB_LOG_QUIET=1" nothing. A process logs at most 100001
   messages. Tests redirect the output to a sink (setLogSink): it receives every message.

   The audio thread and the voice workers (HB_RealTimeThread.h) never print: their messages go
   whole into a preallocated lock-free ring, and drainLogRing writes them out with the same text,
   from the engine's idle timer or before the next message of another thread.

   A failed HB_ASSERT logs "Assert failed at <file> line <n>: "<condition>"" and then either
   traps (when trapOnAssert is set by a developer) or throws the message text as a const char*;
   every boundary with the outside catches it (catchAtBoundary). */

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Format/HB_STD_Format.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <string>

namespace HB_STD
{

// Receives every piece of log text instead of stderr/the log file while installed.
class LogSink
{
  public:
    virtual ~LogSink() = default;
    virtual void write(const char* text, size_t length) = 0;
};

void setLogSink(LogSink* sink); // nullptr restores the normal output; a sink restarts the message budget

// trace: a developer's note that never reaches the user's standard error stream (debugTrace)
void debugPrintArgs(const char* format, VarArgs args, bool trace = false);

// Logs a finished text as it stands (never read as a format).
void debugPrintText(const std::string& text);
void debugPrintChars(const char* text, size_t length);

// Looks for the log file once; the engine calls it at construction so that no real-time thread
// ever does. Main thread.
void setUpLog();
// Writes out what the audio thread and the voice workers logged: their messages wait in a
// preallocated ring (they never print themselves). The engine's idle timer calls it, and so does
// every message logged off those threads; a second caller while one drains returns at once.
void drainLogRing();
uint64_t getDroppedLogCount(); // messages a full ring refused

bool isMuted();

template <class... A> void debugPrint(const char* format, A&&... args)
{
    if (isMuted()) return;
    try
    {
        debugPrintArgs(format, VarArgs::collect(std::forward<A>(args)...));
    }
    catch (const char*)
    {
        // a message with fewer arguments than conversions loses its tail, never the caller
    }
}

// A developer's note whose words would otherwise read as a warning to the user: it goes to the
// developer's log (the log file, HB_LOG_VERBOSE, a sink) only.
template <class... A> void debugTrace(const char* format, A&&... args)
{
    if (isMuted()) return;
    try
    {
        debugPrintArgs(format, VarArgs::collect(std::forward<A>(args)...), true);
    }
    catch (const char*)
    {
    }
}

// "{}" placeholders, formatted by {fmt}.
template <class... A> void debugPrintFmt(fmt::format_string<A...> format, A&&... args)
{
    if (isMuted()) return;
    if (HB_RealTime::onRealTimeThread())
    {
        char text[1024]; // no heap on a real-time thread: a longer message is cut
        const auto result = fmt::format_to_n(text, sizeof text, format, std::forward<A>(args)...);
        debugPrintChars(text, std::min(result.size, sizeof text));
        return;
    }
    debugPrintText(fmt::format(format, std::forward<A>(args)...));
}

bool trapOnAssert();
void setTrapOnAssert(bool trap); // for a developer with a debugger attached; off by default

// Logs the assertion line, then traps or throws the text. Never returns.
[[noreturn]] void assertFailed(const char* message);

// Logs whatever a call across a boundary (plug-in entry, render, worker, timer) threw.
void logBoundaryException(const char* where);

uint64_t getMachTime(); // monotonic nanoseconds
int getProcessId();
void printBacktrace();

// For tests: forget the message count and the log-file search, as at process start.
void resetLogState();

} // namespace HB_STD

// Releases a CoreFoundation object; NULL is logged, not released.
void qv_CF_Release(const void* object, const char* file, int line);

#define HB_STRINGIZE_(x) #x
#define HB_STRINGIZE(x) HB_STRINGIZE_(x)
#define HB_ASSERT_TEXT(text) "Assert failed at " __FILE__ " line " HB_STRINGIZE(__LINE__) ": \"" text "\""

// Checks a condition; the logged text is the condition's source.
#define HB_ASSERT(condition)                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition)) ::HB_STD::assertFailed(HB_ASSERT_TEXT(#condition));                                \
    } while (0)

// Checks a condition; the logged text is the given literal ("string not valid").
#define HB_ASSERT_MSG(condition, literal)                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition)) ::HB_STD::assertFailed(HB_ASSERT_TEXT(literal));                                   \
    } while (0)

// Runs a call at a boundary with the outside: whatever it throws is logged, never passed on.
#define HB_CATCH_AT_BOUNDARY(where, ...)                                                                     \
    do                                                                                                       \
    {                                                                                                        \
        try                                                                                                  \
        {                                                                                                    \
            __VA_ARGS__;                                                                                     \
        }                                                                                                    \
        catch (...)                                                                                          \
        {                                                                                                    \
            ::HB_STD::logBoundaryException(where);                                                           \
        }                                                                                                    \
    } while (0)
