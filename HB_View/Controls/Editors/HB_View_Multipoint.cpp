/*
 * Holds 16 waves, draws them and sends edits back out through ports. A wave exists in two forms: a
 * curve through control points, or a row of samples, and display mode 2 makes the sample form the
 * one that is drawn, rendered and edited. Blocks arriving at the ports are copied into mPoints or
 * mSamples; the wave operations change that store and send the whole block out again. Curves are
 * evaluated one segment at a time: the segment's ends and neighbours are gathered first, then
 * blended by one cubic. Painting, the render buffer and the peaks all start from the same two
 * stores, and an attached strip is told when its outlines or selection go out of date.
 */
#include "Controls/Editors/HB_View_Multipoint.h"

#include "Controls/Editors/HB_View_MultiOrder.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{

// Looked up by colour slot number, so the order of the names has to follow the kColour constants.
const HB_Name32 kMultipointColourNames[HB_View_Multipoint::kNumColourSlots] = {
    "Background", "Border", "Dot", "Line", "Text", "SelectDot", "MorphCurve", "Curve Fill"};
const HB_Name32 kMultipointGraphicNames[] = {"Background"};
const int32_t kMultipointCurveKinds[] = {0x204};
const int32_t kWavetableKinds[] = {0x404};
const int32_t kMultipointSelectKinds[] = {HB_ViewControl::kKindFloat};
const int32_t kMultipointModeKinds[] = {HB_ViewControl::kKindInt};
const HB_PortDescriptor kMultipointPorts[HB_View_Multipoint::kNumPorts] = {{0, "Curve", 1, kMultipointCurveKinds},
                                                                 {1, "Wavetables", 1, kWavetableKinds},
                                                                 {2, "Select", 1, kMultipointSelectKinds},
                                                                 {3, "Mode", 1, kMultipointModeKinds}};
const HB_Name32 kMultipointDotShapeNames[] = {"square", "circle", ""};

// One buffer for all editors. renderWave overwrites it and getWavePeaks hands out a pointer to it,
// so a result lasts only until the next call on any instance.
float gRenderBuffer[HB_View_Multipoint::kRenderSize];

} // namespace

HB_ViewControl* HB_View_Multipoint::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Multipoint(viewMan, bounds);
}

// All waves start with the same four points, so blending between two untouched waves changes
// neither positions nor values.
HB_View_Multipoint::HB_View_Multipoint(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("MultiPoint");
    setup(0, kNumPorts, kMultipointPorts, 0, nullptr, kNumColourSlots, kMultipointColourNames, 1, kMultipointGraphicNames, false);
    mPoints.pointCount = 4;
    const float positions[4] = {0.f, 0.1f, 0.5f, 0.9f};
    const float values[4] = {0.f, 0.5f, 0.f, -0.5f};
    for (auto w = 0; w < kNumWaves; ++w)
        for (int i = 0; i < 4; ++i)
        {
            mPoints.pointPos[w][i] = positions[i];
            mPoints.pointValue[w][i] = values[i];
        }
}

HB_View_Multipoint::~HB_View_Multipoint()
{
    // The strip keeps a bare pointer to this editor; without this call it would be left pointing
    // at a destroyed object.
    if (mStrip) mStrip->clientGone(this);
}

// Fills three entries of d, which must have room for them. The entries point straight at members
// of this object and are therefore valid only as long as it lives.
int HB_View_Multipoint::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    d[0] = {kFloat, "line width", nullptr, &mLineWidth, 1.f, 10.f, 1.f, 0.1f};
    d[1] = {kFloat, "dot size", nullptr, &mDotSize, 3.f, 10.f, 5.f, 0.1f};
    d[2] = {kInteger, "dot shape", kMultipointDotShapeNames, &mDotShape, 0.f, 1.f, 0.f, 1.f};
    return 3;
}

// Leaves a margin of 5 units on every side, so bounds 200 wide give 190 for the curve. A dot of
// size 10 centred on the edge of this area still lies within the bounds.
HB_Rect HB_View_Multipoint::getInnerRect() const
{
    const HB_Rect& b = getBounds();
    return {b.x + 5.f, b.y + 5.f, b.w - 10.f, b.h - 10.f};
}

