// The folder map, the mapping of entries, the name filter, and planning and executing installs.

#include "Archives/HB_FileArchivePlan.h"
#include "Archives_TestRig.h"

#include <gtest/gtest.h>

#include <utime.h>

using namespace ArchiveTest;
using namespace HB_FileArchive;

namespace
{
const std::vector<std::string> kPlanSubProducts = {"Quenta3", "Quentalina3"};

// Gives the path where content of this kind belongs, without requiring the folder to exist; tests
// use it both to plant files and to check results.
fs::path contentFolder(const Sandbox& box, HB_FolderKind kind, int32_t domain, const std::string& sub)
{
    return *SFindDirectory(kind, domain, box.manufacturer, box.mainProduct, sub, kPathOnly);
}

// A loaded ZIP reader over the items, with a sound-set configuration added.
std::unique_ptr<ZIP::Reader> loadedSet(const Sandbox& box, Items items, const std::string& name = "set.zip")
{
    // The name filter ignores config.json, so this extra entry does not show up in a plan's counts
    // or items.
    items.emplace_back("config.json", soundSetConfig("Dusk", "[\"Quenta3\", \"Quentalina3\"]"));
    auto reader = std::make_unique<ZIP::Reader>();
    // The fatal ASSERT macros need a function returning void, so a failed load is recorded here
    // and the test goes on with the reader as it is.
    EXPECT_TRUE(reader->load(writeZip(box.file(name), items)));
    return reader;
}

// Sets the access and modification times to the same whole second, so a test can place a file
// inside or outside an install's time span.
void setModificationTime(const fs::path& file, time_t seconds)
{
    const struct utimbuf times
    {
        seconds, seconds
    };
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
}
} // namespace

