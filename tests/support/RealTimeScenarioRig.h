#pragma once
// Shared by the real-time scenario tests and the render benchmarks: an engaged engine, built by
// HB_AudioMan's own engage, whose main loop holds a parameter module with an Active switch and
// the simple voice circuit (16 voices, one poly voice logic) with a voice module inside, and a
// host that plays it as a plug-in format does: MIDI bytes and parameter changes on the audio
// thread before each render, preset loads and editor calls between renders. Header-only, no
// GoogleTest. Engage reads and writes the user's folders: point the XDG variables somewhere first.

#include "EngineManTestSupport.h"
#include "Voice_SimpleCircuitTestRig.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace realtimetest
{

using simplevoicetest::Circuit;

// A voice module that costs a fixed amount of work per sample (the heavy voice of the benchmarks)
// and adds a quiet sine, so its output can be measured.
class WorkVoice : public HB_AudioObject
{
  public:
    struct State
    {
        float phase;
        float noise;
        int32_t unused[2];
    };

    WorkVoice(HB_AudioMan* owner, int32_t rounds) : HB_AudioObject(owner, "Work: Work"), mRounds(rounds)
    {
        setModuleProperties(0, 0, 2, 0, 0);
    }
    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(State)); }
    int32_t getDataSize() override { return 16; }
    bool wantsModulatedCopy() override { return false; }

    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        auto* state = static_cast<State*>(record->voiceData);
        if (!state || !g->busScratch) return;
        for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
        {
            float x = state->noise;
            for (int32_t r = 0; r < mRounds; ++r)
                x = x * 0.999f + std::sin(x + static_cast<float>(r)) * 1e-3f;
            state->noise = x;
            state->phase += 220.f * g->samplePeriod;
            state->phase -= std::floor(state->phase);
            const float sample = 0.05f * std::sin(6.2831853f * state->phase) + 1e-9f * x;
            g->busScratch[i] += sample;
            g->busScratch[64 + i] += sample;
        }
    }

  private:
    int32_t mRounds; // per sample
};

// Sums the sounding voices' first two channels into the main loop's output, as the product's
// voice mixer does.
class VoiceSum : public HB_AudioObject
{
  public:
    VoiceSum(HB_AudioMan* owner, Circuit* voices) : HB_AudioObject(owner, "VSum: Voice Sum"), mVoices(voices)
    {
        setModuleProperties(0, 0, 2, 0, 0);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 16; }

    void process(int32_t* start, int32_t* count, circuitModule*, globalData* g) noexcept override
    {
        if (!g->busScratch) return;
        for (int32_t v = 0; v < mVoices->getVoiceCount(); ++v)
        {
            auto* entry = mVoices->getVoiceEntry(v);
            if (!entry || entry->handle->state == HB_VoiceManager::kVoiceFree) continue;
            for (int32_t c = 0; c < 2; ++c)
            {
                const float* voice = entry->globals->channel(c);
                float* out = g->busScratch + 64 * c;
                for (int32_t i = *start * 16; voice && i < (*start + *count) * 16; ++i)
                    out[i] += voice[i];
            }
        }
    }

  private:
    Circuit* mVoices;
};

// The engine and what a host does with it.
class ScenarioRig
{
  public:
    static constexpr int32_t kVoices = 16;
    static constexpr int32_t kBlock = 256; // host block, samples

    // addVoiceModules: the modules inside the voice circuit (a tone when empty); addGlobalModules:
    // modules after the voice circuit in the main loop.
    using AddModules = std::function<void(ScenarioRig&, HB_AudioMan&)>;

