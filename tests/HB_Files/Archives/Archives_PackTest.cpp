// Unpacking archives into folders and packing folders into archives.

#include "Archives/HB_FileArchivePack.h"
#include "Archives_TestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace ArchiveTest;
using namespace HB_FileArchive;

namespace
{
// Holds what a packing or unpacking call shares with its caller. Tests that expect no prompt call
// packFolders directly; the others hand a thread to run.
struct PackRig
{
    Sandbox box;
    std::shared_ptr<PackThreadContext> context = std::make_shared<PackThreadContext>();
    std::shared_ptr<HB_DisplayInfo::SingleReporterProgress> progress =
        std::make_shared<HB_DisplayInfo::SingleReporterProgress>();

    // Runs the worker to its end, answering every prompt with button.
    void run(std::unique_ptr<std::thread> thread, const std::string& button = "Skip")
    {
        // The context owns the thread from here on, so the join below goes through it.
        context->thread = std::move(thread);
        for (int i = 0; i < 20000 && context->state != ThreadContext::done; ++i)
        {
            // Called on each turn, whether or not a prompt is pending, so the result is ignored: a
            // turn without a question is normal. The poll runs for at least 20 seconds in all.
            answerPrompt(*context, [&](const std::string&, const std::string&,
                                       const std::vector<std::string>&) { return button; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Leaves run before the join if the worker is still busy, so the test reports the state
        // instead of hanging.
        ASSERT_EQ(context->state, ThreadContext::done);
        context->thread->join();
    }
};
} // namespace

TEST(ArchivePack, FolderPacksBesideItselfWithoutHiddenEntries)
{
    // With a trailing slash, the path's filename() is empty. Both spellings must still give the
    // title "Pads" and an archive beside the folder, not inside it.
    for (const char* spelled : {"Pads", "Pads/"})
    {
        PackRig rig;
        Items items{{"config.json", soundSetConfig("Pads")}, {".DS_Store", "x"}, {".git/config", "x"}};
        for (int i = 0; i < 250; ++i)
            items.emplace_back("Presets/Quenta3/Bank/P" + std::to_string(i) + ".vqp", std::to_string(i));
        writeTree(rig.box.file("Pads"), items);
        // No archive exists yet, so there is nothing to ask and the call can run on the test's own
        // thread. Without a destination, the result goes beside the source.
        ASSERT_TRUE(packFolders(typeSoundSet, {rig.box.root / "work" / spelled}, std::nullopt, Verbose::no,
                                rig.progress, rig.context))
            << spelled;
        EXPECT_TRUE(rig.progress->isFinished());
        EXPECT_EQ(rig.progress->getText(), "soundset 'Pads' packed");
        ZIP::Reader reader;
        ASSERT_TRUE(reader.load(rig.box.file("Pads.ostrel-soundset"))) << spelled;
        size_t files = 0;
        for (const Entry& entry : reader.getEntries())
        {
            EXPECT_FALSE(isHiddenPath(entry.path)) << entry.path;
            // Folder entries have size 0 and drop out of the count, leaving files with content.
            files += entry.size > 0;
        }
        // 250 presets and config.json. The two hidden files hold "x", so packing them would raise
        // the count to 253.
        EXPECT_EQ(files, 251u);
        std::optional<HB_FileView::Buffer> last = reader.readFile("Presets/Quenta3/Bank/P249.vqp");
        ASSERT_TRUE(last);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(last->data()), last->size()), "249");
        EXPECT_EQ(reader.getTitle(), "Pads");
    }
}

TEST(ArchivePack, ExistingArchiveIsReplacedOnlyOnReplace)
{
    for (const char* button : {"Skip", "Replace"})
    {
        PackRig rig;
        writeTree(rig.box.file("Pads"), {{"A.txt", "new"}});
        writeText(rig.box.file("Pads.zip"), "old archive");
        rig.context->overwriteMode = ask;
        // packFolders blocks while its question is open, so it gets its own thread and run answers
        // from this one. The lambda captures the rig by reference, which holds because run joins
        // before the rig is destroyed.
        rig.run(std::make_unique<std::thread>(
                    [&] {
                        packFolders(typeZip, {rig.box.file("Pads")}, std::nullopt, Verbose::no, rig.progress,
                                    rig.context);
                    }),
                button);
        if (std::string(button) == "Skip")
        {
            EXPECT_EQ(readText(rig.box.file("Pads.zip")), "old archive");
            EXPECT_EQ(rig.progress->getText(), "packing 'Pads' aborted");
        }
        else
        {
            // "old archive" is not a ZIP file, so loading it successfully shows that the content
            // was replaced.
            ZIP::Reader reader;
            EXPECT_TRUE(reader.load(rig.box.file("Pads.zip")));
        }
    }
}

TEST(ArchiveUnpack, ArchivesUnpackBesideThemselves)
{
    PackRig rig;
    // The folder drops both ".old" and ".zip" and becomes Pads, while the closing text drops just
    // ".zip" and says 'Pads.old'.
    writeZip(rig.box.file("Pads.old.zip"), {{"Bank/", ""}, {"Bank/A.vqp", "alpha"}, {"Empty/", ""}});
    rig.run(unpack({rig.box.file("Pads.old.zip")}, std::nullopt, Verbose::no, rig.progress, rig.context));
    EXPECT_EQ(Sandbox::listTree(rig.box.file("Pads")), (Items{{"Bank/A.vqp", "alpha"}}));
    // listTree lists files and no folders, so the empty folder needs a check of its own.
    EXPECT_TRUE(fs::is_directory(rig.box.file("Pads/Empty")));
    EXPECT_EQ(rig.progress->getText(), "soundset 'Pads.old' unpacked");
}

// An archive naming one path as a file and a folder is refused before anything is written: the
// destination does not keep its first entries.
TEST(ArchiveUnpack, FileAndFolderOfOneNameRefuseTheArchiveBeforeAnythingIsWritten)
{
    PackRig rig;
    // "Bank/" names the folder Bank, the empty "Bank" a file of the same name
    writeZip(rig.box.file("Twice.zip"), {{"Bank/", ""}, {"Bank", ""}, {"Bank/A.vqp", "alpha"}});
    LogCapture log;
    // Takes pairs of archive and destination and runs on the calling thread, returning its result
    // directly; no thread has to be joined here.
    const bool result = __unpack({{rig.box.file("Twice.zip"), rig.box.file("Twice")}}, Verbose::no,
                                 rig.progress, rig.context);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains("'Bank' names both a file and a folder")) << log.text();
    EXPECT_FALSE(fs::exists(rig.box.file("Twice/Bank"))) << "nothing written";
}

