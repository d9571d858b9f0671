#pragma once
// Shared by the buffered voice circuit tests: a small concrete voice circuit that records its
// hooks, a poly voice logic, a voice module whose sound and finished bit the test controls, and
// an engage that lays the circuit out in a test engine the way the engine does (modulation
// buffers before the modules' memory).

#include "Engine/Manager/HB_EngineMessages.h"
#include "ModuleTestSupport.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"
#include "Voices/Circuits/HB_BufferedVoiceHandle.h"
#include "Voices/Manager/HB_VoiceManager.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace voicetest
{

using moduletest::TestEngine;
namespace VM = HB_VoiceManager;

// Answers the SSE control and status word, which holds the rounding and denormal modes of the
// calling thread. Its low six bits are sticky exception flags that arithmetic sets, so two threads
// with equal modes can still read different words. On other processors the answer is 0 for every
// thread.
inline uint32_t readControlWord()
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

// A poly logic: a note takes the first stack that is not busy, else stack 0.
class TestVoiceLogic : public VM::VoiceLogicModule
{
  public:
    TestVoiceLogic(HB_AudioMan* owner, const char* name) : VM::VoiceLogicModule(owner, name)
    {
        setModuleProperties(0, 0, 0, 0, 0);
    }
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    void onNoteOn(VM::HeldNote* note) override
    {
        // Without a control or any stack the note is dropped, since getStack(0) below needs at
        // least one stack.
        if (!control || control->getNumStacks() == 0) return;
        // Stack 0 is the fallback that gets stolen. With four stacks of which 0 and 1 are busy the
        // note goes to 2; with all four busy it goes to 0.
        VM::VoiceStack* target = control->getStack(0);
        for (uint32_t i = 0; i < control->getNumStacks(); ++i)
            if (!control->getStack(i)->isBusy())
            {
                target = control->getStack(i);
                break;
            }
        control->startNote(note, target, 1);
    }
    // A stack that becomes free is given no other held note by this logic.
    void onStackReleased(VM::VoiceStack*) override {}
    void setPolyphony(int32_t count) override { polyphony = count; }
    void onAttach() override { ++attaches; }
    void onDetach() override { ++detaches; }
    bool isMonophonic() override { return false; }

    int32_t polyphony = 0;
    int32_t attaches = 0;
    int32_t detaches = 0;
};

// A voice-level module: per voice it adds `level[voice]` (or the test's wave; restartLevel while
// a stolen voice renders its new note) to its channels,
// counts its runs, remembers the thread and the control word it ran with, and sets the
// finished bit while `finish[voice]` is set. Its modulation outputs carry voice + 0.25 * output.
class TestVoiceModule : public HB_AudioObject
{
  public:
    using Wave = float (*)(int32_t voice, int32_t sample, int32_t channel);

    TestVoiceModule(HB_AudioMan* owner, const char* name, int32_t outputs = 0, uint32_t flags = 0,
                    int32_t channels = 2)
        : HB_AudioObject(owner, name)
    {
        setModuleProperties(flags, 0, channels, outputs, outputs);
    }
    // Process neither reads nor writes these bytes; it notes their address in voiceDataSeen, so a
    // test can compare the memory the voices were given.
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 16; }
    bool wantsModulatedCopy() override { return false; }

    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        // The voice number indexes arrays of 32 entries without a check, so a circuit that holds
        // this module may have at most 32 voices.
        const int32_t voice = record->voice;
        runs[static_cast<size_t>(voice)].fetch_add(1);
        controlWords[static_cast<size_t>(voice)] = readControlWord();
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policies[static_cast<size_t>(voice)], &param);
        {
            // The set and the vector are shared by all voices and would break under concurrent
            // inserts. With several threads, order tells who took the lock first, which can differ
            // from run to run.
            std::lock_guard<std::mutex> guard(mutex);
            threads.insert(std::this_thread::get_id());
            order.push_back(voice);
            voiceDataSeen[static_cast<size_t>(voice)] = record->voiceData;
            restartingSeen[static_cast<size_t>(voice)] = g->restarting;
        }
        // The bit is set here but not cleared, so resetting finish does not take back a bit
        // already on the record. The line below reads the record itself and therefore also sees a
        // bit set earlier.
        if (finish[static_cast<size_t>(voice)]) record->switches |= circuitModule::kVoiceEndedBit;
        endedBitSeen[static_cast<size_t>(voice)] = (record->switches & circuitModule::kVoiceEndedBit) != 0;
        // A tick is 16 samples and a channel's buffer is 64 apart from the next: start 1 and count
        // 2 touch samples 16 to 47 of channel 0 and indices 80 to 111 for channel 1. Samples are
        // added, so several modules sum. A restart outranks the wave, and the wave outranks the
        // level.
        for (int32_t c = 0; c < getNumChannels() && g->busScratch; ++c)
            for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
                g->busScratch[c * 64 + i] += g->restarting ? restartLevel
                                             : wave        ? wave(voice, i, c)
                                                           : level[static_cast<size_t>(voice)];
        for (int32_t k = 0; k < getNumModulationOutputs(); ++k)
        {
            const int32_t row = getFirstModulationOutput() + k;
            // Row 0 belongs to no output, and rows past the count lie outside the buffers.
            if (row <= 0 || row >= g->modSignalCount) continue;
            // Modulation runs at four values per tick, so a full sub-block of 4 ticks fills all
            // 16. Output 2 of voice 3 carries 3.5.
            for (int32_t q = *start * 4; q < (*start + *count) * 4; ++q)
                g->modSignals[row][q] = static_cast<float>(voice) + 0.25f * static_cast<float>(k);
        }
    }

    int32_t runsOf(int32_t voice) const { return runs[static_cast<size_t>(voice)].load(); }

    std::array<std::atomic<int32_t>, 32> runs{};
    std::array<uint32_t, 32> controlWords{};
    std::array<int, 32> policies{};
    std::array<const void*, 32> voiceDataSeen{};
    std::array<uint8_t, 32> restartingSeen{};
    std::array<bool, 32> endedBitSeen{};
    std::array<bool, 32> finish{};
    std::array<float, 32> level{};
    Wave wave = nullptr;
    float restartLevel = 0.f;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int32_t> order;
};

