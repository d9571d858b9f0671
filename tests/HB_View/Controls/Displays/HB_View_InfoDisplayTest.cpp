/*
 * Exercises the info display: its timed records, progress line, preset name, mode label and hints,
 * its click and context menus, preset files dropped on it, and the loading of the initial state.
 * The tests use a subclass whose two clocks are static variables, so time passes when a test moves
 * them and the display acts on it at the next tick. Special bridges stand in for the engine: one
 * carries a stored file name, another a patch list over a real temporary folder with a preset
 * database. A test builds its bridge first and the rig after it, then sends messages, clicks or
 * drops and reads the display's state, its drawn texts or what the bridge collected.
 */
#include "Controls/Displays/HB_View_InfoDisplay.h"

#include "Controls/Basic/HB_StateButton.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"
#include "ViewMan/Input/HB_ViewManDrops.h"

#include "Archives/HB_DisplayInfo.h"
#include "Controls/Displays/DisplayTestRig.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DragDrop.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "QuietPresetListEditor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using displaytest::DisplayBridge;
using displaytest::intParameter;
using displaytest::MeasuringContext;

namespace infodisplay_test
{

using namespace std::chrono_literals;

// The info display on clocks the test moves.
class ClockedInfoDisplay : public HB_View_InfoDisplay
{
  public:
    using HB_View_InfoDisplay::HB_View_InfoDisplay;
    // The rig creates the control through this function because clocked registers it under the
    // type name "ClockedInfo". It adds the init actions after construction, and the confirmation
    // test later finds its action among them.
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        auto* display = new ClockedInfoDisplay(viewMan, bounds);
        display->addInitActions();
        return display;
    }
    // The clocks are static, so their values carry over from one test to the next within a run. A
    // test should set the clock it needs or move it forward, and not count on a start at zero.
    // Records are timed by the steady clock, the end of a progress by the wall clock.
    static inline std::chrono::steady_clock::time_point steady{};
    static inline std::chrono::system_clock::time_point wall{};

  protected:
    std::chrono::steady_clock::time_point steadyNow() const override { return steady; }
    std::chrono::system_clock::time_point systemNow() const override { return wall; }
};

ViewTestRig::Options clocked(DisplayBridge* bridge = nullptr, std::function<void(RigBridge&)> parameters = {})
{
    ViewTestRig::Options options;
    options.bridge = bridge;
    options.parameters = std::move(parameters);
    // The name must match the type in kSkin, or the skin would not produce the subclass and info
    // could not return it.
    options.controlTypes.push_back(HB_ControlTypeInfo{"ClockedInfo", 200, 24, 0, ClockedInfoDisplay::create});
    return options;
}

const char kSkin[] = "CONTROL type='ClockedInfo' name='Info' parent='root' bounds='0 0 200 24'\n";

ClockedInfoDisplay* info(ViewTestRig& rig)
{
    return rig.controlAs<ClockedInfoDisplay>("Info");
}

void commitRecord(ViewTestRig& rig, int index, const char* value)
{
    HB_InfoDisplayRecord* record = rig.viewMan().getInfoDisplayRecord(index);
    // The record is filled before the commit because the display reacts during the commit itself,
    // without waiting for a tick. Text set afterwards would not be part of that announcement.
    record->setTitle("Cutoff");
    record->setValueText(value);
    rig.viewMan().commitInfoDisplayRecord(index, 1);
}

