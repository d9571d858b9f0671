/*
 * Runs the folder observer in two ways and checks the calls that its listeners get. The live tests
 * change real files in temporary folders and tick the main run loop until a batch has been
 * delivered to the recorder. The batch tests hand made-up flag sets straight to eventCallback, so
 * no kernel event or run loop is involved. The remaining tests call the helper functions that map
 * link paths, pair renames, pick folders and build the log texts. Recorders turn each call into
 * one line of text, so an expected batch is a plain list of strings.
 */
#include "Files/HB_FilesystemObserver.h"
#include "Platform/mac/CFRunLoopTimer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace HB_FilesystemObserver;

namespace
{

// Sets environment variables for one test and puts the old values back.
class ObserverEnvGuard
{
  public:
    // Restores in reverse order so that a name set twice ends with its oldest value: with A in
    // place, set B then C saves A and B, and going backwards puts back B, then A. Going forwards
    // would leave B behind.
    ~ObserverEnvGuard()
    {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }
    void set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid afterwards. A variable that did not exist is kept as
        // nullopt, so the destructor removes it instead of leaving it set to an empty text.
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// Writes every call as one line: "created <path> <isDirectory>", "begin", "end <inconclusive>".
class ObserverRecorder : public Listener
{
  public:
    void fileCreated(const Path& path, uint32_t isDirectory) override { note("created", path, isDirectory); }
    void fileRemoved(const Path& path, uint32_t isDirectory) override { note("removed", path, isDirectory); }
    void fileModified(const Path& path, uint32_t isDirectory) override
    {
        note("modified", path, isDirectory);
    }
    // Both paths are joined into one text before note sees them, so the root is shortened in each.
    // An empty second path leaves two spaces before the directory flag, as in "renamed ~/x/one.vqp
    // ->  0".
    void fileRenamed(const Path& from, const Path& to, uint32_t isDirectory) override
    {
        note("renamed", from.string() + " -> " + to.string(), isDirectory);
    }
    void fileMoved(const Path& from, const Path& to, uint32_t isDirectory) override
    {
        note("moved", from.string() + " -> " + to.string(), isDirectory);
    }
    void beginEvents() override
    {
        calls.push_back("begin");
        // Kept so that a test can compare the thread that delivers the batch with its own.
        thread = std::this_thread::get_id();
    }
    void endEvents(bool inconclusive) override
    {
        calls.push_back(inconclusive ? "end 1" : "end 0");
        // Counted at the end of a batch, not at its beginning, so that nextBatch does not return
        // before all lines of the batch are written.
        ++batches;
    }

    std::vector<std::string> calls;
    int batches = 0;
    std::thread::id thread;
    std::string root; // shortened to "~" in the notes
    // Makes note throw for "created" calls, to test how the observer treats a listener that fails.
    bool throwOnCreate = false;

  private:
    void note(const char* what, const Path& path, uint32_t isDirectory)
    {
        std::string text = path.string();
        // Replaces every occurrence, since a rename line holds two paths. The check for an empty
        // root is needed: find would match an empty text at position 0 each time and the loop
        // would never end.
        for (size_t at; !root.empty() && (at = text.find(root)) != std::string::npos;)
            text.replace(at, root.size(), "~");
        calls.push_back(std::string(what) + " " + text + " " + std::to_string(isDirectory));
        // Thrown after the line is stored, so a failing call still shows up in the list.
        if (throwOnCreate && std::string(what) == "created") throw std::runtime_error("listener failed");
    }
};

// Fixture for the tests on real files. HOME and XDG_DATA_HOME point into a temporary folder for
// the length of each test, and a second temporary folder is the one being watched.
class FilesObsLive : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        env.set("HOME", home.path());
        env.set("XDG_DATA_HOME", home.path() + "/data");
        recorder.root = dir.path();
        observer->addListener(&recorder);
    }
    void TearDown() override { observer->removeListener(&recorder); }

