#pragma once
/* Curve morphing: the curve at a morph position between a source and a target curve.

   Three pieces:
   - morphData: working copies of the two curves, the scratch records of the strategies and the
     match table. Callers allocate one per curve pair, once (it is large and owns no heap memory);
     setCurves copies the curves in, limiting untrusted point counts to the record's slots.
   - the match table: rows pairing a source point with a target point; createMatches completes
     each row with its source and target role (how the point is shared among rows), which tells
     morphPoint which handles to exchange so that one point fanning out into several keeps a
     continuous shape.
   - UNO_MorphLogic: the strategies differ in how they pair the points (createMatchTable); the
     shared morph interpolates every row and inserts the results in X order. Crossfade instead
     aligns the two curves point for point and interpolates the handles in polar form.

   The five kinds, chosen by the source curve's morphType (kMorphCrossfade ...):
   Crossfade_Morph, PointByPoint_Morph (here), ClosestX_Morph, ClosestXY_Morph and
   PeaksAndValleys_Morph (HB_UnorderedSpline_MorphStrategies.h). Users keep one object of each
   kind pointing at the same morphData.

   The oscillator and envelope modules run createMatchTable and morph on the audio thread when
   their curves change and for every morph position: these are noexcept and allocate nothing.
   A morphData and the logic objects pointing at it belong to one thread at a time. */

#include "Curves/HB_LazyRecords.h"
#include "Curves/HB_UnorderedSpline_Geometry.h"
#include "Curves/UnoSpline_Array.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace UnoSpline
{

// One row of a match table.
struct MatchEntry
{
    int32_t sourceIndex = 0; // point of the source curve
    int32_t targetIndex = 0; // point of the target curve
    // 0: the source point has this one target point; 1, 2, 3: it has several and this row holds
    // the smallest, one between, or the largest target index
    int32_t sourceRole = 0;
    // 0: the target point occurs in this row only; 1, 2, 3: the first, a middle or the last of
    // its rows in table order
    int32_t targetRole = 0;
};

// y at x of the cubic Bezier p0..p3 whose x runs from p0.x to p3.x: at most 20 Newton steps to
// within 0.001 in x, t kept in [0.001, 0.999] after each step.
float bezierValueAtX(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float x) noexcept;

class UNO_MorphLogic
{
  public:
    static constexpr int kMatchRows = 512;    // two curves of 256 points need at most 511 rows
    static constexpr int kCurveSamples = 128; // crossfade samples per curve

    struct morphData
    {
        morphData() noexcept = default;
        virtual ~morphData() = default;
        morphData(const morphData&) = delete; // source and target point into the object itself
        morphData& operator=(const morphData&) = delete;

        // Copies both curves (point counts limited to the slots) and points source and target at
        // the copies; the caller's records are not kept.
        virtual void setCurves(const Array& sourceCurve, const Array& targetCurve) noexcept;

        Array* source = nullptr;
        Array* target = nullptr;
        Array sourceCopy;
        Array targetCopy;
        Array crossSource; // crossfade: source aligned point for point with the target
        Array crossTarget;
        float sourceSamples[kCurveSamples]{}; // crossfade: each curve at 128 X over its extent
        float targetSamples[kCurveSamples]{};
        Array workSource; // the source with its morph vectors applied
        int32_t matchCount = 0;
        MatchEntry matches[kMatchRows]{};
    };

    virtual ~UNO_MorphLogic() = default;

    virtual void setMorphData(morphData* data) noexcept;
    // Fills the match table and its count from the morph data's curves.
    virtual void createMatchTable() noexcept = 0;
    // out must be a valid record. Position exactly 0 or 1 copies the whole source or target
    // record; any other position writes only out's points and count: one morphed point per row,
    // inserted in X order, rows beyond 255 points dropped.
    virtual void morph(Array& out, float position) noexcept;
    // The loop X values at the shaped position.
    virtual void morphLoopRegion(float& loopStartX, float& loopEndX, float position) noexcept;
    virtual Array* getSource() const noexcept;
    virtual Array* getTarget() const noexcept;
    virtual bool hasCurves() const noexcept;
    // Position through the source's easing segment (0,0), (morphEaseIn, 0), (1 - morphEaseOut, 1),
    // (1,1); the identity when both are 0.
    virtual float shapePosition(float position) const noexcept;
    virtual void morphShaped(Array& out, float position) noexcept;
    // Builds workSource: anchors (points with a morph vector, and the last point once another
    // anchor exists) move to their vectors, the points between them stretch in X along.
    virtual void applyMorphVectors() noexcept;

    // Completes the roles of rows 0..rows-1; inconsistent tables are logged ("createMatches
    // error 1" to "createMatches error 4") and completed anyway. Rows naming an index outside
    // 0..255 get role 0 on both sides.
    static void createMatches(MatchEntry* table, int rows) noexcept;

  protected:
    // The interpolated point of one row; handles exchanged by the row's roles first.
    static Point morphPoint(const MatchEntry& row, const Array& source, const Array& target,
                            float t) noexcept;
    void setMatches(int rows) noexcept;

    morphData* mData = nullptr;
};

// Pairs point i of the curve with more points with point min(i, m - 1) of the other (m its
// point count).
class PointByPoint_Morph : public UNO_MorphLogic
{
  public:
    void createMatchTable() noexcept override;
};

} // namespace UnoSpline

