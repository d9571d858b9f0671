#pragma once
/* Quenta3_MSEG_CurveMorph: the curve an MSEG voice plays at a morph position, made from the
   enabled curves of its geometry (up to eight).

   Two banks: update() fills the inactive one from the geometry (enabled curves sorted by their
   position, ties in index order; for each neighbouring pair the morph data of the lower curve
   towards the upper one with the lower curve's morph type and its match table) and then makes
   it the active one. getCurve() reads the active bank: at or beyond the end positions it returns
   the end curve itself, in between it morphs into one of 64 scratch records handed out in turn
   through an atomic counter, so up to 64 concurrent lookups never share a record.

   Threads: update runs on the audio thread before the voices of a block (the MSEG's
   prepareBlock); getCurve on the voices of that block, on any worker. A returned record stays
   valid until 64 further calls. The large records live on the heap, allocated at construction and
   each built when first used (HB_LazyRecords). */

#include "Curves/HB_LazyRecords.h"
#include "Curves/HB_UnorderedSpline_MorphStrategies.h"
#include "Curves/UnoSpline_Array.h"

#include <atomic>
#include <cstdint>
#include <memory>

class HB_UnorderedSpline_Geometry;

class Quenta3_MSEG_CurveMorph
{
  public:
    static constexpr int32_t kMaxCurves = 8;
    static constexpr int32_t kScratchCurves = 64;

    // default: the curve shown while no curve is enabled
    explicit Quenta3_MSEG_CurveMorph(const UnoSpline::Array& fallback);
    ~Quenta3_MSEG_CurveMorph();
    Quenta3_MSEG_CurveMorph(const Quenta3_MSEG_CurveMorph&) = delete;
    Quenta3_MSEG_CurveMorph& operator=(const Quenta3_MSEG_CurveMorph&) = delete;

    // Rebuilds from the geometry's enabled curves. False when a curve could not be read whole
    // (the geometry then keeps its change mark and the next block tries again).
    bool update(HB_UnorderedSpline_Geometry& geometry) noexcept;
    // The curve at a morph position (0..100); voice is the caller's voice index (unused by the
    // lookup itself, kept for callers that tell voices apart).
    const UnoSpline::Array& getCurve(int32_t voice, float position) noexcept;

    int32_t getCount() const noexcept;
    float getPosition(int32_t key) const noexcept;

  private:
    struct Bank;

    std::unique_ptr<Bank> mBanks[2];
    std::atomic<int32_t> mActive{0};
    HB_LazyRecords<UnoSpline::Array> mScratch;
    std::atomic<uint32_t> mScratchCounter{0};
};
