#pragma once
/* The SVF family (types 81 to 83): one trapezoidal two-integrator state-variable filter whose
   band-pass feedback carries a sinh term besides the linear damping, solved per sample and channel
   by Newton's method in double precision. The resonance drives the linear damping slightly
   negative, where only the sinh term bounds the oscillation. The types take the low-pass,
   band-pass or high-pass output. Runs inside the in-place frame (drive, high-passes, gains). */

#include "Filter/Q3FilterFrame.h"

namespace MatrixFilterDSP
{

enum class SVFOutput
{
    kLowPass,
    kBandPass,
    kHighPass,
};

// Lane 0 left, lane 1 right.
struct SVFCore
{
    typedef double Vec2 __attribute__((vector_size(16)));

    static constexpr int32_t kMaxSteps = 32; // Newton steps per sample; F is monotone, so few are used

    // The fixed values and cleared states; noteOffset stays.
    void clear() noexcept;
    // noteOffset = 12 log2(88200 / rate) for the oversampled rate (Hz), then clear().
    void prepare(float rate) noexcept;
    // Coefficients of a note P (semitones, already clamped and lowered by 24) and a resonance cap.
    void setCoefficients(int32_t lane, double P, double zCap) noexcept;
    // One sample of both channels on the input high-pass outputs h; returns the chosen output.
    FramePair tick(SVFOutput output, double left, double right) noexcept;

    Vec2 noteOffset{};
    Vec2 resOffset{};
    Vec2 resGain{};
    Vec2 expOffset{};
    Vec2 sinhOffset{};
    Vec2 sinhScale{};
    Vec2 expScale{};
    Vec2 W{};  // weight of the nonlinear damping
    Vec2 g{};  // cutoff coefficient, about tan(pi f / rate)
    Vec2 g2{}; // g^2
    Vec2 k{};  // linear damping
    Vec2 L{};  // linear coefficient of the Newton function
    Vec2 gW{}; // g W
    Vec2 z1{}, z2{};
    Vec2 lp{}, hp{}, y{};
    int32_t steps = 0; // Newton steps of the last sample
};

// exp(v) as m 2^n, m a rational fit on the fraction; n is kept inside the double range.
double svfExp(double v) noexcept;

// processSVFLP, processSVFBP, processSVFHP.
void runSVF(SVFOutput output, SVFCore& core, LadderFrame& frame, Ramps& ramps, const TypeConstants& constants,
            const KernelCall& call, bool fm) noexcept;

} // namespace MatrixFilterDSP
