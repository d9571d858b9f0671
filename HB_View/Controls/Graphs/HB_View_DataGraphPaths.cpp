// HB_View_DataGraph: turning the active port's record into points (one calculation per graph type,
// one style per "PolygonLine" for plots).

#include "Controls/Graphs/HB_View_DataGraph.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Writes its message on the first occurrence and then once in every 101.
struct RateLimit
{
    // Counts the calls still to be kept quiet. From 0, the first call is due and sets 100, the
    // next hundred only count down, and call 102 is due again.
    int32_t countdown = 0;
    bool due()
    {
        if (countdown-- > 0) return false;
        countdown = 100;
        return true;
    }
};
// One limit per message, shared by all graphs: a graph that fails constantly also uses up the
// messages of the others.
RateLimit gNoGraphLimit, gRateLimit, gSamplesLimit, gSizeLimit;

// Values of mPolygonLine whose samples come as minimum and maximum pairs; calculateHorizontalPath
// sends them to calculateEnvelope.
constexpr int kPairedStyles[] = {2, 3};
// Height factors for the ten steps of each ridge in calculateModalProfile, so the length must
// match that loop. They fall from 1 to under a thousandth, which brings the ridge down almost to
// its base line at the far end.
constexpr float kModalGain[10] = {1.f,         0.8547088f,   0.624388f,    0.38986036f,   0.20805675f,
                                  0.09490142f, 0.036998305f, 0.012328467f, 0.0035111918f, 0.00085470884f};

// Cubic through four equally spaced values: t = 0 gives p[1] and t = 1 gives p[2], while the outer
// two only shape the slope. On a straight line it stays straight: 0, 1, 2, 3 at t = 0.5 gives 1.5.
float catmullRom(const float p[4], float t)
{
    return 0.5f * (2.f * p[1] + (-p[0] + p[2]) * t + (2.f * p[0] - 5.f * p[1] + 4.f * p[2] - p[3]) * t * t +
                   (-p[0] + 3.f * p[1] - 3.f * p[2] + p[3]) * t * t * t);
}

} // namespace

// Reads the exponent straight from the float's bits and approximates the logarithm of the mantissa
// with a parabola. It expects a positive, normal number, as the sign bit is ignored.
float HB_View_DataGraph::fastLog2(float x)
{
    const auto bits = std::bit_cast<uint32_t>(x);
    const auto e = static_cast<float>(bits >> 23 & 255u);
    const float m = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u);
    // The parabola gives 1 at m = 1 and 2 at m = 2, so neighbouring octaves join without a step;
    // that extra 1 is why 128 is subtracted and not the bias of 127. For 8 the exponent field is
    // 130, and 130 - 128 + 1 = 3. Between powers of two it is slightly off: 440 gives 8.7861
    // instead of 8.7814.
    return e - 128.f + (-m * m + 6.f * m - 2.f) / 3.f; // -m²/3 + 2m - 2/3, exact at m = 1
}

float HB_View_DataGraph::fastLevelDb(float magnitude)
{
    // Floor for silence. The negated test sends zero, negative and NaN input here too, which the
    // bit arithmetic could not handle. The formula itself arrives near -160 at this magnitude, so
    // the curve has no visible jump.
    if (!(magnitude >= 1e-8f)) return -160.f;
    return fastLog2(magnitude) * 6.0377364f;
}

void HB_View_DataGraph::logConsistency(GraphType type)
{
    // the framework's assertion would throw: this one only logs and the calculation is abandoned
    static const char* const kChecks[] = {
        "", "line 1275: \"GraphType == GraphType_HorizontalPath but no parameter\"",
        "line 703: \"graphType == GraphType_ScopeMinMax but no parameter\"",
        "line 761: \"GraphType == GraphType_AnalyserSpectrum2048 but no parameter\"",
        "line 2012: \"GraphType == GraphType_PointCloud but no parameter\""};
    // The table is indexed by the enumerator's value, so a new graph type needs its text at the
    // matching place.
    HB_STD::debugPrint("Assert failed at HB_View/Controls/HB_View_DataGraph %s", kChecks[type]);
}

bool HB_View_DataGraph::checkPortFor(GraphType type, int port)
{
    if (!isBound(port))
    {
        logConsistency(type);
        return false;
    }
    return mGraphType == type;
}