/* The curve morph of an oscillator or envelope: up to N curves of a geometry module placed along a
   morph axis by their positions (0..100), and the curve at any position between them.

   update (audio thread, once per block before the voices run, when the geometry changed) fills
   the inactive of two banks with the enabled curves in position order and the morph data of
   each neighbouring pair (the logic of the lower curve's morph type), then makes it the active
   bank. The bank a block's voices read is rewritten only by the next block's update.

   getCurve runs on the voices, several at a time: a morph goes into one of 64 scratch records
   taken in turn through an atomic counter, so up to 64 concurrent lookups never share one; the
   record stays valid until 64 further calls. The morph logics only read the bank's morph data.
   No curves give an empty record, which every renderer plays as silence.

   Memory is allocated at construction and each record is built when first used (HB_LazyRecords),
   so the slots a patch never enables cost nothing; update and getCurve allocate nothing and never
   wait. The geometry asks for the records of the curves a new positions parameter uses (prepare,
   on the main thread) before it stores the positions, so update finds them built; update builds
   only what it finds missing, as when positions come on the audio thread. */
class HB_UnorderedSpline_CurveMorphBase
{
  public:
    static constexpr int kScratchCurves = 64;

    explicit HB_UnorderedSpline_CurveMorphBase(int maxCurves);
    virtual ~HB_UnorderedSpline_CurveMorphBase();
    HB_UnorderedSpline_CurveMorphBase(const HB_UnorderedSpline_CurveMorphBase&) = delete;
    HB_UnorderedSpline_CurveMorphBase& operator=(const HB_UnorderedSpline_CurveMorphBase&) = delete;

    void update(HB_UnorderedSpline_Geometry& geometry) noexcept;
    // Main thread, before these positions (count entries) are published to update: builds, in
    // both banks, each used curve's record and the pair record of each but the last in order.
    void prepare(const HB_UnorderedSpline_Geometry::CurvePosition* positions, int count) noexcept;
    // Whether curve `curve`'s records are built in both banks.
    bool isPrepared(int curve) const noexcept;
    // voice is the caller's voice index (unused by the lookup itself); position 0..100.
    const UnoSpline::Array& getCurve(int voice, float position) noexcept;

    // The active bank's curve count and the curve index at order position i (-1 outside).
    int getCurveCount() const noexcept;
    int getOrderedCurve(int i) const noexcept;
    // Whether curve index `curve` changed in the latest update.
    bool wasChanged(int curve) const noexcept;
    int getMaxCurves() const noexcept { return mMaxCurves; }

  private:
    struct Bank;
    bool fillBank(Bank& bank, HB_UnorderedSpline_Geometry& geometry) noexcept;
    void bindPairs(Bank& bank) noexcept;

    const int mMaxCurves;
    std::unique_ptr<Bank> mBanks[2];              // written by update only
    std::atomic<int> mActiveBank{0};              // written by update, read by the voices
    HB_LazyRecords<UnoSpline::Array> mScratch; // kScratchCurves morph results
    std::atomic<uint32_t> mScratchCounter{0};
    UnoSpline::Array mEmpty;    // no curves: zero points
    UnoSpline::Array mIncoming; // update's read buffer
};

template <int N> class HB_UnorderedSpline_CurveMorph : public HB_UnorderedSpline_CurveMorphBase
{
  public:
    static constexpr int MAX_NUM_CURVES_MORPHED = N;
    HB_UnorderedSpline_CurveMorph() : HB_UnorderedSpline_CurveMorphBase(N) {}
};
