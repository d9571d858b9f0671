#pragma once
/* The older curve editor's curves: chains of cubic Bezier segments in a fixed block of 1024
   slots. A curve is a run of used segments ending with the end-of-curve bit; curves follow each
   other and the first free slot ends the used part. Within a curve each segment starts where the
   previous one ends, and the first starts at X = 0. */

#include "Core/Objects/HB_Rect.h"

#include <array>
#include <cstdint>

struct SplineSegment
{
    static constexpr uint8_t kTypeMask = 0x07, kEndOfCurve = 0x40, kFree = 0x80;
    enum Type
    {
        kLine,
        kSharedHandle,
        kFreeBezier
    };
    vecT<float> start{}, handle1{}, handle2{}, end{}; // X in curve units, Y 0..1
    uint8_t kind = kFree;
    uint8_t kindExtra = 0;
    uint16_t reference = 0;
    uint8_t selection = 0; // bit 0 start point, bit 1 end point

    int type() const { return kind & kTypeMask; }
    bool isEndOfCurve() const { return (kind & kEndOfCurve) != 0; }
    bool isFree() const { return (kind & kFree) != 0; }
    // Keeps the type valid: Y in 0..1, a line's handles at its thirds, a shared handle at the
    // handles' midpoint, a free Bezier's handle X inside the segment.
    void normalise();
    vecT<float> pointAt(float t) const;
    // The parameter at which the segment's X is x (Newton, from the linear guess).
    float tForX(float x) const;
};

class SplineContainer
{
  public:
    static constexpr uint32_t kMaxSegments = 1024;

    int segmentsUsed() const;
    // Index of the curve's first segment; -1 (logged) when there is no such curve.
    int getCurve(int curve) const;
    // Segments of the curve up to its end bit; 0 (logged) without one.
    int getNumSegments(int curve) const;
    float curveLength(int curve) const;
    // An insertion that would not fit is logged and refused, so no segment is ever pushed out.
    void insertCurve(int curve, const SplineSegment* segments, int count);
    void insertSegments(int curve, int position, const SplineSegment* segments, int count);
    // Point i is the start of segment 0 or the end of segment i - 1. False when refused.
    bool removePoint(int curve, int point);
    bool isPointSelected(int curve, int point) const;
    void setPointSelected(int curve, int point, bool selected);
    int countSelected(int curve) const;
    void clearSelection();
    vecT<float> pointOf(int curve, int point) const;

    uint32_t maxSegments = kMaxSegments;
    std::array<SplineSegment, kMaxSegments> segments{};

  private:
    void rechain();
    void removeSlot(int index);
    void mergeAt(int first); // segments first and first + 1 become one
};
