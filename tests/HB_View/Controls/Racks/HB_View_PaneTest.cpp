/*
 * Builds panes from script text and checks what they do with layers, masks, messages, keys and
 * drags, and what they write back when saved. The first two tests use PaneRig, a bare window over
 * a parameter table; the later ones use ViewTestRig, which adds ticks, drags and access to its
 * bridge. LayeredRig puts three children on different layers of one pane. A child's visibility
 * follows from its mask and the pane's current layer, so masks are set first, the pane is shown
 * next and layers are switched last. Layer changes that come from a parameter or a meter need a
 * tick before they can be seen.
 */
#include "Controls/Racks/HB_View_Pane.h"

#include "Drawing/HB_Colour.h"
#include "Support/ViewCoreTestRig.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Input/HB_ModifierKeys.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A window with the built-in types, a root to read panes into and an engine parameter for "LayerMem".
struct PaneRig
{
    PaneRig()
    {
        // Added before the window is built over the bridge, so the parameter is there whenever a
        // PARAMETER line names it.
        bridge.add(HB_parameter("Page", "Page", k_int, kUnitGeneric, 0.f, 3.f, 0.f), 1, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        const HB_Rect bounds{0.f, 0.f, 800.f, 600.f};
        // The window gets this control through addTopControl below. The rig keeps a plain pointer
        // for lookups and does not delete it.
        root = new viewcoretest::TestControl(viewMan.get(), bounds);
        // The scripts say parent='root', so the name has to be set before the first read.
        root->setName("root");
        viewMan->addTopControl(root, false);
    }
    // Runs while both the window and the bridge still exist; the members are destroyed only after
    // this body.
    ~PaneRig() { viewMan->beforeDelete(); }
    void read(const std::string& text)
    {
        viewMan->loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), true);
    }
    // The cast gives null for an object of another type, so tests assert on the result before they
    // use it.
    HB_View_Pane* pane(const char* name)
    {
        return dynamic_cast<HB_View_Pane*>(HB_GuiObject::findByName(root, name));
    }

    // Declared before viewMan, which holds a pointer to it. Members are destroyed in reverse
    // order, so the window goes first and its pointer stays valid to the end.
    viewcoretest::TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    viewcoretest::TestControl* root = nullptr;
};

// Captures in a string what the control writes when it is saved. The memory stream sets buffer and
// size when it is flushed or closed, so the file is closed before they are read, and the caller
// has to free the buffer.
std::string paneScriptOf(HB_ViewControl& control)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    control.outputControl(file);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

TEST(HB_View_Pane, ASkinsPaneLineBuildsAPaneWhoseLinesSurviveASave)
{
    PaneRig rig;
    // The COLOUR lines stand before the PROPERTY lines that use their names. The ids of the
    // colours property are slot numbers: id 0 is read back as kBackground and id 3 as kTint.
    rig.read("COLOUR name='panelBack' rgba='203040ff'\n"
             "COLOUR name='panelTint' rgba='ff000080'\n"
             "CONTROL type='Pane' name='Section' parent='root' bounds='10 20 300 150'\n"
             "PROPERTY control='Section' name='colours' id='0' value='panelBack'\n"
             "PROPERTY control='Section' name='colours' id='3' value='panelTint'\n"
             "PARAMETER control='Section' port='LayerMem' module='Osc1' parameter='Page'\n"
             "PROPERTY control='Section' name='movable' id='0' value='YES'\n"
             "PROPERTY control='Section' name='hideOnInit' id='0' value='NO'\n"
             "CONTROL type='Pane' name='Sized' parent='root'\n");
    HB_View_Pane* section = rig.pane("Section");
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->getTypeName(), "Pane");
    EXPECT_EQ(section->getBounds().w, 300.f);
    EXPECT_EQ(section->getColour(HB_View_Pane::kBackground), rig.viewMan->getColour("panelBack"));
    EXPECT_EQ(section->getColour(HB_View_Pane::kTint), rig.viewMan->getColour("panelTint"));
    EXPECT_TRUE(section->isMovable());
    EXPECT_FALSE(section->hidesOnInit()) << "only YES switches on";
    HB_View_Pane* sized = rig.pane("Sized");
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->getBounds().w, 200.f) << "the type's default size";
    EXPECT_EQ(sized->getBounds().h, 200.f);

    // what the pane writes reads back into a pane that writes the same
    const std::string written = paneScriptOf(*section);
    EXPECT_NE(written.find("name='movable' id='0' value='YES'"), std::string::npos) << written;
    EXPECT_NE(written.find("PARAMETER control='Section' port='LayerMem' module='Osc1' parameter='Page'"),
              std::string::npos)
        << written;
    // A fresh window does not know the two colours, so their lines go in front of the saved text.
    // Comparing the second save with the first also catches a property that is written but not
    // read back.
    PaneRig again;
    again.read("COLOUR name='panelBack' rgba='203040ff'\nCOLOUR name='panelTint' rgba='ff000080'\n" +
               written);
    HB_View_Pane* reread = again.pane("Section");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(paneScriptOf(*reread), written);
}

