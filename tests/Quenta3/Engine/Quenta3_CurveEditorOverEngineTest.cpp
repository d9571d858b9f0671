// The curve editor view over the product's real engine: the oscillator's descriptor leads it to the
// oscillator's curves, and an edit made in the view reaches the engine's curve parameter.
#include "Controls/CurveEditor/HB_UnorderedSplineEditor.h"
#include "Core/HB_View_Interface.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Quenta3_EngineTestRig.h"
#include "ViewMan/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <memory>

namespace curveeditoroverengine
{

// Complex values travel as whole records of the parameter's size.
class CurveEngineBridge : public HB_View_Interface
{
  public:
    explicit CurveEngineBridge(HB_AudioMan& engine) : mEngine(engine) { copyEngineModules(engine); }
    HB_AudioMan* getAudioMan() override { return &mEngine; }
    const void* getParameterValue(int32_t index) override
    {
        const HB_parameter* info = getParamInfo(index, false);
        if (info && (info->type & 0xFF) == k_complex) return mEngine.getParameterValueComplex(index);
        mValue = mEngine.getParameterValue(index, false);
        return &mValue;
    }
    using HB_View_Interface::getParameterValue;
    void view_setParameter(int32_t index, const void* value) override
    {
        const HB_parameter* info = getParamInfo(index, false);
        if (info && (info->type & 0xFF) == k_complex)
            mEngine.setParameterValueComplex(index, value, static_cast<int32_t>(info->maxValue));
        else
            mEngine.setParameterValue(index, false, *static_cast<const float*>(value));
    }

  private:
    HB_AudioMan& mEngine;
    float mValue = 0.f;
};

TEST(Quenta3_CurveEditorOverEngine, OscillatorCurvesArriveAndEditsGoBack)
{
    q3enginetest::EngineRig rig;
    CurveEngineBridge bridge(rig.engine);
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
