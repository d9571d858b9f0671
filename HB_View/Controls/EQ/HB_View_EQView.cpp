/*
 * Draws an EQ as a row of points two pixels apart, to which each band adds its own offset, and
 * lets handles, a menu and the host change the settings. The shared base class does the drawing
 * and editing; the two classes at the end supply port tables, graphics, start values, paste
 * buffers and mode entries. mValues holds the settings first and then their modulated twins, which
 * timer() polls, and buildCurve draws from either half. Gains count two pixels per unit, and y
 * grows downward, so a boost is a negative offset.
 */
#include "Controls/EQ/HB_View_EQView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

constexpr float kEQViewPi = 3.14159265358979f;
const int32_t kEQViewFloatKinds[] = {1, 2};
const int32_t kEQViewMeterKinds[] = {3};
const int32_t kEQViewIntegerKinds[] = {0};
const HB_Name32 kEQViewColourNames[HB_View_FixedBandEQ::kNumColourSlots] = {"Background", "Border", "Value",
                                                                      "Meter"};

// The odd Taylor polynomial up to x^9; its argument stays within -pi/2..pi/2, where it is smooth
// enough for a drawing aid and the same on every machine.
float taylorSin(float x)
{
    // At pi/2 the first term left out is about 4e-6, far below a pixel at these sizes.
    const float x2 = x * x;
    return x * (1.f + x2 * (-1.f / 6.f + x2 * (1.f / 120.f + x2 * (-1.f / 5040.f + x2 * (1.f / 362880.f)))));
}

// 0 at h = 0, 1 at h = 1, flat at both ends.
float eqViewBellStep(float h)
{
    // Squaring h delays the rise and makes the bell slimmer: h = 0.5 gives about 0.15, not 0.5.
    return 0.5f + 0.5f * taylorSin(kEQViewPi * h * h - kEQViewPi / 2.f);
}

// The flank of both shelves, 0 at h = 0 and 1 at h = 1. Mixing h with h * h makes it less lopsided
// than the bell's: h = 0.5 gives about 0.37.
float eqViewShelfStep(float h)
{
    return 0.5f + 0.5f * taylorSin(kEQViewPi * (h * h + 2.f * h) / 3.f - kEQViewPi / 2.f);
}

// trunc toward zero of a value that may come from anywhere: NaN is 0 and the range stays far inside int32
int32_t eqViewTruncToInt(float v)
{
    return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -1.0e6f, 1.0e6f));
}

// The result may be n itself, one past the last point. The loops are bounded by n, so a peak
// centred there draws only its left flank.
int32_t clampIndex(float v, int32_t n)
{
    return std::clamp(eqViewTruncToInt(v), 0, n);
}

// Adds to the point instead of setting it, so the bands can overlap and their order does not
// matter. An index outside the row is logged and dropped.
void addToPoint(vecT<float>* points, int32_t count, int32_t index, float dy)
{
    if (index < 0 || index >= count)
    {
        HB_STD::debugPrint("SETPOINT OUT OF BOUNDS");
        return;
    }
    points[index].y += dy;
}

// The pass-band shape shared by the low-pass and (mirrored) the high-pass: offset at step i of the
// rise (t over s..e) and the fall (t over e..b).
float eqViewPassRise(float L, float R, float t)
{
    // L is the offset in the pass band, R the one at the cut-off. t = 0 gives L with no slope, t =
    // 1 gives R with a slope of -L / 2.
    return L + (3.f * R - 2.5f * L) * t * t + (1.5f * L - 2.f * R) * t * t * t;
}

float eqViewPassFall(float L, float R, float t)
{
    // Begins at R with the slope -L / 2 that the rise ended on and reaches 0 at t = 1, so halves
    // of equal length meet without a kink.
    return R - 0.5f * L * t + (L - 2.f * R) * t * t + (R - 0.5f * L) * t * t * t;
}

