/*
 * Renders one curve as a 2048-sample wave or as values at given table positions, either along
 * straight chords or by solving the curve's X for its parameter and reading Y there. The public
 * entries handle null pointers and pick the mode; the static renderers refuse unusable curves,
 * then choose a walker or kernel. Exact kernels give each lane its own stretch of the output and
 * solve the lanes together, starting from parameters extrapolated out of earlier solutions.
 * Segment indices only move forward, so positions must ascend. Calls share only the harmonic table
 * and the cached processor level.
 */
#include "Oscillator/Q3O_CurveRender.h"

#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Bezier.h"
#include "Engine/Render/HB_GlobalData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using UnoSpline::Array;
using UnoSpline::BezierSegment;
using UnoSpline::Vec2;

namespace
{

float gHarmonicPositions[Q3O::kTableLength];

// Filled before main; nothing reads the table during static initialisation.
[[maybe_unused]] const bool gHarmonicPositionsFilled = []
{
    // Computed in double and narrowed last: h = 1 gives 0, h = 2 gives 0.1 and h = 1024 gives 1,
    // so an octave takes a tenth of the X axis.
    for (int h = 1; h <= Q3O::kTableLength; ++h)
        gHarmonicPositions[h - 1] = static_cast<float>(std::log2(static_cast<double>(h)) / 10.0);
    return true;
}();

// A curve the renderers can walk: two points or more, finite values, a positive X extent.
bool isRenderable(const Array& curve) noexcept
{
    const int n = curve.pointCount();
    // Comes first because points[0] is read below and the kernels take pointCount() - 2 as their
    // last segment index.
    if (n < 2) return false;
    for (int i = 0; i < n; ++i)
    {
        const Vec2 v[3] = {curve.points[i].XY, curve.points[i].IV, curve.points[i].OV};
        for (const Vec2& p : v)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    const float first = curve.points[0].XY.x;
    float last = first;
    for (int i = 1; i < n; ++i)
        last = std::max(last, curve.points[i].XY.x);
    // A curve whose other points all lie at or left of the first is refused, which keeps
    // chordCount from dividing by a zero extent.
    return last > first;
}

// Runs from the first point to the largest X of all points, which need not be the last point's.
// The curve must have passed isRenderable.
float extentOf(const Array& curve) noexcept
{
    float last = curve.points[0].XY.x;
    for (int i = 1; i < curve.pointCount(); ++i)
        last = std::max(last, curve.points[i].XY.x);
    return last - curve.points[0].XY.x;
}

// ---------------------------------------------------------------------------------------------
// Line renderers

bool isStraight(const Array& curve, int k) noexcept
{
    const Vec2 ov = curve.points[k].OV;
    const Vec2 iv = curve.points[k + 1].IV;
    return ov.x == ov.y && iv.x == iv.y;
}

int chordCount(const Array& curve, int k, float extent, int cap) noexcept
{
    const float dx = curve.points[k + 1].XY.x - curve.points[k].XY.x;
    // One chord per 1/2048 of the extent, rounded, then capped: a segment over 1/100 of the extent
    // gets 20 chords (from 20.48), or 4 under a cap of 4.
    int n = static_cast<int>(std::floor(dx / extent * 2048.0f + 0.5f));
    n = std::min(n, cap);
    // Very narrow segments round to 0 but still need one chord, since walkChords divides by the
    // count.
    if (n <= 0 || isStraight(curve, k)) n = 1;
    return n;
}

float chordValue(Vec2 a, Vec2 b, float x) noexcept
{
    if (b.x == a.x) return b.y;
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

// Walks the chords of every segment over ascending positions; write(i, y) takes each value.
// Returns the number of positions written.
template <class Position, class Write>
int walkChords(const Array& curve, int count, int cap, Position position, Write write) noexcept
{
    const float extent = extentOf(curve);
    int i = 0;
    for (int k = 0; k + 1 < curve.pointCount() && i < count; ++k)
    {
        const Vec2 p0 = curve.points[k].XY;
        const Vec2 p3 = curve.points[k + 1].XY;
        // Passes over segments that end before the next position or have no positive width. A
        // position equal to p3.x enters but is not written, as the inner loop tests strictly
        // below; it is left to a later segment or to the caller's fill.
        if (position(i) > p3.x || !(p0.x < p3.x)) continue;
        const BezierSegment segment = curve.segmentAt(k);
        const int n = chordCount(curve, k, extent, cap);
        const float dt = 1.0f / static_cast<float>(n);
        float t = 0.0f;
        Vec2 from = p0;
        // Takes n + 1 steps for n chords: summing dt may leave t just below 1 after n of them, and
        // the extra step then closes the gap to p3. If t has already reached 1, the extra chord
        // has no length and writes nothing.
        for (int step = 0; step <= n && i < count; ++step)
        {
            t += dt;
            const Vec2 to = t >= 1.0f ? p3 : UnoSpline::bezierPoint(segment, t);
            while (i < count && position(i) < to.x)
            {
                write(i, chordValue(from, to, position(i)));
                ++i;
            }
            from = to;
        }
    }
    return i;
}

// ---------------------------------------------------------------------------------------------
// Exact renderers: a group of lanes solved together

struct Cubic
{
    float a, b, c, d; // ((a t + b) t + c) t + d
};

// Turns the four Bezier values of one axis into powers of t. At t = 0 only d = p0 remains; at t =
// 1 the coefficients add up to p3.
Cubic cubicOf(float p0, float p1, float p2, float p3) noexcept
{
    return {p3 - p0 + 3.0f * (p1 - p2), 3.0f * (p0 - 2.0f * p1 + p2), 3.0f * (p1 - p0), p0};
}

// Each array has one slot per lane, so that loops over L can become vector operations. Lanes have
// their own segment, target and history and share only the iteration count.
template <int L> struct Lanes
{
    Cubic x[L];
    Cubic y[L];
    float target[L]; // X to solve for
    float t[L];
    float previous[L];   // last solution
    float difference[L]; // last solution minus the one before
};

// Starts over from [0, 1] in every lane, dropping Newton's results even where they had converged.
// It relies on X rising with t: a midpoint whose X is below the target becomes the lower bound. It
// returns early only when all lanes are within tolerance at the same halving.
template <int L> [[gnu::always_inline]] inline void bisectLanes(Lanes<L>& s) noexcept
{
    float lo[L], hi[L];
    for (int k = 0; k < L; ++k)
    {
        lo[k] = 0.0f;
        hi[k] = 1.0f;
    }
    for (int h = 0; h < Q3O_CurveRender::kBisectionLimit; ++h)
    {
        bool all = true;
        for (int k = 0; k < L; ++k)
        {
            const float m = 0.5f * (lo[k] + hi[k]);
            const Cubic& c = s.x[k];
            const float f = ((c.a * m + c.b) * m + c.c) * m + c.d - s.target[k];
            s.t[k] = m;
            all = all && std::fabs(f) <= Q3O_CurveRender::kExactTolerance;
            if (f < 0.0f)
                lo[k] = m;
            else
                hi[k] = m;
        }
        if (all) return;
    }
    for (int k = 0; k < L; ++k)
        s.t[k] = 0.5f * (lo[k] + hi[k]);
}

// Newton for all lanes together; a zero slope or a step out of [0, 1] sends the group into
// bisection.
template <int L> [[gnu::always_inline]] inline void solveLanes(Lanes<L>& s) noexcept
{
    // If the limit runs out without a failure, the last t stands: inside [0, 1], but perhaps not
    // within the tolerance.
    for (int iteration = 0; iteration < Q3O_CurveRender::kNewtonLimit; ++iteration)
    {
        bool all = true;
        bool failed = false;
        for (int k = 0; k < L; ++k)
        {
            const Cubic& c = s.x[k];
            const float t = s.t[k];
            const float f = ((c.a * t + c.b) * t + c.c) * t + c.d - s.target[k];
            // A converged lane keeps its t while the others go on.
            if (std::fabs(f) <= Q3O_CurveRender::kExactTolerance) continue;
            all = false;
            const float slope = (3.0f * c.a * t + 2.0f * c.b) * t + c.c;
            const float next = slope != 0.0f ? t - f / slope : t;
            // The range test is negated so that a step that is not a number also counts as failed.
            // The value stored next does not matter then, because bisectLanes ignores it.
            failed = failed || slope == 0.0f || !(next >= 0.0f && next <= 1.0f);
            s.t[k] = next;
        }
        if (all) return;
        if (failed)
        {
            bisectLanes(s);
            return;
        }
    }
}

template <int L> [[gnu::always_inline]] inline float valueOf(const Lanes<L>& s, int k) noexcept
{
    const Cubic& c = s.y[k];
    const float t = s.t[k];
    return ((c.a * t + c.b) * t + c.c) * t + c.d;
}

// After a solve: remember it and extrapolate the next start quadratically.
template <int L> [[gnu::always_inline]] inline void extrapolate(Lanes<L>& s, int k) noexcept
{
    const float t = s.t[k];
    const float d = t - s.previous[k];
    // Adds the last difference plus its change. After solutions 0.10, 0.20 and 0.32, d is 0.12 and
    // the stored difference 0.10, so the next start is 0.32 + 0.24 - 0.10 = 0.46.
    const float next = t + 2.0f * d - s.difference[k];
    s.difference[k] = d;
    s.previous[k] = t;
    // solveLanes checks its steps but not its start, so the start is held in range here.
    s.t[k] = std::clamp(next, 0.0f, 1.0f);
}

template <int L>
[[gnu::always_inline]] inline void loadSegment(Lanes<L>& s, int k, const BezierSegment& seg) noexcept
{
    s.x[k] = cubicOf(seg.P0.x, seg.C1.x, seg.C2.x, seg.P3.x);
    s.y[k] = cubicOf(seg.P0.y, seg.C1.y, seg.C2.y, seg.P3.y);
    // target[k] must be set before the call. The first start is the target's fraction of the
    // segment's width, 0.25 for a target a quarter of the way along.
    const float width = seg.P3.x - seg.P0.x;
    const float start = width != 0.0f ? std::clamp((s.target[k] - seg.P0.x) / width, 0.0f, 1.0f) : 0.0f;
    s.t[k] = start;
    // There is no earlier solution on this segment, so the history acts as if one lay at t = 0;
    // the second start becomes three times the first solution minus this start, clamped.
    s.previous[k] = 0.0f;
    s.difference[k] = start;
}

template <int L>
[[gnu::always_inline]] inline void waveKernel(const Array& curve, float* out, double x0, double step) noexcept
{
    // With 8 lanes a stretch is 256 samples and lane 3 begins at sample 768. Successive solves in
    // a lane are therefore neighbouring samples, which is what makes extrapolation useful.
    constexpr int kChunk = Q3O::kWaveLength / L;
    const int last = curve.pointCount() - 2;
    const float stepF = static_cast<float>(step);
    Lanes<L> s;
    int segment[L];
    float position[L];
    for (int k = 0; k < L; ++k)
    {
        // No real segment has index -1, so the first round loads every lane.
        segment[k] = -1;
        position[k] = static_cast<float>(x0 + static_cast<double>(k * kChunk) * step);
    }
    for (int j = 0; j < kChunk; ++j)
    {
        for (int k = 0; k < L; ++k)
        {
            const int before = segment[k];
            int& seg = segment[k];
            // A position on a joint belongs to the segment that begins there. Several segments can
            // be passed at once, zero-width ones included.
            while (seg < last && position[k] >= curve.points[seg + 1].XY.x)
                ++seg;
            seg = std::max(seg, 0);
            s.target[k] = position[k];
            if (seg != before) loadSegment(s, k, curve.segmentAt(seg));
        }
        solveLanes(s);
        for (int k = 0; k < L; ++k)
        {
            out[k * kChunk + j] = 2.0f * valueOf(s, k) - 1.0f;
            extrapolate(s, k);
            position[k] += stepF;
        }
    }
}

// A zero-width segment solved as a flat one that starts one X unit earlier at its higher Y.
BezierSegment flatSegment(const BezierSegment& seg) noexcept
{
    const float y = std::max(seg.P0.y, seg.P3.y);
    // Control points a third apart make X linear in t: for a step at X 0.5 the segment runs from
    // -0.5 to 0.5 and position 0.5 is met at t = 1.
    const float x0 = seg.P0.x - 1.0f;
    const float x3 = seg.P3.x;
    return {{x0, y}, {x0 + (x3 - x0) / 3.0f, y}, {x0 + 2.0f * (x3 - x0) / 3.0f, y}, {x3, y}};
}

// The segment a table lane sits on for position x, from its current one: the first whose end
// is at or beyond x; at a vertical step met exactly, the higher side.
int tableSegment(const Array& curve, int seg, float x) noexcept
{
    const int last = curve.pointCount() - 2;
    const auto endX = [&](int i) { return curve.points[i + 1].XY.x; };
    // Strictly beyond, unlike the wave kernel: a position equal to a segment's end stays on that
    // segment.
    while (seg < last && x > endX(seg))
        ++seg;
    const int after = seg + 2;
    // With points at X 0, 0.5, 0.5, 1 and Y 0.2, 0.2, 0.8, 0.8, x = 0.5 leaves segment 0 for
    // segment 2 and reads 0.8. A step down fails the last test and stays on the segment ending at
    // the higher point.
    if (x == endX(seg) && after < curve.pointCount() && curve.points[after].XY.x == endX(seg) &&
        curve.points[after].XY.y > curve.points[seg + 1].XY.y)
    {
        // When the step closes the curve, no segment follows it and the limit picks the vertical
        // segment itself, which tableKernel replaces with a flat one.
        seg = std::min(after, last);
        while (seg < last && curve.points[seg].XY.x == curve.points[seg + 1].XY.x)
            ++seg;
        if (curve.points[seg].XY.x > x) HB_STD::debugPrint("Bug 2");
        if (x > endX(seg)) HB_STD::debugPrint("Bug 3");
    }
    return seg;
}

template <int L>
[[gnu::always_inline]] inline void tableKernel(const Array& curve, const float* positions, int count,
                                               float* out) noexcept
{
    // Rounded up so the lanes cover every position: 10 positions in 4 lanes give a stride of 3 and
    // starts at 0, 3, 6 and 9.
    const int stride = (count + L - 1) / L;
    Lanes<L> s;
    int segment[L];
    for (int k = 0; k < L; ++k)
        segment[k] = -1;
    for (int j = 0; j < stride; ++j)
    {
        for (int k = 0; k < L; ++k)
        {
            // Slots past the end solve the last position again and their results are not written;
            // in that example lane 3 repeats index 9 twice.
            const int index = std::min(j + k * stride, count - 1);
            const float x = positions[index];
            const int before = segment[k];
            segment[k] = tableSegment(curve, std::max(before, 0), x);
            s.target[k] = x;
            if (segment[k] == before) continue;
            const BezierSegment seg = curve.segmentAt(segment[k]);
            if (seg.P3.x != seg.P0.x)
            {
                loadSegment(s, k, seg);
                continue;
            }
            loadSegment(s, k, flatSegment(seg));
            s.t[k] = std::clamp(seg.P0.y > seg.P3.y ? seg.P0.y : seg.P3.y, 0.0f, 1.0f);
            // The flat segment is solved at t = 1, so a history already resting there makes the
            // next start 1 as well.
            s.previous[k] = 1.0f;
            s.difference[k] = 0.0f;
        }
        solveLanes(s);
        for (int k = 0; k < L; ++k)
        {
            const int index = j + k * stride;
            if (index < count) out[index] = valueOf(s, k);
            extrapolate(s, k);
        }
    }
}

// --- per-target instances, chosen at run time ---

using WaveFn = void (*)(const Array&, float*, double, double) noexcept;
using TableFn = void (*)(const Array&, const float*, int, float*) noexcept;

// The kernel is force-inlined into each wrapper and so built for that wrapper's instruction set. A
// wrapper may run only where the processor has the set; the selectors below ensure this by capping
// the level at widestLevel().
__attribute__((target("avx512f"))) void wave16(const Array& c, float* out, double x0, double s) noexcept
{
    waveKernel<16>(c, out, x0, s);
}
__attribute__((target("avx2"))) void wave8Avx2(const Array& c, float* out, double x0, double s) noexcept
{
    waveKernel<8>(c, out, x0, s);
}
__attribute__((target("avx"))) void wave8Avx(const Array& c, float* out, double x0, double s) noexcept
{
    waveKernel<8>(c, out, x0, s);
}
void wave4(const Array& c, float* out, double x0, double s) noexcept
{
    waveKernel<4>(c, out, x0, s);
}
__attribute__((target("avx512f"))) void table16(const Array& c, const float* p, int n, float* out) noexcept
{
    tableKernel<16>(c, p, n, out);
}
__attribute__((target("avx2"))) void table8Avx2(const Array& c, const float* p, int n, float* out) noexcept
{
    tableKernel<8>(c, p, n, out);
}
__attribute__((target("avx"))) void table8Avx(const Array& c, const float* p, int n, float* out) noexcept
{
    tableKernel<8>(c, p, n, out);
}
void table4(const Array& c, const float* p, int n, float* out) noexcept
{
    tableKernel<4>(c, p, n, out);
}

int32_t detectWidestLevel() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx2")) return 7;
    if (__builtin_cpu_supports("avx")) return 6;
    return 5;
}

// The level a kernel runs at: 0 stays scalar, anything else at most the widest the processor has;
// 1 to 4 name no vector set and take the widest.
int32_t effectiveLevel(int32_t level) noexcept
{
    const int32_t widest = Q3O_CurveRender::widestLevel();
    if (level == 0) return 0;
    if (level < 5) return widest;
    // Level 8 on a processor whose widest is 7 runs at 7.
    return std::min(level >= 8 ? 8 : level, widest);
}

WaveFn waveKernelFor(int32_t level) noexcept
{
    switch (effectiveLevel(level))
    {
    case 8:
        return wave16;
    case 7:
        return wave8Avx2;
    case 6:
        return wave8Avx;
    case 5:
        return wave4;
    default:
        // Reached for level 0 only; renderWaveExact then takes the scalar path.
        return nullptr;
    }
}

TableFn tableKernelFor(int32_t level) noexcept
{
    // Bypasses effectiveLevel, so a level below 5 finds no kernel here.
    switch (std::min(level >= 8 ? 8 : level, Q3O_CurveRender::widestLevel()))
    {
    case 8:
        return table16;
    case 7:
        return table8Avx2;
    case 6:
        return table8Avx;
    case 5:
        return table4;
    default:
        return nullptr;
    }
}

void renderWaveScalar(const Array& curve, float* out, double x0, double step) noexcept
{
    const int last = curve.pointCount() - 2;
    int seg = -1;
    BezierSegment segment{};
    double x = x0;
    float t = 0.0f, t1 = 0.0f;
    bool fresh = true;
    for (int i = 0; i < Q3O::kWaveLength; ++i, x += step)
    {
        const int before = seg;
        while (seg < last && x >= curve.points[seg + 1].XY.x)
            ++seg;
        seg = std::max(seg, 0);
        if (seg != before)
        {
            segment = curve.segmentAt(seg);
            fresh = true;
        }
        // Continues in a straight line from two solutions: 0.30 after 0.20 gives 0.40. Parameters
        // of the previous segment mean nothing on a new one, so -1 is passed there instead.
        const float guess = fresh ? -1.0f : std::clamp(2.0f * t - t1, 0.0f, 1.0f);
        // Must follow the guess, which still needs the older value.
        t1 = fresh ? 0.0f : t;
        t = UnoSpline::findBezierParameterForXLimited(segment, nullptr, nullptr,
                                                      Q3O_CurveRender::kNewtonLimit, static_cast<float>(x),
                                                      guess, Q3O_CurveRender::kExactTolerance);
        if (t < 0.0f) HB_STD::debugPrint("t < 0.f %.5f", t);
        fresh = false;
        out[i] = 2.0f * static_cast<float>(UnoSpline::bezierPoint(segment, t).y) - 1.0f;
    }
}

void renderTableScalar(const Array& curve, const float* positions, int count, float* out) noexcept
{
    const int n = curve.pointCount();
    const int last = n - 2;
    const float extent = extentOf(curve);
    int seg = 0;
    BezierSegment segment = curve.segmentAt(0);
    int solved = 0; // solutions on the current segment
    float t = 0.0f, t1 = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float x = positions[i];
        // Positions ascend, so once one reaches the extent the rest do too, and all take the last
        // point's Y without a solve.
        if (x >= extent)
        {
            for (int j = i; j < count; ++j)
                out[j] = curve.points[n - 1].XY.y;
            return;
        }
        const int before = seg;
        while (seg < last && x >= curve.points[seg + 1].XY.x)
            ++seg;
        if (seg != before)
        {
            segment = curve.segmentAt(seg);
            solved = 0;
        }
        // After a single solution t1 still belongs to the segment before, so t alone is the start;
        // extrapolation begins with the third solve.
        const float guess = solved == 0 ? -1.0f : (solved == 1 ? t : std::clamp(2.0f * t - t1, 0.0f, 1.0f));
        t1 = t;
        t = UnoSpline::findBezierParameterForXLimited(segment, nullptr, nullptr,
                                                      Q3O_CurveRender::kNewtonLimit, x, guess,
                                                      Q3O_CurveRender::kScalarTableTolerance);
        if (t < 0.0f) HB_STD::debugPrint("t < 0.f %.5f", t);
        ++solved;
        out[i] = static_cast<float>(UnoSpline::bezierPoint(segment, t).y);
    }
}

} // namespace

