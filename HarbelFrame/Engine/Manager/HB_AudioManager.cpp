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
    mMidiLearn = std::make_unique<HB_AudioManMidiLearn>(*this);
    mPrograms = std::make_unique<HB_AudioManPrograms>(*this);
    mVersion.set(0);
    mClassFlags = kClassAudioMan; // before registering: the host copies the flags then
    if (!host)
    {
        HB_SystemInfo::printSystemReport();
        mOwnHost = new HB_ObjectHost(kOwnHostCapacity);
        mOwnHost->setName("AudioHost");
        host = mOwnHost;
    }
    setHost(host);
}

HB_AudioMan::~HB_AudioMan()
{
    if (!mClosing) shutdown();
    delete mStopWatch;
    mStopWatch = nullptr;
    delete mMainLoop; // the whole module tree with the parameter manager
    mMainLoop = nullptr;
    mParaMan = nullptr;
    mInterCom = nullptr; // both lived in the tree
    mCpuReporter = nullptr;
    if (mModuleInfos) HB_FREE(mModuleInfos);
    if (mModuleTable) HB_FREE(mModuleTable);
    if (mGlobalsBlock) HB_FREE(mGlobalsBlock); // globalData is trivially destructible
    mGlobals = nullptr;
    if (mInstanceRec) HB_InstanceRecs::release(mPluginID);
    for (HB_Object*& object : mNamedObjects)
    {
        delete object;
        object = nullptr;
    }
    delete mCircuitModTable;
    if (mOwnHost)
    {
        setHost(nullptr);
        delete mOwnHost;
        mOwnHost = nullptr;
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
    if (getInstanceFlags() == 1) mPrograms->writeMidiBankCache();
    shutdown();
}

const HB_PluginDefinition* HB_AudioMan::findPluginDefinition(int32_t pluginID)
{
    for (const HB_PluginDefinition& row : gPluginDefinitions)
    {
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

void HB_AudioMan::setPluginDefinition(int32_t pluginID)
{
    mPluginID = pluginID;
    if (!mInstanceRec) mInstanceRec = HB_InstanceRecs::claim(pluginID);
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
    return mPluginID;
}

void HB_AudioMan::setHostName(const char* name)
{
    if (!name) name = "";
    HB_STD::debugPrint("Hostname: '%s'", name);
    std::strncpy(mHostName, name, kNameCapacity - 1);
    mHostName[kNameCapacity - 1] = 0;
    if (std::strncmp(mHostName, "Cuba", 4) == 0 || std::strncmp(mHostName, "Nuen", 4) == 0)
    {
        HB_STD::debugPrint("Cubase/Nuendo safe reporting activated");
        mHostNotify.setNotifyFlags(kNotifyAfterReset | kNotifyAfterTransport);
    }
    if (std::strcmp(mHostName, "Bitwig Studio") == 0) mExposeModSources = false;
}

const char* HB_AudioMan::getHostName()
{
    return mHostName;
}

void HB_AudioMan::setPluginAPI(const char* api)
{
    if (!api) api = "";
    HB_STD::debugPrint("Plugin API: '%s'", api);
    std::strncpy(mPluginAPI, api, kNameCapacity - 1);
    mPluginAPI[kNameCapacity - 1] = 0;
}

const char* HB_AudioMan::getPluginAPI()
{
    return mPluginAPI;
}

void HB_AudioMan::setStandAloneHost(void* host)
{
    mStandAloneHost = host;
}

void HB_AudioMan::setCoreParameterDimensions(int32_t a, int32_t b)
{
    mCoreDimensions[0] = a;
    mCoreDimensions[1] = b;
}

void HB_AudioMan::addModule(HB_AudioObject* module)
{
    if (!mMainLoop)
    {
        mMainLoop = new HB_MainLoopCircuit(this, "main: Main Output", mNumChannels, 0);
        mMainLoop->setHost(getHost());
    }
    if (!module) return;
    mMainLoop->add(module);
    module->setHost(getHost());
}

HB_CircuitObject* HB_AudioMan::getMainLoop() const
{
    return mMainLoop;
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
    mVoiceResetRequested = true;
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
    return mGlobals;
}

HB_ProcessDescription* HB_AudioMan::getProcessDescription()
{
    return &mProcessDescription;
}

float HB_AudioMan::getRandom(float low, float high)
{
    // two multiply-with-carry halves; >> on a negative state keeps the sign
    mRandomZ = static_cast<int32_t>(36969u * static_cast<uint32_t>(mRandomZ & 65535) +
                                    static_cast<uint32_t>(mRandomZ >> 16));
    mRandomW = static_cast<int32_t>(18000u * static_cast<uint32_t>(mRandomW & 65535) +
                                    static_cast<uint32_t>(mRandomW >> 16));
    const uint32_t bits = (static_cast<uint32_t>(mRandomZ) << 16) + static_cast<uint32_t>(mRandomW);
    const uint32_t oneToTwo = 0x3F800000u | (bits & 0x007FFFFFu); // a float in [1, 2)
    float unit;
    std::memcpy(&unit, &oneToTwo, sizeof(unit));
    return low + (unit - 1.f) * (high - low);
}

void HB_AudioMan::circuitRoutingChanged(HB_CircuitObject*, int32_t, int32_t)
{
}
