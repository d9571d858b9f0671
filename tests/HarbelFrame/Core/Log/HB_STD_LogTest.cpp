/*
 * Sends messages through the log's print calls and checks the text that comes out at the other
 * end: a sink, standard error or a file below a temporary HOME. The logger keeps its state for the
 * whole process, so the fixture resets it before and after each test. Tests of standard error or
 * of log files change the environment or the folder first and then reset again, because the search
 * for a log file happens once after a reset. The last tests cover assertions, exceptions caught at
 * a boundary and small process helpers, which report through the same log.
 */
#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Platform/mac/CoreFoundation.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Records each piece the writer hands out, to see where messages are cut.
class PieceSink : public HB_STD::LogSink
{
  public:
    // The destructor installs no sink instead of the previous one, so two of these must not be
    // nested.
    PieceSink() { HB_STD::setLogSink(this); }
    ~PieceSink() override { HB_STD::setLogSink(nullptr); }
    // Copied by length: the piece needs no terminating zero, and the record outlives the writer's
    // buffer.
    void write(const char* text, size_t length) override { pieces.emplace_back(text, length); }
    std::vector<std::string> pieces;
};

std::string readLogFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so a missing log shows up as a text
    // mismatch in the caller.
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each test starts as a fresh process would: no log file searched yet, no messages counted,
// HOME pointing at an empty folder of its own.
class LogTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Copied into a string before setenv, which may invalidate the pointer from getenv. The
        // null check is needed because a std::string cannot be built from null.
        mOldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", mHome.path().c_str(), 1);
        // Comes after the change of HOME, so that the next search looks in the empty folder.
        HB_STD::resetLogState();
    }
    // For the tests of what the search for a log file says: without HB_LOG_QUIET it speaks.
    static void speak()
    {
        unsetenv("HB_LOG_QUIET");
        HB_STD::resetLogState();
    }
    void TearDown() override
    {
        setenv("HOME", mOldHome.c_str(), 1);
        // Quiet is the state left behind for whatever runs next, also after a test that called
        // speak().
        setenv("HB_LOG_QUIET", "1", 1);
        HB_STD::resetLogState();
    }
    std::string desktop()
    {
        // The folder exists only once a test asks for it; asking again is harmless, as
        // create_directories accepts an existing one.
        std::filesystem::create_directories(mHome.path() + "/Desktop");
        return mHome.path() + "/Desktop";
    }

    TempFolder mHome;
    std::string mOldHome;
};

} // namespace

TEST_F(LogTest, EveryMessageEndsALine)
{
    LogCapture log;
    HB_STD::debugPrint("one");
    HB_STD::debugPrint("two\n");
    HB_STD::debugPrint("three\r");
    HB_STD::debugPrint("");
    // A message that already ends in \n or \r gets no further line end, and the empty message
    // leaves nothing, not even a blank line.
    EXPECT_EQ(log.text(), "one\ntwo\nthree\r");
}

TEST_F(LogTest, MessagesAFullRealTimeRingRefusedAreCountedInTheLog)
{
    LogCapture log;
    const uint64_t before = HB_STD::getDroppedLogCount();
    {
        // The role lasts for this block only; the log is read after it, when the thread no longer
        // counts as the audio thread.
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        for (int k = 0; k < 300; ++k) // more than the ring's 256 slots before anyone drains
            HB_STD::debugPrint("rt %d", k);
    }
    const uint64_t lost = HB_STD::getDroppedLogCount() - before;
    ASSERT_GT(lost, 0u);
    const std::string text = log.text();
    // The first message survives: a full ring refuses the newcomers and does not overwrite the
    // oldest.
    EXPECT_NE(text.find("rt 0\n"), std::string::npos);
    EXPECT_NE(text.find(std::to_string(lost) + " real-time log messages lost: the log ring was full\n"),
              std::string::npos)
        << text.substr(text.size() > 200 ? text.size() - 200 : 0);
    log.clear();
    HB_STD::debugPrint("later");
    EXPECT_EQ(log.text(), "later\n") << "each loss is reported once";
}

TEST_F(LogTest, LineBreaksAndLongTextsCutPieces)
{
    PieceSink sink;
    HB_STD::debugPrint("first\nsecond");
    ASSERT_EQ(sink.pieces.size(), 2u);
    EXPECT_EQ(sink.pieces[0], "first\n");
    EXPECT_EQ(sink.pieces[1], "second\n");

    sink.pieces.clear();
    HB_STD::debugPrint("%s", std::string(600, 'a').c_str());
    ASSERT_EQ(sink.pieces.size(), 3u);
    EXPECT_EQ(sink.pieces[0].size(), 251u);
    // 600 letters are cut into 251 + 251 + 98, and the line end joins the last 98.
    EXPECT_EQ(sink.pieces[2], std::string(600 - 502, 'a') + "\n");

    // a message of exactly one full piece still ends its line
    sink.pieces.clear();
    HB_STD::debugPrint("%s", std::string(251, 'b').c_str());
    // The 251 letters leave no room for the line end, so it travels as a piece of its own.
    ASSERT_EQ(sink.pieces.size(), 2u);
    EXPECT_EQ(sink.pieces[1], "\n");
}

