/*
 * Finds an enumeration's value by its text, filling the values list on first use under a mutex
 * that all enumerations share.
 */
#include "Preferences/SmartEnum.h"

#include <cstring>
#include <mutex>

namespace
{

constinit std::mutex gFillMutex;

} // namespace

void SmartEnum::prepareValues() const
{
    if (mFilled.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(gFillMutex);
    // Another thread may have filled the list during the wait; a second fill would add each value
    // twice.
    if (mFilled.load(std::memory_order_relaxed)) return;
    registerValues();
    mFilled.store(true, std::memory_order_release);
}

const SmartEnum* SmartEnum::fromString(const char* text) const
{
    if (!text) return nullptr;
    prepareValues();
    const size_t length = std::strlen(text);
    for (const SmartEnum* value : mValues)
        if (value->mText.size() == length && std::memcmp(value->mText.data(), text, length) == 0)
            return value;
    return nullptr;
}
