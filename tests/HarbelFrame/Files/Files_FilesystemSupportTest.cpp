/*
 * Runs the HB_FilesystemSupport functions on real files, folders and links inside a temporary
 * folder and checks both their answers and what they leave on disk. The shared fixture supplies
 * that folder and a log capture, so a test can also pin how many log lines a refusal or a failure
 * writes. Expected states are set up and read back with the standard library, mostly independent
 * of the functions under test. Two derived fixtures prepare a folder for listing and counting, and
 * a tree full of links for the folder walk. Tests that need a folder nobody may read, or a second
 * volume, skip themselves where the user or the machine cannot provide one.
 */
#include "Files/HB_FilesystemSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace FS = HB_FilesystemSupport;

namespace
{

void writeFile(const fs::path& path, const std::string& content)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so callers can read or copy it straight away.
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte as it is, whitespace included. A file that cannot be
    // opened gives an empty string, so a comparison with expected text fails instead of throwing.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t permsOf(const fs::path& path)
{
    // Follows links, so for a link this gives the bits of its target. Callers mask the result to
    // the bits they care about.
    return static_cast<uint32_t>(fs::status(path).permissions());
}

// Every entry below root as "relative path" or "relative path/" for folders, sorted.
std::vector<std::string> treeOf(const fs::path& root)
{
    std::vector<std::string> entries;
    // The iterator does not descend into linked folders by default, while is_directory() does
    // follow links: a link to a folder would appear with a trailing slash but without its
    // contents.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    // Directory order is unspecified, so two equal trees can be compared only after sorting.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Counts lines, not occurrences: a line that holds the piece twice adds one. Tests use it where
// the end of a message is system error text that they do not want to pin.
size_t countLinesContaining(const LogCapture& log, const std::string& piece)
{
    auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&piece](const std::string& line) { return line.find(piece) != std::string::npos; });
}

class FilesFilesystemSupport : public ::testing::Test
{
  protected:
    // Pass relative paths here: joining with an absolute path would drop the temporary folder and
    // reach the real file system.
    fs::path at(const std::string& relative) const { return fs::path(mTemp.path()) / relative; }

    // src/a.txt, src/sub/b.txt, src/sub/deeper/ (empty)
    fs::path makeSourceTree()
    {
        // One call makes src, src/sub and src/sub/deeper, so the folders for both files exist
        // before they are written.
        fs::create_directories(at("src/sub/deeper"));
        writeFile(at("src/a.txt"), "alpha");
        writeFile(at("src/sub/b.txt"), "beta");
        return at("src");
    }

