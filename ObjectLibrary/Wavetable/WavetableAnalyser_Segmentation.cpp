// The cycle segmentation of the analyser's constructor: peak scaling and trimming, the pitch-
// following main loop that lays down two periods per step, the correlation alignment of each new
// pair of cycles, the tail, and the boundary refinement that makes every cycle loop smoothly.
#include "Wavetable/WavetableAnalyser.h"

#include "Wavetable/HB_AnalysisProgress.h"
#include "Wavetable/HB_PitchDetection.h"
#include "Wavetable/HB_ResampleFFT.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace WaveAnalysis;

namespace
{

constexpr double kLowestPitch = 25.0; // Hz: the long window's floor and the start period's bound
constexpr double kWindowPeriods = 3.5;
constexpr int kTailCycles = 3;
constexpr double kDefaultPeriod = 2048.0;

int64_t roundHalfAway(double v)
{
    return int64_t(std::llround(v));
}

// Mean removed, scaled to unit Euclidean norm.
RealVector normalised(RealVector v)
{
    v -= v.mean();
    return v / std::sqrt(v.square().sum());
}

} // namespace

void WavetableAnalyser::appendCycle(int64_t start, int64_t end, bool found)
{
    cycles.push_back({start, end});
    flagged.push_back(found);
}

void WavetableAnalyser::segment(const RealVector& samples, uint32_t FFTLen)
{
    // the silent ends first: scaling silence would divide by 0
    Eigen::Index a = 0;
    while (a < samples.size() && samples(a) == 0.0)
        ++a;
    Eigen::Index b = samples.size() - 1;
    while (b >= 0 && samples(b) == 0.0)
        --b;
    if (a >= samples.size() || b <= a)
        throw std::runtime_error("Your Signal is digital silence, which is not particularily useful as wavetable");
    signal = samples.segment(a, b - a) / samples.abs().maxCoeff(); // the last non-zero sample is left out
    const auto N = int64_t(signal.size());
    const double Fs = double(Fs_);

    double P = std::min(0.25 * double(N), Fs / kLowestPitch);
    double F = Fs / P;
    int64_t d = 0;
    while (N > d + int64_t(std::ceil(kWindowPeriods * P)))
    {
        checkpoint(double(d) / double(N));
        const auto W = int64_t(std::ceil(kWindowPeriods * P));
        bool found = true;
        const auto [p, f] = detectPitch(signal.segment(d, W), Fs_, 0.55 * F);
        if (p != 0.0)
        {
            P = p;
            F = f;
        }
        else
        {
            const int64_t longWindow = std::min(int64_t(std::trunc(kWindowPeriods * Fs / kLowestPitch)), N - d);
            const double p2 = detectPitch(signal.segment(d, longWindow), Fs_, kLowestPitch).first;
            if (p2 != 0.0)
                P = p2;
            else
            {
                found = false;
                P = cycles.empty() ? kDefaultPeriod : double(cycles.back().end - cycles.back().start);
                if (cycles.empty()) F = Fs / kDefaultPeriod;
            }
        }
        P = std::max(P, 1.0); // every step moves on by at least a sample
        const int64_t e1 = d + roundHalfAway(P);
        if (e1 >= N) break;
        const int64_t e2 = d + roundHalfAway(2.0 * P);
        if (e2 >= N)
        {
            appendCycle(d, e1, found);
            d = e1;
            break;
        }
        appendCycle(d, e1, found);
        appendCycle(e1, e2, found);
        if (refineRatio > 0.0 && cycles.size() >= 4)
        {
            refineByCorrelation(P);
            P = double(cycles.back().end - cycles.back().start);
        }
        d = cycles.back().end;
    }
    const int64_t K = roundHalfAway(P);
    for (int t = 0; t < kTailCycles && d + K < N; ++t, d += K)
        appendCycle(d, d + K, !flagged.empty() && flagged.back()); // no cycle yet: not flagged
    for (CycleSpan& cycle : cycles)
        refineBoundaries(cycle);
    computeCycleSpectra(FFTLen);
    dissLength = 0;
}

void WavetableAnalyser::refineByCorrelation(double P)
{
    const CycleSpan& r = cycles[cycles.size() - 3];
    RealVector ref = signal.segment(r.start, r.end - r.start);
    if (P > double(ref.size())) ref = resampleFFT(ref, roundHalfAway(P));
    ref = normalised(ref);
    const double product = refineRatio * P;
    const auto R = product > 1.0 ? int64_t(std::ceil(product)) : int64_t(std::floor(P)) - 1;
    const CycleSpan c = cycles.back();
    const auto N = int64_t(signal.size());
    double best = 0.0;
    int64_t shift = 0;
    for (int64_t k = -R; k <= R; ++k)
    {
        if (c.end + k - 1 >= N) break;
        const RealVector cand = normalised(resampleFFT(signal.segment(c.start + k, c.end - c.start), ref.size()));
        const double score = std::fabs((cand * ref).sum());
        if (score > best)
        {
            best = score;
            shift = k;
        }
    }
    for (size_t i = cycles.size() - 2; i < cycles.size(); ++i)
    {
        cycles[i].start += shift;
        cycles[i].end += shift;
    }
}

void WavetableAnalyser::refineBoundaries(CycleSpan& cycle) const
{
    // every read is checked: a cycle that the shift moved to end at N fails here, not past it
    const double t = 0.001 * signal.abs().maxCoeff();
    const auto N = int64_t(signal.size());
    int64_t i = cycle.start;
    int64_t j = cycle.end;
    bool endMoved = false;
    for (;;)
    {
        const double u = signal(i);
        const double v = signal(j);
        if (std::fabs(u - v) <= t) break;
        bool moved = false;
        if (j < N - 1 && std::fabs(v - u) > std::fabs(signal(j + 1) - u))
        {
            ++j;
            endMoved = true;
            moved = true;
        }
        if (i > 0 && std::fabs(signal(j) - u) > std::fabs(signal(j) - signal(i - 1)))
        {
            --i;
            moved = true;
        }
        if (!moved) break;
    }
    cycle.start = i;
    cycle.end = endMoved ? j + 2 : j;
}
