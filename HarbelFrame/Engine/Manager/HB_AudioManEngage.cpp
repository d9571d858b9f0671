// HB_AudioMan::engage: numbering, the shared block, the module descriptions and the idle timer,
// in the order the modules rely on.

#include "Engine/Manager/HB_AudioManager.h"

#include "Engine/Midi/HB_AudioManMidiLearn.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Engine/Meters/HB_CPU_Reporter.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Preferences/HB_AudioManPreferences.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Instances/HB_StandAloneParams.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"
#include "Platform/mac/CFRunLoopTimer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr int32_t kUnitCustomList = 12; // display unit: the module's option names
constexpr int32_t kMaxStateChannels = 16;
constexpr int32_t kInterComCapacity = 64;   // messages
constexpr int32_t kInterComEntrySize = 512; // bytes per message

uint8_t* alignUp16(uint8_t* p)
{
    // Adding 15 and clearing the low four bits rounds up: 0x1001 becomes 0x1010, and 0x1010 stays
    // as it is.
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

// Hands out consecutive areas of a block; every area starts 16-byte aligned.
class AreaCursor
{
  public:
    AreaCursor(uint8_t* start, uint8_t* end) : mCursor(start), mEnd(end) {}
    template <class T> T* take(int64_t count)
    {
        // Aligns before handing out, so an area may cost up to 15 bytes more than its contents;
        // the block's size has to allow for that. A count of 0 yields a valid aligned address
        // which the next area may share. No constructor runs, so the areas hold whatever bytes the
        // block has.
        mCursor = alignUp16(mCursor);
        T* area = reinterpret_cast<T*>(mCursor);
        mCursor += count * static_cast<int64_t>(sizeof(T));
        HB_ASSERT(mCursor <= mEnd);
        return area;
    }
    // Rounds the result but leaves the cursor where it is.
    uint8_t* position() const { return alignUp16(mCursor); }

  private:
    uint8_t* mCursor;
    uint8_t* mEnd;
};

// What the parameter manager asks of its engine.
class EngineServices : public HB_ParaManServices
{
  public:
    // Holds only a reference. The engine owns this object through its records and must outlive it.
    explicit EngineServices(HB_AudioMan& engine) : mEngine(engine) {}
    const HB_ProcessDescription* getProcessDescription() override { return mEngine.getProcessDescription(); }
    const char* getHostName() override { return mEngine.getHostName(); }
    const char* getPluginAPI() override { return mEngine.getPluginAPI(); }
    const HB_ModuleInfo* getModuleInfo(int32_t moduleIndex) override
    {
        return mEngine.getModuleInfo(moduleIndex);
    }
    // one host switch: cleared by "Bitwig Studio" together with the modulation sources' exposure
    bool hasChannelLayoutQuirk() override { return mEngine.exposesModSources(); }
    bool getPreference(const char* name, int32_t* value) override
    {
        return mEngine.getPreference(name, value);
    }
    void connectModules() override { mEngine.connectModules(); }
    // the editor's MIDI-learn commands
    void startMidiLearn(int32_t parameter) override { mEngine.getMidiLearn().setTarget(parameter); }
    void addMidiLearnParameter(int32_t parameter) override { mEngine.getMidiLearn().addTarget(parameter); }
    void forgetMidiAssignment(int32_t parameter) override
    {
        mEngine.getMidiLearn().removeAssignsForParameter(parameter);
    }
    void clearMidiAssignments() override { mEngine.getMidiLearn().clearAssigns(); }
    void markRoutingChanged() override { mEngine.countRoutingChange(); }

  private:
    HB_AudioMan& mEngine;
};

} // namespace

