// The preferences panel drawn: its content height and scroll range, the wheel, the arrows and the
// track, expand buttons, rows without a value box, the latency note in the info label, and a panel
// that stops painting once it is drawn.

#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Browser/HB_View_PreferencesMenu.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Core/HB_DirtyRegions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Lives at namespace scope because descriptors hold a pointer to it, which has to stay valid after
// add() returns.
const HB_Name32 kDrawYesNo[] = {"NO", "YES"};

// Fixture for tests that need a painted panel. The order is open, add, buildGroups, paintAll:
// groups are gathered from the preferences present at the build, and the tests read heights, hit
// rectangles and handle positions only after a paint.
class PreferencesMenuDrawing : public testing::Test
{
  protected:
    // The extra text comes last, so a PROPERTY line in it overrides the same one above, as a
    // valueWidth of 100 does over 60. Calling open again replaces the rig, and entries or
    // rectangles taken from the former one are then invalid.
    void open(float height, const std::string& extra = "")
    {
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='PreferencesMenu' name='Prefs' parent='root' bounds='0 0 240 " +
                std::to_string(height) +
                "'\n"
                "PROPERTY control='Prefs' name='FontSize' id='0' value='9'\n"
                "PROPERTY control='Prefs' name='scrollSpeed' id='0' value='10'\n"
                "PROPERTY control='Prefs' name='valueWidth' id='0' value='60'\n" +
                extra,
            300, 200);
        menu = rig->controlAs<HB_View_PreferencesMenu>("Prefs");
        ASSERT_NE(menu, nullptr);
        menu->setEditMode(false);
        // only the test's own sections: the view manager's preferences would add groups
        menu->setProperty("AddToGroupIgnoreList", 0, "ViewMan");
        menu->setProperty("AddToGroupIgnoreList", 0, "AllViews");
        menu->setProperty("AddToGroupIgnoreList", 0, "All");
    }
    // Stores the preference, then attaches the NO/YES choices to it. The entry is returned so that
    // a test can alter it before the build, for instance to turn it into a heading.
    HB_PreferencesView::Entry* add(const char* section, const char* key, const char* value)
    {
        HB_PreferencesView* view = rig->viewMan().getPreferencesView();
        view->setPreference(section, key, value, 0, 1, nullptr, false, false);
        HB_PreferencesView::Entry* entry = view->findSetupPreference(section, key, 0);
        const HB_PreferenceDescriptor descriptor{"", "", "", 0, 1, 1, kDrawYesNo, 2};
        view->setPreferenceUIInf(entry, &descriptor);
        return entry;
    }
    void twoGroupsOfThree()
    {
        for (const char* key : {"A1", "A2", "A3"})
            add("GroupA", key, "NO");
        for (const char* key : {"B1", "B2", "B3"})
            add("GroupB", key, "YES");
        menu->buildGroups();
        rig->paintAll();
    }
    void wheel(int notches)
    {
        // Sends single notches instead of one large step, so the limit is also met partway: at
        // speed 10, five notches ask for -50 while the range ends at -45.
        for (int i = 0; i < notches; ++i)
            menu->mouseWheel(0, -1, 0, nullptr, 0);
    }
    bool anythingDirty() const
    {
        // A slot counts as in use when its width is above 0, so one such slot means some area
        // still waits to be painted.
        for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
            if (rig->viewMan().getDirtyRegions().getSlot(k).w > 0.f) return true;
        return false;
    }

    std::unique_ptr<ViewTestRig> rig;
    HB_View_PreferencesMenu* menu = nullptr;
};

} // namespace

TEST_F(PreferencesMenuDrawing, TwoExpandedGroupsOfThreeRowsScrollByTheWheelWithinTheirRange)
{
    open(100);
    twoGroupsOfThree();
    ASSERT_EQ(menu->getGroups().size(), 2u);
    // Each group takes 69 and two take 138, plus 5. The 47 for three rows, beside the 15 for a
    // single row in the filtered-group test, fits 15 a row with 1 between rows.
    EXPECT_EQ(menu->totalHeight(), 143.f) << "2 x (20 + 2 + 47) + 5";
    wheel(5);
    rig->paintAll();
    EXPECT_EQ(menu->getScrollOffset(), -45.f) << "98 inner points show 143: the range ends at -45";
    wheel(1);
    EXPECT_EQ(menu->getScrollOffset(), -45.f);
    // Two notches up at speed 10 move the content by 20, from -45 to -25. At speed 1 a single
    // notch makes a step of 1, which is ignored, while two notches make 2 and reach -23.
    menu->mouseWheel(0, 2, 0, nullptr, 0);
    EXPECT_EQ(menu->getScrollOffset(), -25.f);
    menu->setProperty("scrollSpeed", 0, "1");
    menu->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_EQ(menu->getScrollOffset(), -25.f) << "a step of 1 keeps the content where it is";
    menu->mouseWheel(0, 2, 0, nullptr, 0);
    EXPECT_EQ(menu->getScrollOffset(), -23.f);
}