// Port names of the view with `bands` bands, in port order.
std::vector<std::string> portNames(int bands)
{
    // Four bands give 13 settings, 13 names ending in " M" and the mode, 27 in all, which is the 6
    // * N + 3 that eqViewPortTable reads.
    std::vector<std::string> mids;
    for (int m = 1; m <= bands - 2; ++m)
        mids.push_back("Mid" + std::to_string(m));
    std::vector<std::string> names;
    names.push_back("Freq LowShelf");
    for (const auto& m : mids)
        names.push_back("Freq " + m);
    names.push_back("Freq HiShelf");
    names.push_back("Gain LowShelf");
    for (const auto& m : mids)
        names.push_back("Gain " + m);
    names.push_back("Gain HiShelf");
    names.push_back("S/Q Low");
    for (const auto& m : mids)
        names.push_back("Q " + m);
    names.push_back("S/Q High");
    names.push_back("Output Gain");
    // The count is fixed before the loop, because the loop appends to the vector it reads.
    const size_t setPorts = names.size();
    for (size_t i = 0; i < setPorts; ++i)
        names.push_back(names[i] + " M");
    names.push_back("EQ Mode");
    return names;
}

// Each band count gets its own table, built on first use; the pointer stays valid because the
// table is static.
template <int N> const HB_PortDescriptor* eqViewPortTable()
{
    static const std::array<HB_PortDescriptor, 6 * N + 3> table = []
    {
        std::array<HB_PortDescriptor, 6 * N + 3> t{};
        const std::vector<std::string> names = portNames(N);
        for (int i = 0; i < 6 * N + 3; ++i)
        {
            t[i].index = i;
            std::snprintf(t[i].name, sizeof t[i].name, "%s", names[static_cast<size_t>(i)].c_str());
            // With four bands the settings are ports 0..12, the meters 13..25 and the mode is 26.
            // Settings take two kinds, the others one.
            const bool meter = i > 3 * N && i < 6 * N + 2;
            t[i].numKinds = meter || i == 6 * N + 2 ? 1 : 2;
            t[i].kinds = meter ? kEQViewMeterKinds : i == 6 * N + 2 ? kEQViewIntegerKinds : kEQViewFloatKinds;
        }
        return t;
    }();
    return table.data();
}

} // namespace

HB_View_FixedBandEQ::HB_View_FixedBandEQ(HB_ViewMan* viewMan, const HB_Rect* bounds, int bands)
    : HB_ViewControl(viewMan, bounds), mBands(bands)
{
}

// Mode 0 puts the shelves on the outermost bands whatever their number. The other modes are laid
// out for four bands, so further bands add nothing. Modes 3 and 4 draw alike, and an unlisted mode
// gets the four-band shelf layout.
HB_View_FixedBandEQ::Shape HB_View_FixedBandEQ::shapeOfBand(int32_t mode, int band) const
{
    if (mode == 0) return band == 0 ? Shape::LowShelf : band == mBands - 1 ? Shape::HighShelf : Shape::Peak;
    if (band >= 4) return Shape::None;
    switch (mode)
    {
    case 1:
        return Shape::Peak;
    case 2:
        return band == 0 ? Shape::LowPass : band == 3 ? Shape::HighPass : Shape::BandPass;
    case 3:
    case 4:
        return Shape::BandPass;
    default:
        return band == 0 ? Shape::LowShelf : band == 3 ? Shape::HighShelf : Shape::Peak;
    }
}

// --- shapes ---

void HB_View_FixedBandEQ::addPeakShape(vecT<float>* points, int32_t n, float f, float a, float q)
{
    // q narrows the bell: at q = 0, s is 1 and a flank has 50 points; at q = 100, s is 7 and a
    // flank has 7. As w * d is at most 1, the step argument stays within 0..1.
    const int32_t c = clampIndex(f, n);
    const float s = 1.f + 0.06f * q;
    const auto w = eqViewTruncToInt(50.f / s);
    const float d = 0.02f * s;
    for (int32_t i = c; i < std::min(c + w, n); ++i)
        addToPoint(points, n, i, -a * eqViewBellStep(1.f - static_cast<float>(i - c) * d));
    // h is counted from the foot c - w even when that lies left of the row, so a bell cut off by
    // the edge keeps its form.
    for (int32_t i = std::max(c - w, 0); i < c; ++i)
        addToPoint(points, n, i, -a * eqViewBellStep(static_cast<float>(i - c + w) * d));
}