// --- ports ---

void HB_View_Multipoint::setParameterValue(int i, const void* value)
{
    if (i == kPortCurve || i == kPortWavetables)
    {
        HB_ViewControl::setParameterValue(i, value);
        void* store = i == kPortCurve ? static_cast<void*>(&mPoints) : static_cast<void*>(&mSamples);
        // The send methods pass the store itself as the value. When that same address arrives here
        // there is nothing to copy, and memcpy must not be given overlapping blocks.
        if (value == store) return;
        const HB_parameter* p = getParamInfo(i);
        if (!value || !p)
        {
            std::printf("HB_View_Multipoint::setParameterValue ( int inNumPort, void* inValue ) value NULL\n");
            return;
        }
        // For the two block ports maxValue carries the size of the block in bytes, not a limit on
        // a number.
        const auto bytes = static_cast<int>(p->maxValue);
        if (i == kPortWavetables && bytes != static_cast<int>(sizeof mSamples))
            std::printf("oops... Wavevalues size is %d\n", bytes);
        const int limit = i == kPortCurve ? static_cast<int>(sizeof mPoints) : static_cast<int>(sizeof mSamples);
        // The clamp keeps the copy inside the store whatever size is announced. A shorter block
        // replaces only the front of the store and leaves the rest as it was.
        std::memcpy(store, value, static_cast<size_t>(std::clamp(bytes, 0, limit)));
        refreshStrip();
        return;
    }
    if (i == kPortSelect)
    {
        HB_ViewControl::setParameterValue(i, value);
        const HB_parameter* p = getParamInfo(i);
        if (!p || !value) return;
        float v;
        std::memcpy(&v, value, sizeof v);
        // Keeps the fraction, which draw uses for the morph curve. With a minValue of 1, an
        // incoming 4.6 gives offset 3.6: wave 4 becomes current, while the morph lies 0.6 of the
        // way from wave 3 to wave 4. A value that is not finite counts as offset 0.
        mSelectOffset = std::isfinite(v) ? v - p->minValue : 0.f;
        // Clamped before the conversion, since converting an out-of-range float to an integer is
        // undefined. The limits lie one step outside the waves, so -1 and 16 differ from any
        // current wave and end up as 0 and 15 below.
        const auto rounded = static_cast<int32_t>(std::clamp(std::round(mSelectOffset), -1.f, 16.f));
        if (rounded != mCurrentWave)
        {
            mCurrentWave = std::clamp(rounded, 0, kNumWaves - 1);
            if (mStrip) mStrip->setSlotCount(mCurrentWave);
        }
        invalidate();
        return;
    }
    if (i != kPortMode || !value) return;
    float v;
    std::memcpy(&v, value, sizeof v);
    // Adding 0.1 before truncation absorbs small errors: 0.95 becomes 1.05 and still reads as 1.
    const float shifted = std::isfinite(v) ? std::clamp(v + 0.1f, -10.f, 10.f) : 0.f;
    const auto k = static_cast<int32_t>(shifted) - 1;
    // Value 1 gives mode 1, values 2 and 3 give mode 2, and everything else gives mode 0. Mode 0
    // is the cyclic one, in which the curve closes onto its first point.
    const int32_t mode = k == 0 ? 1 : (k == 1 || k == 2) ? 2 : 0;
    if (mode == mDisplayMode) return;
    mDisplayMode = mode;
    // The outlines depend on the mode as well as on the data, so every box has to be redone.
    refreshStrip();
    invalidate();
}

void HB_View_Multipoint::sendPoints()
{
    setAndSendParameterValue(kPortCurve, &mPoints);
    invalidate();
}

void HB_View_Multipoint::sendSamples()
{
    setAndSendParameterValue(kPortWavetables, &mSamples);
    invalidate();
}

// Marks all boxes, because an incoming block or a new mode can change any wave.
void HB_View_Multipoint::refreshStrip()
{
    if (!mStrip) return;
    for (int32_t w = 0; w < kNumWaves; ++w) mStrip->activateSlot(w);
}

// --- wave operations ---

