// The messages few controls act on go to the controls that listen for them alone: every class that
// acts on one, whatever it calls it, is reached by the real senders (a pane's or a rack's layer
// change, the modulation highlight of a live editor), also when it comes or another goes later.
#include "Core/Control/HB_ListenedMessages.h"

#include "Controls/Browser/HB_View_PresetBrowser.h"
#include "Controls/Browser/HB_View_PresetInspector.h"
#include "Controls/Browser/HB_View_PresetSelector.h"
#include "Controls/Browser/HB_View_TagFilter.h"
#include "Controls/Editors/HB_View_MultiOrder.h"
#include "Controls/Envelopes/HB_View_MultiStage.h"
#include "Controls/Grid/HB_View_Grid.h"
#include "Controls/Grid/HB_View_ModuleSelector.h"
#include "Controls/Modulation/HB_View_KnobModCompanion.h"
#include "Controls/Modulation/HB_View_MidiLearnPane.h"
#include "Controls/Racks/HB_View_LayerSelector.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Controls/Racks/HB_View_Rack.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

struct Heard
{
    const HB_Object* receiver;
    const HB_Object* sender;
    HB_AOMessage message;
};
using HeardLog = std::vector<Heard>;

const HB_Rect kBounds{0.f, 0.f, 40.f, 20.f};

// A control of the class under test that notes every message it receives, then handles it as its
// class does.
template <class Control> class Noting : public Control
{
  public:
    Noting(HB_ViewMan* viewMan, HeardLog* log) : Control(viewMan, &kBounds), mLog(log) {}
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        mLog->push_back({this, sender, message});
        Control::receiveMessage(sender, message, value, data);
    }

  private:
    HeardLog* mLog;
};

// Usage meter "ModU1" and a source selector whose entries 1 and 2 are the modulation sources.
class HighlightBridge : public TableBridge
{
  public:
    HighlightBridge()
    {
        usage = add(HB_parameter("ModU1", "ModU1", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 0, 0.f);
        source = add(HB_parameter("Src", "Source", k_int, kUnitCustom, 0.f, 2.f, 0.f), 1, 0.f);
    }
    HB_ValueToString::ValueString getCustomValueString(int32_t, float value, int32_t) override
    {
        static const char* const names[] = {"None", "LFO 1", "LFO 2"};
        return {names[static_cast<int>(value) % 3], "", "{value}"};
    }
    int32_t usage, source;
};

// An editor with a two-layer pane and a two-layer rack, whose changes are sent to listeners.
struct ListenRig
{
    ListenRig()
    {
        viewMan.addTopControl(root, false);
        root->addChildControl(pane);
        pane->addLayer();
        pane->addLayer();
        root->addChildControl(rack);
        rack->addLayer();
        rack->addLayer();
        bridge.createModulatorList(bridge.getParamInfo(bridge.source, false));
    }
    void highlight()
    {
        const uint32_t bits = 0x1; // LFO 1 in use
        std::memcpy(&bridge.values[static_cast<size_t>(bridge.usage)], &bits, sizeof bits);
        bridge.updateModulationHighlight(true, bridge.usage);
    }
    // The messages receiver heard from sender.
    std::vector<HB_AOMessage> heardBy(const HB_Object* receiver, const HB_Object* sender) const
    {
        std::vector<HB_AOMessage> messages;
        for (const Heard& h : log)
            if (h.receiver == receiver && h.sender == sender) messages.push_back(h.message);
        return messages;
    }