std::vector<std::string> drawnTexts(HB_ViewControl* control)
{
    // Draws straight into a measuring context, apart from the rig's own painting. The returned
    // texts are therefore what the control would show at this moment, whether or not a redraw was
    // requested.
    MeasuringContext context;
    control->draw(&context, control->getBounds());
    return context.drawn;
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(HB_View_InfoDisplay, ARecordGoesOnTheFirstTickThreeSecondsAfterItsCommit)
{
    ViewTestRig rig(kSkin, 200, 30, clocked());
    // Set outright, since an earlier test may have left the shared clock anywhere. The commit that
    // follows comes before the first tick, so record 0 is still held back by the start-up wait;
    // after ten ticks the same commit is shown at once.
    ClockedInfoDisplay::steady = std::chrono::steady_clock::time_point{} + 100s;
    commitRecord(rig, 0, "440 Hz");
    EXPECT_FALSE(info(rig)->isShowingRecord() && info(rig)->getShownRecordIndex() == 0)
        << "record 0 waits for the start-up ticks";
    rig.tick(10);
    commitRecord(rig, 0, "440 Hz");
    EXPECT_TRUE(info(rig)->isShowingRecord());
    EXPECT_TRUE(contains(drawnTexts(info(rig)), "440 Hz"));
    // The commit is 2999 milliseconds old at this tick and the record stays. One more millisecond
    // makes it exactly 3000, and the next tick removes it, so the limit itself counts as expired.
    // Moving the clock without a tick changes nothing.
    ClockedInfoDisplay::steady += 2999ms;
    rig.tick();
    EXPECT_TRUE(info(rig)->isShowingRecord());
    ClockedInfoDisplay::steady += 1ms;
    rig.tick();
    EXPECT_FALSE(info(rig)->isShowingRecord());
}

// Shown, the display's timer rests while it has nothing to count down; each message that gives it
// something (a record to hide, a progress to follow, the start-up wait after a new name or a
// refresh) brings it back on the chain until that is over.
TEST(HB_View_InfoDisplay, ItsTimerRestsUntilAMessageGivesItSomethingToCountDown)
{
    using Progress = std::shared_ptr<HB_DisplayInfo::Progress>;
    // In each row, start gives the display one reason to count and passTime removes whatever does
    // not end by ticks alone. The preset name and refresh rows leave passTime empty because their
    // wait is counted in ticks, and the loop below supplies those.
    const struct
    {
        const char* what;
        std::function<void(ViewTestRig&, Progress&)> start;
        std::function<void(ViewTestRig&, Progress&)> passTime; // what makes the display's wait end
    } cases[] = {
        {"a record", [](ViewTestRig& rig, Progress&) { commitRecord(rig, 1, "440 Hz"); },
         [](ViewTestRig&, Progress&) { ClockedInfoDisplay::steady += 3s; }},
        {"a progress",
         [](ViewTestRig& rig, Progress& progress)
         {
             progress = std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
             // The message data is the address of the shared pointer, not of the progress object
             // it holds. The receiver reads it as a shared pointer, so a plain object address here
             // would be misread.
             rig.root()->broadcastMessage(0, HB_View_InfoDisplay::kMessageProgress, 0, &progress);
         },
         [](ViewTestRig& rig, Progress& progress)
         {
             progress->setFinished();
             rig.tick(); // the display notes when it finished
             // The clock moves after the tick that noted the finish. With the order reversed, the
             // six seconds would start at the later time and the progress would still be there
             // when the loop checks.
             ClockedInfoDisplay::wall += 6s;
         }},
        {"a preset name",
         [](ViewTestRig& rig, Progress&) {
             info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessagePresetName, 0,
                                       const_cast<char*>("Pad"));
         },
         [](ViewTestRig&, Progress&) {}},
        {"a refresh",
         [](ViewTestRig& rig, Progress&)
         { info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessageRefresh, 0, nullptr); },
         [](ViewTestRig&, Progress&) {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ViewTestRig rig(kSkin, 200, 30, clocked());
        const auto onChain = [&rig]
        {
            // The chain is linked through the controls themselves, so membership is found by
            // walking from the head. A resting display is absent from it, not merely idle on it.
            for (HB_ViewControl* k = rig.viewMan().getTimerChainHead(); k; k = k->getTimerNext())
                if (k == info(rig)) return true;
            return false;
        };
        // Runs past the opening's own start-up wait, with two ticks to spare. Without this the
        // display would still be on the chain for that reason, and the test could not tell what
        // the message did.
        rig.tick(HB_View_InfoDisplay::kStartupTicks + 2);
        ASSERT_FALSE(onChain()) << "nothing to count down after the opening";
        Progress progress;
        c.start(rig, progress);
        rig.tick();
        EXPECT_TRUE(onChain());
        c.passTime(rig, progress);
        rig.tick(HB_View_InfoDisplay::kStartupTicks + 2);
        EXPECT_FALSE(info(rig)->isShowingRecord());
        EXPECT_FALSE(info(rig)->hasProgress());
        EXPECT_FALSE(onChain());
        // Record 0 is the one that the start-up wait holds back, so its appearing at once proves
        // that a wait restarted by a name or a refresh has really run out.
        commitRecord(rig, 0, "1");
        EXPECT_TRUE(info(rig)->isShowingRecord()) << "the start-up wait is over";
    }
}

TEST(HB_View_InfoDisplay, AMaskedRecordIsIgnoredAndTheMaskIsWrittenInHex)
{
    // The mask is read as hexadecimal, one bit per record index. FFFE has bit 0 clear and bit 1
    // set, so a commit of record 0 is ignored while record 1 is shown. The same digits must come
    // back when the properties are written.
    ViewTestRig rig(std::string(kSkin) +
                        "PROPERTY control='Info' name='infodisplaytype' id='0' value='FFFE'\n",
                    200, 30, clocked());
    rig.tick(10);
    info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessagePresetName, 0, const_cast<char*>("Pad"));
    commitRecord(rig, 0, "1");
    EXPECT_FALSE(info(rig)->isShowingRecord());
    commitRecord(rig, 1, "2");
    EXPECT_TRUE(info(rig)->isShowingRecord());
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    info(rig)->outputProperties(file);
    std::fclose(file);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("name='infodisplaytype' id='0' value='FFFE'"), std::string::npos) << text;
}

TEST(HB_View_InfoDisplay, ProgressShowsStepsAndPercentAndStaysSixSecondsAfterDone)
{
    ViewTestRig rig(kSkin, 200, 30, clocked());
    std::shared_ptr<HB_DisplayInfo::Progress> progress =
        std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    rig.root()->broadcastMessage(0, HB_View_InfoDisplay::kMessageProgress, 0, &progress);
    // The display keeps no live link to these setters: the values are set on the shared object and
    // read at the next tick. Current 2, total 3 and the text become "2/3:Installing", and 42.4
    // percent becomes " 42%", without decimals and with a leading space.
    progress->setText("Installing");
    progress->setTotal(3);
    progress->setCurrent(2);
    progress->setPercent(42.4f);
    rig.tick();
    EXPECT_EQ(info(rig)->getProgressLine(), "2/3:Installing");
    EXPECT_EQ(info(rig)->getPercentText(), " 42%");
    const std::vector<std::string> drawn = drawnTexts(info(rig));
    EXPECT_TRUE(contains(drawn, "2/3:Installing"));
    EXPECT_TRUE(contains(drawn, " 42%"));

    progress->setTotal(1);
    rig.tick();
    EXPECT_EQ(info(rig)->getProgressLine(), "Installing") << "one step: the text alone";

    // The wall clock is set before the finish because the tick after setFinished takes it as the
    // starting point. At 5999 milliseconds the progress is still held; at 6000 the tick lets it
    // go.
    ClockedInfoDisplay::wall = std::chrono::system_clock::time_point{} + 1000s;
    progress->setFinished();
    rig.tick();
    ClockedInfoDisplay::wall += 5999ms;
    rig.tick();
    EXPECT_TRUE(info(rig)->hasProgress());
    ClockedInfoDisplay::wall += 1ms;
    rig.tick();
    EXPECT_FALSE(info(rig)->hasProgress());
}

