/*
 * Draws four EQ bands as curves computed from their own filter responses and lets the pointer edit
 * them. Host values come in through setParameterValue, pointer edits through mouseDrag, mouseWheel
 * and doubleClick; both end in the mBands records, and the edits are also sent out through the
 * ports. Each draw rebuilds mHandlePositions and mBandCurves from those records, and the mixed
 * curve is summed from the stored band curves. Hit tests read the handles of the last drawing, so
 * nothing can be grabbed before the first one. Curves are stored in plot coordinates, handles in
 * control coordinates with the global gain shift included.
 */
#include "Controls/EQ/HB_SplineEQ_View.h"

#include "Core/Log/HB_STD_Log.h"
#include "Curves/HB_NaturalSpline.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_PathGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

constexpr float kSplineEQPi = 3.14159265358979f;
// The value fastLog2 returns for 440, not the exact logarithm (about 8.7814): 440 is 1.71875 * 2^8
// and gives 7 + 1.7861328. With it mouseDrag maps 440 Hz to exactly 36 semitones.
constexpr float kLog2Of440 = 8.7861328125f;
const int32_t kSplineEQFloatKinds[] = {1};

// The order must match the names written by colourNames(). Each group takes four consecutive
// slots, so band i uses the group's first slot plus i; kColourHoveredCurve1 is 19.
enum ColourSlot : int
{
    kColourBackground,
    kColourZeroLine,
    kColourMixedCurve,
    kColourHandle1,
    kColourCurve1 = kColourHandle1 + 4,
    kColourFill1 = kColourCurve1 + 4,
    kColourHoveredHandle1 = kColourFill1 + 4,
    kColourHoveredCurve1 = kColourHoveredHandle1 + 4,
    kColourHoveredFill1 = kColourHoveredCurve1 + 4,
};

// The table is built once, on the first call. Three single names and six groups of four make 27
// strings, one per slot, and the copy loop indexes them by slot.
const HB_Name32* colourNames()
{
    static const std::array<HB_Name32, HB_View_SplineEQ::kNumColourSlots> names = []
    {
        std::array<HB_Name32, HB_View_SplineEQ::kNumColourSlots> n{};
        std::vector<std::string> text = {"Background", "Zero Line", "Mixed Curve"};
        for (const char* group : {"Handle", "Curve", "Fill", "HoveredHandle", "HoveredCurve", "HoveredFill"})
            for (int b = 1; b <= 4; ++b)
                text.push_back(group + std::to_string(b));
        for (size_t i = 0; i < n.size(); ++i)
            std::snprintf(n[i], sizeof n[i], "%s", text[i].c_str());
        return n;
    }();
    return names.data();
}

// Port names are the base name, " Band " and the band number; a group of one band takes the bare name.
void addBandPorts(HB_PortDescriptor* ports, int first, const char* base, int bands)
{
    for (int b = 0; b < bands; ++b)
    {
        HB_PortDescriptor& d = ports[first + b];
        d.index = first + b;
        if (bands == 1)
            std::snprintf(d.name, sizeof d.name, "%s", base);
        else
            std::snprintf(d.name, sizeof d.name, "%s Band %d", base, b + 1);
        d.numKinds = 1;
        d.kinds = kSplineEQFloatKinds;
    }
}

// The layout mirrors the port arithmetic in setParameterValue: with kBandCount 8, frequency takes
// ports 0..7, gain 8..15, Q 16..23 and the single ports 24..26. Moving a group here means changing
// it there too.
const HB_PortDescriptor* buildPortDescriptors()
{
    static const std::array<HB_PortDescriptor, HB_View_SplineEQ::kNumPorts> ports = []
    {
        std::array<HB_PortDescriptor, HB_View_SplineEQ::kNumPorts> p{};
        constexpr int n = HB_View_SplineEQ::kBandCount;
        addBandPorts(p.data(), 0, "Freq", n);
        addBandPorts(p.data(), n, "Gain", n);
        addBandPorts(p.data(), 2 * n, "Q", n);
        addBandPorts(p.data(), 3 * n, "Global Gain", 1);
        addBandPorts(p.data(), 3 * n + 1, "Snapshot Morph", 1);
        addBandPorts(p.data(), 3 * n + 2, "Morph Gain 1", 1);
        return p;
    }();
    return ports.data();
}