// The plot calculations append at mNumPoints and take their curve starts from it, so this has to
// run before a plot is calculated afresh. The strip, spectrum and cloud write from the first point
// on instead.
void HB_View_DataGraph::clearCurveTables()
{
    mCurvePointCount.fill(0);
    mCurveStart.fill(0);
    mNumPoints = 0;
}

// Each graph type reads its own port. With that port unbound, checkPortFor logs and the
// calculation is skipped, which leaves the points of the previous run in place.
void HB_View_DataGraph::calculatePath()
{
    switch (mGraphType)
    {
    case GraphType_NoGraph:
        if (gNoGraphLimit.due())
            HB_STD::debugPrint("HB_View_DataGraph::calculatePath() with GraphType == GraphType_NoGraph");
        return;
    case GraphType_HorizontalPath:
        if (checkPortFor(GraphType_HorizontalPath, kPortValue)) calculateHorizontalPath();
        return;
    case GraphType_ScopeMinMax:
        if (checkPortFor(GraphType_ScopeMinMax, kPortOscilloscope)) calculateScopeMinMax();
        return;
    case GraphType_AnalyserSpectrum2048:
        if (checkPortFor(GraphType_AnalyserSpectrum2048, kPortSpectrum)) calculateSpectrum();
        return;
    case GraphType_PointCloud:
        if (checkPortFor(GraphType_PointCloud, kPortPoints)) calculatePointCloud();
        return;
    }
}

bool HB_View_DataGraph::pushPoint(vec2 point)
{
    // Returning false lets the callers' loops stop, so a curve that is too long is cut off rather
    // than written past the array.
    if (mNumPoints >= kMaxPoints - 1) return false; // the last place is kept for a separator
    mPoints[static_cast<size_t>(mNumPoints++)] = point;
    return true;
}

// Closes a curve: three points pushed from 0 give start 0, count 3 and a separator at index 3, and
// the next curve starts at 4. The count leaves the separator out. Curves without data are closed
// too, with count 0, so that table indices keep matching curve numbers.
void HB_View_DataGraph::endCurve(int curve, int start)
{
    mCurveStart[static_cast<size_t>(curve)] = start;
    mCurvePointCount[static_cast<size_t>(curve)] = mNumPoints - start;
    // When the array is full the separator goes to the last place, which pushPoint never uses, and
    // mNumPoints stops at the array's size.
    mPoints[static_cast<size_t>(std::min(mNumPoints, kMaxPoints - 1))] = kSeparator;
    mNumPoints = std::min(mNumPoints + 1, kMaxPoints);
}

vec2 HB_View_DataGraph::curveOrigin()
{
    const HB_Rect& b = getBounds();
    return directDrawing() ? vec2{b.x, b.y} : vec2{0.f, 0.f};
}

// --------------------------------------------------------------------------- plots

void HB_View_DataGraph::copyPlotHead(const HB_DataGraphPlot& plot)
{
    // The count comes from the record and is used as an index limit everywhere below, so it is cut
    // to what the tables can hold.
    mNumCurves = std::clamp(plot.count, 0, HB_DataGraphPlot::kMaxCurves);
    for (int i = 0; i < mNumCurves; ++i)
    {
        const auto k = static_cast<size_t>(i);
        mCurveOffset[k] = plot.curveOffset[i];
        mCurveScale[k] = plot.curveScale[i];
        mCurveSampleCount[k] = static_cast<float>(plot.curveSampleCount[i]);
        // At most 31 characters are copied and the last place is set to zero, so the name ends
        // properly even if the record's text has no terminator.
        std::memcpy(mCurveName[i], plot.curveName[i], 31);
        mCurveName[i][31] = 0;
    }
    mAxisUpper = plot.axisUpper;
    mAxisLower = plot.axisLower;
    std::memcpy(mPlotTitle, plot.plotTitle, kTitleChars);
    mPlotTitle[kTitleChars] = 0;
}