TEST(HB_View_InfoDisplay, PlaceholderPresetNamesAreNeverDrawn)
{
    ViewTestRig rig(kSkin, 200, 30, clocked());
    // One rig serves all the names, so each message replaces the one before it. "Warm Pad" is the
    // counter-check: it must be drawn, which shows that the missing placeholders are not due to a
    // display that draws nothing.
    for (const char* name : {"...", "initialize", "-- INIT --", "Warm Pad"})
    {
        info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessagePresetName, 0,
                                  const_cast<char*>(name));
        EXPECT_EQ(contains(drawnTexts(info(rig)), name), std::string(name) == "Warm Pad") << name;
    }
}

// The engine's "PFile" text, as a state a host restored leaves it.
class StoredNameBridge : public DisplayBridge
{
  public:
    explicit StoredNameBridge(std::string fileName) : stored(std::move(fileName)) {}
    const void* getParameterValue(int32_t index) override
    {
        // The parameter information can be null, so it is tested before the name is compared. For
        // "PFile" the result is a pointer to characters instead of a float; it stays valid as long
        // as the stored string is not changed.
        const HB_parameter* p = getParamInfo(index, false);
        if (p && std::strcmp(p->shortName, "PFile") == 0) return stored.c_str();
        return DisplayBridge::getParameterValue(index);
    }
    std::string stored;
};

void addPresetFileParameter(RigBridge& bridge)
{
    bridge.add(HB_parameter("PFile", "PatchFileName", k_complex, kUnitGeneric, 0, 64, 0), 0, 0.f);
}

// An editor opening on a named sound shows the name before any preset-name message; the unnamed
// start-up sound stays blank, and the next message wins.
TEST(HB_View_InfoDisplay, AnOpeningEditorShowsTheNameTheStateCarries)
{
    // The extension is taken off before the name is judged: "Warm Pad.vqp" becomes "Warm Pad", and
    // "initialize.vqp" becomes the placeholder "initialize", which leaves the display blank.
    // "Glass Bells" has no extension and is shown as it is.
    const struct
    {
        const char* stored;
        const char* shown; // "" for a blank display
    } cases[] = {{"Warm Pad.vqp", "Warm Pad"}, {"Glass Bells", "Glass Bells"}, {"initialize.vqp", ""}, {"", ""}};
    for (const auto& c : cases)
    {
        StoredNameBridge bridge(c.stored);
        ViewTestRig rig(kSkin, 200, 30, clocked(&bridge, addPresetFileParameter));
        rig.tick();
        const std::vector<std::string> drawn = drawnTexts(info(rig));
        if (c.shown[0])
            EXPECT_TRUE(contains(drawn, c.shown)) << c.stored;
        else
            EXPECT_TRUE(drawn.empty()) << c.stored << ": " << (drawn.empty() ? "" : drawn.front());
    }
    StoredNameBridge bridge("Warm Pad.vqp");
    ViewTestRig rig(kSkin, 200, 30, clocked(&bridge, addPresetFileParameter));
    info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessagePresetName, 0, const_cast<char*>("Choir"));
    // Making the control visible is a point at which the stored name could be read again. The name
    // from the message must survive it, or a display that is hidden and shown would fall back to
    // the older name.
    info(rig)->setVisible(true);
    EXPECT_EQ(info(rig)->getPresetName(), "Choir");
}

TEST(HB_View_InfoDisplay, LongPresetNamesShrinkInTwoSteps)
{
    ViewTestRig rig(kSkin, 200, 30, clocked());
    // 6 px per character at size 9: the big scale 2.4 fits 13 characters in 190 px, 1.7 fits 18
    const struct
    {
        const char* name;
        float scale;
    } cases[] = {{"Short", 2.4f}, {"Fifteen chars..", 1.7f}, {"A much longer preset name", 1.f}};
    for (const auto& c : cases)
    {
        info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessagePresetName, 0,
                                  const_cast<char*>(c.name));
        // The call is made for its side effect: the scale is chosen while drawing, so getNameScale
        // would otherwise report the previous name's. The 15 characters need 216 px at 2.4 but 153
        // px at 1.7; the 25 characters need 255 px at 1.7 and so drop to 1.
        drawnTexts(info(rig));
        EXPECT_NEAR(info(rig)->getNameScale(), c.scale, 1e-5f) << c.name;
    }
}

TEST(HB_View_InfoDisplay, TheModeLabelShowsBelowTheNativeModeOnly)
{
    DisplayBridge bridge;
    int32_t mode = -1;
    ViewTestRig rig("COLOUR name='Ink' rgba='ffffffff'\n" + std::string(kSkin) +
                        "PARAMETER control='Info' port='integer' module='Osc1' parameter='Mode'\n",
                    200, 30,
                    clocked(&bridge,
                            [&](RigBridge& b)
                            {
                                // The index is kept because it keys the texts here and the value
                                // written further down. The parameter starts at its maximum of 3,
                                // which is the native mode and therefore has no label.
                                mode = b.add(intParameter("Mode", 1.f, 3.f), 1, 3.f);
                                bridge.texts[mode] = {"Classic first", "Second", "Third"};
                            }));
    info(rig)->setColour(rig.viewMan().getColour("Ink"), HB_View_InfoDisplay::kColourText);
    rig.tick();
    EXPECT_EQ(info(rig)->getModeLabel(), "") << "the native mode";
    // Written directly into the bridge, so no message tells the display about the change. It has
    // to notice the new value through its own ticks. Value 1 minus the minimum 1 selects the text
    // "Classic first", of which the first word is shown.
    bridge.values[static_cast<size_t>(mode)] = 1.f;
    rig.tick(51);
    EXPECT_EQ(info(rig)->getModeLabel(), "Classic")
        << "the first word of the first mode, though the minimum is 1";
    EXPECT_TRUE(contains(drawnTexts(info(rig)), "Classic"));
}

