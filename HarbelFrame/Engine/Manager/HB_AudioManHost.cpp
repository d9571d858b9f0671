// The operations the format wrappers call by their host-facing names: bypass, host modulation,
// the external event queue, the tick callback and idle step, the event delay, the "#pgm="
// program name, instance flags, the parameter order of each module and gain reduction.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_ExternalEventQueue.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Model/HB_ModuleInfo.h"

#include <cstring>

void HB_AudioMan::setBypass(bool on)
{
    setHostBypass(on);
}

void HB_AudioMan::setParameterModulation(int32_t index, int32_t reserved, int16_t channel, int16_t key,
                                         int32_t timeStamp, int32_t noteId, float amount)
{
    // A modulation that arrives while a load writes goes to the kept events. The keep call takes
    // no time stamp, so its position inside the block is not carried along.
    if (HB_HostBlockTurn::standsAside(this))
    {
        mRender.keptEvents.keepModulation(index, reserved, channel, key, noteId, amount);
        return;
    }
    // The order changes here: amount goes before noteId. The two types convert to each other
    // implicitly, so a swap would still compile.
    setHostModulation(index, false, channel, key, timeStamp, amount, noteId);
}

void HB_AudioMan::setExternalEventQueue(iHB_ExternalEventQueue* queue)
{
    // Only the pointer is stored, so the queue must outlive its use as hook. deliverEventsInWindow
    // asks it for each window, carryOverEvents once more at the end of the block; null switches it
    // off.
    setEventHook(queue);
}

void HB_AudioMan::setTickCallback(HB_IdleCallback callback, void* data)
{
    setIdleCallback(callback, data);
}

void HB_AudioMan::idleStep(bool timerCall)
{
    idleTick(timerCall);
}

int32_t HB_AudioMan::getEventDelay()
{
    return getEventTimeOffset();
}

std::string HB_AudioMan::getProgramNameForState()
{
    return getPresetFileName();
}

void HB_AudioMan::nameStartupProgram()
{
    const HB_parameter* p = findParameter("VAzad", "PFile");
    // For a complex parameter maxValue is the size of its text in bytes. It bounds the read, and a
    // size of 0 gives an empty name that matches none of the names below.
    const auto* text = p ? static_cast<const char*>(getParameterValueComplex(p->paramNumber)) : nullptr;
    if (!text) return;
    const std::string name(text, strnlen(text, p->maxValue > 0.f ? static_cast<size_t>(p->maxValue) : 0));
    // "initialize.vqp" is the name the engine gives its own start-up patch
    if (name == "default.vqp" || name == "..." || name == "initialize.vqp") setPresetFileName("initialize");
}

void HB_AudioMan::setProgramName(const char* text, int32_t length)
{
    if (!text || length < 0) return;
    // The length is an upper bound: the text needs no terminator, and an earlier zero byte ends
    // it.
    setPresetFileName(std::string(text, strnlen(text, static_cast<size_t>(length))));
}

int32_t HB_AudioMan::getInstanceFlags()
{
    return getInstanceCount() == 1 ? 1 : 0;
}

std::map<std::string, std::vector<std::string>> HB_AudioMan::getModuleParameterOrder()
{
    std::map<std::string, std::vector<std::string>> order;
    // Every module gets its entry first, so one without parameters still appears with an empty
    // list.
    for (int32_t m = 0; m < mRecords.moduleInfoCount; ++m)
        order[std::string(
            mRecords.moduleInfos[m].longName,
            strnlen(mRecords.moduleInfos[m].longName, sizeof(mRecords.moduleInfos[m].longName)))];
    const int32_t count = getNumParameters(false);
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* p = getParamInfo(i, false);
        const HB_ModuleInfo* info = p ? getModuleInfo(p->moduleNumber) : nullptr;
        if (!info) continue;
        // Names are added in internal index order. Modules with the same long name share one list.
        order[std::string(info->longName, strnlen(info->longName, sizeof(info->longName)))].emplace_back(
            p->longName);
    }
    return order;
}

bool HB_AudioMan::hasGainReduction()
{
    // True even while the object is inactive; the value getters then return 0.
    return mAttachedObject != nullptr;
}

float HB_AudioMan::getGainReductionInDb(int32_t kind)
{
    return getAttachedPeak(kind);
}

float HB_AudioMan::getGainReduction(int32_t channel)
{
    return getAttachedValue(0, channel);
}

bool HB_AudioMan::isBypassNameDetectionOff()
{
    return isSoftBypassSupported();
}