void HB_View_Multipoint::selectWave(int32_t wave)
{
    // Set before sending: if the value comes back through setParameterValue it rounds to the same
    // wave, and the strip is not notified a second time.
    mCurrentWave = std::clamp(wave, 0, kNumWaves - 1);
    if (const HB_parameter* p = getParamInfo(kPortSelect))
    {
        // The inverse of the subtraction in setParameterValue: with a minValue of 1, wave 4 is
        // sent as 5.
        const float value = static_cast<float>(mCurrentWave) + p->minValue;
        setAndSendParameterValue(kPortSelect, &value);
    }
    invalidate();
}

// Moves one wave and shifts those in between, so no wave is lost. Indices out of range, or equal,
// do nothing and send nothing.
void HB_View_Multipoint::moveWave(int32_t from, int32_t to)
{
    if (from < 0 || from >= kNumWaves || to < 0 || to >= kNumWaves || from == to) return;
    // the row at from lands at to; the rows between move one place towards from
    auto rotate = [&](auto& rows) {
        // The row type is an array, which cannot be assigned, hence the memcpy calls.
        std::remove_cvref_t<decltype(rows[0])> row;
        std::memcpy(&row, &rows[from], sizeof row);
        const int32_t step = from < to ? 1 : -1;
        // Moving 2 to 5 puts row 3 into 2, 4 into 3 and 5 into 4; the saved row 2 then goes into
        // 5. Walking from the source towards the target means each row is read before it is
        // overwritten.
        for (int32_t k = from; k != to; k += step) std::memcpy(&rows[k], &rows[k + step], sizeof row);
        std::memcpy(&rows[to], &row, sizeof row);
    };
    if (mDisplayMode == 2)
    {
        rotate(mSamples.samples);
        sendSamples();
        return;
    }
    // The four tables describe the same points and must be rotated together, or positions would be
    // paired with another wave's values.
    rotate(mPoints.pointPos);
    rotate(mPoints.pointValue);
    rotate(mPoints.smoothIn);
    rotate(mPoints.smoothOut);
    sendPoints();
}

// Overwrites the target wave in the form the current mode edits; the other form stays untouched.
void HB_View_Multipoint::copyWave(int32_t from, int32_t to)
{
    if (from == to || from < 0 || from >= kNumWaves || to < 0 || to >= kNumWaves) return;
    if (mDisplayMode == 2)
    {
        std::memcpy(mSamples.samples[to], mSamples.samples[from], sizeof mSamples.samples[0]);
        sendSamples();
        return;
    }
    // The point count is one number for all waves, so copying the rows is enough.
    for (auto* rows : {&mPoints.pointPos, &mPoints.pointValue, &mPoints.smoothIn, &mPoints.smoothOut})
        std::memcpy((*rows)[to], (*rows)[from], sizeof (*rows)[0]);
    sendPoints();
}

// Replaces the waves strictly between a and b with a linear blend and leaves the two ends alone.
// The arguments may come in either order and are clamped to existing waves.
void HB_View_Multipoint::interpolateWaves(int32_t a, int32_t b)
{
    const int32_t lo = std::clamp(std::min(a, b), 0, kNumWaves - 1), hi = std::clamp(std::max(a, b), 0, kNumWaves - 1);
    // Neighbouring or equal waves have nothing between them.
    if (hi - lo < 2) return;
    auto blend = [&](auto& rows, int width) {
        for (int32_t k = lo + 1; k < hi; ++k)
        {
            // For waves 2 and 6 the factors are 0.25, 0.5 and 0.75 for waves 3, 4 and 5.
            const float f = static_cast<float>(k - lo) / static_cast<float>(hi - lo);
            for (int e = 0; e < width; ++e) rows[k][e] = rows[lo][e] + (rows[hi][e] - rows[lo][e]) * f;
        }
    };
    if (mDisplayMode == 2)
    {
        blend(mSamples.samples, kNumSamples);
        sendSamples();
        return;
    }
    blend(mPoints.pointPos, kMaxPoints);
    blend(mPoints.pointValue, kMaxPoints);
    blend(mPoints.smoothIn, kMaxPoints);
    blend(mPoints.smoothOut, kMaxPoints);
    sendPoints();
}

// Stores a borrowed pointer and brings the new strip to the current wave at once. Null detaches
// the strip.
void HB_View_Multipoint::setMultiOrder(HB_View_MultiOrder* strip)
{
    mStrip = strip;
    if (mStrip) mStrip->setSlotCount(mCurrentWave);
}

