// The MSEG's render: events of the sub-block, gain, rates, the played curve (morphed, blended
// or per sample), loop and release handling, the segment walk and the voice end.

#include "Modulation/Quenta3_MSEG.h"

#include "Core/Log/HB_STD.h"
#include "Curves/UnoSpline_Bezier.h"
#include "Model/HB_Circuit.h"
#include "Modulation/Quenta3_MSEG_Geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using UnoSpline::Array;

namespace
{

constexpr double kSolveTolerance = 1e-6;
constexpr float kMorphMoves = 1e-4f;
// Smaller differences in X count as the same point position in both curves.
constexpr float kSharedPointMoves = 1e-6f;

float clampMorph(float x) noexcept
{
    return x > 0.f ? std::min(x, 100.f) : 0.f; // NaN gives 0
}

// The share of velocity in the gain, from "Vel" (0..100).
float velocityShare(float vel) noexcept
{
    return vel > 0.f ? std::min(vel / 100.f, 1.f) : 0.f; // NaN gives 0
}

// Scans every point, so the result does not depend on the last point being the rightmost. An empty
// curve gives 0.
double largestX(const Array& curve) noexcept
{
    double largest = curve.pointCount() > 0 ? curve.points[0].XY.x : 0.0;
    for (int i = 1; i < curve.pointCount(); ++i)
        largest = std::max(largest, static_cast<double>(curve.points[i].XY.x));
    return largest;
}

} // namespace

// Working data of one call for one voice. The output and source pointers are already advanced by
// the first value, so every index in the helpers runs from 0 to n - 1.
struct Quenta3_MSEG::Block
{
    globalData* g;
    const Params* p;
    VoiceState* own; // this voice's state in the circuit's record
    float* out;
    int32_t first, n, row, voice;
    const float* gate; // rows from the call's first value
    const float* trigger;
    const float* velocity; // none: velocity 1
    const float* morph;
    int64_t counter;
    bool display, single, singleRecent, claimed, ending, infinite, edit, moving, perSample;
    int32_t triggerAt, releaseAt; // -1 / n when none
    float triggerVelocity;
    // The step is the X distance per control value before a rate is applied; the other three are
    // the rates that multiply it.
    double step, attack, loopRate, release;
    float gainStep;
    // Morph positions at the first and last value of the call, both within 0..100.
    float m1, m2;
    double length;
    bool hasLoop;
    double loopStart, loopEnd;
    double guess; // Newton start value of the segment walk, -1 none
    double previousT;
    // Two curve copies filled by a byte copy: constructing them would clear 18 KB per call first.
    alignas(Array) unsigned char curveBytes[sizeof(Array)];
    alignas(Array) unsigned char startBytes[sizeof(Array)];
    // Both references point into this object's own bytes, so a copied Block would still refer to
    // the original's curves. The start curve holds data only while the morph moves.
    Array& curve = *reinterpret_cast<Array*>(curveBytes);      // the curve played, after adaptive release
    Array& startCurve = *reinterpret_cast<Array*>(startBytes); // the morph at the call's start while it moves
};

// Checks the record, marks an unused output idle, skips while a state is being set, then collects
// the source rows and hands over to renderVoice.
void Quenta3_MSEG::render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    if (!record || !record->module || !record->voiceData || !record->dataBlock || !g) return;
    auto* self = static_cast<Quenta3_MSEG*>(record->module);
    const int32_t row = self->getFirstModulationOutput();
    const bool used = self->mUsage.isUsed(*g);
    // an unused output is marked idle before the state-set test: the mark reads nothing a state
    // being set writes, so the graph may make it in place of the call (getUnusedRun)
    if (!used)
    {
        Q3Mod::setActivity(*g, row, 0);
        return;
    }
    if (self->mStateSet.load(std::memory_order_acquire) || self->mSkip.load(std::memory_order_relaxed))
        return;
    const bool ending = self->isEndingSource(*g);
    int32_t first = 0, n = 0;
    float* out = Q3Mod::beginSourceRender(*g, used, row, start, count, first, n, true);
    if (!out) return;
    Block b;
    b.g = g;
    b.p = static_cast<const Params*>(record->dataBlock);
    b.own = static_cast<VoiceState*>(record->voiceData);
    b.out = out + first;
    b.first = first;
    b.n = n;
    b.row = row;
    b.voice = record->voice;
    b.gate = Q3Mod::sourceRow(*g, self->mGateRow) + first;
    b.trigger = Q3Mod::sourceRow(*g, self->mTriggerRow) + first;
    // Row 0 or below means no velocity source; the null pointer makes findEvents use velocity 1.
    b.velocity = self->mVelocityRow > 0 ? Q3Mod::sourceRow(*g, self->mVelocityRow) + first : nullptr;
    b.morph = Q3Mod::sourceRow(*g, b.p->morphSource) + first;
    b.counter = static_cast<int64_t>(g->totalTicks);
    b.display = g->lastVoice == record->voice;
    b.ending = ending;
    // An ending source must be able to reach its release, otherwise its voice would be held for
    // good.
    b.infinite = b.p->infiniteLoop == 1 && !ending;
    b.single = b.claimed = b.singleRecent = false;
    self->renderVoice(b);
}

