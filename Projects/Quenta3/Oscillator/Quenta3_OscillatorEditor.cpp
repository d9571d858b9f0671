// What the oscillator offers its editor: the descriptor that leads the curve editor to the
// oscillator's curves, the wave plot (before or after the effects, or an effect's guide, in time
// or frequency) and the CPU hint. The plot runs on the editor's thread with the oscillator's own
// plot voice and FFT, never with a sounding voice.

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Oscillator/Q3O_WaveSpectrum.h"
#include "Oscillator/Quenta3_OscGeometry.h"
#include "Oscillator/Quenta3_Oscillator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// The key of a module name ("Osc1: Oscillator 1" -> "Osc1").
void keyOf(const char* name, char* key, size_t size) noexcept
{
    size_t n = 0;
    while (name != nullptr && name[n] != 0 && name[n] != ':' && n + 1 < size)
    {
        key[n] = name[n];
        ++n;
    }
    key[n] = 0;
}

// Point i of the frequency plot shows harmonic floor(2^(i / 205)).
const std::array<int16_t, 2048>& plotHarmonics() noexcept
{
    static const auto table = []
    {
        std::array<int16_t, 2048> t{};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<int16_t>(std::floor(std::exp2(static_cast<double>(i) / 205.0)));
        return t;
    }();
    return table;
}

// Decibels from the float's exponent and a quadratic in its mantissa.
float fastDecibels(float magnitude) noexcept
{
    if (!(magnitude >= 1e-8f)) return -160.0f;
    uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof(bits));
    const auto e = static_cast<float>((bits >> 23) & 0xFF);
    const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    return (e - 128.0f + ((-m / 3.0f + 2.0f) * m - 2.0f / 3.0f)) * 6.0377364f;
}

} // namespace

void Quenta3_Oscillator::fillDescriptor() noexcept
{
    ModuleDescriptor& d = mDescriptor;
    d.curveCount = 16;
    char key[32];
    keyOf(getName(), key, sizeof(key));
    ModuleDescriptor::setName(d.listenModule, key);
    ModuleDescriptor::setName(d.listenParameter, "Listen");
    keyOf(mGeometry != nullptr ? mGeometry->getName() : "", key, sizeof(key));
    ModuleDescriptor::setName(d.curveModule, key);
    ModuleDescriptor::setName(d.curveParameterFormat, "Curve%d");
    ModuleDescriptor::setName(d.positionsParameter, "CrvPos");
    ModuleDescriptor::setName(d.preListenParameter, "PreList");
    ModuleDescriptor::setName(d.guideModule, key);
    ModuleDescriptor::setName(d.guideParameter[0], "Guide1");
    ModuleDescriptor::setName(d.guideParameter[1], "Guide2");
    ModuleDescriptor::setName(d.guideParameter[2], "Guide3");
    d.gridXMin = 4;
    d.gridXMax = 32;
    d.gridXDefault = 16;
    d.curveKind = ModuleDescriptor::kKindWaveform;
}

void Quenta3_Oscillator::initPlotRecord() noexcept
{
    *mPlotRecord = {};
    mPlotRecord->head = HB_DataGraphPlot::cleared(1, kWaveLength);
}

bool Quenta3_Oscillator::renderPlotWave(const Params& params, globalData* g) noexcept
{
    Voice& plot = mPlotVoice->voice;
    for (Q3_OscFXState& state : plot.fxState)
    {
        state.updateRate = 2400.0f;
        state.sampleRate = g != nullptr ? g->sampleRate : 44100.0f;
    }
    const int32_t before = mPreparations.load(std::memory_order_relaxed);
    buildWave(nullptr, params, plot, kBuildPlot | kBuildForce, 0.0f, params.position, g);
    return mPreparations.load(std::memory_order_relaxed) == before;
}

void Quenta3_Oscillator::plotFrequencies(float* values) noexcept
{
    Q3O_WaveSpectrum spectrum(*mOwnFFT);
    spectrum.forward(mPlotWave.get());
    float* magnitudes = spectrum.postProcess();
    float largest = 0.0f;
    for (int k = 0; k < kWaveLength / 2; ++k)
        largest = std::max(largest, magnitudes[k]);
    if (largest > 1.0f)
        for (int k = 0; k < kWaveLength / 2; ++k)
            magnitudes[k] /= largest;
    const auto& harmonics = plotHarmonics();
    for (int i = 0; i < kWaveLength; ++i)
        values[i] =
            std::max(0.0f, fastDecibels(magnitudes[harmonics[static_cast<size_t>(i)]]) / 100.0f + 1.0f);
}

void Quenta3_Oscillator::plotTimes(float* values) noexcept
{
    bool bad = false;
    const float* wave = mPlotWave.get();
    for (int i = 0; i < kWaveLength; ++i)
    {
        const float v = wave[i] * 0.225f + 0.5f;
        bad = bad || !std::isfinite(v);
        values[i] = std::isfinite(v) ? v : 0.0f;
    }
    if (bad) HB_STD::debugPrint("ALERT! NaN in Curve Plot!");
}

void* Quenta3_Oscillator::getParameterData(int32_t index)
{
    if (index != kWvPlot) return nullptr;
    float* values = mPlotRecord->data[0];
    const auto* params = static_cast<const Params*>(getDataBlock());
    if (getRenderCount() < kPlotMinimumRenders || params == nullptr)
    {
        std::fill_n(values, kWaveLength, 0.0f);
        return mPlotRecord.get();
    }
    HB_AudioMan* owner = getOwner();
    globalData* g = owner != nullptr ? owner->getGlobalData() : nullptr;
    const int64_t now =
        g != nullptr ? static_cast<int64_t>(std::atomic_ref<uint64_t>(g->totalTicks).load(std::memory_order_relaxed)) * 16
                     : 0;
    if (mLastPlotTime.load(std::memory_order_relaxed) + 1000 < now && !renderPlotWave(*params, g))
        return mPlotRecord.get(); // a curve rebuild overlapped: keep the previous values
    if (params->domain == 1)
        plotFrequencies(values);
    else
        plotTimes(values);
    return mPlotRecord.get();
}

const char* Quenta3_Oscillator::getCpuHint()
{
    const auto* params = static_cast<const Params*>(getDataBlock());
    if (params == nullptr) return nullptr;
    const bool coarse = params->resolution > 1;
    const bool preciseMaths = params->curveMaths == 0;
    if (coarse && !preciseMaths) return nullptr;
    const char* text =
        coarse ? "Use faster Curve Math. "
               : (preciseMaths ? "Reduce Resolution. Use faster Curve Math. " : "Reduce Resolution. ");
    // each oscillator keeps its own text: a buffer shared by all four would change under a caller
    std::snprintf(mCpuHint, sizeof(mCpuHint), "Osc %d: %s", mIndex + 1, text);
    return mCpuHint;
}
