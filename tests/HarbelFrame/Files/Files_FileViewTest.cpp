/*
 * Checks the read-only views of file and memory content, and the lock file that admits one holder
 * at a time. The view tests write a file or hand over bytes, build a view with an optional offset
 * and size, and compare its text, checksum and log output. Mapped files refuse a window that does
 * not fit, while in-memory views cut it at the end. The lock tests look at the return values and
 * at the lock file on disk, including a race between threads. Both groups share one fixture with a
 * temporary folder and a log capture.
 */
#include "Files/HB_FileLock.h"
#include "Files/HB_FileView.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kCheckCrc = 0xCBF43926; // CRC-32/ISO-HDLC of "123456789"

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// test maps it. Binary mode keeps them unchanged.
void writeViewFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// An empty view has null data and becomes an empty string. The length is passed explicitly, so
// zero bytes in the content do not end the text early.
std::string textOf(const HB_FileView::Buffer& view)
{
    return view.data() == nullptr ? std::string()
                                  : std::string(reinterpret_cast<const char*>(view.data()), view.size());
}

// Defines what "empty" means for every kind of view: null pointers, size 0 and checksum 0. Failed,
// cut-away and moved-from views all have to look like this.
void expectEmpty(const HB_FileView::Buffer& view)
{
    EXPECT_EQ(view.data(), nullptr);
    EXPECT_EQ(view.begin(), nullptr);
    EXPECT_EQ(view.size(), 0u);
    EXPECT_EQ(view.crc32(), 0u);
}

class FilesFileView : public ::testing::Test
{
  protected:
    fs::path at(const std::string& relative) const { return fs::path(mTemp.path()) / relative; }

    TempFolder mTemp;
    LogCapture mLog;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// FileMap

TEST_F(FilesFileView, MapsAWholeFile)
{
    writeViewFile(at("check"), "123456789");
    HB_FileView::FileMap view(at("check"));
    EXPECT_EQ(textOf(view), "123456789");
    EXPECT_EQ(view.begin(), view.data());
    EXPECT_EQ(view.crc32(), kCheckCrc);
    // A successful mapping writes nothing to the log.
    EXPECT_EQ(mLog.text(), "");

    HB_FileView::Buffer moved = std::move(view); // the mapping moves with its owner
    EXPECT_EQ(textOf(moved), "123456789");
    expectEmpty(view);
}

TEST_F(FilesFileView, AFileThatCannotBeMappedGivesAnEmptyViewAndOneLogLine)
{
    writeViewFile(at("empty"), "");
    fs::create_directory(at("folder"));
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0); // opening it would wait for a writer
    // Covers a path that does not exist, a file of zero bytes, a folder and a named pipe. Each
    // must fail by itself with one line, hence the clear at the start of each pass.
    for (const char* name : {"missing", "empty", "folder", "pipe"})
    {
        mLog.clear();
        HB_FileView::FileMap view(at(name));
        expectEmpty(view);
        ASSERT_EQ(mLog.lines().size(), 1u) << name;
        EXPECT_TRUE(mLog.text().starts_with("ERROR: FileMap::Impl::load " + at(name).string() + " failed - "))
            << mLog.text();
    }
}

TEST_F(FilesFileView, MapsAWindowOfAFile)
{
    // longer than a page, so that offsets need not fall on a mapping boundary
    std::string content(10000, 0);
    // Byte i becomes i modulo 256, so a window that is off by one byte gives a different text.
    std::iota(content.begin(), content.end(), 0);
    writeViewFile(at("data"), content);
    struct Case
    {
        uint64_t offset;
        uint64_t size;
    };
    // The windows lie at the start, across and directly at offset 4096, on the last byte, and over
    // the whole file. {4095, 2} takes one byte from either side of the boundary.
    const Case cases[] = {{0, 3},      {4, 0},    {5000, 0},  {4095, 2},
                          {4096, 100}, {9999, 1}, {0, 10000}, {1, 9999}};
    for (const Case& c : cases)
    {
        HB_FileView::FileMap view(at("data"), c.offset, c.size);
        // Size 0 means "up to the end": offset 4 with size 0 gives 10000 - 4 = 9996 bytes.
        uint64_t expectedSize = c.size == 0 ? content.size() - c.offset : c.size;
        EXPECT_EQ(textOf(view), content.substr(c.offset, expectedSize)) << c.offset << "+" << c.size;
    }
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFileView, RefusesAWindowOutsideTheFile)
{
    writeViewFile(at("ten"), "0123456789");
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        std::string message;
    };
    const std::string path = at("ten").string();
    // An offset equal to the file size is already refused, even with size 0. In {4, 7} the window
    // would end at 11, one past the 10 bytes. In {~0ull, 1} and {1, ~0ull} offset plus size wraps
    // round to 0 in 64 bits, so a plain comparison of the sum would let them through.
    const Case cases[] = {
        {10, 0, "ERROR: load " + path + " with offset 10 and file size 10 failed - offset >= file size."},
        {12, 0, "ERROR: load " + path + " with offset 12 and file size 10 failed - offset >= file size."},
        {~0ull, 1, "ERROR: load " + path + " with offset 18446744073709551615 and file size 10 failed"},
        {0, 11,
         "ERROR: load " + path + " with offset 0 and size 11 failed - window ends beyond the file size 10."},
        {4, 7, "ERROR: load " + path + " with offset 4 and size 7 failed - "},
        {1, ~0ull, "ERROR: load " + path + " with offset 1 and size 18446744073709551615 failed - "},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        HB_FileView::FileMap view(at("ten"), c.offset, c.size);
        expectEmpty(view);
        ASSERT_EQ(mLog.lines().size(), 1u);
        EXPECT_TRUE(mLog.text().starts_with(c.message)) << mLog.text();
    }
}