// Offers two texts, as a hovered state button does.
struct TwoTexts : HB_StringProvider
{
    std::string getString() override { return "Save"; }
    std::string getString2() override { return "to the user folder"; }
};

TEST(HB_View_InfoDisplay, DragHintsShowBothTextsAndNullClearsThem)
{
    ViewTestRig rig(kSkin, 200, 30, clocked());
    TwoTexts texts;
    info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessageHints, 0, &texts);
    const std::vector<std::string> drawn = drawnTexts(info(rig));
    EXPECT_TRUE(contains(drawn, "Save"));
    EXPECT_TRUE(contains(drawn, "to the user folder"));
    // Null is a valid message here and means that there is no hint any more; both texts have to
    // go, not just the first.
    info(rig)->receiveMessage(nullptr, HB_View_InfoDisplay::kMessageHints, 0, nullptr);
    EXPECT_EQ(info(rig)->getHintText(), "");
    EXPECT_EQ(info(rig)->getHintSecondText(), "");
}

// --- the click menu ---

TEST(HB_View_InfoDisplay, APlainClickWithoutPresetsOffersInitAlone)
{
    ViewTestRig rig(kSkin, 200, 30, clocked());
    rig.click("Info");
    EXPECT_EQ(rig.menuItems(), std::vector<std::string>{"Init"});
}

// Counts the alerts the list shows; its engine takes every state, so a chosen preset loads.
struct AlertCountingListEditor : QuietPresetListEditor
{
    int32_t showMessage(const std::string&, const std::string&, int32_t, int32_t) override
    {
        // Counting replaces a real message box, which would stop the test. The refusal test reads
        // the counter to see that exactly one alert was raised.
        ++alerts;
        return 1;
    }
    bool setStateInfo(const void*, uint32_t, const std::string&) override { return true; }
    int alerts = 0;
};

// The patch list "Presets" over a scanned folder "/Local" holding the folder "Pads" with three
// presets, its rows those of "Pads".
class PresetListBridge : public DisplayBridge
{
  public:
    explicit PresetListBridge(const std::filesystem::path& folder)
    {
        namespace fs = std::filesystem;
        fs::create_directories(folder / "Local" / "Pads");
        // The header block with the author and the two lines below it is what lets a file count as
        // a preset of this list. The refusal test further down drops a file without them.
        for (const char* name : {"Air", "Glass", "Warm"})
            std::ofstream(folder / "Local" / "Pads" / (std::string(name) + ".vqp"))
                << "/*@Meta\nAuthor: Tester\n*/\n#cm=VAzad\n#HB=Quenta3\n" << name << "\n";
        std::ofstream(folder / "Quenta3_Presets.tags") << "Favourites:\n5\n";
        std::ofstream(folder / "Quenta3.nksmap") << "Synth\nNKSVersion=1.5\n";
        database = std::make_shared<HB_Presets::Database>((folder / "Quenta3_Presets.presetsdb").string());
        database->addRootFolder("/Local", (folder / "Local").string());
        database->open((folder / "Quenta3_Presets.tags").string(), (folder / "Quenta3.nksmap").string(), false,
                       false, false);
        // The database becomes ready on its own time, so the state is polled with a pause of one
        // millisecond, at most 10000 times. Running out of tries is not reported here, which is
        // why tests that need the presets assert kStateReady themselves.
        for (int i = 0; i < 10000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getTimerClient().onTimer();
        list = std::make_unique<ModulePresetList>(&listEditor, "Quenta3", "Presets", "main",
                                                  ModulePresetList::kPatches);
        // The order matters: the root folder and its child "Local" must exist before "/Local/Pads"
        // can be looked up, and the database is attached before that folder is selected. The
        // selection is what makes the three presets the list's rows.
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", folder / "Local"));
        list->setDatabase(database);
        list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/Local/Pads", true), true);
    }
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        // Only the name "Presets" yields a list; any other name gives null, so the display finds
        // this list just when it asks for it by that name.
        return name == "Presets" ? list.get() : nullptr;
    }

    // The list is constructed with the address of listEditor, so the editor is declared first.
    // Members are destroyed in reverse order, which removes the list before the database pointer
    // and the editor go.
    AlertCountingListEditor listEditor;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
};

TEST(HB_View_InfoDisplay, APlainClickListsThePresetsTicksTheCurrentAndLoadsTheChosen)
{
    TempFolder folder;
    PresetListBridge bridge(folder.path());
    ASSERT_EQ(bridge.database->getState(), HB_Presets::kStateReady);
    ASSERT_EQ(bridge.list->getItems(0).size(), 3u);
    ViewTestRig rig(kSkin, 200, 30, clocked(&bridge));
    rig.click("Info");
    const std::vector<std::string> expected = {"Air", "Glass", "Warm", "Init"};
    EXPECT_EQ(rig.menuItems(), expected);
    ASSERT_TRUE(rig.chooseMenu("Glass"));
    EXPECT_EQ(bridge.list->getCurrentPresetName(), "Glass");

    // The menu is built anew at each click, so the tick for the loaded preset is visible only
    // after a second one. Entries are numbered from 1 up to and including the count.
    rig.click("Info");
    const HB_NativeMenuEntry* ticked = nullptr;
    int separators = 0;
    for (int32_t n = 1; n <= rig.viewMan().getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = rig.viewMan().getNativeMenuEntry(n);
        // Separators are sorted out first, so that the checked flag is looked at for real entries.
        // The presets and "Init" are divided by one separator, which menuItems does not list.
        if (e->flags & kNativeMenuSeparator) ++separators;
        else if (e->flags & kNativeMenuChecked) ticked = e;
    }
    ASSERT_NE(ticked, nullptr);
    EXPECT_STREQ(ticked->title, "Glass");
    EXPECT_EQ(separators, 1) << "one separator between the presets and \"Init\"";
}

