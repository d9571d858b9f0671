#include "Wavetable/WavetableAnalyser.h"

#include "Core/HB_STD_Log.h"
#include "Wavetable/HB_FrameDissimilarity.h"
#include "Wavetable/HB_ResampleFFT.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace WaveAnalysis;

WavetableAnalyser::WavetableAnalyser(const RealVector& samples, uint32_t newMaxFrames, uint32_t Fs, uint32_t FFTLen,
                                     double newRefineRatio)
    : Fs_(Fs), refineRatio(newRefineRatio), maxFrames(newMaxFrames)
{
    if (Fs == 0 || FFTLen == 0) throw std::runtime_error("Your Fs_ or FFTLen are below 1, which is illegal");
    if (!samples.isFinite().all())
        throw std::runtime_error("Your Signal contains NaNs or inf values, which is generally considered a bad move");
    eigen_assert(samples.size() > 0);
    if (FFTLen > kMaxSpectrumLength) throw std::invalid_argument("FFTLen above 2048");
    segment(samples, FFTLen);
}

IndexVector WavetableAnalyser::get_FrameIndices(uint64_t count, uint32_t L, int variant, unsigned mode)
{
    if (L < kMinSpectrumLength || L > kMaxSpectrumLength)
        throw std::invalid_argument("The spectrum length must be 256 to 2048");
    if (Eigen::Index(L) != spectra.rows()) computeCycleSpectra(L);
    const uint64_t K = std::min<uint64_t>({maxFrames, cycles.size(), count});
    switch (mode)
    {
    case 0:
        break;
    case 1:
        return runSelectionWorker(selectFramesByGroups, K, variant);
    case 2:
        return runSelectionWorker(selectFramesByChain, K, variant);
    case 3:
        return runSelectionWorker(selectFramesByBisection, K, variant);
    default:
        return runSelectionWorker(selectFramesBetweenNeighbours, K, variant);
    }
    if (dissLength != L) computeTotalDissVectors();
    const RealVector scores = get_TotalDissVector(variant);
    const IndexVector order = stableArgsort(scores);
    const Eigen::Index kept = std::min(Eigen::Index(K), order.size());
    IndexVector chosen = order.tail(kept);
    if (variant == 0)
    {
        const std::vector<int32_t> flaggedCycles = setBitIndices(flagged);
        for (Eigen::Index k = 0; k < chosen.size(); ++k)
            chosen(k) = uint64_t(flaggedCycles.at(size_t(chosen(k))));
    }
    return chosen;
}

void WavetableAnalyser::computeTotalDissVectors()
{
    const RealVector w = computeBandWeights(spectra.rows(), double(Fs_));
    WaveAnalysis::computeTotalDissVectors(spectra, flagged, w, totalDissAll, totalDissFlagged);
    dissLength = uint32_t(spectra.rows());
}

RealVector WavetableAnalyser::get_TotalDissVector(int variant)
{
    if (variant != 0 && variant != 1)
    {
        HB_STD::debugPrint("get_TotalDissVector: missing case!");
        throw std::invalid_argument("get_TotalDissVector: missing case!");
    }
    if (totalDissAll.size() == 0) computeTotalDissVectors();
    return variant == 1 ? totalDissAll : totalDissFlagged;
}

IndexVector WavetableAnalyser::runSelectionWorker(const selectionWorker& worker, uint64_t K, int variant) const
{
    const RealVector w = computeBandWeights(spectra.rows(), double(Fs_));
    if (variant == 1) return worker(spectra, w, K);
    const std::vector<int32_t> flaggedCycles = setBitIndices(flagged);
    SpectrumMatrix sub(spectra.rows(), Eigen::Index(flaggedCycles.size()));
    for (size_t i = 0; i < flaggedCycles.size(); ++i)
        sub.col(Eigen::Index(i)) = spectra.col(flaggedCycles[i]);
    IndexVector chosen = worker(sub, w, K);
    for (Eigen::Index k = 0; k < chosen.size(); ++k)
    {
        eigen_assert(chosen(k) < flaggedCycles.size());
        chosen(k) = uint64_t(flaggedCycles[size_t(chosen(k))]);
    }
    return chosen;
}

std::vector<RealVector> WavetableAnalyser::get_Frames(const IndexVector& indices, uint64_t length) const
{
    std::vector<RealVector> frames;
    for (Eigen::Index k = 0; k < indices.size(); ++k)
    {
        eigen_assert(indices(k) < cycles.size());
        const CycleSpan& c = cycles[size_t(indices(k))];
        RealVector frame = signal.segment(c.start, c.end - c.start);
        if (length != 0) frame = resampleFFT(frame, Eigen::Index(length));
        frame -= frame.mean();
        const double peak = frame.abs().maxCoeff();
        if (peak > 0.0) frame /= peak; // a silent cycle stays 0 rather than 0/0
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<float> WavetableAnalyser::get_FramePositions(const IndexVector& indices) const
{
    std::vector<float> positions;
    for (Eigen::Index k = 0; k < indices.size(); ++k)
    {
        eigen_assert(indices(k) < cycles.size());
        positions.push_back(float(cycles[size_t(indices(k))].start) / float(signal.size()));
    }
    return positions;
}

void WavetableAnalyser::computeCycleSpectra(uint32_t L)
{
    const Eigen::Index twoL = 2 * Eigen::Index(L);
    spectra = SpectrumMatrix::Zero(Eigen::Index(L), Eigen::Index(cycles.size()));
    const auto hann = [](Eigen::Index points) {
        RealVector h(points);
        for (Eigen::Index k = 0; k < points; ++k)
            h(k) = std::pow(std::sin(std::numbers::pi * double(k) / double(points - 1)), 2.0);
        return h;
    };
    const RealVector window2L = hann(twoL);
    for (size_t c = 0; c < cycles.size(); ++c)
    {
        const Eigen::Index h = cycles[c].end - cycles[c].start;
        const auto block = signal.segment(cycles[c].start, h);
        RealVector w = RealVector::Zero(twoL);
        if (h > twoL)
            w = resampleFFT(block, twoL) * window2L;
        else
            w.head(h) = block * hann(h);
        const ComplexVector S = realForwardFFT(w, 's');
        const RealVector magnitudes = S.head(L).abs();
        const double peak = magnitudes.maxCoeff();
        // a silent cycle has no spectrum to normalise: its column stays 0 and gets the floor
        if (peak > 0.0) spectra.col(Eigen::Index(c)) = (magnitudes / peak).matrix();
    }
    spectra = spectra.cwiseMax(1e-7);
}
