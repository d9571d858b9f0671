// The MIDI-assign table over the product's real engine: an edit travels as an InterCom text to the
// engine's audio preferences, reaches the engine's map and the assign file, and the engine's reply
// has the table read its copy back from that file.
#include "Controls/Tables/HB_View_MidiAssignMenu.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Quenta3_EngineTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{

// The editor's side wired to the engine as the format wrappers wire it; texts to "Preferences"
// reach the engine's audio preferences.
class AssignTableBridge : public HB_View_Interface
{
  public:
    explicit AssignTableBridge(HB_AudioMan& engine) : mEngine(engine) { copyEngineModules(engine); }
    HB_AudioMan* getAudioMan() override { return &mEngine; }
    const void* getParameterValue(int32_t index) override
    {
        mValue = mEngine.getParameterValue(index, false);
        return &mValue;
    }
    using HB_View_Interface::getParameterValue;
    void sendInterComMessage(const char* addressee, const char* subject, const char* data) override
    {
        if (std::string(addressee) == "Preferences") mEngine.receivePreferencesCom(subject, data);
    }

  private:
    HB_AudioMan& mEngine;
    float mValue = 0.f;
};

struct AssignTableOverEngine
{
    AssignTableOverEngine()
    {
        rig.engine.getMidiLearn().clearAssigns();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        HB_ProcessDescription description;
        bridge.getProcessDescription(description);
        viewMan->setProcessDescription(description);
        const HB_Rect bounds{0.f, 0.f, 430.f, 200.f};
        table.reset(
            static_cast<HB_View_MidiAssignMenu*>(HB_View_MidiAssignMenu::create(viewMan.get(), &bounds)));
        deliverReplies();
    }
    ~AssignTableOverEngine()
    {
        table.reset();
        rig.engine.getMidiLearn().clearAssigns();
        viewMan->beforeDelete();
    }
    // The engine's texts for the table, as the editor's timer hands them over.
    int deliverReplies()
    {
        int delivered = 0;
        HB_InterComObject* com = rig.engine.getInterCom();
        while (com->getParameterValue(HB_InterComObject::kParamQueued) > 0.f)
        {
            const std::string text =
                static_cast<const char*>(com->getParameterData(HB_InterComObject::kParamTransmit));
            const std::string head = "\\@MidiAssignMenu\\#MIDI_ASSIGN_MAP_CHANGED\\+";
            if (text.rfind(head, 0) != 0) continue;
            table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", text.substr(head.size()).c_str());
            ++delivered;
        }
        return delivered;
    }
    std::string assignFile()
    {
        std::ifstream in(std::filesystem::path(rig.folder.path()) / "data" / "ostrel" /
                         "com.ostrel.Quenta3.midiassign.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void choose(int32_t kind, int32_t number, void* data)
    {
        HB_NativeMenuEntry item{"", 0, (number << 16) | kind, data, nullptr};
        table->handleMenuPerformed({}, 0, true, &item);
    }

    q3enginetest::EngineRig rig;
    AssignTableBridge bridge{rig.engine};
    std::unique_ptr<HB_ViewMan> viewMan;
    std::unique_ptr<HB_View_MidiAssignMenu> table;
};

} // namespace

TEST(Quenta3_MidiAssignTable, EditsReachTheEngineAndTheFileAndTheReplyReloadsTheTable)
{
    AssignTableOverEngine t;
    ASSERT_EQ(t.table->getNumRows(), 0);
    const int32_t cutoff = t.rig.index("Filter1", "Cut");
    ASSERT_GE(cutoff, 0);
    const HB_parameter* cutoffInfo = t.bridge.getParamInfo(cutoff, false);

    // a new assignment composed on the add-row line
    t.table->setShowAddRow(true);
    t.table->setSelectedRow(0, false, false);
    t.table->getPendingAssign().controller = 74;
    t.choose(HB_View_MidiAssignMenu::kItemParameter, cutoff, const_cast<HB_parameter*>(cutoffInfo));
    ASSERT_EQ(t.rig.engine.getMidiAssignMap()->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(t.rig.engine.getMidiAssignMap()->getAssigns()[0].parameter, cutoff);
    EXPECT_NE(t.assignFile().find(":74="), std::string::npos) << t.assignFile();
    EXPECT_EQ(t.table->getNumRows(), 0) << "the copy follows the file, not the edit";
    EXPECT_EQ(t.deliverReplies(), 1);
    ASSERT_EQ(t.table->getNumRows(), 1);
    EXPECT_EQ(t.table->entryOfRow(0)->controller, 74);
    EXPECT_EQ(t.table->entryOfRow(0)->parameter, cutoff);

    // a changed channel of the existing row
    t.table->setSelectedRow(0, false, false);
    t.table->entryOfRow(0)->channel = 5;
    t.table->sendAssignChanged();
    EXPECT_EQ(t.rig.engine.getMidiAssignMap()->getAssigns()[0].channel, 5);
    EXPECT_NE(t.assignFile().find("5:74="), std::string::npos) << t.assignFile();
    t.table->entryOfRow(0)->channel = 9; // a stale copy: the reply puts the file's value back
    EXPECT_EQ(t.deliverReplies(), 1);
    EXPECT_EQ(t.table->entryOfRow(0)->channel, 5);
}