// A preset file from outside the list dropped on the display, typed as the X11 clipboard types
// what it reads from the file.
struct PresetDropCase
{
    const char* name;
    const char* moduleType; // null: a second item joins the drag
    uint32_t allowed;
    std::string feedback;   // "{pads}" stands for the selected folder's directory
    const char* loaded;     // the preset name after the drop; null: the drop is refused
    const char* sourceList = nullptr; // the list a drag inside the editor came from; null: from outside
};

// A preset view of the editor that started the drag.
class InfoDropListInitiator : public HB_Clipboard::Initiator
{
  public:
    explicit InfoDropListInitiator(std::string list) : mList(std::move(list)) {}
    void writeItems(HB_Clipboard::Clipboard&) override {}
    std::string getSourceName() const override { return mList; }

  private:
    std::string mList;
};

TEST(HB_View_InfoDisplay, DroppedPresetFilesLoadOrCopyIntoTheSelectedFolder)
{
    namespace fs = std::filesystem;
    // The rows cover the outcomes of a drop. When copying is allowed it is preferred, and the file
    // is loaded and copied; with the generic operation it is loaded from where it lies. A foreign
    // module type, a second item or a drag from another list is refused, while a drag from
    // "Presets" itself is accepted.
    const PresetDropCase cases[] = {
        {"copy allowed", "main", HB_DragDrop::kOperationCopy | HB_DragDrop::kOperationGeneric,
         "Load & Copy to '{pads}'", "Outside"},
        {"only generic", "main", HB_DragDrop::kOperationGeneric, "Load Preset 'Outside.vqp'", "Outside"},
        {"another module", "Osc", HB_DragDrop::kOperationCopy, "Not Allowed (preset not compatible)", nullptr},
        {"two items", nullptr, HB_DragDrop::kOperationCopy, "Not Allowed", nullptr},
        {"from another list", "main", HB_DragDrop::kOperationGeneric, "Not Allowed", nullptr, "Osc1"},
        {"from the patch list", "main", HB_DragDrop::kOperationGeneric, "Load Preset 'Outside.vqp'", "Outside",
         "Presets"},
    };
    for (const PresetDropCase& test : cases)
    {
        TempFolder folder, outside;
        // Each case gets fresh folders and a fresh list. The copy that one case leaves in "Pads"
        // would otherwise make the file check of a later case meaningless.
        PresetListBridge bridge(folder.path());
        ASSERT_EQ(bridge.database->getState(), HB_Presets::kStateReady);
        const fs::path file = fs::path(outside.path()) / "Outside.vqp";
        std::ofstream(file) << "/*@Meta\nAuthor: Tester\n*/\n#cm=VAzad\n#HB=Quenta3\nOutside\n";
        ViewTestRig rig(kSkin, 200, 30, clocked(&bridge));
        HB_DragDrop::SessionCore core;
        // A null module type stands for two items. Both are then valid on their own, typed "main",
        // so the refusal can only come from their number.
        for (int n = test.moduleType ? 1 : 2; n > 0; --n)
        {
            HB_Clipboard::Item item;
            item.addFile(file.string(), HB_Clipboard::kVQPPreset);
            item.addValue(test.moduleType ? test.moduleType : "main", HB_Clipboard::kShortModuleType);
            item.addValue("Quenta3", HB_Clipboard::kSubProduct);
            core.clipboard().addItem(std::move(item));
        }
        core.clipboard().setAllowedOperations(test.allowed);
        InfoDropListInitiator initiator(test.sourceList ? test.sourceList : "");
        // The initiator is set just for drags that begin inside the editor, and its source name
        // tells the display which list they came from. Leaving it unset marks the drag as one from
        // outside.
        if (test.sourceList) core.clipboard().setInitiator(&initiator);
        HB_ViewMan& vm = rig.viewMan();
        vm.getDrops().beginDropSession(core);
        // The position is set before dragUpdated, since that call decides from it which control is
        // under the drag. The feedback text and the drop that follow depend on this update.
        core.setPosition(rig.centerOf("Info"));
        vm.getDrops().dragUpdated();
        std::string feedback = test.feedback;
        // The directory is known only once the temporary folder exists, so the expected text is
        // completed here. The 6 is the length of the marker "{pads}".
        if (const size_t at = feedback.find("{pads}"); at != std::string::npos)
            feedback.replace(at, 6, (fs::path(folder.path()) / "Local" / "Pads").string());
        EXPECT_EQ(vm.getDrops().getDragSession()->getString(), feedback) << test.name;
        EXPECT_EQ(vm.getDrops().performDrop(), test.loaded != nullptr) << test.name;
        // The session is ended before the refused cases leave the loop body, so the drag is closed
        // for both outcomes.
        vm.getDrops().dragExited();
        if (!test.loaded) continue;
        EXPECT_EQ(bridge.list->getCurrentPresetName(), test.loaded) << test.name;
        // Loading alone must leave the folder untouched. The file is expected in "Pads" just when
        // the copy operation was among the allowed ones.
        const bool copied = (test.allowed & HB_DragDrop::kOperationCopy) != 0;
        EXPECT_EQ(fs::exists(fs::path(folder.path()) / "Local" / "Pads" / "Outside.vqp"), copied) << test.name;
    }
}

