// Hands arbitrary module stores to the curve selector, as the engine delivers them: byte 0 is the
// size of the positions block in entries (1 to 32), the next bytes fill that block, the rest fills
// the records of the eight curves one after another (curves the input does not reach stay flat).
// The selector reads the entries, asks for each used curve's record to draw its preview, lays the
// curves out over some timer ticks and draws; then the entries arrive again, shifted by one byte,
// as after a change in the module.
#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"
#include "FuzzCurves.h"
#include "FuzzEditorRig.h"
#include "FuzzQuietLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

using UnoSpline::Array;

constexpr int kCurves = 8;
constexpr int kTicks = 12;

// Copies as much of the input as the block takes; returns how much was used.
size_t fill(std::vector<uint8_t>& block, const uint8_t* data, size_t size)
{
    const size_t n = std::min(block.size(), size);
    if (n > 0) std::memcpy(block.data(), data, n);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzzsupport::silenceLog();
    const int entries = 1 + data[0] % HB_View_UnoSplineSelect::kMaxEntries;
    ++data;
    --size;
    fuzzeditor::BlockBridge bridge;
    ModuleDescriptor d;
    std::memcpy(d.curveModule, "Osc1", 5);
    std::memcpy(d.curveParameterFormat, "Curve%d", 8);
    std::memcpy(d.positionsParameter, "CrvPos", 7);
    d.curveCount = kCurves;
    const int32_t descriptor = bridge.addBlock(
        HB_parameter("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f, sizeof(ModuleDescriptor), 1.f), 1);
    std::memcpy(bridge.blocks[descriptor].data(), &d, sizeof d);
    const int32_t positions = bridge.addBlock(HB_parameter("CrvPos", "Curve Positions", k_complex | 0xA00, kUnitGeneric,
                                                           0.f, 8.f * static_cast<float>(entries), 1.f),
                                              1);
    const size_t used = fill(bridge.blocks[positions], data, size);
    const Array flat = flatCurve();
    size_t at = used;
    for (int i = 0; i < kCurves; ++i)
    {
        const std::string name = "Curve" + std::to_string(i + 1);
        const int32_t curve = bridge.addBlock(
            HB_parameter(name.c_str(), name.c_str(), k_complex | 0x200, kUnitGeneric, 0.f, sizeof(Array), 1.f), 1);
        std::vector<uint8_t>& block = bridge.blocks[curve];
        std::memcpy(block.data(), &flat, sizeof flat);
        at += fill(block, data + at, size - at);
    }
    bridge.add(HB_parameter("CrvMrph", "Curve Morph", k_continuous, kUnitGeneric, 0.f, 100.f, 0.f), 1, 0.f);
    fuzzeditor::Editor editor(bridge,
                              "CONTROL type='UnoSplineSelect' name='Select' parent='root' bounds='10 10 400 110'\n"
                              "PARAMETER control='Select' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
                              "PARAMETER control='Select' port='Curve Position' module='Osc1' parameter='CrvPos'\n"
                              "PARAMETER control='Select' port='CurveMorph' module='Osc1' parameter='CrvMrph'\n",
                              420, 130);
    auto* select = editor.control<HB_View_UnoSplineSelect>("Select");
    if (!select) std::abort();
    for (int i = 0; i < kTicks; ++i) editor.viewMan().timerTick();
    editor.paint();
    // the module's entries change: the same input, one byte on
    if (size > 1) fill(bridge.blocks[positions], data + 1, size - 1);
    select->setParameterValue(HB_View_UnoSplineSelect::kPortPositions, bridge.blocks[positions].data());
    for (int i = 0; i < kTicks; ++i) editor.viewMan().timerTick();
    editor.paint();
    return 0;
}
