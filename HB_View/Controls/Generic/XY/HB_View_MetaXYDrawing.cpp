// The meta XY pad's pictures and timer: the pan-and-width band, the grab marker with its quadrant
// indicators and fade, and the scan-mix fan towards the output channel found in the module grid.

#include "Controls/Generic/XY/HB_View_MetaXY.h"

#include "Controls/Grid/HB_View_Grid.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

void drawGraphicAt(HB_Graphic* g, HB_Context* context, const HB_Rect& r, float phase, float opacity)
{
    if (g) g->draw(context, r, nullptr, nullptr, phase, 0.f, opacity);
}

constexpr uint32_t kFanFallbackRGBA = 0xffff00ffu; // script word: no "Scan" colour at all

} // namespace

// A manual channel of 1..4 wins and comes back as 0..3. Otherwise the module behind the first X
// port is looked up, first in the cached grid, then in the grids under the root control. Gives -1
// without an X parameter or when no grid knows the module.
int32_t HB_View_MetaXY::getTargetChannel()
{
    if (mManualChannel > 0) return mManualChannel - 1;
    const HB_parameter* p = getParamInfo(kPortFirstX);
    if (!p) return -1;
    const int module = p->moduleNumber;
    if (mCachedGrid)
    {
        if (const int c = mCachedGrid->channelForModuleID(module); c >= 0) return c;
        mCachedGrid = nullptr;
    }
    HB_ViewMan* viewMan = getViewMan();
    int channel = -1;
    if (viewMan && viewMan->getRootControl())
        HB_View_Grid::forEachGridView(viewMan->getRootControl(),
                                      [&](HB_View_Grid* grid)
                                      {
                                          const int c = grid->channelForModuleID(module);
                                          HB_STD::debugPrint("Grid %s channel %d", grid->getName(), c);
                                          // The callback cannot stop the walk, so with several
                                          // matching grids the last one visited sets both the
                                          // cache and the result.
                                          if (c < 0) return;
                                          mCachedGrid = grid;
                                          channel = c;
                                      });
    return channel;
}

// Ports are visited in rising order and later ones overwrite earlier ones; those without a
// parameter or with an empty range are passed over. With nothing connected the result is 0, 0.
std::pair<float, float> HB_View_MetaXY::getPanWidth()
{
    float t = 0.f, u = 0.f;
    for (int k = 0; k < kPortsPerAxis; ++k)
    {
        for (int port : {kPortFirstX + k, kPortFirstY + k})
        {
            const HB_parameter* p = getParamInfo(port);
            if (!p) continue;
            const float v = currentValue(port), d = p->maxValue - p->minValue;
            if (d == 0.f) continue;
            const bool bipolar = p->minValue < 0.f;
            // An X range reaching below 0 is measured from 0 against half its width: -50..50 at 25
            // gives 25 / 50 = 0.5. Other ranges map to 0..1, so 0..100 at 25 gives 0.25.
            if (isXPort(port)) t = bipolar ? v / (d * 0.5f) : (v - p->minValue) / d;
            else u = bipolar ? v / d * 0.5f : (v - p->minValue) / d;
        }
    }
    return {t, u};
}

void HB_View_MetaXY::timer()
{
    if (mDisplayMode == kDisplayGrabFeedback && mGrabFade < 1.f && !mGrabbing)
    {
        // Drawing a grab sets the fade to 0. The first tick after release then jumps to 0.58 and
        // later ones add 0.08, so full opacity comes on the seventh tick and repainting stops.
        mGrabFade = std::min(1.f, std::max(mGrabFade, kGrabFadeStart) + kGrabFadeStep);
        invalidate();
    }
    else if (mDisplayMode == kDisplayScanMix)
    {
        const int32_t c = getTargetChannel();
        if (c == mShownChannel) return;
        mShownChannel = c;
        invalidate();
    }
}

