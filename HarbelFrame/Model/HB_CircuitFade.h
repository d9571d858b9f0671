#pragma once
/* A module record's run-time fade fields, which the lanes running voices of one circuit share:
   each lane copies the record and, when the fade moved, writes the fields back (the last lane to
   run the module wins). The fields are read and written one by one as relaxed atomics, so a lane
   never reads a field while another writes it; the rest of the record only the main thread
   writes, between blocks. */

#include "Model/HB_Circuit.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace HB_CircuitFade
{

template <class T> T load(const T& field) noexcept
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T> void store(T& field, T value) noexcept
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Copies record over copy, its fade fields read as atomics. In place: a copy returned and then
// assigned is built once and moved again.
inline void copyInto(circuitModule& copy, const circuitModule& record) noexcept
{
    // the fields close the record
    static_assert(offsetof(circuitModule, fading) + 24 == sizeof(circuitModule));
    std::memcpy(static_cast<void*>(&copy), &record, offsetof(circuitModule, fading));
    copy.fading = load(record.fading);
    copy.fadeTime = load(record.fadeTime);
    copy.fadePosition = load(record.fadePosition);
    copy.fadeDirection = load(record.fadeDirection);
    copy.fadeStartTick = load(record.fadeStartTick);
}

// A copy of record whose fade fields are read as atomics.
inline circuitModule copyOf(const circuitModule& record) noexcept
{
    circuitModule copy;
    copyInto(copy, record);
    return copy;
}

// Writes copy's fade fields into record where they moved: lanes that only read the record keep
// its line shared, instead of taking it from each other for every module of every voice.
inline void takeFrom(circuitModule& record, const circuitModule& copy) noexcept
{
    if (load(record.fading) != copy.fading) store(record.fading, copy.fading);
    if (load(record.fadeTime) != copy.fadeTime) store(record.fadeTime, copy.fadeTime);
    if (load(record.fadePosition) != copy.fadePosition) store(record.fadePosition, copy.fadePosition);
    if (load(record.fadeDirection) != copy.fadeDirection) store(record.fadeDirection, copy.fadeDirection);
    if (load(record.fadeStartTick) != copy.fadeStartTick) store(record.fadeStartTick, copy.fadeStartTick);
}

} // namespace HB_CircuitFade
