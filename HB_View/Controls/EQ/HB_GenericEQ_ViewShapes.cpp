// The generic EQ view's band curves: the shape frames read from the skin's SVG animations, the band
// curve cut from them, and the analytic shape primitives of the fallback drawing.

#include "Controls/EQ/HB_GenericEQ_View.h"

#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Shaping.h"
#include "Drawing/HB_MultiFrameGraphic.h"
#include "Graphics/HB_CurveSVG.h"
#include "Graphics/HB_View_SVG.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kPi = 3.14159265358979f;

// Converting a float outside int's range, or NaN, is undefined behaviour, so NaN becomes 0 and the
// rest is limited first. Rounds towards zero: -0.7 gives 0.
int32_t truncToInt(float v)
{
    return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -1.0e6f, 1.0e6f));
}

// 0 at h = 0, 1 at h = 1, flat at both ends.
float bellStep(float h)
{
    // Squaring h keeps the foot low and the top narrow: h = 0.5 gives about 0.15, not 0.5.
    return 0.5f + 0.5f * std::sin(kPi * h * h - kPi / 2.f);
}

// Also runs from 0 to 1, but h * h + 2h makes it climb earlier than bellStep: h = 0.5 gives about
// 0.37.
float shelfStep(float h)
{
    return 0.5f + 0.5f * std::sin(kPi * (h * h + 2.f * h) / 3.f - kPi / 2.f);
}

// Starts at L with slope 0 and reaches R at t = 1 with slope -L / 2, the slope with which passFall
// sets out.
float passRise(float L, float R, float t)
{
    return L + (3.f * R - 2.5f * L) * t * t + (1.5f * L - 2.f * R) * t * t * t;
}

// Goes from R at t = 0 to 0 at t = 1. Its starting slope of -L / 2 continues passRise without a
// kink when both flanks are equally wide.
float passFall(float L, float R, float t)
{
    return R - 0.5f * L * t + (L - 2.f * R) * t * t + (R - 0.5f * L) * t * t * t;
}

// The low-pass change of point i (count points), the pass band left of pos.
float lowPassOffset(int i, int count, float pos, float amount, float q)
{
    // Each flank is e - w points wide, so a higher q makes it steeper. With 200 points, pos 100
    // and q 50, e is 60 and w is 13: the level holds up to point 53, reaches the corner at 100 and
    // ends at 147.
    const int c = truncToInt(pos), e = truncToInt(0.3f * static_cast<float>(count)),
              w = truncToInt(0.26f * q);
    const int s = std::clamp(c + w - e, 0, count), m = std::clamp(c, 0, count),
              b = std::clamp(c + e - w, 0, count);
    // L is the level of the pass band and R that of the corner; both are negative because a
    // smaller y is higher. With amount 0, L is -48 and R goes from -42 at q 0 through -48 at q 50
    // to -66 at q 100, a resonance peak above the pass band.
    const float L = -(amount + 48.f);
    const float R = L + 6.f - 24.f * (q / 100.f) * (q / 100.f);
    if (i < s) return L;
    // A flank of fewer than two points is left out, which also keeps the division away from zero.
    if (i < m && m - s >= 2) return passRise(L, R, static_cast<float>(i - s) / static_cast<float>(m - s));
    if (i >= m && i < b && b - m >= 2)
        return passFall(L, R, static_cast<float>(i - m) / static_cast<float>(b - m));
    return 0.f;
}

void setXY(UnoSpline::Point& p, float x, float y)
{
    p.XY = {x, y};
}

} // namespace

// --- shape frames ---

void HB_View_GenericEQ_View::collectYRanges(const std::vector<UnoSpline::Array>& curves,
                                            std::vector<float>& bottoms, std::vector<float>& tops)
{
    // The lists are refilled from scratch, one entry per curve in the same order, so an index into
    // the frames fits them too.
    bottoms.clear();
    tops.clear();
    for (const UnoSpline::Array& curve : curves)
    {
        const UnoSpline::Rect r = UnoSpline::regionBounds(curve);
        bottoms.push_back(r.y);
        tops.push_back(r.y + r.height);
    }
}