TEST(HB_View_Pane, APaneThatHidesOnInitIsShownOnlyByACallForItAlone)
{
    PaneRig rig;
    rig.read("CONTROL type='Pane' name='Popup' parent='root' bounds='0 0 100 100'\n"
             "PROPERTY control='Popup' name='hideOnInit' id='0' value='YES'\n"
             "CONTROL type='Pane' name='Inside' parent='Popup' bounds='0 0 10 10'\n"
             "CONTROL type='Pane' name='Beside' parent='root' bounds='100 0 100 100'\n");
    HB_View_Pane* popup = rig.pane("Popup");
    HB_View_Pane* beside = rig.pane("Beside");
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(beside, nullptr);
    ASSERT_TRUE(popup->hidesOnInit());

    // Shown first, so that the hidden state checked below comes from the message and not from how
    // the pane started.
    popup->setVisible(true);
    rig.viewMan->getRootControl()->broadcastMessage(0, HB_View_Pane::kMessageViewInitialized, 0, nullptr);
    EXPECT_FALSE(popup->isVisible(false)) << "the editor opened";
    EXPECT_TRUE(beside->isVisible(false));

    popup->setVisible(true);
    EXPECT_TRUE(popup->isVisible(false));
    // The popup is visible at this point, so the call does more than skip it: a show that comes
    // down from the parent hides it again, and its child Inside with it.
    rig.root->setVisible(true, HB_ViewControl::kAllLayers, true); // the parent shows all its children
    EXPECT_FALSE(popup->isVisible(false));
    EXPECT_FALSE(rig.pane("Inside")->isVisible(false));
    EXPECT_TRUE(beside->isVisible(false)) << "the siblings after it are still shown";
}

// --- layers ---

namespace
{

// Naming ids 0 to 2 gives Pages three layers. The text sets no masks for the children, so whoever
// uses it sets them in code afterwards.
std::string layeredSkin()
{
    return "CONTROL type='Pane' name='Pages' parent='root' bounds='0 0 200 200'\n"
           "PROPERTY control='Pages' name='layer' id='0' value='Main'\n"
           "PROPERTY control='Pages' name='layer' id='1' value='Mod'\n"
           "PROPERTY control='Pages' name='layer' id='2' value='FX'\n"
           "CONTROL type='Pane' name='OnFirst' parent='Pages' bounds='0 0 20 20'\n"
           "CONTROL type='Pane' name='OnSecond' parent='Pages' bounds='20 0 20 20'\n"
           "CONTROL type='Pane' name='OnSecondAndThird' parent='Pages' bounds='40 0 20 20'\n";
}

struct LayeredRig
{
    LayeredRig() : rig(layeredSkin(), 300, 300, options())
    {
        pages = rig.controlAs<HB_View_Pane>("Pages");
        const char* names[] = {"OnFirst", "OnSecond", "OnSecondAndThird"};
        // Bit n of a mask stands for layer n: 1 is layer 0, 2 is layer 1, and 6 is 2 + 4, so that
        // child shows on layers 1 and 2.
        const uint32_t masks[] = {1, 2, 6};
        for (int i = 0; i < 3; ++i)
        {
            children[i] = rig.control(names[i]);
            children[i]->setLayerMask(masks[i]);
        }
        pages->setVisible(true); // shows the children that the current layer shows

    }
    // Static because the constructor calls it while it is still initialising rig. The parameters
    // are passed as a function, so that the rig can add them to its own bridge.
    static ViewTestRig::Options options()
    {
        ViewTestRig::Options o;
        o.parameters = [](RigBridge& b)
        {
            b.add(HB_parameter("Page", "Page", k_int, kUnitGeneric, 0.f, 3.f, 0.f), 1, 0.f);
            b.add(HB_parameter("PgMeter", "PgMeter", k_meter, kUnitGeneric, 0.f, 3.f, 0.f), 1, 0.f);
        };
        return o;
    }
    // Listed in the order OnFirst, OnSecond, OnSecondAndThird, so one comparison covers the three
    // children and a failure prints the whole pattern.
    std::vector<bool> shown() const
    {
        return {children[0]->isVisible(), children[1]->isVisible(), children[2]->isVisible()};
    }
    // Owns the window; pages and children below are plain pointers into it and are good only as
    // long as it lives.
    ViewTestRig rig;
    HB_View_Pane* pages = nullptr;
    HB_ViewControl* children[3] = {};
};

} // namespace