// In Single mode with the gate held, the voices share one state: the first to publish a block
// fills the cache and later voices copy it. In every other case the voice runs on its own state.
void Quenta3_MSEG::renderVoice(Block& b) noexcept
{
    VoiceState* own = b.own;
    // Looks at the last control value of the whole row, not at this call's range.
    const bool gateHeld = Q3Mod::sourceRow(*b.g, mGateRow)[Q3Mod::kControlValues - 1] == 1.f;
    if (b.p->trigger == kSingle && gateHeld)
    {
        SingleShared shared;
        if (mSingle.tryRead(shared))
        {
            if (shared.counter == b.counter)
            {
                std::memcpy(b.out, shared.cache + b.first, sizeof(float) * static_cast<size_t>(b.n));
                if (own) *own = shared.state;
                return;
            }
            b.single = true;
            // With the cache at counter 100, counter 104 is still recent and 105 is not. In a
            // recent envelope a new trigger does not restart the curve.
            b.singleRecent = shared.counter >= 0 && b.counter - shared.counter < kRecentBlocks;
            // A voice that loses the claim still computes its output from the snapshot it read,
            // but publishes nothing.
            b.claimed = tryClaimSingle(b.counter);
            compute(b, shared.state);
            if (b.claimed)
            {
                std::memcpy(shared.cache + b.first, b.out, sizeof(float) * static_cast<size_t>(b.n));
                shared.counter = b.counter;
                mSingle.write(shared);
            }
            // The voice takes over the shared state, so it can go on from the same position once
            // the gate falls and it runs alone.
            if (own) *own = shared.state;
            return;
        }
    }
    if (own) compute(b, *own);
}

// The last trigger in the range wins, and only a gate-off after it counts. With triggers at 2 and
// 5 and the gate at 0 at 3 and 7, the trigger is 5 and the release 7. The gate state tested here
// is the one from before this call.
void Quenta3_MSEG::findEvents(Block& b, const VoiceState& v) noexcept
{
    b.triggerAt = -1;
    for (int32_t i = 0; i < b.n; ++i)
        if (b.trigger[i] == 1.f) b.triggerAt = i;
    b.triggerVelocity = b.triggerAt < 0 ? v.velocity : (b.velocity ? b.velocity[b.triggerAt] : 1.f);
    b.releaseAt = b.n;
    if (b.infinite || !v.gate) return;
    for (int32_t i = b.triggerAt + 1; i < b.n; ++i)
        if (b.gate[i] == 0.f)
        {
            b.releaseAt = i;
            return;
        }
}