void HB_View_GenericEQ_View::loadFamily(Family family, HB_Graphic* graphic)
{
    // A graphic that is missing or of another type leaves the family empty, and makeSpline then
    // reports that there is no curve.
    auto* animation = dynamic_cast<HB_MultiFrameGraphic*>(graphic);
    if (!animation) return;
    for (int j = 0; j < animation->getFrameCount(); ++j)
    {
        const auto* svg = dynamic_cast<const HB_View_SVG*>(animation->getFrameAt(j));
        if (!svg)
        {
            HB_STD::debugPrint("not a SVG: %s frame %d", animation->getName(), j);
            // Frames that can't be used are dropped without a gap, so an index into mShapes need
            // not be the frame number in the animation.
            continue;
        }
        UnoSpline::Array c = UnoSpline::fromSVG(*svg);
        const int n = c.pointCount();
        if (n < 1) continue;
        float largest = c.points[0].XY.x;
        for (int i = 1; i < n; ++i)
            largest = std::max(largest, c.points[i].XY.x);
        // every template continues flat for half its width on both sides
        const float e = (largest - c.points[0].XY.x) / 2.f;
        UnoSpline::Point last = c.points[n - 1];
        last.XY.x += e;
        c.insertPoint(last, -1);
        // The high-pass family has its first point moved outwards instead of gaining another;
        // levelHighPass sets that point's level later.
        if (family == kFamilyHighPass)
            c.points[0].XY.x -= e;
        else
        {
            UnoSpline::Point first = c.points[0];
            first.XY.x -= e;
            c.insertPoint(first, -1);
        }
        c.sanitize();
        mShapes[family].frames.push_back(c);
    }
}

// Records for each frame the y without gain, taken from its first point, and the y of full effect:
// the middle point of a peak, the last point of a shelf. makeSpline scales the gain by the
// difference. The values are appended, so the lists must be empty beforehand.
void HB_View_GenericEQ_View::levelPeakAndShelf()
{
    for (Family family : {kFamilyPeak, kFamilyShelf})
    {
        ShapeFrames& s = mShapes[family];
        for (const UnoSpline::Array& f : s.frames)
        {
            const int n = f.pointCount();
            s.neutral.push_back(f.points[0].XY.y);
            s.full.push_back(family == kFamilyPeak ? f.points[n / 2].XY.y : f.points[n - 1].XY.y);
        }
        collectYRanges(s.frames, s.bottoms, s.tops);
    }
}

