// HB_View_DataGraph: painting, the off-screen frame with its persistence effects, and the curves.

#include "Controls/Graphs/HB_DataGraphPixels.h"
#include "Controls/Graphs/HB_View_DataGraph.h"

#include "Core/Layout/HB_RectPath.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

// Indexed by curve number, in the same order as mCurvePointCount and mCurveStart.
constexpr int kDrawingCurveColours[4] = {HB_View_DataGraph::kColourValue, HB_View_DataGraph::kColourValue2,
                                  HB_View_DataGraph::kColourValue3, HB_View_DataGraph::kColourValue4};
constexpr uint32_t kEditColour = 0xcc00ccaau;
// Written straight into the pixel buffer by drawPointsInto, so it must already be in the bitmap's
// own pixel layout.
constexpr uint32_t kDotPixel = 0xff64ff64u;

HB_DataGraphPixels::View viewOf(HB_Context& context)
{
    return {context.getPixels(), context.getPixelWidth(), context.getPixelHeight(), context.getPixelStride()};
}

// The context's smear with a start and an end strength per axis.
void smearRamped(HB_Context& context, float horizontalStart, float verticalStart, float horizontalEnd,
                 float verticalEnd)
{
    context.smearEdges(horizontalStart, horizontalStart, verticalStart, verticalStart, horizontalEnd,
                       horizontalEnd, verticalEnd, verticalEnd);
}

// Every context state a paint changes, put back on every path out.
struct DrawScope
{
    // Must be a named local: an unnamed temporary would restore the state at once, before anything
    // is drawn.
    DrawScope(HB_Context* c, const HB_Rect& clip) : context(c)
    {
        context->saveState();
        context->setClipRect(clip);
    }
    ~DrawScope() { context->restoreState(); }
    HB_Context* context;
};

} // namespace

// Paints from back to front: background, graphic, border, axes, curves, overlays. The curves are
// either computed and drawn here or taken from the bitmap that renderFrame has filled.
void HB_View_DataGraph::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (!context) return;
    ++mPaintCount;
    const HB_Rect& b = getBounds();
    DrawScope keep(context, b);
    context->setFont(getFont());
    context->setFontSize(getFontSize());
    if (HB_Colour* background = getColour(kColourBackground))
    {
        context->setColour(background);
        context->fillRect(b);
    }
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    // the border goes into the context, not the bitmap, so the effects never smear it
    if (HB_Colour* border = getColour(kColourBorder))
    {
        context->setColour(border);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
    const bool direct = directDrawing();
    // The path is computed before drawAxes because the curve grids test the point counts.
    if (direct)
    {
        mNumPoints = 0;
        calculatePath();
    }
    drawAxes(context);
    if (direct)
    {
        // An inner scope, so the colour and blend mode used for the curves don't carry over to the
        // overlays.
        DrawScope curves(context, b);
        if (mDrawMode == 2)
            drawCurveAreas(context);
        else
            drawCurveLines(context);
    }
    else if (mOffscreen)
        mOffscreen->compositeAt(context, b, 0);
    drawOverlays(context);
    // Comes after the curves because drawing them directly can change mEmptyGraph.
    if (mEmptyGraph != mEmptinessArmed) wakeTimer(); // drawn empty, or filled: its redraws follow
    if (HB_ViewMan* viewMan = getViewMan();
        viewMan && viewMan->isEditMode() && (getEditFlags() & kEditMode) && mHexagonClip > 0.f)
    {
        HB_PointList outline;
        appendHexaRectPath(outline, b, 0, mHexagonClip);
        context->setRGBA32(kEditColour);
        context->strokePath(outline.data(), static_cast<int>(outline.size()), true, 2.f);
    }
    if (mSpectrumName[0])
    {
        context->setFontSize(20.f);
        context->setRGBA32(kEditColour);
        context->drawText(mSpectrumName, b, 1, 1);
    }
}

// --------------------------------------------------------------------------- the off-screen frame

