#pragma once
/* The Ladder family (types 48 to 53): a four-stage transistor-ladder model solved per sample by
   UniversalFourPoleFilter in one of three topologies (low-pass, band-pass, high-pass). The 24 dB
   types and "Ladder BP 12 dB" output the fourth stage, the others the second stage of the same
   solve.

   Around the solver runs the frame that the later four-pole families share: a drive gain into
   the solver and an output gain that gives half of it back, a kick added to the input at a reset
   (it excites the resonance at the start of a note), a 5 Hz input high-pass and a 20 Hz output
   high-pass, both trapezoidal, in double precision. Left and right run together in the solver's
   lanes; the plain kernel sets the cutoff once per group, the FM kernel per sample and channel. */

#include "Filter/Q3MatrixFilterDSP.h"
#include "Filter/UniversalFourPoleFilter.h"

namespace MatrixFilterDSP
{

enum class LadderType
{
    kLP24,
    kLP12,
    kBP12,
    kBP6,
    kHP24,
    kHP12,
};

struct HighPassState
{
    double ic1{0.0};
    double ic2{0.0};
};

// The four-pole families' frame state, per voice.
struct LadderFrame
{
    HighPassState inHp[2];  // left, right
    HighPassState outHp[2]; // left, right
    double kick{0.0};       // added to the input until the next reset, both channels
    float lastRes{0.f};     // "Resonance" / 100 at the last call
};

// A trapezoidal two-pole high-pass with single-precision coefficients.
struct FrameHighPass
{
    float g{0.f}, a1{0.f}, a2{0.f}, a3{0.f}, k{0.f};

    // omega = pi times the cutoff in Hz, rate in Hz
    static FrameHighPass make(float omega, float damping, float rate) noexcept;
    double step(HighPassState& s, double v) const noexcept
    {
        const double band = a1 * s.ic1 + a2 * (v - s.ic2);
        const double low = s.ic2 + a2 * s.ic1 + a3 * (v - s.ic2);
        s.ic1 = 2.0 * band - s.ic1;
        s.ic2 = 2.0 * low - s.ic2;
        return v - k * band - low;
    }
};

// The Ladder cutoff table at 192 kHz, row n = note + noteOffset, clamped to 0..199 (NaN gives 0)
// and interpolated linearly.
float ladderCutoffCoefficient(float n) noexcept;

// processLadderLP24(FM) ... processLadderHP12(FM).
void runLadder(LadderType type, UniversalFourPoleFilter& record, LadderFrame& frame, Ramps& ramps,
               const TypeConstants& constants, const KernelCall& call, bool fm) noexcept;

} // namespace MatrixFilterDSP
