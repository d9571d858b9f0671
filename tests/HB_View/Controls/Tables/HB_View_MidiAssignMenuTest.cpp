/*
 * Tests the MIDI-assign table by clicking, dragging and ticking it in a scripted view, then
 * checking the assignment map behind it, the native menus it opens and the messages it sends.
 * MidiTableRig gives the view a bridge that records those messages, fills it with modules and
 * parameters, and creates the table only after the build kind is set. Rows go straight into the
 * map under its mutex, so adding them sends nothing and writes no file; a reload therefore empties
 * the table. Edits to an existing row change the map and send a message, while the add-row line
 * works on a pending assignment that is not in the map yet.
 */
#include "Controls/Tables/HB_View_MidiAssignMenu.h"

#include "Controls/Tables/MidiAssignMenuColumns.h"
#include "Core/Params/HB_ConstantTables.h"
#include "Model/HB_ModuleInfo.h"
#include "Preferences/HB_PreferencesView.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{

// The rig's parameter table that keeps the InterCom texts the editor sent.
class InterComBridge : public RigBridge
{
  public:
    void sendInterComMessage(const char* addressee, const char* subject, const char* data) override
    {
        // The texts are copied into strings, so a record stays valid after the caller's buffers
        // are gone. They are kept in the order of sending.
        texts.push_back({addressee, subject, data});
    }
    struct Text
    {
        std::string addressee, subject, data;
    };
    std::vector<Text> texts;
};

void nameModule(HB_View_Interface& bridge, int32_t module, const char* longName)
{
    // strncpy fills the rest of the field with zeros, so a shorter name leaves nothing of a longer
    // one behind. The constructor below relies on this when it names module 1 twice.
    std::strncpy(bridge.getModuleInfo(module)->longName, longName, sizeof(HB_ModuleInfo::longName) - 1);
}

