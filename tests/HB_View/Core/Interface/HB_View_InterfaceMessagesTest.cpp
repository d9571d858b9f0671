/*
 * Exchanges text records between the view interface and a simulated engine, and checks modulation
 * slots, usage marks and module states on the same bridge. A record reads
 * \@addressees\#subject\+data, with commas between addressees. post() queues a text;
 * receiveInterComMessages() fetches it through getParameterValue() and hands it to the view
 * manager, a named control or a message group, where the rig's listeners store it. What goes the
 * other way is read back from sentTexts and sent.
 */
#include "Core/Interface/HB_View_Interface.h"

#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// The engine side of editor messages: "iCom" with its three parameters, VAzad's meta slots,
// usage meters and module selector, and modulation sources named by a custom unit.
class MessageBridge : public TableBridge
{
  public:
    MessageBridge()
    {
        const int32_t iCom = addNamedModule("iCom", "iCom");
        lfo1 = addNamedModule("LFO1", "LFO 1");
        lfo2 = addNamedModule("LFO2", "LFO 2");
        mModules[1].longName[0] = 0;
        // Module 1 is found by this long name, both for module states and by setCurrentModule().
        std::strcpy(mModules[1].longName, "Osc1");
        selMod = add(floatParameter("SelMod", 0.f, 16.f), 0, 0.f);
        add(HB_parameter("XY1", "XY 1", k_continuous, kUnitGeneric, 0.f, 1.f, 0.f), 0,
            0.f); // a meta parameter
        // Makes MT11, ML11, MR11, MT12 and so on up to MR14: twelve parameters for the four slots
        // of the first meta parameter. MT holds the index of a target, with -1 for a free slot; ML
        // and MR hold the reach up and down.
        for (int slot = 1; slot <= 4; ++slot)
            for (const char* prefix : {"MT", "ML", "MR"})
            {
                const std::string name = prefix + std::to_string(1) + std::to_string(slot);
                const int32_t index = add(floatParameter(name.c_str(), -1.f, 65535.f), 0, -1.f);
                if (slot == 1) slotIndex[prefix] = index;
            }
        target = add(floatParameter("Cut", 20.f, 120.f), 1, 50.f);
        usage1 = add(HB_parameter("ModU1", "ModU1", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 0, 0.f);
        // A custom unit makes the names come from getCustomValueString(); the range 0 to 2 gives
        // three of them.
        HB_parameter selector("Src", "Source", k_int, kUnitCustom, 0.f, 2.f, 0.f);
        source = add(selector, 1, 0.f);
        message = add(HB_parameter("iMSG", "iMSG", k_complex, kUnitGeneric, 0.f, 1024.f, 0.f), iCom, 0.f);
        transmit = add(HB_parameter("iMSGt", "iMSGt", k_complex, kUnitGeneric, 0.f, 1024.f, 0.f), iCom, 0.f);
        queued = add(floatParameter("MSGqd", 0.f, 64.f), iCom, 0.f);
    }
    int32_t addNamedModule(const char* key, const char* longName)
    {
        addModule(key);
        std::strcpy(mModules.back().longName, longName);
        return mModules.back().moduleID;
    }
    // Reading iMSGt takes a text off the queue, so an extra read loses a record. An empty queue
    // answers null. queuedCount isn't lowered here, so it can still be above 0 when the inbox is
    // empty.
    const void* getParameterValue(int32_t index) override
    {
        if (index == queued) return &queuedCount;
        if (index != transmit) return TableBridge::getParameterValue(index);
        if (inbox.empty()) return nullptr;
        // The copy keeps the returned pointer valid after pop_front(), until the next text is
        // read.
        popped = inbox.front(); // each read hands out the next queued text
        inbox.pop_front();
        return popped.c_str();
    }
    HB_ValueToString::ValueString getCustomValueString(int32_t, float value, int32_t) override
    {
        static const char* const names[] = {"None", "LFO 1", "LFO 2"};
        return {names[static_cast<int>(value) % 3], "", "{value}"};
    }
    int32_t getModulePresetListKind(const char* name) override
    {
        return std::strcmp(name, "Osc1") == 0 ? 2 : -1;
    }
    // Overriding one overload hides the others of the base class, so the using line brings
    // getStateInfo(name) back for the tests.
    std::vector<uint8_t> getStateInfo() override { return engineState; }
    using HB_View_Interface::getStateInfo;
    void post(const std::string& text)
    {
        inbox.push_back(text);
        queuedCount = static_cast<float>(inbox.size());
    }

    int32_t lfo1, lfo2, selMod, target, usage1, source, message, transmit, queued;
    std::map<std::string, int32_t> slotIndex;
    std::deque<std::string> inbox;
    std::string popped;
    float queuedCount = 0.f;
    std::vector<uint8_t> engineState;
};

class ListeningViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    void receiveCom(const char* subject, const char* data) override { heard.emplace_back(subject, data); }
    std::vector<std::pair<std::string, std::string>> heard;
};

