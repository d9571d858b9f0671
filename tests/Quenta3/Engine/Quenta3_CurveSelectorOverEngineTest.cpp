// The curve selector over the product's real engine: bound to the oscillator's "CurveMD" and
// "CrvPos", its commands change the engine's curve entries.
#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Quenta3_EngineTestRig.h"
#include "Quenta3_EngineViewBridge.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace curveselectoroverengine
{

TEST(Quenta3_CurveSelectorOverEngine, PositionsReachTheOscillator)
{
    q3enginetest::EngineRig rig;
    q3enginetest::EngineViewBridge bridge(rig.engine);
    // The manager takes a raw pointer to the bridge, and the bridge holds a reference to the rig's
    // engine, so this declaration order lets them be destroyed in reverse.
    auto viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 400.f, 110.f};
    {
        // The inner scope destroys the view before beforeDelete runs on its manager.
        HB_View_UnoSplineSelect view(viewMan.get(), &bounds);
        const HB_parameter* descriptor = bridge.findParameter("Osc1", "CurveMD");
        ASSERT_NE(descriptor, nullptr);
        ASSERT_TRUE(view.connectParameterPort(HB_View_UnoSplineSelect::kPortDescriptor, descriptor));
        // the oscillator's curves and their positions live in its curve module
        const ModuleDescriptor& d = view.getDescriptor();
        // strnlen stops at the field's size, so a name that fills it without a terminating zero is
        // not read past its end.
        const std::string curveModule(d.curveModule, strnlen(d.curveModule, sizeof(d.curveModule)));
        const HB_parameter* positions = bridge.findParameter(curveModule.c_str(), "CrvPos");
        ASSERT_NE(positions, nullptr);
        ASSERT_TRUE(view.connectParameterPort(HB_View_UnoSplineSelect::kPortPositions, positions));
        // For a complex parameter maxValue is the record's size in bytes, at 8 per entry: 128
        // would give 16 entries.
        EXPECT_EQ(view.getEntryCount(), static_cast<int>(positions->maxValue) / 8);
        const size_t used = view.listUsedCurves().size();
        ASSERT_GE(used, 2u);

        view.addCurve(HB_View_UnoSplineSelect::Empty, 37.f);
        view.distributeEvenly();
        // Read from the engine rather than the view, so the checks below fail if the commands
        // changed only the view's copy.
        const auto* entries = static_cast<const CurveEntry*>(rig.engine.getParameterValueComplex(positions->paramNumber));
        ASSERT_NE(entries, nullptr);
        const std::vector<int> order = view.listUsedCurves();
        ASSERT_EQ(order.size(), used + 1);
        // The list holds entry indices in order of position, so its front and back must sit at the
        // two ends, 0 and 100.
        EXPECT_EQ(entries[order.front()].position, 0.f);
        EXPECT_NEAR(entries[order.back()].position, 100.f, 1e-4f);
        EXPECT_NE(entries[order.back()].flags & CurveEntry::kUsed, 0u);

        // the previews come from the oscillator's curves, one per request
        for (int tick = 0; tick < 6 * view.getEntryCount(); ++tick) view.timer();
        // The loop allows six timer calls per entry, for example 96 for 16 entries.
        EXPECT_EQ(view.getPolylineCount(), view.getEntryCount());
        EXPECT_GE(view.polyline(order.front()).size(), 2u);
    }
    viewMan->beforeDelete();
}

} // namespace curveselectoroverengine