// tan(u) for u in 0..pi/2 as a rational fit: cheap enough for 202 samples of four bands per draw.
float rationalTan(float u)
{
    // The denominator reaches zero just above pi/2, where the tangent has its pole; at 48 kHz that
    // is a band at 24 kHz.
    return 0.7197523f * u * (u + 3.4828176f) * (u - 3.1587996f) * (u - 16.588167f) /
           ((u + 9.960001f) * (u + 1.5766186f) * (u - 1.570797f) * (u - 5.3251066f));
}

float clampOrZero(float v, float lo, float hi)
{
    // std::clamp returns a NaN unchanged, because its comparisons are false, so NaN is replaced
    // first.
    return std::isnan(v) ? 0.f : std::clamp(v, lo, hi);
}

// The biquad of a state-variable filter whose output mixes m0 * input, m1 * band-pass, m2 * low-pass.
struct Response
{
    float n0, n1, n2, d0, d1, d2;
    // Evaluates the transfer function on the unit circle at omega radians per sample, multiplied
    // through by z^2 so that only positive powers occur.
    float dB(float omega) const
    {
        const std::complex<float> z1 = std::polar(1.f, omega), z2 = std::polar(1.f, 2.f * omega);
        const std::complex<float> h = (n0 * z2 + n1 * z1 + n2) / (d0 * z2 + d1 * z1 + d2);
        return 20.f * std::log10(std::abs(h));
    }
};

} // namespace

// Splits the float into exponent and mantissa m and fits log2(m) + 1 with a parabola, hence 128 in
// place of the bias 127. The parabola gives 1 at m = 1 and 2 at m = 2, so octaves join without a
// step: 8 has exponent field 130 and gives 2 + 1 = 3. Zero, negative numbers and NaN yield 0.
float HB_View_SplineEQ::fastLog2(float x)
{
    if (!(x > 0.f)) return 0.f;
    const auto bits = std::bit_cast<uint32_t>(x);
    const auto exponent = static_cast<int32_t>((bits >> 23) & 0xffu);
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u); // [1, 2)
    return static_cast<float>(exponent - 128) + ((-1.f / 3.f * m + 2.f) * m - 2.f / 3.f);
}

// Splits t into a whole n and a rest r in 0..1 and fits 2^r with a cubic that gives 1 at r = 0 and
// 2 at r = 1. Either way a tie rounds, the result agrees: t = 2 gives n = 2, r = 0 and 4, while t
// = 3 gives n = 2, r = 1 and 8.
float HB_View_SplineEQ::fastPow2(float t)
{
    const float n = std::nearbyint(t - 0.5f); // ties to even in the default rounding mode
    const float r = t - n;
    return std::ldexp(((0.07944024f * r + 0.22449434f) * r + 0.69606566f) * r + 1.f, static_cast<int>(n));
}

HB_ViewControl* HB_View_SplineEQ::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_SplineEQ(viewMan, bounds);
}

HB_View_SplineEQ::HB_View_SplineEQ(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    static const HB_Name32 kGraphicNames[] = {"Background"};
    setNumberedName("EQ_Spline_View");
    setup(0, kNumPorts, buildPortDescriptors(), 0, nullptr, kNumColourSlots, colourNames(), 1, kGraphicNames,
          false);
    // The plot height is needed before a global gain arrives, because setParameterValue converts
    // that value to pixels: 6 dB in -12..12 over 200 px gives 100 - 150 = -50.
    updatePlot();
    setRanges(20.f, 20.f, -12.f, 12.f, 0.1f, 12.f);
    // Each id equals the array position, since draw compares it with mHoverIndex, a handle index.
    // The drawing uses freq, gain and q; pitch and qPercent only hold port values.
    mBands = {{{kLowShelf, 100.f, 0.f, 0.f, 1.f, 0.f, 0},
               {kBell, 500.f, 0.f, 0.f, 1.f, 0.f, 1},
               {kBell, 2000.f, 0.f, 0.f, 1.f, 0.f, 2},
               {kHighShelf, 10000.f, 0.f, 0.f, 1.f, 0.f, 3}}};
}

