#pragma once
// Shared by the module, circuit and modulation tests: an engine whose render state and parameter
// answers the test controls, a configurable module, a parameter processor, and the engage steps
// that number the tree and lay out its memory.

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ParameterProcessor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace moduletest
{

struct FreeDeleter
{
    void operator()(void* block) const { std::free(block); }
};

// The engine's render state, its module memory and parameter answers, under the test's control.
class TestEngine : public HB_AudioMan
{
  public:
    static constexpr int kChannels = 16;

    explicit TestEngine(int32_t channels = kChannels) : HB_AudioMan(nullptr, channels, 0)
    {
        globals.sampleRate = 48000.f;
        globals.samplePeriod = 1.f / 48000.f;
        globals.numChannels = channels;
        channelBuffers.resize(static_cast<size_t>(channels + 2) * 64, 0.f);
        globals.busScratch = channelBuffers.data();
    }
    ~TestEngine() override
    {
        // modules live in this engine's memory: delete the tree before the block goes
        deleteTree();
        delete mRoot;
    }

    // The sample rate in the three forms the modules read.
    void setTestRate(float rate)
    {
        globals.sampleRate = rate;
        globals.samplePeriod = 1.f / rate;
        globals.sampleRateD = rate;
    }

    // A test's own modulation rows (16 control values each, all 0) in place of the engaged ones.
    void useSignalRows(int32_t rows)
    {
        modSignals.assign(static_cast<size_t>(rows) * 16, 0.f);
        globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(modSignals.data());
        globals.modSignalCount = rows;
    }

    // The root is a plain circuit named like the main loop: these tests drive circuits, not the
    // main loop's own parameters, controller sources and collected-module pass.
    void addModule(HB_AudioObject* module) override
    {
        if (!mRoot)
        {
            mRoot = new HB_CircuitObject(this, "main: Main Output", getNumChannels(), 0);
            mRoot->setHost(getHost());
        }
        if (!module) return;
        mRoot->add(module);
        module->setHost(getHost());
    }
    HB_CircuitObject* getMainLoop() const { return mRoot; }

    globalData* getGlobalData() override { return &globals; }

    // Numbering broadcasts, one block for all data blocks and voice data, setup, init, activate.
    void engageTree()
    {
        int32_t signals = 1;
        int32_t sources = 1;
        int32_t circuits = 0;
        broadcastMessage(0, HB_Message_CountModSignals, 0, &signals);
        broadcastMessage(0, HB_Message_CountModSources, 0, &sources);
        broadcastMessage(0, HB_Message_NumberGroups, 0, &circuits);
        HB_CircuitObject* root = getMainLoop();
        dataSize = HB_AudioObject::computeDataMemorySize(root);
        voiceSize = HB_AudioObject::computeVoiceMemorySize(root);
        memory.reset(std::aligned_alloc(16, static_cast<size_t>(dataSize + voiceSize + 16)));
        std::memset(memory.get(), 0, static_cast<size_t>(dataSize + voiceSize + 16));
        uint8_t* data = static_cast<uint8_t*>(memory.get());
        uint8_t* voice = data + dataSize;
        root->assignMemory(&voice, &data, &globals);
        int32_t counter = 0;
        broadcastMessage(0, HB_Message_NumberModules, 0, &counter);
        moduleTable.assign(static_cast<size_t>(counter), nullptr);
        broadcastMessage(0, HB_Message_StoreModuleTable, 0, moduleTable.data());
        globals.moduleTable = moduleTable.data();
        globals.moduleCount = counter;
        globals.modSignalCount = signals;
        globals.modSourceCount = sources;
        modSignals.assign(static_cast<size_t>(signals) * 16, 0.f);
        globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(modSignals.data());
        root->initTree();
        root->activateTree();
        mainRecord = circuitModule{};
        mainRecord.voiceData = root->getVoiceData(0);
        mainRecord.dataBlock = root->getDataBlock();
        mainRecord.module = root;
        mainRecord.process = root->getProcessFunction(&globals);
        mainRecord.numChannels = static_cast<uint8_t>(root->getNumChannels());
        mainRecord.switches = 3;
    }

    // One sub-block through the main loop, then the clock advances.
    void renderSpan(int32_t start, int32_t count)
    {
        mainRecord.process(&start, &count, &mainRecord, &globals);
        globals.totalTicks += static_cast<uint64_t>(count);
    }

    void collect() { getMainLoop()->collectActiveModules(&mainRecord, &globals); }

    float* channel(int32_t c) { return globals.busScratch + c * 64; }
    float* signalRow(int32_t row) { return modSignals.data() + row * 16; }

    void deleteTree()
    {
        while (HB_Tree* child = getMainLoop() ? getMainLoop()->getFirstChild() : nullptr)
        {
            child->unlink();
            delete child;
        }
    }

    // Parameter answers: one table of descriptions and values, by engine-wide index.
    int32_t findParameterIndex(int32_t moduleID, int32_t parameterIndex) override
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].moduleNumber == moduleID && params[i].moduleParamNumber == parameterIndex)
                return static_cast<int32_t>(i);
        return -1;
    }
    const HB_parameter* getParamInfo(int32_t index, bool) override
    {
        return index >= 0 && index < static_cast<int32_t>(params.size()) ? &params[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    float getParameterValue(int32_t index, bool) override
    {
        return index >= 0 && index < static_cast<int32_t>(values.size()) ? values[static_cast<size_t>(index)]
                                                                         : 0.f;
    }
    void setParameterValue(int32_t index, bool, float value) override
    {
        sets.emplace_back(index, value);
        if (index >= 0 && index < static_cast<int32_t>(values.size()))
            values[static_cast<size_t>(index)] = value;
    }
    void callHostCallback(int32_t code, int32_t value) override { callbacks.emplace_back(code, value); }

    globalData globals;
    std::vector<float> channelBuffers;
    std::vector<float> modSignals;
    std::vector<HB_AudioObject*> moduleTable;
    std::unique_ptr<void, FreeDeleter> memory;
    int32_t dataSize = 0;
    int32_t voiceSize = 0;
    circuitModule mainRecord{};
    HB_CircuitObject* mRoot = nullptr; // owns the module tree
    std::vector<HB_parameter> params;
    std::vector<float> values;
    std::vector<std::pair<int32_t, float>> sets;
    std::vector<std::pair<int32_t, int32_t>> callbacks;
};

// Writes a parameter's stored value directly: integer parameters take the rounded value.
inline void writeStoredParameter(HB_AudioObject* module, int32_t index, float value)
{
    void* place = module->getParameterPointer(index);
    if ((module->getParamInfo(index)->type & 0xFF) == k_int)
        *static_cast<int32_t*>(place) = static_cast<int32_t>(std::lround(value));
    else
        *static_cast<float*>(place) = value;
}

// An engine answering the core module's ("VAzad") parameters and the integer preferences the
// test sets. Core values sit from index 64 up, clear of the low indexes modules write through.
class CoreParamsEngine : public TestEngine
{
  public:
    static constexpr size_t kFirstCoreIndex = 64;

    void addCore(const char* name, float value)
    {
        if (values.size() < kFirstCoreIndex) values.resize(kFirstCoreIndex, 0.f);
        auto record = std::make_unique<HB_parameter>(name, name, kUnitGeneric);
        record->paramNumber = static_cast<int32_t>(values.size());
        values.push_back(value);
        core[name] = std::move(record);
    }
    void setCore(const char* name, float value)
    {
        values[static_cast<size_t>(core.at(name)->paramNumber)] = value;
    }

    HB_parameter* findParameter(const char* moduleKey, const char* name) override
    {
        if (std::strcmp(moduleKey, "VAzad") != 0) return nullptr;
        auto found = core.find(name);
        return found == core.end() ? nullptr : found->second.get();
    }
    bool getPreference(const char* key, int32_t* value) override
    {
        auto found = preferences.find(key);
        if (found == preferences.end()) return false;
        *value = found->second;
        return true;
    }
    uint32_t getPreferenceChangeCount() override { return preferenceChanges; }
    // As the real preferences: a count kept (preferenceChanges set from 0) moves with the value.
    void setPreference(const char* key, int32_t value)
    {
        preferences[key] = value;
        if (preferenceChanges != 0) ++preferenceChanges;
    }

    std::map<std::string, std::unique_ptr<HB_parameter>> core;
    std::map<std::string, int32_t> preferences;
    uint32_t preferenceChanges = 0; // 0: not counted, read the map each time
};

// A module with a float parameter block (parameter i at word i of its data block) whose process
// function remembers what it saw.
class TestModule : public HB_AudioObject
{
  public:
    TestModule(HB_AudioMan* owner, const char* name, int32_t dataBytes = 64, int32_t voiceBytes = 16,
               uint32_t flags = 0, int32_t channels = 2, int32_t outputs = 0, int32_t parameters = 4)
        : HB_AudioObject(owner, name), mDataBytes(dataBytes), mVoiceBytes(voiceBytes)
    {
        setModuleProperties(flags, parameters, channels, outputs, outputs);
        for (int32_t i = 0; i < parameters && i < 16; ++i)
            mInfos.push_back(HB_parameter("P", "Param", kUnitGeneric).withFloatRange(0.f, 100.f, 0.f));
    }

    int32_t getVoiceDataSize() override { return mVoiceBytes; }
    int32_t getDataSize() override { return mDataBytes; }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(mInfos.size()) ? &mInfos[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    void* getParameterPointer(int32_t index) override
    {
        auto* block = static_cast<float*>(getDataBlock());
        return block && index >= 0 && index < getNumParameters() ? block + index : nullptr;
    }
    bool wantsModulatedCopy() override { return mWantsCopy; }
    void activate() override { ++activations; }
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData*) noexcept override
    {
        ++calls;
        lastStart = *start;
        lastCount = *count;
        seenBlock = record->dataBlock;
        seenValue = record->dataBlock ? static_cast<const float*>(record->dataBlock)[0] : -1.f;
        if (mOutputGain != 1.f)
            for (int32_t c = 0; c < getNumChannels(); ++c)
            {
                float* out = mEngine->channel(record->outputOffset + c) + *start * 16;
                for (int32_t k = 0; k < *count * 16; ++k)
                    out[k] *= mOutputGain;
            }
    }
    float parameter(int32_t index) { return static_cast<float*>(getDataBlock())[index]; }
    void setStored(int32_t index, float value) { static_cast<float*>(getDataBlock())[index] = value; }
    void measure() { setMeasured(true); }
    void setLatencySamples(int32_t samples) { setLatency(samples); }
    // processing scales its output channels (a stand-in for a sound)
    void scaleOutput(TestEngine* engine, float gain)
    {
        mEngine = engine;
        mOutputGain = gain;
    }

    bool mWantsCopy = true;
    int32_t calls = 0;
    int32_t activations = 0;
    int32_t lastStart = -1;
    int32_t lastCount = -1;
    const void* seenBlock = nullptr;
    float seenValue = -1.f;
    std::vector<HB_parameter> mInfos;

  private:
    int32_t mDataBytes;
    int32_t mVoiceBytes;
    TestEngine* mEngine = nullptr;
    float mOutputGain = 1.f;
};

// A voice circuit stand-in: its children's voice data is laid out once per voice.
class VoiceCircuit : public TestModule
{
  public:
    VoiceCircuit(HB_AudioMan* owner, int32_t voices) : TestModule(owner, "Voice: Voices", 16, 0)
    {
        setVoiceMultiplier(voices);
    }
};

// Adds amount to parameter word `parameterWord` of its targets and puts the old values back.
class TestProcessor : public HB_ParameterProcessor
{
  public:
    TestProcessor(HB_AudioMan* owner, const char* name, TestProcessor* previous)
        : HB_ParameterProcessor(owner, name, previous), entry(this, 0)
    {
        setModuleProperties(0, 0, 0, 0, 0);
    }
    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 16; }
    bool isActive() override { return false; }

    void target(HB_AudioObject* module, int32_t word)
    {
        entry.targetModule = module;
        parameterWord = word;
    }
    void updateTargets(globalData* g) noexcept override
    {
        ++updates;
        if (entry.targetModule) entry.attachTo(entry.targetModule, static_cast<int64_t>(g->totalTicks));
    }
    bool applySlot(ModulationEntry* applied, int32_t voice, int32_t controlIndex, globalData*, void* block,
                   int32_t depth) noexcept override
    {
        ++applications;
        lastVoice = voice;
        lastControlIndex = controlIndex;
        lastDepth = depth;
        if (applied != &entry) return false;
        float* place = static_cast<float*>(block) + parameterWord;
        written = place;
        prior = *place;
        *place = prior + amount;
        return true;
    }
    void restoreParameters(HB_AudioObject* module) noexcept override
    {
        ++restores;
        if (written && entry.targetModule == module)
        {
            *written = prior;
            written = nullptr;
        }
    }

    ModulationEntry entry;
    int32_t parameterWord = 0;
    float amount = 10.f;
    float* written = nullptr;
    float prior = 0.f;
    int32_t updates = 0;
    int32_t applications = 0;
    int32_t restores = 0;
    int32_t lastVoice = -1;
    int32_t lastControlIndex = -1;
    int32_t lastDepth = -1;
};

// An engine whose voices' "Gate", "Trigger" and "Release" rows are rows 2, 3 and 4: what a module
// that follows the voice's gate (the grid amplifier) looks up.
class GateRowsEngine : public TestEngine
{
  public:
    static constexpr int32_t kGateRow = 2;
    static constexpr int32_t kTriggerRow = 3;
    static constexpr int32_t kReleaseRow = 4;

    int32_t findModulationSource(const char* name) override
    {
        if (std::strcmp(name, "Gate") == 0) return kGateRow;
        if (std::strcmp(name, "Trigger") == 0) return kTriggerRow;
        if (std::strcmp(name, "Release") == 0) return kReleaseRow;
        return 0;
    }
};

} // namespace moduletest
