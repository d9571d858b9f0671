/*
 * Sets up a step graph whose edits land in memory that a test can inspect. A binding describes the
 * parameters and ports wanted; the rig turns it into skin lines and bridge parameters, and the
 * bridge then answers reads of the step block and stores what the graph sends back. Tests aim the
 * pointer with at(), push values in with setSteps() and read the block and its send count from the
 * bridge.
 */
#pragma once
// A step graph in the headless rig, bound to a mapper-like module "MMap1": a 512-byte step block
// that the bridge keeps as the engine would, a playing-step meter, the step count and the grid
// settings. Points are given as (step, value) and turned into window points by the graph's own
// geometry.

#include "Controls/Editors/HB_View_GenericStep.h"
#include "Support/ViewTestRig.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace steptest
{

constexpr uint32_t kStepsType = 0x904;

// Keeps the step block as the engine does and counts what reached it.
class StepBridge : public RigBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        if (index == stepsIndex) return block.data();
        return RigBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        // Until the rig has registered the step parameter, stepsIndex is -1 and real indexes take
        // this ordinary path.
        if (index != stepsIndex)
        {
            RigBridge::view_setParameter(index, value);
            return;
        }
        // The copy takes the full 512 bytes (128 floats) whatever size the binding declares, so a
        // sender must supply that many. A null value leaves the block alone but still counts as a
        // send.
        if (value) std::memcpy(block.data(), value, sizeof block);
        ++blockSends;
        HB_View_Interface::view_setParameter(index, value);
    }

    std::array<float, 128> block{};
    int32_t stepsIndex = -1;
    int blockSends = 0;
};

struct Binding
{
    float stepCountMaximum = 128.f; // 17: the table of counts
    float stepCount = 16.f;
    float gridSnap = 0.f;
    float gridLines = 4.f;
    // Becomes the maximum of the step parameter, which is its declared size; the bridge's own
    // block stays at 512 bytes.
    int32_t stepBytes = 512;
    bool withMeter = true;
    bool withGridPorts = true;
    std::string properties;
};

inline HB_parameter intParameter(const char* name, float minimum, float maximum)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, minimum, maximum, minimum);
    p.flags |= kParamFlagAutomatable;
    return p;
}

inline std::string colourLine(int slot, const char* colour)
{
    return "PROPERTY control='Steps' name='colours' id='" + std::to_string(slot) + "' value='" + colour + "'\n";
}

struct StepRig
{
    explicit StepRig(const Binding& binding = {}, int height = 110, float firstValues = 0.f)
    {
        // Filled before the rig exists, so a graph that reads its block while being bound already
        // finds these values.
        bridge.block.fill(firstValues);
        std::string skin = "COLOUR name='StepBack' rgba='181c22ff'\nCOLOUR name='StepLine' rgba='4a90d9ff'\n"
                           "COLOUR name='StepDot' rgba='e8eef5ff'\nCOLOUR name='StepGrid' rgba='2c333dff'\n"
                           "COLOUR name='StepSelect' rgba='f0a030ff'\nCOLOUR name='StepMeter' rgba='60d060ff'\n"
                           "CONTROL type='GenericStep' name='Steps' parent='root' bounds='10 10 170 " +
                           std::to_string(height) + "'\n" + colourLine(0, "StepBack") + colourLine(2, "StepDot") +
                           colourLine(3, "StepLine") + colourLine(5, "StepSelect") + colourLine(6, "StepMeter") +
                           colourLine(10, "StepGrid") + binding.properties +
                           "PARAMETER control='Steps' port='Steps' module='MMap1' parameter='Stps'\n"
                           "PARAMETER control='Steps' port='NumSteps' module='MMap1' parameter='Num'\n";
        if (binding.withMeter) skin += "PARAMETER control='Steps' port='Meter' module='MMap1' parameter='Run'\n";
        // Leaving out these lines unbinds the ports only; the grid parameters are registered in
        // the bridge either way, as is the meter's.
        if (binding.withGridPorts)
            skin += "PARAMETER control='Steps' port='GridLines' module='MMap1' parameter='VGrid'\n"
                    "PARAMETER control='Steps' port='GridSnap' module='MMap1' parameter='VSnap'\n";
        ViewTestRig::Options options;
        // The rig gets the address of a member and the callback below captures this, so a StepRig
        // must stay where it was built.
        options.bridge = &bridge;
        options.parameters = [this, binding](RigBridge& b) {
            b.addModule("MMap1", nullptr, "Mapper 1");
            HB_parameter steps("Stps", "Steps", kStepsType, kUnitGeneric, 0.f, static_cast<float>(binding.stepBytes), 1.f);
            bridge.stepsIndex = b.add(steps, 2, 0.f);
            HB_parameter meter("Run", "Run", k_meter, kUnitGeneric, 0.f, 127.f, 0.f);
            meterIndex = b.add(meter, 2, 0.f);
            numIndex = b.add(intParameter("Num", 0.f, binding.stepCountMaximum), 2, binding.stepCount);
            gridLinesIndex = b.add(intParameter("VGrid", 2.f, 24.f), 2, binding.gridLines);
            gridSnapIndex = b.add(intParameter("VSnap", 0.f, 2.f), 2, binding.gridSnap);
        };
        HB_View_GenericStep::resetSharedState();
        rig = std::make_unique<ViewTestRig>(skin, 190, height + 20, options);
        step = rig->controlAs<HB_View_GenericStep>("Steps");
    }

    // The window point of a value over the middle of a step.
    vecT<float> at(int stepIndex, float value) const
    {
        const HB_Rect g = step->getGraphRect();
        const float n = static_cast<float>(step->getNumSteps());
        // The pitch is a little wider than an even split, so that n steps less a twentieth of one
        // fill the graph. With 16 steps and a width of 160 it is 10 * 1600 / 1595, about 10.03.
        // Vertically, value 0 is the middle, 1 the top edge and -1 the bottom.
        const float p = g.w / n * (100.f * n) / (100.f * n - 5.f);
        return {g.x + static_cast<float>(stepIndex) * p + p / 2.f, g.y + g.h / 2.f - g.h / 2.f * value};
    }
    void setSteps(std::initializer_list<float> values)
    {
        // A short list replaces only the first steps and keeps the rest; the block has room for
        // 128 values.
        std::copy(values.begin(), values.end(), bridge.block.begin());
        step->setParameterValue(HB_View_GenericStep::kPortSteps, bridge.block.data());
    }

    // Declared before the rig and so destroyed after it, which keeps the bridge valid while the
    // controls are torn down.
    StepBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_GenericStep* step = nullptr;
    int32_t meterIndex = -1, numIndex = -1, gridLinesIndex = -1, gridSnapIndex = -1;
};

} // namespace steptest
