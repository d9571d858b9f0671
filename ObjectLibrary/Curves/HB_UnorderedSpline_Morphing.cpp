/*
 * Turns the curves of a geometry into the curve at one position on a morph axis. On the update
 * side, fillBank copies the used curves in position order into the bank that is not active,
 * bindPairs gives each pair of neighbours its own copies and a match table, and storing
 * mActiveBank publishes the result. On the voice side, getCurve finds the two positions around the
 * requested one and lets that pair's logic interpolate the table's rows into a scratch record. A
 * logic needs its morph data set and its table built before morph is called, and bindPairs keeps
 * that order.
 */
#include "Curves/HB_UnorderedSpline_Morphing.h"

#include "Core/Log/HB_STD_Log.h"
#include "Curves/HB_UnorderedSpline_Geometry.h"
#include "Curves/HB_UnorderedSpline_MorphStrategies.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace UnoSpline
{

namespace
{

constexpr int kIndexLimit = Array::kNumSlots; // match table indexes address point slots

bool isValidIndex(int32_t i)
{
    return i >= 0 && i < kIndexLimit;
}

Vec2 morphLerp(Vec2 a, Vec2 b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// Copies the handles a role hands over from one point to its partner.
void takeHandles(Point& to, const Point& from, int32_t role)
{
    // Role 1 hands over OV, role 3 IV and role 2 both, so the first row of a shared point keeps
    // its own IV and the last its own OV. Once handed over, a handle is equal at both ends of the
    // interpolation and stays the same at every morph position.
    switch (role)
    {
    case 0:
        break;
    case 1:
        to.OV = from.OV;
        break;
    case 2:
        to.IV = from.IV;
        to.OV = from.OV;
        break;
    case 3:
        to.IV = from.IV;
        break;
    default:
        HB_STD::debugPrint("UnoSpline::UNO_MorphLogic::morphPoint Missing case!");
        break;
    }
}

} // namespace

float bezierValueAtX(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float x) noexcept
{
    const auto axis = [](float a0, float a1, float a2, float a3, float t)
    {
        const float u = 1.0f - t;
        return u * u * u * a0 + 3.0f * t * u * u * a1 + 3.0f * t * t * u * a2 + t * t * t * a3;
    };
    float t = 0.0f;
    // With both ends at one X the first guess below would divide by zero, so the result is simply
    // the y of one end.
    if (p3.x == p0.x)
        t = x < p0.x ? 0.0f : 1.0f;
    else
    {
        const float a = p3.x - p0.x + 3.0f * p1.x - 3.0f * p2.x;
        const float b = 3.0f * p0.x - 6.0f * p1.x + 3.0f * p2.x;
        const float c = 3.0f * p1.x - 3.0f * p0.x;
        // The straight-line guess is tested before the first step, so x at either end gives t = 0
        // or 1 and the exact end value. morph compares its position with 0 and 1 exactly and
        // depends on this.
        t = (x - p0.x) / (p3.x - p0.x);
        for (int step = 0; step < 20; ++step)
        {
            const float f = ((a * t + b) * t + c) * t + p0.x - x;
            if (std::fabs(f) < 0.001f) break;
            t -= f / ((3.0f * a * t + 2.0f * b) * t + c);
            // Where the x polynomial is nearly flat a Newton step can jump far outside the
            // segment; the clamp brings it back.
            t = std::clamp(t, 0.001f, 0.999f);
        }
    }
    return axis(p0.y, p1.y, p2.y, p3.y, t);
}

// ---------------------------------------------------------------------------------------------
// Morph data

void UNO_MorphLogic::morphData::setCurves(const Array& sourceCurve, const Array& targetCurve) noexcept
{
    sourceCopy = sourceCurve;
    targetCopy = targetCurve;
    // counts from presets are untrusted: every later loop reads at most the slots
    sourceCopy.numPoints = sourceCopy.pointCount();
    targetCopy.numPoints = targetCopy.pointCount();
    // The strategies work on these copies; applyMorphVectors even writes to its source, which
    // leaves the bank's curve untouched.
    source = &sourceCopy;
    target = &targetCopy;
}

// ---------------------------------------------------------------------------------------------
// Shared morph

void UNO_MorphLogic::setMorphData(morphData* data) noexcept
{
    mData = data;
}

Array* UNO_MorphLogic::getSource() const noexcept
{
    return mData != nullptr ? mData->source : nullptr;
}

Array* UNO_MorphLogic::getTarget() const noexcept
{
    return mData != nullptr ? mData->target : nullptr;
}

bool UNO_MorphLogic::hasCurves() const noexcept
{
    return getSource() != nullptr && getTarget() != nullptr;
}

// Needs two passes, because a row's role depends on all rows that share its points. For rows (0,0)
// (1,1) (1,2) (1,3) (2,3), source point 1 has targets 1 to 3, so its rows get source roles 1, 2
// and 3. Target point 3 occurs twice and gets target role 1 in row (1,3) and 3 in row (2,3).
void UNO_MorphLogic::createMatches(MatchEntry* table, int rows) noexcept
{
    if (table == nullptr || rows <= 0) return;
    int sourceMin[kIndexLimit], sourceMax[kIndexLimit];
    int targetMin[kIndexLimit], targetMax[kIndexLimit], targetRows[kIndexLimit], targetSeen[kIndexLimit];
    // Opposite extremes as start values let the first valid row set both minimum and maximum.
    std::fill(sourceMin, sourceMin + kIndexLimit, INT_MAX);
    std::fill(sourceMax, sourceMax + kIndexLimit, INT_MIN);
    std::fill(targetMin, targetMin + kIndexLimit, INT_MAX);
    std::fill(targetMax, targetMax + kIndexLimit, INT_MIN);
    std::fill(targetRows, targetRows + kIndexLimit, 0);
    std::fill(targetSeen, targetSeen + kIndexLimit, 0);

    for (int r = 0; r < rows; ++r)
    {
        const int a = table[r].sourceIndex;
        const int b = table[r].targetIndex;
        // Skipped here and again in the second pass, since the indexes address the stack arrays
        // above.
        if (!isValidIndex(a) || !isValidIndex(b)) continue;
        sourceMin[a] = std::min(sourceMin[a], b);
        sourceMax[a] = std::max(sourceMax[a], b);
        targetMin[b] = std::min(targetMin[b], a);
        targetMax[b] = std::max(targetMax[b], a);
        ++targetRows[b];
    }
    for (int r = 0; r < rows; ++r)
    {
        MatchEntry& row = table[r];
        const int a = row.sourceIndex;
        const int b = row.targetIndex;
        row.sourceRole = 0;
        row.targetRole = 0;
        if (!isValidIndex(a) || !isValidIndex(b)) continue;
        // The source role goes by the size of the target index and not by table order. Equal
        // minimum and maximum mean a single target, and the role stays 0 even if that row is
        // repeated.
        if (sourceMin[a] != sourceMax[a])
            row.sourceRole = b == sourceMin[a] ? 1 : (b == sourceMax[a] ? 3 : 2);

        // The target role goes by table order. The checks below expect a target point's first row
        // to name its smallest source index and its last row the largest, so a strategy should
        // write its rows with the source index rising.
        const int seen = targetSeen[b]++;
        if (targetRows[b] == 1)
        {
            if (a != targetMin[b] || a != targetMax[b]) HB_STD::debugPrint("createMatches error 1");
        }
        else if (seen == 0)
        {
            row.targetRole = 1;
            if (a != targetMin[b]) HB_STD::debugPrint("createMatches error 2");
        }
        else if (seen == targetRows[b] - 1)
        {
            row.targetRole = 3;
            if (a != targetMax[b]) HB_STD::debugPrint("createMatches error 3");
        }
        else
        {
            row.targetRole = 2;
            if (a == targetMin[b] && a == targetMax[b]) HB_STD::debugPrint("createMatches error 4");
        }
    }
}

// Call after the rows are written and only with morph data set, as mData is not checked here. rows
// may not exceed kMatchRows.
void UNO_MorphLogic::setMatches(int rows) noexcept
{
    mData->matchCount = rows;
    createMatches(mData->matches, rows);
}

Point UNO_MorphLogic::morphPoint(const MatchEntry& row, const Array& source, const Array& target,
                                 float t) noexcept
{
    Point s = source.points[row.sourceIndex];
    Point d = target.points[row.targetIndex];
    // The order matters: the source point takes its handles first, and the target point then takes
    // from the already changed source point. If both roles name the same handle, the target's
    // value wins.
    takeHandles(s, d, row.sourceRole);
    takeHandles(d, s, row.targetRole);
    Point result = s;
    result.XY = morphLerp(s.XY, d.XY, t);
    result.IV = morphLerp(s.IV, d.IV, t);
    result.OV = morphLerp(s.OV, d.OV, t);
    return result;
}

void UNO_MorphLogic::morph(Array& out, float t) noexcept
{
    if (!hasCurves()) return;
    const Array& source = *mData->source;
    const Array& target = *mData->target;
    if (t == 0.0f)
    {
        // The whole record is copied here, while the path below writes points and count alone.
        out = source;
        return;
    }
    if (t == 1.0f)
    {
        out = target;
        return;
    }
    out.numPoints = 0;
    const int sourceCount = source.pointCount();
    const int targetCount = target.pointCount();
    // The count is clamped because the table has a fixed number of rows.
    const int rows = std::clamp(mData->matchCount, 0, kMatchRows);
    for (int r = 0; r < rows; ++r)
    {
        const MatchEntry& row = mData->matches[r];
        // a table made for other curves, or filled by a caller, may name points that are not there
        if (row.sourceIndex < 0 || row.sourceIndex >= sourceCount || row.targetIndex < 0 ||
            row.targetIndex >= targetCount)
            continue;
        out.insertPoint(morphPoint(row, source, target, t), -1);
    }
}

// Example: with morphEaseIn 0.4 and morphEaseOut 0, position 0.65 is reached at t = 0.5, where y
// is 0.5, so the morph is only half way at 0.65.
float UNO_MorphLogic::shapePosition(float x) const noexcept
{
    const Array* source = getSource();
    if (source == nullptr) return x;
    const float easeIn = source->morphEaseIn;
    const float easeOut = source->morphEaseOut;
    return bezierValueAtX({0.0f, 0.0f}, {easeIn, 0.0f}, {1.0f - easeOut, 1.0f}, {1.0f, 1.0f}, x);
}

void UNO_MorphLogic::morphShaped(Array& out, float position) noexcept
{
    morph(out, shapePosition(position));
}

void UNO_MorphLogic::morphLoopRegion(float& loopStartX, float& loopEndX, float position) noexcept
{
    if (!hasCurves()) return;
    const Array& source = *mData->source;
    const Array& target = *mData->target;
    // Shaped exactly as in morphShaped, so that the loop points move in step with the curve.
    // Callers pass the unshaped position to both.
    const float s = shapePosition(position);
    loopStartX = source.loopStartX + s * (target.loopStartX - source.loopStartX);
    loopEndX = source.loopEndX + s * (target.loopEndX - source.loopEndX);
}

// Walks the source from point 0 to the right, collecting plain points until the next anchor fixes
// how far they stretch. Example: an anchor at X 0.8 moves to 0.4, so a point at 0.5 is scaled by
// 0.5 to 0.25. With the last point at 1.0, a point at 0.9 is then scaled by 3 from the moved
// anchor: 0.1 * 3 + 0.4 = 0.7.
void UNO_MorphLogic::applyMorphVectors() noexcept
{
    if (!hasCurves()) return;
    Array& source = *mData->source;
    Array& work = mData->workSource;
    // Starting from a full copy keeps Y, handles and any point that is not moved below.
    work = source;
    const int n = source.pointCount();
    int passed[Array::kNumSlots]; // points walked since the last anchor
    int passedCount = 0;
    int anchor = 0;
    bool laterAnchor = false; // an anchor other than point 0 exists
    int at = 0;
    for (int step = 1; step < n; ++step)
    {
        at = source.findRightNeighbour(at);
        Point& d = source.points[at];
        const bool last = (d.flags & kFlagLast) != 0;
        // Without an earlier anchor the last point has nothing to balance, so it passes as a plain
        // point and the curve stays as it is.
        if ((d.flags & kFlagMorphVector) == 0 && !(last && laterAnchor))
        {
            if (passedCount < Array::kNumSlots) passed[passedCount++] = at;
            continue;
        }
        if (last) d.MV = d.XY; // the last point stays where it is
        const float h = d.MV.x;
        // Old X values come from source and moved ones from work. Reading both from work would
        // scale points from an anchor that has already moved.
        const float xe = source.points[anchor].XY.x;
        const float xeMoved = work.points[anchor].XY.x;
        const float span = d.XY.x - xe;
        // Two anchors at the same X leave no span to scale by; points between them then fall onto
        // the moved anchor.
        const float scale = span != 0.0f ? (h - xeMoved) / span : 0.0f;
        for (int k = 0; k < passedCount; ++k)
            work.points[passed[k]].XY.x = (source.points[passed[k]].XY.x - xe) * scale + xeMoved;
        work.points[at].XY = d.MV;
        anchor = at;
        laterAnchor = true;
        passedCount = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Point by point

void PointByPoint_Morph::createMatchTable() noexcept
{
    if (!hasCurves()) return;
    const int sourceCount = mData->source->pointCount();
    const int targetCount = mData->target->pointCount();
    const int n = std::max(sourceCount, targetCount);
    const int m = std::min(sourceCount, targetCount);
    if (m == 0)
    {
        // an empty curve has no point to pair with
        mData->matchCount = 0;
        return;
    }
    const bool targetLonger = targetCount > sourceCount;
    for (int i = 0; i < n; ++i)
    {
        // The shorter curve's last point serves all remaining points of the longer one. With 3
        // source and 5 target points the rows are (0,0) (1,1) (2,2) (2,3) (2,4), and source point
        // 2 gets roles 1, 2 and 3.
        const int other = std::min(i, m - 1);
        mData->matches[i] = targetLonger ? MatchEntry{other, i} : MatchEntry{i, other};
    }
    setMatches(n);
}

} // namespace UnoSpline

// ---------------------------------------------------------------------------------------------
// Curve morph over a geometry's curves

struct HB_UnorderedSpline_CurveMorphBase::Bank
{
    // the five logics of one pair, all bound to the pair's morph data
    struct PairMorph
    {
        UnoSpline::UNO_MorphLogic::morphData data;
        UnoSpline::Crossfade_Morph crossfade;
        UnoSpline::PointByPoint_Morph pointByPoint;
        UnoSpline::ClosestX_Morph closestX;
        UnoSpline::ClosestXY_Morph closestXY;
        UnoSpline::PeaksAndValleys_Morph peaksAndValleys;
        // Points into this same object, so a pair record has to stay at its address.
        UnoSpline::UNO_MorphLogic* logic = &crossfade; // the kind last chosen

        UnoSpline::UNO_MorphLogic* kind(int32_t morphType) noexcept
        {
            switch (morphType)
            {
            case UnoSpline::kMorphCrossfade:
                return &crossfade;
            case UnoSpline::kMorphPointByPoint:
                return &pointByPoint;
            case UnoSpline::kMorphClosestX:
                return &closestX;
            case UnoSpline::kMorphClosestXY:
                return &closestXY;
            case UnoSpline::kMorphPeaksAndValleys:
                return &peaksAndValleys;
            // Null tells bindPairs to keep the logic chosen before.
            default:
                return nullptr;
            }
        }
    };

    // Built on first use: a patch uses few of the curve slots, and a pair's records are large.
    explicit Bank(int maxCurves)
        : curves(maxCurves),
          order(std::make_unique<int[]>(static_cast<size_t>(maxCurves))),
          positions(std::make_unique<float[]>(static_cast<size_t>(maxCurves))),
          changed(std::make_unique<bool[]>(static_cast<size_t>(maxCurves))),
          pairs(maxCurves)
    {
        // a morph between two curves is built ahead: the first block must not fault it in
        curves.buildFirst(2);
        pairs.buildFirst(1);
    }

    HB_LazyRecords<UnoSpline::Array> curves;    // by curve index
    std::unique_ptr<int[]> order;               // curve indexes, position ascending
    std::unique_ptr<float[]> positions;         // by order position
    std::unique_ptr<bool[]> changed;            // by curve index
    HB_LazyRecords<PairMorph> pairs;            // by the pair's lower curve index
    int count = 0;
};

// At least one curve slot exists, even for a count of zero or less.
HB_UnorderedSpline_CurveMorphBase::HB_UnorderedSpline_CurveMorphBase(int maxCurves)
    : mMaxCurves(std::max(maxCurves, 1)),
      mScratch(kScratchCurves)
{
    mBanks[0] = std::make_unique<Bank>(mMaxCurves);
    mBanks[1] = std::make_unique<Bank>(mMaxCurves);
    mScratch.buildFirst(16); // the results of a first chord's voices
}

// Defaulted here because destroying the banks needs the complete Bank type, which the header only
// declares.
HB_UnorderedSpline_CurveMorphBase::~HB_UnorderedSpline_CurveMorphBase() = default;

// Sorts the used curves by position, then reads each one into the bank. Returns false if a curve
// is unusable; the bank then counts as empty, even if other curves were good.
bool HB_UnorderedSpline_CurveMorphBase::fillBank(Bank& bank, HB_UnorderedSpline_Geometry& geometry) noexcept
{
    const int available = std::min(geometry.getNumCurves(), mMaxCurves);
    bank.count = 0;
    for (int i = 0; i < available; ++i)
    {
        const HB_UnorderedSpline_Geometry::CurvePosition entry = geometry.getCurvePosition(i);
        if ((entry.flags & HB_UnorderedSpline_Geometry::kPositionUsed) == 0) continue;
        // insertion keeps ties in index order
        int at = bank.count++;
        // A NaN would break the ordering comparisons, so a position that is not finite counts as
        // 0, as it does in prepare.
        const float position = std::isfinite(entry.position) ? entry.position : 0.0f;
        while (at > 0 && bank.positions[at - 1] > position)
        {
            bank.positions[at] = bank.positions[at - 1];
            bank.order[at] = bank.order[at - 1];
            --at;
        }
        bank.positions[at] = position;
        bank.order[at] = i;
    }
    for (int k = 0; k < bank.count; ++k)
    {
        const int index = bank.order[k];
        bank.changed[index] = false;
        // If the geometry gives no curve now, the record this bank already holds stands in for it,
        // and the checks below run on that.
        if (!geometry.tryReadCurve(index, mIncoming)) mIncoming = bank.curves.get(index);
        const int points = mIncoming.pointCount();
        if (points == 0 || mIncoming.points[points - 1].XY.x == 0.0f)
        {
            HB_STD::debugPrint("invalid curve");
            bank.count = 0;
            return false;
        }
        // Each bank has its own copies, so the comparison is with this bank's record and an edit
        // must reach the two banks separately.
        if (!UnoSpline::Array::isDifferent(mIncoming, bank.curves.get(index))) continue;
        bank.curves.get(index) = mIncoming;
        bank.changed[index] = true;
    }
    return true;
}

// Pair records are stored under the index of the curve with the lower position, which need not be
// the lower number. Curves 2, 3 and 0 at positions 0, 40 and 100 give pair (2,3) in record 2 and
// pair (3,0) in record 3.
void HB_UnorderedSpline_CurveMorphBase::bindPairs(Bank& bank) noexcept
{
    for (int k = 0; k + 1 < bank.count; ++k)
    {
        const int sourceIndex = bank.order[k];
        const int targetIndex = bank.order[k + 1];
        // logged, never thrown: this runs on the audio thread
        if (sourceIndex < 0) HB_STD::debugPrint("%s", HB_ASSERT_TEXT("sourceIndex >= 0"));
        if (targetIndex < 0) HB_STD::debugPrint("%s", HB_ASSERT_TEXT("targetIndex >= 0"));
        if (sourceIndex >= mMaxCurves)
            HB_STD::debugPrint("%s", HB_ASSERT_TEXT("sourceIndex < MAX_NUM_CURVES_MORPHED"));
        if (targetIndex >= mMaxCurves)
            HB_STD::debugPrint("%s", HB_ASSERT_TEXT("targetIndex < MAX_NUM_CURVES_MORPHED"));
        if (sourceIndex < 0 || targetIndex < 0 || sourceIndex >= mMaxCurves || targetIndex >= mMaxCurves)
            continue;
        Bank::PairMorph& pair = bank.pairs.get(sourceIndex);
        const UnoSpline::Array& source = bank.curves.get(sourceIndex);
        pair.data.setCurves(source, bank.curves.get(targetIndex));
        if (UnoSpline::UNO_MorphLogic* chosen = pair.kind(source.morphType))
            pair.logic = chosen;
        else
            HB_STD::debugPrint("unknown MorphLogic %d", source.morphType);
        // A logic starts without morph data, and createMatchTable does nothing until it has some.
        // Only the chosen logic is bound here.
        pair.logic->setMorphData(&pair.data);
        pair.logic->createMatchTable();
    }
}

void HB_UnorderedSpline_CurveMorphBase::prepare(const HB_UnorderedSpline_Geometry::CurvePosition* positions,
                                                int count) noexcept
{
    const int available = std::min(count, mMaxCurves);
    const auto used = [&](int i)
    { return (positions[i].flags & HB_UnorderedSpline_Geometry::kPositionUsed) != 0; };
    // the last in fillBank's order: the highest position, of equal ones the highest index
    int last = -1;
    float lastPosition = 0.0f;
    for (int i = 0; i < available; ++i)
    {
        if (!used(i)) continue;
        const float position = std::isfinite(positions[i].position) ? positions[i].position : 0.0f;
        // The >= lets a later index win a tie, matching fillBank's order: for positions 0, 50, 50
        // the last curve is 2.
        if (last < 0 || position >= lastPosition) last = i, lastPosition = position;
    }
    for (int i = 0; i < available; ++i)
    {
        if (!used(i)) continue;
        for (const std::unique_ptr<Bank>& bank : mBanks)
        {
            // Called for its side effect: get builds a record that does not exist yet.
            bank->curves.get(i);
            // The last curve in order is never the source of a pair, so it needs no pair record.
            if (i != last) bank->pairs.get(i);
        }
    }
}

// Answers for the curve records alone; pair records are not looked at.
bool HB_UnorderedSpline_CurveMorphBase::isPrepared(int curve) const noexcept
{
    if (curve < 0 || curve >= mMaxCurves) return false;
    return mBanks[0]->curves.isBuilt(curve) && mBanks[1]->curves.isBuilt(curve);
}

void HB_UnorderedSpline_CurveMorphBase::update(HB_UnorderedSpline_Geometry& geometry) noexcept
{
    // Relaxed is enough, since update is the only writer of this index.
    const int inactive = 1 - mActiveBank.load(std::memory_order_relaxed);
    Bank& bank = *mBanks[inactive];
    if (fillBank(bank, geometry)) bindPairs(bank);
    // Published even when fillBank failed: the count is then 0 and getCurve returns the empty
    // record. The release pairs with the acquire in getCurve, so a voice that sees the new index
    // also sees the bank's finished contents.
    mActiveBank.store(inactive, std::memory_order_release);
}

// Positions at or beyond the outer curves return the bank's own record without a morph. Between
// them, with curves at 0, 40 and 100, position 55 falls in the second pair at fraction 15 / 60 =
// 0.25.
const UnoSpline::Array& HB_UnorderedSpline_CurveMorphBase::getCurve(int, float position) noexcept
{
    Bank& bank = *mBanks[mActiveBank.load(std::memory_order_acquire)];
    if (bank.count == 0) return mEmpty;
    const float p = std::isfinite(position) ? position : 0.0f;
    if (p <= bank.positions[0]) return bank.curves.get(bank.order[0]);
    if (p >= bank.positions[bank.count - 1]) return bank.curves.get(bank.order[bank.count - 1]);
    // The counter may wrap: 64 divides its range evenly, so the slots keep following in turn.
    const uint32_t slot = mScratchCounter.fetch_add(1, std::memory_order_relaxed) % kScratchCurves;
    UnoSpline::Array& out = mScratch.get(static_cast<int>(slot));
    for (int k = 0; k + 1 < bank.count; ++k)
    {
        // The strict comparison passes over curves at equal positions, so the division below never
        // has a zero divisor. For 0, 50, 50, 100 and position 50 it picks the pair that starts at
        // the second 50, with fraction 0.
        if (!(bank.positions[k + 1] > p)) continue;
        const float fraction = (p - bank.positions[k]) / (bank.positions[k + 1] - bank.positions[k]);
        Bank::PairMorph& pair = bank.pairs.get(bank.order[k]);
        pair.logic->morphShaped(out, fraction);
        // Needed after the morph, which between the two ends does not write the loop values of the
        // scratch record.
        pair.logic->morphLoopRegion(out.loopStartX, out.loopEndX, fraction);
        return out;
    }
    // Not expected to be reached: the returns above leave p strictly between the first and last
    // position, so some pair matches.
    HB_STD::debugPrint("Why am I here?");
    return bank.curves.get(bank.order[0]);
}

int HB_UnorderedSpline_CurveMorphBase::getCurveCount() const noexcept
{
    return mBanks[mActiveBank.load(std::memory_order_acquire)]->count;
}

// Loads the active bank anew, so i fits a count from getCurveCount only if no update came between
// the two calls.
int HB_UnorderedSpline_CurveMorphBase::getOrderedCurve(int i) const noexcept
{
    const Bank& bank = *mBanks[mActiveBank.load(std::memory_order_acquire)];
    return i >= 0 && i < bank.count ? bank.order[i] : -1;
}

// Takes a curve index, not an order position; an index out of range gives false.
bool HB_UnorderedSpline_CurveMorphBase::wasChanged(int curve) const noexcept
{
    const Bank& bank = *mBanks[mActiveBank.load(std::memory_order_acquire)];
    return curve >= 0 && curve < mMaxCurves && bank.changed[curve];
}