// --- the wave curve ---

HB_View_Multipoint::SegmentEnds HB_View_Multipoint::segmentEnds(int32_t i, const float (&pos)[kMaxPoints],
                                                                const float (&val)[kMaxPoints],
                                                                const float (&in)[kMaxPoints],
                                                                const float (&out)[kMaxPoints]) const
{
    const int32_t c = count();
    const bool cyclic = mDisplayMode == 0;
    SegmentEnds e{};
    e.x0 = pos[i];
    e.a = val[i];
    const bool last = i == c - 1;
    e.x1 = last ? 1.f : pos[i + 1];
    e.b = last ? (cyclic ? val[0] : 1.f) : val[i + 1];
    // The first segment has no point before it: cyclic mode takes the last point's value, the
    // other modes repeat the start value.
    e.p = i == 0 ? (cyclic ? val[c - 1] : e.a) : val[i - 1];
    if (last)
        e.n = cyclic ? val[c > 1 ? 1 : 0] : 1.f;
    else if (i == c - 2)
        e.n = cyclic ? val[0] : 1.f;
    else
        e.n = val[i + 2];
    e.so = out[i];
    // The closing end shares the incoming smoothing of point 0, as no point is stored at x = 1.
    e.si = last ? in[0] : in[i + 1];
    return e;
}

namespace
{

// Cubic from a at t = 0 to b at t = 1, where so and si set how far the outer neighbours p and n
// bend the slopes. At 0 both slopes equal b - a and the result is a straight line. At one third A
// becomes p and B becomes n, giving the Catmull-Rom slopes (b - p) / 2 and (n - a) / 2.
float hermite(float a, float b, float p, float n, float so, float si, float t)
{
    const float A = (2.f * a - b) + 3.f * so * (p - (2.f * a - b));
    const float B = (2.f * b - a) + 3.f * si * (n - (2.f * b - a));
    const float m0 = (b - A) / 2.f, m1 = (B - a) / 2.f;
    return a + m0 * t + (3.f * (b - a) - 2.f * m0 - m1) * t * t + (m0 + m1 - 2.f * (b - a)) * t * t * t;
}

} // namespace

void HB_View_Multipoint::morphedWave(int32_t v, float f, float (&pos)[kMaxPoints], float (&val)[kMaxPoints],
                                     float (&in)[kMaxPoints], float (&out)[kMaxPoints]) const
{
    // Wave 15 blends towards wave 0. With f = 0 the result is wave v itself, which is how the
    // current wave is fetched for drawing.
    const int32_t w0 = std::clamp(v, 0, kNumWaves - 1), w1 = (w0 + 1) % kNumWaves;
    for (int e = 0; e < kMaxPoints; ++e)
    {
        pos[e] = mPoints.pointPos[w0][e] + (mPoints.pointPos[w1][e] - mPoints.pointPos[w0][e]) * f;
        val[e] = mPoints.pointValue[w0][e] + (mPoints.pointValue[w1][e] - mPoints.pointValue[w0][e]) * f;
        in[e] = mPoints.smoothIn[w0][e] + (mPoints.smoothIn[w1][e] - mPoints.smoothIn[w0][e]) * f;
        out[e] = mPoints.smoothOut[w0][e] + (mPoints.smoothOut[w1][e] - mPoints.smoothOut[w0][e]) * f;
    }
}

