#pragma once
/* The frame that every family filtering the interleaved buffer in place runs around its core
   (Ladder, Cascade, Impossible C, Expanse, Vanilla, SVF, Allpass, Phaser): a drive gain and a 5 Hz
   high-pass into the core, a 20 Hz high-pass and an output gain that gives half of the drive back
   after it, a kick added to the input at a reset, the six parameter ramps, the cutoff note per
   group (per sample and channel with FM) and the trigger mute. openFilterFrame and
   runFrameSamples are its two halves, for a caller that runs several voices' samples together.

   A core provides reset(), setCutoff(left note, right note, resonance value) and
   tick(left, right) -> FramePair; the frame calls setCutoff once per group in the plain kernel and
   per sample in the FM kernel, so the two agree exactly when the side chain is silent. */

#include "Filter/Q3MatrixFilterDSP.h"

#include <cmath>

namespace MatrixFilterDSP
{

struct HighPassState
{
    double ic1{0.0};
    double ic2{0.0};
};

// The frame's state, per voice (the Ladder types were the first to run it).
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
    double step(HighPassState& s, double v) const noexcept { return run(s.ic1, s.ic2, v); }
    // The step on states of one filter (T double) or of several, a vector of doubles: the same
    // operations in every lane.
    template <class T> T run(T& ic1, T& ic2, T v) const noexcept
    {
        const double c1 = a1, c2 = a2, c3 = a3, ck = k;
        const T band = c1 * ic1 + c2 * (v - ic2);
        const T low = ic2 + c2 * ic1 + c3 * (v - ic2);
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        return v - ck * band - low;
    }
};

// How a family forms the resonance fraction from "Resonance": the Ladder types divide by 100, the
// later families multiply by 0.01 in single precision (the two differ in the last bit).
enum class ResonanceFraction
{
    kTimesHundredth,
    kOverHundred,
};

struct FramePair
{
    double left;
    double right;
};

// The resonance at or above which a keep-on-reset type keeps its state through a retrigger.
inline constexpr float kKeepResonance = 0.800000012f;
inline constexpr float kFrameInputOmega = 15.7079639f;  // 5 Hz times pi
inline constexpr float kFrameOutputOmega = 62.8318558f; // 20 Hz times pi

// A solver family's cutoff note limited to 0..maxNote; NaN gives 0.
inline float clampSolverNote(float note, float maxNote) noexcept
{
    return note >= 0.f ? std::fmin(note, maxNote) : 0.f;
}

// Column `column` of a 201-row cutoff table of `stride` values per row, at the row n = note +
// noteOffset limited to 0..199 (NaN gives 0), interpolated linearly towards the next row.
inline float interpolateCutoffTable(const float* table, int32_t stride, int32_t column, float n) noexcept
{
    n = n >= 0.f ? std::fmin(n, 199.f) : 0.f;
    const int32_t i = static_cast<int32_t>(n);
    const float lo = table[i * stride + column], hi = table[(i + 1) * stride + column];
    return lo + (n - static_cast<float>(i)) * (hi - lo);
}

// The reset kick: min(200 (res - 0.5) / fk, 1) when positive (else, and for NaN, 0), times
// kickScale; fk is the cutoff frequency of the parameter values and the block's last modulation.
double frameKick(const Quenta3_MatrixFilter::Parameter& p, const KernelCall& call, float key, float res,
                 float kickScale) noexcept;

