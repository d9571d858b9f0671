/*
 * Runs the editor's start as a whole, through HB_ViewMan::initialize(), and in single steps
 * through HB_ViewManStartup. A test writes skin and set-up scripts into a temporary Scripts
 * folder, gives the view manager a process description and that folder, initializes it, and then
 * inspects the control tree, preferences, log and window size. The description's sub name selects
 * the skin file, and editorEnabled decides between editing the skin and only showing it. For
 * checks of order, the bridge, the view manager subclass and the message probe all append to one
 * list of events owned by the test.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Controls/Racks/HB_View_Pane.h"
#include "Core/Layout/HB_RootView.h"
#include "Engine/Preferences/HB_AudioManPreferences.h"
#include "Files/HB_SpecialFolders.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewManStartup.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace
{

class InitTest : public testing::Test
{
  protected:
    // Must stay above xdg: members are initialised in the order they are declared, and xdg takes
    // its path from this folder.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};

    // A Scripts folder holding the product's skin and, when given, the editor set-up script.
    std::string writeScripts(const char* sub, const std::string& skin, const std::string& editorSetup = {})
    {
        const std::filesystem::path scripts = std::filesystem::path(temp.path()) / "Scripts";
        std::filesystem::create_directories(scripts);
        // Opening the stream truncates the file, so a second call with the same sub replaces the
        // earlier skin; the performance meter test does this in its loop. The temporary stream
        // closes at the end of the statement, so the text is on disk before the script is read.
        std::ofstream(scripts / (std::string(sub) + ".txt")) << skin;
        // Without a set-up text no EditorSetup.txt is written, but one left by an earlier call in
        // the same test would remain.
        if (!editorSetup.empty()) std::ofstream(scripts / "EditorSetup.txt") << editorSetup;
        return scripts.string();
    }
};

HB_ProcessDescription initTestProduct(const char* sub, bool editorEnabled)
{
    // Value initialisation zeroes the fields not set here, so a test that needs a manufacturer
    // fills it in afterwards. The sub text must fit the field, as strcpy does not check.
    HB_ProcessDescription product{};
    std::strcpy(product.sub, sub);
    product.editorEnabled = editorEnabled;
    return product;
}

// Records, in one list with the view manager's steps, what the view interface is asked to do.
class InitOrderBridge : public viewcoretest::TableBridge
{
  public:
    // Holds a reference to the test's own list, so the list must be declared before the bridge and
    // outlive it.
    explicit InitOrderBridge(std::vector<std::string>& events) : mEvents(events) {}
    void updateAutomatableControls() override { mEvents.push_back("automatable controls"); }
    void updateModulationHighlight(bool all, int32_t parameterIndex) override
    {
        // std::to_string prints the bool as 0 or 1, giving entries such as "modulation highlight 1
        // 0".
        mEvents.push_back("modulation highlight " + std::to_string(all) + " " +
                          std::to_string(parameterIndex));
    }
    // the audio preferences' requests are the preferences' business, not the order's
    void sendInterComMessage(const char* addressee, const char* subject, const char* data) override
    {
        // Requests for audio preferences are dropped here; the messages that set them still enter
        // the list and are erased by the order test itself.
        if (std::strcmp(subject, "COM_REQUEST_AUDIO_PREF") != 0)
            mEvents.push_back(std::string("to ") + addressee + " " + subject + " '" + data + "'");
    }

  private:
    std::vector<std::string>& mEvents;
};

// Each override records its event first and then calls the base class, so steps that run inside
// another step appear after it in the list. That is how "undo buttons" comes directly after "clear
// skin". Calling the base first would turn such pairs round.
class InitOrderViewMan : public HB_ViewMan
{
  public:
    InitOrderViewMan(HB_View_Interface* bridge, std::vector<std::string>& events)
        : HB_ViewMan(bridge, 0, nullptr), mEvents(events)
    {
    }
    void loadSetup(const std::string& path, int32_t flag, const char* parentName) override
    {
        // Only the file name is recorded, which keeps the expected list independent of the
        // temporary folder. The flag tells the two reads apart: 0 for the set-up script, 1 for the
        // skin.
        mEvents.push_back("read " + std::filesystem::path(path).filename().string() + " " +
                          std::to_string(flag));
        HB_ViewMan::loadSetup(path, flag, parentName);
    }
    void clearSkin() override
    {
        mEvents.push_back("clear skin");
        HB_ViewMan::clearSkin();
    }
    void updateUndoButtons() override
    {
        mEvents.push_back("undo buttons");
        HB_ViewMan::updateUndoButtons();
    }
    void scheduleModulatorActivityUpdate(int32_t flag, int32_t target) override
    {
        mEvents.push_back("modulator activity " + std::to_string(flag) + " " + std::to_string(target));
        HB_ViewMan::scheduleModulatorActivityUpdate(flag, target);
    }
    void setEditMode(bool on) override
    {
        mEvents.push_back("edit mode " + std::to_string(on));
        HB_ViewMan::setEditMode(on);
    }
    void addPerformanceMeterPanel() override
    {
        mEvents.push_back("performance meter");
        HB_ViewMan::addPerformanceMeterPanel();
    }

  private:
    std::vector<std::string>& mEvents;
};

// Any object of the window's host: records the messages the editor sends to all.
class InitMessageProbe : public HB_Object
{
  public:
    InitMessageProbe(HB_ObjectHost* host, std::vector<std::string>& events) : HB_Object(host), mEvents(events)
    {
    }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // The data pointer is read as an int32_t for message 75 alone, since other messages may
        // carry something else or nothing.
        if (message == 75)
            mEvents.push_back("message 75 counter " + std::to_string(*static_cast<int32_t*>(data)));
        // Passing every message on keeps the base class's own handling, so the probe only listens.
        HB_Object::receiveMessage(sender, message, value, data);
    }

  private:
    std::vector<std::string>& mEvents;
};

// Visits the node, its following siblings and everything below them, so passing a root counts the
// whole tree. A null node gives 0. The comparison is case-sensitive, so "*mpm*" and "*MPM*" names
// are different.
int countInitTestControlsNamed(HB_Tree* node, const char* name)
{
    int count = 0;
    for (; node != nullptr; node = node->getNextSibling())
        count += (std::strcmp(node->getName(), name) == 0) +
                 countInitTestControlsNamed(node->getFirstChild(), name);
    return count;
}

// Adds the registered instance size of each control under the node and its siblings. The control
// passed as left contributes nothing itself, but its children are still visited and counted. Nodes
// that are no control, or whose type is not registered, add 0. Null for left excludes no control.
uint32_t sumInitTestInstanceSizes(HB_ViewMan& viewMan, HB_Tree* node, const HB_ViewControl* left)
{
    uint32_t total = 0;
    for (; node != nullptr; node = node->getNextSibling())
    {
        const auto* control = HB_ViewControl::controlOf(node);
        const HB_ControlTypeInfo* type =
            control && control != left ? viewMan.getRegistry()->findControlTypeInfo(control->getTypeName())
                                       : nullptr;
        total +=
            (type ? type->instanceSize : 0) + sumInitTestInstanceSizes(viewMan, node->getFirstChild(), left);
    }
    return total;
}

} // namespace

TEST_F(InitTest, TheStepsAfterTheSkinRunInTheirOrderAndTheControlsHearOfTheEditorOnce)
{
    const std::string scripts =
        writeScripts("OrderSynth",
                     "CONTROL type='Layout-Spacer' name='A' parent='root' bounds='0 0 10 10'\n"
                     "CONTROL type='Layout-Spacer' name='B' parent='root' bounds='10 0 10 10'\n",
                     "COLOUR name='setupColour' rgba='00ff00ff'\n");
    // Declared before the bridge, the view manager and the probe, which all keep references to it.
    // Locals are destroyed in reverse order, so the list goes last.
    std::vector<std::string> events;
    InitOrderBridge bridge(events);
    InitOrderViewMan viewMan(&bridge, events);
    viewMan.setProcessDescription(initTestProduct("OrderSynth", true));
    viewMan.getResources().setResourcePath(kResourceScripts, scripts);
    // Attached before initialize(), because the message it records is sent during the start.
    InitMessageProbe probe(viewMan.getObjectHost(), events);
    LogCapture log;
    viewMan.initialize();

    // The set-up script is read before the skin is cleared and loaded. The performance meter
    // follows the skin, since the built-in panel is only added when the skin brings none. Message
    // 75 reaches the controls before the engine hears that the view is ready. Edit mode comes last
    // and is on because the product has editorEnabled set.
    const std::vector<std::string> expected = {
        "read EditorSetup.txt 0",
        "clear skin",
        "undo buttons", // the skin's undo steps go with it
        "read OrderSynth.txt 1",
        "performance meter",
        "message 75 counter " + std::to_string(viewMan.getUIOpenCounter()),
        "to AudioMan COM_VIEW_INITIALIZED ''",
        "undo buttons",
        "modulator activity 1 0",
        "automatable controls",
        "edit mode 1",
    };
    // the performance meter's labels are the editor's first font controls: seeding the font
    // preferences announces the preferences again, the audio ones to the engine
    std::erase_if(events, [](const std::string& e) { return e.starts_with("to AudioMan COM_SET_AUDIO_PREF"); });
    EXPECT_EQ(events, expected);

    // the statistics count every control's instance size, the asking pane's too
    EXPECT_TRUE(log.contains(
        "Controls: " + std::to_string(sumInitTestInstanceSizes(viewMan, viewMan.getRootControl(), nullptr)) +
        " / "))
        << log.text();
    // every control but the asking pane answers the size query with its type's instance size
    EXPECT_TRUE(log.contains("size of UI: " +
                             std::to_string(sumInitTestInstanceSizes(viewMan, viewMan.getRootControl(),
                                                                     viewMan.getEditRootPane()))))
        << log.text();

    // the first tick asks for every modulation source's usage, once
    events.clear();
    // Two ticks and one expected entry: the first tick serves the pending request and the second
    // must find none left.
    viewMan.timerTick();
    viewMan.timerTick();
    EXPECT_EQ(events, std::vector<std::string>{"modulation highlight 1 0"});
    viewMan.beforeDelete();
}

TEST_F(InitTest, TheGUIScaleComesFromTheEngineStepOrThePreference)
{
    // A set "GScSet" lets the engine's step decide and the preference is ignored: step 10 gives
    // 2.0 despite "50%". At 0 the preference decides, so "150%" gives 1.5. Both accepted steps fit
    // 1 + step / 10, as -5 gives 0.5 and 10 gives 2.0. The rest fall back to 1: no preference, a
    // percentage that is not accepted (151%), and step 40, which lies outside the parameter's
    // range of -5 to 10.
    const struct
    {
        float step, setHere;
        const char* preference;
        float expected;
    } cases[] = {{-5, 1, nullptr, 0.5f}, {10, 1, "50%", 2.0f}, {0, 0, "150%", 1.5f},
                 {3, 0, nullptr, 1.f},   {3, 0, "151%", 1.f},  {40, 1, nullptr, 1.f}};
    for (const auto& c : cases)
    {
        viewcoretest::TableBridge bridge;
        bridge.add(HB_parameter("GScale", "GScale", k_int, kUnitGeneric, -5.f, 10.f, 0.f), 0, c.step);
        bridge.add(HB_parameter("GScSet", "GScSet", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 0, c.setHere);
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        HB_ProcessDescription product{};
        std::strcpy(product.sub, "ScaleSynth");
        viewMan.setProcessDescription(product);
        // The preference must be stored before the scale is applied, because
        // applyInitialGUIScale() reads it once. A null entry leaves it unset, which is a case of
        // its own.
        if (c.preference) viewMan.setPreference("AllViews", "DefaultUISize", c.preference, 0, 1, false);
        // Runs this one step of the start on a temporary object, without scripts or a full
        // initialize().
        HB_ViewManStartup(viewMan).applyInitialGUIScale();
        EXPECT_FLOAT_EQ(viewMan.getGUIScale(), c.expected) << c.step << " " << c.setHere;
    }

    // A bridge without the two scale parameters: the step logs that it found none and leaves the
    // scale at 1.
    viewcoretest::TableBridge bare;
    HB_ViewMan viewMan(&bare, 0, nullptr);
    LogCapture log;
    HB_ViewManStartup(viewMan).applyInitialGUIScale();
    EXPECT_TRUE(log.contains("NO GUIScale on init"));
    EXPECT_EQ(viewMan.getGUIScale(), 1.f);
}

// A preferences file past the read limit (a long line appended to it): the lines within the limit
// still give the editor its size and author, and the editor's writer keeps the whole file beside
// the one it writes, so nothing of it is dropped.
TEST_F(InitTest, AnOversizedPreferencesFileKeepsItsPreferencesThroughTheEditorsWriter)
{
    namespace fs = std::filesystem;
    viewcoretest::TableBridge bridge;
    // The engine's step is 0 and "GScSet" is 0, so a scale of 1.5 can only come from the
    // preferences file.
    bridge.add(HB_parameter("GScale", "GScale", k_int, kUnitGeneric, -5.f, 10.f, 0.f), 0, 0.f);
    bridge.add(HB_parameter("GScSet", "GScSet", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 0, 0.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_ProcessDescription product{};
    std::strcpy(product.manufacturer, "ostrel");
    std::strcpy(product.sub, "BigPrefSynth");
    viewMan.setProcessDescription(product);
    // kCreateMissing makes the folder, so that the file can be written into it directly. The
    // result is dereferenced at once.
    const fs::path folder = *SFindDirectory(kFolderMaker, kDomainUser, "ostrel", "", "BigPrefSynth", kCreateMissing);
    const fs::path file = folder / "com.ostrel.BigPrefSynth.Preferences.txt";
    // The two property lines are 43 and 72 characters long with their line ends. With 1,050,000
    // filler characters and a final line end that makes 1,050,116 bytes, the number expected in
    // the log. Changing any of this text changes that number.
    const std::string text = "V_PROPERTY name='Author' id='0' value='me'\n"
                             "V_PROPERTY name='Preference' id='0' value='AllViews:DefaultUISize:150%'\n" +
                             std::string(1'050'000, 'x') + "\n";
    // Binary mode writes the text unchanged, so the later byte for byte comparison with the kept
    // copy holds.
    std::ofstream(file, std::ios::binary) << text;
    const auto read = [](const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    ASSERT_NE(viewMan.getPreferencesView(), nullptr); // made before the load, as the editor's start makes it
    LogCapture log;
    viewMan.loadPreferences();
    HB_ViewManStartup(viewMan).applyInitialGUIScale();
    EXPECT_FLOAT_EQ(viewMan.getGUIScale(), 1.5f) << log.text();
    // The last argument asks for the file to be written; elsewhere in these tests it is false,
    // which keeps the change in memory.
    viewMan.setPreference("AllViews", "Skin", "dark", 0, 1, true); // the editor writes the file
    const std::string written = read(file);
    EXPECT_NE(written.find("value='me'"), std::string::npos) << written.substr(0, 300);
    EXPECT_NE(written.find("AllViews:DefaultUISize:150%"), std::string::npos) << written.substr(0, 300);
    EXPECT_NE(written.find("AllViews:Skin:dark"), std::string::npos) << written.substr(0, 300);
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << log.text();
    EXPECT_EQ(read(kept[0]), text) << "the whole file, as it was";
    EXPECT_TRUE(log.contains("too large (1050116 bytes)")) << log.text();

    // written once whole, the file is read whole: the next write keeps nothing more
    viewMan.loadPreferences();
    viewMan.setPreference("AllViews", "Skin", "light", 0, 1, true);
    size_t copies = 0;
    // Adds up every kept copy in the folder. The one from the first write must still be the only
    // one after the second.
    for (const auto& entry : fs::directory_iterator(folder))
        copies += entry.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_EQ(copies, 1u);
}

TEST_F(InitTest, AnEditorOpensWithItsVocabularyPreferencesAndMainSkin)
{
    namespace fs = std::filesystem;
    const fs::path scripts = fs::path(temp.path()) / "Scripts";
    fs::create_directories(scripts);
    // The skin gives two things that can be traced after the start: a colour of its own and an
    // object instance counter of 5.
    std::ofstream(scripts / "InitSynth.txt") << "COLOUR name='skinColour' rgba='ff0000ff'\n"
                                                "V_PROPERTY name='ObjectInstance' id='0' value='5'\n";
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_ProcessDescription product{};
    std::strcpy(product.sub, "InitSynth");
    viewMan.setProcessDescription(product);
    viewMan.getResources().setResourcePath(kResourceScripts, scripts.string());
    viewMan.initialize();

    EXPECT_EQ(viewMan.getInstanceViewCount(), 1u);
    // The first colour comes from registering the controls and the second from the skin, so
    // reading the skin has to leave the registered vocabulary in place.
    EXPECT_NE(viewMan.getColour("CC select"), nullptr);
    EXPECT_NE(viewMan.getColour("skinColour"), nullptr);
    EXPECT_EQ(viewMan.getSkin().getObjectInstanceCounter(), 5);
    EXPECT_EQ(viewMan.getSkin().getCursors().size(), 12u);
    EXPECT_STREQ(viewMan.getPreference("AllViews", "Graphics Gamma", 0), "neutral");
    // No Inject.txt was written, so this path is formed from the Scripts folder whether or not the
    // file exists.
    EXPECT_EQ(*viewMan.getResources().getResourcePath(kResourceInject), (scripts / "Inject.txt").string());
    EXPECT_EQ(viewMan.getSkin().getCurrentFile(), (scripts / "InitSynth.txt").string());
}

TEST_F(InitTest, TheSkinGoesIntoTheRootViewOfTheEditRootPaneAndSetsTheWindowSize)
{
    namespace fs = std::filesystem;
    const fs::path scripts = fs::path(temp.path()) / "Scripts";
    fs::create_directories(scripts);
    // The parent 'root' in a skin line does not mean the pane: the control ends up in the root
    // view, which is itself a child of the pane.
    std::ofstream(scripts / "PaneSynth.txt")
        << "CONTROL type='Layout-Spacer' name='Top' parent='root' bounds='0 0 900 500'\n";
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_ProcessDescription product{};
    std::strcpy(product.sub, "PaneSynth");
    product.editorEnabled = false;
    viewMan.setProcessDescription(product);
    viewMan.getResources().setResourcePath(kResourceScripts, scripts.string());
    viewMan.initialize();

    HB_ViewControl* pane = viewMan.getEditRootPane();
    ASSERT_NE(pane, nullptr);
    // Two ways to reach the same control: the root control is the first top control, and the pane
    // has to be made before any other for this to hold.
    EXPECT_EQ(viewMan.getRootControl(), pane) << "the first top control";
    EXPECT_STREQ(pane->getName(), "editRootControl");
    EXPECT_EQ(pane->getColour(0), nullptr);
    ASSERT_NE(viewMan.getRootView(), nullptr);
    EXPECT_EQ(pane->getFirstChild(), viewMan.getRootView());
    HB_ViewControl* top = viewMan.getSkinTopControl(nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->getName(), "Top");
    // Both the pane and the root view take the 900 x 500 of the skin's top control, so the window
    // shows the skin without a margin or a cut.
    for (const HB_ViewControl* sized : {pane, static_cast<HB_ViewControl*>(viewMan.getRootView())})
    {
        EXPECT_EQ(sized->getBounds().w, 900.f) << sized->getName();
        EXPECT_EQ(sized->getBounds().h, 500.f) << sized->getName();
    }

    // a skin switch replaces the root view and keeps the pane
    viewMan.clearSkin();
    EXPECT_EQ(viewMan.getEditRootPane(), pane);
    // The root view is asked for again, because clearSkin() has put a new one in its place.
    // Pointers to the old root view or to the skin's controls must not be kept across a skin
    // switch.
    EXPECT_EQ(pane->getFirstChild(), viewMan.getRootView());
    // With the skin cleared the new root view is empty, so there is no top control until another
    // skin is read.
    EXPECT_EQ(viewMan.getSkinTopControl(nullptr), nullptr);
    viewMan.beforeDelete();
}

TEST_F(InitTest, SkinEditingOpensAtTheEngineEditorSizeInEditModeOtherwiseAtTheSkinSize)
{
    // When editing, the window takes the engine's two size parameters with the fraction cut off:
    // 1500.9 by 800.2 becomes 1500 by 800. When only showing, the parameters are ignored even
    // though they are present, and the skin's 900 x 500 counts.
    const struct
    {
        bool editorEnabled;
        float width, height; // the engine's "EditorW" and "EditorH"
        float expectedWidth, expectedHeight;
    } cases[] = {
        {true, 2048.f, 1024.f, 2048.f, 1024.f},
        {true, 1500.9f, 800.2f, 1500.f, 800.f}, // whole units, truncated
        {false, 2048.f, 1024.f, 900.f, 500.f},  // the window takes the skin's size
    };
    const std::string scripts =
        writeScripts("SizeSynth", "CONTROL type='Layout-Spacer' name='Top' parent='root' "
                                  "bounds='0 0 900 500'\n");
    for (const auto& c : cases)
    {
        viewcoretest::TableBridge bridge;
        // The declared default is 2048, but the value held is the case's own, so the second case
        // tells a value read from the engine from a default.
        bridge.add(HB_parameter("EditorW", "EditorW", k_int, kUnitGeneric, 0.f, 99999.f, 2048.f), 0, c.width);
        bridge.add(HB_parameter("EditorH", "EditorH", k_int, kUnitGeneric, 0.f, 99999.f, 1024.f), 0,
                   c.height);
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        viewMan.setProcessDescription(initTestProduct("SizeSynth", c.editorEnabled));
        viewMan.getResources().setResourcePath(kResourceScripts, scripts);
        viewMan.initialize();

        HB_Rect size{};
        // The bridge has no scale parameter and no size preference is set, so the scale is 1 and
        // the scaled size equals the plain one.
        EXPECT_TRUE(viewMan.getScaledWindowSize(&size));
        EXPECT_EQ(size.w, c.expectedWidth) << c.editorEnabled << " " << c.width;
        EXPECT_EQ(size.h, c.expectedHeight) << c.editorEnabled << " " << c.height;
        EXPECT_EQ(viewMan.isEditMode(), c.editorEnabled);
        EXPECT_EQ(viewMan.getSkin().isEditing(), c.editorEnabled);
        HB_ViewControl* top = viewMan.getSkinTopControl(nullptr);
        ASSERT_NE(top, nullptr);
        // a skin read for editing is saved again; one read only to be shown is not
        EXPECT_EQ((top->getEditFlags() & HB_ViewControl::kEditMode) != 0, c.editorEnabled);
        // Output decides whether a control is written into a saved skin, so it has to follow the
        // editing state together with the edit flag.
        EXPECT_EQ(top->isOutputEnabled(), c.editorEnabled);
        viewMan.beforeDelete();
    }
}

TEST_F(InitTest, TheEditorSetupScriptIsReadHiddenAndADamagedLineCostsOnlyItself)
{
    // The set-up script mixes good and bad lines on purpose. 'Ghost' has an unknown type, the
    // colour 'broken' lacks its closing quote, and one line starts with an unknown keyword. The
    // good lines after them show that reading goes on to the end. The tools name 'editRootControl'
    // as parent, which is the name of the edit root pane.
    const std::string scripts = writeScripts(
        "SetupSynth", "CONTROL type='Layout-Spacer' name='SkinTop' parent='root' bounds='0 0 300 200'\n",
        "CONTROL type='Layout-Spacer' name='Tools' parent='editRootControl' bounds='0 0 40 40'\n"
        "CONTROL type='NoSuchControl' name='Ghost' parent='editRootControl' bounds='0 0 10 10'\n"
        "COLOUR name='broken' rgba='ff00\n"
        "NOSUCHKEYWORD name='x'\n"
        "COLOUR name='toolColour' rgba='00ff00ff'\n"
        "CONTROL type='Layout-Spacer' name='MoreTools' parent='editRootControl' bounds='40 0 40 40'\n");
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.setProcessDescription(initTestProduct("SetupSynth", true));
    viewMan.getResources().setResourcePath(kResourceScripts, scripts);
    viewMan.initialize();

    HB_ViewControl* pane = viewMan.getEditRootPane();
    ASSERT_NE(pane, nullptr);
    // The pane itself must be visible while its tools are hidden, since the skin is shown inside
    // it.
    EXPECT_TRUE(pane->isVisible(false));
    EXPECT_EQ(viewMan.getResources().getResourcePath(kResourceEditorSetup),
              (std::filesystem::path(scripts) / "EditorSetup.txt").string());
    EXPECT_NE(viewMan.getColour("toolColour"), nullptr) << "the lines after the damaged ones are read";
    EXPECT_EQ(HB_GuiObject::findByName(pane, "Ghost"), nullptr);
    for (const char* name : {"Tools", "MoreTools"})
    {
        // findByName() gives a tree object and controlOf() the control behind it; the ASSERT
        // guards the calls that follow.
        auto* tool = HB_ViewControl::controlOf(HB_GuiObject::findByName(pane, name));
        ASSERT_NE(tool, nullptr) << name;
        EXPECT_FALSE(tool->isVisible(false)) << name << ": the editor's tools open hidden";
        EXPECT_FALSE(tool->isOutputEnabled()) << name << ": never written into the skin";
    }
    ASSERT_NE(viewMan.getSkinTopControl(nullptr), nullptr);
    EXPECT_STREQ(viewMan.getSkinTopControl(nullptr)->getName(), "SkinTop");
    viewMan.beforeDelete();
}

TEST_F(InitTest, ModulatorActivityRequestsAreServedByOneTickWithTheirFlagsCombined)
{
    // Flags of several requests are combined while the target is taken from the last one. {0, 5}
    // then {1, 7} gives 1 and 7; {1, 3} then {0, 4} gives 1 and 4, because the later 0 does not
    // clear the flag. With no request, a tick reports nothing.
    const struct
    {
        std::vector<std::pair<int32_t, int32_t>> requests; // flag, target
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {}},
        {{{0, 5}}, {"modulation highlight 0 5"}},
        {{{0, 5}, {1, 7}}, {"modulation highlight 1 7"}},
        {{{1, 3}, {0, 4}}, {"modulation highlight 1 4"}}, // a flag stays until the tick
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> events;
        InitOrderBridge bridge(events);
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        // Serves the request left from construction, and the clear after it drops the entry, so
        // each case starts with nothing pending.
        viewMan.timerTick(); // the request every new window makes
        events.clear();
        for (const auto& [flag, target] : c.requests)
            viewMan.scheduleModulatorActivityUpdate(flag, target);
        viewMan.timerTick();
        // A second tick without a new request must add nothing, which shows that the first one
        // reset the combined flags.
        viewMan.timerTick();
        EXPECT_EQ(events, c.expected) << c.requests.size();
        viewMan.beforeDelete();
    }
}

TEST_F(InitTest, AnEditorHasOneHiddenPerformanceMeterPanelItsOwnOrTheBuiltInOne)
{
    // A skin that has a pane of the panel's name keeps its own, and the built-in one is not added.
    // The name alone decides this, so it must match the built-in script's exactly.
    const struct
    {
        const char* skin;
        bool builtIn;
    } cases[] = {
        {"CONTROL type='Layout-Spacer' name='Top' parent='root' bounds='0 0 900 500'\n", true},
        {"CONTROL type='Layout-Spacer' name='Top' parent='root' bounds='0 0 900 500'\n"
         "CONTROL type='Pane' name='*mpm* Back Panel' parent='Top' bounds='0 0 50 50'\n",
         false},
    };
    for (const auto& c : cases)
    {
        const std::string scripts = writeScripts("MeterSynth", c.skin);
        viewcoretest::TableBridge bridge;
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        viewMan.setProcessDescription(initTestProduct("MeterSynth", true)); // shows the whole editor
        viewMan.getResources().setResourcePath(kResourceScripts, scripts);
        viewMan.initialize();

        HB_ViewControl* root = viewMan.getRootControl();
        // Counting the whole tree catches a second panel of the same name, which findByName()
        // would not reveal.
        EXPECT_EQ(countInitTestControlsNamed(root, "*mpm* Back Panel"), 1) << c.builtIn;
        auto* panel = dynamic_cast<HB_View_Pane*>(HB_GuiObject::findByName(root, "*mpm* Back Panel"));
        ASSERT_NE(panel, nullptr);
        // 694 is the width in the built-in script's bounds '13 44 694 369', and 50 that of the
        // pane in the skin, so the width tells which panel was found.
        EXPECT_EQ(panel->getBounds().w, c.builtIn ? 694.f : 50.f);
        EXPECT_EQ(panel->hidesOnInit(), c.builtIn);
        EXPECT_EQ(panel->isVisible(false), !c.builtIn) << "the built-in panel waits for its button";
        // Only the built-in panel has ten meter rows, so its last row serves as a second mark.
        EXPECT_EQ(countInitTestControlsNamed(root, "*mpm* Panel 10"), c.builtIn ? 1 : 0);
        if (c.builtIn)
        {
            // The built-in script names 'root' as parent, which resolves to the root view. The
            // panel therefore goes away with the skin and not with the pane.
            EXPECT_EQ(panel->getParent(), viewMan.getRootView());
        }
        viewMan.beforeDelete();
    }
}

TEST_F(InitTest, ThePerformanceMeterPanelShowsTheCpuReportsValues)
{
    // The script is a static text, so it can be examined without a view manager.
    const std::string& script = HB_ViewMan::getPerformanceMeterScript();
    // The first and last rows stand for all ten. Rows are 30 units apart: panel 10 lies at 60 + 9
    // * 30 = 330 and meter 10 at 65 + 9 * 30 = 335. Control names count from 1 but the engine's
    // parameters from 0, so M10 follows 'Meter9' and T10 follows 'Module9'.
    const char* const expectedLines[] = {
        "CONTROL type='Pane' name='*mpm* Back Panel' bounds='13 44 694 369' parent='root' layerMask='1'",
        "PROPERTY control='*mpm* Back Panel' name='hideOnInit' id='0' value='YES'",
        "PROPERTY control='*mpm* Back Panel' name='movable' id='0' value='YES'",
        "CONTROL type='Pane' name='*mpm* Panel 1' bounds='8 60 333 25' parent='*mpm* Back Panel'",
        "CONTROL type='Pane' name='*mpm* Panel 10' bounds='8 330 333 25' parent='*mpm* Back Panel'",
        "CONTROL type='Button On-Off' name='*mpm* Run Stop' bounds='14 34 26 22' parent='*mpm* Back Panel'",
        "PARAMETER control='*mpm* Run Stop' port='Button Value' module='CPU Rep' parameter='Status'",
        "PROPERTY control='*mpm* Run Stop Label' name='labeltext' id='0' value='Run/Stop'",
        "CONTROL type='Meter' name='*mpm* M1' bounds='14 65 103 16' parent='*mpm* Back Panel'",
        "PARAMETER control='*mpm* M1' port='Meter Value' module='CPU Rep' parameter='Meter0'",
        "CONTROL type='Meter' name='*mpm* M10' bounds='14 335 103 16' parent='*mpm* Back Panel'",
        "PARAMETER control='*mpm* M10' port='Meter Value' module='CPU Rep' parameter='Meter9'",
        "CONTROL type='Label' name='*mpm* T10' bounds='122 335 211 20' parent='*mpm* Back Panel'",
        "PARAMETER control='*mpm* T10' port='Text' module='CPU Rep' parameter='Module9'",
        "value='Module Performance Meter'",
        "CONTROL type='Button On-Off' name='*MPM* Close Button' bounds='661 3 26 21' parent='*mpm* Back "
        "Panel'",
        "PROPERTY control='*MPM* Close Button' name='clientpane' id='0' value='*mpm* Back Panel'",
        "PROPERTY control='*MPM* Close Button Label' name='labeltext' id='0' value='X'",
        "PARAMETER control='*mpm* Suggest' port='Text' module='CPU Rep' parameter='Suggest'",
    };
    // Each entry is searched as a piece of the script, so neither the order of the lines nor
    // anything between them is checked.
    for (const char* line : expectedLines)
        EXPECT_NE(script.find(line), std::string::npos) << line;
    for (const char* info : {"CPUMake", "Cores", "GHz", "CPUFeat", "SampleR"})
        EXPECT_NE(script.find(std::string("port='Text' module='CPU Rep' parameter='") + info + "'"),
                  std::string::npos)
            << info;
}

TEST_F(InitTest, WithoutAMainSkinAShownEditorSaysSoAndTakesTheMessagesSize)
{
    const struct
    {
        bool editorEnabled;
        const char* message; // the skin editor opens on its own tools instead
    } cases[] = {{false, "Installation Issue: No GUI resources"}, {true, ""}};
    for (const auto& c : cases)
    {
        viewcoretest::TableBridge bridge;
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        // No Scripts path is set and no skin is written, so the search for a main skin comes up
        // empty in both cases.
        viewMan.setProcessDescription(initTestProduct("BareSynth", c.editorEnabled)); // no Scripts folder
        viewMan.initialize();

        // Only an editor that is shown puts up the message. With skin editing enabled the text
        // stays empty, and the size and pane checks below are skipped.
        EXPECT_EQ(viewMan.getSkin().getMessagePaneText(), c.message) << c.editorEnabled;
        if (!c.editorEnabled)
        {
            HB_ViewControl* top = viewMan.getSkinTopControl(nullptr);
            ASSERT_NE(top, nullptr);
            EXPECT_STREQ(top->getName(), "MsgPane");
            HB_Rect size{};
            EXPECT_TRUE(viewMan.getScaledWindowSize(&size));
            // The message pane acts as the skin's top control, and the window takes its size of
            // 600 x 400 just as it would take a skin's.
            EXPECT_EQ((std::vector<float>{size.w, size.h}), (std::vector<float>{600.f, 400.f}));
        }
        viewMan.beforeDelete();
    }
}

namespace
{
// A skin control that follows "Glow" of its type's section and keeps what it hears.
class InitLamp : public viewcoretest::TestControl
{
  public:
    // The bounds pointer is dereferenced, so this control cannot be created without bounds; its
    // skin line supplies them.
    InitLamp(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds)
    {
        // The handler captures this, so it must be removed before the lamp is destroyed. The test
        // checks that by looking at the listeners after the skin is cleared.
        registerPrefHandler("Glow", [this](const char* value) { heard.emplace_back(value); });
    }
    // The same name is used for the registered type, in the skin line and as the preference
    // section, and the four have to agree.
    const char* getTypeName() const override { return "InitLamp"; }
    std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const override
    {
        // The array is static because the returned span only points to it; a local array would be
        // gone when the caller reads it.
        static const HB_PreferenceHandlerRecord records[] = {{"InitLamp", "Glow", "dim", 0, 1}};
        return records;
    }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new InitLamp(viewMan, bounds); }
    std::vector<std::string> heard;
};
} // namespace

TEST_F(InitTest, TheSkinsControlsListenToTheirPreferencesUntilTheyGo)
{
    // Static storage lets the type record outlive the view manager it is registered with.
    static const HB_ControlTypeInfo lampType{"InitLamp", 10, 10, 0, InitLamp::create};
    const std::string scripts =
        writeScripts("LampSynth", "CONTROL type='InitLamp' name='Lamp' parent='root' bounds='0 0 10 10'\n");
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    // The type has to be registered before initialize(), as the skin line that names it is read
    // there.
    viewMan.getRegistry()->registerControlType(lampType, 0, kMenuOther);
    viewMan.setProcessDescription(initTestProduct("LampSynth", false));
    viewMan.getResources().setResourcePath(kResourceScripts, scripts);
    viewMan.initialize();

    auto* lamp = dynamic_cast<InitLamp*>(HB_GuiObject::findByName(viewMan.getRootControl(), "Lamp"));
    ASSERT_NE(lamp, nullptr);
    // Nobody has set this preference, so the value comes from the default in the lamp's own
    // record.
    EXPECT_STREQ(viewMan.getPreference("InitLamp", "Glow", 0), "dim");
    // registered before the editor announces itself, so the announcement applies the default
    EXPECT_EQ(lamp->heard, std::vector<std::string>{"dim"});
    // Notifying reaches the handler at once, so the new value is appended to the one heard at the
    // start.
    viewMan.setPreferenceAndNotify("InitLamp", "Glow", "bright", 0, 1, false);
    EXPECT_EQ(lamp->heard, (std::vector<std::string>{"dim", "bright"}));

    viewMan.clearSkin(); // the lamp goes with the skin
    // The preference itself outlives the lamp, and only its list of listeners is emptied. The lamp
    // pointer must not be used from here on.
    EXPECT_TRUE(viewMan.getPreferencesView()->findSetupPreference("InitLamp", "Glow", 0)->listeners.empty());
    // A handler still listed would be called here on a lamp that no longer exists, so this call
    // tests the removal in practice.
    viewMan.setPreferenceAndNotify("InitLamp", "Glow", "off", 0, 1, false);
    viewMan.beforeDelete();
}

TEST_F(InitTest, AnEditorThatFoundItsSkinCountsAsTheProductsInstallation)
{
    HB_ProcessDescription product = initTestProduct("CarrySynth", false);
    std::strcpy(product.manufacturer, "CarryMaker");
    viewcoretest::TableBridge bridge;
    {
        // The inner block ends this first editor before the second starts, so the result after it
        // belongs to a start without a skin.
        HB_ViewMan bare(&bridge, 0, nullptr);
        bare.setProcessDescription(product);
        bare.initialize();
        bare.beforeDelete();
    }
    EXPECT_FALSE(HB_AudioManPreferences::isInstallationComplete(product)) << "no skin, no data folders";
    const std::string scripts = writeScripts("CarrySynth", "COLOUR name='c' rgba='ff0000ff'\n");
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.setProcessDescription(product);
    viewMan.getResources().setResourcePath(kResourceScripts, scripts);
    viewMan.initialize();
    // The question is asked with the product alone, without a view manager. The answer turns true
    // only through the start that found its skin, as the folders are otherwise the same as before.
    EXPECT_TRUE(HB_AudioManPreferences::isInstallationComplete(product));
    viewMan.beforeDelete();
    HB_AudioManPreferences::declareBuiltInResources("CarrySynth", "");
}
