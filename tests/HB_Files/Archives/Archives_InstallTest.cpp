// Install records and the install worker: its prompt, backups, closing texts and failures.

#include "Archives/HB_FileArchiveInstall.h"
#include "Archives/HB_FileArchiveReceipts.h"
#include "Archives_TestRig.h"
#include "Files/HB_SpecialFolders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>
#include <thread>

using namespace ArchiveTest;
using namespace HB_FileArchive;

namespace
{
// An install context for the sandbox's product and a progress reporter, run through the worker.
struct InstallRig
{
    // Declared first, so the sandbox exists before presets is looked up below and is destroyed
    // after the other members.
    Sandbox box;
    std::shared_ptr<InstallThreadContext> context = std::make_shared<InstallThreadContext>();
    std::shared_ptr<HB_DisplayInfo::SingleReporterProgress> progress =
        std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    // Resolved once, while the rig is built. A test that changes XDG_DATA_HOME afterwards still
    // compares against this earlier path. The names have to agree with those the constructor
    // copies from the sandbox, or the checks look in a folder the worker does not use.
    fs::path presets =
        *SFindDirectory(kFolderPresets, kDomainUser, "Ostrel", "Quenta3", "Quenta3", kPathOnly);

    InstallRig()
    {
        context->manufacturer = box.manufacturer;
        context->mainProduct = box.mainProduct;
        context->subProduct = box.subProduct;
    }
    // Takes items by value, so the caller's list stays as it was, and puts config.json last. name
    // is just the archive's file name; title goes into the configuration and is what receipts are
    // filed under, which lets a.zip carry the title "Dusk" or "..".
    fs::path soundSet(const std::string& name, Items items, const std::string& title = "Dusk")
    {
        items.emplace_back("config.json", soundSetConfig(title));
        return writeZip(box.file(name), items);
    }
    // The worker shares context and progress with the rig, and its thread is kept in the context.
    // A std::thread destroyed while still joinable ends the process, so a start needs a finish
    // before the rig goes away.
    void start(std::vector<fs::path> archives, InstallDone onDone = {})
    {
        context->thread = install(std::move(archives), Verbose::no, progress, context, std::move(onDone));
    }
    // Waits for the worker to reach state (answering no prompt); false after ten seconds.
    bool waitFor(int32_t state)
    {
        // The sleep lasts at least a millisecond, so ten seconds is the shortest limit, not an
        // exact one. The comparison after the loop reads state again, which still counts a change
        // made during the last sleep.
        for (int i = 0; i < 10000 && context->state != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return context->state == state;
    }
    void finish()
    {
        // A fatal assertion in a helper leaves just the helper: the join below is skipped, so a
        // stuck worker cannot hang the test here, but the calling test runs on.
        ASSERT_TRUE(waitFor(ThreadContext::done));
        // done is a state the worker sets, not the end of its thread. After the join its writes
        // are complete, and the tests can read the context without racing it.
        context->thread->join();
    }
    std::vector<std::string> history() const { return progress->getHistory(); }
};

// Stands in for the user: whatever is asked, the dialog answers with button. button is copied into
// the lambda, but seen is a bare pointer, so the vector has to outlive the dialog.
ChoiceDialog pressing(const std::string& button, std::vector<std::string>* seen = nullptr)
{
    return
        [button, seen](const std::string& title, const std::string&, const std::vector<std::string>& buttons)
    {
        if (seen)
        {
            // Title first, then the buttons in the order offered, so a test can compare one flat
            // list. The dialog's second text is left out of it.
            seen->push_back(title);
            seen->insert(seen->end(), buttons.begin(), buttons.end());
        }
        return button;
    };
}
} // namespace

TEST(ArchiveReceipts, RecordsRoundTripAndMissingOnesGiveNoDates)
{
    Sandbox box;
    // An absent record passes straight through as an empty optional and gives {0, 0}, so callers
    // can ask for dates without checking first.
    EXPECT_EQ(getReceiptDates(readReceipt("Ostrel", "Quenta3", "Dusk 2.1")),
              std::make_pair(uint64_t(0), uint64_t(0)));
    // 65536 comes back below as min_product_version and 3 as revision. The last two arguments are
    // the start and finish times, in that order.
    ASSERT_TRUE(writeReceipt("Ostrel", "Quenta3", "Quenta3", 65536, "Dusk 2.1", 3, 1700000000, 1700000042));
    const std::optional<fs::path> file = getReceiptPath("Ostrel", "Quenta3", "Dusk 2.1");
    ASSERT_TRUE(file);
    // The ending is appended, not exchanged: ".1" is part of the title and must not be taken for
    // an extension, which would give "Dusk 2.json".
    EXPECT_EQ(file->filename(), "Dusk 2.1.json");
    const std::optional<nlohmann::json> record = readReceipt("Ostrel", "Quenta3", "Dusk 2.1");
    ASSERT_TRUE(record);
    EXPECT_EQ(getReceiptDates(record), std::make_pair(uint64_t(1700000000), uint64_t(1700000042)));
    EXPECT_EQ(record->at("revision"), 3);
    EXPECT_EQ(record->at("min_product_version"), 65536);
    // a record whose dates are not whole seconds from 0 on counts as none
    const struct
    {
        const char* record;
        // A missing finish takes the start's value, so a lone 5 gives {5, 5}. One bad field voids
        // both dates: a start of 5 with the finish [9] gives {0, 0}, not {5, 5}. A root that is an
        // array gives zeros as well and does not throw.
        std::pair<uint64_t, uint64_t> dates;
    } records[] = {
        {R"({"LastInstallDateStarted": 5})", {5, 5}},
        {R"({"LastInstallDateStarted": 5, "LastInstallDateFinished": 9})", {5, 9}},
        {R"({"LastInstallDateStarted": "5"})", {0, 0}},
        {R"({"LastInstallDateStarted": -5})", {0, 0}},
        {R"({"LastInstallDateStarted": 5.5})", {0, 0}},
        {R"({"LastInstallDateStarted": null})", {0, 0}},
        {R"({"LastInstallDateStarted": 5, "LastInstallDateFinished": [9]})", {0, 0}},
        {R"([5, 9])", {0, 0}},
    };
    for (const auto& r : records)
        EXPECT_EQ(getReceiptDates(nlohmann::json::parse(r.record)), r.dates) << r.record;

    // a folder where the record belongs: no record, and writing fails
    fs::create_directories(file->parent_path() / "Taken.json");
    EXPECT_FALSE(readReceipt("Ostrel", "Quenta3", "Taken"));
    EXPECT_FALSE(writeReceipt("Ostrel", "Quenta3", "Quenta3", 0, "Taken", 1, 1, 2));
    writeText(file->parent_path() / "Broken.json", "{not json");
    // Unlike an absent record, unreadable text throws, so a caller that treats "no record" as
    // harmless has to handle this separately.
    EXPECT_THROW(readReceipt("Ostrel", "Quenta3", "Broken"), nlohmann::json::parse_error);
    writeText(file->parent_path() / "Overflow.json", R"({"LastInstallDateStarted": 3e7819792})");
    // 3e7819792 is correct JSON grammar but too large for a double. The library reports that as
    // out_of_range, which a handler for parse_error alone would not catch.
    EXPECT_THROW(readReceipt("Ostrel", "Quenta3", "Overflow"), nlohmann::json::out_of_range);
    // titles stay one file inside the receipts folder
    EXPECT_EQ(getReceiptPath("Ostrel", "Quenta3", "a/b")->parent_path(), file->parent_path());
    // The length 3 is needed because a plain literal would end at the NUL and test the title "a".
    // Printing the size (2, 3 or 300) names the failing case without putting a NUL into the
    // output.
    for (const std::string& title : {std::string(".."), std::string("a\0b", 3), std::string(300, 't')})
        EXPECT_FALSE(getReceiptPath("Ostrel", "Quenta3", title)) << title.size();
}

TEST(ArchiveInstall, EmptyListEndsAsNothingInstalled)
{
    InstallRig rig;
    rig.start({});
    rig.finish();
    // The history starts with the reporter's empty text. An empty list still passes through the
    // preparing step and ends with a closing text, so a display waiting for the end gets one.
    EXPECT_EQ(rig.history(),
              (std::vector<std::string>{"", "preparing installation", "could not install soundset"}));
    EXPECT_TRUE(rig.progress->isFinished());
    EXPECT_EQ(rig.progress->getTotal(), 0);
}

TEST(ArchiveInstall, InstallsThenFindsTheSameSetInstalled)
{
    InstallRig rig;
    const fs::path set = rig.soundSet(
        "Dusk.ostrel-soundset", {{"Presets/Quenta3/Bank/A.vqp", "alpha"}, {"Modules/Osc/Saw.qvm", "saw"}});
    bool doneCalled = false;
    // The callback writes to a local by reference. That works because finish joins the worker
    // before doneCalled is read or goes out of scope.
    rig.start({set}, [&](std::shared_ptr<InstallThreadContext>, ProgressHandle) { doneCalled = true; });
    rig.finish();
    EXPECT_TRUE(doneCalled);
    EXPECT_EQ(rig.progress->getText(), "soundsets installed");
    EXPECT_EQ(readText(rig.presets / "Bank/A.vqp"), "alpha");
    // The list holds the preset alone; the module from the same archive shows up as the folder
    // name "Osc" in moduleFolders instead.
    EXPECT_EQ(rig.context->addedPresets, std::vector<fs::path>{rig.presets / "Bank/A.vqp"});
    EXPECT_EQ(rig.context->installedTitles, std::vector<std::string>{"Dusk"});
    EXPECT_EQ(rig.context->moduleFolders.count("Osc"), 1u);
    EXPECT_TRUE(readReceipt("Ostrel", "Quenta3", "Dusk"));

    // The second run needs a new context: the used one still has the state done and the first
    // run's lists. The rig's constructor filled in just the first context, so the names are set
    // again by hand.
    rig.context = std::make_shared<InstallThreadContext>();
    rig.context->manufacturer = "Ostrel";
    rig.context->mainProduct = "Quenta3";
    rig.context->subProduct = "Quenta3";
    rig.progress = std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    rig.start({set});
    rig.finish();
    EXPECT_EQ(rig.progress->getText(), "soundset already installed");
    // The files on disk match the archive, so they count as identical and not as modified.
    EXPECT_FALSE(rig.context->foundModifiedFiles);
}

TEST(ArchiveInstall, AskBlocksUntilAnsweredAndStopWritesNothing)
{
    for (const char* button : {"Stop", "Skip", "Replace"})
    {
        InstallRig rig;
        // Differs from the archive's "alpha", which makes A.vqp a conflict; B.vqp has no
        // counterpart on disk and would be copied without a question.
        writeText(rig.presets / "Bank/A.vqp", "user edit");
        const fs::path set = rig.soundSet(
            "Dusk.zip", {{"Presets/Quenta3/Bank/A.vqp", "alpha"}, {"Presets/Quenta3/Bank/B.vqp", "beta"}});
        rig.context->overwriteMode = ask;
        rig.start({set});
        ASSERT_TRUE(rig.waitFor(ThreadContext::promptPending)) << button;
        // Gives a worker that does not wait the time to move on, which the next check would then
        // see.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(rig.context->state, ThreadContext::promptPending) << "the worker waits for the answer";
        // B.vqp is not in conflict, yet it is absent too: the question comes before the copying
        // starts, which is what lets Stop write nothing.
        EXPECT_FALSE(fs::exists(rig.presets / "Bank/B.vqp"));
        std::vector<std::string> seen;
        ASSERT_TRUE(answerPrompt(*rig.context, pressing(button, &seen)));
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "Items already exist in the location. Do you want to replace them?", "Replace",
                            "Skip", "Stop"}));
        rig.finish();
        EXPECT_TRUE(rig.context->foundModifiedFiles);
        // Holds for Stop as well, so a title in this list does not show that files were written.
        EXPECT_EQ(rig.context->installedTitles, std::vector<std::string>{"Dusk"});
        // Skip and Stop both keep the user's A.vqp; B.vqp tells them apart, because Skip still
        // copies what is not in conflict.
        const std::string expected = std::string(button) == "Replace" ? "alpha" : "user edit";
        EXPECT_EQ(readText(rig.presets / "Bank/A.vqp"), expected) << button;
        EXPECT_EQ(fs::exists(rig.presets / "Bank/B.vqp"), std::string(button) != "Stop") << button;
        if (std::string(button) == "Stop")
        {
            // Stop sets no closing text, so the last one from the preparing step remains.
            EXPECT_EQ(rig.progress->getText(), "preparing installation");
        }
        const fs::path backups =
            *SFindDirectory(kFolderBackups, kDomainLocal, "Ostrel", "Quenta3", "Quenta3", kPathOnly);
        // is_empty throws for a missing path, so exists has to be asked first. Without a backup,
        // both a missing folder and an empty one pass.
        const bool backedUp = fs::exists(backups) && !fs::is_empty(backups);
        EXPECT_EQ(backedUp, std::string(button) == "Replace") << button;
    }
}

