#pragma once
/* Table-preparation helpers of the effect modules; they may allocate, so they run when a module
   prepares its tables, never per sample.

   - interpolateBreakpoints: a sorted list of values through a piecewise-linear curve.
   - fftConvolve: the full linear convolution of two vectors through a real FFT.
   - designAllpassPairPoles: a wideband 90-degree phase-difference network (two chains of
     first-order allpass sections) from Jacobi elliptic functions. */

#include <cstddef>
#include <vector>

// Maps the valueCount ascending values of in through the curve of pointCount breakpoints
// (xs ascending) into out. Values at or below xs[0] give ys[0]; values beyond the last point
// continue the last segment; a segment of zero width or equal ends is flat.
void interpolateBreakpoints(int pointCount, const float* xs, const float* ys, int valueCount, const float* in,
                            float* out);

// result = a * b, size(a) + size(b) - 1 values; empty when either input is empty.
void fftConvolve(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& result);

// Writes count ascending coefficients, geometrically symmetric about the band centre
// sqrt(tan(angleLow) tan(angleHigh)), which it returns. The angles are pi f / sample rate with
// 0 < angleLow < angleHigh < pi/2; even-numbered coefficients make one chain, odd-numbered the
// other. phaseError (may be null) receives the largest deviation from 90 degrees in the band.
// A band outside the range, or one the elliptic functions cannot resolve, is logged and gives
// count equal coefficients at the centre (1 without a valid band) and a phase error of pi/2.
double designAllpassPairPoles(double* coefficients, size_t count, double* phaseError, double angleLow,
                              double angleHigh);