// The ends of each range must differ, because the mappings divide by their distance, and Q 4 must
// lie strictly between qMin and qMax for qExponent. Existing band values are not adjusted.
void HB_View_SplineEQ::setRanges(float freqMinHz, float freqMaxKHz, float gainMin, float gainMax, float qMin,
                                 float qMax)
{
    // The negated comparison also catches NaN, which becomes 10.
    mFreqMin = !(freqMinHz > 10.f) ? 10.f : std::min(freqMinHz, 30000.f);
    mFreqMax = freqMaxKHz * 1000.f;
    mGainMin = gainMin;
    mGainMax = gainMax;
    mQMin = qMin;
    mQMax = qMax;
}

void HB_View_SplineEQ::updatePlot()
{
    const HB_Rect& b = getBounds();
    mLeft = b.x + kMargin;
    mTop = b.y + kMargin;
    mWidth = b.w - 2.f * kMargin;
    mHeight = b.h - 2.f * kMargin;
}

// --- mappings ---

float HB_View_SplineEQ::frequencyToX(float hz) const
{
    // Equal octaves take equal widths: with 20 Hz to 20 kHz over 300 px, 200 Hz lands near 100.
    // Nothing is clamped here.
    const float lo = fastLog2(mFreqMin);
    return mWidth * (fastLog2(hz) - lo) / (fastLog2(mFreqMax) - lo);
}

float HB_View_SplineEQ::xToFrequency(float x) const
{
    // exp2 is accurate while fastLog2 is a fit, so a round trip through both mappings can be off
    // by about a hundredth of an octave.
    const float lo = fastLog2(mFreqMin);
    return std::exp2(x * (fastLog2(mFreqMax) - lo) / mWidth + lo);
}

float HB_View_SplineEQ::gainToY(float dB) const
{
    // y grows downward, so mGainMax is at 0. With -12..12 over 200 px, 6 dB gives 200 - 18 * 200 /
    // 24 = 50.
    return mHeight - (dB - mGainMin) * mHeight / (mGainMax - mGainMin);
}

// The exponent of the Q curve that puts 50 % on Q 4.
float HB_View_SplineEQ::qExponent() const
{
    // Percent is t^p with t the position of Q within its range; solving t^p = 0.5 at Q 4 gives p.
    // For 0.1..12, t is 0.328 and p is 0.621.
    return -std::log(2.f) / std::log((4.f - mQMin) / (mQMax - mQMin));
}

// --- values ---

void HB_View_SplineEQ::setParameterValue(int i, const void* value)
{
    // the drag owns the values it sends; a value from the host while the pointer only hovers is
    // stored and shown, so automation is never lost under a resting pointer
    if (mDragging || !value) return;
    if (i < kPortMorphGain && !std::isfinite(*static_cast<const float*>(value)))
        return; // the last good value stays
    HB_FontControl::setParameterValue(i, value);
    const float v = *static_cast<const float*>(value);
    // Port 9 splits into group 1 and band 1, the second band's gain. Ports of bands 5 to 8 have no
    // record here, so they change no curve.
    const int group = i / kBandCount, band = i % kBandCount;
    if (i < 3 * kBandCount && band < kNumBands)
    {
        Band& b = mBands[static_cast<size_t>(band)];
        if (group == 0)
        {
            b.pitch = v;
            // Inverse of the pitch formula in mouseDrag: 0 gives 110 * 2^-1 = 55 Hz, 36 gives 110
            // * 2^2 = 440 Hz.
            b.freq = 110.f * fastPow2((v + 57.f - 69.f) / 12.f);
        }
        else if (group == 1)
            b.gain = v;
        else
            b.q = mQMin + (mQMax - mQMin) * std::exp(std::log(v * 0.01f) / qExponent());
    }
    else if (i == kPortGlobalGain)
        mGlobalGainShift = mHeight / 2.f - mHeight * (v - mGainMin) / (mGainMax - mGainMin);
    else if (i == kPortSnapshotMorph)
        HB_STD::debugPrint("MORPH: %f", static_cast<double>(v));
    invalidate();
}

// --- the band responses ---

