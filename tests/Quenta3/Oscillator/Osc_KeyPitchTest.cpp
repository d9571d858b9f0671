// A played key through the voice path: note-on in the voice circuit, the pitch module "PG1"
// turning its key into the pitch source, and "Osc1" playing it. The tone is measured from the
// rendered samples. The measurement takes any KeyToneSource, so the same table can run on the
// whole engine once it renders.

#include "ModuleTestSupport.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "Pitch/Quenta3_Pitches.h"
#include "ToneMeasurement.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using simplevoicetest::Circuit;

// Voice circuit, PG1 and Osc1 wired as the module set wires them; one key at a time.
class VoiceKeySource : public tonemeasure::KeyToneSource
{
  public:
    explicit VoiceKeySource(float rate = 48000.f)
    {
        engine.globals.sampleRate = rate;
        engine.globals.samplePeriod = 1.f / rate;
        engine.globals.sampleRateD = rate;
        controllers = new moduletest::TestModule(&engine, "MIDI: Controllers", 16, 0, 0, 0,
                                                 Circuit::kNumControllers, 0);
        engine.addModule(controllers);
        engine.controllerModule = controllers;
        circuit = new simplevoicetest::RigCircuit(&engine, 4, false);
        engine.circuit = circuit;
        engine.addModule(circuit);
        logic = new voicetest::TestVoiceLogic(&engine, "Logic1: Voice Logic");
        circuit->addVoiceLogic(logic);
        logic->setHost(engine.getHost());
        pitch = new Quenta3_Pitches(&engine, "PG1: Pitches 1", "Pitch 1");
        circuit->add(pitch);
        pitch->setHost(engine.getHost());
        pitch->setVoiceCircuit(circuit);
        osc = new Quenta3_Oscillator(&engine, "Osc1: Oscillator 1", 0, 0);
        circuit->add(osc);
        osc->setHost(engine.getHost());
        record = voicetest::engageVoiceTree(engine, gateFlags, circuit);
        engine.globals.activeSignals[0] = engine.globals.activeSignals[1] = ~0u;
        setDefaults(pitch);
        setDefaults(osc);
        *static_cast<int32_t*>(osc->getParameterPointer(Quenta3_Oscillator::kPSrc)) =
            pitch->getFirstModulationOutput();
    }

    template <class Module> void setDefaults(Module* module)
    {
        for (int32_t i = 0; i < module->getNumParameters(); ++i)
        {
            const HB_parameter* info = module->getParamInfo(i);
            void* place = module->getParameterPointer(i);
            const uint32_t type = info->type & 0xFF;
            if (place == nullptr || type == k_complex || type == k_meter) continue;
            if (type == k_int)
                *static_cast<int32_t*>(place) = static_cast<int32_t>(std::lround(info->defaultValue));
            else
                *static_cast<float*>(place) = info->defaultValue;
        }
    }

    double sampleRate() const override { return engine.globals.sampleRate; }

    std::vector<float> renderKey(int key, int samples) override
    {
        circuit->handleEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 100.f);
        std::vector<float> out;
        out.reserve(static_cast<size_t>(samples));
        while (static_cast<int>(out.size()) < samples)
        {
            block();
            // each voice through its gate, as an amplifier would pass it: voices without a held
            // note keep running but stay silent
            float mix[64] = {};
            const int32_t gateRow = circuit->getKindIndex(Circuit::kKindGate);
            for (int32_t v = 0; v < 4; ++v)
            {
                float* left = voiceLeft(v);
                globalData* g = circuit->getVoiceGlobalData(v);
                if (left == nullptr || g == nullptr || gateRow <= 0) continue;
                for (int i = 0; i < 64; ++i)
                    mix[i] += left[i] * g->modSignals[gateRow][i / 4];
            }
            out.insert(out.end(), mix, mix + 64);
        }
        circuit->handleEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 0.f);
        block();
        out.resize(static_cast<size_t>(samples));
        return out;
    }

    // One block as the product's render runs it: the per-block steps, then the voices.
    void block()
    {
        osc->preProcess(&engine.globals);
        pitch->prepareBlock();
        std::memset(engine.globals.busScratch, 0, sizeof(float) * engine.channelBuffers.size());
        int32_t start = 0, count = 4;
        circuit->getProcessFunction (&engine.globals)(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
    }

    float* voiceLeft(int32_t voice)
    {
        auto* g = static_cast<ManagedGlobalData*>(circuit->getVoiceGlobalData(voice));
        return g ? g->channel(0) : nullptr;
    }

    simplevoicetest::VoiceSourceEngine engine;
    moduletest::TestModule* controllers = nullptr;
    simplevoicetest::RigCircuit* circuit = nullptr;
    voicetest::TestVoiceLogic* logic = nullptr;
    Quenta3_Pitches* pitch = nullptr;
    Quenta3_Oscillator* osc = nullptr;
    std::vector<int32_t> gateFlags;
    circuitModule record{};
};

} // namespace

