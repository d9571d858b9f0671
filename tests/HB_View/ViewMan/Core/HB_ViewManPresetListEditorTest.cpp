// The view manager as the editor side of its preset lists: the lists it makes at initialisation
// reach it through the view interface, and they are gone before it is.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/System/HB_TimerClient.h"
#include "Drawing/HB_X11_Context.h"
#include "Drawing/HB_X11_Graphic.h"
#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DragDrop.h"
#include "Files/HB_SpecialFolders.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Sqlite/HB_PresetDatabaseTrouble.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Input/HB_ViewManDrops.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinImages.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Text parameters keep their bytes, as an engine's do.
class ListEditorBridge : public viewcoretest::TableBridge
{
  public:
    // The maximum of a k_complex parameter serves as its size in bytes: 64 for "GFile", which the
    // list later reports as its longest name, and 8 for "PFold", which the cutting test relies on.
    ListEditorBridge()
    {
        add(HB_parameter("GFile", "GFile", k_complex, kUnitGeneric, 0.f, 64.f, 0.f), 0, 0.f);
        folderId = add(HB_parameter("PFold", "PFold", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 0, 0.f);
        levelId = add(HB_parameter("Level", "Level", k_float, kUnitGeneric, 0.f, 1.f, 0.f), 0, 0.25f);
    }
    // The result for a text points into the stored vector, so it should be read before that index
    // is written again. A text not written yet gives null instead of a number from the base table.
    const void* getParameterValue(int32_t index) override
    {
        const auto text = texts.find(index);
        if (text != texts.end()) return text->second.data();
        const HB_parameter* info = getParamInfo(index, false);
        return info && (info->type & 0xFF) == k_complex ? nullptr : TableBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        const HB_parameter* info = getParamInfo(index, false);
        // Only the low byte of the type is compared, so further bits set above it do not hide a
        // text parameter.
        if (info && (info->type & 0xFF) == k_complex)
        {
            const auto* bytes = static_cast<const char*>(value);
            // Copies exactly maxValue bytes, whatever the length of the text. The caller must
            // therefore pass a buffer of at least that size, not just a short terminated string.
            texts[index].assign(bytes, bytes + static_cast<size_t>(info->maxValue));
        }
        // The base hears of text writes as well as number writes.
        TableBridge::view_setParameter(index, value);
    }

    std::map<int32_t, std::vector<char>> texts;
    int32_t folderId = -1, levelId = -1;
};

// Writes a message down as "number:value:data". The data is read as a C string, so this listener
// suits only broadcasts that carry text or null.
class ListEditorListener : public HB_Object
{
  public:
    void receiveMessage(HB_Object*, HB_AOMessage message, int32_t value, void* data) override
    {
        heard.push_back(std::to_string(message) + ":" + std::to_string(value) + ":" +
                        (data ? static_cast<const char*>(data) : ""));
    }
    std::vector<std::string> heard;
};

// Notes the numbers of the messages it hears, whatever their data.
class MessageCounter : public HB_Object
{
  public:
    // Leaves the data pointer alone, because the messages heard during a list refresh need not
    // carry text.
    void receiveMessage(HB_Object*, HB_AOMessage message, int32_t, void*) override
    {
        heard.push_back(message);
    }
    std::vector<HB_AOMessage> heard;
};

// Answers true on every tick, so only removal by the test is expected to stop the calls.
class ListEditorTimerClient : public HB_TimerClient
{
  public:
    bool onTimer() override
    {
        ++ticks;
        return true;
    }
    int ticks = 0;
};

// Keeps the alerts it is asked to show; answers with the first button.
class ListEditorAlerts : public HB_Dialog::AlertRunner
{
  public:
    // The runner is installed for exactly the lifetime of this object, so an instance must exist
    // before the first alert can be shown and must outlast the ticks that show it.
    ListEditorAlerts() { HB_Dialog::installAlertRunner(this); }
    ~ListEditorAlerts() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request.title + "|" + request.text);
        return 0;
    }
    // An empty result stands for no file chosen.
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }
    std::vector<std::string> shown;
};

