/*
 * Drops assigners on controls and lets their timers run, then checks what reached the bridge and
 * what an assigner knows about its routes. A drop goes to a direct selector on the target if there
 * is one, else to a slot of the same source with a destination open, else to a free slot, else
 * nowhere. An assigner keeps a signature of its source's routes and a flag for direct selectors,
 * which its timer refreshes. The bridge's routing count, when set, tells the timer when to look
 * again; without it the timer polls.
 */
#include "Controls/Modulation/HB_View_ModAssigner.h"

#include "Controls/Modulation/ModulationTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using modtest::ModulationRig;

namespace
{

// A named array is needed here, because a string literal cannot be a template argument.
constexpr char kDualControl[] = "DualControl";
using DualControl = viewcoretest::NamedControl<kDualControl>;

// Both lines end in a newline, so the result can be joined with other skin text. The arguments are
// inserted as they are and must not contain a single quote.
std::string assignerLine(const char* name, const char* source, const char* bounds)
{
    return std::string("CONTROL type='ModAssigner' name='") + name + "' parent='root' bounds='" + bounds + "'\n" +
           "PROPERTY control='" + name + "' name='ModSource' id='0' value='" + source + "'\n";
}

const std::string kTargetsSkin = "CONTROL type='TestModClient' name='Cutoff' parent='root' bounds='200 40 100 40'\n"
                                 "PARAMETER control='Cutoff' port='Value' module='Osc1' parameter='Cutoff'\n" +
                                 assignerLine("A7", "Lfo3", "20 40 64 12");

// Values the bridge received for one module's parameters, as "Name=value" in order.
std::vector<std::string> writesTo(modmatrixtest::MatrixBridge& bridge, const char* module, size_t from)
{
    // The caller notes sent.size() before acting and passes it as from, which leaves out the
    // writes of the setup. Values are cut to whole numbers, so 0.5 reads as 0, and a module that
    // is not found gives an empty list.
    std::vector<std::string> out;
    const HB_ModuleInfo* m = bridge.findModule(module);
    for (size_t i = from; i < bridge.sent.size(); ++i)
    {
        const HB_parameter* p = bridge.getParamInfo(bridge.sent[i].first, false);
        if (p && m && p->moduleNumber == m->moduleID)
            out.push_back(std::string(p->shortName) + "=" + std::to_string(static_cast<int>(bridge.sent[i].second)));
    }
    return out;
}

} // namespace

TEST(HB_View_ModAssigner, ADropOnAFreeSlotRoutesTheSourceWithTwoUndoSteps)
{
    ModulationRig m(kTargetsSkin, 3, 400, 300, 2);
    m.bridge.route("MM1", 3.f, 40.f);
    const size_t before = m.bridge.sent.size();
    LogCapture log;
    m.rig->dragFromTo(m.rig->centerOf("A7"), m.rig->centerOf("Cutoff"));
    // The free slot is emptied first and receives its source next and its destination last, so
    // remains of an earlier route cannot act under the new source.
    EXPECT_EQ(writesTo(m.bridge, "MM2", before),
              (std::vector<std::string>{"Via=0", "Dest1=-1", "Dest2=-1", "Depth1=0", "Depth2=0", "Source=7",
                                        "Dest1=" + std::to_string(m.cutoff())}));
    EXPECT_TRUE(writesTo(m.bridge, "MM1", before).empty());
    const auto& steps = m.rig->undoSteps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Change Modulation Source"), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Change Modulation Dest"), steps.end());
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "not free"), 1);
    EXPECT_EQ(m.client("Cutoff")->getMatrixTarget(), m.bridge.findParameter("MM2", "Depth1"))
        << "the new route's depth shows on the target at once";
}