// The MIDI-assign table "M" over parameters of the modules listed (module long names).
struct MidiTableRig
{
    explicit MidiTableRig(const std::vector<std::string>& modules, bool synth = true,
                          const std::string& lines = "")
    {
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // The list is captured by value, so the function does not depend on the constructor's
        // argument. Parameters are numbered in the order they are added: module i of the list gets
        // 2i for Cutoff and 2i + 1 for Resonance. For {"Osc2", "Osc1"}, parameter 1 is Osc2's
        // Resonance and parameter 2 is Osc1's Cutoff.
        options.parameters = [modules](RigBridge& b)
        {
            nameModule(b, 0, "Main");
            nameModule(b, 1, "Osc1");
            for (size_t i = 0; i < modules.size(); ++i)
            {
                // The bridge already has modules 0 and 1, so the first name in the list only
                // renames module 1. Later ones have to be added and get the numbers from 2 up.
                const int32_t module = i == 0 ? 1 : int32_t(i + 1);
                if (i > 0)
                {
                    b.addModule(modules[i].c_str());
                    nameModule(b, module, modules[i].c_str());
                }
                else
                    nameModule(b, 1, modules[0].c_str());
                b.add(HB_parameter("Cut", "Cutoff", k_float, kUnitGeneric, 0.f, 1.f, 0.5f), module, 0.5f);
                b.add(HB_parameter("Res", "Resonance", k_float, kUnitGeneric, 0.f, 1.f, 0.f), module, 0.f);
            }
            // These two come after the modules' own parameters, so they don't shift the numbers
            // above. One is a meter and the other has equal minimum and maximum; both must be left
            // out of the learnable parameters.
            b.add(HB_parameter("Meter", "Meter", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
            b.add(HB_parameter("Flat", "Flat", k_float, kUnitGeneric, 1.f, 1.f, 1.f), 1, 1.f);
        };
        rig = std::make_unique<ViewTestRig>("", 600, 230, options);
        // the build's kind is known before the editor's controls are made
        HB_ProcessDescription description = rig->viewMan().getProcessDescription();
        description.isSynth = synth;
        rig->viewMan().setProcessDescription(description);
        rig->read("CONTROL type='MidiAssignMenu' name='M' parent='root' bounds='5 5 540 200'\n"
                  "PROPERTY control='M' name='maxDisplayedRows' id='0' value='6'\n"
                  "PROPERTY control='M' name='offsetXRowIndex' id='0' value='45'\n"
                  "PROPERTY control='M' name='headerOffsetY' id='0' value='16'\n"
                  "PROPERTY control='M' name='rowHeightFactor' id='0' value='1.6'\n"
                  "PROPERTY control='M' name='widthParamName' id='0' value='150'\n"
                  "PROPERTY control='M' name='widthChannel' id='0' value='50'\n"
                  "PROPERTY control='M' name='widthControllerNr' id='0' value='60'\n"
                  "PROPERTY control='M' name='widthMode' id='0' value='70'\n"
                  "PROPERTY control='M' name='widthResolution' id='0' value='100'\n" +
                  lines);
        table = rig->controlAs<HB_View_MidiAssignMenu>("M");
        map = table->getMap();
        // The map is emptied so that a test starts from no rows whatever the table loaded when it
        // was made. The lock is held to the end of the constructor.
        std::lock_guard lock(map->getMutex());
        map->setNumberOfMIDIassigns(0);
    }
    void addRows(std::initializer_list<MidiAssign> rows)
    {
        // One lock covers the whole batch. The rows get the next free indexes in list order, which
        // are the lines the tests click and the indexes the messages carry.
        std::lock_guard lock(map->getMutex());
        for (const MidiAssign& row : rows)
            map->addAssign(row);
    }
    vecT<float> cell(int column, int line)
    {
        const AbstractTableColumn* c = table->getColumns()[size_t(column)];
        return {table->getBounds().x + c->getX() + c->getWidth() / 2.f,
                table->getBounds().y + table->getHeaderOffsetY() + float(line) * table->getRowPitch() +
                    table->getRowHeight() / 2.f};
    }
    std::vector<InterComBridge::Text> sent(const std::string& subject) const
    {
        std::vector<InterComBridge::Text> found;
        for (const auto& t : bridge.texts)
            if (t.subject == subject) found.push_back(t);
        return found;
    }

    // The bridge is declared before the rig that holds a pointer to it. Members are destroyed in
    // reverse order, so the view goes first and the bridge is still there while it does.
    InterComBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_MidiAssignMenu* table = nullptr;
    MidiAssignMap* map = nullptr;
};

MidiAssign midiRow(uint8_t channel, uint8_t controller, int32_t parameter, uint8_t mode = kAssignModeNormal,
                   uint8_t type = kControllerContinuous7bit)
{
    // Starts from zeroed fields, so anything not set here is the same in each row and the text
    // made by formatAssign can be compared. Channels count from 1, and the parameter is the
    // bridge's index.
    MidiAssign a{};
    a.channel = channel;
    a.controller = controller;
    a.parameter = parameter;
    a.mode = mode;
    a.type = type;
    return a;
}

int countSubmenus(const HB_ViewMan& viewMan)
{
    int n = 0;
    // Menu entries are numbered from 1, so the loop runs up to and including the count.
    for (int32_t i = 1; i <= viewMan.getNativeMenuCount(); ++i)
        n += (viewMan.getNativeMenuEntry(i)->flags & kNativeMenuSubMenu) != 0;
    return n;
}

} // namespace

TEST(HB_View_MidiAssignMenu, ModuleNamesSortNumberedFamiliesByNumber)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    // Plain text order would put Osc10 before Osc2, since '1' sorts before '2'; here the number at
    // the end decides within a family. Two equal names must give false both ways, which std::sort
    // requires of a comparison.
    const Case cases[] = {{"Osc1", "Osc10", true},    {"Osc2", "Osc10", true}, {"Osc10", "Osc2", false},
                          {"VCF1", "VCF2", true},     {"LFO2", "LFO10", true}, {"Env1", "Filter1", true},
                          {"Filter1", "Env1", false}, {"", "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(midiModuleNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;

    // The modules are given in the wrong order on purpose. Main is also a module of the bridge but
    // has no parameters, so it does not appear among the names.
    MidiTableRig t({"Osc10", "Osc2", "Osc1"});
    EXPECT_EQ(t.table->getModuleNames(), (std::vector<std::string>{"Osc1", "Osc2", "Osc10"}));
    // meters and parameters without a range are not learnable
    for (const HB_parameter* p : t.table->getLearnableParameters())
    {
        EXPECT_STRNE(p->longName, "Meter");
        EXPECT_STRNE(p->longName, "Flat");
    }
}

TEST(HB_View_MidiAssignMenu, ParameterMenuListsModulesInSubmenusUnlessThereIsOne)
{
    MidiTableRig many({"Osc2", "Osc1"});
    many.addRows({midiRow(1, 7, 1)});
    many.rig->clickAt(many.cell(HB_View_MidiAssignMenu::kColumnParameter, 0));
    EXPECT_EQ(countSubmenus(many.rig->viewMan()), 2);
    EXPECT_EQ(many.rig->menuItems("Osc1"), (std::vector<std::string>{"Cutoff", "Resonance"}));
    EXPECT_EQ(many.table->parameterText(midiRow(1, 7, 2)), "Osc1:Cutoff");
    // Both submenus contain a Cutoff, so the choice names the submenu too. It picks parameter 2,
    // the first one of the second module, and replaces the row's 1.
    ASSERT_TRUE(many.rig->chooseMenu("Cutoff", "Osc1"));
    EXPECT_EQ(many.map->getAssigns()[0].parameter, 2);
    ASSERT_EQ(many.sent("SINGLE_MIDI_ASSIGN_CHANGED").size(), 1u);
}

TEST(HB_View_MidiAssignMenu, OneModulesParametersGoWithoutSubmenusOrModuleNames)
{
    MidiTableRig one({"Osc1"});
    ASSERT_EQ(one.table->getModuleNames(), (std::vector<std::string>{"Osc1"}));
    one.addRows({midiRow(1, 7, 0)});
    EXPECT_EQ(one.table->parameterText(midiRow(1, 7, 1)), "Resonance");
    one.rig->clickAt(one.cell(HB_View_MidiAssignMenu::kColumnParameter, 0));
    EXPECT_EQ(countSubmenus(one.rig->viewMan()), 0);
    // With one module the parameters stand at the top level, followed by the two entries for the
    // last clicked control.
    EXPECT_EQ(one.rig->menuItems(), (std::vector<std::string>{"Cutoff", "Resonance", "Last Clicked Control",
                                                              "Last Clicked Control Fine"}));
}

TEST(HB_View_MidiAssignMenu, LastClickedOnTheAddRowLineAddsAnAssignmentInModeSelected)
{
    MidiTableRig t({"Osc1"});
    t.addRows({midiRow(1, 7, 0)});
    t.rig->clickAt(t.cell(HB_View_MidiAssignMenu::kColumnParameter, 0)); // selects row 0 first
    t.table->setShowAddRow(true);
    t.rig->clickAt(t.cell(HB_View_MidiAssignMenu::kColumnParameter, 1));
    ASSERT_TRUE(t.rig->chooseMenu("Last Clicked Control"));
    const auto added = t.sent("ADD_MIDI_ASSIGN");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].addressee, "Preferences");
    // Channel 1 and controller 1 are what the pending line starts with. Row 0 has controller 7, so
    // the message shows that nothing was taken over from the selected row.
    MidiAssign expected = midiRow(1, 1, 0, kAssignModeSelected);
    EXPECT_EQ(added[0].data, MidiAssignMap::formatAssign(expected, &t.bridge));
    EXPECT_FALSE(t.table->getShowAddRow());
    EXPECT_EQ(t.table->getPendingAssign().mode, kAssignModeNormal) << "the next line starts in mode normal";
}

