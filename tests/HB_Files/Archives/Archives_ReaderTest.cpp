// Archive kinds, ZIP and folder readers, extraction and the ZIP writer.

#include "Archives/HB_FileArchiveDir.h"
#include "Archives_TestRig.h"

#include <gtest/gtest.h>

using namespace ArchiveTest;
using HB_FileArchive::Reader;

TEST(ArchiveReader, TypeComesFromFolderOrExactExtension)
{
    Sandbox box;
    fs::create_directories(box.file("folder.zip"));
    writeText(box.file("capitals.ZIP"), "x");
    struct Case
    {
        const char* name;
        HB_FileArchive::Type type;
    } cases[] = {
        {"folder.zip", HB_FileArchive::typeDirectory},
        {"capitals.ZIP", HB_FileArchive::typeNone},
        {"missing.ostrel-soundset", HB_FileArchive::typeSoundSet},
        {"missing.ostrel-locale", HB_FileArchive::typeLocale},
        {"missing.zip", HB_FileArchive::typeZip},
        {"missing.txt", HB_FileArchive::typeNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_FileArchive::getType(box.file(c.name)), c.type) << c.name;

    // The reader is chosen from the path alone, so a missing file still gets one. The failure
    // shows up only in load, which returns false and logs the error.
    std::unique_ptr<Reader> reader = HB_FileArchive::createReader(box.file("missing.ostrel-soundset"));
    ASSERT_TRUE(reader);
    LogCapture log;
    EXPECT_FALSE(reader->load(box.file("missing.ostrel-soundset")));
    EXPECT_TRUE(log.contains("ERROR: Could not open archive"));
    // A path of typeNone has no reader, and the factory returns null for it. The extension
    // comparison is case-sensitive, which is why an existing "capitals.ZIP" ends up here.
    EXPECT_FALSE(HB_FileArchive::createReader(box.file("capitals.ZIP")));
}

TEST(ArchiveReader, ZipListingUsesForwardSlashesAndFoldersWithoutTrailingSlash)
{
    Sandbox box;
    // One item is named with backslashes and one is a folder item with a trailing slash. The
    // listing must show both in the same form, since findEntry and readFile look entries up by
    // that text.
    const fs::path file = writeZip(
        box.file("set.zip"), {{"Presets\\Bank\\A.vqp", "alpha"}, {"Presets/Bank/", ""}, {"Empty.txt", ""}});
    HB_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(file));
    const std::vector<HB_FileArchive::Entry>& entries = reader.getEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, "Presets/Bank/A.vqp");
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_TRUE(entries[0].crcValid);
    EXPECT_EQ(entries[0].crc, HB_FileView::String("alpha").crc32());
    EXPECT_EQ(entries[1].path, "Presets/Bank");
    EXPECT_EQ(entries[1].size, 0u);
    EXPECT_EQ(entries[2].path, "Empty.txt");
    EXPECT_EQ(entries[2].size, 0u);

    std::optional<HB_FileView::Buffer> bytes = reader.readFile("Presets/Bank/A.vqp");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), "alpha");
    LogCapture log;
    // Asking for an entry that is not there is an ordinary outcome: the result is an empty
    // optional and nothing is logged, unlike a failed load.
    EXPECT_FALSE(reader.readFile("Presets/Bank/B.vqp"));
    EXPECT_TRUE(log.text().empty());
    // Without a config.json in the archive the title falls back to the file name. The folder test
    // below has one and gets its title "Night".
    EXPECT_EQ(reader.getTitle(), "set.zip");
}

