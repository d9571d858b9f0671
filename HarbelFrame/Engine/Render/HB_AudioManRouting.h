#pragma once
/* The engine's IO routing (HB_AudioManRouting.cpp): which host input feeds each engine slot,
   which slot each host output plays, the stereo position and speaker kind of every output, and
   the channels whose input passes straight through, with their gain. HB_AudioMan's routed render
   rebuilds it on every call from globalData's 16 input and 16 output pointers and the wrapper's
   speaker layout; only the channel states persist (in globalData and the "StCh" parameters).
   Audio thread. */

#include "Engine/Render/HB_RoutedStream.h"

#include <cstdint>

class HB_AudioMan;

class HB_AudioManRouting
{
  public:
    explicit HB_AudioManRouting(HB_AudioMan& engine) : mEngine(engine) {}
    HB_AudioManRouting(const HB_AudioManRouting&) = delete;
    HB_AudioManRouting& operator=(const HB_AudioManRouting&) = delete;

    // Rebuilds the maps below; writes the changed channel states to the "StCh" parameters.
    void update(float* const* inputs, float* const* outputs);
    // Passed channels: the host input straight to the host output, ramped to the gain of the
    // pass-through parameter in double precision.
    void passThroughInputs(const HB_RoutedBlock& b);
    // The parameter index (dB) that sets the gain of passed-through channels; null: unity.
    void setPassThroughGainParameter(const int32_t* index) { mPassThroughGainParameter = index; }
    const int32_t* getInputMap() const { return mInputMap; }
    const int32_t* getOutputMap() const { return mOutputMap; }
    const int32_t* getPassThrough() const { return mPassThrough; }
    const float* getChannelPositions() const { return mChannelPositions; }
    const uint8_t* getRoutingChannelTable() const { return mRoutingChannelTable; }

  private:
    void routeByLayout(int32_t layout, int32_t numInputs, float* const* inputs, float* const* outputs,
                       bool passC, bool passL);
    void routeSurroundPassing(int32_t numInputs, float* const* inputs, bool passC, bool passL);
    void routeStereoPair(int32_t first, float* const* inputs, float* const* outputs);
    void routeMono(float* const* inputs, float* const* outputs);
    void buildRoutingChannelTable(int32_t layout, float* const* outputs);
    int32_t surroundChannelState(int32_t layout, int32_t channel, int32_t previous) const;
    int32_t channelStateFor(int32_t layout, int32_t channel, int32_t numInputs, int32_t previous) const;
    void updateChannelStates(int32_t layout, int32_t numInputs);

    HB_AudioMan& mEngine;
    int32_t mInputMap[16] = {};                         // host input feeding engine slot k, -1 none
    int32_t mOutputMap[16] = {};                        // engine slot written to host output k, -1 none
    int32_t mPassThrough[16] = {};                      // 1: host output k receives host input k directly
    float mChannelPositions[16] = {};                   // stereo position per output channel
    uint8_t mRoutingChannelTable[16] = {};              // speaker kind of the output a slot feeds; 8 none
    float mPassThroughGain = -1.f;                      // linear, of the last call; < 0 before the first
    const int32_t* mPassThroughGainParameter = nullptr; // parameter index, dB; not owned
};
