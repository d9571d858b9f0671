/*
 * Supplies test signals, level measurements and a rig that runs a module without the rest of the
 * program. The rig's constructor creates the module in its own engine, prepares it, writes the
 * defaults and fills the record that process needs. A test then changes parameters with set and
 * feeds audio with render, which works in blocks and moves the tick counter on. State stays in the
 * voice between renders, so a test can render twice to see what was kept.
 */
#pragma once
// One effect module in a test engine, run block by block through its process function: input on
// channels 0 and 1, output on channels 2 and 3 unless told otherwise.

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "ModuleTestSupport.h"
#include "StereoRenderRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effecttest
{

// the shared render rig's names, as this rig's tests spell them
using ::allFinite;
using ::silence;
using ::Stereo;

// A block is 4 ticks of 16 samples, which is why the calls below count in units of 16 and the
// clock moves by 4.
constexpr int kBlock = 64;

// Needs at least one sample, since sample 0 is written without a check.
inline Stereo impulse(size_t samples, float height = 1.f)
{
    Stereo s = silence(samples);
    s.left[0] = s.right[0] = height;
    return s;
}

// A 10 ms burst of a sine at hz from sample 0.
inline Stereo burst(size_t samples, float hz, float rate, float amplitude = 0.5f)
{
    Stereo s = silence(samples);
    // 480 samples at 48 kHz, or the whole signal if that is shorter.
    const size_t length = std::min(samples, size_t(rate * 0.01f));
    for (size_t i = 0; i < length; ++i)
        s.left[i] = s.right[i] = amplitude * std::sin(6.2831853f * hz * float(i) / rate);
    return s;
}

// The end is held to the vector's size and an empty range gives 0. Summing in double keeps long
// float signals accurate.
inline double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        sum += double(x[i]) * x[i];
    return sum;
}

// A NaN sample is passed over, because std::max keeps m when the comparison fails. Use allFinite
// to detect one.
inline float peak(const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

// Index of the largest magnitude in from .. to.
inline size_t peakIndex(const std::vector<float>& x, size_t from, size_t to)
{
    // An empty range returns from, and of equal magnitudes the earliest wins.
    size_t at = from;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[at])) at = i;
    return at;
}

// Lets a test name the modulation sources a module can find. An unknown name gives 0, which stands
// for no source. Fill the list before creating a module that looks a source up during its setup.
class SourceEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        for (const auto& [label, index] : sources)
            if (label == name) return index;
        return 0;
    }
    std::vector<std::pair<std::string, int32_t>> sources;
};

template <class Module> class EffectRig
{
  public:
    explicit EffectRig(float rate = 48000.f, const char* name = "FX1: Effect 1")
    {
        // The rate is set first, so that it is already in the globals when the module is created
        // and prepared.
        setRate(rate);
        module = Module::create(&engine, name);
        engine.addModule(module);
        engine.engageTree();
        module->prepareToRun(); // as a grid placing it does
        engine.modSignals.assign(8 * 16, 0.f);
        // The globals point into the vector's own storage, so resizing modSignals later would
        // leave this pointer dangling.
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = 8;
        for (int i = 0; i < Module::kNumParams; ++i)
            set(i, module->getParamInfo(i)->defaultValue);
        record.module = module;
        record.voiceData = module->getVoiceHeader(0);
        record.dataBlock = module->getDataBlock();
        record.inputOffset = 0;
        record.outputOffset = 2;
        record.numChannels = 2;
    }

    // Changes the globals only; a module that is already prepared is not told.
    void setRate(float rate)
    {
        engine.globals.sampleRate = rate;
        engine.globals.samplePeriod = 1.f / rate;
    }
    float rate() const { return engine.globals.sampleRate; }
    // Writes straight to the parameter's storage without calling parameterChanged, so a test of
    // that reaction must call it too. Integer parameters are rounded to the nearest whole number,
    // and one without storage is skipped.
    void set(int index, float value)
    {
        void* place = module->getParameterPointer(index);
        if (!place) return;
        const HB_parameter* info = module->getParamInfo(index);
        if (info->type == k_int)
            *static_cast<int32_t*>(place) = static_cast<int32_t>(std::lround(value));
        else
            *static_cast<float*>(place) = value;
    }
    // start and count are in ticks of 16 samples. They are passed on by address, as process
    // expects.
    void call(int32_t start, int32_t count) { module->process(&start, &count, &record, &engine.globals); }

    Stereo render(const Stereo& in)
    {
        return stereorender::processBlocks(in, engine.channel(0), engine.channel(1),
                                           engine.channel(record.outputOffset),
                                           engine.channel(record.outputOffset + 1),
                                           [&](int n)
                                           {
                                               // n is in samples and should be a multiple of 16,
                                               // since the division drops any remainder.
                                               call(0, n / 16);
                                               engine.globals.totalTicks += 4;
                                           });
    }
    // blocks of whatever the input channels hold; allocates nothing
    void runBlocks(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            call(0, 4);
            engine.globals.totalTicks += 4;
        }
    }
    // The same voice 0 whose header the record carries, so a reset here acts on the voice being
    // rendered.
    typename Module::VoiceType* voice()
    {
        return static_cast<typename Module::VoiceType*>(module->getVoice(0));
    }

    SourceEngine engine;
    Module* module = nullptr;
    circuitModule record{};
};

} // namespace effecttest
