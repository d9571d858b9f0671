#pragma once
// The engine's change of a complex value reaching the editor: engine code writes the grid's order
// block and marks it in the parameter manager's update set; the next editor tick reads the id behind
// "updCplx" through the format's bridge and hands the block to the control bound to it. Shared by the
// format suites, so each bridge is checked against the real engine.

#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Patch/HB_ParaMan.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace complexrelay
{

// One data port, bound to one complex parameter; keeps each block delivered to it.
class BlockControl : public HB_ViewControl
{
  public:
    BlockControl(HB_ViewMan* viewMan, const HB_parameter& parameter)
        : HB_ViewControl(viewMan, &kBounds), mKind(static_cast<int32_t>(parameter.type)),
          mSize(static_cast<size_t>(parameter.maxValue)), mPort{0, "Block", 1, &mKind}
    {
        setup(0, 1, &mPort, 0, nullptr, 0, nullptr, 0, nullptr, false);
        connectParameterPort(0, &parameter);
    }
    const char* getTypeName() const override { return "BlockControl"; }
    void setParameterValue(int i, const void* value) override
    {
        const auto* bytes = static_cast<const uint8_t*>(value);
        delivered.emplace_back(bytes, bytes + mSize);
        HB_ViewControl::setParameterValue(i, value);
    }
    std::vector<std::vector<uint8_t>> delivered;

  private:
    static inline const HB_Rect kBounds{0.f, 0.f, 20.f, 20.f};
    int32_t mKind;
    size_t mSize;
    HB_PortDescriptor mPort;
};

// The grid's order block set by the engine is relayed once, whole, at the next tick, and the id
// leaves the update set: the tick after relays nothing.
inline void expectEngineBlockReachesItsControl(HB_AudioMan& engine, HB_View_Interface& bridge, HB_ViewMan& viewMan)
{
    const HB_parameter* order = bridge.findParameter("Grid", "C-Ord");
    ASSERT_NE(order, nullptr);
    ASSERT_GT(order->paramNumber, 0);
    ASSERT_EQ(order->maxValue, 512.f);
    auto* control = new BlockControl(&viewMan, *order);
    viewMan.addTopControl(control, false);
    for (int tick = 0; tick < 8; ++tick)
        viewMan.timerTick(); // the refreshes an opening editor asks for are served first

    std::vector<int32_t> block(128, -1);
    block[0] = 5; // (row 5, channel 1): a pair the editor has not seen
    block[1] = 1;
    engine.setParameterValueComplex(order->paramNumber, block.data(), 512);
    engine.getParaMan()->markComplexParameterChanged(order->paramNumber);
    control->delivered.clear();
    viewMan.timerTick();
    ASSERT_EQ(control->delivered.size(), 1u);
    std::vector<int32_t> reached(128);
    std::memcpy(reached.data(), control->delivered[0].data(), 512);
    EXPECT_EQ(reached, block);
    viewMan.timerTick();
    EXPECT_EQ(control->delivered.size(), 1u);
}

} // namespace complexrelay