TEST(HB_View_ModAssigner, ASourcesOwnSlotWithATargetLeftIsReusedBeforeAFreeOne)
{
    ModulationRig m(kTargetsSkin, 2);
    // MM2 already carries source 7, and its destination 0 counts as open. MM1 is free and comes
    // first, yet stays untouched. The old depth of 9 must go back to 0, or the new target would
    // start with it.
    m.bridge.route("MM2", 7.f, 0.f);
    m.bridge.set("MM2", "Depth1", 9.f);
    m.rig->viewMan().undoSteps.clear();
    m.rig->dragFromTo(m.rig->centerOf("A7"), m.rig->centerOf("Cutoff"));
    EXPECT_EQ(m.bridge.get("MM2", "Dest1"), static_cast<float>(m.cutoff()));
    EXPECT_EQ(m.bridge.get("MM2", "Depth1"), 0.f);
    EXPECT_EQ(m.bridge.get("MM1", "Source"), 0.f);
    EXPECT_EQ(std::count(m.rig->undoSteps().begin(), m.rig->undoSteps().end(), "Change Modulation Source"), 0);
}

TEST(HB_View_ModAssigner, ADirectSelectorWinsOverTheMatrix)
{
    // The control offers both ways at once: its first port is a source selector, its second a
    // matrix destination. With both slots free, the matrix could take the drop too.
    ModulationRig m(assignerLine("A7", "Lfo3", "20 40 64 12") +
                        "CONTROL type='DualControl' name='Both' parent='root' bounds='200 40 60 60'\n"
                        "PARAMETER control='Both' port='Value' module='Lfo1' parameter='LfoSrc'\n"
                        "PARAMETER control='Both' port='Second' module='Osc1' parameter='Cutoff'\n",
                    2, 400, 300, 1, {HB_ControlTypeInfo{"DualControl", 60, 60, 0, DualControl::create}});
    m.rig->dragFromTo(m.rig->centerOf("A7"), m.rig->centerOf("Both"));
    EXPECT_EQ(m.bridge.get("Lfo1", "LfoSrc"), 7.f);
    EXPECT_EQ(m.bridge.get("MM1", "Source"), 0.f);
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 0.f);
}

TEST(HB_View_ModAssigner, NoFreeSlotChangesNothing)
{
    ModulationRig m(kTargetsSkin, 2);
    // Both slots belong to other sources, 3 and 4, so there is neither an own slot to extend nor a
    // free one.
    m.bridge.route("MM1", 3.f, 40.f);
    m.bridge.route("MM2", 4.f, 41.f);
    const size_t before = m.bridge.sent.size();
    LogCapture log;
    m.rig->dragFromTo(m.rig->centerOf("A7"), m.rig->centerOf("Cutoff"));
    EXPECT_TRUE(log.contains("MatrixTarget is nullptr :-("));
    EXPECT_TRUE(writesTo(m.bridge, "MM1", before).empty());
    EXPECT_TRUE(writesTo(m.bridge, "MM2", before).empty());
}

TEST(HB_View_ModAssigner, TheSignatureWrapsAroundAsUnsigned32Bits)
{
    ModulationRig m(assignerLine("A7", "Lfo3", "20 40 64 12"), 5);
    HB_View_ModAssigner* a = m.assigner("A7");
    EXPECT_EQ(a->computeMatrixSignature(), 0);
    m.bridge.route("MM3", 7.f, 100.f);
    EXPECT_EQ(a->computeMatrixSignature(), 101205100);
    m.bridge.route("MM5", 7.f, 55.f);
    // As unsigned the value is 2528124705, above 2147483647, so read as signed it becomes
    // 2528124705 - 4294967296 = -1766842591. In signed arithmetic such a value would overflow,
    // which C++ leaves undefined.
    EXPECT_EQ(a->computeMatrixSignature(), -1766842591);
    m.bridge.route("MM4", 6.f, 70.f);
    EXPECT_EQ(a->computeMatrixSignature(), -1766842591) << "another source's route";
}

TEST(HB_View_ModAssigner, AnIdleTimerNoticesANewRouteWithinThirtyOneTicks)
{
    ModulationRig m(assignerLine("A7", "Lfo3", "20 40 64 12"), 3);
    HB_View_ModAssigner* a = m.assigner("A7");
    m.rig->tick(40);
    m.bridge.route("MM2", 7.f, 100.f);
    int ticks = 0;
    // getMatrixSignature() gives the value the timer last stored, unlike computeMatrixSignature(),
    // so it stays 0 until the timer looks. The limit of 40 ends the loop if that does not happen.
    while (a->getMatrixSignature() == 0 && ticks < 40)
    {
        m.rig->tick();
        ++ticks;
    }
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 31);
    EXPECT_NE(a->getMatrixSignature(), 0);
}