TEST(ArchiveInstall, FailuresEndTheOperationWithNothingInstalled)
{
    struct Case
    {
        // prepare sets up the rig's sandbox and returns the archives to install; logged is a piece
        // of text the worker's log must then contain.
        const char* label;
        std::function<std::vector<fs::path>(InstallRig&)> prepare;
        const char* logged;
    } cases[] = {
        {"no reader", [](InstallRig& rig) { return std::vector<fs::path>{rig.box.file("set.txt")}; },
         "has no reader"},
        {"broken record",
         [](InstallRig& rig)
         {
             // Filed under "Dusk", the title soundSet uses by default, so the worker meets this
             // record when it handles the archive. The exception has to be caught on the worker's
             // thread, since one that leaves a std::thread's function ends the process.
             writeText(getReceiptPath("Ostrel", "Quenta3", "Dusk")->string(), "{broken");
             return std::vector<fs::path>{rig.soundSet("a.zip", {{"Presets/Quenta3/Bank/A.vqp", "a"}})};
         },
         "parse error"},
        {"title '..'",
         [](InstallRig& rig) {
             return std::vector<fs::path>{rig.soundSet("b.zip", {{"Presets/Quenta3/Bank/A.vqp", "a"}}, "..")};
         },
         "no usable file name"},
        {"title with NUL",
         [](InstallRig& rig) {
             // The doubled backslash keeps the escape as plain characters in the C++ string; the
             // NUL appears when the configuration is parsed.
             return std::vector<fs::path>{
                 rig.soundSet("c.zip", {{"Presets/Quenta3/Bank/A.vqp", "a"}}, "a\\u0000b")};
         },
         "no usable file name"},
        {"long title",
         [](InstallRig& rig)
         {
             return std::vector<fs::path>{
                 rig.soundSet("d.zip", {{"Presets/Quenta3/Bank/A.vqp", "a"}}, std::string(300, 'x'))};
         },
         "no usable file name"},
        {"no sub products",
         [](InstallRig& rig)
         {
             // Uses writeZip directly because soundSet would add a full configuration. This one
             // gives a type alone, and the failed read of the sub products surfaces as the
             // any_cast message.
             return std::vector<fs::path>{
                 writeZip(rig.box.file("e.zip"), {{"config.json", R"({"type": "ostrel-soundset"})"},
                                                  {"Presets/Quenta3/Bank/A.vqp", "a"}})};
         },
         "any_cast"},
    };
    for (const Case& c : cases)
    {
        InstallRig rig;
        std::vector<fs::path> archives = c.prepare(rig);
        // Capturing starts after prepare, so the log holds what the worker writes and not what the
        // setup did.
        LogCapture log;
        rig.start(archives);
        rig.finish();
        EXPECT_TRUE(rig.progress->isFinished()) << c.label;
        EXPECT_TRUE(log.contains(c.logged)) << c.label << ": " << log.text();
        EXPECT_FALSE(fs::exists(rig.presets / "Bank")) << c.label;
    }
}

