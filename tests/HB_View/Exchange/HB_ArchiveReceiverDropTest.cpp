// The archive receiver in the editor: how it judges a drag of sound archives, the drops it
// refuses, the install, unpack and pack it starts and finishes from the GUI timer, the worker's
// questions and the "Install Soundset..." entry. Sound sets are made here through the project's
// ZIP writer; the user's folders are temporary ones, and alerts and the file panel go to a runner
// that answers them without showing anything.

#include "Exchange/HB_ArchiveReceiver.h"

#include "Archives/HB_DisplayInfo.h"
#include "Archives/HB_FileArchiveThreads.h"
#include "Archives/HB_FileArchiveZip.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_SpecialFolders.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "QuietPresetListEditor.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Input/HB_ViewManDrops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using Items = std::vector<std::pair<std::string, std::string>>;

// Builds the config.json that makes an archive or a folder a sound set. A main product other than
// Quenta3 makes the set foreign to the fixture's view manager. Title and product go in unescaped,
// so a quote or backslash in them would break the JSON.
std::string receiverConfig(const std::string& title, const std::string& product = "Quenta3")
{
    return R"({"type": "ostrel-soundset", "manufacturer": "Ostrel", "main_product": ")" + product +
           R"(", "sub_product": ["Quenta3"], "title": ")" + title + R"("})";
}

// Creates missing parent folders and replaces a file that is already there. The stream is a
// temporary, so the text is on disk when the function returns.
void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string, so comparing the result with some expected
// text also fails when the file is missing.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Packs the items under their given names and returns the path, so a caller can use the call as a
// value. The result of close is checked as well, because a ZIP's directory is written at its end
// and the file can't be read without it.
fs::path writeSoundSet(const fs::path& file, const Items& items)
{
    fs::create_directories(file.parent_path());
    HB_FileArchive::ZIP::Writer writer(".ostrel-soundset");
    EXPECT_TRUE(writer.create(file)) << file;
    for (const auto& [name, content] : items)
        EXPECT_TRUE(writer.addFile(name, content.data(), content.size(), false)) << name;
    EXPECT_TRUE(writer.close());
    return file;
}

// Answers each alert with the label given (the first when it has none such) and the file panel
// with the chosen path; keeps what it was asked.
class ReceiverAlerts : public HB_Dialog::AlertRunner
{
  public:
    // Registers itself for as long as it lives. As a fixture member it covers the whole test,
    // including the fixture's own teardown.
    ReceiverAlerts() { HB_Dialog::installAlertRunner(this); }
    ~ReceiverAlerts() override { HB_Dialog::removeAlertRunner(this); }
    // Returns the index of the wanted label. With the labels "Replace" and "Skip", the answer
    // "Skip" gives 1; an empty or unknown answer gives 0, the first button.
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request);
        const auto found = std::find(request.labels.begin(), request.labels.end(), answer);
        return found == request.labels.end() ? 0 : static_cast<int32_t>(found - request.labels.begin());
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest& request) override
    {
        panels.push_back(request);
        return chosen;
    }
    std::string answer;
    // No value stands for a cancelled file panel, which is also the state a test starts in.
    std::optional<std::string> chosen;
    std::vector<HB_Dialog::AlertRequest> shown;
    std::vector<HB_Dialog::FilePanelRequest> panels;
};

// A view that shows archive progress and hears of installed module folders.
class ArchiveWatcher : public viewcoretest::TestControl
{
  public:
    explicit ArchiveWatcher(HB_ViewMan* viewMan) : TestControl(viewMan)
    {
        // The mask is added to the flags that TestControl has set, so the view stays a control and
        // is also reached by module folder messages.
        mClassFlags |= HB_ArchiveReceiver::kModuleFolderMask;
    }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_ArchiveReceiver::kMsgArchiveProgress)
            progress = *static_cast<std::shared_ptr<HB_DisplayInfo::Progress>*>(data);
        else if (message == HB_ArchiveReceiver::kMsgModuleFolderInstalled)
            moduleFolders.push_back(static_cast<const char*>(data));
        TestControl::receiveMessage(sender, message, value, data);
    }
    std::shared_ptr<HB_DisplayInfo::Progress> progress;
    std::vector<std::string> moduleFolders;
};