// A plateau of s points is followed by a flank of w points falling to 0. k goes from 1 at q = 0 to
// 1/6 at q = 100, so f = 50 gives a plateau of 30 points and a flank of 85, or 42 and 18. w is at
// least 5, so the division never meets zero.
void HB_View_FixedBandEQ::addLowShelfShape(vecT<float>* points, int32_t n, float f, float a, float q)
{
    const float k = 1.f / (1.f + 5.f * (q / 100.f) * (q / 100.f));
    const int32_t s = clampIndex(static_cast<float>(eqViewTruncToInt(f - 5.f - 15.f * k)), n);
    const auto w = eqViewTruncToInt(5.f + 80.f * k);
    for (int32_t i = 0; i < s; ++i)
        addToPoint(points, n, i, -a);
    for (int32_t i = s; i < std::min(s + w, n); ++i)
        addToPoint(points, n, i, -a * eqViewShelfStep(1.f - static_cast<float>(i - s) / static_cast<float>(w)));
}

// The low shelf mirrored: j counts leftwards from the last point. With f = 50 and q = 0 the inner
// value is 70 and m is 30, the same plateau as on the low side.
void HB_View_FixedBandEQ::addHighShelfShape(vecT<float>* points, int32_t n, float f, float a, float q)
{
    const float k = 1.f / (1.f + 5.f * (q / 100.f) * (q / 100.f));
    const int32_t m = clampIndex(100.f - static_cast<float>(eqViewTruncToInt(f + 5.f + 15.f * k)), n);
    const auto w = eqViewTruncToInt(5.f + 80.f * k);
    for (int32_t j = 0; j < m; ++j)
        addToPoint(points, n, n - 1 - j, -a);
    for (int32_t j = m; j < std::min(m + w, n); ++j)
        addToPoint(points, n, n - 1 - j,
                   -a * eqViewShelfStep(1.f - static_cast<float>(j - m) / static_cast<float>(w)));
}

// Full offset up to s, a rise or dip towards the cut-off e, then a fall to the base line at b.
// Each half spans 30 - w points before clamping, from 30 at q = 0 to about 4 at q = 100. Points
// from b on receive nothing.
void HB_View_FixedBandEQ::addLowPassShape(vecT<float>* points, int32_t n, float f, float a, float q)
{
    const auto c = eqViewTruncToInt(f);
    const auto w = eqViewTruncToInt(0.26f * q);
    const int32_t s = std::clamp(c + w - 30, 0, n), e = std::clamp(c, 0, n), b = std::clamp(c - w + 30, 0, n);
    // The pass band lies 48 pixels plus the gain above the base line. With a = 0, q = 0 puts the
    // cut-off at -42, 6 pixels below the pass band, and q = 100 at -66, a peak 18 pixels above it.
    const float L = -(a + 48.f);
    const float R = L + 6.f - 24.f * (q / 100.f) * (q / 100.f);
    for (int32_t i = 0; i < s; ++i)
        addToPoint(points, n, i, L);
    // Clamping at the border can shrink a half to nothing. Halves of fewer than two points are
    // skipped, which also keeps the divisor from being zero.
    if (e - s >= 2)
        for (int32_t i = s; i < e; ++i)
            addToPoint(points, n, i, eqViewPassRise(L, R, static_cast<float>(i - s) / static_cast<float>(e - s)));
    if (b - e >= 2)
        for (int32_t i = e; i < b; ++i)
            addToPoint(points, n, i, eqViewPassFall(L, R, static_cast<float>(i - e) / static_cast<float>(b - e)));
}