// Only a name ending with '/' is a folder: an empty file stays a file, on the way in and on the way out.
TEST(ArchiveUnpack, EmptyFilesAreFilesAndOnlyNamesEndingWithSlashAreFolders)
{
    struct Case
    {
        const char* label;
        Items archive;
        Items files;                      // what the unpacked folder holds (every file, empty ones too)
        std::vector<std::string> folders; // folders made for folder entries
    };
    const Case cases[] = {
        {"empty preset", {{"Presets/empty.vqp", ""}}, {{"Presets/empty.vqp", ""}}, {"Presets"}},
        {"empty file beside a full one",
         {{"Presets/", ""}, {"Presets/empty.vqp", ""}, {"Presets/A.vqp", "alpha"}},
         {{"Presets/A.vqp", "alpha"}, {"Presets/empty.vqp", ""}},
         {"Presets"}},
        {"empty file at the root", {{"empty", ""}}, {{"empty", ""}}, {}},
        {"folder with nothing in it", {{"Bank/Sub/", ""}}, {}, {"Bank/Sub"}},
    };
    for (const Case& c : cases)
    {
        Sandbox box;
        writeZip(box.file("Set.zip"), c.archive);
        ASSERT_TRUE(unpackSynced(box.file("Set.zip"), box.file("out"), false)) << c.label;
        // listTree returns its paths sorted, so the expected files are written in that order and
        // not in the archive's: A.vqp stands before empty.vqp although it was packed after it.
        EXPECT_EQ(Sandbox::listTree(box.file("out")), c.files) << c.label;
        for (const std::string& folder : c.folders)
            EXPECT_TRUE(fs::is_directory(box.file("out/" + folder))) << c.label << ": " << folder;
        // Comparing names and contents does not show what kind of item was made; this catches an
        // empty entry that became a folder.
        for (const auto& [name, content] : c.files)
            EXPECT_TRUE(fs::is_regular_file(box.file("out/" + name))) << c.label << ": " << name;
    }
}

TEST(ArchivePack, EmptyFilesPackAsFiles)
{
    PackRig rig;
    writeTree(rig.box.file("Pads"), {{"Presets/empty.vqp", ""}, {"Presets/A.vqp", "alpha"}});
    ASSERT_TRUE(packFolders(typeZip, {rig.box.file("Pads")}, std::nullopt, Verbose::no, rig.progress, rig.context));
    ZIP::Reader reader;
    ASSERT_TRUE(reader.load(rig.box.file("Pads.zip")));
    std::vector<std::pair<std::string, bool>> listed;
    // A folder's path is listed without its closing slash, as "Presets", so isFolder is what tells
    // it from an empty file.
    for (const Entry& entry : reader.getEntries()) listed.emplace_back(entry.path, entry.isFolder);
    // The order in which the reader lists entries is not part of the check.
    std::sort(listed.begin(), listed.end());
    using Listed = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(listed, (Listed{{"Presets", true}, {"Presets/A.vqp", false}, {"Presets/empty.vqp", false}}));
}

