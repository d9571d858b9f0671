// The generic EQ view's drawing: band curves with their fills and outlines, the summed curve, the
// modulated and stereo curves, the fallback shapes, the handles and the output-gain marker.

#include "Controls/EQ/HB_GenericEQ_View.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr int kNormalBlend = 1;

BezierSegment lineSegment(vec2 from, vec2 to)
{
    const vec2 d{to.x - from.x, to.y - from.y};
    return {from,
            {from.x + d.x / 3.f, from.y + d.y / 3.f},
            {from.x + 2.f * d.x / 3.f, from.y + 2.f * d.y / 3.f},
            to};
}

// An inactive band's outline: the colour's alpha weighted against its brightness, so dark and light
// outlines recede alike.
void setInactiveOutline(HB_Context* context, const HB_Colour& c, float alphaFactor)
{
    const float luma = 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
    const float alpha = c.getAlpha() * alphaFactor / (luma > 0.f ? luma : 1.f);
    context->setRGBA(c.getRed(), c.getGreen(), c.getBlue(), std::clamp(alpha, 0.f, 1.f));
}

} // namespace

void HB_View_GenericEQ_View::resetSum(float y0)
{
    const float dx = (getBounds().w - 20.f * mScaleX) / static_cast<float>(mSummed.size() + 1);
    for (size_t i = 0; i < mSummed.size(); ++i)
        mSummed[i] = {axisLeft() + static_cast<float>(i) * dx, y0};
}

void HB_View_GenericEQ_View::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mInitState != 2) initialize();
    const HB_Rect& b = getBounds();
    context->saveState();
    context->setClipRect(b);
    if (HB_Graphic* background = getGraphic(kGraphicBackground))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* colour = getColour(kColourBackground))
    {
        context->setColour(colour);
        context->fillRect(b);
    }
    if (HB_Colour* colour = getColour(kColourBorder))
    {
        context->setColour(colour);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    mHandleSize = std::clamp(mHandleSize, 0.f, 32768.f);
    const int n = std::max(static_cast<int>(301.f * mScaleX), 2);
    const bool editing = getViewMan() && getViewMan()->isEditMode();
    if (static_cast<int>(mSummed.size()) != n || editing)
    {
        mSummed.resize(static_cast<size_t>(n));
        mFallback.resize(static_cast<size_t>(n + 2));
        mHandleSizes.fill({mHandleSize, mHandleSize});
    }
    const int count = bandCount();
    const float y0 = mBands.eqMode >= 2 ? b.y + b.h - 10.f : centreY();
    const float x0 = axisLeft();
    if (HB_Colour* value = getColour(kColourValue))
    {
        resetSum(y0);
        auto drawSetBand = [&](int band)
        {
            if (drawBand(context, band, n, false, 0)) return;
            HB_STD::debugPrint("can't spline band %d for %d points", band, n);
            drawBandFallback(context, band, n, x0, y0);
        };
        for (int band = 0; band < count; ++band)
            if (band != mActiveBand) drawSetBand(band);
        if (mActiveBand >= 0 && mActiveBand < count) drawSetBand(mActiveBand); // on top
        if (HB_Colour* neutral = getColour(kColourNeutralLine))
        {
            context->setColour(neutral);
            context->drawLine({x0, y0}, {x0 + 601.f * mScaleX, y0}, mNeutralLineWidth);
        }
        if (mBands.eqMode == 0)
        {
            context->setColour(value);
            drawSumCurve(context);
        }
    }
    if (HB_Colour* meter = getColour(kColourMeter))
    {
        context->setColour(meter);
        if (mBands.eqMode == 0) resetSum(y0);
        for (int band = 0; band < count; ++band)
            if (!drawBand(context, band, n, true, 0))
            {
                HB_STD::debugPrint("can't meter spline band %d for %d points", band, n);
                addFallbackToSum(band);
            }
        if (mBands.eqMode == 0) drawSumCurve(context);
    }
    if (mBandDrawStereo)
        for (int band = 0; band < count; ++band)
        {
            const auto k = static_cast<size_t>(band);
            float alpha = std::fabs(mBands.stereoShift[k]) * 0.03f;
            if (mBands.gainApplies[k]) alpha += std::fabs(mBands.pan[k]) * 0.015f;
            const float limit = band == mBands.selectedBand ? 0.75f : 0.2f;
            context->setRGBA(0.8f, 0.8f, 0.8f, alpha > 0.f ? std::min(alpha, limit) : 0.f);
            for (int side : {1, 2})
                if (!drawBand(context, band, n, false, side))
                {
                    HB_STD::debugPrint("can't stereo spline band %d for %d points", band, n);
                    addFallbackToSum(band);
                }
        }
    if (mInitState == 2)
    {
        const float half = (b.h - 1.f) / 2.f;
        for (int band = 0; band < count; ++band)
            drawHandle(context, band, half);
        drawOutputGainMarker(context, half);
    }
    context->restoreState();
}

