#include "Controls/Basic/HB_View_Button.h"

#include "Controls/Racks/HB_View_Pane.h"
#include "Files/HB_SpecialFolders.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Menus/HB_EditorCommands.h"
#include "ViewMan/Menus/HB_Menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{

HB_parameter integerParameter(const char* name, float maximum, float byDefault = 0.f)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, 0.f, maximum, byDefault);
    p.flags |= kParamFlagAutomatable;
    return p;
}

std::string buttonLine(const char* name, const char* bounds = "10 10 26 12")
{
    return std::string("CONTROL type='Button On-Off' name='") + name + "' parent='root' bounds='" + bounds + "'\n";
}

std::string bind(const char* control, const char* port, const char* parameter)
{
    return std::string("PARAMETER control='") + control + "' port='" + port + "' module='Osc1' parameter='" + parameter +
           "'\n";
}

std::string property(const char* control, const char* name, const char* value)
{
    return std::string("PROPERTY control='") + control + "' name='" + name + "' id='0' value='" + value + "'\n";
}

// The script lines the button writes of itself.
std::string writtenProperties(HB_ViewControl* control)
{
    std::FILE* file = std::tmpfile();
    control->outputProperties(file);
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

HB_View_Button* button(ViewTestRig& rig, const char* name)
{
    return rig.controlAs<HB_View_Button>(name);
}

TEST(Button, UnboundClicksToggleBetweenOffAndOn)
{
    ViewTestRig rig(buttonLine("B"), 60, 40);
    HB_View_Button* b = button(rig, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isOn());
    for (const float expected : {1.f, 0.f, 1.f})
    {
        rig.click("B");
        EXPECT_EQ(b->getButtonValue(), expected);
    }
}

TEST(Button, ClickGoesToOnValueUnlessAlreadyOn)
{
    struct Case
    {
        float value, onValue, sent;
    };
    // a value that is neither on nor the minimum goes to on
    for (const Case& c : {Case{2, 1, 1}, Case{1, 1, 0}, Case{0, 3, 3}, Case{3, 3, 0}})
    {
        SCOPED_TRACE(std::to_string(c.value) + " on " + std::to_string(c.onValue));
        ViewTestRig::Options options;
        options.parameters = [c](RigBridge& bridge) { bridge.add(integerParameter("Mode", 3), 1, c.value); };
        ViewTestRig rig(buttonLine("B") + bind("B", "Button Value", "Mode") +
                            property("B", "onValue", std::to_string(c.onValue).c_str()),
                        60, 40, options);
        rig.click("B");
        EXPECT_EQ(rig.lastSent("Mode"), c.sent);
    }
}

TEST(Button, MirrorPortIsSentFirstAndIgnoredFromTheEngine)
{
    ViewTestRig::Options options;
    options.parameters = [](RigBridge& bridge) {
        bridge.add(integerParameter("Main", 1), 1, 0.f);
        bridge.add(integerParameter("Copy", 1), 1, 0.f);
    };
    ViewTestRig rig(buttonLine("B") + bind("B", "Button Value", "Main") + bind("B", "Mirror Value", "Copy"), 60, 40,
                    options);
    rig.bridge().sent.clear();
    rig.click("B");
    const int32_t main = rig.bridge().indexOf("Main"), copy = rig.bridge().indexOf("Copy");
    ASSERT_EQ(rig.bridge().sent.size(), 2u);
    EXPECT_EQ(rig.bridge().sent[0], std::make_pair(copy, 1.f));
    EXPECT_EQ(rig.bridge().sent[1], std::make_pair(main, 1.f));

    HB_View_Button* b = button(rig, "B");
    const float zero = 0.f;
    b->setParameterValue(HB_View_Button::kPortMirror, &zero);
    EXPECT_EQ(b->getButtonValue(), 1.f);
}

TEST(Button, PushOnlyStaysOnForThreeTicksAfterThePress)
{
    struct Case
    {
        int ticksBeforeRelease;
        int ticksUntilOff; // after the release
    };
    for (const Case& c : {Case{0, 3}, Case{1, 2}, Case{3, 0}, Case{5, 0}})
    {
        SCOPED_TRACE(c.ticksBeforeRelease);
        ViewTestRig::Options options;
        options.parameters = [](RigBridge& bridge) { bridge.add(integerParameter("Trigger", 1), 1, 0.f); };
        ViewTestRig rig(buttonLine("B") + bind("B", "Button Value", "Trigger") + property("B", "PushOnly", "YES"), 60,
                        40, options);
        const vecT<float> at = rig.centerOf("B");
        rig.press(at);
        EXPECT_EQ(rig.lastSent("Trigger"), 1.f);
        rig.tick(c.ticksBeforeRelease);
        rig.release(at);
        for (int i = 0; i < c.ticksUntilOff; ++i)
        {
            EXPECT_EQ(rig.lastSent("Trigger"), 1.f) << "tick " << i;
            rig.tick();
        }
        EXPECT_EQ(rig.lastSent("Trigger"), 0.f);
    }
}

TEST(Button, SlaveSetsTheMastersParameterWithOneUndoStep)
{
    ViewTestRig::Options options;
    options.parameters = [](RigBridge& bridge) { bridge.add(integerParameter("Wave", 3), 1, 0.f); };
    std::string skin = buttonLine("Master", "10 10 26 12") + bind("Master", "Button Value", "Wave") +
                       property("Master", "isMaster", "1");
    for (const auto& [name, bounds, on] : {std::tuple{"Saw", "40 10 26 12", "1"}, std::tuple{"Square", "70 10 26 12", "2"},
                                           std::tuple{"Noise", "100 10 26 12", "2"}})
        skin += buttonLine(name, bounds) + property(name, "onValue", on) + property(name, "master", "Master");
    ViewTestRig rig(skin, 140, 40, options);
    ASSERT_EQ(button(rig, "Square")->getMaster(), button(rig, "Master"));

    rig.click("Square");
    EXPECT_EQ(rig.lastSent("Wave"), 2.f);
    EXPECT_EQ(rig.undoSteps(), std::vector<std::string>{"Change Parameter"});
    rig.paintAll();
    // every button of the group whose on value matches lights up
    for (const auto& [name, lit] : {std::pair{"Saw", false}, std::pair{"Square", true}, std::pair{"Noise", true}})
        EXPECT_EQ(button(rig, name)->getButtonValue() == button(rig, name)->getOnValue(), lit) << name;
}

TEST(Button, BlinkingAlternatesPhasesOfThePeriod)
{
    ViewTestRig rig(buttonLine("B") + property("B", "blinkFreq", "0.5"), 60, 40);
    HB_View_Button* b = button(rig, "B");
    uint64_t now = 10'000;
    b->clock = [&now] { return now; };
    std::vector<bool> phases;
    for (int step = 0; step < 6; ++step)
    {
        rig.tick();
        phases.push_back(b->isBlinkPhaseOn());
        now += 250;
    }
    // phases of 500 ms from 10 s: 20, 20, 21, 21, 22, 22
    EXPECT_EQ(phases, (std::vector<bool>{false, false, true, true, false, false}));
}

TEST(Button, BlinkTextStartsTheTimerUnlessItIsTheWrittenZero)
{
    for (const auto& [text, timer] : {std::pair{"0.0", true}, std::pair{"0.00", false}, std::pair{"0.5", true}})
    {
        ViewTestRig rig(buttonLine("B") + property("B", "blinkFreq", text), 60, 40);
        EXPECT_EQ(button(rig, "B")->isTimerActive(), timer) << text;
    }
}

TEST(Button, ScriptPropertiesReadAndWrite)
{
    ViewTestRig rig(buttonLine("B") + property("B", "ActionID", "756E646F") + property("B", "PushOnly", "yes") +
                        buttonLine("C", "40 10 26 12") + property("C", "PushOnly", "YES"),
                    80, 40);
    HB_View_Button* b = button(rig, "B");
    EXPECT_EQ(b->getCommand(), buttonCommand("undo"));
    EXPECT_FALSE(b->isPushOnly()); // only "Yes" and "YES" switch it on
    EXPECT_TRUE(button(rig, "C")->isPushOnly());
    const std::string written = writtenProperties(b);
    EXPECT_NE(written.find("name='ActionID' id='1' value='756E646F'"), std::string::npos) << written;
    EXPECT_NE(written.find("name='blinkFreq' id='0' value='0.00'"), std::string::npos) << written;
    EXPECT_EQ(written.find("PushOnly"), std::string::npos);
    EXPECT_NE(writtenProperties(button(rig, "C")).find("name='PushOnly' id='1' value='YES'"), std::string::npos);
}

TEST(Button, MissingPaneOrMasterIsReportedAndLeftUnset)
{
    testing::internal::CaptureStdout();
    ViewTestRig rig(buttonLine("B") + property("B", "clientpane", "Nowhere") + buttonLine("C", "40 10 26 12") +
                        property("C", "master", "B") + property("C", "clientpane", "B"),
                    80, 40);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WOOOPS... B wants clientpane Nowhere, but it doesn't exist...\n"), std::string::npos);
    // a button is no pane
    EXPECT_NE(out.find("WOOOPS... C wants clientpane B, but it doesn't exist...\n"), std::string::npos);
    EXPECT_EQ(button(rig, "B")->getClientPane(), nullptr);
    EXPECT_EQ(button(rig, "C")->getMaster(), button(rig, "B"));
    rig.click("B"); // works without them
    EXPECT_EQ(button(rig, "B")->getButtonValue(), 1.f);
}

TEST(Button, ClientPaneFollowsTheButton)
{
    ViewTestRig rig("CONTROL type='Pane' name='Drawer' parent='root' bounds='10 30 100 50'\n"
                    "PROPERTY control='Drawer' name='hideOnInit' id='0' value='YES'\n" +
                        buttonLine("Opener") + property("Opener", "clientpane", "Drawer"),
                    140, 100);
    HB_View_Button* b = button(rig, "Opener");
    auto* pane = rig.controlAs<HB_View_Pane>("Drawer");
    ASSERT_EQ(b->getClientPane(), pane);
    pane->setVisible(false);
    rig.paintAll(); // the button shows what the pane does
    EXPECT_EQ(b->getButtonValue(), 0.f);
    rig.click("Opener");
    EXPECT_TRUE(pane->isVisible(true));
    EXPECT_TRUE(pane->getPaneVisibleRequest());
    // without a parameter or a command the hint is the pane's caption numbered by the on value
    EXPECT_STREQ(rig.viewMan().getInfoDisplayRecord(1)->getValueText(), "Layer 2");
    rig.paintAll();
    EXPECT_EQ(b->getButtonValue(), 1.f);
    // hidden by other means: the timer resets the button
    pane->setVisible(false);
    rig.tick();
    EXPECT_EQ(b->getButtonValue(), 0.f);
    // and shown by other means (a menu's command): the timer lights it before any repaint
    pane->setVisible(true);
    rig.tick();
    EXPECT_EQ(b->getButtonValue(), 1.f);
    pane->setVisible(false);
    rig.tick();
    rig.click("Opener");
    rig.click("Opener");
    EXPECT_FALSE(pane->isVisible(true));
    EXPECT_FALSE(pane->getPaneVisibleRequest());
}

TEST(Button, ClientPaneOnALayerComesToTheFront)
{
    const std::string panes = "CONTROL type='Pane' name='Front' parent='root' bounds='10 30 100 50'\n"
                              "PROPERTY control='Front' name='Z Layer' id='0' value='5'\n"
                              "CONTROL type='Pane' name='Back' parent='root' bounds='20 40 100 50'\n"
                              "PROPERTY control='Back' name='Z Layer' id='0' value='5'\n"
                              "CONTROL type='Pane' name='Above' parent='root' bounds='30 50 100 50'\n"
                              "PROPERTY control='Above' name='Z Layer' id='0' value='9'\n";
    ViewTestRig rig(panes + buttonLine("Opener") + property("Opener", "clientpane", "Front"), 160, 120);
    rig.paintAll();
    const HB_ViewMan& vm = rig.viewMan();
    auto* front = rig.controlAs<HB_View_Pane>("Front");
    auto* back = rig.controlAs<HB_View_Pane>("Back");
    auto* above = rig.controlAs<HB_View_Pane>("Above");
    ASSERT_LT(vm.getLayers().findLayeredControl(front), vm.getLayers().findLayeredControl(back));
    front->setVisible(false);
    rig.paintAll();
    rig.click("Opener");
    // drawn after the other pane of its layer, still below the higher layer
    EXPECT_GT(vm.getLayers().findLayeredControl(front), vm.getLayers().findLayeredControl(back));
    EXPECT_LT(vm.getLayers().findLayeredControl(front), vm.getLayers().findLayeredControl(above));
    EXPECT_EQ(vm.getLayers().getLayeredControls().size(), 3u);
}

TEST(Button, SetCommandCutsLongTextsToTheField)
{
    ViewTestRig rig(buttonLine("B"), 60, 40);
    HB_View_Button* b = button(rig, "B");
    const std::string text(300, 'x');
    b->setCommand(buttonCommand("_lnk"), text.c_str(), false);
    EXPECT_EQ(std::string(b->getOnText()), std::string(HB_View_Button::kTextSize - 1, 'x'));
    EXPECT_EQ(std::string(b->getOffText()), std::string(b->getOnText()));
}

TEST(Button, StateIndexesOutsideTheRangeAreRefused)
{
    ViewTestRig::Options options;
    options.parameters = [](RigBridge& bridge) { bridge.add(integerParameter("Mode", 3, 2), 1, 0.f); };
    ViewTestRig rig(buttonLine("B") + bind("B", "Button Value", "Mode"), 60, 40, options);
    HB_View_Button* b = button(rig, "B");
    for (const auto& [index, value] : {std::pair{1, 3.f}, std::pair{2, 2.f}, std::pair{7, 2.f}, std::pair{-1, 2.f},
                                       std::pair{0, 0.f}})
    {
        b->setState(index);
        EXPECT_EQ(b->getButtonValue(), value) << index;
    }
    b->setState(1);
    EXPECT_TRUE(b->isOn());
}

TEST(Button, HintsOfCommandsAndLeavingKeepsOtherHints)
{
    ViewTestRig rig(buttonLine("B") + property("B", "ActionID", "756E646F"), 60, 40);
    HB_View_Button* b = button(rig, "B");
    b->mouseEnter({0, 0}, rig.centerOf("B"));
    HB_InfoDisplayRecord* record = rig.viewMan().getInfoDisplayRecord(1);
    EXPECT_STREQ(record->getValueText(), "Undo");
    record->setValueText("another control");
    b->mouseExit({0, 0}, {0, 0});
    EXPECT_STREQ(record->getValueText(), "another control");
}

TEST(ButtonMenus, ContextClickOnUndoWritesTheHistory)
{
    ViewTestRig rig(buttonLine("B") + property("B", "ActionID", "756E646F"), 60, 40);
    LogCapture log;
    rig.rightClick("B");
    const std::string text = log.text();
    const size_t head = text.find("=== UNDO HISTORY ==="), empty = text.find("Undo list is empty"),
                 end = text.find("====================\n", head);
    ASSERT_NE(head, std::string::npos) << text;
    EXPECT_LT(head, empty);
    EXPECT_LT(empty, end);
}

TEST(ButtonMenus, InformationMenuOffersBuildEntriesOnlyWithShift)
{
    ViewTestRig rig(buttonLine("Info") + property("Info", "ActionID", "5F776562"), 60, 40);
    HB_View_Button* b = button(rig, "Info");
    b->performContextMenu(rig.centerOf("Info"), 0);
    std::vector<std::string> plain = rig.menuItems();
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(plain.front(), "Copy Build Information");
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "User Guide"), 0);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "Install Soundset..."), 1);

    b->performContextMenu(rig.centerOf("Info"), HB_ViewControl::kModifierFine);
    const std::vector<std::string> shifted = rig.menuItems();
    ASSERT_GE(shifted.size(), 2u);
    EXPECT_EQ(shifted[0], "Copy Build Information");
    EXPECT_EQ(shifted[1], "Copy Commit Full SHA1");

    EXPECT_TRUE(std::regex_match(b->getBuildText(),
                                 std::regex("product: .* plugin: .* version: [0-9]+\\.[0-9]+\\.[0-9]+ "
                                            "branch: .+ hash: [0-9a-f]{10} \\([0-9a-f]{40}\\)")))
        << b->getBuildText();
}