TEST(HB_View_MidiAssignMenu, ChannelDragsSendOneChangeAtMouseUp)
{
    MidiTableRig t({"Osc1"});
    t.addRows({midiRow(1, 7, 0), midiRow(2, 8, 1)});
    const vecT<float> start = t.cell(HB_View_MidiAssignMenu::kColumnChannel, 1);
    // Press, moves and release are sent separately so that the state can be checked while the
    // button is still down. Three moves of 9 pixels are one step each, which takes the channel
    // from 2 to 5.
    t.rig->press(start);
    for (int step = 1; step <= 3; ++step)
        t.rig->moveTo({start.x, start.y - 9.f * float(step)});
    EXPECT_EQ(t.map->getAssigns()[1].channel, 5);
    EXPECT_TRUE(t.sent("SINGLE_MIDI_ASSIGN_CHANGED").empty()) << "nothing before mouse-up";
    t.rig->release({start.x, start.y - 27.f});
    const auto changed = t.sent("SINGLE_MIDI_ASSIGN_CHANGED");
    ASSERT_EQ(changed.size(), 1u);
    // The message is the row's index, an arrow and the new assignment, so the receiver learns
    // which entry to replace.
    EXPECT_EQ(changed[0].data, "1->" + MidiAssignMap::formatAssign(t.map->getAssigns()[1], &t.bridge));

    t.table->setShowAddRow(true);
    t.rig->dragFromTo(t.cell(HB_View_MidiAssignMenu::kColumnChannel, 2),
                      {start.x, t.cell(HB_View_MidiAssignMenu::kColumnChannel, 2).y - 40.f});
    EXPECT_EQ(t.table->getPendingAssign().channel, 5) << "the add-row line composes";
    EXPECT_EQ(t.sent("SINGLE_MIDI_ASSIGN_CHANGED").size(), 1u) << "and sends nothing";
}

