#pragma once
// The render paths' view of their input (HB_AudioManRender.cpp, HB_AudioManRouting.cpp): one
// channel as the engine sees it, where a call's input stands, and the routed render's view of one
// call. At most one grid block (HB_AudioMan::kBaseLatencySamples) is ever carried.

#include "Engine/Manager/HB_AudioManConstants.h"

#include <algorithm>
#include <cstdint>

// One input channel as the engine sees it: the carried samples, then the host's block.
struct HB_RoutedStream
{
    static constexpr int32_t kCarryCapacity = HB_AudioManConstants::kBaseLatencySamples;

    const float* carry; // carried samples, or none
    int32_t carried;
    const float* host; // the host's samples, or none
    int32_t hostLength;

    float at(int32_t p) const noexcept
    {
        if (p < carried) return carry ? carry[p] : 0.f;
        p -= carried;
        return host && p >= 0 && p < hostLength ? host[p] : 0.f;
    }
    void read(float* to, int32_t from, int32_t count) const noexcept
    {
        for (int32_t i = 0; i < count; ++i)
            to[i] = at(from + i);
    }
    // Keeps the samples from consumed on (at most one grid block) in row; returns their count.
    int32_t keepTail(float* row, int32_t consumed) const noexcept
    {
        int32_t tail = carried + hostLength - consumed;
        tail = tail < 0 ? 0 : tail > kCarryCapacity ? kCarryCapacity : tail;
        if (!row) return tail;
        float kept[kCarryCapacity];
        read(kept, consumed, tail);
        for (int32_t i = 0; i < tail; ++i)
            row[i] = kept[i];
        return tail;
    }
};

// Where a call's input stands: the samples in the carry rows, then the host's block from
// hostIn on. A buffered render moves the next grid block's input into the carries before it
// writes any output, so a host that processes in place keeps its input.
struct HB_InputCursor
{
    int32_t carried = 0;
    int32_t hostIn = 0;
    int32_t hostLength = 0;

    HB_RoutedStream stream(const float* row, const float* host) const noexcept
    {
        return HB_RoutedStream{row, carried, host ? host + hostIn : nullptr, hostLength - hostIn};
    }
    // Past consumed samples: up to one grid block of what follows is now carried.
    void advance(int32_t consumed) noexcept
    {
        const int32_t left = std::max(carried + hostLength - hostIn - consumed, 0);
        carried = std::min(left, HB_RoutedStream::kCarryCapacity);
        hostIn = hostLength - (left - carried);
    }
};

// The routed render's view of one call (HB_AudioManRouting.cpp).
struct HB_RoutedBlock
{
    bool direct = false;
    int32_t samples = 0;  // host block length
    int32_t channels = 0; // channelsPerBusMax, at most 16
    int32_t slots = 0;    // IO slots in globalData::busScratch
    int32_t carried = 0;  // output samples carried into this call
    HB_InputCursor input; // direct: the host's block alone
    float gain = 0.f;     // output gain at the start of the call
    float gainStep = 0.f; // per processed sample
};
