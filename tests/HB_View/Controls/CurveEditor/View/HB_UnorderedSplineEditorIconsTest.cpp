// The curve editor's palette icons: the view's timer draws each changed guide as the icon of its
// guide item, in the guide's colour, and the shapes of its Shapes controller as the icons of the
// shape items (again when the shapes change).

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Controls/CurveEditor/Controllers/UNO_Shapes_EditController.h"
#include "Graphics/HB_CurveSVG.h"
#include "Graphics/HB_View_SVG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace unosplineeditoriconstest
{

using UnoSpline::Array;
using View = HB_UnorderedSplineEditor;

constexpr int kColourLine = 7, kColourGuideCurve1 = 16;

// A Shapes controller as the view sees it: a library of shapes and a changed mark.
struct ShapeLibraryController : UNO_Curve_EditController
{
    const std::vector<Array>* getShapeLibrary() override { return &shapes; }
    bool takeShapesChanged() override { return std::exchange(changed, false); }
    std::vector<Array> shapes;
    bool changed = false;
};

struct IconRig
{
    IconRig()
        : rig("COLOUR name='guide' rgba='e0c020ff'\n"
              "COLOUR name='line' rgba='20c0e0ff'\n"
              "CONTROL type='UnoSplineWave' name='Curve' parent='root' bounds='10 10 300 150'\n",
              320, 170)
    {
        view = rig.controlAs<View>("Curve");
        view->setColour(rig.viewMan().getColour("guide"), kColourGuideCurve1);
        view->setColour(rig.viewMan().getColour("line"), kColourLine);
    }
    // The item's icon when the view drew it; null otherwise.
    HB_View_SVG* icon(int32_t code)
    {
        std::vector<PaletteItem>& items = view->getPaletteItems();
        const auto found =
            std::find_if(items.begin(), items.end(), [code](const PaletteItem& i) { return i.id == code; });
        return found != items.end() ? dynamic_cast<HB_View_SVG*>(found->graphic) : nullptr;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            rig.tick();
    }
    ViewTestRig rig;
    View* view = nullptr; // owned by the rig's view manager
};

// The icon's curve, read back from its SVG document.
Array curveOf(const HB_View_SVG& icon)
{
    return UnoSpline::fromSVG(icon);
}

TEST(UnoSplineEditorIcons, AChangedGuideGetsItsIconAtTheNextSync)
{
    IconRig r;
    ASSERT_NE(r.view, nullptr);
    r.ticks(View::kSyncPeriod);
    EXPECT_EQ(r.icon(ToolCode::Guide1), nullptr) << "unchanged guides keep the palette's own pictures";

    Array rising = curveeditortest::straightCurve(0.f, 1.f);
    rising.points[1].flags |= UnoSpline::kFlagSelected;
    r.view->setParameterValue(View::kPortGuide1, &rising);
    r.ticks(View::kSyncPeriod - 1);
    EXPECT_EQ(r.icon(ToolCode::Guide1), nullptr) << "only every tenth tick syncs";
    r.rig.tick();
    HB_View_SVG* icon = r.icon(ToolCode::Guide1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getColour(0), r.rig.viewMan().getColour("guide"));
    EXPECT_EQ(icon->getParameterValue(HB_View_SVG::kFlexRatio), 1.f);
    ASSERT_EQ(icon->getShapes().size(), 1u) << "the selection is not drawn";
    const Array drawn = curveOf(*icon);
    ASSERT_EQ(drawn.pointCount(), 2);
    EXPECT_LT(drawn.points[0].XY.y, drawn.points[1].XY.y) << "rising";
    EXPECT_EQ(r.icon(ToolCode::Guide2), nullptr);

    // a second change redraws the same icon
    const Array falling = curveeditortest::straightCurve(1.f, 0.f);
    r.view->setParameterValue(View::kPortGuide1, &falling);
    r.ticks(View::kSyncPeriod);
    EXPECT_EQ(r.icon(ToolCode::Guide1), icon);
    const Array redrawn = curveOf(*icon);
    ASSERT_EQ(redrawn.pointCount(), 2);
    EXPECT_GT(redrawn.points[0].XY.y, redrawn.points[1].XY.y) << "falling";
}

TEST(UnoSplineEditorIcons, ShapeItemsShowTheShapesAndFollowTheirChanges)
{
    IconRig r;
    ASSERT_NE(r.view, nullptr);
    auto owned = std::make_unique<ShapeLibraryController>();
    ShapeLibraryController* shapes = owned.get();
    shapes->shapes = {curveeditortest::straightCurve(1.f, 0.f), curveeditortest::straightCurve(0.f, 1.f)};
    r.view->installController(View::kShapesController, std::move(owned));
    r.ticks(View::kSyncPeriod);
    HB_View_SVG* first = r.icon(ToolCode::Shape01);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(r.icon(ToolCode::Shape02), nullptr);
    EXPECT_EQ(r.icon(ToolCode::Shape03), nullptr) << "two shapes, two icons";
    EXPECT_EQ(first->getColour(0), r.rig.viewMan().getColour("line"));
    EXPECT_GT(curveOf(*first).points[0].XY.y, curveOf(*first).points[1].XY.y);

    // flipped shapes are drawn again; unchanged ones are left alone
    shapes->shapes[0] = curveeditortest::straightCurve(0.f, 1.f);
    r.ticks(View::kSyncPeriod);
    EXPECT_GT(curveOf(*first).points[0].XY.y, curveOf(*first).points[1].XY.y) << "no change was announced";
    shapes->changed = true;
    r.ticks(View::kSyncPeriod);
    EXPECT_EQ(r.icon(ToolCode::Shape01), first);
    EXPECT_LT(curveOf(*first).points[0].XY.y, curveOf(*first).points[1].XY.y);
}

// The view's own Shapes controller: once it is set up, its twelve shapes are the shape items' icons.
TEST(UnoSplineEditorIcons, TheViewsShapesControllerGivesEveryShapeItemItsIcon)
{
    IconRig r;
    ASSERT_NE(r.view, nullptr);
    r.view->performPaletteItem(ToolCode::Shapes, 1);
    r.ticks(View::kSyncPeriod);
    for (int i = 0; i < UNO_Shapes_EditController::kNumShapes; ++i)
        EXPECT_NE(r.icon(ToolCode::Shape01 + i), nullptr) << "shape " << i + 1;
}

} // namespace unosplineeditoriconstest