TEST(HB_View_MidiAssignMenu, ChannelAndControllerDragsStepPerEightAndAHalfUnits)
{
    MidiTableRig t({"Osc1"});
    t.addRows({midiRow(16, 1, 0), midiRow(5, 127, 0)});
    // The columns hand out their interaction as a general type; the casts are right only as long
    // as these columns keep these interaction types.
    auto* channel = static_cast<MidiAssignMenu_ChannelInteraction*>(
        t.table->getColumns()[HB_View_MidiAssignMenu::kColumnChannel]->getInteraction());
    auto* controller = static_cast<MidiAssignMenu_ControllerInteraction*>(
        t.table->getColumns()[HB_View_MidiAssignMenu::kColumnController]->getInteraction());
    struct Case
    {
        const char* name;
        DragIntValueInteraction* interaction;
        int32_t row;
        float dy;
        int32_t expected;
    };
    // The cases share two rows and run in order. In row 1 the channel stays at 5 after 8 units,
    // goes to 6 after 9, and the 200 units downward, 23 steps, stop at 1. Channels end at 16 and
    // controllers at 127, so dragging up from there changes nothing.
    const Case cases[] = {
        {"channel 16 upward", channel, 0, -40.f, 16},
        {"8 units", channel, 1, -8.f, 5},
        {"9 units", channel, 1, -9.f, 6},
        {"channel down to 1", channel, 1, 200.f, 1},
        {"controller 127 upward", controller, 1, -40.f, 127},
        {"controller down", controller, 1, 9.f, 126},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const vecT<float> p{};
        c.interaction->mouseDown(&p, 0, c.row);
        c.interaction->onMouseDrag(&p, {0.f, c.dy});
        c.interaction->mouseUp(&p);
        EXPECT_EQ(c.interaction->getValue(c.row), c.expected);
    }
}

TEST(HB_View_MidiAssignMenu, ControllerCellsNameFourteenBitPairs)
{
    MidiTableRig t({"Osc1"});
    t.addRows({midiRow(1, 7, 0, kAssignModeNormal, kControllerContinuous14bit),
               midiRow(1, 0, 0, kAssignModeNormal, kControllerContinuous14bit),
               midiRow(1, 7, 0, kAssignModeNormal, kControllerContinuous7bit),
               midiRow(1, 40, 0, kAssignModeNormal, kControllerContinuous14bit)});
    auto* controller = static_cast<MidiAssignMenu_ControllerInteraction*>(
        t.table->getColumns()[HB_View_MidiAssignMenu::kColumnController]->getInteraction());
    // In MIDI a 14-bit controller from 0 to 31 sends its fine part on the number 32 higher, hence
    // 7 with 39 and 0 with 32. Controller 40 has no such partner and shows its plain number even
    // when its type is 14 bit, as does 7 when it is 7 bit.
    const char* expected[] = {"07+39", "00+32", "7", "40"};
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_STREQ(kMidiControllerNumberNames[controller->getDisplayIndex(row)], expected[row]) << row;
    // Four rows are in the map, so index 4 reads the pending assignment. The line need not be
    // shown for that.
    t.table->getPendingAssign().type = kControllerContinuous14bit;
    t.table->getPendingAssign().controller = 5;
    EXPECT_STREQ(kMidiControllerNumberNames[controller->getDisplayIndex(4)], "05+37") << "the add-row line";
}

