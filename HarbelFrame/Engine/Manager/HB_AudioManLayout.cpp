// The engine's attached metering object (the host layouts and host-modulation hooks it offers
// are in HB_HostPages.cpp).

#include "Engine/Manager/HB_AttachedObject.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <algorithm>
#include <cmath>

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