    fs::path at(const std::string& relative) const { return fs::path(dir.path()) / relative; }
    // Appends, so a second write to the same file makes it grow and counts as a modification. The
    // stream is a temporary that closes at the end of the statement, so the content is on its way
    // to the disk before the test goes on.
    static void write(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::app) << text;
    }
    // Drives the main run loop in 10 ms steps, up to 2 s, until the recorder has seen a batch.
    std::vector<std::string> nextBatch()
    {
        // Waits for the counter to change instead of for a fixed time. If no batch comes within
        // the 200 steps, the list is returned as it is, so the caller's comparison fails and the
        // test does not hang.
        const int before = recorder.batches;
        for (int step = 0; step < 200 && recorder.batches == before; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            RunLoopTimers::main().tick();
        }
        std::vector<std::string> calls = std::move(recorder.calls);
        // A moved-from vector has no promised content, so it is cleared before the next batch is
        // recorded.
        recorder.calls.clear();
        return calls;
    }
    // Drives the run loop for a while in which no batch should come.
    void idle(int steps = 10)
    {
        // The loop has to tick here too, because an unwanted batch can only show itself if the run
        // loop gets the chance to deliver it. The default of 10 steps lasts at least 100 ms.
        for (int step = 0; step < steps; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            RunLoopTimers::main().tick();
        }
    }

    // Members are destroyed from the last to the first, so the order matters: the observer goes
    // before the recorder whose address it was given, and env restores the variables before the
    // folder objects go.
    TempFolder home, dir;
    ObserverEnvGuard env;
    ObserverRecorder recorder;
    std::unique_ptr<Observer> observer = createObserver(0.0, false);
    LogCapture log;
};

using ObserverCalls = std::vector<std::string>;

// Each change waits for its own batch before the next one is made. Without that, several changes
// to one file could fall into one batch and be merged into a single call.
TEST_F(FilesObsLive, CreatedModifiedRemoved)
{
    ASSERT_TRUE(observer->observePath(dir.path()));
    write(at("a.vqp"), "preset");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/a.vqp 0", "end 0"}));
    EXPECT_EQ(recorder.thread, std::this_thread::get_id()); // the thread that ticks the main run loop
    write(at("a.vqp"), " more");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "modified ~/a.vqp 0", "end 0"}));
    fs::remove(at("a.vqp"));
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "removed ~/a.vqp 0", "end 0"}));
    fs::create_directory(at("folder"));
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/folder 1", "end 0"}));
    fs::remove(at("folder"));
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "removed ~/folder 1", "end 0"}));
}

// A file without content is not reported when it is made. Its first content then arrives as
// "modified", so a listener can get a modification for a path it was never told about. Creation
// and further writing within one batch give just "created".
TEST_F(FilesObsLive, EmptyFileWaitsForItsContentAndOneBatchReportsOnlyTheCreation)
{
    ASSERT_TRUE(observer->observePath(dir.path()));
    write(at("empty.vqp"), "");
    idle();
    EXPECT_TRUE(recorder.calls.empty());
    write(at("empty.vqp"), "now with content");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "modified ~/empty.vqp 0", "end 0"}));
    write(at("new.vqp"), "created");
    write(at("new.vqp"), " and written in the same batch");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/new.vqp 0", "end 0"}));
}

TEST_F(FilesObsLive, RenameInsideAFolderAndMoveBetweenWatchedFolders)
{
    TempFolder other;
    // The root is set to the parent so that paths in either folder become short. The names of the
    // two folders then stay in the text and show which one a file is in.
    recorder.root = fs::path(dir.path()).parent_path().string(); // both folders share it
    fs::create_directory(at("sub"));
    write(at("a.vqp"), "x");
    write(at("sub/b.vqp"), "x");
    ASSERT_TRUE(observer->observe({dir.path(), other.path()}));
    // at("") ends in a slash, so its parent_path is the folder itself and filename gives its name:
    // for /tmp/x this is "~/x".
    const std::string d = "~/" + at("").parent_path().filename().string();
    const std::string o = "~/" + fs::path(other.path()).filename().string();

    // The three steps show what separates the two calls: a new name in the same folder is
    // "renamed", a change of folder is "moved". The last step is a move as well, though both
    // folders lie in the same watched tree.
    fs::rename(at("a.vqp"), at("renamed.vqp"));
    EXPECT_EQ(nextBatch(),
              (ObserverCalls{"begin", "renamed " + d + "/a.vqp -> " + d + "/renamed.vqp 0", "end 0"}));
    fs::rename(at("renamed.vqp"), fs::path(other.path()) / "renamed.vqp");
    EXPECT_EQ(nextBatch(),
              (ObserverCalls{"begin", "moved " + d + "/renamed.vqp -> " + o + "/renamed.vqp 0", "end 0"}));
    fs::rename(at("sub/b.vqp"), at("b.vqp"));
    EXPECT_EQ(nextBatch(),
              (ObserverCalls{"begin", "moved " + d + "/sub/b.vqp -> " + d + "/b.vqp 0", "end 0"}));
}

