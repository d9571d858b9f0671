/*
 * Exercises the smaller services of a view manager: layout passes, resource folders, info texts,
 * clipboard types, the preset list and the image loader. A bridge that records calls and can make
 * a real preset list stands in for the engine side, and timer ticks are driven by hand. One test
 * goes through the operations a platform layer would carry out and checks that they do nothing
 * here; its rows share one view manager, so their order counts.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "QuietPresetListEditor.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Input/HB_InputState.h"
#include "ViewMan/Input/HB_ViewManDrops.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Notes its name in a vector shared with the other clients, so the vector shows the order of calls
// as well as their number.
class ServicesLayoutClient : public HB_LayoutClient
{
  public:
    ServicesLayoutClient(const char* name, std::vector<std::string>& heard, HB_ViewMan& viewMan)
        : mName(name), mHeard(heard), mViewMan(viewMan)
    {
    }
    void layoutBeforeRepaint() override
    {
        mHeard.push_back(mName);
        // Asks while the pass is still running. The request survives only if the pass drops its
        // own request before it calls the clients.
        if (waits) askForLayout(&mViewMan); // its work waits for the next pass
    }
    bool waits = false;

  private:
    std::string mName;
    std::vector<std::string>& mHeard;
    HB_ViewMan& mViewMan;
};

// Counts the times a drag asked it for its items.
class ServicesInitiator : public HB_Clipboard::Initiator
{
  public:
    void writeItems(HB_Clipboard::Clipboard&) override { ++asked; }
    int asked = 0;
};

class ServicesBridge : public viewcoretest::TableBridge
{
  public:
    // Answers for "Presets" alone, and with null until a list is made or a test sets the pointer
    // itself.
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return name == "Presets" ? list : nullptr;
    }
    void editorDetached() override { ++detached; }
    // Records what was asked for and makes the list, with the given database.
    ModulePresetList* createModulePresetLists(const std::string& name, const std::string& module, int32_t kind,
                                              size_t maxLength) override
    {
        created.push_back(name + " " + module + " " + std::to_string(kind) + " " + std::to_string(maxLength));
        // A second call would destroy the list made before, and pointers to it with it.
        ownedList = std::make_unique<ModulePresetList>(&listEditor, "Quenta3", name, module,
                                                       ModulePresetList::kPatches);
        ownedList->setDatabase(database);
        list = ownedList.get();
        return list;
    }
    ModulePresetList* list = nullptr;
    int detached = 0;
    std::vector<std::string> created;
    std::shared_ptr<HB_Presets::Database> database;
    // The list is given this editor's address, so the editor is declared before ownedList and
    // outlives it.
    QuietPresetListEditor listEditor;
    std::unique_ptr<ModulePresetList> ownedList;
};

class ViewManServices : public testing::Test
{
  protected:
    ServicesBridge bridge;
    HB_ViewMan viewMan{&bridge, 0, nullptr};
};

} // namespace

// A pass calls the clients once a client came or asked, each as often as it registered; a pass
// nobody asked for calls none, and a client whose work waits asks again from inside its pass.
TEST_F(ViewManServices, LayoutClientsAreCalledPerRegistrationInThePassesAsked)
{
    std::vector<std::string> heard;
    ServicesLayoutClient a("a", heard, viewMan), b("b", heard, viewMan);
    // Empties the record, runs one pass and returns a copy, so a result holds the calls of that
    // pass alone.
    const auto pass = [&]
    {
        heard.clear();
        viewMan.notifyLayoutClients();
        return heard;
    };
    using Heard = std::vector<std::string>;
    viewMan.addLayoutClient(&a);
    viewMan.addLayoutClient(&b);
    // Registered a second time on purpose: a is called twice per pass, in the order of
    // registration, and a single removal later takes both entries away.
    viewMan.addLayoutClient(&a);
    EXPECT_EQ(pass(), (Heard{"a", "b", "a"})) << "they came";
    EXPECT_EQ(pass(), Heard{}) << "nobody asked";
    viewMan.askForLayoutPass();
    viewMan.removeLayoutClient(&a);
    EXPECT_EQ(pass(), Heard{"b"}) << "one asked; a left with both registrations";
    b.waits = true;
    viewMan.askForLayoutPass();
    EXPECT_EQ(pass(), Heard{"b"});
    EXPECT_EQ(pass(), Heard{"b"}) << "its work waited";
    // The pass before this one ran while b still waited and so asked again. That is why one more
    // pass calls b, and only the next is empty.
    b.waits = false;
    EXPECT_EQ(pass(), Heard{"b"});
    EXPECT_EQ(pass(), Heard{}) << "done";
}

TEST_F(ViewManServices, PresetSystemIsBusyWithoutAListOrAWritableDatabase)
{
    // The system counts as busy in two steps here: first with no list at all, then with a list
    // that has no database. Tags are null in both.
    EXPECT_TRUE(viewMan.isPresetSystemBusy());
    EXPECT_EQ(viewMan.getPresetTags(), nullptr);
    QuietPresetListEditor editor;
    ModulePresetList list(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
    bridge.list = &list;
    EXPECT_TRUE(viewMan.isPresetSystemBusy());
    EXPECT_EQ(viewMan.getPresetTags(), nullptr);
}

TEST_F(ViewManServices, ResourceFoldersAreTakenAsFoundOrCreated)
{
    TempFolder folder;
    // "Images" exists as a plain file and is still stored: a path that is already there is taken
    // without checking that it is a folder. Under "blocker", itself a plain file, no folder can be
    // created.
    std::ofstream(fs::path(folder.path()) / "Images") << "a plain file";
    std::ofstream(fs::path(folder.path()) / "blocker") << "a plain file";
    struct Case
    {
        std::string base;
        const char* name;
        bool stored;
        const char* logged;
    } cases[] = {
        {folder.path(), "Scripts", true, "created Scripts folder at "},
        {folder.path(), "Images", true, ""},
        {folder.path() + "/blocker", "Fonts", false, "ERROR: could not create Fonts folder at "},
    };
    int32_t number = 3;
    for (const Case& test : cases)
    {
        // Puts an old path in the slot first, so the failing case shows that the slot is emptied
        // and does not keep what it held.
        viewMan.getResources().setResourceFolderPath(number, "earlier");
        LogCapture log;
        viewMan.getResources().createResourceFolder(test.base, test.name, number);
        const std::string path = (fs::path(test.base) / test.name).string();
        EXPECT_EQ(viewMan.getResources().getResourceFolderPath(number), test.stored ? path : "") << test.name;
        // An empty expected text means that nothing at all may be logged; otherwise the log must
        // be exactly the message, the path and a line end.
        EXPECT_EQ(log.text(), *test.logged ? test.logged + path + "\n" : "") << test.name;
        ++number;
    }
    EXPECT_TRUE(fs::is_directory(fs::path(folder.path()) / "Scripts"));
}

TEST_F(ViewManServices, InfoDisplayTextsAreCutAndTheSecondTextComesAndGoes)
{
    HB_InfoDisplayRecord record;
    // The two lengths sit on either side of the limit: 40 characters are cut to 31, while 31 fit
    // whole.
    const std::string forty(40, 'x'), thirtyOne(31, 'y');
    record.setValueTexts(forty, std::string("second"));
    EXPECT_EQ(std::string(record.getValueText()), forty.substr(0, 31));
    EXPECT_TRUE(record.hasSecondText());
    record.setValueTexts(thirtyOne, std::nullopt);
    EXPECT_EQ(std::string(record.getValueText()), thirtyOne);
    EXPECT_FALSE(record.hasSecondText());
    // With no second text either, an empty value leaves nothing to show. A second text alone is
    // enough to count as content.
    record.setValueTexts("", std::nullopt);
    EXPECT_FALSE(record.hasContent());
    record.setValueTexts("", std::string("only second"));
    EXPECT_TRUE(record.hasContent());
}

TEST_F(ViewManServices, DetachingTellsTheViewInterfaceAndClipboardTypesComeFromTheOwnClipboard)
{
    viewMan.notifyWindowDetached();
    EXPECT_EQ(bridge.detached, 1);
    EXPECT_TRUE(viewMan.getClipboardTypes().empty());
    HB_Clipboard::Item item;
    // One item with two kinds of data must yield both types, and the result is compared as a set
    // because their order does not matter.
    item.addFile("/tmp/a.vqp", HB_Clipboard::kVQPPreset).addValue("main", HB_Clipboard::kShortModuleType);
    viewMan.getClipboard().addItem(std::move(item));
    EXPECT_EQ(viewMan.getClipboardTypes(),
              (std::unordered_set<HB_Clipboard::Type>{HB_Clipboard::kVQPPreset, HB_Clipboard::kShortModuleType}));
}

// What a view manager without a platform layer does where a platform would act.
TEST_F(ViewManServices, APlatformlessViewManagerShowsNothingAndStartsNoDrag)
{
    auto* top = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 100.f, 100.f});
    viewMan.addTopControl(top, false);
    HB_DragDrop::SessionCore core;
    HB_Clipboard::Item soundSet; // the archive receiver takes it, and refuses a set that is not there
    soundSet.addFile("/tmp/a.ostrel-soundset", HB_Clipboard::kSoundset);
    core.clipboard().addItem(std::move(soundSet));
    const struct
    {
        const char* operation;
        // Kept as functions so that nothing runs until the loop reaches its row; the view
        // manager's state carries over from one row to the next.
        std::function<bool()> holds;
    } rows[] = {
        {"getContext", [&] { return viewMan.getContext() == nullptr; }},
        {"popUpMenu", [&] { return viewMan.popUpMenu(0, 0) == 0; }},
        {"isWheelDirectionInverted", [&] { return !viewMan.isWheelDirectionInverted(); }},
        {"applyMouseDragMode",
         [&]
         {
             // Asks for mode 2 and expects the stored mode to stay 0.
             viewMan.applyMouseDragMode(2, top);
             return viewMan.getInput().mouseDragMode == 0;
         }},
        {"setUpDropReceiver",
         [&]
         {
             HB_ViewManDrops& drops = viewMan.getDrops();
             // A receiver is made even without a platform, but it answers that no operation is
             // possible for the missing file. It stays in place after this row.
             drops.beginDropSession(core);
             return drops.getDropReceiver() != nullptr && drops.dragUpdated() == HB_DragDrop::kOperationNone;
         }},
        {"startDrag",
         [&]
         {
             ServicesInitiator initiator;
             // An earlier row has begun a drop session, so the session is compared with what it
             // was before, not with null. The initiator must not even be asked for its items.
             HB_DragDrop::Session* before = viewMan.getDrops().getDragSession();
             return viewMan.startDrag(&initiator, {10.f, 10.f}) == nullptr &&
                    viewMan.getDrops().getDragSession() == before && initiator.asked == 0;
         }},
        {"dragEntered",
         [&]
         {
             // Releases the receiver left by the earlier row; otherwise the null check below would
             // say nothing about dragEntered.
             viewMan.getDrops().releaseDropReceiver();
             HB_DragDrop::Session* before = viewMan.getDrops().getDragSession();
             return viewMan.dragEntered(core) == nullptr && viewMan.getDrops().getDragSession() == before &&
                    viewMan.getDrops().getDropReceiver() == nullptr;
         }},
        {"loadImageFolder",
         [&]
         {
             TempFolder images;
             std::ofstream(fs::path(images.path()) / "Knob.png") << "not read";
             viewMan.loadImageFolder(images.path(), 0);
             return viewMan.getGraphicList() == nullptr;
         }},
        {"storePasteboardChangeCount",
         [&]
         {
             // Changes the own clipboard first, so that a count taken from it would no longer be
             // 0.
             viewMan.getClipboard().addItem({}).addValue("moved on", HB_Clipboard::kText);
             viewMan.storePasteboardChangeCount();
             return viewMan.getClipboardChangeCount() == 0;
         }},
        {"getSafeViewSize", [&] { return !viewMan.getSafeViewSize().has_value(); }},
        {"handlePresetNameChanged",
         [&]
         {
             std::vector<std::string> heard;
             ServicesLayoutClient client("layout", heard, viewMan);
             // A new registration leaves a layout pass due, so the client would be called if the
             // name change ran one. It is removed before it goes out of scope, as the view manager
             // holds its address.
             viewMan.addLayoutClient(&client);
             viewMan.handlePresetNameChanged();
             viewMan.removeLayoutClient(&client);
             return heard.empty() && bridge.detached == 0;
         }},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(row.holds()) << row.operation;
}

TEST(ViewManServicesInit, InitialisationOpensThePresetsListAndTheImageLoaderWaitsForItsDatabase)
{
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    // The created texts read as name, module, kind and longest name; the 64 is the maximum of
    // "GFile". Without that parameter no list is asked for.
    struct Case
    {
        bool engineHasFile;    // the "GFile" parameter, 0..64
        bool scanningDatabase; // the list's database is not ready yet
        std::vector<std::string> created;
        bool loaderWaits;
    };
    const Case cases[] = {
        {false, false, {}, false},
        {true, false, {"Presets main 0 64"}, false}, // a list without a database: nothing to wait for
        {true, true, {"Presets main 0 64"}, true},
    };
    for (const Case& c : cases)
    {
        ServicesBridge bridge;
        if (c.engineHasFile)
            bridge.add(HB_parameter("GFile", "GFile", k_int, kUnitGeneric, 0.f, 64.f, 0.f), 0, 0.f);
        // The bridge passes this database to the list it makes, so it has to be set before
        // initialize().
        if (c.scanningDatabase) // never opened: not ready
            bridge.database = std::make_shared<HB_Presets::Database>(temp.path() + "/Waiting.presetsdb");
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        viewMan.initialize();
        EXPECT_EQ(bridge.created, c.created) << c.engineHasFile << c.scanningDatabase;
        HB_SkinImages& images = viewMan.getImages();
        images.requestImageLoad(false);
        viewMan.timerTick();
        // After the first tick the loader is busy exactly when it has no database to wait for.
        EXPECT_EQ(images.isImageLoaderBusy(), !c.loaderWaits) << c.engineHasFile << c.scanningDatabase;
        images.setPresetDatabaseReady(true); // the list's ready report
        viewMan.timerTick();
        // Says something only for the waiting case; for the other two the second half is already
        // true.
        EXPECT_TRUE(images.isImageLoaderBusy() || !c.loaderWaits) << "started once the database is ready";
        viewMan.beforeDelete();
    }
}