TEST(HB_View_InfoDisplay, APresetDropWaitsForTheDatabase)
{
    TempFolder folder;
    PresetListBridge bridge(folder.path());
    const std::string path = (std::filesystem::path(folder.path()) / "Local" / "Pads" / "Air.vqp").string();
    ViewTestRig rig(kSkin, 200, 30, clocked(&bridge));
    // The dropped file is a proper preset from the list's own folder, so the missing database is
    // the one thing that can cause the refusal. The update, the feedback text and the drop must
    // agree on it.
    bridge.list->setDatabase(nullptr); // as before the database has opened
    HB_DragDrop::SessionCore core;
    HB_Clipboard::Item item;
    item.addFile(path, HB_Clipboard::kVQPPreset);
    item.addValue("main", HB_Clipboard::kShortModuleType);
    item.addValue("Quenta3", HB_Clipboard::kSubProduct);
    core.clipboard().addItem(std::move(item));
    core.clipboard().setAllowedOperations(HB_DragDrop::kOperationGeneric);
    rig.viewMan().getDrops().beginDropSession(core);
    core.setPosition(rig.centerOf("Info"));
    EXPECT_EQ(rig.viewMan().getDrops().dragUpdated(), HB_DragDrop::kOperationNone);
    EXPECT_EQ(rig.viewMan().getDrops().getDragSession()->getString(), "Not Allowed");
    EXPECT_FALSE(rig.viewMan().getDrops().performDrop());
}

TEST(HB_View_InfoDisplay, ADroppedFileThatIsNoPresetOfTheListIsRefusedWithAnAlert)
{
    TempFolder folder, outside;
    PresetListBridge bridge(folder.path());
    const std::filesystem::path file = std::filesystem::path(outside.path()) / "Fake.vqp";
    // The item's type values claim a fitting preset, but the content does not bear this out. The
    // file is judged when the drop is carried out, so performDrop returns false, one alert is
    // counted and the current preset does not take the file's name.
    std::ofstream(file) << "not a preset at all";
    ViewTestRig rig(kSkin, 200, 30, clocked(&bridge));
    HB_DragDrop::SessionCore core;
    HB_Clipboard::Item item;
    item.addFile(file.string(), HB_Clipboard::kVQPPreset);
    item.addValue("main", HB_Clipboard::kShortModuleType); // what the drag claims
    item.addValue("Quenta3", HB_Clipboard::kSubProduct);
    core.clipboard().addItem(std::move(item));
    core.clipboard().setAllowedOperations(HB_DragDrop::kOperationGeneric);
    rig.viewMan().getDrops().beginDropSession(core);
    core.setPosition(rig.centerOf("Info"));
    rig.viewMan().getDrops().dragUpdated();
    EXPECT_FALSE(rig.viewMan().getDrops().performDrop());
    EXPECT_EQ(bridge.listEditor.alerts, 1);
    EXPECT_NE(bridge.list->getCurrentPresetName(), "Fake");
}

struct ChannelCase
{
    const char* what;
    float outputs;
    float monoIn;
    float readOnly;
    // Holds the titles expected in addition to the common ones, so a row lists just what its
    // outputs, input and read-only values change.
    std::vector<std::string> enabled;
};

void addChannelParameters(RigBridge& b, const ChannelCase& c)
{
    b.add(intParameter("ChLay", 0.f, 8.f), 0, 0.f);
    b.add(intParameter("ChOC", 1.f, 8.f), 0, c.outputs);
    b.add(intParameter("MonoIn", 0.f, 1.f), 0, c.monoIn);
    b.add(intParameter("ROSO", 0.f, 1.f), 0, c.readOnly);
    // The long names are set to the titles that the two bypass entries carry in the menu. The LFE
    // bypass starts at 1 and the centre bypass at 0, so the toggle test below begins with the
    // former switched on.
    HB_parameter lfe = intParameter("LFEBy", 0.f, 1.f);
    std::snprintf(lfe.longName, sizeof lfe.longName, "Bypass LFE");
    b.add(lfe, 0, 1.f);
    HB_parameter centre = intParameter("CenBy", 0.f, 1.f);
    std::snprintf(centre.longName, sizeof centre.longName, "Bypass Center");
    b.add(centre, 0, 0.f);
    b.add(intParameter("LFE", 0.f, 1.f), 0, 1.f);
    b.add(intParameter("Cen", 0.f, 1.f), 0, 1.f);
}

std::vector<std::string> enabledItems(ViewTestRig& rig)
{
    std::vector<std::string> titles;
    for (int32_t n = 1; n <= rig.viewMan().getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = rig.viewMan().getNativeMenuEntry(n);
        // Separators, submenu headings and disabled entries are left out, as is an entry without a
        // title, which could not be turned into a string. What remains is what a user could
        // choose.
        if (e->title && !(e->flags & (kNativeMenuSeparator | kNativeMenuSubMenu | kNativeMenuDisabled)))
            titles.emplace_back(e->title);
    }
    return titles;
}

TEST(HB_View_InfoDisplay, ChannelLayoutsFollowTheOutputsInputAndReadOnlyState)
{
    const std::vector<std::string> common = {"Init", "Auto/Surround", "Multichannel", "Mono",
                                             "Mono-Surround"};
    const ChannelCase cases[] = {
        {"four outputs",
         4.f,
         0.f,
         0.f,
         {"Stereo 1+2", "Stereo 3+4", "Stereo-Surround", "Bypass LFE", "Bypass Center"}},
        {"mono input", 4.f, 1.f, 0.f, {"Bypass LFE", "Bypass Center"}},
        {"read only", 8.f, 0.f, 1.f, {}},
    };
    for (const ChannelCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ViewTestRig rig(std::string(kSkin) + "PROPERTY control='Info' name='channel' id='0' value='YES'\n",
                        200, 60, clocked(nullptr, [&c](RigBridge& b) { addChannelParameters(b, c); }));
        rig.click("Info", HB_ViewControl::kModifierContext);
        std::vector<std::string> expected = c.readOnly != 0.f ? std::vector<std::string>{"Init"} : common;
        expected.insert(expected.end(), c.enabled.begin(), c.enabled.end());
        std::vector<std::string> got = enabledItems(rig);
        // Both lists are sorted before the comparison, so the test fixes which entries are enabled
        // but not their order in the menu.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(rig.menuItems().size(), 12u) << "Init, nine layouts and two bypass items";
    }
}