vecT<float> HB_View_SplineEQ::computeBandCurve(std::vector<vecT<float>>& points, const Band& band)
{
    // Only the handle is held inside the plot; the filter below uses band.freq as it is.
    const float xh = frequencyToX(std::clamp(band.freq, mFreqMin, mFreqMax));
    const vecT<float> handle{mLeft + xh, mTop + gainToY(band.gain) + mGlobalGainShift};
    // Each call appends, so the caller must clear the list and pass the bands once, in order, for
    // index i to mean band i.
    mHandlePositions.push_back(handle);

    // A is the square root of the linear gain: 12 dB gives A = 1.995 and A * A = 3.98.
    const float A = std::pow(10.f, band.gain * 0.025f);
    const float K = rationalTan(kSplineEQPi * band.freq / kSampleRate);
    const float qe = 0.1f + 1.9f * (band.q - mQMin) / (mQMax - mQMin);
    // The defaults describe the bell. Its band-pass peaks at 1 / k, so the centre reaches 1 + (A *
    // A - 1) = A * A, the band's gain; at 0 dB m1 is 0 and the curve is flat.
    float g = K, k = 1.f / (band.q * A), m0 = 1.f, m1 = k * (A * A - 1.f), m2 = 0.f;
    if (band.type == kLowShelf)
    {
        // At DC the low-pass is 1 and the sum is A * A; towards half the sample rate only the
        // plain input remains.
        g = K / std::sqrt(A);
        k = 1.f / qe;
        m1 = k * (A - 1.f);
        m2 = A * A - 1.f;
    }
    else if (band.type == kHighShelf)
    {
        // The opposite case: m0 gives the full gain at the top, and m2 brings the sum back to 1 at
        // DC.
        g = K * std::sqrt(A);
        k = 1.f / qe;
        m0 = A * A;
        m1 = k * (1.f - A) * A;
        m2 = 1.f - A * A;
    }
    const float d0 = g * g + k * g + 1.f, d1 = 2.f * g * g - 2.f, d2 = g * g - k * g + 1.f;
    const Response response{
        m0 * d0 + m1 * g + m2 * g * g, m0 * d1 + 2.f * m2 * g * g, m0 * d2 - m1 * g + m2 * g * g, d0, d1, d2};

    std::vector<vecT<float>> samples;
    samples.reserve(202);
    // The even grid stops one step short of the right edge, so the edge is added, and the handle's
    // x is added so that a narrow peak is sampled at its top. Both are out of order until the
    // sort.
    std::vector<float> xs = {xh, mWidth};
    for (int i = 0; i < 200; ++i)
        xs.push_back(static_cast<float>(i) * mWidth / 200.f);
    std::sort(xs.begin(), xs.end());
    for (const float x : xs)
    {
        const float omega = 2.f * kSplineEQPi * xToFrequency(x) / kSampleRate;
        samples.push_back({x, gainToY(response.dB(omega))});
    }
    HB_NaturalSpline().resample(samples, points);
    std::erase_if(points, [this](const vecT<float>& p) { return p.x < 0.f || p.x > mWidth; });
    return handle;
}

std::vector<vecT<float>> HB_View_SplineEQ::sumBandCurves() const
{
    std::vector<vecT<float>> sum;
    std::vector<size_t> cursor(mBandCurves.size(), 0);
    for (int x = 0; static_cast<float>(x) < mWidth; ++x)
    {
        const auto fx = static_cast<float>(x);
        float y = mHeight / 2.f;
        for (size_t b = 0; b < mBandCurves.size(); ++b)
        {
            const auto& curve = mBandCurves[b];
            // The points and x both ascend, so a cursor only moves forward and each curve is
            // walked once. The first point at or right of x is used without interpolation; a curve
            // that has ended adds nothing. With a height of 200, curves at 80 and 90 give 100 - 20
            // - 10 = 70.
            size_t& c = cursor[b];
            while (c < curve.size() && curve[c].x < fx)
                ++c;
            if (c < curve.size()) y -= mHeight / 2.f - curve[c].y;
        }
        sum.push_back({fx, y});
    }
    return sum;
}

// --- drawing ---