// Two files leave the watched folder and one comes in. The newcomer shares neither folder nor file
// name with those that left, so nothing tells which events belong together.
TEST_F(FilesObsLive, UnpairableRenamesEndInconclusive)
{
    TempFolder outside;
    fs::create_directories(at("x"));
    fs::create_directories(at("y"));
    write(at("x/one.vqp"), "1");
    write(at("x/two.vqp"), "2");
    write(fs::path(outside.path()) / "three.vqp", "3");
    ASSERT_TRUE(observer->observePath(dir.path()));
    fs::rename(at("x/one.vqp"), fs::path(outside.path()) / "one.vqp");
    fs::rename(at("x/two.vqp"), fs::path(outside.path()) / "two.vqp");
    fs::rename(fs::path(outside.path()) / "three.vqp", at("y/three.vqp"));
    // Events that find no partner are still passed on as "renamed" with an empty second path, for
    // the leaving and the arriving files alike. The "end 1" tells the listener that this batch is
    // not enough to know the state of the folder.
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "renamed ~/x/one.vqp ->  0", "renamed ~/x/two.vqp ->  0",
                                          "renamed ~/y/three.vqp ->  0", "end 1"}));
    EXPECT_TRUE(
        log.contains("ERROR: Can not process fs events. Non conclusive or unknown operation. Need rescan!"));
}

TEST_F(FilesObsLive, FinderFilesAreIgnored)
{
    ASSERT_TRUE(observer->observePath(dir.path()));
    write(at(".DS_Store"), "finder");
    idle();
    EXPECT_TRUE(recorder.calls.empty());
    // An ignored file and a real one change together here, to show that skipping the first does
    // not swallow the rest of the batch.
    write(at(".DS_Store"), "more");
    write(at("real.vqp"), "x");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/real.vqp 0", "end 0"}));
}

TEST_F(FilesObsLive, NewAndRenamedFoldersAreWatchedToo)
{
    ASSERT_TRUE(observer->observePath(dir.path()));
    fs::create_directories(at("made/inner"));
    write(at("made/inner/early.vqp"), "x"); // may come before the folder's watch: reported anyway
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/made 1", "created ~/made/inner 1",
                                          "created ~/made/inner/early.vqp 0", "end 0"}));
    // This file can only be seen if the inner folder, which did not exist when observing began,
    // got a watch of its own.
    write(at("made/inner/late.vqp"), "x");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/made/inner/late.vqp 0", "end 0"}));
    fs::rename(at("made"), at("moved"));
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "renamed ~/made -> ~/moved 1", "end 0"}));
    // The file lies one level below the renamed folder, so this checks that the paths of watched
    // subfolders follow the rename too. A stale path would be reported as ~/made/inner.
    write(at("moved/inner/after.vqp"), "x");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/moved/inner/after.vqp 0", "end 0"}));
}

TEST_F(FilesObsLive, LinkedFoldersReportUnderTheLinkPath)
{
    TempFolder target;
    fs::create_directory_symlink(target.path(), at("linked"));
    fs::create_directory_symlink(dir.path(), at("loop")); // a cycle: walked once, no hang
    ASSERT_TRUE(observer->observePath(dir.path()));
    // The file is written through the real path of the target, which lies outside the watched
    // folder. The listener still gets the path that leads through the link, the one that fits the
    // folder it asked for.
    write(fs::path(target.path()) / "far.vqp", "x");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/linked/far.vqp 0", "end 0"}));

    // the watched folder itself may be a link
    observer->stop();
    ASSERT_TRUE(observer->observePath(at("linked")));
    write(fs::path(target.path()) / "second.vqp", "x");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/linked/second.vqp 0", "end 0"}));
}