// The low-pass mirrored about index 100: 100 - c takes the place of c, so 70 + w - c is (100 - c)
// + w - 30, and j counts down from index 100.
void HB_View_FixedBandEQ::addHighPassShape(vecT<float>* points, int32_t n, float f, float a, float q)
{
    const auto c = eqViewTruncToInt(f);
    const auto w = eqViewTruncToInt(0.26f * q);
    const int32_t s = std::clamp(70 + w - c, 0, n), e = std::clamp(100 - c, 0, n),
                  b = std::clamp(130 - c - w, 0, n);
    const float L = -(a + 48.f);
    const float R = L + 6.f - 24.f * (q / 100.f) * (q / 100.f);
    for (int32_t j = 0; j < s; ++j)
        addToPoint(points, n, 100 - j, L);
    if (e - s >= 2)
        for (int32_t j = s; j < e; ++j)
            addToPoint(points, n, 100 - j,
                       eqViewPassRise(L, R, static_cast<float>(j - s) / static_cast<float>(e - s)));
    if (b - e >= 2)
        for (int32_t j = e; j < b; ++j)
            addToPoint(points, n, 100 - j,
                       eqViewPassFall(L, R, static_cast<float>(j - e) / static_cast<float>(b - e)));
}

// There is no plateau: a smooth cubic, flat at both ends, climbs from the base line to K at c and
// returns. With a = 0, K is -48 at q = 0 and -72 at q = 100, while each side shrinks from 30
// points to 6.
void HB_View_FixedBandEQ::addBandPassShape(vecT<float>* points, int32_t n, float f, float a, float q)
{
    const auto c = eqViewTruncToInt(f);
    const auto w = eqViewTruncToInt(0.24f * q);
    const int32_t s = std::clamp(c + w - 30, 0, n), e = std::clamp(c, 0, n), b = std::clamp(c - w + 30, 0, n);
    const float K = -(a + 48.f) - 24.f * (q / 100.f) * (q / 100.f);
    if (e - s >= 2)
        for (int32_t i = s; i < e; ++i)
        {
            const float t = static_cast<float>(i - s) / static_cast<float>(e - s);
            addToPoint(points, n, i, K * (3.f * t * t - 2.f * t * t * t));
        }
    if (b - e >= 2)
        for (int32_t i = e; i < b; ++i)
        {
            const float t = static_cast<float>(i - e) / static_cast<float>(b - e);
            addToPoint(points, n, i, K * (1.f - 3.f * t * t + 2.f * t * t * t));
        }
}

// --- values ---

const void* HB_View_FixedBandEQ::getPortParameterValue(int i)
{
    // Returns the address of the stored setting, so later changes show through the pointer. Meter
    // ports and the mode port yield null.
    return i >= 0 && i <= outputGainPort() ? &mValues[static_cast<size_t>(i)] : nullptr;
}

void HB_View_FixedBandEQ::setParameterValue(int i, const void* value)
{
    if (value && i >= 0 && i <= modePort() && !std::isfinite(*static_cast<const float*>(value)))
        return; // nothing to draw at; the last good value stays
    if (value && i >= 0 && i < modePort())
        mValues[static_cast<size_t>(i)] = *static_cast<const float*>(value);
    // The mode arrives as a float and is rounded to the nearest whole number; it is kept in
    // mEQMode, not in mValues.
    if (value && i == modePort())
        mEQMode = static_cast<int32_t>(std::lround(*static_cast<const float*>(value)));
    // The base class sees each call that was not rejected above, null values and other ports
    // included, and only after the members are up to date.
    HB_ViewControl::setParameterValue(i, value);
}

void HB_View_FixedBandEQ::timer()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!viewInterface) return;
    // Starts at the first modulated twin and ends before the mode, so only the meters are polled.
    // Meters without a parameter are passed over.
    for (int port = modulatedPort(0); port < modePort(); ++port)
    {
        const HB_parameter* parameter = getParamInfo(port);
        if (!parameter) continue;
        // A NaN compares unequal on each tick, but setParameterValue drops it before it is stored.
        const auto* value =
            static_cast<const float*>(viewInterface->getParameterValue(parameter->paramNumber));
        // an unchanged meter asks for no redraw, so an idle editor stays idle
        if (value && *value != mValues[static_cast<size_t>(port)]) setParameterValue(port, value);
    }
}

