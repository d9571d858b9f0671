#pragma once
// The engine manager's fixed numbers: its capacities, the idle timer's period, the base latency
// buffer, when the host hears of a latency change, and the override numbers, which stored
// preferences share. HB_AudioMan derives from it, so they read HB_AudioMan::kBaseLatencySamples.

#include "Engine/Manager/HB_AudioManHostNotify.h"

#include <cstdint>

struct HB_AudioManConstants
{
    static constexpr int32_t kOwnHostCapacity = 256;
    static constexpr int32_t kNameCapacity = 128; // host name and plug-in API, terminator included
    static constexpr int32_t kNumOverrides = 15;
    static constexpr int32_t kNumNamedObjects = 16;
    static constexpr int32_t kNumChannelMaps = 3;
    static constexpr double kIdleIntervalSeconds = 0.05;
    static constexpr int32_t kTicksPerNotifySecond = HB_AudioManHostNotify::kTicksPerNotifySecond;
    static constexpr uint64_t kRenderWatchdogNs = 2'000'000'000;
    // The base latency buffer: the engine renders only whole 64-sample grid blocks, so the host's
    // block lengths never change what it renders. Events and input reach the engine
    // kBaseEventDelay samples late, its output waits the rest; the input and output carries
    // always hold kBaseLatencySamples between them.
    static constexpr int32_t kBaseLatencySamples = 64;
    static constexpr int32_t kBaseEventDelay = 16;
    static constexpr int32_t kPresetFadeIn = 4; // the fade stage of normal play
    // the event queue (HB_AudioManEvents.cpp)
    static constexpr uint64_t kAcceptedEventTypes = 0x1F7FFC057B; // bit t: the queue takes type t
    static constexpr uint32_t kMaxDeliveryTime = 1000000;         // samples

    // notifyFlags: when the idle tick tells the host about a pending latency change
    static constexpr uint32_t kClassAudioMan = 0x1; // editor texts to "AudioMan" reach the engine
    static constexpr int32_t kNotifyEveryTick = HB_AudioManHostNotify::kNotifyEveryTick;
    static constexpr int32_t kNotifyEverySecond = HB_AudioManHostNotify::kNotifyEverySecond;
    static constexpr int32_t kNotifyAtOnceOnReset = HB_AudioManHostNotify::kNotifyAtOnceOnReset;
    static constexpr int32_t kNotifyAfterReset = HB_AudioManHostNotify::kNotifyAfterReset;
    static constexpr int32_t kNotifyAfterTransport = HB_AudioManHostNotify::kNotifyAfterTransport;

    // override numbers (0..14), shared with stored preferences: never renumber
    static constexpr int32_t kOverrideEditor = 0;
    static constexpr int32_t kOverrideBaseLatency = 1;   // kBaseLatencySamples of constant latency
    static constexpr int32_t kOverridePrintParams = 2;   // the published list to stdout
    static constexpr int32_t kOverrideSmoothing = 4;     // controller smoothing 0 OFF, 1 LIGHT, 2 SMOOTH
    static constexpr int32_t kOverrideNoEventOffset = 6; // set: no time-stamp offset
    static constexpr int32_t kOverrideEditorWidth = 7;
    static constexpr int32_t kOverrideEditorHeight = 8;
    static constexpr int32_t kOverrideInstructionSet = 9;
};