// Works in a fixed order: events, gain and rates, morph range, curve, adaptive release, then value
// by value. The events come first because the gain target needs the trigger velocity, and the
// curve precedes the loop because it supplies the loop bounds and length.
void Quenta3_MSEG::compute(Block& b, VoiceState& v) noexcept
{
    const Params& p = *b.p;
    findEvents(b, v);
    const float share = velocityShare(p.velocity);
    // "Vel" sets how much of the gain velocity controls: at 50 with velocity 0.4 the target is 0.5
    // * 0.4 + 0.5 = 0.7; at 0 the gain is 1 for any velocity.
    const float target = share * b.triggerVelocity + (1.f - share);
    b.gainStep = 0.f;
    if (v.gainInit)
    {
        v.gain = target;
        v.gainInit = 0;
    }
    else
        b.gainStep = (target - v.gain) / static_cast<float>(b.n - 1);
    // Rates are powers of two: 1 doubles the speed, -1 halves it, and the clamp limits the factor
    // to 1/256..256.
    b.attack = std::exp2(std::clamp(static_cast<double>(p.attack), -8.0, 8.0));
    b.loopRate = std::exp2(std::clamp(static_cast<double>(p.loop), -8.0, 8.0));
    b.release = std::exp2(std::clamp(static_cast<double>(p.release), -8.0, 8.0));
    // A NaN parameter passes through clamp and exp2 unchanged, so it is caught here and replaced
    // by the neutral rate 1.
    if (!std::isfinite(b.attack)) b.attack = 1.0;
    if (!std::isfinite(b.loopRate)) b.loopRate = 1.0;
    if (!std::isfinite(b.release)) b.release = 1.0;
    // One control value spans four samples. At 48000 Hz and 120 BPM the quarter base gives 1/12000
    // * 2 = 1/6000 per value, so one X unit lasts 6000 values, or half a second.
    const double perValue = 4.0 / (b.g->sampleRateD > 0.0 ? b.g->sampleRateD : b.g->sampleRate);
    const double beats = Q3Mod::safeTempo(b.g->effectiveTempo) / 60.0;
    switch (p.timeBase)
    {
    case kSixteenth:
        b.step = perValue * beats * 4.0;
        break;
    case kQuarters:
        b.step = perValue * beats;
        break;
    case kNotes:
        b.step = perValue * beats * 0.25;
        break;
    case kSeconds:
        b.step = perValue;
        break;
    default:
        b.step = 0.0;
        break;
    }
    const float depth = p.morphDepth;
    b.m2 = clampMorph(p.curveMorph + depth * b.morph[b.n - 1]);
    // Starting from the previous knob value spreads a knob jump over the call. A voice that is
    // just starting takes the end position at once and does not glide.
    b.m1 = v.needsStart ? b.m2 : clampMorph(v.previousMorph + depth * b.morph[0]);
    v.previousMorph = p.curveMorph;
    if (!loadCurves(b, v)) return;
    applyAdaptiveRelease(b, v);
    if (v.needsStart)
    {
        v.needsStart = 0;
        restart(b, v, b.triggerAt >= 0 ? b.triggerVelocity : v.velocity);
    }
    const int32_t points = b.curve.numPoints;
    // Fewer than two points make no segment. In both cases the voice outputs silence and is marked
    // idle.
    if (points < 2 || points > kMaxPlausiblePoints)
    {
        std::fill(b.out, b.out + b.n, 0.f);
        Q3Mod::setActivity(*b.g, b.row, 0);
        if (alertDue(mImplausibleCalls))
            HB_STD::debugPrint("ALERT! %s with implausible segments: %d", getName(), points - 1);
        return;
    }
    // The segment index comes from the last call, and the curve may have fewer points now.
    if (v.segment < 0 || v.segment >= points - 1) v.segment = 0;
    b.perSample = b.moving && !b.edit && morphNeedsPerSample(b, v);
    b.guess = -1.0;
    // The rate is picked from the position at the start of the call. Passing the loop start inside
    // the call changes it only at the next call or when the loop wraps.
    double rate = v.gate ? (v.time < b.loopStart ? b.attack : b.loopRate) : b.release;
    for (int32_t i = 0; i < b.n; ++i)
    {
        if (i == b.triggerAt && !(b.single && b.singleRecent))
        {
            restart(b, v, b.triggerVelocity);
            Q3Mod::setActivity(*b.g, b.row, 1);
            rate = b.attack;
        }
        if (i == b.releaseAt)
        {
            v.gate = 0;
            const int32_t before = b.curve.pointCount();
            // The helper returns true only in the call that latches the release value, so this
            // check runs once per release.
            if (applyAdaptiveRelease(b, v) &&
                (b.curve.pointCount() <= before - 1 || v.segment >= b.curve.pointCount()) &&
                alertDue(mImplausibleCalls))
                HB_STD::debugPrint(
                    "ALERT! currentSegment > numSegments after setInAdaptiveRelease:current %d %d -> %d",
                    v.segment, before, b.curve.pointCount());
            rate = b.release;
        }
        // Time moves before the value is read, so a restart at 0 outputs the value one step into
        // the curve.
        v.time += b.step * rate;
        wrapLoop(b, v, rate);
        const float value = valueAt(b, v, i);
        v.gain += b.gainStep;
        b.out[i] = v.gain * value;
        v.value = value;
    }
    // Runs after the loop because it judges the last value and segment reached.
    checkVoiceEnd(b, v);
    v.normalizedPosition = b.length > 0.0 ? static_cast<float>(v.time / b.length) : 0.f;
    if (!v.gate) v.releaseLatch = 1;
    mLastProcessed.store(b.counter, std::memory_order_relaxed);
    publishForEditor(b, v);
}