TEST(HB_View_Pane, ChildrenFollowTheCurrentLayerThroughTheirMasks)
{
    LayeredRig r;
    ASSERT_NE(r.pages, nullptr);
    EXPECT_EQ(r.pages->getNumLayers(), 3);
    EXPECT_STREQ(r.pages->getLayerName(1), "Mod");
    // Default names count from 1, so index 31 reads "Layer 32". The name can be read although the
    // pane has only three layers.
    EXPECT_STREQ(r.pages->getLayerName(31), "Layer 32") << "unnamed layers keep their default names";
    EXPECT_EQ(r.shown(), (std::vector<bool>{true, false, false}));
    // Layer 1 is bit 2: mask 1 does not contain it, masks 2 and 6 do. Layer 2 is bit 4, which only
    // mask 6 contains.
    r.pages->switchToLayer(1);
    EXPECT_EQ(r.shown(), (std::vector<bool>{false, true, true}));
    r.pages->switchToLayer(2);
    EXPECT_EQ(r.shown(), (std::vector<bool>{false, false, true}));
    // With three layers the last index is 2. Asking for 5 goes back to 0 and does not stop at 2.
    r.pages->switchToLayer(5);
    EXPECT_EQ(r.pages->getCurrentLayer(), 0) << "a layer beyond the count selects the first";
    EXPECT_EQ(r.shown(), (std::vector<bool>{true, false, false}));
}

TEST(HB_View_Pane, AControlBroughtIntoViewSwitchesEveryPaneAboveIt)
{
    ViewTestRig rig(layeredSkin() + "PROPERTY control='OnSecond' name='layer' id='0' value='Front'\n"
                                    "PROPERTY control='OnSecond' name='layer' id='1' value='Back'\n"
                                    "CONTROL type='Pane' name='Deep' parent='OnSecond' bounds='20 0 10 10'\n",
                    300, 300);
    auto* pages = rig.controlAs<HB_View_Pane>("Pages");
    auto* inner = rig.controlAs<HB_View_Pane>("OnSecond");
    HB_ViewControl* deep = rig.control("Deep");
    rig.control("OnFirst")->setLayerMask(1);
    // Mask 2 is layer 1 for both: Deep sits on layer 1 of OnSecond, which itself sits on layer 1
    // of Pages. Deep is therefore hidden by both panes at the start.
    inner->setLayerMask(2);
    deep->setLayerMask(2);
    pages->setVisible(true);
    ASSERT_FALSE(deep->isVisible());

    // One call has to switch both panes. If only the inner one changed, Deep would stay hidden,
    // because Pages would still show its layer 0.
    deep->bringIntoView();
    EXPECT_EQ(inner->getCurrentLayer(), 1);
    EXPECT_EQ(pages->getCurrentLayer(), 1);
    EXPECT_TRUE(inner->isVisible());
    EXPECT_TRUE(deep->isVisible());

    // a control already shown changes nothing
    deep->bringIntoView();
    EXPECT_EQ(pages->getCurrentLayer(), 1);
    EXPECT_EQ(inner->getCurrentLayer(), 1);
}

TEST(HB_View_Pane, LayerLinesOutOfRangeOrTooLongAreRefusedOrCut)
{
    LayeredRig r;
    // Ids 40 and -1 are refused and leave the count alone. Id 3 is accepted and raises it from 3
    // to 4, and its name of 60 letters is cut to 31.
    r.rig.read("PROPERTY control='Pages' name='layer' id='40' value='Far'\n"
               "PROPERTY control='Pages' name='layer' id='-1' value='Before'\n"
               "PROPERTY control='Pages' name='layer' id='3' value='" +
               std::string(60, 'x') + "'\n");
    EXPECT_EQ(r.pages->getNumLayers(), 4);
    EXPECT_EQ(std::string(r.pages->getLayerName(3)), std::string(31, 'x'));
    // An index out of range gives an empty string and not null, so the result can be compared or
    // printed directly.
    EXPECT_STREQ(r.pages->getLayerName(40), "");
}