// With an engine that counts its routing changes, an assigner reads nothing while the count stands
// still, and notices a route, or a direct selector picking its source, once the count moves.
TEST(HB_View_ModAssigner, AnIdleTimerRestsWhileTheRoutingCountStandsStill)
{
    ModulationRig m(assignerLine("A7", "Lfo3", "20 40 64 12"), 3);
    m.bridge.routingChanges = 5;
    HB_View_ModAssigner* a = m.assigner("A7");
    m.rig->tick(40);
    struct Write
    {
        const char* module;
        const char* parameter;
        float value;
    };
    const struct
    {
        std::vector<Write> writes;
        bool routed, direct; // a slot's source counts as a selector of its own
    } steps[] = {{{{"MM2", "Source", 7.f}, {"MM2", "Dest1", 100.f}}, true, true},
                 {{{"MM2", "Source", 0.f}, {"MM2", "Dest1", -1.f}}, false, false},
                 {{{"Lfo2", "LfoSrc", 7.f}}, false, true},
                 {{{"Lfo2", "LfoSrc", 6.f}}, false, false}};
    // Each step starts from what the step before left, so their order matters. The writes come
    // first and 40 ticks pass, longer than the 31 a check may take; if the assigner still polled,
    // the change would show before the count moves.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(std::string(step.writes[0].module) + ":" + step.writes[0].parameter + "=" +
                     std::to_string(step.writes[0].value));
        const int32_t signature = a->getMatrixSignature();
        const bool direct = a->hasDirectModulation();
        for (const Write& w : step.writes) m.bridge.set(w.module, w.parameter, w.value);
        m.rig->tick(40);
        EXPECT_EQ(a->getMatrixSignature(), signature) << "nothing read while the count stands";
        EXPECT_EQ(a->hasDirectModulation(), direct);
        ++*m.bridge.routingChanges;
        m.rig->tick(31);
        EXPECT_EQ(a->getMatrixSignature() != 0, step.routed);
        EXPECT_EQ(a->hasDirectModulation(), step.direct);
    }
}

TEST(HB_View_ModAssigner, TheHoverMarkerFollowsTheAlignment)
{
    const struct
    {
        const char* align;
        float x;
    } cases[] = {{"center", 132.f}, {"left", 106.f}, {"right", 158.f}};
    // The marker's centre sits half the height, 6, in from either end. For bounds 100 50 64 12
    // this gives left 100 + 6 = 106, right 164 - 6 = 158, centre 100 + 32 = 132, and y 50 + 6 =
    // 56.
    for (const auto& k : cases)
    {
        ModulationRig m(assignerLine("A", "Lfo3", "100 50 64 12") +
                        "PROPERTY control='A' name='mouseOverAlign' id='0' value='" + k.align + "'\n");
        const vecT<float> c = m.assigner("A")->getHoverMarkerCenter();
        EXPECT_EQ(c.x, k.x) << k.align;
        EXPECT_EQ(c.y, 56.f) << k.align;
    }
}

TEST(HB_View_ModAssigner, SourceNamesAreBoundedAndAnUnknownSourceIsIndexZero)
{
    const std::string longName(60, 'x');
    ModulationRig m(assignerLine("Long", longName.c_str(), "20 40 64 12") + assignerLine("Five", "Lfo2", "20 60 64 12"));
    // A name of 60 characters is cut to 33 and matches no source.
    EXPECT_EQ(std::string(m.assigner("Long")->getSourceName()), std::string(33, 'x'));
    EXPECT_EQ(m.assigner("Long")->getSourceIndex(), 0);
    EXPECT_EQ(m.assigner("Five")->getSourceIndex(), 5);
    // The two pixels lie at the same place on either face, so the difference comes from the
    // unknown source.
    EXPECT_GT(m.rig->context().pixel(30, 45)[0], m.rig->context().pixel(30, 65)[0] + 64) << "the orange tint";
}

