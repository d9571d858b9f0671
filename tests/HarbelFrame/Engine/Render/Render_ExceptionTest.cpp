// What a module throws on the audio path never leaves the render: the block is silent, the
// failure is logged, and the next block plays again.

#include "Engine/Render/Render_TestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using rendertest::RenderRig;

namespace
{

constexpr float kThrowingEvent = 13.f; // field1 of the event the probe refuses

bool renderExceptionAllZero(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float x) { return x == 0.f; });
}

} // namespace

TEST(RenderException, AThrowingModuleSilencesItsBlockAndTheRenderGoesOn)
{
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kCustom;
    rig.probe->custom = [](int64_t, float& left, float& right) { left = right = 0.5f; };
    // the probe's event handler throws as an assertion in a module would
    struct Thrower : HB_MidiEventChain
    {
        bool handleEvent(HB_MidiEvent* event, uint32_t*) override
        {
            if (event->field1 == kThrowingEvent) throw std::runtime_error("module lost its state");
            return false;
        }
    } thrower;
    rig.engine.setNextMidiChain(&thrower);
    rig.render(256);
    ASSERT_FALSE(renderExceptionAllZero(rig.left));

    LogCapture log;
    ASSERT_TRUE(rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, kThrowingEvent, 0.f));
    rig.render(256);
    EXPECT_TRUE(renderExceptionAllZero(rig.left));
    EXPECT_TRUE(renderExceptionAllZero(rig.right));
    EXPECT_TRUE(log.contains("ERROR: render: module lost its state")) << log.text();
    EXPECT_FALSE(rig.engine.isRendering());

    rig.render(256);
    EXPECT_FALSE(renderExceptionAllZero(rig.left));
    rig.engine.setNextMidiChain(nullptr);
}