TEST(HB_View_Pane, LayerMemoryFromAnotherThreadAppliesOnTheNextTick)
{
    LayeredRig r;
    r.rig.read("PARAMETER control='Pages' port='LayerMem' module='Osc1' parameter='Page'\n");
    // The thread is joined before anything is checked, so the result does not depend on timing.
    // The call from outside leaves the layer as it was; the next tick applies the value.
    std::thread host([&] {
        // The fraction is dropped: 2.7 selects layer 2. Rounding would give 3, which is beyond the
        // three layers. A meter on the same port does round, as the next test shows.
        const float value = 2.7f;
        r.pages->setParameterValue(HB_View_Pane::kLayerMemory, &value);
    });
    host.join();
    EXPECT_EQ(r.pages->getCurrentLayer(), 0) << "nothing changes off the editor's thread";
    r.rig.tick();
    EXPECT_EQ(r.pages->getCurrentLayer(), 2);

    // 65 between two ticks: the first 64 apply in order, the last is dropped
    std::thread flood([&] {
        for (int i = 0; i < 65; ++i)
        {
            const float value = static_cast<float>(i % 3);
            r.pages->setParameterValue(HB_View_Pane::kLayerMemory, &value);
        }
    });
    flood.join();
    r.rig.tick();
    // The last value kept is number 63, and 63 % 3 is 0; the dropped number 64 would have given
    // layer 1. The pane stood on layer 2 before, so 0 also proves that the waiting values were
    // applied.
    EXPECT_EQ(r.pages->getCurrentLayer(), 63 % 3);
}

TEST(HB_View_Pane, AMeterOnTheLayerMemorySelectsItsRoundedValueOnce)
{
    LayeredRig r;
    r.rig.read("PARAMETER control='Pages' port='LayerMem' module='Osc1' parameter='PgMeter'\n");
    const int32_t meter = r.rig.bridge().indexOf("PgMeter");
    // Written straight into the bridge's table, so the pane finds the new reading by itself during
    // the tick. 1.5 rounds up to layer 2.
    r.rig.bridge().values[static_cast<size_t>(meter)] = 1.5f;
    r.rig.tick();
    EXPECT_EQ(r.pages->getCurrentLayer(), 2);
    // The layer is changed by hand while the meter still reads 1.5. The pane acts on a changed
    // reading only; otherwise each tick would pull it back to layer 2.
    r.pages->switchToLayer(0);
    r.rig.tick();
    EXPECT_EQ(r.pages->getCurrentLayer(), 0) << "the same reading does not switch again";
}

TEST(HB_View_Pane, ModifierKeysPickTheLayer)
{
    // Naming id 3 alone is enough to give the pane four layers, one for each combination of the
    // two keys.
    ViewTestRig rig("CONTROL type='Pane' name='Keys' parent='root' bounds='0 0 100 100'\n"
                    "PROPERTY control='Keys' name='layer' id='3' value='Both'\n"
                    "PROPERTY control='Keys' name='ModifierMode' id='0' value='Both'\n",
                    120, 120);
    auto* pane = rig.controlAs<HB_View_Pane>("Keys");
    ASSERT_EQ(pane->getNumLayers(), 4);
    const HB_ViewMan* window = &rig.viewMan();
    // The second argument holds the keys that are down: 4 is Alt, 1 is Shift and 5 is both. In
    // mode Both, Alt adds 1 to the layer and Shift adds 2, so Alt gives 1, both give 3, Shift
    // alone gives 2 and no key gives 0.
    HB_ModifierKeys::modifiersChanged(window, 4); // Alt
    EXPECT_EQ(pane->getCurrentLayer(), 1);
    HB_ModifierKeys::modifiersChanged(window, 5); // Alt and Shift
    EXPECT_EQ(pane->getCurrentLayer(), 3);
    HB_ModifierKeys::modifiersChanged(window, 1); // Alt released
    EXPECT_EQ(pane->getCurrentLayer(), 2);
    HB_ModifierKeys::modifiersChanged(window, 0);
    EXPECT_EQ(pane->getCurrentLayer(), 0);

    rig.read("PROPERTY control='Keys' name='ModifierMode' id='0' value='Alt'\n");
    HB_ModifierKeys::modifiersChanged(window, 4);
    EXPECT_EQ(pane->getCurrentLayer(), 0) << "four layers in mode Alt: always the first";
    HB_ModifierKeys::modifiersChanged(window, 0);

    // a pane that goes takes its listeners with it
    pane->unlink();
    delete pane;
    EXPECT_FALSE(HB_ModifierKeys::hasListener(window, HB_ModifierKeys::kAlt, pane));
    // A listener left behind would be called here on the deleted pane.
    HB_ModifierKeys::modifiersChanged(window, 4);
}

