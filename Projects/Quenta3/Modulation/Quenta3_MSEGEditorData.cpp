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

namespace
{

template <class T> void put(uint8_t* bytes, int32_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(value));
}

// A zero-terminated text inside a field of `size` bytes; a longer text is cut.
void putText(uint8_t* bytes, int32_t offset, int32_t size, const char* text)
{
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(bytes + offset, text, length);
    bytes[offset + static_cast<int32_t>(length)] = 0;
}

} // namespace

void Quenta3_MSEG::writeDescriptor(int32_t number)
{
    std::memset(mDescriptor, 0, sizeof(mDescriptor));
    char text[32];
    put<uint32_t>(mDescriptor, 0, kDescriptorMagic);
    put<int32_t>(mDescriptor, 4, 1);
    put<int32_t>(mDescriptor, 8, 8); // curves
    std::snprintf(text, sizeof(text), "MSEG%d", number);
    putText(mDescriptor, 12, 8, text);
    putText(mDescriptor, 20, 8, "Listen");
    std::snprintf(text, sizeof(text), "M%dGeo1", number);
    putText(mDescriptor, 28, 8, text);
    putText(mDescriptor, 36, 32, "Curve%d");
    putText(mDescriptor, 68, 8, "CrvPos");
    putText(mDescriptor, 76, 64, "PreList");
    putText(mDescriptor, 140, 8, text); // the owner of the guides
    putText(mDescriptor, 148, 8, "Guide1");
    const int32_t tail[4] = {2, 8, 4, 1};
    std::memcpy(mDescriptor + 172, tail, sizeof(tail));
}

void* Quenta3_MSEG::getParameterData(int32_t index)
{
    if (index != kParamWavePlot || !mPlot) return nullptr;
    uint8_t* plot = mPlot.get();
    std::memset(plot, 0, kPlotHeaderBytes);
    put<int32_t>(plot, 0, 1);
    put<int32_t>(plot, 4, kPlotValues);
    put<float>(plot, 12, 44100.f);
    put<float>(plot, 144, 0.f);
    for (int32_t k = 1; k < 4; ++k)
        put<float>(plot, 144 + 4 * k, -1.f);
    put<float>(plot, 160, 1.f);
    for (int32_t k = 1; k < 4; ++k)
        put<float>(plot, 160 + 4 * k, 1.f);
    put<int64_t>(plot, 176, kPlotValues);
    auto* values = reinterpret_cast<float*>(plot + kPlotHeaderBytes);
    std::fill(values, values + kPlotValues, 0.f);

    Array curve;
    const Params* p = params();
    const bool edit = p && p->listen == kEdit;
    const bool read =
        edit && mGeometry ? mGeometry->getPreListenBuffer().tryRead(curve) : mPublished.tryRead(curve);
    const globalData* g = getOwnerGlobalData();
    if (!read || !g || !mUsage.isUsed(*g) || curve.pointCount() < 2) return plot;
    float largest = curve.points[0].XY.x;
    for (int i = 1; i < curve.pointCount(); ++i)
        largest = std::max(largest, curve.points[i].XY.x);
    const float length = largest - curve.points[0].XY.x;
    if (!(length > 0.f)) return plot;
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
    const auto* stored = static_cast<const int32_t*>(getParameterPointer(index));
    if (stored && *stored != value) setParameter(index, false, static_cast<float>(value));
}

void Quenta3_MSEG::updateEditorVisibility()
{
    const Params* p = params();
    const globalData* g = getOwnerGlobalData();
    if (!p || !g) return;
    const bool ending = isEndingSource(*g);
    setParameterIfDifferent(kParamLoopVisible, ending ? 0 : 1);
    // the release rate and mode are hidden while an infinite loop can never be released
    if (p->infiniteLoop == 1 && p->loopVisible == 1 && p->releaseVisible == 1)
        setParameterIfDifferent(kParamReleaseVisible, 0);
    else if (p->releaseVisible == 0 && (ending || p->infiniteLoop == 0))
        setParameterIfDifferent(kParamReleaseVisible, 1);
}