void HB_AudioMan::engage()
{
    // The engine can be engaged once. A second call leaves the modules and the shared block alone
    // instead of building them again.
    if (mState != kStateConstructed)
    {
        HB_STD::debugPrint("ALERT! HB_AudioMan::engage called again (state %d)", mState);
        return;
    }
    mState = kStateEngaging;
    if (const HB_PluginDefinition* row = findPluginDefinitionByName(mProcessDescription.sub))
    {
        // A category of 0 marks a synth. hasModSources is only ever raised here, so a value set
        // earlier survives for other categories. Without a matching row the description stays as
        // it was.
        mProcessDescription.isSynth = row->category == 0;
        if (row->category == 0) mProcessDescription.hasModSources = true;
    }

    mRecords.paraMan =
        new HB_ParaMan(this, mRecords.coreDimensions[0], mRecords.coreDimensions[1], mSlotCount);
    mRecords.paraManServices = std::make_unique<EngineServices>(*this);
    // The services are connected before the manager joins the module tree.
    mRecords.paraMan->setServices(mRecords.paraManServices.get());
    addModule(mRecords.paraMan);
    mRecords.parameterInterface = mRecords.paraMan;
    // the editor's message queue and the CPU reporter live under the core module
    mRecords.interCom = new HB_InterComObject(this, "iCom", kInterComCapacity, kInterComEntrySize);
    mRecords.paraMan->add(mRecords.interCom);
    mRecords.interCom->setHost(getHost());
    // The reporter is optional: create may return null, and then nothing is added to the tree.
    if ((mRecords.cpuReporter = HB_CPU_ReporterImpl::create(this, "CPU Rep: CPU Reporter")))
    {
        mRecords.paraMan->add(mRecords.cpuReporter);
        mRecords.cpuReporter->setHost(getHost());
    }
    if (mRecords.standAloneHost)
    {
        auto* standAlone = new HB_StandAloneParams(this);
        standAlone->setStandAloneHost(mRecords.standAloneHost);
        mRecords.paraMan->add(standAlone);
        standAlone->setHost(getHost());
    }
    // The product's modules join after the core ones. Everything below counts, sizes or numbers
    // the finished tree, so a module added later would have no share in the block laid out here.
    createModules();

    // The counts must be known first, because allocateSharedBlock sizes its signal and group areas
    // from them.
    countModulationAndGroups();
    allocateSharedBlock();
    getCpuFeatures();
    HB_AudioObject* root = mRecords.mainLoop;
    {
        uint8_t* data = mRecords.moduleData;
        // voice data after the module data, on a 4-byte boundary
        uint8_t* voice = mRecords.moduleData + (mRecords.moduleDataSize & ~int32_t{3});
        // Both cursors are passed by address, so that the tree walk can move them on as it hands
        // each module its part of the block.
        root->assignMemory(&voice, &data, mRecords.globals);
    }
    // Numbering comes before the descriptions, which are stored by module ID, and the descriptions
    // come before findOwnedModules, which reads the IDs from them.
    numberModules();
    linkEventChains();
    describeModules();
    findOwnedModules();

    mRecords.globals->quartersPerBar = globalData::kDefaultQuartersPerBar;
    mRecords.globals->lastPosition = 0.0;
    mRecords.globals->tempo = globalData::kDefaultTempo;
    mRecords.globals->songPosition = 0.0;
    mRecords.globals->barStart = 0.0;
    broadcastMessage(kAOFlagAudioObject, HB_Message_StoreGroupTable, 0, mRecords.globals->groupTable);

    mPreferences->attach(); // the product's preferences into the record

    // Works on the globals, whose tempo and position defaults are already set above.
    mRecords.paraMan->setupParameters(mRecords.globals);
    root->initTree();
    root->activateTree();
    modulesReady();
    // Has to follow the parameter setup, as it ties the MIDI assignments to parameters.
    mMidiLearn->resolveParameters();
    loadPreferences();
    markOptionListParameters();
    mRecords.paraMan->resetPatchName();
    for (int32_t c = 0; c < 16; ++c)
    {
        mRecords.globals->outputs[c] = nullptr;
        mRecords.globals->inputs[c] = nullptr;
        mRecords.globals->sideChains[c] = nullptr;
    }
    buildStateChannelParams();
    mRecords.stopWatch = createStopWatch();
    // Started only after the modules, parameters and records are in place, because its callback
    // runs idleTick on this engine.
    startIdleTimer();
    mLastTickTime = HB_STD::getMachTime();
    mState = kStateEngaged;
}