// --- drawing ---

void HB_View_FixedBandEQ::buildCurve(bool modulated, vecT<float>* points)
{
    const HB_Rect& b = getBounds();
    // Only the modulated curve shows the output gain. In modes 0 and 1 it moves the base line; in
    // modes 2 to 4 the base line is the floor near the lower edge, so the gain is added to each
    // band instead, through gainsLifted.
    const float outputGain = modulated ? mValues[static_cast<size_t>(modulatedPort(outputGainPort()))] : 0.f;
    const float y0 = mEQMode <= 1 ? b.y + (b.h - 1.f) / 2.f - 2.f * outputGain : b.y + b.h - 10.f;
    for (int i = 0; i < kNumPointsPerCurve; ++i)
        points[i] = {b.x + kInset + 2.f * static_cast<float>(i), y0};
    const bool gainsLifted = modulated && mEQMode >= 2 && mEQMode <= 4;
    for (int band = 0; band < mBands; ++band)
    {
        // One body serves both curves: modulatedPort turns a setting's port into that of its
        // meter.
        const auto value = [&](int port)
        { return mValues[static_cast<size_t>(modulated ? modulatedPort(port) : port)]; };
        const float f = value(freqPort(band));
        // Gains become pixels here, so a gain of 6 reaches the shape methods as a = 12.
        const float a = 2.f * (value(gainPort(band)) + (gainsLifted ? outputGain : 0.f));
        const float q = value(qPort(band));
        switch (shapeOfBand(mEQMode, band))
        {
        case Shape::Peak:
            addPeakShape(points, kNumPointsPerCurve, f, a, q);
            break;
        case Shape::LowShelf:
            addLowShelfShape(points, kNumPointsPerCurve, f, a, q);
            break;
        case Shape::HighShelf:
            addHighShelfShape(points, kNumPointsPerCurve, f, a, q);
            break;
        case Shape::LowPass:
            addLowPassShape(points, kNumPointsPerCurve, f, a, q);
            break;
        case Shape::HighPass:
            addHighPassShape(points, kNumPointsPerCurve, f, a, q);
            break;
        case Shape::BandPass:
            addBandPassShape(points, kNumPointsPerCurve, f, a, q);
            break;
        case Shape::None:
            break;
        }
    }
}

HB_Rect HB_View_FixedBandEQ::getHandleDrawRect(int handle)
{
    // Graphic 0 is the background, hence the 1. Handles 0 to mBands - 1 belong to the bands, and
    // handle mBands is the output gain at the right edge.
    HB_Graphic* graphic = getGraphic(1 + handle);
    if (!graphic) return {};
    const HB_Rect& b = getBounds();
    const float gw = graphic->getWidth(), gh = graphic->getHeight();
    const float centre = b.y + (b.h - 1.f) / 2.f - gh / 2.f;
    if (handle < mBands)
        return {b.x + kInset - gw / 2.f + 2.f * mValues[static_cast<size_t>(freqPort(handle))],
                centre - 2.f * mValues[static_cast<size_t>(gainPort(handle))], gw, gh};
    const float out = mValues[static_cast<size_t>(outputGainPort())];
    // The handle follows the gain up to 24, which is 48 pixels. Beyond that it is parked at 56,
    // although mouseDrag lets the gain run to 36 either way.
    const float lift = out > 24.f ? 56.f : out < -24.f ? -56.f : 2.f * out;
    return {b.x + b.w - gw, centre - lift, gw, gh};
}

void HB_View_FixedBandEQ::drawCurve(HB_Context* context, const vecT<float>* points)
{
    for (int i = 1; i < kNumPointsPerCurve; ++i)
        context->drawLine({points[i - 1].x, points[i - 1].y}, {points[i].x, points[i].y}, 1.f);
}