    explicit ScenarioRig(AddModules addVoiceModules = nullptr, AddModules addGlobalModules = nullptr)
    {
        engine.build = [this, addVoiceModules, addGlobalModules](enginetest::TestAudioMan& e)
        {
            osc = new enginetest::ParamModule(&e, "Osc1: Oscillator 1", kAOFlagActiveSwitch, 0);
            e.addModule(osc);
            circuit = new simplevoicetest::RigCircuit(&e, kVoices, false);
            e.addModule(circuit);
            logic = new simplevoicetest::TestVoiceLogic(&e, "Logic1: Voice Logic");
            circuit->addVoiceLogic(logic);
            if (addVoiceModules)
                addVoiceModules(*this, e);
            else
                addVoice(new simplevoicetest::ToneModule(&e, circuit));
            e.addModule(new VoiceSum(&e, circuit));
            if (addGlobalModules) addGlobalModules(*this, e);
        };
        std::strcpy(engine.getProcessDescription()->manufacturer, "Maker");
        std::strcpy(engine.getProcessDescription()->sub, "RealTimeRig");
        engine.setPluginDefinition(0x52545247);
        engine.engage();
        globalData& g = *engine.getGlobalData();
        g.sampleRate = 48000.f;
        g.samplePeriod = 1.f / 48000.f;
        g.sampleRateD = 48000.0;
        g.samplePeriodD = 1.0 / 48000.0;
        engine.reset();
        osc->messages.reserve(1 << 14); // the test module records its messages: room for every reset
        left.assign(kBlock, 0.f);
        right.assign(kBlock, 0.f);
        for (int32_t c = 0; c < 16; ++c)
            multi[c].assign(kBlock, 0.f);
    }

    // A module inside the voice circuit.
    void addVoice(HB_AudioObject* module) { circuit->add(module); }

    void setLanes(int32_t lanes)
    {
        const int32_t index = circuitParameter("Multi Core");
        if (index >= 0) engine.setParameterValue(index, false, lanes > 1 ? 1.f : 0.f);
    }

    // The engine-wide index of one of the voice circuit's own parameters, by long name; -1 none.
    int32_t circuitParameter(const char* longName) { return moduleParameter(circuit, longName); }
    int32_t moduleParameter(HB_AudioObject* module, const char* longName, bool prefix = false)
    {
        for (int32_t local = 0;; ++local)
        {
            const int32_t index = engine.findParameterIndex(module->getModuleID(), local);
            const HB_parameter* p = index >= 0 ? engine.getParamInfo(index, false) : nullptr;
            if (!p) return -1;
            if (prefix ? std::strncmp(p->longName, longName, std::strlen(longName)) == 0
                       : std::strcmp(p->longName, longName) == 0)
                return index;
        }
    }

    // What the wrapper does on the audio thread before the render: raw MIDI and parameter calls.
    template <class F> void onAudioThread(F f)
    {
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        f();
    }
    void midi(uint8_t status, uint8_t data1, uint8_t data2 = 0)
    {
        const uint8_t bytes[3] = {status, data1, data2};
        onAudioThread([&] { engine.queueMidiBytes(bytes, 0); });
    }

    // One host block of kBlock samples into the stereo outputs (or all 16 for multiChannel).
    void render(bool multiChannel = false)
    {
        globalData& g = *engine.getGlobalData();
        g.numSamples = kBlock;
        for (int32_t c = 0; c < 16; ++c)
            g.outputs[c] = nullptr;
        if (multiChannel)
        {
            for (int32_t c = 0; c < 2; ++c)
                g.outputs[c] = multi[c].data();
            engine.renderMultiChannel();
            left = multi[0];
            right = multi[1];
            return;
        }
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine.render();
    }

    float rms() const
    {
        double sum = 0.0;
        for (float x : left)
            sum += static_cast<double>(x) * x;
        return static_cast<float>(std::sqrt(sum / static_cast<double>(left.size())));
    }

    enginetest::TestAudioMan engine;
    enginetest::ParamModule* osc = nullptr;         // in the tree
    simplevoicetest::RigCircuit* circuit = nullptr; // in the tree
    simplevoicetest::TestVoiceLogic* logic = nullptr;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> multi[16];
};

} // namespace realtimetest
