#pragma once
/* What the engine's block render keeps between its calls: the reset requests, the carries of the
   base latency buffer and the samples rendered, the event store that producers on any thread fill
   and the render takes, the preset crossfade, the channel table, and the gate a state load closes
   with the host's events kept meanwhile. HB_AudioMan holds it as its private member mRender: the
   render paths (HB_AudioManRender.cpp, HB_AudioManRouting.cpp), the event queue and the reset say
   mRender.carriedOutput, so a reader sees the field is the render's own. */

#include "Engine/Manager/HB_AudioManConstants.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Render/HB_KeptHostEvents.h"
#include "Engine/Render/HB_LoadGate.h"

#include <atomic>
#include <cstdint>

class HB_MultiChannelMIDI_NoteCount;
class HB_RenderEventSource;

struct HB_AudioManRenderState
{
    // render state kept here for reset (the render's own fields)
    std::atomic<bool> voiceResetRequested{false}; // any thread asks, the render's next block resets
    std::atomic<bool> smoothingChanged{false};    // the next block copies the override to the globals
    uint64_t samplesRendered = 0;
    // written by the render alone; the event time offset reads it on the producers' threads
    int32_t carriedOutput = HB_AudioManConstants::kBaseLatencySamples - HB_AudioManConstants::kBaseEventDelay;
    void storeCarriedOutput(int32_t samples) noexcept
    {
        std::atomic_ref<int32_t>(carriedOutput).store(samples, std::memory_order_relaxed);
    }
    int32_t loadCarriedOutput() const noexcept
    {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(carriedOutput)).load(std::memory_order_relaxed);
    }
    int32_t carriedInput = HB_AudioManConstants::kBaseEventDelay;
    int32_t extraLatency = 0;
    int32_t activeModulesCountdown = 0; // samples until the render collects the active modules

    // any thread: the event store and its producers' marks
    HB_EventStore eventStore;
    std::atomic<float> midiActivity{0.f};
    // render thread (set by the wrapper or the voice circuit before rendering)
    HB_RenderEventSource* eventHook = nullptr;            // not owned
    HB_MultiChannelMIDI_NoteCount* noteCounter = nullptr; // not owned

    // render thread: the block render's state; the load thread sets the fade around a load
    std::atomic<bool> rendering{false};
    bool fadeResetPending = true; // the first render plays at full level
    bool fadeResetting = false;
    bool groupUpdateRequested = false;
    bool fadeTailCaptured = false;
    int32_t fadeInHeld = 0;                 // host samples the fade-in waits: rendered before it began, muted
    std::atomic<float> presetFadeGain{1.f}; // 0..1
    std::atomic<int32_t> presetFadeStage{HB_AudioManConstants::kPresetFadeIn};
    float fadeTail[16] = {};   // per output channel: decaying tail added during a fade
    float lastOutput[16] = {}; // per output channel: last sample of the previous call
    uint8_t channelTable[16] = {0, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

    // a state load and the render (HB_LoadGate.h): a load closes the gate, each host block tries
    // it and never waits; the host's events of the blocks that stood aside, audio thread only
    HB_LoadGate loadGate;
    HB_KeptHostEvents keptEvents;
};
