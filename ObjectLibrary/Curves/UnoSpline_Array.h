#pragma once
/* The curve model: UnoSpline::Array, one curve as a fixed 9328-byte record.

   Oscillator wave curves and guides, envelope curves, the EQ views, the curve editor, presets
   and the module-preset loader all share this record. It holds no pointers and has no owner: it
   is copied with a plain byte copy, kept on the stack or in parameter storage, and handed to the
   audio thread whole. Its layout is a stored format (little-endian, offsets asserted below).

   Points carry relative Bezier handles: segment i's control points are P(i) + OV(i) * delta and
   P(i) + IV(i+1) * delta, component by component, with delta = P(i+1) - P(i); (1/3, 1/3) and
   (2/3, 2/3) make a straight line, and moving or scaling points needs no handle update.

   Files:
   - UnoSpline_Array.cpp: construction, comparison, insertion and removal, neighbours, repair
     (sanitize), cropping, range replacement and the loop points;
   - UnoSpline_Bezier.h/.cpp: segment maths, valueAt and splitAtX;
   - UnoSpline_Text.h/.cpp: the curve exchange text, its reader and the paste import;
   - UnoSpline_Selection.h/.cpp: selection steps, similarity search and point moves.

   Records from presets, host state and the clipboard are untrusted: every operation reads at
   most the 256 slots whatever numPoints claims (pointCount), and sanitize repairs the rest
   before a record is handed on. No operation allocates except the paste and text routines. */

#include "Curves/UnoSpline_Bezier.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class UNO_Edit_QVM_Handler;

namespace UnoSpline
{

struct PasteContext;
class PasteClipboard;

// Point flag bits.
inline constexpr uint16_t kFlagFirst = 0x01;           // no in-handle
inline constexpr uint16_t kFlagLast = 0x02;            // no out-handle
inline constexpr uint16_t kFlagMorphVector = 0x04;     // MV is in use
inline constexpr uint16_t kFlagLoopStart = 0x08;       //
inline constexpr uint16_t kFlagLoopEnd = 0x10;         //
inline constexpr uint16_t kFlagSelected = 0x20;        // editor state carried in the record
inline constexpr uint16_t kFlagSegmentSelected = 0x40; // this point and the next are selected
inline constexpr uint16_t kFlagRemove = 0x80;          // valid inside one operation only

// modeBits.
inline constexpr uint32_t kModeWrapStart = 0x2;  // cyclic: the first Y follows the last
inline constexpr uint32_t kModeWrapEnd = 0x4;    // cyclic: the last Y follows the first
inline constexpr uint32_t kModeLoopRegion = 0x8; // envelope: X up to 128, loop points kept

// morphType values; persisted in records and curve text: never renumber.
inline constexpr int32_t kMorphCrossfade = 0;
inline constexpr int32_t kMorphPointByPoint = 1;
inline constexpr int32_t kMorphClosestX = 2;
inline constexpr int32_t kMorphClosestXY = 3;
inline constexpr int32_t kMorphPeaksAndValleys = 4;
inline constexpr int32_t kNumMorphTypes = 5;

inline constexpr float kOneThird = 1.0f / 3.0f;  // bits 0x3EAAAAAB
inline constexpr float kTwoThirds = 2.0f / 3.0f; // bits 0x3F2AAAAB

// One point, 36 bytes.
struct Point
{
    Vec2 XY{0.0f, 0.0f};             // position
    Vec2 IV{kTwoThirds, kTwoThirds}; // in-handle, relative to the segment ending here
    Vec2 OV{kOneThird, kOneThird};   // out-handle, relative to the segment starting here
    Vec2 MV{0.0f, 0.0f};             // morph vector
    uint16_t flags = 0;
    int16_t index = 0; // the point's position after the last renumbering: its identity in edits
};

// First position and end (exclusive) of a run of points.
struct PointRange
{
    int first;
    int end;
};

struct Array
{
    static constexpr uint64_t kTag = 0x1553A3A41ull;
    static constexpr uint32_t kTagLow = 0x553A3A41u; // what readers compare
    static constexpr int kNumSlots = 256;
    static constexpr int kMaxPoints = 255; // insertion refuses beyond; repair may fill slot 256
    static constexpr float kLoopRegionMaxX = 128.0f;

    uint64_t tag = kTag;
    uint64_t byteSize = 9328;
    uint64_t pointSize = sizeof(Point);
    int32_t curveID = 0;
    int32_t numPoints = 0; // untrusted in records from outside: read through pointCount()
    uint32_t capacity = kNumSlots;
    Point points[kNumSlots]{};
    char name[32]{};
    int32_t morphType = kMorphPeaksAndValleys;
    float morphEaseIn = 0.0f;  // easing segment (0,0)-(1,1) with control points (a, 0) ...
    float morphEaseOut = 0.0f; // ... and (1 - b, 1)
    float loopStartX = 0.0f;
    float loopEndX = 0.0f;
    uint8_t reserved[12]{};
    uint32_t modeBits = 0;
    int32_t regionFirst = 0;
    int32_t regionLast = -1; // negative, or below regionFirst: to the last point

    // numPoints limited to the slots, so no loop ever leaves the record.
    int pointCount() const noexcept
    {
        return numPoints < 0 ? 0 : (numPoints > kNumSlots ? kNumSlots : numPoints);
    }
    // The point region [regionFirst, end), limited to the points.
    PointRange region() const noexcept;

