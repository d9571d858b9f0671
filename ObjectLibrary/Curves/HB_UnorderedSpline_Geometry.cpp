/*
 * Holds the pre-listen curve, the curves, the guides and the curve positions of a morph as block
 * parameters. kindOf turns a parameter index into one of these kinds, and the other methods branch
 * on it. setParameterComplex checks the size, copies and repairs the data, stores it and, except
 * for the pre-listen curve, raises a change mark. The reading side takes that mark with
 * takeCurvesChanged and fetches curves with tryReadCurve, which raises it again when a read fails.
 * Positions are shown to the prepared morph before they are stored.
 */
#include "Curves/HB_UnorderedSpline_Geometry.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "Curves/UnoSpline_Shaping.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

using UnoSpline::Array;
using UnoSpline::Point;
using UnoSpline::Vec2;

// A position must fill exactly one 64-bit word, so that one atomic load gives both of its fields
// from the same store.
static_assert(sizeof(HB_UnorderedSpline_Geometry::CurvePosition) == sizeof(uint64_t));

namespace
{

constexpr uint32_t kCurveType = 0x204;
constexpr uint32_t kPositionsType = 0xA04;
constexpr uint32_t kPreListenFlags = 0x180;
constexpr uint32_t kCurveFlags = 0x80;
constexpr int32_t kPositionBytes = static_cast<int32_t>(sizeof(uint64_t));
constexpr int32_t kMaxPreparedCurves = 64; // more than any morph holds
constexpr float kCurveBytesF = static_cast<float>(HB_UnorderedSpline_Geometry::kCurveBytes);

// Built once per process, shared by every instance and renamed per call.
struct Descriptors
{
    HB_parameter preListen;
    HB_parameter curve;
    HB_parameter positions;
};

Descriptors& descriptors()
{
    static Descriptors shared{
        HB_parameter("PreList", "PreListen", kCurveType, kUnitGeneric, 0.f, kCurveBytesF, 1.f)
            .withFlags(kPreListenFlags),
        HB_parameter("Curve", "Curve", kCurveType, kUnitGeneric, 0.f, kCurveBytesF, 1.f)
            .withFlags(kCurveFlags),
        HB_parameter("CrvPos", "Curve Positions", kPositionsType, kUnitGeneric, 0.f, 0.f, 1.f)
            .withFlags(kCurveFlags)};
    return shared;
}

void nameCurveDescriptor(const char* stem, int32_t number)
{
    // Room for a five-letter stem, the ten digits of the largest index and the terminator: 5 + 10
    // + 1 = 16.
    char name[16];
    std::snprintf(name, sizeof(name), "%s%d", stem, number);
    descriptors().curve.withNames(name, name);
}

// --- default records ---

struct DefaultPoint
{
    Vec2 xy;
    Vec2 iv;
    Vec2 ov;
};

constexpr float kThird = UnoSpline::kOneThird;
constexpr DefaultPoint kEnvelopePoints[] = {{{0.f, 0.f}, {0.5f, 0.5f}, {0.15f, 0.47f}},
                                            {{1.f, 1.f}, {0.53f, 0.85f}, {0.02f, 0.79f}},
                                            {{3.f, 0.5f}, {0.21f, 0.98f}, {0.1f, 0.57f}},
                                            {{4.f, 0.f}, {0.43f, 0.9f}, {0.33f, 0.33f}}};
constexpr DefaultPoint kTrianglePoints[] = {{{0.f, 0.f}, {kThird, kThird}, {kThird, kThird}},
                                            {{0.5f, 1.f}, {kThird, kThird}, {kThird, kThird}},
                                            {{1.f, 0.f}, {kThird, kThird}, {kThird, kThird}}};
constexpr DefaultPoint kFallingPoints[] = {{{0.f, 1.f}, {kThird, kThird}, {kThird, kThird}},
                                           {{1.f, 0.f}, {kThird, kThird}, {kThird, kThird}}};

template <size_t n> void setPoints(Array& record, const DefaultPoint (&points)[n])
{
    // Sets the count and, per point, the position, two vectors, flags and index; other fields keep
    // what the record held. The first point is tested before the last, and inner points get flags
    // 0.
    record.numPoints = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i)
    {
        Point& p = record.points[i];
        p.XY = points[i].xy;
        p.IV = points[i].iv;
        p.OV = points[i].ov;
        p.flags = i == 0 ? UnoSpline::kFlagFirst : (i == n - 1 ? UnoSpline::kFlagLast : 0);
        p.index = static_cast<int16_t>(i);
    }
}