// The ends of every band-pass frame take the first frame's outer points, at the level b where the line
// through its points 1 and (1 + 2) / 2 meets its first x, measured from the curve there; frames are
// morphed point by point, so they must share these.
void HB_View_GenericEQ_View::levelBandPass()
{
    ShapeFrames& s = mShapes[kFamilyBandPass];
    if (s.frames.empty()) return;
    UnoSpline::Array& f0 = s.frames.front();
    const int n = f0.pointCount();
    // The fallbacks let short frames get as far as the test below without reading past their end.
    const float x0 = f0.points[0].XY.x, x1 = n > 1 ? f0.points[1].XY.x : x0,
                x2 = n > 2 ? f0.points[2].XY.x : x1;
    const float u = (x1 + x2) / 2.f;
    if (n < 4 || !(u - x1 != 0.f))
    {
        // too few points, or a first segment without width: no line to take the level from
        HB_STD::debugPrint("band-pass shapes: first frame of %d points cannot be levelled", n);
        s = {};
        return;
    }
    // Must come before valueAt, since it changes the segment F is read from; the copy p1 then
    // carries the change to the other frames.
    f0.points[1].OV = {0.f, 0.f};
    const float y1 = f0.points[1].XY.y, F = f0.valueAt(true, u);
    const float xm = f0.points[n / 2].XY.x, ym = f0.points[n / 2].XY.y;
    // With x0 = 0, x1 = 10, u = 20, xm = 50, y1 = 0 and F = 5 the slope is 0.5, so a is 0.5 * 40 =
    // 20 and b is -0.5 * 20 = -10.
    const float a = (F - y1) * (xm - x1) / (u - x1);
    const float b = (y1 - F) * (u - x0) / (u - x1);
    // Copied before the loop because the first frame is itself rewritten in it.
    const UnoSpline::Point p1 = f0.points[1], beforeLast = f0.points[n - 2];
    const float lastX = f0.points[n - 1].XY.x;
    std::vector<UnoSpline::Array> kept;
    for (UnoSpline::Array& r : s.frames)
    {
        // each frame's own second-to-last and last points: a frame of another count than the first
        // keeps its own length instead of having points past its end written
        const int rn = r.pointCount();
        if (rn < 4)
        {
            HB_STD::debugPrint("band-pass shapes: a frame of %d points skipped", rn);
            continue;
        }
        // Appended only for frames that are kept, so that neutral and full stay in step with the
        // frames.
        s.neutral.push_back(a);
        s.full.push_back(ym);
        setXY(r.points[0], x0, b);
        r.points[1] = p1; // its out handle already 0: a straight first segment
        r.points[rn - 2] = beforeLast;
        r.points[rn - 2].IV = {1.f, 1.f};
        setXY(r.points[rn - 1], lastX, b);
        kept.push_back(r);
    }
    // From here on f0 refers to a frame that is gone and must not be used.
    s.frames = std::move(kept);
    collectYRanges(s.frames, s.bottoms, s.tops);
}

void HB_View_GenericEQ_View::levelHighPass()
{
    ShapeFrames& s = mShapes[kFamilyHighPass];
    if (s.frames.empty()) return;
    UnoSpline::Array& f0 = s.frames.front();
    const int n = f0.pointCount();
    const float x0 = f0.points[0].XY.x, x1 = n > 1 ? f0.points[1].XY.x : x0,
                x2 = n > 2 ? f0.points[2].XY.x : x1;
    const float u = (x1 + x2) / 2.f;
    if (n < 3 || !(u - x1 != 0.f))
    {
        HB_STD::debugPrint("high-pass shapes: first frame of %d points cannot be levelled", n);
        s = {};
        return;
    }
    // As for the band-pass, this has to precede valueAt, which reads the segment it changes.
    f0.points[1].OV = {0.f, 0.f};
    const float y1 = f0.points[1].XY.y, F = f0.valueAt(true, u);
    const float b = (y1 - F) * (u - x0) / (u - x1);
    for (UnoSpline::Array& r : s.frames)
    {
        const int rn = r.pointCount();
        s.neutral.push_back(r.points[rn - 1].XY.y);
        // The middle index comes from the first frame, so it is limited for frames with fewer
        // points.
        s.full.push_back(r.points[std::min(n / 2, rn - 1)].XY.y);
        // Only the start is made common to all frames here; unlike the band-pass ones, they keep
        // their own right ends.
        setXY(r.points[0], x0, b);
        r.points[0].OV = {0.f, 0.f};
        if (rn > 1) r.points[1].IV = {0.f, 0.f};
    }
    collectYRanges(s.frames, s.bottoms, s.tops);
}

// The reset comes first because loading and levelling append. Levelling has to follow loading, as
// it relies on the outer points added there. The graphic ids must follow kGraphicPeaking in the
// order of the Family values.
void HB_View_GenericEQ_View::loadFilterShapes()
{
    for (ShapeFrames& s : mShapes)
        s = {};
    for (int family = 0; family < kNumFamilies; ++family)
        loadFamily(static_cast<Family>(family), getGraphic(kGraphicPeaking + family));
    levelPeakAndShelf();
    levelBandPass();
    levelHighPass();
}

// --- the band curve ---

