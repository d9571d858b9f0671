// The Edit controller's context menu: which codes a context click offers, and their titles, for
// the curve kind, the selection, the guide state and what the clipboard holds.

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Exchange/HB_Clipboard.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace unoeditcontrollermenutest
{

using UnoSpline::Array;

// The view's curve area is (20, 20) 380 x 180 px.
struct MenuRig
{
    // Leaves a straight rising curve through (0, 0.25), (0.5, 0.5) and (1, 0.75) with nothing
    // selected.
    MenuRig()
    {
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n", 420, 220);
        view = rig->controlAs<HB_UnorderedSplineEditor>("Curves");
        // Gives null if the view uses another kind of controller, and the next line would then
        // dereference it.
        controller = dynamic_cast<UNO_Curve_EditController*>(view->getController());
        // Points at the controller's own curve, so edits made through it are what the menu is
        // built from.
        curve = controller->getCurve();
        *curve = Array{};
        for (float x : {0.f, 0.5f, 1.f})
            curve->points[curve->numPoints++].XY = {x, 0.25f + x / 2.f};
        curve->points[0].flags = UnoSpline::kFlagFirst;
        curve->points[2].flags = UnoSpline::kFlagLast;
        curve->renumber();
        rig->paintAll(); // prepares the controller and sets its frame
    }
    // Y is flipped because pixels count downwards. (0.25, 0.95) becomes (115, 29), far above the
    // curve, which passes X 0.25 at y 132.5.
    vecT<float> pixel(float x, float y) const { return {20.f + 380.f * x, 20.f + 180.f * (1.f - y)}; }
    // Takes the array as an argument so it can also mark guide points. It only adds flags; earlier
    // selections stay.
    void select(Array& a, std::initializer_list<int> points)
    {
        for (int i : points)
            a.points[i].flags |= UnoSpline::kFlagSelected;
    }
    // Clears first, so the new text is the only item the menu can find.
    void putText(const std::string& text)
    {
        HB_Clipboard::Item item;
        item.addValue(text, HB_Clipboard::kText);
        rig->viewMan().getClipboard().clear();
        rig->viewMan().getClipboard().addItem(std::move(item));
    }
    // Empties both results so a second call in the same test shows only its own menu. It uses
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::vector<int32_t> menuAt(vecT<float> position)
    {
        codes.clear();
        titles.clear();
        EXPECT_TRUE(controller->buildContextMenu(position, codes, titles));
        return codes;
    }

    // Owns the window and everything in it; the raw pointers below are valid only while it lives.
    std::unique_ptr<ViewTestRig> rig;
    HB_UnorderedSplineEditor* view = nullptr; // owned by the rig's view manager
    UNO_Curve_EditController* controller = nullptr;
    Array* curve = nullptr;
    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
};

TEST(UnoEditControllerMenu, PlainWaveformWithNothingSelected)
{
    MenuRig r;
    // With an empty clipboard, code 50, the paste entry in the next test, must be absent from the
    // list.
    r.rig->viewMan().getClipboard().clear();
    EXPECT_EQ(r.menuAt(r.pixel(0.25f, 0.95f)),
              (std::vector<int32_t>{48, 49, 14, 51, 52, 97, 45, 61, 62, 63, 65, 14, 55, 14, 127}));
    // Compares the whole map, so any further code given a title of its own would fail here.
    EXPECT_EQ(r.titles, (std::map<int32_t, std::string>{{48, "Copy Curve"}, {49, "Copy Curve As SVG"}}));
}

TEST(UnoEditControllerMenu, EnvelopePointWithAnEditedGuideAndCurveText)
{
    MenuRig r;
    // the guide takes the edited place: its two selected points make the menu
    r.view->handleKeyEvent('g', 0);
    // Stops here if the key had no effect, because getActiveCurve() would then not be the guide.
    ASSERT_TRUE(r.controller->isEditingGuide());
    Array& guide = *r.controller->getActiveCurve();
    guide = *r.curve;
    guide.modeBits |= UnoSpline::kModeLoopRegion; // the view keeps its own curve a waveform
    // Marks the guide's points only, after the copy above, which would have overwritten the flags.
    // The view's own curve stays unselected.
    r.select(guide, {1, 2});
    std::string text;
    r.curve->toText(text, false, 1);
    r.putText(text);
    EXPECT_EQ(r.menuAt(r.pixel(0.5f, 0.5f)),
              (std::vector<int32_t>{124, 125, 14, 66, 67, 68, 69, 70, 71, 72, 75, 14, 48, 49, 50, 14,
                                    51,  52,  97, 45, 61, 62, 63, 65, 14, 55, 54, 56, 14, 53, 14, 126}));
    EXPECT_EQ(r.titles[48], "Copy Selection");
    EXPECT_EQ(r.titles[49], "Copy Selection As SVG");
    EXPECT_EQ(r.titles[50], "Paste Into Selection");
    EXPECT_EQ(r.titles[66], "Move Points Down To Guide");
    EXPECT_EQ(r.titles[75], "Skew Curve With Guide");

    // the curve edited again, the guide shown behind it: the titles name the guide as what changes
    r.view->handleKeyEvent('G', 0);
    ASSERT_FALSE(r.controller->isEditingGuide());
    // The guide still has two selected points, yet the title goes back to "Copy Curve": only the
    // edited curve's selection counts.
    r.menuAt(r.pixel(0.25f, 0.95f));
    EXPECT_EQ(r.titles[72], "Replace Guide With Curve");
    EXPECT_EQ(r.titles[48], "Copy Curve");
}

TEST(UnoEditControllerMenu, OneSelectedPointPastesOnlyAValue)
{
    MenuRig r;
    r.select(*r.curve, {1});
    std::string text;
    r.curve->toText(text, false, 1);
    r.putText(text);
    // Curve text is on the clipboard, but a single selected point can take only a number, so no
    // paste entry is offered.
    std::vector<int32_t> codes = r.menuAt(r.pixel(0.25f, 0.95f));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ToolCode::Paste), 0) << "curve text over one point";
    EXPECT_EQ(r.titles[ToolCode::Copy], "Copy Value");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ToolCode::CopySVG), 0);

    // Same selection, different clipboard: a plain number brings the paste entry back.
    r.putText("42");
    codes = r.menuAt(r.pixel(0.25f, 0.95f));
    ASSERT_EQ(std::count(codes.begin(), codes.end(), ToolCode::Paste), 1);
    EXPECT_EQ(r.titles[ToolCode::Paste], "Paste Value");

    // The number is still on the clipboard, so the missing selection alone removes the entry.
    r.curve->clearFlags(UnoSpline::kFlagSelected);
    codes = r.menuAt(r.pixel(0.25f, 0.95f));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ToolCode::Paste), 0) << "a value needs a selected point";
}

TEST(UnoEditControllerMenu, AContextPressPopsTheMenuUpAndAnEntryRunsItsCode)
{
    unoeditcontrollermenutest::MenuRig r;
    r.rig->viewMan().getClipboard().clear();
    const vecT<float> at = r.pixel(0.25f, 0.95f);
    // Goes through the view's mouse handling instead of calling buildContextMenu() directly, so
    // the popup itself is covered.
    r.view->mouseDown(&at, HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = r.rig->menuItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), "Copy Curve");
    // The plain waveform's title map holds only the two copy entries, so this caption shows that
    // codes without a title there still get a text.
    EXPECT_NE(std::find(items.begin(), items.end(), "FlipY"), items.end());

    ASSERT_TRUE(r.rig->chooseMenu("Copy Curve"));
    // The clipboard was emptied at the start, so this text can only come from the chosen entry.
    // value_or turns a missing text into a failed search.
    EXPECT_NE(r.rig->viewMan().getClipboard().getText(HB_Clipboard::kText).value_or("").find("Curve ID"),
              std::string::npos);
}

} // namespace unoeditcontrollermenutest
