#pragma once
// Shared by the simple voice circuit tests and the voice render benchmark: an engine that knows
// the global controller sources and the "Ctrl MIDI Behaviour" preference, the circuit (optionally
// producing all eleven modulation kinds), a trivial tone module that plays each voice from its
// modulation buffers, and the engage steps of the engine. Header-only, no GoogleTest.

#include "VoiceTestSupport.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simplevoicetest
{

namespace VM = HB_VoiceManager;
using Circuit = HB_SimpleBufferedVoiceCircuit;
using voicetest::TestVoiceLogic;

inline constexpr const char* kShortControllerNames[Circuit::kNumControllers] = {
    "PitchW", "ModWhl", "CtrlA", "CtrlB", "CtrlC", "CtrlD", "Hold"};
inline constexpr const char* kLongControllerNames[Circuit::kNumControllers] = {
    "PitchWheel", "ModWheel", "Control A", "Control B", "Control C", "Control D", "Hold Pedal"};

// The engine: its controller sources are the outputs of one global module, found by name.
class RigEngine : public moduletest::TestEngine
{
  public:
    enum class Names
    {
        kShort, // answers the short names
        kLong,  // answers only the long names
        kNone,  // knows no controller source
    };

    RigEngine() : TestEngine(16)
    {
        globals.sampleRate = 44100.f;
        globals.samplePeriod = 1.f / 44100.f;
    }

    int32_t findModulationSource(const char* name) override
    {
        const char* const* table = names == Names::kShort  ? kShortControllerNames
                                   : names == Names::kLong ? kLongControllerNames
                                                           : nullptr;
        if (!table || !controllerModule || !name) return 0;
        for (int32_t k = 0; k < Circuit::kNumControllers; ++k)
            if (std::strcmp(name, table[k]) == 0) return controllerModule->getFirstModulationOutput() + k;
        return 0;
    }

    using HB_AudioMan::getPreference;
    bool getPreference(const char* key, int32_t* value) override
    {
        if (behaviour < 0 || std::strcmp(key, "Ctrl MIDI Behaviour") != 0) return false;
        *value = behaviour;
        return true;
    }

    // may come from any lane
    bool deliverMidiEvent(HB_MidiEvent* event, uint32_t timeStamp) override
    {
        std::lock_guard<std::mutex> guard(deliveredMutex);
        delivered.push_back(*event);
        deliveredTimes.push_back(timeStamp);
        return false;
    }

    HB_AudioObject* controllerModule = nullptr;
    Names names = Names::kShort;
    int32_t behaviour = -1; // -1: no such preference
    std::mutex deliveredMutex;
    std::vector<HB_MidiEvent> delivered;
    std::vector<uint32_t> deliveredTimes;
};

// An engine that also answers the voice sources by the circuit's rows.
class VoiceSourceEngine : public RigEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        const std::string n = name ? name : "";
        if (circuit != nullptr)
        {
            if (n == "KeyFollow") return circuit->getKindIndex(Circuit::kKindKeyFollow);
            if (n == "Trigger") return circuit->getKindIndex(Circuit::kKindTrigger);
            if (n == "Gate") return circuit->getKindIndex(Circuit::kKindGate);
        }
        return RigEngine::findModulationSource(name);
    }
    const Circuit* circuit = nullptr;
};

// The circuit, producing its five kinds or, for tests of the others, all eleven.
class RigCircuit : public Circuit
{
  public:
    RigCircuit(HB_AudioMan* owner, int32_t voices, bool allKinds)
        : Circuit(owner, "Voice: Voice Circuit", 0, 2, voices)
    {
        if (allKinds)
            buildModulationKinds({kKindKeyFollow, kKindGate, kKindTrigger, kKindVelocity, kKindRelease,
                                  kKindPressure, kKindVoiceIndex, kKindRandom, kKindAlternate, kKindHoldPedal,
                                  kKindConstant});
    }