    // GoogleTest builds a new fixture object for each test, so files made by one test are not seen
    // by the next.
    TempFolder mTemp;
    LogCapture mLog;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// copy

TEST_F(FilesFilesystemSupport, CopiesAFileToAFreeDestination)
{
    writeFile(at("a.txt"), "alpha");
    EXPECT_TRUE(FS::copy(at("a.txt"), at("b.txt")));
    EXPECT_EQ(readFile(at("b.txt")), "alpha");
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupport, CopiesAFolderTreeAndAnEmptyFolder)
{
    fs::path source = makeSourceTree();
    // Stops the test on failure, because treeOf would throw on a missing dst.
    ASSERT_TRUE(FS::copy(source, at("dst")));
    EXPECT_EQ(treeOf(at("dst")), treeOf(source));
    EXPECT_EQ(readFile(at("dst/sub/b.txt")), "beta");

    // An empty folder holds no file whose copying could bring the folder along, so it has to be
    // made for its own sake. The same holds for src/sub/deeper in the tree above.
    fs::create_directory(at("empty"));
    ASSERT_TRUE(FS::copy(at("empty"), at("emptyCopy")));
    EXPECT_TRUE(fs::is_directory(at("emptyCopy")));
    EXPECT_TRUE(fs::is_empty(at("emptyCopy")));
}

TEST_F(FilesFilesystemSupport, CopyRefusesAnExistingDestinationOrAMissingSourceWithoutALogLine)
{
    fs::path source = makeSourceTree();
    fs::create_directory(at("dst"));
    writeFile(at("dst/keep.txt"), "mine");
    writeFile(at("file.txt"), "theirs");
    // fs::exists follows links and answers false for this one, so a check with it alone would take
    // the name for a free destination.
    fs::create_symlink(at("nowhere"), at("dangling"));

    // A folder is not merged into an existing one: dst must still hold just keep.txt afterwards.
    EXPECT_FALSE(FS::copy(source, at("dst")));
    EXPECT_FALSE(FS::copy(at("src/a.txt"), at("file.txt")));
    EXPECT_FALSE(FS::copy(at("src/a.txt"), at("dangling"))); // would write through the link
    EXPECT_FALSE(FS::copy(at("missing"), at("new")));

    EXPECT_EQ(treeOf(at("dst")), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(readFile(at("file.txt")), "theirs");
    EXPECT_FALSE(fs::exists(at("nowhere")));
    EXPECT_FALSE(fs::exists(at("new")));
    // These refusals are plain answers and stay silent, unlike the missing parent in the next
    // test, which logs one line.
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupport, CopyFailsWhenTheDestinationParentIsMissing)
{
    fs::path source = makeSourceTree();
    // copy does not make missing parents, unlike createDirectory, so not even the first folder
    // "no" may appear.
    EXPECT_FALSE(FS::copy(source, at("no/parent/dst")));
    EXPECT_FALSE(fs::exists(at("no")));
    // The piece ends at " - " because what follows is the reason, which is left open here.
    EXPECT_EQ(countLinesContaining(mLog, "Could not copy " + source.string() + " to " +
                                             at("no/parent/dst").string() + " - "),
              1u);
}

TEST_F(FilesFilesystemSupport, CopyFollowsFolderLinksIntoRealFolders)
{
    fs::path source = makeSourceTree();
    fs::create_directory(at("outside"));
    writeFile(at("outside/o.txt"), "outer");
    // The folder outside lies beside src, not in it, so o.txt can reach dst only through this
    // link.
    fs::create_directory_symlink(at("outside"), at("src/link"));

    ASSERT_TRUE(FS::copy(source, at("dst")));
    // A copied link would pass the two checks below, since both follow links. This one tells a
    // real folder from a link to one.
    EXPECT_FALSE(fs::is_symlink(at("dst/link")));
    EXPECT_TRUE(fs::is_directory(at("dst/link")));
    EXPECT_EQ(readFile(at("dst/link/o.txt")), "outer");
}

TEST_F(FilesFilesystemSupport, CopyStopsAtAFolderLinkCycleAndWritesNothing)
{
    fs::path source = makeSourceTree();
    // Followed blindly, this gives src/sub/deeper/back/sub/deeper/back and so on without end.
    fs::create_directory_symlink(source, at("src/sub/deeper/back")); // leads back to the top

    EXPECT_FALSE(FS::copy(source, at("dst")));
    EXPECT_FALSE(fs::exists(at("dst")));
    EXPECT_EQ(countLinesContaining(mLog, "Could not copy "), 1u);
    EXPECT_TRUE(mLog.contains("folder link cycle"));
}

TEST_F(FilesFilesystemSupport, CopyOfTwoLinksToOneFolderIsNoCycle)
{
    fs::path source = makeSourceTree();
    fs::create_directory(at("shared"));
    writeFile(at("shared/s.txt"), "s");
    // Neither link lies below the other, so the folder is met twice but not inside itself. A copy
    // that refused every folder it had seen before would fail here; what counts as a cycle is a
    // folder that is among its own parents. Both links end up as separate full copies.
    fs::create_directory_symlink(at("shared"), at("src/one"));
    fs::create_directory_symlink(at("shared"), at("src/sub/two"));

    ASSERT_TRUE(FS::copy(source, at("dst")));
    EXPECT_EQ(readFile(at("dst/one/s.txt")), "s");
    EXPECT_EQ(readFile(at("dst/sub/two/s.txt")), "s");
}

TEST_F(FilesFilesystemSupport, AFailedCopyRemovesWhatItWrote)
{
    fs::path source = makeSourceTree();
    // collected as a file to copy; copying it fails after the folders were made
    fs::create_symlink(at("nowhere"), at("src/sub/zz-dangling"));

    EXPECT_FALSE(FS::copy(source, at("dst")));
    // Asks about the name itself without following it, so a leftover link at dst would be noticed
    // as well as a leftover folder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("dst"))));
    EXPECT_EQ(countLinesContaining(mLog, "Could not copy "), 1u);
}

// ---------------------------------------------------------------------------------------------
// move

TEST_F(FilesFilesystemSupport, MoveRenamesOnOneVolumeAndFollowsTheRenamesAnswer)
{
    fs::path source = makeSourceTree();
    ASSERT_TRUE(FS::move(source, at("moved")));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readFile(at("moved/sub/b.txt")), "beta");

    // Here move differs from copy, which refuses an existing file: y.txt held "y" and holds "x"
    // afterwards.
    writeFile(at("x.txt"), "x");
    writeFile(at("y.txt"), "y");
    EXPECT_TRUE(FS::move(at("x.txt"), at("y.txt"))); // a rename replaces a file
    EXPECT_EQ(readFile(at("y.txt")), "x");

    fs::create_directory(at("full"));
    writeFile(at("full/f.txt"), "f");
    EXPECT_FALSE(FS::move(at("moved"), at("full"))); // a folder onto a non-empty folder
    EXPECT_FALSE(FS::move(at("missing"), at("elsewhere")));
    // Failed moves are silent too, both for the non-empty target and for the missing source.
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupport, MoveAcrossVolumesCopiesThenRemovesTheSource)
{
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer, and
    // pattern holds the real path afterwards.
    std::string pattern = "/dev/shm/q3files-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no second volume at /dev/shm";
    fs::path other = pattern;
    // This folder is outside mTemp, so nothing else removes it. The destructor also runs when a
    // skip or a failed ASSERT returns from the test early.
    struct RemoveOther
    {
        fs::path path;
        ~RemoveOther() { fs::remove_all(path); }
    } removeOther{other};
    fs::path source = makeSourceTree();
    // An unknown answer counts as the same volume, so the test skips rather than claim to have
    // checked a move across volumes.
    if (FS::pathsOnSameVolume(source, other).value_or(true)) GTEST_SKIP() << "/dev/shm is on the same volume";

    // A rename cannot cross file systems, so success here means that the contents were copied and
    // the source was removed after that.
    ASSERT_TRUE(FS::move(source, other / "moved"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readFile(other / "moved/sub/b.txt"), "beta");
}

// ---------------------------------------------------------------------------------------------
// createDirectory, fixPermissions

TEST_F(FilesFilesystemSupport, CreateDirectoryMakesParentsAndRefusesAFile)
{
    EXPECT_TRUE(FS::createDirectory(at("a/b/c")));
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_TRUE(FS::createDirectory(at("a/b/c"))); // already there

    writeFile(at("file"), "");
    // A regular file in the way gives false without a log line, while the failures in
    // CreateDirectoryFailsCleanlyOnADanglingLinkOrBelowAFile are logged.
    EXPECT_FALSE(FS::createDirectory(at("file")));
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupport, CreateDirectoryRepairsAFolderWithoutOwnerWrite)
{
    fs::create_directory(at("locked"));
    // Owner may read and enter but not write. Adding the owner bits gives 0500 | 0700 = 0700,
    // which is checked below.
    fs::permissions(at("locked"), fs::perms(0500));
    EXPECT_TRUE(FS::createDirectory(at("locked")));
    EXPECT_EQ(permsOf(at("locked")) & 0777, 0700u);
}

TEST_F(FilesFilesystemSupport, CreateDirectoryFailsCleanlyOnADanglingLinkOrBelowAFile)
{
    fs::create_symlink(at("nowhere"), at("dangling"));
    writeFile(at("file"), "");

    EXPECT_FALSE(FS::createDirectory(at("dangling")));
    EXPECT_FALSE(FS::createDirectory(at("file/below")));
    EXPECT_FALSE(FS::createDirectory(""));
    // One line for each of the three calls: the dangling link, the path below a file and the empty
    // path.
    EXPECT_EQ(countLinesContaining(mLog, "Could not create dir at "), 3u);
}

TEST_F(FilesFilesystemSupport, FixPermissionsAddsOwnerBitsOnlyWhereMissing)
{
    struct Case
    {
        uint32_t before;
        uint32_t after;
    };
    // In every row the result is before | 0700. So 0644 becomes 0744 with group and others
    // untouched, and 0755 and 0705 stay as they are because the owner already has all three bits.
    const Case cases[] = {{0000, 0700}, {0500, 0700}, {0644, 0744}, {0755, 0755}, {0705, 0705}};
    for (const Case& c : cases)
    {
        // The name uses the decimal value, so 0500 makes the folder f320. The failure messages
        // print the mode in octal instead.
        fs::path folder = at("f" + std::to_string(c.before));
        fs::create_directory(folder);
        // Set explicitly because the mode of a newly created folder depends on the umask of the
        // process.
        fs::permissions(folder, fs::perms(c.before));
        EXPECT_TRUE(FS::fixPermissions(folder)) << std::oct << c.before;
        // The wider mask 07777 also takes in the set-uid, set-gid and sticky bits, so a change to
        // those would be noticed.
        EXPECT_EQ(permsOf(folder) & 07777, c.after) << std::oct << c.before;
    }
    // A missing path has nothing to repair and counts as success, and it must not be created on
    // the way.
    EXPECT_TRUE(FS::fixPermissions(at("missing")));
    EXPECT_FALSE(fs::exists(at("missing")));
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupport, FixPermissionsReportsAnUnreadablePath)
{
    fs::path loop = at("loop");
    // A link to itself makes reading the status fail with an error other than not found, which
    // separates this case from the missing path that succeeds above.
    fs::create_symlink(loop, loop);
    EXPECT_FALSE(FS::fixPermissions(loop));
    EXPECT_EQ(countLinesContaining(mLog, "Error: Failed to fix permissions for '" + loop.string() + "': "),
              1u);
}

// ---------------------------------------------------------------------------------------------
// pathsOnSameVolume

TEST_F(FilesFilesystemSupport, PathsOnSameVolume)
{
    fs::path source = makeSourceTree();
    EXPECT_EQ(FS::pathsOnSameVolume(source / "a.txt", source / "sub"), std::optional<bool>(true));
    EXPECT_EQ(mLog.text(), "");

    // A path that does not exist gives no answer rather than false, so a caller can tell
    // "different volumes" from "could not find out". The cross-volume move test relies on that
    // difference.
    EXPECT_EQ(FS::pathsOnSameVolume(source, at("not-yet")), std::nullopt);
    EXPECT_EQ(countLinesContaining(mLog, "Error-pathsOnSameVolume: "), 1u);
    EXPECT_EQ(mLog.lines().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// list, countEntries

class FilesFilesystemSupportList : public FilesFilesystemSupport
{
  protected:
    // Puts ten entries into f: two folders, five regular files and three links. The target
    // "nowhere" is never made, so the link to it stays dangling.
    void SetUp() override
    {
        fs::create_directories(at("f/__MACOSX"));
        fs::create_directories(at("f/sub"));
        for (const char* name : {"a.txt", "B.txt", ".DS_Store", "__MACOSX_notes.txt", "c.tar.gz"})
            writeFile(at("f") / name, "x");
        fs::create_symlink(at("f/a.txt"), at("f/linkToFile"));
        fs::create_symlink(at("nowhere"), at("f/dangling"));
        fs::create_symlink(at("f/self"), at("f/self")); // a link round in circles
    }
};

TEST_F(FilesFilesystemSupportList, ListsAsAskedAndLeavesOutHiddenAndPackingEntries)
{
    struct Case
    {
        int32_t mode;
        int32_t allEntries;
        std::vector<std::string> expected; // sorted (sort 1)
    };
    // With allEntries 0 only regular files are listed, and linkToFile counts because its target is
    // one. With 1, folders and links that lead nowhere join in. .DS_Store and both names that
    // start with __MACOSX are left out either way. The order is by byte, so "B" comes before "a".
    // The stem drops just the last extension, giving "c.tar" for c.tar.gz, and mode 7 gives the
    // same result as the full path mode.
    const Case cases[] = {
        {FS::kListFileName, 0, {"B.txt", "a.txt", "c.tar.gz", "linkToFile"}},
        {FS::kListStem, 0, {"B", "a", "c.tar", "linkToFile"}},
        {FS::kListFileName, 1, {"B.txt", "a.txt", "c.tar.gz", "dangling", "linkToFile", "self", "sub"}},
        {FS::kListFullPath,
         0,
         {at("f/B.txt").string(), at("f/a.txt").string(), at("f/c.tar.gz").string(),
          at("f/linkToFile").string()}},
        {7,
         0,
         {at("f/B.txt").string(), at("f/a.txt").string(), at("f/c.tar.gz").string(),
          at("f/linkToFile").string()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FS::list(at("f"), c.mode, c.allEntries, 1), c.expected) << c.mode << " " << c.allEntries;

    // Sort 0 promises no order, so the test sorts the names itself before comparing them with the
    // first case.
    std::vector<std::string> unsorted = FS::list(at("f"), FS::kListFileName, 0, 0);
    std::sort(unsorted.begin(), unsorted.end());
    EXPECT_EQ(unsorted, cases[0].expected);
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupportList, ListOfAMissingFolderOrAFileIsEmptyWithoutALogLine)
{
    EXPECT_TRUE(FS::list(at("missing"), FS::kListFileName, 1, 1).empty());
    EXPECT_TRUE(FS::list(at("f/a.txt"), FS::kListFileName, 1, 1).empty());
    // A link without a target is treated like a missing folder, not like an error.
    EXPECT_TRUE(FS::list(at("f/dangling"), FS::kListFileName, 1, 1).empty());
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupport, ListsNamesThatAreNotUtf8AsTheyAre)
{
    fs::create_directory(at("f"));
    // The byte FF occurs nowhere in UTF-8 and C3 would need a continuation byte, so any conversion
    // on the way would fail or change the name.
    writeFile(at("f/bad\xFF\xC3.txt"), "");
    EXPECT_EQ(FS::list(at("f"), FS::kListStem, 0, 1), std::vector<std::string>{"bad\xFF\xC3"});
    EXPECT_EQ(FS::countEntries(at("f"), 0), 1u);
}

// The count is not the size of the list: the names that start with __MACOSX are counted here but
// not listed, so it is 5 against 4 files and 9 against 7 entries. Only .DS_Store is left out of
// both.
TEST_F(FilesFilesystemSupportList, CountsEntriesButNotHiddenOnes)
{
    // regular files: a.txt B.txt __MACOSX_notes.txt c.tar.gz linkToFile
    EXPECT_EQ(FS::countEntries(at("f"), 0), 5u);
    // plus __MACOSX, sub, dangling, self
    EXPECT_EQ(FS::countEntries(at("f"), 1), 9u);
    EXPECT_EQ(FS::countEntries(at("missing"), 1), 0u);
    EXPECT_EQ(FS::countEntries(at("f/a.txt"), 1), 0u);
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesFilesystemSupportList, UnreadableFolderIsReportedNotThrown)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    fs::permissions(at("f"), fs::perms::none);
    EXPECT_TRUE(FS::list(at("f"), FS::kListFileName, 1, 1).empty());
    EXPECT_EQ(FS::countEntries(at("f"), 1), 0u);
    // Restored before the log checks so that the temporary folder can be cleaned up. The checks
    // above are EXPECTs, which do not leave the test early, so this line is reached.
    fs::permissions(at("f"), fs::perms::owner_all);
    EXPECT_EQ(countLinesContaining(mLog, "ERROR[HB_FilesystemSupport::list]: "), 1u);
    EXPECT_EQ(countLinesContaining(mLog, "ERROR[HB_FilesystemSupport::countEntries]: "), 1u);
}

// ---------------------------------------------------------------------------------------------
// collectFolders

namespace
{

// Keeps the order of the entries, so that comparing two results also compares their order.
std::vector<std::string> pathsOf(const std::vector<FS::DirEntry>& entries)
{
    std::vector<std::string> paths;
    for (const FS::DirEntry& entry : entries)
        paths.push_back(entry.path.string());
    return paths;
}

// Compares the path as walked, not the folder it leads to: A/L and C are different entries here
// although both name one folder. The pointer leads into the given vector and is valid as long as
// that vector is unchanged; an absent path gives null.
const FS::DirEntry* findEntry(const std::vector<FS::DirEntry>& entries, const fs::path& path)
{
    for (const FS::DirEntry& entry : entries)
        if (entry.path == path) return &entry;
    return nullptr;
}

size_t indexOf(const std::vector<FS::DirEntry>& entries, const fs::path& path)
{
    // The path must be present, because the distance from a null pointer to the data means
    // nothing.
    return static_cast<size_t>(findEntry(entries, path) - entries.data());
}

} // namespace

class FilesFilesystemSupportWalk : public FilesFilesystemSupport
{
  protected:
    // A/B/B1, A/L -> C (C/D), A/back -> A, A/dangling, A/self -> A/self, A/file
    void SetUp() override
    {
        // C lies outside A, so a walk that starts at A can reach C/D only through the link A/L.
        fs::create_directories(at("A/B/B1"));
        fs::create_directories(at("C/D"));
        fs::create_directory_symlink(at("C"), at("A/L"));
        fs::create_directory_symlink(at("A"), at("A/back"));
        fs::create_symlink(at("nowhere"), at("A/dangling"));
        fs::create_symlink(at("A/self"), at("A/self"));
        writeFile(at("A/file"), "");
    }
};

TEST_F(FilesFilesystemSupportWalk, WalksBreadthFirstThroughLinksAndWalksAFolderOnce)
{
    std::error_code error;
    std::vector<FS::DirEntry> entries = FS::collectFolders({at("A")}, error);
    ASSERT_FALSE(error) << error.message();
    // The six are A, A/B, A/L, A/back, A/B/B1 and A/L/D. The file, the dangling link and the link
    // to itself are not folders and are passed over without an error.
    ASSERT_EQ(entries.size(), 6u) << ::testing::PrintToString(pathsOf(entries));

    EXPECT_EQ(entries[0].path, at("A"));
    EXPECT_FALSE(entries[0].isSymlink);
    // A's folders in listing order, then theirs
    for (const char* level1 : {"A/B", "A/L", "A/back"})
        ASSERT_NE(findEntry(entries, at(level1)), nullptr) << level1;
    // A depth-first walk would put A/B/B1 ahead of a sibling that is listed after A/B. The order
    // among siblings stays open, as it comes from the directory listing.
    for (const char* level1 : {"A/B", "A/L", "A/back"})
        for (const char* level2 : {"A/B/B1", "A/L/D"})
            EXPECT_LT(indexOf(entries, at(level1)), indexOf(entries, at(level2)));

    const FS::DirEntry* link = findEntry(entries, at("A/L"));
    EXPECT_TRUE(link->isSymlink);
    EXPECT_FALSE(link->seenBefore);
    // path keeps the way that was walked, while resolvedPath names the real folder, so the two
    // differ for a link and for everything below it.
    EXPECT_EQ(link->resolvedPath, fs::canonical(at("C")));
    const FS::DirEntry* throughLink = findEntry(entries, at("A/L/D"));
    ASSERT_NE(throughLink, nullptr);
    EXPECT_EQ(throughLink->resolvedPath, fs::canonical(at("C/D")));

    const FS::DirEntry* back = findEntry(entries, at("A/back"));
    EXPECT_TRUE(back->isSymlink);
    // The link resolves to A, which was walked as the start. It is still reported, with the flag
    // set, but its contents are not, and that is what ends the loop.
    EXPECT_TRUE(back->seenBefore);
    EXPECT_EQ(findEntry(entries, at("A/back/B")), nullptr); // not walked again
}

TEST_F(FilesFilesystemSupportWalk, FilterKeepsCollectionOrder)
{
    std::error_code error;
    std::vector<FS::DirEntry> all = FS::collectFolders({at("A"), at("C")}, error);
    // The filter picks what is returned, not where the walk goes: A itself is no link and is
    // dropped, yet the links inside it are still found.
    std::vector<FS::DirEntry> links = FS::collectFolders(
        {at("A"), at("C")}, error, [](const FS::DirEntry& entry) { return entry.isSymlink; });
    ASSERT_FALSE(error);
    std::vector<std::string> expected;
    for (const FS::DirEntry& entry : all)
        if (entry.isSymlink) expected.push_back(entry.path.string());
    EXPECT_EQ(pathsOf(links), expected);

    // C is taken from the queue before A/L, which then leads to a folder seen before
    const FS::DirEntry* link = findEntry(all, at("A/L"));
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(findEntry(all, at("C"))->seenBefore);
    EXPECT_TRUE(link->seenBefore);
    // Because C was walked under its own name, D is reported as C/D and not a second time through
    // the link.
    EXPECT_EQ(findEntry(all, at("A/L/D")), nullptr);
}

TEST_F(FilesFilesystemSupportWalk, MissingStartsAndFilesArePassedOver)
{
    // Starts with an error set, to show that a walk that succeeds clears it.
    std::error_code error = std::make_error_code(std::errc::io_error);
    std::vector<FS::DirEntry> entries = FS::collectFolders({at("missing"), at("A/file"), at("C")}, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(pathsOf(entries), (std::vector<std::string>{at("C").string(), at("C/D").string()}));
    EXPECT_TRUE(FS::collectFolders({}, error).empty());
}

TEST_F(FilesFilesystemSupportWalk, AnUnreadableStartEndsTheWalkWithTheError)
{
    std::error_code error;
    // C could be walked, but the result is empty: an error gives no partial list. The same link
    // inside a folder is passed over, so only as a start does it end the walk.
    EXPECT_TRUE(FS::collectFolders({at("C"), at("A/self")}, error).empty());
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
}

TEST_F(FilesFilesystemSupportWalk, AnUnreadableFolderEndsTheWalkWithTheError)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    fs::permissions(at("A/B"), fs::perms::none);
    std::error_code error;
    // A itself can be read, and still nothing is returned once a folder below it cannot be.
    EXPECT_TRUE(FS::collectFolders({at("A")}, error).empty());
    fs::permissions(at("A/B"), fs::perms::owner_all);
    EXPECT_EQ(error, std::errc::permission_denied);
}

// ---------------------------------------------------------------------------------------------
// permsToText

TEST(FilesPermsToText, NamesEveryBitInItsOrder)
{
    struct Case
    {
        uint32_t perms;
        const char* text;
    };
    // Each name is followed by a space, the last one too, while the two fixed texts have none.
    // 0xFFFF is the value of fs::perms::unknown and gets its own text instead of all the names. A
    // group with all three bits gets one "all" name, otherwise each bit is named: 0102 is 0100 for
    // owner_exe plus 0002 for others_write.
    const Case cases[] = {
        {0xFFFF, "perms_not_known"},
        {0, "no_perms"},
        {0755, "owner_all group_read group_exe others_read others_exe "},
        {0777, "owner_all group_all others_all "},
        {0640, "owner_read owner_write group_read "},
        {0102, "owner_exe others_write "},
        {0x4000 | 04000 | 02000 | 01000 | 0x1000 | 0x2000,
         "symlink_perms set_uid_on_exe set_gid_on_exe sticky_bit add_perms remove_perms "},
        {0x1000 | 0700, "owner_all add_perms "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FS::permsToText(c.perms), c.text) << std::oct << c.perms;
}

// ---------------------------------------------------------------------------------------------
// writeReplacing

TEST_F(FilesFilesystemSupport, WriteReplacingLeavesTheOldFileWholeWhenTheWriteFails)
{
    writeFile(at("prefs.txt"), "old");
    EXPECT_TRUE(FS::writeReplacing(at("prefs.txt"), "new text"));
    EXPECT_EQ(readFile(at("prefs.txt")), "new text");
    // a folder in the way of the rename: the write fails and nothing is left behind
    fs::create_directories(at("taken/inside"));
    EXPECT_FALSE(FS::writeReplacing(at("taken"), "lost"));
    EXPECT_TRUE(fs::is_directory(at("taken/inside")));
    // Here the parent folder is missing, so there is nowhere to put even the temporary file.
    EXPECT_FALSE(FS::writeReplacing(at("missing/prefs.txt"), "nowhere"));
    size_t entries = 0;
    // Looks at the top folder because a temporary file is named after its target and lies beside
    // it. The comparison adds 1 for each match.
    for (const auto& e : fs::directory_iterator(mTemp.path()))
        entries += e.path().extension() == ".tmp";
    EXPECT_EQ(entries, 0u) << "no temporary file stays";
    EXPECT_EQ(readFile(at("prefs.txt")), "new text");
}

// A write killed between its temporary file and the rename leaves "<file>.<pid>.tmp": the next
// write removes it once its process is gone and no one wrote to it for a minute. Names of other
// files, live processes and fresh files stay.
TEST_F(FilesFilesystemSupport, WriteReplacingRemovesWhatKilledWritesLeft)
{
    const pid_t child = ::fork();
    // _exit ends the child at once, without running exit handlers or flushing output buffers it
    // inherited from the test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // An ended child keeps its process number until its parent has waited for it, so without this
    // step the number would still be taken.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child); // its number now names no process
    // The parent process serves as the live one. The test's own number would not do, as its own
    // writes use that number in their temporary names.
    const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    // Just the first row meets all conditions, and each other row breaks one. The last two have a
    // letter before the number and no number at all. The fresh file is tried separately below,
    // since it needs the same name as the first row.
    const struct
    {
        std::string name;
        bool aged;
        bool removed;
    } cases[] = {
        {"prefs.txt." + gone + ".tmp", true, true},
        {"prefs.txt." + gone + ".tmp.keep", true, false}, // not the temporary name
        {"prefs.txt." + alive + ".tmp", true, false},     // its process still runs
        {"other.txt." + gone + ".tmp", true, false},      // another file's
        {"prefs.txt.x" + gone + ".tmp", true, false},
        {"prefs.txt..tmp", true, false},
    };
    for (const auto& c : cases)
    {
        writeFile(at(c.name), "half a file");
        if (c.aged) fs::last_write_time(at(c.name), old);
    }
    ASSERT_TRUE(FS::writeReplacing(at("prefs.txt"), "whole"));
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(at(c.name)), !c.removed) << c.name;
    // a fresh one may still be written by a process this machine does not see
    writeFile(at("prefs.txt." + gone + ".tmp"), "half a file");
    ASSERT_TRUE(FS::writeReplacing(at("prefs.txt"), "whole again"));
    EXPECT_TRUE(fs::exists(at("prefs.txt." + gone + ".tmp")));
    EXPECT_EQ(readFile(at("prefs.txt")), "whole again");
}

// A file kept elsewhere and linked in (a dotfiles set-up) stays linked: the write replaces the file
// the link leads to, and the link sees every change.
TEST_F(FilesFilesystemSupport, WriteReplacingThroughALinkKeepsTheLink)
{
    fs::create_directories(at("dotfiles/sub"));
    writeFile(at("dotfiles/prefs.txt"), "old");
    writeFile(at("dotfiles/sub/chained.txt"), "old");
    // The links are made in the order listed. A relative target counts from the folder of its
    // link, so "sub/chained.txt" in dotfiles/second.txt leads to dotfiles/sub/chained.txt and not
    // to a folder sub at the top.
    const struct
    {
        const char* what;
        const char* link;
        std::vector<std::pair<std::string, std::string>> links; // link, target as written
        const char* file;
    } cases[] = {
        {"an absolute link",
         "abs.txt",
         {{"abs.txt", at("dotfiles/prefs.txt").string()}},
         "dotfiles/prefs.txt"},
        {"a relative link", "rel.txt", {{"rel.txt", "dotfiles/prefs.txt"}}, "dotfiles/prefs.txt"},
        {"a chain of links",
         "first.txt",
         {{"first.txt", "dotfiles/second.txt"}, {"dotfiles/second.txt", "sub/chained.txt"}},
         "dotfiles/sub/chained.txt"},
        {"a dangling link", "dangling.txt", {{"dangling.txt", "dotfiles/new.txt"}}, "dotfiles/new.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& [link, target] : c.links)
            fs::create_symlink(target, at(link));
        EXPECT_EQ(FS::replacedFile(at(c.link)), at(c.file).lexically_normal());
        ASSERT_TRUE(FS::writeReplacing(at(c.link), std::string("through ") + c.what));
        // Renaming onto the link's own name would turn it into a regular file, and reading through
        // it would still give the new text. Hence the check of the link itself and of the file
        // behind it.
        EXPECT_TRUE(fs::is_symlink(at(c.link)));
        EXPECT_EQ(readFile(at(c.file)), std::string("through ") + c.what);
        EXPECT_EQ(readFile(at(c.link)), std::string("through ") + c.what);
    }
    fs::create_symlink("loop-b", at("loop-a"));
    fs::create_symlink("loop-a", at("loop-b"));
    // When no final file can be found, the path comes back as it was given, and the same goes for
    // a path that is no link.
    EXPECT_EQ(FS::replacedFile(at("loop-a")), at("loop-a")) << "a loop leads nowhere";
    EXPECT_EQ(FS::replacedFile(at("dotfiles/prefs.txt")), at("dotfiles/prefs.txt"));
    // Searches subfolders as well, because a write through a link may put its temporary file
    // beside the real file in dotfiles.
    for (const auto& e : fs::recursive_directory_iterator(mTemp.path()))
        EXPECT_NE(e.path().extension(), ".tmp") << "no temporary file stays: " << e.path();
}