TEST(ButtonMenus, UserGuideOnlyWhenOneGuideIsFound)
{
    ViewTestRig rig(buttonLine("Info") + property("Info", "ActionID", "5F776562"), 60, 40);
    HB_View_Button* b = button(rig, "Info");
    const HB_OptionalPath docs =
        SFindDirectoryForDefinition(kFolderDocumentation, kDomainUser, &rig.viewMan().getProcessDescription(), kCreateMissing);
    ASSERT_TRUE(docs);
    std::filesystem::create_directories(*docs);
    EXPECT_EQ(b->findUserGuide(), "");
    std::ofstream(*docs / "A user guide.pdf") << "x";
    EXPECT_EQ(b->findUserGuide(), (*docs / "A user guide.pdf").string());
    std::ofstream(*docs / "B user guide.pdf") << "x";
    EXPECT_EQ(b->findUserGuide(), ""); // two candidates
    const std::string named = std::string(rig.viewMan().getProcessDescription().sub) + " user guide.pdf";
    std::ofstream(*docs / named) << "x";
    EXPECT_EQ(b->findUserGuide(), (*docs / named).string());
    b->performContextMenu(rig.centerOf("Info"), 0);
    const std::vector<std::string> items = rig.menuItems();
    EXPECT_EQ(std::count(items.begin(), items.end(), "User Guide"), 1);
}

