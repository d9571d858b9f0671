#pragma once
/* resampleFFT: a block's length changed through its spectrum.

   The block is taken as one period of a band-limited periodic signal: its harmonics are kept (or
   the ones at and above the new Nyquist dropped, the old Nyquist bin split between its two mirror
   places when the block grows and the new Nyquist bin doubled when it shrinks), so a sine of k
   whole periods comes back as k whole periods at the same amplitude while k < m/2. The wavetable
   analyser brings cycles to a common length with it; the WAV reader changes a file's rate. */

#include "Wavetable/HB_WaveAnalysisArrays.h"

namespace WaveAnalysis
{

// x resampled to m samples; n and m of at least 1. Pure and re-entrant.
RealVector resampleFFT(const RealVector& x, Eigen::Index m);

} // namespace WaveAnalysis