TEST(HB_View_InfoDisplay, BypassBuiltWhileOnSendsOff)
{
    const ChannelCase c{"", 2.f, 0.f, 0.f, {}};
    ViewTestRig rig(std::string(kSkin) + "PROPERTY control='Info' name='channel' id='0' value='YES'\n", 200,
                    60, clocked(nullptr, [&c](RigBridge& b) { addChannelParameters(b, c); }));
    rig.click("Info", HB_ViewControl::kModifierContext);
    // The entry is a toggle whose target is settled by the state when the menu is built. The
    // parameter was registered at 1, so choosing the entry has to send 0.
    ASSERT_TRUE(rig.chooseMenu("Bypass LFE"));
    EXPECT_EQ(rig.lastSent("LFEBy"), 0.f);
}

TEST(HB_View_InfoDisplay, ModeItemsRunFromTheMinimumAndAChosenEntrySendsAgain)
{
    DisplayBridge bridge;
    ViewTestRig rig(
        std::string(kSkin) + "PARAMETER control='Info' port='integer' module='Osc1' parameter='Mode'\n", 200,
        30,
        clocked(&bridge,
                [&](RigBridge& b) {
                    // Five texts cover the values -2 to 2, so the entry at position n stands for n
                    // - 2: "a mode" sends -2 and "c mode", at position 2, sends 0. The entry for
                    // the maximum is marked as native.
                    bridge.texts[b.add(intParameter("Mode", -2.f, 2.f), 1, 0.f)] = {"a", "b", "c", "d", "e"};
                }));
    rig.click("Info", HB_ViewControl::kModifierContext);
    const std::vector<std::string> expected = {"Init",   "a mode", "b mode",
                                               "c mode", "d mode", "e mode (native)"};
    EXPECT_EQ(rig.menuItems(), expected);
    ASSERT_TRUE(rig.chooseMenu("a mode"));
    EXPECT_EQ(rig.lastSent("Mode"), -2.f);
    rig.click("Info", HB_ViewControl::kModifierContext);
    ASSERT_TRUE(rig.chooseMenu("c mode"));
    EXPECT_EQ(rig.lastSent("Mode"), 0.f);
    // The value is already 0 when the entry is chosen again, so lastSent could not show a second
    // send. The number of sends before and after does.
    const int before = rig.sentCount(rig.bridge().indexOf("Mode"));
    rig.click("Info", HB_ViewControl::kModifierContext);
    ASSERT_TRUE(rig.chooseMenu("c mode"));
    EXPECT_EQ(rig.sentCount(rig.bridge().indexOf("Mode")), before + 1) << "the checked entry is sent again";
}

TEST(HB_View_InfoDisplay, EditItemsToggleTheirOwnMaskBitOnly)
{
    ViewTestRig rig(std::string(kSkin) + "PROPERTY control='Info' name='infodisplaytype' id='0' value='F0'\n",
                    200, 30, clocked());
    // The mask starts as F0 hexadecimal with its lowest bits clear. "parameter info" flips bit 0
    // and gives F1, then "edit info" flips bit 1 and gives F3; the upper bits must stay as they
    // were.
    info(rig)->performEditMenu({10.f, 10.f}, true);
    ASSERT_TRUE(rig.chooseMenu("parameter info"));
    EXPECT_EQ(info(rig)->getInfoTypeMask(), 0xF1u);
    info(rig)->performEditMenu({10.f, 10.f}, true);
    ASSERT_TRUE(rig.chooseMenu("edit info"));
    EXPECT_EQ(info(rig)->getInfoTypeMask(), 0xF3u);
}

// --- the initial state ---

class AnsweringRunner : public HB_Dialog::AlertRunner
{
  public:
    // The runner is in force for as long as the object lives: the constructor installs it and the
    // destructor removes it. It answers each alert with the same button index, counted from 0 in
    // the order of the labels.
    explicit AnsweringRunner(int32_t pressed) : mPressed(pressed) { HB_Dialog::installAlertRunner(this); }
    ~AnsweringRunner() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request);
        return mPressed;
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override
    {
        return std::nullopt;
    }
    std::vector<HB_Dialog::AlertRequest> shown;

  private:
    int32_t mPressed;
};

// Loading the initial state sends a file name and a folder as text. These two parameters give the
// sends a target, and the confirmation test reads both texts back from the bridge.
void addFileParameters(RigBridge& b)
{
    HB_parameter file("PFile", "PFile", k_complex | (6 << 8), kUnitGeneric, 0.f, 256.f, 0.f);
    b.add(file, 0, 0.f);
    HB_parameter folder("PFold", "PFold", k_complex | (6 << 8), kUnitGeneric, 0.f, 256.f, 0.f);
    b.add(folder, 0, 0.f);
}