bool HB_View_GenericEQ_View::makeSpline(int band, bool modulated, int side)
{
    const auto k = static_cast<size_t>(band);
    float f = modulated ? mBands.freqM[k] : mBands.freq[k];
    float g = modulated ? mBands.gainM[k] : mBands.gain[k];
    const float q = std::clamp(modulated ? mBands.qM[k] : mBands.q[k], 0.f, 100.f);
    // Sides 1 and 2 move in opposite directions by half the shift, any other side not at all: a
    // stereoShift of 10 puts them at f - 5 and f + 5.
    const float sign = side == 2 ? 1.f : side == 1 ? -1.f : 0.f;
    f += sign * 0.5f * mBands.stereoShift[k];
    g += sign * 0.25f * mBands.pan[k];
    // Written so that NaN fails the comparison and becomes 0.
    f = f > 0.f ? std::min(f, 100.f) : 0.f;
    const int32_t type = mBands.bandType[k];
    if (mBands.eqMode == 0 && (type == kGenericEQ_LowPass || type == kGenericEQ_HighPass)) g = 0.f;
    Family family;
    switch (type)
    {
    case kGenericEQ_Peak:
        family = kFamilyPeak;
        break;
    case kGenericEQ_BandPass:
        family = kFamilyBandPass;
        break;
    case kGenericEQ_LowShelf:
    case kGenericEQ_HighShelf:
        family = kFamilyShelf;
        break;
    case kGenericEQ_LowPass:
    case kGenericEQ_HighPass:
        family = kFamilyHighPass;
        break;
    default:
        HB_STD::debugPrint(
            "ALERT! No source for Filtertype in HB_View_GenericEQ_View::makeSpline - band: %d, "
            "filterTypes: %d",
            band, type);
        return false;
    }
    // Frames are loaded on demand; an empty family makes all of them load.
    if (mShapes[family].frames.empty()) loadFilterShapes();
    const ShapeFrames& s = mShapes[family];
    if (s.frames.empty()) return false;
    const int frames = static_cast<int>(s.frames.size());
    // q picks a place between the frames: with 5 frames and q 30 the position is 1.2, so frames 1
    // and 2 are mixed with t = 0.2. At q 100 both indices are the last frame and t is 0.
    const float position = q * static_cast<float>(frames - 1) / 100.f;
    const int i0 = std::clamp(truncToInt(position), 0, frames - 1);
    const int i1 =
        position < static_cast<float>(frames - 1) ? std::min(truncToInt(position + 1.f), frames - 1) : i0;
    const float t = position - static_cast<float>(i0);
    // The result stays in *mScratch and is overwritten by the next call, so a caller must use it
    // before then.
    UnoSpline::Array& curve = *mScratch;
    curve = s.frames[static_cast<size_t>(i0)];
    if (i1 != i0 && t > 0.f)
    {
        mMorphData->setCurves(s.frames[static_cast<size_t>(i0)], s.frames[static_cast<size_t>(i1)]);
        mMorph->createMatchTable();
        mMorph->morphShaped(curve, t);
    }
    // A low shelf and a low-pass share the templates of their high counterparts, turned left to
    // right.
    if (type == kGenericEQ_LowShelf || type == kGenericEQ_LowPass) UnoSpline::mirrorRegionHorizontally(curve);
    const auto i0s = static_cast<size_t>(i0), i1s = static_cast<size_t>(i1);
    const float N = s.neutral[i0s] + (s.neutral[i1s] - s.neutral[i0s]) * t;
    const UnoSpline::Rect box = UnoSpline::regionBounds(curve);
    const float cy = centreY();
    // The rectangle is 400 units wide and centred on the band at 2 * f: at scale 1, f = 50 covers
    // -100 to 300 from axisLeft(). Even at f = 0 or 100 it still spans the whole 200-unit axis.
    UnoSpline::Rect target{axisLeft() + 2.f * (f - 100.f) * mScaleX, 0.f, 400.f * mScaleX, 0.f};
    if (family == kFamilyPeak || family == kFamilyShelf)
    {
        const float P = s.full[i0s] + (s.full[i1s] - s.full[i0s]) * t;
        if (!(std::fabs(P - N) > 1e-9f)) return false; // a flat template has no gain to scale
        const float r = (box.y + box.height - N) / (P - N);
        // A boost is flipped to point upwards, a cut keeps the template's direction. With N = 0, P
        // = 50, a box from 0 to 50 and scale 1, a gain of 6 fills cy - 12 to cy, and -6 fills cy
        // to cy + 12.
        if (g >= 0.f)
        {
            UnoSpline::flipRegionVertically(curve);
            target.height = 2.f * g * mScaleY * box.height / (P - N);
            target.y = cy - 2.f * g * mScaleY * r;
        }
        else
        {
            target.height = -2.f * g * mScaleY * r * r;
            target.y = cy - target.height - 2.f * g * mScaleY * r;
        }
    }
    else
    {
        // The depth is fixed here and the gain only shifts the curve. The height is chosen so that
        // N to box.y spans S units, which puts the neutral level at cy - 2 * g * mScaleY and the
        // lowest point S units below it.
        const float S = family == kFamilyBandPass ? 120.f : 240.f;
        if (!(std::fabs(N - box.y) > 1e-9f)) return false;
        UnoSpline::flipRegionVertically(curve);
        target.height = S * mScaleY * box.height / (N - box.y);
        target.y = cy - 2.f * g * mScaleY - target.height + S * mScaleY;
    }
    UnoSpline::fitRegionIntoRect(curve, target);
    curve.sortByX();
    curve.renumber();
    // Cuts off what reaches past the axis, since the fitted curve is twice as wide as it.
    curve.cropToRange(axisLeft(), axisLeft() + 200.f * mScaleX);
    return true;
}

