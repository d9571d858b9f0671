/*
 * Keeps a script method's target modules and signature in fixed arrays, so that a call can pick
 * one target by its index value.
 */
#include "Script/HB_AudioObjectMethod.h"

#include <algorithm>
#include <cstring>

HB_AudioObject* HB_AudioObjectMethod::getTarget() const
{
    const int32_t count = std::clamp(targetCount, 0, kMaxTargets);
    if (count == 0) return nullptr;
    // With 3 targets, index 0 or 1 gives the first, 2 the second and 7 the third.
    return targets[std::clamp(static_cast<int32_t>(indexValues[0]) - 1, 0, count - 1)];
}

bool HB_AudioObjectMethod::addTarget(HB_AudioObject* module)
{
    if (!module || targetCount < 0 || targetCount >= kMaxTargets) return false;
    targets[targetCount++] = module;
    return true;
}

void HB_AudioObjectMethod::setSignature(const char* letters)
{
    const size_t n = std::min(std::strlen(letters), static_cast<size_t>(kMaxLetters - 1));
    std::memcpy(signature, letters, n);
    signature[n] = '\0';
    count = static_cast<int32_t>(n);
}