TEST_F(FilesObsLive, StopAndRestart)
{
    // The second path does not exist. It neither makes observe fail nor gets in the way of the
    // later restart.
    ASSERT_TRUE(observer->observe({dir.path(), at("missing").string()}));
    EXPECT_TRUE(observer->stop());
    // Stopping an observer that has already stopped also returns true.
    EXPECT_TRUE(observer->stop());
    write(at("unseen.vqp"), "x");
    idle();
    EXPECT_TRUE(recorder.calls.empty());
    observer->restart(); // the folders of the last observe that were folders
    // Only the new file is expected: what changed while the observer was stopped is not delivered
    // later, so unseen.vqp must not appear in this batch.
    write(at("seen.vqp"), "x");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/seen.vqp 0", "end 0"}));
}

TEST_F(FilesObsLive, WhatCannotBeWatched)
{
    // An empty list is the one input here that makes observe return false. Paths that do not
    // exist, or a link that leads nowhere, still give true, so true does not tell that a folder is
    // being watched.
    EXPECT_FALSE(observer->observe({}));
    EXPECT_TRUE(observer->observe({at("missing"), at("missing2")})); // a stream for the given paths
    fs::create_directory(at("missing"));
    idle();
    EXPECT_TRUE(recorder.calls.empty()); // nothing watches a folder made after observe
    fs::create_directory_symlink(at("nowhere"), at("dangling"));
    EXPECT_TRUE(observer->observePath(at("dangling")));
}

TEST_F(FilesObsLive, QueueOverflowEndsInconclusiveAndWatchingGoesOn)
{
    int limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // The limit stays 0 where the file can't be read, and then the test is skipped. It is also
    // skipped for very large limits, since one file more than the limit has to be created.
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "queue limit " << limit;
    fs::create_directory(at("flood"));
    ASSERT_TRUE(observer->observePath(dir.path()));
    for (int i = 0; i <= limit; ++i) // distinct names: the kernel merges only identical events
    {
        // Empty files are enough, since the kernel's limit counts events and not bytes. The run
        // loop is not ticked while they are made.
        const std::string name = at("flood/f" + std::to_string(i)).string();
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0600));
    }
    const ObserverCalls calls = nextBatch();
    ASSERT_FALSE(calls.empty());
    // Only the last call is checked, because how many events got into the queue before it was full
    // is not fixed.
    EXPECT_EQ(calls.back(), "end 1");
    EXPECT_TRUE(log.contains("unprocessed fs event #"));
    EXPECT_TRUE(log.contains("MustScanSubDirs, KernelDropped"));
    // The next batch must hold this file alone, so nothing from the flood may be left over and the
    // watch on the subfolder must still work.
    write(at("flood/after.vqp"), "x");
    EXPECT_EQ(nextBatch(), (ObserverCalls{"begin", "created ~/flood/after.vqp 0", "end 0"}));
}

// ---- batches handed over by hand

class FilesObsBatch : public ::testing::Test
{
  protected:
    // The names are chosen for what is on the disk: file.vqp has content, empty.vqp has none, and
    // gone.vqp is used by the tests but never made. The same flags can give different calls
    // depending on this.
    void SetUp() override
    {
        recorder.root = dir.path();
        observer.addListener(&recorder);
        write("file.vqp", "x");
        write("empty.vqp", "");
        fs::create_directory(at("folder"));
    }
    fs::path at(const std::string& relative) const { return fs::path(dir.path()) / relative; }
    void write(const std::string& relative, const std::string& text) { std::ofstream(at(relative)) << text; }
    // Takes the batch by value, since the short names are turned into full paths in place and the
    // tables of cases must stay as they are. The calls can be read as soon as eventCallback
    // returns, without a run loop.
    ObserverCalls run(std::vector<RawEvent> batch)
    {
        for (RawEvent& event : batch)
            event.path = at(event.path).string();
        observer.eventCallback(batch);
        // Moving the list out leaves it empty for the next run, even when the caller ignores the
        // result, so calls don't add up from case to case.
        return std::move(recorder.calls);
    }

    TempFolder dir;
    // Held as the concrete type and not through createObserver, so that the tests can call
    // eventCallback directly.
    FSEventObserver observer{0.0, false};
    ObserverRecorder recorder;
    LogCapture log;
};

