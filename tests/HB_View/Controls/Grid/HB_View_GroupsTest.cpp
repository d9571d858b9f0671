/*
 * Checks how the groups control keeps four named lists of module names in step with the grid's
 * selection and stores them as a CBOR record in a parameter block. GroupsRig builds both controls
 * from one skin; its deliver() plays the engine, putting a record at the start of the block and
 * its length in the last four bytes before handing it over. What the control writes back lands in
 * the same block, which store() exposes. Modules have to be delivered and the rig initialised
 * before anything is selected, which the constructor sees to.
 */
#include "Controls/Grid/GridTestRig.h"

#include "Controls/Grid/HB_View_Groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using gridtest::GridRig;
using gridtest::GridRigOptions;
using gridtest::makeBlock;
using HB_View_Groups::Group;

namespace
{

constexpr uint32_t kGroupsOn = 0x1;

GridRigOptions groupsOptions()
{
    GridRigOptions o;
    o.width = 600;
    o.height = 300;
    // Groups of several modules need more than one module selected at a time.
    o.properties = "PROPERTY control='Grid' name='Multiselection' id='0' value='YES'\n";
    // Four panes stand for the stored groups and GroupTmp for a selection not stored yet. The last
    // line names this control as the grid's clientGroups, which ties the two together for the
    // tests that select or remove modules in the grid.
    o.extraSkin = "CONTROL type='Groups' name='Groups' parent='root' bounds='220 0 300 300'\n"
                  "PROPERTY control='Groups' name='Direction' id='0' value='Vertical'\n"
                  "PARAMETER control='Groups' port='Groups Description' module='Grid' parameter='GStore'\n"
                  "CONTROL type='Pane' name='Group1' parent='Groups' bounds='0 0 100 20'\n"
                  "CONTROL type='Pane' name='Group2' parent='Groups' bounds='0 0 100 20'\n"
                  "CONTROL type='Pane' name='Group3' parent='Groups' bounds='0 0 100 20'\n"
                  "CONTROL type='Pane' name='Group4' parent='Groups' bounds='0 0 100 20'\n"
                  "CONTROL type='Pane' name='GroupTmp' parent='Groups' bounds='0 0 100 20'\n"
                  "CONTROL type='Button On-Off' name='GroupTmpButton' parent='GroupTmp' bounds='0 0 20 20'\n"
                  "CONTROL type='Button On-Off' name='Group1Button' parent='Group1' bounds='0 0 20 20'\n"
                  "PROPERTY control='Grid' name='clientGroups' id='1' value='Groups'\n";
    return o;
}

struct GroupsRig
{
    GroupsRig() : g(groupsOptions())
    {
        groups = g.rig->controlAs<HB_View_Groups::Control>("Groups");
        g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kGroupsOn}, {0, 1, "Osc2", kGroupsOn}, {1, 0, "Filter1", kGroupsOn},
                                   {1, 1, "Delay1", kGroupsOn}}));
        g.initialise();
    }
    std::vector<uint8_t>& store() { return g.bridge.blocks[g.groupsIndex]; }
    // The engine hands the view a record of these CBOR bytes with this stored length.
    void deliver(const std::vector<uint8_t>& cbor, int32_t length)
    {
        std::vector<uint8_t>& block = store();
        // Clears the whole block, so that a short record is not followed by the rest of a longer
        // one.
        std::fill(block.begin(), block.end(), 0);
        // Copies without a bound check: cbor has to leave the last four bytes of the block free,
        // or the length written next overwrites its end.
        std::copy(cbor.begin(), cbor.end(), block.begin());
        std::memcpy(block.data() + block.size() - 4, &length, 4);
        groups->setParameterValue(0, block.data());
    }
    void select(std::initializer_list<const char*> names)
    {
        bool first = true;
        for (const char* name : names)
        {
            // The first name replaces the selection and the others extend it, so the selection
            // ends up in the order the names are given. That order counts when it is compared with
            // a group.
            g.grid->selectModuleAt(g.grid->coordOf(name), name, !first, false);
            first = false;
        }
    }
    std::vector<std::string> members()
    {
        std::vector<std::string> names;
        for (HB_ViewControl* m : groups->getMembers()) names.emplace_back(m->getName());
        return names;
    }
    GridRig g;
    HB_View_Groups::Control* groups = nullptr;
};

} // namespace