// --- repair of incoming records ---

bool isFinite(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// X never decreases and starts at 0 or above, Y in 0..1, unused slots zero. The count is limited
// to the 256 slots first: the record may claim any number.
void repairPoints(Array& record)
{
    if (record.numPoints != record.pointCount())
    {
        HB_STD::debugPrint("Warning: HB_UnorderedSpline_Geometry: numPoints %d out of range",
                           record.numPoints);
        record.numPoints = record.pointCount();
    }
    // X values 0, 2, 1.5, 3 become 0, 2, 2, 3. Starting from 0 also lifts a negative first X to 0.
    float previousX = 0.f;
    for (int i = 0; i < record.numPoints; ++i)
    {
        Vec2& xy = record.points[i].XY;
        xy.x = std::max(xy.x, previousX); // a NaN stays here; sanitize removes its point
        xy.y = std::clamp(xy.y, 0.f, 1.f);
        previousX = xy.x;
    }
    for (int i = record.numPoints; i < Array::kNumSlots; ++i)
        std::memset(static_cast<void*>(&record.points[i]), 0, sizeof(Point));
}

// The values sanitize does not look at, which the morphing reads on the audio thread.
void repairOtherValues(Array& record)
{
    for (int i = 0; i < record.numPoints; ++i)
    {
        Point& p = record.points[i];
        if (isFinite(p.MV)) continue;
        p.MV = {0.f, 0.f};
        // The flag goes together with the vector, so the point no longer claims a morph vector
        // that was just zeroed.
        p.flags &= ~UnoSpline::kFlagMorphVector;
    }
    for (float* v : {&record.morphEaseIn, &record.morphEaseOut, &record.loopStartX, &record.loopEndX})
        if (!std::isfinite(*v)) *v = 0.f;
}

void repairIncoming(Array& record)
{
    // The points come first because they bring numPoints into range, and the second step indexes
    // the slots by it.
    repairPoints(record);
    repairOtherValues(record);
}

float lastX(const Array& record)
{
    // An empty record answers with the X of slot 0.
    float largest = record.points[0].XY.x;
    for (int i = 1; i < record.pointCount(); ++i)
        largest = std::max(largest, record.points[i].XY.x);
    return largest;
}

// A guide as stored: repaired, without a loop region, sanitized and, when wider than 1, fitted
// into the unit square. The name is left alone.
void shapeAsGuide(Array& stored)
{
    repairIncoming(stored);
    stored.modeBits &= ~UnoSpline::kModeLoopRegion; // before sanitize, which would close a loop region
    stored.sanitize();
    // The width decides, not the position: the envelope outline runs from 0 to 4 and is fitted,
    // while the triangle is exactly 1 wide and stays as it is.
    if (lastX(stored) - stored.points[0].XY.x > 1.0f)
        UnoSpline::fitRegionIntoRect(stored, {0.f, 0.f, 1.f, 1.f});
}

// The default outlines and their stored forms: as a curve (stored as a loaded curve is: empty
// slots cleared, end flags and handle repaired, so a state saved from the defaults reads back to
// the same bytes) and as a guide. Built once per process; every geometry copies them.
enum Outline : int32_t
{
    kEnvelopeOutline,
    kTriangleOutline,
    kFallingOutline,
    kOutlineCount
};

struct StoredOutline
{
    Array curve;
    Array guide;
};

StoredOutline storeOutline(int32_t outline)
{
    StoredOutline stored{};
    Array& curve = stored.curve;
    if (outline == kEnvelopeOutline)
    {
        setPoints(curve, kEnvelopePoints);
        curve.modeBits = UnoSpline::kModeLoopRegion;
        // Start and end both sit on the third point, at X = 3, so the default loop region has no
        // width.
        curve.loopStartX = 3.0f;
        curve.loopEndX = 3.0f;
    }
    else if (outline == kTriangleOutline)
        setPoints(curve, kTrianglePoints);
    else
        setPoints(curve, kFallingPoints);
    repairIncoming(curve);
    curve.sanitize();
    // The guide starts from the finished curve and then goes through the same shaping as a guide
    // that is loaded, so both end up in the same form.
    stored.guide = curve;
    shapeAsGuide(stored.guide);
    return stored;
}

const StoredOutline& storedOutline(int32_t outline)
{
    // The order must follow the Outline enumerators, since the value is used as the array index.
    // The first caller pays for building the three outlines; later ones just read them.
    static const std::array<StoredOutline, kOutlineCount> outlines{
        storeOutline(kEnvelopeOutline), storeOutline(kTriangleOutline), storeOutline(kFallingOutline)};
    return outlines[static_cast<size_t>(outline)];
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

HB_UnorderedSpline_Geometry::HB_UnorderedSpline_Geometry(HB_AudioMan* owner, const char* name,
                                                         int32_t numCurves, int32_t numGuides,
                                                         DefaultShape defaults)
    : HB_AudioObject(owner, name), mNumCurves(numCurves), mNumGuides(numGuides),
      mEnvelopeDefaults(defaults == DefaultShape::Envelope)
{
    // Two curves are the least because the default positions put the first two to use; a morph
    // without guides is allowed.
    HB_ASSERT_MSG(numCurves >= 2 && numGuides >= 0, "HB_UnorderedSpline_Geometry needs 2 curves or more");
    // The 2 stands for the pre-listen curve and the positions, which exist once each.
    setModuleProperties(kAOFlagPartOfParent, numCurves + numGuides + 2, 0, 0, 0);
    // both slots of every curve and every guide are written here: mapped in one call
    mCurves = HB_PageMapping::makeMapped<HB_VersionedCopy<Array>>(static_cast<size_t>(numCurves));
    mGuides = HB_PageMapping::makeMapped<Array>(static_cast<size_t>(numGuides));
    mPositions = std::make_unique<uint64_t[]>(static_cast<size_t>(numCurves));
    // Runs after the buffers are allocated, since the defaults are written straight into them. It
    // raises no change mark.
    for (int32_t i = 0; i <= positionsIndex(); ++i)
        setComplexParameterDefault(i);
}

HB_UnorderedSpline_Geometry::~HB_UnorderedSpline_Geometry() = default;

HB_UnorderedSpline_Geometry::Kind HB_UnorderedSpline_Geometry::kindOf(int32_t index) const noexcept
{
    // With 8 curves and 4 guides, 0 is the pre-listen curve, 1 to 8 are the curves, 9 to 12 the
    // guides and 13 the positions. Negative and larger indices give None, which callers use as
    // their range check.
    if (index == 0) return Kind::PreListen;
    if (index >= 1 && index <= mNumCurves) return Kind::Curve;
    if (index > mNumCurves && index <= mNumCurves + mNumGuides) return Kind::Guide;
    if (index == positionsIndex()) return Kind::Positions;
    return Kind::None;
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* HB_UnorderedSpline_Geometry::getParamInfo(int32_t index)
{
    // Curves and guides of all instances share one descriptor, so the name in the returned record
    // holds until the next request for a curve or guide.
    Descriptors& shared = descriptors();
    switch (kindOf(index))
    {
    case Kind::PreListen:
        return &shared.preListen;
    case Kind::Curve:
        nameCurveDescriptor("Curve", index);
        break;
    case Kind::Guide:
        nameCurveDescriptor("Guide", index - mNumCurves);
        break;
    case Kind::Positions:
        // The block size depends on this instance's curve count, so it is set again at each
        // request: 8 curves give 64 bytes.
        shared.positions.maxValue = static_cast<float>(kPositionBytes * mNumCurves);
        return &shared.positions;
    case Kind::None:
        break;
    }
    return &shared.curve;
}

void* HB_UnorderedSpline_Geometry::getParameterData(int32_t index)
{
    // the interface hands out void*; these slots are only read through it
    switch (kindOf(index))
    {
    case Kind::PreListen:
        return const_cast<void*>(mPreListen.current());
    case Kind::Curve:
        return const_cast<void*>(mCurves[static_cast<size_t>(index - 1)].current());
    case Kind::Guide:
        // Parameters count guides from 1 after the last curve: with 8 curves, parameter 9 is slot
        // 0.
        return &mGuides[static_cast<size_t>(index - mNumCurves - 1)];
    case Kind::Positions:
        return mPositions.get();
    case Kind::None:
        break;
    }
    return nullptr;
}

void HB_UnorderedSpline_Geometry::setParameterComplex(int32_t index, const void* data, int32_t size)
{
    const Kind kind = kindOf(index);
    if (kind == Kind::None || !data) return;
    const int32_t expected = kind == Kind::Positions ? kPositionBytes * mNumCurves : kCurveBytes;
    // Just the exact size is accepted, and the test comes before anything is stored, so a refused
    // block leaves the old values in place. It also bounds the copies below, which read the full
    // expected size.
    if (size != expected)
    {
        HB_STD::debugPrint("Warning: HB_UnorderedSpline_Geometry::setParameterComplex %s parameter %d: "
                           "%d bytes refused, %d expected",
                           getName(), index, size, expected);
        return;
    }
    if (kind == Kind::Positions)
    {
        storePositions(data);
        // Raised after the store: its release order pairs with the acquire in takeCurvesChanged,
        // so a reader that takes the mark also sees the new positions.
        markCurvesChanged();
        return;
    }
    // a private copy: the caller's bytes may be read-only (a mapped preset)
    Array record;
    std::memcpy(static_cast<void*>(&record), data, sizeof(record));
    if (kind == Kind::Guide)
    {
        storeGuide(index - mNumCurves - 1, record);
        markCurvesChanged();
        return;
    }
    // Repair comes before sanitize, which walks the points and must find their count in range.
    // Both work on the local copy, so the stored curve is replaced by a finished record.
    repairIncoming(record);
    record.sanitize();
    if (kind == Kind::PreListen)
    {
        // No change mark here, because tryReadCurve does not hand out the pre-listen curve.
        mPreListen.write(record);
        return;
    }
    mCurves[static_cast<size_t>(index - 1)].write(record);
    markCurvesChanged();
}

void HB_UnorderedSpline_Geometry::storeGuide(int32_t guide, const Array& incoming)
{
    Array& stored = mGuides[static_cast<size_t>(guide)];
    stored = incoming;
    shapeAsGuide(stored);
}

void HB_UnorderedSpline_Geometry::setPreparedMorph(HB_UnorderedSpline_CurveMorphBase* morph) noexcept
{
    // Set first, because preparePositions reads it. The positions already stored are then prepared
    // at once, as storePositions does for later ones; a null morph just detaches and prepares
    // nothing.
    mPreparedMorph = morph;
    std::array<uint64_t, kMaxPreparedCurves> words{};
    const int32_t count = std::min(mNumCurves, kMaxPreparedCurves);
    for (int32_t i = 0; i < count; ++i)
        words[static_cast<size_t>(i)] =
            std::atomic_ref<uint64_t>(mPositions[static_cast<size_t>(i)]).load(std::memory_order_relaxed);
    preparePositions(words.data());
}

// The morph's records for the curves these positions use, built here before they are stored: the
// audio thread then never builds one. Positions set on the audio thread (a preset it loads) are
// left to its update.
void HB_UnorderedSpline_Geometry::preparePositions(const void* data) noexcept
{
    if (mPreparedMorph == nullptr || HB_RealTime::onRealTimeThread()) return;
    std::array<CurvePosition, kMaxPreparedCurves> entries{};
    // The stack arrays hold 64 entries, so curves beyond that are not prepared here. With fewer
    // curves the rest of the array stays unused.
    const int32_t count = std::min(mNumCurves, kMaxPreparedCurves);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(&entries[static_cast<size_t>(i)],
                    static_cast<const unsigned char*>(data) + i * kPositionBytes, sizeof(CurvePosition));
    mPreparedMorph->prepare(entries.data(), count);
}

void HB_UnorderedSpline_Geometry::storePositions(const void* data)
{
    preparePositions(data);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Each entry is stored whole, but the set is not: a reader may meet new and old entries side
    // by side until the loop ends. The mark that setParameterComplex raises afterwards announces
    // the complete set.
    for (int32_t i = 0; i < mNumCurves; ++i)
    {
        CurvePosition entry;
        std::memcpy(&entry, bytes + i * kPositionBytes, sizeof(entry));
        storePosition(i, entry);
    }
}

void HB_UnorderedSpline_Geometry::storePosition(int32_t curve, CurvePosition entry) noexcept
{
    uint64_t word;
    std::memcpy(&word, &entry, sizeof(word));
    // Relaxed order is enough for an undivided word; the order towards other data comes from the
    // change mark.
    std::atomic_ref<uint64_t>(mPositions[static_cast<size_t>(curve)]).store(word, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Defaults

bool HB_UnorderedSpline_Geometry::setComplexParameterDefault(int32_t index)
{
    const Kind kind = kindOf(index);
    if (kind == Kind::Positions)
    {
        const CurvePosition first[2] = {{0.0f, kPositionUsed | kPositionSelected}, {100.0f, kPositionUsed}};
        for (int32_t i = 0; i < mNumCurves; ++i)
        {
            // With 4 curves the positions become 0, 100, 2 and 3: the first two are in use, the
            // first is also selected, and the others carry no flags.
            storePosition(i, i < 2 ? first[i] : CurvePosition{static_cast<float>(i), 0u});
        }
        // False although the positions were written; true is returned for the record kinds alone.
        return false;
    }
    if (kind == Kind::None) return false;
    // Without envelope defaults, curve 1 falls from 1 to 0 and the curves from 2 on are triangles,
    // so the default morph runs between two different shapes. The pre-listen curve and the guides
    // take the falling outline.
    const int32_t outline = mEnvelopeDefaults                   ? kEnvelopeOutline
                            : kind == Kind::Curve && index >= 2 ? kTriangleOutline
                                                                : kFallingOutline;
    const StoredOutline& stored = storedOutline(outline);
    const Array& record = stored.curve;
    if (kind == Kind::PreListen)
    {
        // The outline is shared by every geometry and const, so the name goes into a copy.
        Array named = record;
        std::snprintf(named.name, sizeof(named.name), "PreListen");
        mPreListen.write(named);
    }
    else if (kind == Kind::Curve)
    {
        HB_VersionedCopy<Array>& buffer = mCurves[static_cast<size_t>(index - 1)];
        // Written without repair, since storeOutline has already repaired and sanitized the
        // outline.
        buffer.write(record);
        uint32_t storedTag;
        std::memcpy(&storedTag, buffer.current(), sizeof(storedTag)); // the tag's low word comes first
        const auto defaultTag = static_cast<uint32_t>(record.tag);
        // Checks both the source outline and what the buffer hands back; a mismatch is logged and
        // the record stays.
        if (defaultTag != Array::kTagLow || storedTag != Array::kTagLow)
            HB_STD::debugPrint("HB_UnorderedSpline_Geometry::setComplexParameterDefault Magic mismatch %X %X",
                               defaultTag, storedTag);
    }
    else
    {
        const int32_t guide = index - mNumCurves;
        Array& kept = mGuides[static_cast<size_t>(guide - 1)];
        kept = stored.guide;
        // After the assignment, which would overwrite the name.
        std::snprintf(kept.name, sizeof(kept.name), "Guide %d", guide);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Change mark and the audio thread's reads

void HB_UnorderedSpline_Geometry::markCurvesChanged() noexcept
{
    mCurvesChanged.store(true, std::memory_order_release);
}

// The mark is cleared before the caller reads the curves, so a change that arrives during the
// reading sets it again and is reported by the next call. Several changes between two calls count
// as one.
bool HB_UnorderedSpline_Geometry::takeCurvesChanged() noexcept
{
    // asked every block: a plain load first spares the locked exchange while nothing changed (a
    // mark landing after the load is taken next block, as one landing after the exchange would be)
    return mCurvesChanged.load(std::memory_order_acquire) &&
           mCurvesChanged.exchange(false, std::memory_order_acq_rel);
}

bool HB_UnorderedSpline_Geometry::tryReadCurve(int32_t curve, Array& out) noexcept
{
    // Returns without a mark: a retry with the same index could not succeed.
    if (curve < 0 || curve >= mNumCurves) return false;
    if (mCurves[static_cast<size_t>(curve)].tryRead(out)) return true;
    // The caller may already have taken the mark for this change. Raising it again makes the next
    // takeCurvesChanged return true, so the curve can be read then instead of waiting here or
    // staying outdated.
    markCurvesChanged();
    return false;
}

HB_UnorderedSpline_Geometry::CurvePosition
HB_UnorderedSpline_Geometry::getCurvePosition(int32_t curve) const noexcept
{
    // An index out of range reads as an unused curve at 0.
    if (curve < 0 || curve >= mNumCurves) return CurvePosition{0.f, 0u};
    const uint64_t word =
        std::atomic_ref<uint64_t>(mPositions[static_cast<size_t>(curve)]).load(std::memory_order_relaxed);
    // Reverses the byte copy in storePosition, so both fields come from one store.
    return std::bit_cast<CurvePosition>(word);
}