TEST(HB_View_Pane, ModifierModeAndLayerMemoryExcludeEachOther)
{
    LayeredRig r;
    r.rig.read("PARAMETER control='Pages' port='LayerMem' module='Osc1' parameter='Page'\n"
               "PROPERTY control='Pages' name='ModifierMode' id='0' value='Shift'\n");
    // Sent by hand once both lines have been read, so the pane decides with both settings known.
    // The layer memory wins: the mode falls back to none and no Shift listener stays registered.
    r.pages->receiveMessage(nullptr, HB_View_Pane::kMessageViewInitialized, 0, nullptr);
    EXPECT_EQ(r.pages->getModifierMode(), HB_View_Pane::kModifierNone);
    EXPECT_FALSE(HB_ModifierKeys::hasListener(&r.rig.viewMan(), HB_ModifierKeys::kShift, r.pages));
}

TEST(HB_View_Pane, ACollapsiblePaneShrinksAndRegrowsItsParent)
{
    ViewTestRig rig("CONTROL type='Pane' name='Holder' parent='root' bounds='0 0 100 150'\n"
                    "CONTROL type='CollPane' name='Fold' parent='Holder' bounds='0 100 100 50'\n"
                    "PROPERTY control='Fold' name='layer' id='1' value='Open'\n"
                    "PROPERTY control='Fold' name='layer' id='0' value='-'\n",
                    120, 200);
    auto* fold = rig.controlAs<HB_View_Pane>("Fold");
    HB_ViewControl* holder = rig.control("Holder");
    ASSERT_STREQ(fold->getTypeName(), "CollPane");
    EXPECT_TRUE(fold->isCollapsed()) << "layer 0 is named -";
    // Fold is 50 high, so collapsing it takes 50 from its parent: 150 - 50 = 100. Opening adds the
    // same 50 again, and switching back and forth brings the parent to the same two heights.
    EXPECT_EQ(holder->getBounds().h, 100.f);
    fold->switchToLayer(1);
    EXPECT_FALSE(fold->isCollapsed());
    EXPECT_EQ(holder->getBounds().h, 150.f);
    fold->switchToLayer(0);
    EXPECT_EQ(holder->getBounds().h, 100.f);
}

TEST(HB_View_Pane, SelectingAModuleByNameSwitchesAndHighlights)
{
    LayeredRig r;
    r.rig.read("COLOUR name='glow' rgba='ffcc00ff'\n"
               "PROPERTY control='Pages' name='colours' id='2' value='glow'\n");
    // An array and not a literal, because the message carries its data as a plain void pointer, to
    // which a const literal does not convert.
    char name[] = "FX";
    r.pages->receiveMessage(nullptr, HB_View_Pane::kMessageModuleSelected, 1, name);
    EXPECT_EQ(r.pages->getCurrentLayer(), 2);
    EXPECT_EQ(r.pages->getHighlightIndex(), 2);
    char first[] = "Main";
    r.pages->receiveMessage(nullptr, HB_View_Pane::kMessageModuleSelected, 1, first);
    EXPECT_EQ(r.pages->getCurrentLayer(), 2) << "layer 0 names the pane itself: only the mark";
    EXPECT_EQ(r.pages->getHighlightIndex(), 0);
    // Value 1 selects and value 0 takes the selection back. The mark goes although the name still
    // matches layer 0.
    r.pages->receiveMessage(nullptr, HB_View_Pane::kMessageModuleSelected, 0, first);
    EXPECT_EQ(r.pages->getHighlightIndex(), HB_View_Pane::kNotHighlighted);
}