    // A test may have every finished voice rendered in full, and sees how often one was kept.
    bool keepQuietVoice(VM::AVoiceHandle* handle, const globalData& g, ManagedGlobalData& voiceData,
                        int32_t start, int32_t count) noexcept override
    {
        if (!keepQuietVoices) return false;
        const bool kept = Circuit::keepQuietVoice(handle, g, voiceData, start, count);
        if (kept) quietVoicesKept.fetch_add(1, std::memory_order_relaxed);
        return kept;
    }
    bool keepSteadyVoice(VoiceEntry& voice, const globalData& g, int32_t start,
                         int32_t count) noexcept override
    {
        if (!keepQuietVoices) return false;
        const bool kept = Circuit::keepSteadyVoice(voice, g, start, count);
        if (kept) steadyVoicesKept.fetch_add(1, std::memory_order_relaxed);
        return kept;
    }
    int32_t keepSteadyVoices(VoiceEntry* const* voices, int32_t n, const globalData& g, int32_t start,
                             int32_t count) noexcept override
    {
        if (!keepQuietVoices) return 0;
        const int32_t kept = Circuit::keepSteadyVoices(voices, n, g, start, count);
        steadyVoicesKept.fetch_add(kept, std::memory_order_relaxed);
        return kept;
    }

    // A test may store into the engine's record after a voice's refresh is planned, as the main
    // thread may meanwhile.
    uint64_t rowsBeginVoiceWrites(const VM::AVoiceHandle& handle, const globalData& g,
                                  const ManagedGlobalData& voiceData, int32_t start,
                                  int32_t count) noexcept override
    {
        const uint64_t rows = Circuit::rowsBeginVoiceWrites(handle, g, voiceData, start, count);
        if (afterRowsPlanned) afterRowsPlanned(const_cast<globalData&>(g));
        return rows;
    }

    using Circuit::beginVoiceWritesValues; // false: every voice's refresh copies all values
    using Circuit::plansVoiceSources;      // false: every voice's opening looks up its rows itself
    bool keepQuietVoices = true;
    std::function<void(globalData&)> afterRowsPlanned; // none: the engine's record stands
    std::atomic<int32_t> quietVoicesKept{0};  // by keepQuietVoice
    std::atomic<int32_t> steadyVoicesKept{0}; // by keepSteadyVoice, without keepQuietVoice
};

// A trivial sound: a sine at the key-follow pitch (plus the voice's pitch wheel), scaled by
// velocity, gate, trigger and pressure, read from the voice's modulation buffers. Its phase and
// release countdown live in the voice's data; after 8 silent sub-blocks it reports the voice
// finished. Counts the voices rendered away from the thread that created it.
class ToneModule : public HB_AudioObject
{
  public:
    struct VoiceState
    {
        float phase;         // 0..1
        int32_t quietBlocks; // sub-blocks rendered with the gate closed
        int32_t unused[2];
    };

    ToneModule(HB_AudioMan* owner, const Circuit* owningCircuit)
        : HB_AudioObject(owner, "Tone: Tone"), circuit(owningCircuit), creator(std::this_thread::get_id())
    {
        setModuleProperties(0, 0, 2, 0, 0);
    }
    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(VoiceState)); }
    int32_t getDataSize() override { return 16; }
    bool wantsModulatedCopy() override { return false; }

    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        if (std::this_thread::get_id() != creator)
            rendersAway.fetch_add(1, std::memory_order_relaxed);
        else if (holdsUntilAWorkerRenders)
            waitForAWorker();
        auto* state = static_cast<VoiceState*>(record->voiceData);
        const float* keyFollow = row(g, circuit->getKindIndex(Circuit::kKindKeyFollow));
        const float* gate = row(g, circuit->getKindIndex(Circuit::kKindGate));
        const float* trigger = row(g, circuit->getKindIndex(Circuit::kKindTrigger));
        const float* velocity = row(g, circuit->getKindIndex(Circuit::kKindVelocity));
        const float* pressure = row(g, circuit->getKindIndex(Circuit::kKindPressure));
        const float* bend = row(g, pitchWheelIndex);
        if (!state || !keyFollow || !gate || !trigger || !velocity || !pressure || !g->busScratch) return;
        for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
        {
            const int32_t q = i / 4;
            const float semitones = keyFollow[q] * 60.f + (bend ? bend[q] * 2.f : 0.f);
            const float hz = 261.63f * std::exp2(semitones / 12.f);
            state->phase += hz * g->samplePeriod;
            state->phase -= std::floor(state->phase);
            const float level = velocity[q] * (gate[q] + 0.25f * trigger[q]) * (1.f + pressure[q]);
            const float sample = level * std::sin(6.2831853f * state->phase);
            g->busScratch[i] += sample;
            g->busScratch[64 + i] += 0.5f * sample;
        }
        const int32_t last = (*start + *count) * 4 - 1;
        state->quietBlocks = gate[last] == 0.f ? state->quietBlocks + 1 : 0;
        if (state->quietBlocks >= 8) record->switches |= circuitModule::kVoiceEndedBit;
    }

    int32_t pitchWheelIndex = 0; // 0: the tone ignores the pitch wheel
    std::atomic<int32_t> rendersAway{0};
    // On the creator's thread, a render waits (up to seconds) until another thread has rendered
    // a voice: whether sleeping workers wake before the audio thread has taken every voice is
    // otherwise up to the scheduler.
    bool holdsUntilAWorkerRenders = false;

  private:
    void waitForAWorker() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rendersAway.load(std::memory_order_relaxed) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    static const float* row(globalData* g, int32_t index)
    {
        return g->modSignals && index > 0 && index < g->modSignalCount ? g->modSignals[index] : nullptr;
    }

    const Circuit* circuit;
    std::thread::id creator;
};

