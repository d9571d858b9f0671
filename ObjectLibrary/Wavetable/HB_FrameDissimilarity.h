#pragma once
/* How different two cycles sound: a weighted sum over frequency bins of the ratio of their
   normalised magnitudes (larger over smaller), the weights following the A-weighting curve, each
   one-third-octave band's power weight spread evenly over the bins it holds. The selection modes
   sum this measure over many pairs; computeTotalDissVectors turns it into typicality scores. */

#include "Wavetable/HB_WaveAnalysisArrays.h"

#include <cstdint>

namespace WaveAnalysis
{

// One weight per bin of R bins, bin j standing for j * Fs / (2R) Hz. Fails (array error) for
// R = 0 and for bins above the last band (sample rates above about 215 kHz).
RealVector computeBandWeights(Eigen::Index R, double Fs);

// Sum over k of w[k] * max(X[k][i], X[k][j]) / min(X[k][i], X[k][j]).
double get_PairDiss(const RealVector& w, const SpectrumMatrix& X, Eigen::Index i, Eigen::Index j);

// Typicality scores of every cycle and of the flagged cycles alone (1.01 times the largest total
// dissimilarity minus each cycle's own). Needs at least two cycles and two flagged ones.
void computeTotalDissVectors(const SpectrumMatrix& X, const BitVector& flagged, const RealVector& w,
                             RealVector& totalDissAll, RealVector& totalDissFlagged);

} // namespace WaveAnalysis
