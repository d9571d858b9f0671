// The curve editor's commands: its palette items and their states, the codes the view runs
// itself, pastes through the clipboard and drops of curve text.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Curves/UnoSpline_Text.h"
#include "Exchange/HB_Clipboard.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace unosplineeditorcommandstest
{

using UnoSpline::Array;
using View = HB_UnorderedSplineEditor;

// Five points at x = 0, 0.25, 0.5, 0.75 and 1. Only the positions rise; every level is 0.2, so a
// changed level stands out at once. The argument lists the indices of the points to select, each
// from 0 to 4.
Array rampWithSelection(std::initializer_list<int> selected)
{
    Array a;
    for (int i = 0; i < 5; ++i)
        a.points[a.numPoints++].XY = {0.25f * static_cast<float>(i), 0.2f};
    // The end marks are assigned with = and therefore come before the selection, which is added
    // with |=. The other way round, a selected end point would lose its selection.
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[4].flags = UnoSpline::kFlagLast;
    for (int i : selected)
        a.points[i].flags |= UnoSpline::kFlagSelected;
    a.renumber();
    return a;
}

struct CommandRig
{
    CommandRig()
        : rig("CONTROL type='UnoSplineWave' name='Curve' parent='root' bounds='10 10 300 150'\n", 320, 170)
    {
        view = rig.controlAs<View>("Curve");
        rig.paintAll(); // the first draw builds the controller's chains
    }
    // Looks the item up by its code and gives null when the palette has none. The pointer goes
    // into the view's own vector, so it may dangle once items are added or the palette is set up
    // again; the tests look items up anew after such a step.
    PaletteItem* item(int32_t code)
    {
        std::vector<PaletteItem>& items = view->getPaletteItems();
        const auto found =
            std::find_if(items.begin(), items.end(), [code](const PaletteItem& i) { return i.id == code; });
        return found == items.end() ? nullptr : &*found;
    }
    ViewTestRig rig;
    View* view = nullptr; // owned by the rig's view manager
};

TEST(UnoSplineEditorCommands, PaletteItemsFollowTheCurveKind)
{
    CommandRig r;
    ASSERT_NE(r.view, nullptr);
    std::vector<PaletteItem>& items = r.view->getPaletteItems();
    ASSERT_EQ(items.size(), 112u) << "a waveform editor";
    EXPECT_EQ(items.front().id, ToolCode::Listen);
    EXPECT_EQ(items.back().id, ToolCode::Nothing);
    EXPECT_STREQ(items[2].name, "----");
    EXPECT_EQ(items[2].kind, PaletteItem::kKindSeparator);
    const PaletteItem* gridX = r.item(ToolCode::GX);
    ASSERT_NE(gridX, nullptr);
    EXPECT_STREQ(gridX->name, "Grid X");
    EXPECT_EQ(gridX->minimum, 4);
    EXPECT_EQ(gridX->maximum, 32);
    EXPECT_EQ(gridX->value, 16) << "the constructor's grid";
    const PaletteItem* morphType = r.item(ToolCode::MorphType);
    ASSERT_NE(morphType, nullptr);
    // The maximum is itself a valid choice, so choiceNames must have an entry at index 4.
    EXPECT_EQ(morphType->maximum, 4);
    EXPECT_STREQ(morphType->choiceNames[4], "Peaks & Valleys");
    EXPECT_STREQ(r.item(ToolCode::FlipX)->name, "FlipX");

    // A copy of the view's descriptor with only the curve kind changed, handed back through the
    // port as a host would set it.
    ModuleDescriptor envelope = r.view->getDescriptor();
    envelope.curveKind = ModuleDescriptor::kKindEnvelope;
    r.view->setParameterValue(View::kPortDescriptor, &envelope);
    // Builds the item list again for the new kind. The gridX and morphType pointers from above
    // must not be used from here on.
    r.view->setupPaletteItems();
    // One item fewer than the 112 of the waveform editor: the harmonic grid is not offered for an
    // envelope.
    EXPECT_EQ(r.view->getPaletteItems().size(), 111u);
    EXPECT_EQ(r.item(ToolCode::HarmonicGrid), nullptr);
}

TEST(UnoSplineEditorCommands, SqueezeTrimStopChoosesTheMoveMode)
{
    CommandRig r;
    ASSERT_NE(r.view, nullptr);
    // The palette value is not the stored mode. Values 0, 1 and 2 are stored in reverse as 2, 1
    // and 0, and 3 stays 3, so the item has to translate back when it shows the choice.
    const int32_t stored[] = {2, 1, 0, 3};
    for (int32_t value = 0; value < 4; ++value)
    {
        SCOPED_TRACE(value);
        r.view->performPaletteItem(ToolCode::SqueezeTrimStop, value);
        EXPECT_EQ(r.view->getSharedTools().pointTool.moveMode, stored[value]);
        EXPECT_EQ(r.item(ToolCode::SqueezeTrimStop)->value, value) << "the palette shows the choice back";
    }
    // Values just outside 0..3 are ignored and not limited to the nearest choice. The mode is
    // still 3 from the last pass of the loop above.
    for (int32_t ignored : {4, -1})
    {
        r.view->performPaletteItem(ToolCode::SqueezeTrimStop, ignored);
        EXPECT_EQ(r.view->getSharedTools().pointTool.moveMode, 3) << ignored;
    }
}

TEST(UnoSplineEditorCommands, ViewCodesAndUnknownCodes)
{
    CommandRig r;
    ASSERT_NE(r.view, nullptr);
    // The two grid codes go to different grids: GX sets the columns of the normalized grid, GY the
    // rows of the logarithmic one.
    r.view->performPaletteItem(ToolCode::GX, 6);
    r.view->performPaletteItem(ToolCode::GY, 8);
    EXPECT_EQ(r.view->getNormalizedGrid().columnsPerUnit, 6);
    EXPECT_EQ(r.view->getLogarithmicGrid().rows, 8);
    // Both selection tools share one rectangle object and differ in its horizontal setting. The
    // later Select therefore has to set it back, or it would go on selecting as HSelect does.
    r.view->performPaletteItem(ToolCode::HSelect, 1);
    EXPECT_EQ(r.view->getSharedTools().selectionRectangle.horizontal, UNO_SelectionRectangle::kHorizontal);
    // The code must also reach the controller, which keeps the current tool.
    EXPECT_EQ(r.view->getController()->getToolCode(), ToolCode::HSelect);
    r.view->performPaletteItem(ToolCode::Select, 1);
    EXPECT_EQ(r.view->getSharedTools().selectionRectangle.horizontal, UNO_SelectionRectangle::kRectangle);
    r.view->performPaletteItem(ToolCode::Help, 1);
    EXPECT_TRUE(r.view->isShowingHints());
    EXPECT_TRUE(r.item(ToolCode::Help)->checked);
    r.view->performPaletteItem(ToolCode::HarmonicGrid, 1);
    EXPECT_TRUE(r.view->isHarmonicGrid());
    EXPECT_TRUE(r.item(ToolCode::HarmonicGrid)->checked);

    // the view's own codes are always enabled, codes above 127 too
    for (int32_t code : {int32_t{ToolCode::GX}, int32_t{ToolCode::Listen}, int32_t{200}})
        EXPECT_TRUE(r.view->isPaletteItemEnabled(code, 1)) << code;

    LogCapture log;
    // An unknown code still gets an item, with an empty name, and is logged in hex: 200 is 12 x 16
    // + 8, so C8.
    r.view->addPaletteItem(200, PaletteItem::kKindPush, 0);
    EXPECT_STREQ(r.item(200)->name, "") << "codes above 127 have no name";
    EXPECT_TRUE(log.contains("NOT recognized: C8"));
    log.clear();
}

TEST(UnoSplineEditorCommands, CurveStepsFollowThePositionOrder)
{
    CommandRig r;
    ASSERT_NE(r.view, nullptr);
    // the view's default module has two curves; the second sits before the first
    const CurveEntry entries[2] = {{40.f, CurveEntry::kUsed}, {10.f, CurveEntry::kUsed}};
    // Curve 0 lies at 40 and curve 1 at 10, so the order of the steps is 1, 0, the reverse of the
    // index order.
    r.view->setParameterValue(View::kPortPositions, entries);
    r.view->selectCurve(1, false);
    EXPECT_FALSE(r.item(ToolCode::PreviousCurve)->enabled) << "curve 1 comes first";
    EXPECT_TRUE(r.item(ToolCode::NextCurve)->enabled);
    // There is nothing before position 10: the step leaves the selection alone and does not wrap
    // round to the other end.
    r.view->performPaletteItem(ToolCode::PreviousCurve, 1);
    EXPECT_EQ(r.view->getSelectedCurve(), 1);
    // Goes from position 10 to position 40, which means down from index 1 to index 0. A step by
    // index would fail here.
    r.view->performPaletteItem(ToolCode::NextCurve, 1);
    EXPECT_EQ(r.view->getSelectedCurve(), 0);
    r.view->performPaletteItem(ToolCode::PreviousCurve, 1);
    EXPECT_EQ(r.view->getSelectedCurve(), 1);

    // the last curve by index never morphs
    r.view->performPaletteItem(ToolCode::Morph, 1);
    // The request is ignored and the Edit controller stays in place; the disabled item agrees with
    // that.
    EXPECT_EQ(r.view->getControllerKind(), View::kEditController);
    EXPECT_FALSE(r.item(ToolCode::Morph)->enabled);

    // Morph keeps a pair: from curve 0 the next curve is the last used one, which is not stepped to
    const CurveEntry inOrder[2] = {{10.f, CurveEntry::kUsed}, {40.f, CurveEntry::kUsed}};
    // Position order and index order now agree, so curve 0 has curve 1 after it and can morph.
    r.view->setParameterValue(View::kPortPositions, inOrder);
    r.view->selectCurve(0, false);
    r.view->performPaletteItem(ToolCode::Morph, 1);
    EXPECT_EQ(r.view->getControllerKind(), View::kMorphController);
    // In the Edit controller this step would go to curve 1. While morphing it stays at 0, since
    // curve 1 would have no partner.
    r.view->performPaletteItem(ToolCode::NextCurve, 1);
    EXPECT_EQ(r.view->getSelectedCurve(), 0) << "the last used curve has nothing to morph into";
    r.view->performPaletteItem(ToolCode::Edit, 1);
    EXPECT_EQ(r.view->getControllerKind(), View::kEditController);
    EXPECT_TRUE(r.item(ToolCode::Edit)->checked);
    EXPECT_TRUE(r.item(ToolCode::SqueezeTrimStop)->visible) << "offered while editing";
}

TEST(UnoSplineEditorCommands, PastedNumbersSetTheSelectedLevel)
{
    // Rows that are refused expect 0.2, the level every point starts with. "0.5" is read as half a
    // percent, so the level is 0.005 and not 0.5.
    struct Case
    {
        const char* text;
        bool taken;
        float level;
    } cases[] = {
        {"50", true, 0.5f},
        {"250", true, 1.f},
        {"-3", true, 0.f},
        {"0.5", true, 0.005f},
        {"12345678901234567890", false, 0.2f}, // 20 characters: not a number to the paste
        {"not a curve", false, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Points 1 and 3 are selected with point 2 between them, which shows that the paste sets
        // each selected point and not the span from the first to the last.
        Array curve = rampWithSelection({1, 3});
        HB_Clipboard::Clipboard clipboard;
        HB_Clipboard::Item item;
        item.addValue(c.text, HB_Clipboard::kText);
        clipboard.addItem(item);
        // Called without a view or a controller: the clipboard and the curve are enough for this
        // paste, and the return value tells whether the content was used.
        EXPECT_EQ(UNO_Curve_BaseController::pasteFromClipboard(nullptr, clipboard, &curve, nullptr), c.taken);
        EXPECT_FLOAT_EQ(curve.points[1].XY.y, c.level);
        EXPECT_FLOAT_EQ(curve.points[3].XY.y, c.level);
        EXPECT_FLOAT_EQ(curve.points[2].XY.y, 0.2f) << "unselected points keep their level";
    }
}

// Without a preset system ready (the rig has none) a drop is refused; what the drop's paste does
// with the dragged curve text is checked on the same clipboard.
TEST(UnoSplineEditorCommands, ADropOfCurveTextIsCountedRefusedWhileBusyAndPastesTheCurve)
{
    CommandRig r;
    ASSERT_NE(r.view, nullptr);
    // The core holds the pointer position and the dragged clipboard; the session handed to the
    // view is built on it. Items added to the core later are therefore seen through the same
    // session.
    HB_DragDrop::SessionCore core;
    HB_DragDrop::Session session(&core);
    core.setPosition(r.rig.centerOf("Curve"));
    core.clipboard().setAllowedOperations(HB_DragDrop::kOperationCopy);
    // Over the view, but with nothing on the clipboard: no item is counted and the label says that
    // a drop is not allowed.
    HB_DragDrop::DropEvaluation empty = r.view->evaluateDrop(session);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.label, HB_DragDrop::kNotAllowed);

    Array dropped = rampWithSelection({});
    // 0.9 marks the dragged curve. The target further down has 0.1 at this point, so finding 0.9
    // there proves that the paste replaced it.
    dropped.points[2].XY.y = 0.9f;
    std::string text;
    dropped.toText(text, false, 1);
    HB_Clipboard::Item item;
    item.addValue(text, HB_Clipboard::kText);
    core.clipboard().addItem(item);
    // The evaluation judges the content alone: it offers "Load Curve" although handleDrop refuses
    // the same session below.
    const HB_DragDrop::DropEvaluation evaluation = r.view->evaluateDrop(session);
    EXPECT_EQ(evaluation.count, 1);
    EXPECT_EQ(evaluation.label, "Load Curve");

    // A copy, not a reference; otherwise the comparison after the drop would compare the curve
    // with itself.
    const Array before = r.view->getEditCurve();
    EXPECT_FALSE(r.view->handleDrop(session)) << "the preset system is busy";
    EXPECT_FALSE(Array::isDifferent(before, r.view->getEditCurve()));

    Array target = rampWithSelection({});
    target.points[2].XY.y = 0.1f;
    ASSERT_TRUE(
        UNO_Curve_BaseController::pasteFromClipboard(nullptr, session.getClipboard(), &target, nullptr));
    ASSERT_EQ(target.pointCount(), 5);
    EXPECT_FLOAT_EQ(target.points[2].XY.y, 0.9f);

    // text that only looks like curve text (no version line) is refused and changes nothing
    std::string unversioned = text;
    // "// Version 1.0" is 14 characters long, so just that text goes and its line break stays. If
    // toText stopped writing this line, find would give npos and erase would throw, which ends the
    // test with an error.
    unversioned.erase(unversioned.find("// Version 1.0"), 14);
    HB_Clipboard::Clipboard bare;
    HB_Clipboard::Item bareItem;
    bareItem.addValue(unversioned, HB_Clipboard::kText);
    bare.addItem(bareItem);
    EXPECT_FALSE(UNO_Curve_BaseController::pasteFromClipboard(nullptr, bare, &target, nullptr));
    // Still the 0.9 from the accepted paste, so the refused text has not touched the curve.
    EXPECT_FLOAT_EQ(target.points[2].XY.y, 0.9f);
}

// A palette lays out no item whose group has no heading.
TEST(UnoSplineEditorCommands, EveryItemHasAGroupHeading)
{
    CommandRig r;
    ASSERT_NE(r.view, nullptr);
    const size_t groups = r.view->getGroupNames().size();
    // The group is an index into the headings. The cast to size_t turns a negative group into a
    // huge number, so that fails the check too.
    for (const PaletteItem& item : r.view->getPaletteItems())
        EXPECT_LT(static_cast<size_t>(item.group), groups) << item.name;
}

} // namespace unosplineeditorcommandstest
