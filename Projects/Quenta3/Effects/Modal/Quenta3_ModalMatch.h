#pragma once
/* The tables the modal resonator's blend types read, built from its two profile slots.

   buildMatchTables lists the audible peaks of both slots in ratio order and, in two passes,
   pairs peaks of A with peaks of B and writes two aligned tables per pass (entry i of the A table
   and of the B table describe one resonance at the two ends of the blend): crossfade pairs only
   peaks within 1 %, interpolate pairs as widely as possible. Unpaired peaks get a silent partner
   at a ratio interpolated between the neighbouring matches. The morpher is prepared too.

   ModalTableSet is handed to the voices whole: ModalTableHandover keeps three sets, the idle
   step (main thread) fills one that no voice reads and publishes it; a voice takes the current
   set for the moment of its rebuild and never waits. */

#include "Effects/Modal/Quenta3_ModeProviders.h"
#include "Effects/Modal/Quenta3_MultiModeMorpher.h"

#include <atomic>
#include <cstdint>

namespace Quenta3_HB_ModalResonator
{

struct ModalTableSet
{
    resonator::ModalTable slotA, slotB;
    resonator::ModalTable sortedA, sortedB;
    resonator::ModalTable interpolateA, interpolateB;
    resonator::ModalTable crossfadeA, crossfadeB;
    resonator::MultiModeMorpher morpher;
};

// Match thresholds by pass: crossfade, interpolate.
inline constexpr float kMatchThresholds[2] = {1.01f, 1000.f};

// The peak lists, the two passes and the morpher of the set's slot tables, for modeCount modes.
void buildMatchTables(ModalTableSet& set, int32_t modeCount);

class ModalTableHandover
{
  public:
    static constexpr int32_t kSets = 3;

    ModalTableHandover();

    // Any thread, never waits: the current set, or null when publishing kept moving it; give it
    // back with release(token).
    const ModalTableSet* tryAcquire(int32_t& token) noexcept;
    void release(int32_t token) noexcept;

    // Main thread (the one writer): the current set, and a set no reader holds with the current
    // tables copied in (null when every other set is held); publish makes it current.
    const ModalTableSet& current() const noexcept { return mSets[mCurrent.load()]; }
    ModalTableSet* beginWrite() noexcept;
    void publish(const ModalTableSet* set) noexcept;

  private:
    ModalTableSet mSets[kSets];
    std::atomic<int32_t> mCurrent{0};
    std::atomic<int32_t> mReaders[kSets] = {};
};

} // namespace Quenta3_HB_ModalResonator