void HB_View_DataGraph::renderFrame()
{
    ++mRenderCount;
    clearCurveTables();
    calculatePath();
    // Returns before the persistence step, so a frame without points leaves the last picture as it
    // is instead of fading it.
    if (std::all_of(mCurvePointCount.begin(), mCurvePointCount.end(), [](int32_t n) { return n == 0; }))
    {
        mEmptyGraph = true;
        return;
    }
    mEmptyGraph = false;
    prepareBitmap();
    if (!mOffscreen || !mOffscreen->getPixels()) return;
    graphModeFromPreference();
    // The order matters: the old picture is aged first, the new points go on top at full strength,
    // and the mask comes last so that it covers both.
    applyPersistence();
    mOffscreen->setOrigin(0.f, 0.f);
    if (HB_Colour* value = getColour(kColourValue)) mOffscreen->setColour(value);
    drawPointsInto(mOffscreen.get());
    applyAlphaMask();
}

// Does nothing while a bitmap exists, so a new size or GUI scale takes effect only once mOffscreen
// has been dropped. Bounds of 300 by 100 at scale 2 give 600 by 200 pixels.
void HB_View_DataGraph::prepareBitmap()
{
    HB_ViewMan* viewMan = getViewMan();
    if (mOffscreen || !viewMan) return;
    const float scale = viewMan->getGUIScale();
    const HB_Rect& b = getBounds();
    mOffscreen = viewMan->createOffscreenContext({0.f, 0.f, b.w * scale, b.h * scale});
    mOffscreen->setScale(scale, static_cast<float>(mOffscreen->getPixelWidth()),
                         static_cast<float>(mOffscreen->getPixelHeight()));
    // The persistence effects read the old pixels, so the first frame needs a blank start.
    mOffscreen->clearPixels();
}

// Decides how much of the previous frame shows under the next one. mOffscreen must exist, which
// renderFrame checks before the call.
void HB_View_DataGraph::applyPersistence()
{
    HB_Context& bitmap = *mOffscreen;
    const int32_t mode = getGraphMode();
    if (mode == kModeGlowFunction)
    {
        // A blur of 0 clears the bitmap; 100 or more leaves it untouched, so traces pile up. In
        // between the bytes are scaled: 50 gives q = 0.5 and a factor of 0.75 * 255, cut to 191.
        const float q = 1.f - mBlurAmount / 100.f;
        if (mBlurAmount == 0.f)
            bitmap.clearPixels();
        else if (q > 0.f)
            HB_DataGraphPixels::scaleBytes(viewOf(bitmap), static_cast<int>((1.f - q * q) * 255.f));
        return;
    }
    // Relies on kModeGlow, kModeFire and kModeWind being consecutive values. The last branch below
    // takes whatever in this range is neither glow nor fire.
    if (mode < kModeGlow || mode > kModeWind)
    {
        bitmap.clearPixels();
        return;
    }
    // Without a bound oscilloscope the three modes look alike: one fade and an even smear.
    if (!isBound(kPortOscilloscope))
    {
        bitmap.fadePixels(0.75f);
        bitmap.smearDirections(0.5f, 0.5f, 0.5f, 0.5f);
        return;
    }
    if (mode == kModeGlow)
    {
        HB_DataGraphPixels::recolourGlow(viewOf(bitmap), mAlternatePalette);
        smearRamped(bitmap, 0.2f, 0.8f, 0.2f, 0.1f);
    }
    else if (mode == kModeFire)
    {
        HB_DataGraphPixels::recolourFire(viewOf(bitmap), mAlternatePalette);
        smearRamped(bitmap, 0.1f, 0.2f, 0.2f, 0.8f);
    }
    else
    {
        HB_DataGraphPixels::shiftWind(viewOf(bitmap), mAlternatePalette);
        smearRamped(bitmap, 0.4f, 0.4f, 0.4f, 0.4f);
    }
}