class ComControl : public TestControl
{
  public:
    using TestControl::TestControl;
    void receiveCom(const char* subject, const char* data) override { heard.emplace_back(subject, data); }
    std::vector<std::pair<std::string, std::string>> heard;
};

struct MessageRig
{
    MessageRig()
    {
        viewMan.addTopControl(root, false);
        root->setName("Knob1");
        // The subject is read during delivery, because getInterComSubject() is null again once the
        // messages are handled.
        root->registerMsgHandler(HB_View_Interface::kMessageInterComGroup, [this](HB_Object*, int32_t, void*)
                                 { groupSubjects.emplace_back(bridge.getInterComSubject()); });
    }
    // bridge must be declared before viewMan and viewMan before root, since each is handed to the
    // next while that is being built.
    MessageBridge bridge;
    ListeningViewMan viewMan{&bridge, 0, nullptr};
    ComControl* root = new ComControl(&viewMan); // owned by the view manager
    std::vector<std::string> groupSubjects;
};

// A name of 32 characters passes and one of 33 is refused, with a log line and nothing sent.
TEST(HB_View_InterfaceMessages, OutgoingRecordsCheckTheirFieldsFirst)
{
    MessageRig rig;
    const std::string subject33(33, 's');
    const std::string addressee33(33, 'a');
    const struct
    {
        std::string addressee, subject;
        const char* logged; // nullptr: sent
    } cases[] = {
        {"VAzad", subject33, "this subject string will explode in your face (32 chars max)"},
        {addressee33, subject33, "this subject string will explode"}, // the subject is checked first
        {addressee33, "fine", "this addressee string will explode in your face (32 chars max)"},
        {"VAzad", std::string(32, 's'), nullptr},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        rig.bridge.sentTexts.clear();
        rig.bridge.sendInterComMessage(c.addressee.c_str(), c.subject.c_str(), "1");
        if (c.logged)
        {
            EXPECT_TRUE(log.contains(c.logged)) << c.logged;
            EXPECT_TRUE(rig.bridge.sentTexts.empty());
        }
        else
            ASSERT_EQ(rig.bridge.sentTexts.size(), 1u);
    }
}

// Three calls give two texts: the second lock finds the flag already set and sends nothing. The
// text carries the parameter's index as its data.
TEST(HB_View_InterfaceMessages, LockingSendsOneMessagePerChange)
{
    MessageRig rig;
    const HB_parameter* info = rig.bridge.getParamInfo(rig.bridge.target, false);
    rig.bridge.lockParameter(info, true);
    rig.bridge.lockParameter(info, true);
    rig.bridge.lockParameter(info, false);
    const std::string index = std::to_string(rig.bridge.target);
    ASSERT_EQ(rig.bridge.sentTexts.size(), 2u);
    EXPECT_EQ(rig.bridge.sentTexts[0], (std::pair<int32_t, std::string>{
                                           rig.bridge.message, "\\@VAzad,GC1\\#lock Parameter\\+" + index}));
    EXPECT_EQ(rig.bridge.sentTexts[1].second, "\\@VAzad,GC1\\#unlock Parameter\\+" + index);
    EXPECT_EQ(info->flags & kParamFlagLocked, 0u);
}

TEST(HB_View_InterfaceMessages, IncomingRecordsReachTheirAddressees)
{
    MessageRig rig;
    rig.bridge.post("\\@ViewMan,ViewControl\\#toMan\\+1");
    rig.bridge.post("\\@ViewControl\\#toGroup\\+2");
    // A name that matches nobody is passed over, and the other addressee still gets the record.
    rig.bridge.post("\\@Knob1,Nobody\\#toKnob\\+3");
    rig.bridge.receiveInterComMessages();
    EXPECT_EQ(rig.viewMan.heard, (std::vector<std::pair<std::string, std::string>>{{"toMan", "1"}}));
    EXPECT_EQ(rig.groupSubjects, std::vector<std::string>{"toGroup"}); // not the view manager's record
    EXPECT_EQ(rig.root->heard, (std::vector<std::pair<std::string, std::string>>{{"toKnob", "3"}}));
    EXPECT_EQ(rig.bridge.getInterComSubject(), nullptr);
}