TEST_F(LogTest, LogVariantOfTheLanguage)
{
    LogCapture log;
    HB_STD::debugPrint("100%%");
    // The whole of %qX leaves no text; reading goes on with the b.
    HB_STD::debugPrint("a%qXb");
    HB_STD::debugPrint("%d %s %M", 5, static_cast<const char*>(nullptr), 60);
    const float four[4] = {1.f, -2.5f, 0.f, 3.333f};
    HB_STD::debugPrint("v=%v", four);
    // 60 comes out as the note C5, with 60 / 12 as the octave. A null string prints as NULL, and
    // %v takes a pointer to four floats, each written with two decimals.
    EXPECT_EQ(log.text(), "100%\nab\n5 NULL C5\nv=1.00 -2.50 0.00 3.33\n");
}

TEST_F(LogTest, NonFiniteFloatsAreReported)
{
    LogCapture log;
    // 1e39 is finite as a double but above the float maximum of about 3.4e38, so it becomes
    // infinite as a float. The report precedes the message it concerns.
    HB_STD::debugPrint("x=%f", 1e39);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"test_Float infinity at check printfdouble", "x=inf"}));

    log.clear();
    // Below the smallest normal float, about 1.2e-38, but not zero.
    HB_STD::debugPrint("x=%f", 1e-40);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"test_Float denormal at check printfdouble", "x=0.00"}));

    log.clear();
    HB_STD::debugPrint("x=%.3f", std::nan(""));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"test_Float NaN at check printfdouble", "x=NaN"}));

    log.clear();
    // Finite values can be reported too when they are this large.
    const float big[4] = {200000.f, 0.f, 0.f, 0.f};
    HB_STD::debugPrint("%v", big);
    EXPECT_TRUE(log.contains("test_Float BIGZAHL at 200000.000000 - logging\n"));
}

TEST_F(LogTest, FmtTextIsNotReadAsAFormat)
{
    LogCapture log;
    // The percent sign in the argument would be taken for a conversion if the finished text went
    // through debugPrint as its format.
    HB_STD::debugPrintFmt("SQLlite error in BEGIN TRANSACTION: #{}-{}", 5, "100%d");
    EXPECT_EQ(log.text(), "SQLlite error in BEGIN TRANSACTION: #5-100%d\n");
}

TEST_F(LogTest, TooFewArgumentsKeepsTheStartOfTheMessage)
{
    LogCapture log;
    // The second %d has no argument: the text before it is kept, the line is ended and no
    // exception gets out.
    EXPECT_NO_THROW(HB_STD::debugPrint("value %d and %d", 1));
    EXPECT_EQ(log.text(), "value 1 and \n");
}

TEST_F(LogTest, MessagesStopAfterTheFirst100001)
{
    LogCapture log;
    for (int k = 0; k < 100001; ++k)
        HB_STD::debugPrint("m");
    // Each message is "m" plus a line end, 2 characters, which makes 200002 in all.
    EXPECT_EQ(log.text().size(), 2u * 100001);
    HB_STD::debugPrint("dropped");
    EXPECT_FALSE(log.contains("dropped"));
}

