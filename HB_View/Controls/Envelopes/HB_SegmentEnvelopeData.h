#pragma once
/* The 904-byte block of a segment envelope: 32 slots over eight steps of four; a segment starts at an
   active slot and spans the slots up to the next active slot of its step. Each segment is a Saw,
   Square or Triangle between two levels, bent by its curve and repeated by its ratchet. The block is
   the value of a complex parameter; header and spare words are carried along unread.

   A block from outside goes through `readSegmentEnvelopeBlock`, which copies at most the block and
   repairs what the view relies on: the first slot of every step active, values finite and in range,
   and no ratchet asking for more repetitions than 32 curve pieces hold. Little-endian, as every target
   is. GUI thread only. */

#include "Core/Objects/HB_Rect.h"

#include <cstddef>
#include <cstdint>

struct SegmentEnvelopeData
{
    static constexpr int kSlots = 32;
    static constexpr int kSlotsPerStep = 4;
    static constexpr float kMaxRatchet = 16.f; // two pieces per repetition fill the 32 pieces

    int32_t header[2];
    int32_t shape[kSlots]; // 0 Saw, 1 Square, 2 Triangle
    int32_t active[kSlots];
    float curve[kSlots]; // bend (Saw, Triangle) or pulse width (Square), -1..1
    float min[kSlots];   // level 0..1
    float max[kSlots];   // level 0..1
    float ratchet[kSlots];
    float spare[kSlots];

    bool segmentActive(int i) const { return i >= 0 && i < kSlots && active[i] > 0; }
};
static_assert(sizeof(SegmentEnvelopeData) == 904);
static_assert(offsetof(SegmentEnvelopeData, shape) == 8 && offsetof(SegmentEnvelopeData, active) == 136);
static_assert(offsetof(SegmentEnvelopeData, curve) == 264 && offsetof(SegmentEnvelopeData, min) == 392);
static_assert(offsetof(SegmentEnvelopeData, max) == 520 && offsetof(SegmentEnvelopeData, ratchet) == 648);
static_assert(offsetof(SegmentEnvelopeData, spare) == 776);

// A cubic Bezier piece in unit coordinates: x 0..1 across the segment, y a level.
struct SegmentPiece
{
    vecT<float> p0, p1, p2, p3;
};

// Eight Saw segments, one per step, falling from 1 to 0 with curves -1, -0.75, ..., 0.75.
SegmentEnvelopeData makeInitialSegmentEnvelope();
// Slots from i up to the next active slot of its step (1..4).
int segmentSpan(const SegmentEnvelopeData& block, int i);
// The highest active slot at or below slot k; 0 when none is.
int segmentOwner(const SegmentEnvelopeData& block, int k);
// Fills at most 32 pieces for the segment starting at slot i and returns their count.
int buildSegmentCurve(const SegmentEnvelopeData& block, int i, SegmentPiece pieces[32]);
// Repeats the first count pieces by the ratchet R with the rest and fade level L; returns the count.
int applyRatchet(SegmentPiece pieces[32], int count, float R, float L);
// Copies min(size, 904) bytes over the block and repairs the result; false (block untouched) for null
// data. A repair is logged with what was wrong.
bool readSegmentEnvelopeBlock(const void* data, size_t size, SegmentEnvelopeData& block);
// True when anything had to change.
bool repairSegmentEnvelope(SegmentEnvelopeData& block);
