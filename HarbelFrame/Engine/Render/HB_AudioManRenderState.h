#pragma once
/* What the engine's block render keeps between its calls: the reset requests, the carries of the
   base latency buffer and the samples rendered, the event store that producers on any thread fill
   and the render takes, the preset crossfade, the channel table, and the gate a state load closes
   with the host's events kept meanwhile. HB_AudioMan derives from it
   privately: the render paths (HB_AudioManRender.cpp, HB_AudioManRouting.cpp), the event queue
   and the reset use them by name, nobody else sees them. */

#include "Engine/Manager/HB_AudioManConstants.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Render/HB_KeptHostEvents.h"
#include "Engine/Render/HB_LoadGate.h"

#include <atomic>
#include <cstdint>

class HB_MultiChannelMIDI_NoteCount;
class HB_RenderEventSource;

class HB_AudioManRenderState
{
  protected:
    // render state kept here for reset (the render's own fields)
    std::atomic<bool> mVoiceResetRequested{false}; // any thread asks, the render's next block resets
    std::atomic<bool> mSmoothingChanged{false};    // the next block copies the override to the globals
    uint64_t mSamplesRendered = 0;
    // written by the render alone; the event time offset reads it on the producers' threads
    int32_t mCarriedOutput =
        HB_AudioManConstants::kBaseLatencySamples - HB_AudioManConstants::kBaseEventDelay;
    void storeCarriedOutput(int32_t samples) noexcept
    {
        std::atomic_ref<int32_t>(mCarriedOutput).store(samples, std::memory_order_relaxed);
    }
    int32_t loadCarriedOutput() const noexcept
    {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(mCarriedOutput)).load(std::memory_order_relaxed);
    }
    int32_t mCarriedInput = HB_AudioManConstants::kBaseEventDelay;
    int32_t mExtraLatency = 0;
    int32_t mActiveModulesCountdown = 0; // samples until the render collects the active modules

    // any thread: the event store and its producers' marks
    HB_EventStore mEventStore;
    std::atomic<float> mMidiActivity{0.f};
    // render thread (set by the wrapper or the voice circuit before rendering)
    HB_RenderEventSource* mEventHook = nullptr;            // not owned
    HB_MultiChannelMIDI_NoteCount* mNoteCounter = nullptr; // not owned

    // render thread: the block render's state; the load thread sets the fade around a load
    std::atomic<bool> mRendering{false};
    bool mFadeResetPending = true; // the first render plays at full level
    bool mFadeResetting = false;
    bool mGroupUpdateRequested = false;
    bool mFadeTailCaptured = false;
    int32_t mFadeInHeld = 0; // host samples the fade-in waits: rendered before it began, muted
    std::atomic<float> mPresetFadeGain{1.f}; // 0..1
    std::atomic<int32_t> mPresetFadeStage{HB_AudioManConstants::kPresetFadeIn};
    float mFadeTail[16] = {};   // per output channel: decaying tail added during a fade
    float mLastOutput[16] = {}; // per output channel: last sample of the previous call
    uint8_t mChannelTable[16] = {0, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

    // a state load and the render (HB_LoadGate.h): a load closes the gate, each host block tries
    // it and never waits; the host's events of the blocks that stood aside, audio thread only
    HB_LoadGate mLoadGate;
    HB_KeptHostEvents mKeptEvents;
};