TEST_F(FilesFileView, AWindowOfAFileWithoutASizeIsReported)
{
    // With an offset the file size is needed first, so a missing file is reported from that step,
    // with another message than when the whole file is mapped.
    HB_FileView::FileMap view(at("missing"), 4, 0);
    expectEmpty(view);
    EXPECT_TRUE(mLog.text().starts_with("ERROR: load " + at("missing").string() +
                                        " with offset 4 and size 0 failed while getting file size - "))
        << mLog.text();
}

// ---------------------------------------------------------------------------------------------
// Buffered, String

TEST_F(FilesFileView, BufferedTakesTheBytesOverAndCutsTheWindowAtTheEnd)
{
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        std::string expected;
    };
    // A window that reaches past the end is shortened: {4, 100} gives the 6 bytes from "4" on. An
    // offset at or past the end gives an empty view, and {1, ~0ull} must give 9 bytes although its
    // sum wraps to 0.
    const Case cases[] = {
        {0, 0, "0123456789"}, {4, 0, "456789"}, {4, 100, "456789"}, {4, 2, "45"},   {0, 3, "012"},
        {9, 0, "9"},          {10, 0, ""},      {12, 0, ""},        {~0ull, 1, ""}, {1, ~0ull, "123456789"}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
        HB_FileView::Buffered view(std::move(bytes), c.offset, c.size);
        // The vector was moved in, so the caller's one is left without content.
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(textOf(view), c.expected) << c.offset << "+" << c.size;
        if (c.expected.empty()) expectEmpty(view);
    }
    expectEmpty(HB_FileView::Buffered({}));
}

TEST_F(FilesFileView, StringNeverShowsTheTerminatingZero)
{
    std::string text = "abc";
    HB_FileView::String view(std::move(text));
    EXPECT_EQ(view.size(), 3u);
    EXPECT_EQ(textOf(view), "abc");

    // a short text lives inside its string object: the view points into its own copy
    HB_FileView::Buffer moved = std::move(view);
    // Moving a short std::string copies its characters into the new object, so a pointer kept from
    // before the move would still refer to the old one.
    EXPECT_EQ(textOf(moved), "abc");

    EXPECT_EQ(textOf(HB_FileView::String("0123456789", 4, 100)), "456789");
    EXPECT_EQ(textOf(HB_FileView::String("0123456789", 2, 3)), "234");
    // Offset 3 is where the terminating zero of "abc" stands; it lies outside the view, so the
    // result is empty.
    expectEmpty(HB_FileView::String("abc", 3, 0));
    expectEmpty(HB_FileView::String(""));
}

TEST_F(FilesFileView, Crc32IsTheStandardOneOfTheWindow)
{
    EXPECT_EQ(HB_FileView::String("123456789").crc32(), kCheckCrc);
    // Skipping "xx" and stopping before "yy" leaves the same nine digits, so the checksum must
    // cover the window and not the whole text.
    EXPECT_EQ(HB_FileView::String("xx123456789yy", 2, 9).crc32(), kCheckCrc);
    EXPECT_EQ(HB_FileView::Buffered({'1', '2', '3', '4', '5', '6', '7', '8', '9'}).crc32(), kCheckCrc);
    EXPECT_EQ(HB_FileView::String("a").crc32(), 0xE8B7BE43u);
    // The CRC-32 of no bytes is 0, so an empty view needs no special value.
    EXPECT_EQ(HB_FileView::Buffer().crc32(), 0u);
}

// ---------------------------------------------------------------------------------------------
// HB_FileLock