void HB_View_GenericEQ_View::buildSegments(float yb)
{
    const UnoSpline::Array& c = *mScratch;
    const int m = c.pointCount() - 1;
    const float x0 = axisLeft(), x1 = x0 + 200.f * mScaleX;
    mSegments.clear();
    if (m < 0) return;
    const vec2 p0{c.points[0].XY.x, c.points[0].XY.y}, pm{c.points[m].XY.x, c.points[m].XY.y};
    if (p0.y != yb) mSegments.push_back(lineSegment({std::min(x0, p0.x), yb}, {std::min(x0, p0.x), p0.y}));
    if (x0 < p0.x)
    {
        mSegments.push_back(lineSegment({x0, p0.y}, p0));
        HB_STD::debugPrint("Spline over-trimmed at start");
    }
    for (int i = 0; i < m; ++i)
    {
        const UnoSpline::Point& a = c.points[i];
        const UnoSpline::Point& e = c.points[i + 1];
        const vec2 d{e.XY.x - a.XY.x, e.XY.y - a.XY.y};
        mSegments.push_back({{a.XY.x, a.XY.y},
                             {a.XY.x + d.x * a.OV.x, a.XY.y + d.y * a.OV.y},
                             {a.XY.x + d.x * e.IV.x, a.XY.y + d.y * e.IV.y},
                             {e.XY.x, e.XY.y}});
    }
    if (pm.x < x1)
    {
        mSegments.push_back(lineSegment(pm, {x1, pm.y}));
        HB_STD::debugPrint("Spline under-trimmed at end");
    }
}

bool HB_View_GenericEQ_View::drawBand(HB_Context* context, int band, int n, bool modulated, int side)
{
    const auto k = static_cast<size_t>(band);
    const int32_t type = mBands.bandType[k];
    if (type == kGenericEQ_Off) return true;
    if (!makeSpline(band, modulated, side)) return false;
    const UnoSpline::Array& curve = *mScratch;
    const float x0 = axisLeft(), cy = centreY();
    if (mBands.eqMode == 0 && side == 0)
    {
        // the sum samples the curve flat beyond its ends, as the drawing extends it
        const int last = curve.pointCount() - 1;
        const float lo = curve.points[0].XY.x, hi = curve.points[std::max(last, 0)].XY.x;
        for (int i = 0; i + 1 < n && i + 1 < static_cast<int>(mSummed.size()); ++i)
        {
            const float x =
                std::clamp(x0 + static_cast<float>(i) * 200.f * mScaleX / static_cast<float>(n - 1), lo, hi);
            mSummed[static_cast<size_t>(i) + 1].y += curve.valueAt(true, x) - cy;
        }
        if (mSummed.size() > 1) mSummed[0].y = mSummed[1].y;
        if (modulated) return true;
    }
    const bool levelShape =
        type == kGenericEQ_BandPass || type == kGenericEQ_LowPass || type == kGenericEQ_HighPass;
    const float yb = levelShape && mBands.eqMode != 0 ? cy + 400.f * mScaleY : cy;
    buildSegments(yb);
    if (side == 0 && !modulated)
    {
        if (HB_Colour* outline = getColour(kColourOutline1 + band))
        {
            context->setBlendMode(kNormalBlend);
            if (band == mActiveBand)
                context->setColour(outline);
            else
                setInactiveOutline(context, *outline, mBandOutlineAlpha);
            mSegmentsDrawn = mSegments;
            context->strokeCurvePath(mSegmentsDrawn, false, mBandOutlineWidth);
        }
        const int m = curve.pointCount() - 1;
        const vec2 pm{curve.points[m].XY.x, curve.points[m].XY.y};
        if (pm.y != yb)
        {
            const float x = std::max(pm.x, x0 + 200.f * mScaleX);
            mSegments.push_back(lineSegment({x, pm.y}, {x, yb}));
        }
        if (HB_Colour* fill = getColour(kColourFill1 + band))
        {
            context->setBlendMode(kNormalBlend);
            context->setColour(fill);
            context->fillCurvePath(mSegments);
        }
        return true;
    }
    context->strokeCurvePath(mSegments, false, mBandOutlineWidth);
    return true;
}

