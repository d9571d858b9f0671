#pragma once
// The matrix filter module in a test engine, run block by block through its process function:
// input on channels 0 and 1, output on 2 and 3, a "Trigger" source the test chooses, and the
// measurements the response tests share. Header-only; every helper lives in its namespace.

#include "Filter/Q3MatrixFilterImpl.h"
#include "Filter/Q3MatrixFilterImpl_FVoice.h"
#include "ModuleTestSupport.h"
#include "StereoRenderRig.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace matrixfiltertest
{

// the shared render rig's names, as this rig's tests spell them
using ::allFinite;
using ::Stereo;

using Quenta3_MatrixFilter::Parameter;

class FilterEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        lookups.fetch_add(1);
        return name && std::strcmp(name, "Trigger") == 0 ? triggerSource : 0;
    }
    int32_t triggerSource = 0;
    std::atomic<int32_t> lookups{0};
};

inline Stereo sineSignal(int samples, float amplitude, float hz, float rate)
{
    Stereo s{std::vector<float>(samples), std::vector<float>(samples)};
    for (int i = 0; i < samples; ++i)
        s.left[i] = s.right[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * i / rate));
    return s;
}

// The amplitude of the component at hz in samples [from, end), by projection on sine and cosine.
inline double amplitudeAt(const std::vector<float>& x, double hz, double rate, size_t from)
{
    double c = 0.0, s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double phase = 6.283185307179586 * hz * double(i) / rate;
        c += x[i] * std::cos(phase);
        s += x[i] * std::sin(phase);
    }
    const double n = double(x.size() - from);
    return 2.0 * std::sqrt(c * c + s * s) / n;
}

inline double peakOf(const std::vector<float>& x, size_t from = 0)
{
    double peak = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max(peak, std::fabs(double(x[i])));
    return peak;
}

// "Cutoff" value for a frequency in Hz (440 Hz at 69).
inline float cutoffFor(double hz)
{
    return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
}

class FilterRig
{
  public:
    static constexpr int kBlock = 64;

    explicit FilterRig(float rate = 48000.f, int32_t triggerSource = 0,
                       const char* name = "Filter1: Filter 1")
    {
        engine.triggerSource = triggerSource;
        setRate(rate);
        module = Q3MatrixFilterImpl::create(&engine, name);
        engine.addModule(module);
        engine.engageTree();
        engine.modSignals.assign(8 * 16, 0.f);
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = 8;
        setDefaults();
        record.module = module;
        record.voiceData = module->getVoiceHeader(0);
        record.dataBlock = module->getDataBlock();
        record.inputOffset = 0;
        record.outputOffset = 2;
        record.numChannels = 2;
    }

    void setDefaults()
    {
        for (int32_t i = 0; i < Quenta3_MatrixFilter::kNumParams; ++i)
        {
            const HB_parameter* info = module->getParamInfo(i);
            void* place = module->getParameterPointer(i);
            if (!info || !place || info->type == k_complex) continue;
            if (info->type == k_int)
                *static_cast<int32_t*>(place) = static_cast<int32_t>(info->defaultValue);
            else
                *static_cast<float*>(place) = info->defaultValue;
        }
    }
    void setRate(float rate)
    {
        engine.globals.sampleRate = rate;
        engine.globals.samplePeriod = 1.f / rate;
    }
    Parameter& params() { return *static_cast<Parameter*>(module->getDataBlock()); }
    // As the engine would: the type, its stage responses, and the module's reset of every voice.
    void setMode(int32_t mode)
    {
        params().Mode = mode;
        params().s1FT = module->stage1Response(mode);
        params().s2FT = module->stage2Response(mode);
        int32_t index = Quenta3_MatrixFilter::kParamMode;
        float value = static_cast<float>(mode);
        module->parameterChanged(&index, &value, nullptr);
    }
    // One call over ticks start .. start + count of the current block; the clock does not move.
    void call(int32_t start, int32_t count) { module->process(&start, &count, &record, &engine.globals); }
    void nextBlock(uint64_t ticks = 4) { engine.globals.totalTicks += ticks; }

    Stereo render(const Stereo& in)
    {
        return stereorender::processBlocks(in, engine.channel(0), engine.channel(1),
                                           engine.channel(record.outputOffset),
                                           engine.channel(record.outputOffset + 1),
                                           [&](int n)
                                           {
                                               call(0, n / 16);
                                               nextBlock();
                                           });
    }
    // The amplitude of a sine of amplitude 0.5 after the filter, over the second half of 0.5 s.
    double gainAt(double hz)
    {
        const float rate = engine.globals.sampleRate;
        const int samples = static_cast<int>(rate / 2) / kBlock * kBlock;
        const Stereo out = render(sineSignal(samples, 0.5f, static_cast<float>(hz), rate));
        return amplitudeAt(out.left, hz, rate, out.left.size() / 2) / 0.5;
    }
    float* modRow(int32_t source) { return engine.signalRow(source); }
    Q3MatrixFilterImpl::FVoice* voice()
    {
        return static_cast<Q3MatrixFilterImpl::FVoice*>(module->getVoice(0));
    }

    FilterEngine engine;
    Q3MatrixFilterImpl* module = nullptr;
    circuitModule record{};
};

inline double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

} // namespace matrixfiltertest