// Mode 1 draws lines and mode 2 areas; other modes set single pixels, for the first curve only.
void HB_View_DataGraph::drawPointsInto(HB_Context* context)
{
    if (mDrawMode == 1) return drawCurveLines(context);
    if (mDrawMode == 2) return drawCurveAreas(context);
    const float scale = context->getScale();
    const int w = context->getPixelWidth(), h = context->getPixelHeight();
    for (int k = 0; k < mCurvePointCount[0]; ++k)
    {
        const vec2 p = mPoints[static_cast<size_t>(k)];
        const float fx = p.x * scale, fy = p.y * scale;
        // Guards the raw write below. Being negated, it also rejects NaN, which must not reach the
        // integer casts.
        if (!(fx >= 0.f && fy >= 0.f && fx < static_cast<float>(w) && fy < static_cast<float>(h))) continue;
        // The index is row times stride plus column: the point (10, 5) at scale 2 sets column 20
        // of row 10.
        context
            ->getPixels()[static_cast<int64_t>(fy) * context->getPixelStride() + static_cast<int64_t>(fx)] =
            kDotPixel;
    }
}

void HB_View_DataGraph::applyAlphaMask()
{
    HB_Graphic* graphic = getGraphic(1);
    HB_ViewMan* viewMan = getViewMan();
    if (!graphic || !viewMan) return;
    const int w = mOffscreen->getPixelWidth(), h = mOffscreen->getPixelHeight();
    // The mask is redrawn only when the graphic or the bitmap's pixel size changes. The graphic is
    // compared by pointer.
    if (graphic != mAlphaMaskSource || !mAlphaMask || mAlphaMask->getPixelWidth() != w ||
        mAlphaMask->getPixelHeight() != h)
    {
        HB_STD::debugPrint("setting up alphaMask");
        mAlphaMask =
            viewMan->createOffscreenContext({0.f, 0.f, static_cast<float>(w), static_cast<float>(h)});
        const float scale = mOffscreen->getScale();
        mAlphaMask->setScale(scale, static_cast<float>(w), static_cast<float>(h));
        // The mask has the bitmap's scale, so the rectangle is given in units: 600 pixels at scale
        // 2 are 300 units.
        graphic->draw(mAlphaMask.get(),
                      {0.f, 0.f, static_cast<float>(w) / scale, static_cast<float>(h) / scale}, nullptr,
                      nullptr, 1.f, 0.f, 1.f);
        mAlphaMaskSource = graphic;
    }
    mOffscreen->maskWith(mAlphaMask.get(), false, 1.f);
}

// --------------------------------------------------------------------------- curves

void HB_View_DataGraph::drawSection(HB_Context* context, int from, int to, int colour, float width)
{
    // Both ends are included, so from 0 to 20 strokes 21 points, and equal ends draw nothing.
    // Indices count from the start of curve 0.
    if (to <= from) return;
    // A negative colour keeps the one already set on the context.
    if (colour >= 0)
        if (HB_Colour* c = getColour(colour)) context->setColour(c);
    context->strokePath(mPoints.data() + mCurveStart[0] + from, to - from + 1, false, width);
}