TEST_F(PreferencesMenuDrawing, AGroupWhoseRowsWereFilteredDrawsNothingButCounts)
{
    open(100);
    add("GroupA", "A1", "NO");
    add("GroupHidden", "Mouse Speed", "NO");
    // Removes the only row of GroupHidden by its prefix but leaves the group itself, so the panel
    // keeps a group with no rows.
    menu->setProperty("AddToPreferenceIgnoreList", 0, "Mouse");
    menu->setProperty("AddToGroup", 0, "GroupHidden->Hidden");
    menu->buildGroups();
    rig->paintAll();
    ASSERT_EQ(menu->getGroups().size(), 2u);
    // The empty group adds 22 and the one-row group 37, so with the closing 5 the height is 64.
    EXPECT_EQ(menu->totalHeight(), 22.f + (22.f + 15.f) + 5.f) << "an empty group still counts 22";
    EXPECT_EQ(menu->getRowHitRects().size(), 1u);
}

TEST_F(PreferencesMenuDrawing, ContentThatFitsResetsTheOffsetAndTheHandleFillsTheTrack)
{
    open(190);
    twoGroupsOfThree();
    // The 143 points of content fit into a panel 190 high, so the wheel has no range to move in
    // and the offset must end at 0.
    wheel(3);
    rig->paintAll();
    EXPECT_EQ(menu->getScrollOffset(), 0.f);
    const float inset = 0.15f * 15.f;
    // With nothing to scroll the handle takes the track less 2 and less an inset at both ends: 2 +
    // 2 x 2.25 = 6.5 points shorter than the track.
    EXPECT_FLOAT_EQ(menu->getHandleLength(), menu->getTrackLength() - 2.f - 2.f * inset);
}

TEST_F(PreferencesMenuDrawing, ArrowsPageByTenAndATrackPressStartsADrag)
{
    open(100);
    twoGroupsOfThree();
    const float x = menu->getBounds().w - 5.f; // the scroll bar is the panel's right edge
    const vecT<float> down{x, 100.f - 5.f}, up{x, 5.f};
    menu->mouseDown(&down, 0);
    EXPECT_EQ(menu->getScrollOffset(), -10.f);
    rig->paintAll();
    menu->mouseDown(&up, 0);
    EXPECT_EQ(menu->getScrollOffset(), 0.f);
    rig->paintAll();

    // Aims 10 points below the handle, rounded up so the press is surely on the bare track. Handle
    // values are read after the repaint above, when the offset is back at 0.
    const vecT<float> belowHandle{x, std::ceil(menu->getHandleTop() + menu->getHandleLength()) + 10.f};
    EXPECT_TRUE(menu->mouseDown(&belowHandle, 0)) << "a drag, held";
    EXPECT_EQ(menu->getScrollOffset(), 0.f) << "no page";
    const vecT<float> moved{x, belowHandle.y + 1.f};
    menu->mouseDrag(&moved, 0);
    EXPECT_EQ(menu->getScrollOffset(), -1.f) << "the first step moves by the pointer, no jump";
    menu->mouseUp(&moved, 0);
}

TEST_F(PreferencesMenuDrawing, ExpandButtonsToggleTheirGroup)
{
    open(100, "PROPERTY control='Prefs' name='showExpandButton' id='0' value='YES'\n");
    twoGroupsOfThree();
    // A copy, because the groups' rectangles may be set anew by painting. The first group's header
    // does not move when its rows fold, so the same point serves both presses.
    const HB_Rect button = menu->getGroups().front().expandButtonRect;
    ASSERT_GT(button.w, 0.f);
    const vecT<float> on{button.x + button.w / 2.f, button.y + button.h / 2.f};
    menu->mouseDown(&on, 0);
    EXPECT_FALSE(menu->getGroups().front().expanded);
    rig->paintAll();
    EXPECT_EQ(menu->totalHeight(), 143.f - 47.f);
    menu->mouseDown(&on, 0);
    EXPECT_TRUE(menu->getGroups().front().expanded);
}