// The hooks of the concrete circuit, recorded.
class TestVoiceCircuit : public HB_AbstractBufferedVoiceCircuit
{
  public:
    TestVoiceCircuit(HB_AudioMan* owner, int32_t voices, int32_t channels = 2)
        : HB_AbstractBufferedVoiceCircuit(owner, "Voice: Voice Circuit", 0, channels, voices)
    {
    }

    void beginVoice(VM::AVoiceHandle* handle, globalData*, int32_t*, int32_t*) override
    {
        // Thrown before the lock and the record, so a failing voice does not appear in begun.
        if (handle->voiceNumber == throwingVoice) throw std::runtime_error("voice hook failed");
        std::lock_guard<std::mutex> guard(mutex);
        begun.push_back(handle->voiceNumber);
    }
    void endVoice(VM::AVoiceHandle* handle, globalData*, int32_t*, int32_t*) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ended.push_back(handle->voiceNumber);
    }
    void voiceFinished(VM::AVoiceHandle* handle) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        finished.push_back(handle->voiceNumber);
    }
    void restartVoice(VM::AVoiceHandle* handle, globalData* voiceData, int32_t*, int32_t*) override
    {
        // TestVoiceModule looks for this flag in the global data it is handed and then plays
        // restartLevel.
        voiceData->restarting = 1;
        std::lock_guard<std::mutex> guard(mutex);
        restarts.emplace_back(handle->voiceNumber, handle->restartOffset);
    }
    // The counters here and below are plain integers without the mutex, so these hooks must not
    // run on two threads at once.
    void beginBlock(globalData*, int32_t*, int32_t*) override { ++blocksBegun; }
    void endBlock(globalData*, int32_t*, int32_t*) override { ++blocksEnded; }
    void voicesCreated(globalData*) override { ++created; }
    void voicesReset() override { ++resets; }
    void voiceLogicChanged(VM::VoiceLogicModule* logic) override { changedTo.push_back(logic); }
    VM::AVoiceHandle* initVoiceHandle(int32_t voice) override { return new BufferedVoiceHandle(voice); }

    // The downcast holds because initVoiceHandle creates no other handle type. A voice without an
    // entry gives null.
    BufferedVoiceHandle* handle(int32_t voice)
    {
        VoiceEntry* entry = getVoiceEntry(voice);
        return entry ? static_cast<BufferedVoiceHandle*>(entry->handle.get()) : nullptr;
    }
    // Empties the four per-voice lists; the block, creation and reset counters and changedTo keep
    // their values.
    void clearRecords()
    {
        std::lock_guard<std::mutex> guard(mutex);
        begun.clear();
        ended.clear();
        finished.clear();
        restarts.clear();
    }

    std::mutex mutex;
    int32_t throwingVoice = -1; // beginVoice throws for this voice (a failing hook)
    std::vector<int32_t> begun;
    std::vector<int32_t> ended;
    std::vector<int32_t> finished;
    std::vector<std::pair<int32_t, int32_t>> restarts; // voice, restart offset
    int32_t blocksBegun = 0;
    int32_t blocksEnded = 0;
    int32_t created = 0;
    int32_t resets = 0;
    std::vector<VM::VoiceLogicModule*> changedTo;
};

