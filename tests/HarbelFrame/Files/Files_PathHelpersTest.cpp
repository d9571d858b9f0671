/*
 * Checks the helpers that build file paths, find free names and handle small texts and thread
 * names. The tests for free names create files or links in a temporary folder, ask for a name and
 * compare the answer; where a call fails they expect nullopt and a line in the captured log, not
 * an exception. The text helpers need no disk and are checked with tables of inputs and results,
 * mostly at the edges of their ranges.
 */
#include "Files/HB_PathHelpers.h"

#include "Core/Text/HB_STD_Text.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pthread.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{

class FilesPathHelpers : public ::testing::Test
{
  protected:
    fs::path folder() const { return mTemp.path(); }
    // Makes an empty file; for these tests it only matters that the name is taken.
    void touch(const std::string& name) const { std::ofstream(folder() / name).close(); }

    TempFolder mTemp;
    LogCapture mLog;
};

// The name-maker of most uniquePath tests: counter 2 gives "name 2".
std::string numbered(int32_t n)
{
    return "name " + std::to_string(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// composeFilePath

TEST(FilesComposeFilePath, JoinsFolderNameAndExtension)
{
    struct Case
    {
        const char* name;
        const char* extension;
        const char* expected;
    };
    // Exactly one dot goes between name and extension, whether or not the extension brings its
    // own, and an empty extension still leaves the dot at the end. The last row matters because
    // joining an absolute path with the / operator of std::filesystem would throw the folder away.
    const Case cases[] = {
        {"Preset", "txt", "/f/Preset.txt"},    {"Preset", ".txt", "/f/Preset.txt"},
        {"Preset", "", "/f/Preset."},          {"a.b", "c", "/f/a.b.c"},
        {"/etc/passwd", "", "/f/etc/passwd."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_STD::composeFilePath("/f", c.name, c.extension), fs::path(c.expected)) << c.name;
}

// ---------------------------------------------------------------------------------------------
// uniquePath

TEST_F(FilesPathHelpers, UniquePathTakesAFreeNameWithoutAskingTheNameMaker)
{
    int calls = 0;
    auto maker = [&calls](int32_t n)
    {
        ++calls;
        return numbered(n);
    };
    EXPECT_EQ(HB_STD::uniquePath(folder(), "name", maker, 1), folder() / "name");
    EXPECT_EQ(calls, 0);

    touch("name");
    touch("name 1");
    EXPECT_EQ(HB_STD::uniquePath(folder(), "name", maker, 1), folder() / "name 2");
    // The maker was asked for 1, which is taken, and for 2, which is free. The plain name is tried
    // first and costs no call.
    EXPECT_EQ(calls, 2);

    // a name-maker that answers with an absolute path stays in the folder
    EXPECT_EQ(HB_STD::uniquePath(
                  folder(), "name", [](int32_t) { return "/elsewhere"; }, 1),
              folder() / "elsewhere");
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesPathHelpers, UniquePathSeesADanglingLinkAsTaken)
{
    // A check that follows links would find no target and take the name for free, although a
    // directory entry of that name is already there.
    fs::create_symlink(folder() / "target", folder() / "name");
    EXPECT_EQ(HB_STD::uniquePath(folder(), "name", numbered, 1), folder() / "name 1");
}

TEST_F(FilesPathHelpers, UniquePathGivesUpAfterTheLastCounter)
{
    touch("name");
    touch("name 9998");
    EXPECT_EQ(HB_STD::uniquePath(folder(), "name", numbered, 9998), std::nullopt); // 9999 is never tried
    // The message names the path for 9999, the counter at which the search stopped, although that
    // name was not tried.
    EXPECT_EQ(mLog.lines(), std::vector<std::string>{"ERROR[HB_STD::uniquePath(" + folder().string() +
                                                     ",name)]: too many files '" +
                                                     (folder() / "name 9999").string() + "'"});
}

TEST_F(FilesPathHelpers, UniquePathWithAFirstCounterBeyondTheLastNeverGivesATakenName)
{
    // The plain name is tried before the counter is looked at, so a counter out of range does no
    // harm while the name is free.
    EXPECT_EQ(HB_STD::uniquePath(folder(), "name", numbered, 10001), folder() / "name");
    EXPECT_EQ(mLog.text(), "");
    touch("name");
    EXPECT_EQ(HB_STD::uniquePath(folder(), "name", numbered, 10001), std::nullopt);
    EXPECT_TRUE(mLog.contains("too many files"));
}

TEST_F(FilesPathHelpers, UniquePathReportsErrorsInsteadOfThrowing)
{
    // The name has to be taken first, because the maker is not asked for a free one and its
    // absence would go unnoticed.
    touch("name");
    EXPECT_EQ(HB_STD::uniquePath(folder(), "name", {}, 1), std::nullopt); // no name-maker
    // A link to itself can't be resolved, so asking for the status of a path below it gives a real
    // error and not just "not found".
    fs::create_symlink(folder() / "loop", folder() / "loop");
    EXPECT_EQ(HB_STD::uniquePath(folder() / "loop", "x", numbered, 1), std::nullopt); // status unreadable
    EXPECT_EQ(mLog.lines().size(), 2u);
    for (const std::string& line : mLog.lines())
        EXPECT_TRUE(line.starts_with("ERROR[HB_STD::uniquePath(")) << line;
}

// ---------------------------------------------------------------------------------------------
// uniqueCountedPath

TEST_F(FilesPathHelpers, UniqueCountedPathContinuesTheCounterOfTheName)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> taken;
        size_t maxLength;
        std::string extension;
        std::string expected;
    };
    const size_t none = HB_STD::kNoNameLimit;
    // A name without a counter gets the separator and 2 even if it is free itself; a name with one
    // is kept if free, else counted up with its width, so 007 goes to 009 when 008 is taken too.
    // The result has to be shorter than the limit, extension included: for "Pad 10" a limit of 6
    // is one byte too small, so the base loses its space and "Pad10" comes out.
    const Case cases[] = {
        {"Preset", {}, none, "", "Preset 2"},
        {"Preset", {"Preset 2"}, none, "", "Preset 3"},
        {"Take 007", {"Take 007", "Take 008"}, none, "", "Take 009"},
        {"Take 007", {}, none, "", "Take 007"},
        {"Take 12", {}, none, "", "Take 12"},
        {"Take 12", {"Take 12"}, none, "", "Take 13"},
        {"My Preset", {}, none, "", "My Preset 2"},
        {"Take ", {}, none, "", "Take 2"},
        {"Preset", {"Preset 2.txt"}, none, ".txt", "Preset 3.txt"},
        {"Pad 2", {}, 6, "", "Pad 2"},
        {"Pad 2", {"Pad 2", "Pad 3", "Pad 4", "Pad 5", "Pad 6", "Pad 7", "Pad 8", "Pad 9"}, 6, "", "Pad10"},
        {"Long name", {}, 8, "", "Long n2"},
        {"Take 099", {"Take 099"}, none, "", "Take 100"},
        {"Take 5\xC3\xA9", {}, none, "", "Take 5\xC3\xA9 2"}, // not a counter
    };
    for (const Case& c : cases)
    {
        // Each case gets a folder of its own, so the files of one row can't take names from
        // another.
        TempFolder temp;
        for (const std::string& name : c.taken)
            std::ofstream(fs::path(temp.path()) / name).close();
        EXPECT_EQ(HB_STD::uniqueCountedPath(temp.path(), c.name, c.maxLength, c.extension, ' ', 2),
                  fs::path(temp.path()) / c.expected)
            << c.name;
    }
    EXPECT_EQ(mLog.text(), "");
}

TEST_F(FilesPathHelpers, UniqueCountedPathWithACounterBeyondInt32KeepsTheWholeName)
{
    // 2147483648 is one more than an int32 can hold. The digits then count as part of the name and
    // a new counter 2 is put right behind them.
    EXPECT_EQ(HB_STD::uniqueCountedPath(folder(), "Take 2147483648", HB_STD::kNoNameLimit, "", ' ', 2),
              folder() / "Take 21474836482");
    ASSERT_EQ(mLog.lines().size(), 1u);
    EXPECT_TRUE(mLog.text().starts_with("Can't convert countStr for string 'Take ':")) << mLog.text();
}

TEST_F(FilesPathHelpers, UniqueCountedPathCutsTheBaseAtACharacterBoundary)
{
    // "Ab\xC3\xA9\xC3\xA9 2" is 8 bytes; cutting the 2 bytes that a limit of 7 asks for would
    // leave half of the second character
    auto path = HB_STD::uniqueCountedPath(folder(), "Ab\xC3\xA9\xC3\xA9", 7, "", ' ', 2);
    ASSERT_TRUE(path.has_value());
    std::string name = path->filename().string();
    // The literal is in two parts because the 2 would otherwise be read as a further digit of the
    // \xA9 escape. The name is 5 bytes long: the cut falls back to the start of the second
    // character, and the separator is lost with it.
    EXPECT_EQ(name, "Ab\xC3\xA9"
                    "2");
    EXPECT_FALSE(HB_STD::normalizeUtf8(name.c_str()).empty()); // valid UTF-8
}

TEST_F(FilesPathHelpers, UniqueCountedPathEndsForNamesThatAreNotUtf8)
{
    // The first name has only continuation bytes before its counter, so a search backwards for the
    // start of a character finds none and must still come to an end. The exact names are left
    // open; only the length and the folder are checked.
    for (const char* name : {"\x80\x80\x80\x80 2", "\xFF\xFE\xFD\xFC", "\xC3"})
    {
        auto path = HB_STD::uniqueCountedPath(folder(), name, 4, "", ' ', 2);
        ASSERT_TRUE(path.has_value()) << name;
        EXPECT_LT(path->filename().string().size(), 4u);
        EXPECT_EQ(path->parent_path(), folder());
    }
}

TEST_F(FilesPathHelpers, UniqueCountedPathSeesADanglingLinkAsTaken)
{
    // The link is named like the first candidate, so the search has to notice the link itself and
    // go on to 3.
    fs::create_symlink(folder() / "target", folder() / "Preset 2");
    EXPECT_EQ(HB_STD::uniqueCountedPath(folder(), "Preset", HB_STD::kNoNameLimit, "", ' ', 2),
              folder() / "Preset 3");
}

TEST_F(FilesPathHelpers, UniqueCountedPathFailsWhenTheLimitLeavesNoRoom)
{
    // "2.txt" alone needs a limit of 6
    for (size_t limit : {size_t(0), size_t(1), size_t(5)})
    {
        // Emptied for each limit, so that the count below shows one line per failure.
        mLog.clear();
        EXPECT_EQ(HB_STD::uniqueCountedPath(folder(), "Preset", limit, ".txt", ' ', 2), std::nullopt)
            << limit;
        EXPECT_EQ(mLog.lines().size(), 1u);
        EXPECT_TRUE(
            mLog.text().starts_with("ERROR[HB_STD::uniqueCountedPath(" + folder().string() + ",Preset)]: "))
            << mLog.text();
    }
    // The base may be cut away completely: "2.txt" has 5 bytes and fits under 6. With 8 there is
    // room for 7 bytes, which leaves two letters of the base.
    EXPECT_EQ(HB_STD::uniqueCountedPath(folder(), "Preset", 6, ".txt", ' ', 2), folder() / "2.txt");
    EXPECT_EQ(HB_STD::uniqueCountedPath(folder(), "Preset", 8, ".txt", ' ', 2), folder() / "Pr2.txt");
}

TEST_F(FilesPathHelpers, UniqueCountedPathReportsAnUnreadableStatus)
{
    // An unreadable status must end the search. If it counted as a taken name, each further
    // counter would meet the same error.
    fs::create_symlink(folder() / "loop", folder() / "loop");
    EXPECT_EQ(HB_STD::uniqueCountedPath(folder() / "loop", "x", HB_STD::kNoNameLimit, "", ' ', 2),
              std::nullopt);
    EXPECT_TRUE(mLog.text().starts_with("ERROR[HB_STD::uniqueCountedPath(")) << mLog.text();
}

// ---------------------------------------------------------------------------------------------
// file names and small texts

TEST(FilesFileNames, RefusesElevenCharacters)
{
    for (char c : std::string("\"%*/:<=>?\\|"))
    {
        std::string name = std::string("a") + c + "b";
        EXPECT_FALSE(HB_STD::isValidFileName(name)) << name;
        // Each refused character becomes one space, so the length stays the same.
        EXPECT_EQ(HB_STD::makeValidFileName(name), "a b") << name;
    }
    // Only the characters are looked at, so an empty name, ".." and a tab all pass and come back
    // unchanged.
    for (const char* name : {"a-b", "", "..", "a b.txt", "\xC3\xA9\t!#&'()+,;@[]^_`{}~"})
    {
        EXPECT_TRUE(HB_STD::isValidFileName(name)) << name;
        EXPECT_EQ(HB_STD::makeValidFileName(name), name);
    }
    EXPECT_EQ(HB_STD::makeValidFileName("a/b?c"), "a b c");
}

TEST(FilesSmallTexts, IsBlank)
{
    EXPECT_TRUE(HB_STD::isBlank(""));
    EXPECT_TRUE(HB_STD::isBlank("   "));
    // Only spaces count as blank; a tab does not.
    EXPECT_FALSE(HB_STD::isBlank("\t"));
    EXPECT_FALSE(HB_STD::isBlank(" a "));
}

TEST(FilesSmallTexts, ToPaddedString)
{
    struct Case
    {
        int32_t value;
        int width;
        char fill;
        const char* expected;
    };
    // The sign counts towards the width and the fill goes in front of it, so -7 at width 3 gives
    // "0-7". Numbers that are already wide enough are not cut, and a width of zero or less adds
    // nothing.
    const Case cases[] = {
        {7, 3, '0', "007"},
        {-7, 3, '0', "0-7"},
        {1234, 3, '0', "1234"},
        {7, 0, '0', "7"},
        {7, -2, '0', "7"},
        {42, 5, ' ', "   42"},
        {-2147483647 - 1, 12, '0', "0-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_STD::toPaddedString(c.value, c.width, c.fill), c.expected) << c.value;
}

TEST(FilesSmallTexts, ParseInt)
{
    struct Case
    {
        const char* text;
        size_t position;
        std::optional<int32_t> expected;
    };
    // Reading stops at the first character that is not a digit, so "12ab" gives 12, but at least
    // one digit is needed at the position. Leading zeros don't count towards an overflow. Spaces
    // and a plus sign are not skipped, and a position at or beyond the end gives nullopt.
    const Case cases[] = {
        {"-2147483648", 0, -2147483647 - 1},
        {"2147483647", 0, 2147483647},
        {"2147483648", 0, std::nullopt},
        {"-2147483649", 0, std::nullopt},
        {"99999999999999999999999", 0, std::nullopt},
        {"000", 0, 0},
        {"0000000000002147483647", 0, 2147483647},
        {"-", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"12ab", 0, 12},
        {"ab12", 0, std::nullopt},
        {"ab12", 2, 12},
        {"ab-12", 2, -12},
        {"12", 2, std::nullopt},
        {"12", 100, std::nullopt},
        {" 12", 0, std::nullopt},
        {"+12", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_STD::parseInt(c.text, c.position), c.expected) << c.text << " at " << c.position;
}

TEST(FilesThreadName, KeepsTheFirstFifteenBytesWithoutBreakingACharacter)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // Linux keeps 15 bytes of a thread name. In the last row 14 letters and a two-byte character
    // make 16, so the whole character goes and 14 bytes stay.
    const Case cases[] = {
        {"audio", "audio"},
        {"com.ostrel.Quenta3.image-loader", "com.ostrel.Quen"},
        {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"}, // the 15th byte starts a two-byte character
    };
    for (const Case& c : cases)
    {
        std::string seen;
        // Runs in a thread of its own so that the test's thread keeps its name. The join comes
        // before seen is read, so the two threads never use it at the same time.
        std::thread(
            [&]
            {
                HB_STD::setThreadName(c.name);
                // Room for 15 bytes and the closing zero, the smallest buffer that
                // pthread_getname_np accepts on Linux.
                char buffer[16] = {};
                pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                seen = buffer;
            })
            .join();
        EXPECT_EQ(seen, c.expected);
    }
}