    HighlightBridge bridge;
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    TestControl* root = new TestControl(&viewMan);                // owned by the view manager
    HB_View_Pane* pane = new HB_View_Pane(&viewMan, &kBounds);    // owned by root
    HB_View_Rack* rack = new HB_View_Rack(&viewMan, &kBounds);    // owned by root
    HeardLog log;
};

struct ListenerClass
{
    const char* name;
    std::function<HB_ViewControl*(HB_ViewMan*, HeardLog*)> make;
    std::vector<HB_AOMessage> actsOn; // of the listened messages
};

template <class Control> HB_ViewControl* make(HB_ViewMan* viewMan, HeardLog* log)
{
    return new Noting<Control>(viewMan, log);
}

constexpr HB_AOMessage kLayer = kListenedLayerChanged.message, kSource = kListenedSourceInUse.message,
                       kUsage = kListenedUsageUpdated.message;

void PrintTo(const ListenerClass& c, std::ostream* os)
{
    *os << c.name;
}

const ListenerClass kListenerClasses[] = {
    {"Grid", make<HB_View_Grid>, {kLayer, kUsage}},
    {"ModuleSelector", make<HB_View_ModuleSelector>, {kLayer}},
    {"PresetBrowser", make<HB_View_PresetBrowser>, {kLayer}},
    {"TagFilter", make<HB_View_TagFilter>, {kLayer}},
    {"PresetInspector", make<HB_View_PresetInspector>, {kLayer}},
    {"PresetSelector", make<HB_View_PresetSelector>, {kLayer}},
    {"LayerSelector", make<HB_View_LayerSelector>, {kLayer}},
    {"MultiOrder", make<HB_View_MultiOrder>, {kLayer}},
    {"KnobModCompanion", make<HB_View_KnobModCompanion::Control>, {kLayer, kUsage}},
    {"MidiLearnPane", make<HB_View_MidiLearnPane>, {kLayer}},
    {"Rack", make<HB_View_Rack>, {kSource}}, // as a command to the layer of that name
    {"MultiStage", make<HB_View_MultiStage>, {kSource}},
};

class ListenedMessages : public testing::TestWithParam<ListenerClass>
{
  protected:
    // Whether the control heard each message it acts on from the senders that send it.
    void expectHeardAll(ListenRig& rig, const HB_ViewControl* control)
    {
        rig.log.clear();
        rig.pane->setCurrentLayer(1);
        rig.rack->setCurrentLayer(1);
        rig.highlight();
        const ListenerClass& c = GetParam();
        for (HB_AOMessage message : c.actsOn)
        {
            const std::vector<const HB_Object*> senders =
                message == kLayer ? std::vector<const HB_Object*>{rig.pane, rig.rack}
                                  : std::vector<const HB_Object*>{rig.root};
            for (const HB_Object* sender : senders)
            {
                const std::vector<HB_AOMessage> heard = rig.heardBy(control, sender);
                if (sender == control) continue; // a rack is not told its own change
                EXPECT_NE(std::find(heard.begin(), heard.end(), message), heard.end())
                    << c.name << " did not hear message " << message << " from the "
                    << (sender == rig.pane ? "pane" : sender == rig.rack ? "rack" : "root");
            }
        }
    }
};

TEST_P(ListenedMessages, EveryClassThatActsOnOneHearsItsSenders)
{
    ListenRig rig;
    HB_ViewControl* control = GetParam().make(&rig.viewMan, &rig.log);
    rig.root->addChildControl(control);
    expectHeardAll(rig, control);
}

// Made after others have heard the messages (a control created in the GUI editor), and after a
// listener made before it has gone.
TEST_P(ListenedMessages, AClassMadeLaterHearsThemAfterAnotherListenerWent)
{
    ListenRig rig;
    HB_ViewControl* first = GetParam().make(&rig.viewMan, &rig.log);
    rig.root->addChildControl(first);
    expectHeardAll(rig, first);
    HB_ViewControl* later = GetParam().make(&rig.viewMan, &rig.log);
    rig.root->addChildControl(later);
    first->unlink();
    delete first;
    expectHeardAll(rig, later);
}

INSTANTIATE_TEST_SUITE_P(HB_View, ListenedMessages, testing::ValuesIn(kListenerClasses),
                         [](const testing::TestParamInfo<ListenerClass>& info) { return info.param.name; });

// A handler registered for a listened message (as the grid's are) is reached like a class that
// listens; one registered for another message keeps hearing it from an ordinary broadcast.
TEST(HB_View_ListenedMessages, RegisteredHandlersListenByThemselves)
{
    ListenRig rig;
    auto* control = new TestControl(&rig.viewMan);
    rig.root->addChildControl(control);
    std::vector<HB_AOMessage> handled;
    for (HB_AOMessage message : {kLayer, kSource, kUsage, HB_AOMessage{777}})
        control->registerMsgHandler(message, [&handled, message](HB_Object*, int32_t, void*)
                                    { handled.push_back(message); });
    rig.pane->setCurrentLayer(1);
    rig.highlight();
    rig.root->broadcastMessage(0, 777, 0, nullptr);
    std::sort(handled.begin(), handled.end());
    handled.erase(std::unique(handled.begin(), handled.end()), handled.end());
    EXPECT_EQ(handled, (std::vector<HB_AOMessage>{kSource, kLayer, kUsage, 777}));
}

} // namespace