TEST(HB_View_Pane, RoundedPanesShareOneRoundRect)
{
    ViewTestRig rig("CONTROL type='RoundedPane' name='A' parent='root' bounds='0 0 50 50'\n"
                    "CONTROL type='RoundedPane' name='B' parent='root' bounds='50 0 50 50'\n",
                    120, 120);
    HB_Graphic* shared = rig.viewMan().getGraphic("defaultRoundRect");
    ASSERT_NE(shared, nullptr);
    // The pointers are compared, so both panes must use the very object registered under that name
    // and not copies that look alike.
    EXPECT_EQ(rig.control("A")->getGraphic(0), shared);
    EXPECT_EQ(rig.control("B")->getGraphic(0), shared);
    EXPECT_STREQ(rig.control("A")->getTypeName(), "Pane") << "written back as a plain pane";
}

TEST(HB_View_Pane, AMovablePaneStopsAtItsParentsEdges)
{
    ViewTestRig rig("CONTROL type='Pane' name='Desk' parent='root' bounds='0 0 200 100'\n"
                    "CONTROL type='Pane' name='Note' parent='Desk' bounds='10 10 50 30'\n"
                    "PROPERTY control='Note' name='movable' id='0' value='YES'\n",
                    220, 120);
    // The start point lies inside Note, which covers 10 to 60 across and 10 to 40 down. A move of
    // 370 to the right would end at x 380, but the pane stops at 200 - 50 = 150.
    rig.dragFromTo({30.f, 20.f}, {400.f, 20.f});
    const HB_Rect& b = rig.control("Note")->getBounds();
    EXPECT_EQ(b.x + b.w, 200.f);
    EXPECT_EQ(b.y, 10.f);
    // Note now covers 150 to 200 across, so x 170 takes hold of it again. A move by -270 and -120
    // would leave Desk on two sides; both coordinates stop at 0.
    rig.dragFromTo({170.f, 20.f}, {-100.f, -100.f});
    EXPECT_EQ(rig.control("Note")->getBounds().x, 0.f);
    EXPECT_EQ(rig.control("Note")->getBounds().y, 0.f);
}

TEST(HB_View_Pane, APaneAboveTheOverlaysSuppressesThemWhileShown)
{
    ViewTestRig rig("CONTROL type='Pane' name='Sheet' parent='root' bounds='0 0 50 50'\n"
                    "PROPERTY control='Sheet' name='isAboveOverlays' id='0' value='YES'\n",
                    60, 60);
    auto* sheet = rig.controlAs<HB_View_Pane>("Sheet");
    // Hides the pane before it has been counted. Taking one off here would push the count to -1,
    // and a later show would then no longer suppress the overlays.
    sheet->setVisible(false);
    EXPECT_EQ(rig.viewMan().getLayers().getOverlaySuppression(), 0) << "never below 0";
    sheet->setVisible(true);
    EXPECT_EQ(rig.viewMan().getLayers().getOverlaySuppression(), 1);
    sheet->setVisible(true);
    EXPECT_EQ(rig.viewMan().getLayers().getOverlaySuppression(), 1) << "only a change counts";
    // The pane is still shown when it is deleted, so no hide has given its count back. Without
    // that release the overlays would stay suppressed with nothing above them.
    sheet->unlink();
    delete sheet;
    EXPECT_EQ(rig.viewMan().getLayers().getOverlaySuppression(), 0)
        << "a pane that goes takes its count along";
}

TEST(HB_View_Pane, AnEmbeddedControlJoinsTheLayerAndKeepsItsPlace)
{
    LayeredRig r;
    HB_ViewControl* loose = nullptr;
    r.rig.read("CONTROL type='Pane' name='Loose' parent='root' bounds='220 30 20 20'\n");
    loose = r.rig.control("Loose");
    // The sender is the control to embed. Value 2 ends up as mask 2, which is layer 1, so the
    // control disappears until that layer is selected. Its x of 220 stays, although Pages is only
    // 200 wide.
    r.pages->receiveMessage(loose, HB_View_Pane::kMessageEmbedToLayerReply, 2, nullptr);
    EXPECT_EQ(loose->getParent(), r.pages);
    EXPECT_EQ(loose->getLayerMask(), 2u);
    EXPECT_EQ(loose->getBounds().x, 220.f);
    EXPECT_FALSE(loose->isVisible()) << "layer 1 is not the current one";
    r.pages->switchToLayer(1);
    EXPECT_TRUE(loose->isVisible());
    // Here the pane is both sender and receiver. Accepting the message would make it its own
    // parent.
    r.pages->receiveMessage(r.pages, HB_View_Pane::kMessageEmbedToLayerReply, 1, nullptr);
    EXPECT_EQ(r.pages->getParent(), r.rig.root()) << "a pane never embeds itself";
}