// --- shape primitives (every change times scaleY; subtracting from y raises the curve) ---

void HB_View_GenericEQ_View::addPeakShape(vecT<float>* points, int count, float pos, float a, float q)
{
    const int c = std::clamp(truncToInt(pos), 0, count);
    const float s = 1.f + 0.06f * q;
    const int w = truncToInt(0.5f * static_cast<float>(count) / s);
    // A higher q makes the bell narrower: with 200 points and mScaleX 1, h runs out after 50
    // points at q 0 and after about 7 at q 100.
    const float step = 0.02f * s / mScaleX;
    // Both flanks fall by one step per point from 1 at the centre and stop at 0: past that the bell's
    // sine would swing back up into bumps.
    for (int i = std::max(c - w, 0); i < std::min(c + w, count); ++i)
    {
        const float h = 1.f - static_cast<float>(std::abs(i - c)) * step;
        if (h > 0.f) points[i].y -= a * bellStep(h) * mScaleY;
    }
}

void HB_View_GenericEQ_View::addLowShelfShape(vecT<float>* points, int count, float pos, float a, float q)
{
    // k falls from 1 at q 0 to 1/6 at q 100 and shortens the slope. With 200 points and pos 100, q
    // 0 starts it at point 65 with a width of 165; q 100 starts it near 90 with a width of 31.
    const float k = 1.f / (1.f + 5.f * (q / 100.f) * (q / 100.f));
    const int s = std::clamp(truncToInt(pos - 5.f - 0.15f * static_cast<float>(count) * k), 0, count);
    // At least 1, because the loop below divides by it.
    const int w = std::max(truncToInt(5.f + 0.8f * static_cast<float>(count) * k), 1);
    for (int i = 0; i < s; ++i)
        points[i].y -= a * mScaleY;
    for (int i = s; i < std::min(s + w, count); ++i)
        points[i].y -= a * shelfStep(1.f - static_cast<float>(i - s) / static_cast<float>(w)) * mScaleY;
}