void HB_View_SplineEQ::drawBandCurve(HB_Context* context, const Band& band, HB_Colour* curveColour,
                                     HB_Colour* fill)
{
    std::vector<vecT<float>> curve;
    // Runs even when both colours are missing, because it also records the handle that draw looks
    // up for this band.
    computeBandCurve(curve, band);
    // Stored before the shift below, as sumBandCurves works in plot coordinates.
    mBandCurves.push_back(curve);
    const float mid = mTop + mHeight / 2.f + mGlobalGainShift;
    for (auto& p : curve)
        p = {p.x + mLeft, p.y + mTop + mGlobalGainShift};
    if (fill && !curve.empty())
    {
        std::vector<vec2> polygon;
        polygon.reserve(curve.size() + 2);
        polygon.push_back({mLeft, mid});
        polygon.insert(polygon.end(), curve.begin(), curve.end());
        polygon.push_back({mLeft + mWidth, mid});
        context->setColour(fill);
        context->fillPath(polygon);
    }
    if (curveColour && curve.size() >= 2)
    {
        context->setColour(curveColour);
        context->strokePolyline(curve, false, 1.f);
    }
}

void HB_View_SplineEQ::drawFrequencyLabel(HB_Context* context, const Band& band, vecT<float> centre)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(band.freq + 0.5f));
    // 40 is the offset of 20 plus the label's width of 20; a label that would cross the right edge
    // goes to the left.
    float x = centre.x + 40.f > mLeft + mWidth ? centre.x - 20.f : centre.x + 20.f;
    float y = centre.y > mTop + mHeight / 2.f ? centre.y + 5.f : centre.y - 20.f;
    if (y - 10.f < mTop)
        y += 10.f;
    else if (y + 10.f > mTop + mHeight)
        y -= 20.f;
    context->drawText(text, {x, y, 20.f, 10.f}, 1, 1);
}

void HB_View_SplineEQ::drawHandle(HB_Context* context, const Band& band, vecT<float> centre, bool hovered)
{
    if (hovered) drawFrequencyLabel(context, band, centre);
    context->fillCircle(centre, kHandleRadius - 4.f);
    context->strokeCircle(centre, kHandleRadius, 2.f);
}

void HB_View_SplineEQ::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    updatePlot();
    // Cleared before the size check, so a plot that has shrunk to nothing leaves no old handles to
    // grab.
    mHandlePositions.clear();
    mBandCurves.clear();
    if (mWidth <= 0.f || mHeight <= 0.f) return; // no plot inside the margins
    for (int i = 0; i < kNumBands; ++i)
    {
        const Band& band = mBands[static_cast<size_t>(i)];
        const bool hovered = mHoverIndex == band.id;
        drawBandCurve(context, band, getColour((hovered ? kColourHoveredCurve1 : kColourCurve1) + i),
                      getColour((hovered ? kColourHoveredFill1 : kColourFill1) + i));
    }
    // A second pass puts the handles above all fills and band curves. The first pass has added one
    // handle position per band, which makes the index below valid.
    for (int i = 0; i < kNumBands; ++i)
    {
        const Band& band = mBands[static_cast<size_t>(i)];
        const bool hovered = mHoverIndex == band.id;
        HB_Colour* colour = getColour((hovered ? kColourHoveredHandle1 : kColourHandle1) + i);
        if (!colour) continue;
        context->setColour(colour);
        drawHandle(context, band, mHandlePositions[static_cast<size_t>(i)], hovered);
    }
    const float mid = mTop + mHeight / 2.f + mGlobalGainShift;
    if (HB_Colour* zero = getColour(kColourZeroLine))
    {
        context->setColour(zero);
        context->drawLine({mLeft, mid}, {mLeft + mWidth, mid}, 2.f);
    }
    if (HB_Colour* mixed = getColour(kColourMixedCurve))
    {
        std::vector<vec2> sum = sumBandCurves();
        for (auto& p : sum)
            p = {p.x + mLeft, p.y + mTop + mGlobalGainShift};
        context->setColour(mixed);
        if (sum.size() >= 2) context->strokePolyline(sum, false, 2.f);
    }
}

// --- mouse ---