// Runs a whole view manager against the bridge above. Initialisation makes the "Presets" list, and
// most tests then talk to the view manager through the PresetListEditor which that list holds.
class ViewManPresetListEditor : public testing::Test
{
  protected:
    ViewManPresetListEditor()
    {
        HB_ProcessDescription product{};
        std::strcpy(product.sub, "ListEditorSynth");
        viewMan.setProcessDescription(product);
        viewMan.initialize();
    }
    // The destructor's body runs before the members go, so the lists are released while the bridge
    // still exists. One test has already closed the view manager by then, so beforeDelete must
    // bear a second call.
    ~ViewManPresetListEditor() override { viewMan.beforeDelete(); }

    PresetListEditor& editor()
    {
        ModulePresetList* list = bridge.getModulePresetList("Presets");
        // ASSERT_NE would return without a value, which a function returning a reference cannot
        // do, hence the EXPECT.
        EXPECT_NE(list, nullptr);
        return *list->getEditor();
    }

    // The order matters: the folders need the temporary path, and the view manager takes the
    // bridge's address. Destruction runs the other way, view manager first and temporary folder
    // last.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    ListEditorBridge bridge;
    HB_ViewMan viewMan{&bridge, 0, nullptr};
};

} // namespace

TEST_F(ViewManPresetListEditor, InitialisationMakesThePresetsListAndClosingReleasesItFirst)
{
    ModulePresetList* list = bridge.getModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getModuleType(), "main");
    // The 64 comes from the maximum of "GFile" in the bridge.
    EXPECT_EQ(list->maxNameLength, 64u) << "the size of the engine's file name";
    // From here on the list pointer taken above must not be used: the bridge no longer knows the
    // list.
    viewMan.beforeDelete();
    EXPECT_EQ(bridge.getModulePresetList("Presets"), nullptr);
    EXPECT_EQ(bridge.createModulePresetLists("Osc1", "Osc", ModulePresetList::kModulePresets, 32), nullptr)
        << "no list is made for a view manager that closed";
}

TEST_F(ViewManPresetListEditor, PreferencesTranslationAndImagesAreTheViewManagers)
{
    PresetListEditor& lists = editor();
    EXPECT_EQ(lists.getPreferencesView(), viewMan.getPreferencesView());
    ASSERT_NE(lists.getPreferencesView(), nullptr);
    // Written on one side and read on the other, then the reverse, which shows that both use one
    // store and that neither keeps an old copy. A key that does not exist gives null, not an empty
    // text.
    lists.setPreference("PresetBrowser", "ListEditorKey", "YES", 0, 1, false);
    ASSERT_NE(viewMan.getPreference("PresetBrowser", "ListEditorKey", 0), nullptr);
    EXPECT_STREQ(viewMan.getPreference("PresetBrowser", "ListEditorKey", 0), "YES");
    viewMan.setPreference("PresetBrowser", "ListEditorKey", "NO", 0, 1, false);
    EXPECT_STREQ(lists.getPreference("PresetBrowser", "ListEditorKey", 0), "NO");
    EXPECT_EQ(lists.getPreference("PresetBrowser", "NoSuchKey", 0), nullptr);

    EXPECT_EQ(lists.translate("Local"), viewMan.translate("Local"));

    auto* icon = new HB_X11_Graphic(std::make_shared<HB_X11_Graphic::Picture>(), "Folder.svg");
    viewMan.addGraphic(icon);
    // The image is found by the name given to the graphic, and the very same object must come
    // back, not a copy.
    EXPECT_EQ(lists.getImage("Folder.svg"), icon);
    EXPECT_EQ(lists.getImage("Missing.svg"), nullptr);
}