TEST_F(FilesObsBatch, FlagsDecideTheEvent)
{
    struct Case
    {
        std::vector<RawEvent> batch;
        ObserverCalls expected;
    };
    // Each row is a batch of its own. Created and removed together give nothing for a plain file,
    // but for a symlink the disk decides: file.vqp exists and is "created", gone.vqp does not and
    // is "removed". A single rename without a partner is settled the same way. A flag set that
    // leads to no known operation, such as the inode change alone, still opens a batch and closes
    // it with "end 1".
    const Case cases[] = {
        {{{"file.vqp", kItemCreated | kItemIsFile, 1}}, {"begin", "created ~/file.vqp 0", "end 0"}},
        {{{"folder", kItemCreated | kItemIsDir, 1}}, {"begin", "created ~/folder 1", "end 0"}},
        {{{"file.vqp", kItemCloned | kItemIsFile, 1}}, {"begin", "created ~/file.vqp 0", "end 0"}},
        {{{"gone.vqp", kItemRemoved | kItemIsFile, 1}}, {"begin", "removed ~/gone.vqp 0", "end 0"}},
        {{{"file.vqp", kItemCreated | kItemRemoved | kItemIsFile, 1}}, {}}, // came and went
        {{{"file.vqp", kItemIsSymlink | kItemCreated | kItemRemoved, 1}},
         {"begin", "created ~/file.vqp 0", "end 0"}},
        {{{"gone.vqp", kItemIsSymlink | kItemCreated | kItemRemoved, 1}},
         {"begin", "removed ~/gone.vqp 0", "end 0"}},
        {{{"file.vqp", kItemFinderInfoMod | kItemIsFile, 1}}, {}},
        {{{"file.vqp", kItemXattrMod | kItemIsFile, 1}}, {}},
        {{{"empty.vqp", kItemCreated | kItemIsFile, 1}}, {}},
        {{{"file.vqp", kItemInodeMetaMod | kItemIsFile, 7}}, {"begin", "end 1"}},
        {{{"folder", kItemModified, 1}}, {"begin", "modified ~/folder 1", "end 0"}}, // asks the disk
        {{{"file.vqp", kItemCreated | kItemIsFile, 1}, {"file.vqp", kItemModified | kItemIsFile, 2}},
         {"begin", "created ~/file.vqp 0", "end 0"}},
        {{{"file.vqp", kItemRenamed | kItemIsFile, 1}}, {"begin", "created ~/file.vqp 0", "end 0"}},
        {{{"gone.vqp", kItemRenamed | kItemIsFile, 1}}, {"begin", "removed ~/gone.vqp 0", "end 0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.batch), c.expected)
            << c.batch.front().path << " " << flagsToText(c.batch.front().flags);
}

TEST_F(FilesObsBatch, ProblemsAreLogged)
{
    run({{"empty.vqp", kItemCreated | kItemModified | kItemIsFile, 1}});
    EXPECT_TRUE(log.contains("possible problem observing '" + at("empty.vqp").string() +
                             "': file created and modified."));
    // The file is not on the disk, so its size can't be read. The text is compared only up to the
    // quote, because what follows is the system's own error message.
    run({{"gone.vqp", kItemCreated | kItemIsFile, 1}});
    EXPECT_TRUE(log.contains("possible problem observing '" + at("gone.vqp").string() +
                             "': error accessing file size - '"));
    // The first event comes to nothing but still counts, so the second is logged as #1, its
    // position counted from 0. The 0x7 at the end is the third field of the event in hexadecimal.
    run({{"x.vqp", kItemCreated | kItemRemoved | kItemIsFile, 1},
         {"file.vqp", kItemInodeMetaMod | kItemIsFile, 7}});
    EXPECT_TRUE(log.contains("unprocessed fs event #1:'" + at("file.vqp").string() +
                             "' - ItemInodeMetaMod, ItemIsFile (0x7)"));
}

TEST_F(FilesObsBatch, AThrowingListenerDoesNotStopTheOthers)
{
    ObserverRecorder second;
    second.root = dir.path();
    // The listener that was added first is the one that throws, so the second gets its call only
    // if the exception is caught for each listener separately. The batch still ends with 0: a
    // failing listener does not make it inconclusive.
    recorder.throwOnCreate = true;
    observer.addListener(&second);
    EXPECT_EQ(run({{"file.vqp", kItemCreated | kItemIsFile, 1}, {"gone.vqp", kItemRemoved | kItemIsFile, 2}}),
              (ObserverCalls{"begin", "created ~/file.vqp 0", "removed ~/gone.vqp 0", "end 0"}));
    EXPECT_EQ(second.calls,
              (ObserverCalls{"begin", "created ~/file.vqp 0", "removed ~/gone.vqp 0", "end 0"}));
    EXPECT_TRUE(log.contains("ERROR: Caught exception while handling file event [file '" +
                             at("file.vqp").string() + "' created.]: listener failed"));
    // The observer outlives this local recorder and was given its address, so it has to be removed
    // before the test returns.
    observer.removeListener(&second);
}

TEST_F(FilesObsBatch, ListenersAreKeptOnceInOrder)
{
    ObserverRecorder second;
    observer.addListener(&recorder); // already there
    observer.addListener(&second);
    observer.removeListener(nullptr);
    run({{"file.vqp", kItemModified | kItemIsFile, 1}});
    // Begin, modified and end: removing a null pointer just before has not disturbed the list.
    EXPECT_EQ(second.calls.size(), 3u);
    // One removal has to be enough although the recorder was added twice. An entry left behind
    // would show as calls in the next run.
    observer.removeListener(&recorder);
    EXPECT_EQ(run({{"file.vqp", kItemModified | kItemIsFile, 1}}), ObserverCalls{});
    observer.removeListener(&second);
}

TEST(FilesObs, MapToLinkPathMatchesWholePathElements)
{
    // The second entry ends in a slash and must work like the first: /t/y/z becomes /m/y/z. A
    // match has to end where a path element ends, so /a/foobar/x stays as it is although it begins
    // with /a/foo.
    const LinkMapping mapping = {{"/a/foo", "/l"}, {"/t/", "/m"}};
    struct Case
    {
        const char* path;
        const char* mapped;
    };
    const Case cases[] = {
        {"/a/foo/x.vqp", "/l/x.vqp"},
        {"/a/foo", "/l"},
        {"/a/foobar/x", "/a/foobar/x"},
        {"/a/fo", "/a/fo"},
        {"/t/y/z", "/m/y/z"},
        {"/tt/y", "/tt/y"},
        {"/a", "/a"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapToLinkPath(c.path, mapping), Path(c.mapped)) << c.path;
}

TEST(FilesObs, FlagAndEventTexts)
{
    LogCapture log;
    EXPECT_EQ(flagsToText(0), "");
    EXPECT_EQ(flagsToText(kItemCreated | kItemIsFile | kMustScanSubDirs),
              "MustScanSubDirs, ItemCreated, ItemIsFile");
    // A bit without a name is left out of the text and logged instead, with the whole set in
    // binary and the unknown part in hexadecimal.
    EXPECT_EQ(flagsToText(0x800000 | kItemCloned), "ItemCloned");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "ERROR: flags 0b110000000000000000000000 contain unmapped flags 0x800000"}));
    struct Case
    {
        Event event;
        const char* text;
    };
    // The second field alone chooses "dir" or "file"; the flag after the path has no effect on the
    // text. Types outside the five named operations give "unknown", and so does a negative one.
    const Case cases[] = {
        {{kCreated, 1, "/p", true, {}, false}, "dir '/p' created."},
        {{kRemoved, 0, "/p", false, {}, false}, "file '/p' removed."},
        {{kModified, 0, "/p", true, {}, false}, "file '/p' modified."},
        {{kRenamed, 0, "/p", false, "/q", true}, "file '/p' renamed to '/q'."},
        {{kMoved, 1, "/p", false, "/q", true}, "dir '/p' moved to '/q'."},
        {{kDropped, 0, "/p", false, {}, false}, "unknown"},
        {{-3, 0, "/p", false, {}, false}, "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventToText(c.event), c.text);
}

TEST(FilesObs, PairRenames)
{
    auto renamed = [](const char* path, bool existed)
    { return Event{kRenamed, 0, path, existed, {}, false}; };
    struct Case
    {
        std::vector<Event> events;
        // The caller passes these counts along with the events: how many of the paths still exist
        // and how many are gone. They have to fit the list.
        int existing, gone;
        bool result;
        std::vector<std::pair<int32_t, std::string>> expected; // type and second path per event
    };
    // One gone and one existing path form a pair if they share the folder (renamed) or the file
    // name (moved). The gone event takes the second path and its partner becomes kDropped, so the
    // list keeps its length. With several pairs the file name decides, whatever the order. It is
    // all or nothing: if one path has no partner, or two candidates as in the last row, the result
    // is false and every event stays as it was.
    const Case cases[] = {
        {{}, 0, 0, true, {}},
        {{renamed("/a/x", true)}, 1, 0, true, {{kCreated, ""}}},
        {{renamed("/a/x", false)}, 0, 1, true, {{kRemoved, ""}}},
        {{renamed("/a/x", false), renamed("/a/y", true)}, 1, 1, true, {{kRenamed, "/a/y"}, {kDropped, ""}}},
        {{renamed("/a/x", false), renamed("/b/x", true)}, 1, 1, true, {{kMoved, "/b/x"}, {kDropped, ""}}},
        {{renamed("/a/x", false), renamed("/b/y", true)}, 1, 1, false, {{kRenamed, ""}, {kRenamed, ""}}},
        {{renamed("/a/x", false), renamed("/a/y", false), renamed("/b/x", true)},
         1,
         2,
         false,
         {{kRenamed, ""}, {kRenamed, ""}, {kRenamed, ""}}},
        {{renamed("/a/x", false), renamed("/a/y", false), renamed("/b/y", true), renamed("/b/x", true)},
         2,
         2,
         true,
         {{kMoved, "/b/x"}, {kMoved, "/b/y"}, {kDropped, ""}, {kDropped, ""}}},
        {{renamed("/a/x", false), renamed("/c/y", false), renamed("/b/x", true), renamed("/d/x", true)},
         2,
         2,
         false,
         {{kRenamed, ""}, {kRenamed, ""}, {kRenamed, ""}, {kRenamed, ""}}}, // two candidates for x
    };
    for (const Case& c : cases)
    {
        // pairRenames changes the events in place, so it works on a copy of the constant case.
        std::vector<Event> events = c.events;
        EXPECT_EQ(pairRenames(events, c.existing, c.gone), c.result);
        ASSERT_EQ(events.size(), c.expected.size());
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].type, c.expected[i].first) << i;
            EXPECT_EQ(events[i].secondPath.string(), c.expected[i].second) << i;
            EXPECT_EQ(events[i].hasSecondPath, !c.expected[i].second.empty()) << i;
        }
    }
}

