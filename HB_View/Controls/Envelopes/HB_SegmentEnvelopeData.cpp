/*
 * Turns the slots of a segment envelope into drawable Bezier pieces and keeps incoming blocks
 * within range. segmentSpan and segmentOwner translate between slots and segments,
 * buildSegmentCurve shapes one segment in unit coordinates, and applyRatchet squeezes and repeats
 * that shape inside the same unit width. Outside data passes through readSegmentEnvelopeBlock and
 * repairSegmentEnvelope first, because the slot lookups and the piece limit depend on the repaired
 * ranges.
 */
#include "Controls/Envelopes/HB_SegmentEnvelopeData.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kMaxPieces = 32;

// Non-finite input takes the fallback, not a bound, so a NaN curve becomes 0 and not -1. Comparing
// bytes reports a replaced NaN without a float comparison.
bool clampSegmentValue(float& v, float lo, float hi, float fallback)
{
    const float before = v;
    v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    return std::memcmp(&before, &v, sizeof v) != 0;
}

// How a ratchet value divides the unit width: some equal repetitions of the shape, plus either a
// flat rest or one repetition that is partly faded in.
struct RatchetLayout
{
    // Counts the repetitions that carry the shape; a rest comes on top of these.
    int repeats;
    float rest;    // width of the flat rest piece
    int restIndex; // the repetition that is the rest; -1 none
    int fadeIndex; // the repetition faded toward the base level; -1 none
    // Height factor of the faded repetition: 0 is flat at the base level, 1 is full height.
    float fade;
};

RatchetLayout ratchetLayout(float R)
{
    // Fractional ratchets grow without a jump. At 1.25 the shape fills 0.75 and a rest 0.25; at
    // 1.5 both take half. Just above that the rest turns into a second repetition with fade near
    // 0, which reaches full height at 2. The ranges up to 3 and 4 work alike, with the rest
    // widening to a third and a quarter.
    if (R <= 1.5f) return {1, R - 1.f, 1, -1, 0.f};
    if (R <= 2.f) return {2, 0.f, -1, 1, (R - 1.5f) * 2.f};
    if (R <= 2.5f) return {2, (R - 2.f) * 2.f / 3.f, 1, -1, 0.f};
    if (R <= 3.f) return {3, 0.f, -1, 1, (R - 2.5f) * 2.f};
    if (R <= 3.5f) return {3, (R - 3.f) / 2.f, 3, -1, 0.f};
    if (R <= 4.f) return {4, 0.f, -1, 3, (R - 3.5f) * 2.f};
    // Above 4 the value is rounded to whole repetitions: 4.4 gives 4, 4.5 gives 5.
    return {static_cast<int>(std::floor(R + 0.5f)), 0.f, -1, -1, 0.f};
}

} // namespace

SegmentEnvelopeData makeInitialSegmentEnvelope()
{
    // Value initialisation already supplies shape 0 and min 0; only fields that need another start
    // value are set below.
    SegmentEnvelopeData b{};
    for (int i = 0; i < SegmentEnvelopeData::kSlots; ++i)
    {
        b.active[i] = i % SegmentEnvelopeData::kSlotsPerStep == 0 ? 1 : 0;
        b.curve[i] = -1.f + static_cast<float>(i) / 16.f;
        b.max[i] = 1.f;
        b.ratchet[i] = 1.f;
    }
    return b;
}

int segmentSpan(const SegmentEnvelopeData& block, int i)
{
    // A segment cannot cross its step. For slot 5 the step ends at 8, so with slot 7 active the
    // span is 2, and with 6 and 7 inactive it is 3.
    const int stepEnd = (i / SegmentEnvelopeData::kSlotsPerStep + 1) * SegmentEnvelopeData::kSlotsPerStep;
    int k = i + 1;
    while (k < stepEnd && !block.segmentActive(k))
        ++k;
    return k - i;
}

int segmentOwner(const SegmentEnvelopeData& block, int k)
{
    // Slots past the end count as the last one, and a negative k skips the loop. The search does
    // not stop at step borders; it relies on the first slot of the step being active.
    for (int i = std::min(k, SegmentEnvelopeData::kSlots - 1); i >= 0; --i)
        if (block.segmentActive(i)) return i;
    return 0;
}