int HB_View_SplineEQ::hitHandle(const vecT<float>& p) const
{
    // The first match wins, so the lower band is grabbed where handles overlap.
    for (size_t i = 0; i < mHandlePositions.size(); ++i)
        if (std::fabs(p.x - mHandlePositions[i].x) <= kHandleRadius &&
            std::fabs(p.y - mHandlePositions[i].y) <= kHandleRadius)
            return static_cast<int>(i);
    return -1;
}

bool HB_View_SplineEQ::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point); // the entering move may already rest on a handle
    return true;
}

void HB_View_SplineEQ::mouseOver(vecT<float>, vecT<float> point)
{
    mHoverIndex = hitHandle(point);
    mHovered = mHoverIndex >= 0;
    invalidate();
}

void HB_View_SplineEQ::mouseExit(vecT<float>, vecT<float>)
{
    // mHoverIndex stays set, and mouseWheel still goes by it; only getHoverIndex reports -1 now.
    mHovered = false; // the band keeps its hovered colours and label until the next move
    invalidate();
}

bool HB_View_SplineEQ::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const int hit = p ? hitHandle(*p) : -1;
    if (hit < 0) return false;
    mDragIndex = hit;
    mDragging = true;
    return true;
}

bool HB_View_SplineEQ::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p || !mDragging || mDragIndex < 0 || mDragIndex >= kNumBands) return false;
    Band& band = mBands[static_cast<size_t>(mDragIndex)];
    // The pointer position is taken as absolute and held inside the plot, so dragging past an edge
    // pins the band to the end of its range.
    const float dx = clampOrZero(p->x - mLeft, 0.f, mWidth);
    const float dy = clampOrZero(p->y - mTop, 0.f, mHeight);
    // setParameterValue ignores everything while mDragging is set, so the record has to be written
    // here.
    band.freq = xToFrequency(dx);
    band.gain = mGainMin + (mGainMax - mGainMin) * (mHeight - dy) / mHeight;
    band.pitch = (fastLog2(band.freq) - kLog2Of440) * 12.f + 69.f - 33.f;
    invalidate();
    setAndSendParameterValue(mDragIndex, &band.pitch);
    setAndSendParameterValue(kBandCount + mDragIndex, &band.gain);
    return false;
}

void HB_View_SplineEQ::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mDragging = false;
}

void HB_View_SplineEQ::mouseWheel(int /*dx*/, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/,
                                  int /*phase*/)
{
    if (mHoverIndex < 0 || mHoverIndex >= kNumBands) return; // not handed to the parent either
    Band& band = mBands[static_cast<size_t>(mHoverIndex)];
    const float p = qExponent();
    // The percent is derived from q, because setParameterValue does not update qPercent. One step
    // from Q 4 goes from 50 % to 51 %, about Q 4.1.
    const float t = clampOrZero((band.q - mQMin) / (mQMax - mQMin), 0.f, 1.f);
    band.qPercent = std::clamp(std::pow(t, p) * 100.f + static_cast<float>(dy), 0.f, 100.f);
    // At 0 % the logarithm is minus infinity and exp makes it 0, so q becomes mQMin.
    band.q = mQMin + (mQMax - mQMin) * std::exp(std::log(band.qPercent * 0.01f) / p);
    invalidate();
    setAndSendParameterValue(2 * kBandCount + mHoverIndex, &band.qPercent);
}

void HB_View_SplineEQ::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return;
    // The loop goes on after a match, so handles lying on top of each other are all reset.
    for (size_t i = 0; i < mHandlePositions.size() && i < mBands.size(); ++i)
    {
        if (std::fabs(p->x - mHandlePositions[i].x) > kHandleRadius ||
            std::fabs(p->y - mHandlePositions[i].y) > kHandleRadius)
            continue;
        mBands[i].gain = 0.f;
        invalidate();
        const float zero = 0.f;
        setAndSendParameterValue(kBandCount + static_cast<int>(i), &zero);
    }
}

int HB_View_SplineEQ::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                          const HB_NativeMenuEntry* item)
{
    constexpr int32_t kControlSpecific = 5;
    if (!chosen) return 1;
    if (source == kEditMenuSource && item && (item->id & 0xffff) == kControlSpecific) return 1;
    // the parameter items of the context menu (MIDI learn, lock) work here as on every control
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}