void HB_View_DataGraph::drawCurveLines(HB_Context* context)
{
    const int count = mCurvePointCount[0];
    // With a meter bound and a second colour set, only curve 0 is drawn, split at the selection.
    // With 100 points and a selection of 20 to 60, the sections are 0 to 20, 20 to 60 and 59 to
    // 99, the outer two in the second colour and thin.
    if (getColour(kColourValue2) && isBound(kPortMeterOn))
    {
        int start = std::max(mSelectionStart, 0), end = std::max(mSelectionEnd, 0);
        start = std::min(start, end);
        end = std::min(end, count - 1);
        // An empty selection collapses to zero, which makes the last branch draw the whole curve
        // in the second colour at full line width.
        if (start == end) start = end = 0;
        if (start > 0)
        {
            drawSection(context, 0, start, kColourValue2, 1.f);
            drawSection(context, start, end, kColourValue, mLineWidthGraph);
        }
        else if (end > 0)
            drawSection(context, 0, end, -1, mLineWidthGraph);
        if (end < count - 2)
        {
            if (end == 0)
                drawSection(context, 0, count - 1, kColourValue2, mLineWidthGraph);
            else
                drawSection(context, end - 1, count - 1, kColourValue2, 1.f);
        }
        return;
    }
    // Holds until a curve with at least two points turns up; draw compares it with mEmptinessArmed
    // afterwards.
    mEmptyGraph = true;
    for (int c = 3; c >= 0; --c)
    {
        if (HB_Colour* colour = getColour(kDrawingCurveColours[c])) context->setColour(colour);
        const int n = mCurvePointCount[static_cast<size_t>(c)];
        if (n <= 1) continue;
        mEmptyGraph = false;
        // a scope's 2048 points over a few hundred columns: drawn column by column
        context->strokeTrace(mPoints.data() + mCurveStart[static_cast<size_t>(c)], n, mLineWidthGraph);
    }
}

// The one outline for both the grid lines and the filled curves, so they end at the same border.
// It is cleared first because the append calls add to what is there.
void HB_View_DataGraph::clipOutline(std::vector<vec2>& out)
{
    out.clear();
    if (mHexagonClip > 0.f)
        appendHexaRectPath(out, getBounds(), 0, mHexagonClip);
    else
        appendRectPath(out, getBounds());
}

void HB_View_DataGraph::drawCurveAreas(HB_Context* context)
{
    if (mScreen) context->setBlendMode(3);
    const HB_Rect& b = getBounds();
    const bool direct = directDrawing();
    std::vector<vec2> path, clip, clipped;
    for (int c = 3; c >= 0; --c)
    {
        const auto k = static_cast<size_t>(c);
        HB_Colour* colour = getColour(kDrawingCurveColours[c]);
        const std::vector<vec2>& reference = mReferencePaths[k];
        // The reference shape is filled only when drawing directly; into the bitmap just its point
        // circles go.
        if (direct && reference.size() > 2 && colour)
        {
            context->setColourWithAlpha(colour, isBound(kPortBlur) ? mBlurAmount / 100.f : 0.25f);
            // The fill closes at the curve's zero line, or 5 units below the graph for spectral
            // curves. A height of 200 and an offset of 0.25 put it at b.y + 150.
            const float z = mSpectralCurves ? b.y + b.h + 5.f : b.y + b.h - b.h * mCurveOffset[k];
            path = reference;
            path.push_back({b.x + b.w, z});
            path.push_back({b.x, z});
            context->fillPath(path);
        }
        if (colour) context->setColour(colour);
        const int n = mCurvePointCount[k];
        if (n > 1)
        {
            mEmptyGraph = false;
            // Works on a copy, because the simplification below changes the path in place and
            // mPoints must stay intact.
            path.assign(mPoints.begin() + mCurveStart[k], mPoints.begin() + mCurveStart[k] + n);
            if (direct)
            {
                clipOutline(clip);
                // Simplified before clipping so the clipper has fewer points to handle; eco mode
                // accepts a coarser shape.
                simplifyPath(path, 0, getGraphMode() == kModeEco ? 0.5f : 0.2f);
                if (clipPathToPolygon(path, clip, clipped)) context->fillPath(clipped);
            }
            else
            {
                path.resize(static_cast<size_t>(optimizePath(path.data(), n, 0.3f, 0.005f)));
                context->fillPath(path);
            }
        }
        // Circles appear only when the points are far enough apart: 20 points on a width of 400
        // are 20 units each, compared with mPointThreshold. The test for empty comes first because
        // the size is a divisor.
        if (!reference.empty() && b.w / static_cast<float>(reference.size()) > mPointThreshold)
            for (const vec2& q : reference)
                context->fillCircle(q, mPointRadius);
    }
    // Needed for the bitmap, where renderFrame draws without a DrawScope and the blend mode would
    // otherwise stay set.
    if (mScreen) context->setBlendMode(1);
}
