// Commands on frames already in the table: Move, Normalize, Interpolate, Scriptify, FitCurve.
// The interpreter has clamped Start, End and To to the frames in use before any of them runs.
#include "Wavetable/HB_WavLoader.h"

#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Approximator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace
{

constexpr float kPiF = std::numbers::pi_v<float>;
constexpr int kScriptifyBins = 1022; // the two top bins carry no usable partial
constexpr int kFitPoints = 2040;     // the last 8 samples of a frame are left out of the fit
constexpr int kMaxFitRounds = 1000;  // bounds a script's fitting time

float dBToGain(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

// Level of a block by metric (HB_WavLoader::Metric).
float measureLevel(const float* block, size_t length, uint32_t metric)
{
    double sum = 0.0;
    float largest = 0.0f;
    float smallest = 10.0f;
    for (size_t i = 0; i < length; ++i)
    {
        const float a = std::fabs(block[i]);
        // Rms adds squares, the others magnitudes. The sum is a double because a block can hold
        // 256 * 2048 = 524288 samples.
        sum += metric == HB_WavLoader::Rms ? double(block[i]) * block[i] : a;
        largest = std::max(largest, a);
        smallest = std::min(smallest, a);
    }
    switch (metric)
    {
    case HB_WavLoader::Peak:
        return largest;
    case HB_WavLoader::Average:
        return float(sum / double(length));
    case HB_WavLoader::PeakToPeak:
        return largest - smallest;
    default:
        return float(std::sqrt(sum / double(length)));
    }
}

// The phase from pA towards pB at t, the short way round, wrapped into -pi .. pi.
float interpolatePhase(float pA, float pB, float t)
{
    // Both phases have to lie in -pi .. pi, since one turn is the most that is corrected. From 3
    // to -3, d = -6 becomes about 0.283; t = 0.75 gives 3.212, which wraps to -3.071.
    float d = pB - pA;
    if (std::fabs(d) > kPiF) d += d < 0.0f ? 2.0f * kPiF : -2.0f * kPiF;
    float p = pA + d * t;
    if (p > kPiF) p -= 2.0f * kPiF;
    if (p < -kPiF) p += 2.0f * kPiF;
    return p;
}

} // namespace

void HB_WavLoader::moveFrames()
{
    // span is a distance, so the block has span + 1 frames, and End before Start gives the same
    // length as after it. With 256 frames in use, To 250 and a span of 10, the next line cuts it
    // to 5, the frames 250 to 255.
    int span = std::abs(end - start);
    if (to + span >= frameCount) span = frameCount - to - 1;
    // the block begins at Start whatever End says: keep its last frame inside the frames in use
    if (start + span >= frameCount) span = frameCount - start - 1;
    HB_STD::debugPrint("frameSpan %d", span);
    const bool backwards = to < start;
    int from = backwards ? start + span : start;
    int into = backwards ? to + span : to;
    HB_STD::debugPrint("currentFrom %d", from);
    HB_STD::debugPrint("currentTo %d", into);
    const int step = backwards ? -1 : 1;
    for (int k = 0; k <= span; ++k, from += step, into += step)
        blendFrame(frame(target, into), frame(source, from), kSamplesPerFrame, blend);
}

void HB_WavLoader::normalizeFrames()
{
    const int s = std::min(start, end);
    const int e = std::max(start, end);
    const float goal = dBToGain(dB);
    // All measures the range as one block and applies one gain, so the frames keep their relative
    // levels. Two frames with peaks 0.5 and 0.25, normalized by Peak to 0 dB, end at 1 and 0.5;
    // with Each both end at 1.
    const int framesPerBlock = base == All ? e - s + 1 : 1;
    for (int f = s; f <= e; f += framesPerBlock)
    {
        float* block = frame(target, f);
        const size_t length = size_t(framesPerBlock) * kSamplesPerFrame;
        const float level = measureLevel(block, length, metric);
        // A block whose level is 0, such as silence, is left as it is, since the division needs a
        // level above 0; NaN is skipped too.
        if (!(level > 0.0f)) continue;
        const float gain = goal / level;
        for (size_t i = 0; i < length; ++i)
            block[i] *= gain;
    }
}

// Fills the frames strictly between Start and End from those two, which stay untouched and serve
// as input for each step. Neighbouring frames leave nothing to fill.
void HB_WavLoader::interpolateFrames()
{
    const int n = std::abs(end - start);
    if (n < 2) return;
    const int step = end > start ? 1 : -1;
    const float* a = frame(target, start);
    const float* b = frame(target, end);
    std::vector<float> polar(6 * kNumBins);
    float* magA = polar.data();
    float* phaseA = magA + kNumBins;
    float* magB = phaseA + kNumBins;
    float* phaseB = magB + kNumBins;
    float* mag = phaseB + kNumBins;
    float* phase = mag + kNumBins;
    const bool spectral = interpolationType == SpectrumType || interpolationType == ZeroPhase ||
                          interpolationType == Morph1 || interpolationType == Morph2;
    if (spectral)
    {
        toPolar(a, magA, phaseA);
        toPolar(b, magB, phaseB);
    }
    for (int k = 1; k < n; ++k)
    {
        float* out = frame(target, start + k * step);
        const float t = float(k) / float(n);
        if (!spectral)
        {
            for (int i = 0; i < kSamplesPerFrame; ++i)
                out[i] = a[i] + (b[i] - a[i]) * t;
            continue;
        }
        if (interpolationType == Morph1 || interpolationType == Morph2)
            morphPeaks(mag, magA, magB, t, interpolationType == Morph1);
        else
            for (int i = 0; i < kNumBins; ++i)
                mag[i] = magA[i] + (magB[i] - magA[i]) * t;
        // The morph types take their phases the short way round like SpectrumType; only their
        // magnitudes come from morphPeaks.
        for (int i = 0; i < kNumBins; ++i)
            phase[i] = interpolationType == ZeroPhase ? 0.0f : interpolatePhase(phaseA[i], phaseB[i], t);
        // Bin 0 is the constant part, so ZeroPhase frames carry no offset.
        if (interpolationType == ZeroPhase) mag[0] = 0.0f;
        fromPolar(out, mag, phase);
    }
}

// Prints Wave lines that describe the source frame at Start as a sum of sines; no table is
// changed.
void HB_WavLoader::scriptify()
{
    std::vector<float> polar(2 * kNumBins);
    toPolar(frame(source, start), polar.data(), polar.data() + kNumBins);
    const float* magnitudes = polar.data();
    const float* phases = polar.data() + kNumBins;
    std::vector<int> bins(kScriptifyBins);
    std::iota(bins.begin(), bins.end(), 0);
    // Loudest first, so that the resize keeps the strongest bins; the stable sort lets the lower
    // bin win a tie.
    std::stable_sort(bins.begin(), bins.end(), [&](int x, int y) { return magnitudes[x] > magnitudes[y]; });
    // MaxHarmonics comes from the script: at most the bins there are
    bins.resize(size_t(std::clamp(maxHarmonics, 0, kScriptifyBins)));
    // Back to rising bin order for the printed lines.
    std::sort(bins.begin(), bins.end());
    const float threshold = dBToGain(scriptifyThreshold);
    for (size_t i = 0; i < bins.size(); ++i)
    {
        const int bin = bins[i];
        // The first line is printed whatever its level, because it replaces the frame's content
        // and the later ones add to it. The rest need the threshold: -60 dB is a magnitude of
        // 0.001.
        if (i > 0 && !(magnitudes[bin] >= threshold)) continue;
        const double level = 20.0 * std::log10(double(magnitudes[bin]));
        // Radians to turns, the unit the printed formula adds to phase: pi / 2 gives 0.25.
        const double offset = double(phases[bin]) / (2.0 * double(kPiF));
        if (i == 0)
            HB_STD::debugPrint("Wave end=0 \"db_lin(%f)*sin(2*pi*(%d*phase + %f))\" // Bin %d", level, bin, offset, bin);
        else
            HB_STD::debugPrint("Wave end=0 blend=add \"db_lin(%f)*sin(2*pi*(%d*phase + %f))\" // Bin %d", level, bin,
                               offset, bin);
    }
}

// Fits the source frame at Start and stores the result under id, replacing the curve with that ID
// or appending one.
void HB_WavLoader::fitCurve(int32_t id, int32_t pointLimit, int32_t simplifyTarget, int32_t roundLimit,
                            float errorLimit)
{
    auto found = std::find_if(curves.begin(), curves.end(), [id](const UnoSpline::Array& c) { return c.curveID == id; });
    if (found == curves.end())
    {
        // The limit stops new IDs only; refitting an existing curve still works when the list is
        // full.
        if (curves.size() >= size_t(kMaxCurves))
        {
            HB_STD::debugPrint("CurveFit: no room for curve %d", id);
            return;
        }
        curves.emplace_back();
        curves.back().curveID = id;
        // Appending may move the vector's storage, so the iterator is taken again.
        found = curves.end() - 1;
    }
    HB_STD::debugPrint("------------------------\nCurveFit\n");
    const float* samples = frame(source, start);
    std::vector<UnoSpline::Vec2> points(kFitPoints);
    for (int i = 0; i < kFitPoints; ++i)
        points[size_t(i)] = {float(i) / float(kFitPoints - 1), samples[i]};
    UnoSpline::Approximator approximator;
    approximator.setPoints(points);
    // Out-of-range arguments are pulled in, not refused: 5000 rounds become 1000, and a simplify
    // target of 0 becomes 2.
    approximator.passes = std::clamp(roundLimit, 0, kMaxFitRounds);
    approximator.maxSamples = std::clamp(simplifyTarget, 2, kSamplesPerFrame);
    approximator.approximate(std::clamp(pointLimit, 0, UnoSpline::Array::kMaxPoints), false, errorLimit);
    *found = approximator.curve;
    found->curveID = id; // the fitted record stays findable under its ID
    std::string text;
    found->toText(text, false, id);
    HB_STD::debugPrint("%s", text.c_str());
}