// An engine whose root holds the global controller module and the voice circuit with one poly
// voice logic; the test adds voice modules, then engages.
class SimpleVoiceRig
{
  public:
    explicit SimpleVoiceRig(int32_t voices = 16, bool allKinds = false)
    {
        controllers = new moduletest::TestModule(&engine, "MIDI: Controllers", 16, 0, 0, 0,
                                                 Circuit::kNumControllers, 0);
        engine.addModule(controllers);
        engine.controllerModule = controllers;
        circuit = new RigCircuit(&engine, voices, allKinds);
        engine.addModule(circuit);
        logic = new TestVoiceLogic(&engine, "Logic1: Voice Logic");
        circuit->addVoiceLogic(logic);
        logic->setHost(engine.getHost());
    }

    ToneModule* addTone()
    {
        auto* tone = new ToneModule(&engine, circuit);
        circuit->add(tone);
        tone->setHost(engine.getHost());
        return tone;
    }

    void engage() { record = voicetest::engageVoiceTree(engine, gateFlags, circuit); }

    void setMultiCore(bool on)
    {
        circuit->getExtraCells()[HB_AbstractBufferedVoiceCircuit::kCellMultiCore] = on;
    }

    void event(int32_t type, int32_t channel, uint32_t time, float field1, float field2)
    {
        circuit->handleEventFields(type, channel, time, field1, field2);
    }
    void noteOn(int32_t channel, int32_t note, float velocity = 100.f, uint32_t time = 0)
    {
        event(kMidiEventNoteOn, channel, time, static_cast<float>(note), velocity);
    }
    void noteOff(int32_t channel, int32_t note, uint32_t time = 0)
    {
        event(kMidiEventNoteOn, channel, time, static_cast<float>(note), 0.f);
    }

    // One sub-block through the circuit's own process function.
    void render(int32_t start = 0, int32_t count = 4)
    {
        std::memset(engine.globals.busScratch, 0, sizeof(float) * engine.channelBuffers.size());
        HB_ProcessFunction process = circuit->getProcessFunction(&engine.globals);
        process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += static_cast<uint64_t>(count);
    }

    int32_t controllerIndex(int32_t which) const { return controllers->getFirstModulationOutput() + which; }
    float* engineRow(int32_t index) { return engine.signalRow(index); }
    globalData* voiceData(int32_t voice) { return circuit->getVoiceGlobalData(voice); }
    float* voiceRow(int32_t voice, int32_t index)
    {
        globalData* g = voiceData(voice);
        return g && index >= 0 && index < g->modSignalCount ? g->modSignals[index] : nullptr;
    }
    float* voiceChannel(int32_t voice, int32_t c)
    {
        auto* g = static_cast<ManagedGlobalData*>(circuit->getVoiceGlobalData(voice));
        return g ? g->channel(c) : nullptr;
    }

    RigEngine engine;
    moduletest::TestModule* controllers; // owned by the engine's tree
    RigCircuit* circuit;                 // owned by the engine's tree
    TestVoiceLogic* logic;               // owned by the circuit
    std::vector<int32_t> gateFlags;
    circuitModule record{};
};

} // namespace simplevoicetest