void HB_View_FixedBandEQ::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    // Curves can reach beyond the bounds, so the clip covers all that follows, and the saved state
    // is restored after the last handle.
    context->saveState();
    context->setClipRect(b);
    if (HB_Graphic* background = getGraphic(0)) background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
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
    if (HB_Colour* colour = getColour(kColourMeter))
    {
        // The modulated curve is drawn first, so the curve of the settings covers it where they
        // meet. It lives only for this call, while the other one is kept in mCurve.
        std::array<vecT<float>, kNumPointsPerCurve> modulated;
        buildCurve(true, modulated.data());
        context->setColour(colour);
        drawCurve(context, modulated.data());
    }
    if (HB_Colour* colour = getColour(kColourValue))
    {
        buildCurve(false, mCurve.data());
        context->setColour(colour);
        drawCurve(context, mCurve.data());
    }
    for (int handle = 0; handle <= mBands; ++handle)
        if (HB_Graphic* graphic = getGraphic(1 + handle))
            graphic->draw(context, getHandleDrawRect(handle), nullptr, nullptr, 1.f, 0.f, 1.f);
    context->restoreState();
}

// --- mouse ---

bool HB_View_FixedBandEQ::hitsHandle(int handle, const vecT<float>& p)
{
    HB_Graphic* graphic = getGraphic(1 + handle);
    if (!graphic) return false;
    HB_Rect r = getHandleDrawRect(handle);
    if (handle < mBands)
    {
        const HB_Rect& b = getBounds();
        // kInset cancels out: the result is b.y + b.h / 2 - r.h / 2 less the lift, half a pixel
        // below the drawn rectangle.
        r.y = b.y + kInset + (b.h - 2.f * kInset) / 2.f - r.h / 2.f -
              2.f * mValues[static_cast<size_t>(gainPort(handle))];
    }
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

bool HB_View_FixedBandEQ::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    if (modifiers & kModifierCommand)
    {
        // the settings take over what the modulation made of them
        for (int port = 0; port <= outputGainPort(); ++port)
        {
            // A local copy is passed on, so the pointer handed to the send does not point into
            // mValues.
            const float value = mValues[static_cast<size_t>(modulatedPort(port))];
            setAndSendParameterValue(port, &value);
        }
        return false;
    }
    mQDrag = (modifiers & kModifierContext) != 0;
    mLastMouseY = p->y;
    mSelected = -1;
    // The loop ends at the first hit: of overlapping handles the lowest band wins, and the output
    // gain is tested last.
    for (int handle = 0; handle <= mBands && mSelected < 0; ++handle)
        if (hitsHandle(handle, *p)) mSelected = handle;
    // A plain press on empty ground returns true but leaves mSelected at -1, so the following
    // drags do nothing. With the context modifier a press on a handle starts a Q drag, and one on
    // empty ground opens the menu.
    if (mSelected >= 0 || !mQDrag) return true;
    return showContextMenu(*p);
}

bool HB_View_FixedBandEQ::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p || mSelected < 0) return false;
    const HB_Rect& b = getBounds();
    const float dy = p->y - mLastMouseY;
    if (mSelected == mBands)
    {
        if (dy == 0.f) return false;
        // The reference follows the pointer even when the gain is at its limit, so turning back
        // takes effect at once. Ten pixels up add 5.
        mLastMouseY = p->y;
        const float gain = std::clamp(mValues[static_cast<size_t>(outputGainPort())] - dy / 2.f, -36.f, 36.f);
        setAndSendParameterValue(outputGainPort(), &gain);
        return false;
    }
    if (mQDrag)
    {
        if (dy == 0.f) return false;
        mLastMouseY = p->y;
        const auto* current = static_cast<const float*>(getPortParameterValue(qPort(mSelected)));
        // One pixel is one unit of Q, and upward raises it. The pointer is valid because Q ports
        // lie below the output gain port.
        const float q = std::clamp(*current - dy, 0.f, 100.f);
        setAndSendParameterValue(qPort(mSelected), &q);
        return false;
    }
    // Frequency and gain follow the absolute position, two pixels per unit. Gain is 24 at the top
    // inset and 0 at 48 pixels below it, which is the middle when 96 pixels lie between the
    // insets.
    const float frequency = std::clamp((p->x - (b.x + kInset)) / 2.f, 0.f, 100.f);
    const float gain = std::clamp(24.f - (p->y - (b.y + kInset)) / 2.f, -24.f, 24.f);
    setAndSendParameterValue(freqPort(mSelected), &frequency);
    setAndSendParameterValue(gainPort(mSelected), &gain);
    return false;
}