TEST_F(ViewManPresetListEditor, BroadcastsGoFromTheRootControlAndAnswerTheHostsCount)
{
    ListEditorListener listener;
    // Joining the host is what makes the listener hear broadcasts. It leaves again at the end of
    // the test, because the host outlives this local object.
    listener.setHost(viewMan.getHost());
    ASSERT_NE(viewMan.getRootControl(), nullptr);
    EXPECT_EQ(editor().broadcastMessage(117, 3, "main"), viewMan.getHost()->getCount());
    EXPECT_EQ(listener.heard, std::vector<std::string>{"117:3:main"});
    listener.setHost(nullptr);
}

TEST_F(ViewManPresetListEditor, EngineTextsAndValuesGoThroughTheViewInterface)
{
    PresetListEditor& lists = editor();
    // Each row writes first and then reads the same parameter, so the rows also show that a later
    // text replaces the earlier one.
    struct Case
    {
        const char* parameter;
        const char* written;
        bool exists;
        std::optional<std::string> read;
    } cases[] = {
        {"PFold", "/Pads", true, "/Pads"},
        {"PFold", "/Leads/Mono", true, "/Leads/"}, // cut to the parameter's size
        {"NoFold", "/Pads", false, std::nullopt},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(lists.setTextParameter("VAzad", test.parameter, test.written), test.exists) << test.written;
        EXPECT_EQ(lists.getTextParameter("VAzad", test.parameter), test.read) << test.written;
    }
    // Writes by index and reads by name, so both ways must reach the same stored bytes.
    lists.sendStringParameterById(bridge.folderId, "/Bass");
    EXPECT_EQ(lists.getTextParameter("VAzad", "PFold"), "/Bass");

    // The 0.25 is the value "Level" was added with. Text parameters and unknown names both give an
    // empty optional, so a caller cannot mistake either for a value of 0.
    EXPECT_EQ(lists.getParameterValue("VAzad", "Level"), 0.25f);
    EXPECT_EQ(lists.getParameterValue("VAzad", "PFold"), std::nullopt) << "a text has no value";
    EXPECT_EQ(lists.getParameterValue("VAzad", "NoLevel"), std::nullopt);
    // "Level" is a plain k_float, so a table of 128 values must be refused.
    const float table[128] = {};
    EXPECT_FALSE(lists.setParameterValues(bridge.levelId, table, 128)) << "a table needs a block parameter";
}

TEST_F(ViewManPresetListEditor, TimerClientsTasksAndRequestsReachTheViewManager)
{
    PresetListEditor& lists = editor();
    ListEditorTimerClient client;
    lists.addTimerClient(&client);
    std::vector<std::string> ran;
    // A task queued under a key that is already waiting replaces the earlier one and takes its
    // place at the end. Queued as 1, 2, 1, the tick runs key 2 and then the last task of key 1;
    // the first one is dropped.
    lists.queueTask(1, [&ran] { ran.push_back("first of key 1"); });
    lists.queueTask(2, [&ran] { ran.push_back("key 2"); });
    lists.queueTask(1, [&ran] { ran.push_back("last of key 1"); });
    EXPECT_TRUE(ran.empty()) << "tasks wait for the tick";
    viewMan.timerTick();
    EXPECT_EQ(client.ticks, 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"key 2", "last of key 1"}));
    // One more tick after the removal shows that the client is no longer called: its count stays
    // at 1.
    lists.removeTimerClient(&client);
    viewMan.timerTick();
    EXPECT_EQ(client.ticks, 1);

    lists.requestParameterRefresh();
    EXPECT_TRUE(viewMan.isParameterRefreshRequested());
    // The flag is cleared first so that the ready report has something to change. Without that
    // report the request would still be waiting after the tick, and the loader would not be busy.
    viewMan.getImages().setPresetDatabaseReady(false);
    lists.setPresetListReady();
    viewMan.getImages().requestImageLoad(false);
    viewMan.timerTick();
    EXPECT_TRUE(viewMan.getImages().isImageLoaderBusy()) << "the loader no longer waits for the database";
}

