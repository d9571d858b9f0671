/*
 * Builds and tears down the engine's module tree and gives the engine's basic answers to the host.
 * Modules hang below a root circuit made on demand, and tree and engine share one object host,
 * either the caller's or one the engine makes and owns. The parameter calls here work against a
 * count of zero, so they log the request and return neutral values.
 */
#include "HB_AudioManager.h"

#include "HB_AudioObject.h"
#include "HB_Circuit.h"
#include "HB_STD_Log.h"

#include <cstring>

HB_AudioMan::HB_AudioMan(HB_ObjectHost* host, int32_t numChannels, int32_t slotCount)
    : HB_Object(host), mCircuitModTable(new HB_CircuitModTable()), mNumChannels(numChannels),
      mSlotCount(slotCount)
{
    if (!host)
    {
        mOwnHost = new HB_ObjectHost(kOwnHostCapacity);
        setHost(mOwnHost);
    }
}

// Order matters: the modules go first, while the object host they were given still exists. An own
// host is detached before its deletion, because the base class destructor runs after this body and
// must not find a deleted host.
HB_AudioMan::~HB_AudioMan()
{
    delete mMainLoop; // the whole module tree
    mMainLoop = nullptr;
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

// A null module is a valid call: it creates the root circuit and adds nothing. Added modules
// belong to the tree and are deleted with it, so the caller must not delete them.
void HB_AudioMan::addModule(HB_AudioObject* module)
{
    if (!mMainLoop)
    {
        mMainLoop = new HB_CircuitObject(this, "main: Main Output", mNumChannels, 0);
        mMainLoop->setHost(getHost());
    }
    if (!module) return;
    mMainLoop->add(module);
    module->setHost(getHost());
}

globalData* HB_AudioMan::getGlobalData()
{
    return mGlobals;
}

void HB_AudioMan::setHostCallback(HB_HostCallback callback, void* data)
{
    mHostCallback = callback;
    mHostCallbackData = data;
}

void HB_AudioMan::callHostCallback(int32_t code, int32_t value)
{
    // A callback may be registered at any time, but calls made before the engaged state are
    // dropped, not queued.
    if (mHostCallback && mState == kStateEngaged) mHostCallback(code, value, mHostCallbackData);
}

int32_t HB_AudioMan::getNumParameters(bool)
{
    return 0; // no parameter manager yet
}

const HB_parameter* HB_AudioMan::getParamInfo(int32_t index, bool published)
{
    // With a count of 0 even index 0 is refused. The count is virtual, so a subclass may let an
    // index pass, which still yields null below.
    if (index < 0 || index >= getNumParameters(published))
    {
        HB_STD::debugPrint("ALERT! Something is requesting unknown ParamInfo %d (773)", index);
        HB_STD::printBacktrace();
        return nullptr;
    }
    return nullptr;
}

void HB_AudioMan::setParameterValue(int32_t index, bool published, float)
{
    if (index < 0 || index >= getNumParameters(published))
        HB_STD::debugPrint(
            "ALERT! HB_AudioMan::setParameterValue - Something is requesting unknown ParamInfo %d", index);
}

float HB_AudioMan::getParameterValue(int32_t index, bool published)
{
    if (index < 0 || index >= getNumParameters(published))
        HB_STD::debugPrint(
            "ALERT! HB_AudioMan::getParameterValue - Something is requesting unknown ParamInfo %d", index);
    return 0.f;
}

int32_t HB_AudioMan::findParameterIndex(int32_t, int32_t)
{
    return -1;
}

float HB_AudioMan::getRandom(float low, float high)
{
    // two multiply-with-carry halves; >> on a negative state keeps the sign
    mRandomZ = static_cast<int32_t>(36969u * static_cast<uint32_t>(mRandomZ & 65535) +
                                    static_cast<uint32_t>(mRandomZ >> 16));
    // The product can reach 18000 * 65535, about 1.18 billion, and the one for the other half
    // 36969 * 65535, about 2.42 billion, which exceeds int32_t; hence the unsigned arithmetic.
    mRandomW = static_cast<int32_t>(18000u * static_cast<uint32_t>(mRandomW & 65535) +
                                    static_cast<uint32_t>(mRandomW >> 16));
    // The low 16 bits come from mRandomW alone; the bits above mix both halves.
    const uint32_t bits = (static_cast<uint32_t>(mRandomZ) << 16) + static_cast<uint32_t>(mRandomW);
    const uint32_t oneToTwo = 0x3F800000u | (bits & 0x007FFFFFu); // a float in [1, 2)
    float unit;
    std::memcpy(&unit, &oneToTwo, sizeof(unit));
    // Example: fraction bits 0x400000 make unit 1.5, so low -1 and high 1 give -1 + 0.5 * 2 = 0.
    return low + (unit - 1.f) * (high - low);
}

void HB_AudioMan::circuitRoutingChanged(HB_CircuitObject*, int32_t, int32_t)
{
}