// A4 within 0.1 cent; every key of the piano within the oscillator's fast power of two (0.26
// cents at most).
TEST(OscKeyPitch, EveryPianoKeySoundsAtItsFrequency)
{
    VoiceKeySource source;
    EXPECT_NEAR(tonemeasure::keyPitchErrorCents(source, 69, 24000, 2400), 0.0, 0.1);
    for (int key = 21; key <= 108; ++key)
    {
        const int samples = key < 45 ? 48000 : 24000;
        EXPECT_NEAR(tonemeasure::keyPitchErrorCents(source, key, samples, 2400), 0.0, 0.3) << "key " << key;
    }
}

TEST(OscKeyPitch, TranspositionThroughThePitchModule)
{
    VoiceKeySource source;
    *static_cast<int32_t*>(source.pitch->getParameterPointer(Quenta3_Pitches::kTransp)) = 38; // +12
    const std::vector<float> tone = source.renderKey(57, 24000);
    const double hz = tonemeasure::fundamentalFromCrossings(tone, 48000.0, 2400);
    EXPECT_NEAR(tonemeasure::centsBetween(hz, 440.0), 0.0, 0.1);
}

// With "Source Key" set to "Highest", every voice plays the highest held key.
TEST(OscKeyPitch, HighestHeldKeyDrivesEveryVoice)
{
    VoiceKeySource source;
    *static_cast<int32_t*>(source.pitch->getParameterPointer(Quenta3_Pitches::kSrcKey)) = 2;
    source.circuit->handleEventFields(kMidiEventNoteOn, 0, 0, 60.f, 100.f);
    source.circuit->handleEventFields(kMidiEventNoteOn, 0, 0, 67.f, 100.f);
    source.block();
    const int32_t keyRow = source.circuit->getKindIndex(Circuit::kKindKeyFollow);
    const int32_t gateRow = source.circuit->getKindIndex(Circuit::kKindGate);
    const int32_t pitchRow = source.pitch->getFirstModulationOutput();
    int held = 0;
    for (int32_t v = 0; v < 4; ++v)
    {
        globalData* g = source.circuit->getVoiceGlobalData(v);
        if (g == nullptr || g->modSignals[gateRow][15] < 0.5f) continue;
        ++held;
        const float key = g->modSignals[keyRow][15] * 60.f + 60.f;
        EXPECT_TRUE(std::fabs(key - 60.f) < 1e-4f || std::fabs(key - 67.f) < 1e-4f) << key;
        EXPECT_NEAR(g->modSignals[pitchRow][15] * 60.f + 60.f, 67.f, 1e-4) << "voice " << v;
    }
    EXPECT_EQ(held, 2);
}

// The held-key sources follow every change of the held notes between blocks: notes added, one
// released.
TEST(OscKeyPitch, HeldKeySourcesFollowNoteChanges)
{
    struct Step
    {
        int key;      // note on, or off when negative
        int held;     // notes held after it
        int wants[5]; // lowest, highest, 2nd lowest, 2nd highest, oldest
    };
    const Step steps[] = {
        {60, 1, {60, 60, 60, 60, 60}},  // a missing second key plays the voice's own key
        {67, 2, {60, 67, 67, 60, 60}},  // above
        {64, 3, {60, 67, 64, 64, 60}},  // between
        {-60, 2, {64, 67, 67, 64, 67}}, // the lowest and oldest released
        {72, 3, {64, 72, 67, 67, 67}},  // a new highest
    };
    for (int which = 1; which <= 5; ++which)
    {
        VoiceKeySource source;
        *static_cast<int32_t*>(source.pitch->getParameterPointer(Quenta3_Pitches::kSrcKey)) = which;
        const int32_t gateRow = source.circuit->getKindIndex(Circuit::kKindGate);
        const int32_t pitchRow = source.pitch->getFirstModulationOutput();
        for (const Step& step : steps)
        {
            source.circuit->handleEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(std::abs(step.key)),
                                              step.key > 0 ? 100.f : 0.f);
            source.block();
            int held = 0;
            for (int32_t v = 0; v < 4; ++v)
            {
                globalData* g = source.circuit->getVoiceGlobalData(v);
                if (g == nullptr || g->modSignals[gateRow][15] < 0.5f) continue;
                ++held;
                EXPECT_NEAR(g->modSignals[pitchRow][15] * 60.f + 60.f, step.wants[which - 1], 1e-4)
                    << "source " << which << ", after " << step.key << ", voice " << v;
            }
            EXPECT_EQ(held, step.held) << "source " << which << ", after " << step.key;
        }
    }
}