TEST(HB_View_MidiAssignMenu, DeletingARowSendsItsIndexAndDropsTheLastEntryUntilTheReload)
{
    MidiTableRig t({"Osc1"});
    t.addRows({midiRow(1, 1, 0), midiRow(1, 2, 0), midiRow(1, 3, 0), midiRow(1, 4, 0), midiRow(1, 5, 0)});
    t.rig->clickAt(t.cell(HB_View_MidiAssignMenu::kColumnDelete, 3));
    const auto deleted = t.sent("SINGLE_MIDI_ASSIGN_DELETED");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].data, "3");
    EXPECT_EQ(t.table->getNumRows(), 4);
    // Only the count has shrunk: index 3 still holds controller 4, the row that was deleted, and
    // controller 5 is gone for now. The map is right again once it has been reloaded, so nothing
    // should rely on its contents in between.
    EXPECT_EQ(t.map->getAssigns()[3].controller, 4);
    EXPECT_EQ(t.table->getSelectedRow(), -1);

    t.table->setShowAddRow(true);
    t.rig->clickAt(t.cell(HB_View_MidiAssignMenu::kColumnDelete, 4));
    EXPECT_FALSE(t.table->getShowAddRow());
    EXPECT_EQ(t.sent("SINGLE_MIDI_ASSIGN_DELETED").size(), 1u) << "the add-row line's trigger sends nothing";
}

TEST(HB_View_MidiAssignMenu, ModeMenuOffersTheBuildsModes)
{
    struct Case
    {
        const char* name;
        bool synth;
        uint8_t rowMode;
        std::vector<std::string> items;
    };
    // Octaves and semitone are offered for an instrument only. A row in a last-clicked mode gets
    // that one mode as its whole menu, so it can't be switched to a mode meant for a fixed
    // parameter.
    const Case cases[] = {
        {"instrument", true, kAssignModeNormal, {"normal", "integer", "fine", "octaves", "semitone"}},
        {"effect", false, kAssignModeNormal, {"normal", "integer", "fine"}},
        {"last clicked fine", true, kAssignModeFineSelected, {"fineSelected"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiTableRig t({"Osc1"}, c.synth);
        t.addRows({midiRow(1, 1, 0, c.rowMode)});
        t.rig->clickAt(t.cell(HB_View_MidiAssignMenu::kColumnMode, 0));
        EXPECT_EQ(t.rig->menuItems(), c.items);
    }
}

TEST(HB_View_MidiAssignMenu, TheChangeCountIsPolledEvery25TicksAndAnUnchangedCountReloadsNothing)
{
    MidiTableRig t({"Osc1"});
    t.addRows({midiRow(1, 1, 0)});
    // The row count is the sign of a reload here: the rows exist only in memory, so reading the
    // file empties the table. After 24 ticks the row is still there, and the 25th makes the first
    // poll, which finds a count the table has not seen.
    t.rig->tick(24);
    EXPECT_EQ(t.table->getNumRows(), 1) << "no poll yet";
    t.rig->tick(1);
    EXPECT_EQ(t.table->getLastChangeCount(), int32_t(MidiAssignMap::getChangeCount()));
    EXPECT_EQ(t.table->getNumRows(), 0) << "reloaded from the file, which the test has not written";
    t.addRows({midiRow(1, 2, 0)});
    // Fifty ticks hold two polls, so the row survives two comparisons with the same count.
    t.rig->tick(50);
    EXPECT_EQ(t.table->getNumRows(), 1) << "the same count reloads nothing";

    LogCapture log;
    // A message with the count already known reloads nothing, and one that is not a number is
    // logged and ignored. A new number reloads at once, without waiting for a poll, and is kept as
    // the last count.
    t.table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", std::to_string(t.table->getLastChangeCount()).c_str());
    EXPECT_EQ(t.table->getNumRows(), 1);
    t.table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "count?");
    EXPECT_TRUE(log.contains("format error.. will not do anything"));
    EXPECT_EQ(t.table->getNumRows(), 1);
    t.table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "987654");
    EXPECT_EQ(t.table->getNumRows(), 0);
    EXPECT_EQ(t.table->getLastChangeCount(), 987654);
}

