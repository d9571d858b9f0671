// The peak morph of Interpolate (Morph1, Morph2): the strongest peaks of two magnitude spectra
// are paired by rank and moved along a log-frequency path, while what is left of the spectra
// around them is crossfaded.
#include "Wavetable/HB_WavLoader.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

struct SpectralPeak
{
    float position;   // bin, half-bin steps across a flat top
    float logPosition; // log2 of the position
    float magnitude;
    int left, right;  // region bounds, bins
    float leftSlope, rightSlope; // taper fall per bin towards each bound
    int uses = 0;     // pairs that take this peak
};

float slopeOver(float distance)
{
    return distance > 0.0f ? 1.0f / distance : 1.0f;
}

// Peaks of m[0 .. size-1]; m[0] and m[size-1] count as 0.
std::vector<SpectralPeak> findPeaks(const std::vector<float>& m)
{
    const int size = int(m.size());
    std::vector<SpectralPeak> peaks;
    for (int i = 1; i < size - 1; ++i)
    {
        if (!(m[i] > m[i - 1])) continue;
        int j = i; // the end of a flat top
        while (j + 1 < size - 1 && m[j + 1] == m[i])
            ++j;
        if (j + 1 < size && m[j + 1] < m[i])
        {
            const float position = 0.5f * float(i + j);
            peaks.push_back({position, std::log2(position), m[i], 0, 0, 0.0f, 0.0f});
        }
        i = j;
    }
    for (size_t p = 0; p < peaks.size(); ++p)
    {
        SpectralPeak& peak = peaks[p];
        const int centre = int(peak.position);
        int left = p > 0 ? int(std::ceil(peaks[p - 1].position)) : 0;
        int right = p + 1 < peaks.size() ? int(std::ceil(peaks[p + 1].position)) - 1 : size - 1;
        for (int b = centre; b > left; --b) // a run of exact zeros ends a region
            if (m[b - 1] == 0.0f)
            {
                left = b - 1;
                break;
            }
        for (int b = centre; b < right; ++b)
            if (m[b + 1] == 0.0f)
            {
                right = b + 1;
                break;
            }
        peak.left = left;
        peak.right = std::max(right, centre);
        peak.leftSlope = slopeOver(peak.position - float(peak.left));
        peak.rightSlope = slopeOver(float(peak.right) - peak.position);
    }
    return peaks;
}

float taperAt(const SpectralPeak& peak, int offset)
{
    const float fall = offset < 0 ? -offset * peak.leftSlope : offset * peak.rightSlope;
    return std::max(0.0f, 1.0f - fall);
}

// The strongest peaks at or above the threshold, at most limit, in magnitude order, or by
// position (highest first) when byPosition.
std::vector<SpectralPeak> keepPeaks(std::vector<SpectralPeak> peaks, float threshold, int limit, bool byPosition)
{
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const SpectralPeak& a, const SpectralPeak& b) { return a.magnitude > b.magnitude; });
    size_t kept = 0;
    while (kept < peaks.size() && kept < size_t(std::max(limit, 0)) && peaks[kept].magnitude >= threshold)
        ++kept;
    peaks.resize(kept);
    if (byPosition)
        std::stable_sort(peaks.begin(), peaks.end(),
                         [](const SpectralPeak& a, const SpectralPeak& b) { return a.position > b.position; });
    return peaks;
}

// The spectrum without the kept peaks' regions.
std::vector<float> remainderOf(const std::vector<float>& m, const std::vector<SpectralPeak>& peaks)
{
    std::vector<float> rest = m;
    for (const SpectralPeak& peak : peaks)
    {
        const int centre = int(peak.position);
        for (int b = peak.left; b <= peak.right; ++b)
            rest[size_t(b)] = std::max(0.0f, rest[size_t(b)] - m[size_t(b)] * taperAt(peak, b - centre));
    }
    return rest;
}

// Writes the region of peak from magnitudes around a fractional position into out.
void renderPeakSnippet(float* out, const float* magnitudes, float position, const SpectralPeak& peak, float gain,
                       int size)
{
    const int centre = int(peak.position);
    for (int b = peak.left; b <= peak.right; ++b)
    {
        const int offset = b - centre;
        const float place = position + float(offset);
        const float value = magnitudes[b] * gain * taperAt(peak, offset);
        const int low = int(std::floor(place));
        const float fraction = place - float(low);
        if (low >= 0 && low < size) out[low] += value * (1.0f - fraction);
        if (low + 1 >= 0 && low + 1 < size) out[low + 1] += value * fraction;
    }
}

} // namespace

void HB_WavLoader::morphPeaks(float* out, const float* magA, const float* magB, float t, bool byPosition) const
{
    std::vector<float> a(magA, magA + kNumBins);
    std::vector<float> b(magB, magB + kNumBins);
    a[0] = b[0] = 0.0f;
    const float threshold = std::pow(10.0f, interpolationThreshold / 20.0f);
    std::vector<SpectralPeak> peaksA = keepPeaks(findPeaks(a), threshold, snippets, byPosition);
    std::vector<SpectralPeak> peaksB = keepPeaks(findPeaks(b), threshold, snippets, byPosition);
    const std::vector<float> restA = remainderOf(a, peaksA);
    const std::vector<float> restB = remainderOf(b, peaksB);
    for (int i = 0; i < kNumBins; ++i)
        out[i] = restA[size_t(i)] + (restB[size_t(i)] - restA[size_t(i)]) * t;
    if (peaksA.empty() || peaksB.empty()) return;

    // pair by rank: each peak of the larger set with the proportional rank of the smaller
    const size_t larger = std::max(peaksA.size(), peaksB.size());
    const size_t smaller = std::min(peaksA.size(), peaksB.size());
    const bool aIsLarger = peaksA.size() >= peaksB.size();
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t r = 0; r < larger; ++r)
    {
        const size_t partner =
            larger > 1 ? size_t(std::floor(double(r) * double(smaller - 1) / double(larger - 1) + 0.5)) : 0;
        size_t rankA = aIsLarger ? r : partner;
        if (rankA >= peaksA.size())
        {
            HB_STD::debugPrint("going past peaksInA %d vs %d", int(rankA), int(peaksA.size()));
            rankA = peaksA.size() - 1;
        }
        pairs.emplace_back(rankA, aIsLarger ? partner : r);
    }
    for (const auto& [ia, ib] : pairs)
    {
        ++peaksA[ia].uses;
        ++peaksB[ib].uses;
    }
    for (const auto& [ia, ib] : pairs)
    {
        const SpectralPeak& pa = peaksA[ia];
        const SpectralPeak& pb = peaksB[ib];
        float gainA = 1.0f;
        float gainB = 1.0f;
        if (weighting == WeightLevel || weighting == WeightBoth)
        {
            gainA /= float(pa.uses); // a peak shared by several pairs splits its level among them
            gainB /= float(pb.uses);
        }
        if (weighting == WeightDistance || weighting == WeightBoth)
        {
            const float distance = std::fabs(1.0f / (pb.position + 1.0f - pa.position));
            if (std::isfinite(distance) && distance > 0.0f)
            {
                gainA /= distance;
                gainB /= distance;
            }
        }
        const float position = std::exp2(pa.logPosition + (pb.logPosition - pa.logPosition) * t);
        renderPeakSnippet(out, a.data(), position, pa, gainA * (1.0f - t), kNumBins);
        renderPeakSnippet(out, b.data(), position, pb, gainB * t, kNumBins);
    }
}