    // Comparison that tells a curve change: counts, the eight floats of every point (NaN counts
    // as a change), the morph fields and, when a has the loop region bit, the loop X values.
    static bool isDifferent(const Array& a, const Array& b) noexcept;

    // Positional insertion behind after when that point is not the last, else (after -1, the
    // last point, or outside the curve) insertion in X order behind points of equal X. Returns
    // the new position, or -1 with more than 254 points.
    int insertPoint(const Point& point, int after) noexcept;
    // Moves the following points down; no renumbering, no flag repair. Invalid positions are
    // ignored.
    void removePoint(int position) noexcept;
    // Removes every point carrying kFlagRemove, then sorts and renumbers.
    void removeMarkedPoints() noexcept;
    void clearFlags(uint16_t mask) noexcept;
    // Stable insertion sort by X: equal X keep their order.
    void sortByX() noexcept;
    // index = position for every point.
    void renumber() noexcept;

    // Nearest point to the left/right in X for the editor's point tools.
    int findLeftNeighbour(int position) const noexcept;
    int findRightNeighbour(int position) const noexcept;

    // Repair: X order, no bad values, at most two points per X, at least 2 points, end flags,
    // wrap and loop-region rules, renumbered. Every record is repaired before it is handed on.
    void sanitize() noexcept;

    // Cuts the curve to [from, to], splitting where the limits fall inside segments; repairs.
    void cropToRange(float from, float to) noexcept;
    // Opens [x0, x1]: keeps one point at x0 (the first) and one at x1 (the last), splitting
    // where none lies there, and removes every other point in between.
    void clearRange(float x0, float x1) noexcept;
    // Puts the source's points into the curve over the source's X range; the inserted points
    // end selected. Crops to the curve's former extent and repairs.
    void replacePointsInRange(const Array& source, bool cutFirst) noexcept;

    // Loop points of curves with kModeLoopRegion, over the point region.
    void setLoopStartPoint(int position) noexcept;
    void setLoopEndPoint(int position) noexcept;
    void setLoopStartX(float x) noexcept;
    void setLoopEndX(float x) noexcept;
    void validateLoopPoints() noexcept;

    // Segment maths (UnoSpline_Bezier.cpp). segmentAt needs 0 <= i < pointCount() - 1.
    BezierSegment segmentAt(int i) const noexcept;
    // Y at x. At a vertical jump upper picks the higher Y; outside the curve, or with fewer
    // than 2 points, 0.0 with upper and 1.0 without. Real-time safe.
    float valueAt(bool upper, float x) const noexcept;
    // Inserts a point at x without changing the shape (de Casteljau); false when x is not
    // strictly inside a segment or the curve is full.
    bool splitAtX(float x) noexcept;

    // Curve text (UnoSpline_Text.cpp). toText appends the exchange text of all points, or of the
    // selected ones when selectedOnly and any is selected; id goes into the "Curve ID" line.
    std::string& toText(std::string& out, bool selectedOnly, int id) const;
    static std::string& writePointLine(std::string& out, const Point& point);
    static bool pasteModulePresetText(PasteContext& context, const std::string& text);
    static bool pasteFromClipboard(const PasteClipboard& clipboard, Array& target,
                                   UNO_Edit_QVM_Handler* handler);
    // Pastes source into the selected spans, or over the whole curve (stretched to its former
    // X extent) when no span is selected; repairs.
    void pasteCurve(const Array& source, bool cutFirst);

    // Selection (UnoSpline_Selection.cpp); modes in UnoSpline_Selection.h.
    void moveSelection(int mode, Vec2 delta) noexcept;
    void changeSelection(int mode);
    void selectSimilarPattern(const std::vector<int32_t>& run) noexcept;
    void selectSimilarHandles(const std::vector<int32_t>& references) noexcept;
    bool selectedValueAt(float* value, float x) const noexcept;
    // Refreshes kFlagSegmentSelected and lists the selected spans as (first index, last index)
    // pairs; true (and the single span of the whole curve) when nothing or everything is
    // selected.
    bool collectSelectedSpans(std::vector<int32_t>& spans);
};

static_assert(sizeof(Point) == 36);
static_assert(offsetof(Point, IV) == 8 && offsetof(Point, OV) == 16 && offsetof(Point, MV) == 24);
static_assert(offsetof(Point, flags) == 32 && offsetof(Point, index) == 34);
static_assert(sizeof(Array) == 9328);
static_assert(offsetof(Array, byteSize) == 8 && offsetof(Array, pointSize) == 16);
static_assert(offsetof(Array, curveID) == 24 && offsetof(Array, numPoints) == 28);
static_assert(offsetof(Array, capacity) == 32 && offsetof(Array, points) == 36);
static_assert(offsetof(Array, name) == 9252 && offsetof(Array, morphType) == 9284);
static_assert(offsetof(Array, morphEaseIn) == 9288 && offsetof(Array, morphEaseOut) == 9292);
static_assert(offsetof(Array, loopStartX) == 9296 && offsetof(Array, loopEndX) == 9300);
static_assert(offsetof(Array, reserved) == 9304 && offsetof(Array, modeBits) == 9316);
static_assert(offsetof(Array, regionFirst) == 9320 && offsetof(Array, regionLast) == 9324);
static_assert(std::is_trivially_copyable_v<Array> && std::is_standard_layout_v<Array>);

} // namespace UnoSpline