TEST(HB_View_Groups, NoGroupsStoreAnArrayOfNullsAndTheLengthAtTheEnd)
{
    const std::vector<Group> empty(4);
    const auto block = HB_View_Groups::Control::encodeRecord(empty, 4096);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 4096u);
    const std::vector<uint8_t> head(block->begin(), block->begin() + 5);
    // In CBOR 0x84 opens an array of four and 0xF6 is null, so the record takes 1 + 4 = 5 bytes.
    // That 5 is the length in the tail, lowest byte first.
    EXPECT_EQ(head, (std::vector<uint8_t>{0x84, 0xF6, 0xF6, 0xF6, 0xF6}));
    EXPECT_TRUE(std::all_of(block->begin() + 5, block->end() - 4, [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t> tail(block->end() - 4, block->end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x00}));
    LogCapture log;
    EXPECT_FALSE(HB_View_Groups::Control::encodeRecord(empty, 3)) << "no room for the length: nothing written";
    // Five bytes of record and four of length need nine, so a block of eight is one short.
    EXPECT_FALSE(HB_View_Groups::Control::encodeRecord(empty, 8));
    EXPECT_TRUE(log.contains("HB_View_Groups::Control::groupsToAudioMan(): data too large, will not store"));
}

TEST(HB_View_Groups, StoringTheSelectionMakesUniqueNamesAndARecordThatReadsBack)
{
    GroupsRig r;
    const char* expected[] = {"New Group", "New Group 1", "New Group 2"};
    const std::vector<std::vector<const char*>> selections = {{"Osc1"}, {"Osc2", "Filter1"}, {"Delay1"}};
    for (size_t i = 0; i < selections.size(); ++i)
    {
        bool first = true;
        for (const char* name : selections[i])
        {
            r.g.grid->selectModuleAt(r.g.grid->coordOf(name), name, !first, false);
            first = false;
        }
        ASSERT_FALSE(r.groups->getTemporaryGroup().elements.empty()) << i;
        EXPECT_EQ(r.members().back(), "GroupTmp");
        vecT<float> p{1.f, 1.f};
        // A click on the temporary pane's button stores the selection in the next free slot, so
        // round i fills slot i. A name already taken gets the next number: New Group, then New
        // Group 1, then New Group 2.
        const uint32_t answer = r.groups->menuDelegate_performMenu(r.g.rig->control("GroupTmpButton"), &p, 0);
        // Masked, because the answer may carry other bits beside kHandled.
        EXPECT_EQ(answer & HB_View_MenuDelegate::kHandled, HB_View_MenuDelegate::kHandled);
        EXPECT_EQ(r.groups->getGroups()[i].name, expected[i]);
    }
    // clicking a stored group selects its modules; clicking it again clears the selection
    vecT<float> p{1.f, 1.f};
    // Empties the selection left by the last round, so the first click below is seen to select and
    // the second to clear.
    r.g.grid->deselectModule("Delay1");
    r.groups->menuDelegate_performMenu(r.g.rig->control("Group1Button"), &p, 0);
    EXPECT_EQ(r.g.grid->getSelection(), (std::vector<std::string>{"Osc1"}));
    r.groups->menuDelegate_performMenu(r.g.rig->control("Group1Button"), &p, 0);
    EXPECT_TRUE(r.g.grid->getSelection().empty());
    // a stored record comes back whole into a fresh view
    GroupsRig other;
    // This view has stored nothing itself, so the groups it shows can come from r's record alone.
    other.groups->setParameterValue(0, r.store().data());
    EXPECT_EQ(other.groups->getGroups()[1].elements, (std::vector<std::string>{"Osc2", "Filter1"}));
    EXPECT_EQ(other.groups->getGroups()[3].elements.size(), 0u);
}

TEST(HB_View_Groups, ASelectionEqualToAGroupShowsNoTemporaryPane)
{
    GroupsRig r;
    r.select({"Osc1", "Osc2"});
    r.groups->updateGroupToSelection(0);
    EXPECT_EQ(r.members(), (std::vector<std::string>{"Group1"}));
    r.select({"Osc2", "Osc1"});
    EXPECT_EQ(r.members(), (std::vector<std::string>{"Group1", "GroupTmp"})) << "another order is another selection";
}