// The queue's parameters are looked up once for the engine's tables as they stand: tables that
// change (the message module arrives later) are searched again, and no posted record is lost.
TEST(HB_View_InterfaceMessages, TheQueueIsFoundAgainWhenTheTablesChange)
{
    MessageRig rig;
    HB_ModuleInfo* iCom = nullptr;
    for (int32_t id = 0; id < rig.bridge.getNumModules(); ++id)
        if (HB_ModuleInfo* m = rig.bridge.getModuleInfo(id); m && std::strcmp(m->key, "iCom") == 0) iCom = m;
    ASSERT_NE(iCom, nullptr);
    // Changing the key hides the message module from the search, while the numbers of modules and
    // parameters stay the same.
    std::strcpy(iCom->key, "iComX");
    rig.bridge.post("\\@ViewMan\\#early\\+1");
    {
        LogCapture log;
        rig.bridge.receiveInterComMessages();
        rig.bridge.receiveInterComMessages();
        EXPECT_EQ(log.lines(), std::vector<std::string>{"can't find InterCom message queue parameter"})
            << "tables that stay as they were are not searched again";
    }
    EXPECT_TRUE(rig.viewMan.heard.empty());

    std::strcpy(iCom->key, "iCom");
    // The added parameter changes the tables, so the next call searches again, finds "iCom" and
    // delivers the record that was waiting.
    rig.bridge.add(floatParameter("Late", 0.f, 1.f), 1, 0.f);
    rig.bridge.receiveInterComMessages();
    using Heard = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rig.viewMan.heard, (Heard{{"early", "1"}}));
    rig.bridge.receiveInterComMessages();
    EXPECT_EQ(rig.viewMan.heard.size(), 1u) << "nothing posted, nothing read";
    rig.bridge.post("\\@ViewMan\\#late\\+2");
    rig.bridge.post("\\@ViewMan\\#later\\+3");
    rig.bridge.receiveInterComMessages();
    EXPECT_EQ(rig.viewMan.heard, (Heard{{"early", "1"}, {"late", "2"}, {"later", "3"}}));
}

TEST(HB_View_InterfaceMessages, OversizedIncomingRecordsAreCutNotOverrun)
{
    MessageRig rig;
    std::string many = "\\@";
    for (int k = 0; k < 9; ++k) // the ninth addressee is the control: past the eighth, dropped
        many += k < 8 ? "Nobody" + std::to_string(k) + "," : std::string("Knob1");
    rig.bridge.post(many + "\\#" + std::string(40, 's') + "\\+" + std::string(2000, 'd'));
    rig.bridge.post("\\@Knob1\\#" + std::string(40, 's') + "\\+" + std::string(2000, 'd'));
    rig.bridge.receiveInterComMessages();
    ASSERT_EQ(rig.root->heard.size(), 1u);
    EXPECT_EQ(rig.root->heard[0].first.size(), 31u);
    // The part before the data is 2 + 5 + 2 + 40 + 2 = 51 characters, so about 970 of the 2000
    // data characters fit, inside both limits.
    EXPECT_LE(rig.root->heard[0].second.size(), 1023u); // the rest of a 1024-character record
    EXPECT_GT(rig.root->heard[0].second.size(), 900u);
}

TEST(HB_View_InterfaceMessages, MetaSlotsToggleAndSpanTheirTarget)
{
    MessageRig rig;
    ASSERT_EQ(rig.bridge.getter(), 4);
    MessageBridge& b = rig.bridge;
    // This call changes state despite its name: it puts the target in the given slot, with -1 for
    // the lowest free one. With -1 and a target that already has a slot, it takes the target out.
    b.getModulationTargetName(0, b.target, -1);
    EXPECT_EQ(b.getModulationTarget(0, 0), b.target); // the lowest free slot
    // The reach follows the target's range and value: Cut runs from 20 to 120 and stands at 50, so
    // the limit is 120 - 20 = 100, the way up 120 - 50 = 70 and the way down 20 - 50 = -30.
    const HB_parameter* up = b.getParamInfo(b.slotIndex["ML"], false);
    EXPECT_FLOAT_EQ(up->maxValue, 100.f);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(b.getParameterValue(b.slotIndex["ML"])), 70.f);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(b.getParameterValue(b.slotIndex["MR"])), -30.f);

    b.getModulationTargetName(0, b.target, -1); // again: taken off
    EXPECT_EQ(b.getModulationTarget(0, 0), -1);

    for (int slot = 0; slot < 4; ++slot)
        b.getModulationTargetName(0, 100 + slot, slot);
    b.getModulationTargetName(0, b.target, -1); // every slot taken: nothing changes
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(b.getModulationTarget(0, slot), 100 + slot);
}

