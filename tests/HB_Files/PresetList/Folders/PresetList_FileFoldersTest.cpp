// Folders that stand for directories: abilities, drop offers, packing, and the merged folders of
// module and tuning lists read from the disk.

#include "PresetList/PresetList_TestRig.h"

#include "Archives/HB_FileArchive.h"

#include <unistd.h>

namespace PresetListTest
{
namespace
{

using FileFolders = PresetFolders;

TEST_F(FileFolders, AbilitiesDependOnDepthNameAndDisk)
{
    PresetRootFolder root(nullptr);
    PresetFolder* parent = &root;
    std::vector<PresetFolder*> chain;
    std::string relative = "Lib";
    for (int depth = 1; depth <= 6; ++depth, relative += "/d" + std::to_string(depth))
    {
        fs::create_directories(at(relative));
        parent =
            parent->addChild(std::make_unique<PresetDBFolder>("d" + std::to_string(depth), at(relative)));
        chain.push_back(parent);
    }
    fs::create_directories(at("Lib/MIDI Programs"));
    PresetFolder* midi =
        chain[0]->addChild(std::make_unique<PresetDBFolder>("MIDI Programs", at("Lib/MIDI Programs")));
    PresetFolder* gone = chain[0]->addChild(std::make_unique<PresetDBFolder>("Gone", at("Lib/Gone")));
    struct Case
    {
        PresetFolder* folder;
        bool rename, trash, create;
    };
    for (const Case& c : std::vector<Case>{{chain[0], false, false, true},
                                           {chain[1], true, true, true},
                                           {chain[4], true, true, true},
                                           {chain[5], true, true, false},
                                           {midi, false, true, true},
                                           {gone, false, false, false}})
    {
        SCOPED_TRACE(c.folder->getPath().string());
        EXPECT_EQ(c.folder->canRename(), c.rename);
        EXPECT_EQ(c.folder->canMoveToTrash(), c.trash);
        EXPECT_EQ(c.folder->canDelete(), c.trash);
        EXPECT_EQ(c.folder->canCreateFolder(), c.create);
    }
}

TEST(FileFolderDrops, OffersFollowWhatIsDragged)
{
    struct Case
    {
        const char* what;
        FolderDropSummary summary;
        bool option;
        uint32_t allowed;
        uint32_t operations;
        int32_t count;
        uint32_t chosen; // the operation the drag then takes
        const char* label;
    };
    const std::vector<Case> cases{
        {"archives only", {1, 2, 0, 2, 2, 0}, false, 6, 1, 0, 1, "Unpack Into {folder}"},
        {"presets already here", {6, 3, 3, 3, 0, 0}, false, 6, 0, 0, 0, "Not Allowed"},
        {"presets here, option", {6, 3, 3, 3, 0, 0}, true, 6, 4, 3, 4, "Duplicate"},
        {"from elsewhere", {6, 3, 1, 3, 0, 0}, false, 6, 6, 2, 2, "Move To {folder}"},
        {"from elsewhere, option", {6, 3, 1, 3, 0, 0}, true, 6, 4, 3, 4, "Copy To {folder}"},
        {"with an archive, option", {5, 3, 0, 3, 1, 0}, true, 6, 4, 3, 4, "Copy And Unpack To {folder}"},
        {"copy not allowed", {6, 3, 0, 3, 0, 0}, true, 2, 2, 3, 2, "Move To {folder}"},
        {"nothing fits", {0, 0, 0, 0, 0, 0}, false, 6, 0, 0, 0, "Not Allowed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const FolderDropOffer offer = offerFolderDrop(c.summary, c.option, c.allowed);
        EXPECT_EQ(offer.operations, c.operations);
        EXPECT_EQ(offer.count, c.count);
        EXPECT_EQ(folderDropLabel(c.chosen, offer, c.summary), c.label);
    }
}

// A ZIP writer that records when it commits.
class CommitRecordingWriter : public HB_FileArchive::Writer
{
  public:
    CommitRecordingWriter() : mInner(HB_FileArchive::createWriter(HB_FileArchive::typeZip)) {}
    bool create(const fs::path& archivePath) override
    {
        path = archivePath.string();
        return mInner->create(archivePath);
    }
    bool close() override { return mInner->close(); }
    bool flush() override
    {
        commitsAfter.push_back(added);
        return mInner->flush();
    }
    bool addFile(const std::string& name, const void* data, uint64_t size, bool overwrite) override
    {
        ++added;
        return mInner->addFile(name, data, size, overwrite);
    }
    bool addFileFromPath(const std::string& name, const fs::path& source, bool overwrite) override
    {
        return mInner->addFileFromPath(name, source, overwrite);
    }
    bool addDirectory(const std::string& name) override { return mInner->addDirectory(name); }
    std::string getExtension() const override { return ".zip"; }

    int added = 0;
    std::vector<int> commitsAfter;

  private:
    std::unique_ptr<HB_FileArchive::Writer> mInner;
};

TEST_F(FileFolders, PackingCommitsEveryHundredFilesAndLeavesOutHiddenAndJson)
{
    for (int i = 0; i < 250; ++i)
        write("Pack/Sub/p" + std::to_string(i) + ".vqp", "x" + std::to_string(i));
    write("Pack/info.json", "{}");
    write("Pack/.hidden.vqp", "h");
    auto reader = HB_FileArchive::createReader(at("Pack"));
    ASSERT_TRUE(reader);
    reader->withChecksums = false;
    ASSERT_TRUE(reader->load(at("Pack"), HB_FileArchive::Reader::RootPathType::folder,
                             HB_FileArchive::standardExclusionFilter));
    CommitRecordingWriter writer;
    ASSERT_TRUE(writer.create(at("counted.zip")));
    packEntries(*reader, writer, at("Pack"));
    EXPECT_EQ(writer.added, 250);
    EXPECT_EQ(writer.commitsAfter, (std::vector<int>{100, 200}));

    PresetRootFolder root(nullptr);
    auto* folder =
        static_cast<PresetFileFolder*>(root.addChild(std::make_unique<PresetDBFolder>("Pack", at("Pack"))));
    folder->pack(at("Pack.zip"));
    auto archive = HB_FileArchive::createReader(at("Pack.zip"));
    ASSERT_TRUE(archive && archive->load(at("Pack.zip")));
    EXPECT_TRUE(archive->findEntry("Sub/p249.vqp"));
    EXPECT_FALSE(archive->findEntry("info.json"));
    EXPECT_FALSE(archive->findEntry(".hidden.vqp"));

    LogCapture log;
    PresetDBFolder missing("Missing", at("Missing"));
    missing.pack(at("Missing.zip"));
    EXPECT_NE(log.text().find("ERROR: pack failed"), std::string::npos);
}

TEST_F(FileFolders, MergedFoldersShowEveryDirectoryOnce)
{
    write("Modules/root.vqp");
    write("Modules/User/Bass/u1.vqp");
    write("Modules/Factory/Bass/f1.vqp");
    write("Modules/Factory/Bass/same.vqp");
    write("Modules/User/Leads/l.vqp");
    write("Modules/User/mine.vqp");
    write("Modules/Factory/theirs.vqp");
    write("Modules/Factory/tuning.tun", "t");
    auto list = makeFileList();
    PresetFolder* local = list->getRootFolder()->find("Local", true);
    ASSERT_TRUE(local);
    // the root's immediate sub-directories merge into "Local" and are no folders of their own
    EXPECT_EQ(childNames(local), (std::vector<std::string>{"Bass", "Leads"}));
    EXPECT_EQ(names(local->getPresets()), (std::vector<std::string>{"mine", "root", "theirs"}));
    PresetFolder* bass = local->find("Bass", true);
    EXPECT_EQ(names(bass->getPresets()), (std::vector<std::string>{"f1", "same", "u1"}));
    EXPECT_EQ(bass->getPath(), "/Local/Bass");
    EXPECT_TRUE(bass->matchesFSPath(at("Modules/Factory/Bass")));
    EXPECT_TRUE(bass->isAvailable()) << "merged paths exist, its own directory need not";

    auto tuning = makeFileList(ModulePresetList::kTuningFiles, "Tuning");
    EXPECT_EQ(names(tuning->getRootFolder()->find("Local", true)->getPresets()),
              (std::vector<std::string>{"tuning"}));
}

TEST_F(FileFolders, MergedListingsSortByNameAndSurviveOddDirectories)
{
    for (const char* n : {"Pad 10", "Pad 2", "bass", "Bass 1"})
        write(std::string("Modules/User/Sorted/") + n + ".vqp");
    write(std::string("Modules/User/Sorted/") + "\xFF\xFEodd.vqp");
    fs::create_directories(at("Modules/User/Sorted/Pad 10 dir"));
    fs::create_directories(at("Modules/User/Sorted/Pad 2 dir"));
    // a link back to an ancestor would make the subtree endless
    fs::create_directory_symlink(at("Modules"), at("Modules/User/Sorted/loop"));
    LogCapture log;
    auto list = makeFileList();
    PresetFolder* sorted = list->getRootFolder()->find("Local", true)->find("Sorted", true);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(childNames(sorted), (std::vector<std::string>{"Pad 2 dir", "Pad 10 dir"}));
    const std::vector<std::string> rows = names(sorted->getPresets());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
              (std::vector<std::string>{"bass", "Bass 1", "Pad 2", "Pad 10"}));
    EXPECT_NE(log.text().find("leads back into its own preset folder tree"), std::string::npos);

    if (::geteuid() != 0)
    {
        fs::permissions(at("Modules/User/Sorted"), fs::perms::none);
        EXPECT_TRUE(sorted->getPresets().empty());
        EXPECT_NE(log.text().find("Warning: Can't access merged preset folder"), std::string::npos);
        fs::permissions(at("Modules/User/Sorted"), fs::perms::owner_all);
    }
}

TEST_F(FileFolders, DroppedFilesAreCheckedBeforeTheyAreTaken)
{
    write("Drop/mine.vqp", "#cm=Osc\n#HB=Quenta3\nbody\n");
    write("Drop/patch.vqp", presetText());
    write("Drop/foreign patch.vqp", "#cm=VAzad\n#HB=Elsewhere\nbody\n");
    write("Drop/empty.vqp", "");
    write("Drop/notes.xyz", "x");
    auto modules = makeFileList();
    ModulePresetList patches(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
    struct Case
    {
        ModulePresetList* list;
        std::vector<std::string> files;
        std::string message; // empty: accepted
    };
    for (const Case& c :
         std::vector<Case>{{modules.get(), {}, ""},
                           {modules.get(), {"mine.vqp"}, ""},
                           {modules.get(), {"mine.vqp", "patch.vqp", "empty.vqp"}, "different module."},
                           {&patches, {"patch.vqp", "foreign patch.vqp"}, "different product."},
                           {&patches, {"empty.vqp"}, "Files can't be accessed."},
                           {modules.get(), {"notes.xyz"}, "Files of unknown format."}})
    {
        editor.messages.clear();
        std::vector<std::string> paths;
        for (const std::string& f : c.files)
            paths.push_back(at("Drop/" + f).string());
        EXPECT_EQ(checkDroppedPresetFiles(*c.list, paths), c.message.empty()) << c.message;
        ASSERT_EQ(editor.messages.size(), c.message.empty() ? 0u : 1u) << c.message;
        if (!c.message.empty())
        {
            EXPECT_EQ(editor.messages[0].rfind("message Drag & Drop Error: ", 0), 0u);
            EXPECT_NE(editor.messages[0].find(c.message), std::string::npos) << editor.messages[0];
        }
    }
}

TEST_F(FileFolders, DetachedRootFolderMergesOnlyItsRoot)
{
    write("Modules/User/Leads/l.vqp");
    PresetModuleRootFSFolder detached("Local", at("Modules/User"), at("Modules"));
    EXPECT_EQ(detached.getMergedPaths(), (std::vector<fs::path>{at("Modules")}));
    EXPECT_TRUE(detached.getExcludedNames().empty());
}

} // namespace
} // namespace PresetListTest