// Picks the curve for this call: the pre-listen curve in Edit mode, otherwise the morph, which
// also serves when the pre-listen read fails. It also derives the length and loop bounds.
bool Quenta3_MSEG::loadCurves(Block& b, VoiceState&) noexcept
{
    if (!mGeometry)
    {
        if (alertDue(mMissingGeometryCalls))
            HB_STD::debugPrint("ALERT! %s has myParams->Curves1 == nullptr", getName());
        return false;
    }
    b.edit = b.p->listen == kEdit;
    b.moving = false;
    if (!b.edit || !mGeometry->getPreListenBuffer().tryRead(b.curve))
    {
        b.edit = false;
        // The copy is needed: getCurve may return a scratch record that later morphs reuse, or a
        // key curve that adaptive release must not alter.
        std::memcpy(static_cast<void*>(&b.curve), &mMorph->getCurve(b.voice, b.m2), sizeof(Array));
        b.moving = std::fabs(b.m2 - b.m1) > kMorphMoves;
        if (b.moving)
            std::memcpy(static_cast<void*>(&b.startCurve), &mMorph->getCurve(b.voice, b.m1), sizeof(Array));
    }
    const int32_t n = b.curve.pointCount();
    b.length = n > 0 ? largestX(b.curve) - b.curve.points[0].XY.x : 0.0;
    // Equal start and end are allowed and form a sustain point.
    b.hasLoop = (b.curve.modeBits & UnoSpline::kModeLoopRegion) != 0 && std::isfinite(b.curve.loopStartX) &&
                std::isfinite(b.curve.loopEndX) && b.curve.loopEndX >= b.curve.loopStartX &&
                b.curve.loopEndX > 0.f;
    // Without a loop these bounds lie beyond any real position, so a held voice stays at the
    // attack rate.
    b.loopStart = b.hasLoop ? b.curve.loopStartX : 1e30;
    b.loopEnd = b.hasLoop ? b.curve.loopEndX : 1e30;
    return true;
}

// Puts the voice at the start of the curve with the gate held, or in Global mode at the place the
// song position implies.
void Quenta3_MSEG::restart(Block& b, VoiceState& v, float velocity) noexcept
{
    v.gate = 1;
    v.releaseLatch = 0;
    v.time = 0.0;
    v.velocity = std::isfinite(velocity) ? velocity : 1.f;
    const float share = velocityShare(b.p->velocity);
    v.gain = share * v.velocity + (1.f - share);
    v.gainInit = 0;
    // Stops the running gain ramp, which was aimed from the old gain and would push the new one
    // off its value.
    b.gainStep = 0.f;
    v.segment = 0;
    b.guess = -1.0;
    if (b.p->trigger != kGlobal || !b.hasLoop) return;
    // "Global": the song position places the voice inside attack or loop
    double q = b.g->songPosition;
    if (!std::isfinite(q)) q = 0.0;
    const double s = b.loopStart, e = b.loopEnd;
    // Lengths as played, after the rates. The time base then brings them to beats, or the song
    // position to seconds, so that both sides compare in one unit.
    double attackLength = s / b.attack, loopLength = (e - s) / b.loopRate;
    const int32_t base = b.p->timeBase;
    if (base == kNotes)
    {
        attackLength *= 4.0;
        loopLength *= 4.0;
    }
    else if (base == kSixteenth)
    {
        attackLength *= 0.25;
        loopLength *= 0.25;
    }
    else if (base == kSeconds)
        q = q * 60.0 / Q3Mod::safeTempo(b.g->tempo);
    if (attackLength > q)
        v.time = s * q / attackLength;
    else if (loopLength != 0.0)
    {
        // With a loop from 1 to 3, attack rate 2 and loop rate 1, the lengths are 0.5 and 2. Song
        // position 5 is 4.5 into the loop, two full passes leave 0.5, and the time becomes 1.5.
        const double into = q - attackLength;
        v.time = s + (into - std::floor(into / loopLength) * loopLength) / loopLength * (e - s);
    }
    else
        v.time = s;
}