// Writes the segment as a thinned pixel path and returns the number of points. It relies on
// mInner, which draw sets beforehand.
int HB_View_Multipoint::sampleSegment(int32_t i, int32_t v, float f, int maxPoints, vecT<float>* out) const
{
    float pos[kMaxPoints], val[kMaxPoints], in[kMaxPoints], so[kMaxPoints];
    morphedWave(v, f, pos, val, in, so);
    const SegmentEnds e = segmentEnds(i, pos, val, in, so);
    auto pixel = [&](float x, float y) {
        // Point values grow downwards: -1 lies on the top edge and +1 on the bottom edge.
        return vecT<float>{mInner.x + 0.5f + x * mInner.w, mInner.y + (y + 1.f) * mInner.h / 2.f};
    };
    const vecT<float> p0 = pixel(e.x0, e.a), p1 = pixel(e.x1, e.b);
    // Skips segments shorter than about 0.32 pixels, the root of 0.1.
    if ((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y) < 0.1f) return 0;
    vecT<float> points[32];
    for (int k = 0; k < 32; ++k)
    {
        const float t = static_cast<float>(k) / 31.f;
        points[k] = pixel(e.x0 + (e.x1 - e.x0) * t, hermite(e.a, e.b, e.p, e.n, e.so, e.si, t));
    }
    const int reduced = optimizePath(points, 32, 0.5f, 0.2f);
    if (reduced < maxPoints)
    {
        std::copy(points, points + reduced, out);
        return reduced;
    }
    if (maxPoints < 1 || reduced < 1) return 0;
    // When the path does not fit, only its end point is kept, so a caller joining segments still
    // continues from the right place.
    out[0] = points[reduced - 1];
    return 1;
}

// Reads the stored points of one wave directly, without morphing. A b at or past the point count
// stands for the end at x = 1. The wave and a are used as indices unchecked, so the caller must
// pass valid ones.
float HB_View_Multipoint::evaluateSegment(int32_t a, int32_t b, int32_t wave, float x) const
{
    const int32_t c = count();
    const auto& pos = mPoints.pointPos[wave];
    const auto& val = mPoints.pointValue[wave];
    const bool cyclic = mDisplayMode == 0;
    const float xa = pos[a], va = val[a];
    float xb, vb, n;
    if (b >= c)
    {
        xb = 1.f;
        vb = cyclic ? val[0] : 0.f;
        n = cyclic ? val[c > 1 ? 1 : 0] : 0.f;
    }
    else
    {
        xb = pos[b];
        vb = val[b];
        n = b == c - 1 ? (cyclic ? val[0] : 0.f) : val[b + 1];
    }
    const float p = a == 0 ? (cyclic ? val[c - 1] : va) : val[a - 1];
    const float si = b >= c ? mPoints.smoothIn[wave][0] : mPoints.smoothIn[wave][b];
    // Two points at the same position would divide by zero; the middle of the segment is used
    // instead.
    const float t = xb != xa ? (x - xa) / (xb - xa) : 0.5f;
    return hermite(va, vb, p, n, mPoints.smoothOut[wave][a], si, t);
}

// --- render and peaks ---

namespace
{

// Stored points come from host state and presets: a position far out of range or NaN ends its
// segment at the buffer's edge or where it starts, never through an out-of-range conversion.
int segmentEnd(float at, int start)
{
    // NaN fails both comparisons and yields start. So does a position before start, which makes
    // that segment empty instead of running backwards.
    if (at >= static_cast<float>(HB_View_Multipoint::kRenderSize)) return HB_View_Multipoint::kRenderSize;
    return at > static_cast<float>(start) ? static_cast<int>(at) : start;
}

} // namespace

void HB_View_Multipoint::renderWave(int32_t wave)
{
    wave = std::clamp(wave, 0, kNumWaves - 1);
    if (mDisplayMode == 2)
    {
        for (int k = 0; k < kRenderSize; ++k)
            gRenderBuffer[k] = mSamples.samples[wave][static_cast<int>(static_cast<float>(k) / 256.f * 127.f)];
        return;
    }
    const int32_t c = count();
    if (c < 1) return;
    const auto& pos = mPoints.pointPos[wave];
    int start = 0;
    for (int32_t i = 0; i < c; ++i)
    {
        // The first segment begins at 0 whatever the position of point 0, and the last runs to the
        // end, so the segments cover the buffer without gaps. Points at 0, 0.1, 0.5 and 0.9 put
        // the boundaries at 25, 128 and 230.
        const int end = i == c - 1 ? kRenderSize : segmentEnd(256.f * pos[i + 1], start);
        const SegmentEnds e = segmentEnds(i, mPoints.pointPos[wave], mPoints.pointValue[wave], mPoints.smoothIn[wave],
                                          mPoints.smoothOut[wave]);
        const int length = end - start;
        // An empty segment skips this loop, so the division never sees a length of 0.
        for (int m = 0; m < length; ++m)
            gRenderBuffer[start + m] =
                -hermite(e.a, e.b, e.p, e.n, e.so, e.si, static_cast<float>(m) / static_cast<float>(length));
        start = end;
    }
}

