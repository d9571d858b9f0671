/*
 * Drives a real HB_ViewMan with synthetic presses, drags, moves and wheel steps and checks which
 * controls hear about them. The fixture builds a small tree of probes that write their mouse
 * callbacks into one shared journal, so a test calls a handle method and then compares the
 * journal, the input state or the selection. Because the probes share one journal, its order also
 * shows the order between controls. Later tests set preferences and read the wheel modes back, or
 * change the source name a fake bridge reports to steer the modulation colour lookup.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Objects/HB_UndoObject.h"
#include "Drawing/HB_Colour.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Input/HB_InputState.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Records what the view manager hands it, in one journal shared by every probe.
class MouseProbe : public TestControl
{
  public:
    MouseProbe(HB_ViewMan* viewMan, HB_Rect bounds, const char* name, std::vector<std::string>& journal)
        : TestControl(viewMan, bounds), mJournal(journal)
    {
        setName(name);
    }
    bool mouseDown(const vecT<float>* p, uint32_t) override
    {
        // The entry is written before the nested call, so a nested click that got through would
        // show up as a second entry behind this one.
        mJournal.push_back(std::string(getName()) + " down");
        if (reenter) reentered = getViewMan()->handleMouseDown(*p, 0) ? 1 : 0;
        return true;
    }
    void mouseUp(const vecT<float>*, uint32_t) override { mJournal.push_back(std::string(getName()) + " up"); }
    void mouseWheel(int dx, int dy, uint32_t, const vecT<float>*, int) override
    {
        // Steps arrive here as integers, so the entry shows what the conversion left of the float,
        // as in "inner wheel 0 2" for 2.7.
        mJournal.push_back(std::string(getName()) + " wheel " + std::to_string(dx) + " " + std::to_string(dy));
    }
    int declinesScrollOnlyWheel(const vecT<float>*) override { return declines; }
    bool mouseEnter(vecT<float>, vecT<float>) override
    {
        mJournal.push_back(std::string(getName()) + " enter");
        return true;
    }
    void mouseOver(vecT<float>, vecT<float>) override { mJournal.push_back(std::string(getName()) + " over"); }
    void mouseExit(vecT<float>, vecT<float>) override { mJournal.push_back(std::string(getName()) + " exit"); }

    bool reenter = false;
    // -1 means the nested press was never tried, 0 that it was refused and 1 that it was taken, so
    // a test can tell a refusal from a callback that never ran.
    int reentered = -1;
    // Nonzero makes the control pass the wheel on in scroll-only mode. As this is the default, a
    // test sets 0 on the one control that should scroll.
    int declines = 1;

  private:
    std::vector<std::string>& mJournal;
};

// Answers with the same source name whatever parameter is asked for. A test changes source between
// lookups and so gets a different modulation source under the same id 0.
class NamedSourceBridge : public TableBridge
{
  public:
    HB_ValueToString::ValueString getValueStringForValue(int32_t, HB_ParamValue, int32_t) override
    {
        return HB_ValueToString::ValueString(source, "", "{value}");
    }
    std::string source;
};

class ViewManMouseTest : public testing::Test
{
  protected:
    ViewManMouseTest()
    {
        HB_ProcessDescription product{};
        std::strcpy(product.sub, "MouseSynth");
        viewMan.setProcessDescription(product);
        top = new MouseProbe(&viewMan, {0.f, 0.f, 400.f, 300.f}, "top", journal);
        viewMan.addTopControl(top, false);
        left = add(top, {10.f, 10.f, 100.f, 100.f}, "left");
        right = add(top, {200.f, 10.f, 100.f, 100.f}, "right");
        // Bounds are x, y, width and height relative to the parent, so inner runs from 10 + 20 =
        // 30 to 70 in window units. The point (30, 30) used by many tests is its top left corner,
        // while (15, 15) belongs to left alone.
        inner = add(left, {20.f, 20.f, 40.f, 40.f}, "inner");
        viewMan.setEditMode(false);
    }
    MouseProbe* add(HB_ViewControl* parent, HB_Rect bounds, const char* name)
    {
        auto* probe = new MouseProbe(&viewMan, bounds, name, journal);
        parent->addChildControl(probe);
        return probe;
    }

    // Members are built in the order of declaration: temp has to precede xdg, which takes its
    // path, and bridge has to precede viewMan, which gets its address.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    NamedSourceBridge bridge;
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    std::vector<std::string> journal;
    MouseProbe *top, *left, *right, *inner;
};

} // namespace

TEST_F(ViewManMouseTest, WindowPointsBecomeWholeGUIUnits)
{
    // The origin is taken off before the division by the scale: (25 - 10) / 1.5 = 10 and 30 / 1.5
    // = 20. Halves round away from zero, so 3.5 becomes 4 and -2.5 becomes -3; truncation would
    // give 3 and -2.
    const struct
    {
        float scale, originX;
        vecT<float> in, out;
    } cases[] = {{1.5f, 10.f, {25.f, 30.f}, {10.f, 20.f}}, {1.f, 0.f, {3.5f, -2.5f}, {4.f, -3.f}},
                 {1.f, 0.f, {2.4f, 7.f}, {2.f, 7.f}}};
    for (const auto& c : cases)
    {
        viewMan.setGUIScale(c.scale);
        viewMan.getInput().viewOrigin = {c.originX, 0.f};
        const vecT<float> p = viewMan.toGUICoordinates(c.in);
        EXPECT_EQ(p.x, c.out.x) << c.in.x;
        EXPECT_EQ(p.y, c.out.y) << c.in.y;
    }
}

TEST_F(ViewManMouseTest, TheEndOfADragAControlStartedEndsItsPressWithoutAMouseUp)
{
    ASSERT_TRUE(viewMan.handleMouseDown({30.f, 30.f}, 0)); // "inner" offers its items
    ASSERT_TRUE(viewMan.getInput().dragging);
    // Drops the entry of the press, so that the journal below holds only what the end of the drag
    // causes.
    journal.clear();
    viewMan.dragSourceEnded({250.f, 50.f}); // dropped over "right"
    EXPECT_FALSE(viewMan.getInput().dragging);
    EXPECT_EQ(viewMan.getKeyFocusControl(), nullptr);
    EXPECT_EQ(journal, std::vector<std::string>{"right enter"}) << "the pointer is where the drag ended";
    viewMan.handleMouseUp({250.f, 50.f}); // the platform's release that follows reaches nobody
    EXPECT_EQ(journal, std::vector<std::string>{"right enter"});
    EXPECT_TRUE(viewMan.handleMouseDown({250.f, 50.f}, 0)) << "the next press is taken as usual";
    EXPECT_EQ(journal.back(), "right down");
}

TEST_F(ViewManMouseTest, ADownUpPairReachesTheControlUnderThePoint)
{
    EXPECT_TRUE(viewMan.handleMouseDown({30.f, 30.f}, 0));
    EXPECT_EQ(viewMan.getMouseControl(), inner);
    viewMan.handleMouseUp({30.f, 30.f});
    EXPECT_FALSE(viewMan.getInput().dragging);
    // The match is exact, so a press without a preceding move may not produce enter or over
    // entries either.
    EXPECT_EQ(journal, (std::vector<std::string>{"inner down", "inner up"}));
    // nothing under the point: no control, no drag
    EXPECT_FALSE(viewMan.handleMouseDown({500.f, 500.f}, 0));
    EXPECT_EQ(viewMan.getMouseControl(), nullptr);
}

TEST_F(ViewManMouseTest, AReEntrantMouseDownIsRefused)
{
    // inner calls handleMouseDown again from inside its own mouseDown, while the outer call is
    // still running. The outer press still succeeds; the nested one returns false, which the probe
    // stores as 0.
    inner->reenter = true;
    LogCapture log;
    EXPECT_TRUE(viewMan.handleMouseDown({30.f, 30.f}, 0));
    EXPECT_EQ(inner->reentered, 0);
    EXPECT_TRUE(log.contains("not taking handleMouseDown Event"));
    EXPECT_EQ(journal.size(), 1u); // the refused click reached nobody
}

TEST_F(ViewManMouseTest, ALostMouseUpIsSentBeforeTheNextHitTest)
{
    LogCapture log;
    viewMan.handleMouseDown({30.f, 30.f}, 0);
    // No handleMouseUp came in between, so this press finds the drag on inner still open. inner
    // has to get its release first, or it would stay pressed while right takes over.
    viewMan.handleMouseDown({250.f, 50.f}, 0);
    EXPECT_TRUE(log.contains("dragging was interrupted. sending mouse up"));
    EXPECT_EQ(journal, (std::vector<std::string>{"inner down", "inner up", "right down"}));
    EXPECT_EQ(viewMan.getInput().mouseDownCount, 2);
}

TEST_F(ViewManMouseTest, ClicksInsideTheTextEditorStayWithIt)
{
    // The rectangle spans 10 to 10 + 20 = 30 both ways, so (30, 30) lies on its corner and (31,
    // 31) just outside. A click inside returns false and reaches no probe, although inner lies
    // under the point.
    viewMan.getInput().textEditorRect = {10.f, 10.f, 20.f, 20.f};
    EXPECT_FALSE(viewMan.handleMouseDown({30.f, 30.f}, 0)); // the edge counts as inside
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(viewMan.handleMouseDown({31.f, 31.f}, 0));
}

TEST_F(ViewManMouseTest, HoverEntersFollowsAndExits)
{
    viewMan.handleMouseMoved({250.f, 50.f});
    viewMan.handleMouseMoved({251.f, 50.f});
    viewMan.handleMouseMoved({30.f, 30.f});
    // The first point inside a control gives enter alone and a further move within it gives over.
    // A change of control sends exit to the old one before enter to the new one.
    EXPECT_EQ(journal, (std::vector<std::string>{"right enter", "right over", "right exit", "inner enter"}));
    viewMan.clearHoverState();
    EXPECT_EQ(viewMan.getInput().hovered, nullptr);
}

TEST_F(ViewManMouseTest, WheelStepsAreWholeNumbers)
{
    // Fractions are cut toward zero, not rounded: 2.7 gives 2, and -1.5 gives -1 where flooring
    // would give -2. A step of 0.9 still reaches the control, as 0.
    const struct
    {
        float dy;
        const char* seen;
    } cases[] = {{0.9f, "inner wheel 0 0"}, {2.7f, "inner wheel 0 2"}, {-1.5f, "inner wheel 0 -1"}};
    for (const auto& c : cases)
    {
        journal.clear();
        viewMan.handleMouseWheelVertical({30.f, 30.f}, 0, c.dy);
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.front(), c.seen);
    }
}

TEST_F(ViewManMouseTest, ScrollOnlyFocusClimbsToTheFirstControlThatScrolls)
{
    viewMan.getEditorPreferences().setUp();
    viewMan.setPreferenceAndNotify("All", "Mouse Wheel Focus", "scroll only", 0, 1, false);
    // Mode 1 is the "scroll only" option. The steps below mean nothing in another mode, hence the
    // ASSERT.
    ASSERT_EQ(viewMan.getEditorPreferences().getWheelFocusMode(), 1);
    // inner keeps declining, so the search from (30, 30) passes over it and stops at its parent
    // left, before top is asked.
    left->declines = 0;
    viewMan.handleMouseWheel({30.f, 30.f}, 0, 0.f, 3.f, 0);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "left wheel 0 3");

    // the open wheel edit keeps the wheel while the pointer stays inside it
    journal.clear();
    viewMan.handleMouseWheel({15.f, 15.f}, 0, 0.f, 1.f, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"left wheel 0 1"}));

    // every control up to the top declines: nobody gets the wheel, the pending edit still closes
    journal.clear();
    viewMan.addUndo(new HB_ViewControl_StateUndo(&viewMan, "preset", nullptr));
    // right and top both keep their default of 1, so the climb from (250, 50) ends without a
    // taker.
    viewMan.handleMouseWheel({250.f, 50.f}, 0, 0.f, 3.f, 0);
    EXPECT_EQ(viewMan.getInput().wheelEditControl, nullptr);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(viewMan.getUndo().getPending(), nullptr);
}

TEST_F(ViewManMouseTest, AnExtendClickDeselectsAndTheDragPaintsSiblings)
{
    viewMan.setEditMode(true);
    // The casts give both list elements one common type, which the initializer list needs. Passing
    // true adds to the selection, so left stays selected when right joins it.
    for (HB_ViewControl* c : {static_cast<HB_ViewControl*>(left), static_cast<HB_ViewControl*>(right)})
        viewMan.selectControl(c, true);
    ASSERT_TRUE(left->isSelected());
    // A click with this modifier on a selected control takes it out, and the drag then carries the
    // same change on to right, which leaves the chain empty.
    EXPECT_TRUE(viewMan.handleMouseDown({15.f, 15.f}, HB_ViewControl::kModifierFine));
    EXPECT_FALSE(left->isSelected());
    viewMan.handleMouseDrag({250.f, 50.f}); // same depth as the clicked control
    EXPECT_FALSE(right->isSelected());
    viewMan.handleMouseUp({250.f, 50.f});
    EXPECT_EQ(viewMan.getSelectionHead(), nullptr);
}

TEST_F(ViewManMouseTest, SelectingControlsKeepsOnlyOutermostOnesInTheChain)
{
    viewMan.setEditMode(true);
    viewMan.selectControl(left, true);
    viewMan.selectControl(inner, true);
    // Comparing with the whole mask demands both bits; a test for nonzero would pass with one.
    // inner carries these marks but stays out of the chain, because its ancestor left is already
    // in it.
    EXPECT_EQ(inner->getEditFlags() & 0x300000u, 0x300000u);
    EXPECT_EQ(viewMan.getSelectionHead(), left);
    EXPECT_EQ(left->getLinkedControl(), nullptr);

    LogCapture log;
    auto* fixed = add(top, {300.f, 200.f, 10.f, 10.f}, "fixed");
    fixed->setSelectionFlags(false, true, false); // never saved: immutable for the editor
    viewMan.selectControl(fixed, true);
    EXPECT_TRUE(log.contains("Can't select immutable control"));
    EXPECT_FALSE(fixed->isSelected());
    // A null control, with false for adding, empties the selection.
    viewMan.selectControl(nullptr, false);
    EXPECT_EQ(viewMan.getSelectionHead(), nullptr);
    EXPECT_FALSE(left->isSelected());
}

TEST_F(ViewManMouseTest, WheelPreferencesReadTheirOptions)
{
    // With no preference set, horizontal scrolling depends on detection alone: off until a
    // horizontal wheel has been seen, then on.
    EXPECT_EQ(viewMan.getWheelMode(), 0);
    EXPECT_FALSE(viewMan.isHorizontalWheelEnabled());
    viewMan.getInput().horizontalWheelDetected = true;
    EXPECT_TRUE(viewMan.isHorizontalWheelEnabled());
    EXPECT_EQ(viewMan.getNaturalScrollingMode(), 2); // absent
    // The rows build on each other, since nothing is reset between them: the third expects wheel
    // mode 2 because the second set it. The first shows that "vertical only" wins over the
    // horizontal wheel detected above. Reordering the rows would change the expected values.
    const struct
    {
        const char *key, *value;
        int wheelMode, natural;
        bool horizontal, sliderInverted, scrollBarInverted;
    } cases[] = {
        {"Mouse Wheel Mode", "vertical only", 1, 2, false, false, false},
        {"Mouse Wheel Mode", "vertical & horizontal", 2, 2, true, false, false},
        {"Scroll Horizontal", "invert sliders only", 2, 2, true, true, false},
        {"Scroll Horizontal", "inverted", 2, 2, true, true, true},
        {"Natural Scrolling", "only on scrollbar", 2, 0, true, true, true},
        {"Natural Scrolling", "also invert value changes", 2, 2, true, true, true},
    };
    for (const auto& c : cases)
    {
        viewMan.setPreferenceAndNotify("All", c.key, c.value, 0, 1, false);
        EXPECT_EQ(viewMan.getWheelMode(), c.wheelMode) << c.value;
        EXPECT_EQ(viewMan.getNaturalScrollingMode(), c.natural) << c.value;
        EXPECT_EQ(viewMan.isHorizontalWheelEnabled(), c.horizontal) << c.value;
        EXPECT_EQ(viewMan.isHorizontalScrollInverted(false), c.sliderInverted) << c.value;
        EXPECT_EQ(viewMan.isHorizontalScrollInverted(true), c.scrollBarInverted) << c.value;
    }
    int32_t dx = 3, dy = -2;
    viewMan.applyWheelDirection(dx, dy); // the base view manager never inverts
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, -2);
}

TEST_F(ViewManMouseTest, ModulationColoursFallBackAndRememberMisses)
{
    auto* oscillators = new HB_Colour(&viewMan, "ModColour_Osc", 0xff0000ff);
    viewMan.addColour(new HB_Colour(&viewMan, "Panel", 0x202020ff));
    viewMan.addColour(oscillators);
    // A trailing number or an underscore suffix may be dropped to find a match, so "Osc 12" and
    // "Osc_A" both lead to ModColour_Osc. "1a" is not a plain number, so "Osc 1a" finds nothing.
    const struct
    {
        const char* source;
        HB_Colour* expected;
    } cases[] = {{"Osc", oscillators}, {"Osc 12", oscillators}, {"Osc_A", oscillators}, {"Osc 1a", nullptr}, {"Lfo", nullptr}};
    for (const auto& c : cases)
    {
        bridge.source = c.source;
        EXPECT_EQ(viewMan.getModColours().get(0, 0.f), c.expected) << c.source;
    }
    // The capture starts after the loop, in which "Lfo" has already missed once, so a message now
    // would mean that the name was searched for again.
    LogCapture log;
    bridge.source = "Lfo";
    EXPECT_EQ(viewMan.getModColours().get(0, 0.f), nullptr);
    EXPECT_FALSE(log.contains("no ModColour")); // answered from the cache

    // a default catches what nothing else names, for sources not yet cached
    auto* fallback = new HB_Colour(&viewMan, "ModHighlightColour_Default", 0x00ff00ff);
    viewMan.addColour(fallback);
    bridge.source = "Env 2";
    EXPECT_EQ(viewMan.getModColours().getHighlight(0, 0.f), fallback);
}

// A deleted skin colour (a skin switch deletes them all) is never answered from the cache.
TEST_F(ViewManMouseTest, ADeletedModulationColourIsNotAnsweredAgain)
{
    auto* oscillators = new HB_Colour(&viewMan, "ModColour_Osc", 0xff0000ff);
    viewMan.addColour(oscillators);
    bridge.source = "Osc";
    // This lookup fills the cache; without it the test would say nothing about remembered colours.
    ASSERT_EQ(viewMan.getModColours().get(0, 0.f), oscillators);
    auto* replacement = new HB_Colour(&viewMan, "ModColour_Osc", 0x00ff00ff); // made first: another address
    // The old colour is taken out before its replacement is added, so the two of the same name are
    // never registered together.
    oscillators->unlink();
    delete oscillators;
    viewMan.addColour(replacement);
    EXPECT_EQ(viewMan.getModColours().get(0, 0.f), replacement);
}