// The host hands the patch list its preset name from its own thread; the view manager's next tick
// applies it, each time one is handed over.
TEST_F(ViewManPresetListEditor, APresetNameFromTheHostsThreadIsAppliedOnTheNextTick)
{
    ModulePresetList* list = bridge.getModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    // Runs a tick before the name is noted, so that work left over from initialisation cannot
    // change it later and be taken for the host's name.
    viewMan.timerTick();
    const std::string before = list->getCurrentPresetName();
    std::thread host([list] { list->setPendingPresetName("Lead", "vqp"); });
    // Joining before the comparison makes it certain that the name has been handed over, so an
    // unchanged name means it waits for the tick. It also keeps the two threads from touching the
    // list at once.
    host.join();
    EXPECT_EQ(list->getCurrentPresetName(), before) << "nothing changes off the editor's thread";
    viewMan.timerTick();
    EXPECT_EQ(list->getCurrentPresetName(), "Lead");
    // The extension is handed over without a dot and reported with one.
    EXPECT_EQ(list->getCurrentPresetExtension(), ".vqp");

    std::thread again([list] { list->setPendingPresetName("Pad", "vqp"); });
    again.join();
    viewMan.timerTick();
    EXPECT_EQ(list->getCurrentPresetName(), "Pad") << "each name handed over is applied";
}

TEST_F(ViewManPresetListEditor, TheEndOfADragWhoseSourceNamesAModuleBringsThatModulesListsUpToDate)
{
    ModulePresetList* list = bridge.getModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    const std::filesystem::path at(temp.path());
    // The tag file and the map file must exist before open() is given their paths.
    std::ofstream(at / "Lists.tags") << "Favourites:\n5\n";
    std::ofstream(at / "Lists.nksmap") << "Synth\nNKSVersion=1.5\n";
    std::filesystem::create_directories(at / "Local");
    auto database = std::make_shared<HB_Presets::Database>((at / "Lists.presetsdb").string());
    database->addRootFolder("/Local", (at / "Local").string());
    database->open((at / "Lists.tags").string(), (at / "Lists.nksmap").string(), false, false, false);
    // The database becomes ready in its own time, so the test polls once a millisecond. After
    // 10000 rounds it gives up, and the assertion below fails instead of the test hanging.
    for (int i = 0; i < 10000 && database->getState() != HB_Presets::kStateReady; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    database->getTimerClient().onTimer();
    ASSERT_EQ(database->getState(), HB_Presets::kStateReady);
    list->setDatabase(database);
    list->syncWithDatabase(); // takes note of the change counter as it stands
    // what another editor's write looks like to this one
    const auto writeFromElsewhere = [&]
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(database->getFilePath().c_str(), &other), SQLITE_OK);
        sqlite3_exec(other, "UPDATE main.globals SET dbcc=dbcc+1;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    };
    MessageCounter listener;
    listener.setHost(viewMan.getHost());
    // Message 73 is taken as the sign of a refresh; anything else heard is ignored.
    const auto refreshes = [&] { return std::count(listener.heard.begin(), listener.heard.end(), 73); };
    HB_DragDrop::SessionCore core;
    viewMan.getDrops().openDragSession(core);
    // One write serves the whole table below, so the order of the rows matters. The first two must
    // leave the change unnoticed for the third to find it, and the fourth then finds nothing new.
    writeFromElsewhere();

    const struct
    {
        std::string source;
        long refreshed;
    } cases[] = {
        {"", 0},                   // a source that names nothing
        {"Osc", 0},                // another module's lists
        {list->getModuleKey(), 1}, // this list's module
        {list->getModuleKey(), 0}, // nothing written since
    };
    for (const auto& c : cases)
    {
        listener.heard.clear();
        // The session stays open throughout; only the name given by its source changes from row to
        // row.
        core.setSourceData(c.source);
        viewMan.dragSourceEnded({0.f, 0.f});
        EXPECT_EQ(refreshes(), c.refreshed) << c.source;
    }
    // Writes once more so that a refresh would be due. The count of 0 can then come only from the
    // source name having been cleared by reset().
    writeFromElsewhere();
    core.reset(); // the next drag names nothing until its source says so
    listener.heard.clear();
    viewMan.dragSourceEnded({0.f, 0.f});
    EXPECT_EQ(refreshes(), 0);
    listener.setHost(nullptr);
}

// The database alerts are translated before their path and message are filled in: the filled
// text is shown as it stands, never looked up again in the table (where it cannot be).
TEST_F(ViewManPresetListEditor, AFilledInDatabaseAlertIsNotLookedUpAgain)
{
    ListEditorAlerts alerts;
    LogCapture log;
    // Both alerts are handed over before any tick and are counted only after the ticks have run.
    tellPresetDatabaseTrouble(editor(), HB_PresetDatabaseTrouble::kDiskFull, "/full/Synth_Presets.presetsdb",
                              "database or disk is full");
    tellPresetDatabaseRebuilt(editor(), "/full/Synth_Presets.presetsdb", "/full/kept", {});
    // Three ticks leave room for an alert to be repeated by mistake; exactly two must have been
    // shown.
    for (int tick = 0; tick < 3; ++tick)
        viewMan.timerTick();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0], "Preset Database not accessible|The disk holding the preset database is full. "
                               "Make room on it, then restart. Path: '/full/Synth_Presets.presetsdb' Error: "
                               "'database or disk is full'");
    // rfind with position 0 matches only at the start, so this checks the beginning of the text
    // and leaves the rest open.
    EXPECT_EQ(alerts.shown[1].rfind(
                  "Preset Database rebuilt|The preset database '/full/Synth_Presets.presetsdb'", 0),
              0u)
        << alerts.shown[1];
    EXPECT_FALSE(log.contains("is not in string table")) << log.text();
}