const float (&Q3O::harmonicPositions)[Q3O::kTableLength] = gHarmonicPositions;

// ---------------------------------------------------------------------------------------------

int32_t Q3O_CurveRender::widestLevel() noexcept
{
    // Detected on the first call and kept; the language runs this initialisation once even if
    // threads arrive together.
    static const int32_t widest = detectWidestLevel();
    return widest;
}

int Q3O_CurveRender::waveLanesForLevel(int32_t level) noexcept
{
    // Must agree with waveKernelFor, where levels 7 and 6 both run 8 lanes.
    switch (effectiveLevel(level))
    {
    case 8:
        return 16;
    case 7:
    case 6:
        return 8;
    case 5:
        return 4;
    default:
        return 1;
    }
}

void Q3O_CurveRender::attach(const void* source, globalData* g) noexcept
{
    // Only the pointer is kept, so the curve must outlive the renders. The cast cannot check that
    // source really is an Array.
    curve = static_cast<const Array*>(source);
    globals = g;
}

void Q3O_CurveRender::renderWave(int32_t, float* out, float) noexcept
{
    if (out == nullptr) return;
    if (curve == nullptr)
    {
        std::fill_n(out, Q3O::kWaveLength, 0.0f);
        return;
    }
    // Any mode value other than the two line modes renders exactly, at the widest level when no
    // globals are attached.
    if (mode == FineLines)
        renderWaveLines(*curve, out, 64);
    else if (mode == CoarseLines)
        renderWaveLines(*curve, out, 4);
    else
        renderWaveExact(*curve, out, globals != nullptr ? globals->instructionSet : widestLevel());
}

