/*
 * Checks how the observer of a pane that shows one modulation slot recolours the controls in it. A
 * generated skin supplies an assigner for one source and a pane with displays, sliders and a label
 * bound to the slot's parameters. Values enter through the bridge as if set by the engine, a tick
 * lets the observer react, and the colours are read back from the controls. Nothing changes until
 * a tick has run, so each check follows one. Colours are compared by pointer with the skin's own
 * objects, not by their components.
 */
#include "Controls/Racks/ModMatrixPaneObserver.h"

#include "Controls/Modulation/ModulationTestRig.h"
#include "Drawing/HB_Colour.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

namespace
{

// Leaving out ModColour_Default makes the observer fall back to grey60. The colour in slot 4 of A3
// is the one that the controls take on when the slot's source is 3.
std::string observedSlotSkin(bool withDefaultColour)
{
    std::string skin = "COLOUR name='white' rgba='ffffffff'\n"
                       "COLOUR name='invisible' rgba='00000000'\n"
                       "COLOUR name='grey60' rgba='999999ff'\n"
                       "COLOUR name='env3' rgba='20c040ff'\n"
                       "COLOUR name='env3b' rgba='c02040ff'\n";
    if (withDefaultColour) skin += "COLOUR name='ModColour_Default' rgba='4060a0ff'\n";
    skin += "CONTROL type='ModAssigner' name='A3' parent='root' bounds='0 0 64 12'\n"
            "PROPERTY control='A3' name='ModSource' id='0' value='Env3'\n"
            "PROPERTY control='A3' name='colours' id='4' value='env3'\n"
            "CONTROL type='Pane' name='Slot' parent='root' bounds='0 40 300 40'\n";
    const char* const controls[][4] = {
        // type, name, port, parameter
        {"Display", "SrcDisp", "integer", "Source"}, {"Display", "ViaDisp", "integer", "Via"},
        {"Display", "DestDisp", "integer", "Dest1"}, {"Slider", "ViaAmt", "Slider Value", "ViaDpt"},
        {"Slider", "DepthAmt", "Slider Value", "Depth1"}, {"Label", "Name", "", ""},
    };
    int x = 0;
    for (const auto& c : controls)
    {
        const std::string name = c[1];
        skin += "CONTROL type='" + std::string(c[0]) + "' name='" + name + "' parent='Slot' bounds='" +
                std::to_string(x) + " 0 40 30'\n";
        // Both colour slots start out with the same white. That matters later: a control's slot 1
        // follows slot 2 as long as the two are equal, and keeps its own colour once they differ.
        for (int slot : {1, 2})
            if (slot < 2 || name != "Name") // a label has two colour slots
                skin += "PROPERTY control='" + name + "' name='colours' id='" + std::to_string(slot) + "' value='white'\n";
        // The label has an empty port and stays unbound, so it can only be recoloured through the
        // source of the slot.
        if (c[2][0])
            skin += "PARAMETER control='" + name + "' port='" + c[2] + "' module='MM1' parameter='" + c[3] + "'\n";
        x += 45;
    }
    return skin;
}

struct ObservedSlotRig
{
    explicit ObservedSlotRig(bool withDefaultColour = true) : m(observedSlotSkin(withDefaultColour), 2, 400, 200)
    {
        pane = m.rig->controlAs<HB_View_Pane>("Slot");
        // This call creates the observer, so it has to come before the list is read. The cast
        // gives null if the head of the list is of another type.
        pane->setModMatrixSlot(true);
        observer = dynamic_cast<ModMatrixPaneObserver*>(pane->getObservers());
    }
    void engineSets(const char* parameter, float value)
    {
        m.bridge.extern_setParameter(m.bridge.index("MM1", parameter), &value, false);
    }
    HB_Colour* colour(const char* control, int slot) { return m.rig->control(control)->getColour(slot); }
    HB_Colour* skin(const char* name) { return m.rig->viewMan().getColour(name); }

    modtest::ModulationRig m;
    HB_View_Pane* pane = nullptr;
    ModMatrixPaneObserver* observer = nullptr;
};

} // namespace

TEST(ModMatrixPaneObserver, ASlotWithoutSourceTurnsInvisibleSaveTheDefaultAndViaRules)
{
    for (bool withDefault : {true, false})
    {
        SCOPED_TRACE(withDefault ? "ModColour_Default" : "grey60 as the default");
        ObservedSlotRig r(withDefault);
        ASSERT_NE(r.observer, nullptr);
        ASSERT_EQ(withDefault, r.skin("ModColour_Default") != nullptr);
        r.engineSets("Dest1", 7.f); // a destination above 1 on a slot without a source
        r.m.rig->tick();
        EXPECT_EQ(r.observer->getCurrentSource(), 0);
        HB_Colour* invisible = r.skin("invisible");
        EXPECT_EQ(r.colour("SrcDisp", 1), invisible);
        EXPECT_EQ(r.colour("SrcDisp", 2), invisible);
        EXPECT_EQ(r.colour("Name", 1), invisible);
        EXPECT_EQ(r.colour("DepthAmt", 2), invisible);
        // The destination of 7 keeps this display visible even without a source. The via display
        // below is grey60 in both passes, because its colour depends on the missing via source and
        // not on the default colour.
        EXPECT_EQ(r.colour("DestDisp", 2), withDefault ? r.skin("ModColour_Default") : r.skin("grey60"));
        EXPECT_EQ(r.colour("ViaDisp", 2), r.skin("grey60")) << "no via source";
        EXPECT_EQ(r.colour("ViaAmt", 2), invisible);
    }
}

