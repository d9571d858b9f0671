/*
 * Turns the cycles of a recording into normalised spectra, chooses some of them by comparing those
 * spectra, and cuts the chosen ones out as frames. The constructor checks its input and calls
 * segment, which fills signal, cycles, flagged and the first spectra; the other methods build on
 * these. get_FrameIndices renews the spectra when another length is asked for, then ranks cycles
 * by cached scores or runs a selection worker. Both routes may compare only a subset of the
 * cycles, so results are translated back to cycle indices, which get_Frames and get_FramePositions
 * expect.
 */
#include "Wavetable/WavetableAnalyser.h"

#include "Core/Log/HB_STD_Log.h"
#include "Wavetable/HB_AnalysisProgress.h"
#include "Wavetable/HB_FrameDissimilarity.h"
#include "Wavetable/HB_ResampleFFT.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <stdexcept>

using namespace WaveAnalysis;

namespace
{

// The candidates the pairwise stage compares: all of them up to the limit, else every s-th
// (s the smallest stride that keeps them within it), the first one always among them.
std::vector<int32_t> comparedOf(const std::vector<int32_t>& candidates)
{
    const size_t limit = WavetableAnalyser::kMaxComparedCycles;
    if (candidates.size() <= limit) return candidates;
    // Division rounded up: 1000 candidates give (1000 + 383) / 384 = 3, so 334 are compared.
    const size_t stride = (candidates.size() + limit - 1) / limit;
    std::vector<int32_t> compared;
    for (size_t i = 0; i < candidates.size(); i += stride)
        compared.push_back(candidates[i]);
    return compared;
}

std::vector<int32_t> allCycles(size_t count)
{
    std::vector<int32_t> all(count);
    for (size_t i = 0; i < count; ++i)
        all[i] = int32_t(i);
    return all;
}

// Column i of the result is cycle columns[i], so an index found in it has to be mapped back
// through the same list.
SpectrumMatrix columnsOf(const SpectrumMatrix& X, const std::vector<int32_t>& columns)
{
    SpectrumMatrix sub(X.rows(), Eigen::Index(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i)
        sub.col(Eigen::Index(i)) = X.col(columns[i]);
    return sub;
}

} // namespace

WavetableAnalyser::WavetableAnalyser(const RealVector& samples, uint32_t newMaxFrames, uint32_t Fs, uint32_t FFTLen,
                                     double newRefineRatio)
    : Fs_(Fs), refineRatio(newRefineRatio), maxFrames(newMaxFrames)
{
    if (Fs == 0 || FFTLen == 0) throw std::runtime_error("Your Fs_ or FFTLen are below 1, which is illegal");
    // An empty signal passes this test, as all() of nothing is true, and is refused by the
    // assertion below.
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
    // The row count of spectra records the length they were made for, so asking for the same L
    // again costs nothing.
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
    // Scores hold for one spectrum length only. segment leaves dissLength at 0, which no accepted
    // L equals, so the first mode 0 request computes them.
    if (dissLength != L) computeTotalDissVectors();
    const RealVector scores = get_TotalDissVector(variant);
    const IndexVector order = stableArgsort(scores);
    // Variant 0 has one score per flagged cycle, which can be fewer than K: with K = 5 and 3
    // flagged cycles, 3 are kept.
    const Eigen::Index kept = std::min(Eigen::Index(K), order.size());
    // The order ascends, so the tail holds the highest scores, the best one last: {0.2, 0.9, 0.5}
    // with K = 2 gives {2, 1}. The result is in score order, not in time order.
    IndexVector chosen = order.tail(kept);
    if (variant == 0)
    {
        const std::vector<int32_t> flaggedCycles = setBitIndices(flagged);
        // Positions so far count flagged cycles only: if cycles 1, 4 and 6 are flagged, position 2
        // becomes cycle 6.
        for (Eigen::Index k = 0; k < chosen.size(); ++k)
            chosen(k) = uint64_t(flaggedCycles.at(size_t(chosen(k))));
    }
    return chosen;
}

void WavetableAnalyser::computeTotalDissVectors()
{
    const RealVector w = computeBandWeights(spectra.rows(), double(Fs_));
    const std::vector<int32_t> flaggedCycles = setBitIndices(flagged);
    // the cycles compared: those the stride keeps of all cycles and of the flagged ones (all of
    // either list up to the limit, so short inputs are scored exactly)
    const std::vector<int32_t> ofAll = comparedOf(allCycles(cycles.size()));
    const std::vector<int32_t> ofFlagged = comparedOf(flaggedCycles);
    std::vector<int32_t> compared;
    // Both lists ascend, as set_union requires, and a cycle found in both is taken once. At most 2
    // * 384 = 768 cycles are compared.
    std::set_union(ofAll.begin(), ofAll.end(), ofFlagged.begin(), ofFlagged.end(), std::back_inserter(compared));
    if (compared.size() == cycles.size())
    {
        WaveAnalysis::computeTotalDissVectors(spectra, flagged, w, totalDissAll, totalDissFlagged);
        dissLength = uint32_t(spectra.rows());
        return;
    }
    BitVector comparedFlagged;
    for (const int32_t c : compared)
        comparedFlagged.push_back(flagged[size_t(c)]);
    RealVector all, ofFlaggedScores;
    WaveAnalysis::computeTotalDissVectors(columnsOf(spectra, compared), comparedFlagged, w, all, ofFlaggedScores);
    // a cycle left out of the comparison scores lowest: it is never among the most typical
    constexpr double kLeftOut = std::numeric_limits<double>::lowest();
    totalDissAll = RealVector::Constant(Eigen::Index(cycles.size()), kLeftOut);
    totalDissFlagged = RealVector::Constant(Eigen::Index(flaggedCycles.size()), kLeftOut);
    Eigen::Index k = 0;
    for (size_t i = 0; i < compared.size(); ++i)
    {
        totalDissAll(compared[i]) = all(Eigen::Index(i));
        if (!comparedFlagged[i]) continue;
        // The cycle is flagged and therefore in the list, so the search lands exactly on it: 5 in
        // {2, 5, 9} gives slot 1. k advances for flagged columns only, keeping it in step with
        // ofFlaggedScores.
        const auto at = std::lower_bound(flaggedCycles.begin(), flaggedCycles.end(), compared[i]);
        totalDissFlagged(Eigen::Index(at - flaggedCycles.begin())) = ofFlaggedScores(k++);
    }
    // Set last: if the comparison throws, the old length stays and the next mode 0 request
    // computes the scores again.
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
    // Any variant other than 1 means the flagged cycles here, whereas get_TotalDissVector, and
    // with it mode 0, throws for values other than 0 and 1.
    const std::vector<int32_t> compared = comparedOf(variant == 1 ? allCycles(cycles.size()) : setBitIndices(flagged));
    // With every cycle compared, column numbers are already cycle indices and need no translation.
    if (compared.size() == cycles.size()) return worker(spectra, w, K);
    IndexVector chosen = worker(columnsOf(spectra, compared), w, K);
    for (Eigen::Index k = 0; k < chosen.size(); ++k)
    {
        eigen_assert(chosen(k) < compared.size());
        // With 1000 cycles and a stride of 3, column 10 stands for cycle 30.
        chosen(k) = uint64_t(compared[size_t(chosen(k))]);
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
        // Resampling can shift the mean and the peak, so it comes before both corrections. The
        // mean goes before the peak is measured: {0, 0, 3} becomes {-1, -1, 2}, then {-0.5, -0.5,
        // 1}.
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
        // The position refers to the trimmed signal, not to the samples passed in: a start of
        // 12000 in 48000 gives 0.25.
        positions.push_back(float(cycles[size_t(indices(k))].start) / float(signal.size()));
    }
    return positions;
}

void WavetableAnalyser::computeCycleSpectra(uint32_t L)
{
    const Eigen::Index twoL = 2 * Eigen::Index(L);
    spectra = SpectrumMatrix::Zero(Eigen::Index(L), Eigen::Index(cycles.size()));
    // The window is symmetric and reaches 0 at both ends: 5 points give 0, 0.5, 1, 0.5, 0.
    const auto hann = [](Eigen::Index points) {
        RealVector h(points);
        for (Eigen::Index k = 0; k < points; ++k)
            h(k) = std::pow(std::sin(std::numbers::pi * double(k) / double(points - 1)), 2.0);
        return h;
    };
    const RealVector window2L = hann(twoL);
    for (size_t c = 0; c < cycles.size(); ++c)
    {
        checkpoint();
        const Eigen::Index h = cycles[c].end - cycles[c].start;
        const auto block = signal.segment(cycles[c].start, h);
        RealVector w = RealVector::Zero(twoL);
        // Every cycle has to fill the same 2L points for its spectrum to fit a column. With L =
        // 256, a cycle of 600 samples is resampled to 512, while one of 300 keeps its samples
        // under a window of its own length, followed by 212 zeros.
        if (h > twoL)
            w = resampleFFT(block, twoL) * window2L;
        else
            w.head(h) = block * hann(h);
        const ComplexVector S = realForwardFFT(w, 's');
        // 2L samples give L + 1 bins; the last one, at half the sample rate, is dropped. The
        // transform's scale cancels in the division by the peak.
        const RealVector magnitudes = S.head(L).abs();
        const double peak = magnitudes.maxCoeff();
        // a silent cycle has no spectrum to normalise: its column stays 0 and gets the floor
        if (peak > 0.0) spectra.col(Eigen::Index(c)) = (magnitudes / peak).matrix();
    }
    // The floor comes after the scaling, so every entry ends up between 1e-7 and 1, whatever the
    // cycle's loudness.
    spectra = spectra.cwiseMax(1e-7);
}
