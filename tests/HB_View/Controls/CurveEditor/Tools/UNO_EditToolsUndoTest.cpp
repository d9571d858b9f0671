// The Edit controller's tools and actions inside the curve editor view over a module: a segment
// drag and an action reach the module's curve parameter, and undo brings the curve back.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace unoedittoolsundotest
{

using UnoSpline::Array;

// Drives the curve editor view as a user would and checks the curve held by the module instead of
// the view's own copy. WaveModule stands in for the module and stores whatever the view sends,
// ViewRig puts a real view with its Edit controller on top of it. An edit travels from the input
// through the controller into the module's curve parameter, and undo has to send the old curve
// down the same way. The tests tick after each change, before they look at the module's curve.
constexpr uint32_t kCurveType = k_complex | 0x200;
constexpr uint32_t kPositionsType = k_complex | 0xA00;

// Takes the field by reference to its array, so sizeof gives the full field size and not that of a
// pointer. The last byte is not written, so a name has to be shorter than the field.
void putName(char (&field)[ModuleDescriptor::kNameSize], const char* text)
{
    std::strncpy(field, text, sizeof(field) - 1);
}

// A waveform module with eight curves; curve 1 selected, from (0, 0) to (1, 1) over three points.
struct WaveModule : RigBridge
{
    WaveModule()
    {
        putName(descriptor.curveModule, "Osc1");
        putName(descriptor.curveParameterFormat, "Curve%d");
        putName(descriptor.positionsParameter, "CrvPos");
        descriptor.curveCount = 8;
        descriptor.gridXMin = 2, descriptor.gridXMax = 8, descriptor.gridXDefault = 4;
        descriptorIndex = add(HB_parameter("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f, 188.f, 1.f), 1, 0.f);
        positionsIndex = add(HB_parameter("CrvPos", "Curve Positions", kPositionsType, kUnitGeneric, 0.f, 64.f, 1.f), 1, 0.f);
        for (int i = 0; i < 8; ++i)
        {
            const std::string name = "Curve" + std::to_string(i + 1);
            curveIndex[i] = add(HB_parameter(name.c_str(), name.c_str(), kCurveType, kUnitGeneric, 0.f, 9328.f, 1.f), 1, 0.f);
            Array& c = curves[i];
            // The three points lie on the diagonal and the handles keep their defaults of one and
            // two thirds, the values that undo must bring back.
            c.numPoints = 3;
            c.points[0].XY = {0.f, 0.f};
            c.points[1].XY = {0.5f, 0.5f};
            c.points[2].XY = {1.f, 1.f};
            c.points[0].flags = UnoSpline::kFlagFirst;
            c.points[2].flags = UnoSpline::kFlagLast;
            // Renumbered once the points and their count are set, since the numbering depends on
            // both.
            c.renumber();
        }
        positions.resize(8);
        // Entry 0 is the only one used and it is selected, so edits made in the view end up in
        // curves[0].
        positions[0] = {0.f, CurveEntry::kUsed | CurveEntry::kSelected};
        publish();
    }
    Array* curveOf(int32_t i)
    {
        for (int k = 0; k < 8; ++k)
            if (i == curveIndex[k]) return &curves[k];
        return nullptr;
    }
    // Returns pointers to the module's own records, which makes a direct change to curves visible
    // to the view after publish and a tick.
    const void* getParameterValue(int32_t i) override
    {
        if (i == descriptorIndex) return &descriptor;
        if (i == positionsIndex) return positions.data();
        if (Array* curve = curveOf(i)) return curve;
        return RigBridge::getParameterValue(i);
    }
    // Stores curves and positions here and passes just the remaining parameters to the base
    // bridge. The value must cover the full record, as the copy takes eight entries or one whole
    // Array.
    void view_setParameter(int32_t i, const void* value) override
    {
        if (i == positionsIndex)
            std::memcpy(positions.data(), value, positions.size() * sizeof(CurveEntry));
        else if (Array* curve = curveOf(i))
            std::memcpy(static_cast<void*>(curve), value, sizeof(Array));
        else
            RigBridge::view_setParameter(i, value);
    }
    ModuleDescriptor descriptor;
    std::vector<CurveEntry> positions;
    Array curves[8];
    int32_t descriptorIndex, positionsIndex, curveIndex[8];
};

// Only the descriptor and the positions are bound; the curves are found through the name format in
// the descriptor.
const char* const kEditorSkin = "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
                                "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
                                "PARAMETER control='Curves' port='Curve Positions' module='Osc1' parameter='CrvPos'\n";

struct ViewRig
{
    ViewRig()
    {
        ViewTestRig::Options options;
        options.bridge = &module;
        rig = std::make_unique<ViewTestRig>(kEditorSkin, 420, 220, options);
        view = rig->controlAs<HB_UnorderedSplineEditor>("Curves");
        rig->tick();
        // Fetched after the tick. The cast gives null if the view runs another kind of controller,
        // so the tests assert the pointer before using it.
        controller = dynamic_cast<UNO_Curve_EditController*>(view->getController());
    }
    // The pixel of a curve position in the edited frame.
    vecT<float> pixel(float x, float y) const
    {
        // The frame is read on each call, and Y is turned over because pixels grow downwards:
        // curve Y 1 is the top edge f.y.
        const HB_Rect& f = controller->getCurveFrame().rect;
        return {f.x + x * f.w, f.y + (1.f - y) * f.h};
    }

    // Declared before the rig, which keeps a pointer to it, and therefore destroyed after it.
    WaveModule module;
    std::unique_ptr<ViewTestRig> rig;
    HB_UnorderedSplineEditor* view = nullptr;
    UNO_Curve_EditController* controller = nullptr;
};

TEST(UnoEditToolsInTheView, ASegmentDragReachesTheModuleAndUndoRestoresIt)
{
    ViewRig r;
    ASSERT_NE(r.controller, nullptr);
    ASSERT_NE(r.controller->getCurve(), nullptr);
    r.controller->setToolCode(ToolCode::S, 1);
    // Halfway along the first segment from (0, 0) to (0.5, 0.5), so the press hits the segment and
    // not one of its points.
    const vecT<float> from = r.pixel(0.25f, 0.25f);
    // The 40 pixels are covered in four steps, yet one undo below has to take back the whole drag.
    r.rig->dragFromTo(from, {from.x, from.y - 40.f}, 0, 4);
    r.rig->tick();
    const Array& sent = r.module.curves[0];
    // 40 px up at the default mouse travel of 200 px: S value 0.5 - 0.2 on a rising segment
    EXPECT_NEAR(sent.points[0].OV.x, 0.3f, 1e-5f);
    // The in handle mirrors the out handle: 1 - 0.3 = 0.7.
    EXPECT_NEAR(sent.points[1].IV.x, 0.7f, 1e-5f);
    // Without a recorded step the undo would have nothing to restore.
    ASSERT_FALSE(r.rig->undoSteps().empty());
    r.rig->viewMan().undo();
    r.rig->tick();
    EXPECT_FLOAT_EQ(r.module.curves[0].points[0].OV.x, UnoSpline::kOneThird) << "undone";
    EXPECT_FLOAT_EQ(r.module.curves[0].points[1].IV.x, UnoSpline::kTwoThirds);
}

TEST(UnoEditToolsInTheView, AKeyedActionReachesTheModuleAndUndoRestoresIt)
{
    ViewRig r;
    ASSERT_NE(r.controller, nullptr);
    // Moves the middle point off centre in the module itself, so that the action has something to
    // correct. The publish and the tick let the view take over the changed curve first.
    r.module.curves[0].points[1].XY = {0.2f, 0.5f};
    r.module.publish();
    r.rig->tick();
    // "x" distributes every point evenly in X
    EXPECT_TRUE(r.view->handleKeyEvent('x', 0));
    r.rig->tick();
    // Three points spread evenly over 0 to 1 put the middle one at 0.5.
    EXPECT_FLOAT_EQ(r.module.curves[0].points[1].XY.x, 0.5f);
    r.rig->viewMan().undo();
    r.rig->tick();
    // Undo returns to 0.2, the position before the action, and not to the 0.5 that the module was
    // built with.
    EXPECT_FLOAT_EQ(r.module.curves[0].points[1].XY.x, 0.2f) << "undone";
}

} // namespace unoedittoolsundotest