TEST(ArchivePlan, EntriesMapIntoTheProductsFolders)
{
    Sandbox box;
    const FolderMap map = buildFolderMap(box.manufacturer, box.mainProduct, kPlanSubProducts);
    const fs::path presets = contentFolder(box, kFolderPresets, kDomainUser, "Quenta3");
    const fs::path modules = contentFolder(box, kFolderModules, kDomainLocal, "Quenta3");
    const fs::path nks = contentFolder(box, kFolderNKS, kDomainLocal, "Quenta3");
    struct Case
    {
        // mapped is the target folder and the path below it, or nothing when the entry has no
        // place. Sub product names match by case, so "quenta3" maps nowhere. A preview gets
        // ".previews" after its bank: "Bank/Pad.nksf.ogg" becomes "Bank/.previews/Pad.nksf.ogg".
        // NKS entries map only when nks is true.
        const char* entry;
        bool nks;
        std::optional<std::pair<std::string, std::string>> mapped;
    } cases[] = {
        {"Presets/Quenta3/Bank A/Lead.vqp", false, std::make_pair(presets.string(), "Bank A/Lead.vqp")},
        {"Presets/Quenta3", false, std::make_pair(presets.string(), "")},
        {"Presets", false, std::nullopt},
        {"Presets/quenta3/Bank/Lead.vqp", false, std::nullopt},
        {"Modules/Osc/Saw.qvm", false, std::make_pair(modules.string(), "Osc/Saw.qvm")},
        {"NKS Presets/Quenta3/Bank/Pad.nksf", false, std::nullopt},
        {"NKS Presets/Quenta3/Bank/Pad.nksf", true, std::make_pair(nks.string(), "Bank/Pad.nksf")},
        {"NKS Previews/Quenta3/Bank/Pad.nksf.ogg", true,
         std::make_pair(nks.string(), "Bank/.previews/Pad.nksf.ogg")},
        {"NKS Previews/Quenta3/Bank", true, std::make_pair(nks.string(), "Bank/.previews")},
        {"Elsewhere/file.txt", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapEntry(map, c.entry, kPlanSubProducts, c.nks), c.mapped) << c.entry;
    // Without sub products nothing has a target, not even modules, whose entry paths name no sub
    // product.
    EXPECT_TRUE(buildFolderMap(box.manufacturer, box.mainProduct, {}).empty());
}

TEST(ArchivePlan, NameFilterLeavesOutSystemAndHiddenItems)
{
    struct Case
    {
        const char* entry;
        bool ignored;
    } cases[] = {
        {"__MACOSX/Presets/A.vqp", true},
        {"Presets/.DS_Store", true},
        {".git/config", true},
        {"config.json", true},
        {"Presets/Quenta3/A.json", true},
        {"Presets/Quenta3/A.vqp", false},
        {"Presets/__MACOSX/A.vqp", false},
    };
    // "__MACOSX" counts only as the first part of a path, so "Presets/__MACOSX/A.vqp" stays in. A
    // name starting with a dot or ending in ".json" is left out at the root and deeper down alike.
    for (const Case& c : cases)
        EXPECT_EQ(isIgnoredEntry(c.entry), c.ignored) << c.entry;
}

TEST(ArchivePlan, ExistingFilesAreIdenticalByChecksumOrInstallTime)
{
    Sandbox box;
    const fs::path presets = contentFolder(box, kFolderPresets, kDomainUser, "Quenta3");
    writeText(presets / "Bank/Same.vqp", "same");
    writeText(presets / "Bank/Edited.vqp", "edited by the user");
    writeText(presets / "Bank/Touched.vqp", "older text");
    // 1000500 lies between the install times 1000000 and 1001000 given to the plan, so the file
    // counts as the installer's own work although its text differs from the archive's.
    setModificationTime(presets / "Bank/Touched.vqp", 1000500);
    auto reader = loadedSet(box, {{"Presets/Quenta3/Bank/", ""},
                                  {"Presets/Quenta3/Bank/Same.vqp", "same"},
                                  {"Presets/Quenta3/Bank/Edited.vqp", "archive"},
                                  {"Presets/Quenta3/Bank/Touched.vqp", "archive"},
                                  {"Presets/Quenta3/Bank/New.vqp", "new"},
                                  {"Presets/Quenta3/Bank/Info.plist", "x"},
                                  {"__MACOSX/Presets/Quenta3/Bank/._New.vqp", "x"},
                                  {"Modules/Osc/Saw.qvm", "saw"}});
    // Filled by buildInstallPlan through a reference with the folders found below Modules.
    std::unordered_set<std::string> moduleFolders;
    const FolderMap map = buildFolderMap(box.manufacturer, box.mainProduct, kPlanSubProducts);
    const InstallPlan plan =
        buildInstallPlan(*reader, Verbose::no, map, 1000000, 1001000, moduleFolders, false);
    // Edited.vqp alone: its checksum differs and its modification time, set when the test wrote
    // it, is later than the install span. It is counted in toCopy as well.
    EXPECT_EQ(plan.conflicts, 1);
    EXPECT_EQ(plan.toCopy, 3); // Edited, New, Saw
    EXPECT_EQ(moduleFolders, std::unordered_set<std::string>{"Osc"});
    std::vector<std::string> identical;
    for (const InstallPlan::Item& item : plan.items)
        if (item.identical) identical.push_back(item.source);
    EXPECT_EQ(identical, (std::vector<std::string>{"Presets/Quenta3/Bank/Same.vqp",
                                                   "Presets/Quenta3/Bank/Touched.vqp"}));
    // Three to copy plus two identical: identical files stay in the plan as items, marked, and are
    // not dropped from it.
    EXPECT_EQ(plan.items.size(), 5u); // the existing folder adds no item; plist and __MACOSX are left out
}

TEST(ArchivePlan, ExecutionReplacesIntoBackupsOrRemovesOrSkips)
{
    for (OverwriteMode mode : {OverwriteMode::replace, OverwriteMode::remove, OverwriteMode::skip})
    {
        Sandbox box;
        const fs::path presets = contentFolder(box, kFolderPresets, kDomainUser, "Quenta3");
        writeText(presets / "Bank/Edited.vqp", "user");
        auto reader = loadedSet(
            box, {{"Presets/Quenta3/Bank/Edited.vqp", "archive"}, {"Presets/Quenta3/Bank/New.vqp", "new"}});
        std::unordered_set<std::string> moduleFolders;
        const FolderMap map = buildFolderMap(box.manufacturer, box.mainProduct, kPlanSubProducts);
        // With 0 for both dates there is no earlier install to match, so Edited.vqp is judged by
        // its checksum and becomes a conflict.
        const InstallPlan plan = buildInstallPlan(*reader, Verbose::no, map, 0, 0, moduleFolders, false);
        InstallThreadContext context;
        HB_DisplayInfo::SingleReporterProgress progress;
        const fs::path backup = box.file("backup");
        ASSERT_TRUE(executeInstallPlan(plan, backup, *reader, mode, Verbose::no, context, progress));
        EXPECT_EQ(context.errorCount, 0) << context.firstError;
        EXPECT_EQ(readText(presets / "Bank/New.vqp"), "new");
        EXPECT_EQ(progress.getPercent(), 100.f);
        // New files and overwritten ones are kept apart: New.vqp is listed here in the three
        // modes, while Edited.vqp goes into changedPresets unless it was skipped.
        EXPECT_EQ(context.addedPresets, std::vector<fs::path>{presets / "Bank/New.vqp"});
        EXPECT_EQ(readText(presets / "Bank/Edited.vqp"), mode == skip ? "user" : "archive") << mode;
        // The backup keeps the archive's path, not the path on disk. remove puts the archive's
        // file in place without keeping a copy of the user's.
        EXPECT_EQ(fs::exists(backup / "Presets/Quenta3/Bank/Edited.vqp"), mode == replace) << mode;
        EXPECT_EQ(context.changedPresets.size(), mode == skip ? 0u : 1u) << mode;
        EXPECT_EQ(Sandbox::listTree(presets).size(), 2u) << "no staging file is left";
    }
}

TEST(ArchivePlan, InvalidModeThrowsOnlyWhenAFileExists)
{
    Sandbox box;
    const fs::path presets = contentFolder(box, kFolderPresets, kDomainUser, "Quenta3");
    auto reader = loadedSet(box, {{"Presets/Quenta3/Bank/A.vqp", "a"}});
    std::unordered_set<std::string> moduleFolders;
    const FolderMap map = buildFolderMap(box.manufacturer, box.mainProduct, kPlanSubProducts);
    InstallThreadContext context;
    HB_DisplayInfo::SingleReporterProgress progress;
    // A plan records what was on disk when it was built. This one has no conflict, so the mode is
    // not consulted and even ask passes.
    const InstallPlan fresh = buildInstallPlan(*reader, Verbose::no, map, 0, 0, moduleFolders, false);
    EXPECT_TRUE(executeInstallPlan(fresh, std::nullopt, *reader, ask, Verbose::no, context, progress));
    // The run above left "a" here, which would count as identical; different text is needed for a
    // conflict, and a new plan to notice it.
    writeText(presets / "Bank/A.vqp", "user");
    const InstallPlan conflicting = buildInstallPlan(*reader, Verbose::no, map, 0, 0, moduleFolders, false);
    // ask and stop have to be settled before execution. With a conflict, stop throws instead of
    // returning false, and the user's file is still untouched afterwards.
    EXPECT_THROW(executeInstallPlan(conflicting, std::nullopt, *reader, stop, Verbose::no, context, progress),
                 std::runtime_error);
    EXPECT_EQ(readText(presets / "Bank/A.vqp"), "user");
}

TEST(ArchivePlan, AFailureWhileStagingLeavesTheFoldersAsTheyWere)
{
    Sandbox box;
    const fs::path presets = contentFolder(box, kFolderPresets, kDomainUser, "Quenta3");
    writeText(presets / "Old.vqp", "user");
    writeText(presets / "Blocked", "a file where the archive wants a folder");
    fs::create_directories(box.file("outside"));
    // A link leading out of the presets folder: an entry below it must fail and not be written
    // through the link.
    fs::create_directory_symlink(box.file("outside"), presets / "Linked");
    for (const char* blocked : {"Presets/Quenta3/Blocked/B.vqp", "Presets/Quenta3/Linked/B.vqp"})
    {
        // A.vqp comes first and could be installed, so the failure on the second entry leaves
        // something to undo. The first 16 characters, "Presets/Quenta3/", are cut off for the
        // archive's name, which gives Blocke.zip and Linked.zip.
        auto reader = loadedSet(box, {{"Presets/Quenta3/Bank/A.vqp", "a"}, {blocked, "b"}},
                                std::string(blocked).substr(16, 6) + ".zip");
        std::unordered_set<std::string> moduleFolders;
        const FolderMap map = buildFolderMap(box.manufacturer, box.mainProduct, kPlanSubProducts);
        const InstallPlan plan = buildInstallPlan(*reader, Verbose::no, map, 0, 0, moduleFolders, false);
        InstallThreadContext context;
        HB_DisplayInfo::SingleReporterProgress progress;
        EXPECT_FALSE(executeInstallPlan(plan, std::nullopt, *reader, replace, Verbose::no, context, progress))
            << blocked;
        // One error for the whole run, although two entries were planned.
        EXPECT_EQ(context.errorCount, 1) << blocked;
        EXPECT_FALSE(context.firstError.empty());
        // Bank was needed for A.vqp alone, so it has to disappear along with the staged file.
        EXPECT_FALSE(fs::exists(presets / "Bank")) << blocked;
        EXPECT_TRUE(fs::is_empty(box.file("outside"))) << blocked;
        // Linked is missing from the expected list because listTree names files, and the folder it
        // leads to is empty.
        EXPECT_EQ(Sandbox::listTree(presets),
                  (Items{{"Blocked", "a file where the archive wants a folder"}, {"Old.vqp", "user"}}));
    }
}