TEST(ArchiveReader, FolderReaderRootsAtFolderOrParent)
{
    Sandbox box;
    const fs::path set = box.file("MySet");
    writeTree(set, {{"config.json", soundSetConfig("Night")}, {"Presets/Quenta3/A.vqp", "a"}});

    HB_FileArchive::DIR::Reader parent;
    // With the parent as root, the folder itself becomes the first entry, with size 0, and its
    // name leads the path of each entry, as in "MySet/config.json".
    ASSERT_TRUE(parent.load(set, Reader::RootPathType::parent));
    ASSERT_FALSE(parent.getEntries().empty());
    EXPECT_EQ(parent.getEntries()[0].path, "MySet");
    EXPECT_EQ(parent.getEntries()[0].size, 0u);
    for (const HB_FileArchive::Entry& entry : parent.getEntries())
        EXPECT_EQ(entry.path.rfind("MySet", 0), 0u) << entry.path;

    HB_FileArchive::DIR::Reader folder;
    ASSERT_TRUE(folder.load(set));
    const HB_FileArchive::Entry* preset = folder.findEntry("Presets/Quenta3/A.vqp");
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->crc, HB_FileView::String("a").crc32());
    // With the default root, paths start below the folder, so the folder has no entry of its own
    // and "Presets/Quenta3/A.vqp" is found without the "MySet" prefix.
    EXPECT_FALSE(folder.findEntry("MySet"));
    EXPECT_EQ(folder.getTitle(), "Night");
}

TEST(ArchiveReader, FolderReaderLeavesOutLinks)
{
    Sandbox box;
    const fs::path set = box.file("Linked");
    writeTree(set, {{"Presets/Quenta3/A.vqp", "a"}});
    writeText(box.file("secret.txt"), "private");
    fs::create_symlink(box.file("secret.txt"), set / "Presets/Quenta3/B.vqp");
    // This link points to the sandbox root, which contains the set itself. A reader that followed
    // it would walk in a circle and list files from outside the set.
    fs::create_directory_symlink(box.root, set / "Presets/Home");

    HB_FileArchive::DIR::Reader reader;
    ASSERT_TRUE(reader.load(set));
    EXPECT_TRUE(reader.findEntry("Presets/Quenta3/A.vqp"));
    EXPECT_FALSE(reader.findEntry("Presets/Quenta3/B.vqp"));
    EXPECT_FALSE(reader.findEntry("Presets/Home"));
    // Reading the link by name gives a buffer of zero bytes, so the text "private" does not come
    // through. The optional does hold a value here, whereas the ZIP reader returns an empty one
    // for an unknown name.
    EXPECT_EQ(reader.readFile("Presets/Quenta3/B.vqp")->size(), 0u);
}

TEST(ArchiveReader, ExtractionNeverReplacesAndNeedsItsParent)
{
    Sandbox box;
    const fs::path file = writeZip(box.file("set.zip"), {{"A.vqp", "archive"}});
    HB_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(file));

    const fs::path existing = box.file("out/A.vqp");
    // writeText also creates the folder "out", so the later extractions into it cannot fail for
    // want of a parent.
    writeText(existing, "mine");
    EXPECT_FALSE(reader.extractFile("A.vqp", existing));
    EXPECT_EQ(reader.lastError, "Destination file '" + existing.string() + "' already exists.");
    EXPECT_EQ(readText(existing), "mine");

    // extractFile does not create folders. A caller that unpacks a tree has to make each parent
    // first.
    EXPECT_FALSE(reader.extractFile("A.vqp", box.file("none/A.vqp")));
    EXPECT_EQ(reader.lastError,
              "Destination parent directory '" + box.file("none").string() + "' does not exist.");
    // The destination would be fine here, so the error comes from the missing entry. lastError
    // tells these three failures apart, while the return value is false for each.
    EXPECT_FALSE(reader.extractFile("B.vqp", box.file("out/B.vqp")));
    EXPECT_EQ(reader.lastError, "Could not read file 'B.vqp' from archive.");

    ASSERT_TRUE(reader.extractFile("A.vqp", box.file("out/C.vqp")));
    EXPECT_EQ(readText(box.file("out/C.vqp")), "archive");
}

