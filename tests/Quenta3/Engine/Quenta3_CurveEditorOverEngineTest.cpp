// The curve editor view over the product's real engine: the oscillator's descriptor leads it to the
// oscillator's curves, and an edit made in the view reaches the engine's curve parameter.
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Quenta3_EngineTestRig.h"
#include "Quenta3_EngineViewBridge.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <memory>

namespace curveeditoroverengine
{

TEST(Quenta3_CurveEditorOverEngine, OscillatorCurvesArriveAndEditsGoBack)
{
    q3enginetest::EngineRig rig;
    q3enginetest::EngineViewBridge bridge(rig.engine);
    auto viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 400.f, 200.f};
    {
        HB_UnorderedSplineEditor view(viewMan.get(), &bounds);
        const HB_parameter* descriptor = bridge.findParameter("Osc1", "CurveMD");
        ASSERT_NE(descriptor, nullptr);
        ASSERT_TRUE(view.connectParameterPort(HB_UnorderedSplineEditor::kPortDescriptor, descriptor));
        EXPECT_EQ(view.getDescriptor().curveCount, 16);
        view.bindToModule();
        view.timer();

        const HB_parameter* curve1 = view.getParamInfo(HB_UnorderedSplineEditor::kPortEditCurve);
        ASSERT_NE(curve1, nullptr);
        EXPECT_STREQ(curve1->shortName, "Curve1");
        const auto* engineCurve =
            static_cast<const UnoSpline::Array*>(rig.engine.getParameterValueComplex(curve1->paramNumber));
        ASSERT_NE(engineCurve, nullptr);
        EXPECT_FALSE(UnoSpline::Array::isDifferent(view.getEditCurve(), *engineCurve)) << "the curve arrived";
        EXPECT_NE(view.getParamInfo(HB_UnorderedSplineEditor::kPortPositions), nullptr);
        EXPECT_NE(view.getParamInfo(HB_UnorderedSplineEditor::kPortGuide3), nullptr);

        // an edit: a controller changes the view's copy, the view sends it
        UnoSpline::Array edited = view.getEditCurve();
        edited.points[0].XY.y = 0.75f;
        view.setParameterValue(HB_UnorderedSplineEditor::kPortEditCurve, &edited);
        view.sendCurves();
        engineCurve = static_cast<const UnoSpline::Array*>(rig.engine.getParameterValueComplex(curve1->paramNumber));
        EXPECT_FLOAT_EQ(engineCurve->points[0].XY.y, 0.75f);
    }
    viewMan->beforeDelete();
}

} // namespace curveeditoroverengine