void HB_View_FixedBandEQ::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // The point of release counts as a last drag step, so this has to run before the selection is
    // cleared. A null p only ends the drag.
    mouseDrag(p, modifiers);
    mSelected = -1;
}

// --- menus ---

bool HB_View_FixedBandEQ::showContextMenu(const vecT<float>& p)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    // The actions capture this, so the control must still exist when one of them runs.
    HB_Menu::Menu menu(viewMan, 0);
    menu.addAction("Copy", [this] { copyValues(); });
    menu.addAction("Paste", [this] { pasteValues(); });
    menu.addSeparator();
    menu.addAction("Clear", [this] { clearValues(); });
    // This check is needed before addModeEntries, because the four-band view reads maxValue from
    // the same parameter without testing the pointer.
    if (getParamInfo(modePort()))
    {
        menu.addSeparator();
        addModeEntries(menu);
    }
    return viewMan->showMenuAt(p, 0, menu) != 0;
}

// ticked tells whether the entry carries a check mark at all; whether the mark is set depends on
// mEQMode at the time the menu is built.
void HB_View_FixedBandEQ::addModeEntry(HB_Menu::Menu& menu, const char* title, int32_t mode, bool ticked)
{
    HB_Menu::Action* action = menu.addAction(title, [this, mode] { sendMode(mode); });
    if (ticked) action->setChecked(mEQMode == mode);
}

void HB_View_FixedBandEQ::sendMode(int32_t mode)
{
    const auto value = static_cast<float>(mode);
    setAndSendParameterValue(modePort(), &value);
}

void HB_View_FixedBandEQ::copyValues()
{
    std::vector<float>& buffer = pasteBuffer();
    // Only the settings are copied, 13 values for four bands, and neither meters nor mode. Each
    // view class has its own buffer, so a pasted set fits the port layout.
    buffer.assign(static_cast<size_t>(outputGainPort() + 1), 0.f);
    for (int port = 0; port <= outputGainPort(); ++port)
        buffer[static_cast<size_t>(port)] = *static_cast<const float*>(getPortParameterValue(port));
}

void HB_View_FixedBandEQ::pasteValues()
{
    // before the first Copy there is nothing to paste (no made-up values out of the drag ranges)
    const std::vector<float> buffer = pasteBuffer();
    // The loop runs over a copy, so a change to the shared buffer during a send cannot disturb it.
    for (size_t port = 0; port < buffer.size(); ++port)
        setAndSendParameterValue(static_cast<int>(port), &buffer[port]);
}

void HB_View_FixedBandEQ::clearValues()
{
    // Goes back to the parameter defaults, not to zero. Ports without a parameter, or whose type's
    // low byte is none of the three below, keep their value.
    for (int port = 0; port <= outputGainPort(); ++port)
    {
        const HB_parameter* parameter = getParamInfo(port);
        if (!parameter) continue;
        const uint32_t type = parameter->type & 0xffu;
        if (type == k_int || type == k_float || type == k_continuous)
            setAndSendParameterValue(port, &parameter->defaultValue);
    }
}

int HB_View_FixedBandEQ::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                             const HB_NativeMenuEntry* item)
{
    constexpr int32_t kControlSpecific = 5;
    // A menu closed without a choice returns 1 and changes nothing. The same goes for the edit
    // menu item whose low 16 id bits are 5; its higher bits are ignored.
    if (!chosen) return 1;
    if (source == kEditMenuSource && item && (item->id & 0xffff) == kControlSpecific) return 1;
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

int32_t HB_View_FixedBandEQ::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    // Without a pop-up request the base class alone handles the call. Otherwise the main menu
    // comes first, then an entry with the control's name, then whatever the base class adds; it is
    // passed false in both cases, and the menu is popped up once, at the end.
    if (!viewMan || !popUp) return HB_ViewControl::performEditMenu(point, false);
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0x100000, nullptr);
    HB_ViewControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}

