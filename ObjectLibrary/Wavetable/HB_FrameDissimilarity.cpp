/*
 * Rates how much the spectra in the columns of X differ from each other. computeBandWeights gives
 * one weight per spectrum row, get_PairDiss uses them to compare two columns, and
 * computeTotalDissVectors sums those results per cycle, once over all pairs and once over the
 * flagged ones. The sums are then inverted, so the cycle most like the others scores highest.
 */
#include "Wavetable/HB_FrameDissimilarity.h"

#include "Wavetable/HB_AnalysisProgress.h"

#include <algorithm>
#include <cmath>

namespace WaveAnalysis
{

namespace
{

constexpr int kNumBands = 37;
// one-third-octave centres and their A-weighting; the last row catches everything up to 96 kHz
constexpr double kBandCentre[kNumBands] = {6.3,  8,    10,   12.5, 16,   20,   25,    31.5,  40,    50,
                                           63,   80,   100,  125,  160,  200,  250,   315,   400,   500,
                                           630,  800,  1000, 1250, 1600, 2000, 2500,  3150,  4000,  5000,
                                           6300, 8000, 10000, 12500, 16000, 20000, 96000};
constexpr double kBandDB[kNumBands] = {-85.4, -77.6, -70.4, -63.6, -56.4, -50.5, -44.7, -39.4, -34.6, -30.2,
                                       -26.2, -22.5, -19.1, -16.1, -13.4, -10.9, -8.6,  -6.6,  -4.8,  -3.2,
                                       -1.9,  -0.8,  0.0,   0.6,   1.0,   1.2,   1.3,   1.2,   1.0,   0.5,
                                       -0.1,  -1.1,  -2.5,  -4.3,  -6.6,  -9.3,  -90.0};
constexpr double kEdgeFactor = 1.1220184543019633; // 10^(1/20): a band's upper edge over its centre

double upperEdge(int band)
{
    return kBandCentre[band] * kEdgeFactor;
}

// The first band from `band` on whose upper edge is at or above f.
int bandOf(double f, int band)
{
    while (band < kNumBands && f > upperEdge(band))
        ++band;
    // Above about 107.7 kHz, the upper edge of the last row, no band is left and the assertion
    // throws.
    eigen_assert(band < kNumBands);
    return band;
}

} // namespace

RealVector computeBandWeights(Eigen::Index R, double Fs)
{
    eigen_assert(R > 0);
    RealVector w = RealVector::Zero(R);
    // Row j of R lies at j * Fs / 2R: with 48 kHz and 1024 rows the step is 23.4375 Hz, so row 1
    // falls in the 25 Hz band and row 2 in the 50 Hz band. The bands between them get no rows.
    const auto frequency = [&](Eigen::Index j) { return double(j) * Fs / (2.0 * double(R)); };
    int band = bandOf(frequency(0), 0);
    Eigen::Index runStart = 0;
    Eigen::Index runLength = 0;
    const auto closeRun = [&](Eigen::Index end) {
        // Dividing by the run length makes the rows of a band add up to the band's weight, however
        // many there are: ten rows at 0 dB get 0.1 each.
        const double weight = std::pow(10.0, kBandDB[band] / 10.0) / double(runLength);
        w.segment(runStart, end - runStart).setConstant(weight);
    };
    for (Eigen::Index j = 0; j < R; ++j)
    {
        if (frequency(j) > upperEdge(band))
        {
            // Must come before band changes, since closeRun reads the band by reference.
            closeRun(j);
            band = bandOf(frequency(j), band);
            runStart = j;
            runLength = 0;
        }
        ++runLength;
    }
    // The last run is still open after the loop; its rows would otherwise keep weight 0.
    closeRun(R);
    return w;
}

double get_PairDiss(const RealVector& w, const SpectrumMatrix& X, Eigen::Index i, Eigen::Index j)
{
    eigen_assert(w.size() == X.rows());
    // the columns and the length are checked once here: the pairwise stages spend their time in
    // this loop, and a check per element made it several times slower
    const double* a = X.col(i).data();
    const double* b = X.col(j).data();
    const double* weight = w.data();
    double sum = 0.0;
    // Each ratio is at least 1 and ignores the order of the columns: 2 against 8 gives 4 either
    // way. Equal columns therefore give the sum of the weights, not 0. Entries must be above zero,
    // as the smaller one divides.
    for (Eigen::Index k = 0; k < w.size(); ++k)
        sum += weight[k] * std::max(a[k], b[k]) / std::min(a[k], b[k]);
    return sum;
}

void computeTotalDissVectors(const SpectrumMatrix& X, const BitVector& flagged, const RealVector& w,
                             RealVector& totalDissAll, RealVector& totalDissFlagged)
{
    const auto n = Eigen::Index(flagged.size());
    const std::vector<int32_t> flaggedCycles = setBitIndices(flagged);
    eigen_assert(n >= 2 && flaggedCycles.size() >= 2);
    RealVector a = RealVector::Zero(n);
    RealVector b = RealVector::Zero(n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        // Later rows have fewer pairs, so progress follows the area of a triangle: at half the
        // rows, 0.75 of the work is done.
        const double left = 1.0 - double(i) / double(n);
        checkpoint(1.0 - left * left); // the pairs of the rows above are done
        for (Eigen::Index j = i + 1; j < n; ++j)
        {
            const double m = get_PairDiss(w, X, i, j);
            a(i) += m;
            a(j) += m;
            if (flagged[size_t(i)] && flagged[size_t(j)])
            {
                b(i) += m;
                b(j) += m;
            }
        }
    }
    IndexVector positions(Eigen::Index(flaggedCycles.size()));
    for (size_t k = 0; k < flaggedCycles.size(); ++k)
        positions(Eigen::Index(k)) = uint64_t(flaggedCycles[k]);
    // Unflagged cycles still hold 0 in b, which the inversion below would turn into the best
    // score, so they are dropped first. Entry k now belongs to flaggedCycles[k].
    b = gather(b, positions);
    // The factor 1.01 keeps the worst cycle above zero: totals of 10 and 4 become 0.1 and 6.1.
    totalDissAll = 1.01 * a.maxCoeff() - a;
    totalDissFlagged = 1.01 * b.maxCoeff() - b;
}

} // namespace WaveAnalysis