// Answers the lookup of the preset list by name. A test that sets list to null takes away the
// database the receiver would write to, without touching the database itself.
class ReceiverBridge : public viewcoretest::TableBridge
{
  public:
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return name == "Presets" ? list : nullptr;
    }
    ModulePresetList* list = nullptr;
};

// A view manager for the product Quenta3 1.2.0 whose list "Presets" has a ready database over the
// user's preset folder.
class ArchiveReceiverDrops : public testing::Test
{
  protected:
    ArchiveReceiverDrops()
    {
        HB_ProcessDescription product{};
        std::strcpy(product.manufacturer, "Ostrel");
        std::strcpy(product.main, "Quenta3");
        std::strcpy(product.sub, "Quenta3");
        // One byte for each part: 1, 2 and 0.
        product.Version = 0x010200;
        viewMan.setProcessDescription(product);
        // The view manager needs a top control before the watcher can be placed. Being 400 x 300,
        // it covers the point (50, 50) where drag puts the pointer.
        auto* top = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 400.f, 300.f});
        viewMan.addTopControl(top, false);
        watcher = new ArchiveWatcher(&viewMan);
        top->addChildControl(watcher);
        core.setSourceState(HB_DragDrop::kSourceOutside);

        fs::create_directories(presets);
        // The tags and map files have to exist before the database is opened, because open is
        // given their paths.
        writeFile(work / "Quenta3_Presets.tags", "Favourites:\n5\n");
        writeFile(work / "Quenta3.nksmap", "Synth\nNKSVersion=1.5\n");
        database = std::make_shared<HB_Presets::Database>((work / "Quenta3_Presets.presetsdb").string());
        database->addRootFolder("/User", presets.string());
        database->open((work / "Quenta3_Presets.tags").string(), (work / "Quenta3.nksmap").string(), false,
                       false, false);
        // Opening goes on in the background, so the state is polled for roughly ten seconds at
        // most. No GUI timer runs in the test, so the database's timer client is called once by
        // hand afterwards.
        for (int i = 0; i < 10000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getTimerClient().onTimer();
        list = std::make_unique<ModulePresetList>(&listEditor, "Quenta3", "Presets", "main",
                                                  ModulePresetList::kPatches);
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", presets));
        list->setDatabase(database);
        // The bridge learns of the list last, once its folder and its database are in place.
        bridge.list = list.get();
    }
    // This runs before the members are destroyed, so the view manager can let go of its receiver
    // and views while the list, the database and the bridge still exist.
    ~ArchiveReceiverDrops() override { viewMan.beforeDelete(); }

    // Makes a set whose title is the file name without its extension: "Dusk.ostrel-soundset" is
    // titled "Dusk". The items come by value because the config is added to them.
    fs::path soundSet(const std::string& name, const std::string& product = "Quenta3",
                      Items items = {{"Presets/Quenta3/Dusk/A.vqp", "alpha"}})
    {
        items.emplace_back("config.json", receiverConfig(fs::path(name).stem().string(), product));
        return writeSoundSet(work / name, items);
    }
    // Plays a drag entering the editor. Files, permitted operations and modifiers have to be set
    // before beginDropSession, because the receiver loads and judges the archives as the drag
    // enters. Calling it again starts a new session, even while an earlier receiver is still at
    // work.
    void drag(const std::vector<std::pair<fs::path, HB_Clipboard::Type>>& files, int32_t modifiers = 0,
              uint32_t allowed = HB_DragDrop::kOperationCopy | HB_DragDrop::kOperationMove)
    {
        core.clipboard().clear();
        for (const auto& [path, type] : files)
        {
            HB_Clipboard::Item item;
            item.addFile(path.string(), type);
            core.clipboard().addItem(std::move(item));
        }
        core.clipboard().setAllowedOperations(allowed);
        core.setModifiers(modifiers);
        viewMan.getDrops().beginDropSession(core);
        core.setPosition({50.f, 50.f});
    }
    HB_ArchiveReceiver* receiver()
    {
        // Gives null both when there is no receiver and when the current one is of another kind.
        return dynamic_cast<HB_ArchiveReceiver*>(viewMan.getDrops().getDropReceiver());
    }
    // Ticks the GUI timer until the receiver has gone; false after ten seconds.
    bool tickUntilFinished(HB_ArchiveReceiver* running)
    {
        for (int i = 0; i < 10000; ++i)
        {
            viewMan.timerTick();
            // Both conditions are needed. A later drag replaces the current receiver while the
            // earlier one still installs, so the busy flag has to clear too. The running pointer
            // is only compared, since its object may already be deleted.
            if (viewMan.getDrops().getDropReceiver() != running && !viewMan.isPresetSystemBusy()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Waits without ticking the GUI timer. The timer is what puts a worker's question to the user,
    // so a question reached here stays unanswered for the test to look at.
    static bool waitForState(HB_FileArchive::ThreadContext& context, int32_t state)
    {
        for (int i = 0; i < 10000 && context.state != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return context.state == state;
    }

    TempFolder temp;
    // Has to stand before presets, whose initialiser looks up the user's preset folder; with the
    // folders already redirected, that path should lie inside the temporary one.
    ScopedXdgFolders xdg{temp.path()};
    fs::path work = fs::path(temp.path()) / "work";
    fs::path presets =
        *SFindDirectory(kFolderPresets, kDomainUser, "Ostrel", "Quenta3", "Quenta3", kPathOnly);
    ReceiverAlerts alerts;
    ReceiverBridge bridge;
    // The bridge is declared earlier, so it already exists when its address is passed here, and it
    // is destroyed later than the view manager.
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    ArchiveWatcher* watcher = nullptr;
    HB_DragDrop::SessionCore core;
    QuietPresetListEditor listEditor;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
};

} // namespace

TEST_F(ArchiveReceiverDrops, DragsAreCheckedWhenTheyEnterAndAnsweredByTheShiftKey)
{
    using namespace HB_Clipboard;
    const fs::path good = soundSet("Dusk.ostrel-soundset"),
                   foreign = soundSet("Other.ostrel-soundset", "Tessa");
    const fs::path damaged = work / "Broken.ostrel-soundset", folder = work / "Folder Set",
                   plain = work / "Plain";
    // The text starts with a ZIP file's first four bytes, so a look at the beginning isn't enough
    // to turn it down; it has to fail when the archive is loaded.
    writeFile(damaged, "PK\x03\x04 not an archive");
    // A config.json is what tells an archive folder from the plain one, which is left empty.
    writeFile(folder / "config.json", receiverConfig("Folder Set"));
    fs::create_directories(plain);
    constexpr int32_t shift = HB_DragDrop::kModifierShift;
    constexpr uint32_t copy = HB_DragDrop::kOperationCopy;
    struct Case
    {
        const char* what;
        std::vector<std::pair<fs::path, Type>> files;
        int32_t modifiers;
        uint32_t allowed;
        // Text and operation are judged apart. A set that may only be moved still reads "Install
        // Soundset" but gets no operation, and another product's set is refused for installing yet
        // may be unpacked with shift, although the error is logged both times.
        const char* feedback;
        int32_t operation;
        std::string logged;
    } cases[] = {
        {"a set", {{good, kSoundset}}, 0, copy, "Install Soundset", HB_DragDrop::kOperationCopy, ""},
        {"a set with shift",
         {{good, kSoundset}},
         shift,
         copy,
         "Unpack Soundset",
         HB_DragDrop::kOperationCopy,
         ""},
        {"two sets",
         {{good, kSoundset}, {good, kSoundset}},
         0,
         copy,
         "Install Soundset",
         HB_DragDrop::kOperationCopy,
         ""},
        {"a set where only moving is allowed",
         {{good, kSoundset}},
         0,
         HB_DragDrop::kOperationMove,
         "Install Soundset",
         HB_DragDrop::kOperationNone,
         ""},
        {"another product's set",
         {{foreign, kSoundset}},
         0,
         copy,
         "Not Allowed",
         HB_DragDrop::kOperationNone,
         "ERROR: archive '" + foreign.string() + "' does not conform to plugin"},
        {"another product's set unpacked",
         {{foreign, kSoundset}},
         shift,
         copy,
         "Unpack Soundset",
         HB_DragDrop::kOperationCopy,
         "ERROR: archive '" + foreign.string() + "' does not conform to plugin"},
        {"a damaged set",
         {{damaged, kSoundset}},
         0,
         copy,
         "Not Allowed",
         HB_DragDrop::kOperationNone,
         "ERROR: could not load archive '" + damaged.string() + "'"},
        {"an archive folder",
         {{folder, kFolder}},
         0,
         copy,
         "Install Soundset",
         HB_DragDrop::kOperationCopy,
         ""},
        {"an archive folder with shift",
         {{folder, kFolder}},
         shift,
         copy,
         "Verify and Pack",
         HB_DragDrop::kOperationCopy,
         ""},
        {"a set beside a plain folder",
         {{good, kSoundset}, {plain, kFolder}},
         0,
         copy,
         "Not Allowed",
         HB_DragDrop::kOperationNone,
         "ERROR: path '" + plain.string() + "' is not an archive"},
        {"a relative path",
         {{"Dusk.ostrel-soundset", kSoundset}},
         0,
         copy,
         "Not Allowed",
         HB_DragDrop::kOperationNone,
         "ERROR: archive path 'Dusk.ostrel-soundset' is not absolute"},
    };
    for (const Case& c : cases)
    {
        // The capture has to begin before the drag, because the archives are loaded and their
        // errors logged as it enters.
        LogCapture log;
        drag(c.files, c.modifiers, c.allowed);
        ASSERT_NE(receiver(), nullptr) << c.what;
        // The update comes before the text is read, since it is what sets the feedback for the
        // current modifiers.
        EXPECT_EQ(viewMan.getDrops().dragUpdated(), c.operation) << c.what;
        EXPECT_EQ(viewMan.getDrops().getDragSession()->getString(), c.feedback) << c.what;
        if (c.logged.empty())
        {
            EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << c.what << "\n" << log.text();
        }
        else
        {
            EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.text();
        }
        // Ends the session, so the next case begins without this one's receiver.
        viewMan.getDrops().dragExited();
    }

    // the shift key is read on every update; the archives are loaded once, when the drag enters
    drag({{good, kSoundset}});
    EXPECT_EQ(viewMan.getDrops().dragUpdated(), HB_DragDrop::kOperationCopy);
    // With the file gone, a second load would fail and the text would turn into a refusal. Getting
    // "Unpack Soundset" shows that the update used what it had loaded on entry.
    fs::remove(good);
    core.setModifiers(shift);
    viewMan.getDrops().dragUpdated();
    EXPECT_EQ(viewMan.getDrops().getDragSession()->getString(), "Unpack Soundset");
    // Shift means packing for folders and unpacking for sets, so the pack flag stays false even
    // with shift held.
    EXPECT_TRUE(receiver()->getPackOnShiftDrop() == false && receiver()->isAccepted());

    // a promised set is never fetched to be judged
    core.clipboard().clear();
    HB_Clipboard::Item promised;
    // The promise returns no path. The drag is built by hand here because the drag helper adds
    // real files.
    promised.addFilePromise(
        [](HB_Clipboard::Item&, const std::string&) { return std::optional<std::string>(); }, kSoundset);
    core.clipboard().addItem(std::move(promised));
    core.clipboard().setAllowedOperations(copy);
    core.setModifiers(0);
    viewMan.getDrops().beginDropSession(core);
    ASSERT_NE(receiver(), nullptr);
    EXPECT_EQ(viewMan.getDrops().dragUpdated(), HB_DragDrop::kOperationNone);
    EXPECT_TRUE(receiver()->isRefused());
}

TEST_F(ArchiveReceiverDrops, RefusedDropsAreLoggedAndStartNothing)
{
    using namespace HB_Clipboard;
    const fs::path good = soundSet("Dusk.ostrel-soundset"),
                   foreign = soundSet("Other.ostrel-soundset", "Tessa");
    const fs::path folder = work / "Folder Set";
    writeFile(folder / "config.json", receiverConfig("Folder Set"));
    struct Case
    {
        const char* what;
        std::vector<std::pair<fs::path, Type>> files;
        int32_t modifiers;
        bool withoutDatabase;
        // The archives were accepted at the last update, so the drop has to look at the clipboard
        // again and not rely on that verdict.
        bool clearedBeforeDrop; // the items went between the evaluation and the drop
        const char* logged;
    } cases[] = {
        {"another product's set", {{foreign, kSoundset}}, 0, false, false, "ERROR: on drop archive rejected"},
        {"no database to write", {{good, kSoundset}}, 0, true, false, "ERROR: on drop blocked"},
        {"no folders left to pack",
         {{folder, kFolder}},
         HB_DragDrop::kModifierShift,
         false,
         true,
         "ERROR[pack]: no folders in clipboard"},
        {"no sets left to unpack",
         {{good, kSoundset}},
         HB_DragDrop::kModifierShift,
         false,
         true,
         "ERROR[unpack]: no archive in clipboard"},
    };
    for (const Case& c : cases)
    {
        // The list is set in every round, which also restores it after the case that runs without
        // a database.
        bridge.list = c.withoutDatabase ? nullptr : list.get();
        drag(c.files, c.modifiers);
        viewMan.getDrops().dragUpdated();
        if (c.clearedBeforeDrop) core.clipboard().clear();
        // The capture starts after the update, so the error logged when a foreign set enters can't
        // be taken for the drop's own message.
        LogCapture log;
        // The receiver's drop is called directly, so the test sees the result of the receiver
        // itself.
        EXPECT_FALSE(receiver()->drop(*viewMan.getDrops().getDragSession())) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.text();
        EXPECT_FALSE(receiver()->isOperationRunning()) << c.what;
        EXPECT_EQ(watcher->progress, nullptr) << c.what;
    }
}

TEST_F(ArchiveReceiverDrops, AnInstallRunsFromTheTimerAndRefreshesTheDatabaseAndTheBrowser)
{
    // Installing replaces the leading "Presets/Quenta3" with the user's preset folder, so A.vqp
    // ends up in Dusk there. The module's folder name, "Osc", is what the watcher is told.
    const fs::path set = soundSet("Dusk.ostrel-soundset", "Quenta3",
                                  {{"Presets/Quenta3/Dusk/A.vqp", "alpha"}, {"Modules/Osc/Saw.qvm", "saw"}});
    const fs::path second =
        soundSet("Dawn.ostrel-soundset", "Quenta3", {{"Presets/Quenta3/Dawn/B.vqp", "beta"}});
    drag({{set, HB_Clipboard::kSoundset}, {second, HB_Clipboard::kSoundset}}); // both in one install
    ASSERT_EQ(viewMan.getDrops().dragUpdated(), HB_DragDrop::kOperationCopy);
    // The pointer is kept because receiver() returns the newest one, and the next drag replaces
    // it.
    HB_ArchiveReceiver* running = receiver();
    ASSERT_TRUE(viewMan.getDrops().performDrop());
    ASSERT_NE(watcher->progress, nullptr);
    EXPECT_TRUE(viewMan.isPresetSystemBusy());
    EXPECT_NE(database->getState(), HB_Presets::kStateReady); // being changed while the install runs

    // the next drag gets a receiver of its own, and the install goes on
    drag({{set, HB_Clipboard::kSoundset}});
    EXPECT_NE(receiver(), running);
    // While the first install runs, a second drag is offered no operation, though the same set
    // would be accepted otherwise.
    EXPECT_EQ(viewMan.getDrops().dragUpdated(), HB_DragDrop::kOperationNone);
    ASSERT_TRUE(tickUntilFinished(running));

    EXPECT_EQ(readFile(presets / "Dusk/A.vqp"), "alpha");
    EXPECT_EQ(readFile(presets / "Dawn/B.vqp"), "beta");
    EXPECT_TRUE(watcher->progress->isFinished());
    const std::vector<std::string> history =
        static_cast<HB_DisplayInfo::SingleReporterProgress&>(*watcher->progress).getHistory();
    EXPECT_NE(std::find(history.begin(), history.end(), "scanning"), history.end());
    EXPECT_EQ(history.back(), "soundsets installed");
    EXPECT_TRUE(alerts.shown.empty()); // no errors and nothing modified: no dialog
    EXPECT_EQ(database->getState(), HB_Presets::kStateReady);
    // The new preset has an ID, so the database has taken in the installed files and isn't merely
    // marked ready again.
    EXPECT_TRUE(database->getPresetIDForPath((presets / "Dusk/A.vqp").string()).has_value());
    EXPECT_EQ(watcher->moduleFolders, std::vector<std::string>{"Osc"});
    EXPECT_EQ(fs::path(list->getSelectedFolderPath()).filename(), "Dawn"); // the newest set
    EXPECT_FALSE(viewMan.isPresetSystemBusy());

    // a file the user changed since is backed up, and the completion says so
    writeFile(presets / "Dusk/A.vqp", "user edit");
    // later than the install's own writes, which lie within its recorded start and end
    fs::last_write_time(presets / "Dusk/A.vqp", fs::file_time_type::clock::now() + std::chrono::hours(1));
    drag({{set, HB_Clipboard::kSoundset}});
    viewMan.getDrops().dragUpdated();
    running = receiver();
    ASSERT_TRUE(viewMan.getDrops().performDrop());
    ASSERT_TRUE(tickUntilFinished(running));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Installation completed");
    EXPECT_EQ(alerts.shown[0].text, "Some modified files were found and have been backed up");
    // The runner has no answer set and so takes "OK", the first label, which leaves the backups
    // folder unopened.
    EXPECT_EQ(alerts.shown[0].labels, (std::vector<std::string>{"OK", "Show Backups..."}));
    // The set's own content is back in place of the edit.
    EXPECT_EQ(readFile(presets / "Dusk/A.vqp"), "alpha");
    EXPECT_EQ(database->getState(), HB_Presets::kStateReady);
}

TEST_F(ArchiveReceiverDrops, TheWorkersQuestionIsAskedFromTheTimerAndCancelledWhenTheEditorGoes)
{
    const fs::path set = soundSet("Dusk.ostrel-soundset");
    // Unpacking goes into a folder beside the set, named after it, so this file makes the target
    // exist and forces the question.
    const fs::path existing = work / "Dusk" / "mine.txt";
    // "Skip" goes first because it leaves the target as it was; "Replace" then removes mine.txt
    // and puts the set's files there.
    for (const char* answer : {"Skip", "Replace"})
    {
        writeFile(existing, "keep me");
        alerts.shown.clear();
        alerts.answer = answer;
        drag({{set, HB_Clipboard::kSoundset}}, HB_DragDrop::kModifierShift);
        ASSERT_EQ(viewMan.getDrops().dragUpdated(), HB_DragDrop::kOperationCopy) << answer;
        HB_ArchiveReceiver* running = receiver();
        ASSERT_TRUE(viewMan.getDrops().performDrop()) << answer;
        // The worker stops at its question, and the ticks in this loop both ask it through the
        // alert runner and let the worker go on.
        ASSERT_TRUE(tickUntilFinished(running)) << answer;
        ASSERT_EQ(alerts.shown.size(), 1u) << answer;
        EXPECT_EQ(alerts.shown[0].title, "Error");
        EXPECT_EQ(alerts.shown[0].text, "Folder '" + (work / "Dusk").string() + "' already exists.");
        EXPECT_EQ(alerts.shown[0].labels, (std::vector<std::string>{"Replace", "Skip"}));
        // The two files are each other's opposite: after "Replace" mine.txt is gone and A.vqp is
        // there, after "Skip" it is the other way round.
        const bool replaced = std::string(answer) == "Replace";
        EXPECT_EQ(fs::exists(existing), !replaced) << answer;
        EXPECT_EQ(fs::exists(work / "Dusk/Presets/Quenta3/Dusk/A.vqp"), replaced) << answer;
    }

    // the editor closes while the question waits: it is answered "Skip" unseen and the worker ends
    fs::remove_all(work / "Dusk");
    writeFile(existing, "keep me");
    alerts.shown.clear();
    drag({{set, HB_Clipboard::kSoundset}}, HB_DragDrop::kModifierShift);
    viewMan.getDrops().dragUpdated();
    HB_ArchiveReceiver* waiting = receiver();
    ASSERT_TRUE(viewMan.getDrops().performDrop());
    // The test holds its own share of the context, so state and thread can still be read after the
    // receiver has been released.
    const std::shared_ptr<HB_FileArchive::ThreadContext> context = waiting->getContext();
    ASSERT_TRUE(waitForState(*context, HB_FileArchive::ThreadContext::promptPending));
    viewMan.getDrops().releaseDropReceiver();
    EXPECT_EQ(context->state, HB_FileArchive::ThreadContext::done);
    // A thread that can't be joined any more has been joined already, so the release waited for
    // the worker and didn't leave it running.
    EXPECT_FALSE(context->thread->joinable());
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_TRUE(alerts.shown.empty());
    viewMan.timerTick(); // the receiver left the timer
}

TEST_F(ArchiveReceiverDrops, FoldersArePackedOnlyWhenTheyPassVerification)
{
    // verification fails here (a preset without its product's header): nothing is packed, and the
    // report is written beside the folder
    const fs::path folder = work / "Folder Set";
    // The config is valid, so the folder is accepted for the drag; the bad preset is found later,
    // when the folder is verified.
    writeFile(folder / "config.json", receiverConfig("Folder Set"));
    writeFile(folder / "Presets/Quenta3/Dusk/A.vqp", "not a preset");
    // the report with problems is opened: a stand-in opener first on PATH notes what it was given
    // (written aside and moved, so the note appears whole)
    const fs::path bin = work / "bin", opened = work / "opened.txt";
    writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened.string() + ".tmp'\nmv '" +
                                    opened.string() + ".tmp' '" + opened.string() + "'\n");
    // Without the execute permission, the search along PATH would pass over this script.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // The search path is changed before the drop, so the opener started at the end of the
    // operation finds the script first. The earlier value, or a common default if there was none,
    // is put back below.
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    drag({{folder, HB_Clipboard::kFolder}}, HB_DragDrop::kModifierShift);
    ASSERT_EQ(viewMan.getDrops().dragUpdated(), HB_DragDrop::kOperationCopy);
    HB_ArchiveReceiver* running = receiver();
    ASSERT_TRUE(running->getPackOnShiftDrop());
    ASSERT_TRUE(viewMan.getDrops().performDrop());
    ASSERT_TRUE(tickUntilFinished(running));
    EXPECT_FALSE(fs::exists(work / "Folder Set.ostrel-soundset"));
    // The report takes the name the packed set would have had, with "-log.txt" added.
    const fs::path report = work / "Folder Set.ostrel-soundset-log.txt";
    EXPECT_TRUE(fs::exists(report));
    // The opener is a process of its own and may still be writing when the receiver has gone, so
    // the note gets about two more seconds to appear.
    for (int i = 0; i < 2000 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(readFile(opened), report.string() + "\n");
}

TEST_F(ArchiveReceiverDrops, TheFileDialogInstallsACompatibleSetAndExplainsARefusal)
{
    const fs::path good = soundSet("Dusk.ostrel-soundset"),
                   foreign = soundSet("Other.ostrel-soundset", "Tessa");

    // cancelled: nothing more
    HB_ArchiveReceiver::selectAndInstallSoundset(viewMan);
    ASSERT_EQ(alerts.panels.size(), 1u);
    EXPECT_EQ(alerts.panels[0].message, "Select ostrel Soundset");
    EXPECT_EQ(alerts.panels[0].extensions, std::vector<std::string>{"ostrel-soundset"});
    EXPECT_EQ(viewMan.getDrops().getDropReceiver(), nullptr);
    EXPECT_TRUE(alerts.shown.empty());

    alerts.chosen = foreign.string();
    {
        // A set chosen in the dialog is judged like a dragged one, with the same line in the log,
        // but the user also gets an alert, since no drag feedback shows the refusal.
        LogCapture log;
        HB_ArchiveReceiver::selectAndInstallSoundset(viewMan);
        EXPECT_TRUE(log.contains("ERROR: archive '" + foreign.string() + "' does not conform to plugin"))
            << log.text();
    }
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Error During Installation!");
    EXPECT_EQ(alerts.shown[0].text, "Soundarchive 'Other' not compatible");
    EXPECT_EQ(alerts.shown[0].style, 4);
    EXPECT_EQ(viewMan.getDrops().getDropReceiver(), nullptr);

    // without a database ready for writing the install is refused before anything is written
    alerts.shown.clear();
    // The set itself is compatible this time, so the refusal comes from the missing list alone.
    alerts.chosen = good.string();
    bridge.list = nullptr;
    HB_ArchiveReceiver::selectAndInstallSoundset(viewMan);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Error During Installation!");
    EXPECT_EQ(viewMan.getDrops().getDropReceiver(), nullptr);
    EXPECT_FALSE(fs::exists(presets / "Dusk"));

    alerts.shown.clear();
    bridge.list = list.get();
    HB_ArchiveReceiver::selectAndInstallSoundset(viewMan);
    // An install from the dialog also lives in the drop receiver, so it is found, ticked and
    // finished in the same way as one started by a drop.
    HB_ArchiveReceiver* running = receiver();
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(running->isOperationRunning());
    EXPECT_EQ(running->getTitle(), "Dusk");
    ASSERT_TRUE(tickUntilFinished(running));
    EXPECT_EQ(readFile(presets / "Dusk/A.vqp"), "alpha");
    // The alerts were cleared before this install, so an empty list means it finished without a
    // dialog.
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(database->getState(), HB_Presets::kStateReady);
}