void Q3O_CurveRender::renderSpectrum(int32_t, float* out, float) noexcept
{
    if (out == nullptr) return;
    if (curve == nullptr)
    {
        std::fill_n(out, Q3O::kTableLength, 0.0f);
        return;
    }
    float positions[Q3O::kTableLength];
    std::memcpy(positions, Q3O::harmonicPositions, sizeof(positions));
    // Gain 1 and offset 0 keep Y as it is; tables are not mapped to 2y - 1 as waves are.
    if (mode == FineLines)
        renderSpectrumLines(*curve, positions, Q3O::kTableLength, out, 64, 1.0f, 0.0f);
    else if (mode == CoarseLines)
        renderSpectrumLines(*curve, positions, Q3O::kTableLength, out, 4, 1.0f, 0.0f);
    else
        renderSpectrumExact(*curve, positions, Q3O::kTableLength, out,
                            globals != nullptr ? globals->instructionSet : widestLevel());
}

void Q3O_CurveRender::renderWaveLines(const Array& curve, float* out, int chordCap) noexcept
{
    if (!isRenderable(curve))
    {
        std::fill_n(out, Q3O::kWaveLength, 0.0f);
        return;
    }
    // absolute positions i / 2047, accumulated in single precision
    float positions[Q3O::kWaveLength];
    float x = 0.0f;
    for (float& p : positions)
    {
        p = x;
        x += 1.0f / 2047.0f;
    }
    const int written = walkChords(
        curve, Q3O::kWaveLength, chordCap, [&](int i) { return positions[i]; },
        [&](int i, float y) { out[i] = 2.0f * y - 1.0f; });
    // The walk writes only positions below the end X, so the remaining samples hold the last
    // value. With nothing written, out[written - 1] would lie before the buffer.
    if (written == 0)
        std::fill_n(out, Q3O::kWaveLength, 0.0f);
    else
        std::fill(out + written, out + Q3O::kWaveLength, out[written - 1]);
}