void HB_View_GenericEQ_View::addHighShelfShape(vecT<float>* points, int count, float pos, float a, float q)
{
    const float k = 1.f / (1.f + 5.f * (q / 100.f) * (q / 100.f));
    const int w = std::max(truncToInt(5.f + 0.8f * static_cast<float>(count) * k), 1);
    // Counts from the right end, so the shape mirrors the low shelf: with 200 points, pos 100 and
    // q 0, the last 65 points get the full gain.
    const int m = std::clamp(count - truncToInt(pos + 5.f + 0.15f * static_cast<float>(count) * k), 0, count);
    for (int j = 0; j < m; ++j)
        points[count - 1 - j].y -= a * mScaleY;
    for (int j = m; j < std::min(m + w, count); ++j)
        points[count - 1 - j].y -=
            a * shelfStep(1.f - static_cast<float>(j - m) / static_cast<float>(w)) * mScaleY;
}

void HB_View_GenericEQ_View::addLowPassShape(vecT<float>* points, int count, float pos, float a, float q)
{
    for (int i = 0; i < count; ++i)
        points[i].y += lowPassOffset(i, count, pos, a, q) * mScaleY;
}

void HB_View_GenericEQ_View::addHighPassShape(vecT<float>* points, int count, float pos, float a, float q)
{
    // The high-pass is the low-pass seen from the right end: with 200 points, pos 60 becomes 140
    // and j counts backwards.
    const float mirrored = static_cast<float>(truncToInt(static_cast<float>(count) - pos));
    for (int j = 0; j < count; ++j)
        points[count - 1 - j].y += lowPassOffset(j, count, mirrored, a, q) * mScaleY;
}

void HB_View_GenericEQ_View::addBandPassShape(vecT<float>* points, int count, float pos, float a, float q)
{
    const int c = truncToInt(pos), e = truncToInt(0.3f * static_cast<float>(count)),
              w = truncToInt(0.24f * q);
    const int s = std::clamp(c + w - e, 0, count), m = std::clamp(c, 0, count),
              b = std::clamp(c + e - w, 0, count);
    // The height at the centre, negative and so upwards: with a = 0 it grows from -48 at q 0 to
    // -72 at q 100, while the flanks narrow from 60 to 36 points when count is 200.
    const float B = -(a + 48.f) - 24.f * (q / 100.f) * (q / 100.f);
    // Both flanks follow a smooth step that is flat at its ends, up to B at m and back to 0, so
    // they meet without a kink. A flank of fewer than two points is skipped.
    if (m - s >= 2)
        for (int i = s; i < m; ++i)
        {
            const float t = static_cast<float>(i - s) / static_cast<float>(m - s);
            points[i].y += B * (3.f * t * t - 2.f * t * t * t) * mScaleY;
        }
    if (b - m >= 2)
        for (int i = m; i < b; ++i)
        {
            const float t = static_cast<float>(i - m) / static_cast<float>(b - m);
            points[i].y += B * (1.f - 3.f * t * t + 2.f * t * t * t) * mScaleY;
        }
}

// pos is an index into points, not a frequency. The shapes change the y values already there, so
// calling this for one band after another adds their curves up. A type without a shape leaves the
// points alone.
void HB_View_GenericEQ_View::addBandShape(vecT<float>* points, int count, int32_t type, float pos, float a,
                                          float q)
{
    switch (type)
    {
    case kGenericEQ_Peak:
        addPeakShape(points, count, pos, a, q);
        break;
    case kGenericEQ_BandPass:
        addBandPassShape(points, count, pos, a, q);
        break;
    case kGenericEQ_LowShelf:
        addLowShelfShape(points, count, pos, a, q);
        break;
    case kGenericEQ_LowPass:
        addLowPassShape(points, count, pos, a, q);
        break;
    case kGenericEQ_HighShelf:
        addHighShelfShape(points, count, pos, a, q);
        break;
    case kGenericEQ_HighPass:
        addHighPassShape(points, count, pos, a, q);
        break;
    default:
        break;
    }
}
