/*
 * Builds and tears down the engine, looks up the product's definition row, keeps what the wrapper
 * says about the host, and gathers modules under one main loop circuit. The constructor settles
 * the object host, setPluginDefinition then claims an instance record and takes the bus counts,
 * and addModule creates the root on its first call. Much of this state sits in mRecords, which the
 * destructor releases in a fixed order. Several virtual methods are empty here, so a subclass
 * overrides just those it needs.
 */
#include "Engine/Manager/HB_AudioManager.h"

#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Programs/HB_AudioManPrograms.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Patch/HB_ParaMan.h"

#include <cstring>

HB_AudioMan::HB_AudioMan(HB_ObjectHost* host, int32_t numChannels, int32_t slotCount)
    : HB_FFT(HB_FFT::kNoPlans), mCircuitModTable(new HB_CircuitModTable()), mNumChannels(numChannels), mSlotCount(slotCount),
      mLastTickTime(HB_STD::getMachTime())
{
    HB_STD::setUpLog(); // here, so that no real-time thread ever looks for the log file
    // The helpers are made in the body because they receive the engine itself, whose members are
    // all constructed by now.
    mMidiLearn = std::make_unique<HB_AudioManMidiLearn>(*this);
    mPrograms = std::make_unique<HB_AudioManPrograms>(*this);
    mRecords.version.set(0);
    mClassFlags = kClassAudioMan; // before registering: the host copies the flags then
    if (!host)
    {
        HB_SystemInfo::printSystemReport();
        // Keeping the engine's own host in ownHost is how the destructor knows to delete it; a
        // host passed in is left alone.
        mRecords.ownHost = new HB_ObjectHost(kOwnHostCapacity);
        mRecords.ownHost->setName("AudioHost");
        host = mRecords.ownHost;
    }
    setHost(host);
}

HB_AudioMan::~HB_AudioMan()
{
    // A virtual call from a destructor reaches this class's shutdown, not a subclass's; an
    // override takes part only when shutdown or closeForHost ran earlier.
    if (!mClosing) shutdown();
    delete mRecords.stopWatch;
    mRecords.stopWatch = nullptr;
    // The tree goes before the shared block below, in which engage laid out the modules' data.
    delete mRecords.mainLoop; // the whole module tree with the parameter manager
    mRecords.mainLoop = nullptr;
    mRecords.paraMan = nullptr;
    mRecords.interCom = nullptr; // both lived in the tree
    mRecords.cpuReporter = nullptr;
    if (mRecords.moduleInfos) HB_FREE(mRecords.moduleInfos);
    if (mRecords.moduleTable) HB_FREE(mRecords.moduleTable);
    if (mRecords.globalsBlock) HB_FREE(mRecords.globalsBlock); // globalData is trivially destructible
    mRecords.globals = nullptr;
    if (mRecords.instanceRec) HB_InstanceRecs::release(mRecords.pluginID);
    for (HB_Object*& object : mRecords.namedObjects)
    {
        delete object;
        object = nullptr;
    }
    delete mCircuitModTable;
    if (mRecords.ownHost)
    {
        // Detached first, so that the engine holds no pointer to the host being deleted.
        setHost(nullptr);
        delete mRecords.ownHost;
        mRecords.ownHost = nullptr;
    }
}

const char* HB_AudioMan::getName() const
{
    return "AudioMan";
}

void HB_AudioMan::shutdown()
{
    mClosing = true;
    stopIdleTimer();
    setHostCallback(nullptr, nullptr);
}

void HB_AudioMan::closeForHost()
{
    // This engine's record is released in the destructor, so it still counts here, and 1 means no
    // other instance is open.
    if (getInstanceFlags() == 1) mPrograms->writeMidiBankCache();
    shutdown();
}

const HB_PluginDefinition* HB_AudioMan::findPluginDefinition(int32_t pluginID)
{
    for (const HB_PluginDefinition& row : gPluginDefinitions)
    {
        // A row with ID 0 ends the table, so asking for ID 0 finds nothing.
        if (row.pluginID == 0) break;
        if (static_cast<int32_t>(row.pluginID) == pluginID) return &row;
    }
    return nullptr;
}

const HB_PluginDefinition* HB_AudioMan::findPluginDefinitionByName(const char* productName)
{
    if (!productName) return nullptr;
    for (const HB_PluginDefinition& row : gPluginDefinitions)
    {
        if (row.pluginID == 0) break;
        if (row.productName && std::strcmp(row.productName, productName) == 0) return &row;
    }
    return nullptr;
}

// An unknown ID is still stored and a record claimed for it; only the bus counts stay as they
// were.
void HB_AudioMan::setPluginDefinition(int32_t pluginID)
{
    mRecords.pluginID = pluginID;
    if (!mRecords.instanceRec) mRecords.instanceRec = HB_InstanceRecs::claim(pluginID);
    const HB_PluginDefinition* row = findPluginDefinition(pluginID);
    if (!row)
    {
        HB_STD::debugPrint("ALERT! No plug-in definition for Plug-In ID %X", pluginID);
        return;
    }
    // a row's counts are never negative in a sane table; a negative one keeps the default
    auto busValue = [](int32_t value, uint32_t fallback)
    { return value >= 0 ? static_cast<uint32_t>(value) : fallback; };
    mProcessDescription.inputBusses = busValue(row->inputBusses, mProcessDescription.inputBusses);
    mProcessDescription.channelsPerBusMax =
        busValue(row->channelsPerBusMax, mProcessDescription.channelsPerBusMax);
    mProcessDescription.channelsPerBusMin =
        busValue(row->channelsPerBusMin, mProcessDescription.channelsPerBusMin);
    mProcessDescription.outputBusses = busValue(row->outputBusses, mProcessDescription.outputBusses);
}