void Q3O_CurveRender::renderSpectrumLines(const Array& curve, const float* positions, int count, float* out,
                                          int chordCap, float gain, float offset) noexcept
{
    if (count <= 0) return;
    if (!isRenderable(curve))
    {
        std::fill_n(out, count, 0.0f);
        return;
    }
    const int written = walkChords(
        curve, count, chordCap, [&](int i) { return positions[i]; },
        [&](int i, float y) { out[i] = gain * y + offset; });
    if (written == 0)
        std::fill_n(out, count, 0.0f);
    else
        std::fill(out + written, out + count, out[written - 1]);
}

void Q3O_CurveRender::renderWaveExact(const Array& curve, float* out, int32_t level) noexcept
{
    if (!isRenderable(curve))
    {
        std::fill_n(out, Q3O::kWaveLength, 0.0f);
        return;
    }
    const double x0 = curve.points[0].XY.x;
    // Divides by 2048, not 2047 as the line renderer does: over an extent of 1 the last sample
    // sits at 2047/2048, one step short of the end.
    const double step = static_cast<double>(extentOf(curve)) / Q3O::kWaveLength;
    if (WaveFn kernel = waveKernelFor(level))
        kernel(curve, out, x0, step);
    else
        renderWaveScalar(curve, out, x0, step);
}

void Q3O_CurveRender::renderSpectrumExact(const Array& curve, const float* positions, int count, float* out,
                                          int32_t level) noexcept
{
    // tableKernel reads positions[count - 1], so it needs at least one position.
    if (count <= 0) return;
    if (!isRenderable(curve))
    {
        std::fill_n(out, count, 0.0f);
        return;
    }
    // Levels below 5, 1 to 4 as well as 0, go to the scalar renderer.
    if (TableFn kernel = level >= 5 ? tableKernelFor(level) : nullptr)
    {
        kernel(curve, positions, count, out);
        return;
    }
    HB_STD::debugPrint("skalar?");
    renderTableScalar(curve, positions, count, out);
}