// The engine's order: count, lay out the modulation buffers, then the modules' memory (setup),
// numbering, init, activate (which binds the controller sources). Answers the circuit's record.
inline circuitModule engageVoiceTree(moduletest::TestEngine& engine, std::vector<int32_t>& gateFlags,
                                     const HB_AudioObject* circuit)
{
    // Both counts start at 1 to keep index 0 free as "no signal": the test module skips row 0, and
    // a source lookup can answer 0 for an unknown name.
    int32_t signals = 1;
    int32_t sources = 1;
    int32_t circuits = 0;
    engine.broadcastMessage(0, HB_Message_CountModSignals, 0, &signals);
    engine.broadcastMessage(0, HB_Message_CountModSources, 0, &sources);
    engine.broadcastMessage(0, HB_Message_NumberGroups, 0, &circuits);
    // Sixteen values per row are the 4 ticks of a sub-block times 4 values. A count of 5 gives 80
    // floats, all zero.
    engine.modSignals.assign(static_cast<size_t>(signals) * 16, 0.f);
    gateFlags.assign(static_cast<size_t>(signals), 0);
    engine.globals.modSignalCount = signals;
    engine.globals.modSourceCount = sources;
    // The globals keep raw pointers into this vector and into the caller's gateFlags, so neither
    // may be resized while the engine renders.
    engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
    engine.globals.gateFlags = gateFlags.data();
    engine.globals.subBlockTicks = 4;
    HB_CircuitObject* root = engine.getMainLoop();
    engine.dataSize = HB_AudioObject::computeDataMemorySize(root);
    engine.voiceSize = HB_AudioObject::computeVoiceMemorySize(root);
    const size_t bytes = static_cast<size_t>(engine.dataSize + engine.voiceSize + 16);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 88 bytes
    // become 96. The 16 spare bytes keep the request above zero for a tree that needs no memory.
    engine.memory.reset(std::aligned_alloc(16, (bytes + 15) & ~size_t(15)));
    std::memset(engine.memory.get(), 0, bytes);
    uint8_t* data = static_cast<uint8_t*>(engine.memory.get());
    // One block serves both kinds of memory, module data first and voice data behind it.
    // assignMemory gets the address of each cursor.
    uint8_t* voice = data + engine.dataSize;
    root->assignMemory(&voice, &data, &engine.globals);
    int32_t counter = 0;
    engine.broadcastMessage(0, HB_Message_NumberModules, 0, &counter);
    // The table must have its final size before the next broadcast, which receives just a bare
    // pointer to it.
    engine.moduleTable.assign(static_cast<size_t>(counter), nullptr);
    engine.broadcastMessage(0, HB_Message_StoreModuleTable, 0, engine.moduleTable.data());
    engine.globals.moduleTable = engine.moduleTable.data();
    engine.globals.moduleCount = counter;
    root->initTree();
    root->activateTree();
    // The answer is a copy, so later changes to the root's own record do not show in it. A circuit
    // that is not directly under the root yields an empty record.
    for (int32_t i = 0; i < root->getRecordCount(); ++i)
        if (root->getRecord(i)->module == circuit) return *root->getRecord(i);
    return circuitModule{};
}

