// Crafted archives: each is refused with a reason, and nothing lands outside the destination.

#include "Archives/HB_FileArchivePack.h"
#include "Archives_TestRig.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstring>
#include <gtest/gtest.h>

using namespace ArchiveTest;

namespace
{
// Rewrites the attributes of entry 0 so that it reads as a symbolic link whose content is the
// link's target. An ASSERT that fails here leaves only this helper, not the test that called it.
void markFirstAsLink(const fs::path& file)
{
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), 0, &error);
    ASSERT_TRUE(archive);
    // For Unix entries the file mode sits in the upper 16 bits of the attributes: S_IFLNK | 0777
    // is 0xA1FF, shifted to 0xA1FF0000.
    ASSERT_EQ(zip_file_set_external_attributes(archive, 0, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16), 0);
    // libzip writes the change to the file only on closing.
    ASSERT_EQ(zip_close(archive), 0);
}

struct HostileCase
{
    const char* label;
    // May stay empty when damage writes the whole file itself, as "not a zip" does.
    Items items;
    std::function<void(const fs::path&)> damage; // applied to the written file
    const char* reason;                          // part of lastError
};
} // namespace

TEST(ArchiveHostile, LoadRefusesEachCraftedArchive)
{
    // The first cases are refused for their names or kind, the later ones for bytes changed after
    // writing. Patched names keep their length, so the offsets in the archive stay valid.
    // 900000000 bytes must pass the limit on declared size to be refused for its ratio, whereas
    // 0xF0000000 fails on the size itself. Cutting at 40 bytes removes the central directory,
    // without which a zip cannot be opened.
    const std::vector<HostileCase> cases = {
        {"parent element", {{"../evil.txt", "x"}}, {}, "'..'"},
        {"deep parent", {{"Presets/../../evil.txt", "x"}}, {}, "'..'"},
        {"backslash parent", {{"Presets\\..\\..\\evil.txt", "x"}}, {}, "'..'"},
        {"absolute", {{"/tmp/evil.txt", "x"}}, {}, "absolute"},
        {"drive", {{"C:/evil.txt", "x"}}, {}, "drive"},
        {"empty element", {{"Presets//evil.txt", "x"}}, {}, "empty path element"},
        {"link", {{"link.vqp", "/etc/passwd"}}, markFirstAsLink, "is a link"},
        {"same name in other case", {{"Presets/A.vqp", "a"}, {"presets/a.VQP", "b"}}, {}, "repeats the name"},
        {"a file and a folder of one name", {{"Presets/A", "a"}, {"Presets/A/", ""}}, {}, "names both"},
        {"a file and a path below it", {{"Presets/A", "a"}, {"Presets/a/B.vqp", "b"}}, {}, "names both"},
        {"same name twice",
         {{"Presets/A.vqp", "a"}, {"Presets/B.vqp", "b"}},
         [](const fs::path& file) { patchBytes(file, "Presets/B.vqp", "Presets/A.vqp"); },
         "Could not open"}, // libzip itself refuses a name listed twice
        {"huge declared size",
         {{"big.wav", "small"}},
         [](const fs::path& file) { patchFirstDeclaredSize(file, 0xF0000000u); },
         "declares"},
        {"bomb ratio",
         {{"bomb.wav", std::string(4096, '\0')}},
         [](const fs::path& file) { patchFirstDeclaredSize(file, 900000000u); },
         "inflates"},
        {"truncated",
         {{"a.txt", "alpha"}, {"b.txt", "beta"}},
         [](const fs::path& file) { writeText(file, readText(file).substr(0, 40)); },
         "Could not open"},
        {"corrupt central directory",
         {{"a.txt", "alpha"}},
         [](const fs::path& file) { patchBytes(file, "PK\x01\x02", "PK\x07\x07"); },
         "Could not open"},
        {"not a zip",
         {},
         [](const fs::path& file) { writeText(file, std::string(200, 'Z')); },
         "Could not open"},
    };
    for (const HostileCase& c : cases)
    {
        // Each case gets its own sandbox, so files left by one cannot disturb the checks of the
        // next.
        Sandbox box;
        const fs::path file = box.file("hostile.zip");
        fs::create_directories(file.parent_path());
        if (!c.items.empty()) writeZip(file, c.items);
        // Damage comes after writing because it patches the finished bytes; an empty function
        // leaves the archive as written.
        if (c.damage) c.damage(file);
        HB_FileArchive::ZIP::Reader reader;
        LogCapture log;
        EXPECT_FALSE(reader.load(file)) << c.label;
        EXPECT_NE(reader.lastError.find(c.reason), std::string::npos) << c.label << ": " << reader.lastError;
        // A refusal at a later entry must also drop the entries accepted before it, as with the
        // second of two clashing names.
        EXPECT_TRUE(reader.getEntries().empty()) << c.label;
        EXPECT_TRUE(log.contains("ERROR")) << c.label;

        // the same archive unpacked: nothing written, beside or inside the destination
        EXPECT_FALSE(HB_FileArchive::unpackSynced(file, box.file("out/hostile"), false)) << c.label;
        // Even the parent folder must be absent, so the refusal has to come before any folder is
        // created. This also covers "../evil.txt", which would resolve to out/evil.txt.
        EXPECT_FALSE(fs::exists(box.file("out"))) << c.label;
        EXPECT_FALSE(fs::exists(box.root / "evil.txt")) << c.label;
        // This path lies outside the sandbox, so a file of that name left there by anything else
        // fails the test as well.
        EXPECT_FALSE(fs::exists("/tmp/evil.txt")) << c.label;
    }
}