void HB_View_MetaXY::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    drawGraphicAt(getGraphic(kGraphicBackground), context, b, 1.f, 1.f);
    if (mGrabbing) drawGraphicAt(getGraphic(kGraphicActiveState), context, b, 1.f, 1.f);
    if (mDisplayMode == kDisplayPanWidth)
    {
        const auto [t, u] = getPanWidth();
        // Half-width of the band, held to the room left on the nearer side so that it stays
        // centred on the pan position. Pan 0.5 and width 0.8 give 0.5, and the band covers shares
        // 0.5 to 1 of the pad.
        const float s = std::min(1.f - std::fabs(t), u);
        drawPanWidth(context, std::max(-1.f, t - s) * 0.5f + 0.5f, std::min(1.f, t + s) * 0.5f + 0.5f);
    }
    else if (mDisplayMode == kDisplayGrabFeedback)
        drawGrabFeedback(context);
    else if (mDisplayMode == kDisplayScanMix)
        drawScanMix(context);
}

void HB_View_MetaXY::drawPanWidth(HB_Context* context, float a, float bRight)
{
    const HB_Rect& b = getBounds();
    HB_Colour* colour = getColour(kColourDisplayInfo);
    if (colour) context->setColour(colour);
    const float lw = mDisplayLineWidth, ps = mDisplayPaddingSides, ph = mDisplayPaddingHigh;
    const auto lineX = [&](float share)
    {
        const float x = b.x + ps + (b.w - 2.f * ps) * share;
        // Keeps the whole stroke inside the side padding: its centre stops half a line width
        // before either edge.
        return std::max(std::min(x, b.x + b.w - ps - lw * 0.5f), b.x + ps + lw * 0.5f);
    };
    const float xa = lineX(a), xb = lineX(bRight);
    context->drawLine({xa, b.y + ph}, {xa, b.y + b.h - ph}, lw);
    if (!(std::fabs(xb - xa) > lw)) return;
    context->drawLine({xb, b.y + ph}, {xb, b.y + b.h - ph}, lw);
    if (!colour) return;
    HB_Colour band;
    if (colour->isGradient() && colour->getNumElements() >= 2)
        band.setFromGradient(colour, bRight - a, 1.f);
    else
    {
        band.copyFrom(colour, false);
        float r, g, bl, al;
        band.getRGBA(&r, &g, &bl, &al);
        band.setRGBA(r, g, bl, 0.4f);
    }
    context->setColour(&band);
    context->fillRect({xa, b.y + ph, xb - xa, b.h - 2.f * ph});
}

// Position of the parameter furthest from its centre, -1..1 for values within range; 0..100 at 25
// gives -0.5. At equal distance the lower port stays, and an axis with nothing connected gives 0.
float HB_View_MetaXY::axisExtent(int firstPort)
{
    float extent = 0.f;
    for (int port = firstPort; port < firstPort + kPortsPerAxis; ++port)
    {
        const HB_parameter* p = getParamInfo(port);
        if (!p || p->maxValue == p->minValue) continue;
        const float n = 2.f * ((currentValue(port) - p->minValue) / (p->maxValue - p->minValue) - 0.5f);
        if (std::fabs(n) > std::fabs(extent)) extent = n;
    }
    return extent;
}

void HB_View_MetaXY::drawGrabFeedback(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    HB_Graphic* g = getGraphic(kGraphicGrabFeedback);
    const float s = g ? g->getWidth() : 0.f;
    if (!mGrabbing)
    {
        if (mGrabFade > 0.f)
            drawGraphicAt(g, context, {b.x + (b.w - s) * 0.5f, b.y + (b.h - s) * 0.5f, s, s}, 1.f, mGrabFade);
    }
    else
    {
        // The marker fades with distance from the press: 20 px away leaves 1 - 20 / 50 = 0.6, and
        // from 50 px on it is not drawn.
        const float dist = std::min(kGrabRange, std::hypot(mGrabPoint.x - mGrabStart.x, mGrabPoint.y - mGrabStart.y));
        if (1.f - dist / kGrabRange > 0.f)
            drawGraphicAt(g, context, {mGrabPoint.x - s * 0.5f, mGrabPoint.y - s * 0.5f, s, s}, 1.f, 1.f - dist / kGrabRange);
        mGrabFade = 0.f;
    }
    const float xe = axisExtent(kPortFirstX), ye = axisExtent(kPortFirstY);
    const float w2 = b.w * 0.5f, h2 = b.h * 0.5f;
    const HB_Rect quarters[4] = {{b.x, b.y, w2, h2}, {b.x + w2, b.y, w2, h2}, {b.x, b.y + h2, w2, h2},
                                 {b.x + w2, b.y + h2, w2, h2}};
    // Same order as quarters. X at 0.5 and Y at 0.25 light the top right with 0.75 and the bottom
    // right with 0.25; the other two come out negative and are skipped.
    const float opacity[4] = {std::min(1.f, ye - xe), std::min(1.f, ye + xe), std::min(1.f, -ye - xe),
                              std::min(1.f, xe - ye)};
    for (int q = 0; q < 4; ++q)
        if (opacity[q] > 0.f) drawGraphicAt(getGraphic(kGraphicFirstIndicator + q), context, quarters[q], 0.f, opacity[q]);
}