// An engine with a voice circuit under its root: circuit, logics and modules are added by the
// test before engage().
class VoiceRig
{
  public:
    explicit VoiceRig(int32_t voices = 16, int32_t channels = 2) : engine(16)
    {
        circuit = new TestVoiceCircuit(&engine, voices, channels);
        engine.addModule(circuit);
    }

    TestVoiceLogic* addLogic(const char* name = "Logic1: Voice Logic")
    {
        auto* logic = new TestVoiceLogic(&engine, name);
        circuit->addVoiceLogic(logic);
        logic->setHost(engine.getHost());
        return logic;
    }
    TestVoiceModule* addModule(const char* name, int32_t outputs = 0, uint32_t flags = 0)
    {
        // Taking the circuit's channel count keeps the module's channel loop within the channels
        // the voices have.
        auto* module = new TestVoiceModule(&engine, name, outputs, flags, circuit->getChannels());
        circuit->add(module);
        module->setHost(engine.getHost());
        return module;
    }

    void engage() { record = engageVoiceTree(engine, gateFlags, circuit); }

    void setMultiCore(bool on)
    {
        circuit->getExtraCells()[HB_AbstractBufferedVoiceCircuit::kCellMultiCore] = on;
    }

    void noteOn(int32_t channel, int32_t note, float velocity = 100.f, uint32_t time = 0)
    {
        circuit->handleEventFields(kMidiEventNoteOn, channel, time, static_cast<float>(note), velocity);
    }
    void noteOff(int32_t channel, int32_t note, uint32_t time = 0)
    {
        // A release is sent as a note-on with velocity 0, the MIDI convention, so the circuit has
        // to recognise that form.
        circuit->handleEventFields(kMidiEventNoteOn, channel, time, static_cast<float>(note), 0.f);
    }

    // One full sub-block through the circuit's own process function.
    void render(int32_t start = 0, int32_t count = 4)
    {
        // Modules add to the bus, so without this clear the sound of earlier renders would pile
        // up.
        std::memset(engine.globals.busScratch, 0, sizeof(float) * engine.channelBuffers.size());
        HB_ProcessFunction process = circuit->getProcessFunction(&engine.globals);
        process(&start, &count, &record, &engine.globals);
        // The clock moves after the process call, so the circuit sees the time at which the
        // sub-block starts. Two default calls advance it by 8 ticks.
        engine.globals.totalTicks += static_cast<uint64_t>(count);
    }

    float* voiceChannel(int32_t voice, int32_t c)
    {
        // A voice without global data gives null; the channel number is passed on unchecked.
        auto* g = static_cast<ManagedGlobalData*>(circuit->getVoiceGlobalData(voice));
        return g ? g->channel(c) : nullptr;
    }

    TestEngine engine;
    TestVoiceCircuit* circuit; // owned by the engine's tree
    std::vector<int32_t> gateFlags;
    circuitModule record{};
};

} // namespace voicetest