void HB_AudioMan::countModulationAndGroups()
{
    // Signals and sources start at 1, so both counts are at least 1 when no module adds to them;
    // groups start at 0. The modules receive the counter's address and add to it during the
    // broadcast.
    mRecords.modSignalCount = 1;
    mRecords.modSourceCount = 1;
    mRecords.groupedCount = 0;
    broadcastMessage(0, HB_Message_CountModSignals, 0, &mRecords.modSignalCount);
    broadcastMessage(0, HB_Message_CountModSources, 0, &mRecords.modSourceCount);
    broadcastMessage(0, HB_Message_NumberGroups, 0, &mRecords.groupedCount);
}

// One tracked block: globalData, the shared areas, then every module's data and voice data.
void HB_AudioMan::allocateSharedBlock()
{
    // counts below 0 (a module that miscounted, a bad constructor argument) count as 0
    const int64_t S = std::max(mRecords.modSignalCount, 1);
    const int64_t B = mProcessDescription.channelsPerBusMax;
    const int64_t N = std::max(mNumChannels, 0);
    const int64_t V = std::max(mSlotCount, 0);
    const int64_t G = std::max(mRecords.groupedCount, 0);
    // Kept in the record because engage uses it again to find where the voice data begins.
    mRecords.moduleDataSize = HB_AudioObject::computeDataMemorySize(mRecords.mainLoop);
    const int64_t voiceSize = HB_AudioObject::computeVoiceMemorySize(mRecords.mainLoop);
    // every area is rounded to 16 bytes: 11 areas fit into the 256 spare bytes; the fixed
    // 768 * B + 256 bytes cover the module data's alignment
    const int64_t size = static_cast<int64_t>(sizeof(globalData)) + 68 * S + 4 * ioScratchFloats() +
                         2048 * B + 256 * N + 64 * V + 12 * G + 8 * V * G + mRecords.moduleDataSize +
                         voiceSize + 256 + 11 * 16;
    // The sum is formed in 64 bits, so products such as V * G cannot wrap before this check. The
    // stored size is only 32 bits wide.
    HB_ASSERT(size < INT32_MAX);
    mRecords.globalsSize = static_cast<int32_t>(size);
    // zeroed pages, mapped as each module's voices first touch them
    mRecords.globalsBlock = HB_STD::trackedCalloc(static_cast<size_t>(size), 16, __FILE__, __LINE__);
    HB_ASSERT(mRecords.globalsBlock);
    uint8_t* start = alignUp16(static_cast<uint8_t*>(mRecords.globalsBlock));
    // Built in place inside the tracked block, so its memory belongs to globalsBlock and must not
    // be deleted on its own.
    mRecords.globals = new (start) globalData();

    globalData& g = *mRecords.globals;
    g.version = mProcessDescription.Version;
    g.midiSmoothing = 2;
    g.modSignalCount = mRecords.modSignalCount;
    g.modSourceCount = mRecords.modSourceCount;
    g.numChannels = mNumChannels;
    g.voiceSlots = mSlotCount;
    g.groupedCount = mRecords.groupedCount;
    // Each take below must be covered by a term of the size above, so change both together. The
    // two V * G lists, for example, are the 8 * V * G term: with 8 slots and 4 groups each list
    // has 32 entries, 256 bytes for both. The three tables of G entries make up 12 * G, and the 4
    // bytes per gate flag leave 64 of the 68 * S for each signal record.
    AreaCursor areas(start + sizeof(globalData), static_cast<uint8_t*>(mRecords.globalsBlock) + size);
    g.modSignals = areas.take<HB_ModSignalRecord>(S);
    mRecords.ioScratch = areas.take<float>(ioScratchFloats());
    g.busScratch = areas.take<float>((B + N) * 64);
    g.busBuffers = areas.take<float>(B * 256);
    g.slotRecords = areas.take<uint8_t>(V * 64);
    g.groupTable = areas.take<int32_t>(G);
    g.ownGroupCounts = areas.take<int32_t>(G);
    g.ownGroupLists = areas.take<int32_t>(V * G);
    g.matchGroupCounts = areas.take<int32_t>(G);
    g.matchGroupLists = areas.take<int32_t>(V * G);
    g.gateFlags = areas.take<int32_t>(S);
    // What remains after the last area goes to the modules, their data first and their voice data
    // behind it.
    mRecords.moduleData = areas.position();
    HB_ASSERT(mRecords.moduleData + mRecords.moduleDataSize + voiceSize <=
              static_cast<uint8_t*>(mRecords.globalsBlock) + size);
}

