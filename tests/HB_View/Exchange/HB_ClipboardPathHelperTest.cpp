#include "Exchange/HB_ClipboardPathHelper.h"

#include "Archives/HB_FileArchiveZip.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace HB_Clipboard
{

namespace
{

namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test while alive.
class ScopedTmpDirForPathHelper
{
  public:
    explicit ScopedTmpDirForPathHelper(const std::string& folder)
    {
        if (const char* old = std::getenv("TMPDIR")) mOld = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpDirForPathHelper()
    {
        if (mOld) setenv("TMPDIR", mOld->c_str(), 1);
        else unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> mOld;
};

std::optional<std::string> writePromisedPatch(Item&, const std::string& folder)
{
    const std::string path = folder + "/Pad.vqp";
    std::ofstream(path) << "patch";
    return path;
}

size_t countPromiseFolders(const std::string& in)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(in))
        if (entry.path().filename().string().rfind(kPromiseFolderPrefix, 0) == 0) ++count;
    return count;
}

} // namespace

TEST(HB_ClipboardPathHelper, PlainFilesAreUsedInPlaceAndPromisesGetAPrivateFolder)
{
    TempFolder temp;
    ScopedTmpDirForPathHelper tmpdir(temp.path());
    const std::string plain = temp.path() + "/Bass.vqp";
    std::ofstream(plain) << "patch";

    Item item;
    item.addFile(plain, kPatch).addFilePromise(writePromisedPatch, kVQPPreset);
    {
        PathHelper helper(&item, kPatch);
        EXPECT_EQ(helper.getPath(), fs::path(plain));
    }
    EXPECT_TRUE(fs::exists(plain)); // a path of its own is never deleted

    std::optional<fs::path> made;
    {
        PathHelper helper(&item, kVQPPreset);
        made = helper.getPath();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->filename(), "Pad.vqp");
        EXPECT_EQ(helper.getPath(), made); // asked again: the same file, no second folder
        const fs::path folder = made->parent_path();
        EXPECT_EQ(folder.parent_path(), fs::path(temp.path()));
        EXPECT_EQ(folder.filename().string().rfind(kPromiseFolderPrefix, 0), 0u);
        struct stat info{};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u); // nobody else can plant or read files there
        EXPECT_EQ(countPromiseFolders(temp.path()), 1u);
    }
    EXPECT_FALSE(fs::exists(made->parent_path()));
}

TEST(HB_ClipboardPathHelper, EachHelperGetsAFreshFolderEvenWhenNamesAreTaken)
{
    TempFolder temp;
    ScopedTmpDirForPathHelper tmpdir(temp.path());
    // names the old counter scheme would have picked, one of them a planted link
    fs::create_directory(temp.path() + "/" + kPromiseFolderPrefix + "1");
    fs::create_directory_symlink(temp.path(), temp.path() + "/" + kPromiseFolderPrefix + "2");

    Item item;
    item.addFilePromise(writePromisedPatch, kPatch);
    PathHelper first(&item, kPatch);
    PathHelper second(&item, kPatch);
    const auto a = first.getPath();
    const auto b = second.getPath();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->parent_path(), b->parent_path());
    for (const auto& path : {*a, *b}) EXPECT_FALSE(fs::is_symlink(path.parent_path())) << path;
}

TEST(HB_ClipboardPathHelper, NothingToProduceLeavesNothingBehind)
{
    TempFolder temp;
    ScopedTmpDirForPathHelper tmpdir(temp.path());
    Item silent;
    silent.addFilePromise([](Item&, const std::string&) { return std::optional<std::string>(); }, kPatch);
    Item other;
    other.addValue("text", kText);
    struct Case
    {
        Item* item;
        Type type;
    } cases[] = {{&silent, kPatch}, {&other, kPatch}, {nullptr, kPatch}, {&other, kFolderPacked}};
    for (const Case& c : cases)
    {
        PathHelper helper(c.item, c.type);
        EXPECT_EQ(helper.getPath(), std::nullopt);
    }
    EXPECT_EQ(countPromiseFolders(temp.path()), 0u);

    // a promiser that answers a path outside its folder does not make the helper delete there
    const std::string outside = temp.path() + "/keep/Lead.vqp";
    fs::create_directories(fs::path(outside).parent_path());
    std::ofstream(outside) << "patch";
    Item stray;
    stray.addFilePromise([&](Item&, const std::string&) { return std::optional<std::string>(outside); }, kPatch);
    {
        PathHelper helper(&stray, kPatch);
        EXPECT_EQ(helper.getPath(), fs::path(outside));
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(countPromiseFolders(temp.path()), 0u);
}

TEST(HB_ClipboardPathHelper, PackedFolderUnpacksBesideItsNameAndMovesWithTheHelper)
{
    TempFolder temp;
    ScopedTmpDirForPathHelper tmpdir(temp.path());
    const std::string archive = temp.path() + "/Bass.zip";
    {
        HB_FileArchive::ZIP::Writer writer(".zip");
        ASSERT_TRUE(writer.create(archive));
        const std::string content = "patch";
        ASSERT_TRUE(writer.addFile("Sub.vqp", content.data(), content.size(), false));
        ASSERT_TRUE(writer.close());
    }
    Item item;
    item.addFile(archive, kFolderPacked);

    std::vector<PathHelper> helpers;
    std::optional<fs::path> unpacked;
    {
        PathHelper helper(&item, kFolderPacked);
        unpacked = helper.getPath();
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(unpacked->filename(), "Bass");
        EXPECT_TRUE(fs::exists(*unpacked / "Sub.vqp"));
        helpers.push_back(std::move(helper));
        helpers.emplace_back(&item, kPatch); // the list grows: the moved helper keeps its folder
        helpers.emplace_back(&item, kPatch);
    }
    EXPECT_TRUE(fs::exists(*unpacked)); // the moved-from helper deleted nothing
    helpers.clear();
    EXPECT_FALSE(fs::exists(unpacked->parent_path()));
    EXPECT_TRUE(fs::exists(archive));
}

} // namespace HB_Clipboard
