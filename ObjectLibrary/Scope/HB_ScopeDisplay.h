#pragma once
/* The scope's display maths, free of the module frame: the analysis-window shapes of the
   overview marker, the phase-correction filter, the time grid, and the pieces of the pitch
   estimate (autocorrelation period, falling zero crossings, refinement). HB_ScopeDisplay.cpp
   also holds the builders of HB_Scope that fill the plot records with them. */

#include "Scope/HB_Scope.h"

#include <cstdint>

namespace HB_ScopeDisplay
{

// The pitch estimate's correlation: 8192 points, whose transforms the reader prepares at its first estimate.
constexpr int32_t kCorrelationLog2 = 13;

// Window 1..7 at x in 0..1 across the marked span; any other value is rectangular (1).
double markerWindow(int32_t window, double x) noexcept;

// passes runs of the "RePhase" allpass-like filter over points, last to first, in place.
// span: captured values across the trace; frequency 0..100, q 0..100 as the parameters.
void rephase(float* points, int32_t count, double span, double frequency, double q, int32_t passes) noexcept;

// Fills the tick grid of head (axisUpper, axisLower, reserved2, tickSize, plotTitle). length: window length
// in captured values; position: window position for the Buffer context.
void buildTickGrid(HB_ScopePlot& head, int32_t tickMode, int32_t tickContext, double length, double position,
                   double sampleRate, double tempo) noexcept;

// Period of a correlation sequence of at least 4096 values; 0 when none.
double findCorrelationPeriod(const float* correlation) noexcept;

// Falling crossings (previous value above 0, next at or below) of values[0..count-1] (oldest
// first), as interpolated distances back from the newest value plus endOffset, nearest first.
// Returns the number written to out (at most capacity).
int32_t collectZeroCrossings(const float* values, int32_t count, double endOffset, double* out,
                             int32_t capacity) noexcept;

// Refines period P with the crossings: the longest run of whole periods that fits them.
double refinePeriod(double period, const double* crossings, int32_t count, int32_t span) noexcept;

} // namespace HB_ScopeDisplay
