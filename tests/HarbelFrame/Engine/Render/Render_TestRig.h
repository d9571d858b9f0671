#pragma once
// Shared by the event-queue and block-render tests: an engaged engine with one probe module that
// receives events through the MIDI chain, remembers where in the rendered stream each event
// arrived, and writes a chosen signal into the main loop's output buffers.

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "EngineManTestSupport.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace rendertest
{

inline uint32_t readControlWord()
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

// One delivered event, as the probe saw it.
struct Arrival
{
    int32_t type = 0;
    int32_t id = 0;
    float field1 = 0.f;
    float field2 = 0.f;
    uint32_t timeStamp = 0;    // within the sub-block
    int64_t subBlockStart = 0; // processed samples before the sub-block
    int32_t subBlockIndex = 0; // sub-blocks processed before it
    int32_t subBlockSamples = 0;
};

class ProbeModule : public HB_AudioObject
{
  public:
    enum Signal
    {
        kKeepInput, // the input slots pass through unchanged
        kSilence,
        kRamp,     // left: processed sample number + 1, right: its negative
        kConstant, // left and right constants
        kCustom,   // the function below
    };

    explicit ProbeModule(HB_AudioMan* owner) : HB_AudioObject(owner, "Prb: Probe")
    {
        setModuleProperties(kAOFlagMidiEvents, 0, 2, 0, 0);
        arrivals.reserve(8192);
        subBlocks.reserve(8192);
    }

    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 16; }
    const HB_parameter* getParamInfo(int32_t) override { return nullptr; }

    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override
    {
        const globalData* g = getOwner()->getGlobalData();
        Arrival a;
        a.type = event->type;
        a.id = event->id;
        a.field1 = event->field1;
        a.field2 = event->field2;
        a.timeStamp = timeStamp ? *timeStamp : 0;
        a.subBlockStart = processed;
        a.subBlockIndex = static_cast<int32_t>(subBlocks.size());
        a.subBlockSamples = g ? 16 * g->subBlockTicks : -1;
        if (arrivals.size() < arrivals.capacity()) arrivals.push_back(a);
        return true;
    }

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_Message_ResetPlayState) ++playStateResets;
        HB_AudioObject::receiveMessage(sender, message, value, data);
    }

    void process(int32_t* start, int32_t* count, circuitModule*, globalData* g) noexcept override
    {
        controlWord = readControlWord();
        const int32_t first = *start * 16;
        const int32_t samples = *count * 16;
        if (subBlocks.size() < subBlocks.capacity()) subBlocks.push_back(samples);
        float* left = g->busScratch;
        float* right = g->busScratch + 64;
        for (int32_t i = first; i < first + samples; ++i)
        {
            const int64_t n = processed + (i - first);
            switch (signal)
            {
            case kKeepInput:
                break;
            case kSilence:
                left[i] = right[i] = 0.f;
                break;
            case kRamp:
                left[i] = static_cast<float>(n + 1);
                right[i] = -static_cast<float>(n + 1);
                break;
            case kConstant:
                left[i] = constantLeft;
                right[i] = constantRight;
                break;
            case kCustom:
                custom(n, left[i], right[i]);
                break;
            }
        }
        processed += samples;
    }

    Signal signal = kKeepInput;
    float constantLeft = 0.f;
    float constantRight = 0.f;
    std::function<void(int64_t, float&, float&)> custom;
    std::vector<Arrival> arrivals;
    std::vector<int32_t> subBlocks; // samples of each processed sub-block
    int64_t processed = 0;          // samples processed so far
    uint32_t controlWord = 0;       // during the last process call
    int32_t playStateResets = 0;
};

// The engine of these tests: records what the render tells the preferences, the editor and the
// reset.
class RenderEngine : public enginetest::TestAudioMan
{
  public:
    void setPreference(const char* key, const char* value) override
    {
        preferences.push_back(std::string(key) + "=" + value);
        HB_AudioMan::setPreference(key, value);
    }
    void messageToInterCom(const char* to, const char* subject, const char* value) override
    {
        interCom.push_back(std::string(to) + "|" + subject + "|" + value);
    }
    void reset() override
    {
        resetsWhileFading.push_back(isFadeResetting());
        HB_AudioMan::reset();
    }

    std::vector<std::string> preferences;
    std::vector<std::string> interCom;
    std::vector<bool> resetsWhileFading;
};

// An engaged engine with the probe, at 48 kHz, its output gain settled at the main loop's level.
struct RenderRig
{
    explicit RenderRig(bool baseLatency = true)
    {
        engine.build = [this](enginetest::TestAudioMan& e)
        {
            probe = new ProbeModule(&e);
            e.addModule(probe);
        };
        engine.engage();
        globalData& g = *engine.getGlobalData();
        g.sampleRate = 48000.f;
        g.samplePeriod = 1.f / 48000.f;
        g.sampleRateD = 48000.0;
        g.samplePeriodD = 1.0 / 48000.0;
        if (baseLatency) engine.setOverride(HB_AudioMan::kOverrideBaseLatency, 1);
        engine.reset();
        left.reserve(1 << 16);
        right.reserve(1 << 16);
    }

    globalData& globals() { return *engine.getGlobalData(); }

    // Renders n samples into fresh output buffers (sentinel 99 before the render); with inputs,
    // the host inputs are the given buffers.
    void render(int32_t n, const float* inLeft = nullptr, const float* inRight = nullptr)
    {
        globalData& g = globals();
        left.assign(static_cast<size_t>(std::max(n, 0)), 99.f);
        right.assign(static_cast<size_t>(std::max(n, 0)), 99.f);
        g.numSamples = n;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        g.inputs[0] = const_cast<float*>(inLeft);
        g.inputs[1] = const_cast<float*>(inRight);
        engine.render();
    }

    float level() { return engine.getMainLoopCircuit()->getOutputLevel() * 0.01f; }

    RenderEngine engine;
    ProbeModule* probe = nullptr;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace rendertest
