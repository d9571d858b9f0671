/*
 * Checks how rewritePresetData puts a new header in front of a preset's body. The tests write a
 * file, rewrite it and compare every byte, because the body behind the header must come through
 * unchanged. During a rewrite the old file is kept aside as a .bkp, so the tests also look at what
 * remains after a stale backup, a missing preset and a write that fails part way. After a failure
 * the old content must be in its place again.
 */
#include "PresetDB/Scan/HB_PresetMetaWriter.h"
#include "PresetDB/Database/HB_PresetRecords.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace
{

// Binary mode keeps line breaks as they are. A missing file reads as an empty string, so checks
// for absence use exists instead.
std::string writerReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the content
// has been written out before the code under test opens the file.
void writerWriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Gives each test a folder of its own and a small tag description, from which the ids in
// MetaData::tags get their text in the header.
class PresetDBMetaWriter : public ::testing::Test
{
  protected:
    // Group 2 names group 1 as its parent in the last argument, so tag 20001 is written as
    // 'Bass:Sub' under Categories. Group 3 has no parent and becomes a heading of its own.
    PresetDBMetaWriter()
    {
        mTags.addGroup({0, "Favourites", "Favourites", 2, std::nullopt, std::nullopt})
            .addTag({0, "Junk", {}});
        mTags.addGroup({1, "Categories", "Categories", 0, std::nullopt, std::nullopt});
        mTags.addGroup({2, "Bass", "Bass", 0, std::nullopt, int64_t{1}}).addTag({20001, "Sub", {}});
        mTags.addGroup({3, "Character", "Character", 1, std::nullopt, std::nullopt})
            .addTag({30000, "Dark", {}});
    }

    std::string preset() const { return (std::filesystem::path(mFolder.path()) / "Pad.vqp").string(); }

    TempFolder mFolder;
    HB_Tags::Description mTags;
};

} // namespace

// The order of the fields does not follow the order of assignment: Bank is set last of the three
// texts and is written first. The quote in Bob's and the line break in the description are
// escaped, so each value stays on one line.
TEST_F(PresetDBMetaWriter, TheHeaderIsWrittenInItsFixedOrder)
{
    writerWriteFile(preset(), "/*@Meta\n\nAuthor:\n'old'\n\n*/\n\n#cm=main\n");
    HB_Presets::MetaData meta;
    meta.author = "Bob's";
    meta.description = "two\nlines";
    meta.bank = "B";
    meta.tags = {{2, {20001}}, {3, {30000}}};
    ASSERT_TRUE(rewritePresetData(preset(), meta, mTags));
    const std::string expected =
        "/*@Meta\n\nBank:\n'B'\n\nAuthor:\n'Bob\\'s'\n\nDescription:\n'two\\nlines'\n\n"
        "Categories:\n'Bass:Sub'\n\nCharacter:\n'Dark'\n\n*/\n\n#cm=main\n";
    EXPECT_EQ(writerReadFile(preset()), expected);
    ASSERT_TRUE(rewritePresetData(preset(), meta, mTags)); // again: the same bytes
    EXPECT_EQ(writerReadFile(preset()), expected);
    EXPECT_FALSE(std::filesystem::exists(preset() + ".bkp"));
}

// The body begins after the end mark and one line break, if there is one; a further break already
// belongs to the body. Without a marker, or with a marker that is never closed, the body begins at
// the first byte, so nothing is lost.
TEST_F(PresetDBMetaWriter, OldBodiesStayWhole)
{
    struct Case
    {
        std::string old;
        std::string body;
    };
    const Case cases[] = {
        {"#cm=main\n/* a comment */ x\n", "#cm=main\n/* a comment */ x\n"}, // no marker: all of it is body
        {"/*@Meta\nAuthor:\n'a'\n*/", ""},                                  // ends right after the mark
        {"/*@meta\n*/x", "x"},                                              // no line break after the mark
        {"/*@Meta\nno end", "/*@Meta\nno end"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.old);
        writerWriteFile(preset(), c.old);
        ASSERT_TRUE(rewritePresetData(preset(), {}, mTags));
        // Empty meta data still gives a header: marker, blank line and end mark.
        EXPECT_EQ(writerReadFile(preset()), "/*@Meta\n\n*/\n" + c.body);
    }
}

// Written out, the mark inside the value would end the header early, and the rest of the value
// would be read as body. The rewrite therefore fails and leaves the file alone.
TEST_F(PresetDBMetaWriter, AValueHoldingTheEndMarkIsRefused)
{
    writerWriteFile(preset(), "old");
    HB_Presets::MetaData meta;
    meta.description = "a */ b";
    LogCapture log;
    EXPECT_FALSE(rewritePresetData(preset(), meta, mTags));
    EXPECT_TRUE(log.contains("Error: failed to rewrite preset data: "));
    EXPECT_EQ(writerReadFile(preset()), "old");
}

// A backup left by an interrupted rewrite: removed when the preset is there, put back first when
// it is the only copy.
TEST_F(PresetDBMetaWriter, LeftOverBackups)
{
    writerWriteFile(preset(), "new body");
    writerWriteFile(preset() + ".bkp", "stale");
    ASSERT_TRUE(rewritePresetData(preset(), {}, mTags));
    EXPECT_EQ(writerReadFile(preset()), "/*@Meta\n\n*/\nnew body");

    std::filesystem::remove(preset());
    writerWriteFile(preset() + ".bkp", "only copy");
    ASSERT_TRUE(rewritePresetData(preset(), {}, mTags));
    EXPECT_EQ(writerReadFile(preset()), "/*@Meta\n\n*/\nonly copy");
    EXPECT_FALSE(std::filesystem::exists(preset() + ".bkp"));
}

// A write that fails part way (the file-size limit stands in for a full disk) leaves the old file
// in place byte for byte.
TEST_F(PresetDBMetaWriter, AFailedWriteKeepsTheOldFile)
{
    // The body of 20000 bytes is well above the limit of 4096 set below, so the write gets started
    // and then breaks off.
    const std::string old = "/*@Meta\n*/\n" + std::string(20000, 'x');
    writerWriteFile(preset(), old);
    HB_Presets::MetaData meta;
    meta.author = "A";
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. An ordinary process could not raise the hard limit again
    // afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    LogCapture log;
    const bool rewritten = rewritePresetData(preset(), meta, mTags);
    // Restored before the first check, so that nothing written from here on is cut off by the
    // small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(rewritten);
    EXPECT_TRUE(log.contains("Error: failed to rewrite preset data: cannot write"));
    EXPECT_EQ(writerReadFile(preset()), old);
    EXPECT_FALSE(std::filesystem::exists(preset() + ".bkp"));

    // a preset that cannot be moved aside is left untouched
    std::filesystem::remove(preset());
    EXPECT_FALSE(rewritePresetData(preset(), meta, mTags));
    EXPECT_FALSE(std::filesystem::exists(preset()));
}
