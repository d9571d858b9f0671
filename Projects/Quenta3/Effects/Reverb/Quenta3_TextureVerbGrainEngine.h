#pragma once
/* The grain engine of the texture reverb: up to 24 windowed, panned, speed-shifted grains read
   from the recording ring (GrainBuffer), started evenly spaced (mode 0), at random (mode 1) or
   on trigger events (mode 2) at a computed distance behind the write position.

   Framework-free: the texture voice owns the buffer, the window table and the engine, sizes them
   at attach (main thread) and calls process once per grain-rate sample. The random generator is the
   engine's own: voices on different workers never share it. */

#include "DSP/HB_FastRandom.h"

#include <cstdint>

namespace Quenta3_TextureVerb
{

inline constexpr int32_t kWindowSize = 2048;

// The recording ring: one sample per grain-rate sample at writeIndex, wrapping at length.
struct GrainBuffer
{
    float* samples = nullptr; // capacity samples, owned by the voice
    int32_t length = 0;       // the part in use, a power of two
    int32_t capacity = 0;
    int32_t writeIndex = 0;

    void write(float x) noexcept
    {
        samples[writeIndex] = x;
        if (++writeIndex >= length) writeIndex = 0;
    }
};

struct WindowTable
{
    float builtShape{0.5f}; // the shape the window was last built for
    float window[kWindowSize];
};

// sin^2(pi (i + 1) / 2048): the bell with its peak at entry 1023.
const float* baseWindow() noexcept;
// Rebuilds table.window from the base table for shape 0..1 (0.5 reproduces the bell).
void buildGrainWindow(WindowTable& table, float shape) noexcept;

struct Grain
{
    const float* buffer = nullptr;
    int32_t start = 0;
    float window[kWindowSize];
    int32_t length = 1;
    int32_t mask = 0;
    float increment = 1.f; // source samples per output sample, signed
    float position = 0.f;  // source samples from the start, signed
    float inverseLength = 1.f;
    float pan = 0.5f;
};

class GrainEngine
{
  public:
    enum Mode : int32_t
    {
        kSpaced,
        kRandom,
        kTriggered
    };
    static constexpr int32_t kMaxGrains = 24;

    // Allocates the grains (main thread); all on the free list.
    GrainEngine(int32_t bufferSize, GrainBuffer* buffer, WindowTable* windows);
    ~GrainEngine();
    GrainEngine(const GrainEngine&) = delete;
    GrainEngine& operator=(const GrainEngine&) = delete;

    void setBufferLength(int32_t length) noexcept; // every grain's mask follows
    void updateStartRate() noexcept;               // mode 1 only
    void process(float& left, float& right) noexcept;
    int32_t playableLength(int32_t direction) const noexcept; // +1 forward, -1 backward

    int32_t activeCount() const noexcept { return mActiveCount; }
    int32_t freeCount() const noexcept { return mFreeCount; }
    const Grain* activeGrain(int32_t i) const noexcept
    {
        return i >= 0 && i < mActiveCount ? mActive[i] : nullptr;
    }
    float startProbability() const noexcept { return mStartProbability; }

    // settings the voice writes before each block
    float shape{0.5f};
    float speed{1.f};
    float jitter{0.f};
    int32_t grainLength{1};
    float scatter{0.f}; // samples
    int32_t mode{kRandom};
    float direction{100.f}; // percent of grains that play forward
    float position{0.f};    // 0..100
    int32_t spacing{4};     // N
    float width{0.f};
    int32_t pendingTriggers{0};
    bool frozen{false};
    int32_t countdown{0};
    int32_t countdownReload{1};
    float rate{48000.f};
    float timeSinceStart{0.f};
    HB_FastRandom random; // private to the voice

  private:
    float readGrain(const Grain& g, float at) const noexcept;
    void render(float& left, float& right) noexcept;
    void retire() noexcept;
    void tryStart() noexcept;
    void startGrain(Grain* g) noexcept;
    void toFreeList(Grain* g) noexcept;
    int32_t spreadDistance(int32_t b) const noexcept; // Dpos
    int32_t playable(int32_t start, bool forward, float s, int32_t d) const noexcept;

    GrainBuffer* mBuffer;
    WindowTable* mWindows;
    int32_t mBufferLength;
    Grain* mGrains = nullptr; // kMaxGrains, owned
    Grain* mActive[kMaxGrains]{};
    Grain* mFree[kMaxGrains]{};
    int32_t mActiveCount{0};
    int32_t mFreeCount{0};
    int32_t mPlayableForward{0};
    int32_t mPlayableBackward{0};
    float mStartProbability{0.f};
};

} // namespace Quenta3_TextureVerb