// Gives the loop's end point the value the voice had at release, so the jump to the loop end
// continues from there: released at 0.3, the release starts at 0.3. The curve is loaded anew in
// each call, so the edit is repeated from the latched value.
bool Quenta3_MSEG::applyAdaptiveRelease(Block& b, VoiceState& v) noexcept
{
    if (v.gate || b.p->releaseMode != kAdaptive || !b.hasLoop || b.loopEnd > b.length) return false;
    const float end = static_cast<float>(b.loopEnd);
    if (b.curve.splitAtX(end))
    {
        b.curve.sortByX();
        b.curve.renumber();
    }
    bool latched = false;
    // Latches once per release; restart clears the flag. The value is taken before the gain, as
    // the curve is too.
    if (!v.releaseLatch)
    {
        v.latchedValue = v.value;
        v.releaseLatch = 1;
        latched = true;
    }
    for (int i = 0; i < b.curve.pointCount(); ++i)
        if (b.curve.points[i].XY.x >= b.loopStart && b.curve.points[i].XY.x == end)
            b.curve.points[i].XY.y = v.latchedValue;
    return latched;
}

// While held, folds the time back into the loop; after release, jumps to the loop end unless the
// mode is Continue, which plays the rest of the loop out.
void Quenta3_MSEG::wrapLoop(Block& b, VoiceState& v, double& rate) noexcept
{
    if (!b.hasLoop) return;
    if (v.gate && v.time >= b.loopEnd)
    {
        const double span = b.loopEnd - b.loopStart;
        if (span <= 0.0)
            v.time = b.loopStart; // a sustain point: the curve holds there
        else
        {
            // With a loop from 1 to 3, time 3.5 gives 1.25 spans; the fraction 0.25 leads to time
            // 1.5. A step longer than the loop is folded correctly as well.
            const double into = (v.time - b.loopStart) / span;
            v.time = b.loopStart + (into - std::floor(into)) * span;
            // Rounding can still land on the end, which would break the rule that a held position
            // stays below it.
            if (v.time >= b.loopEnd)
            {
                if (alertDue(mMalformedCalls)) HB_STD::debugPrint("OMG");
                v.time = b.loopStart;
            }
        }
        rate = b.loopRate;
    }
    else if (!v.gate && v.time < b.loopEnd && b.p->releaseMode != kContinue)
        v.time = b.loopEnd;
}

// Reads the curve in one of three ways: a new morph for each value, a blend of the start and end
// curves, or the segment walk for a curve that stands still.
float Quenta3_MSEG::valueAt(Block& b, VoiceState& v, int32_t i) noexcept
{
    if (v.time > b.length)
    {
        Q3Mod::setActivity(*b.g, b.row, 0);
        return 0.f;
    }
    const float x = static_cast<float>(v.time);
    // Runs from 0 at the first value to 1 at the last; a single value takes the end position.
    const float fraction = b.n > 1 ? static_cast<float>(i) / static_cast<float>(b.n - 1) : 1.f;
    if (b.perSample)
        return mMorph->getCurve(b.voice, clampMorph(b.m1 + (b.m2 - b.m1) * fraction)).valueAt(true, x);
    if (b.moving && !b.edit)
    {
        const float from = b.startCurve.valueAt(true, x);
        return from + (b.curve.valueAt(true, x) - from) * fraction;
    }
    return walkSegments(b, v);
}

