#pragma once
/* The Yellow family (types 84 to 86): a two-integrator loop whose every node passes a polynomial
   soft saturator, solved per sample and channel by a short Newton iteration (at most six
   evaluations) in double precision, at about 705.6 kHz. The type picks the low-pass, band-pass
   or high-pass node. Unlike the other in-place families it has its own frame: its own drive range,
   a 4 Hz DC blocker at the output instead of the high-passes, and ramps that rise from 0 after a
   reset, so every note fades in. */

#include "Filter/Q3MatrixFilterDSP.h"

namespace MatrixFilterDSP
{

// Lane 0 left, lane 1 right.
struct YellowCore
{
    typedef double Vec2 __attribute__((vector_size(16)));

    static constexpr int32_t kMaxEvaluations = 6;
    static constexpr double kLimit = 1.875; // every node and state stays within +-kLimit

    // DC blocker coefficient and pi / rate for the oversampled rate (Hz); clears the states.
    void prepare(float rate) noexcept;

    Vec2 s1{};         // first integrator
    Vec2 s2{};         // second integrator
    Vec2 dc{};         // DC blocker
    float hpCoef{1.f}; // min(1, 8 pi / rate): a one-pole at 4 Hz
    Vec2 piOverRate{};
    int32_t evaluations = 0; // Newton evaluations of the last sample
};

// The saturator on values clamped to +-1.875 (NaN gives -1.875), and its slope.
double yellowSaturate(double x) noexcept;
double yellowSlope(double x) noexcept;
// The cutoff coefficient of a note: a rational fit of tan(omega), omega = pi 1.0628 f / rate <= 1.
double yellowCoefficient(const YellowCore& core, int32_t lane, float note) noexcept;
// The damping 2 (1 - rho) of a resonance fraction.
float yellowDamping(float res) noexcept;

// processYellow; variant 0 low-pass, 1 band-pass, 2 high-pass node.
void runYellow(int32_t variant, YellowCore& core, Ramps& ramps, const KernelCall& call, bool fm) noexcept;

} // namespace MatrixFilterDSP