void HB_View_DataGraph::calculateHorizontalPath()
{
    const auto* plot = static_cast<const HB_DataGraphPlot*>(portData(kPortValue));
    const HB_parameter* p = getParamInfo(kPortValue);
    // For this port maxValue holds the size of the data block in bytes. A block smaller than the
    // head can't be read at all, so the check comes before the first access to the plot's fields.
    if (!plot || !p || p->maxValue < static_cast<float>(HB_DataGraphPlot::kHeadSize))
    {
        mEmptyGraph = true;
        return;
    }
    const int64_t n = std::max(plot->numSamples, 0);
    const int64_t curves = std::clamp(plot->count, 0, HB_DataGraphPlot::kMaxCurves);
    // The counts come from the data itself, so they are checked against the block's size before a
    // sample is read. The product is taken in 64 bits, because a wild sample count would overflow
    // an int and could pass the test.
    if (curves * n * 4 + HB_DataGraphPlot::kHeadSize > static_cast<int64_t>(p->maxValue))
    {
        if (gSizeLimit.due())
            HB_STD::debugPrint("HB_View_DataGraph %s: %d curves of %d samples do not fit the block of %s",
                               getName(), plot->count, plot->numSamples, p->longName);
        mEmptyGraph = true;
        return;
    }
    // The data can demand the modal profile whatever style is configured, so this must come before
    // the dispatch below.
    if (plot->curveKind[0] == 5) mPolygonLine = 10;
    // The calculations loop over mNumCurves, which is set here, so the head has to be copied
    // first.
    copyPlotHead(*plot);
    const auto* samples =
        reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(plot) + HB_DataGraphPlot::kHeadSize);
    const int ni = static_cast<int>(n);
    if (mPolygonLine == 1)
        calculateMinMaxBand(samples, ni);
    else if (std::find(std::begin(kPairedStyles), std::end(kPairedStyles), mPolygonLine) !=
             std::end(kPairedStyles))
        calculateEnvelope(samples, ni);
    else if (mPolygonLine == 4)
        calculateRibbons(*plot, samples, ni);
    else if (mPolygonLine == 10)
        calculateModalProfile(samples, ni);
    else
        calculatePlain(samples, ni);
    // mNumPoints includes separators: one curve of two points already counts 3 and is enough to
    // show the graph.
    if (mNumPoints > 2) mEmptyGraph = false;
}

void HB_View_DataGraph::calculatePlain(const float* samples, int n)
{
    // The positions are fractions of the whole and become sample numbers: 0.25 of 1024 samples is
    // 256. The clamp keeps both marks between 0 and n.
    mSelectionEnd = static_cast<int32_t>(std::clamp(mMeterOnPosition, 0.f, 1.f) * static_cast<float>(n));
    mSelectionStart = static_cast<int32_t>(std::clamp(mMeterOffPosition, 0.f, 1.f) * static_cast<float>(n));
    const HB_Rect& b = getBounds();
    const vec2 o = curveOrigin();
    // Half a pixel of inset on each side puts the outermost points on pixel centres, so lines
    // along the edge aren't cut in half.
    const float w = b.w - 1.f, h = b.h - 1.f, x0 = o.x + 0.5f, y0 = o.y + 0.5f;
    // n points have n - 1 gaps: a width of 100 and 51 samples give a step of 2. A single sample
    // would divide by zero and gets a step of 0.
    const float step = n > 1 ? w / static_cast<float>(n - 1) : 0.f;
    for (int i = 0; i < mNumCurves; ++i)
    {
        const int start = mNumPoints;
        const float* curve = samples + static_cast<int64_t>(i) * n;
        // A first sample equal to kAbsent marks the whole curve as missing. A sample of 1 is drawn
        // at the top and 0 at the bottom.
        if (n >= 1 && curve[0] != HB_DataGraphPlot::kAbsent)
            for (int j = 0;
                 j < n && pushPoint({x0 + static_cast<float>(j) * step, y0 + (1.f - curve[j]) * h}); ++j)
            {
            }
        endCurve(i, start);
    }
    mDrawMode = 1;
}