void HB_View_MetaXY::drawScanMix(HB_Context* context)
{
    const HB_parameter* px = getParamInfo(kPortFirstX);
    if (!px) return;
    const float n = px->maxValue - px->minValue;
    // The range of the first X parameter is taken as the number of positions, one cell each; below
    // two there is nothing to fan.
    if (n < 2.f) return;
    const HB_Rect& b = getBounds();
    const float vx = getValue(kPortFirstX), vy = getParamInfo(kPortFirstY) ? getValue(kPortFirstY) : 1.f;
    const float nh = mNupsiHeight, cell = b.w / n;
    context->saveState();
    context->setClipRect(b);
    if (HB_Colour* frame = getColour(kColourFrame))
    {
        context->setColour(frame);
        context->strokeRect({b.x + 0.5f, b.y + nh + 0.5f, b.w - 1.f, b.h - 2.f * nh - 1.f}, 1.f);
    }
    const float rowY = mInverseFan ? b.y + b.h - nh - 1.f : b.y;
    const float outY = mInverseFan ? b.y : b.y + b.h - nh - 1.f;
    const int32_t channel = getTargetChannel();
    if (HB_Colour* nupsie = getColour(kColourNupsie))
    {
        context->setColour(nupsie);
        const auto count = static_cast<int>(n);
        for (int k = 0; k < count; ++k)
            context->fillRect({b.x + cell * 0.5f - nh * 0.5f + static_cast<float>(k) * cell, rowY, nh, nh});
        const float outX = channel < 0 || mCenteredSingleNupsie ? b.x + b.w * 0.5f - nh * 0.5f
                                                                : b.x + static_cast<float>(channel) * cell + cell * 0.5f - nh * 0.5f;
        context->fillRect({outX, outY, nh, nh});
    }
    const float wideY = mInverseFan ? b.y + b.h - nh : b.y + nh;
    const float apexY = mInverseFan ? b.y + nh : b.y + b.h - nh;
    const float xv = vx * cell + cell * 0.5f;
    float xq = xv;
    // The fan's tip sits straight across from the scan position unless it is tied to the output
    // square, at the pad's centre or in the channel's cell.
    if (mFanToSingleNupsie && mCenteredSingleNupsie) xq = n * cell * 0.5f;
    else if (mFanToSingleNupsie && channel >= 0) xq = static_cast<float>(channel) * cell + cell * 0.5f;
    const float spread = std::max(2.f, vy * cell);
    // Three copies, one pad width apart and cut by the clip, make a fan that crosses a side edge
    // reappear at the other. With 4 cells of 50 px, position 3 and a spread of 100 px it spans
    // 125..225, and the left copy fills 0..25.
    for (int shift = -1; shift <= 1; ++shift)
        for (auto j = static_cast<int>(n); j >= 1; --j)
        {
            // Wide layers come first so that narrower ones stay visible on top. Layers past 4
            // share the fourth scan colour, and an empty slot falls back to the first.
            HB_Colour* c = getColour(kColourScan1 + std::min(j, 4) - 1);
            if (!c) c = getColour(kColourScan1);
            if (c) context->setColour(c);
            else context->setRGBA32(kFanFallbackRGBA);
            const float half = std::min(static_cast<float>(j) * cell, spread) * 0.5f;
            const float ox = b.x + static_cast<float>(shift) * b.w;
            vec2 quad[4] = {{ox + xv - half, wideY}, {ox + xv + half, wideY}, {ox + xq + 1.f, apexY}, {ox + xq - 1.f, apexY}};
            context->fillPath(quad, 4, nullptr);
        }
    context->restoreState();
}