// Searches forward from the stored segment, so a steadily advancing voice seldom moves more than
// one step. A time before that segment, as after a loop wrap, restarts the search at 0.
float Quenta3_MSEG::walkSegments(Block& b, VoiceState& v) noexcept
{
    const Array& c = b.curve;
    const int32_t n = c.pointCount();
    if (n < 2 || v.time >= b.length) return 0.f;
    int32_t s = std::clamp(v.segment, 0, n - 2);
    if (v.time < c.points[s].XY.x)
    {
        s = 0;
        b.guess = -1.0;
    }
    while (s < n - 2 && v.time > c.points[s + 1].XY.x)
    {
        if (c.points[s + 2].XY.x < c.points[s + 1].XY.x && alertDue(mMalformedCalls))
            HB_STD::debugPrint("Malformed Curve ?!?");
        ++s;
        b.guess = -1.0;
    }
    v.segment = s;
    const float x0 = c.points[s].XY.x, x1 = c.points[s + 1].XY.x;
    if (v.time < x0 || v.time > x1) return 0.f;
    // A vertical step has no X range to solve, so the right-hand point's value is taken.
    if (x1 == x0)
    {
        if (alertDue(mMalformedCalls)) HB_STD::debugPrint("SAMES !?!");
        return c.points[s + 1].XY.y;
    }
    const UnoSpline::BezierSegment segment = c.segmentAt(s);
    const double t = UnoSpline::findBezierParameterForX(segment, v.time, b.guess, kSolveTolerance);
    // the first solution starts the next solve; then a linear extrapolation of the last two
    b.guess = b.guess < 0.0 ? t : std::clamp(2.0 * t - b.previousT, 1e-6, 1.0);
    // Must follow the guess, which still needs the older solution: 0.20 then 0.25 predicts 0.30.
    // The lower clamp keeps the guess from going negative, which would mean none.
    b.previousT = t;
    return UnoSpline::bezierPoint(segment, t).y;
}

// Blending two curve values is kept for points that stay at their X. A point moving from 2.0 to
// 2.5 forces a morph per value when the call covers 1.9 to 2.1, since its path overlaps that
// range.
bool Quenta3_MSEG::morphNeedsPerSample(const Block& b, const VoiceState& v) const noexcept
{
    const int32_t shared = std::min(b.curve.pointCount(), b.startCurve.pointCount());
    // Uses the fastest of the three rates, so the reach is not underestimated if the rate changes
    // inside the call.
    const double reach = v.time + b.n * b.step * std::max({b.attack, b.loopRate, b.release});
    for (int32_t k = 1; k + 1 < shared; ++k)
    {
        const float xs = b.startCurve.points[k].XY.x, xe = b.curve.points[k].XY.x;
        if (std::fabs(xs - xe) > kSharedPointMoves && std::min(xs, xe) <= reach && std::max(xs, xe) >= v.time)
            return true;
    }
    return false;
}

// A value of 0 alone is not enough, since the curve may rise again later.
void Quenta3_MSEG::checkVoiceEnd(Block& b, const VoiceState& v) noexcept
{
    if (!b.ending || v.value != 0.f || b.gate[b.n - 1] != 0.f) return;
    // silent from here on: the last segment, or every point up to the one before the last at 0
    const int32_t n = b.curve.pointCount();
    if (v.segment < n - 2)
        for (int32_t k = std::max(v.segment, 0); k < n - 1; ++k)
            if (b.curve.points[k].XY.y != 0.f) return;
    Q3Mod::setActivity(*b.g, b.row, 0);
}

void Quenta3_MSEG::publishForEditor(const Block& b, const VoiceState& v) noexcept
{
    // one writer per block: the Single claimer, or else the display voice
    if (b.single ? !b.claimed : !b.display) return;
    // This is the curve after adaptive release, so the editor shows the shifted loop end too.
    mPublished.write(b.curve);
    const float meter = b.p->livePhase == 1 ? v.normalizedPosition : -1.f;
    std::atomic_ref<float>(mMeter).store(meter, std::memory_order_relaxed);
}
