// The editor message queue inside an engaged engine: where engage puts it, posts through the
// engine, delivery of class-addressed texts to every module, and refused posts during a render.

#include "Engine/Instances/HB_InterCom.h"

#include "Engine/Render/Render_TestRig.h"
#include "EngineManTestSupport.h"
#include "Patch/HB_ParaMan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// A module that records the commands it runs; it relies on the base's handling of message 8.
class CommandModule : public enginetest::ParamModule
{
  public:
    using ParamModule::ParamModule;
    // Joins both strings into one entry, so subject "SUBJ" with value "a,b" is recorded as
    // "SUBJ=a,b". Neither pointer may be null.
    void receiveCommand(const char* command, const char* argument) override
    {
        commands.push_back(std::string(command) + "=" + argument);
    }
    std::vector<std::string> commands;
};

struct WiredEngine
{
    WiredEngine()
    {
        // The modules are made inside the build callback, which engage runs, so both pointers are
        // valid once the constructor ends. The callback keeps this object's address, so a
        // WiredEngine must stay where it was built.
        engine.build = [this](enginetest::TestAudioMan& e)
        {
            first = new CommandModule(&e, "Osc1: Oscillator 1");
            second = new CommandModule(&e, "LFO1: LFO 1");
            e.addModule(first);
            e.addModule(second);
        };
        engine.engage();
    }
    HB_InterComObject& interCom() { return *engine.getInterCom(); }
    std::string pop()
    {
        const char* text =
            static_cast<const char*>(interCom().getParameterData(HB_InterComObject::kParamTransmit));
        return text ? text : "(none)";
    }
    void sendToEngine(const char* text)
    {
        // Goes through the engine's own parameter index, found by module and short name, rather
        // than calling the queue directly. A failed ASSERT_GE leaves this helper but not the
        // calling test.
        const int32_t index = engine.getParameterIndex("iCom", "iMSG");
        ASSERT_GE(index, 0);
        // The size passed includes the terminating zero.
        engine.setParameterValueComplex(index, text, static_cast<int32_t>(std::strlen(text) + 1));
    }

    enginetest::TestAudioMan engine;
    // These defaults are applied before the constructor body runs, so they do not overwrite what
    // engage stores.
    CommandModule* first = nullptr;
    CommandModule* second = nullptr;
};

TEST(EngineInterComWiring, EngageMakesTheQueueUnderTheCore)
{
    WiredEngine w;
    HB_InterComObject* interCom = w.engine.getInterCom();
    ASSERT_NE(interCom, nullptr);
    EXPECT_STREQ(interCom->getName(), "iCom");
    // The queue hangs below the parameter manager in the tree, yet the engine's lookup by name
    // must still find it.
    EXPECT_EQ(interCom->getParent(), static_cast<HB_Tree*>(w.engine.getParaMan()));
    EXPECT_EQ(w.engine.findModuleByName("iCom"), interCom);
}

TEST(EngineInterComWiring, EnginePostsReachTheRing)
{
    WiredEngine w;
    LogCapture log;
    w.engine.messageToInterCom("MidiLearnPane", "MIDI_ASSIGN_MAP_CHANGED", "12");
    EXPECT_EQ(w.pop(), "\\@MidiLearnPane\\#MIDI_ASSIGN_MAP_CHANGED\\+12");
    EXPECT_EQ(w.pop(), "(none)");
    EXPECT_FALSE(log.contains("InterCom is NULL"));
}

TEST(EngineInterComWiring, ClassAddressReachesEveryModuleAndNamesReachOne)
{
    WiredEngine w;
    w.sendToEngine("\\@AudioObject\\#SUBJ\\+a,b");
    EXPECT_EQ(w.first->commands, std::vector<std::string>{"SUBJ=a,b"});
    EXPECT_EQ(w.second->commands, std::vector<std::string>{"SUBJ=a,b"});

    // The first module keeps its single command from the broadcast, while the second now holds
    // two, the latest being the one addressed to it.
    w.sendToEngine("\\@LFO1\\#ONLY\\+1");
    EXPECT_EQ(w.first->commands.size(), 1u);
    EXPECT_EQ(w.second->commands.back(), "ONLY=1");
}

TEST(EngineInterComWiring, MessageEightWithoutADeliveryRunsNoCommand)
{
    WiredEngine w;
    // a broadcast of 8 from something that is not the queue, or from the queue between deliveries
    w.engine.broadcastMessage(kAOFlagAudioObject, HB_Message_InterCom, 0, nullptr);
    // Even with the queue as sender there is no subject to fetch between deliveries, so the base's
    // handling must not run a command.
    w.engine.getInterCom()->broadcastMessage(kAOFlagAudioObject, HB_Message_InterCom, 0, nullptr);
    EXPECT_TRUE(w.first->commands.empty());
}

TEST(EngineInterComWiring, RefusedPostLogsOnlyOutsideTheRender)
{
    rendertest::RenderRig rig;
    // the rig's engine records posts itself: call the engine's own entry point
    HB_AudioMan& engine = rig.engine;
    rig.probe->signal = rendertest::ProbeModule::kCustom;
    rig.probe->custom = [&engine](int64_t n, float&, float&)
    {
        // Posts on sample 0 alone, so the render makes one attempt while the mutex is held.
        if (n == 0) engine.HB_AudioMan::messageToInterCom("ViewMan", "IN_RENDER", "1");
    };
    LogCapture log;
    {
        std::lock_guard<std::mutex> editorReading(HB_InterComObject::interComMutex);
        rig.render(64);
        // Both posts are refused for the same reason, but the one made during the render must stay
        // silent, while the one after it is logged.
        EXPECT_FALSE(log.contains("message dropped")) << log.text();
        engine.HB_AudioMan::messageToInterCom("ViewMan", "OUTSIDE", "1");
        EXPECT_TRUE(log.contains("message dropped: \"OUTSIDE\""));
    }
    // Checked again after the mutex is released, so a late report of the render's refused post
    // would fail too.
    EXPECT_FALSE(log.contains("IN_RENDER"));
}

} // namespace