// Hidden, the menu neither polls nor reloads, whatever the ticks; the tick that shows it again
// checks the change count, so it shows the map as it stands now.
TEST(HB_View_MidiAssignMenu, AHiddenMenuRestsAndChecksTheChangeCountInTheTickThatShowsIt)
{
    MidiTableRig t({"Osc1"});
    t.addRows({midiRow(1, 1, 0)});
    t.rig->tick(3);
    t.table->setVisible(false);
    // With the three ticks before, this passes the 25th and the 50th tick, where a visible menu
    // would have polled. The count stays at -1, its value before the first poll.
    t.rig->tick(61);
    EXPECT_EQ(t.table->getNumRows(), 1) << "not reloaded while hidden";
    EXPECT_EQ(t.table->getLastChangeCount(), -1);
    t.table->setVisible(true);
    // This is tick 65 in all, not a multiple of 25, so the reload comes from showing the menu and
    // not from the regular poll.
    t.rig->tick(1);
    EXPECT_EQ(t.table->getLastChangeCount(), int32_t(MidiAssignMap::getChangeCount()));
    EXPECT_EQ(t.table->getNumRows(), 0) << "reloaded from the file in the tick that shows it";
    t.addRows({midiRow(1, 2, 0)});
    t.rig->tick(50);
    EXPECT_EQ(t.table->getNumRows(), 1) << "shown, the same count reloads nothing";
}

TEST(HB_View_MidiAssignMenu, RowsDrawWithPlaceholdersForValuesOutsideTheTables)
{
    MidiTableRig t({"Osc1"}, true,
                   "COLOUR name='cellFrame' rgba='8090a0ff'\n"
                   "PROPERTY control='M' name='colours' id='1' value='cellFrame'\n");
    // The last two rows carry values beyond the lists: channels run from 1 to 16, controllers from
    // 0 to 127, and this bridge has neither a parameter -5 nor a 999. Five rows and the add-row
    // line just fill the six lines, so one picture shows them all.
    t.addRows({midiRow(1, 7, 0, kAssignModeNormal, kControllerContinuous14bit), midiRow(16, 74, 1),
               midiRow(2, 1, 0, kAssignModeFineSelected),
               // as a damaged assign file may hold them: no channel, no controller, no parameter
               midiRow(0, 200, -5), midiRow(17, 0, 999)});
    t.table->setShowAddRow(true);
    t.rig->paintAll();
    t.rig->expectImage("tests/data/HB_View/Tables/midi-assign.png");
}

TEST(HB_View_MidiAssignMenu, ControllerDefaultsComeOnlyFromIndexesInTheNameList)
{
    // Declared before the rig, which keeps a pointer to it, so that it is destroyed after the rig.
    InterComBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [](RigBridge& b)
    {
        // The parameters' values, 2 and 400, are used as indexes into the controller name list.
        // The range goes up to 500 so that 400 is a legal value for the parameter although the
        // list has no such entry.
        b.add(HB_parameter("CtrlA", "Control A", k_int, kUnitGeneric, 0.f, 500.f, 0.f), 0, 2.f);
        b.add(HB_parameter("CtrlB", "Control B", k_int, kUnitGeneric, 0.f, 500.f, 0.f), 0, 400.f);
    };
    ViewTestRig rig("CONTROL type='MidiAssignMenu' name='M' parent='root'\n", 500, 200, options);
    LogCapture log;
    std::vector<View_ButtonAction*> actions;
    rig.controlAs<HB_View_MidiAssignMenu>("M")->getButtonActions(actions);
    ASSERT_EQ(actions.size(), 1u);
    // Giving the action its own name again must leave the full name with a single
    // 'MidiAssignMenu:' in front.
    actions[0]->setName(actions[0]->getName());
    EXPECT_EQ(actions[0]->getFullName(), "MidiAssignMenu:Control A/B make default");
    actions[0]->executeAction(nullptr);
    // Control A's value 2 is stored as the text of entry 2, not as a number. Control B has no
    // entry to store, and the action logs that instead of reading past the list.
    EXPECT_STREQ(rig.viewMan().getPreference("AudioPrefs", "Control A Default", 0),
                 buildControllerNameList()[2].data());
    EXPECT_TRUE(log.contains("CtrlB holds no controller"));
}