TEST(HB_View_InterfaceMessages, UsageMasksMarkOnlyChangedSources)
{
    MessageRig rig;
    MessageBridge& b = rig.bridge;
    b.createModulatorList(b.getParamInfo(b.source, false));
    ASSERT_NE(b.getModulatorList(), nullptr);
    EXPECT_STREQ((*b.getModulatorList())[0].data(), "None");
    EXPECT_EQ(b.findModulatorIndex("LFO 2"), 2);
    EXPECT_EQ(b.findModulatorIndex("LFO 9"), -1);
    EXPECT_EQ(b.findModulatorIndex("ignored", 1), 1);

    std::vector<std::pair<int32_t, std::string>> marks;
    int updates = 0;
    auto* listener = new TestControl(&rig.viewMan); // the root's broadcasts reach the others
    rig.root->addChildControl(listener);
    listener->registerMsgHandler(HB_View_Interface::kMessageSourceInUse,
                                 [&](HB_Object*, int32_t value, void* data)
                                 { marks.emplace_back(value, static_cast<const char*>(data)); });
    listener->registerMsgHandler(HB_View_Interface::kMessageUsageUpdated,
                                 [&](HB_Object*, int32_t, void*) { ++updates; });
    const uint32_t bits = 0x1; // LFO 1 in use, LFO 2 not
    // The meter's float carries a bit mask, so the bits are copied unchanged; assigning 1 would
    // store 0x3F800000 instead of 0x1.
    std::memcpy(&b.values[static_cast<size_t>(b.usage1)], &bits, sizeof bits);
    b.updateModulationHighlight(false, b.usage1);
    // LFO 2 alone is reported: sources count as in use until a mask says otherwise, so LFO 1
    // hasn't changed.
    EXPECT_EQ(marks, (std::vector<std::pair<int32_t, std::string>>{{0, "LFO 2"}}));
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(b.isModuleIdInUse(b.lfo1));
    EXPECT_FALSE(b.isModuleIdInUse(b.lfo2));
    EXPECT_FALSE(b.isModuleIdInUse(99));
    marks.clear();
    // Passing true reports both sources although the mask is the same.
    b.updateModulationHighlight(true, b.usage1);
    EXPECT_EQ(marks.size(), 2u);
}

TEST(HB_View_InterfaceModules, AModuleStateAlwaysReturnsToTheWholePatch)
{
    MessageRig rig;
    MessageBridge& b = rig.bridge;
    for (bool engineAnswers : {true, false})
    {
        b.engineState = engineAnswers ? std::vector<uint8_t>{1, 2, 3} : std::vector<uint8_t>{};
        b.sent.clear();
        EXPECT_EQ(b.getStateInfo("Osc1").size(), engineAnswers ? 3u : 0u);
        // SelMod goes to module id 1 and then back to 0. The 0 must follow an empty answer too, or
        // the engine would be left on one module instead of the whole patch.
        EXPECT_EQ(b.sent, (std::vector<std::pair<int32_t, float>>{{b.selMod, 1.f}, {b.selMod, 0.f}}));
    }
    b.sent.clear();
    b.getStateInfo("VAzad"); // not a module preset list: nothing selected
    EXPECT_TRUE(b.sent.empty());
}

TEST(HB_View_InterfaceModules, CurrentModuleAndDevicePatch)
{
    MessageRig rig;
    MessageBridge& b = rig.bridge;
    // The part from the slash on is dropped, and the id is found by long name. An unknown name
    // gives -1, but its handle is still kept.
    b.setCurrentModule("Osc1/Wave", 7);
    EXPECT_EQ(b.getCurrentModuleName(), "Osc1");
    EXPECT_EQ(b.getCurrentModuleId(), 1);
    b.setCurrentModule("Nowhere", 9);
    EXPECT_EQ(b.getCurrentModuleId(), -1);
    EXPECT_EQ(b.getCurrentModuleHandle(), 9u);

    const std::string empty = b.writeDevicePatch();
    EXPECT_EQ(empty.rfind("<?xml version=\"1.0\"?>\n<JukeboxPatch", 0), 0u);
    EXPECT_NE(empty.find("\t\t</Object>\n\t</Properties>\n</JukeboxPatch>"), std::string::npos);
}

} // namespace