TEST_F(PreferencesMenuDrawing, HeadingRowsLatencyNoteAndUnknownValuesAsDrawn)
{
    open(100, "CONTROL type='Label' name='PreferencesMenuInfo' parent='root' bounds='0 120 300 20'\n");
    add("GroupA", "BaseLatencyBuffer16", "YES");
    // A descriptionState of -1 makes the row a heading. Of the three rows only the latency one and
    // "Odd" get a value box, and "Odd" keeps one though MAYBE is not among its choices.
    add("GroupA", "Heading", "NO")->descriptionState = -1;
    add("GroupA", "Odd", "MAYBE");
    menu->buildGroups();
    rig->paintAll();
    auto* info = rig->controlAs<HB_View_Label>("PreferencesMenuInfo");
    ASSERT_NE(info, nullptr);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the note free.
    EXPECT_EQ(std::string(info->getText()).rfind("* We recommend leaving the 'Base Latency'", 0), 0u);
    EXPECT_EQ(menu->getRowHitRects().size(), 2u) << "the heading row has no value box";
    // Takes up any area that the first paint itself marked. If something were still dirty
    // afterwards, the panel would go on repainting without end.
    rig->paintAll();
    EXPECT_FALSE(anythingDirty()) << "a drawn panel asks for no further paint";
    rig->expectImage("tests/data/HB_View/PreferencesMenu/rows.png");
}

TEST_F(PreferencesMenuDrawing, ValueBoxesEndInsideThePaneLeftOfTheScrollBarWhateverTheWidths)
{
    struct Case
    {
        float padding, header, nameWidth, gap, valueWidth, barOffset;
        // In the first case the value starts at 1 + 10 + 100 + 10 = 121 and the pane ends at 201,
        // so a box of 100 is cut to 79. With a gap of 40 and padding 5 it starts at 155 and ends
        // inside 205, leaving 49. With names 250 wide it would start at 271, past the pane, so
        // there is no box.
        float boxWidth; // 0: no room left for a box
    } cases[] = {
        {1, 200, 100, 10, 100, 10, 79},  // the defaults: cut where the pane ends
        {1, 300, 100, 10, 100, 10, 100}, // room enough: as wide as asked
        {1, 200, 100, 10, 100, 1, 79},   // the bar right beside the pane
        {5, 200, 100, 40, 100, 10, 49},
        {1, 200, 250, 10, 100, 10, 0}, // the names fill the pane
    };
    for (const Case& c : cases)
    {
        const auto property = [](const char* name, float value) {
            return "PROPERTY control='Prefs' name='" + std::string(name) + "' id='0' value='" +
                   std::to_string(value) + "'\n";
        };
        open(100, property("padding", c.padding) + property("headerWidth", c.header) +
                      property("propertyNameWidth", c.nameWidth) + property("gapXColumn", c.gap) +
                      property("valueWidth", c.valueWidth) + property("scrollbarOffsetX", c.barOffset));
        add("GroupA", "A1", "NO");
        add("GroupA", "A2", "YES");
        menu->buildGroups();
        rig->paintAll();
        const float valueX = c.padding + 10.f + c.nameWidth + c.gap; // name offset 10
        const float barX = 2.f * c.padding + c.header + c.barOffset;
        const auto& hits = menu->getRowHitRects();
        ASSERT_EQ(hits.size(), c.boxWidth > 0.f ? 2u : 0u) << "name width " << c.nameWidth;
        for (const auto& hit : hits)
        {
            // The hit rectangle is one point larger than the box on either side: in the first case
            // it runs from 120 over 81 points and ends at 201, exactly the pane's edge.
            EXPECT_FLOAT_EQ(hit.rect.x, valueX - 1.f);
            EXPECT_FLOAT_EQ(hit.rect.w, c.boxWidth + 2.f) << "header " << c.header << ", gap " << c.gap;
            EXPECT_LE(hit.rect.x + hit.rect.w, c.padding + c.header);
            EXPECT_LT(hit.rect.x + hit.rect.w, barX);
        }
    }
    menu->setProperty("gapXColumn", 0, "10"); // class-wide: later panels start from the default
}

TEST_F(PreferencesMenuDrawing, DefaultColumnsDrawTheValueBoxWhole)
{
    // Overrides the fixture's 60 and leaves the other columns unset, so the picture shows the
    // panel's own defaults.
    open(100, "PROPERTY control='Prefs' name='valueWidth' id='0' value='100'\n");
    add("GroupA", "Oversampling", "YES");
    add("GroupA", "Tooltips", "NO");
    menu->buildGroups();
    rig->paintAll();
    rig->expectImage("tests/data/HB_View/PreferencesMenu/default-columns.png");
}