TEST(ArchiveUnpack, ExistingFolderIsKeptUnlessReplaced)
{
    // Stop, skip, and ask answered with Skip must end alike. The casts give the list a single
    // element type.
    for (int32_t mode : {int32_t(stop), int32_t(skip), int32_t(ask)})
    {
        PackRig rig;
        writeZip(rig.box.file("Pads.zip"), {{"A.vqp", "archive"}});
        writeTree(rig.box.file("Pads"), {{"Mine.vqp", "user"}});
        rig.context->overwriteMode = mode;
        LogCapture log;
        rig.run(unpack({rig.box.file("Pads.zip")}, std::nullopt, Verbose::no, rig.progress, rig.context),
                "Skip");
        // The folder is left exactly as it was: A.vqp is not merged in beside the user's file, and
        // Mine.vqp is not removed.
        EXPECT_EQ(Sandbox::listTree(rig.box.file("Pads")), (Items{{"Mine.vqp", "user"}})) << mode;
        EXPECT_TRUE(log.contains("already exists")) << mode;
        EXPECT_EQ(rig.progress->getText(), "unpacking 'Pads' aborted");
    }
}

TEST(ArchiveUnpack, SyncedUnpackSkipsSystemItemsAndStopsAtTheFirstFailure)
{
    Sandbox box;
    writeZip(box.file("Set.zip"), {{"__MACOSX/._A.vqp", "x"}, {".hidden", "x"}, {"A.vqp", "alpha"}});
    ASSERT_TRUE(unpackSynced(box.file("Set.zip"), box.file("out/Set"), false));
    EXPECT_EQ(Sandbox::listTree(box.file("out/Set")), (Items{{"A.vqp", "alpha"}}));
    // The same call again: out/Set exists by now, and with false as the last argument that is
    // refused.
    EXPECT_FALSE(unpackSynced(box.file("Set.zip"), box.file("out/Set"), false));

    // many writers list no folder entries: a file's folders are made for it
    writeZip(box.file("Flat.zip"), {{"Bank/Sub/A.vqp", "alpha"}, {"B.vqp", "beta"}});
    EXPECT_TRUE(unpackSynced(box.file("Flat.zip"), box.file("out/Flat"), false));
    EXPECT_EQ(Sandbox::listTree(box.file("out/Flat")), (Items{{"B.vqp", "beta"}, {"Bank/Sub/A.vqp", "alpha"}}));

    // a failing entry stops the rest
    writeZip(box.file("Stop.zip"), {{"A.vqp", "alpha"}, {"A.vqp/", ""}, {"B.vqp", "beta"}});
    EXPECT_FALSE(unpackSynced(box.file("Stop.zip"), box.file("out/Stop"), false));
    EXPECT_FALSE(fs::exists(box.file("out/Stop/B.vqp")));
}

// An entry that inflates past the size its archive declares is refused, and the folders made for
// it go with it: no empty "Presets" folder is left as if something had been unpacked.
TEST(ArchiveUnpack, AnEntryLongerThanDeclaredLeavesNoEmptyFolders)
{
    Sandbox box;
    const fs::path liar = writeZip(box.file("Liar.zip"), {{"Presets/Quenta3/Bank/A.vqp", std::string(5000, 'a')}});
    // The data still inflates to 5000 bytes against a declared 10, so the entry looks ordinary
    // until its content is read.
    patchFirstDeclaredSize(liar, 10);
    LogCapture log;
    EXPECT_FALSE(unpackSynced(liar, box.file("out/Liar"), false));
    EXPECT_TRUE(log.contains("larger than its declared size")) << log.text();
    // This includes the destination itself, which the call had to create.
    EXPECT_FALSE(fs::exists(box.file("out/Liar"))) << "nothing made for the refused archive stays";
    fs::create_directories(box.file("kept"));
    // Here the destination stood there before the call, so the check is on the folder made inside
    // it.
    EXPECT_FALSE(unpackSynced(liar, box.file("kept"), true));
    EXPECT_FALSE(fs::exists(box.file("kept/Presets")));
}

TEST(ArchivePack, ArchiveRepacksThroughFlushes)
{
    PackRig rig;
    Items items;
    for (int i = 0; i < 250; ++i)
        items.emplace_back("Bank/P" + std::to_string(i) + ".vqp", "preset " + std::to_string(i));
    writeZip(rig.box.file("Pads.zip"), items);
    // The source is an archive instead of a folder, and a destination is given, so the result
    // lands in out under the source's name with the new type's ending.
    ASSERT_TRUE(packFolders(typeSoundSet, {rig.box.file("Pads.zip")}, rig.box.file("out"), Verbose::no,
                            rig.progress, rig.context));
    ZIP::Reader reader;
    ASSERT_TRUE(reader.load(rig.box.file("out/Pads.ostrel-soundset")));
    // Exactly the source's entries: no folder entries and no configuration are added on the way.
    ASSERT_EQ(reader.getEntries().size(), 250u);
    // The two ends, both sides of 100, and the last entry before 200. The content carries the
    // entry's own number, so bytes stored under a neighbour's name would show.
    for (int i : {0, 99, 100, 199, 249})
    {
        std::optional<HB_FileView::Buffer> bytes = reader.readFile("Bank/P" + std::to_string(i) + ".vqp");
        ASSERT_TRUE(bytes) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                  "preset " + std::to_string(i));
    }
    // The writing text is replaced before the call returns, so it has to be looked for in the
    // history; getText would give just the last one.
    const std::vector<std::string> history = rig.progress->getHistory();
    EXPECT_NE(std::find(history.begin(), history.end(), "writing 'Pads'"), history.end());
}
