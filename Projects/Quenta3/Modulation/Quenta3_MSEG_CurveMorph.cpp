/*
 * Turns the geometry's enabled curves into keys sorted by position and delivers the curve for any
 * morph position between them. Two banks separate building from playing: update fills the inactive
 * one and then switches the active index, while getCurve reads the active one. Morphed results go
 * into a ring of scratch records that all callers share, so a caller must copy its result before
 * the ring comes round again. Record 0 holds the fallback curve, which plays while the active bank
 * has no keys.
 */
#include "Modulation/Quenta3_MSEG_CurveMorph.h"

#include "Core/Log/HB_STD.h"
#include "Curves/HB_UnorderedSpline_Geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

using UnoSpline::Array;

struct Quenta3_MSEG_CurveMorph::Bank
{
    // one morph from each key towards the next, with one logic of every kind bound to it
    struct Pair
    {
        UnoSpline::UNO_MorphLogic::morphData data;
        UnoSpline::Crossfade_Morph crossfade;
        UnoSpline::PointByPoint_Morph pointByPoint;
        UnoSpline::ClosestX_Morph closestX;
        UnoSpline::ClosestXY_Morph closestXY;
        UnoSpline::PeaksAndValleys_Morph peaksAndValleys;
        // Points into this same Pair, so a copied Pair would use the original's logic.
        UnoSpline::UNO_MorphLogic* logic = &peaksAndValleys;

        Pair() noexcept
        {
            for (UnoSpline::UNO_MorphLogic* l : kinds())
                l->setMorphData(&data);
        }
        std::array<UnoSpline::UNO_MorphLogic*, UnoSpline::kNumMorphTypes> kinds()
        {
            // The order here is the meaning of a curve's morph type number; update indexes this
            // array with it.
            return {&crossfade, &pointByPoint, &closestX, &closestXY, &peaksAndValleys};
        }
    };

    // built on first use: most patches enable few of the curves
    HB_LazyRecords<Array> curves{kMaxCurves};
    // Ascending over the first count entries, as getCurve's search requires.
    float positions[kMaxCurves] = {};
    int32_t count = 0;
    HB_LazyRecords<Pair> pairs{kMaxCurves - 1};

    // a morph between two curves is built ahead: the first block must not fault it in
    Bank() noexcept
    {
        curves.buildFirst(2);
        pairs.buildFirst(1);
    }
};

Quenta3_MSEG_CurveMorph::Quenta3_MSEG_CurveMorph(const Array& fallback)
    : mScratch(kScratchCurves)
{
    mBanks[0] = std::make_unique<Bank>();
    mBanks[1] = std::make_unique<Bank>();
    mScratch.get(0) = fallback;
}

Quenta3_MSEG_CurveMorph::~Quenta3_MSEG_CurveMorph() = default;

// Returns false when a curve cannot be read; the active bank then stays in use. Only one thread
// may run this at a time, since it fills the inactive bank without a lock.
bool Quenta3_MSEG_CurveMorph::update(HB_UnorderedSpline_Geometry& geometry) noexcept
{
    Bank& bank = *mBanks[1 - mActive.load(std::memory_order_relaxed)];
    int32_t order[kMaxCurves];
    float positions[kMaxCurves];
    int32_t count = 0;
    const int32_t curves = std::min(geometry.getNumCurves(), kMaxCurves);
    for (int32_t i = 0; i < curves; ++i)
    {
        const HB_UnorderedSpline_Geometry::CurvePosition entry = geometry.getCurvePosition(i);
        if ((entry.flags & HB_UnorderedSpline_Geometry::kPositionUsed) == 0) continue;
        const float position = std::isfinite(entry.position) ? entry.position : 0.f;
        // insertion by position; equal positions keep index order
        int32_t k = count++;
        // Positions 50, 0, 50 at indices 0, 1, 2 give the order 1, 0, 2.
        while (k > 0 && positions[k - 1] > position)
        {
            positions[k] = positions[k - 1];
            order[k] = order[k - 1];
            --k;
        }
        positions[k] = position;
        order[k] = i;
    }
    // Emptied first, so that leaving early never exposes a half-filled bank.
    bank.count = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        Array& curve = bank.curves.get(k);
        if (!geometry.tryReadCurve(order[k], curve)) return false;
        const int n = curve.pointCount();
        // A curve without points, or whose last point lies at X 0, has no length to play.
        if (n == 0 || curve.points[n - 1].XY.x == 0.f)
        {
            HB_STD::debugPrint("invalid curve");
            mActive.store(1 - mActive.load(std::memory_order_relaxed), std::memory_order_release);
            return true; // the bank stays empty: the fallback curve plays
        }
        bank.positions[k] = positions[k];
    }
    for (int32_t k = 0; k + 1 < count; ++k)
    {
        Bank::Pair& pair = bank.pairs.get(k);
        // The match table is built from these curves, so they are set before createMatchTable
        // runs.
        pair.data.setCurves(bank.curves.get(k), bank.curves.get(k + 1));
        const int32_t type = bank.curves.get(k).morphType;
        if (type >= 0 && type < UnoSpline::kNumMorphTypes)
            pair.logic = pair.kinds()[static_cast<size_t>(type)];
        else
            HB_STD::debugPrint("unknown MorphLogic %d", type);
        pair.logic->createMatchTable();
    }
    bank.count = count;
    // The release store pairs with the acquire load in getCurve: a reader that sees the new index
    // also sees the finished bank.
    mActive.store(1 - mActive.load(std::memory_order_relaxed), std::memory_order_release);
    return true;
}

// Positions at or beyond the outer keys return those keys unmorphed. With keys at 0, 50 and 100,
// position 75 uses the second pair with fraction 0.5.
const Array& Quenta3_MSEG_CurveMorph::getCurve(int32_t, float position) noexcept
{
    Bank& bank = *mBanks[mActive.load(std::memory_order_acquire)];
    const int32_t count = bank.count;
    if (count <= 0) return mScratch.get(0);
    if (!(position > bank.positions[0])) return bank.curves.get(0); // NaN too
    if (position >= bank.positions[count - 1]) return bank.curves.get(count - 1);
    for (int32_t k = 0; k + 1 < count; ++k)
    {
        const float lower = bank.positions[k], upper = bank.positions[k + 1];
        // Skips pairs whose upper key is not above the position, so the fraction is never taken
        // over a zero width.
        if (!(upper > position)) continue;
        // 0 stays the fallback record: turns run over 1 .. 63
        const uint32_t turn = mScratchCounter.fetch_add(1, std::memory_order_relaxed);
        Array& out = mScratch.get(static_cast<int>(1 + turn % (kScratchCurves - 1)));
        const float fraction = upper > lower ? (position - lower) / (upper - lower) : 0.f;
        Bank::Pair& pair = bank.pairs.get(k);
        // The lower key is copied first, giving the morph its starting points and loop region.
        out = bank.curves.get(k);
        pair.logic->morph(out, fraction);
        pair.logic->morphLoopRegion(out.loopStartX, out.loopEndX, fraction);
        return out;
    }
    return bank.curves.get(0); // not reached: the last pair's upper position lies above position
}

int32_t Quenta3_MSEG_CurveMorph::getCount() const noexcept
{
    // Gives 0 while the fallback curve plays.
    return mBanks[mActive.load(std::memory_order_acquire)]->count;
}

float Quenta3_MSEG_CurveMorph::getPosition(int32_t key) const noexcept
{
    const Bank& bank = *mBanks[mActive.load(std::memory_order_acquire)];
    return key >= 0 && key < bank.count ? bank.positions[key] : 0.f;
}