TEST(FilesObs, FilterForDirsAndLinkMapping)
{
    TempFolder dir;
    const fs::path root(dir.path());
    TempFolder target;
    fs::create_directories(root / "a/b");
    fs::create_directory_symlink(target.path(), root / "a/b/link");
    fs::create_directory_symlink(root / "a", root / "a/back"); // seen before: not a second root
    std::ofstream(root / "file") << "x";
    // A link to a folder counts as a folder and keeps the path it was given by. Files and missing
    // paths drop out, and the order stays.
    EXPECT_EQ(filterForDirs({root / "a", root / "file", root / "missing", root / "a/b/link"}),
              (std::vector<Path>{root / "a", root / "a/b/link"}));

    // Starts with an entry that must be gone afterwards: the mapping is rebuilt on each call, not
    // added to.
    LinkMapping mapping = {{"/old", "/old"}};
    // The given paths come first, even the missing one, followed by the real targets of links
    // found below them. The targets are compared in canonical form, since the temporary folder may
    // itself be reached through a link.
    EXPECT_EQ(detail::getSymLinkPathsAndUpdateMapping({root / "a", root / "missing"}, mapping),
              (std::vector<Path>{root / "a", root / "missing", fs::canonical(target.path())}));
    EXPECT_EQ(mapping, (LinkMapping{{fs::canonical(target.path()), root / "a/b/link"}}));
    // A given path that is itself a link is replaced by its target, not listed next to it.
    EXPECT_EQ(detail::getSymLinkPathsAndUpdateMapping({root / "a/b/link"}, mapping),
              (std::vector<Path>{fs::canonical(target.path())}));
}

} // namespace