void HB_View_DataGraph::calculateMinMaxBand(const float* samples, int n)
{
    const HB_Rect& b = getBounds();
    const vec2 o = curveOrigin();
    const float w = b.w - 1.f, h = b.h - 1.f, x0 = o.x + 0.5f, y0 = o.y + 0.5f;
    // Columns are never narrower than a 2000th of the width, which bounds the number of columns
    // however fine the resolution is set.
    const float column = std::max(w / 2000.f, mXResolution);
    const int nc = std::max(static_cast<int>(w / column), 0);
    // Samples looked at per column, widened by the averaging factor. With 4000 samples, width
    // 1000, column 1 and factor 2 the window is 8, twice the 4 samples that belong to a column.
    const int window = static_cast<int>(static_cast<float>(n) * column / w * mAverageFactor);
    // Spreads the windows so that the last one ends close to the final sample: in that example
    // (4000 - 8) / 1000 = 3.992 samples per column.
    const float advance = nc > 0 ? static_cast<float>(n - window) / static_cast<float>(nc) : 0.f;
    for (int i = 0; i < mNumCurves; ++i)
    {
        const int start = mNumPoints;
        const float* curve = samples + static_cast<int64_t>(i) * n;
        // The outline needs two points per column and is written by index without pushPoint, so
        // its room is checked in advance. A curve that doesn't fit is left out whole, as half an
        // outline would not close.
        if (n < 1 || curve[0] == HB_DataGraphPlot::kAbsent || start + 2 * nc >= kMaxPoints)
        {
            endCurve(i, start);
            continue;
        }
        float prevMin = curve[0], prevMax = curve[0], position = 0.f;
        for (int c = 0; c < nc; ++c, position += advance)
        {
            const int first = std::clamp(static_cast<int>(position), 0, n - 1);
            const int last = window <= 1 ? first + 1 : std::min(first + window, n);
            const auto [lo, hi] = std::minmax_element(curve + first, curve + last);
            // Each column also covers the extremes of the one before it, so a steep jump leaves no
            // gap in the band. The raw extremes are what gets remembered, so the widening reaches
            // one column and doesn't build up.
            const float bandMin = std::min(*lo, prevMin), bandMax = std::max(*hi, prevMax);
            prevMin = *lo;
            prevMax = *hi;
            const float x = x0 + static_cast<float>(c) * column;
            // The upper edge is written forwards and the lower one backwards from the end, which
            // gives one closed outline. With three columns the upper edge fills places 0, 1, 2 and
            // the lower one 5, 4, 3.
            mPoints[static_cast<size_t>(start + c)] = {x - mPolyXoff, y0 + (1.f - bandMax) * h - mPolyYoff};
            mPoints[static_cast<size_t>(start + 2 * nc - 1 - c)] = {x + mPolyXoff,
                                                                    y0 + (1.f - bandMin) * h + mPolyYoff};
        }
        mNumPoints = start + 2 * nc;
        endCurve(i, start);
    }
    mDrawMode = 2;
}

void HB_View_DataGraph::calculateEnvelope(const float* samples, int n)
{
    const HB_Rect& b = getBounds();
    const vec2 o = curveOrigin();
    const float w = b.w - 1.f, h = b.h - 1.f, x0 = o.x + 0.5f, y0 = o.y + 0.5f, l = mLineWidthNormal;
    const int pairs = n / 2;
    // Columns per pixel, three at most. With 1000 pairs on a width of 500 this gives 2, so a
    // column is half a pixel wide and there are 1000 of them.
    const float r = std::min(3.f, static_cast<float>(pairs) / w);
    const float column = 1.f / r;
    const int k = static_cast<int>(std::floor(w) * r);
    const bool five = mPolygonLine == 3;
    // The line's thickness in sample units, hence the division by h. The weights are lower at both
    // ends, so the stroke narrows towards its sides like a round brush.
    const std::vector<float> taps =
        five ? std::vector<float>{0.3f / h, 0.75f * l / h, l / h, 0.75f * l / h, 0.3f / h}
             : std::vector<float>{0.5f * l / h, l / h, l / h, 0.5f * l / h};
    const float pairStep = pairs > 1 ? w / static_cast<float>(pairs - 1) : w;
    for (int i = 0; i < mNumCurves; ++i)
    {
        const int start = mNumPoints;
        const float* curve = samples + static_cast<int64_t>(i) * n;
        if (pairs < 1 || !(k > 0) || curve[0] == HB_DataGraphPlot::kAbsent || start + 2 * k >= kMaxPoints)
        {
            endCurve(i, start);
            continue;
        }
        // Minimum and maximum of the latest columns, oldest first, one per weight. The start
        // values lie far outside the usual range and the wrong way round, so unfilled entries
        // never widen the stroke.
        std::vector<std::pair<float, float>> history(taps.size(), {100.f, -100.f});
        int upper = start, lower = start + 2 * k - 1;
        float position = 0.f, x = x0, colMin = curve[0], colMax = curve[1];
        for (int pair = 0; pair < pairs && upper <= lower; ++pair)
        {
            const float lo = curve[2 * pair], hi = curve[2 * pair + 1];
            // Pairs are gathered until a full column has been covered; the pair that crosses the
            // limit writes the column and then starts the next one.
            if (position < column)
            {
                colMin = std::min(colMin, lo);
                colMax = std::max(colMax, hi);
            }
            else
            {
                float top = colMax + taps.back(), bottom = colMin - taps.back();
                for (size_t e = 0; e < history.size(); ++e)
                {
                    top = std::max(top, history[e].second + taps[e]);
                    bottom = std::min(bottom, history[e].first - taps[e]);
                }
                // Done after the edges have been computed, so the current column counts once
                // through its own weight and enters the history only for the following ones.
                history.erase(history.begin());
                history.emplace_back(colMin, colMax);
                mPoints[static_cast<size_t>(upper++)] = {x, y0 + (1.f - top) * h};
                mPoints[static_cast<size_t>(lower--)] = {x, y0 + (1.f - bottom) * h};
                x += column;
                // Subtracting the width instead of resetting to 0 carries the remainder over, so
                // rounding doesn't make the columns drift against the pairs.
                position -= column;
                colMin = lo;
                colMax = hi;
            }
            position += pairStep;
        }
        // the lower edge closes up behind the upper one when the pairs ran out early
        const int written = upper - start;
        // Example with k = 5 and four columns written: the upper edge fills places 0 to 3, the
        // lower one 6 to 9. The lower points move down to 4 to 7 and the outline has 8 points
        // without a hole.
        std::move(mPoints.begin() + lower + 1, mPoints.begin() + start + 2 * k, mPoints.begin() + upper);
        mNumPoints = start + 2 * written;
        endCurve(i, start);
    }
    mDrawMode = 2;
}

