/*
 * Creates, packs, repairs and evaluates multi-stage envelope blocks. Outside bytes are laid over a
 * fresh block in readMultiStageBlock, pass through repairMultiStageBlock, and reach the caller's
 * block as the last step. multiStageSegmentCurve then turns one stored segment into a Bezier that
 * at() samples. Nothing here keeps state between calls, so code that edits a block directly has to
 * preserve its counts, loop order and point order itself.
 */
#include "Controls/Envelopes/HB_MultiStageBlock.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

vecT<float> towards(vecT<float> from, vecT<float> target, float s)
{
    return {from.x + s * (target.x - from.x), from.y + s * (target.y - from.y)};
}

// v within lo..hi, NaN as lo; true when that changed v.
bool clampInPlace(float& v, float lo, float hi)
{
    // NaN is caught first because std::clamp works by comparisons, which are false for NaN, and
    // would hand it back. Infinities end at lo or hi.
    const float fixed = std::isnan(v) ? lo : std::clamp(v, lo, hi);
    const bool changed = fixed != v || std::isnan(v);
    v = fixed;
    return changed;
}

bool clampInPlace(int32_t& v, int32_t lo, int32_t hi)
{
    const int32_t fixed = std::clamp(v, lo, hi);
    const bool changed = fixed != v;
    v = fixed;
    return changed;
}

} // namespace

vecT<float> HB_MultiStageSegmentCurve::at(float t) const
{
    // Converts the Bezier values of one axis to polynomial coefficients and evaluates them by
    // Horner's rule. Values 0, 0, 1, 1 give a1 = 0, a2 = 3, a3c = -2, so t = 0.5 yields 0.5.
    const auto axis = [t](float a0, float b1, float b2, float a3)
    {
        const float a1 = 3.f * (b1 - a0);
        const float a2 = 3.f * (b2 - b1) - a1;
        const float a3c = (a3 - a0) - a1 - a2;
        return ((a3c * t + a2) * t + a1) * t + a0;
    };
    return {axis(p0.x, c1.x, c2.x, p3.x), axis(p0.y, c1.y, c2.y, p3.y)};
}

HB_MultiStageBlock makeFreshMultiStageBlock()
{
    HB_MultiStageBlock block{};
    block.numSegments = 16;
    block.loopStart = 4;
    block.loopEnd = 12;
    for (int i = 0; i < HB_MultiStageBlock::kMaxSegments; ++i)
        block.points[i] = {static_cast<float>(i), 0.f, 0.f, -0.3f};
    return block;
}

HB_MultiStageSettings unpackMultiStageSettings(uint32_t settings)
{
    // 0x000C0401 unpacks to edit mode 1, unit snap 4 and value snap 12; stored modes 3 to 7 become
    // 2.
    return {std::min<int32_t>(static_cast<int32_t>(settings & 7u), 2),
            static_cast<int32_t>((settings >> 8) & 0x7fu), static_cast<int32_t>((settings >> 16) & 0x7fu)};
}

uint32_t packMultiStageSettings(const HB_MultiStageSettings& s)
{
    // The masks keep a snap value from spilling into the neighbouring field. Bits outside the
    // three fields come out as 0.
    return static_cast<uint32_t>(s.valueSnap & 0x7f) * 65536u +
           static_cast<uint32_t>(s.unitSnap & 0x7f) * 256u +
           static_cast<uint32_t>(std::clamp(s.editMode, 0, 2));
}

HB_MultiStageSegmentCurve multiStageSegmentCurve(const HB_MultiStageBlock& block, int32_t k)
{
    const HB_MultiStagePoint& a = block.points[k];
    const HB_MultiStagePoint& b = block.points[k + 1];
    const vecT<float> p0{a.x, a.y}, p3{b.x, b.y};
    // these two constants, not exact thirds, keep the curves as stored envelopes were drawn
    const vecT<float> l1 = towards(p0, p3, 0.33333f), l2 = towards(p0, p3, 0.66667f);
    const vecT<float> slowStart{p3.x, p0.y}, fastStart{p0.x, p3.y};
    // Only the stronger bend shapes the segment, and a tie goes to bendY. From (0, 0) to (1, 1),
    // bendY = 1 puts both handles on the corner (1, 0), while bendX = 1 sends them to opposite
    // corners.
    if (std::fabs(a.bendX) > std::fabs(a.bendY))
    {
        const float s = std::fabs(a.bendX);
        return a.bendX >= 0.f
                   ? HB_MultiStageSegmentCurve{p0, towards(l1, fastStart, s), towards(l2, slowStart, s), p3}
                   : HB_MultiStageSegmentCurve{p0, towards(l1, slowStart, s), towards(l2, fastStart, s), p3};
    }
    const float s = std::fabs(a.bendY);
    const vecT<float> corner = a.bendY >= 0.f ? slowStart : fastStart;
    return {p0, towards(l1, corner, s), towards(l2, corner, s), p3};
}

bool repairMultiStageBlock(HB_MultiStageBlock& block)
{
    // Each limit depends on the one before it, so the order counts: 40 segments looping 35 to 50
    // become 32 segments looping 32 to 32.
    bool changed = clampInPlace(block.numSegments, 0, HB_MultiStageBlock::kMaxSegments);
    changed |= clampInPlace(block.loopEnd, 0, block.numSegments);
    changed |= clampInPlace(block.loopStart, 0, block.loopEnd);
    float previous = 0.f;
    for (int32_t i = 0; i < HB_MultiStageBlock::kMaxPoints; ++i)
    {
        HB_MultiStagePoint& p = block.points[i];
        // unused slots keep their records, but never hold values the drawing cannot take
        const bool used = i <= block.numSegments;
        // Times 0, 5, 3 in used points become 0, 5, 5. As previous is itself already clamped, lo
        // never exceeds hi, which std::clamp requires.
        const float earliest = i == 0 ? 0.f : used ? previous : 0.f;
        changed |= clampInPlace(p.x, earliest, i == 0 ? 0.f : HB_MultiStageBlock::kMaxTime);
        changed |= clampInPlace(p.y, 0.f, 1.f);
        changed |= clampInPlace(p.bendX, -1.f, 1.f);
        changed |= clampInPlace(p.bendY, -1.f, 1.f);
        if (used) previous = p.x;
    }
    return changed;
}

bool readMultiStageBlock(const void* data, size_t size, HB_MultiStageBlock& block)
{
    if (!data) return false;
    // Data shorter than a block leaves fresh values in the tail. Working on a copy means the
    // caller's block never holds unrepaired values.
    HB_MultiStageBlock incoming = makeFreshMultiStageBlock();
    std::memcpy(&incoming, data, std::min(size, sizeof incoming));
    if (size > sizeof incoming)
        HB_STD::debugPrint("MSEG block of %d bytes: only %d read", static_cast<int>(size), 560);
    if (repairMultiStageBlock(incoming)) HB_STD::debugPrint("MSEG block out of range: repaired");
    block = incoming;
    return true;
}
