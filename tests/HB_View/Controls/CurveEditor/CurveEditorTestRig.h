#pragma once
// The curve editor tests' shared rig: a curve-owning module as the engine shows it to the curve
// views (its descriptor, curve positions and curves behind the view interface), a straight curve,
// and log lines counted by what they hold.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Curves/UNO_ModuleDescriptor.h"
#include "Curves/UnoSpline_Array.h"
#include "Support/RigBridge.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace curveeditortest
{

constexpr uint32_t kCurveType = k_complex | 0x200;
constexpr uint32_t kPositionsType = k_complex | 0xA00;

// From (0, y0) to (1, y1), straight, first and last marked.
inline UnoSpline::Array straightCurve(float y0, float y1)
{
    UnoSpline::Array a;
    a.numPoints = 2;
    a.points[0].XY = {0.f, y0};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[1].XY = {1.f, y1};
    a.points[1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

// Log lines that hold part.
inline int countLines(const LogCapture& log, const std::string& part)
{
    int n = 0;
    for (const std::string& line : log.lines())
        n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Module "Osc1" with "CurveMD" (descriptor), "CrvPos" (positionsBytes / 8 entries) and the curves
// "Curve1" .. "Curve<curveCount>", in that parameter order. A test's bridge adds its own
// parameters (addCurve for more curve-valued ones) and then publishes. The module keeps what the
// view sends to the positions and the curves, and counts every send per parameter.
struct CurveModuleBridge : RigBridge
{
    CurveModuleBridge(int curveCount, float positionsBytes)
    {
        putName(descriptor.curveModule, "Osc1");
        putName(descriptor.curveParameterFormat, "Curve%d");
        putName(descriptor.positionsParameter, "CrvPos");
        descriptorIndex = add(
            HB_parameter("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f, 188.f, 1.f), 1, 0.f);
        positionsIndex = add(
            HB_parameter("CrvPos", "Curve Positions", kPositionsType, kUnitGeneric, 0.f, positionsBytes, 1.f),
            1, 0.f);
        positions.resize(static_cast<size_t>(positionsBytes / 8.f));
        for (int i = 0; i < curveCount; ++i)
            curveIndex.push_back(addCurve("Curve" + std::to_string(i + 1)));
    }
    static void putName(char (&field)[ModuleDescriptor::kNameSize], const char* text)
    {
        std::memset(field, 0, sizeof(field));
        std::memcpy(field, text, std::min(std::strlen(text), sizeof(field) - 1));
    }
    // A curve-valued parameter of the module: its index; its curve is appended to curves.
    int32_t addCurve(const std::string& name, const char* label = nullptr)
    {
        const int32_t index = add(HB_parameter(name.c_str(), label ? label : name.c_str(), kCurveType,
                                               kUnitGeneric, 0.f, 9328.f, 1.f),
                                  1, 0.f);
        curveSlot[index] = curves.size();
        curves.emplace_back();
        return index;
    }
    UnoSpline::Array* curveOf(int32_t i)
    {
        const auto slot = curveSlot.find(i);
        return slot != curveSlot.end() ? &curves[slot->second] : nullptr;
    }
    const void* getParameterValue(int32_t i) override
    {
        if (i == descriptorIndex) return &descriptor;
        if (i == positionsIndex) return positions.data();
        if (UnoSpline::Array* curve = curveOf(i)) return curve;
        return RigBridge::getParameterValue(i);
    }
    void view_setParameter(int32_t i, const void* value) override
    {
        ++sendsTo[i];
        if (i == positionsIndex)
            std::memcpy(positions.data(), value, positions.size() * sizeof(CurveEntry));
        else if (UnoSpline::Array* curve = curveOf(i))
            std::memcpy(static_cast<void*>(curve), value, sizeof(UnoSpline::Array));
        else
            RigBridge::view_setParameter(i, value);
    }

    ModuleDescriptor descriptor;
    std::vector<CurveEntry> positions;
    std::vector<UnoSpline::Array> curves; // in the order their parameters were added
    std::map<int32_t, size_t> curveSlot;  // parameter index -> curves
    int32_t descriptorIndex, positionsIndex;
    std::vector<int32_t> curveIndex; // "Curve1" ..
    std::map<int32_t, int> sendsTo;
};

// The curve editor "Curves" bound to the bridge's descriptor and positions, as the engine's skins
// bind it; its curve area is (20, 20) 380 x 180 px.
template <class Bridge> struct BoundEditorRig
{
    BoundEditorRig()
    {
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
            "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
            "PARAMETER control='Curves' port='Curve Positions' module='Osc1' parameter='CrvPos'\n",
            420, 220, options);
        view = rig->controlAs<HB_UnorderedSplineEditor>("Curves");
        rig->tick();
    }
    Bridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    HB_UnorderedSplineEditor* view = nullptr; // owned by the rig's view manager
};

} // namespace curveeditortest
