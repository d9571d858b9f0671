// The editor's model of the modulation matrix over the product's real engine.
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Quenta3_EngineTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A view interface reading and writing the engine directly, as the format wrappers' do.
class EngineViewBridge : public HB_View_Interface
{
  public:
    explicit EngineViewBridge(HB_AudioMan& engine) : mEngine(engine) { copyEngineModules(engine); }
    HB_AudioMan* getAudioMan() override { return &mEngine; }
    const void* getParameterValue(int32_t index) override
    {
        // The caller gets a pointer to this one member, so the value outlives the call but the
        // next query overwrites it, whatever index that asks for.
        mValue = mEngine.getParameterValue(index, false);
        return &mValue;
    }
    using HB_View_Interface::getParameterValue;
    void view_setParameter(int32_t index, const void* value) override
    {
        // The engine takes the value before the base class handles the change, so edits made
        // through the matrix model can be read back with rig.get.
        mEngine.setParameterValue(index, false, *static_cast<const float*>(value));
        HB_View_Interface::view_setParameter(index, value);
    }

  private:
    HB_AudioMan& mEngine;
    float mValue = 0.f;
};

// Member order matters: the bridge is built from rig.engine and the view manager from the bridge.
// Destruction runs in reverse, so beforeDelete still finds both alive.
struct MatrixOverEngine
{
    MatrixOverEngine() { viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr); }
    ~MatrixOverEngine() { viewMan->beforeDelete(); }
    HB_View_Modulation::Interface& matrix() { return *bridge.getModMatrixLayout(); }
    void route(int slot, float source, float dest)
    {
        // Slots count from 0 but module names from 1: slot 2 writes to "MM3".
        const std::string key = "MM" + std::to_string(slot + 1);
        rig.set(key.c_str(), "Source", source);
        rig.set(key.c_str(), "Dest1", dest);
    }

    q3enginetest::EngineRig rig;
    EngineViewBridge bridge{rig.engine};
    std::unique_ptr<HB_ViewMan> viewMan;
};

} // namespace

TEST(Quenta3_ModMatrixView, TheThirtyTwoMatrixModulesAreTheSlots)
{
    MatrixOverEngine m;
    ASSERT_EQ(m.matrix().getNumSlots(), 32);
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ(m.matrix().getSlot(k).getModuleName(), "MM" + std::to_string(k + 1));
        EXPECT_EQ(m.matrix().getSlot(k).getNumTargets(), 1u);
    }
    const int32_t depth3 = m.rig.index("MM3", "Depth1");
    // The lookup runs from a flat engine parameter index back to its slot: a parameter of "MM3"
    // gives slot 2.
    const auto where = m.matrix().locateParameter(depth3);
    ASSERT_TRUE(where.has_value());
    EXPECT_EQ(where->slot, 2);
    EXPECT_EQ(m.matrix().locateParameter(m.rig.index("MM1", "Active"))->offset, 0);
    EXPECT_GT(m.matrix().getStride(), 0);
}

TEST(Quenta3_ModMatrixView, DeletingARoutePacksTheEnginesSlots)
{
    MatrixOverEngine m;
    m.rig.engine.applyInitState(nullptr);
    const float dest = static_cast<float>(m.rig.index("MM32", "Depth1")); // any parameter outside the used slots
    m.route(0, 1.f, dest);
    m.route(1, 2.f, dest);
    m.route(2, 3.f, dest);
    ASSERT_EQ(m.rig.get("MM3", "Source"), 3.f) << "the engine took the route";
    // Slot 1 is "MM2" with source 2. The route behind it moves down, so "MM2" takes source 3 and
    // "MM3" empties, leaving slot 1 as the last used.
    m.matrix().deleteModulation(1);
    EXPECT_EQ(m.rig.get("MM2", "Source"), 3.f);
    EXPECT_EQ(m.rig.get("MM2", "Dest1"), dest);
    EXPECT_EQ(m.rig.get("MM3", "Source"), 0.f);
    // Dest1 holds a parameter index, where 0 can be a real one, so an empty slot shows a negative
    // value.
    EXPECT_LT(m.rig.get("MM3", "Dest1"), 0.f);
    EXPECT_EQ(m.matrix().getLastUsedSlot(), 1);
}
