// The engine's host layouts, host-modulation hooks and attached metering object. The base engine
// offers no controller layouts and ignores host modulation; products override what they offer.

#include "Engine/Manager/HB_AttachedObject.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_ControllerLayoutPage.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Controller layouts for hosts

void HB_AudioMan::getControllerLayoutPages(int32_t, int32_t, std::vector<HB_ControllerLayoutPage>&)
{
}

void HB_AudioMan::getNKSControllerPages(int32_t, int32_t, std::vector<HB_ControllerLayoutPage>&)
{
}

HB_AudioMan::ControllerAssignments HB_AudioMan::getControllerAssignments()
{
    return {};
}

HB_AudioMan::NKSGroups HB_AudioMan::getNKSGroups()
{
    return {};
}

HB_AudioMan::NKSParameterFilter HB_AudioMan::getNKSParameterFilter()
{
    return {};
}

nks::metadata::ParameterInfoMap HB_AudioMan::adjustNKSParameterInfo(nks::metadata::ParameterInfoMap info)
{
    return info;
}

HB_AudioMan::ControllerExtras HB_AudioMan::getControllerExtras()
{
    return {};
}

HB_AudioMan::ControllerAssignments HB_AudioMan::adjustControllerMap(const ControllerAssignments& map)
{
    return map;
}

// ---------------------------------------------------------------------------------------------
// Host modulation

void HB_AudioMan::setHostModulation(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                                    int32_t timeStamp, float value, int32_t noteId)
{
    applyHostModulation(parameterIndex, published, channel, key, timeStamp, value, noteId);
}

void HB_AudioMan::applyHostModulation(int32_t, bool, int16_t, int16_t, int32_t, float, int32_t)
{
}

void HB_AudioMan::setParameterValuePerNote(int32_t, bool, int16_t, int16_t, int32_t, float, int32_t)
{
}

// ---------------------------------------------------------------------------------------------
// Attached object

void HB_AudioMan::setAttachedObject(HB_AttachedObject* object)
{
    if (object) mAttachedObject = object;
}

bool HB_AudioMan::isAttachedActive()
{
    return mAttachedObject && mAttachedObject->isActive();
}

float HB_AudioMan::getAttachedValue(int32_t kind, int32_t channel)
{
    if (!isAttachedActive() || isBypassedByParameter()) return 0.f;
    if (channel < 0 || channel >= mAttachedObject->getNumChannels()) return 0.f; // from a host: untrusted
    return mAttachedObject->getValue(kind, channel);
}

float HB_AudioMan::getAttachedPeak(int32_t kind)
{
    if (!isAttachedActive() || isBypassedByParameter()) return 0.f;
    float peak = 0.f;
    const int32_t channels = mAttachedObject->getNumChannels();
    for (int32_t c = 0; c < channels; ++c)
        peak = std::max(peak, std::fabs(mAttachedObject->getValue(kind, c)));
    return peak;
}