TEST(HB_View_Groups, RecordsAreReadStrictlyWithinTheBlock)
{
    auto text = [](std::vector<uint8_t> bytes, const char* t) {
        // A short CBOR text is one byte of 0x60 plus the length, then the characters: "elements"
        // starts with 0x68. This form holds up to 23 bytes; a longer text would need another head.
        bytes.push_back(static_cast<uint8_t>(0x60 + std::strlen(t)));
        bytes.insert(bytes.end(), t, t + std::strlen(t));
        return bytes;
    };
    // [{"elements": ["Osc1"], "name": "A"}, null]
    std::vector<uint8_t> two = text({0x82, 0xA2}, "elements");
    two.push_back(0x81);
    two = text(two, "Osc1");
    two = text(two, "name");
    two = text(two, "A");
    // Null for the second group, which ends the record at 25 bytes.
    two.push_back(0xF6);
    GroupsRig r;
    {
        LogCapture log;
        r.deliver(two, static_cast<int32_t>(two.size()));
        EXPECT_EQ(r.groups->getGroups()[0].name, "A");
        EXPECT_EQ(r.groups->getGroups()[0].elements, (std::vector<std::string>{"Osc1"}));
        EXPECT_TRUE(r.groups->getGroups()[1].elements.empty());
        EXPECT_TRUE(r.groups->getGroups()[2].name.empty()) << "slots past the record are cleared";
        // The bytes are the same as before; the length alone says that there is no record, and
        // that is not an error.
        r.deliver(two, 0);
        EXPECT_TRUE(r.groups->getGroups()[0].elements.empty()) << "length 0: no record";
        EXPECT_FALSE(log.contains("error")) << log.text();
    }
    {
        LogCapture log;
        r.deliver({0x85, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6}, 6);
        EXPECT_TRUE(log.contains("HB_View_Groups::Control::setParameterValue(0) error: saved 5 groups, but can only "
                                 "install 4 groups."));
    }
    struct Bad
    {
        std::vector<uint8_t> bytes;
        int32_t length;
        const char* what;
    };
    std::vector<uint8_t> nameIsNumber = text({0x81, 0xA1}, "name");
    nameIsNumber.push_back(0x05);
    // The record cut short keeps 25 - 3 = 22 bytes and ends right after the key "name", with its
    // value missing. In the case with trailing bytes the array is complete after five bytes, but
    // the length claims six.
    const Bad bad[] = {{two, -3, "negative length"},
                       {two, 5000, "length beyond the block"},
                       {{0xFF}, 1, "not CBOR"},
                       {{0x84, 0xF6, 0xF6, 0xF6, 0xF6, 0x00}, 6, "trailing bytes"},
                       {{0xC1, 0x00}, 2, "a tag"},
                       {{0xF6}, 1, "not an array"},
                       {nameIsNumber, static_cast<int32_t>(nameIsNumber.size()), "a name that is no text"},
                       {two, static_cast<int32_t>(two.size()) - 3, "cut short"}};
    for (const Bad& b : bad)
    {
        // A good record goes in before each bad one, so empty groups afterwards prove that the
        // failed read cleared them.
        r.deliver(two, static_cast<int32_t>(two.size()));
        ASSERT_FALSE(r.groups->getGroups()[0].elements.empty());
        LogCapture log;
        r.deliver(b.bytes, b.length);
        EXPECT_TRUE(log.contains("HB_View_Groups::Control::setParameterValue(0) error: '")) << b.what;
        for (const Group& group : r.groups->getGroups()) EXPECT_TRUE(group.elements.empty()) << b.what;
    }
}

TEST(HB_View_Groups, AGroupWithoutElementsIsStoredAsNull)
{
    GroupsRig r;
    r.select({"Osc1"});
    r.groups->updateGroupToSelection(0);
    // The removal takes Osc1 out of the group and also writes the record: the block is checked
    // below without a call to groupsToAudioMan().
    r.g.grid->removeModules({"Osc1"});
    EXPECT_TRUE(r.groups->getGroups()[0].name.empty()) << "its last element went, and its name with it";
    EXPECT_EQ(r.store()[0], 0x84);
    EXPECT_EQ(r.store()[1], 0xF6);
}