TEST(ArchiveHostile, TooManyEntriesAreRefused)
{
    Sandbox box;
    const fs::path file = box.file("many.zip");
    fs::create_directories(file.parent_path());
    HB_FileArchive::ZIP::Writer writer(".zip");
    ASSERT_TRUE(writer.create(file));
    // The bound is inclusive, which makes kMaxEntries + 1 folders, exactly one too many.
    for (uint64_t i = 0; i <= HB_FileArchive::kMaxEntries; ++i)
        ASSERT_TRUE(writer.addDirectory(std::to_string(i)));
    // The writer does not apply the limit itself; only the load below refuses the archive.
    ASSERT_TRUE(writer.close());
    HB_FileArchive::ZIP::Reader reader;
    EXPECT_FALSE(reader.load(file));
    EXPECT_NE(reader.lastError.find("entries"), std::string::npos) << reader.lastError;
}

TEST(ArchiveHostile, EntryLongerThanDeclaredIsNotExtracted)
{
    Sandbox box;
    const fs::path file =
        writeZip(box.file("liar.zip"), {{"a.txt", std::string(5000, 'a')}, {"b.txt", "bee"}});
    // The first entry now claims 10 bytes but still unpacks to 5000.
    patchFirstDeclaredSize(file, 10);
    HB_FileArchive::ZIP::Reader reader;
    // The load accepts this, since a small declared size looks harmless until the data is
    // unpacked.
    ASSERT_TRUE(reader.load(file));
    fs::create_directories(box.file("out"));
    EXPECT_FALSE(reader.extractFile("a.txt", box.file("out/a.txt")));
    // A failed extraction must not leave the part it had already written.
    EXPECT_FALSE(fs::exists(box.file("out/a.txt")));
    EXPECT_FALSE(reader.readFile("a.txt"));
    // The failure concerns one entry only; the reader stays usable for the others.
    EXPECT_TRUE(reader.extractFile("b.txt", box.file("out/b.txt")));
}

TEST(ArchiveHostile, EntryNameRules)
{
    struct Case
    {
        const char* name;
        // checkEntryPath returns the reason for a refusal, so an empty text means accepted. A
        // trailing slash marks a folder and is allowed, while an empty element inside the path is
        // not. A backslash may appear, but it counts as a separator when looking for '..'. Control
        // characters such as tab and 0x7F are refused.
        bool accepted;
    } cases[] = {
        {"Presets/Quenta3/A.vqp", true},
        {"Presets/Bank/", true},
        {"a\\b.txt", true},
        {"", false},
        {"/abs", false},
        {"a/../b", false},
        {"a\\..\\b", false},
        {"./a", false},
        {"a//b", false},
        {"C:x", false},
        {"a\tb", false},
        {"a\x7f", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_FileArchive::checkEntryPath(c.name).empty(), c.accepted) << c.name;
    // Length alone is enough for a refusal, even when every character is permitted.
    EXPECT_FALSE(HB_FileArchive::checkEntryPath(std::string(300, 'a')).empty());
    EXPECT_FALSE(HB_FileArchive::checkEntryPath(std::string(5000, 'a')).empty());
}
