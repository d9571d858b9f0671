// runModule cost: a circuit running N modules with modulation entries attached, per module and
// per 16-sample tick. Every target must run in every call, or the row reports an error instead
// of a figure. Variants: no entries, entries into a modulated copy (the usual path) and
// entries written in place and restored (modules that want no copy).

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ParameterProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Besides the engine's channel count, this sizes the scratch buffer and wraps the channel pairs
// given to the modules, so those places must keep using the same value.
constexpr int kChannels = 16;

// Holds what a circuit needs to run outside the real engine: the globals, the scratch audio, the
// modulation signals and one memory block for the module tree. The order of use is addModule for
// each object, then engageTree, then writing parameters, and last collectActiveModules and
// record.process.
class BenchEngine : public HB_AudioMan
{
  public:
    // The scratch has 18 strips of 64 floats, 1152 in total, and a strip holds four 16-sample
    // ticks. busScratch points into the vector, so channels must not be resized afterwards.
    BenchEngine() : HB_AudioMan(nullptr, kChannels, 0)
    {
        globals.sampleRate = 48000.f;
        globals.numChannels = kChannels;
        channels.assign((kChannels + 2) * 64, 0.5f);
        globals.busScratch = channels.data();
    }
    ~BenchEngine() override
    {
        // The first child is fetched anew in each round because unlinking changes the list. The
        // children go before the block below is freed, since their voice and data areas lie in it.
        // A null main loop ends the loop at once.
        while (HB_Tree* child = getMainLoop() ? getMainLoop()->getFirstChild() : nullptr)
        {
            child->unlink();
            delete child;
        }
        // If engageTree was not called this is null, which free accepts.
        std::free(memory);
    }
    globalData* getGlobalData() override { return &globals; }

    // Call it once, after the last addModule, because the sizes are computed from the tree as it
    // stands. Counting comes before sizing, and the memory must be assigned before the tree is
    // initialised and activated and before the record takes its pointers.
    void engageTree()
    {
        int32_t signals = 1, sources = 1, circuits = 0, ids = 0;
        broadcastMessage(0, HB_Message_CountModSignals, 0, &signals);
        broadcastMessage(0, HB_Message_CountModSources, 0, &sources);
        broadcastMessage(0, HB_Message_NumberGroups, 0, &circuits);
        HB_AudioObject* root = getMainLoop();
        const int32_t data = HB_AudioObject::computeDataMemorySize(root);
        const int32_t voice = HB_AudioObject::computeVoiceMemorySize(root);
        // One block serves both areas: data first, voice memory right behind it. With 4096 bytes
        // of data and 512 of voice memory, 4624 bytes are allocated and voice memory begins at
        // byte 4096.
        memory = std::aligned_alloc(16, static_cast<size_t>(data + voice + 16));
        std::memset(memory, 0, static_cast<size_t>(data + voice + 16));
        uint8_t* dataCursor = static_cast<uint8_t*>(memory);
        uint8_t* voiceCursor = dataCursor + data;
        // The cursors are passed by address, so the tree can move them on as it hands out memory.
        root->assignMemory(&voiceCursor, &dataCursor, &globals);
        broadcastMessage(0, HB_Message_NumberModules, 0, &ids);
        // A row is 16 floats, and all hold 0.25, so an entry that adds 0.01 times its signal adds
        // 0.0025.
        signalRows.assign(static_cast<size_t>(signals) * 16, 0.25f);
        // This points into signalRows, which must keep its size from here on.
        globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(signalRows.data());
        globals.modSignalCount = signals;
        root->initTree();
        root->activateTree();
        // Filled last, because the voice and data pointers exist only after assignMemory. The
        // benchmark calls record.process directly, with the main loop as the module.
        record = circuitModule{};
        record.voiceData = root->getVoiceData(0);
        record.dataBlock = root->getDataBlock();
        record.module = root;
        record.process = root->getProcessFunction(&globals);
        record.numChannels = kChannels;
        record.switches = 3;
    }

    globalData globals;
    std::vector<float> channels;
    std::vector<float> signalRows;
    void* memory = nullptr;
    circuitModule record{};
};