TEST(HB_View_Groups, DeletingTheFirstOfFourMovesTheRestDownInOneStep)
{
    GroupsRig r;
    const std::vector<std::vector<const char*>> selections = {{"Osc1"}, {"Osc2"}, {"Filter1"}, {"Delay1"}};
    for (size_t i = 0; i < selections.size(); ++i)
    {
        r.select({selections[i][0]});
        r.groups->updateGroupToSelection(static_cast<int32_t>(i));
    }
    // This pair equals none of the four groups, so with a free slot it would bring up the
    // temporary pane.
    r.select({"Osc1", "Osc2"});
    EXPECT_EQ(r.members().size(), 4u) << "all four in use: no temporary pane";
    // Has to be a copy, since store() returns the live block that deleteGroup() rewrites.
    const std::vector<uint8_t> before = r.store();
    const size_t undo = r.g.rig->undoSteps().size();
    r.groups->deleteGroup(0);
    // Three groups move and the fourth is emptied, yet the user has one step to undo.
    ASSERT_EQ(r.g.rig->undoSteps().size(), undo + 1);
    EXPECT_EQ(r.g.rig->undoSteps().back(), "Change Parameter");
    const char* expected[] = {"Osc2", "Filter1", "Delay1"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.groups->getGroups()[static_cast<size_t>(i)].elements.at(0), expected[i]);
    EXPECT_TRUE(r.groups->getGroups()[3].elements.empty());
    EXPECT_NE(r.store(), before);
    EXPECT_TRUE(r.groups->handleKeyEvent(8, 8)) << "no group selected, still handled";
    EXPECT_FALSE(r.groups->handleKeyEvent(8, 0));
}

TEST(HB_View_Groups, PickingAGroupSelectsItsVisibleModulesInTheGrid)
{
    GroupsRig r;
    r.select({"Osc1", "Filter1", "Delay1"});
    r.groups->updateGroupToSelection(0);
    r.g.grid->deselectModule("Osc1");
    r.g.grid->deselectModule("Filter1");
    r.g.grid->deselectModule("Delay1");
    const std::vector<HB_View_Grid::ModuleCoord> order = r.g.grid->getCustomOrder();
    // Delay1 is hidden from here on, while the group still lists it. selectElements() has to pass
    // over it and keep the group's order for the other two.
    r.g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kGroupsOn}, {1, 0, "Filter1", kGroupsOn}, {1, 1, "Delay1", 0x2}}));
    r.g.grid->selectElements(r.groups->getGroups()[0].elements);
    EXPECT_EQ(r.g.grid->getSelection(), (std::vector<std::string>{"Osc1", "Filter1"}));
    EXPECT_EQ(r.g.grid->getCustomOrder(), order) << "the custom order is not touched";
    // the grid removes a module: it leaves every group
    r.g.grid->removeModules({"Filter1"});
    EXPECT_EQ(r.groups->getGroups()[0].elements, (std::vector<std::string>{"Osc1", "Delay1"}));
}

// The fuzz target's seeds and the inputs it kept, as the engine hands them over: the file's last
// four bytes are the stored length, what precedes them starts the block. Each is read without
// harm, and what the view then writes reads back to the same groups.
TEST(HB_View_Groups, FuzzInputsReadWithoutHarmAndWriteBackWhole)
{
    const std::filesystem::path fuzz = std::filesystem::path(Q3_SOURCE_DIR) / "tests/fuzz";
    int32_t replayed = 0;
    for (const char* kind : {"corpus/groups_record", "regressions/groups_record"})
    {
        // An absent folder is skipped; the count at the end still fails the test if nothing was
        // replayed at all.
        if (!std::filesystem::is_directory(fuzz / kind)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(fuzz / kind))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Has to stop here: size() is unsigned, so size() - 4 would wrap round for a shorter
            // file.
            ASSERT_GE(bytes.size(), 4u) << entry.path();
            int32_t length = 0;
            std::memcpy(&length, bytes.data() + bytes.size() - 4, 4);
            GroupsRig r;
            LogCapture log; // damaged records are logged on purpose
            // Cuts a file longer than the block, so that deliver() does not copy past the end and
            // the length does not overlay the body.
            const size_t body = std::min(bytes.size() - 4, r.store().size() - 4);
            r.deliver(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(body)), length);
            const std::vector<Group> read = r.groups->getGroups();
            ASSERT_EQ(read.size(), 4u) << entry.path();
            // Replaces the input in r's block by the control's own record, which the second rig
            // then reads.
            ASSERT_TRUE(r.groups->groupsToAudioMan()) << entry.path();
            GroupsRig other;
            other.groups->setParameterValue(0, r.store().data());
            for (size_t i = 0; i < read.size(); ++i)
            {
                EXPECT_EQ(other.groups->getGroups()[i].elements, read[i].elements) << entry.path() << " " << i;
                // A group without elements is stored as null and loses its name, so names can be
                // compared just where there are elements.
                if (!read[i].elements.empty())
                {
                    EXPECT_EQ(other.groups->getGroups()[i].name, read[i].name) << entry.path();
                }
            }
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
