#pragma once
/* The 560-byte block of one multi-stage envelope: the value of a complex parameter that the engine
   stores as opaque bytes and the multi-stage editor edits in place. A header (segment count, loop
   points, packed editor settings) and 33 point records; segment k runs from point k to point k + 1
   and takes its shape, a cubic Bezier in value space, from the bend pair of point k.

   A block from outside (host state, paste) is read through `readMultiStageBlock`, which copies at most
   the block's size and repairs what the editing code relies on (counts, loop points, point order and
   ranges), so no edit ever indexes past the 33 points. Little-endian, as every target is. */

#include "Core/Objects/HB_Rect.h"

#include <cstddef>
#include <cstdint>

struct HB_MultiStagePoint
{
    float x;     // time units, 0..128
    float y;     // level, 0 (bottom) .. 1 (top)
    float bendX; // S-shaped bend of the segment starting here, -1..1
    float bendY; // one-sided bend of the segment starting here, -1..1
};

struct HB_MultiStageBlock
{
    static constexpr int32_t kMaxSegments = 32;
    static constexpr int32_t kMaxPoints = kMaxSegments + 1;
    static constexpr float kMaxTime = 128.f;

    int32_t reserved0;
    int32_t numSegments; // points 0..numSegments are in use
    int32_t loopStart;
    int32_t loopEnd;
    uint32_t settings; // value snap << 16 | unit snap << 8 | edit mode
    uint8_t reserved1[12];
    HB_MultiStagePoint points[kMaxPoints];
};
static_assert(sizeof(HB_MultiStagePoint) == 16);
static_assert(sizeof(HB_MultiStageBlock) == 560);
static_assert(offsetof(HB_MultiStageBlock, points) == 32);

struct HB_MultiStageSettings
{
    int32_t editMode;  // 0 move point, 1 move point and all later points, 2 draw levels
    int32_t unitSnap;  // 0 off, else x snaps to multiples of 1 / unitSnap
    int32_t valueSnap; // 0 off, else y snaps to multiples of 1 / valueSnap
};

// The four Bezier points of a segment in value space, and its value at t (0..1) in power form.
struct HB_MultiStageSegmentCurve
{
    vecT<float> p0, c1, c2, p3;
    vecT<float> at(float t) const;
};

// 16 one-unit segments at level 0, bent with bendY -0.3, looping from point 4 to point 12.
HB_MultiStageBlock makeFreshMultiStageBlock();
HB_MultiStageSettings unpackMultiStageSettings(uint32_t settings);
uint32_t packMultiStageSettings(const HB_MultiStageSettings& settings);
// Segment k of the block, 0 <= k < numSegments.
HB_MultiStageSegmentCurve multiStageSegmentCurve(const HB_MultiStageBlock& block, int32_t k);
// Copies min(size, 560) bytes over a fresh block and repairs the result; false (block untouched) for
// null data. A repair is logged once with what was wrong.
bool readMultiStageBlock(const void* data, size_t size, HB_MultiStageBlock& block);
// Brings counts, loop points and points within their ranges; true when anything changed.
bool repairMultiStageBlock(HB_MultiStageBlock& block);