void HB_View_DataGraph::calculateRibbons(const HB_DataGraphPlot& plot, const float* samples, int n)
{
    // Set again below if a curve is of kind 3. Markers, the frequency read-out and the peaks
    // export are available only while this flag is true.
    mSpectralCurves = false;
    const HB_Rect& b = getBounds();
    const vec2 o = curveOrigin();
    const float w = b.w - 1.f, h = b.h - 1.f, x0 = o.x + 0.5f, y0 = o.y + 0.5f;
    const float depth = mOffsetFunctionDepth * 0.01f;
    for (int i = 0; i < mNumCurves; ++i)
    {
        auto& reference = mReferencePaths[static_cast<size_t>(i)];
        // Cleared before the curve is known to be present, so that hovering can't find the points
        // of a curve that has since vanished.
        reference.clear();
        int count = n;
        float step = n > 1 ? w / static_cast<float>(n - 1) : 0.f;
        if (plot.curveKind[i] == 3) mSpectralCurves = true;
        // Curves of this kind may have fewer samples than the block reserves and are then
        // stretched over the full width with their own step. The distance between curves in memory
        // remains n. A count above n is logged and n is used.
        if (plot.curveKind[i] == 0)
        {
            const auto own = static_cast<int32_t>(plot.curveSampleCount[i]);
            if (own > n)
                HB_STD::debugPrint("more samples than expected: %d vs %d", own, n);
            else
            {
                count = std::max(own, 0);
                step = count > 1 ? w / static_cast<float>(count - 1) : 0.f;
            }
        }
        const int start = mNumPoints;
        const float* curve = samples + static_cast<int64_t>(i) * n;
        if (count < 1 || curve[0] == HB_DataGraphPlot::kAbsent)
        {
            endCurve(i, start);
            continue;
        }
        mRibbonIn.clear();
        for (int j = 0; j < count; ++j)
            mRibbonIn.push_back({x0 + static_cast<float>(j) * step, y0 + (1.f - curve[j]) * h});
        // This style keeps its reference path empty, so its curves offer no hover points, peaks or
        // marker updates.
        if (plot.curveStyle[i] == 4)
            buildRibbonSparse(mRibbonIn, mRibbonOut, mOffsetFunction, mLineWidthGraph, depth);
        else
        {
            // Brings NaN and positive infinity to a finite position far below the picture; the
            // negated test is what catches NaN. It has to happen before the reference path is
            // taken, because the hover distances are computed from it.
            for (vec2& q : mRibbonIn)
                if (!(q.y <= 5000.f)) q.y = 5000.f;
            reference = mRibbonIn;
            // When the samples lie farther apart than the threshold, the connecting line is drawn
            // at a quarter of its width.
            const bool dots = b.w / static_cast<float>(count) > mPointThreshold;
            buildRibbon(mRibbonIn, mRibbonOut, mOffsetFunction,
                        dots ? mLineWidthGraph / 4.f : mLineWidthGraph, depth);
        }
        for (size_t j = 0; j < mRibbonOut.size() && pushPoint(mRibbonOut[j]); ++j)
        {
        }
        endCurve(i, start);
    }
    mDrawMode = 2;
}

