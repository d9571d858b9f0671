// Baking a macro control's modulation: one undo step that puts back the whole matrix and the
// parameters the bake changed, and puts the baked state back on redo.

#include "Controls/Basic/HB_View_Knob.h"

#include "Controls/Modulation/ModMatrixTestBridge.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

namespace
{

TEST(HB_View_KnobBake, UndoRestoresTheMatrixAndTheBakedParameters)
{
    modmatrixtest::MatrixBridge bridge;
    int32_t cutoff = -1;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&](RigBridge& b)
    {
        auto& matrix = static_cast<modmatrixtest::MatrixBridge&>(b);
        matrix.addModule("MIDI");
        HB_parameter macro("rCB", "Internal Control B", k_float, kUnitGeneric, 0.f, 1.f, 0.f);
        macro.flags |= kParamFlagAutomatable;
        matrix.add(macro, 2, 0.5f);
        cutoff = matrix.add(viewcoretest::floatParameter("Cut", 0.f, 100.f), 1, 40.f);
        matrix.addSlotModule("MM1", 2);
    };
    ViewTestRig rig("CONTROL type='Knob' name='Macro' parent='root' bounds='10 10 40 40'\n"
                    "PARAMETER control='Macro' port='Knob Value' module='MIDI' parameter='rCB'\n"
                    "PROPERTY control='Macro' name='allowBake' id='0' value='YES'\n",
                    120, 60, options);
    ASSERT_NE(rig.controlAs<HB_View_Knob>("Macro"), nullptr);
    bridge.route("MM1", 6.f, static_cast<float>(cutoff));
    bridge.set("MM1", "Depth1", 25.f);
    rig.rightClick("Macro");
    ASSERT_TRUE(rig.chooseMenu("Bake Modulation"));
    // the engine bakes: the route's effect goes into the cutoff and the route's depth to 0
    bridge.values[static_cast<size_t>(cutoff)] = 65.f;
    bridge.set("MM1", "Depth1", 0.f);

    rig.viewMan().undo();
    EXPECT_FLOAT_EQ(bridge.values[static_cast<size_t>(cutoff)], 40.f);
    EXPECT_FLOAT_EQ(bridge.get("MM1", "Depth1"), 25.f);
    EXPECT_FLOAT_EQ(bridge.get("MM1", "Source"), 6.f);
    rig.viewMan().redo();
    EXPECT_FLOAT_EQ(bridge.values[static_cast<size_t>(cutoff)], 65.f);
    EXPECT_FLOAT_EQ(bridge.get("MM1", "Depth1"), 0.f);
}

} // namespace