int32_t HB_AudioMan::getCpuFeatures()
{
    int32_t instructionSet = 5;
    const int32_t level = HB_SystemInfo::getProcessorLevel();
    // Levels 7 to 10 map to 6 to 9; any other level keeps 5.
    if (level >= 7 && level <= 10) instructionSet = level - 1;
    const int32_t flags = HB_SystemInfo::readSSE3Feature() == HB_SystemInfo::FeatureRead::WithSSE3 ? 7 : 3;
    // Without globals the values are only worked out, so a call before the block exists does no
    // harm. The caller receives the flags, not the instruction set.
    if (mRecords.globals)
    {
        mRecords.globals->instructionSet = instructionSet;
        mRecords.globals->cpuFlags = flags;
    }
    return flags;
}

void HB_AudioMan::numberModules()
{
    int32_t counter = 0;
    // Two passes: the first broadcast carries a counter that gives the number of modules, the
    // second hands them the table made to that size. The table is cleared in between, so an entry
    // that no module fills stays null.
    broadcastMessage(0, HB_Message_NumberModules, 0, &counter);
    mRecords.globals->moduleCount = counter;
    if (counter > 0)
    {
        mRecords.moduleTable =
            static_cast<HB_AudioObject**>(HB_MALLOC(sizeof(HB_AudioObject*) * static_cast<size_t>(counter)));
        std::memset(mRecords.moduleTable, 0, sizeof(HB_AudioObject*) * static_cast<size_t>(counter));
    }
    mRecords.globals->moduleTable = mRecords.moduleTable;
    broadcastMessage(0, HB_Message_StoreModuleTable, 0, mRecords.moduleTable);
}

void HB_AudioMan::linkEventChains()
{
    // The engine serves as the head of both chains. Clearing the links first drops any old chain,
    // and if the collection links nothing the sinks published below stay null.
    setNextMidiChain(nullptr);
    setNextGateChain(nullptr);
    mRecords.mainLoop->collectMidiEventChains(this);
    mRecords.mainLoop->collectGateEventChains(this);
    mRecords.globals->midiSink = getNextMidiChain();
    mRecords.globals->gateSink = getNextGateChain();
}

void HB_AudioMan::describeModules()
{
    mRecords.moduleInfoCount = 0;
    // The replies raise moduleInfoCount, which was reset just above. Only then is the number of
    // records known, and the second broadcast lets the modules fill them in.
    broadcastMessage(kAOFlagAudioObject, kAOMessageReplyRequest, HB_Message_ModuleReply, nullptr);
    if (mRecords.moduleInfoCount <= 0) return;
    // every module writes the record at its module ID: room for each ID even if one never replied
    const int32_t records = std::max(mRecords.moduleInfoCount, mRecords.globals->moduleCount);
    const size_t bytes = sizeof(HB_ModuleInfo) * static_cast<size_t>(records);
    mRecords.moduleInfos = static_cast<HB_ModuleInfo*>(HB_MALLOC(bytes));
    // Records that no module fills in stay zero.
    std::memset(mRecords.moduleInfos, 0, bytes);
    broadcastMessage(kAOFlagAudioObject, HB_Message_DescribeModule, 0, mRecords.moduleInfos);
    // Runs last, because the keys are read from the filled records.
    indexModuleKeys();
}