void HB_View_DataGraph::calculateModalProfile(const float* samples, int n)
{
    const HB_Rect& b = getBounds();
    const vec2 o = curveOrigin();
    const float w = b.w - 1.f, h = b.h - 1.f, x0 = o.x + 0.5f, y0 = o.y + 0.5f;
    // The profile needs three rows of n values: position, height and spread. With less than that,
    // the curves are closed empty so the tables stay valid.
    if (mNumCurves < 3 || n < 1)
    {
        mNumCurves = std::min(mNumCurves, 3);
        for (int i = 0; i < mNumCurves; ++i)
            endCurve(i, mNumPoints);
        mDrawMode = 1;
        return;
    }
    const float* pos = samples;
    const float* amp = samples + n;
    const float* spread = samples + 2 * static_cast<int64_t>(n);
    // Largest position among the modes that are present. Starting at 0.1 keeps the divisions in
    // base from dividing by zero when there are none.
    float top = 0.1f;
    for (int m = 0; m < n; ++m)
        if (amp[m] > 0.f) top = std::max(top, pos[m]);
    // Places a mode on a slanted base line that starts at the left edge at 60% of the height and
    // reaches the bottom in the middle of the width, where the mode with the largest position
    // sits.
    const auto base = [&](int m) {
        return vec2{x0 + pos[m] * (w / 2.f) / top, y0 + 0.6f * h + pos[m] * (0.4f * h) / top};
    };
    const vec2 d{w / 2.f, -h / 2.f};
    int start = mNumPoints;
    // First curve: an upright line per mode, up to 30% of the height. The separator after each one
    // keeps neighbouring modes from being joined.
    for (int m = 0; m < n; ++m)
        if (amp[m] > 0.f)
        {
            const vec2 q = base(m);
            pushPoint(q);
            pushPoint({q.x, q.y - 0.3f * h * amp[m]});
            pushPoint(kSeparator);
        }
    endCurve(0, start);
    start = mNumPoints;
    for (int m = 0; m < n; ++m)
        if (amp[m] > 0.f)
        {
            const vec2 q = base(m);
            for (int k = 0; k < 10; ++k)
            {
                // The steps grow quadratically from 0 to 1: k = 1 gives 2/90, about 0.02, and k =
                // 9 gives 90/90. Points are therefore dense near the start, where the ridge is
                // highest and drops fastest.
                const float t = static_cast<float>(k * (k + 1)) / 90.f;
                pushPoint({q.x + spread[m] * t * d.x,
                           q.y + spread[m] * t * d.y - 0.3f * h * amp[m] * kModalGain[k]});
            }
            pushPoint(kSeparator);
        }
    endCurve(1, start);
    // Third curve: the ground lines under the ridges, each as long as the mode's spread, followed
    // by the base line itself.
    start = mNumPoints;
    int lastPresent = -1;
    for (int m = 0; m < n; ++m)
        if (amp[m] > 0.f)
        {
            const vec2 q = base(m);
            pushPoint(q);
            pushPoint({q.x + spread[m] * d.x, q.y + spread[m] * d.y});
            pushPoint(kSeparator);
            if (m > 0) lastPresent = m;
        }
    // The base line runs from the first mode to the last one present. Where one of them is
    // missing, the corresponding end of the slanted line takes its place.
    pushPoint(amp[0] > 0.f ? base(0) : vec2{x0, y0 + 0.6f * h});
    pushPoint(lastPresent > 0 ? base(lastPresent) : vec2{x0 + w / 2.f, y0 + h});
    endCurve(2, start);
    mDrawMode = 1;
}

// --------------------------------------------------------------------------- strip, spectrum, cloud

