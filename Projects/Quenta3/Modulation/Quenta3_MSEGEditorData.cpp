// What the editor reads of an MSEG: the module descriptor that leads the curve editor to the
// curves, the wave plot, the published curve and meter, and the two visibility switches.

#include "Modulation/Quenta3_MSEG.h"

#include "Core/Log/HB_STD.h"
#include "Modulation/Quenta3_MSEG_Geometry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

using UnoSpline::Array;

// Fills the descriptor by name from the module number: 3 gives the listen module "MSEG3" and the
// curve module "M3Geo1".
void Quenta3_MSEG::writeDescriptor(int32_t number)
{
    ModuleDescriptor& d = mDescriptor;
    // The reset comes first, so a field not assigned below keeps its default instead of an earlier
    // value.
    d = {};
    d.curveCount = 8;
    char text[32];
    std::snprintf(text, sizeof(text), "MSEG%d", number);
    ModuleDescriptor::setName(d.listenModule, text);
    ModuleDescriptor::setName(d.listenParameter, "Listen");
    std::snprintf(text, sizeof(text), "M%dGeo1", number);
    ModuleDescriptor::setName(d.curveModule, text);
    // Stored as a format, not printed here: the reader puts in the curve number.
    ModuleDescriptor::setName(d.curveParameterFormat, "Curve%d");
    ModuleDescriptor::setName(d.positionsParameter, "CrvPos");
    ModuleDescriptor::setName(d.preListenParameter, "PreList");
    ModuleDescriptor::setName(d.guideModule, text); // the owner of the guides
    ModuleDescriptor::setName(d.guideParameter[0], "Guide1");
    d.gridXMin = 2;
    d.gridXMax = 8;
    d.gridXDefault = 4;
    d.curveKind = ModuleDescriptor::kKindEnvelope;
}

void* Quenta3_MSEG::getParameterData(int32_t index)
{
    if (index != kParamWavePlot || !mPlot) return nullptr;
    HB_DataGraphPlot& head = mPlot->head;
    // The plot is cleared before the first check that can fail, so every early return below hands
    // out a flat line and not the previous drawing.
    head = HB_DataGraphPlot::cleared(1, kPlotValues);
    head.curveOffset[0] = 0.f;
    head.curveSampleCount[0] = kPlotValues;
    float* values = mPlot->data[0];
    std::fill(values, values + kPlotValues, 0.f);
    void* plot = mPlot.get();

    Array curve;
    const Params* p = params();
    const bool edit = p && p->listen == kEdit;
    // In Edit mode with a geometry only the pre-listen buffer is read. A failed read there does
    // not fall back to the published curve.
    const bool read =
        edit && mGeometry ? mGeometry->getPreListenBuffer().tryRead(curve) : mPublished.tryRead(curve);
    const globalData* g = getOwnerGlobalData();
    if (!read || !g || !mUsage.isUsed(*g) || curve.pointCount() < 2) return plot;
    float largest = curve.points[0].XY.x;
    for (int i = 1; i < curve.pointCount(); ++i)
        largest = std::max(largest, curve.points[i].XY.x);
    const float length = largest - curve.points[0].XY.x;
    // The negated test also rejects a NaN length.
    if (!(length > 0.f)) return plot;
    // Dividing by 2047 puts the last value exactly at the length: with length 4, index 2047 reads
    // x = 4.
    for (int32_t i = 0; i < kPlotValues; ++i)
        values[i] = curve.valueAt(true, static_cast<float>(i) * length / (kPlotValues - 1));
    return plot;
}

float Quenta3_MSEG::getMeter() const
{
    return std::atomic_ref<float>(const_cast<float&>(mMeter)).load(std::memory_order_relaxed);
}

void Quenta3_MSEG::setParameterIfDifferent(int32_t index, int32_t value)
{
    // The periodic caller sets a parameter only when its stored value differs, so an unchanged
    // switch causes no parameter change.
    const auto* stored = static_cast<const int32_t*>(getParameterPointer(index));
    if (stored && *stored != value) setParameter(index, false, static_cast<float>(value));
}

void Quenta3_MSEG::updateEditorVisibility()
{
    const Params* p = params();
    const globalData* g = getOwnerGlobalData();
    if (!p || !g) return;
    // An ending source ignores the infinite loop in render, so its loop switch is hidden and its
    // release controls are shown.
    const bool ending = isEndingSource(*g);
    setParameterIfDifferent(kParamLoopVisible, ending ? 0 : 1);
    // the release rate and mode are hidden while an infinite loop can never be released
    if (p->infiniteLoop == 1 && p->loopVisible == 1 && p->releaseVisible == 1)
        setParameterIfDifferent(kParamReleaseVisible, 0);
    else if (p->releaseVisible == 0 && (ending || p->infiniteLoop == 0))
        setParameterIfDifferent(kParamReleaseVisible, 1);
}