TEST(ModMatrixPaneObserver, AChosenSourceRecoloursAtTheNextTickInItsAssignersColour)
{
    ObservedSlotRig r;
    // This tick runs while there is no source and sets up the later checks: it leaves the via
    // display with invisible in slot 1 and grey60 in slot 2, while the source display has
    // invisible in both. That is why the first is split and the second still follows.
    r.m.rig->tick();
    r.engineSets("Source", 3.f);
    r.engineSets("Via", 2.f);
    r.m.rig->tick();
    HB_Colour* env3 = r.skin("env3");
    ASSERT_NE(env3, nullptr);
    for (const char* name : {"SrcDisp", "ViaDisp", "DestDisp", "ViaAmt", "DepthAmt"})
        EXPECT_EQ(r.colour(name, 2), env3) << name;
    for (const char* name : {"SrcDisp", "ViaAmt", "DepthAmt"})
        EXPECT_EQ(r.colour(name, 1), env3) << name << ": slot 1 followed slot 2";
    EXPECT_EQ(r.colour("ViaDisp", 1), r.skin("invisible")) << "split from slot 2 while grey: keeps its colour";
    EXPECT_EQ(r.colour("Name", 1), env3);

    r.engineSets("Via", 0.f); // the via controls grey out and vanish again
    r.m.rig->tick();
    EXPECT_EQ(r.colour("ViaDisp", 2), r.skin("grey60"));
    EXPECT_EQ(r.colour("ViaAmt", 2), r.skin("invisible"));
    EXPECT_EQ(r.colour("SrcDisp", 2), env3);
}

TEST(ModMatrixPaneObserver, AVisibleSlotIsRecolouredEvery25TicksAHiddenOneOnceWhenShown)
{
    ObservedSlotRig r;
    r.engineSets("Source", 3.f);
    r.m.rig->tick();
    ASSERT_EQ(r.colour("Name", 1), r.skin("env3"));
    auto* assigner = r.m.assigner("A3");
    // Only the assigner's colour changes, no parameter of the slot, so nothing but the periodic
    // recolouring can bring the new colour in. It is due on the 25th tick after the last one that
    // recoloured: 24 ticks show the old colour, one more the new.
    assigner->setColour(r.skin("env3b"), HB_View_ModAssigner::kColourBeamHighlight);
    r.m.rig->tick(24);
    EXPECT_EQ(r.colour("Name", 1), r.skin("env3")) << "nothing changed in the slot";
    r.m.rig->tick();
    EXPECT_EQ(r.colour("Name", 1), r.skin("env3b"));

    r.pane->setVisible(false);
    r.m.rig->tick(); // hiding is a change of its own
    assigner->setColour(r.skin("env3"), HB_View_ModAssigner::kColourBeamHighlight);
    // 60 ticks span more than two periods of 25, so a recolouring that ignored the hidden state
    // would have shown up by now.
    r.m.rig->tick(60);
    EXPECT_EQ(r.colour("Name", 1), r.skin("env3b")) << "hidden: no periodic recolouring";
    r.pane->setVisible(true);
    // A single tick has to be enough after showing the pane, without waiting for the period to run
    // out.
    r.m.rig->tick();
    EXPECT_EQ(r.colour("Name", 1), r.skin("env3"));

    r.pane->setVisible(false);
    r.m.rig->tick();
    r.engineSets("Source", 0.f); // taken while hidden: shown at once when the slot shows
    r.m.rig->tick(3);
    r.pane->setVisible(true);
    r.m.rig->tick();
    EXPECT_EQ(r.observer->getCurrentSource(), 0);
    EXPECT_EQ(r.colour("Name", 1), r.skin("invisible"));
}

TEST(ModMatrixPaneObserver, AnAssignerThatGoesIsNotUsedAgain)
{
    ObservedSlotRig r;
    r.engineSets("Source", 3.f);
    r.m.rig->tick();
    ASSERT_EQ(r.colour("Name", 1), r.skin("env3"));
    HB_View_ModAssigner* cached = r.m.assigner("A3");
    // The control is unlinked before it is deleted, and a new timer chain is requested before the
    // next tick, so that the tick does not run into the freed object.
    cached->unlink();
    delete cached;
    r.m.rig->viewMan().requestTimerChainUpdate();
    // The source parameter is still 3, so the slot sees no change. It takes a full period until
    // the observer looks for the assigner again and finds none.
    r.m.rig->tick(25);
    EXPECT_EQ(r.colour("Name", 1), r.skin("invisible")) << "no assigner shows source 3 any more";
}

TEST(ModMatrixPaneObserver, ThePaneKeepsOneObserverAndTheScriptPropertyOnlySetsTheFlag)
{
    ObservedSlotRig r;
    r.pane->setModMatrixSlot(true);
    // Switching the flag on a second time must not add a second observer, which would do the
    // recolouring twice.
    EXPECT_EQ(r.pane->getObservers()->getNextSibling(), nullptr);
    r.m.rig->read("CONTROL type='Pane' name='Scripted' parent='root' bounds='0 100 50 20'\n"
                  "PROPERTY control='Scripted' name='isModMatrixSlot' id='0' value='YES'\n");
    auto* scripted = r.m.rig->controlAs<HB_View_Pane>("Scripted");
    ASSERT_NE(scripted, nullptr);
    // The script property raises the flag without creating an observer; that takes a call to
    // setModMatrixSlot. A raised flag therefore does not prove that the pane is being recoloured.
    EXPECT_TRUE(scripted->isModMatrixSlot);
    EXPECT_EQ(scripted->getObservers(), nullptr);
}