// Reduces the wave to n values, one for each equal stretch of the buffer. With n at 0 or below the
// full rendered wave is returned. The caller must use or copy the result before the next render.
const float* HB_View_Multipoint::getWavePeaks(int32_t wave, int32_t n)
{
    renderWave(wave);
    if (n <= 0) return gRenderBuffer;
    n = std::min(n, kRenderSize);
    const float step = 256.f / static_cast<float>(n);
    float peaks[kRenderSize];
    int start = 0;
    float accumulated = 0.f;
    for (int32_t j = 0; j < n; ++j)
    {
        accumulated += step;
        // For n = 20 the step is 12.8, so the stretches end at 12, 25, 38 and so on. Summing in
        // floating point spreads the remainder, and the clamp keeps rounding from passing the
        // buffer's end.
        const int end = std::clamp(static_cast<int>(accumulated), start, kRenderSize);
        float peak = 0.f;
        for (int k = start; k < end; ++k)
            if (std::fabs(gRenderBuffer[k]) > std::fabs(peak)) peak = gRenderBuffer[k];
        peaks[j] = peak;
        start = end;
    }
    std::copy(peaks, peaks + n, gRenderBuffer);
    return gRenderBuffer;
}

// --- drawing ---

bool HB_View_Multipoint::useColour(HB_Context* context, int slot)
{
    HB_Colour* colour = getColour(slot);
    if (colour) context->setColour(colour);
    return colour != nullptr;
}

// An index equal to the point count gives the closing dot at x = 1, which has no stored point of
// its own.
vecT<float> HB_View_Multipoint::dotPosition(int32_t i) const
{
    const HB_Rect inner = getInnerRect();
    const int32_t c = count();
    float x, v;
    if (i >= c)
    {
        x = 1.f;
        v = mDisplayMode == 0 ? mPoints.pointValue[mCurrentWave][0] : 1.f;
    }
    else
    {
        x = mPoints.pointPos[mCurrentWave][i];
        v = mPoints.pointValue[mCurrentWave][i];
    }
    return {inner.x + x * inner.w, inner.y + (v + 1.f) * inner.h / 2.f};
}

void HB_View_Multipoint::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // The drag is brought up to date before anything is painted. Adding the mouse's travel since
    // the press to the original point avoids accumulating errors: a point at 40 with the mouse
    // gone from 100 to 130 goes to 70.
    if (mDragging && !mRubberBand)
    {
        HB_ViewMan* viewMan = getViewMan();
        const vecT<float> now = viewMan ? viewMan->getMouseLocation() : mPressMouseLocation;
        dragTo({mPressPointCopy.x + now.x - mPressMouseLocation.x, mPressPointCopy.y + now.y - mPressMouseLocation.y},
               false);
    }
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(b);
    // Must precede the curve and sample drawing, which take their pixel mapping from mInner.
    mInner = getInnerRect();
    if (HB_Graphic* background = getGraphic(0))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    else
    {
        if (useColour(context, kColourBackground)) context->fillRect(b);
        if (useColour(context, kColourBorder)) context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
    if (useColour(context, kColourText))
    {
        char label[32];
        HB_STD::sprintv(label, "Wave %d", mCurrentWave + 1);
        context->setFontSize(32.f);
        context->drawText(label, mInner, 1, 2);
    }
    // Staying just below 16 keeps v at 15 or less. An offset of 3.6 splits into v = 3 and f = 0.6.
    const float offset = std::clamp(mSelectOffset, 0.f, 15.999f);
    const auto v = static_cast<int32_t>(offset);
    const float f = offset - static_cast<float>(v);
    if (mDisplayMode == 2)
        drawSamples(context, v, f);
    else
        drawCurves(context, v, f);
    if (mRubberBand)
    {
        useColour(context, kColourSelectDot);
        context->strokeRect(mDragRect, 1.f);
    }
    context->restoreState();
}