void HB_View_DataGraph::calculateScopeMinMax()
{
    const auto* strip = static_cast<const uint8_t*>(portData(kPortOscilloscope));
    const HB_parameter* p = getParamInfo(kPortOscilloscope);
    // The strip is 512 bytes long, and a smaller block must not be read.
    if (!strip || !p || p->maxValue < 512.f)
    {
        mEmptyGraph = true;
        return;
    }
    const HB_Rect& b = getBounds();
    const bool direct = directDrawing();
    const float ox = direct ? b.x : 0.f, oy = direct ? b.y : 0.f; // drawn in the context: its top too
    const float a = b.w - 4.f;
    // Leaves 2 pixels free on both sides: k = 0 lies at 2 and k = 511 at the width minus 2. Each
    // byte picks its height from mYTable, which must cover all 256 values.
    for (int k = 0; k < 512; ++k)
        mPoints[static_cast<size_t>(k)] = {ox + 2.f + static_cast<float>(k) * a / 511.f,
                                           oy + mYTable[strip[k]]};
    mNumPoints = 512;
    mCurvePointCount[0] = 512;
    mDrawMode = 1;
}

void HB_View_DataGraph::calculateLabelColumns()
{
    const float width = getBounds().w;
    // About one label per 23 pixels: a width of 230 gives 10 labels, with the first at column 12,
    // the middle of its section.
    mNumLabels = std::clamp(static_cast<int32_t>(width / 23.f), 0, kMaxLabels);
    const float s = mNumLabels > 0 ? width / static_cast<float>(mNumLabels) : 0.f;
    for (int i = 0; i < mNumLabels; ++i)
        mLabelColumns[static_cast<size_t>(i)] =
            static_cast<int32_t>((static_cast<float>(i) + 0.5f) * s + 0.5f);
    // End mark beyond any column the spectrum can have. It takes one place more than the number of
    // labels.
    mLabelColumns[static_cast<size_t>(mNumLabels)] = 100000;
}