// A stereo gain: reads its gain parameter from the block it is handed.
class GainModule : public HB_AudioObject
{
  public:
    GainModule(HB_AudioMan* owner, const char* name, bool copy) : HB_AudioObject(owner, name), mCopy(copy)
    {
        setModuleProperties(0, 8, 2, 1, 1);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 256; }
    bool wantsModulatedCopy() override { return mCopy; }
    // The process function is a static function behind a plain pointer, so it has no object of its
    // own and finds the instance through record->module.
    HB_ProcessFunction getProcessFunction(globalData*) override { return &run; }
    static void run(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
    {
        ++static_cast<GainModule*>(record->module)->runs;
        // The gain is word 0 of the block in the record, not of the module's own block, so a
        // modulated copy takes effect without any change here. With the 0.5 set below and one
        // entry on word 0, it reads 0.5025.
        const float gain = static_cast<const float*>(record->dataBlock)[0];
        for (int32_t c = 0; c < 2; ++c)
        {
            // For output offset 2, the second channel and start 0 this is float (2 + 1) * 64 = 192
            // of the scratch.
            float* out = g->busScratch + (record->outputOffset + c) * 64 + *start * 16;
            // The small constant keeps the samples from decaying towards zero over many
            // iterations: with gain 0.5 they settle at 0.002, where x = 0.5x + 0.001.
            for (int32_t k = 0; k < *count * 16; ++k)
                out[k] = out[k] * gain + 1e-3f;
        }
    }

    int64_t runs = 0; // process calls

  private:
    bool mCopy;
};

class AddProcessor : public HB_ParameterProcessor
{
  public:
    // The previous processor is passed on to the base class, and the entry is tied to this
    // processor from the start.
    AddProcessor(HB_AudioMan* owner, const char* name, AddProcessor* previous)
        : HB_ParameterProcessor(owner, name, previous), entry(this, 0)
    {
    }
    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 128; }
    bool isActive() override { return false; }
    void updateTargets(globalData* g) noexcept override
    {
        // An entry without a target is skipped. The benchmark sets the targets only after
        // engageTree.
        if (entry.targetModule) entry.attachTo(entry.targetModule, static_cast<int64_t>(g->totalTicks));
    }
    // Adds the signal to one float of the block and keeps the address and the old value, so that
    // restoreParameters can undo it. The old value must be read before the write. The result is
    // true only for this processor's own entry.
    bool applySlot(ModulationEntry* applied, int32_t, int32_t controlIndex, globalData* g, void* block,
                   int32_t) noexcept override
    {
        float* place = static_cast<float*>(block) + word;
        written = place;
        prior = *place;
        *place = prior + 0.01f * g->modSignals[1][controlIndex];
        return applied == &entry;
    }
    // Puts the old value back only if something was written and the module is this entry's target.
    // The address is cleared in either case, so a second call writes nothing.
    void restoreParameters(HB_AudioObject* module) noexcept override
    {
        if (written && entry.targetModule == module) *written = prior;
        written = nullptr;
    }
    ModulationEntry entry;
    // Index in floats, not bytes: word 3 lies 12 bytes into the block.
    int32_t word = 0;
    float* written = nullptr;
    float prior = 0.f;
};

// range(0): modules; range(1): entries per module (0 = none); range(2): 1 copy, 0 in place
void BM_RunModule(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const int entries = static_cast<int>(state.range(1));
    const bool copy = state.range(2) != 0;
    BenchEngine engine;
    std::vector<GainModule*> targets;
    std::vector<AddProcessor*> processors;
    // the targets first: the circuit runs at most 127 records, and the processors only apply
    for (int m = 0; m < modules; ++m)
    {
        const std::string name = "G" + std::to_string(m) + ": Gain";
        auto* module = new GainModule(&engine, name.c_str(), copy);
        // The pairs wrap after eight modules: module 7 gets channel 14 and module 8 gets 0 again.
        // With 32 modules, four share each pair.
        module->setChannelRange((2 * m) % kChannels, (2 * m) % kChannels);
        targets.push_back(module);
        engine.addModule(module);
    }
    AddProcessor* previous = nullptr;
    for (int m = 0; m < modules * entries; ++m)
    {
        const std::string name = "PM" + std::to_string(m) + ": P";
        previous = new AddProcessor(&engine, name.c_str(), previous);
        processors.push_back(previous);
        engine.addModule(previous);
    }
    engine.engageTree();
    for (int m = 0; m < modules; ++m)
    {
        // The data block must have been assigned, so the gain is written after engageTree.
        static_cast<float*>(targets[static_cast<size_t>(m)]->getDataBlock())[0] = 0.5f;
        if (entries > 0) targets[static_cast<size_t>(m)]->changeUseCount(true);
        for (int e = 0; e < entries; ++e)
        {
            // Processors lie in a flat row, grouped by target: with 4 entries per module, module 2
            // owns numbers 8 to 11.
            AddProcessor* p = processors[static_cast<size_t>(m * entries + e)];
            p->entry.targetModule = targets[static_cast<size_t>(m)];
            // Up to eight entries of one module get a word each, so the order in which they are
            // restored does not matter.
            p->word = e % 8;
        }
    }
    engine.getMainLoop()->collectActiveModules(&engine.record, &engine.globals);
    int32_t start = 0;
    // Four ticks of 16 samples fill the 64 floats of a channel. The 4 in the counter below must
    // follow this value.
    int32_t count = 4;
    for (auto _ : state)
    {
        engine.record.process(&start, &count, &engine.record, &engine.globals);
        benchmark::ClobberMemory();
    }
    // The comparison is for equality, so a module that ran twice in a call is reported as well as
    // one that was left out.
    for (const GainModule* target : targets)
        if (target->runs != static_cast<int64_t>(state.iterations()))
        {
            state.SkipWithError("a module did not run in every call: the figure would measure less");
            return;
        }
    // every module runs 4 ticks per call
    state.counters["ns_per_module_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * modules * 4,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RunModule)
    ->ArgNames({"modules", "entries", "copy"})
    ->Args({32, 0, 1})
    ->Args({32, 1, 1})
    ->Args({24, 4, 1}) // 24 + 96 records: within the 127 a circuit runs
    ->Args({32, 1, 0})
    ->Args({24, 4, 0});

} // namespace