int buildSegmentCurve(const SegmentEnvelopeData& block, int i, SegmentPiece pieces[32])
{
    const float Cv = block.curve[i], Mn = block.min[i], Mx = block.max[i];
    int count = 0;
    if (block.shape[i] == 1)
    {
        // Maps the curve to a pulse width of 0..1. A part with no width is left out, so curve -1
        // yields just the low piece and curve 1 just the high one.
        const float V = Cv * 0.5f + 0.5f;
        if (V > 0.f) pieces[count++] = {{0.f, Mx}, {V / 2.f, Mx}, {V / 2.f, Mx}, {V, Mx}};
        if (1.f - V > 0.f)
        {
            const float mid = V + (1.f - V) / 2.f;
            pieces[count++] = {{V, Mn}, {mid, Mn}, {mid, Mn}, {1.f, Mn}};
        }
    }
    else if (block.shape[i] == 2)
    {
        // Positive curves flatten the start, peak and end with horizontal handles; negative ones
        // pull the flanks down to a narrow spike. Both forms meet in straight lines at 0.
        if (Cv > 0.f)
        {
            const float a = Cv / 2.f;
            pieces[count++] = {{0.f, Mn}, {a, Mn}, {0.5f - a, Mx}, {0.5f, Mx}};
            pieces[count++] = {{0.5f, Mx}, {0.5f + a, Mx}, {1.f - a, Mn}, {1.f, Mn}};
        }
        else
        {
            const float m = std::fabs(Cv), Y = Mx - m * (Mx - Mn);
            pieces[count++] = {{0.f, Mn}, {m / 2.f, Mn}, {0.5f, Y}, {0.5f, Mx}};
            pieces[count++] = {{0.5f, Mx}, {0.5f, Y}, {1.f - m / 2.f, Mn}, {1.f, Mn}};
        }
    }
    else
    {
        // Any shape other than 1 or 2 lands here. Handles start on the straight line from Mx to Mn
        // and move toward (1, Mx) or (0, Mn) by m. With levels 0 and 1, curve 0.5 gives (0.625,
        // 0.875) and (0.875, 0.625).
        const float m = std::fabs(Cv), G = Cv > 0.f ? 1.f : 0.f, T = Cv > 0.f ? Mx : Mn;
        const float A = Mn + 0.75f * (Mx - Mn), Bv = Mn + 0.25f * (Mx - Mn);
        pieces[count++] = {{0.f, Mx},
                           {(G - 0.25f) * m + 0.25f, (T - A) * m + A},
                           {(G - 0.75f) * m + 0.75f, (T - Bv) * m + Bv},
                           {1.f, Mn}};
    }
    if (block.ratchet[i] > 1.f) count = applyRatchet(pieces, count, block.ratchet[i], Mn);
    return count;
}

int applyRatchet(SegmentPiece pieces[32], int count, float R, float L)
{
    const RatchetLayout layout = ratchetLayout(R);
    if (count <= 0 || layout.repeats < 1) return count;
    // The first repetition is squeezed in place and then serves as the source for the copies, so
    // this scaling has to come before the loop. Ratchet 2.25 leaves a rest of 1/6 and scales the
    // shape by 5/12.
    const float s = (1.f - layout.rest) / static_cast<float>(layout.repeats);
    for (int k = 0; k < count; ++k)
        for (vecT<float>* p : {&pieces[k].p0, &pieces[k].p1, &pieces[k].p2, &pieces[k].p3})
            p->x *= s;
    const int shapePieces = count;
    const int repetitions = layout.repeats + (layout.restIndex >= 0 ? 1 : 0);
    for (int j = 1; j < repetitions; ++j)
    {
        // Each repetition starts where the last written piece ends, so rests and copies join
        // without gaps.
        const float e = pieces[count - 1].p3.x;
        if (j == layout.restIndex)
        {
            if (count >= kMaxPieces) break;
            const float f = layout.rest;
            pieces[count++] = {{e, L}, {e + f / 3.f, L}, {e + f - f / 3.f, L}, {e + f, L}};
            continue;
        }
        // never past the 32 pieces, whatever the ratchet asks for
        if (count + shapePieces > kMaxPieces) break;
        for (int k = 0; k < shapePieces; ++k)
        {
            // Offset and fade go to a copy; changing pieces[k] itself would pass them on to later
            // repetitions.
            SegmentPiece copy = pieces[k];
            for (vecT<float>* p : {&copy.p0, &copy.p1, &copy.p2, &copy.p3})
            {
                p->x += e;
                if (j == layout.fadeIndex) p->y = (p->y - L) * layout.fade + L;
            }
            pieces[count++] = copy;
        }
    }
    return count;
}

bool repairSegmentEnvelope(SegmentEnvelopeData& block)
{
    bool changed = false;
    for (int i = 0; i < SegmentEnvelopeData::kSlots; ++i)
    {
        // every step starts with a segment: the slot geometry and the drawing rely on it
        if (i % SegmentEnvelopeData::kSlotsPerStep == 0 && block.active[i] <= 0)
        {
            block.active[i] = 1;
            changed = true;
        }
        changed |= clampSegmentValue(block.curve[i], -1.f, 1.f, 0.f);
        changed |= clampSegmentValue(block.min[i], 0.f, 1.f, 0.f);
        changed |= clampSegmentValue(block.max[i], 0.f, 1.f, 1.f);
        changed |= clampSegmentValue(block.ratchet[i], 1.f, SegmentEnvelopeData::kMaxRatchet, 1.f);
    }
    return changed;
}

bool readSegmentEnvelopeBlock(const void* data, size_t size, SegmentEnvelopeData& block)
{
    if (!data) return false;
    // Starts from the caller's present values, so data shorter than a block keeps the old tail
    // instead of resetting it.
    SegmentEnvelopeData incoming = block;
    if (size > sizeof incoming)
        HB_STD::debugPrint("segment envelope block of %d bytes: only %d read", static_cast<int>(size),
                           static_cast<int>(sizeof incoming));
    std::memcpy(&incoming, data, std::min(size, sizeof incoming));
    if (repairSegmentEnvelope(incoming)) HB_STD::debugPrint("segment envelope block out of range: repaired");
    block = incoming;
    return true;
}