// --- the two classes ---

HB_ViewControl* HB_View_EQ6_View::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_EQ6_View(viewMan, bounds);
}

HB_View_EQ6_View::HB_View_EQ6_View(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_View_FixedBandEQ(viewMan, bounds, kBands)
{
    // The order follows getGraphic: 0 is the background, 1 to 6 are the bands and 7 is the output
    // gain, the handle numbered mBands.
    static const HB_Name32 kGraphicNames[] = {"EQ6_ViewBackground", "EQ6_ViewHandle1",   "EQ6_ViewHandle2",
                                              "EQ6_ViewHandle3",    "EQ6_ViewHandle4",   "EQ6_ViewHandle5",
                                              "EQ6_ViewHandle6",    "EQ6_ViewGainHandle"};
    setNumberedName("EQ6_View");
    setup(0, kNumPorts, eqViewPortTable<kBands>(), 0, nullptr, kNumColourSlots, kEQViewColourNames, 8, kGraphicNames,
          true);
    // Start values that spread the handles over the whole scale until others arrive. The modulated
    // frequencies are replaced once timer() finds different meter values.
    const float setFrequencies[kBands] = {0, 20, 40, 60, 80, 100};
    const float modulatedFrequencies[kBands] = {20, 40, 60, 80, 20, 40};
    for (int band = 0; band < kBands; ++band)
    {
        mValues[static_cast<size_t>(freqPort(band))] = setFrequencies[band];
        mValues[static_cast<size_t>(modulatedPort(freqPort(band)))] = modulatedFrequencies[band];
    }
}

std::vector<float>& HB_View_EQ6_View::pasteBuffer()
{
    static std::vector<float> buffer; // shared by every six-band view of the process (GUI thread)
    return buffer;
}

void HB_View_EQ6_View::addModeEntries(HB_Menu::Menu& menu)
{
    addModeEntry(menu, "EQ", 0, false); // the one layout of this view: no tick
}

HB_ViewControl* HB_View_EQView::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_EQView(viewMan, bounds);
}

HB_View_EQView::HB_View_EQView(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_View_FixedBandEQ(viewMan, bounds, kBands)
{
    static const HB_Name32 kGraphicNames[] = {"EQViewBackground", "EQViewHandle1", "EQViewHandle2",
                                              "EQViewHandle3",    "EQViewHandle4", "EQViewGainHandle"};
    setNumberedName("EQView");
    setup(0, kNumPorts, eqViewPortTable<kBands>(), 0, nullptr, kNumColourSlots, kEQViewColourNames, 6, kGraphicNames,
          true);
    // A setting and its twin start at the same frequency, 20, 40, 60 and 80 for the four bands.
    for (int band = 0; band < kBands; ++band)
    {
        const auto frequency = static_cast<float>(20 * (band + 1));
        mValues[static_cast<size_t>(freqPort(band))] = frequency;
        mValues[static_cast<size_t>(modulatedPort(freqPort(band)))] = frequency;
    }
}

std::vector<float>& HB_View_EQView::pasteBuffer()
{
    static std::vector<float> buffer; // shared by every four-band view of the process (GUI thread)
    return buffer;
}

void HB_View_EQView::addModeEntries(HB_Menu::Menu& menu)
{
    addModeEntry(menu, "EQ", 0, true);
    addModeEntry(menu, "Peaks", 1, true);
    addModeEntry(menu, "Filter LP-BP-BP-HP", 2, true);
    addModeEntry(menu, "Bandpasses", 3, true);
    // The fifth mode is offered only when the parameter's range reaches 4. showContextMenu has
    // already made sure that the parameter exists.
    if (getParamInfo(modePort())->maxValue >= 4.f) addModeEntry(menu, "Panned BPs", 4, true);
}
