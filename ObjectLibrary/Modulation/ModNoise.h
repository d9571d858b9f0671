#pragma once
/* The modulation noise "MNoise: ModNoise": one modulation source of smooth random motion per
   voice, white noise through a two-pole trapezoidal low-pass (100 Hz cutoff at control rate,
   damping 1.44), one value per 4 samples.

   Each voice seeds its own generator from one seed generator shared by every instance, on its
   first block after construction or a sample-rate change. Voices render on the audio thread and
   on voice workers at the same time, so the shared seed advances with an atomic step: every
   seeding takes exactly one step, and no voice ever waits. Everything else belongs to one voice.

   The voice circuit's group road calls processGroup: two to four voices of one span run one voice
   per SSE lane, each lane's steps the very operations of a voice's own call, so the group writes
   what the voices' own calls would. */

#include "Model/HB_AudioObject.h"

#include <atomic>
#include <cstdint>

struct HB_VoiceGroupCall;

class ModNoise : public HB_AudioObject
{
  public:
    // a used generator runs on in the voice the engine shows
    bool movesInSilence(const globalData* g) override { return isModulationOutputUsed(g); }
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    static constexpr uint32_t kInitialSeed = 0x73529CF5;

    // One voice's state, zero-filled by the engine's memory assignment.
    struct VoiceState
    {
        uint32_t noiseState;
        int32_t initialised; // 0: seed and compute the coefficients in the next block
        float ic1eq;
        float ic2eq;
        float g;
        float a1;
        float a2;
        float a3;
        float k;
    };

    ModNoise(HB_AudioMan* owner, const char* name);
    ~ModNoise() override = default;

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(VoiceState)); }
    int32_t getDataSize() override { return 0; }
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    // Every voice reseeds in its next block; the filter states carry over.
    void activate() override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;

    static void processVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // The calls as processVoice makes them one by one (HB_GroupProcessFunction).
    static void processGroup(HB_VoiceGroupCall* calls, int32_t count) noexcept;
    // The next value of the shared seed generator; any thread, never waits.
    static uint32_t drawSeed() noexcept;
    // amplitude = 6 sqrt(rate / 44100): the same motion at any sample rate
    static float amplitudeFor(float sampleRate) noexcept;
    VoiceState* getVoiceState(int32_t slot);

  private:
    static constexpr int32_t kMaxLanes = 4;
    // One voice's call: its state, its output values and their number, its noise amplitude.
    struct Lane
    {
        VoiceState* v;
        float* out;
        int32_t n;
        float amplitude;
    };

    static void seedVoice(VoiceState& v, float sampleRate) noexcept;
    // processVoice's checks and seeding; true with the lane when the call writes values (its
    // amplitude, amplitudeFor the voice's rate, left to the caller).
    static bool beginVoice(const int32_t* start, const int32_t* count, circuitModule* record, globalData* g,
                           Lane& lane) noexcept;
    // The values of m lanes (1 to kMaxLanes), all of one count.
    static void runLanes(const Lane* lanes, int32_t m) noexcept;
    static void runLane(const Lane& lane) noexcept;
    static void runFourLanes(const Lane* lanes, int32_t m) noexcept;

    static std::atomic<uint32_t> sSeedState; // shared by every instance and voice
};