namespace
{

bool onTimerChain(ModulationRig& m, const HB_ViewControl* control)
{
    for (HB_ViewControl* c = m.rig->viewMan().getTimerChainHead(); c; c = c->getTimerNext())
        if (c == control) return true;
    return false;
}

} // namespace

// Unlit, an assigner's timer only keeps its face current: shown, it leaves the timer chain while
// the routing count stands still; hidden, it stays off whatever moves; shown again, the tick that
// paints it shows the routes as they stand, however the routes changed.
TEST(HB_View_ModAssigner, AnUnlitAssignerRestsAndShowsTheCurrentRoutesWhenShownAgain)
{
    ModulationRig m(assignerLine("A7", "Lfo3", "20 40 64 12"), 3);
    m.bridge.routingChanges = 5;
    HB_View_ModAssigner* a = m.assigner("A7");
    m.rig->tick(40);
    EXPECT_FALSE(onTimerChain(m, a)) << "shown, it rests while the count stands still";
    ++*m.bridge.routingChanges;
    m.rig->tick();
    EXPECT_TRUE(onTimerChain(m, a)) << "the count moved: it runs until its check";
    // Together with the tick before, this covers the 31 ticks a check may take and leaves time to
    // drop off the chain.
    m.rig->tick(32);
    EXPECT_FALSE(onTimerChain(m, a));
    struct Write
    {
        const char* module;
        const char* parameter;
        float value;
    };
    const struct
    {
        const char* change;
        std::vector<Write> writes;
        bool routed, direct;
    } steps[] = {{"a route of its source", {{"MM2", "Source", 7.f}, {"MM2", "Dest1", 100.f}}, true, true},
                 {"the route gone", {{"MM2", "Source", 0.f}, {"MM2", "Dest1", -1.f}}, false, false},
                 {"a direct selector picks it", {{"Lfo2", "LfoSrc", 7.f}}, false, true}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.change);
        a->setVisible(false);
        m.rig->tick();
        EXPECT_FALSE(onTimerChain(m, a)) << "hidden and unlit, it rests";
        for (const Write& w : step.writes) m.bridge.set(w.module, w.parameter, w.value);
        ++*m.bridge.routingChanges;
        // The count has already moved when the assigner is shown again. Showing it must bring the
        // refresh by itself; waiting for an ordinary check could leave stale routes on view for up
        // to 31 ticks.
        m.rig->tick(3);
        a->setVisible(true);
        m.rig->tick();
        EXPECT_EQ(a->getMatrixSignature() != 0, step.routed) << "current in the tick that shows it";
        EXPECT_EQ(a->hasDirectModulation(), step.direct);
    }
}

// Lit, an assigner keeps the depths its matrix clients show, and those may be in view while it is
// not: it stays on the chain while hidden, and rests once it is unlit.
TEST(HB_View_ModAssigner, AHiddenLitAssignerKeepsItsClientsDepthsCurrent)
{
    ModulationRig m(kTargetsSkin, 3);
    m.bridge.route("MM1", 7.f, static_cast<float>(m.cutoff()));
    HB_View_ModAssigner* a = m.assigner("A7");
    m.rig->click("A7");
    ASSERT_TRUE(a->isHighlighted());
    modtest::TestModClient* client = m.client("Cutoff");
    ASSERT_EQ(client->getAssigner(), a);
    a->setVisible(false);
    m.rig->tick();
    EXPECT_TRUE(onTimerChain(m, a)) << "lit, it runs hidden";
    // Positive and negative depths must arrive unchanged after a single tick, without the wait an
    // unlit assigner may have.
    for (const float depth : {25.f, -40.f})
    {
        m.bridge.set("MM1", "Depth1", depth);
        m.rig->tick();
        EXPECT_EQ(client->getShownDepth(), depth);
    }
    // This message puts the light out. With the assigner hidden as well, the following tick has no
    // reason left to keep it on the chain.
    a->receiveMessage(nullptr, HB_View_ModAssigner::kMessageBackgroundClicked, 0, nullptr);
    m.rig->tick();
    EXPECT_FALSE(a->isHighlighted());
    EXPECT_FALSE(onTimerChain(m, a)) << "unlit, it rests";
}