TEST(ButtonMenus, EditMenuChoicesSetPushOnlyAndCommand)
{
    ViewTestRig rig(buttonLine("B"), 60, 40);
    HB_View_Button* b = button(rig, "B");
    b->performEditMenu(rig.centerOf("B"), true);
    ASSERT_TRUE(rig.chooseMenu("Push Only"));
    EXPECT_TRUE(b->isPushOnly());
    const HB_EditorCommands::Record& record = HB_EditorCommands::getList().front();
    b->performEditMenu(rig.centerOf("B"), true);
    ASSERT_TRUE(rig.chooseMenu(record.name));
    EXPECT_EQ(b->getCommand(), record.code);
}

TEST(ButtonPicture, PhasesOfTheButton)
{
    const char colours[] = "COLOUR name='off' rgba='303840ff'\n"
                           "COLOUR name='on' rgba='d08020ff'\n"
                           "COLOUR name='ink' rgba='e0e0e0ff'\n"
                           "COLOUR name='inkOn' rgba='101010ff'\n"
                           "COLOUR name='edge' rgba='90a0b0ff'\n";
    std::string skin = colours;
    for (const auto& [name, bounds] : {std::pair{"Off", "10 10 40 16"}, std::pair{"On", "60 10 40 16"},
                                       std::pair{"Push", "110 10 40 16"}})
    {
        skin += buttonLine(name, bounds);
        const char* slots[] = {"off", "edge", "ink", "on", "inkOn"};
        for (int i = 0; i < 5; ++i)
            skin += std::string("PROPERTY control='") + name + "' name='colours' id='" + std::to_string(i) + "' value='" +
                    slots[i] + "'\n";
    }
    skin += property("Push", "PushOnly", "YES");
    ViewTestRig rig(skin, 160, 36);
    rig.click("On");
    rig.press(rig.centerOf("Push")); // held
    rig.expectImage("tests/data/HB_View/Controls/button-phases.png");
    rig.release(rig.centerOf("Push"));
}

} // namespace