int32_t HB_AudioMan::getPluginID()
{
    return mRecords.pluginID;
}

void HB_AudioMan::setHostName(const char* name)
{
    if (!name) name = "";
    HB_STD::debugPrint("Hostname: '%s'", name);
    // strncpy writes no terminator when the name fills the space, hence the explicit zero after
    // it; longer names are cut to kNameCapacity - 1 characters.
    std::strncpy(mRecords.hostName, name, kNameCapacity - 1);
    mRecords.hostName[kNameCapacity - 1] = 0;
    // Four characters decide here, so a name with anything after them still matches, whereas the
    // comparison at the end needs the whole name.
    if (std::strncmp(mRecords.hostName, "Cuba", 4) == 0 || std::strncmp(mRecords.hostName, "Nuen", 4) == 0)
    {
        HB_STD::debugPrint("Cubase/Nuendo safe reporting activated");
        mHostNotify.setNotifyFlags(kNotifyAfterReset | kNotifyAfterTransport);
    }
    if (std::strcmp(mRecords.hostName, "Bitwig Studio") == 0) mRecords.exposeModSources = false;
}

const char* HB_AudioMan::getHostName()
{
    return mRecords.hostName;
}

void HB_AudioMan::setPluginAPI(const char* api)
{
    if (!api) api = "";
    HB_STD::debugPrint("Plugin API: '%s'", api);
    std::strncpy(mRecords.pluginAPI, api, kNameCapacity - 1);
    mRecords.pluginAPI[kNameCapacity - 1] = 0;
}

const char* HB_AudioMan::getPluginAPI()
{
    return mRecords.pluginAPI;
}

void HB_AudioMan::setStandAloneHost(void* host)
{
    mRecords.standAloneHost = host;
}

void HB_AudioMan::setCoreParameterDimensions(int32_t a, int32_t b)
{
    mRecords.coreDimensions[0] = a;
    mRecords.coreDimensions[1] = b;
}

void HB_AudioMan::addModule(HB_AudioObject* module)
{
    // A null module still creates the main loop, and the loop gets its host before its first
    // module arrives.
    if (!mRecords.mainLoop)
    {
        mRecords.mainLoop = new HB_MainLoopCircuit(this, "main: Main Output", mNumChannels, 0);
        mRecords.mainLoop->setHost(getHost());
    }
    if (!module) return;
    mRecords.mainLoop->add(module);
    module->setHost(getHost());
}

HB_CircuitObject* HB_AudioMan::getMainLoop() const
{
    return mRecords.mainLoop;
}

void HB_AudioMan::createModules()
{
    HB_STD::debugPrint("void HB_AudioMan::createModules()");
}

void HB_AudioMan::connectModules()
{
}

void HB_AudioMan::modulesReady()
{
}

void HB_AudioMan::applyInitState(const char*)
{
}

void HB_AudioMan::preferenceChanged(const char*)
{
}

void HB_AudioMan::requestVoiceReset()
{
    // Only a flag: the render acts on it at its next block, so several requests before then cause
    // one reset.
    mRender.voiceResetRequested = true;
}

void* HB_AudioMan::getCustomInterface()
{
    return nullptr;
}

void HB_AudioMan::printDiagnostics()
{
}

globalData* HB_AudioMan::getGlobalData()
{
    return mRecords.globals;
}

HB_ProcessDescription* HB_AudioMan::getProcessDescription()
{
    return &mProcessDescription;
}

// Each half multiplies its low 16 bits and adds its high 16 as the carry. The products are
// unsigned because 36969 * 65535 = 2,422,763,415 would overflow a signed 32-bit integer.
float HB_AudioMan::getRandom(float low, float high)
{
    // two multiply-with-carry halves; >> on a negative state keeps the sign
    mRandomZ = static_cast<int32_t>(36969u * static_cast<uint32_t>(mRandomZ & 65535) +
                                    static_cast<uint32_t>(mRandomZ >> 16));
    mRandomW = static_cast<int32_t>(18000u * static_cast<uint32_t>(mRandomW & 65535) +
                                    static_cast<uint32_t>(mRandomW >> 16));
    const uint32_t bits = (static_cast<uint32_t>(mRandomZ) << 16) + static_cast<uint32_t>(mRandomW);
    // The low 23 bits become the mantissa under the exponent of 1.0. For example, 0x400000 gives
    // 0x3FC00000, which is 1.5, so unit - 1 is 0.5 and a range of -1 to 1 returns 0.
    const uint32_t oneToTwo = 0x3F800000u | (bits & 0x007FFFFFu); // a float in [1, 2)
    float unit;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&unit, &oneToTwo, sizeof(unit));
    return low + (unit - 1.f) * (high - low);
}

void HB_AudioMan::circuitRoutingChanged(HB_CircuitObject*, int32_t, int32_t)
{
}