void HB_View_DataGraph::calculateSpectrum()
{
    const HB_parameter* p = getParamInfo(kPortSpectrum);
    if (p->maxValue < static_cast<float>(sizeof(HB_DataGraphSpectrum)))
    {
        HB_STD::debugPrint("HB_View_DataGraph %s Param 3 / %s is wrong type", getName(), p->longName);
        mCurvePointCount[0] = 0;
        return;
    }
    calculateLabelColumns();
    mSpectrumScratch.resize(HB_DataGraphSpectrum::kMaxSamples);
    float* mags = mSpectrumScratch.data();
    int32_t numSamples = 8192;
    float rate = 44100.f;
    mSpectrumName[0] = 0;
    if (const auto* record = static_cast<const HB_DataGraphSpectrum*>(portData(kPortSpectrum)))
    {
        rate = record->sampleRate;
        // The negated range test also rejects a NaN rate. A rate that is accepted limits the upper
        // frequency to half of it, above which the spectrum has no bins.
        if (!(rate >= 10000.f && rate <= 300000.f))
        {
            if (gRateLimit.due())
                HB_STD::debugPrint("sample rate %d in spectrum out of bounds. Set to %f default.",
                                   static_cast<int>(rate), 44100.0);
            rate = 44100.f;
        }
        else if (mMaxFrequency > rate / 2.f)
            mMaxFrequency = rate / 2.f;
        // The samples are copied because the conversion to magnitudes works in place and the
        // port's record must stay unchanged.
        std::memcpy(mags, record->data, sizeof record->data);
        numSamples = record->numSamples;
        if (numSamples <= 127)
        {
            if (gSamplesLimit.due())
                HB_STD::debugPrint("numSamples %d in spectrum out of bounds. Set to 2048 default.",
                                   numSamples);
            numSamples = 2048;
        }
        numSamples = std::min(numSamples, HB_DataGraphSpectrum::kMaxSamples); // no more than were copied
        spectrumToMagnitudes(mags, numSamples);
        std::memcpy(mSpectrumName, record->name, sizeof mSpectrumName - 1);
        mSpectrumName[sizeof mSpectrumName - 1] = 0;
    }
    else
    {
        HB_STD::debugPrint("Spectrum = NULL");
        HB_STD::debugPrint("No spectrum available; drawing straight line in data graph.");
        // Matches the default of 8192 samples: its 4096 bins are all set to 1, which is 0 dB and
        // gives a flat line.
        std::fill(mags, mags + 4096, 1.f);
        std::fill(mags + 4096, mags + HB_DataGraphSpectrum::kMaxSamples, 0.f);
    }
    const int bins = numSamples / 2;
    const float binWidth = rate / static_cast<float>(numSamples);
    const float startBin = mMinFrequency / binWidth, endBin = mMaxFrequency / binWidth;
    const int columns = std::min(static_cast<int>(getBounds().w), kSpectrumColumns);
    if (!(startBin >= 0.f) || startBin > 500.f || startBin > endBin || columns < 1)
    {
        HB_STD::debugPrint("DataGraph Error: startBin %f, endBin %f", static_cast<double>(startBin),
                           static_cast<double>(endBin));
        return;
    }
    // Factor from one column to the next, so that l runs geometrically from startBin to endBin
    // over the full width, like the axis of the plots.
    const float g = std::pow(endBin / startBin, 1.f / getBounds().w);
    const auto levelOf = [&](int bin) { return fastLevelDb(mags[std::clamp(bin, 0, bins - 1)]); };
    float l = startBin, poly[4] = {};
    int polyBin = -1, label = 0;
    for (int j = 0; j < columns; ++j, l *= g)
    {
        float level, labelPosition;
        // Where a column covers less than one bin, the level is interpolated between bins; where
        // it covers more, the largest bin is taken so that narrow peaks don't fall between
        // columns. With g = 1.01, l = 10 spans 0.1 bins and is interpolated, while l = 200 spans 2
        // and takes the larger of bins 200 and 201.
        if (l * g - l < 1.f)
        {
            const int k = static_cast<int>(l);
            // Many neighbouring columns share a bin at the low end, so the four values are fetched
            // only when the bin changes.
            if (k != polyBin)
            {
                polyBin = k;
                // When the axis begins below bin 1, bin 1 stands in for bin 0 and for the one
                // before it, so the curve starts out level.
                const bool first = startBin < 1.f && j == 0;
                poly[0] = levelOf(first ? k + 1 : k - 1);
                poly[1] = levelOf(first ? k + 1 : k);
                poly[2] = levelOf(k + 1);
                poly[3] = levelOf(std::min(k, 1021) + 2);
            }
            level = catmullRom(poly, l - static_cast<float>(k));
            labelPosition = l;
        }
        else
        {
            const int from = static_cast<int>(l), to = std::min(static_cast<int>(l * g), bins);
            // Near the upper end the range can be empty after it is cut to the number of bins. The
            // nearest valid bin is used then, instead of a drop to silence.
            float peak = from < to ? 0.f : mags[std::clamp(from, 0, bins - 1)];
            for (int k = from; k < to; ++k)
                peak = std::max(peak, mags[k]);
            level = fastLevelDb(peak);
            labelPosition = l * g;
        }
        mSpectrumDb[static_cast<size_t>(j)] = level;
        if (label < mNumLabels && j >= mLabelColumns[static_cast<size_t>(label)])
            mLabelFrequencies[static_cast<size_t>(label++)] = binWidth * labelPosition;
    }
    // Pixels per decibel, with 9 pixels kept free. For a height of 209 and a range of 100 dB this
    // is 2, so 0 dB lies at y = 100 and -30 dB at y = 160.
    const float k = (getBounds().h - 9.f) / mRangeDb;
    const float z = std::round(mRangeDb * 0.5f * k);
    for (int j = 0; j < columns; ++j)
        mPoints[static_cast<size_t>(j)] = {static_cast<float>(j),
                                           z - mSpectrumDb[static_cast<size_t>(j)] * k};
    mNumPoints = columns;
    mCurvePointCount[0] = columns;
    mDrawMode = 1;
}

void HB_View_DataGraph::calculatePointCloud()
{
    const auto* pairs = static_cast<const float*>(portData(kPortPoints));
    const HB_parameter* p = getParamInfo(kPortPoints);
    if (!pairs)
    {
        mEmptyGraph = true;
        return;
    }
    // the block's size is in bytes: a pair takes 8
    const int count = std::clamp(static_cast<int>(p->maxValue / 8.f), 0, kMaxPoints);
    const HB_Rect& b = getBounds();
    int kept = 0;
    for (int k = 0; k < count; ++k)
    {
        const float x = pairs[2 * k], y = pairs[2 * k + 1];
        // Keeps coordinates strictly between -100 and 100 and closes the gaps left by the others;
        // NaN fails the comparisons and is dropped too. The pair (0, 0) lands in the centre, and x
        // = -50 on a width of 400 lands at 100.
        if (x > -100.f && x < 100.f && y > -100.f && y < 100.f)
            mPoints[static_cast<size_t>(kept++)] = {x * b.w / 200.f + b.w / 2.f, y * b.h / 200.f + b.h / 2.f};
    }
    mNumPoints = kept;
    mCurvePointCount[0] = kept;
    mDrawMode = 0;
}