void HB_View_GenericEQ_View::fallbackOffsets(int band, bool modulated)
{
    const auto k = static_cast<size_t>(band);
    const int n = static_cast<int>(mFallback.size()) - 2;
    for (int i = 1; i <= n; ++i)
        mFallback[static_cast<size_t>(i)] = {std::trunc(axisLeft()) + 2.f * static_cast<float>(i - 1), 0.f};
    const float f = modulated ? mBands.freqM[k] : mBands.freq[k];
    const float g = modulated ? mBands.gainM[k] : mBands.gain[k];
    const float q = modulated ? mBands.qM[k] : mBands.q[k];
    addBandShape(mFallback.data() + 1, n, mBands.bandType[k], f * mScaleX, 2.f * g, q);
}

// The fallback's points lie 2 px apart, the sum's closer: each summed point takes the offset at its x.
void HB_View_GenericEQ_View::addFallbackOffsetsToSum()
{
    const int n = static_cast<int>(mFallback.size()) - 2;
    const float left = std::trunc(axisLeft());
    for (vecT<float>& p : mSummed)
    {
        const float u = std::clamp((p.x - left) / 2.f, 0.f, static_cast<float>(n - 1));
        const int i = std::min(static_cast<int>(u), n - 2);
        const float t = u - static_cast<float>(i);
        const float a = mFallback[static_cast<size_t>(i) + 1].y, e = mFallback[static_cast<size_t>(i) + 2].y;
        p.y += a + (e - a) * t;
    }
}

void HB_View_GenericEQ_View::addFallbackToSum(int band)
{
    if (mFallback.size() < 4) return;
    fallbackOffsets(band, true);
    addFallbackOffsetsToSum();
}

void HB_View_GenericEQ_View::drawBandFallback(HB_Context* context, int band, int n, float x0, float y0)
{
    if (static_cast<int>(mFallback.size()) != n + 2 || n < 2) return;
    const float x0t = std::trunc(x0), y0t = std::trunc(y0);
    fallbackOffsets(band, false);
    if (mBands.eqMode == 0) addFallbackOffsetsToSum();
    mFallback[0] = {x0, y0t};
    mFallback[static_cast<size_t>(n) + 1] = {x0t - 2.f, y0t};
    for (int i = 1; i <= n; ++i)
        mFallback[static_cast<size_t>(i)].y += y0t;
    if (HB_Colour* fill = getColour(kColourFill1 + band))
    {
        context->setBlendMode(kNormalBlend);
        context->setColour(fill);
        context->fillPath(mFallback.data(), n + 2, nullptr);
    }
    HB_Colour* outline = getColour(kColourOutline1 + band);
    if (!outline) return;
    context->setBlendMode(kNormalBlend);
    if (band == mActiveBand)
        context->setColour(outline);
    else
        setInactiveOutline(context, *outline, mBandOutlineAlpha);
    if (mBandOutlineCompleteEQ && band == mActiveBand)
    {
        context->strokePath(mFallback.data() + 1, n, false, mBandOutlineWidth);
        return;
    }
    int first = 1;
    while (first <= n && std::fabs(mFallback[static_cast<size_t>(first)].y - y0t) <= 0.3f)
        ++first;
    if (first > n) return;
    int end = first + 1;
    while (end <= n && std::fabs(mFallback[static_cast<size_t>(end)].y - y0t) > 0.3f)
        ++end;
    if (end - first >= 2)
        context->strokePath(mFallback.data() + first, end - first, false, mBandOutlineWidth);
}