// Every module with children that is not a circuit lists the modules it owns (module presets).
void HB_AudioMan::findOwnedModules()
{
    // each record's module, found in the tree once instead of once per possible owner
    std::vector<HB_AudioObject*> modules(static_cast<size_t>(std::max(mRecords.moduleInfoCount, 0)));
    for (int32_t i = 0; i < mRecords.moduleInfoCount; ++i)
        modules[static_cast<size_t>(i)] =
            HB_AudioObject::findByID(mRecords.mainLoop, mRecords.moduleInfos[i].moduleID);
    for (int32_t i = 0; i < mRecords.moduleInfoCount; ++i)
    {
        HB_ModuleInfo& info = mRecords.moduleInfos[i];
        // An entry of -1 means unused. Modules without children, circuits and records without a
        // module keep the whole list that way.
        for (int16_t& id : info.ownedModules)
            id = -1;
        HB_AudioObject* module = modules[static_cast<size_t>(i)];
        if (!module || !module->getFirstChild() || module->isCircuit()) continue;
        int32_t count = 0;
        // The list takes at most 32 modules; further ones are left out. They are stored in record
        // order.
        for (int32_t j = 0; j < mRecords.moduleInfoCount && count < 32; ++j)
        {
            HB_AudioObject* other = modules[static_cast<size_t>(j)];
            if (other && other->isOwnedBy(module))
                info.ownedModules[count++] = static_cast<int16_t>(mRecords.moduleInfos[j].moduleID);
        }
    }
}

// Integer and option parameters whose module names their values show those names.
void HB_AudioMan::markOptionListParameters()
{
    const int32_t count = getNumInternalParameters();
    for (int32_t i = 0; i < count; ++i)
    {
        HB_parameter* p = getParameterRecord(i);
        if (!p) continue;
        const uint32_t type = p->type & 0xFF;
        if (type != k_int && type != k_target) continue;
        // Names can only come from a module, so a parameter without an owner keeps its unit.
        if (!getOwningModule(p)) continue;
        const HB_Name32* names = nullptr;
        // A count of 0 or less means that the module offers no names for this parameter.
        if (mRecords.paraMan->getOptionNames(i, &names) > 0) p->unit = kUnitCustomList;
    }
}

void HB_AudioMan::buildStateChannelParams()
{
    // Emptied first, so the list is also empty when the core module is not found.
    mRecords.stateChannelParams.clear();
    const int32_t core = findModuleIndex("VAzad");
    if (core < 0) return;
    const uint32_t channels = mProcessDescription.channelsPerBusMax;
    for (uint32_t n = 1; n <= channels && n <= kMaxStateChannels; ++n)
    {
        char name[16];
        // The names count from 1 and the stored channels from 0: "StCh3" is paired with channel 2.
        HB_STD::sprintv(name, "StCh%u", n);
        const HB_parameter* p = findParameterInModule(core, name);
        if (!p) continue; // the core module has fewer state channels
        const int32_t channel = std::min<int32_t>(static_cast<int32_t>(n) - 1, kMaxStateChannels);
        mRecords.stateChannelParams.emplace_back(p->paramNumber, channel);
    }
}

HB_StopWatch* HB_AudioMan::createStopWatch()
{
    return new HB_StopWatch(this, "watch: watch", HB_StopWatch::kStart, nullptr);
}

void HB_AudioMan::startIdleTimer()
{
    RunLoopTimers& timers = RunLoopTimers::main();
    // The interval gives about 20 ticks per second. The callback holds a bare pointer to the
    // engine, so stopIdleTimer has to run before the engine is destroyed. The macro keeps an
    // exception from leaving the callback.
    mTimer = timers.add(RunLoopTimers::now(), kIdleIntervalSeconds,
                        [this] { HB_CATCH_AT_BOUNDARY("HB_AudioMan idle timer", idleTick(true)); });
}

void HB_AudioMan::stopIdleTimer()
{
    // 0 stands for no running timer, which makes a second stop, or a stop before engage, do
    // nothing.
    if (mTimer == 0) return;
    RunLoopTimers::main().remove(mTimer);
    mTimer = 0;
}
