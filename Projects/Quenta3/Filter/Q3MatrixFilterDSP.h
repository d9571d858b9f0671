#pragma once
/* What every matrix-filter kernel shares: block geometry, the fast power of two behind every
   note-to-frequency conversion, the parameter ramps, the key follow, the oversampling factor of a
   type and the view of one kernel call. Framework-free: the voice fills a KernelCall from the
   engine's records and the kernels read nothing else. */

#include "Filter/Quenta3_MatrixFilter.h"

#include <cstdint>

namespace MatrixFilterDSP
{

inline constexpr int32_t kTickSamples = 16; // a block's start and count are in these units
inline constexpr int32_t kGroupSamples = 4; // base-rate samples per modulation value
inline constexpr int32_t kBlockTicks = 4;   // a sub-block is at most 64 samples
inline constexpr int32_t kBlockSamples = 64;
inline constexpr int32_t kMaxFactor = 16;
inline constexpr int32_t kMaxOversampled = kBlockSamples * kMaxFactor; // samples per channel
inline constexpr int32_t kNoTrigger = 1000;
inline constexpr int32_t kMutableGroups = 16; // a trigger group below this mutes the call up to it

// 2^x by a cubic on the fraction and an exponent add; NaN stays NaN, x is limited to +-120.
float fastPow2(float x) noexcept;
// Hz of a note on the kernels' scale: note 69 is 110 Hz.
inline float noteToFrequency(float note) noexcept
{
    return 110.f * fastPow2((note - 69.f) / 12.f);
}
// Key follow in semitones from the pitch source's value and the "Key Follow" percent.
inline float keyFollow(float pitch, float keyScale) noexcept
{
    return ((60.f * pitch + 60.f) - 60.f) * keyScale * 0.01f;
}
// The oversampling factor of a filter type at a host rate (Hz); a type outside 0..104 gets the
// two-section factor.
int32_t oversamplingFactor(int32_t type, float hostRate) noexcept;

// A parameter ramp: reaches its target at the last group of a call.
struct Ramp
{
    float value{0.f};
    float increment{0.f}; // per group
    float target{0.f};

    void jump(float t) noexcept
    {
        value = t;
        increment = 0.f;
        target = t;
    }
    // Spreads the way to t over the 4 * count groups of a call (count in ticks of 16 samples).
    void setUp(float t, int32_t count) noexcept;
    float advance() noexcept { return value += increment; }
};

// The six ramps of a voice; each family uses some of them.
struct Ramps
{
    Ramp cutoff;
    Ramp resonance;
    Ramp drive;
    Ramp outputGain;
    Ramp depth1;
    Ramp depth2;
};

// Per-type constants the voice writes before each call.
struct TypeConstants
{
    float gainFactor{1.f};
    float driveOffset{0.f}; // octaves
    float resScale{1.f};
    float kickScale{0.f};
};

// One kernel call: the block's parameters, modulation and buffers.
struct KernelCall
{
    const Quenta3_MatrixFilter::Parameter* params{nullptr};
    int32_t count{0};  // ticks of 16 base-rate samples
    int32_t factor{1}; // oversampling
    float runRate{0.f};
    float runRateInv{1.f};
    const float* mod1{nullptr};  // 4 * count values of source FS1
    const float* mod2{nullptr};  // of FS2
    const float* pitch{nullptr}; // of KeySrc
    const float* fmL{nullptr};   // side chain, samples() values each; null without FM
    const float* fmR{nullptr};
    const float* inL{nullptr}; // two-section kernels: samples() values per channel
    const float* inR{nullptr};
    float* outL{nullptr};
    float* outR{nullptr};
    float* frames{nullptr}; // interleaved kernels: samples() stereo frames, processed in place
    int32_t triggerGroup{kNoTrigger};
    bool resetPending{false};

    int32_t groups() const noexcept { return 4 * count; }
    int32_t groupLength() const noexcept { return kGroupSamples * factor; }
    int32_t samples() const noexcept { return kTickSamples * count * factor; }
    // Oversampled samples muted before a trigger inside the call.
    int32_t mutedSamples() const noexcept
    {
        return triggerGroup < kMutableGroups ? kGroupSamples * factor * triggerGroup : 0;
    }
    float lastPitch() const noexcept { return count > 0 ? pitch[groups() - 1] : 0.f; }
    // "FM Amount" is on (not zero, or NaN): the kernel reads the side chain per sample.
    bool withFm() const noexcept { return fmL != nullptr; }
};

} // namespace MatrixFilterDSP