TEST(ArchiveInstall, BackupFoldersAreNamedByTimeAndCounted)
{
    Sandbox box;
    const std::regex pattern(R"(Y\d{4}M\d{1,2}D\d{1,2}h\d{1,2}m\d{1,2}s\d{1,2}-install-Pads( 2)?)");
    std::optional<fs::path> first, second;
    // a second that turns between the two makes no pair: try again in an empty folder
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const std::string folder = "backups" + std::to_string(attempt);
        first = makeBackupFolder(box.file(folder), "install", "Pads");
        second = makeBackupFolder(box.file(folder), "install", "Pads");
        ASSERT_TRUE(first && second);
        // If no attempt gets both folders within one second, first and second keep the last pair
        // and the " 2" check below fails.
        if (second->filename().string() == first->filename().string() + " 2") break;
    }
    EXPECT_TRUE(std::regex_match(first->filename().string(), pattern)) << *first;
    EXPECT_EQ(second->filename().string(), first->filename().string() + " 2");
    EXPECT_TRUE(fs::is_directory(*second));
    EXPECT_FALSE(makeBackupFolder(box.file("backups"), "install", ".."));
}

// Machine folders this user may not write: the same folders in the user's data folder take the
// set. With the user's data folder unwritable too, nothing is installed.
TEST(ArchiveInstall, UnwritableMachineFoldersLeaveTheSetToTheUsersFolders)
{
    struct Case
    {
        const char* what;
        bool userWritable;
        const char* text;
    };
    const Case cases[] = {
        {"the machine's folders", true, "soundsets installed"},
        {"the machine's and the user's folders", false, "could not install 'Dusk'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallRig rig;
        // Module files normally go to the machine's folders; the user's folder is looked up here
        // because the fallback has to put them there. It is resolved before the environment
        // changes, as rig.presets is.
        const fs::path modules =
            *SFindDirectory(kFolderModules, kDomainUser, "Ostrel", "Quenta3", "Quenta3", kPathOnly);
        // setenv acts on the whole process, so it has to come before start: the worker looks up
        // its folders on another thread.
        setenv("XDG_DATA_DIRS", "/proc/q3-no-machine-folders", 1); // not even root may write there
        if (!c.userWritable) setenv("XDG_DATA_HOME", "/proc/q3-no-user-folders", 1);
        const fs::path set = rig.soundSet(
            "Dusk.zip", {{"Presets/Quenta3/Bank/A.vqp", "alpha"}, {"Modules/Osc/Saw.qvm", "saw"}});
        LogCapture log;
        rig.start({set});
        rig.finish();
        EXPECT_TRUE(rig.progress->isFinished());
        EXPECT_EQ(rig.progress->getText(), c.text);
        // Falling back to the user's folders counts as no error at all; errors are recorded once
        // neither place can be written.
        EXPECT_EQ(rig.context->errorCount == 0, c.userWritable) << rig.context->firstError;
        EXPECT_EQ(fs::exists(rig.presets / "Bank" / "A.vqp"), c.userWritable);
        EXPECT_EQ(fs::exists(modules / "Osc" / "Saw.qvm"), c.userWritable);
    }
}

// An entry that inflates past the size its archive declares is refused, and the folders made for
// it go with it: no empty preset folder is left as if something had been installed.
TEST(ArchiveInstall, AnEntryLongerThanDeclaredLeavesNoFolderBehind)
{
    InstallRig rig;
    // Without this precondition, the checks at the end could not tell a folder that was cleaned up
    // from one that stood there before.
    ASSERT_FALSE(fs::exists(rig.presets));
    const fs::path set = rig.soundSet("Liar.zip", {{"Presets/Quenta3/Bank/A.vqp", std::string(5000, 'a')}});
    // The preset is the first entry because soundSet appends config.json last, so the
    // configuration stays readable. The data still inflates to 5000 bytes while its entry declares
    // 10.
    patchFirstDeclaredSize(set, 10);
    LogCapture log;
    rig.start({set});
    rig.finish();
    EXPECT_TRUE(rig.progress->isFinished());
    EXPECT_GE(rig.context->errorCount, 1) << log.text();
    EXPECT_FALSE(fs::exists(rig.presets)) << log.text();
    EXPECT_FALSE(fs::exists(rig.presets.parent_path())) << "nor the folder above it, made for it";
}
