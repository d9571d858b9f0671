#pragma once
/* The shared array operations of the wavetable analysis and the FFT resampler.

   Containers are the array library's (HB_EigenConfig.h: its assertions throw); the transforms are
   FFTW in double precision, one thread, with plans made once per size and kept for the process
   (the planner is made thread-safe first, so several editors may analyse at once). Scale factors
   follow a mode character:
     realForwardFFT   'f' 1/N      'b' 1        other 1/sqrt(N)
     realInverseFFT   'f' 1        'b' 1/(2n-2) other 1/sqrt(2n-2)
   so 'b' forward then 'b' inverse gives the input back, and 's' both ways is unitary.

   Every size or index violation throws the array library's runtime error; ties in the argmax and
   the argsort go to the earlier position, and a NaN never wins a maximum. */

#include "Wavetable/HB_EigenConfig.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace WaveAnalysis
{

using RealVector = Eigen::ArrayXd;
using IndexVector = Eigen::Array<uint64_t, Eigen::Dynamic, 1>;
using ComplexVector = Eigen::ArrayXcd;
using SpectrumMatrix = Eigen::MatrixXd; // rows: frequency bins, columns: candidate cycles
using BitVector = std::vector<bool>;

// floor(N/2) + 1 bins of the real input.
ComplexVector realForwardFFT(const RealVector& x, char mode);
// 2n - 2 samples from n bins (an even-length forward transform comes back at its full length).
RealVector realInverseFFT(const ComplexVector& spectrum, char mode);
// Backward complex transform in place, every value multiplied by scale.
void complexInverseFFTInPlace(ComplexVector& values, double scale);

// c[i] = v[0] + ... + v[i], left to right; v must not be empty.
RealVector cumulativeSum(const RealVector& v);
// c[i] = pow(v[0], p) + ... + pow(v[i], p); v must not be empty.
RealVector cumulativePowerSum(const RealVector& v, double p);
// Positions of the set bits, ascending.
std::vector<int32_t> setBitIndices(const BitVector& bits);
// Stable ascending order: v[p[0]] <= v[p[1]] <= ..., equal values keep their input order.
IndexVector stableArgsort(const RealVector& v);
IndexVector stableArgsort(const IndexVector& v);
// Position of the largest value within v[start .. start + length - 1], relative to start.
Eigen::Index argmaxFirst(const RealVector& v, Eigen::Index start, Eigen::Index length);
Eigen::Index argmaxFirst(const RealVector& v);

// A copy of v[start .. start + length - 1].
RealVector copySegment(const RealVector& v, Eigen::Index start, Eigen::Index length);
// 0, 1, ..., n - 1.
IndexVector indexRange(Eigen::Index n);
// w[k] = v[ix[k]].
RealVector gather(const RealVector& v, const IndexVector& ix);

} // namespace WaveAnalysis