void HB_View_Multipoint::drawCurves(HB_Context* context, int32_t v, float f)
{
    const int32_t c = count();
    if (c < 1) return;
    if (useColour(context, kColourCurveFill))
    {
        vecT<float> fill[1024];
        // Entry 0 is reserved for the starting corner on the centre line. The limit passed to
        // sampleSegment keeps k at 1023 or below, which leaves room for the closing corner.
        int k = 1;
        for (int32_t i = 0; i < c && k < 1023; ++i)
            k += sampleSegment(i, mCurrentWave, 0.f, 1023 - k, fill + k);
        // At least two curve points are needed to enclose an area.
        if (k > 2)
        {
            const float centre = mInner.y + mInner.h / 2.f;
            fill[0] = {fill[1].x, centre};
            fill[k] = {fill[k - 1].x, centre};
            context->fillPath(fill, k + 1, nullptr);
        }
    }
    // The morph curve follows the fractional selection and is drawn before the line and dots of
    // the current wave, so those stay on top.
    useColour(context, kColourMorphCurve);
    for (int32_t i = 0; i < c; ++i)
    {
        float pos[kMaxPoints], val[kMaxPoints], in[kMaxPoints], out[kMaxPoints];
        morphedWave(v, f, pos, val, in, out);
        const SegmentEnds e = segmentEnds(i, pos, val, in, out);
        auto pixel = [&](float t) {
            return vecT<float>{mInner.x + 0.5f + (e.x0 + (e.x1 - e.x0) * t) * mInner.w,
                               mInner.y + (hermite(e.a, e.b, e.p, e.n, e.so, e.si, t) + 1.f) * mInner.h / 2.f};
        };
        vecT<float> previous = pixel(0.f);
        for (int s = 1; s <= 10; ++s)
        {
            const vecT<float> next = pixel(static_cast<float>(s) * 0.1f);
            context->drawLine(previous, next, 1.f);
            previous = next;
        }
    }
    for (int32_t i = 0; i < c; ++i)
    {
        vecT<float> points[100];
        int n = sampleSegment(i, mCurrentWave, 0.f, 100, points);
        if (n < 2) continue;
        useColour(context, kColourLine);
        n = optimizePath(points, n, 0.5f, 0.2f);
        if (n >= 2) context->strokePath(points, n, false, mLineWidth);
    }
    for (int32_t i = 0; i <= c; ++i)
    {
        useColour(context, kColourDot);
        // The closing dot at i = c shows the selection of point 0. Without a select colour the dot
        // keeps the normal one.
        if (mSelected[i < c ? i : 0]) useColour(context, kColourSelectDot);
        const vecT<float> centre = dotPosition(i);
        if (mDotShape == 1)
            context->fillCircle(centre, mDotSize / 2.f);
        else
            context->fillRect({centre.x - mDotSize / 2.f, centre.y - mDotSize / 2.f, mDotSize, mDotSize});
    }
}

void HB_View_Multipoint::drawSamples(HB_Context* context, int32_t v, float f)
{
    const int32_t w0 = std::clamp(v, 0, kNumWaves - 1);
    // The last wave has no successor here, so the blend leaves it unchanged.
    const int32_t w1 = w0 == kNumWaves - 1 ? w0 : w0 + 1;
    const float mid = mInner.y + mInner.h / 2.f;
    // Dividing by 127 puts sample 0 at the left edge and sample 127 at the right edge.
    auto x = [&](int k) { return mInner.x + 0.5f + static_cast<float>(k) * mInner.w / 127.f; };
    auto morph = [&](int k) {
        return mSamples.samples[w0][k] + (mSamples.samples[w1][k] - mSamples.samples[w0][k]) * f;
    };
    useColour(context, kColourMorphCurve);
    for (int k = 1; k < kNumSamples; ++k)
        context->drawLine({x(k - 1), mid + 0.5f - morph(k - 1) * mInner.h / 2.f},
                          {x(k), mid + 0.5f - morph(k) * mInner.h / 2.f}, 1.f);
    useColour(context, kColourLine);
    // The current wave appears as one bar per sample from the centre line, with positive samples
    // pointing up.
    for (int k = 0; k < kNumSamples; ++k)
        context->drawLine({x(k), mid}, {x(k), mid - mSamples.samples[mCurrentWave][k] * mInner.h / 2.f}, 1.f);
}