// The frame's work before the samples: a pending reset, the ramps set up towards the call's
// values. Returns the key follow in semitones.
template <class Core>
float openFilterFrame(Core& core, LadderFrame& frame, Ramps& ramps, const TypeConstants& constants,
                      bool keepOnReset, const KernelCall& call, ResonanceFraction fraction) noexcept
{
    const Quenta3_MatrixFilter::Parameter& p = *call.params;
    const float res = fraction == ResonanceFraction::kOverHundred ? p.Res / 100.f : p.Res * 0.01f;
    const float z = 5.f * res * constants.resScale;
    const float drive = std::exp2(0.03f * p.Drv + constants.driveOffset);
    const float outputGain = constants.gainFactor / std::exp2(0.015f * p.Drv + constants.driveOffset);
    const float key = keyFollow(call.lastPitch(), p.KeyScl);
    if (call.resetPending)
    {
        frame.inHp[0] = frame.inHp[1] = frame.outHp[0] = frame.outHp[1] = HighPassState{};
        frame.kick = frameKick(p, call, key, res, constants.kickScale);
        // a type that keeps ringing through a retrigger at high resonance: no new kick, no clear
        if (keepOnReset && res >= kKeepResonance && frame.lastRes >= kKeepResonance)
            frame.kick = 0.0;
        else
            core.reset();
        ramps.cutoff.jump(p.Cut);
        ramps.resonance.jump(z);
        ramps.drive.jump(drive);
        ramps.outputGain.jump(outputGain);
        ramps.depth1.jump(p.FM1);
        ramps.depth2.jump(p.FM2);
    }
    ramps.cutoff.setUp(p.Cut, call.count);
    ramps.resonance.setUp(z, call.count);
    ramps.drive.setUp(drive, call.count);
    ramps.outputGain.setUp(outputGain, call.count);
    ramps.depth1.setUp(p.FM1, call.count);
    ramps.depth2.setUp(p.FM2, call.count);
    frame.lastRes = res;
    return key;
}

// One group's values from the ramps: the cutoff note (FM aside), the resonance value, the drive
// and the output gain.
struct FrameGroup
{
    float note;
    float resonance;
    float drive;
    float gain;
};
inline FrameGroup advanceFrameGroup(Ramps& ramps, const KernelCall& call, float key, int32_t group) noexcept
{
    const float base = (ramps.cutoff.advance() + 24.f) + key;
    const float zr = ramps.resonance.advance();
    const float driveGain = ramps.drive.advance();
    const float gain = ramps.outputGain.advance();
    const float note =
        (base + call.mod1[group] * ramps.depth1.advance()) + call.mod2[group] * ramps.depth2.advance();
    return {note, zr, driveGain, gain};
}

// The frame's samples after its opening, for a call with samples; key from openFilterFrame.
template <class Core>
void runFrameSamples(Core& core, LadderFrame& frame, Ramps& ramps, const KernelCall& call, bool fm,
                     float key) noexcept
{
    const Quenta3_MatrixFilter::Parameter& p = *call.params;
    const FrameHighPass inHp = FrameHighPass::make(kFrameInputOmega, 1.f, call.runRate);
    const FrameHighPass outHp = FrameHighPass::make(kFrameOutputOmega, 0.6f, call.runRate);
    const int32_t muted = call.mutedSamples();
    const int32_t length = call.groupLength();
    float* frames = call.frames;
    int32_t i = 0;
    for (int32_t group = 0; group < call.groups(); ++group)
    {
        const FrameGroup values = advanceFrameGroup(ramps, call, key, group);
        const float note = values.note, zr = values.resonance, driveGain = values.drive, gain = values.gain;
        if (!fm) core.setCutoff(note, note, zr);
        for (int32_t s = 0; s < length; ++s, ++i)
        {
            if (fm) core.setCutoff(note + call.fmL[i] * p.filtFM, note + call.fmR[i] * p.filtFM, zr);
            float* pair = frames + 2 * i;
            if (i < muted)
            {
                pair[0] = pair[1] = 0.f;
                continue;
            }
            const double wl = inHp.step(frame.inHp[0], double(pair[0]) * driveGain + frame.kick);
            const double wr = inHp.step(frame.inHp[1], double(pair[1]) * driveGain + frame.kick);
            const FramePair y = core.tick(wl, wr);
            pair[0] = static_cast<float>(outHp.step(frame.outHp[0], y.left) * gain);
            pair[1] = static_cast<float>(outHp.step(frame.outHp[1], y.right) * gain);
        }
    }
}

template <class Core>
void runFilterFrame(Core& core, LadderFrame& frame, Ramps& ramps, const TypeConstants& constants,
                    bool keepOnReset, const KernelCall& call, bool fm,
                    ResonanceFraction fraction = ResonanceFraction::kTimesHundredth) noexcept
{
    const float key = openFilterFrame(core, frame, ramps, constants, keepOnReset, call, fraction);
    if (call.count > 0) runFrameSamples(core, frame, ramps, call, fm, key);
}

} // namespace MatrixFilterDSP