// The tags database's place taken by a folder: making the "Presets" list throws nothing, and the
// user hears of it once, from the task queue: not while the editor is set up and cannot show it.
TEST(ViewManPresetListTrouble, AnUnwritableTagsDatabaseIsToldOnceFromTheTaskQueue)
{
    namespace fs = std::filesystem;
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    ListEditorBridge bridge;
    HB_ProcessDescription product{}; // the lists name their files after the engine's product
    bridge.getProcessDescription(product);
    const HB_OptionalPath folder = SFindDirectoryForDefinition(kFolderPresetDatabase, kDomainUser, &product, kCreateMissing);
    ASSERT_TRUE(folder);
    // A folder under the database's own file name cannot be opened as a file, which makes the
    // failure certain. It has to be there before initialize(), which makes the list.
    fs::create_directories(*folder / (std::string(product.sub) + "_Presets.tagsdb"));

    // Installed before the view manager exists, so an alert shown too early, during
    // initialisation, would be caught too.
    ListEditorAlerts alerts;
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    viewMan.getResources().setResourcePath(kResourceScripts, temp.path() + "/Scripts");
    EXPECT_NO_THROW(viewMan.initialize());
    EXPECT_TRUE(alerts.shown.empty()) << "nothing modal while the editor is set up";
    ModulePresetList* list = bridge.getModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    // The trouble concerns only the database: the list is still made and its "User" folder can be
    // found.
    EXPECT_NE(list->getRootFolder()->find("User", true), nullptr) << "the list still has its folders";
    for (int tick = 0; tick < 3; ++tick)
        viewMan.timerTick();
    // One alert after three ticks: the trouble is not told again on later ticks.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].rfind("Preset Database not accessible|", 0), 0u) << alerts.shown[0];
    // No fixture closes this view manager, so the test does it while the bridge is still alive.
    viewMan.beforeDelete();
}