// A host shows its plug-ins' standard error to the musician: by default only what calls for them
// goes there, from any thread; HB_LOG_VERBOSE=1 asks for the developer's log, HB_LOG_QUIET=1 for nothing.
TEST_F(LogTest, StandardErrorCarriesWhatCallsForTheUser)
{
    const struct
    {
        const char* quiet;
        const char* verbose;
        bool traces, alerts;
    } cases[] = {{nullptr, nullptr, false, true}, {nullptr, "1", true, true}, {"1", "1", false, false}};
    for (const auto& c : cases)
    {
        // A null entry removes the variable, which differs from setting it to an empty text.
        c.quiet ? setenv("HB_LOG_QUIET", c.quiet, 1) : unsetenv("HB_LOG_QUIET");
        c.verbose ? setenv("HB_LOG_VERBOSE", c.verbose, 1) : unsetenv("HB_LOG_VERBOSE");
        // After the environment is set, so that each row starts with its own settings and searches
        // for a log file anew.
        HB_STD::resetLogState();
        testing::internal::CaptureStderr();
        HB_STD::debugPrint("a trace");
        // The same leading word sent through debugPrint would count as an alert; debugTrace keeps
        // it in the developer's log.
        HB_STD::debugTrace("WARNING: %s", "a note for the developer");
        HB_STD::debugPrint("ERROR: a file was refused");
        HB_STD::debugPrint("Warning: %s", "a folder cannot be written");
        HB_STD::debugPrint("assert failed at x");
        {
            const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
            HB_STD::debugPrint("a trace from the audio thread");
            HB_STD::debugPrint("ALERT! from the audio thread");
        }
        // Messages from the audio role may still wait in the ring; they have to be written before
        // the capture ends.
        HB_STD::drainLogRing();
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(err);
        // Comparing with the expected flag checks presence and absence alike. With quiet and
        // verbose both set, quiet wins.
        for (const char* line : {"a trace\n", "WARNING: a note for the developer\n", "a trace from the audio thread\n",
                                 "No log file on Desktop found\n"})
            EXPECT_EQ(err.find(line) != std::string::npos, c.traces) << line;
        for (const char* line : {"ERROR: a file was refused\n", "Warning: a folder cannot be written\n",
                                 "assert failed at x\n", "ALERT! from the audio thread\n"})
            EXPECT_EQ(err.find(line) != std::string::npos, c.alerts) << line;
    }
    // TearDown does not touch this variable, so it is removed here.
    unsetenv("HB_LOG_VERBOSE");
}

TEST_F(LogTest, ExistingLogFileOnTheDesktopIsEmptiedAndUsed)
{
    const std::string path = desktop() + "/Quenta3.log";
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the logger looks.
    std::ofstream(path) << "old contents\n";
    speak();
    testing::internal::CaptureStderr();
    HB_STD::debugPrint("hello %d", 1);
    HB_STD::debugPrint("again");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Log file on Desktop found at: " + path), std::string::npos);
    // The file is emptied when it is found, not at each message: the second line follows the
    // first.
    EXPECT_EQ(readLogFile(path), "hello 1\nagain\n");
}

TEST_F(LogTest, LogFolderOnTheDesktop)
{
    const std::string folder = desktop() + "/ostrel-log";
    std::filesystem::create_directories(folder);
    speak();
    testing::internal::CaptureStderr();
    HB_STD::debugPrint("into the folder");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Logging into ostrel-log directory " + folder), std::string::npos);
    // The folder was empty; the logger creates the file in it.
    EXPECT_EQ(readLogFile(folder + "/Quenta3.log"), "into the folder\n");
}

TEST_F(LogTest, FailedAssertionLogsAndThrowsItsText)
{
    LogCapture log;
    EXPECT_FALSE(HB_STD::trapOnAssert());
    try
    {
        HB_ASSERT(1 + 1 == 3);
        FAIL();
    }
    catch (const char* text)
    {
        const std::string message = text;
        // rfind from position 0 tests for a prefix. The path is part of it and must follow if this
        // file moves; the line number is left out, so edits above do no harm.
        EXPECT_EQ(message.rfind("Assert failed at tests/HarbelFrame/Core/Log/HB_STD_LogTest.cpp line ", 0), 0u);
        EXPECT_NE(message.find(": \"1 + 1 == 3\""), std::string::npos);
        EXPECT_EQ(log.text(), message + "\n");
    }
    EXPECT_THROW(HB_ASSERT_MSG(false, "string not valid"), const char*);
    EXPECT_TRUE(log.contains(": \"string not valid\"\n"));
}

TEST_F(LogTest, BoundariesLogWhatWasThrown)
{
    LogCapture log;
    // A thrown C string is logged as it is, a std::exception by its what(), and any other type as
    // unknown. Control returns here after each one.
    HB_CATCH_AT_BOUNDARY("render", throw "bad thing");
    HB_CATCH_AT_BOUNDARY("timer", throw std::runtime_error("worse"));
    HB_CATCH_AT_BOUNDARY("entry", throw 5);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR: render: bad thing", "ERROR: timer: worse",
                                                     "ERROR: entry: unknown exception"}));
}

TEST_F(LogTest, ProcessHelpers)
{
    LogCapture log;
    qv_CF_Release(nullptr, "file.cpp", 12);
    EXPECT_EQ(log.text(), "qv_CF_Releaseing NULL in file.cpp 12\n");

    const uint64_t a = HB_STD::getMachTime();
    const uint64_t b = HB_STD::getMachTime();
    // Two readings may fall on the same tick, so equality is allowed.
    EXPECT_LE(a, b);
    EXPECT_GT(HB_STD::getProcessId(), 0);

    log.clear();
    HB_STD::printBacktrace();
    // Frames differ between builds, so only the presence of some line is checked.
    EXPECT_FALSE(log.lines().empty());
}