TEST(ArchiveReader, ConfinedExtractionRefusesLinksOnTheWay)
{
    Sandbox box;
    const fs::path file = writeZip(box.file("set.zip"), {{"A.vqp", "archive"}});
    HB_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(file));
    fs::create_directories(box.file("root"));
    fs::create_directories(box.file("elsewhere"));
    // The third argument of extractFile names the folder the destination must stay in. This link
    // lies inside that folder but leads out of it, so comparing path texts alone would accept
    // "root/Bank/A.vqp".
    fs::create_directory_symlink(box.file("elsewhere"), box.file("root/Bank"));
    // The link's target does not exist, so fs::exists reports false for the link too. A plain
    // existence check would let it pass, and opening it for writing would create
    // "elsewhere/planted".
    fs::create_symlink(box.file("elsewhere/planted"), box.file("root/planted.vqp"));

    EXPECT_FALSE(reader.extractFile("A.vqp", box.file("root/Bank/A.vqp"), box.file("root")));
    EXPECT_FALSE(reader.extractFile("A.vqp", box.file("root/planted.vqp"), box.file("root")));
    // No link is involved this time: the destination simply lies beside the permitted root.
    EXPECT_FALSE(reader.extractFile("A.vqp", box.file("A.vqp"), box.file("root")));
    // An empty folder proves that neither refused extraction wrote through its link before
    // failing.
    EXPECT_TRUE(fs::is_empty(box.file("elsewhere")));
    EXPECT_FALSE(fs::exists(box.file("A.vqp")));
}

TEST(ArchiveWriter, CreateRefusesExistingPathsAndFlushKeepsWriting)
{
    Sandbox box;
    writeText(box.file("taken.zip"), "not mine to touch");
    HB_FileArchive::ZIP::Writer writer(".zip");
    EXPECT_FALSE(writer.create(box.file("taken.zip")));
    EXPECT_EQ(readText(box.file("taken.zip")), "not mine to touch");
    EXPECT_FALSE(writer.create(box.file("missing/new.zip")));
    // The parent exists but is a regular file, which has to be refused just like a missing parent.
    EXPECT_FALSE(writer.create(box.file("taken.zip/new.zip")));

    ASSERT_TRUE(writer.create(box.file("new.zip")));
    // A writer handles one archive at a time. The refused second create leaves the open archive
    // and its path untouched, and close clears the path.
    EXPECT_FALSE(writer.create(box.file("other.zip")));
    EXPECT_EQ(writer.path, box.file("new.zip").string());
    const std::string first = "first", second = "second";
    ASSERT_TRUE(writer.addFile("a.txt", first.data(), first.size(), false));
    // After flush the file on disk is a complete archive that another reader can load, while the
    // writer stays open and goes on adding to it.
    ASSERT_TRUE(writer.flush());
    HB_FileArchive::ZIP::Reader between;
    ASSERT_TRUE(between.load(box.file("new.zip")));
    EXPECT_TRUE(between.findEntry("a.txt"));
    ASSERT_TRUE(writer.addFile("b.txt", second.data(), second.size(), false));
    ASSERT_TRUE(writer.addDirectory("Folder"));
    ASSERT_TRUE(writer.close());
    EXPECT_TRUE(writer.path.empty());

    HB_FileArchive::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(box.file("new.zip")));
    // The three entries are a.txt from before the flush, b.txt from after it, and the folder item.
    EXPECT_EQ(reader.getEntries().size(), 3u);
    EXPECT_TRUE(reader.findEntry("b.txt"));
    EXPECT_EQ(HB_FileArchive::createWriter(HB_FileArchive::typeSoundSet)->getExtension(), ".ostrel-soundset");
    // Folders can be read as archives but not written as such, so the factory returns null and
    // callers have to check for it.
    EXPECT_FALSE(HB_FileArchive::createWriter(HB_FileArchive::typeDirectory));
}

TEST(ArchiveReader, StandardExclusionFilterSeesPathsBelowTheRoot)
{
    Sandbox box;
    // the folder itself lies below a hidden folder, as the user's data folder does
    const fs::path set = box.root / ".local/Bank";
    writeTree(set, {{"A.vqp", "a"},
                    {"info.json", "{}"},
                    {".DS_Store", "x"},
                    {"__MACOSX/._A.vqp", "x"},
                    {"Sub/B.vqp", "b"}});
    HB_FileArchive::DIR::Reader reader;
    // The filter has to judge paths relative to the root. Given the full path, it would meet
    // ".local" and exclude the whole set.
    ASSERT_TRUE(reader.load(set, Reader::RootPathType::parent, HB_FileArchive::standardExclusionFilter));
    std::vector<std::string> paths;
    for (const HB_FileArchive::Entry& entry : reader.getEntries())
        paths.push_back(entry.path);
    // Directory iteration has no specified order, so the paths are sorted before they are
    // compared.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"Bank", "Bank/A.vqp", "Bank/Sub", "Bank/Sub/B.vqp"}));
}