namespace
{

// Keeps the permission bits and drops the file type. The failure value 0xFFFF is larger than the
// mask 07777 (0xFFF), so it cannot be mistaken for a real mode.
uint32_t modeOf(const fs::path& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// Restores the process's file-creation mask.
struct UmaskScope
{
    // The mask belongs to the whole process, so files created by other threads are affected while
    // this object lives. The call returns the old mask, which the destructor puts back.
    explicit UmaskScope(mode_t mask) : previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous); }
    mode_t previous;
};

} // namespace

TEST_F(FilesFileView, OnlyOneLockHolderAtATimeAndTheLockFileGoesWithIt)
{
    const std::string path = at("db.sqlite.lock").string();
    auto first = std::make_unique<HB_FileLock>();
    first->setPath(path);
    {
        // With this mask a file requested as 0644 would come out as 0644 & ~077 = 0600, so the
        // mode check below fails if the lock relies on the creation mode.
        UmaskScope mask(077); // the lock file's mode is set, not left to the mask
        ASSERT_TRUE(first->lock());
    }
    EXPECT_TRUE(first->isLocked());
    EXPECT_EQ(modeOf(path), 0644u);

    HB_FileLock second;
    second.setPath(path);
    // Both objects live in the same process, so the lock has to exclude a second object and not
    // just another process.
    EXPECT_FALSE(second.lock());
    EXPECT_FALSE(second.isLocked());

    // Destroying the holder releases the lock and deletes the file; the second object then
    // succeeds and creates it again.
    first.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(second.lock());
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(FilesFileView, LockingTwiceKeepsTheLock)
{
    HB_FileLock lock;
    lock.setPath(at("twice.lock").string());
    EXPECT_TRUE(lock.lock());
    // The result tells whether this call took the lock, not whether it is held: the second call
    // returns false while isLocked() stays true.
    EXPECT_FALSE(lock.lock());
    EXPECT_TRUE(lock.isLocked());
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_FALSE(fs::exists(at("twice.lock")));
}

// Holders that let go delete the lock file; one that opened the old file just before must not
// hold "the" lock beside one that created the new file. Threads racing over one path never
// find two holders at once.
TEST_F(FilesFileView, ALockFileDeletedByItsHolderIsNeverHeldTwice)
{
    const std::string path = at("race.lock").string();
    std::atomic<int> holders{0};
    std::atomic<int> mostHolders{0};
    std::atomic<int> taken{0};
    auto contend = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            HB_FileLock lock;
            lock.setPath(path);
            // A failed attempt is simply skipped, so most of the work may be refusals; the count
            // of successes is checked at the end.
            if (!lock.lock()) continue;
            ++taken;
            const int now = ++holders;
            int most = mostHolders.load();
            // Raises the maximum without a mutex. A failed exchange loads the current value into
            // most, so the loop ends once another thread has stored a value at least as large.
            while (now > most && !mostHolders.compare_exchange_weak(most, now))
            {
            }
            std::this_thread::yield(); // a second holder shows up in this window
            // Has to run before the lock is released at the end of the iteration. Otherwise the
            // next holder could count itself while this one is still included, and the test would
            // see 2 without a real overlap.
            --holders;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(contend);
    for (std::thread& thread : threads)
        thread.join();
    // Makes sure the lock was taken at all, so the check of the maximum means something.
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(mostHolders.load(), 1);
}

TEST_F(FilesFileView, ALockThatCannotBeTakenChangesNothing)
{
    fs::create_directory(at("folder"));
    // Sets the mode explicitly, whatever the process mask made of it, so the comparison below has
    // a known value.
    fs::permissions(at("folder"), fs::perms(0755));
    writeViewFile(at("theirs.lock"), "keep");

    // The three paths fail for different reasons: the parent folder is missing, the path is a
    // folder, and the path is empty.
    for (const fs::path& path : {at("missing/x.lock"), at("folder"), fs::path()})
    {
        HB_FileLock lock;
        lock.setPath(path.string());
        EXPECT_FALSE(lock.lock()) << path;
        EXPECT_FALSE(lock.isLocked());
    }
    EXPECT_EQ(modeOf(at("folder")), 0755u);
    // The failed attempt must not create the missing parent folder on the way.
    EXPECT_FALSE(fs::exists(at("missing")));

    {
        HB_FileLock neverLocked; // leaves a lock file it never locked alone
        neverLocked.setPath(at("theirs.lock").string());
    }
    // Deleting on destruction is tied to holding the lock; a path that was merely set must not
    // cost another holder its file.
    EXPECT_TRUE(fs::exists(at("theirs.lock")));
}
