#pragma once
/* detectPitch: the fundamental period of a stretch of mono audio, after the YIN method.

   The difference function comes from one zero-padded real FFT (autocorrelation) and the running
   energy; it is normalised by its cumulative mean; the first dip below an absolute threshold is
   taken, the threshold relaxed in the fixed cascade 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.45 until
   one qualifies; the period is the vertex of the parabola through the raw difference values
   around the dip. A vertex that is not a positive finite number (a flat parabola) counts as no
   pitch, so callers never turn it into sample indices. */

#include "Wavetable/HB_WaveAnalysisArrays.h"

#include <cstdint>
#include <utility>

namespace WaveAnalysis
{

// (period in samples, frequency in Hz), or (0, 0) when no pitch was found. A silent input writes
// "No Pitch detected ( zero-array )" to standard output. An empty input, or one of 2 samples,
// throws the array error.
std::pair<double, double> detectPitch(const RealVector& x, uint32_t Fs, double fmin);

} // namespace WaveAnalysis