TEST(HB_View_InfoDisplay, ConfirmedInitLoadsTheInitialStateAsOneUndoStep)
{
    DisplayBridge bridge;
    ViewTestRig rig(kSkin, 200, 30, clocked(&bridge, addFileParameters));
    std::vector<View_ButtonAction*> actions;
    info(rig)->getButtonActions(actions);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1]->getName(), "init plugin state confirm");

    {
        // The block ends this runner's life before the next one is installed, so that the two do
        // not overlap. Pressing "Cancel" must leave both the states and the undo steps empty.
        AnsweringRunner cancel(1); // the second button
        actions[1]->executeAction(nullptr);
        ASSERT_EQ(cancel.shown.size(), 1u);
        EXPECT_EQ(cancel.shown[0].title, "Load Init Preset?");
        EXPECT_EQ(cancel.shown[0].text, "Beware, current setting will be lost!");
        EXPECT_EQ(cancel.shown[0].labels, (std::vector<std::string>{"OK", "Cancel"}));
    }
    EXPECT_TRUE(bridge.states.empty());
    EXPECT_TRUE(rig.undoSteps().empty());

    AnsweringRunner ok(0);
    actions[1]->executeAction(nullptr);
    ASSERT_EQ(bridge.states.size(), 1u);
    // The length is given explicitly because the state includes its terminating zero: 24
    // characters and the zero make 25. Built from the literal alone, the string would end before
    // the zero and the comparison would fail.
    EXPECT_EQ(bridge.states[0], std::string("\n#cm=main\nCcOp=100.00\n \n", 25))
        << "with its terminating zero";
    EXPECT_EQ(bridge.stateLists[0], "Presets");
    EXPECT_EQ(bridge.messages, std::vector<std::string>{"AudioMan|SET_PLUGIN_INIT_STATE|"});
    ASSERT_GE(bridge.sentTexts.size(), 2u);
    EXPECT_EQ(bridge.sentTexts[0].second, "initialize.vqp");
    EXPECT_EQ(bridge.sentTexts[1].second, "/");
    // The state, the file name and the folder are separate sends, but they must appear as the
    // single step "preset", so that one undo restores them together.
    EXPECT_EQ(rig.undoSteps(), std::vector<std::string>{"preset"});
}

TEST(HB_View_InfoDisplay, AnAuthorNameCannotEndTheStateComment)
{
    DisplayBridge bridge;
    ViewTestRig rig(kSkin, 200, 30, clocked(&bridge, addFileParameters));
    // The name holds a comment terminator and two quotes. Since the state carries the author
    // inside a comment, an unchanged terminator would end it early and let the rest be read as
    // settings.
    rig.viewMan().getInfoRecords().setAuthorName("Eve */ CcOp=0 /* 'x'");
    info(rig)->initPluginState();
    ASSERT_EQ(bridge.states.size(), 1u);
    const std::string& state = bridge.states[0];
    EXPECT_EQ(state.find("*/"), state.rfind("*/")) << "only the comment's own end: " << state;
    // The slash of the terminator and the quotes each get a backslash, which is doubled again in
    // this literal. The opening sign inside the name needs no change.
    EXPECT_NE(state.find("Author:\n'Eve *\\/ CcOp=0 /* \\'x\\''\n*/"), std::string::npos) << state;
}

} // namespace infodisplay_test

namespace infodisplay_test
{

TEST(HB_View_InfoDisplay, Pictures)
{
    ViewTestRig rig("COLOUR name='Ink' rgba='f0f0e0ff'\nCOLOUR name='Box' rgba='303a48ff'\n"
                    "COLOUR name='Bar' rgba='40a0e0ff'\n"
                    "CONTROL type='ClockedInfo' name='Info' parent='root' bounds='10 10 220 40'\n",
                    240, 60, clocked());
    ClockedInfoDisplay* view = info(rig);
    view->setColour(rig.viewMan().getColour("Ink"), HB_View_InfoDisplay::kColourText);
    view->setColour(rig.viewMan().getColour("Box"), HB_View_InfoDisplay::kColourBackground);
    view->setColour(rig.viewMan().getColour("Bar"), HB_View_InfoDisplay::kColourProgressBar);
    view->receiveMessage(nullptr, HB_View_InfoDisplay::kMessagePresetName, 0, const_cast<char*>("Warm Pad"));
    rig.expectImage("tests/data/HB_View/Displays/info-preset.png");
    // The preset name has restarted the start-up wait, and record 0 would be ignored until it is
    // over. Ten ticks get past it.
    rig.tick(10);
    HB_InfoDisplayRecord* record = rig.viewMan().getInfoDisplayRecord(0);
    record->setOwner("Filter 1");
    record->setTitle("Cutoff");
    record->setValueText("440 Hz");
    rig.viewMan().commitInfoDisplayRecord(0, 1);
    rig.expectImage("tests/data/HB_View/Displays/info-record.png");
    // The steady clock is not moved in this test, so the record has not timed out when the
    // progress arrives. The third picture therefore shows how the display treats a progress that
    // comes in while a record is up.
    std::shared_ptr<HB_DisplayInfo::Progress> progress =
        std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    rig.root()->broadcastMessage(0, HB_View_InfoDisplay::kMessageProgress, 0, &progress);
    progress->setText("Installing");
    progress->setTotal(3);
    progress->setCurrent(2);
    progress->setPercent(42.f);
    rig.tick();
    rig.expectImage("tests/data/HB_View/Displays/info-progress.png");
}

} // namespace infodisplay_test

namespace infodisplay_test
{

TEST(HB_View_InfoDisplay, AStateButtonsTwoTextsAreItsHints)
{
    ViewTestRig rig(std::string(kSkin) +
                        "CONTROL type='StateButton' name='Task' parent='root' bounds='0 30 100 12'\n",
                    200, 50, clocked());
    auto* button = rig.controlAs<HB_StateButton::Control>("Task");
    ASSERT_NE(button, nullptr);
    // These two user data entries are what the button returns as its first and second text, which
    // lets a skin or a program give a hint without a new provider class.
    button->setUserData("InfoDisplay", std::string("Install"));
    button->setUserData("Info2Display", std::string("3 sound sets"));
    // The message data is an untyped pointer that the display reads as a string provider. The cast
    // picks that base of the button; the plain button pointer could have a different address and
    // would then be misread.
    info(rig)->receiveMessage(button, HB_View_InfoDisplay::kMessageHints, 0,
                              static_cast<HB_StringProvider*>(button));
    EXPECT_EQ(info(rig)->getHintText(), "Install");
    EXPECT_EQ(info(rig)->getHintSecondText(), "3 sound sets");
}

} // namespace infodisplay_test