void HB_View_GenericEQ_View::drawSumCurve(HB_Context* context)
{
    mSumPolyline.assign(mSummed.begin(), mSummed.end());
    simplifyPath(mSumPolyline, 0, 0.1f);
    if (mSumPolyline.size() >= 2)
        context->strokePath(mSumPolyline.data(), static_cast<int>(mSumPolyline.size()), false,
                            mMeterLineWidth);
}

void HB_View_GenericEQ_View::drawHandle(HB_Context* context, int band, float half)
{
    const auto k = static_cast<size_t>(band);
    const HB_Rect& b = getBounds();
    const float a = mBands.bandType[k] == kGenericEQ_Off ? mHandleOffAlpha : 1.f;
    HB_Colour* value = getColour(kColourValue);
    HB_Colour* own = getColour(kColourHandle1 + band);
    HB_Colour* face = band == mBands.selectedBand && value ? value : own;
    if (face)
        context->setRGBA(face->getRed(), face->getGreen(), face->getBlue(), a * face->getAlpha());
    else
        context->setRGBA(1.f, 1.f, 1.f, 1.f);
    const float e = handleLift(band);
    const vec2 c{axisLeft() + 2.f * mBands.freq[k] * mScaleX, b.y + half - e * mScaleY};
    const float width = mHandleSizes[k].x, height = mHandleSizes[k].y;
    context->fillCircle(c, width / 2.f * mScaleY);
    if (!own) return;
    if (HB_Colour* outline = getColour(kColourHandleOutline))
    {
        if (band == mActiveBand)
            context->setColour(outline);
        else
            context->setRGBA(outline->getRed(), outline->getGreen(), outline->getBlue(),
                             outline->getAlpha() * mHandleInactiveAlpha);
        context->strokeCircle(c, 0.45f * width * mScaleY + 0.025f * mScaleY, 1.f);
    }
    if (mHandleHighlightAlpha != 0.f)
    {
        const float r = 0.2f * width * mScaleY;
        context->setRGBA(1.f, 1.f, 1.f, mHandleHighlightAlpha);
        context->fillCircle({c.x - r, c.y - r}, r);
    }
    if (HB_Colour* text = getColour(kColourHandleText))
    {
        const float w = width * mScaleX * 1.15f, h = height * mScaleY * 1.15f;
        const float top =
            b.y + 10.f * mScaleY + (b.h - 20.f * mScaleY) / 2.f - h / 2.f - e * mScaleY + getFontVOffset();
        char label[12];
        std::snprintf(label, sizeof label, "%d", band + 1);
        context->setFont(getFont());
        context->setFontSize(getFontSize());
        context->setColour(text);
        context->drawText(label, {c.x - w / 2.f, top, w, h}, getFontAlignment(), getFontVAlignment());
    }
}

void HB_View_GenericEQ_View::drawOutputGainMarker(HB_Context* context, float half)
{
    const HB_Rect& b = getBounds();
    if (HB_Colour* colour = getColour(kColourGainHandle))
        context->setColour(colour);
    else
        context->setRGBA(1.f, 1.f, 1.f, 1.f);
    const float g = std::clamp(mBands.outputGain, -24.f, 24.f);
    const vec2 unit[3] = {{0.f, 0.5f}, {1.f, 0.f}, {1.f, 1.f}};
    vec2 triangle[3];
    for (int i = 0; i < 3; ++i)
        triangle[i] = {b.x + b.w + 10.f * mScaleX - 20.f * mScaleX + unit[i].x * 20.f * mScaleX,
                       b.y + 10.f * mScaleY + half - 20.f * mScaleY - 2.f * g * mScaleY +
                           unit[i].y * 20.f * mScaleY};
    context->fillPath(triangle, 3, nullptr);
}