namespace
{

TEST(Button, PerformanceMeterHasItsRunAndCloseButtons)
{
    ViewTestRig rig("", 720, 420);
    rig.viewMan().addPerformanceMeterPanel();
    auto* panel = rig.controlAs<HB_View_Pane>("*mpm* Back Panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(button(rig, "*mpm* Run Stop"), nullptr);
    HB_View_Button* close = button(rig, "*MPM* Close Button");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getClientPane(), panel);
    panel->setPaneVisible(true, HB_ViewControl::kAllLayers);
    rig.paintAll();
    rig.click("*MPM* Close Button");
    EXPECT_FALSE(panel->isVisible(true));
}

} // namespace

namespace
{

class PageAction : public View_ButtonAction
{
  public:
    PageAction(View_AbstractButtonActionProvider* provider, const char* name, int& runs)
        : View_ButtonAction(provider, name, false), mRuns(runs)
    {
    }
    void executeAction(View_ButtonActionClient*) override { ++mRuns; }

  private:
    int& mRuns;
};

// A control offering the action "next page".
class Pager : public viewcoretest::TestControl, public View_AbstractButtonActionProvider
{
  public:
    Pager(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds)
    {
        addButtonAction(new PageAction(this, "next page", runs));
    }
    const char* getTypeName() const override { return "Pager"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new Pager(viewMan, bounds); }
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    std::string getProviderName() override { return getName(); }
    std::string getProviderTypeName() override { return getTypeName(); }
    int runs = 0;
};

TEST(ButtonMenus, BoundTwiceRunsTwiceAndOneMenuChoiceUnbindsOne)
{
    ViewTestRig::Options options;
    options.controlTypes.push_back(HB_ControlTypeInfo{"Pager", 20, 20, 0, Pager::create});
    ViewTestRig rig("CONTROL type='Pager' name='Pages' parent='root' bounds='60 10 20 20'\n" + buttonLine("B") +
                        property("B", "buttonAction", "Pages->next page") +
                        property("B", "buttonAction", "Pages->next page"),
                    100, 40, options);
    auto* pager = rig.controlAs<Pager>("Pages");
    HB_View_Button* b = button(rig, "B");
    rig.click("B");
    EXPECT_EQ(pager->runs, 2);
    b->performEditMenu(rig.centerOf("B"), true);
    EXPECT_EQ(rig.menuItems("Button Actions"), std::vector<std::string>{"Pages:next page"});
    ASSERT_TRUE(rig.chooseMenu("Pages:next page", "Button Actions"));
    EXPECT_EQ(b->getBoundActions().size(), 1u);
    rig.click("B");
    EXPECT_EQ(pager->runs, 3);
    b->performEditMenu(rig.centerOf("B"), true);
    ASSERT_TRUE(rig.chooseMenu("Pages:next page", "Button Actions"));
    b->performEditMenu(rig.centerOf("B"), true);
    ASSERT_TRUE(rig.chooseMenu("Pages:next page", "Button Actions")); // bound again
    EXPECT_EQ(b->getBoundActions().size(), 1u);
    EXPECT_NE(writtenProperties(b).find("name='buttonAction' id='0' value='Pages->next page'"), std::string::npos);
}

TEST(ButtonMenus, TheBuiltEditMenuOffersWhatTheNativeOneDoes)
{
    ViewTestRig::Options options;
    options.controlTypes.push_back(HB_ControlTypeInfo{"Pager", 20, 20, 0, Pager::create});
    ViewTestRig rig("CONTROL type='Pager' name='Pages' parent='root' bounds='60 10 20 20'\n"
                    "CONTROL type='Pane' name='Two' parent='root' bounds='0 50 100 40'\n"
                    "PROPERTY control='Two' name='layer' id='0' value='Main'\n"
                    "PROPERTY control='Two' name='layer' id='1' value='Mod'\n"
                    "CONTROL type='Pane' name='One' parent='root' bounds='0 100 100 40'\n" +
                        buttonLine("B"),
                    120, 150, options);
    HB_View_Button* b = button(rig, "B");
    HB_ViewMan& vm = rig.viewMan();
    b->performEditMenu(rig.centerOf("B"), true);
    const std::vector<std::string> nativeActions = rig.menuItems("Button Actions");
    const auto choose = [&](const char* title, const char* submenu) {
        HB_Menu::Menu menu(&vm, 0);
        b->addEditMenuItems(&menu);
        vm.showMenuAt(rig.centerOf("B"), 0, menu);
        return rig.chooseMenu(title, submenu);
    };
    HB_Menu::Menu menu(&vm, 0);
    b->addEditMenuItems(&menu);
    vm.showMenuAt(rig.centerOf("B"), 0, menu);
    EXPECT_EQ(rig.menuItems("Button Actions"), nativeActions);
    // unlike the native form (any page container answers), a pane of one layer is not offered here
    EXPECT_EQ(rig.menuItems("Attach Pane"), std::vector<std::string>{"Two"});

    ASSERT_TRUE(choose("Push Only", nullptr));
    EXPECT_TRUE(b->isPushOnly());
    const HB_EditorCommands::Record& record = HB_EditorCommands::getList().back();
    ASSERT_TRUE(choose(record.name, nullptr));
    EXPECT_EQ(b->getCommand(), record.code);
    ASSERT_TRUE(choose("Two", "Attach Pane"));
    EXPECT_EQ(b->getClientPane(), rig.controlAs<HB_View_Pane>("Two"));
    ASSERT_TRUE(choose("Pages:next page", "Button Actions"));
    EXPECT_EQ(b->getBoundActions().size(), 1u);
    ASSERT_TRUE(choose("Pages:next page", "Button Actions"));
    EXPECT_TRUE(b->getBoundActions().empty());
}

} // namespace
